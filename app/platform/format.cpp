/*
 * Writes numbers by display masks and converts between text and numbers without using regional
 * settings. FormatFloat and FormatScaled both turn their value into a Decimal, parse the mask and
 * hand the two to Render, which rounds the decimal digits before laying them out. Rounding
 * therefore works on decimal text and not on the binary value. The StrTo functions throw
 * EConvertError for text they refuse.
 */
#include "app/platform/format.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/storage/core/date_time.h"
#include "engine/storage/core/platform_error.h"
#include "engine/storage/core/value_text.h"

namespace sdb::app {

namespace {

// A decimal number: (negative ? -1 : 1) * 0.<digits> * 10^point, digits without leading or
// trailing zeros; zero has no digits.  5.5 is {"55", 1}, 0.05 is {"5", -1}.
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};

// Restores the form Decimal promises. Each leading zero removed lowers point by one, so "005" with
// point 3 becomes "5" with point 1; trailing zeros go without touching point.
void Normalise(Decimal& d) {
  size_t lead = 0;
  while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
  d.digits.erase(0, lead);
  d.point -= static_cast<int>(lead);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
}

// The 15-significant-digit decimal form of a finite double.
Decimal FromDouble(double value) {
  Decimal d;
  if (value == 0) return d;
  d.negative = value < 0;
  char buf[48];
  // One digit before the point and 14 after it make the 15 significant digits. The loop below
  // takes digits only, so the separator the C locale prints does not matter.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  const std::string s(buf);
  const size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') d.digits += s[i];
  // The exponent counts from after the first digit, point from before it, hence the extra 1: 12.5
  // prints as 1.25...e+01 and becomes "125" with point 2.
  d.point = std::atoi(s.c_str() + e + 1) + 1;
  Normalise(d);
  return d;
}

Decimal FromScaled(int64_t scaled, int scale) {
  Decimal d;
  d.negative = scaled < 0;
  // The magnitude of INT64_MIN does not fit int64_t; its unsigned form does.
  const uint64_t magnitude =
      d.negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  d.digits = std::to_string(magnitude);
  // With scaled 5 and scale 2 this is 1 - 2 = -1, which is 0.05.
  d.point = static_cast<int>(d.digits.size()) - scale;
  Normalise(d);
  return d;
}

// Rounds to `decimals` places after the point, halves away from zero.
void RoundTo(Decimal& d, int decimals) {
  // The number of leading digits that survive. For 1.005 to two decimals, "1005" with point 1
  // keeps 3, the next digit 5 rounds up, and "100" becomes "101".
  const int keep = d.point + decimals;
  if (keep >= static_cast<int>(d.digits.size())) return;
  // The first digit lies more than one place beyond the last kept one, so the value is under half
  // a unit and becomes zero.
  if (keep < 0) {
    d.digits.clear();
    Normalise(d);
    return;
  }
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9')
      d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      // All kept digits were nines, or none were kept: 9.995 to two decimals turns "999" into
      // "1000" with point 2, and 0.5 to none becomes 1.
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    }
  }
  Normalise(d);
}

// A parsed mask. "#,##0.##" gives min_int_digits 1, thousands true, min_decimals 0 and
// max_decimals 2.
struct Mask {
  std::string prefix, suffix;
  int min_int_digits = 0;
  bool thousands = false;
  int min_decimals = 0;
  int max_decimals = 0;
};

bool IsPlaceholder(char c) { return c == '0' || c == '#'; }

Mask ParseMask(std::string_view text) {
  Mask m;
  size_t first = text.find_first_of("0#.,");
  if (first == std::string_view::npos) {
    m.prefix = std::string(text);
    return m;
  }
  size_t last = text.find_last_of("0#.,");
  m.prefix = std::string(text.substr(0, first));
  m.suffix = std::string(text.substr(last + 1));
  bool after_point = false;
  int int_places_from_zero = 0;
  bool seen_int_zero = false;
  int decimal_places = 0;
  for (size_t i = first; i <= last; ++i) {
    const char c = text[i];
    if (c == '.' && !after_point) {
      after_point = true;
    } else if (c == ',' && !after_point) {
      m.thousands = true;
    } else if (IsPlaceholder(c)) {
      if (!after_point) {
        if (c == '0') seen_int_zero = true;
        // Once a "0" has been seen, a later "#" counts as a required digit as well.
        if (seen_int_zero) ++int_places_from_zero;
      } else {
        ++decimal_places;
        // Keeps the position of the last "0", so a "#" before it is required too: ".#0" has two
        // fixed decimals.
        if (c == '0') m.min_decimals = decimal_places;
      }
    }
  }
  m.min_int_digits = int_places_from_zero;
  m.max_decimals = decimal_places;
  return m;
}

// Takes the Decimal by value because rounding changes it.
std::string Render(const Mask& m, Decimal d) {
  RoundTo(d, m.max_decimals);
  std::string integer;
  // Places past the stored digits are zeros that Normalise removed: 100 is "1" with point 3.
  for (int i = 0; i < d.point; ++i)
    integer += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
  if (static_cast<int>(integer.size()) < m.min_int_digits)
    integer.insert(0, static_cast<size_t>(m.min_int_digits) - integer.size(), '0');
  if (m.thousands && integer.size() > 3) {
    std::string grouped;
    const size_t n = integer.size();
    for (size_t i = 0; i < n; ++i) {
      // A comma goes where a multiple of three digits remains: for 1234567, before the 2 and the
      // 5. Padding zeros are already in and are grouped too.
      if (i > 0 && (n - i) % 3 == 0) grouped += ',';
      grouped += integer[i];
    }
    integer = grouped;
  }
  std::string fraction;
  for (int i = 0; i < m.max_decimals; ++i) {
    // Negative for zeros between the point and the first digit: 0.05 has point -1, so its first
    // decimal is "0" and its second reads digit 0.
    const int at = d.point + i;
    fraction +=
        at >= 0 && at < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(at)] : '0';
  }
  while (static_cast<int>(fraction.size()) > m.min_decimals && fraction.back() == '0')
    fraction.pop_back();
  std::string out = m.prefix;
  // Tested after rounding, so -0.004 with two decimals has no digits left and gets no sign.
  if (d.negative && !d.digits.empty()) out += '-';
  out += integer;
  if (!fraction.empty()) out += '.' + fraction;
  out += m.suffix;
  return out;
}

}  // namespace

std::string FormatFloat(std::string_view mask, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (mask.empty()) return FloatToStr(value);
  return Render(ParseMask(mask), FromDouble(value));
}

std::string FormatScaled(std::string_view mask, int64_t scaled, int scale) {
  if (scale < 0) scale = 0;
  if (scale > 18) scale = 18;
  // The optional places drop trailing zeros: 12500 with scale 3 gives "12.5".
  if (mask.empty()) mask = "0.##################";
  return Render(ParseMask(mask), FromScaled(scaled, scale));
}

std::string FloatToStr(double value) {
  if (value == 0) return "0";  // also -0.0
  return FormatFloatText(static_cast<long double>(value), 15);
}

int32_t StrToInt(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) throw EConvertError::InvalidInteger(text);
  int64_t value = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') throw EConvertError::InvalidInteger(text);
    value = value * 10 + (c - '0');
    // Checked at each digit so that long text cannot overflow value. The limit is one above
    // INT32_MAX to let "-2147483648" through; without the minus, the range check after the loop
    // refuses it.
    if (value > int64_t{INT32_MAX} + 1) throw EConvertError::InvalidInteger(text);
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) throw EConvertError::InvalidInteger(text);
  return static_cast<int32_t>(value);
}

double StrToFloat(std::string_view text) {
  long double value = 0;
  // The range is tested in long double, before the cast to double could go out of range.
  if (!ParseFloatText(text, value) || std::fabs(value) > static_cast<long double>(DBL_MAX))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return static_cast<double>(value);
}

std::string TimeToStr(double date_time) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTimeNumber(DateTimeToTimeNumber(date_time), hour, minute, second, msec);
  char buf[16];
  // Milliseconds are decoded but dropped, not rounded into the seconds.
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", hour, minute, second);
  return buf;
}

}  // namespace sdb::app
