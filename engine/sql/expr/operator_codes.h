// The operator codes of expression trees: one byte per node, assigned by the expression parser
// and dispatched on by the node classes.  Messages name an operator by OperatorName.
//
// A node may carry a code outside this table (a damaged or hand-built tree): the enum holds any
// byte, OperatorName answers "unknown" for it and the node that meets it raises its "Unknown
// operator" error.  Codes 19 and 20 are not used.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/storage/core/value_comparison.h"

namespace sdb {

enum class TSDBOperatorCode : uint8_t {
  kNone = 0,  // CASE, constants, field references, subqueries
  // Comparisons (TSDBExprNodeComparison).
  kEqual = 1,
  kNotEqual = 2,
  kGreater = 3,
  kLess = 4,
  kGreaterOrEqual = 5,
  kLessOrEqual = 6,
  // Conditions (TSDBExprNodeBoolean).
  kNot = 7,
  kAnd = 8,  // any number of operands
  kOr = 9,
  kIn = 10,
  kNotIn = 11,
  kExists = 12,
  kBetween = 13,
  kNotBetween = 14,
  kLike = 15,
  kNotLike = 16,
  kIsNull = 17,
  kIsNotNull = 18,
  // Arithmetic (TSDBExprNodeArithmetic).
  kAdd = 21,  // any number of operands
  kNegate = 22,
  kMultiply = 23,
  kDivide = 24,
  // Text (TSDBExprNodeStringFunction).
  kConcat = 25,  // any number of operands
  kUpper = 26,
  kLower = 27,
  kTrim = 28,
  kLTrim = 29,
  kRTrim = 30,
  kLength = 31,
  kPos = 32,
  kSubstring = 33,
  // Aggregates (TSDBExprNodeAggregated).
  kSum = 34,
  kAvg = 35,
  kMin = 36,
  kMax = 37,
  kCount = 38,
  kCountAll = 39,  // COUNT(*)
  // Date-time functions (TSDBExprNodeDateFunction).
  kNow = 40,
  kCurrentDate = 41,
  kCurrentTime = 42,
  kToDate = 43,
  kToString = 44,
  kCast = 45,         // TSDBExprNodeCast
  kLastAutoinc = 46,  // TSDBExprNodeSystem
  kMimeToBin = 47,    // TSDBExprNodeBlob
  kRowNum = 48,       // TSDBExprNodeSystem
  // Numeric functions (TSDBExprNodeArithmetic).
  kDav = 49,  // absolute value
  kAcos = 50,
  kAsin = 51,
  kAtan = 52,
  kCeil = 53,
  kCos = 54,
  kExp = 55,
  kFloor = 56,
  kLog = 57,
  kPower = 58,
  kRand = 59,
  kRound = 60,
  kSign = 61,
  kSin = 62,
  kSqr = 63,
  kSqrt = 64,
};

// The operator's text for messages ("=", "AND", "||", "COUNT(*)", ...); "unknown" for the codes
// that have none (IN, BETWEEN, the functions named only by their parser rule, ...).
std::string_view OperatorName(TSDBOperatorCode code);

constexpr bool IsComparisonOperator(TSDBOperatorCode code) {
  return code >= TSDBOperatorCode::kEqual && code <= TSDBOperatorCode::kLessOrEqual;
}

// The comparison with its operands exchanged (a < b is b > a): = and <> unchanged, > and <
// exchanged, >= and <= exchanged; kNone for anything that is not a comparison.
TSDBOperatorCode MirrorComparison(TSDBOperatorCode code);
// The opposite comparison (NOT (a < b) is a >= b): = and <>, > and <=, < and >= exchanged;
// kNone for anything that is not a comparison.
TSDBOperatorCode NegateComparison(TSDBOperatorCode code);
// Whether comparison `code` holds for `order`, a result of the typed comparison of its left
// operand with its right (value_comparison.h; a NULL code counts as not equal); any code that
// is no comparison is read as "<=".
bool ComparisonHolds(TSDBOperatorCode code, TSDBCompareResult order);

}  // namespace sdb
