// TSDBDataAccess: the start and the end of the data-access layer, one object per process (in
// main() and in test fixtures).
//
// Start: the local engines are installed ("MEMORY" and "TEMP" database objects, the local
// cursor), the session list is made with its default session "Default".  End: every session is
// freed (closing or freeing its databases), then the engines' objects go.  Components must not
// outlive it.
#pragma once

#include "engine/access/session.h"

namespace sdb {

class TSDBDataAccess {
 public:
  // REQUIRES: no other TSDBDataAccess exists.
  TSDBDataAccess();
  ~TSDBDataAccess();
  TSDBDataAccess(const TSDBDataAccess&) = delete;
  TSDBDataAccess& operator=(const TSDBDataAccess&) = delete;

  TSDBSessionList& SessionList() { return *list_; }
  TSDBSession& DefaultSession() { return list_->DefaultSession(); }

 private:
  std::unique_ptr<TSDBSessionList> list_;
};

}  // namespace sdb
