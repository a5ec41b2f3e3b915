/*
 * Sets up the "TEMP" database and makes its tables, each asked to buffer 10 records per write to
 * file.
 */
#include "engine/storage/memtemp/temporary_database_data.h"

#include "engine/storage/memtemp/temporary_table_data.h"

namespace sdb {

TSDBTemporaryDatabaseData::TSDBTemporaryDatabaseData() : TSDBBuiltinDatabaseData("TEMP") {}

std::unique_ptr<TSDBTableData> TSDBTemporaryDatabaseData::NewTableData() {
  return std::make_unique<TSDBTemporaryTableData>(this, kRecordGrowthStep, kWriteBufferSize);
}

}  // namespace sdb
