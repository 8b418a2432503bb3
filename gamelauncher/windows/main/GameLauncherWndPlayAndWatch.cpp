/*
 * Starts the game, watches its process and decides what happens after it quits.
 * OnStartGameBtnClick tags the click, runs StartGame and, on success, hands the process handle to
 * CheckGameProcessThread. That worker turns window state into hooks for WatchGameProcess: posting
 * messages, marking the window idle, sending launcher events and running GameQuitCheckUpdate on
 * the worker's own thread. The automatic start is allowed only while IsPcInternetChannel holds and
 * m_gameStarted is still false, and SetAutoExecuteBtn keeps only the first button chosen.
 */
#include "CGameLauncherWnd.h"

#include "GameStart.h"
#include "GameWatchJob.h"
#include "LauncherConstants.h"
#include "Logger.h"
#include "StringUtil.h"
#include "events/AdAttribution.h"
#include "identity/DeviceIdentity.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

using namespace DuiLib;

void CGameLauncherWnd::OnStartGameBtnClick(const std::wstring& gameExe)
{
    LOG_INFO("点击开始游戏按钮");
    m_clickId = CreateGuidString();
    m_gameClickMs = CurrentTimeMs();
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    GameStartRequest request;
    request.installPath = runtime->m_gameSavePath;
    request.exeName = gameExe;
    request.gameVersion = WStringToUtf8(runtime->m_gameVersion);
    request.clickId = m_clickId;
    request.clickMs = m_gameClickMs;
    request.startTimeMs = m_startTimeMs;
    request.autoStart = m_isAutoClick;
    m_isAutoClick = false;
    const GameStartResult start = StartGame(request);
    // The steps run with the current check generation, including when the start failed.
    DoLifecycleSteps(start.steps, m_checkGeneration.Current());
    if (start.outcome == GameStartOutcome::NotFound) {
        ShowErrorMsg(start.errorTitle, start.errorText, false, false, false);
        return;
    }
    // A start was tried: the automatic click is over for this run.
    m_gameStarted = true;
    if (start.outcome == GameStartOutcome::CreateFailed) {
        ShowErrorMsg(start.errorTitle, start.errorText, false, false, false);
        return;
    }

    HideToTray();
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
    m_gameProcess = start.process;
    m_isIdle = 0;
    // The watch owns the process handle from here on.
    auto job = std::make_unique<CGameWatchJob>();
    job->window = this;
    job->request.process = m_gameProcess;
    job->request.clickId = m_clickId;
    job->request.clickMs = m_gameClickMs;
    job->request.stop = &m_checkStop;
    const HANDLE process = m_gameProcess;
    // The handle is copied out before the job is moved, so a failed thread start leaves it to be
    // closed here.
    if (!StartJobThread("game watch", CheckGameProcessThread, std::move(job))) CloseHandle(process);
}

DWORD WINAPI CGameLauncherWnd::CheckGameProcessThread(LPVOID parameter)
{
    // The worker owns the job and frees it when it returns.
    std::unique_ptr<CGameWatchJob> job(static_cast<CGameWatchJob*>(parameter));
    // The window outlives its counted workers: shutdown stops and waits for them first.
    CGameLauncherWnd* window = job->window;
    const HWND hwnd = window->m_hWnd;
    GameWatchHooks hooks;
    // Every watch message is posted with lParam 0; the watcher supplies only the message and
    // wParam.
    hooks.post = [hwnd](UINT message, WPARAM wParam) { ::PostMessageW(hwnd, message, wParam, 0); };
    // The worker sets idle directly when the game ends, without going through the message queue.
    hooks.gameEnded = [window] { window->m_isIdle = 1; };
    hooks.event = [](const LauncherEvent& event) { PostLauncherEvent(true, event); };
    // GameQuitCheckUpdate runs on this worker thread, and it reaches the UI only by posting.
    hooks.quitCheck = [window] { window->GameQuitCheckUpdate(); };
    WatchGameProcess(job->request, hooks);
    return 0;
}

void CGameLauncherWnd::GameQuitCheckUpdate()
{
    // Any result other than Recheck leaves the window as it is.
    if (CheckAfterGameQuit() != GameQuitCheck::Recheck) return;
    // Written before the posts: the check that follows shows the update prompt once.
    m_updatePopPending = true;
    ::PostMessageW(m_hWnd, WM_PLAY_BUTTON_ENABLE, 0, 0);
    ::PostMessageW(m_hWnd, WM_GAME_QUIT_CHECK_UPDATE, 0, 0);
}

bool CGameLauncherWnd::CanAutoExecuteStart()
{
    const bool cafe = IsPcInternetChannel();
    // m_gameStarted is set by OnStartGameBtnClick once a start has been tried, successful or not.
    const bool started = m_gameStarted.load();
    LOG_INFO_W(std::wstring(L"主界面获取是否能自动启动 是否网吧包:") + (cafe ? L"true" : L"false") +
               L" 是否启动过了游戏:" + (started ? L"true" : L"false"));
    // True only for IsPcInternetChannel with no start tried in this run.
    return cafe && !started;
}

void CGameLauncherWnd::SetAutoExecuteBtn(DuiLib::CControlUI* button)
{
    // The first button chosen is the one clicked; WM_AUTO_EXECUTE forgets it after its click.
    if (m_autoExecuteBtn.load() != nullptr || !CanAutoExecuteStart() || button == nullptr) return;
    LOG_INFO_W(L"设置自动执行按钮为：" + std::wstring(button->GetName().c_str()));
    m_autoExecuteBtn = button;
}
