// The constraint an index stands for: a primary index enforces a PRIMARY KEY, a unique index
// a UNIQUE constraint.  Used by the constraint manager when an index is added and by the
// data-access layer when it turns a table's definitions into engine definitions.
#pragma once

namespace sdb {

class TSDBConstraintDefUnique;
class TSDBConstraintDefs;
class TSDBIndexDef;

// For a primary index appends a PRIMARY KEY definition to `constraints`, for a unique one a
// UNIQUE definition, and returns it (owned by the list); for any other index returns null and
// changes nothing.  The definition names the index (TargetName, TargetObjectID), lists one
// column per index column (its field name), and is called "C_PK" or "C_Unique" followed by
// "$" and each column's field name, cut to 255 characters.  Its own ObjectID is left for the
// caller to assign.
TSDBConstraintDefUnique* IndexDefToConstraints(const TSDBIndexDef& index_def,
                                               TSDBConstraintDefs& constraints);

}  // namespace sdb
