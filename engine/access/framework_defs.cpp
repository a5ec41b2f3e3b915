/*
 * Keeps a dataset's field and index definitions in lists and finds them by name or by key fields,
 * ignoring case. The lists search by scanning from the front, so among duplicates the first wins.
 * TFieldDefLookup gives the same answers through a hash table that stores positions in a list it
 * only refers to, so that list must outlive it.
 */
#include "engine/access/framework_defs.h"

#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/name_slots.h"
#include "engine/storage/core/platform_error.h"

namespace sdb {

TFieldDef* TFieldDefs::Add(std::string_view name, TFieldType data_type, int32_t size,
                           bool required) {
  // Each definition has its own block, so the returned pointer survives growth of the vector.
  // Duplicate names are accepted, and FieldNo stays 0.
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

namespace {

// The names of `defs` by position, as FindNameSlot asks them.
auto NamesOf(const TFieldDefs& defs) {
  return [&defs](size_t i) -> std::string_view {
    return defs.Items(static_cast<int32_t>(i)).Name;
  };
}

}  // namespace

TFieldDefLookup::TFieldDefLookup(const TFieldDefs& defs) : defs_(defs) {
  // A short list is searched as Find does.
  constexpr int32_t kShortList = 8;
  const int32_t count = defs.Count();
  // Leaving slots_ empty is what tells Find to scan: 8 definitions build no table, 9 do.
  if (count <= kShortList) return;
  slots_.assign(NameSlotCount(static_cast<size_t>(count)), 0);
  hashes_.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const std::string& name = defs.Items(i).Name;
    const uint32_t hash = NameHashIgnoreCase(name);
    hashes_[static_cast<size_t>(i)] = hash;
    // When the name is not found, FindNameSlot leaves in `at` the free slot to fill.
    size_t at = 0;
    // An earlier definition of the same name answers for it.
    if (!FindNameSlot(slots_, hashes_.data(), NamesOf(defs_), name, hash, at)) slots_[at] = i + 1;
  }
}

TFieldDef* TFieldDefLookup::Find(std::string_view name) const {
  if (slots_.empty()) return defs_.Find(name);
  size_t at = 0;
  if (!FindNameSlot(slots_, hashes_.data(), NamesOf(defs_), name, NameHashIgnoreCase(name), at))
    return nullptr;
  // Slots hold position + 1, so a stored 3 means Items(2).
  return &defs_.Items(slots_[at] - 1);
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
  // Without case_insensitive, an index of either kind passes.
  auto usable = [case_insensitive](const TIndexDef& def) {
    return !def.Options.Has(TIndexOption::ixDescending) &&
           !def.Options.Has(TIndexOption::ixExpression) &&
           (!case_insensitive || def.Options.Has(TIndexOption::ixCaseInsensitive));
  };
  // A full match is sought through the whole list first, so for "A;B" an index on "A;B" beats an
  // earlier one on "A;B;C".
  for (const auto& def : defs_)
    if (usable(*def) && SameNameIgnoreCase(def->Fields, fields)) return def.get();
  // A leading part of the key fields, ending where one of them ends.
  for (const auto& def : defs_) {
    const std::string& key = def->Fields;
    // For "City", the key "City;Name" has ';' at position 4 and matches, while "CityCode" has 'C'
    // there and does not. The size test comes first to keep that position inside the key.
    if (usable(*def) && key.size() > fields.size() && key[fields.size()] == ';' &&
        SameNameIgnoreCase(std::string_view(key).substr(0, fields.size()), fields))
      return def.get();
  }
  return nullptr;
}

}  // namespace sdb
