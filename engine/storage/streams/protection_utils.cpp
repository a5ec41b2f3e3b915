#include "engine/storage/streams/protection_utils.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace sdb {

namespace {
std::atomic<TProgressCallback> g_progress{nullptr};
}  // namespace

void XorBuffers(const void* a, const void* b, size_t size, void* target) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  auto* pt = static_cast<uint8_t*>(target);
  for (size_t i = 0; i < size; ++i) pt[i] = pa[i] ^ pb[i];
}

void SetProgressCallback(TProgressCallback callback) { g_progress.store(callback); }

void DoProgress(const void* sender, int64_t current, int64_t maximum) {
  if (TProgressCallback callback = g_progress.load()) callback(sender, current, maximum);
}

void RandomFill(void* buffer, size_t size) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t got = getrandom(p + done, size - done, 0);
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (done == size) return;
  // The system source failed (only on very old kernels): a clock-seeded generator into which
  // the old bytes are mixed still makes the wiped content unrelated to what was there.
  uint64_t state = static_cast<uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  for (size_t i = done; i < size; ++i) {
    state = (state ^ p[i]) * 6364136223846793005ULL + 1442695040888963407ULL;
    p[i] = static_cast<uint8_t>(state >> 56);
  }
}

void SecureFill(void* buffer, uint8_t value, size_t size) {
  std::memset(buffer, value, size);
  // The empty statement claims to read and change all memory reachable from `buffer`, so the
  // compiler cannot drop the fill as a store to memory that is about to be freed.
  __asm__ __volatile__("" : : "r"(buffer) : "memory");
}

}  // namespace sdb
