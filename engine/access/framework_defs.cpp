#include "engine/access/framework_defs.h"

#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/platform_error.h"

namespace sdb {

TFieldDef* TFieldDefs::Add(std::string_view name, TFieldType data_type, int32_t size,
                           bool required) {
  auto def = std::make_unique<TFieldDef>();
  def->Name = std::string(name);
  def->DataType = data_type;
  def->Size = size;
  def->Required = required;
  defs_.push_back(std::move(def));
  return defs_.back().get();
}

TFieldDef& TFieldDefs::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *defs_[static_cast<size_t>(index)];
}

int32_t TFieldDefs::IndexOf(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameNameIgnoreCase(defs_[static_cast<size_t>(i)]->Name, name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  const int32_t at = IndexOf(name);
  return at < 0 ? nullptr : defs_[static_cast<size_t>(at)].get();
}

TFieldDefLookup::TFieldDefLookup(const TFieldDefs& defs) : defs_(defs) {
  // A short list is searched as Find does.
  constexpr int32_t kShortList = 8;
  const int32_t count = defs.Count();
  if (count <= kShortList) return;
  size_t size = 16;
  while (size < static_cast<size_t>(count) * 2) size *= 2;
  slots_.assign(size, 0);
  hashes_.resize(static_cast<size_t>(count));
  const size_t mask = size - 1;
  for (int32_t i = 0; i < count; ++i) {
    const std::string& name = defs.Items(i).Name;
    const uint32_t hash = NameHashIgnoreCase(name);
    hashes_[static_cast<size_t>(i)] = hash;
    size_t at = hash & mask;
    bool taken = false;  // an earlier definition of the same name answers for it
    for (; slots_[at] != 0; at = (at + 1) & mask) {
      const int32_t other = slots_[at] - 1;
      if (hashes_[static_cast<size_t>(other)] == hash &&
          SameNameIgnoreCase(defs.Items(other).Name, name)) {
        taken = true;
        break;
      }
    }
    if (!taken) slots_[at] = i + 1;
  }
}

TFieldDef* TFieldDefLookup::Find(std::string_view name) const {
  if (slots_.empty()) return defs_.Find(name);
  const uint32_t hash = NameHashIgnoreCase(name);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    const int32_t i = slots_[at] - 1;
    if (hashes_[static_cast<size_t>(i)] == hash && SameNameIgnoreCase(defs_.Items(i).Name, name))
      return &defs_.Items(i);
  }
  return nullptr;
}

TIndexDef* TIndexDefs::Add(std::string_view name, std::string_view fields,
                           TIndexOptions options) {
  auto def = std::make_unique<TIndexDef>();
  def->Name = std::string(name);
  def->Fields = std::string(fields);
  def->Options = options;
  defs_.push_back(std::move(def));
  return defs_.back().get();
}

TIndexDef& TIndexDefs::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *defs_[static_cast<size_t>(index)];
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool case_insensitive) const {
  auto usable = [case_insensitive](const TIndexDef& def) {
    return !def.Options.Has(TIndexOption::ixDescending) &&
           !def.Options.Has(TIndexOption::ixExpression) &&
           (!case_insensitive || def.Options.Has(TIndexOption::ixCaseInsensitive));
  };
  for (const auto& def : defs_)
    if (usable(*def) && SameNameIgnoreCase(def->Fields, fields)) return def.get();
  // A leading part of the key fields, ending where one of them ends.
  for (const auto& def : defs_) {
    const std::string& key = def->Fields;
    if (usable(*def) && key.size() > fields.size() && key[fields.size()] == ';' &&
        SameNameIgnoreCase(std::string_view(key).substr(0, fields.size()), fields))
      return def.get();
  }
  return nullptr;
}

}  // namespace sdb
