/*
 * Copies, reads and writes field definitions, and works out from them where each field lies in a
 * record buffer and in a stored record. Type and declared size come first, from SetDataType or a
 * stream; CalcSizes turns them into DataSize and StoredSize, which the list then sums into record
 * sizes and running offsets. Offsets are not part of the stream, so CalculateOffsets has to run
 * after the sizes are known and again whenever fields or sizes change. Sums are kept in 64 bits
 * and narrowed through one check.
 */
#include "engine/storage/core/field_def.h"

#include <climits>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

namespace {

// The largest declared size whose record-buffer size, (Size + 1) * 2 for wide texts, is still
// a signed 32-bit number.
constexpr int32_t kMaxDeclaredSize = (1 << 30) - 2;

// A record size or offset that no longer fits 32 bits: the field sizes (from damaged metadata,
// or declared far beyond what a page holds) cannot describe a record.
int32_t CheckedRecordSize(int64_t size) {
  // Works only because callers add up in 64 bits: a 32-bit sum would already have overflowed
  // before this test.
  if (size > INT32_MAX)
    SdbRaise(Err::kFieldSizeInvalid, "Invalid record size: the fields need more than 2 GB");
  return static_cast<int32_t>(size);
}

}  // namespace

void TSDBFieldDef::Assign(const TSDBMetaObjectDef& source) {
  TSDBMetaObjectDef::Assign(source);
  const auto* field = AsDefOf<TSDBFieldDef>(source);
  // When AsDefOf gives null, only the named part has been copied; assigning a definition to itself
  // stops here too. Sizes and offsets below are copied as they stand, not recalculated.
  if (field == nullptr || field == this) return;
  BaseType = field->BaseType;
  AdvancedType = field->AdvancedType;
  Size = field->Size;
  StoredSize = field->StoredSize;
  DataSize = field->DataSize;
  StoredOffset = field->StoredOffset;
  BufferOffset = field->BufferOffset;
  DefaultValue.Assign(field->DefaultValue, true);
  BlobCompressionAlgorithm = field->BlobCompressionAlgorithm;
  BlobCompressionMode = field->BlobCompressionMode;
  BlobBlockSize = field->BlobBlockSize;
  AutoincIncrement = field->AutoincIncrement;
  AutoincInitialValue = field->AutoincInitialValue;
  AutoincMinValue = field->AutoincMinValue;
  AutoincMaxValue = field->AutoincMaxValue;
  AutoincCycled = field->AutoincCycled;
}

void TSDBFieldDef::LoadFromStream(TStream& stream) {
  TSDBMetaObjectDef::LoadFromStream(stream);
  DefaultValue.SetNull();
  uint8_t base = 0, advanced = 0;
  ReadStreamChecked(&base, 1, stream, Err::kFieldDefReadBaseType);
  ReadStreamChecked(&advanced, 1, stream, Err::kFieldDefReadAdvancedType);
  BaseType = static_cast<TSDBBaseFieldType>(base);
  AdvancedType = static_cast<TSDBAdvancedFieldType>(advanced);
  ReadLEChecked(stream, Size, Err::kFieldSizeInvalid);
  // Tested before anything else is read. The largest size allowed, 1073741822, gives (1073741822 +
  // 1) * 2 = 2147483646 bytes for a wide text, which still fits.
  if (Size < 0 || Size > kMaxDeclaredSize)
    SdbRaiseFmt(Err::kFieldSizeInvalid, "Invalid field size %d", {Size});
  // Depends on the BaseType just read, and SaveToStream must use the same test: a mismatch would
  // shift every later item. For other types these three members keep the values they had.
  if (IsBlobBaseType(BaseType)) {
    ReadStreamChecked(&BlobCompressionAlgorithm, 1, stream, Err::kFieldDefReadCompAlg);
    ReadStreamChecked(&BlobCompressionMode, 1, stream, Err::kFieldDefReadCompMode);
    ReadLEChecked(stream, BlobBlockSize, Err::kFieldDefReadBlockSize);
  }
  ReadLEChecked(stream, AutoincIncrement, Err::kFieldDefReadAutoincIncrement);
  ReadLEChecked(stream, AutoincInitialValue, Err::kFieldDefReadAutoincInitial);
  ReadLEChecked(stream, AutoincMinValue, Err::kFieldDefReadAutoincMin);
  ReadLEChecked(stream, AutoincMaxValue, Err::kFieldDefReadAutoincMax);
  ReadStreamChecked(&AutoincCycled, 1, stream, Err::kFieldDefReadAutoincCycled);
  DefaultValue.LoadFromStream(stream);
  // Needs BaseType and Size, and raises for a base type byte without a known size.
  CalcSizes();
}

void TSDBFieldDef::SaveToStream(TStream& stream) const {
  TSDBMetaObjectDef::SaveToStream(stream);
  const uint8_t base = static_cast<uint8_t>(BaseType);
  const uint8_t advanced = static_cast<uint8_t>(AdvancedType);
  WriteStreamChecked(&base, 1, stream, Err::kFieldDefWriteBaseType);
  WriteStreamChecked(&advanced, 1, stream, Err::kFieldDefWriteAdvancedType);
  WriteLEChecked(stream, Size, Err::kFieldDefWriteSize);
  if (IsBlobBaseType(BaseType)) {
    WriteStreamChecked(&BlobCompressionAlgorithm, 1, stream, Err::kFieldDefWriteCompAlg);
    WriteStreamChecked(&BlobCompressionMode, 1, stream, Err::kFieldDefWriteCompMode);
    WriteLEChecked(stream, BlobBlockSize, Err::kFieldDefWriteBlockSize);
  }
  WriteLEChecked(stream, AutoincIncrement, Err::kFieldDefWriteAutoincIncrement);
  WriteLEChecked(stream, AutoincInitialValue, Err::kFieldDefWriteAutoincInitial);
  WriteLEChecked(stream, AutoincMinValue, Err::kFieldDefWriteAutoincMin);
  WriteLEChecked(stream, AutoincMaxValue, Err::kFieldDefWriteAutoincMax);
  WriteStreamChecked(&AutoincCycled, 1, stream, Err::kFieldDefWriteAutoincCycled);
  DefaultValue.SaveToStream(stream);
}

void TSDBFieldDef::SetDataType(TSDBAdvancedFieldType advanced_type, int32_t size) {
  AdvancedType = advanced_type;
  BaseType = AdvancedToBaseFieldType(advanced_type);
  if (BaseType == TSDBBaseFieldType::kUnknown)
    SdbRaiseFmt(Err::kUnsupportedDataType, "Unsupported data type '%s'",
                {AdvancedFieldTypeName(advanced_type)});
  Size = size;
  CalcSizes();
}

void TSDBFieldDef::CalcSizes() {
  if (Size < 0 || Size > kMaxDeclaredSize)
    SdbRaiseFmt(Err::kFieldSizeInvalid, "Invalid field size %d", {Size});
  // DataSize goes first because StoredSize copies it for all but the large values: STRING(10)
  // takes 11 bytes in both layouts, a BLOB 10 in the buffer and 6 stored.
  DataSize = GetDataTypeSize(BaseType, Size);
  StoredSize = IsBlobBaseType(BaseType) ? 6 : DataSize;
}

void TSDBFieldDefs::LoadFromStream(TStream& stream) {
  TSDBMetaObjectDefs::LoadFromStream(stream);
  // The base call above must come first, since it reads the count. Each definition joins the list
  // before it is read, so the list already owns it if reading raises.
  for (int32_t i = 0; i < Count; ++i) AddFieldDef()->LoadFromStream(stream);
  GetRecordSize();  // fields read from a file must describe a record of 32-bit size
}

void TSDBFieldDefs::SaveToStream(TStream& stream) const {
  TSDBMetaObjectDefs::SaveToStream(stream);
  for (const auto& def : defs_) def->SaveToStream(stream);
}

TSDBFieldDef* TSDBFieldDefs::AddFieldDef() {
  auto def = std::make_unique<TSDBFieldDef>();
  // Taken before the move, which leaves def empty. The list owns the definition; callers must not
  // delete the returned pointer.
  TSDBFieldDef* raw = def.get();
  AppendOwn(std::move(def));
  return raw;
}

int32_t TSDBFieldDefs::GetRecordSize() const {
  // Nine INTEGER fields need 2 flag bytes and 9 * 4 data bytes, 38 in all; an empty list gives 0.
  int64_t size = GetNullFlagsSize(GetCount());
  for (const auto& def : defs_) size += static_cast<const TSDBFieldDef&>(*def).DataSize;
  return CheckedRecordSize(size);
}

int32_t TSDBFieldDefs::GetStoredRecordSize() const {
  int64_t size = GetNullFlagsSize(GetCount());
  for (const auto& def : defs_) size += static_cast<const TSDBFieldDef&>(*def).StoredSize;
  return CheckedRecordSize(size);
}

void TSDBFieldDefs::CalculateOffsets() {
  // Both layouts start behind the same flag area, so a ninth field moves every offset by one byte.
  int64_t buffer_offset = GetNullFlagsSize(GetCount());
  int64_t stored_offset = buffer_offset;
  for (const auto& def : defs_) {
    auto& field = static_cast<TSDBFieldDef&>(*def);
    field.BufferOffset = CheckedRecordSize(buffer_offset);
    field.StoredOffset = CheckedRecordSize(stored_offset);
    // Added after the field's own offsets are set. INTEGER, BLOB, INTEGER gives buffer offsets 1,
    // 5, 15 and stored offsets 1, 5, 11.
    buffer_offset += field.DataSize;
    stored_offset += field.StoredSize;
  }
  // The end of the last field must be reachable too.
  CheckedRecordSize(buffer_offset);
  // Whatever was worked out from the places (a record's one-copy size) is worked out again.
  Touch();
}

}  // namespace sdb
