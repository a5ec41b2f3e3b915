#include "engine/storage/streams/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();
// Growth by writes keeps at least this many bytes and half the size again as room.
constexpr int64_t kMinCapacity = 64;

}  // namespace

TSDBMemoryStream::TSDBMemoryStream(void* block) {
  if (block != nullptr) {
    capacity_ = MemoryManager().GetMemSize(block);
    memory_ = block;
    size_ = capacity_;
  }
}

TSDBMemoryStream::~TSDBMemoryStream() {
  // An overrun found while freeing cannot be reported from a destructor; the block is
  // released all the same.
  DropFailure([&] { FreeMemory(); });
}

void TSDBMemoryStream::FreeMemory() {
  void* block = memory_;
  memory_ = nullptr;
  capacity_ = 0;
  size_ = 0;
  if (block != nullptr) MemoryManager().FreeAndNillMem(block);
}

void* TSDBMemoryStream::ReleaseMemory() {
  if (size_ == 0) {
    FreeMemory();
    position_ = 0;
    return nullptr;
  }
  if (capacity_ != size_) Reallocate(size_);
  void* block = memory_;
  memory_ = nullptr;
  capacity_ = 0;
  size_ = 0;
  position_ = 0;
  return block;
}

void TSDBMemoryStream::SetSize(int64_t new_size) {
  if (new_size > kMaxSize) throw EStreamError("Memory stream size out of range");
  if (new_size <= 0) {
    FreeMemory();
  } else {
    const int32_t n = static_cast<int32_t>(new_size);
    if (memory_ == nullptr || n != capacity_) Reallocate(n);
    // Bytes the stream grows by are zero, never left-over heap contents.
    if (n > size_) std::memset(static_cast<uint8_t*>(memory_) + size_, 0, n - size_);
    size_ = n;
  }
  if (position_ > size_) position_ = size_;
}

void TSDBMemoryStream::Reallocate(int32_t capacity) {
  try {
    if (memory_ == nullptr)
      memory_ = MemoryManager().GetMem(capacity);
    else
      MemoryManager().ReallocMem(memory_, capacity);
  } catch (...) {
    // A block found damaged while being replaced is gone; the stream is empty then.
    if (memory_ == nullptr) {
      capacity_ = 0;
      size_ = 0;
    }
    throw;
  }
  capacity_ = capacity;
}

int32_t TSDBMemoryStream::GrownCapacity(int32_t capacity, int32_t needed) {
  // Counted in 64 bits: near the 2^31 - 1 limit capacity + capacity / 2 does not fit 32.
  return static_cast<int32_t>(std::min(
      kMaxSize, std::max<int64_t>({needed, int64_t{capacity} + capacity / 2, kMinCapacity})));
}

void TSDBMemoryStream::Reserve(int32_t needed) {
  if (needed <= capacity_) return;
  const int32_t wanted = GrownCapacity(capacity_, needed);
  if (wanted > needed) {
    const bool had_block = memory_ != nullptr;
    try {
      Reallocate(wanted);
      return;
    } catch (const ESDBException&) {
      if (had_block && memory_ == nullptr) throw;  // the old block was found damaged
    }
  }
  // The room could not be had (a memory limit): the exact size.
  Reallocate(needed);
}

int32_t TSDBMemoryStream::Read(void* buffer, int32_t count) {
  if (count < 1 || position_ < 0 || position_ >= size_) return 0;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size_ - position_));
  std::memcpy(buffer, static_cast<const uint8_t*>(memory_) + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TSDBMemoryStream::Write(const void* buffer, int32_t count) {
  // The end is computed only for positions within the stream's reach: a position sought far
  // beyond it (up to 2^63 - 1) must not overflow the sum.
  if (count < 1 || position_ < 0 || position_ > kMaxSize - count) return 0;
  const int64_t end = position_ + count;
  if (end > size_) {
    Reserve(static_cast<int32_t>(end));
    // A gap left by seeking beyond the end reads as zero.
    if (position_ > size_)
      std::memset(static_cast<uint8_t*>(memory_) + size_, 0,
                  static_cast<size_t>(position_ - size_));
    size_ = static_cast<int32_t>(end);
  }
  std::memcpy(static_cast<uint8_t*>(memory_) + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TSDBMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning:
      base = 0;
      break;
    case TSeekOrigin::soCurrent:
      base = position_;
      break;
    case TSeekOrigin::soEnd:
      base = size_;
      break;
  }
  // A sum beyond the 64-bit range stops at its end instead of wrapping: such a position lies
  // beyond the stream either way, and reads and writes there move nothing.
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target))
    target = offset < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  position_ = target;
  return position_;
}

}  // namespace sdb
