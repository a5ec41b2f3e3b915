#include "engine/access/opening_locks.h"

#include "engine/access/session.h"
#include "engine/storage/table/database_data.h"

namespace sdb {

// Which locks are held is decided at run time (the session list may not exist): beyond what
// the lock analysis follows.
TSDBOpeningLocks::TSDBOpeningLocks(bool take) NO_THREAD_SAFETY_ANALYSIS {
  if (!take) return;
  if (TSDBSessionList* list = TSDBSessionList::Instance()) {
    session_list_ = &list->CriticalSection();
    session_list_->Enter();
  }
  database_list_ = &TSDBDatabaseList::Instance().CriticalSection();
  database_list_->Enter();
}

TSDBOpeningLocks::~TSDBOpeningLocks() NO_THREAD_SAFETY_ANALYSIS {
  if (database_list_ != nullptr) database_list_->Leave();
  if (session_list_ != nullptr) session_list_->Leave();
}

}  // namespace sdb
