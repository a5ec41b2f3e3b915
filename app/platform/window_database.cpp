/*
 * Gives each window its own database component under an alias no other call gets, and ties a
 * transaction to a scope, so that leaving it without Commit or Rollback undoes the work.
 */
#include "app/platform/window_database.h"

#include <atomic>

#include "engine/platform/drop_failure.h"

namespace sdb::app {

std::string InstanceAlias(std::string_view alias) {
  static std::atomic<int64_t> next{0};
  return std::string(alias) + "_" + std::to_string(++next);
}

TSDBDatabase& MakeWindowDatabase(TSDBComponentOwner& owner, std::string_view alias,
                                 const TDatabaseSettings& settings, std::string_view name) {
  TSDBDatabase& database = owner.Create<TSDBDatabase>();
  database.SetName(std::string(name));
  database.BeginLoading();
  database.SetDatabaseName(InstanceAlias(alias));
  database.SetDatabaseFileName(settings.DatabaseFilePath);
  database.EndLoading();
  database.MaxConnections = settings.MaxConnections;
  database.MultiUser = settings.MultiUser;
  return database;
}

TTransaction::TTransaction(TSDBDatabase& database) : database_(database) {
  if (!database_.Connected()) database_.Open();
  database_.StartTransaction();
}

TTransaction::~TTransaction() {
  if (!open_) return;
  // A rollback that fails: the connection is gone with its transaction; nothing is left to undo.
  DropFailure([&] { database_.Rollback(); });
}

void TTransaction::Commit(bool flush) {
  database_.Commit(flush);
  // Cleared only after the database's Commit has returned: if that throws, the destructor still
  // rolls back.
  open_ = false;
}

void TTransaction::Rollback() {
  // Cleared first, so a rollback that throws is not tried again by the destructor.
  open_ = false;
  database_.Rollback();
}

}  // namespace sdb::app
