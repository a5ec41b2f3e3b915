// Labels: platform
#include "engine/platform/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace sdb::platform {
namespace {

// Whether another thread gets into `section` at once (and leaves it again).
bool OtherThreadGetsIn(CriticalSection& section) {
  bool got_in = false;
  std::thread([&] {
    got_in = section.TryEnter();
    if (got_in) section.Leave();
  }).join();
  return got_in;
}

TEST(CriticalSectionTest, TheOwnerMayEnterAgainOthersWait) {
  CriticalSection section;
  section.Enter();
  {
    CriticalSectionGuard again(section);  // re-entered by the same thread
    EXPECT_FALSE(OtherThreadGetsIn(section));
  }
  section.Leave();
  EXPECT_TRUE(OtherThreadGetsIn(section));
}

// Threads that each enter the section several levels deep and leave it again: only one
// thread is ever inside, every nested level is left before another thread gets in, and a
// plain count the section guards comes out exact.
TEST(CriticalSectionTest, NestedEntriesOfManyThreadsExcludeEachOther) {
  CriticalSection section;
  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  std::atomic<int> ready{0};  // all threads start together, so that they meet
  int inside = 0;     // threads between the outermost Enter and Leave; guarded by section
  long counted = 0;   // guarded by section
  bool overlap = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        const int depth = 1 + (round + t) % 4;
        for (int level = 0; level < depth; ++level) {
          if (level % 2 == 0 || !section.TryEnter()) section.Enter();
          if (level == 0 && ++inside != 1) overlap = true;
          ++counted;
        }
        for (int level = depth - 1; level >= 0; --level) {
          if (level == 0) --inside;
          section.Leave();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(overlap);
  long expected = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int round = 0; round < kRounds; ++round) expected += 1 + (round + t) % 4;
  EXPECT_EQ(counted, expected);
  // Fully left: another thread gets in at once.
  EXPECT_TRUE(OtherThreadGetsIn(section));
}

}  // namespace
}  // namespace sdb::platform
