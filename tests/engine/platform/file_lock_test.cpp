// Labels: platform
// Byte-range locks between Files, threads and processes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/file.h"
#include "file_test_util.h"

extern char** environ;

namespace sdb::platform {
namespace {

constexpr uint64_t kFar = uint64_t{1} << 40;  // far beyond the end of the file

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    path_ = folder_ / "locks";
    auto file = File::Create(path_, false, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->WriteAt(0, "0123456789", 10), 10u);
    file.reset();
    a_ = OpenShared();
    b_ = OpenShared();
    ASSERT_NE(a_, nullptr);
    ASSERT_NE(b_, nullptr);
  }

  std::unique_ptr<File> OpenShared() {
    return File::Open(path_, OpenAccess::kReadWrite, ShareMode::kShared, nullptr);
  }

  ScratchFolder folder_;
  std::string path_;
  std::unique_ptr<File> a_;
  std::unique_ptr<File> b_;
};

TEST_F(FileLockTest, TwoFilesExcludeEachOther) {
  struct Case {
    uint64_t offset;
    uint64_t length;
    LockResult for_b;
  } cases[] = {
      {100, 1, LockResult::kViolation},  // the same byte
      {99, 2, LockResult::kViolation},   // overlapping from below
      {100, 10, LockResult::kViolation}, // overlapping from above
      {101, 1, LockResult::kLocked},     // the next byte is free
      {99, 1, LockResult::kLocked},      // so is the one before
  };
  ASSERT_EQ(a_->Lock(100, 1), LockResult::kLocked);
  for (const Case& c : cases) {
    EXPECT_EQ(b_->Lock(c.offset, c.length), c.for_b) << c.offset << "+" << c.length;
  }
  ASSERT_EQ(a_->Unlock(100, 1), LockResult::kUnlocked);
  EXPECT_EQ(b_->Lock(100, 1), LockResult::kLocked);
  EXPECT_EQ(a_->Lock(100, 1), LockResult::kViolation);
}

TEST_F(FileLockTest, AFileCannotLockWhatItHolds) {
  ASSERT_EQ(a_->Lock(10, 5), LockResult::kLocked);  // bytes 10..14
  EXPECT_EQ(a_->Lock(10, 5), LockResult::kViolation);
  EXPECT_EQ(a_->Lock(12, 1), LockResult::kViolation);
  EXPECT_EQ(a_->Lock(14, 3), LockResult::kViolation);
  EXPECT_EQ(a_->Lock(0, 100), LockResult::kViolation);
  EXPECT_EQ(a_->Lock(15, 1), LockResult::kLocked);  // neighbours are separate ranges
  EXPECT_EQ(a_->Lock(9, 1), LockResult::kLocked);
  // The failed attempts left the first range whole: one unlock frees it for another File.
  EXPECT_EQ(a_->Unlock(10, 5), LockResult::kUnlocked);
  EXPECT_EQ(b_->Lock(10, 5), LockResult::kLocked);
  EXPECT_EQ(b_->Lock(15, 1), LockResult::kViolation);  // still a's
}

TEST_F(FileLockTest, UnlockNeedsTheExactHeldRange) {
  EXPECT_EQ(a_->Unlock(10, 1), LockResult::kNotLocked);
  ASSERT_EQ(a_->Lock(10, 4), LockResult::kLocked);
  EXPECT_EQ(a_->Unlock(10, 2), LockResult::kNotLocked);
  EXPECT_EQ(a_->Unlock(11, 3), LockResult::kNotLocked);
  EXPECT_EQ(a_->Unlock(10, 5), LockResult::kNotLocked);
  EXPECT_EQ(b_->Unlock(10, 4), LockResult::kNotLocked);  // another File's lock
  EXPECT_EQ(b_->Lock(10, 1), LockResult::kViolation);    // ... which still stands
  EXPECT_EQ(a_->Unlock(10, 4), LockResult::kUnlocked);
  EXPECT_EQ(a_->Unlock(10, 4), LockResult::kNotLocked);  // not twice
}

TEST_F(FileLockTest, IsLockedAsksWithoutChangingAnything) {
  ASSERT_EQ(a_->Lock(50, 2), LockResult::kLocked);  // bytes 50, 51
  struct Case {
    uint64_t offset;
    uint64_t length;
    bool locked;
  } cases[] = {{50, 1, true}, {51, 1, true}, {45, 6, true}, {52, 1, false}, {49, 1, false}};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(b_->IsLocked(c.offset, c.length), c.locked) << c.offset;
      EXPECT_EQ(a_->IsLocked(c.offset, c.length), c.locked) << c.offset;
    }
  }
  // Asking took nothing and released nothing.
  EXPECT_EQ(b_->Lock(50, 1), LockResult::kViolation);
  EXPECT_EQ(a_->Lock(52, 1), LockResult::kLocked);
  EXPECT_EQ(a_->Unlock(50, 2), LockResult::kUnlocked);
  EXPECT_FALSE(b_->IsLocked(50, 2));
}

// One question over the span of several ranges shows them free only when no other File holds
// a byte anywhere in the span and the asking File holds none of the ranges; its own bytes
// between the ranges do not count.  Anything else answers "not shown" (false), for the caller
// to ask range by range.  Asking takes nothing.
TEST_F(FileLockTest, RangesFreeInOneQuestionShowsFreeOnlyWhenTheSpanIsClear) {
  const ByteRange ranges[] = {{40, 1}, {60, 5}, {70, 2}};  // span 40 .. 71
  struct Case {
    File* holder;  // null: nothing held
    uint64_t offset;
    uint64_t length;
    bool free;
  };
  const Case cases[] = {
      {nullptr, 0, 0, true},
      {&*b_, 40, 1, false},  // another File on the first range
      {&*b_, 71, 1, false},  // ... on the last range's last byte
      {&*b_, 50, 1, false},  // ... between the ranges: not shown free
      {&*b_, 39, 1, true},   // ... just outside the span
      {&*b_, 72, 1, true},
      {&*a_, 50, 1, true},   // the asking File between the ranges
      {&*a_, 62, 1, false},  // the asking File on a range
      {&*a_, 71, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.holder == &*a_ ? "a " : "b ") << c.offset);
    if (c.holder != nullptr) {
      ASSERT_EQ(c.holder->Lock(c.offset, c.length), LockResult::kLocked);
    }
    EXPECT_EQ(a_->RangesFreeInOneQuestion(ranges, std::size(ranges)), c.free);
    if (c.holder != nullptr) {
      ASSERT_EQ(c.holder->Unlock(c.offset, c.length), LockResult::kUnlocked);
    }
  }
  // Ranges out of order, overlapping, empty or none are never shown free.
  const ByteRange unordered[] = {{60, 5}, {40, 1}};
  const ByteRange overlapping[] = {{40, 5}, {44, 2}};
  const ByteRange empty[] = {{40, 0}};
  EXPECT_FALSE(a_->RangesFreeInOneQuestion(unordered, 2));
  EXPECT_FALSE(a_->RangesFreeInOneQuestion(overlapping, 2));
  EXPECT_FALSE(a_->RangesFreeInOneQuestion(empty, 1));
  EXPECT_FALSE(a_->RangesFreeInOneQuestion(ranges, 0));
  // Asking took nothing.
  EXPECT_EQ(b_->Lock(40, 32), LockResult::kLocked);
  EXPECT_EQ(b_->Unlock(40, 32), LockResult::kUnlocked);
}

TEST_F(FileLockTest, RandomTakesAndReleasesFollowAReferenceOfTheHeldRanges) {
  // Released ranges' entries serve later locks: whatever range they served before, the
  // ranges held stay exactly those locked and not yet unlocked, for this File and for others.
  std::map<uint64_t, uint64_t> held;  // offset -> end, the reference
  auto overlaps = [&](uint64_t offset, uint64_t end) {
    for (const auto& [first, last] : held)
      if (first < end && offset < last) return true;
    return false;
  };
  std::mt19937 random(30);
  for (int step = 0; step < 3000; ++step) {
    const uint64_t offset = random() % 48;
    const uint64_t length = 1 + random() % 4;
    SCOPED_TRACE(std::to_string(step) + ": " + std::to_string(offset) + "+" +
                 std::to_string(length));
    if (random() % 2 == 0) {
      const bool free = !overlaps(offset, offset + length);
      ASSERT_EQ(a_->Lock(offset, length), free ? LockResult::kLocked : LockResult::kViolation);
      if (free) held.emplace(offset, offset + length);
    } else {
      // Mostly a range that is held, so that entries go back and are taken again.
      uint64_t first = offset, end = offset + length;
      if (!held.empty() && random() % 4 != 0) {
        auto it = held.begin();
        std::advance(it, random() % held.size());
        first = it->first;
        end = it->second;
      }
      const auto it = held.find(first);
      const bool exact = it != held.end() && it->second == end;
      ASSERT_EQ(a_->Unlock(first, end - first),
                exact ? LockResult::kUnlocked : LockResult::kNotLocked);
      if (exact) held.erase(it);
    }
    const uint64_t probe = random() % 52;
    ASSERT_EQ(b_->IsLocked(probe, 1), overlaps(probe, probe + 1)) << "probe " << probe;
  }
  for (const auto& [first, end] : held) EXPECT_EQ(a_->Unlock(first, end - first), LockResult::kUnlocked);
  EXPECT_FALSE(b_->IsLocked(0, 60));
}

TEST_F(FileLockTest, LocksBeyondTheEndAndBadRanges) {
  EXPECT_EQ(a_->Lock(kFar, 1), LockResult::kLocked);
  EXPECT_TRUE(b_->IsLocked(kFar, 1));
  EXPECT_EQ(b_->Lock(kFar, 1), LockResult::kViolation);
  EXPECT_EQ(a_->Size(), 10);  // locking does not grow the file
  EXPECT_EQ(a_->Lock(5, 0), LockResult::kError);
  EXPECT_EQ(a_->LastError().code, EINVAL);
  EXPECT_EQ(a_->Lock(~uint64_t{0} - 1, 1), LockResult::kError);
  EXPECT_EQ(a_->Lock(uint64_t{1} << 62, uint64_t{1} << 62), LockResult::kError);
  EXPECT_FALSE(a_->LocksUnsupported());
}

TEST_F(FileLockTest, ClosingAFileReleasesItsLocks) {
  ASSERT_EQ(a_->Lock(3, 1), LockResult::kLocked);
  ASSERT_EQ(a_->Lock(kFar, 8), LockResult::kLocked);
  a_.reset();
  EXPECT_EQ(b_->Lock(3, 1), LockResult::kLocked);
  EXPECT_EQ(b_->Lock(kFar, 8), LockResult::kLocked);
}

TEST_F(FileLockTest, ThreadsOfOneFileGetAByteOnce) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> winners{0};
    LockResult results[4] = {};
    OsError errors[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        results[t] = a_->Lock(7, 1, &errors[t]);
        if (results[t] == LockResult::kLocked) ++winners;
      });
    }
    for (std::thread& thread : threads) thread.join();
    std::string seen;
    for (int t = 0; t < 4; ++t)
      seen += " " + std::to_string(static_cast<int>(results[t])) + "/" +
              std::to_string(errors[t].code);
    EXPECT_EQ(winners.load(), 1) << "round " << round << ", result/errno per thread:" << seen;
    ASSERT_EQ(a_->Unlock(7, 1), LockResult::kUnlocked);
  }
}

// Lock calls of several threads through one File: each call's own result is handed back to
// its caller, and the File's error state is shared safely (ThreadSanitizer once reported the
// lock calls clearing it while another thread wrote it).
TEST_F(FileLockTest, EachThreadGetsItsOwnLockResult) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const uint64_t own = 1000 + static_cast<uint64_t>(t);
      for (int round = 0; round < kRounds; ++round) {
        OsError error;
        if (a_->Lock(own, 1, &error) != LockResult::kLocked || error.code != 0) ++wrong;
        // All threads want byte 7: whoever gets it sees success, the others a violation.
        const LockResult shared = a_->Lock(7, 1, &error);
        if (shared == LockResult::kLocked) {
          if (error.code != 0) ++wrong;
          if (a_->Unlock(7, 1, &error) != LockResult::kUnlocked || error.code != 0) ++wrong;
        } else if (shared != LockResult::kViolation || error.code != EAGAIN) {
          ++wrong;
        }
        if (a_->Unlock(own + 100, 1, &error) != LockResult::kNotLocked || error.code != ENOLCK)
          ++wrong;
        a_->IsLocked(own, 1, &error);
        if (error.code != 0) ++wrong;
        if (a_->Unlock(own, 1, &error) != LockResult::kUnlocked || error.code != 0) ++wrong;
        (void)a_->LastError();  // readable at any time
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(a_->Lock(7, 0, nullptr), LockResult::kError);
  EXPECT_EQ(a_->LastError().code, EINVAL);
}

// A failure stays the File's last error only until a later call succeeds, whichever kind
// of call failed and whichever succeeds, and on whichever thread the failure came.
TEST_F(FileLockTest, ASuccessClearsTheFailureBeforeIt) {
  ASSERT_EQ(b_->Lock(9, 1), LockResult::kLocked);
  const std::vector<std::pair<const char*, std::function<LockResult()>>> failures = {
      {"bad range", [&] { return a_->Lock(5, 0); }},
      {"held elsewhere", [&] { return a_->Lock(9, 1); }},
      {"not held", [&] { return a_->Unlock(8, 1); }},
  };
  struct Success {
    const char* name;
    std::function<void()> before;   // made ready ahead of the failure
    std::function<bool()> succeed;
    std::function<void()> after;
  };
  const std::vector<Success> successes = {
      {"lock", [] {}, [&] { return a_->Lock(3, 1) == LockResult::kLocked; },
       [&] { ASSERT_EQ(a_->Unlock(3, 1), LockResult::kUnlocked); }},
      {"unlock", [&] { ASSERT_EQ(a_->Lock(3, 1), LockResult::kLocked); },
       [&] { return a_->Unlock(3, 1) == LockResult::kUnlocked; }, [] {}},
      {"probe", [] {}, [&] { return a_->IsLocked(9, 1); }, [] {}},
  };
  for (const auto& [failure, fail] : failures) {
    for (const Success& success : successes) {
      for (const bool other_thread : {false, true}) {
        SCOPED_TRACE(std::string(failure) + " then " + success.name +
                     (other_thread ? ", the failure on another thread" : ""));
        success.before();
        LockResult failed = LockResult::kLocked;
        if (other_thread)
          std::thread([&] { failed = fail(); }).join();
        else
          failed = fail();
        EXPECT_NE(failed, LockResult::kLocked);
        EXPECT_NE(a_->LastError().code, 0);
        EXPECT_TRUE(success.succeed());
        EXPECT_EQ(a_->LastError().code, 0);
        EXPECT_TRUE(a_->LastError().text.empty());
        success.after();
      }
    }
  }
}

// A second process, made by fork, that takes an OFD lock on one byte with plain system calls
// (only async-signal-safe calls run in the child), reports over a pipe and then waits until
// its end of the control pipe closes or it is killed.
class LockingChild {
 public:
  // `mode` 'h': hold the byte; 't': try the byte and report whether it could be had.
  LockingChild(const std::string& path, uint64_t offset, char mode) {
    int report[2];
    int control[2];
    if (pipe(report) != 0 || pipe(control) != 0) return;
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      close(control[1]);
      char answer = 'E';
      int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0) {
        struct flock lock;
        std::memset(&lock, 0, sizeof lock);
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(offset);
        lock.l_len = 1;
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
          answer = 'L';
        } else if (errno == EAGAIN || errno == EACCES) {
          answer = 'V';
        }
      }
      (void)!write(report[1], &answer, 1);
      char ignored;
      (void)!read(control[0], &ignored, 1);  // until the parent closes its end
      _exit(mode == 'h' ? 0 : 1);
    }
    close(report[1]);
    close(control[0]);
    report_ = report[0];
    control_ = control[1];
  }

  ~LockingChild() {
    if (pid_ > 0) {
      Kill();
    }
    if (report_ >= 0) close(report_);
    if (control_ >= 0) close(control_);
  }

  bool Started() const { return pid_ > 0; }

  // The child's answer: 'L' locked, 'V' refused, 'E' other failure.
  char Answer() {
    char answer = '?';
    if (read(report_, &answer, 1) != 1) return '?';
    return answer;
  }

  // Lets the child end by itself (_exit) and waits for it.
  void Finish() {
    close(control_);
    control_ = -1;
    Wait();
  }

  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }

 private:
  void Wait() {
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int report_ = -1;
  int control_ = -1;
};

TEST_F(FileLockTest, ProcessesExcludeEachOther) {
  ASSERT_EQ(a_->Lock(4, 1), LockResult::kLocked);
  LockingChild child(path_, 4, 't');
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Answer(), 'V');  // the parent's byte is refused in the child
  child.Finish();
  LockingChild other(path_, 5, 't');
  EXPECT_EQ(other.Answer(), 'L');  // a free byte is not
}

TEST_F(FileLockTest, LockReleasedWhenItsProcessDies) {
  for (bool killed : {true, false}) {
    LockingChild child(path_, 8, 'h');
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Answer(), 'L');
    EXPECT_EQ(a_->Lock(8, 1), LockResult::kViolation);
    EXPECT_TRUE(a_->IsLocked(8, 1));
    if (killed) {
      child.Kill();
    } else {
      child.Finish();
    }
    EXPECT_FALSE(a_->IsLocked(8, 1)) << killed;
    EXPECT_EQ(a_->Lock(8, 1), LockResult::kLocked) << killed;
    EXPECT_EQ(a_->Unlock(8, 1), LockResult::kUnlocked);
  }
}

TEST_F(FileLockTest, StartedProgramsDoNotInheritLocks) {
  if (access("/bin/sleep", X_OK) != 0) GTEST_SKIP() << "no /bin/sleep";
  ASSERT_EQ(a_->Lock(6, 1), LockResult::kLocked);
  pid_t pid = -1;
  char name[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {name, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
  // Had the program inherited the descriptor, it would share the open file description
  // and keep the byte locked after the File is closed.
  a_.reset();
  EXPECT_FALSE(b_->IsLocked(6, 1));
  EXPECT_EQ(b_->Lock(6, 1), LockResult::kLocked);
  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
}

TEST_F(FileLockTest, ExclusiveOpenInAnotherProcessIsSeen) {
  // The share token is an ordinary lock: a child holding it in write mode blocks opens here.
  LockingChild child(path_, File::kShareTokenOffset, 'h');
  // The parent's two shared Files hold the token for reading, so the child cannot have it.
  EXPECT_EQ(child.Answer(), 'V');
  child.Finish();
  a_.reset();
  b_.reset();
  LockingChild holder(path_, File::kShareTokenOffset, 'h');
  ASSERT_EQ(holder.Answer(), 'L');
  OsError error;
  EXPECT_EQ(File::Open(path_, OpenAccess::kReadOnly, ShareMode::kShared, &error), nullptr);
  EXPECT_EQ(error.text, "sharing violation");
  EXPECT_TRUE(File::ShareConflict(path_, ShareMode::kShared));
  holder.Kill();
  EXPECT_NE(File::Open(path_, OpenAccess::kReadOnly, ShareMode::kShared, &error), nullptr);
}

}  // namespace
}  // namespace sdb::platform
