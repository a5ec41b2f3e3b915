// TSDBPage: one cached page, and TSDBPageController, the base of objects that interpret one
// page's data.
//
// A page object belongs to its page manager, which hands it out with GetPage/AddPage and takes
// it back with PutPage (see TSDBPageGuard).  Between the two the holder may read and change
// the buffer; a holder that changed it sets IsDirty before giving it back.
//
// Buffer: page-size bytes, the page header (header-size bytes: 40 in the database file, 0 in
// the memory and temporary engines) followed by the data part.  The buffer is a memory-manager
// block; the page frees it only when OwnsBuffer (an engine may lend the page a buffer of its
// own store instead).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/storage/core/recycled_blocks.h"

namespace sdb {

class TSDBPageCachePolicy;
class TSDBPageManager;
class TSDBSortedPageList;

// Page and header size of a page manager (its base): the manager sets them, its pages read
// them on every entry access, so the read is inline.
struct TSDBPageGeometry {
  uint16_t PageSize = 0;
  uint16_t PageHeaderSize = 0;
  uint16_t PageDataSize = 0;
};

class TSDBPage {
 public:
  explicit TSDBPage(TSDBPageManager* manager);
  ~TSDBPage();
  TSDBPage(const TSDBPage&) = delete;
  TSDBPage& operator=(const TSDBPage&) = delete;

  // A page object is made for every page read into a cache: its memory is recycled.
  static void* operator new(size_t size) { return TSDBRecycledBlocks<TSDBPage>::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept {
    TSDBRecycledBlocks<TSDBPage>::Release(p, size);
  }

  TSDBPageManager* const PageManager;  // made the page; page and header size come from it
  int32_t PageNo = -1;                 // -1 until the storage assigns one
  uint8_t* Buffer = nullptr;           // header, then data part; null until allocated/read
  bool OwnsBuffer = true;              // false while the buffer is lent by the storage
  bool IsDirty = false;                // changed; must be written at commit
  int32_t UseCount = 0;                // GetPage/AddPage results not yet given back
  TSDBSortedPageList* OwnerList = nullptr;  // clean cache or a dirty list; null: detached
  int32_t SessionID = 0;               // session that last obtained (or added) the page
  // The mark of that session's transaction when it last obtained the page (GetPage; see
  // TSDBPageSessionEntry::Mark).
  uint64_t ObtainedMark = 0;
  bool EncryptOnWrite = true;          // false for pages always written in plain
  // A dirty page whose image waits in the page manager's temporary file (Buffer null), and
  // whether it was asked for again since the manager last looked for pages to put there.
  int32_t SpillSlot = -1;
  bool SpillRecent = false;
  // The write counter of the image in the temporary file (while SpillSlot >= 0): what the
  // commit compares with the file's (TSDBPageManager::CopyVersion).
  int32_t SpilledVersion = 0;
  // A changed page of a session's dirty list that the session gave back (RemovePage): it is
  // never written, so once nobody holds it its image goes (Buffer null, SpillSlot -1).
  bool Removed = false;
  // The lock of the innermost open span when the stored write counter was last found equal
  // to the buffer's (null: none, or a scope no lock keeps), and the page manager's stable
  // stretch then (0: none); see TSDBPageManager::BeginStableSpan.
  const void* CheckedLock = nullptr;
  uint64_t CheckedStretch = 0;
  // The storage stamp of the span in which that was last found (0: none).
  uint64_t CheckedStamp = 0;

  uint8_t* GetBuffer() const { return Buffer; }
  int32_t GetHeaderSize() const { return geometry_->PageHeaderSize; }
  int32_t GetPageSize() const { return geometry_->PageSize; }
  uint8_t* GetData() const { return Buffer + GetHeaderSize(); }
  int32_t GetDataSize() const { return GetPageSize() - GetHeaderSize(); }

  // A zero-filled page-size buffer from the memory manager, then InitHeader.  Frees a buffer
  // the page owned before; the page owns the new one.
  void AllocBuffer();
  // A page-size buffer the caller fills whole at once (a page read): neither zeroed nor given a
  // header, which the read would overwrite.  Frees a buffer the page owned before.
  void AllocBufferToFill();
  // Writes the initial header values (signature "DORO", NextPageNo -1, ObjectID -1, rest 0)
  // when the page has a header; a headerless page's data is left alone.
  void InitHeader();
  // Gives an owned buffer back to the memory manager; forgets a lent one.
  void FreeBuffer();
  // Enlarges the buffer to `new_size` bytes keeping the first page-size bytes (the tail is not
  // zeroed); a lent buffer is copied into a new owned one.  Raises Err::kPageBufferNil without a
  // buffer, Err::kPageResizeInvalid when `new_size` is below the page size.
  void ResizeBuffer(int32_t new_size);
  // Multi-user check of a cached page of the database file: reloads the page when its stored
  // write counter moved.  A page that is held or dirty is never reloaded (its holder's view
  // stays intact).  Does nothing for managers without stored write counters, nor for a page
  // already checked in the manager's current stable stretch.
  void RefreshIfChanged();

 private:
  friend class TSDBPageCachePolicy;
  friend class TSDBSortedPageList;

  const TSDBPageGeometry* const geometry_;  // PageManager's
  // Kept by the sorted page list that holds the page: the list, the page's last-use stamp, the
  // number it is listed under, and its neighbours in that list's order of stamps.
  const TSDBSortedPageList* list_ = nullptr;  // the list it is linked in, null for none
  int64_t list_stamp_ = 0;
  int32_t list_key_ = 0;
  TSDBPage* list_older_ = nullptr;
  TSDBPage* list_newer_ = nullptr;
  // Kept by the cache policy of the clean cache that holds the page: its neighbours in the
  // policy's queue, its last use there (0: none since it joined), the remembered last use it
  // came back with (0: none), and its part (none, cold, hot).
  TSDBPage* cache_prev_ = nullptr;
  TSDBPage* cache_next_ = nullptr;
  int64_t cache_used_ = 0;
  int64_t cache_returned_ = 0;
  uint8_t cache_part_ = 0;
};

class TSDBPageController {
 public:
  explicit TSDBPageController(TSDBPage* page = nullptr) : Page(page) {}
  virtual ~TSDBPageController() = default;

  TSDBPage* Page;  // the page worked on; borrowed

  void SetPageNo(int32_t page_no) { Page->PageNo = page_no; }
  int32_t GetPageNo() const { return Page->PageNo; }
  int32_t GetPageSize() const { return Page->GetPageSize(); }
  void SetDirty(bool dirty) { Page->IsDirty = dirty; }
  uint8_t* GetData() const { return Page->GetData(); }
  int32_t GetDataSize() const { return Page->GetDataSize(); }
  void ResizeBuffer(int32_t new_size) { Page->ResizeBuffer(new_size); }
};

}  // namespace sdb
