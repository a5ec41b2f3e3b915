/*
 * Keeps the open databases of the process in one list, and in each database its table objects and
 * the sessions connected to it. Tables and databases are owned by their lists, and lookups hand
 * out plain pointers that last until the object is removed or freed; sessions are only pointed to.
 * Each database guards its lists with its own lock, and the process list has another, taken first
 * when both are needed. Methods call each other with the lock already held, so both locks must
 * allow re-entry by the same thread. Operations that depend on the storage engine raise an error
 * or do nothing here.
 */
#include "engine/storage/table/database_data.h"

#include <algorithm>

#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/table/abstract_error.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/page_changes.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

namespace {

// Takes `item` out of `owners` and hands it over; null when it is not there.
template <typename T>
std::unique_ptr<T> TakeOut(std::vector<std::unique_ptr<T>>& owners, const T* item) {
  if (item == nullptr) return nullptr;
  auto it = std::find_if(owners.begin(), owners.end(),
                         [item](const std::unique_ptr<T>& owner) { return owner.get() == item; });
  if (it == owners.end()) return nullptr;
  // Ownership moves out before the erase; erasing the slot first would destroy the object the
  // caller is to receive.
  std::unique_ptr<T> owned = std::move(*it);
  owners.erase(it);
  return owned;
}

}  // namespace

TSDBDatabaseData::TSDBDatabaseData() = default;

TSDBDatabaseData::~TSDBDatabaseData() {
  while (!Tables.empty()) {
    // Out of the list before it goes, so the loop ends whatever the table's destructor does.
    std::unique_ptr<TSDBTableData> table = std::move(Tables.back());
    Tables.pop_back();
  }
}

// The session is not owned and must disconnect before it is destroyed. Connecting it twice lists
// it twice, and one disconnect then removes only one entry, so the database still counts as used.
void TSDBDatabaseData::ConnectSession(TSDBBaseSession* session) {
  platform::CriticalSectionGuard lock(Lock_);
  Sessions.push_back(session);
  session->SessionID = 0;
}

void TSDBDatabaseData::DisconnectSession(TSDBBaseSession* session) {
  platform::CriticalSectionGuard lock(Lock_);
  auto it = std::find(Sessions.begin(), Sessions.end(), session);
  if (it != Sessions.end()) Sessions.erase(it);
}

bool TSDBDatabaseData::IsUnused() {
  platform::CriticalSectionGuard lock(Lock_);
  return Sessions.empty();
}

// Appends to `list` without clearing it, so names already there stay in front.
void TSDBDatabaseData::ListTables(std::vector<std::string>& list) {
  platform::CriticalSectionGuard lock(Lock_);
  for (const auto& table : Tables) list.push_back(table->TableName);
}

void TSDBDatabaseData::CreateDatabase() {}

TSDBTableData* TSDBDatabaseData::CreateTableData(TSDBCursor* /*cursor*/) {
  RaiseAbstractError("TSDBDatabaseData.CreateTableData");
}

TSDBTableData* TSDBDatabaseData::FindTableData(TSDBCursor* cursor) {
  return FindTableByName(cursor->TableName);
}

// The lock is held over both lookup and creation, so two threads missing the same table cannot
// both create it.
TSDBTableData* TSDBDatabaseData::GetTableData(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(Lock_);
  TSDBTableData* table = FindTableData(cursor);
  return table != nullptr ? table : CreateTableData(cursor);
}

int32_t TSDBDatabaseData::GetNextObjectID() {
  RaiseAbstractError("TSDBDatabaseData.GetNextObjectID");
}

// Without a page manager there is nothing to apply; `flush` has no effect at this level.
void TSDBDatabaseData::Commit(int32_t session_id, bool /*flush*/) {
  platform::CriticalSectionGuard lock(Lock_);
  if (PageManager != nullptr) ApplyPageChanges(PageManager, session_id);
}

// The session's page changes are cancelled before any table reloads its state. Tables reload even
// when there is no page manager.
void TSDBDatabaseData::Rollback(int32_t session_id) {
  platform::CriticalSectionGuard lock(Lock_);
  if (PageManager != nullptr) CancelPageChanges(PageManager, session_id);
  // Indexing, not iterators: a reload may not add tables, but stays safe if an engine does.
  for (size_t i = 0; i < Tables.size(); ++i) Tables[i]->ReloadTableState(session_id);
}

void TSDBDatabaseData::FlushFileBuffers() {}

bool TSDBDatabaseData::TableExists(std::string_view name) {
  platform::CriticalSectionGuard lock(Lock_);
  std::vector<std::string> list;
  ListTables(list);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return SameNameIgnoreCase(entry, name); });
}

TSDBTableData* TSDBDatabaseData::FindTableByName(std::string_view name) {
  platform::CriticalSectionGuard lock(Lock_);
  for (const auto& table : Tables)
    if (SameNameIgnoreCase(table->TableName, name)) return table.get();
  return nullptr;
}

// Names are not checked for duplicates; FindTableByName returns the one added first. The returned
// pointer survives growth of the vector, which moves only the owning pointers.
TSDBTableData* TSDBDatabaseData::AddTableData(std::unique_ptr<TSDBTableData> table) {
  platform::CriticalSectionGuard lock(Lock_);
  Tables.push_back(std::move(table));
  return Tables.back().get();
}

std::unique_ptr<TSDBTableData> TSDBDatabaseData::RemoveTableData(TSDBTableData* table) {
  platform::CriticalSectionGuard lock(Lock_);
  return TakeOut(Tables, table);
}

// --- TSDBDatabaseList ------------------------------------------------------------------------

TSDBDatabaseList& TSDBDatabaseList::Instance() {
  // Never destroyed (a raw owner by intent): sessions may still disconnect, and free their
  // objects through the list, while the process shuts down.  Objects still listed at exit are
  // left to the system.
  static TSDBDatabaseList* list = new TSDBDatabaseList;
  return *list;
}

TSDBDatabaseData* TSDBDatabaseList::Add(std::unique_ptr<TSDBDatabaseData> database) {
  platform::CriticalSectionGuard lock(lock_);
  databases_.push_back(std::move(database));
  return databases_.back().get();
}

std::unique_ptr<TSDBDatabaseData> TSDBDatabaseList::Remove(TSDBDatabaseData* database) {
  platform::CriticalSectionGuard lock(lock_);
  return TakeOut(databases_, database);
}

bool TSDBDatabaseList::FreeIfUnused(TSDBDatabaseData* database) {
  platform::CriticalSectionGuard lock(lock_);
  // The order of the tests matters: Contains compares addresses only, so a pointer no longer
  // listed is rejected before IsUnused would dereference it.
  if (database == nullptr || !Contains(database) || !database->IsUnused()) return false;
  // Out of the list first: the object's destructor (its tables' teardown) then runs with the
  // list consistent.
  std::unique_ptr<TSDBDatabaseData> owned = Remove(database);
  // The list lock is still held here, so no other thread can search the list until the teardown is
  // over.
  owned.reset();
  return true;
}

TSDBDatabaseData* TSDBDatabaseList::Find(std::string_view name) {
  platform::CriticalSectionGuard lock(lock_);
  for (const auto& database : databases_)
    if (SameNameIgnoreCase(database->DatabaseName, name)) return database.get();
  return nullptr;
}

// `accept` runs under the list lock and must not add or remove databases: re-entry would let it,
// and the loop's iterators would become invalid.
TSDBDatabaseData* TSDBDatabaseList::FindIf(
    const std::function<bool(const TSDBDatabaseData*)>& accept) {
  platform::CriticalSectionGuard lock(lock_);
  for (const auto& database : databases_)
    if (accept(database.get())) return database.get();
  return nullptr;
}

bool TSDBDatabaseList::Contains(const TSDBDatabaseData* database) {
  platform::CriticalSectionGuard lock(lock_);
  return std::any_of(databases_.begin(), databases_.end(),
                     [database](const auto& listed) { return listed.get() == database; });
}

}  // namespace sdb
