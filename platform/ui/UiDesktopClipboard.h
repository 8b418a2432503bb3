#pragma once
#include <string>

// The desktop's clipboard behind the layer's SetClipboardData: the X CLIPBOARD selection,
// owned by a window of this process on an X connection and a thread of its own, so that
// other programs can paste while the UI thread is busy (and after its windows are gone).
// It answers TARGETS, UTF8_STRING, TEXT, STRING (Latin-1, "?" for what it lacks) and
// TIMESTAMP, until another program takes the selection.

// True when the calling thread's windows are on a desktop (its presenter is up).
bool UiDesktopClipboardWanted();
// Makes utf8 the desktop's clipboard text; false when the display cannot be opened or the
// selection cannot be taken.
bool UiDesktopClipboardSetText(const std::string& utf8);
// Gives the selection up, when this process holds it.
void UiDesktopClipboardClear();
// Closes the connection; the selection is given up with it.
void UiDesktopClipboardReset();
