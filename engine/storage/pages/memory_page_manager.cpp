#include "engine/storage/pages/memory_page_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

TSDBMemoryPageManager::TSDBMemoryPageManager() {
  PageSize = kPageSize;
  PageHeaderSize = 0;
  PageDataSize = kPageSize;
  PageCount = 0;
}

bool TSDBMemoryPageManager::IsAllocated(int32_t page_no) const {
  if (page_no < 0 || page_no >= capacity_) return false;
  return (allocation_bits_[page_no / 8] >> (page_no % 8)) & 1;
}

void TSDBMemoryPageManager::SetBit(int32_t page_no, bool value) {
  const auto mask = static_cast<uint8_t>(1u << (page_no % 8));
  if (value)
    allocation_bits_[page_no / 8] |= mask;
  else
    allocation_bits_[page_no / 8] &= static_cast<uint8_t>(~mask);
}

int32_t TSDBMemoryPageManager::FirstFreeNumber() const {
  for (int32_t byte = 0; byte * 8 < capacity_; ++byte) {
    if (allocation_bits_[byte] == 0xFF) continue;
    for (int32_t bit = 0; bit < 8; ++bit) {
      const int32_t n = byte * 8 + bit;
      if (n < capacity_ && !IsAllocated(n)) return n;
    }
  }
  return -1;
}

uint8_t* TSDBMemoryPageManager::StoredBuffer(int32_t page_no) const {
  if (page_no < 0 || page_no >= static_cast<int32_t>(buffers_.size())) return nullptr;
  return buffers_[page_no].data();
}

void TSDBMemoryPageManager::InternalAddPage(TSDBPage& page) {
  int32_t page_no = FirstFreeNumber();
  if (page_no < 0) {
    page_no = capacity_ != 0 ? highest_page_ + 1 : 0;
    if (page_no >= capacity_) {
      const int32_t new_capacity = capacity_ + growth_step_;
      allocation_bits_.resize(static_cast<size_t>((new_capacity + 7) / 8), 0);
      capacity_ = new_capacity;
    }
  }
  if (IsAllocated(page_no)) SdbRaise(20037, "Not released page is allocated");
  if (page_no >= static_cast<int32_t>(buffers_.size())) {
    const size_t new_size = std::max(static_cast<size_t>(page_no) + 1,
                                     buffers_.size() + static_cast<size_t>(kGrowthStep));
    buffers_.reserve(new_size);
    while (buffers_.size() < new_size) buffers_.emplace_back(kPageSize, /*zero=*/true);
  }
  SetBit(page_no, true);
  ++PageCount;
  highest_page_ = std::max(highest_page_, page_no);
  page.FreeBuffer();
  page.PageNo = page_no;
  page.Buffer = buffers_[page_no].data();
  page.OwnsBuffer = false;
}

void TSDBMemoryPageManager::InternalRemovePage(int32_t page_no) {
  // Removing a number twice must not drift the page count.
  if (!IsAllocated(page_no)) return;
  SetBit(page_no, false);
  --PageCount;
}

bool TSDBMemoryPageManager::InternalRead(TSDBPage& page) {
  if (!IsAllocated(page.PageNo)) SdbRaise(10392, "Not released page is allocated");
  page.FreeBuffer();
  page.Buffer = buffers_[page.PageNo].data();
  page.OwnsBuffer = false;
  return true;
}

void TSDBMemoryPageManager::InternalWrite(TSDBPage& page) {
  if (!IsAllocated(page.PageNo)) SdbRaise(10393, "Not released page is allocated");
  if (page.OwnsBuffer && page.Buffer != nullptr)
    std::memcpy(buffers_[page.PageNo].data(), page.Buffer, kPageSize);
}

}  // namespace sdb
