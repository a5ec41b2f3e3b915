/*
 * Evaluates a comparison for each record and, where one side is a field and the other a value,
 * turns it into a bound on an index scan. CanUseIndex decides for one index column at a time;
 * AddScanCondition then starts a scan condition with the first column and ExtendScanCondition adds
 * keys for later ones. RefillKeyValue rewrites the keys of a condition that is kept, and
 * AppendScanValueShape records what that reuse depends on. These steps pick their operands through
 * IndexField and IndexValue, so a change there affects all of them.
 */
#include "engine/sql/expr/expr_node_comparison.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/platform/codepage.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/relational_operator.h"
#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"
#include "engine/storage/table/scan_condition.h"

namespace sdb {

namespace {

using C = TSDBOperatorCode;

bool SameNameUpper(std::string_view a, std::string_view b) {
  return SameNameIgnoreCase(a, b);  // the ASCII letters' case only, without copies
}

// The scan comparison code (index key order) of a comparison with the field on the left.
TSDBScanComparison ScanComparison(C op, bool descending) {
  // In a descending column the larger keys come first, so "a > 5" covers the entries before 5 and
  // becomes scLess. Equality is the same in both directions.
  switch (op) {
    case C::kEqual:
      return scEqual;
    case C::kGreater:
      return descending ? scLess : scGreater;
    case C::kLess:
      return descending ? scGreater : scLess;
    case C::kGreaterOrEqual:
      return descending ? scLessOrEqual : scGreaterOrEqual;
    case C::kLessOrEqual:
      return descending ? scGreaterOrEqual : scLessOrEqual;
    default:
      return scNone;
  }
}

// Whether `value` goes into a column of base type `type` unchanged, so that an index key
// made from it bounds the same records the comparison selects.
bool FitsColumnUnchanged(const TSDBVariant& value, TSDBBaseFieldType type) {
  if (value.IsNull() || value.Type() == type) return true;
  // The value is converted and compared with its original: 2.0 passes for an INTEGER column, while
  // 1.5 fails, whether the conversion alters it or raises.
  try {
    TSDBVariant converted;
    converted.Assign(value, true);
    converted.CastTo(type);
    return converted.Compare(value, true, false, false) == kCompareEqual;
  } catch (const ESDBException&) {
    return false;
  }
}

}  // namespace

TSDBExprNodeComparison::TSDBExprNodeComparison(TSDBOperatorCode code, bool case_insensitive,
                                               bool partial_compare, bool keep_null_codes,
                                               std::unique_ptr<TSDBExprNode> left,
                                               std::unique_ptr<TSDBExprNode> right,
                                               TSDBQuantifier quantifier)
    : TSDBExprNode(code, case_insensitive, partial_compare, std::move(left), std::move(right)),
      KeepNullCodes(keep_null_codes),
      Quantifier(quantifier) {
  // Value gets its LOGICAL type once here, so that GetValue can overwrite the same block for each
  // record.
  Value.Clear(TSDBBaseFieldType::kLogical);
}

void TSDBExprNodeComparison::Prepare() {
  TSDBExprNodeField* field = nullptr;
  TSDBExprNodeConst* constant = nullptr;
  // Either operand order works, and a comparison lacking a field or a constant is left as it is.
  for (auto& operand : Operands) {
    if (!operand) continue;
    if (TSDBExprNodeField* f = operand->AsField())
      field = f;
    else if (TSDBExprNodeConst* k = operand->AsConst())
      constant = k;
  }
  if (field == nullptr || constant == nullptr) return;
  if (IsStringOrGuidAdvancedType(field->FieldType) && !IsWideAdvancedType(field->FieldType) &&
      IsWideAdvancedType(constant->GetDataType()))
    constant->Value.CastTo(TSDBBaseFieldType::kString);
  // A number that the numeric column's type holds exactly is compared in that type from the
  // start: the same outcome, without converting it again for every record.
  TSDBVariant& value = constant->Value;
  // The trial conversion runs only for a non-NULL number of another type. A constant 1.5 against
  // an INTEGER column keeps its type, since converting it would change which records match.
  if (IsNumericBaseType(field->BaseType) && value.IsNumeric() && !value.IsNull() &&
      value.Type() != field->BaseType && FitsColumnUnchanged(value, field->BaseType))
    value.CastTo(field->BaseType);
}

TSDBVariant& TSDBExprNodeComparison::GetValue() {
  if (!IsComparisonOperator(OperatorCode))
    SdbRaiseFmt(Err::kUnknownComparisonOperator, "Unknown operator: '%s'",
                {OperatorName(OperatorCode)});
  bool result = false;
  if (Quantifier != TSDBQuantifier::kNone) {
    // With a quantifier, operand 1 is used as a subquery and not through GetValue; the flag passed
    // on is true for ALL and false for ANY.
    auto* subquery = dynamic_cast<ISDBSubquery*>(Operands[1].get());
    if (subquery == nullptr)
      SdbRaiseFmt(Err::kSubqueryExpected, "Subquery expected for operator '%s'",
                  {OperatorName(OperatorCode)});
    result = subquery->Compare(OperatorCode, Quantifier == TSDBQuantifier::kAll,
                               Operands[0]->GetValue());
  } else {
    const TSDBVariant& left = Operands[0]->GetValue();
    const TSDBVariant& right = Operands[1]->GetValue();
    result = ComparisonHolds(
        OperatorCode, left.Compare(right, KeepNullCodes, CaseInsensitive, PartialCompare));
  }
  // The LOGICAL block of the last evaluation is written again in place.
  if (Value.Type() != TSDBBaseFieldType::kLogical) Value.Clear(TSDBBaseFieldType::kLogical);
  Value.SetAsBoolean(result);
  return Value;
}

TSDBExprNodeField* TSDBExprNodeComparison::IndexField() const {
  TSDBExprNodeField* found = nullptr;
  // The loop runs to the end, so when both sides are own fields the right one is returned.
  for (auto& operand : Operands)
    if (IsOwnField(operand.get())) found = static_cast<TSDBExprNodeField*>(operand.get());
  return found;
}

TSDBExprNode* TSDBExprNodeComparison::IndexValue() const {
  TSDBExprNode* found = nullptr;
  for (auto& operand : Operands)
    if (IsValueOperand(operand.get())) found = operand.get();
  return found;
}

TSDBOperatorCode TSDBExprNodeComparison::FieldSideOperator(const TSDBExprNodeField* field) const {
  return Operands.size() > 1 && Operands[1].get() == field ? MirrorComparison(OperatorCode)
                                                           : OperatorCode;
}

// The answer decides whether the scan may replace the per-record test. A false costs only that
// extra test, while a wrong true would let through records the comparison rejects.
bool TSDBExprNodeComparison::ScanIsExact(TSDBOperatorCode field_side,
                                         const TSDBVariant& key) const {
  if (!KeepNullCodes) return true;  // the index's order: NULL first and equal to NULL
  if (key.IsNull()) return false;   // the comparison accepts nothing; the range holds NULLs
  // NULL keys sort below every value, so a range below a bound holds them.
  return field_side != C::kLess && field_side != C::kLessOrEqual;
}

// Tests of names and flags come first, and the value itself is evaluated last, inside the try,
// because evaluation can raise.
bool TSDBExprNodeComparison::CanUseIndex(int32_t column_position, TSDBScanComparison previous_condition,
                                         int32_t session_id, const TSDBIndexDef& index_def) {
  if (Quantifier != TSDBQuantifier::kNone) return false;
  TSDBExprNodeField* field = IndexField();
  TSDBExprNode* value = IndexValue();
  if (field == nullptr || value == nullptr) return false;
  if (column_position < 0 || column_position >= index_def.GetColumnCount()) return false;
  const TSDBIndexColumn& column = index_def.GetColumn(column_position);
  if (!SameNameUpper(field->FieldName, column.FieldName)) return false;
  // Checking the owner at the first column is enough, since a later column is accepted only after
  // an equality on the one before it.
  if (column_position == 0 && index_def.Temporary && index_def.OwnerSessionID != session_id)
    return false;
  const bool text = IsStringType(field->BaseType);
  // The index orders its keys by its own case rule. If the comparison used the other rule, "abc"
  // and "ABC" would be equal for one and apart for the other, and the range would hold the wrong
  // records.
  if (text && (column.CaseInsensitive != 0) != CaseInsensitive) return false;
  // A partial comparison also accepts longer texts that begin with the value, which a single key
  // does not bound.
  if (PartialCompare) return false;
  const TSDBOperatorCode op = FieldSideOperator(field);
  // "<>" accepts the keys on both sides of the value, which is not one continuous range.
  if (!IsComparisonOperator(op) || op == C::kNotEqual) return false;
  // A text that may be longer than the column is refused here, before a key that does not fit is
  // written.
  if (text && field->FieldSize < value->GetDataSize()) return false;
  // A further column narrows the range only while the columns before it are fixed. With an index
  // on (a, b), "a = 1 AND b = 2" uses both columns, but "a = 1 AND b > 2" uses only a.
  if (column_position > 0 && (previous_condition != scEqual || op != C::kEqual)) return false;
  try {
    return FitsColumnUnchanged(value->GetValue(), field->BaseType);
  } catch (const ESDBException&) {
    return false;  // the value cannot be had now; the per-record test will say why
  }
}

void TSDBExprNodeComparison::AddScanCondition(TSDBScanSearchConditionArray& conditions,
                                              const TSDBIndexDef& index_def,
                                              ISDBExpression* expression) {
  TSDBExprNodeField* field = IndexField();
  TSDBExprNode* value = IndexValue();
  if (field == nullptr || value == nullptr) SdbRaise(Err::kScanOperandsMissing);
  if (field->Cursor == nullptr) SdbRaise(Err::kScanFieldNotBound);
  if (index_def.GetColumnCount() == 0) SdbRaise(Err::kScanIndexNoColumns);
  const TSDBOperatorCode op = FieldSideOperator(field);
  TSDBLocalCursor& cursor = *field->Cursor;
  auto condition = std::make_unique<TSDBScanSearchCondition>();
  // The condition begins at the first index column, so that column's direction decides the scan
  // code.
  InitScanCondition(*condition, cursor, index_def,
                    ScanComparison(op, index_def.GetColumn(0).Descending != 0));
  const TSDBVariant& key = value->GetValue();
  AddKeyValue(key, cursor, *condition, expression, field->FieldNo, ScanIsExact(op, key));
  // The array takes ownership only now; if reading or writing the key raises, the unique_ptr frees
  // the unfinished condition.
  conditions.AddOwned(std::move(condition));
}

void TSDBExprNodeComparison::ExtendScanCondition(TSDBScanSearchCondition& condition,
                                                 const TSDBIndexDef&, ISDBExpression* expression) {
  TSDBExprNodeField* field = IndexField();
  TSDBExprNode* value = IndexValue();
  if (field == nullptr || value == nullptr || field->Cursor == nullptr) return;
  const TSDBVariant& key = value->GetValue();
  // No scan code is set here: CanUseIndex admits only equality beyond the first column, so the
  // code already in the condition still holds.
  AddKeyValue(key, *field->Cursor, condition, expression, field->FieldNo,
              ScanIsExact(FieldSideOperator(field), key));
}

void TSDBExprNodeComparison::AppendScanValueShape(std::vector<uintptr_t>& shape) const {
  TSDBExprNodeField* field = IndexField();
  TSDBExprNode* value = IndexValue();
  // Node and cursor addresses serve as identities, so rebinding the field to another cursor
  // changes the shape.
  shape.push_back(reinterpret_cast<uintptr_t>(this));
  shape.push_back(reinterpret_cast<uintptr_t>(field));
  shape.push_back(reinterpret_cast<uintptr_t>(value));
  if (field == nullptr || value == nullptr) return;
  shape.push_back(reinterpret_cast<uintptr_t>(field->Cursor));
  // The parts of CanUseIndex and ScanIsExact that read the value.
  uintptr_t facts = 0;
  try {
    // The bits are 1 for a size that fits, 2 for a type that fits, 4 for NULL and 8 for a failed
    // evaluation. For an INTEGER column, 5 gives 3, 1.5 gives 1 and NULL gives 7, because NULL
    // counts as fitting.
    if (!(IsStringType(field->BaseType) && field->FieldSize < value->GetDataSize())) facts |= 1;
    const TSDBVariant& key = value->GetValue();
    if (FitsColumnUnchanged(key, field->BaseType)) facts |= 2;
    if (key.IsNull()) facts |= 4;
  } catch (const ESDBException&) {
    facts |= 8;
  }
  shape.push_back(facts);
}

void TSDBExprNodeComparison::RefillKeyValue(TSDBScanSearchCondition& condition) {
  TSDBExprNodeField* field = IndexField();
  TSDBExprNode* value = IndexValue();
  // This raises where ExtendScanCondition returns quietly, because skipping a key here would leave
  // the condition incomplete.
  if (field == nullptr || value == nullptr || field->Cursor == nullptr)
    SdbRaise(Err::kScanOperandsMissing);
  // The key goes in as the condition's next column, so comparisons must be refilled in the order
  // in which they were added.
  WriteKeyValue(value->GetValue(), *field->Cursor, condition, field->FieldNo);
}

bool TSDBExprNodeComparison::IsJoinEquality(ISDBAO* first, ISDBAO* second) {
  if (Quantifier != TSDBQuantifier::kNone || OperatorCode != C::kEqual || Operands.size() != 2 ||
      !IsOwnField(Operands[0].get()) || !IsOwnField(Operands[1].get()))
    return false;
  auto matches = [](ISDBAO* op, const TSDBExprNodeField& field) {
    // A missing operator counts as no match, so both operators are needed for a join equality.
    return op == nullptr ? 0
                         : op->FindFields(field.FieldName, field.Qualifier, false, nullptr, true);
  };
  const auto& left = static_cast<const TSDBExprNodeField&>(*Operands[0]);
  const auto& right = static_cast<const TSDBExprNodeField&>(*Operands[1]);
  const int32_t left_in_first = matches(first, left);
  const int32_t left_total = left_in_first + matches(second, left);
  // A name found in both operators, or twice in one, cannot be assigned to a side.
  if (left_total > 1)
    SdbRaiseFmt(Err::kJoinLeftFieldAmbiguous, "Ambiguous field reference to '%s'",
                {left.FieldName});
  const int32_t right_in_first = matches(first, right);
  const int32_t right_total = right_in_first + matches(second, right);
  if (right_total > 1)
    SdbRaiseFmt(Err::kJoinRightFieldAmbiguous, "Ambiguous field reference to '%s'",
                {right.FieldName});
  // Each field must be found once, and in different operators. For a.id = b.id the counts in the
  // first operator are 1 and 0, which passes; two columns of one operator give 1 and 1, which does
  // not.
  return left_total == 1 && right_total == 1 && (left_in_first == 1) != (right_in_first == 1);
}

}  // namespace sdb
