// Labels: appplatform utils
// The dates of the Buddhist era in the Qt-free base, by a table of texts and their readings.
// The program links no Qt here: the base is usable by the document core and the period close.
#include "app/platform/thai_date.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/storage/core/date_time.h"
#include "engine/storage/core/platform_error.h"

namespace sdb::app {
namespace {

double Date(int year, int month, int day) {
  double value = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, value));
  return value;
}

TEST(ThaiDateTest, TextsReadAsDaysOrAsIncompleteOrWrong) {
  struct Case {
    const char* text;
    TThaiDateRead read;
    double value;  // for kRead
  };
  const std::vector<Case> cases = {
      {"15/01/2550", TThaiDateRead::kRead, Date(2007, 1, 15)},
      {"29/02/2543", TThaiDateRead::kRead, Date(2000, 2, 29)},
      {"15/01/2550 ", TThaiDateRead::kRead, Date(2007, 1, 15)},
      {" 15/01/2550", TThaiDateRead::kWrong, 0},  // trimmed for its length only
      {"15/01/255", TThaiDateRead::kIncomplete, 0},
      {"  /  /    ", TThaiDateRead::kIncomplete, 0},
      {"", TThaiDateRead::kIncomplete, 0},
      {"31/02/2550", TThaiDateRead::kWrong, 0},
      {"29/02/2443", TThaiDateRead::kWrong, 0},  // 1900 is no leap year
      {"00/05/2550", TThaiDateRead::kWrong, 0},
      {"ab/01/2550", TThaiDateRead::kWrong, 0},
      {"\xa1\xa1/01/2550", TThaiDateRead::kWrong, 0},  // Thai letters (code page 874)
      {"01/01/  50", TThaiDateRead::kWrong, 0},        // the year -493
      {"15-01-2550", TThaiDateRead::kWrong, 0},
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(ReadThaiDate(c.text, value), c.read) << c.text;
    EXPECT_EQ(value, c.read == TThaiDateRead::kRead ? c.value : -1) << c.text;
  }
}

TEST(ThaiDateTest, DaysWrittenValidatedAndMonthEnds) {
  EXPECT_EQ(ThaiDateOf(0), kEmptyThaiDateText);
  EXPECT_EQ(ThaiDateOf(Date(2007, 1, 1) + 0.75), "01/01/2550");
  EXPECT_EQ(ThaiDateOf(1), "31/12/2442");
  EXPECT_THROW(ThaiDateOf(-1e9), EConvertError);
  EXPECT_TRUE(IsValidThaiDateText("00/01/2550"));
  EXPECT_TRUE(IsValidThaiDateText("29/02/2551"));
  EXPECT_FALSE(IsValidThaiDateText("29/02/2643"));  // 2100
  EXPECT_FALSE(IsValidThaiDateText("01/01/0543"));
  EXPECT_THROW(IsValidThaiDateText("01/ab/2550"), EConvertError);
  EXPECT_EQ(ThaiMonthFirstDay(2, 2551), "01/02/2551");
  EXPECT_EQ(ThaiMonthLastDay(2, 2551), "29/02/2551");
  EXPECT_EQ(ThaiMonthLastDay(2, 2443), "28/02/2443");
  EXPECT_EQ(DaysOfBuddhistMonth(2550, 13), 0);
}

}  // namespace
}  // namespace sdb::app
