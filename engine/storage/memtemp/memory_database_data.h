// TSDBMemoryDatabaseData: the process-wide "MEMORY" database.  Its tables (TSDBMemoryTableData)
// keep everything in process memory.  The rest is the shared TSDBBuiltinDatabaseData.
#pragma once

#include <memory>

#include "engine/storage/memtemp/builtin_database_data.h"

namespace sdb {

class TSDBMemoryDatabaseData : public TSDBBuiltinDatabaseData {
 public:
  // Named "MEMORY".
  TSDBMemoryDatabaseData();

 protected:
  // A TSDBMemoryTableData with growth step kRecordGrowthStep.
  std::unique_ptr<TSDBTableData> NewTableData() override;
};

}  // namespace sdb
