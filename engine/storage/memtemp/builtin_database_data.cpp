#include "engine/storage/memtemp/builtin_database_data.h"

#include <utility>

#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

TSDBBuiltinDatabaseData::TSDBBuiltinDatabaseData(std::string database_name) {
  DatabaseName = std::move(database_name);
}

TSDBBuiltinDatabaseData::~TSDBBuiltinDatabaseData() {
  // The tables go while this object is whole (their teardown takes its lock).  Each leaves the
  // list before it goes; a nil entry is only passed over (raising here would end the program).
  while (!Tables.empty()) {
    std::unique_ptr<TSDBTableData> table = std::move(Tables.front());
    Tables.erase(Tables.begin());
  }
}

TSDBTableData* TSDBBuiltinDatabaseData::CreateTableData(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  std::unique_ptr<TSDBTableData> table = NewTableData();
  table->TableName = cursor->TableName;
  return AddTableData(std::move(table));
}

int32_t TSDBBuiltinDatabaseData::GetNextObjectID() {
  platform::CriticalSectionGuard lock(CriticalSection());
  return ++ObjectIDCounter;
}

}  // namespace sdb
