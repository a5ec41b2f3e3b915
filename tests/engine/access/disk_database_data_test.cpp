// Labels: diskdb
// The disk database between processes: a file made and changed by one process and found as
// left by another; the modes (single-user beside multi-user, mixed modes in one process, the
// connection limit, exclusive opens), commits without changes and a commit refused for a lock;
// table opens that another process keeps out; one object per file, whatever path names it.
// The other process is the command child (lock_test_child.cpp), its waits scaled down.
#include "engine/storage/disk/disk_database_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/disk_table_data.h"
#include "engine/storage/disk/table_lock_manager.h"
#include "engine/storage/streams/compression.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/access/disk_database_test_util.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using testing::CodeOf;
using testing::CommandChild;
using testing::DiskDatabaseDriver;
using testing::SessionMode;
using testing::TableShape;

constexpr double kScale = 0.0001;  // a 90-second wait takes 9 ms
constexpr int32_t kId = 0;

std::string Code(Err code) { return "error " + std::to_string(ErrNumber(code)); }
bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

std::string Text(int seed, size_t size) {
  std::string text;
  uint32_t x = static_cast<uint32_t>(seed) * 40503u + 7;
  while (text.size() < size) {
    x = x * 1103515245u + 12345u;
    text += static_cast<char>('a' + (x >> 16) % 26);
    if ((x >> 8) % 7 == 0) text += '_';
  }
  text.resize(size);
  return text;
}

class DiskDatabaseDataTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetSleepScale(kScale); }
  void TearDown() override { platform::SetSleepScale(1.0); }

  void Create(int32_t max_connections) { testing::CreateDiskDatabase(path_, max_connections); }
  std::unique_ptr<CommandChild> Child(SessionMode mode = SessionMode::kMultiUser) {
    auto child = std::make_unique<CommandChild>(kScale);
    const char* name = mode == SessionMode::kSingleUser  ? "single"
                       : mode == SessionMode::kExclusive ? "exclusive"
                                                         : "multi";
    last_connect_ = child->Ask("db-connect " + path_ + " " + name);
    return child;
  }
  int32_t ChangeCounter(DiskDatabaseDriver& driver) {
    auto& database = dynamic_cast<TSDBDiskDatabaseData&>(*driver.Session().GetDatabase());
    TSDBDiskPageManager& pages = database.DiskPages();
    TSDBDiskPageManager::HeaderLock lock(pages, Err::kOpenLocked);
    pages.ReadHeader();
    return pages.GetHeader().ChangeCounter;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  std::string last_connect_;
};

// One process makes tables and changes them in every way; another reopens the file and finds
// everything as it was left.
TEST_F(DiskDatabaseDataTest, AnotherProcessFindsTheTablesAsLeft) {
  Create(8);
  const std::string big_note = Text(1, 12000), big_memo = Text(2, 30000);
  {
    DiskDatabaseDriver driver;
    driver.Connect(path_, SessionMode::kMultiUser);
    TableShape t;
    t.Field("ID", AT::kInteger);
    t.Field("NAME", AT::kString, 20);
    t.Field("QTY", AT::kInteger);
    t.Field("NOTE", AT::kBlob, 0, kCompAlgZlib);
    t.Field("MEMO", AT::kMemo, 0, kCompAlgBzip);
    t.Index("PK", "ID", true);
    t.Index("BYNAME", "NAME", false);
    t.Create(driver.Session(), "T");
    TableShape a;
    a.Field("N", AT::kAutoIncInteger);
    a.Field("NAME", AT::kString, 10);
    a.Field("NOTE", AT::kBlob, 0, kCompAlgPpm);
    a.Field("MEMO", AT::kMemo, 0, kCompAlgNone);
    a.Create(driver.Session(), "A");
    for (const char* name : {"E", "D"}) a.Create(driver.Session(), name);

    driver.Open("t", "T");
    for (int i = 1; i <= 6; ++i)
      ASSERT_EQ(driver.Append("t", {std::to_string(i), "name" + std::to_string(7 - i),
                                    std::to_string(i * 10), i == 2 ? big_note : Text(i, 40),
                                    i == 3 ? big_memo : ""}),
                0);
    ASSERT_TRUE(driver.Find("t", kId, "4"));
    ASSERT_EQ(driver.Edit("t"), 0);
    driver.Set("t", 1, "zeta");
    driver.WriteBlob("t", 3, "changed note", false);
    ASSERT_EQ(driver.Post("t", false), 0);
    ASSERT_TRUE(driver.Find("t", kId, "5"));
    ASSERT_EQ(driver.Delete("t"), 0);
    // A refused insert (the unique key is taken) changes nothing.
    EXPECT_EQ(driver.Append("t", {"1", "dup", "0", "", ""}),
              static_cast<int32_t>(TSDBCursorStatus::kCheckFailed));
    driver.Cancel("t", true);
    TSDBIndexDef by_qty;
    by_qty.Name = "BYQTY";
    by_qty.SetColumns({"QTY"}, {"DESC"}, {"CASE"});
    driver.Cursor("t").AddIndex(by_qty);
    driver.Cursor("t").DeleteIndex("BYNAME");
    driver.Cursor("t").RenameField("QTY", "AMOUNT");
    driver.Close("t");

    driver.Open("a", "A");
    for (const char* name : {"x", "y", "z"}) ASSERT_EQ(driver.Append("a", {"", name, name, ""}), 0);
    driver.Close("a");
    TSDBLocalCursor renamer;
    renamer.Session = &driver.Session();
    renamer.TableName = "A";
    renamer.RenameTable("B");
    driver.Open("e", "E");
    ASSERT_EQ(driver.Append("e", {"", "gone", "", ""}), 0);
    driver.Close("e");
    renamer.TableName = "E";
    renamer.EmptyTable();
    driver.Open("d", "D");
    ASSERT_EQ(driver.Append("d", {"", "gone", "", ""}), 0);
    driver.Close("d");
    renamer.TableName = "D";
    renamer.DeleteTable();
  }

  auto child = Child();
  EXPECT_EQ(last_connect_, "0");
  EXPECT_EQ(child->Ask("db-tables"), "T|B|E");
  EXPECT_EQ(child->Ask("db-open t T"), "ok");
  EXPECT_EQ(child->Ask("db-count t"), "5");
  EXPECT_EQ(child->Ask("db-rows t"),
            "1|name6|10|" + Text(1, 40) + "|<null>;2|name5|20|" + big_note + "|<null>;3|name4|30|" +
                Text(3, 40) + "|" + big_memo + ";4|zeta|40|changed note|<null>;6|name1|60|" +
                Text(6, 40) + "|<null>");
  EXPECT_EQ(child->Ask("db-order t PK 0"), "1|2|3|4|6");
  EXPECT_EQ(child->Ask("db-order t BYQTY 0"), "6|4|3|2|1");
  EXPECT_EQ(child->Ask("db-indexes t"), "PK|BYQTY");
  EXPECT_EQ(child->Ask("db-fields t"), "ID|NAME|AMOUNT|NOTE|MEMO");
  EXPECT_EQ(child->Ask("db-open b B"), "ok");
  EXPECT_EQ(child->Ask("db-rows b"), "1|x|x|<null>;2|y|y|<null>;3|z|z|<null>");
  EXPECT_EQ(child->Ask("db-insert b - w - -"), "0");
  EXPECT_EQ(child->Ask("db-autoinc b 0"), "4");  // the counter as left
  EXPECT_EQ(child->Ask("db-open e E"), "ok");
  EXPECT_EQ(child->Ask("db-count e"), "0");
  EXPECT_EQ(child->Ask("db-insert e - again - -"), "0");
  EXPECT_EQ(child->Ask("db-autoinc e 0"), "1");  // emptied: the counter starts again
  EXPECT_TRUE(StartsWith(child->Ask("db-open d D"), Code(Err::kTableNotExistsFind)));
}

// A table another process has open cannot be opened exclusively (20208); one it has open
// exclusively cannot be opened at all (20209).  An exclusive lock goes with the cursor that
// took it, also while another cursor of the process still has the table open.
TEST_F(DiskDatabaseDataTest, TableOpensThatAnotherProcessKeepsOut) {
  Create(8);
  DiskDatabaseDriver driver;
  driver.Connect(path_, SessionMode::kMultiUser);
  TableShape t;
  t.Field("ID", AT::kInteger);
  t.Create(driver.Session(), "T");
  auto& database = dynamic_cast<TSDBDiskDatabaseData&>(*driver.Session().GetDatabase());
  // A refused open leaves neither the tables lock nor a table lock behind.
  auto nothing_held = [&] {
    database.LockTables();
    database.UnlockTables();
    return database.LockManager().LockList(driver.Session().SessionID).Empty();
  };
  auto child = Child();
  ASSERT_EQ(child->Ask("db-open c T"), "ok");
  EXPECT_EQ(CodeOf([&] { driver.Open("x", "T", true); }), ErrNumber(Err::kOpenExclusiveLocked));
  EXPECT_TRUE(nothing_held());
  EXPECT_EQ(CodeOf([&] { driver.Open("x", "NONE"); }), ErrNumber(Err::kTableNotExistsFind));
  EXPECT_TRUE(nothing_held());
  driver.Open("shared", "T");
  driver.Close("shared");
  ASSERT_EQ(child->Ask("db-close c"), "ok");
  ASSERT_EQ(child->Ask("db-open c T exclusive"), "ok");
  EXPECT_EQ(CodeOf([&] { driver.Open("x", "T"); }), ErrNumber(Err::kOpenTableLocked));
  EXPECT_TRUE(nothing_held());
  ASSERT_EQ(child->Ask("db-close c"), "ok");

  // Exclusive, then shared in the same process; the exclusive cursor closes first.
  driver.Open("excl", "T", true);
  driver.Open("shared", "T");
  EXPECT_TRUE(StartsWith(child->Ask("db-open c T"), Code(Err::kOpenTableLocked)));
  driver.Close("excl");
  // The shared cursor still has the table open: no exclusive open elsewhere, a shared one is fine.
  EXPECT_TRUE(StartsWith(child->Ask("db-open c T exclusive"), Code(Err::kOpenExclusiveLocked)));
  EXPECT_EQ(child->Ask("db-open c T"), "ok");
  EXPECT_EQ(child->Ask("db-close c"), "ok");
  driver.Close("shared");
  EXPECT_EQ(child->Ask("db-open c T exclusive"), "ok");
}

TEST_F(DiskDatabaseDataTest, SingleUserBesideAMultiUserProcessOpensReadOnly) {
  Create(4);
  auto child = Child();
  ASSERT_EQ(last_connect_, "0");
  DiskDatabaseDriver driver;
  driver.Connect(path_, SessionMode::kSingleUser);
  EXPECT_TRUE(driver.Session().ReadOnly);
  EXPECT_EQ(driver.Session().SessionID, 0);
  driver.Disconnect();
  ASSERT_EQ(child->Ask("db-disconnect"), "ok");

  // A single-user process holds every slot: no multi-user connection meanwhile.
  driver.Connect(path_, SessionMode::kSingleUser);
  EXPECT_FALSE(driver.Session().ReadOnly);
  auto second = Child();
  EXPECT_TRUE(StartsWith(last_connect_, Code(Err::kMaxConnectionsExceeded)));
  driver.Disconnect();
  EXPECT_EQ(second->Ask("db-connect " + path_ + " multi"), "0");
}

TEST_F(DiskDatabaseDataTest, OneProcessConnectsInOneModeOnly) {
  Create(4);
  DiskDatabaseDriver multi;
  multi.Connect(path_, SessionMode::kMultiUser);
  TSDBLocalSession single;
  testing::NameSession(single, path_, SessionMode::kSingleUser);
  EXPECT_EQ(CodeOf([&] { single.SetConnected(true); }), ErrNumber(Err::kMixedUserModes));
  EXPECT_FALSE(single.IsConnected());
  EXPECT_EQ(multi.Session().GetDatabase()->Sessions.size(), 1u);
}

TEST_F(DiskDatabaseDataTest, TheConnectionLimitHoldsAcrossProcesses) {
  Create(2);
  auto first = Child();
  EXPECT_EQ(last_connect_, "0");
  auto second = Child();
  EXPECT_EQ(last_connect_, "1");
  DiskDatabaseDriver driver;
  EXPECT_EQ(CodeOf([&] { driver.Connect(path_, SessionMode::kMultiUser); }),
            ErrNumber(Err::kMaxConnectionsExceeded));
  first->Kill();  // its slot is free with the process
  EXPECT_EQ(driver.Connect(path_, SessionMode::kMultiUser), 0);
}

TEST_F(DiskDatabaseDataTest, AnExclusiveOpenKeepsOtherProcessesOut) {
  Create(4);
  DiskDatabaseDriver driver;
  EXPECT_EQ(driver.Connect(path_, SessionMode::kExclusive), 0);
  TSDBLocalSession second;
  testing::NameSession(second, path_, SessionMode::kMultiUser);
  second.SetConnected(true);  // the same process shares the object
  EXPECT_EQ(second.SessionID, 0);
  for (SessionMode mode : {SessionMode::kMultiUser, SessionMode::kSingleUser}) {
    auto child = Child(mode);
    EXPECT_TRUE(StartsWith(last_connect_, Code(Err::kCannotOpenFile))) << last_connect_;
  }
  // The sessions of the process share id 0: no record byte could tell them apart, so none is
  // taken; the re-read of the record still refuses a change made meanwhile.
  TableShape t;
  t.Field("ID", AT::kInteger);
  t.Field("QTY", AT::kInteger);
  t.Create(driver.Session(), "T");
  driver.Open("a", "T");
  ASSERT_EQ(driver.Append("a", {"1", "10"}), 0);
  ASSERT_EQ(driver.Append("a", {"2", "20"}), 0);
  DiskDatabaseDriver other;
  other.Connect(path_, SessionMode::kExclusive);
  other.Open("b", "T");
  ASSERT_TRUE(driver.Find("a", kId, "1"));
  ASSERT_TRUE(other.Find("b", kId, "2"));
  EXPECT_EQ(driver.Edit("a"), 0);
  EXPECT_EQ(other.Edit("b"), 0);
  EXPECT_EQ(other.Cancel("b", false), 0);
  ASSERT_TRUE(other.Find("b", kId, "1"));
  EXPECT_EQ(other.Edit("b"), 0);
  driver.Set("a", 1, "11");
  EXPECT_EQ(driver.Post("a", false), 0);
  other.Set("b", 1, "12");
  EXPECT_EQ(other.Post("b", false), static_cast<int32_t>(TSDBCursorStatus::kUpdateModified));
  other.Disconnect();
  second.SetConnected(false);
  driver.Disconnect();
  auto child = Child();
  EXPECT_EQ(last_connect_, "0");
}

TEST_F(DiskDatabaseDataTest, ACommitWithoutChangesLeavesTheChangeCounter) {
  Create(4);
  DiskDatabaseDriver driver;
  driver.Connect(path_, SessionMode::kMultiUser);
  TableShape t;
  t.Field("ID", AT::kInteger);
  t.Create(driver.Session(), "T");
  driver.Open("t", "T");
  const int32_t before = ChangeCounter(driver);
  driver.Session().StartTransaction();
  EXPECT_EQ(driver.Move("t", grmNext), "eof");
  driver.Session().Commit(true);
  EXPECT_EQ(ChangeCounter(driver), before);
  driver.Session().StartTransaction();
  ASSERT_EQ(driver.Append("t", {"1"}), 0);
  driver.Session().Commit(true);
  EXPECT_EQ(ChangeCounter(driver), before + 1);
}

// A reader in another process keeps the commit's write lock out: 20233, the changes still
// pending; once it has gone the same commit succeeds.
TEST_F(DiskDatabaseDataTest, ACommitRefusedForAReadLockSucceedsOnARetry) {
  Create(4);
  DiskDatabaseDriver driver;
  driver.Connect(path_, SessionMode::kMultiUser);
  TableShape t;
  t.Field("ID", AT::kInteger);
  t.Field("QTY", AT::kInteger);
  t.Create(driver.Session(), "T");
  driver.Open("t", "T");
  ASSERT_EQ(driver.Append("t", {"1", "10"}), 0);
  auto child = Child();
  ASSERT_EQ(child->Ask("db-open c T"), "ok");

  driver.Session().StartTransaction();
  ASSERT_TRUE(driver.Find("t", kId, "1"));
  ASSERT_EQ(driver.Edit("t"), 0);
  driver.Set("t", 1, "11");
  ASSERT_EQ(driver.Post("t", false), 0);
  ASSERT_EQ(child->Ask("db-lock c 1 1"), "true");  // a read lock
  EXPECT_EQ(CodeOf([&] { driver.Session().Commit(false); }), ErrNumber(Err::kCommitLocksFailed));
  EXPECT_TRUE(driver.Session().InTransaction);
  EXPECT_EQ(driver.Move("t", grmCurrent), "rec 1|11");  // still this session's change
  ASSERT_EQ(child->Ask("db-unlock c 1"), "true");
  EXPECT_EQ(child->Ask("db-find c 0 1"), "rec 1|10");  // others see the committed record
  driver.Session().Commit(false);
  EXPECT_FALSE(driver.Session().InTransaction);
  EXPECT_EQ(child->Ask("db-find c 0 1"), "rec 1|11");
}

// The database object of a file is found by the file, not by its name.
TEST_F(DiskDatabaseDataTest, PathsToOneFileShareOneObject) {
  Create(4);
  const std::string link = folder_ / "link.sdb";
  ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
  DiskDatabaseDriver a, b;
  a.Connect(path_, SessionMode::kMultiUser);
  b.Connect(link, SessionMode::kMultiUser);
  EXPECT_EQ(a.Session().GetDatabase(), b.Session().GetDatabase());
  EXPECT_EQ(b.Session().SessionID, 1);
  TSDBLocalSession upper;
  testing::NameSession(upper, folder_ / "DATA.SDB", SessionMode::kMultiUser);
  EXPECT_EQ(CodeOf([&] { upper.SetConnected(true); }), ErrNumber(Err::kCannotOpenFile));
}

}  // namespace
}  // namespace sdb
