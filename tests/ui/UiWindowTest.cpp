/*
 * Gtest tests of windows built from the small kDialogXml layout. They cover size and placement,
 * clicks through CUITestDriver, message-map dispatch, modal loops, closing, keys, the caption,
 * show state, centring, FindWindowW, properties, styles and owned windows. The UiWindowTest
 * fixture opens each window and pumps until idle, so layout and InitWindow have run before any
 * check. Modal tests queue their answers on the driver before ShowModal, because the answers run
 * from inside the modal loop. A modal that gets no answer is closed with 0 and listed by
 * UnansweredModals.
 */
#include "UiHooks.h"
#include "UiTestWindows.h"

#include <gtest/gtest.h>

using namespace DuiLib;

namespace {

// The client area is 640 by 280: a 40-high title row, then a 40-high row holding two 100-wide
// buttons and two options of group "g", with opt1 selected.
const wchar_t kDialogXml[] = LR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="640,280">
  <VerticalLayout name="root">
    <Label name="lbTitle" text="Title" height="40"/>
    <HorizontalLayout height="40">
      <Button name="btnOk" text="OK" width="100"/>
      <Button name="btnCancel" text="Cancel" width="100"/>
      <Option name="opt1" group="g" text="one" width="60" selected="true"/>
      <Option name="opt2" group="g" text="two" width="60"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// A window whose map sends "selectchanged" of each option to its own handler.
class COptionWindow : public CXmlWindow {
public:
    COptionWindow() : CXmlWindow(kDialogXml, L"COptionWindow") {}
    DUI_DECLARE_MESSAGE_MAP()
    void OnOpt1(TNotifyUI& msg) { handled.push_back(L"opt1"); }
    void OnOpt2(TNotifyUI& msg) { handled.push_back(L"opt2"); }
    std::vector<std::wstring> handled;
};

// Clicks go to CXmlWindow::OnClick so they are still recorded. Selection changes are routed by
// control name, so each option has its own handler.
DUI_BEGIN_MESSAGE_MAP(COptionWindow, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, COptionWindow::OnClick)
DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_SELECTCHANGED, L"opt1", COptionWindow::OnOpt1)
DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_SELECTCHANGED, L"opt2", COptionWindow::OnOpt2)
DUI_END_MESSAGE_MAP()

class UiWindowTest : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a helper that returns
    // a value. A failed Create therefore returns null and the test goes on.
    HWND Open(CXmlWindow& window, HWND owner = nullptr)
    {
        HWND hwnd = window.Create(owner, L"dialog", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
        EXPECT_NE(hwnd, nullptr);
        EXPECT_EQ(window.GetBuildErrors(), L"");
        driver.PumpUntilIdle();
        return hwnd;
    }
    CUITestDriver driver;
};

// btnOk sits below the 40-high title row at the left of the button row, which gives the rectangle
// 0,40 to 100,80.
TEST_F(UiWindowTest, WindowTakesItsSizeFromTheLayoutAndCallsInitWindowWithControlsBound)
{
    CXmlWindow window(kDialogXml);
    HWND hwnd = Open(window);
    RECT rc;
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 280);
    CControlUI* ok = window.GetPaintManager()->FindControl(L"btnOk");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetPos().left, 0);
    EXPECT_EQ(ok->GetPos().top, 40);
    EXPECT_EQ(ok->GetPos().right, 100);
    EXPECT_EQ(ok->GetPos().bottom, 80);
}

TEST_F(UiWindowTest, OneClickOnANamedButtonReachesOnClickOnce)
{
    CXmlWindow window(kDialogXml);
    HWND hwnd = Open(window);
    ASSERT_TRUE(driver.Click(hwnd, L"btnOk")) << driver.LastError();
    EXPECT_EQ(window.clicks, std::vector<std::wstring>{L"btnOk"});
}

// A hidden control, a disabled control, an unknown name, and any control in a disabled window are
// all refused, and none of them reaches OnClick.
TEST_F(UiWindowTest, ClicksOnHiddenOrDisabledControlsAndDisabledWindowsAreRefused)
{
    CXmlWindow window(kDialogXml);
    HWND hwnd = Open(window);
    window.GetPaintManager()->FindControl(L"btnOk")->SetVisible(false);
    window.GetPaintManager()->FindControl(L"btnCancel")->SetEnabled(false);
    EXPECT_FALSE(driver.Click(hwnd, L"btnOk"));
    EXPECT_FALSE(driver.Click(hwnd, L"btnCancel"));
    EXPECT_FALSE(driver.Click(hwnd, L"nothing"));
    EnableWindow(hwnd, FALSE);
    EXPECT_FALSE(driver.Click(hwnd, L"opt2"));
    EXPECT_TRUE(window.clicks.empty());
}

TEST_F(UiWindowTest, SelectChangedReachesOnlyTheHandlerOfThatOption)
{
    COptionWindow window;
    HWND hwnd = Open(window);
    ASSERT_TRUE(driver.Click(hwnd, L"opt2"));
    EXPECT_EQ(window.handled, std::vector<std::wstring>{L"opt2"});
    // One click produces both the click notification and the selection change for opt2, and the
    // group deselects opt1.
    EXPECT_EQ(window.clicks, std::vector<std::wstring>{L"opt2"});
    auto* opt1 = static_cast<COptionUI*>(window.GetPaintManager()->FindControl(L"opt1"));
    EXPECT_FALSE(opt1->IsSelected());
    // Clicking the selected option of a group changes nothing.
    ASSERT_TRUE(driver.Click(hwnd, L"opt2"));
    // The click succeeds, but an option that is already selected stays selected, so no second
    // selectchanged arrives.
    EXPECT_EQ(window.handled.size(), 1u);
    // A selection without its event reaches no handler.
    opt1->Selected(true, false);
    EXPECT_EQ(window.handled.size(), 1u);
}

TEST_F(UiWindowTest, ActivateIsASynchronousClick)
{
    CXmlWindow window(kDialogXml);
    Open(window);
    CControlUI* ok = window.GetPaintManager()->FindControl(L"btnOk");
    // Activate delivers the click at once: clicks is filled without pumping the queue.
    EXPECT_TRUE(ok->Activate());
    EXPECT_EQ(window.clicks, std::vector<std::wstring>{L"btnOk"});
    ok->SetVisible(false);
    EXPECT_FALSE(ok->Activate());
    EXPECT_EQ(window.clicks.size(), 1u);
}

// The answer runs inside the modal loop. By then the owner is disabled and both messages posted to
// it have been dispatched, which shows that the loop keeps serving other windows. After Close(2),
// ShowModal returns 2, the owner is enabled again and the child is destroyed.
TEST_F(UiWindowTest, ModalChildClosedWithTwoReturnsTwoWhileOwnerPostsAreHandled)
{
    CXmlWindow owner(kDialogXml, L"COwner");
    HWND ownerHwnd = Open(owner);
    CXmlWindow child(kDialogXml, L"CChild");
    HWND childHwnd = child.Create(ownerHwnd, L"child", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    ASSERT_NE(childHwnd, nullptr);
    EXPECT_EQ(GetWindowOwner(childHwnd), ownerHwnd);
    bool ownerDisabledMeanwhile = false;
    std::vector<UINT> seenBeforeClose;
    driver.AnswerNextModal([&](HWND dialog) {
        EXPECT_EQ(dialog, childHwnd);
        ownerDisabledMeanwhile = !IsWindowEnabled(ownerHwnd);
        seenBeforeClose = owner.messages;
        child.Close(2);
        return true;
    });
    PostMessageW(ownerHwnd, WM_USER + 50, 0, 0);
    PostMessageW(ownerHwnd, WM_USER + 51, 0, 0);
    UINT result = child.ShowModal();
    EXPECT_EQ(result, 2u);
    EXPECT_TRUE(ownerDisabledMeanwhile);
    EXPECT_EQ(seenBeforeClose, (std::vector<UINT>{WM_USER + 50, WM_USER + 51}));
    EXPECT_TRUE(IsWindowEnabled(ownerHwnd));
    EXPECT_FALSE(IsWindow(childHwnd));
    EXPECT_TRUE(driver.UnansweredModals().empty());
}

// Answers are consumed in order. The first dialog takes the posting answer, and the message it
// posts opens the second dialog, owned by the first, from within the first loop. The second takes
// the click on btnOk, which closes it with 3. The first, once the second has returned, takes the
// close with 4, so results reads {3, 4}.
TEST_F(UiWindowTest, NestedModalLoopStartedFromAPostedMessageWorks)
{
    CXmlWindow owner(kDialogXml, L"COwner");
    HWND ownerHwnd = Open(owner);
    std::vector<UINT> results;
    CXmlWindow first(kDialogXml, L"CFirst");
    CXmlWindow second(kDialogXml, L"CSecond");
    owner.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == WM_USER + 10) {
            first.Create(ownerHwnd, L"first", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
            results.push_back(first.ShowModal());
        } else if (message == WM_USER + 11) {
            second.Create(first.GetHWND(), L"second", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
            results.push_back(second.ShowModal());
        }
    };
    // The first dialog's answer posts the message that opens the second one from inside it.
    driver.AnswerNextModal([&](HWND dialog) {
        PostMessageW(ownerHwnd, WM_USER + 11, 0, 0);
        return true;
    });
    driver.AnswerNextModalWithClick(L"btnOk");
    driver.AnswerNextModalWithClose(4);
    second.onClick = [&](TNotifyUI&) { second.Close(3); };
    driver.PostAndPump(ownerHwnd, WM_USER + 10);
    EXPECT_EQ(results, (std::vector<UINT>{3, 4}));
    EXPECT_EQ(second.clicks, std::vector<std::wstring>{L"btnOk"});
    EXPECT_TRUE(IsWindowEnabled(ownerHwnd));
    EXPECT_TRUE(driver.UnansweredModals().empty());
}

// With no queued answer, ShowModal returns 0 and the dialog is reported by its class name followed
// by its quoted title.
TEST_F(UiWindowTest, UnansweredModalIsClosedAndReported)
{
    CXmlWindow owner(kDialogXml, L"COwner");
    HWND ownerHwnd = Open(owner);
    CXmlWindow child(kDialogXml, L"CChild");
    child.Create(ownerHwnd, L"forgotten", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    EXPECT_EQ(child.ShowModal(), 0u);
    ASSERT_EQ(driver.UnansweredModals().size(), 1u);
    EXPECT_EQ(driver.UnansweredModals()[0], L"CChild \"forgotten\"");
}

// quitOnFinal makes OnFinalMessage post WM_QUIT, so this MessageLoop call returns only after the
// window is gone. The final call runs once and leaves no handle behind.
TEST_F(UiWindowTest, ClosingTheRootWindowEndsTheMessageLoop)
{
    CXmlWindow window(kDialogXml);
    window.quitOnFinal = true;
    HWND hwnd = Open(window);
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    CPaintManagerUI::MessageLoop();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(window.finalCalls, 1);
    EXPECT_EQ(window.GetHWND(), nullptr);
}

TEST_F(UiWindowTest, EscapeClosesWithOneAndReturnDoesNot)
{
    CXmlWindow owner(kDialogXml, L"COwner");
    HWND ownerHwnd = Open(owner);
    CXmlWindow child(kDialogXml, L"CChild");
    HWND childHwnd = child.Create(ownerHwnd, L"child", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    // Return does not close the dialog, while Escape does, which makes ShowModal return 1.
    driver.AnswerNextModal([&](HWND) {
        driver.PressKey(childHwnd, VK_RETURN);
        EXPECT_TRUE(IsWindow(childHwnd));
        driver.PressKey(childHwnd, VK_ESCAPE);
        return true;
    });
    EXPECT_EQ(child.ShowModal(), 1u);
}

TEST_F(UiWindowTest, CaptionDoubleClickMaximisesAndRestoresAWindowWithAMaximiseBox)
{
    CXmlWindow window(kDialogXml);
    HWND hwnd = Open(window);
    // A double click on the caption toggles the maximised state, and restoring gives back the
    // 640-wide client area from the layout.
    driver.PostAndPump(hwnd, WM_NCLBUTTONDBLCLK, 0, 0);
    EXPECT_TRUE(IsZoomed(hwnd));
    driver.PostAndPump(hwnd, WM_NCLBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(IsZoomed(hwnd));
    RECT rc;
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, 640);
}

TEST_F(UiWindowTest, MinimiseRestoreShowHideAndForeground)
{
    CXmlWindow window(kDialogXml);
    HWND hwnd = Open(window);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    driver.PostAndPump(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hwnd));
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(IsIconic(hwnd)) << "SW_SHOW keeps a minimised window minimised";
    // SendMessageW handles the restore synchronously, so the state can be checked straight away.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(hwnd));
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(SetForegroundWindow(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);
}

TEST_F(UiWindowTest, CentresOverItsOwnerAndOnTheWorkAreaWithoutOne)
{
    // The screen of this test, whatever a desktop test of the same program left behind.
    UiSetScreen(1920, 1080, RECT{0, 0, 1920, 1040});
    CXmlWindow owner(kDialogXml, L"COwner");
    HWND ownerHwnd = Open(owner);
    owner.CenterWindow();
    RECT rc;
    GetWindowRect(ownerHwnd, &rc);
    EXPECT_EQ(rc.left, (1920 - 640) / 2);
    EXPECT_EQ(rc.top, (1040 - 280) / 2);
    SetWindowPos(ownerHwnd, nullptr, 100, 100, 0, 0, SWP_NOSIZE);
    CXmlWindow child(LR"(<Window size="200,100"><Control/></Window>)", L"CSmall");
    HWND childHwnd = child.Create(ownerHwnd, L"small", WS_VISIBLE, 0);
    child.CenterWindow();
    GetWindowRect(childHwnd, &rc);
    // Over an owner at 100,100 the 200 by 100 window goes to 100 + 220 = 320 and 100 + 90 = 190.
    EXPECT_EQ(rc.left, 100 + (640 - 200) / 2);
    EXPECT_EQ(rc.top, 100 + (280 - 100) / 2);
    // Over an owner near the edge the window stays inside the work area.
    SetWindowPos(ownerHwnd, nullptr, -500, 1000, 0, 0, SWP_NOSIZE);
    child.CenterWindow();
    GetWindowRect(childHwnd, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.bottom, 1040);
}

TEST_F(UiWindowTest, FindWindowFindsTopLevelWindowsByClassAndTitle)
{
    CXmlWindow window(kDialogXml, L"CFindMe");
    // Created without WS_VISIBLE, yet still found. A null title matches any title, and a renamed
    // window is found under its new title only.
    HWND hwnd = window.Create(nullptr, L"Korvath", WS_OVERLAPPEDWINDOW, 0);
    EXPECT_EQ(FindWindowW(L"CFindMe", L"Korvath"), hwnd);
    EXPECT_EQ(FindWindowW(L"CFindMe", nullptr), hwnd);
    EXPECT_EQ(FindWindowW(L"CFindMe", L"Other"), nullptr);
    SetWindowTextW(hwnd, L"Other");
    EXPECT_EQ(FindWindowW(L"CFindMe", L"Other"), hwnd);
    DestroyWindow(hwnd);
    EXPECT_EQ(FindWindowW(L"CFindMe", nullptr), nullptr);
}

TEST_F(UiWindowTest, WindowPropertiesAndStylesAreKept)
{
    CXmlWindow window(kDialogXml);
    HWND hwnd = Open(window);
    EXPECT_TRUE(SetPropW(hwnd, L"CGameLauncherWnd", reinterpret_cast<HANDLE>(1)));
    EXPECT_EQ(GetPropW(hwnd, L"CGameLauncherWnd"), reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(RemovePropW(hwnd, L"CGameLauncherWnd"), reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(GetPropW(hwnd, L"CGameLauncherWnd"), nullptr);
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    // WS_OVERLAPPEDWINDOW includes WS_THICKFRAME. Clearing that one bit through SetWindowLongW
    // leaves WS_VISIBLE set.
    EXPECT_NE(style & WS_THICKFRAME, 0);
    SetWindowLongW(hwnd, GWL_STYLE, style & ~WS_THICKFRAME);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & WS_THICKFRAME, 0);
    EXPECT_NE(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(UiWindowTest, OwnedWindowsGoWithTheirOwner)
{
    CXmlWindow owner(kDialogXml, L"COwner");
    HWND ownerHwnd = Open(owner);
    CXmlWindow child(kDialogXml, L"CChild");
    HWND childHwnd = child.Create(ownerHwnd, L"child", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    // Destroying the owner also destroys the window it owns, and each of the two windows gets
    // exactly one OnFinalMessage.
    DestroyWindow(ownerHwnd);
    EXPECT_FALSE(IsWindow(childHwnd));
    EXPECT_EQ(child.finalCalls, 1);
    EXPECT_EQ(owner.finalCalls, 1);
}

} // namespace
