// TSDBExprNodeField: a reference to one column, bound either to a local cursor (filters,
// locates, statements over one table: the value is read from a record buffer of the cursor's
// layout) or to a relational operator's result field (the value is the operator's, for its
// current row).
//
// Reading from a record buffer copies nothing: the value points into the buffer, which must
// stay unchanged while the value is used.  A text's value is as long as the text (up to its
// terminator), not as the column.  A NULL flag gives NULL whatever the type; a MEMO
// column is read whole through a stream of the cursor's table data; BLOB and WIDEMEMO columns
// give their in-record reference bytes.
//
// An outer reference (IsOuter) names a column of an enclosing query (a correlated subquery):
// CanEvaluateIn sets the flag, and the binding slots then look for the name in the outer
// cursor or operator.  A qualifier matches only its own table: an outer cursor has the field
// only when the qualifier is empty or names the cursor's table or alias.
//
// Errors: kFieldNotFound (an unknown name bound to a cursor, also at creation); kFieldNotBound
// (evaluated while unbound); kOperatorFieldNotFound (no operator has the name);
// kFieldBindWithoutCursor (BindToCursor without a cursor); kFieldTypeUnknown;
// kMemoStreamUnavailable when the table gives no stream for a MEMO column, and the table's
// own errors reading one.
// Reading a MEMO column takes the table data's lock through the stream, as any large-field read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBExprNodeField : public TSDBExprNode {
 public:
  // Binds to `cursor` at once when one is given (so an unknown name raises kFieldNotFound here).
  TSDBExprNodeField(TSDBLocalCursor* cursor, std::string_view qualifier, std::string_view name,
                    bool case_insensitive = true, bool partial_compare = false);

  TSDBVariant& GetValue() override;
  TSDBExprNodeField* AsField() override { return this; }
  void BindToAO(ISDBAO* first, ISDBAO* second, TSDBLocalCursor* cursor) override;
  void BindToCursor(TSDBLocalCursor* cursor, ISDBAO* op, TSDBLocalCursor* outer_cursor) override;
  void SetRecordBuffer(uint8_t* buffer, bool outer) override;
  TSDBAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override { return FieldSize; }
  bool CanEvaluateIn(ISDBAO* op, ISDBAO* second, TSDBLocalCursor* cursor) override;
  void ResolveSelectAliases(const std::vector<TSDBSelectListItem>& items, int32_t highest_index,
                            bool columns_first) override;

  // The table field number of FieldName in `cursor`: its table fields by name, else its
  // visible fields (whose names a projection may have changed) translated to the table field
  // they show.  False without a cursor or a match.
  bool FindFieldInCursor(TSDBLocalCursor* cursor, int32_t& field_no) const;
  // FindFieldInCursor for a cursor of an enclosing query's row: a qualifier must name the
  // cursor's table or its alias (TableAlias), so that a column of another table of the same
  // name is not taken for it.
  bool FindOuterFieldInCursor(TSDBLocalCursor* cursor, int32_t& field_no) const;
  // Binds to the one result field of `op` matching FieldName and Qualifier; false when none
  // or several match.
  bool BindToAOColumn(ISDBAO* op);
  // op->FindFields for this name, the input's columns first when ReadsInputColumn.
  int32_t FindInOperator(ISDBAO* op, std::vector<int32_t>* positions) const;

  // The value of an 8-bit text column (kString) where it lies in the bound record buffer, up to
  // its terminator, as GetValue would give it but without setting Value; `null` := whether it
  // is NULL.  False when the node reads no record buffer or the column holds another type.
  bool StoredText(std::string_view& text, bool& null) const;

  TSDBLocalCursor* Cursor = nullptr;  // the cursor the field was found in (borrowed)
  ISDBAO* AO = nullptr;               // the operator the field was found in (borrowed)
  uint8_t* RecordBuffer = nullptr;    // the record read from (borrowed; cursor binding only)
  std::string Qualifier;              // table name or alias before the dot; empty when none
  std::string FieldName;
  int32_t FieldNo = -1;     // table field number in the cursor, or result field of the operator
  int32_t FieldOffset = 0;  // data offset in a record buffer (0 for operator fields)
  TSDBAdvancedFieldType FieldType = TSDBAdvancedFieldType::kUnknown;
  TSDBBaseFieldType BaseType = TSDBBaseFieldType::kUnknown;
  int32_t FieldSize = 0;       // declared size (characters of a text)
  int32_t FieldExtraSize = 0;  // the operator field's second size figure
  bool IsOuter = false;        // a reference to the enclosing query's row
  // A name that is also a select item's alias, noted by ResolveSelectAliases with
  // `columns_first`; the plain item's column (empty for a computed item), which the name
  // means only where the tables have no column of the name (TSDBExpression::
  // SettleSelectAliases).
  bool HasAliasTarget = false;
  std::string AliasQualifier;
  std::string AliasFieldName;
  // The name is the input's column, looked up before what an operator's select list shows
  // under it (ISDBAO::ReadInputColumnsFirst): WHERE h_id beside l.qty AS h_id.
  bool ReadsInputColumn = false;

 private:
  // Takes column `field_no` of `cursor` (definitions and current record buffer).
  void TakeCursorField(TSDBLocalCursor* cursor, int32_t field_no);
  // The whole MEMO value of the buffer's column as an 8-bit text.
  void ReadMemo();
  // Bytes of the column's value in RecordBuffer: a text up to and with its terminator, any
  // other type its whole data.
  int32_t TextSize() const;

  int32_t data_size_ = 0;  // bytes of the column in a record buffer
};

}  // namespace sdb
