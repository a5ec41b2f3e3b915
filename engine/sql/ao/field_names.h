// Field names as the operators handle them: fields and sort columns match without regard to
// case (a list of names goes to the table definitions through JoinFieldNames, dataset_base.h),
// and an error about a hidden field names it with kHiddenField.

#pragma once

#include <algorithm>
#include <cstdint>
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

// Names found without regard to case (as SameName) by a hash of their upper-case letters: a
// list whose every name is checked against the earlier ones (a join's fields, a result's
// columns) costs about one comparison a name, not one for each earlier name.  The set holds
// views: each named string must stay where it is, unchanged, while the set lives.
class TNameSet {
 public:
  // Room for `expected` names without growing.
  explicit TNameSet(size_t expected);
  // `name` is made unlike every name held (when one is like it, "_1" is appended, then, while
  // the name is still taken, further digits: "_12", "_123") and is added.
  void AddUnique(std::string& name);

 private:
  struct Entry {
    std::string_view name;
    uint32_t hash;  // NameHashIgnoreCase
  };
  bool Find(std::string_view name, uint32_t hash) const;
  void Place(int32_t entry);
  std::vector<Entry> names_;
  std::vector<int32_t> slots_;  // an entry of names_ plus one; 0: free
};

}  // namespace sdb
