/*
 * Checks the Win32 layer's command-line splitting and process snapshots against the Windows
 * behaviour. Split turns a line into arguments through CommandLineToArgvW, so the case table and
 * the GetCommandLineW test share one path. The snapshot tests walk entries with Process32FirstW
 * and Process32NextW. They look first for the test process itself, then for a shell started with
 * CreateProcessW and the sleep that shell starts.
 */
#include "UploaderTestSupport.h"

#include "WinCommandLine.h"
#include "WinCreateProcess.h"
#include "WinError.h"
#include "WinHandle.h"
#include "WinThread.h"
#include "WinToolhelp.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

std::vector<std::wstring> Split(const wchar_t* line)
{
    int count = -1;
    LPWSTR* argv = CommandLineToArgvW(line, &count);
    EXPECT_NE(argv, nullptr);
    std::vector<std::wstring> args;
    if (!argv) return args;
    for (int i = 0; i < count; ++i) args.push_back(argv[i]);
    // The array ends with a null entry after the count arguments, and one LocalFree releases the
    // whole array.
    EXPECT_EQ(argv[count], nullptr);
    LocalFree(argv);
    return args;
}

} // namespace

TEST(Win32CommandLine, SplitsByTheWindowsRules)
{
    // Cases of the rules, in raw text: backslashes are literal unless a quote follows. `a\\"b`
    // gives `a\b` and the quote opens quoting, while `g\\\"h` gives `g\"h`. A doubled quote inside
    // quotes gives one quote. Tabs separate arguments, trailing blanks add nothing, and `""` is an
    // empty argument.
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> args;
    } cases[] = {
        {L"prog.exe --dump_path AB  --oss_key CD --oss_type EF",
         {L"prog.exe", L"--dump_path", L"AB", L"--oss_key", L"CD", L"--oss_type", L"EF"}},
        {L"\"C:\\Program Files\\L\\Wrenlow32.exe\" a", {L"C:\\Program Files\\L\\Wrenlow32.exe", L"a"}},
        {L"p \"a b\" c\\\\d \"e\\\"f\" g\\\\\\\"h", {L"p", L"a b", L"c\\\\d", L"e\"f", L"g\\\"h"}},
        {L"p \"x\"\"y\" a\\\\\"b c\"", {L"p", L"x\"y", L"a\\b c"}},
        {L"C:\\dir\\p.exe\t\ttab  ", {L"C:\\dir\\p.exe", L"tab"}},
        {L"p \"\"", {L"p", L""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.args);
}

TEST(Win32CommandLine, RefusesANullLine)
{
    int count = 0;
    // Clearing the error first shows that the ERROR_INVALID_PARAMETER below comes from this call.
    SetLastError(0);
    EXPECT_EQ(CommandLineToArgvW(nullptr, &count), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CommandLineToArgvW(L"p", nullptr), nullptr);
}

TEST(Win32CommandLine, GetCommandLineSplitsBackIntoTheArguments)
{
    // The test program was started by ctest with arguments of its own.
    const std::vector<std::wstring> args = Split(GetCommandLineW());
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find(L"test_uploader"), std::wstring::npos);
    // rfind from position 0 matches only at the start, so this checks that the name begins with
    // Z:\.
    EXPECT_EQ(args[0].rfind(L"Z:\\", 0), 0u) << "the program is named in Windows form";
}

TEST(Win32Toolhelp, SnapshotHoldsThisProcessWithItsParent)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    bool found = false;
    int count = 0;
    for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
        ++count;
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            found = true;
            EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(getppid()));
            EXPECT_EQ(std::wstring(entry.szExeFile), L"test_uploader");
            EXPECT_GE(entry.cntThreads, 1u);
        }
    }
    // The walk ends with ERROR_NO_MORE_FILES, which tells a finished walk from a failing one. More
    // than one entry shows that other processes are listed too.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(found);
    EXPECT_GT(count, 1);

    PROCESSENTRY32W wrongSize{};
    // A dwSize smaller than the structure is refused with ERROR_BAD_LENGTH.
    wrongSize.dwSize = 4;
    EXPECT_FALSE(Process32FirstW(snapshot, &wrongSize));
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    EXPECT_TRUE(CloseHandle(snapshot));
    EXPECT_FALSE(Process32FirstW(snapshot, &entry));
}

// As on Windows, a process the layer started has its creator as its parent, though Linux
// hands it to another parent from the start; what that process starts itself has it.
TEST(Win32Toolhelp, AProcessOfTheLayerHasItsCreatorAsParentAndPassesItselfOn)
{
    STARTUPINFOW startup{};
    PROCESS_INFORMATION started{};
    // CreateProcessW takes a writable command-line buffer. The shell starts sleep in the
    // background and waits on it, which keeps both processes alive.
    std::wstring line = L"sh -c \"sleep 30 & wait\"";
    ASSERT_TRUE(
        CreateProcessW(L"Z:\\bin\\sh", &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
    const DWORD shell = started.dwProcessId;
    DWORD shellParent = 0, sleeper = 0;
    // Polls up to 500 snapshots 10 ms apart, about five seconds, until the shell's sleep child
    // appears.
    for (int attempt = 0; attempt < 500 && sleeper == 0; ++attempt) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
            if (entry.th32ProcessID == shell) shellParent = entry.th32ParentProcessID;
            if (entry.th32ParentProcessID == shell && std::wstring(entry.szExeFile) == L"sleep")
                sleeper = entry.th32ProcessID;
        }
        CloseHandle(snapshot);
        if (sleeper == 0) usleep(10000);
    }
    EXPECT_EQ(GetCurrentProcessId(), shellParent);
    EXPECT_NE(0u, sleeper) << "the shell's own child does not name the shell as its parent";
    // SIGKILL for both, so that no sleeper outlives the test.
    if (sleeper != 0) kill(static_cast<pid_t>(sleeper), SIGKILL);
    kill(static_cast<pid_t>(shell), SIGKILL);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
}
