// Labels: dataset
// The database component: opening with its checks and questions, sharing a connection,
// closing with its datasets, transactions, deleting a file in use.
#include "engine/access/database.h"

#include <gtest/gtest.h>

#include <string>

#include "dataset_test_util.h"
#include "disk_test_engine.h"
#include "engine/access/database_error.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using dataset_test::AddField;
using dataset_test::AddIndex;
using dataset_test::DataSetFixture;
using dataset_test::DatabaseErrorOf;
using disk_test::DiskScope;
using disk_test::ScriptedUiHooks;
using testing::RaisedBy;
using AT = TSDBAdvancedFieldType;


class DatabaseTest : public DataSetFixture {
 protected:
  // A component of `window` on the scripted disk file, alias `alias`.
  TSDBDatabase& DiskDatabase(TSDBComponentOwner& window, const std::string& alias,
                             const std::string& name = "") {
    TSDBDatabase& db = window.Create<TSDBDatabase>();
    db.SetName(name);
    db.BeginLoading();
    db.SetDatabaseName(alias);
    db.SetDatabaseFileName(disk_.Path());
    db.EndLoading();
    db.MultiUser = true;
    return db;
  }
  void CreateDiskTable() { disk_.CreateTable(disk_keeper_, /*with_note=*/false); }
  TSDBTable& DiskTable(TSDBComponentOwner& window, const std::string& alias) {
    TSDBTable& ds = window.Create<TSDBTable>();
    ds.SetDatabaseName(alias);
    ds.SetTableName("T");
    return ds;
  }

  DiskScope disk_;
  ScriptedUiHooks hooks_;
  TSDBLocalSession disk_keeper_;
};

TEST_F(DatabaseTest, OpeningChecksNameAndFileWithTheComponentsName) {
  TSDBDatabase& unnamed = window_.Create<TSDBDatabase>();
  EXPECT_EQ(DatabaseErrorOf([&] { unnamed.Open(); }), "Database name missing");
  TSDBDatabase& db = window_.Create<TSDBDatabase>();
  db.SetName("Db1");
  EXPECT_EQ(DatabaseErrorOf([&] { db.Open(); }), "Db1: Database name missing");
  db.SetDatabaseName("d_ref");
  db.SetDatabaseFileName(disk_.Other("missing.sdb"));
  EXPECT_EQ(DatabaseErrorOf([&] { db.Open(); }),
            "Db1: Database file '" + disk_.Other("missing.sdb") + "' does not exist");
  db.SetDatabaseFileName(disk_.Path());
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(db.CurrentVersion(), "4.81 ");
  EXPECT_EQ(DatabaseErrorOf([&] { db.SetDatabaseName("other"); }),
            "Db1: Cannot perform this operation on an open database");
  // A namesake in the same session is refused while both keep their own connection.
  TSDBDatabase& twin = window_.Create<TSDBDatabase>();
  twin.SetName("Db2");
  EXPECT_EQ(DatabaseErrorOf([&] { twin.SetDatabaseName("D_REF"); }),
            "Db2: Cannot perform this operation on an open database");
}

TEST_F(DatabaseTest, TransactionsOfTheConnection) {
  TSDBDatabase& db = window_.Create<TSDBDatabase>();
  db.SetName("Db1");
  db.SetDatabaseName("MEMORY");
  EXPECT_EQ(DatabaseErrorOf([&] { db.StartTransaction(); }),
            "Db1: Cannot perform this operation on a closed database");
  EXPECT_FALSE(db.IsInTransaction());
  db.Open();
  EXPECT_EQ(RaisedBy([&] { db.Commit(true); }).code, ErrNumber(Err::kNotInTransaction));
  db.StartTransaction();
  EXPECT_TRUE(db.IsInTransaction());
  EXPECT_EQ(DatabaseErrorOf([&] { db.StartTransaction(); }), "Database already in transaction");
  db.Rollback();
  EXPECT_FALSE(db.IsInTransaction());
  EXPECT_EQ(RaisedBy([&] { db.Rollback(); }).code, ErrNumber(Err::kNotInTransaction));
}

TEST_F(DatabaseTest, AWrongPasswordIsAskedAgainThroughTheHandler) {
  disk_.script.password = "secret";
  TSDBDatabase& db = DiskDatabase(window_, "d_ref");
  db.Password = "first";
  std::vector<std::string> answers{"wrong", "secret"};
  int asked = 0;
  db.OnPassword = [&](TSDBDatabase& sender, bool& continue_open) {
    sender.Password = answers.at(static_cast<size_t>(asked++));
    continue_open = true;
  };
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(disk_.script.passwords_tried, (std::vector<std::string>{"first", "wrong", "secret"}));
  EXPECT_TRUE(hooks_.log.empty());  // the handler answered, no window

  db.Close();
  db.Password = "stale";
  db.OnPassword = [](TSDBDatabase&, bool& continue_open) { continue_open = false; };
  EXPECT_EQ(RaisedBy([&] { db.Open(); }).code, ErrNumber(Err::kIncorrectPassword));
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(db.Password, "stale");
}

TEST_F(DatabaseTest, WithoutAHandlerThePasswordComesFromTheUserInterface) {
  disk_.script.password = "secret";
  TSDBDatabase& db = DiskDatabase(window_, "d_ref");
  hooks_.passwords = {"guess", "secret"};
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"password", "password"}));
  db.Close();
  db.Password = "kept";
  hooks_.log.clear();  // the user cancels now
  EXPECT_EQ(RaisedBy([&] { db.Open(); }).code, ErrNumber(Err::kIncorrectPassword));
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"password"}));
  EXPECT_EQ(db.Password, "kept");
}

TEST_F(DatabaseTest, AnUncleanFileOpensUnrepairedUnlessTheAnswerIsYes) {
  disk_.script.unclean = true;
  const std::string question =
      "confirm:Database file was not correctly closed last time. Do you want to repair it?";
  {
    TSDBDatabase& silent = DiskDatabase(window_, "d1");
    silent.SilentMode = true;
    silent.Open();
    EXPECT_TRUE(silent.Connected());
    EXPECT_TRUE(hooks_.log.empty());
    silent.Close();
  }
  {
    TSDBDatabase& handled = DiskDatabase(window_, "d2");
    int asked = 0;
    handled.OnNeedRepair = [&](TSDBDatabase&, bool& do_repair) {
      ++asked;
      do_repair = false;
    };
    handled.Open();
    EXPECT_TRUE(handled.Connected());
    EXPECT_EQ(asked, 1);
    handled.Close();
  }
  {
    TSDBDatabase& asked = DiskDatabase(window_, "d3");
    asked.Open();  // the box answers no
    EXPECT_TRUE(asked.Connected());
    EXPECT_EQ(hooks_.log, (std::vector<std::string>{question}));
    asked.Close();
  }
  {
    // Yes needs the repair, which copies the tables (not built yet): the open fails as a
    // failed repair does and leaves the component disconnected.
    TSDBDatabase& yes = DiskDatabase(window_, "d4");
    hooks_.confirm_answer = true;
    EXPECT_EQ(RaisedBy([&] { yes.Open(); }).code, ErrNumber(Err::kCannotConvertDatabase));
    EXPECT_FALSE(yes.Connected());
  }
}

TEST_F(DatabaseTest, ANewFileNameClosesTheConnectionAndItsDatasets) {
  TSDBDatabase& db = DiskDatabase(window_, "d_ref");
  db.Open();
  CreateDiskTable();
  TSDBTable& ds = DiskTable(window_, "d_ref");
  ds.Open();
  ds.AppendRecord({1, "anna"});
  EXPECT_EQ(ds.Database(), &db);
  db.SetDatabaseFileName(disk_.Path());  // unchanged: nothing happens
  EXPECT_TRUE(ds.Active());
  db.SetDatabaseFileName(disk_.Other("data2.sdb"));
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(db.DataSets().size(), 0u);
}

TEST_F(DatabaseTest, WithoutKeepConnectionTheLastDatasetClosesTheConnection) {
  CreateDiskTable();
  TSDBDatabase& db = DiskDatabase(window_, "d_ref");
  db.Open();
  db.SetKeepConnection(false);  // nobody uses it: it closes at once
  EXPECT_FALSE(db.Connected());
  TSDBTable& a = DiskTable(window_, "d_ref");
  TSDBTable& b = DiskTable(window_, "d_ref");
  a.Open();
  b.Open();
  EXPECT_EQ(db.UseCount(), 2);
  a.Close();
  EXPECT_TRUE(db.Connected());
  b.Close();
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(db.UseCount(), 0);
}

TEST_F(DatabaseTest, ClosingALenderFirstClosesItsBorrowers) {
  TSDBComponentOwner second_window;
  TSDBDatabase& lender = DiskDatabase(window_, "shared");
  lender.HandleShared = true;
  lender.Open();
  CreateDiskTable();
  TSDBDatabase& borrower = DiskDatabase(second_window, "shared");
  borrower.HandleShared = true;
  borrower.Open();
  EXPECT_EQ(borrower.Lender(), &lender);
  EXPECT_EQ(borrower.LocalSession(), lender.LocalSession());
  TSDBTable& ds = DiskTable(second_window, "shared");  // its window's shared component serves it
  ds.Open();
  EXPECT_EQ(ds.Database(), &borrower);
  ds.AppendRecord({7, "kept"});

  lender.Close();
  EXPECT_FALSE(borrower.Connected());
  EXPECT_EQ(borrower.LocalSession(), nullptr);
  EXPECT_FALSE(ds.Active());
  // The borrower opens a connection of its own again (no lender is connected).
  ds.Open();
  EXPECT_EQ(borrower.Lender(), nullptr);
  EXPECT_EQ(Rows(ds), "7:kept");
  second_window.FreeComponents();
}

TEST_F(DatabaseTest, ADatasetTakesTheFirstComponentOfItsAliasWhoeverOwnsIt) {
  // Two windows each set up a component of the alias "d_ref"; the second window's dataset
  // runs on the first window's connection, so a transaction of the second window's own
  // component does not cover it.
  TSDBComponentOwner first_window, second_window;
  TSDBDatabase& first = DiskDatabase(first_window, "d_ref");
  TSDBDatabase& second = DiskDatabase(second_window, "d_ref");
  first.Open();
  CreateDiskTable();
  TSDBTable& ds = DiskTable(second_window, "d_ref");
  ds.Open();
  EXPECT_EQ(ds.Database(), &first);
  second.Open();
  second.StartTransaction();
  EXPECT_FALSE(first.IsInTransaction());
  EXPECT_NE(ds.Database()->LocalSession(), second.LocalSession());
  second.Rollback();
  second_window.FreeComponents();
  first_window.FreeComponents();
}

TEST_F(DatabaseTest, AFileInUseIsNeverDeleted) {
  TSDBDatabase& db = DiskDatabase(window_, "d_ref");
  // Another open of the file (another process would hold one the same way).
  std::unique_ptr<platform::File> other = platform::File::Open(
      disk_.Path(), platform::OpenAccess::kReadWrite, platform::ShareMode::kShared, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(RaisedBy([&] { db.DeleteDatabase(); }).code, ErrNumber(Err::kDeleteDatabaseInUse));
  EXPECT_TRUE(platform::FileExists(disk_.Path()));
  other.reset();
  db.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { db.DeleteDatabase(); }),
            "Cannot perform this operation on an open database");
  db.Close();
  db.DeleteDatabase();
  EXPECT_FALSE(platform::FileExists(disk_.Path()));
}

}  // namespace
}  // namespace sdb
