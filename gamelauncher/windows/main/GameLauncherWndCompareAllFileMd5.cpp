/*
 * Checks the downloaded package and acts on the outcome. StartPackageHashWorker fills a job with
 * the install path, package URL, start time, current check generation and the hash stop flag, then
 * hands it to StartJobThread. CompareALLFileMD5Thread hashes on that thread and posts the result
 * back as WM_PACKAGE_HASH_DONE. OnPackageHashDone takes the result on the window's thread and runs
 * its lifecycle steps, unless a close or a newer check has made it stale. CompareAllFileMd5 runs
 * the package comparison inline, copies its outcome into the window, and either shows the error
 * and state-button path or prepares the unpack view and starts unpacking.
 */
#include "CGameLauncherWnd.h"

#include "Logger.h"
#include "PackageVerify.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

using namespace DuiLib;

namespace {

// What the package hashing worker gets: the request and where to post the result.
struct CPackageHashJob {
    // The worker posts to this handle; it keeps nothing else of the window.
    HWND window;
    PackageHashRequest request;
};

} // namespace

void CGameLauncherWnd::StartPackageHashWorker()
{
    auto job = std::make_unique<CPackageHashJob>();
    job->window = m_hWnd;
    job->request.installPath = CGameCilentRuntime::GetInstance()->m_gameSavePath;
    job->request.url = m_package.url;
    job->request.startTimeMs = m_startTimeMs;
    // Captured now so that OnPackageHashDone can drop the result if a newer check has started in
    // the meantime.
    job->request.generation = m_checkGeneration.Current();
    // Points at the window's flag, so that StopWorkers setting m_hashStop during a close reaches
    // the running hash.
    job->request.stop = &m_hashStop;
    StartJobThread("package hashing", CompareALLFileMD5Thread, std::move(job));
}

DWORD WINAPI CGameLauncherWnd::CompareALLFileMD5Thread(LPVOID parameter)
{
    // Takes back ownership of the job, so it is freed on every return path.
    std::unique_ptr<CPackageHashJob> job(static_cast<CPackageHashJob*>(parameter));
    auto result = std::make_unique<PackageHashResult>(HashDownloadedPackage(job->request));
    // A hashing that the close stopped posts nothing: the window is going away.
    if (result->stopped) return 0;
    // The result's ownership travels with the message, and OnPackageHashDone wraps the raw pointer
    // again.
    PostOwnedObject(job->window, WM_PACKAGE_HASH_DONE, std::move(result));
    return 0;
}

void CGameLauncherWnd::OnPackageHashDone(PackageHashResult* raw)
{
    // Wrapped first, so that a result that is ignored below is still freed.
    std::unique_ptr<PackageHashResult> result(raw);
    if (!result || !IsCurrentRoad(result->generation)) return;
    m_package.localPath = result->localPath;
    m_package.localMd5 = result->localMd5;
    DoLifecycleSteps(result->steps, result->generation);
}

void CGameLauncherWnd::CompareAllFileMd5()
{
    if (m_labelCompareMd5 != nullptr) m_labelCompareMd5->SetVisible(false);
    // The hashing label and its dot animation end here because the comparison below runs
    // synchronously on this thread.
    DisarmTimer(TIMER_COMPARE_MD5_DOTS);
    PackageCheckRequest request;
    request.package = m_package;
    request.startTimeMs = m_startTimeMs;
    request.generation = m_checkGeneration.Current();
    const PackageCheckResult check = ComparePackageMd5(request);
    // The check's outcome replaces the window's package data, the download queue, the total size
    // and the package count.
    m_package = check.package;
    m_downloadQueue = check.downloadQueue;
    m_totalDownloadSize = check.totalDownloadSize;
    m_packageCount = check.packageCount;
    CResourceRegistry* texts = CResourceRegistry::GetInstance();

    if (!check.matched) {
        // ShowErrorMsg blocks in a modal loop until the box closes.
        if (check.showFileError)
            ShowErrorMsg(texts->GetText(L"FILE_ERROR"), texts->GetText(L"NEED_REDOWN_FILE"), false, false, false);
        // The pop-up's modal loop may have seen the window close.
        if (m_closeRequested) return;
        // Download progress restarts from zero against the new total, so a job of 800 re-queued
        // bytes shows 0 of 800.
        if (check.resetJob) {
            m_downloadedSize = 0;
            m_downloader.SetJobDone(0);
            m_downloader.SetJobTotal(m_totalDownloadSize);
        }
        // The button is looked up by the name the check chose; a null result still reaches
        // ShowStateButton.
        CControlUI* button = MainButtonByName(check.mainButton);
        if (button != nullptr) button->SetEnabled(check.mainButtonEnabled);
        ShowStateButton(button);
        DoLifecycleSteps(check.steps, check.generation);
        return;
    }

    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
    ShowStateButton(m_btnStartGame);
    if (m_downProgress != nullptr) m_downProgress->SetVisible(false);
    if (m_labelUncompress != nullptr) {
        m_labelUncompress->SetText(FillLanguageText(texts->GetText(L"UNCOMPRESS_GAME"), {L"0%"}).c_str());
        m_labelUncompress->SetVisible(true);
    }
    for (CControlUI* control : std::initializer_list<CControlUI*>{m_labelRemind, m_labelSpeedText, m_labelSpeed,
                                                                  m_labelTime, m_labelPercent}) {
        if (control != nullptr) control->SetVisible(false);
    }
    if (m_uncompressProgress != nullptr) {
        m_uncompressProgress->SetValue(0);
        m_uncompressProgress->SetVisible(true);
    }
    // Reset before the steps run and before UncompressGame starts counting.
    m_unpackedCount = 0;
    DoLifecycleSteps(check.steps, check.generation);
    // Unpacking starts only when the check asks for it, and only after its steps have run.
    if (check.startUnpack) UncompressGame();
}
