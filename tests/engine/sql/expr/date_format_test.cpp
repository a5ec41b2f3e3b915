// Labels: sqllexer sqldate
#include "engine/sql/expr/date_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/codepage.h"
#include "engine/platform/collation.h"
#include "engine/platform/date_names.h"
#include "engine/storage/core/date_time.h"
#include "engine/storage/core/platform_error.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using E = TDateFormatElementType;

// Month and day names follow the engine's locale; each test starts from the engine's default.
class DateFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::SetEngineLocale("th_TH")); }
  // The locale is set through a free function and outlives the fixture, so it is put back even
  // when an ASSERT leaves a test in the middle of its en_US pass.
  void TearDown() override { platform::SetEngineLocale("th_TH"); }
};

// Goes through a day number and a count of milliseconds, with midnight as the default time. A date
// that cannot be encoded is reported by the EXPECTs, but the conversion still runs.
double DateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  int32_t date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDateNumber(y, mo, d, date));
  EXPECT_TRUE(TryEncodeTimeNumber(h, mi, s, 0, time));
  return TimeStampToDateTime({date, time});
}

std::string Thai(const char* utf8) { return platform::Utf8ToCp874(utf8); }

// "type:text" of every token, as one line.
std::string Describe(const TDateFormater& f) {
  std::string out;
  for (const TDateFormatToken& t : f.Tokens()) {
    if (!out.empty()) out += " ";
    // An element shows its table name and then the text as typed, so dd gives DD:dd. The enum
    // value is the index into DateFormatElementNames, so the two must keep the same order.
    out += t.ElementType == E::kLiteral
               ? "lit'" + t.Text + "'"
               : std::string(DateFormatElementNames[static_cast<size_t>(t.ElementType)]) + ":" +
                     t.Text;
  }
  return out;
}

// The lookup wants a whole name: MONTHS, YYY and Y are not cut or stretched to MONTH, YY or YYYY.
// Whatever is not an element, the empty text included, answers kLiteral.
TEST_F(DateFormatTest, FindsElementsIgnoringCase) {
  struct Case {
    const char* text;
    E expected;
  };
  const Case cases[] = {
      {"YYYY", E::kYYYY}, {"yyyy", E::kYYYY}, {"Month", E::kMonth}, {"mon", E::kMon},
      {"ampm", E::kAMPM}, {"D", E::kD},       {"h", E::kH},         {"hh24", E::kHH24},
      {"x", E::kLiteral}, {"", E::kLiteral},  {"MONTHS", E::kLiteral}, {"Y", E::kLiteral},
      {"YYY", E::kLiteral}, {"DDDD", E::kLiteral},
  };
  for (const Case& c : cases) EXPECT_EQ(FindDateFormatElement(c.text), c.expected) << c.text;
  EXPECT_EQ(MaxElementNameLength, 5u);
}

// At each position the longest element name that fits wins, and the scan goes on right behind it.
// In DDDD the first three letters become DDD and the fourth is left as D; in MONDAY the letters
// after MON are not TH, so MON is taken and DAY follows. Characters that start no element gather
// into one literal.
TEST_F(DateFormatTest, TokenizesFormats) {
  struct Case {
    const char* format;
    const char* tokens;
  };
  // Quotes set token borders as well as text. 'a''b' closes one section and opens the next, giving
  // two literals, and '' gives one empty literal, whereas an empty format gives no token at all.
  const Case cases[] = {
      {"DD/MM/YYYY", "DD:DD lit'/' MM:MM lit'/' YYYY:YYYY"},
      {"dd/mm/yyyy", "DD:dd lit'/' MM:mm lit'/' YYYY:yyyy"},
      {"MONTH", "MONTH:MONTH"},  // not MON + TH
      {"Month YYYY", "MONTH:Month lit' ' YYYY:YYYY"},
      {"MONDAY", "MON:MON DAY:DAY"},
      {"DDD", "DDD:DDD"},  // not DD + D
      {"DDDD", "DDD:DDD D:D"},
      {"HH24:NN", "HH24:HH24 lit':' NN:NN"},  // not HH + 24
      {"HH12 AMPM", "HH12:HH12 lit' ' AMPM:AMPM"},
      {"YYYYMMDD", "YYYY:YYYY MM:MM DD:DD"},
      {"'Day' DD", "lit'Day' lit' ' DD:DD"},
      {"\"Day\" DD", "lit'Day' lit' ' DD:DD"},
      {"\"it's\" Q", "lit'it's' lit' ' Q:Q"},  // the other quote inside a section is text
      {"'a''b'", "lit'a' lit'b'"},             // a doubled quote is lost
      {"''", "lit''"},
      {"'abc", "lit'abc'"},  // an unclosed section runs to the end
      {"DD 'at", "DD:DD lit' ' lit'at'"},
      {"xyz", "lit'xyz'"},
      {"RM-Q-DY-DW", "RM:RM lit'-' Q:Q lit'-' DY:DY lit'-' DW:DW"},
      {"", ""},
  };
  for (const Case& c : cases) {
    TDateFormater f(c.format);
    EXPECT_EQ(Describe(f), c.tokens) << c.format;
  }
  // A second parse replaces the tokens.
  TDateFormater f("DD");
  f.ParseFormat("YY");
  EXPECT_EQ(Describe(f), "YY:YY");
}

TEST_F(DateFormatTest, WritesEveryElement) {
  const double x = DateTime(2024, 3, 5, 14, 7, 9);  // a Tuesday
  struct Case {
    const char* format;
    std::string english;
    std::string thai;
  };
  // For 5 March 2024, DY is 31 + 29 + 5 = 65, the day of a leap year. DW counts from Monday as 1,
  // so Tuesday is 2. HH, H, HH12 and H12 write the hour modulo 12, so 14 becomes 2, and the
  // doubled letter adds the leading zero.
  const std::vector<Case> cases = {
      {"YYYY-MM-DD HH24:NN:SS", "2024-03-05 14:07:09", "2024-03-05 14:07:09"},
      {"YY", "24", "24"},
      {"YEAR", "2024", "2024"},
      {"Q", "1", "1"},
      {"MONTH", "March", Thai("มีนาคม")},
      {"MON", "Mar", Thai("มี.ค.")},
      {"MM M", "03 3", "03 3"},
      {"RM", "III", "III"},
      {"DDD", "Tue", Thai("อ.")},
      {"DD D", "05 5", "05 5"},
      {"DAY", "Tuesday", Thai("วันอังคาร")},
      {"DY", "65", "65"},
      {"DW", "2", "2"},
      {"HH12 HH H12 H", "02 02 2 2", "02 02 2 2"},
      {"HH24 H24", "14 14", "14 14"},
      {"NN N SS S", "07 7 09 9", "07 7 09 9"},
      {"HH12 AMPM", "02 PM", "02 PM"},
      {"'Day' DD", "Day 05", "Day 05"},
      {"dd/mm/yyyy", "05/03/2024", "05/03/2024"},
  };
  for (const char* locale : {"en_US", "th_TH"}) {
    ASSERT_TRUE(platform::SetEngineLocale(locale));
    for (const Case& c : cases) {
      const std::string& expected = std::string(locale) == "en_US" ? c.english : c.thai;
      EXPECT_EQ(TDateFormater(c.format).DateTimeToStr(x), expected) << locale << " " << c.format;
    }
  }
  struct Edge {
    double x;
    const char* format;
    const char* expected;
  };
  // The 12-hour clock writes the plain remainder, so noon is 00 PM and midnight 00 AM, not 12.
  // Year 5 is padded to 0005 and 05, and Sunday closes the week as 7.
  const Edge edges[] = {
      {DateTime(2024, 3, 5, 12, 0, 0), "HH12 AMPM", "00 PM"},  // noon
      {DateTime(2024, 3, 5, 0, 0, 0), "HH12 H AMPM", "00 0 AM"},
      {DateTime(2024, 3, 5, 11, 59, 59), "HH12 AMPM", "11 AM"},
      {DateTime(5, 1, 9), "YYYY YY", "0005 05"},
      {DateTime(2024, 12, 31), "DY Q RM", "366 4 XII"},
      {DateTime(2024, 3, 10), "DW", "7"},  // a Sunday
      {DateTime(1, 1, 1), "DW DY", "1 1"},
      {DateTime(1899, 12, 29, 6, 30), "YYYY-MM-DD HH24:NN", "1899-12-29 06:30"},
      {DateTime(9999, 12, 31, 23, 59, 59), "YYYYMMDDHH24NNSS", "99991231235959"},
  };
  for (const Edge& e : edges)
    EXPECT_EQ(TDateFormater(e.format).DateTimeToStr(e.x), e.expected) << e.format;
  // No calendar date: outside the years 1 to 9999, or not a number.
  EXPECT_THROW(TDateFormater("YYYY").DateTimeToStr(1e10), EConvertError);
  // NaN compares false with everything, so a check for below the minimum or above the maximum
  // would let it pass; it has to be refused all the same.
  EXPECT_THROW(TDateFormater("YYYY").DateTimeToStr(std::nan("")), EConvertError);
  EXPECT_THROW(TDateFormater("YYYY").DateTimeToStr(-700000.0), EConvertError);
}

// Reading goes by position. One-letter elements accept one or two digits, so D reads both 5 and
// 15; a literal skips as many characters as it has, whatever they are; text left over at the end
// is ignored.
TEST_F(DateFormatTest, ReadsDateTimes) {
  struct Case {
    const char* format;
    const char* text;
    double expected;
  };
  // A date needs year, month and day, all nonzero; otherwise the result falls back to 1899-12-30
  // and keeps the time read. A quarter stands for its first month, so quarter 2 gives (2 - 1) * 3
  // + 1 = 4, April. Two-digit years up to 29 count from 2000, those from 30 on from 1900. With
  // AM/PM, hour 12 counts as 0 before PM adds 12, so 12:30 PM stays 12:30 and 00:30 PM means the
  // same.
  const Case cases[] = {
      {"D/M/YYYY", "5/1/2024", DateTime(2024, 1, 5)},
      {"D/M/YYYY", "15/11/2024", DateTime(2024, 11, 15)},
      {"DD/MM/YYYY", "05x03x2024 and more", DateTime(2024, 3, 5)},  // literals not compared
      {"dd-mm-yyyy hh24:nn:ss", "05-03-2024 14:07:09", DateTime(2024, 3, 5, 14, 7, 9)},
      {"HH24:NN", "12:30", DateTime(1899, 12, 30, 12, 30)},  // no date part
      {"HH:NN AMPM", "01:30 PM", DateTime(1899, 12, 30, 13, 30)},
      {"HH:NN AMPM", "01:30 am", DateTime(1899, 12, 30, 1, 30)},
      {"HH:NN AMPM", "12:30 PM", DateTime(1899, 12, 30, 12, 30)},  // noon, not hour 24
      {"HH:NN AMPM", "12:30 AM", DateTime(1899, 12, 30, 0, 30)},   // midnight
      {"HH:NN AMPM", "00:30 PM", DateTime(1899, 12, 30, 12, 30)},
      {"AMPM HH:NN", "PM 1:05", DateTime(1899, 12, 30, 13, 5)},
      {"H24:N:S", "7:5:9", DateTime(1899, 12, 30, 7, 5, 9)},
      {"D/M/YY", "1/2/29", DateTime(2029, 2, 1)},
      {"D/M/YY", "1/2/30", DateTime(1930, 2, 1)},
      {"D/M/YY", "1/2/00", DateTime(2000, 2, 1)},
      {"D/M/YY", "1/2/99", DateTime(1999, 2, 1)},
      {"YY", "24", DateTime(1899, 12, 30)},  // no month, no day
      {"YYYY-Q", "2024-2", DateTime(1899, 12, 30)},
      {"YYYY-Q-DD", "2024-2-10", DateTime(2024, 4, 10)},
      {"DD/MM/YYYY HH24:NN", "00/05/2024 10:15", DateTime(1899, 12, 30, 10, 15)},  // zero day
      {"DD/MM/YYYY", "05/00/2024", DateTime(1899, 12, 30)},
      {"DD/MM/YYYY", "05/03/0000", DateTime(1899, 12, 30)},
      {"DD/MM/YYYY", "05/03/20", DateTime(20, 3, 5)},  // a short year is read as written
      {"MONTH DD/MM/YYYY", "Mxxxx 05/03/2024", DateTime(2024, 3, 5)},  // names skipped by width
      {"MONTH DD YYYY", "March 05 2024", DateTime(1899, 12, 30)},  // ... so no month is read
      {"DAY D/M/YYYY", "xxx 5/1/2024", DateTime(2024, 1, 5)},
      {"D", "7", DateTime(1899, 12, 30)},
      {"DD/MM/YYYY HH24:NN", "29/12/1899 06:00", DateTime(1899, 12, 29, 6, 0)},
      {"DD/MM/YYYY", " 5/ 3/2024", DateTime(2024, 3, 5)},  // the platform allows blanks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " <- " + c.text);
    double x = 0;
    ASSERT_NO_THROW(x = TDateFormater(c.format).StrToDateTime(c.text));
    const TSDBTimeStamp got = DateTimeToTimeStamp(x);
    const TSDBTimeStamp want = DateTimeToTimeStamp(c.expected);
    EXPECT_EQ(got.Date, want.Date);
    EXPECT_EQ(got.Time, want.Time);
    EXPECT_EQ(x, c.expected);
  }
}

// A text can be refused at the AM/PM word, at the conversion of a field to a number, or when the
// numbers are encoded as a date or time. Kind says which refusal a case expects.
TEST_F(DateFormatTest, ReadingRefusesWhatIsNoDateTime) {
  enum class Kind { kAmPm, kInteger, kDate, kTime };
  struct Case {
    const char* format;
    const char* text;
    Kind kind;
    const char* message;
  };
  // A field cut short by the end of the text is taken as what is left, so P or an empty string
  // appears in the message. Whole numbers pass on to encoding: quarter 5 becomes month (5 - 1) * 3
  // + 1 = 13, and -1 is read as an integer and fails as an hour.
  const Case cases[] = {
      {"HH:NN AMPM", "01:30 XM", Kind::kAmPm,
       "AM/PM word expected, but 'XM' found - Native error: 30129"},
      {"HH:NN AMPM", "01:30 P", Kind::kAmPm,
       "AM/PM word expected, but 'P' found - Native error: 30129"},
      {"HH:NN AMPM", "01:30", Kind::kAmPm,
       "AM/PM word expected, but '' found - Native error: 30129"},
      {"DD/MM/YYYY", "ab/01/2024", Kind::kInteger, "'ab' is not a valid integer value"},
      {"DD/MM/YYYY", "05/03", Kind::kInteger, "'' is not a valid integer value"},
      {"D/M", "5", Kind::kInteger, "'' is not a valid integer value"},
      {"DD/MM/YYYY", "", Kind::kInteger, "'' is not a valid integer value"},
      {"YYYY", "20x4", Kind::kInteger, "'20x4' is not a valid integer value"},
      {"DD/MM/YYYY", "13/13/2024", Kind::kDate, "Invalid argument to date encode"},
      {"DD/MM/YYYY", "31/04/2024", Kind::kDate, "Invalid argument to date encode"},
      {"DD/MM/YYYY", "29/02/2023", Kind::kDate, "Invalid argument to date encode"},
      {"YYYY-Q-DD", "2024-5-01", Kind::kDate, "Invalid argument to date encode"},
      {"HH24:NN", "24:00", Kind::kTime, "Invalid argument to time encode"},
      {"HH:NN AMPM", "13:00 PM", Kind::kTime, "Invalid argument to time encode"},
      {"HH24:NN", "10:60", Kind::kTime, "Invalid argument to time encode"},
      {"HH24:NN", "-1:00", Kind::kTime, "Invalid argument to time encode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " <- " + c.text);
    const TDateFormater f(c.format);
    switch (c.kind) {
      case Kind::kAmPm: {
        const testing::Raised r = testing::RaisedBy([&] { f.StrToDateTime(c.text); });
        EXPECT_EQ(r.code, 30129);
        EXPECT_EQ(r.message, c.message);
        break;
      }
      // Handlers are tried in order, so EDateEncodeError comes first: it means the numbers were
      // read and only the encoding failed, which is the wrong refusal for these cases.
      case Kind::kInteger:
        try {
          f.StrToDateTime(c.text);
          ADD_FAILURE() << "no error";
        } catch (const EDateEncodeError&) {
          ADD_FAILURE() << "an encoding error";
        } catch (const EConvertError& e) {
          EXPECT_STREQ(e.what(), c.message);
        }
        break;
      case Kind::kDate:
      case Kind::kTime:
        try {
          f.StrToDateTime(c.text);
          ADD_FAILURE() << "no error";
        } catch (const EDateEncodeError& e) {
          EXPECT_STREQ(e.what(), c.message);
        }
        break;
    }
  }
}

// What is written reads back, for every format whose elements all read.
TEST_F(DateFormatTest, WrittenTextsReadBack) {
  // Each format carries the full date and time as numbers; with MONTH in place of MM the month
  // would not be read back. YYYYMMDDHH24NNSS has no separators and relies on fixed widths, and the
  // AMPM formats rely on noon, written as 00 PM, being read as 12.
  const char* formats[] = {"YYYY-MM-DD HH24:NN:SS", "D/M/YYYY H24:N:S", "YYYYMMDDHH24NNSS",
                           "DD.MM.YYYY HH12:NN:SS AMPM", "AMPM HH:NN:SS DD/MM/YYYY",
                           "'at' S N H24 D M YYYY"};
  std::mt19937 random(20240305);
  std::uniform_int_distribution<int32_t> days(kMinDateNumber, kMaxDateNumber);
  // Whole seconds from 0 to 86399, multiplied by 1000 below, since no format here writes
  // milliseconds and a fraction would be lost on the way back.
  std::uniform_int_distribution<int32_t> msecs(0, MSecsPerDay / 1000 - 1);
  for (int i = 0; i < 2000; ++i) {
    const TSDBTimeStamp stamp{days(random), msecs(random) * 1000};
    const double x = TimeStampToDateTime(stamp);
    for (const char* format : formats) {
      const TDateFormater f(format);
      const std::string text = f.DateTimeToStr(x);
      SCOPED_TRACE(std::string(format) + " " + text);
      const TSDBTimeStamp back = DateTimeToTimeStamp(f.StrToDateTime(text));
      ASSERT_EQ(back.Date, stamp.Date);
      ASSERT_EQ(back.Time, stamp.Time);
    }
  }
}

// Date elements alone give kDate and time elements alone kTime. Both together, or neither, as with
// a quoted text or an empty format, give kDateTime.
TEST_F(DateFormatTest, ResultType) {
  struct Case {
    const char* format;
    TSDBAdvancedFieldType type;
  };
  const Case cases[] = {
      {"DD/MM/YYYY", TSDBAdvancedFieldType::kDate},
      {"MONTH", TSDBAdvancedFieldType::kDate},
      {"D", TSDBAdvancedFieldType::kDate},
      {"HH24:NN", TSDBAdvancedFieldType::kTime},
      {"AMPM", TSDBAdvancedFieldType::kTime},
      {"HH12", TSDBAdvancedFieldType::kTime},
      {"YYYY HH", TSDBAdvancedFieldType::kDateTime},
      {"'abc'", TSDBAdvancedFieldType::kDateTime},
      {"", TSDBAdvancedFieldType::kDateTime},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TDateFormater(c.format).GetResultType(), c.type) << c.format;
}

// The length is an upper bound summed over the tokens. "DAY, DD MONTH YYYY" gives 12 + 2 + 2 + 1 +
// 9 + 1 + 4 = 31 in English and one more in Thai. DAY counts 12 even in English, where the longest
// name, Wednesday, has 9 letters.
TEST_F(DateFormatTest, MaxTextLengthHoldsTheLocaleNames) {
  struct Case {
    const char* format;
    int32_t english;
    int32_t thai;
  };
  // Thai: the longest month name is 10 bytes in code page 874, the short ones 5.
  const Case cases[] = {
      {"DD/MM/YYYY", 10, 10},
      {"DAY, DD MONTH YYYY", 31, 32},
      {"MON", 3, 5},
      {"DDD", 3, 3},
      {"DAY", 12, 12},
      {"YY Q RM DY DW HH24 AMPM", 22, 22},
      {"'quoted text'", 11, 11},
      {"", 0, 0},
  };
  for (const char* locale : {"en_US", "th_TH"}) {
    ASSERT_TRUE(platform::SetEngineLocale(locale));
    const bool english = std::string(locale) == "en_US";
    for (const Case& c : cases)
      EXPECT_EQ(TDateFormater(c.format).GetMaxTextLength(), english ? c.english : c.thai)
          << locale << " " << c.format;
    // Every day of a leap year written with every name fits.
    const TDateFormater names("DAY DDD MONTH MON");
    const size_t longest = static_cast<size_t>(names.GetMaxTextLength());
    // The 366 days of 2024 pass through every month and weekday, so each name is written at least
    // once; adding 1 moves the value on by one day.
    for (int day = 0; day < 366; ++day) {
      const std::string text = names.DateTimeToStr(DateTime(2024, 1, 1) + day);
      EXPECT_LE(text.size(), longest) << locale << " " << text;
    }
  }
}

}  // namespace
}  // namespace sdb
