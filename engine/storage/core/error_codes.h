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
  kDataSetNotInEditMode = 10007,  // "Dataset not in edit or insert mode": a field written in browse
  kCannotRetrieveRecord = 10026,  // "Cannot retreive record": a dataset read that failed
  kPostNotOpened = 10029,         // "Dataset is not opened": Post on a closed dataset
  kPostNotEditing = 10030,        // "Dataset is not in insert or edit mode": Post in browse
  kPostReadOnly = 10032,          // "Dataset is in read only mode": Post
  kDataSetNoCursor = 10034,       // "Nil pointer occured": a dataset operation without a cursor
  kGetFieldDataNoCursor = 10050,  // "Nil pointer occured": reading a field without a cursor
  kSetFieldDataNoCursor = 10051,  // "Nil pointer occured": writing a field without a cursor
  kEditNoBuffer = 10067,          // "Nil pointer occured": Edit without an active record buffer
  kDeleteNotOpened = 10068,       // "Dataset is not opened": Delete on a closed dataset
  kDeleteReadOnly = 10069,        // "Dataset is in read only mode": Delete
  kDeleteNoBuffer = 10071,        // "Nil pointer occured": Delete without an active record buffer
  kAddRecordNotOpened = 10075,    // "Dataset is not opened": adding a whole record
  kAddRecordNotInserting = 10076, // "Dataset is not in insert or edit mode": adding a whole record
  kAddRecordReadOnly = 10077,     // "Dataset is in read only mode": adding a whole record
  kEditReadOnly = 10084,          // "Dataset is in read only mode": Edit, Insert, Append
  kBlobStreamReadOnly = 10106,    // "Dataset is in read only mode": a writing large-value stream
  kCreateBlobReadOnly = 10107,    // "Dataset is in read only mode": the dataset asked for one
  kBlobNotEditing = 10111,        // "Dataset not in edit or insert mode": writing a large value
  kBlobStreamNotOpen = 10138,     // "Cannot write to large value of field '%s'. The value is not open"
  kDatabaseFileInUse = 10139,     // "Cannot delete database file '%s'. The file is open by another process"
  kNilPointerOccured = 10260,  // "Nil pointer occured": a cursor without its table or record buffer
  kFilterNoCursor = 10266,        // "Nil pointer occured": a filter or search without a cursor
  kCannotFindIndex = 10325,       // "Cannot find index %s": the dataset's current index

  // ---- 20xxx: pages, tables, run time ----
  kCannotCreateTableHandle = 20001,  // "Error creating table handle": a dataset without a cursor
  kInvalidSessionName = 20002,       // "Invalid session name '%s'"
  kEngineNotInitialized = 20007,     // "Database Engine is not initialized"
  kFieldNotInIndex = 20019,          // "Field %s is not in the current index"
  kNilPointer = 20151,  // "Pointer is nil"
  kDatabaseNotInTransaction = 20229,  // "Database is not in transaction. Cannot perform operation"
  kCannotConvertDatabase = 20238,    // "Cannot convert database to the new format. ...": repair failed

  // ---- 30xxx: memory, types, values, SQL parsing ----
  kInvalidPassword = 30445,  // the file rejects the password given (raised by the disk engine)
};

// The number of a code, for messages and comparisons with NativeError().
constexpr int32_t ErrNumber(Err code) { return static_cast<int32_t>(code); }

}  // namespace sdb
