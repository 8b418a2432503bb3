/*
 * Starts the game for a button click and hands the new process to a watcher. A fresh GUID and
 * click time tag the attempt and go both into the start request and into the watch job. After
 * StartGame, its lifecycle steps run whatever the outcome; a failure shows an error. On success
 * the window hides to the tray, is marked busy and passes the process handle to a worker thread.
 */
#include "CGameLauncherWnd.h"

#include "GameStart.h"
#include "GameWatchJob.h"
#include "LauncherConstants.h"
#include "Logger.h"
#include "StringUtil.h"
#include "identity/DeviceIdentity.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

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
    // The automatic flag is consumed by this click, so any later click is reported as manual.
    m_isAutoClick = false;
    const GameStartResult start = StartGame(request);
    // The steps run before any error is shown, including when no executable was found.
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
    // The handle is copied out before the job is moved, because a failed thread start leaves the
    // handle to be closed here.
    if (!StartJobThread("game watch", CheckGameProcessThread, std::move(job))) CloseHandle(process);
}
