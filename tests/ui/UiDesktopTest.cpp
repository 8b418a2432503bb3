/*
 * Drives real windows of the window kit on a private X server, acting as a user would through
 * xdotool and checking the results through presenter paint counts, screenshots, notifications and
 * the window's own records. UiDesktopWindow builds the "desktop" window at (kLeft, kTop), waits
 * for its first presented paint, and turns a control's client rectangle into screen coordinates
 * for xdotool. Every action is followed by PumpUntil, because the X events only reach the controls
 * through the calling thread's message queue. The modal test shares g_modal with a timer callback,
 * and the wheel and window-manager tests share a helper between their variants.
 */
#include "CContainerUI.h"
#include "CProgressUI.h"
#include "UiDesktopFixture.h"
#include "UiGolden.h"
#include "UiImageLoader.h"
#include "UiPresenter.h"
#include "UiRenderFixture.h"

#include <cairo.h>
#include <csignal>
#include <spawn.h>
#include <thread>
#include <unistd.h>

// posix_spawnp is given the process environment so the spawned shell inherits DISPLAY, which
// StartDesktop points at the private server.
extern char** environ;

using namespace DuiLib;

namespace {

// Screen origin of every window these tests create; the modal test derives the dialog's position
// and its click point from it.
const int kLeft = 60, kTop = 40;

class UiDesktopWindow : public UiDesktop {
protected:
    void SetUp() override
    {
        UiDesktop::SetUp();
        // When the base skipped (a tool is missing) or failed, no window is made; TearDown then
        // resets an empty pointer.
        if (IsSkipped() || HasFatalFailure()) return;
        UiClearImageCache();
        window = std::make_unique<CXmlWindow>(L"desktop");
        window->Create(nullptr, L"desktop", WS_POPUP, 0, kLeft, kTop, 0, 0);
        window->ShowWindow();
        pm = window->GetPaintManager();
        // Clicks and screenshots must meet a drawn window, so setup waits for the first paint and
        // then checks that the window went through the presenter.
        ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(*window).paints > 0; }));
        ASSERT_TRUE(UiIsPresented(*window));
    }
    void TearDown() override
    {
        // The window goes first, while the server and the presenter it was shown through still
        // run.
        window.reset();
        UiDesktop::TearDown();
    }

    // The screen point at (dx, dy) inside control name.
    std::pair<std::string, std::string> At(const wchar_t* name, int dx = -1, int dy = -1)
    {
        RECT rc = pm->FindControl(name)->GetPos();
        // A negative offset means the centre of that axis; e.g. a control at (10,20)-(110,60) in a
        // window at (60,40) gives the screen point "120","80". Strings are returned because
        // xdotool takes its arguments as text.
        int x = dx < 0 ? (rc.left + rc.right) / 2 : rc.left + dx, y = dy < 0 ? (rc.top + rc.bottom) / 2 : rc.top + dy;
        RECT wr;
        GetWindowRect(*window, &wr);
        return {std::to_string(wr.left + x), std::to_string(wr.top + y)};
    }
    bool ClickAt(const wchar_t* name)
    {
        auto p = At(name);
        return CUiDesktopSession::ClickAt(std::stoi(p.first), std::stoi(p.second));
    }

    CFixtureResources resources;
    std::unique_ptr<CXmlWindow> window;
    CPaintManagerUI* pm = nullptr;
};

TEST_F(UiDesktopWindow, ClickAtButtonReachesOnClickOnce)
{
    ASSERT_TRUE(ClickAt(L"btn_ok"));
    ASSERT_TRUE(PumpUntil([&] { return !window->clicks.empty(); }));
    // Pumps 200 ms more so that a second, duplicate click would arrive before the list is
    // compared.
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(window->clicks, std::vector<std::wstring>{L"btn_ok"});
}

TEST_F(UiDesktopWindow, HoverShowsHotImageOnScreen)
{
    auto p = At(L"btn_ok", 4, 4);
    cairo_surface_t* before = Screenshot();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(PixelAt(before, std::stoi(p.first), std::stoi(p.second)), 0xFF2F6FD8u);
    cairo_surface_destroy(before);
    // The count before the move, so the wait below ends on the repaint the hover causes and not on
    // an earlier paint.
    int paints = UiPresenterStats(*window).paints;
    // --sync makes xdotool return only once the pointer has reached the point.
    ASSERT_TRUE(XdoTool({"mousemove", "--sync", p.first, p.second}));
    ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(*window).paints > paints; }));
    cairo_surface_t* after = Screenshot();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(PixelAt(after, std::stoi(p.first), std::stoi(p.second)), 0xFF22B04Au);
    cairo_surface_destroy(after);
}

TEST_F(UiDesktopWindow, TypingIntoEditGivesTextAndLeavingItKillsFocus)
{
    std::vector<std::wstring> seen;
    struct Spy : INotifyUI {
        std::vector<std::wstring>* seen;
        void Notify(TNotifyUI& msg) override
        {
            // Only focus losses are recorded, by the name of the control that lost focus.
            if (msg.sType == DUI_MSGTYPE_KILLFOCUS) seen->push_back(msg.pSender->GetName());
        }
    } spy;
    spy.seen = &seen;
    pm->AddNotifier(&spy);
    ASSERT_TRUE(ClickAt(L"edit"));
    ASSERT_TRUE(PumpUntil([&] { return pm->FindControl(L"edit")->IsFocused(); }));
    unsigned long id = UiPresentedNativeWindow(*window);
    ASSERT_NE(id, 0u);
    // The X window must hold the keyboard focus, or the typed keys never reach the edit.
    ASSERT_TRUE(XdoTool({"windowfocus", "--sync", std::to_string(id)}));
    ASSERT_TRUE(XdoTool({"type", "--delay", "20", "D:\\Games 2"}));
    // "D:\Games 2" typed, then BackSpace removes the "2", leaving "D:\Games ".
    ASSERT_TRUE(XdoTool({"key", "BackSpace"}));
    // On failure the edit's text is printed narrowed one character at a time.
    EXPECT_TRUE(PumpUntil([&] { return pm->FindControl(L"edit")->GetText() == L"D:\\Games "; }))
        << "edit holds "
        << std::string(pm->FindControl(L"edit")->GetText().begin(), pm->FindControl(L"edit")->GetText().end());
    // Clicking another control takes the focus away, which must produce exactly one KILLFOCUS,
    // from the edit.
    ASSERT_TRUE(ClickAt(L"btn_other"));
    EXPECT_TRUE(PumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::wstring>{L"edit"});
    pm->RemoveNotifier(&spy);
}

// What the modal test's timer does inside the dialog's loop: once both windows are on the
// screen it takes a screenshot, then has xdotool press the dialog's button.
struct ModalStep {
    HWND owner = nullptr;
    HWND dialog = nullptr;
    // The owner's paint count before ShowModal; the timer waits until the owner has painted again
    // with the dimming overlay.
    int ownerPaints = 0;
    std::string display, shot, clickX, clickY;
    bool done = false;
    // The shell that takes the screenshot and clicks; the test waits on it after ShowModal
    // returns.
    pid_t clicker = -1;
};
// Global because a timer callback receives only the window and the timer id.
ModalStep g_modal;

void OnModalTimer(HWND hwnd, UINT, UINT_PTR id, DWORD)
{
    // Waits, tick by tick, until the dialog has been painted and the owner repainted since the
    // modal loop began.
    if (g_modal.done || UiPresenterStats(g_modal.dialog).paints == 0 ||
        UiPresenterStats(g_modal.owner).paints <= g_modal.ownerPaints) {
        return;
    }
    // Marked done and the timer killed so the screenshot and click run only once.
    g_modal.done = true;
    KillTimer(hwnd, id);
    // The screenshot and click run in a shell that is not waited for, since the dialog's modal
    // loop must keep pumping to receive the click; && clicks only after the screenshot succeeded.
    std::string command = "import -display " + g_modal.display + " -window root png24:" + g_modal.shot +
                          " && xdotool mousemove --sync " + g_modal.clickX + " " + g_modal.clickY +
                          " && xdotool click 1";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    posix_spawnp(&g_modal.clicker, "sh", nullptr, nullptr, const_cast<char**>(argv), environ);
}

TEST_F(UiDesktopWindow, ModalDialogDimsOwnerAndReturnsItsResult)
{
    CXmlWindow dialog(L"dialog", L"CXmlDialog");
    // Any click in the dialog closes it with IDOK, which ShowModal then returns.
    dialog.onClick = [&](TNotifyUI& msg) { dialog.Close(IDOK); };
    dialog.Create(*window, L"dialog", WS_POPUP, 0, kLeft + 200, kTop + 100, 0, 0);
    g_modal = ModalStep();
    g_modal.owner = *window;
    g_modal.dialog = dialog;
    g_modal.ownerPaints = UiPresenterStats(*window).paints;
    g_modal.display = m_display;
    g_modal.shot = m_out + "/modal.png";
    // The click point is 80,45 inside the dialog placed at (kLeft + 200, kTop + 100), where its
    // btn_ok lies, as the clicks check below requires.
    g_modal.clickX = std::to_string(kLeft + 200 + 80);
    g_modal.clickY = std::to_string(kTop + 100 + 45);
    pm->FindControl(L"plugin_wnd")->SetVisible(true);
    RECT wr;
    // The owner's rectangle is read before the modal loop to find a point of its background in the
    // screenshot.
    GetWindowRect(*window, &wr);
    // A 20 ms timer on the dialog, so its callback runs inside the dialog's own modal loop.
    SetTimer(dialog, 77, 20, &OnModalTimer);
    UINT result = dialog.ShowModal();
    pm->FindControl(L"plugin_wnd")->SetVisible(false);
    ASSERT_TRUE(g_modal.done);
    int code = -1;
    // Exit code 0 from the shell means both import and both xdotool steps succeeded.
    EXPECT_TRUE(PumpUntil([&] { return Finished(g_modal.clicker, &code); }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(result, static_cast<UINT>(IDOK));
    EXPECT_EQ(dialog.clicks, std::vector<std::wstring>{L"btn_ok"});
    cairo_surface_t* screen = cairo_image_surface_create_from_png(g_modal.shot.c_str());
    ASSERT_EQ(cairo_surface_status(screen), CAIRO_STATUS_SUCCESS);
    // The owner's background #E8ECF0 under the half-black overlay.
    uint32_t dimmed = PixelAt(screen, wr.left + 150, wr.bottom - 10);
    // A half-black overlay halves each channel: red 0xE8 becomes 0x74 and blue 0xF0 becomes 0x78,
    // within 3 for rounding.
    EXPECT_NEAR(static_cast<int>((dimmed >> 16) & 0xFF), 0xE8 / 2, 3);
    EXPECT_NEAR(static_cast<int>(dimmed & 0xFF), 0xF0 / 2, 3);
    // The dialog itself is not dimmed.
    EXPECT_EQ(PixelAt(screen, kLeft + 200 + 10, kTop + 100 + 10), 0xFFFFFFFFu);
    cairo_surface_destroy(screen);
}

TEST_F(UiDesktopWindow, ComboDropsDownItsListAndTakesTheChosenLine)
{
    std::vector<std::pair<WPARAM, LPARAM>> selections;
    struct Spy : INotifyUI {
        std::vector<std::pair<WPARAM, LPARAM>>* seen;
        void Notify(TNotifyUI& msg) override
        {
            // Only item selections of the combo are recorded, with their wParam and lParam.
            if (msg.sType == DUI_MSGTYPE_ITEMSELECT && msg.pSender->GetName() == L"combo") {
                seen->emplace_back(msg.wParam, msg.lParam);
            }
        }
    } spy;
    spy.seen = &selections;
    pm->AddNotifier(&spy);
    ASSERT_TRUE(ClickAt(L"combo"));
    HWND drop = nullptr;
    // The drop-down list is its own window, found by class name and waited for until it has
    // painted.
    ASSERT_TRUE(PumpUntil([&] {
        drop = FindWindowW(L"DuiComboDropWnd", nullptr);
        return drop != nullptr && UiPresenterStats(drop).paints > 0;
    }));
    RECT combo = pm->FindControl(L"combo")->GetPos(), list;
    GetWindowRect(drop, &list);
    RECT wr;
    GetWindowRect(*window, &wr);
    // The list opens aligned with the combo's left edge, directly below its bottom edge, both in
    // screen coordinates.
    EXPECT_EQ(list.left, wr.left + combo.left);
    EXPECT_EQ(list.top, wr.top + combo.bottom);
    // The second line of 24 pixels.
    ASSERT_TRUE(CUiDesktopSession::ClickAt(list.left + 20, list.top + 1 + 36));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(drop) && !selections.empty(); }));
    EXPECT_EQ(selections, (std::vector<std::pair<WPARAM, LPARAM>>{{1, static_cast<LPARAM>(-1)}}));
    EXPECT_EQ(pm->FindControl(L"combo")->GetText(), L"Deutsch");
    pm->RemoveNotifier(&spy);
}

TEST_F(UiDesktopWindow, CloseButtonRunsTheCloseHandler)
{
    window->onClick = [&](TNotifyUI& msg) {
        if (msg.pSender->GetName() == L"btn_close") window->Close();
    };
    ASSERT_TRUE(ClickAt(L"btn_close"));
    // The close must finish the window exactly once, after which its handle is no longer a window.
    EXPECT_TRUE(PumpUntil([&] { return window->finalCalls == 1; }));
    EXPECT_FALSE(IsWindow(*window));
}

TEST_F(UiDesktopWindow, DesktopCloseRequestRunsTheCloseHandler)
{
    std::vector<UINT> seen;
    window->onMessage = nullptr;
    unsigned long id = UiPresentedNativeWindow(*window);
    ASSERT_NE(id, 0u);
    // Closing from the desktop must reach the same end as the close button.
    ASSERT_TRUE(SendCloseRequest(id));
    EXPECT_TRUE(PumpUntil([&] { return window->finalCalls == 1; }));
}

// The launcher has no icon in a desktop's notification area: a launcher hidden there comes
// back when it is started again, as its second copy finds the window and shows it.
TEST_F(UiDesktopWindow, SecondCopyBringsTheHiddenWindowBackOnScreen)
{
    // The pid keeps the title unique, so the peer finds only this test's window when tests run at
    // the same time.
    std::string title = "Korvath Reign desktop " + std::to_string(getpid());
    SetWindowTextW(*window, std::wstring(title.begin(), title.end()).c_str());
    unsigned long id = UiPresentedNativeWindow(*window);
    ASSERT_NE(id, 0u);
    ShowWindow(*window, SW_HIDE);
    // Waits until the X server no longer shows the hidden window.
    ASSERT_TRUE(PumpUntil([&] { return !IsOnScreen(id); }));
    pid_t peer = Start({UI_WINDOW_PEER, "CXmlWindow", title});
    ASSERT_GT(peer, 0);
    int code = -1;
    // Up to 20 s for the peer, pumping meanwhile so this window can answer it.
    ASSERT_TRUE(PumpUntil([&] { return Finished(peer, &code); }, 20000));
    EXPECT_EQ(code, 0);
    // After the peer ends with 0, the window must be shown again, visible and in the foreground.
    EXPECT_TRUE(PumpUntil([&] { return IsOnScreen(id); }));
    EXPECT_TRUE(IsWindowVisible(*window));
    EXPECT_EQ(GetForegroundWindow(), window->GetHWND());
}

TEST_F(UiDesktopWindow, CaptionDragMovesTheWindow)
{
    RECT before;
    GetWindowRect(*window, &before);
    // A point 12 pixels below the top edge; moving the pointer by (60, 50) must move the window by
    // exactly that.
    std::string x = std::to_string(before.left + 100), y = std::to_string(before.top + 12);
    ASSERT_TRUE(XdoTool({"mousemove", "--sync", x, y, "mousedown", "1"}));
    // Each pause lets the window handle the press and the move before the next step.
    PumpUntil([] { return false; }, 100);
    ASSERT_TRUE(XdoTool({"mousemove", "--sync", std::to_string(before.left + 160), std::to_string(before.top + 62)}));
    PumpUntil([] { return false; }, 100);
    ASSERT_TRUE(XdoTool({"mouseup", "1"}));
    RECT after{};
    EXPECT_TRUE(PumpUntil([&] {
        GetWindowRect(*window, &after);
        return after.left == before.left + 60 && after.top == before.top + 50;
    })) << "window at "
        << after.left << "," << after.top;
    // A drag must not count as a click on any control.
    EXPECT_TRUE(window->clicks.empty());
}

TEST_F(UiDesktopWindow, ProgressChangeRepaintsOnlyTheBar)
{
    auto* progress = static_cast<CProgressUI*>(pm->FindControl(L"progress"));
    int paints = UiPresenterStats(*window).paints;
    progress->SetValue(60);
    ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(*window).paints > paints; }));
    TPresenterStats stats = UiPresenterStats(*window);
    RECT rc = progress->GetPos();
    // The last paint covered exactly the bar, e.g. a 200 x 10 bar gives 2000 pixels.
    EXPECT_EQ(stats.lastPixels, static_cast<long>((rc.right - rc.left) * (rc.bottom - rc.top)));
    // The root, the bar, and the hidden overlay's rectangle does not count: only what overlaps.
    EXPECT_LE(stats.lastControls, 3);
}

// The desktop's wheel as Windows delivers it: a turn away from the user (X button 4) is
// +120 and scrolls towards the top, a turn towards the user (button 5) is -120.
class UiDesktopWheel : public UiDesktop {
protected:
    void TurnTheWheelOverAScrollingList();
};

void UiDesktopWheel::TurnTheWheelOverAScrollingList()
{
    // The deltas as the window got them; declared first, as it outlives the window that filters through it.
    struct CDeltas : IMessageFilterUI {
        LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM, bool&) override
        {
            // The delta is the signed high word of wParam; returning 0 without touching the
            // handled flag lets the message go on to the list.
            if (message == WM_MOUSEWHEEL) seen.push_back(static_cast<short>(HIWORD(wParam)));
            return 0;
        }
        std::vector<int> seen;
    } deltas;
    // Four 100-pixel children in a 120-pixel list give content taller than the view, so the list
    // can scroll by more than 60.
    CXmlWindow scroller(LR"(<Window size="300,200">
      <VerticalLayout bkcolor="#FF202020">
        <VerticalLayout name="list" vscrollbar="true" height="120">
          <Control height="100" bkcolor="#FF804040"/><Control height="100" bkcolor="#FF408040"/>
          <Control height="100" bkcolor="#FF404080"/><Control height="100" bkcolor="#FF808040"/>
        </VerticalLayout>
        <Control/>
      </VerticalLayout></Window>)");
    scroller.Create(nullptr, L"wheel", WS_POPUP, 0, kLeft, kTop, 0, 0);
    scroller.ShowWindow();
    ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(scroller).paints > 0; }));
    CPaintManagerUI* manager = scroller.GetPaintManager();
    manager->AddMessageFilter(&deltas);
    auto* list = static_cast<CContainerUI*>(manager->FindControl(L"list"));
    const LONG range = list->GetScrollRange().cy;
    ASSERT_GT(range, 60);
    // Starting in the middle leaves room to scroll both ways.
    list->SetScrollPos(SIZE{0, range / 2});
    const LONG middle = list->GetScrollPos().cy;
    RECT wr, rc = list->GetPos();
    GetWindowRect(scroller, &wr);
    const std::string x = std::to_string(wr.left + (rc.left + rc.right) / 2);
    const std::string y = std::to_string(wr.top + (rc.top + rc.bottom) / 2);
    ASSERT_TRUE(XdoTool({"mousemove", "--sync", x, y}));

    // Button 4 must arrive as +120 and move the position up; then two turns of button 5 arrive as
    // -120 each and move it back down.
    ASSERT_TRUE(XdoTool({"click", "4"}));
    EXPECT_TRUE(PumpUntil([&] { return list->GetScrollPos().cy < middle; })) << "at " << list->GetScrollPos().cy;
    EXPECT_EQ(std::vector<int>{120}, deltas.seen);
    const LONG up = list->GetScrollPos().cy;
    ASSERT_TRUE(XdoTool({"click", "5"}));
    ASSERT_TRUE(XdoTool({"click", "5"}));
    EXPECT_TRUE(PumpUntil([&] { return list->GetScrollPos().cy > up && deltas.seen.size() == 3; }))
        << "at " << list->GetScrollPos().cy;
    EXPECT_EQ((std::vector<int>{120, -120, -120}), deltas.seen);
    // Removed before the window and the filter go out of scope.
    manager->RemoveMessageFilter(&deltas);
}

TEST_F(UiDesktopWheel, UpScrollsTowardsTheTopAndDownTowardsTheEnd)
{
    TurnTheWheelOverAScrollingList();
}

TEST_F(UiDesktopWheel, UpScrollsTowardsTheTopAndDownTowardsTheEndUnderAWindowManager)
{
    const std::string missing = CUiWindowManager::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
    CUiWindowManager manager;
    // Started before the scroller window is created, so the presenter sees a window manager at its
    // start.
    ASSERT_TRUE(manager.Start(m_display));
    TurnTheWheelOverAScrollingList();
}

// A window manager that hangs, or ends, after it took over the showing of windows and
// before it showed a new one: the program's loop goes on meanwhile, and the window comes
// on the screen once the manager has gone.
class UiDesktopManagerAway : public UiDesktop {
protected:
    void ShowWhileTheManagerIsAway(int away, int back);
};

void UiDesktopManagerAway::ShowWhileTheManagerIsAway(int away, int back)
{
    const std::string missing = CUiWindowManager::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
    CUiWindowManager manager;
    ASSERT_TRUE(manager.Start(m_display));
    // Whatever the test meets, a stopped manager goes on again before its own stop.
    struct CGoesOn {
        pid_t pid;
        ~CGoesOn() { kill(pid, SIGCONT); }
    } goesOn{manager.m_pid};
    // SIGSTOP makes the manager hang; SIGKILL makes it end.
    ASSERT_EQ(0, kill(manager.m_pid, away));
    CXmlWindow late(LR"(<Window size="200,120"><VerticalLayout bkcolor="#FF336699"/></Window>)");
    bool answered = false;
    // The posted message proves the loop keeps running while the manager is away.
    late.onMessage = [&](UINT message, WPARAM, LPARAM) { answered = answered || message == WM_USER + 9; };
    late.Create(nullptr, L"late", WS_POPUP, 0, kLeft, kTop, 0, 0);
    late.ShowWindow();
    ::PostMessageW(late, WM_USER + 9, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return answered; }, 20000)) << "the loop stood still";
    const unsigned long id = UiPresentedNativeWindow(late);
    ASSERT_NE(0u, id);
    // A stopped manager holds the window, so it must not yet be on the screen.
    if (away == SIGSTOP) EXPECT_FALSE(IsOnScreen(id)) << "shown by a hanging window manager";
    // back 0 means the manager has already ended and needs no second signal.
    if (back != 0) kill(manager.m_pid, back);
    // The program paints again (the launcher's banner turns every few seconds), and each
    // paint of a window not yet shown asks for its showing again.
    ::InvalidateRect(late, nullptr, FALSE);
    EXPECT_TRUE(PumpUntil([&] { return IsOnScreen(id) && UiPresenterStats(late).paints > 0; }, 20000))
        << "on the screen: " << IsOnScreen(id) << ", paints: " << UiPresenterStats(late).paints;
}

TEST_F(UiDesktopManagerAway, AHangingWindowManagerHoldsNothingAndTheWindowShowsWhenItEnds)
{
    ShowWhileTheManagerIsAway(SIGSTOP, SIGKILL);
}

TEST_F(UiDesktopManagerAway, AWindowManagerThatEndsLeavesTheWindowToShowWithoutIt)
{
    ShowWhileTheManagerIsAway(SIGKILL, 0);
}

TEST_F(UiDesktopWindow, PostFromAnotherThreadWakesTheWaitingLoop)
{
    UINT seen = 0;
    // The first message that reaches the handler is recorded and ends MessageLoop through WM_QUIT.
    window->onMessage = [&](UINT message, WPARAM, LPARAM) {
        seen = message;
        PostQuitMessage(0);
    };
    // The post comes from another thread after 150 ms, while the main thread waits inside
    // MessageLoop.
    std::thread worker([hwnd = window->GetHWND()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        PostMessageW(hwnd, WM_USER + 7, 0, 0);
    });
    // A safety net: without the wake the loop would still end when this timer fires.
    SetTimer(*window, 99, 5000, nullptr);
    auto start = std::chrono::steady_clock::now();
    CPaintManagerUI::MessageLoop();
    auto waited = std::chrono::steady_clock::now() - start;
    // Joined before the checks so the worker's post is finished either way.
    worker.join();
    KillTimer(*window, 99);
    EXPECT_EQ(seen, static_cast<UINT>(WM_USER + 7));
    // Ending well under the 5000 ms timer shows the post woke the loop; had the timer ended it,
    // seen would also hold WM_TIMER.
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
}

} // namespace
