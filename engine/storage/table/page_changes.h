// The two page-manager calls the table and database objects make at the end of a change or a
// transaction, kept in one place so that the table library's dependence on the page manager
// stays this narrow.
#pragma once

#include <cstdint>

namespace sdb {

class TSDBPageManager;

// TSDBPageManager::ApplyChanges / CancelChanges of the session.  REQUIRES: `page_manager` is
// not null; the caller holds the owning database object's lock.
void ApplyPageChanges(TSDBPageManager* page_manager, int32_t session_id);
void CancelPageChanges(TSDBPageManager* page_manager, int32_t session_id);
// The manager's page size (the unit of the search's costs).
int32_t PageSizeOf(const TSDBPageManager* page_manager);

}  // namespace sdb
