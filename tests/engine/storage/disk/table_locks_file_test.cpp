// Labels: locks
// The lock types' matrix and the coverage derived from it, and the byte work on one table's
// lock file: where each slot's type bytes and record id lie, what "held by others" sees, and
// the refusals of slots beyond the file and of a closed file.
#include "engine/storage/disk/table_locks_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/pages/stored_record_id.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/system_files_test_util.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::SystemDatabase;
using T = TSDBTableLockType;

TEST(TableLockTypesTest, CoverageDerivedFromTheMatrixIsTheTableOfCoverage) {
  // What a held lock covers, as written down beside the matrix.
  const std::vector<std::set<T>> covers = {
      {T::kOpen, T::kRecord},
      {T::kOpen, T::kRead, T::kRecord},
      {T::kOpen, T::kEdit, T::kRecord},
      {T::kOpen, T::kRead, T::kEdit, T::kTransactionWrite, T::kRecord},
      {T::kOpen, T::kRead, T::kEdit, T::kWrite, T::kRecord},
      {T::kOpen, T::kRecord},
      {T::kOpen, T::kRead, T::kEdit, T::kTransactionWrite, T::kWrite, T::kRecord, T::kExclusive},
  };
  for (int held = 0; held < kTableLockTypeCount; ++held) {
    for (int wanted = 0; wanted < kTableLockTypeCount; ++wanted) {
      const T h = static_cast<T>(held);
      const T w = static_cast<T>(wanted);
      EXPECT_EQ(LockCovers(h, w), covers[held].count(w) == 1) << held << " covers " << wanted;
      EXPECT_EQ(LocksCompatible(h, w), LocksCompatible(w, h)) << held << "," << wanted;
      // Only the transaction-write exception departs from the matrix when the file is asked.
      const bool exception = w == T::kTransactionWrite && h == T::kEdit;
      EXPECT_EQ(LockBlocks(h, w), !LocksCompatible(h, w) && !exception);
    }
  }
  EXPECT_FALSE(LocksCompatible(T::kEdit, T::kTransactionWrite));
  EXPECT_FALSE(LockBlocks(T::kEdit, T::kTransactionWrite));
  EXPECT_TRUE(LockBlocks(T::kTransactionWrite, T::kEdit));
}

class TableLocksFileTest : public ::testing::Test {
 protected:
  // `slots` connection slots; two views of one table's lock file, as two processes have them.
  void Open(int32_t slots) {
    testing::CreateSystemDatabase(path_, slots);
    mine_.Open(path_);
    theirs_.Open(path_);
    lock_id_ = mine_.CreateLockFile();
    file_.OpenFile(lock_id_);
    other_file_.OpenFile(lock_id_);
  }
  // The content byte at `position` as a plain direct-access view sees its lock.
  bool ByteLocked(int32_t position) {
    TSDBInternalDBDirectAccessFile view(mine_.pages, ptTableLocks);
    view.OpenFile(lock_id_);
    return view.IsByteLocked(position);
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  SystemDatabase mine_;
  SystemDatabase theirs_;
  int32_t lock_id_ = -1;
  TSDBTableLocksFile file_{mine_.pages};
  TSDBTableLocksFile other_file_{theirs_.pages};
};

TEST_F(TableLocksFileTest, TypeBytesLieAtTypeTimesSlotsPlusSlot) {
  Open(5);
  EXPECT_EQ(file_.SlotCount(), 5);
  EXPECT_EQ(file_.GetLockID(), lock_id_);
  for (int type = 0; type < kTableLockByteTypes; ++type) {
    for (int32_t slot = 0; slot < 5; ++slot) {
      SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(slot));
      const T t = static_cast<T>(type);
      ASSERT_TRUE(file_.LockTypeByte(slot, t));
      EXPECT_TRUE(ByteLocked(type * 5 + slot));
      EXPECT_FALSE(file_.IsTypeHeldByOthers(slot, t));
      for (int32_t other = 0; other < 5; ++other) {
        if (other != slot) {
          EXPECT_TRUE(other_file_.IsTypeHeldByOthers(other, t));
        }
      }
      EXPECT_FALSE(other_file_.LockTypeByte(slot, t));
      EXPECT_TRUE(file_.UnlockTypeByte(slot, t));
      EXPECT_FALSE(ByteLocked(type * 5 + slot));
    }
  }
  EXPECT_FALSE(file_.LockTypeByte(0, T::kExclusive));
  EXPECT_FALSE(file_.UnlockTypeByte(0, T::kExclusive));
  EXPECT_FALSE(file_.IsTypeHeldByOthers(0, T::kExclusive));
  EXPECT_FALSE(file_.UnlockTypeByte(1, T::kRead));  // not held

  // Another slot's read lock: a write request waits, an open does not.
  ASSERT_TRUE(other_file_.LockTypeByte(3, T::kRead));
  EXPECT_FALSE(file_.CanLock(0, T::kWrite));
  EXPECT_FALSE(file_.CanLock(0, T::kExclusive));
  EXPECT_TRUE(file_.CanLock(0, T::kOpen));
  EXPECT_TRUE(other_file_.CanLock(3, T::kWrite));  // one's own lock blocks nothing
}

// "Held by others" leaves out the asker's own byte only: whoever else holds the type, in this
// process or another, at either end of the slots or beside the asker, is seen, whether the
// asker holds its own byte or not.
TEST_F(TableLocksFileTest, HeldByOthersSeesEveryOtherHolderBesideOnesOwnByte) {
  Open(5);
  struct Case {
    std::vector<int32_t> mine;    // slots whose byte this process holds
    std::vector<int32_t> theirs;  // slots whose byte the other view holds
  };
  const Case cases[] = {{{}, {}},     {{2}, {}},     {{}, {0}},     {{2}, {4}},
                        {{2, 3}, {}}, {{2, 1}, {}},  {{0, 2}, {4}}, {{}, {1, 3}}};
  for (const T type : {T::kRead, T::kWrite, T::kRecord}) {
    for (const Case& c : cases) {
      for (int32_t slot : c.mine) ASSERT_TRUE(file_.LockTypeByte(slot, type));
      for (int32_t slot : c.theirs) ASSERT_TRUE(other_file_.LockTypeByte(slot, type));
      for (int32_t asker = 0; asker < 5; ++asker) {
        const size_t holders = c.mine.size() + c.theirs.size();
        const bool own = std::find(c.mine.begin(), c.mine.end(), asker) != c.mine.end() ||
                         std::find(c.theirs.begin(), c.theirs.end(), asker) != c.theirs.end();
        EXPECT_EQ(file_.IsTypeHeldByOthers(asker, type), holders > (own ? 1u : 0u))
            << static_cast<int>(type) << " asker " << asker << " holders " << holders;
      }
      for (int32_t slot : c.mine) ASSERT_TRUE(file_.UnlockTypeByte(slot, type));
      for (int32_t slot : c.theirs) ASSERT_TRUE(other_file_.UnlockTypeByte(slot, type));
    }
  }
}

TEST_F(TableLocksFileTest, RecordIdsAcrossAPageBorderAndUnlockedSlotsIgnored) {
  // 40 slots: the record ids start at 240 and cross the page border (data size 216) there.
  Open(40);
  const TSDBRecordID record{12345, 17};
  for (int32_t slot : {0, 30, 39}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(other_file_.IsRecordLockedByOthers(slot == 0 ? 1 : 0, record));
    ASSERT_TRUE(file_.LockRecordSlot(slot, record));
    EXPECT_TRUE(ByteLocked(5 * 40 + slot));
    TSDBInternalDBDirectAccessFile view(theirs_.pages, ptTableLocks);
    view.OpenFile(lock_id_);
    uint8_t stored[TSDBStoredRecordID::kSize];
    view.DirectReadBuffer(stored, sizeof stored, 6 * 40 + 6 * slot);
    EXPECT_EQ(TSDBStoredRecordID::PageNo(stored), record.PageNo);
    EXPECT_EQ(TSDBStoredRecordID::RecordNo(stored), record.RecordNo);
    EXPECT_TRUE(other_file_.IsRecordLockedByOthers(slot == 0 ? 1 : 0, record));
    EXPECT_FALSE(other_file_.IsRecordLockedByOthers(slot == 0 ? 1 : 0, {12345, 18}));
    EXPECT_FALSE(other_file_.IsRecordLockedByOthers(slot, record));  // one's own
    EXPECT_FALSE(other_file_.LockRecordSlot(slot, {1, 1}));
    // Unlocked, the id stays stored but locks nothing.
    EXPECT_TRUE(file_.UnlockRecordSlot(slot, record));
    EXPECT_FALSE(other_file_.IsRecordLockedByOthers(slot == 0 ? 1 : 0, record));
    EXPECT_FALSE(file_.UnlockRecordSlot(slot, record));
  }
}

TEST_F(TableLocksFileTest, SlotsBeyondTheFileAndAClosedFileAreRefused) {
  Open(5);
  const TSDBRecordID record{1, 1};
  const std::function<void()> beyond[] = {
      [&] { file_.LockTypeByte(5, T::kRead); },
      [&] { file_.UnlockTypeByte(5, T::kOpen); },  // would be slot 0's read byte
      [&] { file_.IsTypeHeldByOthers(-1, T::kRead); },
      [&] { file_.LockRecordSlot(5, record); },
      [&] { file_.UnlockRecordSlot(5, record); },
      [&] { file_.IsRecordLockedByOthers(5, record); },
  };
  for (const auto& call : beyond) EXPECT_EQ(CodeOf(call), ErrNumber(Err::kTableLockSlotBeyond));

  TSDBTableLocksFile closed(mine_.pages);
  const std::pair<Err, std::function<void()>> refused[] = {
      {Err::kLocksFileClosedLockID, [&] { closed.GetLockID(); }},
      {Err::kLocksFileClosedLockType, [&] { closed.LockTypeByte(0, T::kRead); }},
      {Err::kLocksFileClosedUnlockType, [&] { closed.UnlockTypeByte(0, T::kRead); }},
      {Err::kLocksFileClosedHeldByOthers, [&] { closed.IsTypeHeldByOthers(0, T::kRead); }},
      {Err::kLocksFileClosedLockRecord, [&] { closed.LockRecordSlot(0, record); }},
      {Err::kLocksFileClosedUnlockRecord, [&] { closed.UnlockRecordSlot(0, record); }},
      {Err::kLocksFileClosedRecordLocked, [&] { closed.IsRecordLockedByOthers(0, record); }},
      {Err::kDirectFileClosed, [&] { closed.LockFile(); }},
  };
  for (const auto& [code, call] : refused) {
    const testing::Raised raised = testing::RaisedBy(call);
    EXPECT_EQ(raised.code, ErrNumber(code));
    if (code != Err::kDirectFileClosed) {
      EXPECT_EQ(raised.message.rfind("Nil pointer occured", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace sdb
