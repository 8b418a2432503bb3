#pragma once
#include <UIlib.h>

#include <atomic>
#include <string>
#include <vector>

// How the stand-in runs; read from the environment, which the launcher passes on to the
// game it starts (the game itself gets no arguments).
struct FakeGameOptions {
    // FAKEGAME_REPORT: where the start is written; by default "fakegame-run.json" beside
    // the program.
    std::string reportPath;
    // FAKEGAME_QUIT_FILE: the game quits once this file exists; by default
    // "fakegame-quit" beside the program.
    std::string quitFile;
    // FAKEGAME_SECONDS: the game quits by itself after this many seconds (default 60).
    unsigned seconds = 60;
    // FAKEGAME_PICTURE: where the game writes a PNG of its window once it shows; none by
    // default.
    std::string picturePath;
    // The game version of the "QARTEX_config.ini" beside the program, shown in the window.
    std::string versionLine;
};

// The options of this process; program is the running program's path.
FakeGameOptions ReadFakeGameOptions(const std::string& program);

// Writes {"argv": [...], "cwd": "...", "pid": n} to path, through a file beside it that
// takes its place when complete, so that a reader never sees half a report. False when
// it cannot be written.
bool WriteFakeGameReport(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd,
                         long pid);

// The game's window: its title screen with the version it runs. It closes (and ends the message loop)
// when its time is up, when the quit file appears, when quitRequested is set (SIGTERM or
// SIGINT), or when the player closes it.
class CFakeGameWnd : public DuiLib::WindowImplBase {
public:
    CFakeGameWnd(const FakeGameOptions& options, const std::atomic<bool>& quitRequested);

    LPCTSTR GetWindowClassName() const override;
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

protected:
    DuiLib::CDuiString GetSkinFile() override;

private:
    FakeGameOptions m_options;
    const std::atomic<bool>& m_quitRequested;
};
