// What the data-access layer needs of the disk engine beyond the engine-independent database
// and table objects: connection settings, the free-space flag and file truncation of a disk
// database, and the multi-user table and record locks of a disk table.  The disk engine's
// database and table objects implement these interfaces beside TSDBDatabaseData and
// TSDBTableData; the local session and cursor find them with dynamic_cast, so the memory and
// temporary engines (which have no locks and no file) simply do not implement them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/streams/page_encryption.h"
#include "engine/storage/table/record_id.h"

namespace sdb {

// The settings a session hands to a disk database object before connecting, and reads back
// after (the file decides page size, extent size, connections and the password record).
struct TSDBDiskDatabaseSettings {
  bool ReadOnly = false;
  int32_t MaxConnections = 500;
  TSDBPassword Password;
  int32_t PageSize = 4096;
  int32_t ExtentSize = 8;
  // Commits sync the file before and after their page writes, so that a power cut leaves the
  // old state, the new one or a file that says it needs repair.  Off: safe against the death
  // of a process only, with three fewer syncs per commit.
  bool DurableCommit = true;
  // The bytes of changed pages one transaction keeps in memory; past them the pages wait in a
  // private temporary file until the commit (TSDBPageManager::SetMaxDirtyBytes).  0: no limit.
  static constexpr int64_t kDefaultMaxDirtyBytes = int64_t{64} << 20;
  int64_t MaxDirtyBytes = kDefaultMaxDirtyBytes;
  // The bytes of unchanged pages kept in memory for every connection of the process (at most
  // a sixteenth of the free memory).  A window that reads an index or a table of a few
  // thousand pages again finds them there rather than reading the file once more.
  static constexpr int64_t kDefaultCleanCacheBytes = int64_t{64} << 20;
  int64_t CleanCacheBytes = kDefaultCleanCacheBytes;
  // Read back after a connect only: the file's header gives a format version older than the
  // oldest this engine reads as sound (such a file is opened as needing repair).
  bool OldFormat = false;
  // Read back after a connect only: why the file needs repair when a save was cut short and
  // could not be taken back, or a rollback journal beside it was refused, with the tables the
  // save touched where the file shows them (one line each); empty otherwise.
  std::string InterruptedCommit;
};

// Implemented by the disk engine's database object (a TSDBDatabaseData).  Called with the
// process-wide database list locked; the object takes its own lock inside.
class ISDBDiskDatabase {
 public:
  virtual ~ISDBDiskDatabase() = default;

  // Before the first connect and before CreateDatabase: the session's settings.
  virtual void SetSettings(const TSDBDiskDatabaseSettings& settings) = 0;
  // After a connect: the settings of the open file.
  virtual TSDBDiskDatabaseSettings GetSettings() = 0;
  // A flag byte of the free-space manager (set while a whole database is copied).
  virtual bool GetFreeSpaceFlag() = 0;
  virtual void SetFreeSpaceFlag(bool value) = 0;
  // Cuts the file after its last used page.
  virtual void TruncateUnusedPages() = 0;
  // Salvage reads, for a repair that holds the file alone: a table opens without its lock
  // file when that cannot be read, and a walk in storage order passes over a record page it
  // cannot read.  What was passed over is noted; TakeUnreadableNotes answers the notes so far
  // (one line each, naming the lost records) and forgets them.  Off by default.
  virtual void SetSalvageReads(bool /*value*/) {}
  virtual std::vector<std::string> TakeUnreadableNotes() { return {}; }
};

// The disk engine's table lock types.  The number is the place of the type's lock byte in a
// table's lock file, so the values are stored.
enum class TSDBTableLockType : uint8_t {
  kOpen = 0,              // opening a table shared
  kRead = 1,              // one read, positioning or counting operation
  kEdit = 2,              // editing a record outside a transaction
  kTransactionWrite = 3,  // edit, post or delete inside a transaction
  kWrite = 4,             // post or delete outside a transaction; commit
  kRecord = 5,            // record locks (LockRecord), never through LockTable
  kExclusive = 6,         // opening a table exclusively
};

// Implemented by the disk engine's table object (a TSDBTableData).  Every lock call answers
// true at once in single-user mode.  A failed table-lock try sleeps half the sleep base plus a
// random part below half; a record-lock try sleeps `sleep_ms`.
class ISDBDiskTable {
 public:
  virtual ~ISDBDiskTable() = default;

  virtual bool LockTable(int32_t session_id, TSDBTableLockType lock_type, int32_t tries,
                         int32_t sleep_ms) = 0;
  virtual bool UnlockTable(int32_t session_id, TSDBTableLockType lock_type, bool only_if_held) = 0;
  // False at once when the session already holds a record lock on this table; true under an
  // exclusive table lock.
  virtual bool LockRecord(int32_t session_id, const TSDBRecordID& record_id, int32_t tries,
                          int32_t sleep_ms) = 0;
  virtual void UnlockRecord(int32_t session_id, const TSDBRecordID& record_id) = 0;
  // Re-reads the table's shared state (autoincrement counters) before an insert.
  virtual void ReadTableState(int32_t session_id) = 0;
  // Drops cached large-field data of a record buffer.
  virtual void ClearBlobCaches(uint8_t* buffer) = 0;
  // Frees the table object when no cursor has it open, by taking it out of its database
  // object's Tables (which owns it; RemoveTableData); true when it did.
  virtual bool FreeIfUnused() = 0;
};

}  // namespace sdb
