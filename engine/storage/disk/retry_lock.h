// RetryLock: the bounded wait of every byte lock of the database file.
//
// Processes share a database file only through single-byte locks that fail at once when
// another handle holds the byte; a caller that must have one tries again after a sleep, a
// fixed number of times.  The engine's waits are kLockTries tries kLockSleepMs apart (at most
// 90 seconds); the sleeps go through platform::Sleep, which tests scale down.
#pragma once

#include <cstdint>
#include <functional>

namespace sdb {

inline constexpr int32_t kLockTries = 4500;
inline constexpr uint32_t kLockSleepMs = 20;

// Calls `operation` up to `tries` times, sleeping `sleep_ms` after every failed call (the
// last one too); true as soon as a call answers true, else false.
bool RetryLock(int32_t tries, uint32_t sleep_ms, const std::function<bool()>& operation);

}  // namespace sdb
