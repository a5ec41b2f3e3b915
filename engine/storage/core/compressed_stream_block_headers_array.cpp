/*
 * Keeps block headers and their stream positions in two parallel arrays that are resized together,
 * so an index names the same block in both. Append grows through SetSize, which picks the capacity
 * and lets Reallocate move the entries; FindBlock searches the positions, which must be ascending.
 */
#include "engine/storage/core/compressed_stream_block_headers_array.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

// Most entries an array may hold: both arrays together must stay addressable.
constexpr int64_t kMaxEntries = std::numeric_limits<int64_t>::max() /
                                int64_t{sizeof(TSDBCompressedBlockHeader) + sizeof(int64_t)};

}  // namespace

// Both new arrays exist before a member changes, so a failed allocation leaves the old storage in
// place.
void TSDBCompressedStreamBlockHeadersArray::Reallocate(int64_t capacity) {
  auto headers = std::make_unique<TSDBCompressedBlockHeader[]>(static_cast<size_t>(capacity));
  auto positions = std::make_unique<int64_t[]>(static_cast<size_t>(capacity));
  const int64_t keep = std::min(count_, capacity);
  if (keep > 0) {
    std::memcpy(headers.get(), headers_.get(), sizeof(TSDBCompressedBlockHeader) * keep);
    std::memcpy(positions.get(), positions_.get(), sizeof(int64_t) * keep);
  }
  headers_ = std::move(headers);
  positions_ = std::move(positions);
  capacity_ = capacity;
}

void TSDBCompressedStreamBlockHeadersArray::SetSize(int64_t n) {
  if (n < 0 || n > kMaxEntries) SdbRaiseFmt(Err::kBlockHeadersSize, "Invalid array size = %d", {n});
  if (n == 0) {
    headers_.reset();
    positions_.reset();
    count_ = 0;
    capacity_ = 0;
    return;
  }
  if (n > capacity_) {
    // The step doubles before use: from empty, n = 1 gives step 20 and capacity 20, then n = 21
    // gives step 40 and capacity 60. A request beyond the step gets exactly n.
    alloc_by_ = std::min(alloc_by_ > max_alloc_by_ / 2 ? max_alloc_by_ : 2 * alloc_by_,
                         max_alloc_by_);
    const int64_t stepped = capacity_ + alloc_by_;  // both far below the int64 limit
    Reallocate(stepped >= n && stepped <= kMaxEntries ? stepped : n);
  } else if (n < count_ && capacity_ - n > dealloc_by_) {
    dealloc_by_ = std::min(dealloc_by_ > max_alloc_by_ / 2 ? max_alloc_by_ : 2 * dealloc_by_,
                           max_alloc_by_);
    Reallocate(n);
  }
  if (n > count_) {
    // A shrink that kept its capacity leaves old entries past count_, so they are cleared even
    // when nothing was reallocated.
    std::fill(headers_.get() + count_, headers_.get() + n, TSDBCompressedBlockHeader{});
    std::fill(positions_.get() + count_, positions_.get() + n, 0);
  }
  count_ = n;
}

void TSDBCompressedStreamBlockHeadersArray::Append(const TSDBCompressedBlockHeader& header,
                                                   int64_t position) {
  SetSize(count_ + 1);
  headers_[count_ - 1] = header;
  positions_[count_ - 1] = position;
}

int64_t TSDBCompressedStreamBlockHeadersArray::FindBlock(int64_t position) const {
  if (count_ == 0) return 0;
  // First block starting after `position`; the one before it holds the position.
  const int64_t* after = std::upper_bound(positions_.get(), positions_.get() + count_, position);
  // With positions 0, 100 and 250, looking up 120 stops at index 2 and yields 1; a position before
  // the first block gives -1, which the clamp raises to 0.
  const int64_t index = (after - positions_.get()) - 1;
  return std::clamp<int64_t>(index, 0, count_ - 1);
}

}  // namespace sdb
