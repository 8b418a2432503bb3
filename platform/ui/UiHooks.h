#pragma once
#include "WinUser.h"

#include <cstdint>
#include <functional>
#include <string>

// Seams of the headless window manager for the test driver.

// Called on the calling thread whenever its message loop is about to wait for an empty
// queue; returning true means the hook did something and the loop looks again.
void UiSetIdleHook(std::function<bool()> hook);

// The earliest due time of the calling thread's timers; false when it has none.
bool UiNextTimerDue(uint64_t* due);

// Destroys every window of the calling thread and empties its queue, timers and quit flag.
void UiResetThreadState();

// The virtual screen: its size and the work area that windows are centred and clamped in.
void UiSetScreen(int width, int height, const RECT& workArea);
