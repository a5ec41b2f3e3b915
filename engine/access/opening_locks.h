// The process's one lock order, and the scopes that keep it when work under a table's lock may
// open tables.
//
// Order, outermost first:
//   1. the session list's critical section (TSDBSessionList::CriticalSection; every opening
//      of a database for a dataset, TSDBSession::OpenDatabaseFor, holds it),
//   2. the database list's lock (TSDBDatabaseList::CriticalSection; a session's connect,
//      disconnect and create hold it),
//   3. a database object's lock (TSDBDatabaseData::CriticalSection, which every table and
//      cursor of that database uses).
// A thread takes a lock of a later rank only after those of earlier ranks it needs, never the
// reverse.  All three are re-entrant: taking one again that the thread already holds adds no
// order.
//
// Most table work holds only rank 3.  Work that holds a table's lock while it may open tables
// (a filter whose condition runs a subquery, the program's filter handler, a statement that
// evaluates values and conditions under its table's lock) takes ranks 1 and 2 first with
// TSDBOpeningLocks, so that the opening inside re-enters them instead of taking them after the
// table's.  Two threads, one walking such a filter and one opening a database, then cannot
// wait for each other's locks.
#pragma once

#include "engine/platform/critical_section.h"
#include "engine/platform/thread_annotations.h"

namespace sdb {

// Holds ranks 1 and 2 for its scope (rank 1 only while the data-access layer's session list
// exists), or nothing when made with `take` false.  REQUIRES: the thread holds no database
// object's lock it did not take under the same two locks.
class TSDBOpeningLocks {
 public:
  explicit TSDBOpeningLocks(bool take = true);
  ~TSDBOpeningLocks();
  TSDBOpeningLocks(const TSDBOpeningLocks&) = delete;
  TSDBOpeningLocks& operator=(const TSDBOpeningLocks&) = delete;

 private:
  platform::CriticalSection* session_list_ = nullptr;  // entered, when not null
  platform::CriticalSection* database_list_ = nullptr;  // entered, when not null
};

// A table's (its database object's) lock for a scope, after ranks 1 and 2 when the work under
// it may open tables.
class SCOPED_CAPABILITY TSDBOrderedTableLock {
 public:
  TSDBOrderedTableLock(platform::CriticalSection& table, bool may_open_tables) ACQUIRE(table)
      : opening_(may_open_tables), table_(table) {
    table_.Enter();
  }
  ~TSDBOrderedTableLock() RELEASE() { table_.Leave(); }
  TSDBOrderedTableLock(const TSDBOrderedTableLock&) = delete;
  TSDBOrderedTableLock& operator=(const TSDBOrderedTableLock&) = delete;

 private:
  TSDBOpeningLocks opening_;  // made before the table's lock is entered, released after
  platform::CriticalSection& table_;
};

}  // namespace sdb
