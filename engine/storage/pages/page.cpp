#include "engine/storage/pages/page.h"

#include <cstring>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page_manager.h"

namespace sdb {

TSDBPage::TSDBPage(TSDBPageManager* manager) : PageManager(manager), geometry_(manager) {}

TSDBPage::~TSDBPage() {
  if (OwnsBuffer && Buffer != nullptr) {
    // A damaged guard cannot be reported from a destructor.
    DropFailure([&] { MemoryManager().FreeAndNillMem(Buffer); });
  }
}


void TSDBPage::AllocBuffer() {
  AllocBufferToFill();
  std::memset(Buffer, 0, static_cast<size_t>(GetPageSize()));
  InitHeader();
}

void TSDBPage::AllocBufferToFill() {
  void* fresh = MemoryManager().GetMem(GetPageSize());
  FreeBuffer();
  Buffer = static_cast<uint8_t*>(fresh);
  OwnsBuffer = true;
}

void TSDBPage::InitHeader() {
  if (Buffer == nullptr || GetHeaderSize() < page_header::kSize) return;
  uint8_t initial[page_header::kSize];
  StorePageHeader(initial, InitialPageHeader());
  std::memcpy(Buffer, initial, page_header::kInitializedSize);  // bytes 32..39 stay as they are
}

void TSDBPage::FreeBuffer() {
  if (Buffer == nullptr) return;
  if (OwnsBuffer)
    MemoryManager().FreeAndNillMem(Buffer);
  else
    Buffer = nullptr;
  OwnsBuffer = true;
}

void TSDBPage::ResizeBuffer(int32_t new_size) {
  if (Buffer == nullptr) SdbRaise(Err::kPageBufferNil);
  if (new_size < GetPageSize()) SdbRaise(Err::kPageResizeInvalid);
  if (OwnsBuffer) {
    MemoryManager().ReallocMem(Buffer, new_size);
    return;
  }
  auto* fresh = static_cast<uint8_t*>(MemoryManager().GetMem(new_size));
  std::memcpy(fresh, Buffer, static_cast<size_t>(GetPageSize()));
  Buffer = fresh;
  OwnsBuffer = true;
}

void TSDBPage::RefreshIfChanged() {
  if (!PageManager->MultiUser || Buffer == nullptr || GetHeaderSize() < page_header::kSize)
    return;
  // Checked already under the lock that keeps the page as it is.
  if (PageManager->CheckedInStretch(*this)) return;
  int32_t stored = 0;
  if (!PageManager->ReadPageVersion(PageNo, stored)) return;
  if (stored == page_header::kFailedVersion) {
    SetPageHeaderVersion(Buffer, stored);
    return;
  }
  if (stored == PageHeaderVersion(Buffer)) {
    PageManager->NoteChecked(*this);
    return;
  }
  // A page someone holds, or whose changes are not yet given back, keeps its bytes: read again
  // under its holder, the holder's positions in it (a B-tree cursor's entry, a record's offset)
  // would point into other bytes, and unsaved changes would be lost.  Its cached counter stays
  // the copy's, so the first look after it is given back reads it again, and a change made on
  // it is refused by the commit's exact check of every changed page's counter.
  if (UseCount > 0 || IsDirty) return;
  PageManager->NoteContentChanged();
  const bool read = PageManager->InternalRead(*this);
  if (read) PageManager->NoteChecked(*this);
  PageManager->NoteServed(*this, read);
}

}  // namespace sdb
