// TSDBRecycledBlocks: the memory of small objects that the engine makes and frees at a high
// rate (a page object per page visit), kept per thread for the next object of the same class
// instead of going back to the heap each time.
//
// A class opts in with class-specific allocation functions:
//   static void* operator new(size_t size) { return TSDBRecycledBlocks<C>::Allocate(size); }
//   static void operator delete(void* p, size_t size) noexcept {
//     TSDBRecycledBlocks<C>::Release(p, size);
//   }
// Only blocks of exactly sizeof(C) are kept (a derived class goes to the heap), at most kKeep
// per thread; a thread's kept blocks go back to the heap when the thread ends.  A class whose
// objects come and go by the hundred at once (the definitions every opening of a table copies)
// keeps more: the heap's own cache keeps seven blocks of a size and sends the rest of a burst
// through its slower lists.  Under
// AddressSanitizer every block goes to the heap, so that a use after free is still found.
//
// Thread-safe: each thread keeps its own blocks; a block may be freed by another thread than
// the one that allocated it.
#pragma once

#include <cstddef>
#include <new>

namespace sdb {

#if defined(__SANITIZE_ADDRESS__)
#define SDB_RECYCLE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SDB_RECYCLE_BLOCKS 0
#endif
#endif
#ifndef SDB_RECYCLE_BLOCKS
#define SDB_RECYCLE_BLOCKS 1
#endif

template <class C, int kKept = 64>
class TSDBRecycledBlocks {
 public:
  static constexpr int kKeep = kKept;

  static void* Allocate(size_t size) {
#if SDB_RECYCLE_BLOCKS
    if (size == sizeof(C)) {
      if (Cache* cache = cache_; cache != nullptr && cache->count > 0)
        return cache->blocks[--cache->count];
    }
#endif
    return ::operator new(size);
  }

  static void Release(void* p, size_t size) noexcept {
#if SDB_RECYCLE_BLOCKS
    if (p != nullptr && size == sizeof(C)) {
      Cache* cache = cache_ != nullptr ? cache_ : MakeCache();
      if (cache != nullptr && cache->count < kKeep) {
        cache->blocks[cache->count++] = p;
        return;
      }
    }
#endif
    ::operator delete(p);
  }

 private:
  struct Cache {
    void* blocks[kKeep];
    int count = 0;
  };
  // Gives the thread's blocks back when the thread ends; later releases go to the heap.
  struct Reaper {
    ~Reaper() {
      Cache* cache = cache_;
      cache_ = nullptr;
      if (cache == nullptr) return;
      for (int i = 0; i < cache->count; ++i) ::operator delete(cache->blocks[i]);
      delete cache;
    }
  };

  static Cache* MakeCache() noexcept {
    thread_local bool made = false;
    if (made) return nullptr;  // this thread's cache has gone already
    made = true;
    thread_local Reaper reaper;  // constructed here, so it outlives only what came before
    (void)reaper;
    cache_ = new (std::nothrow) Cache();
    return cache_;
  }

  // Trivially destructible: readable until the thread itself ends.
  static inline thread_local Cache* cache_ = nullptr;
};

}  // namespace sdb
