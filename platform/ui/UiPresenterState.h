#pragma once
#include "UiPresentedWindow.h"

#include <SDL.h>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

// The presenter's own state, shared by its source files; UI thread only unless said.
namespace DuiLib {

struct TPresenterWake {
    Uint32 eventType = 0;
    // A wake event is on its way: further posts need not send another (any thread).
    std::atomic<bool> pending{false};
};

struct TPresenterState {
    std::thread::id thread;
    std::shared_ptr<TPresenterWake> wake;
    std::map<HWND, std::unique_ptr<CUiPresentedWindow>> windows;
    // A drag of a window by its caption: the mouse and the window where it began.
    HWND dragWindow = nullptr;
    POINT dragMouse{0, 0};
    RECT dragRect{0, 0, 0, 0};
    // The window the mouse was last over, and the window of the last press (for keys
    // that come without a window).
    HWND mouseWindow = nullptr;
    HWND pressWindow = nullptr;
    // Set while the presenter itself moves or shows a kit window after the desktop did.
    bool syncing = false;
    SDL_Cursor* arrow = nullptr;
    SDL_Cursor* hand = nullptr;
    SDL_Cursor* beam = nullptr;
    SDL_Cursor* shown = nullptr;
};

// The presenter of the calling thread, or null.
TPresenterState* UiPresenterOfThread();
// The real window of hwnd in state, or null.
CUiPresentedWindow* UiPresentedOf(TPresenterState* state, HWND hwnd);
CUiPresentedWindow* UiPresentedWindowOf(Uint32 sdlWindowId);
// Turns one desktop event into the kit's messages.
void UiPresenterHandleEvent(TPresenterState* state, const SDL_Event& event);
// What a see-through window shows of the windows beneath has to be drawn again: it moved.
void UiPresenterBackdropMoved(TPresenterState* state, HWND hwnd);
// The desktop's keyboard goes to the real window of hwnd, when it has one.
void UiPresenterGiveKeyboard(TPresenterState* state, HWND hwnd);

// What the desktop is and what its window manager is told (UiPresenterDesktop.cpp).
// Whether a window manager manages the screen of window.
bool UiDesktopHasWindowManager(SDL_Window* window);
// Brings an iconified window back, whatever SDL has heard of it so far.
void UiDesktopRestoreWindow(SDL_Window* window);
// Shows window, waiting at most waitMs for it to be on the screen; false when it is not
// there by then. Under a window manager the showing goes through the manager, and SDL's own
// showing waits for it without end: a manager that ends or stops before it shows the window
// would hold the program's thread for ever. When the manager ends meanwhile the window is
// shown without it; a later call asks the manager again.
bool UiDesktopShowWindow(SDL_Window* window, int waitMs);
// The id of a visual with an alpha channel on the screen of window while a compositor
// draws that screen; 0 when none does (translucent pixels would then show as they are).
unsigned long UiDesktopTranslucentVisual(SDL_Window* window);
// Gives window the picture of the program's icon resource id, when the program has one.
void UiSetWindowIconResource(SDL_Window* window, UINT id);

} // namespace DuiLib
