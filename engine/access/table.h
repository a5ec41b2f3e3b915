// TSDBTable: a dataset over one table of a database, opened by name.
//
// Order: IndexName (an index by name) or IndexFieldNames (key fields "A;B", the first index
// over them); the two share one setting, so setting one clears what the other reads.  Without
// either the records come in storage order.
//
// Ranges restrict the table to the records whose key, in the current index, lies between a
// start and an end: SetRangeStart / SetRangeEnd put the table in set-key state, in which only
// key fields of the current index may be written (Err::kFieldNotInIndex) together with
// KeyExclusive and KeyFieldCount (a range on the first n key fields; 0 means all); Post
// keeps the key, Cancel gives back the one before; ApplyRange hands both keys to the cursor
// and moves to the first record, CancelRange shows the whole table again.  An end that was
// never set leaves that side open.
//
// Master and detail: with MasterSource set to a master's data source and MasterFields naming
// master fields, the table shows only records whose first key fields (in the current index's
// order) equal those master values, follows the master as its record changes, and a new
// record takes the master values in those key fields before OnNewRecord.
//
// Definition operations (CreateTable, DeleteTable, EmptyTable, RenameTable, RenameField,
// AddIndex, DeleteIndex) work through a cursor of their own, freed again however they end.
// CreateTable takes AdvFieldDefs / AdvIndexDefs when a caller filled them, else FieldDefs and
// IndexDefs.  All but EmptyTable refuse while the session is in a transaction.  They leave
// the table closed, except AddIndex and DeleteIndex on an open table.
//
// Importing, copying and restructuring move whole tables through the record copy
// (record_copy.h).  Each reports through its before / progress / after events or, without a
// handler and unless the database is in SilentMode, through the wait window ("Import
// Table...", "Copy Table...", "Restructure Table...", with its Cancel).
//
// No data is lost on the way: a restructure holds the table exclusively while it copies (a
// table another user has open fails it before anything changes), fills the new table under a
// random name in batches, checks its record count, and exchanges the two names in one commit
// of the file before the old data is dropped.  A failure or a crash at any point leaves the
// table's name on the old data or on the new, whole; what is left over has a random name.  A
// copy that overwrites its destination replaces it the same way.
//
// Errors (ESDBDatabaseError, the table's name in front): "Missing TableName property",
// "Field index out of range" and "Cannot access index field '%s'" (a master field without a
// key field to match), "Circular datalinks are not allowed", "No index for fields '%s'", and
// the framework's state errors.  ESDBException: Err::kCreateTableInTransaction,
// kDeleteTableInTransaction, kRenameTableInTransaction, kRenameFieldInTransaction,
// kAddIndexInTransaction, kDeleteIndexInTransaction; kAddIndexNameInvalid,
// kAddIndexFieldsEmpty, kIndexKeyFieldNotFound from AddIndex and kAddIndexTableInUse when its
// exclusive table lock (50 tries, sleep base 100 ms) is refused; kCannotFindIndex for an
// IndexName the table has no index of; the definition conversions' errors (def_conversions.h)
// and the cursor's (local_cursor.h: a rename onto an existing name, the table's own in other
// letters included, is its 30451).
//
// Ownership: owns its key buffers (from the cursor, freed at close), its master link and its
// export options; borrows the master's data source.  One thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/dataset.h"
#include "engine/access/export_to_sql_options.h"
#include "engine/access/framework_defs.h"
#include "engine/access/master_data_link.h"
#include "engine/access/value.h"

namespace sdb {

class TSDBDataSource;

class TSDBTable : public TSDBDataSet {
 public:
  explicit TSDBTable(TSDBComponentOwner* owner);
  ~TSDBTable() override;

  // --- Properties ----------------------------------------------------------------------------
  const std::string& TableName() const { return table_name_; }
  // The table must be closed (unless loading).
  void SetTableName(const std::string& name);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  // The table lives in the temporary database "TEMP" (on also sets DatabaseName).  Closed only.
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value);
  // Whether the table exists; false without DatabaseName and when its database cannot be had
  // (never raises).  A closed table gets its database for the question only.
  bool Exists();
  // The table's own temp-files switch, used when its database component is the session's.
  bool DisableTempFiles = false;
  // An ordinary open of a shared disk table also takes the session's read lock when it is
  // free at once (TSDBCursor::ReadLockWithOpen): for a statement that reads the table as soon
  // as it is open.  The lock goes when the table closes, or earlier through the cursor's
  // UnlockTable (clearing the cursor's OpenReadLockHeld).
  bool ReadLockOnOpen = false;

  // The framework's definitions; FieldDefs / IndexDefs feed CreateTable.
  TFieldDefs& FieldDefs() { return MutableFieldDefs(); }
  const TFieldDefs& FieldDefs() const { return TSDBDataSetBase::FieldDefs(); }
  TIndexDefs& IndexDefs() { return MutableIndexDefs(); }
  const TIndexDefs& IndexDefs() const { return TSDBDataSetBase::IndexDefs(); }
  // Reads the field definitions when the table is closed (an open table has them).
  void UpdateFieldDefs();
  // Reads the index definitions (IndexDefs, AdvIndexDefs, the restructure copy) unless they
  // are up to date for this table.
  void UpdateIndexDefs();

  std::string IndexName() const { return index_by_fields_ ? std::string() : index_text_; }
  void SetIndexName(const std::string& name) { SetIndex(name, false); }
  std::string IndexFieldNames() const { return index_by_fields_ ? index_text_ : std::string(); }
  void SetIndexFieldNames(const std::string& names) { SetIndex(names, true); }

  const std::string& MasterFields() const { return master_link_.FieldNames(); }
  void SetMasterFields(const std::string& names) { master_link_.SetFieldNames(names); }
  TSDBDataSource* MasterSource() const { return master_link_.DataSource(); }
  // "Circular datalinks are not allowed" when `source` leads back to this table.
  void SetMasterSource(TSDBDataSource* source);
  TSDBDataSource* GetDataSource() const override { return MasterSource(); }

  TSDBExportToSqlOptions& ExportToSqlOptions() { return export_options_; }

  // --- Definition operations -----------------------------------------------------------------
  void CreateTable();
  // CreateTable's work on the definitions and its checks (kCreateTableInTransaction), but the
  // table of this name, which an earlier CreateTable made from the same definitions and no
  // one has changed since, is emptied instead of made: a working table used again.  Raises
  // EmptyTable's errors when the table is gone.
  void CreateTableReusingEmptied();
  // Removes every record of the open table through its own cursor, which stays open
  // (TSDBLocalCursor::EmptyOpenTable): a working table private to this session used again
  // without closing and reopening it.  The table shows no records afterwards, in storage
  // order, without filter or range, its cursor read-only only as opening makes it.  Browse
  // state only (the framework's state errors).
  void EmptyOpenTable();
  // Closes an open table first.
  void DeleteTable();
  // Removes every record; the table must be closed.
  void EmptyTable();
  void RenameTable(const std::string& new_name);
  // Opens the table exclusively for the rename and closes it again.
  void RenameField(const std::string& old_name, const std::string& new_name);
  // Key fields and the descending / case-insensitive ones as lists ("A;B" or "A,B");
  // options: ixPrimary, ixUnique, ixDescending (all), ixCaseInsensitive (all).
  void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                const std::string& desc_fields = "", const std::string& case_ins_fields = "");
  void DeleteIndex(const std::string& name);
  // The last autoincrement value this session got for the field (the table must be open);
  // an unknown name raises "Field '%s' not found".
  int64_t GetLastAutoincValue(std::string_view field_name);
  int64_t GetLastAutoincValue(int32_t field_position);
  // An index over the fields (directions "ASC"/"DESC", case options "CASE"/"NO_CASE"), existing
  // or made for the open table; its name.
  std::string GetIndexNameForFields(const std::vector<std::string>& field_names,
                                    const std::vector<std::string>& directions,
                                    const std::vector<std::string>& case_options);
  // The open table shows one record per key of such an index, which becomes IndexName.
  void CreateIndexForFields(const std::vector<std::string>& field_names,
                            const std::vector<std::string>& directions,
                            const std::vector<std::string>& case_options);
  // Creates this table (closed, named) with the fields `source` shows, under the names it
  // shows them, and those of its indexes that are no working indexes (temporary, or
  // "TEMPORARY" in the name) and whose fields all arrive; then copies every record of
  // `source` into it.  Problems are appended to `log` ("Error importing table. Cannot create
  // table due to error: %s\r\n", or "Error importing table. Cannot copy data due to error:
  // %s\r\n" holding the record copy's lines); true when nothing was added.  The table is
  // left closed.
  bool ImportTable(TSDBDataSet& source, std::string& log);
  // As above, but the indexes are `index_defs` instead of the source's: one without fields is
  // skipped with "Cannot import index '%s'. Index type is not supported, index skipped\r\n"
  // in `log` (so the answer is false), the first one without a name is "idxPrimaryKey".
  bool ImportTable(TSDBDataSet& source, std::string& log, const TIndexDefs* index_defs);
  // Copies this table (open or closed; its state is restored afterwards) into `new_name` of
  // `database_file` ("MEMORY": the in-memory database; empty: this table's own database),
  // opened with `password`.  The destination gets the restructure field definitions and, with
  // `copy_indexes`, the restructure index definitions.  An existing destination is replaced
  // only with `overwrite`.  Progress runs from `start_percent` to `end_percent`; a false
  // `continue_work` from the progress handler cancels ("Terminated by User.\r\n" in `log`).
  // Without `log_errors` raises Err::kCopyTableIntoItself, kCopyTableExists,
  // kCopyTableCreate, the destination's open errors and the record copy's errors; with it these
  // go to `log`.  True when every record arrived (false after a record or field not copied,
  // or a cancel).
  bool CopyTable(const std::string& new_name, std::string& log, bool& continue_work,
                 const std::string& database_file = "", const std::string& password = "",
                 bool log_errors = true, bool overwrite = false, bool copy_indexes = true,
                 int32_t start_percent = 0, int32_t end_percent = 100);
  // Gives the (closed) table the restructure field and index definitions, carrying the data
  // over by field identity (a renamed field keeps its values; new fields take their defaults).
  // True on success.  A record that does not fit the new structure (a NOT NULL field without
  // default, say) fails the copy: raised, the table as it was.  Problems that are not raised
  // go to `log`: "Error restructuring table. Cannot create table due to error: %s\r\n",
  // "Error restructuring table. Cannot delete table due to error: %s\r\n" (the new structure
  // is in place; the old data stays under a random name), "Terminated by User.\r\n".  Raises
  // Err::kRestructureTableInTransaction in a transaction, kCopyRecordCountMismatch when the
  // new table came out short, the open errors of a table another user holds, and the record
  // copy's errors.
  bool RestructureTable(std::string& log);

  // (sender: this table, percent 0 to 100, continue_work); continue_work false cancels.
  using TProgressEvent = std::function<void(TSDBDataSet&, int32_t, bool&)>;
  TNotifyEvent BeforeCopy, AfterCopy, BeforeImport, AfterImport, BeforeRestructure,
      AfterRestructure;
  TProgressEvent OnCopyProgress, OnImportProgress, OnRestructureProgress;

  // --- Ranges --------------------------------------------------------------------------------
  void SetRangeStart();
  void SetRangeEnd();
  // Set-key state only (else "Dataset not in edit or insert mode").
  bool KeyExclusive() const;
  void SetKeyExclusive(bool value);
  int32_t KeyFieldCount() const;
  void SetKeyFieldCount(int32_t count);
  void ApplyRange();
  void CancelRange();
  // SetRangeStart with `start` in the key fields in order, SetRangeEnd likewise, ApplyRange.
  void SetRange(const TSDBValues& start, const TSDBValues& end);

  void Post() override;
  void Cancel() override;

  // --- Kept between runs of a statement -----------------------------------------------------
  // For the SQL operator over a base table, between two runs of a statement it keeps: the
  // table closes and its locks go exactly as at Close, but the component keeps its cursor
  // object, fields, buffers and definition lists.  It stays Active with no record and is not
  // used until ResumeForRerun; Close ends it as usual.  A component that cannot be kept so (a
  // range, a master, events, large values, an exclusive, temporary or in-memory table, a
  // projection, a filter, calculated fields) is closed instead.
  void SuspendForRerun();
  // Opens a suspended component's table again as Open would (the same open settings, locks
  // and stamp checks, its index taken again) without reading a first record, for a caller
  // that searches anew; true when the definitions are still those its fields and buffers were
  // made for and its index is the one it showed.  Otherwise, or when the open raises, the
  // component is closed and the answer is false: the caller opens it afresh, which raises the
  // open's errors as always.
  bool ResumeForRerun();
  bool SuspendedForRerun() const { return suspended_; }

 protected:
  std::unique_ptr<TSDBLocalCursor> CreateEngineCursor() override;
  void AfterCursorOpened() override;
  void OpenCursor() override;
  void CloseCursor() override;
  uint8_t* KeyBuffer() override;
  void DoOnNewRecord() override;

 private:
  // CreateTable's body; with `reuse` the existing table is emptied instead of made.
  void CreateOrEmptyTable(bool reuse);
  // The key buffers: the range being set, the range the cursor has, and the copy of the
  // buffer being edited in set-key state.
  enum class KeyIndex : uint8_t { kRangeStart, kRangeEnd, kCurRangeStart, kCurRangeEnd, kSaved };
  static constexpr size_t kKeyCount = 5;
  struct TKeyBuffer {
    uint8_t* data = nullptr;  // a record buffer of the cursor; key fields in record layout
    bool modified = false;    // a key was set
    bool exclusive = false;   // the key itself lies outside the range
    int32_t field_count = 0;  // leading key fields compared; 0 = all
  };

  void CheckTableName() const;
  // The before / after events of a whole-table operation, or the wait window with `text`.
  void FireBefore(const TNotifyEvent& handler, std::string_view text);
  void FireAfter(const TNotifyEvent& handler);
  // The progress handler, or the wait window's bar and Cancel (nothing when silent).
  TProgressEvent ProgressFor(const TProgressEvent& handler);
  bool SilentDatabase() const;
  // A component for another table of this table's database, session and kind.
  void LikeThis(TSDBTable& other, const std::string& name) const;
  // A random name no table of this database has, ending in `name`.
  std::string FreeTableName(const std::string& name);
  // `filled` (closed) and the table `name` of its database exchange names in one commit.
  static void ExchangeNames(TSDBTable& filled, const std::string& name);
  // Deletes `table`; a failure leaves it (it has a random name).
  static void DropQuietly(TSDBTable& table);
  // A cursor on the table: for opening and reading definitions (`open`), or closed for a
  // definition operation that works by name.  `offer_kept`: the component's own opening, which
  // is offered the definition lists the last cursor left.
  std::unique_ptr<TSDBLocalCursor> NewCursor(bool exclusive, bool read_only, bool open,
                                             bool offer_kept = false);
  // The open settings of a cursor on this table (NewCursor's, and a suspended cursor's again).
  void SetUpCursor(TSDBLocalCursor& cursor, TSDBDatabase& database, bool exclusive,
                   bool read_only) const;
  bool CanSuspend() const;
  bool SessionInTransaction(const TSDBLocalCursor& cursor) const;
  void AddPersistentFieldDefs();
  void ReadIndexDefs(TSDBLocalCursor& cursor);
  // IndexDefs, AdvIndexDefs and the restructure copy from the engine's list (null: none);
  // with KeepConvertedDefinitions an unchanged list keeps what was converted.  `stamp` is the
  // table's definitions stamp the list is a copy at (TSDBCursor::IndexDefsStamp; 0: not
  // known): a list at the stamp last converted at is unchanged without comparing.
  void ConvertIndexDefs(const TSDBIndexDefs* engine, uint64_t stamp);
  void MarkIndexDefsStale() { index_defs_source_.clear(); }
  std::string IndexDefsSource() const;
  std::string ResolveIndexName(const std::string& text, bool by_fields);
  void SetIndex(const std::string& value, bool by_fields);

  void AllocateKeyBuffers();
  void FreeKeyBuffers();
  void InitKeyBuffer(KeyIndex which);
  void CopyKeyBuffer(KeyIndex from, KeyIndex to);
  bool KeyBuffersEqual(KeyIndex a, KeyIndex b) const;
  TKeyBuffer& Key(KeyIndex which) { return keys_[static_cast<size_t>(which)]; }
  const TKeyBuffer& Key(KeyIndex which) const { return keys_[static_cast<size_t>(which)]; }
  TKeyBuffer& CurrentKey() { return Key(current_key_); }
  const TKeyBuffer& CurrentKey() const { return Key(current_key_); }
  void EditKey(KeyIndex which);
  void PostKeyBuffer(bool commit);
  // Hands ranges 1 and 2 to the cursor unless it has them; whether it changed.
  bool SetCursorRange();
  // Takes the range off the cursor; whether one was applied.
  bool ResetCursorRange();
  // The field of key field `index` of the current index.
  TSDBField& IndexField(int32_t index);
  int32_t IndexFieldCount() const { return static_cast<int32_t>(KeyFieldNumbers().size()); }
  // Key buffer `which` cleared and given `values` in the key fields in order (in set-key state
  // for the moment); its field count is their number.
  void SetKeyValues(KeyIndex which, const TSDBValues& values);
  void SetLinkRanges();
  void CheckMasterRange();
  void MasterChanged();
  void MasterDisabled();

  std::string table_name_;
  bool exclusive_ = false;
  bool temporary_ = false;
  std::string index_text_;       // an index name, or key field names
  bool index_by_fields_ = false;  // index_text_ holds field names
  // DatabaseName and TableName the index definitions were read for; empty: out of date.
  std::string index_defs_source_;
  // The engine's index definitions last converted (KeepConvertedDefinitions), and whether
  // they were (a table without indexes has no list).
  std::unique_ptr<TSDBIndexDefs> converted_indexes_;
  bool indexes_converted_ = false;
  uint64_t converted_indexes_stamp_ = 0;  // the list's stamp then (0: not known)
  std::array<TKeyBuffer, kKeyCount> keys_{};
  KeyIndex current_key_ = KeyIndex::kRangeStart;
  TSDBMasterDataLink master_link_;
  TSDBExportToSqlOptions export_options_;
  bool suspended_ = false;  // SuspendForRerun
  int32_t suspended_index_id_ = -1;  // the cursor's index (object id) when it was suspended
};

}  // namespace sdb
