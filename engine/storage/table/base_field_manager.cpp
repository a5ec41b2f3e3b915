/*
 * Fills defaults and autoinc values into record buffers, keeps the autoinc counters, and copies
 * and compares records field by field. AutoincValues runs parallel to FieldDefs: the same position
 * selects a field, its null flag and its counter. LoadFromStream reads the definitions,
 * recalculates the offsets and resets the counters, so LoadAutoincValues has to come after it to
 * bring back saved ones. The null flag links the two filling steps: a field that SetDefaultValues
 * has filled is no longer NULL, and SetAutoincValues then takes its content as a given value
 * instead of generating one.
 */
#include "engine/storage/table/base_field_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/core/value_conversion.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/table_data_services.h"

namespace sdb {

TSDBBaseFieldManager::TSDBBaseFieldManager(ISDBTableDataServices* table_data)
    : TableData(table_data) {
  if (TableData != nullptr) TableData->DefinitionsChanged();
}

namespace {


// The integer in the field's bytes: sign-extended for signed types, zero-extended otherwise.
int64_t ReadIntegerField(const uint8_t* p, int32_t size, bool is_signed) {
  // The byte 0xFF reads as -1 when signed and as 255 otherwise.
  switch (size) {
    case 1: return is_signed ? int64_t{LoadLE<int8_t>(p)} : int64_t{LoadLE<uint8_t>(p)};
    case 2: return is_signed ? int64_t{LoadLE<int16_t>(p)} : int64_t{LoadLE<uint16_t>(p)};
    case 4: return is_signed ? int64_t{LoadLE<int32_t>(p)} : int64_t{LoadLE<uint32_t>(p)};
    default:  // 8, or a width of no integer type: its bytes as the low ones, zero-extended
      return static_cast<int64_t>(LoadLEPartial(p, static_cast<size_t>(std::max(size, 0))));
  }
}

// Compares two zero-terminated texts of at most `units` code units of `unit` bytes each.
bool TextsEqual(const uint8_t* a, const uint8_t* b, int32_t size, int unit) {
  // A trailing byte that does not make up a whole unit is ignored. The contents "ab", zero, "x"
  // and "ab", zero, "y" are equal, since the loop returns at the shared zero.
  for (int32_t i = 0; i + unit <= size; i += unit) {
    if (std::memcmp(a + i, b + i, static_cast<size_t>(unit)) != 0) return false;
    bool terminator = true;
    // The units were just found equal, so testing `a` alone is enough.
    for (int k = 0; k < unit; ++k) terminator = terminator && a[i + k] == 0;
    if (terminator) return true;
  }
  return true;
}

}  // namespace

// Guards the position before it indexes either list. The second test catches a counter list
// shorter than the field list; whether the field is an autoinc one is not tested.
const TSDBFieldDef& TSDBBaseFieldManager::CheckedAutoincField(int32_t field_no) const {
  if (field_no < 0 || field_no >= FieldDefs.GetCount())
    SdbRaiseFmt(Err::kAutoincFieldNotFound, "Field #%d not found", {field_no});
  if (field_no >= static_cast<int32_t>(AutoincValues.size()))
    SdbRaiseFmt(Err::kAutoincCounterNotFound, "Field #%d not found", {field_no});
  return *FieldDefs.GetItem(field_no);
}

// The counter holds the last value handed out, so the step is added before returning: a counter at
// 0 with step 1 yields 1.
int64_t TSDBBaseFieldManager::IncrementAutoincValue(int32_t field_no) {
  const TSDBFieldDef& field = CheckedAutoincField(field_no);
  int64_t& counter = AutoincValues[static_cast<size_t>(field_no)];
  // An increment of 0 counts as 1; otherwise the counter would repeat itself.
  const int64_t step = field.AutoincIncrement == 0 ? 1 : field.AutoincIncrement;
  const TSDBIntegerRange range = IntegerBaseTypeRange(field.BaseType);
  // A maximum of 0 means none is set. A maximum of 1000 on a type that ends at 127 gives 127.
  const int64_t high =
      field.AutoincMaxValue != 0 ? std::min(field.AutoincMaxValue, range.high) : range.high;
  int64_t next = 0;
  // After an overflow `next` holds a wrapped number, so the code below goes by the sign of the
  // step instead.
  const bool overflow = __builtin_add_overflow(counter, step, &next);
  if (!overflow && next <= high && next >= range.low) {
    counter = next;
    return counter;
  }
  // Only passing the upper end starts a new cycle. With minimum 1, maximum 3 and step 1, the value
  // after 3 is 1: the minimum itself, without the step, held within the allowed range.
  if (field.AutoincCycled != 0 && (overflow ? step > 0 : next > high)) {
    counter = std::max(range.low, std::min(field.AutoincMinValue, high));
    return counter;
  }
  // The counter moves even though the call fails: at 3 with maximum 3 and step 1 it becomes 4
  // before the error is raised.
  if (!overflow && next > high) counter = next;
  SdbRaiseFmt(Err::kAutoincMaxExceeded, "Autoinc max value exceeded for field '%s'", {field.Name});
}

// The null flags are not consulted, so a value already in the buffer is overwritten by the field's
// default. Fields without a default keep their bytes and flag.
void TSDBBaseFieldManager::SetDefaultValues(TSDBBaseSession*, uint8_t* buffer) {
  TSDBConvertedValue converted;  // reused by every field
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TSDBFieldDef& field = *FieldDefs.GetItem(i);
    if (field.DefaultValue.IsNull() || field.DataSize <= 0) continue;
    // A large field's bytes are a reference to a stored value, which only its stream can
    // make: a default there would forge one (or fail every insert on the cast).
    if (IsBlobBaseType(field.BaseType)) continue;
    const TSDBVariant& value = field.DefaultValue;
    const void* data = value.Data();
    int32_t value_size = value.Size();
    // Declared outside the branch because `data` may point into it until the copy below.
    TSDBVariant memo_text;
    if (value.Type() != field.BaseType) {
      if (value.Type() == TSDBBaseFieldType::kMemo) {
        // Rare: the value's own cast gives the text its terminator.
        memo_text.Assign(value, true);
        memo_text.CastTo(field.BaseType);
        // A cast that yields NULL leaves the field as it was, flag included.
        if (memo_text.IsNull()) continue;
        data = memo_text.Data();
        value_size = memo_text.Size();
      } else {
        // Runs for every new record: converted without a memory-manager block.
        ConvertValueInto(value.Data(), value.Size(), value.Type(), field.BaseType, converted);
        data = converted.data();
        value_size = converted.size();
      }
    }
    uint8_t* p = buffer + field.BufferOffset;
    // A shorter value leaves the rest of the field's bytes untouched.
    const int32_t size = std::min(value_size, field.DataSize);
    std::memcpy(p, data, static_cast<size_t>(size));
    if (value_size > field.DataSize && IsStringType(field.BaseType)) {
      // Cut to the field: keep room for the terminator.
      const int unit = IsWideBaseType(field.BaseType) ? 2 : 1;
      // An 8-byte text in a 5-byte field is copied as 5 bytes, and the last of them becomes the
      // terminator, leaving 4 characters.
      std::memset(p + field.DataSize - unit, 0, static_cast<size_t>(unit));
    }
    SetFieldNullFlag(buffer, i, false);
  }
}

// A NULL field receives the next value; a field with a value pushes its counter up to it. With the
// counter at 10 and step 1, a given 50 makes the next generated value 51.
void TSDBBaseFieldManager::SetAutoincValues(TSDBBaseSession* session, uint8_t* buffer) {
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TSDBFieldDef& field = *FieldDefs.GetItem(i);
    if (!IsAutoincAdvancedType(field.AdvancedType)) continue;
    uint8_t* p = buffer + field.BufferOffset;
    const int32_t size = std::min(field.DataSize, 8);
    if (GetFieldNullFlag(buffer, i)) {
      const int64_t value = GetNextAutoincValue(session, i);
      // Stores the low bytes first: 300 in a 2-byte field becomes 2C 01.
      StoreLEPartial(p, static_cast<size_t>(std::max(size, 0)), static_cast<uint64_t>(value));
      SetFieldNullFlag(buffer, i, false);
    } else {
      const bool is_signed = IntegerBaseTypeRange(field.BaseType).low < 0;
      RaiseAutoincValue(session, i, ReadIntegerField(p, size, is_signed));
    }
  }
}

int64_t TSDBBaseFieldManager::GetNextAutoincValue(TSDBBaseSession* session, int32_t field_no) {
  const int64_t value = IncrementAutoincValue(field_no);
  // The position needs no further check, as IncrementAutoincValue has already raised for a bad
  // one.
  if (session != nullptr) StoreSessionValue(session, *FieldDefs.GetItem(field_no), value);
  return value;
}

// Answers from the session's named objects, not from the shared counter, so values generated
// through other sessions do not show. An object of another kind under this id counts as no value.
int64_t TSDBBaseFieldManager::GetLastAutoincValue(TSDBBaseSession* session, int32_t field_no) {
  const TSDBFieldDef& field = CheckedAutoincField(field_no);
  auto* value = session != nullptr ? dynamic_cast<TSDBSessionNamedObjectSequenceValue*>(
                                         session->FindNamedObjectByID(field.ObjectID))
                                   : nullptr;
  if (value == nullptr)
    SdbRaiseFmt(Err::kNoSequenceLastValue,
                "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
                {field.Name});
  return value->Value;
}

void TSDBBaseFieldManager::RaiseAutoincValue(TSDBBaseSession* session, int32_t field_no,
                                             int64_t value) {
  const TSDBFieldDef& field = CheckedAutoincField(field_no);
  int64_t& counter = AutoincValues[static_cast<size_t>(field_no)];
  // The counter never moves down here: with 10 in the counter, a value of 7 changes neither it nor
  // the session. No maximum is applied to a higher value; the next increment tests that.
  if (counter >= value) return;
  counter = value;
  if (session != nullptr) StoreSessionValue(session, field, value);
}

void TSDBBaseFieldManager::StoreSessionValue(TSDBBaseSession* session, const TSDBFieldDef& field,
                                             int64_t value) {
  // The object AddNamedObject would replace: when it already is this field's sequence value,
  // it takes the value and moves to the end of the list in place (no allocation per row).
  TSDBSessionNamedObject* existing = field.ObjectID == -1
                                         ? session->FindNamedObjectByName(field.Name)
                                         : session->FindNamedObjectByID(field.ObjectID);
  // Gives null both when nothing was found and when the object is of another kind; both cases go
  // to AddNamedObject.
  auto* sequence = dynamic_cast<TSDBSessionNamedObjectSequenceValue*>(existing);
  auto& objects = session->NamedObjects;
  auto it = std::find_if(objects.begin(), objects.end(),
                         [sequence](const auto& p) { return p.get() == sequence; });
  if (sequence == nullptr || it == objects.end()) {
    session->AddNamedObject(
        std::make_unique<TSDBSessionNamedObjectSequenceValue>(field.ObjectID, field.Name, value));
    return;
  }
  sequence->Value = value;
  sequence->ObjectID = field.ObjectID;
  if (sequence->Name != field.Name) sequence->Name = field.Name;
  // Moves the entry last and keeps the order of the others: A, S, B, C becomes A, B, C, S.
  std::rotate(it, it + 1, objects.end());
}

void TSDBBaseFieldManager::LoadFromStream(TStream& stream) {
  TSDBDefinitionsChange change(TableData);
  FieldDefs.LoadFromStream(stream);
  // Both steps read the definitions just loaded, so they cannot come earlier.
  RecalcOffsets();
  InitAutoincValues();
}

void TSDBBaseFieldManager::SaveToStream(TStream& stream) const { FieldDefs.SaveToStream(stream); }

// The block holds a 4-byte count followed by 8 bytes per counter, 28 bytes for three. `offset` is
// moved past it for the caller.
void TSDBBaseFieldManager::LoadAutoincValues(const uint8_t* block, int32_t block_size,
                                             int32_t& offset) {
  // Stays -1 when the count itself does not fit into the block, which leads to the error below.
  int32_t count = -1;
  if (offset >= 0 && static_cast<int64_t>(offset) + 4 <= block_size)
    count = LoadLE<int32_t>(block + offset);
  // The sum is made in 64 bits, since a damaged count times 8 could overflow 32.
  if (count < 0 || static_cast<int64_t>(offset) + 4 + int64_t{8} * count > block_size)
    SdbRaiseFmt(Err::kAutoincCountersDamaged, "Autoinc counters are damaged. Count = %d", {count});
  offset += 4;
  for (int32_t i = 0; i < count; ++i) {
    // Surplus counters are skipped, yet still advance the offset; fields beyond the saved count
    // keep their present value.
    if (i < static_cast<int32_t>(AutoincValues.size()))
      AutoincValues[static_cast<size_t>(i)] = LoadLE<int64_t>(block + offset);
    offset += 8;
  }
}

// Does not check the space: the caller provides 4 + 8 * count bytes from `offset` on.
void TSDBBaseFieldManager::SaveAutoincValues(uint8_t* block, int32_t& offset) const {
  StoreLE<int32_t>(block + offset, static_cast<int32_t>(AutoincValues.size()));
  offset += 4;
  for (const int64_t value : AutoincValues) {
    StoreLE<int64_t>(block + offset, value);
    offset += 8;
  }
}

void TSDBBaseFieldManager::RecalcOffsets() {
  TSDBDefinitionsChange change(TableData);
  FieldDefs.CalculateOffsets();
}

void TSDBBaseFieldManager::InitAutoincValues() {
  // Every field gets a slot, autoinc or not, so that positions match FieldDefs. Running counters
  // are discarded.
  AutoincValues.assign(static_cast<size_t>(FieldDefs.GetCount()), 0);
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TSDBFieldDef& field = *FieldDefs.GetItem(i);
    if (IsAutoincAdvancedType(field.AdvancedType))
      AutoincValues[static_cast<size_t>(i)] = field.AutoincInitialValue;
  }
}

int64_t TSDBBaseFieldManager::StoredCopySize() const {
  const int32_t count = FieldDefs.GetCount();
  // Where every field lies in the stored record as in the buffer, one after another from the
  // null flags on (no large value kept apart), the record is its stored bytes: one copy.
  int64_t end = GetNullFlagsSize(count);
  bool same_layout = true;
  for (int32_t i = 0; i < count && same_layout; ++i) {
    const TSDBFieldDef& field = *FieldDefs.GetItem(i);
    // With 1 byte of null flags and fields of 4 and 8 bytes, the offsets must be 1 and 5 and the
    // result is 13. A gap or a differing size makes the result -1.
    same_layout = field.BufferOffset == end && field.StoredOffset == end &&
                  field.StoredSize == field.DataSize && field.DataSize >= 0;
    end += field.DataSize;
  }
  return same_layout && end <= std::numeric_limits<int32_t>::max() ? end : -1;
}

void TSDBBaseFieldManager::StoredToBuffer(const uint8_t* stored, uint8_t* buffer) const {
  const int64_t copy = StoredCopySize();
  if (copy >= 0) {
    std::memcpy(buffer, stored, static_cast<size_t>(copy));
    return;
  }
  const int32_t count = FieldDefs.GetCount();
  // Clears first, so that bytes which no stored field covers are zero instead of left over from an
  // earlier record.
  std::memset(buffer, 0, static_cast<size_t>(FieldDefs.GetRecordSize()));
  std::memcpy(buffer, stored, static_cast<size_t>(GetNullFlagsSize(count)));
  for (int32_t i = 0; i < count; ++i) {
    const TSDBFieldDef& field = *FieldDefs.GetItem(i);
    std::memcpy(buffer + field.BufferOffset, stored + field.StoredOffset,
                static_cast<size_t>(field.StoredSize));
  }
}

// Copies StoredSize bytes of each field, NULL or not; clearing the target first gives the
// remaining bytes a fixed content.
void TSDBBaseFieldManager::BufferToStored(const uint8_t* buffer, uint8_t* stored) const {
  const int32_t count = FieldDefs.GetCount();
  std::memset(stored, 0, static_cast<size_t>(FieldDefs.GetStoredRecordSize()));
  std::memcpy(stored, buffer, static_cast<size_t>(GetNullFlagsSize(count)));
  for (int32_t i = 0; i < count; ++i) {
    const TSDBFieldDef& field = *FieldDefs.GetItem(i);
    std::memcpy(stored + field.StoredOffset, buffer + field.BufferOffset,
                static_cast<size_t>(field.StoredSize));
  }
}

bool TSDBBaseFieldManager::RecordBuffersEqual(const uint8_t* buffer1,
                                              const uint8_t* buffer2) const {
  const int32_t count = FieldDefs.GetCount();
  // Comparing all flags first lets the second loop test only buffer1 for NULL.
  for (int32_t i = 0; i < count; ++i)
    if (GetFieldNullFlag(buffer1, i) != GetFieldNullFlag(buffer2, i)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (GetFieldNullFlag(buffer1, i)) continue;  // NULL in both: equal whatever the bytes
    const TSDBFieldDef& field = *FieldDefs.GetItem(i);
    const uint8_t* a = buffer1 + field.BufferOffset;
    const uint8_t* b = buffer2 + field.BufferOffset;
    if (IsStringType(field.BaseType)) {
      // A text ends at its terminator; what follows it in the field is left over.
      if (!TextsEqual(a, b, field.StoredSize, IsWideBaseType(field.BaseType) ? 2 : 1))
        return false;
    } else if (std::memcmp(a, b, static_cast<size_t>(field.StoredSize)) != 0) {
      return false;
    }
  }
  return true;
}

// Checks the block size of the first BLOB field only, and raises when it is 0 rather than
// answering.
bool TSDBBaseFieldManager::HasBlobFields() const {
  const int32_t first = FirstBlobField();
  if (first < 0) return false;
  const TSDBFieldDef& field = *FieldDefs.GetItem(first);
  if (field.BlobBlockSize == 0)
    SdbRaiseFmt(Err::kBlobFieldBlockSize, "BLOB block size should be > 0 for field %s",
                {field.Name});
  return true;
}

int32_t TSDBBaseFieldManager::FirstBlobField() const {
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i)
    if (IsBlobBaseType(FieldDefs.GetItem(i)->BaseType)) return i;
  return -1;
}

}  // namespace sdb
