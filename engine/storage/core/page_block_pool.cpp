/*
 * Hands out fixed-size slots from large aligned mappings and takes them back, with bookkeeping
 * kept outside the slots. Take draws from the last chunk in open_, mapping a new one when that
 * list is empty; GiveBack finds the chunk from the slot's address and unmaps it once empty, unless
 * it becomes the spare. The public methods lock mutex_, while ChunkOf and Release rely on the
 * caller holding it.
 */
#include "engine/storage/core/page_block_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#define SDB_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SDB_POOL_POISON 1
#endif
#endif
#ifdef SDB_POOL_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace sdb {

namespace {

// free_slots stores slot numbers as uint16_t; 2097152 / 4160 gives 504 per chunk.
static_assert(TSDBPageBlockPool::kSlotsPerChunk <= 65536, "slot numbers are 16-bit");

void Poison(void* at, size_t size) {
#ifdef SDB_POOL_POISON
  ASAN_POISON_MEMORY_REGION(at, size);
#else
  (void)at;
  (void)size;
#endif
}

void Unpoison(void* at, size_t size) {
#ifdef SDB_POOL_POISON
  ASAN_UNPOISON_MEMORY_REGION(at, size);
#else
  (void)at;
  (void)size;
#endif
}

// A chunk aligned on its size, so that a slot's chunk is its address rounded down.
uint8_t* MapChunk() {
  constexpr size_t size = TSDBPageBlockPool::kChunkSize;
  // Twice the size always contains one aligned chunk. With raw at 0x7f0000300000, start becomes
  // 0x7f0000400000, and the 1 MB before it and the 1 MB after the chunk are unmapped.
  void* raw = mmap(nullptr, size * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t start = (at + size - 1) & ~(uintptr_t{size} - 1);
  if (start > at) munmap(raw, start - at);
  const uintptr_t tail = start + size, end = at + size * 2;
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
  auto* base = reinterpret_cast<uint8_t*>(start);
#ifdef MADV_HUGEPAGE
  madvise(base, size, MADV_HUGEPAGE);
#endif
  Poison(base, size);
  return base;
}

}  // namespace

TSDBPageBlockPool::~TSDBPageBlockPool() {
  for (Chunk* chunk : chunks_) {
    // Poison marks belong to addresses, so they are cleared before a later mapping can land there.
    Unpoison(chunk->base, kChunkSize);
    munmap(chunk->base, kChunkSize);
    delete chunk;
  }
}

TSDBPageBlockPool::Chunk* TSDBPageBlockPool::ChunkOf(const void* slot) const {
  const auto base = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(slot) &
                                               ~(uintptr_t{kChunkSize} - 1));
  const auto found = std::lower_bound(chunks_.begin(), chunks_.end(), base,
                                      [](const Chunk* c, const uint8_t* b) { return c->base < b; });
  return found != chunks_.end() && (*found)->base == base ? *found : nullptr;
}

void* TSDBPageBlockPool::Take() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (open_.empty()) {
    uint8_t* base = MapChunk();
    if (base == nullptr) return nullptr;
    auto* chunk = new Chunk;
    chunk->base = base;
    chunk->listed = true;
    // ChunkOf searches by bisection, so chunks_ must stay sorted by base.
    chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), chunk,
                                    [](const Chunk* a, const Chunk* b) { return a->base < b->base; }),
                   chunk);
    open_.push_back(chunk);
  }
  Chunk* chunk = open_.back();
  int32_t slot = 0;
  if (!chunk->free_slots.empty()) {
    slot = chunk->free_slots.back();
    chunk->free_slots.pop_back();
  } else {
    slot = chunk->carved++;
  }
  ++chunk->used;
  // If spare_ kept pointing here, emptying this chunk again would release it and leave spare_
  // dangling.
  if (chunk == spare_) spare_ = nullptr;
  // The chunk is full; it is the back of open_, so pop_back removes the right one.
  if (chunk->free_slots.empty() && chunk->carved == kSlotsPerChunk) {
    open_.pop_back();
    chunk->listed = false;
  }
  uint8_t* at = chunk->base + static_cast<size_t>(slot) * kSlotSize;
  Unpoison(at, kSlotSize);
  return at;
}

void TSDBPageBlockPool::GiveBack(void* slot) {
  std::lock_guard<std::mutex> guard(mutex_);
  Chunk* chunk = ChunkOf(slot);
  if (chunk == nullptr) return;  // not the pool's: nothing to give back
  const auto offset = static_cast<size_t>(static_cast<uint8_t*>(slot) - chunk->base);
  Poison(slot, kSlotSize);
  chunk->free_slots.push_back(static_cast<uint16_t>(offset / kSlotSize));
  --chunk->used;
  // A full chunk left open_ in Take and has a slot again. Relisting it before the empty check also
  // means Release finds it in open_.
  if (!chunk->listed) {
    open_.push_back(chunk);
    chunk->listed = true;
  }
  if (chunk->used > 0) return;
  if (spare_ == nullptr) {
    spare_ = chunk;
    return;
  }
  Release(chunk);
}

void TSDBPageBlockPool::Release(Chunk* chunk) {
  open_.erase(std::find(open_.begin(), open_.end(), chunk));
  chunks_.erase(std::find(chunks_.begin(), chunks_.end(), chunk));
  Unpoison(chunk->base, kChunkSize);
  munmap(chunk->base, kChunkSize);
  delete chunk;
}

void TSDBPageBlockPool::ReturnFreeMemory() {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto system_page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Whole system pages inside [from, to) of `chunk`.
  auto release = [&](const Chunk& chunk, size_t from, size_t to) {
    // Rounds inwards so that no page shared with a slot in use is dropped. With 4096-byte pages,
    // free slot 1 alone (4160 to 8320) releases nothing, while slots 1 and 2 (4160 to 12480)
    // release 8192 to 12288.
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(chunk.base) + from + system_page - 1) & ~(system_page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(chunk.base) + to) & ~(system_page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  };
  for (Chunk* chunk : chunks_) {
    // Sorting a copy finds adjacent slots and leaves the reuse order of the stack alone.
    std::vector<uint16_t> free_slots = chunk->free_slots;
    std::sort(free_slots.begin(), free_slots.end());
    for (size_t i = 0; i < free_slots.size();) {
      size_t j = i + 1;
      while (j < free_slots.size() && free_slots[j] == free_slots[j - 1] + 1) ++j;
      release(*chunk, free_slots[i] * kSlotSize, (free_slots[j - 1] + size_t{1}) * kSlotSize);
      i = j;
    }
    release(*chunk, static_cast<size_t>(chunk->carved) * kSlotSize, kChunkSize);
  }
}

size_t TSDBPageBlockPool::ChunkCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return chunks_.size();
}

size_t TSDBPageBlockPool::SlotsInUse() const {
  std::lock_guard<std::mutex> guard(mutex_);
  size_t used = 0;
  // An empty spare adds zero here yet still counts in ChunkCount.
  for (const Chunk* chunk : chunks_) used += static_cast<size_t>(chunk->used);
  return used;
}

}  // namespace sdb
