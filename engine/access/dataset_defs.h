// The dataset's own lists of field and index definitions (the framework's view of the cursor's
// columns and indexes), kept beside the engine's TSDBFieldDefs / TSDBIndexDefs from which the
// dataset fills them when it opens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/core/field_types.h"
#include "engine/storage/core/meta_object_def.h"

namespace sdb {

struct TSDBDataSetFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int32_t Size = 0;
  bool Required = false;
  int32_t FieldNo = 0;  // 1-based position in the cursor's visible fields
  TSDBAdvancedFieldType AdvancedType = TSDBAdvancedFieldType::kUnknown;
  TSDBBaseFieldType BaseType = TSDBBaseFieldType::kUnknown;
};

struct TSDBDataSetIndexDef {
  std::string Name;
  std::string Fields;           // column names joined by ";"
  std::string DescFields;       // the descending ones
  std::string CaseInsFields;    // the case-insensitive ones
  bool Unique = false;
  bool Primary = false;
};

template <class Def>
class TSDBDataSetDefList {
 public:
  Def& Add(Def def) {
    items_.push_back(std::move(def));
    return items_.back();
  }
  void Clear() { items_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const Def& operator[](int32_t index) const { return items_[static_cast<size_t>(index)]; }
  Def& operator[](int32_t index) { return items_[static_cast<size_t>(index)]; }
  // The first definition of that name, ignoring ASCII case; null when none.
  const Def* Find(std::string_view name) const {
    for (const Def& def : items_)
      if (SameNameIgnoreCase(def.Name, name)) return &def;
    return nullptr;
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<Def> items_;
};

class TSDBDataSetFieldDefs : public TSDBDataSetDefList<TSDBDataSetFieldDef> {};
class TSDBDataSetIndexDefs : public TSDBDataSetDefList<TSDBDataSetIndexDef> {};

}  // namespace sdb
