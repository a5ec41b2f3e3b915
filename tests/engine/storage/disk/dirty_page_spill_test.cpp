// Labels: pages dbfile
// A transaction that changes far more pages than its page manager may keep in memory: past the
// limit the images of its changed pages wait in a private temporary file.  On random work
// (pages changed, added, read back, removed) the pages held in memory stay within the limit,
// every page reads back as last written, and the commit leaves the very file an unbounded
// manager leaves; a cancel leaves every page of the file as it was and the temporary file
// empty.  Where no
// temporary file can be made or written the pages simply stay in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/file.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using testing::FaultFileSystem;
using testing::FillPage;
using testing::RawImage;

constexpr int32_t kPageSize = 512;
constexpr int32_t kSession = 5;
constexpr int32_t kLimit = 24;  // pages a transaction keeps in memory
constexpr int32_t kBasePages = 150;

using PageData = std::vector<uint8_t>;

// One step of the work, drawn once and done on every manager alike.
struct Step {
  enum Kind { kChange, kAdd, kRead, kRemove } kind;
  int32_t pick;   // which of the live pages (modulo their count)
  uint32_t seed;  // the bytes written
};

std::vector<Step> Work(uint32_t seed, int count) {
  std::mt19937 random(seed);
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    const int roll = static_cast<int>(random() % 100);
    const Step::Kind kind = roll < 50   ? Step::kChange
                            : roll < 75 ? Step::kAdd
                            : roll < 97 ? Step::kRead
                                        : Step::kRemove;
    steps.push_back(
        {kind, static_cast<int32_t>(random() % 100000), static_cast<uint32_t>(random())});
  }
  return steps;
}

class DirtyPageSpillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = folder_ / "base.sdb";
    TSDBDiskPageManager manager;
    manager.CreateDatabaseFile(base_, {}, 4, kPageSize);
    for (int i = 0; i < kBasePages; ++i) {
      TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
      FillPage(page.get(), 0);
      model_[page->PageNo] = Data(page.get());
    }
    manager.ApplyChanges(kSession);
    manager.CloseDatabaseFile();
  }

  static PageData Data(const TSDBPage* page) {
    return PageData(page->GetData(), page->GetData() + page->GetDataSize());
  }

  std::string Copy(const std::string& name) {
    const std::string path = folder_ / name;
    std::filesystem::copy_file(base_, path);
    return path;
  }

  static void Open(TSDBDiskPageManager& manager, const std::string& path, int64_t max_dirty) {
    bool multi_user = true, needs_repair = false, read_only = false;
    manager.OpenDatabaseFile(path, {}, multi_user, false, needs_repair, read_only);
    manager.SetDiskRandomSeed(11);
    manager.SetRandomSeed(11);
    manager.SetMaxDirtyBytes(max_dirty, &manager.FileSystem());
  }

  // Does `steps` on `manager`, keeping `model` (the data part of every live page) as it goes;
  // answers the most pages that waited in the file at once.  Every step checks the pages held
  // in memory against `bound` (none: 0).
  static int32_t Run(TSDBDiskPageManager& manager, const std::vector<Step>& steps,
                     std::map<int32_t, PageData>& model, int32_t bound) {
    std::vector<int32_t> live;
    for (const auto& [page_no, data] : model) live.push_back(page_no);
    int32_t most_spilled = 0;
    for (const Step& step : steps) {
      std::mt19937 bytes(step.seed);
      const size_t at = static_cast<size_t>(step.pick) % live.size();
      const int32_t page_no = live[at];
      if (step.kind == Step::kAdd) {
        TSDBPageGuard page = TSDBPageGuard::Add(manager, kSession, ptTableRecord);
        for (int32_t i = 0; i < page->GetDataSize(); ++i)
          page->GetData()[i] = static_cast<uint8_t>(bytes());
        model[page->PageNo] = Data(page.get());
        live.push_back(page->PageNo);
      } else if (step.kind == Step::kRemove) {
        if (live.size() < 20) continue;
        manager.RemovePage(kSession, page_no);
        model.erase(page_no);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, page_no, ptTableRecord);
        EXPECT_EQ(Data(page.get()), model[page_no]) << "page " << page_no;
        if (step.kind == Step::kChange) {
          for (int i = 0; i < 12; ++i)
            page->GetData()[bytes() % static_cast<uint32_t>(page->GetDataSize())] =
                static_cast<uint8_t>(bytes());
          page->IsDirty = true;
          model[page_no] = Data(page.get());
        }
      }
      if (bound > 0) {
        EXPECT_LE(manager.ResidentDirtyPages(kSession), bound);
      }
      most_spilled = std::max(most_spilled, manager.SpilledPages(kSession));
    }
    return most_spilled;
  }

  // Every page of `model` through `manager` (the session's view).
  static void ExpectPages(TSDBDiskPageManager& manager, const std::map<int32_t, PageData>& model) {
    for (const auto& [page_no, data] : model) {
      TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, page_no, ptTableRecord);
      EXPECT_EQ(Data(page.get()), data) << "page " << page_no;
    }
  }

  platform::ScratchFolder folder_;
  std::string base_;
  std::map<int32_t, PageData> model_;  // the base file's pages
};

TEST_F(DirtyPageSpillTest, ABoundedTransactionCommitsWhatAnUnboundedOneDoes) {
  const std::vector<Step> steps = Work(20261215, 3000);
  const std::string bounded_path = Copy("bounded.sdb");
  const std::string unbounded_path = Copy("unbounded.sdb");
  std::map<int32_t, PageData> bounded_model = model_;
  std::map<int32_t, PageData> unbounded_model = model_;
  {
    TSDBDiskPageManager bounded;
    TSDBDiskPageManager unbounded;
    Open(bounded, bounded_path, int64_t{kLimit} * kPageSize);
    Open(unbounded, unbounded_path, 0);
    const int32_t most_spilled = Run(bounded, steps, bounded_model, kLimit);
    EXPECT_EQ(Run(unbounded, steps, unbounded_model, 0), 0);
    ASSERT_EQ(bounded_model, unbounded_model);
    // Far more pages changed than the limit holds, and most of them waited in the file.
    EXPECT_GT(bounded.DirtyPageCount(kSession), 20 * kLimit);
    EXPECT_GT(most_spilled, 15 * kLimit);
    ExpectPages(bounded, bounded_model);
    EXPECT_LE(bounded.ResidentDirtyPages(kSession), kLimit);
    bounded.ApplyChanges(kSession);
    unbounded.ApplyChanges(kSession);
    EXPECT_EQ(bounded.SpilledPages(kSession), 0);
    EXPECT_EQ(bounded.SpillSlotsInUse(), 0);
    EXPECT_EQ(bounded.DirtyPageCount(kSession), 0);
  }
  // Each file draws its own identities: all else is the same.
  EXPECT_EQ(testing::WithoutIdentities(FaultFileSystem::ReadWhole(bounded_path)),
            testing::WithoutIdentities(FaultFileSystem::ReadWhole(unbounded_path)));
  TSDBDiskPageManager reopened;
  Open(reopened, bounded_path, 0);
  ExpectPages(reopened, bounded_model);
}

TEST_F(DirtyPageSpillTest, ACancelLeavesTheFileAndEmptiesTheTemporaryFile) {
  const std::string path = Copy("data.sdb");
  const RawImage before(FaultFileSystem::ReadWhole(path));
  TSDBDiskPageManager manager;
  Open(manager, path, int64_t{kLimit} * kPageSize);
  std::map<int32_t, PageData> model = model_;
  EXPECT_GT(Run(manager, Work(77, 1500), model, kLimit), 5 * kLimit);
  manager.CancelChanges(kSession);
  EXPECT_EQ(manager.SpillSlotsInUse(), 0);
  EXPECT_EQ(manager.SpilledPages(kSession), 0);
  // The pages the transaction added were taken from the file at once and are given back.
  const RawImage after(FaultFileSystem::ReadWhole(path));
  for (const auto& [page_no, data] : model_)
    EXPECT_EQ(after.Page(page_no), before.Page(page_no)) << "page " << page_no;
  // The next transaction starts from the file as it was, and spills and commits again.
  model = model_;
  Run(manager, Work(78, 1500), model, kLimit);
  manager.ApplyChanges(kSession);
  EXPECT_EQ(manager.SpillSlotsInUse(), 0);
  manager.CloseDatabaseFile();
  TSDBDiskPageManager reopened;
  Open(reopened, path, 0);
  ExpectPages(reopened, model);
}

TEST_F(DirtyPageSpillTest, WithoutATemporaryFileThePagesStayInMemory) {
  const std::vector<Step> steps = Work(5, 1200);
  std::map<int32_t, PageData> expected = model_;
  const std::string unbounded_path = Copy("unbounded.sdb");
  {
    TSDBDiskPageManager unbounded;
    Open(unbounded, unbounded_path, 0);
    Run(unbounded, steps, expected, 0);
    unbounded.ApplyChanges(kSession);
  }
  for (const bool at_creation : {true, false}) {
    SCOPED_TRACE(at_creation ? "cannot be made" : "cannot be written");
    const std::string path = folder_ / (at_creation ? "made.sdb" : "written.sdb");
    std::filesystem::copy_file(base_, path);
    FaultFileSystem fs;
    fs.SetTemporaryFault(ENOSPC, at_creation);
    std::map<int32_t, PageData> model = model_;
    {
      TSDBDiskPageManager manager(fs);
      Open(manager, path, int64_t{kLimit} * kPageSize);
      EXPECT_EQ(Run(manager, steps, model, 0), 0);
      EXPECT_GT(manager.ResidentDirtyPages(kSession), 10 * kLimit);
      manager.ApplyChanges(kSession);
    }
    EXPECT_EQ(model, expected);
    EXPECT_EQ(testing::WithoutIdentities(FaultFileSystem::ReadWhole(path)),
              testing::WithoutIdentities(FaultFileSystem::ReadWhole(unbounded_path)));
  }
}

// Pages a transaction changes and then removes (a table emptied row by row) are never
// written: their images go as they are removed (or, held then, when given back), so they
// neither fill the memory nor wait in the file, and the commit leaves the file an unbounded
// manager leaves.  Asking for one again in the transaction is an error, not its unstored
// contents; a cancel leaves the file as it was.
TEST_F(DirtyPageSpillTest, RemovedPagesLeaveMemoryAtOnce) {
  const std::string bounded_path = Copy("bounded.sdb");
  const std::string unbounded_path = Copy("unbounded.sdb");
  const std::string cancelled_path = Copy("cancelled.sdb");
  std::vector<int32_t> kept;
  std::vector<int32_t> removed;
  auto work = [&](TSDBDiskPageManager& manager) {
    kept.clear();
    removed.clear();
    int32_t i = 0;
    for (const auto& [page_no, data] : model_) {
      TSDBPageGuard page = TSDBPageGuard::Get(manager, kSession, page_no, ptTableRecord);
      FillPage(page.get(), 1);
      const bool keep = i % 10 == 0;
      const bool removed_while_held = !keep && i % 2 == 0;
      if (removed_while_held) manager.RemovePage(kSession, page_no);
      page.Release();
      if (!keep && !removed_while_held) manager.RemovePage(kSession, page_no);
      (keep ? kept : removed).push_back(page_no);
      ++i;
    }
  };
  {
    TSDBDiskPageManager bounded;
    TSDBDiskPageManager unbounded;
    Open(bounded, bounded_path, int64_t{kLimit} * kPageSize);
    Open(unbounded, unbounded_path, 0);
    work(bounded);
    work(unbounded);
    EXPECT_EQ(bounded.DroppedPages(kSession), static_cast<int32_t>(removed.size()));
    EXPECT_EQ(bounded.ResidentDirtyPages(kSession), static_cast<int32_t>(kept.size()));
    EXPECT_EQ(bounded.SpilledPages(kSession), 0);
    EXPECT_EQ(unbounded.DroppedPages(kSession), 0);
    for (int32_t page_no : {removed.front(), removed.back()}) {
      EXPECT_EQ(testing::CodeOf([&] {
                  TSDBPageGuard page = TSDBPageGuard::Get(bounded, kSession, page_no,
                                                          ptTableRecord);
                }),
                ErrNumber(Err::kInvalidPageNo));
    }
    ExpectPages(bounded, [&] {
      std::map<int32_t, PageData> model;
      for (int32_t page_no : kept) {
        TSDBPageGuard page = TSDBPageGuard::Get(unbounded, kSession, page_no, ptTableRecord);
        model[page_no] = Data(page.get());
      }
      return model;
    }());
    bounded.ApplyChanges(kSession);
    unbounded.ApplyChanges(kSession);
    EXPECT_EQ(bounded.DroppedPages(kSession), 0);
    EXPECT_EQ(bounded.DirtyPageCount(kSession), 0);
  }
  // Each file draws its own identities: all else is the same.
  EXPECT_EQ(testing::WithoutIdentities(FaultFileSystem::ReadWhole(bounded_path)),
            testing::WithoutIdentities(FaultFileSystem::ReadWhole(unbounded_path)));
  const std::vector<uint8_t> before = FaultFileSystem::ReadWhole(cancelled_path);
  TSDBDiskPageManager cancelled;
  Open(cancelled, cancelled_path, int64_t{kLimit} * kPageSize);
  work(cancelled);
  cancelled.CancelChanges(kSession);
  EXPECT_EQ(cancelled.DroppedPages(kSession), 0);
  EXPECT_EQ(FaultFileSystem::ReadWhole(cancelled_path), before);
  ExpectPages(cancelled, model_);
}

}  // namespace
}  // namespace sdb
