/*
 * Multiplies each sleep by one process-wide atomic factor, then splits the product into seconds
 * and nanoseconds for nanosleep; tick counts are not scaled.
 */
#include "engine/platform/timing.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cmath>

namespace sdb::platform {

namespace {
std::atomic<double> sleep_scale{1.0};
}  // namespace

void SetSleepScale(double scale) {
  if (!(scale >= 0.0)) scale = 0.0;  // negative or NaN: no sleeping at all
  sleep_scale.store(scale, std::memory_order_relaxed);
}

double SleepScale() { return sleep_scale.load(std::memory_order_relaxed); }

void Sleep(uint32_t milliseconds) {
  double scaled = static_cast<double>(milliseconds) * SleepScale();
  if (!(scaled > 0.0)) return;
  double whole = std::floor(scaled / 1000.0);
  timespec wait;
  wait.tv_sec = static_cast<time_t>(whole);
  // 2500 ms at scale 0.5 gives 1250: whole is 1, and the remaining 250 ms become 250000000 ns.
  wait.tv_nsec = static_cast<long>((scaled - whole * 1000.0) * 1e6);
  // nanosleep fails with EINVAL on a full 1000000000 ns, which would end the loop below without
  // waiting.
  if (wait.tv_nsec >= 1000000000L) wait.tv_nsec = 999999999L;
  if (wait.tv_sec == 0 && wait.tv_nsec == 0) return;
  // Resume after signals until the whole time has passed.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

uint64_t TickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace sdb::platform
