/*
 * Gives the shared built-in database code its memory variant: the fixed name and the table objects
 * it creates.
 */
#include "engine/storage/memtemp/memory_database_data.h"

#include "engine/storage/memtemp/memory_table_data.h"

namespace sdb {

TSDBMemoryDatabaseData::TSDBMemoryDatabaseData() : TSDBBuiltinDatabaseData("MEMORY") {}

std::unique_ptr<TSDBTableData> TSDBMemoryDatabaseData::NewTableData() {
  return std::make_unique<TSDBMemoryTableData>(this, kRecordGrowthStep);
}

}  // namespace sdb
