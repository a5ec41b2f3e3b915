/*
 * Starts the engines before the session list and ends them in the reverse order.
 */
#include "engine/access/data_access.h"

#include "engine/access/local_engines.h"

namespace sdb {

TSDBDataAccess::TSDBDataAccess() {
  InstallLocalEngines();
  list_ = std::make_unique<TSDBSessionList>();
  auto default_session = std::make_unique<TSDBSession>(nullptr);
  default_session->SetSessionName("Default");
  list_->AdoptDefaultSession(std::move(default_session));
}

TSDBDataAccess::~TSDBDataAccess() {
  // Reset by hand: as a member, the list would otherwise be destroyed after this body, with the
  // engines already released.
  list_.reset();
  ReleaseLocalEngines();
}

}  // namespace sdb
