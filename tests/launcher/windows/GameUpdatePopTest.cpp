/*
 * Tests the game-update prompt that the main window opens on WM_SHOW_UPDATE_POP. SetUp installs a
 * 1.0.0 game under kInstall and serves a 64 KiB patch on a loopback route. OpenWithUpdate then
 * fills the window's game info and package as if 2.0.0 were offered, so each test starts with the
 * update button shown and the window idle. Each test answers the modal prompt through the driver
 * (Update, Skip or a close). It then checks the prompt's lines, the main buttons, the idle flag,
 * the posted main-interface events and how often the patch was fetched.
 */
#include "LifecycleTestKit.h"
#include "MainWindowProbe.h"
#include "GameData.h"
#include "dialogs/CGameUpdatePopDlg.h"
#include "runtime/CGameCilentRuntime.h"

#include <UiGolden.h>
#include <UiRender.h>
#include <cairo.h>

#include <algorithm>
#include <memory>

using namespace DuiLib;

using lifecycletest::Https;

namespace {

const char kPatchPath[] = "/packages/QARTEX_2.0.0_patch.7z";
using lifecycletest::kInstall;

// The main window of an installed game with an update offered, its patch served on loopback.
class GameUpdatePopTest : public CMainWindowStateTest {
protected:
    void SetUp() override
    {
        CMainWindowStateTest::SetUp();
        // The served body; its byte count also becomes the listed package size in OpenWithUpdate.
        m_content = lifecycletest::PackageBytes(64 * 1024);
        m_services = std::make_unique<lifecycletest::CServiceServer>();
        // Every request to kPatchPath gets a 200 with m_content, and Gets counts those requests.
        m_services->server.Route(
            kPatchPath, [this](const testsupport::TestHttpRequest&) { return testsupport::TextReply(200, m_content); });
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        // The runtime is one shared instance, so its speed limit is saved here and put back in
        // TearDown, keeping a value from one test out of the next.
        m_savedSpeedLimit = runtime->m_speedLimit;
        runtime->m_speedLimit.clear();
        runtime->m_gameSavePath = kInstall;
        runtime->m_gameVersion = L"1.0.0";
        m_box.MakeDir(kInstall);
    }
    void TearDown() override
    {
        CGameCilentRuntime::GetInstance()->m_speedLimit = m_savedSpeedLimit;
        CMainWindowStateTest::TearDown();
        // The server is released only after the base teardown, so the patch route stays up while
        // the window is torn down.
        m_services.reset();
    }

    HWND OpenWithUpdate()
    {
        HWND main = Open();
        CGameLauncherWnd* w = Window();
        GameInfo& info = w->m_gameInfo;
        info.game_version = "2.0.0";
        info.game_exe = "Korvath.exe";
        info.package_url = Https(lifecycletest::kFilesHost, kPatchPath);
        // The listed md5 is that of other bytes, never of m_content, so a downloaded patch always
        // fails its check and is never unpacked.
        info.package_md5 = lifecycletest::OwnMd5Hex("another patch");
        info.package_size = std::to_string(m_content.size());
        // ChooseGamePackage picks the package for installed version 1.0.0; its url, md5 and size
        // are then replaced with the loopback values.
        w->m_package = ChooseGamePackage(info, L"1.0.0");
        w->m_package.url = info.package_url;
        w->m_package.md5 = info.package_md5;
        w->m_package.size = static_cast<double>(m_content.size());
        // The queue holds only the patch url, and the update button with m_isIdle at 1 is the
        // state a pending offer leaves.
        w->m_downloadQueue = {w->m_package.url};
        w->ShowStateButton(w->m_btnUpdateGame);
        w->m_isIdle = 1;
        return main;
    }

    // The main-interface events of the prompt in the order they were posted.
    std::vector<std::string> PromptEvents() const
    {
        // Keeps only the four prompt-related ids from the events in the folder log, in their
        // posted order.
        return OnlyIds(PostedEventIds(m_folder->Log()),
                       {"launcher_mainInterface.game_update_dlg.show", "launcher_mainInterface.game_update_dlg.cancel",
                        "launcher_mainInterface.game_update_dlg.click", "launcher_mainInterface.game_update.click"});
    }

    std::string m_content;
    std::wstring m_savedSpeedLimit;
    std::unique_ptr<lifecycletest::CServiceServer> m_services;
};

size_t Gets(const testsupport::CTestHttpServer& server, const std::string& path)
{
    return lifecycletest::GetCount(server, path);
}

} // namespace

TEST_F(GameUpdatePopTest, UpdateStartsTheUpdateDownloadBeforeThePromptCloses)
{
    HWND main = OpenWithUpdate();
    CGameLauncherWnd* w = Window();
    std::wstring tips, cancel, update, title;
    bool overlay = false;
    // The answer runs while the prompt is modal, so the caption, control lines and overlay
    // visibility are captured here before Update is clicked and checked after PostAndPump returns.
    m_driver->AnswerNextModal([&](HWND prompt) {
        wchar_t caption[64] = {};
        ::GetWindowTextW(prompt, caption, 64);
        title = caption;
        tips = ControlLine(*m_driver, prompt, L"lbUpdateTips");
        cancel = ControlLine(*m_driver, prompt, L"btnCancel");
        update = ControlLine(*m_driver, prompt, L"btnUpdate");
        overlay = w->m_pluginWnd->IsVisible();
        return m_driver->Click(prompt, L"btnUpdate");
    });
    m_driver->PostAndPump(main, WM_SHOW_UPDATE_POP);
    EXPECT_TRUE(m_driver->UnansweredModals().empty());
    EXPECT_EQ(L"Notice", title);
    EXPECT_EQ(L"Label name=\"lbUpdateTips\" text=\"Update is available. Update now?\"", tips);
    // A find result of 0 means the line starts with this text; further attributes may follow it.
    EXPECT_EQ(0u, cancel.find(L"Button name=\"btnCancel\" text=\"Skip\"")) << Narrow(cancel);
    EXPECT_EQ(0u, update.find(L"Button name=\"btnUpdate\" text=\"Update Now\"")) << Narrow(update);
    EXPECT_TRUE(overlay);
    EXPECT_FALSE(w->m_pluginWnd->IsVisible());
    // Only the stop button showing and m_isIdle at 0 prove the download started before the prompt
    // closed.
    EXPECT_EQ(std::vector<std::wstring>{L"btn_stopupdate"}, ShownMainButtons(*m_driver, main));
    EXPECT_EQ(0, w->m_isIdle);
    EXPECT_EQ((std::vector<std::string>{"launcher_mainInterface.game_update_dlg.show",
                                        "launcher_mainInterface.game_update_dlg.click"}),
              PromptEvents());
    // The download and its check, each worker's result handled in turn: the patch served
    // is not the one listed, so it is not unpacked.
    m_driver->AnswerNextModalWithClick(L"btnOk"); // the damaged patch's notice
    // Six rounds, each of which must finish the running workers; the notice the md5 mismatch
    // raises is answered with btnOk beforehand.
    for (int round = 0; round < 6; ++round) ASSERT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(1u, Gets(m_services->server, kPatchPath));
    // The log line the prompt writes on a confirmed update.
    EXPECT_TRUE(m_folder->LogHas("更新弹窗确认更新"));
}

TEST_F(GameUpdatePopTest, SkipReportsOnlyTheCancelAndACloseReportsNothing)
{
    struct Case {
        const char* what;
        bool skip;
        std::vector<std::string> events;
    } cases[] = {
        {"skip",
         true,
         {"launcher_mainInterface.game_update_dlg.show", "launcher_mainInterface.game_update_dlg.cancel"}},
        {"closed", false, {"launcher_mainInterface.game_update_dlg.show"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND main = OpenWithUpdate();
        CGameLauncherWnd* w = Window();
        if (c.skip)
            m_driver->AnswerNextModalWithClick(L"btnCancel");
        else
            m_driver->AnswerNextModalWithClose(IDCANCEL);
        // PromptEvents reads the whole log, which keeps the earlier case, so only events after
        // this count are compared.
        const size_t before = PromptEvents().size();
        m_driver->PostAndPump(main, WM_SHOW_UPDATE_POP);
        EXPECT_TRUE(m_driver->UnansweredModals().empty());
        // The update stays offered.
        EXPECT_EQ(std::vector<std::wstring>{L"btn_updategame"}, ShownMainButtons(*m_driver, main));
        EXPECT_EQ(1, w->m_isIdle);
        const std::vector<std::string> events = PromptEvents();
        EXPECT_EQ(c.events, std::vector<std::string>(events.begin() + before, events.end()));
        // Neither answer fetches the patch.
        EXPECT_EQ(0u, Gets(m_services->server, kPatchPath));
        // The prompt's lines name their writers with the class.
        EXPECT_EQ("CGameUpdatePopDlg::InitWindow", m_folder->LogWriterOf("初始化下载器更新界面"));
        if (c.skip) EXPECT_EQ("CGameUpdatePopDlg::OnCancleBtn", m_folder->LogWriterOf("退出更新弹窗"));
        // Reset runs between the cases, so each opens its own main window.
        Reset();
    }
    // The cancel's parameter text is the compact writing of a null value: no parameters.
    ASSERT_TRUE(WaitForEvents(m_collector, {"launcher_mainInterface.game_update_dlg.cancel"}, 20000));
    const std::optional<CEventPost> post =
        FindEvent(EventPosts(m_collector), "launcher_mainInterface.game_update_dlg.cancel");
    ASSERT_TRUE(post.has_value());
    // The cancel event carries no extensions.
    EXPECT_TRUE(post->extensions.isNull());
}

TEST_F(GameUpdatePopTest, PromptMatchesItsGoldenRender)
{
    Open();
    // Show returns an owned prompt for a window and nullptr without one, as the last check
    // confirms.
    std::unique_ptr<CGameUpdatePopDlg> prompt = CGameUpdatePopDlg::Show(Window());
    ASSERT_NE(nullptr, prompt);
    m_driver->AnswerNextModal([&](HWND shown) {
        cairo_surface_t* render = UiRenderManager(prompt->GetPaintManager());
        EXPECT_NE(nullptr, render);
        if (render) {
            EXPECT_TRUE(MatchesGolden(render, "GameUpdatePopDlg"));
            cairo_surface_destroy(render);
        }
        return m_driver->Click(shown, L"btnCancel");
    });
    // Clicking btnCancel ends the modal loop with result 1.
    EXPECT_EQ(1u, prompt->ShowModal());
    EXPECT_EQ(nullptr, CGameUpdatePopDlg::Show(nullptr));
}
