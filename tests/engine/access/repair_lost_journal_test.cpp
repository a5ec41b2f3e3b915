// Labels: restructure dbfile
// A save cut short whose rollback journal was then deleted, cut or damaged cannot be taken back:
// the file says it needs repair, and the repair's log says that the last transaction could not
// be taken back and may be incomplete, naming the tables it touched where what is left of the
// journal shows them.  The save is cut in a child process (its file system stops as a process
// death right after the save's first page write).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dataset_test_util.h"
#include "engine/access/database.h"
#include "engine/access/local_engines.h"
#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/disk/rollback_journal.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using testing::FaultFileSystem;
using testing::FaultKind;
using testing::FaultPlan;

constexpr const char* kIncomplete =
    "The last transaction could not be taken back and may be incomplete";

class RepairLostJournalTest : public dataset_test::DataSetFixture {
 protected:
  void SetUp() override {
    DataSetFixture::SetUp();
    platform::SetSleepScale(0.001);
    InstallLocalEngines();
    testing::CreateDiskDatabase(path_, 4);
    testing::DiskDatabaseDriver driver;
    driver.Connect(path_, testing::SessionMode::kMultiUser);
    for (const char* name : {"ACCOUNTS", "VISITS"}) {
      testing::TableShape shape;
      shape.Field("ID", TSDBAdvancedFieldType::kInteger);
      shape.Field("NAME", TSDBAdvancedFieldType::kString, 20);
      shape.Index("PK", "ID", true);
      shape.Create(driver.Session(), name);
      driver.Open("c", name);
      for (int id = 1; id <= 20; ++id)
        ASSERT_EQ(driver.Append("c", {std::to_string(id), name + std::to_string(id)}), 0);
      driver.Close("c");
    }
    driver.Disconnect();
    base_ = FaultFileSystem::ReadWhole(path_);
  }
  void TearDown() override {
    TSDBLocalSession::SetDiskDatabaseFactory(
        [](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(); });
    platform::SetSleepScale(1.0);
    DataSetFixture::TearDown();
  }

  // Appends a row to ACCOUNTS in a child process over a fresh copy of the base, with `plan`
  // armed for the save; answers the operation after the save's first page write (kCount),
  // -1 when it crashed, other values on failure.
  int64_t Run(const FaultPlan& plan) {
    {
      auto file = platform::File::Create(path_, false, nullptr);
      file->WriteAt(0, base_.data(), base_.size());
    }
    std::filesystem::remove(TSDBRollbackJournal::PathFor(path_));
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      int64_t answer = -2;
      FaultFileSystem fs;
      // Made before the try: a crash must leave it as a dead process leaves its objects.
      testing::DiskDatabaseDriver driver;  // installs the engines: the factory comes after
      TSDBLocalSession::SetDiskDatabaseFactory(
          [&fs](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(fs); });
      try {
        driver.Connect(path_, testing::SessionMode::kMultiUser);
        driver.Open("c", "ACCOUNTS");
        fs.Arm(plan, path_);
        driver.Append("c", {"21", "ACCOUNTS21"});
        answer = -3;
        bool state_written = false;
        const auto& ops = fs.Ops();
        for (size_t i = 0; i < ops.size() && answer < 0; ++i) {
          if (ops[i].path != path_ || ops[i].kind != FaultFileSystem::OpKind::kWrite) continue;
          if (ops[i].offset == 0 && ops[i].bytes.size() == database_file::kHeaderSize)
            state_written = ops[i].bytes[header_offset::kState] == 1;
          else if (state_written && ops[i].offset >= 380)
            answer = static_cast<int64_t>(i) + 2;
        }
      } catch (const testing::SimulatedCrash&) {
        // The process dies here: nothing of it runs on.
        answer = -1;
        (void)!::write(ends[1], &answer, sizeof answer);
        ::_exit(0);
      } catch (...) {
        answer = -4;
      }
      (void)!::write(ends[1], &answer, sizeof answer);
      ::_exit(0);
    }
    ::close(ends[1]);
    int64_t answer = -5;
    if (::read(ends[0], &answer, sizeof answer) != sizeof answer) answer = -6;
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return answer;
  }

  std::string Repair() {
    TSDBDatabase& db = window_.Create<TSDBDatabase>();
    db.SetDatabaseName("repaired");
    db.SetDatabaseFileName(path_);
    db.MultiUser = true;
    db.SilentMode = true;
    std::string log;
    db.RepairDatabase(log);
    window_.FreeComponent(db);
    return log;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  std::vector<uint8_t> base_;
};

TEST_F(RepairLostJournalTest, ARepairAfterALostJournalSaysTheLastTransactionMayBeIncomplete) {
  const int64_t at = Run({FaultKind::kCount});
  ASSERT_GT(at, 0);
  const std::string journal = TSDBRollbackJournal::PathFor(path_);
  struct Case {
    const char* name;
    std::function<void()> harm;
    const char* says;     // of the journal
    bool names_accounts;  // what is left of the journal shows the table
  };
  const Case cases[] = {
      {"deleted", [&] { std::filesystem::remove(journal); }, "is missing", false},
      {"cut inside its last record",
       [&] {
         const auto size = std::filesystem::file_size(journal);
         std::filesystem::resize_file(journal, size - 100);
       },
       "is damaged or cut short", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run({FaultKind::kProcessDeath, at}), -1);
    c.harm();
    {
      testing::DiskDatabaseDriver driver;
      driver.Connect(path_, testing::SessionMode::kMultiUser);
      EXPECT_TRUE(driver.Session().NeedsRepair);
    }
    const std::string log = Repair();
    EXPECT_NE(log.find(kIncomplete), std::string::npos) << log;
    EXPECT_NE(log.find(journal + "' " + c.says), std::string::npos) << log;
    EXPECT_EQ(log.find("it changed the tables 'ACCOUNTS'.") != std::string::npos, c.names_accounts)
        << log;
    EXPECT_EQ(log.find("'VISITS'"), std::string::npos) << log;
    // The repaired file opens clean with both tables.
    testing::DiskDatabaseDriver driver;
    driver.Connect(path_, testing::SessionMode::kMultiUser);
    EXPECT_FALSE(driver.Session().NeedsRepair);
    for (const char* name : {"ACCOUNTS", "VISITS"}) {
      driver.Open("c", name);
      int rows = 0;
      driver.Cursor("c").First();
      while (driver.Move("c", grmNext).rfind("rec ", 0) == 0) ++rows;
      EXPECT_GE(rows, 20) << name;
      driver.Close("c");
    }
  }
}

}  // namespace
}  // namespace sdb
