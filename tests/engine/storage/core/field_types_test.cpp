// Labels: core
#include "engine/storage/core/field_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "engine/storage/core/copy_value.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {
namespace {

using B = TSDBBaseFieldType;
using A = TSDBAdvancedFieldType;
using F = TFieldType;

// The tests walk plain numbers, including codes that no enumerator has, such as 25 or 255, to see
// how damaged or unknown codes are treated.
B Base(int c) { return static_cast<B>(c); }
A Adv(int c) { return static_cast<A>(c); }

// Message of the engine error `f` raises ("" when it raises none).
std::string ErrorOf(const std::function<void()>& f, int32_t* code = nullptr) {
  // An exception of another class is not caught and fails the test by itself. When nothing is
  // raised, code keeps the caller's value, which is why callers start it at 0 before comparing.
  try {
    f();
  } catch (const ESDBException& e) {
    if (code != nullptr) *code = e.NativeError();
    return e.Message();
  }
  return "";
}

// The two size columns show how a declared size counts. Texts take (size + 1) * character width,
// so 10 gives 11 or 22 and even size 0 leaves room for the terminator. Byte arrays take the size
// as it is, and the other types ignore it.
TEST(FieldTypesTest, BaseTypeNamesAndSizes) {
  struct Case {
    int code;
    const char* name;
    int32_t size_0;   // declared size 0
    int32_t size_10;  // declared size 10
    A advanced;       // BaseToAdvancedFieldType
  };
  const Case cases[] = {
      {1, "CHAR", 1, 11, A::kChar},           {2, "WIDECHAR", 2, 22, A::kWideChar},
      {3, "STRING", 1, 11, A::kString},       {4, "WIDESTRING", 2, 22, A::kWideString},
      {5, "SHORTINT", 1, 1, A::kShortInt},    {6, "SMALLINT", 2, 2, A::kSmallInt},
      {7, "INTEGER", 4, 4, A::kInteger},      {8, "LARGEINT", 8, 8, A::kLargeInt},
      {9, "BYTE", 1, 1, A::kByte},            {10, "WORD", 2, 2, A::kWord},
      {11, "CARDINAL", 4, 4, A::kCardinal},   {12, "SINGLE", 4, 4, A::kSingle},
      {13, "FLOAT", 8, 8, A::kFloat},         {14, "EXTENDED", 10, 10, A::kExtended},
      {15, "DATE", 4, 4, A::kDate},           {16, "TIME", 4, 4, A::kTime},
      {17, "DATETIME", 8, 8, A::kDateTime},   {18, "BLOB", 10, 10, A::kBlob},
      {19, "MEMO", 10, 10, A::kMemo},         {20, "WIDEMEMO", 10, 10, A::kWideMemo},
      {21, "LOGICAL", 2, 2, A::kLogical},     {22, "CURRENCY", 8, 8, A::kCurrency},
      {23, "BYTES", 0, 10, A::kBytes},        {24, "VARBYTES", 0, 10, A::kVarBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BaseFieldTypeName(Base(c.code)), c.name);
    EXPECT_EQ(GetDataTypeSize(Base(c.code), 0), c.size_0);
    EXPECT_EQ(GetDataTypeSize(Base(c.code), 10), c.size_10);
    EXPECT_EQ(BaseToAdvancedFieldType(Base(c.code)), c.advanced);
  }
  EXPECT_EQ(GetDataTypeSize(B::kBytes, 16), 16);
  // The codes just below and just above the valid range, and the largest a byte can hold. Names
  // and conversions answer these with an unknown value, while the size has no harmless answer and
  // raises an error.
  for (int code : {0, 25, 255}) {
    EXPECT_EQ(BaseFieldTypeName(Base(code)), "Unknown");
    EXPECT_EQ(BaseToAdvancedFieldType(Base(code)), A::kUnknown);
    int32_t native = 0;
    EXPECT_EQ(ErrorOf([&] { GetDataTypeSize(Base(code), 0); }, &native),
              "Unknown DataType: 'Unknown' - Native error: 30050");
    EXPECT_EQ(native, 30050);
  }
}

// Several advanced types share a base type, for example INTEGER, AUTOINC and AUTOINCINTEGER on
// base 7, so the way back from a base type cannot restore the advanced one. Field types are
// coarser still: BYTE becomes ftWord, CARDINAL becomes ftLargeint because its upper half does not
// fit a signed 32-bit integer, and AUTOINCLARGEINT becomes ftLargeint, unlike the other
// autoincrement types.
TEST(FieldTypesTest, AdvancedTypesNamesBasesAndFieldTypes) {
  struct Case {
    const char* name;
    int base;
    F field_type;
  };
  // Index = advanced code - 1.
  const Case cases[] = {
      {"CHAR", 1, F::ftFixedChar},         {"STRING", 3, F::ftString},
      {"WIDECHAR", 2, F::ftWideString},    {"WIDESTRING", 4, F::ftWideString},
      {"SHORTINT", 5, F::ftSmallint},      {"SMALLINT", 6, F::ftSmallint},
      {"INTEGER", 7, F::ftInteger},        {"LARGEINT", 8, F::ftLargeint},
      {"BYTE", 9, F::ftWord},              {"WORD", 10, F::ftWord},
      {"CARDINAL", 11, F::ftLargeint},     {"AUTOINC", 7, F::ftAutoInc},
      {"AUTOINCSHORTINT", 5, F::ftAutoInc}, {"AUTOINCSMALLINT", 6, F::ftAutoInc},
      {"AUTOINCINTEGER", 7, F::ftAutoInc}, {"AUTOINCLARGEINT", 8, F::ftLargeint},
      {"AUTOINCBYTE", 9, F::ftAutoInc},    {"AUTOINCWORD", 10, F::ftAutoInc},
      {"AUTOINCCARDINAL", 11, F::ftAutoInc}, {"SINGLE", 12, F::ftFloat},
      {"FLOAT", 13, F::ftFloat},           {"EXTENDED", 14, F::ftFloat},
      {"LOGICAL", 21, F::ftBoolean},       {"CURRENCY", 22, F::ftCurrency},
      {"DATE", 15, F::ftDate},             {"TIME", 16, F::ftTime},
      {"DATETIME", 17, F::ftDateTime},     {"TIMESTAMP", 17, F::ftTimeStamp},
      {"BYTES", 23, F::ftBytes},           {"VARBYTES", 24, F::ftVarBytes},
      {"BLOB", 18, F::ftBlob},             {"GRAPHIC", 18, F::ftGraphic},
      {"MEMO", 19, F::ftMemo},             {"FORMATTEDMEMO", 19, F::ftFmtMemo},
      {"WIDEMEMO", 20, F::ftBlob},         {"GUID", 1, F::ftGuid},
  };
  // The rows are found by position, so a new advanced type without a row here must stop the build
  // instead of reading past the array.
  static_assert(std::size(cases) == kMaxAdvancedFieldType);
  for (int code = 1; code <= kMaxAdvancedFieldType; ++code) {
    const Case& c = cases[code - 1];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AdvancedFieldTypeName(Adv(code)), c.name);
    EXPECT_EQ(AdvancedToBaseFieldType(Adv(code)), Base(c.base));
    EXPECT_EQ(AdvancedToFieldType(Adv(code)), c.field_type);
  }
  // 0 and 37 lie directly outside the valid codes 1 to 36. None of the three functions raises for
  // them.
  for (int code : {0, 37, 200}) {
    EXPECT_EQ(AdvancedFieldTypeName(Adv(code)), "Unknown");
    EXPECT_EQ(AdvancedToBaseFieldType(Adv(code)), B::kUnknown);
    EXPECT_EQ(AdvancedToFieldType(Adv(code)), F::ftUnknown);
  }
}

// One advanced type can have several rows under different SQL names, as VARCHAR and VARCHAR2 both
// mean kString. The test goes through the real table, so a row added later is checked without a
// change here.
TEST(FieldTypesTest, TableRowsAgreeWithTheirAdvancedType) {
  std::set<int> advanced_seen;
  for (const TSDBDataTypeRow& row : DataTypeTable) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(AdvancedToBaseFieldType(row.advanced), row.base);
    EXPECT_NE(FindSQLTypeByName(row.name), A::kUnknown);
    // The set drops repeats, so its size counts distinct advanced types and not rows.
    advanced_seen.insert(static_cast<int>(row.advanced));
  }
  EXPECT_EQ(advanced_seen.size(), 36u);  // every advanced type has a row
}

// Where several advanced types share a field type, the order of the rows decides. ftWideString
// gives kWideChar, so a kWideString turned into a field type and back does not return as itself.
// ftBCD, ftParadoxOle, ftTypedBinary and ftDBaseOle lead in this direction only, since no advanced
// type converts to them.
TEST(FieldTypesTest, FieldTypeToAdvancedTakesFirstRow) {
  struct Case {
    F field_type;
    A advanced;
  };
  const Case cases[] = {
      {F::ftFixedChar, A::kChar},      {F::ftString, A::kString},
      {F::ftWideString, A::kWideChar}, {F::ftSmallint, A::kSmallInt},
      {F::ftInteger, A::kInteger},     {F::ftLargeint, A::kLargeInt},
      {F::ftWord, A::kWord},           {F::ftAutoInc, A::kAutoInc},
      {F::ftFloat, A::kFloat},         {F::ftBCD, A::kFloat},
      {F::ftBoolean, A::kLogical},     {F::ftCurrency, A::kCurrency},
      {F::ftDate, A::kDate},           {F::ftTime, A::kTime},
      {F::ftDateTime, A::kDateTime},   {F::ftTimeStamp, A::kTimeStamp},
      {F::ftBytes, A::kBytes},         {F::ftVarBytes, A::kVarBytes},
      {F::ftBlob, A::kBlob},           {F::ftParadoxOle, A::kBlob},
      {F::ftTypedBinary, A::kBlob},    {F::ftDBaseOle, A::kBlob},
      {F::ftGraphic, A::kGraphic},     {F::ftMemo, A::kMemo},
      {F::ftFmtMemo, A::kFormattedMemo}, {F::ftGuid, A::kGuid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FieldTypeName(c.field_type)));
    EXPECT_EQ(FieldTypeToAdvancedFieldType(c.field_type), c.advanced);
  }
  // A field type without a row: its ordinal in the message.
  int32_t native = 0;
  // The message shows the number and not the name, so reordering the field types would change the
  // text that users see.
  EXPECT_EQ(ErrorOf([] { FieldTypeToAdvancedFieldType(F::ftCursor); }, &native),
            "Unknown DataType: '22' - Native error: 30289");
  EXPECT_EQ(native, 30289);
  EXPECT_EQ(ErrorOf([] { FieldTypeToAdvancedFieldType(F::ftUnknown); }),
            "Unknown DataType: '0' - Native error: 30289");
  EXPECT_EQ(FieldTypeName(F::ftFMTBcd), "ftFMTBcd");
  // Asking for a name does not raise, even for a number outside the enumeration, so it can be used
  // while an error message is being built.
  EXPECT_EQ(FieldTypeName(static_cast<F>(200)), "ftUnknown");
}

// The comparison ignores case but takes the name as a whole: a trailing blank, a missing letter or
// an extra one means no match. An unknown name gives kUnknown and no exception, so the caller has
// to check the result.
TEST(FieldTypesTest, FindSQLTypeByName) {
  struct Case {
    const char* name;
    A advanced;
  };
  const Case cases[] = {
      {"VARCHAR", A::kString},       {"varchar", A::kString},    {"VarChar2", A::kString},
      {"double", A::kFloat},         {"FLOAT", A::kFloat},       {"Int64", A::kLargeInt},
      {"bit", A::kLogical},          {"money", A::kCurrency},    {"clob", A::kMemo},
      {"WideClob", A::kWideMemo},    {"guid", A::kGuid},         {"timestamp", A::kTimeStamp},
      {"AutoIncCardinal", A::kAutoIncCardinal},
      // Not in the table.
      {"INT", A::kUnknown},          {"", A::kUnknown},          {"CHAR ", A::kUnknown},
      {"CHA", A::kUnknown},          {"CHARS", A::kUnknown},     {"NUMERIC", A::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSQLTypeByName(c.name), c.advanced);
  }
}

// All 256 values a byte can hold are tried, so a predicate that is too wide shows up on codes
// without a type as well. Base and advanced codes are numbered differently: wide texts are 2 and 4
// among the base types but 3 and 4 among the advanced ones, so a code of one kind must not be
// passed as the other.
TEST(FieldTypesTest, PredicatesOverEveryCode) {
  auto in = [](std::initializer_list<int> set, int code) {
    for (int c : set)
      if (c == code) return true;
    return false;
  };
  auto range = [](int lo, int hi, int code) { return code >= lo && code <= hi; };
  // Codes 12 and 15 both lead to 7, as AUTOINC and AUTOINCINTEGER are both integers underneath.
  const int plain_of_autoinc[] = {7, 5, 6, 7, 8, 9, 10, 11};  // codes 12 to 19
  // The way back has to choose one of the two, and 7 gives 12. Code 15 is therefore never a result
  // of AutoincType.
  const int autoinc_of_plain[] = {13, 14, 12, 16, 17, 18, 19};  // codes 5 to 11
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const B b = Base(code);
    const A a = Adv(code);
    EXPECT_EQ(IsStringType(b), range(1, 4, code));
    EXPECT_EQ(IsStringType(a), range(1, 4, code));
    EXPECT_EQ(IsWideBaseType(b), in({2, 4}, code));
    EXPECT_EQ(IsWideAdvancedType(a), in({3, 4}, code));
    EXPECT_EQ(IsBlobBaseType(b), in({18, 19, 20}, code));
    EXPECT_EQ(IsBlobAdvancedType(a), range(31, 35, code));
    // Currency, code 22, counts as a number although it stands apart from the range 5 to 14.
    // Logical, code 21, does not.
    EXPECT_EQ(IsNumericBaseType(b), range(5, 14, code) || code == 22);
    EXPECT_EQ(IsDateTimeBaseType(b), range(15, 17, code));
    EXPECT_EQ(IsStringOrGuidAdvancedType(a), range(1, 4, code) || code == 36);
    EXPECT_EQ(IsBytesAdvancedType(a), in({29, 30}, code));
    EXPECT_EQ(IsStringGuidOrBytesAdvancedType(a), range(1, 4, code) || in({29, 30, 36}, code));
    EXPECT_EQ(IsAutoincAdvancedType(a), range(12, 19, code));
    // The gap from 29 to 32 is the byte arrays, BLOB and GRAPHIC. GUID, code 36, is left out as
    // well, although the string-or-GUID predicate includes it.
    EXPECT_EQ(IsNonBinaryAdvancedType(a), range(1, 28, code) || range(33, 35, code));
    EXPECT_EQ(static_cast<int>(PlainType(a)),
              range(12, 19, code) ? plain_of_autoinc[code - 12] : code);
    // PlainType returns a code it cannot convert unchanged, whereas AutoincType answers 0 for a
    // type that has no autoincrement form.
    EXPECT_EQ(static_cast<int>(AutoincType(a)),
              range(5, 11, code) ? autoinc_of_plain[code - 5] : 0);
  }
}

// Guards the memory accounting around each copy. The allocated size is noted when the fixture is
// built, and after the test it must be back at that value, so a block that was leaked by a copy
// fails the test.
class CopyValueTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The free has to come before the size comparison. The null test works because FreeAndNillMem
    // clears the pointer, so a block that the test has already released is not freed twice.
    if (block_ != nullptr) MemoryManager().FreeAndNillMem(block_);
    // The limit belongs to the shared memory manager and would otherwise go on refusing blocks in
    // the tests that run next.
    MemoryManager().SetMemoryLimit(0);
    EXPECT_EQ(MemoryManager().AllocatedSize(), base_);
  }
  int64_t base_ = MemoryManager().AllocatedSize();
  void* block_ = nullptr;
  // A value no copy can report, so a call that leaves the size untouched is noticed.
  int32_t size_ = -1;
};

// The length is found from the text itself and includes the terminator: "abc" gives 4 bytes, and
// two wide characters give (2 + 1) * 2 = 6. Comparing that many bytes covers the terminator too.
TEST_F(CopyValueTest, TextsCopyWithTheirTerminator) {
  CopyValueToNewMemory(B::kString, "abc", block_, size_);
  ASSERT_NE(block_, nullptr);
  EXPECT_EQ(size_, 4);
  EXPECT_EQ(MemoryManager().GetMemSize(block_), 4);
  EXPECT_EQ(std::memcmp(block_, "abc", 4), 0);
  // Each block is released before the next copy, because CopyValueToNewMemory overwrites the
  // pointer and does not free what it pointed to.
  MemoryManager().FreeAndNillMem(block_);

  // An empty text is still a value: it gets a block of one byte, while a null pointer gets none.
  CopyValueToNewMemory(B::kChar, "", block_, size_);
  ASSERT_NE(block_, nullptr);
  EXPECT_EQ(size_, 1);
  EXPECT_EQ(*static_cast<char*>(block_), '\0');
  MemoryManager().FreeAndNillMem(block_);

  const char16_t wide[] = u"\u0E01x";
  CopyValueToNewMemory(B::kWideString, wide, block_, size_);
  ASSERT_NE(block_, nullptr);
  EXPECT_EQ(size_, 6);
  EXPECT_EQ(std::memcmp(block_, wide, 6), 0);
}

// For these types the size comes from the type alone. The number needs more than 32 bits, so a
// copy cut to four bytes would differ.
TEST_F(CopyValueTest, FixedSizeValuesCopyTheirBytes) {
  const int64_t large = -1234567890123;
  CopyValueToNewMemory(B::kLargeInt, &large, block_, size_);
  ASSERT_NE(block_, nullptr);
  EXPECT_EQ(size_, 8);
  EXPECT_EQ(std::memcmp(block_, &large, 8), 0);
  MemoryManager().FreeAndNillMem(block_);

  // Given as raw bytes because the size of long double depends on the platform, while the engine's
  // extended value has 10 bytes.
  const unsigned char extended[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  CopyValueToNewMemory(B::kExtended, extended, block_, size_);
  ASSERT_NE(block_, nullptr);
  EXPECT_EQ(size_, 10);
  EXPECT_EQ(std::memcmp(block_, extended, 10), 0);
}

// Byte arrays are refused since their length depends on a declared size, which this call does not
// receive. Unknown types and null values are refused in the same quiet way, so a caller has to
// test the block for null instead of waiting for an exception.
TEST_F(CopyValueTest, RefusedCopiesGiveNoBlockAndNoError) {
  const char bytes[16] = {};
  const int32_t value = 7;
  struct Case {
    B type;
    const void* value;
  };
  for (const Case& c : {Case{B::kBytes, bytes}, Case{B::kVarBytes, bytes},
                        Case{B::kUnknown, &value}, Case{Base(99), &value},
                        Case{B::kInteger, nullptr}, Case{B::kString, nullptr}}) {
    // Not a real address. If a refused copy left it in place, the check below would fail, and the
    // fixture would later try to free it.
    block_ = reinterpret_cast<void*>(1);  // must be reset
    size_ = -1;
    EXPECT_EQ(ErrorOf([&] { CopyValueToNewMemory(c.type, c.value, block_, size_); }), "");
    EXPECT_EQ(block_, nullptr);
    EXPECT_EQ(size_, 0);
  }
  // The memory limit refuses the block: still no error, no block.
  MemoryManager().SetMemoryLimit(MemoryManager().AllocatedSize() + 2);
  EXPECT_EQ(ErrorOf([&] { CopyValueToNewMemory(B::kInteger, &value, block_, size_); }), "");
  EXPECT_EQ(block_, nullptr);
}

}  // namespace
}  // namespace sdb
