// The index kind of memory and temporary tables: the B-tree record index, whose pages live in
// the table's page manager.
#pragma once

#include <memory>

namespace sdb {

class TSDBBaseIndexManager;
class TSDBIndex;

// A new, unopened B-tree record index for `manager`'s table, owned by the caller.
std::unique_ptr<TSDBIndex> CreateBTreeRecordIndex(TSDBBaseIndexManager* manager);

}  // namespace sdb
