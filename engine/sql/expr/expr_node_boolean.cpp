#include "engine/sql/expr/expr_node_boolean.h"

#include <string>

#include "engine/access/local_cursor.h"
#include "engine/platform/codepage.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/like_match.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"
#include "engine/storage/core/value_conversion.h"
#include "engine/storage/table/scan_condition.h"

namespace sdb {

namespace {

using C = TSDBOperatorCode;

// Negates a LOGICAL result unless it is NULL.
void NegateUnlessNull(TSDBVariant& v) {
  if (!v.IsNull()) v.SetAsBoolean(!v.GetAsBoolean());
}

}  // namespace

ISDBSubquery* TSDBExprNodeBoolean::SubqueryOperand(int32_t index) const {
  auto* subquery = index < OperandCount() ? dynamic_cast<ISDBSubquery*>(Operand(index)) : nullptr;
  if (subquery == nullptr)
    SdbRaiseFmt(Err::kSubqueryExpected, "Subquery expected for operator '%s'",
                {OperatorName(OperatorCode)});
  return subquery;
}

TSDBVariant& TSDBExprNodeBoolean::GetValue() {
  // NULL until a branch sets it; the LOGICAL block of the last evaluation is written again in
  // place (a filter evaluates its conditions for every record a search reads).
  if (Value.Type() == TSDBBaseFieldType::kLogical)
    Value.SetNull();
  else
    Value.Clear(TSDBBaseFieldType::kLogical);
  switch (OperatorCode) {
    case C::kNot: {
      const TSDBVariant& x = Operands[0]->GetValue();
      if (!x.IsNull()) Value.SetAsBoolean(!x.GetAsBoolean());
      break;
    }
    case C::kAnd:
    case C::kOr:
      EvaluateAndOr(OperatorCode == C::kAnd);
      break;
    case C::kIn:
    case C::kNotIn:
      EvaluateIn();
      if (OperatorCode == C::kNotIn) NegateUnlessNull(Value);
      break;
    case C::kExists:
      Value.SetAsBoolean(SubqueryOperand(0)->Exists());
      break;
    case C::kBetween:
    case C::kNotBetween:
      EvaluateBetween();
      if (OperatorCode == C::kNotBetween) NegateUnlessNull(Value);
      break;
    case C::kLike:
    case C::kNotLike:
      EvaluateLike();
      if (OperatorCode == C::kNotLike) NegateUnlessNull(Value);
      break;
    case C::kIsNull:
      Value.SetAsBoolean(Operands[0]->GetValue().IsNull());
      break;
    case C::kIsNotNull:
      Value.SetAsBoolean(!Operands[0]->GetValue().IsNull());
      break;
    default:
      SdbRaiseFmt(Err::kUnknownConditionOperator, "Unknown operator: '%s'",
                  {OperatorName(OperatorCode)});
  }
  return Value;
}

void TSDBExprNodeBoolean::EvaluateAndOr(bool is_and) {
  // AND: false decides; OR: true decides.  NULL only remembers that the result is not known.
  bool unknown = false;
  for (auto& operand : Operands) {
    const TSDBVariant& x = operand->GetValue();
    if (x.IsNull()) {
      unknown = true;
      continue;
    }
    if (x.GetAsBoolean() != is_and) {
      Value.SetAsBoolean(!is_and);
      return;
    }
  }
  if (!unknown) Value.SetAsBoolean(is_and);
}

void TSDBExprNodeBoolean::EvaluateIn() {
  if (Operands.size() == 2) {
    if (auto* subquery = dynamic_cast<ISDBSubquery*>(Operands[1].get())) {
      TSDBVariant tested;
      tested.Assign(Operands[0]->GetValue(), true);
      Value.SetAsBoolean(subquery->In(tested));
      return;
    }
  }
  TSDBVariant tested;
  tested.Assign(Operands[0]->GetValue(), true);
  if (tested.IsNull()) return;
  for (size_t i = 1; i < Operands.size(); ++i) {
    if (tested.Compare(Operands[i]->GetValue(), true, true, false) == kCompareEqual) {
      Value.SetAsBoolean(true);
      return;
    }
  }
  Value.SetAsBoolean(false);
}

void TSDBExprNodeBoolean::EvaluateBetween() {
  TSDBVariant tested, low;
  tested.Assign(Operands[0]->GetValue(), true);
  low.Assign(Operands[1]->GetValue(), true);
  const TSDBVariant& high = Operands[2]->GetValue();
  if (tested.IsNull() || low.IsNull() || high.IsNull()) return;
  const int above = tested.Compare(low, true, true, false);
  const int below = tested.Compare(high, true, true, false);
  Value.SetAsBoolean((above == kCompareEqual || above == kCompareGreater) &&
                     (below == kCompareEqual || below == kCompareLess));
}

void TSDBExprNodeBoolean::EvaluateLike() {
  const TSDBVariant& text = Operands[0]->GetValue();
  const TSDBVariant& pattern = Operands[1]->GetValue();
  if (text.IsNull() || pattern.IsNull()) return;
  const TSDBBaseFieldType common = CommonBaseType(text.Type(), pattern.Type(), false);
  if (!IsStringType(common))
    SdbRaiseFmt(Err::kLikeNotString, "Not string argument in function '%s'", {"LIKE"});
  if (IsWideBaseType(common))
    Value.SetAsBoolean(
        LikeMatchWide(text.GetAsWideString(), pattern.GetAsWideString(), CaseInsensitive));
  else
    Value.SetAsBoolean(LikeMatch(text.GetAsString(), pattern.GetAsString(), CaseInsensitive));
}

TSDBExprNodeField* TSDBExprNodeBoolean::NullTestField() const {
  if (!IsNullTest() || Operands.empty() || !IsOwnField(Operands[0].get())) return nullptr;
  return static_cast<TSDBExprNodeField*>(Operands[0].get());
}

bool TSDBExprNodeBoolean::CanUseIndex(int32_t column_position, TSDBScanComparison previous_condition,
                                      int32_t session_id, const TSDBIndexDef& index_def) {
  TSDBExprNodeField* field = NullTestField();
  if (field == nullptr) return false;
  if (column_position < 0 || column_position >= index_def.GetColumnCount()) return false;
  if (platform::UpperCaseA(field->FieldName) !=
      platform::UpperCaseA(index_def.GetColumn(column_position).FieldName))
    return false;
  if (column_position == 0)
    return !index_def.Temporary || index_def.OwnerSessionID == session_id;
  return OperatorCode == C::kIsNull && previous_condition == scEqual;
}

void TSDBExprNodeBoolean::AddScanCondition(TSDBScanSearchConditionArray& conditions,
                                           const TSDBIndexDef& index_def,
                                           ISDBExpression* expression) {
  TSDBExprNodeField* field = NullTestField();
  if (field == nullptr || field->Cursor == nullptr)
    SdbRaise(Err::kScanNullFieldNotBound, "Pointer is nil");
  if (index_def.GetColumnCount() == 0)
    SdbRaise(Err::kScanNullIndexNoColumns, "Invalid index for search");
  TSDBLocalCursor& cursor = *field->Cursor;
  // IS NOT NULL: every key beyond the NULL key, in the column's direction.
  const TSDBScanComparison comparison = OperatorCode == C::kIsNull               ? scEqual
                             : index_def.GetColumn(0).Descending != 0 ? scLess
                                                                      : scGreater;
  TSDBScanSearchCondition condition;
  InitScanCondition(condition, cursor, index_def, comparison);
  AddKeyValue(TSDBVariant(), cursor, condition, expression, field->FieldNo);
  conditions.AddCondition(condition);
}

void TSDBExprNodeBoolean::ExtendScanCondition(TSDBScanSearchCondition& condition,
                                              const TSDBIndexDef&, ISDBExpression* expression) {
  TSDBExprNodeField* field = NullTestField();
  if (field == nullptr || field->Cursor == nullptr) return;
  AddKeyValue(TSDBVariant(), *field->Cursor, condition, expression, field->FieldNo);
}

}  // namespace sdb
