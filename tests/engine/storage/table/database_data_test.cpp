// Labels: table
#include "engine/storage/table/database_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/engine/storage/table/fake_engine.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using fake_engine::FakeCursor;
using fake_engine::FakeDatabase;
using fake_engine::FakeTable;

// Each test starts with one FakeDatabase in the process-wide list and one connected session. A
// test must end in that same state, or with db_ set to null, because TearDown disconnects session_
// and expects the free to succeed.
class DatabaseDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = std::make_unique<FakeDatabase>();
    db->DatabaseName = "MEMORY";
    // The list takes ownership, so db_ is only a borrowed pointer and dies when FreeIfUnused
    // succeeds.
    db_ = static_cast<FakeDatabase*>(TSDBDatabaseList::Instance().Add(std::move(db)));
    // A nonzero start value, so that a later 0 can only come from ConnectSession.
    session_.SessionID = 17;
    db_->ConnectSession(&session_);
  }
  void TearDown() override {
    if (db_ != nullptr) {
      db_->DisconnectSession(&session_);
      EXPECT_TRUE(TSDBDatabaseList::Instance().FreeIfUnused(db_));
    }
  }
  // The first request for a name reaches FakeDatabase::CreateTableData; later ones return the
  // listed table. The cursor is never attached, so its destructor closes no table.
  FakeTable* Open(const char* name) {
    FakeCursor cursor;
    cursor.TableName = name;
    return static_cast<FakeTable*>(db_->GetTableData(&cursor));
  }

  FakeDatabase* db_ = nullptr;
  TSDBBaseSession session_;
};

TEST_F(DatabaseDataTest, ConnectingGivesSessionIdZeroAndFreeingWaitsForTheLastSession) {
  EXPECT_EQ(session_.SessionID, 0);
  TSDBBaseSession second;
  db_->ConnectSession(&second);
  db_->DisconnectSession(&session_);
  EXPECT_FALSE(TSDBDatabaseList::Instance().FreeIfUnused(db_));
  EXPECT_EQ(db_->Sessions.size(), 1u);
  db_->DisconnectSession(&second);
  db_->ConnectSession(&session_);  // TearDown disconnects and frees
}

TEST_F(DatabaseDataTest, TheListFreesOnlyObjectsItOwns) {
  FakeDatabase unlisted;
  EXPECT_TRUE(unlisted.IsUnused());
  EXPECT_FALSE(TSDBDatabaseList::Instance().FreeIfUnused(&unlisted));  // not the list's to free
  EXPECT_FALSE(TSDBDatabaseList::Instance().FreeIfUnused(nullptr));
  EXPECT_EQ(TSDBDatabaseList::Instance().Remove(&unlisted), nullptr);
  EXPECT_FALSE(db_->IsUnused());
  EXPECT_FALSE(TSDBDatabaseList::Instance().FreeIfUnused(db_));  // a session still uses it
  EXPECT_TRUE(TSDBDatabaseList::Instance().Contains(db_));
}

TEST_F(DatabaseDataTest, TablesAreFoundIgnoringCaseAndMadeOnce) {
  FakeTable* items = Open("Items");
  EXPECT_EQ(Open("ITEMS"), items);
  EXPECT_EQ(Open("items"), items);
  FakeTable* stock = Open("Stock");
  EXPECT_NE(stock, items);
  // Four opens, two creations: the three spellings of Items share one table and Stock adds the
  // second.
  EXPECT_EQ(db_->created, 2);

  FakeCursor probe;
  probe.TableName = "iTeMs";
  EXPECT_EQ(db_->FindTableData(&probe), items);
  probe.TableName = "Other";
  EXPECT_EQ(db_->FindTableData(&probe), nullptr);
  EXPECT_TRUE(db_->TableExists("STOCK"));
  EXPECT_FALSE(db_->TableExists("STOCKS"));
  std::vector<std::string> names;
  db_->ListTables(names);
  // The names keep the spelling of the cursor that created each table.
  EXPECT_EQ(names, (std::vector<std::string>{"Items", "Stock"}));

  // Ownership passes to taken, which keeps items valid for the second removal below.
  std::unique_ptr<TSDBTableData> taken = db_->RemoveTableData(items);  // the list lets it go
  EXPECT_EQ(taken.get(), items);
  EXPECT_EQ(db_->Tables.size(), 1u);
  EXPECT_FALSE(db_->TableExists("Items"));
  EXPECT_EQ(db_->RemoveTableData(items), nullptr);  // no longer listed
}

TEST_F(DatabaseDataTest, RollbackReloadsEveryTableAndCommitWithoutPagesDoesNothing) {
  FakeTable* a = Open("A");
  FakeTable* b = Open("B");
  db_->Commit(0, true);
  // The counters only grow, so a sum of 0 means neither table was reloaded.
  EXPECT_EQ(a->reloads + b->reloads, 0);
  db_->Rollback(0);
  EXPECT_EQ(a->reloads, 1);
  EXPECT_EQ(b->reloads, 1);
}

TEST_F(DatabaseDataTest, TheLockIsReentrantAndExcludesOtherThreads) {
  db_->Lock();
  db_->Lock();  // a nested call on the same thread does not block
  FakeTable* table = Open("T");
  table->Lock();  // the table's lock is the database's
  // Starts true, so the false expected below proves that the thread ran and was refused.
  std::atomic<bool> other_got_it{true};
  // The attempt needs a second thread, since a reentrant lock would admit this one again.
  std::thread([&] { other_got_it = db_->CriticalSection().TryEnter(); }).join();
  EXPECT_FALSE(other_got_it);
  // Three entries need three exits before another thread can get in.
  table->Unlock();
  db_->Unlock();
  db_->Unlock();
  std::thread([&] {
    other_got_it = db_->CriticalSection().TryEnter();
    // The thread that entered must also leave, or the lock would still be held when TearDown runs.
    if (other_got_it) db_->CriticalSection().Leave();
  }).join();
  EXPECT_TRUE(other_got_it);
}

TEST_F(DatabaseDataTest, FreeingLeavesTheProcessListAndFreesTheTables) {
  Open("A");
  Open("B");
  EXPECT_EQ(TSDBDatabaseList::Instance().Find("memory"), db_);
  // The session has to go first, as a database in use is not freed.
  db_->DisconnectSession(&session_);
  EXPECT_TRUE(TSDBDatabaseList::Instance().FreeIfUnused(db_));  // ASan: no table left behind
  EXPECT_FALSE(TSDBDatabaseList::Instance().Contains(db_));
  EXPECT_EQ(TSDBDatabaseList::Instance().Find("MEMORY"), nullptr);
  // Tells TearDown that the database is already gone.
  db_ = nullptr;
}

}  // namespace
}  // namespace sdb
