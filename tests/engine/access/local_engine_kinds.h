// The three kinds of database a local session reaches, for typed tests that run the same
// cases over each: the process-wide in-memory database, the process-wide temporary database
// and a database file of the disk engine open multi-user.  Each kind says what a test may
// expect of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "engine/access/local_session.h"
#include "engine/platform/file.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::access_test {

// Every change in place; a transaction's changes are seen by every session at once.
struct MemoryEngine {
  static constexpr bool kChangesStoredRecords = true;
  static constexpr bool kTransactionsIsolate = false;
  static void Connect(TSDBLocalSession& session) {
    session.DatabaseName = "MEMORY";
    session.SetConnected(true);
  }
};

// Tables are written once and read many times, so an update or a delete of a stored record is
// refused (and changes nothing).
struct TemporaryEngine {
  static constexpr bool kChangesStoredRecords = false;
  static constexpr bool kTransactionsIsolate = false;
  static void Connect(TSDBLocalSession& session) {
    session.DatabaseName = "TEMP";
    session.SetConnected(true);
  }
};

// Every change goes through the file's table and record locks and is committed to the file;
// another session's changes reach a cursor through the file.  One file per test program.
struct DiskEngine {
  static constexpr bool kChangesStoredRecords = true;
  static constexpr bool kTransactionsIsolate = true;
  static void Connect(TSDBLocalSession& session) {
    static platform::ScratchFolder folder;
    session.DatabaseName = "club";
    session.DatabaseFileName = folder / "engine.sdb";
    session.MultiUser = true;
    if (!platform::FileExists(session.DatabaseFileName)) session.CreateDatabase();
    session.SetConnected(true);
  }
};

using LocalEngineKinds = ::testing::Types<MemoryEngine, TemporaryEngine, DiskEngine>;

// Names the typed cases after their kind of database.
class EngineNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    if (std::is_same_v<T, MemoryEngine>) return "Memory";
    if (std::is_same_v<T, TemporaryEngine>) return "Temporary";
    if (std::is_same_v<T, DiskEngine>) return "Disk";
    return "Other";
  }
};

}  // namespace sdb::access_test
