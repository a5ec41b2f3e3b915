#include "engine/sql/expr/expr_node_boolean.h"

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/platform/codepage.h"
#include "engine/platform/collation.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/like_match.h"
#include "engine/storage/core/meta_object_def.h"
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
      const TSDBTruth answer = subquery->In(tested);
      if (answer != TSDBTruth::kUnknown) Value.SetAsBoolean(answer == TSDBTruth::kTrue);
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
  // Each operand's value is its own node's and stays as it is while the others are evaluated
  // (a field's value points into the record, which they do not move): no copies.
  const TSDBVariant& tested = Operands[0]->GetValue();
  const TSDBVariant& low = Operands[1]->GetValue();
  const TSDBVariant& high = Operands[2]->GetValue();
  if (tested.IsNull() || low.IsNull() || high.IsNull()) return;
  const TSDBCompareResult above = tested.Compare(low, true, true, false);
  const TSDBCompareResult below = tested.Compare(high, true, true, false);
  Value.SetAsBoolean((above == kCompareEqual || above == kCompareGreater) &&
                     (below == kCompareEqual || below == kCompareLess));
}

void TSDBExprNodeBoolean::EvaluateLike() {
  // A text column tested against an 8-bit pattern (a filter's LIKE, record after record): the
  // pattern is matched against the record's bytes where they lie, no value made of them.
  // A field node has no further kinds: its exact type tells (cheaper than a cast per record).
  const TSDBExprNode& tested = *Operands[0];
  const auto* column = typeid(tested) == typeid(TSDBExprNodeField)
                           ? static_cast<const TSDBExprNodeField*>(&tested)
                           : nullptr;
  std::string_view stored;
  bool stored_null = false;
  if (column != nullptr && column->StoredText(stored, stored_null)) {
    const TSDBVariant& pattern = Operands[1]->GetValue();
    if (stored_null || pattern.IsNull()) return;
    if (pattern.Type() == TSDBBaseFieldType::kString) {
      Value.SetAsBoolean(LikeMatch(stored, pattern.StringView(), CaseInsensitive));
      return;
    }
    EvaluateLikeValues(Operands[0]->GetValue(), pattern);
    return;
  }
  const TSDBVariant& text = Operands[0]->GetValue();
  EvaluateLikeValues(text, Operands[1]->GetValue());
}

void TSDBExprNodeBoolean::EvaluateLikeValues(const TSDBVariant& text, const TSDBVariant& pattern) {
  if (text.IsNull() || pattern.IsNull()) return;
  const TSDBBaseFieldType common = CommonBaseType(text.Type(), pattern.Type(), false);
  if (!IsStringType(common))
    SdbRaiseFmt(Err::kLikeNotString, "Not string argument in function '%s'", {"LIKE"});
  if (IsWideBaseType(common)) {
    Value.SetAsBoolean(
        LikeMatchWide(text.GetAsWideString(), pattern.GetAsWideString(), CaseInsensitive));
  } else if (text.Type() == TSDBBaseFieldType::kString &&
             pattern.Type() == TSDBBaseFieldType::kString) {
    // Both already 8-bit text (a field against a parameter, row after row): read in place.
    Value.SetAsBoolean(LikeMatch(text.StringView(), pattern.StringView(), CaseInsensitive));
  } else {
    Value.SetAsBoolean(LikeMatch(text.GetAsString(), pattern.GetAsString(), CaseInsensitive));
  }
}

TSDBExprNodeField* TSDBExprNodeBoolean::NullTestField() const {
  if (!IsNullTest() || Operands.empty() || !IsOwnField(Operands[0].get())) return nullptr;
  return static_cast<TSDBExprNodeField*>(Operands[0].get());
}

bool TSDBExprNodeBoolean::CanUseIndex(int32_t column_position, TSDBScanComparison previous_condition,
                                      int32_t session_id, const TSDBIndexDef& index_def) {
  if (OperatorCode == C::kBetween) {
    // Only the first column: a range is no equality that a further column could extend.
    TSDBExprNodeField* field = BetweenField();
    if (field == nullptr || column_position != 0 || index_def.GetColumnCount() == 0) return false;
    const TSDBIndexColumn& column = index_def.GetColumn(0);
    if (!SameNameIgnoreCase(field->FieldName, column.FieldName)) return false;
    if (index_def.Temporary && index_def.OwnerSessionID != session_id) return false;
    // BETWEEN ignores case.  An index that keeps case has its texts in an order that refines
    // the case-ignoring one, so a range there holds the same texts when case cannot matter
    // for either bound (no other text equals it ignoring case): dates and codes of digits.
    const bool case_kept = IsStringType(field->BaseType) && column.CaseInsensitive == 0;
    try {
      return BoundKeepsIndexOrder(*field, *Operands[1], case_kept) &&
             BoundKeepsIndexOrder(*field, *Operands[2], case_kept);
    } catch (const ESDBException&) {
      return false;  // a bound cannot be had now; the per-record test will say why
    }
  }
  if (OperatorCode == C::kLike) {
    // The texts with the pattern's prefix lie in one range of the first key column's order,
    // whatever its direction and case rule; no further column can extend a range.
    std::string prefix;
    TSDBExprNodeField* field = LikePrefixField(prefix);
    if (field == nullptr || column_position != 0 || index_def.GetColumnCount() == 0) return false;
    if (!SameNameIgnoreCase(field->FieldName, index_def.GetColumn(0).FieldName)) return false;
    return !index_def.Temporary || index_def.OwnerSessionID == session_id;
  }
  TSDBExprNodeField* field = NullTestField();
  if (field == nullptr) return false;
  if (column_position < 0 || column_position >= index_def.GetColumnCount()) return false;
  if (!SameNameIgnoreCase(field->FieldName, index_def.GetColumn(column_position).FieldName))
    return false;
  if (column_position == 0)
    return !index_def.Temporary || index_def.OwnerSessionID == session_id;
  return OperatorCode == C::kIsNull && previous_condition == scEqual;
}

TSDBExprNodeField* TSDBExprNodeBoolean::BetweenField() const {
  if (OperatorCode != C::kBetween || Operands.size() != 3 || !IsOwnField(Operands[0].get()) ||
      !IsValueOperand(Operands[1].get()) || !IsValueOperand(Operands[2].get()))
    return nullptr;
  return static_cast<TSDBExprNodeField*>(Operands[0].get());
}

bool TSDBExprNodeBoolean::BoundKeepsIndexOrder(const TSDBExprNodeField& field,
                                               TSDBExprNode& bound, bool case_kept) {
  const TSDBVariant& value = bound.GetValue();
  if (value.IsNull()) return true;  // BETWEEN is then NULL: the range may hold anything
  if (case_kept && (!value.IsString() || value.IsWideString() ||
                    !platform::CaseCannotMatter(value.GetAsString())))
    return false;
  const TSDBBaseFieldType type = field.BaseType;
  if (IsBlobBaseType(type) || value.IsBlob()) return false;
  if (IsStringType(type)) {
    // Texts of one width are compared where they lie, as the index compares its keys; a
    // bound longer than the column would be cut short in the key.
    if (!value.IsString() || IsNarrowBaseType(value.Type()) != IsNarrowBaseType(type))
      return false;
    if (field.FieldSize < bound.GetDataSize()) return false;
  } else if (CommonBaseType(type, value.Type(), true) != type) {
    return false;  // compared in another type, whose order the index does not keep
  }
  // The key must be the bound itself, not a rounded or cut copy.
  TSDBVariant key;
  key.Assign(value, true);
  key.CastTo(type);
  return key.Compare(value, true, false, false) == kCompareEqual;
}

void TSDBExprNodeBoolean::AddScanCondition(TSDBScanSearchConditionArray& conditions,
                                           const TSDBIndexDef& index_def,
                                           ISDBExpression* expression) {
  if (OperatorCode == C::kBetween) {
    AddBetweenConditions(conditions, index_def, expression);
    return;
  }
  if (OperatorCode == C::kLike) {
    AddLikeConditions(conditions, index_def, expression);
    return;
  }
  TSDBExprNodeField* field = NullTestField();
  if (field == nullptr || field->Cursor == nullptr) SdbRaise(Err::kScanNullFieldNotBound);
  if (index_def.GetColumnCount() == 0) SdbRaise(Err::kScanNullIndexNoColumns);
  TSDBLocalCursor& cursor = *field->Cursor;
  // IS NOT NULL: every key beyond the NULL key, in the column's direction.
  const TSDBScanComparison comparison = OperatorCode == C::kIsNull               ? scEqual
                             : index_def.GetColumn(0).Descending != 0 ? scLess
                                                                      : scGreater;
  auto condition = std::make_unique<TSDBScanSearchCondition>();
  InitScanCondition(*condition, cursor, index_def, comparison);
  AddKeyValue(TSDBVariant(), cursor, *condition, expression, field->FieldNo);
  conditions.AddOwned(std::move(condition));
}

void TSDBExprNodeBoolean::AddBetweenConditions(TSDBScanSearchConditionArray& conditions,
                                               const TSDBIndexDef& index_def,
                                               ISDBExpression* expression) {
  TSDBExprNodeField* field = BetweenField();
  if (field == nullptr) SdbRaise(Err::kScanOperandsMissing);
  if (field->Cursor == nullptr) SdbRaise(Err::kScanFieldNotBound);
  if (index_def.GetColumnCount() == 0) SdbRaise(Err::kScanIndexNoColumns);
  TSDBLocalCursor& cursor = *field->Cursor;
  const bool descending = index_def.GetColumn(0).Descending != 0;
  // The two bounds, in the order of the index keys: the pair the search takes as one range.
  // Neither records this node: the range may hold more than BETWEEN accepts (a NULL bound,
  // texts equal but for case) and a search may use one bound alone, so the node stays in the
  // expression and still tests every record the range yields.
  const std::pair<int, TSDBScanComparison> bounds[2] = {
      {1, descending ? scLessOrEqual : scGreaterOrEqual},
      {2, descending ? scGreaterOrEqual : scLessOrEqual}};
  for (const auto& [operand, comparison] : bounds) {
    auto condition = std::make_unique<TSDBScanSearchCondition>();
    InitScanCondition(*condition, cursor, index_def, comparison);
    AddKeyValue(Operands[static_cast<size_t>(operand)]->GetValue(), cursor, *condition, expression,
                field->FieldNo, false);
    conditions.AddOwned(std::move(condition));
  }
}

TSDBExprNodeField* TSDBExprNodeBoolean::LikePrefixField(std::string& prefix) {
  if (OperatorCode != C::kLike || Operands.size() != 2 || !IsOwnField(Operands[0].get()) ||
      !IsValueOperand(Operands[1].get()))
    return nullptr;
  auto* field = static_cast<TSDBExprNodeField*>(Operands[0].get());
  if (!IsStringType(field->BaseType) || IsWideBaseType(field->BaseType)) return nullptr;
  try {
    const TSDBVariant& pattern = Operands[1]->GetValue();
    if (pattern.IsNull() || !pattern.IsString() || pattern.IsWideString()) return nullptr;
    const std::string text = pattern.GetAsString();
    prefix = text.substr(0, text.find_first_of("%_"));
  } catch (const ESDBException&) {
    return nullptr;  // the pattern cannot be had now; the per-record test will say why
  }
  if (static_cast<int32_t>(prefix.size()) > field->FieldSize || prefix.find('\0') != std::string::npos ||
      !platform::PrefixKeepsRange(prefix))
    return nullptr;
  return field;
}

void TSDBExprNodeBoolean::AddLikeConditions(TSDBScanSearchConditionArray& conditions,
                                            const TSDBIndexDef& index_def,
                                            ISDBExpression* expression) {
  std::string prefix;
  TSDBExprNodeField* field = LikePrefixField(prefix);
  if (field == nullptr) SdbRaise(Err::kScanOperandsMissing);
  if (field->Cursor == nullptr) SdbRaise(Err::kScanFieldNotBound);
  if (index_def.GetColumnCount() == 0) SdbRaise(Err::kScanIndexNoColumns);
  TSDBLocalCursor& cursor = *field->Cursor;
  const bool descending = index_def.GetColumn(0).Descending != 0;
  // Neither bound records this node: the range holds texts LIKE refuses, so the node stays in
  // the expression and tests every record the range yields.
  TSDBVariant low, high;
  LikeRangeBounds(prefix, *field, low, high);
  const std::pair<const TSDBVariant*, TSDBScanComparison> bounds[2] = {
      {&low, descending ? scLessOrEqual : scGreaterOrEqual},
      {&high, descending ? scGreaterOrEqual : scLessOrEqual}};
  for (const auto& [key, comparison] : bounds) {
    auto condition = std::make_unique<TSDBScanSearchCondition>();
    InitScanCondition(*condition, cursor, index_def, comparison);
    AddKeyValue(*key, cursor, *condition, expression, field->FieldNo, false);
    conditions.AddOwned(std::move(condition));
  }
}

void TSDBExprNodeBoolean::LikeRangeBounds(const std::string& prefix,
                                          const TSDBExprNodeField& field, TSDBVariant& low,
                                          TSDBVariant& high) {
  LikeRangeBound(prefix, field, false, low);
  LikeRangeBound(prefix, field, true, high);
}

void TSDBExprNodeBoolean::LikeRangeBound(const std::string& prefix,
                                         const TSDBExprNodeField& field, bool high,
                                         TSDBVariant& bound) {
  // From the prefix itself to the prefix followed by the last character of the order up to
  // the column's size.
  if (!high) {
    bound.SetAsString(prefix);
    return;
  }
  std::string last = prefix;
  last.resize(static_cast<size_t>(std::max<int32_t>(field.FieldSize, 0)),
              platform::HighestCharA());
  bound.SetAsString(last);
}

void TSDBExprNodeBoolean::AppendLikeScanShape(std::vector<uintptr_t>& shape) {
  shape.push_back(reinterpret_cast<uintptr_t>(this));
  const bool pair = Operands.size() == 2;
  shape.push_back(reinterpret_cast<uintptr_t>(pair ? Operands[0].get() : nullptr));
  shape.push_back(reinterpret_cast<uintptr_t>(pair ? Operands[1].get() : nullptr));
  // CanUseIndex's part that reads the pattern: whether it has a prefix that keeps its range.
  std::string prefix;
  TSDBExprNodeField* field = LikePrefixField(prefix);
  shape.push_back(reinterpret_cast<uintptr_t>(field != nullptr ? field->Cursor : nullptr));
  shape.push_back(field != nullptr ? 1 : 0);
}

void TSDBExprNodeBoolean::RefillLikeKey(TSDBScanSearchCondition& condition,
                                        const TSDBIndexDef& index_def) {
  std::string prefix;
  TSDBExprNodeField* field = LikePrefixField(prefix);
  if (field == nullptr) SdbRaise(Err::kScanOperandsMissing);
  if (field->Cursor == nullptr) SdbRaise(Err::kScanFieldNotBound);
  if (index_def.GetColumnCount() == 0) SdbRaise(Err::kScanIndexNoColumns);
  const bool descending = index_def.GetColumn(0).Descending != 0;
  // The lower end is the bound AddLikeConditions gave its comparison in the column's direction.
  const bool is_low = condition.Comparison == (descending ? scLessOrEqual : scGreaterOrEqual);
  LikeRangeBound(prefix, *field, !is_low, like_bound_);
  WriteKeyValue(like_bound_, *field->Cursor, condition, field->FieldNo);
}

void TSDBExprNodeBoolean::ExtendScanCondition(TSDBScanSearchCondition& condition,
                                              const TSDBIndexDef&, ISDBExpression* expression) {
  TSDBExprNodeField* field = NullTestField();
  if (field == nullptr || field->Cursor == nullptr) return;
  AddKeyValue(TSDBVariant(), *field->Cursor, condition, expression, field->FieldNo);
}

}  // namespace sdb
