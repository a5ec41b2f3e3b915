#include "engine/storage/memtemp/memory_database_data.h"

#include "engine/storage/memtemp/memory_table_data.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb {

TSDBMemoryDatabaseData::TSDBMemoryDatabaseData() { DatabaseName = "MEMORY"; }

TSDBMemoryDatabaseData::~TSDBMemoryDatabaseData() {
  // The tables go while this object is whole (their destructors take its lock).
  // A table's destructor takes it off the list; a nil entry is only passed over (deleting
  // it would leave it there for ever, raising here would end the program).
  while (!Tables.empty()) {
    if (Tables.front() == nullptr)
      Tables.erase(Tables.begin());
    else
      delete Tables.front();
  }
}

void TSDBMemoryDatabaseData::ConnectSession(TSDBBaseSession* session) {
  session->SessionID = 0;
  TSDBDatabaseData::ConnectSession(session);
}

TSDBTableData* TSDBMemoryDatabaseData::CreateTableData(TSDBCursor* cursor) {
  TSDBDatabaseLock lock(this);
  auto* table = new TSDBMemoryTableData(this, kRecordGrowthStep);
  table->TableName = cursor->TableName;
  AddTableData(table);
  return table;
}

int32_t TSDBMemoryDatabaseData::GetNextObjectID() {
  TSDBDatabaseLock lock(this);
  return ++ObjectIDCounter;
}

}  // namespace sdb
