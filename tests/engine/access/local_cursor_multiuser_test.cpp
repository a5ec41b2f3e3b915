// Labels: multiuser
// The local cursor's change protocol on disk tables shared by two processes (this one and the
// command child, lock_test_child.cpp, with the waits scaled down): lost updates and records
// deleted elsewhere are refused with the buffer as read, held records and tables are statuses,
// the transaction-write lock lasts until the commit, a refused check keeps the record lock, and
// large values read before an edit are no change.  Also what a session leaves behind when it
// disconnects inside a transaction, and what a commit does with a record lock it cannot keep.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/disk/disk_table_data.h"
#include "engine/storage/disk/table_lock_manager.h"
#include "engine/storage/streams/compression.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/storage/table/table_test_util.h"

namespace sdb {
namespace {

using AT = TSDBAdvancedFieldType;
using S = TSDBCursorStatus;
using testing::CodeOf;
using testing::CommandChild;
using testing::DiskDatabaseDriver;
using testing::SessionMode;

constexpr double kScale = 0.0001;
constexpr int32_t kId = 0, kName = 1, kQty = 2, kNote = 3;

int32_t Num(S status) { return static_cast<int32_t>(status); }
std::string Str(S status) { return std::to_string(Num(status)); }

// Table T (ID INTEGER unique, NAME STRING(20), QTY INTEGER, NOTE BLOB) with records 1 to 3,
// record 2 with a large value; this process connected, the child connected with cursor "c" on
// T.
class MultiUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetSleepScale(kScale);
    testing::CreateDiskDatabase(path_, 8);
    driver_.Connect(path_, SessionMode::kMultiUser);
    testing::TableShape t;
    t.Field("ID", AT::kInteger);
    t.Field("NAME", AT::kString, 20);
    t.Field("QTY", AT::kInteger);
    t.Field("NOTE", AT::kBlob, 0, kCompAlgZlib);
    t.Index("PK", "ID", true);
    t.Create(driver_.Session(), "T");
    driver_.Open("p", "T");
    ASSERT_EQ(driver_.Append("p", {"1", "one", "10", ""}), 0);
    ASSERT_EQ(driver_.Append("p", {"2", "two", "20", big_}), 0);
    ASSERT_EQ(driver_.Append("p", {"3", "three", "30", "small"}), 0);
    child_ = std::make_unique<CommandChild>(kScale);
    ASSERT_EQ(child_->Ask("db-connect " + path_ + " multi"), "1");
    ASSERT_EQ(child_->Ask("db-open c T"), "ok");
  }
  void TearDown() override { platform::SetSleepScale(1.0); }

  std::string Ask(const std::string& command) { return child_->Ask(command); }
  // This process's cursor on the record of `id`.
  void Find(int id) { ASSERT_TRUE(driver_.Find("p", kId, std::to_string(id))); }
  TSDBLocalCursor& P() { return driver_.Cursor("p"); }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  std::string big_ = std::string(9000, 'v') + "end";
  DiskDatabaseDriver driver_;
  std::unique_ptr<CommandChild> child_;
};

TEST_F(MultiUserTest, ALostUpdateIsRefusedWithTheBufferAsReadAndSucceedsAfterARefresh) {
  Find(1);
  ASSERT_EQ(Ask("db-find c 0 1"), "rec 1|one|10|<null>");
  ASSERT_EQ(Ask("db-edit c"), "0");
  ASSERT_EQ(Ask("db-set c 2 11"), "ok");
  ASSERT_EQ(Ask("db-post c"), "0");

  EXPECT_EQ(driver_.Edit("p"), Num(S::kUpdateModified));
  EXPECT_EQ(driver_.Record("p"), "1|one|10|<null>");  // as this process read it
  EXPECT_EQ(driver_.Move("p", grmCurrent), "rec 1|one|11|<null>");
  EXPECT_EQ(driver_.Edit("p"), 0);
  driver_.Set("p", kQty, "12");
  EXPECT_EQ(driver_.Post("p", false), 0);
  EXPECT_EQ(Ask("db-find c 0 1"), "rec 1|one|12|<null>");
}

TEST_F(MultiUserTest, ARecordDeletedElsewhereIsMinus6ForAnEditAndMinus7ForADelete) {
  Find(3);
  ASSERT_EQ(Ask("db-find c 0 3"), "rec 3|three|30|small");
  ASSERT_EQ(Ask("db-delete c"), "0");
  EXPECT_EQ(driver_.Edit("p"), Num(S::kUpdateDeleted));
  EXPECT_EQ(driver_.Field("p", kName), "three");  // the buffer as read (its value is gone)
  EXPECT_EQ(driver_.Delete("p"), Num(S::kDeleteDeleted));
  EXPECT_EQ(Ask("db-count c"), "2");
  // Nothing of the refused changes holds a lock: the other process changes the rest freely.
  ASSERT_EQ(Ask("db-find c 0 1"), "rec 1|one|10|<null>");
  EXPECT_EQ(Ask("db-edit c"), "0");
  EXPECT_EQ(Ask("db-cancel c"), "0");
}

TEST_F(MultiUserTest, AHeldRecordIsMinus12AndAHeldTableMinus13) {
  ASSERT_EQ(Ask("db-find c 0 2"), "rec 2|two|20|" + big_);
  ASSERT_EQ(Ask("db-edit c"), "0");  // the child holds record 2 and the edit lock
  Find(2);
  EXPECT_EQ(driver_.Edit("p"), Num(S::kRecordLocked));
  EXPECT_EQ(driver_.Delete("p"), Num(S::kRecordLocked));
  Find(1);
  EXPECT_EQ(driver_.Edit("p"), 0);  // another record of the table
  EXPECT_EQ(driver_.Cancel("p", false), 0);
  ASSERT_EQ(Ask("db-cancel c"), "0");

  // A transaction of the child that changed the table holds it: edits and deletes outside a
  // transaction here wait and give up.
  ASSERT_EQ(Ask("db-start"), "ok");
  ASSERT_EQ(Ask("db-find c 0 3"), "rec 3|three|30|small");
  ASSERT_EQ(Ask("db-edit c"), "0");
  ASSERT_EQ(Ask("db-set c 2 33"), "ok");
  ASSERT_EQ(Ask("db-post c"), "0");
  Find(1);
  EXPECT_EQ(driver_.Edit("p"), Num(S::kTableLocked));
  EXPECT_EQ(driver_.Delete("p"), Num(S::kTableLocked));
  EXPECT_EQ(driver_.Append("p", {"9", "nine", "90", ""}), Num(S::kTableLocked));
  driver_.Cancel("p", true);
  ASSERT_EQ(Ask("db-commit"), "ok");
  Find(1);
  EXPECT_EQ(driver_.Edit("p"), 0);
  EXPECT_EQ(driver_.Cancel("p", false), 0);
}

TEST_F(MultiUserTest, InATransactionTheTransactionWriteLockStaysUntilTheCommit) {
  driver_.Session().StartTransaction();
  Find(1);
  ASSERT_EQ(driver_.Edit("p"), 0);
  driver_.Set("p", kQty, "15");
  ASSERT_EQ(driver_.Post("p", false), 0);
  // The other process can read, but not write or take a transaction of its own on the table.
  EXPECT_EQ(Ask("db-lock c 4 1"), "false");
  EXPECT_EQ(Ask("db-lock c 3 1"), "false");
  EXPECT_EQ(Ask("db-find c 0 1"), "rec 1|one|10|<null>");
  Find(2);
  ASSERT_EQ(driver_.Delete("p"), 0);
  EXPECT_EQ(Ask("db-lock c 4 1"), "false");
  driver_.Session().Commit(false);
  EXPECT_EQ(Ask("db-lock c 4 1"), "true");
  EXPECT_EQ(Ask("db-unlock c 4"), "true");
  EXPECT_EQ(Ask("db-rows c"), "1|one|15|<null>;3|three|30|small");

  // Outside a transaction the write lock goes with every post.
  Find(1);
  ASSERT_EQ(driver_.Edit("p"), 0);
  driver_.Set("p", kQty, "16");
  ASSERT_EQ(driver_.Post("p", false), 0);
  EXPECT_EQ(Ask("db-lock c 4 1"), "true");
  EXPECT_EQ(Ask("db-unlock c 4"), "true");
}

TEST_F(MultiUserTest, ARefusedCheckKeepsTheRecordLockAndACorrectedPostSucceeds) {
  Find(1);
  ASSERT_EQ(driver_.Edit("p"), 0);
  driver_.Set("p", kId, "2");  // the key of record 2
  EXPECT_EQ(driver_.Post("p", false), Num(S::kCheckFailed));
  EXPECT_FALSE(P().ErrorText().empty());
  ASSERT_EQ(Ask("db-find c 0 1"), "rec 1|one|10|<null>");
  EXPECT_EQ(Ask("db-edit c"), Str(S::kRecordLocked));
  driver_.Set("p", kId, "4");
  EXPECT_EQ(driver_.Post("p", false), 0);
  EXPECT_EQ(Ask("db-find c 0 4"), "rec 4|one|10|<null>");
  EXPECT_EQ(Ask("db-edit c"), "0");
  EXPECT_EQ(Ask("db-cancel c"), "0");
}

TEST_F(MultiUserTest, ARecordWhoseLargeValueWasReadEditsPostsAndDeletes) {
  Find(2);
  EXPECT_EQ(driver_.Field("p", kNote), big_);  // read through a stream
  ASSERT_EQ(driver_.Edit("p"), 0);
  EXPECT_EQ(driver_.Field("p", kNote), big_);
  driver_.Set("p", kQty, "21");
  ASSERT_EQ(driver_.Post("p", false), 0);
  EXPECT_EQ(Ask("db-find c 0 2"), "rec 2|two|21|" + big_);
  EXPECT_EQ(driver_.Field("p", kNote), big_);
  EXPECT_EQ(driver_.Delete("p"), 0);
  EXPECT_EQ(Ask("db-rows c"), "1|one|10|<null>;3|three|30|small");
}

// A session that disconnects inside a transaction while another session of the process stays:
// its changes are rolled back and its locks released before the slot goes to the next session.
TEST_F(MultiUserTest, ASessionLeavingInATransactionLeavesNothingToTheNextOneOnItsSlot) {
  DiskDatabaseDriver leaver;
  ASSERT_EQ(leaver.Connect(path_, SessionMode::kMultiUser), 2);
  leaver.Open("l", "T");
  leaver.Session().StartTransaction();
  ASSERT_EQ(leaver.Append("l", {"7", "seven", "70", big_}), 0);
  ASSERT_TRUE(leaver.Find("l", kId, "1"));
  ASSERT_EQ(leaver.Edit("l"), 0);  // a record lock besides the transaction's table lock
  leaver.Disconnect();

  EXPECT_EQ(Ask("db-lock c 4 1"), "true");  // no lock of the leaver is left
  EXPECT_EQ(Ask("db-unlock c 4"), "true");
  EXPECT_EQ(Ask("db-find c 0 1"), "rec 1|one|10|<null>");
  EXPECT_EQ(Ask("db-edit c"), "0");
  EXPECT_EQ(Ask("db-cancel c"), "0");
  DiskDatabaseDriver next;
  ASSERT_EQ(next.Connect(path_, SessionMode::kMultiUser), 2);
  next.Open("n", "T");
  ASSERT_EQ(next.Append("n", {"8", "eight", "80", ""}), 0);  // commits only its own change
  EXPECT_FALSE(next.Find("n", kId, "7"));
  EXPECT_EQ(Ask("db-count c"), "4");
}

// A commit that cannot give a record lock of its session its edit lock (another process holds
// the table in a transaction) still ends: its transaction locks are released and the loss is
// reported.
TEST_F(MultiUserTest, ACommitThatLosesAnEditLockReleasesItsLocksAndSaysSo) {
  auto* table = dynamic_cast<TSDBDiskTableData*>(P().TableData);
  ASSERT_NE(table, nullptr);
  const int32_t slot = driver_.Session().SessionID;
  ASSERT_EQ(Ask("db-start"), "ok");
  ASSERT_EQ(Ask("db-find c 0 3"), "rec 3|three|30|small");
  ASSERT_EQ(Ask("db-edit c"), "0");  // the child's transaction-write lock on T
  // This session holds a record lock on T without an edit lock, and a transaction-write lock on
  // another table.
  testing::TableShape u;
  u.Field("X", AT::kInteger);
  u.Create(driver_.Session(), "U");
  driver_.Open("u", "U");
  driver_.Session().StartTransaction();
  ASSERT_EQ(driver_.Append("u", {"1"}), 0);
  ASSERT_TRUE(table->LockRecord(slot, {1, 0}, 1, 1));

  EXPECT_EQ(CodeOf([&] { driver_.Session().Commit(false); }), ErrNumber(Err::kEditLockLost));
  EXPECT_FALSE(driver_.Session().InTransaction);
  auto& database = dynamic_cast<TSDBDiskDatabaseData&>(*driver_.Session().GetDatabase());
  for (const TSDBTableLockEntry& entry : database.LockManager().LockList(slot).Entries())
    EXPECT_TRUE(entry.LockType != TSDBTableLockType::kTransactionWrite &&
                entry.LockType != TSDBTableLockType::kWrite);
  ASSERT_EQ(Ask("db-rollback"), "ok");
  ASSERT_EQ(Ask("db-open u U"), "ok");
  EXPECT_EQ(Ask("db-rows u"), "1");  // committed
  table->UnlockRecord(slot, {1, 0});
}

// A read that cannot have its read lock (another process writes the table): a move reads as no
// record, a count raises "Table is locked"; both work again once the writer has gone.
TEST_F(MultiUserTest, AReadWithoutItsReadLockFindsNothingOrRaises) {
  ASSERT_EQ(Ask("db-lock c 4 1"), "true");
  P().First();
  EXPECT_EQ(P().GetRecord(grmNext), grrNotFound);
  EXPECT_EQ(CodeOf([&] { P().GetRecordCount(); }), ErrNumber(Err::kRecordCountTableLocked));
  EXPECT_EQ(CodeOf([&] { P().SetRecNo(1); }), ErrNumber(Err::kSetRecNoTableLocked));
  ASSERT_EQ(Ask("db-unlock c 4"), "true");
  EXPECT_EQ(P().GetRecordCount(), 3);
  P().First();
  EXPECT_EQ(P().GetRecord(grmNext), grrRecord);
}

// A move along an index from a record the other process deleted goes on from where that
// record's key stood: Next reaches the records after it, Prior those before it, inside a run of
// equal keys, across runs and leaves, and at either end of the index.  Checked against a
// sorted set of the rows left.
TEST_F(MultiUserTest, AMoveAlongAnIndexFromARecordDeletedElsewhereGoesOnFromItsKey) {
  testing::TableShape shape;
  shape.Field("ID", AT::kInteger);
  shape.Field("G", AT::kString, 5);
  shape.Index("BYG", "G", false);
  shape.Create(driver_.Session(), "D");
  driver_.Open("d", "D");
  std::set<std::pair<std::string, int>> rows;  // (key, id): ids grow with the record ids
  for (int id = 1; id <= 300; ++id) {
    const std::string g = "g" + std::to_string(id % 3);
    ASSERT_EQ(driver_.Append("d", {std::to_string(id), g}), 0);
    rows.insert({g, id});
  }
  driver_.Cursor("d").SetIndexName("BYG");
  ASSERT_EQ(Ask("db-open e D"), "ok");
  struct Case {
    int stand_on;
    std::vector<int> deleted;  // by the other process, the record stood on among them
    bool forward;
  };
  const std::vector<Case> cases = {
      {150, {150}, true},       {147, {147}, false},      {300, {300}, true},
      {1, {1}, false},          {10, {10, 13, 16}, true}, {298, {298}, true},
      {299, {299}, true},       {3, {3}, false},          {201, {201, 198}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stand_on);
    ASSERT_TRUE(driver_.Find("d", 0, std::to_string(c.stand_on)));
    const std::pair<std::string, int> at{"g" + std::to_string(c.stand_on % 3), c.stand_on};
    for (const int id : c.deleted) {
      ASSERT_EQ(Ask("db-find e 0 " + std::to_string(id)).rfind("rec ", 0), 0u);
      ASSERT_EQ(Ask("db-delete e"), "0");
      rows.erase({"g" + std::to_string(id % 3), id});
    }
    std::string expected;
    if (c.forward) {
      const auto next = rows.upper_bound(at);
      expected = next == rows.end() ? "eof"
                                    : "rec " + std::to_string(next->second) + "|" + next->first;
    } else {
      const auto next = rows.lower_bound(at);
      expected = next == rows.begin() ? "bof"
                                      : "rec " + std::to_string(std::prev(next)->second) + "|" +
                                            std::prev(next)->first;
    }
    EXPECT_EQ(driver_.Move("d", c.forward ? grmNext : grmPrior), expected);
  }
}


// A cursor walking a range of an index, forward and backward, while the other process inserts,
// renames and deletes rows between half of its moves (other rows than the one it stands on) and splits
// the index's leaves: every move lands on the row after (before) the cursor's in the rows there
// are now.  A move's search is kept for the next move, its scan state with it (the record ids
// it read of its leaf among them).  Checked against a sorted set of the rows.
TEST_F(MultiUserTest, AWalkAlongAnIndexRangeSeesTheRowsChangedElsewhereBetweenItsMoves) {
  testing::TableShape shape;
  shape.Field("ID", AT::kInteger);
  shape.Field("NAME", AT::kString, 40);
  shape.Index("BYNAME", "NAME", false);
  shape.Create(driver_.Session(), "W");
  driver_.Open("w", "W");
  std::mt19937 random(77);
  // Unique names, so the index order is the names' order; long, so that leaves fill quickly.
  const auto name_of = [](int n) {
    char text[16];
    std::snprintf(text, sizeof text, "n%05d", n);
    return std::string(text) + std::string(30, 'x');
  };
  std::map<std::string, int> rows;  // name -> id
  std::set<int> used;
  const auto fresh_number = [&] {
    int n = 0;
    do n = static_cast<int>(random() % 20000); while (!used.insert(n).second);
    return n;
  };
  int next_id = 1;
  for (int i = 0; i < 150; ++i) {
    const std::string name = name_of(fresh_number());
    ASSERT_EQ(driver_.Append("w", {std::to_string(next_id), name}), 0);
    rows[name] = next_id++;
  }
  TSDBLocalCursor& w = driver_.Cursor("w");
  w.SetIndexName("BYNAME");
  const std::string low = name_of(3000), high = name_of(16000);
  uint8_t* low_key = w.AllocWorkBuffer();
  uint8_t* high_key = w.AllocWorkBuffer();
  w.InitRecordBuffer(low_key);
  w.InitRecordBuffer(high_key);
  table_test::SetText(w, 1, low, low_key);
  table_test::SetText(w, 1, high, high_key);
  w.SetRange(low_key, high_key, 1, 1, false, false);
  ASSERT_EQ(Ask("db-open e W"), "ok");

  const auto id_of_answer = [](const std::string& answer) {
    return answer.rfind("rec ", 0) == 0 ? std::stoi(answer.substr(4)) : -1;
  };
  int moves = 0;
  for (int walk = 0; walk < 4; ++walk) {
    const bool forward = walk % 2 == 0;
    SCOPED_TRACE("walk " + std::to_string(walk));
    if (forward) w.First(); else w.Last();
    std::string at;  // the name the cursor stands on ("" at the edge)
    for (int step = 0; step < 400; ++step) {
      const std::string answer = driver_.Move("w", forward ? grmNext : grmPrior);
      std::string expected = forward ? "eof" : "bof";
      auto next = forward ? (at.empty() ? rows.lower_bound(low) : rows.upper_bound(at))
                          : (at.empty() ? rows.upper_bound(high) : rows.lower_bound(at));
      if (forward && next != rows.end() && next->first <= high) {
        expected = "rec " + std::to_string(next->second) + "|" + next->first;
      } else if (!forward && next != rows.begin() && std::prev(next)->first >= low) {
        --next;
        expected = "rec " + std::to_string(next->second) + "|" + next->first;
      }
      ASSERT_EQ(answer, expected) << "step " << step;
      if (answer.rfind("rec ", 0) != 0) break;
      ++moves;
      at = next->first;
      const int stood_on = id_of_answer(answer);
      // The other process: a few rows in, one renamed, one deleted, never the cursor's.
      const int what = static_cast<int>(random() % 8);
      if (what >= 4) continue;
      if (what < 2) {
        for (int i = 0; i < 3; ++i) {
          const std::string name = name_of(fresh_number());
          ASSERT_EQ(Ask("db-insert e " + std::to_string(next_id) + " " + name), "0");
          rows[name] = next_id++;
        }
      } else {
        auto victim = rows.begin();
        std::advance(victim, static_cast<long>(random() % rows.size()));
        if (victim->second == stood_on) continue;
        ASSERT_EQ(Ask("db-find e 0 " + std::to_string(victim->second)).rfind("rec ", 0), 0u);
        if (what == 2) {
          const std::string name = name_of(fresh_number());
          ASSERT_EQ(Ask("db-edit e"), "0");
          ASSERT_EQ(Ask("db-set e 1 " + name), "ok");
          ASSERT_EQ(Ask("db-post e"), "0");
          rows[name] = victim->second;
        } else {
          ASSERT_EQ(Ask("db-delete e"), "0");
        }
        rows.erase(victim);
      }
    }
  }
  EXPECT_GT(moves, 250);
  w.CancelRange();
  w.FreeRecordBuffer(low_key);
  w.FreeRecordBuffer(high_key);
}

}  // namespace
}  // namespace sdb
