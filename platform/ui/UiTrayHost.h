#pragma once
#include "UiRecorders.h"

// The notification-area icons of Shell_NotifyIconW on the desktop's system tray (the
// freedesktop system-tray protocol over X11, XEmbed): each icon is an X window of its own
// that the tray docks, drawn from its icon resource at the tray's size, with its tip shown
// on hover; mouse actions on it reach the icon's window as its callback message with the
// mouse message in lParam and the icon's id in wParam, as Windows posts them. A tray that
// starts or restarts later gets the icons docked again. It runs on an X connection and a
// thread of its own, from the first icon to the removal of the last.

// True when the calling thread's windows are on a desktop (its presenter is up, or
// starts now), so that its icons belong in the desktop's tray.
bool UiTrayHostWanted();
// Shows icon in the tray, or updates the one of its (hwnd, id).
void UiTrayHostShow(const UiTrayIconRecord& icon);
// Takes the icon of (hwnd, id) out of the tray; the last one closes the connection.
void UiTrayHostRemove(HWND hwnd, UINT id);
// True while the host shows the icon of (hwnd, id).
bool UiTrayHostShows(HWND hwnd, UINT id);
// True when a system tray runs on the host's desktop (as last seen by its thread).
bool UiTrayHostHasTray();
// The X window of the icon of (hwnd, id), 0 when there is none.
unsigned long UiTrayHostIconWindow(HWND hwnd, UINT id);
// The X window of the tip while it is shown, 0 otherwise.
unsigned long UiTrayHostTipWindow();
// Removes every icon and closes the connection.
void UiTrayHostReset();
