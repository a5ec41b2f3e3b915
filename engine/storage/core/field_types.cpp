/*
 * Translates between the engine's type codes, SQL type names and dataset field types, and gives
 * the record-buffer size of a base type. Mappings between codes rest on one constant table, kRows:
 * at compile time it is condensed into kFirst, which holds the first row index for each possible
 * one-byte code, and a lookup reads that index and then one column of the row. The search by SQL
 * name scans the rows instead, and dataset type names come from a separate list. Nothing here
 * changes at run time, but adding or moving a row can change what a code maps to.
 */
#include "engine/storage/core/field_types.h"

#include <string>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

// The casts check nothing, so each number in a row must be a real code of its enum. The two
// numberings differ: A(2) is kString, while B(2) is kWideChar.
constexpr TSDBAdvancedFieldType A(int code) { return static_cast<TSDBAdvancedFieldType>(code); }
constexpr TSDBBaseFieldType B(int code) { return static_cast<TSDBBaseFieldType>(code); }

// Row order matters: every lookup takes the first match (base 13 is named "FLOAT", base 2 maps
// back to WIDECHAR, ftWideString to WIDECHAR, advanced WIDEMEMO to ftBlob, ...).
constexpr std::array<TSDBDataTypeRow, 60> kRows = {{
    {"CHAR", A(1), B(1), TFieldType::ftFixedChar},              // 1
    {"FIXEDCHAR", A(1), B(1), TFieldType::ftFixedChar},         // 2
    {"STRING", A(2), B(3), TFieldType::ftString},               // 3
    {"VARCHAR", A(2), B(3), TFieldType::ftString},              // 4
    {"VARCHAR2", A(2), B(3), TFieldType::ftString},             // 5
    {"WIDECHAR", A(3), B(2), TFieldType::ftWideString},         // 6
    {"FIXEDWIDECHAR", A(3), B(2), TFieldType::ftWideString},    // 7
    {"WIDESTRING", A(4), B(4), TFieldType::ftWideString},       // 8
    {"WIDEVARCHAR", A(4), B(4), TFieldType::ftWideString},      // 9
    {"SMALLINT", A(6), B(6), TFieldType::ftSmallint},           // 10
    {"SIGNEDINT16", A(6), B(6), TFieldType::ftSmallint},        // 11
    {"SHORTINT", A(5), B(5), TFieldType::ftSmallint},           // 12
    {"SIGNEDINT8", A(5), B(5), TFieldType::ftSmallint},         // 13
    {"INTEGER", A(7), B(7), TFieldType::ftInteger},             // 14
    {"SIGNEDINT32", A(7), B(7), TFieldType::ftInteger},         // 15
    {"LARGEINT", A(8), B(8), TFieldType::ftLargeint},           // 16
    {"INT64", A(8), B(8), TFieldType::ftLargeint},              // 17
    {"SIGNEDINT64", A(8), B(8), TFieldType::ftLargeint},        // 18
    {"WORD", A(10), B(10), TFieldType::ftWord},                 // 19
    {"UNSIGNEDINT16", A(10), B(10), TFieldType::ftWord},        // 20
    {"BYTE", A(9), B(9), TFieldType::ftWord},                   // 21
    {"UNSIGNEDINT8", A(9), B(9), TFieldType::ftWord},           // 22
    {"CARDINAL", A(11), B(11), TFieldType::ftLargeint},         // 23
    {"UNSIGNEDINT32", A(11), B(11), TFieldType::ftLargeint},    // 24
    {"AUTOINC", A(12), B(7), TFieldType::ftAutoInc},            // 25
    {"AUTOINCSHORTINT", A(13), B(5), TFieldType::ftAutoInc},    // 26
    {"AUTOINCSMALLINT", A(14), B(6), TFieldType::ftAutoInc},    // 27
    {"AUTOINCINTEGER", A(15), B(7), TFieldType::ftAutoInc},     // 28
    {"AUTOINCLARGEINT", A(16), B(8), TFieldType::ftLargeint},   // 29
    {"AUTOINCBYTE", A(17), B(9), TFieldType::ftAutoInc},        // 30
    {"AUTOINCWORD", A(18), B(10), TFieldType::ftAutoInc},       // 31
    {"AUTOINCCARDINAL", A(19), B(11), TFieldType::ftAutoInc},   // 32
    {"FLOAT", A(21), B(13), TFieldType::ftFloat},               // 33
    {"FLOAT", A(21), B(13), TFieldType::ftBCD},                 // 34
    {"SINGLE", A(20), B(12), TFieldType::ftFloat},              // 35
    {"DOUBLE", A(21), B(13), TFieldType::ftFloat},              // 36
    {"EXTENDED", A(22), B(14), TFieldType::ftFloat},            // 37
    {"LOGICAL", A(23), B(21), TFieldType::ftBoolean},           // 38
    {"BOOLEAN", A(23), B(21), TFieldType::ftBoolean},           // 39
    {"BOOL", A(23), B(21), TFieldType::ftBoolean},              // 40
    {"BIT", A(23), B(21), TFieldType::ftBoolean},               // 41
    {"CURRENCY", A(24), B(22), TFieldType::ftCurrency},         // 42
    {"MONEY", A(24), B(22), TFieldType::ftCurrency},            // 43
    {"DATE", A(25), B(15), TFieldType::ftDate},                 // 44
    {"TIME", A(26), B(16), TFieldType::ftTime},                 // 45
    {"DATETIME", A(27), B(17), TFieldType::ftDateTime},         // 46
    {"TIMESTAMP", A(28), B(17), TFieldType::ftTimeStamp},       // 47
    {"BYTES", A(29), B(23), TFieldType::ftBytes},               // 48
    {"VARBYTES", A(30), B(24), TFieldType::ftVarBytes},         // 49
    {"BLOB", A(31), B(18), TFieldType::ftBlob},                 // 50
    {"BLOB", A(31), B(18), TFieldType::ftParadoxOle},           // 51
    {"BLOB", A(31), B(18), TFieldType::ftTypedBinary},          // 52
    {"BLOB", A(31), B(18), TFieldType::ftDBaseOle},             // 53
    {"GRAPHIC", A(32), B(18), TFieldType::ftGraphic},           // 54
    {"MEMO", A(33), B(19), TFieldType::ftMemo},                 // 55
    {"CLOB", A(33), B(19), TFieldType::ftMemo},                 // 56
    {"FORMATTEDMEMO", A(34), B(19), TFieldType::ftFmtMemo},     // 57
    {"WIDEMEMO", A(35), B(20), TFieldType::ftBlob},             // 58
    {"WIDECLOB", A(35), B(20), TFieldType::ftMemo},             // 59
    {"GUID", A(36), B(1), TFieldType::ftGuid},                  // 60
}};

// Indexed by ordinal, so the order must follow TFieldType exactly: entry 23 is "ftFixedChar"
// because that enumerator has the value 23.
constexpr std::array<std::string_view, kMaxFieldType + 1> kFieldTypeNames = {
    "ftUnknown",    "ftString",     "ftSmallint",    "ftInteger",  "ftWord",
    "ftBoolean",    "ftFloat",      "ftCurrency",    "ftBCD",      "ftDate",
    "ftTime",       "ftDateTime",   "ftBytes",       "ftVarBytes", "ftAutoInc",
    "ftBlob",       "ftMemo",       "ftGraphic",     "ftFmtMemo",  "ftParadoxOle",
    "ftDBaseOle",   "ftTypedBinary", "ftCursor",     "ftFixedChar", "ftWideString",
    "ftLargeint",   "ftADT",        "ftArray",       "ftReference", "ftDataSet",
    "ftOraBlob",    "ftOraClob",    "ftVariant",     "ftInterface", "ftIDispatch",
    "ftGuid",       "ftTimeStamp",  "ftFMTBcd",
};

// std::array silently leaves missing trailing entries empty, so a name dropped from the list would
// shift the later ones and leave the last slot blank. This check catches that, but not two names
// swapped in the middle.
static_assert(kFieldTypeNames[kMaxFieldType] == "ftFMTBcd");

// Index of the first row with a given code, per kind of code; -1 when none.  Built once at
// compile time so the lookups need not scan the table.
struct FirstRows {
  // 256 slots cover every value of a one-byte code, so a code read from a file needs no range
  // check before it is used as an index. int8_t suffices while row indexes stay within 127; the
  // last one is 59.
  std::array<int8_t, 256> by_advanced{};
  std::array<int8_t, 256> by_base{};
  std::array<int8_t, 256> by_field_type{};
};

constexpr FirstRows BuildFirstRows() {
  FirstRows f;
  // The arrays start out as zeros, and 0 is a valid row index (CHAR), so every slot must become -1
  // before the rows are entered.
  for (auto* a : {&f.by_advanced, &f.by_base, &f.by_field_type})
    for (auto& v : *a) v = -1;
  // Going from the last row to the first lets the lowest index be written last and stay. Base 13
  // is set to 35, then 33, then 32, and so ends at the first FLOAT row.
  for (int r = static_cast<int>(kRows.size()) - 1; r >= 0; --r) {
    f.by_advanced[static_cast<uint8_t>(kRows[r].advanced)] = static_cast<int8_t>(r);
    f.by_base[static_cast<uint8_t>(kRows[r].base)] = static_cast<int8_t>(r);
    f.by_field_type[static_cast<uint8_t>(kRows[r].field_type)] = static_cast<int8_t>(r);
  }
  return f;
}

constexpr FirstRows kFirst = BuildFirstRows();

constexpr std::string_view kUnknownName = "Unknown";

}  // namespace

// The exported copy; the lookups here read kRows itself. Being copied from a constant, it is
// initialized statically, so initializers in other source files can already read it.
const std::array<TSDBDataTypeRow, 60> DataTypeTable = kRows;

// Several advanced types share a base type, so mapping there and back can lose the declared type:
// AUTOINC (12) gives base 7, and base 7 gives INTEGER (7).
TSDBBaseFieldType AdvancedToBaseFieldType(TSDBAdvancedFieldType advanced) {
  const int r = kFirst.by_advanced[static_cast<uint8_t>(advanced)];
  return r < 0 ? TSDBBaseFieldType::kUnknown : kRows[r].base;
}

// Yields the type of the first row only: base 18 gives BLOB although GRAPHIC is stored in it too,
// and base 1 gives CHAR, not GUID.
TSDBAdvancedFieldType BaseToAdvancedFieldType(TSDBBaseFieldType base) {
  const int r = kFirst.by_base[static_cast<uint8_t>(base)];
  return r < 0 ? TSDBAdvancedFieldType::kUnknown : kRows[r].advanced;
}

TSDBAdvancedFieldType FieldTypeToAdvancedFieldType(TFieldType field_type) {
  const int r = kFirst.by_field_type[static_cast<uint8_t>(field_type)];
  if (r < 0) {
    // The raise must not return, because r is -1 here and would index before the table. ftCursor,
    // for example, has no row and is reported as '22'.
    SdbRaiseFmt(Err::kAdvancedTypeUnknown, "Unknown DataType: '%s'",
                {std::to_string(static_cast<unsigned>(field_type))});
  }
  return kRows[r].advanced;
}

// AUTOINCLARGEINT gives ftLargeint while the other autoincrement types give ftAutoInc, so the
// result alone does not tell whether a type is autoincremented.
TFieldType AdvancedToFieldType(TSDBAdvancedFieldType advanced) {
  const int r = kFirst.by_advanced[static_cast<uint8_t>(advanced)];
  return r < 0 ? TFieldType::ftUnknown : kRows[r].field_type;
}

// Synonyms collapse to the first name of their code: a type declared as VARCHAR2 has code 2 and
// comes back as "STRING".
std::string_view AdvancedFieldTypeName(TSDBAdvancedFieldType advanced) {
  const int r = kFirst.by_advanced[static_cast<uint8_t>(advanced)];
  return r < 0 ? kUnknownName : kRows[r].name;
}

std::string_view BaseFieldTypeName(TSDBBaseFieldType base) {
  const int r = kFirst.by_base[static_cast<uint8_t>(base)];
  return r < 0 ? kUnknownName : kRows[r].name;
}

std::string_view FieldTypeName(TFieldType field_type) {
  const auto code = static_cast<size_t>(field_type);
  // Unlike the 256-slot index arrays, this list has only 38 entries, so the code must be checked
  // first; 200 would otherwise read past the end.
  return code < kFieldTypeNames.size() ? kFieldTypeNames[code] : kFieldTypeNames[0];
}

// "VarChar" skips the rows whose names are not 7 characters long, then matches VARCHAR and returns
// kString. An empty name matches no row, since no table name is empty.
TSDBAdvancedFieldType FindSQLTypeByName(std::string_view name) {
  for (const TSDBDataTypeRow& row : kRows) {
    if (row.name.size() != name.size()) continue;
    bool equal = true;
    for (size_t i = 0; i < name.size() && equal; ++i) {
      char c = name[i];
      // Only the caller's character is folded, so a table name containing a lower-case letter
      // could never match.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      equal = c == row.name[i];
    }
    if (equal) return row.advanced;
  }
  return TSDBAdvancedFieldType::kUnknown;
}

int32_t GetDataTypeSize(TSDBBaseFieldType base, int32_t declared_size) {
  using T = TSDBBaseFieldType;
  switch (base) {
    case T::kChar:
    case T::kString:
      // 64-bit arithmetic: a corrupt declared size must not overflow (the caller's
      // REQUIRES keeps real sizes far below the limit).
      return static_cast<int32_t>(int64_t{declared_size} + 1);
    case T::kWideChar:
    // A declared size of 20 takes 42 bytes: 21 two-byte units, the last one for the zero
    // character. The same size in CHAR takes 21.
    case T::kWideString:
      return static_cast<int32_t>((int64_t{declared_size} + 1) * 2);
    case T::kShortInt:
    case T::kByte:
      return 1;
    case T::kSmallInt:
    case T::kWord:
    case T::kLogical:
      return 2;
    case T::kInteger:
    case T::kCardinal:
    case T::kSingle:
    case T::kDate:
    case T::kTime:
      return 4;
    case T::kLargeInt:
    case T::kFloat:
    case T::kDateTime:
    case T::kCurrency:
      return 8;
    // For the three large-value types this is the size of the reference, so neither the declared
    // size nor the value's length affects it.
    case T::kExtended:
    case T::kBlob:
    case T::kMemo:
    case T::kWideMemo:
      return 10;
    // No terminator is added here, unlike the text types: a declared size of 16 takes exactly 16
    // bytes.
    case T::kBytes:
    case T::kVarBytes:
      return declared_size;
    case T::kUnknown:
      break;
  }
  // Reached for kUnknown and for codes above 24, which match no case. No return follows, so this
  // call must not come back.
  SdbRaiseFmt(Err::kTypeSizeUnknownType, "Unknown DataType: '%s'", {BaseFieldTypeName(base)});
}

}  // namespace sdb
