/*
 * Wraps a compressed stream so that a cursor can tell whether a field's value was altered: calls
 * pass straight through, while the open mode gates the changing ones and a real change sets the
 * modified flag.
 */
#include "engine/storage/table/local_blob_stream.h"

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/compressed_blob_stream.h"

namespace sdb {

TSDBLocalBLOBStream::TSDBLocalBLOBStream(std::unique_ptr<TSDBStream> compressed,
                                         std::unique_ptr<TStream> underlying, TSDBCursor* cursor,
                                         TSDBBlobOpenMode mode, int32_t field_no)
    : underlying_(std::move(underlying)),
      compressed_(std::move(compressed)),
      cursor_(cursor),
      mode_(mode),
      field_no_(field_no) {
  // Checked after both pointers have moved into the members, so when this raises, the members' own
  // destructors free the underlying stream; the destructor body does not run.
  if (!compressed_) SdbRaise(Err::kOpenBlobNilPointer);
}

TSDBLocalBLOBStream::~TSDBLocalBLOBStream() {
  compressed_.reset();
  underlying_.reset();
}

TSDBCompressedBLOBStream* TSDBLocalBLOBStream::CompressedStream() const {
  return dynamic_cast<TSDBCompressedBLOBStream*>(compressed_.get());
}

int64_t TSDBLocalBLOBStream::GetSize() { return compressed_->GetSize(); }

void TSDBLocalBLOBStream::SetSize(int64_t new_size) {
  if (mode_ == TSDBBlobOpenMode::kRead) SdbRaise(Err::kBlobSetSizeReadOnly);
  const int64_t old_size = compressed_->GetSize();
  compressed_->SetSize(new_size);
  // Compares the size the stream reports rather than `new_size`, so a resize from 100 to 100
  // leaves the value unmodified.
  if (compressed_->GetSize() != old_size) SetModified(true);
}

int32_t TSDBLocalBLOBStream::Read(void* buffer, int32_t count) {
  return compressed_->Read(buffer, count);
}

int32_t TSDBLocalBLOBStream::Write(const void* buffer, int32_t count) {
  if (mode_ == TSDBBlobOpenMode::kRead)
    SdbRaise(Err::kBlobWriteRefused, "Cannot write to read only stream");
  const int32_t written = compressed_->Write(buffer, count);
  if (written > 0) SetModified(true);
  return written;
}

int64_t TSDBLocalBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
  return compressed_->Seek(offset, origin);
}

}  // namespace sdb
