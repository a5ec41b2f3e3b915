// Labels: sqljoin sqlselect multiuser
// Pages read through a view of the database file give the statements the same rows as pages
// read with reads of the file.  Each round another process inserts a batch of headers and
// lines in one transaction and this one deletes some, so the file grows, pages change and
// are freed; then every statement runs on a database opened afresh (nothing cached), once
// with views and once with them turned off for the process, and the outcomes must agree.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/access/local_engines.h"
#include "engine/access/table.h"
#include "engine/platform/timing.h"
#include "engine/storage/disk/database_file.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::sql_test {
namespace {

// Mapped reads are a process-wide setting, so the destructor turns them back on even when a failed
// ASSERT leaves the test early; later tests in the process would otherwise run without views.
struct MappedReadsOn {
  ~MappedReadsOn() { TSDBDatabaseFile::SetMappedReads(true); }
};

class MappedPagesTest : public SqlFixture {};

TEST_F(MappedPagesTest, StatementsGiveTheSameRowsWithAndWithoutViews) {
  constexpr double kScale = 0.01;
  InstallLocalEngines();
  platform::SetSleepScale(kScale);
  struct Restore {
    ~Restore() { platform::SetSleepScale(1); }
  } restore_scale;
  MappedReadsOn restore_views;
  platform::ScratchFolder folder;
  const std::string path = folder / "data.sdb";
  testing::CreateDiskDatabase(path, 8);
  TSDBDatabase& db = UseDiskDatabase(path);
  struct Shape {
    const char* name;
    std::vector<std::pair<const char*, int>> fields;  // size 0: an integer
    std::vector<std::pair<const char*, const char*>> indexes;
  };
  const Shape shapes[] = {
      {"H", {{"ID", 0}, {"D", 0}, {"PAD", 120}}, {{"PK", "ID"}, {"BYD", "D"}}},
      {"L",
       {{"ID", 0}, {"HID", 0}, {"PRO", 12}, {"QTY", 0}, {"PAD", 200}},
       {{"PK", "ID"}, {"BYH", "HID"}, {"BYP", "PRO"}}},
  };
  // A field of size 0 becomes an integer, any other a string of that size; only the index named PK
  // is unique, so D, HID and PRO may repeat.
  for (const Shape& shape : shapes) {
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName(shape.name);
    for (const auto& [field, size] : shape.fields) {
      if (size == 0)
        t.FieldDefs().Add(field, TFieldType::ftInteger);
      else
        t.FieldDefs().Add(field, TFieldType::ftString, size);
    }
    for (const auto& [index, field] : shape.indexes) {
      if (std::string(index) == "PK")
        t.IndexDefs().Add(index, field, {TIndexOption::ixUnique});
      else
        t.IndexDefs().Add(index, field, {});
    }
    t.CreateTable();
  }
  // From here this process connects only around its own statements, so each connection starts
  // after the child's latest commit.
  db.SetConnected(false);

  // Declared after the folder and so destroyed before it, also on an early return.
  auto child = std::make_unique<testing::CommandChild>(kScale);
  // rfind with position 0 gives 0 only when the reply begins with "error".
  ASSERT_NE(child->Ask("db-connect " + path + " multi").rfind("error", 0), 0u);
  ASSERT_EQ(child->Ask("db-open h H"), "ok");
  ASSERT_EQ(child->Ask("db-open l L"), "ok");
  std::mt19937 random(9157);
  const std::vector<std::string> statements = {
      "select l.pro, sum(l.qty) as q, count(*) as n from L l, H h where l.hid = h.id and "
      "h.d between 3 and 6 group by l.pro order by l.pro",
      "select l.id, l.qty, l.hid from L l where l.pro = 'P3' and l.hid between 10 and 400 "
      "order by l.hid, l.id",
      "select h.id, l.id, l.qty from H h left join L l on l.hid = h.id where h.d = 5 "
      "order by h.id, l.id",
      "select count(*) as n, sum(qty) as s, min(pro) as lo, max(hid) as hi from L",
  };
  // Both counters run on across rounds, so no ID repeats under the unique PK indexes, even after
  // deletes.
  int next_header = 1, next_line = 1;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(child->Ask("db-start"), "ok");
    for (int i = 0; i < 30; ++i)
      ASSERT_EQ(child->Ask("db-insert h " + std::to_string(next_header++) + " " +
                           std::to_string(random() % 12) + " " + std::string(100, 'h')),
                "0");
    // HID falls in 1 to next_header + 2, where next_header is already one past the last header. In
    // round 0 it is 31, so HIDs go up to 33 and 31 to 33 match no header until the next round
    // inserts them.
    for (int i = 0; i < 150; ++i) {
      const std::string pro = random() % 9 == 0 ? "-" : "P" + std::to_string(random() % 8);
      ASSERT_EQ(child->Ask("db-insert l " + std::to_string(next_line++) + " " +
                           std::to_string(1 + random() % (next_header + 2)) + " " + pro + " " +
                           std::to_string(random() % 50) + " " +
                           std::string(150 + random() % 50, 'x')),
                "0");
    }
    ASSERT_EQ(child->Ask("db-commit"), "ok");
    // Rounds 1, 3 and 5 delete, after the child's commit. QTY runs from 0 to 49, so roughly one
    // new line in six goes. The delete runs with views off, as the previous round's last pass left
    // them.
    if (round % 2 == 1) {
      db.SetConnected(true);
      Run("delete from L where qty < 8");
      processor_.reset();
      db.SetConnected(false);
    }
    for (const std::string& sql : statements) {
      SCOPED_TRACE(sql);
      // Indexed by the views flag: 1 holds the outcome with views, 0 the one without.
      std::string outcomes[2];
      for (int views = 1; views >= 0; --views) {
        TSDBDatabaseFile::SetMappedReads(views == 1);
        db.SetConnected(true);
        outcomes[views] = Outcome([&] { return Run(sql); });
        // The processor is dropped before the disconnect, so no statement outlives the connection
        // it ran on.
        processor_.reset();
        db.SetConnected(false);
      }
      // Equality alone would also pass if both runs failed alike, so the outcome must also hold a
      // line break and not begin with "error".
      EXPECT_EQ(outcomes[1], outcomes[0]);
      EXPECT_NE(outcomes[1].find('\n'), std::string::npos);
      EXPECT_NE(outcomes[1].rfind("error", 0), 0u) << outcomes[1];
    }
  }
  EXPECT_EQ(child->Ask("db-close l"), "ok");
  EXPECT_EQ(child->Ask("db-close h"), "ok");
  EXPECT_EQ(child->Ask("exit"), "bye");
}

}  // namespace
}  // namespace sdb::sql_test
