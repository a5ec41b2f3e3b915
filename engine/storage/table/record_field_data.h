// Field access in record buffers, in the form the data-access layer exchanges values, and the
// byte comparison of two records.
//
// Field numbers count the fields of the definition list given; the buffer has the record
// layout of field_def.h.  Data-access forms: SHORTINT travels as a 16-bit integer, CARDINAL as
// a 64-bit integer, SINGLE and EXTENDED as 8-byte doubles, every other type as the field's
// buffer bytes (DataSize).
#pragma once

#include <cstdint>

namespace sdb {

class TSDBFieldDefs;

// False when the field is NULL; otherwise true, copying the value into `dest` unless `dest` is
// null (a pure not-NULL test).  Large fields (BLOB to WIDEMEMO) copy nothing.
// Raises Err::kGetFieldInvalidNo for a bad number, Err::kGetFieldNilBuffer for a null buffer,
// Err::kGetFieldData when the field lies outside the record layout.
bool GetRecordFieldData(int32_t field_no, const TSDBFieldDefs& field_defs, void* dest,
                        const uint8_t* buffer);
// The same for a buffer known to hold `record_end` bytes of fields (a cursor's record, sized
// when its definitions were set): a field that ends inside them is read without the sum of
// every field's size that the check above costs at each read; one that does not is checked
// as above.
bool GetRecordFieldData(int32_t field_no, const TSDBFieldDefs& field_defs, void* dest,
                        const uint8_t* buffer, int32_t record_end);

// Stores a value in the data-access form.  A null source, an empty 8-bit text or GUID (first
// byte 0) or an empty wide text (first unit 0) sets the NULL flag and writes nothing;
// otherwise the flag is cleared and the value stored.  `source` must hold the form's size.
// Raises Err::kSetFieldInvalidNo.
void SetRecordFieldData(int32_t field_no, const TSDBFieldDefs& field_defs, const void* source,
                        uint8_t* buffer);

// True when both blocks are equal over `length` bytes.  Raises Err::kCompareBytesNilFirst
// when `a` is null, Err::kCompareBytesNilSecond when only `b` is.
bool CompareBytes(const void* a, const void* b, int32_t length);

}  // namespace sdb
