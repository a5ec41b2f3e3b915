/*
 * Converts one dataset field between its stored value form and text, numbers, booleans and dates.
 * The value type and its byte size steer the conversions: they follow the declared type until Bind
 * puts the column's type in its place. Getters and setters exchange a buffer in that form with the
 * dataset, while large values travel through blob streams. Pairs of types without a direct
 * conversion go through text. The typed getters turn null into zero, false or empty text, so a
 * caller who must tell null apart needs IsNull or Value.
 */
#include "engine/access/field.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/access/database_error.h"
#include "engine/access/dataset_base.h"
#include "engine/platform/codepage.h"
#include "engine/storage/core/date_time.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

namespace {

using BT = TSDBBaseFieldType;

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3". The text therefore
// need not parse back to exactly the same double.
std::string FormatFloat(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

// A time skips the date part and a date skips the time part; kDateTime writes both, even at
// midnight. A number that DecodeDate refuses is shown as a plain number instead of failing.
std::string FormatDateTime(BT t, double v) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  char buffer[64];
  std::string text;
  if (t != BT::kTime) {
    if (!DecodeDate(v, year, month, day)) return FormatFloat(v);
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    text = buffer;
  }
  if (t != BT::kDate) {
    DecodeTimeNumber(DateTimeToTimeNumber(v), hour, minute, second, msec);
    if (msec != 0)
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", hour, minute, second, msec);
    else
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hour, minute, second);
    if (!text.empty()) text += ' ';
    text += buffer;
  }
  return text;
}

// "yyyy-mm-dd", "hh:nn:ss[.zzz]" or both separated by a blank; false when the text is none.
bool ParseDateTime(std::string_view text, double& value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  const std::string s(text);
  double date = 0, time = 0;
  size_t pos = 0;
  bool any = false;
  int used = 0;
  // The %n count is stored only when the whole pattern matched, and tells where the time part may
  // begin: 10 for "2024-01-05", then 11 after the blank is skipped.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) == 3) {
    if (!TryEncodeDate(year, month, day, date)) return false;
    pos = static_cast<size_t>(used);
    while (pos < s.size() && s[pos] == ' ') ++pos;
    any = true;
  }
  if (pos < s.size()) {
    used = 0;
    const int n =
        std::sscanf(s.c_str() + pos, "%2d:%2d:%2d.%3d%n", &hour, &minute, &second, &msec, &used);
    // Without milliseconds the first pattern stops early and leaves no usable length, so the text
    // is scanned again with the shorter pattern.
    if (n < 4) {
      msec = 0;
      used = 0;
      if (std::sscanf(s.c_str() + pos, "%2d:%2d:%2d%n", &hour, &minute, &second, &used) != 3)
        return false;
    }
    // The time must reach the end of the text, so "10:20:30x" is refused.
    if (pos + static_cast<size_t>(used) != s.size()) return false;
    int32_t number = 0;
    if (!TryEncodeTimeNumber(hour, minute, second, msec, number)) return false;
    time = TimeNumberToDateTime(number);
    any = true;
  }
  if (!any) return false;
  // The time of day extends the number away from zero. For day -1 at 06:00 the result is -1.25;
  // plain addition would give -0.75, which has another whole part.
  value = date < 0 ? date - time : date + time;
  return true;
}

bool ParseInteger(std::string_view text, int64_t& value) {
  const std::string s(text);
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno but never resets it, so an old error would otherwise
  // reject a good number. Leading blanks pass, while anything after the digits makes the text
  // invalid.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end == s.c_str() || *end != '\0') return false;
  value = v;
  return true;
}

bool ParseFloat(std::string_view text, double& value) {
  const std::string s(text);
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The finite test refuses "inf" and "nan" as well as numbers too large for a double, which
  // strtod returns as infinity.
  if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string_view TypeWord(BT t) {
  if (IsIntegerBaseType(t)) return "integer";
  if (IsFloatBaseType(t)) return "floating point";
  if (t == BT::kLogical) return "boolean";
  return "date and time";
}

}  // namespace

// Bytes of one value in the buffer exchanged with the dataset. Texts include a terminator: size 10
// takes 11 bytes narrow and 22 wide. BYTES and VARBYTES have none. Types not listed, large values
// among them, give 0 because they have no fixed buffer.
int32_t FieldDataSize(TSDBBaseFieldType t, int32_t size) {
  switch (t) {
    case BT::kChar:
    case BT::kString:
      return size + 1;
    case BT::kWideChar:
    case BT::kWideString:
      return (size + 1) * 2;
    case BT::kByte:
      return 1;
    case BT::kShortInt:
    case BT::kSmallInt:
    case BT::kWord:
    case BT::kLogical:
      return 2;
    case BT::kInteger:
      return 4;
    // These integer types share a 64-bit slot, and the float and date types a double, whatever
    // their precision in the column. The readers and writers below pick the matching member of
    // Fixed, so both must change together.
    case BT::kLargeInt:
    case BT::kCardinal:
    case BT::kSingle:
    case BT::kFloat:
    case BT::kExtended:
    case BT::kCurrency:
    case BT::kDate:
    case BT::kTime:
    case BT::kDateTime:
      return 8;
    case BT::kBytes:
    case BT::kVarBytes:
      return size;
    default:
      return 0;
  }
}

// The form a field uses while it is not bound to a column. Several framework types fold into one:
// GUIDs are narrow text, autoincrement is a plain integer and both BCD types are doubles. An
// unlisted type becomes kUnknown, whose data size is 0.
TSDBBaseFieldType FieldTypeToValueType(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftGuid:
      return BT::kString;
    case TFieldType::ftWideString:
      return BT::kWideString;
    case TFieldType::ftSmallint:
      return BT::kSmallInt;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return BT::kInteger;
    case TFieldType::ftWord:
      return BT::kWord;
    case TFieldType::ftLargeint:
      return BT::kLargeInt;
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
      return BT::kFloat;
    case TFieldType::ftCurrency:
      return BT::kCurrency;
    case TFieldType::ftBoolean:
      return BT::kLogical;
    case TFieldType::ftDate:
      return BT::kDate;
    case TFieldType::ftTime:
      return BT::kTime;
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
      return BT::kDateTime;
    case TFieldType::ftBytes:
      return BT::kBytes;
    case TFieldType::ftVarBytes:
      return BT::kVarBytes;
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
      return BT::kMemo;
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
      return BT::kBlob;
    default:
      return BT::kUnknown;
  }
}

TSDBField::TSDBField(TSDBDataSetBase& dataset, std::string name, TFieldType type, int32_t size,
                     TFieldKind kind)
    : dataset_(dataset), name_(std::move(name)), type_(type), size_(size), kind_(kind) {
  ComputeValueType();
}

void TSDBField::ComputeValueType() {
  value_type_ = FieldTypeToValueType(type_);
  data_size_ = FieldDataSize(value_type_, size_);
}

// Drops the column's type again, so that the form depends on the declaration alone, as after
// construction.
void TSDBField::Unbind() {
  field_no_ = 0;
  ComputeValueType();
}

// The column's type may be one that FieldTypeToValueType never returns, such as kWideMemo or
// kByte, so the size must be computed from the type given here.
void TSDBField::Bind(int32_t field_no, TSDBBaseFieldType value_type) {
  field_no_ = field_no;
  value_type_ = value_type;
  // A persistent field may be declared narrower than its column; the value is cut to it.
  data_size_ = FieldDataSize(value_type_, size_);
}

// --- Reading ----------------------------------------------------------------------------------------

bool TSDBField::GetData(void* buffer) const { return dataset_.GetFieldData(*this, buffer); }

// A null buffer asks the dataset only whether there is a value, without copying it.
bool TSDBField::IsNull() const {
  if (IsBlob()) return !dataset_.GetFieldData(*this, nullptr);
  return !GetData(nullptr);
}

namespace {
// One fixed-size value of the data form.
union Fixed {
  // As the first member, this array is what "Fixed v{}" initialises, so all 16 bytes start at zero
  // whichever member is read later.
  uint8_t bytes[16];
  int16_t i16;
  uint16_t u16;
  int32_t i32;
  int64_t i64;
  double d;
};
}  // namespace

std::string TSDBField::ReadBlob() const {
  // The const_cast is needed because the same call also opens streams for writing; here the stream
  // is opened for reading only. No stream gives empty bytes.
  std::unique_ptr<TSDBStream> stream = dataset_.CreateBlobStream(
      const_cast<TSDBField&>(*this), TBlobStreamMode::bmRead);
  std::string bytes;
  if (!stream) return bytes;
  const int64_t size = stream->Size();
  bytes.resize(static_cast<size_t>(size));
  stream->SetPosition(0);
  // Trims the result to what was really read, so a short read leaves no zero bytes at the end.
  if (size > 0) bytes.resize(static_cast<size_t>(stream->Read(bytes.data(), static_cast<int32_t>(size))));
  return bytes;
}

std::string TSDBField::AsString() const {
  if (IsBlob()) {
    std::string bytes = ReadBlob();
    // Wide memo bytes are taken as UTF-16 units, two bytes each; an odd last byte is dropped.
    if (value_type_ == BT::kWideMemo)
      return platform::Utf16ToCp874(std::u16string_view(
          reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2));
    return bytes;
  }
  if (IsNarrowBaseType(value_type_) || value_type_ == BT::kBytes || value_type_ == BT::kVarBytes) {
    // A short value is read on the stack and the text made at its length: a code or a name
    // then fits the string's own room, with no allocation per value read.
    constexpr int32_t kShort = 64;
    if (data_size_ > 0 && data_size_ <= kShort) {
      char bytes[kShort] = {};
      if (!GetData(bytes)) return {};
      const size_t size = static_cast<size_t>(data_size_);
      // Text ends at its terminator, or at the data size if there is none. BYTES and VARBYTES keep
      // their full length, since a zero byte is data there.
      return std::string(bytes, IsNarrowBaseType(value_type_) ? strnlen(bytes, size) : size);
    }
    std::string text(static_cast<size_t>(data_size_), '\0');
    if (!GetData(text.data())) return {};
    if (IsNarrowBaseType(value_type_)) text.resize(std::strlen(text.c_str()));
    return text;
  }
  // AsString calls AsWideString only for wide types and AsWideString calls back only for the
  // others, so the two cannot loop.
  if (IsWideBaseType(value_type_)) return platform::Utf16ToCp874(AsWideString());
  Fixed v{};
  if (!GetData(v.bytes)) return {};
  switch (value_type_) {
    case BT::kLogical:
      return v.i16 != 0 ? "True" : "False";
    case BT::kDate:
    case BT::kTime:
    case BT::kDateTime:
      return FormatDateTime(value_type_, v.d);
    default:
      break;
  }
  if (IsFloatBaseType(value_type_)) return FormatFloat(v.d);
  return std::to_string(AsLargeInt());
}

// The buffer has room for the terminator too: size 10 gives 22 bytes, or 11 units. The text is
// then cut at its first zero unit.
std::u16string TSDBField::AsWideString() const {
  if (!IsWideBaseType(value_type_)) return platform::Cp874ToUtf16(AsString());
  std::u16string text(static_cast<size_t>(data_size_ / 2), u'\0');
  if (!GetData(text.data())) return {};
  size_t length = 0;
  while (length < text.size() && text[length] != u'\0') ++length;
  text.resize(length);
  return text;
}

// Null and empty text give 0. Integers are read directly, floats and dates are rounded, and other
// types must hold text that is a whole number, or the call raises.
int64_t TSDBField::AsLargeInt() const {
  if (IsIntegerBaseType(value_type_)) {
    Fixed v{};
    if (!GetData(v.bytes)) return 0;
    switch (value_type_) {
      case BT::kByte:
        return v.bytes[0];
      case BT::kShortInt:
      case BT::kSmallInt:
        return v.i16;
      case BT::kWord:
        return v.u16;
      case BT::kInteger:
        return v.i32;
      default:
        return v.i64;
    }
  }
  if (IsFloatBaseType(value_type_) || value_type_ == BT::kLogical || IsDateTimeBaseType(value_type_)) {
    // Goes through AsBoolean because true is stored as -1 but must read as 1.
    if (value_type_ == BT::kLogical) return AsBoolean() ? 1 : 0;
    const double d = AsFloat();
    // The limit lies just under 2^63, about 9.22e18, so llround cannot overflow. Written as a
    // negated "less than", the test also catches NaN, which fails every comparison.
    if (!(std::fabs(d) < 9.2e18)) RaiseInvalid(FormatFloat(d), "integer");
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int64_t>(std::llround(d));
  }
  const std::string text = AsString();
  if (text.empty()) return 0;
  int64_t value = 0;
  if (!ParseInteger(text, value)) RaiseInvalid(text, "integer");
  return value;
}

// Reads the full 64-bit value first, so that 3000000000 raises instead of wrapping to a negative
// number.
int32_t TSDBField::AsInteger() const {
  const int64_t value = AsLargeInt();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    RaiseInvalid(std::to_string(value), "integer");
  return static_cast<int32_t>(value);
}

double TSDBField::AsFloat() const {
  if (IsFloatBaseType(value_type_) || IsDateTimeBaseType(value_type_)) {
    Fixed v{};
    if (!GetData(v.bytes)) return 0;
    return v.d;
  }
  // Large integers lose precision here: above 2^53 a double can no longer hold each whole number.
  if (IsIntegerBaseType(value_type_) || value_type_ == BT::kLogical)
    return static_cast<double>(value_type_ == BT::kLogical ? (AsBoolean() ? 1 : 0) : AsLargeInt());
  const std::string text = AsString();
  if (text.empty()) return 0;
  double value = 0;
  if (!ParseFloat(text, value)) RaiseInvalid(text, "floating point");
  return value;
}

bool TSDBField::AsBoolean() const {
  if (value_type_ == BT::kLogical) {
    Fixed v{};
    return GetData(v.bytes) && v.i16 != 0;
  }
  if (IsIntegerBaseType(value_type_) || IsFloatBaseType(value_type_)) return AsFloat() != 0;
  const std::string text = AsString();
  if (text.empty()) return false;
  // Only these spellings count. Other text, such as "Yes" or "TRUE " with a blank, raises.
  if (text == "True" || text == "TRUE" || text == "true" || text == "T" || text == "1") return true;
  if (text == "False" || text == "FALSE" || text == "false" || text == "F" || text == "0")
    return false;
  RaiseInvalid(text, "boolean");
}

// Dates and floats hand over their number as it is. Any other type is parsed from its text, so a
// nonempty integer field raises because its digits form no date.
double TSDBField::AsDateTime() const {
  if (IsDateTimeBaseType(value_type_) || IsFloatBaseType(value_type_)) return AsFloat();
  const std::string text = AsString();
  if (text.empty()) return 0;
  double value = 0;
  if (!ParseDateTime(text, value)) RaiseInvalid(text, "date and time");
  return value;
}

TSDBValue TSDBField::Value() const {
  // Null must be tested first, since the getters below would turn it into 0, false or empty text.
  if (IsNull()) return {};
  if (IsIntegerBaseType(value_type_)) return TSDBValue(AsLargeInt());
  if (IsFloatBaseType(value_type_)) return TSDBValue(AsFloat());
  if (value_type_ == BT::kLogical) return TSDBValue(AsBoolean());
  // Wrapped as a date so that SetValue later sends it to SetAsDateTime and not to SetAsFloat.
  if (IsDateTimeBaseType(value_type_)) return TSDBValue::DateTime(AsFloat());
  if (IsWideBaseType(value_type_)) return TSDBValue(AsWideString());
  return TSDBValue(AsString());
}

// --- Writing ----------------------------------------------------------------------------------------

void TSDBField::SetData(const void* buffer) { dataset_.SetFieldData(*this, buffer); }

// A large value is cleared by opening its write stream and writing nothing; other fields take a
// null buffer as null.
void TSDBField::Clear() {
  if (IsBlob()) {
    WriteBlob({});
    return;
  }
  SetData(nullptr);
}

void TSDBField::RaiseInvalid(std::string_view text, std::string_view type_name) const {
  DatabaseErrorFmt(dbtext::kInvalidValue, {text, type_name, DisplayName()});
}

// Must run before the value is narrowed: a cast alone would turn 300 into 44 in a byte field.
void TSDBField::CheckRange(int64_t value) const {
  const auto [low, high] = IntegerBaseTypeRange(value_type_);
  if (value < low || value > high)
    DatabaseErrorFmt(dbtext::kFieldRangeError,
                     {std::to_string(value), DisplayName(), std::to_string(low),
                      std::to_string(high)});
}

void TSDBField::WriteBlob(std::string_view bytes) {
  std::unique_ptr<TSDBStream> stream = dataset_.CreateBlobStream(*this, TBlobStreamMode::bmWrite);
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Empty text is stored as null, so the two cannot be told apart afterwards in a text field.
void TSDBField::WriteText(std::string_view text) {
  if (text.empty()) {
    SetData(nullptr);
    return;
  }
  if (IsWideBaseType(value_type_)) {
    SetAsWideString(platform::Cp874ToUtf16(text));
    return;
  }
  std::string buffer(static_cast<size_t>(data_size_), '\0');
  // Copies at most Size bytes into a zeroed buffer one byte longer, so a terminator remains:
  // "abcdefg" in a field of size 5 becomes "abcde". The code page has one byte per character, so
  // the cut splits none.
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), static_cast<size_t>(size_)));
  SetData(buffer.data());
}

void TSDBField::SetAsString(std::string_view value) {
  if (IsBlob()) {
    if (value_type_ == BT::kWideMemo) {
      const std::u16string wide = platform::Cp874ToUtf16(value);
      WriteBlob(std::string_view(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
    } else {
      WriteBlob(value);
    }
    return;
  }
  if (IsNarrowBaseType(value_type_) || IsWideBaseType(value_type_) || value_type_ == BT::kBytes ||
      value_type_ == BT::kVarBytes) {
    if (value_type_ == BT::kBytes || value_type_ == BT::kVarBytes) {
      if (value.empty()) return SetData(nullptr);
      std::string buffer(static_cast<size_t>(data_size_), '\0');
      // Shorter values are padded with zero bytes up to the field's size, and longer ones are cut.
      std::memcpy(buffer.data(), value.data(), std::min(value.size(), buffer.size()));
      return SetData(buffer.data());
    }
    return WriteText(value);
  }
  // From here on the field is a number, boolean or date, where empty text means null and not an
  // error.
  if (value.empty()) return SetData(nullptr);
  if (IsIntegerBaseType(value_type_)) {
    int64_t v = 0;
    if (!ParseInteger(value, v)) RaiseInvalid(value, "integer");
    // Goes through SetAsLargeInt to get its range check and the narrowing to the column's width.
    return SetAsLargeInt(v);
  }
  if (IsFloatBaseType(value_type_)) {
    double v = 0;
    if (!ParseFloat(value, v)) RaiseInvalid(value, "floating point");
    return SetAsFloat(v);
  }
  if (value_type_ == BT::kLogical) {
    if (value == "True" || value == "TRUE" || value == "true" || value == "T" || value == "1")
      return SetAsBoolean(true);
    if (value == "False" || value == "FALSE" || value == "false" || value == "F" || value == "0")
      return SetAsBoolean(false);
    RaiseInvalid(value, "boolean");
  }
  double v = 0;
  if (!ParseDateTime(value, v)) RaiseInvalid(value, TypeWord(value_type_));
  SetAsDateTime(v);
}

void TSDBField::SetAsWideString(std::u16string_view value) {
  if (!IsWideBaseType(value_type_)) return SetAsString(platform::Utf16ToCp874(value));
  if (value.empty()) return SetData(nullptr);
  std::u16string buffer(static_cast<size_t>(data_size_ / 2), u'\0');
  // The limit is Size units, one less than the buffer holds, which keeps the last unit zero as
  // terminator.
  std::memcpy(buffer.data(), value.data(),
              std::min(value.size(), static_cast<size_t>(size_)) * sizeof(char16_t));
  SetData(buffer.data());
}

void TSDBField::SetAsLargeInt(int64_t value) {
  if (IsIntegerBaseType(value_type_)) {
    CheckRange(value);
    Fixed v{};
    switch (value_type_) {
      case BT::kByte:
        v.bytes[0] = static_cast<uint8_t>(value);
        break;
      case BT::kShortInt:
      case BT::kSmallInt:
        v.i16 = static_cast<int16_t>(value);
        break;
      case BT::kWord:
        v.u16 = static_cast<uint16_t>(value);
        break;
      case BT::kInteger:
        v.i32 = static_cast<int32_t>(value);
        break;
      default:
        v.i64 = value;
    }
    return SetData(v.bytes);
  }
  // A date field takes the integer as its day number, with no time of day.
  if (IsFloatBaseType(value_type_) || IsDateTimeBaseType(value_type_))
    return SetAsFloat(static_cast<double>(value));
  if (value_type_ == BT::kLogical) return SetAsBoolean(value != 0);
  SetAsString(std::to_string(value));
}

void TSDBField::SetAsFloat(double value) {
  if (IsFloatBaseType(value_type_) || IsDateTimeBaseType(value_type_)) {
    Fixed v{};
    v.d = value;
    return SetData(v.bytes);
  }
  if (IsIntegerBaseType(value_type_)) {
    if (!(std::fabs(value) < 9.2e18)) RaiseInvalid(FormatFloat(value), "integer");
    // Rounds first and checks the range afterwards, so a value just over the upper bound is
    // accepted if it rounds down to it.
    return SetAsLargeInt(static_cast<int64_t>(std::llround(value)));
  }
  if (value_type_ == BT::kLogical) return SetAsBoolean(value != 0);
  SetAsString(FormatFloat(value));
}

void TSDBField::SetAsBoolean(bool value) {
  if (value_type_ == BT::kLogical) {
    Fixed v{};
    // True sets all 16 bits. Readers test for nonzero, so a stored 1 would count as true as well.
    v.i16 = value ? -1 : 0;
    return SetData(v.bytes);
  }
  if (IsIntegerBaseType(value_type_) || IsFloatBaseType(value_type_)) return SetAsLargeInt(value ? 1 : 0);
  // A text field of size 1 keeps just "T" or "F", which AsBoolean still accepts. A date field
  // raises, as neither word is a date.
  SetAsString(value ? "True" : "False");
}

void TSDBField::SetAsDateTime(double value) {
  if (IsDateTimeBaseType(value_type_) || IsFloatBaseType(value_type_)) return SetAsFloat(value);
  // The text carries date and time, as in "2024-01-05 00:00:00"; a text field of size 10 keeps
  // only the date.
  SetAsString(FormatDateTime(BT::kDateTime, value));
}

void TSDBField::SetValue(const TSDBValue& value) {
  switch (value.kind()) {
    case TSDBValue::Kind::kNull:
      return Clear();
    case TSDBValue::Kind::kInteger:
      return SetAsLargeInt(value.AsInteger());
    case TSDBValue::Kind::kFloat:
      return SetAsFloat(value.AsFloat());
    case TSDBValue::Kind::kBoolean:
      return SetAsBoolean(value.AsBoolean());
    case TSDBValue::Kind::kText:
      return SetAsString(value.AsString());
    case TSDBValue::Kind::kWideText:
      return SetAsWideString(value.AsWideString());
    case TSDBValue::Kind::kDateTime:
      return SetAsDateTime(value.AsDateTime());
  }
}

}  // namespace sdb
