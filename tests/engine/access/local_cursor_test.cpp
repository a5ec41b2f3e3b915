// Labels: access
#include "engine/access/local_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <functional>

#include "access_test_engine.h"
#include "engine/storage/table/abstract_error.h"
#include "engine/storage/table/design_time_mode.h"
#include "engine/storage/table/local_blob_stream.h"
#include "engine/storage/table/local_cursor_factory.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using access_test::AccessDatabase;
using access_test::AccessTable;
using access_test::AddField;
using access_test::AddIndex;
using access_test::ConnectTestSession;
using access_test::CreateTestTable;
using access_test::DiskTable;
using access_test::EngineScope;
using access_test::GetInt;
using access_test::GetText;
using access_test::OpenCursor;
using access_test::SetInt;
using access_test::SetText;
using testing::CodeOf;
using testing::RaisedBy;
using AT = TSDBAdvancedFieldType;

constexpr int32_t kId = 0, kName = 1, kNote = 2;

// Table T (ID INTEGER, NAME STRING(20), NOTE BLOB) with a unique index PK on ID and a
// non-unique index BYNAME on NAME, in the in-memory database of the test engine.
class LocalCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectTestSession(session_, database_name_, multi_user_);
    AddField(fields_, "ID", AT::kInteger);
    AddField(fields_, "NAME", AT::kString, 20);
    AddField(fields_, "NOTE", AT::kBlob);
    AddIndex(indexes_, "PK", {"ID"}, true);
    AddIndex(indexes_, "BYNAME", {"NAME"}, false);
    CreateTestTable(session_, "T", fields_, &indexes_);
    cursor_ = OpenCursor(session_, "T");
  }

  AccessTable& Table() {
    return *static_cast<AccessTable*>(session_.GetDatabase()->FindTableByName("T"));
  }

  // Inserts (id, name) through `cursor`; the post's status.
  static TSDBCursorStatus Insert(TSDBLocalCursor& cursor, int32_t id, std::string_view name) {
    cursor.InitRecord(cursor.RecordBuffer, true);
    SetInt(cursor, kId, id);
    SetText(cursor, kName, name);
    cursor.Post(true);
    return cursor.Status();
  }

  // Reads every record from the start in the cursor's order: "id:name" joined by blanks.
  static std::string Scan(TSDBLocalCursor& cursor) {
    std::string out;
    cursor.First();
    while (cursor.GetRecord(grmNext) == grrRecord)
      out += (out.empty() ? "" : " ") + std::to_string(GetInt(cursor, kId)) + ":" +
             GetText(cursor, kName);
    return out;
  }

  // Positions on the record with this id (storage-order scan) and keeps it as the old record.
  static bool Seek(TSDBLocalCursor& cursor, int32_t id) {
    cursor.First();
    while (cursor.GetRecord(grmNext) == grrRecord)
      if (GetInt(cursor, kId) == id) {
        std::memcpy(cursor.OldRecordBuffer, cursor.RecordBuffer,
                    static_cast<size_t>(cursor.RecordBufferSize));
        return true;
      }
    return false;
  }

  std::string database_name_ = "MEMORY";
  uint8_t multi_user_ = 0;
  EngineScope engine_;
  TSDBLocalSession session_;
  TSDBFieldDefs fields_;
  TSDBIndexDefs indexes_;
  std::unique_ptr<TSDBLocalCursor> cursor_;
};

TEST_F(LocalCursorTest, InsertNavigateInStorageAndIndexOrderAndNumberRecords) {
  TSDBLocalCursor& c = *cursor_;
  for (auto [id, name] : {std::pair{3, "carl"}, {1, "anna"}, {2, "bert"}, {4, "anna"}})
    ASSERT_EQ(Insert(c, id, name), TSDBCursorStatus::kDone);
  // The inserted record's id and the inserted mark follow the fields.
  TSDBRecordID tail;
  std::memcpy(&tail, c.RecordBuffer + c.RecordIDOffset, sizeof tail);
  EXPECT_EQ(tail, c.RecordID);
  EXPECT_EQ(c.RecordBuffer[c.RecordIDOffset + 6], 3);

  EXPECT_EQ(c.GetRecordCount(), 4);
  EXPECT_EQ(Scan(c), "3:carl 1:anna 2:bert 4:anna");
  c.SetIndexName("BYNAME");
  EXPECT_EQ(Scan(c), "1:anna 4:anna 2:bert 3:carl");
  c.SetIndexName("PK");
  EXPECT_EQ(Scan(c), "1:anna 2:bert 3:carl 4:anna");
  c.Last();
  ASSERT_EQ(c.GetRecord(grmPrior), grrRecord);
  EXPECT_EQ(GetInt(c, kId), 4);

  // Record numbers before and after a delete.
  c.SetRecNo(3);
  ASSERT_EQ(c.GetRecord(grmCurrent), grrRecord);
  EXPECT_EQ(GetInt(c, kId), 3);
  EXPECT_EQ(c.GetRecNo(), 3);
  ASSERT_TRUE(Seek(c, 2));
  c.Delete();
  ASSERT_EQ(c.Status(), TSDBCursorStatus::kDone);
  c.SetIndexName("PK");
  EXPECT_EQ(Scan(c), "1:anna 3:carl 4:anna");
  c.SetRecNo(2);
  ASSERT_EQ(c.GetRecord(grmCurrent), grrRecord);
  EXPECT_EQ(GetInt(c, kId), 3);
  EXPECT_EQ(c.GetRecNo(), 2);
  EXPECT_EQ(c.GetRecordCount(), 3);
}

TEST_F(LocalCursorTest, AUniqueViolationIsStatusMinus8AndACorrectedPostSucceeds) {
  TSDBLocalCursor& c = *cursor_;
  ASSERT_EQ(Insert(c, 1, "anna"), TSDBCursorStatus::kDone);
  c.InitRecord(c.RecordBuffer, true);
  SetInt(c, kId, 1);
  SetText(c, kName, "bert");
  c.Post(true);
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kCheckFailed);
  EXPECT_NE(c.ErrorText().find("violated. Duplicate found."), std::string::npos) << c.ErrorText();
  EXPECT_EQ(c.GetRecordCount(), 1);
  SetInt(c, kId, 2);
  c.Post(true);
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_TRUE(c.ErrorText().empty());
  EXPECT_EQ(c.GetRecordCount(), 2);
  EXPECT_TRUE(c.CheckConstraints(true) == false);  // the buffer's key exists now
}

TEST_F(LocalCursorTest, UpdatesDetectAChangeOrDeleteByAnotherCursor) {
  ASSERT_EQ(Insert(*cursor_, 1, "anna"), TSDBCursorStatus::kDone);
  ASSERT_EQ(Insert(*cursor_, 2, "bert"), TSDBCursorStatus::kDone);
  auto other = OpenCursor(session_, "T");
  TSDBLocalCursor& a = *cursor_;
  TSDBLocalCursor& b = *other;
  ASSERT_TRUE(Seek(a, 1));
  ASSERT_TRUE(Seek(b, 1));

  a.Edit();
  ASSERT_EQ(a.Status(), TSDBCursorStatus::kDone);
  SetText(a, kName, "anne");
  a.Post(false);
  ASSERT_EQ(a.Status(), TSDBCursorStatus::kDone);

  // b still holds the record as it was: its change is refused, its new values stay.
  b.Edit();
  EXPECT_EQ(b.Status(), TSDBCursorStatus::kDone);  // single-user: no re-read at edit time
  SetText(b, kName, "annika");
  b.Post(false);
  EXPECT_EQ(b.Status(), TSDBCursorStatus::kUpdateModified);
  EXPECT_EQ(GetText(b, kName), "annika");
  b.Delete();
  EXPECT_EQ(b.Status(), TSDBCursorStatus::kDeleteModified);
  // After re-reading, b's change goes through.
  ASSERT_TRUE(Seek(b, 1));
  EXPECT_EQ(GetText(b, kName), "anne");
  SetText(b, kName, "annika");
  b.Post(false);
  EXPECT_EQ(b.Status(), TSDBCursorStatus::kDone);

  // A record deleted by a: b's update is -6, b's delete -7.
  ASSERT_TRUE(Seek(a, 2));
  ASSERT_TRUE(Seek(b, 2));
  a.Delete();
  ASSERT_EQ(a.Status(), TSDBCursorStatus::kDone);
  b.Post(false);
  EXPECT_EQ(b.Status(), TSDBCursorStatus::kUpdateDeleted);
  b.Delete();
  EXPECT_EQ(b.Status(), TSDBCursorStatus::kDeleteDeleted);
  EXPECT_EQ(Scan(a), "1:annika");
}

TEST_F(LocalCursorTest, DeleteComparesByValueNotRawBytes) {
  ASSERT_EQ(Insert(*cursor_, 1, "anna"), TSDBCursorStatus::kDone);
  TSDBLocalCursor& c = *cursor_;
  ASSERT_TRUE(Seek(c, 1));
  // Bytes after the text's terminator and the status byte are no change of the record.
  const TSDBFieldDef& name = *c.TableFieldDefs->GetItem(kName);
  c.RecordBuffer[name.BufferOffset + 10] = 'x';
  c.RecordBuffer[c.RecordIDOffset + 6] = 0x5A;
  c.Delete();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_EQ(c.GetRecordCount(), 0);
}

TEST_F(LocalCursorTest, TemporaryTablesRefuseEditAndDeleteAndSkipConstraints) {
  TSDBLocalCursor& c = *cursor_;
  c.Temporary = true;
  ASSERT_EQ(Insert(c, 1, "anna"), TSDBCursorStatus::kDone);
  ASSERT_EQ(Insert(c, 1, "anna"),
            TSDBCursorStatus::kDone);  // no constraint check on a working table
  ASSERT_TRUE(Seek(c, 1));
  c.Edit();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kUpdateTemporary);
  c.Delete();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDeleteTemporary);
  EXPECT_EQ(c.GetRecordCount(), 2);
}

TEST_F(LocalCursorTest, TableOperationsCheckNamesInOrder) {
  ASSERT_EQ(Insert(*cursor_, 1, "anna"), TSDBCursorStatus::kDone);
  cursor_.reset();
  TSDBLocalCursor c;
  c.Session = &session_;
  c.TableName = "missing";
  EXPECT_EQ(CodeOf([&] { c.DeleteTable(); }), 20132);
  EXPECT_EQ(CodeOf([&] { c.EmptyTable(); }), 20133);
  EXPECT_EQ(CodeOf([&] { c.RenameTable("x"); }), 20134);
  EXPECT_EQ(CodeOf([&] { c.OpenTable(nullptr, nullptr, nullptr); }), 10028);

  c.TableName = "T";
  EXPECT_EQ(RaisedBy([&] { c.RenameTable("t"); }).message,
            "Table t already exists - Native error: 30451");
  c.RenameTable("Members");
  EXPECT_EQ(c.TableName, "Members");
  EXPECT_TRUE(session_.TableExists("MEMBERS"));
  EXPECT_FALSE(session_.TableExists("T"));

  c.EmptyTable();
  auto reader = OpenCursor(session_, "Members");
  EXPECT_EQ(reader->GetRecordCount(), 0);
  EXPECT_EQ(CodeOf([&] { c.DeleteTable(); }), 20017);  // open elsewhere
  reader.reset();
  c.DeleteTable();
  EXPECT_FALSE(session_.TableExists("Members"));
}

TEST_F(LocalCursorTest, CreateTableReplacesAnExistingTableAndForgetsAFailedOne) {
  ASSERT_EQ(Insert(*cursor_, 1, "anna"), TSDBCursorStatus::kDone);
  cursor_.reset();
  TSDBLocalCursor c;
  c.Session = &session_;
  c.TableName = "t";
  c.CreateTable(&fields_, &indexes_, nullptr);
  auto reader = OpenCursor(session_, "T");
  EXPECT_EQ(reader->GetRecordCount(), 0);
  reader.reset();

  auto* memory = static_cast<AccessDatabase*>(session_.GetDatabase());
  memory->fail_next_create = true;
  c.TableName = "U";
  EXPECT_EQ(CodeOf([&] { c.CreateTable(&fields_, nullptr, nullptr); }), 1);
  EXPECT_FALSE(session_.TableExists("U"));
  EXPECT_EQ(c.TableData, nullptr);
}

TEST_F(LocalCursorTest, OpeningIsOnceAndClosingFreesTheDefinitions) {
  TSDBLocalCursor& c = *cursor_;
  TSDBTableData* table = c.TableData;
  c.OpenTable(nullptr, nullptr, nullptr);  // already open: nothing
  EXPECT_EQ(table->Cursors.size(), 1u);
  c.CloseTable();
  EXPECT_EQ(c.TableData, nullptr);
  EXPECT_TRUE(table->Cursors.empty());
  EXPECT_EQ(c.TableFieldDefs, nullptr);
  EXPECT_EQ(c.IndexDefs, nullptr);
  EXPECT_EQ(c.RecordBitmap, nullptr);
  c.OpenTable(nullptr, nullptr, nullptr);  // a cursor opens once
  EXPECT_EQ(c.TableData, nullptr);
  EXPECT_EQ(CodeOf([&] { c.Lock(); }), 10260);
  EXPECT_EQ(CodeOf([&] { c.Unlock(); }), 10261);
  EXPECT_EQ(CodeOf([&] { c.LockTable(TSDBTableLockType::kWrite, 1, 1); }), 20221);
  EXPECT_EQ(CodeOf([&] { c.UnlockTable(TSDBTableLockType::kWrite, false); }), 20222);
}

TEST_F(LocalCursorTest, IndexDefinitionsFollowTheTable) {
  TSDBLocalCursor& c = *cursor_;
  TSDBIndexDef duplicate;
  duplicate.Name = "byname";
  EXPECT_EQ(CodeOf([&] { c.AddIndex(duplicate); }), 20022);
  EXPECT_EQ(CodeOf([&] { c.DeleteIndex("nope"); }), 20021);
  c.SetIndexName("BYNAME");
  ASSERT_NE(c.IndexID, -1);
  c.DeleteIndex("BYNAME");
  EXPECT_EQ(c.IndexID, -1);  // the current index is gone
  EXPECT_EQ(c.GetIndexDefs()->GetCount(), 1);
  TSDBIndexDef by_name;
  AddIndex(*c.IndexDefs, "X", {"NAME"}, true);
  by_name.Assign(*c.IndexDefs->GetDefByName("X"));
  c.IndexDefs->Delete(c.IndexDefs->IndexOfName("X"));
  c.AddIndex(by_name);
  EXPECT_NE(c.IndexDefs->GetDefByName("X"), nullptr);
  EXPECT_EQ(c.ConstraintDefs->GetCount(), 2);  // PK and the new unique index
  c.DeleteAllIndexes();
  EXPECT_EQ(c.IndexDefs->GetCount(), 0);
  EXPECT_TRUE(c.LockTable(TSDBTableLockType::kWrite, 1, 1));  // no file locks on an in-memory table
  EXPECT_TRUE(c.UnlockTable(TSDBTableLockType::kWrite, false));
}

// An open cursor's lists that are the table's at the current stamp stand when its definitions
// are asked for again, also with the visible list kept (a query's dataset on a kept result
// cursor): no list is made anew and the stamp stays.  A change of the table's definitions by
// another cursor since, or a projection of the cursor, is never passed over: the lists are
// taken afresh (the new index's constraint among them) and the stamp is not claimed for a
// kept visible list.
TEST_F(LocalCursorTest, ListsTheTablesAtTheCurrentStampStandAtTheNextAsking) {
  enum class Change { kNone, kIndexByAnotherCursor, kProjection };
  for (const Change change : {Change::kNone, Change::kIndexByAnotherCursor, Change::kProjection}) {
    for (const bool keep_visible : {false, true}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(change) << " keep " << keep_visible);
      auto c = OpenCursor(session_, "T");
      ASSERT_NE(c->DefinitionsStamp, 0u);
      ASSERT_EQ(c->DefinitionsStamp, c->TableData->DefinitionsStamp());
      const int32_t constraints = c->ConstraintDefs->GetCount();
      if (change == Change::kIndexByAnotherCursor) {
        auto other = OpenCursor(session_, "T");
        TSDBIndexDef unique;
        AddIndex(*other->IndexDefs, "BYNAME2", {"NAME"}, true);
        unique.Assign(*other->IndexDefs->GetDefByName("BYNAME2"));
        other->IndexDefs->Delete(other->IndexDefs->IndexOfName("BYNAME2"));
        other->AddIndex(unique);
      }
      if (change == Change::kProjection) c->SetProjection({"NAME", "ID"}, {"", ""});
      const TSDBFieldDefs* visible = c->FieldDefs.get();
      const TSDBFieldDefs* table = c->TableFieldDefs.get();
      c->KeepFieldDefs = keep_visible;
      c->InitFieldDefs();
      c->KeepFieldDefs = false;
      const bool unchanged = change == Change::kNone;
      // Without the visible list kept, a projection's lists are made afresh from the table's.
      EXPECT_EQ(c->DefinitionsStamp != 0,
                unchanged || (change == Change::kProjection && !keep_visible));
      if (unchanged) {
        EXPECT_EQ(c->FieldDefs.get(), visible);
        EXPECT_EQ(c->TableFieldDefs.get(), table);
      }
      EXPECT_EQ(c->ConstraintDefs->GetCount(),
                constraints + (change == Change::kIndexByAnotherCursor ? 1 : 0));
      // A kept projection stays; otherwise the cursor shows the table's three fields.
      EXPECT_EQ(c->FieldDefs->GetCount(), change == Change::kProjection && keep_visible ? 2 : 3);
      if (change == Change::kIndexByAnotherCursor) {
        auto other = OpenCursor(session_, "T");
        other->DeleteIndex("BYNAME2");
      }
    }
  }
}

TEST_F(LocalCursorTest, DistinctMakesTheKeyIndexCurrentAndAliasesNameTheirFields) {
  TSDBLocalCursor& c = *cursor_;
  for (auto [id, name] : {std::pair{1, "anna"}, {2, "bert"}, {3, "anna"}})
    ASSERT_EQ(Insert(c, id, name), TSDBCursorStatus::kDone);
  c.SetDistinct({"NAME"}, {"ASC"}, {"CASE"});
  EXPECT_EQ(c.DistinctFieldCount, 1);
  EXPECT_EQ(c.IndexName, "BYNAME");
  EXPECT_NE(c.IndexID, -1);
  EXPECT_TRUE(c.IsRestricted());

  auto projected = OpenCursor(session_, "T");
  projected->SetProjection({"NAME", "ID"}, {"WHO", ""});
  std::string index_name;
  projected->FindOrCreateIndex({"WHO"}, {"ASC"}, {"CASE"}, index_name);
  EXPECT_EQ(index_name, "BYNAME");
}

TEST_F(LocalCursorTest, FiltersAndLocatesGoThroughTheExpressionSeam) {
  TSDBLocalCursor& c = *cursor_;
  ASSERT_EQ(Insert(c, 1, "anna"), TSDBCursorStatus::kDone);
  ASSERT_EQ(Insert(c, 2, "bert"), TSDBCursorStatus::kDone);
  EXPECT_THROW(c.SetFilterText("ID = 2", false, false), EAbstractError);

  struct Builder : ISDBExpressionBuilder {
    std::unique_ptr<ISDBExpression> ParseFilter(TSDBCursor& cursor, std::string_view, bool,
                                                bool) override {
      return Equals(cursor, 2);
    }
    std::unique_ptr<ISDBExpression> BuildLocate(TSDBCursor& cursor, std::string_view,
                                                const std::vector<const TSDBVariant*>& values,
                                                bool, bool) override {
      return Equals(cursor, values.at(0)->GetAsInteger());
    }
    std::unique_ptr<ISDBExpression> BuildFieldComparison(TSDBCursor& cursor, std::string_view,
                                                         int32_t,
                                                         const TSDBVariant& value) override {
      return Equals(cursor, value.GetAsInteger());
    }
    static std::unique_ptr<ISDBExpression> Equals(TSDBCursor& cursor, int32_t value) {
      return fake_engine::FakeExpression::IntEquals(*cursor.TableFieldDefs, kId, value);
    }
  } builder;
  SetExpressionBuilder(&builder);
  TSDBVariant two;
  two.SetAsInteger(2);
  EXPECT_TRUE(c.Locate("ID", {&two}, false, false));
  EXPECT_EQ(GetInt(c, kId), 2);
  EXPECT_TRUE(c.LocateByValue("ID", 1, two));
  TSDBVariant nine;
  nine.SetAsInteger(9);
  EXPECT_FALSE(c.Locate("ID", {&nine}, false, false));
  c.SetFilterText("ID = 2", false, false);
  EXPECT_EQ(c.GetRecordCount(), 1);
  EXPECT_EQ(Scan(c), "2:bert");
  c.CancelFilter();
  EXPECT_EQ(c.GetRecordCount(), 2);
  SetExpressionBuilder(nullptr);
}

TEST_F(LocalCursorTest, TheBareCursorOfAnIndexBuildReadsEveryRecordInStorageOrder) {
  ASSERT_EQ(Insert(*cursor_, 5, "eve"), TSDBCursorStatus::kDone);
  ASSERT_EQ(Insert(*cursor_, 4, "dan"), TSDBCursorStatus::kDone);
  std::unique_ptr<TSDBCursor> bare = CreateLocalCursor(&session_, "T", cursor_->TableData);
  EXPECT_EQ(bare->IndexID, -1);
  bare->RecordBuffer = bare->AllocRecordBuffer();
  std::vector<int32_t> ids;
  while (bare->GetRecord(grmNext) == grrRecord) ids.push_back(GetInt(*bare, kId));
  EXPECT_EQ(ids, (std::vector<int32_t>{5, 4}));
  bare->FreeRecordBuffer(bare->RecordBuffer);
  TSDBTableData* table = cursor_->TableData;
  bare.reset();
  EXPECT_EQ(table->Cursors.size(), 1u);  // the asking cursor still has the table
}

TEST_F(LocalCursorTest, BatchesOnlyOutsideATransaction) {
  TSDBLocalCursor& c = *cursor_;
  session_.StartTransaction();
  c.BeginBatch();
  EXPECT_FALSE(c.InBatch);
  session_.Commit(false);
  c.BeginBatch();
  EXPECT_TRUE(c.InBatch);
  c.EndBatch();
  EXPECT_FALSE(c.InBatch);
  c.BeginBatch();
  c.CancelBatch();
  EXPECT_FALSE(c.InBatch);
}

// --- The file-lock protocol of disk tables in a multi-user session --------------------------

class DiskCursorTest : public LocalCursorTest {
 protected:
  DiskCursorTest() {
    database_name_ = "club";
    multi_user_ = 1;
  }
  void SetUp() override {
    LocalCursorTest::SetUp();
    ASSERT_EQ(Insert(*cursor_, 1, "anna"), TSDBCursorStatus::kDone);
    ASSERT_TRUE(Seek(*cursor_, 1));
    Disk().log.clear();
  }
  DiskTable& Disk() { return dynamic_cast<DiskTable&>(Table()); }
  std::string Log() {
    std::string out;
    for (const std::string& entry : Disk().log) out += (out.empty() ? "" : " ") + entry;
    Disk().log.clear();
    return out;
  }
};

TEST_F(DiskCursorTest, EditPostAndCancelTakeAndReleaseTheirLocks) {
  TSDBLocalCursor& c = *cursor_;
  c.Edit();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_EQ(Log(), "T2/900/100 R");
  SetText(c, kName, "anne");
  c.Post(false);
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_EQ(Log(), "T4/2250/40 -R -T2 -T4");

  c.Edit();
  c.Cancel(false);
  EXPECT_EQ(Log(), "T2/900/100 R clear -R -T2");

  session_.StartTransaction();
  c.Edit();
  c.Post(false);
  EXPECT_EQ(Log(), "T3/900/100 R T3/2250/40 -R");  // the transaction keeps its table lock
  session_.Commit(false);

  c.InitRecord(c.RecordBuffer, true);
  SetInt(c, kId, 2);
  c.Post(true);
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_EQ(Log(), "T4/2250/40 state -T4");
}

TEST_F(DiskCursorTest, RefusedLocksAndChangedRecordsLeaveStatusesAndReleaseLocks) {
  TSDBLocalCursor& c = *cursor_;
  Disk().table_answers = {false};
  c.Edit();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kTableLocked);
  EXPECT_EQ(Log(), "T2/900/100");

  Disk().record_answers = {false};
  c.Edit();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kRecordLocked);
  EXPECT_EQ(Log(), "T2/900/100 R -T2");

  // Another process changed the record: Edit re-reads and compares.
  auto other = OpenCursor(session_, "T");
  ASSERT_TRUE(Seek(*other, 1));
  other->Edit();
  SetText(*other, kName, "anne");
  other->Post(false);
  ASSERT_EQ(other->Status(), TSDBCursorStatus::kDone);
  Log();
  c.Edit();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kUpdateModified);
  EXPECT_EQ(GetText(c, kName), "anna");  // the values it had read
  EXPECT_EQ(Log(), "T2/900/100 R -R -T2");
  c.Edit();  // the buffer still holds the stale values: refused again
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kUpdateModified);
  Log();

  // A failed constraint check keeps the record lock for a corrected post.
  ASSERT_TRUE(Seek(c, 1));
  ASSERT_EQ(Insert(*other, 2, "bert"), TSDBCursorStatus::kDone);
  Log();
  c.Edit();
  SetInt(c, kId, 2);
  c.Post(false);
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kCheckFailed);
  EXPECT_EQ(Log(), "T2/900/100 R T4/2250/40 -T4");

  Disk().table_answers = {false};
  c.Delete();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kTableLocked);
  Disk().record_answers = {false};
  c.Delete();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kRecordLocked);
  EXPECT_EQ(Log(), "T4/900/100 T4/900/100 R -T4");
}

TEST_F(DiskCursorTest, ARecordGoneOrChangedElsewhereIsReportedAndARefreshedEditSucceeds) {
  TSDBLocalCursor& c = *cursor_;
  ASSERT_EQ(Insert(c, 2, "bert"), TSDBCursorStatus::kDone);
  auto other = OpenCursor(session_, "T");
  ASSERT_TRUE(Seek(*other, 2));
  ASSERT_TRUE(Seek(c, 2));
  other->Delete();
  ASSERT_EQ(other->Status(), TSDBCursorStatus::kDone);
  Log();
  c.Edit();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kUpdateDeleted);
  EXPECT_EQ(GetText(c, kName), "bert");
  EXPECT_EQ(Log(), "T2/900/100 R -R -T2");

  ASSERT_TRUE(Seek(*other, 1));
  ASSERT_TRUE(Seek(c, 1));
  other->Edit();
  SetText(*other, kName, "anne");
  other->Post(false);
  ASSERT_EQ(other->Status(), TSDBCursorStatus::kDone);
  c.Edit();
  ASSERT_EQ(c.Status(), TSDBCursorStatus::kUpdateModified);
  c.GetRecord(grmCurrent);  // the dataset's refresh
  c.Edit();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_EQ(GetText(c, kName), "anne");
}

// The dataset hands the cursor the buffer of the record it shows, while the cursor's position
// may be on another record (the last one it fetched): the record lock must cover the record
// that is changed, and the one released must be the one taken.
TEST_F(DiskCursorTest, RecordLocksFollowTheRecordInTheBufferNotTheLastOneFetched) {
  TSDBLocalCursor& c = *cursor_;
  ASSERT_EQ(Insert(c, 2, "bert"), TSDBCursorStatus::kDone);
  ASSERT_TRUE(Seek(c, 1));
  const TSDBRecordID first = c.RecordID;
  std::vector<uint8_t> shown(c.RecordBuffer, c.RecordBuffer + c.RecordBufferSize);
  auto show_first_while_on_second = [&] {
    ASSERT_TRUE(Seek(c, 2));
    ASSERT_FALSE(c.RecordID == first);
    std::memcpy(c.RecordBuffer, shown.data(), shown.size());
    std::memcpy(c.OldRecordBuffer, shown.data(), shown.size());
    Disk().locked_records.clear();
    Disk().unlocked_records.clear();
  };
  const std::vector<TSDBRecordID> just_first{first};

  show_first_while_on_second();
  c.Edit();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  SetText(c, kName, "anne");
  c.Post(false);
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_EQ(Disk().locked_records, just_first);
  EXPECT_EQ(Disk().unlocked_records, just_first);
  ASSERT_TRUE(Seek(c, 1));
  EXPECT_EQ(GetText(c, kName), "anne");
  shown.assign(c.RecordBuffer, c.RecordBuffer + c.RecordBufferSize);

  show_first_while_on_second();
  c.Edit();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  c.Cancel(false);
  EXPECT_EQ(Disk().locked_records, just_first);
  EXPECT_EQ(Disk().unlocked_records, just_first);

  show_first_while_on_second();
  c.Delete();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_EQ(Disk().locked_records, just_first);
  EXPECT_EQ(Disk().unlocked_records, just_first);
  EXPECT_EQ(Scan(c), "2:bert");
}

// A cursor freed with a stream still open lets the stream go (which may drop the field's cached
// value from the record buffer) before the buffers themselves are given back to the table.
TEST_F(DiskCursorTest, FreeingACursorReleasesItsStreamsBeforeItsRecordBuffers) {
  TSDBLocalCursor& c = *cursor_;
  ASSERT_NE(c.OpenBlob(false, false, kNote, TSDBBlobOpenMode::kRead), nullptr);
  DiskTable& disk = Disk();
  disk.buffer_events.clear();
  cursor_.reset();
  ASSERT_FALSE(disk.buffer_events.empty());
  EXPECT_EQ(disk.buffer_events.front(), "free-blob");
  EXPECT_EQ(std::count(disk.buffer_events.begin(), disk.buffer_events.end(), "release"), 2);
  EXPECT_EQ(disk.buffer_events.back(), "release");
}

// A change that raises (a write error of the table) gives back the file locks the call took,
// as a refused one does; the edit's own locks stay for the Cancel that follows.
TEST_F(DiskCursorTest, AChangeThatRaisesGivesBackTheLocksItTook) {
  TSDBLocalCursor& c = *cursor_;
  Disk().raise_on_change = true;
  c.InitRecord(c.RecordBuffer, true);
  SetInt(c, kId, 2);
  EXPECT_EQ(CodeOf([&] { c.Post(true); }), 3);
  EXPECT_EQ(Log(), "T4/2250/40 state -T4");

  ASSERT_TRUE(Seek(c, 1));
  c.Edit();
  ASSERT_EQ(c.Status(), TSDBCursorStatus::kDone);
  SetText(c, kName, "anne");
  EXPECT_EQ(CodeOf([&] { c.Post(false); }), 3);
  EXPECT_EQ(Log(), "T2/900/100 R T4/2250/40 -T4");
  c.Cancel(false);
  EXPECT_EQ(Log(), "clear -R -T2");

  ASSERT_TRUE(Seek(c, 1));
  EXPECT_EQ(CodeOf([&] { c.Delete(); }), 3);
  EXPECT_EQ(Log(), "T4/900/100 R -R -T4");

  Disk().raise_on_change = false;
  Disk().raise_on_read = true;
  EXPECT_EQ(CodeOf([&] { c.Edit(); }), 4);  // the re-read raised
  EXPECT_EQ(Log(), "T2/900/100 R -R -T2");
}

// Only a native engine error of Post's checks becomes kCheckFailed; a failure without a
// native code (here the table state's stream) passes on, and the write lock goes back.
TEST_F(DiskCursorTest, AStreamFailureInThePostChecksIsNoRefusedRecord) {
  TSDBLocalCursor& c = *cursor_;
  Disk().raise_on_state = true;
  c.InitRecord(c.RecordBuffer, true);
  SetInt(c, kId, 2);
  EXPECT_THROW(c.Post(true), EReadError);
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_TRUE(c.ErrorText().empty());
  EXPECT_EQ(Log(), "T4/2250/40 state -T4");
}

// A change without a record buffer is refused before any lock is taken (it used to read
// through the null buffer).
TEST_F(DiskCursorTest, AChangeWithoutARecordBufferRaisesAndTakesNoLock) {
  TSDBLocalCursor& c = *cursor_;
  uint8_t* buffer = std::exchange(c.RecordBuffer, nullptr);
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"edit", [&] { c.Edit(); }},
      {"insert", [&] { c.Post(true); }},
      {"update", [&] { c.Post(false); }},
      {"delete", [&] { c.Delete(); }},
  };
  for (const auto& [name, change] : changes) {
    EXPECT_EQ(CodeOf(change), 10260) << name;
    EXPECT_EQ(Log(), "") << name;
  }
  c.RecordBuffer = buffer;
}

TEST_F(DiskCursorTest, DeleteTakesWriteAndRecordLocks) {
  TSDBLocalCursor& c = *cursor_;
  c.Delete();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kDone);
  EXPECT_EQ(Log(), "T4/900/100 R -R -T4");
  c.BeginBatch();
  const int32_t applies = Disk().applies;
  c.EndBatch();
  EXPECT_EQ(Disk().applies, applies + 1);
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

TEST(LocalCursorDesignModeTest, AMissingMemoryTableIsMadeAtOpenAndDroppedAtClose) {
  access_test::EngineScope engine;
  TSDBLocalSession session;
  session.DatabaseName = "MEMORY";
  session.SetConnected(true);
  TSDBFieldDefs fields;
  AddField(fields, "ID", AT::kInteger);
  DesignTimeMode = true;
  TSDBLocalCursor cursor;
  DesignTimeMode = false;
  EXPECT_TRUE(cursor.DesignMode);
  cursor.Session = &session;
  cursor.TableName = "DESIGNED";
  cursor.InMemory = true;
  cursor.OpenTable(&fields, nullptr, nullptr);
  EXPECT_TRUE(session.TableExists("DESIGNED"));
  cursor.CloseTable();
  EXPECT_FALSE(session.TableExists("DESIGNED"));
}

}  // namespace
}  // namespace sdb
