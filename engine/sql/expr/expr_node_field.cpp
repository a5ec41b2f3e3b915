/*
 * Ties a column name to its source and reads the column's value for the current row. The source is
 * either a cursor field, read from a record buffer at a fixed offset, or an output column of an
 * operator, read by position; binding to one drops the other, and GetValue chooses its path from
 * what is set. CanEvaluateIn sets IsOuter, which later binding and SetRecordBuffer rely on, so it
 * has to run before them. ResolveSelectAliases may change the name and therefore also belongs
 * before binding.
 */
#include "engine/sql/expr/expr_node_field.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/access/local_cursor.h"
#include "engine/platform/codepage.h"
#include "engine/platform/drop_failure.h"
#include "engine/sql/expr/relational_operator.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/scope_exit.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/stream.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

namespace {

// Points a cursor's current record at another buffer for as long as it lives.
class RecordPointerSwap {
 public:
  RecordPointerSwap(TSDBCursor& cursor, uint8_t* buffer)
      : cursor_(cursor), saved_(cursor.RecordBuffer) {
    cursor_.RecordBuffer = buffer;
  }
  ~RecordPointerSwap() { cursor_.RecordBuffer = saved_; }
  // A copy would put the saved pointer back a second time, possibly over a newer one.
  RecordPointerSwap(const RecordPointerSwap&) = delete;
  RecordPointerSwap& operator=(const RecordPointerSwap&) = delete;

 private:
  TSDBCursor& cursor_;
  uint8_t* saved_;
};

std::string ReadWholeStream(TStream& stream) {
  std::string text;
  char chunk[8192];
  for (;;) {
    // Reading goes on until nothing more arrives, so the length need not be known beforehand; a
    // last short chunk is appended at its real size.
    const int32_t n = stream.Read(chunk, static_cast<int32_t>(sizeof chunk));
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

bool SameUpper(std::string_view a, std::string_view b) {
  return platform::UpperCaseA(a) == platform::UpperCaseA(b);
}

}  // namespace

TSDBExprNodeField::TSDBExprNodeField(TSDBLocalCursor* cursor, std::string_view qualifier,
                                     std::string_view name, bool case_insensitive,
                                     bool partial_compare)
    : TSDBExprNode(case_insensitive, partial_compare), Qualifier(qualifier), FieldName(name) {
  // Without a cursor the node is only a name, and a later bind call has to give it a source.
  if (cursor != nullptr) BindToCursor(cursor, nullptr, nullptr);
}

TSDBVariant& TSDBExprNodeField::GetValue() {
  // A buffer counts only with the cursor whose layout it has: a field bound to an operator
  // (or to nothing) never reads a buffer handed to the whole expression.
  if (RecordBuffer == nullptr || Cursor == nullptr) {
    if (AO == nullptr || FieldNo == -1) {
      Value.Clear();
      SdbRaise(Err::kFieldNotBound);
    }
    // The operator sets the value or clears it; the value keeps its buffer from the last row
    // for the copy of this one.
    AO->GetFieldValue(Value, FieldNo, true);
    return Value;
  }
  // The value is cleared first because the NULL case returns at once and ReadMemo leaves Value
  // untouched for an empty memo.
  Value.Clear();
  if (GetFieldNullFlag(RecordBuffer, FieldNo)) return Value;
  if (BaseType == TSDBBaseFieldType::kMemo) {
    ReadMemo();
    return Value;
  }
  Value.SetData(RecordBuffer + FieldOffset, TextSize(), BaseType, false);
  return Value;
}

// Gives a view straight into the record buffer, valid only while that buffer keeps this record.
// False means the column is not 8-bit string data read from a record, and the caller has to use
// GetValue. When null is set to true, text is left unassigned.
bool TSDBExprNodeField::StoredText(std::string_view& text, bool& null) const {
  if (RecordBuffer == nullptr || Cursor == nullptr || BaseType != TSDBBaseFieldType::kString)
    return false;
  null = GetFieldNullFlag(RecordBuffer, FieldNo);
  if (null) return true;
  const auto* data = reinterpret_cast<const char*>(RecordBuffer + FieldOffset);
  // The search is bounded by the column's size, because a text that fills the column may have no
  // terminator.
  const void* end = std::memchr(data, 0, static_cast<size_t>(data_size_));
  text = std::string_view(data, end == nullptr ? static_cast<size_t>(data_size_)
                                               : static_cast<size_t>(
                                                     static_cast<const char*>(end) - data));
  return true;
}

int32_t TSDBExprNodeField::TextSize() const {
  // A text's value ends at its terminator, so that its length is the text's, not the
  // column's: a partial comparison compares as many characters as the shorter text has.
  const uint8_t* data = RecordBuffer + FieldOffset;
  if (BaseType == TSDBBaseFieldType::kChar || BaseType == TSDBBaseFieldType::kString) {
    const void* end = std::memchr(data, 0, static_cast<size_t>(data_size_));
    // The terminator is counted here, unlike in StoredText: "abc" gives 4 here and a view of
    // length 3 there.
    return end == nullptr ? data_size_
                          : static_cast<int32_t>(static_cast<const uint8_t*>(end) - data) + 1;
  }
  if (BaseType == TSDBBaseFieldType::kWideChar || BaseType == TSDBBaseFieldType::kWideString) {
    // Stepping by whole two-byte units keeps the zero high byte of one character and the zero low
    // byte of the next from passing for a terminator. For "ab" the zero pair is found at offset 4
    // and the size is 6.
    for (int32_t i = 0; i + 1 < data_size_; i += 2)
      if (data[i] == 0 && data[i + 1] == 0) return i + 2;
  }
  return data_size_;
}

void TSDBExprNodeField::ReadMemo() {
  TSDBTableData* table = Cursor->TableData;
  if (table == nullptr)
    SdbRaiseFmt(Err::kMemoStreamUnavailable, "Cannot open BLOB stream for field '%s'", {FieldName});
  std::string text;
  {
    // The table reads the large value of the cursor's current record: for the call that is
    // this node's buffer, and the cursor gets its own back on every path.
    RecordPointerSwap swap(*Cursor, RecordBuffer);
    std::unique_ptr<TSDBStream> stream;  // freed after the buffer's cache is released
    try {
      stream = table->CreateBLOBStream(Cursor, false, FieldNo, TSDBBlobOpenMode::kRead);
      if (!stream)
        SdbRaiseFmt(Err::kMemoStreamUnavailable, "Cannot open BLOB stream for field '%s'",
                    {FieldName});
      text = ReadWholeStream(*stream);
    } catch (...) {
      // The buffer is released on the failure path too, and the original exception then continues
      // to the caller.
      DropFailure([&] { table->ReleaseRecordBuffer(RecordBuffer); });
      throw;
    }
    // The normal release stands outside the try, so an error raised by it does not lead to a
    // second release.
    table->ReleaseRecordBuffer(RecordBuffer);
  }
  if (!text.empty()) Value.SetAsString(text);  // an empty text stays NULL
}

void TSDBExprNodeField::TakeCursorField(TSDBLocalCursor* cursor, int32_t field_no) {
  const TSDBFieldDef* def = cursor->TableFieldDefs->GetItem(field_no);
  Cursor = cursor;
  FieldNo = field_no;
  FieldOffset = def->BufferOffset;
  FieldType = def->AdvancedType;
  BaseType = def->BaseType;
  FieldSize = def->Size;
  data_size_ = def->DataSize;
  // Passing the node's own IsOuter makes SetRecordBuffer accept the buffer whichever scope the
  // field belongs to.
  SetRecordBuffer(cursor->RecordBuffer, IsOuter);
}

bool TSDBExprNodeField::FindFieldInCursor(TSDBLocalCursor* cursor, int32_t& field_no) const {
  if (cursor == nullptr || !cursor->TableFieldDefs) return false;
  const TSDBFieldDefs& table_fields = *cursor->TableFieldDefs;
  // The table's own names are tried first; a name known only among the visible fields is
  // translated to its table field number, since offsets and types come from the table's
  // definitions.
  int32_t found = table_fields.IndexOfName(FieldName);
  if (found < 0 && cursor->FieldDefs) {
    const int32_t visible = cursor->FieldDefs->IndexOfName(FieldName);
    if (visible >= 0) found = cursor->FieldDefs->GetItem(visible)->FieldNo;
  }
  // The range test also covers the number taken from the visible field, and field_no is written
  // only on success.
  if (found < 0 || found >= table_fields.GetCount()) return false;
  field_no = found;
  return true;
}

bool TSDBExprNodeField::FindOuterFieldInCursor(TSDBLocalCursor* cursor, int32_t& field_no) const {
  if (cursor == nullptr) return false;
  // A qualifier must match the table's name or its alias, ignoring case; without a qualifier any
  // cursor is searched.
  if (!Qualifier.empty() && !SameUpper(Qualifier, cursor->TableName) &&
      (cursor->TableAlias.empty() || !SameUpper(Qualifier, cursor->TableAlias)))
    return false;
  return FindFieldInCursor(cursor, field_no);
}

int32_t TSDBExprNodeField::FindInOperator(ISDBAO* op, std::vector<int32_t>* positions) const {
  if (!ReadsInputColumn) return op->FindFields(FieldName, Qualifier, false, positions, true);
  // The operator's lookup mode is changed only for this search; the guard puts the former mode
  // back after the result is computed, also when the search raises.
  const bool before = op->ReadInputColumnsFirst(true);
  TScopeExit restore([op, before] { op->ReadInputColumnsFirst(before); });
  return op->FindFields(FieldName, Qualifier, false, positions, true);
}

bool TSDBExprNodeField::BindToAOColumn(ISDBAO* op) {
  std::vector<int32_t> positions;
  // An ambiguous name fails just as a missing one does. No member has been changed yet at this
  // point, so a failed attempt leaves the node's binding as it was.
  if (FindInOperator(op, &positions) != 1 || positions.size() != 1) return false;
  const int32_t n = positions[0];
  FieldType = op->GetFieldDataType(n);
  FieldSize = op->GetFieldSize(n);
  FieldExtraSize = op->GetFieldPrecision(n);
  BaseType = AdvancedToBaseFieldType(FieldType);
  FieldNo = n;
  // Offset and stored size describe a record buffer; an operator's column is read by FieldNo
  // alone.
  FieldOffset = 0;
  data_size_ = 0;
  AO = op;
  return true;
}

void TSDBExprNodeField::BindToCursor(TSDBLocalCursor* cursor, ISDBAO* op,
                                     TSDBLocalCursor* outer_cursor) {
  if (cursor == nullptr) SdbRaise(Err::kFieldBindWithoutCursor);
  // Only a binding for which this call brings a possible replacement is dropped, so an outer
  // reference can keep its operator or cursor when the matching argument is null.
  if (op != nullptr) AO = nullptr;
  if (outer_cursor != nullptr) Cursor = nullptr;
  int32_t field_no = -1;
  if (IsOuter) {
    // For an outer reference the outer cursor goes before the operator, and the inner cursor is
    // not searched at all.
    if (FindOuterFieldInCursor(outer_cursor, field_no)) {
      AO = nullptr;
      TakeCursorField(outer_cursor, field_no);
    } else if (op != nullptr && BindToAOColumn(op)) {
      Cursor = nullptr;
      RecordBuffer = nullptr;
    }
    return;  // an outer reference found nowhere stays unbound
  }
  AO = nullptr;
  Cursor = nullptr;
  // The inner cursor hides a field of the same name in the outer one. This first lookup ignores
  // the qualifier, while the outer lookup checks it.
  if (FindFieldInCursor(cursor, field_no)) {
    TakeCursorField(cursor, field_no);
  } else if (FindOuterFieldInCursor(outer_cursor, field_no)) {
    TakeCursorField(outer_cursor, field_no);
  } else {
    SdbRaiseFmt(Err::kFieldNotFound, "Field '%s' not found", {FieldName});
  }
}

void TSDBExprNodeField::BindToAO(ISDBAO* first, ISDBAO* second, TSDBLocalCursor* cursor) {
  // Everything is cleared first, so that the test at the end sees only what this call has bound.
  Cursor = nullptr;
  RecordBuffer = nullptr;
  AO = nullptr;
  if (first != nullptr && BindToAOColumn(first)) return;
  if (second != nullptr && BindToAOColumn(second)) return;
  // The cursor is passed twice: the first argument must not be null, and an outer reference is
  // searched only in the last one.
  if (IsOuter && cursor != nullptr) BindToCursor(cursor, second, cursor);
  if (AO == nullptr && Cursor == nullptr)
    SdbRaiseFmt(Err::kOperatorFieldNotFound, "Field '%s' not found", {Qualifier + "." + FieldName});
}

void TSDBExprNodeField::SetRecordBuffer(uint8_t* buffer, bool outer) {
  // An expression can be given inner and outer buffers in turn; each field takes only the buffer
  // of its own scope.
  if (outer == IsOuter) RecordBuffer = buffer;
}

TSDBAdvancedFieldType TSDBExprNodeField::GetDataType() {
  if (FieldType == TSDBAdvancedFieldType::kUnknown) SdbRaise(Err::kFieldTypeUnknown);
  return FieldType;
}

bool TSDBExprNodeField::CanEvaluateIn(ISDBAO* op, ISDBAO* second, TSDBLocalCursor* cursor) {
  // The test also changes the node: a match in the first operator leaves the field inner, a match
  // in the second operator or the cursor makes it outer, and a failure leaves it inner.
  IsOuter = false;
  if (op != nullptr && FindInOperator(op, nullptr) == 1) return true;
  int32_t field_no = -1;
  if ((second != nullptr && FindInOperator(second, nullptr) == 1) ||
      FindOuterFieldInCursor(cursor, field_no)) {
    IsOuter = true;
    return true;
  }
  return false;
}

void TSDBExprNodeField::ResolveSelectAliases(const std::vector<TSDBSelectListItem>& items,
                                             int32_t highest_index, bool columns_first) {
  // A qualified name is a column of that table (l.h_id), whatever an item shows under h_id.
  if (!Qualifier.empty()) return;
  // Of two items with the alias the later one wins.
  const TSDBSelectListItem* target = nullptr;
  bool computed = false;
  // The bound is clipped to the list: with 3 items and a highest index of 5 the last one examined
  // is 2, and an empty list gives -1, so the loop does not run.
  const int32_t last = std::min(highest_index, static_cast<int32_t>(items.size()) - 1);
  for (int32_t i = 0; i <= last; ++i) {
    const TSDBSelectListItem& item = items[static_cast<size_t>(i)];
    if (item.Alias.empty() || !SameUpper(FieldName, item.Alias)) continue;
    if (item.IsExpression)
      computed = true;
    else
      target = &item;
  }
  // The field's own name stays in place here and the alias target is only noted beside it. A plain
  // column item takes precedence over a computed one with the same alias, wherever they stand in
  // the list.
  if (columns_first && (target != nullptr || computed)) {
    HasAliasTarget = true;
    AliasQualifier = target != nullptr ? target->TableName : std::string();
    AliasFieldName = target != nullptr ? target->ColumnName : std::string();
    return;
  }
  // An alias that names only computed items has no column to put in its place, so the name stays.
  if (target == nullptr) return;
  // From here on the node stands for the real column: with "h_id AS k", a reference to k is bound
  // as h_id of that item's table.
  FieldName = target->ColumnName;
  Qualifier = target->TableName;
}

}  // namespace sdb
