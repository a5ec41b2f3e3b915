/*
 * Turns integers, floats, amounts, dates and times into one fixed text notation and back. The
 * parsers trim blanks and then consume a string_view from the front: the Take helpers advance the
 * view past what they read, and the callers accept the text when nothing is left over. The public
 * parsers write their results on success alone, so a caller's variable keeps its value after a
 * failed parse. On the way out, amounts go through the float formatter, and a date-time is
 * composed from the date and the time formatter after its milliseconds have been carried into the
 * day.
 */
#include "engine/storage/core/value_text.h"

#include "engine/storage/core/date_time.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace sdb {

namespace {

constexpr int32_t kMsPerDay = MSecsPerDay;

// Strips blanks and tabs at both ends; a line break is kept, so it makes the later parse fail.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Magnitude of an unsigned digit run in base 10 or 16; false on overflow of uint64 or bad digit.
bool ParseMagnitude(std::string_view digits, int base, uint64_t& out) {
  if (digits.empty()) return false;
  uint64_t v = 0;
  for (char c : digits) {
    int d;
    if (IsDigit(c))
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // Tests before multiplying, because an unsigned overflow would wrap silently. In base 10 with
    // v = 1844674407370955161 the digit 5 still passes and gives the uint64 maximum; the digit 6
    // lowers the bound by one and is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / base) return false;
    v = v * base + d;
  }
  out = v;
  return true;
}

// Takes the sign first, then the base prefix, so "-$10" is -16. The bounds min and max are those
// of the target type, and the hexadecimal branch derives the type's width from max.
bool ParseIntText(std::string_view text, int64_t min, int64_t max, int64_t& value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    // A lone "$" leaves no digits and is refused by ParseMagnitude. A lone "0x" is too short for
    // the prefix test below, stays decimal and fails on the "x".
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t magnitude;
  if (!ParseMagnitude(text, base, magnitude)) return false;
  if (base == 16 && !negative) {
    // Hexadecimal texts give the bit pattern of the target width, as the platform's parse does.
    uint64_t width_max = static_cast<uint64_t>(max) * 2 + 1;
    if (magnitude > width_max) return false;
    if (magnitude > static_cast<uint64_t>(max)) {
      // Maps the upper half of the unsigned range to negative numbers. For 32 bits width_max is
      // 4294967295, so "$FFFFFFFF" gives -1 and "$80000000" gives -2147483648. The unsigned
      // subtraction wraps on purpose, and the cast reads the result as negative.
      value = static_cast<int64_t>(magnitude - width_max - 1);
      return true;
    }
    value = static_cast<int64_t>(magnitude);
    return true;
  }
  if (negative) {
    // Negating min itself would overflow for int64, hence the detour over min + 1; for int32 the
    // limit is 2147483648. The next step returns min directly for the same reason.
    uint64_t limit = static_cast<uint64_t>(-(min + 1)) + 1;
    if (magnitude > limit) return false;
    value = magnitude == limit ? min : -static_cast<int64_t>(magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(max)) return false;
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

// Reads 1 to `max_digits` digits; advances `text`.
bool TakeNumber(std::string_view& text, int max_digits, int& value, int& digits) {
  digits = 0;
  value = 0;
  // Digits beyond max_digits stay in the text, where the caller's separator or end test refuses
  // them: in "123/1/2020" the day reads as 12 and the "3" is not a slash.
  while (!text.empty() && IsDigit(text.front()) && digits < max_digits) {
    value = value * 10 + (text.front() - '0');
    text.remove_prefix(1);
    ++digits;
  }
  return digits > 0;
}

bool TakeDate(std::string_view& text, int32_t& day_number) {
  int day, month, year, digits;
  if (!TakeNumber(text, 2, day, digits)) return false;
  if (text.empty() || text.front() != '/') return false;
  text.remove_prefix(1);
  if (!TakeNumber(text, 2, month, digits)) return false;
  if (text.empty() || text.front() != '/') return false;
  text.remove_prefix(1);
  if (!TakeNumber(text, 4, year, digits)) return false;
  // The number of digits typed decides, not the value: "49" becomes 2049, "50" becomes 1950, and
  // "050" stays the year 50.
  if (digits <= 2) year += year < 50 ? 2000 : 1900;
  return TryEncodeDateNumber(year, month, day, day_number);
}

bool TakeTime(std::string_view& text, int32_t& milliseconds) {
  int hour, minute, second = 0, msec = 0, digits;
  if (!TakeNumber(text, 2, hour, digits)) return false;
  if (text.empty() || text.front() != ':') return false;
  text.remove_prefix(1);
  if (!TakeNumber(text, 2, minute, digits)) return false;
  if (!text.empty() && text.front() == ':') {
    text.remove_prefix(1);
    if (!TakeNumber(text, 2, second, digits)) return false;
    if (!text.empty() && text.front() == '.') {
      text.remove_prefix(1);
      if (!TakeNumber(text, 3, msec, digits)) return false;
      // Scales a short fraction to milliseconds: ".5" is read as 5 with one digit and becomes 500,
      // ".05" becomes 50.
      for (; digits < 3; ++digits) msec *= 10;
    }
  }
  std::string_view rest = Trim(text);
  if (rest.size() == 2 && (rest[1] == 'M' || rest[1] == 'm')) {
    bool pm = rest[0] == 'P' || rest[0] == 'p';
    bool am = rest[0] == 'A' || rest[0] == 'a';
    if (!pm && !am) return false;
    if (hour < 1 || hour > 12) return false;
    // On the 12-hour clock 12 stands for hour 0 of its half day, so 12:30 AM is 00:30 and 12:30 PM
    // is 12:30. The range test above must come first, since it is what refuses "0:10 AM" and
    // "13:10 PM".
    if (hour == 12) hour = 0;
    if (pm) hour += 12;
    // Marks the suffix as consumed, because the callers refuse a time that leaves text behind.
    // Without a suffix the remaining text is left for them to judge.
    text = {};
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  milliseconds = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
  return true;
}

}  // namespace

bool ParseInt32Text(std::string_view text, int32_t& value) {
  int64_t v;
  if (!ParseIntText(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                    v))
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ParseInt64Text(std::string_view text, int64_t& value) {
  return ParseIntText(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                      value);
}

bool ParseFloatText(std::string_view text, long double& value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    // The sign is taken off here because from_chars does not accept a leading "+". A second sign
    // then fails the first-character test below.
    text.remove_prefix(1);
  }
  // Only digits, one point and an exponent: from_chars alone would also take "inf" and "nan".
  if (text.empty() || !(IsDigit(text.front()) || text.front() == '.')) return false;
  long double v;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Comparing the end pointer refuses trailing characters, as in "1.5x", where from_chars itself
  // would succeed with 1.5.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (!std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

bool ParseCurrencyText(std::string_view text, double& value) {
  long double v;
  if (!ParseFloatText(text, v)) return false;
  // Amounts are held in ten-thousandths within a signed 64-bit range.
  long double scaled = std::nearbyint(v * 10000.0L);
  // Written as a negated comparison so that a NaN would fail too. A product that overflowed to
  // infinity is refused here as well. An accepted text such as "1.23456" scales to 12346 and comes
  // back as 1.2346.
  if (!(std::fabs(scaled) <= 9223372036854775807.0L)) return false;
  value = static_cast<double>(scaled / 10000.0L);
  return true;
}

std::string FormatFloatText(long double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (digits < 1) digits = 1;
  if (digits > 18) digits = 18;
  // Catches negative zero as well, which would otherwise print with a sign.
  if (value == 0) return "0";
  // Significant digits and decimal exponent, rounded to `digits`.
  char buf[64];
  // One digit stands before the point, so digits - 1 decimals give `digits` significant ones.
  // Rounding happens here, before the notation is chosen: a carry, as from 9.99 to 10 with two
  // digits, already shows in the exponent.
  std::snprintf(buf, sizeof buf, "%.*LE", digits - 1, value);
  std::string s(buf);
  size_t e = s.find('E');
  int exponent = std::atoi(s.c_str() + e + 1);
  bool negative = s[0] == '-';
  std::string mantissa;
  // Keeping digits alone drops the decimal point, whatever character the C locale prints for it.
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (IsDigit(s[i])) mantissa += s[i];
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  std::string out = negative ? "-" : "";
  if (exponent >= -5 && exponent < digits) {
    // With mantissa "12", exponent -4 gives "0." plus three zeros plus the digits, 0.00012.
    // Exponent 3 pads to 1200, and mantissa "12345" with exponent 3 is split after four digits
    // into 1234.5.
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += mantissa;
    } else if (static_cast<int>(mantissa.size()) <= exponent + 1) {
      out += mantissa;
      out.append(static_cast<size_t>(exponent + 1) - mantissa.size(), '0');
    } else {
      out.append(mantissa, 0, static_cast<size_t>(exponent + 1));
      out += '.';
      out.append(mantissa, static_cast<size_t>(exponent + 1), std::string::npos);
    }
  } else {
    out += mantissa[0];
    if (mantissa.size() > 1) {
      out += '.';
      out.append(mantissa, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent);
  }
  return out;
}

std::string FormatCurrencyText(double value) {
  // Rounds to whole ten-thousandths first, so 2.00004 prints as "2".
  long double rounded = std::nearbyint(static_cast<long double>(value) * 10000.0L) / 10000.0L;
  return FormatFloatText(rounded, 15);
}

bool ParseDateText(std::string_view text, int32_t& day_number) {
  text = Trim(text);
  int32_t d;
  if (!TakeDate(text, d) || !text.empty()) return false;
  day_number = d;
  return true;
}

bool ParseTimeText(std::string_view text, int32_t& milliseconds) {
  text = Trim(text);
  int32_t t;
  if (!TakeTime(text, t) || !text.empty()) return false;
  milliseconds = t;
  return true;
}

bool ParseDateTimeText(std::string_view text, int32_t& day_number, int32_t& milliseconds) {
  text = Trim(text);
  std::string_view probe = text;
  int32_t d = 0, t = 0;
  if (TakeDate(probe, d)) {
    probe = Trim(probe);
    if (!probe.empty() && (!TakeTime(probe, t) || !probe.empty())) return false;
  } else {
    // A failed TakeDate may already have advanced the probe: on "12:30" it consumes the "12"
    // before it misses the slash. The time must be read from the start again.
    probe = text;
    if (!TakeTime(probe, t) || !probe.empty()) return false;
    d = DateDelta;  // a time alone is a time of 1899-12-30, the zero of date-times
  }
  day_number = d;
  milliseconds = t;
  return true;
}

std::string FormatDateText(int32_t day_number) {
  if (day_number < kMinDateNumber || day_number > kMaxDateNumber)
    throw ETextFormError("Date out of range: " + std::to_string(day_number));
  int y = 0, m = 0, d = 0;
  DecodeDateNumber(day_number, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
  return buf;
}

std::string FormatTimeText(int32_t milliseconds) {
  // The remainder keeps the sign of its operand, so -1000 stays -1000 and is lifted to 86399000,
  // which prints as "23:59:59". Parts of a second are cut off, not rounded.
  int32_t t = milliseconds % kMsPerDay;
  if (t < 0) t += kMsPerDay;
  const int seconds = t / 1000;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

std::string FormatDateTimeText(int32_t day_number, int32_t milliseconds) {
  // Worked in 64 bits so that the carry cannot overflow at the ends of the int32 range. Day 10
  // with -1000 ms becomes day 9 with 86399000 ms.
  int64_t day = day_number;
  int64_t t = milliseconds;
  day += t / kMsPerDay;
  t %= kMsPerDay;
  if (t < 0) {
    t += kMsPerDay;
    --day;
  }
  // Must precede the cast to 32 bits below, and tests the day after the carry: the first valid day
  // with a negative time is out of range.
  if (day < kMinDateNumber || day > kMaxDateNumber)
    throw ETextFormError("Date out of range: " + std::to_string(day));
  std::string out = FormatDateText(static_cast<int32_t>(day));
  // Compares milliseconds, so half a second past midnight still prints a time, "00:00:00".
  if (t != 0) {
    out += ' ';
    out += FormatTimeText(static_cast<int32_t>(t));
  }
  return out;
}

}  // namespace sdb
