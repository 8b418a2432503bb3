/*
 * Tests CLogger and its start-up helpers InitLog and SetLogFolder. The fixture pins the clock and
 * collects debugger output into a string. Each case then compares the formatted line found in the
 * sandboxed log file, in stderr captured by gtest, and in that string. The cases cover where the
 * daily file is placed, the fallback when no folder can be written, the level threshold, trimming
 * source paths to a file name, keeping lines whole under concurrent writers, and the names
 * produced by LAUNCHER_FUNCTION_NAME.
 */
#include "Logger.h"
#include "FixedClock.h"
#include "PathUtil.h"
#include "Sandbox.h"
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed clock gives every line the same timestamp, so lines can be compared as exact
        // text.
        clock = CFixedClock::Install(2024, 3, 7, 9, 5, 2, 7);
        // The sink captures this, so TearDown must clear it before the fixture object is
        // destroyed.
        Win32SetDebugOutputSink([this](const std::string& s) { debugger += s; });
    }
    void TearDown() override
    {
        Win32SetDebugOutputSink(nullptr);
        // The program's own path again for the cases after this one.
        Win32SetModulePath(L"");
        ForgetModulePath();
    }
    CSandbox box;
    CClockGuard guard;
    std::shared_ptr<CFixedClock> clock;
    std::string debugger;
};

} // namespace

TEST_F(LoggerTest, InitLogOpensTheDailyFileAndWritesTheBanner)
{
    Win32SetModulePath(L"C:\\Games\\Launcher");
    ForgetModulePath();
    box.MakeDir(L"C:\\Games");
    testing::internal::CaptureStderr();
    // InitLog takes the log folder from the module path: Launcher in C:\Games gives
    // C:\Games\LauncherLog\, with a file named after the module and the date, its month and day
    // written without leading zeros.
    InitLog();
    CLogger& log = CLogger::GetInstance();
    log.Write(2, "src\\game\\Main.cpp", 42, "Run", "text of the message");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0x15, log.GetSinkFlags());
    EXPECT_EQ("C:\\Games\\LauncherLog\\Launcher_2024_3_7.log", log.GetLogFilePath());
    EXPECT_FALSE(box.Exists(L"C:\\Games\\LauncherLog\\debug.txt"));
    std::string file = box.ReadFile(L"C:\\Games\\LauncherLog\\Launcher_2024_3_7.log");
    std::string banner = "**************************** Log Start *********************************";
    // The first line is the start-up banner, whose function part after gamelauncher< varies, so it
    // is checked in pieces; the rest of the file must be exactly the one line written here.
    size_t second = file.find("\r\n") + 2;
    std::string first = file.substr(0, second);
    // The start-up writes the banner as the program's entry.
    EXPECT_EQ(0u, first.find("2024-03-07 09:05:02.  7 [gamelauncher<")) << first;
    EXPECT_NE(std::string::npos, first.find(">InitLog] : " + banner + "\r\n")) << first;
    // The milliseconds are padded with blanks to three places, and only the last component of the
    // backslash path names the source.
    EXPECT_EQ("2024-03-07 09:05:02.  7 [Main.cpp<42>Run] : text of the message\r\n", file.substr(second));
    // The same line goes to stderr ending in \n and to the debugger ending in \r\n.
    EXPECT_NE(std::string::npos, err.find("[Main.cpp<42>Run] : text of the message\n"));
    EXPECT_NE(std::string::npos, debugger.find("[Main.cpp<42>Run] : text of the message\r\n"));
}

TEST_F(LoggerTest, ALaterStartUpWritesToItsOwnFolderOnly)
{
    // A logger that was opened before (without a file, then from another start-up's
    // folder) moves to the folder each start-up chooses.
    box.MakeDir(L"C:\\logs");
    // With false as the second argument, Init opens no file in that folder, as
    // FolderNotSetMeansNoFileSink also shows.
    SetLogFolder("C:\\logs\\", false);
    CLogger::GetInstance().Init();
    ASSERT_EQ(0x16, CLogger::GetInstance().GetSinkFlags());
    testing::internal::CaptureStderr();
    // Each round points the module path at a different folder, and ForgetModulePath clears the
    // cached path so that InitLog sees the new one.
    for (const wchar_t* game : {L"First", L"Second"}) {
        const std::wstring folder = std::wstring(L"C:\\") + game;
        box.MakeDir(folder);
        Win32SetModulePath(folder + L"\\Launcher");
        ForgetModulePath();
        InitLog();
        LOG_INFO_W(std::wstring(L"line of ") + game);
    }
    testing::internal::GetCapturedStderr();
    CLogger& log = CLogger::GetInstance();
    EXPECT_EQ(0x15, log.GetSinkFlags());
    EXPECT_EQ("C:\\Second\\LauncherLog\\Launcher_2024_3_7.log", log.GetLogFilePath());
    const std::string first = box.ReadFile(L"C:\\First\\LauncherLog\\Launcher_2024_3_7.log");
    const std::string second = box.ReadFile(L"C:\\Second\\LauncherLog\\Launcher_2024_3_7.log");
    for (const std::string* file : {&first, &second})
        EXPECT_EQ(0u, file->find("2024-03-07 09:05:02.  7 [gamelauncher<")) << *file;
    EXPECT_NE(std::string::npos, first.find("] : line of First\r\n"));
    EXPECT_EQ(std::string::npos, first.find("line of Second"));
    EXPECT_NE(std::string::npos, second.find("] : line of Second\r\n"));
    EXPECT_EQ(std::string::npos, second.find("line of First"));
    // The folder given earlier to SetLogFolder never gets a file once InitLog has chosen a folder.
    EXPECT_FALSE(box.Exists(L"C:\\logs\\Launcher_2024_3_7.log"));
}

TEST_F(LoggerTest, FolderNotSetMeansNoFileSink)
{
    box.MakeDir(L"C:\\logs");
    SetLogFolder("C:\\logs\\", false);
    CLogger log;
    log.Init();
    EXPECT_EQ(0x16, log.GetSinkFlags());
    testing::internal::CaptureStderr();
    log.Write(1, "a.cpp", 1, "F", "m");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("[a.cpp<1>F] : m"));
    EXPECT_NE(std::string::npos, debugger.find("[a.cpp<1>F] : m\r\n"));
    EXPECT_FALSE(box.Exists(L"C:\\logs\\" + Win32FromUtf8(log.GetLogFilePath().substr(8))));
}

TEST_F(LoggerTest, NoWritableFolderFallsBackToDOrStaysDisabled)
{
    // The first logger stays enabled although the folder is missing, with the same sink flags as a
    // logger without a file; once drive D is unmapped, the next logger is disabled and its Write
    // reaches no sink at all.
    SetLogFolder("C:\\missing\\", true);
    CLogger withD;
    withD.Init();
    EXPECT_TRUE(withD.IsEnabled());
    EXPECT_EQ(0x16, withD.GetSinkFlags());
    box.UnmapDrive(L'D');
    CLogger without;
    without.Init();
    EXPECT_FALSE(without.IsEnabled());
    testing::internal::CaptureStderr();
    without.Write(1, "a.cpp", 1, "F", "dropped");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ("", debugger);
}

TEST_F(LoggerTest, ThresholdsAndSourceNames)
{
    box.MakeDir(L"C:\\logs");
    SetLogFolder("C:\\logs\\", true);
    CLogger log;
    log.Init();
    testing::internal::CaptureStderr();
    // Level 3 is left out of all three sinks, while levels 1 and 2 are written.
    log.Write(3, "x.cpp", 1, "F", "level three");
    log.Write(1, "plain.cpp", 2, "F", "one");
    // A path that only begins with a backslash keeps it, while dir\w.cpp is cut to w.cpp.
    log.Write(2, "\\lead.cpp", 3, "F", "two");
    // WriteW writes its wide text as UTF-8 to every sink.
    log.WriteW(2, "dir\\w.cpp", 4, "G", L"\u00e9");
    std::string err = testing::internal::GetCapturedStderr();
    std::string file = box.ReadFile(Win32FromUtf8(log.GetLogFilePath()));
    for (const std::string* sink : {&err, &debugger, &file}) {
        EXPECT_EQ(std::string::npos, sink->find("level three"));
        EXPECT_NE(std::string::npos, sink->find("[plain.cpp<2>F] : one"));
        EXPECT_NE(std::string::npos, sink->find("[\\lead.cpp<3>F] : two"));
        EXPECT_NE(std::string::npos, sink->find("[w.cpp<4>G] : \xc3\xa9"));
    }
}

TEST_F(LoggerTest, ConcurrentWritersLeaveEveryLineWhole)
{
    box.MakeDir(L"C:\\logs");
    SetLogFolder("C:\\logs\\", true);
    CLogger log;
    log.Init();
    // Debugger output is switched off, so the threads write only to the file and to stderr.
    Win32SetDebugOutputSink(nullptr);
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 1000; ++i)
                log.Write(2, "w.cpp", t, "W", "thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    testing::internal::GetCapturedStderr();
    std::istringstream in(box.ReadFile(Win32FromUtf8(log.GetLogFilePath())));
    std::string line;
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        // getline removes only the \n, so every whole line still ends in \r.
        ASSERT_EQ('\r', line.back());
        size_t at = line.find("] : thread ");
        ASSERT_NE(std::string::npos, at) << line;
        ASSERT_EQ(0u, line.find("2024-03-07 09:05:02.  7 [w.cpp<"));
        // at points to the ] : marker, so at+4 is where the thread text starts, and the length
        // leaves out the trailing \r. Eight threads each writing 1000 distinct lines must give
        // 8000 keys, with none lost or torn.
        seen.insert(line.substr(at + 4, line.size() - at - 5));
    }
    EXPECT_EQ(8000u, seen.size());
}

namespace {

// A writer of log lines as the launcher's classes are.
struct CLogWriterProbe {
    // LAUNCHER_FUNCTION_NAME is expanded in a static member, in a lambda inside a member, and in
    // an anonymous-namespace function, so its real output is checked as well as the string rows.
    static std::string Member() { return LAUNCHER_FUNCTION_NAME; }
    std::string Lambda() const
    {
        return [] { return LAUNCHER_FUNCTION_NAME; }();
    }
};

std::string FreeInAnonymousNamespace()
{
    return LAUNCHER_FUNCTION_NAME;
}

} // namespace

TEST(LogFunctionNameTest, LinesNameTheirWriterQualifiedWithoutSignature)
{
    // Each row pairs a compiler-style signature with the name LogFunctionName must keep. Return
    // types, virtual and static, parameters, notes after [with, lambda suffixes and both spellings
    // of the anonymous namespace are removed, while class qualifiers and operator() stay.
    const std::pair<const char*, const char*> cases[] = {
        {"void CGameLauncherWnd::OnSettingBtn()", "CGameLauncherWnd::OnSettingBtn"},
        {"virtual void CFeatureDownDlg::InitWindow()", "CFeatureDownDlg::InitWindow"},
        {"static DWORD CGameLauncherWnd::InitGetPayImgThread(LPVOID)", "CGameLauncherWnd::InitGetPayImgThread"},
        {"void InitLog()", "InitLog"},
        {"std::map<std::basic_string<char>, int> CA::Table(int)", "CA::Table"},
        {"{anonymous}::Text(const wchar_t*)", "Text"},
        {"(anonymous namespace)::Text(const wchar_t*)", "Text"},
        {"CGameLauncherWnd::StartCloudConfiguration()::<lambda(std::string, std::string)>",
         "CGameLauncherWnd::StartCloudConfiguration"},
        {"bool StartJobThread(const char*, LPTHREAD_START_ROUTINE, std::unique_ptr<_Tp>) [with Job = CJob]",
         "StartJobThread"},
        {"void CRunner::operator()()", "CRunner::operator()"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, LogFunctionName(c.first)) << c.first;
    EXPECT_EQ("CLogWriterProbe::Member", CLogWriterProbe::Member());
    EXPECT_EQ("CLogWriterProbe::Lambda", CLogWriterProbe().Lambda());
    EXPECT_EQ("FreeInAnonymousNamespace", FreeInAnonymousNamespace());
}
