/*
 * Drives the settings dialog through the UI driver and checks what it shows, stores and reports.
 * Each test sets fields of the runtime singleton, gives the dialog the usual data and runs it
 * modally. The act lambda reads controls and ends with a button click that closes the dialog.
 * Afterwards the test checks runtime fields, the config file, the registry or collected events.
 * Most tests are tables of rows under SCOPED_TRACE. SetUserRunValue controls the Run value that
 * decides the auto-start tick. ParamsWithoutCost drops the timing field so that event parameters
 * can be compared exactly.
 */
#include "SettingWndFixture.h"

#include "LauncherEvents.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "registry/CRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <WinRegistry.h>
#include <json/json.h>

#include <cwchar>
#include <optional>

using namespace DuiLib;

namespace {

// The per-user Run key. Whether the value exists here decides whether cbAutoStart is ticked when
// the dialog opens.
const wchar_t kUserRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

void SetUserRunValue(bool present)
{
    HKEY key = nullptr;
    // The key is opened with full access because the helper both sets and deletes the value. A
    // failed ASSERT leaves only this helper, not the test.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kUserRun, 0, KEY_ALL_ACCESS, &key));
    if (present) {
        // The data is 13 characters, so with its terminator the size passed is (13 + 1) * 2 = 28
        // bytes.
        const wchar_t value[] = L"\"Z:\\launcher\"";
        // The registry counts UTF-16 units.
        RegSetValueExW(key, L"QARTEX", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * 2));
    } else {
        // The result of the delete is ignored, so removing a value that is already absent changes
        // nothing.
        RegDeleteValueW(key, L"QARTEX");
    }
    RegCloseKey(key);
}

// The parameters of the first post of eventId without "cost", which must be a whole
// number of milliseconds; null when it never came.
Json::Value ParamsWithoutCost(const testsupport::CEventCollector& collector, const std::string& eventId)
{
    // Waits at most 20000 ms. On a timeout it returns a null Json::Value, which then differs from
    // any expected object.
    if (!WaitForEvents(collector, {eventId}, 20000)) return Json::Value();
    const std::optional<CEventPost> post = FindEvent(EventPosts(collector), eventId);
    if (!post) return Json::Value();
    Json::Value params = post->extensions;
    // cost changes from run to run, so it is removed after a type check so that the rest can be
    // compared with operator==. A non-integral cost fails the expectation but is still removed.
    EXPECT_TRUE(params["cost"].isIntegral()) << eventId;
    params.removeMember("cost");
    return params;
}

class SettingWndTest : public CSettingWndTest {};

} // namespace

TEST_F(SettingWndTest, TheControlsShowTheRuntimeValues)
{
    // For each row: whether the Run value exists, the three runtime strings, the expected ticks,
    // options and speed text, and the runtime values expected after Cancel.
    struct Row {
        const char* name;
        bool runValue;
        const wchar_t* startAfterGame;
        const wchar_t* closeType;
        const wchar_t* speedLimit;
        bool showAfterGame;
        const wchar_t* closeOption;
        const wchar_t* speedOption;
        const wchar_t* speedText;
        const wchar_t* storedCloseType;
        const wchar_t* storedSpeedLimit;
    };
    // The rows show the defaults. An empty close type selects exit and is kept in memory as "2".
    // An empty speed limit becomes "0". showAfterGame is unticked for "false" and for "yes", and
    // ticked for an empty value. Close type "7" selects exit but stays "7". A limit of 20000 is
    // shown without clamping.
    const Row rows[] = {
        {"empty values take their defaults", false, L"", L"", L"", true, L"cbQuitLauncher", L"cbSpeedNon", L"", L"2",
         L"0"},
        {"tray and a limit shown unchanged", true, L"true", L"1", L"50", true, L"cbMinimizeSys", L"cbSpeedVal", L"50",
         L"1", L"50"},
        {"no show after the game, exit, no limit", false, L"false", L"2", L"0", false, L"cbQuitLauncher", L"cbSpeedNon",
         L"", L"2", L"0"},
        {"an unknown close type exits", true, L"yes", L"7", L"20000", false, L"cbQuitLauncher", L"cbSpeedVal", L"20000",
         L"7", L"20000"},
    };
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUserRunValue(row.runValue);
        runtime->m_autoStart = row.runValue ? L"false" : L"true"; // the registry decides
        runtime->m_startAfterGame = row.startAfterGame;
        runtime->m_closeType = row.closeType;
        runtime->m_speedLimit = row.speedLimit;
        // A fixed path and version make the folder label and version line predictable. Updates are
        // not allowed, so both game buttons are disabled.
        runtime->m_gameSavePath = L"D:\\Games\\QARTEX Game\\";
        runtime->m_gameVersion = L"1.9.0";
        // Taken before the dialog runs and compared after Cancel, to show that nothing was written
        // to the file.
        const std::string storedBefore = StoredSetting("SETTING", "close_type");
        CSettingWnd dialog;
        SetUsualData(dialog, false);
        Run(dialog, [&](HWND d) {
            EXPECT_EQ(row.runValue, Checked(d, L"cbAutoStart"));
            EXPECT_EQ(row.showAfterGame, Checked(d, L"showAfterGame"));
            EXPECT_TRUE(Checked(d, row.closeOption));
            EXPECT_TRUE(Checked(d, row.speedOption));
            EXPECT_EQ(row.speedText, TextOf(d, L"edSpeedVal"));
            EXPECT_EQ(Win32PathForDisplay(L"D:\\Games\\QARTEX Game\\"), TextOf(d, L"lbGameFolder"));
            EXPECT_EQ(L'/', TextOf(d, L"lbGameFolder").front()) << "shown in the desktop's form";
            EXPECT_EQ(L"Current Version: 1.7.3", TextOf(d, L"launcher_version"));
            EXPECT_EQ(L"Current Version: 1.9.0 Latest Version: 2.0.0", TextOf(d, L"game_version"));
            EXPECT_FALSE(Enabled(d, L"btnUpgradeGame"));
            EXPECT_FALSE(Enabled(d, L"btnRepairGame"));
            EXPECT_EQ(L"UDID: " + Utf8ToWString(CCountData::GetInstance()->GetUdid()), TextOf(d, L"udidLab"));
            EXPECT_TRUE(m_driver->Click(d, L"btnCancel"));
        });
        // After Cancel the dialog reports no config change to handle.
        EXPECT_FALSE(dialog.NeedHandleConfig());
        // Reading the values sets the defaults in memory only; a cancel saves nothing.
        EXPECT_EQ(row.storedCloseType, runtime->m_closeType);
        EXPECT_EQ(row.storedSpeedLimit, runtime->m_speedLimit);
        // m_autoStart ends up matching the registry: "true" when the Run value exists.
        EXPECT_EQ(row.runValue ? L"true" : L"false", runtime->m_autoStart);
        EXPECT_EQ(storedBefore, StoredSetting("SETTING", "close_type"));
    }
}

TEST_F(SettingWndTest, TheRepairButtonNeedsUpdatesAllowedAndExactlyTheLatestVersion)
{
    // Repair is enabled only when updates are allowed and the installed text equals the latest
    // text exactly. Upgrade follows the allowed flag alone.
    struct Row {
        const wchar_t* installed;
        const wchar_t* latest;
        bool allowed;
        bool repair;
        const wchar_t* shown;
    };
    // "2.0" against "2.0.0" is not equal, so repair stays off in both directions. An empty
    // installed version is shown as N/A.
    const Row rows[] = {
        {L"2.0.0", L"2.0.0", true, true, L"Current Version: 2.0.0 Latest Version: 2.0.0"},
        {L"2.0", L"2.0.0", true, false, L"Current Version: 2.0 Latest Version: 2.0.0"}, // a prefix is older
        {L"2.0.0", L"2.0", true, false, L"Current Version: 2.0.0 Latest Version: 2.0"},
        {L"2.0.0", L"2.0.0", false, false, L"Current Version: 2.0.0 Latest Version: 2.0.0"},
        {L"", L"2.0.0", true, false, L"Current Version: N/A Latest Version: 2.0.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.installed) + " / " + Narrow(row.latest));
        CGameCilentRuntime::GetInstance()->m_gameVersion = row.installed;
        CSettingWnd dialog;
        SetUsualData(dialog, row.allowed, row.latest);
        Run(dialog, [&](HWND d) {
            EXPECT_EQ(row.repair, Enabled(d, L"btnRepairGame"));
            EXPECT_EQ(row.allowed, Enabled(d, L"btnUpgradeGame"));
            EXPECT_EQ(row.shown, TextOf(d, L"game_version"));
            EXPECT_TRUE(m_driver->Click(d, L"btnClose"));
        });
    }
}

TEST_F(SettingWndTest, LeavingTheSpeedFieldClampsItsValue)
{
    // Each pair is the text typed and the text after the field loses focus. Values below 100,
    // including 0 and 50, become 100. Values above 10240, such as 20000 and 99999, become 10240.
    // Empty stays empty, and 100, 512 and 10240 are kept.
    const std::pair<const wchar_t*, const wchar_t*> rows[] = {
        {L"50", L"100"},      {L"20000", L"10240"}, {L"", L""},           {L"100", L"100"},
        {L"10240", L"10240"}, {L"512", L"512"},     {L"99999", L"10240"}, {L"0", L"100"},
    };
    CGameCilentRuntime::GetInstance()->m_speedLimit = L"300";
    CSettingWnd dialog;
    SetUsualData(dialog);
    Run(dialog, [&](HWND d) {
        for (const auto& row : rows) {
            SCOPED_TRACE(Narrow(row.first));
            CEditUI* edit = dynamic_cast<CEditUI*>(m_driver->Find(d, L"edSpeedVal"));
            ASSERT_NE(nullptr, edit);
            // The field is cleared first so that typing replaces the previous row's text instead
            // of adding to it.
            edit->SetText(L"");
            EXPECT_TRUE(m_driver->TypeText(d, L"edSpeedVal", row.first));
            EXPECT_TRUE(m_driver->Focus(d, L"btnOk")); // the field loses the focus
            EXPECT_EQ(row.second, TextOf(d, L"edSpeedVal"));
        }
        EXPECT_TRUE(m_driver->Click(d, L"btnCancel"));
    });
    // The results fit a reading of leading digits: "12abc" reads as 12 and is raised to 100, while
    // "150kb" keeps 150.
    EXPECT_EQ(L"100", ClampSpeedLimitText(L"9"));
    EXPECT_EQ(L"10240", ClampSpeedLimitText(L"123456789012345678901234567890")) << "overflow saturates";
    EXPECT_EQ(L"100", ClampSpeedLimitText(L"12abc"));
    EXPECT_EQ(L"150", ClampSpeedLimitText(L"150kb"));
}

TEST_F(SettingWndTest, OkWritesEverySettingAndReportsTheChoices)
{
    // With the Run value removed, the box opens unticked and the click ticks it.
    SetUserRunValue(false);
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_startAfterGame = L"true";
    runtime->m_closeType = L"2";
    runtime->m_speedLimit = L"0";
    // Reservation and auto download are on, so auto_down_path and auto_down_switch appear in the
    // confirm event.
    runtime->m_reserveGameSwitch = 1;
    runtime->m_enableAutoDown = 1;
    runtime->m_autoDownPath = "D:\\Reserved\\QARTEX Game\\";
    CSettingWnd dialog;
    SetUsualData(dialog);
    // In the dialog: tick auto-start, untick showAfterGame (it was "true"), pick the tray close
    // option, turn the limit on and type 20000, which OK stores as 10240.
    const UINT result = Run(dialog, [&](HWND d) {
        EXPECT_TRUE(m_driver->Click(d, L"cbAutoStart"));
        EXPECT_TRUE(m_driver->Click(d, L"showAfterGame"));
        EXPECT_TRUE(m_driver->Click(d, L"cbMinimizeSys"));
        EXPECT_TRUE(m_driver->Click(d, L"cbSpeedVal"));
        EXPECT_TRUE(m_driver->TypeText(d, L"edSpeedVal", L"20000"));
        // OK clamps the value as leaving the field does.
        EXPECT_TRUE(m_driver->Click(d, L"btnOk"));
    });
    // OK ends the modal loop with 1, and no restart is requested because the language did not
    // change.
    EXPECT_EQ(1u, result);
    EXPECT_TRUE(dialog.NeedHandleConfig());
    EXPECT_FALSE(dialog.m_restartRequested);
    EXPECT_TRUE(m_folder->LogHas(WStringToUtf8(L"配置文件改动需要处理")));

    // Each setting is read back from the file as the clicks set it.
    EXPECT_EQ("true", StoredSetting("SETTING", "auto_start"));
    EXPECT_EQ("false", StoredSetting("SETTING", "start_after_game"));
    EXPECT_EQ("1", StoredSetting("SETTING", "close_type"));
    EXPECT_EQ("10240", StoredSetting("SETTING", "speed_limit"));
    // Applying start with the system is the main window's work.
    EXPECT_FALSE(CSettingWnd::IsAutoRun());

    // is_quitGame_pop is 0 because showAfterGame was unticked. The auto-download values come
    // straight from the runtime fields set above.
    Json::Value expected(Json::objectValue);
    expected["is_auto_run"] = 1;
    expected["is_quitGame_pop"] = 0;
    expected["close_setting"] = 1;
    expected["is_download_speedLimit"] = true;
    expected["speedLimit_value"] = 10240;
    expected["auto_down_path"] = "D:\\Reserved\\QARTEX Game\\";
    expected["auto_down_switch"] = 1;
    EXPECT_EQ(expected, ParamsWithoutCost(m_collector, "launcher_settingNew.setting_confirm.click"));
    // The members come in the order the event lists them, "cost" last.
    const std::optional<CEventPost> confirm =
        FindEvent(EventPosts(m_collector), "launcher_settingNew.setting_confirm.click");
    ASSERT_TRUE(confirm.has_value());
    // The raw text must begin with the members in this exact order, so a reordering fails even
    // when the parsed values are equal.
    EXPECT_EQ(
        0u, confirm->paramsText.find("{\"is_auto_run\":1,\"is_quitGame_pop\":0,\"close_setting\":1,"
                                     "\"is_download_speedLimit\":true,\"speedLimit_value\":10240,"
                                     "\"auto_down_path\":\"D:\\\\Reserved\\\\QARTEX Game\\\\\",\"auto_down_switch\":1,"
                                     "\"cost\":"))
        << confirm->paramsText;
    // After OK, these three API events must also arrive within 20000 ms.
    EXPECT_TRUE(
        WaitForEvents(m_collector,
                      {"launcher_settingNew.auto_start_enable.api", "launcher_settingNew.auto_download_enable.api",
                       "launcher_settingNew.reserved_success.api"},
                      20000));
}

TEST_F(SettingWndTest, ALimitWithAnEmptyFieldAndNoLimitBothStoreZero)
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // Both the limited option with an empty field and the no-limit option must store "0", in
    // memory and in the file.
    for (const wchar_t* option : {L"cbSpeedVal", L"cbSpeedNon"}) {
        SCOPED_TRACE(Narrow(option));
        runtime->m_speedLimit = L"512";
        CSettingWnd dialog;
        SetUsualData(dialog);
        Run(dialog, [&](HWND d) {
            EXPECT_TRUE(m_driver->Click(d, option));
            dynamic_cast<CEditUI*>(m_driver->Find(d, L"edSpeedVal"))->SetText(L"");
            EXPECT_TRUE(m_driver->Click(d, L"btnOk"));
        });
        EXPECT_EQ(L"0", runtime->m_speedLimit);
        EXPECT_EQ("0", StoredSetting("SETTING", "speed_limit"));
    }
}

TEST_F(SettingWndTest, APickedLanguageIsStoredInTheRegistryAndAsksForARestart)
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // Runs once for each answer to the restart question. The language is stored whichever answer
    // is given.
    for (const wchar_t* answer : {L"btnOk", L"btnCancel"}) {
        SCOPED_TRACE(Narrow(answer));
        runtime->m_language = L"en";
        CSettingWnd dialog;
        SetUsualData(dialog);
        std::wstring questionTitle, questionOk;
        Run(dialog, [&](HWND d) {
            EXPECT_EQ(L"English", TextOf(d, L"langChageCombox"));
            // Index 2 is Vietnamese in the order the list test checks.
            EXPECT_TRUE(m_driver->SelectItem(d, L"langChageCombox", 2));
            EXPECT_EQ(L"Tiếng Việt", TextOf(d, L"langChageCombox"));
            // Registered inside act, before OK is clicked, because OK is what opens the restart
            // question as a second modal.
            m_driver->AnswerNextModal([&](HWND box) {
                questionOk = TextOf(box, L"btnOk");
                EXPECT_TRUE(Shown(box, L"btnCancel"));
                EXPECT_EQ(L"The new language takes effect after the launcher restarts. Restart now?",
                          TextOf(box, L"lbMsg"));
                EXPECT_FALSE(::IsWindowVisible(d)) << "the settings dialog hides for the question";
                return m_driver->Click(box, answer);
            });
            EXPECT_TRUE(m_driver->Click(d, L"btnOk"));
        });
        EXPECT_EQ(L"Restart Now", questionOk);
        // m_restartRequested is set only by the OK answer, while m_okPressed is set either way.
        EXPECT_EQ(answer == std::wstring(L"btnOk"), dialog.m_restartRequested);
        EXPECT_TRUE(dialog.m_okPressed);
        EXPECT_EQ(L"vi", runtime->m_language);
        EXPECT_EQ("vi", StoredSetting("SETTING", "language"));
        std::wstring stored;
        // The pick is also written as the Language string under the launcher's key in SOFTWARE.
        EXPECT_EQ(ERROR_SUCCESS, CRegistry().ReadString(L"SOFTWARE\\QARTEX", L"Language", stored));
        EXPECT_EQ(L"vi", stored);
        // Every registered answer was used, which shows the question was actually shown.
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
    }
}

// A stored language that the list lacks is shown as English; OK without a pick keeps it
// and asks nothing, where the dialog would otherwise switch the launcher to English.
TEST_F(SettingWndTest, AStoredLanguageOutsideTheListStaysUnlessTheUserPicksOne)
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // "th" is not among the five languages, so the combo falls back to showing English.
    runtime->m_language = L"th";
    {
        CSettingWnd dialog;
        SetUsualData(dialog);
        Run(dialog, [&](HWND d) {
            EXPECT_EQ(L"English", TextOf(d, L"langChageCombox"));
            EXPECT_TRUE(m_driver->Click(d, L"btnOk"));
        });
        EXPECT_FALSE(dialog.m_restartRequested);
        EXPECT_TRUE(m_driver->UnansweredModals().empty()) << "no restart question";
        EXPECT_EQ(L"th", runtime->m_language);
        EXPECT_EQ("th", StoredSetting("SETTING", "language"));
    }
    // Picking English is a choice: it is applied.
    CSettingWnd dialog;
    SetUsualData(dialog);
    Run(dialog, [&](HWND d) {
        // Selecting another item and then English makes English a pick, even though it was already
        // shown. Cancelling the question then applies "en" without a restart.
        EXPECT_TRUE(m_driver->SelectItem(d, L"langChageCombox", 1));
        EXPECT_TRUE(m_driver->SelectItem(d, L"langChageCombox", 0));
        m_driver->AnswerNextModalWithClick(L"btnCancel");
        EXPECT_TRUE(m_driver->Click(d, L"btnOk"));
    });
    EXPECT_EQ(L"en", runtime->m_language);
    EXPECT_FALSE(dialog.m_restartRequested);
}

TEST_F(SettingWndTest, TheLanguageListOffersTheFiveLanguages)
{
    CGameCilentRuntime::GetInstance()->m_language = L"zh-Hant";
    CSettingWnd dialog;
    // Pairs of display name and language code in list order. m_languages is already filled right
    // after construction, before SetData or Run.
    const std::vector<std::pair<std::wstring, std::wstring>> five = {{L"English", L"en"},
                                                                     {L"한국어", L"ko"},
                                                                     {L"Tiếng Việt", L"vi"},
                                                                     {L"简体中文", L"zh-Hans"},
                                                                     {L"繁體中文", L"zh-Hant"}};
    EXPECT_EQ(five, dialog.m_languages);
    SetUsualData(dialog);
    Run(dialog, [&](HWND d) {
        CComboUI* combo = dynamic_cast<CComboUI*>(m_driver->Find(d, L"langChageCombox"));
        ASSERT_NE(nullptr, combo);
        ASSERT_EQ(5, combo->GetCount());
        for (int i = 0; i < 5; ++i) {
            CControlUI* item = combo->GetItemAt(i);
            EXPECT_EQ(five[i].first, std::wstring(item->GetText().c_str()));
            EXPECT_EQ(five[i].second, std::wstring(item->GetUserData().c_str()));
            EXPECT_EQ(L"langElement", std::wstring(item->GetName().c_str()));
        }
        // zh-Hant is at index 4, so it is selected when the dialog opens.
        EXPECT_EQ(4, combo->GetCurSel());
        EXPECT_EQ(150, combo->GetDropBoxSize().cy);
        EXPECT_TRUE(m_driver->Click(d, L"btnOk"));
    });
    // The index stays 4, and no question is asked because the language did not change.
    EXPECT_EQ(4, dialog.m_languageIndex);
    EXPECT_TRUE(m_driver->UnansweredModals().empty()) << "the same language asks nothing";
}

TEST_F(SettingWndTest, TheTabsScrollToTheirSectionsAndScrollingLightsTheTab)
{
    CSettingWnd dialog;
    SetUsualData(dialog);
    Run(dialog, [&](HWND d) {
        CContainerUI* list = dynamic_cast<CContainerUI*>(m_driver->Find(d, L"liSetting"));
        ASSERT_NE(nullptr, list);
        EXPECT_TRUE(Checked(d, L"selGeneral"));
        // The sections start at 0, 450 and 590, matching the positions that clicking the tabs
        // scrolls to below. A scroll to 300 stays in General, 500 is past 450 and lights Resource,
        // and 620 is past 590 and lights Version.
        EXPECT_TRUE(m_driver->ScrollTo(d, L"liSetting", 0, 300));
        EXPECT_TRUE(Checked(d, L"selGeneral"));
        EXPECT_TRUE(m_driver->ScrollTo(d, L"liSetting", 0, 500));
        EXPECT_TRUE(Checked(d, L"selResource"));
        EXPECT_EQ(500, list->GetScrollPos().cy) << "lighting a tab does not scroll again";
        EXPECT_TRUE(m_driver->ScrollTo(d, L"liSetting", 0, 620));
        EXPECT_TRUE(Checked(d, L"selVersion"));

        EXPECT_TRUE(m_driver->Click(d, L"selGeneral"));
        EXPECT_EQ(0, list->GetScrollPos().cy);
        EXPECT_TRUE(m_driver->Click(d, L"selResource"));
        EXPECT_EQ(450, list->GetScrollPos().cy);
        EXPECT_TRUE(Checked(d, L"selResource"));
        EXPECT_TRUE(m_driver->Click(d, L"selVersion"));
        EXPECT_EQ(590, list->GetScrollPos().cy);
        EXPECT_TRUE(Checked(d, L"selVersion"));

        // Scrolling while the speed field has the focus runs its check.
        EXPECT_TRUE(m_driver->Click(d, L"cbSpeedVal"));
        EXPECT_TRUE(m_driver->TypeText(d, L"edSpeedVal", L"7"));
        // Scrolling while the field has focus runs the same clamp as losing focus: 7 becomes 100.
        EXPECT_TRUE(m_driver->ScrollTo(d, L"liSetting", 0, 10));
        EXPECT_EQ(L"100", TextOf(d, L"edSpeedVal"));
        EXPECT_TRUE(m_driver->Click(d, L"btnCancel"));
    });
}

TEST_F(SettingWndTest, ThePreDownloadSectionOnlyWhileTheGameIsReservableAndNotInstalled)
{
    struct Row {
        const char* name;
        bool openForDownload;
        const wchar_t* installed;
        bool section;
    };
    // The section is shown only when the game is not open for download and no version is
    // installed.
    const Row rows[] = {
        {"released", true, L"", false},
        {"installed", false, L"1.0.0", false},
        {"reservable", false, L"", true},
    };
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        runtime->m_openForDownload = row.openForDownload;
        runtime->m_gameVersion = row.installed;
        runtime->m_enableAutoDown = 1;
        runtime->m_autoDownPath = "D:\\Before\\";
        m_driver->AnswerNextFolderPicker(L"D:\\Chosen");
        CSettingWnd dialog;
        SetUsualData(dialog);
        Run(dialog, [&](HWND d) {
            EXPECT_EQ(row.section, Shown(d, L"elNotify"));
            EXPECT_EQ(row.section, Shown(d, L"selNotify"));
            if (row.section) {
                EXPECT_TRUE(Checked(d, L"cbEnabelAutoDown"));
                EXPECT_EQ(Win32PathForDisplay(L"D:\\Before\\"), TextOf(d, L"edtAutoDownPath"));
                EXPECT_EQ(L"Allow Korvath Reign to be auto-downloaded to my device.\nThe game is downloaded "
                          L"automatically as soon as it becomes available.",
                          TextOf(d, L"cbEnabelAutoDown"));
                EXPECT_TRUE(m_driver->Click(d, L"btn_choosePath"));
                EXPECT_EQ(Win32PathForDisplay(L"D:\\Chosen\\QARTEX Game\\"), TextOf(d, L"edtAutoDownPath"));
                // Unticking auto download sets m_enableAutoDown to 0 on OK. Rows without the
                // section keep 1 and the old path.
                EXPECT_TRUE(m_driver->Click(d, L"cbEnabelAutoDown"));
            }
            EXPECT_TRUE(m_driver->Click(d, L"btnOk"));
        });
        EXPECT_EQ(row.section ? 0 : 1, runtime->m_enableAutoDown);
        EXPECT_EQ(row.section ? "D:\\Chosen\\QARTEX Game\\" : "D:\\Before\\", runtime->m_autoDownPath);
    }
}
