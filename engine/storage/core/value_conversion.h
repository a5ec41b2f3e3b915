// How the engine mixes base types: the common-type matrix, the conversion of one value into
// another base type, and the layout helpers shared by typed values and comparisons.
//
// Value layouts are those of a record buffer (field_types.h).  Texts are zero-terminated:
// 8-bit text is code page 874, wide text UTF-16 (narrowed and widened through code page 874).
// Value pointers need no alignment: numbers are read and written through byte_coding.h.
//
// Thread-safe and stateless.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/storage/core/date_time.h"
#include "engine/storage/core/field_types.h"

namespace sdb {

// The base type in which values of types `a` and `b` are combined (arithmetic, with
// date_preference off) or compared (date_preference on: a text meeting a DATE, TIME or DATETIME
// becomes that date type).  kUnknown when the pair is incompatible or either side is kUnknown.
// The matrix is symmetric but for CURRENCY with SINGLE, FLOAT or EXTENDED (the second operand's
// type).
TSDBBaseFieldType CommonBaseType(TSDBBaseFieldType a, TSDBBaseFieldType b, bool date_preference);

// `a` when its base type is the common base type, else `b` when its base is, else the first
// advanced type of the common base type.
TSDBAdvancedFieldType CommonAdvancedType(TSDBAdvancedFieldType a, TSDBAdvancedFieldType b,
                                         bool date_preference);

// True when ConvertValue supports the pair at all.
bool IsConversionSupported(TSDBBaseFieldType from, TSDBBaseFieldType to);

// Converts `value` of type `from` into a new memory-manager block holding a value of type `to`;
// the block's byte count goes to `out_size`.  For the text types `value` is zero-terminated
// text and `size` its byte count with the terminator, or -1 when unknown (the text is then read to
// its terminator); for MEMO `size` is the byte count of the text (no terminator); for the other
// types `value` is the data and `size` its byte count (-1: the type's size).  Raises
// Err::kCastUnsupported for an unsupported pair (any pair with kUnknown included) and
// Err::kCastFailed with the same text when the conversion itself fails: text that does not parse, a
// number out of the target's range (never undefined behaviour), a value
// without a text form.  The caller owns the block.
void* ConvertValue(const void* value, int32_t size, TSDBBaseFieldType from, int32_t& out_size,
                   TSDBBaseFieldType to);
void* ConvertValueToNewMemory(const void* value, int32_t size, TSDBBaseFieldType from,
                              TSDBBaseFieldType to);

// The result of a conversion held without a memory-manager block: small values inline, texts
// in a string.  data() is laid out as in a block of ConvertValue (texts terminated).
class TSDBConvertedValue {
 public:
  const void* data() const {
    return kind_ == Kind::kFixed ? static_cast<const void*>(fixed_)
           : kind_ == Kind::kWide ? static_cast<const void*>(wide_.c_str())
                                  : static_cast<const void*>(text_.c_str());
  }
  int32_t size() const { return size_; }

 private:
  friend void ConvertValueInto(const void*, int32_t, TSDBBaseFieldType, TSDBBaseFieldType,
                               TSDBConvertedValue&);
  friend struct ConversionWriter;
  enum class Kind : uint8_t { kFixed, kText, kWide, kBytes };
  Kind kind_ = Kind::kFixed;
  int32_t size_ = 0;
  alignas(16) uint8_t fixed_[16] = {};
  std::string text_;       // 8-bit text (size = length + 1) or raw bytes (size = length)
  std::u16string wide_;    // UTF-16 text (size = (length + 1) * 2)
};

// ConvertValue without the block: the same pairs, results and errors.
void ConvertValueInto(const void* value, int32_t size, TSDBBaseFieldType from,
                      TSDBBaseFieldType to, TSDBConvertedValue& out);

// The 80-bit extended layout (10 bytes, x87) <-> long double, on any host.
long double ReadExtended(const void* p);
void WriteExtended(long double value, void* p);

}  // namespace sdb
