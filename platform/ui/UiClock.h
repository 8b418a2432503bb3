#pragma once
#include <cstdint>

// The window kit's clock in milliseconds: the Win32 layer's tick count (GetTickCount64),
// whose clock tests may replace. Timers, message times and animations read it.
uint64_t UiNowMs();
// Says that the layer's clock moves only when a test moves it: message loops then wait
// for UiClockMoved instead of waiting out real time.
void UiSetClockVirtual(bool isVirtual);
bool UiIsClockVirtual();
// Wakes every waiting message loop after the layer's clock moved.
void UiClockMoved();
