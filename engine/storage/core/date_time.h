// The engine's date and time numbers and their conversions.
//
//   day number   signed 32-bit count of days in the proleptic Gregorian calendar, 0001-01-01
//                being day 1 (9999-12-31 is day 3 652 059); NoDate stands for no date.
//   time number  signed 32-bit milliseconds since midnight, 0 to 86 399 999.
//   TSDBTimeStamp  {Date, Time}, 8 bytes, the DATETIME value of a record.
//   platform date-time  a double counting days since 1899-12-30 00:00 (day number DateDelta),
//                the fraction being the time of day.  Before 1899-12-30 the value is negative
//                and its fraction counts back from the integer part: -1.25 is 1899-12-29 06:00.
//
// The conversions truncate the integer part toward zero and take the time of day from the
// fraction's magnitude, so a time number is never negative: -1.25 gives {693593, 21 600 000}.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <limits>

namespace sdb {

inline constexpr int32_t DateDelta = 693594;  // day number of 1899-12-30
inline constexpr int32_t NoDate = std::numeric_limits<int32_t>::min();
inline constexpr int32_t MSecsPerDay = 86400000;
inline constexpr int32_t kMinDateNumber = 1;        // 0001-01-01
inline constexpr int32_t kMaxDateNumber = 3652059;  // 9999-12-31

struct TSDBTimeStamp {
  int32_t Date;  // day number
  int32_t Time;  // milliseconds since midnight
};
static_assert(sizeof(TSDBTimeStamp) == 8);

// --- Conversions to and from the platform date-time ---------------------------------------------

// d - DateDelta.
double DateNumberToDateTime(int32_t day_number);
// Integer part of x (toward zero) + DateDelta.  NaN, infinities and values whose day number
// does not fit 32 bits give NoDate.
int32_t DateTimeToDateNumber(double x);
// Fractional part of t / MSecsPerDay: a whole day wraps to 0.
double TimeNumberToDateTime(int32_t time_number);
// Fractional part of x times MSecsPerDay, rounded half to even.  A fraction that rounds to a
// whole day (within half a millisecond of the next midnight) gives 0, not 86 400 000: the time
// number stays a time of day.  NaN and infinities give 0.
int32_t DateTimeToTimeNumber(double x);
// DateNumberToDateTime(Date) + TimeNumberToDateTime(Time).
double TimeStampToDateTime(TSDBTimeStamp ts);
// {DateTimeToDateNumber(x), DateTimeToTimeNumber(x)}; when the time rounds up to the next
// midnight the date moves on by one day, so the pair names the same instant as x.
TSDBTimeStamp DateTimeToTimeStamp(double x);

// --- Calendar ----------------------------------------------------------------------------------

constexpr bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
// Days of `month` (1..12) in `year`; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// Day number of a calendar date of the years 1 to 9999; false (day_number untouched) for a
// date that does not exist or lies outside those years.
bool TryEncodeDateNumber(int year, int month, int day, int32_t& day_number);
// Calendar date of a day number in kMinDateNumber..kMaxDateNumber; false (outputs untouched)
// for any other number.
bool DecodeDateNumber(int32_t day_number, int& year, int& month, int& day);

// Time number of a time of day; false for hour > 23, minute > 59, second > 59, msec > 999 or a
// negative part.
bool TryEncodeTimeNumber(int hour, int minute, int second, int msec, int32_t& time_number);
// Time of day of a time number, taken modulo one day (negative numbers count back from
// midnight).
void DecodeTimeNumber(int32_t time_number, int& hour, int& minute, int& second, int& msec);

// The same for the platform date-time: the date at midnight, and the calendar date of x's day
// (the day of its integer part, toward zero).
bool TryEncodeDate(int year, int month, int day, double& x);
bool DecodeDate(double x, int& year, int& month, int& day);

}  // namespace sdb
