// Labels: dataset
// The database component: opening with its checks and questions (a password the file refuses,
// a file left unclean or of an old format), sharing a connection, closing with its datasets,
// transactions, deleting a file in use; on real database files, and on the scripted disk engine
// where the repair meets a file it cannot copy.
#include "engine/access/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset_test_util.h"
#include "disk_file_test_util.h"
#include "disk_test_engine.h"
#include "engine/access/database_error.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using dataset_test::DataSetFixture;
using dataset_test::DatabaseErrorOf;
using dataset_test::DiskFileFixture;
using disk_test::DiskScope;
using disk_test::ScriptedUiHooks;
using testing::RaisedBy;

class DatabaseTest : public DataSetFixture {
 protected:
  // A component of `window` on the scripted disk file, alias `alias`.
  TSDBDatabase& DiskDatabase(TSDBComponentOwner& window, const std::string& alias) {
    return dataset_test::FileDatabase(window, alias, disk_.Path());
  }

  DiskScope disk_;
  ScriptedUiHooks hooks_;
  TSDBLocalSession disk_keeper_;
};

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

// Components on a real database file (made by each test that needs one).
class DatabaseFileTest : public DiskFileFixture {
 protected:
  ScriptedUiHooks hooks_;
};

TEST_F(DatabaseFileTest, OpeningChecksNameAndFileWithTheComponentsName) {
  MakeFile();
  TSDBDatabase& unnamed = window_.Create<TSDBDatabase>();
  EXPECT_EQ(DatabaseErrorOf([&] { unnamed.Open(); }), "Database name missing");
  TSDBDatabase& db = window_.Create<TSDBDatabase>();
  db.SetName("Db1");
  EXPECT_EQ(DatabaseErrorOf([&] { db.Open(); }), "Db1: Database name missing");
  db.SetDatabaseName("d_ref");
  const std::string missing = folder_ / "missing.sdb";
  db.SetDatabaseFileName(missing);
  EXPECT_EQ(DatabaseErrorOf([&] { db.Open(); }),
            "Db1: Database file '" + missing + "' does not exist");
  EXPECT_FALSE(platform::FileExists(missing));  // nothing made on the way
  db.SetDatabaseFileName(path_);
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(db.CurrentVersion(), "4.81 ");
  EXPECT_EQ(db.MaxConnections, 16);  // the file's own value
  EXPECT_EQ(DatabaseErrorOf([&] { db.SetDatabaseName("other"); }),
            "Db1: Cannot perform this operation on an open database");
  // A namesake in the same session is refused while both keep their own connection.
  TSDBDatabase& twin = window_.Create<TSDBDatabase>();
  twin.SetName("Db2");
  EXPECT_EQ(DatabaseErrorOf([&] { twin.SetDatabaseName("D_REF"); }),
            "Db2: Cannot perform this operation on an open database");
}

TEST_F(DatabaseFileTest, AWrongPasswordIsAskedAgainThroughTheHandler) {
  MakeFile("secret");
  TSDBDatabase& db = DiskDatabase(window_, "d_ref");
  db.Password = "first";
  std::vector<std::string> answers{"wrong", "secret"};
  std::vector<std::string> refused;  // the password the file had just refused, by question
  db.OnPassword = [&](TSDBDatabase& sender, bool& continue_open) {
    EXPECT_FALSE(continue_open);
    refused.push_back(sender.Password);
    sender.Password = answers.at(refused.size() - 1);
    continue_open = true;
  };
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(refused, (std::vector<std::string>{"first", "wrong"}));
  EXPECT_TRUE(hooks_.log.empty());  // the handler answered, no window
  TSDBTable& ds = DiskTable(window_, "d_ref");
  ds.Open();
  ds.AppendRecord({1, "anna"});
  ds.Close();

  db.Close();
  db.Password = "stale";
  db.OnPassword = [](TSDBDatabase&, bool& continue_open) { continue_open = false; };
  const auto raised = RaisedBy([&] { db.Open(); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kIncorrectPassword));
  EXPECT_EQ(raised.message.find("stale"), std::string::npos) << raised.message;
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(db.Password, "stale");
  // The refused open left nothing behind: the right password opens the file as it was.
  db.OnPassword = nullptr;
  db.Password = "secret";
  db.Open();
  ds.Open();
  EXPECT_EQ(Rows(ds), "1:anna");
}

TEST_F(DatabaseFileTest, WithoutAHandlerThePasswordComesFromTheUserInterface) {
  MakeFile("secret");
  TSDBDatabase& db = DiskDatabase(window_, "d_ref");
  hooks_.passwords = {"guess", "secret"};
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(db.Password, "secret");
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"password", "password"}));
  db.Close();
  db.Password = "kept";
  hooks_.log.clear();  // the user cancels now
  EXPECT_EQ(RaisedBy([&] { db.Open(); }).code, ErrNumber(Err::kIncorrectPassword));
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{"password"}));
  EXPECT_EQ(db.Password, "kept");
}

TEST_F(DatabaseFileTest, AnUncleanFileOpensUnrepairedAndRefusesEveryChange) {
  MakeFile();
  {
    TSDBComponentOwner filler;
    TSDBDatabase& db = DiskDatabase(filler, "filler");
    db.Open();
    TSDBTable& ds = DiskTable(filler, "filler");
    ds.Open();
    ds.AppendRecord({1, "anna"});
    ds.AppendRecord({2, "bert"});
  }
  MarkUnclean();
  const std::string question =
      "confirm:Database file was not correctly closed last time. Do you want to repair it?";
  // Each open finds the file as left; the rows read as they were.
  const auto opens_unrepaired = [&](TSDBDatabase& db) {
    db.Open();
    EXPECT_TRUE(db.Connected());
    TSDBTable& ds = DiskTable(window_, db.DatabaseName());
    ds.Open();
    EXPECT_EQ(Rows(ds), "1:anna 2:bert");
    window_.FreeComponent(ds);
    db.Close();
  };
  TSDBDatabase& silent = DiskDatabase(window_, "d1");
  silent.SilentMode = true;
  opens_unrepaired(silent);
  EXPECT_TRUE(hooks_.log.empty());
  {
    // Unrepaired, the file is read but every change is refused before anything is written.
    silent.Open();
    TSDBTable& ds = DiskTable(window_, "d1");
    ds.Open();
    const int32_t needs_repair = ErrNumber(Err::kDatabaseNeedsRepair);
    EXPECT_EQ(RaisedBy([&] { ds.AppendRecord({3, "carl"}); }).code, needs_repair);
    ds.Cancel();
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("changed");
    EXPECT_EQ(RaisedBy([&] { ds.Post(); }).code, needs_repair);
    ds.Cancel();
    EXPECT_EQ(RaisedBy([&] { ds.Delete(); }).code, needs_repair);
    silent.StartTransaction();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("changed");
    ds.Post();
    EXPECT_EQ(RaisedBy([&] { silent.Commit(true); }).code, needs_repair);
    window_.FreeComponent(ds);
    silent.Close();  // rolls the transaction back
  }
  opens_unrepaired(silent);

  TSDBDatabase& handled = DiskDatabase(window_, "d2");
  int asked = 0;
  handled.OnNeedRepair = [&](TSDBDatabase&, bool& do_repair) {
    EXPECT_FALSE(do_repair);
    ++asked;
  };
  opens_unrepaired(handled);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(hooks_.log.empty());

  TSDBDatabase& boxed = DiskDatabase(window_, "d3");
  opens_unrepaired(boxed);  // the box answers no
  EXPECT_EQ(hooks_.log, (std::vector<std::string>{question}));
}

TEST_F(DatabaseFileTest, AnOldFormatFileIsConvertedAfterANoticeWithoutAQuestion) {
  MakeFile();
  SetFileVersion(2.5);
  TSDBDatabase& silent = DiskDatabase(window_, "d1");
  silent.SilentMode = true;
  silent.Open();  // as it is
  EXPECT_TRUE(silent.Connected());
  EXPECT_TRUE(hooks_.log.empty());
  silent.Close();
  // The conversion is a repair (not built yet): after the notice the open fails as a failed
  // repair does.  The handler of the repair question is not asked.
  TSDBDatabase& db = DiskDatabase(window_, "d2");
  bool asked = false;
  db.OnNeedRepair = [&](TSDBDatabase&, bool&) { asked = true; };
  EXPECT_EQ(RaisedBy([&] { db.Open(); }).code, ErrNumber(Err::kCannotConvertDatabase));
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(asked);
  EXPECT_EQ(hooks_.log,
            (std::vector<std::string>{
                "inform:Database file you are opening is of old format. It will be converted to "
                "the current database format now. It is recommended to make a backup of the "
                "database before continuing."}));
}

TEST_F(DatabaseFileTest, ANewFileNameClosesTheConnectionAndItsDatasets) {
  MakeFile();
  TSDBDatabase& db = DiskDatabase(window_, "d_ref");
  db.Open();
  TSDBTable& a = DiskTable(window_, "d_ref");
  TSDBTable& b = DiskTable(window_, "d_ref");
  a.Open();
  b.Open();
  a.AppendRecord({1, "anna"});
  EXPECT_EQ(a.Database(), &db);
  db.SetDatabaseFileName(path_);  // unchanged: nothing happens
  EXPECT_TRUE(a.Active());
  b.Edit();  // a pending change goes with the dataset
  b.FieldByName("NAME").SetAsString("lost");
  db.SetDatabaseFileName(folder_ / "data2.sdb");
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(a.Active());
  EXPECT_FALSE(b.Active());
  EXPECT_EQ(db.DataSets().size(), 0u);
  // The old file is closed: a new file can take its place.
  db.SetDatabaseFileName(path_);
  db.DeleteDatabase();
  EXPECT_FALSE(platform::FileExists(path_));
}

TEST_F(DatabaseFileTest, WithoutKeepConnectionTheLastDatasetClosesTheConnection) {
  MakeFile();
  TSDBDatabase& db = DiskDatabase(window_, "d_ref");
  db.Open();
  db.SetKeepConnection(false);  // nobody uses it: it closes at once
  EXPECT_FALSE(db.Connected());
  TSDBTable& a = DiskTable(window_, "d_ref");
  TSDBTable& b = DiskTable(window_, "d_ref");
  a.Open();
  b.Open();
  EXPECT_EQ(db.UseCount(), 2);
  a.AppendRecord({1, "anna"});
  a.Close();
  EXPECT_TRUE(db.Connected());
  b.Close();
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(db.UseCount(), 0);
  // Closed means the file is let go: nothing of this process holds it.
  EXPECT_FALSE(platform::File::ShareConflict(path_, platform::ShareMode::kExclusive));
  a.Open();
  EXPECT_EQ(Rows(a), "1:anna");
}

TEST_F(DatabaseFileTest, ClosingALenderFirstClosesItsBorrowers) {
  MakeFile();
  TSDBComponentOwner second_window;
  TSDBDatabase& lender = DiskDatabase(window_, "shared");
  lender.HandleShared = true;
  lender.Open();
  TSDBDatabase& borrower = DiskDatabase(second_window, "shared");
  borrower.HandleShared = true;
  borrower.Open();
  EXPECT_EQ(borrower.Lender(), &lender);
  EXPECT_EQ(borrower.LocalSession(), lender.LocalSession());
  TSDBTable& ds = DiskTable(second_window, "shared");  // its window's shared component serves it
  ds.Open();
  EXPECT_EQ(ds.Database(), &borrower);
  ds.AppendRecord({7, "kept"});
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("pending");

  lender.Close();
  EXPECT_FALSE(borrower.Connected());
  EXPECT_EQ(borrower.LocalSession(), nullptr);
  EXPECT_FALSE(ds.Active());
  EXPECT_FALSE(platform::File::ShareConflict(path_, platform::ShareMode::kExclusive));
  // The borrower opens a connection of its own again (no lender is connected).
  ds.Open();
  EXPECT_EQ(borrower.Lender(), nullptr);
  EXPECT_EQ(Rows(ds), "7:kept");
  // A borrower closing leaves its lender's connection open.
  TSDBDatabase& late = DiskDatabase(window_, "shared");
  late.HandleShared = true;
  late.Open();
  EXPECT_EQ(late.Lender(), &borrower);
  late.Close();
  EXPECT_TRUE(borrower.Connected());
  EXPECT_TRUE(ds.Active());
  second_window.FreeComponents();
}

TEST_F(DatabaseFileTest, ABorrowerBorrowsFromTheComponentThatOwnsTheConnection) {
  // The first shared namesake found may itself be a borrower: borrowing from it would leave the
  // new borrower out when the owner closes, holding the owner's freed local session.
  MakeFile();
  TSDBDatabase& first = DiskDatabase(window_, "shared");
  TSDBDatabase& owner = DiskDatabase(window_, "shared");
  TSDBDatabase& third = DiskDatabase(window_, "shared");
  for (TSDBDatabase* db : {&first, &owner, &third}) db->HandleShared = true;
  owner.Open();
  first.Open();
  third.Open();
  EXPECT_EQ(first.Lender(), &owner);
  EXPECT_EQ(third.Lender(), &owner);
  owner.Close();
  EXPECT_FALSE(first.Connected());
  EXPECT_FALSE(third.Connected());
  std::vector<std::string> tables;
  third.GetTablesList(tables);  // its own connection, for the question
  EXPECT_EQ(tables, (std::vector<std::string>{"T"}));
}

TEST_F(DatabaseFileTest, ALenderWithoutKeepConnectionStaysWhileABorrowersDatasetUsesIt) {
  MakeFile();
  TSDBComponentOwner second_window;
  TSDBDatabase& lender = DiskDatabase(window_, "shared");
  lender.HandleShared = true;
  lender.SetKeepConnection(false);
  TSDBTable& mine = DiskTable(window_, "shared");
  mine.Open();
  TSDBDatabase& borrower = DiskDatabase(second_window, "shared");
  borrower.HandleShared = true;
  borrower.Open();
  TSDBTable& theirs = DiskTable(second_window, "shared");
  theirs.Open();
  ASSERT_EQ(theirs.Database(), &borrower);
  ASSERT_EQ(borrower.Lender(), &lender);
  mine.Close();  // the lender's last dataset: the borrower's still uses the connection
  EXPECT_TRUE(lender.Connected());
  EXPECT_TRUE(theirs.Active());
  theirs.AppendRecord({1, "anna"});
  lender.SetKeepConnection(false);  // still in use: nothing happens
  EXPECT_TRUE(theirs.Active());
  theirs.Close();  // the connection's last user: the lender closes, its borrower with it
  EXPECT_FALSE(lender.Connected());
  EXPECT_FALSE(borrower.Connected());
  theirs.Open();
  EXPECT_EQ(Rows(theirs), "1:anna");
  second_window.FreeComponents();
}

TEST_F(DatabaseFileTest, ADatasetTakesTheFirstComponentOfItsAliasWhoeverOwnsIt) {
  // Two windows each set up a component of the alias "d_ref"; the second window's dataset
  // runs on the first window's connection, so a transaction of the second window's own
  // component does not cover it.
  MakeFile();
  TSDBComponentOwner first_window, second_window;
  TSDBDatabase& first = DiskDatabase(first_window, "d_ref");
  TSDBDatabase& second = DiskDatabase(second_window, "d_ref");
  first.Open();
  TSDBTable& ds = DiskTable(second_window, "d_ref");
  ds.Open();
  EXPECT_EQ(ds.Database(), &first);
  second.Open();
  second.StartTransaction();
  EXPECT_FALSE(first.IsInTransaction());
  EXPECT_NE(ds.Database()->LocalSession(), second.LocalSession());
  ds.AppendRecord({1, "outside"});
  second.Rollback();
  EXPECT_EQ(Rows(ds), "1:outside");
  second_window.FreeComponents();
  first_window.FreeComponents();
}

TEST_F(DatabaseFileTest, AFileInUseIsNeverDeleted) {
  MakeFile();
  TSDBDatabase& db = DiskDatabase(window_, "d_ref");
  TSDBComponentOwner other_window;  // another component of this process has the file open
  TSDBDatabase& other = DiskDatabase(other_window, "other");
  other.Open();
  EXPECT_EQ(RaisedBy([&] { db.DeleteDatabase(); }).code, ErrNumber(Err::kDeleteDatabaseInUse));
  EXPECT_TRUE(platform::FileExists(path_));
  other_window.FreeComponents();
  db.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { db.DeleteDatabase(); }),
            "Cannot perform this operation on an open database");
  db.Close();
  db.DeleteDatabase();
  EXPECT_FALSE(platform::FileExists(path_));
}

}  // namespace
}  // namespace sdb
