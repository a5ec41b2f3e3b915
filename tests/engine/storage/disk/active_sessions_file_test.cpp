// Labels: sysfiles
// Connection slots between real processes and between the sessions of one process: slots in
// order, the limit, reuse after a disconnect and after a crash, single-user opens against
// multi-user connections, failures that must not leave a slot held, and the wait for the
// sessions file's whole-file lock run to its end.
#include "engine/storage/disk/active_sessions_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "engine/storage/disk/retry_lock.h"
#include "engine/storage/pages/page_header.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/storage/disk/fault_file_system.h"
#include "tests/engine/storage/disk/system_files_test_util.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::CommandChild;
using testing::OpenMode;
using testing::SystemDatabase;

constexpr double kScale = 0.0001;  // 4500 x 20 ms waits take 9 ms

class ActiveSessionsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_scale_ = platform::SleepScale();
    platform::SetSleepScale(kScale);
    testing::CreateSystemDatabase(path_, 5);
  }
  void TearDown() override { platform::SetSleepScale(saved_scale_); }

  std::unique_ptr<CommandChild> Child(const std::string& mode = "multi") {
    auto child = std::make_unique<CommandChild>(kScale);
    EXPECT_EQ(child->Ask("open " + path_ + " " + mode), "ok");
    return child;
  }
  // The offset of the sessions file's whole-file lock byte.
  static uint64_t WholeFile(SystemDatabase& database) {
    const int32_t first = database.directory.FindEntry(TSDBSystemFileType::kSessionsFile);
    return static_cast<uint64_t>(database.pages.GetPageOffset(first));
  }
  static std::string Code(Err code) { return "error " + std::to_string(ErrNumber(code)); }
  static bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  double saved_scale_ = 1.0;
};

TEST_F(ActiveSessionsFileTest, FiveProcessesTakeSlotsInOrderAndFreedSlotsComeBack) {
  std::vector<std::unique_ptr<CommandChild>> children;
  for (int slot = 0; slot < 5; ++slot) {
    children.push_back(Child());
    EXPECT_EQ(children.back()->Ask("connect"), std::to_string(slot));
  }
  auto sixth = Child();
  EXPECT_TRUE(StartsWith(sixth->Ask("connect"), Code(Err::kMaxConnectionsExceeded)));

  EXPECT_EQ(children[2]->Ask("disconnect 2"), "ok");
  EXPECT_EQ(sixth->Ask("connect"), "2");
  children[3]->Kill();  // a crashed process's slot is free at once
  SystemDatabase database;
  database.Open(path_);
  EXPECT_EQ(database.sessions.ConnectSession(), 3);
  EXPECT_EQ(CodeOf([&] { database.sessions.ConnectSession(); }),
            ErrNumber(Err::kMaxConnectionsExceeded));
}

TEST_F(ActiveSessionsFileTest, SessionsOfOneProcessAreSlotsOfTheirOwn) {
  SystemDatabase database;
  database.Open(path_);
  TSDBActiveSessionsFile& sessions = database.sessions;
  for (int32_t slot = 0; slot < 5; ++slot) EXPECT_EQ(sessions.ConnectSession(), slot);
  EXPECT_EQ(CodeOf([&] { sessions.ConnectSession(); }), ErrNumber(Err::kMaxConnectionsExceeded));
  sessions.DisconnectSession(2);
  EXPECT_EQ(CodeOf([&] { sessions.DisconnectSession(2); }),
            ErrNumber(Err::kCannotDisconnectSession));
  EXPECT_EQ(sessions.ConnectSession(), 2);
  // Another process sees every slot held, and so cannot open single-user either.
  auto child = Child();
  EXPECT_TRUE(StartsWith(child->Ask("connect"), Code(Err::kMaxConnectionsExceeded)));
  EXPECT_EQ(child->Ask("lockall"), "false");
  for (int32_t slot = 0; slot < 5; ++slot) sessions.DisconnectSession(slot);
  EXPECT_EQ(child->Ask("lockall"), "true");
}

TEST_F(ActiveSessionsFileTest, SingleUserAndMultiUserOpensExcludeEachOther) {
  auto single = Child("single");
  EXPECT_EQ(single->Ask("connect"), "0");  // single-user: slot 0, no lock
  EXPECT_EQ(single->Ask("lockall"), "true");
  SystemDatabase database;
  database.Open(path_);
  EXPECT_EQ(CodeOf([&] { database.sessions.ConnectSession(); }),
            ErrNumber(Err::kMaxConnectionsExceeded));
  EXPECT_FALSE(database.sessions.LockAllSlots());
  EXPECT_EQ(single->Ask("unlockall"), "ok");

  EXPECT_EQ(database.sessions.ConnectSession(), 0);
  EXPECT_EQ(single->Ask("lockall"), "false");  // one multi-user slot is enough to refuse
  database.sessions.DisconnectSession(0);
  EXPECT_EQ(single->Ask("lockall"), "true");
  single->Kill();
  EXPECT_TRUE(database.sessions.LockAllSlots());
  database.sessions.UnlockAllSlots();
  EXPECT_EQ(database.sessions.ConnectSession(), 0);
}

TEST_F(ActiveSessionsFileTest, FailuresAfterASlotWasTakenLeaveNoSlotHeld) {
  testing::FaultFileSystem faults;
  SystemDatabase database(faults);
  database.Open(path_);
  const uint64_t whole_file = WholeFile(database);
  // The whole-file lock cannot be let go; each round frees it behind the engine's back.
  auto fail_unlock = [&] {
    faults.SetLockFault(
        [&](bool unlock, uint64_t offset) { return unlock && offset == whole_file; });
  };
  auto free_whole_file = [&] {
    faults.SetLockFault(nullptr);
    ASSERT_TRUE(database.pages.UnlockPageByte(
        database.directory.FindEntry(TSDBSystemFileType::kSessionsFile), 0));
  };
  auto child = Child();

  fail_unlock();
  EXPECT_EQ(CodeOf([&] { database.sessions.ConnectSession(); }),
            ErrNumber(Err::kSessionsFileUnlockConnect));
  free_whole_file();
  EXPECT_EQ(child->Ask("lockall"), "true");  // slot 0 was given back before the error
  EXPECT_EQ(child->Ask("unlockall"), "ok");

  fail_unlock();
  EXPECT_EQ(CodeOf([&] { database.sessions.LockAllSlots(); }),
            ErrNumber(Err::kSessionsFileUnlockLockAll));
  free_whole_file();
  EXPECT_EQ(child->Ask("connect"), "0");  // every slot was given back before the error

  // A disconnect whose whole-file lock cannot be let go still frees the slot.
  EXPECT_EQ(database.sessions.ConnectSession(), 1);
  fail_unlock();
  EXPECT_EQ(CodeOf([&] { database.sessions.DisconnectSession(1); }),
            ErrNumber(Err::kSessionsFileUnlockDisconnect));
  free_whole_file();
  EXPECT_EQ(child->Ask("connect"), "1");
}

TEST_F(ActiveSessionsFileTest, WaitsForTheWholeFileLockRunToTheirEndAndGoOnWithoutIt) {
  testing::FaultFileSystem faults;
  SystemDatabase database(faults);
  database.Open(path_);
  const int32_t first = database.directory.FindEntry(TSDBSystemFileType::kSessionsFile);
  const uint64_t whole_file = WholeFile(database);
  std::atomic<int> tries{0};
  faults.SetLockFault([&](bool unlock, uint64_t offset) {
    if (!unlock && offset == whole_file) ++tries;
    return false;
  });
  auto holder = Child();
  ASSERT_EQ(
      holder->Ask("filelock " + std::to_string(static_cast<int>(ptActiveSessionList)) + " " +
                  std::to_string(first)),
      "true");

  // Every wait: the quick tries of a lock wait, then kLockTries.
  const int32_t wait = static_cast<int32_t>(std::size(kQuickLockSleepsMs)) + kLockTries;
  EXPECT_EQ(database.sessions.ConnectSession(), 0);
  EXPECT_EQ(tries.exchange(0), wait);
  EXPECT_FALSE(database.sessions.LockAllSlots());
  EXPECT_EQ(tries.exchange(0), wait);
  database.sessions.DisconnectSession(0);
  EXPECT_EQ(tries.exchange(0), wait);
  EXPECT_TRUE(database.sessions.LockAllSlots());
  database.sessions.UnlockAllSlots();
  EXPECT_EQ(tries.exchange(0), 2 * wait);
  holder->Kill();
  EXPECT_EQ(database.sessions.ConnectSession(), 0);
  EXPECT_EQ(tries.load(), 1);
}

TEST_F(ActiveSessionsFileTest, OutsideMultiUserModeConnectingTakesNoSlot) {
  SystemDatabase database;
  database.Open(path_, OpenMode::kSingleUser);
  EXPECT_EQ(database.sessions.ConnectSession(), 0);
  EXPECT_EQ(database.sessions.ConnectSession(), 0);
  database.sessions.DisconnectSession(0);
  auto child = Child();
  EXPECT_EQ(child->Ask("lockall"), "true");
}

}  // namespace
}  // namespace sdb
