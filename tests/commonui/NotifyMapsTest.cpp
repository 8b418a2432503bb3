/*
 * Checks that the two launcher notification maps send DuiLib notifications to the right members of
 * the window that received them. Each test window builds its layout from an inline XML string and
 * logs every handler call with its sender's name. The tests drive the windows either through
 * CUITestDriver input or by handing hand-built TNotifyUI messages to NotifyPump. Between steps the
 * log is drained with Take, so each check sees only what its own action produced.
 */
#include "LauncherNotifyMaps.h"
#include <CUITestDriver.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// Two of the controls are of different kinds, a button and an option, so the click map is seen to
// reach OnClick for both; the tests never click the label.
const wchar_t kClickXml[] = LR"(<Window size="300,120">
  <VerticalLayout>
    <Button name="btnClose" text="x" height="30"/>
    <Label name="lbTip" text="tip" height="30"/>
    <Option name="optAgree" text="agree" height="30"/>
  </VerticalLayout></Window>)";

// The first four options share the "tabs" group and carry the names that the table test expects
// selectchanged to route. selAutoStart has no group, so it stands for an option the map does not
// name. The list is 40 high and holds four 20-high items, which leaves it content to scroll.
const wchar_t kSettingXml[] = LR"(<Window size="500,400">
  <VerticalLayout>
    <HorizontalLayout height="30">
      <Option name="selGeneral" group="tabs" selected="true" width="60"/>
      <Option name="selResource" group="tabs" width="60"/>
      <Option name="selVersion" group="tabs" width="60"/>
      <Option name="selNotify" group="tabs" width="60"/>
      <Option name="selAutoStart" width="60"/>
    </HorizontalLayout>
    <Edit name="editSpeed" height="30"/>
    <Button name="btnSave" text="save" height="30"/>
    <List name="listVersion" height="40">
      <ListLabelElement name="v0" text="1.0" height="20"/>
      <ListLabelElement name="v1" text="1.1" height="20"/>
      <ListLabelElement name="v2" text="1.2" height="20"/>
      <ListLabelElement name="v3" text="1.3" height="20"/>
    </List>
  </VerticalLayout></Window>)";

// A window of the kind that hands every click to its own OnClick.
class CClickTestWnd : public WindowImplBase {
public:
    // The tag starts every log line, which lets the test tell two instances of the same class
    // apart.
    explicit CClickTestWnd(std::wstring tag) : m_tag(std::move(tag)) {}
    // This declaration is paired with LAUNCHER_CLICK_MESSAGE_MAP(CClickTestWnd) after the class.
    DUI_DECLARE_MESSAGE_MAP()
    void OnClick(TNotifyUI& msg) override { log.push_back(m_tag + L".OnClick:" + msg.pSender->GetName()); }
    // It is public so the test can compare it directly. It holds one entry per click, in the order
    // the clicks arrived.
    std::vector<std::wstring> log;

protected:
    // Returns the XML text itself rather than a path. Open expects the window to build from it
    // with no errors.
    CDuiString GetSkinFile() override { return kClickXml; }
    LPCTSTR GetWindowClassName() const override { return L"CClickTestWnd"; }
    std::wstring m_tag;
};
LAUNCHER_CLICK_MESSAGE_MAP(CClickTestWnd)

// A window derived from one with a map, with an OnClick of its own and no map.
class CDerivedClickTestWnd : public CClickTestWnd {
public:
    // Always uses the "base" tag. That tag never shows in the expected log, because the override
    // below replaces the inherited OnClick.
    CDerivedClickTestWnd() : CClickTestWnd(L"base") {}
    // OnClick is virtual, so the inherited map entry reaches this override. The test expects
    // "derived." lines and no "base." ones.
    void OnClick(TNotifyUI& msg) override { log.push_back(L"derived.OnClick:" + msg.pSender->GetName()); }
};

// A window of the settings dialog's kind; every handler records its name and sender.
class CSettingTestWnd : public WindowImplBase {
public:
    // This declaration is paired with LAUNCHER_SETTING_MESSAGE_MAP after the class. The table test
    // spells out which (type, control) pairs reach each handler below.
    DUI_DECLARE_MESSAGE_MAP()
    void OnClick(TNotifyUI& msg) override { Record(L"OnClick", msg); }
    // Per the table test, a killfocus from any control lands here, not only one from the edit.
    virtual void OnKillFocus(TNotifyUI& msg) { Record(L"OnKillFocus", msg); }
    void OnSelGeneral(TNotifyUI& msg) { Record(L"OnSelGeneral", msg); }
    void OnSelResource(TNotifyUI& msg) { Record(L"OnSelResource", msg); }
    void OnSelVersion(TNotifyUI& msg) { Record(L"OnSelVersion", msg); }
    void OnSelNotify(TNotifyUI& msg) { Record(L"OnSelNotify", msg); }
    void OnItemSelect(TNotifyUI& msg) { Record(L"OnItemSelect", msg); }
    void OnListScroll(TNotifyUI& msg) { Record(L"OnListScroll", msg); }
    // Returns everything logged since the last call and leaves the log empty. It does this by
    // swapping with a fresh vector.
    std::vector<std::wstring> Take()
    {
        std::vector<std::wstring> taken;
        taken.swap(log);
        return taken;
    }

protected:
    CDuiString GetSkinFile() override { return kSettingXml; }
    LPCTSTR GetWindowClassName() const override { return L"CSettingTestWnd"; }

private:
    // Hand-built messages may carry a null pSender; in that case an empty name is logged instead.
    void Record(const wchar_t* handler, TNotifyUI& msg)
    {
        log.push_back(std::wstring(handler) + L":" + (msg.pSender ? msg.pSender->GetName() : L""));
    }
    std::vector<std::wstring> log;
};
LAUNCHER_SETTING_MESSAGE_MAP(CSettingTestWnd)

using Log = std::vector<std::wstring>;

// The log without the focus changes that clicks and selections bring with them.
Log WithoutKillFocus(const Log& log)
{
    Log out;
    for (const auto& line : log)
        if (line.compare(0, 12, L"OnKillFocus:") != 0) out.push_back(line);
    return out;
}

class NotifyMapsTest : public ::testing::Test {
protected:
    // Creates the window visible and expects the inline XML to build with no errors. It then pumps
    // messages until idle, so the layout is finished before a test finds controls by name.
    HWND Open(WindowImplBase& window)
    {
        HWND hwnd = window.Create(nullptr, L"test", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
        EXPECT_NE(nullptr, hwnd);
        EXPECT_EQ(L"", window.GetBuildErrors());
        driver.PumpUntilIdle();
        return hwnd;
    }
    CUITestDriver driver;
};

} // namespace

TEST_F(NotifyMapsTest, AClickOnAnyControlReachesThatWindowsOwnOnClick)
{
    CClickTestWnd first(L"first"), second(L"second");
    CDerivedClickTestWnd derived;
    HWND firstHwnd = Open(first), secondHwnd = Open(second), derivedHwnd = Open(derived);
    for (const wchar_t* control : {L"btnClose", L"optAgree"}) {
        ASSERT_TRUE(driver.Click(secondHwnd, control)) << driver.LastError();
        ASSERT_TRUE(driver.Click(derivedHwnd, control)) << driver.LastError();
    }
    // first gets exactly one click, after the loop. Its log holding one line shows that no click
    // from the loop leaked into it.
    ASSERT_TRUE(driver.Click(firstHwnd, L"btnClose"));
    EXPECT_EQ(Log{L"first.OnClick:btnClose"}, first.log);
    EXPECT_EQ((Log{L"second.OnClick:btnClose", L"second.OnClick:optAgree"}), second.log);
    EXPECT_EQ((Log{L"derived.OnClick:btnClose", L"derived.OnClick:optAgree"}), derived.log);
}

TEST_F(NotifyMapsTest, SettingsDialogActionsReachTheirHandlers)
{
    CSettingTestWnd window;
    HWND hwnd = Open(window);
    // Throws away anything logged while the window was created and shown.
    window.Take();

    ASSERT_TRUE(driver.Click(hwnd, L"selVersion"));
    // A click on a grouped option gives both a click and a selectchanged, in no checked order.
    // Sorting the log makes the comparison independent of that order.
    Log log = WithoutKillFocus(window.Take());
    std::sort(log.begin(), log.end());
    EXPECT_EQ((Log{L"OnClick:selVersion", L"OnSelVersion:selVersion"}), log);

    // The same notification from a control that is none of the four.
    ASSERT_TRUE(driver.Click(hwnd, L"selAutoStart"));
    EXPECT_EQ(Log{L"OnClick:selAutoStart"}, WithoutKillFocus(window.Take()));

    ASSERT_TRUE(driver.Focus(hwnd, L"editSpeed"));
    // Throws away whatever focusing the edit logged, so the next check sees only the effect of
    // moving focus away.
    window.Take();
    ASSERT_TRUE(driver.Focus(hwnd, L"listVersion"));
    // Focusing the list takes focus from the edit and logs one killfocus with the edit as sender.
    // This check does not filter out killfocus lines.
    EXPECT_EQ(Log{L"OnKillFocus:editSpeed"}, window.Take());

    // Selecting item 2 logs one itemselect whose sender is the list, not the item.
    ASSERT_TRUE(driver.SelectItem(hwnd, L"listVersion", 2));
    EXPECT_EQ(Log{L"OnItemSelect:listVersion"}, WithoutKillFocus(window.Take()));

    // Scrolling down by 20 is possible because the four 20-high items (80 in all) overflow the
    // 40-high list.
    ASSERT_TRUE(driver.ScrollTo(hwnd, L"listVersion", 0, 20)) << driver.LastError();
    EXPECT_EQ(Log{L"OnListScroll:listVersion"}, WithoutKillFocus(window.Take()));
}

// The settings dialog's table, notification by notification: what each (type, control)
// reaches; "" where no entry matches and the kit's default handling is left to act.
TEST_F(NotifyMapsTest, SettingsDialogTableSendsEachNotificationToOneHandler)
{
    CSettingTestWnd window;
    Open(window);
    window.Take();
    struct Case {
        const wchar_t* type;
        const wchar_t* control;
        const wchar_t* handler;
    } cases[] = {
        {L"click", L"btnSave", L"OnClick"},
        {L"click", L"selGeneral", L"OnClick"},
        {L"killfocus", L"editSpeed", L"OnKillFocus"},
        {L"killfocus", L"btnSave", L"OnKillFocus"},
        {L"selectchanged", L"selGeneral", L"OnSelGeneral"},
        {L"selectchanged", L"selResource", L"OnSelResource"},
        {L"selectchanged", L"selVersion", L"OnSelVersion"},
        {L"selectchanged", L"selNotify", L"OnSelNotify"},
        {L"selectchanged", L"selAutoStart", L""},
        {L"selectchanged", L"btnSave", L""},
        {L"itemselect", L"listVersion", L"OnItemSelect"},
        {L"itemselect", L"selVersion", L"OnItemSelect"},
        {L"scroll", L"listVersion", L"OnListScroll"},
        {L"link", L"btnSave", L""},
        {L"textchanged", L"editSpeed", L""},
        {L"setfocus", L"editSpeed", L""},
    };
    // Each message goes straight to NotifyPump, with no input involved, so only the map is tested.
    // Rows such as killfocus from btnSave or itemselect from selVersion show that some entries
    // match on type alone.
    for (const Case& c : cases) {
        TNotifyUI msg;
        msg.sType = c.type;
        msg.pSender = window.GetPaintManager()->FindControl(c.control);
        ASSERT_NE(nullptr, msg.pSender) << c.control;
        const bool taken = window.NotifyPump(msg);
        const std::wstring expected = std::wstring(c.handler) + L":" + c.control;
        // NotifyPump must return true exactly when a handler ran. For example, selectchanged from
        // btnSave must give false and an empty log.
        EXPECT_EQ(c.handler[0] != L'\0', taken) << c.type << L" " << c.control;
        EXPECT_EQ(c.handler[0] ? Log{expected} : Log{}, window.Take()) << c.type << L" " << c.control;
    }
}
