// Labels: index
#include "engine/storage/table/record_bitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/engine/storage/table/fake_engine.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using fake_engine::IdAt;
using fake_engine::FakeTable;
using testing::CodeOf;

class RecordBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_engine::AddField(fields_, "ID", TSDBAdvancedFieldType::kInteger);
    table_.TableName = "T";
    table_.SetFieldDefs(fields_);
    table_.CreateRecordManager();
  }

  fake_engine::FakeDatabase database_;  // declared first: it owns the table
  TSDBFieldDefs fields_;
  FakeTable& table_ = *static_cast<FakeTable*>(
      database_.AddTableData(std::make_unique<FakeTable>(&database_)));
};

TEST_F(RecordBitmapTest, NeedsATable) {
  EXPECT_EQ(CodeOf([] { TSDBRecordBitmap bitmap(nullptr); }), 10425);
  TSDBRecordBitmap bitmap(&table_);
  EXPECT_EQ(bitmap.Stamp, -1);
  EXPECT_FALSE(bitmap.IsComplete());
  EXPECT_FALSE(bitmap.ByPosition);
  EXPECT_TRUE(bitmap.IsStale());  // never built
}

// Random sets of record numbers against a std::set: ranks, selections and moves agree, and
// record numbers and ranks are inverse.
TEST_F(RecordBitmapTest, RanksSelectionsAndMovesAgreeWithASet) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    TSDBRecordBitmap bitmap(&table_);
    bitmap.SetSize(random() % 50);
    std::set<int64_t> reference;
    const int n = static_cast<int>(random() % 300);
    for (int i = 0; i < n; ++i) {
      const int64_t number = random() % 2000;
      if (random() % 4 == 0) {
        bitmap.Exclude(IdAt(static_cast<size_t>(number)));
        reference.erase(number);
      } else {
        bitmap.Include(IdAt(static_cast<size_t>(number)));
        reference.insert(number);
      }
    }
    ASSERT_EQ(bitmap.Count(), static_cast<int64_t>(reference.size()));
    int64_t rank = 0;
    for (int64_t number : reference) {
      ++rank;
      TSDBRecordID id;
      bitmap.GetRecordIDByRecNo(id, rank);
      ASSERT_EQ(id, IdAt(static_cast<size_t>(number)));
      ASSERT_EQ(bitmap.GetRecNo(id), rank);
    }
    // Moves from every position in both directions.
    for (int64_t from = -1; from <= 2001; from += 37) {
      int64_t found = 0;
      auto after = reference.upper_bound(from);
      ASSERT_EQ(bitmap.FindNextNumber(false, true, from, found), after != reference.end());
      if (after != reference.end()) {
        ASSERT_EQ(found, *after);
      }
      auto before = reference.lower_bound(from);
      const bool has_before = before != reference.begin();
      ASSERT_EQ(bitmap.FindNextNumber(false, false, from, found), has_before) << from;
      if (has_before) {
        ASSERT_EQ(found, *std::prev(before));
      }
    }
    TSDBRecordID edge;
    ASSERT_EQ(bitmap.FindNext(true, false, {}, edge), !reference.empty());
    if (!reference.empty()) {
      ASSERT_EQ(edge, IdAt(static_cast<size_t>(*reference.rbegin())));
      ASSERT_TRUE(bitmap.FindNext(true, true, {}, edge));
      ASSERT_EQ(edge, IdAt(static_cast<size_t>(*reference.begin())));
    }
  }
}

TEST_F(RecordBitmapTest, PositionsOutsideTheArrayOrTheBitRangeNeverWrap) {
  TSDBRecordBitmap bitmap(&table_);
  bitmap.IncludeNumber(5);
  EXPECT_FALSE(bitmap.IsSetNumber(1'000'000));
  EXPECT_FALSE(bitmap.IsSetNumber(-1));
  EXPECT_EQ(bitmap.GetRecNoByNumber(1'000'000), 1);
  EXPECT_EQ(bitmap.GetRecNoByNumber(4), 0);
  // A position beyond 32 bits is refused, not folded onto bit (position mod 2^32).
  const int64_t huge = (int64_t{1} << 32) + 5;
  EXPECT_EQ(CodeOf([&] { bitmap.IncludeNumber(huge); }), 10499);
  EXPECT_EQ(CodeOf([&] { bitmap.IncludeNumber(-3); }), 10499);
  EXPECT_EQ(bitmap.Count(), 1);
  bitmap.ExcludeNumber(huge);
  EXPECT_TRUE(bitmap.IsSetNumber(5));
  int64_t found = 0;
  EXPECT_FALSE(bitmap.FindNextNumber(false, true, huge, found));
  ASSERT_TRUE(bitmap.FindNextNumber(false, false, huge, found));
  EXPECT_EQ(found, 5);
  // Ranks outside 1..Count are refused, never used as an index.
  for (int64_t rec_no : {int64_t{0}, int64_t{-1}, int64_t{2}, int64_t{1} << 33})
    EXPECT_EQ(CodeOf([&] { bitmap.GetNumberByRecNo(rec_no); }), 10428) << rec_no;
}

TEST_F(RecordBitmapTest, SetAllThenGrowKeepsTheCount) {
  TSDBRecordBitmap bitmap(&table_);
  bitmap.SetSize(13);
  bitmap.SetAll();
  bitmap.Include(IdAt(40));
  EXPECT_EQ(bitmap.Count(), 14);
  EXPECT_EQ(bitmap.Bits.CountSetBits(), 14);
  EXPECT_EQ(bitmap.GetRecNo(IdAt(40)), 14);
}

TEST_F(RecordBitmapTest, APositionKeyedBitmapIsResetByRecordChanges) {
  TSDBRecordBitmap bitmap(&table_);
  bitmap.ByPosition = true;
  bitmap.IncludeNumber(3);
  bitmap.SetComplete(true);
  bitmap.Include(IdAt(0));
  EXPECT_FALSE(bitmap.IsComplete());
  EXPECT_EQ(bitmap.Count(), 0);
  EXPECT_TRUE(bitmap.ByPosition);  // Reset keeps the keying and the stamp
}

TEST_F(RecordBitmapTest, StalenessFollowsTheRecordManagersStamp) {
  TSDBRecordBitmap bitmap(&table_);
  EXPECT_FALSE(table_.ResetBitmapForBuild(&bitmap, -1));
  EXPECT_FALSE(bitmap.IsStale());
  EXPECT_TRUE(table_.ResetBitmapForBuild(&bitmap, 12));
  EXPECT_TRUE(bitmap.ByPosition);
  table_.Records().Touch();  // another session changed the table
  EXPECT_TRUE(bitmap.IsStale());
}

TEST(IndexPositionCacheTest, StartsEmptyAndMatchesOnlyWhatItStored) {
  TSDBIndexPositionCache cache;
  EXPECT_EQ(cache.IndexID, -1);
  EXPECT_EQ(cache.Stamp, -1);
  ASSERT_NE(cache.KeyPath, nullptr);
  EXPECT_FALSE(cache.Matches(0, {0, 0}, 0, nullptr));
  cache.Store(4, {12, 3}, 9, *cache.KeyPath, nullptr);
  EXPECT_TRUE(cache.Matches(4, {12, 3}, 9, nullptr));
  EXPECT_FALSE(cache.Matches(4, {12, 3}, 10, nullptr));
  EXPECT_FALSE(cache.Matches(5, {12, 3}, 9, nullptr));
  EXPECT_FALSE(cache.Matches(4, {12, 4}, 9, nullptr));
  cache.Clear();
  EXPECT_FALSE(cache.Matches(4, {12, 3}, 9, nullptr));
}

}  // namespace
}  // namespace sdb
