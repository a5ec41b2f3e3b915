// The engine's lock waits, told and counted: every sleep between two tries of a byte lock
// another holder has (the header byte, the connection slots, a table's or a record's lock,
// the read locks of a SELECT) is noted here with what it waits for.  A wait that should not
// happen (nobody else left who could hold the lock) is then found by its name, in a test by
// the tally, on a workstation with SDB_LOCK_WAITS=1 in the environment: each wait is printed
// to standard error as it begins, and the tally when the process ends.  Without the variable
// nothing is printed.
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sdb::platform {

struct LockWaitTally {
  std::string What;      // the lock and where it lies, e.g. "header byte 360"
  uint64_t Waits = 0;    // waits begun (first sleeps)
  uint64_t Sleeps = 0;   // sleeps between tries
  uint64_t SleptMs = 0;  // milliseconds asked for by those sleeps (before any test scaling)
};

// Notes the sleep after failed try `attempt` (0 for the first) of a wait on `what` at `where`
// (a byte position, a lock file's id; -1 when nothing more is known).
void NoteLockWait(std::string_view what, int64_t where, int32_t attempt, uint32_t sleep_ms);

// The waits noted since the start or the last reset, one entry per lock, in the order first
// waited on.
std::vector<LockWaitTally> LockWaitTallies();
// The waits begun since the start or the last reset.
uint64_t LockWaitCount();
void ResetLockWaits();
// The tallies as lines "what: n waits, s sleeps, m ms" (empty without waits).
std::string LockWaitReport();

}  // namespace sdb::platform
