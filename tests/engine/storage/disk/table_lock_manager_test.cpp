// Labels: locks
// Table and record locks between slots of one process and of another process, with the waits
// scaled down: which requests block, which are covered, record locks, the locks of a killed
// process, the commit's lock upgrade and release, failures inside a lock step, every retry
// loop run to its end with its full try count, every wait a sleep of the file system, the
// critical section left while waiting, and a first try without a whole-file step.
#include "engine/storage/disk/table_lock_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/timing.h"
#include "engine/storage/disk/retry_lock.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/storage/disk/fault_file_system.h"
#include "tests/engine/storage/disk/system_files_test_util.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::CommandChild;
using testing::SystemDatabase;
using T = TSDBTableLockType;

constexpr double kScale = 0.0001;  // a 90-second wait takes 9 ms
constexpr int32_t kChildSlot = 2;
// The quick sleeps before a lock wait's own tries (every wait below sleeps at least 20 ms).
const std::vector<uint32_t> kQuickSleeps(std::begin(kQuickLockSleepsMs),
                                         std::end(kQuickLockSleepsMs));
const int32_t kQuickTries = static_cast<int32_t>(kQuickSleeps.size());

std::string Num(int64_t n) { return std::to_string(n); }

// A database of five slots with tables A and B: this process connects slots 0 and 1, a child
// process slot 2.  Lock calls of this process's file pass through `faults`.
class LockScene {
 public:
  LockScene() : database(faults), file_a(database.pages), file_b(database.pages) {
    testing::CreateSystemDatabase(path, 5);
    database.Open(path);
    table_a = database.CreateLockFile();
    table_b = database.CreateLockFile();
    file_a.OpenFile(table_a);
    file_b.OpenFile(table_b);
    EXPECT_EQ(database.sessions.ConnectSession(), 0);
    EXPECT_EQ(database.sessions.ConnectSession(), 1);
    child = std::make_unique<CommandChild>(kScale);
    EXPECT_EQ(child->Ask("open " + path + " multi"), "ok");
    EXPECT_EQ(child->Ask("connect"), Num(kChildSlot));
  }

  TSDBDatabaseTableLockManager& Locks() { return *database.locks; }
  TSDBTableLocksFile& File(char table) { return table == 'A' ? file_a : file_b; }
  int32_t Id(char table) { return table == 'A' ? table_a : table_b; }
  // The offset of a table's whole-file lock byte.
  uint64_t WholeFile(char table) {
    return static_cast<uint64_t>(database.pages.GetPageOffset(Id(table)));
  }

  // LockTable by any of the three slots.
  bool Lock(int32_t slot, T type, char table, int32_t tries = 3, uint32_t sleep_ms = 40) {
    if (slot == kChildSlot)
      return Ask("lock 2 " + Num(static_cast<int>(type)) + " " + Num(Id(table)) + " " +
                 Num(sleep_ms) + " " + Num(tries));
    return Locks().LockTable(slot, type, sleep_ms, tries, File(table));
  }
  bool Unlock(int32_t slot, T type, char table) {
    if (slot == kChildSlot)
      return Ask("unlock 2 " + Num(static_cast<int>(type)) + " " + Num(Id(table)) + " 0");
    return Locks().UnlockTable(slot, type, false, false, File(table));
  }
  bool LockRecord(int32_t slot, char table, TSDBRecordID id, int32_t tries = 15) {
    if (slot == kChildSlot)
      return Ask("lockrec 2 " + Num(Id(table)) + " " + Num(id.PageNo) + " " + Num(id.RecordNo) +
                 " 100 " + Num(tries));
    return Locks().LockRecord(slot, File(table), 100, tries, id);
  }
  bool UnlockRecord(int32_t slot, char table, TSDBRecordID id) {
    if (slot == kChildSlot)
      return Ask("unlockrec 2 " + Num(Id(table)) + " " + Num(id.PageNo) + " " + Num(id.RecordNo));
    return Locks().UnlockRecord(slot, File(table), id);
  }
  // Whether a slot other than `slot` holds `type`, asked by the child process.
  bool HeldByOthers(int32_t slot, T type, char table) {
    return Ask("held " + Num(slot) + " " + Num(static_cast<int>(type)) + " " + Num(Id(table)));
  }
  const TSDBTableLockEntry* Entry(int32_t slot, T type, char table) {
    return Locks().LockList(slot).Find(type, Id(table));
  }

  bool Ask(const std::string& command) {
    const std::string answer = child->Ask(command);
    EXPECT_TRUE(answer == "true" || answer == "false") << command << ": " << answer;
    return answer == "true";
  }

  platform::ScratchFolder folder;
  std::string path = folder / "data.sdb";
  testing::FaultFileSystem faults;
  SystemDatabase database;
  int32_t table_a = -1;
  int32_t table_b = -1;
  TSDBTableLocksFile file_a;
  TSDBTableLocksFile file_b;
  std::unique_ptr<CommandChild> child;
};

class TableLockManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_scale_ = platform::SleepScale();
    platform::SetSleepScale(kScale);
  }
  void TearDown() override { platform::SetSleepScale(saved_scale_); }

  double saved_scale_ = 1.0;
};

TEST_F(TableLockManagerTest, ScenariosOverThreeSlotsInTwoProcesses) {
  struct Step {
    int32_t slot;
    bool lock;  // else unlock
    T type;
    char table;
    bool expected;
    int32_t tries = 3;
    uint32_t sleep_ms = 40;
  };
  struct Scenario {
    const char* what;
    std::vector<Step> steps;
  };
  const Scenario scenarios[] = {
      {"two slots open and read, a third's exclusive request fails after its tries",
       {{0, true, T::kOpen, 'A', true},
        {2, true, T::kOpen, 'A', true},
        {0, true, T::kRead, 'A', true},
        {2, true, T::kRead, 'A', true},
        {1, true, T::kExclusive, 'A', false, 50, 100},
        {1, true, T::kExclusive, 'B', true, 50, 100},
        {2, true, T::kOpen, 'B', false},
        {1, false, T::kExclusive, 'B', true},
        {2, true, T::kOpen, 'B', true}}},
      {"a read held blocks another slot's write, also the reader's own",
       {{0, true, T::kRead, 'A', true},
        {2, true, T::kWrite, 'A', false},
        {2, true, T::kRead, 'A', true},
        {0, true, T::kWrite, 'A', false},
        {0, false, T::kRead, 'A', true},
        {2, false, T::kRead, 'A', true},
        {2, true, T::kWrite, 'A', true},
        {1, true, T::kRead, 'A', false}}},
      {"a held edit lets another slot's transaction-write in, which then blocks edits",
       {{0, true, T::kEdit, 'A', true},
        {2, true, T::kTransactionWrite, 'A', true},
        {1, true, T::kEdit, 'A', false},
        {2, true, T::kEdit, 'A', true},  // covered by its own transaction-write
        {0, true, T::kTransactionWrite, 'A', false}}},
      {"a transaction-write on table A does not cover a read on table B",
       {{2, true, T::kWrite, 'B', true},
        {0, true, T::kTransactionWrite, 'A', true},
        {0, true, T::kRead, 'A', true},
        {0, true, T::kRead, 'B', false},
        {2, false, T::kWrite, 'B', true},
        {0, true, T::kRead, 'B', true}}},
      {"an edit asked twice answers false, other locks count up",
       {{0, true, T::kEdit, 'A', true},
        {0, true, T::kEdit, 'A', false},
        {0, true, T::kOpen, 'A', true},
        {0, true, T::kOpen, 'A', true},
        {0, false, T::kOpen, 'A', true},
        {0, false, T::kOpen, 'A', true},
        {0, false, T::kEdit, 'A', true}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    LockScene scene;
    int index = 0;
    for (const Step& step : scenario.steps) {
      const bool result =
          step.lock ? scene.Lock(step.slot, step.type, step.table, step.tries, step.sleep_ms)
                    : scene.Unlock(step.slot, step.type, step.table);
      EXPECT_EQ(result, step.expected) << "step " << index;
      ++index;
    }
  }
}

TEST_F(TableLockManagerTest, CoveredLocksHoldNoByteAndCountOnTheirOwn) {
  LockScene scene;
  ASSERT_TRUE(scene.Lock(0, T::kTransactionWrite, 'A'));
  ASSERT_TRUE(scene.Lock(0, T::kRead, 'A'));
  const TSDBTableLockEntry* read = scene.Entry(0, T::kRead, 'A');
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->FileByteHeld);
  EXPECT_TRUE(scene.Entry(0, T::kTransactionWrite, 'A')->FileByteHeld);
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kRead, 'A'));
  EXPECT_TRUE(scene.HeldByOthers(kChildSlot, T::kTransactionWrite, 'A'));
  EXPECT_TRUE(scene.Unlock(0, T::kTransactionWrite, 'A'));
  EXPECT_TRUE(scene.Unlock(0, T::kRead, 'A'));
  EXPECT_TRUE(scene.Locks().LockList(0).Empty());
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kTransactionWrite, 'A'));
  EXPECT_EQ(CodeOf([&] { scene.Unlock(0, T::kRead, 'A'); }), ErrNumber(Err::kTableLockNotFound));
  EXPECT_TRUE(scene.Locks().UnlockTable(0, T::kRead, false, true, scene.File('A')));
}

// An open lock granted without a byte because another lock of the slot covered it takes its
// byte when that lock goes, in the same step: the other process goes on seeing the table open
// (its exclusive request fails) until the open lock itself goes.  While another byte of the
// slot still covers it, it stays without one; a forced release lets it go with the rest.
TEST_F(TableLockManagerTest, AnOpenLockTakesItsByteWhenTheLockCoveringItGoes) {
  for (const T covering : {T::kRead, T::kEdit, T::kTransactionWrite, T::kWrite}) {
    SCOPED_TRACE(static_cast<int>(covering));
    LockScene scene;
    ASSERT_TRUE(scene.Lock(0, covering, 'A'));
    ASSERT_TRUE(scene.Lock(0, T::kOpen, 'A'));
    ASSERT_TRUE(scene.Lock(0, T::kOpen, 'A'));
    EXPECT_FALSE(scene.Entry(0, T::kOpen, 'A')->FileByteHeld);
    EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kOpen, 'A'));
    EXPECT_TRUE(scene.Unlock(0, covering, 'A'));
    EXPECT_TRUE(scene.Entry(0, T::kOpen, 'A')->FileByteHeld);
    EXPECT_TRUE(scene.HeldByOthers(kChildSlot, T::kOpen, 'A'));
    EXPECT_FALSE(scene.Lock(kChildSlot, T::kExclusive, 'A', 1));
    EXPECT_TRUE(scene.Unlock(0, T::kOpen, 'A'));
    EXPECT_TRUE(scene.HeldByOthers(kChildSlot, T::kOpen, 'A'));  // taken twice
    EXPECT_TRUE(scene.Unlock(0, T::kOpen, 'A'));
    EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kOpen, 'A'));
    EXPECT_TRUE(scene.Locks().LockList(0).Empty());
    EXPECT_TRUE(scene.Lock(kChildSlot, T::kExclusive, 'A', 1));
    EXPECT_TRUE(scene.Unlock(kChildSlot, T::kExclusive, 'A'));
  }
  LockScene scene;
  ASSERT_TRUE(scene.Lock(0, T::kRead, 'A'));
  ASSERT_TRUE(scene.Lock(0, T::kEdit, 'A'));
  ASSERT_TRUE(scene.Lock(0, T::kOpen, 'A'));
  EXPECT_TRUE(scene.Unlock(0, T::kRead, 'A'));  // the edit byte still covers it
  EXPECT_FALSE(scene.Entry(0, T::kOpen, 'A')->FileByteHeld);
  EXPECT_TRUE(scene.Unlock(0, T::kEdit, 'A'));
  EXPECT_TRUE(scene.Entry(0, T::kOpen, 'A')->FileByteHeld);
  ASSERT_TRUE(scene.Lock(0, T::kWrite, 'B'));
  ASSERT_TRUE(scene.Lock(0, T::kOpen, 'B'));
  EXPECT_TRUE(scene.Locks().ReleaseSlotLocks(0));
  EXPECT_TRUE(scene.Locks().LockList(0).Empty());
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kOpen, 'A'));
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kOpen, 'B'));
}

// A read lock's serial proves that it was held unbroken: the same while held (taken again
// included), another once it went and came back, another for another slot; 0 while not held or
// only covered by another lock of the slot.
TEST_F(TableLockManagerTest, AReadLockKeepsItsSerialUntilItGoes) {
  LockScene scene;
  const auto serial = [&](int32_t slot) {
    return scene.Locks().ReadLockSerial(slot, scene.File('A'));
  };
  EXPECT_EQ(serial(0), 0u);
  ASSERT_TRUE(scene.Lock(0, T::kRead, 'A'));
  const uint64_t first = serial(0);
  EXPECT_NE(first, 0u);
  ASSERT_TRUE(scene.Lock(1, T::kRead, 'A'));
  EXPECT_NE(serial(1), first);
  ASSERT_TRUE(scene.Lock(0, T::kRead, 'A'));
  EXPECT_TRUE(scene.Unlock(0, T::kRead, 'A'));
  EXPECT_EQ(serial(0), first);
  EXPECT_TRUE(scene.Unlock(0, T::kRead, 'A'));
  EXPECT_EQ(serial(0), 0u);
  ASSERT_TRUE(scene.Lock(0, T::kRead, 'A'));
  EXPECT_NE(serial(0), first);
  EXPECT_NE(serial(0), 0u);
  EXPECT_TRUE(scene.Unlock(0, T::kRead, 'A'));
  EXPECT_TRUE(scene.Unlock(1, T::kRead, 'A'));
  ASSERT_TRUE(scene.Lock(0, T::kTransactionWrite, 'A'));
  ASSERT_TRUE(scene.Lock(0, T::kRead, 'A'));
  EXPECT_EQ(serial(0), 0u);
  EXPECT_TRUE(scene.Unlock(0, T::kRead, 'A'));
  EXPECT_TRUE(scene.Unlock(0, T::kTransactionWrite, 'A'));
}

// The read serial and the keeping serial asked in one look-up answer what the two look-ups
// answer: the read lock's serial while it holds its byte, and for keeping the
// transaction-write lock's, else the write lock's, else the read lock's.
TEST_F(TableLockManagerTest, BothSerialsInOneLookUpAreTheReadAndTheKeepingLocks) {
  struct Case {
    std::vector<T> taken;  // in this order, by slot 0 on table A
    bool read_held;        // the read lock holds its own byte
    bool kept;             // some lock keeps other processes from writing
  };
  const std::vector<Case> cases = {
      {{}, false, false},
      {{T::kOpen}, false, false},
      {{T::kRead}, true, true},
      {{T::kWrite}, false, true},
      {{T::kTransactionWrite}, false, true},
      {{T::kRead, T::kWrite}, true, true},
      {{T::kRead, T::kTransactionWrite}, true, true},
      {{T::kWrite, T::kRead}, false, true},
      {{T::kTransactionWrite, T::kWrite}, false, true},
      {{T::kRead, T::kWrite, T::kTransactionWrite}, true, true},
  };
  bool keeping_differs_from_read = false;
  for (size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE("case " + std::to_string(index));
    const Case& c = cases[index];
    LockScene scene;
    for (const T type : c.taken) ASSERT_TRUE(scene.Lock(0, type, 'A'));
    TSDBDatabaseTableLockManager& locks = scene.Locks();
    const uint64_t read = locks.ReadLockSerial(0, scene.File('A'));
    const uint64_t write = locks.WriteLockSerial(0, scene.File('A'));
    const auto both = locks.LockSerials(0, scene.File('A'));
    EXPECT_EQ(both.Read, read);
    EXPECT_EQ(both.Keeping, write != 0 ? write : read);
    EXPECT_EQ(both.Read != 0, c.read_held);
    EXPECT_EQ(both.Keeping != 0, c.kept);
    keeping_differs_from_read = keeping_differs_from_read || (read != 0 && write != 0);
    // Table B, which slot 0 holds nothing of, and another slot answer none.
    EXPECT_EQ(locks.LockSerials(0, scene.File('B')).Keeping, 0u);
    EXPECT_EQ(locks.LockSerials(1, scene.File('A')).Keeping, 0u);
    for (auto type = c.taken.rbegin(); type != c.taken.rend(); ++type)
      EXPECT_TRUE(scene.Unlock(0, *type, 'A'));
  }
  // The table has a case where the keeping lock is not the read lock.
  EXPECT_TRUE(keeping_differs_from_read);
}

TEST_F(TableLockManagerTest, RecordLocks) {
  LockScene scene;
  const TSDBRecordID first{40, 3};
  const TSDBRecordID second{40, 4};
  EXPECT_TRUE(scene.LockRecord(0, 'A', first));
  EXPECT_FALSE(scene.LockRecord(0, 'A', second));          // one record per slot and table
  EXPECT_TRUE(scene.LockRecord(0, 'B', second));           // another table
  EXPECT_FALSE(scene.LockRecord(kChildSlot, 'A', first));  // after its 15 tries
  EXPECT_TRUE(scene.LockRecord(kChildSlot, 'A', second));
  EXPECT_FALSE(scene.LockRecord(1, 'A', second));
  EXPECT_TRUE(scene.UnlockRecord(0, 'A', first));
  EXPECT_FALSE(scene.UnlockRecord(0, 'A', first));  // none held
  // The id slot 0 left stored locks nothing any more.
  EXPECT_TRUE(scene.LockRecord(1, 'A', first));
  EXPECT_TRUE(scene.UnlockRecord(kChildSlot, 'A', second));
  EXPECT_TRUE(scene.LockRecord(0, 'A', second));
}

TEST_F(TableLockManagerTest, LocksOfAKilledProcessAreFreeAtOnce) {
  LockScene scene;
  ASSERT_TRUE(scene.Lock(kChildSlot, T::kExclusive, 'A'));
  ASSERT_TRUE(scene.Lock(kChildSlot, T::kWrite, 'B'));
  ASSERT_TRUE(scene.LockRecord(kChildSlot, 'B', {7, 7}));
  EXPECT_FALSE(scene.Lock(0, T::kOpen, 'A', 1));
  EXPECT_FALSE(scene.Lock(0, T::kRead, 'B', 1));
  scene.child->Kill();
  EXPECT_TRUE(scene.Lock(0, T::kExclusive, 'A', 1));
  EXPECT_TRUE(scene.Lock(0, T::kRead, 'B', 1));
  EXPECT_TRUE(scene.LockRecord(1, 'B', {7, 7}, 1));
  // The connection slot went with the process too.
  EXPECT_EQ(scene.database.sessions.ConnectSession(), kChildSlot);
}

TEST_F(TableLockManagerTest, AFailedCommitUpgradeKeepsTransactionWritesAndDropsItsWrites) {
  LockScene scene;
  TSDBDatabaseTableLockManager& locks = scene.Locks();
  ASSERT_TRUE(scene.Lock(0, T::kTransactionWrite, 'A'));
  ASSERT_TRUE(scene.Lock(0, T::kTransactionWrite, 'B'));
  ASSERT_TRUE(scene.Lock(kChildSlot, T::kRead, 'B'));

  EXPECT_FALSE(locks.UpgradeTransactionLocks(0));  // B's write waits 900 x 100 ms, scaled
  EXPECT_EQ(scene.Entry(0, T::kWrite, 'A'), nullptr);
  EXPECT_EQ(scene.Entry(0, T::kWrite, 'B'), nullptr);
  EXPECT_NE(scene.Entry(0, T::kTransactionWrite, 'A'), nullptr);
  EXPECT_NE(scene.Entry(0, T::kTransactionWrite, 'B'), nullptr);
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kWrite, 'A'));
  EXPECT_TRUE(scene.HeldByOthers(kChildSlot, T::kTransactionWrite, 'A'));
  EXPECT_TRUE(scene.HeldByOthers(kChildSlot, T::kTransactionWrite, 'B'));

  // Once the reader has gone the commit's locks are taken, and let go with the record lock
  // kept under an edit lock.
  ASSERT_TRUE(scene.Unlock(kChildSlot, T::kRead, 'B'));
  ASSERT_TRUE(scene.LockRecord(0, 'A', {9, 1}));
  EXPECT_TRUE(locks.UpgradeTransactionLocks(0));
  EXPECT_TRUE(scene.HeldByOthers(kChildSlot, T::kWrite, 'A'));
  EXPECT_TRUE(scene.HeldByOthers(kChildSlot, T::kWrite, 'B'));
  EXPECT_TRUE(locks.ReleaseTransactionLocks(0));
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kWrite, 'A'));
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kTransactionWrite, 'B'));
  ASSERT_EQ(locks.LockList(0).Entries().size(), 2u);
  EXPECT_NE(scene.Entry(0, T::kRecord, 'A'), nullptr);
  EXPECT_NE(scene.Entry(0, T::kEdit, 'A'), nullptr);

  // A slot without locks commits without work.
  EXPECT_TRUE(locks.UpgradeTransactionLocks(1));
  EXPECT_TRUE(locks.ReleaseTransactionLocks(1));
}

// The lock file a commit's upgrade opened serves the release of the same commit only while
// the transaction-write lock it was opened under is still held: a table dropped after a
// commit's upgrade and made again on the same first page, for another number of slots, has its
// lock file read afresh, and the locks land on its bytes.
TEST_F(TableLockManagerTest, ACommitReleaseUsesTheUpgradesLockFileOnlyUnderTheSameLock) {
  LockScene scene;
  TSDBDatabaseTableLockManager& locks = scene.Locks();
  ASSERT_TRUE(scene.Lock(0, T::kTransactionWrite, 'A'));
  ASSERT_TRUE(locks.UpgradeTransactionLocks(0));
  ASSERT_TRUE(locks.ReleaseTableLocks(scene.File('A')));  // as a drop of A lets them go
  scene.File('A').DeleteFile();
  scene.database.pages.ApplyChanges(internal_file::kSystemSession);
  TSDBTableLocksFile again(scene.database.pages);
  ASSERT_EQ(again.CreateFile(3), scene.Id('A'));
  scene.database.pages.ApplyChanges(internal_file::kSystemSession);
  scene.File('A').OpenFile(scene.Id('A'));
  ASSERT_TRUE(scene.Lock(0, T::kTransactionWrite, 'A'));
  ASSERT_TRUE(locks.UpgradeTransactionLocks(0));
  EXPECT_TRUE(scene.HeldByOthers(kChildSlot, T::kWrite, 'A'));
  EXPECT_TRUE(locks.ReleaseTransactionLocks(0));
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kWrite, 'A'));
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kTransactionWrite, 'A'));
  locks.CheckNoLocksLeft();
}

// The end of a transaction gives its table locks back also when a record lock of the slot
// cannot get its edit lock: the failure is answered, and names the table.
TEST_F(TableLockManagerTest, TheEndOfATransactionReleasesItsLocksWhenAnEditLockFails) {
  LockScene scene;
  TSDBDatabaseTableLockManager& locks = scene.Locks();
  ASSERT_TRUE(scene.Lock(0, T::kTransactionWrite, 'B'));
  ASSERT_TRUE(locks.UpgradeTransactionLocks(0));
  ASSERT_TRUE(scene.LockRecord(0, 'A', {3, 0}));  // no lock of A covers an edit lock
  ASSERT_TRUE(scene.Lock(kChildSlot, T::kTransactionWrite, 'A'));
  int32_t lost = -1;
  EXPECT_FALSE(locks.ReleaseTransactionLocks(0, &lost));
  EXPECT_EQ(lost, scene.Id('A'));
  EXPECT_EQ(scene.Entry(0, T::kTransactionWrite, 'B'), nullptr);
  EXPECT_EQ(scene.Entry(0, T::kWrite, 'B'), nullptr);
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kWrite, 'B'));
  EXPECT_NE(scene.Entry(0, T::kRecord, 'A'), nullptr);  // the record lock stays
  ASSERT_TRUE(scene.UnlockRecord(0, 'A', {3, 0}));
  ASSERT_TRUE(scene.Unlock(kChildSlot, T::kTransactionWrite, 'A'));
}

// A slot given back leaves no lock behind: table locks of every count, covered ones and record
// locks all go, in the file too.
TEST_F(TableLockManagerTest, ReleasingASlotLetsEveryLockOfItGo) {
  LockScene scene;
  TSDBDatabaseTableLockManager& locks = scene.Locks();
  ASSERT_TRUE(scene.Lock(1, T::kOpen, 'A'));
  ASSERT_TRUE(scene.Lock(1, T::kOpen, 'A'));
  ASSERT_TRUE(scene.Lock(1, T::kEdit, 'A'));
  ASSERT_TRUE(scene.LockRecord(1, 'A', {5, 2}));
  ASSERT_TRUE(scene.Lock(1, T::kExclusive, 'B'));
  ASSERT_TRUE(scene.Lock(1, T::kRead, 'B'));  // covered
  ASSERT_TRUE(scene.Lock(0, T::kOpen, 'A'));
  EXPECT_TRUE(locks.ReleaseSlotLocks(1));
  EXPECT_TRUE(locks.LockList(1).Empty());
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kEdit, 'A'));
  EXPECT_TRUE(scene.LockRecord(kChildSlot, 'A', {5, 2}, 1));
  EXPECT_TRUE(scene.Lock(kChildSlot, T::kWrite, 'B'));  // the exclusive lock went too
  EXPECT_NE(scene.Entry(0, T::kOpen, 'A'), nullptr);     // another slot's locks stay
  ASSERT_TRUE(scene.Unlock(0, T::kOpen, 'A'));
  ASSERT_TRUE(scene.Unlock(kChildSlot, T::kWrite, 'B'));
  ASSERT_TRUE(scene.UnlockRecord(kChildSlot, 'A', {5, 2}));
}

TEST_F(TableLockManagerTest, SlotsBeyondTheLimitAndLocksLeftAtTheEnd) {
  LockScene scene;
  TSDBDatabaseTableLockManager& locks = scene.Locks();
  EXPECT_EQ(CodeOf([&] { scene.Lock(5, T::kRead, 'A'); }), ErrNumber(Err::kTableLockSlotBeyond));
  EXPECT_EQ(CodeOf([&] {
              locks.LockRecord(5, scene.File('A'), 1, 1, {1, 1});
            }),
            ErrNumber(Err::kTableLockSlotBeyond));
  EXPECT_EQ(CodeOf([&] { scene.File('A').LockTypeByte(5, T::kRead); }),
            ErrNumber(Err::kTableLockSlotBeyond));
  // A manager made for more slots than the table's lock file has.
  TSDBDatabaseTableLockManager wider(6, scene.database.pages);
  EXPECT_EQ(CodeOf([&] { wider.LockTable(5, T::kRead, 1, 1, scene.File('A')); }),
            ErrNumber(Err::kTableLockSlotBeyond));

  locks.CheckNoLocksLeft();
  ASSERT_TRUE(scene.Lock(1, T::kOpen, 'B'));
  EXPECT_EQ(CodeOf([&] { locks.CheckNoLocksLeft(); }), ErrNumber(Err::kTableLocksLeft));
  EXPECT_EQ(CodeOf([&] { locks.LockList(1).CheckNoLocksLeft(); }), ErrNumber(Err::kTableLocksLeft));
  ASSERT_TRUE(scene.Unlock(1, T::kOpen, 'B'));
  locks.CheckNoLocksLeft();
}

TEST_F(TableLockManagerTest, AFailureInsideALockStepLetsTheWholeFileLockGo) {
  struct Case {
    const char* what;
    bool fail_unlock;  // else the lock of the byte fails
    int32_t byte;      // the content position whose (un)lock fails
    std::function<void(LockScene&)> before;
    std::function<void(LockScene&)> call;
    Err error;
  };
  const int32_t n = 5;
  const Case cases[] = {
      {"a free type byte that cannot be locked", false, 1 * n + 0, nullptr,
       [](LockScene& s) { s.Lock(0, T::kRead, 'A'); }, Err::kCannotSetTableLock},
      {"a held type byte that cannot be unlocked", true, 4 * n + 1,
       [](LockScene& s) { ASSERT_TRUE(s.Lock(1, T::kWrite, 'A')); },
       [](LockScene& s) { s.Unlock(1, T::kWrite, 'A'); }, Err::kCannotUnlockTable},
      {"a free record byte that cannot be locked", false, 5 * n + 0, nullptr,
       [](LockScene& s) {
         s.LockRecord(0, 'A', {1, 2});
       },
       Err::kCannotLockRecord},
      {"a held record byte that cannot be unlocked", true, 5 * n + 1,
       [](LockScene& s) {
         ASSERT_TRUE(s.LockRecord(1, 'A', {1, 2}));
       },
       [](LockScene& s) {
         s.UnlockRecord(1, 'A', {1, 2});
       },
       Err::kCannotUnlockRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockScene scene;
    if (c.before) c.before(scene);
    // The lock file's content starts after the page header and the internal file header.
    const uint64_t target = scene.WholeFile('A') + 40 + 10 + static_cast<uint64_t>(c.byte);
    scene.faults.SetLockFault(
        [&](bool unlock, uint64_t offset) { return unlock == c.fail_unlock && offset == target; });
    EXPECT_EQ(CodeOf([&] { c.call(scene); }), ErrNumber(c.error));
    scene.faults.SetLockFault(nullptr);
    // The whole-file lock is free for the other process, and the critical section for other
    // threads; a lock that could not be let go is still listed.
    EXPECT_TRUE(scene.Lock(kChildSlot, T::kOpen, 'A', 1));
    bool entered = false;
    std::thread other([&] {
      entered = scene.Locks().TryLock();
      if (entered) scene.Locks().Unlock();
    });
    other.join();
    EXPECT_TRUE(entered);
    if (c.fail_unlock) {
      EXPECT_FALSE(scene.Locks().LockList(1).Empty());
    }
  }
}

TEST_F(TableLockManagerTest, EveryRetryLoopRunsItsFullTryCount) {
  LockScene scene;
  std::atomic<int> tries{0};
  const uint64_t whole_file_a = scene.WholeFile('A');
  scene.faults.SetLockFault([&](bool unlock, uint64_t offset) {
    if (!unlock && offset == whole_file_a) ++tries;
    return false;
  });
  // The waits of the callers: open and exclusive, reads and posts, edits, deletes and commits.
  struct Wait {
    T type;
    uint32_t sleep_ms;
    int32_t tries;
  };
  const Wait waits[] = {{T::kOpen, 100, 50},   {T::kExclusive, 100, 50}, {T::kRead, 40, 2250},
                        {T::kWrite, 40, 2250}, {T::kEdit, 100, 900},     {T::kWrite, 100, 900}};
  ASSERT_TRUE(scene.Lock(kChildSlot, T::kExclusive, 'A'));
  for (const Wait& wait : waits) {
    tries = 0;
    EXPECT_FALSE(scene.Lock(0, wait.type, 'A', wait.tries, wait.sleep_ms));
    EXPECT_EQ(tries.load(), kQuickTries + wait.tries);
  }
  ASSERT_TRUE(scene.Unlock(kChildSlot, T::kExclusive, 'A'));

  // A record another slot keeps locked: the whole-file lock is had every time.
  ASSERT_TRUE(scene.LockRecord(kChildSlot, 'A', {3, 3}));
  tries = 0;
  EXPECT_FALSE(scene.LockRecord(0, 'A', {3, 3}, 15));
  EXPECT_EQ(tries.load(), kQuickTries + 15);

  // Releases while another process sits on the whole-file lock.  A table lock's byte let go on
  // its own, and a record lock's, goes at once, without asking for the whole-file lock, and
  // the other process sees it free.  A release that needs the whole-file lock (a read lock
  // whose covered open lock takes its byte as it goes): 4500 tries, then false, and the lock
  // stays listed, its covered open lock still without a byte, until a later release can let
  // it go.
  ASSERT_TRUE(scene.Lock(0, T::kRead, 'A'));
  ASSERT_TRUE(scene.Lock(0, T::kOpen, 'A'));  // covered by the read lock
  ASSERT_TRUE(scene.Lock(1, T::kEdit, 'A'));
  ASSERT_TRUE(scene.Lock(1, T::kTransactionWrite, 'B'));
  ASSERT_TRUE(scene.LockRecord(1, 'A', {3, 4}));
  ASSERT_EQ(scene.child->Ask("filelock 7 " + Num(scene.Id('A'))), "true");
  ASSERT_EQ(scene.child->Ask("filelock 7 " + Num(scene.Id('B'))), "true");
  tries = 0;
  EXPECT_TRUE(scene.Unlock(1, T::kEdit, 'A'));
  EXPECT_TRUE(scene.Unlock(1, T::kTransactionWrite, 'B'));
  EXPECT_EQ(tries.load(), 0);
  EXPECT_EQ(scene.Entry(1, T::kEdit, 'A'), nullptr);
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kEdit, 'A'));
  EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kTransactionWrite, 'B'));
  EXPECT_FALSE(scene.Unlock(0, T::kRead, 'A'));
  EXPECT_EQ(tries.load(), TSDBDatabaseTableLockManager::kReleaseTries);
  EXPECT_NE(scene.Entry(0, T::kRead, 'A'), nullptr);
  EXPECT_FALSE(scene.Entry(0, T::kOpen, 'A')->FileByteHeld);
  EXPECT_TRUE(scene.HeldByOthers(kChildSlot, T::kRead, 'A'));
  tries = 0;
  EXPECT_TRUE(scene.UnlockRecord(1, 'A', {3, 4}));
  EXPECT_EQ(tries.load(), 0);
  EXPECT_EQ(scene.Entry(1, T::kRecord, 'A'), nullptr);
  // The other process, once its step is done, finds the record free (its own record lock on
  // the table, one per slot, let go first).
  ASSERT_EQ(scene.child->Ask("fileunlock 7 " + Num(scene.Id('A'))), "true");
  ASSERT_TRUE(scene.UnlockRecord(kChildSlot, 'A', {3, 3}));
  EXPECT_TRUE(scene.LockRecord(kChildSlot, 'A', {3, 4}, 1));
  ASSERT_TRUE(scene.UnlockRecord(kChildSlot, 'A', {3, 4}));
  scene.child->Kill();
  EXPECT_TRUE(scene.Unlock(0, T::kRead, 'A'));
  EXPECT_TRUE(scene.Entry(0, T::kOpen, 'A')->FileByteHeld);
  EXPECT_TRUE(scene.Unlock(0, T::kOpen, 'A'));
  scene.Locks().CheckNoLocksLeft();
}

// A table lock's first try locks its own byte and then asks whether the whole-file lock and the
// bytes that block it are free, without a whole-file step: with another process reading the
// table (its open and read bytes held, inside the span of the one question that asks for both)
// a read lock costs one lock call and three questions, and two while the separate questions
// are asked after that (the next ones), its release one unlock call.  When something is in the way (another process sitting on the
// whole-file lock as in the middle of a step, a blocking lock of another process or of another
// slot of this process, which shares the file handle) the byte goes again and every try is the
// whole-file step, refused as before; no byte is left behind.
TEST_F(TableLockManagerTest, AFirstTryTakesItsByteWithoutAStepUnlessSomethingIsInTheWay) {
  struct Calls {
    int locks = 0;
    int whole_file = 0;  // locks of the whole-file byte, among `locks`
    int unlocks = 0;
    int questions = 0;
  };
  const auto watch = [](LockScene& scene, Calls& calls) {
    const uint64_t whole_file = scene.WholeFile('A');
    calls = {};
    scene.faults.SetLockFault([&calls, whole_file](bool unlock, uint64_t offset) {
      if (unlock) {
        ++calls.unlocks;
      } else {
        ++calls.locks;
        if (offset == whole_file) ++calls.whole_file;
      }
      return false;
    });
    scene.faults.SetProbeWatch([&calls](uint64_t, uint64_t) { ++calls.questions; });
  };
  {
    LockScene scene;
    Calls calls;
    ASSERT_TRUE(scene.Lock(kChildSlot, T::kOpen, 'A'));
    ASSERT_TRUE(scene.Lock(kChildSlot, T::kRead, 'A'));
    for (const int questions : {3, 2}) {
      watch(scene, calls);
      ASSERT_TRUE(scene.Lock(0, T::kRead, 'A', 1));
      EXPECT_EQ(calls.locks, 1);
      EXPECT_EQ(calls.whole_file, 0);
      EXPECT_EQ(calls.unlocks, 0);
      EXPECT_EQ(calls.questions, questions);
      EXPECT_TRUE(scene.HeldByOthers(kChildSlot, T::kRead, 'A'));
      watch(scene, calls);
      ASSERT_TRUE(scene.Unlock(0, T::kRead, 'A'));
      EXPECT_EQ(calls.locks + calls.unlocks + calls.questions, 1);
      EXPECT_FALSE(scene.HeldByOthers(kChildSlot, T::kRead, 'A'));
    }
  }
  struct Case {
    T type;
    T blocker;  // a lock of another slot that refuses `type`
  };
  const Case cases[] = {{T::kOpen, T::kExclusive},
                        {T::kRead, T::kWrite},
                        {T::kEdit, T::kTransactionWrite},
                        {T::kTransactionWrite, T::kTransactionWrite},
                        {T::kWrite, T::kRead},
                        {T::kWrite, T::kExclusive}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    LockScene scene;
    const std::string lock_file = "7 " + Num(scene.Id('A'));  // page type, first page
    Calls calls;
    watch(scene, calls);
    ASSERT_TRUE(scene.Lock(0, c.type, 'A', 3));
    EXPECT_EQ(calls.whole_file, 0);
    ASSERT_TRUE(scene.Unlock(0, c.type, 'A'));

    // In the way: another process in the middle of a step, a blocking lock of another process,
    // the same of another slot of this process.
    for (const int32_t blocker : {-1, kChildSlot, 1}) {
      SCOPED_TRACE(blocker);
      if (blocker == -1) {
        ASSERT_EQ(scene.child->Ask("filelock " + lock_file), "true");
      } else {
        ASSERT_TRUE(scene.Lock(blocker, c.blocker, 'A'));
      }
      watch(scene, calls);
      EXPECT_FALSE(scene.Lock(0, c.type, 'A', 3));
      EXPECT_EQ(calls.whole_file, kQuickTries + 3);
      EXPECT_EQ(scene.Entry(0, c.type, 'A'), nullptr);
      // The byte went again: no slot but the blocker holds the type.
      EXPECT_FALSE(scene.HeldByOthers(blocker == -1 ? kChildSlot : blocker, c.type, 'A'));
      if (blocker == -1) {
        ASSERT_EQ(scene.child->Ask("fileunlock " + lock_file), "true");
      } else {
        ASSERT_TRUE(scene.Unlock(blocker, c.blocker, 'A'));
      }
      watch(scene, calls);
      EXPECT_TRUE(scene.Lock(0, c.type, 'A', 1));
      EXPECT_EQ(calls.whole_file, 0);
      ASSERT_TRUE(scene.Unlock(0, c.type, 'A'));
    }
    scene.faults.SetLockFault(nullptr);
    scene.faults.SetProbeWatch(nullptr);
    scene.Locks().CheckNoLocksLeft();
  }
}

// The first try's one question over the span from the whole-file byte to the last blocking byte
// lets a lock through only when nothing is in the span: each thing that refuses the lock is
// seen through it, by a first try that asks it first (a lock file object of its own), also
// with another process's open byte in the span beside it; another process's bytes in the span
// that refuse nothing cost the separate questions (three in all), which are asked at once by
// the next kSeparateAfterMiss first tries, and the one question again after them.
TEST_F(TableLockManagerTest, TheFirstTrysOneQuestionSeesEverythingInTheWay) {
  struct Case {
    T type;
    T blocker;  // a lock of another slot that refuses `type`
  };
  const Case cases[] = {{T::kOpen, T::kExclusive},
                        {T::kRead, T::kWrite},
                        {T::kRead, T::kExclusive},
                        {T::kEdit, T::kTransactionWrite},
                        {T::kTransactionWrite, T::kTransactionWrite},
                        {T::kTransactionWrite, T::kWrite},
                        {T::kWrite, T::kRead},
                        {T::kWrite, T::kTransactionWrite},
                        {T::kWrite, T::kWrite},
                        {T::kWrite, T::kExclusive}};
  LockScene scene;
  const std::string lock_file = "7 " + Num(scene.Id('A'));  // page type, first page
  const uint64_t whole_file = scene.WholeFile('A');
  std::vector<std::pair<uint64_t, uint64_t>> questions;
  // One first try (tries 1) of slot 0 through a lock file object that has asked nothing yet.
  const auto take = [&](T type) {
    TSDBTableLocksFile file(scene.database.pages);
    file.OpenFile(scene.Id('A'));
    questions.clear();
    scene.faults.SetProbeWatch([&questions](uint64_t offset, uint64_t length) {
      questions.emplace_back(offset, length);
    });
    const bool granted = scene.Locks().LockTable(0, type, 40, 1, file);
    scene.faults.SetProbeWatch(nullptr);
    if (granted) {
      EXPECT_TRUE(scene.Locks().UnlockTable(0, type, false, false, file));
    }
    return granted;
  };
  // Whether the first question was the one over the span (else the whole-file byte alone).
  const auto asked_span = [&] {
    return !questions.empty() && questions[0].first == whole_file && questions[0].second > 1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.type) << " against "
                                      << static_cast<int>(c.blocker));
    const bool has_span = c.type != T::kOpen;  // an open lock is refused by no byte
    EXPECT_TRUE(take(c.type));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(asked_span(), has_span);

    // In the way: the blocker of another process (the exclusive lock: its whole-file lock),
    // the same beside that process's open byte, the blocker of another slot of this process.
    for (const int in_the_way : {0, 1, 2}) {
      SCOPED_TRACE(in_the_way);
      const bool exclusive = c.blocker == T::kExclusive;
      const int32_t holder = in_the_way == 2 ? 1 : kChildSlot;
      if (in_the_way == 1) {
        ASSERT_TRUE(scene.Lock(kChildSlot, T::kOpen, 'A'));
      }
      if (exclusive && holder == kChildSlot) {
        ASSERT_EQ(scene.child->Ask("filelock " + lock_file), "true");
      } else {
        ASSERT_TRUE(scene.Lock(holder, c.blocker, 'A'));
      }
      EXPECT_FALSE(take(c.type));
      EXPECT_EQ(asked_span(), has_span);
      EXPECT_EQ(scene.Entry(0, c.type, 'A'), nullptr);
      EXPECT_FALSE(scene.HeldByOthers(holder, c.type, 'A'));  // slot 0's byte went again
      if (exclusive && holder == kChildSlot) {
        ASSERT_EQ(scene.child->Ask("fileunlock " + lock_file), "true");
      } else {
        ASSERT_TRUE(scene.Unlock(holder, c.blocker, 'A'));
      }
      if (in_the_way == 1) {
        ASSERT_TRUE(scene.Unlock(kChildSlot, T::kOpen, 'A'));
      }
      EXPECT_TRUE(take(c.type));
    }
  }

  // Another process's open byte in the span refuses nothing: the lock is granted after the
  // separate questions, asked at once by the next first tries of one lock file object, until
  // the one question is tried again.
  ASSERT_TRUE(scene.Lock(kChildSlot, T::kOpen, 'A'));
  TSDBTableLocksFile file(scene.database.pages);
  file.OpenFile(scene.Id('A'));
  std::vector<size_t> counts;
  for (int32_t i = 0; i < TSDBTableLocksFile::kSeparateAfterMiss + 2; ++i) {
    int asked = 0;
    scene.faults.SetProbeWatch([&asked](uint64_t, uint64_t) { ++asked; });
    ASSERT_TRUE(scene.Locks().LockTable(0, T::kRead, 40, 1, file));
    scene.faults.SetProbeWatch(nullptr);
    ASSERT_TRUE(scene.Locks().UnlockTable(0, T::kRead, false, false, file));
    counts.push_back(static_cast<size_t>(asked));
  }
  std::vector<size_t> expected(counts.size(), 2);
  expected.front() = 3;
  expected.back() = 3;
  EXPECT_EQ(counts, expected);
  ASSERT_TRUE(scene.Unlock(kChildSlot, T::kOpen, 'A'));
  scene.Locks().CheckNoLocksLeft();
}

// A byte another process lets go is found by the next quick try of a wait, long after the
// old eight quick tries and without any of the waiter's own sleeps, and never before it goes:
// every try while the other process holds its write lock is refused.  The other process lets
// go after the waiter's `release_after`-th sleep.
TEST_F(TableLockManagerTest, AWaitFindsTheByteLetGoAtItsNextQuickTry) {
  LockScene scene;
  for (const T type : {T::kWrite, T::kTransactionWrite}) {
    for (const size_t release_after : {size_t{1}, size_t{9}, size_t{60}, static_cast<size_t>(kQuickTries)}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(type) << " after " << release_after);
      ASSERT_TRUE(scene.Lock(kChildSlot, type, 'A'));
      bool held_at_release = false;
      scene.faults.SetSleepHook([&](size_t recorded) {
        if (recorded != release_after) return;
        // Still refused to this slot up to here: the child's byte is the only one held.
        held_at_release = scene.HeldByOthers(0, type, 'A') && scene.Entry(0, type, 'A') == nullptr;
        EXPECT_TRUE(scene.Unlock(kChildSlot, type, 'A'));
      });
      scene.faults.RecordSleeps(true);
      EXPECT_TRUE(scene.Lock(0, type, 'A', 2250, 40));
      scene.faults.SetSleepHook(nullptr);
      const std::vector<uint32_t> sleeps = scene.faults.Sleeps();
      scene.faults.RecordSleeps(false);
      EXPECT_TRUE(held_at_release);
      // Granted at the try right after the release, every sleep before it a quick one.
      ASSERT_EQ(sleeps.size(), release_after);
      EXPECT_EQ(sleeps, std::vector<uint32_t>(kQuickSleeps.begin(),
                                              kQuickSleeps.begin() +
                                                  static_cast<std::ptrdiff_t>(release_after)));
      // Now held here: the child is refused.
      EXPECT_FALSE(scene.Lock(kChildSlot, type, 'A', 1));
      ASSERT_TRUE(scene.Unlock(0, type, 'A'));
    }
  }
  // The quick tries wait about a quarter of a second, none of them longer than 2 ms.
  EXPECT_GE(kQuickTries, 100);
  EXPECT_LE(*std::max_element(kQuickSleeps.begin(), kQuickSleeps.end()), 2u);
  scene.Locks().CheckNoLocksLeft();
}

// Every wait between two tries is a Sleep of the database's file system: the quick sleeps of
// a lock wait first, then a table lock's jittered into [sleep_ms / 2, sleep_ms), a record
// lock's sleep_ms; a release's are kReleaseSleepMs.
TEST_F(TableLockManagerTest, EveryWaitIsASleepOfTheFileSystem) {
  LockScene scene;
  scene.faults.RecordSleeps(true);
  ASSERT_TRUE(scene.Lock(kChildSlot, T::kExclusive, 'A'));
  EXPECT_FALSE(scene.Lock(0, T::kRead, 'A', 50, 40));
  std::vector<uint32_t> table_waits = scene.faults.Sleeps();
  ASSERT_EQ(table_waits.size(), kQuickTries + 50u);
  EXPECT_EQ(std::vector<uint32_t>(table_waits.begin(), table_waits.begin() + kQuickTries),
            kQuickSleeps);
  table_waits.erase(table_waits.begin(), table_waits.begin() + kQuickTries);
  for (uint32_t ms : table_waits) {
    EXPECT_GE(ms, 20u);
    EXPECT_LT(ms, 40u);
  }
  EXPECT_NE(*std::min_element(table_waits.begin(), table_waits.end()),
            *std::max_element(table_waits.begin(), table_waits.end()));
  ASSERT_TRUE(scene.Unlock(kChildSlot, T::kExclusive, 'A'));

  ASSERT_TRUE(scene.LockRecord(kChildSlot, 'A', {3, 3}));
  scene.faults.RecordSleeps(true);
  EXPECT_FALSE(scene.LockRecord(0, 'A', {3, 3}, 15));
  std::vector<uint32_t> record_waits = kQuickSleeps;
  record_waits.insert(record_waits.end(), 15, 100);
  EXPECT_EQ(scene.faults.Sleeps(), record_waits);

  // A release that needs the whole-file lock: a read lock whose covered open lock takes its
  // byte as it goes.
  ASSERT_TRUE(scene.Lock(0, T::kRead, 'A'));
  ASSERT_TRUE(scene.Lock(0, T::kOpen, 'A'));
  ASSERT_EQ(scene.child->Ask("filelock 7 " + Num(scene.Id('A'))), "true");
  scene.faults.RecordSleeps(true);
  EXPECT_FALSE(scene.Unlock(0, T::kRead, 'A'));
  EXPECT_EQ(scene.faults.Sleeps(),
            std::vector<uint32_t>(TSDBDatabaseTableLockManager::kReleaseTries,
                                  TSDBDatabaseTableLockManager::kReleaseSleepMs));
  scene.child->Kill();
  EXPECT_TRUE(scene.Unlock(0, T::kRead, 'A'));
  EXPECT_TRUE(scene.Unlock(0, T::kOpen, 'A'));
}

TEST_F(TableLockManagerTest, TheCriticalSectionIsLeftWhileWaiting) {
  LockScene scene;
  TSDBDatabaseTableLockManager& locks = scene.Locks();
  ASSERT_TRUE(scene.Lock(0, T::kWrite, 'A'));
  std::atomic<int> tries{0};
  const uint64_t whole_file_a = scene.WholeFile('A');
  scene.faults.SetLockFault([&](bool unlock, uint64_t offset) {
    if (!unlock && offset == whole_file_a) ++tries;
    return false;
  });
  // Slot 1's read waits on another thread, about 1 ms a try for 5000 tries, until slot 0, on
  // this thread, lets its write lock go: possible only because the waiter leaves the critical
  // section between its tries (else the release would come only after the waiter gave up).
  platform::SetSleepScale(0.05);
  bool granted = false;
  std::thread reader(
      [&] { granted = locks.LockTable(1, T::kRead, 40, 5000, scene.File('A')); });
  while (tries.load() < 3) std::this_thread::yield();
  EXPECT_TRUE(locks.UnlockTable(0, T::kWrite, false, false, scene.File('A')));
  reader.join();
  EXPECT_TRUE(granted);
  EXPECT_TRUE(scene.Unlock(1, T::kRead, 'A'));
}

TEST_F(TableLockManagerTest, AnExclusiveDatabaseGrantsTableLocksWithoutTheFile) {
  platform::ScratchFolder folder;
  const std::string path = folder / "data.sdb";
  testing::CreateSystemDatabase(path, 5);
  int32_t lock_id = -1;
  {
    SystemDatabase setup;
    setup.Open(path);
    lock_id = setup.CreateLockFile();
  }
  SystemDatabase database;
  database.Open(path, testing::OpenMode::kExclusive);
  TSDBTableLocksFile file(database.pages);
  file.OpenFile(lock_id);
  TSDBDatabaseTableLockManager& locks = *database.locks;
  EXPECT_TRUE(locks.LockTable(0, T::kExclusive, 1, 1, file));
  EXPECT_TRUE(locks.LockTable(1, T::kExclusive, 1, 1, file));
  EXPECT_TRUE(locks.LockTable(0, T::kEdit, 1, 1, file));
  EXPECT_TRUE(locks.LockTable(0, T::kEdit, 1, 1, file));
  EXPECT_TRUE(locks.LockList(0).Empty());
  EXPECT_TRUE(locks.UnlockTable(0, T::kEdit, false, false, file));
  // Record locks still go through the file: one record per slot.
  EXPECT_TRUE(locks.LockRecord(0, file, 1, 1, {5, 5}));
  EXPECT_FALSE(locks.LockRecord(1, file, 1, 1, {5, 5}));
  EXPECT_TRUE(locks.UnlockRecord(0, file, {5, 5}));
  locks.CheckNoLocksLeft();
}

}  // namespace
}  // namespace sdb
