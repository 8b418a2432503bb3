/*
 * Tests of the kit's layout and XML building. Each test builds a window from an inline XML string,
 * or from layouts put into the fixture's CFakeResources, and opens it. Then the driver pumps until
 * idle, because layout happens on the next paint. Control rectangles read through Pos are checked
 * against worked numbers. Later tests cover text measurement, list scrolling, tab pages, styles,
 * includes and texts, build error reporting, custom element creation and DPI scaling.
 */
#include "CRenderEngine.h"
#include "UiTestWindows.h"
#include "UiTextDraw.h"
#include "UiTextFit.h"

#include <gtest/gtest.h>

using namespace DuiLib;

namespace {

class UiLayoutTest : public ::testing::Test {
protected:
    // Creation alone does not lay anything out. Pumping until idle lets the first paint place the
    // controls, so positions can be read right after. Build errors are expected to be empty here;
    // tests that want errors call Create themselves.
    HWND Open(CXmlWindow& window)
    {
        HWND hwnd = window.Create(nullptr, L"layout", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
        EXPECT_NE(hwnd, nullptr);
        EXPECT_EQ(window.GetBuildErrors(), L"");
        driver.PumpUntilIdle();
        return hwnd;
    }
    static RECT Pos(CXmlWindow& window, const wchar_t* name)
    {
        CControlUI* control = window.GetPaintManager()->FindControl(name);
        EXPECT_NE(control, nullptr) << "no control " << testing::PrintToString(std::wstring(name));
        // A missing name gives an all -1 rectangle, so the rect checks fail instead of
        // dereferencing null.
        return control != nullptr ? control->GetPos() : RECT{-1, -1, -1, -1};
    }
    CUITestDriver driver;
    CFakeResources resources;
};

// Evaluates rc once into got. The do/while(0) makes the macro act as a single statement after an
// if.
#define EXPECT_RECT(rc, l, t, r, b)                                                                                    \
    do {                                                                                                               \
        RECT got = (rc);                                                                                               \
        EXPECT_EQ(got.left, l);                                                                                        \
        EXPECT_EQ(got.top, t);                                                                                         \
        EXPECT_EQ(got.right, r);                                                                                       \
        EXPECT_EQ(got.bottom, b);                                                                                      \
    } while (0)

TEST_F(UiLayoutTest, VerticalAndHorizontalLayoutsShareTheRestAndHonourPaddingInsetAndFloat)
{
    CXmlWindow window(LR"(<Window size="400,300">
      <VerticalLayout name="root" inset="10,10,10,10" childpadding="5">
        <Control name="top" height="50"/>
        <HorizontalLayout name="row" childpadding="4">
          <Control name="left" width="100" padding="2,3,0,0"/>
          <Control name="fill1"/>
          <Control name="fill2"/>
          <Control name="floating" float="true" pos="5,6,25,16"/>
        </HorizontalLayout>
        <Control name="bottom" height="30" width="80"/>
      </VerticalLayout></Window>)");
    Open(window);
    // The 400x300 window less the 10 inset on every side leaves 380x280, starting at (10,10).
    EXPECT_RECT(Pos(window, L"top"), 10, 10, 390, 60);
    // 280 high inside the inset: 50 + 5 + row + 5 + 30 = 280 gives the row 190.
    EXPECT_RECT(Pos(window, L"row"), 10, 65, 390, 255);
    // Padding 2,3 pushes it 2 right and 3 down, to left 12 and top 65+3=68. Its bottom stays at
    // the row's 255.
    EXPECT_RECT(Pos(window, L"left"), 12, 68, 112, 255);
    // 380 wide: 2 + 100 + 4 + f1 + 4 + f2 = 380, so 270 to share.
    EXPECT_RECT(Pos(window, L"fill1"), 116, 65, 251, 255);
    EXPECT_RECT(Pos(window, L"fill2"), 255, 65, 390, 255);
    // A floating child is placed by pos relative to the row's corner (10,65): 5+10=15, 6+65=71,
    // 25+10=35, 16+65=81. It takes no share of the row.
    EXPECT_RECT(Pos(window, L"floating"), 15, 71, 35, 81);
    // The fixed width of 80 is kept, not stretched: 10 to 90. Its top is 255+5=260.
    EXPECT_RECT(Pos(window, L"bottom"), 10, 260, 90, 290);
}

TEST_F(UiLayoutTest, HiddenChildrenTakeNoRoomAndAChangeIsLaidOutOnTheNextPaint)
{
    CXmlWindow window(LR"(<Window size="100,100">
      <VerticalLayout>
        <Control name="a" height="20"/>
        <Control name="b" height="20"/>
        <Control name="c" height="20"/>
      </VerticalLayout></Window>)");
    Open(window);
    EXPECT_EQ(Pos(window, L"c").top, 40);
    // The hidden b gives up its 20, so c rises from 40 to 20 once the next paint lays the list out
    // again.
    window.GetPaintManager()->FindControl(L"b")->SetVisible(false);
    driver.PumpUntilIdle();
    EXPECT_EQ(Pos(window, L"c").top, 20);
    window.GetPaintManager()->FindControl(L"a")->SetFixedHeight(50);
    driver.PumpUntilIdle();
    EXPECT_EQ(Pos(window, L"c").top, 50);
}

TEST_F(UiLayoutTest, ChildAlignmentCentresNarrowChildren)
{
    CXmlWindow window(LR"(<Window size="200,100">
      <VerticalLayout childalign="center" childvalign="vcenter">
        <Control name="box" width="50" height="20"/>
      </VerticalLayout></Window>)");
    Open(window);
    // (200-50)/2 = 75 across and (100-20)/2 = 40 down.
    EXPECT_RECT(Pos(window, L"box"), 75, 40, 125, 60);
}

// A label that takes its width from its text gets the room the presenter's drawing of it
// takes, in every script: nothing of it is cut, and its neighbour starts where it ends.
TEST_F(UiLayoutTest, LabelWithAutoWidthHoldsItsDrawnText)
{
    CXmlWindow window(LR"(<Window size="600,100">
      <Font id="14" name="Arial" size="20"/>
      <Font id="15" name="Arial" size="20" bold="true"/>
      <HorizontalLayout>
        <Label name="auto" text="abcd" font="14" autocalcwidth="true" textpadding="3,0,7,0" align="center"/>
        <Control name="after"/>
      </HorizontalLayout></Window>)");
    Open(window);
    auto* label = static_cast<CLabelUI*>(window.GetPaintManager()->FindControl(L"auto"));
    struct Case {
        const wchar_t* text;
        int font;
    };
    const Case cases[] = {{L"abcd", 14},
                          {L"Announcements", 14},
                          {L"Announcements", 15},
                          {L"WWWWWW", 14},
                          {L"\u516c\u544a\u4e2d\u6587", 14},
                          {L"\u0e1b\u0e23\u0e30\u0e01\u0e32\u0e28", 14},
                          {L"\uacf5\uc9c0\uc0ac\ud56d", 14},
                          {L"Th\u00f4ng b\u00e1o", 15}};
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(each.text)) + " in font " + std::to_string(each.font));
        label->SetFont(each.font);
        label->SetText(each.text);
        driver.PumpUntilIdle();
        const RECT pos = Pos(window, L"auto");
        // Fails the case when any control's text in the window is drawn cut off.
        for (const TTextFitFault& fault : FindClippedTexts(window.GetPaintManager()))
            ADD_FAILURE() << DescribeTextFitFault(fault);
        // Exactly its drawn width and the padding: no more room than it needs either.
        RECT ink{}, logical{};
        UiMeasureText(window.GetPaintManager(), RECT{0, 0, 1000, 100}, each.text, each.font, DT_SINGLELINE, &ink,
                      &logical);
        // The textpadding of 3 left and 7 right adds the 10. The logical rectangle, not the ink,
        // sets the width.
        EXPECT_EQ(logical.right - logical.left + 10, pos.right - pos.left);
        // The neighbour starts exactly at the label's right edge, with no gap or overlap.
        EXPECT_EQ(pos.right, Pos(window, L"after").left);
    }
    // Letters of one count but other shapes take other widths.
    label->SetFont(14);
    label->SetText(L"iiiiii");
    driver.PumpUntilIdle();
    const LONG narrow = Pos(window, L"auto").right;
    label->SetText(L"WWWWWW");
    driver.PumpUntilIdle();
    // Six W's must be more than 30 pixels wider than six i's. Width follows glyph shapes, not the
    // character count.
    EXPECT_GT(Pos(window, L"auto").right, narrow + 30);
}

// The kit's text size is the drawn one, a line per line break, and the same for the same
// text asked again.
TEST_F(UiLayoutTest, TextSizeIsTheDrawnSizeWithALinePerLineBreak)
{
    CXmlWindow window(LR"(<Window size="300,100"><Font id="14" name="Arial" size="20"/><Label/></Window>)");
    Open(window);
    CPaintManagerUI* pm = window.GetPaintManager();
    // The same string is measured again through UiMeasureText below, to show that GetTextSize
    // reports the drawn logical size.
    const SIZE one = CRenderEngine::GetTextSize(pm, L"Patch notes", 14, DT_SINGLELINE);
    const SIZE wide = CRenderEngine::GetTextSize(pm, L"Winter festival", 14, DT_SINGLELINE);
    const SIZE two = CRenderEngine::GetTextSize(pm, L"Patch notes\nWinter festival", 14, 0);
    RECT ink{}, logical{};
    UiMeasureText(pm, RECT{0, 0, 1000, 100}, L"Patch notes", 14, DT_SINGLELINE, &ink, &logical);
    EXPECT_EQ(logical.right - logical.left, one.cx);
    EXPECT_EQ(logical.bottom - logical.top, one.cy);
    // Two lines are as wide as their wider line, "Winter festival", and about twice as high,
    // within a pixel of rounding either way.
    EXPECT_EQ(wide.cx, two.cx);
    EXPECT_GE(two.cy, 2 * one.cy - 1);
    EXPECT_LE(two.cy, 2 * one.cy + 1);
    const SIZE again = CRenderEngine::GetTextSize(pm, L"Patch notes", 14, DT_SINGLELINE);
    EXPECT_EQ(one.cx, again.cx);
    EXPECT_EQ(one.cy, again.cy);
    // Twice the DPI, twice the room (within the rounding of each glyph).
    pm->SetDPIScale(200);
    const SIZE scaled = CRenderEngine::GetTextSize(pm, L"Patch notes", 14, DT_SINGLELINE);
    EXPECT_NEAR(2 * one.cx, scaled.cx, 4);
}

TEST_F(UiLayoutTest, ScrollingListMovesItsChildrenAndSendsScroll)
{
    CXmlWindow window(LR"(<Window size="200,100">
      <List name="list" vscrollbar="true">
        <ListContainerElement name="e1" height="80"/>
        <ListContainerElement name="e2" height="80"/>
        <ListContainerElement name="e3" height="80"/>
      </List></Window>)");
    std::vector<LPARAM> scrolls;
    // Records the lParam of each scroll notification, which the test expects to be the new
    // position.
    class CScrollWatch : public INotifyUI {
    public:
        explicit CScrollWatch(std::vector<LPARAM>* out) : m_out(out) {}
        void Notify(TNotifyUI& msg) override
        {
            if (msg.sType == DUI_MSGTYPE_SCROLL) m_out->push_back(msg.lParam);
        }
        std::vector<LPARAM>* m_out;
    } watch(&scrolls);
    HWND hwnd = Open(window);
    window.GetPaintManager()->AddNotifier(&watch);
    auto* list = static_cast<CListUI*>(window.GetPaintManager()->FindControl(L"list"));
    // Three 80-high items make 240 in a 100-high view: 240-100 = 140.
    EXPECT_EQ(list->GetScrollRange().cy, 140);
    ASSERT_TRUE(driver.ScrollTo(hwnd, L"list", 0, 90));
    EXPECT_EQ(list->GetScrollPos().cy, 90);
    // e2 starts at 80 in content, so it sits at 80-90 = -10.
    EXPECT_EQ(Pos(window, L"e2").top, -10);
    // 1000 is clamped to the range, 140.
    ASSERT_TRUE(driver.ScrollTo(hwnd, L"list", 0, 1000));
    EXPECT_EQ(list->GetScrollPos().cy, 140);
    EXPECT_EQ(scrolls, (std::vector<LPARAM>{90, 140}));
    list->NeedUpdate();
    driver.PumpUntilIdle();
    // e3 starts at 160 in content: 160-140 = 20.
    EXPECT_EQ(Pos(window, L"e3").top, 20) << "a new layout keeps the scroll position";
    // The notifier list holds a pointer to the local watch, which is destroyed before the window,
    // so it is removed first.
    window.GetPaintManager()->RemoveNotifier(&watch);
}

TEST_F(UiLayoutTest, TabLayoutShowsOnePageAndSendsTabSelect)
{
    CXmlWindow window(LR"(<Window size="100,100">
      <TabLayout name="tabs" selectedid="1">
        <Control name="p0"/><Control name="p1"/><Control name="p2"/>
      </TabLayout></Window>)");
    HWND hwnd = Open(window);
    auto* tabs = static_cast<CTabLayoutUI*>(window.GetPaintManager()->FindControl(L"tabs"));
    // selectedid in the XML picks the initial page, and only that page is visible.
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(window.GetPaintManager()->FindControl(L"p1")->IsVisible());
    EXPECT_FALSE(window.GetPaintManager()->FindControl(L"p0")->IsVisible());
    EXPECT_TRUE(tabs->SelectItem(2));
    // Index 3 is past the three pages, so the call fails and page 2 stays selected.
    EXPECT_FALSE(tabs->SelectItem(3));
    driver.PumpUntilIdle();
    // The selected page fills the whole tab layout.
    EXPECT_RECT(Pos(window, L"p2"), 0, 0, 100, 100);
    EXPECT_FALSE(window.GetPaintManager()->FindControl(L"p1")->IsVisible());
    (void)hwnd;
}

TEST_F(UiLayoutTest, StylesIncludesDefaultsAndTextsComeFromTheResourceSource)
{
    resources.layouts[L"XML_STYLE"] = R"(<Window>
        <Style name="Big" value="height=&quot;44&quot; bkcolor=&quot;#FF112233&quot;"/>
        <Default name="Button" value="width=&quot;77&quot;"/>
      </Window>)";
    resources.layouts[L"xml/part.xml"] = R"(<Label name="included" text="PART" height="10"/>)";
    resources.layouts[L"XML_MAIN"] = R"(<Window size="300,200"><Include source="XML_STYLE"/>
      <VerticalLayout>
        <Button name="btn" style="Big" text="OK" tooltip="TIP"/>
        <Include source="xml/part.xml" count="2"/>
        <Edit name="edit" text="OK"/>
      </VerticalLayout></Window>)";
    resources.texts[L"OK"] = L"Confirm";
    resources.texts[L"PART"] = L"Part";
    resources.texts[L"TIP"] = L"line one<n>line two";
    CXmlWindow window(L"XML_MAIN");
    Open(window);
    CControlUI* button = window.GetPaintManager()->FindControl(L"btn");
    ASSERT_NE(button, nullptr);
    // The width comes from the Default for Button, while the height and background come from the
    // style Big that the button names.
    EXPECT_EQ(button->GetFixedWidth(), 77);
    EXPECT_EQ(button->GetFixedHeight(), 44);
    EXPECT_EQ(button->GetBkColor(), 0xFF112233u);
    EXPECT_EQ(button->GetAttribute(L"style"), L"Big");
    // GetText resolves the id through resources.texts, while GetTextRaw keeps the id as written.
    EXPECT_EQ(button->GetText(), L"Confirm");
    EXPECT_EQ(button->GetTextRaw(), L"OK");
    // "<n>" in a text becomes a CRLF line break.
    EXPECT_EQ(button->GetToolTip(), L"line one\r\nline two");
    EXPECT_EQ(window.GetPaintManager()->FindControl(L"included")->GetText(), L"Part");
    // Typed text is the user's, never a language id.
    EXPECT_EQ(window.GetPaintManager()->FindControl(L"edit")->GetText(), L"OK");
    auto* root = static_cast<CContainerUI*>(window.GetPaintManager()->GetRoot());
    // The button, the two copies from count="2" and the edit.
    EXPECT_EQ(root->GetCount(), 4);
}

TEST_F(UiLayoutTest, UnknownElementsAndMissingLayoutsAreReportedWithoutAbort)
{
    CXmlWindow broken(LR"(<Window size="100,100"><VerticalLayout><Gizmo name="g"/>
        <Include source="XML_NONE"/><Control name="ok"/></VerticalLayout></Window>)");
    HWND hwnd = broken.Create(nullptr, L"broken", WS_VISIBLE, 0);
    ASSERT_NE(hwnd, nullptr);
    // Unknown elements and missing includes are collected in the build errors while building goes
    // on, so "ok" still exists.
    EXPECT_NE(broken.GetBuildErrors().find(L"unknown element: Gizmo"), std::wstring::npos);
    EXPECT_NE(broken.GetBuildErrors().find(L"layout not found: XML_NONE"), std::wstring::npos);
    EXPECT_NE(broken.GetPaintManager()->FindControl(L"ok"), nullptr);
    CXmlWindow missing(L"XML_MISSING");
    HWND empty = missing.Create(nullptr, L"empty", WS_VISIBLE, 0);
    ASSERT_NE(empty, nullptr) << "a window without its layout still opens";
    // A layout name absent from the resources leaves the window without a root, but open.
    EXPECT_EQ(missing.GetPaintManager()->GetRoot(), nullptr);
}

TEST_F(UiLayoutTest, SelfIncludingLayoutEnds)
{
    resources.layouts[L"LOOP"] = R"(<VerticalLayout><Include source="LOOP"/></VerticalLayout>)";
    CXmlWindow window(LR"(<Window size="10,10"><VerticalLayout><Include source="LOOP"/></VerticalLayout></Window>)");
    ASSERT_NE(window.Create(nullptr, L"loop", 0, 0), nullptr);
    // The layout includes itself, and building stops with a "too deeply" error instead of
    // recursing without end.
    EXPECT_NE(window.GetBuildErrors().find(L"too deeply"), std::wstring::npos);
}

// The program's own elements come from the window's builder callback or the factory.
class CCustomUI : public CContainerUI {
public:
    // A distinct class name lets the test tell the callback's panel from a built-in container.
    LPCTSTR GetClass() const override { return L"CustomUI"; }
};

// Registered below as CRegisteredUI; the test shows that the element Registered is built by it.
CControlUI* MakeRegistered()
{
    auto* control = new CLabelUI;
    control->SetText(L"registered");
    return control;
}

class CCallbackWindow : public CXmlWindow {
public:
    using CXmlWindow::CXmlWindow;
    // Returning null leaves the name to the builder. The test expects only AnnLayout to be asked,
    // so Button and Registered never reach this method.
    CControlUI* CreateControl(LPCTSTR pstrClass) override
    {
        asked.push_back(pstrClass);
        if (std::wstring(pstrClass) == L"AnnLayout") {
            auto* panel = new CCustomUI;
            CDialogBuilder builder;
            // Builds the Label into the new panel with this window as callback and its paint
            // manager, so "inner" becomes the panel's child and can be found by name.
            builder.Create(LR"(<Label name="inner" text="built by the panel"/>)", nullptr, this, GetPaintManager(),
                           panel);
            return panel;
        }
        return nullptr;
    }
    std::vector<std::wstring> asked;
};

TEST_F(UiLayoutTest, BuilderCallbackMakesTheProgramsElementsAndTheFactoryItsClasses)
{
    // The factory is process-wide, so the registration stays for later tests.
    CControlFactory::GetInstance()->RegistControl(L"CRegisteredUI", MakeRegistered);
    CCallbackWindow window(LR"(<Window size="100,100"><VerticalLayout>
        <AnnLayout name="ann" height="30"/><Registered name="reg"/><Button name="b"/>
      </VerticalLayout></Window>)");
    Open(window);
    EXPECT_EQ(window.asked, std::vector<std::wstring>{L"AnnLayout"});
    CControlUI* ann = window.GetPaintManager()->FindControl(L"ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_STREQ(ann->GetClass(), L"CustomUI");
    EXPECT_EQ(ann->GetFixedHeight(), 30);
    CControlUI* inner = window.GetPaintManager()->FindControl(L"inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetParent(), ann);
    EXPECT_EQ(window.GetPaintManager()->FindControl(L"reg")->GetText(), L"registered");
}

TEST_F(UiLayoutTest, DpiScaleScalesFixedSizes)
{
    // The default scale applies to windows created while it is set. It is put back to 100 right
    // after Open, since it is shared by every later test.
    CPaintManagerUI::SetDefaultDPIScale(150);
    CXmlWindow window(
        LR"(<Window size="200,100"><VerticalLayout><Control name="c" width="40" height="20"/></VerticalLayout></Window>)");
    Open(window);
    CPaintManagerUI::SetDefaultDPIScale(100);
    RECT rc;
    GetClientRect(window.GetHWND(), &rc);
    // The 200 wide window is scaled by 1.5 to a 300 wide client area.
    EXPECT_EQ(rc.right, 300);
    // 40x20 scaled by 1.5 is 60x30.
    EXPECT_RECT(Pos(window, L"c"), 0, 0, 60, 30);
}

} // namespace
