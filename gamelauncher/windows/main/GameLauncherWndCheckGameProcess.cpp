#include "CGameLauncherWnd.h"

#include "GameWatchJob.h"

#include <memory>

DWORD WINAPI CGameLauncherWnd::CheckGameProcessThread(LPVOID parameter)
{
    std::unique_ptr<CGameWatchJob> job(static_cast<CGameWatchJob*>(parameter));
    // The window outlives its counted workers: shutdown stops and waits for them first.
    CGameLauncherWnd* window = job->window;
    const HWND hwnd = window->m_hWnd;
    GameWatchHooks hooks;
    hooks.post = [hwnd](UINT message, WPARAM wParam) { ::PostMessageW(hwnd, message, wParam, 0); };
    hooks.gameEnded = [window] { window->m_isIdle = 1; };
    hooks.event = [](const LauncherEvent& event) { PostLauncherEvent(true, event); };
    hooks.quitCheck = [window] { window->GameQuitCheckUpdate(); };
    WatchGameProcess(job->request, hooks);
    return 0;
}

void CGameLauncherWnd::GameQuitCheckUpdate()
{
    if (CheckAfterGameQuit() != GameQuitCheck::Recheck) return;
    // Written before the posts: the check that follows shows the update prompt once.
    m_updatePopPending = true;
    ::PostMessageW(m_hWnd, WM_PLAY_BUTTON_ENABLE, 0, 0);
    ::PostMessageW(m_hWnd, WM_GAME_QUIT_CHECK_UPDATE, 0, 0);
}
