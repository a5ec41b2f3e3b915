// The stream form of TSDBBitsArray.  It lives with the streams so that the core library, which
// the streams build on, needs none of them.
#include "engine/storage/core/bits_array.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

void TSDBBitsArray::SaveToStream(TStream& stream) const {
  if (size_ > 0 && data_ == nullptr) SdbRaise(Err::kBitsSaveNilData, "Nil pointer occured");
  static_assert(sizeof(size_) == 4);
  WriteLEChecked(stream, size_, Err::kBitsWriteSize);
  static_assert(sizeof(set_count_) == 4);
  WriteLEChecked(stream, set_count_, Err::kBitsWriteSetCount);
  if (size_ > 0) WriteStreamChecked(data_, BytesFor(size_), stream, Err::kBitsWriteData);
}

void TSDBBitsArray::LoadFromStream(TStream& stream) {
  try {
    int32_t size = 0;
    int32_t stored_count = 0;
    static_assert(sizeof(size) == 4);
    ReadLEChecked(stream, size, Err::kBitsReadSize);
    static_assert(sizeof(stored_count) == 4);
    ReadLEChecked(stream, stored_count, Err::kBitsReadSetCount);
    if (size < 0) SdbRaiseFmt(Err::kBitsReadSizeInvalid, "Invalid number of bits = %d", {size});
    SetSize(size);
    if (size == 0) return;
    ReadStreamChecked(data_, BytesFor(size), stream, Err::kBitsReadData);
    // Files written before the last byte's unused bits were kept clear may carry them set, and
    // a damaged count would mislead every rank and select: trust the bits only.
    ClearTail();
    set_count_ = CountSetBits();
    InvalidateRankIndex();
  } catch (...) {
    SetSize(0);
    throw;
  }
}

}  // namespace sdb
