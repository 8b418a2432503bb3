#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include <Win32.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

std::mutex g_folderMutex;
std::string g_logFolder;
bool g_logFolderSet = false;
// The instance once GetInstance has made it; null before.
std::atomic<CLogger*> g_loggerInstance{nullptr};

} // namespace

void SetLogFolder(const std::string& folder, bool folderSet)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_logFolder = folder;
    g_logFolderSet = folderSet;
}

std::string GetLogFolder()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    return g_logFolder;
}

bool IsLogFolderSet()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    return g_logFolderSet;
}

CLogger& CLogger::GetInstance()
{
    static CLogger* instance = [] {
        auto* logger = new CLogger;
        logger->Init();
        g_loggerInstance.store(logger);
        return logger;
    }();
    return *instance;
}

CLogger::CLogger() = default;

void CLogger::Init()
{
    {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        m_enabled = false;
        m_logFilePath.clear();
        if (m_sinkFlags & SINK_FILE) m_file.close();
        m_sinkFlags = 0;
    }
    std::string folder = GetLogFolder();
    HANDLE test = CreateFileA((folder + "debug.txt").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    // The console user's Documents fallback needs a session token, which a Linux
    // process never has: that step changes nothing here.
    char base[MAX_PATH] = {0};
    GetModuleBaseNameA(GetCurrentProcess(), nullptr, base, MAX_PATH);
    if (test != INVALID_HANDLE_VALUE) {
        CloseHandle(test);
        DeleteFileA((folder + "debug.txt").c_str());
        Open(folder + base,
             IsLogFolderSet() ? (SINK_FILE | SINK_STDERR | SINK_DEBUGGER) : (SINK_NONE | SINK_STDERR | SINK_DEBUGGER));
        return;
    }
    if (IsDirectoryExist(L"D:\\")) Open(folder + base, SINK_NONE | SINK_STDERR | SINK_DEBUGGER);
}

void CLogger::Open(const std::string& basePath, int sinkFlags)
{
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    m_fileThreshold = m_stderrThreshold = m_debuggerThreshold = 2;
    if (m_sinkFlags & SINK_FILE) m_file.close();
    if (basePath != m_logFilePath) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        m_logFilePath = basePath + "_" + std::to_string(now.wYear) + "_" + std::to_string(now.wMonth) + "_" +
                        std::to_string(now.wDay) + ".log";
    }
    if (sinkFlags & SINK_FILE) {
        if (!m_file.is_open()) {
            // The path is ANSI text in Windows form; the stream wants the Linux path.
            std::wstring wide;
            int n = MultiByteToWideChar(CP_ACP, 0, m_logFilePath.c_str(), -1, nullptr, 0);
            if (n > 0) {
                std::wstring w(static_cast<size_t>(n), L'\0');
                MultiByteToWideChar(CP_ACP, 0, m_logFilePath.c_str(), -1, &w[0], n);
                wide = w.c_str();
            }
            std::string linuxPath;
            if (Win32PathToLinux(wide, linuxPath))
                m_file.open(linuxPath, std::ios::out | std::ios::app | std::ios::binary);
        } else {
            m_file.setstate(std::ios::failbit);
        }
    }
    m_sinkFlags = sinkFlags;
    m_enabled = true;
}

void CLogger::Write(int level, const std::string& sourceFile, int line, const std::string& function,
                    const std::string& message)
{
    if (!m_enabled) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%d-%02d-%02d %02d:%02d:%02d.%3d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    size_t slash = sourceFile.find_last_of('\\');
    std::string file = (slash != std::string::npos && slash > 0) ? sourceFile.substr(slash + 1) : sourceFile;
    std::ostringstream text;
    text << stamp << " [" << file << "<" << line << ">" << function << "] : " << message;
    const std::string out = text.str();

    std::lock_guard<std::mutex> lock(m_sinkMutex);
    if ((m_sinkFlags & SINK_FILE) && m_fileThreshold >= level && m_file.good()) {
        m_file << out << "\r\n";
        m_file.flush();
    }
    if ((m_sinkFlags & SINK_STDERR) && m_stderrThreshold >= level) std::cerr << out << std::endl;
    if ((m_sinkFlags & SINK_DEBUGGER) && m_debuggerThreshold >= level) OutputDebugStringA((out + "\r\n").c_str());
}

void CLogger::WriteW(int level, const std::string& sourceFile, int line, const std::string& function,
                     const std::wstring& message)
{
    Write(level, sourceFile, line, function, WStringToAnsi(message));
}

std::string LogFunctionName(const char* signature)
{
    std::string text = signature != nullptr ? signature : "";
    for (const char* anonymous : {"{anonymous}::", "(anonymous namespace)::"}) {
        const size_t length = strlen(anonymous);
        for (size_t at = text.find(anonymous); at != std::string::npos; at = text.find(anonymous))
            text.erase(at, length);
    }
    // The name ends where the parameters begin: at the first '(' that is not part of an
    // "operator()" name and not inside template arguments.
    size_t end = text.size();
    int angle = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') ++angle;
        if (text[i] == '>' && angle > 0) --angle;
        if (text[i] == '(' && angle == 0) {
            if (i >= 8 && text.compare(i - 8, 8, "operator") == 0 && text.compare(i, 2, "()") == 0) {
                ++i;
                continue;
            }
            end = i;
            break;
        }
    }
    // It begins after the last blank before that (the return type and "static" go).
    size_t begin = 0;
    angle = 0;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '<') ++angle;
        if (text[i] == '>' && angle > 0) --angle;
        if (text[i] == ' ' && angle == 0) begin = i + 1;
    }
    return text.substr(begin, end - begin);
}

void InitLog()
{
    std::wstring folder = GetModuleDir() + L"LauncherLog\\";
    CreateDirectoryTree(folder);
    SetLogFolder(WStringToAnsi(folder), true);
    // A logger made before this start-up tested another folder: it opens anew from this one,
    // so that the run's lines go where the start-up put the log.
    if (CLogger* existing = g_loggerInstance.load()) existing->Init();
    // The banner belongs to the start-up, which writes as the program's entry.
    CLogger::GetInstance().WriteW(2, "gamelauncher", __LINE__, "InitLog",
                                  L"**************************** Log Start *********************************");
}
