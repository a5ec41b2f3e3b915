/*
 * Implements a cell that holds one typed value as raw bytes, in a buffer it either owns or
 * borrows. The setters shown here feed SetTypedValue, which converts the input to the type the
 * cell already has, while fixed-size getters such as GetAsTimeStamp read through GetTypedValue,
 * which converts on the way out and raises on null. Arithmetic casts the left operand to the
 * common type of both, computes there and stores the result through the same setters. Input may
 * point into the cell's own buffer, so copying steps finish the new bytes before they free the old
 * ones.
 */
#include "engine/storage/core/sdb_variant.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>

#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"
#include "engine/storage/core/value_conversion.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

namespace {

using BT = TSDBBaseFieldType;

// Bytes of text at `value` before its terminator, never more than `size` bytes (-1: unbounded).
size_t TextBytes(const void* value, int32_t size, bool wide) {
  const uint8_t* p = static_cast<const uint8_t*>(value);
  if (!wide) {
    if (size < 0) return std::strlen(reinterpret_cast<const char*>(p));
    const void* zero = std::memchr(p, 0, static_cast<size_t>(size));
    return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p)
                : static_cast<size_t>(size);
  }
  // Wide text is measured in whole 16-bit units: an odd last byte is not counted, and only a pair
  // of zero bytes ends the text.
  size_t limit = size < 0 ? SIZE_MAX : static_cast<size_t>(size) / 2;
  size_t n = 0;
  while (n < limit && (p[n * 2] != 0 || p[n * 2 + 1] != 0)) ++n;
  return n * 2;
}

// Bytes that a value of the type occupies. 0 marks a type without a fixed size, for which
// LoadFromStream skips the size match. kExtended takes 10 bytes, the form WriteExtended makes,
// whatever a long double takes in memory.
int32_t FixedSizeOf(BT t) {
  switch (t) {
    case BT::kShortInt:
    case BT::kByte: return 1;
    case BT::kSmallInt:
    case BT::kWord:
    case BT::kLogical: return 2;
    case BT::kInteger:
    case BT::kCardinal:
    case BT::kSingle:
    case BT::kDate:
    case BT::kTime: return 4;
    case BT::kLargeInt:
    case BT::kFloat:
    case BT::kDateTime:
    case BT::kCurrency: return 8;
    case BT::kExtended: return 10;
    default: return 0;
  }
}

// An integer value of `v` (read in `type`) as 64 bits: signed types sign-extended, unsigned
// zero-extended.
uint64_t IntegerBits(const TSDBVariant& v, BT type) {
  switch (type) {
    case BT::kShortInt: return static_cast<uint64_t>(static_cast<int64_t>(v.GetAsShortInt()));
    case BT::kSmallInt: return static_cast<uint64_t>(static_cast<int64_t>(v.GetAsSmallInt()));
    case BT::kInteger: return static_cast<uint64_t>(static_cast<int64_t>(v.GetAsInteger()));
    case BT::kLargeInt: return static_cast<uint64_t>(v.GetAsLargeInt());
    case BT::kByte: return v.GetAsByte();
    case BT::kWord: return v.GetAsWord();
    default: return v.GetAsCardinal();
  }
}

// The reverse of IntegerBits. Only the low bits of the type's width are kept, so results wrap:
// kByte values 200 and 100 add up to 300 and are stored as 44.
void StoreIntegerBits(TSDBVariant& v, BT type, uint64_t bits) {
  switch (type) {
    case BT::kShortInt: v.SetAsShortInt(static_cast<int8_t>(bits)); break;
    case BT::kSmallInt: v.SetAsSmallInt(static_cast<int16_t>(bits)); break;
    case BT::kInteger: v.SetAsInteger(static_cast<int32_t>(bits)); break;
    case BT::kLargeInt: v.SetAsLargeInt(static_cast<int64_t>(bits)); break;
    case BT::kByte: v.SetAsByte(static_cast<uint8_t>(bits)); break;
    case BT::kWord: v.SetAsWord(static_cast<uint16_t>(bits)); break;
    default: v.SetAsCardinal(static_cast<uint32_t>(bits)); break;
  }
}

long double RealOf(const TSDBVariant& v, BT type) {
  switch (type) {
    case BT::kSingle: return v.GetAsSingle();
    case BT::kExtended: return v.GetAsExtended();
    case BT::kCurrency: return v.GetAsCurrency();
    default: return v.GetAsDouble();
  }
}

// Stores a floating result; one that is not a finite number of its type is an arithmetic
// error, never a stored value.
void StoreReal(TSDBVariant& v, BT type, long double r) {
  // NaN is tested first because it would also fail the range test below, where comparisons with it
  // are false, and would then be reported as an overflow.
  if (std::isnan(r)) throw EInvalidOp();
  const long double max = type == BT::kSingle     ? static_cast<long double>(FLT_MAX)
                          : type == BT::kExtended ? LDBL_MAX
                                                  : static_cast<long double>(DBL_MAX);
  // Tested before the narrowing cast. An infinity is above each limit, and so is a kSingle result
  // of 1e39, which a float cannot hold.
  if (!(std::fabs(r) <= max)) throw EOverflow();
  switch (type) {
    case BT::kSingle: v.SetAsSingle(static_cast<float>(r)); break;
    case BT::kExtended: v.SetAsExtended(r); break;
    case BT::kCurrency: v.SetAsCurrency(static_cast<double>(r)); break;
    default: v.SetAsDouble(static_cast<double>(r)); break;
  }
}

// Callers widen their operands to 64 bits first, where the sum or product of two 32-bit numbers
// cannot overflow, and have the result checked here.
int32_t CheckedInt32(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow();
  return static_cast<int32_t>(v);
}

// {date, time} with a time of a day or more carried into the date.
TSDBTimeStamp NormalisedStamp(int64_t date, int64_t time) {
  // A time of 90,000,000 ms becomes one day more and 3,600,000 ms. A negative time is not carried.
  if (time >= MSecsPerDay) {
    date += time / MSecsPerDay;
    time %= MSecsPerDay;
  }
  return {CheckedInt32(date), CheckedInt32(time)};
}

// min is the smallest value of the operands' type. Divided by -1 it would give one more than the
// largest value, and in 64 bits the division itself would be undefined, so the case is refused
// beforehand.
int64_t DivideInt(int64_t a, int64_t b, int64_t min) {
  if (b == 0) throw EDivByZero();
  if (a == min && b == -1) throw EIntOverflow();
  return a / b;
}

// Zero or NaN over zero has no value and is an invalid operation; other numbers over zero are a
// division by zero. Without the test an infinite quotient would reach StoreReal and be reported as
// an overflow.
long double DivideReal(long double a, long double b) {
  if (b == 0) {
    if (a == 0 || std::isnan(a)) throw EInvalidOp();
    throw EZeroDivide();
  }
  return a / b;
}

// The numeric and logical cases of + and *: `self` := `self` op `other`, both read in `t`
// (their common type, `self` already cast to it).  Integers wrap in their width, dates and
// times are checked against 32 bits, a time stamp's time carries into its date, logical
// values are or-ed.  Any other type raises `error_code` naming `symbol`.
template <class Op>
void CombineNumeric(TSDBVariant& self, const TSDBVariant& other, BT t, Op op, Err error_code,
                    const char* symbol) {
  if (IsIntegerBaseType(t)) {
    // Unsigned 64-bit arithmetic wraps without undefined behaviour, and its low bits are right for
    // signed types too: kShortInt -1 times 3 ends in the byte FD, which is stored as -3.
    StoreIntegerBits(self, t, op(IntegerBits(self, t), IntegerBits(other, t)));
  } else if (t == BT::kSingle || t == BT::kFloat || t == BT::kExtended || t == BT::kCurrency) {
    StoreReal(self, t, op(RealOf(self, t), RealOf(other, t)));
  } else if (t == BT::kDate) {
    self.SetAsDateNumber(
        CheckedInt32(op(int64_t{self.GetAsDateNumber()}, other.GetAsDateNumber())));
  } else if (t == BT::kTime) {
    self.SetAsTimeNumber(
        CheckedInt32(op(int64_t{self.GetAsTimeNumber()}, other.GetAsTimeNumber())));
  } else if (t == BT::kDateTime) {
    const TSDBTimeStamp a = self.GetAsTimeStamp(), b = other.GetAsTimeStamp();
    self.SetAsTimeStamp(
        NormalisedStamp(op(int64_t{a.Date}, b.Date), op(int64_t{a.Time}, b.Time)));
  } else if (t == BT::kLogical) {
    self.SetAsBoolean(self.GetAsBoolean() || other.GetAsBoolean());
  } else {
    SdbRaiseFmt(error_code, "Not numeric argument in numeric operator '%s'", {symbol});
  }
}

}  // namespace

// Leaves a null of the given type. An owned buffer is freed, while a borrowed one is only let go,
// as it belongs to someone else.
void TSDBVariant::Clear(TSDBBaseFieldType type) {
  if (data_ != nullptr && is_reference_ == 0) MemoryManager().FreeAndNillMem(data_);
  data_ = nullptr;
  type_ = type;
  size_ = 0;
  is_reference_ = 0;
  null_flag_ = 255;
}

void TSDBVariant::CheckNotNull() const {
  if (IsNull()) SdbRaise(Err::kValueIsNull);
}

// Takes over a block that the memory manager can free later. The old buffer goes first, so the
// block must already be complete. The type is left alone; CastTo sets it afterwards.
void TSDBVariant::TakeBlock(void* block, int32_t size) {
  if (data_ != nullptr && is_reference_ == 0) MemoryManager().FreeAndNillMem(data_);
  data_ = block;
  size_ = size;
  is_reference_ = 0;
  null_flag_ = 0;
}

// Changes the type and keeps the value if it converts. One that does not convert is dropped to a
// null of the new type, and the engine's exception stops here.
void TSDBVariant::SetDataType(TSDBBaseFieldType type) {
  if (IsNull()) {
    if (data_ != nullptr)
      Clear(type);
    else
      type_ = type;
    return;
  }
  try {
    CastTo(type);
  } catch (const ESDBException&) {
    Clear(type);
  }
}

// With copy this value gets bytes of its own. Without it, it borrows the source's buffer, which
// must then stay alive and in place for as long as this value uses it.
void TSDBVariant::Assign(const TSDBVariant& source, bool copy) {
  // Without this test a value borrowing from itself would free its buffer in Clear and then point
  // at the freed memory.
  if (&source == this) return;
  if (copy && !source.IsNull() && data_ != nullptr && is_reference_ == 0 &&
      size_ == source.size_) {
    // An owned buffer of the same size takes the bytes in place (a value set again and again,
    // as a parameter each run); moved, as the source may borrow this very buffer.
    std::memmove(data_, source.data_, static_cast<size_t>(size_));
    type_ = source.type_;
    null_flag_ = source.null_flag_;
    return;
  }
  // The copy is taken before this value's buffer goes: the source may borrow that buffer.
  MemBlock block;
  if (copy && !source.IsNull()) {
    block = MemBlock(source.size_);
    std::memcpy(block.data(), source.data_, static_cast<size_t>(source.size_));
  }
  // A null source lends no buffer, even if it still holds one.
  void* borrowed = source.IsNull() ? nullptr : source.data_;
  const BT type = source.type_;
  const int32_t size = source.size_;
  const uint8_t null_flag = source.null_flag_;
  Clear();
  type_ = type;
  size_ = size;
  null_flag_ = null_flag;
  is_reference_ = copy ? 0 : 255;
  data_ = copy ? block.Release() : borrowed;
}

// Stores raw bytes under the given type with no conversion, unlike SetTypedValue. Without copy the
// caller keeps the buffer alive, and it must not lie in this value's own buffer, which Clear
// frees.
void TSDBVariant::SetData(const void* buffer, int32_t size, TSDBBaseFieldType type, bool copy) {
  if (copy) {
    if (data_ != nullptr && is_reference_ == 0 && size_ == size) {
      std::memmove(data_, buffer, static_cast<size_t>(size));
    } else {
      // Copied before the old buffer goes: `buffer` may lie inside it.
      MemBlock block(size);
      std::memcpy(block.data(), buffer, static_cast<size_t>(size));
      Clear();
      data_ = block.Release();
    }
  } else {
    Clear();
    // The const is dropped only for storage. The in-place writes in Assign, SetData and
    // SetTypedValue test is_reference_ first, so they do not change a borrowed buffer.
    data_ = const_cast<void*>(buffer);
  }
  type_ = type;
  size_ = size;
  null_flag_ = 0;
  is_reference_ = copy ? 0 : 255;
}

// A buffer_size of -1 turns the size check off, and the caller must then know that the value fits.
// False means that nothing was copied: the value is null, or it is text of at most one byte.
bool TSDBVariant::GetData(void* buffer, int32_t buffer_size) const {
  if (IsNull()) return false;
  if (buffer_size != -1 && buffer_size < size_) SdbRaise(Err::kBufferSizeExceeded);
  if (IsStringType(type_) && size_ <= 1) return false;
  std::memcpy(buffer, data_, static_cast<size_t>(size_));
  return true;
}

// Writes the type, the null flag and, for a value that is not null, the size and the bytes.
// LoadFromStream depends on this order. Each part has an error code of its own, so a failure tells
// where it happened.
void TSDBVariant::SaveToStream(TStream& stream) const {
  const uint8_t type = static_cast<uint8_t>(type_);
  // A value without data is written as null whatever its flag says: there are no bytes.
  const uint8_t null_flag = data_ == nullptr && null_flag_ == 0 ? 255 : null_flag_;
  WriteStreamChecked(&type, 1, stream, Err::kValueWriteType);
  WriteStreamChecked(&null_flag, 1, stream, Err::kValueWriteNullFlag);
  if (null_flag != 0) return;
  WriteLEChecked(stream, size_, Err::kValueWriteSize);
  WriteStreamChecked(data_, size_, stream, Err::kValueWriteData);
}

// Clears the value first and sets data_ and the flag only after all checks have passed. A failure
// part way therefore leaves a null, though its type may already be the one read from the stream.
void TSDBVariant::LoadFromStream(TStream& stream) {
  Clear();
  uint8_t type = 0, null_flag = 0;
  ReadStreamChecked(&type, 1, stream, Err::kValueReadType);
  ReadStreamChecked(&null_flag, 1, stream, Err::kValueReadNullFlag);
  type_ = static_cast<BT>(type);
  if (null_flag != 0) {
    null_flag_ = null_flag;
    return;
  }
  int32_t size = 0;
  ReadLEChecked(stream, size, Err::kValueReadSize);
  // Metadata comes from files: check the size before trusting it with memory.
  const int32_t fixed = FixedSizeOf(type_);
  // Matching the fixed size keeps later readers inside the block: a kInteger that claims 2 bytes
  // is refused, as its readers would take 4.
  if (size <= 0 || type == 0 || type > kMaxBaseFieldType || (fixed > 0 && size != fixed))
    SdbRaiseFmt(Err::kValueReadSize, "Invalid value size %d for data type '%s'",
                {size, BaseFieldTypeName(type_)});
  // A size larger than what is left in the stream is refused before memory is taken for it. When
  // the stream reports a negative size the test is skipped, and the checked read below has to find
  // a short stream.
  const int64_t stream_size = stream.GetSize();
  if (stream_size >= 0 && size > stream_size - stream.Position())
    SdbRaiseFmt(
        Err::kValueReadData,
        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
        "Bytes Read = %d",
        {static_cast<long long>(stream.Position()), static_cast<long long>(stream_size), size, 0});
  MemBlock block(size);
  ReadStreamChecked(block.data(), size, stream, Err::kValueReadData);
  // GetStringLength subtracts the terminator without looking for it, so text that lacks one is
  // refused here. Wide text must also have an even number of bytes.
  if (IsStringType(type_)) {
    const bool wide = IsWideBaseType(type_);
    const bool terminated =
        wide ? size >= 2 && size % 2 == 0 && block.data()[size - 1] == 0 && block.data()[size - 2] == 0
             : block.data()[size - 1] == 0;
    if (!terminated) SdbRaise(Err::kValueReadData, "Text value without its terminator");
  }
  data_ = block.Release();
  size_ = size;
  null_flag_ = 0;
  is_reference_ = 0;
}

// Counts characters from the buffer size alone, less the terminator: 8 bytes of wide text are 3
// characters. A null or a value that is not text gives -1, which Compare tests for.
int32_t TSDBVariant::GetStringLength() const {
  if (!IsStringType(type_) || IsNull()) return -1;
  return IsWideBaseType(type_) ? size_ / 2 - 1 : size_ - 1;
}

// The setter behind the typed ones: stores `value`, given in value_type, in the type this value
// already has. It first tries to reuse an owned buffer of the right size and makes a new block
// only when none fits. Empty text leaves a null of the declared type, and so does a failed
// conversion, whose exception is passed on.
void TSDBVariant::SetTypedValue(const void* value, int32_t size, TSDBBaseFieldType value_type) {
  const bool is_text = IsStringType(value_type);
  // The quick way for a fixed-size value that is set again. Text is kept out, as its real length
  // has to be measured first. The buffer may belong to a value flagged null, so the flag is reset.
  if (type_ == value_type && data_ != nullptr && !is_text && is_reference_ == 0 && size == size_) {
    std::memcpy(data_, value, static_cast<size_t>(size));
    null_flag_ = 0;
    return;
  }
  // The declared type stays; an untyped value takes the value's type.
  const BT target = type_ == BT::kUnknown ? value_type : type_;
  size_t text_bytes = 0;
  if (is_text) {
    // Text ends at its first zero even if size goes further, so the bytes of "ab", a zero and "cd"
    // are stored as "ab".
    text_bytes = TextBytes(value, size, IsWideBaseType(value_type));
    if (text_bytes == 0) {  // empty text: the value becomes null
      Clear(target);
      return;
    }
  }
  const int32_t source_size = is_text ? static_cast<int32_t>(text_bytes) : size;
  // The new bytes are made before the old buffer goes: `value` may lie inside it.  A failed
  // conversion leaves a null of the declared type.
  if (target != value_type && data_ != nullptr && is_reference_ == 0 &&
      size_ == FixedSizeOf(target)) {
    // Converting into a fixed-size type whose owned buffer is already there: fill it in place.
    TSDBConvertedValue converted;
    try {
      // The result goes to a local first: `value` may lie in data_ and must be read in full before
      // data_ is written.
      ConvertValueInto(value, source_size, value_type, target, converted);
    } catch (...) {
      Clear(target);
      throw;
    }
    std::memcpy(data_, converted.data(), static_cast<size_t>(size_));
    type_ = target;
    null_flag_ = 0;
    return;
  }
  if (is_text && target == value_type && data_ != nullptr && is_reference_ == 0) {
    const size_t terminator = IsWideBaseType(value_type) ? 2 : 1;
    // The size must match exactly because size_ also stands for the length of the text: "abc" goes
    // over "xyz" in its 4 bytes, while "ab" gets a new block of 3.
    if (static_cast<size_t>(size_) == text_bytes + terminator) {
      // A text of the length the owned buffer holds (a parameter set again each run): written
      // over it; moved, as the text may lie in that very buffer.
      std::memmove(data_, value, text_bytes);
      std::memset(static_cast<uint8_t*>(data_) + text_bytes, 0, terminator);
      type_ = target;
      null_flag_ = 0;
      return;
    }
  }
  void* block = nullptr;
  int32_t bytes = 0;
  try {
    if (target == value_type) {
      // For 8-bit "abc" the terminator is 1 and the block 4 bytes: three are copied and the last
      // is set to zero. For types other than text the terminator is 0, and all bytes are copied.
      const size_t terminator = is_text ? (IsWideBaseType(value_type) ? 2 : 1) : 0;
      bytes = static_cast<int32_t>(is_text ? text_bytes + terminator : static_cast<size_t>(size));
      MemBlock copy(bytes);
      std::memcpy(copy.data(), value, static_cast<size_t>(bytes) - terminator);
      std::memset(copy.data() + bytes - terminator, 0, terminator);
      block = copy.Release();
    } else {
      // The conversion sets bytes to the size of the block it returns, and this value becomes the
      // block's owner below.
      block = ConvertValue(value, source_size, value_type, bytes, target);
    }
  } catch (...) {
    Clear(target);
    throw;
  }
  Clear(target);
  data_ = block;
  size_ = bytes;
  is_reference_ = 0;
  null_flag_ = 0;
}

// Fills all `size` bytes of the result: a longer value is cut, and a shorter one is followed by
// zeros. Text that is cut loses its terminator. A null raises instead of reading as zero.
void TSDBVariant::GetTypedValue(void* result, int32_t size, TSDBBaseFieldType result_type) const {
  CheckNotNull();
  if (type_ == result_type) {
    const int32_t n = size < size_ ? size : size_;
    std::memcpy(result, data_, static_cast<size_t>(n));
    if (n < size) std::memset(static_cast<uint8_t*>(result) + n, 0, static_cast<size_t>(size - n));
    return;
  }
  if (result_type == BT::kLargeInt && size == 8) {
    // A narrower integer widens as the conversion would widen it (sign kept for the signed
    // types), without its dispatch: the start and length of a SUBSTRING, row after row.
    std::optional<int64_t> wide;
    // A buffer shorter than its type leaves `wide` empty, and the general conversion below takes
    // over. Signedness decides the result: four FF bytes are -1 as kInteger and 4294967295 as
    // kCardinal.
    switch (type_) {
      case BT::kShortInt: if (size_ >= 1) wide = LoadLE<int8_t>(data_); break;
      case BT::kSmallInt: if (size_ >= 2) wide = LoadLE<int16_t>(data_); break;
      case BT::kInteger: if (size_ >= 4) wide = LoadLE<int32_t>(data_); break;
      case BT::kByte: if (size_ >= 1) wide = LoadLE<uint8_t>(data_); break;
      case BT::kWord: if (size_ >= 2) wide = LoadLE<uint16_t>(data_); break;
      case BT::kCardinal: if (size_ >= 4) wide = LoadLE<uint32_t>(data_); break;
      default: break;
    }
    if (wide) {
      StoreLE<int64_t>(result, *wide);
      return;
    }
  }
  TSDBConvertedValue converted;
  ConvertValueInto(data_, size_, type_, result_type, converted);
  const int32_t n = size < converted.size() ? size : converted.size();
  std::memcpy(result, converted.data(), static_cast<size_t>(n));
  if (n < size) std::memset(static_cast<uint8_t*>(result) + n, 0, static_cast<size_t>(size - n));
}

// The view needs no terminator, as its size is passed along. An empty view makes the value null,
// and anything after an embedded zero is dropped.
void TSDBVariant::SetAsString(std::string_view v) {
  SetTypedValue(v.data(), static_cast<int32_t>(v.size()), BT::kString);
}

void TSDBVariant::SetAsWideString(std::u16string_view v) {
  SetTypedValue(v.data(), static_cast<int32_t>(v.size() * 2), BT::kWideString);
}

// Goes through the 10-byte stored form, since the size and layout of long double differ between
// platforms.
void TSDBVariant::SetAsExtended(long double v) {
  uint8_t bytes[10];
  WriteExtended(v, bytes);
  SetTypedValue(bytes, 10, BT::kExtended);
}

long double TSDBVariant::GetAsExtended() const {
  uint8_t bytes[10];
  GetTypedValue(bytes, 10, BT::kExtended);
  return ReadExtended(bytes);
}

// Points into this value's buffer, so the view is good only until the value is next set, cast or
// cleared. Nothing is converted: the bytes make sense only where the type is 8-bit text.
std::string_view TSDBVariant::StringView() const {
  CheckNotNull();
  return {static_cast<const char*>(data_), TextBytes(data_, size_, false)};
}

std::string TSDBVariant::GetAsString() const {
  CheckNotNull();
  if (type_ == BT::kString) return std::string(StringView());
  TSDBConvertedValue converted;
  ConvertValueInto(data_, size_, type_, BT::kString, converted);
  // The converted text ends in a one-byte terminator, which the result leaves out.
  return std::string(static_cast<const char*>(converted.data()),
                     static_cast<size_t>(converted.size() - 1));
}

std::u16string TSDBVariant::GetAsWideString() const {
  CheckNotNull();
  const void* p = data_;
  size_t bytes;
  TSDBConvertedValue converted;
  if (type_ == BT::kWideString) {
    bytes = TextBytes(data_, size_, true);
  } else {
    ConvertValueInto(data_, size_, type_, BT::kWideString, converted);
    p = converted.data();
    // Here the terminator takes two bytes.
    bytes = static_cast<size_t>(converted.size() - 2);
  }
  std::u16string out(bytes / 2, u'\0');
  // Copied as bytes, which asks no 16-bit alignment of the source buffer.
  std::memcpy(out.data(), p, bytes);
  return out;
}

void TSDBVariant::SetAsDate(double v) { SetAsDateNumber(DateTimeToDateNumber(v)); }

double TSDBVariant::GetAsDate() const { return DateNumberToDateTime(GetAsDateNumber()); }

void TSDBVariant::SetAsTime(double v) { SetAsTimeNumber(DateTimeToTimeNumber(v)); }

// Folds the stored number into one day and returns it as a fraction of a day. The remainder keeps
// its sign, so -3,600,000 ms gets a day added and reads as 23:00, about 0.958.
double TSDBVariant::GetAsTime() const {
  int32_t t = GetAsTimeNumber() % MSecsPerDay;
  if (t < 0) t += MSecsPerDay;
  return static_cast<double>(t) / MSecsPerDay;
}

// Packed by hand as two 32-bit numbers, date first, so that the stored bytes do not depend on the
// layout of the struct. GetAsTimeStamp unpacks them in the same order.
void TSDBVariant::SetAsTimeStamp(TSDBTimeStamp v) {
  uint8_t bytes[8];
  StoreLE<int32_t>(bytes, v.Date);
  StoreLE<int32_t>(bytes + 4, v.Time);
  SetTypedValue(bytes, 8, BT::kDateTime);
}

TSDBTimeStamp TSDBVariant::GetAsTimeStamp() const {
  uint8_t bytes[8];
  GetTypedValue(bytes, 8, BT::kDateTime);
  TSDBTimeStamp ts;
  ts.Date = LoadLE<int32_t>(bytes);
  ts.Time = LoadLE<int32_t>(bytes + 4);
  return ts;
}

void TSDBVariant::SetAsDateTime(double v) { SetAsTimeStamp(DateTimeToTimeStamp(v)); }

double TSDBVariant::GetAsDateTime() const {
  TSDBTimeStamp ts = GetAsTimeStamp();
  // A stamp without a date is a time alone and gives just the fraction of a day: 43,200,000 ms is
  // 0.5. NoDate must not reach the date conversion as if it were a day.
  if (ts.Date == NoDate) return static_cast<double>(ts.Time) / MSecsPerDay;
  return TimeStampToDateTime(ts);
}

// Converts the held value and changes its declared type, which SetTypedValue keeps. If the
// conversion raises, nothing has been replaced yet, so the old value and type remain.
void TSDBVariant::CastTo(TSDBBaseFieldType type) {
  if (type == type_) return;
  if (IsNull()) {
    Clear(type);
    return;
  }
  if (type_ == BT::kMemo && type == BT::kString) {
    // The memo's bytes are taken as they are, with one zero added as the terminator: 5 bytes
    // become a string of 6.
    MemBlock block(size_ + 1);
    std::memcpy(block.data(), data_, static_cast<size_t>(size_));
    block.data()[size_] = 0;
    const int32_t size = size_ + 1;
    TakeBlock(block.Release(), size);
    type_ = BT::kString;
    return;
  }
  int32_t out_size = 0;
  void* block = ConvertValue(data_, size_, type_, out_size, type);
  TakeBlock(block, out_size);
  type_ = type;
}

// Picks the setter of the base type that matches the variant. That setter still converts to the
// type this value already has, so an integer variant put into a text value is stored as text.
void TSDBVariant::SetAsVariant(const OleVariant& v) {
  switch (v.vt) {
    case OleVariant::varEmpty:
    case OleVariant::varNull: SetNull(); return;
    case OleVariant::varSmallint: SetAsSmallInt(static_cast<int16_t>(v.int_value)); return;
    case OleVariant::varInteger: SetAsInteger(static_cast<int32_t>(v.int_value)); return;
    case OleVariant::varSingle:
      // A finite number beyond the float range is refused, as a float cannot hold it. Infinities
      // and NaN pass, since a float has them too.
      if (std::isfinite(v.real_value) && std::fabs(v.real_value) > FLT_MAX) throw EOverflow();
      SetAsSingle(static_cast<float>(v.real_value));
      return;
    case OleVariant::varDouble: SetAsDouble(v.real_value); return;
    case OleVariant::varCurrency: SetAsCurrency(v.real_value); return;
    case OleVariant::varDate: SetAsDateTime(v.real_value); return;
    case OleVariant::varOleStr: SetAsWideString(v.wide_value); return;
    case OleVariant::varBoolean: SetAsBoolean(v.bool_value); return;
    case OleVariant::varShortInt: SetAsShortInt(static_cast<int8_t>(v.int_value)); return;
    case OleVariant::varByte: SetAsByte(static_cast<uint8_t>(v.int_value)); return;
    case OleVariant::varWord: SetAsWord(static_cast<uint16_t>(v.int_value)); return;
    case OleVariant::varLongWord: SetAsCardinal(static_cast<uint32_t>(v.int_value)); return;
    case OleVariant::varInt64: SetAsLargeInt(v.int_value); return;
    default:
      if (v.vt >= 256 && v.vt <= 287) {
        SetAsString(v.text_value);
        return;
      }
      SdbRaiseFmt(Err::kSetVariantUnsupported, "Unsupported Variant Type %s",
                  {std::to_string(v.vt)});
  }
}

// A null becomes the null variant whatever its type is. Other values are handed over as copies, so
// the result does not depend on this value's buffer.
OleVariant TSDBVariant::GetAsVariant() const {
  if (IsNull()) return OleVariant::Null();
  switch (type_) {
    case BT::kChar:
    case BT::kString: return OleVariant::Text(GetAsString());
    case BT::kWideChar:
    case BT::kWideString: return OleVariant::Wide(GetAsWideString());
    case BT::kShortInt: return OleVariant::Int(OleVariant::varShortInt, GetAsShortInt());
    case BT::kSmallInt: return OleVariant::Int(OleVariant::varSmallint, GetAsSmallInt());
    case BT::kInteger: return OleVariant::Int(OleVariant::varInteger, GetAsInteger());
    case BT::kByte: return OleVariant::Int(OleVariant::varByte, GetAsByte());
    case BT::kWord: return OleVariant::Int(OleVariant::varWord, GetAsWord());
    case BT::kCardinal: return OleVariant::Int(OleVariant::varLongWord, GetAsCardinal());
    case BT::kLargeInt: return OleVariant::Int(OleVariant::varInt64, GetAsLargeInt());
    case BT::kSingle: return OleVariant::Real(OleVariant::varDouble, GetAsSingle());
    case BT::kFloat: return OleVariant::Real(OleVariant::varDouble, GetAsDouble());
    case BT::kExtended:  // through the checked conversion: beyond a double raises Err::kCastFailed
      return OleVariant::Real(OleVariant::varDouble, GetAsDouble());
    case BT::kCurrency: return OleVariant::Real(OleVariant::varDouble, GetAsCurrency());
    // kDate and kTime leave as plain numbers and only kDateTime as varDate, so SetAsVariant takes
    // the first two back through SetAsDouble.
    case BT::kDate: return OleVariant::Real(OleVariant::varDouble, GetAsDate());
    case BT::kTime: return OleVariant::Real(OleVariant::varDouble, GetAsTime());
    case BT::kDateTime: return OleVariant::Real(OleVariant::varDate, GetAsDateTime());
    case BT::kLogical: return OleVariant::Bool(GetAsBoolean());
    case BT::kBlob:
      // The large value's bytes as they are, handed over as an 8-bit string.
      return OleVariant::Text(std::string(static_cast<const char*>(data_), static_cast<size_t>(size_)));
    default:
      SdbRaiseFmt(Err::kGetVariantUnsupported, "Unsupported Variant Type %s",
                  {BaseFieldTypeName(type_)});
  }
}

void TSDBVariant::Negate() {
  if (IsNull()) return;
  switch (type_) {
    case BT::kShortInt: SetAsShortInt(static_cast<int8_t>(-GetAsShortInt())); return;
    case BT::kSmallInt: SetAsSmallInt(static_cast<int16_t>(-GetAsSmallInt())); return;
    case BT::kInteger: {
      const int32_t v = GetAsInteger();
      // The smallest value has no positive counterpart in its type, and negating it would be
      // undefined. The 64-bit and date cases below test for the same reason.
      if (v == INT32_MIN) throw EIntOverflow();
      SetAsInteger(-v);
      return;
    }
    case BT::kLargeInt: {
      const int64_t v = GetAsLargeInt();
      if (v == INT64_MIN) throw EIntOverflow();
      SetAsLargeInt(-v);
      return;
    }
    case BT::kByte: SetAsShortInt(static_cast<int8_t>(-GetAsByte())); return;
    case BT::kWord: SetAsSmallInt(static_cast<int16_t>(-GetAsWord())); return;
    case BT::kCardinal:
      // Zero is the only unsigned value whose negative is not below zero, and it is left as it is.
      if (GetAsCardinal() != 0) throw EIntOverflow();
      return;
    case BT::kSingle: SetAsSingle(-GetAsSingle()); return;
    case BT::kFloat: SetAsDouble(-GetAsDouble()); return;
    case BT::kExtended: SetAsExtended(-GetAsExtended()); return;
    case BT::kCurrency: SetAsCurrency(-GetAsCurrency()); return;
    case BT::kDate: {
      const int32_t v = GetAsDateNumber();
      if (v == INT32_MIN) throw EIntOverflow();
      SetAsDateNumber(-v);
      return;
    }
    case BT::kLogical: SetAsBoolean(!GetAsBoolean()); return;
    default:
      SdbRaiseFmt(Err::kNegateNotNumeric, "Cannot invert value with not numeric type '%s'",
                  {BaseFieldTypeName(type_)});
  }
}

// Adds numbers and joins text. The two nulls are not treated alike: a null `other` makes a number
// null but leaves text unchanged, while a null left side takes over the type and value of `other`.
void TSDBVariant::Add(const TSDBVariant& other) {
  if (other.IsNull()) {
    if (!IsStringType(type_)) SetNull();
    return;
  }
  if (IsNull()) {
    Assign(other, true);
    return;
  }
  // This value really changes to the common type and keeps it after the addition. `other` is only
  // read through converting getters and stays as it is.
  CastTo(CommonBaseType(type_, other.type_, false));
  const BT t = type_;
  if (t == BT::kChar || t == BT::kString) {
    SetAsString(GetAsString() + other.GetAsString());
  } else if (IsWideBaseType(t)) {
    SetAsWideString(GetAsWideString() + other.GetAsWideString());
  } else {
    CombineNumeric(*this, other, t, std::plus<>(), Err::kAddNotNumeric, "+");
  }
}

// A null on either side gives null, unlike Add, where a null left side takes the other value.
void TSDBVariant::Multiply(const TSDBVariant& other) {
  if (other.IsNull()) {
    SetNull();
    return;
  }
  if (IsNull()) return;
  CastTo(CommonBaseType(type_, other.type_, false));
  CombineNumeric(*this, other, type_, std::multiplies<>(), Err::kMultiplyNotNumeric, "*");
}

// Nulls are treated as in Multiply. Integer quotients are cut toward zero, so 7 / 2 gives 3 and -7
// / 2 gives -3. Arithmetic errors from the division reach the caller as Err::kDivisionError, with
// the original text inside.
void TSDBVariant::Divide(const TSDBVariant& other) {
  if (other.IsNull()) {
    SetNull();
    return;
  }
  if (IsNull()) return;
  // Stands before the try block, so a failed cast keeps its own error and is not reported as a
  // division error.
  CastTo(CommonBaseType(type_, other.type_, false));
  const BT t = type_;
  try {
    switch (t) {
      case BT::kShortInt:
        SetAsShortInt(static_cast<int8_t>(DivideInt(GetAsShortInt(), other.GetAsShortInt(), INT64_MIN)));
        break;
      case BT::kSmallInt:
        SetAsSmallInt(static_cast<int16_t>(DivideInt(GetAsSmallInt(), other.GetAsSmallInt(), INT64_MIN)));
        break;
      case BT::kInteger:
        SetAsInteger(static_cast<int32_t>(DivideInt(GetAsInteger(), other.GetAsInteger(), INT32_MIN)));
        break;
      case BT::kLargeInt:
        SetAsLargeInt(DivideInt(GetAsLargeInt(), other.GetAsLargeInt(), INT64_MIN));
        break;
      case BT::kByte:
      case BT::kWord:
      case BT::kCardinal: {
        // Unsigned operands are divided as unsigned 64-bit values. The quotient is never larger
        // than the dividend, so storing it back in the same width loses nothing.
        const uint64_t b = IntegerBits(other, t);
        if (b == 0) throw EDivByZero();
        StoreIntegerBits(*this, t, IntegerBits(*this, t) / b);
        break;
      }
      case BT::kSingle:
      case BT::kFloat:
      case BT::kExtended:
      case BT::kCurrency:
        StoreReal(*this, t, DivideReal(RealOf(*this, t), RealOf(other, t)));
        break;
      case BT::kDate:
        SetAsDateNumber(static_cast<int32_t>(
            DivideInt(GetAsDateNumber(), other.GetAsDateNumber(), INT32_MIN)));
        break;
      case BT::kTime:
        SetAsTimeNumber(static_cast<int32_t>(
            DivideInt(GetAsTimeNumber(), other.GetAsTimeNumber(), INT32_MIN)));
        break;
      case BT::kDateTime: {
        const TSDBTimeStamp a = GetAsTimeStamp(), b = other.GetAsTimeStamp();
        SetAsTimeStamp(NormalisedStamp(DivideInt(a.Date, b.Date, INT32_MIN),
                                       DivideInt(a.Time, b.Time, INT32_MIN)));
        break;
      }
      case BT::kLogical:
        SetAsBoolean(GetAsBoolean() || other.GetAsBoolean());
        break;
      default:
        SdbRaiseFmt(Err::kDivideNotNumeric, "Not numeric argument in numeric operator '%s'", {"/"});
    }
  } catch (const EMathError& e) {
    // Arithmetic errors are engine exceptions too, so this handler must come before the one for
    // ESDBException, which would pass them on without the division code.
    SdbRaiseFmt(Err::kDivisionError, "Division error: %s", {e.what()});
  } catch (const ESDBException&) {
    // Engine errors that are not arithmetic, such as Err::kDivideNotNumeric above, keep their own
    // code.
    throw;
  } catch (const std::exception& e) {
    SdbRaiseFmt(Err::kDivisionError, "Division error: %s", {e.what()});
  }
}

// Leaves the comparison itself to CompareTypedValues. Unless keep_null_codes asks for the separate
// null results, a null sorts before any value and two nulls are equal.
TSDBCompareResult TSDBVariant::Compare(const TSDBVariant& other, bool keep_null_codes,
                                       bool ignore_case, bool partial) const {
  int32_t length = -1;
  if (partial) {
    // A partial comparison is given the length of the shorter text, 2 for "ab" and "abc". If
    // either side is null or not text, length stays at -1.
    const int32_t a = GetStringLength(), b = other.GetStringLength();
    if (a >= 0 && b >= 0) length = a < b ? a : b;
  }
  const TSDBCompareResult code =
      CompareTypedValues(data_, other.data_, type_, other.type_, IsNull(), other.IsNull(), length,
                         ignore_case, size_, other.size_);
  if (keep_null_codes) return code;
  switch (code) {
    case kCompareFirstNull: return kCompareLess;
    case kCompareSecondNull: return kCompareGreater;
    case kCompareBothNull: return kCompareEqual;
    default: return code;
  }
}

}  // namespace sdb
