/*
 * Folds the rows of a group into a running result, one value at a time, without keeping the rows.
 * SUM, MIN and MAX build their result directly in Value; AVG keeps Sum and Count, and the counting
 * operators keep Count, which GetValue turns into Value on request. ResetAggregate must precede
 * each group, or the previous group's state carries over. SetFolded can stand in for the
 * Accumulate calls when the totals are already known. The checking and binding methods make the
 * argument's names resolve against the grouping's input.
 */
#include "engine/sql/expr/expr_node_aggregated.h"

#include <string>

#include "engine/sql/expr/checked_arithmetic.h"
#include "engine/sql/expr/relational_operator.h"
#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/scope_exit.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"

namespace sdb {

TSDBExprNodeAggregated::TSDBExprNodeAggregated(TSDBOperatorCode code, bool case_insensitive,
                                               bool partial_compare,
                                               std::unique_ptr<TSDBExprNode> operand, bool distinct)
    : TSDBExprNode(code, case_insensitive, partial_compare, std::move(operand)),
      Distinct(distinct) {}

void TSDBExprNodeAggregated::ResetAggregate() {
  Count = 0;
  // A NULL Value is also how MIN and MAX recognise that no value has been taken yet.
  Value.Clear();
  Sum.Clear();
}

void TSDBExprNodeAggregated::Accumulate() {
  if (Operands.empty()) {
    // COUNT(*) has no operand to evaluate. The NULL passed here is still counted, because the
    // kCountAll case does not look at the value.
    AccumulateValue(TSDBVariant());
    return;
  }
  AccumulateValue(Operands[0]->GetValue());
}

void TSDBExprNodeAggregated::AccumulateValue(const TSDBVariant& v) {
  auto count_one = [this] {
    // Tested before the increment because overflow of a signed integer is undefined; the row after
    // number 2147483647 raises.
    if (Count == INT32_MAX) throw EIntOverflow();
    ++Count;
  };
  switch (OperatorCode) {
    case TSDBOperatorCode::kSum:
      // NULL leaves before the numeric test, so a NULL of a non-numeric type is skipped and does
      // not raise.
      if (v.IsNull()) return;
      if (!v.IsNumeric())
        SdbRaiseFmt(Err::kSumNotNumeric, "Not numeric argument in numeric operator '%s'", {"SUM"});
      AccumulateChecked(Value, v);
      return;
    case TSDBOperatorCode::kAvg:
      if (v.IsNull()) return;
      if (!v.IsNumeric())
        SdbRaiseFmt(Err::kAvgNotNumeric, "Not numeric argument in numeric operator '%s'", {"AVG"});
      AccumulateChecked(Sum, v);
      // Counted after the addition has succeeded, so Sum and Count cover the same rows.
      count_one();
      return;
    case TSDBOperatorCode::kMin:
    case TSDBOperatorCode::kMax: {
      // A NULL `v` may be assigned here, which leaves Value NULL and the next row still treated as
      // the first. MIN over NULL, 5, 3 holds NULL, then 5, then 3.
      if (Value.IsNull()) {
        Value.Assign(v, true);
        return;
      }
      if (v.IsNull()) return;
      // The new value is the left side, so kCompareLess means it is smaller than the current
      // result. Ties keep the earlier value: MIN over 'b' and then 'B' stays 'b'.
      const TSDBCompareResult r = v.Compare(Value, true, true, false);
      const TSDBCompareResult wanted =
          OperatorCode == TSDBOperatorCode::kMin ? kCompareLess : kCompareGreater;
      if (r == wanted) Value.Assign(v, true);
      return;
    }
    case TSDBOperatorCode::kCount:
      if (!v.IsNull()) count_one();
      return;
    case TSDBOperatorCode::kCountAll:
      count_one();
      return;
    default:
      SdbRaiseFmt(Err::kUnknownAggregateOperator, "Unknown operator: '%s'",
                  {std::string(OperatorName(OperatorCode))});
  }
}

// SUM ignores `count`, and the counting operators ignore `total`. For AVG a non-NULL total needs a
// count above zero, since GetValue divides by it.
void TSDBExprNodeAggregated::SetFolded(const TSDBVariant& total, int32_t count) {
  switch (OperatorCode) {
    case TSDBOperatorCode::kSum:
      Value.Assign(total, true);
      return;
    case TSDBOperatorCode::kAvg:
      Sum.Assign(total, true);
      Count = count;
      return;
    case TSDBOperatorCode::kCount:
    case TSDBOperatorCode::kCountAll:
      Count = count;
      return;
    default:
      SdbRaiseFmt(Err::kUnknownAggregateOperator, "Unknown operator: '%s'",
                  {std::string(OperatorName(OperatorCode))});
  }
}

TSDBVariant& TSDBExprNodeAggregated::GetValue() {
  switch (OperatorCode) {
    case TSDBOperatorCode::kAvg:
      // Sum and Count stay as they are, so reading twice gives the same value.
      Value.Clear(TSDBBaseFieldType::kFloat);
      // A NULL Sum leaves a NULL of type float and avoids dividing by a zero Count. The division
      // is done in double, so a Sum of 7 over 2 rows gives 3.5.
      if (!Sum.IsNull()) Value.SetAsDouble(Sum.GetAsDouble() / Count);
      break;
    case TSDBOperatorCode::kCount:
    case TSDBOperatorCode::kCountAll:
      Value.Clear(TSDBBaseFieldType::kInteger);
      Value.SetAsInteger(Count);
      break;
    // Value is the running state itself for SUM, MIN and MAX. A caller that changes it through the
    // returned reference changes what later rows are added to or compared with.
    default:
      break;
  }
  return Value;
}

int32_t TSDBExprNodeAggregated::GetDataSize() {
  if ((OperatorCode == TSDBOperatorCode::kMin || OperatorCode == TSDBOperatorCode::kMax) &&
      !Operands.empty())
    return Operands[0]->GetDataSize();
  // The base rule gives 0 here, since no aggregate operator is among those whose sizes it adds up.
  return TSDBExprNode::GetDataSize();
}

TSDBAdvancedFieldType TSDBExprNodeAggregated::GetDataType() {
  using AT = TSDBAdvancedFieldType;
  switch (OperatorCode) {
    case TSDBOperatorCode::kCount:
    case TSDBOperatorCode::kCountAll:
      return AT::kInteger;
    case TSDBOperatorCode::kAvg:
      return AT::kFloat;
    default:
      break;
  }
  // Has to follow the counting cases, because COUNT(*) has no operand and is still an integer.
  if (Operands.empty()) return AT::kUnknown;
  const AT t = Operands[0]->GetDataType();
  switch (OperatorCode) {
    case TSDBOperatorCode::kSum:
      return t == AT::kSingle || t == AT::kFloat || t == AT::kExtended || t == AT::kCurrency
                 ? t
                 : AT::kLargeInt;
    case TSDBOperatorCode::kMin:
    case TSDBOperatorCode::kMax:
      return t;
    default:
      return AT::kUnknown;
  }
}

bool TSDBExprNodeAggregated::CanEvaluateIn(ISDBAO* op, ISDBAO* second, TSDBLocalCursor* cursor) {
  if (op == nullptr || !op->IsGroupBy()) return false;
  // The call returns the former setting, and the scope guard puts it back on every way out,
  // including an exception from an operand.
  const bool before = op->ReadInputColumnsFirst(true);
  TScopeExit done([op, before] { op->ReadInputColumnsFirst(before); });
  return TSDBExprNode::CanEvaluateIn(op, second, cursor);
}

void TSDBExprNodeAggregated::BindToAO(ISDBAO* first, ISDBAO* second, TSDBLocalCursor* cursor) {
  // Unlike CanEvaluateIn, this does not refuse an operator that does no grouping; it binds the
  // argument in the ordinary way. For a grouping operator it uses the same switch, so names bind
  // to the columns that were checked.
  if (first == nullptr || !first->IsGroupBy()) {
    TSDBExprNode::BindToAO(first, second, cursor);
    return;
  }
  const bool before = first->ReadInputColumnsFirst(true);
  TScopeExit done([first, before] { first->ReadInputColumnsFirst(before); });
  TSDBExprNode::BindToAO(first, second, cursor);
}

}  // namespace sdb
