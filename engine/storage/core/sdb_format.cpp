/*
 * Expands a format text in one pass from left to right: plain characters are copied, and each
 * conversion is parsed into index, alignment, width, precision and type, then checked against the
 * kind of the argument it takes. A cursor into the argument list moves on with each argument
 * taken, those for '*' included, and an explicit index resets it. A mismatch throws through Fail,
 * so the text built so far is dropped.
 */
#include "engine/storage/core/sdb_format.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace sdb {

// The copy constructor runs through here too. Copying u_ carries the bytes of whichever union
// member is in use, since none is wider than 64 bits.
FormatArg& FormatArg::operator=(const FormatArg& other) {
  kind_ = other.kind_;
  u_ = other.u_;
  c_ = other.c_;
  // A one-character argument views its own character, not the source's.
  s_ = other.s_.data() == &other.c_ ? std::string_view(&c_, 1) : other.s_;
  return *this;
}

namespace {

[[noreturn]] void Fail(const char* why) { throw SdbFormatError(why); }

// Inserts "," between groups of three digits of the integer part of `digits`.
std::string GroupThousands(const std::string& digits) {
  // The minus sign is copied apart from the digits; counted as one of them, it would turn -123456
  // into -,123,456.
  size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  size_t end = digits.find('.');
  if (end == std::string::npos) end = digits.size();
  std::string out = digits.substr(0, start);
  for (size_t i = start; i < end; ++i) {
    out += digits[i];
    // The integer digits still to come: in 1234567 a comma follows the 1 (six left) and the 4
    // (three left).
    size_t left = end - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  out.append(digits, end, std::string::npos);
  return out;
}

// A negative precision means that none was given and picks the default. Others are cut to 18, and
// the forms that count significant digits need at least 1.
std::string FormatFloat(char type, double value, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Holds the longest case: the largest double has 309 integer digits, and at most 18 decimals
  // follow.
  char buf[512];
  switch (type) {
    case 'f':
    case 'n':
    case 'm': {
      int decimals = precision < 0 ? 2 : (precision > 18 ? 18 : precision);
      std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
      std::string s(buf);
      return type == 'f' ? s : GroupThousands(s);
    }
    case 'e': {
      int digits = precision < 0 ? 15 : (precision < 1 ? 1 : (precision > 18 ? 18 : precision));
      // The conversion counts decimals, one fewer than the significant digits: with 3 digits
      // 1234.5 prints as 1.23E+03, which becomes 1.23E+003 below.
      std::snprintf(buf, sizeof buf, "%.*E", digits - 1, value);
      // Exponent with a sign and three digits: 1.5E+003.
      std::string s(buf);
      size_t e = s.find('E');
      std::string mant = s.substr(0, e);
      int exp = std::atoi(s.c_str() + e + 1);
      std::snprintf(buf, sizeof buf, "%sE%c%03d", mant.c_str(), exp < 0 ? '-' : '+',
                    exp < 0 ? -exp : exp);
      return buf;
    }
    default: {  // 'g'
      int digits = precision < 0 ? 15 : (precision < 1 ? 1 : (precision > 18 ? 18 : precision));
      std::snprintf(buf, sizeof buf, "%.*G", digits, value);
      return buf;
    }
  }
}

}  // namespace

std::string SdbFormat(std::string_view format, std::initializer_list<FormatArg> args) {
  const FormatArg* argv = args.begin();
  const size_t argc = args.size();
  size_t next = 0;
  std::string out;
  out.reserve(format.size() + 16);

  // Takes the integer for a '*'. It shares the cursor with the conversions, so "%*d" takes the
  // width first and the value second.
  auto take_int = [&]() -> int64_t {
    if (next >= argc) Fail("missing argument");
    const FormatArg& a = argv[next++];
    if (a.kind() == FormatArg::Kind::kInt) return a.AsInt();
    if (a.kind() == FormatArg::Kind::kUInt) return static_cast<int64_t>(a.AsUInt());
    Fail("integer argument expected");
  };

  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= n) Fail("format ends after %");
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index ":"]
    size_t save = i;
    int64_t num = -1;
    bool star = false;
    // Reads digits or a '*' and tells whether either was there. num is usable only when the result
    // is true and star is false.
    auto read_number = [&]() -> bool {
      star = false;
      if (i < n && format[i] == '*') {
        star = true;
        ++i;
        return true;
      }
      size_t s = i;
      num = 0;
      while (i < n && format[i] >= '0' && format[i] <= '9') {
        num = num * 10 + (format[i] - '0');
        // Tested at each digit, so num cannot overflow however long the run of digits is.
        if (num > 100000) Fail("number too large");
        ++i;
      }
      return i > s;
    };
    if (read_number() && i < n && format[i] == ':') {
      int64_t index = star ? take_int() : num;
      if (index < 0 || static_cast<size_t>(index) >= argc) Fail("bad argument index");
      // Later conversions go on from here: after "%0:s" a plain "%s" takes argument 1.
      next = static_cast<size_t>(index);
      ++i;
    } else {
      // No ':' followed, so this was no index: in "%8d" the 8 is given back and read again as the
      // width. A '*' has not used up an argument yet.
      i = save;
    }
    bool left = false;
    if (i < n && format[i] == '-') {
      left = true;
      ++i;
    }
    int64_t width = -1;
    if (read_number()) width = star ? take_int() : num;
    int64_t precision = -1;
    if (i < n && format[i] == '.') {
      ++i;
      if (!read_number()) Fail("precision expected");
      precision = star ? take_int() : num;
    }
    // Only the upper end is tested; a -1 from a '*' acts as if no width or precision was written.
    if (width > 100000 || precision > 100000) Fail("width too large");
    if (i >= n) Fail("conversion type expected");
    char type = static_cast<char>(format[i] | 0x20);  // types are case-insensitive
    ++i;
    if (next >= argc) Fail("missing argument");
    const FormatArg& a = argv[next++];
    std::string piece;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        bool negative = false;
        uint64_t magnitude;
        if (a.kind() == FormatArg::Kind::kInt) {
          int64_t v = a.AsInt();
          // Only 'd' shows a sign. With 'u' and 'x' a negative value prints as its 64-bit two's
          // complement, so -1 in "%x" gives sixteen F's.
          if (type == 'd' && v < 0) {
            negative = true;
            // Negated as unsigned, since the smallest 64-bit integer has no positive counterpart
            // in the signed type.
            magnitude = 0 - static_cast<uint64_t>(v);
          } else {
            magnitude = static_cast<uint64_t>(v);
          }
        } else if (a.kind() == FormatArg::Kind::kUInt) {
          magnitude = a.AsUInt();
        } else {
          Fail("integer argument expected");
        }
        char buf[32];
        if (type == 'x')
          std::snprintf(buf, sizeof buf, "%" PRIX64, magnitude);
        else
          std::snprintf(buf, sizeof buf, "%" PRIu64, magnitude);
        std::string digits(buf);
        if (precision > 0 && static_cast<int64_t>(digits.size()) < precision)
          digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
        // The sign is added after the zeros: -5 in "%.3d" gives -005.
        piece = negative ? "-" + digits : digits;
        break;
      }
      case 's': {
        if (a.kind() != FormatArg::Kind::kString) Fail("string argument expected");
        std::string_view s = a.AsString();
        if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s = s.substr(0, precision);
        piece.assign(s);
        break;
      }
      case 'f':
      case 'n':
      case 'm':
      case 'e':
      case 'g': {
        if (a.kind() != FormatArg::Kind::kFloat) Fail("floating-point argument expected");
        piece = FormatFloat(type, a.AsFloat(), static_cast<int>(precision));
        break;
      }
      case 'p': {
        if (a.kind() != FormatArg::Kind::kPointer) Fail("pointer argument expected");
        char buf[32];
        std::snprintf(buf, sizeof buf, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(a.AsPointer()));
        piece = buf;
        break;
      }
      default:
        Fail("unknown conversion type");
    }
    // A width pads but does not cut; a longer piece goes out whole.
    if (width > 0 && static_cast<int64_t>(piece.size()) < width) {
      size_t pad = static_cast<size_t>(width) - piece.size();
      if (left)
        piece.append(pad, ' ');
      else
        piece.insert(0, pad, ' ');
    }
    out += piece;
  }
  return out;
}

}  // namespace sdb
