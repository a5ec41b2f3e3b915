#include "engine/storage/disk/retry_lock.h"

#include "engine/platform/timing.h"

namespace sdb {

bool RetryLock(int32_t tries, uint32_t sleep_ms, const std::function<bool()>& operation) {
  for (int32_t i = 0; i < tries; ++i) {
    if (operation()) return true;
    platform::Sleep(sleep_ms);
  }
  return false;
}

}  // namespace sdb
