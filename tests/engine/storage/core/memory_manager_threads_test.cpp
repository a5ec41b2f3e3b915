// Labels: core platform
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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

}  // namespace
}  // namespace sdb
