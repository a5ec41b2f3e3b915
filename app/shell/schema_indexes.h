// Bringing a data file made before a plain index joined the program's schema (app_tables.h) up
// to it, at start-up, without waiting for another workstation's work.
//
// A plain index changes no answer and refuses no row: a file without it gives the same figures,
// only by reading the whole table.  So the start-up adds a missing one only where that costs
// nobody anything: for each table of the schema that has plain indexes the file lacks (no index
// of that name and none over that one column), the table is opened shared, then its exclusive
// lock is asked for once, without a retry; another workstation with the table open refuses it
// at once, and the table is left as it is until a later start-up finds it free.  The index is
// then built under that lock (about 2 s for 1 000 000 lines, once; a workstation opening the
// table meanwhile waits for it as for any exclusive lock).  The shared open itself waits only
// for a table another workstation holds exclusively (its own start-up building the same index,
// a restructure), at most the engine's open wait; then the index is found there, or skipped.
//
// Unique indexes are never added here: one could refuse rows an older file holds or a save the
// program made before.  A read-only connection adds nothing.
//
// Errors: none escape; a table that cannot be opened or indexed (a lock, a read-only file, a
// full disk) is reported as skipped with the engine's text and the start-up goes on.
#pragma once

#include <string>
#include <vector>

#include "engine/access/database.h"

namespace sdb::app {

struct TSchemaIndexesOutcome {
  std::vector<std::string> Added;    // "<table>.<index>", in the schema's order
  std::vector<std::string> Skipped;  // "<table>.<index>: <why>"
};

// The schema's plain indexes that `database` (connected) lacks, added where the table can be had
// alone at once.  REQUIRES: the database's session is not in a transaction.
TSchemaIndexesOutcome AddMissingPlainIndexes(TSDBDatabase& database);

}  // namespace sdb::app
