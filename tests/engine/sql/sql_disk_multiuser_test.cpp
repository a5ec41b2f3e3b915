// Labels: sqldml sqlddl multiuser
// The data-changing statements on a disk table shared with a second process (the command
// child, lock_test_child.cpp, with the waits scaled down): inside a transaction UPDATE, DELETE
// and INSERT ... SELECT take no write lock (they pass while the other process reads) and
// ROLLBACK leaves the table as it was; outside one, a reader or an open transaction of the
// other process refuses their write lock after the injected tries (20223, 20224); a duplicate
// key part-way through a statement cancels its batch and leaves the table as it was; the
// definition statements are refused inside a transaction.
#include <gtest/gtest.h>

#include <string>

#include "disk_child_fixture.h"

namespace sdb::sql_test {
namespace {

class DiskStatementTest : public DiskChildFixture {
 protected:
  void SetUp() override {
    DiskChildFixture::SetUp();
    Exec("create table sales (id integer, name varchar(20), qty float, primary key (id))");
    for (int id = 1; id <= 4; ++id)
      Exec("insert into sales values (" + std::to_string(id) + ", 'n" + std::to_string(id) +
           "', " + std::to_string(id * 10) + ")");
    ConnectChild("sales");
  }
  std::string Rows() { return Text("select id, name, qty from sales order by id"); }
};

constexpr const char* kAsFilled = "1|n1|10 2|n2|20 3|n3|30 4|n4|40";

TEST_F(DiskStatementTest, InsideATransactionNoWriteLockIsTakenAndRollbackUndoes) {
  // The other process holds the table's read lock, which refuses a write lock but lets a
  // transaction's changes through.
  ASSERT_EQ(Ask("db-lock c 1 1"), "true");
  Exec("start transaction");
  EXPECT_EQ(Exec("update sales set qty = qty + 1 where id >= 2"), 3);
  EXPECT_EQ(Exec("delete from sales where id = 1"), 1);
  EXPECT_EQ(Exec("insert into sales select id + 10, name, qty from sales"), 3);
  EXPECT_EQ(Rows(), "2|n2|21 3|n3|31 4|n4|41 12|n2|21 13|n3|31 14|n4|41");
  Exec("rollback");
  EXPECT_EQ(Rows(), kAsFilled);
  EXPECT_EQ(Ask("db-unlock c 1"), "true");
  EXPECT_EQ(Ask("db-count c"), "4");
  // Committed, the changes stay and the other process sees them.
  Exec("start transaction");
  Exec("update sales set name = 'x' where id = 4");
  Exec("commit work flush");
  EXPECT_EQ(Ask("db-find c 0 4"), "rec 4|x|40");
}

TEST_F(DiskStatementTest, OutsideATransactionALockHeldElsewhereRefusesAfterTheTries) {
  const struct {
    const char* sql;
    Err code;
  } cases[] = {
      {"update sales set qty = 0", Err::kUpdateTableLocked},
      {"delete from sales where id > 2", Err::kUpdateTableLocked},
      {"insert into sales select id + 10, name, qty from sales", Err::kInsertTableLocked},
  };
  const auto expect_refused = [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.sql);
      const testing::Raised raised = RaisedBy([&] { Exec(c.sql); });
      EXPECT_EQ(raised.code, ErrNumber(c.code));
      EXPECT_EQ(raised.message, "Table is locked - Native error: " + std::to_string(raised.code));
    }
    EXPECT_EQ(Rows(), kAsFilled);
  };
  // A reader of the other process ...
  ASSERT_EQ(Ask("db-lock c 1 1"), "true");
  expect_refused();
  EXPECT_EQ(Ask("db-unlock c 1"), "true");
  // ... and its transaction with a change not yet committed.
  ASSERT_EQ(Ask("db-start"), "ok");
  ASSERT_EQ(Ask("db-find c 0 4"), "rec 4|n4|40");
  ASSERT_EQ(Ask("db-edit c"), "0");
  ASSERT_EQ(Ask("db-set c 1 other"), "ok");
  ASSERT_EQ(Ask("db-post c"), "0");
  expect_refused();
  ASSERT_EQ(Ask("db-rollback"), "ok");
  EXPECT_EQ(Exec("update sales set qty = 0 where id = 1"), 1);
}

TEST_F(DiskStatementTest, ADuplicateKeyPartWayLeavesTheTableAsItWas) {
  Exec("create table more (id integer, name varchar(20), qty float)");
  Exec("insert into more values (7, 'a', 1)");
  Exec("insert into more values (8, 'b', 2)");
  Exec("insert into more values (3, 'dup', 3)");
  Exec("insert into more values (9, 'c', 4)");
  EXPECT_NE(MessageOf([&] { Exec("insert into sales select * from more"); })
                .find("violated. Duplicate found."),
            std::string::npos);
  EXPECT_EQ(Rows(), kAsFilled);
  // Upwards from the bottom, row 1 cannot take 2: nothing of the statement stays.
  EXPECT_NE(MessageOf([&] { Exec("update sales set qty = 0, id = id + 1 where id <> 2 order by id desc"); }),
            "");
  EXPECT_EQ(Rows(), kAsFilled);
  EXPECT_EQ(Ask("db-count c"), "4");
  // The lock went back with the failure.
  EXPECT_EQ(Ask("db-lock c 4 1"), "true");
  EXPECT_EQ(Ask("db-unlock c 4"), "true");
}

TEST_F(DiskStatementTest, DefinitionsAreRefusedInsideATransaction) {
  Exec("start transaction");
  const testing::Raised create = RaisedBy([&] { Exec("create table other (a integer)"); });
  EXPECT_EQ(create.code, ErrNumber(Err::kCreateTableError));
  EXPECT_EQ(create.message,
            "Error creating table: 'Cannot perform 'CreateTable' operation on a database in "
            "transaction - Native error: 20182' - Native error: 30248");
  EXPECT_EQ(CodeOf([&] { Exec("create index byname on sales (name)"); }),
            ErrNumber(Err::kAddIndexInTransaction));
  EXPECT_EQ(CodeOf([&] { Exec("truncate sales"); }), ErrNumber(Err::kTruncateTableError));
  Exec("rollback");
  EXPECT_EQ(Rows(), kAsFilled);
  // Outside one, a unique index over rows that hold a key twice is refused and leaves the file
  // as it was, for both processes (adding an index wants the table to itself).
  Exec("update sales set qty = 10 where id = 2");
  ASSERT_EQ(Ask("db-close c"), "ok");
  EXPECT_EQ(MessageOf([&] { Exec("create unique index byqty on sales (qty)"); }),
            "Constraint unique 'byqty' violated. Duplicate found. - Native error: 30320");
  EXPECT_EQ(Exec("insert into sales values (5, 'n5', 10)"), 1);
  ASSERT_EQ(Ask("db-open c sales"), "ok");
  EXPECT_EQ(Ask("db-indexes c").find("byqty"), std::string::npos);
  EXPECT_EQ(Ask("db-count c"), "5");
}

}  // namespace
}  // namespace sdb::sql_test
