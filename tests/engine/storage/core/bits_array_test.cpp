// Labels: core
#include "engine/storage/core/bits_array.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {
namespace {

int32_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESDBException& e) {
    return e.NativeError();
  }
  return 0;
}

// Brute-force answers from a std::vector<bool>.
struct Reference {
  std::vector<bool> bits;

  int32_t Size() const { return static_cast<int32_t>(bits.size()); }
  int32_t Count() const { return static_cast<int32_t>(std::count(bits.begin(), bits.end(), true)); }
  int32_t Rank(int32_t n) const {
    return static_cast<int32_t>(std::count(bits.begin(), bits.begin() + n + 1, true)) - 1;
  }
  int32_t Select(int32_t k) const {
    for (int32_t i = 0; i < Size(); ++i)
      if (bits[i] && k-- == 0) return i;
    return -1;
  }
  int32_t FindFirst(bool value) const {
    for (int32_t i = 0; i < Size(); ++i)
      if (bits[i] == value) return i;
    return -1;
  }
  int32_t FindNext(bool first, bool forward, int32_t from) const {
    const int64_t step = forward ? 1 : -1;
    int64_t i = first ? (forward ? 0 : int64_t{Size()} - 1) : int64_t{from} + step;
    for (; i >= 0 && i < Size(); i += step)
      if (bits[i]) return static_cast<int32_t>(i);
    return -1;
  }
};

// Compares every query of the array with the reference.
void ExpectSame(const TSDBBitsArray& a, const Reference& ref) {
  ASSERT_EQ(a.Size(), ref.Size());
  ASSERT_EQ(a.SetCount(), ref.Count());
  ASSERT_EQ(a.CountSetBits(), ref.Count());
  for (int32_t i = 0; i < ref.Size(); ++i) {
    ASSERT_EQ(a.GetBit(i), ref.bits[i]) << i;
    ASSERT_EQ(a.GetSetBitsBefore(i), ref.Rank(i)) << i;
  }
  for (int32_t k = 0; k < ref.Count(); ++k) ASSERT_EQ(a.GetBitNoOfSetBit(k), ref.Select(k)) << k;
  for (bool value : {false, true}) {
    int32_t n = -7;
    const int32_t want = ref.FindFirst(value);
    ASSERT_EQ(a.FindFirst(value, n), want >= 0) << value;
    if (want >= 0) {
      ASSERT_EQ(n, want);
    }
  }
  for (bool forward : {false, true}) {
    for (int32_t from = -2; from <= ref.Size() + 1; ++from) {
      for (bool first : {false, true}) {
        int32_t n = -7;
        const int32_t want = ref.FindNext(first, forward, from);
        ASSERT_EQ(a.FindNext(first, forward, from, n), want >= 0)
            << "first " << first << " forward " << forward << " from " << from;
        if (want >= 0) {
          ASSERT_EQ(n, want);
        }
      }
    }
  }
  // Stale bits beyond Size would show in the last byte.
  if (ref.Size() % 8 != 0) {
    ASSERT_EQ(a.Data()[ref.Size() / 8] >> (ref.Size() % 8), 0);
  }
}

TEST(BitsArrayTest, RandomOperationsAgainstVectorBool) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    TSDBBitsArray a;
    Reference ref;
    // Sparse and dense phases: the probability of setting a bit drifts with the seed.
    const uint32_t set_weight = seed * 2;
    for (int step = 0; step < 1500; ++step) {
      const uint32_t op = rng() % 100;
      if (op < 3) {
        a.SetAll();
        ref.bits.assign(ref.bits.size(), true);
      } else if (op < 10) {
        const int32_t n = static_cast<int32_t>(rng() % 300);
        a.SetSize(n);
        ref.bits.resize(n, false);
      } else if (ref.Size() > 0) {
        const int32_t i = static_cast<int32_t>(rng() % ref.Size());
        const bool value = rng() % 10 < set_weight;
        a.SetBit(i, value);
        ref.bits[i] = value;
      }
      if (step % 25 == 0 || op < 10) {
        ExpectSame(a, ref);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(BitsArrayTest, SetAllThenGrowKeepsNewBitsClear) {
  for (int32_t size : {1, 5, 8, 13, 64, 70}) {
    for (int32_t grown : {size + 1, size + 7, size + 100}) {
      SCOPED_TRACE(testing::Message() << size << " -> " << grown);
      TSDBBitsArray a;
      a.SetSize(size);
      a.SetAll();
      a.SetSize(grown);
      Reference ref;
      ref.bits.assign(grown, false);
      std::fill(ref.bits.begin(), ref.bits.begin() + size, true);
      ExpectSame(a, ref);
    }
  }
  // Shrinking then growing again must not bring back the bits cut off.
  TSDBBitsArray a;
  a.SetSize(20);
  a.SetAll();
  a.SetSize(3);
  a.SetSize(20);
  Reference ref;
  ref.bits.assign(20, false);
  ref.bits[0] = ref.bits[1] = ref.bits[2] = true;
  ExpectSame(a, ref);
}

TEST(BitsArrayTest, RankAndSelectEdges) {
  TSDBBitsArray a;
  a.SetSize(20);
  EXPECT_EQ(a.GetSetBitsBefore(0), -1);  // clear, nothing before
  a.SetBit(19, true);
  EXPECT_EQ(a.GetBitNoOfSetBit(0), 19);  // only the last bit set
  EXPECT_EQ(a.GetSetBitsBefore(18), -1);
  EXPECT_EQ(a.GetSetBitsBefore(19), 0);  // first set bit
  a.SetBit(4, true);
  EXPECT_EQ(a.GetSetBitsBefore(4), 0);
  EXPECT_EQ(a.GetSetBitsBefore(10), 0);  // clear bit: count before it minus 1
  EXPECT_EQ(a.GetSetBitsBefore(19), 1);
  a.SetAll();
  EXPECT_EQ(a.GetSetBitsBefore(13), 13);
  EXPECT_EQ(a.GetBitNoOfSetBit(13), 13);
}

TEST(BitsArrayTest, FindNextEdges) {
  TSDBBitsArray a;
  int32_t n = -7;
  EXPECT_FALSE(a.FindNext(true, true, 0, n));  // empty
  EXPECT_FALSE(a.FindFirst(false, n));
  a.SetSize(100);
  EXPECT_FALSE(a.FindNext(true, false, 0, n));  // nothing set
  a.SetBit(0, true);
  a.SetBit(99, true);
  a.SetBit(50, true);
  EXPECT_FALSE(a.FindNext(false, true, 99, n));  // forward from the last position
  EXPECT_TRUE(a.FindNext(true, false, 0, n));    // first + backward: highest set bit
  EXPECT_EQ(n, 99);
  EXPECT_TRUE(a.FindNext(false, true, -1, n));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(a.FindNext(false, false, 0, n));
  EXPECT_FALSE(a.FindNext(false, true, std::numeric_limits<int32_t>::max(), n));
  EXPECT_FALSE(a.FindNext(false, false, std::numeric_limits<int32_t>::min(), n));
  a.SetAll();
  EXPECT_FALSE(a.FindFirst(false, n));
}

TEST(BitsArrayTest, OutOfRangeRaises) {
  TSDBBitsArray a;
  a.SetSize(5);
  a.SetBit(2, true);
  struct Case {
    std::function<void()> call;
    int32_t code;
  };
  const Case cases[] = {
      {[&] { a.GetBit(-1); }, 10394},
      {[&] { a.GetBit(5); }, 10394},
      {[&] { a.SetBit(-1, true); }, 10395},
      {[&] { a.SetBit(5, false); }, 10395},
      {[&] { a.GetBitNoOfSetBit(-1); }, 10428},
      {[&] { a.GetBitNoOfSetBit(1); }, 10428},
      {[&] { a.GetSetBitsBefore(-1); }, 10429},
      {[&] { a.GetSetBitsBefore(5); }, 10429},
      {[&] { a.SetSize(-1); }, 10496},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(CodeOf(cases[i].call), cases[i].code) << i;
  EXPECT_EQ(a.Size(), 5);
  EXPECT_EQ(a.SetCount(), 1);

  try {
    a.GetBit(5);
  } catch (const ESDBException& e) {
    EXPECT_STREQ(e.what(), "Invalid bit no = 5, number of bits = 5 - Native error: 10394");
  }
}

TEST(BitsArrayTest, BitCountsTableAndMemory) {
  const auto& counts = TSDBBitsArray::BitCounts();
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[0xFF], 8);
  EXPECT_EQ(counts[0xA5], 4);

  const int64_t base = MemoryManager().AllocatedSize();
  {
    TSDBBitsArray a;
    a.SetSize(17);
    EXPECT_EQ(MemoryManager().GetMemSize(a.Data()), 3);
    TSDBBitsArray b(std::move(a));
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(b.Size(), 17);
    a = std::move(b);
    EXPECT_EQ(a.Size(), 17);
    a.SetSize(0);
    EXPECT_EQ(a.Data(), nullptr);
    a.SetSize(9);
  }
  EXPECT_EQ(MemoryManager().AllocatedSize(), base);
}

}  // namespace
}  // namespace sdb
