// Field names as the operators handle them: fields and sort columns match without regard to
// case, a list of names goes to the table definitions joined by ';', and an error about a hidden
// field names it with kHiddenField.

#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/ao/ao.h"

namespace sdb {

inline constexpr const char* kHiddenField =
    "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d";

inline bool ContainsName(const std::vector<std::string>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(),
                     [name](const std::string& item) { return SameName(item, name); });
}

inline std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ';';
    text += name;
  }
  return text;
}

}  // namespace sdb
