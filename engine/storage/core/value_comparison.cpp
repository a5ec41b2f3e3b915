#include "engine/storage/core/value_comparison.h"

#include <cstring>
#include <string>
#include <string_view>

#include "engine/platform/codepage.h"
#include "engine/platform/collation.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_conversion.h"

namespace sdb {

namespace {

using BT = TSDBBaseFieldType;

template <typename T>
TSDBCompareResult Order(T a, T b) {
  return a < b ? kCompareLess : (b < a ? kCompareGreater : kCompareEqual);
}

TSDBCompareResult FromSign(int sign) {
  return sign < 0 ? kCompareLess : (sign > 0 ? kCompareGreater : kCompareEqual);
}

std::string_view Text8(const void* p, int32_t size, int32_t length) {
  const char* s = static_cast<const char*>(p);
  size_t n = size < 0 ? std::strlen(s)
                      : [&] {
                          const void* z = std::memchr(s, 0, static_cast<size_t>(size));
                          return z ? static_cast<size_t>(static_cast<const char*>(z) - s)
                                   : static_cast<size_t>(size);
                        }();
  if (length >= 0 && static_cast<size_t>(length) < n) n = static_cast<size_t>(length);
  return std::string_view(s, n);
}

// The place of an 8-bit text for CompareStringZ (every byte of it readable): its size when
// known (the text may end earlier at a zero byte), at most `length` characters when that is
// given; a text of unknown size is measured when a length cuts it, else read to its zero.
size_t Bound8(const void* text, int32_t size, int32_t length) {
  if (size < 0) {
    if (length < 0) return SIZE_MAX;
    return strnlen(static_cast<const char*>(text), static_cast<size_t>(length));
  }
  size_t bound = static_cast<size_t>(size);
  if (length >= 0 && static_cast<size_t>(length) < bound) bound = static_cast<size_t>(length);
  return bound;
}

// UTF-16 text of a value: a wide text copied out of bytes that need not be aligned, an 8-bit
// text widened through the code page (one UTF-16 unit per byte).  The text lies on the stack
// up to kSmall characters (the usual keys and field values), on the heap beyond.
class Text16 {
 public:
  Text16(const void* p, BT type, int32_t size, int32_t length) {
    if (IsNarrowBaseType(type)) {
      const std::string_view narrow = Text8(p, size, length);
      platform::Cp874ToUtf16(narrow, Buffer(narrow.size()));
      return;
    }
    const uint8_t* b = static_cast<const uint8_t*>(p);
    size_t limit = size < 0 ? SIZE_MAX : static_cast<size_t>(size) / 2;
    if (length >= 0 && static_cast<size_t>(length) < limit) limit = static_cast<size_t>(length);
    size_t n = 0;
    while (n < limit && (b[n * 2] != 0 || b[n * 2 + 1] != 0)) ++n;
    std::memcpy(Buffer(n), b, n * 2);
  }
  Text16(const Text16&) = delete;
  Text16& operator=(const Text16&) = delete;
  std::u16string_view view() const { return view_; }

 private:
  char16_t* Buffer(size_t n) {
    char16_t* out = small_;
    if (n > kSmall) {
      large_.resize(n);
      out = large_.data();
    }
    view_ = std::u16string_view(out, n);
    return out;
  }

  static constexpr size_t kSmall = 128;
  char16_t small_[kSmall];
  std::u16string large_;
  std::u16string_view view_;
};

TSDBCompareResult CompareSameType(const void* a, const void* b, BT type, int32_t size1,
                                  int32_t size2, int32_t length, bool ignore_case) {
  switch (type) {
    case BT::kChar:
    case BT::kString:
      return FromSign(platform::CompareStringZ(
          static_cast<const char*>(a), Bound8(a, size1, length), static_cast<const char*>(b),
          Bound8(b, size2, length), ignore_case));
    case BT::kWideChar:
    case BT::kWideString: {
      const Text16 x(a, type, size1, length), y(b, type, size2, length);
      return FromSign(platform::CompareStringW(x.view(), y.view(), ignore_case));
    }
    case BT::kShortInt: return Order(LoadLE<int8_t>(a), LoadLE<int8_t>(b));
    case BT::kSmallInt: return Order(LoadLE<int16_t>(a), LoadLE<int16_t>(b));
    case BT::kInteger:
    case BT::kDate:
    case BT::kTime: return Order(LoadLE<int32_t>(a), LoadLE<int32_t>(b));
    case BT::kLargeInt: return Order(LoadLE<int64_t>(a), LoadLE<int64_t>(b));
    case BT::kByte: return Order(LoadLE<uint8_t>(a), LoadLE<uint8_t>(b));
    case BT::kWord: return Order(LoadLE<uint16_t>(a), LoadLE<uint16_t>(b));
    case BT::kCardinal: return Order(LoadLE<uint32_t>(a), LoadLE<uint32_t>(b));
    case BT::kSingle: return Order(LoadLE<float>(a), LoadLE<float>(b));
    case BT::kFloat:
    case BT::kCurrency: return Order(LoadLE<double>(a), LoadLE<double>(b));
    case BT::kExtended: return Order(ReadExtended(a), ReadExtended(b));
    case BT::kDateTime: {
      const TSDBCompareResult r = Order(LoadLE<int32_t>(a), LoadLE<int32_t>(b));
      if (r != kCompareEqual) return r;
      return Order(LoadLE<int32_t>(static_cast<const uint8_t*>(a) + 4),
                   LoadLE<int32_t>(static_cast<const uint8_t*>(b) + 4));
    }
    case BT::kLogical:
      return Order(LoadLE<int16_t>(a) != 0, LoadLE<int16_t>(b) != 0);
    default:
      SdbRaiseFmt(Err::kCompareUnknownType, "Unknown DataType: '%s'", {BaseFieldTypeName(type)});
  }
}

}  // namespace

TSDBCompareResult CompareTypedValues(const void* data1, const void* data2, TSDBBaseFieldType type1,
                                     TSDBBaseFieldType type2, bool null1, bool null2,
                                     int32_t length, bool ignore_case, int32_t size1,
                                     int32_t size2) {
  if (null1 || null2) {
    if (null1 && null2) return kCompareBothNull;
    return null1 ? kCompareFirstNull : kCompareSecondNull;
  }
  // Two texts of different types.  CHAR against STRING, or WIDECHAR against WIDESTRING:
  // converting one into the other would copy the text unchanged, so the texts are compared
  // where they lie.  An 8-bit text against a wide one meets as wide text (the common type),
  // widened on the stack.
  const bool text1 = IsStringType(type1);
  const bool text2 = IsStringType(type2);
  if (type1 != type2 && text1 && text2) {
    if (data1 == nullptr || data2 == nullptr) SdbRaise(Err::kCompareNullData);
    if (IsNarrowBaseType(type1) == IsNarrowBaseType(type2))
      return CompareSameType(data1, data2, type1, size1, size2, length, ignore_case);
    const Text16 x(data1, type1, size1, length), y(data2, type2, size2, length);
    return FromSign(platform::CompareStringW(x.view(), y.view(), ignore_case));
  }
  if (type1 != type2 || type1 == BT::kMemo) {
    const BT common = CommonBaseType(type1, type2, true);
    if (common == BT::kUnknown)
      SdbRaiseFmt(Err::kIncompatibleTypes, "Cannot compare Incompatible DataTypes: '%s' and '%s'",
                  {BaseFieldTypeName(type1), BaseFieldTypeName(type2)});
    if (data1 == nullptr || data2 == nullptr) SdbRaise(Err::kCompareNullData);
    TSDBConvertedValue converted1, converted2;
    if (type1 != common) {
      ConvertValueInto(data1, size1, type1, common, converted1);
      data1 = converted1.data();
      size1 = converted1.size();
    }
    if (type2 != common) {
      ConvertValueInto(data2, size2, type2, common, converted2);
      data2 = converted2.data();
      size2 = converted2.size();
    }
    return CompareSameType(data1, data2, common, size1, size2, length, ignore_case);
  }
  if (data1 == nullptr || data2 == nullptr) SdbRaise(Err::kCompareNullData);
  return CompareSameType(data1, data2, type1, size1, size2, length, ignore_case);
}

int CompareTypedValuesSign(const void* data1, const void* data2, TSDBBaseFieldType type1,
                           TSDBBaseFieldType type2, bool null1, bool null2, int32_t length,
                           bool ignore_case, int32_t size1, int32_t size2) {
  switch (CompareTypedValues(data1, data2, type1, type2, null1, null2, length, ignore_case,
                             size1, size2)) {
    case kCompareLess:
    case kCompareFirstNull: return -1;
    case kCompareGreater:
    case kCompareSecondNull: return 1;
    default: return 0;
  }
}

}  // namespace sdb
