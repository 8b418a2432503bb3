/*
 * Drives the launcher's main window through the fixture's driver and virtual clock. It checks
 * which state button is shown, the dots timers, the background-image timer, the reset to the start
 * state, the automatic download for pre-registered players, and the remembered automatic click of
 * the internet-cafe channel. Each test opens the window with Open() and sets CGameLauncherWnd
 * fields through Window(). It then pumps or advances the driver and reads controls back as
 * ControlLine text. Runtime singleton fields and registry values outlive each window, so tests set
 * or clear them first.
 */
#include "LauncherEvents.h"
#include "MainWindowProbe.h"
#include "registry/CRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include "support/MainWindowFixture.h"

#include <WinTaskbar.h>

#include <algorithm>
#include <memory>

using namespace DuiLib;

namespace {

// The eight main state buttons' names, in the same order as the fields array of the first test, so
// index i names field i.
const wchar_t* const kMainButtons[] = {L"btn_download",   L"btn_stopdownload", L"btn_continuedownload",
                                       L"btn_updategame", L"btn_stopupdate",   L"btn_startgame",
                                       L"btn_cannotdown", L"btn_featuredown"};

// The clicks that reach the main window's notifications.
class CClickLog : public INotifyUI {
public:
    // Registers with the paint manager here and unregisters in the destructor, so each log must be
    // destroyed while its window's manager still exists; the tests reset their logs before Reset()
    // for this reason.
    explicit CClickLog(CPaintManagerUI* manager) : m_manager(manager) { m_manager->AddNotifier(this); }
    ~CClickLog() override { m_manager->RemoveNotifier(this); }
    void Notify(TNotifyUI& msg) override
    {
        // Only click notifications that carry a sender are recorded, by the sender's control name;
        // every other notification is ignored.
        if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender != nullptr) clicks.push_back(msg.pSender->GetName());
    }
    // Sender names in arrival order; tests compare the whole vector, so a repeated click would
    // show up as a duplicate.
    std::vector<std::wstring> clicks;

private:
    CPaintManagerUI* m_manager;
};

// Reuses the window-state fixture unchanged, giving these tests their own suite name.
class MainWindowButtonsTest : public CMainWindowStateTest {};

} // namespace

TEST_F(MainWindowButtonsTest, ExactlyTheGivenMainButtonIsShownInEveryState)
{
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    // Reservation off, so showing btn_download cannot start the automatic download with its extra
    // message and click.
    CGameCilentRuntime::GetInstance()->m_reserveGameSwitch = 0;
    CButtonUI* const fields[] = {w->m_btnDownload,   w->m_btnStopDownload, w->m_btnContinueDownload,
                                 w->m_btnUpdateGame, w->m_btnStopUpdate,   w->m_btnStartGame,
                                 w->m_btnCannotDown, w->m_btnFeatureDown};
    // Each target is shown after each of the eight states, itself included: 8 x 8 = 64
    // transitions, each required to leave exactly the target's name shown.
    for (size_t shown = 0; shown < 8; ++shown) {
        SCOPED_TRACE(Narrow(kMainButtons[shown]));
        ASSERT_NE(nullptr, fields[shown]);
        // From every other state, so that each button is also hidden again.
        for (size_t from = 0; from < 8; ++from) {
            // The first call puts the window in a known state; the second must hide that button
            // again unless from equals shown.
            w->ShowStateButton(fields[from]);
            w->ShowStateButton(fields[shown]);
            EXPECT_EQ(std::vector<std::wstring>{kMainButtons[shown]}, ShownMainButtons(*m_driver, main));
        }
    }
    // A null button hides every main button.
    w->ShowStateButton(nullptr);
    EXPECT_TRUE(ShownMainButtons(*m_driver, main).empty());
}

TEST_F(MainWindowButtonsTest, DotsBehindTheCheckingTextCycleOnTheVirtualClock)
{
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    w->m_checkingText = L"Checking";
    w->ArmTimer(TIMER_CHECKING_DOTS, kCheckingDotsPeriodMs);
    // The label after each successive tick: the dot count goes three, one, two, three, so it wraps
    // after three.
    const wchar_t* const expected[] = {L"Checking...", L"Checking.", L"Checking..", L"Checking..."};
    for (const wchar_t* text : expected) {
        // The label is read 1 ms before the tick and again at it, which pins each change to
        // exactly 300 ms after the previous one.
        m_driver->Advance(299);
        const std::wstring before = ControlLine(*m_driver, main, L"label_compremd5");
        m_driver->Advance(1);
        EXPECT_NE(before, ControlLine(*m_driver, main, L"label_compremd5"));
        EXPECT_EQ(std::wstring(L"Label name=\"label_compremd5\" text=\"") + text + L"\"",
                  ControlLine(*m_driver, main, L"label_compremd5"));
    }
    // The game data's timer switches to the comparison's dots, which count on their own.
    // The comparison it starts ends on a road the window drops, so its decision does not
    // end the dots here.
    w->m_closeRequested = true;
    // The game-info timer fires once, swaps the base text and starts the comparison's own dots.
    w->ArmTimer(TIMER_GAME_INFO_READY, kGameInfoReadyPeriodMs);
    m_driver->Advance(USER_TIMER_MINIMUM); // the layer's shortest period
    // After one shortest period the base text is already replaced.
    EXPECT_EQ(L"Verifying local files...", w->m_checkingText);
    m_driver->Advance(300);
    // The comparison dots are added to a text that already ends in three dots: three more give
    // six, then one more gives four, so they count independently of the checking dots.
    EXPECT_EQ(L"Label name=\"label_compremd5\" text=\"Verifying local files......\"",
              ControlLine(*m_driver, main, L"label_compremd5"));
    m_driver->Advance(300);
    EXPECT_EQ(L"Label name=\"label_compremd5\" text=\"Verifying local files....\"",
              ControlLine(*m_driver, main, L"label_compremd5"));
    // Neither the checking dots nor the one-shot timer fire any more.
    w->m_checkingText = L"x";
    // Three periods of 300 ms move the comparison counter from one through two and three back to
    // one, so the label reads x plus one dot; the checking dots no longer overwrite it.
    m_driver->Advance(900);
    EXPECT_EQ(L"Label name=\"label_compremd5\" text=\"x.\"", ControlLine(*m_driver, main, L"label_compremd5"));
    // Once the comparison dots are disarmed, a further 900 ms leaves the label unchanged.
    w->DisarmTimer(TIMER_COMPARE_MD5_DOTS);
    m_driver->Advance(900);
    EXPECT_EQ(L"Label name=\"label_compremd5\" text=\"x.\"", ControlLine(*m_driver, main, L"label_compremd5"));
    // Waits for the comparison worker started by the game-info timer before the flag is cleared.
    EXPECT_TRUE(FinishWorkers(*m_driver));
    w->m_closeRequested = false;
}

TEST_F(MainWindowButtonsTest, BackgroundTimerAppliesThePictureOnce)
{
    HWND main = Open();
    CGameCilentRuntime::GetInstance()->m_bgImagePath = L"C:\\bg\\picture.png";
    Window()->ArmTimer(TIMER_APPLY_BG_IMAGE, kApplyBgImagePeriodMs);
    // One shortest period fires the timer, which sets the root's bkimage to file= with the runtime
    // path in quotes.
    m_driver->Advance(USER_TIMER_MINIMUM); // the layer's shortest period
    EXPECT_EQ(L"file='C:\\bg\\picture.png'", std::wstring(Window()->m_root->GetAttribute(L"bkimage").c_str()));
    // A hand-set value that survives 50 ms more shows the timer does not apply the picture again.
    Window()->m_root->SetAttribute(L"bkimage", L"img_launcher_bg");
    m_driver->Advance(50);
    EXPECT_EQ(L"img_launcher_bg", std::wstring(Window()->m_root->GetAttribute(L"bkimage").c_str()));
    EXPECT_TRUE(m_folder->LogHas("设置背景图"));
    EXPECT_TRUE(IsWindow(main));
}

TEST_F(MainWindowButtonsTest, ResetToStartStateShowsTheDisabledPlayButtonAndClearsTheTaskbar)
{
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    // Every field that ResetToStartState should restore is dirtied first, including the taskbar
    // progress.
    w->ShowStateButton(w->m_btnStopDownload);
    w->m_labelPercent->SetText(L"55%");
    w->m_labelSpeed->SetText(L"1.00Mb/s");
    w->m_labelRemind->SetVisible(true);
    w->m_downProgress->SetVisible(true);
    w->m_downProgress->SetValue(55);
    w->SetTaskbarProgressValue(55);
    w->ResetToStartState();
    for (const wchar_t* line : {L"Label name=\"label_perent\"", L"Label name=\"label_speed\"",
                                L"Label name=\"label_remind\" text=\"Time remaining:\" hidden",
                                L"Slider name=\"down_progress\" hidden value=0",
                                L"Button name=\"btn_startgame\" text=\"Play Now\" disabled"}) {
        const std::wstring expected = line;
        // The control name is cut out of each expected line: start is 6 characters past name=\"
        // and the end is the next quote, so a line with name=\"label_speed\" looks up label_speed.
        const size_t start = expected.find(L"name=\"") + 6;
        EXPECT_EQ(expected, ControlLine(*m_driver, main, expected.substr(start, expected.find(L'"', start) - start)));
    }
    EXPECT_EQ(std::vector<std::wstring>{L"btn_startgame"}, ShownMainButtons(*m_driver, main));
    EXPECT_EQ(1, w->m_isIdle);
    // The reset flashes the window once.
    EXPECT_EQ(1, UiFlashCount(main));
    // Seeded with values other than the expected ones, so the checks below prove the query wrote
    // them.
    TBPFLAG state = TBPF_NORMAL;
    ULONGLONG completed = 1;
    ASSERT_TRUE(Win32TaskbarProgress(main, &state, &completed, nullptr));
    EXPECT_EQ(TBPF_NOPROGRESS, state);
    EXPECT_EQ(0u, completed);
}

TEST_F(MainWindowButtonsTest, PreRegisteredPlayerGetsTheAutomaticDownloadOnce)
{
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // No installed version, auto-download on and reservation on: the three conditions the next
    // test shows are each required.
    runtime->m_gameVersion.clear();
    runtime->m_enableAutoDown = 1;
    runtime->m_reserveGameSwitch = 1;
    runtime->m_autoDownPath = "C:\\Auto Games\\";
    w->m_gameInfo.game_exe = "bin/Game.exe";
    w->m_gameInfo.game_version = "2.0.0";
    // The path row starts visible so the check below can show the automatic download hides it.
    w->m_choosePathHL->SetVisible(true);
    auto clicks = std::make_unique<CClickLog>(w->GetPaintManager());
    auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());

    // The click starts the download; the address queued here names no file, so it fails at
    // once without a request, and the window stays.
    w->m_downloadQueue = {"https://127.0.0.1:1/"};
    std::wstring title;
    // The failed download raises a pop-up; its title is kept and OK closes it.
    m_driver->AnswerNextModal([&](HWND dialog) {
        title = ControlLine(*m_driver, dialog, L"lbTitle");
        return m_driver->Click(dialog, L"btnOk");
    });
    // Showing the download button is what sets off the automatic path: one
    // WM_WRITE_INSTALL_REGISTRY, the registry writes and a click on btn_download.
    w->ShowStateButton(w->m_btnDownload);
    m_driver->PumpUntilIdle();
    EXPECT_EQ(1, messages->Count(WM_WRITE_INSTALL_REGISTRY));
    EXPECT_EQ(std::vector<std::wstring>{L"btn_download"}, clicks->clicks);
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(L"Label name=\"lbTitle\" text=\"Download Failed\"", title);
    std::wstring value;
    ASSERT_EQ(ERROR_SUCCESS, CRegistry().ReadString(L"SOFTWARE\\QARTEX", L"GameInstallPath", value));
    EXPECT_EQ(L"C:\\Auto Games\\", value);
    ASSERT_EQ(ERROR_SUCCESS, CRegistry().ReadString(L"SOFTWARE\\QARTEX", L"GameEXEPath", value));
    EXPECT_EQ(L"C:\\Auto Games\\bin\\Game.exe", value);
    EXPECT_EQ(L"C:\\Auto Games\\", runtime->m_gameSavePath);
    // Both switches drop to zero after one use, which is what stops a second automatic download.
    EXPECT_EQ(0, runtime->m_enableAutoDown);
    EXPECT_EQ(0, runtime->m_reserveGameSwitch);
    EXPECT_EQ(L"HorizontalLayout name=\"choosepathHL\" hidden", ControlLine(*m_driver, main, L"choosepathHL"));
    // N/A because the installed version was cleared above.
    EXPECT_EQ(L"Label name=\"lab_step\" text=\"Current Version: N/A Latest Version: 2.0.0\"",
              ControlLine(*m_driver, main, L"lab_step"));

    // The switches are off now: on the next window neither the button nor a second message
    // does it again.
    clicks.reset();
    messages.reset();
    Reset();
    main = Open();
    w = Window();
    clicks = std::make_unique<CClickLog>(w->GetPaintManager());
    messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());
    w->ShowStateButton(w->m_btnDownload);
    // The message posted by hand now does nothing: no click and no pop-up, because the switches
    // are off.
    m_driver->PostAndPump(main, WM_WRITE_INSTALL_REGISTRY);
    EXPECT_EQ(1, messages->Count(WM_WRITE_INSTALL_REGISTRY)); // only the one posted here
    EXPECT_TRUE(clicks->clicks.empty());
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    clicks.reset();
    messages.reset();
}

TEST_F(MainWindowButtonsTest, AutomaticDownloadNeedsEveryCondition)
{
    // One row per condition: posted says whether showing btn_download should post the registry
    // message.
    struct Case {
        const char* what;
        int enableAutoDown;
        int reserve;
        const wchar_t* installed;
        bool posted;
    } cases[] = {
        {"all three", 1, 1, L"", true},
        {"auto download off", 0, 1, L"", false},
        {"not pre-registered", 1, 0, L"", false},
        {"a game installed", 1, 1, L"1.0.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        CGameLauncherWnd* w = Window();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_enableAutoDown = c.enableAutoDown;
        runtime->m_reserveGameSwitch = c.reserve;
        runtime->m_gameVersion = c.installed;
        auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());
        w->m_btnDownload->SetEnabled(false); // the handler then writes nothing
        w->ShowStateButton(w->m_btnDownload);
        m_driver->PumpUntilIdle();
        EXPECT_EQ(c.posted ? 1 : 0, messages->Count(WM_WRITE_INSTALL_REGISTRY));
        // Even in the posting row both switches keep their values, because the disabled button
        // keeps the handler from acting; in the previous test they dropped to zero.
        EXPECT_EQ(c.enableAutoDown, runtime->m_enableAutoDown);
        EXPECT_EQ(c.reserve, runtime->m_reserveGameSwitch);
        // Any other button never posts it.
        w->ShowStateButton(w->m_btnUpdateGame);
        m_driver->PumpUntilIdle();
        EXPECT_EQ(c.posted ? 1 : 0, messages->Count(WM_WRITE_INSTALL_REGISTRY));
        messages.reset();
        Reset();
    }
}

TEST_F(MainWindowButtonsTest, ServiceExecutableOutsideTheInstallFolderIsNotWritten)
{
    // Executable values that step out of the install folder, are absolute or rooted, climb out
    // after entering bin, or are empty.
    const char* const unsafe[] = {"..\\..\\Windows\\evil.exe", "C:\\Windows\\evil.exe", "\\evil.exe",
                                  "bin\\..\\..\\x.exe", ""};
    for (const char* exe : unsafe) {
        SCOPED_TRACE(exe);
        Open();
        CGameLauncherWnd* w = Window();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameVersion.clear();
        runtime->m_enableAutoDown = 1;
        runtime->m_reserveGameSwitch = 1;
        runtime->m_autoDownPath = "D:\\Games\\";
        w->m_gameInfo.game_exe = exe;
        auto clicks = std::make_unique<CClickLog>(w->GetPaintManager());
        HKEY key = nullptr;
        // Removes any GameEXEPath left by an earlier case, so the check below sees only this
        // case's outcome.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\QARTEX", 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, L"GameEXEPath");
            RegCloseKey(key);
        }
        w->ShowStateButton(w->m_btnDownload);
        m_driver->PumpUntilIdle();
        std::wstring value;
        // The install folder is still written even though the executable value is refused.
        EXPECT_EQ(ERROR_SUCCESS, CRegistry().ReadString(L"SOFTWARE\\QARTEX", L"GameInstallPath", value));
        EXPECT_EQ(L"D:\\Games\\", value);
        EXPECT_NE(ERROR_SUCCESS, CRegistry().ReadString(L"SOFTWARE\\QARTEX", L"GameEXEPath", value));
        EXPECT_EQ(std::vector<std::wstring>{L"btn_download"}, clicks->clicks); // the download goes on
        const std::vector<std::string> failed = {"launcher_mainInterface.write_regedit.failed"};
        // Each refused value leaves a posted event with the registry-write failure id in the log.
        EXPECT_FALSE(OnlyIds(PostedEventIds(m_folder->Log()), failed).empty());
        clicks.reset();
        Reset();
    }
    // The collector is given up to 20000 ms to receive at least one failure event.
    ASSERT_TRUE(WaitForEvents(m_collector, {"launcher_mainInterface.write_regedit.failed"}, 20000));
    const std::optional<CEventPost> post =
        FindEvent(EventPosts(m_collector), "launcher_mainInterface.write_regedit.failed");
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ("SOFTWARE\\QARTEX", post->extensions["path"].asString());
    // rfind at position 0 returns 0 only when key_value starts with the given prefix.
    EXPECT_EQ(0u, post->extensions["key_value"].asString().rfind("GameEXEPath : ", 0));
}

// The messages of the log that remember a button for the automatic click.
std::vector<std::string> RememberLines(const CLauncherFolder& folder)
{
    // Keeps only the log messages that start with the remember prefix, tested with rfind at
    // position 0.
    std::vector<std::string> lines;
    for (const std::string& message : folder.LogMessages())
        if (message.rfind("设置自动执行按钮为：", 0) == 0) lines.push_back(message);
    return lines;
}

// Outside the internet-cafe channel the launcher never clicks by itself, so it remembers
// no button either.
TEST_F(MainWindowButtonsTest, OutsideTheCafeChannelNoButtonIsRemembered)
{
    Open();
    CGameLauncherWnd* w = Window();
    w->SetAutoExecuteBtn(w->m_btnDownload);
    EXPECT_EQ(nullptr, w->m_autoExecuteBtn.load());
    EXPECT_TRUE(RememberLines(*m_folder).empty());
}

namespace {

// An internet-cafe installation: the installer left the channel in its ad values, which
// the launcher reads once per process.
class MainWindowAutoExecuteTest : public MainWindowButtonsTest {
protected:
    void SetUp() override
    {
        // Written before the base SetUp opens the window, so the channel value is there when the
        // launcher first reads it.
        CRegistry().WriteString(L"SOFTWARE\\Yonder_VexaGameADInfo", L"adext_ad_params",
                                L"{\"pc_internet_channel\":\"1\"}");
        MainWindowButtonsTest::SetUp();
    }
};

} // namespace

TEST_F(MainWindowAutoExecuteTest, RememberedButtonIsClickedAtMostOnce)
{
    struct Case {
        const char* what;
        bool hidden;
        bool gameStarted;
        size_t clicks;
    } cases[] = {
        {"visible, before the game started", false, false, 1},
        {"hidden by then", true, false, 0},
        {"the game has started in this run", false, true, 0},
    };
    // The log line each automatic click writes; counting it checks clicks against log entries.
    const std::string line = "即将自动触发按钮，按钮：btn_startgame";
    const auto lines = [&] {
        const std::vector<std::string> messages = m_folder->LogMessages();
        return std::count(messages.begin(), messages.end(), line);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before opening, since the log accumulates across cases.
        const auto linesBefore = lines();
        HWND main = Open();
        CGameLauncherWnd* w = Window();
        CGameCilentRuntime::GetInstance()->m_reserveGameSwitch = 0;
        auto clicks = std::make_unique<CClickLog>(w->GetPaintManager());
        // In the hidden case the update button is shown, which hides btn_startgame.
        w->ShowStateButton(c.hidden ? w->m_btnUpdateGame : w->m_btnStartGame);
        w->m_btnStartGame->SetEnabled(true);
        w->m_gameStarted = c.gameStarted;
        // Set directly, bypassing SetAutoExecuteBtn and its log line.
        w->m_autoExecuteBtn = w->m_btnStartGame;
        m_driver->PostAndPump(main, WM_AUTO_EXECUTE);
        EXPECT_EQ(c.clicks, clicks->clicks.size());
        // The remembered button is forgotten after the message in every case, clicked or not, and
        // the auto-click flag is down again.
        EXPECT_EQ(nullptr, w->m_autoExecuteBtn.load());
        EXPECT_FALSE(w->m_isAutoClick);
        m_driver->PostAndPump(main, WM_AUTO_EXECUTE); // forgotten: nothing more
        EXPECT_EQ(c.clicks, clicks->clicks.size());
        // One log line per click, none when the click was refused.
        EXPECT_EQ(static_cast<long>(c.clicks), static_cast<long>(lines() - linesBefore));
        clicks.reset();
        Reset();
    }
}

// The first button remembered is the one clicked: a later one does not replace it, a null
// one does not wipe it, and once the game has started nothing is remembered any more.
TEST_F(MainWindowAutoExecuteTest, FirstRememberedButtonStaysUntilTheAutomaticClick)
{
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    w->SetAutoExecuteBtn(w->m_btnDownload);
    w->SetAutoExecuteBtn(w->m_btnStartGame);
    w->SetAutoExecuteBtn(nullptr);
    // The first remembered button stays; the later and null calls log nothing either.
    EXPECT_EQ(w->m_btnDownload, w->m_autoExecuteBtn.load());
    EXPECT_EQ(std::vector<std::string>{"设置自动执行按钮为：btn_download"}, RememberLines(*m_folder));

    w->ShowStateButton(w->m_btnStartGame); // the remembered button is hidden: no click
    m_driver->PostAndPump(main, WM_AUTO_EXECUTE);
    // Forgotten even though no click happened.
    EXPECT_EQ(nullptr, w->m_autoExecuteBtn.load());
    // With the slot empty again, a new button can be remembered.
    w->SetAutoExecuteBtn(w->m_btnStartGame);
    EXPECT_EQ(w->m_btnStartGame, w->m_autoExecuteBtn.load());

    w->ShowStateButton(w->m_btnDownload);
    m_driver->PostAndPump(main, WM_AUTO_EXECUTE);
    w->m_gameStarted = true;
    // After the game has started, the call is refused and the slot stays empty.
    w->SetAutoExecuteBtn(w->m_btnStartGame);
    EXPECT_EQ(nullptr, w->m_autoExecuteBtn.load());
    // Two lines: btn_download at first and btn_startgame after the forget; the refused call logs
    // none.
    EXPECT_EQ(2u, RememberLines(*m_folder).size());
}
