/*
 * Answers from a cached figure while it is under 1000 ms old, and otherwise reads /proc/meminfo,
 * falling back to sysconf page counts.
 */
#include "engine/platform/system_memory.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/platform/timing.h"

namespace sdb::platform {

namespace {

int64_t ReadAvailablePhysicalMemory() {
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    // Stays -1 when no line matches, so a reported 0 still counts as an answer.
    long long kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
    }
    std::fclose(f);
    if (kib >= 0) return static_cast<int64_t>(kib) * 1024;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages < 0 || page_size < 0) return 0;
  return static_cast<int64_t>(pages) * page_size;
}

}  // namespace

int64_t AvailablePhysicalMemory() {
  constexpr uint64_t kRefreshMs = 1000;
  static std::atomic<uint64_t> read_at{0};  // TickCount of the last reading; 0: none yet
  static std::atomic<int64_t> figure{0};
  const uint64_t now = TickCount() + 1;  // never 0
  const uint64_t last = read_at.load(std::memory_order_acquire);
  if (last != 0 && now - last < kRefreshMs) return figure.load(std::memory_order_relaxed);
  const int64_t fresh = ReadAvailablePhysicalMemory();
  figure.store(fresh, std::memory_order_relaxed);
  // Stored after the figure, with release: a thread whose acquire load sees this time also sees
  // that figure or a newer one.
  read_at.store(now, std::memory_order_release);
  return fresh;
}

}  // namespace sdb::platform
