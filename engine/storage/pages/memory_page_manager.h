// TSDBMemoryPageManager: page storage in process memory, for the memory engine's tables and
// the temporary engine.
//
// Pages are 4096 bytes without a page header.  Every page number has one zero-filled
// 4096-byte buffer of the store; a page object read from the store points straight at that
// buffer without owning it, so a change made through it is in the store at once (the memory
// engine takes no part in rollback).  A page whose buffer was enlarged owns a copy, which
// InternalWrite copies back, the page then pointing at the store again.  Buffers of removed
// pages stay allocated and serve the number again.  Page numbers in use are kept in allocation
// bits; the first free number is reused.
//
// Image (SaveToStream / LoadFromStream), little-endian:
//   4 bytes  capacity (page numbers the allocation bits cover)
//   4 bytes  highest page number handed out
//   4 bytes  growth step
//   2 bytes  page size
//   2 bytes  page header size
//   4 bytes  page count
//   the allocation bits in TSDBBitsArray's stream form
//   capacity x page size bytes: the page buffers in page-number order
// A short write or read raises the item's Err::kPageImageWrite... / kPageImageRead... code.  A
// loaded image is checked before it replaces anything: a value that cannot belong to a memory
// page store raises the read code of that value with "Invalid page manager image".  Every size
// an image claims is bounded by what an image can hold (kMaxCapacity page numbers, so that the
// image stays below 2^31 bytes), and the stream must hold the allocation bits and pages it
// claims before anything is allocated for them.
//
// Errors: Err::kAddPageAllocated when the number to hand out is already allocated;
// Err::kMemoryPageReadUnallocated reading and kMemoryPageWriteUnallocated writing a page number
// that is not allocated; Err::kMemoryPageStoreFull when all kMaxCapacity numbers are in use.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/core/bits_array.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/pages/page_manager.h"

namespace sdb {

class TSDBMemoryPageManager : public TSDBPageManager {
 public:
  static constexpr int32_t kPageSize = 4096;
  static constexpr int32_t kGrowthStep = 50;
  // Image bytes before the allocation bits' bytes: the 20-byte header and the bits' counts.
  static constexpr int32_t kImageFixedBytes = 28;
  // Most page numbers a store (and its image) may have: each costs a page and at most one
  // byte of allocation bits, and the image must stay within 2^31 - 1 bytes.
  static constexpr int32_t kMaxCapacity = (0x7FFFFFFF - kImageFixedBytes) / (kPageSize + 1);
  // Largest growth step an image may carry.  Stores grow by kGrowthStep; a larger step only
  // comes from damage, and one near kMaxCapacity would make the image of a one-page store
  // take 2 GB at the next page.
  static constexpr int32_t kMaxGrowthStep = 1024;

  TSDBMemoryPageManager();

  // Replaces the store by the image at the stream's position.  REQUIRES: no page held and no
  // uncommitted change (Err::kPagesNotReleased / Err::kUncommittedPages otherwise); cached page
  // objects are dropped.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  bool IsAllocated(int32_t page_no) const;
  int32_t Capacity() const { return allocation_bits_.Size(); }
  int32_t HighestPage() const { return highest_page_; }
  // The store's buffer of `page_no` (null when none was made yet).
  uint8_t* StoredBuffer(int32_t page_no) const;

 protected:
  void InternalAddPage(TSDBPage& page) override;
  void InternalRemovePage(int32_t page_no) override;
  bool InternalRead(TSDBPage& page) override;
  void InternalWrite(TSDBPage& page) override;

 private:
  TSDBBitsArray allocation_bits_;   // bit n set = page n in use; Size = capacity
  int32_t growth_step_ = kGrowthStep;
  int32_t highest_page_ = 0;        // highest number ever handed out
  std::vector<MemBlock> buffers_;   // one page-size block per page number
};

}  // namespace sdb
