// Labels: dbfile
// The commit of TSDBDiskPageManager against crashes and failed writes: one commit that adds,
// changes and removes pages and shrinks the file, stopped at every write, sync and size change
// (of the file and of its rollback journal) as a process death and as a power cut, then reopened
// through the POSIX file system: the file is as before the commit or as after it, never in
// need of repair.  A journal that cannot explain an interrupted commit still means repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/free_space_manager.h"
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
    // Every page of the base as it was (the holes the commit's new pages took are free pages:
    // their content counts for nothing), and the same page count.
    const RawImage base(base_);
    bool base_pages = count == base.Header().PageCount;
    for (int32_t p = 2; base_pages && p < count; ++p)
      if (std::count(kAdded.begin(), kAdded.end(), p) == 0)
        base_pages = image.PageData(p) == base.PageData(p);
    const bool old_pages = base_pages && has(kChanged, 0) && has(kRemoved, 0) &&
                           std::all_of(kRemoved.begin(), kRemoved.end(),
                                       [&](int32_t p) { return p < count && image.PFSBit(p); });
    const bool new_pages = found.all_new_written && !std::any_of(
        kRemoved.begin(), kRemoved.end(),
        [&](int32_t p) { return p < count && image.PFSBit(p); });
    if (needs_repair) {
      found.outcome = Outcome::kNeedsRepair;
    } else if (old_pages) {
      // A commit taken back counts on by one, so that no stamp taken during it matches.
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

  // The operation after the commit's first page write (after its state 1 header: the
  // allocations before it write map pages too), 1-based.
  int64_t AfterFirstPageWrite(const std::vector<FaultFileSystem::Op>& ops) const {
    bool state_written = false;
    for (size_t i = 0; i < ops.size(); ++i) {
      if (ops[i].path != path_ || ops[i].kind != FaultFileSystem::OpKind::kWrite) continue;
      if (ops[i].offset == 0 && ops[i].bytes[42] == 1) state_written = true;
      if (state_written && ops[i].offset >= 380) return static_cast<int64_t>(i) + 2;
    }
    ADD_FAILURE() << "no page written";
    return 0;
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
    const std::string journal = TSDBRollbackJournal::PathFor(path_);
    // Where each kind of write happened, by operation index.
    auto page_of = [](uint64_t offset) {
      return static_cast<int32_t>((static_cast<int64_t>(offset) - 380) / kPageSize);
    };
    size_t first_state = ops.size(), first_page_write = ops.size(), last_page_write = 0;
    size_t first_removal = ops.size(), clean_header = ops.size(), journal_sync = ops.size();
    size_t syncs = 0, size_changes = 0;
    std::vector<uint8_t> journal_bytes;
    bool journal_head = false;
    for (size_t i = 0; i < ops.size(); ++i) {
      const auto& op = ops[i];
      if (op.kind == FaultFileSystem::OpKind::kSync) ++syncs;
      if (op.path == journal) {
        // The journal before any page: its records, then its head (until the head is there
        // the records vouch for nothing).
        if (op.kind == FaultFileSystem::OpKind::kWrite && first_state == ops.size()) {
          EXPECT_FALSE(journal_head) << "a journal write after its head";
          journal_head = op.offset == 0;
          if (journal_bytes.size() < op.offset + op.bytes.size())
            journal_bytes.resize(op.offset + op.bytes.size());
          std::copy(op.bytes.begin(), op.bytes.end(), journal_bytes.begin() + op.offset);
        }
        if (op.kind == FaultFileSystem::OpKind::kSync) journal_sync = std::min(journal_sync, i);
        continue;
      }
      if (op.kind == FaultFileSystem::OpKind::kSize) ++size_changes;
      if (op.kind != FaultFileSystem::OpKind::kWrite) continue;
      if (op.offset == 0 && op.bytes[42] == 1 && first_state == ops.size()) first_state = i;
      if (op.offset == 0 && op.bytes[42] == 2) clean_header = i;
      if (op.offset < 380) continue;
      const int32_t page_no = page_of(op.offset);
      const bool removed = std::count(kRemoved.begin(), kRemoved.end(), page_no) > 0;
      if (op.bytes.size() == kPageSize && page_no > 1) {
        EXPECT_FALSE(removed) << "removed page " << page_no << " written";
        first_page_write = std::min(first_page_write, i);
        last_page_write = i;
      }
      if (removed && op.bytes.size() == 4) first_removal = std::min(first_removal, i);
    }
    // The journal holds every page the commit overwrites before the first of them is written.
    TSDBJournalContent content;
    ASSERT_EQ(TSDBRollbackJournal::Parse(journal_bytes.data(), journal_bytes.size(), content),
              TSDBJournalState::kSound);
    std::vector<int32_t> held;
    for (const auto& page : content.Pages) held.push_back(page.PageNo);
    for (int32_t page_no : kChanged) EXPECT_EQ(std::count(held.begin(), held.end(), page_no), 1);
    for (int32_t page_no : kRemoved) EXPECT_EQ(std::count(held.begin(), held.end(), page_no), 1);
    for (int32_t page_no : kAdded) EXPECT_EQ(std::count(held.begin(), held.end(), page_no), 0);
    EXPECT_EQ(std::count(held.begin(), held.end(), 0), 1);  // the PFS page the removals change
    EXPECT_LT(first_state, first_page_write);
    EXPECT_LT(last_page_write, first_removal);
    EXPECT_LT(first_removal, clean_header);
    EXPECT_EQ(size_changes, 2u);
    // The journal's sync stands in for the state 1 sync: three syncs as before.
    EXPECT_EQ(syncs, durable ? 3u : 0u);
    // Last: the journal emptied (its magic cleared in place, no size change) after the clean
    // header (and, durable, its sync).
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops.back().path, journal);
    EXPECT_EQ(ops.back().kind, FaultFileSystem::OpKind::kWrite);
    EXPECT_EQ(ops.back().offset, 0u);
    EXPECT_EQ(ops.back().bytes, std::vector<uint8_t>(8, 0));
    for (const auto& op : ops) EXPECT_FALSE(op.path == journal && op.kind == FaultFileSystem::OpKind::kSize);
    // The clean header comes right after the same header under state 1 with the commit mark:
    // no other process's loads see the clean state before the new counter.
    ASSERT_GT(clean_header, 1u);
    ASSERT_LT(clean_header, ops.size());
    std::vector<uint8_t> counted = ops[clean_header].bytes;
    counted[header_offset::kState] = 1;
    counted[header_offset::kCommitMark] = 1;
    EXPECT_EQ(ops[clean_header - 1].path, path_);
    EXPECT_EQ(ops[clean_header - 1].offset, 0u);
    EXPECT_EQ(ops[clean_header - 1].bytes, counted);
    if (durable) {
      EXPECT_LT(journal_sync, first_state);
      EXPECT_EQ(ops[clean_header - 2].kind, FaultFileSystem::OpKind::kSync);
      EXPECT_EQ(ops[clean_header + 1].kind, FaultFileSystem::OpKind::kSync);
      EXPECT_EQ(clean_header + 3, ops.size());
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
      EXPECT_TRUE(found.outcome == Outcome::kOld || found.outcome == Outcome::kNew)
          << "k=" << k << " " << Name(found.outcome) << found.detail;
    }
    EXPECT_GT(seen[Outcome::kOld], 0);
    // The run not stopped, one stopped at the clean header (every page written: finished),
    // one stopped at the emptying of the journal, and (durable) one stopped at the last sync.
    EXPECT_EQ(seen[Outcome::kNew], durable ? 4 : 3);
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
      EXPECT_TRUE(found.outcome == Outcome::kOld || found.outcome == Outcome::kNew)
          << "k=" << k << " variant " << variant << " " << Name(found.outcome) << found.detail;
    }
  }
  EXPECT_GT(seen[Outcome::kOld], 0);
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
  const std::string journal = TSDBRollbackJournal::PathFor(path_);
  const int64_t total = static_cast<int64_t>(ops.size());
  for (int64_t k = 1; k <= total; ++k) {
    SCOPED_TRACE(k);
    Fresh();
    FaultFileSystem fs;
    TSDBDiskPageManager committer(fs);
    Open(committer, path_);
    Prepare(committer);
    const auto& op = ops[k - 1];
    const bool sync = op.kind == FaultFileSystem::OpKind::kSync;
    // Emptying the journal comes after the commit is whole: its failure costs nothing.
    const bool after_commit = k == total;
    fs.Arm({FaultKind::kFail, k, sync ? EIO : ENOSPC});
    const auto raised = testing::RaisedBy([&] { committer.ApplyChanges(kSession); });
    const int32_t code = raised.code;
    const std::string& message = raised.message;
    EXPECT_EQ(committer.HeaderLockLevel(), 0);
    fs.Disarm();
    if (after_commit) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(Inspect().outcome, Outcome::kNew);
      continue;
    }
    EXPECT_NE(code, 0);
    EXPECT_NE(message.find(sync ? "Writing the database failed" : "The disk is full"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("as it was before them"), std::string::npos) << message;
    committer.CancelChanges(kSession);
    const TSDBPageSessionEntry* entry = committer.SessionEntry(kSession);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DirtyPages.Count(), 0);
    EXPECT_TRUE(entry->AddedPages.empty());
    // The committer's own cache holds nothing of the commit taken back.
    for (int32_t page_no : kChanged) {
      TSDBPageGuard page = TSDBPageGuard::Get(committer, kSession, page_no, ptTableRecord);
      EXPECT_TRUE(testing::HasPattern(page.get(), 0)) << page_no;
    }
    committer.CloseDatabaseFile();

    // Another process finds the file as before and commits at once.
    {
      const Found found = Inspect();
      EXPECT_EQ(found.outcome, Outcome::kOld) << Name(found.outcome) << found.detail;
    }
    TSDBDiskPageManager other;
    bool repair = false;
    Open(other, path_, &repair);
    EXPECT_FALSE(repair);
    {
      TSDBPageGuard page = TSDBPageGuard::Get(other, kSession, 11, ptTableRecord);
      FillPage(page.get(), 2);
    }
    EXPECT_EQ(CodeOf([&] { other.ApplyChanges(kSession); }), 0);
    EXPECT_EQ(other.RollbacksDone(), 0);  // the committer had taken its commit back itself
  }
}

// The committer dies right after its first page write: the next process to change the file
// (one that had it open before) or to open it takes the commit back, once.
TEST_F(DiskCommitTest, InterruptedCommitIsTakenBackByTheNextWriter) {
  const auto ops = CountedRun(true);
  const int64_t after_first_page = AfterFirstPageWrite(ops);
  ASSERT_GT(after_first_page, 0);
  enum class By { kCommit, kOpen, kRead };
  for (By by : {By::kCommit, By::kOpen, By::kRead}) {
    SCOPED_TRACE(static_cast<int>(by));
    const bool by_open = by == By::kOpen;
    Fresh();
    TSDBDiskPageManager survivor;
    Open(survivor, path_);
    // A page the dying commit changes, read and changed here before it (no table locks here
    // keep the two apart): its copy is not the page put back, two counters on, and is
    // refused; made again on the page as the file holds it, it is saved.
    TSDBDiskPageManager earlier;
    Open(earlier, path_);
    {
      TSDBPageGuard page = TSDBPageGuard::Get(earlier, kSession, kChanged[0], ptTableRecord);
      FillPage(page.get(), 6);
    }
    {
      FaultFileSystem fs;
      TSDBDiskPageManager committer(fs);
      Open(committer, path_);
      Prepare(committer);
      fs.Arm({FaultKind::kProcessDeath, after_first_page}, path_);
      EXPECT_THROW(committer.ApplyChanges(kSession), SimulatedCrash);
    }
    EXPECT_EQ(RawImage(FaultFileSystem::ReadWhole(path_)).Header().State,
              TSDBDatabaseState::kBeingWritten);
    if (by == By::kRead) {
      // A reader that finds the commit cut short (the header says a commit is being written
      // when a locked read asks for the storage stamp first) takes it back before it reads a
      // page, and answers the stamp that the taking back left.
      uint64_t stamp = 0;
      EXPECT_TRUE(survivor.ReadStorageStamp(stamp));
      EXPECT_EQ(survivor.RollbacksDone(), 1);
      uint64_t again = 0;
      EXPECT_TRUE(survivor.ReadStorageStamp(again));
      EXPECT_EQ(again, stamp);
      EXPECT_EQ(survivor.RollbacksDone(), 1);
    }
    if (by_open) {
      TSDBDiskPageManager opener;
      bool repair = true;
      Open(opener, path_, &repair);
      EXPECT_FALSE(repair);
      EXPECT_EQ(opener.RollbacksDone(), 1);
    }
    {
      TSDBPageGuard page = TSDBPageGuard::Get(survivor, kSession, 12, ptTableRecord);
      FillPage(page.get(), 5);
    }
    EXPECT_EQ(CodeOf([&] { survivor.ApplyChanges(kSession); }), 0);
    EXPECT_EQ(survivor.RollbacksDone(), by_open ? 0 : 1);
    {
      TSDBPageGuard page = TSDBPageGuard::Get(survivor, kSession, kChanged[1], ptTableRecord);
      EXPECT_TRUE(testing::HasPattern(page.get(), 0));
    }
    EXPECT_EQ(earlier.RollbacksDone(), 0);
    EXPECT_EQ(survivor.HeaderLockLevel(), 0);
    EXPECT_EQ(CodeOf([&] { earlier.ApplyChanges(kSession); }), ErrNumber(Err::kCommitPageStale));
    EXPECT_TRUE(RawImage(FaultFileSystem::ReadWhole(path_)).PageHasPattern(kChanged[0], 0));
    earlier.CancelChanges(kSession);
    {
      TSDBPageGuard page = TSDBPageGuard::Get(earlier, kSession, kChanged[0], ptTableRecord);
      EXPECT_TRUE(testing::HasPattern(page.get(), 0));
      FillPage(page.get(), 6);
    }
    EXPECT_EQ(CodeOf([&] { earlier.ApplyChanges(kSession); }), 0);
    const RawImage image(FaultFileSystem::ReadWhole(path_));
    EXPECT_TRUE(image.PageHasPattern(12, 5));
    EXPECT_TRUE(image.PageHasPattern(kChanged[0], 6));
    EXPECT_TRUE(image.PageHasPattern(kChanged[1], 0));
    for (int32_t page_no : kRemoved) EXPECT_TRUE(image.PFSBit(page_no)) << page_no;
    EXPECT_EQ(image.Header().State, TSDBDatabaseState::kClean);
  }
}

// A reader that finds a dead commit while another process holds the header lock (taking the
// commit back, or only holding the lock a moment before it would) waits for the lock instead of
// reading on: it reads none of the dead commit's pages, and none half put back.
TEST_F(DiskCommitTest, AReaderWaitsForTheHeaderLockHeldWhileACommitIsDead) {
  const auto ops = CountedRun(true);
  const int64_t after_first_page = AfterFirstPageWrite(ops);
  for (const bool holder_takes_back : {true, false}) {
    SCOPED_TRACE(holder_takes_back ? "the holder takes it back" : "the holder only holds");
    Fresh();
    TSDBDiskPageManager survivor;
    Open(survivor, path_);
    TSDBDiskPageManager holder;
    Open(holder, path_);
    {
      FaultFileSystem fs;
      TSDBDiskPageManager committer(fs);
      Open(committer, path_);
      Prepare(committer);
      fs.Arm({FaultKind::kProcessDeath, after_first_page}, path_);
      EXPECT_THROW(committer.ApplyChanges(kSession), SimulatedCrash);
    }
    ASSERT_TRUE(holder.LockHeader());
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (holder_takes_back) holder.ReadHeaderForChange();
      holder.UnlockHeader();
    });
    uint64_t stamp = 0;
    EXPECT_TRUE(survivor.ReadStorageStamp(stamp));
    other.join();
    EXPECT_EQ(holder.RollbacksDone() + survivor.RollbacksDone(), 1);
    EXPECT_EQ(holder.RollbacksDone(), holder_takes_back ? 1 : 0);
    {
      TSDBPageGuard page = TSDBPageGuard::Get(survivor, kSession, kChanged[1], ptTableRecord);
      EXPECT_TRUE(testing::HasPattern(page.get(), 0));
    }
    EXPECT_EQ(RawImage(FaultFileSystem::ReadWhole(path_)).Header().State,
              TSDBDatabaseState::kClean);
  }
}

// A session that read a page the dying commit had written, and changed it, made its change on
// half a commit: its commit is refused before it writes anything, the page stays as put back,
// and the change made again on that page is saved.
TEST_F(DiskCommitTest, AChangeMadeOnAPageOfACommitCutShortIsRefused) {
  const auto ops = CountedRun(true);
  const int64_t changed_at = 380 + int64_t{kChanged[0]} * kPageSize;
  int64_t after_changed = 0;
  bool state_written = false;
  for (size_t i = 0; i < ops.size() && after_changed == 0; ++i) {
    if (ops[i].path != path_ || ops[i].kind != FaultFileSystem::OpKind::kWrite) continue;
    if (ops[i].offset == 0 && ops[i].bytes[42] == 1) state_written = true;
    if (state_written && ops[i].offset == changed_at) after_changed = static_cast<int64_t>(i) + 2;
  }
  ASSERT_GT(after_changed, 0);
  Fresh();
  TSDBDiskPageManager survivor;
  Open(survivor, path_);
  {
    FaultFileSystem fs;
    TSDBDiskPageManager committer(fs);
    Open(committer, path_);
    Prepare(committer);
    fs.Arm({FaultKind::kProcessDeath, after_changed}, path_);
    EXPECT_THROW(committer.ApplyChanges(kSession), SimulatedCrash);
  }
  {
    TSDBPageGuard page = TSDBPageGuard::Get(survivor, kSession, kChanged[0], ptTableRecord);
    EXPECT_FALSE(testing::HasPattern(page.get(), 0));  // what the dying commit wrote
    FillPage(page.get(), 7);
  }
  EXPECT_EQ(CodeOf([&] { survivor.ApplyChanges(kSession); }), ErrNumber(Err::kCommitPageStale));
  EXPECT_EQ(survivor.RollbacksDone(), 1);
  EXPECT_TRUE(RawImage(FaultFileSystem::ReadWhole(path_)).PageHasPattern(kChanged[0], 0));
  survivor.CancelChanges(kSession);
  {
    TSDBPageGuard page = TSDBPageGuard::Get(survivor, kSession, kChanged[0], ptTableRecord);
    EXPECT_TRUE(testing::HasPattern(page.get(), 0));
    FillPage(page.get(), 7);
  }
  EXPECT_EQ(CodeOf([&] { survivor.ApplyChanges(kSession); }), 0);
  const RawImage image(FaultFileSystem::ReadWhole(path_));
  EXPECT_TRUE(image.PageHasPattern(kChanged[0], 7));
  EXPECT_EQ(image.Header().State, TSDBDatabaseState::kClean);
}

// A session whose copy of a page is not the page the file holds (other commits wrote it since
// the copy was taken) made its change on what is no longer there: written back, it would undo
// those writes.  Refused before anything is written, made again on the page as it is, saved.
TEST_F(DiskCommitTest, AChangeMadeOnACopyTheFileNoLongerHoldsIsRefused) {
  for (const int writes_between : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(writes_between) + " writes between");
    Fresh();
    TSDBDiskPageManager survivor;
    Open(survivor, path_);
    TSDBDiskPageManager other;
    Open(other, path_);
    {
      // Held across the other's commits: a copy trusted without a look at the file.
      TSDBPageGuard page = TSDBPageGuard::Get(survivor, kSession, kChanged[0], ptTableRecord);
      for (int i = 1; i <= writes_between; ++i) {
        {
          TSDBPageGuard theirs = TSDBPageGuard::Get(other, kSession, kChanged[0], ptTableRecord);
          FillPage(theirs.get(), 10 + i);
        }
        other.ApplyChanges(kSession);
      }
      FillPage(page.get(), 7);
    }
    EXPECT_EQ(CodeOf([&] { survivor.ApplyChanges(kSession); }), ErrNumber(Err::kCommitPageStale));
    EXPECT_TRUE(RawImage(FaultFileSystem::ReadWhole(path_))
                    .PageHasPattern(kChanged[0], 10 + writes_between));
    survivor.CancelChanges(kSession);
    {
      TSDBPageGuard page = TSDBPageGuard::Get(survivor, kSession, kChanged[0], ptTableRecord);
      EXPECT_TRUE(testing::HasPattern(page.get(), 10 + writes_between));
      FillPage(page.get(), 7);
    }
    EXPECT_EQ(CodeOf([&] { survivor.ApplyChanges(kSession); }), 0);
    EXPECT_TRUE(RawImage(FaultFileSystem::ReadWhole(path_)).PageHasPattern(kChanged[0], 7));
  }
}

// The check is exact: a changed page's copy counts only under the very write counter the file
// holds.  However many commits of the page came between the copy and the commit (past any
// window of counters), a page another commit freed (0x7FFFFFFF), and one freed and handed out
// again under a new counter: each refused before anything is written, the file byte for byte
// as the others left it.
TEST_F(DiskCommitTest, AChangedCopyCountsOnlyUnderTheFilesOwnWriteCounter) {
  struct Case {
    const char* name;
    int commits_between;  // commits of the page by the other workstation
    bool freed;           // then the other frees it
    bool handed_out;      // and allocates it again
  };
  const Case cases[] = {
      {"1 commit between", 1, false, false},     {"2 commits between", 2, false, false},
      {"64 commits between", 64, false, false},  {"65 commits between", 65, false, false},
      {"200 commits between", 200, false, false}, {"freed by another commit", 0, true, false},
      {"freed and handed out again", 0, true, true},
  };
  const int32_t target = kChanged[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    TSDBDiskPageManager survivor;
    Open(survivor, path_);
    TSDBDiskPageManager other;
    Open(other, path_);
    other.SetDurableCommit(false);
    {
      // Held across the other's commits: the held copy is never read again.
      TSDBPageGuard page = TSDBPageGuard::Get(survivor, kSession, target, ptTableRecord);
      for (int i = 1; i <= c.commits_between; ++i) {
        {
          TSDBPageGuard theirs = TSDBPageGuard::Get(other, kSession, target, ptTableRecord);
          FillPage(theirs.get(), 10 + i);
        }
        other.ApplyChanges(kSession);
      }
      if (c.freed) {
        other.RemovePage(kSession, target);
        other.ApplyChanges(kSession);
      }
      if (c.handed_out) {
        // New pages until the freed one comes back (the free-space manager picks among holes).
        bool again = false;
        for (int tries = 0; tries < 200 && !again; ++tries) {
          TSDBPageGuard fresh = TSDBPageGuard::Add(other, kSession, ptTableRecord);
          FillPage(fresh.get(), 50);
          again = fresh->PageNo == target;
        }
        other.ApplyChanges(kSession);
        ASSERT_TRUE(again) << "the freed page was not handed out again";
      }
      FillPage(page.get(), 7);
    }
    const std::vector<uint8_t> as_left = FaultFileSystem::ReadWhole(path_);
    EXPECT_EQ(CodeOf([&] { survivor.ApplyChanges(kSession); }), ErrNumber(Err::kCommitPageStale));
    EXPECT_TRUE(FaultFileSystem::ReadWhole(path_) == as_left) << "the refused commit wrote";
    survivor.CancelChanges(kSession);
  }
}

// A commit killed after its journal and before its state 1 wrote no page: the journal beside
// the clean header is taken back by the next writer, and a workstation that read and changed
// a page of it meanwhile (reading goes on beside a clean header) changed the page as it is.
// The take-back leaves every page it finds as the journal holds it alone, under its counter,
// so that change is saved; only pages the commit wrote go back under new counters.
TEST_F(DiskCommitTest, ATakeBackOfACommitThatWroteNoPageLeavesCopiesCurrent) {
  const auto ops = CountedRun(true);
  int64_t at_state_one = 0;
  for (size_t i = 0; i < ops.size() && at_state_one == 0; ++i)
    if (ops[i].path == path_ && ops[i].kind == FaultFileSystem::OpKind::kWrite &&
        ops[i].offset == 0 && ops[i].bytes[42] == 1)
      at_state_one = static_cast<int64_t>(i) + 1;
  ASSERT_GT(at_state_one, 0);
  Fresh();
  TSDBDiskPageManager survivor;
  Open(survivor, path_);
  {
    FaultFileSystem fs;
    TSDBDiskPageManager committer(fs);
    Open(committer, path_);
    // Counted as CountedRun counts: from the first allocation on.
    fs.Arm({FaultKind::kProcessDeath, at_state_one}, path_);
    Prepare(committer);
    EXPECT_THROW(committer.ApplyChanges(kSession), SimulatedCrash);
  }
  const RawImage before(FaultFileSystem::ReadWhole(path_));
  ASSERT_EQ(before.Header().State, TSDBDatabaseState::kClean);
  {
    TSDBPageGuard page = TSDBPageGuard::Get(survivor, kSession, kChanged[0], ptTableRecord);
    EXPECT_TRUE(testing::HasPattern(page.get(), 0));
    FillPage(page.get(), 7);
  }
  EXPECT_EQ(CodeOf([&] { survivor.ApplyChanges(kSession); }), 0);
  EXPECT_EQ(survivor.RollbacksDone(), 1);
  const RawImage image(FaultFileSystem::ReadWhole(path_));
  EXPECT_TRUE(image.PageHasPattern(kChanged[0], 7));
  EXPECT_EQ(image.PageVersion(kChanged[0]),
            TSDBDiskPageManager::NextWriteVersion(before.PageVersion(kChanged[0])));
  for (size_t i = 1; i < kChanged.size(); ++i) {
    EXPECT_TRUE(image.PageHasPattern(kChanged[i], 0));
    EXPECT_EQ(image.PageVersion(kChanged[i]), before.PageVersion(kChanged[i]));
  }
  EXPECT_EQ(image.Header().State, TSDBDatabaseState::kClean);
}

// State 1 that no journal explains: the journal damaged, emptied or gone.  Repair as before:
// reading goes on, every change is refused and writes nothing.
TEST_F(DiskCommitTest, AnInterruptedCommitWithoutItsJournalNeedsRepair) {
  const auto ops = CountedRun(true);
  const int64_t after_first_page = AfterFirstPageWrite(ops);
  const std::string journal = TSDBRollbackJournal::PathFor(path_);
  enum class Harm { kFlipPageByte, kFlipHeadByte, kEmpty, kRemove };
  for (Harm harm : {Harm::kFlipPageByte, Harm::kFlipHeadByte, Harm::kEmpty, Harm::kRemove}) {
    SCOPED_TRACE(static_cast<int>(harm));
    Fresh();
    {
      FaultFileSystem fs;
      TSDBDiskPageManager committer(fs);
      Open(committer, path_);
      Prepare(committer);
      fs.Arm({FaultKind::kProcessDeath, after_first_page}, path_);
      EXPECT_THROW(committer.ApplyChanges(kSession), SimulatedCrash);
    }
    std::vector<uint8_t> bytes = FaultFileSystem::ReadWhole(journal);
    ASSERT_GT(bytes.size(), 1000u);
    if (harm == Harm::kFlipPageByte) bytes[bytes.size() / 2] ^= 1;
    if (harm == Harm::kFlipHeadByte) bytes[40] ^= 1;
    if (harm == Harm::kEmpty) bytes.clear();
    if (harm == Harm::kRemove) {
      ASSERT_EQ(std::remove(journal.c_str()), 0);
    } else {
      auto file = platform::File::Create(journal, false, nullptr);
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(file->WriteAt(0, bytes.data(), bytes.size()), bytes.size());
    }
    FaultFileSystem watch;
    TSDBDiskPageManager writer(watch);
    bool repair = false;
    Open(writer, path_, &repair);
    EXPECT_TRUE(repair);
    watch.Arm({FaultKind::kCount});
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
    EXPECT_EQ(writer.RollbacksDone(), 0);
  }
}

// A journal whose commit finished (the committer died before emptying it) is left alone,
// also by the next commit, and emptied.
TEST_F(DiskCommitTest, AJournalOfAFinishedCommitIsNotTakenBack) {
  const int64_t total = static_cast<int64_t>(CountedRun(true).size());
  FaultFileSystem fs;
  ASSERT_TRUE(Run({FaultKind::kProcessDeath, total}, true, fs));
  auto journal_state = [&] {
    const auto bytes = FaultFileSystem::ReadWhole(TSDBRollbackJournal::PathFor(path_));
    TSDBJournalContent content;
    return TSDBRollbackJournal::Parse(bytes.data(), bytes.size(), content);
  };
  ASSERT_EQ(journal_state(), TSDBJournalState::kSound);
  TSDBDiskPageManager next;
  bool repair = true;
  Open(next, path_, &repair);
  EXPECT_FALSE(repair);
  EXPECT_EQ(next.RollbacksDone(), 0);
  EXPECT_EQ(journal_state(), TSDBJournalState::kEmpty);
  EXPECT_EQ(Inspect().outcome, Outcome::kNew);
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

// Gives a commit's removed pages back one at a time, each under its own header read.
class OneByOneRemovals : public TSDBDiskPageManager {
 protected:
  void InternalRemovePages(const std::vector<int32_t>& pages) override {
    TSDBPageManager::InternalRemovePages(pages);
  }
};

// A commit that removes most of a file's pages (a table emptied) gives them back together:
// the file after it, and after a later commit that reuses the holes, is byte for byte the
// file the same commits leave giving them back one at a time.
TEST_F(DiskCommitTest, RemovedPagesGoBackTogetherAsOneByOne) {
  auto run = [&](TSDBDiskPageManager& manager, const std::string& path) {
    manager.CreateDatabaseFile(path, {}, kExtent, kPageSize);
    manager.SetRandomSeed(3);
    manager.SetDiskRandomSeed(3);
    std::vector<int32_t> pages;
    for (int i = 0; i < 1500; ++i) {
      TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
      FillPage(page.get(), 0);
      pages.push_back(page->PageNo);
    }
    manager.ApplyChanges(kSession);
    std::mt19937 random(9);
    std::shuffle(pages.begin(), pages.end(), random);
    // The top page among them: the tail is cut on the way.
    std::iter_swap(pages.begin(), std::max_element(pages.begin(), pages.end()));
    for (size_t i = 0; i < 1000; ++i) manager.RemovePage(kSession, pages[i]);
    for (size_t i = 1000; i < 1050; ++i) {
      TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, pages[i], ptTableRecord);
      FillPage(page.get(), 1);
    }
    manager.ApplyChanges(kSession);
    std::vector<uint8_t> after_removal = FaultFileSystem::ReadWhole(path);
    for (int i = 0; i < 300; ++i) {
      TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
      FillPage(page.get(), 2);
    }
    manager.ApplyChanges(kSession);
    manager.CloseDatabaseFile();
    return std::make_pair(after_removal, FaultFileSystem::ReadWhole(path));
  };
  TSDBDiskPageManager together;
  OneByOneRemovals one;
  auto together_files = run(together, folder_ / "together.sdb");
  auto one_files = run(one, folder_ / "one.sdb");
  // Each file draws its own identities: all else is the same.
  for (auto* bytes :
       {&together_files.first, &together_files.second, &one_files.first, &one_files.second})
    *bytes = testing::WithoutIdentities(std::move(*bytes));
  EXPECT_LT(RawImage(together_files.first).Header().PageCount, 1500);
  EXPECT_TRUE(together_files.first == one_files.first);
  EXPECT_TRUE(together_files.second == one_files.second);
}

}  // namespace
}  // namespace sdb
