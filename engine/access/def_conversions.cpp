/*
 * Converts table definitions between the framework's field and index lists, the advanced lists and
 * the engine's own lists, and compares engine lists. In the engine form, not-null rules and
 * minimum and maximum values sit in a separate constraint list, so the full field conversions
 * carry constraints along. Each conversion clears its target and refills it in source order, so an
 * item's position is the same on both sides, and constraints are matched back to fields through
 * that position. The comparisons go item by item, so the order of definitions counts.
 */
#include "engine/access/def_conversions.h"

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/platform_error.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_text.h"
#include "engine/storage/streams/compression.h"
#include "engine/storage/table/index_def_to_constraints.h"

namespace sdb {

namespace {

// Counted in bytes; EngineName cuts longer names to it without an error.
constexpr size_t kMaxNameLength = 255;
constexpr int32_t kDefaultBlobBlockSize = 102400;
// Key size of an index column whose entry in the size list is missing or empty.
constexpr int32_t kDefaultMaxIndexedSize = 20;
// EngineFieldDefsToAdvFieldDefs gives a GUID field size 0; NormalizeAdvFieldDefs puts this size in
// its place.
constexpr int32_t kGuidSize = 38;
// Flag bytes written here hold 255 or 0, while the conversions back accept any nonzero byte as
// true. SameIndex and the field comparison look at the raw byte, so 1 and 255 would count as
// different there.
constexpr uint8_t kEngineTrue = 255;

std::string EngineName(std::string_view name) {
  return std::string(name.substr(0, kMaxNameLength));
}

// Control characters such as tabs and line ends go too, being below the space. The casts keep
// bytes from 0x80 up from turning negative where char is signed, which would trim them as blanks.
// Text of blanks alone gives an empty string.
std::string TrimBlanks(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// The entries of a definition list: "," counts as ";"; blanks around an entry are dropped;
// empty entries inside the list stay (an empty key size means the default), but a separator
// at the very end opens no further entry.
std::vector<std::string> SplitDefList(std::string_view text) {
  std::vector<std::string> entries;
  size_t pos = 0;
  // "a, b;;c" gives "a", "b", "" and "c". For "a;" the first round ends at 1 and moves pos to 2,
  // the length of the text, so the loop stops with one entry. Empty text gives no entries.
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != ';' && text[end] != ',') ++end;
    entries.push_back(TrimBlanks(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  return entries;
}

// Ignores ASCII case, so a field listed as "NAME" marks the column "Name".
bool ListHasName(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& entry : names)
    if (SameNameIgnoreCase(entry, name)) return true;
  return false;
}

// The separator depends on the list being nonempty, so an empty entry put in first leaves no trace
// and would shift the positions of those after it.
void AppendToList(std::string& list, std::string_view entry) {
  if (!list.empty()) list += ';';
  list += entry;
}

bool IsSizedBaseType(TSDBBaseFieldType base) {
  return IsStringType(base) || base == TSDBBaseFieldType::kBytes ||
         base == TSDBBaseFieldType::kVarBytes;
}

// Covers string and memo values alone; other types are never empty in this sense, whatever their
// size.
bool HasEmptyText(const TSDBVariant& value) {
  if (value.IsString() || value.IsWideString()) return value.GetStringLength() <= 0;
  if (value.Type() == TSDBBaseFieldType::kMemo || value.Type() == TSDBBaseFieldType::kWideMemo)
    return value.Size() <= 0;
  return false;
}

// Empty text counts as no value: it is cleared with the field's base type instead of cast, so an
// empty string given as the default of a number field never reaches the conversion.
void NormalizeValue(TSDBVariant& value, TSDBBaseFieldType base) {
  if (value.IsNull() || HasEmptyText(value)) {
    value.Clear(base);
    return;
  }
  value.CastTo(base);
}

// Any algorithm outside the three listed becomes none, and CheckAdvFieldDefsForCreation then skips
// the compression mode of that field.
TSDBCompressionAlgorithm KnownCompressionAlgorithm(TSDBCompressionAlgorithm algorithm) {
  switch (algorithm) {
    case kCompAlgZlib:
    case kCompAlgBzip:
    case kCompAlgPpm:
      return algorithm;
    default:
      return kCompAlgNone;
  }
}

}  // namespace

// --- Fields --------------------------------------------------------------------------------------

void FieldDefsToAdvFieldDefs(const TFieldDefs& source, TSDBAdvFieldDefs& target) {
  // The framework's definition has only these four properties to give; the autoincrement, blob,
  // default and range settings stay as Add made them.
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TFieldDef& field = source.Items(i);
    TSDBAdvFieldDef* def = target.Add();
    def->Name = field.Name;
    def->DataType = FieldTypeToAdvancedFieldType(field.DataType);
    def->Size = field.Size;
    def->Required = field.Required;
  }
}

// Keeps name, type, size and the required flag; a round trip through the framework's list loses
// the other settings.
void AdvFieldDefsToFieldDefs(const TSDBAdvFieldDefs& source, TFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TSDBAdvFieldDef& def = *source.GetItem(i);
    target.Add(def.Name, AdvancedToFieldType(def.DataType), def.Size, def.Required);
  }
}

// The required flag is not carried over: it would need a not-null constraint, and no constraint
// list is passed. AdvFieldDefsToEngineDefs is the conversion that makes one.
void FieldDefsToEngineFieldDefs(const TFieldDefs& source, TSDBFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TFieldDef& field = source.Items(i);
    TSDBFieldDef* def = target.AddFieldDef();
    def->Name = EngineName(field.Name);
    def->SetDataType(FieldTypeToAdvancedFieldType(field.DataType), field.Size);
  }
  // A field's offsets follow from the sizes of the fields before it, so this waits until all have
  // their types.
  target.CalculateOffsets();
}

// Works in two passes: the fields first, then the not-null constraints, which turn into required
// flags on the fields already added.
void EngineFieldDefsToFieldDefs(const TSDBFieldDefs& fields, const TSDBConstraintDefs& constraints,
                                TFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    const TSDBFieldDef& field = *fields.GetItem(i);
    // Only string and byte fields report their size; for other types the framework's definition
    // gets 0, even where the engine's field has a size.
    const bool sized = IsStringType(field.AdvancedType) || IsBytesAdvancedType(field.AdvancedType);
    target.Add(field.Name, AdvancedToFieldType(field.AdvancedType), sized ? field.Size : 0, false);
  }
  for (int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TSDBConstraintDef& constraint = *constraints.GetItem(i);
    if (constraint.ConstraintType != kConstraintNotNull) continue;
    // The position found among the engine's fields also serves for the target, as the first pass
    // added one entry per field in the same order.
    const int32_t at = fields.IndexOfObjectID(constraint.TargetObjectID);
    // A constraint whose field is missing is passed over here, whereas
    // EngineFieldDefsToAdvFieldDefs raises for it.
    if (at < 0) continue;
    TFieldDef& field = target.Items(at);
    // An autoincrement field stays not required even under a not-null constraint, so a false flag
    // here does not prove that the constraint is absent.
    if (field.DataType != TFieldType::ftAutoInc) field.Required = true;
  }
}

// Raises at the first constraint that fails and changes nothing, so a caller can run it before
// touching its target.
void CheckEngineConstraintTargets(const TSDBFieldDefs& fields,
                                  const TSDBConstraintDefs& constraints) {
  for (int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TSDBConstraintDef& constraint = *constraints.GetItem(i);
    switch (constraint.ConstraintType) {
      // Key constraints hold a list of columns rather than one target field, so there is no single
      // id to look up.
      case kConstraintPrimaryKey:
      case kConstraintUnique:
        break;
      case kConstraintNotNull:
        if (fields.IndexOfObjectID(constraint.TargetObjectID) < 0)
          SdbRaiseFmt(Err::kNotNullFieldNotFound, "Field #%d not found",
                      {constraint.TargetObjectID});
        break;
      case kConstraintCheck:
        if (fields.IndexOfObjectID(constraint.TargetObjectID) < 0)
          SdbRaiseFmt(Err::kCheckFieldNotFound, "Field #%d not found", {constraint.TargetObjectID});
        break;
      default:
        SdbRaise(Err::kConstraintTypeUnknown);
    }
  }
}

void EngineFieldDefsToAdvFieldDefs(const TSDBFieldDefs& fields,
                                   const TSDBConstraintDefs& constraints,
                                   TSDBAdvFieldDefs& target) {
  // A constraint on a field the table lacks, or of an unknown kind, fails before the target
  // changes.
  CheckEngineConstraintTargets(fields, constraints);
  target.Clear();
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    const TSDBFieldDef& field = *fields.GetItem(i);
    TSDBAdvFieldDef* def = target.Add();
    def->Name = field.Name;
    def->ObjectId = field.ObjectID;
    def->DataType = field.AdvancedType;
    // The fixed size of a GUID is not shown as a user's setting; NormalizeAdvFieldDefs supplies it
    // again.
    def->Size = field.AdvancedType == TSDBAdvancedFieldType::kGuid ? 0 : field.Size;
    def->AutoincIncrement = field.AutoincIncrement;
    def->AutoincInitialValue = field.AutoincInitialValue;
    def->AutoincMinValue = field.AutoincMinValue;
    def->AutoincMaxValue = field.AutoincMaxValue;
    def->AutoincCycled = field.AutoincCycled != 0;
    def->BlobCompressionAlgorithm = KnownCompressionAlgorithm(field.BlobCompressionAlgorithm);
    def->BlobCompressionMode = field.BlobCompressionMode;
    def->BlobBlockSize = field.BlobBlockSize;
    def->DefaultValue.Assign(field.DefaultValue, true);
  }
  // Every constraint's field is there (checked above): each lookup finds it.
  for (int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TSDBConstraintDef& constraint = *constraints.GetItem(i);
    if (constraint.ConstraintType == kConstraintNotNull) {
      target.GetItem(fields.IndexOfObjectID(constraint.TargetObjectID))->Required = true;
    } else if (constraint.ConstraintType == kConstraintCheck) {
      // The cast is unchecked: it relies on this constraint type being carried only by objects of
      // the check class.
      const auto& check = static_cast<const TSDBConstraintDefCheck&>(constraint);
      TSDBAdvFieldDef* def = target.GetItem(fields.IndexOfObjectID(constraint.TargetObjectID));
      def->MinValue.Assign(check.MinValue, true);
      def->MaxValue.Assign(check.MaxValue, true);
    }
  }
}

// Builds the engine's fields and their constraints together. Object ids are not copied from the
// source, and constraints get their field by name only, while the conversions back look it up by
// TargetObjectID; that id has to be filled in before they can match.
void AdvFieldDefsToEngineDefs(const TSDBAdvFieldDefs& source, const TSDBIndexDefs& indexes,
                              bool temporary, TSDBFieldDefs& fields,
                              TSDBConstraintDefs& constraints) {
  fields.Clear();
  constraints.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TSDBAdvFieldDef& def = *source.GetItem(i);
    TSDBFieldDef* field = fields.AddFieldDef();
    field->Name = EngineName(def.Name);
    field->SetDataType(def.DataType, def.Size);
    field->BlobCompressionAlgorithm = def.BlobCompressionAlgorithm;
    field->BlobCompressionMode = def.BlobCompressionMode;
    // Zero or a negative block size means the default of 102400.
    field->BlobBlockSize = def.BlobBlockSize > 0 ? def.BlobBlockSize : kDefaultBlobBlockSize;
    field->AutoincIncrement = def.AutoincIncrement;
    field->AutoincInitialValue = def.AutoincInitialValue;
    field->AutoincMinValue = def.AutoincMinValue;
    field->AutoincMaxValue = def.AutoincMaxValue;
    field->AutoincCycled = def.AutoincCycled ? kEngineTrue : 0;
    field->DefaultValue.Assign(def.DefaultValue, true);
    // A temporary table gets no not-null or check constraints from its fields, but the index loop
    // below still runs for it.
    if (temporary) continue;
    // Takes the name from the engine field, already cut to 255 bytes, so that the two agree.
    if (def.Required) constraints.AddNotNull()->TargetName = field->Name;
    // One check constraint holds both bounds. With a minimum of 1 and no maximum, MaxValue is
    // assigned the null.
    if (!def.MinValue.IsNull() || !def.MaxValue.IsNull()) {
      TSDBConstraintDefCheck* check = constraints.AddCheck();
      check->TargetName = field->Name;
      check->MinValue.Assign(def.MinValue, true);
      check->MaxValue.Assign(def.MaxValue, true);
    }
  }
  fields.CalculateOffsets();
  // Constraints derived from indexes follow those of the fields; SameEngineConstraintDefs compares
  // by position, so this order matters.
  for (int32_t i = 0; i < indexes.GetCount(); ++i)
    IndexDefToConstraints(*indexes.GetItem(i), constraints);
}

// Brings values and sizes into the form that creation expects, changing the list in place. Run it
// before CheckAdvFieldDefsForCreation, so that a GUID field left at size 0 already has its size
// when sizes are checked.
void NormalizeAdvFieldDefs(TSDBAdvFieldDefs& defs) {
  for (int32_t i = 0; i < defs.Count(); ++i) {
    TSDBAdvFieldDef& def = *defs.GetItem(i);
    const TSDBBaseFieldType base = AdvancedToBaseFieldType(def.DataType);
    // Without a known base type there is nothing to cast to, so the values stay as they are.
    if (base != TSDBBaseFieldType::kUnknown) {
      NormalizeValue(def.DefaultValue, base);
      NormalizeValue(def.MinValue, base);
      NormalizeValue(def.MaxValue, base);
    }
    if (def.Size != 0 && !IsSizedBaseType(base)) def.Size = 0;
    // Comes after the size reset above and overrides whatever size the caller gave.
    if (def.DataType == TSDBAdvancedFieldType::kGuid) def.Size = kGuidSize;
  }
}

// Checks only and raises at the first bad field. An index or constraint problem is not looked for
// here.
void CheckAdvFieldDefsForCreation(const TSDBAdvFieldDefs& defs, std::string_view table_name) {
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TSDBAdvFieldDef& def = *defs.GetItem(i);
    if (def.Size <= 0 && IsStringGuidOrBytesAdvancedType(def.DataType)) {
      SdbRaiseFmt(Err::kCreateTableFieldSize, "Cannot create table '%s' with field: %s %s(%d)",
                  {table_name, def.Name, BaseFieldTypeName(AdvancedToBaseFieldType(def.DataType)),
                   def.Size});
    }
    // The mode matters only with an algorithm chosen: mode 0 passes with no compression, but
    // raises with zlib, as does 10.
    if (IsBlobAdvancedType(def.DataType) && def.BlobCompressionAlgorithm != kCompAlgNone &&
        (def.BlobCompressionMode == 0 || def.BlobCompressionMode > 9)) {
      SdbRaiseFmt(Err::kBlobCompressionModeInvalid,
                  "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. "
                  "Cannot create table '%s'",
                  {def.Name, table_name});
    }
  }
}

// --- Indexes -------------------------------------------------------------------------------------

void IndexDefsToAdvIndexDefs(const TIndexDefs& source, TSDBAdvIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TIndexDef& index = source.Items(i);
    // The framework's index has no key sizes or temporary flag; the empty size list later gives
    // each column the default.
    target.Add(index.Name, index.Fields, "", index.CaseInsFields, index.DescFields, false,
               index.Options);
  }
}

// Key sizes and the temporary flag have no place in the framework's definition and are dropped.
void AdvIndexDefsToIndexDefs(const TSDBAdvIndexDefs& source, TIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TSDBAdvIndexDef& def = *source.GetItem(i);
    TIndexDef* index = target.Add(def.Name, def.Fields, def.Options);
    index->DescFields = def.DescFields;
    index->CaseInsFields = def.CaseInsFields;
  }
}

// BuildEngineIndexDef checks each index as it fills it, so when one raises, the target already
// holds the indexes before it and the entry being built.
void AdvIndexDefsToEngineIndexDefs(const TSDBAdvIndexDefs& source, const TFieldDefs& fields,
                                   TSDBIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TSDBAdvIndexDef& def = *source.GetItem(i);
    BuildEngineIndexDef(*target.AddIndexDef(), def.Name, def.Fields, fields, def.MaxIndexedSizes,
                        def.CaseInsFields, def.DescFields, def.Temporary, def.Options);
  }
}

// Spreads the columns over parallel lists. Columns ID (size 20) and Name (size 10, descending)
// give Fields "ID;Name", DescFields "Name" and MaxIndexedSizes "20;10". Direction and case come
// back only through these lists, never as the options that cover the whole index.
void EngineIndexDefsToAdvIndexDefs(const TSDBIndexDefs& source, TSDBAdvIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TSDBIndexDef& index = *source.GetItem(i);
    TSDBAdvIndexDef* def = target.Add();
    def->Name = index.Name;
    for (const TSDBIndexColumn& column : index.Columns) {
      AppendToList(def->Fields, column.FieldName);
      if (column.Descending != 0) AppendToList(def->DescFields, column.FieldName);
      if (column.CaseInsensitive != 0) AppendToList(def->CaseInsFields, column.FieldName);
      // Written for every column, defaults included, because sizes are matched to fields by
      // position and not by name.
      AppendToList(def->MaxIndexedSizes, std::to_string(column.MaxIndexedSize));
    }
    if (index.Unique != 0) def->Options.Include(TIndexOption::ixUnique);
    if (index.Primary != 0) def->Options.Include(TIndexOption::ixPrimary);
    def->Temporary = index.Temporary;
  }
}

// Fills one engine index from list texts. Sizes pair with fields by position, while the descending
// and case-insensitive lists pair by name, so their order is free and names that match no index
// column have no effect.
void BuildEngineIndexDef(TSDBIndexDef& target, std::string_view name, std::string_view field_names,
                         const TFieldDefs& fields, std::string_view max_indexed_sizes,
                         std::string_view case_ins_fields, std::string_view desc_fields,
                         bool temporary, TIndexOptions options) {
  if (name.empty()) SdbRaiseFmt(Err::kIndexNameInvalid, "Invalid index name '%s'", {name});
  if (field_names.empty())
    SdbRaiseFmt(Err::kIndexFieldsEmpty, "Cannot find index field '%s'", {field_names});
  target.Name = EngineName(name);
  target.IndexKind = 0;
  target.Unique = options.Has(TIndexOption::ixUnique) ? kEngineTrue : 0;
  target.Primary = options.Has(TIndexOption::ixPrimary) ? kEngineTrue : 0;
  target.Temporary = temporary;

  const std::vector<std::string> names = SplitDefList(field_names);
  const std::vector<std::string> sizes = SplitDefList(max_indexed_sizes);
  const std::vector<std::string> case_ins = SplitDefList(case_ins_fields);
  const std::vector<std::string> desc = SplitDefList(desc_fields);
  // These two options apply to every column, whatever the name lists say.
  const bool all_desc = options.Has(TIndexOption::ixDescending);
  const bool all_case_ins = options.Has(TIndexOption::ixCaseInsensitive);

  target.Columns.clear();
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string& field_name = names[k];
    // Looks up the full name, before it is cut for the engine.
    if (fields.IndexOf(field_name) < 0)
      SdbRaiseFmt(Err::kIndexKeyFieldNotFound, "Cannot find index field '%s'", {field_name});
    TSDBIndexColumn column;
    column.FieldName = EngineName(field_name);
    column.Descending = all_desc || ListHasName(desc, field_name) ? kEngineTrue : 0;
    column.CaseInsensitive = all_case_ins || ListHasName(case_ins, field_name) ? kEngineTrue : 0;
    column.MaxIndexedSize = kDefaultMaxIndexedSize;
    // The default set above stays when the size list is shorter or its entry is empty: fields
    // "A;B;C" with sizes "10;;5" get 10, 20 and 5. Text that is no integer throws, and sizes
    // beyond the last field are not read.
    if (k < sizes.size() && !sizes[k].empty() && !ParseInt32Text(sizes[k], column.MaxIndexedSize))
      throw EConvertError::InvalidInteger(sizes[k]);
    target.Columns.push_back(std::move(column));
  }
}

// --- Comparing engine definitions -----------------------------------------------------------------

namespace {

bool SameVariant(const TSDBVariant& a, const TSDBVariant& b) {
  // Two nulls are the same only if their types agree as well; a null never equals a value, not
  // even an empty one.
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() && a.Type() == b.Type();
  // Compares raw bytes, so text differing in case is different. The test for size 0 keeps memcmp
  // from being handed a pointer that may be null.
  return a.Type() == b.Type() && a.Size() == b.Size() &&
         (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.Size())) == 0);
}

// Names must match exactly here, unlike the lookups by name, which ignore case.
bool SameMeta(const TSDBMetaObjectDef& a, const TSDBMetaObjectDef& b) {
  return a.Name == b.Name && a.ObjectID == b.ObjectID;
}

// Everything a field's Assign copies but its two offsets (CalculateOffsets derives those from
// the sizes of the fields before it).
bool SameFieldApartFromPlaces(const TSDBFieldDef& a, const TSDBFieldDef& b) {
  // FieldNo is not compared here either; SameFieldsInPlaces adds that.
  return SameMeta(a, b) && a.BaseType == b.BaseType && a.AdvancedType == b.AdvancedType &&
         a.Size == b.Size && a.StoredSize == b.StoredSize && a.DataSize == b.DataSize &&
         SameVariant(a.DefaultValue, b.DefaultValue) &&
         a.BlobCompressionAlgorithm == b.BlobCompressionAlgorithm &&
         a.BlobCompressionMode == b.BlobCompressionMode && a.BlobBlockSize == b.BlobBlockSize &&
         a.AutoincIncrement == b.AutoincIncrement &&
         a.AutoincInitialValue == b.AutoincInitialValue &&
         a.AutoincMinValue == b.AutoincMinValue && a.AutoincMaxValue == b.AutoincMaxValue &&
         a.AutoincCycled == b.AutoincCycled;
}

bool SameField(const TSDBFieldDef& a, const TSDBFieldDef& b) {
  return SameFieldApartFromPlaces(a, b) && a.StoredOffset == b.StoredOffset &&
         a.BufferOffset == b.BufferOffset;
}

// Covers storage state as well as the definition: two indexes with equal columns but different
// root pages or owner sessions are not the same.
bool SameIndex(const TSDBIndexDef& a, const TSDBIndexDef& b) {
  if (!SameMeta(a, b) || a.IndexKind != b.IndexKind || a.Unique != b.Unique ||
      a.Primary != b.Primary || a.RootPageNo != b.RootPageNo || a.Temporary != b.Temporary ||
      a.OwnerSessionID != b.OwnerSessionID || a.Version != b.Version ||
      a.Columns.size() != b.Columns.size())
    return false;
  // Column order counts: an index on A;B differs from one on B;A. The equal counts checked above
  // keep both accesses in range.
  for (size_t i = 0; i < a.Columns.size(); ++i) {
    const TSDBIndexColumn& x = a.Columns[i];
    const TSDBIndexColumn& y = b.Columns[i];
    if (x.FieldName != y.FieldName || x.Descending != y.Descending ||
        x.CaseInsensitive != y.CaseInsensitive || x.MaxIndexedSize != y.MaxIndexedSize)
      return false;
  }
  return true;
}

bool SameConstraint(const TSDBConstraintDef& a, const TSDBConstraintDef& b) {
  if (!SameMeta(a, b) || a.ConstraintType != b.ConstraintType ||
      a.ReservedName != b.ReservedName || a.ReservedObjectID != b.ReservedObjectID ||
      a.TableName != b.TableName || a.TableObjectID != b.TableObjectID ||
      a.TargetName != b.TargetName || a.TargetObjectID != b.TargetObjectID)
    return false;
  // Of one class, the two are a check, a unique key or neither alike: only `a` is asked.
  if (typeid(a) != typeid(b)) return false;
  if (const auto* check_a = dynamic_cast<const TSDBConstraintDefCheck*>(&a)) {
    // The equal typeid above makes this unchecked cast valid; dropping that test would break it
    // and the one for unique keys below.
    const auto* check_b = static_cast<const TSDBConstraintDefCheck*>(&b);
    return SameVariant(check_a->MinValue, check_b->MinValue) &&
           SameVariant(check_a->MaxValue, check_b->MaxValue);
  }
  const auto* unique_a = dynamic_cast<const TSDBConstraintDefUnique*>(&a);
  // Neither a check nor a unique key, so the properties compared above are all that is looked at.
  if (unique_a == nullptr) return true;
  const auto* unique_b = static_cast<const TSDBConstraintDefUnique*>(&b);
  if (unique_a->Columns.size() != unique_b->Columns.size()) return false;
  for (size_t i = 0; i < unique_a->Columns.size(); ++i)
    if (unique_a->Columns[i].FieldName != unique_b->Columns[i].FieldName ||
        unique_a->Columns[i].FieldObjectID != unique_b->Columns[i].FieldObjectID)
      return false;
  return true;
}

// Two null lists are equal, but a null list differs from an empty one. Items are compared pairwise
// by position, so the same definitions in another order are different.
template <class Defs, class Same>
bool SameDefs(const Defs* a, const Defs* b, Same same) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->GetCount() != b->GetCount()) return false;
  for (int32_t i = 0; i < a->GetCount(); ++i)
    if (!same(*a->GetItem(i), *b->GetItem(i))) return false;
  return true;
}

}  // namespace

bool SameEngineFieldDefs(const TSDBFieldDefs* a, const TSDBFieldDefs* b) {
  return SameDefs(a, b, SameField);
}

// For lists whose offsets may not be calculated alike yet; sizes and all other compared properties
// must still match.
bool SameEngineFieldDefsApartFromPlaces(const TSDBFieldDefs* a, const TSDBFieldDefs* b) {
  return SameDefs(a, b, SameFieldApartFromPlaces);
}

// Adds the field numbers to the full comparison, offsets included. Once that comparison has
// passed, both lists are null or both have the same count, so testing `shown` alone is enough for
// the loop.
bool SameFieldsInPlaces(const TSDBFieldDefs* shown, const TSDBFieldDefs* kept) {
  if (!SameEngineFieldDefs(shown, kept)) return false;
  for (int32_t i = 0; shown != nullptr && i < shown->GetCount(); ++i)
    if (shown->GetItem(i)->FieldNo != kept->GetItem(i)->FieldNo) return false;
  return true;
}

bool SameEngineIndexDefs(const TSDBIndexDefs* a, const TSDBIndexDefs* b) {
  return SameDefs(a, b, SameIndex);
}

bool SameEngineConstraintDefs(const TSDBConstraintDefs* a, const TSDBConstraintDefs* b) {
  return SameDefs(a, b, SameConstraint);
}

}  // namespace sdb
