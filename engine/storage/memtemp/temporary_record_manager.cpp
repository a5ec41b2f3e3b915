#include "engine/storage/memtemp/temporary_record_manager.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

// The full memory blocks given back by the managers, for the next to take.
class TBlockPool {
 public:
  // A kept block (its bytes those of an earlier table's records), or none.
  MemBlock Take() {
    if (MemoryManager().MemoryLimit() != 0) return {};
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.empty()) return {};
    MemBlock block = std::move(blocks_.back());
    blocks_.pop_back();
    return block;
  }
  // Kept when a full block and the pool has room, else freed.
  void Give(MemBlock& block) {
    if (block.data() == nullptr) return;
    if (MemoryManager().MemoryLimit() == 0 &&
        block.size() == TSDBTemporaryRecordManager::kBlockBytes) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (static_cast<int64_t>(blocks_.size() + 1) * TSDBTemporaryRecordManager::kBlockBytes <=
          TSDBTemporaryRecordManager::kPooledBlocksBytes) {
        blocks_.push_back(std::move(block));
        return;
      }
    }
    block.Reset();
  }
  int64_t Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int64_t>(blocks_.size()) * TSDBTemporaryRecordManager::kBlockBytes;
  }
  void Release() {
    std::vector<MemBlock> gone;
    std::lock_guard<std::mutex> lock(mutex_);
    gone.swap(blocks_);
  }

 private:
  std::mutex mutex_;
  std::vector<MemBlock> blocks_;
};

// Never destroyed: managers destroyed at exit still give their blocks back.
TBlockPool& Pool() {
  static TBlockPool* pool = new TBlockPool();
  return *pool;
}

}  // namespace

int64_t TSDBTemporaryRecordManager::PooledBlocksBytes() { return Pool().Bytes(); }

void TSDBTemporaryRecordManager::ReleasePooledBlocks() { Pool().Release(); }

MemBlock TSDBTemporaryRecordManager::TakeFullBlock() {
  if (MemoryManager().MemoryLimit() != 0) return {};
  MemBlock block = Pool().Take();
  if (block.data() != nullptr) return block;
  try {
    // Refused, the caller grows its block to its records' size as it would without the pool.
    return MemBlock(kBlockBytes);
  } catch (...) {
    return {};
  }
}

void TSDBTemporaryRecordManager::GiveBlock(MemBlock& block) { Pool().Give(block); }

TSDBTemporaryRecordManager::~TSDBTemporaryRecordManager() { GiveBackBlocks(); }

void TSDBTemporaryRecordManager::GiveBackBlocks() {
  for (MemBlock& chunk : chunks_) Pool().Give(chunk);
  chunks_.clear();
  Pool().Give(memory_);
  memory_.Reset();
  capacity_ = 0;
}

TSDBTemporaryRecordManager::TSDBTemporaryRecordManager(int32_t record_size, bool in_memory_only,
                                                       int32_t growth_step,
                                                       int32_t write_buffer_size)
    : memory_limit_(0),
      in_memory_only_(in_memory_only),
      growth_step_(growth_step < 1 ? 1 : growth_step),
      write_buffer_size_(write_buffer_size < 1 ? 1 : write_buffer_size) {
  if (record_size < 1)
    SdbRaiseFmt(Err::kTempRecordSizeInvalid, "Invalid record size = %d", {record_size});
  RecordSize = record_size;
  memory_limit_ = MemoryManager().GetFreeMemorySize() / 10 / record_size;
  // One memory block cannot pass 2^31 - 1 bytes; beyond that records spill (unless in
  // memory only, where inserts then fail).
  memory_limit_ = std::min<int64_t>(memory_limit_, INT32_MAX / record_size);
  // The write buffer is one block too: it holds as many records as fit it, never more.
  write_buffer_size_ = std::max(1, std::min(write_buffer_size_, INT32_MAX / record_size));
  write_buffer_ = MemBlock(write_buffer_size_ * record_size);
  // Blocks of a few large pages; a record larger than that is a block of its own.  The
  // first growth step always fits the first block.
  chunk_records_ = std::max<int64_t>({1, kBlockBytes / record_size, FirstStep()});
}

int64_t TSDBTemporaryRecordManager::FirstStep() const {
  // The first block holds a few records (a working table of a dozen rows, made and dropped at
  // every statement, never asks the allocator for a growth step of wide records).
  constexpr int64_t kFirstBlockBytes = 16 * 1024;
  return std::min<int64_t>(growth_step_, std::max<int64_t>(16, kFirstBlockBytes / RecordSize));
}

void TSDBTemporaryRecordManager::DeleteAllRecords(int32_t /*session_id*/) {
  record_count_ = 0;
  buffered_ = 0;
  // The block stays for the records inserted next (a working table emptied and filled again
  // each run, mostly with as many records: giving it back and growing it again costs the
  // fill a copy per growth step and the allocator a trim); the records past in_memory_ are
  // never read.  So does the first step's block, whatever its size: the next first record
  // would make it again (a kept lookup's one-row result of wide rows, at every run).  A block
  // grown beyond it goes when very large.
  if (capacity_ > growth_step_ && capacity_ * RecordSize > kKeptBlockBytes) GiveBackBlocks();
  in_memory_ = 0;
  file_.reset();
  ++stamp_;
}

bool TSDBTemporaryRecordManager::InsertRecord(int32_t /*session_id*/, const uint8_t* buffer,
                                              TSDBRecordID& record_id) {
  try {
    if (record_count_ >= (int64_t{1} << 48) - 1) return false;
    if (in_memory_ < capacity_ ||
        ((in_memory_only_ || capacity_ < memory_limit_) && AddMemoryRoom())) {
      std::memcpy(MemoryRecord(in_memory_), buffer, static_cast<size_t>(RecordSize));
      ++in_memory_;
    } else if (in_memory_only_ || capacity_ < memory_limit_) {
      return false;
    } else {
      if (!file_) file_ = TSDBFileStream::CreateTemporary();
      // The buffer goes to the file when full (and before any read from the file), so a run
      // of spilled inserts costs one write per buffer rather than one per record.
      if (buffered_ == write_buffer_size_) FlushWriteBuffer();
      std::memcpy(write_buffer_.data() + int64_t{buffered_} * RecordSize, buffer,
                  static_cast<size_t>(RecordSize));
      ++buffered_;
    }
    record_id = NumberToID(static_cast<uint64_t>(record_count_));
    ++record_count_;
    ++stamp_;
    return true;
  } catch (...) {
    return false;
  }
}

bool TSDBTemporaryRecordManager::AddMemoryRoom() {
  int64_t capacity;
  if (capacity_ < chunk_records_) {
    // The first block doubles up to the growth step, then grows by half its capacity at
    // least (a fixed step would copy it again and again), up to a full block.
    const int64_t step =
        capacity_ == 0
            ? FirstStep()
            : std::max<int64_t>(std::min<int64_t>(growth_step_, capacity_), capacity_ / 2);
    capacity = std::min(capacity_ + step, chunk_records_);
  } else {
    capacity = capacity_ + chunk_records_;
  }
  if (!in_memory_only_) capacity = std::min(capacity, memory_limit_);
  // The memory never holds more than 2^31 - 1 bytes of records (beyond, records spill, or an
  // insert into a table kept in memory only fails).
  capacity = std::min<int64_t>(capacity, INT32_MAX / RecordSize);
  if (capacity <= in_memory_) return false;
  // Full blocks are the pool's size (the records of one fill no more than it), had from it
  // where it holds one; a block cut short by the memory limit is made to its records.
  const bool whole_blocks =
      UsesPoolBlocks() && (in_memory_only_ || memory_limit_ >= chunk_records_);
  if (capacity_ < chunk_records_) {
    if (whole_blocks && capacity * RecordSize > kFirstBlockToPoolBytes) {
      // With none pooled, a whole block all the same (without a memory limit, which would
      // count all of it): a block grown to its records' size goes back to the system at the
      // end, and the next fill of a table this size faults in fresh pages again; a whole one
      // goes to the pool with its pages.  Its pages are touched as records come.
      MemBlock pooled = TakeFullBlock();
      if (pooled.data() != nullptr) {
        if (in_memory_ > 0)
          std::memcpy(pooled.data(), memory_.data(), static_cast<size_t>(in_memory_ * RecordSize));
        memory_ = std::move(pooled);
        capacity_ = chunk_records_;
        return true;
      }
    }
    memory_.Resize(whole_blocks && capacity == chunk_records_
                       ? kBlockBytes
                       : static_cast<int32_t>(capacity * RecordSize));
  } else if (whole_blocks && capacity - capacity_ == chunk_records_) {
    MemBlock pooled = Pool().Take();
    chunks_.push_back(pooled.data() != nullptr ? std::move(pooled) : MemBlock(kBlockBytes));
  } else {
    chunks_.emplace_back(static_cast<int32_t>((capacity - capacity_) * RecordSize));
  }
  capacity_ = capacity;
  return true;
}

void TSDBTemporaryRecordManager::FlushWriteBuffer() {
  if (buffered_ == 0) return;
  if (buffered_ > write_buffer_size_)
    SdbRaiseFmt(Err::kTempRecordCountInvalid, "Invalid record count = %d. Limit is %d",
                {buffered_, write_buffer_size_});
  const int64_t offset = (record_count_ - memory_limit_ - buffered_) * RecordSize;
  SeekStreamChecked(*file_, Err::kTempRecordFlushSeek, offset);
  const int32_t bytes = buffered_ * RecordSize;
  if (file_->Write(write_buffer_.data(), bytes) != bytes) SdbRaise(Err::kTempRecordWrite);
  buffered_ = 0;
}

bool TSDBTemporaryRecordManager::RemoveLastRecord() {
  if (record_count_ == 0) return false;
  if (IsMemoryRecord(record_count_ - 1))
    --in_memory_;
  else if (buffered_ > 0)
    --buffered_;
  // else it reached the file already: the next spilled record is written over it.
  --record_count_;
  ++stamp_;
  return true;
}

void TSDBTemporaryRecordManager::ReadFromFile(int64_t number, uint8_t* buffer) {
  FlushWriteBuffer();
  SeekStreamChecked(*file_, Err::kTempRecordReadSeek, (number - memory_limit_) * RecordSize);
  ReadStreamChecked(buffer, RecordSize, *file_, Err::kTempRecordRead);
}

void TSDBTemporaryRecordManager::GetRecord(int32_t /*session_id*/,
                                           TSDBGetRecordRequest& request) {
  if (record_count_ == 0) {
    request.Result = grrEOF;
    return;
  }
  auto number = static_cast<int64_t>(IDToNumber(request.RecordID));
  TSDBGetRecordResult result = grrRecord;
  if (request.BOF) {
    if (request.Mode == grmNext) {
      number = 0;
      request.BOF = false;
    } else {
      result = request.Mode == grmPrior ? grrBOF : grrNotFound;
    }
  } else if (request.EOF_) {
    if (request.Mode == grmPrior) {
      number = record_count_ - 1;
      request.EOF_ = false;
    } else {
      result = request.Mode == grmNext ? grrEOF : grrNotFound;
    }
  } else if (request.Mode == grmCurrent) {
    if (number >= record_count_) result = grrNotFound;
  } else if (request.Mode == grmNext) {
    if (number >= record_count_ - 1)
      result = grrEOF;
    else
      ++number;
  } else {
    if (number < 1)
      result = grrBOF;
    else
      --number;
  }
  request.Result = result;
  if (result != grrRecord) return;
  if (IsMemoryRecord(number)) {
    if (request.Buffer == nullptr || number >= in_memory_) SdbRaise(Err::kTempRecordRetrieve);
    std::memcpy(request.Buffer, MemoryRecord(number), static_cast<size_t>(RecordSize));
  } else {
    if (request.Buffer == nullptr || !file_) SdbRaise(Err::kTempRecordRetrieve);
    ReadFromFile(number, request.Buffer);
  }
  request.RecordID = NumberToID(static_cast<uint64_t>(number));
}

int TSDBTemporaryRecordManager::CompareRecordIDs(const TSDBRecordID& id1,
                                                 const TSDBRecordID& id2) {
  const uint64_t a = IDToNumber(id1);
  const uint64_t b = IDToNumber(id2);
  return a < b ? -1 : a > b ? 1 : 0;
}

int64_t TSDBTemporaryRecordManager::EstimateRecordNo(int32_t /*session_id*/,
                                                     const TSDBRecordID& record_id) {
  const auto number = static_cast<int64_t>(IDToNumber(record_id));
  return number < record_count_ ? number + 1 : -1;
}

}  // namespace sdb
