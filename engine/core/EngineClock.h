// The engine clock: the system tick count in milliseconds (wrapping after about 49.7 days).
#pragma once

#include <cstdint>

// Reads the clock and remembers the value.
uint32_t GetEngineTimeMs();
// The timing mode; always 1, the clock being the tick count.
int GetTimerMode();
// The last value GetEngineTimeMs returned.
uint32_t GetLastTime();
