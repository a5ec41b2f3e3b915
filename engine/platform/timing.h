// Sleeping in the engine's bounded retry loops.
//
// Every wait for another process is a loop of an attempt and a sleep; some loops wait up to
// about 90 s in all.  Tests shorten them with SetSleepScale, so lock tests need no real wait.
#pragma once

#include <cstdint>

namespace sdb::platform {

// Sleeps `milliseconds` times the current scale.
void Sleep(uint32_t milliseconds);

// Scale applied to every Sleep: 1.0 in the program; tests set e.g. 0.01 or 0.
void SetSleepScale(double scale);
double SleepScale();

// Milliseconds of a monotonic clock.
uint64_t TickCount();

}  // namespace sdb::platform
