// Table and record locks between the sessions of a multi-user database.
//
// TSDBTableLockList: the locks one connection slot holds in this process, one entry per lock
// type and table (its lock id) with a count of how often it was taken, and whether it holds a
// byte (or the whole-file lock) in the table's lock file or was granted in this process only
// because another lock of the slot covers it (table_locks_file.h: LockCovers).  A covered lock
// protects nothing towards other slots beyond the lock that covers it.
//
// TSDBDatabaseTableLockManager: one lock list per connection slot of the database; decides
// which requests need the lock file at all and runs the bounded waits.  A table lock's first
// try locks its byte and then finds the whole-file lock and the blocking bytes free, with no
// whole-file step (TakeByteOutsideStep in the .cpp tells why that is safe against processes that
// always use the step); when something is held, the byte goes again and the try runs as a step.
// Each step that takes a byte runs under the lock file's whole-file lock (check the other
// slots' bytes, lock one's own); a table lock's byte let go on its own is let go without one
// (see UnlockTable), and so is a record lock's byte (UnlockRecord); between steps it sleeps,
// having left the level of its critical section its own call entered, so that other threads
// of the process can let locks go meanwhile (unless the caller holds the section too, as the
// commit steps do).  Waits:
//   LockTable      the quick steps of TSDBLockWait (retry_lock.h), then `tries` steps, each
//                  followed by a sleep of sleep_ms / 2 plus a random 0 .. sleep_ms / 2 - 1 ms
//                  (the disk engine's random source);
//   LockRecord     the quick steps, then `tries` steps, each followed by a sleep of sleep_ms;
//   releases       kReleaseTries steps kReleaseSleepMs apart (those that need the whole-file
//                  lock: an exclusive lock, a lock whose covered open lock takes its byte as
//                  it goes).
// All sleeps go through the page manager's file system (FileSystem::Sleep).  A lock step that fails raises only after it has let
// the whole-file lock and the critical section go.  A lock list entry that holds a file byte is
// dropped only once the byte is let go; a byte that cannot be let go stays listed.
//
// In a database opened exclusively (the page manager's Exclusive()) every table lock is
// granted and released at once without entries; record locks still go through the lock file.
//
// Thread safety: every public operation enters the manager's critical section (re-entrant:
// ReleaseTransactionLocks re-enters it through UnlockTable); the lock lists are guarded by it,
// and so is the lock file passed in.  Byte locks may be taken on any thread, but reading and
// writing the file go through the page manager, which is not thread-safe: record locks (which
// store and read record ids) and the commit steps (which open lock files by id) run under the
// database object's lock, as every table operation and commit does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/critical_section.h"
#include "engine/platform/file_system.h"
#include "engine/storage/disk/table_locks_file.h"
#include "engine/storage/table/record_id.h"

namespace sdb {

class TSDBDiskPageManager;

struct TSDBTableLockEntry {
  TSDBTableLockType LockType;
  int32_t LockID;
  int32_t Count;      // times taken and not yet released
  bool FileByteHeld;  // holds a byte or the whole-file lock of the lock file
  // Given when the entry is made, never twice in the process: the same serial later means the
  // lock was held all the time in between.
  uint64_t Serial = 0;
};

class TSDBTableLockList {
 public:
  TSDBTableLockList() = default;

  // The index of the entry (type, id); false when there is none.
  bool FindLock(TSDBTableLockType type, int32_t lock_id, int32_t& index) const;
  bool HasLock(TSDBTableLockType type, int32_t lock_id) const;
  // The entry (type, id), null when there is none.
  const TSDBTableLockEntry* Find(TSDBTableLockType type, int32_t lock_id) const;
  // An existing entry counts one more (its file flag unchanged); else a new entry, count 1.
  void AddLock(TSDBTableLockType type, int32_t lock_id, bool file_byte_held);
  // Counts the entry down; at 0, or with `force`, the entry goes and `file_byte_held` tells
  // whether it held a file byte (else false).  Raises kTableLockNotFound when it is missing.
  void RemoveLock(TSDBTableLockType type, int32_t lock_id, bool force, bool& file_byte_held);
  // Whether another entry of the table (not the entry of `type` itself) covers `type`.
  bool IsCovered(TSDBTableLockType type, int32_t lock_id) const;
  // Whether an entry of the table other than those of `type` and `going` holds a byte and
  // covers `type`.
  bool IsCoveredByOtherByte(TSDBTableLockType type, TSDBTableLockType going,
                            int32_t lock_id) const;
  // The entry (type, id), when there is one, holds a byte from now on.
  void MarkFileByteHeld(TSDBTableLockType type, int32_t lock_id);
  static bool LockCovers(TSDBTableLockType held, TSDBTableLockType wanted) {
    return sdb::LockCovers(held, wanted);
  }

  bool Empty() const { return entries_.empty(); }
  const std::vector<TSDBTableLockEntry>& Entries() const { return entries_; }
  // Raises kTableLocksLeft while entries are left; the owner calls it before the list ends.
  void CheckNoLocksLeft() const;

 private:
  std::vector<TSDBTableLockEntry> entries_;
};

class TSDBDatabaseTableLockManager {
 public:
  static constexpr int32_t kReleaseTries = 4500;
  static constexpr uint32_t kReleaseSleepMs = 20;
  // The waits of a commit's write locks and of the edit locks kept for record locks.
  static constexpr int32_t kCommitTries = 900;
  static constexpr uint32_t kCommitSleepMs = 100;

  // One lock list per connection slot.  `page_manager` (borrowed, must outlive the manager)
  // tells whether the database is open exclusively and opens lock files by id.
  TSDBDatabaseTableLockManager(int32_t slots, TSDBDiskPageManager& page_manager);
  // Lists that still hold locks are dropped with the manager: the owner closes the database
  // file afterwards, which lets every byte go.  Call CheckNoLocksLeft first where that must be
  // an error.
  ~TSDBDatabaseTableLockManager();
  TSDBDatabaseTableLockManager(const TSDBDatabaseTableLockManager&) = delete;
  TSDBDatabaseTableLockManager& operator=(const TSDBDatabaseTableLockManager&) = delete;

  // The critical section that guards the lock lists (re-entrant: every call below enters it
  // too, and a wait between two tries lets go only of the level its own call entered).
  void Lock() ACQUIRE(lock_) { lock_.Enter(); }
  void Unlock() RELEASE(lock_) { lock_.Leave(); }
  bool TryLock() TRY_ACQUIRE(true, lock_) { return lock_.TryEnter(); }
  int32_t SlotCount() const { return slot_count_; }

  // Takes `type` (not kRecord) on the table of `lock_file` for `slot`.  True when held: taken
  // again (count + 1; an edit lock held already answers false instead), covered by another
  // lock of the slot on the table, or granted in the lock file within `tries` tries (see the
  // waits above; the first try of a byte type without a step when nothing is in its way).  Raises kTableLockSlotBeyond for a slot outside the manager's or the lock
  // file's slots, kCannotSetTableLock when a byte the file showed free cannot be locked, and
  // what the lock file raises.
  bool LockTable(int32_t slot, TSDBTableLockType type, uint32_t sleep_ms, int32_t tries,
                 TSDBTableLocksFile& lock_file);
  // Whether LockTable(slot, `type`) would be answered true at once, in this process, without
  // touching the lock file: the database is open exclusively, the slot holds `type` already
  // (an edit lock excepted, which is refused when taken again), or another of its locks on the
  // table covers it.  Raises kTableLockSlotBeyond.
  bool GrantedInProcess(int32_t slot, TSDBTableLockType type, TSDBTableLocksFile& lock_file);
  // Releases one taking of `type` (all of them with `force`).  With `only_if_held` a lock the
  // slot does not hold answers true; otherwise it raises kTableLockNotFound.  When the last
  // taking goes and the lock holds a file byte, the byte is let go (waiting as above); false
  // when it could not be (the lock then stays listed, unchanged).  Unless forced, an open
  // lock of the slot on the table that this lock covered (granted without a byte) and that no
  // other byte of the slot covers takes its byte in the same step, so the table never looks
  // closed to others while it is open here.  Any other byte is let go at once, without the
  // whole-file lock (a byte going can only make another slot's request pass, never pass one
  // wrongly).  Raises kCannotUnlockTable when the byte is found not held,
  // kTableLockSlotBeyond.
  bool UnlockTable(int32_t slot, TSDBTableLockType type, bool force, bool only_if_held,
                   TSDBTableLocksFile& lock_file);
  // Locks `record_id` on the table of `lock_file` for `slot`.  False when the slot holds a
  // record lock on the table already (one record per slot and table), or when another slot
  // keeps the record locked for `tries` steps.  Under the slot's exclusive lock on the table
  // the record lock is granted in this process only.  Raises kCannotLockRecord when the free
  // record byte cannot be locked, kTableLockSlotBeyond, and what the lock file raises.
  bool LockRecord(int32_t slot, TSDBTableLocksFile& lock_file, uint32_t sleep_ms, int32_t tries,
                  const TSDBRecordID& record_id);
  // Releases the slot's record lock on the table, its byte let go at once, without the
  // whole-file lock.  False when the slot holds none.  Raises kCannotUnlockRecord when the
  // byte is found not held (the lock then stays listed).
  bool UnlockRecord(int32_t slot, TSDBTableLocksFile& lock_file, const TSDBRecordID& record_id);

  // First step of a commit: a write lock on every table the slot holds a transaction-write
  // lock on (kCommitTries x kCommitSleepMs each).  When one cannot be had, the write locks
  // this call took are released again and false is answered; the transaction-write locks stay.
  // Raises kUpgradeLocksLeft when a write lock it took cannot be released.
  bool UpgradeTransactionLocks(int32_t slot);
  // Last step of a commit, first of a rollback: LockEditForRecordLocks, then every
  // transaction-write and write lock of the slot is released, whatever its result (a
  // transaction that ended must not keep other slots out).  Answers the result of
  // LockEditForRecordLocks: false when a table on which the slot holds a record lock could not
  // be given its edit lock; `lost_lock_id` (may be null) then names that table.
  bool ReleaseTransactionLocks(int32_t slot, int32_t* lost_lock_id = nullptr);
  // An edit lock on every table on which the slot holds a record lock (kCommitTries x
  // kCommitSleepMs each), stopping at the first that cannot be had (its lock id into
  // `failed_lock_id` when given).
  bool LockEditForRecordLocks(int32_t slot, int32_t* failed_lock_id = nullptr);
  // Releases every lock the slot still holds, whatever its count (a session that leaves gives
  // its slot back without any of its locks).  Record locks and table locks alike; a lock
  // whose byte cannot be let go stays listed and false is answered.
  bool ReleaseSlotLocks(int32_t slot);
  // Releases every lock any slot holds on the table of `lock_file`, as ReleaseSlotLocks does
  // (a table dropped under its exclusive lock: locks of it must not outlive its lock file).
  bool ReleaseTableLocks(TSDBTableLocksFile& lock_file);

  // The serial of the slot's read lock on the table of `lock_file` while it holds the lock's
  // byte itself (0 otherwise: not held, or only covered by another lock).  Two calls answering
  // the same serial prove that the slot held the read lock all the time in between, so that
  // no other process could write the table.  Raises kTableLockSlotBeyond.
  uint64_t ReadLockSerial(int32_t slot, TSDBTableLocksFile& lock_file);
  // The same for the slot's transaction-write lock, else its write lock, on the table (0: the
  // slot holds neither with its own byte).  Either keeps every other slot from the write lock a
  // commit of the table needs, so no other process writes the table's pages while the same
  // serial is answered.  Raises kTableLockSlotBeyond.
  uint64_t WriteLockSerial(int32_t slot, TSDBTableLocksFile& lock_file);
  // Both of the above in one look-up: the read lock's serial, and the serial of the lock that
  // keeps other processes from writing the table (the transaction-write or write lock's, else
  // the read lock's; 0 when none).  Raises kTableLockSlotBeyond.
  struct HeldSerials {
    uint64_t Read = 0;
    uint64_t Keeping = 0;
  };
  HeldSerials LockSerials(int32_t slot, TSDBTableLocksFile& lock_file);
  // The slot's lock list (for inspection).  Raises kTableLockSlotBeyond.
  const TSDBTableLockList& LockList(int32_t slot);
  // Raises kTableLocksLeft when any slot still holds a lock.
  void CheckNoLocksLeft();

 private:
  TSDBTableLockList& List(int32_t slot) EXCLUSIVE_LOCKS_REQUIRED(lock_);
  bool Exclusive() const;
  // The page manager's file system: its sleeps are the waits between two tries.
  platform::FileSystem& FileSystem();
  // Lock ids of the slot's entries of `type`, in list order.
  std::vector<int32_t> LockIDs(int32_t slot, TSDBTableLockType type)
      EXCLUSIVE_LOCKS_REQUIRED(lock_);
  // The jittered sleep of LockTable.
  uint32_t JitteredSleep(uint32_t sleep_ms);
  // The entries of `entries` on table `lock_id` (-1: every table) in the order they can be
  // released: record locks first.
  static std::vector<TSDBTableLockEntry> ReleaseOrder(
      const std::vector<TSDBTableLockEntry>& entries, int32_t lock_id);
  // Releases one entry of the slot whatever its count.
  bool ReleaseEntry(int32_t slot, const TSDBTableLockEntry& entry, TSDBTableLocksFile& lock_file);

  // The lock file of table `lock_id` for a step of a commit of `slot` (UpgradeTransactionLocks,
  // ReleaseTransactionLocks), opened by id, or the one an earlier step of the same commit
  // opened while the slot's transaction-write lock on the table was held with its byte, when
  // that lock is still held unbroken (the same serial): it kept the table, and so its lock
  // file, where it was.
  TSDBTableLocksFile& CommitLockFile(int32_t slot, int32_t lock_id);
  // Forgets the lock files the commit steps of `slot` opened.
  void DropCommitLockFiles(int32_t slot);

  struct CommitLockFileEntry {
    int32_t Slot;
    int32_t LockID;
    uint64_t Serial;  // of the transaction-write lock when opened; 0: never served again
    std::unique_ptr<TSDBTableLocksFile> File;
  };

  const int32_t slot_count_;
  platform::CriticalSection lock_;
  std::vector<TSDBTableLockList> lists_ GUARDED_BY(lock_);  // slot_count_ of them
  std::vector<CommitLockFileEntry> commit_files_ GUARDED_BY(lock_);
  TSDBDiskPageManager& page_manager_;
};

}  // namespace sdb
