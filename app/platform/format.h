// Number and time texts of the program, the same on every machine whatever its regional
// settings: "." is the decimal separator and "," the thousands separator, always.
//
// FormatFloat writes a number by a display mask such as "##,###,##0.00".  A double is first
// taken as its 15-significant-digit decimal form and that form is rounded to the mask's
// decimals with halves away from zero, so 1.005 (stored as 1.00499999...) shows as "1.01" and
// 0.1 summed ten times shows as "1.00".  A value that rounds to zero never carries a sign.
//
// Conversions from text raise EConvertError (engine/storage/core/platform_error.h), the one
// conversion error of the program; its message holds the refused text.
//
// Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sdb::app {

// `value` written by `mask`:
//   "0"  a digit, "0" when the number has none there;
//   "#"  a digit, nothing when the number has none there;
//   "."  the decimal point (the first one); left out when no decimal digit follows it;
//   ","  anywhere before the point: thousands are separated by "," (also beyond the mask's
//        own digit places: 10^9 by "#,##0" is "1,000,000,000");
//   other characters before the first or after the last placeholder are copied as they stand.
// The integer part has at least as many digits as the mask has placeholders from its first
// "0" to the point ("##,###,#00.00": 5.5 gives "05.50"; "###,###,###.00": 0.5 gives ".50").
// The decimals are rounded to the placeholders after the point; trailing zeros are dropped
// down to the last "0" ("#,##0.##": 2.5 gives "2.5", 2 gives "2").  NaN and infinities give
// "NAN", "INF", "-INF".  An empty mask gives FloatToStr(value).
std::string FormatFloat(std::string_view mask, double value);

// `scaled` / 10^`scale` written by `mask` as FormatFloat does, exactly from the integer (no
// binary float involved): FormatScaled("#,##0.00", 123456, 2) is "1,234.56".  0 <= scale <= 18.
std::string FormatScaled(std::string_view mask, int64_t scaled, int scale);

// The shortest general form, 15 significant digits: "7", "12.5", "0.3" (for 0.1 + 0.2),
// scientific beyond 15 integer digits or below 1E-5 ("1E20", "1.5E-7").
std::string FloatToStr(double value);

// An integer from text: leading blanks, an optional "+" or "-", then one or more decimal
// digits and nothing else, within 32 bits.  Raises EConvertError "'<text>' is not a valid
// integer value" otherwise (trailing blanks, "$1F", "1.0", "", "2147483648").
int32_t StrToInt(std::string_view text);

// A floating-point number from text: blanks around, an optional sign, digits with "." as the
// decimal point (whatever the machine's locale), an optional exponent.  Raises EConvertError
// "'<text>' is not a valid floating point value" for anything else ("1,5", "", "INF", "1e999").
double StrToFloat(std::string_view text);

// The long time of a date-time value (days since 1899-12-30, the fraction the time of day):
// "H:mm:ss", the hour without a leading zero ("9:05:03", "0:00:00", "23:59:59").
std::string TimeToStr(double date_time);

}  // namespace sdb::app
