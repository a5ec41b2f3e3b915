// Labels: restructure
// Crashes in the middle of a restructure or a compaction lose nothing.
//  - A command child restructures a 100k-row table with MEMO and BLOB values (some past
//    100 KB), then compacts the file, and is killed with SIGKILL at progress points and at
//    random moments (the seeds are printed); every reopen (repaired when the header asks)
//    finds every row and value, in the old structure or the new.
//  - The name exchange that puts a restructured table in place, stopped by the fault-injecting
//    file system at each of its writes and syncs (process death and power cut), leaves each
//    name on one whole table: the old or the new.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dataset_test_util.h"
#include "engine/access/database.h"
#include "engine/access/local_engines.h"
#include "engine/platform/file.h"
#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_database_data.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using dataset_test::DataSetFixture;
using testing::FaultFileSystem;
using testing::FaultKind;
using testing::FaultPlan;

constexpr double kScale = 0.0001;
constexpr int kRows = 100000;

// Every tenth row has a note, every thousandth a long one.
std::string Memo(int id) {
  if (id % 10 != 0) return "";
  return id % 1000 == 0 ? std::string(3000, static_cast<char>('a' + id % 26))
                        : "memo " + std::to_string(id);
}
// Every hundredth row a few bytes; five values past 100 KB.
std::string Blob(int id) {
  if (id % 20000 == 7) {
    std::string bytes(120 * 1024 + id % 13, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + id);
    return bytes;
  }
  return id % 100 == 0 ? "b" + std::to_string(id) : "";
}

// A large field shows `expected` (empty: null); the value is read only when one is expected.
bool Shows(const TSDBField& field, const std::string& expected) {
  return expected.empty() ? field.IsNull() : !field.IsNull() && field.AsString() == expected;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class RestructureCrashTest : public DataSetFixture {
 protected:
  static void SetUpTestSuite() { folder_ = new platform::ScratchFolder(); }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    delete pristine_;
    pristine_ = nullptr;
  }
  void SetUp() override {
    DataSetFixture::SetUp();
    InstallLocalEngines();
    platform::SetSleepScale(kScale);
    path_ = *folder_ / "data.sdb";
  }
  void TearDown() override {
    window_.FreeComponents();
    platform::SetSleepScale(1.0);
    DataSetFixture::TearDown();
  }

  TSDBDatabase& Club() {
    TSDBDatabase& db = window_.Create<TSDBDatabase>();
    db.SetDatabaseName("club");
    db.SetDatabaseFileName(path_);
    db.MultiUser = true;
    return db;
  }

  // The file with table T (ID INTEGER unique, NAME STRING(12), NOTE MEMO, PIC BLOB) of kRows
  // rows, made once for the suite and laid down again for each run.
  void FreshFile() {
    platform::DeleteFile(path_ + ".tmp");
    platform::DeleteFile(path_ + ".bak");
    if (pristine_ != nullptr) {
      WriteFile(path_, *pristine_);
      return;
    }
    platform::DeleteFile(path_);
    TSDBDatabase& db = Club();
    db.CreateDatabase();
    db.Open();
    TSDBTable& t = window_.Create<TSDBTable>();
    t.SetDatabaseName("club");
    t.SetTableName("T");
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 12);
    t.FieldDefs().Add("NOTE", TFieldType::ftMemo);
    t.FieldDefs().Add("PIC", TFieldType::ftBlob);
    t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    t.CreateTable();
    t.Open();
    for (int first = 1; first <= kRows; first += 5000) {
      db.StartTransaction();
      for (int id = first; id < first + 5000 && id <= kRows; ++id) {
        t.Append();
        t.FieldByName("ID").SetAsInteger(id);
        t.FieldByName("NAME").SetAsString("n" + std::to_string(id));
        if (!Memo(id).empty()) t.FieldByName("NOTE").SetAsString(Memo(id));
        const std::string blob = Blob(id);
        if (!blob.empty()) {
          std::unique_ptr<TSDBStream> stream =
              t.CreateBlobStream(t.FieldByName("PIC"), TBlobStreamMode::bmWrite);
          stream->WriteBuffer(blob.data(), static_cast<int32_t>(blob.size()));
        }
        t.Post();
      }
      db.Commit(true);
    }
    t.Close();
    db.Close();
    window_.FreeComponents();
    pristine_ = new std::string(ReadFile(path_));
  }

  // Reopens the file (repairing it when its header asks) and checks every row and value of T.
  // Answers "old" or "new" (with EXTRA), or what is wrong.
  std::string Check() {
    TSDBDatabase& db = Club();
    bool repaired = false;
    db.OnNeedRepair = [&](TSDBDatabase&, bool& do_repair) {
      repaired = true;
      do_repair = true;
    };
    db.Open();
    TSDBTable& t = window_.Create<TSDBTable>();
    t.SetDatabaseName("club");
    t.SetTableName("T");
    t.SetIndexName("PK");
    t.Open();
    const bool extended = t.FindField("EXTRA") != nullptr;
    std::string problem;
    if (t.RecordCount() != kRows) problem = "count " + std::to_string(t.RecordCount());
    int id = 0;
    for (t.First(); !t.Eof() && problem.empty(); t.Next()) {
      ++id;
      if (t.FieldByName("ID").AsInteger() != id) problem = "row " + std::to_string(id) + " missing";
      else if (t.FieldByName("NAME").AsString() != "n" + std::to_string(id)) problem = "name";
      else if (!Shows(t.FieldByName("NOTE"), Memo(id))) problem = "memo";
      else if (!Shows(t.FieldByName("PIC"), Blob(id))) problem = "blob";
      else if (extended && !t.FieldByName("EXTRA").IsNull()) problem = "extra";
      if (!problem.empty()) problem += " at " + std::to_string(id);
    }
    if (problem.empty() && id != kRows) problem = "rows " + std::to_string(id);
    t.Close();
    db.Close();
    window_.FreeComponents();
    if (!problem.empty()) return problem;
    return std::string(extended ? "new" : "old") + (repaired ? " repaired" : "");
  }

  static platform::ScratchFolder* folder_;
  static std::string* pristine_;
  std::string path_;
  std::string restructured_;
};

platform::ScratchFolder* RestructureCrashTest::folder_ = nullptr;
std::string* RestructureCrashTest::pristine_ = nullptr;

TEST_F(RestructureCrashTest, CrashKilledRestructureAndCompactionLoseNoRow) {
  FreshFile();
  // An undisturbed run, timed for the random moments; its restructured file is where the
  // compaction runs start.
  const auto started = std::chrono::steady_clock::now();
  {
    testing::CommandChild child(kScale);
    EXPECT_EQ(child.Ask("restructure " + path_ + " T -1"), "true");
    restructured_ = ReadFile(path_);
    EXPECT_EQ(child.Ask("compact " + path_ + " -1"), "true");
    EXPECT_EQ(child.Ask("exit"), "bye");
  }
  const auto whole = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(Check(), "new");

  // Killed at progress points of the restructure: the old table, whole.
  for (int kill_at : {3, 60}) {
    FreshFile();
    testing::CommandChild child(kScale);
    EXPECT_EQ(child.Ask("restructure " + path_ + " T " + std::to_string(kill_at)), "");
    const std::string found = Check();
    EXPECT_TRUE(found.rfind("old", 0) == 0) << "restructure killed at " << kill_at << ": " << found;
  }
  // Killed at progress points of the compaction of the restructured file: the new table,
  // whole (at 100 the copy is made and checked, and not yet in place).
  for (int kill_at : {30, 100}) {
    FreshFile();
    WriteFile(path_, restructured_);
    testing::CommandChild child(kScale);
    EXPECT_EQ(child.Ask("compact " + path_ + " " + std::to_string(kill_at)), "");
    const std::string found = Check();
    EXPECT_TRUE(found.rfind("new", 0) == 0) << "compaction killed at " << kill_at << ": " << found;
  }
  // Killed at random moments of both.
  const uint32_t seed = std::random_device{}();
  std::printf("random kill moments: seed %u\n", seed);
  std::mt19937 random(seed);
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(whole).count();
  for (int run = 0; run < 2; ++run) {
    FreshFile();
    const auto delay = std::uniform_int_distribution<int64_t>(0, span)(random);
    testing::CommandChild child(kScale);
    child.Send("restructure " + path_ + " T -1");
    child.Send("compact " + path_ + " -1");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    child.Kill();
    const std::string found = Check();
    EXPECT_TRUE(found.rfind("old", 0) == 0 || found.rfind("new", 0) == 0)
        << "seed " << seed << ", killed after " << delay << " ms: " << found;
    std::printf("killed after %lld ms: %s\n", static_cast<long long>(delay), found.c_str());
  }
}

// Tables A and B of three rows each, A's names ending in "A" and B's in "B", B with one field
// more; a cursor exchanges their names.
class ExchangeCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetSleepScale(kScale);
    InstallLocalEngines();
    testing::CreateDiskDatabase(path_, 8);
    testing::DiskDatabaseDriver driver;
    driver.Connect(path_, testing::SessionMode::kMultiUser);
    for (const char* name : {"A", "B"}) {
      testing::TableShape shape;
      shape.Field("ID", TSDBAdvancedFieldType::kInteger);
      shape.Field("NAME", TSDBAdvancedFieldType::kString, 10);
      if (name[0] == 'B') shape.Field("EXTRA", TSDBAdvancedFieldType::kString, 5);
      shape.Index("PK", "ID", true);
      shape.Create(driver.Session(), name);
      driver.Open("c", name);
      for (int id = 1; id <= 3; ++id) {
        std::vector<std::string> values = {std::to_string(id), std::to_string(id) + name};
        if (name[0] == 'B') values.push_back("-");
        EXPECT_EQ(driver.Append("c", values), 0);
      }
      driver.Close("c");
    }
    driver.Disconnect();
    base_ = ReadFile(path_);
  }
  void TearDown() override {
    TSDBLocalSession::SetDiskDatabaseFactory(
        [](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(); });
    platform::SetSleepScale(1.0);
  }

  // Runs the exchange in a child process on a fresh copy of the base with `plan` armed when
  // it starts; answers the number of counted operations (kCount), or -1 when it crashed.
  int64_t Run(const FaultPlan& plan) {
    WriteFile(path_, base_);
    int pipe_ends[2];
    EXPECT_EQ(::pipe(pipe_ends), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_ends[0]);
      int64_t answer = -2;
      {
        FaultFileSystem fs;
        TSDBLocalSession::SetDiskDatabaseFactory(
            [&fs](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(fs); });
        TSDBLocalSession session;
        testing::NameSession(session, path_, testing::SessionMode::kMultiUser);
        try {
          session.SetConnected(true);
          TSDBLocalCursor cursor;
          cursor.Session = &session;
          cursor.TableName = "A";
          fs.Arm(plan, path_);
          cursor.ExchangeTable("B");
          answer = fs.Count();
          fs.Disarm();
          session.SetConnected(false);
        } catch (const testing::SimulatedCrash&) {
          answer = -1;
        } catch (...) {
          answer = -3;
        }
        if (answer == -1) {
          // The process dies here: nothing of it runs on.
          (void)!::write(pipe_ends[1], &answer, sizeof answer);
          ::_exit(0);
        }
      }
      (void)!::write(pipe_ends[1], &answer, sizeof answer);
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    int64_t answer = -4;
    if (::read(pipe_ends[0], &answer, sizeof answer) != sizeof answer) answer = -5;
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return answer;
  }

  // What a reopen finds under each name: "A=a B=b" (old), "A=b B=a" (new), or the rows it
  // found; " repair" when the file says it needs repair.
  std::string Inspect() {
    testing::DiskDatabaseDriver driver;
    driver.Connect(path_, testing::SessionMode::kMultiUser);
    std::string found;
    for (const char* name : {"A", "B"}) {
      driver.Open("c", name);
      std::string rows;
      driver.Cursor("c").First();
      for (std::string row; (row = driver.Move("c", grmNext)).rfind("rec ", 0) == 0;)
        rows += (rows.empty() ? "" : ";") + row.substr(4);
      driver.Close("c");
      std::string kind = "?" + rows;
      if (rows == "1|1A;2|2A;3|3A") kind = "a";
      if (rows == "1|1B|-;2|2B|-;3|3B|-") kind = "b";
      found += std::string(found.empty() ? "" : " ") + name + "=" + kind;
    }
    const bool needs_repair = driver.Session().NeedsRepair != 0;
    driver.Disconnect();
    return found + (needs_repair ? " repair" : "");
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  std::string base_;
};

TEST_F(ExchangeCrashTest, CrashAtEachWriteAndSyncOfTheNameExchangeLeavesOldOrNew) {
  const int64_t count = Run({FaultKind::kCount});
  ASSERT_GT(count, 0);
  std::printf("name exchange: %lld writes, syncs and size changes\n", static_cast<long long>(count));
  EXPECT_EQ(Inspect(), "A=b B=a");
  int old_seen = 0;
  int new_seen = 0;
  for (int64_t at = 1; at <= count; ++at) {
    for (int kind = 0; kind < 3; ++kind) {
      FaultPlan plan;
      plan.at = at;
      plan.kind = kind == 0 ? FaultKind::kProcessDeath : FaultKind::kPowerCut;
      plan.undo_all = kind == 1;
      plan.seed = static_cast<uint32_t>(at * 7 + kind);
      ASSERT_EQ(Run(plan), -1) << "no crash at " << at;
      const std::string found = Inspect();
      const std::string outcome = found.substr(0, 7);
      EXPECT_TRUE(outcome == "A=a B=b" || outcome == "A=b B=a")
          << "stopped at operation " << at << " (kind " << kind << "): " << found;
      old_seen += outcome == "A=a B=b";
      new_seen += outcome == "A=b B=a";
    }
  }
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace
}  // namespace sdb
