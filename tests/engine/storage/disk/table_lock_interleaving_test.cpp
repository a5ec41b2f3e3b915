// Labels: locks multiuser
// Several processes take and release table locks on one table at random, some taking every
// byte in a whole-file step as a process without the take outside the step does, some through
// the lock manager, some mixing both, two slots per process (one file handle): no moment may
// show two granted locks of which one blocks the other.  The processes count their holders in
// a shared log (lock_test_child.cpp: LockLog); every grant checks the others' counts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/disk/table_lock_manager.h"
#include "engine/storage/disk/table_locks_file.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/storage/disk/system_files_test_util.h"

namespace sdb {
namespace {

using testing::CommandChild;
using testing::SystemDatabase;
using T = TSDBTableLockType;

constexpr size_t kLogBytes = 4096;  // as the child maps it
constexpr int32_t kSlots = 10;

// The shared log: holders per lock type, then the number of clashing grants, then the holders
// of the two records of the record interleaving.
std::vector<int32_t> ReadLog(const std::string& path, size_t count = kTableLockTypeCount + 1) {
  std::vector<int32_t> words(count);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return words;
  EXPECT_EQ(std::fread(words.data(), sizeof(int32_t), words.size(), file), words.size());
  std::fclose(file);
  return words;
}

// A zeroed shared log, a system database with one lock file, and rounds of four processes
// running `command` (each process's mode from its round) with two slots each; adds up what
// the processes report granted and refused.
struct Interleaving {
  platform::ScratchFolder folder;
  std::string path = folder / "data.sdb";
  std::string log_path = folder / "locks.log";
  SystemDatabase database;
  int32_t lock_id = 0;
  int64_t granted = 0;
  int64_t refused = 0;

  void Run(const std::string& command, const std::vector<std::vector<std::string>>& rounds,
           uint32_t seed) {
    {
      std::FILE* log = std::fopen(log_path.c_str(), "wb");
      ASSERT_NE(log, nullptr);
      const std::vector<char> zeros(kLogBytes, 0);
      ASSERT_EQ(std::fwrite(zeros.data(), 1, zeros.size(), log), zeros.size());
      std::fclose(log);
    }
    testing::CreateSystemDatabase(path, kSlots);
    database.Open(path);
    lock_id = database.CreateLockFile();
    for (const std::vector<std::string>& modes : rounds) {
      std::vector<std::unique_ptr<CommandChild>> children;
      std::vector<std::string> slots;
      for (size_t i = 0; i < modes.size(); ++i) {
        children.push_back(std::make_unique<CommandChild>(0.0001));
        CommandChild& child = *children.back();
        ASSERT_EQ(child.Ask("open " + path + " multi"), "ok");
        const std::string first = child.Ask("connect");
        const std::string second = child.Ask("connect");
        slots.push_back(first + " " + second);
      }
      for (size_t i = 0; i < modes.size(); ++i)
        children[i]->Send(command + " " + log_path + " " + std::to_string(lock_id) + " " +
                          std::to_string(seed++) + " 2500 " + modes[i] + " " + slots[i]);
      for (size_t i = 0; i < modes.size(); ++i) {
        const std::string answer = children[i]->ReadLine();
        SCOPED_TRACE(modes[i] + ": " + answer);
        long long g = 0;
        long long r = 0;
        ASSERT_EQ(std::sscanf(answer.c_str(), "done %lld %lld", &g, &r), 2);
        EXPECT_GT(g, 100);
        granted += g;
        refused += r;
      }
    }
  }
};

TEST(TableLockInterleavingTest, StepTakersAndManagerTakersNeverHoldBlockingLocksTogether) {
  // Rounds of four processes: the modes of their takes.
  Interleaving run;
  ASSERT_NO_FATAL_FAILURE(run.Run("interleave",
                                  {{"step", "manager", "mixed", "manager"},
                                   {"step", "step", "manager", "mixed"},
                                   {"mixed", "mixed", "mixed", "mixed"}},
                                  7));
  const std::vector<int32_t> log = ReadLog(run.log_path);
  for (int32_t type = 0; type < kTableLockTypeCount; ++type)
    EXPECT_EQ(log[static_cast<size_t>(type)], 0) << "holders left of type " << type;
  EXPECT_EQ(log[kTableLockTypeCount], 0) << "grants beside a blocking lock";
  EXPECT_GT(run.refused, 1000);  // the processes did meet
  EXPECT_GT(run.granted, 5000);

  // Every lock went: nothing held in the lock file, the whole-file lock free.
  TSDBTableLocksFile file(run.database.pages);
  file.OpenFile(run.lock_id);
  EXPECT_FALSE(file.IsFileLocked());
  for (int32_t type = 0; type < kTableLockByteTypes; ++type)
    EXPECT_FALSE(file.IsTypeHeldByOthers(kSlots - 1, static_cast<T>(type))) << type;
}

// Record locks the same way: processes that take and release every record lock in a
// whole-file step beside processes whose lock manager lets a record's byte go without one; no
// moment may show one record granted to two slots.
TEST(TableLockInterleavingTest, RecordLocksReleasedWithoutAStepNeverLetTwoHoldARecord) {
  Interleaving run;
  ASSERT_NO_FATAL_FAILURE(run.Run("interleave-records",
                                  {{"step", "manager", "mixed", "manager"},
                                   {"manager", "manager", "manager", "manager"}},
                                  11));
  const std::vector<int32_t> log = ReadLog(run.log_path, kTableLockTypeCount + 3);
  EXPECT_EQ(log[kTableLockTypeCount], 0) << "a record granted to two slots at once";
  EXPECT_EQ(log[kTableLockTypeCount + 1], 0) << "holders left of the first record";
  EXPECT_EQ(log[kTableLockTypeCount + 2], 0) << "holders left of the second record";
  EXPECT_GT(run.refused, 1000);  // the processes did meet
  EXPECT_GT(run.granted, 2000);

  // Every record lock went and the whole-file lock is free: a slot of this process gets both.
  TSDBTableLocksFile file(run.database.pages);
  file.OpenFile(run.lock_id);
  EXPECT_FALSE(file.IsFileLocked());
  EXPECT_FALSE(file.IsRecordLockedByOthers(kSlots - 1, {3, 1}));
  EXPECT_FALSE(file.IsRecordLockedByOthers(kSlots - 1, {3, 2}));
}

}  // namespace
}  // namespace sdb
