#include "CGameLauncherWnd.h"

#include "CWorkerRegistry.h"
#include "Logger.h"
#include "PackageUnpack.h"
#include "StringUtil.h"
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
    m_currentUnpackFile = m_unpackQueue.front();
    LOG_INFO_W(L"开始解压:" + m_currentUnpackFile);
    if (m_unpackThread != nullptr) {
        CloseHandle(m_unpackThread);
        m_unpackThread = nullptr;
    }
    const std::wstring installPath = CGameCilentRuntime::GetInstance()->m_gameSavePath;
    m_currentUnpackRecord = UnpackRecordFor(m_currentUnpackFile, installPath, m_package, m_downloadedUrls);

    auto job = std::make_unique<CUnpackJob>();
    job->window = m_hWnd;
    job->request.archivePath = m_currentUnpackFile;
    job->request.outputFolder = installPath;
    job->request.startTimeMs = m_startTimeMs;
    job->request.cancel = &m_unpackCancel;
    const HWND window = m_hWnd;
    job->request.progress = [window](int percent) {
        ::PostMessageW(window, WM_UNCOMPRESS_PROGRESS, static_cast<WPARAM>(percent), 0);
    };
    // The handle is kept: the close waits for this worker.
    m_unpackThread = CWorkerRegistry::Instance().StartThread("unpack", UncompressGameThread, job.get());
    if (m_unpackThread == nullptr) {
        LOG_ERROR("the unpack worker did not start: " + WStringToUtf8(m_currentUnpackFile));
        ::PostMessageW(m_hWnd, WM_UNCOMPRESS_FAILED, 0, 0);
        return;
    }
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
