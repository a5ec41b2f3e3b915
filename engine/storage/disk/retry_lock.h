// RetryLock: the bounded wait of every byte lock of the database file.
//
// Processes share a database file only through single-byte locks that fail at once when
// another handle holds the byte; a caller that must have one tries again after a sleep, a
// fixed number of times.  The engine's waits are kLockTries tries kLockSleepMs apart (at most
// 90 seconds); the sleeps go through the database's file system (FileSystem::Sleep), which
// tests scale down or replace.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/platform/file_system.h"

namespace sdb {

inline constexpr int32_t kLockTries = 4500;
inline constexpr uint32_t kLockSleepMs = 20;

// Calls `operation` up to `tries` times, sleeping `sleep_ms` (file_system.Sleep) after every
// failed call (the last one too); true as soon as a call answers true, else false.
bool RetryLock(platform::FileSystem& file_system, int32_t tries, uint32_t sleep_ms,
               const std::function<bool()>& operation);

}  // namespace sdb
