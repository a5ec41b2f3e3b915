// Labels: core
#include "engine/storage/core/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sdb {
namespace {

// Checks two day counts against each other: day numbers, where 0001-01-01 is 1, and platform
// dates, where 1899-12-30 is 0. They differ by 693594, so 1970-01-01 is 719163 in one and 25569 in
// the other.
TEST(DateTimeTest, CalendarEdges) {
  struct Case {
    int year, month, day;
    int32_t day_number;
    double platform;  // days since 1899-12-30
  };
  // The rows sit on both sides of places where the calendar rule changes. 1600 and 2000 have a
  // February 29, while 1900 goes from February 28 (60) straight to March 1 (61).
  const Case cases[] = {
      {1, 1, 1, 1, -693593.0},
      {1, 12, 31, 365, -693229.0},
      {2, 1, 1, 366, -693228.0},
      {1600, 2, 29, 584082, -109512.0},
      {1600, 3, 1, 584083, -109511.0},
      {1899, 12, 29, 693593, -1.0},
      {1899, 12, 30, 693594, 0.0},
      {1899, 12, 31, 693595, 1.0},
      {1900, 2, 28, 693654, 60.0},
      {1900, 3, 1, 693655, 61.0},
      {1970, 1, 1, 719163, 25569.0},
      {2000, 2, 29, 730179, 36585.0},
      {2000, 3, 1, 730180, 36586.0},
      {9999, 12, 31, 3652059, 2958465.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    int32_t dn = 0;
    ASSERT_TRUE(TryEncodeDateNumber(c.year, c.month, c.day, dn));
    EXPECT_EQ(dn, c.day_number);
    int y = 0, m = 0, d = 0;
    ASSERT_TRUE(DecodeDateNumber(c.day_number, y, m, d));
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
    // Exact comparison is fine here because whole days of this size are represented exactly in a
    // double.
    EXPECT_EQ(DateNumberToDateTime(c.day_number), c.platform);
    EXPECT_EQ(DateTimeToDateNumber(c.platform), c.day_number);
    double x = -1;
    ASSERT_TRUE(TryEncodeDate(c.year, c.month, c.day, x));
    EXPECT_EQ(x, c.platform);
    // A time of day does not change the day; before 1899-12-30 the fraction is negative.
    ASSERT_TRUE(DecodeDate(c.platform + (c.platform < 0 ? -0.75 : 0.75), y, m, d));
    // For 1899-12-29 the value tried is -1.75. Its integer part is still -1, so the day stays the
    // 29th, whereas rounding down would give the 28th.
    EXPECT_EQ(d, c.day);
  }
  // Dates that do not exist or lie outside the years 1..9999.
  int32_t dn = 77;
  for (auto [y, m, d] : {std::array{1900, 2, 29}, std::array{2001, 2, 29}, std::array{2000, 4, 31},
                         std::array{2000, 13, 1}, std::array{2000, 0, 1}, std::array{2000, 1, 0},
                         std::array{0, 12, 31}, std::array{10000, 1, 1}}) {
    EXPECT_FALSE(TryEncodeDateNumber(y, m, d, dn)) << y << "-" << m << "-" << d;
  }
  // A refused date must leave the output argument alone, so the starting value 77 survives all
  // eight attempts.
  EXPECT_EQ(dn, 77);
  int y = 5, m = 5, d = 5;
  for (int32_t bad : {0, -1, kMaxDateNumber + 1, NoDate}) EXPECT_FALSE(DecodeDateNumber(bad, y, m, d));
  EXPECT_EQ(y, 5);
  // Century years are leap years only when divisible by 400, which separates 1600 and 2000 from
  // 1900 and 2100.
  EXPECT_TRUE(IsLeapYear(1600) && IsLeapYear(2000) && IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900) || IsLeapYear(2100) || IsLeapYear(2023));
}

TEST(DateTimeTest, EveryDayRoundTrips) {
  // Consecutive day numbers must be consecutive calendar days, from year 1 to 9999.
  int py = 1, pm = 1, pd = 1;
  // Day 1 is the starting point held in py, pm and pd, so the loop begins with day 2.
  for (int32_t dn = kMinDateNumber + 1; dn <= kMaxDateNumber; ++dn) {
    int y = 0, m = 0, d = 0;
    ASSERT_TRUE(DecodeDateNumber(dn, y, m, d));
    const bool next_in_month = y == py && m == pm && d == pd + 1;
    // A new month is accepted only if the previous day was the last of its month, and a new year
    // only from December to January. A skipped or repeated day therefore fails at once.
    const bool next_month = d == 1 && pd == DaysInMonth(py, pm) &&
                            ((y == py && m == pm + 1) || (y == py + 1 && m == 1 && pm == 12));
    ASSERT_TRUE(next_in_month || next_month) << dn;
    int32_t back = 0;
    ASSERT_TRUE(TryEncodeDateNumber(y, m, d, back));
    ASSERT_EQ(back, dn);
    py = y, pm = m, pd = d;
  }
  EXPECT_EQ(py, 9999);
}

TEST(DateTimeTest, TimeNumbers) {
  struct Case {
    int h, mi, s, ms;
    int32_t number;
  };
  // The number counts milliseconds since midnight. 06:30:15.250 is 21600000 + 1800000 + 15000 +
  // 250 = 23415250.
  for (const Case& c : {Case{0, 0, 0, 0, 0}, Case{12, 0, 0, 0, 43200000},
                        Case{6, 30, 15, 250, 23415250}, Case{23, 59, 59, 999, 86399999}}) {
    int32_t t = -1;
    ASSERT_TRUE(TryEncodeTimeNumber(c.h, c.mi, c.s, c.ms, t));
    EXPECT_EQ(t, c.number);
    EXPECT_EQ(DateTimeToTimeNumber(TimeNumberToDateTime(t)), t);
    int h, mi, s, ms;
    DecodeTimeNumber(t, h, mi, s, ms);
    // Packs the four parts into one decimal number so that one comparison covers them all. The
    // factors leave enough digits for each part, so different times cannot give the same number.
    EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms,
              c.h * 10000000 + c.mi * 100000 + c.s * 1000 + c.ms);
  }
  int32_t t = 0;
  // Each call breaks one limit by the smallest step, which shows that each part is checked by
  // itself and not carried into the next.
  EXPECT_FALSE(TryEncodeTimeNumber(24, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeTimeNumber(0, 60, 0, 0, t));
  EXPECT_FALSE(TryEncodeTimeNumber(0, 0, 60, 0, t));
  EXPECT_FALSE(TryEncodeTimeNumber(0, 0, 0, 1000, t));
  EXPECT_FALSE(TryEncodeTimeNumber(-1, 0, 0, 0, t));

  EXPECT_EQ(TimeNumberToDateTime(0), 0.0);
  EXPECT_EQ(TimeNumberToDateTime(43200000), 0.5);
  EXPECT_EQ(TimeNumberToDateTime(MSecsPerDay), 0.0);  // a whole day wraps
  EXPECT_EQ(DateTimeToTimeNumber(0.5), 43200000);
  EXPECT_EQ(DateTimeToTimeNumber(36585.25), 21600000);  // the date part does not count
  // Half a millisecond rounds to even.
  EXPECT_EQ(DateTimeToTimeNumber(0.5 / MSecsPerDay), 0);
  // 0.5 goes down to 0 and 1.5 goes up to 2, both even. Rounding halves upward would give 1 for
  // the first.
  EXPECT_EQ(DateTimeToTimeNumber(1.5 / MSecsPerDay), 2);
  // Within half a millisecond of the next midnight: midnight, never 86 400 000.
  EXPECT_EQ(DateTimeToTimeNumber(0.9999999999), 0);
  EXPECT_EQ(DateTimeToTimeNumber(std::numeric_limits<double>::quiet_NaN()), 0);
  int h, mi, s, ms;
  // Minus 21600000 milliseconds is six hours before midnight, hence 18:00.
  DecodeTimeNumber(-21600000, h, mi, s, ms);  // counts back from midnight
  EXPECT_EQ(h, 18);
}

TEST(DateTimeTest, TimeStamps) {
  struct Case {
    double x;
    TSDBTimeStamp ts;
    double back;  // TimeStampToDateTime of ts
  };
  const Case cases[] = {
      {0.0, {693594, 0}, 0.0},
      {1.5, {693595, 43200000}, 1.5},
      {36585 + 86399999.0 / MSecsPerDay, {730179, 86399999},
       36585 + 86399999.0 / MSecsPerDay},  // 2000-02-29 23:59:59.999
      {-693593.0, {1, 0}, -693593.0},
      {2958465.5, {3652059, 43200000}, 2958465.5},
      // Before 1899-12-30 the fraction counts back from the integer part: -1.25 is
      // 1899-12-29 06:00, and the time of day is never negative.
      {-1.25, {693593, 21600000}, -1.25},
      {-693593.75, {1, 64800000}, -693593.75},  // 0001-01-01 18:00
      // -0.5 has no day before 1899-12-30: it is 1899-12-30 12:00, the same instant as 0.5.
      {-0.5, {693594, 43200000}, 0.5},
  };
  // Also requires the separate date and time functions to agree with the combined time stamp for
  // each value, so the two paths cannot drift apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const TSDBTimeStamp ts = DateTimeToTimeStamp(c.x);
    EXPECT_EQ(ts.Date, c.ts.Date);
    EXPECT_EQ(ts.Time, c.ts.Time);
    // The way back is compared with its own column because -0.5 returns as 0.5. The tolerance of
    // 1e-9 days is about 0.09 milliseconds, well below the one-millisecond resolution of a time
    // stamp.
    EXPECT_NEAR(TimeStampToDateTime(c.ts), c.back, 1e-9);
    EXPECT_EQ(DateTimeToDateNumber(c.x), c.ts.Date);
    EXPECT_EQ(DateTimeToTimeNumber(c.x), c.ts.Time);
  }
  // Rounding up to midnight carries into the date.
  const TSDBTimeStamp carried = DateTimeToTimeStamp(1.99999999999);
  EXPECT_EQ(carried.Date, 693596);
  EXPECT_EQ(carried.Time, 0);
  // The integer part -1 gives day 693593, and the fraction, read as a positive time of day, rounds
  // to a full day. The carry therefore goes forward to 693594, not back.
  const TSDBTimeStamp carried_back = DateTimeToTimeStamp(-1.99999999999);
  EXPECT_EQ(carried_back.Date, 693594);  // 1899-12-29 24:00 is 1899-12-30 00:00
  EXPECT_EQ(carried_back.Time, 0);
  // Values without a day number.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
    EXPECT_EQ(DateTimeToDateNumber(bad), NoDate);
    // Only the date is checked, as it alone marks the time stamp as having no valid day.
    EXPECT_EQ(DateTimeToTimeStamp(bad).Date, NoDate);
  }
}

}  // namespace
}  // namespace sdb
