// TSDBMemoryDatabaseData: the process-wide "MEMORY" database.  Its tables (TSDBMemoryTableData)
// keep everything in process memory; it has no page manager of its own (each table has one),
// so Commit and Rollback have no pages to settle.  Every session of it has id 0.
//
// Destroying it frees every table object with all its records, values and index pages.
#pragma once

#include <cstdint>

#include "engine/storage/table/database_data.h"

namespace sdb {

class TSDBMemoryDatabaseData : public TSDBDatabaseData {
 public:
  static constexpr int32_t kRecordGrowthStep = 1000;

  TSDBMemoryDatabaseData();
  ~TSDBMemoryDatabaseData() override;

  // 0: session id 0, then the base.
  void ConnectSession(TSDBBaseSession* session) override;
  // 5: a TSDBMemoryTableData named after the cursor's table, appended to Tables.
  TSDBTableData* CreateTableData(TSDBCursor* cursor) override;
  // 8: under the lock, counter + 1 (the first id is 1).
  int32_t GetNextObjectID() override;

  int32_t ObjectIDCounter = 0;
};

}  // namespace sdb
