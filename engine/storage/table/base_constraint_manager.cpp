/*
 * Checks a record buffer against a table's list of constraints and maintains that list: its object
 * ids, its generated names and the entries that stand for indexes. ResolveIDs turns the field and
 * index names of a definition into ids, and CheckRecord finds fields and indexes by those ids
 * alone, so ids must be resolved or loaded before records are checked. Field definitions, index
 * definitions, the duplicate test and new object ids come from the owner through TableData.
 * Methods that edit the list first create a TSDBDefinitionsChange on that owner; ResolveIDs leaves
 * this to its caller.
 */
#include "engine/storage/table/base_constraint_manager.h"

#include <string>

#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"
#include "engine/storage/table/base_field_manager.h"
#include "engine/storage/table/base_index_manager.h"
#include "engine/storage/table/index_def_to_constraints.h"
#include "engine/storage/table/table_data_services.h"
#include "engine/storage/table/table_random.h"

namespace sdb {

namespace {

constexpr size_t kMaxNameLength = 255;

// Field `object_id` of the table and its position, or raises `code`.
const TSDBFieldDef& FieldByID(const TSDBFieldDefs& fields, int32_t object_id, Err code,
                              int32_t* field_no) {
  // Constraints keep the field's object id, while the null flags are indexed by position, so
  // callers need both the definition and the position found here.
  const int32_t at = fields.IndexOfObjectID(object_id);
  if (at < 0) SdbRaiseFmt(code, "Field #%d not found", {object_id});
  *field_no = at;
  return *fields.GetItem(at);
}

}  // namespace

TSDBBaseConstraintManager::TSDBBaseConstraintManager(ISDBTableDataServices* table_data)
    : TableData(table_data) {
  // A null owner is accepted here, but CheckRecord, ResolveIDs and NameConstraints dereference
  // TableData and need a real one.
  if (TableData != nullptr) TableData->DefinitionsChanged();
}

void TSDBBaseConstraintManager::LoadFromStream(TStream& stream) {
  // Lives until the function returns or throws, so the whole load falls within its scope.
  TSDBDefinitionsChange change(TableData);
  ConstraintDefs.LoadFromStream(stream);
}

void TSDBBaseConstraintManager::SaveToStream(TStream& stream) const {
  ConstraintDefs.SaveToStream(stream);
}

// Stops at the first violation, so the order of the list decides which error a record with several
// faults reports.
bool TSDBBaseConstraintManager::CheckRecord(int32_t session_id, const uint8_t* buffer,
                                            const uint8_t* old_buffer, bool is_insert,
                                            bool raise_errors) {
  const TSDBFieldDefs& fields = TableData->GetFieldManager()->FieldDefs;
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TSDBConstraintDef& def = *ConstraintDefs.GetItem(i);
    switch (def.ConstraintType) {
      case kConstraintPrimaryKey: {
        // The cast has no runtime check: it relies on ConstraintType matching the class of the
        // definition.
        const auto& key = static_cast<const TSDBConstraintDefUnique&>(def);
        // The key fields in order up to the first one that is not NULL; only a key that is
        // NULL in every field violates the rule (the names are then gathered for the text).
        bool all_null = true;
        // With key (A, B), A NULL and B = 5, the loop stops at B and the key passes on to the
        // duplicate test. A key without columns leaves all_null true and counts as violated.
        for (const TSDBConstraintColumn& column : key.Columns) {
          int32_t field_no = 0;
          FieldByID(fields, column.FieldObjectID, Err::kPrimaryKeyFieldIDNotFound, &field_no);
          if (!GetFieldNullFlag(buffer, field_no)) {
            all_null = false;
            break;
          }
        }
        if (all_null) {
          if (!raise_errors) return false;
          std::string names;
          // A second pass gathers the names, so that records which pass never pay for building the
          // string.
          for (const TSDBConstraintColumn& column : key.Columns) {
            int32_t field_no = 0;
            if (!names.empty()) names += ",";
            names +=
                FieldByID(fields, column.FieldObjectID, Err::kPrimaryKeyFieldIDNotFound, &field_no)
                    .Name;
          }
          SdbRaiseFmt(Err::kPrimaryKeyNull,
                      "Constraint '%s' violated. Value in field '%s' cannot be null",
                      {def.Name, names});
        }
        // For key constraints TargetObjectID is the id of the index, not of a field. The test runs
        // after the NULL test, so an all-NULL key is reported as NULL rather than as a duplicate.
        if (TableData->IsDuplicateKey(session_id, def.TargetObjectID, buffer, old_buffer,
                                      is_insert)) {
          if (!raise_errors) return false;
          SdbRaiseFmt(Err::kPrimaryKeyDuplicate,
                      "Primary Key constraint '%s' violated. Duplicate found.", {def.Name});
        }
        break;
      }
      case kConstraintUnique:
        // There is no NULL test for UNIQUE here; what NULL key fields mean is left to
        // IsDuplicateKey.
        if (TableData->IsDuplicateKey(session_id, def.TargetObjectID, buffer, old_buffer,
                                      is_insert)) {
          if (!raise_errors) return false;
          SdbRaiseFmt(Err::kUniqueDuplicate, "Constraint unique '%s' violated. Duplicate found.",
                      {def.Name});
        }
        break;
      case kConstraintNotNull: {
        int32_t field_no = 0;
        const TSDBFieldDef& field =
            FieldByID(fields, def.TargetObjectID, Err::kNotNullFieldIDNotFound, &field_no);
        if (GetFieldNullFlag(buffer, field_no)) {
          if (!raise_errors) return false;
          SdbRaiseFmt(Err::kNotNullViolated,
                      "Constraint '%s' violated. Value in field '%s' cannot be null",
                      {def.Name, field.Name});
        }
        break;
      }
      case kConstraintCheck: {
        const auto& check = static_cast<const TSDBConstraintDefCheck&>(def);
        int32_t field_no = 0;
        const TSDBFieldDef& field =
            FieldByID(fields, def.TargetObjectID, Err::kCheckFieldIDNotFound, &field_no);
        // This leaves the switch, not the loop: the NULL field passes and the next definition is
        // checked. It must come before the comparisons, which look only at the field's bytes.
        if (GetFieldNullFlag(buffer, field_no)) break;
        const uint8_t* data = buffer + field.BufferOffset;
        // The bound is the left operand, so "greater" means the value is too low: minimum 10
        // against 7 is a violation, 10 against 10 is not. A NULL bound sets no limit.
        if (!check.MinValue.IsNull() &&
            CompareTypedValues(check.MinValue.Data(), data, check.MinValue.Type(),
                               field.BaseType, false, false, -1, false, check.MinValue.Size(),
                               field.DataSize) == kCompareGreater) {
          if (!raise_errors) return false;
          SdbRaiseFmt(Err::kCheckBelowMin,
                      "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                      {def.Name, field.Name, check.MinValue.GetAsString()});
        }
        // Again the bound comes first, so "less" means the value is too high: maximum 100 against
        // 101 is a violation.
        if (!check.MaxValue.IsNull() &&
            CompareTypedValues(check.MaxValue.Data(), data, check.MaxValue.Type(),
                               field.BaseType, false, false, -1, false, check.MaxValue.Size(),
                               field.DataSize) == kCompareLess) {
          if (!raise_errors) return false;
          SdbRaiseFmt(Err::kCheckAboveMax,
                      "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                      {def.Name, field.Name, check.MaxValue.GetAsString()});
        }
        break;
      }
      default:
        SdbRaise(Err::kCheckConstraintType);
    }
  }
  return true;
}

void TSDBBaseConstraintManager::ResolveIDs(TSDBConstraintDef& def) {
  const TSDBFieldDefs& fields = TableData->GetFieldManager()->FieldDefs;
  switch (def.ConstraintType) {
    case kConstraintNotNull:
    case kConstraintCheck: {
      const TSDBFieldDef* field = fields.GetDefByName(def.TargetName);
      if (field == nullptr)
        SdbRaiseFmt(Err::kConstraintFieldNotFound, "Field '%s' not found", {def.TargetName});
      def.TargetObjectID = field->ObjectID;
      break;
    }
    case kConstraintPrimaryKey:
    case kConstraintUnique: {
      // Both key types resolve in the same way; the flag only selects the error codes.
      const bool primary = def.ConstraintType == kConstraintPrimaryKey;
      const TSDBIndexDefs& indexes = TableData->GetIndexManager()->IndexDefs;
      const TSDBIndexDef* index = indexes.GetDefByName(def.TargetName);
      if (index == nullptr)
        SdbRaiseFmt(primary ? Err::kPrimaryKeyIndexNotFound : Err::kUniqueIndexNotFound,
                    "Index '%s' not found", {def.TargetName});
      def.TargetObjectID = index->ObjectID;
      for (TSDBConstraintColumn& column : static_cast<TSDBConstraintDefUnique&>(def).Columns) {
        const TSDBFieldDef* field = fields.GetDefByName(column.FieldName);
        if (field == nullptr)
          SdbRaiseFmt(primary ? Err::kPrimaryKeyFieldNotFound : Err::kUniqueFieldNotFound,
                      "Field '%s' not found", {column.FieldName});
        column.FieldObjectID = field->ObjectID;
      }
      break;
    }
    default:
      SdbRaise(Err::kResolveConstraintType);
  }
}

// Stops at the first name that cannot be resolved; the definitions after it keep the ids they had.
void TSDBBaseConstraintManager::ResolveAllIDs() {
  TSDBDefinitionsChange change(TableData);
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) ResolveIDs(*ConstraintDefs.GetItem(i));
}

// Names are assigned one by one, so the search for a taken name also sees those given earlier in
// this pass. Two unnamed NOT NULL definitions on field F of table T become "$C_NotNull$T$F" and,
// say, "$C_NotNull$T$F417".
void TSDBBaseConstraintManager::NameConstraints() {
  TSDBDefinitionsChange change(TableData);
  const std::string table_name = TableData->GetTableName();
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    TSDBConstraintDef& def = *ConstraintDefs.GetItem(i);
    // Existing names are kept, which makes a repeated call harmless to them.
    if (!def.Name.empty()) continue;
    std::string base;
    if (def.ConstraintType == kConstraintNotNull)
      base = "$C_NotNull$" + table_name + "$" + def.TargetName;
    else if (def.ConstraintType == kConstraintCheck)
      base = "$C_Check$" + table_name + "$" + def.TargetName;
    else
      SdbRaise(Err::kNameConstraintType);
    std::string name = base.substr(0, kMaxNameLength);
    while (ConstraintDefs.IndexOfName(name) >= 0) {
      // The number always fits: a long base name gives way to it.
      const std::string suffix = std::to_string(TableRandom(65535));
      // Each try starts again from the base, so numbers do not pile up. A five-digit number leaves
      // 250 characters of a long base, 255 in all.
      name = base.substr(0, kMaxNameLength - suffix.size()) + suffix;
    }
    def.Name = name;
  }
}

// ResolveIDs looks the index up by name in the index manager, so the index must be listed there
// before this call.
void TSDBBaseConstraintManager::AddIndexConstraint(const TSDBIndexDef& index_def) {
  TSDBDefinitionsChange change(TableData);
  TSDBConstraintDefUnique* def = IndexDefToConstraints(index_def, ConstraintDefs);
  if (def == nullptr) return;
  def->ObjectID = TableData->GetNextObjectID();
  ResolveIDs(*def);
}

void TSDBBaseConstraintManager::DropIndexConstraint(int32_t index_id) {
  TSDBDefinitionsChange change(TableData);
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TSDBConstraintDef& def = *ConstraintDefs.GetItem(i);
    // The type has to be tested along with the id, because TargetObjectID of a NOT NULL or CHECK
    // definition holds a field's id.
    if ((def.ConstraintType == kConstraintPrimaryKey || def.ConstraintType == kConstraintUnique) &&
        def.TargetObjectID == index_id) {
      // `def` refers to the deleted entry and the later positions shift, so nothing may follow but
      // the return.
      ConstraintDefs.Delete(i);
      return;
    }
  }
}

}  // namespace sdb
