// A save another workstation got in the way of, made again.
//
// Two refusals of the engine mean that nothing of a save was written and that the same save,
// made again a moment later, may well go through:
//  - a commit refused because a page it changed was written, freed or put back by another
//    workstation meanwhile (the commit's page check), and
//  - a lock that was not had within the engine's own wait: a table's or a record's lock, the
//    write locks a commit takes, the file header's lock (an open, an allocation, a release, the
//    page count, a commit cut short being taken back), the autoincrement area.
// Every save of the program runs its transaction through RetrySave: on either refusal the
// transaction is rolled back whole, and after a short wait the save is made again from what the
// user typed (its header, lines, stock and account as one, numbers formed afresh), a bounded
// number of times.  When every try was refused, ESaveConflict says so and the window shows
// kMsgSaveConflict, keeping what was typed.  Any other error passes through after the
// rollback, to be told as before.
//
// Qt-free: the document core and the child programs of the tests use it.  The wait between two
// tries goes through platform::Sleep (the engine's sleep scale: 0 in tests), or through a wait a
// test installs (SetSaveRetryWait), which may act in between (let another process's lock go).
// User-interface thread only, as the saves are.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace sdb {
class TSDBDatabase;
}

namespace sdb::app {

// "Not saved: the data is in use by another workstation, nothing was saved; please save again."
inline constexpr char kMsgSaveConflict[] =
    "บันทึกไม่สำเร็จ ข้อมูลนี้กำลังถูกใช้งานจากเครื่องอื่น จึงยังไม่ได้บันทึกข้อมูลใดๆ "
    "กรุณาลองบันทึกใหม่อีกครั้ง";

// Tries of a save in all, and the wait after each refused one (doubled each time: 200, 400,
// 800 ms).  The engine has already waited for its lock before it refused.
inline constexpr int kSaveTries = 4;
inline constexpr uint32_t kSaveRetryWaitMs = 200;
// No new try begins once this long has passed since the save's first try began: a lock refused
// after the engine's own wait (up to 90 s) is told to the clerk at once rather than waited for
// again, kSaveTries times over.  A test may set another (SetSavePatience).
inline constexpr uint32_t kSavePatienceMs = 20000;

// Whether `error` is one of the two refusals above.
bool IsSaveConflict(const std::exception& error);

// Every try of a save was refused; what() is the engine's text of the last refusal.
class ESaveConflict : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The wait after the `refused`-th refused try (1 based), of `milliseconds`.
using TSaveRetryWait = std::function<void(int refused, uint32_t milliseconds)>;
// Installs `wait` for every save of the process (empty: platform::Sleep again); answers the one
// installed before.
TSaveRetryWait SetSaveRetryWait(TSaveRetryWait wait);

// Sets the patience of every save of the process, in milliseconds; answers the one before.
uint32_t SetSavePatience(uint32_t milliseconds);

// For a test: installs a wait for its scope.
class TScopedSaveRetryWait {
 public:
  explicit TScopedSaveRetryWait(TSaveRetryWait wait)
      : previous_(SetSaveRetryWait(std::move(wait))) {}
  ~TScopedSaveRetryWait() { SetSaveRetryWait(std::move(previous_)); }
  TScopedSaveRetryWait(const TScopedSaveRetryWait&) = delete;
  TScopedSaveRetryWait& operator=(const TScopedSaveRetryWait&) = delete;

 private:
  TSaveRetryWait previous_;
};

namespace save_retry_detail {
// Rolls back `database`'s open transaction, dropping the rollback's own failure (the
// connection may be gone with it: nothing is left to undo).
void RollBack(TSDBDatabase& database);
// The wait after the `refused`-th refusal.
void Wait(int refused);
// Whether the patience (kSavePatienceMs unless set) has passed since `began`.
bool PatienceSpent(std::chrono::steady_clock::time_point began);
}  // namespace save_retry_detail

// Runs `attempt`, which makes the whole save (starts its transaction on `database`, writes,
// commits) and answers what the save answers.  A conflict it raises rolls the transaction back
// and, after the wait, `attempt` runs again, kSaveTries times in all; then ESaveConflict.  Any
// other exception rolls back and passes through.  `attempt` must start from the user's data
// each time: nothing it wrote before a refusal is on file.
template <class Attempt>
std::invoke_result_t<Attempt&> RetrySave(TSDBDatabase& database, Attempt&& attempt) {
  const auto began = std::chrono::steady_clock::now();
  for (int refused = 0;;) {
    try {
      return attempt();
    } catch (const std::exception& error) {
      save_retry_detail::RollBack(database);
      if (!IsSaveConflict(error)) throw;
      if (++refused >= kSaveTries || save_retry_detail::PatienceSpent(began))
        throw ESaveConflict(error.what());
    }
    save_retry_detail::Wait(refused);
  }
}

// The common save: `write` (statements only) in one transaction of `database` (connected first
// when it is not), committed at its end, through RetrySave.
void SaveInTransaction(TSDBDatabase& database, const std::function<void()>& write);
// The same for a window that reaches its connection through an open dataset's Database(): null
// (the dataset closed) runs `write` as it stands.
void SaveInTransaction(TSDBDatabase* database, const std::function<void()>& write);

}  // namespace sdb::app
