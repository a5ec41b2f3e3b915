#include "engine/storage/memtemp/temporary_database_data.h"

#include "engine/storage/memtemp/temporary_table_data.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb {

TSDBTemporaryDatabaseData::TSDBTemporaryDatabaseData() { DatabaseName = "TEMP"; }

TSDBTemporaryDatabaseData::~TSDBTemporaryDatabaseData() {
  // A table's destructor takes it off the list; a nil entry is only passed over (deleting
  // it would leave it there for ever, raising here would end the program).
  while (!Tables.empty()) {
    if (Tables.front() == nullptr)
      Tables.erase(Tables.begin());
    else
      delete Tables.front();
  }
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
