// TSDBExprNodeAggregated: SUM, AVG, MIN, MAX, COUNT and COUNT(*) over the rows of a group.
//
// The grouping operator calls ResetAggregate at the start of each group, Accumulate for each
// of its rows and GetValue for the group's result; no other operator can evaluate it
// (CanEvaluateIn).  NULL values are skipped: SUM, AVG, MIN and MAX over no non-NULL value are
// NULL, COUNT is 0.  Integer SUM and AVG add up as a LARGEINT, SUM's result type, and raise
// EIntOverflow rather than wrap; MIN and MAX compare text without regard to case.
//
// Errors: kSumNotNumeric / kAvgNotNumeric (SUM / AVG of a non-number),
// kUnknownAggregateOperator, EIntOverflow.
#pragma once

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBExprNodeAggregated : public TSDBExprNode {
 public:
  // COUNT(*) has no operand.
  TSDBExprNodeAggregated(TSDBOperatorCode code, bool case_insensitive, bool partial_compare,
                         std::unique_ptr<TSDBExprNode> operand, bool distinct = false);

  TSDBVariant& GetValue() override;
  bool IsAggregated() override { return true; }
  void ResetAggregate() override;
  void Accumulate() override;
  // Accumulate with `v` in place of the operand's value (a reader that has the row's value
  // without the operand's evaluation).
  void AccumulateValue(const TSDBVariant& v);
  // The state a run of Accumulate calls from a reset would leave, for a caller that added the
  // same values up itself with the same arithmetic: SUM's total, AVG's total and count (a NULL
  // total: no value), COUNT's count.  Raises kUnknownAggregateOperator for MIN and MAX.
  void SetFolded(const TSDBVariant& total, int32_t count);
  TSDBAdvancedFieldType GetDataType() override;
  // MIN and MAX: the argument's size (a text keeps its width); the base rule otherwise.
  int32_t GetDataSize() override;
  // Only a grouping operator evaluates aggregates.  The argument reads the grouping's input
  // columns by their names, before a result column shown under one (ReadInputColumnsFirst).
  bool CanEvaluateIn(ISDBAO* op, ISDBAO* second, TSDBLocalCursor* cursor) override;
  void BindToAO(ISDBAO* first, ISDBAO* second, TSDBLocalCursor* cursor) override;

  int32_t Count = 0;      // rows counted (COUNT, COUNT(*), AVG)
  bool Distinct = false;  // DISTINCT was written; the grouping operator applies it
  TSDBVariant Sum;        // AVG's running total
};

}  // namespace sdb
