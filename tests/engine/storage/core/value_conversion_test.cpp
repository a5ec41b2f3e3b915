// Labels: values
#include "engine/storage/core/value_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "tests/engine/storage/core/value_test_util.h"

namespace sdb {
namespace {

using BT = TSDBBaseFieldType;
using testing::CodeOf;
using testing::Tis;
using Bytes = std::vector<uint8_t>;

// The common-type matrix, date preference off: row = first type, column = second type.
constexpr const char* kMatrix = R"(
| A \ B | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12 | 13 | 14 | 15 | 16 | 17 | 18 | 19 | 20 | 21 | 22 | 23 | 24 |
|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|
| 1 | 1 | 2 | 3 | 4 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 0 | 1 | 0 | 1 | 1 | 0 | 0 |
| 2 | 2 | 2 | 2 | 4 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 0 | 2 | 0 | 2 | 2 | 0 | 0 |
| 3 | 3 | 2 | 3 | 4 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 0 | 3 | 0 | 3 | 3 | 0 | 0 |
| 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 0 | 4 | 0 | 4 | 4 | 0 | 0 |
| 5 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 6 | 7 | 8 | 12 | 13 | 14 | 15 | 16 | 17 | 0 | 0 | 0 | 5 | 22 | 0 | 0 |
| 6 | 1 | 2 | 3 | 4 | 6 | 6 | 7 | 8 | 6 | 7 | 8 | 12 | 13 | 14 | 15 | 16 | 17 | 0 | 0 | 0 | 6 | 22 | 0 | 0 |
| 7 | 1 | 2 | 3 | 4 | 7 | 7 | 7 | 8 | 7 | 7 | 8 | 12 | 13 | 14 | 15 | 16 | 17 | 0 | 0 | 0 | 7 | 22 | 0 | 0 |
| 8 | 1 | 2 | 3 | 4 | 8 | 8 | 8 | 8 | 8 | 8 | 8 | 12 | 13 | 14 | 15 | 16 | 17 | 0 | 0 | 0 | 8 | 22 | 0 | 0 |
| 9 | 1 | 2 | 3 | 4 | 6 | 6 | 7 | 8 | 9 | 10 | 11 | 12 | 13 | 14 | 15 | 16 | 17 | 0 | 0 | 0 | 9 | 22 | 0 | 0 |
| 10 | 1 | 2 | 3 | 4 | 7 | 7 | 7 | 8 | 10 | 10 | 11 | 12 | 13 | 14 | 15 | 16 | 17 | 0 | 0 | 0 | 10 | 22 | 0 | 0 |
| 11 | 1 | 2 | 3 | 4 | 8 | 8 | 8 | 8 | 11 | 11 | 11 | 12 | 13 | 14 | 15 | 16 | 17 | 0 | 0 | 0 | 11 | 22 | 0 | 0 |
| 12 | 1 | 2 | 3 | 4 | 12 | 12 | 12 | 12 | 12 | 12 | 12 | 12 | 13 | 14 | 15 | 16 | 17 | 0 | 0 | 0 | 12 | 22 | 0 | 0 |
| 13 | 1 | 2 | 3 | 4 | 13 | 13 | 13 | 13 | 13 | 13 | 13 | 13 | 13 | 14 | 15 | 16 | 17 | 0 | 0 | 0 | 13 | 22 | 0 | 0 |
| 14 | 1 | 2 | 3 | 4 | 14 | 14 | 14 | 14 | 14 | 14 | 14 | 14 | 14 | 14 | 15 | 16 | 17 | 0 | 0 | 0 | 14 | 22 | 0 | 0 |
| 15 | 1 | 2 | 3 | 4 | 15 | 15 | 15 | 15 | 15 | 15 | 15 | 15 | 15 | 15 | 15 | 17 | 17 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| 16 | 1 | 2 | 3 | 4 | 16 | 16 | 16 | 16 | 16 | 16 | 16 | 16 | 16 | 16 | 17 | 16 | 17 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| 17 | 1 | 2 | 3 | 4 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 17 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| 18 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| 19 | 1 | 2 | 3 | 4 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 1 | 0 | 0 | 0 | 0 | 0 |
| 20 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| 21 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12 | 13 | 14 | 0 | 0 | 0 | 0 | 0 | 0 | 21 | 0 | 0 | 0 |
| 22 | 1 | 2 | 3 | 4 | 22 | 22 | 22 | 22 | 22 | 22 | 22 | 12 | 13 | 14 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 22 | 0 | 0 |
| 23 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
| 24 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 |
)";

// Turns the table text into rows of 25 numbers: the row's own type, then the common type for each
// second type from 1 to 24. The text itself stays readable as a table, so a changed rule is edited
// there and not in code.
std::vector<std::vector<int>> ParseMatrix() {
  std::vector<std::vector<int>> rows;
  std::istringstream in(kMatrix);
  std::string line;
  while (std::getline(in, line)) {
    // The heading and the rule below it hold no numbers, and stoi would throw on them.
    if (line.rfind("| A", 0) == 0 || line.rfind("|---", 0) == 0) continue;
    std::vector<int> cells;
    std::istringstream cols(line);
    std::string cell;
    while (std::getline(cols, cell, '|')) {
      // Splitting at '|' yields an empty piece before the first bar, which is skipped. The spaces
      // around a number do no harm, since stoi skips leading blanks and stops at the trailing one.
      if (cell.find_first_not_of(' ') == std::string::npos) continue;
      cells.push_back(std::stoi(cell));
    }
    // The raw string begins with a line break, so its first line is empty and must not become a
    // row.
    if (!cells.empty()) rows.push_back(cells);  // first cell is the row's type
  }
  return rows;
}

// Compares CommonBaseType with the table for both settings of the date preference, then tries type
// codes outside the table.
TEST(CommonBaseTypeTest, EveryCellOfTheMatrix) {
  const auto rows = ParseMatrix();
  // Stops here if the table was misread; otherwise a parser that returned no rows would let the
  // loop pass without checking anything.
  ASSERT_EQ(rows.size(), 24u);
  for (const auto& row : rows) {
    // With the row's type in cell 0, the second type `b` can index its cell directly.
    ASSERT_EQ(row.size(), 25u);
    const int a = row[0];
    for (int b = 1; b <= 24; ++b) {
      const int expected = row[static_cast<size_t>(b)];
      EXPECT_EQ(static_cast<int>(CommonBaseType(BT(a), BT(b), false)), expected)
          << "A=" << a << " B=" << b;
      // With date preference only the text/date cells change, to the date type.
      const bool text_date = (a <= 4 && b >= 15 && b <= 17) || (b <= 4 && a >= 15 && a <= 17);
      // Text codes are 1 to 4 and date codes 15 to 17, so whichever side is 15 or more is the date
      // type. For A=1, B=15 the table says 1, and with date preference the answer becomes 15;
      // swapping the operands gives 15 as well.
      const int preferred = text_date ? (a >= 15 ? a : b) : expected;
      EXPECT_EQ(static_cast<int>(CommonBaseType(BT(a), BT(b), true)), preferred)
          << "A=" << a << " B=" << b << " with date preference";
    }
  }
  // Code 0 on either side gives no common type, whatever the other side is, including 25, which
  // lies just past the table.
  for (int t = 0; t <= 25; ++t) {
    EXPECT_EQ(CommonBaseType(BT(0), BT(t), false), BT::kUnknown);
    EXPECT_EQ(CommonBaseType(BT(t), BT(0), true), BT::kUnknown);
  }
  EXPECT_EQ(CommonBaseType(BT(25), BT(7), false), BT::kUnknown);  // codes from damaged data
}

// Either order gives one type, but for CURRENCY with a floating type, where the second
// operand's type wins: neither cuts a value.
TEST(CommonBaseTypeTest, OnlyCurrencyWithAFloatingTypeHangsOnTheOrder) {
  // Runs through both orders of each pair, so a change to one half of the table that is not
  // mirrored in the other half shows up here.
  for (int a = 1; a <= 24; ++a) {
    for (int b = 1; b <= 24; ++b) {
      // Type 22 against 12 to 14 is the exception. The table gives 12 for A=22, B=12 but 22 for
      // A=12, B=22: in both cases the second operand.
      const bool currency_float =
          (a == 22 && b >= 12 && b <= 14) || (b == 22 && a >= 12 && a <= 14);
      const BT ab = CommonBaseType(BT(a), BT(b), false);
      const BT ba = CommonBaseType(BT(b), BT(a), false);
      if (currency_float)
        EXPECT_EQ(ab, BT(b)) << "A=" << a << " B=" << b;
      else
        EXPECT_EQ(ab, ba) << "A=" << a << " B=" << b;
    }
  }
}

// Spells out by name the pairs whose rule is not plain from the table, then checks how advanced
// types are chosen on top of the base types.
TEST(CommonBaseTypeTest, MixedPairsAndAdvancedTypes) {
  // A signed with an unsigned integer: a signed type holding both ranges.
  for (BT s : {BT::kShortInt, BT::kSmallInt}) {
    // SMALLINT reaches down to -32768 and WORD up to 65535; neither type holds both, and INTEGER
    // is the next that does.
    EXPECT_EQ(CommonBaseType(s, BT::kWord, false), BT::kInteger);
    EXPECT_EQ(CommonBaseType(BT::kWord, s, false), BT::kInteger);
    // CARDINAL goes up to 4294967295, past INTEGER's 2147483647, so meeting a signed type takes 64
    // bits.
    EXPECT_EQ(CommonBaseType(s, BT::kCardinal, false), BT::kLargeInt);
    EXPECT_EQ(CommonBaseType(BT::kCardinal, s, false), BT::kLargeInt);
  }
  EXPECT_EQ(CommonBaseType(BT::kInteger, BT::kCurrency, false), BT::kCurrency);
  EXPECT_EQ(CommonBaseType(BT::kCurrency, BT::kInteger, false), BT::kCurrency);
  // Two MEMO values do not keep their own type but meet as CHAR, so they can be compared as text.
  EXPECT_EQ(CommonBaseType(BT::kMemo, BT::kMemo, true), BT::kChar);
  using AT = TSDBAdvancedFieldType;
  // The side whose base is the common type keeps its advanced type.
  EXPECT_EQ(CommonAdvancedType(AT::kAutoInc, AT::kSmallInt, false), AT::kAutoInc);
  // The same pair in the other order: the advanced type that survives depends on whose base is the
  // common one, not on its position.
  EXPECT_EQ(CommonAdvancedType(AT::kSmallInt, AT::kAutoInc, false), AT::kAutoInc);
  // GUID stays GUID against INTEGER, and so is not reduced to a plain text type.
  EXPECT_EQ(CommonAdvancedType(AT::kGuid, AT::kInteger, false), AT::kGuid);
  // Neither: the first advanced type of the common base (WORD + SHORTINT -> INTEGER).
  EXPECT_EQ(CommonAdvancedType(AT::kWord, AT::kShortInt, false), AT::kInteger);
  // The pair from a timestamp and a text depends on the date preference alone: off gives the text
  // type, on gives the timestamp type.
  EXPECT_EQ(CommonAdvancedType(AT::kTimeStamp, AT::kString, false), AT::kString);
  EXPECT_EQ(CommonAdvancedType(AT::kTimeStamp, AT::kString, true), AT::kTimeStamp);
  // Where the base types have no common type, there is no advanced one either.
  EXPECT_EQ(CommonAdvancedType(AT::kBlob, AT::kString, false), AT::kUnknown);
}

using testing::Raw;
using testing::Stamp;
using testing::Str;
using testing::WStr;
// Builds the ten-byte form through WriteExtended. Raw would copy sizeof(long double) bytes, which
// on common platforms is more than ten and includes padding.
Bytes Ext(long double v) {
  Bytes b(10);
  WriteExtended(v, b.data());
  return b;
}
// A stored true is -1, all 16 bits set. Conversions to LOGICAL are expected to give exactly this
// value, while other nonzero values still count as true on input.
constexpr int16_t kTrue = -1;

// Code 0 means success. After a failed conversion `bytes` stays empty, since the copy is never
// reached.
struct Outcome {
  int32_t code = 0;
  Bytes bytes;
};

// Runs one conversion and returns its bytes or its native error code. A `size` of -1 leaves the
// input length to the type or the terminator; MEMO input needs a real size because it has no
// terminator.
Outcome Convert(const Bytes& in, BT from, BT to, int32_t size = -1) {
  Outcome out;
  out.code = CodeOf([&] {
    int32_t out_size = 0;
    void* block = ConvertValue(in.data(), size, from, out_size, to);
    // The block's size as the memory manager knows it must agree with the size reported to the
    // caller.
    EXPECT_EQ(MemoryManager().GetMemSize(block), out_size);
    const auto* p = static_cast<const uint8_t*>(block);
    // The result is copied out before the block goes back to the memory manager, which the caller
    // of ConvertValue has to do itself.
    out.bytes.assign(p, p + out_size);
    MemoryManager().FreeAndNillMem(block);
  });
  return out;
}

// `code` stands before `size`, so a row that gives a size must also write the code, even when it
// is 0.
struct ConversionCase {
  const char* what;
  Bytes in;
  BT from;
  BT to;
  Bytes expected;  // empty: expect `code`
  int32_t code = 0;
  int32_t size = -1;
};

// Shared loop of the table tests below. The trace adds the row's text to any failure inside it,
// including the one raised in Convert.
void RunCases(const std::vector<ConversionCase>& cases) {
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome out = Convert(c.in, c.from, c.to, c.size);
    EXPECT_EQ(out.code, c.code);
    // Rows that expect an error have no bytes to compare.
    if (c.code == 0) {
      EXPECT_EQ(out.bytes, c.expected);
    }
  }
}

// Named here because the tables need NaN and infinity as inputs that no integer type can take.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Reads texts into each kind of target. A text that does not fit gives 30051, but some narrow
// targets keep the low bits instead, so the limits are worth pinning down one by one.
TEST(ConvertValueTest, FromTexts) {
  // "300" into BYTE leaves 300 - 256 = 44, and "-1" into CARDINAL gives 4294967295, yet
  // "4000000000" fails although it fits 32 unsigned bits: CARDINAL text has to lie in the signed
  // 32-bit range. "yes" into LOGICAL is false and not an error. Day 1 is 01/01/0001, so 31/12/9999
  // is 3652059; 06:00:00 is 6 * 3600000 = 21600000 ms. MEMO "429" with size 2 reads as 42, which
  // shows that the size bounds the text. BLOB targets take the text with its terminator, in its
  // original encoding.
  RunCases({
      {"STRING 12 -> INTEGER", Str("12"), BT::kString, BT::kInteger, Raw<int32_t>(12)},
      {"STRING ' -7 ' -> SMALLINT", Str(" -7 "), BT::kString, BT::kSmallInt, Raw<int16_t>(-7)},
      {"STRING abc -> INTEGER", Str("abc"), BT::kString, BT::kInteger, {}, 30051},
      {"STRING empty -> INTEGER", Str(""), BT::kString, BT::kInteger, {}, 30051},
      {"INTEGER max", Str("2147483647"), BT::kString, BT::kInteger, Raw<int32_t>(INT32_MAX)},
      {"INTEGER min", Str("-2147483648"), BT::kString, BT::kInteger, Raw<int32_t>(INT32_MIN)},
      {"INTEGER max + 1", Str("2147483648"), BT::kString, BT::kInteger, {}, 30051},
      {"BYTE from 300 (low bits)", Str("300"), BT::kString, BT::kByte, Raw<uint8_t>(44)},
      {"CARDINAL from -1 (low bits)", Str("-1"), BT::kString, BT::kCardinal, Raw<uint32_t>(UINT32_MAX)},
      {"CARDINAL beyond 32 bits", Str("4000000000"), BT::kString, BT::kCardinal, {}, 30051},
      {"LARGEINT max", Str("9223372036854775807"), BT::kString, BT::kLargeInt, Raw<int64_t>(INT64_MAX)},
      {"LARGEINT min", Str("-9223372036854775808"), BT::kString, BT::kLargeInt, Raw<int64_t>(INT64_MIN)},
      {"LARGEINT max + 1", Str("9223372036854775808"), BT::kString, BT::kLargeInt, {}, 30051},
      {"hex integer", Str("$FF"), BT::kString, BT::kInteger, Raw<int32_t>(255)},
      {"STRING 3.5 -> FLOAT", Str("3.5"), BT::kString, BT::kFloat, Raw<double>(3.5)},
      {"comma is no decimal separator", Str("3,5"), BT::kString, BT::kFloat, {}, 30051},
      {"exponent", Str("-1.5E-3"), BT::kString, BT::kFloat, Raw<double>(-0.0015)},
      {"INF is no number", Str("INF"), BT::kString, BT::kFloat, {}, 30051},
      {"NAN is no number", Str("nan"), BT::kString, BT::kFloat, {}, 30051},
      {"beyond double", Str("1e400"), BT::kString, BT::kFloat, {}, 30051},
      {"beyond single", Str("1e300"), BT::kString, BT::kSingle, {}, 30051},
      {"into extended", Str("1.5"), BT::kString, BT::kExtended, Ext(1.5L)},
      {"CURRENCY rounds to 4 decimals", Str("1.23456"), BT::kString, BT::kCurrency, Raw<double>(1.2346)},
      {"STRING true -> LOGICAL", Str("true"), BT::kString, BT::kLogical, Raw<int16_t>(kTrue)},
      {"STRING 1 -> LOGICAL", Str("1"), BT::kString, BT::kLogical, Raw<int16_t>(kTrue)},
      {"STRING yes -> LOGICAL", Str("yes"), BT::kString, BT::kLogical, Raw<int16_t>(0)},
      {"DATE", Str("31/12/9999"), BT::kString, BT::kDate, Raw<int32_t>(3652059)},
      {"DATE 1899-12-30", Str("30/12/1899"), BT::kString, BT::kDate, Raw<int32_t>(693594)},
      {"DATE that does not exist", Str("29/02/2001"), BT::kString, BT::kDate, {}, 30051},
      {"TIME", Str("23:59:59.999"), BT::kString, BT::kTime, Raw<int32_t>(86399999)},
      {"TIME 25:00", Str("25:00"), BT::kString, BT::kTime, {}, 30051},
      {"DATETIME before 1899-12-30", Str("29/12/1899 06:00:00"), BT::kString, BT::kDateTime,
       Stamp(693593, 21600000)},
      {"DATETIME date only", Str("29/02/2000"), BT::kString, BT::kDateTime, Stamp(730179, 0)},
      {"STRING -> BLOB keeps terminator", Str("ab"), BT::kString, BT::kBlob, Str("ab")},
      {"WIDESTRING -> BLOB keeps UTF-16", WStr(u"ab"), BT::kWideString, BT::kBlob, WStr(u"ab")},
      {"WIDESTRING -> INTEGER", WStr(u"12"), BT::kWideString, BT::kInteger, Raw<int32_t>(12)},
      {"Thai STRING -> WIDESTRING", Str(Tis("สวัสดี")), BT::kString, BT::kWideString,
       WStr(u"สวัสดี")},
      {"Thai WIDESTRING -> STRING", WStr(u"สวัสดี"), BT::kWideString, BT::kString,
       Str(Tis("สวัสดี"))},
      {"WIDECHAR -> WIDESTRING unchanged", WStr(u"x\u20ACy"), BT::kWideChar, BT::kWideString,
       WStr(u"x\u20ACy")},
      {"CHAR -> STRING", Str("abc"), BT::kChar, BT::kString, Str("abc")},
      {"MEMO ab -> STRING", Bytes{'a', 'b'}, BT::kMemo, BT::kString, Str("ab"), 0, 2},
      {"MEMO 42 -> INTEGER", Bytes{'4', '2', '9'}, BT::kMemo, BT::kInteger, Raw<int32_t>(42), 0, 2},
      {"text read no further than its size", Bytes{'7', '7', '7'}, BT::kString, BT::kInteger,
       Raw<int32_t>(77), 0, 2},
  });
}

// Covers narrowing, rounding and number formatting. 30051 marks a value the target cannot take,
// 30052 a pair of types with no conversion at all.
TEST(ConvertValueTest, FromNumbers) {
  // Integers keep their low bits: 300 becomes 44 in a BYTE, -5 becomes 65536 - 5 = 65531 in a
  // WORD, and LARGEINT min leaves 0 in 16 bits. Floats are cut toward zero first, so -2.7 gives -2
  // and 300.9 gives 300 and then 44. 2^63 is one above the largest LARGEINT and fails, while -2^63
  // fits exactly. FLOAT into TIME drops whole days, 90000000 - 86400000 = 3600000, but INTEGER
  // into TIME does not. FLOAT 1.5 as a DATETIME is day 1 and half a day, 43200000 ms.
  RunCases({
      {"INTEGER 300 -> BYTE", Raw<int32_t>(300), BT::kInteger, BT::kByte, Raw<uint8_t>(44)},
      {"SHORTINT -5 -> WORD", Raw<int8_t>(-5), BT::kShortInt, BT::kWord, Raw<uint16_t>(65531)},
      {"CARDINAL max -> INTEGER", Raw<uint32_t>(UINT32_MAX), BT::kCardinal, BT::kInteger, Raw<int32_t>(-1)},
      {"CARDINAL max -> LARGEINT", Raw<uint32_t>(UINT32_MAX), BT::kCardinal, BT::kLargeInt,
       Raw<int64_t>(4294967295LL)},
      {"LARGEINT min -> SMALLINT", Raw<int64_t>(INT64_MIN), BT::kLargeInt, BT::kSmallInt, Raw<int16_t>(0)},
      {"LARGEINT min -> STRING", Raw<int64_t>(INT64_MIN), BT::kLargeInt, BT::kString,
       Str("-9223372036854775808")},
      {"CARDINAL max -> STRING", Raw<uint32_t>(UINT32_MAX), BT::kCardinal, BT::kString, Str("4294967295")},
      {"WORD -> WIDESTRING", Raw<uint16_t>(65535), BT::kWord, BT::kWideString, WStr(u"65535")},
      {"FLOAT -2.7 -> INTEGER", Raw<double>(-2.7), BT::kFloat, BT::kInteger, Raw<int32_t>(-2)},
      {"FLOAT 300.9 -> BYTE", Raw<double>(300.9), BT::kFloat, BT::kByte, Raw<uint8_t>(44)},
      {"FLOAT 1e20 -> INTEGER", Raw<double>(1e20), BT::kFloat, BT::kInteger, {}, 30051},
      {"FLOAT 2^63 -> LARGEINT", Raw<double>(9223372036854775808.0), BT::kFloat, BT::kLargeInt, {}, 30051},
      {"FLOAT -2^63 -> LARGEINT", Raw<double>(-9223372036854775808.0), BT::kFloat, BT::kLargeInt,
       Raw<int64_t>(INT64_MIN)},
      {"NaN -> INTEGER", Raw<double>(kNaN), BT::kFloat, BT::kInteger, {}, 30051},
      {"infinity -> LARGEINT", Raw<double>(kInf), BT::kFloat, BT::kLargeInt, {}, 30051},
      {"SINGLE -> CARDINAL", Raw<float>(7.9f), BT::kSingle, BT::kCardinal, Raw<uint32_t>(7)},
      {"FLOAT 1e300 -> SINGLE", Raw<double>(1e300), BT::kFloat, BT::kSingle, {}, 30051},
      {"EXTENDED 1e4000 -> FLOAT", Ext(1e4000L), BT::kExtended, BT::kFloat, {}, 30051},
      {"EXTENDED 1.5 -> FLOAT", Ext(1.5L), BT::kExtended, BT::kFloat, Raw<double>(1.5)},
      {"FLOAT 1.5 -> EXTENDED bytes", Raw<double>(1.5), BT::kFloat, BT::kExtended,
       Bytes{0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}},
      {"FLOAT 0.1 -> STRING", Raw<double>(0.1), BT::kFloat, BT::kString, Str("0.1")},
      {"FLOAT 1e20 -> STRING", Raw<double>(1e20), BT::kFloat, BT::kString, Str("1E20")},
      {"FLOAT 1.5e-7 -> STRING", Raw<double>(1.5e-7), BT::kFloat, BT::kString, Str("1.5E-7")},
      {"FLOAT 0.00001 -> STRING", Raw<double>(0.00001), BT::kFloat, BT::kString, Str("0.00001")},
      {"FLOAT -123456.75 -> STRING", Raw<double>(-123456.75), BT::kFloat, BT::kString, Str("-123456.75")},
      {"FLOAT 15 digits", Raw<double>(123456789012345678.0), BT::kFloat, BT::kString,
       Str("1.23456789012346E17")},
      {"CURRENCY -> STRING rounded", Raw<double>(1.23456), BT::kCurrency, BT::kString, Str("1.2346")},
      {"CURRENCY -> DATE", Raw<double>(1.0), BT::kCurrency, BT::kDate, {}, 30052},
      {"INTEGER -> DATE", Raw<int32_t>(693594), BT::kInteger, BT::kDate, Raw<int32_t>(693594)},
      {"LARGEINT -> DATE low bits", Raw<int64_t>(0x100000005LL), BT::kLargeInt, BT::kDate, Raw<int32_t>(5)},
      {"FLOAT -> DATE truncated", Raw<double>(-3.9), BT::kFloat, BT::kDate, Raw<int32_t>(-3)},
      {"FLOAT 1e10 -> DATE", Raw<double>(1e10), BT::kFloat, BT::kDate, {}, 30051},
      {"INTEGER -> TIME, no reduction", Raw<int32_t>(90000000), BT::kInteger, BT::kTime,
       Raw<int32_t>(90000000)},
      {"FLOAT -> TIME reduced", Raw<double>(90000000.0), BT::kFloat, BT::kTime, Raw<int32_t>(3600000)},
      {"FLOAT -> TIME negative", Raw<double>(-90000000.0), BT::kFloat, BT::kTime, Raw<int32_t>(-3600000)},
      {"FLOAT 1.5 -> DATETIME", Raw<double>(1.5), BT::kFloat, BT::kDateTime, Stamp(1, 43200000)},
      {"INTEGER -> DATETIME", Raw<int32_t>(7), BT::kInteger, BT::kDateTime, Stamp(7, 0)},
      {"FLOAT 0.0 -> LOGICAL", Raw<double>(0.0), BT::kFloat, BT::kLogical, Raw<int16_t>(0)},
      {"BYTE 2 -> LOGICAL", Raw<uint8_t>(2), BT::kByte, BT::kLogical, Raw<int16_t>(kTrue)},
      {"INTEGER -> BLOB", Raw<int32_t>(1), BT::kInteger, BT::kBlob, {}, 30052},
  });
}

// Dates are day numbers and times are milliseconds since midnight; a DATETIME holds both, and
// NoDate marks a missing date part.
TEST(ConvertValueTest, FromDatesTimesAndLogicals) {
  // 45296000 ms is 12:34:56, since 12 * 3600 + 34 * 60 + 56 = 45296. A DATETIME at midnight is
  // written as a date alone, one without a date as a time alone, and one with neither as an empty
  // text, but a TIME of 0 is written as "00:00:00". NoDate adds no days to a FLOAT, so noon gives
  // 0.5. Day 70000 leaves 4464 in a WORD. LOGICAL 5 becomes INTEGER 1, yet LOGICAL to LOGICAL
  // copies the 5 unchanged. Milliseconds are cut from texts, so 86399999 reads 23:59:59.
  RunCases({
      {"DATE -> STRING", Raw<int32_t>(693594), BT::kDate, BT::kString, Str("30/12/1899")},
      {"first DATE", Raw<int32_t>(1), BT::kDate, BT::kString, Str("01/01/0001")},
      {"last DATE", Raw<int32_t>(3652059), BT::kDate, BT::kWideString, WStr(u"31/12/9999")},
      {"DATE past 9999", Raw<int32_t>(3652060), BT::kDate, BT::kString, {}, 30051},
      {"NoDate -> STRING", Raw<int32_t>(NoDate), BT::kDate, BT::kString, Str("")},
      {"DATE -> TIME", Raw<int32_t>(5), BT::kDate, BT::kTime, Raw<int32_t>(5)},
      {"DATE -> DATETIME", Raw<int32_t>(5), BT::kDate, BT::kDateTime, Stamp(5, 0)},
      {"DATE -> FLOAT", Raw<int32_t>(5), BT::kDate, BT::kFloat, Raw<double>(5.0)},
      {"NoDate -> LOGICAL", Raw<int32_t>(NoDate), BT::kDate, BT::kLogical, Raw<int16_t>(0)},
      {"TIME 0 -> STRING is midnight", Raw<int32_t>(0), BT::kTime, BT::kString, Str("00:00:00")},
      {"TIME last ms", Raw<int32_t>(86399999), BT::kTime, BT::kString, Str("23:59:59")},
      {"TIME -> DATETIME", Raw<int32_t>(3600000), BT::kTime, BT::kDateTime, Stamp(NoDate, 3600000)},
      {"TIME -> DATE", Raw<int32_t>(12), BT::kTime, BT::kDate, Raw<int32_t>(12)},
      {"TIME 0 -> LOGICAL", Raw<int32_t>(0), BT::kTime, BT::kLogical, Raw<int16_t>(0)},
      {"DATETIME -> FLOAT", Stamp(1, 43200000), BT::kDateTime, BT::kFloat, Raw<double>(1.5)},
      {"DATETIME NoDate -> FLOAT", Stamp(NoDate, 43200000), BT::kDateTime, BT::kFloat, Raw<double>(0.5)},
      {"DATETIME -> CURRENCY rounded", Stamp(1, 1), BT::kDateTime, BT::kCurrency, Raw<double>(1.0)},
      {"DATETIME -> STRING", Stamp(730179, 45296000), BT::kDateTime, BT::kString,
       Str("29/02/2000 12:34:56")},
      {"DATETIME at midnight -> STRING", Stamp(730179, 0), BT::kDateTime, BT::kString, Str("29/02/2000")},
      {"DATETIME before 1899-12-30", Stamp(693593, 21600000), BT::kDateTime, BT::kString,
       Str("29/12/1899 06:00:00")},
      {"DATETIME {NoDate, 0} -> STRING", Stamp(NoDate, 0), BT::kDateTime, BT::kString, Str("")},
      {"DATETIME {NoDate, t} -> STRING", Stamp(NoDate, 3600000), BT::kDateTime, BT::kString,
       Str("01:00:00")},
      {"DATETIME -> DATE", Stamp(9, 8), BT::kDateTime, BT::kDate, Raw<int32_t>(9)},
      {"DATETIME -> TIME", Stamp(9, 8), BT::kDateTime, BT::kTime, Raw<int32_t>(8)},
      {"DATETIME -> WORD", Stamp(70000, 8), BT::kDateTime, BT::kWord, Raw<uint16_t>(70000 - 65536)},
      {"DATETIME {NoDate, 0} -> LOGICAL", Stamp(NoDate, 0), BT::kDateTime, BT::kLogical, Raw<int16_t>(0)},
      {"LOGICAL true -> STRING", Raw<int16_t>(kTrue), BT::kLogical, BT::kString, Str("True")},
      {"LOGICAL false -> WIDESTRING", Raw<int16_t>(0), BT::kLogical, BT::kWideString, WStr(u"False")},
      {"LOGICAL 5 -> INTEGER", Raw<int16_t>(5), BT::kLogical, BT::kInteger, Raw<int32_t>(1)},
      {"LOGICAL -> EXTENDED", Raw<int16_t>(kTrue), BT::kLogical, BT::kExtended, Ext(1.0L)},
      {"LOGICAL keeps its bits", Raw<int16_t>(5), BT::kLogical, BT::kLogical, Raw<int16_t>(5)},
      {"LOGICAL -> DATE", Raw<int16_t>(kTrue), BT::kLogical, BT::kDate, {}, 30052},
      {"LOGICAL -> CURRENCY", Raw<int16_t>(kTrue), BT::kLogical, BT::kCurrency, {}, 30052},
      {"BLOB -> STRING", Str("ab"), BT::kBlob, BT::kString, {}, 30052},
      {"MEMO -> MEMO", Str("ab"), BT::kMemo, BT::kMemo, {}, 30052},
  });
}

// A sample value of each type, so that every pair can be tried.
Bytes Sample(int type) {
  // Types with one layout share a case, and the value is 1 throughout so that it fits the
  // narrowest target. The default returns 16 zero bytes for types that convert to nothing, where
  // the content does not matter.
  switch (type) {
    case 1: case 3: case 19: return Str("1");
    case 2: case 4: return WStr(u"1");
    case 5: case 9: return Raw<uint8_t>(1);
    case 6: case 10: case 21: return Raw<int16_t>(1);
    case 7: case 11: case 15: case 16: return Raw<int32_t>(1);
    case 8: case 17: return Raw<int64_t>(1);
    case 12: return Raw<float>(1);
    case 13: case 22: return Raw<double>(1);
    case 14: return Ext(1);
    default: return Bytes(16, 0);
  }
}

// Tries each pair of type codes from 0 to 24 and checks that IsConversionSupported and the
// conversion itself agree with one rule.
TEST(ConvertValueTest, SupportedPairsAndUnsupportedOnes) {
  // States the rule a second time, independent of the code under test, so a newly supported pair
  // has to be added here as well.
  auto supported = [](int from, int to) {
    if (to < 1 || to > 24) return false;
    // Texts, and type 19 with them, are the sole sources that reach type 18. Type 19 is not a
    // target for any source, itself included.
    if ((from >= 1 && from <= 4) || from == 19) return to <= 18 || to == 21 || to == 22;
    // Numbers and dates reach everything up to 17, and 21 and 22, but not 18.
    if (from >= 5 && from <= 17) return to <= 17 || to == 21 || to == 22;
    // Type 21 stops at 14, so it converts neither to the date types 15 to 17 nor to 22.
    if (from == 21) return to <= 14 || to == 21;
    // Type 22 also leaves out the date types, but converts to itself.
    if (from == 22) return to <= 14 || to == 21 || to == 22;
    return false;
  };
  for (int from = 0; from <= 24; ++from) {
    for (int to = 0; to <= 24; ++to) {
      const Bytes in = Sample(from);
      // The sample of type 19 is "1" with a terminator; size 1 keeps the terminator out of the
      // value.
      const int32_t size = from == 19 ? 1 : -1;
      const int32_t code = Convert(in, BT(from), BT(to), size).code;
      // The question and the real attempt are tested side by side, so a caller that asks first
      // gets the same answer as one that just converts.
      EXPECT_EQ(IsConversionSupported(BT(from), BT(to)), supported(from, to)) << from << "->" << to;
      if (supported(from, to)) {
        // Not compared with 0: a supported pair may still refuse this sample with 30051, as a text
        // "1" need not be a valid date.
        EXPECT_NE(code, 30052) << from << "->" << to;
      } else {
        EXPECT_EQ(code, 30052) << from << "->" << to;
      }
    }
  }
}

// The message has to name the source type first and the target second, and end with the native
// code.
TEST(ConvertValueTest, MessagesNameBothTypes) {
  try {
    // The temporary buffer lives until the end of this statement, so the pointer stays valid
    // throughout the call.
    ConvertValueToNewMemory(Str("abc").data(), -1, BT::kString, BT::kInteger);
    // Reached when nothing was thrown; without it a conversion that wrongly succeeds would pass
    // the test.
    FAIL();
  } catch (const ESDBException& e) {
    EXPECT_EQ(e.NativeError(), 30051);
    EXPECT_EQ(e.Message(), "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
  }
}

// Writes and reads the ten-byte format at its limits: signed zeros, infinity, the largest value,
// and 1e-4940, which lies below the smallest normal 80-bit number and so has no leading mantissa
// bit.
TEST(ExtendedLayoutTest, RoundTripsAtTheEdges) {
  for (long double v : {0.0L, -0.0L, 1.0L, -1.5L, 1e-4940L, 1e4000L, -1e-300L, 3.14159265358979323846L,
                        std::numeric_limits<long double>::max(), std::numeric_limits<long double>::infinity()}) {
    uint8_t bytes[10];
    WriteExtended(v, bytes);
    const long double back = ReadExtended(bytes);
    EXPECT_EQ(back, v);
    // The comparison above takes 0.0 and -0.0 as equal, so a lost sign on zero would be noticed
    // here alone.
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
  uint8_t bytes[10];
  // NaN is unequal to itself, so it cannot join the loop and is checked with isnan.
  WriteExtended(std::numeric_limits<long double>::quiet_NaN(), bytes);
  EXPECT_TRUE(std::isnan(ReadExtended(bytes)));
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

// Values written as text read back as the same value (dates and times to the second: the
// texts carry no milliseconds; floats to 15 significant digits).
TEST(ConvertValueTest, TextRoundTripsOfRandomValues) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(20261212);
  for (int i = 0; i < 2000; ++i) {
    // Any 64 random bits form a valid LARGEINT, so negative values and those near both limits take
    // part.
    const int64_t l = static_cast<int64_t>(random());
    Outcome text = Convert(Raw(l), BT::kLargeInt, BT::kString);
    ASSERT_EQ(text.code, 0);
    EXPECT_EQ(Convert(text.bytes, BT::kString, BT::kLargeInt).bytes, Raw(l));

    double d;
    // Random bits reach the whole exponent range, from tiny to huge values, which a uniform
    // distribution would hardly touch. NaN and infinity are drawn again, because their texts are
    // not accepted as numbers.
    do {
      const uint64_t bits = random();
      std::memcpy(&d, &bits, 8);
    } while (!std::isfinite(d));
    text = Convert(Raw(d), BT::kFloat, BT::kString);
    ASSERT_EQ(text.code, 0);
    Outcome back = Convert(text.bytes, BT::kString, BT::kFloat);
    // The converted text includes its terminator, so it can be printed as a C string.
    ASSERT_EQ(back.code, 0) << reinterpret_cast<const char*>(text.bytes.data());
    double e;
    std::memcpy(&e, back.bytes.data(), 8);
    // Rounding to 15 significant digits moves a value by at most half a unit in the last digit, a
    // relative error of up to 5e-15; the bound of 1e-14 leaves room for the rounding on reading
    // back.
    EXPECT_LE(std::fabs(e - d), std::fabs(d) * 1e-14) << reinterpret_cast<const char*>(text.bytes.data());

    // Gives days 1 to 3652059, which are 01/01/0001 and 31/12/9999, the first and last dates that
    // can be written.
    const int32_t day = static_cast<int32_t>(1 + random() % 3652059);
    // Whole seconds from 0 to 86399, in milliseconds. A draw of 0 gives a text without a time
    // part, which must read back as midnight.
    const int32_t time = static_cast<int32_t>(random() % 86400) * 1000;
    // Goes through WIDESTRING where the numbers above used STRING, so both text encodings make the
    // round trip.
    text = Convert(Stamp(day, time), BT::kDateTime, BT::kWideString);
    ASSERT_EQ(text.code, 0);
    EXPECT_EQ(Convert(text.bytes, BT::kWideString, BT::kDateTime).bytes, Stamp(day, time));
  }
}

}  // namespace
}  // namespace sdb
