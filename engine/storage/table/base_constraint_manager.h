// TSDBBaseConstraintManager: a table's constraint definitions (NOT NULL, CHECK, PRIMARY KEY,
// UNIQUE) and the check of a record against them before a cursor stores it.
//
// Definitions name fields and indexes; ResolveIDs turns the names into object ids, and the
// check finds fields by those ids among the table's field definitions (the field manager's).
// The duplicate test of PRIMARY KEY and UNIQUE asks the constraint's index through the table
// data (IsDuplicateKey).  A PRIMARY KEY fails the NULL test only when every key field is NULL.
//
// The manager does not lock; callers hold the database object's lock.
#pragma once

#include <cstdint>

#include "engine/storage/core/constraint_def.h"

namespace sdb {

class ISDBTableDataServices;
class TSDBIndexDef;
class TStream;

class TSDBBaseConstraintManager {
 public:
  // A new manager is a change of the owner's definitions (DefinitionsChanged).
  explicit TSDBBaseConstraintManager(ISDBTableDataServices* table_data);
  virtual ~TSDBBaseConstraintManager() = default;
  TSDBBaseConstraintManager(const TSDBBaseConstraintManager&) = delete;
  TSDBBaseConstraintManager& operator=(const TSDBBaseConstraintManager&) = delete;

  // The definitions in their stream form, as part of the table metadata.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  // Checks `buffer` against every definition in list order; true when it passes them all.  The
  // first violation raises (raise_errors) or returns false:
  //   PRIMARY KEY Err::kPrimaryKeyNull (naming the key fields up to the first non-NULL one,
  //     separated by ","), Err::kPrimaryKeyDuplicate
  //   UNIQUE Err::kUniqueDuplicate
  //   NOT NULL Err::kNotNullViolated
  //   CHECK Err::kCheckBelowMin, Err::kCheckAboveMax (a NULL field and a value equal to a bound
  //     pass)
  // Always raised: a field id not in the table (Err::kPrimaryKeyFieldIDNotFound primary key,
  // kNotNullFieldIDNotFound not null, kCheckFieldIDNotFound check), Err::kCheckConstraintType
  // for another constraint type.
  // An update (is_insert false) that keeps its own key is no duplicate of itself.
  // REQUIRES: for an update of a table with PRIMARY KEY or UNIQUE constraints, `old_buffer`
  // holds the record as read before the edit (the index compares the keys of both).
  bool CheckRecord(int32_t session_id, const uint8_t* buffer, const uint8_t* old_buffer,
                   bool is_insert, bool raise_errors);

  // Resolves the names of `def` to object ids: NOT NULL and CHECK their field
  // (Err::kConstraintFieldNotFound); PRIMARY KEY its index (Err::kPrimaryKeyIndexNotFound) and
  // key fields (Err::kPrimaryKeyFieldNotFound); UNIQUE likewise (Err::kUniqueIndexNotFound,
  // kUniqueFieldNotFound); another type Err::kResolveConstraintType.
  void ResolveIDs(TSDBConstraintDef& def);
  void ResolveAllIDs();
  // Names every unnamed NOT NULL ("$C_NotNull$table$field") and CHECK ("$C_Check$table$field")
  // definition, followed by a random number 0..65534 while the name is taken (ignoring case);
  // cut to 255 characters.  Another unnamed type raises Err::kNameConstraintType.
  void NameConstraints();
  // The PRIMARY KEY or UNIQUE constraint of a primary or unique index (nothing otherwise),
  // with a new object id and its ids resolved.
  void AddIndexConstraint(const TSDBIndexDef& index_def);
  // Deletes the first PRIMARY KEY or UNIQUE definition of index `index_id`, if any.
  void DropIndexConstraint(int32_t index_id);

  TSDBConstraintDefs ConstraintDefs;  // owned
  ISDBTableDataServices* TableData;   // the owner
};

}  // namespace sdb
