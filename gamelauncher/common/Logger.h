#pragma once
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>

// The launcher's diagnostic log: timestamped lines to a daily file, the standard
// error stream and the debugger output, each sink with its own threshold.
class CLogger {
public:
    enum SinkFlags { SINK_FILE = 0x01, SINK_NONE = 0x02, SINK_STDERR = 0x04, SINK_DEBUGGER = 0x10 };

    // The one instance, opened on first use from the folder InitLog chose.
    static CLogger& GetInstance();

    CLogger();
    // Writes one line when level is within a sink's threshold; message bytes go out unchanged.
    void Write(int level, const std::string& sourceFile, int line, const std::string& function,
               const std::string& message);
    void WriteW(int level, const std::string& sourceFile, int line, const std::string& function,
                const std::wstring& message);

    // Chooses the log folder and sinks from the folder InitLog set; runs when the instance
    // is made and again at each InitLog after that.
    void Init();
    void Open(const std::string& basePath, int sinkFlags);

    bool IsEnabled() const { return m_enabled; }
    int GetSinkFlags() const { return m_sinkFlags; }
    const std::string& GetLogFilePath() const { return m_logFilePath; }

private:
    std::atomic<bool> m_enabled{false};
    std::string m_logFilePath;
    int m_sinkFlags = 0;
    std::ofstream m_file;
    int m_fileThreshold = 0;
    int m_stderrThreshold = 0;
    int m_debuggerThreshold = 0;
    std::mutex m_sinkMutex;
};

// The log folder (ANSI, with a trailing '\') and whether InitLog has set it.
void SetLogFolder(const std::string& folder, bool folderSet);
std::string GetLogFolder();
bool IsLogFolderSet();

// Start-up: the log goes to "LauncherLog\" beside the program (a logger opened earlier is
// opened anew there); writes the start banner.
void InitLog();

#ifdef __FILE_NAME__
#define LAUNCHER_SOURCE_FILE __FILE_NAME__
#else
#define LAUNCHER_SOURCE_FILE __FILE__
#endif

// The name a log line gives its writer, from the compiler's full signature of it: the
// qualified name ("CGameLauncherWnd::OnSettingBtn", "InitLog") without return type,
// parameters or anonymous namespace; a lambda writes as the function around it.
std::string LogFunctionName(const char* signature);

#define LAUNCHER_FUNCTION_NAME LogFunctionName(__PRETTY_FUNCTION__)
#define LOG_WRITE(level, msg)                                                                                          \
    CLogger::GetInstance().Write(level, LAUNCHER_SOURCE_FILE, __LINE__, LAUNCHER_FUNCTION_NAME, msg)
#define LOG_WRITE_W(level, msg)                                                                                        \
    CLogger::GetInstance().WriteW(level, LAUNCHER_SOURCE_FILE, __LINE__, LAUNCHER_FUNCTION_NAME, msg)
#define LOG_ERROR(msg) LOG_WRITE(1, msg)
#define LOG_INFO(msg) LOG_WRITE(2, msg)
#define LOG_ERROR_W(msg) LOG_WRITE_W(1, msg)
#define LOG_INFO_W(msg) LOG_WRITE_W(2, msg)
// Lines of work done for another operation, under that operation's name (a worker of
// the lifecycle writes as the main window's member it works for).
#define LOG_INFO_AS(function, msg) CLogger::GetInstance().Write(2, LAUNCHER_SOURCE_FILE, __LINE__, function, msg)
#define LOG_INFO_W_AS(function, msg) CLogger::GetInstance().WriteW(2, LAUNCHER_SOURCE_FILE, __LINE__, function, msg)
#define LOG_ERROR_AS(function, msg) CLogger::GetInstance().Write(1, LAUNCHER_SOURCE_FILE, __LINE__, function, msg)
#define LOG_ERROR_W_AS(function, msg) CLogger::GetInstance().WriteW(1, LAUNCHER_SOURCE_FILE, __LINE__, function, msg)
