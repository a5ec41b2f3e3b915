// TSDBBuiltinDatabaseData: what the process-wide "MEMORY" and "TEMP" database objects share.
// Such a database has no page manager of its own (each table has one), so Commit and Rollback
// have no pages to settle; every session of it has id 0 (the base ConnectSession); object ids
// come from a counter of the object.  The subclasses make their engine's table objects.
//
// Destroying it frees every table object (with all its records, values and index pages) while
// the database object is still whole: a table's teardown takes the database lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/table/database_data.h"

namespace sdb {

class TSDBBuiltinDatabaseData : public TSDBDatabaseData {
 public:
  static constexpr int32_t kRecordGrowthStep = 1000;

  // Frees the tables; a nil entry of Tables is only passed over.
  ~TSDBBuiltinDatabaseData() override;

  // Under the lock: a new table object of the engine (NewTableData) named after the
  // cursor's table, appended to Tables.
  TSDBTableData* CreateTableData(TSDBCursor* cursor) override;
  // Under the lock, counter + 1 (the first id is 1).
  int32_t GetNextObjectID() override;

  int32_t ObjectIDCounter = 0;

 protected:
  explicit TSDBBuiltinDatabaseData(std::string database_name);
  // An empty table object of the engine, on this database.
  virtual std::unique_ptr<TSDBTableData> NewTableData() = 0;
};

}  // namespace sdb
