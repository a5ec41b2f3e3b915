// TSDBCursor: one client's view of one open table.
//
// The storage engine never sees datasets or SQL: the table data reads and writes the cursor's
// public state below (position, record buffers, current index, range, filter, projection,
// record bitmap) and calls GetRecord and FreeRecordBuffer.  The data-access layer's local
// cursor implements the virtual operations; the base gives bodies to RenameField,
// GetIndexDefs and FreeRecordBuffer only, every other slot raises EAbstractError.
//
// Record buffer: the table's record layout (field_def.h) followed by a tail that belongs to
// the cursor implementation (the local cursor keeps the 6-byte record id and one status byte
// there).  With e the end of the last field (0 without fields):
//   RecordIDOffset = RecordDataSize = e, WorkBufferSize = e + 6,
//   RecordBufferSize = RecordSize = DataSetBufferSize = e + 7.
//
// Filters and locates: SetFilterText, Locate and LocateByValue have their conditions made by
// the installed expression builder (expression_interface.h); the table data evaluates them per
// record and hands their comparisons to its index search.
//
// Visible and table fields: FieldDefs holds the visible fields (all table fields, or a
// projection); each entry's FieldNo names the table field (position in TableFieldDefs) it
// shows.  Field access always goes through that table field's definition; a visible field
// number never addresses the buffer directly.
//
// A cursor belongs to one thread at a time and does not lock itself; shared state lives in
// the table data, which takes the database object's lock around positioning (Lock/Unlock).
// Calling order: Session, TableName and the mode flags before OpenTable; InitFieldDefs after
// the table data is attached and before any buffer is allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/error_codes.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/streams/stream.h"
#include "engine/storage/table/disk_engine_hooks.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/local_blob_stream.h"
#include "engine/storage/table/record_id.h"
#include "engine/storage/table/scan_condition.h"

namespace sdb {

class TSDBIndexPositionCache;
class TSDBRecordBitmap;

class TSDBBaseSession;
class TSDBVariant;

// What the cursor needs of its record bitmap (the set of records passing its range, filter
// and distinct restriction, kept with the table data): a reset that makes the next restricted
// read rebuild it.
class ISDBRecordBitmap {
 public:
  virtual ~ISDBRecordBitmap() = default;
  virtual void Reset() = 0;
  // The table data's own kind of bitmap (record_bitmap.h), or null: asked on every move and
  // change, so without a dynamic_cast.
  virtual TSDBRecordBitmap* AsRecordBitmap() { return nullptr; }
  const TSDBRecordBitmap* AsRecordBitmap() const {
    return const_cast<ISDBRecordBitmap*>(this)->AsRecordBitmap();
  }
};

// The cursor's index position cache, opaque to the cursor (kept by the index search).
class ISDBIndexPositionCache {
 public:
  virtual ~ISDBIndexPositionCache() = default;
  // The index search's own kind of cache (record_bitmap.h), or null; asked on every move.
  virtual TSDBIndexPositionCache* AsPositionCache() { return nullptr; }
  const TSDBIndexPositionCache* AsPositionCache() const {
    return const_cast<ISDBIndexPositionCache*>(this)->AsPositionCache();
  }
};

// What the search kept of the cursor's last move (scan_search.h), opaque to the cursor: the
// prepared conditions, the chosen scan and the index position of the record found, so that
// the next move in the same direction continues from there.
class ISDBKeptSearch {
 public:
  virtual ~ISDBKeptSearch() = default;
};

// A caller's record filter: true to accept the record in `buffer`.
using TSDBFilterCallback = bool (*)(const uint8_t* buffer, void* data);

// Outcome of a cursor's last Edit, Post, Delete or Cancel: the engine's status codes, each
// failure with its engine error text.  Lock conflicts and lost updates are statuses, not
// exceptions.
enum class TSDBCursorStatus : int32_t {
  kDone = 0,
  kInsertRefused = -1,     // "Error adding record"
  kUpdateRefused = -2,     // "Error updating record"
  kDeleteRefused = -3,     // "Error deleting record"
  kUpdateModified = -4,    // "Error updating record - record was modified by other process"
  kDeleteModified = -5,    // "Error deleting record - record was modified by other process"
  kUpdateDeleted = -6,     // "Error updating record - record was deleted by other process"
  kDeleteDeleted = -7,     // "Error deleting record - record was deleted by other process"
  kCheckFailed = -8,       // a constraint or autoincrement check failed: ErrorText() says which
  kUpdateTemporary = -9,   // "Cannot update record in temporary mode"
  kDeleteTemporary = -10,  // "Cannot delete record in temporary mode"
  kCancelTemporary = -11,  // "Cannot cancel operation in temporary mode" (not set here)
  kRecordLocked = -12,     // "Record is locked"
  kTableLocked = -13,      // "Table is locked"
};

class TSDBCursor {
 public:
  static constexpr int32_t kRecordIDSize = 6;  // record id kept after the last field
  static constexpr int32_t kTailSize = 7;      // record id and one status byte

  TSDBCursor() = default;
  virtual ~TSDBCursor();
  TSDBCursor(const TSDBCursor&) = delete;
  TSDBCursor& operator=(const TSDBCursor&) = delete;

  // --- Virtual operations (contracts as the local cursor fulfils them) -----------------------
  // Drops an existing table of the name, then creates it from the definitions.
  virtual void CreateTable(const TSDBFieldDefs* field_defs, const TSDBIndexDefs* index_defs,
                           const TSDBConstraintDefs* constraint_defs);
  // Err::kDeleteTableNotFound / kEmptyTableNotFound / kRenameTableNotFound; rename:
  // Err::kTableExists.
  virtual void DeleteTable();
  virtual void EmptyTable();
  virtual void RenameTable(std::string_view new_name);
  // TableFieldDefs, FieldDefs (unless KeepFieldDefs), ConstraintDefs and the sizes.
  virtual void InitFieldDefs();
  virtual void OpenTable(const TSDBFieldDefs* field_defs, const TSDBIndexDefs* index_defs,
                         const TSDBConstraintDefs* constraint_defs);
  virtual void CloseTable();
  // The database object's lock.
  virtual void Lock();
  virtual void Unlock();
  // Disk-engine table locks; true at once for the other engines.
  virtual bool LockTable(TSDBTableLockType lock_type, int32_t tries, int32_t sleep_ms);
  virtual bool UnlockTable(TSDBTableLockType lock_type, bool only_if_held);
  // Renames a field of TableFieldDefs.  Raises Err::kCursorRenameFieldNotFound,
  // kCursorRenameFieldExists; the new name is cut to 255 characters.
  virtual void RenameField(std::string_view old_name, std::string_view new_name);
  // IndexDefs.
  virtual TSDBIndexDefs* GetIndexDefs();
  virtual void AddIndex(const TSDBIndexDef& index_def);
  virtual void DeleteIndex(std::string_view index_name);
  virtual void DeleteAllIndexes();
  virtual void FindOrCreateIndex(const std::vector<std::string>& field_names,
                                 const std::vector<std::string>& directions,
                                 const std::vector<std::string>& case_flags,
                                 std::string& index_name);
  // Every null flag set, every field byte zero (ClearRecord), then the field defaults
  // unless Temporary or not apply_defaults.
  virtual void InitRecord(uint8_t* buffer, bool apply_defaults);
  // Gives the buffer back to the memory manager and nulls the variable.
  virtual void FreeRecordBuffer(uint8_t*& buffer);
  virtual int64_t GetRecordCount();
  virtual TSDBGetRecordResult GetRecord(TSDBGetRecordMode mode);
  virtual void SetRecNo(int64_t rec_no);
  virtual int64_t GetRecNo();
  virtual void First();
  virtual void Last();
  // Status receives 0 or an engine status code -1 to -13.
  virtual void Insert();
  virtual void Edit();
  virtual void Cancel(bool is_insert);
  virtual void Post(bool is_insert);
  virtual void Delete();
  // SetFilterText replaces FilterExpression by the text's condition (case and partial
  // options passed to the builder) and resets the record bitmap; CancelFilter drops it.  Locate
  // (fields separated by ";", one key value each, NULL finding NULL) and LocateByValue (one
  // field, an operator code 1 "=" to 6 "<=", the value) move to the first record in the
  // cursor's order that matches, within its range and filters; false leaves the position.
  virtual void SetDistinct(const std::vector<std::string>& field_names,
                           const std::vector<std::string>& directions,
                           const std::vector<std::string>& case_flags);
  virtual void SetFilterText(std::string_view filter_text, bool case_insensitive,
                             bool partial_compare);
  virtual void CancelFilter();
  virtual bool Locate(std::string_view field_names,
                      const std::vector<const TSDBVariant*>& key_values, bool case_insensitive,
                      bool partial_key);
  virtual bool FindKey(TSDBScanComparison comparison);
  virtual bool LocateByValue(std::string_view field_name, int32_t operator_code,
                             const TSDBVariant& value);
  // Large-field streams (opened in `mode`); the cursor owns them.
  virtual TSDBStream* OpenBlob(bool is_insert, bool is_edit, int32_t field_no,
                               TSDBBlobOpenMode mode);
  virtual void CloseBlob(int32_t field_no);
  virtual void CloseBlobs(bool only_writable);
  virtual int64_t GetLastAutoincValue(int32_t field_no);
  virtual void BeginBatch();
  virtual void EndBatch();
  virtual void CancelBatch();
  // RecordBuffer against the table's constraints, without raising for a violation.
  virtual bool CheckConstraints(bool is_insert);

  // --- Non-virtual operations --------------------------------------------------------------
  // IndexName := name; IndexID := object id of the IndexDefs entry of that name (ignoring
  // case), or -1.
  void SetIndexName(std::string_view name);

  // Data-access form of visible field `field_no` (record_field_data.h); false when NULL.
  // Raises Err::kCursorGetFieldInvalidNo unless 0 <= field_no < FieldDefs count.
  bool GetFieldData(int32_t field_no, const uint8_t* buffer, void* dest) const;
  // Writes the data-access form (null source: NULL).  Raises Err::kCursorSetFieldInvalidNo for a
  // bad number.
  void SetFieldData(int32_t field_no, uint8_t* buffer, const void* source) const;
  // The field's value in RecordBuffer: NULL when its flag is set, else a copy of its buffer
  // bytes with its base type.  With by_table_field the number counts table fields
  // (Err::kGetFieldValueInvalidTableNo), else visible fields (Err::kGetFieldValueInvalidNo).
  void GetFieldValue(TSDBVariant& value, int32_t field_no, bool by_table_field) const;
  // Writes `value` into `buffer` (null = RecordBuffer): NULL sets the flag and leaves the
  // bytes; otherwise `value` is converted in place to the field's base type, its bytes copied
  // (Err::kBufferSizeExceeded when they do not fit) and the flag cleared (an empty text copies
  // nothing and stores NULL).  Numbering as GetFieldValue with codes
  // Err::kSetFieldValueInvalidTableNo (table fields) and kSetFieldValueInvalidNo (visible fields).
  void SetFieldValue(TSDBVariant& value, int32_t field_no, bool by_table_field,
                     uint8_t* buffer = nullptr);

  // A zero-filled block of RecordBufferSize bytes; give it back with FreeRecordBuffer.
  uint8_t* AllocRecordBuffer() const;
  // A block of WorkBufferSize bytes (zero-filled).
  uint8_t* AllocWorkBuffer() const;
  // Zero-fills WorkBufferSize bytes of `buffer`, then InitRecord(buffer, false).
  void InitRecordBuffer(uint8_t* buffer);

  // An 8-byte bookmark of the position (record_id.h); give it back with FreeBookmark.
  void* GetBookmark() const;
  // Restores BOF, EOF and RecordID from `bookmark`.
  void SetBookmark(const void* bookmark);
  void FreeBookmark(void*& bookmark) const;

  // Makes the next restricted read rebuild the record bitmap; forgets the kept search.
  void ResetRecordBitmap();
  // Forgets what the last search kept: the next move plans and searches afresh.  Every change
  // of what restricts the cursor calls it (filters, range, index, distinct fields,
  // projection); a caller that changes the values a filter expression reads between two moves
  // (its parameters, an enclosing query's row) without setting the filter again calls it too.
  void DropKeptSearch() { KeptSearch.reset(); }
  // Replaces the visible fields by the named table fields, renamed where `new_names` holds a
  // name.  Raises Err::kProjectionListsLength, kProjectionNoFields, kProjectionFieldNotFound
  // (FieldDefs is then left as far as it got).  The caller re-opens with KeepFieldDefs set.
  void SetProjection(const std::vector<std::string>& field_names,
                     const std::vector<std::string>& new_names);

  bool HasActiveIndex() const { return IndexID != -1; }
  bool HasDistinctFields() const { return DistinctFieldCount > 0; }
  bool HasFilter() const {
    return FilterExpression != nullptr || ExtraFilterExpression != nullptr ||
           FilterCallback != nullptr;
  }
  bool HasRange() const { return RangeLowKey != nullptr || RangeHighKey != nullptr; }
  bool IsRestricted() const { return HasFilter() || HasRange() || HasDistinctFields(); }

  // Stores the range (the key buffers stay the caller's) and resets the record bitmap.
  void SetRange(uint8_t* low_key, uint8_t* high_key, int32_t low_field_count,
                int32_t high_field_count, bool low_exclusive, bool high_exclusive);
  void CancelRange();
  // ExtraFilterExpression := expression (not owned), bound to this cursor's fields when not
  // null (`op` and `outer_cursor`, both optional, serve its references to an enclosing query).
  // The record bitmap is not reset.
  void SetFilter(ISDBExpression* expression, ISDBAO* op, TSDBCursor* outer_cursor);
  // SetFilter of an expression already bound to this cursor's fields as they stand.
  void SetFilterBound(ISDBExpression* expression);

  // Outcome of the last Edit, Post, Delete or Cancel, and the message of the failed check after
  // kCheckFailed (kept until the next Post).
  TSDBCursorStatus Status() const { return status_; }
  const std::string& ErrorText() const { return error_text_; }

  // --- State (read and written by the table data and the cursor implementation) ------------
  bool KeepFieldDefs = false;
  std::string TableName;
  std::string IndexName;
  int32_t IndexID = -1;
  bool ReadOnly = false;
  bool Exclusive = false;
  // Asked by the opener: an ordinary open of a shared disk table takes the session's read
  // lock first when it is free at once, which then covers the open lock.  A statement that
  // reads the table straight away so makes one lock step where the open and its own read lock
  // made two, and gives both back in one step when it closes the table.
  bool ReadLockWithOpen = false;
  // Set by the disk engine while this cursor holds the read lock its open took (the table
  // gives it back at close); cleared by whoever gives it back earlier through UnlockTable.
  bool OpenReadLockHeld = false;
  bool InMemory = false;
  bool Temporary = false;  // new records get no defaults; indexes add no constraints
  TSDBBaseSession* Session = nullptr;  // not owned
  bool Opened = false;
  uint8_t* RecordBuffer = nullptr;
  uint8_t* PriorRecordBuffer = nullptr;  // the table data's while it moves a distinct cursor
  uint8_t* OldRecordBuffer = nullptr;    // the record as read before editing
  std::unique_ptr<TSDBConstraintDefs> ConstraintDefs;
  std::unique_ptr<TSDBFieldDefs> TableFieldDefs;
  std::unique_ptr<TSDBFieldDefs> FieldDefs;
  std::unique_ptr<TSDBIndexDefs> IndexDefs;
  // The table's definitions stamp (TSDBTableData::DefinitionsStamp) at which IndexDefs, and
  // at which all four lists, equal fresh copies of the table's definitions; 0: not known.
  // Whatever changes the lists here (a projection, a renamed field) clears them.
  uint64_t IndexDefsStamp = 0;
  uint64_t DefinitionsStamp = 0;
  std::vector<std::unique_ptr<TSDBStream>> BlobStreams;
  std::unique_ptr<ISDBRecordBitmap> RecordBitmap;
  std::unique_ptr<ISDBIndexPositionCache> PositionCache;
  std::unique_ptr<ISDBKeptSearch> KeptSearch;  // the search's, see DropKeptSearch
  // False: every move searches afresh (reference runs in tests compare against it).
  bool KeepSearches = true;
  bool InBatch = false;
  bool DisableTempFiles = false;
  bool DesignMode = false;
  int32_t RecordBufferSize = 0;
  int32_t RecordSize = 0;
  int32_t WorkBufferSize = 0;
  int32_t RecordDataSize = 0;
  int32_t KeyFieldCount = 0;
  int32_t FieldsOffset = 0;
  int32_t DataSetBufferSize = 0;
  int32_t RecordIDOffset = 0;
  std::unique_ptr<ISDBExpression> FilterExpression;
  ISDBExpression* ExtraFilterExpression = nullptr;  // not owned
  uint8_t* KeyBuffer = nullptr;
  uint8_t* RangeLowKey = nullptr;   // the caller's; null = unbounded
  uint8_t* RangeHighKey = nullptr;
  bool RangeLowExclusive = false;
  bool RangeHighExclusive = false;
  int32_t RangeLowFieldCount = 0;
  int32_t RangeHighFieldCount = 0;
  int32_t DistinctFieldCount = 0;
  // The reader of a distinct cursor reads no column beyond the distinct ones: a move may then
  // be answered by the index's keys alone, its record unread (the record buffer then holds
  // those columns, every other field NULL).  Set by the reader after each SetDistinct.
  bool DistinctFromKeys = false;
  // The record (key columns only) of the last move the keys answered, and its id: the next
  // move is placed from it while the cursor still stands there (its record buffer is the
  // reader's, which may hand another at each move).
  std::vector<uint8_t> DistinctKeyRecord;
  TSDBRecordID DistinctKeyRecordID;
  bool DistinctKeyHeld = false;
  TSDBRecordID RecordID;
  bool BOF = false;
  bool EOF_ = false;
  // Set by a shared table's GetRecord whose not-found answer came from a wait for the table's
  // read lock that gave up (the record itself was never looked at); cleared by the next one.
  bool ReadLockRefused = false;
  // Set by a key search that found its record and read it into RecordBuffer (LocateKey);
  // cleared when the search fails or the read did not give the record.
  bool KeyRecordRead = false;
  TSDBFilterCallback FilterCallback = nullptr;
  void* FilterCallbackData = nullptr;

 protected:
  // Written by the implementation's Edit, Post, Delete and Cancel only.
  void SetStatus(TSDBCursorStatus status) { status_ = status; }
  void SetErrorText(std::string text) { error_text_ = std::move(text); }

  // The body of InitFieldDefs for an implementation that has the table's definitions: copies
  // `table_fields` into TableFieldDefs (offsets recomputed, FieldNo = position), into
  // FieldDefs unless KeepFieldDefs, `constraints` (when given) into ConstraintDefs, and sets
  // the size fields.
  void InitFieldDefsFrom(const TSDBFieldDefs& table_fields,
                         const TSDBConstraintDefs* constraints);
  // A copy of the table's fields made the cursor's: offsets worked out, each FieldNo its
  // position.
  static void PlaceTableFields(TSDBFieldDefs& fields);
  // The size fields of InitFieldDefsFrom, from TableFieldDefs as it stands.
  void SetSizesFromTableFields();
  // The same for a TableFieldDefs whose record size (TSDBFieldDefs::GetRecordSize, 0 without
  // fields) is known to be `end`.
  void SetSizesForRecordEnd(int32_t end);
  // Sets every null-flag byte to 0xFF and zeroes every field byte of `buffer`.
  void ClearRecord(uint8_t* buffer) const;

 private:
  TSDBCursorStatus status_ = TSDBCursorStatus::kDone;
  std::string error_text_;

  // The table field a visible (or, with by_table_field, table) field number names; raises
  // `code` for a bad number.
  const TSDBFieldDef& ResolveField(int32_t field_no, bool by_table_field, Err code,
                                   int32_t* table_field_no) const;
};

// The session id the engine works under for `cursor`: its session's SessionID; -2, the
// engine's own work (applied at once, outside any transaction), for no cursor or a cursor
// without a session.  Never -1 ("no session") for a missing session: the page cache refuses it.
int32_t SessionIDOf(const TSDBCursor* cursor);

}  // namespace sdb
