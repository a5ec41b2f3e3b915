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
  kBaseTableOpen = 10303,  // "Cannot open table %s, InMemory = %d": a FROM table that cannot open
  kResultFieldNotFound = 10305,  // "Cannot find field %s": a select-list name no result field has
  // "Invalid field number - FieldNo = %d, FieldCount = %d": an operator's result field by number,
  // for its name (10306) and its value (10307)
  kFieldNameNumber = 10306,
  kFieldValueNumber = 10307,
  kSortWithoutTable = 10308,  // "Nil pointer occured": a sort for an operator without its table
  kInvalidFieldLink = 10309,  // "Invalid field link: table name = %s, FieldNo = %d"
  // "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo =
  // %d": reading a hidden operator field (10310), a hidden field in the visible list when the
  // result table is made (10312) or re-linked to it (10314)
  kHiddenFieldValue = 10310,
  kHiddenFieldColumn = 10312,
  kHiddenFieldRelink = 10314,
  kCannotFindIndex = 10325,       // "Cannot find index %s": the dataset's current index
  kGroupCompare = 10340,  // "Cannot compare values for fields: %s, %s. Error: %s": group keys
  kGroupSelectFieldNotFound = 10341,  // "Cannot find field %s in table %s": a grouped select item
  // "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = %d,
  // Found field name = '%s'"
  kFieldNotGrouped = 10342,
  // "Invalid field number - FieldNo = %d, FieldCount = %d": an operator field's type, size and
  // precision
  kFieldTypeNumber = 10376,
  kFieldSizeNumber = 10377,
  kFieldPrecisionNumber = 10378,
  // "Error importing table. Cannot copy data due to error: %s\r\n": SELECT ... INTO could not
  // copy its result into the named table
  kSelectIntoCopy = 10403,
  kJoinLeftFieldAmbiguous = 10404,   // "Ambiguous field reference to '%s'": left of a join "="
  kJoinRightFieldAmbiguous = 10405,  // "Ambiguous field reference to '%s'": right of a join "="
  // "Unexpected token '%s' found at line %d, column %d": a name list (10406) or a column list
  // (10410) goes on after "," with something else
  kNameListUnexpectedToken = 10406,
  kNameListNameExpected = 10408,  // "Field name expected, but '%s' found at line %d, column %d"
  // "Field name expected, but '%s' found at line %d, column %d": a column list item that is no
  // plain column
  kColumnListFieldExpected = 10409,
  kColumnListUnexpectedToken = 10410,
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
  kAddIndexNameInvalid = 20046,  // "Invalid index name '%s'": a table's AddIndex without a name
  kAddIndexFieldsEmpty = 20047,  // "Cannot find index field '%s'": AddIndex without key fields
  kIndexNameInvalid = 20048,    // "Invalid index name '%s'": an index definition without a name
  kIndexFieldsEmpty = 20049,    // "Cannot find index field '%s'": an index without key fields
  kIndexFieldNotFound = 20050,  // "Cannot find index field '%s'": a key field that is no field
  kScanFieldNotBound = 20054,     // "Pointer is nil": a comparison's field has no cursor
  kScanOperandsMissing = 20055,   // "Pointer is nil": a comparison lacks its field or value
  kScanIndexNoColumns = 20057,    // "Invalid index for search": comparison, index without column
  // "Invalid index No (IndexOf)": a node an index condition took over is not in its expression
  // (also "Pointer is nil" when the index a chosen range names is gone)
  kInvalidIndexNo = 20059,
  kNilPointer = 20151,  // "Pointer is nil"
  // "Cannot perform '%s' operation on a database in transaction": a table's definition
  // operation (named in the text) refused while its session is in a transaction
  kAddIndexInTransaction = 20175,
  kDeleteIndexInTransaction = 20177,
  kRenameFieldInTransaction = 20179,
  kRenameTableInTransaction = 20181,
  kCreateTableInTransaction = 20182,
  kDeleteTableInTransaction = 20183,
  kPageVersionWrite = 20198,  // a page's write counter could not be written
  kApplyLocked = 20213,  // "Database is locked": the header lock for a commit
  // "Table is locked": a SELECT could not open its tables, or not read-lock them all within
  // its rounds of tries
  kSelectTableLocked = 20225,
  // "Cannot unlock table": a SELECT's read locks could not be given back between two rounds
  // (20226) or after the statement (20227)
  kSelectUnlockRetry = 20226,
  kSelectUnlock = 20227,
  // "Cannot access table '%s' in exclusive mode. Probably the table is open by another user":
  // AddIndex did not get the exclusive table lock
  kAddIndexTableInUse = 20228,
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
  kOrderByFieldNumber = 20243,  // "Invalid field number in ORDER BY clause: %d"
  kHavingNotApplicable = 20244,  // "Having condition is not applicable"
  // "Invalid field for GROUP BY. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d"
  kGroupByFieldInvalid = 20245,
  kScanNullFieldNotBound = 20254,  // "Pointer is nil": IS [NOT] NULL on a field without cursor
  kScanNullIndexNoColumns = 20255,  // "Invalid index for search": IS [NOT] NULL
  kBlobCompressionModeInvalid = 20257,  // "Invalid BlobCompressionMode (must be in 1..9 range)
                                        // for blob field '%s'. Cannot create table '%s'"
  // "End of SQL command expected, but '%s' found at line %d, column %d": a query expression
  // followed by more
  kEndOfCommandExpected = 20260,
  kMathFunctionOpenExpected = 20261,  // "Token '%s' expected, but ...": "(" after DAV ... SQRT
  kMathFunctionArgument = 20262,  // "Argument expected for function '%s' at line %d, column %d"
  kMathFunctionCloseExpected = 20263,  // "Token '%s' expected, but ...": ")" after its argument
  kPowerOpenExpected = 20264,      // "Token '%s' expected, but ...": "(" after POWER
  kPowerBaseExpected = 20265,      // "Argument expected for function '%s' ...": POWER's base
  kPowerCloseExpected = 20266,     // "Token '%s' expected, but ...": ")" after POWER's exponent
  kPowerCommaExpected = 20267,  // "comma (\",\") expected but not found at line %d, column %d"
  kPowerExponentExpected = 20268,  // "Argument expected for function '%s' ...": POWER's exponent

  // ---- 30xxx: memory, types, values, SQL parsing ----
  kCheckFieldNotFound = 30031,    // "Field #%d not found": a CHECK constraint's field is gone
  kNotNullFieldNotFound = 30032,  // "Field #%d not found": a NOT NULL constraint's field is gone
  kConstraintTypeUnknown = 30039,  // "Not implemented yet": a constraint of an unknown type
  kLexMissingRightParenthesis = 30059,     // "Missing symbol ')' at line %d, column %d"
  kLexUnexpectedRightParenthesis = 30060,  // "Unexpected symbol ')' found at line %d, column %d"
  kLexUnterminatedString = 30061,          // "Unterminated string at line %d, column %d"
  kLexInvalidNumericSymbol = 30062,        // "Invalid numeric symbol '%s' at line %d, column %d"
  kUnexpectedEndOfCommand = 30063,  // "Unexpected end of SQL command found at line %d, column %d"
  kUnexpectedToken = 30064,         // "Unexpected token '%s' found at line %d, column %d"
  kLexUnterminatedComment = 30065,         // "Unterminated comment at line %d, column %d"
  kBooleanExpected = 30066,  // "Boolean expression expected, but '%s' found at line %d, column %d"
  // "Token '%s' expected, but '%s' found at line %d, column %d": TRUE, FALSE or UNKNOWN after IS
  kTruthValueExpected = 30067,
  kLexNumberOutOfRange = 30068,  // "Numeric value '%s' out of range at line %d, column %d"
  // "Expression nested too deeply at '%s', line %d, column %d": a text nests its expressions,
  // conditions, function arguments, subqueries or operator chains past kMaxNestingDepth
  kNestingTooDeep = 30069,
  // "Subquery not allowed in a filter: '%s' found at line %d, column %d"
  kFilterSubquery = 30070,
  kValueCloseExpected = 30071,  // "Token '%s' expected, but ...": ")" after a value in parentheses
  // "Subqueries are not supported here: '%s' found at line %d, column %d": no subquery maker
  kSubqueryUnavailable = 30072,
  kCountAllCloseExpected = 30073,   // "Token '%s' expected, but ...": ")" after COUNT(*
  kAggregateOpenExpected = 30074,   // "Token '%s' expected, but ...": "(" after an aggregate
  kAggregateCloseExpected = 30075,  // "Token '%s' expected, but ...": ")" after its argument
  kCastCloseExpected = 30076,       // "Token '%s' expected, but ...": ")" closing CAST
  kCastTypeInvalid = 30077,  // "Cannot convert an expression to specified type: '%s'"
  kPosOpenExpected = 30078,          // "Token '%s' expected, but ...": "(" after POS
  kPosArgument = 30079,              // "Argument expected for function '%s' ...": POS's first
  kPosSeparatorExpected = 30080,     // "Token '%s' expected, but ...": "," or IN in POS
  kPosSecondArgument = 30081,        // "Argument expected for function '%s' ...": POS's second
  kPosCloseExpected = 30082,         // "Token '%s' expected, but ...": ")" closing POS
  kLengthOpenExpected = 30083,       // "Token '%s' expected, but ...": "(" after LENGTH
  kLengthCloseExpected = 30084,      // "Token '%s' expected, but ...": ")" closing LENGTH
  kLengthArgument = 30085,           // "Argument expected for function '%s' ...": LENGTH
  kLastAutoincOpenExpected = 30086,  // "Token '%s' expected, but ...": "(" after LASTAUTOINC
  kLastAutoincCloseExpected = 30089,  // "Token '%s' expected, but ...": ")" closing LASTAUTOINC
  kTextFunctionOpenExpected = 30090,   // "Token '%s' expected, but ...": "(" after UPPER ... RTRIM
  kTextFunctionCloseExpected = 30091,  // "Token '%s' expected, but ...": ")" closing them
  // "String argument expected for function '%s', but '%s' found at line %d, column %d":
  // UPPER, LOWER, TRIM, LTRIM, RTRIM without an argument
  kTextFunctionArgument = 30092,
  kToStringOpenExpected = 30093,   // "Token '%s' expected, but ...": "(" after TOSTRING
  kToStringArgument = 30094,       // "Argument expected for function '%s' ...": TOSTRING
  kToStringCommaExpected = 30095,  // "Token '%s' expected, but ...": "," or FROM in TOSTRING
  // "Const DateFormat string expected, but '%s' found at line %d, column %d": TOSTRING
  kToStringFormatExpected = 30096,
  kToStringCloseExpected = 30097,  // "Token '%s' expected, but ...": ")" closing TOSTRING
  kSubstringOpenExpected = 30098,  // "Token '%s' expected, but ...": "(" after SUBSTRING
  kSubstringArgument = 30099,      // "Argument expected for function '%s' ...": SUBSTRING's text
  kSubstringSeparatorExpected = 30100,  // "Token '%s' expected, but ...": "," or FROM
  kSubstringStartExpected = 30101,  // "Argument expected for function '%s' ...": the start
  kAggregateArgument = 30102,  // "Argument expected for function '%s' at line %d, column %d"
  // "Token '%s' expected, but ...": ")", "," or FOR after SUBSTRING's start
  kSubstringLengthSeparatorExpected = 30103,
  kSubstringCloseExpected = 30104,  // "Token '%s' expected, but ...": ")" closing SUBSTRING
  kToDateOpenExpected = 30105,      // "Token '%s' expected, but ...": "(" after TODATE
  kToDateCloseExpected = 30106,     // "Token '%s' expected, but ...": ")" closing TODATE
  kToDateArgument = 30107,          // "Argument expected for function '%s' ...": TODATE
  kToDateCommaExpected = 30108,     // "Token '%s' expected, but ...": "," in TODATE
  // "Const DateFormat string expected, but '%s' found at line %d, column %d": TODATE
  kToDateFormatExpected = 30109,
  kExpressionWithoutRoot = 30110,  // "Value is Null": a condition read from an empty expression
  // "Count of FieldNames (%d) not equal counts of KeyValues (%d)": a locate
  kLocateCountMismatch = 30112,
  kFieldNotFound = 30115,            // "Field '%s' not found": a field name bound to a cursor
  kUnknownConditionOperator = 30116,   // "Unknown operator: '%s'": a condition node
  kUnknownComparisonOperator = 30117,  // "Unknown operator: '%s'": a comparison node
  // "Unexpected end of SQL command found at line %d, column %d": a condition with no token
  kConditionWithoutToken = 30118,
  kBlankSqlCommand = 30119,  // "Blank SQL command": a filter text without a command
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
  // "Unexpected end of SQL command found at line %d, column %d": a value with no token
  kValueWithoutToken = 30136,
  kWhereNotApplicable = 30144,  // "Search condition is not applicable"
  // "Blank SQL command": a text without commands (30145), a command without a current token
  // (30146), a SELECT parsed from nothing (30155)
  kBlankText = 30145,
  kBlankCommand = 30146,
  // "Object type keyword expected, but '%s' found at line %d, column %d": the word after
  // CREATE (30147), DROP (30149), ALTER (30151); "Unexpected end of SQL command found at line
  // %d, column %d" when none follows (30148, 30150, 30152)
  kCreateObjectExpected = 30147,
  kCreateObjectMissing = 30148,
  kDropObjectExpected = 30149,
  kDropObjectMissing = 30150,
  kAlterObjectExpected = 30151,
  kAlterObjectMissing = 30152,
  // "SQL token expected, but '%s' found at line %d, column %d": a command starting with a
  // reserved word no statement starts with (30153), with another token (30154), a query
  // specification not starting with SELECT (30156)
  kStatementWordExpected = 30153,
  kStatementTokenExpected = 30154,
  kSelectBlank = 30155,
  kSelectExpected = 30156,
  // "Integer expected, but '%s' found at line %d, column %d": TOP's count (30158) and first row
  // (30159), also for a number beyond 32 bits
  kTopCountExpected = 30158,
  kTopStartExpected = 30159,
  kSelectItemExpected = 30160,  // "Expression expected, but '%s' found at line %d, column %d"
  kCommandEndedEarly = 30161,  // "Unexpected end of SQL command found at line %d, column %d"
  kSelectAliasExpected = 30162,  // "Field pseudonym expected, but '%s' found at line %d, column %d"
  // "Table name expected, but '%s' found at line %d, column %d": INTO's table (30165) or the
  // table after its database name (30166)
  kIntoTableExpected = 30165,
  kIntoDatabaseTableExpected = 30166,
  kUsingOpenExpected = 30167,  // "Token '%s' expected, but '%s' found ...": "(" after USING
  // "Unexpected token '%s' found at line %d, column %d": no reserved word after CROSS, NATURAL,
  // INNER, LEFT, RIGHT, FULL, OUTER
  kCrossWordExpected = 30168,
  kNaturalWordExpected = 30169,
  kInnerWordExpected = 30170,
  kLeftWordExpected = 30171,
  kRightWordExpected = 30172,
  kFullWordExpected = 30173,
  kOuterWordExpected = 30174,
  kJoinExpected = 30175,  // "Token '%s' expected, but '%s' found ...": JOIN after the join words
  kJoinTableExpected = 30176,  // "Table name expected, but '%s' found at line %d, column %d"
  kAliasExpected = 30177,  // "Field pseudonym expected, but '%s' found at line %d, column %d"
  // "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d,
  // column %d"
  kPasswordExpected = 30178,
  // "Field name expected, but '%s' found at line %d, column %d": "(" not followed by a table
  kInnerTableExpected = 30179,
  // "Table name expected, but '%s' found at line %d, column %d": after FROM (30180), after a ","
  // of the FROM list (30181), a later (30182) or the first (30183) reference not parsed
  kFromTableExpected = 30180,
  kFromNextTableExpected = 30181,
  kFromLaterReference = 30182,
  kFromFirstReference = 30183,
  kFromExpected = 30184,  // "Token '%s' expected, but '%s' found at line %d, column %d": FROM
  kGroupByExpected = 30185,  // "Token '%s' expected, but '%s' found ...": BY after GROUP
  // ORDER BY: "Unexpected token '%s' found at line %d, column %d" after "table." (30186), "Field
  // name expected, but '%s' found ..." for a sort key (30187), "Token '%s' expected, but ..."
  // BY after ORDER (30188), "Unexpected token '%s' found ..." after "," (30189)
  kOrderByColumnExpected = 30186,
  kOrderByFieldExpected = 30187,
  kOrderByExpected = 30188,
  kOrderByNextExpected = 30189,
  // "Statement '%s' is not supported": a statement whose class this build has not registered
  kStatementNotSupported = 30190,
  // "Joins are not supported: '%s' at line %d, column %d": a FROM list of several tables or a
  // join, while this build has no join operator
  kJoinNotSupported = 30191,
  kQueryExpressionSelectExpected = 30194,  // "Token '%s' expected, but ...": SELECT in a query
  kOrderByColumnNotFound = 30195,  // "Column '%s' from ORDER BY clause not found"
  kFieldNotBound = 30196,            // "Dataset and AO not assigned": a field read while unbound
  kOperatorFieldNotFound = 30197,    // "Field '%s' not found": a field bound to operators
  kNodeNotField = 30198,  // "Node is not field": the name of an expression that is no field
  kMemoStreamUnavailable = 30199,    // "Cannot open BLOB stream for field '%s'": a MEMO read
  kFieldBindWithoutCursor = 30202,   // "Value is Null": a field bound to no cursor
  kCannotDetermineType = 30283,      // "Cannot determine expression type": operands' types
  kFieldTypeUnknown = 30284,         // "Cannot determine expression type": a field node
  kUnknownDateTypeOperator = 30287,  // "Unknown operator: '%s'": a date-time function's type
  // "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s": a select
  // item qualified by a name that is neither the table's nor its alias
  kInvalidTableReference = 30327,
  kLastAutoincCommaExpected = 30334,  // "Token '%s' expected, but ...": "," in LASTAUTOINC
  kAutoincFieldNotFound = 30337,     // "Field '%s' not found": LASTAUTOINC
  kUnknownSystemOperator = 30338,    // "Unknown operator: '%s'": LASTAUTOINC, ROWNUM
  kAdvFieldNotFound = 30349,               // "Field '%s' not found": deleting a field definition
  kRenameObjectMissing = 30353,  // "Unexpected end of SQL command found at line %d, column %d"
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
  kCastSizeCloseExpected = 30465,  // "Token '%s' expected, but ...": ")" after a CAST's size
  kCastUnsupportedType = 30466,      // "Unsupported data type '%s'": a CAST's result size
  // "Input expression for CASE function expected, but '%s' found at line %d, column %d"
  kCaseInputExpected = 30467,
  kCaseWhenExpected = 30468,  // "Token '%s' expected, but ...": WHEN in a simple CASE
  // "When Expression for CASE function expected, but '%s' found at line %d, column %d":
  // a simple CASE's WHEN or THEN value
  kCaseWhenValueExpected = 30469,
  kCaseThenExpected = 30470,  // "Token '%s' expected, but ...": THEN in a simple CASE
  // "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column
  // %d": a simple CASE
  kCaseElseValueExpected = 30471,
  kCaseEndExpected = 30472,  // "Token '%s' expected, but ...": END of a simple CASE
  kCaseSearchWhenExpected = 30473,  // "Token '%s' expected, but ...": WHEN, searched CASE
  // "Search Condition for CASE function expected, but '%s' found at line %d, column %d"
  kCaseConditionExpected = 30474,
  kCaseSearchThenExpected = 30475,  // "Token '%s' expected, but ...": THEN, searched CASE
  kCaseSearchResultExpected = 30476,  // as kCaseWhenValueExpected: a searched CASE's THEN
  kCaseSearchElseExpected = 30477,  // as kCaseElseValueExpected: a searched CASE
  kCaseSearchEndExpected = 30478,  // "Token '%s' expected, but ...": END, searched CASE
  kMimeToBinOpenExpected = 30479,  // "Token '%s' expected, but ...": "(" after MIMETOBIN
  // "String argument expected for function '%s', but '%s' found at line %d, column %d":
  // MIMETOBIN of anything but a quoted text
  kMimeToBinArgument = 30480,
  kMimeToBinCloseExpected = 30481,  // "Token '%s' expected, but ...": ")" closing MIMETOBIN
};

// The number of a code, for messages and comparisons with NativeError().
constexpr int32_t ErrNumber(Err code) { return static_cast<int32_t>(code); }

}  // namespace sdb
