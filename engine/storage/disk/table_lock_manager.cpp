#include "engine/storage/disk/table_lock_manager.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include "engine/platform/drop_failure.h"
#include "engine/platform/file_system.h"
#include "engine/platform/lock_waits.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/retry_lock.h"

namespace sdb {

namespace {

using LockFileGuard = TSDBFileLockGuard<TSDBTableLocksFile>;

// One step on a lock file under its whole-file lock: runs `step` (given the lock's guard)
// when the lock is had and lets the lock go afterwards, also when `step` raises, unless
// `step` keeps it.  False when the lock was not had, else `step`'s answer.
template <typename Step>
bool WholeFileStep(TSDBTableLocksFile& lock_file, Step step) {
  if (!lock_file.LockFile()) return false;
  LockFileGuard whole_file(lock_file, true);
  const bool done = step(whole_file);
  (void)whole_file.Release();
  return done;
}

// Takes `slot`'s byte of `type` (a type with a byte) without the lock file's whole-file step:
// true when taken.  False, with the byte let go again and nothing changed, when the whole-file
// lock or a byte that blocks `type` is held, or the byte cannot be locked: the caller then runs
// the step, so every refusal, retry and error is the step's.  Three lock calls in this order:
//   t1  lock one's own byte;
//   t2  find the whole-file lock held by no handle (this one included: another slot of this
//       process);
//   t3  find no other slot's byte of a type that blocks `type` (CanLock).
// Why no request is wrongly granted, also against processes that take every byte in a step
// (whole-file lock taken at a, the other bytes checked at b, its own byte locked at c, the
// whole-file lock let go at d; a < b < c < d):
//  - it held the whole-file lock at t2 (a < t2 < d): t2 finds it held, the byte goes again;
//  - it took the whole-file lock after t2: its check b comes after t1 and sees this byte, so
//    its request is refused where this type blocks it (and tried again as after any refusal);
//  - it let the whole-file lock go before t2: its byte was locked at c < d < t2 < t3, and t3
//    sees it while it is held.
// An exclusive lock is the whole-file lock held as long as it lasts: t2 sees it, or the
// exclusive requester, taking the whole-file lock after t2, sees this byte.  Two requesters
// taking their bytes this way each lock first and check afterwards, so the one that checks
// later sees the other's byte (lock calls on one file take effect one after the other).  The
// order of t2 and t3 matters: checked the other way round, a step could check its bytes before
// t1, lock its own byte after t3 and let the whole-file lock go before t2, and both requests
// would be granted.
// A byte locked at t1 and let go again belongs to a requester that backs off; meanwhile
// another requester may see it and refuse, and tries again as after any refusal.  The one-call
// release (UnlockTable) stays sound: a byte taken while a step holds the whole-file lock is
// let go again by its requester (t2), or was locked before the step's check, which sees it.
// t2 and t3 are usually one question (TSDBTableLocksFile::NothingInTheWay): one range from the
// whole-file byte (first byte of the file's first page) to the last blocking byte, found held
// by no other handle, answers both at one moment, which is t2 and t3 at once and keeps the
// order's guarantee.  That range also covers the open and read bytes other workstations hold
// while they keep the table open, and the system names one holder of a range, not which of
// its bytes are held: a range found held is asked again as the two questions, in their order.
// Two slots of this process share one file handle, whose own locks never conflict in the
// system: the handle's map of what it holds answers for them (IsLocked), and the manager's
// critical section keeps each take whole, as it keeps each step whole.
bool TakeByteOutsideStep(TSDBTableLocksFile& lock_file, int32_t slot, TSDBTableLockType type) {
  if (!lock_file.LockTypeByte(slot, type)) return false;
  bool clear = false;
  try {
    clear = lock_file.NothingInTheWay(slot, type);
  } catch (...) {
    DropFailure([&] { (void)lock_file.UnlockTypeByte(slot, type); });
    throw;
  }
  if (clear) return true;
  // A byte that cannot be let go would stay held without an entry: the request fails.
  if (!lock_file.UnlockTypeByte(slot, type)) SdbRaise(Err::kCannotSetTableLock);
  return false;
}

// Serials of lock list entries, unique in the process.
uint64_t NextLockSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// The name a table lock's wait is told by (platform::NoteLockWait), the lock file's id after it.
const char* TableLockWaitName(TSDBTableLockType type) {
  switch (type) {
    case TSDBTableLockType::kOpen: return "open table lock, lock file";
    case TSDBTableLockType::kRead: return "read table lock, lock file";
    case TSDBTableLockType::kEdit: return "edit table lock, lock file";
    case TSDBTableLockType::kTransactionWrite: return "transaction-write table lock, lock file";
    case TSDBTableLockType::kWrite: return "write table lock, lock file";
    case TSDBTableLockType::kRecord: return "record table lock, lock file";
    case TSDBTableLockType::kExclusive: return "exclusive table lock, lock file";
  }
  return "table lock, lock file";
}

// Sleeps between two tries with the level of `section` its caller entered let go: other
// threads get the section unless a caller further out holds it too (a commit's steps keep it
// through their waits).
void SleepOutside(platform::CriticalSection& section, platform::FileSystem& file_system,
                  uint32_t sleep_ms) EXCLUSIVE_LOCKS_REQUIRED(section) {
  section.Leave();
  file_system.Sleep(sleep_ms);
  section.Enter();
}

// A lock file opened by id for the length of one step of a commit.
class OpenedLockFile {
 public:
  OpenedLockFile(TSDBDiskPageManager& page_manager, int32_t lock_id) : file_(page_manager) {
    file_.OpenFile(lock_id);
  }
  TSDBTableLocksFile& operator*() { return file_; }

 private:
  TSDBTableLocksFile file_;
};

}  // namespace

// --- Lock list ---

bool TSDBTableLockList::FindLock(TSDBTableLockType type, int32_t lock_id, int32_t& index) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].LockType == type && entries_[i].LockID == lock_id) {
      index = static_cast<int32_t>(i);
      return true;
    }
  }
  index = -1;
  return false;
}

bool TSDBTableLockList::HasLock(TSDBTableLockType type, int32_t lock_id) const {
  return Find(type, lock_id) != nullptr;
}

const TSDBTableLockEntry* TSDBTableLockList::Find(TSDBTableLockType type, int32_t lock_id) const {
  int32_t index = -1;
  return FindLock(type, lock_id, index) ? &entries_[static_cast<size_t>(index)] : nullptr;
}

void TSDBTableLockList::AddLock(TSDBTableLockType type, int32_t lock_id, bool file_byte_held) {
  int32_t index = -1;
  if (FindLock(type, lock_id, index)) {
    ++entries_[static_cast<size_t>(index)].Count;
    return;
  }
  entries_.push_back({type, lock_id, 1, file_byte_held, NextLockSerial()});
}

void TSDBTableLockList::RemoveLock(TSDBTableLockType type, int32_t lock_id, bool force,
                                   bool& file_byte_held) {
  int32_t index = -1;
  if (!FindLock(type, lock_id, index)) SdbRaise(Err::kTableLockNotFound);
  TSDBTableLockEntry& entry = entries_[static_cast<size_t>(index)];
  file_byte_held = false;
  if (--entry.Count > 0 && !force) return;
  file_byte_held = entry.FileByteHeld;
  entries_.erase(entries_.begin() + index);
}

bool TSDBTableLockList::IsCovered(TSDBTableLockType type, int32_t lock_id) const {
  for (const TSDBTableLockEntry& entry : entries_)
    if (entry.LockID == lock_id && entry.LockType != type && LockCovers(entry.LockType, type))
      return true;
  return false;
}

bool TSDBTableLockList::IsCoveredByOtherByte(TSDBTableLockType type, TSDBTableLockType going,
                                             int32_t lock_id) const {
  for (const TSDBTableLockEntry& entry : entries_)
    if (entry.LockID == lock_id && entry.LockType != type && entry.LockType != going &&
        entry.FileByteHeld && LockCovers(entry.LockType, type))
      return true;
  return false;
}

void TSDBTableLockList::MarkFileByteHeld(TSDBTableLockType type, int32_t lock_id) {
  int32_t index = -1;
  if (FindLock(type, lock_id, index)) entries_[static_cast<size_t>(index)].FileByteHeld = true;
}

void TSDBTableLockList::CheckNoLocksLeft() const {
  if (!entries_.empty()) SdbRaise(Err::kTableLocksLeft);
}

// --- Lock manager ---

TSDBDatabaseTableLockManager::TSDBDatabaseTableLockManager(int32_t slots,
                                                           TSDBDiskPageManager& page_manager)
    : slot_count_(std::max(slots, 0)),
      lists_(static_cast<size_t>(slot_count_)),
      page_manager_(page_manager) {}

TSDBDatabaseTableLockManager::~TSDBDatabaseTableLockManager() = default;

TSDBTableLockList& TSDBDatabaseTableLockManager::List(int32_t slot) {
  if (slot < 0 || slot >= SlotCount()) SdbRaise(Err::kTableLockSlotBeyond);
  return lists_[static_cast<size_t>(slot)];
}

namespace {

// The serial of the `type` lock on `lock_id` in `list` while its byte is held, else 0.
uint64_t HeldSerial(const TSDBTableLockList& list, TSDBTableLockType type, int32_t lock_id) {
  const TSDBTableLockEntry* entry = list.Find(type, lock_id);
  return entry != nullptr && entry->FileByteHeld ? entry->Serial : 0;
}

// The transaction-write lock's serial, else the write lock's, else 0.
uint64_t HeldWriteSerial(const TSDBTableLockList& list, int32_t lock_id) {
  const uint64_t serial = HeldSerial(list, TSDBTableLockType::kTransactionWrite, lock_id);
  return serial != 0 ? serial : HeldSerial(list, TSDBTableLockType::kWrite, lock_id);
}

}  // namespace

uint64_t TSDBDatabaseTableLockManager::ReadLockSerial(int32_t slot,
                                                      TSDBTableLocksFile& lock_file) {
  platform::CriticalSectionGuard section(lock_);
  return HeldSerial(List(slot), TSDBTableLockType::kRead, lock_file.GetLockID());
}

uint64_t TSDBDatabaseTableLockManager::WriteLockSerial(int32_t slot,
                                                       TSDBTableLocksFile& lock_file) {
  platform::CriticalSectionGuard section(lock_);
  return HeldWriteSerial(List(slot), lock_file.GetLockID());
}

TSDBDatabaseTableLockManager::HeldSerials TSDBDatabaseTableLockManager::LockSerials(
    int32_t slot, TSDBTableLocksFile& lock_file) {
  platform::CriticalSectionGuard section(lock_);
  const TSDBTableLockList& list = List(slot);
  const int32_t lock_id = lock_file.GetLockID();
  HeldSerials serials;
  serials.Read = HeldSerial(list, TSDBTableLockType::kRead, lock_id);
  const uint64_t write = HeldWriteSerial(list, lock_id);
  serials.Keeping = write != 0 ? write : serials.Read;
  return serials;
}

const TSDBTableLockList& TSDBDatabaseTableLockManager::LockList(int32_t slot) {
  platform::CriticalSectionGuard section(lock_);
  return List(slot);
}

void TSDBDatabaseTableLockManager::CheckNoLocksLeft() {
  platform::CriticalSectionGuard section(lock_);
  for (const TSDBTableLockList& list : lists_) list.CheckNoLocksLeft();
}

bool TSDBDatabaseTableLockManager::Exclusive() const { return page_manager_.Exclusive(); }

platform::FileSystem& TSDBDatabaseTableLockManager::FileSystem() {
  return page_manager_.FileSystem();
}

std::vector<int32_t> TSDBDatabaseTableLockManager::LockIDs(int32_t slot, TSDBTableLockType type) {
  std::vector<int32_t> ids;
  for (const TSDBTableLockEntry& entry : List(slot).Entries())
    if (entry.LockType == type) ids.push_back(entry.LockID);
  return ids;
}

uint32_t TSDBDatabaseTableLockManager::JitteredSleep(uint32_t sleep_ms) {
  const uint32_t half = sleep_ms / 2;
  if (half == 0) return 0;
  return half + static_cast<uint32_t>(page_manager_.DiskRandom(static_cast<int32_t>(half)));
}

bool TSDBDatabaseTableLockManager::LockTable(int32_t slot, TSDBTableLockType type,
                                             uint32_t sleep_ms, int32_t tries,
                                             TSDBTableLocksFile& lock_file) {
  if (Exclusive()) return true;
  platform::CriticalSectionGuard section(lock_);
  TSDBTableLockList& list = List(slot);
  const int32_t id = lock_file.GetLockID();
  if (list.HasLock(type, id)) {
    if (type == TSDBTableLockType::kEdit) return false;
    list.AddLock(type, id, false);
    return true;
  }
  if (list.IsCovered(type, id)) {
    list.AddLock(type, id, false);
    return true;
  }
  // The first try takes the byte outside a step where nothing stands in the way; the
  // exclusive lock is the whole-file lock itself and always needs the step.
  if (tries > 0 && type != TSDBTableLockType::kExclusive &&
      TakeByteOutsideStep(lock_file, slot, type)) {
    list.AddLock(type, id, true);
    return true;
  }
  const TSDBLockWait wait(tries, sleep_ms / 2);
  for (int32_t attempt = 0; attempt < wait.Tries(); ++attempt) {
    const bool granted = WholeFileStep(lock_file, [&](LockFileGuard& whole_file) {
      if (!lock_file.CanLock(slot, type)) return false;
      if (type == TSDBTableLockType::kExclusive) {
        // The exclusive lock is the whole-file lock itself.
        whole_file.Keep();
      } else if (!lock_file.LockTypeByte(slot, type)) {
        SdbRaise(Err::kCannotSetTableLock);
      }
      return true;
    });
    if (granted) {
      list.AddLock(type, id, true);
      return true;
    }
    const uint32_t sleep = wait.SleepAfter(attempt, [&] { return JitteredSleep(sleep_ms); });
    platform::NoteLockWait(TableLockWaitName(type), id, attempt, sleep);
    SleepOutside(lock_, FileSystem(), sleep);
  }
  return false;
}

bool TSDBDatabaseTableLockManager::GrantedInProcess(int32_t slot, TSDBTableLockType type,
                                                    TSDBTableLocksFile& lock_file) {
  if (Exclusive()) return true;
  platform::CriticalSectionGuard section(lock_);
  const TSDBTableLockList& list = List(slot);
  const int32_t id = lock_file.GetLockID();
  if (list.HasLock(type, id)) return type != TSDBTableLockType::kEdit;
  return list.IsCovered(type, id);
}

bool TSDBDatabaseTableLockManager::UnlockTable(int32_t slot, TSDBTableLockType type, bool force,
                                               bool only_if_held, TSDBTableLocksFile& lock_file) {
  if (Exclusive()) return true;
  platform::CriticalSectionGuard section(lock_);
  TSDBTableLockList& list = List(slot);
  const int32_t id = lock_file.GetLockID();
  const TSDBTableLockEntry* entry = list.Find(type, id);
  if (entry == nullptr && only_if_held) return true;
  bool file_byte_held = false;
  if (entry == nullptr || !entry->FileByteHeld || (entry->Count > 1 && !force)) {
    list.RemoveLock(type, id, force, file_byte_held);
    return true;
  }
  // An open lock of the slot granted without a byte because this lock covered it takes its
  // byte in the same step, before this byte goes: other processes must go on seeing the table
  // open (a statement that opened the table under its read lock and still reads it).  The
  // exclusive lock's covered open locks are taken again by their table (ReleaseCursorLock);
  // a forced release lets every lock of the slot go, the open lock as well.
  const bool open_needs_byte = !force && type != TSDBTableLockType::kExclusive &&
                               list.HasLock(TSDBTableLockType::kOpen, id) &&
                               !list.Find(TSDBTableLockType::kOpen, id)->FileByteHeld &&
                               !list.IsCoveredByOtherByte(TSDBTableLockType::kOpen, type, id);
  // The entry goes only once its byte is let go, so that a byte that cannot be is still
  // known (and released with the file at the latest).
  if (type != TSDBTableLockType::kExclusive && !open_needs_byte) {
    // Letting a byte go alone needs no whole-file step.  Every requester locks a byte only
    // next to a check of the other slots' bytes: inside a step, after its check, or outside
    // one, before its checks (TakeByteOutsideStep).  A byte it finds held was held at that
    // moment (it refuses and retries, as it would have had this release waited for it); a
    // byte that goes only lets later checks pass.  A byte locked while a step holds the
    // whole-file lock was locked before the step's check, which sees it, or goes again unless
    // it is compatible with the step's grant (its requester finds the whole-file lock still
    // held, or the step's byte); so whatever a step grants is compatible with every lock held
    // at its end.
    if (!lock_file.UnlockTypeByte(slot, type)) SdbRaise(Err::kCannotUnlockTable);
    list.RemoveLock(type, id, force, file_byte_held);
    return true;
  }
  // The covered open lock's byte must be taken inside a step (taken outside, a requester of
  // the exclusive lock could find it free and this lock's byte gone, one after the other).
  for (int32_t attempt = 0; attempt < kReleaseTries; ++attempt) {
    const bool released = type == TSDBTableLockType::kExclusive
                              ? lock_file.UnlockFile()
                              : WholeFileStep(lock_file, [&](LockFileGuard&) {
                                  if (lock_file.LockTypeByte(slot, TSDBTableLockType::kOpen))
                                    list.MarkFileByteHeld(TSDBTableLockType::kOpen, id);
                                  if (!lock_file.UnlockTypeByte(slot, type))
                                    SdbRaise(Err::kCannotUnlockTable);
                                  return true;
                                });
    if (released) {
      list.RemoveLock(type, id, force, file_byte_held);
      return true;
    }
    platform::NoteLockWait("table lock release, lock file", id, attempt, kReleaseSleepMs);
    SleepOutside(lock_, FileSystem(), kReleaseSleepMs);
  }
  return false;
}

bool TSDBDatabaseTableLockManager::LockRecord(int32_t slot, TSDBTableLocksFile& lock_file,
                                              uint32_t sleep_ms, int32_t tries,
                                              const TSDBRecordID& record_id) {
  platform::CriticalSectionGuard section(lock_);
  TSDBTableLockList& list = List(slot);
  const int32_t id = lock_file.GetLockID();
  if (list.HasLock(TSDBTableLockType::kRecord, id)) return false;
  if (list.HasLock(TSDBTableLockType::kExclusive, id)) {
    list.AddLock(TSDBTableLockType::kRecord, id, false);
    return true;
  }
  const TSDBLockWait wait(tries, sleep_ms);
  for (int32_t attempt = 0; attempt < wait.Tries(); ++attempt) {
    const bool locked = WholeFileStep(lock_file, [&](LockFileGuard&) {
      if (lock_file.IsRecordLockedByOthers(slot, record_id)) return false;
      if (!lock_file.LockRecordSlot(slot, record_id)) SdbRaise(Err::kCannotLockRecord);
      return true;
    });
    if (locked) {
      list.AddLock(TSDBTableLockType::kRecord, id, true);
      return true;
    }
    const uint32_t sleep = wait.SleepAfter(attempt, [sleep_ms] { return sleep_ms; });
    platform::NoteLockWait("record lock, lock file", id, attempt, sleep);
    SleepOutside(lock_, FileSystem(), sleep);
  }
  return false;
}

bool TSDBDatabaseTableLockManager::UnlockRecord(int32_t slot, TSDBTableLocksFile& lock_file,
                                                const TSDBRecordID& record_id) {
  platform::CriticalSectionGuard section(lock_);
  TSDBTableLockList& list = List(slot);
  const int32_t id = lock_file.GetLockID();
  const TSDBTableLockEntry* entry = list.Find(TSDBTableLockType::kRecord, id);
  if (entry == nullptr) return false;
  bool file_byte_held = false;
  if (!entry->FileByteHeld || entry->Count > 1) {
    list.RemoveLock(TSDBTableLockType::kRecord, id, false, file_byte_held);
    return true;
  }
  // The record byte goes alone, without a whole-file step, as a table lock's byte does (see
  // UnlockTable): a requester checks the record bytes and reads their record ids inside its
  // step, so a byte going can only let a later check pass.  The stored id stays as it is; a
  // byte that is free locks no record, and the slot writes a new id only inside a step of its
  // own, never while another requester's step reads it.
  if (!lock_file.UnlockRecordSlot(slot, record_id)) SdbRaise(Err::kCannotUnlockRecord);
  list.RemoveLock(TSDBTableLockType::kRecord, id, false, file_byte_held);
  return true;
}

TSDBTableLocksFile& TSDBDatabaseTableLockManager::CommitLockFile(int32_t slot, int32_t lock_id) {
  platform::CriticalSectionGuard section(lock_);
  const uint64_t serial = HeldSerial(List(slot), TSDBTableLockType::kTransactionWrite, lock_id);
  for (auto it = commit_files_.begin(); it != commit_files_.end(); ++it) {
    if (it->Slot != slot || it->LockID != lock_id) continue;
    if (serial != 0 && it->Serial == serial) return *it->File;
    commit_files_.erase(it);
    break;
  }
  auto file = std::make_unique<TSDBTableLocksFile>(page_manager_);
  file->OpenFile(lock_id);
  commit_files_.push_back({slot, lock_id, serial, std::move(file)});
  return *commit_files_.back().File;
}

void TSDBDatabaseTableLockManager::DropCommitLockFiles(int32_t slot) {
  platform::CriticalSectionGuard section(lock_);
  std::erase_if(commit_files_, [slot](const CommitLockFileEntry& e) { return e.Slot == slot; });
}

bool TSDBDatabaseTableLockManager::UpgradeTransactionLocks(int32_t slot) {
  platform::CriticalSectionGuard section(lock_);
  TSDBTableLockList& list = List(slot);
  if (list.Empty()) return true;
  std::vector<int32_t> taken;
  // Gives back the write locks this call took; false when one could not be let go.
  auto release_taken = [&] {
    bool all = true;
    for (int32_t id : taken)
      if (!UnlockTable(slot, TSDBTableLockType::kWrite, false, false, CommitLockFile(slot, id)))
        all = false;
    return all;
  };
  bool upgraded = true;
  try {
    for (int32_t id : LockIDs(slot, TSDBTableLockType::kTransactionWrite)) {
      if (list.IsCovered(TSDBTableLockType::kWrite, id)) continue;
      TSDBTableLocksFile& file = CommitLockFile(slot, id);
      if (!LockTable(slot, TSDBTableLockType::kWrite, kCommitSleepMs, kCommitTries, file)) {
        upgraded = false;
        break;
      }
      taken.push_back(id);
    }
  } catch (...) {
    // The first failure is the one reported.
    DropFailure([&] { (void)release_taken(); });
    throw;
  }
  if (!upgraded && !release_taken()) SdbRaise(Err::kUpgradeLocksLeft);
  return upgraded;
}

bool TSDBDatabaseTableLockManager::LockEditForRecordLocks(int32_t slot,
                                                          int32_t* failed_lock_id) {
  platform::CriticalSectionGuard section(lock_);
  TSDBTableLockList& list = List(slot);
  if (list.Empty()) return true;
  for (int32_t id : LockIDs(slot, TSDBTableLockType::kRecord)) {
    if (list.HasLock(TSDBTableLockType::kEdit, id)) continue;
    OpenedLockFile file(page_manager_, id);
    if (!LockTable(slot, TSDBTableLockType::kEdit, kCommitSleepMs, kCommitTries, *file)) {
      if (failed_lock_id != nullptr) *failed_lock_id = id;
      return false;
    }
  }
  return true;
}

bool TSDBDatabaseTableLockManager::ReleaseTransactionLocks(int32_t slot, int32_t* lost_lock_id) {
  platform::CriticalSectionGuard section(lock_);
  const bool edits_kept = LockEditForRecordLocks(slot, lost_lock_id);
  std::vector<TSDBTableLockEntry> held;
  for (const TSDBTableLockEntry& entry : List(slot).Entries())
    if (entry.LockType == TSDBTableLockType::kTransactionWrite ||
        entry.LockType == TSDBTableLockType::kWrite)
      held.push_back(entry);
  // A table's transaction-write and write locks go through one lock file, the one the
  // commit's upgrade opened where it still serves: the locks still held keep the table, and so
  // its lock file, where it is.
  std::map<int32_t, TSDBTableLocksFile*> files;
  try {
    for (const TSDBTableLockEntry& entry : held) {
      TSDBTableLocksFile*& file = files[entry.LockID];
      if (file == nullptr) file = &CommitLockFile(slot, entry.LockID);
      (void)UnlockTable(slot, entry.LockType, true, false, *file);
    }
  } catch (...) {
    DropCommitLockFiles(slot);
    throw;
  }
  DropCommitLockFiles(slot);
  return edits_kept;
}

bool TSDBDatabaseTableLockManager::ReleaseSlotLocks(int32_t slot) {
  platform::CriticalSectionGuard section(lock_);
  bool all = true;
  for (const TSDBTableLockEntry& entry : ReleaseOrder(List(slot).Entries(), -1)) {
    try {
      OpenedLockFile file(page_manager_, entry.LockID);
      if (!ReleaseEntry(slot, entry, *file)) all = false;
    } catch (const ESDBException&) {
      // The others still go; this one stays listed (its bytes go with the file at the latest).
      all = false;
    }
  }
  return all;
}

bool TSDBDatabaseTableLockManager::ReleaseTableLocks(TSDBTableLocksFile& lock_file) {
  platform::CriticalSectionGuard section(lock_);
  const int32_t id = lock_file.GetLockID();
  bool all = true;
  for (int32_t slot = 0; slot < SlotCount(); ++slot)
    for (const TSDBTableLockEntry& entry : ReleaseOrder(List(slot).Entries(), id))
      if (!ReleaseEntry(slot, entry, lock_file)) all = false;
  return all;
}

std::vector<TSDBTableLockEntry> TSDBDatabaseTableLockManager::ReleaseOrder(
    const std::vector<TSDBTableLockEntry>& entries, int32_t lock_id) {
  // Record locks first: a table lock that covers one may go only after it.
  std::vector<TSDBTableLockEntry> order;
  for (const bool records : {true, false})
    for (const TSDBTableLockEntry& entry : entries)
      if ((entry.LockType == TSDBTableLockType::kRecord) == records &&
          (lock_id == -1 || entry.LockID == lock_id))
        order.push_back(entry);
  return order;
}

bool TSDBDatabaseTableLockManager::ReleaseEntry(int32_t slot, const TSDBTableLockEntry& entry,
                                                TSDBTableLocksFile& lock_file) {
  if (entry.LockType == TSDBTableLockType::kRecord)
    return UnlockRecord(slot, lock_file, TSDBRecordID{});
  return UnlockTable(slot, entry.LockType, true, true, lock_file);
}

}  // namespace sdb
