/*
 * Parks page images in numbered slots of one temporary file and reads them back. Store takes a
 * freed slot, or the next one at the end, and counts it as in use; Load and Release hand it back
 * through ReleaseSlot, which empties the file when the last one goes. A slot number is good for
 * one successful Load or one Release after its Store, since another would lower the count again.
 */
#include "engine/storage/pages/page_spill.h"

#include <cerrno>

#include "engine/storage/core/error_codes.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

TSDBPageSpill::TSDBPageSpill(platform::FileSystem& file_system) : file_system_(file_system) {}

TSDBPageSpill::~TSDBPageSpill() = default;

int64_t TSDBPageSpill::FileSize() const {
  return file_ != nullptr ? static_cast<int64_t>(next_) * slot_size_ : 0;
}

int32_t TSDBPageSpill::Store(const uint8_t* bytes, int32_t size) {
  if (size <= 0) return -1;
  // With nothing in use the slot size may change: the next image sets it, and other sizes are
  // refused until every slot is freed.
  if (in_use_ == 0) {
    free_.clear();
    next_ = 0;
    slot_size_ = size;
  } else if (size != slot_size_) {
    return -1;
  }
  if (file_ == nullptr) {
    platform::OsError error;
    file_ = file_system_.CreateTemporary("sdbpages", &error);
    if (file_ == nullptr) return -1;
  }
  int32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = next_++;
  }
  // Widened before multiplying, as offsets can pass 32 bits: slot 600000 of 8192 bytes starts at
  // 4915200000.
  const uint64_t offset = static_cast<uint64_t>(slot) * static_cast<uint64_t>(slot_size_);
  if (file_->WriteAt(offset, bytes, static_cast<size_t>(size)) != static_cast<size_t>(size)) {
    // The place stays free for a later try; a slot past the end is simply not taken.
    if (slot == next_ - 1)
      --next_;
    else
      free_.push_back(slot);
    return -1;
  }
  ++in_use_;
  return slot;
}

void TSDBPageSpill::Load(int32_t slot, uint8_t* bytes, int32_t size) {
  const uint64_t offset = static_cast<uint64_t>(slot) * static_cast<uint64_t>(slot_size_);
  // The read comes last in the chain, so it runs only once the handle, the size and the slot have
  // passed.
  if (file_ == nullptr || size != slot_size_ || slot < 0 || slot >= next_ ||
      file_->ReadAt(offset, bytes, static_cast<size_t>(size)) != static_cast<size_t>(size)) {
    const platform::OsError error =
        file_ != nullptr ? file_->LastError() : platform::OsError{EBADF, "not open"};
    SdbRaiseFmt(Err::kPageBytesRead,
                "Cannot read back a changed page from the temporary file. ErrorCode:%d. "
                "ErrorMessage: %s",
                {error.code, error.text});
  }
  ReleaseSlot(slot);
}

void TSDBPageSpill::Release(int32_t slot) {
  if (slot >= 0 && slot < next_) ReleaseSlot(slot);
}

void TSDBPageSpill::ReleaseSlot(int32_t slot) {
  --in_use_;
  if (in_use_ > 0) {
    free_.push_back(slot);
    return;
  }
  // Nothing kept: the disk goes back.
  free_.clear();
  next_ = 0;
  if (file_ != nullptr) (void)file_->SetSize(0);
}

}  // namespace sdb
