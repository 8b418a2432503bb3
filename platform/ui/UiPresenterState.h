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
CUiPresentedWindow* UiPresentedWindowOf(Uint32 sdlWindowId);
// Turns one desktop event into the kit's messages.
void UiPresenterHandleEvent(TPresenterState* state, const SDL_Event& event);

} // namespace DuiLib
