/*
 * Tests the reservation dialog behind the main window's btn_featuredown button. It covers what the
 * dialog proposes, what OK and Cancel save to the FEATURE_DOWN section and to
 * start-with-the-system, which events they log, and how a tray exit closes it. OpenWith sets the
 * runtime values, saves them and opens the main window with the button shown; each row then queues
 * its answer, clicks the button and pumps. SavedSection reads the section back through a fresh
 * CConfigFile, and ChoiceEvents keeps only the reservation's ids from the log.
 */
#include "CFeatureDownDlg.h"
#include "MainWindowProbe.h"
#include "config/CConfigFile.h"
#include "dialogs/CSettingWnd.h"
#include "runtime/CGameCilentRuntime.h"

#include <functional>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// Only these ids are compared. OnlyIds drops every other id the launcher posts.
const std::vector<std::string> kChoiceEvents = {
    "launcher_settingNew.auto_download_enable.api", "launcher_settingNew.auto_start_enable.api",
    "launcher_settingNew.reserved_success.api", "launcher_mainInterface.game_featuredown_dlg.cancel",
    "launcher_mainInterface.reserved_enable.click"};

// The main window offering the reservation, with the FEATURE_DOWN values put back afterwards.
class FeatureDownTest : public CMainWindowStateTest {
protected:
    // Only the first-pop flag is saved for restoring, because each OpenWith sets the other runtime
    // values.
    void SetUp() override
    {
        CMainWindowStateTest::SetUp();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        m_savedFirstPop = runtime->m_firstPopFeatureDonwDlg;
    }
    void TearDown() override
    {
        // Start-with-the-system is turned off and the first-pop flag is put back before the base
        // TearDown. After it, the runtime's values are written back to the FEATURE_DOWN section.
        CSettingWnd::SetAutoRun(false);
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_firstPopFeatureDonwDlg = m_savedFirstPop;
        CMainWindowStateTest::TearDown();
        runtime->SaveFeatureDownConfig(nullptr);
    }

    // The settings as the dialog finds them, saved, and the main window with btn_featuredown.
    HWND OpenWith(int enableAutoDown, int firstPop, bool autoRun, const std::string& path)
    {
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_enableAutoDown = enableAutoDown;
        runtime->m_firstPopFeatureDonwDlg = firstPop;
        runtime->m_autoDownPath = path;
        // The reservation switch starts at 0 in every row, so a 1 afterwards can only come from
        // OK.
        runtime->m_reserveGameSwitch = 0;
        // Saved before Open, so that the dialog and SavedSection start from the same values.
        runtime->SaveFeatureDownConfig(nullptr);
        CSettingWnd::SetAutoRun(autoRun);
        HWND main = Open();
        Window()->ShowStateButton(Window()->m_btnFeatureDown);
        return main;
    }

    // The saved FEATURE_DOWN section.
    static ConfigKeyTable SavedSection()
    {
        CConfigFile store;
        return store.GetSection("FEATURE_DOWN");
    }

    std::vector<std::string> ChoiceEvents() const { return OnlyIds(PostedEventIds(m_folder->Log()), kChoiceEvents); }

    int m_savedFirstPop = 1;
};

// dynamic_cast gives nullptr if the named control is not a check box.
CCheckBoxUI* Check(const CUITestDriver& driver, HWND dialog, const wchar_t* name)
{
    return dynamic_cast<CCheckBoxUI*>(driver.Find(dialog, name));
}

} // namespace

// What the dialog proposes: the automatic download as saved, start with the system on the
// first showing or when the launcher is registered, the saved folder.
TEST_F(FeatureDownTest, ShowsTheSavedChoicesAndProposesStartWithTheSystemTheFirstTime)
{
    // For example, with firstPop 1 start-with-the-system is checked even when autoRun is false.
    // With firstPop 0 it is checked only when autoRun is true: {1,0,false} leaves it unchecked and
    // {1,0,true} checks it. The download box always follows enableAutoDown.
    struct Case {
        int enableAutoDown;
        int firstPop;
        bool autoRun;
        bool autoDownChecked;
        bool autoStartChecked;
    } cases[] = {
        {1, 1, false, true, true}, {0, 1, false, false, true}, {1, 0, false, true, false},
        {0, 0, true, false, true}, {1, 0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enableAutoDown) + std::to_string(c.firstPop) + std::to_string(c.autoRun));
        HWND main = OpenWith(c.enableAutoDown, c.firstPop, c.autoRun, "D:\\Auto\\QARTEX Game\\");
        bool autoDown = false, autoStart = false, overlay = false;
        std::wstring tip, path, title;
        m_driver->AnswerNextModal([&](HWND dialog) {
            autoDown = Check(*m_driver, dialog, L"cbEnabelAutoDown")->GetCheck();
            autoStart = Check(*m_driver, dialog, L"cbEnabelAutoStart")->GetCheck();
            tip = ControlLine(*m_driver, dialog, L"labAutoDownTip");
            path = m_driver->Find(dialog, L"edtAutoDownPath")->GetText().c_str();
            // The caption is read into 64 characters, which is enough for the expected title.
            wchar_t caption[64] = {};
            ::GetWindowTextW(dialog, caption, 64);
            title = caption;
            overlay = Window()->m_pluginWnd->IsVisible();
            return m_driver->Click(dialog, L"btnCancel");
        });
        ASSERT_TRUE(m_driver->Click(main, L"btn_featuredown"));
        m_driver->PumpUntilIdle();
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        EXPECT_EQ(c.autoDownChecked, autoDown);
        EXPECT_EQ(c.autoStartChecked, autoStart);
        EXPECT_EQ(L"Label name=\"labAutoDownTip\" text=\"Allow Korvath Reign to be auto-downloaded to my device.\"",
                  tip);
        // Shown in the desktop's form.
        EXPECT_EQ(Win32PathForDisplay(L"D:\\Auto\\QARTEX Game\\"), path);
        // The path edit shows a Linux-style path that starts with '/'. Win32PathForDisplay gives
        // the expected text.
        EXPECT_EQ(L'/', path.front());
        EXPECT_EQ(L"Auto-download Authorization", title);
        EXPECT_TRUE(overlay);
        EXPECT_FALSE(Window()->m_pluginWnd->IsVisible());
        // Cancel saves nothing; the first showing is over in memory only.
        EXPECT_EQ(0, CGameCilentRuntime::GetInstance()->m_firstPopFeatureDonwDlg);
        EXPECT_EQ(std::to_string(c.firstPop), SavedSection()["FirstPopFeatureDonwDlg"]);
        EXPECT_EQ(std::to_string(c.enableAutoDown), SavedSection()["EnableAutoDown"]);
        EXPECT_EQ(c.autoRun, CSettingWnd::IsAutoRun());
        EXPECT_EQ(0, CGameCilentRuntime::GetInstance()->m_reserveGameSwitch);
        // Drops the window so that the next row opens a new one with its own OpenWith values.
        Reset();
    }
}

// OK saves exactly the choices and reports one event per checked box, and the
// reservation's success when both are checked; the caller then records the reservation.
TEST_F(FeatureDownTest, ConfirmSavesTheChoicesAndReportsThemPerCombination)
{
    // Events appear in log order: an api event for each checked box, then the reservation's
    // success when both are checked, then the caller's reserved_enable.click. Unchecking both
    // boxes leaves only the click.
    struct Case {
        bool autoDown;
        bool autoStart;
        std::vector<std::string> events;
    } cases[] = {
        {true,
         true,
         {"launcher_settingNew.auto_download_enable.api", "launcher_settingNew.auto_start_enable.api",
          "launcher_settingNew.reserved_success.api", "launcher_mainInterface.reserved_enable.click"}},
        {true, false, {"launcher_settingNew.auto_download_enable.api", "launcher_mainInterface.reserved_enable.click"}},
        {false, true, {"launcher_settingNew.auto_start_enable.api", "launcher_mainInterface.reserved_enable.click"}},
        {false, false, {"launcher_mainInterface.reserved_enable.click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.autoDown) + std::to_string(c.autoStart));
        // The first showing: start with the system is proposed though the launcher is not registered.
        HWND main = OpenWith(1, 1, false, "");
        // Ids logged by earlier rows are skipped from this count on.
        const size_t before = ChoiceEvents().size();
        m_driver->AnswerNextFolderPicker(L"D:\\");
        m_driver->AnswerNextModal([&](HWND dialog) {
            EXPECT_TRUE(m_driver->Click(dialog, L"btnChoosePath"));
            // Both boxes start checked (EnableAutoDown 1 on the first showing), so a click
            // unchecks one.
            if (!c.autoDown) EXPECT_TRUE(m_driver->Click(dialog, L"cbEnabelAutoDown"));
            if (!c.autoStart) EXPECT_TRUE(m_driver->Click(dialog, L"cbEnabelAutoStart"));
            return m_driver->Click(dialog, L"btnOk");
        });
        ASSERT_TRUE(m_driver->Click(main, L"btn_featuredown"));
        m_driver->PumpUntilIdle();
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        const std::vector<UiFolderPickerRequest> pickers = m_driver->FolderPickerRequests();
        ASSERT_FALSE(pickers.empty());
        EXPECT_EQ(L"Choose Path", pickers.back().title);
        // OK always saves FirstPopFeatureDonwDlg 0 and ReserveGameSwitch 1. Only EnableAutoDown
        // follows the first box; the second box goes to IsAutoRun instead.
        const ConfigKeyTable expected = {{"AutoDownPath", "D:\\QARTEX Game\\"},
                                         {"EnableAutoDown", c.autoDown ? "1" : "0"},
                                         {"FirstPopFeatureDonwDlg", "0"},
                                         {"ReserveGameSwitch", "1"}};
        EXPECT_EQ(expected, SavedSection());
        EXPECT_EQ(c.autoStart, CSettingWnd::IsAutoRun());
        EXPECT_EQ(1, CGameCilentRuntime::GetInstance()->m_reserveGameSwitch);
        // The log lines are matched as the dialog writes them, with the chosen path and the saved
        // flag appended.
        EXPECT_TRUE(m_folder->LogHas("选择自动下载游戏安装路径：D:\\QARTEX Game\\"));
        EXPECT_TRUE(m_folder->LogHas(std::string("预约下载开关：") + (c.autoDown ? "1" : "0")));
        // The dialog's lines name their writers with the class.
        EXPECT_EQ("CFeatureDownDlg::InitWindow", m_folder->LogWriterOf("初始化下载器更新界面"));
        EXPECT_EQ("CFeatureDownDlg::OnOkBtn", m_folder->LogWriterOf("接受预约弹窗"));
        const std::vector<std::string> events = ChoiceEvents();
        // Slices from before, so only this row's ids are compared.
        EXPECT_EQ(c.events, std::vector<std::string>(events.begin() + before, events.end()));
        Reset();
    }
}

// An empty picker answer counts as cancelled and leaves the edit on the saved folder. Cancelling
// the dialog then drops the start-with-the-system click and writes nothing.
TEST_F(FeatureDownTest, CancelledPickerKeepsTheFolderAndCancelSavesNothing)
{
    HWND main = OpenWith(1, 0, false, "E:\\Kept\\QARTEX Game\\");
    const ConfigKeyTable saved = SavedSection();
    std::wstring path;
    m_driver->AnswerNextFolderPicker(L"");
    m_driver->AnswerNextModal([&](HWND dialog) {
        EXPECT_TRUE(m_driver->Click(dialog, L"btnChoosePath"));
        path = m_driver->Find(dialog, L"edtAutoDownPath")->GetText().c_str();
        EXPECT_TRUE(m_driver->Click(dialog, L"cbEnabelAutoStart"));
        return m_driver->Click(dialog, L"btnCancel");
    });
    ASSERT_TRUE(m_driver->Click(main, L"btn_featuredown"));
    m_driver->PumpUntilIdle();
    // A drive without a Linux folder is shown as it is.
    EXPECT_EQ(L"E:\\Kept\\QARTEX Game\\", path);
    const std::vector<UiFolderPickerRequest> pickers = m_driver->FolderPickerRequests();
    ASSERT_EQ(1u, pickers.size());
    // The picker opens on the saved folder.
    EXPECT_EQ(L"E:\\Kept\\QARTEX Game\\", pickers[0].initialSelection);
    EXPECT_EQ(saved, SavedSection());
    EXPECT_FALSE(CSettingWnd::IsAutoRun());
    // This test opens the window only once, so the whole filtered list is compared without a
    // slice.
    EXPECT_EQ(std::vector<std::string>{"launcher_mainInterface.game_featuredown_dlg.cancel"}, ChoiceEvents());
    EXPECT_TRUE(m_folder->LogHas("退出预约弹窗"));
}

// A tray exit while a dialog of the main window is open: the dialog closes first, with no
// result and nothing saved, and then the main window.
TEST_F(FeatureDownTest, TrayExitClosesAnOpenDialogFirstAndThenTheLauncher)
{
    // Two dialogs are checked: the reservation, opened from its button, and the update prompt,
    // opened by WM_SHOW_UPDATE_POP.
    struct Case {
        const char* what;
        std::function<void(HWND)> open;
        const wchar_t* dialogClass;
    } cases[] = {
        {"reservation", [this](HWND main) { m_driver->Click(main, L"btn_featuredown"); }, L"CFeatureDownDlg"},
        {"update prompt", [this](HWND main) { m_driver->PostAndPump(main, WM_SHOW_UPDATE_POP); }, L"CGameUpdatePopDlg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND main = OpenWith(0, 0, false, "");
        const ConfigKeyTable saved = SavedSection();
        const size_t before = ChoiceEvents().size();
        HWND dialog = nullptr;
        bool mainAliveWhenDialogWent = false;
        bool asked = false;
        bool rightDialog = false;
        m_driver->AnswerNextModal([&](HWND shown) {
            dialog = shown;
            // The callback is called again for as long as it returns false. The asked flag makes
            // the class check and the tray exit happen on the first call only.
            if (!asked) {
                rightDialog = ::FindWindowW(c.dialogClass, nullptr) == shown;
                asked = true;
                ::SetCursorPos(600, 900);
                EXPECT_TRUE(m_driver->ClickTrayIcon(main, WM_RBUTTONUP));
                HWND tray = ::FindWindowW(L"CTrayWnd", nullptr);
                EXPECT_NE(nullptr, tray);
                if (tray != nullptr) EXPECT_TRUE(m_driver->Click(tray, L"menu_exit"));
            }
            // Done once the close has reached the dialog.
            if (::IsWindow(shown)) return false;
            // Noted at the moment the dialog is found gone, which shows that the main window
            // closes only after it.
            mainAliveWhenDialogWent = ::IsWindow(main) != FALSE;
            return true;
        });
        c.open(main);
        m_driver->PumpUntilIdle();
        ASSERT_NE(nullptr, dialog);
        EXPECT_TRUE(rightDialog);
        EXPECT_FALSE(::IsWindow(dialog));
        EXPECT_TRUE(mainAliveWhenDialogWent);
        EXPECT_FALSE(::IsWindow(main));
        EXPECT_TRUE(m_driver->QuitReceived());
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        // The dialog ends without a result: the section is unchanged, no choice event is logged
        // and the switch stays 0.
        EXPECT_EQ(saved, SavedSection());
        EXPECT_EQ(before, ChoiceEvents().size());
        EXPECT_EQ(0, CGameCilentRuntime::GetInstance()->m_reserveGameSwitch);
        Reset();
    }
}
