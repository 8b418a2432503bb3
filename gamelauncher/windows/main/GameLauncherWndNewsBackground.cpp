/*
 * Fetches a new background picture on a worker thread and hands it to the UI thread. The worker
 * owns its CBackgroundJob and frees it when it ends. A replaced picture's path is left under
 * m_newBackgroundLock, and TIMER_APPLY_BG_IMAGE is armed. On that tick the UI thread takes the
 * path, stores it in the runtime and saves the config.
 */
#include "CGameLauncherWnd.h"
#include "GameLauncherWndNewsJobs.h"

#include "Logger.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

DWORD WINAPI CGameLauncherWnd::GeBgImageThread(LPVOID parameter)
{
    std::unique_ptr<CBackgroundJob> job(static_cast<CBackgroundJob*>(parameter));
    job->owner->GeBgImage(*job);
    return 0;
}

void CGameLauncherWnd::GeBgImage(const CBackgroundJob& job)
{
    const BackgroundResult result = RunBackgroundDownload(job.request);
    if (!result.replaced) return;
    {
        std::lock_guard<std::mutex> guard(m_newBackgroundLock);
        m_newBackground = result.newPath;
    }
    ArmTimer(TIMER_APPLY_BG_IMAGE, kApplyBgImagePeriodMs);
}

void CGameLauncherWnd::StoreNewBackground()
{
    std::wstring path;
    {
        std::lock_guard<std::mutex> guard(m_newBackgroundLock);
        // The swap leaves m_newBackground empty, so a second tick without a new download returns
        // below.
        path.swap(m_newBackground);
    }
    if (path.empty()) return;
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_bgImagePath = path;
    runtime->SaveConfig();
}
