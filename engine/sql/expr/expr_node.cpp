/*
 * Gives expression tree nodes their default behaviour: a request made of a node is passed to its
 * operands in order, and questions about indexes and joins are answered with a refusal, so a node
 * class overrides just what differs. The second half builds index search keys. InitScanCondition
 * has to come first, because it supplies the key buffer and zeroes the field count; AddKeyValue
 * then runs once per key column and writes through WriteKeyValue. The constant node at the end
 * answers type and size from the value it holds.
 */
#include "engine/sql/expr/expr_node.h"

#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_conversion.h"
#include "engine/storage/table/scan_condition.h"

namespace sdb {

TSDBExprNode::TSDBExprNode(bool case_insensitive, bool partial_compare)
    : CaseInsensitive(case_insensitive), PartialCompare(partial_compare) {}

TSDBExprNode::TSDBExprNode(TSDBOperatorCode code, bool case_insensitive, bool partial_compare)
    : OperatorCode(code), CaseInsensitive(case_insensitive), PartialCompare(partial_compare) {}

TSDBExprNode::TSDBExprNode(TSDBOperatorCode code, bool case_insensitive, bool partial_compare,
                           std::unique_ptr<TSDBExprNode> first,
                           std::unique_ptr<TSDBExprNode> second,
                           std::unique_ptr<TSDBExprNode> third)
    : TSDBExprNode(code, case_insensitive, partial_compare) {
  // Skipping a null operand closes the gap: with a null first and a given second, the second
  // becomes Operand(0). A node class that reads operands by position must not rely on a null
  // keeping its place.
  if (first) Operands.push_back(std::move(first));
  if (second) Operands.push_back(std::move(second));
  if (third) Operands.push_back(std::move(third));
}

TSDBExprNode::~TSDBExprNode() {
  // The subtree is taken apart level by level into one list, so each node is destroyed with
  // no operands of its own and no destructor recurses.
  if (Operands.empty()) return;
  std::vector<std::unique_ptr<TSDBExprNode>> pending = std::move(Operands);
  while (!pending.empty()) {
    std::unique_ptr<TSDBExprNode> node = std::move(pending.back());
    pending.pop_back();
    // Taking the children out before the node dies is what stops the recursion. For a chain A, B,
    // C, destroying A lists B; taking B lists C, and B then dies with an empty list, so its own
    // destructor returns at once.
    for (auto& operand : node->Operands)
      if (operand) pending.push_back(std::move(operand));
    node->Operands.clear();
  }
}

TSDBExprNode* TSDBExprNode::AddOperand(std::unique_ptr<TSDBExprNode> node) {
  Operands.push_back(std::move(node));
  // The pointer is borrowed. It survives growth of the list, since the vector moves its owning
  // pointers and not the nodes, but it ends with the operand itself.
  return Operands.back().get();
}

void TSDBExprNode::Prepare() {
  for (auto& operand : Operands) operand->Prepare();
}

bool TSDBExprNode::IsAggregated() {
  for (auto& operand : Operands)
    if (operand->IsAggregated()) return true;
  return false;
}

void TSDBExprNode::ResetAggregate() {
  for (auto& operand : Operands) operand->ResetAggregate();
}

void TSDBExprNode::Accumulate() {
  for (auto& operand : Operands) operand->Accumulate();
}

void TSDBExprNode::BindToAO(ISDBAO* first, ISDBAO* second, TSDBLocalCursor* cursor) {
  for (auto& operand : Operands) operand->BindToAO(first, second, cursor);
}

void TSDBExprNode::BindToCursor(TSDBLocalCursor* cursor, ISDBAO* op,
                                TSDBLocalCursor* outer_cursor) {
  for (auto& operand : Operands) operand->BindToCursor(cursor, op, outer_cursor);
}

void TSDBExprNode::SetRecordBuffer(uint8_t* buffer, bool outer) {
  for (auto& operand : Operands) operand->SetRecordBuffer(buffer, outer);
}

TSDBAdvancedFieldType TSDBExprNode::GetDataType() {
  TSDBAdvancedFieldType type = TSDBAdvancedFieldType::kUnknown;
  for (size_t i = 0; i < Operands.size(); ++i) {
    const TSDBAdvancedFieldType t = Operands[i]->GetDataType();
    // The first operand's type is taken as it is, so the starting kUnknown never enters a
    // combination. Later types are folded in from left to right; a node without operands keeps
    // kUnknown and raises below.
    type = i == 0 ? t : CommonAdvancedType(type, t, false);
  }
  if (type == TSDBAdvancedFieldType::kUnknown) SdbRaise(Err::kCannotDetermineType);
  return type;
}

int32_t TSDBExprNode::GetDataSize() {
  // The operator is tested before the type because GetDataType can raise; other operators get 0
  // without that risk. For a text concatenation of operands sized 10 and 5 the answer is 15.
  if (OperatorCode != TSDBOperatorCode::kAdd && OperatorCode != TSDBOperatorCode::kConcat &&
      OperatorCode != TSDBOperatorCode::kCast)
    return 0;
  if (!IsStringType(AdvancedToBaseFieldType(GetDataType()))) return 0;
  int32_t size = 0;
  for (auto& operand : Operands) size += operand->GetDataSize();
  return size;
}

int32_t TSDBExprNode::GetExtraSize() { return 0; }

// A node without operands answers true, so a leaf class that reads fields has to override this.
bool TSDBExprNode::CanEvaluateIn(ISDBAO* op, ISDBAO* second, TSDBLocalCursor* cursor) {
  for (auto& operand : Operands)
    if (!operand->CanEvaluateIn(op, second, cursor)) return false;
  return true;
}

// The empty AddScanCondition and ExtendScanCondition below match this refusal. A class that
// answers true here must override them as well, or no key value is written for it.
bool TSDBExprNode::CanUseIndex(int32_t, TSDBScanComparison, int32_t, const TSDBIndexDef&) {
  return false;
}

void TSDBExprNode::AddScanCondition(TSDBScanSearchConditionArray&, const TSDBIndexDef&,
                                    ISDBExpression*) {}

void TSDBExprNode::ExtendScanCondition(TSDBScanSearchCondition&, const TSDBIndexDef&,
                                       ISDBExpression*) {}

bool TSDBExprNode::IsJoinEquality(ISDBAO*, ISDBAO*) { return false; }

void TSDBExprNode::ResolveSelectAliases(const std::vector<TSDBSelectListItem>& items,
                                        int32_t highest_index, bool columns_first) {
  for (auto& operand : Operands) operand->ResolveSelectAliases(items, highest_index, columns_first);
}

// The answer rests on the field's IsOuter flag, so it means something only once the reference has
// been resolved as inner or outer.
bool TSDBExprNode::IsOwnField(const TSDBExprNode* node) {
  const TSDBExprNodeField* field = node != nullptr ? node->AsField() : nullptr;
  return field != nullptr && !field->IsOuter;
}

// The test looks at the node itself and not below it: the constant 3 qualifies, while a sum of two
// constants does not, although its result is fixed too.
bool TSDBExprNode::IsValueOperand(const TSDBExprNode* node) {
  if (node == nullptr) return false;
  if (node->AsConst() != nullptr) return true;
  const TSDBExprNodeField* field = node->AsField();
  return field != nullptr && field->IsOuter;
}

void TSDBExprNode::AddKeyValue(const TSDBVariant& value, TSDBLocalCursor& cursor,
                               TSDBScanSearchCondition& condition, ISDBExpression* expression,
                               int32_t field_no, bool record) {
  // Writing comes first because it can raise; the lists then stay unchanged. KeyNodes gets an
  // entry even when `record` is false, whereas the two Replaced lists grow together, so equal
  // positions in them belong to the same test.
  WriteKeyValue(value, cursor, condition, field_no);
  condition.KeyNodes.push_back(this);
  if (!record) return;
  condition.ReplacedNodeOwners.push_back(expression);
  condition.ReplacedNodes.push_back(this);
}

void TSDBExprNode::WriteKeyValue(const TSDBVariant& value, TSDBLocalCursor& cursor,
                                 TSDBScanSearchCondition& condition, int32_t field_no) {
  // The field's setter converts its argument in place: a copy keeps the operand's own value
  // (a constant goes on being compared in its own type once the node is given back).  A NULL,
  // or a value of the field's own type, it leaves as it is: that one is written without a copy.
  const TSDBFieldDefs* defs = cursor.TableFieldDefs.get();
  // The range check guards GetItem. Without field definitions, or with a number outside them, a
  // non-NULL value takes the copying path.
  const bool unconverted =
      value.IsNull() || (defs != nullptr && field_no >= 0 && field_no < defs->GetCount() &&
                         defs->GetItem(field_no)->BaseType == value.Type());
  if (unconverted) {
    cursor.SetFieldValue(const_cast<TSDBVariant&>(value), field_no, true, condition.KeyBuffer);
  } else {
    TSDBVariant key;
    key.Assign(value, true);
    cursor.SetFieldValue(key, field_no, true, condition.KeyBuffer);
  }
  // Counted after the setter returns, so a write that raises is not included in the key's field
  // count.
  ++condition.KeyFieldCount;
}

// The buffer has the size of a whole record, since key values are written at their places in the
// record layout. The node lists that AddKeyValue appends to are not cleared here, so the condition
// passed in should be a new one.
void TSDBExprNode::InitScanCondition(TSDBScanSearchCondition& condition, TSDBLocalCursor& cursor,
                                     const TSDBIndexDef& index_def, TSDBScanComparison comparison) {
  condition.Comparison = comparison;
  condition.KeyBuffer = cursor.AllocRecordBuffer();
  condition.KeyBufferSize = cursor.RecordSize;
  condition.KeyFieldCount = 0;
  condition.IndexID = index_def.ObjectID;
  condition.Expression = nullptr;
  condition.FromExpression = 1;
}

// Read from the current Value, so a constant that is given another parameter value answers with
// the new value's type.
TSDBAdvancedFieldType TSDBExprNodeConst::GetDataType() {
  return BaseToAdvancedFieldType(Value.Type());
}

int32_t TSDBExprNodeConst::GetDataSize() {
  if (Value.IsNull() || !Value.IsString()) return 0;
  // Size includes the terminator, two bytes for wide text and one otherwise: a three-letter text
  // gives 4 - 1 = 3, or 8 - 2 = 6 when wide.
  return Value.Size() - (Value.IsWideString() ? 2 : 1);
}

}  // namespace sdb
