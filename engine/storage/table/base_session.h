// TSDBBaseSession: one connection to one database, as the storage engine sees it.
//
// The engine reads the connection state (SessionID, InTransaction, modes) and calls
// AddNamedObject / FindNamedObjectByID (autoincrement sequence values) and Rollback (a disk
// database whose last session disconnects inside a transaction).  The data-access layer's
// local session implements the other operations; here they raise EAbstractError.
//
// A session belongs to one thread at a time and does not lock itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/table/session_named_object.h"

namespace sdb {

class TSDBLocalSession;

class TSDBBaseSession {
 public:
  TSDBBaseSession() = default;
  virtual ~TSDBBaseSession() = default;
  TSDBBaseSession(const TSDBBaseSession&) = delete;
  TSDBBaseSession& operator=(const TSDBBaseSession&) = delete;

  // --- Virtual operations ------------------------------------------------------------------
  // The data-access layer's local session this is, else null: asked at every opening of a
  // cursor, without a cast.
  virtual TSDBLocalSession* AsLocalSession() { return nullptr; }
  // A database object is attached.
  virtual bool IsConnected();
  // Attach to (or create) the shared database object and connect, or disconnect.
  virtual void SetConnected(bool active);
  // The free-space flag of a disk database.
  virtual bool GetFreeSpaceFlag();
  virtual void SetFreeSpaceFlag(bool value);
  // Raises Err::kDatabaseAlreadyOpen when the file is open.
  virtual void CreateDatabase();
  // No effect.
  virtual void Reserved5() {}
  virtual void Reserved6(std::string_view /*text*/) {}
  virtual void ListTables(std::vector<std::string>& list);
  virtual bool TableExists(std::string_view name);
  // Appends `object`, first freeing the object it replaces: the one of the same name
  // (ignoring case) when object->ObjectID is -1, else the one of the same id.  The session
  // owns it from now on.
  virtual void AddNamedObject(std::unique_ptr<TSDBSessionNamedObject> object);
  // First object whose name equals `name` ignoring case; null when none.
  virtual TSDBSessionNamedObject* FindNamedObjectByName(std::string_view name);
  // First object with that object id; null when none.
  virtual TSDBSessionNamedObject* FindNamedObjectByID(int32_t object_id);
  // Frees the objects whose object id is one of `object_ids` (a table's fields when the table
  // goes: their last values would otherwise stay as long as the session, one per table ever
  // made, and every later lookup would pass over them).
  void ForgetNamedObjects(const std::vector<int32_t>& object_ids);
  // Sets InTransaction.
  virtual void StartTransaction();
  // Raise Err::kNotInTransaction when no transaction is open; otherwise commit / roll back
  // the database's changes (the local session) and clear InTransaction.
  virtual void Commit(bool flush);
  virtual void Rollback();
  virtual void FlushBuffers();

  int32_t NamedObjectCount() const { return static_cast<int32_t>(NamedObjects.size()); }

  // --- State -------------------------------------------------------------------------------
  std::string DatabaseName;      // "MEMORY", "TEMP", or a disk database
  std::string DatabaseFileName;  // the disk database's file
  int32_t SessionID = -1;        // -1 until connected
  bool InTransaction = false;
  bool ReadOnly = false;
  bool Exclusive = false;
  std::vector<std::unique_ptr<TSDBSessionNamedObject>> NamedObjects;  // owned
  int32_t MaxConnections = 500;  // the database component's default
  bool NeedsRepair = false;
  bool MultiUser = false;

 protected:
  // Raises Err::kNotInTransaction unless InTransaction is set.
  void CheckInTransaction() const;
};

}  // namespace sdb
