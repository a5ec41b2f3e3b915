#include "engine/storage/table/page_changes.h"

#if __has_include("engine/storage/pages/page_manager.h")
#include "engine/storage/pages/page_manager.h"
#define SDB_HAVE_PAGE_MANAGER 1
#else
#include "engine/storage/table/abstract_error.h"
#endif

namespace sdb {

#ifdef SDB_HAVE_PAGE_MANAGER
void ApplyPageChanges(TSDBPageManager* page_manager, int32_t session_id) {
  page_manager->ApplyChanges(session_id);
}
void CancelPageChanges(TSDBPageManager* page_manager, int32_t session_id) {
  page_manager->CancelChanges(session_id);
}
int32_t PageSizeOf(const TSDBPageManager* page_manager) { return page_manager->PageSize; }
#else
// Until the page manager is part of the build no table has one (callers pass only non-null
// managers), so these are never reached.
void ApplyPageChanges(TSDBPageManager*, int32_t) { RaiseAbstractError("TSDBPageManager.ApplyChanges"); }
void CancelPageChanges(TSDBPageManager*, int32_t) { RaiseAbstractError("TSDBPageManager.CancelChanges"); }
int32_t PageSizeOf(const TSDBPageManager*) { RaiseAbstractError("TSDBPageManager.PageSize"); }
#endif

}  // namespace sdb
