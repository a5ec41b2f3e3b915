// Table lock types, their compatibility, and TSDBTableLocksFile, the lock bytes of one table.
//
// A table's lock file is a direct-access internal file (internal_file.h) of page type 7; its
// first page number is the table's lock id.  With N connection slots (fixed when the table was
// created, content size 12 x N) its content is:
//
//   position           size  content
//   t x N + s             1  lock byte of type t (0..5) for slot s; type 5 is the record byte
//   6 x N + 6 x s         6  the record id slot s has locked: page number (int32), record
//                            number (uint16)
//
// An exclusive lock (type 6) has no byte: it is the lock file's whole-file lock (byte 0 of its
// first page) held for as long as the exclusive lock lasts.  The lock manager takes a byte
// either in a step under the whole-file lock (check the other slots' bytes, lock one's own) or,
// where that is safe, by locking its own byte first and then finding the whole-file lock and
// the blocking bytes free (table_lock_manager.cpp: TakeByteOutsideStep).
//
// A slot's lock of a type is the lock of its byte; whether another slot holds a type is asked
// of the other slots' bytes without locking them, so two sessions of one process (two slots on
// one file handle) see each other's locks as two processes do.
//
// Not thread-safe: used under the lock manager's critical section.  Raises ESDBException with
// the codes named per call.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/internal_file.h"
#include "engine/storage/pages/stored_record_id.h"
#include "engine/storage/table/disk_engine_hooks.h"
#include "engine/storage/table/record_id.h"

namespace sdb {

class TSDBDiskPageManager;

// The seven lock types (TSDBTableLockType) are declared beside ISDBDiskTable, whose lock calls
// take them.
inline constexpr int32_t kTableLockTypeCount = 7;
inline constexpr int32_t kTableLockByteTypes = 6;  // types with a byte per slot: 0..5

constexpr int32_t LockTypeIndex(TSDBTableLockType type) { return static_cast<int32_t>(type); }

// The compatibility matrix C: C[held][wanted] is 1 when a lock of type `held` held by another
// slot allows a lock of type `wanted`.  Symmetric.
// clang-format off
inline constexpr uint8_t kTableLockCompatibility[kTableLockTypeCount][kTableLockTypeCount] = {
  // wanted: 0  1  2  3  4  5  6      held:
            {1, 1, 1, 1, 1, 1, 0},  // 0 open
            {1, 1, 1, 1, 0, 1, 0},  // 1 read
            {1, 1, 1, 0, 1, 1, 0},  // 2 edit
            {1, 1, 0, 0, 0, 1, 0},  // 3 transaction write
            {1, 0, 1, 0, 0, 1, 0},  // 4 write
            {1, 1, 1, 1, 1, 1, 0},  // 5 record
            {0, 0, 0, 0, 0, 0, 0},  // 6 exclusive
};
// clang-format on

constexpr bool LocksCompatible(TSDBTableLockType held, TSDBTableLockType wanted) {
  return kTableLockCompatibility[LockTypeIndex(held)][LockTypeIndex(wanted)] != 0;
}

// Whether another slot's lock of type `held` blocks a request for `wanted` when the lock file
// is consulted: C, except that a transaction-write request is not blocked by edit locks.
constexpr bool LockBlocks(TSDBTableLockType held, TSDBTableLockType wanted) {
  return !LocksCompatible(held, wanted) &&
         !(wanted == TSDBTableLockType::kTransactionWrite && held == TSDBTableLockType::kEdit);
}

// Whether a held lock of type `held` covers a request of type `wanted` on the same table:
// every type C allows next to `held` is also allowed next to `wanted`.
constexpr bool LockCovers(TSDBTableLockType held, TSDBTableLockType wanted) {
  for (int32_t k = 0; k < kTableLockTypeCount; ++k)
    if (kTableLockCompatibility[LockTypeIndex(held)][k] &&
        !kTableLockCompatibility[LockTypeIndex(wanted)][k])
      return false;
  return true;
}

class TSDBTableLocksFile {
 public:
  static constexpr int32_t kBytesPerSlot = 12;

  // Closed.  `page_manager` is borrowed and must outlive the object.
  explicit TSDBTableLocksFile(TSDBDiskPageManager& page_manager);
  ~TSDBTableLocksFile();
  TSDBTableLocksFile(const TSDBTableLocksFile&) = delete;
  TSDBTableLocksFile& operator=(const TSDBTableLocksFile&) = delete;

  // A new lock file for `slots` connection slots, its pages added for session -2 (they reach
  // the file when -2's changes are applied); the object is open on it.  Answers the new
  // table's lock id.  Raises what creating a direct-access file raises.
  int32_t CreateFile(int32_t slots);
  // Opens the lock file of `lock_id`; N follows from its size.  Raises what opening a
  // direct-access file raises.
  void OpenFile(int32_t lock_id);
  void CloseFile();
  // Gives the open file's pages to session -2's removals and closes the object.
  void DeleteFile();
  bool IsOpen() const { return file_.IsOpen(); }
  int32_t SlotCount() const { return slot_count_; }

  // The lock id (first page).  Raises kLocksFileClosedLockID on a closed object.
  int32_t GetLockID() const;
  // The whole-file lock; true when done.  Raise kDirectFileClosed on a closed object.
  bool LockFile();
  bool UnlockFile();
  // Whether any handle (this one included: another slot of this process) holds the whole-file
  // lock.  Raises kDirectFileClosed on a closed object.
  bool IsFileLocked() { return file_.IsFileLocked(); }

  // `slot`'s byte of `type`; false for kExclusive, which has none.  Raise
  // kTableLockSlotBeyond for a slot outside 0 .. N - 1 (a lock file made for fewer
  // connections), and kLocksFileClosedLockType / kLocksFileClosedUnlockType on a closed
  // object.
  bool LockTypeByte(int32_t slot, TSDBTableLockType type);
  bool UnlockTypeByte(int32_t slot, TSDBTableLockType type);
  // Whether a slot other than `slot` holds `type` (false for kExclusive).  Raises
  // kLocksFileClosedHeldByOthers, kTableLockSlotBeyond.
  bool IsTypeHeldByOthers(int32_t slot, TSDBTableLockType type);
  // Whether no other slot holds a type that blocks `type` (LockBlocks).  Other slots'
  // exclusive locks are not seen here: they hold the whole-file lock, which every caller
  // takes or finds free first.
  bool CanLock(int32_t slot, TSDBTableLockType type);
  // Whether no handle holds the whole-file lock and CanLock(slot, type): at one moment, with one
  // question over the span from the whole-file byte to the last blocking byte, where that
  // question finds nothing held in the span; else IsFileLocked, then CanLock.  Other slots'
  // open and read bytes lie in that span: after a span found held, the next kSeparateAfterMiss
  // calls ask the separate questions at once (a table other workstations keep open would
  // otherwise cost a third question every time).  Raises as IsFileLocked and CanLock.
  static constexpr int32_t kSeparateAfterMiss = 16;
  bool NothingInTheWay(int32_t slot, TSDBTableLockType type);

  // Locks `slot`'s record byte and, when locked, stores `record_id` as the slot's record.
  // Raises kLocksFileClosedLockRecord, kTableLockSlotBeyond, file errors.
  bool LockRecordSlot(int32_t slot, const TSDBRecordID& record_id);
  // Lets `slot`'s record byte go (the stored id stays).  Raises kLocksFileClosedUnlockRecord.
  bool UnlockRecordSlot(int32_t slot, const TSDBRecordID& record_id);
  // Whether another slot holds its record byte with `record_id` stored.  Raises
  // kLocksFileClosedRecordLocked, kTableLockSlotBeyond, file errors.
  bool IsRecordLockedByOthers(int32_t slot, const TSDBRecordID& record_id);

 private:
  void CheckOpen(CataloguedErr code) const;
  void CheckSlot(int32_t slot) const;
  int32_t TypeBytePosition(int32_t slot, TSDBTableLockType type) const {
    return LockTypeIndex(type) * slot_count_ + slot;
  }
  int32_t RecordIDPosition(int32_t slot) const {
    return kTableLockByteTypes * slot_count_ + TSDBStoredRecordID::kSize * slot;
  }
  // Whether any slot other than `slot` holds its byte of the type whose bytes start at
  // `first`: one probe over all N bytes when none is held, three otherwise.
  bool OthersHold(int32_t slot, int32_t first);

  TSDBInternalDBDirectAccessFile file_;
  int32_t slot_count_ = 0;  // N
  int32_t separate_questions_left_ = 0;  // NothingInTheWay's calls left to ask separately
  // NothingInTheWay's regions: two per blocking type at most (no type is blocked by more than
  // three), with the whole-file byte within the one question's limit.
  static constexpr size_t kMaxRegions = 6;
};

}  // namespace sdb
