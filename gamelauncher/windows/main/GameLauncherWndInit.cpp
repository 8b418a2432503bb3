#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "ArchiveApi.h"
#include "announcement/CAnnWnd.h"
#include "CNetTryHelp.h"
#include "CWorkerRegistry.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "cloud/CCloudConfiguration.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <cwchar>
#include <system_error>

using namespace DuiLib;

namespace {

// The control of the layout called name, when it is of kind T.
template <class T>
void Bind(CPaintManagerUI& pm, T*& field, const wchar_t* name)
{
    field = dynamic_cast<T*>(pm.FindControl(name));
}

void SetVisible(CControlUI* control, bool visible)
{
    if (control != nullptr) control->SetVisible(visible);
}

} // namespace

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

    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
    SetWindowLongW(m_hWnd, GWL_STYLE, GetWindowLongW(m_hWnd, GWL_STYLE) & ~static_cast<LONG>(WS_THICKFRAME));

    BindWndCallback();

    InitArchiveLibrary();
    if (m_annWnd != nullptr) m_annWnd->StartBannerTimer();

    GetDownloaderKey();
    if (m_checkOnInit) InitGameConfig();

    m_trayIcon.CreateTrayIcon(m_hWnd, kLauncherIconId, kGameTitle, WM_TRAY_NOTIFY);
    InitTaskbar();

    LOG_INFO_W(L"主界面初始化完成，显示主窗口");
    PostMainEvent(true, L"launcher_mainInterface.start_launcher.wnd_end");

    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    if (runtime->m_startAfterGame.empty()) runtime->m_startAfterGame = L"true";

    CEventParams show;
    show["launcher_version"] = kLauncherVersionUtf8;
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
    if (m_root != nullptr && !path.empty() && IsFileExist(path.c_str())) {
        const std::wstring image = FormatWString(L"file='%s'", path.c_str());
        m_root->SetAttribute(L"bkimage", image.c_str());
        LOG_INFO_W(L"设置背景图: " + image);
    } else {
        LOG_INFO_W(L"设置默认背景图");
    }
}

void CGameLauncherWnd::BindWndCallback()
{
    m_downloader.SetProgressCallback(this, &CGameLauncherWnd::OnDownloadProgress);
    m_downloader.SetStopCheck(this, &CGameLauncherWnd::IsDownloadPaused);
}

void CGameLauncherWnd::InitArchiveLibrary()
{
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
    auto pending = std::make_shared<std::atomic<int>>(ticket);
    InstallNetTryConfigStarter([pending] {
        int job = pending->exchange(0);
        if (job == 0) job = CWorkerRegistry::Instance().BeginJob("diagnosis configuration");
        return std::function<void()>([job] { CWorkerRegistry::Instance().EndJob(job); });
    });
    CCloudConfiguration* cloud = CCloudConfiguration::GetInstance();
    cloud->SetCallback(this);
    try {
        cloud->GetVCCloudConf(std::atoi(LAUNCHER_GAME_ID_TEXT));
    } catch (const std::system_error& e) {
        LOG_ERROR(std::string("the cloud configuration request did not start: ") + e.what());
        CWorkerRegistry::Instance().EndJob(pending->exchange(0));
    }
}
