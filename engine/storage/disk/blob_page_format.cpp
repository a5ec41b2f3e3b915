#include "engine/storage/disk/blob_page_format.h"

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/pages/page_header.h"

namespace sdb {

void RaiseBlobPageDamaged(int32_t page_no) {
  SdbRaiseFmt(Err::kBlobPageDamaged, "Blob page is damaged. PageNo=%d", {page_no});
}

TSDBPageGuard GetBlobPage(TSDBPageManager& page_manager, int32_t session_id, int32_t page_no) {
  if (page_no < 0) RaiseBlobPageDamaged(page_no);
  // Any type is taken from the cache and checked here, so that a page of another kind (or a
  // freed one) reads as damage of the value that names it.
  TSDBPageGuard guard = TSDBPageGuard::Get(page_manager, session_id, page_no, kAnyPageType);
  const uint8_t* header = guard->GetBuffer();
  const int32_t version = PageHeaderVersion(header);
  if (PageHeaderType(header) != ptTableBlob || version < 0 ||
      version > TSDBDiskPageManager::kVersionWrap) {
    guard.Release();
    RaiseBlobPageDamaged(page_no);
  }
  return guard;
}

}  // namespace sdb
