#include "UiGolden.h"
#include "UiTestWindows.h"

#include <UiRender.h>
#include <cairo.h>

#include <gtest/gtest.h>

using namespace DuiLib;

// The rich edit's scrolling as the kit's messages drive it: the wheel, the thumb's drag
// and the track's page steps, with the painter drawing what the control says.
namespace {

const WPARAM kLeftButton = 0x0001; // MK_LBUTTON

const wchar_t kReportXml[] = LR"(<Window size="400,200">
  <VerticalLayout bkcolor="#FF202020">
    <RichEdit name="report" vscrollbar="true" autovscroll="true" readonly="true" textpadding="10,0,10,0"
              textcolor="#FFE0E0E0" height="120"/>
    <RichEdit name="plain" vscrollbar="true" height="60"/>
  </VerticalLayout></Window>)";

class CScrollRecorder : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override
    {
        if (msg.sType == DUI_MSGTYPE_SCROLL) positions.push_back(static_cast<LONG>(msg.lParam));
    }
    std::vector<LONG> positions;
};

class UiRichEditScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwnd = window.Create(nullptr, L"report", WS_VISIBLE | WS_POPUP, 0);
        ASSERT_NE(hwnd, nullptr);
        ASSERT_EQ(window.GetBuildErrors(), L"");
        window.GetPaintManager()->AddNotifier(&recorder);
        driver.PumpUntilIdle();
        report = static_cast<CRichEditUI*>(window.GetPaintManager()->FindControl(L"report"));
        ASSERT_NE(report, nullptr);
    }
    void TearDown() override { window.GetPaintManager()->RemoveNotifier(&recorder); }
    void Append(CRichEditUI* edit, int lines)
    {
        for (int i = 0; i < lines; ++i) {
            edit->SetSel(-1, -1);
            edit->ReplaceSel((L"Line " + std::to_wstring(i) + L"\r\n").c_str(), false);
        }
        driver.PumpUntilIdle();
    }
    void Wheel(CControlUI* control, int notches)
    {
        RECT rc = control->GetPos();
        POINT screen{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ClientToScreen(hwnd, &screen);
        driver.PostAndPump(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(notches * 120))),
                           MAKELPARAM(screen.x, screen.y));
    }
    void Mouse(UINT message, POINT pt, WPARAM keys = 0)
    {
        driver.PostAndPump(hwnd, message, keys, MAKELPARAM(pt.x, pt.y));
    }
    static POINT Centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

    CUITestDriver driver;
    CXmlWindow window{kReportXml};
    CScrollRecorder recorder;
    CRichEditUI* report = nullptr;
    HWND hwnd = nullptr;
};

TEST_F(UiRichEditScrollTest, TextThatFitsHasNoBarAndDoesNotScroll)
{
    Append(report, 2);
    EXPECT_EQ(0, report->GetScrollRange().cy);
    RECT bar = report->GetVScrollBarRect();
    EXPECT_EQ(bar.top, bar.bottom);
    Wheel(report, -3);
    EXPECT_EQ(0, report->GetScrollPos().cy);
    EXPECT_TRUE(recorder.positions.empty());
}

TEST_F(UiRichEditScrollTest, TextPutInAtTheEndScrollsIntoViewAndTheWheelStaysInRange)
{
    Append(report, 30);
    const LONG range = report->GetScrollRange().cy;
    ASSERT_GT(range, 0);
    EXPECT_EQ(range, report->GetScrollPos().cy);
    // The report of the diagnosis is disabled (nothing can be typed into it) and still scrolls.
    report->SetEnabled(false);
    Wheel(report, 1);
    const LONG step = range - report->GetScrollPos().cy;
    EXPECT_GT(step, 0);
    Wheel(report, 1);
    EXPECT_EQ(range - 2 * step, report->GetScrollPos().cy);
    for (int i = 0; i < 40; ++i) Wheel(report, 1);
    EXPECT_EQ(0, report->GetScrollPos().cy);
    for (int i = 0; i < 40; ++i) Wheel(report, -1);
    EXPECT_EQ(range, report->GetScrollPos().cy);
    ASSERT_FALSE(recorder.positions.empty());
    EXPECT_EQ(range, recorder.positions.back());
    for (LONG pos : recorder.positions) {
        EXPECT_GE(pos, 0);
        EXPECT_LE(pos, range);
    }
    // An emptied report (a retest) starts at the top again.
    report->SetText(L"");
    EXPECT_EQ(0, report->GetScrollPos().cy);
    EXPECT_EQ(0, report->GetScrollRange().cy);
}

TEST_F(UiRichEditScrollTest, ThumbDragsToTheEndAndTheTrackStepsAPage)
{
    Append(report, 30);
    const LONG range = report->GetScrollRange().cy;
    report->HomeUp();
    RECT bar = report->GetVScrollBarRect(), thumb = report->GetVScrollThumbRect();
    ASSERT_EQ(bar.top, thumb.top);
    ASSERT_LT(thumb.bottom, bar.bottom);
    // Taken by its middle and let go far below the bar: the end, with the thumb at the bottom.
    POINT grip = Centre(thumb);
    Mouse(WM_LBUTTONDOWN, grip, kLeftButton);
    Mouse(WM_MOUSEMOVE, POINT{grip.x, grip.y + 10}, kLeftButton);
    EXPECT_GT(report->GetScrollPos().cy, 0);
    EXPECT_LT(report->GetScrollPos().cy, range);
    Mouse(WM_MOUSEMOVE, POINT{grip.x, bar.bottom + 200}, kLeftButton);
    Mouse(WM_LBUTTONUP, POINT{grip.x, bar.bottom + 200});
    EXPECT_EQ(range, report->GetScrollPos().cy);
    EXPECT_EQ(bar.bottom, report->GetVScrollThumbRect().bottom);
    // Moves after the release drag nothing.
    Mouse(WM_MOUSEMOVE, grip);
    EXPECT_EQ(range, report->GetScrollPos().cy);

    // A press on the track above the thumb goes one page (the view less a line) up.
    RECT text = report->GetTextRect();
    Mouse(WM_LBUTTONDOWN, POINT{grip.x, bar.top + 2}, kLeftButton);
    Mouse(WM_LBUTTONUP, POINT{grip.x, bar.top + 2});
    const LONG page = range - report->GetScrollPos().cy;
    EXPECT_GT(page, (text.bottom - text.top) / 2);
    EXPECT_LT(page, text.bottom - text.top);
}

TEST_F(UiRichEditScrollTest, WithoutAutoScrollAppendedTextKeepsTheTopInView)
{
    auto* plain = static_cast<CRichEditUI*>(window.GetPaintManager()->FindControl(L"plain"));
    Append(plain, 20);
    EXPECT_GT(plain->GetScrollRange().cy, 0);
    EXPECT_EQ(0, plain->GetScrollPos().cy);
    plain->EndDown();
    EXPECT_EQ(plain->GetScrollRange().cy, plain->GetScrollPos().cy);
}

TEST_F(UiRichEditScrollTest, PainterDrawsTheScrolledTextAndTheBarWhereTheControlSaysTheyAre)
{
    Append(report, 30);
    report->HomeUp();
    cairo_surface_t* top = UiRenderManager(window.GetPaintManager());
    report->EndDown();
    cairo_surface_t* end = UiRenderManager(window.GetPaintManager());
    ASSERT_NE(top, nullptr);
    ASSERT_NE(end, nullptr);
    RECT text = report->GetTextRect(), bar = report->GetVScrollBarRect(), thumb = report->GetVScrollThumbRect();
    // Other lines show: the text area differs between the two.
    long differing = 0;
    for (LONG y = text.top; y < text.bottom; ++y) {
        for (LONG x = text.left; x < text.right; ++x) differing += PixelAt(top, x, y) != PixelAt(end, x, y);
    }
    EXPECT_GT(differing, 100);
    // The thumb is at the bottom of its track now, brighter than the track and the background.
    POINT onThumb = Centre(thumb), onTrack{(bar.left + bar.right) / 2, bar.top + 3};
    EXPECT_GT(PixelAt(end, onThumb.x, onThumb.y) & 0xFF, (PixelAt(end, onTrack.x, onTrack.y) & 0xFF) + 20);
    EXPECT_GT(PixelAt(end, onTrack.x, onTrack.y) & 0xFF, PixelAt(end, bar.left - 3, onTrack.y) & 0xFF);
    cairo_surface_destroy(top);
    cairo_surface_destroy(end);
}

} // namespace
