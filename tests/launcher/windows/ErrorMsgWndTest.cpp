/*
 * Tests CErrorMsgWnd on its own and through the main window's ShowErrorMsg. Each test opens the
 * fixture's main window and queues an answer with AnswerNextModal before any code that starts a
 * modal loop. While the box is shown, the answer callback records in m_seen what the box displays.
 * After the loop the test checks the return value, the fields of the box and window, the messages
 * posted and the event ids written to the launcher's log. An answer is a click on btnOk or
 * btnCancel, or a posted WM_CLOSE.
 */
#include "LauncherEvents.h"
#include "MainWindowProbe.h"
#include "dialogs/CErrorMsgWnd.h"
#include "support/MainWindowFixture.h"

#include <functional>
#include <memory>

using namespace DuiLib;

namespace {

// The show id is logged for every error pop-up. The retry id is logged when its retry is chosen.
const char kShowEvent[] = "launcher_mainInterface.download_error.show";
const char kRetryEvent[] = "launcher_mainInterface.try_again.click";

// ClosedByOwner presses neither button. The callback posts WM_CLOSE instead: to the main window in
// AnswerBox, and to the box itself in the mode test.
enum class Answer { Ok, Cancel, ClosedByOwner };

// Only labels SCOPED_TRACE output. Any value other than Ok or Cancel falls to the default name.
const char* AnswerName(Answer answer)
{
    switch (answer) {
    case Answer::Ok:
        return "OK";
    case Answer::Cancel:
        return "Cancel";
    default:
        return "closed by the main window";
    }
}

// What a box showed while its modal loop ran.
struct Seen {
    std::wstring ok;
    std::wstring cancel;
    std::wstring title;
    std::wstring message;
    std::wstring windowLine; // the snapshot's first line: class, caption, size
    // Whether the main window's plugin overlay was visible while the box ran.
    bool overlay = false;
    // The main window's m_errorWndHandle during the loop. The tests expect it to be set then and
    // cleared once ShowErrorMsg returns.
    HWND errorHandle = nullptr;
};

class ErrorMsgWndTest : public CMainWindowTest {
protected:
    // Answers the next modal loop after noting what its box shows.
    void AnswerBox(Answer answer, HWND main)
    {
        // answer and main are captured by value because the lambda runs later, inside the modal
        // loop that ShowErrorMsg starts.
        m_driver->AnswerNextModal([this, answer, main](HWND dialog) {
            m_seen.ok = ControlLine(*m_driver, dialog, L"btnOk");
            m_seen.cancel = ControlLine(*m_driver, dialog, L"btnCancel");
            m_seen.title = ControlLine(*m_driver, dialog, L"lbTitle");
            m_seen.message = ControlLine(*m_driver, dialog, L"lbMsg");
            const std::wstring snapshot = m_driver->Snapshot(dialog);
            // Keeps only the first line. If the snapshot has no newline, find returns npos and
            // substr takes the whole string.
            m_seen.windowLine = snapshot.substr(0, snapshot.find(L'\n'));
            // Read during the loop because the overlay is hidden again by the time ShowErrorMsg
            // returns, as the test checks after the call.
            m_seen.overlay = Window()->m_pluginWnd != nullptr && Window()->m_pluginWnd->IsVisible();
            m_seen.errorHandle = Window()->m_errorWndHandle;
            if (answer == Answer::Ok) return m_driver->Click(dialog, L"btnOk");
            if (answer == Answer::Cancel) return m_driver->Click(dialog, L"btnCancel");
            // Closes the owner rather than the box, then reports the answer as done so that the
            // close ends the box's loop.
            PostMessageW(main, WM_CLOSE, 0, 0);
            return true;
        });
    }

    Seen m_seen;
};

} // namespace

// Runs each SetMsgInfo mode (the retry and restart flags) against each answer and checks the
// ShowModal result, m_result and both chosen flags. For example, retry with Cancel gives 2 in both
// places and sets neither flag. A plain box closed by WM_CLOSE returns 0 and leaves m_result at
// -1. With both flags set, OK reads Restart Now and sets both flags.
TEST_F(ErrorMsgWndTest, BoxModesShowTheirButtonsAndEndWithTheirResult)
{
    struct Row {
        const char* box;
        bool retry;
        bool restart;
        Answer answer;
        const wchar_t* ok;
        const wchar_t* cancel;
        UINT result;
        int fieldResult;
        bool retryChosen;
        bool restartChosen;
    } rows[] = {
        {"plain", false, false, Answer::Ok, L"Button name=\"btnOk\" text=\"Confirm\"",
         L"Button name=\"btnCancel\" text=\"Cancel\" hidden", 1, 1, false, false},
        {"plain", false, false, Answer::ClosedByOwner, L"Button name=\"btnOk\" text=\"Confirm\"",
         L"Button name=\"btnCancel\" text=\"Cancel\" hidden", 0, -1, false, false},
        {"retry", true, false, Answer::Ok, L"Button name=\"btnOk\" text=\"Retry\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", 1, 1, true, false},
        {"retry", true, false, Answer::Cancel, L"Button name=\"btnOk\" text=\"Retry\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", 2, 2, false, false},
        {"restart", false, true, Answer::Ok, L"Button name=\"btnOk\" text=\"Restart Now\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", 1, 1, false, true},
        {"restart", false, true, Answer::Cancel, L"Button name=\"btnOk\" text=\"Restart Now\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", 2, 2, false, false},
        {"retry and restart", true, true, Answer::Ok, L"Button name=\"btnOk\" text=\"Restart Now\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", 1, 1, true, true},
    };
    // One main window serves every row. Each row creates a fresh box on the stack as that window's
    // child.
    HWND main = Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.box) + ", " + AnswerName(row.answer));
        CErrorMsgWnd box;
        box.SetMsgInfo(L"Title line", L"The message\r\nin two lines", row.retry, row.restart);
        HWND dialog = box.Create(main, L"Error", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
        ASSERT_NE(nullptr, dialog);
        // Every mode is expected to build with an empty error string.
        EXPECT_EQ(L"", box.GetBuildErrors());
        m_driver->AnswerNextModal([&](HWND shown) {
            m_seen.ok = ControlLine(*m_driver, shown, L"btnOk");
            m_seen.cancel = ControlLine(*m_driver, shown, L"btnCancel");
            m_seen.title = ControlLine(*m_driver, shown, L"lbTitle");
            m_seen.message = ControlLine(*m_driver, shown, L"lbMsg");
            if (row.answer == Answer::Ok) return m_driver->Click(shown, L"btnOk");
            if (row.answer == Answer::Cancel) return m_driver->Click(shown, L"btnCancel");
            // Unlike AnswerBox, WM_CLOSE goes to the box itself here.
            PostMessageW(shown, WM_CLOSE, 0, 0);
            return true;
        });
        const UINT result = box.ShowModal();
        EXPECT_EQ(row.result, result);
        // m_result differs from the ShowModal value only in the closed row: ShowModal returns 0
        // while the field stays -1.
        EXPECT_EQ(row.fieldResult, box.m_result);
        EXPECT_EQ(row.retryChosen, box.m_retryChosen);
        EXPECT_EQ(row.restartChosen, box.m_restartChosen);
        EXPECT_EQ(row.ok, m_seen.ok);
        EXPECT_EQ(row.cancel, m_seen.cancel);
        EXPECT_EQ(L"Label name=\"lbTitle\" text=\"Title line\"", m_seen.title);
        EXPECT_EQ(L"Label name=\"lbMsg\" text=\"The message\\r\\nin two lines\"", m_seen.message);
        // Each row uses up exactly the one answer it queued, so none is left over for the next
        // row.
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
    }
}

// ShowMsgBox returns nullptr when given a null parent. This is checked before any main window is
// opened.
TEST_F(ErrorMsgWndTest, ShowMsgBoxGivesItsOwnTextsInEitherLayoutAndNothingWithoutParent)
{
    EXPECT_EQ(nullptr, CErrorMsgWnd::ShowMsgBox(nullptr, L"t", L"m", L"Yes", L"No", 0));
    HWND main = Open();
    struct Row {
        int inset;
        Answer answer;
        UINT result;
        // The inset layout (1) is 800x600 and the default (0) is 640x280. The button texts come
        // from the call, not from the box's own Confirm and Retry labels.
        const wchar_t* windowLine;
    } rows[] = {
        {0, Answer::Ok, 1, L"Window class=\"CErrorMsgWnd\" title=\"Error\" size=640x280"},
        {0, Answer::Cancel, 2, L"Window class=\"CErrorMsgWnd\" title=\"Error\" size=640x280"},
        {1, Answer::Ok, 1, L"Window class=\"CErrorMsgWnd\" title=\"Error\" size=800x600"},
        {1, Answer::Cancel, 2, L"Window class=\"CErrorMsgWnd\" title=\"Error\" size=800x600"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("inset ") + std::to_string(row.inset) + ", " + AnswerName(row.answer));
        std::unique_ptr<CErrorMsgWnd> box =
            CErrorMsgWnd::ShowMsgBox(Window(), L"Delete?", L"Really delete the files?", L"Delete", L"Keep", row.inset);
        ASSERT_NE(nullptr, box);
        // The box's owner is the main window's handle, although ShowMsgBox was passed the window
        // object.
        EXPECT_EQ(main, GetWindowOwner(box->GetHWND()));
        EXPECT_EQ(L"", box->GetBuildErrors());
        m_driver->AnswerNextModal([&](HWND shown) {
            const std::wstring snapshot = m_driver->Snapshot(shown);
            m_seen.windowLine = snapshot.substr(0, snapshot.find(L'\n'));
            m_seen.ok = ControlLine(*m_driver, shown, L"btnOk");
            m_seen.cancel = ControlLine(*m_driver, shown, L"btnCancel");
            m_seen.message = ControlLine(*m_driver, shown, L"lbMsg");
            return m_driver->Click(shown, row.answer == Answer::Ok ? L"btnOk" : L"btnCancel");
        });
        EXPECT_EQ(row.result, box->ShowModal());
        EXPECT_EQ(row.windowLine, m_seen.windowLine);
        EXPECT_EQ(L"Button name=\"btnOk\" text=\"Delete\"", m_seen.ok);
        EXPECT_EQ(L"Button name=\"btnCancel\" text=\"Keep\"", m_seen.cancel);
        EXPECT_EQ(L"Label name=\"lbMsg\" text=\"Really delete the files?\"", m_seen.message);
    }
}

// Each centre is computed as (left+right)/2 with integer division. For example, a 1000-wide owner
// at x=0 has its centre at 500, and the box's midpoint must match it exactly.
TEST_F(ErrorMsgWndTest, BoxIsCentredOverItsOwnerAndIgnoresTheCaptionDoubleClick)
{
    HWND main = Open();
    CErrorMsgWnd box;
    box.SetMsgInfo(L"t", L"m", false, false);
    HWND dialog = box.Create(main, L"Error", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    RECT owner = {}, shown = {};
    GetWindowRect(main, &owner);
    GetWindowRect(dialog, &shown);
    EXPECT_EQ((owner.left + owner.right) / 2, (shown.left + shown.right) / 2);
    EXPECT_EQ((owner.top + owner.bottom) / 2, (shown.top + shown.bottom) / 2);
    // Sends WM_NCLBUTTONDBLCLK with hit-test 2 (HTCAPTION), a double click on the caption, which
    // would normally maximise a WS_OVERLAPPEDWINDOW. The box must stay open and must not be
    // zoomed.
    m_driver->PostAndPump(dialog, WM_NCLBUTTONDBLCLK, 2, 0);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_FALSE(IsZoomed(dialog));
}

// ShowErrorMsg(title, message, closeAfterwards, retry, retryRepairs) shows the box and then acts
// on the answer. For example, retry with Ok posts one WM_INIT_GAME_CONFIG, and retry-repairs with
// Ok posts one WM_REPAIR_GAME instead. A close by the owner, or closeAfterwards with any answer,
// leaves no main window and a quit message.
TEST_F(ErrorMsgWndTest, ShowErrorMsgActsOnTheAnswer)
{
    struct Row {
        const char* popup;
        bool closeAfterwards;
        bool retry;
        bool retryRepairs;
        Answer answer;
        const wchar_t* ok;
        const wchar_t* cancel;
        bool mainOpenAfter;
        int initGameConfig; // WM_INIT_GAME_CONFIG posted
        int repairGame;     // WM_REPAIR_GAME posted
    } rows[] = {
        {"plain", false, false, false, Answer::Ok, L"Button name=\"btnOk\" text=\"Confirm\"",
         L"Button name=\"btnCancel\" text=\"Cancel\" hidden", true, 0, 0},
        {"plain", false, false, false, Answer::ClosedByOwner, L"Button name=\"btnOk\" text=\"Confirm\"",
         L"Button name=\"btnCancel\" text=\"Cancel\" hidden", false, 0, 0},
        {"retry", false, true, false, Answer::Ok, L"Button name=\"btnOk\" text=\"Retry\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", true, 1, 0},
        {"retry", false, true, false, Answer::Cancel, L"Button name=\"btnOk\" text=\"Retry\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", true, 0, 0},
        {"retry", false, true, false, Answer::ClosedByOwner, L"Button name=\"btnOk\" text=\"Retry\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", false, 0, 0},
        {"retry-repairs", false, true, true, Answer::Ok, L"Button name=\"btnOk\" text=\"Retry\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", true, 0, 1},
        {"retry-repairs", false, true, true, Answer::Cancel, L"Button name=\"btnOk\" text=\"Retry\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", true, 0, 0},
        {"retry-repairs", false, true, true, Answer::ClosedByOwner, L"Button name=\"btnOk\" text=\"Retry\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", false, 0, 0},
        {"close afterwards", true, false, false, Answer::Ok, L"Button name=\"btnOk\" text=\"Confirm\"",
         L"Button name=\"btnCancel\" text=\"Cancel\" hidden", false, 0, 0},
        {"close afterwards", true, false, false, Answer::ClosedByOwner, L"Button name=\"btnOk\" text=\"Confirm\"",
         L"Button name=\"btnCancel\" text=\"Cancel\" hidden", false, 0, 0},
        {"close afterwards with retry", true, true, false, Answer::Ok, L"Button name=\"btnOk\" text=\"Retry\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", false, 0, 0},
        {"close afterwards with retry", true, true, false, Answer::Cancel, L"Button name=\"btnOk\" text=\"Retry\"",
         L"Button name=\"btnCancel\" text=\"Cancel\"", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.popup) + ", " + AnswerName(row.answer));
        // Each row opens its own main window and calls Reset at the end. m_seen is cleared so that
        // a row cannot pass on values left by the previous row.
        m_seen = Seen();
        HWND main = Open();
        // The folder's log keeps the lines of earlier rows, so the number of matching ids already
        // present is noted here and cut off below.
        const size_t eventsBefore = OnlyIds(PostedEventIds(m_folder->Log()), {kShowEvent, kRetryEvent}).size();
        // The message log is attached to this row's window's paint manager. It is released before
        // Reset drops that window.
        auto log = std::make_unique<CCustomMessageLog>(Window()->GetPaintManager());
        AnswerBox(row.answer, main);
        // A retry's version check fails against the fixture's refused service: its own
        // pop-up is cancelled.
        if (row.initGameConfig > 0) m_driver->AnswerNextModalWithClick(L"btnCancel");
        Window()->ShowErrorMsg(L"Download Failed", L"No route to the server", row.closeAfterwards, row.retry,
                               row.retryRepairs);
        // Whatever the answer, once ShowErrorMsg returns the error handle is null, m_canCloseNow
        // is true and the overlay is hidden.
        EXPECT_EQ(nullptr, Window()->m_errorWndHandle);
        EXPECT_TRUE(Window()->m_canCloseNow);
        EXPECT_FALSE(Window()->m_pluginWnd->IsVisible());
        // Pumping handles the posted WM_INIT_GAME_CONFIG, WM_REPAIR_GAME or close before the
        // workers are finished and the results are read.
        m_driver->PumpUntilIdle();
        EXPECT_TRUE(FinishWorkers(*m_driver));

        EXPECT_EQ(row.ok, m_seen.ok);
        EXPECT_EQ(row.cancel, m_seen.cancel);
        EXPECT_EQ(L"Label name=\"lbTitle\" text=\"Download Failed\"", m_seen.title);
        EXPECT_EQ(L"Label name=\"lbMsg\" text=\"No route to the server\"", m_seen.message);
        EXPECT_EQ(L"Window class=\"CErrorMsgWnd\" title=\"Error\" size=640x280", m_seen.windowLine);
        EXPECT_TRUE(m_seen.overlay);
        EXPECT_NE(nullptr, m_seen.errorHandle);
        // Rows with ClosedByOwner or closeAfterwards end with no main window and a quit message.
        // All other rows keep the window.
        EXPECT_EQ(row.mainOpenAfter, IsWindow(main) != FALSE);
        EXPECT_EQ(!row.mainOpenAfter, m_driver->QuitReceived());
        // Message counts are checked only for rows whose main window is still open.
        if (row.mainOpenAfter) {
            EXPECT_EQ(row.initGameConfig, log->Count(WM_INIT_GAME_CONFIG));
            EXPECT_EQ(row.repairGame, log->Count(WM_REPAIR_GAME));
        }
        const bool retried = row.initGameConfig + row.repairGame > 0;
        std::vector<std::string> expected = {kShowEvent};
        if (retried) expected.push_back(kRetryEvent);
        // For example, retry with Ok gives show, retry, show; retry-repairs with Ok gives show,
        // retry; and Cancel gives show alone.
        if (row.initGameConfig > 0) expected.push_back(kShowEvent); // the failed check's pop-up
        std::vector<std::string> posted = OnlyIds(PostedEventIds(m_folder->Log()), {kShowEvent, kRetryEvent});
        // Drops the ids logged before this row. eventsBefore was counted with the same filter, so
        // the slice lines up.
        posted.erase(posted.begin(), posted.begin() + static_cast<std::ptrdiff_t>(eventsBefore));
        EXPECT_EQ(expected, posted);
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        log.reset();
        Reset();
    }
}

// Checks the parameters that reach the collector for the show and retry events: exactly four keys,
// namely title, value, a boolean bretry and a non-negative integer cost. Non-ASCII text checks
// that the strings arrive unchanged.
TEST_F(ErrorMsgWndTest, ShowAndRetryEventsCarryTheTextsAndTheCost)
{
    HWND main = Open();
    AnswerBox(Answer::Ok, main);
    m_driver->AnswerNextModalWithClick(L"btnCancel"); // the retried check's failure
    Window()->ShowErrorMsg(L"Échec", L"Serveur injoignable (502)", false, true, false);
    m_driver->PumpUntilIdle();
    EXPECT_TRUE(FinishWorkers(*m_driver));
    // The posts are sent from their own threads, so the test waits up to 20 s for both ids to
    // arrive.
    ASSERT_TRUE(WaitForEvents(m_collector, {kShowEvent, kRetryEvent}, 20000));
    for (const char* id : {kShowEvent, kRetryEvent}) {
        SCOPED_TRACE(id);
        // EventPosts is read from the collector anew for each id.
        const std::optional<CEventPost> post = FindEvent(EventPosts(m_collector), id);
        ASSERT_TRUE(post.has_value());
        EXPECT_EQ("Échec", post->extensions["title"].asString()); // the first show is this pop-up's
        EXPECT_EQ("Serveur injoignable (502)", post->extensions["value"].asString());
        EXPECT_TRUE(post->extensions["bretry"].isBool());
        EXPECT_TRUE(post->extensions["bretry"].asBool());
        EXPECT_TRUE(post->extensions["cost"].isIntegral());
        EXPECT_GE(post->extensions["cost"].asInt64(), 0);
        EXPECT_EQ(4u, post->extensions.size());
    }
}

// An error raised while the settings dialog runs as a modal child. That dialog must be gone before
// the pop-up's own loop runs, and the main window may not close while the pop-up is up.
TEST_F(ErrorMsgWndTest, PopupRaisedUnderTheSettingsDialogClosesItFirst)
{
    HWND main = Open();
    CErrorMsgWnd settings; // a modal child of the main window stands in for the settings dialog
    settings.SetMsgInfo(L"settings", L"", false, false);
    HWND settingsHwnd = settings.Create(main, L"Settings", WS_VISIBLE | WS_POPUP, 0);
    bool settingsGoneUnderPopup = false;
    bool canCloseNowUnderPopup = true;
    // The outer answer runs inside the settings dialog's loop. It queues the pop-up's answer
    // before calling ShowErrorMsg so that the inner loop finds it waiting.
    m_driver->AnswerNextModal([&](HWND) {
        // A worker's failure reaches the main window while the settings dialog runs.
        m_driver->AnswerNextModal([&](HWND popup) {
            settingsGoneUnderPopup = IsWindow(settingsHwnd) == FALSE;
            canCloseNowUnderPopup = Window()->m_canCloseNow;
            return m_driver->Click(popup, L"btnOk");
        });
        Window()->ShowErrorMsg(L"Download Failed", L"x", false, false, false);
        return true;
    });
    // m_settingWndHandle holds the dialog's handle while it runs. The check below expects it to be
    // null afterwards.
    Window()->RunModalChild(settings, &Window()->m_settingWndHandle, nullptr);
    EXPECT_TRUE(settingsGoneUnderPopup);
    // m_canCloseNow is false while the pop-up runs. ShowErrorMsgActsOnTheAnswer checks that it is
    // true again after ShowErrorMsg returns.
    EXPECT_FALSE(canCloseNowUnderPopup);
    EXPECT_EQ(nullptr, Window()->m_settingWndHandle);
    m_driver->PumpUntilIdle();
    EXPECT_TRUE(IsWindow(main));
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
}
