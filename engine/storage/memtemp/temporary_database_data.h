// TSDBTemporaryDatabaseData: the process-wide "TEMP" database of working tables
// (TSDBTemporaryTableData), which keep their data in memory and private temporary files.  The
// rest is the shared TSDBBuiltinDatabaseData.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/memtemp/builtin_database_data.h"

namespace sdb {

class TSDBTemporaryDatabaseData : public TSDBBuiltinDatabaseData {
 public:
  static constexpr int32_t kWriteBufferSize = 10;

  // Named "TEMP".
  TSDBTemporaryDatabaseData();

 protected:
  // A TSDBTemporaryTableData with growth step kRecordGrowthStep and write buffer size
  // kWriteBufferSize.
  std::unique_ptr<TSDBTableData> NewTableData() override;
};

}  // namespace sdb
