// Labels: memengine
// A MEMORY table with a unique and a non-unique B-tree index, driven through its table data.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/memtemp/memory_database_data.h"
#include "engine/storage/memtemp/memory_table_data.h"
#include "engine/storage/table/local_cursor_factory.h"
#include "memtemp_test_util.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using memtemp_test::AddField;
using memtemp_test::GetInt;
using memtemp_test::SetInt;
using memtemp_test::SetText;
using memtemp_test::TableCursor;
using memtemp_test::UseTableCursors;
using memtemp_test::Walk;
using AT = TSDBAdvancedFieldType;

// These numbers follow the order of the AddField calls in SetUp, so adding or moving a field there
// means changing them too.
constexpr int32_t kID = 0, kName = 1, kQty = 2;

// Each test gets a new database with one table, a session and a cursor attached to it. Index
// selection, ranges and the current record all live in the shared cursor_, so a helper that
// switches the index leaves it switched for the code that follows.
class MemoryIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTableCursors();
    db_ = std::make_unique<TSDBMemoryDatabaseData>();
    db_->ConnectSession(&session_);
    AddField(fields_, "ID", AT::kInteger);
    AddField(fields_, "NAME", AT::kString, 20);
    AddField(fields_, "QTY", AT::kInteger);
    TSDBIndexDef* by_id = indexes_.AddIndexDef();
    by_id->Name = "BY_ID";
    by_id->Unique = 255;
    by_id->SetColumns({"ID"}, {""}, {""});
    // Unique stays unset here: the tests store many rows with the same QTY and rely on their being
    // accepted.
    TSDBIndexDef* by_qty = indexes_.AddIndexDef();
    by_qty->Name = "BY_QTY";
    by_qty->SetColumns({"QTY"}, {""}, {""});
    TableCursor creator;
    creator.TableName = "Lines";
    creator.Session = &session_;
    table_ = static_cast<TSDBMemoryTableData*>(db_->GetTableData(&creator));
    table_->CreateTable(&creator, &fields_, &indexes_, nullptr);
    cursor_.Attach(*table_, &session_);
    // key_ serves FindID and the low end of ranges, high_ only the upper end. Both come from the
    // cursor and go back through it in TearDown.
    key_ = cursor_.AllocRecordBuffer();
    high_ = cursor_.AllocRecordBuffer();
  }
  // The cursor closes and the session disconnects before IsUnused is asserted, and only then is
  // the database destroyed. One test has already closed cursor_ and deleted the table by this
  // point, so the steps here must also work after that.
  void TearDown() override {
    cursor_.FreeRecordBuffer(key_);
    cursor_.FreeRecordBuffer(high_);
    cursor_.Close();
    db_->DisconnectSession(&session_);
    ASSERT_TRUE(db_->IsUnused());
    db_.reset();
    // The factory is set outside the fixture and would outlive it, so it is cleared for whatever
    // test runs next.
    SetLocalCursorFactory({});
  }

  int32_t IndexID(const char* name) {
    return table_->IndexManager->IndexDefs.GetItem(
        table_->IndexManager->IndexDefs.IndexOfName(name))->ObjectID;
  }
  // Returns false for an ID already present, before anything is written, so the stored row keeps
  // its first quantity.
  bool Insert(int32_t id, int32_t qty) {
    cursor_.BeginInsert();
    SetInt(cursor_, kID, id);
    SetText(cursor_, kName, "n" + std::to_string(id));
    SetInt(cursor_, kQty, qty);
    // The cursor checks unique keys before it writes (as the local cursor does).
    if (table_->IsDuplicateKey(0, IndexID("BY_ID"), cursor_.RecordBuffer, nullptr, true))
      return false;
    return table_->InsertRecord(&cursor_);
  }
  // IDs in the order of index `name` (storage order for "").
  std::vector<int32_t> Order(const std::string& name, TSDBGetRecordMode mode = grmNext) {
    cursor_.SetIndexName(name);
    if (mode == grmNext)
      cursor_.First();
    else
      cursor_.Last();
    std::vector<int32_t> ids = Walk(cursor_, kID, mode);
    return ids;
  }
  // Builds a key holding only ID, searches BY_ID for an exact match, then reads the found record
  // into the cursor's buffer so that callers can read, edit or delete it. BY_ID stays active
  // afterwards, so a following GetRecNo counts in ID order.
  bool FindID(int32_t id) {
    cursor_.SetIndexName("BY_ID");
    cursor_.InitRecordBuffer(key_);
    SetRecordFieldData(kID, *cursor_.TableFieldDefs, &id, key_);
    cursor_.KeyBuffer = key_;
    cursor_.KeyFieldCount = 1;
    if (!table_->FindKey(&cursor_, scEqual)) return false;
    return cursor_.GetRecord(grmCurrent) == grrRecord;
  }

  TSDBBaseSession session_;
  std::unique_ptr<TSDBMemoryDatabaseData> db_;
  TSDBFieldDefs fields_;
  TSDBIndexDefs indexes_;
  TSDBMemoryTableData* table_ = nullptr;
  TableCursor cursor_;
  uint8_t* key_ = nullptr;
  uint8_t* high_ = nullptr;
};

TEST_F(MemoryIndexTest, InsertUpdateDeleteKeepBothIndexesInStepWithAReference) {
  std::mt19937 random(11);
  std::map<int32_t, int32_t> reference;  // id -> qty
  for (int32_t i = 0; i < 600; ++i) {
    const int32_t id = static_cast<int32_t>(random() % 2000);
    const int32_t qty = static_cast<int32_t>(random() % 50);
    EXPECT_EQ(Insert(id, qty), reference.count(id) == 0) << id;  // unique index refuses twins
    // emplace ignores an ID already in the map, which matches the refused insert: the first
    // quantity stands in both.
    reference.emplace(id, qty);
  }
  // Updates move keys; deletes remove them.
  int32_t step = 0;
  // The steps cycle through delete, update and leave alone. The loop header advances only step;
  // the iterator moves through erase or the increment at the end, because erasing invalidates the
  // old one.
  for (auto it = reference.begin(); it != reference.end(); ++step) {
    ASSERT_TRUE(FindID(it->first));
    if (step % 3 == 0) {
      ASSERT_TRUE(table_->DeleteRecord(&cursor_));
      it = reference.erase(it);
      continue;
    }
    if (step % 3 == 1) {
      cursor_.BeginEdit();
      // The new quantity always differs from the old, so each update really moves a key in BY_QTY:
      // 10 becomes 73 % 50 = 23. An unchanged value would need 6 * qty + 3 to be a multiple of 50,
      // but that sum is odd.
      it->second = (it->second * 7 + 3) % 50;
      SetInt(cursor_, kQty, it->second);
      ASSERT_TRUE(table_->UpdateRecord(&cursor_));
    }
    ++it;
  }
  std::vector<int32_t> by_id;
  for (const auto& [id, qty] : reference) by_id.push_back(id);
  EXPECT_EQ(Order("BY_ID"), by_id);
  std::vector<int32_t> reversed(by_id.rbegin(), by_id.rend());
  EXPECT_EQ(Order("BY_ID", grmPrior), reversed);
  std::vector<std::pair<int32_t, int32_t>> by_qty;
  for (const auto& [id, qty] : reference) by_qty.emplace_back(qty, id);
  std::stable_sort(by_qty.begin(), by_qty.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::vector<int32_t> qty_order = Order("BY_QTY");
  // Stops the test on a size mismatch, since the loop below indexes by_qty by positions of
  // qty_order.
  ASSERT_EQ(qty_order.size(), by_qty.size());
  // Only quantities are compared, so the order of rows sharing a quantity is left open.
  for (size_t i = 0; i < qty_order.size(); ++i)
    EXPECT_EQ(reference[qty_order[i]], by_qty[i].first) << i;  // ordered by QTY
  EXPECT_EQ(Order("").size(), reference.size());
  EXPECT_EQ(table_->GetRecordCount(&cursor_), static_cast<int64_t>(reference.size()));
}

TEST_F(MemoryIndexTest, SearchByKeyAndByRangeAndRecordNumbersInIndexOrder) {
  // Stores IDs 100 down to 61, so storage order is the reverse of ID order. ID 77 comes from i =
  // 23 and gets quantity 3.
  for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(Insert(100 - i, i % 10));
  EXPECT_TRUE(FindID(77));
  EXPECT_EQ(GetInt(cursor_, kQty), 3);
  EXPECT_FALSE(FindID(5));
  // Record numbers in index order: ID 61 is the first.
  ASSERT_TRUE(FindID(61));
  EXPECT_EQ(table_->GetRecNo(&cursor_), 1);
  table_->SetRecNo(&cursor_, 5);
  ASSERT_EQ(cursor_.GetRecord(grmCurrent), grrRecord);
  // Numbers start at 1, so the fifth of 61, 62, 63, 64, 65 is 65. Once it is deleted, 66 takes
  // number 5.
  EXPECT_EQ(GetInt(cursor_, kID), 65);
  ASSERT_TRUE(table_->DeleteRecord(&cursor_));  // 65 gone
  ASSERT_TRUE(FindID(66));
  EXPECT_EQ(table_->GetRecNo(&cursor_), 5);

  // QTY between 3 and 4 inclusive, in QTY order.
  cursor_.SetIndexName("BY_QTY");
  cursor_.InitRecordBuffer(key_);
  cursor_.InitRecordBuffer(high_);
  int32_t low = 3, high = 4;
  SetRecordFieldData(kQty, *cursor_.TableFieldDefs, &low, key_);
  SetRecordFieldData(kQty, *cursor_.TableFieldDefs, &high, high_);
  cursor_.SetRange(key_, high_, 1, 1, false, false);
  cursor_.First();
  std::vector<int32_t> qtys;
  while (cursor_.GetRecord(grmNext) == grrRecord) qtys.push_back(GetInt(cursor_, kQty));
  // Quantity 3 belongs to IDs 97, 87, 77 and 67, quantity 4 to 96, 86, 76 and 66. The deleted 65
  // had quantity 5, so it takes nothing from this range.
  EXPECT_EQ(qtys, (std::vector<int32_t>{3, 3, 3, 3, 4, 4, 4, 4}));
  EXPECT_EQ(table_->GetRecordCount(&cursor_), 8);
  cursor_.First();
  ASSERT_EQ(cursor_.GetRecord(grmNext), grrRecord);
  // Numbering is relative to the range: twelve rows with quantities 0 to 2 precede this one in the
  // whole index, yet it is number 1.
  EXPECT_EQ(table_->GetRecNo(&cursor_), 1);
  cursor_.CancelRange();
}

TEST_F(MemoryIndexTest, ACursorWithoutASessionWorksAsTheEngineItself) {
  for (int32_t i = 0; i < 60; ++i) ASSERT_TRUE(Insert(i, i % 5));
  // Work for a cursor without a session runs as the engine's own (session id -2): key search,
  // index walks and range counts read index pages, which the page cache refuses to "no
  // session" (-1).
  cursor_.Session = nullptr;
  ASSERT_TRUE(FindID(17));
  EXPECT_EQ(GetInt(cursor_, kID), 17);
  // Besides checking the walk, this call leaves BY_QTY active, which the range below depends on.
  EXPECT_EQ(Order("BY_QTY").size(), 60u);
  int32_t low = 2, high = 2;
  SetRecordFieldData(kQty, *cursor_.TableFieldDefs, &low, key_);
  SetRecordFieldData(kQty, *cursor_.TableFieldDefs, &high, high_);
  cursor_.SetRange(key_, high_, 1, 1, false, false);
  // Sixty rows spread evenly over five quantities give 12 with quantity 2.
  EXPECT_EQ(table_->GetRecordCount(&cursor_), 12);
  cursor_.CancelRange();
  cursor_.Session = &session_;
}

TEST_F(MemoryIndexTest, ChangesInsideATransactionThenFreeingTheTable) {
  session_.InTransaction = true;
  for (int32_t i = 0; i < 200; ++i) ASSERT_TRUE(Insert(i, i % 7));
  ASSERT_TRUE(FindID(10));
  ASSERT_TRUE(table_->DeleteRecord(&cursor_));
  db_->Rollback(0);  // memory tables keep their rows
  session_.InTransaction = false;
  // All 200 inserts and the one delete survive the rollback, leaving 199.
  EXPECT_EQ(Order("BY_ID").size(), 199u);
  // DeleteTable raises an error while a cursor is still open on the table, so the close has to
  // come first.
  cursor_.Close();
  // Freeing the table after changes made in a transaction does not fail.
  EXPECT_NO_THROW(table_->DeleteTable(nullptr, false));
}

}  // namespace
}  // namespace sdb
