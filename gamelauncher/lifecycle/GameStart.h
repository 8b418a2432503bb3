#pragma once
#include <Win32.h>

#include <cstdint>
#include <string>

#include "LifecycleSteps.h"

// Starting the installed game from the play button: the executable that the answer's
// game_exe names inside the install folder, with no arguments, in the launcher's current
// folder and with its environment.

// What the play click hands over.
struct GameStartRequest {
    std::wstring installPath; // the settings' install folder, ending with '\'
    std::wstring exeName;     // the answer's game_exe
    std::string gameVersion;  // the settings' game version (UTF-8), for the click event
    std::string clickId;      // m_clickId, new for this click
    int64_t clickMs = 0;      // m_gameClickMs, the click's time
    int64_t startTimeMs = 0;  // the launcher's start, base of the click event's cost
    bool autoStart = false;   // m_isAutoClick: WM_AUTO_EXECUTE clicked
};

enum class GameStartOutcome {
    NotFound,     // no such file, or game_exe names nothing inside the install folder
    CreateFailed, // the file is there but did not start
    Started,
};

struct GameStartResult {
    GameStartOutcome outcome = GameStartOutcome::NotFound;
    std::wstring exePath; // the executable as looked for (install folder + game_exe)
    DWORD error = 0;      // CreateFailed: the Windows error of the creation
    // Started: the game's process handle, which the caller owns (the watch closes it).
    HANDLE process = nullptr;
    // NotFound and CreateFailed: the error pop-up's title and text (TIPTITLE_START_ERROR
    // with TIP_STARTEXE_NOTFOUND or START_ERROR_CODE).
    std::wstring errorTitle;
    std::wstring errorText;
    // "launcher_mainInterface.game_start.click", then, once the file is there,
    // ".create_process.api" and ".game_process_result.api", each with the click id.
    LifecycleSteps steps;
};

// Looks for the executable and starts it. Never throws. UI thread.
GameStartResult StartGame(const GameStartRequest& request);
