/*
 * Looks parameters up by position or by a linear search over names, and appends new ones.
 */
#include "engine/sql/sql_params.h"

#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/platform_error.h"

namespace sdb {

TSDBSQLParam& TSDBSQLParams::GetItem(int32_t index) const {
  if (index < 0 || index >= GetCount()) throw EListError(index);
  return *items_[static_cast<size_t>(index)];
}

TSDBSQLParam& TSDBSQLParams::AddParam() {
  // Each parameter is its own heap object, so references returned earlier survive the vector's
  // growth.
  items_.push_back(std::make_unique<TSDBSQLParam>());
  return *items_.back();
}

TSDBSQLParam* TSDBSQLParams::FindByName(std::string_view name) const {
  const int32_t index = IndexByName(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

int32_t TSDBSQLParams::IndexByName(std::string_view name) const {
  // With parameters named a, B and b, searching for b returns 1.
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameNameIgnoreCase(items_[i]->Name(), name)) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace sdb
