// The typed comparison: orders two values of base types, NULL being a value of its own.
//
// Thread-safe and stateless; texts are compared by the engine locale's collation
// (engine/platform/collation.h), which every workstation sharing a file must share.
#pragma once

#include <cstdint>

#include "engine/storage/core/field_types.h"

namespace sdb {

// Result codes of CompareTypedValues.  The enumerators are visible in the namespace
// (kCompareLess) but convert to no number.
enum class TSDBCompareResult : int {
  kCompareEqual = 0,
  kCompareLess = 1,        // first less than second
  kCompareGreater = 2,     // first greater than second
  kCompareFirstNull = 3,   // first null, second not
  kCompareSecondNull = 4,  // second null, first not
  kCompareBothNull = 5,
};
using enum TSDBCompareResult;

// Compares value 1 with value 2.
//   - A null side gives kCompareFirstNull, kCompareSecondNull or kCompareBothNull before
//     anything else is looked at.
//   - Different types (or MEMO) are compared in CommonBaseType(type1, type2, date preference on)
//     after converting each side that is not of that type (a text meeting a date becomes a
//     date; an INTEGER meeting a STRING becomes a text).  No common type:
//     Err::kIncompatibleTypes; a failed conversion raises Err::kCastFailed.
//   - A side that is not null but has no data: Err::kCompareNullData.
//   - Texts by the locale collation, case ignored on request; `length` >= 0 compares only the
//     first `length` characters of each (clamped to the texts), -1 the whole texts.  Signed
//     integers, dates and times by signed order; BYTE, WORD, CARDINAL unsigned; floats and
//     CURRENCY numerically, NaN equal to everything; DATETIME by day then milliseconds;
//     LOGICAL false before true.  BLOB, WIDEMEMO, BYTES, VARBYTES: Err::kCompareUnknownType.
// `size1` and `size2` bound the bytes of each side when known (-1: texts are read to their
// terminator, other types have their fixed size); MEMO sides need their size.
TSDBCompareResult CompareTypedValues(const void* data1, const void* data2, TSDBBaseFieldType type1,
                                     TSDBBaseFieldType type2, bool null1, bool null2,
                                     int32_t length, bool ignore_case, int32_t size1 = -1,
                                     int32_t size2 = -1);

// -1 for kCompareLess and kCompareFirstNull, 1 for kCompareGreater and kCompareSecondNull, 0
// for kCompareEqual and kCompareBothNull: NULL first and equal to NULL.
int CompareTypedValuesSign(const void* data1, const void* data2, TSDBBaseFieldType type1,
                           TSDBBaseFieldType type2, bool null1, bool null2, int32_t length,
                           bool ignore_case, int32_t size1 = -1, int32_t size2 = -1);

}  // namespace sdb
