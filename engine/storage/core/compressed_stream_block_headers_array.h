// TSDBCompressedStreamBlockHeadersArray: the block headers of a compressed large-field stream,
// and beside each header the 64-bit position recorded for its block (the compressed stream
// records where the header lies in its underlying stream).  Positions grow with the block
// index; FindBlock relies on that.
//
// Grows and shrinks like TSDBIntegerArray, with 64-bit counts: the step starts at 10, doubles
// before each growth and shrink, up to 10000.  Both arrays always hold Capacity entries.
// Owns its storage; used by the one session that opened the value.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/core/compressed_block_header.h"

namespace sdb {

class TSDBCompressedStreamBlockHeadersArray {
 public:
  TSDBCompressedStreamBlockHeadersArray() = default;
  TSDBCompressedStreamBlockHeadersArray(const TSDBCompressedStreamBlockHeadersArray&) = delete;
  TSDBCompressedStreamBlockHeadersArray& operator=(const TSDBCompressedStreamBlockHeadersArray&) =
      delete;

  // Count := n; entries that become visible through growth are zero.  n = 0 releases the storage.
  // Raises Err::kBlockHeadersSize for a negative n or one too large to address (nothing changes).
  void SetSize(int64_t n);
  // Count + 1 entries; the last header := header, the last position := position.
  void Append(const TSDBCompressedBlockHeader& header, int64_t position);
  // Index of the last block whose position is at or before `position`, clamped to
  // 0..Count-1 (0 when the array is empty).  Binary search.
  int64_t FindBlock(int64_t position) const;

  int64_t Count() const { return count_; }
  int64_t Capacity() const { return capacity_; }
  int64_t AllocBy() const { return alloc_by_; }
  int64_t DeallocBy() const { return dealloc_by_; }
  int64_t MaxAllocBy() const { return max_alloc_by_; }

  // REQUIRES: 0 <= i < Count (not checked).
  TSDBCompressedBlockHeader& Headers(int64_t i) { return headers_[i]; }
  const TSDBCompressedBlockHeader& Headers(int64_t i) const { return headers_[i]; }
  int64_t& Positions(int64_t i) { return positions_[i]; }
  int64_t Positions(int64_t i) const { return positions_[i]; }

 private:
  void Reallocate(int64_t capacity);

  std::unique_ptr<TSDBCompressedBlockHeader[]> headers_;  // capacity_ entries
  std::unique_ptr<int64_t[]> positions_;                  // capacity_ entries
  int64_t count_ = 0;
  int64_t capacity_ = 0;
  int64_t alloc_by_ = 10;
  int64_t dealloc_by_ = 10;
  int64_t max_alloc_by_ = 10000;
};

}  // namespace sdb
