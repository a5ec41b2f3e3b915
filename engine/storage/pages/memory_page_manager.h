// TSDBMemoryPageManager: page storage in process memory, for the memory engine's tables and
// the temporary engine.
//
// Pages are 4096 bytes without a page header.  Every page number has one zero-filled
// 4096-byte buffer of the store; a page object read from the store points straight at that
// buffer without owning it, so a change made through it is in the store at once (the memory
// engine takes no part in rollback).  A page whose buffer was enlarged owns a copy, which
// InternalWrite copies back, the page then pointing at the store again.  Buffers of removed pages stay allocated and serve the number
// again.  Page numbers in use are kept in allocation bits; the first free number is reused.
//
// Image (SaveToStream / LoadFromStream), little-endian; short write / short read codes:
//   4 bytes  capacity (page numbers the allocation bits cover)   10362 / 10369
//   4 bytes  highest page number handed out                      10363 / 10370
//   4 bytes  growth step                                         10364 / 10371
//   2 bytes  page size                                           10365 / 10372
//   2 bytes  page header size                                    10366 / 10373
//   4 bytes  page count                                          10367 / 10374
//   the allocation bits in TSDBBitsArray's stream form
//   capacity x page size bytes: the page buffers in page-number order  10368 / 10375
// A loaded image is checked before it replaces anything: a value that cannot belong to a
// memory page store raises the read code of that value with "Invalid page manager image".
//
// Errors: 20037 when the number to hand out is already allocated; 10392 reading and 10393
// writing a page number that is not allocated (all "Not released page is allocated").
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

  TSDBMemoryPageManager();

  // Replaces the store by the image at the stream's position.  REQUIRES: no page held and no
  // uncommitted change (20152 / 20097 otherwise); cached page objects are dropped.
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
