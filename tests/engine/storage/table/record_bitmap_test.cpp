// Labels: index
#include "engine/storage/table/record_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "engine/storage/pages/key_path.h"
#include "tests/engine/storage/table/fake_engine.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using fake_engine::IdAt;
using fake_engine::FakeTable;
using testing::CodeOf;

// Checks a record bitmap against a std::set taken through the same changes, and an index position
// cache against a newly made one. Positions are filled in by record id or by plain number; IdAt
// links the two, so both kinds of call can be compared with one set of numbers. Numbers start at
// 0, ranks at 1. The staleness and renewal tests start with ResetBitmapForBuild, which leaves the
// bitmap current and decides whether it is keyed by position. Each bitmap test gets its own
// fixture, so no table or stamp carries over.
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
  // The initializer runs after database_ is built and hands the new table over to it. The
  // reference stays valid for as long as database_ lives, and the downcast holds because the
  // object passed in is a FakeTable.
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
  // The fixed seed makes every run repeat the same rounds, so a failure can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    TSDBRecordBitmap bitmap(&table_);
    // The starting size is at most 49 while numbers go up to 1999, so Include usually has to grow
    // the bitmap.
    bitmap.SetSize(random() % 50);
    std::set<int64_t> reference;
    const int n = static_cast<int>(random() % 300);
    for (int i = 0; i < n; ++i) {
      const int64_t number = random() % 2000;
      // About one change in four is a removal, often of a number that was never included; that
      // must change nothing, just as erase does on the set.
      if (random() % 4 == 0) {
        bitmap.Exclude(IdAt(static_cast<size_t>(number)));
        reference.erase(number);
      } else {
        bitmap.Include(IdAt(static_cast<size_t>(number)));
        reference.insert(number);
      }
    }
    ASSERT_EQ(bitmap.Count(), static_cast<int64_t>(reference.size()));
    // Ranks follow ascending order and start at 1: for {4, 9}, rank 1 gives record 4 and rank 2
    // gives record 9, and GetRecNo leads back.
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
      // A forward move excludes its starting point, hence upper_bound. With {10, 20}, moving from
      // 10 finds 20 and moving from 20 finds nothing.
      auto after = reference.upper_bound(from);
      ASSERT_EQ(bitmap.FindNextNumber(false, true, from, found), after != reference.end());
      if (after != reference.end()) {
        ASSERT_EQ(found, *after);
      }
      // A backward move is strict too: lower_bound gives the first number not below the start, and
      // the one before it is the answer. With {10, 20}, 20 leads to 10 and 10 has no predecessor.
      auto before = reference.lower_bound(from);
      const bool has_before = before != reference.begin();
      ASSERT_EQ(bitmap.FindNextNumber(false, false, from, found), has_before) << from;
      if (has_before) {
        ASSERT_EQ(found, *std::prev(before));
      }
    }
    TSDBRecordID edge;
    // With the first argument true the search begins at an edge, and the second picks which: false
    // gives the highest record, true the lowest.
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
  // The rank of a position that is not set is the number of set positions at or below it, so a
  // million gives 1 and 4 gives 0.
  EXPECT_EQ(bitmap.GetRecNoByNumber(1'000'000), 1);
  EXPECT_EQ(bitmap.GetRecNoByNumber(4), 0);
  // A position beyond 32 bits is refused, not folded onto bit (position mod 2^32).
  const int64_t huge = (int64_t{1} << 32) + 5;
  EXPECT_EQ(CodeOf([&] { bitmap.IncludeNumber(huge); }), 10499);
  EXPECT_EQ(CodeOf([&] { bitmap.IncludeNumber(-3); }), 10499);
  EXPECT_EQ(bitmap.Count(), 1);
  // The low 32 bits of huge are 5, the one position that is set, so a wrapped exclusion would
  // clear it. Unlike inclusion, excluding an impossible position raises nothing.
  bitmap.ExcludeNumber(huge);
  EXPECT_TRUE(bitmap.IsSetNumber(5));
  int64_t found = 0;
  EXPECT_FALSE(bitmap.FindNextNumber(false, true, huge, found));
  // Moving back from huge must find 5; had huge wrapped to 5, the strict move would find nothing
  // below it.
  ASSERT_TRUE(bitmap.FindNextNumber(false, false, huge, found));
  EXPECT_EQ(found, 5);
  // Ranks outside 1..Count are refused, never used as an index.
  for (int64_t rec_no : {int64_t{0}, int64_t{-1}, int64_t{2}, int64_t{1} << 33})
    EXPECT_EQ(CodeOf([&] { bitmap.GetNumberByRecNo(rec_no); }), 10428) << rec_no;
}

// Every question a cursor asks of `bitmap`, answered as by `reference`, probing around each
// position and at the edges of the range.
void ExpectAnswersOf(const TSDBRecordBitmap& bitmap, const std::set<int64_t>& reference) {
  // A failed ASSERT returns from this helper only; the calling test goes on with its next step.
  ASSERT_EQ(bitmap.Count(), static_cast<int64_t>(reference.size()));
  int64_t rank = 0;
  for (int64_t number : reference) {
    ++rank;
    ASSERT_EQ(bitmap.GetNumberByRecNo(rank), number);
    ASSERT_EQ(bitmap.GetRecNoByNumber(number), rank);
  }
  // The edges are the last position inside the size, the first one outside, the highest number
  // allowed and a value beyond 32 bits. For an empty bitmap some of them coincide, and the set
  // drops the repeats.
  std::set<int64_t> probes = {-1, 0, 1, bitmap.Size() - 1, bitmap.Size(),
                              TSDBRecordBitmap::kMaxNumber, int64_t{1} << 32};
  for (int64_t number : reference)
    for (int64_t d : {-1, 0, 1}) probes.insert(number + d);
  for (int64_t from : probes) {
    ASSERT_EQ(bitmap.IsSetNumber(from), reference.count(from) == 1) << from;
    const auto up_to = reference.upper_bound(from);
    // The expected rank is how many members are at or below the probe. With {3, 7}, probe 2 gives
    // 0, 5 gives 1 and 7 gives 2.
    ASSERT_EQ(bitmap.GetRecNoByNumber(from),
              from < 0 || bitmap.Size() == 0 ? 0 : std::distance(reference.begin(), up_to))
        << from;
    // No position is negative, so -7 cannot pass for a real answer; the value is compared only
    // when the move should succeed.
    int64_t found = -7;
    const bool has_after = up_to != reference.end() && from < bitmap.Size() - 1;
    ASSERT_EQ(bitmap.FindNextNumber(false, true, from, found), has_after) << from;
    if (has_after) {
      ASSERT_EQ(found, *up_to) << from;
    }
    const auto below = reference.lower_bound(from);
    const bool has_before = below != reference.begin() && from > 0;
    ASSERT_EQ(bitmap.FindNextNumber(false, false, from, found), has_before) << from;
    if (has_before) {
      ASSERT_EQ(found, *std::prev(below)) << from;
    }
  }
  int64_t edge = -7;
  ASSERT_EQ(bitmap.FindNextNumber(true, true, 0, edge), !reference.empty());
  if (!reference.empty()) {
    ASSERT_EQ(edge, *reference.begin());
  }
  ASSERT_EQ(bitmap.FindNextNumber(true, false, 0, edge), !reference.empty());
  if (!reference.empty()) {
    ASSERT_EQ(edge, *reference.rbegin());
  }
}

// A few positions in a large range are listed, not put in an array as large as the highest
// position (a one-key range of a million-row table); many take the array.  Near 0 and near
// the top of the range, in any order, with positions cleared again, both answer as a set, and
// the list turning into the array mid-way loses nothing.
TEST_F(RecordBitmapTest, FewPositionsAreListedManyTakeTheArray) {
  constexpr int64_t kTop = TSDBRecordBitmap::kMaxNumber;
  struct Case {
    int64_t size;   // SetSize before the first position (as a cursor's build does)
    int64_t first;  // positions first, first + step, ...
    int count;
    int64_t step;
    bool dense;  // the array holds them at the end
  };
  // The count is weighed against the range: 1000 positions spread over 1,100,000 stay a list,
  // while 1400 (the highest being 1399 * 780 = 1,091,220) take the array. The rows at kTop show
  // that a high position alone does not call for an array.
  const Case cases[] = {
      {0, 0, 5, 1, false},           {1'100'000, 0, 55, 20'000, false},
      {1'100'000, 3, 1000, 1000, false}, {1'100'000, 0, 1400, 780, true},
      {4000, 0, 3000, 1, true},      {100, 90, 40, 3, false},
      {0, kTop - 500, 60, 7, false}, {kTop + 1, kTop - 5000, 900, 5, false},
      {0, kTop, 1, 1, false},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.first << " " << c.count);
    TSDBRecordBitmap bitmap(&table_);
    bitmap.Reset();
    bitmap.SetSize(c.size);
    std::vector<int64_t> numbers;
    for (int i = 0; i < c.count; ++i) numbers.push_back(c.first + i * c.step);
    // Only the second half is shuffled: the first arrives in ascending order, the rest lands among
    // positions already present.
    std::shuffle(numbers.begin() + static_cast<std::ptrdiff_t>(numbers.size() / 2), numbers.end(),
                 random);
    std::set<int64_t> reference;
    for (size_t i = 0; i < numbers.size(); ++i) {
      bitmap.IncludeNumber(numbers[i]);
      reference.insert(numbers[i]);
      // At i = 3, 10, 17 and so on, an earlier position is taken out; for i = 3 it is numbers[1].
      if (i % 7 == 3) {  // cleared again, and once more a position not set
        bitmap.ExcludeNumber(numbers[i / 2]);
        reference.erase(numbers[i / 2]);
        bitmap.ExcludeNumber(numbers[i] + 1);
        // With a step of 1 the shuffled half may already have brought in this neighbour, so the
        // set has to drop it as well.
        reference.erase(numbers[i] + 1);
      }
      bitmap.IncludeNumber(numbers[i]);  // twice is once
    }
    EXPECT_EQ(bitmap.IsDense(), c.dense);
    if (!c.dense) {
      EXPECT_EQ(bitmap.Bits.Size(), 0);  // no array made
    }
    // The size may exceed the highest position plus one, because SetSize can have reserved more.
    EXPECT_GE(bitmap.Size(), *reference.rbegin() + 1);
    ExpectAnswersOf(bitmap, reference);
    // Shrinking drops the positions beyond the new size, and the bitmap grows again.
    const int64_t cut = *std::next(reference.begin(), static_cast<std::ptrdiff_t>(reference.size() / 2));
    // The size is an exclusive bound, so the position equal to cut goes too: {0, 2, 3, 4} has cut
    // 3 and keeps {0, 2}.
    bitmap.SetSize(cut);
    reference.erase(reference.lower_bound(cut), reference.end());
    ExpectAnswersOf(bitmap, reference);
    // In the last case cut is kTop itself, so the minimum keeps the new position within the
    // allowed range.
    bitmap.IncludeNumber(std::min(cut + 2, kTop));
    reference.insert(std::min(cut + 2, kTop));
    ExpectAnswersOf(bitmap, reference);
    bitmap.Reset();
    EXPECT_FALSE(bitmap.IsDense());
    ExpectAnswersOf(bitmap, {});
  }
}

TEST_F(RecordBitmapTest, SetAllThenGrowKeepsTheCount) {
  TSDBRecordBitmap bitmap(&table_);
  // 13 ends inside a byte, so SetAll must not leave extra bits that start to count once the bitmap
  // grows. Record 40 lies above the first 13 and therefore ranks 14th.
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
  // A record id has no meaning among index positions, so the call empties the bitmap instead of
  // adding to it: position 3 is gone and record 0 is not counted.
  bitmap.Include(IdAt(0));
  EXPECT_FALSE(bitmap.IsComplete());
  EXPECT_EQ(bitmap.Count(), 0);
  EXPECT_TRUE(bitmap.ByPosition);  // Reset keeps the keying and the stamp
}

TEST_F(RecordBitmapTest, StalenessFollowsTheRecordManagersStamp) {
  TSDBRecordBitmap bitmap(&table_);
  // The result tells whether the bitmap is now keyed by position: false for -1, true for index 12.
  // Either way it takes the current stamp and is no longer stale.
  EXPECT_FALSE(table_.ResetBitmapForBuild(&bitmap, -1));
  EXPECT_FALSE(bitmap.IsStale());
  EXPECT_TRUE(table_.ResetBitmapForBuild(&bitmap, 12));
  EXPECT_TRUE(bitmap.ByPosition);
  table_.Records().Touch();  // another session changed the table
  EXPECT_TRUE(bitmap.IsStale());
}

// An emptied working table keeps its cursor's bitmap and position cache, made as new again.
TEST_F(RecordBitmapTest, RenewMakesABitmapAsNew) {
  for (const bool dense : {false, true}) {
    TSDBRecordBitmap bitmap(&table_);
    ASSERT_TRUE(table_.ResetBitmapForBuild(&bitmap, 12));
    // Positions 0, 2 and 4 stay a list, while 5000 even numbers up to 9998 take the array, so
    // Renew is tried on both forms.
    for (int64_t n = 0; n < (dense ? 5000 : 3); ++n) bitmap.IncludeNumber(n * 2);
    bitmap.SetComplete(true);
    ASSERT_EQ(bitmap.IsDense(), dense);
    // Together with the check above, this proves the bitmap really differs from a new one before
    // Renew, so the comparisons mean something.
    ASSERT_NE(bitmap.Stamp, -1);
    bitmap.Renew();
    const TSDBRecordBitmap fresh(&table_);
    EXPECT_EQ(bitmap.TableData, fresh.TableData);
    EXPECT_EQ(bitmap.Stamp, fresh.Stamp);
    EXPECT_EQ(bitmap.ByPosition, fresh.ByPosition);
    EXPECT_EQ(bitmap.IsComplete(), fresh.IsComplete());
    EXPECT_EQ(bitmap.IsDense(), fresh.IsDense());
    EXPECT_EQ(bitmap.IsStale(), fresh.IsStale());
    EXPECT_EQ(bitmap.Count(), 0);
    EXPECT_EQ(bitmap.Size(), 0);
    EXPECT_EQ(bitmap.Bits.Size(), 0);
    EXPECT_EQ(bitmap.Bits.SetCount(), 0);
    // On a bitmap still keyed by position this call would reset it and leave the count at 0; a
    // count of 1 shows the keying is gone.
    bitmap.Include(IdAt(7));  // keyed by record again
    EXPECT_EQ(bitmap.Count(), 1);
    EXPECT_EQ(bitmap.GetRecNo(IdAt(7)), 1);
    // Position 0 was set before Renew and must not reappear when the bitmap grows again.
    EXPECT_FALSE(bitmap.IsSetNumber(0));
  }
}

TEST(IndexPositionCacheTest, RenewMakesACacheAsNew) {
  TSDBIndexPositionCache cache;
  TSDBKeyPath path;
  path.Push(5, 1, 9);
  path.Push(8, 2, 7);
  path.Push(11, 3, 4);
  cache.Store(4, {12, 3}, 9, path, nullptr);
  // The mark fields are filled by hand so that Renew has something to undo in them as well.
  cache.Marked = true;
  cache.MarkSerial = 3;
  cache.MarkVersion = 4;
  cache.MarkEpoch = 5;
  cache.Renew();
  const TSDBIndexPositionCache fresh;
  EXPECT_EQ(cache.IndexID, fresh.IndexID);
  EXPECT_EQ(cache.Stamp, fresh.Stamp);
  EXPECT_EQ(cache.PageNo, fresh.PageNo);
  EXPECT_EQ(cache.RecordNo, fresh.RecordNo);
  EXPECT_EQ(cache.Marked, fresh.Marked);
  EXPECT_EQ(cache.MarkSerial, fresh.MarkSerial);
  EXPECT_EQ(cache.MarkVersion, fresh.MarkVersion);
  EXPECT_EQ(cache.MarkEpoch, fresh.MarkEpoch);
  ASSERT_NE(cache.KeyPath, nullptr);
  EXPECT_EQ(cache.KeyPath->Depth, fresh.KeyPath->Depth);
  EXPECT_EQ(cache.KeyPath->LevelNo, fresh.KeyPath->LevelNo);
  // Going through every level, not just up to Depth, catches old entries that a mere reset of the
  // depth would leave behind.
  for (int32_t level = 0; level < TSDBKeyPath::kMaxLevels; ++level) {
    EXPECT_EQ(cache.KeyPath->At(level).PageNo, fresh.KeyPath->At(level).PageNo) << level;
    EXPECT_EQ(cache.KeyPath->At(level).EntryNo, fresh.KeyPath->At(level).EntryNo) << level;
    EXPECT_EQ(cache.KeyPath->At(level).EntryCount, fresh.KeyPath->At(level).EntryCount) << level;
  }
  EXPECT_FALSE(cache.Matches(4, {12, 3}, 9, nullptr));
  // Default-looking arguments must get the same answer from both caches, whatever that answer is.
  EXPECT_EQ(cache.Matches(-1, {0, 0}, -1, nullptr), fresh.Matches(-1, {0, 0}, -1, nullptr));
}

TEST(IndexPositionCacheTest, StartsEmptyAndMatchesOnlyWhatItStored) {
  TSDBIndexPositionCache cache;
  EXPECT_EQ(cache.IndexID, -1);
  EXPECT_EQ(cache.Stamp, -1);
  ASSERT_NE(cache.KeyPath, nullptr);
  // An all-zero key must not match a cache that has stored nothing; the index id and stamp start
  // at -1, not 0.
  EXPECT_FALSE(cache.Matches(0, {0, 0}, 0, nullptr));
  cache.Store(4, {12, 3}, 9, *cache.KeyPath, nullptr);
  EXPECT_TRUE(cache.Matches(4, {12, 3}, 9, nullptr));
  // Each refusal changes one part of the stored key: 9 to 10, index 4 to 5, then only the second
  // half of the record id, 3 to 4.
  EXPECT_FALSE(cache.Matches(4, {12, 3}, 10, nullptr));
  EXPECT_FALSE(cache.Matches(5, {12, 3}, 9, nullptr));
  EXPECT_FALSE(cache.Matches(4, {12, 4}, 9, nullptr));
  cache.Clear();
  EXPECT_FALSE(cache.Matches(4, {12, 3}, 9, nullptr));
}

}  // namespace
}  // namespace sdb
