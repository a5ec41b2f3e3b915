// Labels: locks
// The tries and sleeps of a bounded lock wait: the quick sleeps first, then the caller's own,
// never giving up sooner than the caller's own tries and sleeps alone, and the same answer.
#include "engine/storage/disk/retry_lock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "engine/platform/lock_waits.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

uint64_t Total(const std::vector<uint32_t>& sleeps) {
  return std::accumulate(sleeps.begin(), sleeps.end(), uint64_t{0});
}

// The quick sleeps: 1 ms, then 2 ms, 128 in all (255 ms).
std::vector<uint32_t> Quick(size_t count = 128) {
  std::vector<uint32_t> sleeps(count, 2);
  if (count > 0) sleeps[0] = 1;
  return sleeps;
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
      {4500, 20, Quick()},  // the header and object-id locks
      {2250, 20, Quick()},  // reads and writes: 20 .. 39 ms
      {900, 50, Quick()},   // commits and edits: 50 .. 99 ms
      {15, 100, Quick()},   // record locks
      {3, 3, Quick()},
      {3, 2, {1}},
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
    // Never sooner than the own tries alone, later only by the quick sleeps (255 ms at most).
    const uint64_t own_total = uint64_t{c.own_ms} * static_cast<uint64_t>(c.tries);
    EXPECT_GE(Total(sleeps), own_total);
    EXPECT_LE(Total(sleeps), own_total + 255);
  }
}

TEST(LockWaitTest, RetryLockSleepsTheScheduleAndAnswersAsBefore) {
  // Never granted: every try made, every sleep slept, the last one too; 90 s and 255 ms.
  testing::FaultFileSystem log;  // records every sleep instead of sleeping it
  log.RecordSleeps(true);
  platform::ResetLockWaits();
  int32_t calls = 0;
  EXPECT_FALSE(RetryLock(log, kLockTries, kLockSleepMs, "test", -1, [&] {
    ++calls;
    return false;
  }));
  const std::vector<uint32_t> sleeps = log.Sleeps();
  EXPECT_EQ(calls, kLockTries + 128);
  ASSERT_EQ(sleeps.size(), static_cast<size_t>(kLockTries + 128));
  std::vector<uint32_t> first = Quick();
  first.push_back(20);
  EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + 129), first);
  EXPECT_EQ(Total(sleeps), uint64_t{90000} + 255);

  // Granted at the tenth try: nine sleeps, no more calls.
  log.RecordSleeps(true);  // starts a new record
  calls = 0;
  EXPECT_TRUE(RetryLock(log, kLockTries, kLockSleepMs, "header lock, byte", 360,
                        [&] { return ++calls == 10; }));
  EXPECT_EQ(calls, 10);
  EXPECT_EQ(log.Sleeps(), Quick(9));

  // Both waits are told, by what they waited for; a lock had at the first try is no wait.
  EXPECT_TRUE(RetryLock(log, kLockTries, kLockSleepMs, "test", -1, [] { return true; }));
  EXPECT_EQ(platform::LockWaitCount(), 2u);
  const std::vector<platform::LockWaitTally> tallies = platform::LockWaitTallies();
  ASSERT_EQ(tallies.size(), 2u);
  EXPECT_EQ(tallies[0].What, "test");
  EXPECT_EQ(tallies[0].Waits, 1u);
  EXPECT_EQ(tallies[0].Sleeps, static_cast<uint64_t>(kLockTries + 128));
  EXPECT_EQ(tallies[0].SleptMs, uint64_t{90000} + 255);
  EXPECT_EQ(tallies[1].What, "header lock, byte 360");
  EXPECT_EQ(tallies[1].Waits, 1u);
  EXPECT_EQ(tallies[1].Sleeps, 9u);
  platform::ResetLockWaits();
  EXPECT_EQ(platform::LockWaitCount(), 0u);
  EXPECT_TRUE(platform::LockWaitTallies().empty());
}

}  // namespace
}  // namespace sdb
