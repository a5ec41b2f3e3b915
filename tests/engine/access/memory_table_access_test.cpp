// Labels: memengine
// End to end: tables of the "MEMORY" and "TEMP" databases created, filled, indexed, searched,
// changed and emptied through the local session and cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/access/local_engines.h"
#include "engine/access/local_session.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/memtemp/temporary_table_data.h"
#include "engine/storage/memtemp/temporary_record_manager.h"
#include "engine/storage/table/index_def_to_constraints.h"
#include "engine/storage/table/local_blob_stream.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/record_id.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
constexpr int32_t kId = 0, kName = 1, kNote = 2;

TSDBFieldDef* AddField(TSDBFieldDefs& defs, const std::string& name, AT type, int32_t size = 0) {
  TSDBFieldDef* field = defs.AddFieldDef();
  field->Name = name;
  field->SetDataType(type, size);
  defs.CalculateOffsets();
  return field;
}

void AddIndex(TSDBIndexDefs& defs, const std::string& name, const std::string& column,
              bool unique) {
  TSDBIndexDef* def = defs.AddIndexDef();
  def->Name = name;
  def->SetColumns({column}, {"ASC"}, {"CASE"});
  def->Unique = unique ? 255 : 0;
}

void SetInt(TSDBCursor& c, int32_t field_no, int32_t value, uint8_t* buffer = nullptr) {
  TSDBVariant v;
  v.SetAsInteger(value);
  c.SetFieldValue(v, field_no, false, buffer);
}
void SetText(TSDBCursor& c, int32_t field_no, std::string_view value, uint8_t* buffer = nullptr) {
  TSDBVariant v;
  v.SetAsString(value);
  c.SetFieldValue(v, field_no, false, buffer);
}
int32_t GetInt(const TSDBCursor& c, int32_t field_no) {
  TSDBVariant v;
  c.GetFieldValue(v, field_no, false);
  return v.IsNull() ? -1 : v.GetAsInteger();
}
bool IsNull(const TSDBCursor& c, int32_t field_no) {
  TSDBVariant v;
  c.GetFieldValue(v, field_no, false);
  return v.IsNull();
}

class MemoryTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLocalEngines();
    session_.DatabaseName = "MEMORY";
    session_.SetConnected(true);
  }
  void TearDown() override {
    cursor_.reset();
    session_.SetConnected(false);
    ReleaseLocalEngines();
  }

  // Table LINES (ID INTEGER unique, NAME STRING(20) non-unique, NOTE BLOB with `algorithm`).
  void Create(uint8_t algorithm = 0) {
    TSDBFieldDefs fields;
    AddField(fields, "ID", AT::kInteger);
    AddField(fields, "NAME", AT::kString, 20);
    TSDBFieldDef* note = AddField(fields, "NOTE", AT::kBlob);
    note->BlobCompressionAlgorithm = algorithm;
    note->BlobCompressionMode = algorithm == 0 ? 0 : 5;
    TSDBIndexDefs indexes;
    AddIndex(indexes, "PK", "ID", true);
    AddIndex(indexes, "BYNAME", "NAME", false);
    // The unique index's constraint, as the table component derives it.
    TSDBConstraintDefs constraints;
    for (int32_t i = 0; i < indexes.GetCount(); ++i)
      IndexDefToConstraints(*indexes.GetItem(i), constraints);
    TSDBLocalCursor creator;
    creator.Session = &session_;
    creator.TableName = "LINES";
    creator.CreateTable(&fields, &indexes, &constraints);
    cursor_ = Open("LINES");
  }
  std::unique_ptr<TSDBLocalCursor> Open(const std::string& name) {
    auto c = std::make_unique<TSDBLocalCursor>();
    c->Session = &session_;
    c->TableName = name;
    c->OpenTable(nullptr, nullptr, nullptr);
    c->InitFieldDefs();
    c->RecordBuffer = c->AllocRecordBuffer();
    c->OldRecordBuffer = c->AllocRecordBuffer();
    return c;
  }
  TSDBCursorStatus Insert(int32_t id, std::string_view name, std::string_view note = {}) {
    TSDBLocalCursor& c = *cursor_;
    c.InitRecord(c.RecordBuffer, true);
    SetInt(c, kId, id);
    SetText(c, kName, name);
    if (!note.empty()) {
      TSDBStream* stream = c.OpenBlob(true, false, kNote, TSDBBlobOpenMode::kWrite);
      stream->WriteBuffer(note.data(), static_cast<int32_t>(note.size()));
      c.CloseBlob(kNote);
    }
    c.Post(true);
    return c.Status();
  }
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    cursor_->First();
    while (cursor_->GetRecord(grmNext) == grrRecord) ids.push_back(GetInt(*cursor_, kId));
    return ids;
  }
  bool Seek(int32_t id) {
    cursor_->First();
    while (cursor_->GetRecord(grmNext) == grrRecord)
      if (GetInt(*cursor_, kId) == id) {
        std::memcpy(cursor_->OldRecordBuffer, cursor_->RecordBuffer,
                    static_cast<size_t>(cursor_->RecordBufferSize));
        return true;
      }
    return false;
  }
  std::string Note() {
    TSDBStream* stream = cursor_->OpenBlob(false, false, kNote, TSDBBlobOpenMode::kRead);
    std::string text(static_cast<size_t>(stream->Size()), '\0');
    if (!text.empty()) stream->ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    cursor_->CloseBlob(kNote);
    return text;
  }

  TSDBLocalSession session_;
  std::unique_ptr<TSDBLocalCursor> cursor_;
};

TEST_F(MemoryTableTest, InsertUpdateDeleteAndNavigateInStorageAndIndexOrder) {
  Create();
  for (int32_t id : {30, 10, 20, 40})
    ASSERT_EQ(Insert(id, id == 40 ? "anna" : "name"), TSDBCursorStatus::kDone);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{30, 10, 20, 40}));
  cursor_->SetIndexName("PK");
  EXPECT_EQ(Ids(), (std::vector<int32_t>{10, 20, 30, 40}));
  cursor_->SetIndexName("BYNAME");
  EXPECT_EQ(Ids().front(), 40);

  EXPECT_EQ(Insert(10, "dup"), TSDBCursorStatus::kCheckFailed);  // the unique index
  cursor_->SetIndexName("PK");
  ASSERT_TRUE(Seek(20));
  cursor_->Edit();
  SetInt(*cursor_, kId, 25);
  cursor_->Post(false);
  ASSERT_EQ(cursor_->Status(), TSDBCursorStatus::kDone);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{10, 25, 30, 40}));

  cursor_->SetRecNo(3);
  ASSERT_EQ(cursor_->GetRecord(grmCurrent), grrRecord);
  EXPECT_EQ(GetInt(*cursor_, kId), 30);
  ASSERT_TRUE(Seek(10));
  cursor_->Delete();
  ASSERT_EQ(cursor_->Status(), TSDBCursorStatus::kDone);
  cursor_->SetRecNo(2);
  ASSERT_EQ(cursor_->GetRecord(grmCurrent), grrRecord);
  EXPECT_EQ(GetInt(*cursor_, kId), 30);
  EXPECT_EQ(cursor_->GetRecNo(), 2);
  EXPECT_EQ(cursor_->GetRecordCount(), 3);

  // A second cursor's delete of the same record is refused, not repeated.
  auto other = Open("LINES");
  ASSERT_TRUE(Seek(30));
  other->First();
  while (other->GetRecord(grmNext) == grrRecord && GetInt(*other, kId) != 30) {
  }
  cursor_->Delete();
  ASSERT_EQ(cursor_->Status(), TSDBCursorStatus::kDone);
  other->Delete();
  EXPECT_EQ(other->Status(), TSDBCursorStatus::kDeleteDeleted);

  cursor_->EmptyTable();  // closes the cursor
  auto fresh = Open("LINES");
  EXPECT_EQ(fresh->GetRecordCount(), 0);
}

TEST_F(MemoryTableTest, SearchByKeyAndByRange) {
  Create();
  for (int32_t id = 1; id <= 20; ++id)
    ASSERT_EQ(Insert(id, id % 2 ? "odd" : "even"), TSDBCursorStatus::kDone);
  TSDBLocalCursor& c = *cursor_;
  c.SetIndexName("PK");
  uint8_t* key = c.AllocRecordBuffer();
  c.InitRecord(key, false);
  SetInt(c, kId, 7, key);
  c.KeyBuffer = key;
  c.KeyFieldCount = 1;
  ASSERT_TRUE(c.FindKey(scEqual));
  ASSERT_EQ(c.GetRecord(grmCurrent), grrRecord);
  EXPECT_EQ(GetInt(c, kId), 7);
  SetInt(c, kId, 99, key);
  EXPECT_FALSE(c.FindKey(scEqual));

  uint8_t* low = c.AllocRecordBuffer();
  uint8_t* high = c.AllocRecordBuffer();
  c.InitRecord(low, false);
  c.InitRecord(high, false);
  SetInt(c, kId, 5, low);
  SetInt(c, kId, 9, high);
  c.SetRange(low, high, 1, 1, false, true);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{5, 6, 7, 8}));
  EXPECT_EQ(c.GetRecordCount(), 4);
  c.CancelRange();
  EXPECT_EQ(c.GetRecordCount(), 20);
  c.KeyBuffer = nullptr;
  c.FreeRecordBuffer(key);
  c.FreeRecordBuffer(low);
  c.FreeRecordBuffer(high);
}

TEST_F(MemoryTableTest, LargeValuesRoundTripWithEveryAlgorithmAndEmptyReadsNull) {
  for (uint8_t algorithm = 0; algorithm <= 3; ++algorithm) {
    SCOPED_TRACE(algorithm);
    Create(algorithm);
    std::string big;
    for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(Insert(1, "a", big), TSDBCursorStatus::kDone);
    ASSERT_EQ(Insert(2, "b"), TSDBCursorStatus::kDone);
    ASSERT_TRUE(Seek(1));
    EXPECT_EQ(Note(), big);
    ASSERT_TRUE(Seek(2));
    EXPECT_TRUE(IsNull(*cursor_, kNote));

    // An abandoned edit keeps the stored value.
    ASSERT_TRUE(Seek(1));
    cursor_->Edit();
    TSDBStream* writer = cursor_->OpenBlob(false, true, kNote, TSDBBlobOpenMode::kWrite);
    writer->WriteBuffer("gone", 4);
    cursor_->CloseBlob(kNote);
    cursor_->Cancel(false);
    ASSERT_TRUE(Seek(1));
    EXPECT_EQ(Note(), big);

    // Writing nothing into a write-mode stream leaves an empty value: NULL.
    ASSERT_TRUE(Seek(1));
    cursor_->Edit();
    writer = cursor_->OpenBlob(false, true, kNote, TSDBBlobOpenMode::kWrite);
    writer->SetModified(true);
    cursor_->CloseBlob(kNote);  // what the dataset's stream does when it is let go
    cursor_->Post(false);
    ASSERT_EQ(cursor_->Status(), TSDBCursorStatus::kDone);
    ASSERT_TRUE(Seek(1));
    EXPECT_TRUE(IsNull(*cursor_, kNote));

    cursor_.reset();
    TSDBLocalCursor dropper;
    dropper.Session = &session_;
    dropper.TableName = "LINES";
    dropper.DeleteTable();
  }
}

TEST_F(MemoryTableTest, ATempTableSpillsPastItsMemoryLimitAndReadsBackInOrder) {
  TSDBLocalSession temp;
  temp.DatabaseName = "TEMP";
  temp.SetConnected(true);
  TSDBFieldDefs fields;
  AddField(fields, "ID", AT::kInteger);
  AddField(fields, "NAME", AT::kString, 20);
  TSDBLocalCursor creator;
  creator.Session = &temp;
  creator.TableName = "WORK";
  creator.Temporary = true;
  creator.CreateTable(&fields, nullptr, nullptr);
  TSDBLocalCursor c;
  c.Session = &temp;
  c.TableName = "WORK";
  c.Temporary = true;
  c.OpenTable(nullptr, nullptr, nullptr);
  c.InitFieldDefs();
  c.RecordBuffer = c.AllocRecordBuffer();
  auto* table = dynamic_cast<TSDBTemporaryTableData*>(c.TableData);
  ASSERT_NE(table, nullptr);
  table->Records()->SetMemoryLimit(5);
  constexpr int32_t kCount = 500;
  for (int32_t i = 0; i < kCount; ++i) {
    c.InitRecord(c.RecordBuffer, true);
    SetInt(c, kId, (i * 37) % kCount);
    SetText(c, kName, "n");
    c.Post(true);
    ASSERT_EQ(c.Status(), TSDBCursorStatus::kDone);
  }
  EXPECT_NE(table->Records()->File(), nullptr);
  std::vector<int32_t> ids;
  c.First();
  while (c.GetRecord(grmNext) == grrRecord) ids.push_back(GetInt(c, kId));
  ASSERT_EQ(ids.size(), static_cast<size_t>(kCount));
  for (int32_t i = 0; i < kCount; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], (i * 37) % kCount);
  c.Edit();
  EXPECT_EQ(c.Status(), TSDBCursorStatus::kUpdateTemporary);
  c.CloseTable();
  temp.SetConnected(false);
}

TEST_F(MemoryTableTest, ShutDownFreesTheSpecialObjectsNoSessionUses) {
  std::vector<std::string> names;
  TSDBLocalSession asker;
  asker.DatabaseName = "TEMP";
  asker.ListTables(names);  // makes the TEMP object without connecting
  ASSERT_NE(TSDBDatabaseList::Instance().Find("TEMP"), nullptr);
  ReleaseLocalEngines();
  EXPECT_EQ(TSDBDatabaseList::Instance().Find("TEMP"), nullptr);
  EXPECT_NE(TSDBDatabaseList::Instance().Find("MEMORY"), nullptr);  // session_ uses it
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

TEST_F(MemoryTableTest, AnIndexAddedLaterIsBuiltThroughABareLocalCursor) {
  Create();
  for (int32_t id : {3, 1, 2})
    ASSERT_EQ(Insert(id, id == 1 ? "zed" : id == 2 ? "amy" : "kim"), TSDBCursorStatus::kDone);
  TSDBIndexDef def;
  def.Name = "BYNAME2";
  def.SetColumns({"NAME"}, {"DESC"}, {"CASE"});
  cursor_->AddIndex(def);
  cursor_->SetIndexName("BYNAME2");
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 3, 2}));
  ASSERT_EQ(Insert(4, "bob"), TSDBCursorStatus::kDone);  // kept up by later changes
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 3, 4, 2}));
}

TEST_F(MemoryTableTest, AutoincrementValuesAndTransactions) {
  TSDBFieldDefs fields;
  AddField(fields, "NO", AT::kAutoInc);
  AddField(fields, "NAME", AT::kString, 10);
  TSDBLocalCursor creator;
  creator.Session = &session_;
  creator.TableName = "AUTO";
  creator.CreateTable(&fields, nullptr, nullptr);
  cursor_ = Open("AUTO");
  session_.StartTransaction();
  for (int i = 0; i < 3; ++i) {
    cursor_->InitRecord(cursor_->RecordBuffer, true);
    SetText(*cursor_, 1, "x");
    cursor_->Post(true);
    ASSERT_EQ(cursor_->Status(), TSDBCursorStatus::kDone);
  }
  EXPECT_EQ(cursor_->GetLastAutoincValue(0), 3);
  session_.Commit(false);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));

  // Freeing the table after changes inside a transaction does not fail.
  session_.StartTransaction();
  cursor_->InitRecord(cursor_->RecordBuffer, true);
  cursor_->Post(true);
  ASSERT_EQ(cursor_->Status(), TSDBCursorStatus::kDone);
  cursor_.reset();
  creator.DeleteTable();
  EXPECT_FALSE(session_.TableExists("AUTO"));
  session_.Rollback();
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

TEST_F(MemoryTableTest, ADistinctCursorShowsOneRecordPerKey) {
  Create();
  for (auto [id, name] : {std::pair{1, "anna"}, {2, "bert"}, {3, "anna"}, {4, "bert"}, {5, "carl"}})
    ASSERT_EQ(Insert(id, name), TSDBCursorStatus::kDone);
  cursor_->SetDistinct({"NAME"}, {"ASC"}, {"CASE"});
  EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 5}));
  EXPECT_EQ(cursor_->GetRecordCount(), 3);
}

}  // namespace
}  // namespace sdb
