/*
 * Drives CSettingWnd's buttons through the fixture's UI driver and checks what the dialog asks of
 * the outside. Hooks record each folder and page it would open, the collector receives its click
 * events, and the launcher log receives its lines. Each test sets runtime state (install path,
 * game version, diagnosis targets) before building the dialog. It then runs the dialog modally
 * with a callback that clicks, and afterwards checks the recorded folders, pages, flags and
 * events. Teardown removes both hooks and clears the targets so that no later test inherits them.
 */
#include "SettingWndFixture.h"

#include "CNetTryHelp.h"
#include "LifecycleTestKit.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <WinShellExecute.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace DuiLib;

namespace {

using lifecycletest::kInstall;

// What the file manager and the browser were asked to show.
class SettingWndActionsTest : public CSettingWndTest {
protected:
    void SetUp() override
    {
        CSettingWndTest::SetUp();
        // Returning true lets the dialog take the open as done. Calls are appended in click order,
        // which the tests index by.
        Win32SetFolderHook([this](const std::string& folder) {
            m_folders.push_back(folder);
            return true;
        });
        Win32SetBrowserHook([this](const std::wstring& url) {
            m_pages.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        // Both hooks capture this, so they are removed before the base teardown to keep later
        // calls from reaching a destroyed fixture.
        Win32SetFolderHook(nullptr);
        Win32SetBrowserHook(nullptr);
        // Empty targets hide the diagnosis section again for the next test.
        CNetTryHelp::GetInstance()->SetTargets({});
        CSettingWndTest::TearDown();
    }
    std::vector<std::string> m_folders;
    std::vector<std::wstring> m_pages;
};

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size check comes first so that text.size() - tail.size() cannot wrap around when the
    // tail is longer, for example "a" against "abc".
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string WithoutSlash(std::string folder)
{
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

TEST_F(SettingWndActionsTest, TheFolderButtonsOpenTheFoldersTheLauncherNames)
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_gameSavePath = kInstall;
    m_box.WriteFile(std::wstring(kInstall) + L"Game.exe", "game");
    const std::wstring gameLogDir = runtime->GetGamePersistentDataDir();
    // A backslash is added only when the folder lacks a trailing one, so the path never gets a
    // doubled separator.
    m_box.WriteFile(gameLogDir + (gameLogDir.back() == L'\\' ? L"" : L"\\") + L"game.log", "log");
    m_box.WriteFile(GetModuleDir() + L"LauncherLog\\x.log", "log");

    CSettingWnd dialog;
    SetUsualData(dialog);
    Run(dialog, [&](HWND d) {
        EXPECT_TRUE(Enabled(d, L"btnOpenGameLogDir"));
        EXPECT_TRUE(m_driver->Click(d, L"btnFindLocalGame"));
        EXPECT_TRUE(m_driver->Click(d, L"btnOpenLogDir"));
        EXPECT_TRUE(m_driver->Click(d, L"btnOpenGameLogDir"));
        EXPECT_TRUE(m_driver->Click(d, L"btnCancel"));
    });
    // Three buttons open folders; btnCancel opens none. The entries follow the click order.
    ASSERT_EQ(3u, m_folders.size());
    // Only the tail is compared, because the hooked path is the sandbox's absolute form of the
    // install folder.
    EXPECT_TRUE(EndsWith(WithoutSlash(m_folders[0]), "/Games/QARTEX Game")) << m_folders[0];
    EXPECT_EQ(WithoutSlash(m_folder->Dir() + "/LauncherLog"), WithoutSlash(m_folders[1]));
    // substr(2) drops the drive letter and colon, and backslashes become slashes. For example,
    // "C:\Logs\" gives "/Logs/", which the hooked path must end with.
    std::string gameLogTail = WStringToUtf8(gameLogDir.substr(2)); // after the drive
    std::replace(gameLogTail.begin(), gameLogTail.end(), '\\', '/');
    EXPECT_TRUE(EndsWith(WithoutSlash(m_folders[2]), WithoutSlash(gameLogTail))) << m_folders[2];
    // Events arrive asynchronously, so the test waits for them for up to 20000 ms.
    EXPECT_TRUE(
        WaitForEvents(m_collector,
                      {"launcher_settingNew.open_install_dir.click", "launcher_settingNew.export_downloaderLog.click",
                       "launcher_settingNew.export_gameLog.click"},
                      20000));
    EXPECT_TRUE(m_folder->LogHas(WStringToUtf8(L"打开游戏安装路径：" + std::wstring(kInstall))));
    EXPECT_TRUE(m_folder->LogHas(WStringToUtf8(L"打开游戏日志路径：" + gameLogDir)));
}

TEST_F(SettingWndActionsTest, WithoutAnInstallFolderNothingOpensButTheClickIsReported)
{
    // With no install path, nothing opens, but the click is still reported.
    CGameCilentRuntime::GetInstance()->m_gameSavePath.clear();
    CSettingWnd dialog;
    SetUsualData(dialog);
    Run(dialog, [&](HWND d) {
        EXPECT_TRUE(m_driver->Click(d, L"btnFindLocalGame"));
        EXPECT_TRUE(m_driver->Click(d, L"btnCancel"));
    });
    EXPECT_TRUE(m_folders.empty());
    EXPECT_TRUE(WaitForEvents(m_collector, {"launcher_settingNew.open_install_dir.click"}, 20000));
}

TEST_F(SettingWndActionsTest, AMissingGameLogFolderDisablesItsButton)
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_gameSavePath = kInstall;
    CSettingWnd dialog;
    SetUsualData(dialog);
    // The expectation follows what the sandbox actually holds; the final check then requires the
    // folder to be missing, so the button must be disabled.
    const bool exists = IsDirectoryExist(runtime->GetGamePersistentDataDir());
    Run(dialog, [&](HWND d) {
        EXPECT_EQ(exists, Enabled(d, L"btnOpenGameLogDir"));
        EXPECT_TRUE(m_driver->Click(d, L"btnCancel"));
    });
    EXPECT_FALSE(exists) << "the sandbox has no game log folder";
}

TEST_F(SettingWndActionsTest, TheTermsAndPrivacyPagesDefaultToThePublishersSite)
{
    // Two passes: empty addresses fall back to the default pages, and given addresses are opened
    // as they are.
    for (bool given : {false, true}) {
        SCOPED_TRACE(given ? "given addresses" : "default pages");
        // The pages are cleared on each pass so that only this pass's two pages are compared.
        m_pages.clear();
        CSettingWnd dialog;
        dialog.SetData(L"1.7.3", L"2.0.0", true, given ? L"https://terms.test/u" : L"",
                       given ? L"https://terms.test/p" : L"", CurrentTimeMs());
        Run(dialog, [&](HWND d) {
            // The about group is hidden in the shipped layout.
            EXPECT_FALSE(Shown(d, L"ABOUT"));
            // The group is forced visible so that its buttons can be clicked.
            m_driver->Find(d, L"ABOUT")->SetVisible(true);
            EXPECT_TRUE(m_driver->Click(d, L"btnUserAgreement"));
            EXPECT_TRUE(m_driver->Click(d, L"btnPrivacyTerms"));
            EXPECT_TRUE(m_driver->Click(d, L"btnClose"));
        });
        const std::vector<std::wstring> expected =
            given ? std::vector<std::wstring>{L"https://terms.test/u", L"https://terms.test/p"}
                  : std::vector<std::wstring>{L"https://www.vexaorvane.com/dieu-khoan",
                                              L"https://www.vexaorvane.com/bao-mat"};
        EXPECT_EQ(expected, m_pages);
    }
    // Both passes report each agreement type once, which gives two events per type, four in all.
    EXPECT_TRUE(WaitUntil(
        [this] {
            std::vector<std::string> types;
            for (const CEventPost& post : EventPosts(m_collector))
                if (post.eventId == "launcher_settingNew.agreement.click")
                    types.push_back(post.extensions["agreement_type"].asString());
            // Each event travels on a thread of its own: their order is not kept.
            std::sort(types.begin(), types.end());
            return types == std::vector<std::string>{"privacy", "privacy", "user_terms", "user_terms"};
        },
        20000));
}

TEST_F(SettingWndActionsTest, TheCheckAndRepairButtonsCloseTheDialogWithTheirRequest)
{
    struct Row {
        const wchar_t* button;
        bool check, repair;
        const char* eventId;
    };
    // btnClose and btnCancel set neither flag and have no event to wait for.
    const Row rows[] = {
        {L"btnUpgradeGame", true, false, "launcher_settingNew.game_update.click"},
        {L"btnRepairGame", false, true, "launcher_settingNew.gameResource_repair.click"},
        {L"btnClose", false, false, nullptr},
        {L"btnCancel", false, false, nullptr},
    };
    CGameCilentRuntime::GetInstance()->m_gameVersion = L"2.0.0";
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.button));
        CSettingWnd dialog;
        SetUsualData(dialog);
        const UINT result = Run(dialog, [&](HWND d) { EXPECT_TRUE(m_driver->Click(d, row.button)); });
        // Every button ends the dialog with 1, so a caller tells them apart by the flags alone.
        EXPECT_EQ(1u, result);
        EXPECT_EQ(row.check, dialog.m_checkVersionRequested);
        EXPECT_EQ(row.repair, dialog.m_repairRequested);
        EXPECT_FALSE(dialog.NeedHandleConfig());
        EXPECT_FALSE(dialog.m_restartRequested);
        // None of these buttons leaves a modal unanswered, so none of them asks a question first.
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        if (row.eventId != nullptr) EXPECT_TRUE(WaitForEvents(m_collector, {row.eventId}, 20000));
    }
}

TEST_F(SettingWndActionsTest, TheDiagnosisSectionOnlyWithProbesAndItsQuestionCanBeDeclined)
{
    {
        CSettingWnd dialog;
        SetUsualData(dialog);
        Run(dialog, [&](HWND d) {
            EXPECT_FALSE(Shown(d, L"NetTryAear"));
            EXPECT_TRUE(m_driver->Click(d, L"btnCancel"));
        });
    }
    // One target is set, which makes the dialog show the diagnosis section.
    CNetTryHelp::GetInstance()->SetTargets({{"127.0.0.1:1", 2}});
    CSettingWnd dialog;
    SetUsualData(dialog);
    std::wstring boxOk, boxMessage;
    bool stillOpen = false;
    Run(dialog, [&](HWND d) {
        EXPECT_TRUE(Shown(d, L"NetTryAear"));
        // The question box is answered by declining it, after its message and OK caption are read.
        m_driver->AnswerNextModal([&](HWND box) {
            boxMessage = TextOf(box, L"lbMsg");
            boxOk = TextOf(box, L"btnOk");
            return m_driver->Click(box, L"btnCancel");
        });
        EXPECT_TRUE(m_driver->Click(d, L"Btn_NetTry"));
        // The click returns once the question's modal loop has ended, so the dialog's visibility
        // at this point shows that declining kept it open.
        stillOpen = IsWindow(d) && IsWindowVisible(d);
        EXPECT_TRUE(m_driver->Click(d, L"btnCancel"));
    });
    EXPECT_TRUE(stillOpen) << "the dialog stays open after the question";
    EXPECT_EQ(CResourceRegistry::GetInstance()->GetText(L"NET_TRY_START"), boxOk);
    EXPECT_EQ(CResourceRegistry::GetInstance()->GetText(L"NET_TRY_TIP"), boxMessage);
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    EXPECT_TRUE(
        WaitForEvents(m_collector, {"launcher_settingNew.NetTryBtn.click", "launcher_nettry_pop.cancel.click"}, 20000));
}

// The main window's close while the diagnosis window runs over the dialog closes the
// diagnosis window, then the dialog, then the launcher.
TEST_F(SettingWndActionsTest, ClosingTheLauncherClosesTheDiagnosisWindowFirst)
{
    // A target of a kind no probe takes: the window's run ends at once.
    CNetTryHelp* diagnosis = CNetTryHelp::GetInstance();
    diagnosis->SetTargets({{"127.0.0.1:1", 0}});
    CGameLauncherWnd* w = Window();
    HWND netTry = nullptr;
    // Answers are nested: the first modal is the settings dialog. Inside it, the answers for the
    // question (OK) and then for the diagnosis window are queued before Btn_NetTry is clicked,
    // which opens them in that order.
    m_driver->AnswerNextModal([&](HWND dialog) {
        m_driver->AnswerNextModalWithClick(L"btnOk"); // the question
        m_driver->AnswerNextModal([&](HWND shown) {   // the diagnosis window
            netTry = shown;
            ::PostMessageW(m_main, WM_CLOSE, 0, 0);
            return true;
        });
        return m_driver->Click(dialog, L"Btn_NetTry");
    });
    // Opens the settings dialog modally; the call returns only after the nested loops have ended.
    w->OnSettingBtn();
    // Remaining messages are pumped so that the closes and the quit are processed before the
    // checks.
    m_driver->PumpUntilIdle();
    EXPECT_NE(nullptr, netTry);
    EXPECT_FALSE(IsWindow(netTry));
    EXPECT_FALSE(IsWindow(m_main));
    EXPECT_TRUE(m_driver->QuitReceived());
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    EXPECT_TRUE(WaitForEvents(m_collector, {"launcher_nettry_pop.nettry.click"}, 20000));
    // The close stopped the diagnosis; a run of our own waits for the window's to end
    // (one run at a time), so that no run outlives the test.
    diagnosis->m_stop = false;
    diagnosis->RunWith(FNetTryRun{});
}
