// Labels: access
#include "engine/access/local_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "access_test_engine.h"
#include "engine/storage/table/abstract_error.h"
#include "engine/storage/table/database_data.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using access_test::AccessDatabase;
using access_test::DiskDatabase;
using access_test::EngineScope;
using testing::CodeOf;

// The tests see when database objects come and go through this shared list: Find and Contains tell
// whether an object is still listed after a connect, a disconnect or a failure.
TSDBDatabaseList& List() { return TSDBDatabaseList::Instance(); }

// Only sets the properties, so it must run before SetConnected or CreateDatabase. Leaving out the
// file name clears it.
void Name(TSDBLocalSession& session, const std::string& database, const std::string& file = "") {
  session.DatabaseName = database;
  session.DatabaseFileName = file;
}

// Two sessions whose names differ only in letter case must get the same pointer. They then leave
// one at a time, to show that the first departure keeps the object and the second removes it, and
// a third session shows that the name can be used again.
TEST(LocalSessionTest, SpecialNamesShareOneObjectFreedWithItsLastSessionAndMadeAgain) {
  // Declared before the sessions here and in the other tests, so it is destroyed after them: a
  // session still connected at the end of a test closes while the engine is in place.
  EngineScope engine;
  TSDBLocalSession a, b;
  Name(a, "MEMORY");
  Name(b, "memory");
  a.SetConnected(true);
  b.SetConnected(true);
  ASSERT_NE(a.GetDatabase(), nullptr);
  EXPECT_EQ(a.GetDatabase(), b.GetDatabase());
  EXPECT_NE(dynamic_cast<AccessDatabase*>(a.GetDatabase()), nullptr);
  EXPECT_EQ(a.SessionID, 0);
  EXPECT_EQ(engine.disk_objects, 0);  // never mistaken for a file

  a.SetConnected(false);
  EXPECT_NE(List().Find("MEMORY"), nullptr);  // b still uses it
  b.SetConnected(false);
  EXPECT_EQ(List().Find("MEMORY"), nullptr);
  EXPECT_FALSE(b.IsConnected());

  TSDBLocalSession c;
  Name(c, "MEMORY");
  c.SetConnected(true);
  EXPECT_NE(dynamic_cast<AccessDatabase*>(c.GetDatabase()), nullptr);
  EXPECT_EQ(engine.disk_objects, 0);
}

// The last session out frees the database object with its tables: a cursor the session left
// open is closed first, so that it holds no freed table (its destructor then has nothing to do).
TEST(LocalSessionTest, DisconnectingClosesTheSessionsCursorsBeforeTheObjectGoes) {
  EngineScope engine;
  TSDBLocalSession session, other;
  Name(session, "MEMORY");
  Name(other, "MEMORY");
  session.SetConnected(true);
  // Both sessions are connected so that closing a session's own cursors can be told apart from
  // freeing the object: the first disconnect does only the former.
  other.SetConnected(true);
  TSDBFieldDefs fields;
  access_test::AddField(fields, "ID", TSDBAdvancedFieldType::kInteger);
  access_test::CreateTestTable(session, "T", fields);
  auto mine = access_test::OpenCursor(session, "T");
  auto theirs = access_test::OpenCursor(other, "T");
  // The posted row gives the other session's cursor something to read once the session that wrote
  // it has gone.
  mine->InitRecord(mine->RecordBuffer, true);
  access_test::SetInt(*mine, 0, 7);
  mine->Post(true);
  ASSERT_EQ(mine->Status(), TSDBCursorStatus::kDone);

  session.SetConnected(false);
  EXPECT_EQ(mine->TableData, nullptr);
  ASSERT_NE(theirs->TableData, nullptr);  // another session's cursor stays open
  theirs->First();
  EXPECT_EQ(theirs->GetRecord(grmNext), grrRecord);
  mine.reset();

  other.SetConnected(false);  // the last one: the object and its table go
  EXPECT_EQ(theirs->TableData, nullptr);
  EXPECT_EQ(List().Find("MEMORY"), nullptr);
  // Destroys the cursor after the object and its table are gone, the harder case; the first cursor
  // was destroyed while the object still lived.
  theirs.reset();
}

// One file, whatever path names it, is one object; names in other letters are other files.
TEST(LocalSessionTest, TwoPathsToOneFileShareOneDiskObject) {
  EngineScope engine;
  TSDBLocalSession a, b, c;
  Name(a, "club", "/data/club.sdb");
  // The dots reduce to the first path: "/data/.." is the root, "data" goes back down and "." adds
  // nothing, which leaves /data/club.sdb.
  Name(b, "other", "/data/../data/./club.sdb");
  Name(c, "club", "/data/CLUB.sdb");
  // Set before connecting, since the session that creates the object hands its settings over. The
  // object receives 16384, after which this property reads 8192.
  a.PageSize = 16384;
  a.MaxConnections = 7;
  a.ReadOnly = true;
  a.SetConnected(true);
  b.SetConnected(true);
  EXPECT_EQ(engine.disk_objects, 1);
  ASSERT_EQ(a.GetDatabase(), b.GetDatabase());
  auto* disk = dynamic_cast<DiskDatabase*>(a.GetDatabase());
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->settings.PageSize, 16384);  // the creating session's settings
  EXPECT_EQ(disk->settings.MaxConnections, 7);
  EXPECT_EQ(a.PageSize, 8192);                // and back what the file says
  EXPECT_TRUE(a.ReadOnly);                   // the object's read-only flag
  c.SetConnected(true);
  EXPECT_EQ(engine.disk_objects, 2);
  EXPECT_NE(c.GetDatabase(), a.GetDatabase());
  c.SetConnected(false);
  // The creating session leaves before the one that joined it: the object belongs to whoever is
  // still connected, not to its creator.
  a.SetConnected(false);
  EXPECT_TRUE(List().Contains(disk));
  b.SetConnected(false);
  // Asks by file name, because the pointer held in disk may no longer be used once the last
  // session has left.
  EXPECT_EQ(List().Find("/data/club.sdb"), nullptr);
}

// Here the file's whole name equals the in-memory database's name. A search that stopped at the
// first entry of that name would meet the memory object and miss the disk one, so the second
// session would create another disk object and the count would be 2 instead of 1.
TEST(LocalSessionTest, ADiskFileNamedLikeTheMemoryDatabaseSharesOneObject) {
  EngineScope engine;
  TSDBLocalSession memory, a, b;
  Name(memory, "MEMORY");
  memory.SetConnected(true);  // listed first, under the same name as the file below
  Name(a, "club", "MEMORY");
  Name(b, "other", "./MEMORY");
  a.SetConnected(true);
  b.SetConnected(true);
  EXPECT_EQ(engine.disk_objects, 1);
  EXPECT_EQ(a.GetDatabase(), b.GetDatabase());
  EXPECT_NE(a.GetDatabase(), memory.GetDatabase());
  a.SetConnected(false);
  b.SetConnected(false);
  memory.SetConnected(false);
}

TEST(LocalSessionTest, ConnectingTwiceDoesNothing) {
  EngineScope engine;
  TSDBLocalSession session;
  Name(session, "TEMP");
  session.SetConnected(true);
  TSDBDatabaseData* database = session.GetDatabase();
  session.SetConnected(true);
  EXPECT_EQ(session.GetDatabase(), database);
  // The repeated connect must not enter the session a second time among the object's users.
  EXPECT_EQ(database->Sessions.size(), 1u);
  session.SetConnected(false);
  session.SetConnected(false);
  EXPECT_FALSE(session.IsConnected());
}

TEST(LocalSessionTest, AFailedConnectLeavesNoObjectListed) {
  EngineScope engine;
  engine.fail_connect = true;
  TSDBLocalSession session;
  Name(session, "club", "/data/broken.sdb");
  // The error reaches the caller, and the object made for the attempt must already be off the list
  // by then.
  EXPECT_EQ(CodeOf([&] { session.SetConnected(true); }), 20235);
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(List().Find("/data/broken.sdb"), nullptr);
}

TEST(LocalSessionTest, TransactionsOutsideATransactionRaise20229) {
  EngineScope engine;
  TSDBLocalSession session;
  Name(session, "MEMORY");
  session.SetConnected(true);
  EXPECT_EQ(CodeOf([&] { session.Commit(false); }), 20229);
  EXPECT_EQ(CodeOf([&] { session.Rollback(); }), 20229);
  session.StartTransaction();
  EXPECT_TRUE(session.InTransaction);
  session.Commit(true);
  EXPECT_FALSE(session.InTransaction);
  EXPECT_EQ(CodeOf([&] { session.Commit(true); }), 20229);  // Commit directly after Commit
  session.StartTransaction();
  session.Rollback();
  EXPECT_FALSE(session.InTransaction);
}

TEST(LocalSessionTest, CreateDatabaseRefusesAnOpenFileAndLeavesNothingBehind) {
  EngineScope engine;
  TSDBLocalSession open;
  Name(open, "club", "/data/club.sdb");
  open.SetConnected(true);
  TSDBLocalSession creator;
  // The doubled slash still names the open file, so the refusal can't depend on comparing the
  // paths as typed.
  Name(creator, "club", "/data//club.sdb");
  EXPECT_EQ(CodeOf([&] { creator.CreateDatabase(); }), 20092);
  EXPECT_TRUE(open.IsConnected());
  // Still 1: the refusal comes before a disk object is made for the second session.
  EXPECT_EQ(engine.disk_objects, 1);

  TSDBLocalSession fresh;
  Name(fresh, "new", "/data/new.sdb");
  fresh.CreateDatabase();
  // Rises to 2 although the new file's object is no longer listed: the counter tells how many
  // objects were made, not how many remain.
  EXPECT_EQ(engine.disk_objects, 2);
  EXPECT_FALSE(fresh.IsConnected());
  EXPECT_EQ(List().Find("/data/new.sdb"), nullptr);

  engine.fail_creation = true;
  EXPECT_EQ(CodeOf([&] { fresh.CreateDatabase(); }), 2);
  EXPECT_EQ(List().Find("/data/new.sdb"), nullptr);
  EXPECT_EQ(fresh.GetDatabase(), nullptr);
}

TEST(LocalSessionTest, TableQuestionsNeitherConnectNorLeaveADiskObject) {
  EngineScope engine;
  TSDBLocalSession session;
  Name(session, "club", "/data/club.sdb");
  std::vector<std::string> names;
  session.ListTables(names);
  EXPECT_FALSE(session.TableExists("member"));
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(List().Find("/data/club.sdb"), nullptr);
  // Connecting afterwards really connects.
  session.SetConnected(true);
  EXPECT_TRUE(session.IsConnected());
  EXPECT_EQ(session.SessionID, 0);
  // An entry left behind by the two table questions would make this 2.
  EXPECT_EQ(session.GetDatabase()->Sessions.size(), 1u);
}

TEST(LocalSessionTest, FreeSpaceFlagAndTruncationReachOnlyADiskDatabase) {
  EngineScope engine;
  TSDBLocalSession disk_session, memory_session;
  Name(disk_session, "club", "/data/club.sdb");
  Name(memory_session, "MEMORY");
  EXPECT_FALSE(disk_session.GetFreeSpaceFlag());  // not connected
  disk_session.SetConnected(true);
  memory_session.SetConnected(true);
  disk_session.SetFreeSpaceFlag(true);
  EXPECT_TRUE(disk_session.GetFreeSpaceFlag());
  // Accepted without an error but without effect, as the next check shows.
  memory_session.SetFreeSpaceFlag(true);
  EXPECT_FALSE(memory_session.GetFreeSpaceFlag());
  disk_session.FlushDiskDatabase();
  memory_session.FlushDiskDatabase();
  EXPECT_EQ(dynamic_cast<DiskDatabase*>(disk_session.GetDatabase())->truncations, 1);
}

// There is deliberately no EngineScope: the test needs a state in which no disk engine is
// installed.
TEST(LocalSessionTest, WithoutADiskEngineAnOrdinaryNameIsAnAbstractCall) {
  TSDBLocalSession session;
  Name(session, "club", "/data/club.sdb");
  EXPECT_THROW(session.SetConnected(true), EAbstractError);
  EXPECT_FALSE(session.IsConnected());
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

// Each thread alternates between the file in even rounds and MEMORY in odd ones. Threads 0 and 2
// use one spelling of the file name and threads 1 and 3 the other, so three objects are contended
// for, each being made and freed repeatedly while others connect.
TEST(LocalSessionThreadsTest, ConcurrentConnectsAndDisconnectsShareAndFreeObjects) {
  access_test::EngineScope engine;
  constexpr int kThreads = 4, kRounds = 200;
  std::vector<std::thread> threads;
  // Counted atomically because all the threads add to it; the total is checked once they have been
  // joined.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        TSDBLocalSession session;
        session.DatabaseName = round % 2 ? "MEMORY" : "club";
        session.DatabaseFileName = t % 2 ? "/data/CLUB.sdb" : "/data/club.sdb";
        session.SetConnected(true);
        // This session is still connected, so the object must be listed whatever the other threads
        // are doing.
        if (!List().Contains(session.GetDatabase())) ++mismatches;
        session.SetConnected(false);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(List().Find("MEMORY"), nullptr);
  EXPECT_EQ(List().Find("/data/club.sdb"), nullptr);
}

}  // namespace
}  // namespace sdb
