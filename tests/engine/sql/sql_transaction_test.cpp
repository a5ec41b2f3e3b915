// Labels: sqldml sqlddl
// The transaction statements and how the data-changing statements lock and batch: START
// TRANSACTION, COMMIT [WORK] [FLUSH] and ROLLBACK over the MEMORY database (the database
// component's refusals), and UPDATE, DELETE and INSERT ... SELECT over the scripted disk engine,
// whose table locks answer from a script and whose batch calls are logged: the write lock with
// the injected tries, 20223 and 20224 when it is refused, a failing statement's batch cancelled,
// and inside a transaction neither lock nor batch.  The grammar and the definition statements
// refused inside a transaction are cases of cases/sql_transaction.cases.
#include "engine/sql/sql_transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_statement_write.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_test_engine.h"

namespace sdb::sql_test {
namespace {

// --- Over MEMORY -------------------------------------------------------------------------------

class TransactionTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    database_ = &window_.Create<TSDBDatabase>();
    database_->SetDatabaseName("MEMORY");
    database_->Open();
    query_.database = database_;
    CreateFilledProducts(2);
  }
  TSDBSQLCommand& Run(const std::string& sql) {
    TSDBSQLProcessor& processor = Processor(sql);
    EXPECT_EQ(processor.ExecuteAndOpen(), nullptr);
    return *processor.Command(processor.CommandCount() - 1);
  }
  TSDBDatabase* database_ = nullptr;
};

TEST_F(TransactionTest, StartCommitRollback) {
  EXPECT_FALSE(static_cast<TSDBSQLCommit&>(Run("start transaction; commit")).Flush());
  EXPECT_TRUE(static_cast<TSDBSQLCommit&>(Run("start transaction; COMMIT WORK FLUSH")).Flush());
  EXPECT_TRUE(static_cast<TSDBSQLCommit&>(Run("start transaction; commit flush")).Flush());
  Run("start transaction");
  EXPECT_TRUE(database_->IsInTransaction());
  EXPECT_EQ(MessageOf([&] { Run("start transaction"); }), "Database already in transaction");
  Run("rollback");
  EXPECT_FALSE(database_->IsInTransaction());
  EXPECT_EQ(CodeOf([&] { Run("commit"); }), ErrNumber(Err::kNotInTransaction));
  EXPECT_EQ(CodeOf([&] { Run("rollback"); }), ErrNumber(Err::kNotInTransaction));
  // Without a database component there is nothing to start.
  query_.database = nullptr;
  EXPECT_EQ(MessageOf([&] { Run("start transaction"); }), "Database name missing");
}

TEST_F(TransactionTest, DefinitionStatementsRunAgainAfterCommit) {
  Run("start transaction");
  Run("commit");
  EXPECT_EQ(Text("select pro_no from product order by pro_no"), "P1 P2");
  Run("truncate product");
  EXPECT_EQ(Text("select pro_no from product"), "");
}

// --- Locks and batches over the scripted disk engine --------------------------------------------

// The disk tables of the scripted engine, with their batch calls logged beside the locks.
class BatchLoggingTable : public access_test::DiskTable {
 public:
  using DiskTable::DiskTable;
  void ApplyChanges(int32_t session_id, bool in_transaction) override {
    log.push_back(in_transaction ? "apply-tx" : "apply");
    DiskTable::ApplyChanges(session_id, in_transaction);
  }
  void CancelChanges(int32_t session_id, bool in_transaction) override {
    log.push_back(in_transaction ? "cancel-tx" : "cancel");
    DiskTable::CancelChanges(session_id, in_transaction);
  }
};

class BatchLoggingDatabase : public access_test::DiskDatabase {
 public:
  void Commit(int32_t session_id, bool flush) override {
    ends.push_back(flush ? "commit flush" : "commit");
    DiskDatabase::Commit(session_id, flush);
  }
  void Rollback(int32_t session_id) override {
    ends.push_back("rollback");
    DiskDatabase::Rollback(session_id);
  }
  std::vector<std::string> ends;  // how the transactions ended
  TSDBTableData* CreateTableData(TSDBCursor* cursor) override {
    auto table = std::make_unique<BatchLoggingTable>(this);
    table->TableName = cursor->TableName;
    return AddTableData(std::move(table));
  }
};

class DiskLockTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    TSDBLocalSession::SetDiskDatabaseFactory(
        [](const std::string&) -> std::unique_ptr<TSDBDatabaseData> {
          return std::make_unique<BatchLoggingDatabase>();
        });
    // The keeper holds the file's tables: T (ID, NAME) with a unique index PK on ID.
    disk_keeper_.DatabaseName = "keeper";
    disk_keeper_.DatabaseFileName = scope_.Path();
    disk_keeper_.SetConnected(true);
    TSDBFieldDefs fields;
    access_test::AddField(fields, "ID", TSDBAdvancedFieldType::kInteger);
    access_test::AddField(fields, "NAME", TSDBAdvancedFieldType::kString, 20);
    TSDBIndexDefs indexes;
    access_test::AddIndex(indexes, "PK", {"ID"}, true);
    access_test::CreateTestTable(disk_keeper_, "T", fields, &indexes);
    access_test::CreateTestTable(disk_keeper_, "U", fields, &indexes);

    database_ = &window_.Create<TSDBDatabase>();
    database_->SetDatabaseName("club");
    database_->SetDatabaseFileName(scope_.Path());
    database_->Open();
    query_.database = database_;
    query_.database_name = "club";
    query_.in_memory = false;
    SetWriteLockTries({3, 1});
    for (int id = 1; id <= 3; ++id)
      Exec("insert into T values (" + std::to_string(id) + ", 'n" + std::to_string(id) + "')");
    Log().clear();
  }
  void TearDown() override {
    SetWriteLockTries({});
    processor_.reset();
    window_.FreeComponents();
    disk_keeper_.SetConnected(false);
    SqlFixture::TearDown();
  }
  int64_t Exec(const std::string& sql) {
    TSDBSQLProcessor& processor = Processor(sql);
    EXPECT_EQ(processor.ExecuteAndOpen(), nullptr);
    return processor.RowsAffected();
  }
  BatchLoggingTable& Table(const char* name) {
    return *static_cast<BatchLoggingTable*>(disk_keeper_.GetDatabase()->FindTableByName(name));
  }
  std::vector<std::string>& Log() { return Table("T").log; }
  // The write-lock calls of table T since the last look and the batches cancelled, joined by
  // blanks.  (The scripted tables apply after every record change as well, so an apply tells
  // nothing here.)
  std::string TakeLog() {
    std::vector<std::string> calls;
    for (const std::string& call : Log())
      if (call.rfind("T4", 0) == 0 || call == "-T4" || call.rfind("cancel", 0) == 0)
        calls.push_back(call);
    Log().clear();
    return Joined(calls);
  }
  std::string Rows() { return Text("select id, name from T order by id"); }
  std::vector<std::string>& Ends() {
    return static_cast<BatchLoggingDatabase*>(disk_keeper_.GetDatabase())->ends;
  }

  disk_test::DiskScope scope_;
  TSDBLocalSession disk_keeper_;
  TSDBDatabase* database_ = nullptr;
};

TEST_F(DiskLockTest, StatementsHoldTheWriteLockAndApplyOneBatch) {
  EXPECT_EQ(Exec("update T set name = 'x' where id >= 2"), 2);
  EXPECT_EQ(TakeLog(), "T4/3/1 -T4");
  EXPECT_EQ(Exec("delete from T where id = 3"), 1);
  EXPECT_EQ(TakeLog(), "T4/3/1 -T4");
  EXPECT_EQ(Exec("insert into T select id + 10, name from T"), 2);
  EXPECT_EQ(TakeLog(), "T4/3/1 -T4");
  EXPECT_EQ(Rows(), "1|n1 2|x 11|n1 12|x");
}

TEST_F(DiskLockTest, ARefusedWriteLockRaisesAndChangesNothing) {
  const struct {
    const char* sql;
    Err code;
  } cases[] = {
      {"update T set name = 'x'", Err::kUpdateTableLocked},
      {"delete from T where id > 1", Err::kUpdateTableLocked},
      {"insert into T select id + 10, name from T", Err::kInsertTableLocked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // The row selection's read lock is granted, the write lock refused.
    Table("T").table_answers = {true, false};
    const testing::Raised raised = RaisedBy([&] { Exec(c.sql); });
    EXPECT_EQ(raised.code, ErrNumber(c.code));
    EXPECT_EQ(raised.message, "Table is locked - Native error: " + std::to_string(raised.code));
    EXPECT_EQ(TakeLog(), "T4/3/1");
    EXPECT_EQ(Rows(), "1|n1 2|n2 3|n3");
  }
}

TEST_F(DiskLockTest, AFailingStatementCancelsItsBatch) {
  // A key the table holds already, part-way through the rows: the batch is cancelled before the
  // lock is given back.
  Exec("insert into U values (13, 'u')");
  Exec("insert into U values (2, 'dup')");
  EXPECT_NE(MessageOf([&] { Exec("insert into T select id, name from U order by id desc"); })
                .find("violated. Duplicate found."),
            std::string::npos);
  EXPECT_EQ(TakeLog(), "T4/3/1 cancel -T4");
  Table("T").raise_on_change = true;
  EXPECT_NE(MessageOf([&] { Exec("update T set name = 'x'"); }), "");
  EXPECT_EQ(TakeLog(), "T4/3/1 cancel -T4");
  EXPECT_NE(MessageOf([&] { Exec("delete from T where id > 1"); }), "");
  EXPECT_EQ(TakeLog(), "T4/3/1 cancel -T4");
  Table("T").raise_on_change = false;
}

TEST_F(DiskLockTest, InsideATransactionNoLockAndNoBatch) {
  Exec("start transaction");
  EXPECT_EQ(Exec("update T set name = 'x' where id = 1"), 1);
  EXPECT_EQ(Exec("delete from T where id = 2"), 1);
  EXPECT_EQ(Exec("insert into T select id + 10, name from T"), 2);
  EXPECT_EQ(TakeLog(), "");
  // Another process holding the write lock meanwhile does not matter.
  Table("T").table_answers = {true, false, false};
  EXPECT_EQ(Exec("update T set name = 'y' where id = 1"), 1);
  EXPECT_EQ(TakeLog(), "");
  Exec("commit");
  Table("T").table_answers.clear();
  // The flush request reaches the database; a plain COMMIT asks for none.
  Exec("start transaction");
  Exec("rollback");
  Exec("start transaction");
  Exec("COMMIT WORK FLUSH");
  EXPECT_EQ(Joined(Ends(), ", "), "commit, rollback, commit flush");
}

}  // namespace
}  // namespace sdb::sql_test
