// Constraint definitions (not null, check, unique, primary key) and their list.
//
// Every constraint carries three name/id pairs: Reserved (kept and stored, unused), Table (the
// table) and Target (not null and check: the field; unique and primary key: the index that
// enforces it).  Stored forms, after the named part of meta_object_def.h:
//
// Not null (type 3) and check (type 4):
//   4  ReservedObjectID
//   4  TableObjectID
//   4  TargetObjectID
//   per name (Reserved, Table, Target): 1 byte holding L + 1, then L + 1 bytes: L and the
//   L characters (names are cut to 254 characters so that L + 1 fits its byte)
//   check only: MinValue, MaxValue in the typed value's stream form (sdb_variant.h)
//
// Unique (type 2) and primary key (type 0):
//   4  ReservedObjectID
//   4  TableObjectID
//   4  TargetObjectID
//   per name (Reserved, Table, Target): 4 bytes holding L + 1, then L + 1 bytes (L and the
//   characters; cut to 255)
//   4  column count
//   per column: 4 field object id, then its name as above
//
// A short write or read raises the code of the item (Err::kNotNullWrite... / kNotNullRead...,
// kCheckWrite... / kCheckRead..., kUniqueWrite... / kUniqueRead...: ReservedID, TableID,
// TargetID, and per name its length and characters).  The key constraints' codes repeat across
// items and with other failures (Err::kUnknownConstraintType, kUniqueReadTargetID,
// kUniqueWriteTargetID, kUniqueTargetNameLength, kUniqueTargetName, kPrimaryKeyDuplicate,
// kUniqueDuplicate): callers must not tell failures apart by them alone.
//
// A constraint list: 4-byte count (Err::kDefListWriteCount / kDefListReadCount), then per
// constraint one type byte (Err::kConstraintListWriteType / kConstraintListReadType) and the
// definition.  An unknown type byte raises Err::kUnknownConstraintType.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/core/error_codes.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/sdb_variant.h"

namespace sdb {

// A constraint's type as stored: the byte before each definition of a constraint list.  The
// enumerators are visible in the namespace (kConstraintUnique) but convert to no number.
enum class TSDBConstraintType : uint8_t {
  kConstraintPrimaryKey = 0,
  kConstraintUnique = 2,
  kConstraintNotNull = 3,
  kConstraintCheck = 4,
};
using enum TSDBConstraintType;

class TSDBConstraintDef : public TSDBMetaObjectDef {
 public:
  explicit TSDBConstraintDef(TSDBConstraintType constraint_type)
      : ConstraintType(constraint_type) {}

  // Copies the named part, ConstraintType and the three name/id pairs.
  void Assign(const TSDBMetaObjectDef& source) override;

  TSDBConstraintType ConstraintType;
  std::string ReservedName;
  int32_t ReservedObjectID = 0;
  std::string TableName;
  int32_t TableObjectID = 0;
  std::string TargetName;
  int32_t TargetObjectID = 0;
};

class TSDBConstraintDefNotNull : public TSDBConstraintDef {
 public:
  TSDBConstraintDefNotNull() : TSDBConstraintDef(kConstraintNotNull) { ObjectID = 0; }
  void Assign(const TSDBMetaObjectDef& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
};

class TSDBConstraintDefCheck : public TSDBConstraintDef {
 public:
  TSDBConstraintDefCheck() : TSDBConstraintDef(kConstraintCheck) { ObjectID = 0; }
  // Also copies both bounds by value.
  void Assign(const TSDBMetaObjectDef& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  TSDBVariant MinValue;  // null = no bound
  TSDBVariant MaxValue;
};

struct TSDBConstraintColumn {
  std::string FieldName;
  int32_t FieldObjectID = 0;
};

class TSDBConstraintDefUnique : public TSDBConstraintDef {
 public:
  TSDBConstraintDefUnique() : TSDBConstraintDef(kConstraintUnique) {}
  // Also copies the columns.
  void Assign(const TSDBMetaObjectDef& source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  std::vector<TSDBConstraintColumn> Columns;

 protected:
  explicit TSDBConstraintDefUnique(TSDBConstraintType constraint_type)
      : TSDBConstraintDef(constraint_type) {}
};

class TSDBConstraintDefPrimary : public TSDBConstraintDefUnique {
 public:
  TSDBConstraintDefPrimary() : TSDBConstraintDefUnique(kConstraintPrimaryKey) {}
};

class TSDBConstraintDefs : public TSDBMetaObjectDefs {
 public:
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  // Clears, then adds a definition of the source's class for each source definition and
  // copies it (no duplicate-name test); a ConstraintType of 1 or above 4 raises
  // Err::kAssignConstraintType.
  void Assign(const TSDBMetaObjectDefs& source) override;
  // Raises `code` "Not implemented yet" when a definition's ConstraintType is none of the four
  // above, before a table takes the list (each table engine names its own code).
  void CheckTypes(Err code) const;

  TSDBConstraintDef* GetItem(int32_t index) const {
    return static_cast<TSDBConstraintDef*>(GetDef(index));
  }
  TSDBConstraintDefNotNull* AddNotNull();
  TSDBConstraintDefCheck* AddCheck();
  TSDBConstraintDefPrimary* AddPrimaryKey();
  TSDBConstraintDefUnique* AddUnique();

 protected:
  const char* ClassName() const override { return "TSDBConstraintDefs"; }
  bool Accepts(const TSDBMetaObjectDef& def) const override {
    return dynamic_cast<const TSDBConstraintDef*>(&def) != nullptr;
  }

 private:
  // A new definition of `type` appended; null for a type without a class.
  TSDBConstraintDef* AddOfType(TSDBConstraintType type);
};

}  // namespace sdb
