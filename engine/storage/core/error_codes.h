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
// the text it is raised with (or what it means when the text varies).  "stream read",
// "stream write" and "stream seek" name the checked stream helpers' texts (stream.h:
// "Cannot read from stream. ...", "Cannot write to stream. ...", "Cannot set stream position
// to %d. ...") raised for a short transfer of the item named.
#pragma once

#include <cstdint>

namespace sdb {

enum class Err : int32_t {
  kNone = 0,  // no native code: the failure families derived from ESDBException
  // ---- below 10000: two SQL parsing codes of the column and INSERT grammars ----
  // "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d"
  kNotNullExpected = 2011,
  // "Field name expected, but '%s' found at line %d, column %d": INSERT's column list
  kInsertFieldNameExpected = 2156,

  // ---- 10xxx: streams, files, cursors ----
  kGetFieldInvalidNo = 10000,  // "Invalid field number - FieldNo = %d, FieldCount = %d": a field
  kGetFieldData = 10002,  // "Error getting field data - FieldNo = %d, MemoryOffset = %d, ..."
  kGetFieldNilBuffer = 10003,  // "Nil pointer occured": reading a field without a record buffer
  kSetFieldInvalidNo = 10004,  // "Invalid field number - ...": writing a record field
  kCursorGetFieldInvalidNo = 10005,  // "Invalid field number - ...": a cursor reading stored data
  kCursorSetFieldInvalidNo = 10006,  // "Invalid field number - ...": a cursor writing stored data
  kDataSetNotInEditMode = 10007,  // "Dataset not in edit or insert mode": a field written in browse
  kMemoryRecordCountNoManager = 10009,  // "Nil pointer occured": memory table record count
  kMemoryInsertNoManager = 10010,  // "Nil pointer occured": memory table insert, no record manager
  kMemoryRecordSizeInvalid = 10011,  // "Invalid record size = %d": memory record manager
  kMemoryDeleteNilPointer = 10013,  // "Nil pointer occured": memory table delete
  kMemoryUpdateNoManager = 10014,  // "Nil pointer occured": memory table update, no record manager
  kReadRecordNoManager = 10015,  // "Nil pointer occured": a table read without a record manager
  kRecordBufferNil = 10016,  // "Nil pointer occured": a record read or insert without its buffer
  kMemoryNoRecordBuffer = 10017,  // "Nil pointer occured": memory table update or value write
  kMemoryInsertNoBuffer = 10018,  // "Nil pointer occured": memory table insert, no record buffer
  kMemoryRecordRetrieve = 10019,  // "Error retreiving record": memory record manager
  kMemoryCreateNoFields = 10025,  // "Error creating table - no fields were specified": memory table
  kCannotRetrieveRecord = 10026,  // "Cannot retreive record": a dataset read that failed
  kDeleteTableObjectGone = 10027,  // "Table not found, table name = %s": deleting, no table object
  kOpenTableNotFound = 10028,  // "Table not found, table name = %s": opening
  kPostNotOpened = 10029,         // "Dataset is not opened": Post on a closed dataset
  kPostNotEditing = 10030,        // "Dataset is not in insert or edit mode": Post in browse
  kPostReadOnly = 10032,          // "Dataset is in read only mode": Post
  kMemoryGetRecNoNoManager = 10033,  // "Nil pointer occured": memory table physical record number
  kDataSetNoCursor = 10034,       // "Nil pointer occured": a dataset operation without a cursor
  kGetFieldDataNoCursor = 10050,  // "Nil pointer occured": reading a field without a cursor
  kSetFieldDataNoCursor = 10051,  // "Nil pointer occured": writing a field without a cursor
  kEditNoBuffer = 10067,          // "Nil pointer occured": Edit without an active record buffer
  kDeleteNotOpened = 10068,       // "Dataset is not opened": Delete on a closed dataset
  kDeleteReadOnly = 10069,        // "Dataset is in read only mode": Delete
  kDeleteNoBuffer = 10071,        // "Nil pointer occured": Delete without an active record buffer
  kEmptyTableObjectGone = 10073,  // "Table not found, table name = %s": emptying, no table object
  kMemorySetRecNoNoManager = 10074,  // "Nil pointer occured": memory table physical record number
  kAddRecordNotOpened = 10075,    // "Dataset is not opened": adding a whole record
  kAddRecordNotInserting = 10076, // "Dataset is not in insert or edit mode": adding a whole record
  kAddRecordReadOnly = 10077,     // "Dataset is in read only mode": adding a whole record
  kBlobRawSeekStart = 10079,  // stream seek: an uncompressed large value's start cannot be reached
  kBlobHeadersPosition = 10080,  // "Cannot set stream position to %d. ...": not at the start
  kBlobRawTooShort = 10081,  // "Stream size = %d too small. ...": an uncompressed value
  kBlobHeaderTooShort = 10082,  // "Stream size = %d too small. ..." or a short read: a block header
  kBlobNextOffset = 10083,  // "Cannot set stream position to %d. ...": a block's next offset
  kEditReadOnly = 10084,          // "Dataset is in read only mode": Edit, Insert, Append
  kBlobCompressFailed = 10085,  // "Compress buffer failed. CompAlg = %d, CompMode = %d, ..."
  kBlobBlockReadShort = 10086,  // "Cannot read from stream. Position = %d, ...": a block's bytes
  kBlobDecompressFailed = 10087,  // "Decompress buffer failed. CompAlg = %d, InSize = %d, ..."
  kBlobDecompressSize = 10088,  // "Decompress buffer failed. UncompSize = %d, ..."
  kBlobDecompressCrc = 10089,  // "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d"
  kBlobReadFailed = 10090,  // "Cannot read from stream. ReadSize = %d"
  kBlobExtendPosition = 10091,  // "Cannot set stream position to %d. ...": extending to a position
  kBlobExtendSize = 10092,  // "Invalid stream size = %d. Should be = %d": extending to a position
  kBlobTruncateSize = 10093,  // "Invalid stream size = %d. Should be = %d": truncating
  kBlobTruncateSeek = 10094,  // stream seek: the end of a truncated value
  kBlobTruncateHeader = 10095,  // "Error writing to stream": a truncated value's last block header
  kBlobTruncateData = 10096,  // "Error writing to stream": a truncated value's last block
  kBlobExtendWrite = 10097,  // "Cannot write to stream. ...": extending with zeros
  kBlobExtensionSize = 10098,  // "Invalid extension size. NewSize = %d, UncompressedSize = %d, ..."
  kBlobWriteBlockSeek = 10099,  // stream seek: a block's place
  kBlobWriteBlockHeader = 10100,  // stream write: a block header
  kBlobWriteBlockData = 10101,  // stream write: a block's compressed bytes
  kBlobWriteSeek = 10102,  // stream seek: the start of the blocks a write replaces
  kBlobSeekStart = 10103,  // stream seek: a large value's start at creation
  kCreateFile = 10104,  // "Cannot create file. FileName = %s"
  kOpenFile = 10105,  // "Cannot open file. FileName = %s, Mode = %d"
  kBlobStreamReadOnly = 10106,    // "Dataset is in read only mode": a writing large-value stream
  kCreateBlobReadOnly = 10107,    // "Dataset is in read only mode": the dataset asked for one
  kOpenBlobInvalidFieldNo = 10110,  // "Invalid field number - ...": opening a large-value stream
  kBlobNotEditing = 10111,        // "Dataset not in edit or insert mode": writing a large value
  kMemoryBlobNilPointer = 10112,  // "Nil pointer occured": memory table, no such value or stream
  kOpenBlobNilPointer = 10113,  // "Nil pointer occured": a value stream without table or data
  kOpenBlobNilStream = 10114,  // "Nil pointer occured": an empty entry among the open streams
  kBlobWriteRefused = 10115,  // "BLOB field already opened. ..." or a write to a read stream
  kBlobSetSizeReadOnly = 10116,  // "Cannot write to read only stream": resizing
  kMemoryBlobReadShort = 10117,  // "Cannot read from stream. ...": memory table value write
  kBlobFieldInvalid = 10118,  // "Invalid field number - ..." closing; "Nil pointer occured" freeing
  kCloseBlobClosed = 10119,  // "Nil pointer occured": closing a value stream while closed
  kCloseBlobNilStream = 10120,  // "Nil pointer occured": an empty stream entry, closing one
  kReleaseBlobNilStream = 10121,  // "Nil pointer occured": an empty stream entry, releasing
  kCompareBytesNilFirst = 10122,  // "Nil pointer occured": comparing bytes, first block missing
  kCompareBytesNilSecond = 10123,  // "Nil pointer occured": comparing bytes, second block missing
  kTempRecordSizeInvalid = 10124,  // "Invalid record size = %d": temporary record manager
  kTempRecordWrite = 10125,  // "Error writing to stream": temporary record manager's write buffer
  kTempRecordCountInvalid = 10126,  // "Invalid record count = %d. Limit is %d"
  kTempRecordRetrieve = 10127,  // "Error retreiving record": temporary record manager
  kTempRecordFlushSeek = 10128,  // stream seek: where the write buffer's records go
  kTempRecordReadSeek = 10129,  // stream seek: a record in the temporary file
  kTempRecordRead = 10130,  // stream read: a record in the temporary file
  kTableNoFields = 10131,  // "Error creating table - no fields were specified": a record size
  kTempCreateNoFields = 10132,  // "Error creating table - no fields were specified": temporary
  kTempRecordCountNoManager = 10133,  // "Nil pointer occured": temporary table record count
  kTempInsertNoManager = 10134,  // "Nil pointer occured": temporary table insert, no record manager
  kTempNoRecordBuffer = 10135,  // "Nil pointer occured": temporary table insert or value write
  kTempSetRecNoNoManager = 10136,  // "Nil pointer occured": temporary table physical record number
  kTempGetRecNoNoManager = 10137,  // "Nil pointer occured": temporary table physical record number
  kTempPageRead = 10138,  // stream seek or read: a page of the temporary file
  kTempPageWrite = 10139,  // stream seek or write: a page of the temporary file
  kTempBlobOpenNoStream = 10140,  // "Nil pointer occured": temporary table value read
  kTempBlobSeek = 10141,  // stream seek: a temporary table's large value
  kTempBlobRead = 10142,  // stream read: a temporary table's large value
  kTempBlobWriteNilPointer = 10144,  // "Nil pointer occured": temporary table value write
  kTempBlobWrite = 10145,  // stream write: a temporary table's large value
  kSaveToStreamRead = 10146,  // "Cannot read from stream. ...": copying out, reading this stream
  kSaveToStreamWrite = 10147,  // "Cannot write to stream. ...": copying out, the destination
  kLoadFromStreamRead = 10148,  // "Cannot read from stream. ...": copying in, reading the source
  kLoadFromStreamWrite = 10149,  // "Cannot write to stream. ...": copying in, writing this stream
  kRenameTableInUse = 10150,  // "Cannot rename table '%s'. Table is open by another dataset"
  kRenameTableObjectGone = 10151,  // "Table not found, table name = %s": renaming, no table object
  kBlobStreamNotOpen = 10152,  // "Cannot write to large value of field '%s'. The value is not open"
  // "Cannot delete database file '%s'. The file is open by another process"
  kDeleteDatabaseInUse = 10153,
  kDefListWriteCount = 10158,  // stream write: a definition list's count
  kDefListReadCount = 10159,  // stream read: a definition list's count
  kDefWriteNameLength = 10164,  // stream write: a definition's name length
  kDefWriteName = 10165,  // stream write: a definition's name
  kDefReadNameLength = 10166,  // stream read: a definition's name length
  kDefReadName = 10167,  // stream read: a definition's name
  kDefWriteObjectID = 10168,  // stream write: a definition's object id
  kDefReadObjectID = 10169,  // stream read: a definition's object id
  kFieldDefWriteBaseType = 10170,  // stream write: a field definition's base type
  kFieldDefWriteAdvancedType = 10171,  // stream write: a field definition's advanced type
  kFieldDefWriteSize = 10172,  // stream write: a field definition's size
  kFieldDefWriteCompAlg = 10175,  // stream write: a field definition's compression algorithm
  kFieldDefWriteCompMode = 10176,  // stream write: a field definition's compression mode
  kFieldDefWriteBlockSize = 10177,  // stream write: a field definition's large-value block size
  kValueWriteType = 10179,  // stream write: a typed value's type
  kValueWriteNullFlag = 10180,  // stream write: a typed value's null flag
  kValueWriteSize = 10181,  // stream write: a typed value's size
  kValueWriteData = 10182,  // stream write: a typed value's data
  kValueReadType = 10183,  // stream read: a typed value's type
  kValueReadNullFlag = 10184,  // stream read: a typed value's null flag
  kValueReadSize = 10185,  // stream read, or "Invalid value size %d for data type '%s'": the size
  kValueReadData = 10186,  // stream read, or "Text value without its terminator": the data
  kFieldDefReadBaseType = 10187,  // stream read: a field definition's base type
  kFieldDefReadAdvancedType = 10188,  // stream read: a field definition's advanced type
  kFieldSizeInvalid = 10189,  // "Invalid field size %d", a record past 2 GB, or a short size read
  kFieldDefReadCompAlg = 10192,  // stream read: a field definition's compression algorithm
  kFieldDefReadCompMode = 10193,  // stream read: a field definition's large-value compression mode
  kFieldDefReadBlockSize = 10194,  // stream read: a field definition's large-value block size
  kConstraintListWriteType = 10219,  // stream write: a constraint's type byte
  kConstraintListReadType = 10220,  // stream read: a constraint's type byte
  kCheckWriteReservedNameLength = 10221,  // stream write: a CHECK constraint's reserved name length
  kCheckWriteReservedName = 10222,  // stream write: a CHECK constraint's reserved name
  kCheckWriteTableNameLength = 10223,  // stream write: a CHECK constraint's table name length
  kCheckWriteTableName = 10224,  // stream write: a CHECK constraint's table name
  kCheckWriteTargetNameLength = 10225,  // stream write: a CHECK constraint's target name length
  kCheckWriteTargetName = 10226,  // stream write: a CHECK constraint's target name
  kCheckWriteReservedID = 10227,  // stream write: a CHECK constraint's reserved object id
  kCheckWriteTableID = 10228,  // stream write: a CHECK constraint's table object id
  kCheckWriteTargetID = 10229,  // stream write: a CHECK constraint's target object id
  kCheckReadReservedID = 10230,  // stream read: a CHECK constraint's reserved object id
  kCheckReadTableID = 10231,  // stream read: a CHECK constraint's table object id
  kCheckReadTargetID = 10232,  // stream read: a CHECK constraint's target object id
  kCheckReadReservedNameLength = 10233,  // stream read: a CHECK constraint's reserved name length
  kCheckReadReservedName = 10234,  // stream read: a CHECK constraint's reserved name
  kCheckReadTableNameLength = 10235,  // stream read: a CHECK constraint's table name length
  kCheckReadTableName = 10236,  // stream read: a CHECK constraint's table name
  kCheckReadTargetNameLength = 10237,  // stream read: a CHECK constraint's target name length
  kCheckReadTargetName = 10238,  // stream read: a CHECK constraint's target name
  kNotNullWriteReservedID = 10240,  // stream write: a NOT NULL constraint's reserved object id
  kNotNullWriteTableID = 10241,  // stream write: a NOT NULL constraint's table object id
  kNotNullWriteTargetID = 10242,  // stream write: a NOT NULL constraint's target object id
  kNotNullWriteReservedNameLength = 10243,  // stream write: a NOT NULL's reserved name length
  kNotNullWriteReservedName = 10244,  // stream write: a NOT NULL constraint's reserved name
  kNotNullWriteTableNameLength = 10245,  // stream write: a NOT NULL constraint's table name length
  kNotNullWriteTableName = 10246,  // stream write: a NOT NULL constraint's table name
  kNotNullWriteTargetNameLength = 10247,  // stream write: a NOT NULL's target name length
  kNotNullWriteTargetName = 10248,  // stream write: a NOT NULL constraint's target name
  kNotNullReadReservedID = 10249,  // stream read: a NOT NULL constraint's reserved object id
  kNotNullReadTableID = 10250,  // stream read: a NOT NULL constraint's table object id
  kNotNullReadTargetID = 10251,  // stream read: a NOT NULL constraint's target object id
  kNotNullReadReservedNameLength = 10252,  // stream read: a NOT NULL's reserved name length
  kNotNullReadReservedName = 10253,  // stream read: a NOT NULL constraint's reserved name
  kNotNullReadTableNameLength = 10254,  // stream read: a NOT NULL constraint's table name length
  kNotNullReadTableName = 10255,  // stream read: a NOT NULL constraint's table name
  kNotNullReadTargetNameLength = 10256,  // stream read: a NOT NULL constraint's target name length
  kNotNullReadTargetName = 10257,  // stream read: a NOT NULL constraint's target name
  kNilPointerOccured = 10260,  // "Nil pointer occured": a cursor without its table or record buffer
  kUnlockClosedCursor = 10261,  // "Nil pointer occured": unlocking the database object while closed
  kFilterNoCursor = 10266,        // "Nil pointer occured": a filter or search without a cursor
  kLocateNilExpression = 10272,  // "Nil pointer occured": locating a record without an expression
  kFindIndexDirsLength = 10276,  // "Error - different lists length. L1 = %d, L2 = %d": FindIndex
  kFindIndexCasesLength = 10277,  // "Error - different lists length. ...": finding an index
  kIndexDirsLength = 10278,  // "Error - different lists length. ...": an index's columns
  kIndexCasesLength = 10279,  // "Error - different lists length. ...": setting an index's columns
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
  kGetFieldValueInvalidNo = 10317,  // "Invalid field number - ...": a visible field's value
  kProjectionListsLength = 10321,  // "Error - different lists length. ...": a projection
  kProjectionNoFields = 10322,  // "No fields were specified while setting projection"
  kProjectionFieldNotFound = 10323,  // "Cannot find field %s"
  kIndexIDNotFound = 10324,  // "Cannot find index by ID = %d"
  kCannotFindIndex = 10325,       // "Cannot find index %s": the dataset's current index
  kJoinKeyCompare = 10328,  // "Cannot compare values for fields: %s, %s. Error: %s": join keys
  // "Error - different lists length. L1 = %d, L2 = %d": the two field lists given to a join
  // (10330), its two key lists (10332, the number the right list's own check also uses)
  kJoinListsLength = 10330,
  // "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists
  // = %d": an item of the left (10331) or right (10332) join field list matching no field or
  // several
  kJoinLeftFieldInvalid = 10331,
  kJoinRightFieldInvalid = 10332,
  kJoinKeyListsLength = 10332,
  kJoinNoKeys = 10333,  // "Empty field list, item count = %d": a keyed join without a key pair
  // "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d."
  kJoinKeysSameInput = 10334,
  kSetOperationCompare = 10335,  // "Cannot compare values for fields: %s, %s. Error: %s": rows
  kSetOperationInvalid = 10336,  // "Invalid union type = %d"
  kCorrespondingListEmpty = 10337,  // "Empty field list, item count = %d": CORRESPONDING BY ()
  kSetOperationNoColumns = 10339,  // "Empty field list, item count = %d": no column pairs
  kGroupCompare = 10340,  // "Cannot compare values for fields: %s, %s. Error: %s": group keys
  kGroupSelectFieldNotFound = 10341,  // "Cannot find field %s in table %s": a grouped select item
  // "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = %d,
  // Found field name = '%s'"
  kFieldNotGrouped = 10342,
  kIndexListWriteCount = 10343,  // stream write: the number of stored index definitions
  kIndexDefWriteKind = 10344,  // stream write: an index definition's kind
  kIndexDefWriteUnique = 10345,  // stream write: an index definition's Unique flag
  kIndexDefWritePrimary = 10346,  // stream write: an index definition's Primary flag
  kIndexDefWriteColumnCount = 10347,  // stream write: an index definition's column count
  kIndexDefWriteRootPageNo = 10348,  // stream write: an index definition's root page number
  kIndexDefReadKind = 10349,  // stream read: an index definition's kind
  kIndexDefReadUnique = 10350,  // stream read: an index definition's Unique flag
  kIndexDefReadPrimary = 10351,  // stream read: an index definition's Primary flag
  kIndexDefReadColumnCount = 10352,  // stream read: an index definition's column count
  kIndexDefReadRootPageNo = 10353,  // stream read: an index definition's root page number
  kIndexDefWriteNameLength = 10354,  // stream write: an index column's field name length
  kIndexDefWriteName = 10355,  // stream write: an index column's field name
  kIndexDefWriteDescending = 10356,  // stream write: an index column's Descending flag
  kIndexDefWriteCaseInsensitive = 10357,  // stream write: an index column's CaseInsensitive flag
  kIndexDefReadNameLength = 10358,  // stream read: an index column's field name length
  kIndexDefReadName = 10359,  // stream read: an index column's field name
  kIndexDefReadDescending = 10360,  // stream read: an index column's Descending flag
  kIndexDefReadCaseInsensitive = 10361,  // stream read: an index column's CaseInsensitive flag
  kPageImageWriteCapacity = 10362,  // stream write: a page image's capacity
  kPageImageWriteHighest = 10363,  // stream write: a page image's highest page number
  kPageImageWriteGrowthStep = 10364,  // stream write: a page image's growth step
  kPageImageWritePageSize = 10365,  // stream write: a page image's page size
  kPageImageWriteHeaderSize = 10366,  // stream write: a page image's page header size
  kPageImageWritePageCount = 10367,  // stream write: a page image's page count
  kPageImageWritePage = 10368,  // stream write: a page of a page image
  kPageImageReadCapacity = 10369,  // stream read, or "Invalid page manager image": the capacity
  kPageImageReadHighest = 10370,  // stream read, or "Invalid page manager image": the highest page
  kPageImageReadGrowthStep = 10371,  // stream read, or "Invalid page manager image": growth step
  kPageImageReadPageSize = 10372,  // stream read, or "Invalid page manager image": the page size
  kPageImageReadHeaderSize = 10373,  // stream read, or "Invalid page manager image": header size
  kPageImageReadPageCount = 10374,  // stream read, or "Invalid page manager image": the page count
  kPageImageReadPage = 10375,  // stream read: a page of a page image
  // "Invalid field number - FieldNo = %d, FieldCount = %d": an operator field's type, size and
  // precision
  kFieldTypeNumber = 10376,
  kFieldSizeNumber = 10377,
  kFieldPrecisionNumber = 10378,
  kNoIndexManager = 10380,  // "Nil pointer occured": a table without its index manager
  kConditionNoInvalid = 10382,  // "Invalid condition number = %d, count = %d"
  kCompareKeyPathsNilFirst = 10384,  // "Nil pointer occured": comparing key paths, first missing
  kCompareKeyPathsNilSecond = 10385,  // "Nil pointer occured": comparing key paths, second missing
  kScanNoRecordPath = 10386,  // "Cannot find record position in index %d, ...": the current record
  kScanRecordUnreadable = 10387,  // "Cannot find record position in index ...": unreadable
  kScanConditionInvalid = 10388,  // "Invalid scan condition - indexID = %d, count = %d"
  kFindIndexNilNames = 10389,  // "Nil pointer occured": finding an index without field names
  kFindIndexNilDirections = 10390,  // "Nil pointer occured": finding an index without directions
  kFindIndexNilCases = 10391,  // "Nil pointer occured": finding an index without case flags
  kMemoryPageReadUnallocated = 10392,  // "Not released page is allocated": reading a page
  kMemoryPageWriteUnallocated = 10393,  // "Not released page is allocated": writing a page
  kGetBitInvalid = 10394,  // "Invalid bit no = %d, number of bits = %d": reading a bit
  kSetBitInvalid = 10395,  // "Invalid bit no = %d, number of bits = %d": setting a bit
  kTempPageReadUnallocated = 10396,  // "Not released page is allocated": reading a temporary page
  kTempPageWriteUnallocated = 10397,  // "Not released page is allocated": writing a temporary page
  kBitsWriteSize = 10398,  // stream write: a bit array's size
  kBitsSaveNilData = 10399,  // "Nil pointer occured": saving a bit array without its bytes
  kBitsWriteData = 10400,  // stream write: a bit array's bytes
  kBitsReadSize = 10401,  // stream read: a bit array's size
  kBitsReadData = 10402,  // stream read: a bit array's bytes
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
  kConditionItemInvalid = 10413,  // "Invalid item number - ItemNo = %d, ItemCount = %d"
  kSearchItemMissing = 10414,  // "Nil pointer occured"; or "Cannot find record position ..." (scan)
  kScanRecordIDChanged = 10415,  // "Cannot find record position in index ...": another id
  kSaveToStreamBlockSize = 10418,  // "Stream block size = 0 is not allowed": copying out
  kLoadFromStreamBlockSize = 10419,  // "Stream block size = 0 is not allowed": copying in
  kBlobBlockSizeZero = 10420,  // "Stream block size = 0 is not allowed": a field's value descriptor
  kBlobFieldBlockSize = 10421,  // "BLOB block size should be > 0 for field %s"
  kTempBlobSeekEnd = 10422,  // stream seek: the end of a temporary table's value stream
  kDuplicateFieldName = 10424,  // "Duplicate field name %s"
  kBitmapNilTable = 10425,  // "Nil pointer occured": a record bitmap without its table
  kBitsReadSetCount = 10426,  // stream read: a bit array's set count
  kBitsWriteSetCount = 10427,  // stream write: a bit array's set count
  kSetBitNoInvalid = 10428,  // "Invalid bit no = %d, number of bits = %d": the k-th set bit
  kSetBitsBeforeInvalid = 10429,  // "Invalid bit no = %d, number of bits = %d": set bits up to n
  kScanNoCandidatePath = 10432,  // "Cannot find record position in index ...": a found record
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
  kLocksFileClosedLockID = 10483,  // "Nil pointer occured": a table lock file's lock id, closed
  kLocksFileClosedLockType = 10489,  // "Nil pointer occured": locking a lock type byte, closed
  kLocksFileClosedHeldByOthers = 10490,  // "Nil pointer occured": asking for others' type bytes
  kLocksFileClosedLockRecord = 10491,    // "Nil pointer occured": locking a record slot, closed
  kLocksFileClosedUnlockRecord = 10492,  // "Nil pointer occured": unlocking a record slot, closed
  kLocksFileClosedRecordLocked = 10493,  // "Nil pointer occured": asking for others' records
  kLocksFileClosedUnlockType = 10494,    // "Nil pointer occured": unlocking a lock type byte
  kIntegerArraySize = 10495,  // "Invalid array size = %d": an integer array
  kBitsSizeInvalid = 10496,  // "Invalid number of bits = %d": resizing a bit array
  kBlockHeadersSize = 10497,  // "Invalid array size = %d": a compressed value's block headers
  kBitsReadSizeInvalid = 10498,  // "Invalid number of bits = %d": a stored bit array
  kBitmapPositionRange = 10499,  // "Record position %d is beyond the record bitmap's range"
  kMemoryPageStoreFull = 10500,  // "Memory page store is full. Pages = %d": no page number left
                                 // that a memory page image can hold

  // ---- 20xxx: pages, tables, run time ----
  kCannotCreateTableHandle = 20001,  // "Error creating table handle": a dataset without a cursor
  kInvalidSessionName = 20002,       // "Invalid session name '%s'"
  kEngineNotInitialized = 20007,     // "Database Engine is not initialized"
  kDeleteTableInUse = 20017,  // "Cannot delete table '%s'. Table is open by another dataset"
  kIndexNotFound = 20018,  // "Index not found"
  kFieldNotInIndex = 20019,          // "Field %s is not in the current index"
  kInsertChildOnLeaf = 20020,  // "Internal index error": inserting a child entry into a leaf
  kDeleteIndexNotFound = 20021,  // "Cannot delete index '%s'. Index not found"
  kIndexExists = 20022,  // "Cannot create index '%s'. Index already exists"
  kDeleteChildOnLeaf = 20024,  // "Internal index error": deleting a child entry from a leaf
  kIndexPageEmpty = 20025,  // "Index error: page is empty"
  kDeleteKeyNotFound = 20027,  // "Index error: cannot delete entry. Entry not found": deleting
  kLeafIntegrity = 20028,  // "Index integrity violated. PageNo=%d EntryNo=%d": a leaf page
  kNodeIntegrity = 20029,  // "Index integrity violated. PageNo=%d EntryNo=%d": a node page
  kNodeKeyBelowChild = 20030,  // "Index integrity violated. ...": separator below prior child
  kNodeKeyAboveChild = 20031,  // "Index integrity violated. ...": separator above its child
  kIndexCircularLinks = 20032,  // "Index integrity violated. Circular links. PageNo=%d EntryNo=%d"
  kPriorLeafLink = 20033,  // "Index integrity violated. Invlaid leaf link. ...": left sibling
  kNextLeafLink = 20034,  // "Index integrity violated. Invlaid leaf link. ...": right sibling
  // "No SQL statement available": a query run with no lines of SQL (the number the index
  // check above uses too; both meanings keep it)
  kQueryNoSQLLines = 20034,
  kAddPageAllocated = 20037,  // "Not released page is allocated": handing out an allocated number
  kPageBufferNil = 20038,  // "Invalid page buffer. Buffer is Nil"
  kPageResizeInvalid = 20039,  // "Invalid page modification"
  kIndexFieldNotFound = 20043,  // "Cannot find index field '%s'"
  kAddIndexNameInvalid = 20046,  // "Invalid index name '%s'": a table's AddIndex without a name
  kAddIndexFieldsEmpty = 20047,  // "Cannot find index field '%s'": AddIndex without key fields
  kIndexNameInvalid = 20048,    // "Invalid index name '%s'": an index definition without a name
  kIndexFieldsEmpty = 20049,    // "Cannot find index field '%s'": an index without key fields
  kIndexKeyFieldNotFound = 20050,  // "Cannot find index field '%s'": a key field that is no field
  kKeyPathInvalid = 20051,  // "Invalid index key path"
  kKeyPathPagesDiffer = 20052,  // "Invalid index key path": two paths through different pages
  kIndexGetRecordCurrent = 20053,  // "Invalid get record mode for index: grmCurrent"
  kScanFieldNotBound = 20054,     // "Pointer is nil": a comparison's field has no cursor
  kScanOperandsMissing = 20055,   // "Pointer is nil": a comparison lacks its field or value
  kBufferSizeExceeded = 20056,  // "Buffer size exceeded"
  kScanIndexNoColumns = 20057,    // "Invalid index for search": comparison, index without column
  kSearchIndexNil = 20058,  // "Pointer is nil": a search through an index the table cannot give
  kIndexNoInvalid = 20059,  // "Pointer is nil" (scan); "Invalid index No (IndexOf)" (expression)
  kAddPageNoNumber = 20064,  // "Invalid page number": the storage assigned no page number
  kPathPositionInvalid = 20068,  // "Index error: invalid position": a key path that leads nowhere
  kStepEmptyPath = 20069,  // "Index error: invalid position": stepping a record index's empty path
  kNextNoRightSibling = 20070,  // "Index error: invalid page number": no right sibling
  kPriorNoLeftSibling = 20071,  // "Index error: invalid page number": no left sibling
  kRecNoEmptyIndex = 20074,  // "Cannot retreive record from empty index"
  kRecNoBeyondCount = 20075,  // "Cannot set RecNo greater than RecordCount"
  kClearDuplicatesNilBitmap = 20076,  // "Pointer is nil": clearing duplicate keys without a bitmap
  kScanNextNilState = 20077,  // "Pointer is nil": an index scan without its state
  kScanNextInvalidParams = 20078,  // "Index error: invalid params"
  kApplyPageNotDirty = 20085,  // "Invalid dirty page"
  kApplyPageInUse = 20086,  // "Cannot write used page"
  kCancelPageNotDirty = 20087,  // "Invalid index page"
  kCancelPageInUse = 20088,  // "Cannot remove used page"
  kPageUsedByOtherSession = 20090,  // "Page is used by other session"
  kDatabaseAlreadyOpen = 20092,  // "Cannot create database. Database is already open"
  kSessionsFileUnlockConnect = 20093,  // "Cannot unlock sessions file" after a connect
  // "Cannot connect session. Maximum connections quantity exceeded or database is open in
  // single-user mode"
  kMaxConnectionsExceeded = 20094,
  kCannotDisconnectSession = 20095,  // "Cannot disconnect session": the slot byte was not held
  kSessionsFileUnlockDisconnect = 20096,  // "Cannot unlock sessions file" after a disconnect
  kUncommittedPages = 20097,  // "Cannot free not commited pages"
  // Page-number indexes (the record and large-value page indexes of a disk table)
  kPageIndexNextEmptyPath = 20099,   // "Index error: invalid position": Next on an empty path
  kPageIndexNextNoSibling = 20100,   // "Index error: invalid page number": no right sibling
  kPageIndexPriorEmptyPath = 20101,  // "Index error: invalid position": Prior on an empty path
  kPageIndexPriorNoSibling = 20102,  // "Index error: invalid page number": no left sibling
  kPageIndexKeyEmptyPath = 20103,    // "Index error: invalid position": GetKey on an empty path
  kNextPageNotIndexed = 20104,       // "Invalid page number": NextPage of a page not indexed
  kPriorPageNotIndexed = 20105,      // "Invalid page number": PriorPage of a page not indexed
  kPageIndexPageFull = 20106,        // "Cannot add data item to page. Page is full"
  kPageIndexValueEmptyPath = 20107,  // "Index error: invalid position": GetValue on an empty path
  kPageIndexSetValueEmptyPath = 20108,  // "Index error: invalid position": SetValue, empty path
  // "Index error: page %d holds %d, cannot remove %d": RemoveItem of more than the page's value
  kPageIndexRemoveUnderflow = 20109,
  kRemoveItemNoRoot = 20110,       // "Invalid page number": RemoveItem without a root page
  kRemoveItemNotIndexed = 20111,   // "Invalid page number": RemoveItem of a page not indexed
  kRemoveItemPageEmpty = 20112,    // "Index error: page is empty": RemoveItem of a value of 0
  kPageRecNoBeyondCount = 20113,   // "Cannot set RecNo greater than RecordCount"
  kRecordsBeforeNotIndexed = 20114,  // "Invalid page number": GetRecordsBefore
  kPageIndexFirstNoRoot = 20115,   // "Index error: invalid page number": First without a root
  kPageIndexLastNoRoot = 20116,    // "Index error: invalid page number": Last without a root
  kPageIndexFindNoRoot = 20117,    // "Index error: invalid page number": Find without a root
  kAddItemNoRoot = 20118,          // "Index error: invalid page number": AddItem without a root
  kDropIndexNoRoot = 20119,  // "Invalid page number": dropping an index without a root page
  kEmptyIndexNoRoot = 20120,  // "Invalid page number": emptying an index without a root page
  kFirstNoRoot = 20121,  // "Invalid page number": first entry of an index without a root page
  kLastNoRoot = 20122,  // "Invalid page number": last entry of an index without a root page
  kGetRecordNoRoot = 20123,  // "Invalid page number": stepping an index without a root page
  kIndexSearchNoRoot = 20124,  // "Invalid page number": searching an index without a root page
  kEstimateRangeNoRoot = 20125,  // "Invalid page number": estimating a range without a root page
  kIsKeyUniqueNoRoot = 20126,  // "Invalid page number": testing a key without a root page
  kInsertKeyNoRoot = 20127,  // "Invalid page number": inserting a key without a root page
  // Disk tables and the disk database
  kDiskCreateNoFields = 20128,  // "Error creating table - no fields were specified": a disk table
  kTableListNilFind = 20129,    // "Pointer is nil": finding a table entry while the list is closed
  kTableListNilDelete = 20130,  // "Pointer is nil": deleting a table entry, list closed
  kTableListNilRename = 20131,  // "Pointer is nil": renaming a table entry, list closed
  kDeleteTableNotFound = 20132,  // "Table '%s' not found": deleting
  kEmptyTableNotFound = 20133,  // "Table '%s' not found": emptying
  kRenameTableNotFound = 20134,  // "Table '%s' not found": renaming
  kDiskInsertNoManager = 20135,  // "Nil pointer occured": disk table insert, no record manager
  kDiskInsertNoBuffer = 20136,   // "Nil pointer occured": disk table insert, no record buffer
  kDiskDeleteNoManager = 20137,  // "Nil pointer occured": disk table delete, no record manager
  kDiskUpdateNoManager = 20138,  // "Nil pointer occured": disk table update, no record manager
  kDiskUpdateNoBuffer = 20139,   // "Nil pointer occured": disk table update, no record buffer
  // Disk records
  kRecordPageSlotsTooLarge = 20140,  // "Invalid number of records on page"
  kRecordPageFull = 20141,           // "Cannot add record to page. Page is full"
  // "Error creating table - no fields were specified": a disk table's record manager
  kDiskRecordManagerNoFields = 20142,
  kRecordPageEmptyNext = 20143,      // "Record not found": an indexed page without a record
  kRecordPageEmptyPrior = 20144,     // "Record not found": an indexed page without a record
  kRecordUnreadableNext = 20145,     // "Record not found": a slot found moving on, unreadable
  kRecordByIndexNotFound = 20146,    // "Record not found": a page holding fewer records
  kRecordUnreadablePrior = 20147,    // "Record not found": a slot found moving back, unreadable
  kRecordUnreadable = 20148,         // "Record not found": a slot found at an edge, unreadable
  // Disk large values
  kBlobStreamBlockSizeZero = 20149,  // "Stream block size = 0 is not allowed"
  kBlobCacheNotReleased = 20150,     // "Blob cache not released"
  kNilPointer = 20151,  // "Pointer is nil"
  kPagesNotReleased = 20152,  // "Some session pages are not released"
  kPageTypeMismatch = 20153,  // "Invalid page type. Possibly data is corrupted. ..."
  // "Index integrity violated. PageNo=%d EntryNo=%d": a page-number index whose walk does not
  // move to a higher (or, backwards, lower) page number: damaged links
  kPageIndexOutOfOrder = 20154,
  kDirectFilePageType = 20155,  // "Invalid PageType found: %d but wanted: %d" (direct access)
  kDirectFileClosed = 20156,  // "Cannot perform this operation (%s) on closed internal file"
  // "Cannot create Internal file. File already exists. StartPageNo=%d" (direct access)
  kDirectFileExists = 20157,
  kDirectFileWriteBeyondEnd = 20158,  // "Cannot write after end of file. FileSize=%d. ..."
  kDirectFileSeekBeyondSize = 20159,  // "Seek position bigger then file size. FileSize=%d. ..."
  kAutoincMaxExceeded = 20160,  // "Autoinc max value exceeded for field '%s'"
  kBlobNoCacheEntry = 20161,  // "Pointer is nil": a large value's bytes without a cache entry
  kBlobUnreadable = 20162,    // "Cannot read BLOB field value"
  // "Blob page is damaged. PageNo=%d": counts, lengths, offsets or links of a large-value page
  // that do not fit the page or the value
  kBlobPageDamaged = 20163,
  kTableStateInvalid = 20164,  // "Invalid table header data": a table state block of a bad size
  kPageListEmpty = 20165,  // "TSortedPageList.Delete - no elements in array!"
  kPageListNoSuchPage = 20166,  // "TSortedPageList.Delete - element not found, key = %d, ..."
  kPageListTouchMissing = 20167,  // "Page not found"
  kIndexDefReadMaxIndexedSize = 20168,  // stream read: an index column's largest indexed size
  kIndexDefWriteMaxIndexedSize = 20169,  // stream write: an index column's largest indexed size
  kKeyRecordUnreadable = 20170,  // "Cannot retreive record for index": building a record's full key
  kBlobEntryNotFound = 20171,   // "Cannot find blob field": freeing an entry a page lacks
  kBlobNoFreeEntryID = 20172,   // "Invalid blob field ID": no entry id left on a page
  kBlobPageFull = 20173,        // "Cannot add blob. Page is full"
  // "Cannot create table. Record is too large to fit in current database page. ..."
  kRecordTooLarge = 20174,
  // "Cannot perform '%s' operation on a database in transaction": a table's definition
  // operation (named in the text) refused while its session is in a transaction
  kAddIndexInTransaction = 20175,
  kTableFilesClosed = 20176,  // "Pointer is nil": a disk table's state read or written while closed
  kDeleteIndexInTransaction = 20177,
  kBlobStreamInvalid = 20178,   // "Pointer is nil": a value written from a stream of another kind
  kRenameFieldInTransaction = 20179,
  kRestructureTableInTransaction = 20180,
  kRenameTableInTransaction = 20181,
  kCreateTableInTransaction = 20182,
  kDeleteTableInTransaction = 20183,
  kRecordIndexRootWrite = 20184,  // the record page index root could not be written (metadata)
  kRecordIndexRootRead = 20185,   // the record page index root could not be read (metadata)
  kInvalidSessionID = 20186,  // "Invalid Session ID"
  kTableFileCompression = 20187,  // "Table file compression error"
  kBlobIndexRootWrite = 20188,    // the large-value page index root could not be written
  // "Table file decompression error. Probably table is corrupted"
  kTableFileDecompression = 20189,
  kBlobIndexRootRead = 20190,     // the large-value page index root could not be read
  kGetFieldValueInvalidTableNo = 20191,  // "Invalid field number - ...": a table field's value
  kSetFieldValueInvalidTableNo = 20192,  // "Invalid field number - ...": setting a table field
  kSetFieldValueInvalidNo = 20193,  // "Invalid field number - ...": setting a visible field's value
  kNodeDuplicateOrder = 20194,  // "Index integrity violated. ...": equal keys out of order
  kPageVersionWrite = 20198,  // a page's write counter could not be written
  kCopyDatabaseTable = 20199,  // "Problem occured while copying table '%s': '%s'"
  // "Cannot set table lock. Try to repair database or to increase number of allowed
  // connections": a connection slot beyond the lock file's slots
  kTableLockSlotBeyond = 20200,
  kTableLocksLeft = 20201,  // "Some table locks still exist": a lock list checked at its end
  kTableLockNotFound = 20202,  // "Cannot remove table lock. Lock not found"
  kCannotSetTableLock = 20203,  // "Cannot set table lock": a free type byte could not be locked
  kCannotUnlockTable = 20204,  // "Cannot unlock table": a held type byte could not be unlocked
  kCannotLockRecord = 20205,  // "Cannot lock record": a free record byte could not be locked
  kCannotUnlockRecord = 20206,  // "Cannot unlock record": a held record byte
  kRecordStateDamaged = 20207,  // "Table state is damaged. Size = %d": record count cut short
  // "Cannot access table '%s' in exclusive mode. Probably the table is open by another user":
  // the exclusive table lock was not had when the table opened
  kOpenExclusiveLocked = 20208,
  kOpenTableLocked = 20209,  // "Cannot open table '%s'. Table is locked"
  kTablesLocked = 20210,  // "Database tables are locked": the tables lock byte was not had
  kCannotUnlockTables = 20211,  // "Cannot unlock database tables"
  // "Cannot read from stream. ...": the bytes of a large value being stored (short, or above
  // 2 GB)
  kBlobStreamRead = 20212,
  kApplyLocked = 20213,  // "Database is locked": the header lock for a commit
  // "Table is locked": the read lock of a multi-user read was not had: locating (20214),
  // FindKey (20215), SetRecNo (20216), GetRecNo (20217), the record count (20218), storage-order
  // positioning (20219) and numbering (20220)
  kLocateTableLocked = 20214,
  kFindKeyTableLocked = 20215,
  kSetRecNoTableLocked = 20216,
  kGetRecNoTableLocked = 20217,
  kRecordCountTableLocked = 20218,
  kSetPhysicalRecNoTableLocked = 20219,
  kGetPhysicalRecNoTableLocked = 20220,
  kLockTableClosed = 20221,  // "Pointer is nil": locking the table of a closed cursor
  kUnlockTableClosed = 20222,  // "Pointer is nil": unlocking the table of a closed cursor
  kUpdateTableLocked = 20223,  // "Table is locked": UPDATE or DELETE could not get the write lock
  kInsertTableLocked = 20224,  // "Table is locked": INSERT ... SELECT could not get the write lock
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
  kNotInTransaction = 20229,  // "Database is not in transaction. Cannot perform operation"
  kOpenLocked = 20230,  // "Database is locked": the header lock when a database file opens
  kAllocateLocked = 20231,  // "Database is locked": the header lock for a page allocation
  kFreeLocked = 20232,  // "Database is locked": the header lock for a page release
  // "Cannot commit changes. Locks of modified tables failed": a write lock of the commit was not
  // had; the transaction stays open with its changes
  kCommitLocksFailed = 20233,
  // "Some table locks still exist": write locks of a failed commit that could not be let go
  kUpgradeLocksLeft = 20234,
  // "Cannot open database in multi-user and signle-user mode at the same time"
  kMixedUserModes = 20235,
  kPageCountLocked = 20236,  // "Database is locked": the header lock for the page count
  kInvalidDatabaseFormat = 20237,  // "Invalid database format"
  kCannotConvertDatabase = 20238,    // "Cannot convert database to the new format. ...": repair failed
  // "Database needs repair: a commit to '%s' was interrupted" (the header says a commit is
  // being written, yet none runs): nothing more is written to the file
  kDatabaseNeedsRepair = 20239,
  kSessionsFileUnlockLockAll = 20240,  // "Cannot unlock sessions file" after LockAllSlots
  kSessionsFileUnlockUnlockAll = 20241,  // "Cannot unlock sessions file" after UnlockAllSlots
  // "Cannot access table '%s' in exclusive mode. Probably the table is open by another cursors"
  kOpenExclusiveInProcess = 20242,
  kOrderByFieldNumber = 20243,  // "Invalid field number in ORDER BY clause: %d"
  kHavingNotApplicable = 20244,  // "Having condition is not applicable"
  // "Invalid field for GROUP BY. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d"
  kGroupByFieldInvalid = 20245,
  // "Subquery must have only one result field, but subquery's FieldCount=%d"
  kSubqueryFieldCount = 20246,
  kSubqueryManyRows = 20247,  // "Subquery must have only one row"
  kBlobSizeInvalid = 20248,  // "Invalid blob field size": a stored negative uncompressed size
  kSubqueryNoRows = 20249,  // "Subquery must have one row, but it contains 0 rows"
  kUpdateKeyNotFound = 20250,  // "Index error: cannot delete entry. Entry not found": updating
  kRecordPathNoRecord = 20252,  // "Record not found": the key path of a record
  kRecordPathNotFound = 20253,  // "Cannot retreive record for index": the key path of a record
  kScanNullFieldNotBound = 20254,  // "Pointer is nil": IS [NOT] NULL on a field without cursor
  kScanNullIndexNoColumns = 20255,  // "Invalid index for search": IS [NOT] NULL
  // "Missing symbol ')' at line %d, column %d": after INSERT's "(SELECT ..."
  kInsertSubqueryCloseExpected = 20256,
  kBlobCompressionModeInvalid = 20257,  // "Invalid BlobCompressionMode (must be in 1..9 range)
                                        // for blob field '%s'. Cannot create table '%s'"
  kNoActiveIndex = 20258,  // "No active index is set for Key search. Set Table.IndexName to ..."
  // "Number of field names doesn't equal to the number of field values: %d <> %d. Found at line %d,
  // column %d"
  kInsertValueCountMismatch = 20259,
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
  kIndexKeyTooLarge = 20269,  // "Cannot create index. Index key is too large to fit in current ..."
  // "The transaction ended, but the table lock of a record being edited was lost. Table lock id
  // = %d": a commit or rollback let its transaction locks go but could not give a record lock of
  // the session its edit lock
  kEditLockLost = 20270,
  // "Table '%s' was not copied whole: %d records read, %d written": a restructure, a table
  // copy that replaces its destination, or a database copy checked its copy and found it short
  kCopyRecordCountMismatch = 20290,
  // "Cannot %s database file '%s'. The file is open by another process": compaction and
  // repair hold the file alone from start to end
  kDatabaseFileInUseForCopy = 20291,
  // "Cannot replace database file '%s': %s": the checked copy could not be put in its place
  // (the file is as it was)
  kReplaceDatabaseFile = 20292,

  // ---- 30xxx: memory, types, values, SQL parsing ----
  kFreeInvalidPointer = 30001,  // "Invalid pointer": freeing what is not a block
  kReallocInvalidPointer = 30002,  // "Invalid pointer": resizing what is not a block
  kMemoryLimitExceeded = 30004,  // "Memory limit exceeded (Limit = %d bytes)"
  kMemSizeInvalidPointer = 30005,  // "Invalid pointer": the size of what is not a block
  kUnsupportedDataType = 30007,  // "Unsupported data type '%s'"
  kNoSequenceLastValue = 30012,  // "No SequenceLastValue in session for sequence '%s'. ..."
  kReallocFailed = 30014,  // "ReallocMem error: %s"
  kGetMemFailed = 30015,  // "GetMem error: %s"
  kValueIsNull = 30016,  // "Value is Null": reading a null value
  kNotNullFieldIDNotFound = 30024,  // "Field #%d not found": a NOT NULL constraint's field
  kNotNullViolated = 30026,  // "Constraint '%s' violated. Value in field '%s' cannot be null"
  kConstraintFieldNotFound = 30027,  // "Field '%s' not found": a NOT NULL or CHECK field
  kCheckFieldIDNotFound = 30028,  // "Field #%d not found": a CHECK constraint's field
  kCheckBelowMin = 30029,  // "Constraint '%s' violated. Value in field '%s' cannot be lower ..."
  kCheckAboveMax = 30030,  // "Constraint '%s' violated. Value in field '%s' cannot be greater ..."
  kCheckFieldNotFound = 30031,    // "Field #%d not found": a CHECK constraint's field is gone
  kNotNullFieldNotFound = 30032,  // "Field #%d not found": a NOT NULL constraint's field is gone
  kAssignConstraintType = 30035,  // "Not implemented yet": copying a constraint of an unknown type
  kCheckConstraintType = 30036,  // "Not implemented yet": checking a constraint of an unknown type
  kResolveConstraintType = 30037,  // "Not implemented yet": resolving another constraint type
  kNameConstraintType = 30038,  // "Not implemented yet": naming a constraint of an unknown type
  kConstraintTypeUnknown = 30039,  // "Not implemented yet": a constraint of an unknown type
  kMemoryConstraintType = 30040,  // "Not implemented yet": a memory or disk table constraint type
  kIncompatibleTypes = 30044,  // "Cannot compare Incompatible DataTypes: '%s' and '%s'"
  kCompareUnknownType = 30047,  // "Unknown DataType: '%s'": comparing
  kTypeSizeUnknownType = 30050,  // "Unknown DataType: '%s'": the size of a type
  kCastFailed = 30051,  // "Cannot cast from '%s' to '%s'": the conversion itself failed
  kCastUnsupported = 30052,  // "Cannot cast from '%s' to '%s'": no conversion between the types
  kCopyValueFailed = 30054,  // "Cannot copy data into new memory" (reserved: a copy cannot fail)
  kTableConstraintType = 30058,  // "Not implemented yet": a table given an unknown constraint type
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
  kSetVariantUnsupported = 30113,  // "Unsupported Variant Type %s": from a platform variant
  kGetVariantUnsupported = 30114,  // "Unsupported Variant Type %s": to a platform variant
  kFieldNotFound = 30115,            // "Field '%s' not found": a field name bound to a cursor
  kUnknownConditionOperator = 30116,   // "Unknown operator: '%s'": a condition node
  kUnknownComparisonOperator = 30117,  // "Unknown operator: '%s'": a comparison node
  // "Unexpected end of SQL command found at line %d, column %d": a condition with no token
  kConditionWithoutToken = 30118,
  kBlankSqlCommand = 30119,  // "Blank SQL command": a filter text without a command
  kLikeNotString = 30120,            // "Not string argument in function '%s'": LIKE
  kUnknownArithmeticOperator = 30121,  // "Unknown operator: '%s'": an arithmetic node
  kSubqueryExpected = 30122,         // "Subquery expected for operator '%s'"
  kNegateNotNumeric = 30123,  // "Cannot invert value with not numeric type '%s'"
  kAddNotNumeric = 30124,  // "Not numeric argument in numeric operator '%s'": adding
  kInvalidFunctionArgument = 30125,  // "Invalid argument %s for function '%s'"
  kMultiplyNotNumeric = 30126,  // "Not numeric argument in numeric operator '%s'": multiplying
  kDivideNotNumeric = 30127,  // "Not numeric argument in numeric operator '%s'": dividing
  kDivisionError = 30128,  // "Division error: %s"
  kDateFormatAmPmExpected = 30129,         // "AM/PM word expected, but '%s' found"
  kUnknownDateOperator = 30130,      // "Unknown operator: '%s'": a date-time function
  kUnknownStringOperator = 30131,    // "Unknown operator: '%s'": a text function
  kSumNotNumeric = 30132,            // "Not numeric argument in numeric operator '%s'": SUM
  kAvgNotNumeric = 30133,            // "Not numeric argument in numeric operator '%s'": AVG
  kUnknownAggregateOperator = 30134,   // "Unknown operator: '%s'": an aggregate
  // "Unexpected end of SQL command found at line %d, column %d": a value with no token
  kValueWithoutToken = 30136,
  kMemoryOverrun = 30137,  // "Memory overrun detected"
  kFreeFailed = 30138,  // "FreeAndNillMem error: %s"
  kCompareNullData = 30140,  // "Value is Null": comparing a value without data
  kQueryPrepareOpen = 30141,  // "Cannot perform this operation on an open dataset": query
                              // prepared or unprepared while it holds its result cursor
  kQueryNoSQLStatement = 30142,  // "No SQL statement available": a query text under 2 characters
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
  // block not starting with SELECT (30156)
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
  kCorrespondingOpenExpected = 30193,  // "Token '%s' expected, but ...": "(" after CORRESPONDING BY
  kQueryExpressionSelectExpected = 30194,  // "Token '%s' expected, but ...": SELECT in a query
  kOrderByColumnNotFound = 30195,  // "Column '%s' from ORDER BY clause not found"
  kFieldNotBound = 30196,            // "Dataset and AO not assigned": a field read while unbound
  kOperatorFieldNotFound = 30197,    // "Field '%s' not found": a field bound to operators
  kNodeNotField = 30198,  // "Node is not field": the name of an expression that is no field
  kMemoStreamUnavailable = 30199,    // "Cannot open BLOB stream for field '%s'": a MEMO read
  kFieldBindWithoutCursor = 30202,   // "Value is Null": a field bound to no cursor
  // "Unexpected end of SQL command found at line %d, column %d": inside VALUES (...)
  kInsertValuesEnded = 30203,
  // "Unexpected end of SQL command found at line %d, column %d": nothing after INSERT
  kInsertIntoMissing = 30205,
  // "Token '%s' expected, but '%s' found at line %d, column %d": INTO after INSERT
  kInsertIntoExpected = 30206,
  // "Table name expected, but '%s' found at line %d, column %d": INSERT INTO's table
  kInsertTableExpected = 30207,
  // "Table name expected, but ...": the table after INSERT INTO MEMORY
  kInsertMemoryTableExpected = 30208,
  // "Unexpected end of SQL command found at line %d, column %d": after INSERT's table
  kInsertTableEnded = 30209,
  // "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column
  // %d"
  kInsertPasswordExpected = 30210,
  // "Unexpected end of SQL command found at line %d, column %d": after INSERT's password
  kInsertPasswordEnded = 30211,
  // "')' or ',' symbol expected, but '%s' found at line %d, column %d": INSERT's columns
  kInsertColumnSeparatorExpected = 30212,
  // "Unexpected end of SQL command found at line %d, column %d": after INSERT's columns
  kInsertColumnsEnded = 30213,
  // "'(' symbol expected, but '%s' found at line %d, column %d": after VALUES
  kInsertValuesOpenExpected = 30214,
  // "Cannot copy the rows of INSERT ... SELECT: %s": the working copy of the SELECT's rows
  kInsertCopyFailed = 30215,
  // "Table name expected, but '%s' found at line %d, column %d": UPDATE's table
  kUpdateTableExpected = 30217,
  // "Table name expected, but ...": the table after UPDATE MEMORY
  kUpdateMemoryTableExpected = 30218,
  // "Quoted password expected (for PASSWORD \"passwordData\"), but ...": UPDATE
  kUpdatePasswordExpected = 30219,
  kUpdateSetExpected = 30220,  // "Token '%s' expected, but '%s' found at line %d, column %d": SET
  kUpdateEqualsExpected = 30221,  // "Token '%s' expected, but ...": "=" after an UPDATE column
  kUpdateCommaExpected = 30222,  // "Token '%s' expected, but ...": "," or WHERE after an assignment
  // "Unexpected end of SQL command found at line %d, column %d": where a SET column is due
  kUpdateColumnMissing = 30223,
  // "Rows of table '%s' cannot be changed through a grouped, distinct or limited selection": UPDATE
  // or DELETE whose clauses make its rows a copy
  kChangeSourceNotTable = 30224,
  // "Token '%s' expected, but ...": "(" opening column definitions
  kColumnListOpenExpected = 30226,
  // "Field name expected, but '%s' found at line %d, column %d": a column definition
  kColumnNameExpected = 30227,
  kFieldTypeExpected = 30228,  // "Field type expected, but '%s' found at line %d, column %d"
  // "')' or ',' symbol expected, but '%s' found at line %d, column %d": column options
  kColumnOptionSeparatorExpected = 30229,
  // "Table name expected, but '%s' found at line %d, column %d": a table definition's table
  kDdlTableNameExpected = 30230,
  // "Table name expected, but ...": the table after MEMORY in a table definition
  kDdlMemoryTableExpected = 30231,
  kUnknownFieldType = 30232,  // "Unknown field type '%s' at line %d, column %d"
  // "'(' symbol expected, but '%s' found at line %d, column %d": a sized type
  kFieldSizeOpenExpected = 30233,
  // "Decimal constant expected, but '%s' found at line %d, column %d": a type's size
  kFieldSizeExpected = 30235,
  // "')' or ',' symbol expected, but '%s' found ...": after a type's size
  kFieldSizeCloseExpected = 30236,
  // "Unexpected token '%s' found at line %d, column %d": after a table definition's end
  kDdlUnexpectedToken = 30246,
  kCreateTableExists = 30247,  // "Cannot create table. Table '%s' already exists"
  kCreateTableError = 30248,  // "Error creating table: '%s'" (the message of the failure)
  kCreateTableBlank = 30249,  // "Blank SQL command": nothing after CREATE TABLE
  kDropTableError = 30250,  // "Error dropping table: '%s'"
  kDropTableBlank = 30251,  // "Blank SQL command": nothing after DROP TABLE
  // "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d": another word
  kAlterActionUnknown = 30252,
  // "ADD, DROP or MODIFY keyword expected, but ...": no reserved word
  kAlterActionExpected = 30253,
  kAlterFieldNotFound = 30259,  // "Field '%s' not found": ALTER TABLE MODIFY of a missing column
  kAlterTableBlank = 30261,  // "Blank SQL command": nothing after ALTER TABLE
  kAlterTableError = 30265,  // "Error altering table: '%s'" (the message of the failure)
  kCreateIndexBlank = 30266,  // "Blank SQL command": nothing after CREATE INDEX
  // "'INDEX' keyword expected, but '%s' found at line %d, column %d": no reserved word after UNIQUE
  kIndexWordExpected = 30267,
  // "'INDEX' keyword expected, but ...": another reserved word after UNIQUE
  kIndexWordMismatch = 30268,
  kIndexNameExpected = 30269,  // "index name expected, but '%s' found at line %d, column %d"
  // "'ON' keyword expected, but '%s' found at line %d, column %d": no reserved word
  kOnWordExpected = 30270,
  kOnWordMismatch = 30271,  // "'ON' keyword expected, but ...": another reserved word
  // "Table name expected, but '%s' found at line %d, column %d": CREATE INDEX's table
  kIndexTableExpected = 30272,
  // "'(' symbol expected, but '%s' found at line %d, column %d": CREATE INDEX
  kIndexColumnsOpenExpected = 30273,
  // "Field name expected, but '%s' found at line %d, column %d": an index column
  kIndexFieldExpected = 30274,
  // "Quoted password expected (for PASSWORD \"passwordData\"), but ...": CREATE INDEX
  kIndexPasswordExpected = 30275,
  // "')' or ',' symbol expected, but ...": after CREATE INDEX's password
  kIndexPasswordSeparatorExpected = 30276,
  // "Unexpected end of SQL command found at line %d, column %d": DROP INDEX's table
  kDropIndexTableMissing = 30278,
  kDropIndexDotMissing = 30279,  // "Unexpected end of SQL command ...": the "." of DROP INDEX
  kDropIndexDotExpected = 30280,  // "Token '%s' expected, but ...": the "." of DROP INDEX
  kDropIndexNameMissing = 30281,  // "Unexpected end of SQL command ...": DROP INDEX's index name
  // "Quoted password expected (for PASSWORD \"passwordData\"), but ...": DROP INDEX
  kDropIndexPasswordExpected = 30282,
  kCannotDetermineType = 30283,      // "Cannot determine expression type": operands' types
  kFieldTypeUnknown = 30284,         // "Cannot determine expression type": a field node
  kAllocateZeroBytes = 30286,  // "Cannot allocate 0 bytes"
  kUnknownDateTypeOperator = 30287,  // "Unknown operator: '%s'": a date-time function's type
  kAdvancedTypeUnknown = 30289,  // "Unknown DataType: '%s'": the advanced type of a field type
  // "Unexpected end of SQL command found at line %d, column %d": AUTOINC options
  kAutoincOptionsEnded = 30290,
  // "Integer expected, but '%s' found at line %d, column %d": an AUTOINC number beyond 64 bits
  kAutoincIntegerInvalid = 30291,
  // "Integer expected, but ...": an AUTOINC option without an integer
  kAutoincIntegerExpected = 30292,
  // "Unexpected token '%s' found at line %d, column %d": AUTOINC options
  kAutoincUnexpectedToken = 30294,
  // "Unsupported Autoinc DataType (%s) found at line %d, column %d"
  kAutoincTypeUnsupported = 30295,
  kDefaultDeclaredTwice = 30299,  // "default value for column '%s' declared twice"
  kUniqueReadReservedID = 30303,  // stream read: a key constraint's reserved object id
  kUniqueReadTableID = 30304,  // stream read: a key constraint's table object id
  kUniqueReadReservedNameLength = 30305,  // stream read: a key constraint's reserved name length
  kUniqueReadReservedName = 30306,  // stream read: a key constraint's reserved name
  kUniqueReadTableNameLength = 30307,  // stream read: a key constraint's table name length
  kUniqueReadTableName = 30308,  // stream read: a key constraint's table name
  kUniqueReadColumnCount = 30309,  // stream read: a key constraint's column count
  kUniqueReadColumnID = 30310,  // stream read: a key constraint column's field object id
  kUniqueReadColumnNameLength = 30311,  // stream read: a key constraint column's name length
  kUniqueReadColumnName = 30312,  // stream read: a key constraint column's name
  kUniqueWriteReservedID = 30313,  // stream write: a key constraint's reserved object id
  kUniqueWriteTableID = 30314,  // stream write: a key constraint's table object id
  kUniqueWriteReservedNameLength = 30315,  // stream write: a key constraint's reserved name length
  kUnknownConstraintType = 30316,  // "Unknown Constraint Type: '%d'"; also a reserved name write
  kUniqueReadTargetID = 30317,  // stream: key target id (read), table name length (write)
  kUniqueWriteTargetID = 30318,  // stream write: a key constraint's target id; also its table name
  kPrimaryKeyDuplicate = 30319,  // "Primary Key constraint '%s' violated. ..."; also a count write
  kUniqueDuplicate = 30320,  // "Constraint unique '%s' violated. ..."; also writing a column's id
  kUniqueTargetNameLength = 30321,  // stream: key target name length (read), column's (write)
  kUniqueTargetName = 30322,  // stream: key target name (read), column name (write)
  kUniqueWriteTargetNameLength = 30323,  // stream write: a key constraint's target name length
  kUniqueWriteTargetName = 30324,  // stream write: a key constraint's target name
  kPrimaryKeyIndexNotFound = 30325,  // "Index '%s' not found": a PRIMARY KEY constraint's index
  kUniqueIndexNotFound = 30326,  // "Index '%s' not found": a UNIQUE constraint's index
  // "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s": a select
  // item qualified by a name that is neither the table's nor its alias
  kInvalidTableReference = 30327,
  kPrimaryKeyFieldIDNotFound = 30329,  // "Field #%d not found": a PRIMARY KEY constraint's field
  kPrimaryKeyNull = 30330,  // "Constraint '%s' violated. Value in field '%s' cannot be null": a key
  kPrimaryKeyFieldNotFound = 30331,  // "Field '%s' not found": a PRIMARY KEY constraint's field
  kUniqueFieldNotFound = 30332,  // "Field '%s' not found": a UNIQUE constraint's field by name
  kLastAutoincCommaExpected = 30334,  // "Token '%s' expected, but ...": "," in LASTAUTOINC
  kLastAutoincFieldNotFound = 30337,     // "Field '%s' not found": LASTAUTOINC
  kUnknownSystemOperator = 30338,    // "Unknown operator: '%s'": LASTAUTOINC, ROWNUM
  kMethodNotOverridden = 30339,  // "The method '%s' not overrided in class '%s'"
  kUnknownGetMemMethod = 30340,  // "Unknown GetMem method type: %d"
  kRenameFieldNotFound = 30343,  // "Field '%s' not found": renaming a table's field
  kRenameFieldExists = 30344,  // "Cannot rename field '%s'. Field '%s' already exists"
  kCursorRenameFieldNotFound = 30345,  // "Field '%s' not found": renaming a cursor's field
  kCursorRenameFieldExists = 30346,  // "Cannot rename field '%s'. Field '%s' already exists"
  kRestructureError = 30347,  // "Restructure table error: '%s'"
  kAdvFieldNotFound = 30349,               // "Field '%s' not found": deleting a field definition
  kAlterFieldExists = 30351,  // "Field by name '%s' already exists": ALTER TABLE ADD
  // "Token '%s' expected, but ...": TO of ALTER TABLE RENAME [COLUMN]
  kRenameColumnToExpected = 30352,
  kRenameObjectMissing = 30353,  // "Unexpected end of SQL command found at line %d, column %d"
  kRenameTableBlank = 30354,  // "Blank SQL command": RENAME [TABLE] without its table
  kRenameTableToExpected = 30355,  // "Token '%s' expected, but ...": TO of RENAME [TABLE]
  kInsertValueUndefined = 30356,  // "Parameter Value undefined (FieldName='%s', Type='%s')"
  // "Error parsing parameter '%s' at line %d, column %d": an INSERT value
  kInsertValueParse = 30357,
  kLexParameterNotFound = 30358,           // "Value for parameter '%s' not found"
  kAssignValueNull = 30359,  // "Value is Null": no value to store into a field
  kCannotCreateFile = 30361,  // "Cannot create file: '%s' Error code: %d. ErrorMessage: %s"
  kCannotOpenFile = 30364,  // "Cannot open file:'%s' Error code: %d. ErrorMessage: %s"
  kCannotCloseFile = 30365,  // "Cannot close file:'%s' Error code: %d. ErrorMessage: %s"
  kUnknownAccessMode = 30366,  // "Unknown Access mode: '%d'"
  kUnknownShareMode = 30367,  // "Unknown Share mode: '%d'"
  kCannotSetFileSize = 30370,  // "Cannot Truncate File '%s' to %d bytes. ..." ("Extend" to grow)
  kCannotGetFileSize = 30371,  // "Cannot Get File Size for file: '%s'. ErrorCode:%d. ..."
  kCannotSetFilePosition = 30372,  // "Cannot Set File Position to %d. FileName='%s'. ..."
  kBlankFileName = 30374,  // "Cannot create file with blank FileName"
  kFileClosed = 30376,  // "Cannot perform this operation (%s) on a closed file"
  kFileOpened = 30377,  // "Cannot perform this operation (%s) on a opened file"
  kCannotFlushFile = 30379,  // "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ..."
  kUnknownPageType = 30382,  // "Unknown Page Type: (%d)"
  // "Cannot create Internal file. File already exists. StartPageNo=%d" (transacted)
  kInternalFileExists = 30383,
  kUnknownCryptoAlgorithm = 30384,  // "Unknown crypto algorithm: (%d)" creating a database
  kPageEncryptFailed = 30385,  // "Encrypt page error. PageNo: %d"
  kInternalFileReadBeyondSize = 30387,  // "Cannot Read internal file. FileSize=%d. ReadSize=%d"
  // "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d": the linked
  // pages end before the size the header states
  kInternalFileChainShort = 30388,
  kInternalFileClosed = 30389,  // "Cannot perform this operation (%s) on closed internal file"
  // "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d."
  kSystemDirectoryPageNo = 30392,
  kTableListOpened = 30393,  // "Table list file already opened."
  kTableListNameExists = 30395,  // "Cannot create table. Table '%s' already exists"
  kTableNotExistsFind = 30396,  // "Table '%s' not exists." finding a table in the list
  kTableNotExistsRename = 30397,  // "Table '%s' not exists." renaming a table in the list
  kNextObjectIDInitLocked = 30398,  // "Cannot init NextObjectID. File area is Locked."
  kNextObjectIDClosed = 30399,  // "Error - database file is not opened." (object ids)
  kNextObjectIDRead = 30400,  // the object id counter could not be read
  kNextObjectIDLocked = 30401,  // "Cannot get NextObjectID. File area is Locked."
  kAutoincFieldNotFound = 30402,  // "Field #%d not found": a counter's field outside the field list
  kAutoincCounterNotFound = 30403,  // "Field #%d not found": a field without a counter
  kNextObjectIDWrite = 30404,  // the object id counter could not be written
  kTableNotExistsDelete = 30405,  // "Table '%s' not exists." deleting a table from the list
  kNextObjectIDInit = 30406,  // the object id counter of a new file could not be written
  kFieldDefReadAutoincIncrement = 30407,  // stream read: a field definition's counter increment
  kFieldDefReadAutoincInitial = 30408,  // stream read: a field definition's counter initial value
  kFieldDefReadAutoincMin = 30409,  // stream read: a field definition's counter minimum
  kFieldDefReadAutoincMax = 30410,  // stream read: a field definition's counter maximum
  kFieldDefReadAutoincCycled = 30411,  // stream read: a field definition's counter Cycled flag
  kFieldDefWriteAutoincIncrement = 30412,  // stream write: a field definition's counter increment
  kFieldDefWriteAutoincInitial = 30413,  // stream write: a field definition's counter initial value
  kFieldDefWriteAutoincMin = 30414,  // stream write: a field definition's counter minimum
  kFieldDefWriteAutoincMax = 30415,  // stream write: a field definition's counter maximum
  kFieldDefWriteAutoincCycled = 30416,  // stream write: a field definition's counter Cycled flag
  kAutoincCountersDamaged = 30417,  // "Autoinc counters are damaged. Count = %d"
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
  kCopyTableIntoItself = 30447,  // "Cannot copy table '%s.%s' into it self"
  kCopyTableExists = 30448,  // "Table '%s.%s' already exists": a copy onto an existing table
  kCopyDatabaseCreate = 30449,  // "Create database error: '%s'": the copy's new file
  kCopyTableCreate = 30450,  // "Create table '%s.%s' error: '%s'"
  kTableExists = 30451,  // "Table %s already exists"
  kCreateTableFieldSize = 30453,  // "Cannot create table '%s' with field: %s %s(%d)": no size
  kOperationFailed = 30456,  // "Operation %s failed: %s": a compaction whose copy failed
  kStartTransactionBlank = 30457,  // "Blank SQL command": START TRANSACTION
  kStartExpected = 30458,  // "Token '%s' expected, but ...": START
  // "Unexpected end of SQL command found at line %d, column %d": after START
  kStartTransactionEnded = 30459,
  kTransactionWordExpected = 30460,  // "Token '%s' expected, but ...": TRANSACTION after START
  kCommitBlank = 30461,  // "Blank SQL command": COMMIT
  kCommitExpected = 30462,  // "Token '%s' expected, but ...": COMMIT
  kRollbackBlank = 30463,  // "Blank SQL command": ROLLBACK
  kRollbackExpected = 30464,  // "Token '%s' expected, but ...": ROLLBACK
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
  kTempPageNoFile = 30482,  // "Invalid pointer": reading a temporary page without its file
  kDropTableExistsExpected = 30485,  // "Token '%s' expected, but ...": EXISTS after DROP TABLE IF
  kCreateTableNotExpected = 30486,  // "Token '%s' expected, but ...": NOT after CREATE TABLE IF
  // "Token '%s' expected, but ...": EXISTS after CREATE TABLE IF NOT
  kCreateTableExistsExpected = 30487,
  kColumnNotExpected = 30488,  // "Token '%s' expected, but ...": NOT after a column's IF
  kColumnExistsExpected = 30489,  // "Token '%s' expected, but ...": EXISTS after a column's IF NOT
  kTruncateBlank = 30490,  // "Blank SQL command": nothing after TRUNCATE
  kTruncateTableError = 30491,  // "Error truncating table: '%s'"
};

// The number of a code, for messages and comparisons with NativeError().
constexpr int32_t ErrNumber(Err code) { return static_cast<int32_t>(code); }

}  // namespace sdb
