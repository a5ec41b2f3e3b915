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
  // Whether a name like `name` is held; `at` is its slot, else the free one it goes to.
  bool Find(std::string_view name, uint32_t hash, size_t& at) const;
  std::vector<std::string_view> names_;
  std::vector<uint32_t> hashes_;  // NameHashIgnoreCase of each name
  std::vector<int32_t> slots_;    // a position in names_ plus one; 0: free (name_slots.h)
};

}  // namespace sdb
