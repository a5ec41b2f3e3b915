/*
 * Converts one value of a base type into another, and answers which base type two operands share.
 * ConvertValueInto checks the pair, then hands the value to the reader for its source kind (text,
 * number, date, time, datetime or logical). That reader decodes the bytes and passes the result to
 * ConversionWriter, which fills the TSDBConvertedValue. ConvertValue runs the same path and copies
 * the result into a block for the caller. Failures inside a conversion travel as exceptions and
 * leave ConvertValueInto as one cast error, so the readers throw freely and return nothing.
 */
#include "engine/storage/core/value_conversion.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>
#include <string_view>

#include "engine/platform/codepage.h"
#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_text.h"

namespace sdb {

namespace {

using BT = TSDBBaseFieldType;

// Row = first type, column = second type, both 1..24; date preference off.  A pair of a signed
// and an unsigned integer combines in a signed type that holds both ranges, and CURRENCY with an
// integer in CURRENCY, whichever comes first: the other cell would cut a fraction or wrap a
// negative number, and a result would hang on the order of the operands.  CURRENCY with a
// floating type takes the second operand's type (neither cuts a value).
// clang-format off
constexpr uint8_t kCommonType[24][24] = {
    { 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 0},  // 1
    { 2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2, 2, 0, 0},  // 2
    { 3, 2, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 3, 0, 3, 3, 0, 0},  // 3
    { 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 4, 0, 4, 4, 0, 0},  // 4
    { 1, 2, 3, 4, 5, 6, 7, 8, 6, 7, 8,12,13,14,15,16,17, 0, 0, 0, 5,22, 0, 0},  // 5
    { 1, 2, 3, 4, 6, 6, 7, 8, 6, 7, 8,12,13,14,15,16,17, 0, 0, 0, 6,22, 0, 0},  // 6
    { 1, 2, 3, 4, 7, 7, 7, 8, 7, 7, 8,12,13,14,15,16,17, 0, 0, 0, 7,22, 0, 0},  // 7
    { 1, 2, 3, 4, 8, 8, 8, 8, 8, 8, 8,12,13,14,15,16,17, 0, 0, 0, 8,22, 0, 0},  // 8
    { 1, 2, 3, 4, 6, 6, 7, 8, 9,10,11,12,13,14,15,16,17, 0, 0, 0, 9,22, 0, 0},  // 9
    { 1, 2, 3, 4, 7, 7, 7, 8,10,10,11,12,13,14,15,16,17, 0, 0, 0,10,22, 0, 0},  // 10
    { 1, 2, 3, 4, 8, 8, 8, 8,11,11,11,12,13,14,15,16,17, 0, 0, 0,11,22, 0, 0},  // 11
    { 1, 2, 3, 4,12,12,12,12,12,12,12,12,13,14,15,16,17, 0, 0, 0,12,22, 0, 0},  // 12
    { 1, 2, 3, 4,13,13,13,13,13,13,13,13,13,14,15,16,17, 0, 0, 0,13,22, 0, 0},  // 13
    { 1, 2, 3, 4,14,14,14,14,14,14,14,14,14,14,15,16,17, 0, 0, 0,14,22, 0, 0},  // 14
    { 1, 2, 3, 4,15,15,15,15,15,15,15,15,15,15,15,17,17, 0, 0, 0, 0, 0, 0, 0},  // 15
    { 1, 2, 3, 4,16,16,16,16,16,16,16,16,16,16,17,16,17, 0, 0, 0, 0, 0, 0, 0},  // 16
    { 1, 2, 3, 4,17,17,17,17,17,17,17,17,17,17,17,17,17, 0, 0, 0, 0, 0, 0, 0},  // 17
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 18
    { 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},  // 19
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 20
    { 1, 2, 3, 4, 5, 6, 7, 8, 9,10,11,12,13,14, 0, 0, 0, 0, 0, 0,21, 0, 0, 0},  // 21
    { 1, 2, 3, 4,22,22,22,22,22,22,22,12,13,14, 0, 0, 0, 0, 0, 0, 0,22, 0, 0},  // 22
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 23
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 24
};
// clang-format on

constexpr int Code(BT t) { return static_cast<int>(t); }

// Thrown inside a supported conversion; rewrapped as Err::kCastFailed like every other failure
// there.
class ConversionFailed : public std::exception {
 public:
  // Callers of the conversion never see this text, because the catch in ConvertValueInto drops the
  // exception and raises the cast error naming both types.
  const char* what() const noexcept override { return "conversion failed"; }
};

[[noreturn]] void Fail() { throw ConversionFailed(); }

// Byte size of a fixed-size value of type t (0 for texts and the large and byte types).
int32_t FixedSize(BT t) {
  // A result of 0 switches off the minimum-size check in ConvertValueInto, as these types have no
  // single length to test against.
  if (Code(t) < 1 || Code(t) > kMaxBaseFieldType || IsStringType(t) || IsBlobBaseType(t) ||
      t == BT::kBytes || t == BT::kVarBytes)
    return 0;
  return GetDataTypeSize(t, 0);
}

// 8-bit text of a value: up to its terminator, never past `size` bytes when size is known.
std::string_view ReadText8(const void* value, int32_t size) {
  const char* p = static_cast<const char*>(value);
  // With no size the terminator must be present, since nothing else ends the scan. The view
  // borrows the caller's memory and is valid only as long as that is.
  if (size < 0) return std::string_view(p);
  const void* zero = std::memchr(p, 0, static_cast<size_t>(size));
  // When the size is known a missing terminator is fine: the view then covers all `size` bytes.
  // With size 8 and a zero at offset 3 it has 3 characters; with size 0 it is empty.
  return std::string_view(p, zero ? static_cast<const char*>(zero) - p : static_cast<size_t>(size));
}

// UTF-16 text of a value (copied: the bytes need not be aligned).
std::u16string ReadText16(const void* value, int32_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(value);
  // Halving turns bytes into UTF-16 units and drops an odd last byte, so 7 bytes allow at most 3
  // units. For an unknown size only the zero unit ends the loop.
  size_t limit = size < 0 ? SIZE_MAX : static_cast<size_t>(size) / 2;
  std::u16string out;
  for (size_t i = 0; i < limit; ++i) {
    const char16_t c = LoadLE<char16_t>(p + i * 2);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

// Trunc toward zero into 64 bits; a NaN or a value outside 64 bits has no integer.
int64_t TruncToInt64(long double v) {
  // NaN has to be caught first: it compares false with both bounds below, so it would slip through
  // to the cast, which is undefined for it.
  if (std::isnan(v)) throw EInvalidOp();
  long double t = std::trunc(v);
  // The lower bound is inclusive and the upper one exclusive because 64 signed bits hold -2^63 but
  // not 2^63. Testing the truncated value lets a fraction fall away first: -2.9 gives -2.
  if (t < -9223372036854775808.0L || t >= 9223372036854775808.0L) throw EIntOverflow();
  return static_cast<int64_t>(t);
}

// Goes through the 64-bit form so that NaN and huge values are already refused there, leaving an
// exact integer comparison for the 32-bit range.
int32_t TruncToInt32(long double v) {
  int64_t i = TruncToInt64(v);
  if (i < INT32_MIN || i > INT32_MAX) throw EIntOverflow();
  return static_cast<int32_t>(i);
}

// The value of a number of type `from` in the intermediate forms of the conversion table.
struct Number {
  bool is_float = false;
  // Kept beside `real` because a host whose long double has a 53-bit mantissa would round large
  // 64-bit integers; the bits stay exact.
  uint64_t bits = 0;       // integers: two's-complement bits, sign- or zero-extended
  long double real = 0;    // floats, and integers as a value
};

// Decodes once into a form that does not depend on the source width. A SMALLINT of -1 gives 64 set
// bits and real -1, while a WORD of 65535 gives bits 0xFFFF and real 65535. A type that is not
// numeric fails.
Number ReadNumber(const void* value, BT from) {
  Number n;
  auto set_int = [&n](int64_t v) {
    n.bits = static_cast<uint64_t>(v);
    n.real = static_cast<long double>(v);
  };
  switch (from) {
    case BT::kShortInt: set_int(LoadLE<int8_t>(value)); break;
    case BT::kSmallInt: set_int(LoadLE<int16_t>(value)); break;
    case BT::kInteger: set_int(LoadLE<int32_t>(value)); break;
    case BT::kLargeInt: set_int(LoadLE<int64_t>(value)); break;
    case BT::kByte: set_int(LoadLE<uint8_t>(value)); break;
    case BT::kWord: set_int(LoadLE<uint16_t>(value)); break;
    case BT::kCardinal: set_int(LoadLE<uint32_t>(value)); break;
    case BT::kSingle: n.is_float = true; n.real = LoadLE<float>(value); break;
    case BT::kFloat:
    // CURRENCY is stored as a double here, not as a scaled integer, so it shares the FLOAT load.
    case BT::kCurrency: n.is_float = true; n.real = LoadLE<double>(value); break;
    case BT::kExtended: n.is_float = true; n.real = ReadExtended(value); break;
    default: Fail();
  }
  return n;
}

std::string IntegerText(const void* value, BT from) {
  switch (from) {
    case BT::kByte: return std::to_string(LoadLE<uint8_t>(value));
    case BT::kWord: return std::to_string(LoadLE<uint16_t>(value));
    case BT::kCardinal: return std::to_string(LoadLE<uint32_t>(value));
    default: return std::to_string(static_cast<int64_t>(ReadNumber(value, from).bits));
  }
}

}  // namespace

// Builds the result of one conversion in a TSDBConvertedValue.
struct ConversionWriter {
  // Every method sets the kind, the payload and the size together, because data() picks the member
  // to expose from the kind alone. The referenced object must outlive the writer.
  TSDBConvertedValue& out;

  template <typename T>
  void Fixed(T v) {
    out.kind_ = TSDBConvertedValue::Kind::kFixed;
    StoreLE<T>(out.fixed_, v);
    out.size_ = sizeof v;
  }
  void Extended(long double v) {
    out.kind_ = TSDBConvertedValue::Kind::kFixed;
    WriteExtended(v, out.fixed_);
    // The size is written out because sizeof(long double) differs between hosts, whereas the
    // stored layout takes 10 bytes.
    out.size_ = 10;
  }
  void TimeStamp(int32_t date, int32_t time) {
    out.kind_ = TSDBConvertedValue::Kind::kFixed;
    // Day first, milliseconds at offset 4: the same order FromDateTime reads.
    StoreLE<int32_t>(out.fixed_, date);
    StoreLE<int32_t>(out.fixed_ + 4, time);
    out.size_ = 8;
  }
  void Text(std::string text) {
    out.kind_ = TSDBConvertedValue::Kind::kText;
    out.text_ = std::move(text);
    // Measured on the stored string, since `text` has been moved from. The terminator is counted,
    // so "abc" has size 4 and a copy of size() bytes stays terminated.
    out.size_ = static_cast<int32_t>(out.text_.size() + 1);
  }
  void Wide(std::u16string text) {
    out.kind_ = TSDBConvertedValue::Kind::kWide;
    out.wide_ = std::move(text);
    // Bytes, not characters, with the two-byte terminator included: two UTF-16 units give 6.
    out.size_ = static_cast<int32_t>((out.wide_.size() + 1) * 2);
  }
  void Bytes(std::string bytes) {
    out.kind_ = TSDBConvertedValue::Kind::kBytes;
    out.text_ = std::move(bytes);
    // Raw bytes get no extra terminator in the count; a caller that wants one must append it
    // first, as the BLOB case of FromText does.
    out.size_ = static_cast<int32_t>(out.text_.size());
  }

  // A text result in the target text type (8-bit or wide).
  void AnyText(BT to, const std::string& text8) {
    if (IsWideBaseType(to))
      Wide(platform::Cp874ToUtf16(text8));
    else
      Text(text8);
  }

  // Integer result: the low bits of `bits` in the width of `to`.
  void LowBits(BT to, uint64_t bits) {
    // The readers extend integers to 64 bits, so the cast gives back the same number whenever it
    // fits the target: -1 arrives as 64 set bits and is stored as -1 in each signed width.
    switch (to) {
      case BT::kShortInt: Fixed(static_cast<int8_t>(bits)); break;
      case BT::kSmallInt: Fixed(static_cast<int16_t>(bits)); break;
      case BT::kInteger: Fixed(static_cast<int32_t>(bits)); break;
      case BT::kLargeInt: Fixed(static_cast<int64_t>(bits)); break;
      case BT::kByte: Fixed(static_cast<uint8_t>(bits)); break;
      case BT::kWord: Fixed(static_cast<uint16_t>(bits)); break;
      case BT::kCardinal: Fixed(static_cast<uint32_t>(bits)); break;
      default: Fail();
    }
  }

  // Floating result in the precision of `to`; a finite value beyond the target's range is an
  // overflow, never an infinity.
  void Real(BT to, long double v) {
    switch (to) {
      case BT::kSingle:
        // The test precedes the cast because narrowing an out-of-range value is undefined. An
        // infinity or NaN in the source is not finite, skips the test and is stored as such; 1e39
        // into SINGLE raises the overflow.
        if (std::isfinite(v) && std::fabs(v) > FLT_MAX) throw EOverflow();
        Fixed(static_cast<float>(v));
        break;
      case BT::kFloat:
      case BT::kCurrency:
        if (std::isfinite(v) && std::fabs(v) > DBL_MAX) throw EOverflow();
        Fixed(static_cast<double>(v));
        break;
      case BT::kExtended: Extended(v); break;
      default: Fail();
    }
  }

  // True is stored as -1, all 16 bits set. Reading treats any nonzero value as true, so 1 is
  // accepted as well.
  void Logical(bool v) { Fixed(static_cast<int16_t>(v ? -1 : 0)); }
};

namespace {

void FromText(const void* value, int32_t size, BT from, BT to, ConversionWriter& w) {
  // The 8-bit form of the text (wide texts narrowed) and, where needed, the wide form.  An
  // 8-bit text is read where it lies: parsing it into a number or a date copies nothing.
  std::string_view text8;
  // Declared at function level because `text8` may view it; a narrower scope would leave the view
  // dangling during parsing.
  std::string narrowed;
  std::u16string wide;
  if (from == BT::kMemo) {
    const char* p = static_cast<const char*>(value);
    // A MEMO is taken at its full given size without looking for a zero byte, since its size
    // counts no terminator. Only an unknown size falls back to searching for one.
    text8 = std::string_view(p, size < 0 ? std::strlen(p) : static_cast<size_t>(size));
  } else if (IsWideBaseType(from)) {
    wide = ReadText16(value, size);
    narrowed = platform::Utf16ToCp874(wide);
    text8 = narrowed;
  } else {
    text8 = ReadText8(value, size);
  }
  switch (to) {
    case BT::kChar:
    case BT::kString:
      // Moving `narrowed` away invalidates `text8` for wide sources, which is harmless only
      // because the function returns at once.
      w.Text(IsWideBaseType(from) ? std::move(narrowed) : std::string(text8));
      return;
    case BT::kWideChar:
    case BT::kWideString:
      // A wide source keeps its original units instead of being widened from the narrowed copy, so
      // characters outside code page 874 survive a wide-to-wide conversion.
      w.Wide(IsWideBaseType(from) ? std::move(wide) : platform::Cp874ToUtf16(text8));
      return;
    case BT::kShortInt:
    case BT::kSmallInt:
    case BT::kInteger:
    case BT::kByte:
    case BT::kWord:
    case BT::kCardinal: {
      int32_t v;
      if (!ParseInt32Text(text8, v)) Fail();
      w.LowBits(to, static_cast<uint64_t>(static_cast<int64_t>(v)));
      return;
    }
    case BT::kLargeInt: {
      int64_t v;
      if (!ParseInt64Text(text8, v)) Fail();
      w.Fixed(v);
      return;
    }
    case BT::kSingle:
    case BT::kFloat:
    case BT::kExtended: {
      long double v;
      if (!ParseFloatText(text8, v)) Fail();
      w.Real(to, v);
      return;
    }
    case BT::kCurrency: {
      double v;
      if (!ParseCurrencyText(text8, v)) Fail();
      w.Fixed(v);
      return;
    }
    case BT::kDate: {
      int32_t d;
      if (!ParseDateText(text8, d)) Fail();
      w.Fixed(d);
      return;
    }
    case BT::kTime: {
      int32_t t;
      if (!ParseTimeText(text8, t)) Fail();
      w.Fixed(t);
      return;
    }
    case BT::kDateTime: {
      // Both parts are stored only after the parse succeeds, so a failed parse never exposes these
      // uninitialised locals.
      int32_t d, t;
      if (!ParseDateTimeText(text8, d, t)) Fail();
      w.TimeStamp(d, t);
      return;
    }
    case BT::kBlob:
      // The BLOB carries the text with its terminator, in the source's own width: three characters
      // become 4 bytes from an 8-bit text and 8 bytes from a wide one.
      if (IsWideBaseType(from)) {
        std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
        bytes.append(2, '\0');
        w.Bytes(std::move(bytes));
      } else {
        std::string bytes(text8);
        bytes.push_back('\0');
        w.Bytes(std::move(bytes));
      }
      return;
    case BT::kLogical: {
      // Upper-casing makes the test ignore case. Any other text, the empty one included, gives
      // false rather than a failed cast, unlike the parsed targets above.
      std::string upper = platform::UpperCaseA(text8);
      w.Logical(upper == "1" || upper == "TRUE");
      return;
    }
    default:
      Fail();
  }
}

void FromNumber(const void* value, BT from, BT to, ConversionWriter& w) {
  Number n = ReadNumber(value, from);
  // Texts and integers are settled as groups before the switch, which therefore lists just the
  // remaining targets.
  if (IsStringType(to)) {
    std::string text;
    if (!n.is_float)
      text = IntegerText(value, from);
    else if (from == BT::kCurrency)
      text = FormatCurrencyText(static_cast<double>(n.real));
    else
      text = FormatFloatText(n.real, 15);
    w.AnyText(to, text);
    return;
  }
  if (IsIntegerBaseType(to)) {
    // A float loses its fraction toward zero, 2.9 giving 2 and -2.9 giving -2, and NaN or a value
    // beyond 64 bits raises. An integer source passes its exact bits and never goes through
    // `real`.
    w.LowBits(to, n.is_float ? static_cast<uint64_t>(TruncToInt64(n.real)) : n.bits);
    return;
  }
  switch (to) {
    case BT::kSingle:
    case BT::kFloat:
    case BT::kExtended:
    case BT::kCurrency:
      w.Real(to, n.real);
      return;
    case BT::kDate:
      w.Fixed(n.is_float ? TruncToInt32(n.real) : static_cast<int32_t>(n.bits));
      return;
    case BT::kTime:
      // For a float the remainder is taken in 64 bits before narrowing, so a count too large for
      // 32 bits still ends up within one day.
      w.Fixed(n.is_float ? static_cast<int32_t>(TruncToInt64(n.real) % MSecsPerDay)
                         : static_cast<int32_t>(n.bits));
      return;
    case BT::kDateTime:
      // The whole part is the day and the fraction the share of a day: 2.25 gives day 2 and a
      // quarter of MSecsPerDay. An integer has no fraction and lands on time 0.
      if (n.is_float) {
        int32_t day = TruncToInt32(n.real);
        long double fraction = n.real - std::trunc(n.real);
        w.TimeStamp(day, static_cast<int32_t>(std::trunc(fraction * MSecsPerDay)));
      } else {
        w.TimeStamp(static_cast<int32_t>(n.bits), 0);
      }
      return;
    case BT::kLogical:
      // Any nonzero value is true, and so is NaN, because NaN compares unequal to 0.
      w.Logical(n.is_float ? n.real != 0 : n.bits != 0);
      return;
    default:
      Fail();
  }
}

void FromDate(const void* value, BT to, ConversionWriter& w) {
  int32_t d = LoadLE<int32_t>(value);
  if (IsStringType(to)) {
    // NoDate marks a missing date, so it becomes an empty text and never reaches the formatter.
    w.AnyText(to, d == NoDate ? std::string() : FormatDateText(d));
    return;
  }
  if (IsIntegerBaseType(to)) {
    w.LowBits(to, static_cast<uint64_t>(static_cast<int64_t>(d)));
    return;
  }
  switch (to) {
    case BT::kSingle:
    case BT::kFloat:
    case BT::kExtended:
    case BT::kCurrency: w.Real(to, d); return;
    case BT::kDate: w.Fixed(d); return;
    case BT::kTime: w.Fixed(static_cast<int32_t>(d % MSecsPerDay)); return;
    case BT::kDateTime: w.TimeStamp(d, 0); return;
    case BT::kLogical: w.Logical(d != NoDate); return;
    default: Fail();
  }
}

void FromTime(const void* value, BT to, ConversionWriter& w) {
  int32_t t = LoadLE<int32_t>(value);
  if (IsStringType(to)) {
    // Midnight is a time like any other: its text is 00:00:00, not an empty text (which a
    // typed value would turn into NULL).
    w.AnyText(to, FormatTimeText(t));
    return;
  }
  if (IsIntegerBaseType(to)) {
    w.LowBits(to, static_cast<uint64_t>(static_cast<int64_t>(t)));
    return;
  }
  switch (to) {
    case BT::kSingle:
    case BT::kFloat:
    case BT::kExtended:
    case BT::kCurrency: w.Real(to, t); return;
    case BT::kDate: w.Fixed(t); return;
    case BT::kTime: w.Fixed(t); return;
    // NoDate records that there is a time but no day; FromDateTime recognises that pair and prints
    // the time alone.
    case BT::kDateTime: w.TimeStamp(NoDate, t); return;
    case BT::kLogical: w.Logical(t != 0); return;
    default: Fail();
  }
}

void FromDateTime(const void* value, BT to, ConversionWriter& w) {
  // The two halves are loaded separately, day at offset 0 and milliseconds at offset 4, matching
  // ConversionWriter::TimeStamp.
  int32_t d = LoadLE<int32_t>(value);
  int32_t t = LoadLE<int32_t>(static_cast<const uint8_t*>(value) + 4);
  if (IsStringType(to)) {
    std::string text;
    // NoDate with time 0 is the wholly empty value and gives an empty text. NoDate with another
    // time prints just the time; otherwise both parts are printed.
    if (d == NoDate)
      text = t == 0 ? std::string() : FormatTimeText(t);  // a time without a date
    else
      text = FormatDateTimeText(d, t);
    w.AnyText(to, text);
    return;
  }
  if (IsIntegerBaseType(to)) {
    // An integer keeps the day number only; the time of day is dropped.
    w.LowBits(to, static_cast<uint64_t>(static_cast<int64_t>(d)));
    return;
  }
  // Days plus the fraction of a day, the inverse of the float case in FromNumber: day 2 with a
  // quarter of MSecsPerDay gives 2.25. NoDate counts as 0 days, so that a lone time yields its
  // plain fraction.
  long double real = (d == NoDate ? 0.0L : static_cast<long double>(d)) +
                     static_cast<long double>(t) / MSecsPerDay;
  switch (to) {
    case BT::kSingle:
    case BT::kFloat:
    case BT::kExtended: w.Real(to, real); return;
    // Rounded to four decimals by scaling: one and a third days become 13333.33, then 13333, then
    // 1.3333. nearbyint follows the current rounding mode, ties to even by default.
    case BT::kCurrency: w.Real(to, std::nearbyint(real * 10000.0L) / 10000.0L); return;
    case BT::kDate: w.Fixed(d); return;
    case BT::kTime: w.Fixed(t); return;
    case BT::kDateTime: w.TimeStamp(d, t); return;
    // False only for the wholly empty value, so a real date at midnight still counts as true.
    case BT::kLogical: w.Logical(!(d == NoDate && t == 0)); return;
    default: Fail();
  }
}

void FromLogical(const void* value, BT to, ConversionWriter& w) {
  int16_t raw = LoadLE<int16_t>(value);
  bool b = raw != 0;
  if (IsStringType(to)) {
    w.AnyText(to, b ? "True" : "False");
    return;
  }
  if (IsIntegerBaseType(to)) {
    // Integers get 1 for true, not the stored -1, in line with the floating targets below.
    w.LowBits(to, b ? 1 : 0);
    return;
  }
  switch (to) {
    case BT::kSingle:
    case BT::kFloat:
    case BT::kExtended: w.Real(to, b ? 1.0L : 0.0L); return;
    // The raw 16 bits are copied without normalising, so a true stored as 1 stays 1 instead of
    // becoming -1.
    case BT::kLogical: w.Fixed(raw); return;
    default: Fail();
  }
}

// Shared by the unsupported and failed cases, which differ only in the code. As it never returns,
// callers need no path after it.
[[noreturn]] void RaiseCast(Err code, BT from, BT to) {
  SdbRaiseFmt(code, "Cannot cast from '%s' to '%s'",
              {BaseFieldTypeName(from), BaseFieldTypeName(to)});
}

}  // namespace

// The range test guards the matrix index, since a code outside 1..24 would read outside the table.
TSDBBaseFieldType CommonBaseType(TSDBBaseFieldType a, TSDBBaseFieldType b, bool date_preference) {
  int ia = Code(a), ib = Code(b);
  if (ia < 1 || ia > 24 || ib < 1 || ib > 24) return BT::kUnknown;
  // Without the preference a text paired with a date type yields the text type. With it the date
  // type wins in either order, while all other pairs, two date types included, still go to the
  // matrix.
  if (date_preference) {
    if (IsStringType(a) && IsDateTimeBaseType(b)) return b;
    if (IsDateTimeBaseType(a) && IsStringType(b)) return a;
  }
  // Codes start at 1 and indexes at 0. Codes 5 and 9 read row 4, column 8 and give 6; swapping
  // them reads row 8, column 4 and also gives 6. An entry of 0 means that no common type exists.
  return static_cast<BT>(kCommonType[ia - 1][ib - 1]);
}

TSDBAdvancedFieldType CommonAdvancedType(TSDBAdvancedFieldType a, TSDBAdvancedFieldType b,
                                         bool date_preference) {
  BT base_a = AdvancedToBaseFieldType(a);
  BT base_b = AdvancedToBaseFieldType(b);
  BT common = CommonBaseType(base_a, base_b, date_preference);
  // Returning an operand's own type keeps its advanced type, which a trip through the base type
  // could lose. `a` is tested first, so it wins when both bases equal the common one.
  if (base_a == common) return a;
  if (base_b == common) return b;
  return BaseToAdvancedFieldType(common);
}

// Must agree with the cases of the From functions: a pair accepted here without a case there would
// end in Fail and be reported as kCastFailed instead of kCastUnsupported.
bool IsConversionSupported(TSDBBaseFieldType from, TSDBBaseFieldType to) {
  const int t = Code(to);
  const bool to_core = t >= 1 && t <= 14;  // texts and numbers
  switch (from) {
    case BT::kChar:
    case BT::kWideChar:
    case BT::kString:
    case BT::kWideString:
    case BT::kMemo:
      return (t >= 1 && t <= 18) || to == BT::kLogical || to == BT::kCurrency;
    case BT::kLogical:
      // A LOGICAL reaches neither the date types nor CURRENCY, and FromLogical has no case for
      // them.
      return to_core || to == BT::kLogical;
    case BT::kCurrency:
      return to_core || to == BT::kLogical || to == BT::kCurrency;
    default:
      if (Code(from) >= 5 && Code(from) <= 17)
        return (t >= 1 && t <= 17) || to == BT::kLogical || to == BT::kCurrency;
      return false;
  }
}

void ConvertValueInto(const void* value, int32_t size, TSDBBaseFieldType from,
                      TSDBBaseFieldType to, TSDBConvertedValue& out) {
  // Stands outside the try block; inside, the catch would turn kCastUnsupported into kCastFailed.
  if (!IsConversionSupported(from, to)) RaiseCast(Err::kCastUnsupported, from, to);
  try {
    // A null pointer is a failed cast, not a NULL value; callers have to deal with NULL before
    // converting.
    if (value == nullptr) Fail();
    const int32_t fixed = FixedSize(from);
    // Only a known size can be too small. A larger one is accepted and the extra bytes are
    // ignored, while -1 relies on the caller to supply the full width.
    if (fixed > 0 && size >= 0 && size < fixed) Fail();  // too few bytes for the type
    ConversionWriter w{out};
    if (IsStringType(from) || from == BT::kMemo)
      FromText(value, size, from, to, w);
    else if (from == BT::kDate)
      FromDate(value, to, w);
    else if (from == BT::kTime)
      FromTime(value, to, w);
    else if (from == BT::kDateTime)
      FromDateTime(value, to, w);
    else if (from == BT::kLogical)
      FromLogical(value, to, w);
    else
      FromNumber(value, from, to, w);
  } catch (...) {
    // Every exception ends here, range errors and failed allocations included, so the original
    // cause is lost. `out` is not reset and may still hold an earlier result.
    RaiseCast(Err::kCastFailed, from, to);
  }
}

void* ConvertValue(const void* value, int32_t size, TSDBBaseFieldType from, int32_t& out_size,
                   TSDBBaseFieldType to) {
  TSDBConvertedValue converted;
  // The conversion finishes before any block exists, so a cast error has no memory to give back.
  ConvertValueInto(value, size, from, to, converted);
  MemBlock block;
  try {
    block = MemBlock(converted.size());
  } catch (...) {
    RaiseCast(Err::kCastFailed, from, to);
  }
  std::memcpy(block.data(), converted.data(), static_cast<size_t>(converted.size()));
  // Set only on success; after a raise the caller's variable is unchanged.
  out_size = converted.size();
  // Release hands the block over to the caller; without it the MemBlock would still own the memory
  // when the function ends.
  return block.Release();
}

// The byte count is discarded, so the caller has to know it from the target type or find the
// terminator.
void* ConvertValueToNewMemory(const void* value, int32_t size, TSDBBaseFieldType from,
                              TSDBBaseFieldType to) {
  int32_t out_size;
  return ConvertValue(value, size, from, out_size, to);
}

long double ReadExtended(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  const uint64_t mantissa = LoadLE<uint64_t>(b);
  const uint16_t se = LoadLE<uint16_t>(b + 8);
  const bool negative = (se & 0x8000) != 0;
  const int exponent = se & 0x7FFF;
  long double v;
  if (exponent == 0x7FFF) {
    // The shift drops the explicit integer bit at the top. If no fraction bits remain the value is
    // an infinity, otherwise a NaN.
    v = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
  } else if (exponent == 0 && mantissa == 0) {
    v = 0.0L;
  } else {
    // value = mantissa * 2^(exponent - 16383 - 63); denormals have exponent 0 meaning -16382.
    const int e = (exponent == 0 ? 1 : exponent) - 16383 - 63;
    // The mantissa is read as a whole number, hence the extra 63 in the exponent. For 1.0 the
    // stored exponent is 16383 and the mantissa 2^63, so e is -63 and the product is 1.
    v = std::ldexp(static_cast<long double>(mantissa), e);
  }
  return negative ? -v : v;
}

void WriteExtended(long double value, void* p) {
  uint8_t* b = static_cast<uint8_t*>(p);
  uint64_t mantissa = 0;
  // signbit, unlike a comparison with 0, also sees the sign of negative zero. Zero takes none of
  // the branches below and is stored as this sign with all other bits clear.
  uint16_t se = std::signbit(value) ? 0x8000 : 0;
  if (std::isnan(value)) {
    se |= 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    se |= 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (value != 0) {
    int e;
    // frexp puts the value in [0.5, 1) while the format counts from [1, 2), hence the e - 1 below.
    // For 1.0, m is 0.5 and e is 1, giving a biased exponent of 16383.
    long double m = std::frexp(std::fabs(value), &e);  // m in [0.5, 1)
    int biased = e - 1 + 16383;
    if (biased <= 0) {  // denormal of the 80-bit format
      // Each step of `biased` below 1 shifts the mantissa one bit further right, which clears the
      // integer bit; bits pushed out at the bottom are truncated.
      mantissa = static_cast<uint64_t>(std::ldexp(m, 63 + biased));
      biased = 0;
    } else {
      // Scaling by 2^64 puts the leading one in the top bit, the explicit integer bit of this
      // format: 0.5 becomes 0x8000000000000000.
      mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    }
    se |= static_cast<uint16_t>(biased);
  }
  StoreLE<uint64_t>(b, mantissa);
  StoreLE<uint16_t>(b + 8, se);
}

}  // namespace sdb
