// Labels: core memengine
// Memory of released blocks going back to the system.  A program of its own, so that what the
// process's private memory does is what these tests do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/page_block_pool.h"

namespace sdb {
namespace {

constexpr int64_t kMB = int64_t{1} << 20;

// The process's private resident memory (anonymous pages), in bytes.
int64_t PrivateBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::atoll(line.c_str() + 8) * 1024;
  return -1;
}

struct Block {
  uint8_t* data;
  int32_t size;
  uint8_t seed;
};

Block Filled(std::mt19937& random, int32_t min_size, int32_t max_size) {
  const int32_t size = std::uniform_int_distribution<int32_t>(min_size, max_size)(random);
  const auto seed = static_cast<uint8_t>(random());
  auto* data = static_cast<uint8_t*>(MemoryManager().GetMem(size));
  for (int32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed + i * 31);
  return {data, size, seed};
}

bool Intact(const Block& block) {
  for (int32_t i = 0; i < block.size; ++i)
    if (block.data[i] != static_cast<uint8_t>(block.seed + i * 31)) return false;
  return true;
}

// A working set of small blocks, as a long transaction's pages or a big working table leave
// it: filled, then released in random order while every 64th block stays live, so that the
// freed memory lies between live blocks and the heap cannot simply shrink at its end.  The
// private memory goes back to near where it was before, and the memory given back is sound
// to use again: new blocks filled and checked, the live ones unchanged.
TEST(MemoryManagerReturnTest, ReleasedWorkingSetGoesBackAndIsReusable) {
  TSDBMemoryManager& mm = MemoryManager();
  const int64_t base = mm.AllocatedSize();
  mm.ReturnFreedMemory();
  const int64_t private_before = PrivateBytes();
  ASSERT_GT(private_before, 0);

  std::mt19937 random(20240607);
  std::vector<Block> released, live;
  int64_t filled = 0;
  for (int i = 0; filled < 128 * kMB; ++i) {
    Block block = Filled(random, 16, 8000);
    filled += block.size;
    (i % 64 == 63 ? live : released).push_back(block);
  }
  EXPECT_GT(PrivateBytes() - private_before, 100 * kMB);  // the pages were really touched
  const int64_t returns_before = mm.ReturnCount();
  std::shuffle(released.begin(), released.end(), random);
  for (Block& block : released) mm.FreeAndNillMem(block.data);
  released.clear();

  EXPECT_GE(mm.ReturnCount() - returns_before, 3);
  // What stays: the live blocks, less than one threshold not yet given back, and what the
  // heap keeps of its own (under the address checker also its shadow of all that was filled,
  // an eighth).  Kept whole, it would be all 126 MB released.
  const int64_t kept = PrivateBytes() - private_before;
  EXPECT_LT(kept, TSDBMemoryManager::kReturnThreshold + 48 * kMB) << kept / kMB << " MB";

  for (int i = 0; i < 20000; ++i) live.push_back(Filled(random, 1, 6000));
  for (Block& block : live) {
    ASSERT_TRUE(Intact(block)) << block.size;
    mm.FreeAndNillMem(block.data);
  }
  EXPECT_EQ(mm.AllocatedSize(), base);
}

// Slots given back between live ones (every 64th stays) keep their chunks, but their memory
// goes back to the system when asked; the live slots keep their bytes.
TEST(MemoryManagerReturnTest, FreePageBufferSlotsGiveTheirMemoryBack) {
  TSDBPageBlockPool pool;
  const int64_t before = PrivateBytes();
  std::vector<uint8_t*> slots;
  for (int32_t i = 0; i < 8 * TSDBPageBlockPool::kSlotsPerChunk; ++i) {
    auto* slot = static_cast<uint8_t*>(pool.Take());
    std::memset(slot, 1 + i % 200, TSDBPageBlockPool::kSlotSize);
    slots.push_back(slot);
  }
  const int64_t filled = PrivateBytes();
  EXPECT_GT(filled - before, int64_t{12} << 20);
  std::vector<size_t> live;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i % 64 == 0)
      live.push_back(i);
    else
      pool.GiveBack(slots[i]);
  }
  EXPECT_EQ(pool.ChunkCount(), 8u);
  pool.ReturnFreeMemory();
  EXPECT_LT(PrivateBytes() - before, (filled - before) / 4);
  for (size_t i : live) {
    ASSERT_EQ(slots[i][0], 1 + i % 200) << i;
    ASSERT_EQ(slots[i][TSDBPageBlockPool::kSlotSize - 1], 1 + i % 200) << i;
    pool.GiveBack(slots[i]);
  }
}

// Which releases give memory back: only the heap's blocks shrinking by the threshold below
// their high mark, and at the end of a piece of work by the smaller settling threshold.  A
// small statement's churn, however often repeated, never pays for it; the blocks of whole
// system pages go back by themselves and do not count.
TEST(MemoryManagerReturnTest, OnlyALargeShrinkOfHeapBlocksGivesBack) {
  struct Case {
    const char* what;
    int32_t block_size;
    int64_t working_set;
    int rounds;
    bool gives_back;  // while releasing
    bool settles;     // at the end of the work
  };
  const Case cases[] = {
      {"small working set, many rounds", 2000, 4 * kMB, 40, false, false},
      {"just under the threshold", 4000, TSDBMemoryManager::kReturnThreshold - kMB, 2, false,
       true},
      {"blocks of whole pages", 2 << 20, 96 * kMB, 2, false, false},
      {"working set past the threshold", 4000, TSDBMemoryManager::kReturnThreshold + kMB, 1,
       true, false},
  };
  TSDBMemoryManager& mm = MemoryManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mm.ReturnFreedMemory();
    const int64_t heap_before = mm.HeapBlocksSize();
    EXPECT_EQ(mm.HeapBlocksHigh(), heap_before);
    const int64_t returns_before = mm.ReturnCount();
    for (int round = 0; round < c.rounds; ++round) {
      std::vector<void*> blocks;
      for (int64_t held = 0; held < c.working_set; held += c.block_size)
        blocks.push_back(mm.GetMem(c.block_size));
      for (void*& p : blocks) mm.FreeAndNillMem(p);
    }
    EXPECT_EQ(mm.ReturnCount() - returns_before, c.gives_back ? 1 : 0);
    EXPECT_EQ(mm.HeapBlocksSize(), heap_before);
    // At the end of the work the rest goes back when it is worth it.
    const int64_t returns_after = mm.ReturnCount();
    mm.ReturnFreedMemoryAfterWork();
    EXPECT_EQ(mm.ReturnCount() - returns_after, c.settles ? 1 : 0);
  }
}

// A heap block grown in place raises the high mark; shrinking it back far enough gives back.
TEST(MemoryManagerReturnTest, ResizedHeapBlockCountsLikeOthers) {
  TSDBMemoryManager& mm = MemoryManager();
  mm.ReturnFreedMemory();
  const int64_t heap_before = mm.HeapBlocksSize();
  std::vector<void*> blocks;
  for (int64_t held = 0; held < TSDBMemoryManager::kReturnThreshold + kMB; held += 500000)
    blocks.push_back(mm.GetMem(1000));
  const int64_t returns_before = mm.ReturnCount();
  for (void*& p : blocks) mm.ReallocMem(p, 500000);
  EXPECT_GE(mm.HeapBlocksHigh(), heap_before + TSDBMemoryManager::kReturnThreshold);
  for (void*& p : blocks) mm.ReallocMem(p, 1000);
  EXPECT_EQ(mm.ReturnCount() - returns_before, 1);
  for (void*& p : blocks) mm.FreeAndNillMem(p);
  EXPECT_EQ(mm.HeapBlocksSize(), heap_before);
}

}  // namespace
}  // namespace sdb
