// TSDBBaseFieldManager: a table's field definitions, the conversion of records between their
// stored and buffer layouts (field_def.h), default values and the autoincrement counters.
//
// Autoincrement: the manager keeps one signed 64-bit counter per field (0 for fields that are
// not autoincrement; advanced types AUTOINC to AUTOINCCARDINAL are).  A generated value is
// counter + increment (1 when the increment is 0); explicit values stored in a record raise
// the counter, never lower it.  The last value each session generated or stored for a field
// lives in that session as a TSDBSessionNamedObjectSequenceValue keyed by the field's object
// id, so GetLastAutoincValue answers per session.
//
// A generated value always fits the column: the limit is the field's maximum (0 = none)
// clamped to the range of the field's base type (SHORTINT -128..127, BYTE 0..255, ...), and
// the increment is added with an overflow check.  Explicit values of signed types are read
// sign-extended, so a negative value never raises the counter.
//
// Counter block of the table state, little-endian:
//   offset 0  4 bytes      count n
//   offset 4  8 bytes * n  the counters in field order
//
// The manager does not lock; callers hold the database object's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/core/field_def.h"

namespace sdb {

class ISDBTableDataServices;
class TSDBBaseSession;
class TStream;

class TSDBBaseFieldManager {
 public:
  // A new manager is a change of the owner's definitions (DefinitionsChanged).
  explicit TSDBBaseFieldManager(ISDBTableDataServices* table_data);
  virtual ~TSDBBaseFieldManager() = default;
  TSDBBaseFieldManager(const TSDBBaseFieldManager&) = delete;
  TSDBBaseFieldManager& operator=(const TSDBBaseFieldManager&) = delete;

  // --- Virtual operations ------------------------------------------------------------------
  // The next counter value of field `field_no`.  Raises Err::kAutoincFieldNotFound /
  // kAutoincCounterNotFound for a bad field number; past the limit a cycled field restarts at
  // its minimum, any other raises Err::kAutoincMaxExceeded (the counter then keeps the value
  // above the limit, unless the addition itself overflowed).
  virtual int64_t IncrementAutoincValue(int32_t field_no);
  // Every field with a non-NULL default gets it (converted to the field's type, texts cut
  // to the field) and its NULL flag cleared; large fields (BLOB, MEMO, WIDEMEMO) stay as they
  // are, their bytes being a reference.  The session is not used.
  virtual void SetDefaultValues(TSDBBaseSession* session, uint8_t* buffer);
  // For every autoincrement field in order: NULL gets GetNextAutoincValue; a given value
  // is passed to RaiseAutoincValue.
  virtual void SetAutoincValues(TSDBBaseSession* session, uint8_t* buffer);
  // IncrementAutoincValue, recorded in `session` (when given) as its last value.
  virtual int64_t GetNextAutoincValue(TSDBBaseSession* session, int32_t field_no);
  // The session's last value for the field; raises Err::kNoSequenceLastValue when it has
  // none.
  virtual int64_t GetLastAutoincValue(TSDBBaseSession* session, int32_t field_no);

  // --- Other operations --------------------------------------------------------------------
  // Field definitions of the table metadata; offsets recomputed and counters reset.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  // The counter block above, read from / written to block + offset, advancing offset.
  // Loading takes the counters of the fields that exist (a block of another field count is
  // accepted).  REQUIRES: the block holds the counters (save: 4 + 8 * field count bytes).
  // Loading raises Err::kAutoincCountersDamaged when the count is negative or the counters would
  // end beyond `block_size`.
  void LoadAutoincValues(const uint8_t* block, int32_t block_size, int32_t& offset);
  void SaveAutoincValues(uint8_t* block, int32_t& offset) const;
  // Buffer and stored offsets of every field.
  void RecalcOffsets();
  // One counter per field: the initial value for autoincrement fields, 0 for the others.
  void InitAutoincValues();
  // Stored record -> zero-filled record buffer, and back (BLOB references: 6 stored bytes,
  // the first 6 of the 10 in a buffer).
  void StoredToBuffer(const uint8_t* stored, uint8_t* buffer) const;
  // The bytes StoredToBuffer copies at once where every field lies in the stored record as in
  // the buffer (its whole conversion then), else -1.  Holds while the definitions stay.
  int64_t StoredCopySize() const;
  void BufferToStored(const uint8_t* buffer, uint8_t* stored) const;
  // True when both records hold the same values: the same NULL flags, and every field that
  // is not NULL equal by its type (texts up to their terminator, every other type over all
  // its stored bytes).  Tells whether another session changed a record.
  bool RecordBuffersEqual(const uint8_t* buffer1, const uint8_t* buffer2) const;
  // True when some field is BLOB, MEMO or WIDEMEMO; the first such field must have a block
  // size, else Err::kBlobFieldBlockSize.
  bool HasBlobFields() const;
  // The number of the first BLOB, MEMO or WIDEMEMO field, -1 when there is none (its
  // definition unchecked).
  int32_t FirstBlobField() const;
  // counter := value when the counter is below it, and the session records it; otherwise
  // nothing changes.  Raises Err::kAutoincFieldNotFound / kAutoincCounterNotFound for a bad
  // field number.
  void RaiseAutoincValue(TSDBBaseSession* session, int32_t field_no, int64_t value);

  TSDBFieldDefs FieldDefs;                 // owned
  ISDBTableDataServices* TableData;        // the owner
  std::vector<int64_t> AutoincValues;      // one counter per field

 private:
  const TSDBFieldDef& CheckedAutoincField(int32_t field_no) const;
  // Records `value` as the session's last value of `field` (AddNamedObject's replacement,
  // reusing the session's object for the field when it has one).
  static void StoreSessionValue(TSDBBaseSession* session, const TSDBFieldDef& field,
                                int64_t value);
};

}  // namespace sdb
