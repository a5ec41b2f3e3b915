// Labels: index
#include "engine/storage/table/btree_record_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/platform/codepage.h"
#include "engine/platform/collation.h"
#include "engine/storage/pages/btree_page.h"
#include "engine/storage/pages/key_path.h"
#include "engine/storage/pages/memory_page_manager.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/pages/stored_record_id.h"
#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/local_cursor_factory.h"
#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/record_field_data.h"
#include "engine/storage/table/scan_condition.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/long_text_test_util.h"
#include "tests/engine/storage/pages/fake_page_store.h"
#include "tests/engine/storage/table/fake_engine.h"

namespace sdb {
namespace {

using testing::CodeOf;
using fake_engine::AddField;
using AT = TSDBAdvancedFieldType;
using Int = std::optional<int32_t>;  // an INTEGER value or NULL

constexpr int32_t kK = 0, kName = 1, kG = 2;

// A table of the test engine whose indexes are B-trees in a small-page store (216 data bytes:
// a few dozen integer keys per page, so a few hundred records make a three-level tree).
class BTreeTable : public fake_engine::FakeTable {
 public:
  using FakeTable::FakeTable;
  std::unique_ptr<TSDBIndex> CreateIndexObject(TSDBBaseIndexManager* manager) override {
    return std::make_unique<TSDBBTreeRecordIndex>(manager);
  }
};

class BTreeDatabase : public fake_engine::FakeDatabase {
 public:
  explicit BTreeDatabase(TSDBPageManager* pages) : pages_(pages) {}
  TSDBTableData* CreateTableData(TSDBCursor* cursor) override {
    auto table = std::make_unique<BTreeTable>(this);
    table->TableName = cursor->TableName;
    table->UsePages(pages_);
    return AddTableData(std::move(table));
  }

 private:
  TSDBPageManager* pages_;
};

// Order of an index on K: NULL first, then by value; equal keys by record id.
struct Entry {
  Int key;
  TSDBRecordID id;
};
bool KeyLess(const Int& a, const Int& b) {
  if (!a.has_value() || !b.has_value()) return !a.has_value() && b.has_value();
  return *a < *b;
}
bool EntryLess(const Entry& a, const Entry& b) {
  if (KeyLess(a.key, b.key)) return true;
  if (KeyLess(b.key, a.key)) return false;
  return a.id.PageNo < b.id.PageNo;
}
// The key of an entry against a condition's key, by code (1 =, 2 <, 3 >, 4 <=, 5 >=).
bool Satisfies(const Int& entry, int code, const Int& key) {
  const bool less = KeyLess(entry, key), greater = KeyLess(key, entry);
  switch (code) {
    case 1: return !less && !greater;
    case 2: return less;
    case 3: return greater;
    case 4: return !greater;
    case 5: return !less;
    default: return false;
  }
}

// A record id as an index entry stores it.
TSDBRecordID ToRecordIDForTest(const uint8_t* stored) {
  TSDBRecordID id;
  id.PageNo = TSDBStoredRecordID::PageNo(stored);
  id.RecordNo = TSDBStoredRecordID::RecordNo(stored);
  return id;
}

std::vector<TSDBRecordID> IdsOf(const std::vector<Entry>& entries) {
  std::vector<TSDBRecordID> ids;
  for (const Entry& e : entries) ids.push_back(e.id);
  return ids;
}

class BTreeIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pages_ = MakePages();
    db_ = std::make_unique<BTreeDatabase>(pages_.get());
    db_->ConnectSession(&session_);
    AddField(fields_, "K", AT::kInteger);
    AddField(fields_, "NAME", AT::kString, 30);
    AddField(fields_, "G", AT::kInteger);
    cursor_.TableName = "T";
    table_ = static_cast<BTreeTable*>(db_->GetTableData(&cursor_));
    table_->Define(fields_);
    cursor_.Attach(*table_, &session_);
    SetLocalCursorFactory(
        [this](TSDBBaseSession* s, std::string_view, TSDBTableData* t) -> std::unique_ptr<TSDBCursor> {
          ++readers_;
          auto reader = std::make_unique<fake_engine::FakeCursor>();
          reader->Attach(*t, s);
          return reader;
        });
  }
  void TearDown() override {
    SetLocalCursorFactory(nullptr);
    cursor_.Close();
    db_->DisconnectSession(&session_);
    ASSERT_TRUE(db_->IsUnused());
    db_.reset();
  }

  const TSDBFieldDefs& Defs() const { return table_->FieldManager->FieldDefs; }
  void Fill(uint8_t* buffer, Int k, const std::string& name, int32_t g = 0) {
    char text[31] = {};
    std::strncpy(text, name.c_str(), 30);
    SetRecordFieldData(kK, Defs(), k ? &*k : nullptr, buffer);
    SetRecordFieldData(kName, Defs(), text, buffer);
    SetRecordFieldData(kG, Defs(), &g, buffer);
  }
  TSDBRecordID Insert(Int k, const std::string& name = "x", int32_t g = 0) {
    Fill(cursor_.RecordBuffer, k, name, g);
    EXPECT_TRUE(table_->InsertRecord(&cursor_));
    return cursor_.RecordID;
  }
  void Update(const TSDBRecordID& id, Int k, const std::string& name = "x", int32_t g = 0) {
    cursor_.RecordID = id;
    Fill(cursor_.RecordBuffer, k, name, g);
    ASSERT_TRUE(table_->UpdateRecord(&cursor_));
  }
  void Delete(const TSDBRecordID& id) {
    cursor_.RecordID = id;
    ASSERT_TRUE(table_->DeleteRecord(&cursor_));
  }
  // The stored record of `id`.
  std::vector<uint8_t> Record(const TSDBRecordID& id) {
    auto& store = table_->Records();
    return store.records.at(static_cast<size_t>(fake_engine::FakeRecordManager::Pos(id)));
  }
  Int KeyOf(const uint8_t* buffer) {
    int32_t v = 0;
    if (!GetRecordFieldData(kK, Defs(), &v, buffer)) return std::nullopt;
    return v;
  }
  std::string NameOf(const uint8_t* buffer) {
    char text[31] = {};
    GetRecordFieldData(kName, Defs(), text, buffer);
    return text;
  }

  int32_t AddIndex(const std::vector<std::string>& columns, bool unique = false,
                   const std::vector<std::string>& directions = {}) {
    TSDBIndexDef def;
    def.Name = "BY";
    for (const std::string& c : columns) def.Name += "_" + c;
    std::vector<std::string> dirs = directions;
    dirs.resize(columns.size(), "ASC");
    def.SetColumns(columns, dirs, std::vector<std::string>(columns.size(), "CASE"));
    def.Unique = unique ? 255 : 0;
    table_->AddIndex(def, &cursor_);
    return def.ObjectID;
  }
  TSDBBTreeRecordIndex& Index(int32_t id) {
    return dynamic_cast<TSDBBTreeRecordIndex&>(*table_->GetIndex(id));
  }
  int32_t Session() const { return session_.SessionID; }

  // Entries in index order read by moving the cursor through the table.
  std::vector<Entry> Walk(int32_t index_id, bool forward) {
    cursor_.IndexID = index_id;
    cursor_.BOF = forward;
    cursor_.EOF_ = forward ? 0 : 1;
    std::vector<Entry> entries;
    while (table_->GetRecord(&cursor_, forward ? grmNext : grmPrior) == grrRecord)
      entries.push_back({KeyOf(cursor_.RecordBuffer), cursor_.RecordID});
    cursor_.IndexID = -1;
    return entries;
  }

  // A condition on the K index; `key` lives in a record buffer of the test.
  struct Condition {
    explicit Condition(BTreeIndexTest& t, int32_t index_id, int code, Int k)
        : buffer(static_cast<size_t>(t.Defs().GetRecordSize()), 0), condition(true) {
      t.Fill(buffer.data(), k, "");
      condition.Comparison = static_cast<TSDBScanComparison>(code);
      condition.KeyBuffer = buffer.data();
      condition.KeyBufferSize = static_cast<int32_t>(buffer.size());
      condition.KeyFieldCount = 1;
      condition.IndexID = index_id;
    }
    std::vector<uint8_t> buffer;
    TSDBScanSearchCondition condition;
  };

  // Record ids a range scan answers, from its edge or resumed after `resume_from`.
  std::vector<TSDBRecordID> Scan(int32_t index_id, bool forward, const Condition* start,
                                 const Condition* end,
                                 std::optional<TSDBRecordID> resume_from = std::nullopt) {
    TSDBBTreeRecordIndex& index = Index(index_id);
    std::unique_ptr<TSDBIndexScanState> state = index.CreateScanState();
    std::vector<TSDBRecordID> ids;
    std::vector<uint8_t> buffer(static_cast<size_t>(Defs().GetRecordSize()), 0);
    TSDBRecordID id;
    if (resume_from) {
      id = *resume_from;
      buffer = Record(id);
    }
    bool first = !resume_from.has_value();
    while (index.ScanNext(Session(), first, forward, start ? &start->condition : nullptr,
                          end ? &end->condition : nullptr, buffer.data(), id, state.get())) {
      first = false;
      ids.push_back(id);
      if (ids.size() > 100000) break;
    }
    return ids;
  }

  // Batches of random inserts, updates and deletes against a multimap of the K index; after
  // every batch the order, the counts and a few record numbers are compared.
  void RunRandomChanges(int batches, int ops, int32_t key_range) {
    const int32_t by_k = AddIndex({"K"});
    const int32_t by_name_desc = AddIndex({"NAME"}, false, {"DESC"});
    cursor_.PositionCache = std::make_unique<TSDBIndexPositionCache>();
    std::multimap<std::tuple<bool, int32_t>, TSDBRecordID> reference;  // (not NULL, value) -> id
    std::map<int32_t, std::tuple<bool, int32_t>> live;                  // page no -> key
    std::mt19937 random(2024);
    auto random_key = [&]() -> Int {
      if (random() % 10 == 0) return Int();
      return static_cast<int32_t>(random() % static_cast<unsigned>(key_range));
    };
    auto as_tuple = [](const Int& k) { return std::tuple<bool, int32_t>(k.has_value(), k.value_or(0)); };
    auto erase_ref = [&](const TSDBRecordID& id) {
      const auto key = live.at(id.PageNo);
      auto range = reference.equal_range(key);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == id) {
          reference.erase(it);
          break;
        }
      live.erase(id.PageNo);
    };
    auto pick = [&]() {
      auto it = live.begin();
      std::advance(it, static_cast<long>(random() % live.size()));
      return TSDBRecordID{it->first, fake_engine::kRecordNo};
    };

    for (int batch = 0; batch < batches; ++batch) {
      for (int op = 0; op < ops; ++op) {
        const unsigned what = random() % 10;
        if (live.empty() || what < 5) {
          const Int k = random_key();
          const TSDBRecordID id = Insert(k, "n" + std::to_string(random() % 30));
          reference.emplace(as_tuple(k), id);
          live[id.PageNo] = as_tuple(k);
        } else if (what < 8) {
          const TSDBRecordID id = pick();
          const Int k = random() % 3 == 0 ? KeyOf(Record(id).data()) : random_key();
          erase_ref(id);
          Update(id, k, "u" + std::to_string(random() % 30));
          reference.emplace(as_tuple(k), id);
          live[id.PageNo] = as_tuple(k);
        } else {
          const TSDBRecordID id = pick();
          erase_ref(id);
          Delete(id);
        }
      }
      // Order: by key, equal keys by record id; counts; numbering of a few records.
      std::vector<std::pair<std::tuple<bool, int32_t>, int32_t>> want;
      for (const auto& [key, id] : reference) want.emplace_back(key, id.PageNo);
      std::sort(want.begin(), want.end());
      const std::vector<Entry> walked = Walk(by_k, true);
      ASSERT_EQ(walked.size(), want.size()) << "batch " << batch;
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(as_tuple(walked[i].key), want[i].first) << "batch " << batch << " at " << i;
        ASSERT_EQ(walked[i].id.PageNo, want[i].second) << "batch " << batch << " at " << i;
      }
      std::vector<Entry> back = Walk(by_k, false);
      std::reverse(back.begin(), back.end());
      ASSERT_EQ(IdsOf(back), IdsOf(walked));
      for (size_t i = 0; i < walked.size(); i += 1 + walked.size() / 25) {
        const std::vector<uint8_t> record = Record(walked[i].id);
        ASSERT_EQ(Index(by_k).GetRecNo(Session(), walked[i].id, record.data()),
                  static_cast<int64_t>(i) + 1);
      }
      // The second index holds every record once, in descending name order.
      const std::vector<Entry> by_name = Walk(by_name_desc, true);
      ASSERT_EQ(by_name.size(), reference.size());
      for (size_t i = 1; i < by_name.size(); ++i)
        ASSERT_GE(NameOf(Record(by_name[i - 1].id).data()), NameOf(Record(by_name[i].id).data()));
    }
    // Deleting or moving an entry the index does not hold is refused.
    const TSDBRecordID id = pick();
    const std::vector<uint8_t> record = Record(id);
    cursor_.RecordID = id;
    std::memcpy(cursor_.RecordBuffer, record.data(), record.size());
    Index(by_k).DeleteRecordKey(&cursor_);
    EXPECT_EQ(CodeOf([&] { Index(by_k).DeleteRecordKey(&cursor_); }), 20027);
    std::vector<uint8_t> old_record = record;
    cursor_.OldRecordBuffer = old_record.data();
    Fill(cursor_.RecordBuffer, 999, "z");
    EXPECT_EQ(CodeOf([&] { Index(by_k).UpdateRecordKey(&cursor_); }), 20250);
    cursor_.OldRecordBuffer = nullptr;
  }

  // The store the indexes live in: small pages, so that trees grow deep.
  virtual std::unique_ptr<TSDBPageManager> MakePages() {
    return std::make_unique<testing::FakePageStore>(256, 40);
  }

  std::unique_ptr<TSDBPageManager> pages_;
  std::unique_ptr<BTreeDatabase> db_;
  TSDBBaseSession session_;
  TSDBFieldDefs fields_;
  BTreeTable* table_ = nullptr;
  fake_engine::FakeCursor cursor_;
  int32_t readers_ = 0;
};

// The memory engine's page store: 4096-byte pages without a header, changed in place.
class BTreeIndexMemoryPagesTest : public BTreeIndexTest {
 protected:
  std::unique_ptr<TSDBPageManager> MakePages() override {
    return std::make_unique<TSDBMemoryPageManager>();
  }
};

// --- Building and numbering ------------------------------------------------------------------

TEST_F(BTreeIndexTest, BuiltFromExistingRecordsNumbersAndPositionsAreInverse) {
  std::mt19937 random(11);
  std::vector<Entry> expected;
  for (int i = 0; i < 400; ++i) {
    const Int k = random() % 10 == 0 ? Int() : Int(static_cast<int32_t>(random() % 150));
    expected.push_back({k, Insert(k)});
  }
  const TSDBRecordID gone = expected[17].id;
  Delete(gone);
  expected.erase(expected.begin() + 17);
  std::sort(expected.begin(), expected.end(), EntryLess);

  const int32_t index_id = AddIndex({"K"});
  EXPECT_EQ(readers_, 1);  // built by reading through one local cursor
  TSDBBTreeRecordIndex& index = Index(index_id);

  TSDBKeyPath path;
  ASSERT_TRUE(index.First(Session(), path));
  EXPECT_GE(path.Depth, 3);  // root, nodes, leaves

  EXPECT_EQ(IdsOf(Walk(index_id, true)), IdsOf(expected));
  std::vector<Entry> backward = expected;
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(IdsOf(Walk(index_id, false)), IdsOf(backward));

  const int32_t per_page = index.GetEntriesPerPage();
  EXPECT_EQ(per_page, 216 / (5 + 4));
  for (size_t rank = 0; rank < expected.size(); ++rank) {
    const TSDBRecordID id = expected[rank].id;
    const std::vector<uint8_t> record = Record(id);
    ASSERT_EQ(index.GetRecNo(Session(), id, record.data()), static_cast<int64_t>(rank) + 1);
    TSDBRecordID at;
    index.GetRecordIDByRecNo(Session(), at, static_cast<int64_t>(rank) + 1);
    ASSERT_EQ(at, id) << rank;
    // The path's virtual position leads back to the same entry.
    ASSERT_TRUE(index.FindRecordPath(Session(), id, record.data(), &path));
    TSDBKeyPath from_number;
    from_number.SetFromVirtualRecNo(path.GetVirtualRecNo(per_page), per_page);
    index.GetRecordIDAtPath(Session(), &from_number, at);
    ASSERT_EQ(at, id) << rank;
  }
  // A record missing from the index, numbers outside the index.
  const std::vector<uint8_t> record = Record(gone);
  EXPECT_EQ(index.GetRecNo(Session(), gone, record.data()), -1);
  TSDBRecordID at;
  for (int64_t below : {0, -5}) {
    index.GetRecordIDByRecNo(Session(), at, below);
    EXPECT_EQ(at, expected.front().id);
  }
  EXPECT_EQ(CodeOf([&] {
              index.GetRecordIDByRecNo(Session(), at, static_cast<int64_t>(expected.size()) + 1);
            }),
            20075);
  // A path that leads past the tree's entries is refused, not followed.
  TSDBKeyPath wild;
  wild.SetFromVirtualRecNo(static_cast<int64_t>(per_page + 1) * (per_page + 1) * (per_page + 1) - 1,
                           per_page);
  EXPECT_EQ(CodeOf([&] { index.GetRecordIDAtPath(Session(), &wild, at); }), 20068);
}

TEST_F(BTreeIndexTest, EmptyIndexAndMissingRoot) {
  const int32_t index_id = AddIndex({"K"});
  EXPECT_EQ(readers_, 1);
  TSDBBTreeRecordIndex& index = Index(index_id);
  std::vector<uint8_t> buffer(static_cast<size_t>(Defs().GetRecordSize()), 0);
  TSDBGetRecordRequest request;
  request.Mode = grmNext;
  request.BOF = true;
  request.Buffer = buffer.data();
  index.GetRecord(Session(), request, nullptr, 0);
  EXPECT_EQ(request.Result, grrNotFound);
  request.Mode = grmCurrent;
  EXPECT_EQ(CodeOf([&] { index.GetRecord(Session(), request, nullptr, 0); }), 20053);
  TSDBRecordID id;
  EXPECT_EQ(CodeOf([&] { index.GetRecordIDByRecNo(Session(), id, 1); }), 20074);
  EXPECT_TRUE(Scan(index_id, true, nullptr, nullptr).empty());
  const Condition low(*this, index_id, 5, 1), high(*this, index_id, 2, 9);
  EXPECT_TRUE(Scan(index_id, true, &low, &high).empty());
  EXPECT_EQ(index.EstimateRangeCount(Session(), &low.condition, 10, &high.condition), 0);
  EXPECT_EQ(CodeOf([&] { index.CompareKeyPaths(nullptr, nullptr); }), 10384);
  EXPECT_EQ(CodeOf([&] { index.ClearDuplicateKeys(Session(), nullptr); }), 20076);
  EXPECT_EQ(CodeOf([&] { index.ScanNext(Session(), true, true, nullptr, nullptr, buffer.data(), id, nullptr); }),
            20077);

  // After a drop every tree operation names its own code.
  index.DropIndex(Session());
  struct Case {
    int32_t code;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {20119, [&] { index.DropIndex(Session()); }},
      {20120, [&] { index.EmptyIndex(Session()); }},
      {20123, [&] {
         request.Mode = grmNext;
         index.GetRecord(Session(), request, nullptr, 0);
       }},
      {20124, [&] { index.FindRecordPath(Session(), id, buffer.data(), nullptr); }},
      {20125, [&] { index.EstimateRangeCount(Session(), &low.condition, 5, &high.condition); }},
      {20127, [&] {
         cursor_.RecordID = id;
         index.InsertRecordKey(&cursor_);
       }},
      {20121, [&] { index.GetRecordIDByRecNo(Session(), id, 1); }},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.call), c.code);
}

TEST_F(BTreeIndexTest, RebuiltEmptiedAndDroppedTreesStayUsable) {
  std::vector<Entry> entries;
  for (int i = 0; i < 80; ++i) entries.push_back({Int(i % 13), Insert(i % 13)});
  std::sort(entries.begin(), entries.end(), EntryLess);
  TSDBBaseIndexManager& manager = *table_->IndexManager;
  const int32_t temp = manager.CreateTemporaryIndex(&cursor_, {"K"}, {"ASC"}, {"CASE"});
  EXPECT_EQ(IdsOf(Walk(temp, true)), IdsOf(entries));

  // A rebuild moves the root; an index object opened afresh afterwards finds the new one.
  const int32_t old_root = Index(temp).IndexDef->RootPageNo;
  Index(temp).RebuildIndex(&cursor_);
  table_->ApplyChanges(Session(), false);  // the old pages are gone for good
  EXPECT_NE(Index(temp).IndexDef->RootPageNo, old_root);
  manager.FreeIndexObject(temp);
  EXPECT_EQ(IdsOf(Walk(temp, true)), IdsOf(entries));

  // Emptied: no entries, the same root, and it takes new keys.
  const int32_t root = Index(temp).IndexDef->RootPageNo;
  manager.EmptyIndex(Session(), temp);
  EXPECT_TRUE(Walk(temp, true).empty());
  EXPECT_EQ(Index(temp).IndexDef->RootPageNo, root);
  const TSDBRecordID added = Insert(5);
  const std::vector<Entry> one = Walk(temp, true);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].id, added);

  manager.DropIndex(Session(), temp);
  EXPECT_EQ(manager.FindIndexObject(temp), nullptr);
  EXPECT_EQ(manager.IndexDefs.IndexOfObjectID(temp), -1);
  Insert(6);  // the remaining indexes (none) are kept without the dropped tree
}

// --- Moving in index order ----------------------------------------------------------------------

TEST_F(BTreeIndexTest, GetRecordStepsFromEdgesAndThroughThePositionCache) {
  const int32_t index_id = AddIndex({"K"});
  std::vector<Entry> expected;
  for (int i = 0; i < 120; ++i) {
    const Int k = static_cast<int32_t>((i * 37) % 50);
    expected.push_back({k, Insert(k)});
  }
  std::sort(expected.begin(), expected.end(), EntryLess);
  TSDBBTreeRecordIndex& index = Index(index_id);
  const int32_t stamp = table_->Records().Stamp();
  std::vector<uint8_t> buffer(static_cast<size_t>(Defs().GetRecordSize()), 0);

  // Edges: BOF + next is the first entry, EOF + prior the last; nothing lies beyond them.
  TSDBGetRecordRequest request;
  request.Buffer = buffer.data();
  request.Mode = grmPrior;
  request.BOF = true;
  index.GetRecord(Session(), request, nullptr, stamp);
  EXPECT_EQ(request.Result, grrBOF);
  EXPECT_TRUE(request.BOF);
  request = {};
  request.Buffer = buffer.data();
  request.Mode = grmNext;
  request.EOF_ = true;
  index.GetRecord(Session(), request, nullptr, stamp);
  EXPECT_EQ(request.Result, grrEOF);

  // Forward through a cache, then backward without one: the same entries.
  TSDBIndexPositionCache cache;
  std::vector<TSDBRecordID> forward, backward;
  request = {};
  request.Buffer = buffer.data();
  request.Mode = grmNext;
  request.BOF = true;
  for (;;) {
    index.GetRecord(Session(), request, &cache, stamp);
    if (request.Result != grrRecord) break;
    forward.push_back(request.RecordID);
    EXPECT_EQ(KeyOf(buffer.data()), KeyOf(Record(request.RecordID).data()));
    EXPECT_TRUE(cache.Matches(index_id, request.RecordID, stamp, &index));
  }
  EXPECT_EQ(request.Result, grrEOF);
  EXPECT_TRUE(request.EOF_);
  request.Mode = grmPrior;
  for (;;) {
    index.GetRecord(Session(), request, nullptr, stamp);
    if (request.Result != grrRecord) break;
    backward.push_back(request.RecordID);
  }
  EXPECT_EQ(request.Result, grrBOF);
  EXPECT_EQ(forward, IdsOf(expected));
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, forward);

  // A cache stored before a change is not used after it: the step starts from the record.
  request = {};
  request.Buffer = buffer.data();
  request.Mode = grmNext;
  request.RecordID = expected[5].id;
  std::memcpy(buffer.data(), Record(expected[5].id).data(), buffer.size());
  index.GetRecord(Session(), request, &cache, stamp);
  ASSERT_EQ(request.RecordID, expected[6].id);
  const TSDBRecordID inserted = Insert(*expected[5].key);
  std::vector<Entry> now = expected;
  now.push_back({expected[5].key, inserted});
  std::sort(now.begin(), now.end(), EntryLess);
  const int32_t new_stamp = table_->Records().Stamp();
  ASSERT_NE(new_stamp, stamp);
  Delete(expected[7].id);
  now.erase(std::find_if(now.begin(), now.end(), [&](const Entry& e) { return e.id == expected[7].id; }));
  const int32_t last_stamp = table_->Records().Stamp();
  request.Mode = grmNext;
  std::memcpy(buffer.data(), Record(request.RecordID).data(), buffer.size());
  index.GetRecord(Session(), request, &cache, last_stamp);
  const auto at = std::find_if(now.begin(), now.end(), [&](const Entry& e) { return e.id == expected[6].id; });
  ASSERT_NE(at, now.end());
  EXPECT_EQ(request.RecordID, (at + 1)->id);
}

// A cursor's walk steps inside a leaf from the ids its position cache holds of that leaf.  Each
// move of a script is checked against the index order itself, found by position: the walk
// reads what a descent for every move would.
TEST_F(BTreeIndexTest, ACursorWalkThroughItsCacheMatchesTheIndexOrderEveryWay) {
  const int32_t index_id = AddIndex({"K"});
  cursor_.PositionCache = std::make_unique<TSDBIndexPositionCache>();
  struct Case {
    const char* what;
    int rows;
  };
  const std::vector<Case> cases = {{"one row", 1}, {"a leaf's worth", 12}, {"three levels", 400}};
  std::vector<Entry> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keys with repeats, inserted out of order, on top of the rows of the case before.
    while (static_cast<int>(expected.size()) < c.rows) {
      const Int k = static_cast<int32_t>((expected.size() * 37) % 97);
      expected.push_back({k, Insert(k)});
    }
    std::sort(expected.begin(), expected.end(), EntryLess);
    TSDBKeyPath path;
    ASSERT_TRUE(Index(index_id).FindRecordPath(Session(), expected.back().id,
                                               Record(expected.back().id).data(), &path));
    if (c.rows == 400) {
      ASSERT_GE(path.Depth, 3);
    }
    const int n = static_cast<int>(expected.size());
    cursor_.IndexID = index_id;
    int at = -1;  // the reference position: -1 before the first, n after the last
    auto expect_at = [&](TSDBGetRecordResult result, const char* move) {
      SCOPED_TRACE(move);
      if (at < 0) {
        ASSERT_EQ(result, grrBOF);
      } else if (at >= n) {
        ASSERT_EQ(result, grrEOF);
      } else {
        ASSERT_EQ(result, grrRecord) << "at " << at;
        ASSERT_EQ(cursor_.RecordID, expected[static_cast<size_t>(at)].id) << "at " << at;
        ASSERT_EQ(KeyOf(cursor_.RecordBuffer), expected[static_cast<size_t>(at)].key);
      }
    };
    auto step = [&](bool forward) {
      if (forward ? at < n : at >= 0) at += forward ? 1 : -1;
      expect_at(table_->GetRecord(&cursor_, forward ? grmNext : grmPrior), "step");
    };
    auto go_to = [&](int position) {  // a bookmark: the record id, its record read
      at = position;
      cursor_.RecordID = expected[static_cast<size_t>(at)].id;
      cursor_.BOF = false;
      cursor_.EOF_ = false;
      expect_at(table_->GetRecord(&cursor_, grmCurrent), "bookmark");
    };
    // Forward from the start to past the end, back to before the start.
    cursor_.BOF = true;
    cursor_.EOF_ = false;
    for (int i = 0; i <= n; ++i) step(true);
    step(true);  // past the end it stays there
    for (int i = 0; i <= n + 1; ++i) step(false);
    // Mixed: runs both ways from bookmarks and from the edges, across leaf edges.
    std::mt19937 random(static_cast<uint32_t>(n));
    for (int run = 0; run < 40; ++run) {
      const unsigned how = random() % 4;
      if (how == 0) {
        cursor_.BOF = true;
        cursor_.EOF_ = false;
        at = -1;
      } else if (how == 1) {
        cursor_.BOF = false;
        cursor_.EOF_ = true;
        at = n;
      } else {
        go_to(static_cast<int>(random() % static_cast<unsigned>(n)));
      }
      const int length = static_cast<int>(random() % 30);
      for (int i = 0; i < length; ++i) step(random() % 3 != 0);
      if (HasFatalFailure()) return;
    }
    cursor_.IndexID = -1;
  }
}

// A change of the table between two moves of a walk is seen by the next move, though the
// cursor's cache holds the leaf it stands in; so is an entry the index took before anything
// was applied (the table changes keys before it writes the record).
TEST_F(BTreeIndexTest, AWalkSeesTheTableChangedBetweenTwoMoves) {
  const int32_t index_id = AddIndex({"K"});
  cursor_.PositionCache = std::make_unique<TSDBIndexPositionCache>();
  enum class Change { kInsertNext, kDeleteNext, kMoveNextAway, kMovePriorAhead, kIndexEntryAlone };
  struct Case {
    const char* what;
    Change change;
    bool forward;
  };
  const std::vector<Case> cases = {
      {"a record inserted next", Change::kInsertNext, true},
      {"the next record deleted", Change::kDeleteNext, true},
      {"the next record's key moved away", Change::kMoveNextAway, true},
      {"the record before given a key ahead, walking back", Change::kMovePriorAhead, false},
      {"an entry the index took alone, naming the first record", Change::kIndexEntryAlone, true},
  };
  std::vector<Entry> entries;
  for (int32_t i = 0; i < 200; ++i) entries.push_back({i * 10, Insert(i * 10)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::sort(entries.begin(), entries.end(), EntryLess);
    // Walk to the middle of a leaf with neighbours on both sides in it.
    cursor_.IndexID = index_id;
    cursor_.BOF = true;
    cursor_.EOF_ = false;
    size_t at = 0;
    for (;; ++at) {
      ASSERT_EQ(table_->GetRecord(&cursor_, grmNext), grrRecord);
      ASSERT_EQ(cursor_.RecordID, entries[at].id);
      const auto* cache = cursor_.PositionCache->AsPositionCache();
      const TSDBKeyPath::Level& leaf = cache->KeyPath->At(cache->KeyPath->Depth - 1);
      if (at > 40 && leaf.EntryNo > 1 && leaf.EntryNo + 2 < leaf.EntryCount) break;
    }
    const TSDBRecordID here = cursor_.RecordID;
    const Int key = entries[at].key;
    const TSDBRecordID named = entries.front().id;
    switch (c.change) {
      case Change::kInsertNext:
        entries.push_back({*key + 1, Insert(*key + 1)});
        break;
      case Change::kDeleteNext:
        Delete(entries[at + 1].id);
        entries.erase(entries.begin() + static_cast<long>(at + 1));
        break;
      case Change::kMoveNextAway:
        Update(entries[at + 1].id, 100000);
        entries[at + 1].key = 100000;
        break;
      case Change::kMovePriorAhead:
        Update(entries[at - 1].id, *key + 1);
        entries[at - 1].key = *key + 1;
        break;
      case Change::kIndexEntryAlone:
        Fill(cursor_.RecordBuffer, *key + 1, "x");
        cursor_.RecordID = named;
        Index(index_id).InsertRecordKey(&cursor_);
        entries.push_back({*key + 1, named});
        break;
    }
    std::sort(entries.begin(), entries.end(), EntryLess);
    // The cursor stands where it stood, its record read again.
    cursor_.RecordID = here;
    std::memcpy(cursor_.RecordBuffer, Record(here).data(), Record(here).size());
    const auto pos = static_cast<size_t>(
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == here; }) -
        entries.begin());
    for (size_t i = 1; i <= 3; ++i) {
      ASSERT_EQ(table_->GetRecord(&cursor_, c.forward ? grmNext : grmPrior), grrRecord);
      EXPECT_EQ(cursor_.RecordID, entries[c.forward ? pos + i : pos - i].id) << "step " << i;
    }
    cursor_.IndexID = -1;
    if (c.change == Change::kIndexEntryAlone) {  // the entry goes again
      Fill(cursor_.RecordBuffer, *key + 1, "x");
      cursor_.RecordID = named;
      Index(index_id).DeleteRecordKey(&cursor_);
      entries.erase(std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.id == named && e.key == *key + 1;
      }));
    }
  }
}

// Another process's commit between two steps of a walk or scan: the record ids of the two
// entries after `at` in its leaf are exchanged (two keys swapped) in the stored page, which gets
// a new version.  PutBack is the commit that restores them.
enum class Span { kNone, kEndedAndBegun, kHeldThroughout };
struct SpanCase {
  const char* what;
  Span span;
  bool sees_commit;
};
const std::vector<SpanCase> kSpanCases = {
    {"no span", Span::kNone, true},
    {"the span ended and another began", Span::kEndedAndBegun, true},
    {"one span held throughout", Span::kHeldThroughout, false},
};

class LeafEntriesSwapped {
 public:
  LeafEntriesSwapped(testing::FakePageStore& store, TSDBPageManager& pages,
                     TSDBBTreeRecordIndex& index, int32_t session, const TSDBKeyPath::Level& at)
      : stored_(store.stored.at(at.PageNo)) {
    TSDBBTreePage anchor(&pages, index.KeyRef.get());
    std::unique_ptr<TSDBBTreePage> leaf = anchor.GetChildPage(session, at.PageNo);
    const auto offset = [&](int32_t entry) {
      return static_cast<size_t>(leaf->GetEntryRef(entry) - leaf->GetData()) +
             static_cast<size_t>(store.PageHeaderSize);
    };
    a_ = offset(at.EntryNo + 1);
    b_ = offset(at.EntryNo + 2);
    TSDBBTreePage::PutChildPage(leaf);
    ref_a_.assign(stored_.begin() + static_cast<long>(a_),
                  stored_.begin() + static_cast<long>(a_ + TSDBStoredRecordID::kSize));
    was_next = ToRecordIDForTest(stored_.data() + a_);
    was_after = ToRecordIDForTest(stored_.data() + b_);
    std::memmove(stored_.data() + a_, stored_.data() + b_, TSDBStoredRecordID::kSize);
    std::memcpy(stored_.data() + b_, ref_a_.data(), ref_a_.size());
    SetPageHeaderVersion(stored_.data(), PageHeaderVersion(stored_.data()) + 1);
  }
  void PutBack() {
    std::memcpy(stored_.data() + b_, stored_.data() + a_, TSDBStoredRecordID::kSize);
    std::memcpy(stored_.data() + a_, ref_a_.data(), ref_a_.size());
    SetPageHeaderVersion(stored_.data(), PageHeaderVersion(stored_.data()) + 1);
  }

  TSDBRecordID was_next, was_after;

 private:
  std::vector<uint8_t>& stored_;
  size_t a_ = 0, b_ = 0;
  std::vector<uint8_t> ref_a_;
};

// On a file other processes write, a walk's step reads its leaf again unless one stable span
// kept the pages since the leaf was read: a commit of another process between two moves (the
// user's pause, no lock held) is seen.
TEST_F(BTreeIndexTest, AWalkStepSeesALeafRewrittenElsewhereUnlessOneSpanKeepsIt) {
  auto& store = static_cast<testing::FakePageStore&>(*pages_);
  const int32_t index_id = AddIndex({"K"});
  for (int32_t k = 0; k < 200; ++k) Insert(k);
  table_->ApplyChanges(Session(), false);
  store.MultiUser = true;
  store.versions_readable = true;
  TSDBBTreeRecordIndex& index = Index(index_id);
  cursor_.PositionCache = std::make_unique<TSDBIndexPositionCache>();
  int lock = 0;

  for (const SpanCase& c : kSpanCases) {
    SCOPED_TRACE(c.what);
    std::optional<TSDBStableSpan> span;
    if (c.span != Span::kNone) span.emplace(store, &lock);
    // Walk on into a leaf with two more entries after the cursor's, stepped into from its
    // neighbour (so that the leaf's ids are read).
    cursor_.IndexID = index_id;
    cursor_.BOF = true;
    cursor_.EOF_ = false;
    int steps = 0;
    TSDBKeyPath::Level at;
    for (;; ++steps) {
      ASSERT_EQ(table_->GetRecord(&cursor_, grmNext), grrRecord);
      const auto* cache = cursor_.PositionCache->AsPositionCache();
      at = cache->KeyPath->At(cache->KeyPath->Depth - 1);
      if (steps > 30 && at.EntryNo > 0 && at.EntryNo + 2 < at.EntryCount) break;
    }

    // The other process swaps the records of the next two entries (two keys exchanged).
    LeafEntriesSwapped swapped(store, *pages_, index, Session(), at);
    const TSDBRecordID was_next = swapped.was_next, was_after = swapped.was_after;

    if (c.span == Span::kEndedAndBegun) {
      span.reset();
      span.emplace(store, &lock);
    }
    std::vector<TSDBRecordID> got;
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(table_->GetRecord(&cursor_, grmNext), grrRecord);
      got.push_back(cursor_.RecordID);
    }
    const std::vector<TSDBRecordID> want =
        c.sees_commit ? std::vector<TSDBRecordID>{was_after, was_next}
                      : std::vector<TSDBRecordID>{was_next, was_after};
    EXPECT_EQ(got, want);
    span.reset();
    cursor_.IndexID = -1;
    swapped.PutBack();  // seen again by the next case's first read
  }
}

// --- Range scans ------------------------------------------------------------------------------------

TEST_F(BTreeIndexTest, RangeScansInBothDirectionsMatchTheOrderedReference) {
  const int32_t index_id = AddIndex({"K"});
  std::mt19937 random(5);
  std::vector<Entry> entries;
  for (int i = 0; i < 300; ++i) {
    const Int k = random() % 12 == 0 ? Int() : Int(static_cast<int32_t>(random() % 40));
    entries.push_back({k, Insert(k)});
  }
  std::sort(entries.begin(), entries.end(), EntryLess);

  // The example of the contract: keys from 10 to 19, ascending, and descending backward.
  {
    const Condition from(*this, index_id, 5, 10), to(*this, index_id, 2, 20);
    std::vector<TSDBRecordID> want;
    for (const Entry& e : entries)
      if (e.key && *e.key >= 10 && *e.key < 20) want.push_back(e.id);
    EXPECT_EQ(Scan(index_id, true, &from, &to), want);
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(Scan(index_id, false, &to, &from), want);
  }

  // Starts of each kind with matching ends, both directions, keys with runs and NULLs.
  struct Shape {
    int start;
    int end;  // 0: none
  };
  const std::vector<Shape> forward_shapes = {{1, 0}, {3, 0}, {5, 0}, {2, 0}, {4, 0},
                                             {3, 2}, {3, 4}, {5, 2}, {5, 4}};
  for (int round = 0; round < 12; ++round) {
    for (const bool forward : {true, false}) {
      for (const Shape& shape : forward_shapes) {
        // Backward scans mirror the codes: a start is an upper bound, an end a lower one.
        auto mirror = [forward](int code) {
          if (forward || code == 0 || code == 1) return code;
          return code == 2 ? 3 : code == 3 ? 2 : code == 4 ? 5 : 4;
        };
        const int start_code = mirror(shape.start), end_code = mirror(shape.end);
        Int a = round == 0 ? Int() : Int(static_cast<int32_t>(random() % 44) - 2);
        Int b = Int(static_cast<int32_t>(random() % 44) - 2);
        if (end_code != 0 && (forward ? KeyLess(b, a) : KeyLess(a, b))) std::swap(a, b);
        const Condition start(*this, index_id, start_code, a);
        std::optional<Condition> end;
        if (end_code != 0) end.emplace(*this, index_id, end_code, b);
        std::vector<TSDBRecordID> want;
        for (const Entry& e : entries)
          if (Satisfies(e.key, start_code, a) && (end_code == 0 || Satisfies(e.key, end_code, b)))
            want.push_back(e.id);
        if (!forward) std::reverse(want.begin(), want.end());
        const auto got = Scan(index_id, forward, &start, end ? &*end : nullptr);
        ASSERT_EQ(got, want) << "start " << start_code << " end " << end_code << " forward "
                             << forward << " round " << round;

        // Resumed after records before, inside and after the range, and after the very first
        // and last entries of the index.
        std::vector<size_t> probes = {0, entries.size() - 1, random() % entries.size(),
                                      random() % entries.size()};
        for (const size_t p : probes) {
          const TSDBRecordID from = entries[p].id;
          std::vector<TSDBRecordID> rest;
          for (const TSDBRecordID& id : want) {
            const auto pos = std::find_if(entries.begin(), entries.end(),
                                          [&](const Entry& e) { return e.id == id; }) -
                             entries.begin();
            if (forward ? pos > static_cast<long>(p) : pos < static_cast<long>(p))
              rest.push_back(id);
          }
          ASSERT_EQ(Scan(index_id, forward, &start, end ? &*end : nullptr, from), rest)
              << "resumed at " << p << " start " << start_code << " end " << end_code
              << " forward " << forward;
        }
      }
    }
  }

  // Open scans without conditions, from the edge and resumed.
  EXPECT_EQ(Scan(index_id, true, nullptr, nullptr), IdsOf(entries));
  std::vector<TSDBRecordID> tail;
  for (size_t i = 11; i < entries.size(); ++i) tail.push_back(entries[i].id);
  EXPECT_EQ(Scan(index_id, true, nullptr, nullptr, entries[10].id), tail);

  // A started scan cannot be started again.
  TSDBBTreeRecordIndex& index = Index(index_id);
  std::unique_ptr<TSDBIndexScanState> state = index.CreateScanState();
  std::vector<uint8_t> buffer(static_cast<size_t>(Defs().GetRecordSize()), 0);
  TSDBRecordID id;
  ASSERT_TRUE(
      index.ScanNext(Session(), true, true, nullptr, nullptr, buffer.data(), id, state.get()));
  EXPECT_TRUE(state->Forward);
  EXPECT_EQ(CodeOf([&] {
              index.ScanNext(Session(), true, true, nullptr, nullptr, buffer.data(), id,
                             state.get());
            }),
            20078);

  // Estimates stay within 0..count and follow the range's share of the index.
  const int64_t count = static_cast<int64_t>(entries.size());
  for (int lo = -5; lo < 45; lo += 7) {
    for (int hi = lo; hi < 50; hi += 9) {
      const Condition l(*this, index_id, 5, lo), h(*this, index_id, 4, hi);
      for (const auto& [c1, c2] : {std::pair{&l, &h}, std::pair{&h, &l}}) {
        const int64_t estimate = index.EstimateRangeCount(Session(), &c1->condition, count, &c2->condition);
        EXPECT_GE(estimate, 0);
        EXPECT_LE(estimate, count);
      }
    }
  }
  const Condition all_low(*this, index_id, 5, -100), all_high(*this, index_id, 4, 100);
  EXPECT_GT(index.EstimateRangeCount(Session(), &all_low.condition, count, &all_high.condition),
            count / 2);
  EXPECT_EQ(index.GetConditionDirection(&all_low.condition, nullptr), -1);
  EXPECT_EQ(index.GetConditionDirection(&all_high.condition, nullptr), 1);
}

// A scan reads the record ids of the rest of its range in a leaf once.  Another process's
// commit that rewrites that leaf between two steps must be seen at the next step, as when
// every step read the leaf: outside a stable span, and in a new span after the one the ids
// were read in ended.  Inside one span held throughout (its lock keeps such a commit out) the
// leaf's cached page is not asked for again either, and the step gives what it holds.
TEST_F(BTreeIndexTest, ARangeEndingAtAnyKeyAndLeafEdgeMatchesTheReference) {
  // Runs of equal keys longer than a leaf, in small pages: the ends of the ranges below fall
  // inside leaves, on their first and last entries, and past them.  The end is looked for in
  // the leaf the scan stands in first; an end taken there one entry early or late, or from a
  // leaf that cannot tell, drops or adds entries.
  const int32_t index_id = AddIndex({"K"});
  std::mt19937 random(11);
  std::vector<Entry> entries;
  for (int i = 0; i < 500; ++i) {
    const int32_t k = static_cast<int32_t>(random() % 25);
    const Int key = random() % 20 == 0 ? Int() : Int(k < 5 ? 7 : k);  // a long run of 7
    entries.push_back({key, Insert(key)});
  }
  std::sort(entries.begin(), entries.end(), EntryLess);
  struct Shape {
    int start, end;  // codes of the forward scan (1 =, 2 <, 3 >, 4 <=, 5 >=)
    int width;       // the end's key past the start's
  };
  const std::vector<Shape> shapes = {{1, 1, 0}, {5, 4, 0}, {5, 4, 1}, {5, 4, 3},
                                     {3, 2, 2}, {5, 2, 4}, {3, 4, 1}, {5, 4, -1}};
  for (const bool forward : {true, false}) {
    for (const Shape& shape : shapes) {
      for (int32_t a = -1; a <= 26; ++a) {
        // A backward scan starts from the upper bound and ends at the lower one.
        const int32_t b = a + shape.width;
        const Int low = a == -1 ? Int() : Int(a);
        const Int high = b == -1 ? Int() : Int(b);
        const int start_code = forward ? shape.start : shape.end;
        const int end_code = forward ? shape.end : shape.start;
        const Condition start(*this, index_id, start_code, forward ? low : high);
        const Condition end(*this, index_id, end_code, forward ? high : low);
        std::vector<TSDBRecordID> want;
        for (const Entry& e : entries)
          if (Satisfies(e.key, shape.start, low) && Satisfies(e.key, shape.end, high))
            want.push_back(e.id);
        if (!forward) std::reverse(want.begin(), want.end());
        ASSERT_EQ(Scan(index_id, forward, &start, &end), want)
            << "start " << start_code << " end " << end_code << " keys " << a << ".." << b
            << " forward " << forward;
        // Resumed after an entry inside the range, the end then placed from its leaf.
        if (want.size() > 2) {
          const std::vector<TSDBRecordID> rest(want.begin() + 2, want.end());
          ASSERT_EQ(Scan(index_id, forward, &start, &end, want[1]), rest)
              << "resumed, start " << start_code << " end " << end_code << " keys " << a
              << ".." << b << " forward " << forward;
        }
      }
    }
  }
}

TEST_F(BTreeIndexTest, AScanStepSeesALeafRewrittenElsewhereUnlessOneSpanKeepsIt) {
  auto& store = static_cast<testing::FakePageStore&>(*pages_);
  const int32_t index_id = AddIndex({"K"});
  for (int32_t k = 0; k < 200; ++k) Insert(k);
  table_->ApplyChanges(Session(), false);
  store.MultiUser = true;
  store.versions_readable = true;
  TSDBBTreeRecordIndex& index = Index(index_id);
  const Condition from(*this, index_id, 5, 10), to(*this, index_id, 4, 150);
  std::vector<uint8_t> buffer(static_cast<size_t>(Defs().GetRecordSize()), 0);
  int lock = 0;

  for (const SpanCase& c : kSpanCases) {
    SCOPED_TRACE(c.what);
    std::optional<TSDBStableSpan> span;
    if (c.span != Span::kNone) span.emplace(store, &lock);
    std::unique_ptr<TSDBIndexScanState> state = index.CreateScanState();
    TSDBRecordID id;
    // On into a leaf with two more entries after the scan's, the ids of the leaf read.
    bool first = true;
    while (true) {
      ASSERT_TRUE(index.ScanNext(Session(), first, true, &from.condition, &to.condition,
                                 buffer.data(), id, state.get()));
      const TSDBKeyPath::Level& at = state->CurrentPath->At(state->CurrentPath->Depth - 1);
      if (!first && at.EntryNo + 2 < at.EntryCount) break;
      first = false;
    }
    const TSDBKeyPath::Level at = state->CurrentPath->At(state->CurrentPath->Depth - 1);

    // The other process swaps the records of the next two entries (two keys exchanged).
    LeafEntriesSwapped swapped(store, *pages_, index, Session(), at);
    const TSDBRecordID was_next = swapped.was_next, was_after = swapped.was_after;

    if (c.span == Span::kEndedAndBegun) {
      span.reset();
      span.emplace(store, &lock);
    }
    std::vector<TSDBRecordID> got(2);
    for (TSDBRecordID& next : got)
      ASSERT_TRUE(index.ScanNext(Session(), false, true, &from.condition, &to.condition,
                                 buffer.data(), next, state.get()));
    const std::vector<TSDBRecordID> want =
        c.sees_commit ? std::vector<TSDBRecordID>{was_after, was_next}
                      : std::vector<TSDBRecordID>{was_next, was_after};
    EXPECT_EQ(got, want);
    span.reset();
    swapped.PutBack();  // seen again by the next case's first read
  }
}

// A scan asks before each step whether the step reads a page (ScanStepReadsNoPage): where it
// says none, the step fetches none; inside a leaf whose ids the scan holds it says none, in
// both directions, on a file of one process and inside a stable span on a shared one.
TEST_F(BTreeIndexTest, AScanStepSaidToReadNoPageFetchesNone) {
  auto& store = static_cast<testing::FakePageStore&>(*pages_);
  const int32_t index_id = AddIndex({"K"});
  for (int32_t k = 0; k < 200; ++k) Insert(k % 50);
  table_->ApplyChanges(Session(), false);
  TSDBBTreeRecordIndex& index = Index(index_id);
  const Condition low(*this, index_id, 5, 3), high(*this, index_id, 4, 46);
  std::vector<uint8_t> buffer(static_cast<size_t>(Defs().GetRecordSize()), 0);
  int lock = 0;
  struct Case {
    const char* what;
    bool shared;
    bool span;
    bool none_read;  // some steps read no page
  };
  const std::vector<Case> cases = {
      {"one process", false, false, true},
      {"shared, in a span", true, true, true},
      {"shared, no span", true, false, false},  // every step reads its leaf again
  };
  for (const Case& c : cases) {
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (forward ? ", forward" : ", backward"));
      store.MultiUser = c.shared;
      store.versions_readable = c.shared;
      std::optional<TSDBStableSpan> span;
      if (c.span) span.emplace(store, &lock);
      std::unique_ptr<TSDBIndexScanState> state = index.CreateScanState();
      TSDBRecordID id;
      int steps = 0, said_none = 0;
      for (bool first = true;; first = false) {
        const bool none = !first && index.ScanStepReadsNoPage(Session(), forward, *state);
        const int gets = store.gets;
        if (!index.ScanNext(Session(), first, forward, forward ? &low.condition : &high.condition,
                            forward ? &high.condition : &low.condition, buffer.data(), id,
                            state.get())) {
          if (none) {
            EXPECT_EQ(store.gets, gets) << "the end";
          }
          break;
        }
        ++steps;
        if (none) {
          ++said_none;
          EXPECT_EQ(store.gets, gets) << "step " << steps;
        }
      }
      EXPECT_EQ(steps, 44 * 4);
      EXPECT_EQ(said_none > steps / 2, c.none_read) << said_none;
      span.reset();
    }
  }
  store.MultiUser = false;
  store.versions_readable = false;
}

// A scan that takes each step inside a held leaf with one call (ScanStepInHeldLeaf), and every
// other step with ScanNext, gives the ids ScanNext alone gives and ends where it ends: ranges
// that end inside a leaf and at the index's edge, both directions, on a file of one process, in
// a stable span on a shared one, and outside one (where no step is held: each reads its leaf).
// A step taken inside the leaf fetches no page.
TEST_F(BTreeIndexTest, HeldStepsGiveWhatScanNextGives) {
  auto& store = static_cast<testing::FakePageStore&>(*pages_);
  const int32_t index_id = AddIndex({"K"});
  for (int32_t k = 0; k < 300; ++k) Insert(k % 60);
  table_->ApplyChanges(Session(), false);
  TSDBBTreeRecordIndex& index = Index(index_id);
  std::vector<uint8_t> buffer(static_cast<size_t>(Defs().GetRecordSize()), 0);
  int lock = 0;
  struct Range {
    int low_code, low;  // >= 5, > 3
    int high_code, high;  // <= 4, < 2
  };
  // Inside the index (both ends inside leaves), from its first entry, to its last one.
  const std::vector<Range> ranges = {{5, 7, 4, 41}, {3, -1, 2, 13}, {5, 50, 4, 99}};
  struct Case {
    const char* what;
    bool shared;
    bool span;
    bool held;  // some steps are taken inside a held leaf
  };
  const std::vector<Case> cases = {
      {"one process", false, false, true},
      {"shared, in a span", true, true, true},
      {"shared, no span", true, false, false},
  };
  for (const Case& c : cases) {
    for (const Range& r : ranges) {
      for (const bool forward : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (forward ? ", forward " : ", backward ") +
                     std::to_string(r.low) + ".." + std::to_string(r.high));
        store.MultiUser = c.shared;
        store.versions_readable = c.shared;
        std::optional<TSDBStableSpan> span;
        if (c.span) span.emplace(store, &lock);
        const Condition low(*this, index_id, r.low_code, r.low);
        const Condition high(*this, index_id, r.high_code, r.high);
        const Condition& start = forward ? low : high;
        const Condition& end = forward ? high : low;
        auto scan = [&](bool with_held, int* held_steps) {
          std::unique_ptr<TSDBIndexScanState> state = index.CreateScanState();
          std::vector<TSDBRecordID> ids;
          TSDBRecordID id;
          // A scan that does not end gives more ids than the index holds: cut off there.
          for (bool first = true; ids.size() <= 300; first = false) {
            if (with_held && !first) {
              const int gets = store.gets;
              const TSDBIndex::HeldStep step =
                  index.ScanStepInHeldLeaf(Session(), forward, *state, id);
              if (step != TSDBIndex::HeldStep::kMayReadPage) {
                EXPECT_EQ(store.gets, gets) << "step " << ids.size();
                ++*held_steps;
                if (step == TSDBIndex::HeldStep::kEnd) break;
                ids.push_back(id);
                continue;
              }
            }
            if (!index.ScanNext(Session(), first, forward, &start.condition, &end.condition,
                                buffer.data(), id, state.get()))
              break;
            ids.push_back(id);
          }
          return ids;
        };
        int unused = 0, held_steps = 0;
        const std::vector<TSDBRecordID> want = scan(false, &unused);
        const std::vector<TSDBRecordID> got = scan(true, &held_steps);
        EXPECT_EQ(got, want);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(held_steps > static_cast<int>(want.size()) / 2, c.held) << held_steps;
        span.reset();
      }
    }
  }
  store.MultiUser = false;
  store.versions_readable = false;
}

// --- Through the table's search ------------------------------------------------------------------

TEST_F(BTreeIndexTest, CursorRangesAndKeySearchesAgreeWithTheReference) {
  const int32_t index_id = AddIndex({"K"});
  std::mt19937 random(77);
  std::vector<Entry> entries;
  for (int i = 0; i < 250; ++i) {
    const Int k = random() % 15 == 0 ? Int() : Int(static_cast<int32_t>(random() % 50));
    entries.push_back({k, Insert(k)});
  }
  std::sort(entries.begin(), entries.end(), EntryLess);
  // Key buffers as the cursor keeps them: a whole record buffer.
  std::vector<uint8_t> low(static_cast<size_t>(cursor_.RecordBufferSize), 0);
  std::vector<uint8_t> high(low.size(), 0);

  for (int round = 0; round < 40; ++round) {
    const bool has_low = round % 4 != 1, has_high = round % 4 != 2;
    const bool low_exclusive = random() % 2 == 0, high_exclusive = random() % 2 == 0;
    Int a = static_cast<int32_t>(random() % 56) - 3, b = static_cast<int32_t>(random() % 56) - 3;
    if (KeyLess(b, a)) std::swap(a, b);
    Fill(low.data(), a, "");
    Fill(high.data(), b, "");
    std::vector<TSDBRecordID> want;
    for (const Entry& e : entries)
      if ((!has_low || Satisfies(e.key, low_exclusive ? 3 : 5, a)) &&
          (!has_high || Satisfies(e.key, high_exclusive ? 2 : 4, b)))
        want.push_back(e.id);

    cursor_.IndexID = index_id;
    cursor_.SetRange(has_low ? low.data() : nullptr, has_high ? high.data() : nullptr, 1, 1,
                     low_exclusive, high_exclusive);
    EXPECT_EQ(table_->GetRecordCount(&cursor_), static_cast<int64_t>(want.size()));
    std::vector<TSDBRecordID> got;
    cursor_.BOF = true;
    cursor_.EOF_ = false;
    while (table_->GetRecord(&cursor_, grmNext) == grrRecord) got.push_back(cursor_.RecordID);
    ASSERT_EQ(got, want) << "round " << round;
    got.clear();
    cursor_.BOF = false;
    cursor_.EOF_ = true;
    while (table_->GetRecord(&cursor_, grmPrior) == grrRecord) got.push_back(cursor_.RecordID);
    std::reverse(got.begin(), got.end());
    ASSERT_EQ(got, want) << "round " << round;
    // Numbering inside the range: set and read back.
    for (size_t i = 0; i < want.size(); i += 7) {
      table_->SetRecNo(&cursor_, static_cast<int64_t>(i) + 1);
      ASSERT_EQ(cursor_.RecordID, want[i]);
      ASSERT_EQ(table_->GetRecNo(&cursor_), static_cast<int64_t>(i) + 1);
    }
    cursor_.CancelRange();

    // A key search finds the first entry from the top that compares as asked.
    const int code = 1 + static_cast<int>(random() % 5);
    cursor_.KeyBuffer = low.data();
    cursor_.KeyFieldCount = 1;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return Satisfies(e.key, code, a); });
    ASSERT_EQ(table_->FindKey(&cursor_, static_cast<TSDBScanComparison>(code)), it != entries.end())
        << "code " << code;
    if (it != entries.end()) {
      EXPECT_EQ(cursor_.RecordID, it->id) << "code " << code;
    }
    cursor_.KeyBuffer = nullptr;
    cursor_.IndexID = -1;
  }
}

// A key search's code comes from the caller: one that is no comparison (scNone, or a number
// cast into the type) finds nothing, as a record test with it never holds; the position stays.
TEST_F(BTreeIndexTest, AKeySearchWithoutAComparisonOrAKeyFindsNothing) {
  cursor_.IndexID = AddIndex({"K"});
  for (int32_t k : {4, 2, 9}) Insert(k);
  std::vector<uint8_t> key(static_cast<size_t>(cursor_.RecordBufferSize), 0);
  Fill(key.data(), 4, "");
  cursor_.KeyBuffer = key.data();
  cursor_.KeyFieldCount = 1;
  ASSERT_TRUE(table_->FindKey(&cursor_, scEqual));
  const TSDBRecordID found = cursor_.RecordID;
  for (int32_t code : {0, 6, 255}) {
    EXPECT_FALSE(table_->FindKey(&cursor_, static_cast<TSDBScanComparison>(code))) << code;
    EXPECT_EQ(cursor_.RecordID, found) << code;
  }
  // Without a key there is nothing to compare with: no record is found (the index would
  // otherwise take the missing key for its whole range).
  cursor_.KeyBuffer = nullptr;
  for (int32_t code = 1; code <= 5; ++code) {
    EXPECT_FALSE(table_->FindKey(&cursor_, static_cast<TSDBScanComparison>(code))) << code;
    EXPECT_EQ(cursor_.RecordID, found) << code;
  }
  cursor_.IndexID = -1;
}

// A filter no index serves makes each move a scan in the cursor's index from the current
// record.  Before anything has counted the cursor's records its bitmap is not complete, so the
// scans run: each must continue from the current record's entry in both directions.
TEST_F(BTreeIndexTest, AFilteredCursorMovesThroughItsIndexBeforeItsBitmapIsBuilt) {
  const int32_t by_k = AddIndex({"K"});
  std::vector<Entry> entries;
  for (int32_t i = 0; i < 120; ++i) {
    const Int k = (i * 37) % 50;
    entries.push_back({k, Insert(k, "x", i % 3 == 0 ? 1 : 0)});
  }
  std::sort(entries.begin(), entries.end(), EntryLess);
  std::vector<TSDBRecordID> want;
  for (const Entry& e : entries) {
    const std::vector<uint8_t> record = Record(e.id);
    int32_t g = 0;
    GetRecordFieldData(kG, Defs(), &g, record.data());
    if (g == 1) want.push_back(e.id);
  }
  auto group_one = [](const uint8_t* buffer, void* data) {
    int32_t g = 0;
    GetRecordFieldData(kG, *static_cast<const TSDBFieldDefs*>(data), &g, buffer);
    return g == 1;
  };
  cursor_.IndexID = by_k;
  cursor_.FilterCallback = group_one;
  cursor_.FilterCallbackData = const_cast<TSDBFieldDefs*>(&Defs());
  for (bool forward : {true, false}) {
    cursor_.ResetRecordBitmap();
    cursor_.BOF = forward;
    cursor_.EOF_ = forward ? 0 : 1;
    std::vector<TSDBRecordID> got;
    while (table_->GetRecord(&cursor_, forward ? grmNext : grmPrior) == grrRecord &&
           got.size() <= want.size())
      got.push_back(cursor_.RecordID);
    if (!forward) std::reverse(got.begin(), got.end());
    EXPECT_EQ(got, want) << (forward ? "forward" : "backward");
  }
  cursor_.FilterCallback = nullptr;
  cursor_.IndexID = -1;
}

// --- Uniqueness ---------------------------------------------------------------------------------

TEST_F(BTreeIndexTest, UniquenessChecksWithSharedPrefixesAndNulls) {
  const std::string prefix = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // longer than the 20-byte key prefix
  const int32_t by_name = AddIndex({"NAME"}, /*unique=*/true);
  const int32_t by_pair = AddIndex({"K", "NAME"}, /*unique=*/true);
  const int32_t plain = AddIndex({"G"});
  const TSDBRecordID first = Insert(1, prefix + "-1", 7);
  Insert(Int(), "n", 7);
  for (int i = 0; i < 40; ++i) Insert(100 + i, "filler" + std::to_string(i), 7);

  std::vector<uint8_t> probe(static_cast<size_t>(Defs().GetRecordSize()), 0);
  struct Case {
    Int k;
    std::string name;
    int32_t index;
    bool unique;
  };
  const std::vector<Case> cases = {
      {2, prefix + "-2", by_name, true},    // shares the stored key prefix only
      {2, prefix + "-1", by_name, false},   // the whole value is taken
      {2, prefix, by_name, true},           // a prefix of a stored value
      {1, prefix + "-2", by_pair, true},    // first column shared, second differs late
      {1, prefix + "-1", by_pair, false},
      {2, prefix + "-1", by_pair, true},
      {Int(), "n", by_pair, false},         // two NULL keys are equal keys here
      {Int(), "m", by_pair, true},
      {1, prefix + "-1", plain, true},      // not a unique index
  };
  for (const Case& c : cases) {
    Fill(probe.data(), c.k, c.name, 7);
    EXPECT_EQ(Index(c.index).IsKeyUnique(Session(), probe.data()), c.unique)
        << c.name << " index " << c.index;
  }
  // The table's check before an insert asks the index.
  EXPECT_TRUE(table_->IsDuplicateKey(Session(), by_name, Record(first).data(), nullptr, true));

  // An update that keeps its key passes without a search; one onto another record's key not.
  const std::vector<uint8_t> old_record = Record(first);
  Fill(probe.data(), 1, prefix + "-1", 8);
  EXPECT_TRUE(Index(by_name).IsKeyUniqueForUpdate(Session(), old_record.data(), probe.data()));
  Fill(probe.data(), 1, "filler3", 8);
  EXPECT_FALSE(Index(by_name).IsKeyUniqueForUpdate(Session(), old_record.data(), probe.data()));
  Fill(probe.data(), 1, prefix + "-3", 8);
  EXPECT_TRUE(Index(by_name).IsKeyUniqueForUpdate(Session(), old_record.data(), probe.data()));
}

// A cursor checks a unique key just before it inserts it, and the insert then goes straight to
// the place the check found.  Whatever happens between the two (other inserts and deletes that
// move or split the leaf, another check, nothing at all), the key must land where a full
// descent puts it: the tree stays in step with a reference, with every check answered right.
TEST_F(BTreeIndexTest, AnInsertRightAfterItsUniquenessCheckKeepsTheTreeInOrder) {
  const int32_t by_k = AddIndex({"K"}, /*unique=*/true);
  AddIndex({"NAME"});
  std::map<int32_t, TSDBRecordID> reference;
  std::mt19937 random(31);
  std::vector<uint8_t> probe(static_cast<size_t>(Defs().GetRecordSize()), 0);
  auto check = [&](int32_t k) {
    Fill(probe.data(), k, "p");
    return Index(by_k).IsKeyUnique(Session(), probe.data());
  };
  for (int step = 0; step < 1500; ++step) {
    const int32_t k = static_cast<int32_t>(random() % 4000);
    ASSERT_EQ(check(k), reference.count(k) == 0) << "step " << step;
    if (reference.count(k) != 0) continue;
    switch (random() % 5) {
      case 0: {  // another key first, often a neighbour in the same leaf
        const int32_t other = k + 1 + static_cast<int32_t>(random() % 3);
        if (reference.count(other) == 0) reference[other] = Insert(other, "o");
        break;
      }
      case 1:  // a record goes first
        if (!reference.empty()) {
          auto it = reference.lower_bound(static_cast<int32_t>(random() % 4000));
          if (it == reference.end()) it = reference.begin();
          Delete(it->second);
          reference.erase(it);
        }
        break;
      case 2: {  // another check first
        const int32_t other = static_cast<int32_t>(random() % 4000);
        ASSERT_EQ(check(other), reference.count(other) == 0);
        break;
      }
      default:  // straight on, as a cursor's insert goes
        break;
    }
    reference[k] = Insert(k, "n" + std::to_string(random() % 50));
    if (step % 100 == 0 || step > 1450) {
      const std::vector<Entry> walked = Walk(by_k, true);
      ASSERT_EQ(walked.size(), reference.size()) << "step " << step;
      size_t i = 0;
      for (const auto& [key, id] : reference) {
        ASSERT_EQ(walked[i].key, Int(key)) << "step " << step << " at " << i;
        ASSERT_EQ(walked[i].id, id) << "step " << step << " at " << i;
        ++i;
      }
    }
  }
  // Every key is found again through the index.
  for (const auto& [key, id] : reference) ASSERT_FALSE(check(key)) << key;
}

// Text keys with NULLs among them, ascending and descending: NULL sorts first in the index's
// own order (last when the column is descending), equal texts by record id, and a search for
// every value (NULL too) finds its first entry.
TEST_F(BTreeIndexTest, TextKeysWithNullsKeepTheirOrderBothWays) {
  const int32_t up = AddIndex({"NAME"});
  const int32_t down = AddIndex({"NAME", "K"}, false, {"DESC", "ASC"});
  std::mt19937 random(8);
  std::vector<std::pair<std::string, TSDBRecordID>> rows;  // "" stands for NULL
  for (int i = 0; i < 600; ++i) {
    const std::string name = random() % 5 == 0 ? "" : "n" + std::to_string(random() % 40);
    rows.emplace_back(name, Insert(i, name));
  }
  auto names_of = [&](int32_t index) {
    std::vector<std::string> names;
    for (const Entry& e : Walk(index, true)) names.push_back(NameOf(Record(e.id).data()));
    return names;
  };
  std::vector<std::string> want;
  for (const auto& row : rows) want.push_back(row.first);
  // "" (NULL) sorts before every text here, which the collation also gives the empty text.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names_of(up), want);
  std::reverse(want.begin(), want.end());
  EXPECT_EQ(names_of(down), want);
  for (const std::string& name : {std::string(), std::string("n7"), std::string("n70")}) {
    Condition equal(*this, up, 1, 0);
    Fill(equal.buffer.data(), 0, name);
    const std::vector<TSDBRecordID> found = Scan(up, true, &equal, nullptr);
    const auto count = std::count_if(rows.begin(), rows.end(),
                                     [&](const auto& row) { return row.first == name; });
    EXPECT_EQ(static_cast<int64_t>(found.size()), count) << "'" << name << "'";
  }
}

// --- Upkeep on every change ---------------------------------------------------------------------

TEST_F(BTreeIndexTest, RandomChangesKeepTheIndexInStepWithAMultimap) {
  RunRandomChanges(30, 40, 60);
}

TEST_F(BTreeIndexMemoryPagesTest, RandomChangesKeepTheIndexInStepWithAMultimap) {
  RunRandomChanges(6, 400, 3000);
}

// --- Texts longer than the kept prefix ----------------------------------------------------------

// A key reference that orders node entries as trees were once written: a tie on a kept text
// prefix moved on to the next column (the prefix taken as the whole value) instead of counting
// as a tie.  Leaves still settle such ties by the records.  Trees written with it hold the
// entries of one shared prefix in any order across leaves.
class PrefixAsValueKeyRef : public TSDBRecordKeyRef {
 public:
  explicit PrefixAsValueKeyRef(const TSDBRecordKeyRef& original)
      : TSDBRecordKeyRef(original), as_value_(original) {
    // The two pad bytes are zeros, so the kept bytes compare as a whole text that ends there.
    for (TSDBKeyColumn& column : as_value_.Columns) column.PrefixPad = 0;
    as_value_.SearchKey = nullptr;
  }
  int CompareKeys(const uint8_t* key1, const uint8_t* key2, bool resolve_prefix_ties,
                  int32_t session_id, const uint8_t* record_id1,
                  const uint8_t* record_id2) override {
    if (resolve_prefix_ties)
      return TSDBRecordKeyRef::CompareKeys(key1, key2, true, session_id, record_id1, record_id2);
    as_value_.ColumnCount = ColumnCount;
    return as_value_.CompareKeys(key1, key2, false, session_id, nullptr, nullptr);
  }

 private:
  TSDBRecordKeyRef as_value_;
};

struct LongRow {
  std::string name;
  int32_t k;
  TSDBRecordID id;
};

// The index's order of (NAME, K): whole names (descending when asked), then K, then record id.
bool LongRowLess(const LongRow& a, const LongRow& b, bool name_descending) {
  if (a.name != b.name) return name_descending ? a.name > b.name : a.name < b.name;
  if (a.k != b.k) return a.k < b.k;
  return a.id.PageNo < b.id.PageNo;
}

// Names that share the 20 bytes an index keeps of them and differ after them, with a few as
// long as the kept bytes and a few shorter.
std::string SharedPrefixName(std::mt19937& random) {
  const std::string shared = "abcdefghijklmnopqrst";
  switch (random() % 12) {
    case 0: return shared;
    case 1: return "abc";
    default:
      return shared + (random() % 2 == 0 ? "X" : "Y") + std::to_string(random() % 10);
  }
}

// Inserts, updates and deletes of names sharing the kept prefix, through an index on NAME then
// K (ascending and with NAME descending): after each batch the leaves hold the whole order,
// every entry is found again by its record (its number is its place), and an equality search
// on both columns finds exactly the equal rows.
TEST_F(BTreeIndexTest, NamesSharingTheKeptPrefixKeepTheWholeOrderThroughChanges) {
  const int32_t up = AddIndex({"NAME", "K"});
  // G is 0 in every record: a third column only to give the index a name of its own.
  const int32_t down = AddIndex({"NAME", "K", "G"}, false, {"DESC", "ASC", "ASC"});
  std::mt19937 random(977);
  std::map<int32_t, LongRow> live;  // by record page
  for (int batch = 0; batch < 8; ++batch) {
    for (int op = 0; op < 60; ++op) {
      const unsigned what = random() % 10;
      const std::string name = SharedPrefixName(random);
      const auto k = static_cast<int32_t>(random() % 5);
      if (live.empty() || what < 6) {
        const TSDBRecordID id = Insert(k, name);
        live[id.PageNo] = {name, k, id};
      } else {
        auto it = live.begin();
        std::advance(it, static_cast<long>(random() % live.size()));
        if (what < 8) {
          Update(it->second.id, k, name);
          it->second.name = name;
          it->second.k = k;
        } else {
          Delete(it->second.id);
          live.erase(it);
        }
      }
    }
    for (const int32_t index_id : {up, down}) {
      SCOPED_TRACE("batch " + std::to_string(batch) + " index " + std::to_string(index_id));
      std::vector<LongRow> want;
      for (const auto& [page, row] : live) want.push_back(row);
      std::sort(want.begin(), want.end(), [&](const LongRow& a, const LongRow& b) {
        return LongRowLess(a, b, index_id == down);
      });
      const std::vector<Entry> walked = Walk(index_id, true);
      ASSERT_EQ(walked.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(walked[i].id, want[i].id) << "at " << i;
        const std::vector<uint8_t> record = Record(want[i].id);
        ASSERT_EQ(Index(index_id).GetRecNo(Session(), want[i].id, record.data()),
                  static_cast<int64_t>(i) + 1);
      }
      for (const LongRow& probe : {want.front(), want[want.size() / 2], want.back()}) {
        Condition equal(*this, index_id, 1, probe.k);
        Fill(equal.buffer.data(), probe.k, probe.name);
        equal.condition.KeyFieldCount = 2;
        const auto count = std::count_if(want.begin(), want.end(), [&](const LongRow& r) {
          return r.name == probe.name && r.k == probe.k;
        });
        EXPECT_EQ(static_cast<int64_t>(Scan(index_id, true, &equal, nullptr).size()), count)
            << probe.name << " " << probe.k;
      }
    }
  }
}

// A tree written with node entries ordered by the kept prefix and then the next column holds
// the names that share the prefix out of their whole order.  Every record is still found by
// its key and record id, and every delete and update finds its entry; the index then empties.
TEST_F(BTreeIndexTest, ATreeWrittenWithPrefixTiesOrderedByTheNextColumnStillFindsEveryEntry) {
  const int32_t index_id = AddIndex({"NAME", "K"});
  TSDBBTreeRecordIndex& index = Index(index_id);
  auto original = std::move(index.KeyRef);
  index.KeyRef = std::make_unique<PrefixAsValueKeyRef>(*original);
  std::mt19937 random(4242);
  std::vector<LongRow> rows;
  for (int i = 0; i < 400; ++i) {
    const std::string name = SharedPrefixName(random);
    rows.push_back({name, i % 5, Insert(i % 5, name)});
  }
  index.KeyRef = std::move(original);

  std::vector<LongRow> want = rows;
  std::sort(want.begin(), want.end(),
            [](const LongRow& a, const LongRow& b) { return LongRowLess(a, b, false); });
  std::vector<TSDBRecordID> walked;
  for (const Entry& e : Walk(index_id, true)) walked.push_back(e.id);
  std::vector<TSDBRecordID> ordered;
  for (const LongRow& row : want) ordered.push_back(row.id);
  ASSERT_EQ(walked.size(), ordered.size());
  ASSERT_NE(walked, ordered) << "the tree was meant to be written out of the whole order";

  for (const LongRow& row : rows) {
    const std::vector<uint8_t> record = Record(row.id);
    TSDBKeyPath path;
    ASSERT_TRUE(index.FindRecordPath(Session(), row.id, record.data(), &path)) << row.name;
    TSDBRecordID at;
    index.GetRecordIDAtPath(Session(), &path, at);
    EXPECT_EQ(at, row.id);
  }
  std::shuffle(rows.begin(), rows.end(), random);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % 3 == 0) {
      const std::string name = SharedPrefixName(random);
      Update(rows[i].id, rows[i].k, name);
      rows[i].name = name;
    }
    Delete(rows[i].id);
  }
  EXPECT_TRUE(Walk(index_id, true).empty());
}

// A key reference that orders keys as trees were once written: a text's kept bytes by the
// collation on every level first (a case or tone-mark difference among them deciding), the
// records only where the kept bytes are alike.
class KeptBytesOrderKeyRef : public TSDBRecordKeyRef {
 public:
  explicit KeptBytesOrderKeyRef(const TSDBRecordKeyRef& original)
      : TSDBRecordKeyRef(original), as_value_(original) {
    for (TSDBKeyColumn& column : as_value_.Columns) column.PrefixPad = 0;
    as_value_.SearchKey = nullptr;
    as_value_.ColumnCount = 1;
  }
  int CompareKeys(const uint8_t* key1, const uint8_t* key2, bool resolve_prefix_ties,
                  int32_t session_id, const uint8_t* record_id1,
                  const uint8_t* record_id2) override {
    const int r = as_value_.CompareKeys(key1, key2, false, session_id, nullptr, nullptr);
    if (r != 0) return r;
    return TSDBRecordKeyRef::CompareKeys(key1, key2, resolve_prefix_ties, session_id, record_id1,
                                         record_id2);
  }

 private:
  TSDBRecordKeyRef as_value_;
};

// A tree written in the kept bytes' order holds texts whose kept bytes differ only in case or
// tone marks out of the whole texts' order.  Every record is still found by its key and record
// id, and every update and delete finds its entry; the index then empties.
TEST_F(BTreeIndexTest, ATreeWrittenInTheKeptBytesOrderStillFindsEveryEntry) {
  const int32_t index_id = AddIndex({"NAME", "K"});
  TSDBBTreeRecordIndex& index = Index(index_id);
  auto original = std::move(index.KeyRef);
  index.KeyRef = std::make_unique<KeptBytesOrderKeyRef>(*original);
  std::mt19937 random(6363);
  std::vector<LongRow> rows;
  for (int i = 0; i < 400; ++i) {
    const std::string name = testing::LongText(random, 19, 30);
    rows.push_back({name, i % 5, Insert(i % 5, name)});
  }
  index.KeyRef = std::move(original);

  std::vector<TSDBRecordID> walked;
  for (const Entry& e : Walk(index_id, true)) walked.push_back(e.id);
  std::vector<LongRow> want = rows;
  std::sort(want.begin(), want.end(), [](const LongRow& a, const LongRow& b) {
    const int c = platform::CompareStringA(a.name, b.name, false);
    return c != 0 ? c < 0 : (a.k != b.k ? a.k < b.k : a.id.PageNo < b.id.PageNo);
  });
  std::vector<TSDBRecordID> ordered;
  for (const LongRow& row : want) ordered.push_back(row.id);
  ASSERT_NE(walked, ordered) << "the tree was meant to be written out of the whole order";

  for (const LongRow& row : rows) {
    const std::vector<uint8_t> record = Record(row.id);
    TSDBKeyPath path;
    ASSERT_TRUE(index.FindRecordPath(Session(), row.id, record.data(), &path)) << row.name;
    TSDBRecordID at;
    index.GetRecordIDAtPath(Session(), &path, at);
    EXPECT_EQ(at, row.id);
  }
  std::shuffle(rows.begin(), rows.end(), random);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % 3 == 0) {
      const std::string name = testing::LongText(random, 19, 30);
      Update(rows[i].id, rows[i].k, name);
      rows[i].name = name;
    }
    Delete(rows[i].id);
  }
  EXPECT_TRUE(Walk(index_id, true).empty());
}

// --- Duplicates ---------------------------------------------------------------------------------

TEST_F(BTreeIndexTest, HasDuplicateKeysFindsAnEqualPairAnywhere) {
  // Distinct keys over many leaves; then one repeat at the far end, and two NULLs, which the
  // index holds as equal keys too.
  const int32_t index_id = AddIndex({"K"});
  TSDBBTreeRecordIndex& index = Index(index_id);
  EXPECT_FALSE(index.HasDuplicateKeys(Session()));
  for (int i = 0; i < 400; ++i) Insert(Int(i * 7 % 400));
  EXPECT_FALSE(index.HasDuplicateKeys(Session()));
  const TSDBRecordID repeat = Insert(Int(399));
  EXPECT_TRUE(index.HasDuplicateKeys(Session()));
  Delete(repeat);
  Insert(Int());
  EXPECT_FALSE(index.HasDuplicateKeys(Session()));
  Insert(Int());
  EXPECT_TRUE(index.HasDuplicateKeys(Session()));
}

TEST_F(BTreeIndexTest, ClearDuplicateKeysKeepsTheFirstOfEachRun) {
  const int32_t index_id = AddIndex({"K"});
  std::vector<Entry> entries;
  for (int i = 0; i < 90; ++i) {
    const Int k = i % 9 == 0 ? Int() : Int(i % 7);
    entries.push_back({k, Insert(k)});
  }
  std::sort(entries.begin(), entries.end(), EntryLess);
  TSDBRecordBitmap bitmap(table_);
  table_->ResetBitmapForBuild(&bitmap, index_id);
  TSDBBTreeRecordIndex& index = Index(index_id);
  TSDBKeyPath path;
  std::vector<bool> chosen;
  for (size_t i = 0; i < entries.size(); ++i) {
    chosen.push_back(i % 4 != 1);
    if (!chosen.back()) continue;
    const std::vector<uint8_t> record = Record(entries[i].id);
    ASSERT_TRUE(index.FindRecordPath(Session(), entries[i].id, record.data(), &path));
    bitmap.IncludeByPath(index_id, &path);
  }
  index.ClearDuplicateKeys(Session(), &bitmap);
  std::optional<Int> last;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::vector<uint8_t> record = Record(entries[i].id);
    ASSERT_TRUE(index.FindRecordPath(Session(), entries[i].id, record.data(), &path));
    const bool first_of_run = chosen[i] && (!last || KeyLess(*last, entries[i].key));
    EXPECT_EQ(bitmap.IsSetByPath(index_id, &path), first_of_run) << i;
    if (chosen[i]) last = entries[i].key;
  }
}

// --- Thai text ----------------------------------------------------------------------------------

TEST_F(BTreeIndexTest, ThaiTextKeysFollowTheCollation) {
  const std::vector<std::string> ordered = {
      "ก", "กก", "กะ", "กา", "ก่า", "ก้า", "เก", "เกะ", "เกา", "แก", "โก", "ใก", "ไก่",
      "ขา", "คน", "ฆ้อง", "ง", "อา", "ฮา"};
  // Long words sharing more than the 20-byte key prefix are ordered by their records.
  const std::string stem = "กรุงเทพมหานครอมรรัตนโกสินทร์";
  const std::vector<std::string> long_words = {stem + "ก", stem + "ข", stem + "ค"};
  std::vector<std::string> words = ordered;
  words.insert(words.end(), long_words.begin(), long_words.end());
  std::mt19937 random(3);
  std::shuffle(words.begin(), words.end(), random);
  const size_t half = words.size() / 2;
  for (size_t i = 0; i < half; ++i) Insert(0, platform::Utf8ToCp874(words[i]));
  const int32_t index_id = AddIndex({"NAME"});
  for (size_t i = half; i < words.size(); ++i) Insert(0, platform::Utf8ToCp874(words[i]));

  std::vector<std::string> got;
  for (const Entry& e : Walk(index_id, true))
    got.push_back(platform::Cp874ToUtf8(NameOf(Record(e.id).data())));
  std::vector<std::string> want = ordered;
  // The long words all start with "กร", between "กก" and "กะ".
  const auto at = std::find(want.begin(), want.end(), "กะ");
  want.insert(at, long_words.begin(), long_words.end());
  EXPECT_EQ(got, want);
}


// --- Wide keys ------------------------------------------------------------------------------------

TEST_F(BTreeIndexTest, AKeyTooWideForAPageIsRefusedAtCreation) {
  // 216 data bytes hold three leaf entries of a 54-byte key (six LARGEINT columns), only two
  // of a 63-byte one.
  TSDBFieldDefs defs;
  std::vector<std::string> names;
  for (int f = 0; f < 7; ++f) {
    names.push_back("F" + std::to_string(f));
    AddField(defs, names.back(), AT::kLargeInt);
  }
  fake_engine::FakeCursor c;
  c.TableName = "WIDE";
  auto* t = static_cast<BTreeTable*>(db_->GetTableData(&c));
  t->Define(defs);
  c.Attach(*t, &session_);
  auto add_index = [&](int columns) {
    TSDBIndexDef def;
    def.Name = "BY_" + std::to_string(columns);
    const std::vector<std::string> cols(names.begin(), names.begin() + columns);
    def.SetColumns(cols, std::vector<std::string>(cols.size(), "ASC"),
                   std::vector<std::string>(cols.size(), "CASE"));
    t->AddIndex(def, &c);
    return def.ObjectID;
  };
  EXPECT_EQ(CodeOf([&] { add_index(7); }), 20269);
  EXPECT_EQ(t->IndexManager->IndexDefs.GetCount(), 0);
  const int32_t widest = add_index(6);
  std::mt19937 random(9);
  std::vector<int64_t> firsts;
  for (int i = 0; i < 60; ++i) {
    for (int f = 0; f < 7; ++f) {
      const int64_t v = static_cast<int64_t>(random() % 4);
      if (f == 0) firsts.push_back(v);
      SetRecordFieldData(f, t->FieldManager->FieldDefs, &v, c.RecordBuffer);
    }
    ASSERT_TRUE(t->InsertRecord(&c));
  }
  std::sort(firsts.begin(), firsts.end());
  c.IndexID = widest;
  c.BOF = true;
  c.EOF_ = false;
  std::vector<int64_t> walked;
  while (t->GetRecord(&c, grmNext) == grrRecord) {
    int64_t v = 0;
    GetRecordFieldData(0, t->FieldManager->FieldDefs, &v, c.RecordBuffer);
    walked.push_back(v);
  }
  EXPECT_EQ(walked, firsts);
  c.Close();
}

// Keys inserted in their order go to the end of the tree's last leaf without a descent from
// the root, and a full last leaf splits on the path a descent would take.  Every run of keys
// (in order, equal, reversed, mixed, with NULLs; into ascending and descending indexes; a few
// hundred, so that splits reach every level) must leave every page byte for byte as inserts
// that each descend from the root leave them, also when the inserts come in a run that keeps
// the last leaf obtained from one insert to the next and applies the changed pages only now
// and then (against a reference applied at the same rows: the page headers count writes).
// The reference makes each insert descend by deleting an entry the tree does not hold first:
// that changes nothing but the tree's version, across which no insert trusts an earlier
// one's leaf.  A split that cannot add its page (every `fail_every`th insert finds no page
// number) raises what the descent's raises and leaves the pages as that leaves them.
TEST_F(BTreeIndexTest, KeysInsertedInOrderLeaveThePagesOfInsertsThatDescend) {
  struct After {
    std::map<int32_t, std::vector<uint8_t>> pages;
    std::vector<int32_t> codes;  // of each insert (0: none raised)
  };
  auto pages_after = [](const std::vector<Int>& keys, const std::string& direction,
                        bool descend, bool in_run, size_t fail_every = 0) {
    After after;
    testing::FakePageStore pages(256, 40);
    BTreeDatabase db(&pages);
    TSDBBaseSession session;
    db.ConnectSession(&session);
    TSDBFieldDefs defs;
    AddField(defs, "K", AT::kInteger);
    AddField(defs, "NAME", AT::kString, 30);
    fake_engine::FakeCursor c;
    c.TableName = "RUNS";
    auto* t = static_cast<BTreeTable*>(db.GetTableData(&c));
    t->Define(defs);
    c.Attach(*t, &session);
    TSDBIndexDef def;
    def.Name = "BY_K";
    def.SetColumns({"K"}, {direction}, {"CASE"});
    t->AddIndex(def, &c);
    auto& index = dynamic_cast<TSDBBTreeRecordIndex&>(*t->GetIndex(def.ObjectID));
    const TSDBRecordID absent{INT32_MAX, 0};
    const int32_t session_id = SessionIDOf(&c);
    if (in_run) t->IndexManager->KeepInsertPages(true);
    for (size_t i = 0; i < keys.size(); ++i) {
      const Int& k = keys[i];
      SetRecordFieldData(kK, t->FieldManager->FieldDefs, k ? &*k : nullptr, c.RecordBuffer);
      if (descend) {
        c.RecordID = absent;
        EXPECT_EQ(CodeOf([&] { index.DeleteRecordKey(&c); }), 20027);
      }
      if (!in_run) {
        pages.assign_no_number = fail_every > 0 && i % fail_every == fail_every - 1;
        after.codes.push_back(CodeOf([&] { t->InsertRecord(&c); }));
        pages.assign_no_number = false;
        continue;
      }
      // The run's inserts: the record, its key, and the changed pages applied every few rows
      // (the kept leaf goes back first).
      c.RecordID = t->Store(c.RecordBuffer);
      t->IndexManager->InsertKeys(&c);
      if (i % 7 == 6) t->ApplyChanges(session_id, false);
    }
    if (in_run) {
      t->IndexManager->KeepInsertPages(false);
      t->ApplyChanges(session_id, false);
    }
    after.pages = pages.stored;
    c.Close();
    db.DisconnectSession(&session);
    return after;
  };
  auto expect_same = [](const After& fast, const After& reference) {
    EXPECT_EQ(fast.codes, reference.codes);
    ASSERT_EQ(fast.pages.size(), reference.pages.size());
    for (const auto& [page_no, bytes] : reference.pages) {
      ASSERT_EQ(fast.pages.count(page_no), 1u) << page_no;
      EXPECT_EQ(fast.pages.at(page_no), bytes) << "page " << page_no;
    }
  };
  auto run = [](int count, const std::function<Int(int)>& key) {
    std::vector<Int> keys;
    for (int i = 0; i < count; ++i) keys.push_back(key(i));
    return keys;
  };
  const std::vector<std::pair<const char*, std::vector<Int>>> runs = {
      {"in order", run(600, [](int i) { return Int(i); })},
      {"equal", run(600, [](int) { return Int(7); })},
      {"reversed", run(600, [](int i) { return Int(600 - i); })},
      {"runs of equal keys", run(600, [](int i) { return Int(i / 5); })},
      {"NULLs first, then in order",
       run(600, [](int i) { return i < 40 ? Int() : Int(i); })},
      {"in order with smaller keys between",
       run(600, [](int i) { return i % 6 == 0 ? Int(i / 3) : Int(i); })},
      {"rising runs that start again",
       run(600, [](int i) { return Int((i % 150) * 4 + i / 150); })},
      {"random", run(600, [](int i) { return Int(static_cast<int32_t>((i * 7919) % 613)); })},
  };
  for (const auto& [name, keys] : runs)
    for (const char* direction : {"ASC", "DESC"}) {
      SCOPED_TRACE(std::string(name) + " " + direction);
      for (const bool in_run : {false, true}) {
        SCOPED_TRACE(in_run ? "in a run" : "each applied");
        const After reference = pages_after(keys, direction, true, in_run);
        EXPECT_GT(reference.pages.size(), 20u);  // leaves, and nodes above nodes
        expect_same(pages_after(keys, direction, false, in_run), reference);
      }
    }
  const std::vector<Int>& in_order = runs[0].second;
  const After refused = pages_after(in_order, "ASC", true, false, 23);
  EXPECT_NE(std::count(refused.codes.begin(), refused.codes.end(), 20064), 0);  // splits refused
  expect_same(pages_after(in_order, "ASC", false, false, 23), refused);
}

}  // namespace
}  // namespace sdb
