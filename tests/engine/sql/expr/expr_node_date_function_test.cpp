// Labels: sqlnodes
// Date-time functions: the clock, TODATE's result type by what the text held, TOSTRING and
// its column width with the locale's month names.
#include "engine/sql/expr/expr_node_date_function.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "engine/platform/collation.h"
#include "engine/storage/core/date_time.h"
#include "engine/storage/core/platform_error.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// Operand defaults to null because the clock functions are built without one; TODATE and TOSTRING
// pass theirs.
std::unique_ptr<TSDBExprNodeDateFunction> Fn(Op op, std::string_view format = {},
                                             NodePtr operand = nullptr) {
  return std::make_unique<TSDBExprNodeDateFunction>(op, format, std::move(operand));
}
// Turns a calendar date into the engine's day number with the storage layer's own encoder. The
// check is EXPECT, since ASSERT cannot be used in a function that returns a value; a bad date
// marks the test failed and the caller carries on.
int32_t Day(int y, int m, int d) {
  int32_t day = 0;
  EXPECT_TRUE(TryEncodeDateNumber(y, m, d, day));
  return day;
}
NodePtr Stamp(int32_t day, int32_t ms) {
  return Const([day, ms](TSDBVariant& v) { v.SetAsTimeStamp({day, ms}); });
}

class DateFunctionTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so no month name is compared under the wrong
  // locale.
  void SetUp() override { ASSERT_TRUE(platform::SetEngineLocale("th_TH")); }
  // The locale is engine-wide and the TOSTRING test ends on en_US, so it has to be put back after
  // each test.
  void TearDown() override { platform::SetEngineLocale("th_TH"); }
};

TEST_F(DateFunctionTest, ToDateTypeFollowsWhatTheTextHeld) {
  // GetDataType is asked before GetValue here, so the type has to be known without a value having
  // been read first. 12:30 is 750 minutes, or 45,000,000 ms.
  auto time = Fn(Op::kToDate, "HH24:NN", Str("12:30"));
  EXPECT_EQ(time->GetDataType(), AT::kTime);
  const TSDBVariant& t = time->GetValue();
  EXPECT_EQ(t.Type(), BT::kTime);
  EXPECT_EQ(t.GetAsTimeNumber(), (12 * 60 + 30) * 60000);

  auto date = Fn(Op::kToDate, "YYYY-MM-DD", Str("2024-01-05"));
  EXPECT_EQ(date->GetDataType(), AT::kDate);
  EXPECT_EQ(date->GetValue().Type(), BT::kDate);
  EXPECT_EQ(date->GetValue().GetAsDateNumber(), Day(2024, 1, 5));

  // Day comes before month in this format, so 5/1 is the fifth of January. 13:45 is 825 minutes,
  // or 49,500,000 ms.
  auto both = Fn(Op::kToDate, "D/M/YYYY HH24:NN", Str("5/1/2024 13:45"));
  EXPECT_EQ(both->GetDataType(), AT::kDateTime);
  const TSDBTimeStamp stamp = both->GetValue().GetAsTimeStamp();
  EXPECT_EQ(stamp.Date, Day(2024, 1, 5));
  EXPECT_EQ(stamp.Time, (13 * 60 + 45) * 60000);
  // A date-time at midnight of a real day is a DATE; a format of time elements only reads
  // midnight as the TIME 00:00, as it reads every other time of day.
  EXPECT_EQ(Fn(Op::kToDate, "YYYY-MM-DD HH24", Str("2024-01-05 00"))->GetValue().Type(), BT::kDate);
  const std::pair<const char*, const char*> midnights[] = {
      {"HH24:NN", "00:00"}, {"HH24:NN:SS", "00:00:00"}, {"HH:NN AMPM", "00:00 AM"}};
  // The 12-hour form is included because 00 AM also has to come out as 0 ms and still be typed as
  // a TIME, not as a DATE.
  for (const auto& [format, text] : midnights) {
    auto midnight = Fn(Op::kToDate, format, Str(text));
    EXPECT_EQ(midnight->GetValue().Type(), BT::kTime) << format;
    EXPECT_EQ(midnight->GetValue().GetAsTimeNumber(), 0) << format;
  }

  auto none = Fn(Op::kToDate, "YYYY", Null(BT::kString));
  EXPECT_TRUE(none->GetValue().IsNull());
  // Two different failures: "20x4" is not a number and fails in conversion, while month 13 reads
  // as a number and is refused only when the date is encoded.
  EXPECT_THROW(Fn(Op::kToDate, "YYYY-MM-DD", Str("20x4-01-05"))->GetValue(), EConvertError);
  EXPECT_THROW(Fn(Op::kToDate, "YYYY-MM-DD", Str("2024-13-05"))->GetValue(), EDateEncodeError);
  EXPECT_EQ(RaisedBy([] { Fn(Op::kToDate, "HH:NN AMPM", Str("01:30 XM"))->GetValue(); }).message,
            "AM/PM word expected, but 'XM' found - Native error: 30129");
  // Noon is the edge of the 12-hour clock: adding 12 hours for PM without an exception for 12
  // would give 24:30 instead of 12:30.
  EXPECT_EQ(Fn(Op::kToDate, "HH:NN AMPM", Str("12:30 PM"))->GetValue().GetAsTimeNumber(),
            (12 * 60 + 30) * 60000);
}

TEST_F(DateFunctionTest, ToStringWritesByTheFormatAndSizesItsColumn) {
  auto text = Fn(Op::kToString, "YYYY-MM-DD HH24:NN:SS",
                 Stamp(Day(2024, 3, 5), ((14 * 60 + 7) * 60 + 9) * 1000));
  EXPECT_EQ(Eval(*text), "STRING 2024-03-05 14:07:09");
  EXPECT_EQ(text->GetDataType(), AT::kString);
  // The width follows what the elements write, not the format's length: the format has 21
  // characters, but HH24 writes two digits, so 10 for the date, a blank and 8 for the time make
  // 19.
  EXPECT_EQ(text->GetDataSize(), 19);
  auto date =
      Fn(Op::kToString, "DD/MM/YYYY", Const([](TSDBVariant& v) { v.SetAsDateNumber(739000); }));
  EXPECT_EQ(date->GetDataSize(), 10);
  EXPECT_EQ(date->GetValue().GetAsString().size(), 10u);
  EXPECT_EQ(Eval(*Fn(Op::kToString, "YYYY", Null(BT::kDateTime))), "NULL");
  // The operand here is a NULL of no stated type; the result still has to be typed as a string.
  EXPECT_EQ(Fn(Op::kToString, "YYYY", Null())->GetValue().Type(), BT::kString);

  // Every month's name fits the column the node asks for, Thai and English.
  for (const char* locale : {"th_TH", "en_US"}) {
    ASSERT_TRUE(platform::SetEngineLocale(locale));
    for (int month = 1; month <= 12; ++month) {
      // The first days of the months of 2024 fall on all seven weekdays, so DAY is tried on each
      // of them along with the twelve months.
      auto named = Fn(Op::kToString, "DAY DD MONTH YYYY", Stamp(Day(2024, month, 1), 0));
      EXPECT_LE(static_cast<int32_t>(named->GetValue().GetAsString().size()), named->GetDataSize())
          << locale << " month " << month;
    }
  }
}

TEST_F(DateFunctionTest, ClockFunctions) {
  const auto before = std::chrono::system_clock::now();
  auto now = Fn(Op::kNow);
  auto today = Fn(Op::kCurrentDate);
  auto time_of_day = Fn(Op::kCurrentTime);
  EXPECT_EQ(now->GetDataType(), AT::kDateTime);
  EXPECT_EQ(today->GetDataType(), AT::kDate);
  EXPECT_EQ(time_of_day->GetDataType(), AT::kTime);
  const TSDBTimeStamp stamp = now->GetValue().GetAsTimeStamp();
  const TSDBVariant& date = today->GetValue();
  const TSDBVariant& time = time_of_day->GetValue();
  EXPECT_EQ(now->GetValue().Type(), BT::kDateTime);
  EXPECT_EQ(date.Type(), BT::kDate);
  EXPECT_EQ(time.Type(), BT::kTime);
  // The local date is today's or, around midnight in some zone, its neighbour.
  const auto days_since_1970 =
      std::chrono::duration_cast<std::chrono::hours>(before.time_since_epoch()).count() / 24;
  // Whole UTC days since 1970 are added to the day number of 1970-01-01. Local zones lie less than
  // a day from UTC, hence the tolerance of one day either way below.
  const int32_t utc_today = Day(1970, 1, 1) + static_cast<int32_t>(days_since_1970);
  EXPECT_LE(std::abs(stamp.Date - utc_today), 1);
  EXPECT_LE(std::abs(date.GetAsDateNumber() - utc_today), 1);
  EXPECT_GE(time.GetAsTimeNumber(), 0);
  // The bound is exclusive: the last millisecond of a day is MSecsPerDay - 1.
  EXPECT_LT(time.GetAsTimeNumber(), MSecsPerDay);
  EXPECT_EQ(now->GetDataSize(), 0);

  // A cast is no date function. Reading the value and asking the type each refuse it, with codes
  // of their own: 30130 and 30287.
  auto other = Fn(Op::kCast);
  EXPECT_EQ(RaisedBy([&] { other->GetValue(); }).message,
            "Unknown operator: 'unknown' - Native error: 30130");
  EXPECT_EQ(CodeOf([&] { other->GetDataType(); }), 30287);
}

}  // namespace
}  // namespace sdb::expr_test
