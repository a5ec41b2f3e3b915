// A disk database file of the test's own, opened multi-user, and the command child
// (lock_test_child.cpp) connected to it, its waits and ours scaled down and the write lock's
// tries cut to three: the statement tests between two processes on one file start from it.  A
// test makes its tables in its own SetUp, then opens one in the child as cursor "c".
#pragma once

#include <memory>
#include <string>

#include "engine/access/database.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_statement_write.h"
#include "sql_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::sql_test {

class DiskChildFixture : public SqlFixture {
 protected:
  static constexpr double kScale = 0.0001;

  void SetUp() override {
    SqlFixture::SetUp();
    platform::SetSleepScale(kScale);
    SetWriteLockTries({3, 40});
    TSDBDatabase& database = UseDiskDatabase(path_);
    database.CreateDatabase();
    database.Open();
  }
  void TearDown() override {
    child_.reset();
    SetWriteLockTries({});
    platform::SetSleepScale(1.0);
    SqlFixture::TearDown();
  }
  // Starts the child on the file with `table` open as its cursor "c".
  void ConnectChild(const std::string& table) {
    child_ = std::make_unique<testing::CommandChild>(kScale);
    ASSERT_EQ(child_->Ask("db-connect " + path_ + " multi").rfind("error", 0), std::string::npos);
    ASSERT_EQ(child_->Ask("db-open c " + table), "ok");
  }
  int64_t Exec(const std::string& sql) {
    TSDBSQLProcessor& processor = Processor(sql);
    EXPECT_EQ(processor.ExecuteAndOpen(), nullptr);
    return processor.RowsAffected();
  }
  std::string Ask(const std::string& command) { return child_->Ask(command); }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  std::unique_ptr<testing::CommandChild> child_;
};

}  // namespace sdb::sql_test
