#include "engine/storage/table/database_data.h"

#include <algorithm>

#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/table/abstract_error.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/page_changes.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

TSDBDatabaseData::TSDBDatabaseData() = default;

TSDBDatabaseData::~TSDBDatabaseData() {
  while (!Tables.empty()) {
    TSDBTableData* table = Tables.back();
    Tables.pop_back();  // before the delete, so the loop ends whatever the table does
    delete table;
  }
  TSDBDatabaseList::Instance().Remove(this);
}

void TSDBDatabaseData::ConnectSession(TSDBBaseSession* session) {
  TSDBDatabaseLock lock(this);
  Sessions.push_back(session);
  session->SessionID = 0;
}

void TSDBDatabaseData::DisconnectSession(TSDBBaseSession* session) {
  TSDBDatabaseLock lock(this);
  auto it = std::find(Sessions.begin(), Sessions.end(), session);
  if (it != Sessions.end()) Sessions.erase(it);
}

bool TSDBDatabaseData::FreeIfUnused() {
  {
    TSDBDatabaseLock lock(this);
    if (!Sessions.empty()) return false;
  }
  delete this;
  return true;
}

void TSDBDatabaseData::ListTables(std::vector<std::string>& list) {
  TSDBDatabaseLock lock(this);
  for (const TSDBTableData* table : Tables) list.push_back(table->TableName);
}

void TSDBDatabaseData::CreateDatabase() {}

TSDBTableData* TSDBDatabaseData::CreateTableData(TSDBCursor* /*cursor*/) {
  RaiseAbstractError("TSDBDatabaseData.CreateTableData");
}

TSDBTableData* TSDBDatabaseData::FindTableData(TSDBCursor* cursor) {
  return FindTableByName(cursor->TableName);
}

TSDBTableData* TSDBDatabaseData::GetTableData(TSDBCursor* cursor) {
  TSDBDatabaseLock lock(this);
  TSDBTableData* table = FindTableData(cursor);
  return table != nullptr ? table : CreateTableData(cursor);
}

int32_t TSDBDatabaseData::GetNextObjectID() {
  RaiseAbstractError("TSDBDatabaseData.GetNextObjectID");
}

void TSDBDatabaseData::Commit(int32_t session_id, bool /*flush*/) {
  TSDBDatabaseLock lock(this);
  if (PageManager != nullptr) ApplyPageChanges(PageManager, session_id);
}

void TSDBDatabaseData::Rollback(int32_t session_id) {
  TSDBDatabaseLock lock(this);
  if (PageManager != nullptr) CancelPageChanges(PageManager, session_id);
  // Indexing, not iterators: a reload may not add tables, but stays safe if an engine does.
  for (size_t i = 0; i < Tables.size(); ++i) Tables[i]->ReloadTableState(session_id);
}

void TSDBDatabaseData::FlushFileBuffers() {}

bool TSDBDatabaseData::TableExists(std::string_view name) {
  TSDBDatabaseLock lock(this);
  std::vector<std::string> list;
  ListTables(list);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return SameNameIgnoreCase(entry, name); });
}

TSDBTableData* TSDBDatabaseData::FindTableByName(std::string_view name) {
  TSDBDatabaseLock lock(this);
  for (TSDBTableData* table : Tables)
    if (SameNameIgnoreCase(table->TableName, name)) return table;
  return nullptr;
}

void TSDBDatabaseData::AddTableData(TSDBTableData* table) {
  TSDBDatabaseLock lock(this);
  Tables.push_back(table);
}

void TSDBDatabaseData::RemoveTableData(TSDBTableData* table) {
  TSDBDatabaseLock lock(this);
  auto it = std::find(Tables.begin(), Tables.end(), table);
  if (it != Tables.end()) Tables.erase(it);
}

// --- TSDBDatabaseList ------------------------------------------------------------------------

TSDBDatabaseList& TSDBDatabaseList::Instance() {
  // Never destroyed: database objects may still leave it while the process shuts down.
  static TSDBDatabaseList* list = new TSDBDatabaseList;
  return *list;
}

void TSDBDatabaseList::Add(TSDBDatabaseData* database) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (std::find(databases_.begin(), databases_.end(), database) == databases_.end())
    databases_.push_back(database);
}

void TSDBDatabaseList::Remove(TSDBDatabaseData* database) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = std::find(databases_.begin(), databases_.end(), database);
  if (it != databases_.end()) databases_.erase(it);
}

TSDBDatabaseData* TSDBDatabaseList::Find(std::string_view name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (TSDBDatabaseData* database : databases_)
    if (SameNameIgnoreCase(database->DatabaseName, name)) return database;
  return nullptr;
}

TSDBDatabaseData* TSDBDatabaseList::FindIf(
    const std::function<bool(const TSDBDatabaseData*)>& accept) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (TSDBDatabaseData* database : databases_)
    if (accept(database)) return database;
  return nullptr;
}

bool TSDBDatabaseList::Contains(const TSDBDatabaseData* database) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return std::find(databases_.begin(), databases_.end(), database) != databases_.end();
}

}  // namespace sdb
