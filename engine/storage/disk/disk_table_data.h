// TSDBDiskTableData: the table object of the disk engine, one per table name and database
// object while cursors use it (all cursors of the process that open the table share it).
//
// Stored forms.  A table is its entry in the table list (name, table id, the first pages of its
// three internal files) and those files:
//  - the lock file (table_locks_file.h), one slot per connection of the database; its first
//    page is the table's lock id;
//  - the metadata file, a transacted internal file of page type 8, written compressed (ZLIB,
//    mode 1) and read whole at the first open of the process, holding in this order: the field
//    definitions, the index definitions and the constraint definitions in their stream forms,
//    the root page of the record page index (4 bytes) and of the large-value page index
//    (4 bytes);
//  - the state file ("most updated"), a transacted internal file of page type 9, uncompressed,
//    holding the state block below, written after every insert, update, delete and empty.
// Records live in record pages (disk_record_manager.h), large values in large-value pages
// (disk_blob_manager.h), indexes in B-tree pages of the file; temporary indexes live in a
// temporary page manager of this process only.
//
// Multi-user (a database that takes file locks, TSDBDiskDatabaseData::UsesFileLocks): opening
// takes the table's open lock (exclusive lock for a cursor that asks for it, recorded per
// cursor; a statement's cursor may take the read lock with it, see LockForOpen), every read takes a read lock for the length of the call and re-reads the state other
// processes may have changed, and changes re-read the state before they act.  A cached page is
// checked against its stored write counter once per read, and once for all the reads a
// statement makes under a read lock it holds unbroken around them (ReadSpan): no other process
// commits a page of the table while any read lock of ours is on it.  Across read locks a page
// is not checked again while the file's change counter, read once under each read lock, is the
// one it was last found current under (every commit adds one to it before its write locks go).
// A statement holding its read lock around its reads also re-reads the state only once.  The cursor layer
// takes the edit, write, transaction-write and record locks through LockTable / LockRecord.
// Otherwise every lock call answers true at once.
//
// Changes.  Insert, update and delete work in the cursor's session's page changes, applied at
// once outside a transaction (not in a batch), at commit inside one.  Update and delete look
// for the record first and answer false, changing nothing, when it is gone; large values are
// stored or freed only once the record change is certain.  A change that raises outside a
// transaction drops the session's pending page changes and re-reads the state, so nothing of
// it is written later by another change of the session.  Creating, dropping and renaming a
// table and renaming a field are applied at once for the engine session -2, under the
// database's tables lock.
//
// Lifecycle: made by the database object (CreateTableData), open while cursors use it.  When
// the last cursor of an ordinary (not exclusive) open closes, the table stays loaded (files,
// managers, definitions) but holds no lock, stamped with the file's storage stamp read while
// the open lock was still held (TSDBDiskPageManager::ReadStorageStamp: no page written while
// it stays the same); the next open takes that state only when the stamp is unchanged both
// before and after its open lock is had, else it releases it and loads the table afresh.  So
// an idle table keeps nothing another session or process needs: a drop, change or exclusive
// open anywhere goes ahead, and the next open sees it.  Only a table released (no cursor, not
// kept) is freed by FreeIfUnused.  Creation, drop, empty and rename open and close the table
// themselves with the calling cursor (exclusively: such a close never keeps the table).
//
// Locking: every operation holds the database object's critical section (the table's Lock)
// for its whole run; creation, open (but an open of a kept table), empty and drop take the
// tables lock inside it.  Errors are
// ESDBException, with the codes named per operation; those of the managers, the internal files
// and the page cache pass through.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/table/disk_engine_hooks.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

class TSDBDiskBlobManager;
class TSDBDiskDatabaseData;
class TSDBDiskPageManager;
class TSDBDiskRecordManager;
class TSDBInternalDBTransactedAccessFile;
class TSDBTableLocksFile;
class TSDBTemporaryPageManager;
struct TSDBTableEntryPages;

// The state block of a table with n fields, little-endian:
//   offset     size  content
//        0        4  n, the number of autoincrement counters
//        4   8 x  n  the field manager's counters, in field order
//   4 + 8n        4  the record manager's change counter, signed
//   8 + 8n        4  the record count, low 32 bits
namespace table_state {
inline constexpr int32_t kCountersOffset = 4;
inline constexpr int32_t kCounterSize = 8;
inline constexpr int32_t kRecordStateSize = 8;  // TSDBDiskRecordManager::kStateSize
constexpr int32_t BlockSize(int32_t fields) {
  return kCountersOffset + kCounterSize * fields + kRecordStateSize;
}
// The block is built in a buffer of this size; a stored block longer than it is damaged.
constexpr int32_t BufferSize(int32_t fields) { return 32 * (fields + 1); }
static_assert(BlockSize(3) == 36);  // 3, three counters, change counter, record count
static_assert(BlockSize(0) <= BufferSize(0) && BlockSize(1000) <= BufferSize(1000));
}  // namespace table_state

class TSDBDiskTableData : public TSDBTableData, public ISDBDiskTable {
 public:
  // Timings of the table locks taken here: open and exclusive (sleep base, tries) and reads.
  static constexpr int32_t kOpenLockSleepMs = 100;
  static constexpr int32_t kOpenLockTries = 50;
  static constexpr int32_t kReadLockSleepMs = 40;
  static constexpr int32_t kReadLockTries = 2250;

  // Closed.  `database` is borrowed and owns the object through its Tables.
  explicit TSDBDiskTableData(TSDBDiskDatabaseData* database);
  // Frees whatever the table still holds (its locks go with the database's lock manager).
  ~TSDBDiskTableData() override;

  // --- TSDBTableData -------------------------------------------------------------------------
  // A new TSDBDiskRecordManager with the record sizes.  kDiskRecordManagerNoFields without
  // fields; kRecordTooLarge when no record fits a page.
  void CreateRecordManager() override;
  // New managers, then the base.  SetIndexDefs also makes the temporary page manager of the
  // table's temporary indexes.  SetConstraintDefs raises kMemoryConstraintType for a
  // constraint type other than NOT NULL, CHECK, PRIMARY KEY, UNIQUE.
  void SetFieldDefs(TSDBFieldDefs& defs) override;
  void SetIndexDefs(TSDBIndexDefs& defs) override;
  void SetConstraintDefs(TSDBConstraintDefs& defs) override;
  // The base (database pages, outside a transaction), then the temporary indexes' pages
  // of the session in every case.
  void ApplyChanges(int32_t session_id, bool in_transaction) override;
  void CancelChanges(int32_t session_id, bool in_transaction) override;
  // kDiskCreateNoFields without fields; under the tables lock the table's files, managers,
  // page indexes and indexes are made and its list entry added (kTableListNameExists when the
  // name is taken), all applied at once for session -2.  Any failure cancels session -2's
  // changes: no page of the attempt stays used.  The table is left closed.  kTablesLocked,
  // kCannotUnlockTables.
  void CreateTable(TSDBCursor* cursor, const TSDBFieldDefs* field_defs,
                   const TSDBIndexDefs* index_defs,
                   const TSDBConstraintDefs* constraint_defs) override;
  // kDeleteTableInUse while other cursors have it open (unless `closing`); then opened
  // exclusively (kOpenExclusiveLocked, kOpenExclusiveInProcess) and every page freed, the list
  // entry removed and session -2 applied.  When freeing fails the entry still goes, then the
  // error passes on.
  void DeleteTable(TSDBCursor* cursor, bool closing) override;
  // Opened exclusively, every record, value and index key gone and the counters reset in the
  // cursor's session (applied as a change); closed again, also on failure.
  void EmptyTable(TSDBCursor* cursor) override;
  // kRenameTableInUse while cursors have it open; opened and closed exclusively (no other
  // process has it open), then the list entry renamed (kTableNotExistsRename) and session -2
  // applied.  The object keeps its old name; the caller frees it.
  void RenameTable(std::string_view new_name, TSDBCursor* cursor) override;
  // kRenameTableInUse while cursors have either open; both opened and closed exclusively (no
  // other process has them open), then the two list entries exchange names and session -2
  // applies it as one commit, all under the tables lock.  `other` must be a disk table of the
  // same database (kNilPointer otherwise).
  void ExchangeTable(TSDBTableData& other, TSDBCursor* cursor) override;
  // See the class comment.  The first opener of the process loads the table
  // (kTableNotExistsFind when the list has no such table).  kOpenExclusiveInProcess when the
  // cursor asks for Exclusive while other cursors have the table open and none of them
  // exclusively; kOpenExclusiveLocked / kOpenTableLocked when the exclusive / open lock is not
  // had within kOpenLockTries; kTablesLocked, kCannotUnlockTables.
  void OpenTable(TSDBCursor* cursor) override;
  // Releases the lock the cursor opened with; the last cursor frees the managers and the
  // table's files (kBlobCacheNotReleased, after all that, when large-value cache entries were
  // left).
  void CloseTable(TSDBCursor* cursor) override;
  // The base, then the metadata saved (RenameField: for session -2, applied at once; AddIndex,
  // DeleteIndex: for the cursor's session, applied as a change; DeleteIndex saves nothing for
  // a temporary index).
  void RenameField(std::string_view old_name, std::string_view new_name) override;
  void AddIndex(TSDBIndexDef& index_def, TSDBCursor* cursor) override;
  void DeleteIndex(int32_t index_id, TSDBCursor* cursor) override;
  // The record manager's numbering.
  int64_t GetRecordNoBound(int32_t session_id) override;
  int64_t RecordIDToRecordNo(const TSDBRecordID& record_id) override;
  void RecordNoToRecordID(TSDBRecordID& record_id, int64_t record_no) override;
  // Unmodified cached large values of the buffer are released.
  void ReleaseRecordBuffer(uint8_t* buffer) override;
  // Multi-user: under a read lock (not had: result 3), the state re-read before a move;
  // stale temporary indexes rebuilt; then the base.
  TSDBGetRecordResult GetRecord(TSDBCursor* cursor, TSDBGetRecordMode mode) override;
  // Multi-user: only while the session holds the table's read lock through its statement
  // (else false); the state read once under that lock as GetRecord reads it.
  bool ReadRecordBatch(TSDBCursor* cursor, TSDBRecordBatch& batch) override;
  // Multi-user: only while the session holds the table's read lock through its statement
  // (else false), with the state read and the temporary indexes refreshed as GetRecord does;
  // never for a repair's salvaging reads.
  bool ReadMatchingRecords(TSDBCursor* cursor, const TSDBRecordVisitor& visit) override;
  // Multi-user under a read lock, else kLocateTableLocked (LocateRecord, LocateKey) /
  // kFindKeyTableLocked.
  bool LocateRecord(TSDBCursor* cursor, ISDBExpression* expression) override;
  bool FindKey(TSDBCursor* cursor, TSDBScanComparison comparison) override;
  bool LocateKey(TSDBCursor* cursor, const uint8_t* key, int32_t key_field_count,
                 TSDBScanComparison comparison) override;
  // The large-value manager's (disk_blob_manager.h).
  void WriteBLOB(TSDBCursor* cursor, int32_t field_no, TSDBStream* stream) override;
  void FreeBLOB(uint8_t* buffer, int32_t field_no) override;
  std::unique_ptr<TSDBStream> CreateBLOBStream(TSDBCursor* cursor, bool new_record,
                                               int32_t field_no, TSDBBlobOpenMode mode) override;
  // See the class comment.  kDiskInsertNoManager / kDiskInsertNoBuffer,
  // kDiskUpdateNoManager / kDiskUpdateNoBuffer, kDiskDeleteNoManager.  Delete leaves the cursor
  // on the next record, else the prior one, else at BOF.
  bool InsertRecord(TSDBCursor* cursor) override;
  bool DeleteRecord(TSDBCursor* cursor) override;
  // Every index emptied, every large value and record page freed, in the cursor's session as
  // one change (inside a transaction it waits for the commit like any other); the counters
  // of automatic values stay.  The cursor is left at BOF.
  bool DeleteEveryRecord(TSDBCursor* cursor) override;
  bool UpdateRecord(TSDBCursor* cursor) override;
  // Multi-user under a read lock, else kSetRecNoTableLocked, kGetRecNoTableLocked,
  // kSetPhysicalRecNoTableLocked, kGetPhysicalRecNoTableLocked, kRecordCountTableLocked; the
  // count re-reads the state first.
  void SetRecNo(TSDBCursor* cursor, int64_t rec_no) override;
  int64_t GetRecNo(TSDBCursor* cursor) override;
  void SetPhysicalRecNo(TSDBCursor* cursor, int64_t rec_no) override;
  int64_t GetPhysicalRecNo(TSDBCursor* cursor) override;
  int64_t GetStoredRecordCount(TSDBCursor* cursor) override;
  // The field manager's value for the session.
  int64_t GetLastAutoincValue(int32_t field_no, TSDBBaseSession* session) override;
  // After a rollback, when the table is open: RecordsTakenBack, then ReadTableState; nothing
  // otherwise.
  void ReloadTableState(int32_t session_id) override;

  // The B-tree record index.
  std::unique_ptr<TSDBIndex> CreateIndexObject(TSDBBaseIndexManager* manager) override;
  bool IsDiskTable() const override { return true; }
  ISDBDiskTable* DiskHooks() override { return this; }

  // --- ISDBDiskTable -------------------------------------------------------------------------
  bool LockTable(int32_t session_id, TSDBTableLockType lock_type, int32_t tries,
                 int32_t sleep_ms) override;
  bool UnlockTable(int32_t session_id, TSDBTableLockType lock_type, bool only_if_held) override;
  bool LockRecord(int32_t session_id, const TSDBRecordID& record_id, int32_t tries,
                  int32_t sleep_ms) override;
  void UnlockRecord(int32_t session_id, const TSDBRecordID& record_id) override;
  // The state file into the field manager's counters and the record manager's count and change
  // counter, as the session sees it.  kTableFilesClosed while closed; kTableStateInvalid for a
  // block longer than table_state::BufferSize; the managers' damage errors.
  void ReadTableState(int32_t session_id) override;
  // Every large value cached for the buffer is released, modified ones too.
  void ClearBlobCaches(uint8_t* buffer) override;
  bool FreeIfUnused() override;

  // --- Own operations ----------------------------------------------------------------------
  // The reverse of ReadTableState, for the session.  kTableFilesClosed while closed.
  void WriteTableState(int32_t session_id);
  // The metadata file into / from the managers (see the class comment).
  void LoadMetadata(int32_t session_id);
  void SaveMetadata(int32_t session_id);

  // While open: the table's files and managers are there.
  bool IsOpen() const;
  int32_t TableID() const { return table_id_; }
  // The first page of the state file while open; -1 otherwise.
  int32_t StateFilePage() const;

 private:
  class TablesLockScope;
  class ReadSpan;

  TSDBDiskDatabaseData& DiskDatabase() const { return *disk_database_; }
  TSDBDiskRecordManager* Records() const;
  TSDBDiskPageManager& DiskPages() const;
  // Whether table and record locks and state re-reads are needed (the database takes file
  // locks).
  bool SharedAccess() const;
  // Runs `read` under a read lock for the cursor's session when the access is shared; raises
  // `locked_code` "Table is locked" when it cannot be had.  Pages checked once during the read
  // are not checked again before the lock goes (TSDBStableSpan).
  template <class Read>
  auto UnderReadLock(TSDBCursor* cursor, Err locked_code, Read read);
  // Opens the table for its first cursor: list entry, files, managers, metadata, state.
  // REQUIRES: the tables lock is held.
  void LoadTable(TSDBCursor* cursor);
  // Makes the managers (field, temporary pages, index, constraint, record, large values) for a
  // table being loaded.
  void MakeManagers();
  // Frees the managers and the file objects: the table is closed.  Never raises.
  void ReleaseTable();
  // The three files of a new table, for session -2; the object is open on them.
  void CreateInternalFiles();
  // Every page of the three files given to session -2's removals.
  void DropInternalFiles();
  void OpenInternalFiles(const TSDBTableEntryPages& entry);
  void CloseInternalFiles();
  // Applies the cursor's change (unless in a batch); outside a transaction an apply that fails
  // drops the session's changes (see the class comment).
  void ApplyChange(TSDBCursor* cursor);
  // Runs `change` (answering whether it changed anything) in the cursor's session, then
  // ApplyChange when it did; when it raises outside a transaction, DropFailedChange.
  template <class Change>
  bool RunChange(TSDBCursor* cursor, Change change);
  // Before a change of a table other processes share: the state as the session sees it (when
  // `read_state`) and current temporary indexes.
  void PrepareChange(TSDBCursor* cursor, bool read_state);
  // The record a delete leaves the cursor on: the next in its order, else the prior one; false
  // when there is none.  The cursor's buffer, position and flags are left as they were.
  bool FindNeighbour(TSDBCursor* cursor, TSDBRecordID& neighbour);
  // After a change raised outside a transaction: the session's pending changes dropped and the
  // state read again.  Never raises.
  void DropFailedChange(TSDBCursor* cursor);
  // Reads the stored record of `record_id` for the session into `buffer`; false when gone.
  bool ReadStoredRecord(int32_t session_id, const TSDBRecordID& record_id, uint8_t* buffer);
  // Whether storage stamp `stamp` is the one the table was kept loaded under, or one that
  // only this process's own commits led to from it.
  bool KeptUnder(uint64_t stamp) const;
  // Whether the storage stamp is still one the kept table holds under (KeptUnder).
  bool StampUnchanged();
  // The same, asked once the cursor's open lock is held; under the read lock the open took,
  // the stamp is read as a read span's, which the cursor's first reads then resume.
  bool StampUnchangedUnderLock(TSDBCursor* cursor);
  // Opens the table for `cursor` from the state kept since its last cursor closed, when
  // nothing was written to the file since; false (nothing held, nothing listed) otherwise.
  bool OpenKept(TSDBCursor* cursor);
  // Releases the cursor's open or exclusive table lock when it holds one.
  void ReleaseCursorLock(TSDBCursor* cursor);
  // The open (`type` kOpen) or exclusive lock of `cursor`, `tries` steps.  An ordinary open of
  // a cursor asking for it (ReadLockWithOpen) first takes the session's read lock when that is
  // free at once; held, it covers the open lock, which then takes no step of its own.  False
  // (nothing of it held) when the open lock was not had.
  bool LockForOpen(TSDBCursor* cursor, TSDBTableLockType type, int32_t tries);
  // Whether LockForOpen(cursor, `type`) would be granted by the session's locks in this
  // process alone, without a lock byte of the file: an ordinary open (and the read lock it asks
  // for) of a table the session has open already or holds a covering lock on.
  bool OpenGrantedInProcess(TSDBCursor* cursor, TSDBTableLockType type);
  // Gives back the read lock the cursor's open took, when it still holds it.
  void ReleaseOpenReadLock(TSDBCursor* cursor);
  bool OpenExclusively() const;

  TSDBDiskDatabaseData* disk_database_;
  int32_t table_id_ = 0;
  std::unique_ptr<TSDBTableLocksFile> lock_file_;
  std::unique_ptr<TSDBInternalDBTransactedAccessFile> metadata_file_;
  std::unique_ptr<TSDBInternalDBTransactedAccessFile> state_file_;
  std::unique_ptr<TSDBTemporaryPageManager> temp_pages_;
  std::unique_ptr<TSDBDiskBlobManager> blob_manager_;
  // The table lock each open cursor holds in the lock file (kOpen or kExclusive): a few
  // entries at most, in a list that keeps its room when emptied (a table opened and closed
  // again and again allocates nothing for it).
  using CursorLocks = std::vector<std::pair<const TSDBCursor*, TSDBTableLockType>>;
  CursorLocks cursor_locks_;
  CursorLocks::iterator FindCursorLock(const TSDBCursor* cursor);
  void SetCursorLock(const TSDBCursor* cursor, TSDBTableLockType type);
  // Set while a drop or rename that holds the tables lock opens and closes the table.
  bool tables_lock_held_ = false;
  // The page manager's stable stretch the last read of the table ended, and the serial of the
  // read lock it ran under (0: none): a read under the same read lock resumes it (ReadSpan).
  uint64_t resume_stretch_ = 0;
  uint64_t resume_serial_ = 0;
  uint64_t resume_stamp_ = 0;  // the storage stamp that stretch ended with
  // While no cursor has the table open: the storage stamp under which it stays loaded (0:
  // released).
  uint64_t kept_stamp_ = 0;
  // The serial of the lock kept_stamp_ was read under (0: read under none that the state's
  // read could share): when the state was read under that same lock, it is the table's state
  // at kept_stamp_.
  uint64_t kept_serial_ = 0;
  // The serial of the session's read lock under which GetRecord last read the state, and that
  // session (0: none, or read or changed since): a move under the same lock needs no re-read.
  uint64_t state_serial_ = 0;
  int32_t state_session_ = 0;
  // The serial of the lock the session holds on the table that keeps other processes from
  // writing its pages: its transaction-write or write lock, else its read lock (0: none held
  // with its own byte, or the table's files are closed).
  uint64_t KeepingSerial(int32_t session_id);
  // ReadTableState for the session unless it was read under the same read lock (held_serial;
  // 0: no lock held through the statement, always read).
  void ReadStateOnceUnder(uint64_t held_serial, int32_t session_id);
  // Runs `read` under the statement's read lock this session holds on the table, in one
  // stable span with the table's state read once; false without such a lock.
  bool ReadUnderStatementLock(TSDBCursor* cursor, const std::function<bool()>& read);
};

}  // namespace sdb
