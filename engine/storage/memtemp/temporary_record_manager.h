// TSDBTemporaryRecordManager: the records of one temporary table, appended and never changed.
//
// Record numbers run from 0 in insertion order; a record's id holds its number as a 48-bit
// unsigned value (PageNo the low 32 bits, RecordNo the high 16).  Records below the memory
// limit live in memory blocks of about 8 MB each (record n at (n mod a block's records) *
// RecordSize in block n / a block's records); the others go to a private
// temporary file at (n - limit) * RecordSize.  The limit is fixed at creation: a tenth of the
// free memory (TSDBMemoryManager::GetFreeMemorySize) divided by the record size; in-memory-only
// managers have none and never make a file.
//
// The temporary file holds table data unencrypted, even for an encrypted database: it is
// created private (mode 0600) and removed from its folder at once (TSDBFileStream::
// CreateTemporary), so no other process can open it and nothing is left after a crash.
//
// Spilled inserts go through a write buffer that reaches the file when it is full or before
// the next read from the file.
//
// A full memory block is had from, and given back to, a pool the process keeps for the next
// large table (a window's result filled again and again, a new window's the same): a block
// the kernel hands out afresh costs it a clearing of every page, a fault each, at every fill.
// The pool keeps a bounded number of blocks (kPooledBlocksBytes) and none while the memory
// manager has a limit; what passes the bound goes back to the system.
//
// Insert reports failure as false (never raises); update and delete always answer false.
// Callers hold the database object's lock; the manager has no lock of its own (the pool has
// its own).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/streams/file_stream.h"
#include "engine/storage/table/base_record_manager.h"

namespace sdb {

class TSDBTemporaryRecordManager : public TSDBBaseRecordManager {
 public:
  // Raises Err::kTempRecordSizeInvalid for a record size below 1.  A write buffer size of 0 counts
  // as 1; a growth step below 1 as 1.
  TSDBTemporaryRecordManager(int32_t record_size, bool in_memory_only, int32_t growth_step,
                             int32_t write_buffer_size);
  // The full memory blocks go to the pool.
  ~TSDBTemporaryRecordManager() override;

  // A full memory block's bytes, and the most the pool keeps of them.
  static constexpr int32_t kBlockBytes = int32_t{8} << 20;
  // A first block is a full one at once when it would grow past this (its records so far
  // copied over): growing it step by step to a full block faults in fresh pages all the way.
  static constexpr int64_t kFirstBlockToPoolBytes = int64_t{1} << 20;
  // The most an emptied table keeps of its blocks for its next fill (a MEMORY table's too).
  static constexpr int64_t kKeptBlockBytes = int64_t{16} << 20;
  static constexpr int64_t kPooledBlocksBytes = int64_t{64} << 20;
  // The bytes of the blocks the pool holds now.
  static int64_t PooledBlocksBytes();
  // Every pooled block back to the system.
  static void ReleasePooledBlocks();
  // A full block for another store of records (a MEMORY table's): a pooled one, else a fresh
  // one; none while the memory manager has a limit.  GiveBlock hands it back (a block of
  // another size is freed).
  static MemBlock TakeFullBlock();
  static void GiveBlock(MemBlock& block);

  // Count and buffered records 0; the memory blocks kept for the next fill up to 16 MB (or
  // the first step's block), else given to the pool (or freed); the file closed (and so
  // deleted).
  void DeleteAllRecords(int32_t session_id) override;
  bool InsertRecord(int32_t session_id, const uint8_t* buffer, TSDBRecordID& record_id) override;
  bool UpdateRecord(int32_t, const uint8_t*, const TSDBRecordID&) override { return false; }
  bool DeleteRecord(int32_t, const TSDBRecordID&) override { return false; }
  // Result 2 for every request on an empty table.  On grrRecord the record is copied into
  // request.Buffer (required).  Raises Err::kTempRecordRetrieve when a memory copy fails,
  // kTempRecordReadSeek when the file position cannot be reached, kTempRecordRead on a short
  // read, and the write buffer's errors.
  void GetRecord(int32_t session_id, TSDBGetRecordRequest& request) override;
  int CompareRecordIDs(const TSDBRecordID& id1, const TSDBRecordID& id2) override;
  // number + 1 below the record count, else -1.
  int64_t EstimateRecordNo(int32_t session_id, const TSDBRecordID& record_id) override;

  // Writes the buffered records to the file.  Raises Err::kTempRecordCountInvalid for more than
  // the buffer holds, kTempRecordFlushSeek when the position cannot be reached,
  // kTempRecordWrite on a short write.
  void FlushWriteBuffer();
  // Takes back the record stored last (its keys could not be indexed): the next insert gets
  // its number again.  False on an empty table.  Never raises.
  bool RemoveLastRecord();

  static uint64_t IDToNumber(const TSDBRecordID& id) {
    return static_cast<uint32_t>(id.PageNo) | (uint64_t{id.RecordNo} << 32);
  }
  static TSDBRecordID NumberToID(uint64_t number) {
    TSDBRecordID id;
    id.PageNo = static_cast<int32_t>(static_cast<uint32_t>(number));
    id.RecordNo = static_cast<uint16_t>(number >> 32);
    return id;
  }

  int64_t MemoryLimit() const { return memory_limit_; }
  // Replaces the limit fixed at creation (tests spill with a few records).  REQUIRES: no
  // record stored yet.
  void SetMemoryLimit(int64_t records) { memory_limit_ = records < 0 ? 0 : records; }
  bool InMemoryOnly() const { return in_memory_only_; }
  // The temporary file, null until the first record beyond the memory limit.
  TSDBFileStream* File() const { return file_.get(); }

 private:
  bool IsMemoryRecord(int64_t number) const {
    return in_memory_only_ || number < memory_limit_;
  }
  // Where record `number` (below the memory capacity) lies.
  uint8_t* MemoryRecord(int64_t number) const {
    if (number < chunk_records_) return memory_.data() + number * RecordSize;
    return chunks_[static_cast<size_t>(number / chunk_records_ - 1)].data() +
           (number % chunk_records_) * RecordSize;
  }
  // Room for at least one more record in memory: the first block grown, or a further block.
  // False where the memory limit allows none.
  bool AddMemoryRoom();
  // A full block's records fit one pool block.
  bool UsesPoolBlocks() const { return chunk_records_ * RecordSize <= kBlockBytes; }
  // The memory blocks to the pool (those of its size) or freed; capacity 0.
  void GiveBackBlocks();
  // The records of the first block's first size.
  int64_t FirstStep() const;
  void ReadFromFile(int64_t number, uint8_t* buffer);

  int64_t memory_limit_;      // records kept in memory at most
  bool in_memory_only_;
  // The records in memory: the first block, grown from a few records up to chunk_records_,
  // then further blocks of chunk_records_ each (the last may hold fewer, at the memory
  // limit).  Records never move once stored: a block that grew large would be copied at each
  // step, or moved by the kernel to pages that, on some systems, cost a trap at the first
  // read of every one of them.
  MemBlock memory_;
  std::vector<MemBlock> chunks_;
  int64_t chunk_records_ = 1;  // records of a full block
  int64_t capacity_ = 0;       // records the blocks hold
  int64_t in_memory_ = 0;      // records stored in the memory blocks
  int32_t growth_step_;
  std::unique_ptr<TSDBFileStream> file_;
  MemBlock write_buffer_;     // write_buffer_size * RecordSize bytes
  int32_t write_buffer_size_;
  int32_t buffered_ = 0;      // records waiting in the write buffer
};

}  // namespace sdb
