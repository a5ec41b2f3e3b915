// Lock annotations for clang's thread-safety analysis (-Wthread-safety): which mutex guards a
// member, which lock a function needs or takes.  They document the locking in the code
// itself, and clang checks them where it builds the engine (the fuzz build); under g++ they
// expand to nothing.
//
//   GUARDED_BY(mu)              a member read and written only with `mu` held
//   PT_GUARDED_BY(mu)           what a pointer member points at, likewise
//   EXCLUSIVE_LOCKS_REQUIRED()  a function its caller must call with the locks held
//   LOCKS_EXCLUDED()            a function its caller must call without them (it takes them)
//   CAPABILITY, SCOPED_CAPABILITY, ACQUIRE, RELEASE, TRY_ACQUIRE: on lock types and guards
//   NO_THREAD_SAFETY_ANALYSIS   a function the analysis cannot follow (say why beside it)
//
// Only locks of an annotated type can be named: platform::Mutex and platform::CriticalSection
// (mutex.h, critical_section.h), not a bare std::mutex.
#pragma once

#if defined(__clang__)
#define SDB_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define SDB_THREAD_ANNOTATION(x)
#endif

#ifndef CAPABILITY
#define CAPABILITY(name) SDB_THREAD_ANNOTATION(capability(name))
#endif
#ifndef SCOPED_CAPABILITY
#define SCOPED_CAPABILITY SDB_THREAD_ANNOTATION(scoped_lockable)
#endif
#ifndef GUARDED_BY
#define GUARDED_BY(x) SDB_THREAD_ANNOTATION(guarded_by(x))
#endif
#ifndef PT_GUARDED_BY
#define PT_GUARDED_BY(x) SDB_THREAD_ANNOTATION(pt_guarded_by(x))
#endif
#ifndef ACQUIRED_AFTER
#define ACQUIRED_AFTER(...) SDB_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#endif
#ifndef ACQUIRED_BEFORE
#define ACQUIRED_BEFORE(...) SDB_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#endif
#ifndef EXCLUSIVE_LOCKS_REQUIRED
#define EXCLUSIVE_LOCKS_REQUIRED(...) SDB_THREAD_ANNOTATION(exclusive_locks_required(__VA_ARGS__))
#endif
#ifndef SHARED_LOCKS_REQUIRED
#define SHARED_LOCKS_REQUIRED(...) SDB_THREAD_ANNOTATION(shared_locks_required(__VA_ARGS__))
#endif
#ifndef LOCKS_EXCLUDED
#define LOCKS_EXCLUDED(...) SDB_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#endif
#ifndef LOCK_RETURNED
#define LOCK_RETURNED(x) SDB_THREAD_ANNOTATION(lock_returned(x))
#endif
#ifndef ACQUIRE
#define ACQUIRE(...) SDB_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#endif
#ifndef RELEASE
#define RELEASE(...) SDB_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#endif
#ifndef TRY_ACQUIRE
#define TRY_ACQUIRE(...) SDB_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#endif
#ifndef ASSERT_EXCLUSIVE_LOCK
#define ASSERT_EXCLUSIVE_LOCK(...) SDB_THREAD_ANNOTATION(assert_exclusive_lock(__VA_ARGS__))
#endif
#ifndef NO_THREAD_SAFETY_ANALYSIS
#define NO_THREAD_SAFETY_ANALYSIS SDB_THREAD_ANNOTATION(no_thread_safety_analysis)
#endif
