// Labels: core platform
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/storage/core/memory_manager.h"

namespace sdb {
namespace {

// Threads allocating, growing and giving back blocks at once: while every thread holds its
// blocks the count is the base plus exactly what they hold, and after all gave them back it
// is the base again.
TEST(MemoryManagerThreadsTest, CountStaysExactUnderConcurrentUse) {
  TSDBMemoryManager& mm = MemoryManager();
  constexpr int kThreads = 6;
  constexpr int kRounds = 3000;
  constexpr int kHeld = 8;
  const int64_t base = mm.AllocatedSize();
  std::atomic<int> holding{0};
  std::atomic<bool> checked{false};
  int64_t held_total[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        void* p = mm.GetMem(1 + (round * 7 + t) % 300);
        mm.ReallocMem(p, 1 + (round * 13 + t) % 500);
        mm.FreeAndNillMem(p);
      }
      std::vector<void*> held;
      for (int i = 0; i < kHeld; ++i) {
        held.push_back(mm.AllocMem(10 + t * kHeld + i));
        held_total[t] += 10 + t * kHeld + i;
      }
      holding.fetch_add(1);
      while (!checked.load()) std::this_thread::yield();
      for (void*& p : held) mm.FreeAndNillMem(p);
    });
  }
  while (holding.load() < kThreads) std::this_thread::yield();
  int64_t expected = base;
  for (int64_t total : held_total) expected += total;
  EXPECT_EQ(mm.AllocatedSize(), expected);
  checked.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mm.AllocatedSize(), base);
}


// Threads each filling and releasing a working set of small blocks, all held at once before
// any is released, so that together they pass the threshold: freed memory goes back to the
// system while other threads free, or already fill their next round; no block loses its
// contents, and the count ends exact.
TEST(MemoryManagerThreadsTest, GivingBackWhileOthersWork) {
  TSDBMemoryManager& mm = MemoryManager();
  constexpr int kThreads = 4;
  constexpr int kBlocks = 3000;
  constexpr int kSize = 4000;
  const int64_t base = mm.AllocatedSize();
  const int64_t returns_before = mm.ReturnCount();
  std::atomic<int> damaged{0};
  std::barrier all_filled(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        std::vector<uint8_t*> blocks;
        for (int i = 0; i < kBlocks; ++i) {
          auto* p = static_cast<uint8_t*>(mm.GetMem(kSize));
          std::memset(p, (t * 7 + i + round) & 0xFF, kSize);
          blocks.push_back(p);
        }
        all_filled.arrive_and_wait();
        for (int i = 0; i < kBlocks; ++i) {
          const auto expected = static_cast<uint8_t>((t * 7 + i + round) & 0xFF);
          if (blocks[i][0] != expected || blocks[i][kSize - 1] != expected) damaged.fetch_add(1);
          mm.FreeAndNillMem(blocks[i]);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(damaged.load(), 0);
  EXPECT_GT(mm.ReturnCount(), returns_before);
  EXPECT_EQ(mm.AllocatedSize(), base);
}

}  // namespace
}  // namespace sdb
