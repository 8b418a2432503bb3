/*
 * Drives DuiLib controls built from one XML form in a real window. CUITestDriver simulates input,
 * and CRecorder keeps every notification the paint manager sends. For each case the fixture makes
 * a new window, registers the recorder and pumps messages until idle. Get looks up controls by
 * name. The cases check text, selection, notifications, drop-list heights and animation timing
 * against the kit's clock.
 */
#include "UiTestWindows.h"

#include <CComboDropWnd.h>

#include <gtest/gtest.h>

using namespace DuiLib;

namespace {

const wchar_t kFormXml[] = LR"(<Window size="400,300">
  <VerticalLayout>
    <Edit name="speed" numberonly="true" maxchar="5" height="30"/>
    <Edit name="path" readonly="true" text="C:\Games\" height="30"/>
    <CheckBox name="check" text="Check" height="20"/>
    <Combo name="combo" height="30"/>
    <List name="list" height="100">
      <ListLabelElement name="l0" text="zero" height="20"/>
      <ListLabelElement name="l1" text="one" height="20"/>
    </List>
    <Text name="more" showhtml="true" text="&lt;a more_btn&gt;&lt;c #B5B5B5&gt;View More&lt;/c&gt;&lt;/a&gt; and &lt;a&gt;x&lt;/a&gt;" height="20"/>
    <Progress name="progress" min="0" max="100" value="30" height="10"/>
    <Slider name="slider" value="150" height="10"/>
    <RichEdit name="output" height="50"/>
  </VerticalLayout></Window>)";

// Records every notification as "type:sender".
class CRecorder : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override
    {
        // Each entry is "type:sender:wParam", with an empty sender name when the message has no
        // sender.
        seen.push_back(msg.sType + L":" + (msg.pSender != nullptr ? msg.pSender->GetName() : L"") + L":" +
                       std::to_wstring(msg.wParam));
    }
    std::vector<std::wstring> Of(const std::wstring& type) const
    {
        std::vector<std::wstring> out;
        for (const auto& s : seen) {
            // The colon is matched too, so Of(L"item") does not pick up "itemselect:..." entries.
            if (s.compare(0, type.size() + 1, type + L":") == 0) out.push_back(s);
        }
        return out;
    }
    std::vector<std::wstring> seen;
};

class UiControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwnd = window.Create(nullptr, L"form", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
        ASSERT_NE(hwnd, nullptr);
        // An empty build-error text means the form XML was built without complaint.
        ASSERT_EQ(window.GetBuildErrors(), L"");
        window.GetPaintManager()->AddNotifier(&recorder);
        // The window's startup messages are handled before a case begins, so they are not mistaken
        // for the case's own.
        driver.PumpUntilIdle();
    }
    // Members are destroyed in reverse order, so the recorder goes before the window. It is
    // unregistered here so that the paint manager never keeps a pointer to it.
    void TearDown() override { window.GetPaintManager()->RemoveNotifier(&recorder); }
    template <class T>
    T* Get(const wchar_t* name)
    {
        // The cast is unchecked, and the result is null when no control has that name.
        return static_cast<T*>(window.GetPaintManager()->FindControl(name));
    }
    CUITestDriver driver;
    CXmlWindow window{kFormXml};
    CRecorder recorder;
    HWND hwnd = nullptr;
};

TEST_F(UiControlsTest, DigitsOnlyEditTakesDigitsUpToItsLimitAndLosingFocusSendsKillFocus)
{
    // The literal is split so that \x08 does not swallow the following hex digits. Trace: 'a' and
    // '-' are dropped, "500" then backspace gives "50", then "1234" is cut by maxchar 5 to
    // "50123".
    ASSERT_TRUE(driver.TypeText(hwnd, L"speed",
                                L"5a0-0\x08"
                                L"1234"));
    EXPECT_EQ(Get<CEditUI>(L"speed")->GetText(), L"50123");
    ASSERT_TRUE(driver.Focus(hwnd, L"check"));
    // Moving focus away sends exactly one killfocus, from the edit, with wParam 0.
    EXPECT_EQ(recorder.Of(L"killfocus"), std::vector<std::wstring>{L"killfocus:speed:0"});
}

TEST_F(UiControlsTest, ReadOnlyEditTakesNoTyping)
{
    ASSERT_TRUE(driver.TypeText(hwnd, L"path", L"xyz"));
    EXPECT_EQ(Get<CEditUI>(L"path")->GetText(), L"C:\\Games\\");
    Get<CEditUI>(L"path")->SetText(L"D:\\QARTEX Game\\");
    // Read-only stops typing only: text set from code still changes the edit.
    EXPECT_EQ(Get<CEditUI>(L"path")->GetText(), L"D:\\QARTEX Game\\");
}

TEST_F(UiControlsTest, CheckBoxTogglesOnEachClick)
{
    ASSERT_TRUE(driver.Click(hwnd, L"check"));
    EXPECT_TRUE(Get<CCheckBoxUI>(L"check")->GetCheck());
    ASSERT_TRUE(driver.Click(hwnd, L"check"));
    EXPECT_FALSE(Get<CCheckBoxUI>(L"check")->GetCheck());
    // Each click sends both a click and a selectchanged.
    EXPECT_EQ(recorder.Of(L"selectchanged").size(), 2u);
    EXPECT_EQ(recorder.Of(L"click").size(), 2u);
    Get<CCheckBoxUI>(L"check")->SetCheck(true, false);
    // SetCheck with false as its second argument sends no selectchanged, as the unchanged count
    // shows.
    EXPECT_EQ(recorder.Of(L"selectchanged").size(), 2u);
}

TEST_F(UiControlsTest, ComboShowsTheSelectedItemAndSendsItemSelect)
{
    auto* combo = Get<CComboUI>(L"combo");
    const wchar_t* names[] = {L"English", L"\ud55c\uad6d\uc5b4"};
    const wchar_t* codes[] = {L"en", L"ko"};
    for (int i = 0; i < 2; ++i) {
        auto* item = new CListLabelElementUI;
        item->SetText(names[i]);
        item->SetUserData(codes[i]);
        item->SetName(L"langElement");
        item->SetFixedHeight(32);
        combo->Add(item);
    }
    combo->SetDropBoxSize(SIZE{0, 150});
    // A combo with items but no selection reports -1.
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_TRUE(combo->SelectItem(0, false, false));
    // Selecting from code with both flags false sends no itemselect.
    EXPECT_TRUE(recorder.Of(L"itemselect").empty());
    ASSERT_TRUE(driver.SelectItem(hwnd, L"combo", 1));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetText(), L"\ud55c\uad6d\uc5b4");
    EXPECT_EQ(combo->GetItemAt(combo->GetCurSel())->GetUserData(), L"ko");
    // The simulated selection sends itemselect with the chosen index, 1, in wParam.
    EXPECT_EQ(recorder.Of(L"itemselect"), std::vector<std::wstring>{L"itemselect:combo:1"});
    // An index past the two items fails.
    EXPECT_FALSE(driver.SelectItem(hwnd, L"combo", 5));
    combo->RemoveAll();
    EXPECT_EQ(combo->GetCount(), 0);
    // Removing all items also clears the text the combo shows.
    EXPECT_EQ(combo->GetText(), L"");
}

TEST_F(UiControlsTest, ComboDropListLinesAreAsHighAsTheItems)
{
    auto* combo = Get<CComboUI>(L"combo");
    struct Case {
        int itemHeight; // 0: the item has no height of its own
        int items;
        int dropBox;
        int expected; // the drop list's window height
    } cases[] = {
        {32, 3, 150, 3 * 32 + 2},
        {32, 5, 150, 150}, // the drop box caps it
        {0, 3, 150, 3 * 24 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemHeight);
        combo->RemoveAll();
        for (int i = 0; i < c.items; ++i) {
            auto* item = new CListLabelElementUI;
            item->SetText(std::to_wstring(i).c_str());
            if (c.itemHeight > 0) item->SetFixedHeight(c.itemHeight);
            combo->Add(item);
        }
        combo->SetDropBoxSize(SIZE{0, c.dropBox});
        CComboDropWnd::Open(combo);
        HWND drop = FindWindowW(L"DuiComboDropWnd", nullptr);
        ASSERT_NE(nullptr, drop);
        RECT rc = {};
        GetWindowRect(drop, &rc);
        EXPECT_EQ(c.expected, rc.bottom - rc.top);
        // The drop window is destroyed and its messages are handled, so the next case's
        // FindWindowW cannot find the old window.
        DestroyWindow(drop);
        driver.PumpUntilIdle();
    }
}

TEST_F(UiControlsTest, ClickOnAListItemSelectsIt)
{
    ASSERT_TRUE(driver.Click(hwnd, L"l1"));
    EXPECT_EQ(Get<CListUI>(L"list")->GetCurSel(), 1);
    EXPECT_TRUE(Get<CListLabelElementUI>(L"l1")->IsSelected());
    // A click on the second element selects list index 1 and reports that index in wParam.
    EXPECT_EQ(recorder.Of(L"itemselect"), std::vector<std::wstring>{L"itemselect:list:1"});
}

TEST_F(UiControlsTest, TextLinksCarryTheirContentAndSendLink)
{
    auto* more = Get<CTextUI>(L"more");
    // The shown text leaves out the markup. The first <a> carries "more_btn", the bare second one
    // carries "", and any index past the last link gives nullptr.
    EXPECT_EQ(more->GetShownText(), L"View More and x");
    ASSERT_EQ(more->GetLinkCount(), 2);
    ASSERT_NE(more->GetLinkContent(0), nullptr);
    EXPECT_EQ(*more->GetLinkContent(0), L"more_btn");
    EXPECT_EQ(*more->GetLinkContent(1), L"");
    EXPECT_EQ(more->GetLinkContent(2), nullptr);
    ASSERT_TRUE(driver.ClickLink(hwnd, L"more", 0));
    EXPECT_EQ(recorder.Of(L"link"), std::vector<std::wstring>{L"link:more:0"});
    // Index 3 is past both links, so the driver reports failure.
    EXPECT_FALSE(driver.ClickLink(hwnd, L"more", 3));
}

TEST_F(UiControlsTest, ProgressAndSliderHoldTheirValueInRange)
{
    auto* progress = Get<CProgressUI>(L"progress");
    EXPECT_EQ(progress->GetValue(), 30);
    progress->SetValue(100);
    EXPECT_EQ(progress->GetValue(), 100);
    progress->SetValue(-5);
    // Values are clamped to the range from min to max: -5 becomes 0. The slider has no max in the
    // XML, yet its 150 reads back as 100.
    EXPECT_EQ(progress->GetValue(), 0);
    EXPECT_EQ(Get<CSliderUI>(L"slider")->GetValue(), 100);
}

TEST_F(UiControlsTest, RichEditAppendsAtTheEndBySelectionAndReplacement)
{
    auto* output = Get<CRichEditUI>(L"output");
    output->SetText(L"header\r\n");
    // SetSel(-1, -1) puts the caret at the end, so each ReplaceSel appends.
    output->SetSel(-1, -1);
    output->ReplaceSel(L"block one\r\n", false);
    output->SetSel(-1, -1);
    output->ReplaceSel(L"block two\r\n", false);
    EXPECT_EQ(output->GetText(), L"header\r\nblock one\r\nblock two\r\n");
    output->SetEnabled(false);
    ASSERT_FALSE(driver.TypeText(hwnd, L"output", L"x"));
    // 8 + 11 + 11 = 30 characters: the typing into the disabled control added nothing.
    EXPECT_EQ(output->GetTextLength(), 30);
}

TEST_F(UiControlsTest, RemovedControlsStayValidUntilTheWindowGoes)
{
    auto* list = Get<CListUI>(L"list");
    CControlUI* l0 = Get<CControlUI>(L"l0");
    ASSERT_TRUE(list->Remove(l0));
    // Removal takes l0 out of the name lookup, but its object can still be read.
    EXPECT_EQ(Get<CControlUI>(L"l0"), nullptr);
    EXPECT_EQ(l0->GetText(), L"zero");
    // The remaining element's index moves from 1 to 0.
    EXPECT_EQ(static_cast<CListLabelElementUI*>(Get<CControlUI>(L"l1"))->GetIndex(), 0);
}

// A control that counts the steps of its animation.
class CAnimatedUI : public CControlUI, public CUIAnimation {
public:
    // The animation base is given this control as its owner.
    CAnimatedUI() : CUIAnimation(this) {}
    void DoEvent(TEventUI& event) override
    {
        if (event.Type == UIEVENT_TIMER) {
            // Timer ticks reach the animation with their timer id in wParam. All other events go
            // to the base control.
            OnAnimationElapse(static_cast<int>(event.wParam));
            return;
        }
        CControlUI::DoEvent(event);
    }
    void OnAnimationStart(int id, BOOL first) override { log.push_back(L"start"); }
    void OnAnimationStep(int total, int frame, int id) override
    {
        log.push_back(std::to_wstring(frame) + L"/" + std::to_wstring(total));
    }
    void OnAnimationStop(int id) override { log.push_back(L"stop"); }
    std::vector<std::wstring> log;
};

TEST_F(UiControlsTest, AnimationStepsOnTheKitsClock)
{
    auto* animated = new CAnimatedUI;
    static_cast<CContainerUI*>(window.GetPaintManager()->GetRoot())->Add(animated);
    // A 5 ms step is shorter than the clock allows, so the first step comes only at 10 ms. Three
    // frames then run out within the next 100 ms.
    ASSERT_TRUE(animated->StartAnimation(5, 3, 2));
    EXPECT_TRUE(animated->IsAnimationRunning(2));
    driver.Advance(9);
    EXPECT_TRUE(animated->log.empty()) << "timers run at least every 10 ms";
    driver.Advance(1);
    EXPECT_EQ(animated->log, (std::vector<std::wstring>{L"start", L"1/3"}));
    driver.Advance(100);
    EXPECT_EQ(animated->log, (std::vector<std::wstring>{L"start", L"1/3", L"2/3", L"3/3", L"stop"}));
    EXPECT_FALSE(animated->IsAnimationRunning(2));
    // Stopping a running animation calls its stop; stopping an idle one does nothing.
    animated->StartAnimation(10, 5, 3);
    animated->StopAnimation(3);
    animated->StopAnimation(3);
    EXPECT_EQ(animated->log.back(), L"stop");
    // Five earlier entries plus one "stop" make 6. The animation was stopped before its first
    // tick, so it never logged a start, and the repeated stop added nothing.
    EXPECT_EQ(animated->log.size(), 6u);
    driver.Advance(100);
    EXPECT_EQ(animated->log.size(), 6u);
}

} // namespace
