// TSDBTemporaryDatabaseData: the process-wide "TEMP" database of working tables
// (TSDBTemporaryTableData).  No page manager of its own; every session has id 0.  Destroying
// it frees every table with its memory and temporary files.
#pragma once

#include <cstdint>

#include "engine/storage/table/database_data.h"

namespace sdb {

class TSDBTemporaryDatabaseData : public TSDBDatabaseData {
 public:
  static constexpr int32_t kRecordGrowthStep = 1000;
  static constexpr int32_t kWriteBufferSize = 10;

  TSDBTemporaryDatabaseData();
  ~TSDBTemporaryDatabaseData() override;

  // 5: a TSDBTemporaryTableData named after the cursor's table, appended to Tables.
  TSDBTableData* CreateTableData(TSDBCursor* cursor) override;
  // 8: under the lock, counter + 1 (the first id is 1).
  int32_t GetNextObjectID() override;

  int32_t ObjectIDCounter = 0;
};

}  // namespace sdb
