// Labels: locks
// The tries and sleeps of a bounded lock wait: the quick sleeps first, then the caller's own,
// never giving up sooner than the caller's own tries and sleeps alone, and the same answer.
#include "engine/storage/disk/retry_lock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

uint64_t Total(const std::vector<uint32_t>& sleeps) {
  return std::accumulate(sleeps.begin(), sleeps.end(), uint64_t{0});
}

// The schedule of a wait that never succeeds, its own sleep `own_ms` every time.
std::vector<uint32_t> Schedule(int32_t tries, uint32_t own_ms) {
  const TSDBLockWait wait(tries, own_ms);
  std::vector<uint32_t> sleeps;
  for (int32_t attempt = 0; attempt < wait.Tries(); ++attempt)
    sleeps.push_back(wait.SleepAfter(attempt, [own_ms] { return own_ms; }));
  return sleeps;
}

TEST(LockWaitTest, QuickSleepsComeFirstAndOnlyWhereShorterThanTheWaitsOwn) {
  struct Case {
    int32_t tries;
    uint32_t own_ms;  // the shortest of the wait's own sleeps
    std::vector<uint32_t> first;  // the sleeps before the own ones
  };
  const Case cases[] = {
      {4500, 20, {1, 2, 4, 8, 8, 8, 8, 8}},  // the header and object-id locks
      {2250, 20, {1, 2, 4, 8, 8, 8, 8, 8}},  // reads and writes: 20 .. 39 ms
      {900, 50, {1, 2, 4, 8, 8, 8, 8, 8}},   // commits and edits: 50 .. 99 ms
      {15, 100, {1, 2, 4, 8, 8, 8, 8, 8}},   // record locks
      {3, 5, {1, 2, 4}},
      {3, 1, {}},
      {5, 0, {}},   // a wait without sleeps stays without
      {1, 20, {}},  // a single try stays a single try
      {0, 20, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tries << " x " << c.own_ms);
    const std::vector<uint32_t> sleeps = Schedule(c.tries, c.own_ms);
    ASSERT_EQ(sleeps.size(), c.first.size() + static_cast<size_t>(c.tries));
    EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + c.first.size()), c.first);
    for (size_t i = c.first.size(); i < sleeps.size(); ++i) EXPECT_EQ(sleeps[i], c.own_ms);
    // Never sooner than the own tries alone, later only by the quick sleeps (47 ms at most).
    const uint64_t own_total = uint64_t{c.own_ms} * static_cast<uint64_t>(c.tries);
    EXPECT_GE(Total(sleeps), own_total);
    EXPECT_LE(Total(sleeps), own_total + 47);
  }
}

TEST(LockWaitTest, RetryLockSleepsTheScheduleAndAnswersAsBefore) {
  // Never granted: every try made, every sleep slept, the last one too; 90 s and 47 ms.
  testing::FaultFileSystem log;  // records every sleep instead of sleeping it
  log.RecordSleeps(true);
  int32_t calls = 0;
  EXPECT_FALSE(RetryLock(log, kLockTries, kLockSleepMs, [&] {
    ++calls;
    return false;
  }));
  const std::vector<uint32_t> sleeps = log.Sleeps();
  EXPECT_EQ(calls, kLockTries + 8);
  ASSERT_EQ(sleeps.size(), static_cast<size_t>(kLockTries + 8));
  EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + 9),
            (std::vector<uint32_t>{1, 2, 4, 8, 8, 8, 8, 8, 20}));
  EXPECT_EQ(Total(sleeps), uint64_t{90000} + 47);

  // Granted at the tenth try: nine sleeps, no more calls.
  log.RecordSleeps(true);  // starts a new record
  calls = 0;
  EXPECT_TRUE(RetryLock(log, kLockTries, kLockSleepMs, [&] { return ++calls == 10; }));
  EXPECT_EQ(calls, 10);
  EXPECT_EQ(log.Sleeps(), (std::vector<uint32_t>{1, 2, 4, 8, 8, 8, 8, 8, 20}));
}

}  // namespace
}  // namespace sdb
