// Conversions between the three forms of a table's structure:
//   framework   TFieldDefs / TIndexDefs (framework_defs.h): what datasets and windows see
//   advanced    TSDBAdvFieldDefs / TSDBAdvIndexDefs: what the SQL processor and the table
//               component edit
//   engine      TSDBFieldDefs / TSDBIndexDefs / TSDBConstraintDefs: what the storage engine
//               keeps in the table's metadata
// and the two steps a new table's advanced field definitions go through before creation
// (NormalizeAdvFieldDefs, CheckAdvFieldDefsForCreation).
//
// NOT NULL and CHECK live in the engine as constraints on a field, and primary and unique
// indexes as constraints on an index (IndexDefToConstraints, named "C_PK" / "C_Unique" and "$"
// with each key field's name); the advanced form keeps them on the field and in the index
// options.  Types map through the type table (field_types.h).
//
// Each conversion clears its target first, stops at the first failure and then leaves the
// target filled as far as it got.  Names longer than 255 characters are cut for the engine.
// Plain functions over the caller's lists: no locks.
#pragma once

#include <string_view>

#include "engine/access/adv_field_defs.h"
#include "engine/access/adv_index_defs.h"
#include "engine/access/framework_defs.h"

namespace sdb {

class TSDBConstraintDefs;
class TSDBFieldDefs;
class TSDBIndexDef;
class TSDBIndexDefs;

// --- Fields ------------------------------------------------------------------------------------

// Name, advanced type of the framework type, size, NOT NULL.  A framework type the type table
// does not know raises "Unknown DataType: '%s'" (FieldTypeToAdvancedFieldType).
void FieldDefsToAdvFieldDefs(const TFieldDefs& source, TSDBAdvFieldDefs& target);
// Name, framework type of the advanced type, size, NOT NULL.
void AdvFieldDefsToFieldDefs(const TSDBAdvFieldDefs& source, TFieldDefs& target);
// Name, and type and size through the advanced type of the framework type (unknown framework
// types as FieldDefsToAdvFieldDefs; a type without a base type raises SetDataType's
// "Unsupported data type '%s'").
void FieldDefsToEngineFieldDefs(const TFieldDefs& source, TSDBFieldDefs& target);
// Name, framework type of the advanced type, size of texts, BYTES and VARBYTES (0 for GUID and
// the others).  Then each NOT NULL constraint whose field is in `fields` (by object id) makes
// that field required, unless its framework type is ftAutoInc; constraints on missing fields
// are passed over.
void EngineFieldDefsToFieldDefs(const TSDBFieldDefs& fields, const TSDBConstraintDefs& constraints,
                                TFieldDefs& target);
// Every engine setting of each field of `fields` (the table's full field list, in order): name,
// object id, advanced type, size (0 for GUID), autoincrement settings, compression (an
// algorithm other than ZLIB, BZIP and PPM reads as none), block size, default value.  Then the
// constraints: NOT NULL makes its field Required, CHECK gives its field both bounds, primary
// and unique keys are the indexes' business.  A NOT NULL or CHECK constraint whose field is
// not in `fields` (by object id) raises Err::kNotNullFieldNotFound / Err::kCheckFieldNotFound
// "Field #%d not found"; a constraint of another type Err::kConstraintTypeUnknown.
void EngineFieldDefsToAdvFieldDefs(const TSDBFieldDefs& fields,
                                   const TSDBConstraintDefs& constraints,
                                   TSDBAdvFieldDefs& target);
// Raises what EngineFieldDefsToAdvFieldDefs would raise for these lists, converting nothing.
void CheckEngineConstraintTargets(const TSDBFieldDefs& fields,
                                  const TSDBConstraintDefs& constraints);
// The engine field definitions of `source` (type and size through SetDataType, which raises
// "Unsupported data type '%s'" for a type without a base type; block size 102400 unless given
// above 0) and their constraints: unless the table is `temporary`, NOT NULL for each Required
// field and CHECK for each field with a bound (both bounds copied).  Then each primary or
// unique index of `indexes` adds its key constraint, temporary table or not: a query's
// DISTINCT working table finds its duplicates through that constraint.  Clears both targets
// first.
void AdvFieldDefsToEngineDefs(const TSDBAdvFieldDefs& source, const TSDBIndexDefs& indexes,
                              bool temporary, TSDBFieldDefs& fields,
                              TSDBConstraintDefs& constraints);

// Before creating a table from advanced definitions: with B the base type of each field's
// DataType, the default and both bounds become values of B (a null value stays null, a value
// whose text is empty becomes null; a value that cannot be converted raises the conversion's
// error, sdb_variant.h); a Size is kept only for texts and BYTES/VARBYTES (B 1 to 4, 23, 24)
// and GUID fields get Size 38.  A field without a base type keeps its values (creation then
// refuses its type).
void NormalizeAdvFieldDefs(TSDBAdvFieldDefs& defs);
// Raises Err::kCreateTableFieldSize "Cannot create table '%s' with field: %s %s(%d)" (table,
// field, base type name, size) for a text, GUID, BYTES or VARBYTES field whose Size is 0 (or
// negative: a negative size has no record layout), and Err::kBlobCompressionModeInvalid for a
// large-value field with a compression algorithm and a BlobCompressionMode outside 1..9.
void CheckAdvFieldDefsForCreation(const TSDBAdvFieldDefs& defs, std::string_view table_name);

// --- Indexes -----------------------------------------------------------------------------------

// Name, Fields, DescFields, CaseInsFields, Options (no sizes given, not temporary).
void IndexDefsToAdvIndexDefs(const TIndexDefs& source, TSDBAdvIndexDefs& target);
// Name, Fields, DescFields, CaseInsFields, Options.
void AdvIndexDefsToIndexDefs(const TSDBAdvIndexDefs& source, TIndexDefs& target);
// One engine index definition per advanced one (BuildEngineIndexDef), key fields checked
// against `fields`.
void AdvIndexDefsToEngineIndexDefs(const TSDBAdvIndexDefs& source, const TFieldDefs& fields,
                                   TSDBIndexDefs& target);
// Each engine index as an advanced one: its key fields, descending and case-insensitive key
// fields and key sizes, each list joined by ";"; options unique and primary; temporary.
void EngineIndexDefsToAdvIndexDefs(const TSDBIndexDefs& source, TSDBAdvIndexDefs& target);

// Fills `target` (its columns replaced) as the engine index `name` over the key fields
// `field_names`: unique and primary from the options; one column per key field, descending
// when listed in `desc_fields` (or ixDescending), case-insensitive when listed in
// `case_ins_fields` (or ixCaseInsensitive), key size from the same position of
// `max_indexed_sizes` (20 when that entry is missing or empty).  Every list separates names by
// ";" or ","; blanks around a name are dropped and one trailing separator ends the list.
// Raises Err::kIndexNameInvalid for an empty name, Err::kIndexFieldsEmpty for an empty field
// list, Err::kIndexKeyFieldNotFound "Cannot find index field '%s'" for a key field that is not in
// `fields` (case-insensitive), and EConvertError for a key size that is not a number.
void BuildEngineIndexDef(TSDBIndexDef& target, std::string_view name, std::string_view field_names,
                         const TFieldDefs& fields, std::string_view max_indexed_sizes,
                         std::string_view case_ins_fields, std::string_view desc_fields,
                         bool temporary, TIndexOptions options);

// Whether two lists of engine definitions are the same in every member the conversions and
// the table's layout read, in the same order (a field's FieldNo, its place as a cursor sets
// it, is not compared: names in the same letters, types, sizes, offsets, defaults by type and bytes,
// large-value and autoincrement settings, object ids; index columns, flags and owners;
// constraint kinds, names, targets, columns and bounds), in the same order: what was converted
// from one may stand for the other.  A null list equals only a null one.
bool SameEngineFieldDefs(const TSDBFieldDefs* a, const TSDBFieldDefs* b);
// The same fields but for their offsets in a record.
bool SameEngineFieldDefsApartFromPlaces(const TSDBFieldDefs* a, const TSDBFieldDefs* b);
// The same fields, each also naming the same table field (FieldNo).
bool SameFieldsInPlaces(const TSDBFieldDefs* shown, const TSDBFieldDefs* kept);
bool SameEngineIndexDefs(const TSDBIndexDefs* a, const TSDBIndexDefs* b);
bool SameEngineConstraintDefs(const TSDBConstraintDefs* a, const TSDBConstraintDefs* b);

}  // namespace sdb
