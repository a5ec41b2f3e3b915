// Critical sections of the engine: re-entrant locks (a thread that holds one may enter it
// again, as engine code does, e.g. a database object's lock taken again by a table call).
// Annotated for the thread-safety analysis (thread_annotations.h): members a section guards
// say GUARDED_BY(section).
#pragma once

#include <atomic>
#include <mutex>

#include "engine/platform/thread_annotations.h"

namespace sdb::platform {

class CAPABILITY("mutex") CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // A thread that already holds the section only counts the entry: engine calls enter the
  // same sections many times over, and that costs no more than a compare.
  void Enter() ACQUIRE() {
    if (HeldByThisThread()) {
      ++depth_;
      return;
    }
    mutex_.lock();
    TakeOwnership();
  }
  void Leave() RELEASE() {
    if (--depth_ != 0) return;
    owner_.store(nullptr, std::memory_order_relaxed);
    mutex_.unlock();
  }
  bool TryEnter() TRY_ACQUIRE(true) {
    if (HeldByThisThread()) {
      ++depth_;
      return true;
    }
    if (!mutex_.try_lock()) return false;
    TakeOwnership();
    return true;
  }
  // For std::lock_guard / std::unique_lock.
  void lock() ACQUIRE() { Enter(); }
  void unlock() RELEASE() { Leave(); }
  bool try_lock() TRY_ACQUIRE(true) { return TryEnter(); }

 private:
  // Tells the living threads apart: each has its own.
  static const void* ThisThread() {
    static thread_local const char marker = 0;
    return &marker;
  }
  // Only this thread ever stores its own mark and it clears it before it lets go, so reading
  // its mark back (in any order of memory) means it holds the section; any other value,
  // stale or not, means it does not.
  bool HeldByThisThread() const {
    return owner_.load(std::memory_order_relaxed) == ThisThread();
  }
  void TakeOwnership() {
    owner_.store(ThisThread(), std::memory_order_relaxed);
    depth_ = 1;
  }

  std::mutex mutex_;
  std::atomic<const void*> owner_{nullptr};
  // Entries of the owner not yet left; only the owner reads or writes it (hand-over between
  // owners goes through the mutex).
  int depth_ = 0;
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
