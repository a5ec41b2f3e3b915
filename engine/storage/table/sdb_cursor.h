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
#include <vector>

#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/streams/stream.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/record_id.h"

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

// A caller's record filter: true to accept the record in `buffer`.
using TSDBFilterCallback = bool (*)(const uint8_t* buffer, void* data);

class TSDBCursor {
 public:
  static constexpr int32_t kRecordIDSize = 6;  // record id kept after the last field
  static constexpr int32_t kTailSize = 7;      // record id and one status byte

  TSDBCursor() = default;
  virtual ~TSDBCursor();
  TSDBCursor(const TSDBCursor&) = delete;
  TSDBCursor& operator=(const TSDBCursor&) = delete;

  // --- Virtual operations, in slot order (contracts as the local cursor fulfils them) --------
  // 0: drops an existing table of the name, then creates it from the definitions.
  virtual void CreateTable(const TSDBFieldDefs* field_defs, const TSDBIndexDefs* index_defs,
                           const TSDBConstraintDefs* constraint_defs);
  // 1-3: 20132 / 20133 / 20134 "Table '%s' not found"; rename: 30451, 30452.
  virtual void DeleteTable();
  virtual void EmptyTable();
  virtual void RenameTable(std::string_view new_name);
  // 4: TableFieldDefs, FieldDefs (unless KeepFieldDefs), ConstraintDefs and the sizes.
  virtual void InitFieldDefs();
  // 5, 6.
  virtual void OpenTable(const TSDBFieldDefs* field_defs, const TSDBIndexDefs* index_defs,
                         const TSDBConstraintDefs* constraint_defs);
  virtual void CloseTable();
  // 7, 8: the database object's lock.
  virtual void Lock();
  virtual void Unlock();
  // 9, 10: disk-engine table locks; true at once for the other engines.
  virtual bool LockTable(uint8_t lock_type, int32_t tries, int32_t sleep_ms);
  virtual bool UnlockTable(uint8_t lock_type, bool only_if_held);
  // 11: renames a field of TableFieldDefs.  Raises 30345 "Field '%s' not found", 30346
  // "Cannot rename field '%s'. Field '%s' already exists"; the new name is cut to 255
  // characters.
  virtual void RenameField(std::string_view old_name, std::string_view new_name);
  // 12: IndexDefs.
  virtual TSDBIndexDefs* GetIndexDefs();
  // 13-16.
  virtual void AddIndex(const TSDBIndexDef& index_def);
  virtual void DeleteIndex(std::string_view index_name);
  virtual void DeleteAllIndexes();
  virtual void FindOrCreateIndex(const std::vector<std::string>& field_names,
                                 const std::vector<std::string>& directions,
                                 const std::vector<std::string>& case_flags,
                                 std::string& index_name);
  // 17: every null flag set, every field byte zero (ClearRecord), then the field defaults
  // unless Temporary or not apply_defaults.
  virtual void InitRecord(uint8_t* buffer, bool apply_defaults);
  // 18: gives the buffer back to the memory manager and nulls the variable.
  virtual void FreeRecordBuffer(uint8_t*& buffer);
  // 19-24.
  virtual int64_t GetRecordCount();
  virtual uint8_t GetRecord(uint8_t mode);  // a TSDBGetRecordMode -> TSDBGetRecordResult
  virtual void SetRecNo(int64_t rec_no);
  virtual int64_t GetRecNo();
  virtual void First();
  virtual void Last();
  // 25-29: Status receives 0 or an engine status code -1 to -13.
  virtual void Insert();
  virtual void Edit();
  virtual void Cancel(bool is_insert);
  virtual void Post(bool is_insert);
  virtual void Delete();
  // 30-35.
  virtual void SetDistinct(const std::vector<std::string>& field_names,
                           const std::vector<std::string>& directions,
                           const std::vector<std::string>& case_flags);
  virtual void SetFilterText(std::string_view filter_text, bool case_insensitive,
                             bool partial_compare);
  virtual void CancelFilter();
  virtual bool Locate(std::string_view field_names,
                      const std::vector<const TSDBVariant*>& key_values, bool case_insensitive,
                      bool partial_key);
  virtual bool FindKey(int32_t comparison);
  virtual bool LocateByValue(std::string_view field_name, int32_t operator_code,
                             const TSDBVariant& value);
  // 36-38: large-field streams (mode 0 write, 1 read, 2 read-write); the cursor owns them.
  virtual TSDBStream* OpenBlob(bool is_insert, bool is_edit, int32_t field_no, uint8_t mode);
  virtual void CloseBlob(int32_t field_no);
  virtual void CloseBlobs(bool only_writable);
  // 39.
  virtual int64_t GetLastAutoincValue(int32_t field_no);
  // 40-42.
  virtual void BeginBatch();
  virtual void EndBatch();
  virtual void CancelBatch();
  // 43: RecordBuffer against the table's constraints, without raising for a violation.
  virtual bool CheckConstraints(bool is_insert);

  // --- Non-virtual operations --------------------------------------------------------------
  // IndexName := name; IndexID := object id of the IndexDefs entry of that name (ignoring
  // case), or -1.
  void SetIndexName(std::string_view name);

  // Data-access form of visible field `field_no` (record_field_data.h); false when NULL.
  // Raises 10005 "Invalid field number - FieldNo = %d, FieldCount = %d" unless
  // 0 <= field_no < FieldDefs count.
  bool GetFieldData(int32_t field_no, const uint8_t* buffer, void* dest) const;
  // Writes the data-access form (null source: NULL).  Raises 10006 for a bad number.
  void SetFieldData(int32_t field_no, uint8_t* buffer, const void* source) const;
  // The field's value in RecordBuffer: NULL when its flag is set, else a copy of its buffer
  // bytes with its base type.  With by_table_field the number counts table fields (20191),
  // else visible fields (10317), both "Invalid field number - FieldNo = %d, FieldCount = %d".
  void GetFieldValue(TSDBVariant& value, int32_t field_no, bool by_table_field) const;
  // Writes `value` into `buffer` (null = RecordBuffer): NULL sets the flag and leaves the
  // bytes; otherwise `value` is converted in place to the field's base type, its bytes copied
  // ("Buffer size exceeded", 20056, when they do not fit) and the flag cleared (an empty text
  // copies nothing and stores NULL).  Numbering as
  // GetFieldValue with codes 20192 (table fields) and 20193 (visible fields).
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

  // Makes the next restricted read rebuild the record bitmap.
  void ResetRecordBitmap();
  // Replaces the visible fields by the named table fields, renamed where `new_names` holds a
  // name.  Raises 10321 "Error - different lists length. L1 = %d, L2 = %d", 10322 "No fields
  // were specified while setting projection", 10323 "Cannot find field %s" (FieldDefs is then
  // left as far as it got).  The caller re-opens with KeepFieldDefs set.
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
  // null.  The record bitmap is not reset.
  void SetFilter(ISDBExpression* expression, bool option1, bool option2);

  // --- State (read and written by the table data and the cursor implementation) ------------
  uint8_t KeepFieldDefs = 0;
  std::string TableName;
  std::string IndexName;
  int32_t IndexID = -1;
  uint8_t ReadOnly = 0;
  uint8_t Exclusive = 0;
  uint8_t InMemory = 0;
  uint8_t Temporary = 0;  // new records get no defaults; indexes add no constraints
  TSDBBaseSession* Session = nullptr;  // not owned
  uint8_t Opened = 0;
  uint8_t* RecordBuffer = nullptr;
  uint8_t* PriorRecordBuffer = nullptr;  // the table data's while it moves a distinct cursor
  uint8_t* OldRecordBuffer = nullptr;    // the record as read before editing
  std::unique_ptr<TSDBConstraintDefs> ConstraintDefs;
  std::unique_ptr<TSDBFieldDefs> TableFieldDefs;
  std::unique_ptr<TSDBFieldDefs> FieldDefs;
  std::unique_ptr<TSDBIndexDefs> IndexDefs;
  std::vector<std::unique_ptr<TSDBStream>> BlobStreams;
  std::unique_ptr<ISDBRecordBitmap> RecordBitmap;
  std::unique_ptr<ISDBIndexPositionCache> PositionCache;
  uint8_t InBatch = 0;
  uint8_t DisableTempFiles = 0;
  int32_t Status = 0;
  std::string ErrorText;
  uint8_t DesignMode = 0;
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
  uint8_t RangeLowExclusive = 0;
  uint8_t RangeHighExclusive = 0;
  int32_t RangeLowFieldCount = 0;
  int32_t RangeHighFieldCount = 0;
  int32_t DistinctFieldCount = 0;
  TSDBRecordID RecordID;
  uint8_t BOF = 0;
  uint8_t EOF_ = 0;
  TSDBFilterCallback FilterCallback = nullptr;
  void* FilterCallbackData = nullptr;

 protected:
  // The body of InitFieldDefs for an implementation that has the table's definitions: copies
  // `table_fields` into TableFieldDefs (offsets recomputed, FieldNo = position), into
  // FieldDefs unless KeepFieldDefs, `constraints` (when given) into ConstraintDefs, and sets
  // the size fields.
  void InitFieldDefsFrom(const TSDBFieldDefs& table_fields,
                         const TSDBConstraintDefs* constraints);
  // Sets every null-flag byte to 0xFF and zeroes every field byte of `buffer`.
  void ClearRecord(uint8_t* buffer) const;

 private:
  // The table field a visible (or, with by_table_field, table) field number names; raises
  // `code` for a bad number.
  const TSDBFieldDef& ResolveField(int32_t field_no, bool by_table_field, int32_t code,
                                   int32_t* table_field_no) const;
};

}  // namespace sdb
