// TSDBMemoryStream: a stream whose content lies in one block of the engine memory manager.
//
// Size is 32-bit: a memory stream holds at most 2^31 - 1 bytes.  A write past the end grows
// the stream to exactly position + count bytes as far as Size tells; the block behind it may
// be larger (growth leaves room so that a stream written in small pieces is not reallocated
// on every write).  SetSize gives the block exactly the asked size; SetSize(0) frees it.
// Bytes the stream grows by without being written (SetSize to a larger size, a write after a
// seek beyond the end) read as zero.
#pragma once

#include <cstdint>

#include "engine/storage/streams/stream.h"

namespace sdb {

class TSDBMemoryStream : public TSDBStream {
 public:
  // Starts empty.
  TSDBMemoryStream() = default;
  // Adopts `block` (a memory-manager block, or null) as its whole content: Size is the block's user
  // size.  The stream owns the block from here on.  Raises Err::kMemSizeInvalidPointer when it is
  // not a block.
  explicit TSDBMemoryStream(void* block);
  // Frees the block.
  ~TSDBMemoryStream() override;

  // The content; null when the stream is empty.  Valid until the next write or SetSize.  The
  // block may be larger than Size: take the byte count from Size(), never from the block.
  void* Memory() const { return memory_; }
  // Hands the content over as a block of exactly Size bytes (null when empty); the stream is
  // empty afterwards and the caller owns the block.
  void* ReleaseMemory();

  int64_t GetSize() override { return size_; }
  // n <= 0 frees the block; otherwise the block gets exactly n bytes (new bytes zero).  The
  // position is lowered to the new size when it lay beyond it.  Raises the memory manager's errors
  // (Err::kMemoryLimitExceeded, Err::kReallocFailed, Err::kGetMemFailed) when the block cannot be
  // had, and EStreamError for sizes beyond 2^31 - 1.
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  // Returns count, or 0 (nothing written) when the position is negative or the end would lie
  // beyond 2^31 - 1.  Raises the memory manager's errors when the block cannot grow.
  int32_t Write(const void* buffer, int32_t count) override;
  // The block size a write that needs `needed` bytes grows a block of `capacity` bytes to:
  // half the capacity again, at least `needed` and 64, at most 2^31 - 1.
  static int32_t GrownCapacity(int32_t capacity, int32_t needed);

  // Not clamped: the position may lie beyond the end (a read there gives 0 bytes, a write
  // fills the gap with zero bytes) or before the start (reads and writes then move nothing).
  // A position beyond the 64-bit range stays at its end (-2^63 or 2^63 - 1).
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  // Makes the block hold at least `needed` bytes (GrownCapacity, or exactly `needed` when
  // the room cannot be had), keeping the first size_ bytes.
  void Reserve(int32_t needed);
  // Gives the block exactly `capacity` bytes (a new block when there is none).
  void Reallocate(int32_t capacity);
  void FreeMemory();

  void* memory_ = nullptr;  // memory-manager block, owned; null when capacity_ is 0
  int32_t size_ = 0;        // bytes of content
  int32_t capacity_ = 0;    // user size of memory_
  int64_t position_ = 0;
};

}  // namespace sdb
