// Labels: sqldml multiuser locks dbfile
// Statements that change rows, run again and again in transactions on a file another process
// shares (the command child, lock_test_child.cpp).  A table this session has open and holds a
// covering lock on opens again for the next statement without the database's tables lock,
// while a table to be loaded still waits for it.  A table kept loaded between openings serves
// again after this process's own commits, and never after another process's: its definitions
// changed there show on the next opening.
#include <gtest/gtest.h>

#include <string>

#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/shared_table_fixture.h"
#include "engine/storage/core/error_codes.h"
#include "tests/engine/access/query/dataset_text_test_util.h"

namespace sdb::sql_test {
namespace {

class DmlTransactionTest : public SharedTableFixture {
 protected:
  // T's field names, then its rows in ID order, as a table component opened now shows them.
  std::string TableT() {
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName("T");
    t.SetIndexName("PK");
    const std::string error = ErrorOf([&] { t.Open(); });
    if (!error.empty()) return error;
    std::string text;
    for (int32_t i = 0; i < t.FieldCount(); ++i) text += t.Fields(i).FieldName() + " ";
    for (t.First(); !t.Eof(); t.Next())
      text += "/" + t.FieldByName("ID").AsString() + "," + t.FieldByName("NAME").AsString();
    t.Close();
    return text;
  }
  TSDBDatabase& Club() { return *query_.database; }
  // The child restructures T through its own components (adds EXTRA, or drops it).
  void ChildRestructures() {
    const std::string answer = Ask("restructure " + path_ + " T -1");
    ASSERT_EQ(answer.substr(0, 4), "true") << answer;
  }
};

TEST_F(DmlTransactionTest, AStatementOpensATableItsSessionHoldsWithoutTheTablesLock) {
  Exec("create table U (ID integer)");
  TSDBTable held(&window_);
  held.SetDatabaseName("club");
  held.SetTableName("T");
  held.Open();
  Club().StartTransaction();
  // The first change takes the transaction's write lock on T, which covers the read and open
  // locks of the statements that follow.
  Exec("update T set NAME = 'uno' where ID = 1");
  ASSERT_EQ(Ask("db-tables-lock"), "ok");
  // Each statement opens T again (its search and the table it changes through): the session's
  // locks grant those opens, so the tables lock another process holds keeps none of them.
  EXPECT_EQ(ErrorOf([&] { Exec("update T set NAME = 'dos' where ID = 2"); }), "");
  EXPECT_EQ(ErrorOf([&] { Exec("insert into T (ID, NAME) values (3, 'tres')"); }), "");
  // A table still to be loaded needs the tables lock (the waits run out, scaled down).
  EXPECT_EQ(ErrorOf([&] { Exec("insert into U (ID) values (1)"); }).substr(0, 11),
            "error " + std::to_string(ErrNumber(Err::kTablesLocked)));
  ASSERT_EQ(Ask("db-tables-unlock"), "ok");
  Club().Commit(true);
  held.Close();
  EXPECT_EQ(TableT(), "ID NAME /1,uno/2,dos/3,tres");
  ASSERT_EQ(Ask("db-open c T"), "ok");
  EXPECT_EQ(Ask("db-rows c"), "1|uno;2|dos;3|tres");
  EXPECT_EQ(Ask("db-close c"), "ok");
}

TEST_F(DmlTransactionTest, AKeptTableServesAfterOwnCommitsOnlyAndNeverAfterAnotherProcesss) {
  Exec("create table U (ID integer)");
  EXPECT_EQ(TableT(), "ID NAME /1,one/2,two");
  // Another process changes T's definitions, then this process commits: the run of own commits
  // starts after the other process's, so T is loaded afresh.
  ChildRestructures();
  Exec("insert into U (ID) values (1)");
  EXPECT_EQ(TableT(), "ID NAME EXTRA /1,one/2,two");
  // This process's own changes of T in a transaction, and own commits after them: T kept
  // loaded shows them as a fresh load would.
  Club().StartTransaction();
  Exec("insert into T (ID, NAME) values (3, 'three')");
  Exec("update T set NAME = 'uno' where ID = 1");
  Exec("delete from T where ID = 2");
  Club().Commit(true);
  EXPECT_EQ(TableT(), "ID NAME EXTRA /1,uno/3,three");
  Exec("insert into U (ID) values (2)");
  EXPECT_EQ(TableT(), "ID NAME EXTRA /1,uno/3,three");
  // Another process's change after own commits: loaded afresh again.
  ChildRestructures();
  EXPECT_EQ(TableT(), "ID NAME /1,uno/3,three");
  Exec("insert into U (ID) values (3)");
  ChildRestructures();
  Exec("insert into U (ID) values (4)");
  EXPECT_EQ(TableT(), "ID NAME EXTRA /1,uno/3,three");
}

}  // namespace
}  // namespace sdb::sql_test
