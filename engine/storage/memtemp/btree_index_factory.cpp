#include "engine/storage/memtemp/btree_index_factory.h"

#include "engine/storage/table/sdb_index.h"

#if __has_include("engine/storage/table/btree_record_index.h")
#include "engine/storage/table/btree_record_index.h"
#define SDB_HAVE_BTREE_RECORD_INDEX 1
#else
#include "engine/storage/table/abstract_error.h"
#endif

namespace sdb {

std::unique_ptr<TSDBIndex> CreateBTreeRecordIndex(TSDBBaseIndexManager* manager) {
#ifdef SDB_HAVE_BTREE_RECORD_INDEX
  return std::make_unique<TSDBBTreeRecordIndex>(manager);
#else
  (void)manager;
  RaiseAbstractError("TSDBBTreeRecordIndex.Create");
#endif
}

}  // namespace sdb
