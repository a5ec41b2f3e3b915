// The command child of the multi-process tests, started by them with fork and exec:
//
//   lock_test_child SCALE
//   lock_test_child bus PATH VIEW HANDLER    (a fault outside every view: BusOutsideViews)
//
// SCALE is the sleep scale of the engine's waits (platform::SetSleepScale).  The child reads one
// command a line from stdin and writes one answer line to stdout; it ends at "exit" or at the
// end of its input, or when the test kills it (its locks then go with the process).  Answers:
// "ok", "true"/"false", a number, a list, or "error CODE MESSAGE" for an engine error ("failed
// TEXT" for any other).
//
// Commands (slots, lock types and page numbers as decimal numbers):
//   open PATH MODE                         MODE multi, single or exclusive: database and system
//                                          files as SystemDatabase opens them
//   connect | disconnect SLOT              sessions file slots: answers the slot | ok
//   lockall | unlockall                    single-user slots: true/false | ok
//   lock SLOT TYPE LOCKID SLEEP TRIES      LockTable: true/false
//   unlock SLOT TYPE LOCKID FORCE          UnlockTable (FORCE 0/1): true/false
//   lockrec SLOT LOCKID PAGE REC SLEEP TRIES   LockRecord: true/false
//   unlockrec SLOT LOCKID PAGE REC         UnlockRecord: true/false
//   upgrade SLOT | release SLOT            UpgradeTransactionLocks | ReleaseTransactionLocks
//   held SLOT TYPE LOCKID                  whether a slot other than SLOT holds TYPE: true/false
//   filelock PAGETYPE FIRSTPAGE            the whole-file lock of a direct-access file
//   fileunlock PAGETYPE FIRSTPAGE          lets a whole-file lock taken by filelock go
//   interleave LOG LOCKID SEED STEPS MODE SLOT...
//                                          STEPS random takes and releases of table locks by
//                                          the SLOTs, at most one lock each, logged in the
//                                          shared log file LOG (LockLog below); MODE step: each
//                                          take a whole-file step written out here, with pauses
//                                          inside it; manager: LockTable; mixed: either, at
//                                          random.  Every lock is let go at the end.  "done
//                                          GRANTED REFUSED"
//   interleave-records LOG LOCKID SEED STEPS MODE SLOT...
//                                          the same with record locks on two records, at most
//                                          one each (LockLog's record counts); MODE step: the
//                                          take and the release each a whole-file step written
//                                          out here, as a process that releases a record only
//                                          inside a step does; manager: LockRecord and
//                                          UnlockRecord; mixed: either.  "done GRANTED REFUSED"
//   bytelock PAGETYPE FIRSTPAGE POSITION   one content byte of a direct-access file
//   table-add NAME ID | table-drop NAME | table-rename OLD NEW
//                                          table list changes under the tables lock: ok
//   tables                                 the table names in list order, joined by "|"
//   pages-grow COUNT                       COUNT new pages in one commit (the file grows): ok
//   pages-shrink                           every page pages-grow added removed in one commit
//                                          (the free tail is cut off the file): ok
//   churn ROUNDS                           ROUNDS times table-add, pages-grow 40, pages-shrink
//                                          and table-drop, four commits a round: done
// and, through a local session and local cursors (disk_database_test_util.h), as a dataset
// would (CURSOR is a name; FIELD a visible field number; "-" an empty value; statuses are the
// cursor's numbers):
//   db-connect PATH MODE                   MODE multi, single or exclusive: the session id
//   db-disconnect | db-readonly            ok | the session's ReadOnly: true/false
//   db-tables                              the table names, joined by "|"
//   db-open CURSOR TABLE [exclusive]       ok
//   db-close CURSOR                        ok
//   db-move CURSOR first|next|prior|current   "rec FIELDS" (joined by "|"), bof, eof, none
//   db-find CURSOR FIELD VALUE             the first record in storage order showing VALUE
//   db-rows CURSOR                         every record in storage order, joined by ";"
//   db-order CURSOR INDEX FIELD            FIELD of every record in INDEX order, joined by "|"
//   db-fields | db-indexes CURSOR          the field / index names, joined by "|"
//   db-count CURSOR                        the record count
//   db-insert CURSOR VALUE...              a new record of the values, posted: the status
//   db-edit | db-post | db-delete | db-cancel CURSOR   the status (db-post: an update)
//   db-set CURSOR FIELD VALUE              ok
//   db-blob CURSOR FIELD TEXT              writes a large field of a record being edited: ok
//   db-autoinc CURSOR FIELD                the session's last autoincrement value
//   db-lock CURSOR TYPE TRIES | db-unlock CURSOR TYPE   a table lock of the session: true/false
//   db-start | db-commit | db-rollback     the session's transaction: ok
//   db-tables-lock | db-tables-unlock      the database's tables lock, held until let go: ok
//   db-durable 0|1                         durable commit of the database object: ok
//   db-counters CURSOR COUNT ROWS TX SEED  COUNT increments of a random counter (ID 1..ROWS)
//                                          and of the total (ID 0) of the cursor's table (ID,
//                                          VAL); TX 1: both in one transaction, rolled back and
//                                          tried again when refused; TX 0: single Edit/Post,
//                                          each tried again until it is done.  "done COUNT
//                                          retries R longest US" (US the longest call, in
//                                          microseconds), or "stuck ..." after 100000 retries
//   db-crashload CURSOR SEED COMMITS       the crash tests' writer (crash_workload.h) on the
//                                          cursor's table W: one line "committed I" after each
//                                          commit returned, then "done"
// and through the database and table components (silent, multi-user), killing itself with
// SIGKILL once a progress report reaches KILLAT percent (-1: never):
//   restructure PATH TABLE KILLAT          adds field EXTRA STRING(10) to TABLE, or drops it
//                                          when TABLE has it: "true"/"false" and the log
//   drop PATH TABLE / empty PATH TABLE     drops / empties TABLE through a table component: ok
//   recreate PATH TABLE SIZE               drops TABLE (when there) and makes it again as ID
//   INTEGER (unique
//                                          index PK), NAME STRING(SIZE), rows 1 "one", 2 "two": ok
//   index-add PATH TABLE INDEX FIELDS / index-drop PATH TABLE INDEX   a plain index made /
//                                          dropped through a table component: ok
//   alter-field PATH TABLE FIELD NEW TYPE SIZE   FIELD renamed NEW and made TYPE (string,
//                                          integer or float; SIZE for a string) through a table
//                                          component's restructure: "true"/"false" and the log
//   compact PATH KILLAT                    compacts the file: true
//   exit                                   answers "bye" and ends
// New commands go into the table in main.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/platform/file.h"
#include "engine/platform/timing.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/pages/page_header.h"
#include "tests/engine/storage/disk/crash_workload.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/storage/disk/system_files_test_util.h"

namespace {

using sdb::TSDBTableLockType;
using sdb::testing::OpenMode;
using sdb::testing::SystemDatabase;
using Args = std::vector<std::string>;

struct ChildState {
  std::unique_ptr<SystemDatabase> database;
  std::vector<int32_t> grown_pages;  // pages-grow's, until pages-shrink
  sdb::testing::DiskDatabaseDriver driver;
  std::unique_ptr<sdb::TSDBDataAccess> access;
  std::unique_ptr<sdb::TSDBDatabase> component;

  // The database component on `path` (alias "crash", multi-user, silent), made at first use.
  sdb::TSDBDatabase& Components(const std::string& path) {
    if (access == nullptr) access = std::make_unique<sdb::TSDBDataAccess>();
    if (component == nullptr) {
      component = std::make_unique<sdb::TSDBDatabase>(nullptr);
      component->SetDatabaseName("crash");
      component->MultiUser = true;
      component->SilentMode = true;
    }
    component->SetDatabaseFileName(path);
    return *component;
  }

  SystemDatabase& Database() {
    if (database == nullptr) throw std::runtime_error("no database open");
    return *database;
  }
};

int32_t Int(const Args& args, size_t index) {
  if (index >= args.size()) throw std::runtime_error("missing argument");
  return static_cast<int32_t>(std::stol(args[index]));
}

TSDBTableLockType Type(const Args& args, size_t index) {
  return static_cast<TSDBTableLockType>(Int(args, index));
}

const char* Bool(bool value) { return value ? "true" : "false"; }

using Command = std::function<std::string(ChildState&, const Args&)>;

// Runs `work` on the lock file of `lock_id`.
template <typename Work>
bool OnLockFile(ChildState& state, int32_t lock_id, Work work) {
  sdb::TSDBTableLocksFile file(state.Database().pages);
  file.OpenFile(lock_id);
  return work(file);
}

std::string Status(int32_t status) { return std::to_string(status); }

// The shared counters load of db-counters.
class CounterLoad {
 public:
  CounterLoad(sdb::testing::DiskDatabaseDriver& driver, std::string cursor, uint32_t seed)
      : driver_(driver), cursor_(std::move(cursor)), random_(seed) {}

  std::string Run(int count, int rows, bool transactions) {
    constexpr int64_t kMaxRetries = 100000;
    for (int done = 0; done < count;) {
      if (retries_ > kMaxRetries) return "stuck " + Report(done);
      const int counter = 1 + static_cast<int>(random_() % static_cast<uint32_t>(rows));
      if (transactions) {
        if (Transaction(counter)) {
          ++done;
        } else {
          ++retries_;
        }
      } else {
        while (!Increment(counter) && retries_ <= kMaxRetries) ++retries_;
        while (!Increment(0) && retries_ <= kMaxRetries) ++retries_;
        ++done;
      }
    }
    return "done " + Report(count);
  }

 private:
  std::string Report(int done) const {
    return std::to_string(done) + " retries " + std::to_string(retries_) + " longest " +
           std::to_string(longest_us_);
  }
  // Calls `call`, keeping the longest time any call took.
  template <typename Call>
  auto Timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    struct Stop {
      std::chrono::steady_clock::time_point start;
      int64_t& longest;
      ~Stop() {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        if (us > longest) longest = us;
      }
    } stop{start, longest_us_};
    return call();
  }
  // The counter and the total in one transaction; false (rolled back) when refused.
  bool Transaction(int counter) {
    sdb::TSDBLocalSession& session = driver_.Session();
    session.StartTransaction();
    bool ok = Increment(counter) && Increment(0);
    if (ok) {
      try {
        Timed([&] { session.Commit(false); });
      } catch (const sdb::ESDBException& e) {
        if (e.Code() != sdb::Err::kCommitLocksFailed && e.Code() != sdb::Err::kCommitPageStale) throw;
        ok = false;
      }
    }
    if (!ok) Timed([&] { session.Rollback(); });
    return ok;
  }
  // One Edit/Post adding 1 to VAL of record `id`; false when refused (nothing changed).
  bool Increment(int id) {
    if (!Timed([&] { return driver_.Find(cursor_, 0, std::to_string(id)); })) return false;
    if (Timed([&] { return driver_.Edit(cursor_); }) != 0) return false;
    const int value = std::stoi(driver_.Field(cursor_, 1));
    driver_.Set(cursor_, 1, std::to_string(value + 1));
    if (Timed([&] { return driver_.Post(cursor_, false); }) == 0) return true;
    driver_.Cancel(cursor_, false);
    return false;
  }

  sdb::testing::DiskDatabaseDriver& driver_;
  std::string cursor_;
  std::mt19937 random_;
  int64_t retries_ = 0;
  int64_t longest_us_ = 0;
};

// db-crashload: the crash tests' writer.  A refused change is a failure of the test.
std::string CrashLoad(sdb::testing::DiskDatabaseDriver& driver, const std::string& cursor,
                      uint32_t seed, int commits) {
  using sdb::testing::CrashOp;
  using W = sdb::testing::CrashWorkload;
  W workload(seed);
  for (int i = 0; i < commits; ++i) {
    driver.Session().StartTransaction();
    for (const CrashOp& op : workload.Next()) {
      int32_t status = 0;
      if (op.kind == CrashOp::Kind::kInsert) {
        status = driver.Append(cursor, {std::to_string(op.id), op.row.name,
                                        std::to_string(op.row.qty), op.row.note});
      } else if (!driver.Find(cursor, W::kIdField, std::to_string(op.id))) {
        return "failed no record " + std::to_string(op.id);
      } else if (op.kind == CrashOp::Kind::kDelete) {
        status = driver.Delete(cursor);
      } else if ((status = driver.Edit(cursor)) == 0) {
        driver.Set(cursor, W::kQtyField, std::to_string(op.row.qty));
        driver.WriteBlob(cursor, W::kNoteField, op.row.note, false);
        status = driver.Post(cursor, false);
      }
      if (status != 0)
        return "failed status " + std::to_string(status) + " at " + std::to_string(op.id);
    }
    driver.Session().Commit(false);
    std::printf("committed %d\n", i);
    std::fflush(stdout);
  }
  return "done";
}

// The log the processes of an interleaving share: a file of kLockLogBytes zero bytes made by
// the test, mapped by every child.  Per lock type the number of its holders (counted up after a
// grant and down before the release), and the number of grants that found a holder of a type
// that blocks them.  Lock-free atomics on shared memory work across processes.
constexpr size_t kLockLogBytes = 4096;
class LockLog {
 public:
  explicit LockLog(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open the log " + path);
    void* map = ::mmap(nullptr, kLockLogBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) throw std::runtime_error("cannot map the log " + path);
    words_ = static_cast<int32_t*>(map);
  }
  ~LockLog() { ::munmap(words_, kLockLogBytes); }
  LockLog(const LockLog&) = delete;
  LockLog& operator=(const LockLog&) = delete;

  // A lock of `type` was granted: counted, and checked against every other holder of a type
  // it may never be held with.  A transaction-write may be granted beside an edit lock held
  // before it but an edit lock not beside a transaction-write; the counts, made after the
  // grants, cannot tell which of the two came first, so that pair is left out here.
  void Granted(TSDBTableLockType type) {
    Word(Index(type)).fetch_add(1);
    for (int32_t h = 0; h < sdb::kTableLockTypeCount; ++h) {
      const auto held = static_cast<TSDBTableLockType>(h);
      const int32_t others = Word(h).load() - (held == type ? 1 : 0);
      if (others > 0 && sdb::LockBlocks(held, type) && sdb::LockBlocks(type, held))
        Word(kClashes).fetch_add(1);
    }
  }
  void Releasing(TSDBTableLockType type) { Word(Index(type)).fetch_sub(1); }
  // Record `record` (0 or 1) was granted: counted, a clash when another process or slot holds
  // it too.
  void GrantedRecord(int32_t record) {
    if (Word(kRecords + record).fetch_add(1) != 0) Word(kClashes).fetch_add(1);
  }
  void ReleasingRecord(int32_t record) { Word(kRecords + record).fetch_sub(1); }

 private:
  static constexpr int32_t kClashes = sdb::kTableLockTypeCount;
  static constexpr int32_t kRecords = kClashes + 1;  // the holders of the two records
  static int32_t Index(TSDBTableLockType type) { return static_cast<int32_t>(type); }
  std::atomic_ref<int32_t> Word(int32_t index) { return std::atomic_ref<int32_t>(words_[index]); }

  int32_t* words_;
};
static_assert(std::atomic_ref<int32_t>::is_always_lock_free);

// A take as a whole-file step, written out with the lock file's own calls, pausing between its
// parts so that the other processes' calls fall in between: take the whole-file lock, check
// the other slots' bytes, lock one's own byte (or keep the whole-file lock: exclusive), let
// the whole-file lock go.  A process that does not know the take without a step does this.
bool StepTake(sdb::TSDBTableLocksFile& file, int32_t slot, TSDBTableLockType type,
              std::mt19937& random) {
  const auto pause = [&] {
    if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 100));
  };
  if (!file.LockFile()) return false;
  pause();
  bool granted = file.CanLock(slot, type);
  pause();
  if (granted && type == TSDBTableLockType::kExclusive) return true;
  if (granted && !file.LockTypeByte(slot, type)) throw std::runtime_error("byte not locked");
  pause();
  if (!file.UnlockFile()) throw std::runtime_error("whole-file lock not let go");
  return granted;
}

void StepRelease(sdb::TSDBTableLocksFile& file, int32_t slot, TSDBTableLockType type) {
  const bool done = type == TSDBTableLockType::kExclusive ? file.UnlockFile()
                                                          : file.UnlockTypeByte(slot, type);
  if (!done) throw std::runtime_error("lock not let go");
}

// One slot of an interleave command and what it holds: a lock type, or a record.
struct InterleaveHolder {
  int32_t slot;
  bool holds = false;
  bool by_step = false;  // taken in a whole-file step (else through the lock manager)
  int32_t what = 0;      // the lock type or the record held
};

// The rounds both interleave commands run, with the holders named from argument 6 on: at each
// of the steps (argument 4) a holder picked at random lets go what it holds (`release`), or
// asks for what `pick` chooses, in a whole-file step or through the lock manager as the mode
// (argument 5) says; `take` answers whether it was granted.  Every holder lets go at the end.
std::string RunInterleaving(const Args& a, std::mt19937& random,
                            const std::function<int32_t()>& pick,
                            const std::function<bool(const InterleaveHolder&, int32_t, bool)>& take,
                            const std::function<void(const InterleaveHolder&)>& release) {
  const int32_t steps = Int(a, 4);
  const std::string mode = a.at(5);
  std::vector<InterleaveHolder> holders;
  for (size_t i = 6; i < a.size(); ++i) holders.push_back({Int(a, i)});
  if (holders.empty()) throw std::runtime_error("no slot");
  const auto let_go = [&](InterleaveHolder& holder) {
    release(holder);
    holder.holds = false;
  };
  int64_t granted = 0;
  int64_t refused = 0;
  for (int32_t step = 0; step < steps; ++step) {
    InterleaveHolder& holder = holders[random() % holders.size()];
    if (holder.holds) {
      let_go(holder);
      continue;
    }
    const int32_t what = pick();
    const bool by_step = mode == "step" || (mode == "mixed" && random() % 2 == 0);
    if (!take(holder, what, by_step)) {
      ++refused;
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
      continue;
    }
    ++granted;
    holder.holds = true;
    holder.by_step = by_step;
    holder.what = what;
    if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
  }
  for (InterleaveHolder& holder : holders)
    if (holder.holds) let_go(holder);
  return "done " + std::to_string(granted) + " " + std::to_string(refused);
}

// interleave: see the command table at the top.
std::string Interleave(ChildState& state, const Args& a) {
  LockLog log(a.at(1));
  sdb::TSDBTableLocksFile file(state.Database().pages);
  file.OpenFile(Int(a, 2));
  std::mt19937 random(static_cast<uint32_t>(std::stoul(a.at(3))));
  sdb::TSDBDatabaseTableLockManager& locks = *state.Database().locks;
  const TSDBTableLockType types[] = {
      TSDBTableLockType::kOpen,  TSDBTableLockType::kOpen,  TSDBTableLockType::kRead,
      TSDBTableLockType::kRead,  TSDBTableLockType::kRead,  TSDBTableLockType::kRead,
      TSDBTableLockType::kEdit,  TSDBTableLockType::kTransactionWrite,
      TSDBTableLockType::kWrite, TSDBTableLockType::kExclusive};
  return RunInterleaving(
      a, random, [&] { return static_cast<int32_t>(types[random() % std::size(types)]); },
      [&](const InterleaveHolder& holder, int32_t what, bool by_step) {
        const auto type = static_cast<TSDBTableLockType>(what);
        const bool got = by_step ? StepTake(file, holder.slot, type, random)
                                 : locks.LockTable(holder.slot, type, 1, 1, file);
        if (got) log.Granted(type);
        return got;
      },
      [&](const InterleaveHolder& holder) {
        const auto type = static_cast<TSDBTableLockType>(holder.what);
        log.Releasing(type);
        if (holder.by_step) {
          StepRelease(file, holder.slot, type);
        } else if (!locks.UnlockTable(holder.slot, type, false, false, file)) {
          throw std::runtime_error("release refused");
        }
      });
}

// interleave-records: see the command table at the top.
std::string InterleaveRecords(ChildState& state, const Args& a) {
  LockLog log(a.at(1));
  sdb::TSDBTableLocksFile file(state.Database().pages);
  file.OpenFile(Int(a, 2));
  std::mt19937 random(static_cast<uint32_t>(std::stoul(a.at(3))));
  const sdb::TSDBRecordID records[] = {{3, 1}, {3, 2}};
  sdb::TSDBDatabaseTableLockManager& locks = *state.Database().locks;
  const auto pause = [&] {
    if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 100));
  };
  const auto step_take = [&](int32_t slot, const sdb::TSDBRecordID& id) {
    if (!file.LockFile()) return false;
    pause();
    const bool granted = !file.IsRecordLockedByOthers(slot, id);
    pause();
    if (granted && !file.LockRecordSlot(slot, id)) throw std::runtime_error("record not locked");
    pause();
    if (!file.UnlockFile()) throw std::runtime_error("whole-file lock not let go");
    return granted;
  };
  return RunInterleaving(
      a, random, [&] { return static_cast<int32_t>(random() % 2); },
      [&](const InterleaveHolder& holder, int32_t record, bool by_step) {
        const bool got = by_step ? step_take(holder.slot, records[record])
                                 : locks.LockRecord(holder.slot, file, 1, 1, records[record]);
        if (got) log.GrantedRecord(record);
        return got;
      },
      [&](const InterleaveHolder& holder) {
        const sdb::TSDBRecordID& id = records[holder.what];
        log.ReleasingRecord(holder.what);
        if (holder.by_step) {
          while (!file.LockFile()) std::this_thread::sleep_for(std::chrono::microseconds(50));
          pause();
          if (!file.UnlockRecordSlot(holder.slot, id))
            throw std::runtime_error("record not let go");
          pause();
          if (!file.UnlockFile()) throw std::runtime_error("whole-file lock not let go");
        } else if (!locks.UnlockRecord(holder.slot, file, id)) {
          throw std::runtime_error("release refused");
        }
      });
}

// The commands through a local session and local cursors.
void AddDriverCommands(std::map<std::string, Command>& commands) {
  using sdb::testing::DiskDatabaseDriver;
  commands["db-connect"] = [](ChildState& state, const Args& a) {
    return std::to_string(
        state.driver.Connect(a.at(1), sdb::testing::SessionModeNamed(a.at(2))));
  };
  commands["db-disconnect"] = [](ChildState& state, const Args&) {
    state.driver.Disconnect();
    return std::string("ok");
  };
  commands["db-readonly"] = [](ChildState& state, const Args&) {
    return std::string(Bool(state.driver.Session().ReadOnly));
  };
  commands["db-tables"] = [](ChildState& state, const Args&) {
    std::vector<std::string> names;
    state.driver.Session().ListTables(names);
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : "|") + name;
    return joined;
  };
  commands["db-open"] = [](ChildState& state, const Args& a) {
    state.driver.Open(a.at(1), a.at(2), a.size() > 3 && a[3] == "exclusive");
    return std::string("ok");
  };
  commands["db-close"] = [](ChildState& state, const Args& a) {
    state.driver.Close(a.at(1));
    return std::string("ok");
  };
  commands["db-move"] = [](ChildState& state, const Args& a) {
    const std::string& how = a.at(2);
    if (how == "first") {
      state.driver.Cursor(a.at(1)).First();
      return state.driver.Move(a.at(1), sdb::grmNext);
    }
    return state.driver.Move(a.at(1), how == "next"    ? sdb::grmNext
                                      : how == "prior" ? sdb::grmPrior
                                                       : sdb::grmCurrent);
  };
  commands["db-find"] = [](ChildState& state, const Args& a) {
    if (!state.driver.Find(a.at(1), Int(a, 2), a.at(3))) return std::string("none");
    return "rec " + state.driver.Record(a.at(1));
  };
  commands["restructure"] = [](ChildState& state, const Args& a) {
    sdb::TSDBDatabase& db = state.Components(a.at(1));
    sdb::TSDBTable table(nullptr);
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(a.at(2));
    const int32_t kill_at = Int(a, 3);
    table.OnRestructureProgress = [kill_at](sdb::TSDBDataSet&, int32_t percent, bool&) {
      if (kill_at >= 0 && percent >= kill_at) ::kill(::getpid(), SIGKILL);
    };
    table.UpdateIndexDefs();  // both lists: the indexes come along
    sdb::TSDBAdvFieldDefs& wanted = table.RestructureFieldDefs();
    if (wanted.Find("EXTRA") != nullptr) {
      wanted.Delete("EXTRA");
    } else {
      sdb::TSDBAdvFieldDef* extra = wanted.Add();
      extra->Name = "EXTRA";
      extra->DataType = sdb::TSDBAdvancedFieldType::kString;
      extra->Size = 10;
    }
    std::string log;
    const bool done = table.RestructureTable(log);
    return std::string(done ? "true" : "false") + log;
  };
  commands["alter-field"] = [](ChildState& state, const Args& a) {
    sdb::TSDBDatabase& db = state.Components(a.at(1));
    sdb::TSDBTable table(nullptr);
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(a.at(2));
    table.UpdateIndexDefs();  // both lists: the indexes come along
    sdb::TSDBAdvFieldDef* field = table.RestructureFieldDefs().Find(a.at(3));
    if (field == nullptr) throw std::runtime_error("no field " + a.at(3));
    field->Name = a.at(4);
    const std::string& type = a.at(5);
    field->DataType = type == "string"    ? sdb::TSDBAdvancedFieldType::kString
                      : type == "integer" ? sdb::TSDBAdvancedFieldType::kInteger
                                          : sdb::TSDBAdvancedFieldType::kFloat;
    field->Size = type == "string" ? Int(a, 6) : 0;
    std::string log;
    const bool done = table.RestructureTable(log);
    return std::string(done ? "true" : "false") + log;
  };
  // "drop" / "empty" <path> <table>: the table dropped or emptied through a table component.
  commands["drop"] = [](ChildState& state, const Args& a) {
    sdb::TSDBDatabase& db = state.Components(a.at(1));
    sdb::TSDBTable table(nullptr);
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(a.at(2));
    table.DeleteTable();
    return std::string("ok");
  };
  commands["recreate"] = [](ChildState& state, const Args& a) {
    sdb::TSDBDatabase& db = state.Components(a.at(1));
    sdb::TSDBTable table(nullptr);
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(a.at(2));
    if (table.Exists()) table.DeleteTable();
    table.FieldDefs().Add("ID", sdb::TFieldType::ftInteger);
    table.FieldDefs().Add("NAME", sdb::TFieldType::ftString, Int(a, 3));
    table.IndexDefs().Add("PK", "ID", {sdb::TIndexOption::ixUnique});
    table.CreateTable();
    table.Open();
    table.AppendRecord({1, "one"});
    table.AppendRecord({2, "two"});
    table.Close();
    return std::string("ok");
  };
  commands["index-add"] = [](ChildState& state, const Args& a) {
    sdb::TSDBDatabase& db = state.Components(a.at(1));
    sdb::TSDBTable table(nullptr);
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(a.at(2));
    table.AddIndex(a.at(3), a.at(4), {});
    return std::string("ok");
  };
  commands["index-drop"] = [](ChildState& state, const Args& a) {
    sdb::TSDBDatabase& db = state.Components(a.at(1));
    sdb::TSDBTable table(nullptr);
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(a.at(2));
    table.DeleteIndex(a.at(3));
    return std::string("ok");
  };
  commands["empty"] = [](ChildState& state, const Args& a) {
    sdb::TSDBDatabase& db = state.Components(a.at(1));
    sdb::TSDBTable table(nullptr);
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(a.at(2));
    table.EmptyTable();
    return std::string("ok");
  };
  commands["compact"] = [](ChildState& state, const Args& a) {
    sdb::TSDBDatabase& db = state.Components(a.at(1));
    db.Close();
    const int32_t kill_at = Int(a, 2);
    db.OnCompactProgress = [kill_at](sdb::TSDBDatabase&, int percent, bool&) {
      if (kill_at >= 0 && percent >= kill_at) ::kill(::getpid(), SIGKILL);
    };
    return std::string(db.CompactDatabase() ? "true" : "false");
  };
  commands["db-rows"] = [](ChildState& state, const Args& a) {
    std::string rows;
    state.driver.Cursor(a.at(1)).First();
    for (std::string row; (row = state.driver.Move(a.at(1), sdb::grmNext)).rfind("rec ", 0) == 0;)
      rows += (rows.empty() ? "" : ";") + row.substr(4);
    return rows;
  };
  commands["db-order"] = [](ChildState& state, const Args& a) {
    sdb::TSDBLocalCursor& cursor = state.driver.Cursor(a.at(1));
    cursor.SetIndexName(a.at(2));
    std::string values;
    cursor.First();
    while (cursor.GetRecord(sdb::grmNext) == sdb::grrRecord)
      values += (values.empty() ? "" : "|") + state.driver.Field(a.at(1), Int(a, 3));
    cursor.SetIndexName("");
    return values;
  };
  commands["db-fields"] = [](ChildState& state, const Args& a) {
    const sdb::TSDBFieldDefs& fields = *state.driver.Cursor(a.at(1)).FieldDefs;
    std::string names;
    for (int32_t i = 0; i < fields.GetCount(); ++i)
      names += (names.empty() ? "" : "|") + fields.GetItem(i)->Name;
    return names;
  };
  commands["db-indexes"] = [](ChildState& state, const Args& a) {
    const sdb::TSDBIndexDefs& indexes = *state.driver.Cursor(a.at(1)).GetIndexDefs();
    std::string names;
    for (int32_t i = 0; i < indexes.GetCount(); ++i)
      names += (names.empty() ? "" : "|") + indexes.GetItem(i)->Name;
    return names;
  };
  commands["db-count"] = [](ChildState& state, const Args& a) {
    return std::to_string(state.driver.Cursor(a.at(1)).GetRecordCount());
  };
  commands["db-insert"] = [](ChildState& state, const Args& a) {
    std::vector<std::string> values;
    for (size_t i = 2; i < a.size(); ++i) values.push_back(a[i] == "-" ? "" : a[i]);
    return Status(state.driver.Append(a.at(1), values));
  };
  commands["db-edit"] = [](ChildState& state, const Args& a) {
    return Status(state.driver.Edit(a.at(1)));
  };
  commands["db-post"] = [](ChildState& state, const Args& a) {
    return Status(state.driver.Post(a.at(1), false));
  };
  commands["db-delete"] = [](ChildState& state, const Args& a) {
    return Status(state.driver.Delete(a.at(1)));
  };
  commands["db-cancel"] = [](ChildState& state, const Args& a) {
    return Status(state.driver.Cancel(a.at(1), false));
  };
  commands["db-set"] = [](ChildState& state, const Args& a) {
    state.driver.Set(a.at(1), Int(a, 2), a.at(3) == "-" ? "<null>" : a.at(3));
    return std::string("ok");
  };
  commands["db-blob"] = [](ChildState& state, const Args& a) {
    state.driver.WriteBlob(a.at(1), Int(a, 2), a.at(3) == "-" ? "" : a.at(3), false);
    return std::string("ok");
  };
  commands["db-autoinc"] = [](ChildState& state, const Args& a) {
    return std::to_string(state.driver.Cursor(a.at(1)).GetLastAutoincValue(Int(a, 2)));
  };
  commands["db-lock"] = [](ChildState& state, const Args& a) {
    return std::string(Bool(state.driver.Cursor(a.at(1)).LockTable(Type(a, 2), Int(a, 3), 100)));
  };
  commands["db-unlock"] = [](ChildState& state, const Args& a) {
    return std::string(Bool(state.driver.Cursor(a.at(1)).UnlockTable(Type(a, 2), false)));
  };
  commands["db-start"] = [](ChildState& state, const Args&) {
    state.driver.Session().StartTransaction();
    return std::string("ok");
  };
  commands["db-commit"] = [](ChildState& state, const Args&) {
    state.driver.Session().Commit(false);
    return std::string("ok");
  };
  commands["db-rollback"] = [](ChildState& state, const Args&) {
    state.driver.Session().Rollback();
    return std::string("ok");
  };
  commands["db-durable"] = [](ChildState& state, const Args& a) {
    dynamic_cast<sdb::TSDBDiskDatabaseData&>(*state.driver.Session().GetDatabase())
        .DiskPages()
        .SetDurableCommit(Int(a, 1) != 0);
    return std::string("ok");
  };
  commands["db-tables-lock"] = [](ChildState& state, const Args&) {
    dynamic_cast<sdb::TSDBDiskDatabaseData&>(*state.driver.Session().GetDatabase()).LockTables();
    return std::string("ok");
  };
  commands["db-tables-unlock"] = [](ChildState& state, const Args&) {
    dynamic_cast<sdb::TSDBDiskDatabaseData&>(*state.driver.Session().GetDatabase()).UnlockTables();
    return std::string("ok");
  };
  commands["db-counters"] = [](ChildState& state, const Args& a) {
    CounterLoad load(state.driver, a.at(1), static_cast<uint32_t>(Int(a, 5)));
    return load.Run(Int(a, 2), Int(a, 3), Int(a, 4) != 0);
  };
  commands["db-crashload"] = [](ChildState& state, const Args& a) {
    return CrashLoad(state.driver, a.at(1), static_cast<uint32_t>(std::stoul(a.at(2))),
                     Int(a, 3));
  };
}

std::map<std::string, Command> Commands() {
  std::map<std::string, Command> commands;
  commands["open"] = [](ChildState& state, const Args& a) {
    const std::string mode = a.at(2);
    auto database = std::make_unique<SystemDatabase>();
    database->Open(a.at(1), mode == "single"      ? OpenMode::kSingleUser
                            : mode == "exclusive" ? OpenMode::kExclusive
                                                  : OpenMode::kMultiUser);
    state.database = std::move(database);
    return std::string("ok");
  };
  commands["connect"] = [](ChildState& state, const Args&) {
    return std::to_string(state.Database().sessions.ConnectSession());
  };
  commands["disconnect"] = [](ChildState& state, const Args& a) {
    state.Database().sessions.DisconnectSession(Int(a, 1));
    return std::string("ok");
  };
  commands["lockall"] = [](ChildState& state, const Args&) {
    return std::string(Bool(state.Database().sessions.LockAllSlots()));
  };
  commands["unlockall"] = [](ChildState& state, const Args&) {
    state.Database().sessions.UnlockAllSlots();
    return std::string("ok");
  };
  commands["lock"] = [](ChildState& state, const Args& a) {
    return std::string(Bool(OnLockFile(state, Int(a, 3), [&](sdb::TSDBTableLocksFile& file) {
      return state.Database().locks->LockTable(Int(a, 1), Type(a, 2),
                                               static_cast<uint32_t>(Int(a, 4)), Int(a, 5), file);
    })));
  };
  commands["unlock"] = [](ChildState& state, const Args& a) {
    return std::string(Bool(OnLockFile(state, Int(a, 3), [&](sdb::TSDBTableLocksFile& file) {
      return state.Database().locks->UnlockTable(Int(a, 1), Type(a, 2), Int(a, 4) != 0, false,
                                                 file);
    })));
  };
  commands["lockrec"] = [](ChildState& state, const Args& a) {
    const sdb::TSDBRecordID id{Int(a, 3), static_cast<uint16_t>(Int(a, 4))};
    return std::string(Bool(OnLockFile(state, Int(a, 2), [&](sdb::TSDBTableLocksFile& file) {
      return state.Database().locks->LockRecord(Int(a, 1), file, static_cast<uint32_t>(Int(a, 5)),
                                                Int(a, 6), id);
    })));
  };
  commands["unlockrec"] = [](ChildState& state, const Args& a) {
    const sdb::TSDBRecordID id{Int(a, 3), static_cast<uint16_t>(Int(a, 4))};
    return std::string(Bool(OnLockFile(state, Int(a, 2), [&](sdb::TSDBTableLocksFile& file) {
      return state.Database().locks->UnlockRecord(Int(a, 1), file, id);
    })));
  };
  commands["upgrade"] = [](ChildState& state, const Args& a) {
    return std::string(Bool(state.Database().locks->UpgradeTransactionLocks(Int(a, 1))));
  };
  commands["release"] = [](ChildState& state, const Args& a) {
    return std::string(Bool(state.Database().locks->ReleaseTransactionLocks(Int(a, 1))));
  };
  commands["held"] = [](ChildState& state, const Args& a) {
    return std::string(Bool(OnLockFile(state, Int(a, 3), [&](sdb::TSDBTableLocksFile& file) {
      return file.IsTypeHeldByOthers(Int(a, 1), Type(a, 2));
    })));
  };
  commands["filelock"] = [](ChildState& state, const Args& a) {
    sdb::TSDBInternalDBDirectAccessFile file(state.Database().pages,
                                             static_cast<sdb::TSDBPageType>(Int(a, 1)));
    file.OpenFile(Int(a, 2));
    return std::string(Bool(file.LockFile()));
  };
  commands["fileunlock"] = [](ChildState& state, const Args& a) {
    sdb::TSDBInternalDBDirectAccessFile file(state.Database().pages,
                                             static_cast<sdb::TSDBPageType>(Int(a, 1)));
    file.OpenFile(Int(a, 2));
    return std::string(Bool(file.UnlockFile()));
  };
  commands["interleave"] = Interleave;
  commands["interleave-records"] = InterleaveRecords;
  commands["bytelock"] = [](ChildState& state, const Args& a) {
    sdb::TSDBInternalDBDirectAccessFile file(state.Database().pages,
                                             static_cast<sdb::TSDBPageType>(Int(a, 1)));
    file.OpenFile(Int(a, 2));
    return std::string(Bool(file.LockByte(Int(a, 3))));
  };
  commands["table-add"] = [](ChildState& state, const Args& a) {
    state.Database().ChangeTables(
        [&](sdb::TSDBTableListFile& tables) { tables.AddTable(Int(a, 2), a.at(1), -1, -1, -1); });
    return std::string("ok");
  };
  commands["table-drop"] = [](ChildState& state, const Args& a) {
    state.Database().ChangeTables(
        [&](sdb::TSDBTableListFile& tables) { tables.DeleteTable(a.at(1)); });
    return std::string("ok");
  };
  commands["table-rename"] = [](ChildState& state, const Args& a) {
    state.Database().ChangeTables(
        [&](sdb::TSDBTableListFile& tables) { tables.RenameTable(a.at(1), a.at(2)); });
    return std::string("ok");
  };
  // A session of its own for the pages: the table list's changes use the system session.
  constexpr int32_t kPagesSession = 3;
  commands["pages-grow"] = [](ChildState& state, const Args& a) {
    sdb::TSDBDiskPageManager& pages = state.Database().pages;
    for (int32_t i = 0; i < Int(a, 1); ++i) {
      sdb::TSDBPageGuard page = sdb::TSDBPageGuard::Add(pages, kPagesSession, sdb::ptTableRecord);
      state.grown_pages.push_back(page->PageNo);
    }
    pages.ApplyChanges(kPagesSession);
    return std::string("ok");
  };
  commands["pages-shrink"] = [](ChildState& state, const Args&) {
    sdb::TSDBDiskPageManager& pages = state.Database().pages;
    for (int32_t page_no : state.grown_pages) pages.RemovePage(kPagesSession, page_no);
    state.grown_pages.clear();
    pages.ApplyChanges(kPagesSession);
    return std::string("ok");
  };
  commands["churn"] = [commands](ChildState& state, const Args& a) {
    for (int32_t round = 0; round < Int(a, 1); ++round) {
      const std::string name = "churn" + std::to_string(round);
      commands.at("table-add")(state, {"table-add", name, std::to_string(1000 + round)});
      commands.at("pages-grow")(state, {"pages-grow", "40"});
      commands.at("pages-shrink")(state, {"pages-shrink"});
      commands.at("table-drop")(state, {"table-drop", name});
    }
    return std::string("done");
  };
  commands["tables"] = [](ChildState& state, const Args&) {
    std::vector<std::string> names;
    state.Database().tables.ListTables(names);
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : "|") + name;
    return joined;
  };
  AddDriverCommands(commands);
  return commands;
}

}  // namespace

// bus PATH VIEW HANDLER: a SIGBUS outside every view.  With HANDLER 1 the process first
// installs a SIGBUS handler of its own (it exits 77 on a fault, 78 on anything else); with
// VIEW 1 it then makes a view of PATH.keep, which installs the engine's handler after it.  It
// maps two pages of PATH itself, cuts PATH to nothing and loads from the mapping: whatever
// ends the process then is what the test sees (13: no view could be made, 10: no fault).
int BusOutsideViews(const std::string& path, bool view, bool handler) {
  if (handler) {
    struct sigaction own {};
    own.sa_sigaction = [](int, siginfo_t* info, void*) { _exit(info->si_code > 0 ? 77 : 78); };
    own.sa_flags = SA_SIGINFO;
    sigemptyset(&own.sa_mask);
    if (sigaction(SIGBUS, &own, nullptr) != 0) return 14;
  }
  std::unique_ptr<sdb::platform::File> kept;
  std::unique_ptr<sdb::platform::FileView> kept_view;
  if (view) {
    kept = sdb::platform::File::Open(path + ".keep", sdb::platform::OpenAccess::kReadOnly,
                                     sdb::platform::ShareMode::kShared, nullptr);
    if (kept != nullptr) kept_view = kept->MapForReading(0, 1);
    if (kept_view == nullptr) return 13;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 15;
  void* mapped = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED || ::ftruncate(fd, 0) != 0) return 16;
  const volatile uint8_t* bytes = static_cast<const uint8_t*>(mapped);
  return bytes[0] + bytes[4096] == 0 ? 10 : 11;
}

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "bus")
    return BusOutsideViews(argv[2], argv[3][0] == '1', argv[4][0] == '1');
  if (argc < 2) return 2;
  sdb::platform::SetSleepScale(std::atof(argv[1]));
  const std::map<std::string, Command> commands = Commands();
  ChildState state;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    Args args;
    for (std::string word; words >> word;) args.push_back(word);
    if (args.empty()) continue;
    if (args[0] == "exit") {
      std::puts("bye");
      std::fflush(stdout);
      return 0;
    }
    std::string answer;
    try {
      const auto command = commands.find(args[0]);
      if (command == commands.end()) throw std::runtime_error("unknown command " + args[0]);
      answer = command->second(state, args);
    } catch (const sdb::ESDBException& e) {
      answer = "error " + std::to_string(e.NativeError()) + " " + e.Message();
    } catch (const std::exception& e) {
      answer = std::string("failed ") + e.what();
    }
    std::puts(answer.c_str());
    std::fflush(stdout);
  }
  return 0;
}
