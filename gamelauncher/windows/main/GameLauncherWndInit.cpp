/*
 * Sets up the main launcher window. InitWindow runs a fixed sequence: binding the layout's
 * controls, applying their first state and the background, wiring the downloader callbacks, then
 * the archive library, tray, taskbar and cloud configuration, with start and end events around it.
 * CreateControl builds the announcement and toolbar panels while the layout is being built, so
 * they exist before InitWindow runs. OnMobileGuideReady and OnPayImageReady apply entries fetched
 * elsewhere and report them with timing taken from m_startTimeMs.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "AdParamStep.h"
#include "ArchiveApi.h"
#include "CNetTryHelp.h"
#include "CWorkerRegistry.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "announcement/CAnnWnd.h"
#include "cloud/CCloudConfiguration.h"
#include "events/CCountData.h"
#include "runtime/CGameCilentRuntime.h"
#include "toolbar/CToolbarWnd.h"

#include <json/json.h>

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <system_error>

using namespace DuiLib;

namespace {

// The control of the layout called name, when it is of kind T.
template <class T>
void Bind(CPaintManagerUI& pm, T*& field, const wchar_t* name)
{
    // A control that is missing, or of another kind, leaves the field null, so every bound control
    // may be null; that is why each later use checks for nullptr.
    field = dynamic_cast<T*>(pm.FindControl(name));
}

// Accepts null, so an unbound control can be passed without a check.
void SetVisible(CControlUI* control, bool visible)
{
    if (control != nullptr) control->SetVisible(visible);
}

// The page name under which both resource show events are logged.
const wchar_t kResourcePage[] = L"launcher_resourceNew";

} // namespace

// The order matters: controls must be bound before the first look, the background and the
// callbacks use them.
void CGameLauncherWnd::InitWindow()
{
    PostMainEvent(true, L"launcher_mainInterface.start_launcher.init_wnd");
    LOG_INFO_W(L"初始化主窗口");

    SetIcon(kLauncherIconId);
    SetPropW(m_hWnd, kMainWindowClass, reinterpret_cast<HANDLE>(1));
    CenterWindow();

    BindControls();
    ApplyFirstLook();
    ApplyBackground();

    // Forces the first paint now, after the background has been set.
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
    // Clearing WS_THICKFRAME removes the sizing border.
    SetWindowLongW(m_hWnd, GWL_STYLE, GetWindowLongW(m_hWnd, GWL_STYLE) & ~static_cast<LONG>(WS_THICKFRAME));

    BindWndCallback();

    InitArchiveLibrary();
    // The banner timer starts only if the layout created an announcement panel.
    if (m_annWnd != nullptr) m_annWnd->StartBannerTimer();

    GetDownloaderKey();
    // The game configuration is checked here only when m_checkOnInit is set.
    if (m_checkOnInit) InitGameConfig();

    m_trayIcon.CreateTrayIcon(m_hWnd, kLauncherIconId, kGameTitle, WM_TRAY_NOTIFY);
    InitTaskbar();

    LOG_INFO_W(L"主界面初始化完成，显示主窗口");
    PostMainEvent(true, L"launcher_mainInterface.start_launcher.wnd_end");

    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // Defaults to "true" only when no value has been stored; a stored value is kept.
    if (runtime->m_startAfterGame.empty()) runtime->m_startAfterGame = L"true";

    CEventParams show;
    show["launcher_version"] = kLauncherVersionUtf8;
    // The cost is the number of milliseconds since m_startTimeMs.
    show["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostMainEvent(true, L"launcher_mainInterface.show_launcher.show", CompactJson(show));

    StartCloudConfiguration();
}

void CGameLauncherWnd::BindControls()
{
    Bind(m_pm, m_btnMin, L"minbtn");
    Bind(m_pm, m_btnClose, L"closebtn");
    Bind(m_pm, m_btnSetting, L"setbtn");
    Bind(m_pm, m_pluginWnd, L"plugin_wnd");
    Bind(m_pm, m_labStep, L"lab_step");
    Bind(m_pm, m_labelCompareMd5, L"label_compremd5");
    Bind(m_pm, m_labelUncompress, L"label_uncompress");
    Bind(m_pm, m_labelRepairGame, L"label_repair_game");
    Bind(m_pm, m_labelRepairSize, L"label_repair_size");
    Bind(m_pm, m_labelRepairNum, L"label_repair_num");
    Bind(m_pm, m_labelSpeed, L"label_speed");
    Bind(m_pm, m_labelSpeedText, L"label_speed_text");
    Bind(m_pm, m_labelTime, L"label_time");
    Bind(m_pm, m_labelPercent, L"label_perent");
    Bind(m_pm, m_labelRemind, L"label_remind");
    Bind(m_pm, m_btnDownload, L"btn_download");
    Bind(m_pm, m_btnStopDownload, L"btn_stopdownload");
    Bind(m_pm, m_btnContinueDownload, L"btn_continuedownload");
    Bind(m_pm, m_btnUpdateGame, L"btn_updategame");
    Bind(m_pm, m_btnStopUpdate, L"btn_stopupdate");
    Bind(m_pm, m_btnStartGame, L"btn_startgame");
    Bind(m_pm, m_btnCannotDown, L"btn_cannotdown");
    Bind(m_pm, m_btnFeatureDown, L"btn_featuredown");
    Bind(m_pm, m_downProgress, L"down_progress");
    Bind(m_pm, m_uncompressProgress, L"uncompress_progress");
    Bind(m_pm, m_gamePathEdit, L"game_path_edit");
    Bind(m_pm, m_btnChoosePath, L"btn_choosePath");
    Bind(m_pm, m_choosePathHL, L"choosepathHL");
    Bind(m_pm, m_mobileTips, L"mobiletips");
    Bind(m_pm, m_repairDetail, L"repair_detail");
    Bind(m_pm, m_webPayBtn, L"webPayBtn");
    Bind(m_pm, m_topBar, L"top_bar");
    // The logo is searched for only inside the top bar; without a top bar it stays null.
    m_logo = m_topBar != nullptr ? m_pm.FindSubControlByName(m_topBar, L"logo") : nullptr;
    SetVisible(m_logo, false);
    Bind(m_pm, m_root, L"root");
}

void CGameLauncherWnd::ApplyFirstLook()
{
    SetVisible(m_webPayBtn, false);
    SetVisible(m_mobileTips, false);
    if (m_btnCannotDown != nullptr) m_btnCannotDown->SetEnabled(false);
    SetVisible(m_repairDetail, false);
}

void CGameLauncherWnd::ApplyBackground()
{
    const std::wstring path = CGameCilentRuntime::GetInstance()->m_bgImagePath;
    // The image is replaced only when a path is set and the file exists; otherwise the layout's
    // own background is left in place and logged as the default.
    if (m_root != nullptr && !path.empty() && IsFileExist(path.c_str())) {
        const std::wstring image = FormatWString(L"file='%s'", path.c_str());
        m_root->SetAttribute(L"bkimage", image.c_str());
        LOG_INFO_W(L"设置背景图: " + image);
    } else {
        LOG_INFO_W(L"设置默认背景图");
    }
}

// Both callbacks are called back on this window, so they must be set before any download starts.
void CGameLauncherWnd::BindWndCallback()
{
    m_downloader.SetProgressCallback(this, &CGameLauncherWnd::OnDownloadProgress);
    m_downloader.SetStopCheck(this, &CGameLauncherWnd::IsDownloadPaused);
}

void CGameLauncherWnd::InitArchiveLibrary()
{
    // A failed initialization does not stop the window from opening; it is only reported and
    // logged.
    if (Initialize()) {
        LOG_INFO_W(L"7z初始化成功");
        return;
    }
    PostMainEvent(true, L"launcher_mainInterface.start_launcher.7z_init_failed");
    LOG_INFO_W(L"7z初始化失败");
}

void CGameLauncherWnd::InitTaskbar()
{
    ITaskbarList3* taskbar = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  reinterpret_cast<LPVOID*>(&taskbar));
    // If HrInit fails, the interface is released and the taskbar is left unset, the same as when
    // creation fails.
    if (SUCCEEDED(hr) && taskbar != nullptr && FAILED(taskbar->HrInit())) {
        taskbar->Release();
        taskbar = nullptr;
    }
    m_taskbarList = SUCCEEDED(hr) ? taskbar : nullptr;
}

void CGameLauncherWnd::StartCloudConfiguration()
{
    // The request thread ends with the callback, which starts the diagnosis's
    // configuration request (and a silent run) on a thread of its own. Both use libcurl,
    // so each counts as a worker until it ends: the shutdown waits for them before the
    // last event.
    // The first configuration thread takes over the request's place among the workers
    // (the shutdown may have begun by then and would start no new one); a later one
    // counts on its own.
    const int ticket = CWorkerRegistry::Instance().BeginJob("cloud configuration");
    // The shared counter holds the request's ticket; exchange(0) hands it to the first caller
    // only, and every later caller sees 0.
    auto pending = std::make_shared<std::atomic<int>>(ticket);
    InstallNetTryConfigStarter([pending] {
        int job = pending->exchange(0);
        // Only a later configuration thread opens a job of its own; the first reuses the request's
        // ticket.
        if (job == 0) job = CWorkerRegistry::Instance().BeginJob("diagnosis configuration");
        // The returned function ends the job, so the worker stays counted until that function is
        // called.
        return std::function<void()>([job] { CWorkerRegistry::Instance().EndJob(job); });
    });
    CCloudConfiguration* cloud = CCloudConfiguration::GetInstance();
    cloud->SetCallback(this);
    try {
        // atoi turns text that is not a number into 0.
        cloud->GetVCCloudConf(std::atoi(LAUNCHER_GAME_ID_TEXT));
    } catch (const std::system_error& e) {
        LOG_ERROR(std::string("the cloud configuration request did not start: ") + e.what());
        // The request never started, so the ticket is taken back and its job ended here.
        CWorkerRegistry::Instance().EndJob(pending->exchange(0));
    }
}

// Only AnnLayout and ToolbarLayout are made here; any other class name gets nullptr.
CControlUI* CGameLauncherWnd::CreateControl(LPCTSTR pstrClass)
{
    if (std::wcscmp(pstrClass, L"AnnLayout") == 0) {
        // Each AnnLayout creates and returns a new panel, but only the first is kept in m_annWnd.
        CAnnWnd* panel = new CAnnWnd(this);
        // The window has one panel, the first one made.
        if (m_annWnd == nullptr) m_annWnd = panel;
        // Attached while the layout is built, before the window's own notifier.
        m_panelHook.Attach(
            &m_pm, WM_MOUSEWHEEL, [this](TNotifyUI& msg) { HandNotifyOnToPanels(msg); },
            [this](UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
                // Messages go only to the kept panel; with none, the handler returns 0.
                return m_annWnd != nullptr ? m_annWnd->HandleCustomMessage(uMsg, wParam, lParam, bHandled) : 0;
            });
        return panel;
    }
    if (std::wcscmp(pstrClass, L"ToolbarLayout") == 0) {
        CToolbarWnd* toolbar = new CToolbarWnd(this);
        // As with the panel, only the first toolbar is kept.
        if (m_toolbarWnd == nullptr) m_toolbarWnd = toolbar;
        return toolbar;
    }
    return nullptr;
}

void CGameLauncherWnd::OnMobileGuideReady()
{
    // The entry's switch is applied and reported, but the entry itself stays hidden: it
    // is left to its click handler, which no visible control reaches.
    if (m_mobileTips != nullptr) m_mobileTips->SetVisible(m_mobileGuide.enable);
    // Reported only when the guide is enabled, with its id, link and the milliseconds since start.
    if (m_mobileGuide.enable) {
        CEventParams params;
        params["id"] = m_mobileGuide.id;
        params["url"] = m_mobileGuide.href;
        params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
        CCountData::GetInstance()->PostLogData_New(true, L"launcher_resourceNew.mobileGame_downloadGuide.show",
                                                   kResourcePage, CompactJson(params));
    }
    // Hidden whatever the switch said, after it was applied.
    if (m_mobileTips != nullptr) m_mobileTips->SetVisible(false);
}

// Shows the pay button with the downloaded image and reports it with its id, links and the
// milliseconds since start.
void CGameLauncherWnd::OnPayImageReady()
{
    const std::wstring path = Utf8ToWString(m_webPay.local_path);
    // Without a button, a path or the file, it returns quietly, and the button stays hidden as
    // ApplyFirstLook left it.
    if (m_webPayBtn == nullptr || path.empty() || !IsFileExist(path.c_str())) return;
    const std::wstring image = FormatWString(L"file='%s'", path.c_str());
    // One image serves the normal, hover and pressed states, so the button looks the same in all
    // three.
    for (const wchar_t* attribute : {L"normalimage", L"hotimage", L"pushedimage"})
        m_webPayBtn->SetAttribute(attribute, image.c_str());
    m_webPayBtn->SetVisible(true);
    CEventParams params;
    params["id"] = m_webPay.id;
    params["url"] = m_webPay.href;
    params["img_url"] = m_webPay.imgUrl;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_resourceNew.webpay.show", kResourcePage,
                                               CompactJson(params));
}

// Passes the device UDID, converted from UTF-8, to RemoveAdParams.
void CGameLauncherWnd::ExecuteAdParam()
{
    RemoveAdParams(Utf8ToWString(CCountData::GetInstance()->GetUdid()));
}
