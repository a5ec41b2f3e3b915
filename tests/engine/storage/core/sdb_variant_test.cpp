// Labels: values
#include "engine/storage/core/sdb_variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/value_conversion.h"
#include "engine/storage/streams/memory_stream.h"
#include "tests/engine/storage/core/value_test_util.h"

namespace sdb {
namespace {

using BT = TSDBBaseFieldType;
using testing::FillStream;
using testing::CodeOf;
using testing::StreamBytes;
using Bytes = std::vector<uint8_t>;

// --- Building and reading values in the tables below ------------------------------------------

struct Given {
  BT type;
  const char* text;  // nullptr: NULL.  Dates and times are given as numbers: "5", "{1,2}".
};
Given N(BT type) { return {type, nullptr}; }
Given V(BT type, const char* text) { return {type, text}; }

// Clear fixes the declared type and leaves a null, so the later SetAsString converts into that
// type: V(BT::kInteger, "5") ends as INTEGER 5. Text the type cannot take raises here, outside the
// check of the operation under test, so rows must hold convertible text.
void Build(TSDBVariant& v, const Given& given) {
  v.Clear(given.type);
  if (given.text == nullptr) return;
  switch (given.type) {
    case BT::kDate: v.SetAsDateNumber(std::stoi(given.text)); break;
    case BT::kTime: v.SetAsTimeNumber(std::stoi(given.text)); break;
    case BT::kDateTime: {
      int d = 0, t = 0;
      // "{1,86399999}" gives d = 1 and t = 86399999. Text of another shape would leave the unread
      // parts at 0 without any error.
      std::sscanf(given.text, "{%d,%d}", &d, &t);
      v.SetAsTimeStamp({d, t});
      break;
    }
    default: v.SetAsString(given.text);
  }
}

// "NULL", or the value as text (dates and times as their numbers), after the type's name.
std::string Render(const TSDBVariant& v) {
  std::string type(BaseFieldTypeName(v.Type()));
  // Has to come before the getters, because reading a null raises an error. The type is still
  // shown, since a null keeps its declared type and many rows test just that.
  if (v.IsNull()) return type + " NULL";
  switch (v.Type()) {
    case BT::kDate: return type + " " + std::to_string(v.GetAsDateNumber());
    case BT::kTime: return type + " " + std::to_string(v.GetAsTimeNumber());
    case BT::kDateTime: {
      TSDBTimeStamp ts = v.GetAsTimeStamp();
      return type + " {" + std::to_string(ts.Date) + "," + std::to_string(ts.Time) + "}";
    }
    case BT::kBlob:
    case BT::kMemo:
    case BT::kWideMemo:
    case BT::kBytes:
    // Only the size is shown for these types, so two values of equal length render alike and their
    // content has to be checked separately.
    case BT::kVarBytes: return type + " of " + std::to_string(v.Size()) + " bytes";
    default: return type + " " + v.GetAsString();
  }
}

// Native code, or one of these for the arithmetic errors that pass through.
constexpr int32_t kIntOverflow = -1, kOverflow = -2, kInvalidOp = -3;

int32_t Outcome(const std::function<void()>& f) {
  try {
    f();
  } catch (const EIntOverflow&) {
    return kIntOverflow;
  } catch (const EOverflow&) {
    return kOverflow;
  } catch (const EInvalidOp&) {
    return kInvalidOp;
  } catch (const ESDBException& e) {
    return e.NativeError();
  }
  return 0;
}

// --- Assignment, raw access, casts -------------------------------------------------------------

TEST(TSDBVariantTest, AssignmentConvertsIntoTheDeclaredType) {
  TSDBVariant typed(BT::kInteger);
  typed.SetAsString("12");
  EXPECT_EQ(typed.Type(), BT::kInteger);
  // An integer takes its fixed four bytes whatever the length of the text it came from.
  EXPECT_EQ(typed.Size(), 4);
  EXPECT_EQ(typed.GetAsInteger(), 12);

  TSDBVariant untyped;
  untyped.SetAsString("12");
  EXPECT_EQ(untyped.Type(), BT::kString);
  // The size of a text counts its terminator, so two characters take three bytes.
  EXPECT_EQ(untyped.Size(), 3);

  untyped.SetAsString("");  // empty text: null, also after holding text
  EXPECT_TRUE(untyped.IsNull());
  // Empty text and null are the same state here, so reading back a value set to "" raises instead
  // of returning "".
  EXPECT_EQ(CodeOf([&] { untyped.GetAsString(); }), 30016);
  EXPECT_EQ(CodeOf([&] { untyped.CheckNotNull(); }), 30016);

  TSDBVariant wide(BT::kWideString);
  wide.SetAsWideString(u"");
  EXPECT_TRUE(wide.IsNull());
  wide.SetAsString(testing::Tis("ไทย"));
  EXPECT_EQ(wide.GetAsWideString(), u"ไทย");
  // Three two-byte units and a two-byte terminator make 8.
  EXPECT_EQ(wide.Size(), 8);

  // A failed conversion raises and leaves a null of the declared type.
  TSDBVariant number(BT::kInteger);
  // A present value is needed first, to show that the failed conversion drops the old 3 and does
  // not keep it.
  number.SetAsInteger(3);
  EXPECT_EQ(CodeOf([&] { number.SetAsString("abc"); }), 30051);
  EXPECT_TRUE(number.IsNull());
  EXPECT_EQ(number.Type(), BT::kInteger);
}

TEST(TSDBVariantTest, SettersReuseAnOwnedBufferAndLeaveBorrowedOnesAlone) {
  TSDBVariant v(BT::kInteger);
  v.SetAsInteger(1);
  // Comparing the address before and after a setter is how these tests see whether the buffer was
  // reused.
  const void* first = v.Data();
  v.SetAsInteger(2);
  EXPECT_EQ(v.Data(), first);

  int32_t borrowed = 7;
  // The last argument false makes the value point at the caller's variable, which must then
  // outlive that use. IsReference reports 255 for such a borrowed buffer and 0 for an owned one.
  v.SetData(&borrowed, 4, BT::kInteger, false);
  EXPECT_EQ(v.IsReference(), 255);
  EXPECT_EQ(v.GetAsInteger(), 7);
  // Sizes match here, yet the setter has to take a buffer of its own; writing in place would
  // change the caller's variable.
  v.SetAsInteger(9);
  EXPECT_EQ(borrowed, 7);
  EXPECT_EQ(v.IsReference(), 0);
  EXPECT_EQ(v.GetAsInteger(), 9);
}

TEST(TSDBVariantTest, RawAccess) {
  TSDBVariant v;
  // The length is in characters without the terminator, the same for narrow and wide text. -1
  // stands for no text at all, whether the value is untyped and null or holds a number.
  EXPECT_EQ(v.GetStringLength(), -1);
  v.SetAsString("abc");
  EXPECT_EQ(v.GetStringLength(), 3);
  v.SetAsWideString(u"abc");  // converted into the declared STRING
  EXPECT_EQ(v.GetStringLength(), 3);
  TSDBVariant w(BT::kWideString);
  w.SetAsString("abc");
  EXPECT_EQ(w.GetStringLength(), 3);
  TSDBVariant i(BT::kInteger);
  i.SetAsInteger(1);
  EXPECT_EQ(i.GetStringLength(), -1);

  // Filled with ones so that bytes left untouched can be seen: copying "a" writes the letter and
  // its terminator, and buffer[2] must still be 1.
  char buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  TSDBVariant one;
  one.SetAsString("a");
  EXPECT_TRUE(one.GetData(buffer, 2));
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(buffer[2], 1);
  // The value needs two bytes, so a stated size of 1 is refused. A size of -1 below turns that
  // check off, and the caller then has to provide enough room.
  EXPECT_EQ(CodeOf([&] { one.GetData(buffer, 1); }), 20056);
  EXPECT_TRUE(one.GetData(buffer, -1));

  // A CHAR holding nothing but its zero byte is treated as empty, so GetData answers false as it
  // does for a null.
  TSDBVariant empty_char;
  const char zero = 0;
  empty_char.SetData(&zero, 1, BT::kChar, true);
  EXPECT_FALSE(empty_char.GetData(buffer, 8));
  TSDBVariant null_value(BT::kInteger);
  EXPECT_FALSE(null_value.GetData(buffer, 8));

  EXPECT_EQ(CodeOf([&] { TSDBVariant z; z.SetData(buffer, 0, BT::kBytes, true); }), 30286);
}

TEST(TSDBVariantTest, AssignCopiesOrBorrows) {
  TSDBVariant source;
  source.SetAsString("abc");
  TSDBVariant copy, borrow;
  copy.Assign(source, true);
  // A borrowing value shares the source's buffer, so it is good only while the source keeps that
  // buffer. The copy made above has its own block and does not depend on the source.
  borrow.Assign(source, false);
  EXPECT_NE(copy.Data(), source.Data());
  EXPECT_EQ(borrow.Data(), source.Data());
  EXPECT_EQ(copy.IsReference(), 0);
  EXPECT_EQ(borrow.IsReference(), 255);
  EXPECT_EQ(copy.GetAsString(), "abc");
  EXPECT_EQ(borrow.GetAsString(), "abc");
  TSDBVariant null_source(BT::kDate);
  // Assigning a null passes on the type too: copy was a STRING and becomes a null DATE.
  copy.Assign(null_source, true);
  EXPECT_TRUE(copy.IsNull());
  EXPECT_EQ(copy.Type(), BT::kDate);
}

// A copy into an owned buffer of the same size takes the source's type, bytes and null flag
// as a new value would (a parameter's value set again each run).
TEST(TSDBVariantTest, AssignIntoAnOwnedBufferOfTheSameSize) {
  TSDBVariant target;
  target.SetAsInteger(-1);
  // Both values take four bytes, so the copy can go into the held block. The type has to be
  // replaced with the bytes, or the day number would be read as an INTEGER.
  const void* held = target.Data();
  TSDBVariant date(BT::kDate);
  date.SetAsInteger(739000);  // the same four bytes, another type
  target.Assign(date, true);
  EXPECT_EQ(target.Data(), held);
  EXPECT_EQ(target.Type(), BT::kDate);
  EXPECT_FALSE(target.IsNull());
  // The raw bytes are compared, so no conversion on reading can hide a difference.
  EXPECT_EQ(std::memcmp(target.Data(), date.Data(), 4), 0);
  // A value marked null keeps its buffer: the copy makes it present again.
  TSDBVariant text, other;
  text.SetAsString("abcd");
  other.SetAsString("wxyz");
  text.SetNull();
  text.Assign(other, true);
  EXPECT_FALSE(text.IsNull());
  EXPECT_EQ(text.GetAsString(), "wxyz");
  EXPECT_EQ(text.IsReference(), 0);
}

TEST(TSDBVariantTest, CastsAndTypeChanges) {
  TSDBVariant memo;
  const char bytes[] = {'a', 'b'};
  // Two bytes without a terminator, borrowed from the array. Casting to STRING has to add a
  // terminator, which makes the size 3 and needs an owned buffer.
  memo.SetData(bytes, 2, BT::kMemo, false);
  memo.CastTo(BT::kString);
  EXPECT_EQ(memo.Type(), BT::kString);
  EXPECT_EQ(memo.Size(), 3);
  EXPECT_EQ(memo.IsReference(), 0);
  EXPECT_EQ(memo.GetAsString(), "ab");

  TSDBVariant v;
  v.SetAsString("12");
  v.CastTo(BT::kSmallInt);
  EXPECT_EQ(Render(v), "SMALLINT 12");
  // A cast between types that do not convert raises and leaves the value as it was, unlike a
  // failed setter, which leaves a null.
  EXPECT_EQ(CodeOf([&] { v.CastTo(BT::kBlob); }), 30052);
  EXPECT_EQ(Render(v), "SMALLINT 12");

  EXPECT_EQ(CodeOf([&] { v.SetAsString("abc"); }), 30051);  // SMALLINT cannot take it
  EXPECT_TRUE(v.IsNull());
  TSDBVariant s;
  s.SetAsString("abc");
  // SetDataType always reaches the new type: text that cannot become an INTEGER is lost and leaves
  // a null, with no error. CastTo is the one to use when the caller must hear of the failure.
  s.SetDataType(BT::kInteger);  // the failed cast is swallowed
  EXPECT_EQ(Render(s), "INTEGER NULL");
  s.SetDataType(BT::kDate);
  EXPECT_EQ(Render(s), "DATE NULL");
  TSDBVariant n(BT::kInteger);
  // A null has nothing to convert, so the cast only changes the declared type.
  n.CastTo(BT::kFloat);
  EXPECT_EQ(Render(n), "FLOAT NULL");
}

// A platform date counts days from 30 December 1899, which is day 693594 here, and its fraction
// gives the time of day without regard to sign. For -1.25 the whole part gives 693594 - 1 = 693593
// and 0.25 of 86400000 milliseconds gives 21600000, six in the morning.
TEST(TSDBVariantTest, PlatformDateTimesKeepTheirTimeOfDay) {
  struct Case {
    double platform;
    int32_t date, time;
  } cases[] = {
      {0.0, 693594, 0},
      {36585.5, 730179, 43200000},
      {-1.25, 693593, 21600000},  // 1899-12-29 06:00: the fraction counts back
      {-0.25, 693594, 21600000},
      {-693593.0, 1, 0},
  };
  for (const Case& c : cases) {
    TSDBVariant v;
    v.SetAsDateTime(c.platform);
    TSDBTimeStamp ts = v.GetAsTimeStamp();
    EXPECT_EQ(ts.Date, c.date) << c.platform;
    EXPECT_EQ(ts.Time, c.time) << c.platform;
    // The stored pair keeps no sign for the time, so -0.25 becomes day 693594 at 06:00, just as
    // 0.25 does, and cannot come back as it was given.
    if (c.platform != -0.25) {
      EXPECT_DOUBLE_EQ(v.GetAsDateTime(), c.platform);
    }
  }
  TSDBVariant before;
  before.SetAsDateTime(-1.25);
  EXPECT_EQ(before.GetAsString(), "29/12/1899 06:00:00");
  TSDBVariant almost;
  // The value is less than a thousandth of a millisecond short of midnight. Rounding gives a full
  // 86400000 milliseconds, which must be carried into the date, 693594 + 2 = 693596, and not stay
  // as a time past the end of the day.
  almost.SetAsDateTime(1.99999999999);  // rounds to the next midnight
  EXPECT_EQ(almost.GetAsTimeStamp().Date, 693596);
  EXPECT_EQ(almost.GetAsTimeStamp().Time, 0);

  TSDBVariant time;
  // Only the fraction counts for a TIME, again without its sign: 0.75 of 86400000 is 64800000. The
  // whole days are dropped, so reading back gives 0.75.
  time.SetAsTime(-1.75);
  EXPECT_EQ(time.GetAsTimeNumber(), 64800000);
  EXPECT_DOUBLE_EQ(time.GetAsTime(), 0.75);
  TSDBVariant midnight(BT::kTime);
  // Zero is a real time, not a null, and must render as midnight.
  midnight.SetAsTimeNumber(0);
  EXPECT_EQ(midnight.GetAsString(), "00:00:00");
  TSDBVariant date;
  date.SetAsDate(-1.25);
  EXPECT_EQ(date.GetAsDateNumber(), 693593);
}

// --- Arithmetic --------------------------------------------------------------------------------

enum class Op { kAdd, kMultiply, kDivide };

// One row of the table: `self` is changed by the operation and `other` is its argument. With
// `expected` set, `error` stays at its default of 0, so the row also demands that nothing is
// raised.
struct ArithmeticCase {
  Given self;
  Op op;
  Given other;
  const char* expected;  // Render of the result, or nullptr when `error` is expected
  int32_t error = 0;
};

// Nulls are not treated alike by the operations. A null on the left of Add is replaced by the
// other value and its type, so FLOAT NULL + INTEGER 5 is INTEGER 5, while a null on the right
// makes an INTEGER null but leaves a STRING as it was. Multiply and Divide give a null when either
// side is null, and that is decided before the divisor is looked at, so NULL / 0 raises nothing.
TEST(TSDBVariantTest, ArithmeticWithNullAndOverflowRules) {
  // Operands are brought to a common type first, then integers wrap to its width: BYTE 200 + 100
  // is 300 - 256 = 44, but SMALLINT 32767 + INTEGER 1 is 32768. A DATETIME carries full days from
  // its time part: {1,86399999} + {0,2} has 86400001 milliseconds, giving {2,1}, and {2,43200000}
  // * {3,2} gives 6 days plus one carried, {7,0}. A plain TIME does not carry, so its sum may pass
  // 86400000. CARDINAL "-1" is built as 4294967295, hence 2147483647 after division by 2.
  const ArithmeticCase cases[] = {
      // NULL rules
      {N(BT::kInteger), Op::kAdd, V(BT::kInteger, "5"), "INTEGER 5"},
      {N(BT::kFloat), Op::kAdd, V(BT::kInteger, "5"), "INTEGER 5"},
      {V(BT::kInteger, "5"), Op::kAdd, N(BT::kInteger), "INTEGER NULL"},
      {V(BT::kString, "ab"), Op::kAdd, N(BT::kInteger), "STRING ab"},
      {N(BT::kInteger), Op::kMultiply, V(BT::kInteger, "5"), "INTEGER NULL"},
      {V(BT::kInteger, "5"), Op::kMultiply, N(BT::kInteger), "INTEGER NULL"},
      {N(BT::kInteger), Op::kDivide, V(BT::kInteger, "0"), "INTEGER NULL"},
      {V(BT::kInteger, "5"), Op::kDivide, N(BT::kInteger), "INTEGER NULL"},
      // common type first
      {V(BT::kString, "ab"), Op::kAdd, V(BT::kInteger, "12"), "STRING ab12"},
      {V(BT::kInteger, "12"), Op::kAdd, V(BT::kString, "ab"), "STRING 12ab"},
      {V(BT::kWideString, "ab"), Op::kAdd, V(BT::kString, "c"), "WIDESTRING abc"},
      {V(BT::kSmallInt, "32767"), Op::kAdd, V(BT::kSmallInt, "1"), "SMALLINT -32768"},
      {V(BT::kSmallInt, "32767"), Op::kAdd, V(BT::kInteger, "1"), "INTEGER 32768"},
      {V(BT::kCurrency, "1.5"), Op::kAdd, V(BT::kInteger, "2"), "CURRENCY 3.5"},
      {V(BT::kInteger, "2"), Op::kAdd, V(BT::kCurrency, "1.5"), "CURRENCY 3.5"},
      {V(BT::kCurrency, "2.675"), Op::kMultiply, V(BT::kWord, "3"), "CURRENCY 8.025"},
      {V(BT::kSmallInt, "-3"), Op::kMultiply, V(BT::kWord, "5"), "INTEGER -15"},
      {V(BT::kShortInt, "-3"), Op::kAdd, V(BT::kCardinal, "5"), "LARGEINT 2"},
      {V(BT::kDate, "730179"), Op::kAdd, V(BT::kInteger, "1"), "DATE 730180"},
      {V(BT::kTime, "86399999"), Op::kAdd, V(BT::kTime, "2"), "TIME 86400001"},
      {V(BT::kDateTime, "{1,86399999}"), Op::kAdd, V(BT::kDateTime, "{0,2}"), "DATETIME {2,1}"},
      {V(BT::kLogical, "false"), Op::kAdd, V(BT::kLogical, "true"), "LOGICAL True"},
      {V(BT::kBlob, "ab"), Op::kAdd, V(BT::kString, "c"), nullptr, 30052},
      // integers wrap to their width; nothing is undefined
      {V(BT::kInteger, "2147483647"), Op::kAdd, V(BT::kInteger, "1"), "INTEGER -2147483648"},
      {V(BT::kLargeInt, "9223372036854775807"), Op::kAdd, V(BT::kLargeInt, "1"),
       "LARGEINT -9223372036854775808"},
      {V(BT::kCardinal, "-1"), Op::kAdd, V(BT::kCardinal, "1"), "CARDINAL 0"},
      {V(BT::kByte, "200"), Op::kAdd, V(BT::kByte, "100"), "BYTE 44"},
      {V(BT::kInteger, "65536"), Op::kMultiply, V(BT::kInteger, "65536"), "INTEGER 0"},
      {V(BT::kLargeInt, "9223372036854775807"), Op::kMultiply, V(BT::kLargeInt, "2"), "LARGEINT -2"},
      {V(BT::kShortInt, "-128"), Op::kMultiply, V(BT::kShortInt, "-1"), "SHORTINT -128"},
      // floating results must be numbers; day numbers must fit
      {V(BT::kFloat, "1e308"), Op::kAdd, V(BT::kFloat, "1e308"), nullptr, kOverflow},
      {V(BT::kSingle, "3e38"), Op::kAdd, V(BT::kSingle, "3e38"), nullptr, kOverflow},
      {V(BT::kFloat, "1e200"), Op::kMultiply, V(BT::kFloat, "1e200"), nullptr, kOverflow},
      {V(BT::kExtended, "1.5"), Op::kMultiply, V(BT::kExtended, "2"), "EXTENDED 3"},
      {V(BT::kDate, "2147483647"), Op::kAdd, V(BT::kDate, "1"), nullptr, kIntOverflow},
      {V(BT::kTime, "86400000"), Op::kMultiply, V(BT::kTime, "86400000"), nullptr, kIntOverflow},
      {V(BT::kDateTime, "{2,43200000}"), Op::kMultiply, V(BT::kDateTime, "{3,2}"), "DATETIME {7,0}"},
      {V(BT::kString, "ab"), Op::kMultiply, V(BT::kInteger, "2"), nullptr, 30126},
      {V(BT::kLogical, "false"), Op::kMultiply, V(BT::kLogical, "true"), "LOGICAL True"},
      // division
      {V(BT::kInteger, "-7"), Op::kDivide, V(BT::kInteger, "2"), "INTEGER -3"},
      {V(BT::kInteger, "7"), Op::kDivide, V(BT::kInteger, "0"), nullptr, 30128},
      {V(BT::kInteger, "-2147483648"), Op::kDivide, V(BT::kInteger, "-1"), nullptr, 30128},
      {V(BT::kLargeInt, "-9223372036854775808"), Op::kDivide, V(BT::kLargeInt, "-1"), nullptr, 30128},
      {V(BT::kShortInt, "-128"), Op::kDivide, V(BT::kShortInt, "-1"), "SHORTINT -128"},
      {V(BT::kCardinal, "-1"), Op::kDivide, V(BT::kCardinal, "2"), "CARDINAL 2147483647"},
      {V(BT::kWord, "5"), Op::kDivide, V(BT::kWord, "0"), nullptr, 30128},
      {V(BT::kFloat, "1"), Op::kDivide, V(BT::kFloat, "0"), nullptr, 30128},
      {V(BT::kFloat, "0"), Op::kDivide, V(BT::kFloat, "0"), nullptr, 30128},
      {V(BT::kFloat, "1e308"), Op::kDivide, V(BT::kFloat, "1e-308"), nullptr, 30128},
      {V(BT::kFloat, "7"), Op::kDivide, V(BT::kFloat, "2"), "FLOAT 3.5"},
      {V(BT::kDate, "7"), Op::kDivide, V(BT::kDate, "0"), nullptr, 30128},
      {V(BT::kDateTime, "{9,10}"), Op::kDivide, V(BT::kDateTime, "{2,0}"), nullptr, 30128},
      {V(BT::kDateTime, "{9,10}"), Op::kDivide, V(BT::kDateTime, "{2,3}"), "DATETIME {4,3}"},
      {V(BT::kString, "ab"), Op::kDivide, V(BT::kInteger, "2"), nullptr, 30127},
  };
  for (const ArithmeticCase& c : cases) {
    TSDBVariant self, other;
    Build(self, c.self);
    Build(other, c.other);
    const char* op = c.op == Op::kAdd ? " + " : c.op == Op::kMultiply ? " * " : " / ";
    // Rendered before the operation runs, so a failure message shows the operands and not the
    // changed result.
    SCOPED_TRACE(Render(self) + op + Render(other));
    const int32_t outcome = Outcome([&] {
      if (c.op == Op::kAdd) self.Add(other);
      if (c.op == Op::kMultiply) self.Multiply(other);
      if (c.op == Op::kDivide) self.Divide(other);
    });
    EXPECT_EQ(outcome, c.error);
    // Rows that expect an error leave the value unchecked, so the table promises nothing about
    // `self` after a failure.
    if (c.expected != nullptr) {
      EXPECT_EQ(Render(self), c.expected);
    }
  }
}

TEST(TSDBVariantTest, DivisionErrorCarriesTheCause) {
  TSDBVariant a(BT::kInteger), b(BT::kInteger);
  a.SetAsInteger(7);
  b.SetAsInteger(0);
  try {
    a.Divide(b);
    FAIL();
  } catch (const ESDBException& e) {
    // Code 30128 is shared by several division failures, such as the lowest INTEGER divided by -1,
    // so the cause in the text is what tells them apart.
    EXPECT_EQ(e.Message(), "Division error: Division by zero - Native error: 30128");
  }
}

// The width decides between wrapping and raising. BYTE 5 becomes 256 - 5 = 251 and SHORTINT -128
// stays -128, while the lowest INTEGER and LARGEINT raise. A CARDINAL can only be negated when it
// is 0. LOGICAL values are flipped, a null stays null, and TIME and STRING have no negation.
TEST(TSDBVariantTest, Negate) {
  struct Case {
    Given value;
    const char* expected;
    int32_t error = 0;
  } cases[] = {
      {V(BT::kByte, "5"), "BYTE 251"},
      {V(BT::kWord, "1"), "WORD 65535"},
      {V(BT::kShortInt, "-128"), "SHORTINT -128"},
      {V(BT::kSmallInt, "5"), "SMALLINT -5"},
      {V(BT::kInteger, "-2147483648"), nullptr, kIntOverflow},
      {V(BT::kLargeInt, "-9223372036854775808"), nullptr, kIntOverflow},
      {V(BT::kLargeInt, "7"), "LARGEINT -7"},
      {V(BT::kCardinal, "7"), nullptr, kIntOverflow},
      {V(BT::kCardinal, "0"), "CARDINAL 0"},
      {V(BT::kFloat, "2.5"), "FLOAT -2.5"},
      {V(BT::kCurrency, "1.25"), "CURRENCY -1.25"},
      {V(BT::kDate, "5"), "DATE -5"},
      {V(BT::kLogical, "false"), "LOGICAL True"},
      {V(BT::kLogical, "true"), "LOGICAL False"},
      {N(BT::kInteger), "INTEGER NULL"},
      {V(BT::kTime, "5"), nullptr, 30123},
      {V(BT::kString, "a"), nullptr, 30123},
  };
  for (const Case& c : cases) {
    TSDBVariant v;
    Build(v, c.value);
    SCOPED_TRACE(Render(v));
    EXPECT_EQ(Outcome([&] { v.Negate(); }), c.error);
    if (c.expected != nullptr) {
      EXPECT_EQ(Render(v), c.expected);
    }
  }
}

// The second argument chooses how nulls are reported. When false they are ordered, a null below a
// value and two nulls equal even if their types differ; when true each combination gets its own
// code. The third argument ignores case and the fourth lets "ab" match the beginning of "abc".
TEST(TSDBVariantTest, CompareMapsNullCodes) {
  TSDBVariant null_int(BT::kInteger), five(BT::kInteger), null2(BT::kString);
  five.SetAsInteger(5);
  EXPECT_EQ(null_int.Compare(five, false, false, false), kCompareLess);
  EXPECT_EQ(null_int.Compare(five, true, false, false), kCompareFirstNull);
  EXPECT_EQ(five.Compare(null_int, false, false, false), kCompareGreater);
  EXPECT_EQ(five.Compare(null_int, true, false, false), kCompareSecondNull);
  EXPECT_EQ(null_int.Compare(null2, false, false, false), kCompareEqual);
  EXPECT_EQ(null_int.Compare(null2, true, false, false), kCompareBothNull);
  TSDBVariant ab, abc, upper;
  ab.SetAsString("ab");
  abc.SetAsString("abc");
  upper.SetAsString("AB");
  EXPECT_EQ(ab.Compare(abc, false, false, true), kCompareEqual);
  EXPECT_EQ(ab.Compare(abc, false, false, false), kCompareLess);
  // Needs both flags: ignoring case makes AB and ab alike, and the partial match then ignores the
  // trailing c. The next check drops the case flag and must fail to match.
  EXPECT_EQ(upper.Compare(abc, false, true, true), kCompareEqual);
  EXPECT_NE(upper.Compare(abc, false, false, true), kCompareEqual);
}

// --- Stream form -------------------------------------------------------------------------------

TEST(TSDBVariantTest, StreamFormBytes) {
  // The form is a type byte, a null byte (0xFF for null, 0 for present), a four-byte size with the
  // lowest byte first, then the data. INTEGER 5 is therefore 07 00, 04 00 00 00, 05 00 00 00. A
  // null ends after its second byte, with no size or data.
  struct Case {
    std::function<void(TSDBVariant&)> make;
    Bytes bytes;
  } cases[] = {
      {[](TSDBVariant&) {}, {0x00, 0xFF}},
      {[](TSDBVariant& v) { v.Clear(BT::kDate); }, {0x0F, 0xFF}},
      {[](TSDBVariant& v) { v.SetAsInteger(5); }, {0x07, 0x00, 0x04, 0, 0, 0, 0x05, 0, 0, 0}},
      {[](TSDBVariant& v) { v.SetAsString("ab"); }, {0x03, 0x00, 0x03, 0, 0, 0, 'a', 'b', 0}},
      {[](TSDBVariant& v) { v.SetAsWideString(u"a"); }, {0x04, 0x00, 0x04, 0, 0, 0, 'a', 0, 0, 0}},
      {[](TSDBVariant& v) { v.SetAsBoolean(true); }, {0x15, 0x00, 0x02, 0, 0, 0, 0xFF, 0xFF}},
      {[](TSDBVariant& v) { v.SetAsTimeStamp({1, 2}); }, {0x11, 0x00, 0x08, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
      {[](TSDBVariant& v) {
         // SetNull after a value: the buffer may still be there, but nothing of it may reach the
         // stream.
         v.SetAsInteger(5);
         v.SetNull();
       },
       {0x07, 0xFF}},
  };
  for (const Case& c : cases) {
    TSDBVariant v;
    c.make(v);
    TSDBMemoryStream stream;
    v.SaveToStream(stream);
    EXPECT_EQ(StreamBytes(stream), c.bytes);
    // Loading gives a value that writes the same bytes.
    stream.SetPosition(0);
    // Starts as a FLOAT so that the checks below show the type coming from the stream and not from
    // the value's own declaration.
    TSDBVariant loaded(BT::kFloat);
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.Type(), v.Type());
    EXPECT_EQ(loaded.IsNull(), v.IsNull());
    TSDBMemoryStream again;
    loaded.SaveToStream(again);
    EXPECT_EQ(StreamBytes(again), c.bytes);
  }
}

// A stream that takes only the first `limit` bytes written.
class ShortStream : public TStream {
 public:
  // The limit counts from the start of the stream, so a limit of 1 lets the type byte through and
  // makes the next write, the null flag, come up short.
  explicit ShortStream(int64_t limit) : limit_(limit) {}
  void SetSize(int64_t) override {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t count) override {
    // May be below zero when the position was moved past the limit by Seek; it is then reported as
    // 0 bytes, and the position stays.
    const int64_t n = std::min<int64_t>(count, limit_ - position_);
    position_ += n > 0 ? n : 0;
    return static_cast<int32_t>(n > 0 ? n : 0);
  }
  // An offset from the end is not handled: the position stays as it is and is returned.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (origin == TSeekOrigin::soBeginning) position_ = offset;
    if (origin == TSeekOrigin::soCurrent) position_ += offset;
    return position_;
  }

 private:
  int64_t limit_;
  int64_t position_ = 0;
};

TEST(TSDBVariantTest, ShortStreamsRaiseTheFieldsCode) {
  TSDBVariant v;
  v.SetAsInteger(5);
  // Boundaries of type, null flag, size and data.
  const std::pair<int, int32_t> cuts[] = {{0, 10183}, {1, 10184}, {2, 10185}, {4, 10185}, {6, 10186}, {9, 10186}};
  TSDBMemoryStream full;
  v.SaveToStream(full);
  const Bytes bytes = StreamBytes(full);
  for (auto [cut, code] : cuts) {
    TSDBMemoryStream stream;
    FillStream(stream, Bytes(bytes.begin(), bytes.begin() + cut));
    TSDBVariant loaded;
    EXPECT_EQ(CodeOf([&] { loaded.LoadFromStream(stream); }), code) << "cut at " << cut;
  }
  // Writing has its own row of codes, one for each field in the same order, so a failure tells the
  // direction as well as the place.
  const std::pair<int, int32_t> write_cuts[] = {{0, 10179}, {1, 10180}, {2, 10181}, {6, 10182}, {9, 10182}};
  for (auto [cut, code] : write_cuts) {
    ShortStream stream(cut);
    EXPECT_EQ(CodeOf([&] { v.SaveToStream(stream); }), code) << "write cut at " << cut;
  }
}

TEST(TSDBVariantTest, DamagedStreamFormsAreRefusedBeforeAllocating) {
  // Two codes split the causes. 10185 is for a header that contradicts itself: a size that is not
  // positive, a size that does not fit the type, or a type that cannot hold data. 10186 is for
  // data that does not match a plausible header: fewer bytes than announced, no terminator, or an
  // odd number of bytes for wide text.
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t code;
  } cases[] = {
      {"INTEGER of 2 bytes", {0x07, 0x00, 0x02, 0, 0, 0, 1, 2}, 10185},
      {"size 0", {0x03, 0x00, 0x00, 0, 0, 0}, 10185},
      {"negative size", {0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 10185},
      {"type 0 with data", {0x00, 0x00, 0x01, 0, 0, 0, 1}, 10185},
      {"type beyond the table", {0x19, 0x00, 0x01, 0, 0, 0, 1}, 10185},
      {"size far beyond the stream", {0x03, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, 10186},
      {"text without terminator", {0x03, 0x00, 0x02, 0, 0, 0, 'a', 'b'}, 10186},
      {"wide text of odd size", {0x04, 0x00, 0x03, 0, 0, 0, 'a', 0, 0}, 10186},
  };
  for (const Case& c : cases) {
    TSDBMemoryStream stream;
    FillStream(stream, c.bytes);
    // Taken before the value exists and compared while it is still alive, so a buffer kept after
    // the refusal would show. The row announcing 0x7FFFFFFF bytes with one present is the one
    // where trusting the size would cost most.
    const int64_t before = MemoryManager().AllocatedSize();
    TSDBVariant v;
    EXPECT_EQ(CodeOf([&] { v.LoadFromStream(stream); }), c.code) << c.what;
    EXPECT_TRUE(v.IsNull()) << c.what;
    EXPECT_EQ(MemoryManager().AllocatedSize(), before) << c.what;
  }
}

// --- Platform variants -------------------------------------------------------------------------

TEST(TSDBVariantTest, PlatformVariants) {
  // An untyped value takes the type that belongs to the variant's tag, so the rows list the pairs
  // one by one, with the ends of the range for several integers.
  struct Case {
    OleVariant in;
    const char* expected;  // Render after SetAsVariant into an untyped value
  } cases[] = {
      {OleVariant::Null(), "Unknown NULL"},
      {OleVariant::Int(OleVariant::varSmallint, -2), "SMALLINT -2"},
      {OleVariant::Int(OleVariant::varInteger, 7), "INTEGER 7"},
      {OleVariant::Real(OleVariant::varDouble, 2.5), "FLOAT 2.5"},
      {OleVariant::Real(OleVariant::varCurrency, 2.5), "CURRENCY 2.5"},
      {OleVariant::Real(OleVariant::varDate, 36585.5), "DATETIME {730179,43200000}"},
      {OleVariant::Wide(u"ab"), "WIDESTRING ab"},
      {OleVariant::Bool(true), "LOGICAL True"},
      {OleVariant::Int(OleVariant::varShortInt, -1), "SHORTINT -1"},
      {OleVariant::Int(OleVariant::varByte, 255), "BYTE 255"},
      {OleVariant::Int(OleVariant::varWord, 65535), "WORD 65535"},
      {OleVariant::Int(OleVariant::varLongWord, 4294967295LL), "CARDINAL 4294967295"},
      {OleVariant::Int(OleVariant::varInt64, INT64_MIN), "LARGEINT -9223372036854775808"},
      {OleVariant::Text("xy"), "STRING xy"},
  };
  for (const Case& c : cases) {
    TSDBVariant v;
    v.SetAsVariant(c.in);
    EXPECT_EQ(Render(v), c.expected);
    if (!v.IsNull()) {
      TSDBVariant back;
      // The way back is compared as text, which shows that the value survives the trip through the
      // platform form.
      back.SetAsVariant(v.GetAsVariant());
      EXPECT_EQ(back.GetAsString(), v.GetAsString()) << c.expected;
    }
  }
  TSDBVariant v;
  // Tags without a matching field type are refused with 30113 and are not turned into a null.
  EXPECT_EQ(CodeOf([&] { v.SetAsVariant(OleVariant::Of(9)); }), 30113);
  EXPECT_EQ(CodeOf([&] { v.SetAsVariant(OleVariant::Of(288)); }), 30113);
  TSDBVariant typed(BT::kInteger);
  // A declared type wins over the variant's tag: the text "42" is converted, and the value later
  // leaves as an integer variant.
  typed.SetAsVariant(OleVariant::Text("42"));
  EXPECT_EQ(Render(typed), "INTEGER 42");
  EXPECT_EQ(typed.GetAsVariant().vt, OleVariant::varInteger);

  TSDBVariant memo;
  const char text[] = {'a'};
  memo.SetData(text, 1, BT::kMemo, true);
  // A MEMO has no platform form and raises, while the BLOB below leaves as text with its full
  // length, the zero byte in the middle included.
  EXPECT_EQ(CodeOf([&] { memo.GetAsVariant(); }), 30114);
  TSDBVariant blob;
  const char raw[] = {'a', 0, 'b'};
  blob.SetData(raw, 3, BT::kBlob, true);
  EXPECT_EQ(blob.GetAsVariant().text_value, std::string(raw, 3));
  EXPECT_EQ(TSDBVariant().GetAsVariant().vt, OleVariant::varNull);
}

TEST(TSDBVariantTest, NarrowerIntegersWidenToALargeIntAsTheConversionWidensThem) {
  // Each integer type at its ends: the sign kept for the signed ones, none made for the
  // unsigned ones, the same bytes the general conversion gives.
  using BT = TSDBBaseFieldType;
  struct Case {
    BT type;
    int64_t value;
  };
  const Case cases[] = {
      {BT::kShortInt, -128},    {BT::kShortInt, 127},          {BT::kSmallInt, -32768},
      {BT::kSmallInt, 32767},   {BT::kInteger, INT32_MIN},     {BT::kInteger, INT32_MAX},
      {BT::kByte, 255},         {BT::kWord, 65535},            {BT::kCardinal, UINT32_MAX},
      {BT::kCardinal, 0},       {BT::kInteger, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    TSDBVariant v;
    // CARDINAL is the only type left for the default branch; a row with a new type needs its own
    // case, or it would be stored as a CARDINAL.
    switch (c.type) {
      case BT::kShortInt: v.SetAsShortInt(static_cast<int8_t>(c.value)); break;
      case BT::kSmallInt: v.SetAsSmallInt(static_cast<int16_t>(c.value)); break;
      case BT::kInteger: v.SetAsInteger(static_cast<int32_t>(c.value)); break;
      case BT::kByte: v.SetAsByte(static_cast<uint8_t>(c.value)); break;
      case BT::kWord: v.SetAsWord(static_cast<uint16_t>(c.value)); break;
      default: v.SetAsCardinal(static_cast<uint32_t>(c.value)); break;
    }
    EXPECT_EQ(v.GetAsLargeInt(), c.value);
    // The same value goes through the general conversion as well, so the getter and that path
    // cannot drift apart. BYTE 255 must give 255 on both and not -1, while SHORTINT -128 must stay
    // -128.
    TSDBConvertedValue converted;
    ConvertValueInto(v.Data(), v.Size(), v.Type(), BT::kLargeInt, converted);
    // Stops the test on a wrong size, because the next line reads eight bytes from the result.
    ASSERT_EQ(converted.size(), 8);
    EXPECT_EQ(LoadLE<int64_t>(converted.data()), c.value);
  }
  TSDBVariant null(BT::kInteger);
  EXPECT_NE(CodeOf([&] { (void)null.GetAsLargeInt(); }), 0);
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

TEST(TSDBVariantTest, CopiesFromItsOwnBufferAreSafe) {
  TSDBVariant v;
  v.SetAsString("abcdef");
  // The source lies inside the buffer that is about to be replaced, so its bytes have to be taken
  // over before that buffer is released or overwritten. Three bytes are given without a
  // terminator, which is why the checks name the length 3 and do not read up to a zero.
  v.SetData(static_cast<const char*>(v.Data()) + 2, 3, TSDBBaseFieldType::kString, true);  // "cde"
  EXPECT_EQ(std::string(static_cast<const char*>(v.Data()), 3), "cde");
  TSDBVariant borrower;
  // Now borrower points into v's own buffer, so assigning it back hides the overlap behind a
  // second object. It is not read again afterwards, because v may have given up the buffer it
  // points to.
  borrower.Assign(v, false);
  v.Assign(borrower, true);  // the source borrows the buffer being replaced
  EXPECT_EQ(std::string(static_cast<const char*>(v.Data()), 3), "cde");
  EXPECT_EQ(v.IsReference(), 0);
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

TEST(TSDBVariantTest, SettersMayBeGivenTheValuesOwnBytes) {
  // The text to set lies inside the buffer the setter replaces.
  TSDBVariant text;
  text.SetAsString("abcdef");
  // A view of "cde" at offset 2 of the value's own text. The setter must finish with these bytes
  // before it lets go of the old buffer.
  text.SetAsString(std::string_view(static_cast<const char*>(text.Data()) + 2, 3));
  EXPECT_EQ(text.GetAsString(), "cde");
  // The same through a conversion into the declared type.
  TSDBVariant fixed(TSDBBaseFieldType::kChar);
  fixed.SetAsString("abcdef");
  // Here the text also passes through the declared CHAR type, so the conversion must read its
  // source before the value's buffer is given up.
  fixed.SetAsString(std::string_view(static_cast<const char*>(fixed.Data()) + 1, 2));
  EXPECT_EQ(fixed.GetAsString(), "bc");
  EXPECT_EQ(fixed.Type(), TSDBBaseFieldType::kChar);
}

TEST(TSDBVariantTest, ATextOfTheSameLengthIsWrittenOverItsBuffer) {
  // A parameter set again each run keeps its block while the length stays.
  struct Case {
    const char* what;
    std::string next;
    bool same_block;
  };
  // The block is kept only when the new text needs exactly as many bytes; shorter text does not
  // stay in the larger block, so Size always matches the text. "abcd" style replacements of equal
  // length take the direct way, and the second row does so with source and target being the same
  // bytes.
  const Case cases[] = {
      {"same length", "wxyz", true},
      {"its own text", "pqrs", true},
      {"shorter", "ab", false},
      {"longer", "abcdefgh", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSDBVariant v(TSDBBaseFieldType::kString);
    v.SetAsString("pqrs");
    const void* first = v.Data();
    // The row is picked by its text, so "pqrs" has to remain equal to the first text set above for
    // the overlap to be tested.
    if (c.next == "pqrs")
      v.SetAsString(std::string_view(static_cast<const char*>(v.Data()), 4));
    else
      v.SetAsString(c.next);
    EXPECT_EQ(v.Type(), TSDBBaseFieldType::kString);
    // No buffer remains after an empty text, so the checks below, which read through Data(), must
    // be skipped.
    if (c.next.empty()) {  // an empty text leaves a null text, as ever
      EXPECT_TRUE(v.IsNull());
      EXPECT_EQ(v.Data(), nullptr);
      continue;
    }
    EXPECT_FALSE(v.IsNull());
    EXPECT_EQ(v.GetAsString(), c.next);
    EXPECT_EQ(v.Size(), static_cast<int32_t>(c.next.size()) + 1);
    EXPECT_EQ(static_cast<const char*>(v.Data())[c.next.size()], '\0');
    // Only reuse is checked. Where a new block is expected the address is not compared, since an
    // allocator may hand out the same address again.
    if (c.same_block) EXPECT_EQ(v.Data(), first);
  }
  // Wide texts the same, with their two-byte terminator; a borrowed buffer is never written
  // through.
  TSDBVariant wide(TSDBBaseFieldType::kWideString);
  wide.SetAsWideString(u"ab");
  const void* first = wide.Data();
  wide.SetAsWideString(u"cd");
  EXPECT_EQ(wide.Data(), first);
  EXPECT_EQ(wide.GetAsWideString(), u"cd");
  // Two characters of two bytes each and a two-byte terminator.
  EXPECT_EQ(wide.Size(), 6);
  char borrowed[] = "abc";
  TSDBVariant text;
  // The borrowed block has the same four bytes that "xyz" needs, so a test of the size alone would
  // let the setter write into it. Ownership has to be checked too.
  text.SetData(borrowed, 4, TSDBBaseFieldType::kString, false);
  text.SetAsString("xyz");
  EXPECT_EQ(std::string(borrowed), "abc");
  EXPECT_EQ(text.IsReference(), 0);
  EXPECT_EQ(text.GetAsString(), "xyz");
}

TEST(TSDBVariantTest, ConvertingSettersReuseAFixedSizeBuffer) {
  // A value of a declared type set from another type keeps its buffer, as the same-type
  // setters do: expressions and parameters assign per row.
  TSDBVariant v(TSDBBaseFieldType::kLargeInt);
  // The four-byte integer is widened into the declared eight bytes. The converted result always
  // has that size, whatever the source type, so the block can stay; -2 must keep its sign on the
  // way.
  v.SetAsInteger(1);
  const void* first = v.Data();
  v.SetAsInteger(-2);
  EXPECT_EQ(v.Data(), first);
  EXPECT_EQ(v.GetAsLargeInt(), -2);
  // Text goes the same way: "77" is converted first and its eight bytes are then written into the
  // block already held.
  v.SetAsString("77");
  EXPECT_EQ(v.Data(), first);
  EXPECT_EQ(v.GetAsLargeInt(), 77);
  EXPECT_EQ(v.Size(), 8);
  // A failed conversion still leaves a null of the declared type.
  EXPECT_EQ(CodeOf([&] { v.SetAsString("x"); }), 30051);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Type(), TSDBBaseFieldType::kLargeInt);
  // A borrowed buffer is never written through.
  int64_t borrowed = 5;
  // Eight borrowed bytes are just what a LARGEINT needs, so this again shows that matching size
  // does not allow writing in place: the caller's 5 must survive.
  v.SetData(&borrowed, 8, TSDBBaseFieldType::kLargeInt, false);
  v.SetAsInteger(6);
  EXPECT_EQ(borrowed, 5);
  EXPECT_EQ(v.IsReference(), 0);
  EXPECT_EQ(v.GetAsLargeInt(), 6);
}

}  // namespace
}  // namespace sdb
