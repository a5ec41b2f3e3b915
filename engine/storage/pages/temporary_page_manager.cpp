/*
 * Hands out fixed-size pages from two stores behind one numbering: an inner memory store first,
 * then a temporary file once the numbers handed out reach the limit. An allocation bitmap spans
 * both stores; adding a page sets its bit, removing it clears the bit, and reads and writes raise
 * an error when the bit is clear. The page number alone then picks the store, so the limit must
 * not move once pages exist.
 */
#include "engine/storage/pages/temporary_page_manager.h"

#include <algorithm>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page.h"

namespace sdb {

TSDBTemporaryPageManager::TSDBTemporaryPageManager(bool in_memory_only)
    : memory_limit_(MemoryManager().GetFreeMemorySize() / 10 / kPageSize),
      in_memory_only_(in_memory_only),
      memory_pages_(std::make_unique<MemoryPages>()) {
  PageSize = kPageSize;
  PageHeaderSize = 0;
  PageDataSize = kPageSize;
  PageCount = 0;
}

// Page objects that borrow the inner store's buffers go first (the base destructor frees
// them), so the store must outlive them: release the cache before the members.
TSDBTemporaryPageManager::~TSDBTemporaryPageManager() = default;

// The range test comes first because the bitmap covers only numbers below next_page_. Page 10, for
// example, is bit 2 of byte 1.
bool TSDBTemporaryPageManager::IsAllocated(int32_t page_no) const {
  if (page_no < 0 || page_no >= next_page_) return false;
  return (allocation_[static_cast<size_t>(page_no) / 8] >> (page_no % 8) & 1) != 0;
}

void TSDBTemporaryPageManager::SetBit(int32_t page_no, bool value) {
  uint8_t& byte = allocation_[static_cast<size_t>(page_no) / 8];
  const auto mask = static_cast<uint8_t>(1u << (page_no % 8));
  byte = value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

void TSDBTemporaryPageManager::GrowBits(int32_t next_page) {
  next_page_ = next_page;
  const size_t bytes = static_cast<size_t>(next_page) / 8 + 1;
  if (allocation_.size() < bytes) allocation_.resize(bytes, 0);
}

void TSDBTemporaryPageManager::InternalAddPage(TSDBPage& page) {
  if (in_memory_only_ || next_page_ < memory_limit_) {
    memory_pages_->InternalAddPage(page);
    // The inner store picks the number and may return a freed one below next_page_, which the
    // bitmap already covers.
    if (page.PageNo >= next_page_) GrowBits(page.PageNo + 1);
  } else {
    if (!file_) file_ = TSDBFileStream::CreateTemporary();
    const int32_t page_no = next_page_;
    GrowBits(next_page_ + 1);
    const int64_t needed = int64_t{kPageSize} * next_page_;
    // Growing by half again spares a resize per page: when page 2 needs 12288 bytes the file
    // becomes 18432, so page 3 (16384) fits already.
    if (file_->Size() < needed) file_->SetSize(needed + needed / 2);
    page.AllocBuffer();
    page.PageNo = page_no;
  }
  SetBit(page.PageNo, true);
  ++PageCount;
}

void TSDBTemporaryPageManager::InternalRemovePage(int32_t page_no) {
  // An unallocated number is ignored, so removing a page twice lowers PageCount once.
  if (!IsAllocated(page_no)) return;
  SetBit(page_no, false);
  --PageCount;
  if (IsMemoryPage(page_no)) memory_pages_->InternalRemovePage(page_no);
}

bool TSDBTemporaryPageManager::InternalRead(TSDBPage& page) {
  if (!IsAllocated(page.PageNo)) SdbRaise(Err::kTempPageReadUnallocated);
  if (IsMemoryPage(page.PageNo)) return memory_pages_->InternalRead(page);
  if (!file_) SdbRaise(Err::kTempPageNoFile);
  // A borrowed buffer is replaced first, since reading into it would overwrite memory the page
  // does not own.
  if (page.Buffer == nullptr || !page.OwnsBuffer) page.AllocBuffer();
  SeekStreamChecked(*file_, Err::kTempPageRead, int64_t{page.PageNo} * kPageSize);
  ReadStreamChecked(page.Buffer, kPageSize, *file_, Err::kTempPageRead);
  return true;
}

void TSDBTemporaryPageManager::InternalWrite(TSDBPage& page) {
  if (!IsAllocated(page.PageNo)) SdbRaise(Err::kTempPageWriteUnallocated);
  if (IsMemoryPage(page.PageNo)) {
    memory_pages_->InternalWrite(page);
    return;
  }
  if (!file_) file_ = TSDBFileStream::CreateTemporary();
  SeekStreamChecked(*file_, Err::kTempPageWrite, int64_t{page.PageNo} * kPageSize);
  WriteStreamChecked(page.Buffer, kPageSize, *file_, Err::kTempPageWrite);
}

}  // namespace sdb
