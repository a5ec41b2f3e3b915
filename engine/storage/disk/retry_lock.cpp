#include "engine/storage/disk/retry_lock.h"

namespace sdb {

bool RetryLock(platform::FileSystem& file_system, int32_t tries, uint32_t sleep_ms,
               const std::function<bool()>& operation) {
  for (int32_t i = 0; i < tries; ++i) {
    if (operation()) return true;
    file_system.Sleep(sleep_ms);
  }
  return false;
}

}  // namespace sdb
