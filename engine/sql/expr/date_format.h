// Date formats of TODATE (text to date-time) and TOSTRING (date-time to text).
//
// A format such as "DD/MM/YYYY HH24:NN" is compiled once, when its function node is made,
// into a list of tokens: format elements and literal text.  The formatter then reads
// date-time texts and writes date-times by walking that list, and tells the function node
// which data type TODATE yields and how long TOSTRING's text can grow.
//
// Elements (case-insensitive; at each position the longest name wins, so "MONTH" is not
// "MON" + "TH", "DDD" is not "DD" + "D", "HH24" is not "HH" + "24"):
//
//   element        written                          read
//   YYYY, YEAR     year, 4 digits                   4 characters
//   YY             last 2 digits of the year        2 characters; 00-29 -> 20xx, 30-99 -> 19xx
//   Q              quarter 1-4                      1 character q: month (q - 1) * 3 + 1
//   MONTH, MON     locale's long / short month      skipped
//   MM, M          month, 2 digits / no zero        2 characters / 1 or 2 digits
//   RM             month in Roman numerals          skipped
//   DDD, DAY       locale's short / long weekday    skipped
//   DD, D          day, 2 digits / no zero          2 characters / 1 or 2 digits
//   DY             day of the year, no zeros        skipped
//   DW             weekday, 1 Monday .. 7 Sunday    skipped
//   HH12, HH       hour mod 12, 2 digits (00-11)    1 or 2 digits
//   HH24           hour 00-23                       2 characters
//   H12, H         hour mod 12, no zero (0-11)      skipped
//   H24            hour 0-23, no zero               1 or 2 digits
//   NN, N          minutes, 2 digits / no zero      2 characters / 1 or 2 digits
//   SS, S          seconds, 2 digits / no zero      2 characters / 1 or 2 digits
//   AMPM           "PM" from 12:00, else "AM"       2 characters "AM" or "PM", any case
//
// Everything else is literal text, written as it stands; single or double quotes enclose
// literal text (the quotes themselves are never text; a doubled quote closes the section and
// opens the next, so it is lost; an unclosed section runs to the end of the format).  A
// skipped element or a literal passes over as many characters of the read text as its text
// has, whatever they are.  A format is never rejected.
//
// Text is code page 874; month and day names are those of the engine's locale
// (engine/platform/date_names.h).  Platform date-times count days since 1899-12-30 with the
// time as the fraction (engine/storage/core/date_time.h).
//
// Thread safety: a formatter is immutable after construction and may be shared for reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/core/field_types.h"

namespace sdb {

// The element kinds, valued by their position in DateFormatElementNames; kLiteral is text.
enum class TDateFormatElementType : uint8_t {
  kYYYY = 0,
  kYY = 1,
  kYear = 2,
  kQ = 3,
  kMonth = 4,
  kMon = 5,
  kMM = 6,
  kM = 7,
  kRM = 8,
  kDDD = 9,
  kDD = 10,
  kDay = 11,
  kDY = 12,
  kDW = 13,
  kD = 14,
  kHH12 = 15,
  kHH24 = 16,
  kHH = 17,
  kH12 = 18,
  kH24 = 19,
  kH = 20,
  kNN = 21,
  kN = 22,
  kSS = 23,
  kS = 24,
  kAMPM = 25,
  kLiteral = 26,
};

// Element names in code order; the first equal name wins a lookup.
inline constexpr std::array<std::string_view, 26> DateFormatElementNames = {
    "YYYY", "YY", "YEAR", "Q",  "MONTH", "MON", "MM",  "M",  "RM", "DDD", "DD", "DAY", "DY",
    "DW",   "D",  "HH12", "HH24", "HH",  "H12", "H24", "H",  "NN", "N",   "SS", "S",   "AMPM"};

// The length of the longest element name (5).
inline constexpr size_t MaxElementNameLength = [] {
  size_t longest = 0;
  for (std::string_view name : DateFormatElementNames)
    if (name.size() > longest) longest = name.size();
  return longest;
}();

struct TDateFormatToken {
  TDateFormatElementType ElementType = TDateFormatElementType::kLiteral;
  // An element's name as the format writes it (its case kept); a literal's text.
  std::string Text;
};

// The element whose name equals `text` upper-cased (ASCII letters), or kLiteral.
TDateFormatElementType FindDateFormatElement(std::string_view text);

class TDateFormater {
 public:
  // Compiles `format` (ParseFormat).
  explicit TDateFormater(std::string_view format);

  // Replaces the tokens by those of `format`.
  void ParseFormat(std::string_view format);
  const std::vector<TDateFormatToken>& Tokens() const { return tokens_; }

  // Reads `text` by the format into a platform date-time.  Fields start at 0; when the year,
  // the month or the day is still 0 at the end the date is 1899-12-30 (the time alone counts).
  // An hour read with AMPM is taken on a 12-hour clock: "12 AM" is midnight and "12 PM" noon,
  // other hours gain 12 with PM.  Reading never passes the end of `text`: a field beyond it
  // reads shorter or empty text; characters after the last token are ignored.
  // Raises EConvertError (platform_error.h) for a field that is not an integer,
  // EDateEncodeError for parts that name no date or time (month 13, hour 24), and
  // Err::kDateFormatAmPmExpected when AMPM finds neither "AM" nor "PM".
  double StrToDateTime(std::string_view text) const;

  // Writes the platform date-time `x` by the format.  Raises EConvertError when x lies
  // outside the years 1 to 9999 (or is not a number).
  std::string DateTimeToStr(double x) const;

  // The longest text DateTimeToStr can write, in bytes: 4 for YYYY and YEAR, 1 for Q, 4 for
  // RM, 3 for DY, a literal's length, 2 for the other digit elements and AMPM, and for the
  // names the longest of the engine locale's names, at least 9 for MONTH, 3 for MON and DDD
  // and 12 for DAY.  The names are those of the locale at the time of the call.
  int32_t GetMaxTextLength() const;

  // The type TODATE yields: TIME when the tokens hold a time element (HH12 to AMPM) and no
  // date element (YYYY to D), DATE for the reverse, DATETIME otherwise (also for a format of
  // literals only).
  TSDBAdvancedFieldType GetResultType() const;

 private:
  std::vector<TDateFormatToken> tokens_;
};

}  // namespace sdb
