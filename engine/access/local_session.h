// TSDBLocalSession: the in-process session of the data-access layer.  Every open database
// component owns one; every local cursor reaches its database object, session id and
// transaction state through it.
//
// Database objects are shared by all sessions of the process through the process-wide list
// (TSDBDatabaseList): two sessions on the same file use one object, one page cache and one set
// of table objects.  "The same file" is the file's identity (platform::FileIdentity: device and
// inode, or the resolved path of a file not yet there), so two paths to one file share an object
// and "data.sdb" and "DATA.SDB" are two files.  The list is locked for every search,
// insertion and removal, and for the whole of connect, disconnect and create; the lock order is
// list first, then the database object's own lock (opening_locks.h has the whole order).
//
// Which object a session uses (MatchesDatabaseData):
//   DatabaseName "MEMORY" / "TEMP" (any letter case): the in-memory / temporary database
//     object of that name.  When none is listed (never created, or freed when its last session
//     left), a new one is made by the factory registered for the name
//     (RegisterSpecialDatabase) and listed.
//   any other name: the object whose name (its file) is the file the session's
//     DatabaseFileName names; when none is listed, a disk database object from the disk
//     factory (SetDiskDatabaseFactory), which gets the session's settings.
// The last session to disconnect from an object removes it from the list and frees it (with
// its tables and page cache); this holds for the in-memory and temporary objects too.
// Disconnecting first closes any cursor of the session still open on the object's tables.
//
// A session belongs to one thread at a time; the session does not own its database object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/streams/page_encryption.h"
#include "engine/storage/table/base_session.h"

namespace sdb {

class ISDBDiskDatabase;
class TSDBDatabaseData;

// Makes a database object (not yet listed); the caller lists it.
using TSDBDatabaseDataFactory = std::function<std::unique_ptr<TSDBDatabaseData>()>;

// A table a statement keeps open for the rest of its session's transaction (see
// TSDBLocalSession::KeepUntilTransactionEnd).
class ISDBKeptTable {
 public:
  virtual ~ISDBKeptTable() = default;
  // Closes the table; the session has already forgotten it.  Must not raise.
  virtual void ReleaseKept() noexcept = 0;
};

class TSDBLocalSession : public TSDBBaseSession {
 public:
  static constexpr std::string_view kMemoryDatabaseName = "MEMORY";
  static constexpr std::string_view kTemporaryDatabaseName = "TEMP";

  // Not connected, session id -1; installs the local cursor as the engine's bare-cursor
  // factory on first use (local_cursor_factory.h).
  TSDBLocalSession();
  // Disconnects when connected (errors swallowed).
  ~TSDBLocalSession() override;

  // --- TSDBBaseSession ---------------------------------------------------------------------
  TSDBLocalSession* AsLocalSession() override { return this; }
  // Connected (SetConnected(true) succeeded and no disconnect since).
  bool IsConnected() override;
  // Connect / disconnect, nothing when already in the requested state.  Connect: the
  // matching object (found or made), its ConnectSession (errors of the database object pass
  // unchanged; an object made for this connect is freed again after such an error), ReadOnly
  // := the object's; a disk object also gives back password, page size, extent size and
  // maximum connections.  Disconnect: DisconnectSession; with no session left the object
  // leaves the list and is freed.
  void SetConnected(bool active) override;
  // The disk database's free-space flag; false / nothing for other databases and while
  // not connected.
  bool GetFreeSpaceFlag() override;
  void SetFreeSpaceFlag(bool value) override;
  // The disk database's salvage reads (disk_engine_hooks.h) and the notes of what they passed
  // over; nothing / none for other databases and while not connected.
  void SetSalvageReads(bool value);
  std::vector<std::string> TakeUnreadableNotes();
  // Raises Err::kDatabaseAlreadyOpen when a matching object is listed; else a disk object
  // writes the new file and is freed again.  The session is not connected afterwards.
  // EAbstractError without a disk factory.
  void CreateDatabase() override;
  // The table names of the database.  A connected session asks its object; otherwise
  // the matching listed object is asked (a disk object made only for the question is freed
  // again).  Neither attaches the session.
  void ListTables(std::vector<std::string>& list) override;
  bool TableExists(std::string_view name) override;
  // Sets InTransaction.
  void StartTransaction() override;
  // Err::kNotInTransaction outside a transaction; else the database object's Commit
  // (session id, flush) / Rollback (session id), then InTransaction cleared.  It stays set
  // when they raise, except for Err::kEditLockLost, which a disk database raises once the
  // transaction has ended.
  void Commit(bool flush) override;
  void Rollback() override;
  // The database object's FlushFileBuffers (nothing while not connected).
  void FlushBuffers() override;

  // --- Tables kept open through a transaction ----------------------------------------------
  // A write statement may keep the table it opened inside a transaction open for the
  // transaction's later statements: it holds the table's locks until the transaction ends
  // anyway, so only the open/close steps are saved.  The session closes every kept table
  // (ReleaseKept, then forgets it) before a commit or rollback (so the transaction ends with
  // the locks it always ended with), before it disconnects, and when ReleaseKeptTables is
  // called (a table of the session about to open exclusively).  A keeper that goes first calls
  // ForgetKept.  One thread at a time, as the session itself.
  // A statement may also keep a MEMORY table open between its runs, outside any transaction
  // (TSDBStatementTable): it goes with the tables kept through a transaction.  An exclusive open
  // of a MEMORY table releases the kept tables of every MEMORY session that kept them on the
  // opening thread (ReleaseKeptTablesOfThisThread), so that another session of that thread
  // meets the table as it would without them; those of sessions on other threads stay.
  void KeepUntilTransactionEnd(ISDBKeptTable& table);
  void ForgetKept(ISDBKeptTable& table);
  void ReleaseKeptTables() noexcept;
  static void ReleaseKeptTablesOfThisThread() noexcept;

  // --- Own operations ----------------------------------------------------------------------
  // The password record; the database component fills it before connecting.
  TSDBPassword& GetPassword() { return Password; }
  // A disk database: its file is cut after the last used page; nothing for other kinds.
  void FlushDiskDatabase();
  // The connected database object (null while not connected).
  TSDBDatabaseData* GetDatabase() const { return Database; }
  // The connected object as a disk database; null for the other kinds.
  ISDBDiskDatabase* DiskDatabase() const;

  // Whether `database` is the object this session's names select.
  bool MatchesDatabaseData(const TSDBDatabaseData* database) const;
  // REQUIRES the list lock.  The first listed object that matches; null when none.
  TSDBDatabaseData* FindDatabaseData() const;
  // REQUIRES the list lock.  A new disk database object with the session's settings, listed.
  TSDBDatabaseData* CreateDiskDatabaseData();
  // REQUIRES the list lock.  FindDatabaseData, else a new object (special factory or disk);
  // `created` tells which.
  TSDBDatabaseData* GetDatabaseData(bool* created = nullptr);

  // --- Process-wide set-up -----------------------------------------------------------------
  // The factory that makes the object of a special name ("MEMORY", "TEMP") when none is
  // listed; an empty function removes it.  Not thread-safe: call at start-up.
  static void RegisterSpecialDatabase(std::string_view name, TSDBDatabaseDataFactory factory);
  // The factory of disk database objects (named after the file, see TSDBDatabaseData); set by
  // the disk engine.  The function receives the file name.
  static void SetDiskDatabaseFactory(
      std::function<std::unique_ptr<TSDBDatabaseData>(const std::string& file_name)> factory);
  // True when `name` is "MEMORY" or "TEMP", ignoring case.
  static bool IsSpecialName(std::string_view name);

  // --- State -------------------------------------------------------------------------------
  TSDBDatabaseData* Database = nullptr;  // the connected object (not owned)
  TSDBPassword Password;
  int32_t PageSize = 4096;  // used when a database file is created
  int32_t ExtentSize = 8;

 private:
  void Connect();
  // Closes the session's cursors that are still open (a dataset normally closed them), so
  // none holds a table of an object that is freed; then leaves the object.
  void Disconnect();
  // REQUIRES the list lock.  CloseTable on every cursor of this session open on a table of
  // `database` (errors swallowed).
  void CloseCursors(TSDBDatabaseData* database);
  // The object to answer ListTables / TableExists; `temporary` when it was made for the
  // question and must be freed afterwards.
  TSDBDatabaseData* DatabaseForQuestion(bool* temporary);
  void ReleaseQuestionDatabase(TSDBDatabaseData* database, bool temporary);

  // Listed among the sessions keeping tables (with this thread) while kept_ holds any.
  void ListKeeping();
  void UnlistKeeping() noexcept;

  bool connected_ = false;
  std::vector<ISDBKeptTable*> kept_;
};

}  // namespace sdb
