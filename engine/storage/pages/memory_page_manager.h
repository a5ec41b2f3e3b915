// TSDBMemoryPageManager: page storage in process memory, for the memory engine's tables and
// the temporary engine.
//
// Pages are 4096 bytes without a page header.  Every page number has one zero-filled
// 4096-byte buffer of the store; a page object read from the store points straight at that
// buffer without owning it, so a change made through it is in the store at once (the memory
// engine takes no part in rollback).  A page whose buffer was enlarged owns a copy, which
// InternalWrite copies back.  Buffers of removed pages stay allocated and serve the number
// again.  Page numbers in use are kept in allocation bits; the first free number is reused.
//
// Errors: 20037 when the number to hand out is already allocated; 10392 reading and 10393
// writing a page number that is not allocated (all "Not released page is allocated").
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/pages/page_manager.h"

namespace sdb {

class TSDBMemoryPageManager : public TSDBPageManager {
 public:
  static constexpr int32_t kPageSize = 4096;
  static constexpr int32_t kGrowthStep = 50;

  TSDBMemoryPageManager();

  bool IsAllocated(int32_t page_no) const;
  int32_t Capacity() const { return capacity_; }
  int32_t HighestPage() const { return highest_page_; }
  // The store's buffer of `page_no` (null when none was made yet).
  uint8_t* StoredBuffer(int32_t page_no) const;

 protected:
  void InternalAddPage(TSDBPage& page) override;
  void InternalRemovePage(int32_t page_no) override;
  bool InternalRead(TSDBPage& page) override;
  void InternalWrite(TSDBPage& page) override;

 private:
  void SetBit(int32_t page_no, bool value);
  int32_t FirstFreeNumber() const;  // -1 when every number within the capacity is in use

  std::vector<uint8_t> allocation_bits_;  // bit n of byte n / 8, least significant first
  int32_t capacity_ = 0;                  // page numbers the allocation bits cover
  int32_t growth_step_ = kGrowthStep;
  int32_t highest_page_ = 0;              // highest number ever handed out
  std::vector<MemBlock> buffers_;         // one page-size block per page number
};

}  // namespace sdb
