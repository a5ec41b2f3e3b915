#include "engine/storage/core/memory_manager.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/platform/drop_failure.h"
#include "engine/platform/system_memory.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/page_block_pool.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

// Allocation methods recorded in a block's header.
constexpr uint8_t kMethodHeap = 0;     // the runtime heap
constexpr uint8_t kMethodPages = 1;    // whole pages of the operating system
constexpr uint8_t kMethodGlobal = 2;   // the system's fixed global allocator
constexpr uint8_t kMethodPool = 3;     // a slot of the page-buffer pool

// Blocks of a page buffer's size come from the pool: a page cache fills with thousands of
// them at a window's first read, and the pool's chunks take one fault per 2 MB where the
// heap's fresh memory takes one per 4 KB.  Smaller blocks stay in the heap, which packs them.
TSDBPageBlockPool& PagePool() {
  static auto* pool = new TSDBPageBlockPool();  // never destroyed, like the manager
  return *pool;
}

bool PoolServes(size_t total) {
  constexpr size_t kPageBuffer = 4096 + TSDBMemoryManager::kOverhead;
  return total >= kPageBuffer && total <= TSDBPageBlockPool::kSlotSize;
}

// Blocks this large come straight from the operating system's pages; they are returned to
// it on release instead of staying in the heap.
constexpr size_t kPagesThreshold = 1u << 20;

uint8_t* HeaderOf(const void* p) {
  return const_cast<uint8_t*>(static_cast<const uint8_t*>(p)) - TSDBMemoryManager::kHeaderSize;
}

bool SignatureOk(const uint8_t* header) {
  return LoadLE<uint32_t>(header + 5) == TSDBMemoryManager::kBlockSignature;
}

// A block of several megabytes (a result's rows, a sort's keys, a group's rows) is mostly filled
// from start to end right after it is had or grown.  Every fresh small page costs its first
// write a fault that, on some systems (virtual machines above all), outweighs the write many
// times over; large pages take one fault per 2 MB instead.  Only a wish: a system without them
// (or with them switched off) keeps small pages, and nothing else changes.
constexpr size_t kLargePagesThreshold = size_t{4} << 20;

void AskForLargePages(void* block, size_t total) {
#ifdef MADV_HUGEPAGE
  if (total >= kLargePagesThreshold) madvise(block, total, MADV_HUGEPAGE);
#else
  (void)block;
  (void)total;
#endif
}

void* Allocate(uint8_t method, size_t total) {
  switch (method) {
    case kMethodHeap:
    case kMethodGlobal: {
      void* p = std::malloc(total);
      if (p == nullptr) throw std::bad_alloc();
      return p;
    }
    case kMethodPool: {
      void* p = PagePool().Take();
      if (p == nullptr) throw std::bad_alloc();
      return p;
    }
    case kMethodPages: {
      void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      AskForLargePages(p, total);
      return p;
    }
    default:
      SdbRaiseFmt(Err::kUnknownGetMemMethod, "Unknown GetMem method type: %d",
                  {static_cast<int>(method)});
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define SDB_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SDB_SANITIZER_HEAP 1
#endif
#endif

#ifdef SDB_SANITIZER_HEAP
// The address checker serves the heap itself and keeps freed blocks aside for a while to
// catch late uses; this gives those and its free pages back.
extern "C" void __sanitizer_purge_allocator();
#endif

// The heap's free pages back to the system.  glibc's trim also gives back whole free pages
// between live blocks, not only the heap's free end.
void ReleaseFreeHeapPages() {
  PagePool().ReturnFreeMemory();
#ifdef SDB_SANITIZER_HEAP
  __sanitizer_purge_allocator();
#else
  malloc_trim(0);
#endif
}

void Release(uint8_t method, void* block, size_t total) {
  if (method == kMethodPages)
    munmap(block, total);
  else if (method == kMethodPool)
    PagePool().GiveBack(block);
  else
    std::free(block);
}

}  // namespace

TSDBMemoryManager& MemoryManager() {
  // Created on first use and never destroyed, so engine objects destroyed at exit can still
  // give their blocks back.
  static TSDBMemoryManager* manager = new TSDBMemoryManager();
  return *manager;
}

void* TSDBMemoryManager::GetMem(int32_t size) {
  if (size <= 0) SdbRaise(Err::kAllocateZeroBytes);
  const int64_t limit = MemoryLimit();
  if (limit != 0 && AllocatedSize() + size > limit)
    SdbRaiseFmt(Err::kMemoryLimitExceeded, "Memory limit exceeded (Limit = %d bytes)",
                {static_cast<long long>(limit)});
  try {
    size_t total = static_cast<size_t>(size) + kOverhead;
    const uint8_t method = total >= kPagesThreshold ? kMethodPages
                           : PoolServes(total)        ? kMethodPool
                                                      : kMethodHeap;
    auto* block = static_cast<uint8_t*>(Allocate(method, total));
    StoreLE<int32_t>(block, size);
    block[4] = method;
    StoreLE<uint32_t>(block + 5, kBlockSignature);
    StoreLE<uint32_t>(block + kHeaderSize + size, kBlockGuard);
    if (method == kMethodPages) {
      pages_size_.fetch_add(size, std::memory_order_relaxed);
      allocated_size_.fetch_add(size, std::memory_order_relaxed);
    } else {
      const int64_t before = allocated_size_.fetch_add(size, std::memory_order_relaxed);
      NoteHeapGrown(before + size - pages_size_.load(std::memory_order_relaxed));
    }
    return block + kHeaderSize;
  } catch (const ESDBException& e) {
    SdbRaiseFmt(Err::kGetMemFailed, "GetMem error: %s", {e.Message()});
  } catch (const std::exception& e) {
    SdbRaiseFmt(Err::kGetMemFailed, "GetMem error: %s", {e.what()});
  }
}

void* TSDBMemoryManager::AllocMem(int32_t size) {
  void* p = GetMem(size);
  std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

void TSDBMemoryManager::FreeAndNillMem(void*& p) {
  uint8_t* header = HeaderOf(p);
  if (!SignatureOk(header)) SdbRaise(Err::kFreeInvalidPointer);
  try {
    int32_t size = LoadLE<int32_t>(header);
    bool guard_ok = LoadLE<uint32_t>(header + kHeaderSize + size) == kBlockGuard;
    const int64_t before = allocated_size_.fetch_sub(size, std::memory_order_relaxed);
    uint8_t method = header[4];
    if (method == kMethodPages) pages_size_.fetch_sub(size, std::memory_order_relaxed);
    // Clear the signature so that a second release of the same block is caught while the
    // memory has not been reused.
    StoreLE<uint32_t>(header + 5, 0);
    Release(method, header, static_cast<size_t>(size) + kOverhead);
    p = nullptr;
    if (method != kMethodPages)
      NoteHeapShrunk(before - size - pages_size_.load(std::memory_order_relaxed));
    if (!guard_ok) SdbRaise(Err::kMemoryOverrun);
  } catch (const ESDBException&) {
    throw;
  } catch (const std::exception& e) {
    SdbRaiseFmt(Err::kFreeFailed, "FreeAndNillMem error: %s", {e.what()});
  }
}

bool TSDBMemoryManager::ResizeInPlace(void*& p, int32_t new_size, bool zero_new_bytes) {
  uint8_t* header = HeaderOf(p);
  if (new_size <= 0 || MemoryLimit() != 0) return false;
  const int32_t old_size = LoadLE<int32_t>(header);
  if (LoadLE<uint32_t>(header + kHeaderSize + old_size) != kBlockGuard) return false;
  const uint8_t method = header[4];
  const size_t old_total = static_cast<size_t>(old_size) + kOverhead;
  const size_t new_total = static_cast<size_t>(new_size) + kOverhead;
  const bool pages = new_total >= kPagesThreshold;
  void* moved = nullptr;
  if (method == kMethodPages && pages) {
    // The kernel moves the page mappings; nothing is copied.
    moved = mremap(header, old_total, new_total, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return false;
    AskForLargePages(moved, new_total);
  } else if (method == kMethodHeap && !pages) {
    moved = std::realloc(header, new_total);
    if (moved == nullptr) return false;
  } else {
    return false;
  }
  auto* block = static_cast<uint8_t*>(moved);
  StoreLE<int32_t>(block, new_size);
  StoreLE<uint32_t>(block + kHeaderSize + new_size, kBlockGuard);
  if (zero_new_bytes && old_size < new_size)
    std::memset(block + kHeaderSize + old_size, 0, static_cast<size_t>(new_size - old_size));
  const int64_t delta = int64_t{new_size} - old_size;
  if (method == kMethodPages) {
    // Grown: pages first, then the total; shrunk: the total first (HeapBlocksSize errs low).
    if (delta > 0) pages_size_.fetch_add(delta, std::memory_order_relaxed);
    allocated_size_.fetch_add(delta, std::memory_order_relaxed);
    if (delta < 0) pages_size_.fetch_add(delta, std::memory_order_relaxed);
  } else {
    const int64_t before = allocated_size_.fetch_add(delta, std::memory_order_relaxed);
    const int64_t heap_now = before + delta - pages_size_.load(std::memory_order_relaxed);
    if (delta > 0)
      NoteHeapGrown(heap_now);
    else
      NoteHeapShrunk(heap_now);
  }
  p = block + kHeaderSize;
  return true;
}

void TSDBMemoryManager::ReallocMem(void*& p, int32_t new_size, bool zero_new_bytes) {
  void* fresh = nullptr;
  try {
    if (!SignatureOk(HeaderOf(p))) SdbRaise(Err::kReallocInvalidPointer);
    if (ResizeInPlace(p, new_size, zero_new_bytes)) return;
    int32_t old_size = LoadLE<int32_t>(HeaderOf(p));
    fresh = GetMem(new_size);
    std::memcpy(fresh, p, static_cast<size_t>(old_size < new_size ? old_size : new_size));
    if (zero_new_bytes && old_size < new_size)
      std::memset(static_cast<uint8_t*>(fresh) + old_size, 0,
                  static_cast<size_t>(new_size - old_size));
    FreeAndNillMem(p);
    p = fresh;
  } catch (const std::exception& e) {
    // The new block is never handed out on failure: give it back so nothing leaks.
    if (fresh != nullptr) {
      DropFailure([&] { FreeAndNillMem(fresh); });
    }
    const auto* engine_error = dynamic_cast<const ESDBException*>(&e);
    SdbRaiseFmt(Err::kReallocFailed, "ReallocMem error: %s",
                {engine_error ? engine_error->Message() : std::string(e.what())});
  }
}

void TSDBMemoryManager::ReturnFreedMemory() {
  if (returning_.exchange(true, std::memory_order_acquire)) return;
  // The mark first: releases meanwhile do not come here again for the same memory.
  heap_high_.store(HeapBlocksSize(), std::memory_order_relaxed);
  ReleaseFreeHeapPages();
  return_count_.fetch_add(1, std::memory_order_relaxed);
  returning_.store(false, std::memory_order_release);
}

int32_t TSDBMemoryManager::GetMemSize(const void* p) const {
  if (p == nullptr) return 0;
  const uint8_t* header = HeaderOf(p);
  if (!SignatureOk(header)) SdbRaise(Err::kMemSizeInvalidPointer);
  return LoadLE<int32_t>(header);
}

int64_t TSDBMemoryManager::GetFreeMemorySize() {
  const int64_t free = platform::AvailablePhysicalMemory();
  free_physical_memory_.store(free, std::memory_order_relaxed);
  const int64_t limit = MemoryLimit();
  if (limit != 0 && limit < free) return limit;
  return free;
}

void MoveMemoryBlock(const void* source, void* destination, size_t count) {
  if (count != 0) std::memmove(destination, source, count);
}

}  // namespace sdb
