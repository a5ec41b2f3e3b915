// TSDBDatabaseData: the engine-independent object of one open database (a disk database file,
// the in-memory database or the temporary database).  All sessions of the process that use
// that database share it.  It holds the connected sessions, the table data objects created so
// far, the database's page manager and the critical section that every table and cursor of
// the database uses as its lock.  The memory, temporary and disk engines derive from it.
//
// Locking: the lock is re-entrant (a thread that holds it may take it again from nested calls);
// scopes hold it with platform::CriticalSectionGuard over CriticalSection().  The process-wide
// list of database objects (TSDBDatabaseList) has its own lock; the order is list lock first,
// then a database lock, never the reverse (the data-access layer's session list comes before
// both: engine/access/opening_locks.h).  Work under a database lock that may open tables
// takes the list's lock before it.
//
// Ownership: Tables owns its table data objects (an engine frees one by taking it out of the
// list, RemoveTableData); Sessions are borrowed; PageManager is the engine's (not owned by the
// base).  A listed database object is owned by the process-wide list, which frees it when its
// last session has gone (TSDBDatabaseList::FreeIfUnused).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/critical_section.h"

namespace sdb {

class TSDBBaseSession;
class TSDBCursor;
class TSDBPageManager;
class TSDBTableData;

class TSDBDatabaseData {
 public:
  // Empty Sessions and Tables, no page manager, MultiUser clear.
  TSDBDatabaseData();
  // Frees every table data object still listed (engines whose tables need the whole object
  // free them in their own destructor first).
  virtual ~TSDBDatabaseData();
  TSDBDatabaseData(const TSDBDatabaseData&) = delete;
  TSDBDatabaseData& operator=(const TSDBDatabaseData&) = delete;

  // --- Virtual operations ------------------------------------------------------------------
  // Under the lock: appends the session and sets its SessionID to 0.
  virtual void ConnectSession(TSDBBaseSession* session);
  // Under the lock: removes it from Sessions.
  virtual void DisconnectSession(TSDBBaseSession* session);
  // The object is freed by its owner, the process-wide list, when no session is connected
  // (TSDBDatabaseList::FreeIfUnused, which asks IsUnused).
  // Under the lock: each table data object's TableName, in Tables order.
  virtual void ListTables(std::vector<std::string>& list);
  // Nothing here.
  virtual void CreateDatabase();
  // Abstract: creates the engine's table data object for the cursor's table, adds it to
  // Tables and returns it.
  virtual TSDBTableData* CreateTableData(TSDBCursor* cursor);
  // Under the lock: the first table whose TableName equals the cursor's, ignoring case;
  // null when none.
  virtual TSDBTableData* FindTableData(TSDBCursor* cursor);
  // Under the lock: FindTableData, else CreateTableData.
  virtual TSDBTableData* GetTableData(TSDBCursor* cursor);
  // Abstract: a new object id, unique in the database.
  virtual int32_t GetNextObjectID();
  // Under the lock: the page manager (when present) applies the session's pending changes;
  // `flush` is for the disk engine.
  virtual void Commit(int32_t session_id, bool flush);
  // Under the lock: the page manager (when present) cancels the session's pending
  // changes, then every table data object re-reads its state (ReloadTableState).
  virtual void Rollback(int32_t session_id);
  // Nothing here.
  virtual void FlushFileBuffers();

  // --- Non-virtual operations ----------------------------------------------------------------
  void Lock() ACQUIRE(Lock_) { Lock_.Enter(); }
  void Unlock() RELEASE(Lock_) { Lock_.Leave(); }
  platform::CriticalSection& CriticalSection() LOCK_RETURNED(Lock_) { return Lock_; }
  // Under the lock: no session is connected.
  bool IsUnused();
  // Under the lock: whether ListTables names `name`, ignoring case.
  bool TableExists(std::string_view name);
  // Table by name, ignoring case (under the lock); null when none.
  TSDBTableData* FindTableByName(std::string_view name);
  // Under the lock: appends a table data object the engine made (CreateTableData); the list
  // owns it.  Returns it.
  TSDBTableData* AddTableData(std::unique_ptr<TSDBTableData> table);
  // Under the lock: takes a table data object out of Tables and hands it to the caller, who
  // frees it by dropping the result; null when it is not listed.
  [[nodiscard]] std::unique_ptr<TSDBTableData> RemoveTableData(TSDBTableData* table);

  // --- State -------------------------------------------------------------------------------
  platform::CriticalSection Lock_;  // the database lock (re-entrant)
  // Connected sessions (not owned).
  std::vector<TSDBBaseSession*> Sessions GUARDED_BY(Lock_);
  // Table data objects (owned).
  std::vector<std::unique_ptr<TSDBTableData>> Tables GUARDED_BY(Lock_);
  std::string DatabaseName;  // the file of a disk database; "MEMORY" or "TEMP"
  TSDBPageManager* PageManager = nullptr;  // the engine's; null until opened
  bool ReadOnly = false;
  bool MultiUser = false;
};

// The process-wide list of database objects ("MEMORY", "TEMP" and one per disk database file),
// kept by the data-access layer's session.  Guarded by its own lock; it owns the objects.
class TSDBDatabaseList {
 public:
  static TSDBDatabaseList& Instance();

  // Lists `database` (the list owns it from now on) and returns it.
  TSDBDatabaseData* Add(std::unique_ptr<TSDBDatabaseData> database);
  // Takes the object out of the list and hands it to the caller; null when it is not listed.
  [[nodiscard]] std::unique_ptr<TSDBDatabaseData> Remove(TSDBDatabaseData* database);
  // When no session is connected to the listed object `database` (IsUnused), takes it out of
  // the list and frees it with its tables and page cache; true when it did (the caller must
  // not touch the object again).  False, and nothing changes, while a session uses it or when
  // it is not listed.  The list's lock is held throughout, so no session connects between the
  // test and the free.
  bool FreeIfUnused(TSDBDatabaseData* database);
  // The object whose DatabaseName equals `name`, ignoring case; null when none.
  TSDBDatabaseData* Find(std::string_view name);
  // The first object, in list order, that `accept` takes; null when none.
  TSDBDatabaseData* FindIf(const std::function<bool(const TSDBDatabaseData*)>& accept);
  bool Contains(const TSDBDatabaseData* database);
  // The list's lock (re-entrant; every call above enters it), for callers that find and
  // connect in one step (list lock first).
  platform::CriticalSection& CriticalSection() LOCK_RETURNED(lock_) { return lock_; }

 private:
  platform::CriticalSection lock_;
  std::vector<std::unique_ptr<TSDBDatabaseData>> databases_ GUARDED_BY(lock_);
};

}  // namespace sdb
