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
  kBlobStreamNotOpen = 10152,  // "Cannot write to large value of field '%s'. The value is not open"
  // "Cannot delete database file '%s'. The file is open by another process"
  kDeleteDatabaseInUse = 10153,
  kNilPointerOccured = 10260,  // "Nil pointer occured": a cursor without its table or record buffer
  kFilterNoCursor = 10266,        // "Nil pointer occured": a filter or search without a cursor
  kCannotFindIndex = 10325,       // "Cannot find index %s": the dataset's current index
  kJoinLeftFieldAmbiguous = 10404,   // "Ambiguous field reference to '%s'": left of a join "="
  kJoinRightFieldAmbiguous = 10405,  // "Ambiguous field reference to '%s'": right of a join "="
  kHeaderReadClosed = 10459,  // "Error - database file is not opened." reading the file header
  kHeaderWriteClosed = 10460,  // "Error - database file is not opened." writing the file header
  kDatabaseFileInUseCreate = 10461,  // "Error - database file %s is in use." creating a database
  // "Error - database file %s is in use." opening a database; also the file header's write error
  kDatabaseFileInUse = 10462,
  kHeaderRead = 10464,  // the file header could not be read ("Cannot Read from file: ...")
  kPageWrite = 10469,  // a page could not be written ("Cannot Write to file: ...")
  kInvalidFileFormat = 10470,  // "Invalid file format. Found signature: '%s', expected: '%s'"
  kInvalidPageNo = 10471,  // "Invalid PageNo = %d"
  kPageBytesRead = 10474,  // part of a direct-access page could not be read
  kPageBytesWrite = 10475,  // part of a direct-access page could not be written
  kPageBytesReadOffset = 10476,  // "Error - invalid page offset = %d, page size = %d" (read)
  kPageBytesWriteOffset = 10477,  // "Error - invalid page offset = %d, page size = %d" (write)
  kInvalidPageSize = 10478,  // "Invalid page size = %d. Page size must be 256 to 65535 bytes"
  kInvalidExtentSize = 10479,  // "Invalid extent size = %d. Extent size must be 1 to 65535 pages"

  // ---- 20xxx: pages, tables, run time ----
  kCannotCreateTableHandle = 20001,  // "Error creating table handle": a dataset without a cursor
  kInvalidSessionName = 20002,       // "Invalid session name '%s'"
  kEngineNotInitialized = 20007,     // "Database Engine is not initialized"
  kFieldNotInIndex = 20019,          // "Field %s is not in the current index"
  kIndexNameInvalid = 20048,    // "Invalid index name '%s'": an index definition without a name
  kIndexFieldsEmpty = 20049,    // "Cannot find index field '%s'": an index without key fields
  kIndexFieldNotFound = 20050,  // "Cannot find index field '%s'": a key field that is no field
  kScanFieldNotBound = 20054,     // "Pointer is nil": a comparison's field has no cursor
  kScanOperandsMissing = 20055,   // "Pointer is nil": a comparison lacks its field or value
  kScanIndexNoColumns = 20057,    // "Invalid index for search": comparison, index without column
  kNilPointer = 20151,  // "Pointer is nil"
  kPageVersionWrite = 20198,  // a page's write counter could not be written
  kApplyLocked = 20213,  // "Database is locked": the header lock for a commit
  kDatabaseNotInTransaction = 20229,  // "Database is not in transaction. Cannot perform operation"
  kOpenLocked = 20230,  // "Database is locked": the header lock when a database file opens
  kAllocateLocked = 20231,  // "Database is locked": the header lock for a page allocation
  kFreeLocked = 20232,  // "Database is locked": the header lock for a page release
  kPageCountLocked = 20236,  // "Database is locked": the header lock for the page count
  kInvalidDatabaseFormat = 20237,  // "Invalid database format"
  kCannotConvertDatabase = 20238,    // "Cannot convert database to the new format. ...": repair failed
  // "Database needs repair: a commit to '%s' was interrupted" (the header says a commit is
  // being written, yet none runs): nothing more is written to the file
  kDatabaseNeedsRepair = 20239,
  kScanNullFieldNotBound = 20254,  // "Pointer is nil": IS [NOT] NULL on a field without cursor
  kScanNullIndexNoColumns = 20255,  // "Invalid index for search": IS [NOT] NULL
  kBlobCompressionModeInvalid = 20257,  // "Invalid BlobCompressionMode (must be in 1..9 range)
                                        // for blob field '%s'. Cannot create table '%s'"

  // ---- 30xxx: memory, types, values, SQL parsing ----
  kCheckFieldNotFound = 30031,    // "Field #%d not found": a CHECK constraint's field is gone
  kNotNullFieldNotFound = 30032,  // "Field #%d not found": a NOT NULL constraint's field is gone
  kConstraintTypeUnknown = 30039,  // "Not implemented yet": a constraint of an unknown type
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
  kAdvFieldNotFound = 30349,               // "Field '%s' not found": deleting a field definition
  kLexParameterNotFound = 30358,           // "Value for parameter '%s' not found"
  kCannotCreateFile = 30361,  // "Cannot create file: '%s' Error code: %d. ErrorMessage: %s"
  kCannotOpenFile = 30364,  // "Cannot open file:'%s' Error code: %d. ErrorMessage: %s"
  kCannotCloseFile = 30365,  // "Cannot close file:'%s' Error code: %d. ErrorMessage: %s"
  kUnknownAccessMode = 30366,  // "Unknown Access mode: '%d'"
  kUnknownShareMode = 30367,  // "Unknown Share mode: '%d'"
  kCannotSetFileSize = 30370,  // "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ..."
  kCannotGetFileSize = 30371,  // "Cannot Get File Size for file: '%s'. ErrorCode:%d. ..."
  kCannotSetFilePosition = 30372,  // "Cannot Set File Position to %d. FileName='%s'. ..."
  kBlankFileName = 30374,  // "Cannot create file with blank FileName"
  kFileClosed = 30376,  // "Cannot perform this operation (%s) on a closed file"
  kFileOpened = 30377,  // "Cannot perform this operation (%s) on a opened file"
  kCannotFlushFile = 30379,  // "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ..."
  kUnknownPageType = 30382,  // "Unknown Page Type: (%d)"
  kUnknownCryptoAlgorithm = 30384,  // "Unknown crypto algorithm: (%d)" creating a database
  kPageEncryptFailed = 30385,  // "Encrypt page error. PageNo: %d"
  kNextObjectIDInitLocked = 30398,  // "Cannot init NextObjectID. File area is Locked."
  kNextObjectIDClosed = 30399,  // "Error - database file is not opened." (object ids)
  kNextObjectIDRead = 30400,  // the object id counter could not be read
  kNextObjectIDLocked = 30401,  // "Cannot get NextObjectID. File area is Locked."
  kNextObjectIDWrite = 30404,  // the object id counter could not be written
  kNextObjectIDInit = 30406,  // the object id counter of a new file could not be written
  kFreePageSearchType = 30423,  // "Wrong page type. Found '%s', but wanted: '%s'" (search)
  kPFSBitPageType = 30424,  // "Wrong page type. Found '%s', but wanted: '%s'" (PFS bit)
  kPageAlreadyUsed = 30425,  // "Page: %d already used"
  kPageAlreadyFree = 30427,  // "Page: %d already free"
  kEAMEntryPageType = 30428,  // "Wrong page type. Found '%s', but wanted: '%s'" (EAM entry)
  // "Page: %d cannot be addressed. TotalPageCount=%d" setting a PFS bit; also "Wrong page
  // type. Found '%s', but wanted: '%s'" asking whether a page is used
  kPageNotAddressable = 30430,
  kEAMPageNotAddressable = 30431,  // "Page: %d cannot be addressed. TotalPageCount=%d" (EAM)
  kLastUsedPageType = 30432,  // "Wrong page type. Found '%s', but wanted: '%s'" (last page)
  // "Cannot delete PFS or EAM page. PageNo=%d": removing a map page, and also reading one
  // through the page cache
  kMapPageRefused = 30434,
  kPasswordBlockReadClosed = 30436,  // "Error - database file is not opened."
  kPasswordBlockWriteClosed = 30437,  // "Error - database file is not opened."
  kPasswordBlockWrite = 30438,  // the password block could not be written
  kPasswordBlockRead = 30439,  // the password block could not be read
  kLockAreaReadClosed = 30441,  // "Error - database file is not opened."
  kLockAreaRead = 30442,  // the lock area could not be read
  kLockAreaWriteClosed = 30443,  // "Error - database file is not opened."
  kLockAreaWrite = 30444,  // the lock area could not be written
  kIncorrectPassword = 30445,  // "Cannot open database because incorrect password"
  kPageDecryptCrc = 30446,  // "Decrypt page error. Check CRC failed. PageNo: %d"
  kCreateTableFieldSize = 30453,  // "Cannot create table '%s' with field: %s %s(%d)": no size
  kCastUnsupportedType = 30466,      // "Unsupported data type '%s'": a CAST's result size
};

// The number of a code, for messages and comparisons with NativeError().
constexpr int32_t ErrNumber(Err code) { return static_cast<int32_t>(code); }

}  // namespace sdb
