#include "UiTestWindows.h"
#include "announcement/CBannerLayoutUI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// The control sits 20 pixels right of and 10 below the window's corner, so that its
// left edge is not 0.
const RECT kControl{20, 10, 356, 199};

std::wstring PagesXml(int pages)
{
    std::wstring xml = LR"(<Window size="400,300"><HorizontalLayout inset="20,10,0,0">)"
                       LR"(<BannerLayout name="banner_switch" width="336" height="189">)";
    for (int i = 0; i < pages; ++i) xml += L"<Label name=\"page" + std::to_wstring(i) + L"\"/>";
    return xml + L"</BannerLayout></HorizontalLayout></Window>";
}

// One "bannerselect" as the owner heard it.
struct Select {
    WPARAM page;
    LPARAM previous;
    bool operator==(const Select& other) const { return page == other.page && previous == other.previous; }
};

class CSelectRecorder : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override
    {
        if (msg.sType == L"bannerselect") seen.push_back(Select{msg.wParam, msg.lParam});
    }
    std::vector<Select> seen;
};

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& rc)
{
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom);
}

class BannerLayoutTest : public ::testing::Test {
protected:
    void Open(int pages)
    {
        CBannerLayoutUI::Register();
        m_window = std::make_unique<CXmlWindow>(PagesXml(pages));
        m_hwnd = m_window->Create(nullptr, L"banners", WS_VISIBLE, 0);
        m_driver.PumpUntilIdle();
        m_window->GetPaintManager()->AddNotifier(&m_selects);
        m_banner =
            static_cast<CBannerLayoutUI*>(m_driver.Find(m_hwnd, L"banner_switch")->GetInterface(L"BannerLayout"));
        ASSERT_NE(nullptr, m_banner);
        ASSERT_TRUE(Same(kControl, m_banner->GetPos())) << Text(m_banner->GetPos());
    }
    void TearDown() override { Close(); }
    void Close()
    {
        if (!m_window) return;
        m_window->GetPaintManager()->RemoveNotifier(&m_selects);
        ::DestroyWindow(m_hwnd);
        m_driver.PumpUntilIdle();
        m_window.reset();
        m_selects.seen.clear();
    }

    CControlUI* Page(int i) const { return m_banner->GetItemAt(i); }
    // One frame of the running slide, then whatever the window does after it. The 5 ms
    // frames come at the timers' shortest period, as on Windows.
    void Step() { m_driver.Advance(USER_TIMER_MINIMUM); }
    void Mouse(UINT message, int x, int y = 100) { m_driver.PostAndPump(m_hwnd, message, 0, MAKELPARAM(x, y)); }
    // Presses at x, moves by the steps and keeps the button down.
    void Drag(int x, const std::vector<int>& moves)
    {
        Mouse(WM_LBUTTONDOWN, x);
        for (int dx : moves) Mouse(WM_MOUSEMOVE, x += dx);
        m_lastX = x;
    }
    void Release() { Mouse(WM_LBUTTONUP, m_lastX); }
    // The one page on show, at the control's place, or -1.
    int ShownPage() const
    {
        int shown = -1;
        for (int i = 0; i < m_banner->GetCount(); ++i) {
            if (!Page(i)->IsVisible()) continue;
            if (shown != -1 || !Same(kControl, Page(i)->GetPos())) return -1;
            shown = i;
        }
        return shown;
    }

    CUITestDriver m_driver;
    std::unique_ptr<CXmlWindow> m_window;
    HWND m_hwnd = nullptr;
    CBannerLayoutUI* m_banner = nullptr;
    CSelectRecorder m_selects;
    int m_lastX = 0;
};

} // namespace

TEST_F(BannerLayoutTest, LayoutElementBecomesTheRegisteredClass)
{
    Open(3);
    EXPECT_STREQ(L"BannerLayoutUI", m_banner->GetClass());
    std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(L"CBannerLayoutUI"));
    ASSERT_NE(nullptr, made);
    EXPECT_NE(nullptr, made->GetInterface(L"BannerLayout"));
    EXPECT_NE(nullptr, made->GetInterface(L"TabLayout"));
    EXPECT_EQ(0, m_banner->GetCurSel());
    EXPECT_EQ(0, ShownPage());
}

TEST_F(BannerLayoutTest, SelectionOfThePageOnShowStartsNothing)
{
    Open(3);
    EXPECT_TRUE(m_banner->SelectItemWithDirection(0, false));
    EXPECT_FALSE(m_banner->IsAnimationRunning(CBannerLayoutUI::kSelectAnimation));
    EXPECT_TRUE(m_selects.seen.empty());
    for (int outside : {-1, 3}) {
        EXPECT_FALSE(m_banner->SelectItemWithDirection(outside, false)) << outside;
        EXPECT_FALSE(m_banner->IsAnimationRunning(CBannerLayoutUI::kSelectAnimation)) << outside;
    }
    EXPECT_TRUE(m_selects.seen.empty());
    EXPECT_EQ(0, ShownPage());
}

// The new page enters from the right beside the old one and ends on the control's place
// at the fifth frame; only then is it the current page.
TEST_F(BannerLayoutTest, SelectionSlidesThePageInFromTheRightAndSwitchesAtTheLastFrame)
{
    Open(3);
    EXPECT_FALSE(m_banner->SelectItemWithDirection(2, false));
    ASSERT_EQ(1u, m_selects.seen.size());
    EXPECT_EQ((Select{2, 0}), m_selects.seen[0]); // sent before the slide
    // The selection's slide is animation 2 of five frames.
    EXPECT_TRUE(m_banner->IsAnimationRunning(2));
    int lastLeft = kControl.right;
    for (int frame = 1; frame < 5; ++frame) {
        Step();
        SCOPED_TRACE(frame);
        EXPECT_EQ(0, m_banner->GetCurSel());
        const RECT in = Page(2)->GetPos();
        const RECT out = Page(0)->GetPos();
        EXPECT_TRUE(Page(2)->IsVisible() && Page(0)->IsVisible() && !Page(1)->IsVisible());
        EXPECT_GT(in.left, kControl.left);
        EXPECT_LT(in.left, lastLeft);  // moving left
        EXPECT_EQ(out.right, in.left); // side by side
        EXPECT_EQ(336, in.right - in.left);
        EXPECT_EQ(kControl.top, in.top);
        EXPECT_EQ(kControl.bottom, in.bottom);
        lastLeft = in.left;
    }
    Step();
    EXPECT_EQ(2, m_banner->GetCurSel());
    EXPECT_EQ(2, ShownPage());
    EXPECT_FALSE(m_banner->IsAnimationRunning(CBannerLayoutUI::kSelectAnimation));
    EXPECT_EQ(1u, m_selects.seen.size());
}

TEST_F(BannerLayoutTest, BackwardSelectionEntersFromTheLeft)
{
    Open(3);
    m_banner->SelectItemWithDirection(1, true);
    Step();
    const RECT in = Page(1)->GetPos();
    EXPECT_LT(in.left, kControl.left);
    EXPECT_EQ(in.right, Page(0)->GetPos().left);
    EXPECT_GT(Page(0)->GetPos().left, kControl.left);
    for (int frame = 2; frame <= CBannerLayoutUI::kSelectFrames; ++frame) Step();
    EXPECT_EQ(1, ShownPage());
    EXPECT_EQ(1, m_banner->GetCurSel());
    EXPECT_EQ((std::vector<Select>{{1, 0}}), m_selects.seen);
}

// A second selection, from the moment the slide is asked for until it ends, and any
// selection while the button is down on the pages, is refused and sends nothing.
TEST_F(BannerLayoutTest, SelectionIsRefusedWhileSlidingOrDragging)
{
    Open(3);
    m_banner->SelectItemWithDirection(1, false);
    EXPECT_FALSE(m_banner->SelectItemWithDirection(2, false)); // before the first frame
    Step();
    EXPECT_FALSE(m_banner->SelectItemWithDirection(2, false));
    for (int frame = 2; frame <= CBannerLayoutUI::kSelectFrames; ++frame) Step();
    EXPECT_EQ(1, ShownPage());
    EXPECT_EQ((std::vector<Select>{{1, 0}}), m_selects.seen);

    Mouse(WM_LBUTTONDOWN, 200);
    EXPECT_TRUE(m_banner->IsDragging());
    EXPECT_FALSE(m_banner->SelectItemWithDirection(2, false));
    Mouse(WM_LBUTTONUP, 200);
    EXPECT_FALSE(m_banner->IsDragging());
    EXPECT_EQ((std::vector<Select>{{1, 0}}), m_selects.seen);
    EXPECT_FALSE(m_banner->SelectItemWithDirection(2, false)); // allowed again: starts a slide
    EXPECT_EQ(2u, m_selects.seen.size());
}

// Drags shorter than the threshold slide back over the twenty frames of the release; a
// drag that reaches it switches at once, the first page after the last and the last
// before the first, and the slide finishes without the release. A drag that turns keeps
// the page it first dragged in, and that is the page it switches to.
TEST_F(BannerLayoutTest, DragsShorterThanOneHundredPixelsSlideBackLongerOnesSwitch)
{
    const struct {
        const char* what;
        std::vector<int> moves;
        int shownAfter;
        std::vector<Select> selects;
        bool restsFromLeft; // the page coming to rest approaches the left edge from the left
    } rows[] = {
        {"99 to the left", {-40, -40, -19}, 0, {}, true},
        {"99 to the right", {50, 49}, 0, {}, false},
        {"100 to the left", {-40, -40, -20}, 1, {{1, 0}}, false},
        {"100 to the right", {60, 40}, 2, {{2, 0}}, true},
        {"a turn, 99 to the left in all", {-60, 20, -59}, 0, {}, true},
        {"one long move", {-150}, 1, {{1, 0}}, false},
        {"a turn past the threshold", {50, -150}, 2, {{2, 0}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Open(3);
        Drag(200, row.moves);
        EXPECT_EQ(row.selects, m_selects.seen);
        EXPECT_EQ(row.selects.empty(), m_banner->IsDragging());
        Release();
        // The release's slide is animation 3 of twenty frames.
        int steps = 0;
        while (m_banner->IsAnimationRunning(3) && steps < 100) {
            Step();
            ++steps;
            const RECT in = Page(row.shownAfter)->GetPos();
            ASSERT_TRUE(Page(row.shownAfter)->IsVisible()) << steps;
            // It never passes the control's left edge.
            EXPECT_TRUE(row.restsFromLeft ? in.left <= kControl.left : in.left >= kControl.left)
                << steps << ": " << Text(in);
        }
        EXPECT_EQ(20, steps);
        EXPECT_EQ(row.shownAfter, m_banner->GetCurSel());
        EXPECT_EQ(row.shownAfter, ShownPage());
        EXPECT_EQ(row.selects, m_selects.seen);
        EXPECT_FALSE(m_banner->IsDragging());
        Close();
    }
}

TEST_F(BannerLayoutTest, DraggedPagesFollowTheMouse)
{
    Open(3);
    Drag(200, {-30});
    EXPECT_TRUE(Same(RECT{kControl.left - 30, kControl.top, kControl.right - 30, kControl.bottom}, Page(0)->GetPos()))
        << Text(Page(0)->GetPos());
    EXPECT_TRUE(Same(RECT{kControl.right - 30, kControl.top, kControl.right + 306, kControl.bottom}, Page(1)->GetPos()))
        << Text(Page(1)->GetPos());
    EXPECT_FALSE(Page(2)->IsVisible());
    Mouse(WM_MOUSEMOVE, 170); // no horizontal move: nothing changes
    EXPECT_EQ(kControl.left - 30, Page(0)->GetPos().left);
    Release();
    for (int i = 0; i < CBannerLayoutUI::kReleaseFrames; ++i) Step();
    EXPECT_EQ(0, ShownPage());
}

// A press while the release slide runs starts no new drag.
TEST_F(BannerLayoutTest, PressDuringTheReleaseSlideStartsNoDrag)
{
    Open(3);
    Drag(200, {-50});
    Release();
    Step();
    Mouse(WM_LBUTTONDOWN, 200);
    EXPECT_FALSE(m_banner->IsDragging());
    for (int i = 1; i < CBannerLayoutUI::kReleaseFrames; ++i) Step();
    Mouse(WM_LBUTTONUP, 200);
    EXPECT_EQ(0, ShownPage());
}

TEST_F(BannerLayoutTest, SinglePageIgnoresDrags)
{
    Open(1);
    Drag(200, {-60, -60});
    EXPECT_TRUE(Same(kControl, Page(0)->GetPos())) << Text(Page(0)->GetPos());
    Release();
    EXPECT_FALSE(m_banner->IsAnimationRunning(CBannerLayoutUI::kReleaseAnimation));
    for (int i = 0; i < CBannerLayoutUI::kReleaseFrames; ++i) Step();
    EXPECT_EQ(0, ShownPage());
    EXPECT_TRUE(m_selects.seen.empty());
}

// The pages go while the slide runs: its remaining frames touch nothing, no page is
// current afterwards, and new pages work as before.
TEST_F(BannerLayoutTest, RemovingEveryPageDuringASlideIsSafe)
{
    for (bool drag : {false, true}) {
        SCOPED_TRACE(drag ? "release slide" : "selection slide");
        Open(3);
        if (drag) {
            Drag(200, {-120});
        } else {
            m_banner->SelectItemWithDirection(2, false);
        }
        Step();
        Step();
        m_banner->RemoveAll();
        for (int i = 0; i < CBannerLayoutUI::kReleaseFrames; ++i) Step();
        EXPECT_EQ(0, m_banner->GetCount());
        EXPECT_EQ(-1, m_banner->GetCurSel());
        Release();
        for (int i = 0; i < 2; ++i) {
            CLabelUI* page = new CLabelUI;
            page->SetName((L"new" + std::to_wstring(i)).c_str());
            m_banner->Add(page);
        }
        EXPECT_TRUE(m_banner->SelectItem(0, false));
        m_driver.PumpUntilIdle();
        EXPECT_EQ(0, ShownPage());
        m_banner->SelectItemWithDirection(1, false);
        for (int i = 0; i < CBannerLayoutUI::kSelectFrames; ++i) Step();
        EXPECT_EQ(1, ShownPage());
        Close();
    }
}
