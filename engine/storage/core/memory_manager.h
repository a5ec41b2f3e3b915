// TSDBMemoryManager: the engine's one allocator of working memory.
//
// Every engine buffer (record, page, key and value buffers, stream contents) is a guarded
// block: user size n costs n + 13 bytes laid out as
//
//   offset 0      4 bytes  user size n (signed 32-bit)
//   offset 4      1 byte   allocation method that served the block (0 to 3)
//   offset 5      4 bytes  header signature kBlockSignature
//   offset 9      n bytes  user data (the pointer callers get)
//   offset 9 + n  4 bytes  trailing guard kBlockGuard
//
// so that a pointer that is not a block and a write past the end of a block are detected when
// the block is given back.  The header alone tells size and allocator: freeing is O(1).
//
// Thread safety: any thread may allocate and free; AllocatedSize is one atomic counter that
// every allocation adds to and every release takes from, so it stays exact without a lock.
//
// Giving memory back: blocks of a megabyte and more are whole pages of the system and go back
// to it when released.  Blocks of a page buffer's size come from TSDBPageBlockPool, which
// gives a chunk back once none of its blocks is live.  Other blocks come from the runtime
// heap, which keeps what is freed for its next requests; after a large working set of small
// blocks (the pages of a long transaction, a big working table) the heap would go on holding
// it, scattered between blocks still live, long after the work ended.  So when the blocks
// outside whole system pages have shrunk by kReturnThreshold below the most they held since
// the last return, the free pages of the heap and of the pool's chunks are given back to the
// system (ReturnFreedMemory).  Small statements never come near the threshold and pay nothing
// but one comparison per release.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>


namespace sdb {

class TSDBMemoryManager {
 public:
  static constexpr uint32_t kBlockSignature = 0x5DB3A1C7u;
  static constexpr uint32_t kBlockGuard = 0xE47F0B29u;
  static constexpr int kHeaderSize = 9;
  static constexpr int kOverhead = 13;

  TSDBMemoryManager() = default;
  ~TSDBMemoryManager() = default;
  TSDBMemoryManager(const TSDBMemoryManager&) = delete;
  TSDBMemoryManager& operator=(const TSDBMemoryManager&) = delete;

  // New block of `size` bytes, contents undefined.  Raises Err::kAllocateZeroBytes for size 0 (and
  // negative sizes), Err::kMemoryLimitExceeded past MemoryLimit, Err::kGetMemFailed when the
  // allocator fails.
  void* GetMem(int32_t size);
  // GetMem with the user data zero-filled.
  void* AllocMem(int32_t size);
  // Gives the block back and sets `p` to null.  REQUIRES: p is a live block.  Raises
  // Err::kFreeInvalidPointer when p is not a block (nothing changes), Err::kMemoryOverrun after
  // releasing a block whose guard was overwritten, Err::kFreeFailed for any other failure.
  void FreeAndNillMem(void*& p);
  template <typename T>
  void FreeAndNillMem(T*& p) {
    void* v = p;
    try {
      FreeAndNillMem(v);
    } catch (...) {
      p = static_cast<T*>(v);
      throw;
    }
    p = nullptr;
  }
  // Replaces the block by one of `new_size` bytes holding the old contents as far as they fit; with
  // `zero_new_bytes` the bytes past the old size are zero.  Any failure raises Err::kReallocFailed
  // with the cause's text (a damaged guard: the old block is released and p is null).
  void ReallocMem(void*& p, int32_t new_size, bool zero_new_bytes = false);
  void ReallocMemZero(void*& p, int32_t new_size) { ReallocMem(p, new_size, true); }
  template <typename T>
  void ReallocMem(T*& p, int32_t new_size, bool zero_new_bytes = false) {
    void* v = p;
    try {
      ReallocMem(v, new_size, zero_new_bytes);
    } catch (...) {
      p = static_cast<T*>(v);
      throw;
    }
    p = static_cast<T*>(v);
  }
  template <typename T>
  void ReallocMemZero(T*& p, int32_t new_size) { ReallocMem(p, new_size, true); }
  // The block's user size; 0 for null.  Raises Err::kMemSizeInvalidPointer when p is not a block.
  int32_t GetMemSize(const void* p) const;

  // Available physical memory in bytes, at most MemoryLimit when one is set.  64-bit: machines
  // with more than 2 GiB free are common.
  int64_t GetFreeMemorySize();

  // 0 = no limit.  The system never sets one; tests do.
  int64_t MemoryLimit() const { return memory_limit_.load(std::memory_order_relaxed); }
  void SetMemoryLimit(int64_t limit) { memory_limit_.store(limit, std::memory_order_relaxed); }
  int64_t AllocatedSize() const { return allocated_size_.load(std::memory_order_relaxed); }
  // Bytes of live blocks served by the runtime heap (the blocks below a megabyte).
  int64_t HeapBlocksSize() const {
    return AllocatedSize() - pages_size_.load(std::memory_order_relaxed);
  }
  // The most HeapBlocksSize reached since freed memory was last given back.
  int64_t HeapBlocksHigh() const { return heap_high_.load(std::memory_order_relaxed); }
  // How often freed heap memory was given back to the system.
  int64_t ReturnCount() const { return return_count_.load(std::memory_order_relaxed); }
  // Gives the free pages the heap keeps back to the system now (what no live allocation of the
  // process uses; live blocks stay where they are) and starts counting the high mark afresh.
  // Called by itself past kReturnThreshold; a second thread arriving meanwhile does nothing.
  void ReturnFreedMemory();
  // At the end of a piece of work (a connection closed): gives freed memory back already when
  // the heap's blocks have shrunk by kSettleThreshold, so that the rest below kReturnThreshold
  // does not stay with the process while it waits for the clerk's next window.
  void ReturnFreedMemoryAfterWork() {
    if (HeapBlocksHigh() - HeapBlocksSize() >= kSettleThreshold) ReturnFreedMemory();
  }
  // How far the heap's blocks shrink below their high mark before freed memory goes back.
  static constexpr int64_t kReturnThreshold = int64_t{32} << 20;
  static constexpr int64_t kSettleThreshold = int64_t{8} << 20;
  // What the last GetFreeMemorySize found.
  int64_t FreePhysicalMemory() const {
    return free_physical_memory_.load(std::memory_order_relaxed);
  }

 private:
  // Grows or shrinks a sound block where the allocator can do it without a copy (the same
  // method serves old and new size: the heap's realloc, or remapping whole pages); false when
  // it cannot, or a memory limit is set, leaving the block untouched.
  bool ResizeInPlace(void*& p, int32_t new_size, bool zero_new_bytes);
  // The heap's blocks now hold `heap_now` bytes: raises the high mark, or gives freed memory
  // back once they have shrunk far enough below it.
  void NoteHeapGrown(int64_t heap_now) {
    if (heap_now > heap_high_.load(std::memory_order_relaxed))
      heap_high_.store(heap_now, std::memory_order_relaxed);
  }
  void NoteHeapShrunk(int64_t heap_now) {
    if (heap_high_.load(std::memory_order_relaxed) - heap_now >= kReturnThreshold)
      ReturnFreedMemory();
  }
  // Read by every allocation without the lock; tests set it.
  std::atomic<int64_t> memory_limit_{0};
  // Bytes handed out and not yet given back.  Only a sum: no other data is published through
  // it, so relaxed order keeps it exact.
  std::atomic<int64_t> allocated_size_{0};
  std::atomic<int64_t> free_physical_memory_{0};
  // User bytes of the live blocks made of whole system pages.  Taken into AllocatedSize after
  // it and out of it before, so HeapBlocksSize read meanwhile errs low, never high: a high mark
  // is never raised by a page block.
  std::atomic<int64_t> pages_size_{0};
  std::atomic<int64_t> heap_high_{0};
  std::atomic<int64_t> return_count_{0};
  std::atomic<bool> returning_{false};
};

// The process-wide manager; all engine code allocates through it.
TSDBMemoryManager& MemoryManager();

// Copies `count` bytes from `source` to `destination`; correct for overlapping ranges.
void MoveMemoryBlock(const void* source, void* destination, size_t count);

// Owns one guarded block and gives it back on destruction (also during unwinding).
class MemBlock {
 public:
  MemBlock() = default;
  explicit MemBlock(int32_t size, bool zero = false)
      : p_(zero ? MemoryManager().AllocMem(size) : MemoryManager().GetMem(size)) {}
  ~MemBlock() { Reset(); }
  MemBlock(MemBlock&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  MemBlock& operator=(MemBlock&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  MemBlock(const MemBlock&) = delete;
  MemBlock& operator=(const MemBlock&) = delete;

  uint8_t* data() const { return static_cast<uint8_t*>(p_); }
  int32_t size() const { return MemoryManager().GetMemSize(p_); }
  void Resize(int32_t size, bool zero = false) {
    if (p_ == nullptr)
      p_ = zero ? MemoryManager().AllocMem(size) : MemoryManager().GetMem(size);
    else
      MemoryManager().ReallocMem(p_, size, zero);
  }
  // Gives up ownership without freeing.
  void* Release() {
    void* p = p_;
    p_ = nullptr;
    return p;
  }
  // Frees the block now.  Never throws: an overrun found here cannot be reported from a
  // destructor, so it is ignored; call Free() to see it.
  void Reset() noexcept {
    if (p_ != nullptr) {
      try {
        MemoryManager().FreeAndNillMem(p_);
      } catch (...) {
        p_ = nullptr;
      }
    }
  }
  // Frees the block now, raising what FreeAndNillMem raises.
  void Free() {
    if (p_ != nullptr) MemoryManager().FreeAndNillMem(p_);
  }

 private:
  void* p_ = nullptr;
};

}  // namespace sdb
