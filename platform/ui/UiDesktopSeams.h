#pragma once
#include "WinUser.h"

#include <functional>
#include <vector>

namespace DuiLib {
class CPaintManagerUI;
}

// Seams between the headless window manager and the presenter that shows its windows on
// a desktop.

// The calling thread's queue waits in wait (timeout in ms, -1 for none) instead of its
// condition variable, and a peek that finds nothing polls once; wake (any thread, the
// window manager's lock held) ends such a wait. Empty functions restore the plain waits.
void UiSetDesktopEvents(std::function<void(int)> wait, std::function<bool()> poll, std::function<void()> wake);

// Hands over what was invalidated in hwnd since the last call: the rectangles (client
// coordinates), and true when all of the window was.
bool UiTakeDirtyRects(HWND hwnd, std::vector<RECT>* rects);

// What the window manager and the paint manager tell the presenter, on the window's own
// thread, without the window manager's lock; the presenter ignores windows it does not show.
void UiPresenterWindowCreated(HWND hwnd);
void UiPresenterWindowShown(HWND hwnd);
void UiPresenterWindowMoved(HWND hwnd);
void UiPresenterWindowTitle(HWND hwnd);
void UiPresenterWindowDestroyed(HWND hwnd);
// The window of manager was laid out for WM_PAINT: what changed goes to the screen.
void UiPresenterPaint(DuiLib::CPaintManagerUI* manager);
