// The engine's data types: base types, advanced (SQL) types, the dataset field types of the
// component layer, and the type table that joins them with the SQL type names.
//
// Every value has a one-byte base type that fixes its layout in a record buffer.  A field
// definition also keeps the advanced type its author declared (AUTOINC, GRAPHIC, GUID, ...),
// which is stored in one of the base types.  The type table is the one place that ties SQL
// names, advanced types, base types and dataset field types together; every lookup takes the
// first matching row in row order, so the order of its rows is part of the contract.
//
// All three codes are one byte and may hold any value read from a file: a code outside the
// known range is never undefined behaviour, it is simply "Unknown" (name) or 0 (mapping).
//
// Thread safety: everything here is immutable and may be used from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sdb {

// Base data type.  Layout in a record buffer (n = the field's declared size):
//   CHAR, STRING          n + 1 bytes, 8-bit text and a zero byte
//   WIDECHAR, WIDESTRING  (n + 1) * 2 bytes, UTF-16 text and a zero character
//   SHORTINT..CARDINAL    1, 2, 4, 8 (signed) and 1, 2, 4 (unsigned) bytes
//   SINGLE, FLOAT         IEEE 754 single / double
//   EXTENDED              10 bytes, x87 80-bit extended precision
//   DATE, TIME            signed 32-bit day number / milliseconds since midnight
//   DATETIME              TSDBTimeStamp: day number, then milliseconds (8 bytes)
//   BLOB, MEMO, WIDEMEMO  10-byte reference to the large value
//   LOGICAL               16-bit; 0 false, anything else true, true written as -1
//   CURRENCY              IEEE 754 double
//   BYTES, VARBYTES       n bytes
enum class TSDBBaseFieldType : uint8_t {
  kUnknown = 0,  // no type yet
  kChar = 1,
  kWideChar = 2,
  kString = 3,
  kWideString = 4,
  kShortInt = 5,
  kSmallInt = 6,
  kInteger = 7,
  kLargeInt = 8,
  kByte = 9,
  kWord = 10,
  kCardinal = 11,
  kSingle = 12,
  kFloat = 13,
  kExtended = 14,
  kDate = 15,
  kTime = 16,
  kDateTime = 17,
  kBlob = 18,
  kMemo = 19,
  kWideMemo = 20,
  kLogical = 21,
  kCurrency = 22,
  kBytes = 23,
  kVarBytes = 24,
};
inline constexpr int kMaxBaseFieldType = 24;

// Advanced (declared SQL) data type, 1 to 36.  12 to 19 are auto-incremented integers whose
// values are plain integers of their base type.
enum class TSDBAdvancedFieldType : uint8_t {
  kUnknown = 0,
  kChar = 1,
  kString = 2,
  kWideChar = 3,
  kWideString = 4,
  kShortInt = 5,
  kSmallInt = 6,
  kInteger = 7,
  kLargeInt = 8,
  kByte = 9,
  kWord = 10,
  kCardinal = 11,
  kAutoInc = 12,
  kAutoIncShortInt = 13,
  kAutoIncSmallInt = 14,
  kAutoIncInteger = 15,
  kAutoIncLargeInt = 16,
  kAutoIncByte = 17,
  kAutoIncWord = 18,
  kAutoIncCardinal = 19,
  kSingle = 20,
  kFloat = 21,
  kExtended = 22,
  kLogical = 23,
  kCurrency = 24,
  kDate = 25,
  kTime = 26,
  kDateTime = 27,
  kTimeStamp = 28,
  kBytes = 29,
  kVarBytes = 30,
  kBlob = 31,
  kGraphic = 32,
  kMemo = 33,
  kFormattedMemo = 34,
  kWideMemo = 35,
  kGuid = 36,
};
inline constexpr int kMaxAdvancedFieldType = 36;

// The dataset framework's field types, with the framework's names and ordinals (the ordinal is
// what messages print).
enum class TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
};
inline constexpr int kMaxFieldType = static_cast<int>(TFieldType::ftFMTBcd);

// One row of the type table.
struct TSDBDataTypeRow {
  std::string_view name;           // SQL type name, upper case
  TSDBAdvancedFieldType advanced;
  TSDBBaseFieldType base;
  TFieldType field_type;
};

// The 60 rows of the type table; row r of the numbering 1..60 is DataTypeTable[r - 1].
extern const std::array<TSDBDataTypeRow, 60> DataTypeTable;

// --- Table lookups (first matching row wins; none of them raises unless stated) -------------

// Base type of the first row with `advanced`; kUnknown when there is none.
TSDBBaseFieldType AdvancedToBaseFieldType(TSDBAdvancedFieldType advanced);
// Advanced type of the first row with `base`; kUnknown when there is none.
TSDBAdvancedFieldType BaseToAdvancedFieldType(TSDBBaseFieldType base);
// Advanced type of the first row with `field_type`.  Raises Err::kAdvancedTypeUnknown with the
// field type's ordinal when no row has it.
TSDBAdvancedFieldType FieldTypeToAdvancedFieldType(TFieldType field_type);
// Dataset field type of the first row with `advanced`; ftUnknown when there is none.
TFieldType AdvancedToFieldType(TSDBAdvancedFieldType advanced);
// SQL name of the first row with the type; "Unknown" when there is none.
std::string_view AdvancedFieldTypeName(TSDBAdvancedFieldType advanced);
std::string_view BaseFieldTypeName(TSDBBaseFieldType base);
// The framework's name of a dataset field type ("ftFixedChar"); "ftUnknown" for other codes.
std::string_view FieldTypeName(TFieldType field_type);

// Advanced type of the first row whose name equals `name` upper-cased (ASCII letters only;
// the table's names are ASCII); kUnknown when there is none.
TSDBAdvancedFieldType FindSQLTypeByName(std::string_view name);

// Bytes a value of `base` takes in a record buffer, `declared_size` being the field's declared size
// (used by the text and byte-string types only).  Raises Err::kTypeSizeUnknownType with
// BaseFieldTypeName of the code (that is, 'Unknown') for any code outside 1..24.
// REQUIRES: 0 <= declared_size < 2^30.
int32_t GetDataTypeSize(TSDBBaseFieldType base, int32_t declared_size);

// --- Type predicates ---------------------------------------------------------------------------

// 1 to 4: the string codes coincide among base and advanced types.
constexpr bool IsStringType(uint8_t code) { return code >= 1 && code <= 4; }
constexpr bool IsStringType(TSDBBaseFieldType t) { return IsStringType(static_cast<uint8_t>(t)); }
constexpr bool IsStringType(TSDBAdvancedFieldType t) {
  return IsStringType(static_cast<uint8_t>(t));
}

// CHAR, STRING: 8-bit text.
constexpr bool IsNarrowBaseType(TSDBBaseFieldType t) {
  return t == TSDBBaseFieldType::kChar || t == TSDBBaseFieldType::kString;
}
// WIDECHAR, WIDESTRING: UTF-16 text.
constexpr bool IsWideBaseType(TSDBBaseFieldType t) {
  return t == TSDBBaseFieldType::kWideChar || t == TSDBBaseFieldType::kWideString;
}
constexpr bool IsWideAdvancedType(TSDBAdvancedFieldType t) {
  return t == TSDBAdvancedFieldType::kWideChar || t == TSDBAdvancedFieldType::kWideString;
}
constexpr bool IsBlobBaseType(TSDBBaseFieldType t) {
  return t == TSDBBaseFieldType::kBlob || t == TSDBBaseFieldType::kMemo ||
         t == TSDBBaseFieldType::kWideMemo;
}
// BLOB, GRAPHIC, MEMO, FORMATTEDMEMO, WIDEMEMO.
constexpr bool IsBlobAdvancedType(TSDBAdvancedFieldType t) {
  const int c = static_cast<int>(t);
  return c >= 31 && c <= 35;
}
// SHORTINT to EXTENDED and CURRENCY.
constexpr bool IsNumericBaseType(TSDBBaseFieldType t) {
  const int c = static_cast<int>(t);
  return (c >= 5 && c <= 14) || t == TSDBBaseFieldType::kCurrency;
}
// SHORTINT to CARDINAL.
constexpr bool IsIntegerBaseType(TSDBBaseFieldType t) {
  const int c = static_cast<int>(t);
  return c >= 5 && c <= 11;
}
// SINGLE, FLOAT, EXTENDED and CURRENCY.
constexpr bool IsFloatBaseType(TSDBBaseFieldType t) {
  const int c = static_cast<int>(t);
  return (c >= 12 && c <= 14) || t == TSDBBaseFieldType::kCurrency;
}

// The values an integer base type holds; LARGEINT (and any other type) the whole 64-bit range.
struct TSDBIntegerRange {
  int64_t low;
  int64_t high;
};
constexpr TSDBIntegerRange IntegerBaseTypeRange(TSDBBaseFieldType t) {
  switch (t) {
    case TSDBBaseFieldType::kShortInt: return {INT8_MIN, INT8_MAX};
    case TSDBBaseFieldType::kSmallInt: return {INT16_MIN, INT16_MAX};
    case TSDBBaseFieldType::kInteger: return {INT32_MIN, INT32_MAX};
    case TSDBBaseFieldType::kByte: return {0, UINT8_MAX};
    case TSDBBaseFieldType::kWord: return {0, UINT16_MAX};
    case TSDBBaseFieldType::kCardinal: return {0, UINT32_MAX};
    default: return {INT64_MIN, INT64_MAX};
  }
}
constexpr bool IsDateTimeBaseType(TSDBBaseFieldType t) {
  const int c = static_cast<int>(t);
  return c >= 15 && c <= 17;
}
constexpr bool IsStringOrGuidAdvancedType(TSDBAdvancedFieldType t) {
  return IsStringType(t) || t == TSDBAdvancedFieldType::kGuid;
}
constexpr bool IsBytesAdvancedType(TSDBAdvancedFieldType t) {
  return t == TSDBAdvancedFieldType::kBytes || t == TSDBAdvancedFieldType::kVarBytes;
}
constexpr bool IsStringGuidOrBytesAdvancedType(TSDBAdvancedFieldType t) {
  return IsStringOrGuidAdvancedType(t) || IsBytesAdvancedType(t);
}
// AUTOINC to AUTOINCCARDINAL.
constexpr bool IsAutoincAdvancedType(TSDBAdvancedFieldType t) {
  const int c = static_cast<int>(t);
  return c >= 12 && c <= 19;
}
// Each autoincrement type and the plain integer type its values are (AUTOINC first of the two
// that count in INTEGER: the one a plain INTEGER turns into).
inline constexpr std::array<std::array<TSDBAdvancedFieldType, 2>, 8> kAutoincPlainTypes = {{
    {TSDBAdvancedFieldType::kAutoInc, TSDBAdvancedFieldType::kInteger},
    {TSDBAdvancedFieldType::kAutoIncInteger, TSDBAdvancedFieldType::kInteger},
    {TSDBAdvancedFieldType::kAutoIncShortInt, TSDBAdvancedFieldType::kShortInt},
    {TSDBAdvancedFieldType::kAutoIncSmallInt, TSDBAdvancedFieldType::kSmallInt},
    {TSDBAdvancedFieldType::kAutoIncLargeInt, TSDBAdvancedFieldType::kLargeInt},
    {TSDBAdvancedFieldType::kAutoIncByte, TSDBAdvancedFieldType::kByte},
    {TSDBAdvancedFieldType::kAutoIncWord, TSDBAdvancedFieldType::kWord},
    {TSDBAdvancedFieldType::kAutoIncCardinal, TSDBAdvancedFieldType::kCardinal},
}};
// The plain integer type of autoincrement type `t`; any other type as it is.
constexpr TSDBAdvancedFieldType PlainType(TSDBAdvancedFieldType t) {
  for (const auto& [autoinc, plain] : kAutoincPlainTypes)
    if (autoinc == t) return plain;
  return t;
}
// The autoincrement type whose values are plain integer type `t`; kUnknown for a type that
// has none.
constexpr TSDBAdvancedFieldType AutoincType(TSDBAdvancedFieldType t) {
  for (const auto& [autoinc, plain] : kAutoincPlainTypes)
    if (plain == t) return autoinc;
  return TSDBAdvancedFieldType::kUnknown;
}
// Every advanced type except 0, BYTES, VARBYTES, BLOB, GRAPHIC and GUID (the types a value can
// be cast to).
constexpr bool IsNonBinaryAdvancedType(TSDBAdvancedFieldType t) {
  const int c = static_cast<int>(t);
  return (c >= 1 && c <= 28) || (c >= 33 && c <= 35);
}

}  // namespace sdb
