#include "ChildProcess.h"
#include "LifecycleTestKit.h"
#include "MainWindowProbe.h"
#include "StringUtil.h"
#include "registry/CRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <UiRecorders.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace DuiLib;

namespace {

using lifecycletest::kInstall;
const wchar_t kGameExe[] = L"D:\\Games\\QARTEX Game\\Korvath.exe";

Json::Value ParseFile(const std::string& path)
{
    std::ifstream in(path);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!in || !Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
    return value;
}

// The main window with the game stand-in (tools/fakegame) installed as the answer's
// game_exe; the stand-in learns where to report and when to quit from the environment,
// which the launcher hands on to the game.
class MainWindowPlayTest : public CMainWindowStateTest {
protected:
    void SetUp() override
    {
        CMainWindowStateTest::SetUp();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameSavePath = kInstall;
        runtime->m_gameVersion = L"2.0.0";
        m_savedStartAfterGame = runtime->m_startAfterGame;
        const std::string built = TestBinaryDir() + "/fakegame";
        ASSERT_EQ(0, access(built.c_str(), X_OK)) << "the game stand-in is not built: " << built;
        m_box.MakeDir(kInstall);
        std::filesystem::copy_file(built, Linux(kGameExe), std::filesystem::copy_options::overwrite_existing);
        ::chmod(Linux(kGameExe).c_str(), 0755);
        m_report = m_box.Root() + "/game-run.json";
        m_quitFile = m_box.Root() + "/game-quit";
        setenv("FAKEGAME_REPORT", m_report.c_str(), 1);
        setenv("FAKEGAME_QUIT_FILE", m_quitFile.c_str(), 1);
        setenv("FAKEGAME_SECONDS", "30", 1);
        setenv("LAUNCHER_HEADLESS", "1", 1);
        ASSERT_EQ(ERROR_SUCCESS, CRegistry().WriteString(L"SOFTWARE\\QARTEX", L"GameEXEPath", kGameExe));
    }
    void TearDown() override
    {
        // A game still running ends now, and its watch with it.
        QuitGame();
        if (m_driver) EXPECT_TRUE(FinishWorkers(*m_driver));
        unsetenv("FAKEGAME_REPORT");
        unsetenv("FAKEGAME_QUIT_FILE");
        unsetenv("FAKEGAME_SECONDS");
        unsetenv("LAUNCHER_HEADLESS");
        CGameCilentRuntime::GetInstance()->m_startAfterGame = m_savedStartAfterGame;
        CMainWindowStateTest::TearDown();
    }

    std::string Linux(const std::wstring& path) const { return m_box.LinuxPath(path); }

    // The window with play offered for game_exe.
    HWND OpenForPlay(const std::string& gameExe = "Korvath.exe")
    {
        HWND main = Open();
        CGameLauncherWnd* w = Window();
        w->m_gameInfo.game_version = "2.0.0";
        w->m_gameInfo.game_exe = gameExe;
        w->m_btnStartGame->SetEnabled(true);
        w->ShowStateButton(w->m_btnStartGame);
        return main;
    }

    // The start report of the game, once it is there.
    Json::Value WaitForGame()
    {
        Json::Value report;
        WaitUntil(
            [&] {
                report = ParseFile(m_report);
                return report.isObject();
            },
            20000);
        return report;
    }

    void QuitGame() { std::ofstream(m_quitFile) << "quit"; }

    // Pumps the window until done holds; the watch keeps running meanwhile.
    bool PumpUntil(const std::function<bool()>& done)
    {
        return WaitUntil(
            [&] {
                m_driver->PumpUntilIdle();
                return done();
            },
            20000);
    }

    // The game has ended and its watch with it; what they posted is handled, and so is
    // what the workers it led to posted (the check after the game), so that nothing is
    // left in the queue when the window goes.
    void AwaitGameEnd()
    {
        QuitGame();
        do {
            ASSERT_TRUE(FinishWorkers(*m_driver));
        } while (!CWorkerRegistry::Instance().Running().empty());
        std::remove(m_quitFile.c_str());
    }

    std::vector<CEventPost> PostsOf(const std::string& eventId)
    {
        std::vector<CEventPost> posts;
        for (const CEventPost& post : EventPosts(m_collector))
            if (post.eventId == eventId) posts.push_back(post);
        return posts;
    }

    std::string m_report;
    std::string m_quitFile;
    std::wstring m_savedStartAfterGame;
};

} // namespace

TEST_F(MainWindowPlayTest, PlayStartsTheGameBareHidesToTheTrayAndReportsItsEndWithTheClick)
{
    CGameCilentRuntime::GetInstance()->m_startAfterGame = L"false";
    HWND main = OpenForPlay();
    CGameLauncherWnd* w = Window();
    w->m_trayIcon.DeleteTrayIcon();
    ASSERT_TRUE(UiTrayIcons().empty());
    DWORD enabledAt = 0;
    CEachMessage watch(w->GetPaintManager(), [&](UINT message, WPARAM wParam) {
        if (message == WM_PLAY_BUTTON_ENABLE && wParam == 1) enabledAt = GetTickCount();
    });
    const DWORD clickedAt = GetTickCount();
    ASSERT_TRUE(m_driver->Click(main, L"btn_startgame"));

    // At once: hidden, in the tray, play disabled.
    EXPECT_FALSE(IsWindowVisible(main));
    const std::vector<UiTrayIconRecord> icons = UiTrayIcons();
    ASSERT_EQ(1u, icons.size());
    EXPECT_EQ(main, icons[0].hwnd);
    EXPECT_EQ(130u, icons[0].iconResource);
    EXPECT_EQ(L"Korvath Reign", icons[0].tip);
    EXPECT_EQ(static_cast<UINT>(WM_TRAY_NOTIFY), icons[0].callbackMessage);
    // Disabled until the watch's second has passed; on a busy machine the click's own pump
    // can already have reached that second on the virtual clock.
    EXPECT_TRUE(!w->m_btnStartGame->IsEnabled() || (enabledAt != 0 && enabledAt - clickedAt >= 1000u));
    EXPECT_TRUE(w->m_gameStarted);
    EXPECT_EQ(0, w->m_isIdle);

    // The game got no arguments and the launcher's own current folder.
    const Json::Value report = WaitForGame();
    ASSERT_TRUE(report.isObject());
    ASSERT_EQ(1u, report["argv"].size());
    EXPECT_EQ(Linux(kGameExe), report["argv"][0].asString());
    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    EXPECT_EQ(cwd, report["cwd"].asString());

    // Play comes back a second after the start (on the virtual clock), while the game runs.
    ASSERT_TRUE(PumpUntil([&] { return w->m_btnStartGame->IsEnabled(); }));
    EXPECT_GE(enabledAt - clickedAt, 1000u);
    EXPECT_FALSE(IsWindowVisible(main));

    AwaitGameEnd();
    EXPECT_EQ(1, w->m_isIdle);
    EXPECT_FALSE(IsWindowVisible(main)) << "start_after_game false keeps the launcher in the tray";
    const char* ids[] = {"launcher_mainInterface.game_start.click", "launcher_mainInterface.create_process.api",
                         "launcher_mainInterface.game_process_result.api",
                         "launcher_mainInterface.game_process_close.api"};
    ASSERT_TRUE(WaitForEvents(m_collector, std::vector<std::string>(std::begin(ids), std::end(ids)), 20000));
    EXPECT_EQ(32u, w->m_clickId.size());
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        const std::vector<CEventPost> posts = PostsOf(id);
        ASSERT_EQ(1u, posts.size());
        EXPECT_EQ(w->m_clickId, posts[0].extensions["click_id"].asString());
        EXPECT_TRUE(posts[0].extensions["cost"].isIntegral());
    }
    const Json::Value click = PostsOf(ids[0])[0].extensions;
    EXPECT_EQ("2.0.0", click["game_version"].asString());
    EXPECT_FALSE(click["auto_start"].asBool());
    EXPECT_TRUE(PostsOf(ids[2])[0].extensions["result"].asBool());
    EXPECT_EQ("2.0.0", PostsOf(ids[3])[0].extensions["game_version"].asString());
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
}

TEST_F(MainWindowPlayTest, StartAfterGameDecidesWhetherTheLauncherComesBackAndChecksAgain)
{
    const struct {
        const char* what;
        const wchar_t* value; // before the window opens
        bool shown;
    } rows[] = {
        {"true", L"true", true},
        {"other letter case", L"True", false},
        {"false", L"false", false},
        {"empty, made true by the window's start", L"", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::remove(m_report.c_str());
        CGameCilentRuntime::GetInstance()->m_startAfterGame = row.value;
        HWND main = OpenForPlay();
        CGameLauncherWnd* w = Window();
        auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());
        // The check after the game may end in its failure pop-up: the services are refused here.
        for (int i = 0; i < 3; ++i) m_driver->AnswerNextModalWithClose(2);
        ASSERT_TRUE(m_driver->Click(main, L"btn_startgame"));
        ASSERT_TRUE(WaitForGame().isObject());
        ASSERT_TRUE(PumpUntil([&] { return w->m_btnStartGame->IsEnabled(); }));
        AwaitGameEnd();
        EXPECT_EQ(row.shown, IsWindowVisible(main) != FALSE);
        EXPECT_EQ(row.shown ? 1 : 0, messages->Count(WM_GAME_QUIT_CHECK_UPDATE));
        EXPECT_EQ(row.shown, w->m_updatePopPending || messages->Count(WM_SHOW_UPDATE_POP) > 0);
        messages.reset();
        Reset();
    }
}

TEST_F(MainWindowPlayTest, AnotherCopyOfTheGameStillRunningMeansNoCheck)
{
    CGameCilentRuntime::GetInstance()->m_startAfterGame = L"true";
    HWND main = OpenForPlay();
    CGameLauncherWnd* w = Window();
    // The player's other copy of the same program, with a quit file of its own.
    const std::string otherQuit = m_box.Root() + "/other-quit";
    setenv("FAKEGAME_REPORT", (m_box.Root() + "/other-run.json").c_str(), 1);
    setenv("FAKEGAME_QUIT_FILE", otherQuit.c_str(), 1);
    CBackgroundProcess other(Linux(kGameExe), {}, m_box.Root() + "/other-output.txt");
    setenv("FAKEGAME_REPORT", m_report.c_str(), 1);
    setenv("FAKEGAME_QUIT_FILE", m_quitFile.c_str(), 1);
    ASSERT_GT(other.Pid(), 0);
    ASSERT_TRUE(WaitUntil([&] { return ParseFile(m_box.Root() + "/other-run.json").isObject(); }, 20000));
    auto messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());

    ASSERT_TRUE(m_driver->Click(main, L"btn_startgame"));
    ASSERT_TRUE(WaitForGame().isObject());
    ASSERT_TRUE(PumpUntil([&] { return w->m_btnStartGame->IsEnabled(); }));
    AwaitGameEnd();
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_EQ(0, messages->Count(WM_GAME_QUIT_CHECK_UPDATE));
    EXPECT_FALSE(w->m_updatePopPending);
    EXPECT_TRUE(w->m_btnStartGame->IsEnabled());
    EXPECT_TRUE(m_folder->LogHas("游戏已经退出，但是还存在其他游戏进程"));

    // The other copy ends later: nothing watches it.
    std::ofstream(otherQuit) << "quit";
    EXPECT_EQ(0, other.WaitForExit(20000));
    m_driver->PumpUntilIdle();
    EXPECT_EQ(0, messages->Count(WM_GAME_QUIT_CHECK_UPDATE));
    messages.reset();
}

TEST_F(MainWindowPlayTest, ExecutableThatCannotBeStartedShowsWhyAndStartsNothing)
{
    const struct {
        const char* what;
        std::string gameExe;
        const char* prepare; // "missing", "plain file" or "outside"
        const wchar_t* text; // the message's format, with the path shown for %s
        std::wstring shownPath;
        bool triedToStart; // the start was tried: m_gameStarted and the result event
    } rows[] = {
        {"missing", "Korvath.exe", "missing", L"%s\r\nGame launcher file not found. Please check if it was deleted",
         kGameExe, false},
        {"outside the install folder", "..\\Korvath.exe", "outside",
         L"%s\r\nGame launcher file not found. Please check if it was deleted",
         L"D:\\Games\\QARTEX Game\\..\\Korvath.exe", false},
        {"not a program", "Korvath.exe", "plain file", L"Failed to start, error code: 193, %s", kGameExe, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::remove(m_report.c_str());
        const std::string exe = Linux(kGameExe);
        const std::string outside = Linux(L"D:\\Games\\Korvath.exe");
        if (std::string(row.prepare) == "plain file") {
            std::ofstream(exe, std::ios::trunc) << "MZ but no program of this system";
        } else {
            std::filesystem::copy_file(exe, outside, std::filesystem::copy_options::overwrite_existing);
            ::chmod(outside.c_str(), 0755);
            std::filesystem::remove(exe);
        }
        HWND main = OpenForPlay(row.gameExe);
        CGameLauncherWnd* w = Window();
        std::wstring title, message;
        m_driver->AnswerNextModal([&](HWND popup) {
            title = m_driver->Find(popup, L"lbTitle")->GetText().c_str();
            message = m_driver->Find(popup, L"lbMsg")->GetText().c_str();
            return m_driver->Click(popup, L"btnOk");
        });
        ASSERT_TRUE(m_driver->Click(main, L"btn_startgame"));
        m_driver->PumpUntilIdle();
        EXPECT_EQ(L"Failed to launch", title);
        EXPECT_EQ(FormatWString(row.text, row.shownPath.c_str()), message);
        EXPECT_TRUE(IsWindow(main));
        EXPECT_TRUE(IsWindowVisible(main));
        EXPECT_EQ(row.triedToStart, w->m_gameStarted.load());
        const std::vector<std::string> running = CWorkerRegistry::Instance().Running();
        EXPECT_EQ(running.end(), std::find(running.begin(), running.end(), "game watch")) << "no watch without a game";
        const char* result = "launcher_mainInterface.game_process_result.api";
        if (row.triedToStart) {
            ASSERT_TRUE(WaitForEvents(m_collector, {result}, 20000));
            EXPECT_FALSE(PostsOf(result).back().extensions["result"].asBool());
        } else {
            EXPECT_TRUE(WaitForEvents(m_collector, {"launcher_mainInterface.game_start.click"}, 20000));
        }
        EXPECT_FALSE(std::filesystem::exists(m_report)) << "nothing ran";
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        // Back as SetUp left it.
        std::filesystem::remove(outside);
        std::filesystem::copy_file(TestBinaryDir() + "/fakegame", exe,
                                   std::filesystem::copy_options::overwrite_existing);
        ::chmod(exe.c_str(), 0755);
        Reset();
    }
    // Neither the missing nor the outside program ever posted a start attempt.
    EXPECT_EQ(1u, PostsOf("launcher_mainInterface.create_process.api").size());
}

TEST_F(MainWindowPlayTest, SecondClickWhileTheGameRunsIsWatchedWithItsOwnClick)
{
    CGameCilentRuntime::GetInstance()->m_startAfterGame = L"false";
    HWND main = OpenForPlay();
    CGameLauncherWnd* w = Window();
    ASSERT_TRUE(m_driver->Click(main, L"btn_startgame"));
    const Json::Value first = WaitForGame();
    ASSERT_TRUE(first.isObject());
    ASSERT_TRUE(PumpUntil([&] { return w->m_btnStartGame->IsEnabled(); }));
    const std::string firstClick = w->m_clickId;

    // Play is usable again while the first game runs: a second game and a second watch.
    std::remove(m_report.c_str());
    ShowWindow(main, SW_SHOW);
    ASSERT_TRUE(m_driver->Click(main, L"btn_startgame"));
    const Json::Value second = WaitForGame();
    ASSERT_TRUE(second.isObject());
    EXPECT_NE(first["pid"].asInt(), second["pid"].asInt());
    const std::string secondClick = w->m_clickId;
    EXPECT_NE(firstClick, secondClick);
    ASSERT_TRUE(PumpUntil([&] { return w->m_btnStartGame->IsEnabled(); }));

    AwaitGameEnd(); // both games see the quit file
    const char* closed = "launcher_mainInterface.game_process_close.api";
    ASSERT_TRUE(WaitUntil([&] { return PostsOf(closed).size() == 2; }, 20000));
    std::vector<std::string> reported;
    for (const CEventPost& post : PostsOf(closed)) reported.push_back(post.extensions["click_id"].asString());
    std::sort(reported.begin(), reported.end());
    std::vector<std::string> clicks = {firstClick, secondClick};
    std::sort(clicks.begin(), clicks.end());
    EXPECT_EQ(clicks, reported);
}

// An archive of Windows files does not carry the run bit: the program starts all the same.
TEST_F(MainWindowPlayTest, ProgramUnpackedWithoutItsRunBitStarts)
{
    ::chmod(Linux(kGameExe).c_str(), 0644);
    CGameCilentRuntime::GetInstance()->m_startAfterGame = L"false";
    HWND main = OpenForPlay();
    ASSERT_TRUE(m_driver->Click(main, L"btn_startgame"));
    EXPECT_TRUE(WaitForGame().isObject());
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_EQ(0, access(Linux(kGameExe).c_str(), X_OK));
    ASSERT_TRUE(PumpUntil([&] { return Window()->m_btnStartGame->IsEnabled(); }));
    AwaitGameEnd();
}
