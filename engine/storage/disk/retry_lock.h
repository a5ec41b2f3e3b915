// RetryLock: the bounded wait of every byte lock of the database file.
//
// Processes share a database file only through single-byte locks that fail at once when
// another handle holds the byte; a caller that must have one tries again after a sleep, a
// fixed number of times.  The engine's waits are kLockTries tries kLockSleepMs apart (at most
// 90 seconds); the sleeps go through the database's file system (FileSystem::Sleep), which
// tests scale down or replace.
//
// TSDBLockWait: the tries and sleeps of one bounded wait, the same for every lock wait of the
// engine (RetryLock, the table lock manager's table and record locks).  Most bytes another
// process holds go again within a few milliseconds (a save's transaction-write locks, a
// commit's write locks, the header lock), or after a few saves of other workstations queued
// before this one, so a wait begins with quick tries, kQuickLockSleepsMs apart (1 ms, then
// 2 ms, 255 ms in all), before the `tries` tries its caller asked for, each followed by the
// caller's own sleep.  A byte let go is then found within 2 ms rather than after the 20 to
// 99 ms of a caller's own sleep; a quick try that finds the byte still held costs a few lock
// calls.  The quick tries come on top: a wait gives up no sooner than its own tries and sleeps
// alone would (and later only by the quick sleeps), with the same answer and the same bytes
// tried.  A quick sleep is used only where it is shorter than the shortest of the caller's own
// sleeps, and a wait of a single try stays a single try.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/platform/file_system.h"

namespace sdb {

inline constexpr int32_t kLockTries = 4500;
inline constexpr uint32_t kLockSleepMs = 20;
inline constexpr std::array<uint32_t, 128> kQuickLockSleepsMs = [] {
  std::array<uint32_t, 128> sleeps{};
  sleeps.fill(2);
  sleeps[0] = 1;
  return sleeps;
}();

class TSDBLockWait {
 public:
  // A wait of `tries` tries of its own, whose own sleeps are never shorter than
  // `shortest_own_sleep_ms`.
  TSDBLockWait(int32_t tries, uint32_t shortest_own_sleep_ms);

  // Every try of the wait, the quick ones included.
  int32_t Tries() const { return quick_tries_ + own_tries_; }
  // The sleep after failed try `attempt` (0 .. Tries() - 1): a quick one for the first
  // tries, else `own_sleep()`.
  template <typename OwnSleep>
  uint32_t SleepAfter(int32_t attempt, OwnSleep&& own_sleep) const {
    if (attempt < quick_tries_) return kQuickLockSleepsMs[static_cast<size_t>(attempt)];
    return own_sleep();
  }

 private:
  int32_t own_tries_;
  int32_t quick_tries_ = 0;
};

// Calls `operation` up to `tries` times (and the quick tries of TSDBLockWait before them),
// sleeping (file_system.Sleep) after every failed call (the last one too): the quick sleeps,
// then `sleep_ms`; true as soon as a call answers true, else false.  Each sleep is noted as a
// wait on `what` at `where` (platform::NoteLockWait).
bool RetryLock(platform::FileSystem& file_system, int32_t tries, uint32_t sleep_ms,
               std::string_view what, int64_t where, const std::function<bool()>& operation);

}  // namespace sdb
