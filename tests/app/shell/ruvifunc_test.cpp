// Labels: utils
// The date, term, padding and amount-in-words routines by tables of cases, their messages
// through the scripted message boxes, and the same results under the Thai and the C locale.
#include "app/shell/ruvifunc.h"

#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <functional>
#include <vector>

#include "app/platform/message_box_service.h"
#include "app/shell/shell_messages.h"
#include "engine/storage/core/date_time.h"
#include "engine/storage/core/platform_error.h"
#include "tests/app/platform/locale_test_util.h"

namespace sdb::app {

void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

// ThaiTextToDate tells two failures apart: text of the wrong length is incomplete, text of the
// right length that gives no date is wrong.
const QString kIncomplete = QString::fromUtf8(kMsgDateIncomplete);
const QString kWrong = QString::fromUtf8(kMsgDateWrong);

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Gives the day number of a Gregorian date, for use as an expected value. A date that cannot be
// encoded fails the test but does not stop it, and 0 is returned.
double Date(int year, int month, int day) {
  double value = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, value));
  return value;
}

// Thai years run 543 ahead, so 2007 is written 2550. Day number 0 stands for no date and gives the
// blank text; 1 is 31/12/1899, hence 2442. A time of day, the fraction 0.75, is ignored.
TEST(RuvifuncTest, DateToThaiText) {
  EXPECT_EQ(DateToThaiText(0), kEmptyThaiDate);
  EXPECT_EQ(DateToThaiText(Date(2007, 1, 1)), "01/01/2550");
  EXPECT_EQ(DateToThaiText(Date(2007, 1, 1) + 0.75), "01/01/2550");
  EXPECT_EQ(DateToThaiText(Date(2000, 2, 29)), "29/02/2543");
  EXPECT_EQ(DateToThaiText(1), "31/12/2442");
}

// A failure returns 0 and shows exactly one message, so a caller sees 0 both for an unfilled date
// and for a wrong one.
TEST(RuvifuncTest, ThaiTextToDateWithItsMessages) {
  struct Case {
    const char* text;
    double value;
    QString message;  // "" when none is shown
  };
  // The length is judged first, on the trimmed text: "15/01/255" has nine characters and is
  // incomplete. "31/02/2550" has ten and fails only as a day that does not exist.
  const std::vector<Case> cases = {
      {"15/01/2550", Date(2007, 1, 15), ""},
      {"29/02/2543", Date(2000, 2, 29), ""},
      {"15/01/2550 ", Date(2007, 1, 15), ""},
      {" 15/01/2550", 0, kWrong},  // trimmed for its length only, read where it stands
      {"15/01/255", 0, kIncomplete},
      {"  /  /    ", 0, kIncomplete},
      {"", 0, kIncomplete},
      {"31/02/2550", 0, kWrong},
      {"29/02/2443", 0, kWrong},  // 1900 is no leap year
      {"00/05/2550", 0, kWrong},
      {"01/13/2550", 0, kWrong},
      {"ab/01/2550", 0, kWrong},
      {"01/01/  50", 0, kWrong},  // the year -493
      {"15-01-2550", 0, kWrong},
  };
  for (const Case& c : cases) {
    // New for each case, so the log holds the messages of this one call.
    TScopedScriptedMessageBoxes boxes;
    EXPECT_EQ(ThaiTextToDate(U(c.text)), c.value) << c.text;
    if (c.message.isEmpty()) {
      EXPECT_TRUE(boxes.Log.empty()) << c.text;
    } else {
      ASSERT_EQ(boxes.Log.size(), 1u) << c.text;
      EXPECT_EQ(boxes.Log[0].text, c.message) << c.text;
      EXPECT_EQ(boxes.Log[0].kind, TMsgKind::kInformation);
      EXPECT_EQ(boxes.Log[0].buttons, TMsgButtons::kOk);
    }
  }
}

// Unlike ThaiTextToDate this shows nothing and answers by its result. It also accepts day 00,
// which ThaiTextToDate refuses, so a true here does not promise that the text converts.
TEST(RuvifuncTest, IsValidThaiDate) {
  // The year must come out as 1 or later after taking off 543: 0543 gives 0 and fails, 0544 gives
  // 1 and passes. " 1/01/2550" trims to nine characters and fails by its length.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"29/02/2551", true},  {"29/02/2550", false}, {"31/04/2550", false},
      {"00/01/2550", true},  {"01/13/2550", false}, {"01/00/2550", false},
      {"31/12/2550", true},  {"29/02/2543", true},   // 2000
      {"29/02/2443", false},                         // 1900
      {"29/02/2643", false},                         // 2100
      {"01/01/  50", false}, {"01/01/0543", false}, {"01/01/0544", true},
      {"1/01/2550", false},  {"01/01/25501", false}, {"01/01/2550 ", true},
      {" 1/01/2550", false}, {"  /  /    ", false}};
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidThaiDate(U(text)), valid) << text;
  // Text of the right length whose day, month or year is no number throws instead of returning
  // false, so callers must expect both.
  for (const char* text : {"ab/01/2550", "01/ab/2550", "01/01/25x0", "1 /01/2550"})
    EXPECT_THROW(IsValidThaiDate(U(text)), EConvertError) << text;
}

// Blanks around the number are accepted; a comma, Thai digits and an empty text are not. Each
// refusal shows one message, hence three for the three failures.
TEST(RuvifuncTest, IsValidNumberShowsItsMessage) {
  TScopedScriptedMessageBoxes boxes;
  EXPECT_TRUE(IsValidNumber("12.5"));
  EXPECT_TRUE(IsValidNumber(" -3 "));
  EXPECT_TRUE(boxes.Log.empty());
  EXPECT_FALSE(IsValidNumber("12,5"));
  EXPECT_FALSE(IsValidNumber(U("๑๒")));
  EXPECT_FALSE(IsValidNumber(""));
  ASSERT_EQ(boxes.Texts().size(), 3u);
  EXPECT_EQ(boxes.Texts()[0], QString::fromUtf8(kMsgBadNumber));
}

// One row for either term routine: the start date as Thai text, the term as a number and its unit,
// and the expected date.
struct TermCase {
  const char* date;
  const char* term;
  const char* result;
};

// A term in months ends on the last day of the month reached, whatever the starting day:
// 15/01/2550 and one month give 28/02/2550, and zero months give 31/01/2550. A term in days is
// added in full, so 28/12/2550 and 7 days give 04/01/2551.
TEST(RuvifuncTest, DueDateFromTerm) {
  // Only certain terms are known. Others, such as 9 days, 7 months, 180 days or "30 ว" without its
  // full stop, return the date unchanged and without a message.
  const std::vector<TermCase> cases = {
      {"15/01/2550", "1 ด.", "28/02/2550"}, {"15/01/2550", "0 ด.", "31/01/2550"},
      {"20/11/2550", "3 ด.", "29/02/2551"}, {"15/12/2550", "6 ด.", "30/06/2551"},
      {"15/01/2643", "1 ด.", "28/02/2643"},  // 2100
      {"15/01/2550", "สด", "15/01/2550"},   {"15/01/2550", "9 ว.", "15/01/2550"},
      {"15/01/2550", "7 ด.", "15/01/2550"}, {"15/01/2550", "180 ว.", "15/01/2550"},
      {"15/01/2550", "30 ว", "15/01/2550"}, {"28/12/2550", "7 ว.", "04/01/2551"},
      {"15/01/2550", "120 ว.", "15/05/2550"}, {"", "30 ว.", ""},
  };
  TScopedScriptedMessageBoxes boxes;
  for (const TermCase& c : cases)
    EXPECT_EQ(DueDateFromTerm(U(c.date), U(c.term)), U(c.result)) << c.date << " " << c.term;
  EXPECT_TRUE(boxes.Log.empty());
  // The blank date text throws even with a term that adds nothing, whereas the empty string above
  // comes back as it is.
  EXPECT_THROW(DueDateFromTerm(kEmptyThaiDate, U("สด")), EConvertError);
}

// Here the start date counts as the first day of the term, so the results differ from
// DueDateFromTerm: 7 days from 31/12/2550 end on 06/01/2551, six days later. The starting day
// picks the rule for months.
TEST(RuvifuncTest, TermEndDateMatrix) {
  // For years only the cases starting on 1 January end a day early, on 31 December; 01/02/2550 and
  // one year give 01/02/2551. The 180 days that DueDateFromTerm does not know are a valid term
  // here.
  const std::vector<TermCase> cases = {
      // Day 1: the last day of the month before.
      {"01/03/2550", "1 ด.", "31/03/2550"}, {"01/12/2549", "1 ด.", "31/12/2549"},
      {"01/02/2551", "1 ด.", "29/02/2551"}, {"01/11/2549", "3 ด.", "31/01/2550"},
      {"01/01/2550", "1 ด.", "31/01/2550"},
      // Days 2 to 27: the day before, n months on.
      {"15/03/2550", "1 ด.", "14/04/2550"}, {"05/03/2550", "1 ด.", "04/04/2550"},
      {"02/12/2550", "1 ด.", "01/01/2551"}, {"27/01/2550", "1 ด.", "26/02/2550"},
      {"02/08/2550", "6 ด.", "01/02/2551"},
      // Day 28: the last day of the month n months on.
      {"28/01/2550", "1 ด.", "28/02/2550"}, {"28/01/2551", "1 ด.", "29/02/2551"},
      {"28/03/2550", "1 ด.", "30/04/2550"}, {"28/11/2550", "2 ด.", "31/01/2551"},
      // Days 29 to 31: the same day, or the month's last.
      {"31/01/2550", "1 ด.", "28/02/2550"}, {"30/01/2551", "1 ด.", "29/02/2551"},
      {"29/01/2443", "1 ด.", "28/02/2443"}, {"29/03/2550", "1 ด.", "29/04/2550"},
      {"31/03/2550", "1 ด.", "30/04/2550"}, {"31/12/2550", "2 ด.", "29/02/2551"},
      {"31/07/2550", "1 ด.", "31/08/2550"}, {"30/12/2550", "1 ด.", "30/01/2551"},
      // Years.
      {"01/01/2550", "1 ป.", "31/12/2550"}, {"29/02/2551", "1 ป.", "28/02/2552"},
      {"29/02/2639", "3 ป.", "28/02/2642"}, {"15/06/2550", "2 ป.", "15/06/2552"},
      {"01/02/2550", "1 ป.", "01/02/2551"}, {"01/01/2550", "3 ป.", "31/12/2552"},
      // Days: n - 1 added.
      {"10/05/2550", "3 ว.", "12/05/2550"}, {"01/01/2550", "180 ว.", "29/06/2550"},
      {"31/12/2550", "7 ว.", "06/01/2551"},
      // No term, or one not known: the date.
      {"10/05/2550", "", "10/05/2550"},     {"10/05/2550", "สด", "10/05/2550"},
      {"10/05/2550", "0 ด.", "10/05/2550"}, {"10/05/2550", "4 ป.", "10/05/2550"},
  };
  TScopedScriptedMessageBoxes boxes;
  for (const TermCase& c : cases)
    EXPECT_EQ(TermEndDate(U(c.date), U(c.term)), U(c.result)) << c.date << " " << c.term;
  EXPECT_TRUE(boxes.Log.empty());
  // Even with an empty term the date is converted first, so a blank date throws.
  EXPECT_THROW(TermEndDate(kEmptyThaiDate, ""), EConvertError);
  EXPECT_THROW(TermEndDate(kEmptyThaiDate, U("1 ด.")), EConvertError);
}

TEST(RuvifuncTest, MonthDaysPaddingAndWords) {
  // The year passed in is the Thai one, and leap years follow the Gregorian year behind it: 2551
  // is 2008 and has 29 days in February, 2443 is 1900 and has 28.
  EXPECT_EQ(MonthFirstDayText(2, 2551), "01/02/2551");
  EXPECT_EQ(MonthLastDayText(2, 2551), "29/02/2551");
  EXPECT_EQ(MonthLastDayText(2, 2550), "28/02/2550");
  EXPECT_EQ(MonthLastDayText(2, 2443), "28/02/2443");
  EXPECT_EQ(MonthLastDayText(2, 2543), "29/02/2543");
  EXPECT_EQ(MonthLastDayText(4, 2550), "30/04/2550");
  EXPECT_EQ(MonthLastDayText(12, 2550), "31/12/2550");

  // The text is trimmed before it is filled up. Blanks alone stay empty instead of turning into a
  // number of zeros, and text longer than the width is never cut.
  EXPECT_EQ(ZeroPad(" 12 ", 6), "000012");
  EXPECT_EQ(ZeroPad("   ", 6), "");
  EXPECT_EQ(ZeroPad("7654321", 6), "7654321");
  EXPECT_EQ(ZeroPad("12", 2), "12");
  EXPECT_EQ(PadTime8("9:05:03"), "09:05:03");
  EXPECT_EQ(PadTime8("09:05:03"), "09:05:03");
  // A single zero is put in front of a short time, which is enough for a one-digit hour; an empty
  // text therefore becomes "0" and not eight characters.
  EXPECT_EQ(PadTime8(""), "0");
  EXPECT_EQ(FirstWord(U("สมชาย ใจดี")), U("สมชาย"));
  // The word ends at the first blank. Without a blank, or with one at the very start, the result
  // is empty.
  EXPECT_EQ(FirstWord("abc"), "");
  EXPECT_EQ(FirstWord(" abc def"), "");
}

// Covers 1 to 999999; zero, negative numbers and a full million give an empty text. A final 1 is
// read "เอ็ด" after a tens digit, as in 11, 21 and 111, but stays "หนึ่ง" when the tens are zero,
// as in 101 and 1001.
TEST(RuvifuncTest, ThaiNumberWords) {
  const std::vector<std::pair<int64_t, const char*>> cases = {
      {0, ""},         {1, "หนึ่ง"},        {10, "สิบ"},          {11, "สิบเอ็ด"},
      {20, "ยี่สิบ"},   {21, "ยี่สิบเอ็ด"},   {35, "สามสิบห้า"},   {101, "หนึ่งร้อยหนึ่ง"},
      {111, "หนึ่งร้อยสิบเอ็ด"}, {1001, "หนึ่งพันหนึ่ง"}, {100000, "หนึ่งแสน"},
      {999999, "เก้าแสนเก้าหมื่นเก้าพันเก้าร้อยเก้าสิบเก้า"}, {1000000, ""}, {-1, ""}};
  for (const auto& [n, words] : cases) EXPECT_EQ(ThaiNumberWords(n), U(words)) << n;
}

TEST(RuvifuncTest, BahtText) {
  // 10000 units are one baht, so 215000 is 21.50. Millions are worded apart from the rest:
  // 110000110000 is 11,000,011 baht, read as eleven million and eleven. An amount of 0.001 has
  // neither baht nor satang to name, so only the closing word remains.
  const std::vector<std::pair<int64_t, const char*>> cases = {  // ten-thousandths
      {10000, "หนึ่งบาทถ้วน"},
      {215000, "ยี่สิบเอ็ดบาทห้าสิบสตางค์"},
      {1010000, "หนึ่งร้อยหนึ่งบาทถ้วน"},
      {2500, "ยี่สิบห้าสตางค์"},
      {20000000000, "สองล้านบาทถ้วน"},
      {110000110000, "สิบเอ็ดล้านสิบเอ็ดบาทถ้วน"},
      {10000010000, "หนึ่งล้านหนึ่งบาทถ้วน"},
      {10, "ถ้วน"},     // 0.001
      {100, "หนึ่งสตางค์"},
      {9990, "เก้าสิบเก้าสตางค์"},  // 0.999: the satang are cut, not rounded
      {0, ""},
      {-10000, ""},
      {9999900000000000, "เก้าแสนเก้าหมื่นเก้าพันเก้าร้อยเก้าสิบล้านบาทถ้วน"},
      {9999900000000100, ""},  // 0.01 above the largest
  };
  for (const auto& [ticks, words] : cases) EXPECT_EQ(BahtText(TCurrency{ticks}), U(words)) << ticks;
}

// The double overload must not lose a satang to binary rounding: 1234.56 less 1234, times 100,
// lies just under 56, and plain cutting would give 55. Yet 0.999 must still be cut to 99 satang
// and not rounded up to a baht.
TEST(RuvifuncTest, BahtTextOfADoubleKeepsItsSatang) {
  // Proves that the chosen number really has this property; otherwise the next check would pass
  // without testing anything.
  ASSERT_LT((1234.56 - 1234) * 100, 56);  // the fraction lies below 0.56 in binary
  EXPECT_EQ(BahtText(1234.56), U("หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบหกสตางค์"));
  EXPECT_EQ(BahtText(0.29), U("ยี่สิบเก้าสตางค์"));
  EXPECT_EQ(BahtText(0.999), U("เก้าสิบเก้าสตางค์"));
  EXPECT_EQ(BahtText(999990000000.0), U("เก้าแสนเก้าหมื่นเก้าพันเก้าร้อยเก้าสิบล้านบาทถ้วน"));
  // One satang above the largest amount gives an empty text, as do zero, negative amounts, NaN and
  // values far out of range.
  EXPECT_EQ(BahtText(999990000000.01), "");
  EXPECT_EQ(BahtText(0.0), "");
  EXPECT_EQ(BahtText(-5.0), "");
  EXPECT_EQ(BahtText(std::nan("")), "");
  EXPECT_EQ(BahtText(1e300), "");
}

// One call of each routine, as text, under the current locale.
QString Sample() {
  // Catches the messages so that they can be added to the result at the end, which puts their
  // texts under the comparison too.
  TScopedScriptedMessageBoxes boxes;
  QString out;
  out += DateToThaiText(Date(2007, 1, 15) + 0.5) + "|";
  // QString::number always writes in the C locale, so a difference here can come only from the
  // parsed value.
  out += QString::number(ThaiTextToDate("15/01/2550"), 'f', 6) + "|";
  // "1,5" is the telling input: a locale with a decimal comma would accept it if the check
  // followed the current locale.
  out += QString::number(IsValidThaiDate("29/02/2551")) + QString::number(IsValidNumber("1.5")) +
         QString::number(IsValidNumber("1,5")) + "|";
  out += DueDateFromTerm("20/11/2550", U("3 ด.")) + DueDateFromTerm("28/12/2550", U("7 ว.")) + "|";
  out += TermEndDate("31/01/2550", U("1 ด.")) + TermEndDate("01/01/2550", U("180 ว.")) + "|";
  out += MonthLastDayText(2, 2551) + ZeroPad(" 12 ", 6) + PadTime8("9:05:03") + "|";
  out += BahtText(1234.56) + BahtText(TCurrency{215000});
  for (const QString& text : boxes.Texts()) out += "|" + text;
  return out;
}

TEST(RuvifuncTest, SameUnderTheThaiAndTheCLocale) {
  // Taken before any locale is set, as it is the reference for the runs below.
  const QString in_c = Sample();
  testing::TScopedCLocale restore;
  // German is tried as well because it writes the decimal sign as a comma, which reveals number
  // parsing or formatting that depends on the locale.
  for (const char* name : {"th_TH.UTF-8", "de_DE.UTF-8"}) {
    // The skip leaves the whole test, so when the first locale is not installed the second is not
    // tried either.
    if (!testing::UseLocale(name)) GTEST_SKIP() << name << " cannot be had";
    EXPECT_EQ(Sample(), in_c) << name;
  }
}

}  // namespace
}  // namespace sdb::app
