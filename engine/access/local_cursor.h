// TSDBLocalCursor: the cursor of the data-access layer, one open table seen by one session.
// It holds the record buffers, the position, the current index, filter and range, and the
// open large-field streams, and turns every table operation into calls on the shared table
// object (TSDBTableData) under the right locks.
//
// First / Last position at BOF / EOF, Lock / Unlock take the table object's lock (the database
// object's critical section), OpenBlob / CloseBlob / CloseBlobs open, write back and release
// large-field streams, EndBatch applies a batch.
//
// Locks.  "Guarded" operations (CreateTable, DeleteTable, EmptyTable, RenameTable, OpenTable,
// CloseTable, AttachTableData) hold the database object's lock for their whole run;
// "table-guarded" ones (Edit, Post, Delete, Cancel, SetDistinct, OpenBlob, CloseBlob) hold the
// table object's lock (the same critical section) through Lock / Unlock, released on every
// path; GetRecord, the record count and number, Locate, FindKey and LocateByValue take it
// around the table's call.  A cursor whose filter may open tables (a subquery, the program's
// filter handler) takes the session list's and the database list's locks before the table's,
// in the process's one lock order (opening_locks.h).  On a disk table of a multi-user
// session (ISDBDiskTable) the changes also take the file's table and record locks:
//   Edit   kTransactionWrite in a transaction, else kEdit (900 tries, 100 ms), record lock
//          (15 x 100 ms)
//   Post   kTransactionWrite in a transaction, else kWrite (2250 tries, 40 ms)
//   Delete kTransactionWrite / kWrite (900 tries, 100 ms), record lock (15 x 100 ms)
//   OpenBlob kRead (2250 tries, 40 ms) while the stream is prepared
// In-memory and temporary tables, and single-user sessions, take none of these.
//
// Status of the last change (Edit, Post, Delete, Cancel; TSDBCursorStatus) instead of
// exceptions for lock conflicts and lost updates: kDone; kInsertRefused / kUpdateRefused /
// kDeleteRefused by the table; kUpdateModified / kDeleteModified: the record changed since it
// was read; kUpdateDeleted / kDeleteDeleted: the record is gone; kCheckFailed: a constraint or
// autoincrement check failed (ErrorText holds the message); kUpdateTemporary /
// kDeleteTemporary: edit / delete on a temporary table; kRecordLocked, kTableLocked: a lock
// was refused.  After a status other than kDone the record buffer holds what it held before the
// call.
//
// Record buffer: the table's record layout, then the 6-byte record id (RecordIDOffset) and
// one status byte (3 after this cursor inserted the record).  Every record GetRecord reads
// carries its id there, and Edit, Post (update), Cancel, Delete and the re-read of OpenBlob take
// the record to lock, re-read and change from it (the dataset may show a record other than the
// one the cursor fetched last).  A change that raises gives back the file locks it took; Post,
// Delete and a multi-user Edit raise Err::kNilPointerOccured without a RecordBuffer.
//
// Large-field streams: OpenBlob hands out a TSDBLocalBLOBStream that the cursor keeps in
// BlobStreams and frees.  Post writes the writers back into the record before storing it;
// Cancel and CloseTable drop the writers without storing them (nothing written during an
// abandoned edit reaches the record or the storage).  CloseBlob writes back and frees every
// stream of one field.  A stream's owner (the dataset-level stream) is told when the cursor
// lets the stream go; only streams with an owner are released by Post and Cancel.
//
// Filters and locates: SetFilterText, Locate and LocateByValue have their conditions made by
// the expression builder the SQL side installs at start-up (expression_interface.h); without
// one they raise EAbstractError.  The builder's errors pass through (a text that does not
// parse, Err::kFieldNotFound for an unknown field name, Err::kLocateCountMismatch, a subquery
// in a filter).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/critical_section.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb {

class ISDBDiskTable;
class TSDBDatabaseData;
class TSDBLocalBLOBStream;
class TSDBTableData;

// The definition lists a closed cursor leaves to the next cursor of the same component: the
// next opening takes each of them instead of a fresh copy when it still equals what the copy
// would be (the table's definitions may have changed meanwhile, here or in another process):
// at once while the table shows the stamp they were left with, else compared.
struct TSDBKeptCursorDefs {
  std::unique_ptr<TSDBFieldDefs> TableFieldDefs;
  std::unique_ptr<TSDBFieldDefs> FieldDefs;
  std::unique_ptr<TSDBConstraintDefs> ConstraintDefs;
  std::unique_ptr<TSDBIndexDefs> IndexDefs;
  // The table's definitions stamp at which all four lists equal fresh copies of the table's
  // definitions (0: not known): while the table still shows it, they are taken unchecked.
  uint64_t Stamp = 0;
  // The record size the field lists give (the cursor's RecordDataSize when it left them).
  int32_t RecordEnd = 0;
};

class TSDBLocalCursor : public TSDBCursor {
 public:
  // Closed: no session, table or definitions; IndexID -1; a new index position cache;
  // DesignMode copied from DesignTimeMode.
  TSDBLocalCursor();
  // Drops its streams, releases the record buffers through the table, closes the cursor
  // (errors swallowed).
  ~TSDBLocalCursor() override;

  // --- TSDBCursor slots ----------------------------------------------------------------------
  // Guarded; closes the cursor, drops an existing table of the name, creates the table
  // (Err::kNilPointer when no table object can be had); closes the cursor again, also
  // when creation raised.  A table object made for a creation that raised is freed again.
  void CreateTable(const TSDBFieldDefs* field_defs, const TSDBIndexDefs* index_defs,
                   const TSDBConstraintDefs* constraint_defs) override;
  // Guarded; Err::kDeleteTableNotFound, Err::kDeleteTableObjectGone.
  void DeleteTable() override;
  // Guarded; Err::kEmptyTableNotFound, Err::kEmptyTableObjectGone (same texts).
  void EmptyTable() override;
  // Removes every record of the table this cursor has open, keeping the cursor open on it:
  // a private working table used again.  Only for a table no other cursor reads (a temporary
  // table of this session).  Its streams are dropped without storing them, autoincrement
  // counters start again, the cursor stands before the first record with no filter, range,
  // index, distinct or bitmap left; the visible fields stay.  Guarded; Err::kNilPointerOccured
  // while closed.
  void EmptyOpenTable();
  // Guarded; Err::kRenameTableNotFound, Err::kTableExists (also for the table's own name
  // in any letters), Err::kRenameTableObjectGone; TableName becomes the new name.
  void RenameTable(std::string_view new_name) override;
  // Guarded: this table and `other_name` exchange names as one change (see
  // TSDBTableData::ExchangeTable); Err::kRenameTableNotFound for a missing one,
  // Err::kRenameTableInUse while either is open, and the disk table's lock errors.
  void ExchangeTable(std::string_view other_name);
  // The table's field and constraint definitions and the buffer sizes (a projection
  // survives while KeepFieldDefs is set).  Err::kNilPointerOccured while closed.  Lists
  // handed in by OfferDefinitions (else the cursor's own, on an opening again) are kept where
  // they equal the fresh copies, which are made only otherwise; the offer is used up.  An offer
  // stamped with the table's current definitions stamp is taken without comparing.  Sets
  // DefinitionsStamp when every list is the table's at the current stamp.
  void InitFieldDefs() override;
  // Lists a closed cursor left (see LeaveDefinitionsIn) for the next OpenTable (the index
  // definitions) and InitFieldDefs (the rest).
  void OfferDefinitions(TSDBKeptCursorDefs&& kept) { offered_ = std::move(kept); }
  // Where CloseTable leaves the definition lists instead of freeing them (null: freed).  Set
  // by the owner of the cursor just before it lets the cursor go; it must outlive the cursor.
  TSDBKeptCursorDefs* LeaveDefinitionsIn = nullptr;
  // Nothing when Opened (a cursor opens once; CloseTable leaves Opened set).  Guarded:
  // the table object of the session's database; a disk database makes a missing one, the
  // in-memory and temporary databases raise Err::kOpenTableNotFound (in design mode they
  // create it from the three lists).  BOF; index definitions copied; a new record bitmap.
  void OpenTable(const TSDBFieldDefs* field_defs, const TSDBIndexDefs* index_defs,
                 const TSDBConstraintDefs* constraint_defs) override;
  // Guarded; drops every large-field stream without storing it, leaves the table (a disk
  // table object nobody uses is freed; in design mode an in-memory or temporary table is
  // dropped) and frees the bitmap, the filter and the definitions (the visible ones unless
  // KeepFieldDefs).
  void CloseTable() override;
  // Closes the table as CloseTable does (its locks go the same way), leaves the definition
  // lists in `keep`, and puts every setting of a run (index, range, filter, distinct count,
  // position, record buffers, kept search, status) back as a new cursor has it, so that
  // OpenTable opens it again as it would open a new cursor.  The owner sets the open settings
  // (session, flags) again before that.
  void CloseForReopen(TSDBKeptCursorDefs* keep);
  // Whether the open holds the read lock it was asked for (ReadLockWithOpen), or the table
  // takes no file locks: a first read then meets no lock of another process.
  bool ReadLockOfOpenHeld() const { return OpenReadLockHeld || !UsesFileLocks(); }
  // Err::kNilPointerOccured / Err::kUnlockClosedCursor while closed.
  void Lock() override;
  void Unlock() override;
  // Err::kLockTableClosed / Err::kUnlockTableClosed while closed; true at once except
  // on a disk table.
  bool LockTable(TSDBTableLockType lock_type, int32_t tries, int32_t sleep_ms) override;
  bool UnlockTable(TSDBTableLockType lock_type, bool only_if_held) override;
  // The table's RenameField (errors of the table).
  void RenameField(std::string_view old_name, std::string_view new_name) override;
  // The index definitions, refreshed from the table.
  TSDBIndexDefs* GetIndexDefs() override;
  // AddIndex raises Err::kIndexExists, DeleteIndex Err::kDeleteIndexNotFound.  Each refreshes
  // the index and constraint definitions (and IndexID of the current index, -1 when it is
  // gone).
  void AddIndex(const TSDBIndexDef& index_def) override;
  void DeleteIndex(std::string_view index_name) override;
  void DeleteAllIndexes() override;
  // A visible (alias) name is replaced by the name of the table field it shows.
  void FindOrCreateIndex(const std::vector<std::string>& field_names,
                         const std::vector<std::string>& directions,
                         const std::vector<std::string>& case_flags,
                         std::string& index_name) override;
  // Every field NULL and zero; then the defaults when asked, unless Temporary.
  void InitRecord(uint8_t* buffer, bool apply_defaults) override;
  // The table releases what it attached to the buffer, then it is freed.
  void FreeRecordBuffer(uint8_t*& buffer) override;
  int64_t GetRecordCount() override;
  // Under the lock; a record read (result 0) carries its id in the buffer's tail.
  TSDBGetRecordResult GetRecord(TSDBGetRecordMode mode) override;
  // Under the lock: the table's next page of records (TSDBTableData::ReadRecordBatch).
  bool ReadRecordBatch(TSDBRecordBatch& batch);
  // Under the lock: every record this cursor's moves from the top would reach, in the same
  // order, handed to `visit` in one pass (TSDBTableData::ReadMatchingRecords); the cursor does
  // not move.  False where the table offers no such pass now (what was visited is dropped).
  bool ReadMatchingRecords(const TSDBRecordVisitor& visit);
  void SetRecNo(int64_t rec_no) override;
  int64_t GetRecNo() override;
  void First() override;
  void Last() override;
  void Insert() override;
  void Edit() override;
  void Cancel(bool is_insert) override;
  void Post(bool is_insert) override;
  void Delete() override;
  // Every record of the table deleted at once (TSDBTableData::DeleteEveryRecord) under the
  // lock a delete takes on the table (to the transaction's end inside one).  False, changing
  // nothing, for a temporary cursor, a table without that way or a lock not had (the status
  // says which); the caller then deletes record by record.  The caller has made sure that the
  // table holds only records it means to delete.
  bool DeleteEveryRecord();
  // Whether DeleteEveryRecord has a way on this cursor's table (a disk table, not a temporary
  // cursor): a caller checks before it reads every row for it.
  bool CanDeleteEveryRecord() const { return !Temporary && DiskTable() != nullptr; }
  // Table-guarded; the index over the fields becomes current and the cursor shows one
  // record per key.
  void SetDistinct(const std::vector<std::string>& field_names,
                   const std::vector<std::string>& directions,
                   const std::vector<std::string>& case_flags) override;
  // The filter is kept until it is replaced or cancelled, or the cursor closes; a text
  // that does not parse leaves the previous filter in place.
  void SetFilterText(std::string_view filter_text, bool case_insensitive,
                     bool partial_compare) override;
  void CancelFilter() override;
  // The search expression lives for the call; 10260 "Nil pointer occured" while
  // closed.  Found: the record is in RecordBuffer with its id in the tail.  LocateByValue's
  // ">=" on the first field of the cursor's index (ascending, case kept) seeks that index
  // directly, without an expression or a planned search; the record found is the same.
  bool Locate(std::string_view field_names, const std::vector<const TSDBVariant*>& key_values,
              bool case_insensitive, bool partial_key) override;
  bool FindKey(TSDBScanComparison comparison) override;
  bool LocateByValue(std::string_view field_name, int32_t operator_code,
                     const TSDBVariant& value) override;
  // Process-wide switch (on by default): off, LocateByValue plans its search for every
  // comparison, the seek's too, to compare the two.
  static void SetLocateSeeks(bool on);
  // LocateByValue calls answered by that seek since the program started.
  static int64_t LocateSeeks();
  // A stream on visible field `field_no`, or null (a refused read lock, a record that is
  // gone, or an engine that gives none).  Raises Err::kOpenBlobInvalidFieldNo,
  // Err::kOpenBlobNilPointer while closed, Err::kBlobWriteRefused for a second writer on one
  // field (readers beside a writer are allowed).
  TSDBStream* OpenBlob(bool is_insert, bool is_edit, int32_t field_no,
                       TSDBBlobOpenMode mode) override;
  // Writes back every writer of visible field `field_no` (TSDBTableData::WriteBLOB), lets
  // the table drop the cached value of an unmodified stream on a disk table, and frees them.
  // Raises Err::kBlobFieldInvalid, Err::kCloseBlobClosed while closed.
  void CloseBlob(int32_t field_no) override;
  // Releases every stream with an owner (only the writers with `only_writable`), writing
  // the writers back.
  void CloseBlobs(bool only_writable) override;
  int64_t GetLastAutoincValue(int32_t field_no) override;
  // Batches outside a transaction; a disk table applies / cancels its page changes.
  void BeginBatch() override;
  void EndBatch() override;
  void CancelBatch() override;
  // Whether a batch begun now holds the changes that follow until EndBatch applies them or
  // CancelBatch drops them: on a disk table outside a transaction.  Elsewhere (a MEMORY or
  // TEMP table, or inside a transaction) each change stands as it is made.
  bool BatchHoldsChanges() const { return !InTransaction() && DiskTable() != nullptr; }
  // RecordBuffer against the table's constraints (OldRecordBuffer as the old record).
  bool CheckConstraints(bool is_insert) override;

  // --- Own operations ----------------------------------------------------------------------
  // Opens the cursor on a table object the caller already holds open (the bare cursor of an
  // index build): guarded; registers with the table, BOF, index definitions, field
  // definitions and sizes, a new bitmap, Opened.  Storage order (IndexID -1).
  void AttachTableData(TSDBTableData* table_data);

  // The table object (null while closed) and the database object it belongs to.
  TSDBTableData* TableData = nullptr;
  TSDBDatabaseData* DatabaseData = nullptr;
  // The name a statement gives the table (FROM t x, UPDATE t x), set by whoever reads it for
  // the statement: a qualified column of a subquery's enclosing row finds this cursor's fields
  // by the table's name or by this one, never by another table's.  Empty: none given.
  std::string TableAlias;

 private:
  // A position cache as new: the one held made so in place where it is a position cache (a
  // kept statement empties and reopens its tables on every run), else a new one.
  void RenewPositionCache();
  // A record bitmap as new for `table`: the one held, or the one the last closing set aside,
  // emptied in place, else a new one.  Err::kBitmapNilTable for a null table.
  void RenewRecordBitmap(TSDBTableData* table);
  // The session's database object (a local session's), else the table's; Err::kNilPointer
  // when there is none.
  TSDBDatabaseData* CurrentDatabase();
  // Guarded: closes the cursor, finds its table (raising `missing_code` "Table '%s' not
  // found" when the database has no such table, `not_found_code` "Table not found, table
  // name = %s" when no table object can be had), runs `action` on it and closes the cursor
  // again, also when something raised.
  template <class Action>
  void OnClosedTable(Err missing_code, Err not_found_code, Action action);
  // The table object of the cursor's table: found, or for a disk database made (the table is
  // in the file even when no cursor of the process opened it).
  TSDBTableData* FindTableObject(TSDBDatabaseData* database);
  // Frees `table` when it is a disk table object still listed and unused (after a structural
  // operation left it closed).
  void FreeUnusedDiskTable(TSDBDatabaseData* database, TSDBTableData* table)
      EXCLUSIVE_LOCKS_REQUIRED(database->Lock_);
  ISDBDiskTable* DiskTable() const;
  // A disk table in a multi-user session: the file locks apply.
  bool UsesFileLocks() const;
  bool InTransaction() const;
  // Locks the table with `lock_type`, then the current record, for an edit or a delete.  On
  // failure sets the status (kTableLocked, or kRecordLocked with the table lock given back) and
  // answers false.
  bool LockTableAndRecord(ISDBDiskTable* disk, int32_t session_id, TSDBTableLockType lock_type);
  // The open table's lock (its database object's); kNilPointerOccured while closed.  Every
  // table operation of the cursor holds it for its scope (TSDBOrderedTableLock), after the
  // locks that opening a table takes when MayOpenTables.
  platform::CriticalSection& TableCriticalSection();
  // Reading a record may open tables: a filter with a subquery, or a filter handler.
  bool MayOpenTables() const;
  void RefreshDefinitions();
  void CopyIndexDefs();
  // InitFieldDefs through the offered (else own) lists: false, and no list taken, unless the
  // table and visible lists equal fresh copies of `fields`.
  bool TakeOfferedDefinitions(const TSDBFieldDefs& fields, const TSDBConstraintDefs* constraints,
                              TSDBKeptCursorDefs& offered);
  // InitFieldDefs through offered lists that carry the table's current definitions stamp:
  // taken as they are, no comparison; false (nothing taken) when the offer carries no stamp,
  // another one or not every list.
  bool TakeStampedDefinitions(uint64_t stamp, const TSDBFieldDefs& fields,
                              const TSDBConstraintDefs* constraints, TSDBKeptCursorDefs& offered);
  // Record id in / out of the buffer's tail.
  void StoreRecordIDInBuffer(uint8_t* buffer) const;
  TSDBRecordID RecordIDFromBuffer(const uint8_t* buffer) const;
  // RecordID := the id in RecordBuffer's tail (the record an edit, post, cancel or delete
  // acts on); nothing without a buffer.
  void TargetBufferRecord();
  // Err::kNilPointerOccured without a RecordBuffer (Post, Delete, a multi-user Edit).
  void RequireRecordBuffer() const;
  bool BuffersEqual(const uint8_t* a, const uint8_t* b) const;
  // Writes back (when `store` and the stream is a writer) and frees the stream at `index`.
  void ReleaseStream(size_t index, bool store);
  // Releases the streams with an owner (writers only when asked), storing them or not.
  void ReleaseStreams(bool only_writable, bool store);
  // The table field number of `field_name` when a comparison ">= value" on it can be
  // answered by a seek in the cursor's own index (see LocateByValue), else -1.
  int32_t SeekableOrderField(std::string_view field_name, const TSDBVariant& value) const;
  TSDBStream* OpenStream(bool is_insert, int32_t field_no, TSDBBlobOpenMode mode);
  // TableData and the disk hooks it offers (null for the other engines).
  void SetTableData(TSDBTableData* table);

  ISDBDiskTable* disk_table_ = nullptr;
  MemBlock scratch_;  // record copy of the re-read checks
  MemBlock seek_key_;  // the key of LocateByValue's seek (kept between calls)
  TSDBKeptCursorDefs offered_;
  // The record bitmap the last closing set aside, emptied, for the next opening.
  std::unique_ptr<ISDBRecordBitmap> closed_bitmap_;
};

// Installs TSDBLocalCursor as the engine's bare-cursor factory (local_cursor_factory.h).
void InstallLocalCursorFactory();

}  // namespace sdb
