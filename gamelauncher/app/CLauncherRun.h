#pragma once
#include <Win32.h>

#include <cstdint>
#include <string>

// One run of the launcher on its UI thread: the start-up that ends with the main
// window shown, the message loop, and the shutdown, with the process-wide state they
// share. LauncherMain runs the three in turn; tests drive them one by one.
class CLauncherRun {
public:
    // Bounds of the shutdown's waits: for the workers to see their stop flags, and for
    // the event reporter's threads to send or queue their records.
    static constexpr DWORD kWorkerStopWaitMs = 15000;
    static constexpr DWORD kReporterWaitMs = 12000;

    explicit CLauncherRun(HINSTANCE instance);
    CLauncherRun(const CLauncherRun&) = delete;
    CLauncherRun& operator=(const CLauncherRun&) = delete;

    // Start-up up to the main window shown. False when the run ends here (a second
    // copy, or no COM); nothing is left to take down then.
    bool Start();
    // The window kit's message loop, until the main window has gone.
    void RunMessageLoop();
    // Takes everything down, reports the run's end and restarts when asked to.
    void Shutdown();
    // After Shutdown: when workers still ran at the end of its wait, ends the process at
    // once with exitCode, without the static destructors and exit handlers that would
    // free what those workers still read; returns otherwise.
    void EndIfWorkersStillRun(int exitCode);

    int64_t StartTimeMs() const { return m_startTimeMs; }
    // How long the shutdown waits for the workers (kWorkerStopWaitMs unless set).
    void SetWorkerStopWait(DWORD ms) { m_workerStopWaitMs = ms; }

private:
    enum class Instance { First, Second, Denied };
    // Opens the desktop the environment names before the window is made. False when a
    // desktop is named but is not there; without one the run goes on headless.
    bool OpenDesktop();
    Instance TakeSingleInstance();
    // The mutex name is taken: brings the first copy's window forward, or waits for a
    // first copy that is closing and takes the mutex in its place (true then).
    bool FollowFirstCopy(const std::wstring& name);
    void ReleaseSingleInstance();
    void EndSecondCopy();
    void PostBeginPlay();
    void LogIdentity();
    void InitLanguage();
    void CreateMainWindow();
    // libcurl is cleaned up only when no thread can use it any more.
    void CleanUpCurl(bool workersEnded);
    void Restart();

    HINSTANCE m_instance;
    bool m_curlReady = false;
    HANDLE m_mutex = nullptr;
    HANDLE m_languageMapping = nullptr;
    int64_t m_startTimeMs = 0;
    DWORD m_workerStopWaitMs = kWorkerStopWaitMs;
    bool m_workersEnded = true; // false when Shutdown's wait ran out
    std::string m_mediaClickId;
};
