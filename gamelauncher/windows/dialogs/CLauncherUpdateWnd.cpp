/*
 * Runs the UI-thread side of the launcher-update dialog. It wires the skin's controls and confirms
 * itself when automatic update is allowed. On the update click it fills a shared CDownloadJob and
 * hands a heap copy of its shared_ptr to a registered worker thread. The worker reports back only
 * through posted progress, done and failed messages, which HandleCustomMessage turns into label,
 * progress bar and taskbar changes. Done arms TIMER_RUN_INSTALLER, whose handler starts the
 * installer. The dialog and the job each hold their own taskbar reference and each releases it.
 */
#include "CLauncherUpdateWnd.h"
#include "events/EventParams.h"

#include <WinCom.h>

#include <json/json.h>

#include "CWorkerRegistry.h"
#include "LauncherEvents.h"
#include "LauncherNotifyMaps.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"

using namespace DuiLib;

// Logs at level 2 with the given function name, the source file and the line where the macro is
// used.
#define UPDATE_WND_LOG(function, message)                                                                              \
    CLogger::GetInstance().WriteW(2, LAUNCHER_SOURCE_FILE, __LINE__, function, message)

namespace {

const UINT kResultClose = 1;
const int kTaskbarNone = 0; // TBPF_NOPROGRESS
// How long the dialog waits for its download worker when it goes.
const DWORD kStopWaitMs = 2000;

using resourcetext::Text;

// Each update event uses page "launcher_update" and carries its parameters as compact JSON.
void PostUpdateEvent(const wchar_t* id, const CEventParams& params)
{
    PostLauncherEvent(true, LauncherEvent{id, L"launcher_update", CompactJson(params)});
}

// The "cost" is the milliseconds elapsed since startTimeMs; a start at 10000 and a click at 12500
// give 2500.
CEventParams CostParams(int64_t startTimeMs)
{
    CEventParams params;
    params["cost"] = Json::Int64(CurrentTimeMs() - startTimeMs);
    return params;
}

} // namespace

LAUNCHER_CLICK_MESSAGE_MAP(CLauncherUpdateWnd)

CLauncherUpdateWnd::~CLauncherUpdateWnd()
{
    // The worker is stopped first. The job holds its own AddRef'd taskbar reference, so releasing
    // the dialog's reference here leaves a still-running worker with a valid one.
    StopDownloadWorker();
    if (m_taskbarList != nullptr) m_taskbarList->Release();
}

LPCTSTR CLauncherUpdateWnd::GetWindowClassName() const
{
    return L"CLauncherUpdateWnd";
}

CDuiString CLauncherUpdateWnd::GetSkinFile()
{
    return L"XML_UPDATE_MSG_BOX";
}

void CLauncherUpdateWnd::InitWindow()
{
    UPDATE_WND_LOG("CLauncherUpdateWnd::InitWindow", L"初始化下载器更新界面");
    // Controls are looked up by name in the skin; a control the skin lacks stays null.
    m_btnCancel = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"btnCancel"));
    m_btnUpdate = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"btnUpdate"));
    m_lbUpdateVersion = dynamic_cast<CLabelUI*>(m_pm.FindControl(L"lbUpdateVersion"));
    m_tabdlg = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabdlg"));
    m_clientDownProgress = dynamic_cast<CProgressUI*>(m_pm.FindControl(L"client_down_progress"));
    m_ibprogress = dynamic_cast<CLabelUI*>(m_pm.FindControl(L"ibprogress"));

    // The progress template is read once and filled with the percentage on each progress message.
    m_progressFormat = Text(L"LAUNCHER_DOWNLOAD_PROGRESS");

    // Page 0 of the tab layout is the offer; page 1, selected on confirmation, shows the progress.
    if (m_tabdlg != nullptr) m_tabdlg->SelectItem(0);
    if (m_lbUpdateVersion != nullptr) m_lbUpdateVersion->SetText(m_versionText.c_str());
    UPDATE_WND_LOG("CLauncherUpdateWnd::InitWindow", m_versionText);
    CenterWindow();

    // Taskbar progress is optional: a failure of creation or of HrInit leaves m_taskbarList null,
    // and SetTaskbarState then does nothing.
    ITaskbarList3* taskbar = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                        reinterpret_cast<LPVOID*>(&taskbar));
    if (SUCCEEDED(hr) && taskbar != nullptr && FAILED(taskbar->HrInit())) {
        taskbar->Release();
        taskbar = nullptr;
    }
    m_taskbarList = SUCCEEDED(hr) ? taskbar : nullptr;

    // The confirmation is posted rather than done here, so it runs from the message loop after
    // InitWindow returns. Its handler activates btnUpdate as a click would, which is why
    // m_autoUpdate is set first: the click's event reports it.
    if (m_autoUpdateAllowed) {
        m_autoUpdate = true;
        ::PostMessageW(m_hWnd, WM_LAUNCHER_AUTO_UPDATE, 0, 0);
    }
}

void CLauncherUpdateWnd::OnClick(TNotifyUI& msg)
{
    if (msg.pSender == nullptr) return;
    if (msg.pSender == m_btnCancel) {
        UPDATE_WND_LOG("CLauncherUpdateWnd::OnClick", L"点击取消更新下载按钮");
        // Cancel also marks the launcher for closing; a running download is stopped by the
        // destructor.
        m_closeLauncher = true;
        Close(kResultClose);
    } else if (msg.pSender == m_btnUpdate) {
        UPDATE_WND_LOG("CLauncherUpdateWnd::OnClick", L"点击更新下载按钮");
        CEventParams params = CostParams(m_startTimeMs);
        // auto_update is true only for the confirmation coming from WM_LAUNCHER_AUTO_UPDATE; it is
        // cleared right after, so later clicks report false.
        params["auto_update"] = m_autoUpdate;
        PostUpdateEvent(L"launcher_update.update_confirm.click", params);
        m_autoUpdate = false;
        if (m_tabdlg != nullptr) m_tabdlg->SelectItem(1);
        // Hiding the button also keeps a late automatic confirmation from activating it again.
        m_btnUpdate->SetVisible(false);
        StartDownload();
    }
}

LRESULT CLauncherUpdateWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    switch (uMsg) {
    case WM_LAUNCHER_DOWNLOAD_PROGRESS: {
        // wParam carries the percentage as posted by CDownloadJob::OnProgress.
        const int percent = static_cast<int>(wParam);
        if (m_ibprogress != nullptr)
            m_ibprogress->SetText(FillLanguageText(m_progressFormat, {std::to_wstring(percent)}).c_str());
        if (m_clientDownProgress != nullptr) m_clientDownProgress->SetValue(percent);
        break;
    }
    case WM_LAUNCHER_DOWNLOAD_DONE:
        OnDownloadDone();
        break;
    case WM_LAUNCHER_DOWNLOAD_FAILED:
        OnDownloadFailed();
        break;
    case WM_LAUNCHER_AUTO_UPDATE:
        UPDATE_WND_LOG("CLauncherUpdateWnd::HandleCustomMessage", L"网吧包启动器执行自动更新");
        // Only a visible button is activated, so a dialog that has already confirmed ignores this
        // message.
        if (m_btnUpdate != nullptr && m_btnUpdate->IsVisible()) m_btnUpdate->Activate();
        break;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        break;
    default:
        break;
    }
    // bHandled stays FALSE, so the base class still processes every message, WM_TIMER included.
    bHandled = FALSE;
    return 0;
}

void CLauncherUpdateWnd::OnDownloadDone()
{
    // The worker wrote installerPath before posting this message, so the value read here is final.
    if (m_job) m_installerPath = m_job->installerPath;
    PostUpdateEvent(L"launcher_update.update_succeed.show", CostParams(m_startTimeMs));
    if (m_clientDownProgress != nullptr) m_clientDownProgress->SetValue(100);
    if (m_ibprogress != nullptr) m_ibprogress->SetText(Text(L"LAUNCHER_INSTALLING").c_str());
    SetTaskbarState(kTaskbarNone);
    // Cancel is hidden while the installer is about to start; OnTimer shows it again only when the
    // check finds the file changed.
    if (m_btnCancel != nullptr) m_btnCancel->SetVisible(false);
    ::SetTimer(m_hWnd, TIMER_RUN_INSTALLER, kRunInstallerPeriodMs, nullptr);
}

void CLauncherUpdateWnd::OnDownloadFailed()
{
    // The error text replaces the progress line; nothing is retried here.
    if (m_job) m_errorText = m_job->errorText;
    if (m_ibprogress != nullptr) m_ibprogress->SetText(m_errorText.c_str());
}

void CLauncherUpdateWnd::SetTaskbarState(int state)
{
    if (m_taskbarList != nullptr) m_taskbarList->SetProgressState(m_hWnd, static_cast<TBPFLAG>(state));
}

void CLauncherUpdateWnd::StartDownload()
{
    // A second confirmation while a download runs starts nothing more.
    if (m_worker != nullptr) return;
    // A fresh job per download holds its own copies of the URLs, MD5 and folder, so the worker
    // never reads the dialog's members.
    m_job = std::make_shared<CDownloadJob>();
    m_job->postTarget = m_hWnd;
    m_job->urls = m_installerUrls;
    m_job->md5 = m_installerMd5;
    m_job->tempFolder = m_tempFolder;
    // The job takes its own taskbar reference, released in its destructor, so the interface stays
    // valid if the worker outlives the dialog.
    if (m_taskbarList != nullptr) {
        m_taskbarList->AddRef();
        m_job->taskbar = m_taskbarList;
    }
    // The downloader calls back into the job, not the dialog, so its callbacks stay valid as long
    // as the worker's shared_ptr keeps the job alive.
    m_job->downloader.SetStopCheck(m_job.get(), &CDownloadJob::IsStopped);
    m_job->downloader.SetProgressCallback(m_job.get(), &CDownloadJob::OnProgress);
    // The heap shared_ptr is the worker's share of the job. The worker takes ownership of it; it
    // is deleted here only when no thread started.
    auto* parameter = new std::shared_ptr<CDownloadJob>(m_job);
    m_worker = CWorkerRegistry::Instance().StartThread("launcher installer download",
                                                       &CLauncherUpdateWnd::DownloadGameClientThread, parameter);
    if (m_worker == nullptr) {
        LOG_ERROR("the launcher installer download could not be started");
        delete parameter;
    }
}

void CLauncherUpdateWnd::StopDownloadWorker()
{
    if (m_worker == nullptr) return;
    // stop is set before Abort, so both the stop query and the progress sink see it while the
    // transfer unwinds.
    m_job->stop = true;
    m_job->downloader.Abort();
    // The transfer sees the stop within a tenth of a second; the wait is only a margin.
    if (WaitForSingleObject(m_worker, kStopWaitMs) != WAIT_OBJECT_0)
        LOG_ERROR(FormatString("the launcher installer download still runs %u ms after its stop; it ends on its own",
                               kStopWaitMs));
    // The handle is closed even after a timed-out wait; the thread keeps running on its own job
    // reference.
    CloseHandle(m_worker);
    m_worker = nullptr;
}

CLauncherUpdateWnd::CDownloadJob::~CDownloadJob()
{
    // Releases the reference taken in StartDownload.
    if (taskbar != nullptr) taskbar->Release();
}

void CLauncherUpdateWnd::CDownloadJob::OnProgress(int percent)
{
    // After a stop no more progress is posted to the dialog's window.
    if (stop.load()) return;
    ::PostMessageW(postTarget, WM_LAUNCHER_DOWNLOAD_PROGRESS, static_cast<WPARAM>(percent), 0);
}
