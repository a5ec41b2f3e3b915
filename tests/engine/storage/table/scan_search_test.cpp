// Labels: search
#include "engine/storage/table/scan_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/platform/codepage.h"
#include "engine/engine_error_test_util.h"
#include "tests/engine/storage/table/fake_engine.h"

namespace sdb {
namespace {

using fake_engine::FakeExpression;
using fake_engine::FakeTable;
using fake_engine::FakeIndex;
using fake_engine::FakeRecordManager;
using fake_engine::IdAt;
using testing::CodeOf;
using testing::Raised;
using testing::RaisedBy;
using fake_engine::AddField;
using fake_engine::FakeCursor;
using AT = TSDBAdvancedFieldType;

struct Row {
  std::optional<int32_t> a, b;
  std::optional<std::string> t;  // code page 874 bytes
};

constexpr int32_t kA = 0, kB = 1, kT = 2;

// A table of fields A INTEGER, B INTEGER, T STRING(12) with a cursor over it.
class SearchFixture {
 public:
  SearchFixture() {
    AddField(table.fields.FieldDefs, "A", AT::kInteger);
    AddField(table.fields.FieldDefs, "B", AT::kInteger);
    AddField(table.fields.FieldDefs, "T", AT::kString, 12);
    table.Define();
    table.search_page_size = 4096;
    table.entries_per_page = 100;  // the costs of an index scan; positions for 10000 records
    cursor.Open(table.fields.FieldDefs);
    session.SessionID = 0;
    cursor.Session = &session;
    cursor.BOF = true;
  }

  int32_t RecordSize() const { return table.Records().RecordSize; }
  // A record buffer (or a longer key buffer) holding the row.
  std::vector<uint8_t> Encode(const Row& row, int32_t size = 0) const {
    std::vector<uint8_t> buffer(static_cast<size_t>(size > 0 ? size : RecordSize()), 0);
    const TSDBFieldDefs& defs = table.fields.FieldDefs;
    auto put = [&](int32_t no, const void* data, size_t n) {
      SetFieldNullFlag(buffer.data(), no, data == nullptr);
      if (data != nullptr) std::memcpy(buffer.data() + defs.GetItem(no)->BufferOffset, data, n);
    };
    put(kA, row.a ? &*row.a : nullptr, 4);
    put(kB, row.b ? &*row.b : nullptr, 4);
    put(kT, row.t ? row.t->c_str() : nullptr, row.t ? std::min<size_t>(row.t->size(), 12) : 0);
    return buffer;
  }
  int64_t Insert(const Row& row) { return table.Records().Add(Encode(row)); }

  // Index condition `comparison` over `width` columns of index `index_id` with `row` as key.
  std::unique_ptr<TSDBScanSearchCondition> Condition(int32_t index_id,
                                                     TSDBScanComparison comparison, const Row& row,
                                                     int32_t width) const {
    auto c = std::make_unique<TSDBScanSearchCondition>();
    std::vector<uint8_t> key = Encode(row);
    c->SetKey(key.data(), RecordSize());
    c->Comparison = comparison;
    c->KeyFieldCount = width;
    c->IndexID = index_id;
    return c;
  }

  // Runs the search; the found slot or -1.
  int64_t Search(ISDBExpression* expression, bool from_edge, bool forward,
                 const TSDBScanSearchCondition* key = nullptr, TSDBRecordBitmap* bitmap = nullptr,
                 bool fill = false) {
    table.order_index_for_stats = cursor.IndexID;
    TSDBRecordID id;
    const bool found = SearchTable(table, cursor, expression, key, from_edge, forward, &id,
                                   bitmap, fill);
    EXPECT_FALSE(table.LockHeld());
    return found ? FakeRecordManager::Pos(id) : -1;
  }
  // The records a bitmap marks, in its order (by position in `order`'s index order, else by
  // record id).
  std::vector<TSDBRecordID> Marked(TSDBRecordBitmap& bitmap, FakeIndex* order) {
    std::vector<TSDBRecordID> ids;
    if (bitmap.IsByPosition()) {
      TSDBKeyPath path;
      for (bool first = true; bitmap.FindNextByPath(first, true, &path, &path, order->IndexDef->ObjectID);
           first = false) {
        TSDBRecordID id;
        order->GetRecordIDAtPath(0, &path, id);
        ids.push_back(id);
      }
    } else {
      TSDBRecordID id;
      for (bool first = true; bitmap.FindNext(first, true, id, id); first = false)
        ids.push_back(id);
    }
    return ids;
  }
  // Every match in the direction, by moving from the edge and then from each found record.
  std::vector<int64_t> Walk(ISDBExpression* expression, bool forward, TSDBRecordBitmap* bitmap = nullptr) {
    std::vector<int64_t> found;
    int64_t slot = Search(expression, true, forward, nullptr, bitmap);
    while (slot != -1 && found.size() <= table.Records().records.size()) {
      found.push_back(slot);
      cursor.RecordID = IdAt(slot);
      cursor.BOF = cursor.EOF_ = false;
      slot = Search(expression, false, forward, nullptr, bitmap);
    }
    cursor.BOF = true;
    return found;
  }

  FakeTable table;
  TSDBBaseSession session;
  FakeCursor cursor;
};

std::string Thai(const char* utf8) { return platform::Utf8ToCp874(utf8); }

// --- The combination table -------------------------------------------------------------------

const char* Name(TSDBScanComparison c) {
  static const char* names[] = {"none", "=", "<", ">", "<=", ">="};
  return names[static_cast<int>(c)];
}

// Every cell of the table, for equal widths and for either key wider, against every record of a
// two-column domain with NULLs: an "empty" outcome has no record satisfying both conditions, a
// replacement holds for exactly the records that satisfy both, "both" leaves the first as it was.
TEST(CombineConditions, EveryCellAgreesWithBruteForce) {
  SearchFixture f;
  const int32_t ab = f.table.DeclareIndex("AB", {"A", "B"});
  const std::vector<std::optional<int32_t>> values = {std::nullopt, 0, 1, 2};
  std::vector<Row> domain;
  for (auto a : values)
    for (auto b : values) domain.push_back({a, b, std::nullopt});
  for (const Row& row : domain) f.Insert(row);
  FakeIndex& index = f.table.Index(ab);
  const std::vector<std::pair<int32_t, int32_t>> widths = {{1, 1}, {2, 2}, {2, 1}, {1, 2}};

  int checked = 0, merged = 0;
  const TSDBScanComparison codes[] = {scEqual, scLess, scGreater, scLessOrEqual, scGreaterOrEqual};
  for (TSDBScanComparison c1 : codes) {
    for (TSDBScanComparison c2 : codes) {
      for (auto [w1, w2] : widths) {
        for (const Row& k1 : domain) {
          if (w1 == 1 && k1.b) continue;  // the second column does not count
          for (const Row& k2 : domain) {
            if (w2 == 1 && k2.b) continue;
            auto first = f.Condition(ab, c1, k1, w1);
            auto second = f.Condition(ab, c2, k2, w2);
            std::vector<bool> both;
            for (int64_t s = 0; s < static_cast<int64_t>(domain.size()); ++s) {
              const uint8_t* r = f.table.Records().Data(s);
              both.push_back(index.Holds(*first, r) && index.Holds(*second, r));
            }
            const TSDBCombineOutcome outcome = CombineConditions(index, *first, *second);
            SCOPED_TRACE(::testing::Message()
                         << Name(c1) << " over " << w1 << " vs " << Name(c2) << " over " << w2
                         << ", outcome " << static_cast<int>(outcome));
            ++checked;
            if (outcome == TSDBCombineOutcome::kBoth) {
              EXPECT_EQ(first->Comparison, c1);
              EXPECT_EQ(first->KeyFieldCount, w1);
              continue;
            }
            ++merged;
            for (int64_t s = 0; s < static_cast<int64_t>(domain.size()); ++s) {
              const bool got = outcome != TSDBCombineOutcome::kEmpty &&
                               index.Holds(*first, f.table.Records().Data(s));
              ASSERT_EQ(got, both[static_cast<size_t>(s)]) << "record " << s;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(merged, checked / 2);  // the table merges most pairs, not only keeps both
}

// The cells that once said "empty" whatever the widths, and the one that kept two upper bounds
// (which no range scan can take as a pair); each has a record satisfying both conditions, or
// now merges into one.
TEST(CombineConditions, WiderKeysStillMatchAtAnEqualPrefix) {
  struct Case {
    TSDBScanComparison c1;
    int32_t w1;
    TSDBScanComparison c2;
    int32_t w2;
    TSDBCombineOutcome expected;
  };
  const Case cases[] = {
      {scEqual, 1, scLess, 2, TSDBCombineOutcome::kBoth},      // x = 5, (x, y) < (5, 3)
      {scEqual, 1, scGreater, 2, TSDBCombineOutcome::kBoth},   // x = 5, (x, y) > (5, 3)
      {scLess, 2, scEqual, 1, TSDBCombineOutcome::kBoth},      // (x, y) < (5, 3), x = 5
      {scGreater, 2, scEqual, 1, TSDBCombineOutcome::kBoth},   // (x, y) > (5, 3), x = 5
      {scEqual, 1, scLess, 1, TSDBCombineOutcome::kEmpty},     // same width: still empty
      {scLess, 1, scEqual, 2, TSDBCombineOutcome::kEmpty},     // narrower bound excludes it
      {scLessOrEqual, 1, scLess, 1, TSDBCombineOutcome::kSecond},
      {scLessOrEqual, 2, scLess, 1, TSDBCombineOutcome::kSecond},
      {scLessOrEqual, 1, scLess, 2, TSDBCombineOutcome::kSecond},
      {scGreaterOrEqual, 1, scLessOrEqual, 1, TSDBCombineOutcome::kEquality},
      {scGreaterOrEqual, 2, scLessOrEqual, 1, TSDBCombineOutcome::kBoth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Name(c.c1) << c.w1 << " " << Name(c.c2) << c.w2);
    EXPECT_EQ(CombineOutcome(c.c1, c.c2, 0, c.w1, c.w2), c.expected);
  }
}

TEST(MergeConditions, GreaterOrEqualWithLessOrEqualBecomesOneEquality) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  f.Insert({5, 1, std::nullopt});
  TSDBScanSearchConditionArray conditions;
  conditions.AddOwned(f.Condition(ia, scGreaterOrEqual, {5, {}, {}}, 1));
  conditions.AddOwned(f.Condition(ia, scLessOrEqual, {5, {}, {}}, 1));
  FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
  conditions.AddExpression(&e);
  ASSERT_TRUE(MergeConditions(f.table, conditions));
  ASSERT_EQ(conditions.Count(), 2);
  EXPECT_EQ(conditions[0].Comparison, scEqual);
  EXPECT_EQ(conditions[0].IndexID, ia);
  EXPECT_TRUE(conditions[1].IsExpressionCondition());  // expressions come after the indexes
}

// With a single index condition nothing merges: it comes before the expressions (which keep
// their order), itself and not a copy, so a key the condition shares stays shared.
TEST(MergeConditions, ASingleIndexConditionIsMovedAheadAsItIs) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  f.Insert({5, 1, std::nullopt});
  FakeExpression e1(&f.table.fields.FieldDefs, f.RecordSize());
  FakeExpression e2(&f.table.fields.FieldDefs, f.RecordSize());
  TSDBScanSearchConditionArray conditions;
  conditions.AddExpression(&e1);
  auto shared = f.Condition(ia, scGreaterOrEqual, {5, {}, {}}, 1);
  const TSDBScanSearchCondition* condition = shared.get();
  const uint8_t* key = shared->KeyBuffer;
  conditions.AddOwned(std::move(shared));
  conditions.AddExpression(&e2);
  ASSERT_TRUE(MergeConditions(f.table, conditions));
  ASSERT_EQ(conditions.Count(), 3);
  EXPECT_EQ(&conditions[0], condition);
  EXPECT_EQ(conditions[0].KeyBuffer, key);
  EXPECT_EQ(conditions[1].Expression, &e1);
  EXPECT_EQ(conditions[2].Expression, &e2);
}

// A condition derived from an expression may be dropped when the scan does not use it, since
// the expression still tests it.  Two bounds that merge into an equality make a stronger
// condition than the derived one alone: unless both were derived, it must stay.
TEST(MergeConditions, AnEqualityMergedWithABoundOfNoExpressionIsNeverDropped) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  f.Insert({5, 1, std::nullopt});
  for (bool second_derived : {false, true}) {
    TSDBScanSearchConditionArray conditions;
    auto derived = f.Condition(ia, scGreaterOrEqual, {5, {}, {}}, 1);
    derived->FromExpression = true;
    auto bound = f.Condition(ia, scLessOrEqual, {5, {}, {}}, 1);
    bound->FromExpression = second_derived;
    conditions.AddOwned(std::move(derived));
    conditions.AddOwned(std::move(bound));
    ASSERT_TRUE(MergeConditions(f.table, conditions));
    ASSERT_EQ(conditions.Count(), 1);
    EXPECT_EQ(conditions[0].Comparison, scEqual);
    int32_t first = -1, second = -1;
    conditions.RemoveUnusedConditions(first, second);
    EXPECT_EQ(conditions.Count(), second_derived ? 0 : 1) << second_derived;
  }
}

TEST(MergeConditions, DuplicatesAreDroppedAndContradictionsLeaveTheArrayAlone) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  const int32_t iab = f.table.DeclareIndex("AB", {"A", "B"});
  f.Insert({5, 1, std::nullopt});
  TSDBScanSearchConditionArray conditions;
  conditions.AddOwned(f.Condition(ia, scGreater, {3, {}, {}}, 1));
  conditions.AddOwned(f.Condition(iab, scLess, {7, 2, {}}, 2));
  conditions.AddOwned(f.Condition(ia, scLess, {9, {}, {}}, 1));
  conditions.AddOwned(f.Condition(iab, scLess, {7, 2, {}}, 2));
  ASSERT_TRUE(MergeConditions(f.table, conditions));
  ASSERT_EQ(conditions.Count(), 3);  // (> 3, < 9) on A, one < (7, 2) on AB
  EXPECT_EQ(conditions[0].IndexID, ia);
  EXPECT_EQ(conditions[1].IndexID, ia);
  EXPECT_EQ(conditions[2].IndexID, iab);

  conditions.AddOwned(f.Condition(ia, scEqual, {12, {}, {}}, 1));
  EXPECT_FALSE(MergeConditions(f.table, conditions));
  EXPECT_EQ(conditions.Count(), 4);
}

// --- Condition arrays --------------------------------------------------------------------------

TEST(ScanConditionArray, RefusesBadItemsAndCopiesOwnKeys) {
  TSDBScanSearchConditionArray conditions;
  TSDBScanSearchCondition nothing;
  EXPECT_EQ(CodeOf([&] { conditions.AddCondition(nothing); }), 10388);
  const Raised bad_item = RaisedBy([&] { conditions.Delete(0); });
  EXPECT_EQ(bad_item.code, 10413);
  EXPECT_NE(bad_item.message.find("Invalid item number - ItemNo = 0, ItemCount = 0"),
            std::string::npos);
  EXPECT_EQ(CodeOf([&] { conditions.Delete(-1); }), 10413);
  uint8_t key[4] = {1, 2, 3, 4};
  TSDBScanSearchCondition shared(true);
  shared.KeyBuffer = key;
  shared.KeyBufferSize = 4;
  shared.IndexID = 7;
  conditions.AddCondition(shared);
  ASSERT_EQ(conditions.Count(), 1);
  EXPECT_NE(conditions[0].KeyBuffer, key);
  EXPECT_FALSE(conditions[0].KeyShared);
  EXPECT_EQ(std::memcmp(conditions[0].KeyBuffer, key, 4), 0);
  conditions.Delete(0);
  EXPECT_EQ(conditions.Count(), 0);
}

TEST(CollectConditions, RangeAndKeyConditions) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  std::vector<uint8_t> low = f.Encode({2, {}, {}}, f.cursor.WorkBufferSize);
  std::vector<uint8_t> high = f.Encode({8, {}, {}}, f.cursor.WorkBufferSize);
  f.cursor.RangeLowKey = low.data();
  f.cursor.RangeHighKey = high.data();
  f.cursor.RangeLowFieldCount = f.cursor.RangeHighFieldCount = 1;
  f.cursor.RangeLowExclusive = true;  // low exclusive, high inclusive
  TSDBScanSearchConditionArray conditions;
  EXPECT_EQ(CodeOf([&] { CollectConditions(f.cursor, conditions, nullptr, nullptr, true); }),
            10388);

  f.cursor.IndexID = ia;
  TSDBScanSearchConditionArray with_index;
  auto key = f.Condition(ia, scEqual, {4, {}, {}}, 1);
  CollectConditions(f.cursor, with_index, key.get(), nullptr, true);
  ASSERT_EQ(with_index.Count(), 3);
  EXPECT_EQ(with_index[0].Comparison, scEqual);
  EXPECT_EQ(with_index[1].Comparison, scGreater);
  EXPECT_EQ(with_index[2].Comparison, scLessOrEqual);

  key->IndexID = -1;
  TSDBScanSearchConditionArray refused;
  EXPECT_EQ(CodeOf([&] { CollectConditions(f.cursor, refused, key.get(), nullptr, true); }),
            20258);
}

// --- Searches --------------------------------------------------------------------------------

TEST(Search, ContradictoryConditionsReadNoRecord) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  for (int32_t i = 0; i < 20; ++i) f.Insert({i % 10, i, std::nullopt});
  FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
  e.Add(kA, '=', f.Encode({5, {}, {}}));
  e.Add(kA, '>', f.Encode({7, {}, {}}));
  const int64_t reads = f.table.Records().reads;
  for (int32_t order : {-1, ia}) {
    f.cursor.IndexID = order;
    EXPECT_EQ(f.Search(&e, true, true), -1);
  }
  EXPECT_EQ(f.table.Records().reads, reads);
  EXPECT_EQ(e.evaluations, 0);
  EXPECT_EQ(f.table.Index(ia).scan_steps, 0);
  EXPECT_EQ(e.Active().size(), 2u);
}

TEST(Search, EqualityOnAUniqueOneColumnIndexStopsAtTheFirstEntry) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"}, /*unique=*/true);
  f.table.DeclareIndex("B", {"B"});
  for (int32_t i = 0; i < 50; ++i) f.Insert({i, i % 3, std::nullopt});
  FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
  e.Add(kA, '=', f.Encode({17, {}, {}}));
  e.Add(kB, '=', f.Encode({{}, 2, {}}));
  f.table.estimate_override = 0;  // every index looks free: only the direct choice picks A
  const int64_t reads = f.table.Records().reads;
  EXPECT_EQ(f.Search(&e, true, true), 17);
  EXPECT_EQ(f.table.Index(ia).scan_steps, 1);
  EXPECT_LE(f.table.Records().reads - reads, 1);
  EXPECT_EQ(e.ActiveSet().size(), 2u);
}

TEST(Search, ACheaperFullScanBeatsAnIndex) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  for (int32_t i = 0; i < 200; ++i) f.Insert({i % 4, i, std::nullopt});
  FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
  e.Add(kA, 'g', f.Encode({0, {}, {}}));  // every record is in the index range
  e.Add(kB, '>', f.Encode({{}, 9, {}}));   // a test that needs the record

  TSDBScanSearchConditionArray conditions;
  conditions.AddExpression(&e);
  conditions.PrepareIndexes(f.table.indexes.IndexDefs, 0);
  ASSERT_TRUE(MergeConditions(f.table, conditions));
  int32_t first = 0, second = 0;
  f.table.search_page_size = 64;
  ChooseScan(f.table, 0, conditions, -1, nullptr, true, nullptr, first, second);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(second, -1);

  f.table.estimate_override = 3;  // a narrow range: the index wins
  ChooseScan(f.table, 0, conditions, -1, nullptr, true, nullptr, first, second);
  EXPECT_EQ(conditions[first].IndexID, ia);
  f.table.estimate_override.reset();

  const std::vector<int64_t> found = f.Walk(&e, true);
  EXPECT_EQ(found.size(), 190u);
  EXPECT_EQ(f.table.Index(ia).scan_steps, 0);
}

// An equality over a narrower key bounds a range both ways: with an upper bound over a wider
// key it starts the range; two bounds on the same side never make a pair.
TEST(ChooseScan, PairsAnEqualityWithABoundAndNeverTwoUpperBounds) {
  SearchFixture f;
  const int32_t iab = f.table.DeclareIndex("AB", {"A", "B"});
  for (int32_t i = 0; i < 30; ++i) f.Insert({i % 5, i % 4, std::nullopt});
  f.table.estimate_override = 1;
  TSDBScanSearchConditionArray pair;
  pair.AddOwned(f.Condition(iab, scEqual, {3, {}, {}}, 1));
  pair.AddOwned(f.Condition(iab, scLess, {3, 2, {}}, 2));
  int32_t first = -1, second = -1;
  for (bool forward : {true, false}) {
    ChooseScan(f.table, 0, pair, -1, nullptr, forward, nullptr, first, second);
    EXPECT_EQ(first, forward ? 0 : 1);
    EXPECT_EQ(second, forward ? 1 : 0);
  }
  TSDBScanSearchConditionArray uppers;
  uppers.AddOwned(f.Condition(iab, scLessOrEqual, {3, 2, {}}, 2));
  uppers.AddOwned(f.Condition(iab, scLess, {4, {}, {}}, 1));
  ChooseScan(f.table, 0, uppers, -1, nullptr, true, nullptr, first, second);
  EXPECT_NE(first, -1);
  EXPECT_EQ(second, -1);

  // A key search for A = 3 on a cursor whose range ends below (3, 2).
  f.table.estimate_override.reset();
  f.cursor.IndexID = iab;
  std::vector<uint8_t> high = f.Encode({3, 2, {}}, f.cursor.WorkBufferSize);
  f.cursor.RangeHighKey = high.data();
  f.cursor.RangeHighFieldCount = 2;
  f.cursor.RangeHighExclusive = true;
  auto key = f.Condition(iab, scEqual, {3, {}, {}}, 1);
  std::vector<int64_t> found;
  int64_t slot = f.Search(nullptr, true, true, key.get());
  while (slot != -1 && found.size() < 40) {
    found.push_back(slot);
    f.cursor.RecordID = IdAt(slot);
    f.cursor.BOF = false;
    slot = f.Search(nullptr, false, true, key.get());
  }
  // A = 3 holds for slots 3, 8, 13, 18, 23, 28 with B = 3, 0, 1, 2, 3, 0.
  EXPECT_EQ(found, (std::vector<int64_t>{8, 28, 13}));
}

// Both ends of one range of the cursor's order index (a LIKE prefix) are taken without
// weighing, in the scan's direction, even where the costs would prefer a pass over the whole
// index; a range of another index is still weighed.
TEST(ChooseScan, BothEndsOfARangeOfTheOrderIndexAreTakenWithoutCosts) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  const int32_t ib = f.table.DeclareIndex("B", {"B"});
  for (int32_t i = 0; i < 40; ++i) f.Insert({i % 8, i, std::nullopt});
  f.table.search_page_size = 1;  // a record costs more than a page: a full pass is cheaper
  struct Case {
    int32_t index;
    int32_t order_index;
    bool forward;
    bool weighed;
  };
  const std::vector<Case> cases = {
      {ia, ia, true, false}, {ia, ia, false, false}, {ib, ia, true, true}, {ia, -1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.order_index) + " " +
                 std::to_string(c.forward));
    const bool on_a = c.index == ia;
    TSDBScanSearchConditionArray pair;
    pair.AddOwned(f.Condition(c.index, scLess,
                              on_a ? Row{5, {}, {}} : Row{{}, 30, {}}, 1));
    pair.AddOwned(f.Condition(c.index, scGreaterOrEqual,
                              on_a ? Row{2, {}, {}} : Row{{}, 10, {}}, 1));
    const int64_t estimates = f.table.Index(c.index).estimates;
    int32_t first = -1, second = -1;
    ChooseScan(f.table, 0, pair, c.order_index, nullptr, c.forward, nullptr, first, second);
    EXPECT_EQ(f.table.Index(c.index).estimates > estimates, c.weighed);
    if (c.weighed) continue;
    // The lower bound starts a forward scan, the upper one a backward scan.
    EXPECT_EQ(first, c.forward ? 1 : 0);
    EXPECT_EQ(second, c.forward ? 0 : 1);
  }
}

TEST(PrepareIndexes, EqualitiesOnFollowingColumnsJoinTheCondition) {
  SearchFixture f;
  const int32_t iab = f.table.DeclareIndex("AB", {"A", "B"});
  f.Insert({1, 2, std::nullopt});
  FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
  e.Add(kB, '=', f.Encode({{}, 2, {}}));
  e.Add(kA, '=', f.Encode({1, {}, {}}));
  TSDBScanSearchConditionArray conditions;
  conditions.AddExpression(&e);
  conditions.PrepareIndexes(f.table.indexes.IndexDefs, 0);
  ASSERT_EQ(conditions.Count(), 2);
  EXPECT_EQ(conditions[1].IndexID, iab);
  EXPECT_EQ(conditions[1].KeyFieldCount, 2);
  EXPECT_EQ(conditions[1].ReplacedNodes.size(), 2u);
  EXPECT_TRUE(KeyConditionHolds(f.table, conditions[1], f.table.Records().Data(0)));

  // Taken out while the index drives the scan, given back (at the end) afterwards.
  conditions.ApplyToExpressions(1, -1);
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_FALSE(NeedsRecordRead(conditions, 1, -1, nullptr));
  conditions.RestoreExpressions(1, -1);
  EXPECT_EQ(e.Active().size(), 2u);
}

// A lookup of one key on a cursor without an index resumes after the current record's entry;
// when the current record no longer carries the key, the records with the key that follow it
// in storage order are still found.
TEST(Search, SingleKeyLookupFromARecordWithAnotherKey) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  for (int32_t i = 0; i < 100; ++i) f.Insert({i % 50, i, std::nullopt});
  FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
  e.Add(kA, '=', f.Encode({5, {}, {}}));
  f.cursor.BOF = false;
  for (int64_t from : {int64_t{5}, int64_t{7}, int64_t{30}}) {
    f.cursor.RecordID = IdAt(from);
    EXPECT_EQ(f.Search(&e, false, true), 55) << from;
    EXPECT_EQ(f.Search(&e, false, false), from == 5 ? -1 : 5) << from;
  }
  f.table.Records().Remove(30);  // the current record is gone
  f.cursor.RecordID = IdAt(30);
  EXPECT_EQ(f.Search(&e, false, true), 55);
  EXPECT_GT(f.table.scans_in_storage_order, 0);
  EXPECT_GT(f.table.Index(ia).scan_steps, 0);
}

// Without a cursor index a covered filter is answered in storage order, and once a pass from
// the edge has marked every match, further moves come from the bitmap alone.
TEST(Search, AFullPassFromTheEdgeCompletesTheBitmap) {
  SearchFixture f;
  const int32_t ib = f.table.DeclareIndex("B", {"B"});
  for (int32_t i = 0; i < 100; ++i) f.Insert({i, i % 25, std::nullopt});
  FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
  e.Add(kB, '>', f.Encode({{}, 22, {}}));
  TSDBRecordBitmap bitmap(&f.table);
  EXPECT_EQ(f.Search(&e, true, true, nullptr, &bitmap), 23);
  EXPECT_TRUE(bitmap.IsComplete());
  const int64_t reads = f.table.Records().reads, steps = f.table.Index(ib).scan_steps;
  const std::vector<int64_t> found = f.Walk(&e, true, &bitmap);
  EXPECT_EQ(found, (std::vector<int64_t>{23, 24, 48, 49, 73, 74, 98, 99}));
  EXPECT_EQ(f.table.Records().reads, reads);
  EXPECT_EQ(f.table.Index(ib).scan_steps, steps);
}

// Scanning another index than the cursor's needs the current record's place in the cursor's
// index.
TEST(Search, OtherIndexScanRefusesACurrentRecordItCannotPlace) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  f.table.DeclareIndex("B", {"B"});
  for (int32_t i = 0; i < 100; ++i) f.Insert({i, i % 50, std::nullopt});
  FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
  e.Add(kB, '=', f.Encode({{}, 7, {}}));
  f.cursor.IndexID = ia;
  f.cursor.BOF = false;
  f.cursor.RecordID = IdAt(10);
  EXPECT_EQ(f.Search(&e, false, true), 57);
  EXPECT_EQ(f.Search(&e, false, false), 7);
  EXPECT_GT(f.table.scans_of_other_index, 0);
  f.table.Records().Remove(10);
  const Raised gone = RaisedBy([&] { f.Search(&e, false, true); });
  EXPECT_EQ(gone.code, 10387);
  EXPECT_NE(gone.message.find("Cannot find record position in index " + std::to_string(ia) +
                              ", RecordID = 20 7"),
            std::string::npos);
  EXPECT_FALSE(f.table.LockHeld());
  EXPECT_EQ(e.Active().size(), 1u);
}

TEST(Search, AMoveThroughAnotherIndexFillsTheBitmapForTheMovesAfterIt) {
  // The scan of another index runs its whole range whatever record it starts from: a move from
  // a record fills the cursor's bitmap too, so the moves after it need not run the range again.
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  f.table.DeclareIndex("B", {"B"});
  for (int32_t i = 0; i < 100; ++i) f.Insert({i, i % 50, std::nullopt});
  FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
  e.Add(kB, '=', f.Encode({{}, 7, {}}));
  f.cursor.IndexID = ia;
  f.cursor.BOF = false;
  f.cursor.RecordID = IdAt(10);
  TSDBRecordBitmap bitmap(&f.table);
  EXPECT_EQ(f.Search(&e, false, true, nullptr, &bitmap), 57);
  ASSERT_TRUE(bitmap.IsComplete());
  EXPECT_EQ(f.Marked(bitmap, &f.table.Index(ia)),
            (std::vector<TSDBRecordID>{IdAt(7), IdAt(57)}));
  const int scans = f.table.scans_of_other_index;
  f.cursor.RecordID = IdAt(57);
  EXPECT_EQ(f.Search(nullptr, false, true, nullptr, &bitmap), -1);
  EXPECT_EQ(f.Search(nullptr, false, false, nullptr, &bitmap), 7);
  EXPECT_EQ(f.table.scans_of_other_index, scans);
}

TEST(Search, ExpressionsGetTheirTestsBackWhenTheScanFails) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  for (int32_t i = 0; i < 10; ++i) f.Insert({i, i, std::nullopt});
  FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
  e.Add(kA, '=', f.Encode({4, {}, {}}));
  e.Add(kB, '>', f.Encode({{}, 1, {}}));
  f.cursor.FilterCallback = [](const uint8_t*, void*) -> bool {
    throw std::runtime_error("filter failed");
  };
  f.cursor.IndexID = ia;
  EXPECT_THROW(f.Search(&e, true, true), std::runtime_error);
  EXPECT_FALSE(f.table.LockHeld());
  EXPECT_EQ(e.Active().size(), 2u);
}

TEST(Search, DistinctCursorSkipsRecordsWithTheSameKey) {
  SearchFixture f;
  const int32_t ia = f.table.DeclareIndex("A", {"A"});
  for (int32_t i = 0; i < 12; ++i) f.Insert({i % 4, i, std::nullopt});
  f.cursor.IndexID = ia;
  f.cursor.DistinctFieldCount = 1;
  std::vector<int32_t> keys;
  int64_t slot = f.Search(nullptr, true, true);
  while (slot != -1 && keys.size() < 20) {
    int32_t a;
    std::memcpy(&a, f.table.Records().Data(slot) + f.table.fields.FieldDefs.GetItem(kA)->BufferOffset, 4);
    keys.push_back(a);
    std::vector<uint8_t> prior(f.table.Records().Data(slot),
                               f.table.Records().Data(slot) + f.RecordSize());
    prior.resize(static_cast<size_t>(f.cursor.RecordBufferSize));
    f.cursor.PriorRecordBuffer = prior.data();
    f.cursor.RecordID = IdAt(slot);
    f.cursor.BOF = f.cursor.EOF_ = false;
    slot = f.Search(nullptr, false, true);
    f.cursor.PriorRecordBuffer = nullptr;
  }
  EXPECT_EQ(keys, (std::vector<int32_t>{0, 1, 2, 3}));

  // Filling the bitmap keeps the first record of each key.
  TSDBRecordBitmap bitmap(&f.table);
  f.cursor.BOF = true;
  EXPECT_EQ(f.Search(nullptr, true, true, nullptr, &bitmap, true), -1);
  EXPECT_TRUE(bitmap.IsComplete());
  EXPECT_EQ(static_cast<size_t>(bitmap.Count()), 4u);
}

// Random tables and random conditions: every search the planner runs through an index answers
// exactly the records a brute-force scan finds, in the cursor's order, in both directions, when
// filling a bitmap and when answering from it.
TEST(Search, IndexSearchesMatchBruteForce) {
  std::mt19937 rng(20261212);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> words = {Thai("กา"),  Thai("ขา"),   Thai("เก"), Thai("ไก่"),
                                          Thai("น้ำ"), Thai("ก่า"), "abc",        "ABC"};
  auto random_int = [&](int range) -> std::optional<int32_t> {
    if (pick(6) == 0) return std::nullopt;
    return pick(range);
  };
  auto random_text = [&]() -> std::optional<std::string> {
    if (pick(6) == 0) return std::nullopt;
    return words[static_cast<size_t>(pick(static_cast<int>(words.size())))];
  };
  const char ops[] = {'=', '<', '>', 'l', 'g', 'N', 'n', '='};
  int64_t storage_scans = 0, order_scans = 0, other_scans = 0, searches = 0;

  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    SearchFixture f;
    const int32_t ia = f.table.DeclareIndex("IA", {"A"});
    const int32_t iab = f.table.DeclareIndex("IAB", {"A", "B"});
    const int32_t it = f.table.DeclareIndex("IT", {"T"});
    const int rows = 1 + pick(40);
    for (int r = 0; r < rows; ++r) f.Insert({random_int(5), random_int(4), random_text()});
    for (int d = pick(6); d > 0; --d) {
      const int64_t s = pick(rows);
      if (f.table.Records().Alive(s) && f.table.Records().RecordCount() > 1)
        f.table.Records().Remove(s);
    }
    f.table.search_page_size = pick(2) == 0 ? 64 : 4096;
    // Indexes that say they keep whole keys have a pass through another index order its
    // matches by their keys where none tie.
    for (int32_t id : {ia, iab, it}) f.table.Index(id).whole_keys = pick(2) == 0;
    const int32_t order_ids[] = {-1, ia, iab, it};
    f.cursor.IndexID = order_ids[pick(4)];

    FakeExpression e(&f.table.fields.FieldDefs, f.RecordSize());
    for (int terms = pick(4); terms > 0; --terms) {
      const int32_t field = pick(3);
      const Row value{pick(5), pick(4), words[static_cast<size_t>(pick(static_cast<int>(words.size())))]};
      e.Add(field, ops[pick(8)], f.Encode(value));
    }
    const bool as_filter = pick(3) == 0;
    if (as_filter) f.cursor.ExtraFilterExpression = &e;
    ISDBExpression* expression = as_filter ? nullptr : &e;
    if (pick(5) == 0)
      f.cursor.FilterCallback = [](const uint8_t* buffer, void*) {
        return !GetFieldNullFlag(buffer, kT);
      };

    std::vector<uint8_t> low, high;
    FakeIndex* order = f.cursor.IndexID != -1 ? &f.table.Index(f.cursor.IndexID) : nullptr;
    // Ranges over one or two columns meet equalities on the first column: keys of different
    // widths that tie on their common prefix.
    if (order != nullptr && (pick(3) == 0 || f.cursor.IndexID == iab)) {
      const int32_t columns = order->IndexDef->GetColumnCount();
      if (pick(2) == 0) {
        low = f.Encode({random_int(5), random_int(4), random_text()}, f.cursor.WorkBufferSize);
        f.cursor.RangeLowKey = low.data();
        f.cursor.RangeLowFieldCount = 1 + pick(columns);
        f.cursor.RangeLowExclusive = pick(2) != 0;
      }
      if (pick(2) == 0) {
        high = f.Encode({random_int(5), random_int(4), random_text()}, f.cursor.WorkBufferSize);
        f.cursor.RangeHighKey = high.data();
        f.cursor.RangeHighFieldCount = 1 + pick(columns);
        f.cursor.RangeHighExclusive = pick(2) != 0;
      }
    }

    // Brute force: every live record, in the cursor's order, tested term by term.
    std::vector<int64_t> expected;
    std::vector<int64_t> order_slots;
    if (order != nullptr) {
      order_slots = order->Order();
    } else {
      for (int64_t s = 0; s < static_cast<int64_t>(f.table.Records().records.size()); ++s)
        if (f.table.Records().Alive(s)) order_slots.push_back(s);
    }
    for (int64_t s : order_slots) {
      const uint8_t* r = f.table.Records().Data(s);
      if (!e.HoldsAll(r)) continue;
      if (f.cursor.FilterCallback != nullptr && GetFieldNullFlag(r, kT)) continue;
      if (!low.empty()) {
        const int c = order->CompareRecordKeys(r, low.data(), f.cursor.RangeLowFieldCount);
        if (f.cursor.RangeLowExclusive ? c <= 0 : c < 0) continue;
      }
      if (!high.empty()) {
        const int c = order->CompareRecordKeys(r, high.data(), f.cursor.RangeHighFieldCount);
        if (f.cursor.RangeHighExclusive ? c >= 0 : c > 0) continue;
      }
      expected.push_back(s);
    }
    const auto terms_before = e.ActiveSet();

    const std::vector<int64_t> forward = f.Walk(expression, true);
    EXPECT_EQ(forward, expected);
    const std::vector<int64_t> backward = f.Walk(expression, false);
    EXPECT_EQ(backward, std::vector<int64_t>(expected.rbegin(), expected.rend()));
    EXPECT_EQ(e.ActiveSet(), terms_before);

    // A pass over every match (the terms as the cursor's filter) hands over what the moves
    // reach, in their order, whichever index it scans, each with its own record's bytes.
    {
      ISDBExpression* filter = f.cursor.ExtraFilterExpression;
      f.cursor.ExtraFilterExpression = &e;
      std::vector<int64_t> passed;
      int64_t wrong_bytes = 0;
      const bool read = VisitSearchMatches(
          f.table, f.cursor, [&](const uint8_t* record, const TSDBRecordID& id) {
            const int64_t at = FakeRecordManager::Pos(id);
            passed.push_back(at);
            if (!f.table.Records().Alive(at) ||
                std::memcmp(record, f.table.Records().Data(at),
                            static_cast<size_t>(f.RecordSize())) != 0)
              ++wrong_bytes;
          });
      EXPECT_EQ(wrong_bytes, 0);
      f.cursor.ExtraFilterExpression = filter;
      EXPECT_TRUE(read);
      EXPECT_EQ(passed, expected);
      EXPECT_FALSE(f.table.LockHeld());
      EXPECT_EQ(e.ActiveSet(), terms_before);
    }

    TSDBRecordBitmap bitmap(&f.table);
    EXPECT_EQ(f.Search(expression, true, true, nullptr, &bitmap, true), -1);
    EXPECT_TRUE(bitmap.IsComplete());
    std::vector<int64_t> in_bitmap;
    for (const TSDBRecordID& id : f.Marked(bitmap, order))
      in_bitmap.push_back(FakeRecordManager::Pos(id));
    if (order == nullptr) std::sort(expected.begin(), expected.end());
    EXPECT_EQ(in_bitmap, expected);
    // A complete bitmap answers the moves by itself.
    const int64_t reads = f.table.Records().reads;
    const std::vector<int64_t> from_bitmap = f.Walk(expression, true, &bitmap);
    EXPECT_EQ(from_bitmap, forward);
    if (order == nullptr) {
      EXPECT_EQ(f.table.Records().reads, reads);
    }
    EXPECT_EQ(e.ActiveSet(), terms_before);

    storage_scans += f.table.scans_in_storage_order;
    order_scans += f.table.scans_of_order_index;
    other_scans += f.table.scans_of_other_index;
    searches += 1;
    if (HasFailure()) break;
  }
  // The planner took every kind of index scan many times.
  EXPECT_GT(storage_scans, searches / 4) << order_scans << " " << other_scans;
  EXPECT_GT(order_scans, searches / 4);
  EXPECT_GT(other_scans, searches / 4);
}

}  // namespace
}  // namespace sdb
