// The database of a child process of a test between processes: the shared file opened by name
// as every workstation of such a test opens it (multi-user).  `before_open` sets what a child
// needs beyond that (read-only, a repair hook) before the open.  Raises what TSDBDatabase::Open
// raises.
#pragma once

#include <functional>
#include <string>

#include "engine/access/component.h"
#include "engine/access/database.h"

namespace sdb::testing {

inline TSDBDatabase& OpenSharedDatabase(
    TSDBComponentOwner& owner, const std::string& name, const std::string& file,
    const std::function<void(TSDBDatabase&)>& before_open = nullptr) {
  TSDBDatabase& database = owner.Create<TSDBDatabase>();
  database.BeginLoading();
  database.SetDatabaseName(name);
  database.SetDatabaseFileName(file);
  database.EndLoading();
  database.MultiUser = true;
  if (before_open) before_open(database);
  database.Open();
  return database;
}

}  // namespace sdb::testing
