// Labels: diskdb multiuser
// A writer process (the command child, lock_test_child.cpp) killed with SIGKILL at a random
// moment of 200 multi-row commits with large values and growing indexes (crash_workload.h),
// while a second process stays connected.  Whatever moment the kill hits:
//  - the file opens;
//  - it holds exactly the rows of the commits that returned, or of one more (a commit whose
//    answer the kill cut off), and every index lists every row in order;
//  - a commit the kill cut short is taken back from the journal by the second process's next
//    change, so the header is clean after it and nothing ever needs repair.
// Rounds and seeds are printed; SDB_CRASH_ROUNDS sets the rounds (default 6), SDB_CRASH_SEED
// the first seed (default from the clock).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/core/error_codes.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/database_header.h"
#include "engine/storage/streams/compression.h"
#include "engine/storage/table/index_def_to_constraints.h"
#include "engine/storage/table/sdb_cursor.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/storage/disk/crash_workload.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/storage/disk/disk_test_util.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using testing::CommandChild;
using testing::CrashOp;
using testing::CrashRow;
using testing::CrashWorkload;
using testing::DiskDatabaseDriver;
using testing::SessionMode;
using Rows = std::map<int32_t, CrashRow>;

constexpr int kCommits = 200;
constexpr double kChildScale = 0.01;

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

TSDBDatabaseState HeaderState(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  bytes.resize(std::max<size_t>(bytes.size(), database_file::kHeaderSize));
  return testing::RawImage(std::move(bytes)).Header().State;
}

// Every row of table W through a full scan in storage order.
Rows ReadRows(DiskDatabaseDriver& driver, const std::string& cursor) {
  using W = CrashWorkload;
  Rows rows;
  TSDBLocalCursor& c = driver.Cursor(cursor);
  c.First();
  while (c.GetRecord(grmNext) == grrRecord) {
    CrashRow row;
    row.name = driver.Field(cursor, W::kNameField);
    row.qty = std::stoi(driver.Field(cursor, W::kQtyField));
    row.note = driver.Field(cursor, W::kNoteField);
    if (row.note == "<null>") row.note.clear();
    const int32_t id = std::stoi(driver.Field(cursor, W::kIdField));
    EXPECT_EQ(rows.count(id), 0u) << "row " << id << " twice";
    rows[id] = row;
  }
  return rows;
}

// Field `field_no` of every record in the order of index `index`.
std::vector<std::string> IndexOrder(DiskDatabaseDriver& driver, const std::string& cursor,
                                    const std::string& index, int32_t field_no) {
  TSDBLocalCursor& c = driver.Cursor(cursor);
  c.SetIndexName(index);
  std::vector<std::string> values;
  c.First();
  while (c.GetRecord(grmNext) == grrRecord) values.push_back(driver.Field(cursor, field_no));
  c.SetIndexName("");
  return values;
}

// The rows after `commits` commits of the workload of `seed`, and what commit `commits` + 1
// touches (its ids).
struct Expected {
  Rows before;
  Rows after;
  std::set<int32_t> touched;
};

Expected Replay(uint32_t seed, int commits) {
  CrashWorkload workload(seed);
  for (int i = 0; i < commits; ++i) workload.Next();
  Expected expected;
  expected.before = workload.Rows();
  if (commits < kCommits) {
    for (const CrashOp& op : workload.Next()) expected.touched.insert(op.id);
  }
  expected.after = workload.Rows();
  return expected;
}

void CreateTable(const std::string& path) {
  DiskDatabaseDriver creator;
  creator.Connect(path, SessionMode::kMultiUser);
  testing::TableShape shape;
  shape.Field("ID", AT::kInteger);
  shape.Field("NAME", AT::kString, 40);
  shape.Field("QTY", AT::kInteger);
  shape.Field("NOTE", AT::kBlob, 0, kCompAlgZlib);
  shape.Index("PK", "ID", true);
  shape.Index("BYNAME", "NAME", false);
  shape.Create(creator.Session(), "W");
}

// One round: the writer killed after `target` commits returned and a pause of up to two
// commits' time.
void Round(uint32_t seed) {
  std::mt19937 random(seed);
  const int target = static_cast<int>(random() % kCommits);
  platform::ScratchFolder folder;
  const std::string path = folder / "data.sdb";
  testing::CreateDiskDatabase(path, 8);
  CreateTable(path);
  CommandChild observer(kChildScale);
  ASSERT_NE(observer.Ask("db-connect " + path + " multi").rfind("error", 0), 0u);
  ASSERT_EQ(observer.Ask("db-open o W"), "ok");
  CommandChild writer(kChildScale);
  ASSERT_NE(writer.Ask("db-connect " + path + " multi").rfind("error", 0), 0u);
  // Durable commits: their syncs make a commit take long enough for many kills to land
  // inside one.
  ASSERT_EQ(writer.Ask("db-open w W"), "ok");

  const auto start = std::chrono::steady_clock::now();
  writer.Send("db-crashload w " + std::to_string(seed) + " " + std::to_string(kCommits));
  int committed = 0;
  std::string line;
  while (committed < target && (line = writer.ReadLine()).rfind("committed ", 0) == 0)
    ++committed;
  ASSERT_EQ(committed, target) << line;
  const auto per_commit =
      (std::chrono::steady_clock::now() - start) / std::max(committed, 1);
  const auto pause = std::chrono::duration_cast<std::chrono::microseconds>(per_commit) *
                     static_cast<int>(random() % 2000) / 1000;
  std::this_thread::sleep_for(pause);
  writer.Kill();
  while (!(line = writer.ReadLine()).empty()) {
    if (line == "done") break;
    ASSERT_EQ(line.rfind("committed ", 0), 0u) << line;
    ++committed;
  }
  const TSDBDatabaseState state = HeaderState(path);
  std::printf("seed %u: killed after %d commits returned (%lld us pause), header %s\n", seed,
              committed, static_cast<long long>(pause.count()),
              state == TSDBDatabaseState::kClean ? "clean" : "a commit cut short");
  Expected expected = Replay(seed, committed);

  // A commit the kill cut short is taken back by the observer's insert, which takes the
  // header lock: no repair, ever.  The take-back writes again only the pages the commit wrote,
  // and the observer's copies of the others stay the pages: its insert goes through at once.
  ASSERT_EQ(observer.Ask("db-insert o -1 observer 0 -"), "0");
  expected.before[-1] = CrashRow{"observer", 0, ""};
  expected.after[-1] = expected.before[-1];
  DiskDatabaseDriver reader;
  reader.Connect(path, SessionMode::kMultiUser);
  EXPECT_FALSE(reader.Session().NeedsRepair);
  reader.Open("w", "W");
  const Rows rows = ReadRows(reader, "w");
  EXPECT_TRUE(rows == expected.before || rows == expected.after)
      << rows.size() << " rows, " << expected.before.size() << " committed, "
      << expected.after.size() << " with the next commit";
  std::vector<std::string> ids;
  std::multiset<std::pair<std::string, std::string>> by_name;
  for (const auto& [id, row] : rows) ids.push_back(std::to_string(id));
  EXPECT_EQ(IndexOrder(reader, "w", "PK", CrashWorkload::kIdField), ids);
  std::vector<std::string> names;
  for (const auto& [id, row] : rows) names.push_back(row.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(IndexOrder(reader, "w", "BYNAME", CrashWorkload::kNameField), names);
}

TEST(DiskDatabaseCrashTest, AWriterKilledAtRandomMomentsLosesNoCommittedRow) {
  const int rounds = EnvInt("SDB_CRASH_ROUNDS", 6);
  const uint32_t first = static_cast<uint32_t>(EnvInt(
      "SDB_CRASH_SEED",
      static_cast<int>(std::chrono::system_clock::now().time_since_epoch().count() % 1000000)));
  std::printf("%d rounds from seed %u (SDB_CRASH_SEED=%u repeats them)\n", rounds, first, first);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(first + round));
    Round(first + static_cast<uint32_t>(round));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace sdb
