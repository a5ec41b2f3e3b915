// Critical sections of the engine: re-entrant locks (a thread that holds one may enter it
// again, as engine code does, e.g. a database object's lock taken again by a table call).
// Annotated for the thread-safety analysis (thread_annotations.h): members a section guards
// say GUARDED_BY(section).
#pragma once

#include <mutex>

#include "engine/platform/thread_annotations.h"

namespace sdb::platform {

class CAPABILITY("mutex") CriticalSection {
 public:
  void Enter() ACQUIRE() { mutex_.lock(); }
  void Leave() RELEASE() { mutex_.unlock(); }
  bool TryEnter() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  // For std::lock_guard / std::unique_lock.
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a critical section for its scope (as std::lock_guard would, but known to the
// thread-safety analysis).
class SCOPED_CAPABILITY CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CriticalSection& section) ACQUIRE(section) : section_(section) {
    section_.Enter();
  }
  ~CriticalSectionGuard() RELEASE() { section_.Leave(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace sdb::platform
