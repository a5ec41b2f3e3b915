// TSDBPageBlockPool: the blocks of one size (a page's buffer with its guards) carved out of
// chunks of 2 MB that ask the system for large pages.
//
// A page cache of tens of megabytes fills with thousands of page buffers during a window's
// first read of a table or an index.  Each fresh small page of memory costs its first write a
// fault that, on virtual machines above all, outweighs reading the page from the file many
// times over; a large page takes one fault per 2 MB instead.  The pool hands out slots of its
// chunks, takes them back on a free stack per chunk, and gives a chunk back to the system once
// none of its slots is in use (keeping one empty chunk for the next blocks).  Without large
// pages the chunks are ordinary memory and nothing else changes.
//
// Under the address checker a free slot is poisoned until it is handed out again, so a read
// of a freed page buffer is still caught.
//
// Thread safety: any thread may take and give back slots; one mutex guards the chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sdb {

class TSDBPageBlockPool {
 public:
  // Bytes of one slot: a 4096-byte page buffer with its block header and guard fits.
  static constexpr size_t kSlotSize = 4160;
  static constexpr size_t kChunkSize = size_t{2} << 20;
  static constexpr int32_t kSlotsPerChunk = static_cast<int32_t>(kChunkSize / kSlotSize);

  TSDBPageBlockPool() = default;
  ~TSDBPageBlockPool();
  TSDBPageBlockPool(const TSDBPageBlockPool&) = delete;
  TSDBPageBlockPool& operator=(const TSDBPageBlockPool&) = delete;

  // A slot of kSlotSize bytes, contents undefined; null when the system gives no chunk.
  void* Take();
  // REQUIRES: `slot` came from Take of this pool and was not given back since.
  void GiveBack(void* slot);

  // Gives the memory of free slots back to the system, in the whole system pages that runs of
  // free slots (and the never used end of a chunk) cover; the slots stay the pool's and read
  // as zeros when next taken.  For the rare large release: the chunks lose their large pages.
  void ReturnFreeMemory();

  // Chunks held, and slots in use (for tests and figures).
  size_t ChunkCount() const;
  size_t SlotsInUse() const;

 private:
  struct Chunk {
    uint8_t* base = nullptr;
    int32_t used = 0;     // slots handed out and not given back
    int32_t carved = 0;   // slots ever handed out (those past it were never touched)
    std::vector<uint16_t> free_slots;
    bool listed = false;  // in open_: has a slot to give
  };

  Chunk* ChunkOf(const void* slot) const;
  void Release(Chunk* chunk);

  mutable std::mutex mutex_;
  std::vector<Chunk*> chunks_;  // by base address
  std::vector<Chunk*> open_;    // chunks with a free or uncarved slot
  Chunk* spare_ = nullptr;      // one empty chunk kept for the next blocks
};

}  // namespace sdb
