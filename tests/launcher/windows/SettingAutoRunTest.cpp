/*
 * Tests CSettingWnd's autostart switch against a sandboxed registry and login-start folder.
 * SetAutoRun writes or deletes the launcher's value under the user's Run key and, where the hive
 * allows, under the machine's 32-bit Run key; IsAutoRun reads only the user's key. The fixture
 * builds a launcher folder whose path has a blank in it, points the module path at its program and
 * starts the log. Each test can then check the registry values, the .desktop login entry and the
 * logged lines.
 */
#include "dialogs/CSettingWnd.h"

#include <gtest/gtest.h>

#include <WinAutostart.h>
#include <WinModule.h>
#include <WinRegistry.h>

#include <filesystem>
#include <string>

#include "support/LauncherTestKit.h"
#include "Logger.h"
#include "Sandbox.h"
#include "StringUtil.h"

namespace {

// Path under HKEY_CURRENT_USER. kMachineRun is the 32-bit view under HKEY_LOCAL_MACHINE, which
// exists in a test only once CreateKey makes it.
const wchar_t kAutoRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kMachineRun[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";

// The value "QARTEX" of a Run key; false when it is not there.
bool RunValue(HKEY root, const wchar_t* path, std::wstring& text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    WCHAR buffer[1024] = {};
    // The size is in bytes, as RegQueryValueExW takes it. The zeroed buffer leaves text empty when
    // the key opens but the value is missing.
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key, L"QARTEX", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // text is set even when the query failed, so callers go by the return value, not by text.
    text = buffer;
    // A value of any type other than REG_SZ counts as absent.
    return rc == ERROR_SUCCESS && type == REG_SZ;
}

void CreateKey(HKEY root, const wchar_t* path)
{
    HKEY key = nullptr;
    // A failing ASSERT here ends only this helper, not the calling test; the failure is still
    // recorded.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
}

class SettingAutoRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Program Files" puts a blank in the program path, which is why the expected Run value is
        // quoted.
        m_folder = std::make_unique<CLauncherFolder>(m_box.Root() + "/Program Files/QARTEX", "launcher");
        m_folder->WriteSettings(nullptr);
        // The module path is set before the folder is taken afresh and the log is started, so the
        // steps that follow see this test's program.
        Win32SetModulePath(m_folder->WindowsProgram());
        TakeLauncherFolderAfresh();
        InitLog();
    }
    // The hive is made writable again even when an assertion ended the test early, so the next
    // test starts with rights.
    void TearDown() override { Win32SetRegistryHiveReadOnly(HKEY_LOCAL_MACHINE, false); }
    std::wstring Quoted() const { return L"\"" + m_folder->WindowsProgram() + L"\""; }
    std::string Entry() const { return Win32AutostartFolder() + "/QARTEX.desktop"; }

    CSandbox m_box;
    std::unique_ptr<CLauncherFolder> m_folder;
};

} // namespace

TEST_F(SettingAutoRunTest, EnablingWithoutAdministratorRightsWritesTheUsersValueAndItsLoginStart)
{
    // A fresh profile: the user's Run key is there as on every Windows account.
    Win32SetRegistryHiveReadOnly(HKEY_LOCAL_MACHINE, true); // no administrator rights
    EXPECT_FALSE(CSettingWnd::IsAutoRun());

    CSettingWnd::SetAutoRun(true);

    std::wstring value;
    ASSERT_TRUE(RunValue(HKEY_CURRENT_USER, kAutoRunKey, value));
    // The path has blanks: in quotes, Windows starts it as one program path.
    EXPECT_EQ(Quoted(), value);
    EXPECT_TRUE(CSettingWnd::IsAutoRun());
    // The machine's key was never created and its hive is read-only, so only the user's value
    // exists.
    EXPECT_FALSE(RunValue(HKEY_LOCAL_MACHINE, kMachineRun, value));
    EXPECT_TRUE(std::filesystem::exists(Entry())) << "the login start is real on Linux";
    // The expected log line names the machine key's path.
    EXPECT_TRUE(m_folder->LogHas(WStringToUtf8(L"打开自启注册表失败，注册表路径：" + std::wstring(kMachineRun))));
    // The expected log line for the user's key shows true, a result of 0, the quoted program path
    // and the key path.
    EXPECT_TRUE(m_folder->LogHas(WStringToUtf8(L"自启操作注册表，是否开机启动：true 返回值: 0 启动器路径" + Quoted() +
                                               L" 注册表路径：SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run")));

    CSettingWnd::SetAutoRun(false);
    EXPECT_FALSE(CSettingWnd::IsAutoRun());
    EXPECT_FALSE(RunValue(HKEY_CURRENT_USER, kAutoRunKey, value));
    EXPECT_FALSE(std::filesystem::exists(Entry()));
}

TEST_F(SettingAutoRunTest, WithRightsBothKeysAreWrittenAndOnlyTheUsersIsRead)
{
    // The key is created and the hive stays writable, so SetAutoRun can write both values.
    CreateKey(HKEY_LOCAL_MACHINE, kMachineRun); // the machine's key, which an administrator may write
    CSettingWnd::SetAutoRun(true);
    std::wstring value;
    EXPECT_TRUE(RunValue(HKEY_LOCAL_MACHINE, kMachineRun, value));
    EXPECT_EQ(Quoted(), value);

    // The value only under the machine's key: not started with the system for this user.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kAutoRunKey, 0, KEY_ALL_ACCESS, &key));
    // Only the user's value is removed; the machine's value is kept.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key, L"QARTEX"));
    RegCloseKey(key);
    // The machine's value alone does not make IsAutoRun true, which proves that only the user's
    // key is read.
    EXPECT_FALSE(CSettingWnd::IsAutoRun());
}

TEST_F(SettingAutoRunTest, DisablingWithoutAValueLogsTheFailedDeleteAndChangesNothing)
{
    CreateKey(HKEY_LOCAL_MACHINE, kMachineRun);
    CSettingWnd::SetAutoRun(false);
    EXPECT_FALSE(CSettingWnd::IsAutoRun());
    const std::string prefix = WStringToUtf8(L"自启操作注册表，是否开机启动：false 返回值: ");
    int failedDeletes = 0;
    for (const std::string& line : m_folder->LogMessages()) {
        // A line counts when it begins with the prefix and the two characters after it are not "0
        // ". For example, a result of 2 counts and a result of 0 does not.
        if (line.rfind(prefix, 0) == 0 && line.compare(prefix.size(), 2, "0 ") != 0) ++failedDeletes;
    }
    // Neither key holds a value, so both deletes report a non-zero result.
    EXPECT_EQ(2, failedDeletes) << "one non-zero result per key";
}
