/*
 * Runs the settings dialog from the main window's settings button through to what the main window
 * does after it closes. Visit registers a modal answerer before clicking setbtn, so the given
 * action runs inside the dialog's own loop. While the dialog is up, the test also records whether
 * the dimming overlay was visible and which handle the window stored for the dialog. Prepare puts
 * the window into an idle, installed state with an empty save path and attaches a
 * CCustomMessageLog to count posted messages. Each test then checks which of WM_INIT_GAME_CONFIG,
 * WM_REPAIR_GAME or WM_RESERVE_STATE the dialog caused, along with the log lines written.
 */
#include "SettingWndFixture.h"

#include "CMultiDownloader.h"
#include "LifecycleMessages.h"
#include "RepairDownload.h"
#include "StringUtil.h"
#include "runtime/CGameCilentRuntime.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace DuiLib;

namespace {

// The settings button's whole visit: the dialog over the dimmed main window, what the
// user does in it, and what the main window does once it has closed.
class SettingsRoundTripTest : public CSettingWndTest {
protected:
    void SetUp() override
    {
        CSettingWndTest::SetUp();
        // Prepare needs the open main window; the table test repeats it after each reopen.
        Prepare();
    }
    // The open main window idle with the answer's version installed, its messages logged.
    void Prepare()
    {
        CGameLauncherWnd* w = Window();
        w->m_isIdle = 1;
        w->m_gameInfo.game_version = "2.0.0";
        w->m_gameInfo.game_exe = "bin\\Korvath.exe";
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameVersion = L"2.0.0";
        runtime->m_gameSavePath.clear(); // a repair then stops at its first step
        runtime->m_language = L"en";
        runtime->m_speedLimit = L"0";
        // The log is bound to this window's paint manager, so it is rebuilt whenever the window is
        // reopened.
        m_messages = std::make_unique<CCustomMessageLog>(w->GetPaintManager());
    }
    void TearDown() override
    {
        // Released before the base teardown destroys the window whose paint manager it watches.
        m_messages.reset();
        CSettingWndTest::TearDown();
    }
    // Clicks the settings button; act runs in the shown dialog.
    void Visit(const std::function<void(HWND dialog)>& act)
    {
        // Captures by reference; this is sound because the answerer runs within the Click below,
        // while act is still alive.
        m_driver->AnswerNextModal([&](HWND dialog) {
            // Read while the dialog is up, since the table test expects the overlay hidden and the
            // handle null once it closes.
            m_seenOverlay = Window()->m_pluginWnd->IsVisible();
            m_seenHandle = Window()->m_settingWndHandle;
            m_seenDialog = dialog;
            act(dialog);
            return true;
        });
        // Narrow turns the driver's wide error text into the assertion message.
        ASSERT_TRUE(m_driver->Click(m_main, L"setbtn")) << Narrow(m_driver->LastError());
        m_driver->PumpUntilIdle();
    }

    // Counts the messages posted to the main window since Prepare.
    std::unique_ptr<CCustomMessageLog> m_messages;
    bool m_seenOverlay = false;
    HWND m_seenHandle = nullptr;
    HWND m_seenDialog = nullptr;
};

} // namespace

TEST_F(SettingsRoundTripTest, EachWayOutPostsExactlyItsMessages)
{
    struct Row {
        const char* name;
        std::function<void(CUITestDriver&, HWND main, HWND dialog)> act;
        // True when the action ends the launcher: the window is destroyed and a quit message
        // arrives.
        bool launcherCloses;
        bool restartOnExit;
        // Expected count of WM_INIT_GAME_CONFIG posts; only the check row expects one.
        int initGameConfig;
        int repairGame;
        const char* appliedLog; // a line of HandleSettingConfig, or nullptr when it must not run
    };
    // Only the restart row sets restart-on-exit, and only the ok row runs the apply.
    const Row rows[] = {
        {"restart after a language change",
         [](CUITestDriver& driver, HWND, HWND dialog) {
             // Index 1 changes the language, so OK then asks about restarting; the queued answer
             // clicks the restart button.
             EXPECT_TRUE(driver.SelectItem(dialog, L"langChageCombox", 1));
             driver.AnswerNextModalWithClick(L"btnOk"); // Restart Now
             EXPECT_TRUE(driver.Click(dialog, L"btnOk"));
         },
         true, true, 0, 0, nullptr},
        {"close requested while open", [](CUITestDriver&, HWND main, HWND) { ::PostMessageW(main, WM_CLOSE, 0, 0); },
         true, false, 0, 0, nullptr},
        {"ok", [](CUITestDriver& driver, HWND, HWND dialog) { EXPECT_TRUE(driver.Click(dialog, L"btnOk")); }, false,
         false, 0, 0, "处理删除开机启动"},
        {"check",
         [](CUITestDriver& driver, HWND, HWND dialog) { EXPECT_TRUE(driver.Click(dialog, L"btnUpgradeGame")); }, false,
         false, 1, 0, nullptr},
        {"repair",
         [](CUITestDriver& driver, HWND, HWND dialog) { EXPECT_TRUE(driver.Click(dialog, L"btnRepairGame")); }, false,
         false, 0, 1, nullptr},
        {"cancel", [](CUITestDriver& driver, HWND, HWND dialog) { EXPECT_TRUE(driver.Click(dialog, L"btnCancel")); },
         false, false, 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row after the first finds m_main null, so the window is reopened and prepared with
        // a new message log.
        if (m_main == nullptr) {
            m_messages.reset();
            Reset();
            m_main = Open();
            Prepare();
        }
        // A requested version check fails against the refused service: its pop-up is
        // cancelled.
        const size_t logBefore = m_folder->Log().size();
        Visit([&](HWND dialog) {
            // Queued inside the dialog's loop so it answers the failed check's pop-up before the
            // action runs.
            if (row.initGameConfig > 0) m_driver->AnswerNextModalWithClick(L"btnCancel");
            row.act(*m_driver, m_main, dialog);
        });
        EXPECT_TRUE(FinishWorkers(*m_driver));
        EXPECT_TRUE(m_seenOverlay) << "the main window is dimmed while the dialog is open";
        EXPECT_EQ(m_seenDialog, m_seenHandle);
        // Compared both ways: closing rows must destroy the window, and the other rows must keep
        // it.
        EXPECT_EQ(row.launcherCloses, !IsWindow(m_main));
        EXPECT_EQ(row.launcherCloses, m_driver->QuitReceived());
        EXPECT_EQ(row.restartOnExit, Window()->m_restartOnExit);
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        // Dialog state and message counts are only read while the window still exists.
        if (!row.launcherCloses) {
            EXPECT_EQ(nullptr, Window()->m_settingWndHandle);
            EXPECT_FALSE(Window()->m_pluginWnd->IsVisible());
            EXPECT_EQ(row.initGameConfig, m_messages->Count(WM_INIT_GAME_CONFIG));
            EXPECT_EQ(row.repairGame, m_messages->Count(WM_REPAIR_GAME));
        }
        std::vector<std::string> lines;
        const std::vector<CLogLine> log = m_folder->Log();
        for (size_t i = logBefore; i < log.size(); ++i) lines.push_back(log[i].message);
        // Either of the two HandleSettingConfig lines counts as proof that the apply ran.
        const bool applied = std::find(lines.begin(), lines.end(), "处理删除开机启动") != lines.end() ||
                             std::find(lines.begin(), lines.end(), "处理设置开机启动") != lines.end();
        EXPECT_EQ(row.appliedLog != nullptr, applied);
        // Every way out writes the same closing line, and OnSettingBtn is its writer. So the code
        // after the dialog's loop runs even when the launcher closes.
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "设置弹框已经关闭"));
        EXPECT_EQ("CGameLauncherWnd::OnSettingBtn", m_folder->LogWriterOf("设置弹框已经关闭"));
        // The repair stops at the empty save path that Prepare set, and logs that.
        if (row.repairGame > 0)
            EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "游戏保存路径为空，无法修复"));
        if (!row.launcherCloses) {
            // Closes a surviving window so the next row starts from a freshly opened one.
            m_driver->PostAndPump(m_main, WM_CLOSE);
            EXPECT_TRUE(FinishWorkers(*m_driver));
        }
        m_main = nullptr;
    }
}

// The restart question is a loop inside the dialog's: a close of the launcher meanwhile
// ends the question, then the dialog, then the launcher, without a restart.
TEST_F(SettingsRoundTripTest, ACloseDuringTheRestartQuestionEndsEveryLoopWithoutARestart)
{
    bool asked = false;
    Visit([&](HWND dialog) {
        // Index 3 picks the language expected at the end, and confirming it raises the restart
        // question.
        EXPECT_TRUE(m_driver->SelectItem(dialog, L"langChageCombox", 3));
        // Posts WM_CLOSE instead of choosing, so the close arrives inside the nested question
        // loop.
        m_driver->AnswerNextModal([&](HWND) {
            asked = true;
            ::PostMessageW(m_main, WM_CLOSE, 0, 0);
            return true;
        });
        EXPECT_TRUE(m_driver->Click(dialog, L"btnOk"));
    });
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(IsWindow(m_main));
    EXPECT_TRUE(m_driver->QuitReceived());
    // The loops ended through the close, not the restart answer, so no restart is flagged.
    EXPECT_FALSE(Window()->m_restartOnExit);
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    // The language was chosen and confirmed: it is kept for the next start.
    EXPECT_EQ(L"zh-Hans", CGameCilentRuntime::GetInstance()->m_language);
}

TEST_F(SettingsRoundTripTest, OkAppliesTheLimitToBothDownloadersAndZeroClearsThem)
{
    CGameLauncherWnd* w = Window();
    // The pool the window's repair downloader uses; the speed limit must reach it.
    std::shared_ptr<CMultiDownloader> pool = RepairPool(w->m_repairDownloader);
    Visit([&](HWND dialog) {
        EXPECT_TRUE(m_driver->Click(dialog, L"cbSpeedVal"));
        // 512 is typed in KiB per second, and the pool then holds 512 * 1024 = 524288 bytes.
        EXPECT_TRUE(m_driver->TypeText(dialog, L"edSpeedVal", L"512"));
        EXPECT_TRUE(m_driver->Click(dialog, L"cbAutoStart"));
        EXPECT_TRUE(m_driver->Click(dialog, L"btnOk"));
    });
    EXPECT_EQ(524288, pool->SpeedLimit());
    EXPECT_TRUE(m_folder->LogHas("处理设置限速：512"));
    EXPECT_TRUE(m_folder->LogHas("处理设置开机启动"));
    EXPECT_TRUE(CSettingWnd::IsAutoRun()) << "start with the system is applied";

    Visit([&](HWND dialog) {
        // The no-limit choice logs 0 and leaves the pool at -1; the second auto-start click turns
        // auto-start off again.
        EXPECT_TRUE(m_driver->Click(dialog, L"cbSpeedNon"));
        EXPECT_TRUE(m_driver->Click(dialog, L"cbAutoStart"));
        EXPECT_TRUE(m_driver->Click(dialog, L"btnOk"));
    });
    EXPECT_EQ(-1, pool->SpeedLimit()) << "no limit";
    EXPECT_TRUE(m_folder->LogHas("处理设置限速：0"));
    EXPECT_FALSE(CSettingWnd::IsAutoRun());
    // Stops the pool's threads before teardown.
    pool->Stop();
}

TEST_F(SettingsRoundTripTest, UpdatesAreOnlyOfferedWhileIdle)
{
    // Idle 1 enables both update buttons and idle 0 disables them; the idle-0 pass writes the log
    // line ending in 0.
    for (int idle : {1, 0}) {
        SCOPED_TRACE(idle);
        Window()->m_isIdle = idle;
        bool checkEnabled = false, repairEnabled = false;
        Visit([&](HWND dialog) {
            checkEnabled = Enabled(dialog, L"btnUpgradeGame");
            repairEnabled = Enabled(dialog, L"btnRepairGame");
            EXPECT_TRUE(m_driver->Click(dialog, L"btnCancel"));
        });
        EXPECT_EQ(idle == 1, checkEnabled);
        EXPECT_EQ(idle == 1, repairEnabled);
    }
    EXPECT_TRUE(m_folder->LogHas("展示设置弹框,允许更新状态：0"));
}

TEST_F(SettingsRoundTripTest, AReservableGameReadsTheReservationSettingsAgain)
{
    // An empty installed version with the feature-down button visible makes the game reservable.
    // Closing the dialog then posts one WM_RESERVE_STATE.
    CGameCilentRuntime::GetInstance()->m_gameVersion.clear();
    Window()->m_btnFeatureDown->SetVisible(true);
    Visit([&](HWND dialog) { EXPECT_TRUE(m_driver->Click(dialog, L"btnCancel")); });
    EXPECT_EQ(1, m_messages->Count(WM_RESERVE_STATE));
}
