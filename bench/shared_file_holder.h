// A second process holding one of our database files open for several users while a benchmark
// runs, so that the measured side takes its locks as on the club's workstations.
//
// The holder is this benchmark program again: its main() hands "--hold-file <path>" to
// HoldFile() before anything else, and StartHolder() starts it and waits until the file is
// open.  The holder exits when the benchmark ends (its standard input closes).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/table.h"

namespace bench {

// The holder's body: opens `path` for several users with one table open on it, says "ready",
// then waits for its standard input to close.
inline int HoldFile(const char* path, const char* table_name = "invoice") {
  sdb::TSDBDataAccess access;
  sdb::TSDBComponentOwner owner;
  sdb::TSDBDatabase& db = owner.Create<sdb::TSDBDatabase>();
  db.SetDatabaseName("holder");
  db.SetDatabaseFileName(path);
  db.MultiUser = true;
  db.SilentMode = true;
  sdb::TSDBTable& table = owner.Create<sdb::TSDBTable>();
  table.SetDatabaseName("holder");
  table.SetTableName(table_name);
  table.Open();
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
  return 0;
}

// Starts a holder of `path` and returns once it holds the file (with `table_name` open when one
// is given: the holder's main() then gets "--hold-file <path> <table>").
inline void StartHolder(const std::string& path, const char* table_name = nullptr) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
  std::fflush(nullptr);
  if (::fork() == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    // SDB_BENCH_SELF names this program where /proc/self/exe is not it (under valgrind).
    const char* self = std::getenv("SDB_BENCH_SELF");
    if (self == nullptr || *self == '\0') self = "/proc/self/exe";
    ::execl(self, self, "--hold-file", path.c_str(), table_name, static_cast<char*>(nullptr));
    ::_exit(4);
  }
  ::close(in[0]);
  ::close(out[1]);
  char ready[8] = {};
  if (::read(out[0], ready, 6) != 6 || std::strncmp(ready, "ready\n", 6) != 0) std::abort();
  // in[1] stays open to the end of the program: the holder exits when it closes.
}

// Opens `database` on the file at `path` for several users, as a workstation does.
inline void OpenShared(sdb::TSDBDatabase& database, const char* name, const std::string& path) {
  database.SetDatabaseName(name);
  database.SetDatabaseFileName(path);
  database.MultiUser = true;
  database.SilentMode = true;
  database.Open();
}

}  // namespace bench
