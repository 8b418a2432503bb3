/*
 * Fixture methods for the settings dialog tests. SetUp opens the main window and copies six
 * runtime settings, and TearDown writes them back before the base teardown. Run creates a
 * CSettingWnd over the main window, registers act as the answer to the next modal, then blocks in
 * the modal loop until act closes the dialog. The query helpers look controls up by name through
 * the driver and add a non-fatal failure when one is missing, except Shown. StoredSetting reads a
 * value through a new CConfigFile.
 */
#include "SettingWndFixture.h"

#include "LauncherEvents.h"
#include "config/CConfigFile.h"
#include "runtime/CGameCilentRuntime.h"

using namespace DuiLib;

void CSettingWndTest::SetUp()
{
    CMainWindowStateTest::SetUp();
    // The main window first: its start reads the settings the tests then change.
    m_main = Open();
    // The copy is taken after Open, so TearDown restores the values as the main window's start
    // left them. Other runtime fields that tests set, such as m_gameVersion, are not put back
    // here.
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    m_autoStart = runtime->m_autoStart;
    m_startAfterGame = runtime->m_startAfterGame;
    m_closeType = runtime->m_closeType;
    m_speedLimit = runtime->m_speedLimit;
    m_language = runtime->m_language;
    m_openForDownload = runtime->m_openForDownload;
}

void CSettingWndTest::TearDown()
{
    // The six fields are written back before the base TearDown runs, so the base cleanup sees them
    // as they were after SetUp.
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_autoStart = m_autoStart;
    runtime->m_startAfterGame = m_startAfterGame;
    runtime->m_closeType = m_closeType;
    runtime->m_speedLimit = m_speedLimit;
    runtime->m_language = m_language;
    runtime->m_openForDownload = m_openForDownload;
    CMainWindowStateTest::TearDown();
}

UINT CSettingWndTest::Run(CSettingWnd& dialog, const std::function<void(HWND)>& act)
{
    // Opens the main window again only if the one from SetUp is null.
    if (m_main == nullptr) m_main = Open();
    // If creation fails, the modal loop never runs, act is never called and the result is 0.
    if (dialog.Create(m_main, L"Settings", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) == nullptr) {
        ADD_FAILURE() << "the dialog was not created";
        return 0;
    }
    // The answer has to be registered before ShowModal, because ShowModal does not return until
    // the dialog closes. act must end by closing the dialog, or the loop never ends.
    m_driver->AnswerNextModal([&act](HWND shown) {
        act(shown);
        return true;
    });
    return dialog.ShowModal();
}

void CSettingWndTest::SetUsualData(CSettingWnd& dialog, bool updateAllowed, const std::wstring& latest)
{
    // The launcher version is always "1.7.3" and the time is the current one. The two empty
    // strings are passed as they are.
    dialog.SetData(L"1.7.3", latest, updateAllowed, L"", L"", CurrentTimeMs());
}

COptionUI* CSettingWndTest::Option(HWND dialog, const wchar_t* name) const
{
    // The dynamic_cast yields null both for a missing control and for a control that is not an
    // option.
    return dynamic_cast<COptionUI*>(m_driver->Find(dialog, name));
}

bool CSettingWndTest::Checked(HWND dialog, const wchar_t* name) const
{
    COptionUI* option = Option(dialog, name);
    // A missing control is reported but the test goes on, and it counts as not checked.
    EXPECT_NE(nullptr, option) << Narrow(name);
    return option != nullptr && option->IsSelected();
}

bool CSettingWndTest::Enabled(HWND dialog, const wchar_t* name) const
{
    CControlUI* control = m_driver->Find(dialog, name);
    EXPECT_NE(nullptr, control) << Narrow(name);
    return control != nullptr && control->IsEnabled();
}

bool CSettingWndTest::Shown(HWND dialog, const wchar_t* name) const
{
    CControlUI* control = m_driver->Find(dialog, name);
    // There is no expectation here, so an absent control simply counts as hidden. This lets tests
    // check sections that may not exist.
    return control != nullptr && control->IsVisible();
}

std::wstring CSettingWndTest::TextOf(HWND dialog, const wchar_t* name) const
{
    CControlUI* control = m_driver->Find(dialog, name);
    EXPECT_NE(nullptr, control) << Narrow(name);
    // A missing control gives an empty string after the failure is recorded.
    return control != nullptr ? std::wstring(control->GetText().c_str()) : std::wstring();
}

std::string StoredSetting(const std::string& section, const std::string& key)
{
    // The store is built on each call, so the value read is the one in the file at that moment,
    // for example after OK has written it.
    CConfigFile store;
    return store.GetString(section, key);
}
