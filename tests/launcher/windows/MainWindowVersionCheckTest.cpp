/*
 * Starts the main window's version check, through InitGameConfig or on window init when
 * m_checkOnInit is set, against a service that refuses every connection. The tests check the state
 * a new check clears and the failure pop-up a failed check raises. They also cover what reaches
 * the window when two checks overlap or the window closes first. Each pop-up is answered with
 * btnCancel, and FinishWorkers waits for the check's workers before messages and logged events are
 * counted.
 */
#include "MainWindowProbe.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

using namespace DuiLib;

namespace {

// The fixture's service refuses every connection, so each check ends without an answer.
class MainWindowVersionCheckTest : public CMainWindowStateTest {};

} // namespace

TEST_F(MainWindowVersionCheckTest, StartShowsTheCheckAndThrowsAwayTheEarlierRoad)
{
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    // An earlier road seeded half done, 1.3.0 over 1.2.0, so that InitGameConfig's reset shows in
    // each field.
    CGameCilentRuntime::GetInstance()->m_gameVersion = L"1.2.0";
    CGameCilentRuntime::GetInstance()->m_gameSavePath = L"C:\\Games\\QARTEX Game\\";
    w->m_totalDownloadSize = 4096;
    w->m_downloadedSize = 1024;
    w->m_packageCount = 2;
    w->m_unpackedCount = 1;
    w->m_downloadQueue = {"https://dl.example.com/a.7z"};
    w->m_unpackQueue = {L"C:\\Games\\QARTEX Game\\a.7z"};
    w->m_package.url = "https://dl.example.com/a.7z";
    w->m_gameInfo.game_version = "1.3.0";
    w->m_labelPercent->SetText(L"50%");
    w->ShowStateButton(w->m_btnStopDownload);

    // Queued before the call, since the check's failure pop-up is modal.
    m_driver->AnswerNextModalWithClick(L"btnCancel"); // the check's failure
    w->InitGameConfig();
    EXPECT_EQ(0, w->m_totalDownloadSize);
    EXPECT_EQ(0, w->m_downloadedSize);
    EXPECT_EQ(0, w->m_packageCount);
    EXPECT_EQ(0, w->m_unpackedCount);
    EXPECT_TRUE(w->m_downloadQueue.empty());
    EXPECT_TRUE(w->m_unpackQueue.empty());
    EXPECT_EQ("", w->m_package.url);
    EXPECT_EQ(-1, w->m_package.kind);
    EXPECT_EQ("", w->m_gameInfo.game_version);
    EXPECT_EQ(std::vector<std::wstring>{L"btn_startgame"}, ShownMainButtons(*m_driver, main));
    EXPECT_EQ(L"Button name=\"btn_startgame\" text=\"Play Now\" disabled",
              ControlLine(*m_driver, main, L"btn_startgame"));
    // The latest version reads N/A because the game info version was cleared.
    EXPECT_EQ(L"Label name=\"lab_step\" text=\"Current Version: 1.2.0 Latest Version: N/A\"",
              ControlLine(*m_driver, main, L"lab_step"));
    EXPECT_EQ(L"Label name=\"label_perent\"", ControlLine(*m_driver, main, L"label_perent"));
    EXPECT_EQ(L"Label name=\"label_compremd5\" text=\"Checking for launcher updates..\"",
              ControlLine(*m_driver, main, L"label_compremd5"));

    // Made after InitGameConfig and before the workers finish, so it counts only what the check's
    // worker posts.
    CCustomMessageLog log(w->GetPaintManager());
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(1, log.Count(WM_HTTP_REQUEST_FAILED));
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    const std::vector<std::string> ids = {"launcher_mainInterface.start_launcher.init_game_config",
                                          "launcher_mainInterface.start_launcher.user_game_path"};
    // OnlyIds keeps just these IDs from the posted events, so exactly these two must appear, in
    // this order.
    EXPECT_EQ(ids, OnlyIds(PostedEventIds(m_folder->Log()), ids));
}

// The program's window asks the service as soon as it is up.
TEST_F(MainWindowVersionCheckTest, WindowStartsTheFirstCheckWhenItIsUp)
{
    // Set before Open, so the window starts the check itself while it comes up.
    m_checkOnInit = true;
    int failurePopUps = 0;
    m_driver->AnswerNextModal([&](HWND dialog) { // the check's failure
        ++failurePopUps;
        EXPECT_TRUE(m_driver->Click(dialog, L"btnCancel"));
        return true;
    });
    HWND main = Open();
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(1, failurePopUps);
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    const std::vector<std::string> ids = {"launcher_mainInterface.start_launcher.init_game_config"};
    EXPECT_EQ(ids, OnlyIds(PostedEventIds(m_folder->Log()), ids));
    EXPECT_TRUE(IsWindow(main));
}

TEST_F(MainWindowVersionCheckTest, ResultsOfAnOutdatedCheckAreDropped)
{
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    CCustomMessageLog log(w->GetPaintManager());
    m_driver->AnswerNextModalWithClick(L"btnCancel");
    w->InitGameConfig();
    // Only one pop-up answer is queued, since only the newer check's failure reaches the window.
    w->InitGameConfig(); // the settings' round trip asks again before the first has ended
    EXPECT_TRUE(FinishWorkers(*m_driver));
    // Both checks fail, but only the newer one reaches the window.
    EXPECT_EQ(1, log.Count(WM_HTTP_REQUEST_FAILED));
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    EXPECT_TRUE(m_folder->LogHas("an outdated version check (1) ended; its result is dropped"));
    // The attempts of the outdated check were reported as they failed, three per check.
    const std::vector<std::string> attempts = OnlyIds(PostedEventIds(m_folder->Log()), {"launcher_init.ver_check.api"});
    // Three attempts per check, two checks: 6.
    EXPECT_EQ(6u, attempts.size());
    EXPECT_TRUE(IsWindow(main));
}

TEST_F(MainWindowVersionCheckTest, CheckThatEndsAfterTheCloseLeavesNothing)
{
    HWND main = Open();
    Window()->InitGameConfig();
    // The close is posted and pumped while the check is still running, and its end afterwards
    // raises no pop-up.
    m_driver->PostAndPump(main, WM_CLOSE);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
}
