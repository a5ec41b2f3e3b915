/*
 * Keeps the parts of a cursor that need no table access: field values, buffers, bookmarks, and the
 * index, range, filter and projection state. A field call first turns its number into a table
 * field through ResolveField, then works on that field's null flag and bytes. InitFieldDefsFrom
 * has to run before buffers are allocated, because the sizes it sets drive the allocation and
 * clearing methods. Changes to index, range, filter or projection drop the kept search, and a new
 * index id or range also resets the record bitmap. Operations that do need a table raise until an
 * implementation overrides them.
 */
#include "engine/storage/table/sdb_cursor.h"

#include <cstring>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/streams/stream.h"
#include "engine/storage/table/abstract_error.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/record_field_data.h"

namespace sdb {

namespace {

constexpr size_t kMaxNameLength = 255;

// A name of 255 bytes or fewer passes whole, since substr clamps the count to what is there.
std::string CutName(std::string_view name) {
  return std::string(name.substr(0, kMaxNameLength));
}

// Called from the destructor, where an exception getting out would end the program. If the memory
// manager raises, the pointer is still nulled and the block is given up.
void FreeBlock(uint8_t*& p) noexcept {
  if (p == nullptr) return;
  try {
    MemoryManager().FreeAndNillMem(p);
  } catch (...) {
    p = nullptr;
  }
}

}  // namespace

// The derived part is already gone here, so the blocks go straight to the memory manager and not
// through the virtual FreeRecordBuffer. An implementation that frees a buffer itself must leave
// the pointer null, or the block would be freed twice. The range keys belong to the caller and are
// not touched.
TSDBCursor::~TSDBCursor() {
  // The implementation normally gives its buffers back itself; this only keeps a cursor that
  // is dropped half-way from leaking them.
  FreeBlock(RecordBuffer);
  FreeBlock(PriorRecordBuffer);
  FreeBlock(OldRecordBuffer);
}

// --- Abstract slots ---------------------------------------------------------------------------

void TSDBCursor::CreateTable(const TSDBFieldDefs*, const TSDBIndexDefs*,
                             const TSDBConstraintDefs*) {
  RaiseAbstractError("TSDBCursor.CreateTable");
}
void TSDBCursor::DeleteTable() { RaiseAbstractError("TSDBCursor.DeleteTable"); }
void TSDBCursor::EmptyTable() { RaiseAbstractError("TSDBCursor.EmptyTable"); }
void TSDBCursor::RenameTable(std::string_view) { RaiseAbstractError("TSDBCursor.RenameTable"); }
void TSDBCursor::InitFieldDefs() { RaiseAbstractError("TSDBCursor.InitFieldDefs"); }
void TSDBCursor::OpenTable(const TSDBFieldDefs*, const TSDBIndexDefs*,
                           const TSDBConstraintDefs*) {
  RaiseAbstractError("TSDBCursor.OpenTable");
}
void TSDBCursor::CloseTable() { RaiseAbstractError("TSDBCursor.CloseTable"); }
void TSDBCursor::Lock() { RaiseAbstractError("TSDBCursor.Lock"); }
void TSDBCursor::Unlock() { RaiseAbstractError("TSDBCursor.Unlock"); }
// The slots with a result have no return statement, so they rely on RaiseAbstractError never
// returning.
bool TSDBCursor::LockTable(TSDBTableLockType, int32_t, int32_t) {
  RaiseAbstractError("TSDBCursor.LockTable");
}
bool TSDBCursor::UnlockTable(TSDBTableLockType, bool) {
  RaiseAbstractError("TSDBCursor.UnlockTable");
}
void TSDBCursor::AddIndex(const TSDBIndexDef&) { RaiseAbstractError("TSDBCursor.AddIndex"); }
void TSDBCursor::DeleteIndex(std::string_view) { RaiseAbstractError("TSDBCursor.DeleteIndex"); }
void TSDBCursor::DeleteAllIndexes() { RaiseAbstractError("TSDBCursor.DeleteAllIndexes"); }
void TSDBCursor::FindOrCreateIndex(const std::vector<std::string>&,
                                   const std::vector<std::string>&,
                                   const std::vector<std::string>&, std::string&) {
  RaiseAbstractError("TSDBCursor.FindOrCreateIndex");
}
void TSDBCursor::InitRecord(uint8_t*, bool) { RaiseAbstractError("TSDBCursor.InitRecord"); }
int64_t TSDBCursor::GetRecordCount() { RaiseAbstractError("TSDBCursor.GetRecordCount"); }
TSDBGetRecordResult TSDBCursor::GetRecord(TSDBGetRecordMode) {
  RaiseAbstractError("TSDBCursor.GetRecord");
}
void TSDBCursor::SetRecNo(int64_t) { RaiseAbstractError("TSDBCursor.SetRecNo"); }
int64_t TSDBCursor::GetRecNo() { RaiseAbstractError("TSDBCursor.GetRecNo"); }
void TSDBCursor::First() { RaiseAbstractError("TSDBCursor.First"); }
void TSDBCursor::Last() { RaiseAbstractError("TSDBCursor.Last"); }
void TSDBCursor::Insert() { RaiseAbstractError("TSDBCursor.Insert"); }
void TSDBCursor::Edit() { RaiseAbstractError("TSDBCursor.Edit"); }
void TSDBCursor::Cancel(bool) { RaiseAbstractError("TSDBCursor.Cancel"); }
void TSDBCursor::Post(bool) { RaiseAbstractError("TSDBCursor.Post"); }
void TSDBCursor::Delete() { RaiseAbstractError("TSDBCursor.Delete"); }
void TSDBCursor::SetDistinct(const std::vector<std::string>&, const std::vector<std::string>&,
                             const std::vector<std::string>&) {
  RaiseAbstractError("TSDBCursor.SetDistinct");
}
void TSDBCursor::SetFilterText(std::string_view, bool, bool) {
  RaiseAbstractError("TSDBCursor.SetFilterText");
}
void TSDBCursor::CancelFilter() { RaiseAbstractError("TSDBCursor.CancelFilter"); }
bool TSDBCursor::Locate(std::string_view, const std::vector<const TSDBVariant*>&, bool, bool) {
  RaiseAbstractError("TSDBCursor.Locate");
}
bool TSDBCursor::FindKey(TSDBScanComparison) { RaiseAbstractError("TSDBCursor.FindKey"); }
bool TSDBCursor::LocateByValue(std::string_view, int32_t, const TSDBVariant&) {
  RaiseAbstractError("TSDBCursor.LocateByValue");
}
TSDBStream* TSDBCursor::OpenBlob(bool, bool, int32_t, TSDBBlobOpenMode) {
  RaiseAbstractError("TSDBCursor.OpenBlob");
}
void TSDBCursor::CloseBlob(int32_t) { RaiseAbstractError("TSDBCursor.CloseBlob"); }
void TSDBCursor::CloseBlobs(bool) { RaiseAbstractError("TSDBCursor.CloseBlobs"); }
int64_t TSDBCursor::GetLastAutoincValue(int32_t) {
  RaiseAbstractError("TSDBCursor.GetLastAutoincValue");
}
void TSDBCursor::BeginBatch() { RaiseAbstractError("TSDBCursor.BeginBatch"); }
void TSDBCursor::EndBatch() { RaiseAbstractError("TSDBCursor.EndBatch"); }
void TSDBCursor::CancelBatch() { RaiseAbstractError("TSDBCursor.CancelBatch"); }
bool TSDBCursor::CheckConstraints(bool) { RaiseAbstractError("TSDBCursor.CheckConstraints"); }

// --- Slots with a body ------------------------------------------------------------------------

void TSDBCursor::RenameField(std::string_view old_name, std::string_view new_name) {
  // A cursor without table definitions answers like one that lacks the field: both raise the
  // not-found error.
  TSDBFieldDef* field = TableFieldDefs ? TableFieldDefs->GetDefByName(old_name) : nullptr;
  if (field == nullptr)
    SdbRaiseFmt(Err::kCursorRenameFieldNotFound, "Field '%s' not found", {old_name});
  // Cut before the lookup, so that a long name is compared in the form it will be stored in; two
  // names that differ only after byte 255 do clash.
  const std::string name = CutName(new_name);
  const TSDBFieldDef* other = TableFieldDefs->GetDefByName(name);
  // Finding the very field being renamed is no clash, so giving it the name it already has passes.
  if (other != nullptr && other != field)
    SdbRaiseFmt(Err::kCursorRenameFieldExists,
                "Cannot rename field '%s'. Field '%s' already exists", {old_name, name});
  // The lists stop being equal to the table's definitions with the next line. IndexDefsStamp
  // stays, because the index list is not changed here.
  DefinitionsStamp = 0;
  field->Name = name;
}

TSDBIndexDefs* TSDBCursor::GetIndexDefs() { return IndexDefs.get(); }

void TSDBCursor::FreeRecordBuffer(uint8_t*& buffer) {
  if (buffer != nullptr) MemoryManager().FreeAndNillMem(buffer);
}

// --- Non-virtual operations -------------------------------------------------------------------

void TSDBCursor::SetIndexName(std::string_view name) {
  IndexName = std::string(name);
  // An unknown name, or a cursor without index definitions, raises nothing: the id becomes -1, no
  // active index, while IndexName still keeps the name asked for.
  const TSDBIndexDef* def = IndexDefs ? IndexDefs->GetDefByName(name) : nullptr;
  const int32_t index_id = def != nullptr ? def->ObjectID : -1;
  // A bitmap keyed by the old index's positions (or by record numbers) answers nothing
  // about the new order: rebuild it on the next restricted move.
  if (index_id != IndexID) ResetRecordBitmap();
  // Also needed when the id is unchanged, since the bitmap reset above, which drops the search
  // too, is then skipped.
  DropKeptSearch();
  IndexID = index_id;
}

// Without a definition list the count is 0, so any number raises. The output parameter is written
// only once both checks have passed.
const TSDBFieldDef& TSDBCursor::ResolveField(int32_t field_no, bool by_table_field, Err code,
                                             int32_t* table_field_no) const {
  const TSDBFieldDefs* defs = by_table_field ? TableFieldDefs.get() : FieldDefs.get();
  const int32_t count = defs != nullptr ? defs->GetCount() : 0;
  if (field_no < 0 || field_no >= count)
    SdbRaiseFmt(code, "Invalid field number - FieldNo = %d, FieldCount = %d", {field_no, count});
  // With a projection showing table fields 4 and 2, visible number 1 becomes table number 2. The
  // result is checked again because a kept projection may point past the end of the present table
  // fields.
  int32_t table_no = by_table_field ? field_no : defs->GetItem(field_no)->FieldNo;
  const int32_t table_count = TableFieldDefs ? TableFieldDefs->GetCount() : 0;
  if (table_no < 0 || table_no >= table_count)
    SdbRaiseFmt(code, "Invalid field number - FieldNo = %d, FieldCount = %d",
                {table_no, table_count});
  *table_field_no = table_no;
  return *TableFieldDefs->GetItem(table_no);
}

bool TSDBCursor::GetFieldData(int32_t field_no, const uint8_t* buffer, void* dest) const {
  int32_t table_no = 0;
  ResolveField(field_no, false, Err::kCursorGetFieldInvalidNo, &table_no);
  // The table number is passed on, not the visible one, because the record is laid out by table
  // position.
  return GetRecordFieldData(table_no, *TableFieldDefs, dest, buffer, RecordDataSize);
}

void TSDBCursor::SetFieldData(int32_t field_no, uint8_t* buffer, const void* source) const {
  int32_t table_no = 0;
  ResolveField(field_no, false, Err::kCursorSetFieldInvalidNo, &table_no);
  SetRecordFieldData(table_no, *TableFieldDefs, source, buffer);
}

void TSDBCursor::GetFieldValue(TSDBVariant& value, int32_t field_no, bool by_table_field) const {
  int32_t table_no = 0;
  const TSDBFieldDef& field = ResolveField(
      field_no, by_table_field,
      by_table_field ? Err::kGetFieldValueInvalidTableNo : Err::kGetFieldValueInvalidNo, &table_no);
  // A cursor that has no record buffer yet gives NULL for every valid field number.
  if (RecordBuffer == nullptr || GetFieldNullFlag(RecordBuffer, table_no)) {
    // A value of the field's type keeps its block for the next row's copy.
    if (value.Type() == field.BaseType && value.IsReference() == 0)
      value.SetNull();
    else
      value.Clear(field.BaseType);
    return;
  }
  value.SetData(RecordBuffer + field.BufferOffset, field.DataSize, field.BaseType, true);
}

void TSDBCursor::SetFieldValue(TSDBVariant& value, int32_t field_no, bool by_table_field,
                               uint8_t* buffer) {
  int32_t table_no = 0;
  const TSDBFieldDef& field = ResolveField(
      field_no, by_table_field,
      by_table_field ? Err::kSetFieldValueInvalidTableNo : Err::kSetFieldValueInvalidNo, &table_no);
  // Nothing below checks the target, so RecordBuffer must exist when no buffer is given.
  uint8_t* target = buffer != nullptr ? buffer : RecordBuffer;
  if (value.IsNull()) {
    SetFieldNullFlag(target, table_no, true);
    return;
  }
  // Converted and copied before the flag is cleared, so that a value that does not fit
  // leaves the field as it was.
  value.CastTo(field.BaseType);
  // GetData copies nothing for an empty text: that is NULL, as in SetRecordFieldData, and
  // not the text the field held before.
  const bool stored = value.GetData(target + field.BufferOffset, field.DataSize);
  SetFieldNullFlag(target, table_no, !stored);
}

// RecordBufferSize is 0 until the field definitions are set up, so allocate only after that.
uint8_t* TSDBCursor::AllocRecordBuffer() const {
  return static_cast<uint8_t*>(MemoryManager().AllocMem(RecordBufferSize));
}

// One byte shorter than a record buffer, without the status byte, so it cannot stand in for one.
uint8_t* TSDBCursor::AllocWorkBuffer() const {
  return static_cast<uint8_t*>(MemoryManager().AllocMem(WorkBufferSize));
}

void TSDBCursor::InitRecordBuffer(uint8_t* buffer) {
  // Covers the record id after the fields, which ClearRecord leaves alone, but not the status
  // byte: with fields ending at 40, bytes 0 to 45 are zeroed and byte 46 keeps its value.
  std::memset(buffer, 0, static_cast<size_t>(WorkBufferSize));
  InitRecord(buffer, false);
}

void* TSDBCursor::GetBookmark() const {
  TSDBBookmark mark;
  mark.BOF = BOF;
  mark.EOF_ = EOF_;
  mark.RecordID = RecordID;
  void* block = MemoryManager().GetMem(sizeof(TSDBBookmark));
  std::memcpy(block, &mark, sizeof mark);
  return block;
}

// Restores the position only; RecordBuffer keeps the record it held until the next read. The
// bookmark must not be null.
void TSDBCursor::SetBookmark(const void* bookmark) {
  TSDBBookmark mark;
  std::memcpy(&mark, bookmark, sizeof mark);
  BOF = mark.BOF;
  EOF_ = mark.EOF_;
  RecordID = mark.RecordID;
}

void TSDBCursor::FreeBookmark(void*& bookmark) const {
  if (bookmark != nullptr) MemoryManager().FreeAndNillMem(bookmark);
}

void TSDBCursor::ResetRecordBitmap() {
  // The bitmap object stays and is only told to rebuild; a cursor that has none still forgets its
  // kept search.
  if (RecordBitmap) RecordBitmap->Reset();
  DropKeptSearch();
}

void TSDBCursor::SetProjection(const std::vector<std::string>& field_names,
                               const std::vector<std::string>& new_names) {
  const auto count = static_cast<int32_t>(field_names.size());
  const auto new_count = static_cast<int32_t>(new_names.size());
  if (count != new_count)
    SdbRaiseFmt(Err::kProjectionListsLength, "Error - different lists length. L1 = %d, L2 = %d",
                {count, new_count});
  if (count == 0) SdbRaise(Err::kProjectionNoFields);
  // Up to here nothing has changed, so the two errors above leave the cursor as it was.
  DropKeptSearch();
  DefinitionsStamp = 0;
  if (!FieldDefs) FieldDefs = std::make_unique<TSDBFieldDefs>();
  FieldDefs->Clear();
  for (int32_t i = 0; i < count; ++i) {
    // Looked up among the table fields, not the visible ones, so a new projection can name a field
    // that the previous one left out.
    const int32_t table_no =
        TableFieldDefs ? TableFieldDefs->IndexOfName(field_names[static_cast<size_t>(i)]) : -1;
    if (table_no < 0)
      SdbRaiseFmt(Err::kProjectionFieldNotFound, "Cannot find field %s",
                  {field_names[static_cast<size_t>(i)]});
    auto copy = std::make_unique<TSDBFieldDef>();
    copy->Assign(*TableFieldDefs->GetItem(table_no));
    // For a table A, B, C, projecting C and A gives visible fields with FieldNo 2 and 0.
    copy->FieldNo = table_no;
    // Taken before the move below hands the definition to the list, as its name is still to be
    // set.
    TSDBFieldDef* added = copy.get();
    FieldDefs->AddDef(std::move(copy));
    const std::string& new_name = new_names[static_cast<size_t>(i)];
    if (new_name.empty()) continue;
    // The copied name would otherwise count as taken: a field Price renamed to Price would find
    // itself and end up as Price_1.
    added->Name.clear();
    // The new name, else the new name followed by "_1", "_2", ...: the first one no visible
    // field has yet.  A long name gives way to the number when cut to the name length, so
    // the candidates differ and one of the first count + 1 is free.
    for (int32_t attempt = 0;; ++attempt) {
      std::string candidate;
      if (attempt == 0) {
        candidate = CutName(new_name);
      } else {
        const std::string suffix = "_" + std::to_string(attempt);
        // For a 255-byte name, attempt 1 keeps 253 bytes before "_1" and attempt 10 keeps 252
        // before "_10". Cutting after adding the suffix would drop the number and the loop would
        // never end.
        candidate = new_name.substr(0, kMaxNameLength - suffix.size()) + suffix;
      }
      // Three fields all renamed to Total become Total, Total_1 and Total_2.
      if (FieldDefs->IndexOfName(candidate) < 0) {
        added->Name = candidate;
        break;
      }
    }
  }
}

void TSDBCursor::SetRange(uint8_t* low_key, uint8_t* high_key, int32_t low_field_count,
                          int32_t high_field_count, bool low_exclusive, bool high_exclusive) {
  // Only the pointers are stored, so the key buffers must live as long as the range. New key bytes
  // written in place go unnoticed until SetRange is called again.
  RangeLowKey = low_key;
  RangeHighKey = high_key;
  RangeLowFieldCount = low_field_count;
  RangeHighFieldCount = high_field_count;
  RangeLowExclusive = low_exclusive;
  RangeHighExclusive = high_exclusive;
  ResetRecordBitmap();
}

void TSDBCursor::CancelRange() {
  // Clearing both keys is enough, since HasRange looks at nothing else; the field counts and
  // exclusive flags keep their old values.
  RangeLowKey = nullptr;
  RangeHighKey = nullptr;
  ResetRecordBitmap();
}

void TSDBCursor::SetFilter(ISDBExpression* expression, ISDBAO* op, TSDBCursor* outer_cursor) {
  ExtraFilterExpression = expression;
  // Done before the binding, so the old search is forgotten even when binding raises.
  DropKeptSearch();
  if (expression != nullptr) expression->BindToCursor(*this, op, outer_cursor);
}

void TSDBCursor::SetFilterBound(ISDBExpression* expression) {
  ExtraFilterExpression = expression;
  DropKeptSearch();
}

// --- Helpers for implementations --------------------------------------------------------------

void TSDBCursor::InitFieldDefsFrom(const TSDBFieldDefs& table_fields,
                                   const TSDBConstraintDefs* constraints) {
  // Built aside and moved in only when complete, so a copy that fails leaves the cursor's table
  // fields as they were.
  auto table = std::make_unique<TSDBFieldDefs>();
  table->Assign(table_fields);
  PlaceTableFields(*table);
  // KeepFieldDefs preserves an existing projection; with no visible fields yet, the full list is
  // made all the same.
  if (!KeepFieldDefs || !FieldDefs) {
    auto visible = std::make_unique<TSDBFieldDefs>();
    visible->Assign(*table);
    // Visible and table numbers coincide here, so ResolveField maps each number to itself.
    for (int32_t i = 0; i < visible->GetCount(); ++i) visible->GetItem(i)->FieldNo = i;
    FieldDefs = std::move(visible);
  }
  TableFieldDefs = std::move(table);
  // Without constraints given, any the cursor already holds stay in place.
  if (constraints != nullptr) {
    auto copy = std::make_unique<TSDBConstraintDefs>();
    copy->Assign(*constraints);
    ConstraintDefs = std::move(copy);
  }
  // Comes last because the sizes are read from the TableFieldDefs just moved in.
  SetSizesFromTableFields();
}

void TSDBCursor::PlaceTableFields(TSDBFieldDefs& fields) {
  fields.CalculateOffsets();
  for (int32_t i = 0; i < fields.GetCount(); ++i) fields.GetItem(i)->FieldNo = i;
}

void TSDBCursor::SetSizesFromTableFields() {
  SetSizesForRecordEnd(TableFieldDefs->GetCount() > 0 ? TableFieldDefs->GetRecordSize() : 0);
}

// With the last field ending at 40, the record id starts at 40, a work buffer takes 46 bytes and a
// record buffer 47. Buffers allocated earlier are not resized, so this must come before any
// allocation.
void TSDBCursor::SetSizesForRecordEnd(int32_t end) {
  FieldsOffset = TableFieldDefs->GetCount() > 0 ? TableFieldDefs->GetItem(0)->BufferOffset : 0;
  RecordIDOffset = end;
  RecordDataSize = end;
  WorkBufferSize = end + kRecordIDSize;
  RecordBufferSize = end + kTailSize;
  RecordSize = RecordBufferSize;
  DataSetBufferSize = RecordBufferSize;
}

void TSDBCursor::ClearRecord(uint8_t* buffer) const {
  const int32_t field_count = TableFieldDefs ? TableFieldDefs->GetCount() : 0;
  const int32_t flags = GetNullFlagsSize(field_count);
  // With 2 flag bytes and a data size of 40, bytes 0 and 1 become 0xFF and bytes 2 to 39 zero; the
  // tail from 40 on is untouched.
  std::memset(buffer, 0xFF, static_cast<size_t>(flags));
  // A data size below the flag size would otherwise make a negative length, which turns into a
  // huge one as size_t.
  if (RecordDataSize > flags)
    std::memset(buffer + flags, 0, static_cast<size_t>(RecordDataSize - flags));
}

int32_t SessionIDOf(const TSDBCursor* cursor) {
  if (cursor == nullptr || cursor->Session == nullptr) return -2;
  return cursor->Session->SessionID;
}

}  // namespace sdb
