// Labels: memengine
// What belongs to the "MEMORY" and "TEMP" databases themselves, through the local session and
// cursor: a temporary table spilling into its file, autoincrement values and transactions, the
// special objects at shut-down.  The table contract both engines keep is
// table_contract_test.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/access/local_engines.h"
#include "engine/access/local_session.h"
#include "engine/storage/memtemp/temporary_record_manager.h"
#include "engine/storage/memtemp/temporary_table_data.h"
#include "engine/storage/table/database_data.h"
#include "tests/engine/access/access_test_util.h"
#include "tests/engine/storage/table/table_test_util.h"

namespace sdb {
namespace {

using access_test::OpenCursor;
using table_test::AddField;
using table_test::GetInt;
using table_test::SetInt;
using table_test::SetText;
using AT = TSDBAdvancedFieldType;
constexpr int32_t kId = 0, kName = 1;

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

  TSDBLocalSession session_;
  std::unique_ptr<TSDBLocalCursor> cursor_;
};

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

TEST_F(MemoryTableTest, AutoincrementValuesAndTransactions) {
  TSDBFieldDefs fields;
  AddField(fields, "NO", AT::kAutoInc);
  AddField(fields, "NAME", AT::kString, 10);
  TSDBLocalCursor creator;
  creator.Session = &session_;
  creator.TableName = "AUTO";
  creator.CreateTable(&fields, nullptr, nullptr);
  cursor_ = OpenCursor(session_, "AUTO");
  session_.StartTransaction();
  for (int i = 0; i < 3; ++i) {
    cursor_->InitRecord(cursor_->RecordBuffer, true);
    SetText(*cursor_, 1, "x");
    cursor_->Post(true);
    ASSERT_EQ(cursor_->Status(), TSDBCursorStatus::kDone);
  }
  EXPECT_EQ(cursor_->GetLastAutoincValue(0), 3);
  session_.Commit(false);
  std::vector<int32_t> numbers;
  cursor_->First();
  while (cursor_->GetRecord(grmNext) == grrRecord) numbers.push_back(GetInt(*cursor_, 0));
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3}));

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
