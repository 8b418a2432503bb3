#pragma once
#include <Win32.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "LauncherEvents.h"

// The watch of a started game: play is enabled again one second after the start, the
// end of the game is reported with the click that started it, and the launcher comes
// back and checks for updates when the settings ask for it.

// What the watch copies at its start, so that a later click cannot change what it reports.
struct GameWatchRequest {
    HANDLE process = nullptr; // the game's process handle; the watch closes it
    std::string clickId;      // m_clickId of the click that started this game
    int64_t clickMs = 0;      // m_gameClickMs of that click
    // Set when the window closes: the watch ends without a report (may be null).
    const std::atomic<bool>* stop = nullptr;
};

// What the watch asks of the window, all from the watch's thread.
struct GameWatchHooks {
    // Posts a message to the main window (WM_PLAY_BUTTON_ENABLE, WM_TRAY_MENU_COMMAND).
    std::function<void(UINT message, WPARAM wParam)> post;
    // m_isIdle = 1, before anything about the end is posted.
    std::function<void()> gameEnded;
    // Posts an event.
    std::function<void(const LauncherEvent& event)> event;
    // The end-of-game check (GameQuitCheckUpdate), once the launcher is shown again.
    std::function<void()> quitCheck;
};

enum class GameWatchEnd {
    Stopped,         // the window closed while the game ran: nothing reported
    StayedHidden,    // start_after_game is not "true": the launcher stays in the tray
    ShownAndChecked, // the launcher was shown and the end-of-game check ran
};

// Watches the game until it ends (or stop is set). Never throws. Watch thread.
GameWatchEnd WatchGameProcess(const GameWatchRequest& request, const GameWatchHooks& hooks);

// What the end-of-game check found.
enum class GameQuitCheck {
    NoExePath,     // GameEXEPath cannot be read: nothing more happens
    OtherCopyRuns, // a process of that executable still runs: no check
    Recheck,       // no copy left: the version check runs again
};

// Reads GameEXEPath of the registry and looks for a running process of it. Any thread.
GameQuitCheck CheckAfterGameQuit();
