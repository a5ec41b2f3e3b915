// TSDBDatabaseData: the engine-independent object of one open database (a disk database file,
// the in-memory database or the temporary database).  All sessions of the process that use
// that database share it.  It holds the connected sessions, the table data objects created so
// far, the database's page manager and the critical section that every table and cursor of
// the database uses as its lock.  The memory, temporary and disk engines derive from it.
//
// Locking: Lock is re-entrant (a thread that holds it may take it again from nested calls).
// The process-wide list of database objects (TSDBDatabaseList) has its own lock; the order is
// list lock first, then a database lock, never the reverse.  The destructor takes only the
// list lock.
//
// Ownership: Tables owns its table data objects (deleting one removes it from the list);
// Sessions are borrowed; PageManager is the engine's (not owned by the base).  A database
// object lives on the heap: FreeIfUnused deletes it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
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
  // Deletes every table data object, then leaves the process-wide list.
  virtual ~TSDBDatabaseData();
  TSDBDatabaseData(const TSDBDatabaseData&) = delete;
  TSDBDatabaseData& operator=(const TSDBDatabaseData&) = delete;

  // --- Virtual operations, in slot order ---------------------------------------------------
  // 0: under the lock: appends the session and sets its SessionID to 0.
  virtual void ConnectSession(TSDBBaseSession* session);
  // 1: under the lock: removes it from Sessions.
  virtual void DisconnectSession(TSDBBaseSession* session);
  // 2: deletes this object when no session is connected; true when it did (the caller must
  // not touch the object again).  Callers hold the process list's lock, so that no session
  // connects between the test and the delete.
  virtual bool FreeIfUnused();
  // 3: under the lock: each table data object's TableName, in Tables order.
  virtual void ListTables(std::vector<std::string>& list);
  // 4: nothing here.
  virtual void CreateDatabase();
  // 5: abstract: creates the engine's table data object for the cursor's table, adds it to
  // Tables and returns it.
  virtual TSDBTableData* CreateTableData(TSDBCursor* cursor);
  // 6: under the lock: the first table whose TableName equals the cursor's, ignoring case;
  // null when none.
  virtual TSDBTableData* FindTableData(TSDBCursor* cursor);
  // 7: under the lock: FindTableData, else CreateTableData.
  virtual TSDBTableData* GetTableData(TSDBCursor* cursor);
  // 8: abstract: a new object id, unique in the database.
  virtual int32_t GetNextObjectID();
  // 9: under the lock: the page manager (when present) applies the session's pending changes;
  // `flush` is for the disk engine.
  virtual void Commit(int32_t session_id, bool flush);
  // 10: under the lock: the page manager (when present) cancels the session's pending
  // changes, then every table data object re-reads its state (ReloadTableState).
  virtual void Rollback(int32_t session_id);
  // 11: nothing here.
  virtual void FlushFileBuffers();

  // --- Non-virtual operations ----------------------------------------------------------------
  void Lock() ACQUIRE(Lock_) { Lock_.Enter(); }
  void Unlock() RELEASE(Lock_) { Lock_.Leave(); }
  platform::CriticalSection& CriticalSection() { return Lock_; }
  // Under the lock: whether ListTables names `name`, ignoring case.
  bool TableExists(std::string_view name);
  // Table by name, ignoring case (under the lock); null when none.
  TSDBTableData* FindTableByName(std::string_view name);
  // Appends a table data object the engine made (CreateTableData); the list owns it.
  void AddTableData(TSDBTableData* table);
  // Takes a table data object out of Tables without deleting it (its destructor calls this).
  void RemoveTableData(TSDBTableData* table);

  // --- State -------------------------------------------------------------------------------
  platform::CriticalSection Lock_;        // the database lock (re-entrant)
  std::vector<TSDBBaseSession*> Sessions;  // connected sessions (not owned)
  std::vector<TSDBTableData*> Tables;      // table data objects (owned)
  std::string DatabaseName;  // the file of a disk database; "MEMORY" or "TEMP"
  TSDBPageManager* PageManager = nullptr;  // the engine's; null until opened
  bool ReadOnly = false;
  bool MultiUser = false;
};

// RAII holder of a database object's lock.
class TSDBDatabaseLock {
 public:
  explicit TSDBDatabaseLock(TSDBDatabaseData* database) : database_(database) {
    if (database_ != nullptr) database_->Lock();
  }
  ~TSDBDatabaseLock() {
    if (database_ != nullptr) database_->Unlock();
  }
  TSDBDatabaseLock(const TSDBDatabaseLock&) = delete;
  TSDBDatabaseLock& operator=(const TSDBDatabaseLock&) = delete;

 private:
  TSDBDatabaseData* database_;
};

// The process-wide list of database objects ("MEMORY", "TEMP" and one per disk database file),
// kept by the data-access layer's session.  Guarded by its own lock; entries are borrowed.
class TSDBDatabaseList {
 public:
  static TSDBDatabaseList& Instance();

  void Add(TSDBDatabaseData* database);
  // Nothing when the object is not listed.
  void Remove(TSDBDatabaseData* database);
  // The object whose DatabaseName equals `name`, ignoring case; null when none.
  TSDBDatabaseData* Find(std::string_view name);
  // The first object, in list order, that `accept` takes; null when none.
  TSDBDatabaseData* FindIf(const std::function<bool(const TSDBDatabaseData*)>& accept);
  bool Contains(const TSDBDatabaseData* database);
  // The list's lock, for callers that find and connect in one step (list lock first).
  std::recursive_mutex& Mutex() { return mutex_; }

 private:
  std::recursive_mutex mutex_;
  std::vector<TSDBDatabaseData*> databases_;
};

}  // namespace sdb
