// Labels: values
#include "engine/storage/core/value_comparison.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/storage/core/date_time.h"
#include "engine/storage/core/value_conversion.h"
#include "tests/engine/storage/core/value_test_util.h"

namespace sdb {
namespace {

using BT = TSDBBaseFieldType;
using testing::CodeOf;
using testing::Tis;
using Bytes = std::vector<uint8_t>;

using testing::Raw;
using testing::Stamp;
using testing::Str;
using testing::WStr;

// `null` and empty data are separate states. Empty data with `null` false stands for a caller that
// passes no pointer for a value it calls present, which the tables expect to end in error 30140.
struct Side {
  BT type;
  Bytes data;  // empty with null = NULL
  bool null = false;
};
// A NULL still carries a type, because the tables pair it with types it could not be compared
// with: a BLOB NULL against INTEGER 1 has to give kCompareFirstNull and not a type error.
Side Null(BT type) { return {type, {}, true}; }

// A result code, or a native error code (>= 10000).
struct Outcome {
  // Both constructors are implicit so that a table row can end in kCompareLess or in 30047 alike.
  // The two kinds share one int, which works because error codes start at 10000, far from the
  // result codes.
  Outcome(TSDBCompareResult result) : value(static_cast<int>(result)) {}  // NOLINT: implicit
  Outcome(int code) : value(code) {}                                      // NOLINT: implicit
  int value;
};

// The defaults describe a plain comparison: length -1 sets no limit on the characters compared,
// and case counts. Rows that set `ignore_case` must also spell out the length, since aggregate
// initialization goes by position.
struct CompareCase {
  const char* what;
  Side a, b;
  Outcome expected;
  int32_t length = -1;
  bool ignore_case = false;
};

// Folds a thrown error and a normal result into one int. If the comparison throws, `result` keeps
// its -1 and the native code is returned; a code of 0 means that nothing was thrown.
int RunCompare(const CompareCase& c) {
  int result = -1;
  int32_t code = CodeOf([&] {
    // Empty data is turned into nullptr explicitly, because data() of an empty vector may be null
    // or not. The 30140 rows depend on a real null pointer.
    result = static_cast<int>(CompareTypedValues(
        c.a.data.empty() ? nullptr : c.a.data.data(), c.b.data.empty() ? nullptr : c.b.data.data(),
        c.a.type, c.b.type, c.a.null, c.b.null, c.length, c.ignore_case));
  });
  return code != 0 ? code : result;
}

// Checks the order of decisions: NULLs are answered first, then missing data and types that cannot
// meet, and last the values in their common type.
TEST(CompareTypedValuesTest, NullCodesAndTypedOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // INTEGER 2 against STRING "10" is greater because both meet as text and '2' sorts after '1'.
  // SMALLINT -1 and WORD 65535 share the bits FFFF, so they need a wider type to differ. CARDINAL
  // max would turn into -1 in 32 signed bits and lose to 1. DATE 6 against a DATETIME of day 6 and
  // 1 ms is less, since the date counts as midnight. 730179 is 29/02/2000, which makes 01/03/2000
  // one day greater. 30047 marks a type that has no comparison with itself, 30044 a pair with no
  // common type.
  const CompareCase cases[] = {
      {"null first", Null(BT::kInteger), {BT::kInteger, Raw<int32_t>(5)}, kCompareFirstNull},
      {"null second", {BT::kInteger, Raw<int32_t>(5)}, Null(BT::kString), kCompareSecondNull},
      {"both null, any types", Null(BT::kBlob), Null(BT::kDate), kCompareBothNull},
      {"null before incompatible types", Null(BT::kBlob), {BT::kInteger, Raw<int32_t>(1)}, kCompareFirstNull},
      {"INTEGER 2 vs STRING 10 compares texts", {BT::kInteger, Raw<int32_t>(2)}, {BT::kString, Str("10")},
       kCompareGreater},
      {"SMALLINT -1 vs WORD 65535 meet as INTEGER", {BT::kSmallInt, Raw<int16_t>(-1)},
       {BT::kWord, Raw<uint16_t>(65535)}, kCompareLess},
      {"WORD 65535 vs SMALLINT -1 meet as INTEGER", {BT::kWord, Raw<uint16_t>(65535)},
       {BT::kSmallInt, Raw<int16_t>(-1)}, kCompareGreater},
      {"CARDINAL max vs INTEGER 1", {BT::kCardinal, Raw<uint32_t>(UINT32_MAX)},
       {BT::kInteger, Raw<int32_t>(1)}, kCompareGreater},
      {"BYTE 200 vs SHORTINT -1", {BT::kByte, Raw<uint8_t>(200)}, {BT::kShortInt, Raw<int8_t>(-1)},
       kCompareGreater},
      {"LARGEINT order", {BT::kLargeInt, Raw<int64_t>(INT64_MIN)}, {BT::kLargeInt, Raw<int64_t>(0)},
       kCompareLess},
      {"CARDINAL unsigned order", {BT::kCardinal, Raw<uint32_t>(0x80000000u)},
       {BT::kCardinal, Raw<uint32_t>(1)}, kCompareGreater},
      {"CURRENCY 1.5 vs INTEGER 1 meet as CURRENCY", {BT::kCurrency, Raw<double>(1.5)},
       {BT::kInteger, Raw<int32_t>(1)}, kCompareGreater},
      {"INTEGER 1 vs CURRENCY 1.5 meet as CURRENCY", {BT::kInteger, Raw<int32_t>(1)},
       {BT::kCurrency, Raw<double>(1.5)}, kCompareLess},
      {"NaN equals everything", {BT::kFloat, Raw<double>(nan)}, {BT::kFloat, Raw<double>(1.0)}, kCompareEqual},
      {"SINGLE vs FLOAT", {BT::kSingle, Raw<float>(0.5f)}, {BT::kFloat, Raw<double>(0.25)}, kCompareGreater},
      {"DATETIME by time", {BT::kDateTime, Stamp(5, 10)}, {BT::kDateTime, Stamp(5, 20)}, kCompareLess},
      {"DATETIME by date first", {BT::kDateTime, Stamp(6, 0)}, {BT::kDateTime, Stamp(5, 99)}, kCompareGreater},
      {"DATE vs DATETIME", {BT::kDate, Raw<int32_t>(6)}, {BT::kDateTime, Stamp(6, 1)}, kCompareLess},
      {"DATE vs its text", {BT::kDate, Raw<int32_t>(730179)}, {BT::kString, Str("29/02/2000")}, kCompareEqual},
      {"text vs DATE", {BT::kString, Str("01/03/2000")}, {BT::kDate, Raw<int32_t>(730179)}, kCompareGreater},
      {"DATE vs text that is no date", {BT::kDate, Raw<int32_t>(730179)}, {BT::kString, Str("hello")}, 30051},
      {"TIME vs text", {BT::kTime, Raw<int32_t>(0)}, {BT::kString, Str("00:00:01")}, kCompareLess},
      {"LOGICAL true values are equal", {BT::kLogical, Raw<int16_t>(-1)}, {BT::kLogical, Raw<int16_t>(5)},
       kCompareEqual},
      {"LOGICAL false first", {BT::kLogical, Raw<int16_t>(0)}, {BT::kLogical, Raw<int16_t>(-1)}, kCompareLess},
      {"BLOB values", {BT::kBlob, Str("a")}, {BT::kBlob, Str("a")}, 30047},
      {"BYTES values", {BT::kBytes, Str("a")}, {BT::kBytes, Str("a")}, 30047},
      {"WIDEMEMO values", {BT::kWideMemo, Str("a")}, {BT::kWideMemo, Str("a")}, 30047},
      {"BLOB vs STRING", {BT::kBlob, Str("a")}, {BT::kString, Str("a")}, 30044},
      {"LOGICAL vs DATE", {BT::kLogical, Raw<int16_t>(0)}, {BT::kDate, Raw<int32_t>(1)}, 30044},
      {"not null without data", {BT::kInteger, {}}, {BT::kInteger, Raw<int32_t>(1)}, 30140},
      {"not null without data, other type", {BT::kInteger, Raw<int32_t>(1)}, {BT::kString, {}}, 30140},
  };
  // The row's text is printed on failure, since the loop gives each row the same source line.
  for (const CompareCase& c : cases) EXPECT_EQ(RunCompare(c), c.expected.value) << c.what;
}

// Texts follow the collation of a locale and not their byte values, so several rows would come out
// the other way round under a byte comparison.
TEST(CompareTypedValuesTest, TextsByLocaleWithCaseRules) {
  // "abc" sorts before "ABC" when case counts, although 'a' (97) is the larger byte. A length of 2
  // cuts "abc" and "ABD" to "ab" and "AB", which are equal without case; a length of 50 against
  // two-character texts must not read past their terminators. The tone mark row shows that
  // ignoring case drops case alone: the marked syllable stays greater than the plain one.
  const CompareCase cases[] = {
      {"abc vs ABD ignoring case", {BT::kString, Str("abc")}, {BT::kString, Str("ABD")}, kCompareLess, -1, true},
      {"first 2 of abc vs ABD ignoring case", {BT::kString, Str("abc")}, {BT::kString, Str("ABD")},
       kCompareEqual, 2, true},
      {"abc vs ABC with case", {BT::kString, Str("abc")}, {BT::kString, Str("ABC")}, kCompareLess},
      {"abc vs ABC ignoring case", {BT::kString, Str("abc")}, {BT::kString, Str("ABC")}, kCompareEqual, -1, true},
      {"prefix sorts first", {BT::kString, Str("ab")}, {BT::kString, Str("abc")}, kCompareLess},
      {"length beyond both texts", {BT::kString, Str("ab")}, {BT::kString, Str("ab")}, kCompareEqual, 50},
      {"CHAR vs STRING", {BT::kChar, Str("b")}, {BT::kString, Str("a")}, kCompareGreater},
      {"wide, case", {BT::kWideString, WStr(u"abc")}, {BT::kWideString, WStr(u"ABC")}, kCompareLess},
      {"wide, ignoring case", {BT::kWideString, WStr(u"abc")}, {BT::kWideChar, WStr(u"ABC")}, kCompareEqual,
       -1, true},
      // Thai orders by consonant first: a leading vowel sorts after the consonant it precedes,
      // so "เก" (e-ko) comes before "ข" (kho) although its first byte is larger.
      {"Thai leading vowel", {BT::kString, Str(Tis("เก"))}, {BT::kString, Str(Tis("ข"))}, kCompareLess},
      {"Thai consonants", {BT::kString, Str(Tis("กา"))}, {BT::kString, Str(Tis("ขา"))}, kCompareLess},
      {"Thai wide leading vowel", {BT::kWideString, WStr(u"เก")}, {BT::kWideString, WStr(u"ข")}, kCompareLess},
      {"Thai tone mark counts also ignoring case", {BT::kString, Str(Tis("ก่า"))},
       {BT::kString, Str(Tis("กา"))}, kCompareGreater, -1, true},
      {"Thai 8-bit vs wide", {BT::kString, Str(Tis("สมชาย"))}, {BT::kWideString, WStr(u"สมชาย")}, kCompareEqual},
  };
  for (const CompareCase& c : cases) EXPECT_EQ(RunCompare(c), c.expected.value) << c.what;
}

TEST(CompareTypedValuesTest, LongTextsAndMixedTextTypes) {
  // Texts longer than any stack buffer, differing only near their ends.
  const std::u16string base(300, u'x');
  // The same text in 8-bit form, so that a STRING can be set against a wide text with an equal
  // start.
  const std::string base8(300, 'x');
  // Each long text is 300 equal characters and one that differs, so length 300 stops just before
  // the difference and gives equal, while no limit lets the last character decide. "B" against "a"
  // without case must be greater; by code unit, 66 against 97, it would be less. The rows without
  // data repeat the 30140 check for CHAR and for mixed 8-bit and wide pairs, where the types
  // differ but both are text.
  const CompareCase cases[] = {
      {"long wide texts", {BT::kWideString, WStr(base + u"a")}, {BT::kWideString, WStr(base + u"b")},
       kCompareLess},
      {"long wide texts within the length", {BT::kWideString, WStr(base + u"a")},
       {BT::kWideChar, WStr(base + u"b")}, kCompareEqual, 300},
      {"long WIDECHAR vs WIDESTRING ignoring case", {BT::kWideChar, WStr(base + u"B")},
       {BT::kWideString, WStr(base + u"a")}, kCompareGreater, -1, true},
      {"CHAR vs STRING within the length", {BT::kChar, Str(base8 + "b")}, {BT::kString, Str(base8 + "a")},
       kCompareEqual, 300},
      {"STRING vs CHAR ignoring case", {BT::kString, Str("ABC")}, {BT::kChar, Str("abc")}, kCompareEqual,
       -1, true},
      {"CHAR without data vs STRING", {BT::kChar, {}}, {BT::kString, Str("a")}, 30140},
      {"long STRING vs WIDESTRING", {BT::kString, Str(base8 + "b")}, {BT::kWideString, WStr(base + u"a")},
       kCompareGreater},
      {"long WIDECHAR vs CHAR within the length", {BT::kWideChar, WStr(base + u"b")},
       {BT::kChar, Str(base8 + "a")}, kCompareEqual, 300},
      {"CHAR vs WIDECHAR ignoring case", {BT::kChar, Str("ABC")}, {BT::kWideChar, WStr(u"abc")}, kCompareEqual,
       -1, true},
      {"Thai 8-bit vs wide order", {BT::kString, Str(Tis("เก"))}, {BT::kWideChar, WStr(u"ข")}, kCompareLess},
      {"wide Thai vs 8-bit", {BT::kWideString, WStr(u"ขา")}, {BT::kChar, Str(Tis("กา"))}, kCompareGreater},
      {"WIDESTRING without data vs CHAR", {BT::kWideString, WStr(u"a")}, {BT::kChar, {}}, 30140},
  };
  for (const CompareCase& c : cases) EXPECT_EQ(RunCompare(c), c.expected.value) << c.what;
}

TEST(CompareTypedValuesTest, MemoValuesCompareAsTextWithinTheirSize) {
  // Neither buffer has a terminator, so the sizes passed at the end of the call are the sole bound
  // on reading.
  const Bytes a{'a', 'b', 'z'}, b{'a', 'b'};
  // With size 2 the 'z' lies outside the first value, which leaves "ab" against "ab".
  EXPECT_EQ(CompareTypedValues(a.data(), b.data(), BT::kMemo, BT::kMemo, false, false, -1, false, 2, 2),
            kCompareEqual);
  // With size 3 the 'z' counts, and "abz" sorts after its own prefix "ab".
  EXPECT_EQ(CompareTypedValues(a.data(), b.data(), BT::kMemo, BT::kMemo, false, false, -1, false, 3, 2),
            kCompareGreater);
  const Bytes s = Str("ab");
  // The STRING side passes size -1 and is bounded by its terminator, while the MEMO side still
  // needs its size.
  EXPECT_EQ(CompareTypedValues(b.data(), s.data(), BT::kMemo, BT::kString, false, false, -1, false, 2, -1),
            kCompareEqual);
}

// The sign form folds the separate NULL codes into an order usable for sorting: a NULL is below a
// value, and two NULLs are equal.
TEST(CompareTypedValuesTest, SignPutsNullFirst) {
  const Bytes one = Raw<int32_t>(1), two = Raw<int32_t>(2);
  // Null pointers go with set null flags here, so these rows test NULLs and not missing data.
  struct Case {
    const Bytes* a;
    const Bytes* b;
    bool null_a, null_b;
    int sign;
  } cases[] = {
      {&one, &two, false, false, -1}, {&two, &one, false, false, 1}, {&one, &one, false, false, 0},
      {nullptr, &one, true, false, -1}, {&one, nullptr, false, true, 1}, {nullptr, nullptr, true, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareTypedValuesSign(c.a ? c.a->data() : nullptr, c.b ? c.b->data() : nullptr,
                                     BT::kInteger, BT::kInteger, c.null_a, c.null_b, -1, false),
              c.sign);
  }
}

}  // namespace
}  // namespace sdb
