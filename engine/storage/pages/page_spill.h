// TSDBPageSpill: a private temporary file that holds the images of changed pages a transaction
// has not committed yet, so that a transaction changing more pages than it may keep in memory
// still changes them all.  Its pages are the page manager's business alone: nothing of the
// database file, its journal or its commit protocol changes, and nobody else ever reads them.
//
// The file is made at the first Store, removed from its folder at once (it lives only as long
// as the handle: a crash leaves nothing behind), and kept for the manager's life; whenever no
// slot is in use it is cut back to nothing.  Slots are page-sized places, reused once freed.
//
// Not thread-safe: used under the page manager's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/platform/file_system.h"

namespace sdb {

class TSDBPageSpill {
 public:
  // `file_system` is borrowed and must outlive the spill.
  explicit TSDBPageSpill(platform::FileSystem& file_system);
  ~TSDBPageSpill();
  TSDBPageSpill(const TSDBPageSpill&) = delete;
  TSDBPageSpill& operator=(const TSDBPageSpill&) = delete;

  // Writes `size` bytes into a free slot and answers it; -1 (nothing kept) when the file cannot
  // be made or written (a full disk): the caller then keeps the page in memory.
  int32_t Store(const uint8_t* bytes, int32_t size);
  // Reads slot `slot` (kept with the same size) into `bytes` and frees it.  Raises
  // kPageBytesRead when it cannot be read whole (the slot stays in use).
  void Load(int32_t slot, uint8_t* bytes, int32_t size);
  // Frees a slot whose page is no longer needed.
  void Release(int32_t slot);
  int32_t SlotsInUse() const { return in_use_; }
  // Bytes the file holds now (0 without a file).
  int64_t FileSize() const;

 private:
  void ReleaseSlot(int32_t slot);

  platform::FileSystem& file_system_;
  std::unique_ptr<platform::FileHandle> file_;
  std::vector<int32_t> free_;  // freed slots below next_
  int32_t next_ = 0;           // slots 0 .. next_ - 1 have been written
  int32_t in_use_ = 0;
  int32_t slot_size_ = 0;  // the size of every slot while any is in use
};

}  // namespace sdb
