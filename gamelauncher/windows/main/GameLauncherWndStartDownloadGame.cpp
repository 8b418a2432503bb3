/*
 * Starts the download of the game package on a worker thread. StartDownloadGame needs a saved
 * install folder; without one it goes through OnChoosePathOKBtnClick, which calls it again for a
 * fresh install. It takes the URL from the queue front, shows the progress controls and arms the
 * report timer. StartDownloadWorker fills a CDownloadJob from the window and the runtime. The
 * worker runs RunPackageDownload and posts the result as an owned object. OnPackageDownloadDone
 * applies that result on the UI thread unless a newer check has replaced its generation.
 */
#include "CGameLauncherWnd.h"

#include "LauncherEvents.h"
#include "Logger.h"
#include "PackageDownload.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

using namespace DuiLib;

namespace {

// What a download worker gets: the request and where to post the result.
struct CDownloadJob {
    // The window that receives WM_PACKAGE_DOWNLOAD_DONE and the taskbar requests.
    HWND window;
    PackageDownloadRequest request;
};

} // namespace

void CGameLauncherWnd::StartDownloadGame(int isUpdate)
{
    if (CGameCilentRuntime::GetInstance()->m_gameSavePath.empty()) {
        // The confirmation starts the download again once the folder is saved.
        OnChoosePathOKBtnClick();
        return;
    }
    // With an empty queue, the URL of the previous download is used again; only when that is empty
    // too does the error show.
    if (!m_downloadQueue.empty()) m_currentDownloadUrl = Utf8ToWString(m_downloadQueue.front());
    if (m_currentDownloadUrl.empty()) {
        CResourceRegistry* texts = CResourceRegistry::GetInstance();
        ShowErrorMsg(texts->GetText(L"COMMON_DOWNLOAD_ERROR"), texts->GetText(L"TIP_DONWQUEUE_NOT_CONTENT"), true,
                     false, false);
        return;
    }
    for (CControlUI* control : std::initializer_list<CControlUI*>{m_labelRemind, m_labelSpeed, m_labelPercent,
                                                                  m_labelTime, m_labelSpeedText}) {
        if (control != nullptr) control->SetVisible(true);
    }
    // This placeholder is the text ReportDownloadDetail treats as "no speed yet".
    if (m_labelSpeed != nullptr) m_labelSpeed->SetText(L"0Kb/s");
    // A nonzero isUpdate shows the stop-update button instead of the stop-download one.
    ShowStateButton(isUpdate != 0 ? m_btnStopUpdate : m_btnStopDownload);
    m_downloadPaused = 0;
    if (m_downProgress != nullptr) m_downProgress->SetVisible(true);
    ReportDownloadDetail();
    StartDownloadWorker();
}

void CGameLauncherWnd::StartDownloadWorker()
{
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    auto job = std::make_unique<CDownloadJob>();
    job->window = m_hWnd;
    job->request.downloader = &m_downloader;
    job->request.currentDownloadUrl = m_currentDownloadUrl;
    job->request.package = m_package;
    job->request.installPath = runtime->m_gameSavePath;
    job->request.speedLimitText = runtime->m_speedLimit;
    job->request.startTimeMs = m_startTimeMs;
    // The generation stamps the result; OnPackageDownloadDone drops it when IsCurrentRoad rejects
    // it.
    job->request.generation = m_checkGeneration.Current();
    const HWND window = m_hWnd;
    // The taskbar request travels behind the worker's posts, so the UI thread sets the
    // states in the worker's order.
    job->request.taskbarState = [window](int state) {
        ::PostMessageW(window, WM_REQUEST_TASKBAR_STATE, static_cast<WPARAM>(state), 0);
    };
    StartJobThread("package download", DownloadGameThread, std::move(job));
}

DWORD WINAPI CGameLauncherWnd::DownloadGameThread(LPVOID parameter)
{
    // The worker takes ownership of the job and frees it when it returns.
    std::unique_ptr<CDownloadJob> job(static_cast<CDownloadJob*>(parameter));
    auto result = std::make_unique<PackageDownloadResult>(RunPackageDownload(job->request));
    PostOwnedObject(job->window, WM_PACKAGE_DOWNLOAD_DONE, std::move(result));
    return 0;
}

void CGameLauncherWnd::OnPackageDownloadDone(PackageDownloadResult* raw)
{
    // The result is wrapped first, so a null or outdated result is still freed on the early
    // return.
    std::unique_ptr<PackageDownloadResult> result(raw);
    if (!result || !IsCurrentRoad(result->generation)) return;
    m_package.backupIndex = result->backupIndex;
    if (result->setErrorText) m_downloadErrorText = result->errorText;
    if (result->setIdle) m_isIdle = 1;
    if (result->clearPreDownloadSwitches) {
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_enableAutoDown = 0;
        runtime->m_reserveGameSwitch = 0;
        // Both pre-download switches are cleared and saved before the lifecycle steps run.
        runtime->SaveFeatureDownConfig(nullptr);
    }
    DoLifecycleSteps(result->steps, result->generation);
}

void CGameLauncherWnd::ReportDownloadDetail()
{
    // The timer is armed on every call, and its tick calls PostDownloadReport directly, which
    // skips the report while the speed is zero.
    ArmTimer(TIMER_DOWNLOAD_REPORT, kDownloadReportPeriodMs);
    const std::wstring speedText = m_labelSpeed != nullptr ? m_labelSpeed->GetText().c_str() : L"";
    // Right after a start or a continue the speed text is the placeholder: nothing to tell yet.
    if (speedText.empty() || speedText == L"0Kb/s") return;
    PostDownloadReport();
}
