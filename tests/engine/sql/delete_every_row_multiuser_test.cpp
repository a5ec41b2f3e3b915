// Labels: sqldml multiuser
// A DELETE that takes every row of a disk table, shared with a second process (the command
// child, lock_test_child.cpp): the rows and every index's keys go at once, the automatic
// numbers go on where they were, a rollback brings every row and key back, the other process
// sees all or nothing, and a statement that leaves a row, or meets a row another process is
// editing, deletes row by row as before.
#include <gtest/gtest.h>

#include <string>

#include "disk_child_fixture.h"

namespace sdb::sql_test {
namespace {

// Thai text in code page 874 ("soap").
constexpr const char* kThai = "\xCA\xBA\xD9\xE8";

class DeleteEveryRowTest : public DiskChildFixture {
 protected:
  void SetUp() override {
    DiskChildFixture::SetUp();
    Exec("create table lines (auto autoinc, code char(15), name char(40), qty float)");
    Exec("create unique index lines_auto on lines (auto)");
    Exec("create index lines_code on lines (code)");
    Exec("create index lines_name on lines (name nocase)");
    ConnectChild("lines");
  }
  // `n` rows: codes C1..Cn, every third name Thai, every fifth quantity NULL.
  void Fill(int n) {
    for (int i = 1; i <= n; ++i)
      Exec("insert into lines (code, name, qty) values ('C" + std::to_string(i) + "', '" +
           (i % 3 == 0 ? std::string(kThai) : "n" + std::to_string(i)) + "', " +
           (i % 5 == 0 ? std::string("NULL") : std::to_string(i)) + ")");
  }
  // What each index finds: a code, a Thai name, an automatic number, and the whole table.
  std::string Found() {
    return Text("select count(*) from lines where code = 'C3'") + "/" +
           Text(std::string("select count(*) from lines where name = '") + kThai + "'") + "/" +
           Text("select count(*) from lines where auto = 2") + "/" +
           Text("select count(*), max(auto) from lines");
  }
};

TEST_F(DeleteEveryRowTest, EveryRowGoesAndTheNumbersGoOnWhateverTheCount) {
  for (const int rows : {0, 1, 2, 120}) {
    SCOPED_TRACE(rows);
    Exec("delete from lines");
    Fill(rows);
    const std::string all = Text("select count(*), max(auto) from lines");
    const int64_t last = rows == 0 ? 0 : std::stoll(all.substr(all.find('|') + 1));
    Exec("start transaction");
    EXPECT_EQ(Exec("delete from lines where auto > 0"), rows);
    EXPECT_EQ(Text("select count(*) from lines"), "0");
    Exec("commit work flush");
    EXPECT_EQ(Ask("db-count c"), "0");
    EXPECT_EQ(Ask("db-rows c"), "");
    // New rows take the numbers after the deleted ones, and every index finds them.
    Fill(3);
    EXPECT_EQ(Found(),
              std::string("1/1/") + (last == 0 ? "1" : "0") + "/3|" + std::to_string(last + 3));
    EXPECT_EQ(Ask("db-count c"), "3");
  }
}

TEST_F(DeleteEveryRowTest, ARollbackBringsBackEveryRowAndKey) {
  Fill(120);
  const std::string before = Text("select auto, code, name, qty from lines order by auto");
  const std::string found = Found();
  EXPECT_EQ(found, "1/40/1/120|120");
  Exec("start transaction");
  EXPECT_EQ(Exec("delete from lines where auto > 0"), 120);
  EXPECT_EQ(Found(), "0/0/0/0|~");
  // The other process sees the rows until the commit; here it never comes.
  EXPECT_EQ(Ask("db-count c"), "120");
  EXPECT_EQ(Ask("db-find c 0 2").rfind("rec 2|C2|", 0), 0u);
  Exec("rollback");
  EXPECT_EQ(Text("select auto, code, name, qty from lines order by auto"), before);
  EXPECT_EQ(Found(), found);
  EXPECT_EQ(Ask("db-count c"), "120");
  // The same statement outside a transaction holds too.
  EXPECT_EQ(Exec("delete from lines"), 120);
  EXPECT_EQ(Found(), "0/0/0/0|~");
  EXPECT_EQ(Ask("db-count c"), "0");
}

TEST_F(DeleteEveryRowTest, AStatementLeavingRowsDeletesOnlyThem) {
  Fill(120);
  Exec("start transaction");
  EXPECT_EQ(Exec("delete from lines where auto > 1"), 119);
  EXPECT_EQ(Exec("delete from lines where qty is null"), 0);
  Exec("commit work flush");
  EXPECT_EQ(Found(), "0/0/0/1|1");
  EXPECT_EQ(Text("select code, name, qty from lines"), "C1|n1|1");
  EXPECT_EQ(Ask("db-rows c"), "1|C1|n1|1");
}

TEST_F(DeleteEveryRowTest, ARowAnotherProcessEditsStopsTheStatementWhole) {
  Fill(40);
  const std::string before = Text("select auto, code, name, qty from lines order by auto");
  ASSERT_EQ(Ask("db-find c 0 7").rfind("rec 7|", 0), 0u);
  ASSERT_EQ(Ask("db-edit c"), "0");
  Exec("start transaction");
  EXPECT_NE(MessageOf([&] { Exec("delete from lines where auto > 0"); }), "");
  Exec("rollback");
  EXPECT_EQ(Text("select auto, code, name, qty from lines order by auto"), before);
  ASSERT_EQ(Ask("db-cancel c"), "0");
  // With the edit gone the statement goes through.
  EXPECT_EQ(Exec("delete from lines where auto > 0"), 40);
  EXPECT_EQ(Ask("db-count c"), "0");
}

}  // namespace
}  // namespace sdb::sql_test
