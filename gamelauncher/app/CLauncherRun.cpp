/*
 * Takes a launcher run from process start to its main window. Crash handling, the log and the
 * settings come first, then libcurl's global init, the begin-play event and the identity log. The
 * desktop check and the single-instance check follow. Only after them come the show event, COM,
 * resources, language and the window. Start returns false where the run stops: no desktop, a copy
 * that is not first, or COM failing. The message loop then runs until the window kit ends it.
 */
#include "CLauncherRun.h"
#include "events/EventParams.h"

#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "LauncherLog.h"
#include "LauncherResource.h"
#include "LauncherSettings.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "crash/CrashStartup.h"
#include "events/AdAttribution.h"
#include "events/CCountData.h"
#include "main/CGameLauncherWnd.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include "system/FirewallHelper.h"

#include <UiPresenter.h>
#include <WinComInit.h>
#include <curl/curl.h>
#include <json/json.h>

namespace {

// The tag that every start-up log line carries.
const char kWinMain[] = "wWinMain";

} // namespace

CLauncherRun::CLauncherRun(HINSTANCE instance) : m_instance(instance) {}

bool CLauncherRun::Start()
{
    ArmCrashHandler();
    InitLog();
    ApplyLauncherSettings();
    // Before the first event post: its thread is the first to use libcurl.
    m_curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;

    // Begin-play is posted whether or not libcurl came up; a failed init is logged and reported
    // just after it.
    PostBeginPlay();
    LogIdentity();
    if (m_curlReady) {
        LAUNCHER_APP_LOG(kWinMain, L"curl全局初始化成功");
    } else {
        LAUNCHER_APP_LOG(kWinMain, L"curl全局初始化失败");
        // The run goes on without libcurl; only this event marks the failure.
        PostMainEvent(true, L"launcher_mainInterface.start_launcher.curl_init_failed");
    }

    if (!OpenDesktop()) {
        // The copy took nothing that others wait for; its event posts still run.
        CleanUpCurl(true);
        return false;
    }
    // Second and Denied both end the run here through EndSecondCopy.
    if (TakeSingleInstance() != Instance::First) {
        EndSecondCopy();
        return false;
    }
    // Only the copy that runs takes over the crash events of earlier runs.
    StartPendingCrashEventPosts();

    CGameLauncherWnd::ExecuteAdParam();

    // The start time is taken only after the instance check, so a copy that stops earlier never
    // sets it; CreateMainWindow hands it to the window.
    m_startTimeMs = CurrentTimeMs();
    m_mediaClickId = GetMediaClickId();
    CEventParams show;
    show["launcher_version"] = kLauncherVersionUtf8;
    show["media_click_id"] = m_mediaClickId;
    PostMainEvent(true, L"launcher_mainInterface.start_launcher.show", CompactJson(show));

    // A COM failure ends the run after the show event has been posted, before any resource or
    // window is made.
    if (FAILED(CoInitialize(nullptr))) {
        LAUNCHER_APP_LOG(kWinMain, L"CoInitialize Failed");
        PostMainEvent(true, L"launcher_mainInterface.start_launcher.coinitialize_failed");
        return false;
    }
    // The window kit gets the module instance before resources and the window are made.
    DuiLib::CPaintManagerUI::SetInstance(m_instance);
    OleInitialize(nullptr);

    InitResource();
    InitLanguage();
    CreateMainWindow();
    return true;
}

bool CLauncherRun::OpenDesktop()
{
    std::string reason;
    // Opened and Headless both let the run go on; only Failed reaches the log line below.
    switch (UiStartDesktop(&reason)) {
    case UiDesktopStart::Opened:
        return true;
    case UiDesktopStart::Headless:
        LAUNCHER_APP_LOG(kWinMain, L"no desktop: the launcher runs without a window");
        return true;
    case UiDesktopStart::Failed:
        break;
    }
    // A launcher without its window would hold the single-instance mutex that every later
    // start looks for: it ends, saying why.
    LAUNCHER_APP_LOG(kWinMain, Utf8ToWString(reason) + L"; the launcher ends");
    return false;
}

void CLauncherRun::PostBeginPlay()
{
    // The rule name is the game code followed by _Launcher.
    const std::wstring ruleName = FormatWString(L"%s_Launcher", kGameCode);
    bool existed = false;
    // existed tells whether the rule was already present; both it and added go into the begin-play
    // event.
    const bool added = AddFirewallRule(GetModulePath(), ruleName, &existed);
    CEventParams params;
    params["product_name"] = LAUNCHER_GAME_CODE_TEXT;
    params["application_name"] = WStringToUtf8(kGameTitle);
    params["game_name"] = LAUNCHER_GAME_CODE_TEXT;
    params["app_path"] = WStringToUtf8(GetModulePath());
    params["rule_name"] = WStringToUtf8(ruleName);
    params["filewall_result"] = added;
    params["filewall_has_added"] = existed;
    PostMainEvent(true, L"launcher_mainInterface.start_launcher.begin_play", CompactJson(params));
}

void CLauncherRun::LogIdentity()
{
    CCountData* reporter = CCountData::GetInstance();
    LAUNCHER_APP_LOG(kWinMain, std::wstring(L"打开游戏启动器") + L" 启动器版本： " + kLauncherVersion +
                                   L" 游戏名称： " + kGameTitle + L" 项目名称： " + kGameCode + L" UDID： " +
                                   Utf8ToWString(reporter->GetUdid()) + L" UDID2： " + reporter->GetUdid2());
}

void CLauncherRun::InitLanguage()
{
    // A failed language load is logged and reported, but the run goes on.
    if (CResourceRegistry::GetInstance()->LoadLanguage(GetCurrLanguageValue())) {
        LAUNCHER_APP_LOG(kWinMain, L"语言资源解析成功");
    } else {
        LAUNCHER_APP_LOG(kWinMain, L"语言资源解析失败");
        PostMainEvent(true, L"launcher_mainInterface.start_launcher.get_language_failed");
    }
    // The language value is also shared through a named mapping whose name carries the game id;
    // its handle is kept in m_languageMapping.
    m_languageMapping = CreateSharedTextMapping(CGameCilentRuntime::GetInstance()->m_language,
                                                FormatWString(L"VEXA_LAUNCHER_LANG_%s", kGameIdText));
}

void CLauncherRun::CreateMainWindow()
{
    LAUNCHER_APP_LOG(kWinMain, L"创建主界面");
    CGameLauncherWnd* window = CGameLauncherWnd::GetInstance();
    // The window gets the run's start time before it is created.
    window->m_startTimeMs = m_startTimeMs;
    window->Create(nullptr, kGameTitle, WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE, CW_USEDEFAULT,
                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    window->CenterWindow();
    window->ShowWindow(true, true);
}

void CLauncherRun::RunMessageLoop()
{
    // Blocks until the window kit's message loop ends.
    DuiLib::CPaintManagerUI::MessageLoop();
}
