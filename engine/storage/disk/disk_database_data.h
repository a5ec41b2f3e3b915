// TSDBDiskDatabaseData: the database object of one database file, shared by every session of
// the process that works on that file (the local session keeps one per file in the process-wide
// list, matched by the file's identity).
//
// It creates and opens the file through its TSDBDiskPageManager, owns the system directory,
// the sessions file, the table list and the table lock manager while open, connects and
// disconnects sessions, hands out object ids, and turns a session's commit or rollback into
// page writes and lock changes.  Its tables are TSDBDiskTableData objects, which reach the table
// list, the tables lock and the lock manager through it.
//
// Open state: the object is open while it has a page manager.  The first ConnectSession opens
// the file, the last DisconnectSession closes it; CreateDatabase works on a closed object and
// leaves it closed.
//
// Sessions and modes.
//  - Multi-user: a session's id is its connection slot in the sessions file (its slot byte is
//    locked while it is connected).  Every table and record lock goes through the lock files.
//  - Single-user: every session has id 0; the first one locks every slot byte.  When some slot
//    is held by a multi-user connection (another process), the database opens read only
//    instead (ReadOnly set; the component layer then refuses changes).
//  - Exclusive: the file is open unshared, so no other process can open it; the database keeps
//    the session's multi-user flag but the page manager's is off: sessions get id 0 without a
//    slot, the page cache does not look for other writers, and table and record locks are
//    granted at once.  Sessions of the process then share id 0 and with it their page changes,
//    exactly as single-user sessions do; a record lock byte in the lock file could not tell
//    them apart, so none is taken (the cursor's re-read check still refuses a change made
//    meanwhile by another session of the process).
//  - A process connects its sessions in one mode: a session of the other mode raises
//    kMixedUserModes.
//
// Commit (multi-user): the session's transaction-write locks become write locks (kCommitLocksFailed
// when one cannot be had: the transaction stays open, its changes pending), the page changes are
// written (TSDBDiskPageManager::ApplyChanges), the file is flushed when asked, then the
// transaction's table locks are released in every case.  A record lock the session still holds
// keeps its table's edit lock; when that edit lock cannot be had the commit has still happened,
// and kEditLockLost says so.  Rollback releases the same locks first, then drops the page changes
// and lets every table re-read its state.  Outside multi-user mode commit and rollback only
// write or drop pages.
//
// Disconnecting: a session still in a transaction is rolled back, and a multi-user session's
// remaining locks and page changes are dropped, before its slot goes back: the next session
// given the slot starts with nothing of it.
//
// Locking: every operation runs under the database object's critical section (Lock), except
// LockTables / UnlockTables, TruncateUnusedPages, FlushFileBuffers and the free-space flag.
// Errors are ESDBException: those of the page manager and the system files pass through; the
// codes of this object are named per call.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/file_system.h"
#include "engine/storage/disk/disk_record_manager.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/disk_engine_hooks.h"

namespace sdb {

class TSDBActiveSessionsFile;
class TSDBDatabaseTableLockManager;
class TSDBDiskPageManager;
class TSDBSystemDirectory;
class TSDBTableListFile;

// A table's entry in the table list, as the table object reads and writes it.
struct TSDBTableEntryPages {
  int32_t TableID = 0;
  int32_t LocksFilePage = -1;
  int32_t MostUpdatedFilePage = -1;
  int32_t MetadataFilePage = -1;
};

class TSDBDiskDatabaseData : public TSDBDatabaseData,
                             public ISDBDiskDatabase,
                             public ISDBFreeSpaceFlag {
 public:
  // Closed.  DatabaseName (the file) is set by the local session.  `file_system` is borrowed and
  // must outlive the object (tests pass one that fails or stops).
  explicit TSDBDiskDatabaseData(
      platform::FileSystem& file_system = platform::EngineFileSystem());
  // CloseDatabase; errors are swallowed.
  ~TSDBDiskDatabaseData() override;

  // --- TSDBDatabaseData ----------------------------------------------------------------------
  // Opens the file on the first session (OpenDatabase with the session's Exclusive; the
  // session gets NeedsRepair and the file's MultiUser), then gives the session its id (see the
  // class comment).  Raises kMixedUserModes, kMaxConnectionsExceeded, and what opening raises.
  // A failure leaves the session unlisted (and the file closed when no session is left).
  void ConnectSession(TSDBBaseSession* session) override;
  // See the class comment; the last session closes the file.  A rollback that fails still
  // lets the session go; its error is raised afterwards.
  void DisconnectSession(TSDBBaseSession* session) override;
  // The table names from the table list file, read now.  A closed object reads them from
  // the file, opened for the question and closed again.
  void ListTables(std::vector<std::string>& list) override;
  // A new database file: header, system directory at page 2, the sessions file of
  // MaxConnections slots and an empty table list, written at once.  The object stays closed.
  // Raises what creating the file raises (kCannotCreateFile for a file in use).
  void CreateDatabase() override;
  // A new TSDBDiskTableData named after the cursor's table, listed in Tables.
  TSDBTableData* CreateTableData(TSDBCursor* cursor) override;
  // The file's next object id.  Raises kNilPointer while closed.
  int32_t GetNextObjectID() override;
  // See the class comment.  Commit raises kCommitLocksFailed, kEditLockLost and the
  // page manager's errors (then the transaction's locks are kept for the caller's rollback).
  void Commit(int32_t session_id, bool flush) override;
  void Rollback(int32_t session_id) override;
  // The file's data reach the device; nothing while closed.
  void FlushFileBuffers() override;

  // --- ISDBDiskDatabase ----------------------------------------------------------------------
  void SetSettings(const TSDBDiskDatabaseSettings& settings) override;
  TSDBDiskDatabaseSettings GetSettings() override;
  // The free-space manager's flag; false / nothing while closed.  (Also the record managers'
  // ISDBFreeSpaceFlag.)
  bool GetFreeSpaceFlag() override;
  void SetFreeSpaceFlag(bool value) override;
  // Cuts the file after its last used page; nothing while closed.
  void TruncateUnusedPages() override;
  // Salvage reads (also the record managers' view of them); the flag holds for the object's
  // life in this process, whatever file it opens.  Guarded by the object's lock.
  void SetSalvageReads(bool value) override;
  std::vector<std::string> TakeUnreadableNotes() override;
  bool GetSalvageReads() override;
  void NoteUnreadable(int32_t page_no, const std::string& text) override;

  // --- Own operations ----------------------------------------------------------------------
  // Opens the file and its system files (multi-user flag from the session; `exclusive` opens
  // unshared).  Raises kDatabaseFileInUse when open, the page manager's open errors,
  // kInvalidDatabaseFormat when the system directory names no sessions file or table list, and
  // the system files' errors; a failure closes everything again.
  void OpenDatabase(TSDBBaseSession* session, bool exclusive, bool& needs_repair);
  // Frees the table objects, the system files and the lock manager and closes the file.
  // Raises kTableLocksLeft (after closing) when the lock manager still held locks.
  void CloseDatabase();
  bool IsOpen() const { return pages_ != nullptr; }

  // The table list, each under the object's lock; the caller holds the tables lock and applies
  // session -2's changes before letting it go.  A closed list raises kTableListNilFind /
  // kTableListNilDelete / kTableListNilRename (kNilPointer for Add); the list's own errors
  // (kTableListNameExists, kTableNotExistsFind, kTableNotExistsDelete, kTableNotExistsRename)
  // pass through.  Add, Delete and Rename save the list for session -2.
  void AddTableEntry(int32_t table_id, std::string_view name, int32_t locks_file_page,
                     int32_t most_updated_file_page, int32_t metadata_file_page);
  TSDBTableEntryPages FindTableEntry(std::string_view name);
  void DeleteTableEntry(std::string_view name);
  void RenameTableEntry(std::string_view name, std::string_view new_name);
  // The two entries exchange names (kTableNotExistsRename when one is missing); one save.
  void ExchangeTableEntries(std::string_view name, std::string_view other_name);
  // The tables lock byte, waited for kLockTries x kLockSleepMs: kTablesLocked when it cannot be
  // had; kCannotUnlockTables when it was not held.  No object lock.
  void LockTables();
  void UnlockTables();

  // While open: the page manager, the lock manager (multi-user use only) and the connection
  // limit of the file.
  TSDBDiskPageManager& DiskPages();
  TSDBDatabaseTableLockManager& LockManager();
  int32_t MaxConnections() const { return settings_.MaxConnections; }
  // Whether table and record locks go through the lock files: a multi-user database not open
  // exclusively.
  bool UsesFileLocks() const;

 private:
  // Releases what the session still holds (locks, page changes) and its slot.
  void LeaveSlot(TSDBBaseSession* session) EXCLUSIVE_LOCKS_REQUIRED(Lock_);
  // TSDBDiskDatabaseSettings::InterruptedCommit of the file just opened.
  std::string InterruptedCommitText() EXCLUSIVE_LOCKS_REQUIRED(Lock_);

  platform::FileSystem& file_system_;
  TSDBDiskDatabaseSettings settings_;
  std::unique_ptr<TSDBDiskPageManager> pages_;  // null while closed
  std::unique_ptr<TSDBSystemDirectory> directory_;
  std::unique_ptr<TSDBActiveSessionsFile> sessions_;
  std::unique_ptr<TSDBTableListFile> tables_;
  std::unique_ptr<TSDBDatabaseTableLockManager> lock_manager_;
  bool single_user_lock_held_ = false;  // every slot byte held for the single-user sessions
  bool salvage_reads_ = false;
  std::vector<std::string> unreadable_notes_;
  std::set<int32_t> unreadable_pages_;  // the pages of unreadable_notes_
};

}  // namespace sdb
