// Labels: multiuser
// A process that has left the database file leaves nothing another process waits on: round
// after round a second process (the command child, lock_test_child.cpp) connects, opens the
// table, reads it and goes, by closing everything or by being killed; then every write
// transaction of this process, and a transaction on an exclusive connection as the period
// close makes,
// starts without a single wait between lock tries (the engine's waits are counted, not timed).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/access/local_engines.h"
#include "engine/access/local_session.h"
#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_database_data.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/storage/disk/fault_file_system.h"
#include "tests/engine/storage/table/table_test_util.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using testing::CommandChild;
using testing::DiskDatabaseDriver;
using testing::SessionMode;

constexpr double kScale = 0.01;
constexpr int32_t kName = 1;

class DepartedProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetSleepScale(kScale);
    TSDBLocalSession::SetDiskDatabaseFactory(
        [this](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(files_); });
    testing::CreateDiskDatabase(path_, 8);
    driver_.Connect(path_, SessionMode::kMultiUser);
    testing::TableShape t;
    t.Field("ID", AT::kInteger);
    t.Field("NAME", AT::kString, 20);
    t.Index("PK", "ID", true);
    t.Create(driver_.Session(), "T");
    driver_.Open("p", "T");
    for (int id = 1; id <= 20; ++id) ASSERT_EQ(driver_.Append("p", {std::to_string(id), "row"}), 0);
  }
  void TearDown() override {
    driver_.Disconnect();
    TSDBLocalSession::SetDiskDatabaseFactory(
        [](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(); });
    platform::SetSleepScale(1.0);
  }

  // A write transaction of this process on T: a record changed and one added, committed.
  void WriteTransaction(int round) {
    driver_.Session().StartTransaction();
    ASSERT_TRUE(driver_.Find("p", 0, std::to_string(1 + round % 20)));
    ASSERT_EQ(driver_.Edit("p"), 0);
    driver_.Set("p", kName, "round " + std::to_string(round));
    ASSERT_EQ(driver_.Post("p", false), 0);
    ASSERT_EQ(driver_.Append("p", {std::to_string(1000 + round), "added"}), 0);
    driver_.Session().Commit(true);
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  testing::FaultFileSystem files_;
  DiskDatabaseDriver driver_;
};

TEST_F(DepartedProcessTest, NothingWaitsOnAProcessThatClosedTheFileOrDied) {
  const int rounds = 24;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      CommandChild child(kScale);
      ASSERT_EQ(child.Ask("db-connect " + path_ + " multi").find_first_not_of("0123456789"),
                std::string::npos);
      ASSERT_EQ(child.Ask("db-open c T"), "ok");
      ASSERT_NE(child.Ask("db-rows c"), "");
      switch (round % 3) {
        case 0:  // closes the table and the connection, then ends
          ASSERT_EQ(child.Ask("db-close c"), "ok");
          ASSERT_EQ(child.Ask("db-disconnect"), "ok");
          break;
        case 1:  // ends with the table and the connection open
          break;
        case 2:  // killed while connected
          child.Kill();
          break;
      }
    }  // the child has gone when its driver goes
    files_.RecordSleeps(true);
    WriteTransaction(round);
    const std::vector<uint32_t> write_waits = files_.Sleeps();
    files_.RecordSleeps(true);
    {
      DiskDatabaseDriver exclusive;
      driver_.Close("p");
      driver_.Disconnect();
      exclusive.Connect(path_, SessionMode::kExclusive);
      ASSERT_FALSE(exclusive.Session().ReadOnly) << "the file was not had alone";
      exclusive.Open("x", "T", true);
      exclusive.Session().StartTransaction();
      ASSERT_TRUE(exclusive.Find("x", 0, "2"));
      ASSERT_EQ(exclusive.Edit("x"), 0);
      exclusive.Set("x", kName, "closed");
      ASSERT_EQ(exclusive.Post("x", false), 0);
      exclusive.Session().Commit(true);
    }
    const std::vector<uint32_t> exclusive_waits = files_.Sleeps();
    files_.RecordSleeps(false);
    EXPECT_TRUE(write_waits.empty()) << write_waits.size() << " waits in the write transaction";
    EXPECT_TRUE(exclusive_waits.empty())
        << exclusive_waits.size() << " waits in the exclusive transaction";
    driver_.Connect(path_, SessionMode::kMultiUser);
    driver_.Open("p", "T");
  }
}

}  // namespace
}  // namespace sdb
