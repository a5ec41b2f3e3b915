// TSDBBLOBStream: a stream over one large-value field (memo, picture, binary) of a dataset's
// current record.
//
// Reads, writes, seeks and size changes go to the engine stream that the cursor opened for the
// field (TSDBLocalBLOBStream, owned by the cursor).  The cursor may give none (its read lock was
// refused, the record is gone): then reads see an empty value and every write or size change
// raises ESDBException Err::kBlobStreamNotOpen, so nothing written is silently lost.
//
// Destroying the stream writes the value back into the record buffer (the dataset's
// CloseEngineBlob) and, when it was written, sends the field-change notice; an error there is
// shown through the user-interface hooks and the destruction completes.  The value reaches the
// table with the dataset's Post.  The cursor may let its engine stream go first (Post, Cancel,
// closing the table): the stream is then told and goes on without one.
//
// Errors at creation: a writing mode on a read-only dataset Err::kBlobStreamReadOnly (before
// anything is opened); outside edit or insert state Err::kBlobNotEditing.  One thread.
#pragma once

#include <cstdint>

#include "engine/access/dataset_base.h"
#include "engine/storage/streams/stream.h"
#include "engine/storage/table/local_blob_stream.h"

namespace sdb {

class TSDBDataSet;

class TSDBBLOBStream : public TSDBStream, public ISDBBLOBStreamOwner {
 public:
  TSDBBLOBStream(TSDBField& field, TBlobStreamMode mode);
  ~TSDBBLOBStream() override;

  int64_t GetSize() override;
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  bool HasEngineStream() const { return engine_ != nullptr; }
  TSDBField& Field() const { return field_; }
  TBlobStreamMode Mode() const { return mode_; }

  void StreamReleased(TSDBLocalBLOBStream& stream) override;

 private:
  void RequireEngineStream() const;

  TSDBField& field_;
  TSDBDataSet& dataset_;
  TBlobStreamMode mode_;
  TSDBLocalBLOBStream* engine_ = nullptr;  // the cursor's
  bool written_ = false;
};

}  // namespace sdb
