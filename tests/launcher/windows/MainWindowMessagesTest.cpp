/*
 * Table-driven tests that post the launcher's custom messages to the main window, then check the
 * snapshot lines of chosen controls, the taskbar progress and any error pop-up. Row builds one
 * MessageRow, and WithTaskbar, WithTaskbarState, WithPopup and WithCancel each take a row by value
 * and return a changed copy, so they nest around Row. RunRows opens a fresh window for each row
 * and runs the row's setup on it. It arms a pop-up answer when one is expected, posts and pumps
 * the message, compares the results, and calls Reset before the next row. The remaining tests
 * drive the window directly: repair retry, unpack failure closing the launcher, tray commands, and
 * the mobile guide and pay entries.
 */
#include "LauncherEvents.h"
#include "MainWindowProbe.h"
#include "runtime/CGameCilentRuntime.h"
#include "runtime/FileMd5Item.h"
#include "support/MainWindowFixture.h"

#include <WinTaskbar.h>

#include <functional>
#include <memory>
#include <optional>

using namespace DuiLib;

namespace {

using RowSetup = std::function<void(CGameLauncherWnd*)>;

// One custom message with sample parameters and what the window shows afterwards.
struct MessageRow {
    // Passed to SCOPED_TRACE, so a failed expectation names the row it came from.
    const char* what = "";
    // Optional; runs on the newly opened window before the message is posted, to put the window in
    // the state the message acts on.
    RowSetup setup;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Each line must contain name="...", because RunRows cuts the control name out of it to fetch
    // that control's current line.
    std::vector<std::wstring> lines; // snapshot lines of the controls that matter
    // Read only when taskbarState is also set, since RunRows reads the taskbar only then;
    // WithTaskbar sets both.
    std::optional<int> taskbarValue; // the taskbar's value of 100
    // When set, RunRows asserts that the taskbar progress can be read and compares its state with
    // this one.
    std::optional<TBPFLAG> taskbarState;
    // The error pop-up the message raises (answered with OK); empty when none.
    std::wstring popupTitle;
    std::wstring popupMessage;
    // When true, RunRows arms a modal answer before posting and compares the captured title and
    // message lines.
    bool popup = false;
    // Name of the control clicked in the pop-up; WithCancel switches it from btnOk to btnCancel.
    const wchar_t* popupAnswer = L"btnOk";
};

// The row carries no taskbar or pop-up expectation; setup defaults to none, and RunRows then skips
// it.
MessageRow Row(const char* what, UINT message, WPARAM wParam, LPARAM lParam, std::vector<std::wstring> lines,
               RowSetup setup = nullptr)
{
    MessageRow row;
    row.what = what;
    row.setup = std::move(setup);
    row.message = message;
    row.wParam = wParam;
    row.lParam = lParam;
    row.lines = std::move(lines);
    return row;
}

// Expects normal progress with value completed out of a total of 100; for example, value 60 means
// completed 60 and total 100.
MessageRow WithTaskbar(MessageRow row, int value)
{
    row.taskbarValue = value;
    row.taskbarState = TBPF_NORMAL;
    return row;
}

// Sets only the state, so completed and total are not compared; the failed download row uses this
// with TBPF_ERROR.
MessageRow WithTaskbarState(MessageRow row, TBPFLAG state)
{
    row.taskbarState = state;
    return row;
}

// An empty title means the title label is expected to have no text attribute at all.
MessageRow WithPopup(MessageRow row, std::wstring title, std::wstring message)
{
    row.popup = true;
    row.popupTitle = std::move(title);
    row.popupMessage = std::move(message);
    return row;
}

// The pop-up is answered with Cancel (a retry would start a version check).
MessageRow WithCancel(MessageRow row)
{
    row.popupAnswer = L"btnCancel";
    return row;
}

// RunRows uses the window that the base fixture opens and resets through Open, Window and Reset,
// and drives it through m_driver.
class MainWindowMessagesTest : public CMainWindowStateTest {
protected:
    void RunRows(const std::vector<MessageRow>& rows)
    {
        for (const MessageRow& row : rows) {
            SCOPED_TRACE(row.what);
            // Every row gets its own window; the Reset at the end of the loop is what lets the
            // next Open start clean.
            HWND main = Open();
            ASSERT_NE(nullptr, main);
            CGameLauncherWnd* w = Window();
            if (row.setup) row.setup(w);
            std::wstring title, message;
            if (row.popup) {
                // The answer must be armed before posting, because the pop-up is modal and opens
                // while the message is being handled. The callback reads the pop-up's labels
                // before clicking, since the pop-up is gone afterwards.
                m_driver->AnswerNextModal([&](HWND popup) {
                    title = ControlLine(*m_driver, popup, L"lbTitle");
                    message = ControlLine(*m_driver, popup, L"lbMsg");
                    return m_driver->Click(popup, row.popupAnswer);
                });
            }
            m_driver->PostAndPump(main, row.message, row.wParam, row.lParam);
            for (const std::wstring& expected : row.lines) {
                // For L"Label name=\"label_perent\" text=\"60%\"", name=" starts at 6, so
                // nameStart is 12. The substring up to the next quote is label_perent.
                const size_t nameStart = expected.find(L"name=\"") + 6;
                const std::wstring name = expected.substr(nameStart, expected.find(L'"', nameStart) - nameStart);
                EXPECT_EQ(expected, ControlLine(*m_driver, main, name));
            }
            // The taskbar is checked only for rows that set a state.
            if (row.taskbarState) {
                TBPFLAG state = TBPF_NOPROGRESS;
                ULONGLONG completed = 0, total = 0;
                ASSERT_TRUE(Win32TaskbarProgress(main, &state, &completed, &total));
                EXPECT_EQ(*row.taskbarState, state);
                if (row.taskbarValue) {
                    EXPECT_EQ(static_cast<ULONGLONG>(*row.taskbarValue), completed);
                    // Progress is always given to the taskbar as a count out of 100.
                    EXPECT_EQ(100u, total);
                }
            }
            if (row.popup) {
                // For a row with an empty popupTitle, such as the HTTP failure row, this expects
                // Label name="lbTitle" with no text.
                EXPECT_EQ(L"Label name=\"lbTitle\"" +
                              (row.popupTitle.empty() ? L"" : L" text=\"" + row.popupTitle + L"\""),
                          title);
                EXPECT_EQ(L"Label name=\"lbMsg\" text=\"" + row.popupMessage + L"\"", message);
            }
            // No pop-up may be left without an answer after the message.
            EXPECT_TRUE(m_driver->UnansweredModals().empty());
            // Whatever the message, at most one of the main state buttons may be shown.
            EXPECT_LE(ShownMainButtons(*m_driver, main).size(), 1u);
            Reset();
        }
    }
};

} // namespace

TEST_F(MainWindowMessagesTest, DownloadAndUnpackProgressShowTheirTexts)
{
    // With one of two packages already unpacked, a report of 50 for the second is expected as 75,
    // which is (1 × 100 + 50) / 2.
    const RowSetup unpackOneOfTwo = [](CGameLauncherWnd* w) {
        w->m_unpackedCount = 1;
        w->m_packageCount = 2;
    };
    // With both packages counted, a further report of 100 would give (2 × 100 + 100) / 2 = 150,
    // yet the row expects the bar to stay at 100.
    const RowSetup unpackedAll = [](CGameLauncherWnd* w) {
        w->m_unpackedCount = 2;
        w->m_packageCount = 2;
    };
    // Without a running transfer, the download row expects speed 0.00b/s and a time label without
    // text. Without counted packages, an unpack report of 30 is shown unchanged.
    RunRows({
        WithTaskbar(Row("download at 60 percent, no transfer running", WM_GAME_DOWNLOAD_PROGRESS, 60, 0,
                        {L"Label name=\"label_perent\" text=\"60%\"", L"Slider name=\"down_progress\" hidden value=60",
                         L"Label name=\"label_speed\" text=\"0.00b/s\"", L"Label name=\"label_time\""}),
                    60),
        WithTaskbar(
            Row("download complete", WM_GAME_DOWNLOAD_PROGRESS, 100, 0,
                {L"Label name=\"label_perent\" text=\"100%\"", L"Slider name=\"down_progress\" hidden value=100"}),
            100),
        Row("second of two packages half unpacked", WM_UNCOMPRESS_PROGRESS, 50, 0,
            {L"Slider name=\"uncompress_progress\" hidden value=75",
             L"Label name=\"label_uncompress\" text=\"Extracting: 75%\" hidden"},
            unpackOneOfTwo),
        Row("a report past the last package stays at 100", WM_UNCOMPRESS_PROGRESS, 100, 0,
            {L"Slider name=\"uncompress_progress\" hidden value=100",
             L"Label name=\"label_uncompress\" text=\"Extracting: 100%\" hidden"},
            unpackedAll),
        Row("unpack without a counted package", WM_UNCOMPRESS_PROGRESS, 30, 0,
            {L"Slider name=\"uncompress_progress\" hidden value=30",
             L"Label name=\"label_uncompress\" text=\"Extracting: 30%\" hidden"}),
    });
}

TEST_F(MainWindowMessagesTest, RepairProgressSpeedAndTimeShowTheirTexts)
{
    // The check label is built from this prefix, then "done / total ".
    const RowSetup checking = [](CGameLauncherWnd* w) { w->m_repairCheckText = L"Checking resources"; };
    // Two files to repair with none done: the first item done shows 1 / 2, with the repair bar
    // still at 0.
    const RowSetup twoFiles = [](CGameLauncherWnd* w) { w->m_repairFiles.resize(2); };
    // With one of two done, the next item done is expected to show 2 / 2 and put the bar and
    // taskbar at 100.
    const RowSetup oneOfTwoDone = [](CGameLauncherWnd* w) {
        w->m_repairFiles.resize(2);
        w->m_repairDoneCount = 1;
    };
    // 3 of 8 gives 37, since 37.5 is cut to an integer, and 0 of 0 gives 0. 1024 bytes a second
    // stays in B/s while 1025 becomes 1.00KB/s, so units change only above 1024. 86400 and 89999
    // seconds show as hours, 24:00:00 and 24:59:59, while 90000 shows Over 1d. A negative time
    // leaves both labels without text.
    RunRows({
        Row("three of eight checked", WM_REPAIR_CHECK_PROGRESS, 3, 8,
            {L"Slider name=\"uncompress_progress\" hidden value=37",
             L"Label name=\"label_repair_game\" text=\"Checking resources 3 / 8 \" hidden"},
            checking),
        Row("an empty version file", WM_REPAIR_CHECK_PROGRESS, 0, 0,
            {L"Slider name=\"uncompress_progress\" hidden value=0",
             L"Label name=\"label_repair_game\" text=\"Checking resources 0 / 0 \" hidden"},
            checking),
        Row("repair size", WM_REPAIR_SIZE_TEXT, reinterpret_cast<WPARAM>(new std::wstring(L"1.50MB")), 0,
            {L"Label name=\"label_repair_size\" text=\"1.50MB\""}),
        WithTaskbar(
            Row("repair at 42 percent", WM_REPAIR_PROGRESS, 42, 0,
                {L"Label name=\"label_perent\" text=\"42%\"", L"Slider name=\"down_progress\" hidden value=42"}),
            42),
        Row("1024 bytes a second, exactly a day left", WM_REPAIR_SPEED, 1024, 86400,
            {L"Label name=\"label_speed\" text=\"1024.00B/s\"", L"Label name=\"label_time\" text=\"24:00:00\""}),
        Row("just over a kilobyte, 24 hours 59 minutes left", WM_REPAIR_SPEED, 1025, 89999,
            {L"Label name=\"label_speed\" text=\"1.00KB/s\"", L"Label name=\"label_time\" text=\"24:59:59\""}),
        Row("just over a megabyte, 25 hours left", WM_REPAIR_SPEED, 1048577, 90000,
            {L"Label name=\"label_speed\" text=\"1.00MB/s\"", L"Label name=\"label_time\" text=\"Over 1d\""}),
        Row("a negative time changes nothing", WM_REPAIR_SPEED, 5000, -1,
            {L"Label name=\"label_speed\"", L"Label name=\"label_time\""}),
        Row("first of two files repaired", WM_REPAIR_ITEM_DONE, 0, 0,
            {L"Label name=\"label_repair_num\" text=\"1 / 2 \"", L"Slider name=\"down_progress\" hidden value=0"},
            twoFiles),
        WithTaskbar(
            Row("last of two files repaired", WM_REPAIR_ITEM_DONE, 0, 0,
                {L"Label name=\"label_repair_num\" text=\"2 / 2 \"", L"Slider name=\"down_progress\" hidden value=100"},
                oneOfTwoDone),
            100),
    });
}

TEST_F(MainWindowMessagesTest, WorkerRequestsForButtonsAndTheVersionLine)
{
    // Starts disabled, so the paused row shows that the message enables the Resume button again.
    const RowSetup continueDisabled = [](CGameLauncherWnd* w) { w->m_btnContinueDownload->SetEnabled(false); };
    // Starts enabled, so a wParam of 0 is seen to disable the play button.
    const RowSetup playEnabled = [](CGameLauncherWnd* w) { w->m_btnStartGame->SetEnabled(true); };
    // Sets the text the version line is expected to show and hides the line first, so the checking
    // row proves the message shows it.
    const RowSetup checkingText = [](CGameLauncherWnd* w) {
        w->m_checkingText = L"Checking the game version";
        w->m_labelCompareMd5->SetVisible(false);
    };
    // For the version-check message, wParam 0 shows the Unavailable button disabled and hides the
    // version line, while 1 shows the line and keeps play disabled.
    RunRows({
        Row("download paused", WM_GAME_DOWNLOAD_PAUSED, 0, 0,
            {L"Button name=\"btn_continuedownload\" text=\"Resume\" hidden"}, continueDisabled),
        Row("play button enabled", WM_PLAY_BUTTON_ENABLE, 1, 0, {L"Button name=\"btn_startgame\" text=\"Play Now\""}),
        Row("play button disabled", WM_PLAY_BUTTON_ENABLE, 0, 0,
            {L"Button name=\"btn_startgame\" text=\"Play Now\" disabled"}, playEnabled),
        Row("version check: no download possible", WM_VERSION_CHECK_UI, 0, 0,
            {L"Label name=\"label_compremd5\" hidden", L"Button name=\"btn_cannotdown\" text=\"Unavailable\" disabled",
             L"Button name=\"btn_startgame\" text=\"Play Now\" hidden disabled"}),
        Row("version check: checking", WM_VERSION_CHECK_UI, 1, 0,
            {L"Label name=\"label_compremd5\" text=\"Checking the game version\"",
             L"Button name=\"btn_startgame\" text=\"Play Now\" disabled",
             L"Button name=\"btn_cannotdown\" text=\"Unavailable\" hidden disabled"},
            [&](CGameLauncherWnd* w) {
                // The checking row combines both setups, so it shows play going from enabled to
                // disabled.
                checkingText(w);
                playEnabled(w);
            }),
    });
}

TEST_F(MainWindowMessagesTest, ReservationStateShowsTheReserveButtonOnlyWithoutAGame)
{
    // Clears the runtime singleton's game version and reservation switch and shows the path
    // chooser; every row expects the chooser hidden afterwards.
    const RowSetup notInstalled = [](CGameLauncherWnd* w) {
        CGameCilentRuntime::GetInstance()->m_gameVersion.clear();
        CGameCilentRuntime::GetInstance()->m_reserveGameSwitch = 0;
        w->m_choosePathHL->SetVisible(true);
    };
    // Starts from notInstalled, so values left in the singleton by earlier rows are overwritten,
    // and then sets the switch to 1, which should give Pre-registered.
    const RowSetup reserved = [&](CGameLauncherWnd* w) {
        notInstalled(w);
        CGameCilentRuntime::GetInstance()->m_reserveGameSwitch = 1;
    };
    // Once a version is present, the reserve button is expected hidden and play shown but
    // disabled.
    const RowSetup installed = [&](CGameLauncherWnd* w) {
        notInstalled(w);
        CGameCilentRuntime::GetInstance()->m_gameVersion = L"1.0.0";
    };
    RunRows({
        Row("not pre-registered", WM_RESERVE_STATE, 0, 0,
            {L"HorizontalLayout name=\"choosepathHL\" hidden",
             L"Button name=\"btn_featuredown\" text=\"Pre-register\" tooltip=\"Pre-register\"",
             L"Button name=\"btn_startgame\" text=\"Play Now\" hidden disabled"},
            notInstalled),
        Row("pre-registered", WM_RESERVE_STATE, 0, 0,
            {L"HorizontalLayout name=\"choosepathHL\" hidden",
             L"Button name=\"btn_featuredown\" text=\"Pre-registered\" tooltip=\"Pre-registered\""},
            reserved),
        Row("a game is installed", WM_RESERVE_STATE, 0, 0,
            {L"HorizontalLayout name=\"choosepathHL\" hidden",
             L"Button name=\"btn_featuredown\" text=\"Pre-register\" hidden",
             L"Button name=\"btn_startgame\" text=\"Play Now\" disabled"},
            installed),
    });
}

TEST_F(MainWindowMessagesTest, FailuresRaiseThePopupAndLeaveTheirState)
{
    // The stored error text is what the pop-up is expected to show. The Resume button starts
    // disabled, so the row shows the failure enabling it again.
    const RowSetup downloadFailed = [](CGameLauncherWnd* w) {
        w->m_downloadErrorText = L"Download failed due to network error : 28";
        w->m_btnContinueDownload->SetEnabled(false);
        w->m_isIdle = 0;
    };
    // A repair in progress: its label and the unpack bar at 40 are shown, play is disabled and the
    // percent label reads 40%. Success enables play and clears the percent label, but leaves the
    // bar at 40. A failed result or item keeps play disabled. A config failure puts the bar at 0
    // and enables play.
    const RowSetup repairRunning = [](CGameLauncherWnd* w) {
        w->m_labelRepairGame->SetVisible(true);
        w->m_uncompressProgress->SetVisible(true);
        w->m_uncompressProgress->SetValue(40);
        w->m_btnStartGame->SetEnabled(false);
        w->m_labelPercent->SetText(L"40%");
    };
    // The HTTP row carries 502 in lParam, which appears in the message. It is answered with
    // Cancel, and it expects a title without text.
    RunRows({
        WithPopup(WithTaskbarState(Row("package download failed", WM_GAME_DOWNLOAD_FAILED, 0, 0,
                                       {L"Button name=\"btn_continuedownload\" text=\"Resume\"",
                                        L"Label name=\"label_speed\" hidden"},
                                       downloadFailed),
                                   TBPF_ERROR),
                  L"Download Failed", L"Download failed due to network error : 28"),
        WithCancel(WithPopup(Row("no host answered", WM_HTTP_REQUEST_FAILED, 0, 502, {}), L"",
                             L"Server connection failed. Please check your network and try again (502).")),
        WithPopup(Row("repair done", WM_REPAIR_RESULT, 0, 0,
                      {L"Label name=\"label_perent\"", L"Slider name=\"uncompress_progress\" hidden value=40",
                       L"Label name=\"label_repair_game\" hidden", L"Button name=\"btn_startgame\" text=\"Play Now\""},
                      repairRunning),
                  L"Resource Repair", L"Repair complete. All game files are intact."),
        WithPopup(Row("repair failed", WM_REPAIR_RESULT, 0, 1,
                      {L"Label name=\"label_perent\"", L"Label name=\"label_repair_game\" hidden",
                       L"Button name=\"btn_startgame\" text=\"Play Now\" disabled"},
                      repairRunning),
                  L"Resource Repair", L"Some files could not be repaired. Please check your network and try again."),
        WithPopup(Row("one repaired file failed", WM_REPAIR_ITEM_FAILED, 0, 0,
                      {L"Label name=\"label_repair_game\" hidden",
                       L"Button name=\"btn_startgame\" text=\"Play Now\" disabled"},
                      repairRunning),
                  L"Resource Repair", L"Some files could not be repaired. Please check your network and try again."),
        WithPopup(
            Row("version file not fetched", WM_REPAIR_CONFIG_FAILED, 0, 0,
                {L"Label name=\"label_repair_game\" hidden", L"Slider name=\"uncompress_progress\" hidden value=0",
                 L"Button name=\"btn_startgame\" text=\"Play Now\""},
                repairRunning),
            L"Resource Repair", L"Failed to get the list of game files. Please check your network and try again."),
    });
}

TEST_F(MainWindowMessagesTest, RepairRetryRepairsAgainAndTheDoneEventsComeInOrder)
{
    HWND main = Open();
    // Records the custom messages the window handles from here on.
    CCustomMessageLog log(Window()->GetPaintManager());
    m_driver->AnswerNextModalWithClick(L"btnOk"); // Retry
    m_driver->PostAndPump(main, WM_REPAIR_CONFIG_FAILED);
    // Choosing Retry on the config-failure pop-up asks once for a repair and not for a new game
    // config, and it leaves the window idle.
    EXPECT_EQ(1, log.Count(WM_REPAIR_GAME));
    EXPECT_EQ(0, log.Count(WM_INIT_GAME_CONFIG));
    EXPECT_EQ(1, Window()->m_isIdle);

    m_driver->AnswerNextModalWithClick(L"btnOk");
    // lParam 0 is the successful result, as in the Repair complete row above.
    m_driver->PostAndPump(main, WM_REPAIR_RESULT, 0, 0);
    const std::vector<std::string> repairEvents = {"repaire_game_files.windows.view",
                                                   "repaire_game_files.complete.click"};
    // OnlyIds keeps only these ids in their logged order, so equality checks both order and that
    // each appears once.
    EXPECT_EQ(repairEvents, OnlyIds(PostedEventIds(m_folder->Log()), repairEvents));
    ASSERT_TRUE(WaitForEvents(m_collector, repairEvents, 20000));
    for (const std::string& id : repairEvents) {
        const std::optional<CEventPost> post = FindEvent(EventPosts(m_collector), id);
        ASSERT_TRUE(post.has_value());
        // Each delivered post carries type 1 and an integral cost.
        EXPECT_EQ(1, post->extensions["type"].asInt());
        EXPECT_TRUE(post->extensions["cost"].isIntegral());
    }
    EXPECT_EQ(1, UiFlashCount(main));
    // Starts as TBPF_NORMAL, so reading TBPF_NOPROGRESS shows that the call wrote the state.
    TBPFLAG state = TBPF_NORMAL;
    ASSERT_TRUE(Win32TaskbarProgress(main, &state, nullptr, nullptr));
    EXPECT_EQ(TBPF_NOPROGRESS, state);
}

// The pop-up says why the unpack failed; once it is dismissed the launcher closes, with
// the package file, the queues and the records as they were for the next start.
TEST_F(MainWindowMessagesTest, UnpackFailureShowsWhyAndClosesTheLauncherWhenDismissed)
{
    // The unpack queue and records below point into this folder.
    CGameCilentRuntime::GetInstance()->m_gameSavePath = L"C:\\Games\\QARTEX Game\\";
    // uncompressedSize is in bytes: 1048576 × 1e12 bytes is reported as 1000000000000.0MB to free.
    // An update with room enough gets the same notice as a new install.
    struct Case {
        const char* what;
        double uncompressedSize;
        int isUpdate;
        const wchar_t* title;
        const wchar_t* message;
    } cases[] = {
        {"more than the drive holds", 1048576.0 * 1e12, 0, L"Failed to install",
         L"Insufficient disk space. Please free up 1000000000000.0MB and try again."},
        {"room enough", 1048576.0, 0, L"Notice", L"Failed to install the game files. Please try again."},
        {"an update patch", 1048576.0, 1, L"Notice", L"Failed to install the game files. Please try again."},
    };
    const std::vector<std::wstring> unpackQueue = {L"C:\\Games\\QARTEX Game\\QARTEX_1.0.0.7z"};
    const std::vector<FileMd5Item> records = {
        FileMd5Item{"https://dl.example.com/QARTEX_0.9.0.7z", "C:\\Games\\QARTEX Game\\QARTEX_0.9.0.7z", "ABC"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND main = Open();
        CGameLauncherWnd* w = Window();
        // A queued package whose size decides between the disk-space message and the general
        // install notice.
        w->m_package.url = "https://dl.example.com/QARTEX_1.0.0.7z";
        w->m_package.uncompressedSize = c.uncompressedSize;
        w->m_package.queued = true;
        w->m_isUpdate = c.isUpdate;
        w->m_unpackQueue = unpackQueue;
        w->m_unpackRecords = records;
        w->ShowStateButton(w->m_btnStartGame);
        std::wstring title, message;
        bool openWhileShown = false;
        // Records whether the main window still exists while the pop-up shows, which proves the
        // launcher closes only after it is dismissed.
        m_driver->AnswerNextModal([&](HWND popup) {
            title = ControlLine(*m_driver, popup, L"lbTitle");
            message = ControlLine(*m_driver, popup, L"lbMsg");
            openWhileShown = IsWindow(main) != FALSE;
            return m_driver->Click(popup, L"btnOk");
        });
        m_driver->PostAndPump(main, WM_UNCOMPRESS_FAILED);
        EXPECT_EQ(std::wstring(L"Label name=\"lbTitle\" text=\"") + c.title + L"\"", title);
        EXPECT_EQ(std::wstring(L"Label name=\"lbMsg\" text=\"") + c.message + L"\"", message);
        EXPECT_TRUE(openWhileShown);
        EXPECT_FALSE(IsWindow(main));
        EXPECT_TRUE(m_driver->QuitReceived());
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        // After closing, the download queue is empty, but the unpack queue, the queued flag and
        // the records are as they were set.
        EXPECT_TRUE(w->m_downloadQueue.empty());
        EXPECT_EQ(unpackQueue, w->m_unpackQueue);
        EXPECT_TRUE(w->m_package.queued);
        ASSERT_EQ(1u, w->m_unpackRecords.size());
        EXPECT_EQ(records[0].strurl, w->m_unpackRecords[0].strurl);
        Reset();
    }
}

TEST_F(MainWindowMessagesTest, TrayMessagesShowOrCloseTheWindow)
{
    HWND main = Open();
    // Hidden, then shown by a left-button-up tray notification.
    ShowWindow(main, SW_HIDE);
    m_driver->PostAndPump(main, WM_TRAY_NOTIFY, 0, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(main));
    ShowWindow(main, SW_MINIMIZE);
    // Menu command 2 restores the minimised window, and command 7 leaves it open. Command 1
    // destroys it and a quit message follows.
    m_driver->PostAndPump(main, WM_TRAY_MENU_COMMAND, 2, 0);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_FALSE(IsIconic(main));
    m_driver->PostAndPump(main, WM_TRAY_MENU_COMMAND, 7, 0);
    EXPECT_TRUE(IsWindow(main));
    m_driver->PostAndPump(main, WM_TRAY_MENU_COMMAND, 1, 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(m_driver->QuitReceived());
}

TEST_F(MainWindowMessagesTest, MobileGuideAndPaymentEntryShowOnlyWhatTheyHaveAndReportOnlyThat)
{
    const char kGuideShow[] = "launcher_resourceNew.mobileGame_downloadGuide.show";
    const char kPayShow[] = "launcher_resourceNew.webpay.show";
    struct Case {
        const char* what;
        bool guideEnabled;
        bool payPictureThere;
    } cases[] = {
        {"nothing offered", false, false},
        {"both offered", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The event log keeps posts from earlier cases, so its count is taken first and that
        // prefix is dropped below.
        const size_t before = OnlyIds(PostedEventIds(m_folder->Log()), {kGuideShow, kPayShow}).size();
        HWND main = Open();
        CGameLauncherWnd* w = Window();
        w->m_mobileGuide.enable = c.guideEnabled;
        w->m_mobileGuide.id = "guide-7";
        w->m_mobileGuide.href = "https://m.example.com/app";
        // The third field is the local picture path that the case may write. The first, second and
        // fifth fields reappear below as url, img_url and id.
        w->m_webPay = {"https://pay.example.com/", "https://img.example.com/pay.png", "C:\\pay\\pay.png", "", "pay-3"};
        // The pay button is expected to show only when this file exists, with the file as its hot
        // image.
        if (c.payPictureThere) m_box.WriteFile(L"C:\\pay\\pay.png", "picture");
        m_driver->PostAndPump(main, WM_MOBILE_GUIDE_READY);
        m_driver->PostAndPump(main, WM_PAY_IMAGE_READY);
        // The entry stays hidden whether or not it is offered; only its show event differs.
        EXPECT_FALSE(Window()->m_mobileTips->IsVisible());
        EXPECT_EQ(c.payPictureThere, Window()->m_webPayBtn->IsVisible());
        if (c.payPictureThere) {
            EXPECT_EQ(L"file='C:\\pay\\pay.png'", std::wstring(w->m_webPayBtn->GetAttribute(L"hotimage").c_str()));
        }
        std::vector<std::string> posted = OnlyIds(PostedEventIds(m_folder->Log()), {kGuideShow, kPayShow});
        // Leaves only the show events posted in this case.
        posted.erase(posted.begin(), posted.begin() + static_cast<std::ptrdiff_t>(before));
        std::vector<std::string> expected;
        if (c.guideEnabled) expected.push_back(kGuideShow);
        if (c.payPictureThere) expected.push_back(kPayShow);
        EXPECT_EQ(expected, posted);
        Reset();
    }
    // Both events came from the second case; the collector must receive them with the guide's and
    // the pay entry's id and addresses.
    ASSERT_TRUE(WaitForEvents(m_collector, {kGuideShow, kPayShow}, 20000));
    const std::optional<CEventPost> guide = FindEvent(EventPosts(m_collector), kGuideShow);
    ASSERT_TRUE(guide.has_value());
    EXPECT_EQ("guide-7", guide->extensions["id"].asString());
    EXPECT_EQ("https://m.example.com/app", guide->extensions["url"].asString());
    const std::optional<CEventPost> pay = FindEvent(EventPosts(m_collector), kPayShow);
    ASSERT_TRUE(pay.has_value());
    EXPECT_EQ("pay-3", pay->extensions["id"].asString());
    EXPECT_EQ("https://pay.example.com/", pay->extensions["url"].asString());
    EXPECT_EQ("https://img.example.com/pay.png", pay->extensions["img_url"].asString());
}
