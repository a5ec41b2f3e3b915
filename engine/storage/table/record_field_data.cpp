/*
 * Converts single field values between a record buffer and the caller's memory. Both directions
 * first resolve the field number through CheckedField and then deal with the NULL flag, which
 * decides whether the field's bytes mean anything. Four base types change width on the way; the
 * rest are copied byte for byte. Reading also checks the field's place in the layout before
 * touching its bytes.
 */
#include "engine/storage/table/record_field_data.h"

#include <cstring>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_conversion.h"

namespace sdb {

namespace {

// The caller passes the error code, so reads and writes raise different errors for the same check.
// With 3 fields, numbers 0 to 2 pass.
const TSDBFieldDef& CheckedField(int32_t field_no, const TSDBFieldDefs& field_defs, Err code) {
  const int32_t count = field_defs.GetCount();
  if (field_no < 0 || field_no >= count)
    SdbRaiseFmt(code, "Invalid field number - FieldNo = %d, FieldCount = %d", {field_no, count});
  return *field_defs.GetItem(field_no);
}

}  // namespace

bool GetRecordFieldData(int32_t field_no, const TSDBFieldDefs& field_defs, void* dest,
                        const uint8_t* buffer) {
  // With -1 as the record end, a field's end is always beyond it, so the full record size decides.
  return GetRecordFieldData(field_no, field_defs, dest, buffer, -1);
}

bool GetRecordFieldData(int32_t field_no, const TSDBFieldDefs& field_defs, void* dest,
                        const uint8_t* buffer, int32_t record_end) {
  const TSDBFieldDef& field = CheckedField(field_no, field_defs, Err::kGetFieldInvalidNo);
  if (buffer == nullptr) SdbRaise(Err::kGetFieldNilBuffer);
  // The flag is tested before the layout check, so a NULL field returns false without its offset
  // being examined.
  if (GetFieldNullFlag(buffer, field_no)) return false;
  if (dest == nullptr || IsBlobAdvancedType(field.AdvancedType)) return true;
  // The sum is taken in 64 bits so that a large offset plus size cannot overflow.
  const int64_t end = int64_t{field.BufferOffset} + field.DataSize;
  // GetRecordSize runs only when the cheap test fails: offset 10 and size 4 end at 14, which
  // passes at once for a record_end of 14 but not for 12.
  if (field.BufferOffset < GetNullFlagsSize(field_defs.GetCount()) || field.DataSize < 0 ||
      (end > record_end && end > field_defs.GetRecordSize()))
    SdbRaiseFmt(Err::kGetFieldData,
                "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d",
                {field_no, field.BufferOffset, field.DataSize});
  const uint8_t* p = buffer + field.BufferOffset;
  switch (field.BaseType) {
    case TSDBBaseFieldType::kShortInt: {
      // Sign-extends the stored byte: 0xFF becomes -1. Two bytes are written to dest, whatever
      // DataSize says.
      const int16_t v = LoadLE<int8_t>(p);
      std::memcpy(dest, &v, sizeof v);
      break;
    }
    case TSDBBaseFieldType::kCardinal: {
      // Loading as unsigned keeps large values positive: 0xFFFFFFFF becomes 4294967295, not -1.
      const int64_t v = LoadLE<uint32_t>(p);
      std::memcpy(dest, &v, sizeof v);
      break;
    }
    case TSDBBaseFieldType::kSingle: {
      const double v = LoadLE<float>(p);
      std::memcpy(dest, &v, sizeof v);
      break;
    }
    case TSDBBaseFieldType::kExtended: {
      const double v = static_cast<double>(ReadExtended(p));
      std::memcpy(dest, &v, sizeof v);
      break;
    }
    default:
      std::memcpy(dest, p, static_cast<size_t>(field.DataSize));
  }
  return true;
}

void SetRecordFieldData(int32_t field_no, const TSDBFieldDefs& field_defs, const void* source,
                        uint8_t* buffer) {
  const TSDBFieldDef& field = CheckedField(field_no, field_defs, Err::kSetFieldInvalidNo);
  const auto* s = static_cast<const uint8_t*>(source);
  bool is_null = s == nullptr;
  if (!is_null) {
    if (IsWideBaseType(field.BaseType)) {
      // Both bytes must be zero, because a character such as U+0100 has a zero low byte.
      is_null = s[0] == 0 && s[1] == 0;
    } else if (IsStringOrGuidAdvancedType(field.AdvancedType) ||
               IsStringType(field.BaseType)) {
      is_null = s[0] == 0;
    }
  }
  if (is_null) {
    // The field's old bytes stay in the buffer, so readers must test the flag first.
    SetFieldNullFlag(buffer, field_no, true);
    return;
  }
  uint8_t* p = buffer + field.BufferOffset;
  switch (field.BaseType) {
    case TSDBBaseFieldType::kShortInt: {
      int16_t v;
      std::memcpy(&v, s, sizeof v);
      // Only the low byte is kept: 300 is stored as 44.
      StoreLE<uint8_t>(p, static_cast<uint8_t>(v & 0xFF));
      break;
    }
    case TSDBBaseFieldType::kCardinal: {
      int64_t v;
      std::memcpy(&v, s, sizeof v);
      StoreLE<uint32_t>(p, static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
      break;
    }
    case TSDBBaseFieldType::kSingle: {
      double v;
      std::memcpy(&v, s, sizeof v);
      StoreLE<float>(p, static_cast<float>(v));
      break;
    }
    case TSDBBaseFieldType::kExtended: {
      double v;
      std::memcpy(&v, s, sizeof v);
      WriteExtended(v, p);
      break;
    }
    default:
      std::memcpy(p, s, static_cast<size_t>(field.DataSize));
  }
  SetFieldNullFlag(buffer, field_no, false);
}

bool CompareBytes(const void* a, const void* b, int32_t length) {
  if (a == nullptr) SdbRaise(Err::kCompareBytesNilFirst);
  if (b == nullptr) SdbRaise(Err::kCompareBytesNilSecond);
  // Null pointers have already raised by now, even for length 0. A negative length must stop here,
  // since the cast would turn it into a huge size.
  if (length <= 0) return true;
  return std::memcmp(a, b, static_cast<size_t>(length)) == 0;
}

}  // namespace sdb
