/*
 * Maps operator codes to message text and does the algebra of the six comparisons with plain
 * switches that keep no state. A quantified subquery comparison chains two of them: it mirrors the
 * operator so that the column stands on the left, then tests each row's compare result against the
 * mirrored code.
 */
#include "engine/sql/expr/operator_codes.h"

#include "engine/storage/core/value_comparison.h"

namespace sdb {

// The views point at string literals, so a caller may keep them without copying.
std::string_view OperatorName(TSDBOperatorCode code) {
  using C = TSDBOperatorCode;
  switch (code) {
    case C::kEqual:
      return "=";
    case C::kNotEqual:
      return "<>";
    case C::kGreater:
      return ">";
    case C::kLess:
      return "<";
    case C::kGreaterOrEqual:
      return ">=";
    case C::kLessOrEqual:
      return "<=";
    case C::kNot:
      return "NOT";
    case C::kAnd:
      return "AND";
    case C::kOr:
      return "OR";
    case C::kLike:
      return "LIKE";
    case C::kNotLike:
      return "NOT LIKE";
    case C::kIsNull:
      return "IS NULL";
    case C::kIsNotNull:
      return "IS NOT NULL";
    case C::kAdd:
      return "+";
    case C::kNegate:
      return "-";
    case C::kMultiply:
      return "*";
    case C::kDivide:
      return "/";
    case C::kConcat:
      return "||";
    case C::kUpper:
      return "UPPER";
    case C::kLower:
      return "LOWER";
    case C::kTrim:
      return "TRIM";
    case C::kLTrim:
      return "LTRIM";
    case C::kRTrim:
      return "RTRIM";
    case C::kSum:
      return "SUM";
    case C::kAvg:
      return "AVG";
    case C::kMin:
      return "MIN";
    case C::kMax:
      return "MAX";
    case C::kCount:
      return "COUNT";
    case C::kCountAll:
      return "COUNT(*)";
    default:
      return "unknown";
  }
}

// For 5 > ANY (column) the code becomes <, and a column value of 3 then compares as less than 5,
// so the row satisfies it.
TSDBOperatorCode MirrorComparison(TSDBOperatorCode code) {
  using C = TSDBOperatorCode;
  switch (code) {
    case C::kEqual:
    case C::kNotEqual:
      return code;
    case C::kGreater:
      return C::kLess;
    case C::kLess:
      return C::kGreater;
    case C::kGreaterOrEqual:
      return C::kLessOrEqual;
    case C::kLessOrEqual:
      return C::kGreaterOrEqual;
    default:
      return C::kNone;
  }
}

// Unlike mirroring, the operands stay in place, so > turns into <= and not into <. Applying it
// twice gives back the first comparison.
TSDBOperatorCode NegateComparison(TSDBOperatorCode code) {
  using C = TSDBOperatorCode;
  switch (code) {
    case C::kEqual:
      return C::kNotEqual;
    case C::kNotEqual:
      return C::kEqual;
    case C::kGreater:
      return C::kLessOrEqual;
    case C::kLessOrEqual:
      return C::kGreater;
    case C::kLess:
      return C::kGreaterOrEqual;
    case C::kGreaterOrEqual:
      return C::kLess;
    default:
      return C::kNone;
  }
}

bool ComparisonHolds(TSDBOperatorCode code, TSDBCompareResult order) {
  using C = TSDBOperatorCode;
  switch (code) {
    case C::kEqual:
      return order == kCompareEqual;
    case C::kNotEqual:
      // An order that marks a NULL passes here, so a caller for whom NULL satisfies nothing must
      // test for it first, as the subquery's Compare does.
      return order != kCompareEqual;
    case C::kGreater:
      return order == kCompareGreater;
    case C::kLess:
      return order == kCompareLess;
    case C::kGreaterOrEqual:
      return order == kCompareEqual || order == kCompareGreater;
    // kLessOrEqual has no case of its own and is answered here, as is the kNone that
    // MirrorComparison gives for other codes.
    default:
      return order == kCompareEqual || order == kCompareLess;
  }
}

}  // namespace sdb
