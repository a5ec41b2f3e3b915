/*
 * Keeps an ordered list of index definitions and copies it, leaving out temporary ones on request.
 * Each definition is its own heap object, so a pointer from Add survives later appends that
 * reallocate the vector. Assign builds its copies through the same Add, so two lists never share a
 * definition.
 */
#include "engine/access/adv_index_defs.h"

#include "engine/platform/codepage.h"
#include "engine/storage/core/platform_error.h"

namespace sdb {

namespace {

// The name is upper-cased first, so a definition named "Temporary_1" counts as temporary even when
// its flag is false.
bool IsTemporaryIndex(const TSDBAdvIndexDef& def) {
  return def.Temporary || platform::UpperCaseA(def.Name).find("TEMPORARY") != std::string::npos;
}

}  // namespace

TSDBAdvIndexDef* TSDBAdvIndexDefs::Add() {
  defs_.push_back(std::make_unique<TSDBAdvIndexDef>());
  return defs_.back().get();
}

TSDBAdvIndexDef* TSDBAdvIndexDefs::Add(std::string_view name, std::string_view fields,
                                       std::string_view max_indexed_sizes,
                                       std::string_view case_ins_fields,
                                       std::string_view desc_fields, bool temporary,
                                       TIndexOptions options) {
  TSDBAdvIndexDef* def = Add();
  def->Name = std::string(name);
  def->Fields = std::string(fields);
  def->MaxIndexedSizes = std::string(max_indexed_sizes);
  def->CaseInsFields = std::string(case_ins_fields);
  def->DescFields = std::string(desc_fields);
  def->Temporary = temporary;
  def->Options = options;
  return def;
}

TSDBAdvIndexDef* TSDBAdvIndexDefs::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return defs_[static_cast<size_t>(index)].get();
}

void TSDBAdvIndexDefs::Assign(const TSDBAdvIndexDefs& source, bool skip_temporary) {
  if (&source == this) {
    if (!skip_temporary) return;
    // Filtered in place, because the clear-and-copy path below would empty the source before
    // reading it.
    std::erase_if(defs_, [](const auto& def) { return IsTemporaryIndex(*def); });
    return;
  }
  Clear();
  for (const auto& def : source.defs_) {
    if (skip_temporary && IsTemporaryIndex(*def)) continue;
    Add()->Assign(*def);
  }
}

}  // namespace sdb
