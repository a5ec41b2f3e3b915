// Labels: core
#include "engine/storage/core/integer_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {
namespace {

// Checks the growable int32 array through its observable state: contents, count, capacity and the
// two step values AllocBy and DeallocBy. Fixed tests pin exact numbers for growing, shrinking,
// deleting and a refused size, and a random run at the end mirrors its operations in a
// std::vector. Contents copies begin() to end() into a vector, so whole arrays compare in one
// expectation while spare capacity is checked separately.
std::vector<int32_t> Contents(const TSDBIntegerArray& a) { return {a.begin(), a.end()}; }

TEST(IntegerArrayTest, GrowthDoublesStepUpToMaximum) {
  struct Case {
    int32_t alloc_by, max_alloc_by;
    std::vector<int32_t> capacities;  // distinct capacities seen while appending
  };
  // The step doubles before it is added and stops at the maximum: from 4 with maximum 64 the steps
  // are 8, 16, 32, 64, 64, 64. From 10 with maximum 100, the step after 80 is 100, not 160.
  const Case cases[] = {
      {4, 64, {8, 24, 56, 120, 184, 248}},
      {10, 100, {20, 60, 140, 240, 340}},
      {1, 1, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alloc_by);
    TSDBIntegerArray a(0, c.alloc_by, c.max_alloc_by);
    EXPECT_EQ(a.Capacity(), 0);
    std::vector<int32_t> seen;
    // Ends with the array exactly full, so the last growth is seen and no further one begins.
    for (int32_t i = 0; i < c.capacities.back(); ++i) {
      a.Append(i * 3);
      if (seen.empty() || seen.back() != a.Capacity()) seen.push_back(a.Capacity());
    }
    EXPECT_EQ(seen, c.capacities);
    EXPECT_EQ(a.Count(), c.capacities.back());
    for (int32_t i = 0; i < a.Count(); ++i) ASSERT_EQ(a[i], i * 3);
  }
}

TEST(IntegerArrayTest, CreateWithSizeAndJumpBeyondStep) {
  TSDBIntegerArray a(5, 4, 64);
  EXPECT_EQ(a.Count(), 5);
  EXPECT_EQ(a.Capacity(), 8);
  EXPECT_EQ(Contents(a), std::vector<int32_t>(5, 0));
  a.SetSize(100);  // the step (16) does not cover it: exactly n
  EXPECT_EQ(a.Capacity(), 100);
  // The step still doubled from 8, although 8 + 16 = 24 fell short and the capacity was set to n.
  EXPECT_EQ(a.AllocBy(), 16);
}

TEST(IntegerArrayTest, ShrinkReleasesOnlyBeyondThreshold) {
  TSDBIntegerArray a(0, 4, 64);
  for (int32_t i = 0; i < 120; ++i) a.Append(i);
  ASSERT_EQ(a.Capacity(), 120);

  a.SetSize(100);  // spare 20 > 4: cut, threshold 8
  EXPECT_EQ(a.Capacity(), 100);
  EXPECT_EQ(a.DeallocBy(), 8);
  a.SetSize(95);  // spare 5 <= 8: kept
  EXPECT_EQ(a.Capacity(), 100);
  EXPECT_EQ(a.DeallocBy(), 8);
  a.SetSize(50);  // spare 50 > 8: cut, threshold 16
  EXPECT_EQ(a.Capacity(), 50);
  EXPECT_EQ(a.DeallocBy(), 16);
  for (int32_t i = 0; i < 50; ++i) ASSERT_EQ(a[i], i);

  // Items uncovered again by growth within the capacity read 0, not stale values.
  a.SetSize(10);
  a.SetSize(12);
  EXPECT_EQ(a[10], 0);
  EXPECT_EQ(a[11], 0);

  a.SetSize(0);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Items(), nullptr);
}

TEST(IntegerArrayTest, DeleteAndContains) {
  TSDBIntegerArray a;
  for (int32_t v : {10, 20, 30, 40}) a.Append(v);
  // Indexes just outside 0..3 are ignored without an exception.
  a.Delete(-1);
  a.Delete(4);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{10, 20, 30, 40}));
  a.Delete(1);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{10, 30, 40}));
  a.Delete(2);
  a.Delete(0);
  EXPECT_EQ(Contents(a), (std::vector<int32_t>{30}));
  EXPECT_TRUE(a.Contains(30));
  EXPECT_FALSE(a.Contains(10));
  a.Delete(0);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_FALSE(a.Contains(30));
}

TEST(IntegerArrayTest, NegativeSizeRaisesAndKeepsContents) {
  TSDBIntegerArray a;
  a.Append(7);
  try {
    a.SetSize(-1);
    FAIL() << "no exception";
  } catch (const ESDBException& e) {
    EXPECT_EQ(e.NativeError(), 10495);
  }
  EXPECT_EQ(Contents(a), std::vector<int32_t>{7});
}

TEST(IntegerArrayTest, RandomOperationsAgainstVector) {
  std::mt19937 rng(12345);
  TSDBIntegerArray a(0, 2, 50);
  std::vector<int32_t> ref;
  for (int step = 0; step < 20000; ++step) {
    switch (rng() % 6) {
      case 0:
      case 1:
      case 2: {
        const int32_t v = static_cast<int32_t>(rng() % 1000);
        a.Append(v);
        ref.push_back(v);
        break;
      }
      case 3: {
        // Ranges from -1 to size, so both ends miss: with 3 items the draw 0..4 becomes -1..3. An
        // empty array gets -1 or 0, and the vector needs the guard below because erase does not
        // accept such positions.
        const int32_t i = static_cast<int32_t>(rng() % (ref.size() + 2)) - 1;
        a.Delete(i);
        if (i >= 0 && i < static_cast<int32_t>(ref.size())) ref.erase(ref.begin() + i);
        break;
      }
      case 4: {
        // Gives 0 to size + 19, mixing shrinks, emptying and growth; the added 20 also keeps the
        // divisor above zero.
        const int32_t n = static_cast<int32_t>(rng() % (ref.size() + 20));
        a.SetSize(n);
        ref.resize(n, 0);
        break;
      }
      case 5: {
        const int32_t v = static_cast<int32_t>(rng() % 1000);
        ASSERT_EQ(a.Contains(v), std::find(ref.begin(), ref.end(), v) != ref.end());
        break;
      }
    }
    ASSERT_EQ(Contents(a), ref) << "step " << step;
    ASSERT_GE(a.Capacity(), a.Count());
    // Doubling from 2 reaches 32 and would then pass 50, so the cap has to hold here.
    ASSERT_LE(a.AllocBy(), 50);
    ASSERT_LE(a.DeallocBy(), 50);
  }
}

}  // namespace
}  // namespace sdb
