// Labels: dbfile
// TSDBDatabaseFreeSpaceManager: where pages come from and go to, map page placement, growth and
// tail cuts, a randomised run against a set of used pages, and two processes allocating at
// once.
#include "engine/storage/disk/free_space_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/disk/disk_page_manager.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/disk_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::RawImage;

class FreeSpaceTest : public ::testing::Test {
 protected:
  // A new database of `page_size` and `extent`, open multi-user in `manager_`.
  TSDBDatabaseFreeSpaceManager& Create(int32_t page_size, int32_t extent) {
    path_ = folder_ / "data.sdb";
    manager_ = std::make_unique<TSDBDiskPageManager>();
    manager_->CreateDatabaseFile(path_, {}, extent, page_size);
    manager_ = std::make_unique<TSDBDiskPageManager>();
    manager_->SetDiskRandomSeed(1);
    bool mu = true, repair = false, ro = false;
    manager_->OpenDatabaseFile(path_, {}, mu, false, repair, ro);
    return manager_->FreeSpaceManager();
  }
  RawImage Image() const { return RawImage(testing::FaultFileSystem::ReadWhole(path_)); }
  int64_t FileSize() { return manager_->DatabaseFile().GetSize(); }

  platform::ScratchFolder folder_;
  std::string path_;
  std::unique_ptr<TSDBDiskPageManager> manager_;
};

TEST_F(FreeSpaceTest, FirstPagesOfANewFile) {
  TSDBDatabaseFreeSpaceManager& fsm = Create(4096, 8);
  EXPECT_EQ(fsm.GetGrowthPages(), 6);
  std::vector<int32_t> pages;
  std::vector<int32_t> counts;
  for (int i = 0; i < 5; ++i) {
    pages.push_back(fsm.AllocatePage());
    counts.push_back(manager_->GetPageCount());
  }
  EXPECT_EQ(pages, (std::vector<int32_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(counts, (std::vector<int32_t>{6, 6, 6, 6, 14}));
  const RawImage image = Image();
  EXPECT_EQ(image.Header().LastUsedPage, 6);
  EXPECT_EQ(FileSize(), 380 + 14 * 4096);
  EXPECT_EQ(image.PageType(0), ptPFS);
  EXPECT_EQ(image.PageType(1), ptEAM);
  EXPECT_EQ(image.PageData(0)[0], 0x7F);  // pages 0..6
  EXPECT_EQ(image.PageData(0)[1], 0);
  EXPECT_EQ(image.PageData(1)[0], 1);  // extent 0: a page free
  EXPECT_EQ(image.PageData(1)[1], 0);
  // Filling extent 0 marks it full; extent 1 gets its entry.
  fsm.AllocatePage();
  EXPECT_EQ(Image().PageData(1)[0], 3);
  fsm.AllocatePage();
  EXPECT_EQ(Image().PageData(1)[0], 3 | 1 << 2);
}

TEST_F(FreeSpaceTest, MapPagePlacement) {
  struct Case {
    int32_t page_size;
    int32_t extent;
    std::vector<int32_t> map_pages;  // within 0 .. limit
    int32_t limit;
  } cases[] = {
      // D = 216: PFS every 1728 pages; EAM every 864 x E.
      {256, 1, {0, 1, 864, 1728, 1729, 2592, 3456, 3457}, 3500},
      {256, 2, {0, 1, 1728, 1729, 3456, 3457}, 3500},
      {256, 3, {0, 1, 1728, 2592, 3456, 5184, 5185}, 5200},
      // D = 4056: PFS every 32448; with E = 8 the EAM pages follow PFS pages 0, 4, 8, ...
      {4096, 8, {0, 1, 32448, 64896, 97344, 129792, 129793}, 130000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page_size) + "/" + std::to_string(c.extent));
    TSDBDatabaseFreeSpaceManager& fsm = Create(c.page_size, c.extent);
    std::vector<int32_t> found;
    for (int32_t n = 0; n <= c.limit; ++n)
      if (fsm.IsMapPage(n)) found.push_back(n);
    EXPECT_EQ(found, c.map_pages);
    for (int32_t n : c.map_pages)
      EXPECT_EQ(CodeOf([&] { fsm.CheckNotMapPage(n); }), ErrNumber(Err::kMapPageRefused));
    EXPECT_EQ(CodeOf([&] { fsm.CheckNotMapPage(2); }), 0);
    manager_.reset();
  }
}

// Allocating through the map page boundaries of small pages: every map page is made where it
// belongs (also an EAM page in the middle of a PFS page's range, E odd) and never handed out.
TEST_F(FreeSpaceTest, GrowthMakesMapPagesOnTheWay) {
  for (int32_t extent : {1, 2, 3}) {
    SCOPED_TRACE(extent);
    TSDBDatabaseFreeSpaceManager& fsm = Create(256, extent);
    std::set<int32_t> handed;
    while (manager_->GetHeader().LastUsedPage < 5300) {
      const int32_t page = fsm.AllocatePage();
      ASSERT_FALSE(fsm.IsMapPage(page)) << page;
      ASSERT_TRUE(handed.insert(page).second) << page;
    }
    const RawImage image = Image();
    const int32_t last = image.Header().LastUsedPage;
    for (int32_t n = 0; n <= last; ++n) {
      ASSERT_TRUE(image.PFSBit(n)) << n;
      if (n % fsm.PFSInterval() == 0) {
        EXPECT_EQ(image.PageType(n), ptPFS) << n;
      } else if (fsm.IsMapPage(n)) {
        EXPECT_EQ(image.PageType(n), ptEAM) << n;
      } else {
        ASSERT_TRUE(handed.count(n)) << n;
      }
    }
    EXPECT_EQ(*handed.rbegin(), last);
    manager_.reset();
  }
}

TEST_F(FreeSpaceTest, FreedMiddlePageIsReused) {
  TSDBDatabaseFreeSpaceManager& fsm = Create(4096, 8);
  for (int i = 0; i < 20; ++i) fsm.AllocatePage();  // pages 2..21
  fsm.FreePage(9);
  EXPECT_FALSE(Image().PFSBit(9));
  EXPECT_EQ(Image().PageData(1)[0] >> 2 & 3, 1);  // extent 1 has a free page again
  EXPECT_EQ(fsm.AllocatePage(), 9);
  EXPECT_EQ(fsm.AllocatePage(), 22);
  EXPECT_EQ(CodeOf([&] { fsm.FreePage(9); fsm.FreePage(9); }), ErrNumber(Err::kPageAlreadyFree));
  EXPECT_EQ(CodeOf([&] { fsm.FreePage(5000); }), ErrNumber(Err::kPageNotAddressable));
  EXPECT_EQ(manager_->HeaderLockLevel(), 0);
}

TEST_F(FreeSpaceTest, FreeTailIsCutByWholeGrowthSteps) {
  TSDBDatabaseFreeSpaceManager& fsm = Create(512, 4);
  for (int i = 0; i < 120; ++i) fsm.AllocatePage();  // pages 2..121
  const int32_t count = manager_->GetPageCount();
  ASSERT_GE(count, 122);
  // Freeing from the top: the tail grows by one page at a time and is cut whenever it
  // reaches a growth step, by a whole number of steps.
  int32_t cuts = 0;
  for (int32_t page = 121; page >= 60; --page) {
    const int32_t before = manager_->GetPageCount();
    const int32_t step = std::max(before / 10, 4);
    fsm.FreePage(page);
    const int32_t after = manager_->GetPageCount();
    const RawImage image = Image();
    EXPECT_EQ(image.Header().LastUsedPage, page - 1);
    EXPECT_EQ(FileSize(), 380 + int64_t{after} * 512);
    if (after != before) {
      ++cuts;
      EXPECT_EQ((before - after) % step, 0) << page;
      EXPECT_EQ(after - page, (before - page) % step) << page;
    } else {
      EXPECT_LT(before - page, step) << page;
    }
  }
  EXPECT_GE(cuts, 3);
}

TEST_F(FreeSpaceTest, DamagedMapsAreReported) {
  TSDBDatabaseFreeSpaceManager& fsm = Create(512, 4);
  for (int i = 0; i < 4; ++i) fsm.AllocatePage();  // pages 2..5, 6 pages
  // Page 6 marked used behind the manager's back: growth finds its new page taken.
  auto pfs = Image().Page(0);
  pfs[40] |= 1 << 6;
  manager_->DatabaseFile().WriteBuffer(pfs.data(), Err::kPageWrite, 380, 512);
  EXPECT_EQ(CodeOf([&] { fsm.AllocatePage(); }), ErrNumber(Err::kPageAlreadyUsed));
  // The growth that happened before the failure is recorded; the lock is free.
  EXPECT_EQ(manager_->HeaderLockLevel(), 0);
  EXPECT_EQ(Image().Header().PageCount, 10);
  // An EAM page overwritten by another type stops the search.
  auto eam = Image().Page(1);
  SetPageHeaderType(eam.data(), ptTableRecord);
  manager_->DatabaseFile().WriteBuffer(eam.data(), Err::kPageWrite, 380 + 512, 512);
  EXPECT_EQ(CodeOf([&] { fsm.AllocatePage(); }), ErrNumber(Err::kFreePageSearchType));
}

// Random allocations and releases against a set of used pages.
TEST_F(FreeSpaceTest, RandomRunAgainstASet) {
  for (int32_t extent : {1, 3, 8}) {
    SCOPED_TRACE(extent);
    TSDBDatabaseFreeSpaceManager& fsm = Create(256, extent);
    std::mt19937 random(extent);
    std::set<int32_t> used;
    for (int step = 0; step < 4000; ++step) {
      const bool allocate = used.size() < 50 || random() % 100 < 55;
      if (allocate) {
        const int32_t page = fsm.AllocatePage();
        ASSERT_FALSE(fsm.IsMapPage(page)) << step;
        ASSERT_TRUE(used.insert(page).second) << "page " << page << " handed out twice";
      } else {
        auto it = used.begin();
        std::advance(it, static_cast<long>(random() % used.size()));
        fsm.FreePage(*it);
        used.erase(it);
      }
      const TSDBDatabaseHeader& header = manager_->GetHeader();
      ASSERT_EQ(header.LastUsedPage, used.empty() ? -1 : *used.rbegin()) << step;
      ASSERT_LT(header.LastUsedPage, header.PageCount);
    }
    const RawImage image = Image();
    for (int32_t n = 0; n < image.Header().PageCount; ++n) {
      if (fsm.IsMapPage(n)) continue;
      ASSERT_EQ(image.PFSBit(n), used.count(n) == 1) << n;
    }
    EXPECT_EQ(FileSize(), 380 + int64_t{image.Header().PageCount} * 256);
    manager_.reset();
  }
}

// FreePages against FreePage page by page on a twin file: every byte the same after each
// group of pages (map pages with their write counters, header counts, tail cuts, the size),
// the same error at the same page of a group that frees a page twice (those before it
// freed), and the same pages handed out afterwards.
TEST_F(FreeSpaceTest, FreeingPagesTogetherLeavesTheFileAsOneByOne) {
  enum Order { kRandomSome, kTopDown, kBottomUp, kTwice };
  struct Case {
    int32_t extent;
    Order order;
  };
  const Case cases[] = {{1, kRandomSome}, {3, kTopDown}, {8, kBottomUp}, {8, kRandomSome},
                        {3, kTwice}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "extent " << c.extent << " order " << c.order);
    auto open = [&](const std::string& path) {
      TSDBDiskPageManager(platform::EngineFileSystem()).CreateDatabaseFile(path, {}, c.extent,
                                                                           256);
      auto manager = std::make_unique<TSDBDiskPageManager>();
      manager->SetDiskRandomSeed(5);
      bool mu = true, repair = false, ro = false;
      manager->OpenDatabaseFile(path, {}, mu, false, repair, ro);
      return manager;
    };
    const std::string one_path = folder_ / "one.sdb";
    const std::string together_path = folder_ / "together.sdb";
    auto one = open(one_path);
    auto together = open(together_path);
    auto same_files = [&] {
      // Each file draws its own identities: all else is the same.
      return testing::WithoutIdentities(testing::FaultFileSystem::ReadWhole(one_path)) ==
             testing::WithoutIdentities(testing::FaultFileSystem::ReadWhole(together_path));
    };
    // Past the first PFS page (1728 pages) and several EAM pages.
    std::vector<int32_t> used;
    for (int i = 0; i < 2500; ++i) {
      used.push_back(one->FreeSpaceManager().AllocatePage());
      ASSERT_EQ(together->FreeSpaceManager().AllocatePage(), used.back());
    }
    ASSERT_TRUE(same_files());
    std::mt19937 random(static_cast<uint32_t>(c.extent * 10 + c.order));
    std::vector<int32_t> order = used;
    if (c.order == kTopDown) std::reverse(order.begin(), order.end());
    if (c.order == kRandomSome || c.order == kTwice) {
      std::shuffle(order.begin(), order.end(), random);
      order.resize(order.size() * 2 / 3);
    }
    if (c.order == kTwice) order.insert(order.begin() + 700, order[300]);
    int failures = 0;
    for (size_t at = 0; at < order.size();) {
      const size_t size = std::min<size_t>(1 + random() % 400, order.size() - at);
      const std::vector<int32_t> group(order.begin() + static_cast<std::ptrdiff_t>(at),
                                       order.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
      const int one_code = CodeOf([&] {
        for (int32_t page : group) one->FreeSpaceManager().FreePage(page);
      });
      const int together_code = CodeOf([&] { together->FreeSpaceManager().FreePages(group); });
      ASSERT_EQ(together_code, one_code);
      if (one_code != 0) ++failures;
      ASSERT_EQ(together->HeaderLockLevel(), 0);
      ASSERT_TRUE(same_files()) << "after the group ending at " << at;
    }
    EXPECT_EQ(failures, c.order == kTwice ? 1 : 0);
    if (c.order == kTopDown || c.order == kBottomUp) {
      EXPECT_LT(together->GetHeader().PageCount, 20);  // the tail was cut
    }
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(together->FreeSpaceManager().AllocatePage(),
                one->FreeSpaceManager().AllocatePage());
    EXPECT_TRUE(same_files());
  }
}

TEST_F(FreeSpaceTest, TwoProcessesAllocateAtOnce) {
  constexpr int kEach = 500;
  {
    TSDBDatabaseFreeSpaceManager& fsm = Create(512, 8);
    fsm.AllocatePage();  // page 2, as a system directory would be
    manager_.reset();
  }
  testing::ChildProcess first({"alloc", path_, std::to_string(kEach)});
  testing::ChildProcess second({"alloc", path_, std::to_string(kEach)});
  ASSERT_TRUE(first.Started() && second.Started());
  // Both have the file open before either starts.
  ASSERT_EQ(first.ReadLine(), "ready");
  ASSERT_EQ(second.ReadLine(), "ready");
  first.Go();
  second.Go();
  std::vector<int32_t> pages;
  for (testing::ChildProcess* child : {&first, &second}) {
    const std::string output = child->ReadAll();
    ASSERT_EQ(child->Wait(), 0) << output;
    std::istringstream lines(output);
    int32_t page;
    int count = 0;
    while (lines >> page) {
      pages.push_back(page);
      ++count;
    }
    EXPECT_EQ(count, kEach);
  }
  std::set<int32_t> distinct(pages.begin(), pages.end());
  EXPECT_EQ(distinct.size(), pages.size());
  EXPECT_EQ(distinct.count(2), 0u);
  const RawImage image = Image();
  manager_ = std::make_unique<TSDBDiskPageManager>();
  bool mu = true, repair = false, ro = false;
  manager_->OpenDatabaseFile(path_, {}, mu, false, repair, ro);
  EXPECT_FALSE(repair);
  TSDBDatabaseFreeSpaceManager& fsm = manager_->FreeSpaceManager();
  for (int32_t n = 0; n < image.Header().PageCount; ++n) {
    const bool expected = n == 2 || distinct.count(n) == 1 ||
                          (fsm.IsMapPage(n) && n <= image.Header().LastUsedPage);
    ASSERT_EQ(image.PFSBit(n), expected) << n;
  }
  EXPECT_EQ(image.Header().LastUsedPage, *distinct.rbegin());
}

}  // namespace
}  // namespace sdb
