#include "CGameLauncherWnd.h"

#include "CWorkerRegistry.h"
#include "Logger.h"
#include "PackageUnpack.h"
#include "StringUtil.h"
#include "UnpackMarker.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

namespace {

// What the unpack worker gets: the request and where to post.
struct CUnpackJob {
    HWND window;
    UnpackRequest request;
};

} // namespace

void CGameLauncherWnd::UncompressGame()
{
    // An empty queue leaves nothing to unpack: the file of an earlier unpack is gone.
    if (m_unpackQueue.empty()) {
        LOG_INFO("待解压队列为空");
        return;
    }
    // Two workers writing the same folder would interleave their files; the running one's
    // result leads to a new check, which finds what is left to do.
    if (IsUnpackRunning()) {
        LOG_INFO_W(L"an unpack still runs; " + m_unpackQueue.front() + L" waits for its end");
        return;
    }
    m_currentUnpackFile = m_unpackQueue.front();
    LOG_INFO_W(L"开始解压:" + m_currentUnpackFile);
    if (m_unpackThread != nullptr) {
        CloseHandle(m_unpackThread);
        m_unpackThread = nullptr;
    }
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    const std::wstring installPath = runtime->m_gameSavePath;
    m_currentUnpackRecord = UnpackRecordFor(m_currentUnpackFile, installPath, m_package, m_downloadedUrls);
    m_currentUnpackVersion = m_gameInfo.game_version;
    m_unpackGeneration = m_checkGeneration.Current();

    // The note goes down before the first file comes out. A note of this folder left by
    // an earlier package of the same install keeps the version the install started from.
    UnfinishedUnpack unpack;
    if (!ReadUnpackMarker(unpack) || unpack.installPath != installPath) unpack.versionBefore = runtime->m_gameVersion;
    unpack.installPath = installPath;
    unpack.packagePath = m_currentUnpackFile;
    if (!WriteUnpackMarker(unpack)) {
        // Without the note an interrupted unpack would pass for an install: none starts.
        LOG_ERROR_W(L"the unpack of " + m_currentUnpackFile + L" does not start: its note cannot be written to " +
                    UnpackMarkerPath());
        ::PostMessageW(m_hWnd, WM_UNCOMPRESS_FAILED, static_cast<WPARAM>(m_unpackGeneration), 0);
        return;
    }

    auto job = std::make_unique<CUnpackJob>();
    job->window = m_hWnd;
    job->request.archivePath = m_currentUnpackFile;
    job->request.outputFolder = installPath;
    job->request.startTimeMs = m_startTimeMs;
    job->request.cancel = &m_unpackCancel;
    job->request.generation = m_unpackGeneration;
    job->request.deleteArchive = false; // UncompressSuccess deletes it once the unpack is recorded
    const HWND window = m_hWnd;
    job->request.progress = [window](int percent) {
        ::PostMessageW(window, WM_UNCOMPRESS_PROGRESS, static_cast<WPARAM>(percent), 0);
    };
    // The handle is kept: the close waits for this worker.
    m_unpackThread = CWorkerRegistry::Instance().StartThread("unpack", UncompressGameThread, job.get());
    if (m_unpackThread == nullptr) {
        LOG_ERROR("the unpack worker did not start: " + WStringToUtf8(m_currentUnpackFile));
        ::PostMessageW(m_hWnd, WM_UNCOMPRESS_FAILED, static_cast<WPARAM>(m_unpackGeneration), 0);
        return;
    }
    m_unpackActive = true;
    job.release(); // the worker owns it now
}

DWORD WINAPI CGameLauncherWnd::UncompressGameThread(LPVOID parameter)
{
    std::unique_ptr<CUnpackJob> job(static_cast<CUnpackJob*>(parameter));
    const UnpackResult result = RunUnpack(job->request);
    // Only posts and event posts: the worker touches no control.
    for (const LifecycleStep& step : result.steps) {
        if (step.kind == LifecycleStep::Kind::PostMsg)
            ::PostMessageW(job->window, step.message, step.wParam, step.lParam);
        else if (step.kind == LifecycleStep::Kind::PostEvent)
            PostLauncherEvent(true, step.event);
    }
    return 0;
}
