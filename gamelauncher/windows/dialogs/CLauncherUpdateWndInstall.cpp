/*
 * Holds the download worker's body and the timer step that starts the downloaded installer. The
 * worker takes over the heap shared_ptr from StartDownload and builds an InstallerDownloadRequest
 * from the job's copies. It runs RunInstallerDownload and posts done or failed to the dialog. Once
 * done arms TIMER_RUN_INSTALLER, OnTimer rechecks the file through a held handle and starts it
 * with "/S=update". It then closes the dialog with the launcher-close flag set, or shows why the
 * start failed.
 */
#include "CLauncherUpdateWnd.h"
#include "events/EventParams.h"

#include <WinShellExecute.h>

#include <json/json.h>

#include "LauncherEvents.h"
#include "LauncherUpdate.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"

using namespace DuiLib;

namespace {

const UINT kInstallResultClose = 1;
const char kOnTimer[] = "CLauncherUpdateWnd::OnTimer";

void Log(const std::wstring& message)
{
    CLogger::GetInstance().WriteW(2, LAUNCHER_SOURCE_FILE, __LINE__, kOnTimer, message);
}

} // namespace

DWORD WINAPI CLauncherUpdateWnd::DownloadGameClientThread(LPVOID parameter)
{
    // The unique_ptr frees the heap shared_ptr on every return; the local copy keeps the job alive
    // for the callback and the posts.
    std::unique_ptr<std::shared_ptr<CDownloadJob>> holder(static_cast<std::shared_ptr<CDownloadJob>*>(parameter));
    if (!holder || !*holder) return 0;
    const std::shared_ptr<CDownloadJob> job = *holder;
    InstallerDownloadRequest request;
    request.downloader = &job->downloader;
    request.urls = job->urls;
    request.md5 = job->md5;
    // An empty tempFolder means LauncherTempFolder().
    request.tempFolder = job->tempFolder.empty() ? LauncherTempFolder() : job->tempFolder;
    request.stop = &job->stop;
    // The lambda captures its own shared_ptr copy, so the job lives at least as long as this
    // callback.
    request.taskbarState = [job](int state) {
        if (job->taskbar != nullptr) job->taskbar->SetProgressState(job->postTarget, static_cast<TBPFLAG>(state));
    };
    const InstallerDownloadResult result = RunInstallerDownload(request);
    // The job's fields first, the message second: its handler reads them.
    job->installerPath = result.installerPath;
    // An outcome that is neither Done nor Failed posts nothing, so the dialog keeps its last
    // progress display.
    if (result.outcome == InstallerDownloadOutcome::Done) {
        ::PostMessageW(job->postTarget, WM_LAUNCHER_DOWNLOAD_DONE, 0, 0);
    } else if (result.outcome == InstallerDownloadOutcome::Failed) {
        job->errorText = result.errorText;
        ::PostMessageW(job->postTarget, WM_LAUNCHER_DOWNLOAD_FAILED, 0, 0);
    }
    return 0;
}

void CLauncherUpdateWnd::OnTimer(UINT_PTR timerId)
{
    // The timer is killed first, so each arming starts the installer at most once.
    if (timerId != TIMER_RUN_INSTALLER) return;
    ::KillTimer(m_hWnd, TIMER_RUN_INSTALLER);
    CEventParams params;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostLauncherEvent(true, LauncherEvent{L"launcher_update.run_now.click", L"launcher_update", CompactJson(params)});

    // What starts is exactly the file that was checked: hashed once more through a handle
    // that stays open (nothing may change or replace the file meanwhile) until the start.
    HANDLE held = INVALID_HANDLE_VALUE;
    const InstallerCheck check = HoldCheckedInstaller(m_installerPath, m_installerMd5, &held);
    // A missing installer returns silently, leaving the dialog on its installing text.
    if (check == InstallerCheck::Missing) return;
    if (check == InstallerCheck::Changed) {
        // Nothing was started: the player may leave as after a failed download.
        if (m_ibprogress != nullptr)
            m_ibprogress->SetText(CResourceRegistry::GetInstance()->GetText(L"NEED_REDOWN_FILE").c_str());
        if (m_btnCancel != nullptr) m_btnCancel->SetVisible(true);
        return;
    }
    Log(L"启动下载器更新程序：" + m_installerPath);
    INT_PTR code = SE_ERR_FNF;
    // The path must still name the held file; otherwise code stays SE_ERR_FNF and the start error
    // is shown.
    if (PathNamesHeldFile(m_installerPath, held)) {
        const HINSTANCE started =
            ShellExecuteW(nullptr, nullptr, m_installerPath.c_str(), L"/S=update", nullptr, SW_SHOWNORMAL);
        code = reinterpret_cast<INT_PTR>(started);
    }
    CloseHandle(held);
    // ShellExecuteW values above 32 mean success. A result of SE_ERR_FNF (2) instead shows
    // START_ERROR_CODE filled with 2 and the path.
    if (code > 32) {
        m_closeLauncher = true;
        Close(kInstallResultClose);
        return;
    }
    const std::wstring text = FillLanguageText(CResourceRegistry::GetInstance()->GetText(L"START_ERROR_CODE"),
                                               {std::to_wstring(static_cast<int>(code)), m_installerPath});
    if (m_ibprogress != nullptr) m_ibprogress->SetText(text.c_str());
    Log(text);
}
