/*
 * Picks the constraint kind from the index's flags, then fills the entry already appended to the
 * list, building its name along the way.
 */
#include "engine/storage/table/index_def_to_constraints.h"

#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/index_def.h"

namespace sdb {

TSDBConstraintDefUnique* IndexDefToConstraints(const TSDBIndexDef& index_def,
                                               TSDBConstraintDefs& constraints) {
  TSDBConstraintDefUnique* def = nullptr;
  std::string name;
  // Primary is tested first, so an index with both flags set yields only the primary key.
  if (index_def.Primary != 0) {
    def = constraints.AddPrimaryKey();
    name = "C_PK";
  } else if (index_def.Unique != 0) {
    def = constraints.AddUnique();
    name = "C_Unique";
  } else {
    return nullptr;
  }
  def->TargetName = index_def.Name;
  def->TargetObjectID = index_def.ObjectID;
  for (const TSDBIndexColumn& column : index_def.Columns) {
    TSDBConstraintColumn entry;
    entry.FieldName = column.FieldName;
    def->Columns.push_back(entry);
    // A unique index on A and B ends up as "C_Unique$A$B".
    name += "$" + column.FieldName;
  }
  def->Name = name.substr(0, 255);
  return def;
}

}  // namespace sdb
