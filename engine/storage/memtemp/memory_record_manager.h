// TSDBMemoryRecordManager: the records of one memory table, in one contiguous block of slots.
//
// Slot n starts at n * RecordSize of the record block.  A record's id is {slot, 0}; its record
// number (for record bitmaps) is the slot.  New records go to highest id + 1 (slot 0 when the
// table is empty): deleted slots below the highest are never reused, so storage order is
// insertion order.  The block and the deleted bitmap grow by the growth step, or by half their
// capacity when that is more.
//
// Deleted bitmap: slot n is bit n % 8 of byte n / 8 (least significant first).  For slots up to
// the highest id 1 = deleted, 0 = live; bits above the highest id mean nothing.
//
// Physical record numbers (1-based, live records in slot order) are slot + 1 until the first
// delete, then counted through the bitmap.
//
// A block that would grow past 1 MB becomes a full block of the temporary tables' pool at once
// (TSDBTemporaryRecordManager::TakeFullBlock) while it fits one, and goes back to the pool with
// the manager: a working table made and dropped by every window, or emptied and filled at every
// run, then finds its pages faulted in already.
//
// Insert, update and delete report refusal as false and never raise.  Callers hold the
// database object's lock; the manager has no lock of its own.
#pragma once

#include <array>
#include <cstdint>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/table/base_record_manager.h"

namespace sdb {

class TSDBMemoryRecordManager : public TSDBBaseRecordManager {
 public:
  // Raises Err::kMemoryRecordSizeInvalid for a record size below 1.  A growth step below 1 counts
  // as 1.
  TSDBMemoryRecordManager(int32_t record_size, int32_t growth_step);
  // A full block goes back to the pool.
  ~TSDBMemoryRecordManager() override;

  // Count, lowest and highest id 0; the blocks kept with every slot free (capacity as it
  // was) up to 16 MB of records, else freed (capacity 0).  The no-deletions flag keeps its
  // value.
  void DeleteAllRecords(int32_t session_id) override;
  // Stores the buffer in slot highest + 1 (0 when empty); record_id := {slot, 0}.
  bool InsertRecord(int32_t session_id, const uint8_t* buffer, TSDBRecordID& record_id) override;
  // Overwrites slot PageNo when it lies within lowest..highest (the deleted bit is not
  // consulted, as the engine always has; the table checks liveness before).
  bool UpdateRecord(int32_t session_id, const uint8_t* buffer,
                    const TSDBRecordID& record_id) override;
  // False when empty, outside lowest..highest or already deleted.
  bool DeleteRecord(int32_t session_id, const TSDBRecordID& record_id) override;
  // Storage-order navigation; an empty table answers grrEOF for every mode.  On grrRecord the
  // record is copied into request.Buffer (required).  Raises Err::kMemoryRecordRetrieve when that
  // copy fails.
  void GetRecord(int32_t session_id, TSDBGetRecordRequest& request) override;
  int CompareRecordIDs(const TSDBRecordID& id1, const TSDBRecordID& id2) override;
  // -1 when empty or outside lowest..highest; 1 with one record; else
  // Round((id - lowest) / count * (highest - lowest)) + 1 (ties to even).
  int64_t EstimateRecordNo(int32_t session_id, const TSDBRecordID& record_id) override;

  // Navigation steps (a TSDBGetRecordResult; `id` moves to the found slot).
  TSDBGetRecordResult NavigateFromBOF(TSDBGetRecordMode mode, int32_t& id, bool& bof) const;
  TSDBGetRecordResult NavigateFromEOF(TSDBGetRecordMode mode, int32_t& id, bool& eof) const;
  TSDBGetRecordResult NavigateFromRecord(TSDBGetRecordMode mode, int32_t& id) const;
  // The slot of the 0-based n-th live record; -1 when n < 0 or n >= count.
  int32_t PhysicalRecNoToID(int64_t n) const;
  // The 1-based position of slot `id` among the live slots 0..id; -1 when id >= capacity.
  int64_t IDToPhysicalRecNo(int32_t id) const;

  // True when slot `id` (0 <= id <= highest) holds a live record.
  bool IsLive(int32_t id) const;
  // The stored bytes of a live slot, or null.  Valid until the next insert.
  const uint8_t* RecordAt(int32_t id) const;

  int32_t Capacity() const { return capacity_; }
  int32_t LowestID() const { return lowest_; }
  int32_t HighestID() const { return highest_; }
  bool NoDeletions() const { return no_deletions_; }

 private:
  bool IsDeleted(int32_t id) const {
    return (bitmap_.data()[id >> 3] >> (id & 7) & 1) != 0;
  }
  void SetDeleted(int32_t id, bool deleted);
  static std::array<uint8_t, 256> MakeZeroBitTable();

  MemBlock records_;       // capacity * RecordSize bytes
  MemBlock bitmap_;        // deleted bits
  int32_t capacity_ = 0;   // slots the record block holds
  int32_t growth_step_;
  int32_t lowest_ = 0;
  int32_t highest_ = 0;
  bool no_deletions_ = true;  // set back never: only a fresh manager has it
  static const std::array<uint8_t, 256> kZeroBits;  // live records a bitmap byte stands for
};

}  // namespace sdb
