#pragma once
#include "WinUser.h"

#include <cstdint>
#include <string>
#include <vector>

// The presenter: on a desktop every top-level window of the kit (main window, dialogs,
// menus) becomes a real window drawn from its control tree, repainting only what its
// controls invalidated, and the desktop's mouse and keys reach the kit as window messages.
// It binds to the first thread that creates a top-level window while it is enabled and
// the desktop's video starts; that thread's message loop then also waits for the
// desktop's events. Windows of other threads, and every window without a desktop, stay
// headless.

// Enabled by default when DISPLAY or WAYLAND_DISPLAY is set and LAUNCHER_HEADLESS is not
// "1"; the test driver turns it off while it lives. Takes effect for windows made later.
void UiSetPresenterEnabled(bool enabled);
bool UiIsPresenterEnabled();

enum class UiDesktopStart {
    Headless, // no desktop is named, or the presenter is off: windows stay headless
    Opened,   // the calling thread's windows will be real ones
    Failed,   // a desktop is named but cannot be opened
};
// Starts the presenter for the calling thread now rather than at its first window, so that
// a program learns before it makes any window whether the desktop it was given is there.
// On Failed, *reason (may be null) says which desktop and why.
UiDesktopStart UiStartDesktop(std::string* reason);

// True while hwnd is on the desktop as a real window.
bool UiIsPresented(HWND hwnd);
// The desktop's id of hwnd's real window (the X11 window), 0 when it has none.
unsigned long UiPresentedNativeWindow(HWND hwnd);

struct TPresenterStats {
    // Paints that put something on the screen.
    int paints = 0;
    // Controls drawn, and pixels updated, by the last of them.
    int lastControls = 0;
    long lastPixels = 0;
    // The client rectangles the last of them repainted.
    std::vector<RECT> lastRects;
};
TPresenterStats UiPresenterStats(HWND hwnd);

// Closes every real window and the desktop connection of the calling thread's presenter;
// the kit's windows live on headless. A later window may start it again.
void UiPresenterShutdown();
