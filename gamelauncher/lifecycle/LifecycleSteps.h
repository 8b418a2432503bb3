#pragma once
#include <Win32.h>

#include <string>
#include <vector>

#include "LauncherEvents.h"

// The workers the lifecycle operations ask the main window to start.
enum class LifecycleWorker {
    GameData, // CGameLauncherWnd::GetUserGameDataThread
    News,     // CGameLauncherWnd::GeNewsThread
};

// One thing a lifecycle operation asks of the main window, which does the steps of a
// result in their order: post a message to itself, arm or kill one of its timers,
// start a worker, or post an event.
struct LifecycleStep {
    enum class Kind { PostMsg, SetTimer, KillTimer, StartWorker, PostEvent };
    Kind kind = Kind::PostMsg;
    UINT message = 0; // PostMsg
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT_PTR timerId = 0;                               // SetTimer, KillTimer
    UINT periodMs = 0;                                  // SetTimer
    LifecycleWorker worker = LifecycleWorker::GameData; // StartWorker
    LauncherEvent event;                                // PostEvent (always asynchronous)

    static LifecycleStep Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    static LifecycleStep ArmTimer(UINT_PTR timerId, UINT periodMs);
    static LifecycleStep StopTimer(UINT_PTR timerId);
    static LifecycleStep Start(LifecycleWorker worker);
    static LifecycleStep Event(LauncherEvent event);
};

using LifecycleSteps = std::vector<LifecycleStep>;
