/*
 * Keeps one tally per lock name for the whole process, behind a single mutex. Each noted sleep
 * finds or adds its entry by name, and the readers work on the same list under the same mutex. An
 * environment variable, read once, also turns on printing to standard error.
 */
#include "engine/platform/lock_waits.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace sdb::platform {

namespace {

struct Waits {
  std::mutex mutex;
  std::vector<LockWaitTally> tallies;
};

Waits& State() {
  // Never destroyed: waits may still be noted by threads that outlive static destruction.
  static Waits* waits = new Waits;
  return *waits;
}

bool Printing() {
  // The static runs the lambda once, so the exit report is registered at most once and later
  // changes of the variable have no effect. Unset, empty and "0" all mean off.
  static const bool printing = [] {
    const char* value = std::getenv("SDB_LOCK_WAITS");
    const bool on = value != nullptr && *value != '\0' && std::string_view(value) != "0";
    if (on)
      std::atexit([] {
        const std::string report = LockWaitReport();
        std::fprintf(stderr, "lock waits of process:\n%s", report.empty() ? "none\n" : report.c_str());
      });
    return on;
  }();
  return printing;
}

// Read at the start, so that the tally is printed at the end also when nothing waited.
[[maybe_unused]] const bool printing_at_start = Printing();

std::string Name(std::string_view what, int64_t where) {
  std::string name(what);
  if (where >= 0) name += " " + std::to_string(where);
  return name;
}

}  // namespace

void NoteLockWait(std::string_view what, int64_t where, int32_t attempt, uint32_t sleep_ms) {
  const bool printing = Printing();
  const std::string name = Name(what, where);
  {
    Waits& waits = State();
    std::lock_guard<std::mutex> guard(waits.mutex);
    LockWaitTally* tally = nullptr;
    for (LockWaitTally& t : waits.tallies)
      if (t.What == name) tally = &t;
    // The pointer into the vector stays good only until the next insertion, so it is used under
    // the guard alone.
    if (tally == nullptr) tally = &waits.tallies.emplace_back(LockWaitTally{name});
    // Only attempt 0 begins a wait: attempts 0, 1 and 2 of 10 ms each add 1 wait, 3 sleeps and 30
    // ms.
    if (attempt == 0) ++tally->Waits;
    ++tally->Sleeps;
    tally->SleptMs += sleep_ms;
  }
  // Printed after the mutex is released, so slow output does not hold up other threads.
  if (printing && attempt == 0) std::fprintf(stderr, "lock wait: %s\n", name.c_str());
}

std::vector<LockWaitTally> LockWaitTallies() {
  Waits& waits = State();
  std::lock_guard<std::mutex> guard(waits.mutex);
  return waits.tallies;
}

uint64_t LockWaitCount() {
  Waits& waits = State();
  std::lock_guard<std::mutex> guard(waits.mutex);
  uint64_t count = 0;
  for (const LockWaitTally& t : waits.tallies) count += t.Waits;
  return count;
}

void ResetLockWaits() {
  Waits& waits = State();
  std::lock_guard<std::mutex> guard(waits.mutex);
  waits.tallies.clear();
}

std::string LockWaitReport() {
  std::string report;
  // Walks a copy, so the mutex is not held while the text is built.
  for (const LockWaitTally& t : LockWaitTallies())
    report += t.What + ": " + std::to_string(t.Waits) + " waits, " + std::to_string(t.Sleeps) +
              " sleeps, " + std::to_string(t.SleptMs) + " ms\n";
  return report;
}

}  // namespace sdb::platform
