#include "engine/storage/pages/memory_page_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

TSDBMemoryPageManager::TSDBMemoryPageManager() {
  PageSize = kPageSize;
  PageHeaderSize = 0;
  PageDataSize = kPageSize;
  PageCount = 0;
}

bool TSDBMemoryPageManager::IsAllocated(int32_t page_no) const {
  return page_no >= 0 && page_no < allocation_bits_.Size() && allocation_bits_.GetBit(page_no);
}

uint8_t* TSDBMemoryPageManager::StoredBuffer(int32_t page_no) const {
  if (page_no < 0 || page_no >= static_cast<int32_t>(buffers_.size())) return nullptr;
  return buffers_[static_cast<size_t>(page_no)].data();
}

void TSDBMemoryPageManager::InternalAddPage(TSDBPage& page) {
  int32_t page_no;
  if (!allocation_bits_.FindFirst(false, page_no)) {
    page_no = allocation_bits_.Size() != 0 ? highest_page_ + 1 : 0;
    if (page_no >= allocation_bits_.Size())
      allocation_bits_.SetSize(allocation_bits_.Size() + growth_step_);
  }
  if (IsAllocated(page_no)) SdbRaise(20037, "Not released page is allocated");
  if (page_no >= static_cast<int32_t>(buffers_.size())) {
    const size_t new_size = std::max(static_cast<size_t>(page_no) + 1,
                                     buffers_.size() + static_cast<size_t>(kGrowthStep));
    buffers_.reserve(new_size);
    while (buffers_.size() < new_size) buffers_.emplace_back(kPageSize, /*zero=*/true);
  }
  allocation_bits_.SetBit(page_no, true);
  ++PageCount;
  highest_page_ = std::max(highest_page_, page_no);
  page.FreeBuffer();
  page.PageNo = page_no;
  page.Buffer = buffers_[static_cast<size_t>(page_no)].data();
  page.OwnsBuffer = false;
}

void TSDBMemoryPageManager::InternalRemovePage(int32_t page_no) {
  // Removing a number twice must not drift the page count.
  if (!IsAllocated(page_no)) return;
  allocation_bits_.SetBit(page_no, false);
  --PageCount;
}

bool TSDBMemoryPageManager::InternalRead(TSDBPage& page) {
  if (!IsAllocated(page.PageNo)) SdbRaise(10392, "Not released page is allocated");
  page.FreeBuffer();
  page.Buffer = buffers_[static_cast<size_t>(page.PageNo)].data();
  page.OwnsBuffer = false;
  return true;
}

void TSDBMemoryPageManager::InternalWrite(TSDBPage& page) {
  if (!IsAllocated(page.PageNo)) SdbRaise(10393, "Not released page is allocated");
  if (page.OwnsBuffer && page.Buffer != nullptr) {
    uint8_t* stored = buffers_[static_cast<size_t>(page.PageNo)].data();
    std::memcpy(stored, page.Buffer, kPageSize);
    // The page reads the store again, as a page read from it does: a copy kept would make
    // every later change of the page copy it back once more.
    page.FreeBuffer();
    page.Buffer = stored;
    page.OwnsBuffer = false;
  }
}

void TSDBMemoryPageManager::SaveToStream(TStream& stream) {
  const int32_t capacity = allocation_bits_.Size();
  const uint16_t page_size = PageSize, header_size = PageHeaderSize;
  WriteStreamChecked(&capacity, 4, stream, 10362);
  WriteStreamChecked(&highest_page_, 4, stream, 10363);
  WriteStreamChecked(&growth_step_, 4, stream, 10364);
  WriteStreamChecked(&page_size, 2, stream, 10365);
  WriteStreamChecked(&header_size, 2, stream, 10366);
  WriteStreamChecked(&PageCount, 4, stream, 10367);
  allocation_bits_.SaveToStream(stream);
  MemBlock zeros;
  for (int32_t no = 0; no < capacity; ++no) {
    const uint8_t* buffer = StoredBuffer(no);
    if (buffer == nullptr) {
      if (zeros.data() == nullptr) zeros = MemBlock(kPageSize, /*zero=*/true);
      buffer = zeros.data();
    }
    WriteStreamChecked(buffer, kPageSize, stream, 10368);
  }
}

void TSDBMemoryPageManager::LoadFromStream(TStream& stream) {
  auto invalid = [](int32_t code) { SdbRaise(code, "Invalid page manager image"); };
  int32_t capacity = 0, highest = 0, growth = 0, count = 0;
  uint16_t page_size = 0, header_size = 0;
  ReadStreamChecked(&capacity, 4, stream, 10369);
  ReadStreamChecked(&highest, 4, stream, 10370);
  ReadStreamChecked(&growth, 4, stream, 10371);
  ReadStreamChecked(&page_size, 2, stream, 10372);
  ReadStreamChecked(&header_size, 2, stream, 10373);
  ReadStreamChecked(&count, 4, stream, 10374);
  if (capacity < 0) invalid(10369);
  if (highest < 0 || (capacity > 0 && highest >= capacity)) invalid(10370);
  if (growth < 1) invalid(10371);
  if (page_size != kPageSize) invalid(10372);
  if (header_size != 0) invalid(10373);
  TSDBBitsArray bits;
  bits.LoadFromStream(stream);
  if (bits.Size() != capacity) invalid(10369);
  if (count != bits.SetCount()) invalid(10374);
  // The pages are read into new buffers first: a short image replaces nothing.
  std::vector<MemBlock> buffers;
  if (stream.Size() - stream.Position() >= int64_t{capacity} * kPageSize)
    buffers.reserve(static_cast<size_t>(capacity));
  for (int32_t no = 0; no < capacity; ++no) {
    buffers.emplace_back(kPageSize);
    ReadStreamChecked(buffers.back().data(), kPageSize, stream, 10375);
  }

  DropAllPages();
  allocation_bits_ = std::move(bits);
  highest_page_ = highest;
  growth_step_ = growth;
  PageCount = count;
  buffers_ = std::move(buffers);
}

}  // namespace sdb
