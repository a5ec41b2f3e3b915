/*
 * Forwards stream calls on one field to the stream the dataset opened for it, and tracks whether
 * anything changed. The constructor registers this object as that stream's owner, so
 * StreamReleased can clear the pointer when it goes early; from then on reads, seeks and sizes
 * give 0 while writes raise. The destructor uses the change flag to decide on the notice.
 */
#include "engine/access/blob_stream.h"

#include "engine/access/dataset.h"
#include "engine/access/ui_hooks.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

TSDBBLOBStream::TSDBBLOBStream(TSDBField& field, TBlobStreamMode mode)
    : field_(field), dataset_(dynamic_cast<TSDBDataSet&>(field.DataSet())), mode_(mode) {
  if (mode != TBlobStreamMode::bmRead && dataset_.IsReadOnly()) SdbRaise(Err::kBlobStreamReadOnly);
  engine_ = dataset_.OpenEngineBlob(field, mode);
  if (engine_ == nullptr) return;
  SetBlockSize(engine_->BlockSize());
  engine_->SetOwner(this);
  if (mode == TBlobStreamMode::bmWrite) {
    // Opening for writing replaces the value, also when nothing is written: clearing a field
    // that held a value must store NULL, not keep the old value.
    engine_->SetSize(0);
    // Set by hand because written_ stays false here: the destructor then still reports a change
    // when no Write follows.
    engine_->SetModified(true);
  }
}

TSDBBLOBStream::~TSDBBLOBStream() {
  if (engine_ == nullptr) return;
  const bool modified = written_ || engine_->Modified();
  // Unhooked before the close, so that closing cannot call StreamReleased on an object being
  // destroyed; the modified state was read above for the same reason.
  engine_->SetOwner(nullptr);
  engine_ = nullptr;
  try {
    dataset_.CloseEngineBlob(field_);
    if (modified && mode_ != TBlobStreamMode::bmRead) dataset_.NotifyBlobModified(field_);
  } catch (const std::exception& e) {
    UiHooks().ShowException(e);
  }
}

void TSDBBLOBStream::StreamReleased(TSDBLocalBLOBStream& stream) {
  if (engine_ == &stream) engine_ = nullptr;
}

void TSDBBLOBStream::RequireEngineStream() const {
  if (engine_ == nullptr)
    SdbRaiseFmt(Err::kBlobStreamNotOpen,
                "Cannot write to large value of field '%s'. The value is not open",
                {field_.FieldName()});
}

int64_t TSDBBLOBStream::GetSize() { return engine_ != nullptr ? engine_->GetSize() : 0; }

void TSDBBLOBStream::SetSize(int64_t new_size) {
  RequireEngineStream();
  engine_->SetSize(new_size);
  if (engine_->GetSize() == new_size) written_ = true;
}

int32_t TSDBBLOBStream::Read(void* buffer, int32_t count) {
  return engine_ != nullptr ? engine_->Read(buffer, count) : 0;
}

int32_t TSDBBLOBStream::Write(const void* buffer, int32_t count) {
  RequireEngineStream();
  const int32_t written = engine_->Write(buffer, count);
  if (written > 0) written_ = true;
  return written;
}

int64_t TSDBBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
  return engine_ != nullptr ? engine_->Seek(offset, origin) : 0;
}

}  // namespace sdb
