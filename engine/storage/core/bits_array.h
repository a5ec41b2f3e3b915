// TSDBBitsArray: a bit array that keeps the count of its set bits and answers rank and select
// questions quickly.  It backs the cursors' record bitmaps and the page allocation bits.
//
// Data holds ceil(Size / 8) bytes from the engine memory manager; bit n is bit n mod 8 (least
// significant first) of byte n div 8.  The bits of the last byte beyond Size are always clear,
// so growing never brings back stale bits.
//
// SetCount is kept current by every change: counting is O(1).  Rank (GetSetBitsBefore) and
// select (GetBitNoOfSetBit) add whole 64-bit words by population count; with every bit set
// both answer from the position alone.  While the bits stay unchanged (a cursor navigating
// its bitmap), a small index of the counts before each 512-bit block, built on the second
// question, makes rank O(1) and select O(log n).  Any change drops the index.
//
// Stream form (little-endian), as the page allocation bits are stored in the database file:
//   offset 0  4 bytes  Size (int32)
//   offset 4  4 bytes  SetCount (int32)
//   offset 8  ceil(Size / 8) bytes of Data (none when Size is 0)
//
// Owns Data.  Not thread-safe: a bitmap belongs to its cursor, the allocation bits to the
// free space manager under its lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/storage/core/bit_buffer.h"
#include "engine/storage/core/error_codes.h"

namespace sdb {

class TStream;

class TSDBBitsArray {
 public:
  TSDBBitsArray() = default;
  ~TSDBBitsArray();
  TSDBBitsArray(TSDBBitsArray&& other) noexcept;
  TSDBBitsArray& operator=(TSDBBitsArray&& other) noexcept;
  TSDBBitsArray(const TSDBBitsArray&) = delete;
  TSDBBitsArray& operator=(const TSDBBitsArray&) = delete;

  // Size := n.  n = 0 frees Data; otherwise Data is resized to ceil(n / 8) bytes, new bits clear.
  // Shrinking recounts SetCount over the remaining bits.  Raises Err::kBitsSizeInvalid for a
  // negative n (nothing changes), and the memory manager's errors (when Err::kReallocFailed reports
  // a damaged block, the array is left empty).
  void SetSize(int32_t n);

  // Number of bits.
  int32_t Size() const { return size_; }
  // Number of set bits (the field, not a setter).
  int32_t SetCount() const { return set_count_; }
  // ceil(Size / 8) bytes; null when Size is 0.
  const uint8_t* Data() const { return data_; }
  // Number of set bits of each byte value.
  static const std::array<uint8_t, 256>& BitCounts();

  // Full recount of the set bits among the first Size bits.
  int32_t CountSetBits() const;

  // Raises Err::kGetBitInvalid for n outside 0..Size-1.
  bool GetBit(int32_t n) const {
    if (n < 0 || n >= size_) RaiseInvalidBit(Err::kGetBitInvalid, n, size_);
    return GetBitInBuffer(n, data_);
  }
  // Sets or clears bit n, keeping SetCount.  Raises Err::kSetBitInvalid (text as GetBit) for n
  // outside 0..Size-1.
  void SetBit(int32_t n, bool value) {
    if (n < 0 || n >= size_) RaiseInvalidBit(Err::kSetBitInvalid, n, size_);
    if (GetBitInBuffer(n, data_) == value) return;
    SetBitInBuffer(value, n, data_);
    set_count_ += value ? 1 : -1;
    InvalidateRankIndex();
  }
  // Every bit set; SetCount := Size.
  void SetAll();

  // Select: the position of the (k+1)-th set bit (k 0-based).  Raises Err::kSetBitNoInvalid (k,
  // SetCount) for k outside 0..SetCount-1.
  int32_t GetBitNoOfSetBit(int32_t k) const;
  // Rank: (number of set bits at positions 0..n inclusive) - 1, the 0-based rank of n when it is
  // set; -1 when no bit up to n is set.  Raises Err::kSetBitsBeforeInvalid (text as GetBit, with n
  // and Size) for n outside 0..Size-1.
  int32_t GetSetBitsBefore(int32_t n) const;

  // The first position whose bit equals `value`; false when there is none.
  bool FindFirst(bool value, int32_t& n) const;
  // The first set bit met stepping from a start towards the end (forward) or the front
  // (backward).  The start is 0 or Size - 1 when `first` is set, otherwise from + 1 or
  // from - 1; a start outside 0..Size-1 finds nothing.
  bool FindNext(bool first, bool forward, int32_t from, int32_t& n) const;

  // Stream form above, at the stream's position.  Loading sizes the array with SetSize before
  // reading the bytes, clears the bits beyond Size and recounts SetCount from the bits (the stored
  // count is read but not trusted).  They raise the stream helpers' errors with Err::kBitsReadSize,
  // Err::kBitsReadSetCount, Err::kBitsReadData (reading Size, SetCount, the bytes) and
  // Err::kBitsWriteSize, Err::kBitsWriteSetCount, Err::kBitsWriteData (writing); a negative stored
  // Size raises Err::kBitsReadSizeInvalid.  A load that fails leaves the array empty.  Saving a
  // non-empty array without Data raises Err::kBitsSaveNilData.
  // Defined in the streams library (engine/storage/streams/bits_array_stream.cpp), so that
  // the core library needs no stream: callers link sdb_streams.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

 private:
  [[noreturn]] static void RaiseInvalidBit(Err code, int32_t n, int32_t limit);
  // Bytes of Data for `bits` bits.
  static int32_t BytesFor(int32_t bits) { return static_cast<int32_t>((int64_t{bits} + 7) / 8); }
  // Clears the bits of the last byte beyond Size.
  void ClearTail();
  void Free();
  void InvalidateRankIndex() {
    index_valid_ = false;
    queries_since_change_ = 0;
  }
  // True when the rank index is current (built here once the bits stay unchanged for a
  // second rank or select question).
  bool UseRankIndex() const;

  static constexpr int32_t kWordsPerBlock = 8;
  static constexpr int32_t kBytesPerBlock = kWordsPerBlock * 8;
  static constexpr int32_t kBitsPerBlock = kBytesPerBlock * 8;

  uint8_t* data_ = nullptr;  // memory manager block of BytesFor(size_) bytes, or null
  int32_t size_ = 0;
  int32_t set_count_ = 0;
  // Rank index, a cache rebuilt on demand: set bits before each block of kBitsPerBlock bits.
  mutable std::vector<int32_t> rank_index_;
  mutable bool index_valid_ = false;
  mutable uint8_t queries_since_change_ = 0;
};

}  // namespace sdb
