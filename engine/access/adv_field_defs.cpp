/*
 * Copies field definitions and keeps an ordered list that owns them. Finding and deleting by name
 * share one linear search that ignores case and takes the first match. Copying a list creates new
 * definitions, so the two lists share no objects.
 */
#include "engine/access/adv_field_defs.h"

#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/platform_error.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

void TSDBAdvFieldDef::Assign(const TSDBAdvFieldDef& source) {
  if (&source == this) return;
  Name = source.Name;
  ObjectId = source.ObjectId;
  DataType = source.DataType;
  Required = source.Required;
  Size = source.Size;
  DefaultValue.Assign(source.DefaultValue, true);
  MinValue.Assign(source.MinValue, true);
  MaxValue.Assign(source.MaxValue, true);
  AutoincIncrement = source.AutoincIncrement;
  AutoincInitialValue = source.AutoincInitialValue;
  AutoincMinValue = source.AutoincMinValue;
  AutoincMaxValue = source.AutoincMaxValue;
  AutoincCycled = source.AutoincCycled;
  BlobCompressionAlgorithm = source.BlobCompressionAlgorithm;
  BlobCompressionMode = source.BlobCompressionMode;
  BlobBlockSize = source.BlobBlockSize;
}

TSDBAdvFieldDef* TSDBAdvFieldDefs::Add() {
  defs_.push_back(std::make_unique<TSDBAdvFieldDef>());
  return defs_.back().get();
}

int32_t TSDBAdvFieldDefs::IndexOf(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameNameIgnoreCase(defs_[static_cast<size_t>(i)]->Name, name)) return i;
  return -1;
}

void TSDBAdvFieldDefs::Delete(std::string_view name) {
  const int32_t at = IndexOf(name);
  if (at < 0) SdbRaiseFmt(Err::kAdvFieldNotFound, "Field '%s' not found", {name});
  // Destroys the definition and moves the later ones down: after deleting B from A, B, C, index 1
  // is C.
  defs_.erase(defs_.begin() + at);
}

TSDBAdvFieldDef* TSDBAdvFieldDefs::Find(std::string_view name) const {
  const int32_t at = IndexOf(name);
  return at < 0 ? nullptr : defs_[static_cast<size_t>(at)].get();
}

TSDBAdvFieldDef* TSDBAdvFieldDefs::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return defs_[static_cast<size_t>(index)].get();
}

void TSDBAdvFieldDefs::Assign(const TSDBAdvFieldDefs& source) {
  // Without this check, assigning a list to itself would clear the source before it is read and
  // leave the list empty.
  if (&source == this) return;
  Clear();
  for (const auto& def : source.defs_) Add()->Assign(*def);
}

}  // namespace sdb
