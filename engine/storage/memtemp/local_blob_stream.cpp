/*
 * Forwards each stream call to the compressed stream, which does the work on the stored bytes. The
 * two calls that can change the value first test the open mode, so a refused one raises before
 * anything is touched.
 */
#include "engine/storage/memtemp/local_blob_stream.h"

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

TSDBLocalBLOBStream::TSDBLocalBLOBStream(std::unique_ptr<TSDBCompressedBLOBStream> compressed,
                                         std::unique_ptr<TStream> underlying, TSDBCursor* cursor,
                                         uint8_t mode, int32_t field_no)
    : underlying_(std::move(underlying)),
      compressed_(std::move(compressed)),
      cursor_(cursor),
      mode_(mode),
      field_no_(field_no) {}

// Frees the compressed stream explicitly while the bytes it works on still exist; the underlying
// stream follows as a member.
TSDBLocalBLOBStream::~TSDBLocalBLOBStream() { compressed_.reset(); }

int64_t TSDBLocalBLOBStream::GetSize() { return compressed_->GetSize(); }

void TSDBLocalBLOBStream::SetSize(int64_t new_size) {
  if (mode_ == kModeRead) SdbRaise(10116, "Cannot write to read only stream");
  compressed_->SetSize(new_size);
}

int32_t TSDBLocalBLOBStream::Read(void* buffer, int32_t count) {
  return compressed_->Read(buffer, count);
}

int32_t TSDBLocalBLOBStream::Write(const void* buffer, int32_t count) {
  if (mode_ == kModeRead) SdbRaise(10115, "Cannot write to read only stream");
  return compressed_->Write(buffer, count);
}

int64_t TSDBLocalBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
  return compressed_->Seek(offset, origin);
}

}  // namespace sdb
