// TSDBExprNodeBoolean: NOT, AND, OR, IN, EXISTS, BETWEEN, LIKE, IS NULL and their negations.
//
// Results are LOGICAL values and may be NULL (three-valued logic): NOT NULL is NULL; for AND
// false wins over NULL and NULL over true, for OR true wins over NULL and NULL over false, and
// both stop at the first operand that decides.  IN is NULL for a NULL value and otherwise true
// or false (a NULL item never matches); BETWEEN is NULL when any of its three values is; LIKE
// when either is.  IN and BETWEEN compare text without regard to case; LIKE ignores case only
// when CaseInsensitive (never for parsed LIKE nodes).  IS [NOT] NULL is never NULL.
//
// Operands: NOT [x]; AND, OR [x1 ... xn]; IN, NOT IN [v, e1 ... en] or [v, subquery]; EXISTS
// [subquery]; BETWEEN, NOT BETWEEN [v, low, high]; LIKE, NOT LIKE [v, pattern]; IS [NOT] NULL
// [x].
//
// Index push-down: IS NULL and IS NOT NULL on a field of the scanned cursor bound an index
// column by a NULL key (NULL sorts below every key).  BETWEEN on such a field with constant (or
// outer) bounds gives the first column of an index a lower and an upper bound, when the index
// keeps the order BETWEEN compares in: a text column by bounds of the column's width and length,
// in an index that ignores case or, when case cannot matter for either bound (no other text
// equals it ignoring case: digits and "/", see platform::CaseCannotMatter), in one that keeps
// it; other columns by bounds compared in the column's
// own type that it holds unchanged.  The node itself stays in the expression and tests each
// record of the range, so NULL, case and type rules stay exactly those of BETWEEN.
//
// Errors: kUnknownConditionOperator; kLikeNotString (LIKE on values without a common text
// type); kSubqueryExpected; those of the typed comparison and conversions; in push-down
// kScanNullFieldNotBound, kScanNullIndexNoColumns, and for BETWEEN those of a comparison
// (kScanOperandsMissing, kScanFieldNotBound, kScanIndexNoColumns).
#pragma once

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBExprNodeField;

class TSDBExprNodeBoolean : public TSDBExprNode {
 public:
  using TSDBExprNode::TSDBExprNode;

  TSDBExprNodeBoolean* AsBoolean() override { return this; }
  TSDBVariant& GetValue() override;
  bool CanUseIndex(int32_t column_position, TSDBScanComparison previous_condition, int32_t session_id,
                   const TSDBIndexDef& index_def) override;
  void AddScanCondition(TSDBScanSearchConditionArray& conditions, const TSDBIndexDef& index_def,
                        ISDBExpression* expression) override;
  void ExtendScanCondition(TSDBScanSearchCondition& condition, const TSDBIndexDef& index_def,
                           ISDBExpression* expression) override;

  // For a search plan kept from one search to the next (TSDBExpression::ScanValueShape), as
  // TSDBExprNodeComparison's: appends what decides a LIKE's push-down beyond the index
  // definitions (its nodes, the field's cursor and whether the pattern now has a usable
  // prefix).  LIKE only.
  void AppendLikeScanShape(std::vector<uintptr_t>& shape);
  // Writes the bound of the current pattern's prefix range that `condition` (made by
  // AddLikeConditions for `index_def`) stands for into its key, as AddLikeConditions writes it.
  void RefillLikeKey(TSDBScanSearchCondition& condition, const TSDBIndexDef& index_def);

 private:
  bool IsNullTest() const {
    return OperatorCode == TSDBOperatorCode::kIsNull ||
           OperatorCode == TSDBOperatorCode::kIsNotNull;
  }
  // The operand of IS [NOT] NULL when it is a field of the scanned cursor; else null.
  TSDBExprNodeField* NullTestField() const;
  // The tested field of a BETWEEN whose bounds are value operands; else null.
  TSDBExprNodeField* BetweenField() const;
  // Whether an index key made from `bound` orders records as BETWEEN compares `field` with it;
  // `case_kept`: the index column keeps case, so a text bound must be one case cannot matter
  // for.
  static bool BoundKeepsIndexOrder(const TSDBExprNodeField& field, TSDBExprNode& bound,
                                   bool case_kept);
  void AddBetweenConditions(TSDBScanSearchConditionArray& conditions,
                            const TSDBIndexDef& index_def, ISDBExpression* expression);
  // The tested field of a LIKE whose pattern, a value, begins with a fixed prefix (the text
  // before its first "%" or "_") that keeps every text beginning with it in one range of an
  // index (platform::PrefixKeepsRange), no longer than the field; `prefix` := it.  Else null.
  TSDBExprNodeField* LikePrefixField(std::string& prefix);
  void AddLikeConditions(TSDBScanSearchConditionArray& conditions, const TSDBIndexDef& index_def,
                         ISDBExpression* expression);
  // The two ends of the range of the texts beginning with `prefix` in `field`'s column.
  static void LikeRangeBounds(const std::string& prefix, const TSDBExprNodeField& field,
                              TSDBVariant& low, TSDBVariant& high);
  // One of them: the lower end (`high` false) or the upper one.
  static void LikeRangeBound(const std::string& prefix, const TSDBExprNodeField& field, bool high,
                             TSDBVariant& bound);
  ISDBSubquery* SubqueryOperand(int32_t index) const;
  // Each sets Value, or leaves it NULL.
  void EvaluateAndOr(bool is_and);
  void EvaluateIn();
  void EvaluateBetween();
  void EvaluateLike();
  // LIKE of two values already had (`pattern` read after `text`).
  void EvaluateLikeValues(const TSDBVariant& text, const TSDBVariant& pattern);

  // The bound RefillLikeKey writes, kept from run to run: a text of the same length (the same
  // prefix, or the upper end's full width) is written over its buffer.
  TSDBVariant like_bound_;
};

}  // namespace sdb
