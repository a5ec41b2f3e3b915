/*
 * Turns day, month and year into date text and back, shifting the year by 543 on the way. Calendar
 * checks work on the Gregorian year, so a Buddhist-era year is converted before the leap-year
 * test. Both readers first require ten characters after trimming, then cut the parts at fixed
 * positions of the untrimmed text; one turns a conversion error into a result, the other lets it
 * out.
 */
#include "app/platform/thai_date.h"

#include <array>
#include <cstdio>

#include "app/platform/format.h"
#include "engine/storage/core/date_time.h"
#include "engine/storage/core/platform_error.h"

namespace sdb::app {

namespace {

// Blanks and control characters off both ends, as the platform's trim does.
std::string_view TrimBlanks(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

// StrToInt of `length` characters from `position`.
int PartInt(std::string_view text, size_t position, size_t length) {
  // substr throws when it starts past the end, so a position beyond the text gives StrToInt an
  // empty view instead.
  return StrToInt(position < text.size() ? text.substr(position, length) : std::string_view());
}

}  // namespace

int ThaiDaysInMonth(int gregorian_year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(gregorian_year)) return 29;
  return kDays[static_cast<size_t>(month - 1)];
}

int DaysOfBuddhistMonth(int buddhist_year, int month) {
  // February of 2567 is looked up as 2024 and has 29 days; that of 2443 as 1900, with 28.
  return ThaiDaysInMonth(buddhist_year - kBuddhistEraOffset, month);
}

std::string ThaiDateText(int day, int month, int buddhist_year) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%d", day, month, buddhist_year);
  return buf;
}

std::string ThaiDateOf(double date) {
  if (date == 0) return std::string(kEmptyThaiDateText);
  int year = 0, month = 0, day = 0;
  if (!DecodeDate(date, year, month, day))
    throw EConvertError("'" + FloatToStr(date) + "' is not a valid date");
  return ThaiDateText(day, month, year + kBuddhistEraOffset);
}

TThaiDateRead ReadThaiDate(std::string_view text, double& value) {
  // The empty date trims to four characters, so it is incomplete rather than wrong. Passing this
  // test also guarantees that the positions up to 9 used below exist.
  if (TrimBlanks(text).size() != 10) return TThaiDateRead::kIncomplete;
  try {
    const int year = StrToInt(TrimBlanks(text.substr(6, 4))) - kBuddhistEraOffset;
    const int day = PartInt(text, 0, 2);
    const int month = PartInt(text, 3, 2);
    double read = 0;
    // The date goes into a local first, so `value` keeps its old content when the encoding fails.
    if (text[2] == '/' && text[5] == '/' && TryEncodeDate(year, month, day, read)) {
      value = read;
      return TThaiDateRead::kRead;
    }
  } catch (const EConvertError&) {
  }
  return TThaiDateRead::kWrong;
}

bool IsValidThaiDateText(std::string_view text) {
  if (TrimBlanks(text).size() != 10) return false;
  const int year = PartInt(text, 6, 4) - kBuddhistEraOffset;
  const int month = PartInt(text, 3, 2);
  const int day = PartInt(text, 0, 2);
  // A year before 1 names no day, although its month and day may look right.
  return year >= 1 && month >= 1 && month <= 12 && day <= ThaiDaysInMonth(year, month);
}

std::string ThaiMonthFirstDay(int month, int buddhist_year) {
  return ThaiDateText(1, month, buddhist_year);
}

std::string ThaiMonthLastDay(int month, int buddhist_year) {
  return ThaiDateText(DaysOfBuddhistMonth(buddhist_year, month), month, buddhist_year);
}

}  // namespace sdb::app
