// The stream form of TSDBBitsArray.  It lives with the streams so that the core library, which
// the streams build on, needs none of them.
#include "engine/storage/core/bits_array.h"

#include <algorithm>
#include <cstdint>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

void TSDBBitsArray::SaveToStream(TStream& stream) const {
  if (size_ > 0 && data_ == nullptr) SdbRaise(Err::kBitsSaveNilData);
  WriteLEChecked(stream, size_, Err::kBitsWriteSize);
  WriteLEChecked(stream, set_count_, Err::kBitsWriteSetCount);
  if (size_ > 0) WriteStreamChecked(data_, BytesFor(size_), stream, Err::kBitsWriteData);
}

void TSDBBitsArray::LoadFromStream(TStream& stream) {
  try {
    int32_t size = 0;
    int32_t stored_count = 0;
    ReadLEChecked(stream, size, Err::kBitsReadSize);
    ReadLEChecked(stream, stored_count, Err::kBitsReadSetCount);
    if (size < 0) SdbRaiseFmt(Err::kBitsReadSizeInvalid, "Invalid number of bits = %d", {size});
    // The bytes a stored size claims must be there before memory is taken for them (a few
    // damaged bytes could otherwise ask for 256 MB).
    const int64_t stream_size = stream.Size();
    const int64_t left = stream_size - stream.Position();
    if (size > 0 && left < BytesFor(size))
      SdbRaiseFmt(Err::kBitsReadData,
                  "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
                  "Bytes Read = %d",
                  {stream.Position(), stream_size, BytesFor(size), std::max<int64_t>(left, 0)});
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
