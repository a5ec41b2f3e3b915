#include "engine/storage/memtemp/temporary_database_data.h"

#include "engine/storage/memtemp/temporary_table_data.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb {

TSDBTemporaryDatabaseData::TSDBTemporaryDatabaseData() { DatabaseName = "TEMP"; }

TSDBTemporaryDatabaseData::~TSDBTemporaryDatabaseData() {
  while (!Tables.empty()) delete Tables.front();
}

TSDBTableData* TSDBTemporaryDatabaseData::CreateTableData(TSDBCursor* cursor) {
  TSDBDatabaseLock lock(this);
  auto* table = new TSDBTemporaryTableData(this, kRecordGrowthStep, kWriteBufferSize);
  table->TableName = cursor->TableName;
  AddTableData(table);
  return table;
}

int32_t TSDBTemporaryDatabaseData::GetNextObjectID() {
  TSDBDatabaseLock lock(this);
  return ++ObjectIDCounter;
}

}  // namespace sdb
