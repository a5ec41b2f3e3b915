// Labels: btree
#include "engine/storage/pages/key_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/storage/core/sdb_exception.h"
#include "tests/engine/engine_error_test_util.h"
#include "engine/storage/pages/btree_key_ref.h"

namespace sdb {
namespace {

using testing::CodeOf;

// Pushes the levels root first, so the last one given is the deepest.
TSDBKeyPath PathOf(std::initializer_list<TSDBKeyPath::Level> levels) {
  TSDBKeyPath p;
  for (const auto& l : levels) p.Push(l.PageNo, l.EntryNo, l.EntryCount);
  return p;
}

TEST(KeyPathTest, PushPopAndLevels) {
  TSDBKeyPath p = PathOf({{5, 1, 3}, {9, 2, 4}});
  EXPECT_EQ(p.Depth, 2);
  // LevelNo ends one past the last pushed level, so the first LevelUp lands on page 9 and the
  // second on page 5.
  EXPECT_EQ(p.LevelNo, 2);
  p.LevelUp();
  EXPECT_EQ(p.CurrentPageNo(), 9);
  p.LevelUp();
  EXPECT_EQ(p.CurrentPageNo(), 5);
  p.LevelDown();
  p.LevelDown();
  EXPECT_TRUE(p.ContainsPage(9));
  EXPECT_FALSE(p.ContainsPage(7));
  p.Pop();
  EXPECT_FALSE(p.ContainsPage(9));
  // The path never writes past its 32 levels.
  TSDBKeyPath deep;
  // Fills every level, so the push after the loop is the first without a slot and has to raise an
  // error.
  for (int i = 0; i < TSDBKeyPath::kMaxLevels; ++i) deep.Push(i, 0, 1);
  EXPECT_EQ(CodeOf([&] { deep.Push(99, 0, 1); }), 20051);
}

TEST(KeyPathTest, Compare) {
  const TSDBKeyPath a = PathOf({{5, 1, 3}, {9, 2, 4}});
  EXPECT_EQ(a.Compare(PathOf({{5, 1, 3}, {9, 2, 4}})), 0);
  EXPECT_EQ(a.Compare(PathOf({{5, 1, 3}, {9, 3, 4}})), -1);
  // The topmost level that differs decides: entry 1 against 0 gives 1, although the level below (2
  // against 3) points the other way.
  EXPECT_EQ(a.Compare(PathOf({{5, 0, 3}, {9, 3, 4}})), 1);
  EXPECT_EQ(CodeOf([&] { a.Compare(PathOf({{5, 1, 3}})); }), 20051);
  // Both paths follow entry 1 of page 5 but arrive at different pages, so no order between them
  // makes sense. Unequal depths have their own code.
  EXPECT_EQ(CodeOf([&] { a.Compare(PathOf({{5, 1, 3}, {8, 2, 4}})); }), 20052);
}

TEST(KeyPathTest, RelativePosition) {
  EXPECT_DOUBLE_EQ(PathOf({{1, 0, 4}, {2, 0, 7}}).GetRelativePosition(), 0.0);
  // Each level adds its entry divided by the product of the entry counts down to it, so even the
  // last entry of a page stays below 1.
  EXPECT_DOUBLE_EQ(PathOf({{1, 6, 7}}).GetRelativePosition(), 6.0 / 7.0);
  // 1/4 + 3/(4*6)
  EXPECT_DOUBLE_EQ(PathOf({{1, 1, 4}, {2, 3, 6}}).GetRelativePosition(), 0.375);
}

TEST(KeyPathTest, VirtualRecordNumbersRoundTrip) {
  std::mt19937 rng(3);
  for (int entries_per_page : {2, 7, 269, 310}) {
    for (int trial = 0; trial < 200; ++trial) {
      TSDBKeyPath p;
      const int depth = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < depth; ++k)
        p.Push(k, static_cast<int32_t>(rng() % static_cast<uint32_t>(entries_per_page)),
               entries_per_page);
      // The depth must be recoverable from the number too: random entries may be 0, so {0} and {0,
      // 0} need different numbers.
      const int64_t number = p.GetVirtualRecNo(entries_per_page);
      TSDBKeyPath back;
      back.SetFromVirtualRecNo(number, entries_per_page);
      ASSERT_EQ(back.Depth, depth);
      for (int k = 0; k < depth; ++k) {
        EXPECT_EQ(back.At(k).EntryNo, p.At(k).EntryNo);
        // The number carries entries only, so page numbers come back as -1.
        EXPECT_EQ(back.At(k).PageNo, -1);
      }
    }
  }
  // Depth 4 over 310 entries per page passes 2^31.
  const TSDBKeyPath big = PathOf({{1, 309, 310}, {2, 309, 310}, {3, 309, 310}, {4, 309, 310}});
  // Four base-310 digits of 309 make 310^4 - 1 = 9,235,209,999, over four times 2^31.
  EXPECT_GT(big.GetVirtualRecNo(310), int64_t{1} << 31);
}

// A level the path never recorded is no page (a split or merge above the root would ask for
// one); a page width below one entry has no digits to read a number by.
TEST(KeyPathTest, OutsideThePath) {
  TSDBKeyPath p = PathOf({{5, 1, 3}});
  p.LevelUp();
  EXPECT_EQ(p.CurrentPageNo(), 5);
  // Moving above the top level is not itself checked here; asking for the page there raises the
  // error.
  p.LevelUp();
  EXPECT_EQ(CodeOf([&] { p.CurrentPageNo(); }), 20051);
  TSDBKeyPath q;
  for (int32_t width : {0, -1})
    EXPECT_EQ(CodeOf([&] { q.SetFromVirtualRecNo(5, width); }), 20051) << width;
}

TEST(KeyRefTest, RecordIdsAndPageKeys) {
  uint8_t a[6], b[6];
  struct Case {
    int32_t page_x;
    uint16_t no_x;
    int32_t page_y;
    uint16_t no_y;
    int expected;
  } cases[] = {{-1, 5, 0, 0, -1}, {3, 65535, 3, 1, 1}, {7, 7, 7, 7, 0}};
  // Page numbers compare signed and come first (-1 before 0). Entry numbers compare unsigned:
  // 65535 read as a signed 16-bit value would be -1 and sort before 1.
  for (const Case& c : cases) {
    TSDBStoredRecordID::Store(a, c.page_x, c.no_x);
    TSDBStoredRecordID::Store(b, c.page_y, c.no_y);
    EXPECT_EQ(TSDBBTreeKeyRef::CompareRecordIDs(a, b, 6), c.expected);
  }
  const uint8_t p[2] = {1, 0}, q[2] = {0, 1};  // byte order, not number order
  EXPECT_EQ(TSDBBTreeKeyRef::CompareRecordIDs(p, q, 2), 1);

  TSDBPageKeyRef page_keys;
  EXPECT_EQ(page_keys.KeySize, 4);
  EXPECT_EQ(page_keys.RefSize, 2);
  uint8_t k1[4], k2[4];
  // Stored little-endian, -5 starts with the byte 0xFB, so comparing bytes would put it after 3;
  // the keys have to compare as signed numbers.
  StoreLE<int32_t>(k1, -5);
  StoreLE<int32_t>(k2, 3);
  EXPECT_EQ(page_keys.CompareKeys(k1, k2, true, 0, nullptr, nullptr), -1);
  EXPECT_EQ(page_keys.CompareFullKeys(k2, k1), 1);
}

}  // namespace
}  // namespace sdb
