/*
 * Repeats an operation until it succeeds or its tries run out, with the wait object choosing the
 * sleep after each failure.
 */
#include "engine/storage/disk/retry_lock.h"

#include "engine/platform/lock_waits.h"

namespace sdb {

TSDBLockWait::TSDBLockWait(int32_t tries, uint32_t shortest_own_sleep_ms) : own_tries_(tries) {
  if (tries < 2) return;
  for (const uint32_t quick : kQuickLockSleepsMs) {
    // The sleeps never shrink along the array, so the first one too long ends the count: 2 ms
    // admits one quick try, 20 ms all 128.
    if (quick >= shortest_own_sleep_ms) break;
    ++quick_tries_;
  }
}

bool RetryLock(platform::FileSystem& file_system, int32_t tries, uint32_t sleep_ms,
               std::string_view what, int64_t where, const std::function<bool()>& operation) {
  const TSDBLockWait wait(tries, sleep_ms);
  for (int32_t i = 0; i < wait.Tries(); ++i) {
    if (operation()) return true;
    const uint32_t sleep = wait.SleepAfter(i, [sleep_ms] { return sleep_ms; });
    platform::NoteLockWait(what, where, i, sleep);
    file_system.Sleep(sleep);
  }
  return false;
}

}  // namespace sdb
