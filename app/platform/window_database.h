// The database component of a window, and a transaction that cannot be left open.
//
// A dataset finds its database component by alias in its session, and the first component of
// an alias serves every dataset that names it, whichever window owns it.  Two windows of one
// kind under one alias would therefore share one connection and one transaction: a rollback in
// one would undo the other's rows, closing one would close the other's datasets.  So each
// window's component takes the window's alias followed by an instance suffix ("DBSale_3"), and
// the window's datasets name that alias (TSDBDatabase::DatabaseName()).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/access/component.h"
#include "engine/access/database.h"

namespace sdb::app {

// Where and how a window connects: the shared state's database path, connection limit and
// multi-user flag, passed in as plain values.
struct TDatabaseSettings {
  std::string DatabaseFilePath;
  int32_t MaxConnections = 5;
  bool MultiUser = true;
};

// `alias` followed by "_" and a number no other call of this process has given.
std::string InstanceAlias(std::string_view alias);

// A database component of `owner` (set up as a stored form is read, between BeginLoading and
// EndLoading), named `name`, with an instance alias of `alias`, pointed at the settings' file.
// It connects when its first dataset opens.
TSDBDatabase& MakeWindowDatabase(TSDBComponentOwner& owner, std::string_view alias,
                                 const TDatabaseSettings& settings, std::string_view name = "");

// A transaction of one database component (connected first when it is not): started by the
// constructor, rolled back by the destructor unless Commit ran (an error between the two leaves
// nothing half written).  No event processing may happen while one is open: another window's
// session would wait on its locks.
class TTransaction {
 public:
  explicit TTransaction(TSDBDatabase& database);
  ~TTransaction();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;

  void Commit(bool flush = true);
  void Rollback();

 private:
  TSDBDatabase& database_;
  bool open_ = true;
};

}  // namespace sdb::app
