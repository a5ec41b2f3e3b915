// Labels: table
#include "engine/storage/table/table_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/table/design_time_mode.h"
#include "engine/storage/table/record_field_data.h"
#include "tests/engine/storage/table/fake_engine.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using fake_engine::IdAt;
using fake_engine::FakeExpression;
using fake_engine::FakeCursor;
using fake_engine::FakeDatabase;
using fake_engine::FakeTable;
using testing::CodeOf;
using fake_engine::AddField;
using AT = TSDBAdvancedFieldType;

// Positions of the fields in the order SetUp adds them. The helpers use them to pick field
// definitions, so they must change together with the AddField calls.
constexpr int32_t kID = 0, kName = 1, kGroup = 2;

// Gives each test a fresh fake database with one connected session and a table "Items" that
// cursor_ has open. The helpers go through cursor_ unless told otherwise and overwrite its record
// id or buffer, so a test that checks the position has to set it after calling them. TearDown
// undoes the setup in reverse: cursors, session, database.
class TableDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<FakeDatabase>();
    db_->ConnectSession(&session_);
    AddField(fields_, "ID", AT::kInteger);
    AddField(fields_, "NAME", AT::kString, 12);
    AddField(fields_, "GRP", AT::kInteger);
    // The name is set before GetTableData because the cursor is what that call is given; tests
    // later expect the table to be called "Items".
    cursor_.TableName = "Items";
    table_ = static_cast<FakeTable*>(db_->GetTableData(&cursor_));
    table_->Define(fields_);
    cursor_.Attach(*table_, &session_);
  }
  void TearDown() override {
    // Both cursors are closed even when a test never attached other_ or has closed one itself, so
    // Close has to accept that.
    for (FakeCursor* c : {&cursor_, &other_}) c->Close();
    db_->DisconnectSession(&session_);
    // Checked after the cursors and the session are gone and before the database is freed, so that
    // a use left behind shows up as a failure of the test that caused it.
    ASSERT_TRUE(db_->IsUnused());
    db_.reset();
  }

  // Inserts {id, name, group} through `cursor`; returns its record id.
  TSDBRecordID Insert(int32_t id, const std::string& name, int32_t group,
                      FakeCursor* cursor = nullptr) {
    FakeCursor& c = cursor != nullptr ? *cursor : cursor_;
    Fill(c.RecordBuffer, id, name, group);
    EXPECT_TRUE(table_->InsertRecord(&c));
    // InsertRecord leaves the new record's id in the cursor, so inserting also moves the cursor
    // that was used.
    return c.RecordID;
  }
  void Fill(uint8_t* buffer, int32_t id, const std::string& name, int32_t group) {
    const TSDBFieldDefs& defs = table_->FieldManager->FieldDefs;
    // The 13 bytes start as zeros and strncpy writes at most 12 of them, so the text stays
    // terminated. A longer name is cut to the 12 characters the field was defined with.
    char text[13] = {};
    std::strncpy(text, name.c_str(), 12);
    SetRecordFieldData(kID, defs, &id, buffer);
    SetRecordFieldData(kName, defs, text, buffer);
    SetRecordFieldData(kGroup, defs, &group, buffer);
  }
  int32_t IdOf(const uint8_t* buffer) {
    int32_t id = 0;
    GetRecordFieldData(kID, table_->FieldManager->FieldDefs, &id, buffer);
    return id;
  }
  int32_t GroupOf(const uint8_t* buffer) {
    int32_t group = 0;
    GetRecordFieldData(kGroup, table_->FieldManager->FieldDefs, &group, buffer);
    return group;
  }
  // Ids read moving with `mode` from the cursor's position to the end.
  std::vector<int32_t> Walk(FakeCursor& c, TSDBGetRecordMode mode) {
    // The walk ends at the first answer that is not grrRecord. A grrNotFound therefore ends it
    // just as an edge does, and a caller who cares has to check the flags or call GetRecord again.
    std::vector<int32_t> ids;
    while (table_->GetRecord(&c, mode) == grrRecord) ids.push_back(IdOf(c.RecordBuffer));
    return ids;
  }
  // Adds an index named after its column, such as "BY_ID" for "ID". The `primary` value also makes
  // the index unique: 0 gives a plain index, 255 one that is both.
  int32_t AddIndexOn(const std::string& column, bool descending, uint8_t primary = 0) {
    TSDBIndexDef def;
    def.Name = "BY_" + column;
    def.SetColumns({column}, {descending ? "DESC" : "ASC"}, {"CASE"});
    def.Primary = primary;
    def.Unique = primary;
    table_->AddIndex(def, &cursor_);
    // AddIndex writes the new object id back into the definition, so it can be read only after the
    // call.
    return def.ObjectID;
  }
  void Delete(const TSDBRecordID& id) {
    // This moves cursor_ onto the record about to vanish; a test that goes on using the cursor has
    // to set its position again.
    cursor_.RecordID = id;
    ASSERT_TRUE(table_->DeleteRecord(&cursor_));
  }
  // Only records of group 1 pass.
  static bool GroupOne(const uint8_t* buffer, void* data) {
    // The callback is static, so the fixture reaches it through the data pointer. Counting the
    // calls lets tests tell an answer read from the bitmap from one that needed a new search.
    auto* self = static_cast<TableDataTest*>(data);
    ++self->filter_calls_;
    return self->GroupOf(buffer) == 1;
  }
  void RestrictToGroupOne(FakeCursor& c) {
    c.FilterCallback = &GroupOne;
    c.FilterCallbackData = this;
    // Bits collected under an earlier filter say nothing about this one, so the bitmap is reset
    // after the callback is set.
    c.ResetRecordBitmap();
  }

  std::unique_ptr<FakeDatabase> db_;
  TSDBBaseSession session_;
  TSDBFieldDefs fields_;
  // Points to the table that db_ handed out and is not freed here; it must not be used once db_ is
  // reset.
  FakeTable* table_ = nullptr;
  // other_ stays closed until a test attaches it to act as a second user of the table.
  FakeCursor cursor_, other_;
  int32_t filter_calls_ = 0;
};

TEST_F(TableDataTest, GetRecordOnAnEmptyTableAnswersEofAndLeavesTheCursor) {
  for (TSDBGetRecordMode mode : {grmCurrent, grmNext, grmPrior}) {
    // The flags and the id are set anew for each mode, so that a change made by one call cannot
    // hide in the next. The id {42, 3} belongs to no record and serves as a marker.
    cursor_.BOF = false;
    cursor_.EOF_ = false;
    cursor_.RecordID = {42, 3};
    EXPECT_EQ(table_->GetRecord(&cursor_, mode), grrEOF) << static_cast<int>(mode);
    EXPECT_FALSE(cursor_.BOF);
    EXPECT_FALSE(cursor_.EOF_);
    EXPECT_EQ(cursor_.RecordID, (TSDBRecordID{42, 3}));
  }
}

TEST_F(TableDataTest, MovesInStorageAndIndexOrder) {
  Insert(3, "c", 1);
  Insert(1, "a", 2);
  // This record is deleted again below, which leaves a hole between ids 1 and 2 that both walks
  // must step over.
  const TSDBRecordID gone = Insert(9, "z", 1);
  Insert(2, "b", 1);
  Delete(gone);

  cursor_.BOF = true;
  EXPECT_EQ(Walk(cursor_, grmNext), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_TRUE(cursor_.EOF_);
  // The forward walk ended at EOF, so the backward one starts with the last record, 2, and not
  // with the one before it.
  EXPECT_EQ(Walk(cursor_, grmPrior), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_TRUE(cursor_.BOF);

  cursor_.SetIndexName("BY_ID");  // not there yet: storage order stays
  EXPECT_EQ(cursor_.IndexID, -1);
  const int32_t by_id = AddIndexOn("ID", /*descending=*/true);
  // The cursor looks names up in its own copy of the index definitions. Without this refresh
  // SetIndexName would not find the new index; the lower-case name below shows that letter case
  // does not matter.
  cursor_.IndexDefs->Assign(table_->IndexManager->IndexDefs);
  cursor_.SetIndexName("by_id");
  ASSERT_EQ(cursor_.IndexID, by_id);
  cursor_.BOF = true;
  // The backward walk changed the edge flags. Both are set here so that the cursor stands before
  // the first record and at no other edge.
  cursor_.EOF_ = false;
  EXPECT_EQ(Walk(cursor_, grmNext), (std::vector<int32_t>{3, 2, 1}));
}

TEST_F(TableDataTest, GetRecordReportsAVanishedOrFilteredRecordAsNotFound) {
  const TSDBRecordID first = Insert(1, "a", 1);
  const TSDBRecordID second = Insert(2, "b", 2);
  cursor_.BOF = false;
  cursor_.RecordID = second;
  RestrictToGroupOne(cursor_);
  // The second record still exists, but it is in group 2 and the filter hides it. The answer is
  // the same as for a deleted record.
  EXPECT_EQ(table_->GetRecord(&cursor_, grmCurrent), grrNotFound);
  EXPECT_EQ(cursor_.RecordID, second);  // kept
  cursor_.RecordID = first;
  EXPECT_EQ(table_->GetRecord(&cursor_, grmCurrent), grrRecord);
  Delete(first);
  // A record is added after the delete to show that the old id does not lead to the newcomer.
  Insert(3, "c", 1);
  cursor_.RecordID = first;
  EXPECT_EQ(table_->GetRecord(&cursor_, grmCurrent), grrNotFound);
}

TEST_F(TableDataTest, RestrictedMovesSkipHiddenRecordsAndNeverWrapAround) {
  for (int32_t id = 1; id <= 6; ++id) Insert(id, "r", id % 2);  // odd ids are group 1
  RestrictToGroupOne(cursor_);
  cursor_.BOF = true;
  EXPECT_EQ(Walk(cursor_, grmNext), (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(cursor_.RecordID, IdAt(4));  // nothing further: the cursor stays on id 5
  // The cursor still stands on id 5, so moving back begins with 3. After EOF_ is set further down,
  // the same walk begins with 5 itself.
  EXPECT_EQ(Walk(cursor_, grmPrior), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(cursor_.RecordID, IdAt(0));
  // At an edge, moving on in the same direction stays there instead of wrapping around.
  cursor_.EOF_ = true;
  EXPECT_EQ(table_->GetRecord(&cursor_, grmNext), grrEOF);
  EXPECT_EQ(Walk(cursor_, grmPrior), (std::vector<int32_t>{5, 3, 1}));
  cursor_.BOF = true;
  EXPECT_EQ(table_->GetRecord(&cursor_, grmPrior), grrBOF);
  EXPECT_EQ(Walk(cursor_, grmNext), (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(table_->GetRecordCount(&cursor_), 3);
}

// SetRecNo / GetRecNo over the four paths: storage or index order, plain or restricted (then
// even ids are hidden).  The visible order is checked by the id each number lands on.
struct RecNoCase {
  const char* path;
  bool indexed;
  bool restricted;
  std::vector<int32_t> visible;  // ids in visible order
};

TEST_F(TableDataTest, SetRecNoAndGetRecNoAreInverseOnEveryPath) {
  for (int32_t id : {4, 1, 6, 3, 5, 2}) Insert(id, "r", id % 2);
  // Storage order was 4, 1, 6, 3, 5, 2, so the third record leaves a hole. Record numbers have to
  // count live records: id 3 is now number 3, although it was stored fourth.
  Delete(IdAt(2));  // id 6 goes
  const int32_t by_id = AddIndexOn("ID", /*descending=*/false);
  const std::vector<RecNoCase> cases = {
      {"storage", false, false, {4, 1, 3, 5, 2}},
      {"storage, restricted", false, true, {1, 3, 5}},
      {"index", true, false, {1, 2, 3, 4, 5}},
      {"index, restricted", true, true, {1, 3, 5}},
  };
  for (const RecNoCase& c : cases) {
    SCOPED_TRACE(c.path);
    // An IndexID of -1 selects storage order.
    cursor_.IndexID = c.indexed ? by_id : -1;
    // The same cursor serves all cases, so the filter and the bitmap of the case before are
    // cleared first.
    cursor_.FilterCallback = nullptr;
    cursor_.ResetRecordBitmap();
    if (c.restricted) RestrictToGroupOne(cursor_);
    const auto count = static_cast<int64_t>(c.visible.size());
    ASSERT_EQ(table_->GetRecordCount(&cursor_), count);
    for (int64_t n = 1; n <= count; ++n) {
      // BOF is set on purpose: SetRecNo has to clear it, or the read of the current record below
      // would start from an edge.
      cursor_.BOF = true;
      table_->SetRecNo(&cursor_, n);
      EXPECT_FALSE(cursor_.BOF);
      ASSERT_EQ(table_->GetRecord(&cursor_, grmCurrent), grrRecord);
      // Record numbers start at 1 and the vector at 0. On the restricted storage path, number 2 is
      // visible[1], which is id 3.
      EXPECT_EQ(IdOf(cursor_.RecordBuffer), c.visible[static_cast<size_t>(n - 1)]) << n;
      EXPECT_EQ(table_->GetRecNo(&cursor_), n);
    }
    // Out-of-range numbers land on the first or the last visible record.
    for (int64_t n : {count + 1, int64_t{1} << 40}) {
      table_->SetRecNo(&cursor_, n);
      EXPECT_EQ(table_->GetRecNo(&cursor_), count) << n;
    }
    // INT64_MIN checks that the number is limited before any step such as subtracting 1, which
    // would overflow.
    for (int64_t n : {int64_t{0}, int64_t{-1}, INT64_MIN}) {
      table_->SetRecNo(&cursor_, n);
      EXPECT_EQ(table_->GetRecNo(&cursor_), 1) << n;
    }
    cursor_.BOF = true;
    // On an edge there is no current record, so the answer is -1 and not 0 or the count.
    EXPECT_EQ(table_->GetRecNo(&cursor_), -1);
    cursor_.BOF = false;
    cursor_.EOF_ = true;
    EXPECT_EQ(table_->GetRecNo(&cursor_), -1);
    // Cleared so that the next case does not begin at the end edge.
    cursor_.EOF_ = false;
  }
}

TEST_F(TableDataTest, SetRecNoWithNothingVisibleChangesNothing) {
  // The single record is in group 0, so the filter leaves nothing to land on. BOF and the made-up
  // id {1, 2} must come through unchanged.
  Insert(2, "b", 0);
  RestrictToGroupOne(cursor_);
  cursor_.BOF = true;
  cursor_.RecordID = {1, 2};
  table_->SetRecNo(&cursor_, 1);
  EXPECT_TRUE(cursor_.BOF);
  EXPECT_EQ(cursor_.RecordID, (TSDBRecordID{1, 2}));
  EXPECT_EQ(table_->GetRecNo(&cursor_), -1);
}

TEST_F(TableDataTest, RenameAndDeleteAreRefusedWhileCursorsHaveTheTableOpen) {
  // The table now has two cursors on it, cursor_ from SetUp and this one.
  other_.Attach(*table_, &session_);
  EXPECT_EQ(CodeOf([&] { table_->RenameTable("Stock", nullptr); }), 10150);
  EXPECT_EQ(table_->TableName, "Items");
  // A result of 0 from find means that the message starts with this text; what follows it is left
  // open.
  EXPECT_EQ(testing::RaisedBy([&] { table_->DeleteTable(nullptr, false); }).message.find(
                "Cannot delete table 'Items'. Table is open by another dataset"),
            0u);
  EXPECT_EQ(CodeOf([&] { table_->DeleteTable(nullptr, false); }), 20017);
  EXPECT_EQ(CodeOf([&] { table_->DeleteTable(&other_, true); }), 0);  // the closing cursor
  other_.Close();
  cursor_.Close();
  EXPECT_EQ(CodeOf([&] { table_->DeleteTable(nullptr, false); }), 0);
  // The table object is still in use after DeleteTable: it is renamed here and then found under
  // its new name, in another letter case.
  table_->RenameTable("Stock", nullptr);
  EXPECT_EQ(table_->TableName, "Stock");
  EXPECT_EQ(db_->FindTableByName("STOCK"), table_);
}

TEST_F(TableDataTest, RenameFieldRenamesIndexColumnsWhateverTheirCase) {
  TSDBIndexDef def;
  def.Name = "BY_GROUP_NAME";
  // The columns are spelled unlike the fields, "grp" for GRP and "Name" for NAME, so the rename
  // can match them only by ignoring case.
  def.SetColumns({"grp", "Name"}, {"ASC", "ASC"}, {"CASE", "CASE"});
  table_->AddIndex(def, &cursor_);
  table_->RenameField("GRP", "SECTION");
  const TSDBIndexDef& stored = *table_->IndexManager->IndexDefs.GetItem(0);
  EXPECT_EQ(stored.GetColumn(0).FieldName, "SECTION");
  // The column that was not renamed keeps the spelling it had in the index definition.
  EXPECT_EQ(stored.GetColumn(1).FieldName, "Name");
  EXPECT_EQ(table_->FieldManager->FieldDefs.GetItem(kGroup)->Name, "SECTION");
  // GRP no longer exists, so it cannot be renamed again. The next call fails for the opposite
  // reason: "name" is already taken by NAME when case is ignored.
  EXPECT_EQ(CodeOf([&] { table_->RenameField("GRP", "X"); }), 30343);
  EXPECT_EQ(CodeOf([&] { table_->RenameField("ID", "name"); }), 30344);
  // The new name equals the old one apart from case, and a field must not count as a clash with
  // itself. The index column follows, from "Name" to "NAME".
  table_->RenameField("name", "NAME");  // only the letter case changes
  EXPECT_EQ(table_->FieldManager->FieldDefs.GetItem(kName)->Name, "NAME");
  EXPECT_EQ(table_->IndexManager->IndexDefs.GetItem(0)->GetColumn(1).FieldName, "NAME");
  // A name of 300 characters is accepted and cut to 255.
  table_->RenameField("ID", std::string(300, 'K'));
  EXPECT_EQ(table_->FieldManager->FieldDefs.GetItem(kID)->Name.size(), 255u);
}

TEST_F(TableDataTest, IndexesAddAndDropTheirConstraintsAndKeepThePosition) {
  Insert(1, "a", 1);
  cursor_.BOF = false;
  // A marker position that matches no record, so that any move made while the index is built would
  // show.
  cursor_.RecordID = {77, 1};
  // The index is primary and unique, and together these make one constraint, not two.
  const int32_t pk = AddIndexOn("ID", false, /*primary=*/255);
  EXPECT_EQ(cursor_.RecordID, (TSDBRecordID{77, 1}));
  ASSERT_EQ(table_->ConstraintManager->ConstraintDefs.GetCount(), 1);
  cursor_.Temporary = true;  // a temporary cursor's unique index makes no constraint
  AddIndexOn("NAME", false, 255);
  EXPECT_EQ(table_->ConstraintManager->ConstraintDefs.GetCount(), 1);
  cursor_.Temporary = false;
  // The constraint goes with its index; deleting the same index a second time raises an error.
  table_->DeleteIndex(pk, &cursor_);
  EXPECT_EQ(table_->ConstraintManager->ConstraintDefs.GetCount(), 0);
  EXPECT_EQ(CodeOf([&] { table_->DeleteIndex(pk, &cursor_); }), 20018);
  // The index on NAME is still there at this point, so this call has something to remove.
  table_->DeleteAllIndexes(&cursor_);
  EXPECT_EQ(table_->IndexManager->IndexDefs.GetCount(), 0);
}

TEST_F(TableDataTest, FindOrCreateIndexFindsTheSameIndexAndAppliesOrCancels) {
  Insert(1, "a", 1);
  AddIndexOn("NAME", false);
  std::string first, second;
  // The request names columns, directions and case handling but no index. The existing "BY_NAME"
  // matches on all of them, so its name comes back and no index is added.
  table_->FindOrCreateIndex(&cursor_, {"NAME"}, {"ASC"}, {"CASE"}, first);
  table_->FindOrCreateIndex(&cursor_, {"NAME"}, {"ASC"}, {"CASE"}, second);
  EXPECT_EQ(first, "BY_NAME");
  EXPECT_EQ(second, first);
  // The total of 3 also shows that AddIndexOn above applied nothing by itself.
  EXPECT_EQ(table_->applies, 1 + 2);  // the insert, then each call
  EXPECT_EQ(table_->cancels, 0);
  // A new temporary index whose build fails: the changes are cancelled, the position kept.
  cursor_.BOF = false;
  cursor_.RecordID = {55, 5};
  // GRP has no index yet, so the call below has to build one, and that build is made to fail with
  // code 1.
  table_->fail_next_build = true;
  std::string name;
  EXPECT_EQ(CodeOf([&] {
              table_->FindOrCreateIndex(&cursor_, {"GRP"}, {"ASC"}, {"CASE"}, name);
            }),
            1);
  EXPECT_EQ(table_->cancels, 1);
  EXPECT_EQ(cursor_.RecordID, (TSDBRecordID{55, 5}));
  // The name is filled in on success alone, so a caller is never handed the name of an index that
  // was not built.
  EXPECT_TRUE(name.empty());
}

TEST_F(TableDataTest, FindKeyNeedsAnIndexAndKeepsThePositionWhenNothingMatches) {
  Insert(5, "e", 1);
  const TSDBRecordID seven = Insert(7, "g", 1);
  cursor_.BOF = false;
  cursor_.RecordID = {99, 1};
  // The cursor is in storage order here, where there is no key to search by.
  EXPECT_EQ(CodeOf([&] { table_->FindKey(&cursor_, scEqual); }), 20258);
  EXPECT_EQ(cursor_.RecordID, (TSDBRecordID{99, 1}));

  cursor_.IndexID = AddIndexOn("ID", false);
  fake_engine::CursorRecordBuffer key(cursor_);
  // The key buffer is laid out like a record. With a KeyFieldCount of 1 just the ID counts, so the
  // empty name and the group 0 play no part.
  Fill(key.data, 6, "", 0);
  cursor_.KeyBuffer = key.data;
  cursor_.KeyFieldCount = 1;
  // The stored keys are 5 and 7, so an exact search for 6 finds nothing and must leave the marker
  // position alone.
  EXPECT_FALSE(table_->FindKey(&cursor_, scEqual));
  EXPECT_EQ(cursor_.RecordID, (TSDBRecordID{99, 1}));
  EXPECT_TRUE(table_->FindKey(&cursor_, scGreaterOrEqual));  // first with ID >= 6
  EXPECT_EQ(cursor_.RecordID, seven);
  EXPECT_FALSE(cursor_.BOF);
  // A code that is no comparison finds nothing, whichever scan would run.
  for (int32_t code : {0, 6, 255}) {
    cursor_.RecordID = {99, 1};
    EXPECT_FALSE(table_->FindKey(&cursor_, static_cast<TSDBScanComparison>(code))) << code;
    EXPECT_EQ(cursor_.RecordID, (TSDBRecordID{99, 1})) << code;
  }
  // `key` is destroyed when the test ends, before TearDown closes the cursor, so the cursor must
  // not keep a pointer into it.
  cursor_.KeyBuffer = nullptr;
}

TEST_F(TableDataTest, LocateRecordReadsTheMatchOrRestoresThePosition) {
  Insert(5, "e", 1);
  const TSDBRecordID seven = Insert(7, "g", 1);
  // A missing expression is an error and is not taken as a condition that matches everything.
  EXPECT_EQ(CodeOf([&] { table_->LocateRecord(&cursor_, nullptr); }), 10272);
  const TSDBFieldDefs& defs = table_->FieldManager->FieldDefs;
  auto is_seven = FakeExpression::IntEquals(defs, kID, 7);
  auto is_eight = FakeExpression::IntEquals(defs, kID, 8);
  cursor_.BOF = true;
  // The search has to move through the records to learn that no id is 8; BOF must be back in place
  // afterwards.
  EXPECT_FALSE(table_->LocateRecord(&cursor_, is_eight.get()));
  EXPECT_TRUE(cursor_.BOF);
  EXPECT_TRUE(table_->LocateRecord(&cursor_, is_seven.get()));
  EXPECT_EQ(cursor_.RecordID, seven);
  EXPECT_FALSE(cursor_.BOF);
  EXPECT_EQ(IdOf(cursor_.RecordBuffer), 7);
}

TEST_F(TableDataTest, RecordBitmapIsKeptCurrentThroughInsertUpdateAndDelete) {
  for (int32_t id = 1; id <= 4; ++id) Insert(id, "r", id % 2);
  other_.Attach(*table_, &session_);
  RestrictToGroupOne(other_);
  // Counting searches the whole table and so completes the bitmap. The checks below rely on this
  // having happened.
  ASSERT_EQ(table_->GetRecordCount(&other_), 2);
  auto* bitmap = static_cast<TSDBRecordBitmap*>(other_.RecordBitmap.get());
  ASSERT_TRUE(bitmap->IsComplete());

  // A delete through the restricted cursor keeps the bitmap complete and current: counting
  // needs no new search.
  other_.RecordID = IdAt(0);  // id 1, group 1
  ASSERT_TRUE(table_->DeleteRecord(&other_));
  EXPECT_FALSE(bitmap->IsStale());
  // Zeroed just before the count, so that a value of 0 afterwards proves the answer came from the
  // bitmap without testing a record.
  filter_calls_ = 0;
  EXPECT_EQ(table_->GetRecordCount(&other_), 1);
  EXPECT_EQ(filter_calls_, 0);

  // A delete that fails leaves the record, and the still current bitmap, as they were.
  other_.RecordID = IdAt(2);  // id 3, group 1
  table_->Records().fail_next_delete = true;
  ASSERT_FALSE(table_->DeleteRecord(&other_));
  EXPECT_FALSE(bitmap->IsStale());
  EXPECT_EQ(table_->GetRecordCount(&other_), 1);
  // In storage order bits are numbered by record from 0, so id 3, the third record inserted, has
  // bit 2.
  EXPECT_TRUE(bitmap->IsSetNumber(2));

  // An insert through the cursor sets the bit of a passing record at once ...
  const TSDBRecordID five = Insert(5, "r", 1, &other_);
  EXPECT_TRUE(bitmap->IsSetNumber(table_->RecordIDToRecordNo(five)));
  // ... an update that makes it fail clears it; the stamp moved, so the next count rebuilds.
  Fill(other_.RecordBuffer, 5, "r", 0);
  ASSERT_TRUE(table_->UpdateRecord(&other_));
  EXPECT_FALSE(bitmap->IsSetNumber(table_->RecordIDToRecordNo(five)));
  EXPECT_TRUE(bitmap->IsStale());
  filter_calls_ = 0;
  // Ids 1 and 3 were visible at first. Id 1 was deleted and id 5 has left the group, so id 3 alone
  // remains.
  EXPECT_EQ(table_->GetRecordCount(&other_), 1);
  EXPECT_GT(filter_calls_, 0);

  // Another cursor's change moves the stamp: the bitmap is rebuilt and sees it.
  Insert(7, "r", 1);
  EXPECT_TRUE(bitmap->IsStale());
  // Id 3 and the new id 7.
  EXPECT_EQ(table_->GetRecordCount(&other_), 2);
  EXPECT_FALSE(bitmap->IsStale());
}

TEST_F(TableDataTest, AnIndexedCursorsBitmapIsKeyedByIndexPosition) {
  // The ids are shuffled so that storage order and index order differ. Bits numbered by record
  // would then give a wrong walk below.
  for (int32_t id : {9, 2, 7, 4, 5, 6, 3, 8, 1}) Insert(id, "r", id % 2);
  cursor_.IndexID = AddIndexOn("ID", /*descending=*/true);
  RestrictToGroupOne(cursor_);
  ASSERT_EQ(table_->GetRecordCount(&cursor_), 5);
  auto* bitmap = static_cast<TSDBRecordBitmap*>(cursor_.RecordBitmap.get());
  // With an index the bits stand for places in the index, not for records.
  EXPECT_TRUE(bitmap->ByPosition);
  EXPECT_TRUE(bitmap->IsComplete());
  EXPECT_FALSE(bitmap->IsSetNumber(0));  // index positions start at 1
  cursor_.BOF = true;
  EXPECT_EQ(Walk(cursor_, grmNext), (std::vector<int32_t>{9, 7, 5, 3, 1}));
  table_->SetRecNo(&cursor_, 1);
  ASSERT_EQ(table_->GetRecord(&cursor_, grmCurrent), grrRecord);
  EXPECT_EQ(IdOf(cursor_.RecordBuffer), 9);
  EXPECT_EQ(table_->GetRecNo(&cursor_), 1);

  // Inserting through the cursor resets a position-keyed bitmap; the next count rebuilds it.
  Insert(11, "r", 1);
  // Id 11 sorts ahead of 9 in the descending index. Entries behind it can change their position,
  // so the old bits cannot be kept by setting one more.
  EXPECT_FALSE(bitmap->IsComplete());
  EXPECT_EQ(table_->GetRecordCount(&cursor_), 6);
  EXPECT_TRUE(bitmap->IsComplete());
  table_->SetRecNo(&cursor_, 1);
  EXPECT_EQ(table_->GetRecNo(&cursor_), 1);
  ASSERT_EQ(table_->GetRecord(&cursor_, grmCurrent), grrRecord);
  EXPECT_EQ(IdOf(cursor_.RecordBuffer), 11);
}

// Once a restricted cursor's bitmap is complete, each move is a bit search: it takes no
// engine memory (the memory manager refuses any block while the limit is held at what is in
// use).
TEST_F(TableDataTest, MovesAnsweredByACompleteBitmapAllocateNothing) {
  for (int32_t id = 1; id <= 9; ++id) Insert(id, "r", id % 2);
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "index order" : "storage order");
    if (indexed) cursor_.IndexID = AddIndexOn("ID", /*descending=*/true);
    RestrictToGroupOne(cursor_);
    // The count completes the bitmap while memory can still be taken. Done after the limit is set,
    // it would be the search and not the moves that is measured.
    ASSERT_EQ(table_->GetRecordCount(&cursor_), 5);
    cursor_.BOF = true;
    cursor_.EOF_ = false;
    // The first record is read before the limit applies, so the forward walk starts with the
    // second: 3 in storage order, 7 in index order.
    ASSERT_EQ(table_->GetRecord(&cursor_, grmNext), grrRecord);
    TSDBMemoryManager& memory = MemoryManager();
    const int64_t saved = memory.MemoryLimit();
    memory.SetMemoryLimit(memory.AllocatedSize() + 1);
    std::vector<int32_t> forward, backward;
    int32_t code = 0;
    // The error is caught here so that the limit is put back before anything is checked. If it
    // stayed in force, later allocations would fail in code that has nothing to do with this test.
    try {
      forward = Walk(cursor_, grmNext);
      // Starting from EOF makes the backward walk include the last record, which gives five ids
      // where the forward walk gave four.
      cursor_.EOF_ = true;
      backward = Walk(cursor_, grmPrior);
    } catch (const ESDBException& e) {
      code = e.NativeError();
    }
    memory.SetMemoryLimit(saved);
    EXPECT_EQ(code, 0);
    const std::vector<int32_t> down = {7, 5, 3, 1}, up = {3, 5, 7, 9};
    EXPECT_EQ(forward, indexed ? down : up);
    EXPECT_EQ(backward.size(), 5u);
  }
}

// The same for a distinct cursor: with its bitmap complete and current, the previous
// record's key is not needed to skip repeats, so no buffer is made for it.
TEST_F(TableDataTest, DistinctMovesAnsweredByACompleteBitmapAllocateNothing) {
  for (int32_t id = 1; id <= 7; ++id) Insert(id, "r", id % 3);  // groups 1 2 0 1 2 0 1
  cursor_.IndexID = AddIndexOn("GRP", false);
  cursor_.DistinctFieldCount = 1;
  cursor_.ResetRecordBitmap();
  // Completes the bitmap before the limit is set; one record is visible for each of the groups 0,
  // 1 and 2.
  ASSERT_EQ(table_->GetRecordCount(&cursor_), 3);
  cursor_.BOF = true;
  // This reads id 3, the first record of group 0, so the walk under the limit has just ids 1 and 2
  // left.
  ASSERT_EQ(table_->GetRecord(&cursor_, grmNext), grrRecord);
  TSDBMemoryManager& memory = MemoryManager();
  const int64_t saved = memory.MemoryLimit();
  memory.SetMemoryLimit(memory.AllocatedSize() + 1);
  std::vector<int32_t> forward;
  int32_t code = 0;
  try {
    forward = Walk(cursor_, grmNext);
  } catch (const ESDBException& e) {
    code = e.NativeError();
  }
  memory.SetMemoryLimit(saved);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(forward, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(cursor_.PriorRecordBuffer, nullptr);
  cursor_.DistinctFieldCount = 0;
}

TEST_F(TableDataTest, IndexPositionsBeyondTheBitRangeAreRefusedNotWrapped) {
  for (int32_t id = 1; id <= 3; ++id) Insert(id, "r", 1);
  cursor_.IndexID = AddIndexOn("ID", false);
  RestrictToGroupOne(cursor_);
  // Positions of a deep, wide tree: the first entry of a depth-4 tree of 2000 entries a page
  // is 2001^3 + 2001^2 + 2001 + 1 > 2^31; depth 8 passes 2^63.
  table_->entries_per_page = 2000;
  for (int32_t depth : {4, 8}) {
    table_->path_depth = depth;
    // The bitmap has to be empty for the count to work out index positions again; a complete one
    // would answer without them.
    cursor_.ResetRecordBitmap();
    EXPECT_EQ(CodeOf([&] { table_->GetRecordCount(&cursor_); }), 10499) << depth;
  }
  table_->path_depth = 3;  // about 2001^2: fits
  cursor_.ResetRecordBitmap();
  EXPECT_EQ(table_->GetRecordCount(&cursor_), 3);
}

// Random changes through another cursor; after each, a restricted cursor's count, walk in
// both directions and record numbers agree with a brute-force reference, in storage and index
// order.
TEST_F(TableDataTest, RestrictedCursorsFollowRandomChangesOnEveryPath) {
  // The fixed seed makes every run take the same steps, so a failure can be repeated.
  std::mt19937 random(11);
  table_->path_depth = 3;  // room for 64 index entries
  other_.Attach(*table_, &session_);
  const int32_t by_name = AddIndexOn("NAME", /*descending=*/true);
  std::vector<std::pair<int32_t, std::string>> live;  // (id, name) of group-1 records
  std::vector<TSDBRecordID> ids;
  int32_t next_id = 1;
  for (int step = 0; step < 60; ++step) {
    // The first step has nothing to delete and inserts. There is at most one insert a step, so 60
    // steps stay within the 64 entries the index has room for.
    if (ids.empty() || random() % 3 != 0) {
      const int32_t id = next_id++;
      // With only 20 possible names, equal keys are likely, and these test the order among ties.
      const std::string name(1, static_cast<char>('a' + random() % 20));
      const int32_t group = static_cast<int32_t>(random() % 2);
      ids.push_back(Insert(id, name, group, &other_));
    } else {
      const size_t at = random() % ids.size();
      other_.RecordID = ids[at];
      ASSERT_TRUE(table_->DeleteRecord(&other_));
      ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // The comparison runs after every sixth step, ten times in all, since it walks the table
    // several times over.
    if (step % 6 != 5) continue;
    // The reference: group-1 records in storage order, then sorted by name descending (ties
    // in storage order).
    std::vector<std::pair<int32_t, std::string>> storage;
    for (const TSDBRecordID& id : ids) {
      // The fake numbers its pages from 10, so the page number less 10 is the record's place in
      // the list. Deleted records keep their place, so this stays right after a delete.
      const auto& record = table_->Records().records[static_cast<size_t>(id.PageNo - 10)];
      if (GroupOf(record.data()) != 1) continue;
      char name[13] = {};
      GetRecordFieldData(kName, table_->FieldManager->FieldDefs, name, record.data());
      storage.emplace_back(IdOf(record.data()), name);
    }
    auto by_name_order = storage;
    // The sort has to be stable: records of the same name keep their storage order, and the index
    // walk is expected to show them that way.
    std::stable_sort(by_name_order.begin(), by_name_order.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (bool indexed : {false, true}) {
      SCOPED_TRACE(indexed ? "index order" : "storage order");
      std::vector<int32_t> expected;
      for (const auto& entry : indexed ? by_name_order : storage) expected.push_back(entry.first);
      cursor_.IndexID = indexed ? by_name : -1;
      RestrictToGroupOne(cursor_);
      ASSERT_EQ(table_->GetRecordCount(&cursor_), static_cast<int64_t>(expected.size()));
      cursor_.BOF = true;
      cursor_.EOF_ = false;
      ASSERT_EQ(Walk(cursor_, grmNext), expected);
      std::vector<int32_t> backward(expected.rbegin(), expected.rend());
      cursor_.EOF_ = true;
      ASSERT_EQ(Walk(cursor_, grmPrior), backward);
      for (size_t n = 1; n <= expected.size(); ++n) {
        table_->SetRecNo(&cursor_, static_cast<int64_t>(n));
        ASSERT_EQ(table_->GetRecord(&cursor_, grmCurrent), grrRecord);
        ASSERT_EQ(IdOf(cursor_.RecordBuffer), expected[n - 1]);
        ASSERT_EQ(table_->GetRecNo(&cursor_), static_cast<int64_t>(n));
      }
    }
  }
}

TEST_F(TableDataTest, ADistinctCursorSeesTheFirstRecordOfEachKey) {
  for (int32_t id = 1; id <= 7; ++id) Insert(id, "r", id % 3);  // groups 1 2 0 1 2 0 1
  cursor_.IndexID = AddIndexOn("GRP", false);
  cursor_.DistinctFieldCount = 1;
  // Which records are visible depends on DistinctFieldCount, so bits from before the change are
  // dropped.
  cursor_.ResetRecordBitmap();
  cursor_.BOF = true;
  // In index order the groups hold ids 3, 6, then 1, 4, 7, then 2, 5. The first of each is
  // visible, which gives 3, 1, 2.
  EXPECT_EQ(Walk(cursor_, grmNext), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(cursor_.PriorRecordBuffer, nullptr);  // given back after every move
  EXPECT_EQ(table_->GetRecordCount(&cursor_), 3);
  table_->SetRecNo(&cursor_, 3);
  ASSERT_EQ(table_->GetRecord(&cursor_, grmCurrent), grrRecord);
  EXPECT_EQ(IdOf(cursor_.RecordBuffer), 2);
  EXPECT_EQ(table_->GetRecNo(&cursor_), 3);
  // Standing on a record that has gone, a distinct cursor cannot tell its key: nothing moves.
  const TSDBRecordID gone = cursor_.RecordID;
  other_.Attach(*table_, &session_);
  // The delete goes through the other cursor so that cursor_ keeps standing on the missing record.
  other_.RecordID = gone;
  ASSERT_TRUE(table_->DeleteRecord(&other_));
  // Id 5 is still there with the same key, but without the old record the cursor cannot know that
  // it is a repeat.
  EXPECT_EQ(table_->GetRecord(&cursor_, grmNext), grrNotFound);
  EXPECT_EQ(cursor_.RecordID, gone);
  EXPECT_EQ(cursor_.PriorRecordBuffer, nullptr);
  cursor_.DistinctFieldCount = 0;
}

// A search that fills a bitmap with nothing to test (no conditions, no callback, storage
// order) marks every record of the table; a bitmap filled that way must hold exactly the live
// records, also when deleted records left holes in the numbering.
TEST_F(TableDataTest, FillingABitmapWithoutConditionsMarksEveryLiveRecord) {
  for (int32_t id = 1; id <= 5; ++id) Insert(id, "r", 1);
  for (bool with_hole : {false, true}) {
    SCOPED_TRACE(with_hole ? "after a delete" : "dense");
    // Record 1 goes in the second round, leaving 0, 2, 3 and 4. A fill that simply set the first
    // four bits would get the count right and the bits wrong.
    if (with_hole) Delete(IdAt(1));
    std::vector<int64_t> live;
    for (size_t p = 0; p < table_->Records().records.size(); ++p)
      if (table_->Records().alive[p]) live.push_back(static_cast<int64_t>(p));
    TSDBRecordBitmap* bitmap = table_->CursorBitmap(&cursor_);
    cursor_.BOF = true;
    // The search fills the bitmap and does not stop at a match, so false is the expected answer
    // even though records were marked.
    EXPECT_FALSE(table_->Search(&cursor_, nullptr, nullptr, true, true, nullptr, bitmap, true));
    EXPECT_TRUE(bitmap->IsComplete());
    ASSERT_EQ(bitmap->Count(), static_cast<int64_t>(live.size()));
    for (int64_t no : live) EXPECT_TRUE(bitmap->IsSetNumber(no)) << no;
    TSDBRecordID first;
    ASSERT_TRUE(bitmap->FindNext(true, true, first, first));
    EXPECT_EQ(first, IdAt(0));
  }
}

TEST_F(TableDataTest, ARangeShowsTheKeysBetweenItsBounds) {
  for (int32_t id : {5, 1, 8, 3, 6, 2, 7, 4}) Insert(id, "r", 1);
  cursor_.IndexID = AddIndexOn("ID", false);
  fake_engine::CursorRecordBuffer low(cursor_), high(cursor_);
  Fill(low.data, 3, "", 0);
  Fill(high.data, 6, "", 0);
  // The low bound 3 is left out and the high bound 6 is kept, so 4, 5 and 6 are visible. One key
  // field counts on each side.
  cursor_.SetRange(low.data, high.data, 1, 1, /*low_exclusive=*/true, /*high_exclusive=*/false);
  EXPECT_EQ(table_->GetRecordCount(&cursor_), 3);
  cursor_.BOF = true;
  EXPECT_EQ(Walk(cursor_, grmNext), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_TRUE(table_->IsInRange(&cursor_));
  // IsInRange judges what is in the record buffer and not the cursor's position. Writing the
  // excluded bound 3 there is enough to change its answer.
  Fill(cursor_.RecordBuffer, 3, "", 0);
  EXPECT_FALSE(table_->IsInRange(&cursor_));
  cursor_.CancelRange();
  EXPECT_EQ(table_->GetRecordCount(&cursor_), 8);
}

TEST_F(TableDataTest, EmptyTableResetsCountersAndEmptiesIndexes) {
  AddIndexOn("ID", false);
  // There is one counter for each of the three fields, and all of them start away from zero so
  // that the reset can be seen.
  table_->FieldManager->AutoincValues.assign(3, 41);
  table_->EmptyTable(&cursor_);
  EXPECT_EQ(table_->FieldManager->AutoincValues, (std::vector<int64_t>{0, 0, 0}));
  EXPECT_TRUE(table_->IndexManager->Indexes.empty());  // emptied indexes are freed
  // other_ was never attached in this test, so its sizes can come only from this call.
  table_->InitCursorRecordSizes(&other_);
  EXPECT_EQ(other_.RecordSize, table_->GetRecordSize());
  EXPECT_EQ(other_.FieldsOffset, table_->FieldManager->FieldDefs.GetItem(0)->BufferOffset);
}

TEST_F(TableDataTest, DefinitionsTakeNewObjectIdsAndRefuseUnknownConstraintKinds) {
  TSDBFieldDefs defs;
  AddField(defs, "A", AT::kInteger);
  // Read before the call, because SetFieldDefs takes ids from this counter. The new id shows up in
  // the table and also in the caller's own definitions, which the call changes.
  const int32_t next = db_->next_id;
  table_->SetFieldDefs(defs);
  EXPECT_EQ(table_->FieldManager->FieldDefs.GetItem(0)->ObjectID, next);
  EXPECT_EQ(defs.GetItem(0)->ObjectID, next);

  TSDBConstraintDefs constraints;
  // The cast makes a constraint kind that the table does not accept.
  constraints.AddDef(std::make_unique<TSDBConstraintDef>(static_cast<TSDBConstraintType>(1)));
  EXPECT_EQ(CodeOf([&] { table_->SetConstraintDefs(constraints); }), 30058);

  // A table without a database on which Define was never called, so it has no record size to give.
  // In design-time mode the same call raises nothing.
  FakeTable bare(nullptr);
  EXPECT_EQ(CodeOf([&] { bare.GetRecordSize(); }), 10131);
  DesignTimeMode = true;
  EXPECT_EQ(CodeOf([&] { bare.GetRecordSize(); }), 0);
  // The mode is global and would otherwise stay on for later tests. The check above is an EXPECT,
  // so this line runs even when that check fails.
  DesignTimeMode = false;
}

TEST_F(TableDataTest, ReadRecordRefusesMissingPieces) {
  TSDBGetRecordRequest request;
  EXPECT_EQ(CodeOf([&] { table_->ReadRecord(0, request, nullptr, 0); }), 10016);
  FakeTable bare(nullptr);
  // The request is the same in both calls. The different code comes from the table, which here was
  // never defined.
  EXPECT_EQ(CodeOf([&] { bare.ReadRecord(0, request, nullptr, 0); }), 10015);
}

}  // namespace
}  // namespace sdb
