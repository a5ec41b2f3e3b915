#include "engine/sql/sql_params.h"

#include "engine/platform/codepage.h"
#include "engine/storage/core/platform_error.h"

namespace sdb {

TSDBSQLParam& TSDBSQLParams::GetItem(int32_t index) const {
  if (index < 0 || index >= GetCount()) throw EListError(index);
  return *items_[static_cast<size_t>(index)];
}

TSDBSQLParam& TSDBSQLParams::AddParam() {
  items_.push_back(std::make_unique<TSDBSQLParam>());
  return *items_.back();
}

TSDBSQLParam* TSDBSQLParams::FindByName(std::string_view name) const {
  const std::string wanted = platform::UpperCaseA(name);
  for (const auto& item : items_)
    if (platform::UpperCaseA(item->Name()) == wanted) return item.get();
  return nullptr;
}

}  // namespace sdb
