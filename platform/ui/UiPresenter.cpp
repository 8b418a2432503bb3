#include "UiPresenter.h"

#include "CPaintManagerUI.h"
#include "UiDesktopSeams.h"
#include "UiHooks.h"
#include "UiPresenterState.h"
#include "UiText.h"
#include "WinSystem.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <cstdlib>
#include <mutex>

namespace DuiLib {

namespace {

// -1: decided by the environment.
std::atomic<int> g_enabled{-1};
std::mutex g_presenterLock;
TPresenterState* g_presenter = nullptr; // guarded by g_presenterLock for the pointer only
bool g_failed = false;
std::string g_failure; // why the desktop could not be opened; guarded by g_presenterLock

XErrorHandler g_previousXErrorHandler = nullptr;

// SDL wakes a waiting loop by sending an event to one of its windows, from the posting
// thread and on a connection of its own; a window that the UI thread destroys meanwhile
// makes that request fail with BadWindow, which Xlib's own handler answers by ending the
// process. Errors about windows that are gone are dropped; others go to the handler
// before this one.
int OnXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    return g_previousXErrorHandler != nullptr ? g_previousXErrorHandler(display, error) : 0;
}

// Installed before SDL's video starts: SDL keeps the handler it found and puts it back as
// it ends, before it closes its connections, whose last errors then still come here.
void InstallXErrorHandler()
{
    XErrorHandler previous = XSetErrorHandler(&OnXError);
    if (previous != &OnXError) g_previousXErrorHandler = previous;
}

bool EnvironmentWantsDesktop()
{
    const char* headless = std::getenv("LAUNCHER_HEADLESS");
    if (headless != nullptr && std::string(headless) == "1") return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::string DesktopName()
{
    const char* x11 = std::getenv("DISPLAY");
    if (x11 != nullptr && *x11 != '\0') return std::string("the X display \"") + x11 + "\"";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return std::string("the Wayland display \"") + (wayland != nullptr ? wayland : "") + "\"";
}

std::string DesktopDrivers()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string drivers;
    if (x11 != nullptr && *x11 != '\0') drivers = "x11";
    if (wayland != nullptr && *wayland != '\0') drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

bool IsTopLevel(HWND hwnd)
{
    return (static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_STYLE)) & WS_CHILD) == 0;
}

void WaitForEvents(int timeoutMs)
{
    TPresenterState* state = UiPresenterOfThread();
    if (state == nullptr) return;
    SDL_Event event;
    int got = timeoutMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeoutMs);
    if (got == 0) return;
    UiPresenterHandleEvent(state, event);
    while (UiPresenterOfThread() != nullptr && SDL_PollEvent(&event)) UiPresenterHandleEvent(state, event);
}

bool PollEvents()
{
    TPresenterState* state = UiPresenterOfThread();
    bool any = false;
    SDL_Event event;
    while (state != nullptr && SDL_PollEvent(&event)) {
        UiPresenterHandleEvent(state, event);
        any = true;
        state = UiPresenterOfThread();
    }
    return any;
}

// The calling thread's presenter, started on first need; null without a desktop.
TPresenterState* StartedPresenter()
{
    {
        std::lock_guard<std::mutex> lock(g_presenterLock);
        if (g_presenter != nullptr) return g_presenter->thread == std::this_thread::get_id() ? g_presenter : nullptr;
        if (g_failed || !UiIsPresenterEnabled()) return nullptr;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The windows are drawn by cairo into SDL's window surface, as X images of their own. A
    // GL-backed surface would make SDL replace each window's native window by a GL one at its
    // first paint (the window vanishes and comes back elsewhere), and deciding on one makes a
    // test window with an OpenGL context, which loads the software GL driver (tens of MiB, a
    // pool of threads that wake on their own, and a good part of a second at start).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only the desktops the environment names: SDL would otherwise fall back to a driver
    // that shows nothing, and a missing desktop would go unnoticed.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, DesktopDrivers().c_str());
    InstallXErrorHandler();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::lock_guard<std::mutex> lock(g_presenterLock);
        g_failed = true;
        g_failure = DesktopName() + " cannot be opened: " + SDL_GetError();
        return nullptr;
    }
    auto* state = new TPresenterState;
    state->thread = std::this_thread::get_id();
    state->wake = std::make_shared<TPresenterWake>();
    state->wake->eventType = SDL_RegisterEvents(1);
    state->arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    state->hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    state->beam = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
    SDL_Rect bounds, usable;
    if (SDL_GetDisplayBounds(0, &bounds) == 0 && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        UiSetScreen(bounds.w, bounds.h, RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h});
    }
    std::lock_guard<std::mutex> lock(g_presenterLock);
    g_presenter = state;
    return state;
}

// The keyboard goes to the kit's focus window, else to the owner of the window leaving.
void ReturnKeyboardNow(TPresenterState* state, HWND leaving)
{
    HWND focus = ::GetFocus();
    if (focus == nullptr || focus == leaving || UiPresentedOf(state, focus) == nullptr)
        focus = ::GetWindowOwner(leaving);
    UiPresenterGiveKeyboard(state, focus);
}

// A window that leaves the screen had the desktop's keyboard when no window manager runs
// (SDL gives it to each window it shows, and it goes to nobody when that one goes): the
// window the kit's focus went to takes it.
void ReturnKeyboard(TPresenterState* state, HWND leaving, SDL_Window* window)
{
    if (UiDesktopHasWindowManager(window)) return;
    ReturnKeyboardNow(state, leaving);
}

// The loop waits for the desktop only while some real window exists: SDL can wake a wait
// only through a window.
void UpdateEventHooks(TPresenterState* state)
{
    if (state->windows.empty()) {
        UiSetDesktopEvents(nullptr, nullptr, nullptr);
        return;
    }
    std::shared_ptr<TPresenterWake> wake = state->wake;
    std::thread::id ui = state->thread;
    UiSetDesktopEvents(&WaitForEvents, &PollEvents, [wake, ui] {
        if (std::this_thread::get_id() == ui || wake->pending.exchange(true)) return;
        SDL_Event event{};
        event.type = wake->eventType;
        SDL_PushEvent(&event);
    });
}

Uint32 WindowFlags(HWND hwnd)
{
    DWORD exStyle = static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_EXSTYLE));
    // The kit's windows draw their own frame and caption, as the toolkit's do.
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if ((exStyle & WS_EX_TOPMOST) != 0) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if ((exStyle & WS_EX_TOOLWINDOW) != 0) flags |= SDL_WINDOW_SKIP_TASKBAR;
    if ((exStyle & WS_EX_TOOLWINDOW) != 0 && (exStyle & WS_EX_TOPMOST) != 0) flags |= SDL_WINDOW_POPUP_MENU;
    return flags;
}

std::string TitleOf(HWND hwnd)
{
    wchar_t title[512];
    int n = ::GetWindowTextW(hwnd, title, 512);
    return UiToUtf8(std::wstring(title, static_cast<size_t>(n)));
}

// How long a showing waits for the window manager before the loop goes on.
const int kShowWaitMs = 2000;

// False when the window is not on the screen yet (UiDesktopShowWindow).
bool ShowPresented(CUiPresentedWindow* presented)
{
    SDL_Window* window = presented->GetWindow();
    HWND hwnd = presented->GetHWND();
    Uint32 flags = SDL_GetWindowFlags(window);
    if (presented->Iconified()) {
        // The window manager may not have told SDL yet that it took the window off the
        // screen, and SDL then ignores a restore: the desktop is asked itself.
        UiDesktopRestoreWindow(window);
        presented->SetIconified(false);
    } else if ((flags & SDL_WINDOW_MINIMIZED) != 0) {
        SDL_RestoreWindow(window);
    }
    if (!UiDesktopShowWindow(window, kShowWaitMs)) {
        // The next paint asks again; a manager that shows it later tells so (SDL_WINDOWEVENT_SHOWN).
        ::OutputDebugStringA("the desktop's window manager has not shown a window yet; the program goes on\n");
        return false;
    }
    presented->SetMapped();
    if (::GetForegroundWindow() == hwnd || ::GetFocus() == hwnd) SDL_RaiseWindow(window);
    return true;
}

POINT ClientOrigin(HWND hwnd)
{
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);
    return origin;
}

// The icon the desktop shows for hwnd: its own, else its owner's, as a dialog of the
// program shows the program's. Pop-ups (menus, drop-down lists) show none.
void UpdateIcon(CUiPresentedWindow* presented)
{
    HWND hwnd = presented->GetHWND();
    if ((static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW) != 0) return;
    UINT id = 0;
    for (HWND h = hwnd; h != nullptr && id == 0; h = ::GetWindowOwner(h)) {
        id = static_cast<UINT>(::SendMessageW(h, WM_GETICON, ICON_BIG, 0));
    }
    if (id == 0 || id == presented->Icon()) return;
    presented->SetIcon(id);
    UiSetWindowIconResource(presented->GetWindow(), id);
}

// What lies beneath a see-through window: its owners' real windows, nearest first.
TPresentedBackdrop BackdropOf(TPresenterState* state, CUiPresentedWindow* presented)
{
    TPresentedBackdrop backdrop;
    if (presented->SeeThrough() == UiSeeThrough::Opaque) return backdrop;
    HWND hwnd = presented->GetHWND();
    HWND owner = ::GetWindowOwner(hwnd);
    // A modal dialog dims the window it keeps the mouse and keys from.
    backdrop.dim = owner != nullptr && !::IsWindowEnabled(owner);
    const POINT origin = ClientOrigin(hwnd);
    for (HWND below = owner; below != nullptr; below = ::GetWindowOwner(below)) {
        CUiPresentedWindow* layer = UiPresentedOf(state, below);
        if (layer == nullptr || layer->Back() == nullptr || !::IsWindowVisible(below) || ::IsIconic(below)) continue;
        const POINT at = ClientOrigin(below);
        backdrop.layers.push_back(TPresentedBackdrop::Layer{layer->Back(), static_cast<int>(at.x - origin.x),
                                                            static_cast<int>(at.y - origin.y)});
    }
    return backdrop;
}

// The windows that hold a copy of painted show its new pixels too.
void RedrawCopiesOf(TPresenterState* state, CUiPresentedWindow* painted)
{
    const HWND from = painted->GetHWND();
    const POINT origin = ClientOrigin(from);
    for (auto& entry : state->windows) {
        CUiPresentedWindow* above = entry.second.get();
        if (above == painted || above->SeeThrough() != UiSeeThrough::Copied || !above->ShowsBackdrop()) continue;
        bool over = false;
        for (HWND h = ::GetWindowOwner(entry.first); h != nullptr && !over; h = ::GetWindowOwner(h)) over = h == from;
        if (!over) continue;
        const POINT to = ClientOrigin(entry.first);
        for (RECT rc : painted->Stats().lastRects) {
            rc = RECT{rc.left + origin.x - to.x, rc.top + origin.y - to.y, rc.right + origin.x - to.x,
                      rc.bottom + origin.y - to.y};
            ::InvalidateRect(entry.first, &rc, FALSE);
        }
    }
}

CUiPresentedWindow* MakeWindow(TPresenterState* state, HWND hwnd)
{
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    int w = std::max<LONG>(1, rc.right - rc.left), h = std::max<LONG>(1, rc.bottom - rc.top);
    CUiPresentedWindow* parent = UiPresentedOf(state, ::GetWindowOwner(hwnd));
    // An owned window (a message box laid over its owner, a menu) shows the windows beneath
    // where its layout draws nothing: through the compositor's blending when one runs, on a
    // visual with an alpha channel; otherwise as a copy drawn into it.
    UiSeeThrough seeThrough = UiSeeThrough::Opaque;
    if (parent != nullptr) {
        const unsigned long visual = UiDesktopTranslucentVisual(parent->GetWindow());
        seeThrough = visual != 0 ? UiSeeThrough::Translucent : UiSeeThrough::Copied;
        if (visual != 0) SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(visual).c_str());
    }
    SDL_Window* window = SDL_CreateWindow(TitleOf(hwnd).c_str(), rc.left, rc.top, w, h, WindowFlags(hwnd));
    if (seeThrough == UiSeeThrough::Translucent) SDL_ResetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
    if (window == nullptr) return nullptr;
    SDL_SetWindowData(window, "hwnd", hwnd);
    if (parent != nullptr) SDL_SetWindowModalFor(window, parent->GetWindow());
    auto presented = std::make_unique<CUiPresentedWindow>(hwnd, window, seeThrough);
    CUiPresentedWindow* raw = presented.get();
    state->windows[hwnd] = std::move(presented);
    UpdateIcon(raw);
    UpdateEventHooks(state);
    return raw;
}

} // namespace

CUiPresentedWindow* UiPresentedOf(TPresenterState* state, HWND hwnd)
{
    if (state == nullptr) return nullptr;
    auto it = state->windows.find(hwnd);
    return it == state->windows.end() ? nullptr : it->second.get();
}

void UiPresenterGiveKeyboard(TPresenterState* state, HWND hwnd)
{
    CUiPresentedWindow* presented = UiPresentedOf(state, hwnd);
    if (presented == nullptr || !presented->Mapped() || !::IsWindowVisible(hwnd) || ::IsIconic(hwnd)) return;
    SDL_SetWindowInputFocus(presented->GetWindow());
}

void UiPresenterBackdropMoved(TPresenterState* state, HWND hwnd)
{
    CUiPresentedWindow* presented = UiPresentedOf(state, hwnd);
    if (presented != nullptr && presented->SeeThrough() == UiSeeThrough::Copied && presented->ShowsBackdrop()) {
        ::InvalidateRect(hwnd, nullptr, FALSE);
    }
}

TPresenterState* UiPresenterOfThread()
{
    std::lock_guard<std::mutex> lock(g_presenterLock);
    return g_presenter != nullptr && g_presenter->thread == std::this_thread::get_id() ? g_presenter : nullptr;
}

CUiPresentedWindow* UiPresentedWindowOf(Uint32 sdlWindowId)
{
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    if (window == nullptr) return nullptr;
    return UiPresentedOf(UiPresenterOfThread(), static_cast<HWND>(SDL_GetWindowData(window, "hwnd")));
}

} // namespace DuiLib

using namespace DuiLib;

void UiSetPresenterEnabled(bool enabled)
{
    g_enabled.store(enabled ? 1 : 0);
}

bool UiIsPresenterEnabled()
{
    int enabled = g_enabled.load();
    return enabled < 0 ? EnvironmentWantsDesktop() : enabled == 1;
}

UiDesktopStart UiStartDesktop(std::string* reason)
{
    if (StartedPresenter() != nullptr) return UiDesktopStart::Opened;
    std::lock_guard<std::mutex> lock(g_presenterLock);
    if (!g_failed || !UiIsPresenterEnabled()) return UiDesktopStart::Headless;
    if (reason != nullptr) *reason = g_failure;
    return UiDesktopStart::Failed;
}

bool UiIsPresented(HWND hwnd)
{
    return UiPresentedOf(UiPresenterOfThread(), hwnd) != nullptr;
}

unsigned long UiPresentedNativeWindow(HWND hwnd)
{
    CUiPresentedWindow* presented = UiPresentedOf(UiPresenterOfThread(), hwnd);
    if (presented == nullptr) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(presented->GetWindow(), &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

TPresenterStats UiPresenterStats(HWND hwnd)
{
    CUiPresentedWindow* presented = UiPresentedOf(UiPresenterOfThread(), hwnd);
    return presented != nullptr ? presented->Stats() : TPresenterStats();
}

void UiPresenterShutdown()
{
    TPresenterState* state = UiPresenterOfThread();
    if (state == nullptr) return;
    UiSetDesktopEvents(nullptr, nullptr, nullptr);
    state->windows.clear();
    for (SDL_Cursor* cursor : {state->arrow, state->hand, state->beam}) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
    }
    {
        std::lock_guard<std::mutex> lock(g_presenterLock);
        g_presenter = nullptr;
        g_failed = false;
    }
    delete state;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void UiPresenterWindowCreated(HWND hwnd)
{
    if (IsTopLevel(hwnd)) StartedPresenter();
}

void UiPresenterWindowShown(HWND hwnd)
{
    if (!IsTopLevel(hwnd)) return;
    TPresenterState* state = StartedPresenter();
    if (state == nullptr || state->syncing) return;
    CUiPresentedWindow* presented = UiPresentedOf(state, hwnd);
    bool visible = ::IsWindowVisible(hwnd) != FALSE;
    if (presented == nullptr) {
        if (!visible) return;
        presented = MakeWindow(state, hwnd);
        if (presented == nullptr) return;
    }
    SDL_Window* window = presented->GetWindow();
    UpdateIcon(presented);
    if (!visible) {
        if (presented->Mapped()) {
            SDL_HideWindow(window);
            ReturnKeyboard(state, hwnd, window);
        }
    } else if (::IsIconic(hwnd)) {
        presented->SetIconified(true);
        // Only a window manager iconifies; without one the window leaves the screen until
        // it is restored, as the kit has it.
        if (UiDesktopHasWindowManager(window)) {
            SDL_MinimizeWindow(window);
        } else if (presented->Mapped()) {
            SDL_HideWindow(window);
            ReturnKeyboard(state, hwnd, window);
        }
    } else if (!presented->Mapped()) {
        // Shown at its first paint (UiPresenterPaint).
        ::InvalidateRect(hwnd, nullptr, FALSE);
    } else {
        ShowPresented(presented);
        ::InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void UiPresenterWindowMoved(HWND hwnd)
{
    TPresenterState* state = UiPresenterOfThread();
    CUiPresentedWindow* presented = UiPresentedOf(state, hwnd);
    if (presented == nullptr || state->syncing) return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(presented->GetWindow(), &x, &y);
    SDL_GetWindowSize(presented->GetWindow(), &w, &h);
    if (x != rc.left || y != rc.top) {
        SDL_SetWindowPosition(presented->GetWindow(), rc.left, rc.top);
        UiPresenterBackdropMoved(state, hwnd);
    }
    if (w != rc.right - rc.left || h != rc.bottom - rc.top) {
        SDL_SetWindowSize(presented->GetWindow(), std::max<LONG>(1, rc.right - rc.left),
                          std::max<LONG>(1, rc.bottom - rc.top));
        ::InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void UiPresenterWindowTitle(HWND hwnd)
{
    if (CUiPresentedWindow* presented = UiPresentedOf(UiPresenterOfThread(), hwnd)) {
        SDL_SetWindowTitle(presented->GetWindow(), TitleOf(hwnd).c_str());
    }
}

void UiPresenterWindowDestroyed(HWND hwnd)
{
    TPresenterState* state = UiPresenterOfThread();
    CUiPresentedWindow* presented = UiPresentedOf(state, hwnd);
    if (presented == nullptr) return;
    const bool hadKeyboard = presented->Mapped() && !UiDesktopHasWindowManager(presented->GetWindow());
    state->windows.erase(hwnd);
    for (HWND* held : {&state->dragWindow, &state->mouseWindow, &state->pressWindow}) {
        if (*held == hwnd) *held = nullptr;
    }
    if (hadKeyboard) ReturnKeyboardNow(state, hwnd);
    UpdateEventHooks(state);
}

void UiPresenterPaint(CPaintManagerUI* manager)
{
    HWND hwnd = manager->GetPaintWindow();
    TPresenterState* state = UiPresenterOfThread();
    CUiPresentedWindow* presented = UiPresentedOf(state, hwnd);
    if (presented == nullptr) {
        // Headless: nobody looks at what changed.
        std::vector<RECT> dropped;
        UiTakeDirtyRects(hwnd, &dropped);
        return;
    }
    const int paints = presented->Stats().paints;
    presented->Paint(manager, BackdropOf(state, presented));
    if (!presented->Mapped() && ::IsWindowVisible(hwnd) && !::IsIconic(hwnd)) {
        if (ShowPresented(presented)) presented->Present();
    }
    if (presented->Stats().paints != paints) RedrawCopiesOf(state, presented);
}
