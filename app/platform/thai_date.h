// Dates as the program writes and reads them, without the user interface: the text
// "dd/mm/yyyy" with the year of the Buddhist era (Gregorian + 543), the empty date
// kEmptyThaiDateText "  /  /    ", and the date value (the platform date-time, days since
// 1899-12-30; 0 stands for no date).  The windows' QString forms, with their messages, are in
// app/shell/ruvifunc.h.
//
// A text here holds one byte per character (code page 874), so positions count characters,
// from 0.  Day, month and year parts are read with StrToInt (app/platform/format.h).  Leap years
// follow the Gregorian rule (29/02/2443, the year 1900, does not exist).  The results never
// depend on the machine's regional settings.  Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace sdb::app {

inline constexpr int kBuddhistEraOffset = 543;
inline constexpr std::string_view kEmptyThaiDateText = "  /  /    ";

// Days of `month` (1..12) in the Gregorian `year`; 0 for another month.
int ThaiDaysInMonth(int gregorian_year, int month);
// Days of `month` (1..12) in the Buddhist-era `year`; 0 for another month.
int DaysOfBuddhistMonth(int buddhist_year, int month);

// "dd/mm/<year>", day and month with two digits at least, the year as it is.
std::string ThaiDateText(int day, int month, int buddhist_year);

// The text of the day of `date` (its time ignored); 0 gives kEmptyThaiDateText.  Raises
// EConvertError for a value outside the years 1 to 9999.
std::string ThaiDateOf(double date);

// How a date text reads.
enum class TThaiDateRead {
  kRead,        // a day: `value` holds it
  kIncomplete,  // the text without its blanks at both ends is not 10 characters long
  kWrong,       // 10 characters that name no day: a part not a number, "/" not at 2 and 5, a
                // day or month out of range, a year before 1 or after 9999
};
// Reads `text`: the year from characters 6-9 (blanks around it allowed), the day from 0-1 and
// the month from 3-4 where they stand.  `value` is set only for kRead.  Never raises.
TThaiDateRead ReadThaiDate(std::string_view text, double& value);

// True when the text without its blanks at both ends has 10 characters, the month (3-4) is 1 to
// 12, the year (6-9, minus 543) is at least 1, and the day (0-1) is not above the days of that
// month; a day of 00 is valid.  Raises EConvertError when a part is not a number
// (kEmptyThaiDateText).
bool IsValidThaiDateText(std::string_view text);

// "01/mm/yyyy" and "<last day>/mm/yyyy" of a month (1..12) of a Buddhist-era year.
std::string ThaiMonthFirstDay(int month, int buddhist_year);
std::string ThaiMonthLastDay(int month, int buddhist_year);

}  // namespace sdb::app
