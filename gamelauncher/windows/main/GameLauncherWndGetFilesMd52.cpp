/*
 * Turns the install decision into window state and controls. GetFilesMd52 fills an
 * InstallDecisionRequest from the window and the runtime singleton and runs DecideInstallState on
 * the calling thread. It then copies the queues and sizes back, applies the decision's flags to
 * the buttons and labels, and runs its lifecycle steps. When asked, it also starts a reinstall
 * size query on a worker. That worker posts WM_REINSTALL_SIZE_READY with a heap result, which
 * OnReinstallSizeReady takes over and ignores when it belongs to an older check or another package
 * URL.
 */
#include "CGameLauncherWnd.h"

#include "CWorkerRegistry.h"
#include "InstallState.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

using namespace DuiLib;

// Checks the eight main buttons in a fixed order, skips any that were not bound, and returns the
// first whose name matches; an empty or unknown name gives nullptr.
CControlUI* CGameLauncherWnd::MainButtonByName(const std::wstring& name) const
{
    CButtonUI* const buttons[] = {m_btnDownload,   m_btnStopDownload, m_btnContinueDownload, m_btnUpdateGame,
                                  m_btnStopUpdate, m_btnStartGame,    m_btnCannotDown,       m_btnFeatureDown};
    for (CButtonUI* button : buttons) {
        if (button != nullptr && name == button->GetName().c_str()) return button;
    }
    return nullptr;
}

void CGameLauncherWnd::GetFilesMd52()
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    InstallDecisionRequest request;
    request.package = m_package;
    request.gameInfo = m_gameInfo;
    request.installPath = runtime->m_gameSavePath;
    request.installedVersion = runtime->m_gameVersion;
    request.totalDownloadSize = m_totalDownloadSize;
    request.packageCount = m_packageCount;
    request.startTimeMs = m_startTimeMs;
    // The generation tags this check so that results arriving later can be recognised as stale;
    // the stop flag is the window's own, shared by pointer with whatever reads it.
    request.generation = m_checkGeneration.Current();
    request.stop = &m_checkStop;
    const InstallDecision decision = DecideInstallState(request);

    m_package = decision.package;
    m_downloadQueue = decision.downloadQueue;
    m_unpackQueue = decision.unpackQueue;
    m_unpackRecords = decision.unpackRecords;
    m_totalDownloadSize = decision.totalDownloadSize;
    m_packageCount = decision.packageCount;
    // These flags are only ever set here: when the decision leaves one false, the earlier value of
    // the member stays.
    if (decision.setCurrentDownloadUrl) m_currentDownloadUrl = decision.currentDownloadUrl;
    if (decision.setIdle) m_isIdle = 1;
    if (decision.setIsUpdate) m_isUpdate = 1;
    if (decision.clearStoredPackage) {
        runtime->m_gamePackagePath.clear();
        runtime->m_gamePackageMd5.clear();
    }
    if (decision.forgetInstalledVersion) runtime->m_gameVersion.clear();

    // A name that matches no bound button leaves the button row as it is.
    CControlUI* button = MainButtonByName(decision.mainButton);
    if (button != nullptr) {
        button->SetEnabled(decision.mainButtonEnabled);
        ShowStateButton(button);
    }
    // The step label is rewritten only when the decision carries a version line.
    if (!decision.versionLine.empty() && m_labStep != nullptr) m_labStep->SetText(decision.versionLine.c_str());
    if (decision.clearProgressTexts) {
        // The texts are emptied but the labels are made visible, so they stay in place until
        // progress fills them.
        for (CLabelUI* label : {m_labelSpeed, m_labelTime, m_labelPercent}) {
            if (label == nullptr) continue;
            label->SetText(L"");
            label->SetVisible(true);
        }
    }
    // The downloader restarts its count at zero done out of decision.jobTotal, and the local
    // downloaded size resets with it.
    if (decision.resetJob) {
        m_downloadedSize = 0;
        m_downloader.SetJobDone(0);
        m_downloader.SetJobTotal(decision.jobTotal);
    }
    if (!decision.autoExecuteButton.empty()) SetAutoExecuteBtn(MainButtonByName(decision.autoExecuteButton));
    // Unpacking takes precedence: the update pop-up is shown only when no unpack starts. The
    // unpack label and progress are set to 0% before the unpack begins.
    if (decision.startUnpack) {
        if (m_labelUncompress != nullptr) {
            const std::wstring text = CResourceRegistry::GetInstance()->GetText(L"UNCOMPRESS_GAME");
            m_labelUncompress->SetText(FillLanguageText(text, {L"0%"}).c_str());
            m_labelUncompress->SetVisible(true);
        }
        if (m_uncompressProgress != nullptr) {
            m_uncompressProgress->SetValue(0);
            m_uncompressProgress->SetVisible(true);
        }
        UncompressGame();
    } else if (decision.postUpdatePop) {
        PostGameUpdatePop();
    }
    // The MD5 comparison label is hidden whatever the decision was.
    if (m_labelCompareMd5 != nullptr) m_labelCompareMd5->SetVisible(false);
    // The steps run after every control change above, under the decision's generation.
    DoLifecycleSteps(decision.steps, decision.generation);
    // Started last, so the query's own steps follow the decision's steps.
    if (decision.queryReinstallSize) StartReinstallSizeQuery(decision.generation);
}

namespace {

// Holds copies of the game info and package, so the worker reads none of the window's members. The
// stop flag and the window handle are the only links back to the window.
struct CReinstallSizeJob {
    GameInfo info;
    GamePackage package;
    int generation = 0;
    const std::atomic<bool>* stop = nullptr;
    HWND window = nullptr;
};

} // namespace

void CGameLauncherWnd::StartReinstallSizeQuery(int generation)
{
    // The job is allocated on the heap; once the thread starts, the thread owns it.
    auto* job = new CReinstallSizeJob{m_gameInfo, m_package, generation, &m_checkStop, m_hWnd};
    HANDLE thread =
        CWorkerRegistry::Instance().StartThread("reinstall size query", &CGameLauncherWnd::ReinstallSizeThread, job);
    // If the thread cannot start, the job is freed here and the package size from the decision is
    // kept.
    if (thread == nullptr) {
        LOG_ERROR("the reinstall's size query could not start; the answer's size stands");
        delete job;
        return;
    }
    // The handle is closed at once; this does not end the thread, and nothing here waits for it.
    CloseHandle(thread);
}

DWORD WINAPI CGameLauncherWnd::ReinstallSizeThread(LPVOID parameter)
{
    // The job is freed when the thread function returns, whichever path it takes.
    std::unique_ptr<CReinstallSizeJob> job(static_cast<CReinstallSizeJob*>(parameter));
    // The result goes on the heap so that it can travel as the message's LPARAM.
    auto* result = new ReinstallSizeResult(QueryReinstallSize(job->info, job->package, job->generation, job->stop));
    // A window that is gone gets nothing; the result is then ours to free.
    if (!IsWindow(job->window) ||
        !::PostMessageW(job->window, WM_REINSTALL_SIZE_READY, 0, reinterpret_cast<LPARAM>(result)))
        delete result;
    return 0;
}

// Takes ownership of the posted result, so it is freed on every return.
void CGameLauncherWnd::OnReinstallSizeReady(LPARAM parameter)
{
    std::unique_ptr<ReinstallSizeResult> result(reinterpret_cast<ReinstallSizeResult*>(parameter));
    // Ignored when the query was stopped, when a newer check has begun since, or when the package
    // URL has changed.
    if (!result || result->stopped || !m_checkGeneration.IsCurrent(result->generation) || result->url != m_package.url)
        return;
    // The total shifts by the difference in size. For example, a total of 1000 with an old size of
    // 100 and a queried size of 150 becomes 1050.
    m_totalDownloadSize += result->size - m_package.size;
    m_package.size = result->size;
    m_downloader.SetJobTotal(m_totalDownloadSize);
    DoLifecycleSteps(result->steps, result->generation);
}
