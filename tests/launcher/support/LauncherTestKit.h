#pragma once
#include <json/value.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "collector/CEventCollector.h"

// What the launcher's tests share: launcher folders in a sandbox with the real program,
// the program run in the background, its log read back, and the events that reached the
// loopback collector. Every test process gets a runtime folder of its own (named
// mutexes, published windows), which the launchers it starts share with it.

// For a test that gives this process another launcher folder (its program path just set
// with Win32SetModulePath): what a launcher process takes once at its start is taken again,
// as a process of its own would: the program path, the settings file beside it, the event
// reporter that reads both, the installer's ad values, the game data's fallback folder, and
// what an earlier run's shutdown closed (the worker registry, the diagnosis). The log moves
// with the next InitLog.
void TakeLauncherFolderAfresh();

// Polls condition every 20 ms until it holds or timeoutMs passed; its last answer.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// One line of the launcher's log.
struct CLogLine {
    std::string text;     // the whole line without its line end
    std::string source;   // the source file name between '[' and '<'
    std::string function; // the function name between '>' and ']'
    std::string message;  // after "] : "
};

// A folder holding the launcher program ("Launcher", a link to the built one) and its
// settings, below root (a Linux folder).
class CLauncherFolder {
public:
    CLauncherFolder(const std::string& root, const std::string& name);

    const std::string& Dir() const { return m_dir; }
    std::string Program() const { return m_dir + "/Launcher"; }
    std::wstring WindowsProgram() const;

    // Writes settings.ini: the test key shared with the uploader, the collector as the
    // event-log base with its CA, a refused service base, and extra "key=value" lines.
    void WriteSettings(const testsupport::CEventCollector* collector, const std::vector<std::string>& extra = {});
    // The lines of every log file of the folder, oldest file first.
    std::vector<CLogLine> Log() const;
    std::vector<std::string> LogMessages() const;
    bool LogHas(const std::string& message) const;
    // The function name of the first log line with message; "" when there is none.
    std::string LogWriterOf(const std::string& message) const;

private:
    std::string m_dir;
};

// A program started in the background with the test's environment and extra entries
// ("NAME=value" in place of the test's own NAME, a bare "NAME" leaves NAME out); killed
// when the object goes.
class CBackgroundProcess {
public:
    CBackgroundProcess(const std::string& program, const std::vector<std::string>& extraEnv,
                       const std::string& outputFile);
    ~CBackgroundProcess();
    CBackgroundProcess(const CBackgroundProcess&) = delete;
    CBackgroundProcess& operator=(const CBackgroundProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // The exit status (or 128 + signal) once it ended within timeoutMs; -1 otherwise.
    int WaitForExit(int timeoutMs);
    void Signal(int signo);

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = -1;
};

// The processes that run program (a Linux path), by their /proc entries.
std::vector<pid_t> ProcessesOf(const std::string& program);

// A launcher folder whose events go to a loopback collector of its own; its program
// runs in the background (Launch) or in the foreground (Run).
class CLauncherInstall {
public:
    CLauncherInstall(const std::string& root, const std::string& name);
    CBackgroundProcess& Launch();
    CChildResult Run(int timeoutMs = 60000);

    testsupport::CEventCollector collector;
    CLauncherFolder folder;
    std::unique_ptr<CBackgroundProcess> process;
};

// The ids among wanted, in their order in ids.
std::vector<std::string> OnlyIds(const std::vector<std::string>& ids, const std::vector<std::string>& wanted);

// One event record that reached the collector.
struct CEventPost {
    std::string eventId;
    std::string traceId;
    std::string launcherVersion;
    std::string mediaClickId;
    std::string pageName;
    Json::Value extensions; // the parsed parameters; null when they were ""
    std::string paramsText; // the parameter text as it was sent
};
std::vector<CEventPost> EventPosts(const testsupport::CEventCollector& collector);
// The first post of eventId, if any.
std::optional<CEventPost> FindEvent(const std::vector<CEventPost>& posts, const std::string& eventId);
// Waits until the collector has a post of every id.
bool WaitForEvents(const testsupport::CEventCollector& collector, const std::vector<std::string>& eventIds,
                   int timeoutMs);

// The event ids the launcher posted, in the order of its calls (its log records each
// post as it is made, before the post's own thread runs).
std::vector<std::string> PostedEventIds(const std::vector<CLogLine>& log);

// The 16-character key that the test launchers share with their uploader.
extern const char* const kLauncherTestAesKey;

// The log's first and last line as the launcher writes them.
extern const char* const kLogStartBanner;
extern const char* const kLogEndBanner;
