// TSDBLocalBLOBStream: the stream over one large field (BLOB, MEMO, WIDEMEMO) of a cursor's
// current record that every table data object's CreateBLOBStream hands out.
//
// Reads, writes, seeks and size changes pass to the compressed BLOB stream, whose size is the
// value's uncompressed length.  In read mode (1) Write raises 10115 and SetSize 10116 "Cannot
// write to read only stream".  The Modified flag (TSDBStream) starts clear; the dataset's
// field stream sets it when it writes through this one, and WriteBLOB stores nothing while it
// is clear.
//
// Ownership: owns the compressed BLOB stream and the underlying stream beneath it (freed in
// that order).  The cursor and the owner are borrowed.  Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/streams/compressed_blob_stream.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

class TSDBCursor;

class TSDBLocalBLOBStream : public TSDBStream {
 public:
  // Open modes.
  static constexpr uint8_t kModeWrite = 0;  // the field starts empty
  static constexpr uint8_t kModeRead = 1;
  static constexpr uint8_t kModeReadWrite = 2;

  // `underlying` holds the stored bytes `compressed` works on; both are taken over.
  TSDBLocalBLOBStream(std::unique_ptr<TSDBCompressedBLOBStream> compressed,
                      std::unique_ptr<TStream> underlying, TSDBCursor* cursor, uint8_t mode,
                      int32_t field_no);
  ~TSDBLocalBLOBStream() override;

  int64_t GetSize() override;
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  TSDBCompressedBLOBStream& Compressed() const { return *compressed_; }
  // The stored bytes (block sequence) of the value.
  TStream& Underlying() const { return *underlying_; }
  uint8_t Mode() const { return mode_; }
  bool IsWritable() const { return mode_ != kModeRead; }
  int32_t FieldNo() const { return field_no_; }
  TSDBCursor* Cursor() const { return cursor_; }

  void* Owner = nullptr;  // the dataset-level stream wrapping this one (borrowed)

 private:
  std::unique_ptr<TStream> underlying_;  // declared first: destroyed after the compressed one
  std::unique_ptr<TSDBCompressedBLOBStream> compressed_;
  TSDBCursor* cursor_;
  uint8_t mode_;
  int32_t field_no_;
};

}  // namespace sdb
