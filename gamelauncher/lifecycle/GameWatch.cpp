/*
 * Follows a started game from the watch thread and decides afterward whether the launcher comes
 * back. WatchGameProcess waits one second and enables play again. It then waits on the process
 * handle, looking at the stop flag every 200 ms when one is given, and closes the handle on both
 * paths. After a normal end it calls gameEnded and reports the close with the click's id and cost.
 * Only when start_after_game is exactly "true" does it show the launcher and run the quit check.
 * CheckAfterGameQuit reads the game path from the registry and asks for a new version check only
 * when no process of that path runs.
 */
#include "GameWatch.h"
#include "events/EventParams.h"

#include <json/json.h>

#include <exception>

#include "LauncherConstants.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "StringUtil.h"
#include "registry/CRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include "system/ProcessUtil.h"

namespace {

// How often the watch looks at its stop flag while the game runs.
constexpr DWORD kStopCheckMs = 200;

// Waits for the process to end; false when stop came first.
bool WaitForEnd(HANDLE process, const std::atomic<bool>* stop)
{
    // Without a stop flag the wait is infinite, so only the process's end returns. Any wait result
    // other than a timeout counts as the end.
    for (;;) {
        const DWORD wait = WaitForSingleObject(process, stop != nullptr ? kStopCheckMs : INFINITE);
        if (wait != WAIT_TIMEOUT) return true;
        if (stop != nullptr && stop->load()) return false;
    }
}

} // namespace

GameWatchEnd WatchGameProcess(const GameWatchRequest& request, const GameWatchHooks& hooks)
{
    try {
        LOG_INFO("开始检测游戏是否存活");
        // Play is enabled again only after this fixed second, whether or not the game is still
        // running.
        Sleep(1000);
        hooks.post(WM_PLAY_BUTTON_ENABLE, 1);
        if (!WaitForEnd(request.process, request.stop)) {
            // The watch owns the handle, so it is closed here too, before returning without any
            // report.
            CloseHandle(request.process);
            LOG_INFO("the window closed while the game runs; the watch ends");
            return GameWatchEnd::Stopped;
        }
        CloseHandle(request.process);

        // gameEnded runs before the close event and before any message is posted.
        hooks.gameEnded();
        LOG_INFO("游戏进程退出");
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        CEventParams params;
        params["game_version"] = WStringToUtf8(runtime->m_gameVersion);
        params["click_id"] = request.clickId;
        params["cost"] = Json::Int64(CurrentTimeMs() - request.clickMs);
        hooks.event(MainEvent(L"launcher_mainInterface.game_process_close.api", params));

        // Exactly "true": another spelling keeps the launcher in the tray.
        if (runtime->m_startAfterGame != L"true") return GameWatchEnd::StayedHidden;
        hooks.post(WM_TRAY_MENU_COMMAND, 2);
        LOG_INFO("从托盘唤起启动器主界面");
        hooks.quitCheck();
        return GameWatchEnd::ShownAndChecked;
    } catch (const std::exception& e) {
        LOG_ERROR(std::string("the game watch failed: ") + e.what());
        return GameWatchEnd::Stopped;
    }
}

GameQuitCheck CheckAfterGameQuit()
{
    std::wstring exePath;
    // The key is "SOFTWARE\" followed by kGameCode. Any read result other than ERROR_SUCCESS ends
    // the check.
    if (CRegistry().ReadString(FormatWString(L"SOFTWARE\\%s", kGameCode), L"GameEXEPath", exePath) != ERROR_SUCCESS) {
        LOG_ERROR("！！关闭游戏进程，但是读不到游戏进程路径！！");
        return GameQuitCheck::NoExePath;
    }
    // A nonzero id means a process still runs from that path, so no version check is asked for.
    if (FindProcessIdByPath(exePath) != 0) {
        LOG_INFO("游戏已经退出，但是还存在其他游戏进程");
        return GameQuitCheck::OtherCopyRuns;
    }
    LOG_INFO("游戏已经退出，没有剩余游戏进程，执行自动更新检测");
    return GameQuitCheck::Recheck;
}
