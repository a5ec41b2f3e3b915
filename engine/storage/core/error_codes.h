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

  // ---- 20xxx: pages, tables, run time ----
  kNilPointer = 20151,  // "Pointer is nil"

  // ---- 30xxx: memory, types, values, SQL parsing ----
  kLexMissingRightParenthesis = 30059,     // "Missing symbol ')' at line %d, column %d"
  kLexUnexpectedRightParenthesis = 30060,  // "Unexpected symbol ')' found at line %d, column %d"
  kLexUnterminatedString = 30061,          // "Unterminated string at line %d, column %d"
  kLexInvalidNumericSymbol = 30062,        // "Invalid numeric symbol '%s' at line %d, column %d"
  kLexUnterminatedComment = 30065,         // "Unterminated comment at line %d, column %d"
  kLexNumberOutOfRange = 30068,  // "Numeric value '%s' out of range at line %d, column %d"
  kDateFormatAmPmExpected = 30129,         // "AM/PM word expected, but '%s' found"
  kLexParameterNotFound = 30358,           // "Value for parameter '%s' not found"
};

// The number of a code, for messages and comparisons with NativeError().
constexpr int32_t ErrNumber(Err code) { return static_cast<int32_t>(code); }

}  // namespace sdb
