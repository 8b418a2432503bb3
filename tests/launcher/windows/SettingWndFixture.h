#pragma once
#include <UIlib.h>

#include <functional>
#include <string>

#include "MainWindowProbe.h"
#include "dialogs/CSettingWnd.h"

// The settings dialog over the main window of the window tests, with the runtime values
// it reads and writes put back afterwards.
class CSettingWndTest : public CMainWindowStateTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates dialog over the main window (opened on first use) and runs its modal loop;
    // act does what the user does while it is shown. The loop's result.
    UINT Run(CSettingWnd& dialog, const std::function<void(HWND dialog)>& act);
    // The dialog with the usual data (launcher 1.7.3, latest game 2.0.0, updates allowed).
    void SetUsualData(CSettingWnd& dialog, bool updateAllowed = true, const std::wstring& latest = L"2.0.0");

    DuiLib::COptionUI* Option(HWND dialog, const wchar_t* name) const;
    bool Checked(HWND dialog, const wchar_t* name) const;
    bool Enabled(HWND dialog, const wchar_t* name) const;
    bool Shown(HWND dialog, const wchar_t* name) const;
    std::wstring TextOf(HWND dialog, const wchar_t* name) const;

    HWND m_main = nullptr;

private:
    std::wstring m_autoStart, m_startAfterGame, m_closeType, m_speedLimit, m_language;
    bool m_openForDownload = true;
};

// The value of section/key in "default.conf" as a fresh store reads it.
std::string StoredSetting(const std::string& section, const std::string& key);
