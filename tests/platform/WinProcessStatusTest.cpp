/*
 * Checks the process-status calls: DOS device names for drives, listing processes, the image name
 * of this process in device form, and process handles that are signalled when the process ends.
 * The sandbox supplies the mapped drives. A spawned /bin/sleep child gives a real process to wait
 * on.
 */
#include <ChildProcess.h>
#include <Sandbox.h>
#include <Win32.h>
#include <WinProcessStatus.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

TEST(WinProcessStatusTest, DrivesHaveDevicesUnmappedOnesNone)
{
    CSandbox box;
    wchar_t device[64];
    // "\Device\LauncherVolumeC" has 23 characters, and with two NULs that makes 25. The lower-case
    // drive name is accepted.
    EXPECT_EQ(25u, QueryDosDeviceW(L"c:", device, 64)); // the name and two NULs
    EXPECT_STREQ(L"\\Device\\LauncherVolumeC", device);
    EXPECT_EQ(L'\0', device[23]);
    EXPECT_EQ(0u, QueryDosDeviceW(L"Q:", device, 64));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    // Ten characters cannot hold the 25 needed, so the call fails with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(0u, QueryDosDeviceW(L"C:", device, 10));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
}

TEST(WinProcessStatusTest, OwnImageIsNamedInDeviceFormWithTheProgramSuffix)
{
    DWORD ids[4096];
    DWORD bytes = 0;
    ASSERT_TRUE(EnumProcesses(ids, sizeof(ids), &bytes));
    DWORD* end = ids + bytes / sizeof(DWORD);
    EXPECT_NE(end, std::find(ids, end, GetCurrentProcessId()));

    HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
    ASSERT_NE(nullptr, self);
    wchar_t image[MAX_PATH];
    const DWORD n = GetProcessImageFileNameW(self, image, MAX_PATH);
    // substr(2) drops the Z: of the Windows form, leaving the path after the drive, which follows
    // the volume device name. .exe is added to the Linux program name.
    std::wstring expected =
        L"\\Device\\LauncherVolumeZ" + Win32PathFromLinux(TestBinaryDir()).substr(2) + L"\\test_platform.exe";
    EXPECT_EQ(expected, std::wstring(image, n));
    EXPECT_EQ(0u, GetProcessImageFileNameW(self, image, 8));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    CloseHandle(self);
    // Process id 0 and an id past any real process give no handle.
    EXPECT_EQ(nullptr, OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0));
    EXPECT_EQ(nullptr, OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7ffffff0u));
}

TEST(WinProcessStatusTest, ProcessHandleIsSignalledWhenTheProcessEnds)
{
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
    ASSERT_EQ(0, posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ));
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    ASSERT_NE(nullptr, process);
    // The child is still sleeping, so a 50 ms wait times out.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process, 50));
    kill(pid, SIGKILL);
    // Still a zombie until reaped: it counts as ended.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 5000));
    waitpid(pid, nullptr, 0);
    // After reaping, the handle still reports the process as ended with no wait.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 0));
    CloseHandle(process);
}
