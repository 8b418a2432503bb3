#include "CControlUI.h"
#include "CPaintManagerUI.h"
#include "CWindowWnd.h"
#include "UIParse.h"
#include "UiPresenterState.h"
#include "UiText.h"

namespace DuiLib {

namespace {

const WPARAM kMouseLeft = 0x0001; // MK_LBUTTON

LPARAM Point(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y)));
}

void TrackCursor(HWND hwnd, int x, int y)
{
    POINT screen{x, y};
    ::ClientToScreen(hwnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
}

// The caption area of the layout ("caption": left and right insets, top and bottom) takes
// presses that fall on no control of its own, and drags the window with them.
bool InCaption(HWND hwnd, POINT pt)
{
    CPaintManagerUI* manager = CPaintManagerUI::FromWindow(hwnd);
    if (manager == nullptr) return false;
    CDuiString text = manager->GetWindowAttribute(L"caption");
    if (text.empty()) return false;
    RECT caption = ParseRect(text);
    caption = RECT{manager->ScaleValue(caption.left), manager->ScaleValue(caption.top),
                   manager->ScaleValue(caption.right), manager->ScaleValue(caption.bottom)};
    RECT client = {};
    ::GetClientRect(hwnd, &client);
    if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right || pt.y < caption.top ||
        pt.y >= caption.bottom) {
        return false;
    }
    CControlUI* control = manager->FindControl(pt);
    for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
        for (const wchar_t* kind : {L"Button", L"Edit", L"RichEdit", L"Combo", L"Slider", L"ListItem", L"Text"}) {
            if (c->GetInterface(kind) != nullptr) return false;
        }
    }
    return true;
}

void ShowCursorFor(TPresenterState* state, HWND hwnd, POINT pt)
{
    CPaintManagerUI* manager = CPaintManagerUI::FromWindow(hwnd);
    CControlUI* control = manager != nullptr ? manager->FindControl(pt) : nullptr;
    SDL_Cursor* cursor = state->arrow;
    if (control != nullptr) {
        if (SameName(control->GetAttribute(L"cursor"), L"hand"))
            cursor = state->hand;
        else if (control->GetInterface(L"Edit") != nullptr || control->GetInterface(L"RichEdit") != nullptr)
            cursor = state->beam;
    }
    if (cursor != nullptr && cursor != state->shown) {
        SDL_SetCursor(cursor);
        state->shown = cursor;
    }
}

// A press on a window that a modal dialog disables brings the dialog forward instead.
void RaiseModalOver(TPresenterState* state, HWND hwnd)
{
    const std::vector<HWND>& modals = CWindowWnd::GetModalWindows();
    if (modals.empty()) return;
    auto it = state->windows.find(modals.back());
    if (it != state->windows.end()) SDL_RaiseWindow(it->second->GetWindow());
}

void OnButton(TPresenterState* state, HWND hwnd, const SDL_MouseButtonEvent& e)
{
    POINT pt{e.x, e.y};
    TrackCursor(hwnd, e.x, e.y);
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (down && !::IsWindowEnabled(hwnd)) {
        RaiseModalOver(state, hwnd);
        return;
    }
    if (e.button == SDL_BUTTON_LEFT) {
        if (down) {
            state->pressWindow = hwnd;
            // A press brings its window forward, which takes the focus from the one that had it.
            if (::GetForegroundWindow() != hwnd) ::SetForegroundWindow(hwnd);
            if (!::IsWindow(hwnd)) return;
            if (InCaption(hwnd, pt)) {
                if (e.clicks >= 2) {
                    ::PostMessageW(hwnd, WM_NCLBUTTONDBLCLK, 2 /* HTCAPTION */, Point(e.x, e.y));
                    return;
                }
                state->dragWindow = hwnd;
                ::GetWindowRect(hwnd, &state->dragRect);
                state->dragMouse = POINT{state->dragRect.left + e.x, state->dragRect.top + e.y};
                SDL_CaptureMouse(SDL_TRUE);
                return;
            }
            ::PostMessageW(hwnd, e.clicks >= 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, kMouseLeft, Point(e.x, e.y));
        } else {
            if (state->dragWindow != nullptr) {
                state->dragWindow = nullptr;
                SDL_CaptureMouse(SDL_FALSE);
                return;
            }
            ::PostMessageW(hwnd, WM_LBUTTONUP, 0, Point(e.x, e.y));
        }
    } else if (e.button == SDL_BUTTON_RIGHT) {
        ::PostMessageW(hwnd, down ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0, Point(e.x, e.y));
    }
}

void OnMotion(TPresenterState* state, HWND hwnd, const SDL_MouseMotionEvent& e)
{
    if (state->dragWindow != nullptr) {
        // The mouse on the screen, from where the window is now (SDL's own global mouse state
        // may lag behind the pointer).
        RECT now;
        ::GetWindowRect(state->dragWindow, &now);
        LONG gx = now.left + e.x, gy = now.top + e.y;
        LONG x = state->dragRect.left + gx - state->dragMouse.x, y = state->dragRect.top + gy - state->dragMouse.y;
        ::SetWindowPos(state->dragWindow, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    TrackCursor(hwnd, e.x, e.y);
    if (state->mouseWindow != hwnd && state->mouseWindow != nullptr && ::IsWindow(state->mouseWindow)) {
        ::PostMessageW(state->mouseWindow, WM_MOUSELEAVE, 0, 0);
    }
    state->mouseWindow = hwnd;
    ShowCursorFor(state, hwnd, POINT{e.x, e.y});
    if (!::IsWindowEnabled(hwnd)) return;
    ::PostMessageW(hwnd, WM_MOUSEMOVE, (e.state & SDL_BUTTON_LMASK) != 0 ? kMouseLeft : 0, Point(e.x, e.y));
}

WPARAM VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>('0' + (key - SDLK_0));
    switch (key) {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return 0x25;
    case SDLK_UP:
        return 0x26;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_DOWN:
        return 0x28;
    case SDLK_DELETE:
        return 0x2E;
    case SDLK_HOME:
        return 0x24;
    case SDLK_END:
        return 0x23;
    default:
        return 0;
    }
}

// Keys go to the window that has the keyboard, else to the kit's focused window.
HWND KeyTarget(TPresenterState* state, Uint32 windowId)
{
    if (CUiPresentedWindow* presented = UiPresentedWindowOf(windowId)) return presented->GetHWND();
    HWND focus = ::GetFocus();
    if (focus != nullptr && state->windows.count(focus) != 0) return focus;
    return state->pressWindow;
}

void OnKey(TPresenterState* state, const SDL_KeyboardEvent& e)
{
    HWND hwnd = KeyTarget(state, e.windowID);
    if (hwnd == nullptr || !::IsWindowEnabled(hwnd)) return;
    WPARAM vk = VirtualKey(e.keysym.sym);
    if (vk == 0) return;
    ::PostMessageW(hwnd, WM_KEYDOWN, vk, 0);
    // The characters that Windows' TranslateMessage makes of these keys.
    if (vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB) {
        WPARAM ch = vk == VK_RETURN ? L'\r' : vk == VK_ESCAPE ? 0x1B : vk;
        ::PostMessageW(hwnd, WM_CHAR, ch, 0);
    }
}

void OnText(TPresenterState* state, const SDL_TextInputEvent& e)
{
    HWND hwnd = KeyTarget(state, e.windowID);
    if (hwnd == nullptr || !::IsWindowEnabled(hwnd)) return;
    for (wchar_t ch : UiFromUtf8(e.text)) ::PostMessageW(hwnd, WM_CHAR, static_cast<WPARAM>(ch), 0);
}

void OnWindowEvent(TPresenterState* state, CUiPresentedWindow* presented, const SDL_WindowEvent& e)
{
    HWND hwnd = presented->GetHWND();
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        presented->Present();
        break;
    case SDL_WINDOWEVENT_MOVED: {
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        if (rc.left != e.data1 || rc.top != e.data2) {
            // The desktop placed the window: the kit learns where it is.
            state->syncing = true;
            ::SetWindowPos(hwnd, nullptr, e.data1, e.data2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            state->syncing = false;
            UiPresenterBackdropMoved(state, hwnd);
        }
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        // A window under a modal dialog does not close; the dialog comes forward instead.
        if (::IsWindowEnabled(hwnd))
            ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            RaiseModalOver(state, hwnd);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (state->mouseWindow == hwnd) state->mouseWindow = nullptr;
        ::PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The desktop gave the keyboard to another program: the kit's focus leaves too, which
        // closes a menu that was open.
        if (::GetFocus() == hwnd) ::SetFocus(nullptr);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        presented->SetIconified(true);
        if (!::IsIconic(hwnd)) {
            state->syncing = true;
            ::ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
            state->syncing = false;
        }
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        if (presented->Iconified()) presented->SetOffScreen();
        break;
    case SDL_WINDOWEVENT_SHOWN:
        // A window manager that showed the window later than the presenter waited for:
        // the next paint takes it as shown.
        if (!presented->Mapped() && ::IsWindowVisible(hwnd)) ::InvalidateRect(hwnd, nullptr, FALSE);
        // A window manager restores an iconified window by mapping it again, which SDL
        // tells as shown, and not always as restored; a showing from before the window
        // left the screen says nothing.
        if (!presented->IconifiedOffScreen()) break;
        [[fallthrough]];
    case SDL_WINDOWEVENT_RESTORED:
        presented->SetIconified(false);
        if (::IsIconic(hwnd)) {
            state->syncing = true;
            ::ShowWindow(hwnd, SW_RESTORE);
            state->syncing = false;
        }
        break;
    default:
        break;
    }
}

} // namespace

void UiPresenterHandleEvent(TPresenterState* state, const SDL_Event& event)
{
    if (event.type == state->wake->eventType) {
        state->wake->pending.store(false);
        return;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (CUiPresentedWindow* presented = UiPresentedWindowOf(event.window.windowID)) {
            OnWindowEvent(state, presented, event.window);
        }
        break;
    case SDL_MOUSEMOTION:
        if (state->dragWindow != nullptr) {
            OnMotion(state, state->dragWindow, event.motion);
        } else if (CUiPresentedWindow* presented = UiPresentedWindowOf(event.motion.windowID)) {
            OnMotion(state, presented->GetHWND(), event.motion);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.type == SDL_MOUSEBUTTONUP && state->dragWindow != nullptr) {
            OnButton(state, state->dragWindow, event.button);
        } else if (CUiPresentedWindow* presented = UiPresentedWindowOf(event.button.windowID)) {
            OnButton(state, presented->GetHWND(), event.button);
        }
        break;
    case SDL_MOUSEWHEEL: {
        CUiPresentedWindow* presented = UiPresentedWindowOf(event.wheel.windowID);
        if (presented == nullptr || !::IsWindowEnabled(presented->GetHWND())) break;
        POINT screen;
        ::GetCursorPos(&screen);
        // SDL's y > 0 is a turn away from the user (X button 4), as WM_MOUSEWHEEL's +120. A
        // FLIPPED direction (natural scrolling) already carries the user's choice in y, as the
        // deltas Windows' drivers deliver do, so y is taken as it comes.
        int delta = event.wheel.y * 120;
        ::PostMessageW(presented->GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))),
                       Point(screen.x, screen.y));
        break;
    }
    case SDL_KEYDOWN:
        OnKey(state, event.key);
        break;
    case SDL_TEXTINPUT:
        OnText(state, event.text);
        break;
    default:
        break;
    }
}

} // namespace DuiLib
