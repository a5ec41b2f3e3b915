// What TSDBTable's definition operations (table.cpp) and its import, copy and restructure
// (table_copy.cpp) share: the use flags they hold and the text of their refusal while the
// session is in a transaction.
#pragma once

#include <string_view>

namespace sdb {

// Use flags of the dataset (reasons it holds its database).
// A table definition operation runs.
inline constexpr int kUseDefinition = 3;
// Field definitions are read without an open cursor.
inline constexpr int kUseFieldDefs = 4;
// Index definitions are read, or an index added or deleted.
inline constexpr int kUseIndexDefs = 5;

inline constexpr std::string_view kInTransaction =
    "Cannot perform '%s' operation on a database in transaction";

}  // namespace sdb
