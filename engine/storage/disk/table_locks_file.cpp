#include "engine/storage/disk/table_locks_file.h"

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/pages/page_header.h"

namespace sdb {

namespace {

// The matrix is symmetric, and its derived coverage is what the lock manager relies on.
constexpr bool IsSymmetric() {
  for (int32_t i = 0; i < kTableLockTypeCount; ++i)
    for (int32_t j = 0; j < kTableLockTypeCount; ++j)
      if (kTableLockCompatibility[i][j] != kTableLockCompatibility[j][i]) return false;
  return true;
}
static_assert(IsSymmetric());

// NothingInTheWay's regions for a type with a byte, two per blocking type with a byte, fit its
// array and, with the whole-file byte, one question.
constexpr bool BlockersFitOneQuestion(size_t max_regions) {
  for (int32_t wanted = 0; wanted < kTableLockByteTypes; ++wanted) {
    size_t blockers = 0;
    for (int32_t held = 0; held < kTableLockByteTypes; ++held)
      if (LockBlocks(static_cast<TSDBTableLockType>(held), static_cast<TSDBTableLockType>(wanted)))
        ++blockers;
    if (2 * blockers > max_regions) return false;
  }
  return max_regions + 1 <= TSDBDiskPageManager::kMaxQuestionRegions;
}

}  // namespace

TSDBTableLocksFile::TSDBTableLocksFile(TSDBDiskPageManager& page_manager)
    : file_(page_manager, ptTableLocks) {}

TSDBTableLocksFile::~TSDBTableLocksFile() = default;

int32_t TSDBTableLocksFile::CreateFile(int32_t slots) {
  file_.CreateFile(slots * kBytesPerSlot);
  slot_count_ = slots;
  return file_.FirstPage();
}

void TSDBTableLocksFile::OpenFile(int32_t lock_id) {
  CloseFile();
  file_.OpenFile(lock_id);
  slot_count_ = file_.Size() / kBytesPerSlot;
}

void TSDBTableLocksFile::CloseFile() {
  file_.CloseFile();
  slot_count_ = 0;
}

void TSDBTableLocksFile::DeleteFile() {
  file_.DeleteFile();
  slot_count_ = 0;
}

void TSDBTableLocksFile::CheckOpen(CataloguedErr code) const {
  if (!file_.IsOpen()) SdbRaise(code);
}

void TSDBTableLocksFile::CheckSlot(int32_t slot) const {
  if (slot < 0 || slot >= slot_count_) SdbRaise(Err::kTableLockSlotBeyond);
}

int32_t TSDBTableLocksFile::GetLockID() const {
  CheckOpen(Err::kLocksFileClosedLockID);
  return file_.FirstPage();
}

bool TSDBTableLocksFile::LockFile() { return file_.LockFile(); }

bool TSDBTableLocksFile::UnlockFile() { return file_.UnlockFile(); }

bool TSDBTableLocksFile::LockTypeByte(int32_t slot, TSDBTableLockType type) {
  CheckOpen(Err::kLocksFileClosedLockType);
  CheckSlot(slot);
  if (type == TSDBTableLockType::kExclusive) return false;
  return file_.LockByte(TypeBytePosition(slot, type));
}

bool TSDBTableLocksFile::UnlockTypeByte(int32_t slot, TSDBTableLockType type) {
  CheckOpen(Err::kLocksFileClosedUnlockType);
  // A slot beyond N would name another slot's byte of the next type.
  CheckSlot(slot);
  if (type == TSDBTableLockType::kExclusive) return false;
  return file_.UnlockByte(TypeBytePosition(slot, type));
}

bool TSDBTableLocksFile::OthersHold(int32_t slot, int32_t first) {
  // Usually no slot holds the type at all: one question over every slot's byte answers that.
  // Only when some byte is held is `slot`'s own byte left out, in two questions around it.
  if (!file_.IsRegionLocked(first, slot_count_)) return false;
  return file_.IsRegionLocked(first, slot) ||
         file_.IsRegionLocked(first + slot + 1, slot_count_ - slot - 1);
}

bool TSDBTableLocksFile::IsTypeHeldByOthers(int32_t slot, TSDBTableLockType type) {
  CheckOpen(Err::kLocksFileClosedHeldByOthers);
  CheckSlot(slot);
  if (type == TSDBTableLockType::kExclusive) return false;
  return OthersHold(slot, TypeBytePosition(0, type));
}

bool TSDBTableLocksFile::CanLock(int32_t slot, TSDBTableLockType type) {
  for (int32_t i = 0; i < kTableLockTypeCount; ++i) {
    const auto held = static_cast<TSDBTableLockType>(i);
    if (LockBlocks(held, type) && IsTypeHeldByOthers(slot, held)) return false;
  }
  return true;
}

bool TSDBTableLocksFile::NothingInTheWay(int32_t slot, TSDBTableLockType type) {
  static_assert(BlockersFitOneQuestion(kMaxRegions));
  CheckOpen(Err::kLocksFileClosedHeldByOthers);
  CheckSlot(slot);
  // The other slots' bytes of each blocking type, on both sides of this slot's own byte (which
  // this handle may hold: a type that blocks itself).  A byte of this handle in a region
  // (another slot of this process) leaves the answer to the separate questions.
  TSDBInternalDBDirectAccessFile::Region regions[kMaxRegions];
  size_t count = 0;
  for (int32_t i = 0; i < kTableLockByteTypes && type != TSDBTableLockType::kExclusive; ++i) {
    const auto held = static_cast<TSDBTableLockType>(i);
    if (!LockBlocks(held, type)) continue;
    const int32_t first = TypeBytePosition(0, held);
    if (slot > 0) regions[count++] = {first, slot};
    if (slot + 1 < slot_count_) regions[count++] = {first + slot + 1, slot_count_ - slot - 1};
  }
  if (count > 0) {
    if (separate_questions_left_ > 0) {
      --separate_questions_left_;
    } else if (file_.FileLockAndRegionsFreeInOneQuestion(regions, count)) {
      return true;
    } else {
      separate_questions_left_ = kSeparateAfterMiss;
    }
  }
  return !IsFileLocked() && CanLock(slot, type);
}

bool TSDBTableLocksFile::LockRecordSlot(int32_t slot, const TSDBRecordID& record_id) {
  CheckOpen(Err::kLocksFileClosedLockRecord);
  CheckSlot(slot);
  if (!file_.LockByte(TypeBytePosition(slot, TSDBTableLockType::kRecord))) return false;
  uint8_t stored[TSDBStoredRecordID::kSize];
  TSDBStoredRecordID::Store(stored, record_id.PageNo, record_id.RecordNo);
  try {
    file_.DirectWriteBuffer(stored, sizeof stored, RecordIDPosition(slot));
  } catch (...) {
    // Without its id the byte would lock no record in others' eyes: let it go.
    (void)file_.UnlockByte(TypeBytePosition(slot, TSDBTableLockType::kRecord));
    throw;
  }
  return true;
}

bool TSDBTableLocksFile::UnlockRecordSlot(int32_t slot, const TSDBRecordID& record_id) {
  CheckOpen(Err::kLocksFileClosedUnlockRecord);
  CheckSlot(slot);
  return file_.UnlockByte(TypeBytePosition(slot, TSDBTableLockType::kRecord));
}

bool TSDBTableLocksFile::IsRecordLockedByOthers(int32_t slot, const TSDBRecordID& record_id) {
  CheckOpen(Err::kLocksFileClosedRecordLocked);
  CheckSlot(slot);
  const int32_t first = TypeBytePosition(0, TSDBTableLockType::kRecord);
  if (!OthersHold(slot, first)) return false;
  for (int32_t other = 0; other < slot_count_; ++other) {
    if (other == slot || !file_.IsByteLocked(first + other)) continue;
    uint8_t stored[TSDBStoredRecordID::kSize];
    file_.DirectReadBuffer(stored, sizeof stored, RecordIDPosition(other));
    if (TSDBStoredRecordID::PageNo(stored) == record_id.PageNo &&
        TSDBStoredRecordID::RecordNo(stored) == record_id.RecordNo)
      return true;
  }
  return false;
}

}  // namespace sdb
