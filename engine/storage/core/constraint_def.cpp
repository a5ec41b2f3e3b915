/*
 * Copies table constraint definitions and converts them to and from their stored bytes. Each
 * definition first lets the base class handle the common part, then handles three object IDs,
 * three names and whatever its own class adds. The stored form carries no field tags, so every
 * load must read in exactly the order the matching save wrote. The list puts a type byte before
 * each definition, and AddOfType turns that byte back into an object of the right class, which
 * then loads itself. List assignment uses the same factory to copy definitions by type.
 */
#include "engine/storage/core/constraint_def.h"

#include <algorithm>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

namespace {

// Codes of one constraint class's stored form.

// A name as one byte holding L + 1, then L + 1 bytes: L and the characters.
void WriteShortName(TStream& stream, const std::string& name, Err length_code, Err chars_code) {
  // Longer names are cut to 254 characters. A name of 5 characters is stored as the bytes 6 and 5
  // followed by the characters, 7 bytes in all.
  const size_t length = std::min<size_t>(name.size(), 254);  // L + 1 must fit its byte
  uint8_t bytes[255];
  bytes[0] = static_cast<uint8_t>(length);
  std::copy_n(name.data(), length, bytes + 1);
  const uint8_t total = static_cast<uint8_t>(length + 1);
  WriteStreamChecked(&total, 1, stream, length_code);
  WriteStreamChecked(bytes, total, stream, chars_code);
}

// Shared by both name forms, which differ only in the width of the outer length. An outer length
// of 0 has no inner length byte to look at, so it gives an empty name.
std::string NameFromBytes(const uint8_t* bytes, size_t total) {
  if (total == 0) return std::string();
  // The inner length byte cannot claim more characters than were stored.
  const size_t length = std::min<size_t>(bytes[0], total - 1);
  // The length is explicit because the stored characters have no terminator. With total = 5 and an
  // inner length of 9, the result has 4 characters.
  return std::string(reinterpret_cast<const char*>(bytes + 1), length);
}

std::string ReadShortName(TStream& stream, Err length_code, Err chars_code) {
  uint8_t total = 0;
  ReadStreamChecked(&total, 1, stream, length_code);
  // The outer length is one byte, so it cannot exceed the 255 bytes of this buffer and needs no
  // range check.
  uint8_t bytes[255];
  ReadStreamChecked(bytes, total, stream, chars_code);
  return NameFromBytes(bytes, total);
}

// A name as 4 bytes holding L + 1, then L + 1 bytes.
void WriteLongName(TStream& stream, const std::string& name, Err length_code, Err chars_code) {
  // The wider outer length lets the inner byte use its full range, so 255 characters fit here
  // against 254 in the short form. A name of 5 characters takes 10 bytes: 4 for the value 6, one
  // for the 5, then the characters.
  const size_t length = std::min<size_t>(name.size(), 255);
  uint8_t bytes[256];
  bytes[0] = static_cast<uint8_t>(length);
  std::copy_n(name.data(), length, bytes + 1);
  const int32_t total = static_cast<int32_t>(length + 1);
  WriteLEChecked(stream, total, length_code);
  WriteStreamChecked(bytes, total, stream, chars_code);
}

std::string ReadLongName(TStream& stream, Err length_code, Err chars_code) {
  int32_t total = 0;
  ReadLEChecked(stream, total, length_code);
  // This must come before the read below: total is a signed 32-bit value from the stream, and
  // anything above 256 would overrun the buffer. The error reuses the code of the length field.
  if (total < 0 || total > 256)  // a length byte and at most 255 characters
    SdbRaiseFmt(length_code, "Invalid name length %d", {total});
  uint8_t bytes[256];
  ReadStreamChecked(bytes, total, stream, chars_code);
  return NameFromBytes(bytes, static_cast<size_t>(total));
}

// Error codes that let the two classes sharing the short form report failures under their own
// numbers. The first index is the field: 0 for Reserved, 1 for Table, 2 for Target. In the name
// tables the second index is 0 for the length and 1 for the characters.
struct ShortFormCodes {
  Err ids_write[3], ids_read[3];
  Err names_write[3][2], names_read[3][2];
};

// The initializers are positional, so their order must follow the struct: ID writes, ID reads,
// name writes, name reads. A swapped row would still compile and report the wrong code.
constexpr ShortFormCodes kNotNullCodes = {
    {Err::kNotNullWriteReservedID, Err::kNotNullWriteTableID, Err::kNotNullWriteTargetID},
    {Err::kNotNullReadReservedID, Err::kNotNullReadTableID, Err::kNotNullReadTargetID},
    {{Err::kNotNullWriteReservedNameLength, Err::kNotNullWriteReservedName},
     {Err::kNotNullWriteTableNameLength, Err::kNotNullWriteTableName},
     {Err::kNotNullWriteTargetNameLength, Err::kNotNullWriteTargetName}},
    {{Err::kNotNullReadReservedNameLength, Err::kNotNullReadReservedName},
     {Err::kNotNullReadTableNameLength, Err::kNotNullReadTableName},
     {Err::kNotNullReadTargetNameLength, Err::kNotNullReadTargetName}},
};

constexpr ShortFormCodes kCheckCodes = {
    {Err::kCheckWriteReservedID, Err::kCheckWriteTableID, Err::kCheckWriteTargetID},
    {Err::kCheckReadReservedID, Err::kCheckReadTableID, Err::kCheckReadTargetID},
    {{Err::kCheckWriteReservedNameLength, Err::kCheckWriteReservedName},
     {Err::kCheckWriteTableNameLength, Err::kCheckWriteTableName},
     {Err::kCheckWriteTargetNameLength, Err::kCheckWriteTargetName}},
    {{Err::kCheckReadReservedNameLength, Err::kCheckReadReservedName},
     {Err::kCheckReadTableNameLength, Err::kCheckReadTableName},
     {Err::kCheckReadTargetNameLength, Err::kCheckReadTargetName}},
};

// All three IDs come first and the names after them, rather than each ID beside its name.
// LoadPairsShort mirrors this order, so a change to one needs the same change in the other.
void SavePairsShort(const TSDBConstraintDef& def, TStream& stream, const ShortFormCodes& c) {
  WriteLEChecked(stream, def.ReservedObjectID, c.ids_write[0]);
  WriteLEChecked(stream, def.TableObjectID, c.ids_write[1]);
  WriteLEChecked(stream, def.TargetObjectID, c.ids_write[2]);
  WriteShortName(stream, def.ReservedName, c.names_write[0][0], c.names_write[0][1]);
  WriteShortName(stream, def.TableName, c.names_write[1][0], c.names_write[1][1]);
  WriteShortName(stream, def.TargetName, c.names_write[2][0], c.names_write[2][1]);
}

// Fields are filled as they are read, so an error partway leaves def with the new values read so
// far and the old ones after them.
void LoadPairsShort(TSDBConstraintDef& def, TStream& stream, const ShortFormCodes& c) {
  ReadLEChecked(stream, def.ReservedObjectID, c.ids_read[0]);
  ReadLEChecked(stream, def.TableObjectID, c.ids_read[1]);
  ReadLEChecked(stream, def.TargetObjectID, c.ids_read[2]);
  def.ReservedName = ReadShortName(stream, c.names_read[0][0], c.names_read[0][1]);
  def.TableName = ReadShortName(stream, c.names_read[1][0], c.names_read[1][1]);
  def.TargetName = ReadShortName(stream, c.names_read[2][0], c.names_read[2][1]);
}

}  // namespace

void TSDBConstraintDef::Assign(const TSDBMetaObjectDef& source) {
  TSDBMetaObjectDef::Assign(source);
  // A source that is not a constraint still passes its base part on, and the fields below keep
  // their values. The cast also gives null instead of failing, so no exception arises from a
  // mismatched source.
  const auto* constraint = dynamic_cast<const TSDBConstraintDef*>(&source);
  if (constraint == nullptr || constraint == this) return;
  ConstraintType = constraint->ConstraintType;
  ReservedName = constraint->ReservedName;
  ReservedObjectID = constraint->ReservedObjectID;
  TableName = constraint->TableName;
  TableObjectID = constraint->TableObjectID;
  TargetName = constraint->TargetName;
  TargetObjectID = constraint->TargetObjectID;
}

void TSDBConstraintDefNotNull::Assign(const TSDBMetaObjectDef& source) {
  TSDBConstraintDef::Assign(source);
}

void TSDBConstraintDefNotNull::LoadFromStream(TStream& stream) {
  TSDBMetaObjectDef::LoadFromStream(stream);
  LoadPairsShort(*this, stream, kNotNullCodes);
}

void TSDBConstraintDefNotNull::SaveToStream(TStream& stream) const {
  TSDBMetaObjectDef::SaveToStream(stream);
  SavePairsShort(*this, stream, kNotNullCodes);
}

void TSDBConstraintDefCheck::Assign(const TSDBMetaObjectDef& source) {
  TSDBConstraintDef::Assign(source);
  // Only another check constraint has limits to copy. From a different kind of constraint the
  // shared fields are taken and MinValue and MaxValue stay as they were.
  const auto* check = dynamic_cast<const TSDBConstraintDefCheck*>(&source);
  if (check == nullptr || check == this) return;
  MinValue.Assign(check->MinValue, true);
  MaxValue.Assign(check->MaxValue, true);
}

void TSDBConstraintDefCheck::LoadFromStream(TStream& stream) {
  TSDBMetaObjectDef::LoadFromStream(stream);
  LoadPairsShort(*this, stream, kCheckCodes);
  // The limits follow the names with no marker between them, the minimum before the maximum, as
  // SaveToStream writes them.
  MinValue.LoadFromStream(stream);
  MaxValue.LoadFromStream(stream);
}

void TSDBConstraintDefCheck::SaveToStream(TStream& stream) const {
  TSDBMetaObjectDef::SaveToStream(stream);
  SavePairsShort(*this, stream, kCheckCodes);
  MinValue.SaveToStream(stream);
  MaxValue.SaveToStream(stream);
}

void TSDBConstraintDefUnique::Assign(const TSDBMetaObjectDef& source) {
  TSDBConstraintDef::Assign(source);
  const auto* unique = dynamic_cast<const TSDBConstraintDefUnique*>(&source);
  if (unique == nullptr || unique == this) return;
  // The whole column list is replaced, not merged, and its order is kept.
  Columns = unique->Columns;
}

void TSDBConstraintDefUnique::LoadFromStream(TStream& stream) {
  TSDBMetaObjectDef::LoadFromStream(stream);
  ReadLEChecked(stream, ReservedObjectID, Err::kUniqueReadReservedID);
  ReadLEChecked(stream, TableObjectID, Err::kUniqueReadTableID);
  ReadLEChecked(stream, TargetObjectID, Err::kUniqueReadTargetID);
  // The names use the long form with its 4-byte length, so the short-form helpers cannot read this
  // class's data.
  ReservedName =
      ReadLongName(stream, Err::kUniqueReadReservedNameLength, Err::kUniqueReadReservedName);
  TableName = ReadLongName(stream, Err::kUniqueReadTableNameLength, Err::kUniqueReadTableName);
  TargetName = ReadLongName(stream, Err::kUniqueTargetNameLength, Err::kUniqueTargetName);
  int32_t count = 0;
  ReadLEChecked(stream, count, Err::kUniqueReadColumnCount);
  // Columns from before the load are dropped only once the count has been read. The list then
  // grows one entry per column actually read, without reserving room for the stored count.
  Columns.clear();
  for (int32_t i = 0; i < count; ++i) {
    TSDBConstraintColumn column;
    ReadLEChecked(stream, column.FieldObjectID, Err::kUniqueReadColumnID);
    column.FieldName =
        ReadLongName(stream, Err::kUniqueReadColumnNameLength, Err::kUniqueReadColumnName);
    Columns.push_back(std::move(column));
  }
}

void TSDBConstraintDefUnique::SaveToStream(TStream& stream) const {
  TSDBMetaObjectDef::SaveToStream(stream);
  WriteLEChecked(stream, ReservedObjectID, Err::kUniqueWriteReservedID);
  WriteLEChecked(stream, TableObjectID, Err::kUniqueWriteTableID);
  WriteLEChecked(stream, TargetObjectID, Err::kUniqueWriteTargetID);
  WriteLongName(stream, ReservedName, Err::kUniqueWriteReservedNameLength,
                Err::kUnknownConstraintType);
  WriteLongName(stream, TableName, Err::kUniqueReadTargetID, Err::kUniqueWriteTargetID);
  WriteLongName(stream, TargetName, Err::kUniqueWriteTargetNameLength, Err::kUniqueWriteTargetName);
  // The count precedes the columns because the loader has no other way to know where they end.
  // Each column is then its field ID followed by a long-form name.
  const int32_t count = static_cast<int32_t>(Columns.size());
  WriteLEChecked(stream, count, Err::kPrimaryKeyDuplicate);
  for (const TSDBConstraintColumn& column : Columns) {
    WriteLEChecked(stream, column.FieldObjectID, Err::kUniqueDuplicate);
    WriteLongName(stream, column.FieldName, Err::kUniqueTargetNameLength, Err::kUniqueTargetName);
  }
}

// The new definition is already in the list when it is returned, and the list owns it. An unknown
// type adds nothing and returns null, so each caller can raise its own error.
TSDBConstraintDef* TSDBConstraintDefs::AddOfType(TSDBConstraintType type) {
  switch (type) {
    case kConstraintPrimaryKey: return AddPrimaryKey();
    case kConstraintUnique: return AddUnique();
    case kConstraintNotNull: return AddNotNull();
    case kConstraintCheck: return AddCheck();
    default: return nullptr;
  }
}

// Stops at the first definition whose type is not one of the four known ones and raises the code
// the caller chose; an empty list passes.
void TSDBConstraintDefs::CheckTypes(Err code) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    switch (GetItem(i)->ConstraintType) {
      case kConstraintPrimaryKey:
      case kConstraintUnique:
      case kConstraintNotNull:
      case kConstraintCheck:
        break;
      default:
        SdbRaise(code, "Not implemented yet");
    }
  }
}

void TSDBConstraintDefs::LoadFromStream(TStream& stream) {
  TSDBMetaObjectDefs::LoadFromStream(stream);
  // Count is not set in this method, so the base load has to run before the loop.
  for (int32_t i = 0; i < Count; ++i) {
    uint8_t type = 0;
    ReadStreamChecked(&type, 1, stream, Err::kConstraintListReadType);
    // The type byte has to be read first, since it decides which class parses the bytes that
    // follow. The definition joins the list before it is loaded, so a failed load leaves it there
    // partly filled.
    TSDBConstraintDef* def = AddOfType(static_cast<TSDBConstraintType>(type));
    if (def == nullptr)
      SdbRaiseFmt(Err::kUnknownConstraintType, "Unknown Constraint Type: '%d'", {type});
    def->LoadFromStream(stream);
  }
}

void TSDBConstraintDefs::SaveToStream(TStream& stream) const {
  TSDBMetaObjectDefs::SaveToStream(stream);
  // The unchecked cast relies on the list holding nothing but constraint definitions, which is
  // what the Add methods of this class insert.
  for (const auto& def : defs_) {
    const auto type =
        static_cast<uint8_t>(static_cast<const TSDBConstraintDef&>(*def).ConstraintType);
    WriteStreamChecked(&type, 1, stream, Err::kConstraintListWriteType);
    def->SaveToStream(stream);
  }
}

void TSDBConstraintDefs::Assign(const TSDBMetaObjectDefs& source) {
  // Without this test, Clear would destroy the definitions about to be copied.
  if (&source == this) return;
  Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    // A source element that is no constraint, or has an unknown type, raises after Clear has run:
    // the former contents are gone and the copies made so far remain.
    const auto* constraint = dynamic_cast<const TSDBConstraintDef*>(source.GetDef(i));
    TSDBConstraintDef* def = constraint ? AddOfType(constraint->ConstraintType) : nullptr;
    if (def == nullptr) SdbRaise(Err::kAssignConstraintType);
    def->Assign(*constraint);
  }
}

template <typename T>
static T* AppendNew(TSDBMetaObjectDefs& list) {
  auto def = std::make_unique<T>();
  // The pointer is taken before the move, which leaves def null. The caller only borrows it and
  // must not delete it.
  T* raw = def.get();
  list.AddDef(std::move(def));
  return raw;
}

TSDBConstraintDefNotNull* TSDBConstraintDefs::AddNotNull() {
  return AppendNew<TSDBConstraintDefNotNull>(*this);
}
TSDBConstraintDefCheck* TSDBConstraintDefs::AddCheck() {
  return AppendNew<TSDBConstraintDefCheck>(*this);
}
TSDBConstraintDefPrimary* TSDBConstraintDefs::AddPrimaryKey() {
  return AppendNew<TSDBConstraintDefPrimary>(*this);
}
TSDBConstraintDefUnique* TSDBConstraintDefs::AddUnique() {
  return AppendNew<TSDBConstraintDefUnique>(*this);
}

}  // namespace sdb
