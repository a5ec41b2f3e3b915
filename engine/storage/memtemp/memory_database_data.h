// TSDBMemoryDatabaseData: the process-wide "MEMORY" database.  Its tables (TSDBMemoryTableData)
// keep everything in process memory.  The rest is the shared TSDBSpecialDatabaseData.
#pragma once

#include <memory>

#include "engine/storage/memtemp/special_database_data.h"

namespace sdb {

class TSDBMemoryDatabaseData : public TSDBSpecialDatabaseData {
 public:
  // Named "MEMORY".
  TSDBMemoryDatabaseData();

 protected:
  // A TSDBMemoryTableData with growth step kRecordGrowthStep.
  std::unique_ptr<TSDBTableData> NewTableData() override;
};

}  // namespace sdb
