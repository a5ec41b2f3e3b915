/*
 * Turns a format string into a token list, then walks that list to read text into a date-time,
 * write a date-time as text, bound the length of that text and choose a result type. ParseFormat
 * runs in the constructor, and the const methods only read the tokens it left. Reading advances a
 * cursor through the text token by token, gathers plain numeric fields and encodes them once at
 * the end. Writing decodes the number once, then appends the text of each token in turn.
 */
#include "engine/sql/expr/date_format.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/platform/date_names.h"
#include "engine/storage/core/date_time.h"
#include "engine/storage/core/platform_error.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_text.h"

namespace sdb {

namespace {

using Element = TDateFormatElementType;

// Changes ASCII letters only, whatever the C locale, so bytes of the upper half of the code page
// pass through untouched.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Both range tests rest on the order of the enumeration: date elements are 0 to 14, time elements
// 15 to 25, and kLiteral, 26, falls in neither. A new element must be placed inside its own range.
bool IsDateElement(Element e) { return e <= Element::kD; }
bool IsTimeElement(Element e) { return e >= Element::kHH12 && e <= Element::kAMPM; }

// Integers are read the platform's way: blanks around, an optional sign, decimal digits or
// "$"/"0x" and hexadecimal digits.
int StrToInt(std::string_view text) {
  int32_t value = 0;
  if (!ParseInt32Text(text, value)) throw EConvertError::InvalidInteger(text);
  return value;
}

// Pads but never cuts: 7 becomes "07", while a value of three digits would stay as it is. The
// caller reduces a year to two digits first.
std::string TwoDigits(int value) {
  std::string out = std::to_string(value);
  return out.size() < 2 ? "0" + out : out;
}

std::string FourDigits(int value) {
  std::string out = std::to_string(value);
  return out.size() < 4 ? std::string(4 - out.size(), '0') + out : out;
}

// Indexed by month - 1. The longest entry, "VIII", is the source of the 4 bytes that
// GetMaxTextLength allows for RM.
constexpr std::array<std::string_view, 12> kRomanMonths = {
    "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

template <size_t N>
size_t LongestName(const std::array<std::string, N>& names, size_t at_least) {
  size_t longest = at_least;
  for (const std::string& name : names) longest = std::max(longest, name.size());
  return longest;
}

// The engine locale's month and day names, fetched at the first use: most formats name none.
class LocaleNames {
 public:
  const platform::DateNames& operator()() {
    // The pointer is kept for the life of this object, so every name used in one call comes from
    // the same set even if the locale changes meanwhile.
    if (!names_) names_ = platform::EngineDateNames();
    return *names_;
  }

 private:
  std::shared_ptr<const platform::DateNames> names_;
};

// Reads the fields of a date-time text, never past its end.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}

  // The next `width` characters (fewer at the end) as an integer.
  int Fixed(size_t width) {
    const std::string_view field = Take(width);
    return StrToInt(field);
  }
  // One character when the one after it is no digit or there is none, else two.
  int OneOrTwoDigits() {
    // Only the second character decides the width: "7/" reads one character, "12" reads two. The
    // first is left for the integer conversion to judge, so "/5" is taken whole and raises there.
    const bool two = pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]);
    return Fixed(two ? 2 : 1);
  }
  std::string_view Take(size_t width) {
    // Clamping the start keeps substr from throwing, and clamping the advance keeps the cursor at
    // or before the end. With 1 character left, Take(4) returns that one and later calls return
    // empty text.
    const size_t start = std::min(pos_, text_.size());
    const std::string_view field = text_.substr(start, width);
    pos_ = start + std::min(width, text_.size() - start);
    return field;
  }

 private:
  // A view, not a copy: the caller's text must outlive the reader and every field taken from it.
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

TDateFormatElementType FindDateFormatElement(std::string_view text) {
  // This test must precede the copy, since the buffer below has room for the longest element name
  // and no more.
  if (text.size() > MaxElementNameLength) return Element::kLiteral;
  char upper[MaxElementNameLength];
  for (size_t i = 0; i < text.size(); ++i) upper[i] = AsciiUpper(text[i]);
  const std::string_view key(upper, text.size());
  for (size_t code = 0; code < DateFormatElementNames.size(); ++code)
    if (DateFormatElementNames[code] == key) return static_cast<Element>(code);
  return Element::kLiteral;
}

TDateFormater::TDateFormater(std::string_view format) { ParseFormat(format); }

// Scans left to right, letting unmatched characters pile up as pending literal text until an
// element, a quote or the end flushes them. "DD/MM" gives DD, the literal "/", then MM.
void TDateFormater::ParseFormat(std::string_view format) {
  tokens_.clear();
  const size_t length = format.size();
  size_t literal_start = 0;  // start of the pending literal text
  char open_quote = 0;       // the quote of the open section, 0 outside one
  // Appends the pending text but does not move literal_start; a caller that goes on scanning must
  // reset it, or the same text would be added again.
  auto add_literal = [&](size_t end) {
    tokens_.push_back(
        {Element::kLiteral, std::string(format.substr(literal_start, end - literal_start))});
  };
  size_t pos = 0;
  while (pos < length) {
    const char c = format[pos];
    if (c == '\'' || c == '"') {
      if (open_quote == 0) {
        if (literal_start < pos) add_literal(pos);
        open_quote = c;
        literal_start = pos + 1;
        ++pos;
        continue;
      }
      // A quote of the other kind fails this test and counts as ordinary text, so "it's" in double
      // quotes keeps its apostrophe.
      if (open_quote == c) {
        add_literal(pos);  // possibly empty
        open_quote = 0;
        literal_start = pos + 1;
        ++pos;
        continue;
      }
    }
    // Inside quotes no element lookup takes place, which is how a word containing element letters
    // is kept as text.
    if (open_quote != 0) {
      ++pos;
      continue;
    }
    bool matched = false;
    // Trying longer pieces first makes the longest name win. Single letters count too: an unquoted
    // "Date" becomes the element D followed by the literal "ate". The loop starts at 1 or more
    // because pos is below length.
    for (size_t n = std::min(MaxElementNameLength, length - pos); n >= 1; --n) {
      const Element element = FindDateFormatElement(format.substr(pos, n));
      if (element == Element::kLiteral) continue;
      if (literal_start < pos) add_literal(pos);
      // The written name is kept because its length tells StrToDateTime how many characters to
      // pass over for a skipped element.
      tokens_.push_back({element, std::string(format.substr(pos, n))});
      pos += n;
      literal_start = pos;
      matched = true;
      break;
    }
    if (!matched) ++pos;
  }
  // Flushes trailing text, including an unclosed quoted section; a lone quote at the very end
  // leaves nothing to add.
  if (literal_start < length) add_literal(length);
}

// Elements only store into the local fields, so when two set the same one, such as Q and MM, the
// later token wins. Range checks wait until the encoding at the end.
double TDateFormater::StrToDateTime(std::string_view text) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  enum class Meridiem { kNone, kAm, kPm } meridiem = Meridiem::kNone;
  FieldReader reader(text);
  for (const TDateFormatToken& token : tokens_) {
    switch (token.ElementType) {
      case Element::kYYYY:
      case Element::kYear:
        year = reader.Fixed(4);
        break;
      case Element::kYY: {
        const int y = reader.Fixed(2);
        // The result is never 0 for an input of "00", which gives 2000, so that year is not
        // mistaken for a missing one.
        year = y < 30 ? y + 2000 : y + 1900;
        break;
      }
      case Element::kQ:
        // Gives the first month of the quarter: 3 becomes 7. A quarter of 5 becomes month 13,
        // which the date encoding refuses if year and day are set.
        month = (reader.Fixed(1) - 1) * 3 + 1;
        break;
      case Element::kMM:
        month = reader.Fixed(2);
        break;
      case Element::kM:
        month = reader.OneOrTwoDigits();
        break;
      case Element::kDD:
        day = reader.Fixed(2);
        break;
      case Element::kD:
        day = reader.OneOrTwoDigits();
        break;
      case Element::kHH12:
      case Element::kHH:
      case Element::kH24:
        // No upper limit of 12 is applied here, so without an AMPM token HH12 reads "13" as 13
        // hours.
        hour = reader.OneOrTwoDigits();
        break;
      case Element::kHH24:
        hour = reader.Fixed(2);
        break;
      case Element::kNN:
        minute = reader.Fixed(2);
        break;
      case Element::kN:
        minute = reader.OneOrTwoDigits();
        break;
      case Element::kSS:
        second = reader.Fixed(2);
        break;
      case Element::kS:
        second = reader.OneOrTwoDigits();
        break;
      case Element::kAMPM: {
        const std::string_view found = reader.Take(2);
        // The copy is upper-cased for comparison while the view keeps the original characters,
        // which the error message quotes.
        std::string word(found);
        for (char& c : word) c = AsciiUpper(c);
        if (word == "PM") {
          meridiem = Meridiem::kPm;
        } else if (word == "AM") {
          meridiem = Meridiem::kAm;
        } else {
          SdbRaiseFmt(Err::kDateFormatAmPmExpected, "AM/PM word expected, but '%s' found",
                      {found});
        }
        break;
      }
      case Element::kMonth:
      case Element::kMon:
      case Element::kRM:
      case Element::kDDD:
      case Element::kDay:
      case Element::kDY:
      case Element::kDW:
      case Element::kH12:
      case Element::kH:
      case Element::kLiteral:
        reader.Take(token.Text.size());
        break;
    }
  }
  // A 12-hour clock: 12 AM is midnight and 12 PM noon.  Applied after every field is read,
  // so AMPM may stand before the hour.
  if (meridiem == Meridiem::kPm && hour != 12) hour += 12;
  // The PM step turns 12-hour values into 24-hour ones, 3 into 15, but also 13 into 25, which the
  // time encoding then rejects.
  if (meridiem == Meridiem::kAm && hour == 12) hour = 0;

  int32_t date_number = DateDelta;  // 1899-12-30 when a date part is missing
  // A field of 0 skips the encoding altogether, so day "00" gives the base date rather than an
  // error. The time below is checked in either case.
  if (year != 0 && month != 0 && day != 0 && !TryEncodeDateNumber(year, month, day, date_number))
    throw EDateEncodeError::Date();
  int32_t time_number = 0;
  if (!TryEncodeTimeNumber(hour, minute, second, 0, time_number)) throw EDateEncodeError::Time();
  return TimeStampToDateTime({date_number, time_number});
}

std::string TDateFormater::DateTimeToStr(double x) const {
  const TSDBTimeStamp stamp = DateTimeToTimeStamp(x);
  int year = 0, month = 0, day = 0;
  // This must pass before anything else uses the parts: the name and Roman numeral lookups index
  // by month - 1 without a check of their own.
  if (!std::isfinite(x) || !DecodeDateNumber(stamp.Date, year, month, day))
    throw EConvertError("Invalid date-time value");
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTimeNumber(stamp.Time, hour, minute, second, msec);
  int32_t new_year = 0;
  TryEncodeDateNumber(year, 1, 1, new_year);
  // Adding 1 makes 1 January day 1; 1 February is 31 days later and so gives 32.
  const int day_of_year = stamp.Date - new_year + 1;
  // Date number 1 gives 1 and number 7 gives 7, so Monday is 1 and Sunday 7; the weekday name
  // arrays are indexed from Monday.
  const int weekday = (stamp.Date - 1) % 7 + 1;  // 0001-01-01 was a Monday

  LocaleNames locale_names;

  std::string out;
  for (const TDateFormatToken& token : tokens_) {
    switch (token.ElementType) {
      case Element::kYYYY:
      case Element::kYear:
        out += FourDigits(year);
        break;
      case Element::kYY:
        // The century is lost: 1925 is written "25", which YY reads back as 2025.
        out += TwoDigits(year % 100);
        break;
      case Element::kQ:
        // Months 7 to 9 all give 3, so a date in August written with Q reads back as July.
        out += std::to_string((month - 1) / 3 + 1);
        break;
      case Element::kMonth:
        out += locale_names().long_months[month - 1];
        break;
      case Element::kMon:
        out += locale_names().short_months[month - 1];
        break;
      case Element::kMM:
        out += TwoDigits(month);
        break;
      case Element::kM:
        out += std::to_string(month);
        break;
      case Element::kRM:
        out += kRomanMonths[month - 1];
        break;
      case Element::kDDD:
        out += locale_names().short_days[weekday - 1];
        break;
      case Element::kDD:
        out += TwoDigits(day);
        break;
      case Element::kDay:
        out += locale_names().long_days[weekday - 1];
        break;
      case Element::kDY:
        out += std::to_string(day_of_year);
        break;
      case Element::kDW:
        out += std::to_string(weekday);
        break;
      case Element::kD:
        out += std::to_string(day);
        break;
      case Element::kHH12:
      case Element::kHH:
        // Noon and midnight both come out as "00". With AMPM they still read back correctly, since
        // "00 PM" gains 12 and "00 AM" stays 0.
        out += TwoDigits(hour % 12);
        break;
      case Element::kHH24:
        out += TwoDigits(hour);
        break;
      case Element::kH12:
      case Element::kH:
        out += std::to_string(hour % 12);
        break;
      case Element::kH24:
        out += std::to_string(hour);
        break;
      case Element::kNN:
        out += TwoDigits(minute);
        break;
      case Element::kN:
        out += std::to_string(minute);
        break;
      case Element::kSS:
        out += TwoDigits(second);
        break;
      case Element::kS:
        out += std::to_string(second);
        break;
      case Element::kAMPM:
        out += hour > 11 ? "PM" : "AM";
        break;
      case Element::kLiteral:
        out += token.Text;
        break;
      // Every enumerator has a case above, so this is reached only by a value outside the
      // enumeration or by an element added without a case here.
      default:
        throw std::logic_error("Unknown DateFormatType");
    }
  }
  return out;
}

// Sums a worst case per token, so "DD/MM/YYYY" gives 2 + 1 + 2 + 1 + 4 = 10. An element type added
// later falls into the default of 2 and needs its own case if it can write more.
int32_t TDateFormater::GetMaxTextLength() const {
  LocaleNames locale_names;
  size_t total = 0;
  for (const TDateFormatToken& token : tokens_) {
    switch (token.ElementType) {
      case Element::kYYYY:
      case Element::kYear:
      case Element::kRM:
        total += 4;
        break;
      case Element::kQ:
        total += 1;
        break;
      case Element::kDY:
        total += 3;
        break;
      case Element::kMonth:
        // The second argument is a floor: shorter locale names do not lower the result, longer
        // ones raise it.
        total += LongestName(locale_names().long_months, 9);
        break;
      case Element::kMon:
        total += LongestName(locale_names().short_months, 3);
        break;
      case Element::kDDD:
        total += LongestName(locale_names().short_days, 3);
        break;
      case Element::kDay:
        total += LongestName(locale_names().long_days, 12);
        break;
      case Element::kLiteral:
        total += token.Text.size();
        break;
      default:
        total += 2;
        break;
    }
  }
  // The sum is capped before the cast, so a huge literal cannot turn into a negative length.
  return static_cast<int32_t>(std::min<size_t>(total, INT32_MAX));
}

TSDBAdvancedFieldType TDateFormater::GetResultType() const {
  bool has_date = false;
  bool has_time = false;
  for (const TDateFormatToken& token : tokens_) {
    has_date = has_date || IsDateElement(token.ElementType);
    has_time = has_time || IsTimeElement(token.ElementType);
  }
  // If both flags are set or neither is, both tests fail and the result is kDateTime: "YYYY HH24"
  // has both, a format of literals has neither.
  if (has_time && !has_date) return TSDBAdvancedFieldType::kTime;
  if (has_date && !has_time) return TSDBAdvancedFieldType::kDate;
  return TSDBAdvancedFieldType::kDateTime;
}

}  // namespace sdb
