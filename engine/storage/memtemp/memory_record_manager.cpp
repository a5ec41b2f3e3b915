/*
 * Keeps fixed-size records in one growing block addressed by slot, and marks deletions in a bitmap
 * instead of moving records. Inserting appends after the highest live slot, deleting sets a bit
 * and pulls the bounds inward, and reading or counting scans the bitmap. While the count is above
 * 0 both bounds are live slots; at 0 both are 0 and mean nothing, so the empty table must be ruled
 * out before relying on them.
 */
#include "engine/storage/memtemp/memory_record_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/memtemp/temporary_record_manager.h"

namespace sdb {

namespace {

// Bytes of a deletion bitmap of `capacity` slots, a bit each.
int64_t BitmapBytes(int64_t capacity) { return capacity / 8 + (capacity % 8 > 0 ? 1 : 0); }

}  // namespace

// A zero bit stands for a live slot, so the entry for byte value 5, with bits 0 and 2 set, is 6.
std::array<uint8_t, 256> TSDBMemoryRecordManager::MakeZeroBitTable() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int zeros = 0;
    for (int bit = 0; bit < 8; ++bit) zeros += (b >> bit & 1) == 0 ? 1 : 0;
    table[static_cast<size_t>(b)] = static_cast<uint8_t>(zeros);
  }
  return table;
}

const std::array<uint8_t, 256> TSDBMemoryRecordManager::kZeroBits = MakeZeroBitTable();

TSDBMemoryRecordManager::TSDBMemoryRecordManager(int32_t record_size, int32_t growth_step)
    : growth_step_(growth_step < 1 ? 1 : growth_step) {
  // Growth divides by the record size, so zero must never get past this point.
  if (record_size < 1)
    SdbRaiseFmt(Err::kMemoryRecordSizeInvalid, "Invalid record size = %d", {record_size});
  RecordSize = record_size;
}

TSDBMemoryRecordManager::~TSDBMemoryRecordManager() {
  TSDBTemporaryRecordManager::GiveBlock(records_);
}

void TSDBMemoryRecordManager::SetDeleted(int32_t id, bool deleted) {
  uint8_t& byte = bitmap_.data()[id >> 3];
  const auto mask = static_cast<uint8_t>(1u << (id & 7));
  byte = deleted ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// The count is tested first because an empty table still has bounds 0..0 and may have no bitmap,
// so slot 0 would otherwise pass the range test and read a missing byte.
bool TSDBMemoryRecordManager::IsLive(int32_t id) const {
  return record_count_ > 0 && id >= lowest_ && id <= highest_ && !IsDeleted(id);
}

const uint8_t* TSDBMemoryRecordManager::RecordAt(int32_t id) const {
  if (!IsLive(id)) return nullptr;
  return records_.data() + static_cast<int64_t>(id) * RecordSize;
}

void TSDBMemoryRecordManager::DeleteAllRecords(int32_t /*session_id*/) {
  record_count_ = 0;
  lowest_ = 0;
  highest_ = 0;
  ++stamp_;
  // The blocks stay for the records inserted next, every slot free again (a working table
  // emptied and filled again at each run, mostly with as many records: growing the blocks
  // anew costs the fill a copy per step and fresh pages); a very large one goes.
  if (capacity_ > 0 &&
      int64_t{capacity_} * RecordSize <= TSDBTemporaryRecordManager::kKeptBlockBytes) {
    std::memset(bitmap_.data(), 0, static_cast<size_t>(BitmapBytes(capacity_)));
    return;
  }
  capacity_ = 0;
  records_.Reset();
  bitmap_.Reset();
}

bool TSDBMemoryRecordManager::InsertRecord(int32_t /*session_id*/, const uint8_t* buffer,
                                           TSDBRecordID& record_id) {
  try {
    const int32_t id = record_count_ > 0 ? highest_ + 1 : 0;
    if (id < 0) return false;  // the slot numbers are exhausted
    // With a growth step of 1000 and no pool block, the capacity runs 0, 1000, 2000, 3000, 4500.
    if (id >= capacity_) {
      // Half the capacity at least: a fixed step would copy the block again and again as a
      // large table grows (quadratic in its size).
      // One block holds at most 2^31 - 1 bytes.
      int64_t capacity =
          std::min<int64_t>(int64_t{capacity_} + std::max<int64_t>(growth_step_, capacity_ / 2),
                            INT32_MAX / RecordSize);
      // The cap can leave no room for the new slot; refusing here changes neither block.
      if (capacity <= id) return false;
      constexpr int64_t kFullBlock = TSDBTemporaryRecordManager::kBlockBytes;
      MemBlock full;
      // The slot wanted here equals the present capacity, so requiring a full block to hold more
      // slots than that guarantees room for it and for the records copied over.
      if (capacity * RecordSize > TSDBTemporaryRecordManager::kFirstBlockToPoolBytes &&
          int64_t{capacity_} * RecordSize < kFullBlock && kFullBlock / RecordSize > capacity_) {
        full = TSDBTemporaryRecordManager::TakeFullBlock();
        if (full.data() != nullptr) capacity = kFullBlock / RecordSize;
      }
      const int64_t bytes = capacity * RecordSize;
      const auto bitmap_bytes = static_cast<int32_t>(BitmapBytes(capacity));
      // Both blocks grow before the capacity changes: a failure leaves the table as it was.
      bitmap_.Resize(bitmap_bytes, /*zero=*/true);
      if (full.data() != nullptr) {
        if (capacity_ > 0)
          std::memcpy(full.data(), records_.data(),
                      static_cast<size_t>(int64_t{capacity_} * RecordSize));
        records_ = std::move(full);
      } else {
        records_.Resize(static_cast<int32_t>(bytes));
      }
      capacity_ = static_cast<int32_t>(capacity);
    }
    std::memcpy(records_.data() + static_cast<int64_t>(id) * RecordSize, buffer,
                static_cast<size_t>(RecordSize));
    // The slot may carry a set bit from an earlier delete: after the highest record goes, its
    // number is given out again, and an emptied table restarts at 0. Left set, the bit would hide
    // the new record.
    SetDeleted(id, false);
    if (record_count_ == 0) {
      lowest_ = id;
      highest_ = id;
    } else {
      if (id < lowest_) lowest_ = id;
      if (id > highest_) highest_ = id;
    }
    ++record_count_;
    ++stamp_;
    record_id.PageNo = id;
    record_id.RecordNo = 0;
    return true;
  } catch (...) {
    // A failure while the blocks grow, such as lack of memory, is reported as a refusal, with
    // record_id untouched.
    return false;
  }
}

bool TSDBMemoryRecordManager::UpdateRecord(int32_t /*session_id*/, const uint8_t* buffer,
                                           const TSDBRecordID& record_id) {
  const int32_t id = record_id.PageNo;
  if (record_count_ == 0 || id < lowest_ || id > highest_) return false;
  std::memcpy(records_.data() + static_cast<int64_t>(id) * RecordSize, buffer,
              static_cast<size_t>(RecordSize));
  ++stamp_;
  return true;
}

bool TSDBMemoryRecordManager::DeleteRecord(int32_t /*session_id*/,
                                           const TSDBRecordID& record_id) {
  const int32_t id = record_id.PageNo;
  if (record_count_ == 0 || id < lowest_ || id > highest_ || IsDeleted(id)) return false;
  SetDeleted(id, true);
  --record_count_;
  if (record_count_ == 0) {
    lowest_ = 0;
    highest_ = 0;
  } else {
    // Each bound must land on a live slot again. With slots 0, 1 and 4 live, deleting 4 walks back
    // over 3 and 2 and sets the highest to 1, so the next insert takes slot 2.
    if (id == lowest_) {
      int32_t next = id;
      if (NavigateFromRecord(grmNext, next) == grrRecord) lowest_ = next;
    }
    if (id == highest_) {
      int32_t prior = id;
      if (NavigateFromRecord(grmPrior, prior) == grrRecord) highest_ = prior;
    }
  }
  // From now on a slot number no longer gives the position, so both physical-number methods must
  // count bits.
  no_deletions_ = false;
  ++stamp_;
  return true;
}

// Needs a table with records, which GetRecord checks: the lowest slot is then live and no bitmap
// test is needed. The flag is cleared only when a record is found.
TSDBGetRecordResult TSDBMemoryRecordManager::NavigateFromBOF(TSDBGetRecordMode mode, int32_t& id,
                                                             bool& bof) const {
  switch (mode) {
    case grmNext:
      id = lowest_;
      bof = false;
      return grrRecord;
    case grmPrior:
      return grrBOF;
    default:
      return grrNotFound;
  }
}

TSDBGetRecordResult TSDBMemoryRecordManager::NavigateFromEOF(TSDBGetRecordMode mode, int32_t& id,
                                                             bool& eof) const {
  switch (mode) {
    case grmPrior:
      id = highest_;
      eof = false;
      return grrRecord;
    case grmNext:
      return grrEOF;
    default:
      return grrNotFound;
  }
}

TSDBGetRecordResult TSDBMemoryRecordManager::NavigateFromRecord(TSDBGetRecordMode mode,
                                                                int32_t& id) const {
  if (mode == grmCurrent)
    return id > highest_ || id < lowest_ || IsDeleted(id) ? grrNotFound : grrRecord;
  if (mode == grmNext) {
    // Returning at the last slot of the block also keeps id + 1 below from overflowing.
    if (id >= capacity_ - 1) return grrEOF;
    // A position below the lowest (a deleted record's id) continues from the lowest.
    int32_t at = id < lowest_ ? lowest_ : id + 1;
    while (at <= highest_ && at < capacity_) {
      if (!IsDeleted(at)) {
        id = at;
        return grrRecord;
      }
      ++at;
    }
    return grrEOF;
  }
  if (id < 1) return grrBOF;
  int32_t at = id > highest_ ? highest_ : id - 1;
  while (at >= lowest_) {
    if (!IsDeleted(at)) {
      id = at;
      return grrRecord;
    }
    --at;
  }
  return grrBOF;
}

void TSDBMemoryRecordManager::GetRecord(int32_t /*session_id*/, TSDBGetRecordRequest& request) {
  if (record_count_ == 0) {
    request.Result = grrEOF;
    return;
  }
  // The steps move a local copy, so RecordID keeps its old position unless a record was found and
  // copied.
  int32_t id = request.RecordID.PageNo;
  TSDBGetRecordResult result;
  if (request.BOF)
    result = NavigateFromBOF(request.Mode, id, request.BOF);
  else if (request.EOF_)
    result = NavigateFromEOF(request.Mode, id, request.EOF_);
  else
    result = NavigateFromRecord(request.Mode, id);
  request.Result = result;
  if (result != grrRecord) return;
  if (request.Buffer == nullptr || id < 0 || id >= capacity_) SdbRaise(Err::kMemoryRecordRetrieve);
  std::memcpy(request.Buffer, records_.data() + static_cast<int64_t>(id) * RecordSize,
              static_cast<size_t>(RecordSize));
  request.RecordID.PageNo = id;
  request.RecordID.RecordNo = 0;
}

int TSDBMemoryRecordManager::CompareRecordIDs(const TSDBRecordID& id1, const TSDBRecordID& id2) {
  return id1.PageNo < id2.PageNo ? -1 : id1.PageNo > id2.PageNo ? 1 : 0;
}

int64_t TSDBMemoryRecordManager::EstimateRecordNo(int32_t /*session_id*/,
                                                  const TSDBRecordID& record_id) {
  const int32_t id = record_id.PageNo;
  if (record_count_ == 0 || id < lowest_ || id > highest_) return -1;
  if (record_count_ == 1) return 1;
  // Gaps are not looked up, so this is an estimate. With slots 0..9 all live, slot 4 gives 0.4 * 9
  // = 3.6, rounded to 4, and answers 5; slot 5 gives 4.5, rounded to the even 4, and also answers
  // 5.
  const long double share =
      static_cast<long double>(id - lowest_) / static_cast<long double>(record_count_);
  return static_cast<int64_t>(std::nearbyint(share * (highest_ - lowest_))) + 1;
}

int32_t TSDBMemoryRecordManager::PhysicalRecNoToID(int64_t n) const {
  if (n < 0 || n >= record_count_) return -1;
  if (no_deletions_) return static_cast<int32_t>(n);
  // Whole bytes are skipped by their live count. With slots 0..9 used and 1 and 3 deleted, byte 0
  // holds 6 live slots; for n = 6 it is passed over and slot 8, the first live one in byte 1, is
  // the answer.
  const uint8_t* bits = bitmap_.data();
  const auto bytes = static_cast<int32_t>(BitmapBytes(capacity_));
  int64_t before = 0;  // live slots in the bytes before `byte`
  for (int32_t byte = 0; byte < bytes; ++byte) {
    const int32_t base = byte * 8;
    const int64_t here = kZeroBits[bits[byte]];
    if (before + here > n) {
      // The answer lies in this byte; slots above the highest id may read as live: skip them.
      for (int32_t bit = 0; bit < 8; ++bit) {
        const int32_t slot = base + bit;
        if (slot > highest_) break;
        if (!IsDeleted(slot)) {
          if (before == n) return slot;
          ++before;
        }
      }
      return -1;
    }
    before += here;
  }
  return -1;
}

// Counts from 1, while PhysicalRecNoToID takes a number from 0: with 1 and 3 deleted, slot 8
// answers 7 and number 6 leads back to it. A deleted slot gets the count of live ones before it,
// so slot 3 answers 2.
int64_t TSDBMemoryRecordManager::IDToPhysicalRecNo(int32_t id) const {
  if (id < 0 || id >= capacity_) return -1;
  if (no_deletions_) return int64_t{id} + 1;
  const uint8_t* bits = bitmap_.data();
  int64_t live = 0;
  for (int32_t byte = 0; byte < id / 8; ++byte) live += kZeroBits[bits[byte]];
  for (int32_t slot = (id / 8) * 8; slot <= id; ++slot) live += IsDeleted(slot) ? 0 : 1;
  return live;
}

}  // namespace sdb
