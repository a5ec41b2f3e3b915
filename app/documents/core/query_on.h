// The one way the document core's readers make a query: owned by the reader's component owner
// (which frees it when the reader returns) and pointed at the database it was given.
#pragma once

#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// A query of `owner` on `database`.
inline TSDBQuery& QueryOn(TSDBComponentOwner& owner, TSDBDatabase& database) {
  TSDBQuery& query = owner.Create<TSDBQuery>();
  query.SetDatabaseName(database.DatabaseName());
  return query;
}

}  // namespace sdb::app
