// Labels: core platform
#include "engine/storage/core/page_block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using testing::CodeOf;

constexpr size_t kSlot = TSDBPageBlockPool::kSlotSize;
constexpr int32_t kPerChunk = TSDBPageBlockPool::kSlotsPerChunk;

// Slots of more than two chunks, each written whole with its own bytes: none overlaps another,
// and every chunk but one spare goes back once its slots are all given back.
TEST(PageBlockPoolTest, SlotsAreApartAndEmptyChunksGoBack) {
  TSDBPageBlockPool pool;
  std::vector<uint8_t*> slots;
  for (int32_t i = 0; i < 2 * kPerChunk + 5; ++i) {
    auto* slot = static_cast<uint8_t*>(pool.Take());
    ASSERT_NE(slot, nullptr);
    std::memset(slot, i & 0xFF, kSlot);
    slots.push_back(slot);
  }
  EXPECT_EQ(pool.ChunkCount(), 3u);
  EXPECT_EQ(pool.SlotsInUse(), slots.size());
  EXPECT_EQ(std::set<uint8_t*>(slots.begin(), slots.end()).size(), slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    ASSERT_EQ(slots[i][0], static_cast<uint8_t>(i & 0xFF)) << i;
    ASSERT_EQ(slots[i][kSlot - 1], static_cast<uint8_t>(i & 0xFF)) << i;
  }
  // A slot given back is the next one taken; a chunk half given back stays.
  pool.GiveBack(slots[7]);
  EXPECT_EQ(pool.Take(), slots[7]);
  for (int32_t i = 0; i < kPerChunk; ++i) pool.GiveBack(slots[static_cast<size_t>(i)]);
  EXPECT_EQ(pool.ChunkCount(), 3u);  // the first chunk emptied: kept as the spare
  for (size_t i = static_cast<size_t>(kPerChunk); i < slots.size(); ++i) pool.GiveBack(slots[i]);
  EXPECT_EQ(pool.SlotsInUse(), 0u);
  EXPECT_EQ(pool.ChunkCount(), 1u);
  // The spare serves the next slots without a new chunk.
  void* again = pool.Take();
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(pool.ChunkCount(), 1u);
  pool.GiveBack(again);
}

// The memory manager serves a page buffer's size from the pool: its guards, its counts and a
// change of size behave as for any block.
TEST(PageBlockPoolTest, PageBuffersKeepTheBlockChecks) {
  TSDBMemoryManager& mm = MemoryManager();
  const int64_t base = mm.AllocatedSize();
  auto* page = static_cast<uint8_t*>(mm.GetMem(4096));
  EXPECT_EQ(mm.GetMemSize(page), 4096);
  EXPECT_EQ(mm.AllocatedSize(), base + 4096);
  void* inner = page + 100;
  EXPECT_EQ(CodeOf([&] { mm.FreeAndNillMem(inner); }), 30001);
  for (int i = 0; i < 4096; ++i) page[i] = static_cast<uint8_t>(i * 7);
  // Grown (a split page's buffer) and shrunk back: the bytes go along.
  mm.ReallocMem(page, 4200);
  EXPECT_EQ(mm.GetMemSize(page), 4200);
  mm.ReallocMem(page, 4096);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(page[i], static_cast<uint8_t>(i * 7)) << i;
  page[4096] = 0;  // one byte past the end
  void* overrun = page;
  EXPECT_EQ(CodeOf([&] { mm.FreeAndNillMem(overrun); }), 30137);
  EXPECT_EQ(overrun, nullptr);
  EXPECT_EQ(mm.AllocatedSize(), base);
}

// Threads taking and giving back slots at once, some across chunks: every slot a thread
// holds keeps what it wrote.
TEST(PageBlockPoolTest, ThreadsShareThePool) {
  TSDBPageBlockPool pool;
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::vector<uint8_t*> held;
      for (int round = 0; round < 3000; ++round) {
        if (held.size() < 300 && round % 5 != 4) {
          auto* slot = static_cast<uint8_t*>(pool.Take());
          std::memset(slot, t, 64);
          held.push_back(slot);
        } else if (!held.empty()) {
          uint8_t* slot = held.back();
          held.pop_back();
          if (slot[0] != t || slot[63] != t) ++failures[static_cast<size_t>(t)];
          pool.GiveBack(slot);
        }
      }
      for (uint8_t* slot : held) pool.GiveBack(slot);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  EXPECT_EQ(pool.SlotsInUse(), 0u);
  EXPECT_EQ(pool.ChunkCount(), 1u);
}

}  // namespace
}  // namespace sdb
