// Engine message formatting.
//
// Engine messages are written with format texts such as
// "Cannot read from stream. Position = %d, Stream size = %d".  They are never handed to
// printf: a text whose conversions do not match its arguments would be undefined behaviour.
// SdbFormat checks every conversion against the kind of its argument and throws
// SdbFormatError on any mismatch, so a caller can fall back to a safe text.
//
// Conversions: "%" [index ":"] ["-"] [width] ["." precision] type, where type is one of
//   d  signed integer (precision = minimum digits, zero-padded)
//   u  unsigned integer
//   x  hexadecimal integer, upper case (precision = minimum digits)
//   s  string (precision = maximum characters)
//   f  fixed float (precision = decimals, default 2)
//   n  fixed float with thousands separators (precision default 2)
//   m  money: as n
//   e  scientific float (precision = significant digits, default 15)
//   g  general float (precision = significant digits, default 15)
//   p  pointer, 8 hexadecimal digits at least
// and "%%" for a percent sign.  Width and precision may be "*", taking an integer argument.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sdb {

// One argument of SdbFormat.  Holds a view on text arguments: the formatted text is built
// before the call returns, so temporaries are safe.
class FormatArg {
 public:
  enum class Kind : uint8_t { kInt, kUInt, kFloat, kString, kPointer };

  FormatArg(int v) : kind_(Kind::kInt), i_(v) {}
  FormatArg(long v) : kind_(Kind::kInt), i_(v) {}
  FormatArg(long long v) : kind_(Kind::kInt), i_(v) {}
  FormatArg(unsigned v) : kind_(Kind::kUInt), u_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::kUInt), u_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::kUInt), u_(v) {}
  FormatArg(short v) : kind_(Kind::kInt), i_(v) {}
  FormatArg(unsigned short v) : kind_(Kind::kUInt), u_(v) {}
  FormatArg(signed char v) : kind_(Kind::kInt), i_(v) {}
  FormatArg(unsigned char v) : kind_(Kind::kUInt), u_(v) {}
  FormatArg(double v) : kind_(Kind::kFloat), d_(v) {}
  FormatArg(float v) : kind_(Kind::kFloat), d_(v) {}
  FormatArg(long double v) : kind_(Kind::kFloat), d_(static_cast<double>(v)) {}
  FormatArg(const char* v) : kind_(Kind::kString), s_(v ? v : "") {}
  FormatArg(std::string_view v) : kind_(Kind::kString), s_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::kString), s_(v) {}
  FormatArg(char v) : kind_(Kind::kString), c_(v), s_(&c_, 1) {}
  FormatArg(const void* v) : kind_(Kind::kPointer), p_(v) {}
  FormatArg(bool) = delete;  // ambiguous in messages; convert explicitly

  FormatArg(const FormatArg& other) { *this = other; }
  FormatArg& operator=(const FormatArg& other);

  Kind kind() const { return kind_; }
  int64_t AsInt() const { return i_; }
  uint64_t AsUInt() const { return u_; }
  double AsFloat() const { return d_; }
  std::string_view AsString() const { return s_; }
  const void* AsPointer() const { return p_; }

 private:
  Kind kind_;
  union {
    int64_t i_;
    uint64_t u_;
    double d_;
    const void* p_;
  };
  char c_ = 0;
  std::string_view s_;
};

// Raised by SdbFormat when the format text and the arguments do not agree.
class SdbFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Formats `format` with `args`.  Throws SdbFormatError on a malformed conversion, a missing
// argument or an argument of the wrong kind.
std::string SdbFormat(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace sdb
