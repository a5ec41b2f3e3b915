/*
 * Gives the local session the factories it calls when no listed database object fits, and at
 * shut-down takes back the two special ones, leaving the disk factory set.
 */
#include "engine/access/local_engines.h"

#include <memory>
#include <mutex>

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/memtemp/memory_database_data.h"
#include "engine/storage/memtemp/temporary_database_data.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/disk_engine_hooks.h"

namespace sdb {

void InstallLocalEngines() {
  TSDBLocalSession::RegisterSpecialDatabase(TSDBLocalSession::kMemoryDatabaseName, [] {
    return std::make_unique<TSDBMemoryDatabaseData>();
  });
  TSDBLocalSession::RegisterSpecialDatabase(TSDBLocalSession::kTemporaryDatabaseName, [] {
    return std::make_unique<TSDBTemporaryDatabaseData>();
  });
  // The path goes unused because the session sets the name and settings on the returned object
  // itself.
  TSDBLocalSession::SetDiskDatabaseFactory([](const std::string&) {
    return std::make_unique<TSDBDiskDatabaseData>();
  });
  InstallLocalCursorFactory();
}

void ReleaseLocalEngines() {
  TSDBDatabaseList& list = TSDBDatabaseList::Instance();
  // Held from lookup to release, since connecting takes the same lock and could otherwise claim
  // the object in between.
  platform::CriticalSectionGuard lock(list.CriticalSection());
  for (std::string_view name :
       {TSDBLocalSession::kMemoryDatabaseName, TSDBLocalSession::kTemporaryDatabaseName}) {
    TSDBLocalSession::RegisterSpecialDatabase(name, nullptr);
    TSDBDatabaseData* database = list.Find(name);
    // A disk database whose file bears such a name is left alone.
    if (database == nullptr || dynamic_cast<ISDBDiskDatabase*>(database) != nullptr) continue;
    list.FreeIfUnused(database);
  }
}

}  // namespace sdb
