// A disk table shared with another process: table T (ID INTEGER unique, NAME STRING(20)) with
// records 1 "one" and 2 "two" in a database file read through the database component "club",
// and the command child (lock_test_child.cpp) connected to the same file, its waits and ours
// scaled down.  The statement and query tests between processes start from it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/local_engines.h"
#include "engine/access/query/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_cursor_command.h"
#include "kept_params_test_util.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::sql_test {

class SharedTableFixture : public SqlFixture {
 protected:
  static constexpr double kScale = 0.0001;

  void SetUp() override {
    SqlFixture::SetUp();
    InstallLocalEngines();
    platform::SetSleepScale(kScale);
    TSDBSQLCursorCommand::SetReadLockRounds({3, 100});
    testing::CreateDiskDatabase(path_, 8);
    UseDiskDatabase(path_);
    CreateTableT();
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName("T");
    t.Open();
    t.AppendRecord({1, "one"});
    t.AppendRecord({2, "two"});
    t.Close();
    child_ = std::make_unique<testing::CommandChild>(kScale);
    ASSERT_EQ(Ask("db-connect " + path_ + " multi"), "1");
  }

  // T as SetUp makes it, without its rows: ID (unique index PK) and NAME.
  void CreateTableT() {
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName("T");
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 20);
    t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    t.CreateTable();
  }

  void TearDown() override {
    child_.reset();
    TSDBSQLCursorCommand::SetReadLockRounds({});
    platform::SetSleepScale(1);
    SqlFixture::TearDown();
  }

  std::string Ask(const std::string& command) { return child_->Ask(command); }
  // One run's outcome: the columns and rows, or the error's code and message.
  static std::string Outcome(TSDBSQLProcessor& processor) {
    try {
      const Rows rows = ReadResult(processor, processor.ExecuteAndOpen());
      return Joined(rows.columns, ",") + ": " + Joined(rows.rows);
    } catch (const ESDBException& e) {
      return "error " + std::to_string(static_cast<int>(e.Code())) + " " + e.what();
    } catch (const std::exception& e) {
      return std::string("error ") + e.what();
    }
  }
  // The same statement through a new processor, its parameters integers: the reference a kept
  // statement's run is compared with.
  std::string Fresh(const std::string& sql, const std::vector<std::string>& names,
                    const std::map<std::string, ParamValue>& values) {
    TSDBSQLProcessor& processor = Processor(sql);
    SetParams(processor.Params(), names, values, TSDBBaseFieldType::kInteger);
    return Outcome(processor);
  }
  // Runs a statement that returns no rows through a query component on the shared file.
  void Exec(const std::string& sql) {
    TSDBQuery q(&window_);
    q.SetDatabaseName("club");
    q.SetSQL(sql);
    q.ExecSQL();
  }
  // Whether the child can open T exclusively now (and closes it again): no other session of
  // ours holds T open or locked.
  bool ChildOpensExclusively() {
    if (Ask("db-open x T exclusive") != "ok") return false;
    EXPECT_EQ(Ask("db-close x"), "ok");
    return true;
  }

  // A second session of this process on the same file, as another user's window would be:
  // session "other", and its database `name` on the file, multi-user, not yet open.
  struct OtherSession {
    OtherSession(const std::string& path, const std::string& name) {
      session.SetSessionName("other");
      session.SetActive(true);
      database.SetSessionName("other");
      database.SetDatabaseName(name);
      database.SetDatabaseFileName(path);
      database.MultiUser = true;
    }
    TSDBSession session{nullptr};
    TSDBDatabase database{nullptr};
  };

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  std::unique_ptr<testing::CommandChild> child_;
};

}  // namespace sdb::sql_test
