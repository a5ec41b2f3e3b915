// Helpers of the system file tests, shared with the command child (lock_test_child.cpp): a new
// database with its system directory, sessions file and table list, and one process's view of
// it (the parts of the disk database object these tests need).  No test framework here: the
// child program uses it too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/platform/file_system.h"
#include "engine/storage/disk/active_sessions_file.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/internal_file.h"
#include "engine/storage/disk/retry_lock.h"
#include "engine/storage/disk/system_directory.h"
#include "engine/storage/disk/table_list_file.h"
#include "engine/storage/disk/table_lock_manager.h"
#include "engine/storage/disk/table_locks_file.h"

namespace sdb::testing {

// Small pages, so that the system files span several pages.
inline constexpr int32_t kSystemTestPageSize = 256;

// A new database at `path` with `max_connections` slots and an empty table list; closed.
inline void CreateSystemDatabase(const std::string& path, int32_t max_connections,
                                 int32_t page_size = kSystemTestPageSize) {
  TSDBDiskPageManager manager;
  manager.CreateDatabaseFile(path, {}, 8, page_size);
  TSDBSystemDirectory directory(manager);
  directory.CreateFile();
  TSDBActiveSessionsFile sessions(manager);
  directory.AddEntry(TSDBSystemFileType::kSessionsFile, sessions.CreateFile(max_connections));
  TSDBTableListFile tables(manager);
  directory.AddEntry(TSDBSystemFileType::kTableList, tables.CreateFile());
  directory.Save();
  manager.ApplyChanges(internal_file::kSystemSession);
}

enum class OpenMode { kMultiUser, kSingleUser, kExclusive };

// One process's view of a database with system files.
class SystemDatabase {
 public:
  explicit SystemDatabase(platform::FileSystem& file_system = platform::DefaultFileSystem())
      : pages(file_system), directory(pages), sessions(pages), tables(pages) {}

  void Open(const std::string& path, OpenMode mode = OpenMode::kMultiUser) {
    bool multi_user = mode != OpenMode::kSingleUser;
    bool needs_repair = false;
    bool read_only = false;
    pages.OpenDatabaseFile(path, {}, multi_user, mode == OpenMode::kExclusive, needs_repair,
                           read_only);
    directory.Load();
    sessions.OpenFile(directory.FindEntry(TSDBSystemFileType::kSessionsFile));
    tables.OpenFile(directory.FindEntry(TSDBSystemFileType::kTableList));
    tables.Load();
    locks = std::make_unique<TSDBDatabaseTableLockManager>(sessions.SlotCount(), pages);
  }

  // A new table's lock file, in the file at once; answers its lock id.
  int32_t CreateLockFile() {
    TSDBTableLocksFile file(pages);
    const int32_t lock_id = file.CreateFile(sessions.SlotCount());
    pages.ApplyChanges(internal_file::kSystemSession);
    return lock_id;
  }

  // Runs `change` on the table list under the tables lock, and saves and applies the list
  // before the lock goes, as the disk database object does.
  void ChangeTables(const std::function<void(TSDBTableListFile&)>& change) {
    if (!RetryLock(pages.FileSystem(), kLockTries, kLockSleepMs, "table list lock", -1,
                   [&] { return pages.LockTables(); }))
      throw std::runtime_error("tables lock not obtained");
    struct Unlock {
      TSDBDiskPageManager& pages;
      ~Unlock() { (void)pages.UnlockTables(); }
    } unlock{pages};
    try {
      change(tables);
      tables.Save();
      pages.ApplyChanges(internal_file::kSystemSession);
    } catch (...) {
      pages.CancelChanges(internal_file::kSystemSession);
      throw;
    }
  }

  TSDBDiskPageManager pages;
  TSDBSystemDirectory directory;
  TSDBActiveSessionsFile sessions;
  TSDBTableListFile tables;
  std::unique_ptr<TSDBDatabaseTableLockManager> locks;
};

}  // namespace sdb::testing
