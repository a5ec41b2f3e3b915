// Labels: dataset
// Datasets on a database file that another process changes at the same time (the command
// child, lock_test_child.cpp, through its own local session and cursor): bookmarks of a row it
// deleted, a record or a table it holds, a record it changed since this process read it, a key
// it took first; and a file it has open is never deleted or made anew.  Also two connections of
// one process on a single-user file, where a lost update is found only by the post.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "disk_file_test_util.h"
#include "engine/access/database.h"
#include "engine/access/dataset.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb {
namespace {

using dataset_test::DiskFileFixture;
using dataset_test::EngineErrorOf;
using testing::CodeOf;
using testing::CommandChild;
using State = TDataSetState;

// Table T with rows 1 anna, 2 bert, 3 carl, open in this process as dataset `ds_` (order PK);
// the child connected to the file with cursor "c" on T.
class DataSetMultiUserTest : public DiskFileFixture {
 protected:
  void SetUp() override {
    DiskFileFixture::SetUp();
    MakeFile();
    db_ = &DiskDatabase(window_, "d_ref", "Db1");
    ds_ = &DiskTable(window_, "d_ref");
    ds_->SetIndexName("PK");
    ds_->Open();
    ds_->AppendRecord({1, "anna"});
    ds_->AppendRecord({2, "bert"});
    ds_->AppendRecord({3, "carl"});
    ds_->First();
    child_ = std::make_unique<CommandChild>(kSleepScale);
    const std::string slot = child_->Ask("db-connect " + path_ + " multi");
    ASSERT_EQ(slot.find_first_not_of("0123456789"), std::string::npos) << slot;
    ASSERT_EQ(Ask("db-open c T"), "ok");
  }
  void TearDown() override {
    child_.reset();  // its input ends: it disconnects and goes
    DiskFileFixture::TearDown();
  }

  std::string Ask(const std::string& command) { return child_->Ask(command); }
  // This process's dataset on the row of `id`.
  void Go(int id) {
    for (ds_->First(); !ds_->Eof(); ds_->Next())
      if (ds_->FieldByName("ID").AsInteger() == id) return;
    FAIL() << "no row " << id;
  }

  TSDBDatabase* db_ = nullptr;
  TSDBTable* ds_ = nullptr;
  std::unique_ptr<CommandChild> child_;
};

TEST_F(DataSetMultiUserTest, ABookmarkOfARowDeletedElsewhereIsInvalidAndComparesAsMinusOne) {
  TSDBTable& ds = *ds_;
  const TBookmark first = ds.GetBookmark();
  ds.Last();
  const TBookmark last = ds.GetBookmark();
  ASSERT_EQ(Ask("db-find c 0 1"), "rec 1|anna|<null>");
  ASSERT_EQ(Ask("db-delete c"), "0");

  EXPECT_FALSE(ds.BookmarkValid(first));
  EXPECT_TRUE(ds.BookmarkValid(last));
  // The deleted row's position is -1: before every row that is still there.
  EXPECT_EQ(ds.CompareBookmarks(first, last), -1);
  EXPECT_EQ(ds.CompareBookmarks(last, first), 1);
  EXPECT_EQ(ds.CompareBookmarks(first, first), 0);
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);  // the tests moved nothing
  EXPECT_EQ(CodeOf([&] { ds.GotoBookmark(first); }), ErrNumber(Err::kCannotRetrieveRecord));
  ds.Refresh();
  EXPECT_EQ(Rows(ds), "2:bert 3:carl");
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(DataSetMultiUserTest, ARecordOrTableHeldElsewhereIsAnEngineErrorInBrowse) {
  TSDBTable& ds = *ds_;
  ASSERT_EQ(Ask("db-find c 0 2"), "rec 2|bert|<null>");
  ASSERT_EQ(Ask("db-edit c"), "0");  // the child holds record 2
  Go(2);
  const auto held = EngineErrorOf([&] { ds.Edit(); });
  EXPECT_EQ(held.first, -12);
  EXPECT_EQ(held.second, "Engine Error # -12 Record is locked");
  EXPECT_EQ(ds.State(), State::dsBrowse);
  EXPECT_EQ(EngineErrorOf([&] { ds.Delete(); }).first, -12);
  EXPECT_EQ(ds.RecordCount(), 3);
  Go(1);
  ds.Edit();  // another record of the table
  ds.Cancel();
  ASSERT_EQ(Ask("db-cancel c"), "0");
  Go(2);
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("bertie");
  ds.Post();
  EXPECT_EQ(Ask("db-find c 0 2"), "rec 2|bertie|<null>");

  // A transaction of the child that changed the table holds the table until it ends.
  ASSERT_EQ(Ask("db-start"), "ok");
  ASSERT_EQ(Ask("db-edit c"), "0");
  ASSERT_EQ(Ask("db-set c 1 berta"), "ok");
  ASSERT_EQ(Ask("db-post c"), "0");
  Go(1);
  EXPECT_EQ(EngineErrorOf([&] { ds.Delete(); }).second, "Engine Error # -13 Table is locked");
  EXPECT_EQ(ds.State(), State::dsBrowse);
  ASSERT_EQ(Ask("db-rollback"), "ok");
  ds.Delete();
  EXPECT_EQ(Rows(ds), "2:bertie 3:carl");
}

// A read whose wait for the table's read lock gives up (the child holds the table's write
// lock) reports the lock it waited for, never an unreadable record; once the child lets the
// table go the same reads succeed.
TEST_F(DataSetMultiUserTest, AReadThatGivesUpWaitingForTheTableReportsTheLock) {
  TSDBTable& ds = *ds_;
  Go(2);
  ASSERT_EQ(Ask("db-lock c 4 1"), "true");
  for (const auto& [what, read] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"first", [&] { ds.First(); }}, {"last", [&] { ds.Last(); }}}) {
    SCOPED_TRACE(what);
    const auto refused = EngineErrorOf(read);
    EXPECT_EQ(refused.first, -13) << refused.second;
    EXPECT_EQ(refused.second, "Engine Error # -13 Table is locked");
  }
  ASSERT_EQ(Ask("db-unlock c 4"), "true");
  ds.Refresh();
  EXPECT_EQ(Rows(ds), "1:anna 2:bert 3:carl");
}

TEST_F(DataSetMultiUserTest, ARecordChangedElsewhereIsMinus4UntilRefreshed) {
  TSDBTable& ds = *ds_;
  ASSERT_EQ(Ask("db-find c 0 1"), "rec 1|anna|<null>");
  ASSERT_EQ(Ask("db-edit c"), "0");
  ASSERT_EQ(Ask("db-set c 1 theirs"), "ok");
  ASSERT_EQ(Ask("db-post c"), "0");

  const auto lost = EngineErrorOf([&] { ds.Edit(); });
  EXPECT_EQ(lost.first, -4);
  EXPECT_EQ(lost.second,
            "Engine Error # -4 Error updating record - record was modified by other process");
  EXPECT_EQ(ds.State(), State::dsBrowse);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "anna");  // as this process read it
  ds.Refresh();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "theirs");
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("mine");
  ds.Post();
  EXPECT_EQ(Ask("db-find c 0 1"), "rec 1|mine|<null>");
}

TEST_F(DataSetMultiUserTest, ClosingTheConnectionInTheMiddleOfAnEditLetsTheRecordGo) {
  TSDBTable& ds = *ds_;
  Go(2);
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("dropped");
  ASSERT_EQ(Ask("db-find c 0 2"), "rec 2|bert|<null>");
  EXPECT_EQ(Ask("db-edit c"), "-12");
  db_->Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(Ask("db-edit c"), "0");
  EXPECT_EQ(Ask("db-set c 1 theirs"), "ok");
  EXPECT_EQ(Ask("db-post c"), "0");
  ds.Open();
  EXPECT_EQ(Rows(ds), "1:anna 2:theirs 3:carl");
}

TEST_F(DataSetMultiUserTest, AKeyTakenElsewhereIsMinus8AndACorrectedPostSucceeds) {
  TSDBTable& ds = *ds_;
  ASSERT_EQ(Ask("db-insert c 5 child -"), "0");
  ds.Append();
  ds.FieldByName("ID").SetAsInteger(5);
  ds.FieldByName("NAME").SetAsString("mine");
  const auto duplicate = EngineErrorOf([&] { ds.Post(); });
  EXPECT_EQ(duplicate.first, -8);
  EXPECT_EQ(duplicate.second.rfind("Engine Error # -8 ", 0), 0u) << duplicate.second;
  EXPECT_EQ(ds.State(), State::dsInsert);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "mine");  // kept for the correction
  ds.FieldByName("ID").SetAsInteger(6);
  ds.Post();
  EXPECT_EQ(ds.State(), State::dsBrowse);
  // A whole record refused the same way is reported, not taken for success.
  EXPECT_EQ(EngineErrorOf([&] { ds.AppendRecord({5, "again"}); }).first, -8);
  ds.Refresh();
  EXPECT_EQ(Rows(ds), "1:anna 2:bert 3:carl 5:child 6:mine");
  EXPECT_EQ(Ask("db-count c"), "5");
}

TEST_F(DataSetMultiUserTest, AFileAnotherProcessHasOpenIsNeverDeleted) {
  TSDBDatabase& db = *db_;
  db.Close();  // this process lets the file go; the child still has it
  EXPECT_EQ(CodeOf([&] { db.DeleteDatabase(); }), ErrNumber(Err::kDeleteDatabaseInUse));
  EXPECT_TRUE(platform::FileExists(path_));
  // Nor emptied by a new database of the same name.
  EXPECT_EQ(CodeOf([&] { db.CreateDatabase(); }), ErrNumber(Err::kCannotCreateFile));
  EXPECT_EQ(Ask("db-count c"), "3");  // the child goes on with its file
  ASSERT_EQ(Ask("db-disconnect"), "ok");
  db.DeleteDatabase();
  EXPECT_FALSE(platform::FileExists(path_));
}

// Two connections of one process on a single-user file: no record locks between them, so a
// change made through one since the other read the record is found when the other posts.
using DataSetTwoConnectionsTest = DiskFileFixture;

TEST_F(DataSetTwoConnectionsTest, ALostUpdateKeepsTheEditAndSucceedsAfterARefresh) {
  MakeFile();
  TSDBDatabase& first = DiskDatabase(window_, "first");
  TSDBDatabase& second = DiskDatabase(window_, "second");
  first.MultiUser = false;
  second.MultiUser = false;
  TSDBTable& mine = DiskTable(window_, "first");
  TSDBTable& theirs = DiskTable(window_, "second");
  mine.Open();
  mine.AppendRecord({1, "anna"});
  theirs.Open();
  EXPECT_NE(first.LocalSession(), second.LocalSession());
  ExpectLostUpdateKeepsTheEdit(mine, theirs);
}

}  // namespace
}  // namespace sdb
