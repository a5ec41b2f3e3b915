// TSDBFieldDef and TSDBFieldDefs: field definitions, and the two record layouts they fix.
//
// Record layouts (n fields; null-flag area of GetNullFlagsSize(n) = ceil(n / 8) bytes; field
// i is null when bit i % 8 (bit 0 the lowest) of byte i / 8 is set):
//   record buffer   null flags, then each field's DataSize bytes at its BufferOffset
//   stored record   null flags, then each field's StoredSize bytes at its StoredOffset
// The two differ only in large values: a 10-byte reference in a buffer, 6 bytes when stored.
// Example: INTEGER, STRING(10), BLOB -> buffer offsets 1, 5, 16, record size 26; stored
// offsets 1, 5, 16, stored size 22.
//
// Stored form of a field definition (after the named part of meta_object_def.h):
//   1  BaseType
//   1  AdvancedType
//   4  Size
//   1  BlobCompressionAlgorithm   (these three only for BLOB, MEMO, WIDEMEMO)
//   1  BlobCompressionMode
//   4  BlobBlockSize
//   8  AutoincIncrement
//   8  AutoincInitialValue
//   8  AutoincMinValue
//   8  AutoincMaxValue
//   1  AutoincCycled
//   DefaultValue in the typed value's stream form (sdb_variant.h)
// A short write or read raises the item's Err::kFieldDefWrite... / kFieldDefRead... code (a
// short read of Size: Err::kFieldSizeInvalid).  Offsets are not stored.  A field list is a
// 4-byte count (Err::kDefListWriteCount / kDefListReadCount) and the fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/storage/core/field_types.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/recycled_blocks.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

// Bytes of the null-flag area of a record of `field_count` fields.
constexpr int32_t GetNullFlagsSize(int32_t field_count) {
  return field_count / 8 + (field_count % 8 > 0 ? 1 : 0);
}
// Null flag of field `field_no` (from 0) in a record buffer or stored record.
inline bool GetFieldNullFlag(const uint8_t* record, int32_t field_no) {
  return (record[field_no / 8] >> (field_no % 8) & 1) != 0;
}
inline void SetFieldNullFlag(uint8_t* record, int32_t field_no, bool is_null) {
  const uint8_t bit = static_cast<uint8_t>(1u << (field_no % 8));
  if (is_null)
    record[field_no / 8] |= bit;
  else
    record[field_no / 8] &= static_cast<uint8_t>(~bit);
}

class TSDBFieldDef : public TSDBMetaObjectDef {
 public:
  // Every opening of a table copies its definitions several times over and drops them at
  // the close: their blocks are kept for the next ones.
  static void* operator new(size_t size) {
    return TSDBRecycledBlocks<TSDBFieldDef, 1024>::Allocate(size);
  }
  static void operator delete(void* p, size_t size) noexcept {
    TSDBRecycledBlocks<TSDBFieldDef, 1024>::Release(p, size);
  }
  TSDBFieldDef() = default;

  // Copies every field but FieldNo; the default value by value.
  void Assign(const TSDBMetaObjectDef& source) override;
  // Stored form above; the default value is made null first, sizes are computed at the end
  // (CalcSizes).  A Size outside 0 .. 2^30 - 2 raises Err::kFieldSizeInvalid.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // AdvancedType and Size, BaseType from the type table, then CalcSizes.  An advanced type without
  // a base type raises Err::kUnsupportedDataType with its name.
  void SetDataType(TSDBAdvancedFieldType advanced_type, int32_t size);
  // DataSize = GetDataTypeSize(BaseType, Size) (Err::kTypeSizeUnknownType for an unknown type);
  // StoredSize = 6 for BLOB, MEMO and WIDEMEMO, else DataSize.
  void CalcSizes();

  TSDBBaseFieldType BaseType = TSDBBaseFieldType::kUnknown;
  TSDBAdvancedFieldType AdvancedType = TSDBAdvancedFieldType::kUnknown;
  int32_t Size = 0;          // declared size: characters of texts, bytes of BYTES/VARBYTES
  int32_t StoredSize = 0;    // bytes in a stored record
  int32_t DataSize = 0;      // bytes in a record buffer
  int32_t StoredOffset = 0;  // offset in a stored record
  int32_t BufferOffset = 0;  // offset in a record buffer
  int32_t FieldNo = 0;       // position in the table's field list (set by cursors)
  TSDBVariant DefaultValue;  // null = no default
  TSDBCompressionAlgorithm BlobCompressionAlgorithm = kCompAlgNone;
  uint8_t BlobCompressionMode = 0;  // 0 to 9
  int32_t BlobBlockSize = 102400;
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;
  int64_t AutoincMaxValue = INT64_MAX;
  uint8_t AutoincCycled = 0;  // 0 or 255
};

class TSDBFieldDefs : public TSDBMetaObjectDefs {
 public:
  TSDBFieldDef* InternalAddCreated() override { return AddFieldDef(); }
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // A new default field definition, appended.
  TSDBFieldDef* AddFieldDef();
  // REQUIRES: 0 <= index < GetCount().
  TSDBFieldDef* GetItem(int32_t index) const { return static_cast<TSDBFieldDef*>(GetDef(index)); }
  TSDBFieldDef* GetDefByName(std::string_view name) const {
    return static_cast<TSDBFieldDef*>(TSDBMetaObjectDefs::GetDefByName(name));
  }
  // Null-flag bytes + the sum of DataSize / of StoredSize.  These, CalculateOffsets and loading a
  // list raise Err::kFieldSizeInvalid when a record of these fields would need more than 2^31 - 1
  // bytes.
  int32_t GetRecordSize() const;
  int32_t GetStoredRecordSize() const;
  // Sets BufferOffset and StoredOffset of every field from the sizes of the fields before it.
  virtual void CalculateOffsets();

 protected:
  const char* ClassName() const override { return "TSDBFieldDefs"; }
  bool Accepts(const TSDBMetaObjectDef& def) const override {
    return dynamic_cast<const TSDBFieldDef*>(&def) != nullptr;
  }
};

}  // namespace sdb
