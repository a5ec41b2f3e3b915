/*
 * Lets callers make a record index without seeing the B-tree class's own header.
 */
#include "engine/storage/memtemp/btree_index_factory.h"

#include "engine/storage/table/btree_record_index.h"

namespace sdb {

std::unique_ptr<TSDBIndex> CreateBTreeRecordIndex(TSDBBaseIndexManager* manager) {
  return std::make_unique<TSDBBTreeRecordIndex>(manager);
}

}  // namespace sdb
