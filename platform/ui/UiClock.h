#pragma once
#include <cstdint>

// The window kit's clock in milliseconds: timers, message times and animations read it.
// Tests switch to a virtual clock that moves only when they advance it.
uint64_t UiNowMs();
// From now on the clock stands at startMs until advanced.
void UiUseVirtualClock(uint64_t startMs);
// Back to the monotonic system clock.
void UiUseRealClock();
bool UiIsVirtualClock();
// Moves the virtual clock forward and wakes every waiting message loop.
void UiAdvanceClock(uint64_t ms);
