// Labels: dbfile multiuser
// The storage stamp loaded from a read-only view of the file's header answers what a read of
// the header answers: while another process commits, adds and drops tables and grows and cuts
// the file, both between its steps and during them; for a database embedded at an offset
// (its counter across a memory page boundary included); opened read only, encrypted, single
// user, closed and opened again.  Where the file system cannot map (a test's stand-in) the
// stamp is read as before.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/disk/database_header.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"
#include "tests/engine/storage/disk/fault_file_system.h"
#include "tests/engine/storage/disk/system_files_test_util.h"
#include "tests/engine/storage/disk/mapped_pair_test_util.h"

namespace sdb {
namespace {

using testing::FileSize;
using testing::SystemDatabase;

constexpr int32_t kSession = 7;

// The stamp as a read of the header tells it: 0 while the state is not clean.
uint64_t StampOnDisk(const std::string& path, int64_t start) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  uint8_t bytes[5] = {};
  const ssize_t read = ::pread(fd, bytes, sizeof bytes, start + header_offset::kChangeCounter);
  ::close(fd);
  if (read != static_cast<ssize_t>(sizeof bytes) ||
      bytes[4] != static_cast<uint8_t>(TSDBDatabaseState::kClean))
    return 0;
  return uint64_t{LoadLE<uint32_t>(bytes)} + 1;
}

// The manager's stamp; 0 when it answers none.
uint64_t Stamp(TSDBDiskPageManager& pages) {
  uint64_t stamp = 0;
  return pages.ReadStorageStamp(stamp) ? stamp : 0;
}

void WriteStateByte(const std::string& path, int64_t start, TSDBDatabaseState state) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const uint8_t byte = static_cast<uint8_t>(state);
  ASSERT_EQ(::pwrite(fd, &byte, 1, start + header_offset::kState), 1);
  ::close(fd);
}

// One process's two views of the same database: `mapped` through the program's file system,
// `read` through a stand-in that cannot map, so that its stamps are read as before.
class StampViewTest : public testing::MappedAndReadPair {
 protected:
  void SetUp() override {
    MappedAndReadPair::SetUp();
    ASSERT_EQ(mapped_.pages.DatabaseStart(), GetParam());
    ASSERT_TRUE(mapped_.pages.StampMapped());
    ASSERT_FALSE(read_.pages.StampMapped());
  }
};

// 4056: the change counter lies at 4094..4097, across a memory page boundary.
INSTANTIATE_TEST_SUITE_P(Starts, StampViewTest, ::testing::Values(0, 4056, 20000));

TEST_P(StampViewTest, EveryStepOfAnotherProcessIsSeenAsTheReadSeesIt) {
  const int64_t start = GetParam();
  testing::CommandChild child(platform::SleepScale());
  ASSERT_EQ(child.Ask("open " + path_ + " multi"), "ok");
  struct Step {
    const char* command;
    const char* answer;
    bool commits;
    int size;  // the file's size afterwards: -1 smaller, 0 the same, 1 larger, 2 any
  };
  const Step steps[] = {
      {"tables", "", false, 0},
      {"table-add goods 1", "ok", true, 2},
      {"pages-grow 60", "ok", true, 1},
      {"pages-shrink", "ok", true, -1},
      {"table-add sales 2", "ok", true, 2},
      {"tables", "goods|sales", false, 0},
      {"table-drop goods", "ok", true, 2},
      {"pages-grow 200", "ok", true, 1},
      {"table-rename sales sale", "ok", true, 2},
      {"pages-shrink", "ok", true, -1},
  };
  uint64_t before = StampOnDisk(path_, start);
  ASSERT_NE(before, 0u);
  ASSERT_EQ(Stamp(mapped_.pages), before);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    const int64_t size_before = FileSize(path_);
    ASSERT_EQ(child.Ask(step.command), step.answer);
    const int64_t size_after = FileSize(path_);
    if (step.size != 2) {
      EXPECT_EQ((size_after > size_before) - (size_after < size_before), step.size);
    }
    const uint64_t after = StampOnDisk(path_, start);
    ASSERT_NE(after, 0u);
    EXPECT_EQ(after != before, step.commits);
    EXPECT_EQ(Stamp(mapped_.pages), after);
    EXPECT_EQ(Stamp(read_.pages), after);
    before = after;
  }
  // A commit being written (its first header write, state 1): no stamp from either, and the
  // same stamp as before once the state is clean again.
  WriteStateByte(path_, start, TSDBDatabaseState::kBeingWritten);
  EXPECT_EQ(Stamp(mapped_.pages), 0u);
  EXPECT_EQ(Stamp(read_.pages), 0u);
  WriteStateByte(path_, start, TSDBDatabaseState::kClean);
  EXPECT_EQ(Stamp(mapped_.pages), before);
  EXPECT_EQ(child.Ask("exit"), "bye");
}

TEST_P(StampViewTest, StampsLoadedDuringAnotherProcesssCommitsAgreeWithTheReadsAroundThem) {
  const int64_t start = GetParam();
  testing::CommandChild child(platform::SleepScale());
  ASSERT_EQ(child.Ask("open " + path_ + " multi"), "ok");
  const uint64_t first = StampOnDisk(path_, start);
  ASSERT_NE(first, 0u);
  constexpr int kRounds = 25;
  const uint64_t last = first + 4 * kRounds;  // four commits a round
  child.Send("churn " + std::to_string(kRounds));
  // Each loaded stamp lies between the stamps read just before and just after it; when those
  // two are the same, nothing was written in between and the loaded one is that one.
  int64_t outside = 0;
  int64_t differs = 0;
  std::set<uint64_t> seen;
  uint64_t after = 0;
  for (int64_t i = 0; i < 20'000'000 && after != last; ++i) {
    const uint64_t before = Stamp(read_.pages);
    const uint64_t loaded = Stamp(mapped_.pages);
    after = Stamp(read_.pages);
    if (loaded != 0) {
      seen.insert(loaded);
      if ((before != 0 && loaded < before) || (after != 0 && loaded > after)) ++outside;
    }
    if (before != 0 && before == after && loaded != before) ++differs;
  }
  EXPECT_EQ(child.ReadLine(), "done");
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(differs, 0);
  EXPECT_EQ(Stamp(mapped_.pages), last);
  EXPECT_EQ(Stamp(read_.pages), last);
  // The loads met the other process at work: they saw more than the first and last stamps.
  EXPECT_GT(seen.size(), 2u);
  EXPECT_EQ(child.Ask("exit"), "bye");
}

// A program outside the engine cuts the file below its header (a file copied over it) and
// writes it back, while this process loads stamps: never a crash.  While the header is cut
// off the answer is no stamp, as the read's; once the loads met a page the file no longer
// holds the view is dead and every later stamp is read, the right one once the file is back.
// A cut that leaves part of the header's page only loads zeros there: no stamp, view alive.
TEST_P(StampViewTest, AFileCutBelowItsHeaderByAnotherProcessGivesNoStampNotACrash) {
  const int64_t start = GetParam();
  const int64_t page = ::sysconf(_SC_PAGESIZE);
  std::string content;
  {
    std::ifstream in(path_, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const uint64_t stamp = StampOnDisk(path_, start);
  ASSERT_NE(stamp, 0u);
  // Cuts the file to `size` and puts it back, `rounds` times; with `wait` it stops after
  // the cut until the test has looked (a byte each way over two pipes).
  auto cut = [&](int64_t size, int rounds, bool wait, int to_test, int from_test) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0;
    for (int round = 0; ok && round < rounds; ++round) {
      char byte = 'c';
      ok = ::ftruncate(fd, size) == 0;
      if (ok && wait) ok = ::write(to_test, &byte, 1) == 1 && ::read(from_test, &byte, 1) == 1;
      ok = ok && ::pwrite(fd, content.data(), content.size(), 0) ==
                     static_cast<ssize_t>(content.size());
    }
    _exit(ok ? 0 : 1);
  };
  const int64_t cuts[] = {0, 5, start + header_offset::kChangeCounter + 2};
  for (const int64_t size : cuts) {
    SCOPED_TRACE("cut to " + std::to_string(size));
    // The loads fault where a page under the counter and state lies wholly past the end.
    const bool dies = (start + header_offset::kState) / page * page >= size;
    SystemDatabase fresh;
    fresh.Open(path_);
    ASSERT_TRUE(fresh.pages.StampMapped());
    ASSERT_EQ(Stamp(fresh.pages), stamp);
    int to_test[2];
    int from_test[2];
    ASSERT_EQ(::pipe2(to_test, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from_test, O_CLOEXEC), 0);
    pid_t child = fork();
    if (child == 0) {
      // Only the test holds the other ends: should it die, the child's read ends too.
      ::close(to_test[0]);
      ::close(from_test[1]);
      cut(size, 1, true, to_test[1], from_test[0]);
    }
    char byte = 0;
    ASSERT_EQ(::read(to_test[0], &byte, 1), 1);
    EXPECT_EQ(Stamp(fresh.pages), 0u);
    EXPECT_EQ(Stamp(read_.pages), 0u);
    EXPECT_EQ(fresh.pages.StampMapped(), !dies);
    ASSERT_EQ(::write(from_test[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {to_test[0], to_test[1], from_test[0], from_test[1]}) ::close(fd);
    EXPECT_EQ(Stamp(fresh.pages), stamp);
    EXPECT_EQ(fresh.pages.StampMapped(), !dies);

    // The same without waiting, many times, while this process loads: never a crash.  What a
    // load meeting the write that puts the file back answers is not checked: the stores of one
    // write (one string copy in the kernel) may be seen in any order, the clean state before
    // the counter, and only a writer that writes the state apart, as a commit does, can rule
    // that out.
    child = fork();
    if (child == 0) cut(size, 300, false, -1, -1);
    int64_t loads = 0;
    do {
      (void)Stamp(fresh.pages);
      ++loads;
    } while (waitpid(child, &status, WNOHANG) == 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(loads, 0);
    EXPECT_EQ(Stamp(fresh.pages), stamp);
    EXPECT_EQ(Stamp(mapped_.pages), stamp);  // restored before it ever loaded
  }
}

// A SIGBUS outside every view goes where it went before the engine's handler came: a process
// with a handler of its own gets it there (with the fault's details), one without dies as it
// would have (of the signal; under a sanitizer as the sanitizer ends it).
TEST(StampViewForeignFaultTest, AFaultOutsideEveryViewGoesToThePreviousAction) {
  platform::ScratchFolder folder;
  const std::string path = folder / "cut";
  const std::string page(8192, 'x');
  for (const std::string& name : {path, path + ".keep"}) std::ofstream(name) << page;
  auto run = [&](bool view, bool handler) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      ::execl(SDB_LOCK_TEST_CHILD, SDB_LOCK_TEST_CHILD, "bus", path.c_str(), view ? "1" : "0",
              handler ? "1" : "0", static_cast<char*>(nullptr));
      _exit(120);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ofstream(path) << page;
    return status;
  };
  const int without_view = run(false, false);
  const int with_view = run(true, false);
  EXPECT_EQ(with_view, without_view);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_TRUE(WIFSIGNALED(with_view) && WTERMSIG(with_view) == SIGBUS) << with_view;
#else
  // Ended by the sanitizer's report, not by the child's own return (10 and up).
  EXPECT_FALSE(WIFEXITED(with_view) && WEXITSTATUS(with_view) >= 10 &&
               WEXITSTATUS(with_view) < 20)
      << with_view;
#endif
  for (const bool view : {false, true}) {
    const int status = run(view, true);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77) << view << " " << status;
  }
}

// Every kind of open maps the header on the program's file system and answers the read's
// stamp; a closed manager answers none and holds no view; opened again it maps again.
TEST(StampViewOpenTest, EveryKindOfOpenAnswersTheReadsStamp) {
  struct Case {
    const char* what;
    bool encrypted;
    bool read_only;
  };
  const Case cases[] = {
      {"multi-user", false, false},
      {"read only", false, true},
      {"encrypted", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScratchFolder folder;
    const std::string path = folder / "data.sdb";
    const TSDBPassword password =
        c.encrypted ? TSDBPassword{"secret", static_cast<TSDBCryptoKind>(1)} : TSDBPassword{};
    {
      TSDBDiskPageManager creator;
      creator.CreateDatabaseFile(path, password, 8, 512);
      EXPECT_TRUE(creator.StampMapped());
      const uint64_t created = Stamp(creator);
      EXPECT_EQ(created, StampOnDisk(path, 0));
      TSDBPageGuard::Add(creator, kSession, ptTableRecord).Release();
      creator.ApplyChanges(kSession);
      EXPECT_EQ(Stamp(creator), created + 1);
      EXPECT_EQ(Stamp(creator), StampOnDisk(path, 0));
    }
    testing::FaultFileSystem plain;
    TSDBDiskPageManager mapped;
    TSDBDiskPageManager read(plain);
    auto open = [&](TSDBDiskPageManager& manager) {
      bool multi_user = true;
      bool needs_repair = false;
      bool read_only = c.read_only;
      manager.OpenDatabaseFile(path, password, multi_user, false, needs_repair, read_only);
      EXPECT_EQ(read_only, c.read_only);
    };
    open(mapped);
    open(read);
    EXPECT_TRUE(mapped.StampMapped());
    EXPECT_FALSE(read.StampMapped());
    const uint64_t opened = StampOnDisk(path, 0);
    EXPECT_EQ(Stamp(mapped), opened);
    EXPECT_EQ(Stamp(read), opened);
    // A commit of a third manager.
    {
      TSDBDiskPageManager writer;
      bool multi_user = true;
      bool needs_repair = false;
      bool read_only = false;
      writer.OpenDatabaseFile(path, password, multi_user, false, needs_repair, read_only);
      TSDBPageGuard::Add(writer, kSession, ptTableRecord).Release();
      writer.ApplyChanges(kSession);
    }
    EXPECT_EQ(StampOnDisk(path, 0), opened + 1);
    EXPECT_EQ(Stamp(mapped), opened + 1);
    EXPECT_EQ(Stamp(read), opened + 1);
    mapped.CloseDatabaseFile();
    EXPECT_FALSE(mapped.StampMapped());
    EXPECT_EQ(Stamp(mapped), 0u);
    open(mapped);
    EXPECT_TRUE(mapped.StampMapped());
    EXPECT_EQ(Stamp(mapped), opened + 1);
  }
}

}  // namespace
}  // namespace sdb
