// TSDBExprNodeComparison: left op right for the six comparisons, or, with a quantifier, the
// left value against ALL or ANY (SOME) of a subquery's values.
//
// The result is a LOGICAL, never NULL.  With KeepNullCodes (every comparison of a parsed
// statement or filter) a NULL operand makes every operator false except "<>", which is true,
// also for NULL against NULL; without it (locate expressions) NULL sorts below every value and
// equals NULL.  Text compares by the engine locale, ignoring case when CaseInsensitive, only
// as far as the shorter text when PartialCompare.
//
// Index push-down: a comparison of a field of the scanned cursor with a constant (or an outer
// reference) can bound an index column.  The field may stand on either side: "5 > a" bounds a
// as "a < 5".  The comparison is recorded in the scan condition (so the scan replaces its
// per-record test) only where the index range holds exactly the records it accepts; where the
// range can hold more (NULL keys below an upper bound, a NULL key value under KeepNullCodes)
// it stays in the expression and is still tested.  A key value that the column's type cannot
// hold unchanged (1.5 against an INTEGER column) does not use the index at all.
//
// Errors: kUnknownComparisonOperator; kSubqueryExpected (a quantifier without a subquery
// operand); those of the typed comparison (incompatible types, a failed conversion); in
// push-down kScanFieldNotBound, kScanOperandsMissing, kScanIndexNoColumns, and a key that does
// not fit its column ("Buffer size exceeded"); in join-key extraction kJoinLeftFieldAmbiguous,
// kJoinRightFieldAmbiguous.
#pragma once

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBExprNodeField;

enum class TSDBQuantifier : uint8_t {
  kNone = 0,
  kAll = 1,
  kAny = 2,  // ANY or SOME
};

class TSDBExprNodeComparison : public TSDBExprNode {
 public:
  // REQUIRES: both operands; with a quantifier the right one is a subquery node.
  TSDBExprNodeComparison(TSDBOperatorCode code, bool case_insensitive, bool partial_compare,
                         bool keep_null_codes, std::unique_ptr<TSDBExprNode> left,
                         std::unique_ptr<TSDBExprNode> right,
                         TSDBQuantifier quantifier = TSDBQuantifier::kNone);

  // Against an 8-bit text column, a wide text constant becomes 8-bit text once; against a
  // numeric column, a numeric constant the column's type holds exactly takes that type (the
  // comparison's outcome is the same).  Does not walk the operands.
  void Prepare() override;
  TSDBExprNodeComparison* AsComparison() override { return this; }
  TSDBVariant& GetValue() override;
  bool CanUseIndex(int32_t column_position, TSDBScanComparison previous_condition, int32_t session_id,
                   const TSDBIndexDef& index_def) override;
  void AddScanCondition(TSDBScanSearchConditionArray& conditions, const TSDBIndexDef& index_def,
                        ISDBExpression* expression) override;
  void ExtendScanCondition(TSDBScanSearchCondition& condition, const TSDBIndexDef& index_def,
                           ISDBExpression* expression) override;
  bool IsJoinEquality(ISDBAO* first, ISDBAO* second) override;

  // For a search plan kept from one search to the next (TSDBExpression::ScanValueShape):
  // appends what decides this comparison's push-down and depends on more than the index
  // definitions: its field and value nodes, the field's cursor, and the current value's facts
  // (whether CanUseIndex could take it, whether it is NULL).
  void AppendScanValueShape(std::vector<uintptr_t>& shape) const;
  // Writes this comparison's current key value into `condition` as its next key column, as
  // AddScanCondition and ExtendScanCondition write it (recording nothing).
  void RefillKeyValue(TSDBScanSearchCondition& condition);

  bool KeepNullCodes = true;
  TSDBQuantifier Quantifier = TSDBQuantifier::kNone;

 private:
  // The last operand that is an own field / a value operand; null when there is none.
  TSDBExprNodeField* IndexField() const;
  TSDBExprNode* IndexValue() const;
  // The operator as it reads with the field on the left.
  TSDBOperatorCode FieldSideOperator(const TSDBExprNodeField* field) const;
  // Whether the index range for this comparison holds exactly the records it accepts.
  bool ScanIsExact(TSDBOperatorCode field_side, const TSDBVariant& key) const;
};

}  // namespace sdb
