// The stream form of TSDBBitsArray.  It lives with the streams so that the core library, which
// the streams build on, needs none of them.
#include "engine/storage/core/bits_array.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

void TSDBBitsArray::SaveToStream(TStream& stream) const {
  if (size_ > 0 && data_ == nullptr) SdbRaise(10399, "Nil pointer occured");
  WriteLEChecked(stream, size_, 10398);
  WriteLEChecked(stream, set_count_, 10427);
  if (size_ > 0) WriteStreamChecked(data_, BytesFor(size_), stream, 10400);
}

void TSDBBitsArray::LoadFromStream(TStream& stream) {
  try {
    int32_t size = 0;
    int32_t stored_count = 0;
    ReadLEChecked(stream, size, 10401);
    ReadLEChecked(stream, stored_count, 10426);
    if (size < 0) SdbRaiseFmt(10498, "Invalid number of bits = %d", {size});
    SetSize(size);
    if (size == 0) return;
    ReadStreamChecked(data_, BytesFor(size), stream, 10402);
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
