// Labels: core
#include "engine/storage/core/bits_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "tests/engine/engine_error_test_util.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {
namespace {

using testing::CodeOf;

// The bits as a std::vector<bool>; answers are computed by plain scans.
struct Reference {
  // Element i mirrors bit i of the array under test. Tests must apply each change to both sides
  // before comparing.
  std::vector<bool> bits;

  int32_t Size() const { return static_cast<int32_t>(bits.size()); }
};

// Compares every query of the array with answers computed from the reference.
void ExpectSame(const TSDBBitsArray& a, const Reference& ref) {
  const int32_t size = ref.Size();
  std::vector<int32_t> rank(size), set_positions;
  // The extra element at index size stays -1, which lets the backward pass read next_set[i + 1]
  // for the last bit without a special case.
  std::vector<int32_t> next_set(size + 1, -1), prev_set(size + 1, -1);  // at or after/before
  int32_t count = 0;
  for (int32_t i = 0; i < size; ++i) {
    if (ref.bits[i]) set_positions.push_back(i), ++count;
    // Rank counts the bit itself and subtracts one, so it is the zero-based number of the latest
    // set bit at or before i. Bits 0, 1, 1, 0 give -1, 0, 1, 1.
    rank[i] = count - 1;
    prev_set[i] = ref.bits[i] ? i : (i > 0 ? prev_set[i - 1] : -1);
  }
  for (int32_t i = size - 1; i >= 0; --i) next_set[i] = ref.bits[i] ? i : next_set[i + 1];

  ASSERT_EQ(a.Size(), size);
  ASSERT_EQ(a.SetCount(), count);
  ASSERT_EQ(a.CountSetBits(), count);
  for (int32_t i = 0; i < size; ++i) {
    ASSERT_EQ(a.GetBit(i), ref.bits[i]) << i;
    ASSERT_EQ(a.GetSetBitsBefore(i), rank[i]) << i;
  }
  for (int32_t k = 0; k < count; ++k) ASSERT_EQ(a.GetBitNoOfSetBit(k), set_positions[k]) << k;
  for (bool value : {false, true}) {
    int32_t want = -1;
    for (int32_t i = 0; i < size && want < 0; ++i)
      if (ref.bits[i] == value) want = i;
    // The result is compared only after a successful search, so nothing is required of n when no
    // bit matches. The start value -7 is no valid position and cannot pass for an answer.
    int32_t n = -7;
    ASSERT_EQ(a.FindFirst(value, n), want >= 0) << value;
    if (want >= 0) {
      ASSERT_EQ(n, want);
    }
  }
  for (bool forward : {false, true}) {
    // Runs two positions past each end, so starts outside the array are covered in both
    // directions. For an empty array the loop still runs from -2 to 1.
    for (int32_t from = -2; from <= size + 1; ++from) {
      for (bool first : {false, true}) {
        // A search excludes `from` itself: forward begins at from + 1, backward at from - 1. With
        // `first` set, `from` is ignored and the search begins at bit 0 or at the highest bit.
        const int64_t start = first ? (forward ? 0 : int64_t{size} - 1) : from + (forward ? 1 : -1);
        int32_t want = -1;
        if (start >= 0 && start < size) want = forward ? next_set[start] : prev_set[start];
        int32_t n = -7;
        ASSERT_EQ(a.FindNext(first, forward, from, n), want >= 0)
            << "first " << first << " forward " << forward << " from " << from;
        if (want >= 0) {
          ASSERT_EQ(n, want);
        }
      }
    }
  }
  // Stale bits beyond Size would show in the last byte.
  if (size % 8 != 0) {
    // The shift drops the bits in use and leaves the unused high ones. With 13 bits, Data()[1] >>
    // 5 must be 0.
    ASSERT_EQ(a.Data()[size / 8] >> (size % 8), 0);
  }
}

// One rank or select question right after a change (answered without the rank index).
void ExpectFirstQuestion(const TSDBBitsArray& a, const Reference& ref, std::mt19937& rng) {
  if (ref.Size() == 0) return;
  if (rng() % 2 == 0) {
    const int32_t n = static_cast<int32_t>(rng() % ref.Size());
    // The count runs to n + 1 so that bit n is included, matching the rank rule used in
    // ExpectSame.
    ASSERT_EQ(a.GetSetBitsBefore(n),
              static_cast<int32_t>(std::count(ref.bits.begin(), ref.bits.begin() + n + 1, true)) - 1);
  } else if (a.SetCount() > 0) {
    const int32_t k = static_cast<int32_t>(rng() % a.SetCount());
    int32_t want = -1;
    // Starting `seen` at -1 makes k = 0 stop on the first set bit. The walk cannot run off the end
    // because k is below the number of set bits.
    for (int32_t seen = -1; seen < k;) seen += ref.bits[++want] ? 1 : 0;
    ASSERT_EQ(a.GetBitNoOfSetBit(k), want);
  }
}

// Applies the same random changes to the array and the reference. The cases vary in size and
// density so that both long runs of clear bits and long runs of set bits occur.
TEST(BitsArrayTest, RandomOperationsAgainstVectorBool) {
  struct Case {
    uint32_t seed;
    int32_t max_size;  // several 512-bit blocks for the larger ones
    uint32_t set_weight;  // of 10: sparse to dense
  };
  const Case cases[] = {{1, 300, 2}, {2, 300, 8}, {3, 5000, 1}, {4, 5000, 6}, {5, 2000, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    std::mt19937 rng(c.seed);
    TSDBBitsArray a;
    Reference ref;
    for (int step = 0; step < 3000; ++step) {
      // Out of 100 draws, 3 set all bits, 5 resize and the other 92 write a single bit. Resizes
      // stay rare, so many writes gather between them.
      const uint32_t op = rng() % 100;
      if (op < 3) {
        a.SetAll();
        ref.bits.assign(ref.bits.size(), true);
      } else if (op < 8) {
        // The size can come out as 0. Single-bit writes are then skipped until a later resize,
        // since there is no valid index to draw.
        const int32_t n = static_cast<int32_t>(rng() % c.max_size);
        a.SetSize(n);
        ref.bits.resize(n, false);
      } else if (ref.Size() > 0) {
        const int32_t i = static_cast<int32_t>(rng() % ref.Size());
        // A weight of 10 makes this true on each draw, so that case never clears a bit through
        // SetBit. A weight of 1 sets about one bit in ten.
        const bool value = rng() % 10 < c.set_weight;
        a.SetBit(i, value);
        ref.bits[i] = value;
      }
      // This has to come before ExpectSame, whose many queries would otherwise be the first to
      // follow the change.
      ExpectFirstQuestion(a, ref, rng);
      // The full comparison costs far more than one step, so it runs after each SetAll or resize
      // but only on every hundredth step otherwise.
      if (step % 100 == 0 || op < 8) ExpectSame(a, ref);
      // A failed ASSERT in the helpers returns from the helper alone. Without this check the loop
      // would go on and bury the first failure under later ones.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(BitsArrayTest, SetAllThenGrowKeepsNewBitsClear) {
  for (int32_t size : {1, 5, 8, 13, 64, 70}) {
    // The growth steps cover both staying in a byte and leaving it: 5 to 6 bits keeps one byte, 5
    // to 12 needs a second.
    for (int32_t grown : {size + 1, size + 7, size + 100}) {
      SCOPED_TRACE(::testing::Message() << size << " -> " << grown);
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
  // 20 bits span three bytes and 3 bits only one. After growing back, bits 3 to 19 must read as
  // clear although SetAll had set them.
  a.SetSize(3);
  a.SetSize(20);
  Reference ref;
  ref.bits.assign(20, false);
  ref.bits[0] = ref.bits[1] = ref.bits[2] = true;
  ExpectSame(a, ref);
}

// Rank and select are inverse here: the k-th set bit, counted from 0, has rank k. A rank of -1
// means that no bit is set up to and including that position.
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
  // With all 20 bits set, position and ordinal are the same number, so both queries return their
  // argument.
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
  // Stepping past the largest or smallest int32_t would overflow in 32 bits. Both calls must
  // simply report that nothing was found.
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
  // Five bits with one set make 0 to 4 the valid positions and 0 the only valid set-bit number.
  // The cases therefore use the first value beyond each end.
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
  // The refused SetBit and SetSize calls must leave the size and the set count as they were.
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
  // 0xA5 is 1010 0101 in binary, which has four set bits.
  EXPECT_EQ(counts[0xA5], 4);

  // Other live allocations may already be counted, so the test compares with this starting value
  // and not with 0. The inner scope makes both arrays release their memory before the final check.
  const int64_t base = MemoryManager().AllocatedSize();
  {
    TSDBBitsArray a;
    a.SetSize(17);
    // 17 bits round up to three bytes.
    EXPECT_EQ(MemoryManager().GetMemSize(a.Data()), 3);
    TSDBBitsArray b(std::move(a));
    // Moving hands the bits over and leaves the source as an empty array that can still be used;
    // it is assigned to again below.
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(b.Size(), 17);
    a = std::move(b);
    EXPECT_EQ(a.Size(), 17);
    a.SetSize(0);
    EXPECT_EQ(a.Data(), nullptr);
    // Allocates again after the release, so the destructor also has a buffer to give back.
    a.SetSize(9);
  }
  EXPECT_EQ(MemoryManager().AllocatedSize(), base);
}

}  // namespace
}  // namespace sdb
