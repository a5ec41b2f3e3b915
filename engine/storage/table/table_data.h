// TSDBTableData: the engine-independent object of one table inside one database object.  All
// cursors that open the table share it.  It owns the table's field, index, constraint and
// record managers, knows the page manager its pages live in and its database object, and
// implements what is the same for every engine: definitions, the cursor list, moving in storage
// or index order, positioning by record number, the entry points of search (LocateRecord,
// FindKey, Search), index creation and removal, and the hooks around large-field data.
//
// The memory, temporary and disk engines derive from it and supply storage (the slots marked
// "abstract", which raise EAbstractError here): the record manager, table creation, record
// insertion, update and deletion, record numbering in storage order and large-field streams.
//
// Locking: the table's lock is its database object's re-entrant critical section
// (CriticalSection, held for a scope with platform::CriticalSectionGuard; Lock / Unlock).  GetRecordCount, SetRecNo, GetRecNo, LocateRecord, FindKey, FindOrCreateIndex,
// Search and the bitmap operations take it themselves; GetRecord expects the caller (the
// cursor) to hold it.  Every operation that takes the lock leaves it on every path; one that
// saves a cursor position as a bookmark frees it on every path.
//
// Ownership: the table data is created by its database object (CreateTableData) and owned by
// its Tables; it is freed by being taken out of that list (RemoveTableData).  Cursors are
// borrowed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/thread_annotations.h"
#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/table/base_constraint_manager.h"
#include "engine/storage/table/base_field_manager.h"
#include "engine/storage/table/base_index_manager.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/record_id.h"
#include "engine/storage/table/scan_search.h"
#include "engine/storage/table/table_data_services.h"

namespace sdb {

class ISDBDiskTable;
class ISDBExpression;
class ISDBIndexPositionCache;
class TSDBBaseSession;
class TSDBCursor;
class TSDBDatabaseData;
class TSDBIndex;
class TSDBKeyPath;
class TSDBPageManager;
class ISDBSearchBitmap;
class TSDBRecordBitmap;
class TSDBScanSearchCondition;
class TSDBStream;

// The search (scan_search.h) reaches the table through ISDBSearchTable.
class TSDBTableData : public ISDBTableDataServices, public ISDBSearchTable {
 public:
  // Empty cursor list, no managers, DisableTempFiles clear.  `database` is borrowed (may be
  // null in tests; then the table has no lock and no object ids).
  explicit TSDBTableData(TSDBDatabaseData* database);
  // Frees the managers (the object is no longer in its database object's Tables).
  ~TSDBTableData() override;
  TSDBTableData(const TSDBTableData&) = delete;
  TSDBTableData& operator=(const TSDBTableData&) = delete;

  // --- Virtual operations ------------------------------------------------------------------
  // Abstract: (re)create RecordManager for the engine.
  virtual void CreateRecordManager();
  // The three Set...Defs give the definitions of `defs` themselves the new object ids before
  // copying them.
  // New object ids; copied into the field manager (created when missing); offsets
  // recomputed; autoinc counters reset.
  virtual void SetFieldDefs(TSDBFieldDefs& defs);
  // New object ids; TSDBBaseIndexManager::AssignIndexDefs (manager created when missing).
  virtual void SetIndexDefs(TSDBIndexDefs& defs);
  // New object ids; a type other than NOT NULL, CHECK, PRIMARY KEY, UNIQUE raises
  // Err::kTableConstraintType; each definition takes TableName (cut to 255); copied into the
  // constraint manager (created when missing), names resolved, unnamed ones named.
  virtual void SetConstraintDefs(TSDBConstraintDefs& defs);
  // The cursor's FieldsOffset (buffer offset of the first field, 0 without fields) and
  // RecordSize (GetRecordSize).
  virtual void InitCursorRecordSizes(TSDBCursor* cursor);
  // The pages the indexes keep for inserts go back; then, outside a transaction, the page
  // manager applies / cancels the session's pending page changes (inside, or without a page
  // manager, nothing more).
  virtual void ApplyChanges(int32_t session_id, bool in_transaction);
  virtual void CancelChanges(int32_t session_id, bool in_transaction);
  // Abstract.
  virtual void CreateTable(TSDBCursor* cursor, const TSDBFieldDefs* field_defs,
                           const TSDBIndexDefs* index_defs,
                           const TSDBConstraintDefs* constraint_defs);
  // Unless `closing`, raises Err::kDeleteTableInUse while any cursor has the table open.
  // Engines then drop the storage.  (The closing cursor itself passes `closing`.)
  virtual void DeleteTable(TSDBCursor* cursor, bool closing);
  // Autoinc counters reset; every index emptied (session of the cursor, -2 without one).
  virtual void EmptyTable(TSDBCursor* cursor);
  // Raises Err::kRenameTableInUse while any cursor has the table open; TableName := new_name.
  virtual void RenameTable(std::string_view new_name, TSDBCursor* cursor);
  // Gives this table the name of `other` and `other` this table's name, as one change: no
  // reader ever finds either name missing.  Raises Err::kRenameTableInUse while a cursor has
  // either table open.  Disk tables write the exchange in one commit of the file.
  virtual void ExchangeTable(TSDBTableData& other, TSDBCursor* cursor);
  // Append the cursor to / remove it from Cursors.
  virtual void OpenTable(TSDBCursor* cursor);
  virtual void CloseTable(TSDBCursor* cursor);
  // Raises Err::kRenameFieldNotFound, Err::kRenameFieldExists (not for a change of letter
  // case only); the field takes the new name (cut to 255) and so does every index column
  // naming the old field (ignoring case).
  virtual void RenameField(std::string_view old_name, std::string_view new_name);
  // Position saved; TSDBBaseIndexManager::AddIndex; a primary or unique index that is not
  // temporary, added through a cursor that is not Temporary, adds its constraint, unless the
  // stored rows already hold a key twice: then the index is dropped again and
  // Err::kPrimaryKeyDuplicate / Err::kUniqueDuplicate raised; the position is restored in every
  // case.  `index_def` takes the new object id.
  virtual void AddIndex(TSDBIndexDef& index_def, TSDBCursor* cursor);
  // With a cursor (not Temporary) and a non-temporary index, its constraint is dropped;
  // then the index (session of the cursor, -2 without one).  Err::kIndexNotFound.
  virtual void DeleteIndex(int32_t index_id, TSDBCursor* cursor);
  // The first index whose leading columns serve the fields, else a new temporary index;
  // its name.  Applies the session's changes; cancels them when an error goes through.
  // Raises Err::kIndexIDNotFound.  The cursor's position is restored.
  virtual void FindOrCreateIndex(TSDBCursor* cursor, const std::vector<std::string>& field_names,
                                 const std::vector<std::string>& directions,
                                 const std::vector<std::string>& case_flags,
                                 std::string& index_name);
  // Abstract: an upper bound for record numbers of the table (sizes record bitmaps).
  int64_t GetRecordNoBound(int32_t session_id) override;
  // Abstract: a 0-based record number for a record id, below GetRecordNoBound and one to
  // one with the live records.
  virtual int64_t RecordIDToRecordNo(const TSDBRecordID& record_id);
  // Abstract: the inverse.
  virtual void RecordNoToRecordID(TSDBRecordID& record_id, int64_t record_no);
  // Release engine data attached to a record buffer; nothing here.
  virtual void ReleaseRecordBuffer(uint8_t* buffer);
  // Moves the cursor (mode a TSDBGetRecordMode) and reads the record into its
  // RecordBuffer; a TSDBGetRecordResult.  An empty table answers grrEOF without touching the
  // cursor.  A restricted cursor at EOF moving next stays at EOF (grrEOF), at BOF moving prior
  // at BOF (grrBOF).  REQUIRES: the caller holds the lock.
  virtual TSDBGetRecordResult GetRecord(TSDBCursor* cursor, TSDBGetRecordMode mode);
  // GetRecord's move of a distinct cursor whose reader reads only the distinct columns
  // (TSDBCursor::DistinctFromKeys), with no other restriction: answered by the index's keys
  // (TSDBIndex::StepDistinctKey), no record read.  False where it does not apply.
  bool StepByDistinctKeys(TSDBCursor* cursor, TSDBGetRecordMode mode, TSDBGetRecordResult& result);
  // For tests: false has every distinct move read its records as before (process-wide, true
  // by default); how many moves so far were answered by keys alone (process-wide).
  static void SetDistinctKeyMoves(bool on);
  static int64_t DistinctKeyMoves();
  // The next page of the whole table in storage order, as the record manager reads it
  // (TSDBRecordBatch), whatever the cursor's index, range or filter; the cursor does not move.
  // False when the table offers no such read now (the caller moves the cursor instead).
  // REQUIRES: the caller holds the lock.
  virtual bool ReadRecordBatch(TSDBCursor* cursor, TSDBRecordBatch& batch);
  // Every record the cursor's moves from its edge forward would reach, in the same order, each
  // handed to `visit` as the table's search reads it (VisitSearchMatches, scan_search.h) in one
  // pass under the lock; the cursor does not move.  False where the table offers no such pass
  // now (this base class answers false; what was visited, if anything, is to be dropped): the
  // caller moves the cursor instead.  REQUIRES: the caller holds the lock.
  virtual bool ReadMatchingRecords(TSDBCursor* cursor, const TSDBRecordVisitor& visit);
  // The first record from the top that passes `expression` and the cursor's range and
  // filters becomes current and is read; false (position kept) when there is none.  Raises
  // Err::kLocateNilExpression for a null expression.
  virtual bool LocateRecord(TSDBCursor* cursor, ISDBExpression* expression);
  // The first record from the top whose key in the cursor's index compares with the
  // cursor's KeyBuffer (KeyFieldCount columns) by `comparison` (1 =, 2 <, 3 >, 4 <=, 5 >=)
  // becomes current, unread; false (position kept) when there is none, when `comparison` is
  // no comparison code or when the cursor has no KeyBuffer.  Raises Err::kNoActiveIndex for a
  // cursor without an index.
  virtual bool FindKey(TSDBCursor* cursor, TSDBScanComparison comparison);
  // As FindKey with `key` (a record of the table's layout; its first `key_field_count` columns
  // compared in the index's own order) in place of the cursor's KeyBuffer, and the record found
  // read as LocateRecord reads it: a seek in the cursor's index where LocateRecord would plan
  // a search for a comparison on the index's first field.  Raises Err::kLocateNilExpression
  // for a null key, Err::kNoActiveIndex for a cursor without an index.
  virtual bool LocateKey(TSDBCursor* cursor, const uint8_t* key, int32_t key_field_count,
                         TSDBScanComparison comparison);
  // Abstract: store a modified large-field stream as the field's value in the cursor's
  // record buffer.
  virtual void WriteBLOB(TSDBCursor* cursor, int32_t field_no, TSDBStream* stream);
  // Release one field's large-field data held for a buffer; nothing here.
  virtual void FreeBLOB(uint8_t* buffer, int32_t field_no);
  // FreeBLOB for every BLOB, MEMO and WIDEMEMO field when the table has large fields.
  virtual void FreeBLOBs(uint8_t* buffer);
  // Abstract: a stream on a large field of the cursor's record buffer, opened in `mode`,
  // owned by the caller.
  virtual std::unique_ptr<TSDBStream> CreateBLOBStream(TSDBCursor* cursor, bool new_record,
                                                       int32_t field_no, TSDBBlobOpenMode mode);
  // Abstract.  Contract (each engine keeps this order; the cursor has applied defaults,
  // autoinc values and the constraint check before):
  //   Insert: Err::kRecordBufferNil without a record manager or RecordBuffer; the record
  //     manager stores RecordBuffer and gives the new RecordID (false ends with false); the
  //     cursor's bitmap is kept (AfterRecordChange); every index takes the key (InsertKeys);
  //     BOF and EOF cleared; ApplyChanges.
  //   Update: the same checks; index keys moved first (UpdateKeys), then the record
  //     overwritten; bitmap and ApplyChanges as for insert.
  //   Delete: the neighbour found first; keys removed (DeleteKeys) before the record is freed;
  //     the bit cleared (AfterRecordDelete); the cursor stands on the neighbour.
  virtual bool InsertRecord(TSDBCursor* cursor);
  virtual bool DeleteRecord(TSDBCursor* cursor);
  // Every record of the table gone at once, in the cursor's session, as deleting them one by
  // one would leave it (the counters of automatic values kept, every stamp raised) but
  // without removing each index key on its own.  False where the table keeps no such way
  // (the caller then deletes record by record).  The caller holds the table's write lock and
  // has checked that the records it meant to delete are all the table has.
  virtual bool DeleteEveryRecord(TSDBCursor* cursor);
  virtual bool UpdateRecord(TSDBCursor* cursor);
  // Positions on the rec_no-th visible record (1-based), unread.  Nothing with no visible
  // record; a number above the count means the last, one below 1 the first.
  virtual void SetRecNo(TSDBCursor* cursor, int64_t rec_no);
  // The 1-based number of the current record among the visible ones; -1 at BOF or EOF,
  // on an empty table or when the current record cannot be read.
  virtual int64_t GetRecNo(TSDBCursor* cursor);
  // Abstract: storage-order positioning (1-based) and the stored record count.
  virtual void SetPhysicalRecNo(TSDBCursor* cursor, int64_t rec_no);
  virtual int64_t GetPhysicalRecNo(TSDBCursor* cursor);
  virtual int64_t GetStoredRecordCount(TSDBCursor* cursor);
  // 0 here; the engines ask the field manager.
  virtual int64_t GetLastAutoincValue(int32_t field_no, TSDBBaseSession* session);
  // Re-read the table's persistent state after a rollback; nothing here.
  virtual void ReloadTableState(int32_t session_id);

  // --- ISDBTableDataServices ------------------------------------------------------------------
  TSDBBaseRecordManager* GetRecordManager() override { return RecordManager.get(); }
  TSDBBaseFieldManager* GetFieldManager() override { return FieldManager.get(); }
  TSDBBaseIndexManager* GetIndexManager() override { return IndexManager.get(); }
  // TSDBDatabaseData::GetNextObjectID; EAbstractError without a database object.
  int32_t GetNextObjectID() override;
  // Abstract here: the engines return their index kind (the B-tree record index).
  std::unique_ptr<TSDBIndex> CreateIndexObject(TSDBBaseIndexManager* manager) override;
  std::string GetTableName() const override { return TableName; }
  // A new definitions stamp (see DefinitionsStamp).
  void DefinitionsChanged() noexcept final;

  // --- Definitions stamp ----------------------------------------------------------------------
  // A number that moves on whenever the table's field, index or constraint definitions may
  // have changed: made or freed managers, definitions set, loaded again from the file (another
  // process's change read), renamed, an index added, dropped or rebuilt, a key stored or
  // removed (the index definitions' version and root), a constraint added or dropped.  Every
  // stamp is new in the process (one counter for all table objects), so a table object made
  // anew, at any address, never shows the stamp of another one: lists copied from the
  // definitions while the stamp was S still equal fresh copies while it is S.
  uint64_t DefinitionsStamp() const { return definitions_stamp_.load(std::memory_order_relaxed); }

  // --- What the search needs of the table ------------------------------------------------------
  // The table's lock: its database object's critical section (one of the table's own without a
  // database object, in tests).  Scopes hold it with platform::CriticalSectionGuard.
  platform::CriticalSection& CriticalSection() override;
  // Page size of PageManager, 0 without one.
  int32_t GetSearchPageSize() override;
  // False here; the disk engine's tables answer true.
  bool IsDiskTable() const override { return false; }
  // The table as an ISDBDiskTable (the disk engine's hooks), null when it is none.  The disk
  // engine's table answers without the cross cast this base makes.
  virtual ISDBDiskTable* DiskHooks();
  // A new empty TSDBIndexPositionCache.
  std::unique_ptr<ISDBIndexPositionCache> CreatePositionCache() override;
  // The key path a TSDBIndexPositionCache holds for `record_id` in index `index_id` at the
  // record manager's current Stamp; null otherwise.
  const TSDBKeyPath* GetCachedKeyPath(const ISDBIndexPositionCache* cache, int32_t index_id,
                                      const TSDBRecordID& record_id) override;
  // ResetBitmapForBuild and TSDBIndex::ClearDuplicateKeys for a TSDBRecordBitmap
  // (Err::kBitmapNilTable for another kind of bitmap).
  bool ResetBitmapForBuild(ISDBSearchBitmap& bitmap, int32_t index_id) override;
  void ClearDuplicateKeys(int32_t session_id, int32_t index_id,
                          ISDBSearchBitmap& bitmap) override;
  // A unique or primary key constraint of ConstraintManager targets the index.
  bool RefusesEqualKeys(int32_t index_id) override;

  // --- Non-virtual operations ----------------------------------------------------------------
  // Enter / leave the table's lock (CriticalSection) outside a scope: the cursor's Lock and
  // Unlock.  Which section that is is known only at run time, which the lock analysis cannot
  // follow.
  void Lock() NO_THREAD_SAFETY_ANALYSIS { CriticalSection().Enter(); }
  void Unlock() NO_THREAD_SAFETY_ANALYSIS { CriticalSection().Leave(); }
  // The field manager's buffer size.  Raises Err::kTableNoFields for a table without fields,
  // unless DesignTimeMode is set.
  int32_t GetRecordSize() const;
  // Each definition's ObjectID := GetNextObjectID, in list order.
  void AssignObjectIDs(TSDBMetaObjectDefs& defs);
  // A new table's definitions: copies of `fields`, `indexes` and `constraints` (either may be
  // null; the callers' lists keep their object ids) through SetFieldDefs, SetIndexDefs and
  // SetConstraintDefs, then CreateRecordManager.
  void SetDefinitionCopies(const TSDBFieldDefs& fields, const TSDBIndexDefs* indexes,
                           const TSDBConstraintDefs* constraints);
  // DeleteIndex of the first definition while any remain.
  void DeleteAllIndexes(TSDBCursor* cursor);
  void EmptyAllIndexes(int32_t session_id);
  // Visible records: for a restricted cursor the count of its (refreshed) bitmap, otherwise
  // GetStoredRecordCount.  Takes the lock.
  int64_t GetRecordCount(TSDBCursor* cursor);
  // The key path of the record in index `index_id`.  Raises Err::kRecordPathNoRecord,
  // kRecordPathNotFound.
  void FindRecordPath(int32_t session_id, int32_t index_id, const TSDBRecordID& record_id,
                      TSDBKeyPath* path);
  void GetRecordIDAtPath(int32_t session_id, int32_t index_id, const TSDBKeyPath* path,
                         TSDBRecordID& record_id);
  // The two steps of GetRecord.
  TSDBGetRecordResult MoveCursor(TSDBCursor* cursor, TSDBGetRecordMode mode);
  // Serves a request: in index order (index id not -1, mode not current) through the index
  // manager, else through the record manager.  Raises Err::kReadRecordNoManager without a record
  // manager, Err::kNoIndexManager without an index manager, Err::kRecordBufferNil when the
  // request has no buffer.
  void ReadRecord(int32_t session_id, TSDBGetRecordRequest& request,
                  ISDBIndexPositionCache* position_cache, int32_t stamp) override;
  // The index object `index_id` (opened on first use); raises Err::kIndexNotFound.
  TSDBIndex* GetIndex(int32_t index_id);

  // --- Search (planner: scan_search.cpp; scans: scan_search_scan.cpp) -----------------------
  // The next record passing everything that restricts the cursor (and `expression`, and
  // `key_condition`, both optional), in the cursor's order, starting at the edge (from_edge)
  // or after the cursor's current record, in the direction; its id into `record_id` (may be
  // null).  With `bitmap` the cursor's bitmap is used when complete and kept; with
  // `fill_bitmap` every match's bit is set and the bitmap marked complete (then nothing is
  // "found").  `found_record` (optional) receives the record found when the scan read it
  // whole.  Takes the lock.  Runs SearchTable (scan_search.h).
  bool Search(TSDBCursor* cursor, ISDBExpression* expression,
              const TSDBScanSearchCondition* key_condition, bool from_edge, bool forward,
              TSDBRecordID* record_id, TSDBRecordBitmap* bitmap, bool fill_bitmap,
              TSDBFoundRecord* found_record = nullptr);
  // The cursor's RecordBuffer against its range and filters (the search's record tests,
  // scan_search.h).
  bool IsInRange(TSDBCursor* cursor);
  bool RecordMatchesFilter(TSDBCursor* cursor);
  // The table has a large-value field (a record read carries what the read attached for it),
  // or no field manager to tell.
  bool HoldsLargeValues() const;

  // --- Record bitmaps of the cursors ----------------------------------------------------------
  // The cursor's record bitmap, created over this table when the cursor has none.
  TSDBRecordBitmap* CursorBitmap(TSDBCursor* cursor);
  // Reset, Stamp := the record manager's Stamp, ByPosition := (index_id != -1); ByPosition.
  bool ResetBitmapForBuild(TSDBRecordBitmap* bitmap, int32_t index_id);
  // A complete bitmap is rebuilt when stale; an incomplete one when the cursor is restricted.
  void RefreshCursorBitmap(TSDBCursor* cursor);
  // Rebuilds the cursor's bitmap by a full search from the edge; the cursor's RecordBuffer
  // and position are restored on every path.
  void BuildCursorBitmap(TSDBCursor* cursor);
  // Key path <-> bit position in index `index_id` (the path's virtual record number).
  int64_t PathToNumber(int32_t index_id, const TSDBKeyPath* path);
  void NumberToPath(int32_t index_id, TSDBKeyPath* path, int64_t number);
  // Keeps the cursor's complete bitmap current after the cursor inserted or updated its
  // record (RecordID, RecordBuffer): the bit is set when the record passes the cursor's range
  // and filters, cleared otherwise.  A position-keyed bitmap is reset instead.
  void AfterRecordChange(TSDBCursor* cursor);
  // Before the cursor deletes its record: whether the bitmap's Stamp equals the record
  // manager's (pass it to AfterRecordDelete).  A position-keyed bitmap is reset.
  bool BeforeRecordDelete(TSDBCursor* cursor);
  // After the record (cursor's RecordID) is gone: its bit is cleared; when the stamp was
  // current before the delete and the cursor has no distinct fields, the bitmap takes the new
  // Stamp and stays complete.  Not called when the delete failed, so the bit stays.
  void AfterRecordDelete(TSDBCursor* cursor, bool stamp_was_current);
  // After every record went at once: the cursor's bitmap is reset (searched again when used).
  void AfterEveryRecordDelete(TSDBCursor* cursor);

  // --- After a rollback -----------------------------------------------------------------------
  // A rollback took the table's records back, and their Stamp with them: the temporary indexes
  // and the cursors' complete record bitmaps built since may hold what it dropped, and later
  // changes bring the Stamp back to the values they carry.  Both are built again at their next
  // use (RebuildTakenBackIndexes; a reset bitmap is searched again).
  void RecordsTakenBack();
  // Rebuilds the temporary indexes RecordsTakenBack marked, before the cursor reads through
  // one or changes the table.  Nothing otherwise, and nothing during a rebuild.
  void RebuildTakenBackIndexes(TSDBCursor* cursor);

  // --- State ---------------------------------------------------------------------------------
  TSDBPageManager* PageManager = nullptr;  // not owned by the base
  TSDBDatabaseData* Database;              // not owned; its lock is the table's lock
  std::string TableName;                   // cursors find the table by it, ignoring case
  std::unique_ptr<TSDBBaseFieldManager> FieldManager;
  std::unique_ptr<TSDBBaseConstraintManager> ConstraintManager;
  std::unique_ptr<TSDBBaseIndexManager> IndexManager;
  std::unique_ptr<TSDBBaseRecordManager> RecordManager;
  std::vector<TSDBCursor*> Cursors;  // cursors that have the table open, in opening order
  bool DisableTempFiles = false;     // working storage stays in memory


 protected:
  // Managers of the base kind when missing (engines may create their own first).
  void EnsureManagers();

 private:
  // FindKey and LocateKey under the lock: the cursor placed on the first record the key
  // search gives (read when `read`), its position kept when there is none.
  bool PlaceAtKey(TSDBCursor* cursor, const uint8_t* key, int32_t key_field_count,
                  TSDBScanComparison comparison, bool read);

  platform::CriticalSection own_lock_;  // the lock of a table without a database object
  std::atomic<uint64_t> definitions_stamp_;
};

}  // namespace sdb
