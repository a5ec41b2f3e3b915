// Labels: values
#include "engine/storage/core/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/storage/core/date_time.h"

namespace sdb {
namespace {

// Checks the conversions between typed values and their text, using tables of cases and single
// edge values. Dates are day numbers counted from 01/01/0001 as day 1, and times are milliseconds
// since midnight. Parsers answer false for text they refuse and put the value in an output
// argument, so a value is compared only after a successful parse.
TEST(ValueTextTest, DatesAndTimesReadBackWhatIsWritten) {
  struct Case {
    const char* text;
    int32_t day;
  } dates[] = {
      {"01/01/0001", 1}, {"30/12/1899", 693594}, {"29/12/1899", 693593},
      {"29/02/2000", 730179}, {"31/12/9999", 3652059},
  };
  for (const Case& c : dates) {
    EXPECT_EQ(FormatDateText(c.day), c.text);
    int32_t day = 0;
    ASSERT_TRUE(ParseDateText(c.text, day)) << c.text;
    EXPECT_EQ(day, c.day);
  }
  // These forms are only parsed, since formatting would not give the same text back. The day comes
  // before the month, so 1/2/2003 is 1 February, and the two-digit years 03 and 99 mean 2003 and
  // 1999.
  struct Parsed {
    const char* text;
    bool ok;
    int32_t day;
  } parsed[] = {
      {"1/2/2003", true, 731247}, {" 01/02/2003 ", true, 731247}, {"1/2/03", true, 731247},
      {"1/2/99", true, 729786},   {"31/04/2003", false, 0},       {"1-2-2003", false, 0},
      {"1/2", false, 0},          {"", false, 0},                  {"1/2/2003x", false, 0},
  };
  for (const Parsed& p : parsed) {
    int32_t day = 0;
    EXPECT_EQ(ParseDateText(p.text, day), p.ok) << p.text;
    if (p.ok) {
      EXPECT_EQ(day, p.day) << p.text;
    }
  }
  // Day 0 falls just before the first valid day, so it has no text form.
  EXPECT_THROW(FormatDateText(0), ETextFormError);
  EXPECT_THROW(FormatDateText(NoDate), ETextFormError);

  struct Time {
    const char* text;
    bool ok;
    int32_t ms;
  } times[] = {
      {"00:00", true, 0},           {"23:59:59.999", true, 86399999}, {"7:05:09.5", true, 25509500},
      {"12:00 AM", true, 0},        {"12:30 pm", true, 45000000},      {"1:00 PM", true, 46800000},
      {"13:00 PM", false, 0},       {"24:00", false, 0},               {"10:60", false, 0},
      {"10", false, 0},
  };
  for (const Time& t : times) {
    // Starts at -1 because 0 is a valid result: "00:00" passes only if the parser really stores
    // its 0.
    int32_t ms = -1;
    EXPECT_EQ(ParseTimeText(t.text, ms), t.ok) << t.text;
    if (t.ok) {
      EXPECT_EQ(ms, t.ms) << t.text;
    }
  }
  EXPECT_EQ(FormatTimeText(0), "00:00:00");
  // The last millisecond of the day shows that fractions of a second are dropped, not rounded up
  // to midnight.
  EXPECT_EQ(FormatTimeText(86399999), "23:59:59");
  EXPECT_EQ(FormatTimeText(86400000), "00:00:00");
  EXPECT_EQ(FormatTimeText(-1000), "23:59:59");  // counts back from midnight

  EXPECT_EQ(FormatDateTimeText(693593, 21600000), "29/12/1899 06:00:00");
  // A negative time borrows from the day before: 86400000 - 21600000 = 64800000 ms, which is 18:00
  // on the 29th.
  EXPECT_EQ(FormatDateTimeText(693594, -21600000), "29/12/1899 18:00:00");
  // A full day of milliseconds carries into the next date, and a time of midnight is left out of
  // the text.
  EXPECT_EQ(FormatDateTimeText(693594, 86400000), "31/12/1899");
  int32_t day = 0, ms = 0;
  ASSERT_TRUE(ParseDateTimeText("29/12/1899 06:00", day, ms));
  EXPECT_EQ(day, 693593);
  EXPECT_EQ(ms, 21600000);
  ASSERT_TRUE(ParseDateTimeText("06:00", day, ms));  // a time alone is on 1899-12-30
  EXPECT_EQ(day, DateDelta);
  EXPECT_EQ(ms, 21600000);
  EXPECT_FALSE(ParseDateTimeText("29/12/1899 x", day, ms));
}

TEST(ValueTextTest, NumbersAtTheirEdges) {
  int32_t i = 0;
  int64_t l = 0;
  EXPECT_TRUE(ParseInt32Text("-2147483648", i));
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_FALSE(ParseInt32Text("-2147483649", i));
  EXPECT_TRUE(ParseInt32Text("$FFFFFFFF", i));  // hexadecimal gives the bit pattern
  EXPECT_EQ(i, -1);
  // Needs 33 bits, so it is refused rather than cut down to 0.
  EXPECT_FALSE(ParseInt32Text("$100000000", i));
  EXPECT_TRUE(ParseInt32Text("0x10", i));
  EXPECT_EQ(i, 16);
  EXPECT_FALSE(ParseInt32Text("1.0", i));
  EXPECT_FALSE(ParseInt32Text("+", i));
  EXPECT_FALSE(ParseInt64Text("99999999999999999999", l));
  EXPECT_TRUE(ParseInt64Text(" +12 ", l));
  EXPECT_EQ(l, 12);

  long double f = 0;
  EXPECT_TRUE(ParseFloatText(".5", f));
  EXPECT_EQ(f, 0.5L);
  EXPECT_TRUE(ParseFloatText("5.", f));
  EXPECT_EQ(f, 5.0L);
  EXPECT_TRUE(ParseFloatText("-1E3", f));
  EXPECT_EQ(f, -1000.0L);
  EXPECT_FALSE(ParseFloatText("1e", f));
  EXPECT_FALSE(ParseFloatText("--1", f));
  EXPECT_FALSE(ParseFloatText("infinity", f));
  double c = 0;
  // The largest currency amount: times 10000 it is 9223372036854775807, the top of a signed 64-bit
  // integer.
  EXPECT_TRUE(ParseCurrencyText("922337203685477.5807", c));
  EXPECT_FALSE(ParseCurrencyText("1e16", c));

  // The cases pin where plain digits give way to an exponent (1E15 and 1.25E-6, but not 0.00001)
  // and the rounding to 15 significant digits.
  const std::pair<long double, const char*> formats[] = {
      {0.0L, "0"}, {-0.5L, "-0.5"}, {1e15L, "1E15"}, {123456789012345.0L, "123456789012345"},
      {1e-5L, "0.00001"}, {1.25e-6L, "1.25E-6"}, {2.0L / 3.0L, "0.666666666666667"}, {NAN, "NAN"},
  };
  for (auto [value, text] : formats) EXPECT_EQ(FormatFloatText(value), text);
  // Currency text keeps at most four decimals, rounded, and drops trailing zeros.
  EXPECT_EQ(FormatCurrencyText(2.00006), "2.0001");
  EXPECT_EQ(FormatCurrencyText(-7), "-7");
}

}  // namespace
}  // namespace sdb
