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
    if (page_no >= allocation_bits_.Size()) {
      // Held to what an image can hold (the sum cannot overflow: both terms are bounded).
      const int64_t grown = std::min<int64_t>(
          int64_t{allocation_bits_.Size()} + growth_step_, kMaxCapacity);
      if (page_no >= grown)
        SdbRaiseFmt(Err::kMemoryPageStoreFull, "Memory page store is full. Pages = %d",
                    {allocation_bits_.Size()});
      allocation_bits_.SetSize(static_cast<int32_t>(grown));
    }
  }
  if (IsAllocated(page_no)) SdbRaise(Err::kAddPageAllocated);
  if (page_no >= static_cast<int32_t>(buffers_.size())) {
    // A buffer is made for the page handed out, not for the whole growth step: a working
    // table of a few rows takes a few pages, not 50 zeroed ones made and freed at each run.
    if (buffers_.capacity() <= static_cast<size_t>(page_no))
      buffers_.reserve(std::max(static_cast<size_t>(page_no) + 1,
                                buffers_.size() + static_cast<size_t>(kGrowthStep)));
    while (static_cast<int32_t>(buffers_.size()) <= page_no)
      buffers_.emplace_back(kPageSize, /*zero=*/true);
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
  if (!IsAllocated(page.PageNo)) SdbRaise(Err::kMemoryPageReadUnallocated);
  page.FreeBuffer();
  page.Buffer = buffers_[static_cast<size_t>(page.PageNo)].data();
  page.OwnsBuffer = false;
  return true;
}

void TSDBMemoryPageManager::InternalWrite(TSDBPage& page) {
  if (!IsAllocated(page.PageNo)) SdbRaise(Err::kMemoryPageWriteUnallocated);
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
  WriteLEChecked(stream, capacity, Err::kPageImageWriteCapacity);
  WriteLEChecked(stream, highest_page_, Err::kPageImageWriteHighest);
  WriteLEChecked(stream, growth_step_, Err::kPageImageWriteGrowthStep);
  WriteLEChecked(stream, page_size, Err::kPageImageWritePageSize);
  WriteLEChecked(stream, header_size, Err::kPageImageWriteHeaderSize);
  WriteLEChecked(stream, PageCount, Err::kPageImageWritePageCount);
  allocation_bits_.SaveToStream(stream);
  MemBlock zeros;
  for (int32_t no = 0; no < capacity; ++no) {
    const uint8_t* buffer = StoredBuffer(no);
    if (buffer == nullptr) {
      if (zeros.data() == nullptr) zeros = MemBlock(kPageSize, /*zero=*/true);
      buffer = zeros.data();
    }
    WriteStreamChecked(buffer, kPageSize, stream, Err::kPageImageWritePage);
  }
}

void TSDBMemoryPageManager::LoadFromStream(TStream& stream) {
  auto invalid = [](Err code) { SdbRaise(code, "Invalid page manager image"); };
  int32_t capacity = 0, highest = 0, growth = 0, count = 0;
  uint16_t page_size = 0, header_size = 0;
  ReadLEChecked(stream, capacity, Err::kPageImageReadCapacity);
  ReadLEChecked(stream, highest, Err::kPageImageReadHighest);
  ReadLEChecked(stream, growth, Err::kPageImageReadGrowthStep);
  ReadLEChecked(stream, page_size, Err::kPageImageReadPageSize);
  ReadLEChecked(stream, header_size, Err::kPageImageReadHeaderSize);
  ReadLEChecked(stream, count, Err::kPageImageReadPageCount);
  if (capacity < 0 || capacity > kMaxCapacity) invalid(Err::kPageImageReadCapacity);
  // A store that never handed out a page has capacity 0 and highest page 0; any other
  // highest page lies below the capacity.
  if (highest < 0 || (highest >= capacity && !(capacity == 0 && highest == 0))) invalid(Err::kPageImageReadHighest);
  if (growth < 1 || growth > kMaxGrowthStep) invalid(Err::kPageImageReadGrowthStep);
  if (page_size != kPageSize) invalid(Err::kPageImageReadPageSize);
  if (header_size != 0) invalid(Err::kPageImageReadHeaderSize);
  TSDBBitsArray bits;
  bits.LoadFromStream(stream);
  if (bits.Size() != capacity) invalid(Err::kPageImageReadCapacity);
  if (count != bits.SetCount()) invalid(Err::kPageImageReadPageCount);
  // The pages are read into new buffers first: a short image replaces nothing, and one that
  // cannot hold its pages is refused before any buffer is taken for them.
  const int64_t page_bytes = int64_t{capacity} * kPageSize;
  const int64_t left = stream.Size() - stream.Position();
  if (left < page_bytes)
    SdbRaiseFmt(Err::kPageImageReadPage,
                "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
                "Bytes Read = %d",
                {stream.Position(), stream.Size(), page_bytes, std::max<int64_t>(left, 0)});
  std::vector<MemBlock> buffers;
  buffers.reserve(static_cast<size_t>(capacity));
  for (int32_t no = 0; no < capacity; ++no) {
    buffers.emplace_back(kPageSize);
    ReadStreamChecked(buffers.back().data(), kPageSize, stream, Err::kPageImageReadPage);
  }

  platform::CriticalSectionGuard guard(Lock());
  DropAllPages();
  allocation_bits_ = std::move(bits);
  highest_page_ = highest;
  growth_step_ = growth;
  PageCount = count;
  buffers_ = std::move(buffers);
}

}  // namespace sdb
