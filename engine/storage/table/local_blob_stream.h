// TSDBLocalBLOBStream: the stream over one large field (BLOB, MEMO, WIDEMEMO) of a cursor's
// current record that every engine's CreateBLOBStream hands out.  Reads, writes, seeks and
// size changes pass to the compressed large-value stream beneath it; the field's value is
// stored back by the cursor (CloseBlob -> TSDBTableData::WriteBLOB) while the modified flag
// is set.
//
// Open modes (TSDBBlobOpenMode): write (the field starts empty), read, read and write.  For
// reading, Write raises Err::kBlobWriteRefused and SetSize Err::kBlobSetSizeReadOnly.
//
// Modified: false at creation; set by every Write that moves at least one byte and every
// SetSize that changes the size (the dataset's own stream over this one may set it as well).
//
// Ownership: the stream owns the compressed stream and the stream beneath that one (a
// temporary stream holding the stored bytes; may be null when the compressed stream needs
// none); it frees the compressed stream first, then the one beneath, so the compressed stream
// never outlives what it reads.  The cursor that handed it out keeps it in its BlobStreams
// list and frees it; the owner (the dataset-level stream that wraps it, if any) is borrowed.
// Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/streams/stream.h"

namespace sdb {

class TSDBCompressedBLOBStream;
class TSDBCursor;
class TSDBLocalBLOBStream;

// How a large field is opened, with the numbers the dataset passes.
enum class TSDBBlobOpenMode : uint8_t {
  kWrite = 0,  // the field starts empty
  kRead = 1,
  kReadWrite = 2,
};

// The dataset-level stream that wraps a local stream.  The cursor calls StreamReleased when it
// writes the stream back or drops it (Post, Cancel, closing the field or the table): the owner
// must forget the stream at once and must not call back into the cursor from there.
class ISDBBLOBStreamOwner {
 public:
  virtual ~ISDBBLOBStreamOwner() = default;
  virtual void StreamReleased(TSDBLocalBLOBStream& stream) = 0;
};

class TSDBLocalBLOBStream : public TSDBStream {
 public:
  // `compressed` must not be null; `underlying` is what `compressed` reads and writes (may be
  // null when `compressed` owns its storage itself).  `cursor` is borrowed.
  TSDBLocalBLOBStream(std::unique_ptr<TSDBStream> compressed, std::unique_ptr<TStream> underlying,
                      TSDBCursor* cursor, TSDBBlobOpenMode mode, int32_t field_no);
  ~TSDBLocalBLOBStream() override;

  int64_t GetSize() override;
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  TSDBBlobOpenMode Mode() const { return mode_; }
  bool IsWriter() const { return mode_ != TSDBBlobOpenMode::kRead; }
  int32_t FieldNo() const { return field_no_; }  // the table (physical) field number
  TSDBCursor* Cursor() const { return cursor_; }
  // The stream beneath this one, as given; CompressedStream is null when it is not a
  // TSDBCompressedBLOBStream.
  TSDBStream* InnerStream() const { return compressed_.get(); }
  TSDBCompressedBLOBStream* CompressedStream() const;
  TStream* UnderlyingStream() const { return underlying_.get(); }

  ISDBBLOBStreamOwner* Owner() const { return owner_; }
  void SetOwner(ISDBBLOBStreamOwner* owner) { owner_ = owner; }

 private:
  // Declared first: destroyed after the compressed stream that reads it.
  std::unique_ptr<TStream> underlying_;
  std::unique_ptr<TSDBStream> compressed_;
  TSDBCursor* cursor_;
  TSDBBlobOpenMode mode_;
  int32_t field_no_;
  ISDBBLOBStreamOwner* owner_ = nullptr;
};

}  // namespace sdb
