#include "SettingWndFixture.h"

#include "StringUtil.h"

#include <WinAutostart.h>
#include <WinPath.h>
#include <WinRegistry.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using namespace DuiLib;

namespace {

const wchar_t kAutoStartRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// "Launch on Startup" as a player meets it on a fresh profile: nothing has made the
// registry's Run key or the autostart folder before the launcher's first start.
class SettingsAutoStartTest : public CSettingWndTest {
protected:
    // Clicks the settings button; act runs in the shown dialog, and the main window
    // applies what OK saved once the dialog has closed.
    void Visit(const std::function<void(HWND dialog)>& act)
    {
        m_driver->AnswerNextModal([&](HWND dialog) {
            act(dialog);
            return true;
        });
        ASSERT_TRUE(m_driver->Click(m_main, L"setbtn")) << Narrow(m_driver->LastError());
        m_driver->PumpUntilIdle();
    }
    bool TickedWhenOpened()
    {
        bool ticked = false;
        Visit([&](HWND dialog) {
            ticked = Checked(dialog, L"cbAutoStart");
            EXPECT_TRUE(m_driver->Click(dialog, L"btnCancel"));
        });
        return ticked;
    }
    // The value "QARTEX" of the user's Run key; false when there is none.
    static bool RunValue(std::wstring& text)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kAutoStartRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        WCHAR buffer[1024] = {};
        DWORD size = sizeof(buffer);
        const LONG rc = RegQueryValueExW(key, L"QARTEX", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        text = buffer;
        return rc == ERROR_SUCCESS;
    }
    static std::string Entry() { return Win32AutostartFolder() + "/QARTEX.desktop"; }
    static std::string ReadEntry()
    {
        std::ifstream in(Entry(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

} // namespace

TEST_F(SettingsAutoStartTest, OnAFreshProfileTheTickSticksAndStartsTheLauncherAtLogin)
{
    // The sandbox's profile is new: no test step makes the Run key or the autostart folder.
    std::wstring value;
    ASSERT_FALSE(RunValue(value));
    ASSERT_FALSE(std::filesystem::exists(Win32AutostartFolder()));
    EXPECT_FALSE(TickedWhenOpened());

    Visit([&](HWND dialog) {
        EXPECT_TRUE(m_driver->Click(dialog, L"cbAutoStart"));
        EXPECT_TRUE(m_driver->Click(dialog, L"btnOk"));
    });
    ASSERT_TRUE(RunValue(value)) << "the Run value is written";
    EXPECT_EQ(L"\"" + m_folder->WindowsProgram() + L"\"", value);
    std::string program;
    ASSERT_TRUE(Win32PathToLinux(m_folder->WindowsProgram(), program));
    const std::string entry = ReadEntry();
    EXPECT_NE(std::string::npos, entry.find("\nExec=\"" + program + "\"\n")) << entry;
    EXPECT_TRUE(TickedWhenOpened()) << "the box is ticked when the dialog opens next";

    Visit([&](HWND dialog) {
        EXPECT_TRUE(m_driver->Click(dialog, L"cbAutoStart"));
        EXPECT_TRUE(m_driver->Click(dialog, L"btnOk"));
    });
    EXPECT_FALSE(RunValue(value));
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    EXPECT_FALSE(TickedWhenOpened());
}
