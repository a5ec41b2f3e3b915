#include "engine/storage/core/date_time.h"

#include <cmath>

namespace sdb {

namespace {

// Day number of 1970-01-01: the calendar arithmetic below counts from there.
constexpr int64_t kUnixEpochDay = 719163;

// Days from 1970-01-01 to a proleptic Gregorian date, by whole 400-year eras and a year that
// starts on 1 March, so that the leap day is the last day of its year and month lengths follow
// the proportional rule (153 * m + 2) / 5.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;                               // 0..399
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // 0..365
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;       // 0..146096
  return era * 146097 + doe - 719468;
}

constexpr void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

static_assert(DaysFromCivil(1, 1, 1) + kUnixEpochDay == kMinDateNumber);
static_assert(DaysFromCivil(1899, 12, 30) + kUnixEpochDay == DateDelta);
static_assert(DaysFromCivil(9999, 12, 31) + kUnixEpochDay == kMaxDateNumber);

// x minus its integer part toward zero; keeps the sign of x.
double Frac(double x) { return x - std::trunc(x); }

// Time of day of a platform date-time in milliseconds, rounded half to even (the default
// rounding mode).  Before 1899-12-30 the fraction counts back from the integer part (-1.25 is
// 1899-12-29 06:00), so the time of day is the fraction's magnitude.
double TimeOfDayMs(double x) { return std::nearbyint(std::fabs(Frac(x)) * MSecsPerDay); }

}  // namespace

double DateNumberToDateTime(int32_t day_number) {
  return static_cast<double>(day_number) - DateDelta;
}

int32_t DateTimeToDateNumber(double x) {
  if (!std::isfinite(x)) return NoDate;
  const double day = std::trunc(x) + DateDelta;
  if (day <= static_cast<double>(NoDate) || day > std::numeric_limits<int32_t>::max())
    return NoDate;
  return static_cast<int32_t>(day);
}

double TimeNumberToDateTime(int32_t time_number) {
  return Frac(static_cast<double>(time_number) / MSecsPerDay);
}

int32_t DateTimeToTimeNumber(double x) {
  if (!std::isfinite(x)) return 0;
  const double ms = TimeOfDayMs(x);
  return ms >= MSecsPerDay ? 0 : static_cast<int32_t>(ms);
}

double TimeStampToDateTime(TSDBTimeStamp ts) {
  int64_t date = ts.Date;
  int64_t time = ts.Time;
  date += time / MSecsPerDay;
  time %= MSecsPerDay;
  if (time < 0) {
    time += MSecsPerDay;
    --date;
  }
  const double days = static_cast<double>(date - DateDelta);
  const double fraction = static_cast<double>(time) / MSecsPerDay;
  // Before 1899-12-30 the platform's fraction counts back from the integer part.
  return days < 0 ? days - fraction : days + fraction;
}

TSDBTimeStamp DateTimeToTimeStamp(double x) {
  TSDBTimeStamp ts{DateTimeToDateNumber(x), 0};
  if (ts.Date == NoDate) return ts;
  const double ms = TimeOfDayMs(x);
  if (ms >= MSecsPerDay) {
    // Within half a millisecond of the next midnight: that midnight, on the following day
    // (also before 1899-12-30, where -1.99999999999 is 1899-12-29 23:59:59.99999).
    if (ts.Date < std::numeric_limits<int32_t>::max()) ++ts.Date;
  } else {
    ts.Time = static_cast<int32_t>(ms);
  }
  return ts;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDateNumber(int year, int month, int day, int32_t& day_number) {
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;
  day_number = static_cast<int32_t>(DaysFromCivil(year, month, day) + kUnixEpochDay);
  return true;
}

bool DecodeDateNumber(int32_t day_number, int& year, int& month, int& day) {
  if (day_number < kMinDateNumber || day_number > kMaxDateNumber) return false;
  CivilFromDays(day_number - kUnixEpochDay, year, month, day);
  return true;
}

bool TryEncodeTimeNumber(int hour, int minute, int second, int msec, int32_t& time_number) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    return false;
  time_number = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
  return true;
}

void DecodeTimeNumber(int32_t time_number, int& hour, int& minute, int& second, int& msec) {
  int32_t t = time_number % MSecsPerDay;
  if (t < 0) t += MSecsPerDay;
  msec = t % 1000;
  t /= 1000;
  second = t % 60;
  t /= 60;
  minute = t % 60;
  hour = t / 60;
}

bool TryEncodeDate(int year, int month, int day, double& x) {
  int32_t d = 0;
  if (!TryEncodeDateNumber(year, month, day, d)) return false;
  x = DateNumberToDateTime(d);
  return true;
}

bool DecodeDate(double x, int& year, int& month, int& day) {
  return DecodeDateNumber(DateTimeToDateNumber(x), year, month, day);
}

}  // namespace sdb
