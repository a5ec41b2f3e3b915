// TSDBVariant: the engine's nullable typed value.
//
// One value of one base type, held in a memory-manager block in the layout of a record buffer
// (field_types.h).  It carries SQL parameters, constants and intermediate results, field
// defaults, CHECK bounds, key values and record field values.  A value keeps its declared
// type: assigning a value of another type converts it into the declared type
// (value_conversion.h); an untyped value (type kUnknown) takes the type of the first value
// assigned.  A typed value never holds empty text: assigning one leaves the value null.
//
// Stream form (field defaults and CHECK bounds of table metadata):
//   offset 0  1 byte   Type
//   offset 1  1 byte   NullFlag (0 present, else null; a null value ends here)
//   offset 2  4 bytes  Size, signed little-endian
//   offset 6  Size     data
// e.g. the INTEGER 5 is 07 00 04 00 00 00 05 00 00 00, a null untyped value 00 FF.
//
// Ownership: Data is either an owned memory-manager block (IsReference 0) or a borrowed buffer
// (IsReference 255) that must outlive the value's use of it.  A value belongs to one thread at
// a time.
//
// Errors: getters of a null value Err::kValueIsNull; conversions Err::kCastFailed /
// kCastUnsupported (see ConvertValue); the others at each operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/date_time.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/ole_variant.h"
#include "engine/storage/core/value_comparison.h"

namespace sdb {

class TStream;

class TSDBVariant {
 public:
  // A null value of `type` (kUnknown: untyped).
  explicit TSDBVariant(TSDBBaseFieldType type = TSDBBaseFieldType::kUnknown) : type_(type) {}
  // Frees owned data.  A damaged guard found here cannot be reported from a destructor and is
  // ignored (the block is released all the same).
  ~TSDBVariant() {
    DropFailure([&] { Clear(); });
  }
  TSDBVariant(const TSDBVariant&) = delete;
  TSDBVariant& operator=(const TSDBVariant&) = delete;

  TSDBBaseFieldType Type() const { return type_; }
  int32_t Size() const { return size_; }
  // The value's bytes; null when there are none.
  const void* Data() const { return data_; }
  uint8_t IsReference() const { return is_reference_; }
  uint8_t NullFlag() const { return null_flag_; }

  // Frees owned data; afterwards a null value of `type` without data.
  void Clear(TSDBBaseFieldType type = TSDBBaseFieldType::kUnknown);
  // Marks the value null; type and buffer stay.
  void SetNull() { null_flag_ = 255; }
  bool IsNull() const { return null_flag_ != 0 || data_ == nullptr; }
  // Raises Err::kValueIsNull when null.
  void CheckNotNull() const;
  // A null value just changes type; a present one is cast, and becomes a null of the new type
  // when the cast fails (the failure is swallowed).
  void SetDataType(TSDBBaseFieldType type);
  // Takes source's type, size and null flag; with `copy` an owned copy of its bytes, without
  // a borrowed pointer to source's buffer.
  void Assign(const TSDBVariant& source, bool copy);
  // Takes `size` bytes of a value of `type`: copied (the owned buffer reused when it has that
  // size) or borrowed.  Raises Err::kAllocateZeroBytes for a copy of 0 bytes.
  void SetData(const void* buffer, int32_t size, TSDBBaseFieldType type, bool copy);
  // Copies Size bytes into `buffer`; false when null or a text of Size <= 1.  Raises
  // Err::kBufferSizeExceeded when buffer_size is not -1 and smaller than Size.
  bool GetData(void* buffer, int32_t buffer_size) const;

  // Stream form above; short transfers raise Err::kValueWrite... / kValueRead... (type, null
  // flag, size, data).  Loading first clears the value; a present value whose size cannot be
  // that of its type, or is longer than the rest of the stream, or a text without its
  // terminator, raises Err::kValueReadSize (size) or kValueReadData (data) without allocating.
  void SaveToStream(TStream& stream) const;
  void LoadFromStream(TStream& stream);

  bool IsNumeric() const { return IsNumericBaseType(type_); }
  bool IsString() const { return IsStringType(type_); }
  bool IsWideString() const { return IsWideBaseType(type_); }
  bool IsBlob() const { return IsBlobBaseType(type_); }
  bool IsDateTime() const { return IsDateTimeBaseType(type_); }
  // Characters of a text value as its Size tells (Size - 1, or Size / 2 - 1 for wide texts);
  // -1 for a null value or another type.
  int32_t GetStringLength() const;

  // Typed setters: the value is converted into the declared type (Err::kCastFailed /
  // kCastUnsupported when it cannot be, leaving the value null); an untyped value takes the
  // setter's type.
  void SetAsShortInt(int8_t v) { SetFixed(v, TSDBBaseFieldType::kShortInt); }
  void SetAsSmallInt(int16_t v) { SetFixed(v, TSDBBaseFieldType::kSmallInt); }
  void SetAsInteger(int32_t v) { SetFixed(v, TSDBBaseFieldType::kInteger); }
  void SetAsLargeInt(int64_t v) { SetFixed(v, TSDBBaseFieldType::kLargeInt); }
  void SetAsByte(uint8_t v) { SetFixed(v, TSDBBaseFieldType::kByte); }
  void SetAsWord(uint16_t v) { SetFixed(v, TSDBBaseFieldType::kWord); }
  void SetAsCardinal(uint32_t v) { SetFixed(v, TSDBBaseFieldType::kCardinal); }
  void SetAsString(std::string_view v);
  void SetAsWideString(std::u16string_view v);
  void SetAsSingle(float v) { SetFixed(v, TSDBBaseFieldType::kSingle); }
  void SetAsDouble(double v) { SetFixed(v, TSDBBaseFieldType::kFloat); }
  void SetAsExtended(long double v);
  void SetAsDateNumber(int32_t v) { SetFixed(v, TSDBBaseFieldType::kDate); }
  void SetAsDate(double v);  // platform date-time
  void SetAsTimeNumber(int32_t v) { SetFixed(v, TSDBBaseFieldType::kTime); }
  void SetAsTime(double v);  // the time of day of a platform date-time
  void SetAsTimeStamp(TSDBTimeStamp v);
  // A platform date-time; the stored time is the time of day (0 to 86 399 999) also before
  // 1899-12-30, where the platform's fraction counts back (-1.25 is 1899-12-29 06:00).
  void SetAsDateTime(double v);
  void SetAsBoolean(bool v) { SetFixed(static_cast<int16_t>(v ? -1 : 0), TSDBBaseFieldType::kLogical); }
  void SetAsCurrency(double v) { SetFixed(v, TSDBBaseFieldType::kCurrency); }

  // Typed getters: Err::kValueIsNull when null; other types are converted (Err::kCastFailed /
  // kCastUnsupported).
  int8_t GetAsShortInt() const { return GetFixed<int8_t>(TSDBBaseFieldType::kShortInt); }
  int16_t GetAsSmallInt() const { return GetFixed<int16_t>(TSDBBaseFieldType::kSmallInt); }
  int32_t GetAsInteger() const { return GetFixed<int32_t>(TSDBBaseFieldType::kInteger); }
  int64_t GetAsLargeInt() const { return GetFixed<int64_t>(TSDBBaseFieldType::kLargeInt); }
  uint8_t GetAsByte() const { return GetFixed<uint8_t>(TSDBBaseFieldType::kByte); }
  uint16_t GetAsWord() const { return GetFixed<uint16_t>(TSDBBaseFieldType::kWord); }
  uint32_t GetAsCardinal() const { return GetFixed<uint32_t>(TSDBBaseFieldType::kCardinal); }
  std::string GetAsString() const;
  // The text of a non-null kString value where it lies (GetAsString without the copy), valid
  // while the value is unchanged.  Only for kString: other types are converted by GetAsString.
  std::string_view StringView() const;
  std::u16string GetAsWideString() const;
  float GetAsSingle() const { return GetFixed<float>(TSDBBaseFieldType::kSingle); }
  double GetAsDouble() const { return GetFixed<double>(TSDBBaseFieldType::kFloat); }
  long double GetAsExtended() const;
  int32_t GetAsDateNumber() const { return GetFixed<int32_t>(TSDBBaseFieldType::kDate); }
  double GetAsDate() const;
  int32_t GetAsTimeNumber() const { return GetFixed<int32_t>(TSDBBaseFieldType::kTime); }
  double GetAsTime() const;
  TSDBTimeStamp GetAsTimeStamp() const;
  double GetAsDateTime() const;
  bool GetAsBoolean() const { return GetFixed<int16_t>(TSDBBaseFieldType::kLogical) != 0; }
  double GetAsCurrency() const { return GetFixed<double>(TSDBBaseFieldType::kCurrency); }

  // The common setter: `value` is the text (texts, read to its terminator or `size` bytes)
  // or the bytes of a value of `value_type`; it may lie in this value's own buffer.  An owned
  // buffer is overwritten in place when the value keeps a fixed-size type.
  void SetTypedValue(const void* value, int32_t size, TSDBBaseFieldType value_type);
  // The common getter for fixed-size results: `size` bytes of a value of `result_type`.
  void GetTypedValue(void* result, int32_t size, TSDBBaseFieldType result_type) const;

  // Converts the held value in place (Err::kCastFailed / kCastUnsupported; a null value just
  // changes type).  MEMO to STRING appends a terminator to the bytes.
  void CastTo(TSDBBaseFieldType type);

  // Platform variants.  SetAsVariant raises Err::kSetVariantUnsupported for kinds without a
  // mapping; GetAsVariant raises Err::kGetVariantUnsupported for MEMO, WIDEMEMO, BYTES, VARBYTES
  // and an untyped value.  A BLOB is handed over as an 8-bit string of its bytes.
  void SetAsVariant(const OleVariant& v);
  OleVariant GetAsVariant() const;

  // Arithmetic in place; `other` is unchanged.  A null operand makes the result null, except that
  // NULL + x is x and text + NULL keeps the text.  Operands are first cast to CommonBaseType(self,
  // other, off) (Err::kCastUnsupported when there is none).  Integers wrap to their width; floating
  // results that are infinite or not a number raise EOverflow / EInvalidOp (arithmetic_error.h) and
  // are never stored; day numbers that leave 32 bits raise EIntOverflow.  Divide wraps every
  // arithmetic failure, division by zero and the most negative integer divided by -1 included, as
  // Err::kDivisionError.
  // Non-numeric types: Err::kNegateNotNumeric, kAddNotNumeric, kMultiplyNotNumeric,
  // kDivideNotNumeric.
  void Negate();
  void Add(const TSDBVariant& other);
  void Multiply(const TSDBVariant& other);
  void Divide(const TSDBVariant& other);

  // CompareTypedValues of the two values (value_comparison.h).  `partial` compares texts only
  // as far as the shorter one goes.  Without keep_null_codes NULL sorts first and equals NULL
  // (kCompareFirstNull, kCompareSecondNull, kCompareBothNull become kCompareLess,
  // kCompareGreater, kCompareEqual).
  TSDBCompareResult Compare(const TSDBVariant& other, bool keep_null_codes, bool ignore_case,
                            bool partial) const;

 private:
  template <typename T>
  void SetFixed(T v, TSDBBaseFieldType value_type) {
    SetTypedValue(&v, sizeof v, value_type);
  }
  template <typename T>
  T GetFixed(TSDBBaseFieldType result_type) const {
    T v;
    GetTypedValue(&v, sizeof v, result_type);
    return v;
  }
  // Takes an owned block of `size` bytes as the value's data (type unchanged, not null).
  void TakeBlock(void* block, int32_t size);

  TSDBBaseFieldType type_ = TSDBBaseFieldType::kUnknown;
  int32_t size_ = 0;
  void* data_ = nullptr;
  uint8_t is_reference_ = 0;
  uint8_t null_flag_ = 255;
};

}  // namespace sdb
