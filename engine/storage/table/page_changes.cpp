/*
 * Forwards to the page manager and needs its full type, so that callers get by with the header's
 * forward declaration.
 */
#include "engine/storage/table/page_changes.h"

#include "engine/storage/pages/page_manager.h"

namespace sdb {

void ApplyPageChanges(TSDBPageManager* page_manager, int32_t session_id) {
  page_manager->ApplyChanges(session_id);
}

void CancelPageChanges(TSDBPageManager* page_manager, int32_t session_id) {
  page_manager->CancelChanges(session_id);
}

int32_t PageSizeOf(const TSDBPageManager* page_manager) { return page_manager->PageSize; }

}  // namespace sdb
