/*
 * Checks that a downloaded program only starts once Win32AllowRun has given it a run bit, and that
 * while a program recorder is set, ShellExecuteW and ShellExecuteExW record each start instead of
 * running it. The fixture writes a shell script with mode 0640 into the sandbox and installs a
 * recorder that keeps each start and returns 42. TearDown removes the recorder.
 */
#include <Sandbox.h>
#include <Win32.h>
#include <WinShellExecute.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const wchar_t kProgram[] = L"C:\\Temp\\Setup";

mode_t ModeOf(const CSandbox& box, const std::wstring& path)
{
    struct stat info = {};
    // Returns only the permission bits, or 0 when stat fails.
    return stat(box.LinuxPath(path).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A downloaded program: its run bit comes from Win32AllowRun only; while the program
// recorder is set, its starts are recorded instead of run.
class WinProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the script really ran, it would create "ran" beside itself. The last check shows that
        // it did not.
        m_box.WriteFile(kProgram, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
        chmod(m_box.LinuxPath(kProgram).c_str(), 0640);
        Win32SetProgramRecorder([this](const Win32ProgramStart& start) {
            m_starts.push_back(start);
            return 42;
        });
    }
    void TearDown() override { Win32SetProgramRecorder(nullptr); }

    CSandbox m_box;
    std::vector<Win32ProgramStart> m_starts;
};

} // namespace

TEST_F(WinProgramStartTest, OnlyAFileGivenItsRunBitStartsAndTheStartIsRecordedAsAsked)
{
    // Without a run bit the call returns SE_ERR_NOASSOC and records nothing.
    EXPECT_EQ(SE_ERR_NOASSOC, reinterpret_cast<intptr_t>(
                                  ShellExecuteW(nullptr, nullptr, kProgram, L"/S=update", nullptr, SW_SHOWNORMAL)));
    EXPECT_TRUE(m_starts.empty());

    HANDLE file = CreateFileW(kProgram, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    ASSERT_TRUE(Win32AllowRun(file));
    CloseHandle(file);
    // A run bit wherever there is a read bit: the owner and the group, not the others.
    EXPECT_EQ(static_cast<mode_t>(0750), ModeOf(m_box, kProgram));

    // ShellExecuteW returns the recorder's own value, 42.
    EXPECT_EQ(42, reinterpret_cast<intptr_t>(
                      ShellExecuteW(nullptr, nullptr, kProgram, L"/S=update", nullptr, SW_SHOWNORMAL)));
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.lpVerb = L"open";
    info.lpFile = kProgram;
    info.lpDirectory = L"C:\\Temp";
    info.nShow = SW_HIDE;
    EXPECT_TRUE(ShellExecuteExW(&info));
    ASSERT_EQ(2u, m_starts.size());
    EXPECT_EQ(nullptr, m_starts[0].owner);
    // A null verb and a null directory are recorded as empty strings.
    EXPECT_EQ(L"", m_starts[0].verb);
    EXPECT_EQ(kProgram, m_starts[0].file);
    EXPECT_EQ(L"/S=update", m_starts[0].parameters);
    EXPECT_EQ(L"", m_starts[0].directory);
    EXPECT_EQ(SW_SHOWNORMAL, m_starts[0].show);
    EXPECT_EQ(L"open", m_starts[1].verb);
    EXPECT_EQ(L"", m_starts[1].parameters);
    EXPECT_EQ(L"C:\\Temp", m_starts[1].directory);
    EXPECT_EQ(SW_HIDE, m_starts[1].show);
    EXPECT_FALSE(m_box.Exists(L"C:\\Temp\\ran"));
}

TEST_F(WinProgramStartTest, AllowRunRefusesWhatIsNoOpenFile)
{
    // INVALID_HANDLE_VALUE fails with ERROR_INVALID_HANDLE and leaves the file's mode at 0640.
    EXPECT_FALSE(Win32AllowRun(INVALID_HANDLE_VALUE));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(static_cast<mode_t>(0640), ModeOf(m_box, kProgram));
}
