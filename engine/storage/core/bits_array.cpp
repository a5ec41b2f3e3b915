/*
 * Keeps a resizable array of bits and converts between bit positions and the ordinal numbers of
 * set bits, working on 64-bit words. The queries trust two things that resizing and SetAll
 * maintain: set_count_ equals the number of set bits, and the unused bits of the last byte are 0.
 * A rank index, built lazily inside const queries, lets them skip whole blocks; a change to the
 * bits or the size must invalidate it, or later answers come from stale counts.
 */
#include "engine/storage/core/bits_array.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// Bit n of the array is bit n mod 8 of byte n div 8, so a little-endian 64-bit word holds bits
// 64w..64w+63 in order.

namespace {

constexpr std::array<uint8_t, 256> MakeBitCounts() {
  std::array<uint8_t, 256> counts{};
  for (int i = 0; i < 256; ++i) counts[i] = static_cast<uint8_t>(std::popcount(unsigned(i)));
  return counts;
}

constexpr std::array<uint8_t, 256> kBitCounts = MakeBitCounts();

// Word `w` (bits 64w..64w+63) of a buffer of `bytes` bytes; bytes past the end read as 0.
inline uint64_t LoadWord(const uint8_t* data, int32_t bytes, int32_t w) {
  // Callers keep w below (bytes + 7) / 8, so at least one byte remains to be read here.
  const int32_t offset = w * 8;
  if (bytes - offset >= 8) return LoadLE<uint64_t>(data + offset);
  return LoadLEPartial(data + offset, static_cast<size_t>(bytes - offset));
}

// Number of set bits among the first `bits` bits (bits > 0).
int32_t CountBits(const uint8_t* data, int32_t bits) {
  const int32_t whole_words = bits / 64;
  int64_t count = 0;
  for (int32_t w = 0; w < whole_words; ++w) count += std::popcount(LoadLE<uint64_t>(data + w * 8));
  const int32_t rest = bits % 64;
  if (rest != 0) {
    const uint64_t v = LoadLEPartial(data + whole_words * 8, static_cast<size_t>((rest + 7) / 8));
    // The mask drops bits beyond the prefix, which may be live when the prefix ends inside the
    // array. For bits = 70, one whole word is counted, rest is 6, and one more byte is read and
    // masked with 0x3F.
    count += std::popcount(v & ((uint64_t{1} << rest) - 1));
  }
  return static_cast<int32_t>(count);
}

// Position (0..63) of the (k+1)-th set bit of `v`.  REQUIRES: k < popcount(v).
inline int SelectInWord(uint64_t v, int k) {
  // Skips whole bytes by their counts, then clears the lowest set bit k times. For v = 0x0500 and
  // k = 1, byte 0 counts 0 and is skipped (base 8), one bit of 0x05 is cleared, and the result is
  // 8 + 2 = 10. With k too large, v would reach 0 and the first loop would never end.
  int base = 0;
  for (;;) {
    const int in_byte = kBitCounts[v & 0xFF];
    if (k < in_byte) break;
    k -= in_byte;
    v >>= 8;
    base += 8;
  }
  for (; k > 0; --k) v &= v - 1;
  return base + std::countr_zero(v);
}

}  // namespace

const std::array<uint8_t, 256>& TSDBBitsArray::BitCounts() { return kBitCounts; }

// The limit is whatever range the caller checked: GetBitNoOfSetBit passes the count of set bits,
// not the array's size.
void TSDBBitsArray::RaiseInvalidBit(Err code, int32_t n, int32_t limit) {
  SdbRaiseFmt(code, "Invalid bit no = %d, number of bits = %d", {n, limit});
}

TSDBBitsArray::~TSDBBitsArray() { Free(); }

TSDBBitsArray::TSDBBitsArray(TSDBBitsArray&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      set_count_(std::exchange(other.set_count_, 0)) {
  // The rank index is not moved: the source's no longer describes its bits, and the new owner
  // builds its own when queried.
  other.InvalidateRankIndex();
}

TSDBBitsArray& TSDBBitsArray::operator=(TSDBBitsArray&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    set_count_ = std::exchange(other.set_count_, 0);
    other.InvalidateRankIndex();
    InvalidateRankIndex();
  }
  return *this;
}

void TSDBBitsArray::Free() {
  if (data_ != nullptr) {
    // An overrun found here cannot be reported from a destructor; the block is released anyway.
    try {
      MemoryManager().FreeAndNillMem(data_);
    } catch (...) {
      data_ = nullptr;
    }
  }
  size_ = 0;
  set_count_ = 0;
  InvalidateRankIndex();
  // Swapping with an empty vector releases the index's memory, which clear() would keep.
  std::vector<int32_t>().swap(rank_index_);
}

void TSDBBitsArray::ClearTail() {
  // For size_ = 10, byte 1 is masked with 0x03. When the size is a multiple of 8 there is no
  // partial byte, and data_[size_ / 8] would lie past the end.
  if (size_ % 8 != 0) data_[size_ / 8] &= static_cast<uint8_t>((1u << (size_ % 8)) - 1);
}

void TSDBBitsArray::SetSize(int32_t n) {
  if (n < 0) SdbRaiseFmt(Err::kBitsSizeInvalid, "Invalid number of bits = %d", {n});
  if (n == 0) {
    Free();
    return;
  }
  const int32_t bytes = BytesFor(n);
  if (data_ == nullptr) {
    data_ = static_cast<uint8_t*>(MemoryManager().AllocMem(bytes));
    set_count_ = 0;
  } else if (bytes != BytesFor(size_)) {
    try {
      MemoryManager().ReallocMemZero(data_, bytes);
    } catch (...) {
      // If the failed call lost the block, the array becomes a consistent empty one; otherwise it
      // keeps its old size and bits.
      if (data_ == nullptr) {
        size_ = 0;
        set_count_ = 0;
        InvalidateRankIndex();
      }
      throw;
    }
  }
  const bool shrinks = n < size_;
  size_ = n;
  InvalidateRankIndex();
  // Growing needs no recount, because the cleared tail makes the added bits of the old last byte
  // 0. Shrinking may cut off set bits, so the tail is cleared again and the rest counted.
  if (shrinks) {
    ClearTail();
    set_count_ = CountBits(data_, size_);
  }
}

int32_t TSDBBitsArray::CountSetBits() const { return size_ == 0 ? 0 : CountBits(data_, size_); }

void TSDBBitsArray::SetAll() {
  if (size_ == 0) return;
  std::memset(data_, 0xFF, static_cast<size_t>(BytesFor(size_)));
  ClearTail();
  set_count_ = size_;
  InvalidateRankIndex();
}

bool TSDBBitsArray::UseRankIndex() const {
  if (index_valid_) return true;
  // A single question after a change is answered by a plain scan; a second one means the
  // array is being navigated, and the index pays for itself.
  if (++queries_since_change_ < 2) return false;
  const int32_t bytes = BytesFor(size_);
  const int32_t words = (bytes + 7) / 8;
  const int32_t blocks = (words + kWordsPerBlock - 1) / kWordsPerBlock;
  rank_index_.resize(static_cast<size_t>(blocks));
  int32_t running = 0;
  for (int32_t b = 0; b < blocks; ++b) {
    // Each entry is the number of set bits before its block: blocks holding 5, 0 and 4 give 0, 5,
    // 5.
    rank_index_[b] = running;
    const int32_t last = std::min(words, (b + 1) * kWordsPerBlock);
    for (int32_t w = b * kWordsPerBlock; w < last; ++w)
      running += std::popcount(LoadWord(data_, bytes, w));
  }
  index_valid_ = true;
  return true;
}

int32_t TSDBBitsArray::GetBitNoOfSetBit(int32_t k) const {
  if (k < 0 || k >= set_count_) RaiseInvalidBit(Err::kSetBitNoInvalid, k, set_count_);
  // With every bit set, the ordinal is the position itself.
  if (set_count_ == size_) return k;
  const int32_t wanted = k;
  const int32_t bytes = BytesFor(size_);
  const int32_t words = (bytes + 7) / 8;
  int32_t w = 0;
  if (UseRankIndex()) {
    // The last block whose count before it is at most k holds the wanted bit.
    const auto after = std::upper_bound(rank_index_.begin(), rank_index_.end(), k);
    // The first entry is 0 and k is not negative, so block is at least 0. With entries 0, 5, 5 and
    // k = 5 this picks block 2, passing the empty block 1, and k becomes 0 within it.
    const int32_t block = static_cast<int32_t>(after - rank_index_.begin()) - 1;
    k -= rank_index_[block];
    w = block * kWordsPerBlock;
  }
  for (; w < words; ++w) {
    const uint64_t v = LoadWord(data_, bytes, w);
    const int in_word = std::popcount(v);
    if (k < in_word) return w * 64 + SelectInWord(v, k);
    k -= in_word;
  }
  // Only reached when SetCount disagrees with the bits, which the array never lets happen.
  RaiseInvalidBit(Err::kSetBitNoInvalid, wanted, set_count_);
}

// Counts the set bits from 0 through n, less one. With bits 1 and 4 set, n = 4 gives 1; a clear n
// gives the ordinal of the nearest set bit below it, or -1 if there is none.
int32_t TSDBBitsArray::GetSetBitsBefore(int32_t n) const {
  if (n < 0 || n >= size_) RaiseInvalidBit(Err::kSetBitsBeforeInvalid, n, size_);
  if (set_count_ == size_) return n;
  if (UseRankIndex()) {
    const int32_t block = n / kBitsPerBlock;
    return rank_index_[block] + CountBits(data_ + block * kBytesPerBlock, n % kBitsPerBlock + 1) - 1;
  }
  return CountBits(data_, n + 1) - 1;
}

bool TSDBBitsArray::FindFirst(bool value, int32_t& n) const {
  if (value) return FindNext(true, true, 0, n);
  if (set_count_ == size_) return false;
  const int32_t bytes = BytesFor(size_);
  const int32_t words = (bytes + 7) / 8;
  for (int32_t w = 0; w < words; ++w) {
    const uint64_t clear = ~LoadWord(data_, bytes, w);
    if (clear != 0) {
      const int32_t pos = w * 64 + std::countr_zero(clear);
      // Inverting also turns the unused bits past size_ into ones, so a hit there is no answer.
      if (pos >= size_) return false;
      n = pos;
      return true;
    }
  }
  return false;
}

// Finds set bits only, and leaves n untouched when it returns false; from is ignored when first is
// true.
bool TSDBBitsArray::FindNext(bool first, bool forward, int32_t from, int32_t& n) const {
  int64_t start;
  if (first)
    start = forward ? 0 : int64_t{size_} - 1;
  else
    start = int64_t{from} + (forward ? 1 : -1);
  if (start < 0 || start >= size_ || set_count_ == 0) return false;
  const int32_t bytes = BytesFor(size_);
  const int32_t s = static_cast<int32_t>(start);
  int32_t w = s / 64;
  if (forward) {
    const int32_t words = (bytes + 7) / 8;
    // Drops the bits below the start within its word; later words are taken whole.
    uint64_t v = LoadWord(data_, bytes, w) & (~uint64_t{0} << (s % 64));
    for (;;) {
      if (v != 0) {
        const int32_t pos = w * 64 + std::countr_zero(v);
        if (pos >= size_) return false;
        n = pos;
        return true;
      }
      if (++w >= words) return false;
      v = LoadWord(data_, bytes, w);
    }
  }
  // Keeps bits 0 through s % 64 of the word: for s = 66 the shift is 61, leaving the three lowest
  // bits.
  uint64_t v = LoadWord(data_, bytes, w) & (~uint64_t{0} >> (63 - s % 64));
  for (;;) {
    if (v != 0) {
      n = w * 64 + 63 - std::countl_zero(v);
      return true;
    }
    if (--w < 0) return false;
    v = LoadWord(data_, bytes, w);
  }
}

}  // namespace sdb
