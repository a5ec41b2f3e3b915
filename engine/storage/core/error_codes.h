// The engine's error catalogue: every native error code the engine raises, by name.
//
// A failure inside the engine is an ESDBException (sdb_exception.h) carrying one of these
// codes beside its English text.  Raise sites name the constant (`SdbRaise(Err::kNilPointer,
// "Pointer is nil")`); callers that react to one failure compare `NativeError()` with it.  The
// numbers are stored in no file but are shown to users and logged, so they never change: a
// code keeps its number even where one text is raised under several codes or one code under
// several texts.  Headers say which failures a call raises by these names, not by number.
//
// Areas: 10xxx streams, files and cursors; 20xxx pages, tables and run time; 30xxx memory,
// types, values and SQL parsing.  Keep each area sorted by number, one line per code with
// the text it is raised with (or what it means when the text varies).
#pragma once

#include <cstdint>

namespace sdb {

enum class Err : int32_t {
  kNone = 0,  // not an engine error (exceptions of other kinds wrapped into one)

  // ---- 10xxx: streams, files, cursors ----
  kNilPointerOccured = 10260,  // "Nil pointer occured": a cursor without its table or record buffer
  kJoinLeftFieldAmbiguous = 10404,   // "Ambiguous field reference to '%s'": left of a join "="
  kJoinRightFieldAmbiguous = 10405,  // "Ambiguous field reference to '%s'": right of a join "="

  // ---- 20xxx: pages, tables, run time ----
  kScanFieldNotBound = 20054,     // "Pointer is nil": a comparison's field has no cursor
  kScanOperandsMissing = 20055,   // "Pointer is nil": a comparison lacks its field or value
  kScanIndexNoColumns = 20057,    // "Invalid index for search": comparison, index without column
  kNilPointer = 20151,  // "Pointer is nil"
  kScanNullFieldNotBound = 20254,  // "Pointer is nil": IS [NOT] NULL on a field without cursor
  kScanNullIndexNoColumns = 20255,  // "Invalid index for search": IS [NOT] NULL

  // ---- 30xxx: memory, types, values, SQL parsing ----
  kLexMissingRightParenthesis = 30059,     // "Missing symbol ')' at line %d, column %d"
  kLexUnexpectedRightParenthesis = 30060,  // "Unexpected symbol ')' found at line %d, column %d"
  kLexUnterminatedString = 30061,          // "Unterminated string at line %d, column %d"
  kLexInvalidNumericSymbol = 30062,        // "Invalid numeric symbol '%s' at line %d, column %d"
  kLexUnterminatedComment = 30065,         // "Unterminated comment at line %d, column %d"
  kLexNumberOutOfRange = 30068,  // "Numeric value '%s' out of range at line %d, column %d"
  kFieldNotFound = 30115,            // "Field '%s' not found": a field name bound to a cursor
  kUnknownConditionOperator = 30116,   // "Unknown operator: '%s'": a condition node
  kUnknownComparisonOperator = 30117,  // "Unknown operator: '%s'": a comparison node
  kLikeNotString = 30120,            // "Not string argument in function '%s'": LIKE
  kUnknownArithmeticOperator = 30121,  // "Unknown operator: '%s'": an arithmetic node
  kSubqueryExpected = 30122,         // "Subquery expected for operator '%s'"
  kInvalidFunctionArgument = 30125,  // "Invalid argument %s for function '%s'"
  kDivisionError = 30128,            // "Division error: %s"
  kDateFormatAmPmExpected = 30129,         // "AM/PM word expected, but '%s' found"
  kUnknownDateOperator = 30130,      // "Unknown operator: '%s'": a date-time function
  kUnknownStringOperator = 30131,    // "Unknown operator: '%s'": a text function
  kSumNotNumeric = 30132,            // "Not numeric argument in numeric operator '%s'": SUM
  kAvgNotNumeric = 30133,            // "Not numeric argument in numeric operator '%s'": AVG
  kUnknownAggregateOperator = 30134,   // "Unknown operator: '%s'": an aggregate
  kFieldNotBound = 30196,            // "Dataset and AO not assigned": a field read while unbound
  kOperatorFieldNotFound = 30197,    // "Field '%s' not found": a field bound to operators
  kMemoStreamUnavailable = 30199,    // "Cannot open BLOB stream for field '%s'": a MEMO read
  kFieldBindWithoutCursor = 30202,   // "Value is Null": a field bound to no cursor
  kCannotDetermineType = 30283,      // "Cannot determine expression type": operands' types
  kFieldTypeUnknown = 30284,         // "Cannot determine expression type": a field node
  kUnknownDateTypeOperator = 30287,  // "Unknown operator: '%s'": a date-time function's type
  kAutoincFieldNotFound = 30337,     // "Field '%s' not found": LASTAUTOINC
  kUnknownSystemOperator = 30338,    // "Unknown operator: '%s'": LASTAUTOINC, ROWNUM
  kLexParameterNotFound = 30358,           // "Value for parameter '%s' not found"
  kCastUnsupportedType = 30466,      // "Unsupported data type '%s'": a CAST's result size
};

// The number of a code, for messages and comparisons with NativeError().
constexpr int32_t ErrNumber(Err code) { return static_cast<int32_t>(code); }

}  // namespace sdb
