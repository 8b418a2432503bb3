#pragma once
#include <Win32.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDemoStage;
class CLauncherRun;
class CUITestDriver;

// Runs the Launcher's own start-up, loop and shutdown in this process with the window
// kit's test driver attached, and clicks through the main road as a player would: it
// waits for the version check, chooses the install folder in the folder picker, starts the
// download (which the services cut once and the Launcher resumes), waits for the
// verification and the unpack, plays the game, lets it exit and waits for the check that
// follows. It tells each step with the main button and the progress, and writes a PNG of
// the main window at each step. The driver's clock follows the real one, so the Launcher's
// timers run as they would on screen. UI thread only; one run per process.
class CDemoDriver {
public:
    explicit CDemoDriver(CDemoStage& stage);
    ~CDemoDriver();
    CDemoDriver(const CDemoDriver&) = delete;
    CDemoDriver& operator=(const CDemoDriver&) = delete;

    // The whole road; the process's exit code: 0 when every step that the Launcher has
    // was reached (the game installed, and played where play is built), 1 otherwise.
    int Run();

private:
    // How a later step of the road went: reached, not offered by this Launcher, or failed.
    enum class Outcome { Reached, NotBuilt, Failed };

    bool Start();
    bool AwaitCheck(const std::string& step);
    bool ChoosePath();
    bool Download(const std::wstring& button);
    bool Verify();
    Outcome Unpack();
    Outcome Play();
    bool AwaitGameExit();
    bool Recheck(int checksBefore);
    void Close();

    // Handles what is due, waits a few milliseconds of real time and moves the driver's
    // clock by the time that passed.
    void Tick();
    // Ticks until done holds; false, after saying what did not happen, when the Launcher
    // ended, a message box came up or timeoutMs of real time passed.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs, const std::string& what);
    // Ticks for quietMs of real time unless changed holds first; whether it did.
    bool Within(const std::function<bool()>& changed, int quietMs);
    // Tells a numbered step with the main button, and writes the main window's picture of
    // that moment; picture names a PNG of another window that stands for the moment instead.
    void Step(const std::string& name, const std::string& text, const std::string& picture = std::string());
    void TellProgress(const std::wstring& slider, const wchar_t* label, const char* what, int& lastTold);

    // The main window as a player sees it.
    bool Shown(const std::wstring& name) const;
    bool Usable(const std::wstring& name) const;
    std::string Text(const std::wstring& name) const;
    int Value(const std::wstring& name) const;
    // The main button on show ("btn_download"), or "" when none.
    std::wstring MainButton() const;
    std::string MainButtonLine() const;
    bool Click(const std::wstring& name);
    // Queues the answer that reads and closes a message box the Launcher shows.
    void WatchMessageBoxes();
    std::string InstallFolder() const;
    // The folder the driver chooses in the folder picker: the game goes below it.
    std::string ChosenFolder() const;
    std::string GameProgram() const;

    CDemoStage& m_stage;
    std::unique_ptr<CUITestDriver> m_driver;
    std::unique_ptr<CLauncherRun> m_run;
    HWND m_main = nullptr;
    bool m_started = false;
    bool m_watching = false;
    std::vector<std::string> m_messageBoxes;
    // The MD5 of each picture of the main window written so far, with its file.
    std::map<std::string, std::string> m_pictures;
    size_t m_messagesTold = 0;
    int m_step = 0;
    long long m_lastTickMs = 0;
    int m_gamePid = 0;
};
