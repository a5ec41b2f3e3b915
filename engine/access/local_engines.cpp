#include "engine/access/local_engines.h"

#include <memory>

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/storage/memtemp/memory_database_data.h"
#include "engine/storage/memtemp/temporary_database_data.h"

namespace sdb {

void InstallLocalEngines() {
  TSDBLocalSession::RegisterSpecialDatabase(TSDBLocalSession::kMemoryDatabaseName, [] {
    return std::make_unique<TSDBMemoryDatabaseData>();
  });
  TSDBLocalSession::RegisterSpecialDatabase(TSDBLocalSession::kTemporaryDatabaseName, [] {
    return std::make_unique<TSDBTemporaryDatabaseData>();
  });
  InstallLocalCursorFactory();
}

}  // namespace sdb
