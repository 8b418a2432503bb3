#include "CToolbarMgr.h"
#include "LifecycleMessages.h"
#include "StringUtil.h"
#include "announcement/AnnWndFixture.h"
#include "toolbar/CToolbarWnd.h"

#include <UiDesktopFixture.h>
#include <UiPresenter.h>

#include <string>
#include <vector>

using namespace DuiLib;

// The toolbar of the real main window on a private X server, with openbox as its window
// manager (true) or none, worked with the desktop's own mouse (xdotool); the browser is the
// shell's recorder.
namespace {

class ToolbarDesktopTest : public CAnnWndTest, protected CUiDesktopSession, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        std::string missing = MissingTool();
        if (missing.empty() && GetParam()) missing = CUiWindowManager::Missing();
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
        m_started = true;
        CAnnWndTest::SetUp();
        m_picture = Banner("toolbar-picture", 0x8a6a2f).local_path;
        // After the driver, which keeps its windows headless while it lives: these are real.
        ASSERT_TRUE(StartDesktop(1600, 900));
        if (GetParam()) ASSERT_TRUE(m_windowManager.Start(m_display));
    }
    void TearDown() override
    {
        if (!m_started) return;
        CAnnWndTest::TearDown();
        CToolbarMgr::GetInstance()->SetToolbarItems({});
        m_windowManager.Stop();
        StopDesktop();
    }

    ToolbarItemInfo Item(const std::string& id, int links) const { return ToolbarItem(id, links, false, m_picture); }

    // The main window on the screen with the toolbar of items.
    void OpenToolbar(const std::vector<ToolbarItemInfo>& items)
    {
        CToolbarMgr::GetInstance()->SetToolbarItems(items);
        CToolbarMgr::GetInstance()->SetStartTime(CurrentTimeMs() - 2000);
        m_hwnd = Open();
        ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(m_hwnd).paints > 0; }));
        PostMessageW(m_hwnd, WM_UPDATE_TOOLBAR, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return Toolbar()->IsVisible(); }));
    }
    CToolbarWnd* Toolbar() const { return Window()->m_toolbarWnd; }
    HWND Menu() const { return Toolbar()->m_menu ? Toolbar()->m_menu->GetHWND() : nullptr; }
    bool MenuShown() const { return Menu() != nullptr && ::IsWindow(Menu()) && ::IsWindowVisible(Menu()); }

    // The screen point of a client point of hwnd.
    static POINT OnScreen(HWND hwnd, POINT pt)
    {
        ::ClientToScreen(hwnd, &pt);
        return pt;
    }
    bool MoveTo(POINT pt) { return XdoTool({"mousemove", "--sync", std::to_string(pt.x), std::to_string(pt.y)}); }
    // The centre of the menu's k-th link, on the screen.
    POINT LinkCentre(int k) const
    {
        CMenuUI* list = Toolbar()->m_menu->GetMenuUI();
        RECT rc = list->GetItemAt(k)->GetPos();
        return OnScreen(Menu(), POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    }

    CUiWindowManager m_windowManager;
    bool m_started = false;
    std::string m_picture;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(WindowManager, ToolbarDesktopTest, ::testing::Values(false, true));

TEST_P(ToolbarDesktopTest, MenuStaysWhileThePointerMovesOntoItAndItsLinkOpens)
{
    OpenToolbar({Item("a", 2), Item("b", 1)});
    const POINT button = OnScreen(m_hwnd, Center(Find(L"toolbarbtn_0")));
    ASSERT_TRUE(MoveTo(POINT{button.x + 1, button.y}));
    ASSERT_TRUE(MoveTo(button));
    ASSERT_TRUE(PumpUntil([&] { return MenuShown() && UiPresenterStats(Menu()).paints > 0; }));
    const HWND menu = Menu();
    ASSERT_TRUE(PumpUntil([&] { return IsOnScreen(UiPresentedNativeWindow(menu)); }));

    // Leftwards in steps, as a hand moves: over the gap and into the menu, onto its second link.
    const POINT link = LinkCentre(1);
    for (int step = 1; step <= 8; ++step) {
        ASSERT_TRUE(
            MoveTo(POINT{button.x + (link.x - button.x) * step / 8, button.y + (link.y - button.y) * step / 8}));
        ASSERT_TRUE(MenuShown()) << "step " << step;
    }
    // Resting on the link keeps it: nothing hides it a moment later.
    EXPECT_FALSE(PumpUntil([&] { return !MenuShown(); }, 1500));
    ASSERT_EQ(menu, Menu());
    ASSERT_TRUE(XdoTool({"click", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return !m_opened.empty(); }));
    EXPECT_EQ(std::vector<std::wstring>{L"https://toolbar.example.test/a/1"}, m_opened);
    EXPECT_TRUE(PumpUntil([&] { return !MenuShown(); }));
}
