// Labels: dbfile
// The commit of TSDBDiskPageManager against crashes and failed writes: one commit that adds,
// changes and removes pages and shrinks the file, stopped at every write, sync and size change
// as a process death and as a power cut, then reopened through the POSIX file system.
#include "engine/storage/disk/disk_page_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/disk/free_space_manager.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::FaultFileSystem;
using testing::FaultKind;
using testing::FaultPlan;
using testing::FillPage;
using testing::RawImage;
using testing::SimulatedCrash;

constexpr int32_t kPageSize = 512;
constexpr int32_t kExtent = 4;
constexpr int32_t kSession = 3;
// The base database: pages 2..25 of generation 0, pages 5..7 freed again.  The commit adds
// three pages (they land in the holes 5..7), changes 8..10 and removes 25 down to 18, which
// cuts the file's tail twice.
const std::vector<int32_t> kAdded = {5, 6, 7};
const std::vector<int32_t> kChanged = {8, 9, 10};
const std::vector<int32_t> kRemoved = {25, 24, 23, 22, 21, 20, 19, 18};

enum class Outcome { kOld, kNew, kNeedsRepair, kMix };

const char* Name(Outcome o) {
  switch (o) {
    case Outcome::kOld: return "old";
    case Outcome::kNew: return "new";
    case Outcome::kNeedsRepair: return "needs repair";
    case Outcome::kMix: return "CLEAN HEADER OVER A MIX";
  }
  return "?";
}

struct Found {
  Outcome outcome = Outcome::kMix;
  bool opened = false;
  bool removed_freed = false;  // a removed page is free in the PFS or cut off
  bool all_new_written = false;
  std::string detail;
};

class DiskCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = folder_ / "base.sdb";
    TSDBDiskPageManager manager;
    manager.CreateDatabaseFile(base, {}, kExtent, kPageSize);
    for (int i = 0; i < 24; ++i) {
      TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
      FillPage(page.get(), 0);
    }
    manager.ApplyChanges(kSession);
    for (int32_t page_no : kAdded) manager.RemovePage(kSession, page_no);
    manager.ApplyChanges(kSession);
    manager.CloseDatabaseFile();
    base_ = FaultFileSystem::ReadWhole(base);
    old_counter_ = RawImage(base_).Header().ChangeCounter;
    path_ = folder_ / "data.sdb";
  }

  void Fresh() {
    auto file = platform::File::Create(path_, false, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->WriteAt(0, base_.data(), base_.size()), base_.size());
    ASSERT_TRUE(file->Flush());
  }

  static void Open(TSDBDiskPageManager& manager, const std::string& path, bool* repair = nullptr) {
    bool mu = true, needs_repair = false, ro = false;
    manager.OpenDatabaseFile(path, {}, mu, false, needs_repair, ro);
    if (repair != nullptr) *repair = needs_repair;
  }

  // The session's work, without its commit.
  static std::vector<int32_t> Prepare(TSDBDiskPageManager& manager) {
    std::vector<int32_t> added;
    for (size_t i = 0; i < kAdded.size(); ++i) {
      TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
      added.push_back(page->PageNo);
      FillPage(page.get(), 1);
    }
    for (int32_t page_no : kChanged) {
      TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, page_no, ptTableRecord);
      FillPage(page.get(), 1);
    }
    for (int32_t page_no : kRemoved) manager.RemovePage(kSession, page_no);
    return added;
  }

  // Runs the commit on a fresh copy of the base with `plan` armed from its first page
  // allocation; answers whether it crashed.
  bool Run(const FaultPlan& plan, bool durable, FaultFileSystem& fs) {
    Fresh();
    TSDBDiskPageManager manager(fs);
    manager.SetDurableCommit(durable);
    Open(manager, path_);
    fs.Arm(plan, path_);
    try {
      Prepare(manager);
      manager.ApplyChanges(kSession);
    } catch (const SimulatedCrash&) {
      return true;
    }
    fs.Disarm();
    return false;
  }

  // What a reopen through the POSIX file system finds.
  Found Inspect() {
    Found found;
    bool needs_repair = false;
    {
      TSDBDiskPageManager reopened;
      const auto raised = testing::RaisedBy([&] { Open(reopened, path_, &needs_repair); });
      found.opened = raised.code == 0;
      found.detail = raised.message;
    }
    const RawImage image(FaultFileSystem::ReadWhole(path_));
    const int32_t count = image.Header().PageCount;
    auto has = [&](const std::vector<int32_t>& pages, int32_t generation) {
      return std::all_of(pages.begin(), pages.end(),
                         [&](int32_t p) { return image.PageHasPattern(p, generation); });
    };
    for (int32_t page_no : kRemoved)
      if (page_no >= count || !image.PFSBit(page_no)) found.removed_freed = true;
    found.all_new_written = has(kAdded, 1) && has(kChanged, 1);
    const int32_t counter = image.Header().ChangeCounter;
    const bool old_pages = has(kChanged, 0) && has(kRemoved, 0) &&
                           std::all_of(kRemoved.begin(), kRemoved.end(),
                                       [&](int32_t p) { return p < count && image.PFSBit(p); });
    const bool new_pages = found.all_new_written && !std::any_of(
        kRemoved.begin(), kRemoved.end(),
        [&](int32_t p) { return p < count && image.PFSBit(p); });
    if (needs_repair) {
      found.outcome = Outcome::kNeedsRepair;
    } else if (counter == old_counter_ && old_pages) {
      found.outcome = Outcome::kOld;
    } else if (counter == old_counter_ + 1 && new_pages) {
      found.outcome = Outcome::kNew;
    } else {
      found.outcome = Outcome::kMix;
      found.detail += " counter " + std::to_string(counter);
    }
    return found;
  }

  // The operations of one undisturbed run.
  std::vector<FaultFileSystem::Op> CountedRun(bool durable) {
    FaultFileSystem fs;
    EXPECT_FALSE(Run({FaultKind::kCount}, durable, fs));
    return fs.Ops();
  }

  platform::ScratchFolder folder_;
  std::vector<uint8_t> base_;
  int32_t old_counter_ = 0;
  std::string path_;
};

TEST_F(DiskCommitTest, CommitWritesInItsOrder) {
  for (bool durable : {true, false}) {
    SCOPED_TRACE(durable);
    const auto ops = CountedRun(durable);
    EXPECT_EQ(Inspect().outcome, Outcome::kNew);
    EXPECT_LT(RawImage(FaultFileSystem::ReadWhole(path_)).Header().PageCount,
              RawImage(base_).Header().PageCount);  // the tail was cut
    // Where each kind of write happened, by operation index.
    auto page_of = [](uint64_t offset) {
      return static_cast<int32_t>((static_cast<int64_t>(offset) - 380) / kPageSize);
    };
    size_t first_state = ops.size(), last_page_write = 0, first_removal = ops.size();
    size_t syncs = 0, size_changes = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
      const auto& op = ops[i];
      if (op.kind == FaultFileSystem::OpKind::kSync) ++syncs;
      if (op.kind == FaultFileSystem::OpKind::kSize) ++size_changes;
      if (op.kind != FaultFileSystem::OpKind::kWrite) continue;
      if (op.offset == 0 && op.bytes[42] == 1 && first_state == ops.size()) first_state = i;
      if (op.offset < 380) continue;
      const int32_t page_no = page_of(op.offset);
      const bool removed = std::count(kRemoved.begin(), kRemoved.end(), page_no) > 0;
      if (op.bytes.size() == kPageSize && page_no > 1) {
        EXPECT_FALSE(removed) << "removed page " << page_no << " written";
        last_page_write = i;
      }
      if (removed && op.bytes.size() == 4) first_removal = std::min(first_removal, i);
    }
    EXPECT_LT(first_state, last_page_write);
    EXPECT_LT(last_page_write, first_removal);
    EXPECT_EQ(size_changes, 2u);
    EXPECT_EQ(syncs, durable ? 3u : 0u);
    if (durable) {
      // State 1 then sync; ...; sync; state 2; sync.
      EXPECT_EQ(ops[first_state + 1].kind, FaultFileSystem::OpKind::kSync);
      ASSERT_GE(ops.size(), 3u);
      EXPECT_EQ(ops[ops.size() - 3].kind, FaultFileSystem::OpKind::kSync);
      EXPECT_EQ(ops[ops.size() - 2].offset, 0u);
      EXPECT_EQ(ops[ops.size() - 2].bytes[42], 2);
      EXPECT_EQ(ops.back().kind, FaultFileSystem::OpKind::kSync);
    }
  }
}

TEST_F(DiskCommitTest, CrashAtEveryStepAsProcessDeath) {
  for (bool durable : {true, false}) {
    SCOPED_TRACE(durable ? "durable" : "not durable");
    const int64_t total = static_cast<int64_t>(CountedRun(durable).size());
    std::map<Outcome, int> seen;
    for (int64_t k = 1; k <= total + 1; ++k) {
      FaultFileSystem fs;
      const bool crashed = Run({FaultKind::kProcessDeath, k}, durable, fs);
      EXPECT_EQ(crashed, k <= total);
      const Found found = Inspect();
      ++seen[found.outcome];
      EXPECT_TRUE(found.opened) << k << ": " << found.detail;
      EXPECT_NE(found.outcome, Outcome::kMix) << "k=" << k << found.detail;
      // Pages still in use are never free: every removal comes after every new page.
      if (found.removed_freed) {
        EXPECT_TRUE(found.all_new_written) << "k=" << k;
      }
    }
    EXPECT_GT(seen[Outcome::kOld], 0);
    EXPECT_GT(seen[Outcome::kNeedsRepair], 0);
    // Only the run that was not stopped, and (durable) one stopped before its last sync.
    EXPECT_EQ(seen[Outcome::kNew], durable ? 2 : 1);
  }
}

TEST_F(DiskCommitTest, CrashAtEveryStepAsPowerCutOfADurableCommit) {
  const int64_t total = static_cast<int64_t>(CountedRun(true).size());
  std::map<Outcome, int> seen;
  for (int64_t k = 1; k <= total; ++k) {
    for (uint32_t variant = 0; variant < 4; ++variant) {
      FaultFileSystem fs;
      ASSERT_TRUE(Run({FaultKind::kPowerCut, k, 0, variant == 0, variant}, true, fs));
      const Found found = Inspect();
      ++seen[found.outcome];
      EXPECT_TRUE(found.opened) << k << "/" << variant << ": " << found.detail;
      EXPECT_NE(found.outcome, Outcome::kMix) << "k=" << k << " variant " << variant
                                              << found.detail;
    }
  }
  EXPECT_GT(seen[Outcome::kOld], 0);
  EXPECT_GT(seen[Outcome::kNeedsRepair], 0);
  EXPECT_GT(seen[Outcome::kNew], 0);  // a cut after the last sync but one keeps state 2
  std::printf("%lld operations, power cuts of a durable commit: old %d, new %d, needs repair %d\n",
              static_cast<long long>(total), seen[Outcome::kOld], seen[Outcome::kNew],
              seen[Outcome::kNeedsRepair]);
}

// Without the syncs, a power cut may keep the clean header and lose pages written before it.
// Reported, not asserted: that is the price of turning durable commit off.
TEST_F(DiskCommitTest, CrashAsPowerCutWithoutDurableCommitIsReported) {
  const int64_t total = static_cast<int64_t>(CountedRun(false).size());
  std::map<Outcome, int> seen;
  int runs = 0;
  for (int64_t k = 1; k <= total; ++k) {
    for (uint32_t variant = 0; variant < 4; ++variant) {
      FaultFileSystem fs;
      Run({FaultKind::kPowerCut, k, 0, variant == 0, variant}, false, fs);
      const Found found = Inspect();
      EXPECT_TRUE(found.opened) << found.detail;
      ++seen[found.outcome];
      ++runs;
    }
  }
  std::string report = std::to_string(runs) + " power cuts over " + std::to_string(total) +
                       " operations without durable commit:";
  for (const auto& [outcome, n] : seen) report += std::string(" ") + Name(outcome) + " " + std::to_string(n) + ";";
  std::printf("%s\n", report.c_str());
  RecordProperty("power_cuts_without_durable_commit", report);
}

TEST_F(DiskCommitTest, FailedWriteAtEveryStepOfACommit) {
  // The operations of the commit alone.
  std::vector<FaultFileSystem::Op> ops;
  {
    Fresh();
    FaultFileSystem fs;
    TSDBDiskPageManager manager(fs);
    Open(manager, path_);
    Prepare(manager);
    fs.Arm({FaultKind::kCount});
    manager.ApplyChanges(kSession);
    ops = fs.Ops();
  }
  ASSERT_GT(ops.size(), 10u);
  const int64_t total = static_cast<int64_t>(ops.size());
  for (int64_t k = 1; k <= total; ++k) {
    SCOPED_TRACE(k);
    Fresh();
    FaultFileSystem fs;
    TSDBDiskPageManager committer(fs);
    Open(committer, path_);
    Prepare(committer);
    const bool sync = ops[k - 1].kind == FaultFileSystem::OpKind::kSync;
    fs.Arm({FaultKind::kFail, k, sync ? EIO : ENOSPC});
    EXPECT_NE(CodeOf([&] { committer.ApplyChanges(kSession); }), 0);
    EXPECT_EQ(committer.HeaderLockLevel(), 0);
    fs.Disarm();

    // Another process: the header lock is free, and its next commit is refused while the
    // file says a commit was interrupted.  A failure before any page byte reached the file
    // (the state 1 header, its sync, the first page write) leaves the file as it was, and
    // one of the last sync leaves the commit done (reported, as its durability is unknown).
    const bool page_written = std::any_of(ops.begin(), ops.begin() + (k - 1), [](const auto& op) {
      return op.kind == FaultFileSystem::OpKind::kSize ||
             (op.kind == FaultFileSystem::OpKind::kWrite && op.offset >= 380);
    });
    const bool interrupted = page_written && k < total;
    TSDBDiskPageManager other;
    bool repair = false;
    Open(other, path_, &repair);
    EXPECT_EQ(repair, interrupted);
    ASSERT_TRUE(other.LockHeader());
    ASSERT_TRUE(other.UnlockHeader());
    {
      TSDBPageGuard page = TSDBPageGuard::Get(other, kSession, 11, ptTableRecord);
      FillPage(page.get(), 2);
    }
    EXPECT_EQ(CodeOf([&] { other.ApplyChanges(kSession); }),
              interrupted ? ErrNumber(Err::kDatabaseNeedsRepair) : 0);
    other.CancelChanges(kSession);

    // The failed session's rollback drops its changes either way; giving back new pages it
    // still lists is refused when the file needs repair.
    const int32_t cancel = CodeOf([&] { committer.CancelChanges(kSession); });
    if (interrupted) {
      EXPECT_TRUE(cancel == 0 || cancel == ErrNumber(Err::kDatabaseNeedsRepair)) << cancel;
    } else {
      EXPECT_EQ(cancel, 0);
    }
    const TSDBPageSessionEntry* entry = committer.SessionEntry(kSession);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DirtyPages.Count(), 0);
    EXPECT_TRUE(entry->AddedPages.empty());
    EXPECT_TRUE(entry->RemovedPages.empty());
    EXPECT_EQ(committer.HeaderLockLevel(), 0);
  }
}

TEST_F(DiskCommitTest, InterruptedCommitStopsEveryWriter) {
  Fresh();
  TSDBDiskPageManager survivor;
  Open(survivor, path_);
  {
    // A committer dies right after its first page write.
    FaultFileSystem fs;
    TSDBDiskPageManager committer(fs);
    Open(committer, path_);
    Prepare(committer);
    // State 1, sync, one page: the fourth operation does not happen.
    fs.Arm({FaultKind::kProcessDeath, 4}, path_);
    EXPECT_THROW(committer.ApplyChanges(kSession), SimulatedCrash);
  }
  FaultFileSystem watch;
  TSDBDiskPageManager writer(watch);
  bool repair = false;
  Open(writer, path_, &repair);
  EXPECT_TRUE(repair);
  watch.Arm({FaultKind::kCount});
  // Reading goes on; allocation, release and commit refuse and write nothing.
  {
    TSDBPageGuard page = TSDBPageGuard::Get(writer, kSession, 11, ptTableRecord);
    EXPECT_TRUE(testing::HasPattern(page.get(), 0));
    FillPage(page.get(), 5);
  }
  EXPECT_EQ(CodeOf([&] { writer.ApplyChanges(kSession); }),
            ErrNumber(Err::kDatabaseNeedsRepair));
  EXPECT_EQ(CodeOf([&] { TSDBPageGuard::Add(writer, kSession, ptTableRecord); }),
            ErrNumber(Err::kDatabaseNeedsRepair));
  EXPECT_EQ(CodeOf([&] { writer.FreeSpaceManager().FreePage(12); }),
            ErrNumber(Err::kDatabaseNeedsRepair));
  EXPECT_EQ(watch.Count(), 0);
  // A process that had the file open before the crash learns it at its next change.
  {
    TSDBPageGuard page = TSDBPageGuard::Get(survivor, kSession, 12, ptTableRecord);
    FillPage(page.get(), 5);
  }
  EXPECT_EQ(CodeOf([&] { survivor.ApplyChanges(kSession); }),
            ErrNumber(Err::kDatabaseNeedsRepair));
  EXPECT_EQ(survivor.HeaderLockLevel(), 0);
}

TEST_F(DiskCommitTest, CommitWithoutChangesLeavesTheHeaderAlone) {
  Fresh();
  FaultFileSystem fs;
  TSDBDiskPageManager manager(fs);
  Open(manager, path_);
  fs.Arm({FaultKind::kCount});
  manager.ApplyChanges(kSession);  // a session never seen
  {
    TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, 11, ptTableRecord);
  }
  manager.ApplyChanges(kSession);  // a session that only read
  EXPECT_EQ(fs.Count(), 0);
  EXPECT_EQ(RawImage(FaultFileSystem::ReadWhole(path_)).Header().ChangeCounter, old_counter_);
}

}  // namespace
}  // namespace sdb
