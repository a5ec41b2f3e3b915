// Text forms of values under the engine's locale: how numbers, dates and times are written as
// text and read back when a value changes between a text type and another type.
//
// The engine's locale is fixed, so that every workstation that shares a database file writes
// and reads the same texts:
//   decimal separator  "."  (also when formatting: the engine reads back what it writes)
//   short date         dd/mm/yyyy, Gregorian calendar, 2-digit years: 00-49 -> 20xx, 50-99 -> 19xx
//   long time          hh:nn:ss (24 hours)
//   date and time      short date, a blank, long time; the time is left out at exact midnight
//
// Dates and times are handled as engine numbers (day number with 0001-01-01 = 1, milliseconds
// since midnight), never through the platform's floating date-time, so days before 1899-12-30
// keep their time of day.
//
// Parsers return false on text that does not parse; formatters raise ETextFormError for values
// that have no text (a day number outside the years 1 to 9999).  Thread-safe, no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// A value that has no text form, or a text that is not a value (no native code).
class ETextFormError : public ESDBException {
 public:
  explicit ETextFormError(const std::string& message) : ESDBException(Err::kNone, message) {}
};

// Signed decimal integers: leading and trailing blanks, an optional sign, digits; "$" or "0x"
// introduce hexadecimal digits.  False on anything else and on a value out of range.
bool ParseInt32Text(std::string_view text, int32_t& value);
bool ParseInt64Text(std::string_view text, int64_t& value);

// Floating-point numbers with "." as decimal separator and an optional exponent; leading and
// trailing blanks allowed; "INF" and "NAN" are not numbers.
bool ParseFloatText(std::string_view text, long double& value);

// A currency amount: a float text with at most four decimals that count (more are rounded),
// within the range of a 64-bit amount of ten-thousandths.
bool ParseCurrencyText(std::string_view text, double& value);

// General float form with `digits` significant digits: fixed notation for decimal exponents
// from -5 to digits - 1, else scientific ("1E20", "1.5E-7"); trailing zeros dropped.
std::string FormatFloatText(long double value, int digits = 15);
// The amount rounded to four decimals in general form.
std::string FormatCurrencyText(double value);

bool ParseDateText(std::string_view text, int32_t& day_number);
// h:m, h:m:s or h:m:s.zzz, optionally followed by AM or PM.
bool ParseTimeText(std::string_view text, int32_t& milliseconds);
// A date, optionally followed by a time; or a time alone (day of 1899-12-30).
bool ParseDateTimeText(std::string_view text, int32_t& day_number, int32_t& milliseconds);

// Raises ETextFormError outside the years 1 to 9999.
std::string FormatDateText(int32_t day_number);
// Time of day of `milliseconds` taken modulo one day (a negative number counts back from the
// end of the day); midnight is "00:00:00".
std::string FormatTimeText(int32_t milliseconds);
// {day, time} with the time normalised into the day first.
std::string FormatDateTimeText(int32_t day_number, int32_t milliseconds);

}  // namespace sdb
