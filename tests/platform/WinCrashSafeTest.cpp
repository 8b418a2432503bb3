/*
 * Tests the crash-safe helpers of the Win32 layer on a Linux host. They cover local time read from
 * a clock captured by Win32PrepareCrashClock and file access limited to folders passed to
 * Win32PrepareCrashFolder. They also cover starting programs with Windows command-line splitting.
 * Each test holds a CClockGuard or CSandbox for as long as it uses the state it sets. WaitForFile
 * polls a sandbox file until the started program has written its closing END line.
 */
#include <FixedClock.h>
#include <Sandbox.h>
#include <Win32.h>
#include <WinCrashSafe.h>
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A clock whose local offset moves from one hour to two at a fixed moment.
class CSummerClock : public IWin32Clock {
public:
    CSummerClock(int64_t nowSeconds, int64_t changeSeconds) : m_micros(nowSeconds * 1000000), m_change(changeSeconds) {}
    int64_t UnixMicros() override { return m_micros; }
    // The offset depends only on whether the moment asked about is at or after m_change: 3600
    // before it, 7200 from then on.
    int64_t LocalOffsetSeconds(int64_t at) override { return at >= m_change ? 7200 : 3600; }
    ULONGLONG TickMs() override { return 0; }
    void SleepMs(DWORD) override {}
    // Public so the test can move the clock by storing a new time.
    std::atomic<int64_t> m_micros;

private:
    int64_t m_change;
};

void ExpectTime(const SYSTEMTIME& t, int y, int mo, int d, int h, int mi, int s, int ms)
{
    EXPECT_EQ(y, t.wYear);
    EXPECT_EQ(mo, t.wMonth);
    EXPECT_EQ(d, t.wDay);
    EXPECT_EQ(h, t.wHour);
    EXPECT_EQ(mi, t.wMinute);
    EXPECT_EQ(s, t.wSecond);
    EXPECT_EQ(ms, t.wMilliseconds);
}

std::string WaitForFile(const CSandbox& box, const std::wstring& path)
{
    // Waits up to about five seconds, 500 tries of 10 ms, for the file to appear.
    for (int i = 0; i < 500 && !box.Exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The writer may still be writing: wait for its closing line.
    std::string text;
    // Re-reads for up to another five seconds until the text ends with END; on timeout the last
    // read is returned as is, so a failed check prints what did arrive.
    for (int i = 0; i < 500; ++i) {
        text = box.ReadFile(path);
        if (text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}

} // namespace

TEST(WinCrashSafeTest, LocalTimeFollowsThePreparedClock)
{
    CClockGuard guard;
    auto clock = CFixedClock::Install(2024, 3, 7, 9, 15, 2, 345, 8 * 3600);
    Win32PrepareCrashClock();
    SYSTEMTIME t = {};
    CrashGetLocalTime(&t);
    ExpectTime(t, 2024, 3, 7, 9, 15, 2, 345);
    EXPECT_EQ(4, t.wDayOfWeek); // a Thursday
    SYSTEMTIME layer = {};
    GetLocalTime(&layer);
    // The ordinary GetLocalTime must agree byte for byte with the crash-safe reading.
    EXPECT_EQ(0, std::memcmp(&layer, &t, sizeof(t)));
    // One day and one second, 86 401 000 ms, moves the date to the 8th and the second from 2 to 3,
    // with the milliseconds unchanged.
    clock->Advance(86400 * 1000LL + 1000);
    CrashGetLocalTime(&t);
    ExpectTime(t, 2024, 3, 8, 9, 15, 3, 345);
    EXPECT_EQ(clock->UnixMicros() / 1000, CrashGetUnixTimeMs());
}

TEST(WinCrashSafeTest, LocalTimeKnowsTheComingOffsetChange)
{
    CClockGuard guard;
    const int64_t now = 1711846800; // 2024-03-31 01:00:00 UTC
    auto clock = std::make_shared<CSummerClock>(now, now + 3600);
    Win32SetClock(clock);
    // The change comes one hour after the clock is prepared, so the prepared state must already
    // know the later offset.
    Win32PrepareCrashClock();
    SYSTEMTIME t = {};
    CrashGetLocalTime(&t);
    ExpectTime(t, 2024, 3, 31, 2, 0, 0, 0);
    clock->m_micros = (now + 3600) * 1000000;
    CrashGetLocalTime(&t);
    // At 02:00 UTC the offset is now two hours, so local time reads 04:00 and 03:00 never shows.
    ExpectTime(t, 2024, 3, 31, 4, 0, 0, 0);
}

TEST(WinCrashSafeTest, FilesReachOnlyPreparedFolders)
{
    CSandbox box;
    // A trailing backslash on the prepared folder does not matter; a drive letter that maps
    // nowhere fails.
    ASSERT_TRUE(Win32PrepareCrashFolder(L"C:\\Games\\Launcher\\"));
    EXPECT_FALSE(Win32PrepareCrashFolder(L"Q:\\unmapped"));
    ASSERT_TRUE(CrashCreateDirectoryTree(L"C:\\Games\\Launcher\\LauncherLog\\dump"));
    struct stat st;
    // Every missing level was created, checked on the Linux side where drive C lies under c/ in
    // the sandbox root.
    EXPECT_EQ(0, stat((box.Root() + "/c/Games/Launcher/LauncherLog/dump").c_str(), &st));
    // Windows paths ignore letter case; the part below the folder is taken as written.
    HANDLE f = CrashCreateFileW(L"c:\\games\\LAUNCHER\\LauncherLog\\dump\\a.txt", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    EXPECT_TRUE(CrashWriteFile(f, "hello", 5));
    EXPECT_TRUE(CrashCloseHandle(f));
    // A second close of the same handle fails.
    EXPECT_FALSE(CrashCloseHandle(f));
    EXPECT_EQ("hello", box.ReadFile(L"C:\\Games\\Launcher\\LauncherLog\\dump\\a.txt"));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CrashCreateFileW(L"C:\\Games\\Other\\a.txt", GENERIC_WRITE, CREATE_ALWAYS));
    // LauncherX shares the text prefix but is not below the prepared folder, so folders match by
    // whole path component.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CrashCreateFileW(L"C:\\Games\\LauncherX\\a.txt", GENERIC_WRITE, CREATE_ALWAYS));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CrashCreateFileW(L"C:\\Games\\Launcher\\missing", GENERIC_READ, OPEN_EXISTING));
    // A program named as on Windows is found without the suffix.
    box.WriteFile(L"C:\\Games\\Launcher\\Wrenlow32", "x");
    f = CrashCreateFileW(L"C:\\Games\\Launcher\\Wrenlow32.exe", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, f);
    CrashCloseHandle(f);
}

TEST(WinCrashSafeTest, StartedProgramGetsWindowsSplitArgumentsAndRunsOnItsOwn)
{
    CSandbox box;
    ASSERT_TRUE(Win32PrepareCrashFolder(L"C:\\bin"));
    box.WriteFile(L"C:\\bin\\record",
                  "#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$out\"\n"
                  "echo \"ppid=$PPID\" >> \"$out\"\necho 'loud' ; echo END >> \"$out\"\n");
    // The script needs execute permission to start.
    chmod((box.Root() + "/c/bin/record").c_str(), 0755);
    // Windows splitting: runs of spaces separate arguments and quotes group "a b". Two backslashes
    // before a quote give one backslash and the quote then opens a group, so x\\"y" becomes x\y. A
    // backslash not before a quote stays, as in c\d. "" is an empty argument, and a doubled quote
    // inside quotes gives one quote, as in q"r.
    ASSERT_TRUE(CrashStartProcessW(L"C:\\bin\\record.exe",
                                   L"--dump_path AB12  --oss_key \"a b\" x\\\\\"y\" c\\d \"\" \"q\"\"r\""));
    const std::string text = WaitForFile(box, L"C:\\bin\\args.txt");
    EXPECT_EQ(0u, text.find("[--dump_path]\n[AB12]\n[--oss_key]\n[a b]\n[x\\y]\n[c\\d]\n[]\n[q\"r]\n")) << text;
    // The program is nobody's child here: the process in between has already gone.
    EXPECT_EQ(std::string::npos, text.find("ppid=" + std::to_string(getpid()) + "\n")) << text;
}

TEST(WinCrashSafeTest, StartFailsForMissingOrUnpreparedPrograms)
{
    CSandbox box;
    ASSERT_TRUE(Win32PrepareCrashFolder(L"C:\\bin2"));
    // Start fails for a missing program, a file without execute permission, and a program outside
    // every prepared folder.
    EXPECT_FALSE(CrashStartProcessW(L"C:\\bin2\\missing.exe", L""));
    box.WriteFile(L"C:\\bin2\\plain", "not a program");
    EXPECT_FALSE(CrashStartProcessW(L"C:\\bin2\\plain", L""));
    EXPECT_FALSE(CrashStartProcessW(L"Z:\\bin\\true", L""));
}
