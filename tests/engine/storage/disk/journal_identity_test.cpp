// Labels: dbfile
// Which rollback journal may write its pages back: only the journal of the commit that was cut
// short, recorded at the header's own counter and identities.  An older journal of the same
// file, a journal of another copy that reached the same counter and a journal of another file
// are refused whether the header is clean or says a commit was cut short: nothing is written
// back, the file says it needs repair and every change names the journal.  A stop between the
// two header writes of a commit's end is finished, not taken back.  A file of an earlier build
// (identities zero) still has its own journal taken back.  A read-only open that meets a
// journal a writer would take back refuses to read; a journal takes the file's mode and group
// when made and again at every commit; a large commit does not leave the journal large.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/retry_lock.h"
#include "engine/storage/disk/rollback_journal.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::FaultFileSystem;
using testing::FaultKind;
using testing::FillPage;
using testing::RawImage;
using testing::SimulatedCrash;

constexpr int32_t kPageSize = 512;
constexpr int32_t kSession = 3;
constexpr int32_t kPages = 12;  // record pages 2..13 of generation 0

std::vector<uint8_t> Bytes(const std::string& path) { return FaultFileSystem::ReadWhole(path); }

void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  auto file = platform::File::Create(path, false, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->WriteAt(0, bytes.data(), bytes.size()), bytes.size());
}

std::string JournalOf(const std::string& path) { return TSDBRollbackJournal::PathFor(path); }

bool Open(TSDBDiskPageManager& manager, const std::string& path, bool read_only = false) {
  bool multi_user = true, needs_repair = false;
  manager.OpenDatabaseFile(path, {}, multi_user, false, needs_repair, read_only);
  return needs_repair;
}

void MakeBase(const std::string& path) {
  TSDBDiskPageManager manager;
  manager.CreateDatabaseFile(path, {}, 4, kPageSize);
  for (int i = 0; i < kPages; ++i) {
    TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
    FillPage(page.get(), 0);
  }
  manager.ApplyChanges(kSession);
}

// Where a commit is stopped, as a process death.
enum class Stop {
  kNone,
  kAfterFirstPage,  // state 1 on disk, one page written: the journal must take it back
  kAtCleanHeader,   // every page and the new counter written under state 1 with the mark
  kAtEmptying,      // the header clean, the journal not yet emptied
};

// A commit that sets `pages` to `generation` on the file at `path`, stopped at `stop`.
void Commit(const std::string& path, const std::vector<int32_t>& pages, int32_t generation,
            Stop stop = Stop::kNone) {
  auto change = [&](TSDBDiskPageManager& manager) {
    for (int32_t page_no : pages) {
      TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, page_no, ptTableRecord);
      FillPage(page.get(), generation);
    }
  };
  if (stop == Stop::kNone) {
    TSDBDiskPageManager manager;
    Open(manager, path);
    change(manager);
    manager.ApplyChanges(kSession);
    return;
  }
  // A counted run finds the operation; the file and journal are put back for the real one.
  const std::vector<uint8_t> file = Bytes(path);
  const std::vector<uint8_t> journal = Bytes(JournalOf(path));
  int64_t at = 0;
  {
    FaultFileSystem fs;
    TSDBDiskPageManager manager(fs);
    Open(manager, path);
    change(manager);
    fs.Arm({FaultKind::kCount});
    manager.ApplyChanges(kSession);
    const auto& ops = fs.Ops();
    bool state_written = false;
    for (size_t i = 0; i < ops.size() && at == 0; ++i) {
      const auto& op = ops[i];
      if (op.path != path || op.kind != FaultFileSystem::OpKind::kWrite) continue;
      const bool header = op.offset == 0 && op.bytes.size() == database_file::kHeaderSize;
      if (header && op.bytes[header_offset::kState] == 1) state_written = true;
      if (stop == Stop::kAfterFirstPage && state_written && op.offset >= 380)
        at = static_cast<int64_t>(i) + 2;
      if (stop == Stop::kAtCleanHeader && header && op.bytes[header_offset::kState] == 2)
        at = static_cast<int64_t>(i) + 1;
    }
    if (stop == Stop::kAtEmptying) at = static_cast<int64_t>(ops.size());
  }
  ASSERT_GT(at, 0);
  Put(path, file);
  Put(JournalOf(path), journal);
  FaultFileSystem fs;
  TSDBDiskPageManager manager(fs);
  Open(manager, path);
  change(manager);
  fs.Arm({FaultKind::kProcessDeath, at}, path);
  EXPECT_THROW(manager.ApplyChanges(kSession), SimulatedCrash);
}

class JournalIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeBase(path_); }

  bool PageIs(int32_t page_no, int32_t generation) const {
    return RawImage(Bytes(path_)).PageHasPattern(page_no, generation);
  }

  // Journals beside `path` that are not the journal of its own commit cut short.
  //
  // The commit of page 3 is acknowledged, but its journal stays (its committer died before
  // emptying it); the next commit, of page 4, is cut short and its journal replaced.
  static void PutOlderJournal(const std::string& path) {
    Commit(path, {3}, 1, Stop::kAtEmptying);
    const std::vector<uint8_t> older = Bytes(JournalOf(path));
    Commit(path, {4}, 2, Stop::kAfterFirstPage);
    Put(JournalOf(path), older);
  }
  // After a commit of page 3, `path` is copied to `copy`, whose own commits reach the same
  // counter, the last cut short; its journal goes beside `path`, whose commit of page 7 is cut
  // short too when `cut_here`.
  static void PutJournalOfAnotherCopy(const std::string& path, const std::string& copy,
                                      bool cut_here) {
    std::filesystem::copy_file(path, copy);
    Commit(path, {3}, 1);
    Commit(copy, {5}, 3);
    Commit(copy, {6}, 4, Stop::kAfterFirstPage);
    if (cut_here) Commit(path, {7}, 5, Stop::kAfterFirstPage);
    Put(JournalOf(path), Bytes(JournalOf(copy)));
  }
  // The journal of another file's commit cut short goes beside `path`, whose commit of page 4
  // is cut short too when `cut_here`.
  static void PutJournalOfAnotherFile(const std::string& path, const std::string& other,
                                      bool cut_here) {
    MakeBase(other);
    Commit(other, {3}, 6, Stop::kAfterFirstPage);
    if (cut_here) Commit(path, {4}, 7, Stop::kAfterFirstPage);
    Put(JournalOf(path), Bytes(JournalOf(other)));
  }

  // The journal beside the file has the file's mode bits and group; as `root`, another user
  // (65534) of the file's group then saves through that journal.
  void ExpectTheGroupSharesTheJournal(bool root) {
    struct stat file {
    }, journal{};
    ASSERT_EQ(stat(path_.c_str(), &file), 0);
    ASSERT_EQ(stat(JournalOf(path_).c_str(), &journal), 0);
    EXPECT_EQ(journal.st_mode & 0777, 0660u);
    EXPECT_EQ(journal.st_gid, file.st_gid);
    if (!root) {
      std::printf("not root: a save by another user of the group is not tried\n");
      return;
    }
    ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
    const int32_t pages = RawImage(Bytes(path_)).Header().PageCount;
    testing::ChildProcess child({"save", path_}, /*unprivileged=*/true);
    ASSERT_TRUE(child.Started());
    const std::string output = child.ReadAll();
    EXPECT_EQ(child.Wait(), 0) << output;
    EXPECT_EQ(output, "saved ro=0\n");
    EXPECT_GT(RawImage(Bytes(path_)).Header().PageCount, pages);
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
};

// Each case leaves a file and a journal beside it that is not the journal of the file's own
// commit cut short; a writer opens the file and tries a change.
TEST_F(JournalIdentityTest, AJournalThatIsNotThisCommitsIsRefusedAndNothingIsWrittenBack) {
  struct Case {
    const char* name;
    // Makes the file and the journal; answers the generations the pages 3..7 must keep.
    std::function<std::vector<int32_t>(const std::string& path)> make;
    const char* says;  // in the refusal
  };
  const std::string other_copy = folder_ / "copy.sdb";
  const std::string other_file = folder_ / "other.sdb";
  const Case cases[] = {
      {"an older journal of this file, one counter behind, beside a commit cut short",
       [&](const std::string& path) {
         PutOlderJournal(path);
         return std::vector<int32_t>{1, 2, 0, 0, 0};
       },
       "an older journal of this file"},
      {"the journal of another copy at the same counter, beside a clean file",
       [&](const std::string& path) {
         PutJournalOfAnotherCopy(path, other_copy, /*cut_here=*/false);
         return std::vector<int32_t>{1, 0, 0, 0, 0};
       },
       "the journal of another copy of this file"},
      {"the journal of another copy at the same counter, beside a commit cut short",
       [&](const std::string& path) {
         PutJournalOfAnotherCopy(path, other_copy, /*cut_here=*/true);
         return std::vector<int32_t>{1, 0, 0, 0, 5};
       },
       "the journal of another copy of this file"},
      {"the journal of another file, beside a clean file",
       [&](const std::string& path) {
         PutJournalOfAnotherFile(path, other_file, /*cut_here=*/false);
         return std::vector<int32_t>{0, 0, 0, 0, 0};
       },
       "the journal of another database file"},
      {"the journal of another file, beside a commit cut short",
       [&](const std::string& path) {
         PutJournalOfAnotherFile(path, other_file, /*cut_here=*/true);
         return std::vector<int32_t>{0, 7, 0, 0, 0};
       },
       "the journal of another database file"},
  };
  const std::vector<uint8_t> base = Bytes(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(path_, base);
    std::filesystem::remove(JournalOf(path_));
    std::filesystem::remove(other_copy);
    std::filesystem::remove(JournalOf(other_copy));
    std::filesystem::remove(other_file);
    std::filesystem::remove(JournalOf(other_file));
    const std::vector<int32_t> kept = c.make(path_);
    const std::vector<uint8_t> file_before = Bytes(path_);
    const std::vector<uint8_t> journal_before = Bytes(JournalOf(path_));
    {
      TSDBDiskPageManager writer;
      EXPECT_TRUE(Open(writer, path_));
      EXPECT_EQ(writer.RollbacksDone(), 0);
      EXPECT_NE(writer.InterruptedCommitNote().find(JournalOf(path_)), std::string::npos)
          << writer.InterruptedCommitNote();
      {
        TSDBPageGuard page = TSDBPageGuard::Get(writer, kSession, 10, ptTableRecord);
        FillPage(page.get(), 9);
      }
      const auto raised = testing::RaisedBy([&] { writer.ApplyChanges(kSession); });
      EXPECT_EQ(raised.code, ErrNumber(Err::kDatabaseNeedsRepair));
      EXPECT_NE(raised.message.find(JournalOf(path_)), std::string::npos) << raised.message;
      EXPECT_NE(raised.message.find(c.says), std::string::npos) << raised.message;
      EXPECT_NE(raised.message.find("nothing was written back"), std::string::npos)
          << raised.message;
      writer.CancelChanges(kSession);
      EXPECT_EQ(CodeOf([&] { TSDBPageGuard::Add(writer, kSession, ptTableRecord); }),
                ErrNumber(Err::kDatabaseNeedsRepair));
    }
    EXPECT_TRUE(Bytes(path_) == file_before) << "the file was written";
    EXPECT_TRUE(Bytes(JournalOf(path_)) == journal_before) << "the journal was changed";
    for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(PageIs(3 + i, kept[i])) << "page " << 3 + i;
  }
}

TEST_F(JournalIdentityTest, TheJournalOfTheCommitCutShortIsStillTakenBack) {
  Commit(path_, {3}, 1);
  Commit(path_, {3, 4}, 2, Stop::kAfterFirstPage);
  EXPECT_EQ(RawImage(Bytes(path_)).Header().State, TSDBDatabaseState::kBeingWritten);
  TSDBDiskPageManager writer;
  EXPECT_FALSE(Open(writer, path_));
  EXPECT_EQ(writer.RollbacksDone(), 1);
  EXPECT_TRUE(writer.InterruptedCommitNote().empty());
  EXPECT_TRUE(PageIs(3, 1));
  EXPECT_TRUE(PageIs(4, 0));
  EXPECT_EQ(RawImage(Bytes(path_)).Header().State, TSDBDatabaseState::kClean);
}

// The end of a commit writes the new counter under state 1 with the mark, then the clean
// header: stopped between the two, every page of the commit is there and it is finished.
TEST_F(JournalIdentityTest, AStopBetweenTheTwoHeaderWritesOfACommitsEndIsFinished) {
  const int32_t counter = RawImage(Bytes(path_)).Header().ChangeCounter;
  Commit(path_, {3, 4}, 1, Stop::kAtCleanHeader);
  {
    const TSDBDatabaseHeader stopped = RawImage(Bytes(path_)).Header();
    EXPECT_EQ(stopped.State, TSDBDatabaseState::kBeingWritten);
    EXPECT_EQ(stopped.CommitMark, TSDBCommitMark::kPagesWritten);
    EXPECT_EQ(stopped.ChangeCounter, counter + 1);
  }
  TSDBDiskPageManager writer;
  EXPECT_FALSE(Open(writer, path_));
  EXPECT_EQ(writer.RollbacksDone(), 0);
  const TSDBDatabaseHeader header = RawImage(Bytes(path_)).Header();
  EXPECT_EQ(header.State, TSDBDatabaseState::kClean);
  EXPECT_EQ(header.CommitMark, TSDBCommitMark::kNone);
  EXPECT_EQ(header.ChangeCounter, counter + 1);
  EXPECT_TRUE(PageIs(3, 1));
  EXPECT_TRUE(PageIs(4, 1));
  TSDBJournalContent content;
  EXPECT_EQ(writer.Journal().ReadHead(content), TSDBJournalState::kEmpty);
  {
    TSDBPageGuard page = TSDBPageGuard::Get(writer, kSession, 5, ptTableRecord);
    FillPage(page.get(), 2);
  }
  EXPECT_EQ(CodeOf([&] { writer.ApplyChanges(kSession); }), 0);
}

// A file of an earlier build has no identities (zeros): its own journal is still taken back,
// and it gets identities at that point.  A stop between an earlier build's two header writes
// cannot be told from an older journal beside a commit cut short: refused.
TEST_F(JournalIdentityTest, AFileOfAnEarlierBuildWithoutIdentities) {
  auto forget_identities = [&] {
    std::vector<uint8_t> bytes = Bytes(path_);
    std::fill(bytes.begin() + header_offset::kCommitMark,
              bytes.begin() + database_file::kHeaderSize, 0);
    Put(path_, bytes);
  };
  forget_identities();
  const std::vector<uint8_t> earlier = Bytes(path_);
  Commit(path_, {3, 4}, 1, Stop::kAfterFirstPage);
  {
    TSDBDiskPageManager writer;
    EXPECT_FALSE(Open(writer, path_));
    EXPECT_EQ(writer.RollbacksDone(), 1);
  }
  EXPECT_TRUE(PageIs(3, 0));
  const TSDBDatabaseHeader header = RawImage(Bytes(path_)).Header();
  EXPECT_NE(header.FileIdentity, 0u);
  EXPECT_NE(header.ChangeIdentity, 0u);

  Put(path_, earlier);
  Commit(path_, {3, 4}, 1, Stop::kAtCleanHeader);
  forget_identities();  // as an earlier build leaves it: no mark, no identities
  const std::vector<uint8_t> before = Bytes(path_);
  TSDBDiskPageManager writer;
  EXPECT_TRUE(Open(writer, path_));
  EXPECT_EQ(writer.RollbacksDone(), 0);
  EXPECT_NE(writer.InterruptedCommitNote().find("an older journal"), std::string::npos)
      << writer.InterruptedCommitNote();
  EXPECT_TRUE(Bytes(path_) == before);
}

TEST_F(JournalIdentityTest, AReadOnlyOpenOfACommitCutShortRefusesToRead) {
  // The open waits for a writer to take the commit back before it refuses: 90 ms, not 90 s.
  const double saved_scale = platform::SleepScale();
  platform::SetSleepScale(0.001);
  struct RestoreScale {
    double scale;
    ~RestoreScale() { platform::SetSleepScale(scale); }
  } restore_scale{saved_scale};
  Commit(path_, {3}, 1);
  Commit(path_, {3, 4}, 2, Stop::kAfterFirstPage);
  const std::vector<uint8_t> before = Bytes(path_);
  {
    TSDBDiskPageManager reader;
    const auto raised = testing::RaisedBy([&] { Open(reader, path_, /*read_only=*/true); });
    EXPECT_EQ(raised.code, ErrNumber(Err::kHotJournalReadOnly));
    EXPECT_NE(raised.message.find("A workstation that may write the file must open it first"),
              std::string::npos)
        << raised.message;
    EXPECT_NE(raised.message.find(JournalOf(path_)), std::string::npos) << raised.message;
    EXPECT_FALSE(reader.IsOpen());
  }
  EXPECT_TRUE(Bytes(path_) == before);
  // A user who may only read the file meets the same.
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    testing::ChildProcess child({"readonly", path_}, /*unprivileged=*/true);
    ASSERT_TRUE(child.Started());
    const std::string output = child.ReadAll();
    EXPECT_EQ(child.Wait(), 1) << output;
    EXPECT_EQ(output.rfind("error " + std::to_string(ErrNumber(Err::kHotJournalReadOnly)), 0), 0u)
        << output;
    ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  } else {
    std::printf("not root: the read by a user who may only read the file is not tried\n");
  }
  // Once a writer has taken the commit back, a reader reads.
  {
    TSDBDiskPageManager writer;
    EXPECT_FALSE(Open(writer, path_));
  }
  TSDBDiskPageManager reader;
  EXPECT_FALSE(Open(reader, path_, /*read_only=*/true));
  TSDBPageGuard page = TSDBPageGuard::Get(reader, kSession, 3, ptTableRecord);
  EXPECT_TRUE(testing::HasPattern(page.get(), 1));
}

// A read-only open waits for a writer only while the journal is one a writer would take back
// (also beside a clean header: a commit stopped before its state 1): beside any other journal,
// or none, no writer ever will, and it answers at once (no wait is slept), saying the file
// needs repair.  The waits are counted, not timed.
TEST_F(JournalIdentityTest, AReadOnlyOpenWaitsOnlyForAJournalAWriterWouldTakeBack) {
  const std::string other_file = folder_ / "other.sdb";
  const std::string other_copy = folder_ / "copy.sdb";
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    bool waits;  // and then refuses to read
  };
  const Case cases[] = {
      {"the journal of the commit cut short",
       [&](const std::string& path) {
         Commit(path, {3, 4}, 2, Stop::kAfterFirstPage);
       },
       true},
      {"the journal of a commit stopped before its state 1, beside a clean header",
       [&](const std::string& path) {
         const std::vector<uint8_t> before = Bytes(path);
         Commit(path, {3, 4}, 2, Stop::kAfterFirstPage);
         std::filesystem::remove(path);
         Put(path, before);
       },
       true},
      {"an older journal of this file", [&](const std::string& path) { PutOlderJournal(path); },
       false},
      {"the journal of another copy at the same counter",
       [&](const std::string& path) {
         PutJournalOfAnotherCopy(path, other_copy, /*cut_here=*/true);
       },
       false},
      {"the journal of another file",
       [&](const std::string& path) {
         PutJournalOfAnotherFile(path, other_file, /*cut_here=*/true);
       },
       false},
      {"no journal",
       [&](const std::string& path) {
         Commit(path, {4}, 7, Stop::kAfterFirstPage);
         std::filesystem::remove(JournalOf(path));
       },
       false},
  };
  const std::vector<uint8_t> base = Bytes(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(path_, base);
    for (const std::string& gone :
         {JournalOf(path_), other_copy, JournalOf(other_copy), other_file, JournalOf(other_file)})
      std::filesystem::remove(gone);
    c.make(path_);
    const std::vector<uint8_t> before = Bytes(path_);
    FaultFileSystem fs;
    fs.RecordSleeps(true);
    TSDBDiskPageManager reader(fs);
    if (c.waits) {
      EXPECT_EQ(CodeOf([&] { Open(reader, path_, /*read_only=*/true); }),
                ErrNumber(Err::kHotJournalReadOnly));
      EXPECT_GE(fs.Sleeps().size(), static_cast<size_t>(kLockTries));
    } else {
      EXPECT_TRUE(Open(reader, path_, /*read_only=*/true));
      EXPECT_TRUE(fs.Sleeps().empty()) << fs.Sleeps().size() << " waits";
      // Every read of it then answers at once too.
      uint64_t stamp = 0;
      EXPECT_FALSE(reader.ReadStorageStamp(stamp));
      EXPECT_TRUE(fs.Sleeps().empty()) << fs.Sleeps().size() << " waits";
    }
    EXPECT_TRUE(Bytes(path_) == before) << "the file was written";
  }
}

// A process already reading the file when a commit is cut short meets state 1 at its next read
// and waits for the header lock.  When the wait runs out it reads nothing (the dead commit's
// pages, or pages half put back, would be built on): "Database is locked"; a read-only process
// whose journal stays hot refuses as its open would; a writer with the lock takes it back.
TEST_F(JournalIdentityTest, AReadThatMeetsACommitCutShortNeverReadsItHalfPutBack) {
  struct Case {
    const char* name;
    bool read_only;
    bool lock_refused;  // the header lock held by another process throughout
    int32_t raised;     // 0: the stamp is answered
  };
  const Case cases[] = {
      {"a writer that never has the lock", false, true, ErrNumber(Err::kOpenLocked)},
      {"a read-only process that never has the lock", true, true, ErrNumber(Err::kOpenLocked)},
      {"a read-only process while no writer takes it back", true, false,
       ErrNumber(Err::kHotJournalReadOnly)},
      {"a writer with the lock", false, false, 0},
  };
  // The file and journal a commit cut short leaves, written in place under the open reader.
  Commit(path_, {3}, 1);
  const std::vector<uint8_t> clean = Bytes(path_);
  Commit(path_, {3, 4}, 2, Stop::kAfterFirstPage);
  const std::vector<uint8_t> cut = Bytes(path_);
  const std::vector<uint8_t> cut_journal = Bytes(JournalOf(path_));
  auto overwrite = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open());
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    std::filesystem::resize_file(path, bytes.size());
  };
  const int64_t header_lock = database_file::kLockAreaOffset + database_file::kHeaderLockByte;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(JournalOf(path_));
    std::filesystem::remove(path_);
    Put(path_, clean);
    FaultFileSystem fs;
    TSDBDiskPageManager reader(fs);
    EXPECT_FALSE(Open(reader, path_, c.read_only));
    if (!std::filesystem::exists(JournalOf(path_))) Put(JournalOf(path_), {});
    overwrite(JournalOf(path_), cut_journal);
    overwrite(path_, cut);
    ASSERT_EQ(RawImage(Bytes(path_)).Header().State, TSDBDatabaseState::kBeingWritten);
    const std::vector<uint8_t> before = Bytes(path_);
    fs.RecordSleeps(true);
    if (c.lock_refused)
      fs.SetLockFault([&](bool unlock, uint64_t offset) {
        return !unlock && offset == static_cast<uint64_t>(header_lock);
      });
    uint64_t stamp = 0;
    const auto raised = testing::RaisedBy([&] { EXPECT_TRUE(reader.ReadStorageStamp(stamp)); });
    EXPECT_EQ(raised.code, c.raised) << raised.message;
    if (c.raised != 0) {
      EXPECT_GE(fs.Sleeps().size(), static_cast<size_t>(kLockTries));
      EXPECT_TRUE(Bytes(path_) == before) << "the file was written";
    } else {
      EXPECT_NE(stamp, 0u);
      EXPECT_EQ(reader.RollbacksDone(), 1);
      EXPECT_TRUE(PageIs(3, 1));
      EXPECT_TRUE(PageIs(4, 0));
    }
  }
}

// A group shares a data folder: the journal one user makes must let the others save.
TEST_F(JournalIdentityTest, AJournalTakesTheFilesModeAndGroup) {
  constexpr gid_t kGroup = 65534;
  const mode_t old_mask = umask(077);
  struct RestoreMask {
    mode_t mask;
    ~RestoreMask() { umask(mask); }
  } restore{old_mask};
  ASSERT_EQ(chmod(path_.c_str(), 0660), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path_.c_str(), static_cast<uid_t>(-1), kGroup), 0);
  }
  std::filesystem::remove(JournalOf(path_));
  {
    TSDBDiskPageManager manager;
    Open(manager, path_);
  }
  // The journal has the file's mode and group; another user of the group saves through it.
  ExpectTheGroupSharesTheJournal(root);
}

// A journal an earlier build made with its user's umask (0644, that user's group) beside a
// group-writable file: the next commit gives it the file's bits and group, and another user of
// the group saves through it.
TEST_F(JournalIdentityTest, AJournalFollowsTheFilesModeAndGroupAtTheNextCommit) {
  constexpr gid_t kGroup = 65534;
  const bool root = geteuid() == 0;
  ASSERT_TRUE(std::filesystem::exists(JournalOf(path_)));
  ASSERT_EQ(chmod(JournalOf(path_).c_str(), 0644), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0660), 0);
  if (root) {
    ASSERT_EQ(chown(JournalOf(path_).c_str(), 0, 0), 0);
    ASSERT_EQ(chown(path_.c_str(), static_cast<uid_t>(-1), kGroup), 0);
  }
  Commit(path_, {3}, 1);
  ASSERT_NO_FATAL_FAILURE(ExpectTheGroupSharesTheJournal(root));
  if (root) {
    EXPECT_TRUE(PageIs(3, 1));
  }
}

// A commit of many pages grows the journal; the commit after it leaves it small again, and
// the small commits after that change its size no more.
TEST_F(JournalIdentityTest, AfterALargeCommitTheJournalIsSmallAgain) {
  constexpr int kMany = 3000;  // about 1.5 MB of journal
  std::vector<int32_t> many;
  {
    TSDBDiskPageManager manager;
    Open(manager, path_);
    for (int i = 0; i < kMany; ++i) {
      TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
      FillPage(page.get(), 0);
      many.push_back(page->PageNo);
    }
    manager.ApplyChanges(kSession);
  }
  FaultFileSystem fs;
  TSDBDiskPageManager manager(fs);
  Open(manager, path_);
  fs.Arm({FaultKind::kCount});
  for (int32_t page_no : many) {
    TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, page_no, ptTableRecord);
    FillPage(page.get(), 1);
  }
  manager.ApplyChanges(kSession);
  const int64_t largest = static_cast<int64_t>(kMany) * (kPageSize + 8);
  int64_t grown = 0;
  for (const auto& op : fs.Ops())
    if (op.path == JournalOf(path_) && op.kind == FaultFileSystem::OpKind::kWrite)
      grown = std::max(grown, static_cast<int64_t>(op.offset + op.bytes.size()));
  EXPECT_GT(grown, largest);
  const int64_t file_size = static_cast<int64_t>(Bytes(path_).size());
  const int64_t kept = std::max(TSDBDiskPageManager::kJournalKeptBytes, file_size / 16);
  EXPECT_EQ(std::filesystem::file_size(JournalOf(path_)), static_cast<uintmax_t>(kept));
  EXPECT_TRUE(PageIs(many.back(), 1));
  // Small commits: no size change of the journal at all.
  fs.Arm({FaultKind::kCount});
  for (int round = 0; round < 3; ++round) {
    TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, many[round], ptTableRecord);
    FillPage(page.get(), 2);
    page.Reset();
    manager.ApplyChanges(kSession);
  }
  for (const auto& op : fs.Ops())
    EXPECT_FALSE(op.path == JournalOf(path_) && op.kind == FaultFileSystem::OpKind::kSize);
  EXPECT_EQ(std::filesystem::file_size(JournalOf(path_)), static_cast<uintmax_t>(kept));
}

}  // namespace
}  // namespace sdb
