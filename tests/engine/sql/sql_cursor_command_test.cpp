// Labels: sqlselect sqljoin
// The read locks of a SELECT: taken on every base table around the run, in rounds that end in
// "Table is locked", and given back on every path.  Another workstation's write lock stands as
// the scripted disk table refusing the read lock: disk tables cannot yet be shared by real
// processes.
#include "engine/sql/sql_cursor_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_test_engine.h"

namespace sdb::sql_test {
namespace {

class SelectLockTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    platform::SetSleepScale(0);
    TSDBSQLCursorCommand::SetReadLockRounds({3, 100});
    disk_.CreateTable(disk_keeper_, /*with_note=*/false);
    UseDiskDatabase(disk_.Path());
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName("T");
    t.Open();
    t.AppendRecord({1, "one"});
    t.AppendRecord({2, "two"});
    t.Close();
    table_ = static_cast<access_test::DiskTable*>(
        disk_keeper_.GetDatabase()->FindTableByName("T"));
    table_->log.clear();
  }
  void TearDown() override {
    TSDBSQLCursorCommand::SetReadLockRounds({});
    platform::SetSleepScale(1);
    SqlFixture::TearDown();
  }

  disk_test::DiskScope disk_;
  disk_test::ScriptedUiHooks hooks_;
  TSDBLocalSession disk_keeper_;
  access_test::DiskTable* table_ = nullptr;
};

TEST_F(SelectLockTest, ARunHoldsReadLocksOnlyWhileItFillsItsResult) {
  for (bool live : {false, true}) {
    SCOPED_TRACE(live);
    query_.request_live = live;
    EXPECT_EQ(Text("select name from T order by id desc"), "two one");
    EXPECT_EQ(table_->log, (std::vector<std::string>{"T1/2/20", "-T1"}));
    table_->log.clear();
  }
}

TEST_F(SelectLockTest, AnotherUsersLockEndsInTableIsLockedAfterTheRounds) {
  table_->table_answers = {false, false, false};
  const testing::Raised raised = RaisedBy([&] { Run("select * from T"); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kSelectTableLocked));
  EXPECT_EQ(raised.message, "Table is locked - Native error: 20225");
  EXPECT_EQ(table_->log, std::vector<std::string>(3, "T1/2/20"));
  // The other user goes in the third round.
  table_->log.clear();
  table_->table_answers = {false, false};
  EXPECT_EQ(Text("select id from T order by id"), "1 2");
  EXPECT_EQ(table_->log, (std::vector<std::string>{"T1/2/20", "T1/2/20", "T1/2/20", "-T1"}));
}

TEST_F(SelectLockTest, AFailedRunGivesItsLocksBack) {
  for (bool live : {false, true}) {
    SCOPED_TRACE(live);
    query_.request_live = live;
    // Fails while the result is filled (live: when it is read, after the run).
    const std::string sql = live ? "select * from T where id / 0 = 1 order by name"
                                 : "select id / 0 from T";
    EXPECT_NE(CodeOf([&] { Run(sql); }), 0);
    EXPECT_EQ(table_->log, (std::vector<std::string>{"T1/2/20", "-T1"}));
    table_->log.clear();
  }
}

TEST_F(SelectLockTest, ATableOfAnotherDatabaseFileOpensThroughItsOwnDatabase) {
  // The query's database is MEMORY; the FROM item names the file before its table.
  query_.database_name = "MEMORY";
  query_.in_memory = true;
  query_.database = nullptr;
  EXPECT_EQ(Text("select x.name from \"" + disk_.Path() + "\".T x order by id desc"),
            "two one");
  EXPECT_EQ(table_->log, (std::vector<std::string>{"T1/2/20", "-T1"}));
}

TEST_F(SelectLockTest, ASetOperationReadsItsInputsUnderTheReadLocks) {
  // Another user's write lock stands through the rounds: a set operation ends as a SELECT
  // does.  (Its inputs are read only when the tree is opened, after the locks: see the set
  // operator's own tests.)
  table_->table_answers = {false, false, false};
  const testing::Raised raised =
      RaisedBy([&] { Run("select id from T union select id from T where id > 1"); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kSelectTableLocked));
  EXPECT_EQ(raised.message, "Table is locked - Native error: 20225");
  EXPECT_EQ(table_->log, std::vector<std::string>(3, "T1/2/20"));
  // Had in the second round, every base table of both terms holds its lock while the result
  // is made, and gives it back afterwards.
  table_->log.clear();
  table_->table_answers = {false};
  EXPECT_EQ(Text("select id from T union all select id from T where id > 1"), "1 2 2");
  EXPECT_EQ(table_->log,
            (std::vector<std::string>{"T1/2/20", "T1/2/20", "T1/2/20", "-T1", "-T1"}));
}

TEST_F(SelectLockTest, ATableThatCannotBeOpenedIsReported) {
  const testing::Raised raised = RaisedBy([&] { Run("select * from missing"); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kBaseTableOpen));
  EXPECT_EQ(raised.message, "Cannot open table missing, InMemory = 0 - Native error: 10303");
  EXPECT_TRUE(table_->log.empty());
}

}  // namespace
}  // namespace sdb::sql_test
