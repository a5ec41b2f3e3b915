/*
 * Decides which exceptions of a save are worth another try, and supplies the rollback, the wait
 * and the time limit that RetrySave uses between tries. After a failed attempt RetrySave rolls
 * back first, then asks IsSaveConflict, then PatienceSpent, and waits only if another try is due.
 * The installed wait and the patience are function statics without a lock, shared by every save of
 * the process.
 */
#include "app/platform/save_retry.h"

#include <utility>

#include "app/platform/window_database.h"
#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/platform/drop_failure.h"
#include "engine/platform/timing.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb::app {

namespace {

TSaveRetryWait& InstalledWait() {
  static TSaveRetryWait wait;
  return wait;
}

uint32_t& Patience() {
  static uint32_t milliseconds = kSavePatienceMs;
  return milliseconds;
}
}  // namespace

// The cursor status is tested first and answers outright, so an ESDBEngineError with any other
// status is no conflict and never reaches the codes below.
bool IsSaveConflict(const std::exception& error) {
  // A change's own lock wait that ran out (the cursor's status).
  if (const auto* status = dynamic_cast<const ESDBEngineError*>(&error))
    return status->ErrorCode() == static_cast<int32_t>(TSDBCursorStatus::kTableLocked) ||
           status->ErrorCode() == static_cast<int32_t>(TSDBCursorStatus::kRecordLocked);
  const auto* engine = dynamic_cast<const ESDBException*>(&error);
  if (engine == nullptr) return false;
  switch (engine->Code()) {
    // The commit's page check: written by another workstation meanwhile.
    case Err::kCommitPageStale:
    // The commit's write locks.
    case Err::kCommitLocksFailed:
    case Err::kApplyLocked:
    // Table and record locks.
    case Err::kCannotSetTableLock:
    case Err::kCannotLockRecord:
    case Err::kOpenTableLocked:
    case Err::kOpenExclusiveLocked:
    case Err::kTablesLocked:
    case Err::kLocateTableLocked:
    case Err::kFindKeyTableLocked:
    case Err::kSetRecNoTableLocked:
    case Err::kGetRecNoTableLocked:
    case Err::kRecordCountTableLocked:
    case Err::kSetPhysicalRecNoTableLocked:
    case Err::kGetPhysicalRecNoTableLocked:
    case Err::kUpdateTableLocked:
    case Err::kInsertTableLocked:
    case Err::kSelectTableLocked:
    // The file header's lock ("Database is locked").
    case Err::kOpenLocked:  // also kTakeBackLocked, of the same number
    case Err::kAllocateLocked:
    case Err::kFreeLocked:
    case Err::kPageCountLocked:
    // The autoincrement counters' area.
    case Err::kNextObjectIDInitLocked:
    case Err::kNextObjectIDLocked:
      return true;
    // A code not listed ends the save at once, so a new lock refusal of the engine is retried only
    // after it is added above.
    default:
      return false;
  }
}

uint32_t SetSavePatience(uint32_t milliseconds) { return std::exchange(Patience(), milliseconds); }

TSaveRetryWait SetSaveRetryWait(TSaveRetryWait wait) {
  return std::exchange(InstalledWait(), std::move(wait));
}

namespace save_retry_detail {

// Runs inside RetrySave's catch block: a rollback failure escaping here would replace the error
// still to be classified. The attempt may also have failed with no transaction open, hence the
// check.
void RollBack(TSDBDatabase& database) {
  DropFailure([&] {
    if (database.IsInTransaction()) database.Rollback();
  });
}

void Wait(int refused) {
  // `refused` must be at least 1, or the shift count is negative. The third refusal gives 200 << 2
  // = 800 ms; the fourth throws before it gets here.
  const uint32_t milliseconds = kSaveRetryWaitMs << (refused - 1);
  if (InstalledWait())
    InstalledWait()(refused, milliseconds);
  else
    platform::Sleep(milliseconds);
}

// A patience of 0 is spent at once, which leaves a save its first try only.
bool PatienceSpent(std::chrono::steady_clock::time_point began) {
  return std::chrono::steady_clock::now() - began >= std::chrono::milliseconds(Patience());
}
}  // namespace save_retry_detail

void SaveInTransaction(TSDBDatabase& database, const std::function<void()>& write) {
  // The transaction is made inside the lambda so that each try gets a fresh one. `write` may run
  // up to kSaveTries times and must not build on what an earlier run changed in memory.
  RetrySave(database, [&] {
    TTransaction transaction(database);
    write();
    transaction.Commit();
  });
}

void SaveInTransaction(TSDBDatabase* database, const std::function<void()>& write) {
  // With no database there is no transaction and no retry here, so a conflict reaches the caller
  // as the engine's own exception.
  if (database == nullptr)
    write();
  else
    SaveInTransaction(*database, write);
}

}  // namespace sdb::app
