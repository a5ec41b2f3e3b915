// Labels: pages dbfile multiuser
// A page read on a cache miss goes through a read-only view of the file where the file still
// holds the whole page, and answers what a read of the file answers: the same bytes, the same
// write counter, zeros and the failed counter for a page past the end.  Checked page by page
// against a second manager on the same file that cannot map (a test's stand-in), while
// another process grows and cuts the file, between its steps and during them; for databases
// that start at an offset (pages across memory page boundaries).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/platform/timing.h"
#include "engine/storage/core/sdb_exception.h"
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

// The page as the manager reads it now (no cache: every GetPage reads), with its counter as
// a version check reads it; the error for a page the cache never serves (the free space
// maps).
std::string ReadPage(TSDBDiskPageManager& pages, int32_t page_no) {
  const std::string version = std::to_string(pages.ReadPageVersion(page_no));
  try {
    TSDBPageGuard page = TSDBPageGuard::Get(pages, kSession, page_no, kAnyPageType);
    std::string bytes(reinterpret_cast<const char*>(page->Buffer),
                      static_cast<size_t>(pages.PageSize));
    return bytes + "|" + version;
  } catch (const ESDBException& e) {
    return "error " + std::to_string(static_cast<int>(e.Code())) + "|" + version;
  }
}

class MappedPageReadTest : public testing::MappedAndReadPair {
 protected:
  void SetUp() override {
    MappedAndReadPair::SetUp();
    for (SystemDatabase* database : {&mapped_, &read_}) database->pages.SetMaxCleanPages(0);
  }

  // Pages up to `past_end` beyond the file's last one.
  int32_t PagesToRead(int32_t past_end) {
    const int64_t pages = (FileSize(path_) - mapped_.pages.GetPageOffset(0)) /
                          mapped_.pages.PageSize;
    return static_cast<int32_t>(pages) + past_end;
  }

  // Every page, and some past the end, read by both managers: the same answers.  Answers
  // how many pages the mapped manager read while it held a view.
  int ExpectSamePages(int32_t past_end) {
    int through_view = 0;
    for (int32_t page_no = 0; page_no < PagesToRead(past_end); ++page_no) {
      const std::string mapped = ReadPage(mapped_.pages, page_no);
      if (mapped_.pages.DatabaseFile().HasMappedPages()) ++through_view;
      EXPECT_EQ(mapped, ReadPage(read_.pages, page_no)) << "page " << page_no;
    }
    EXPECT_FALSE(read_.pages.DatabaseFile().HasMappedPages());
    return through_view;
  }
};

// 4056: a database page's counter and its first bytes lie across a memory page boundary.
INSTANTIATE_TEST_SUITE_P(Starts, MappedPageReadTest, ::testing::Values(0, 4056, 20000));

TEST_P(MappedPageReadTest, EveryStepOfAnotherProcessReadsAsTheFileReadsIt) {
  testing::CommandChild child(platform::SleepScale());
  ASSERT_EQ(child.Ask("open " + path_ + " multi"), "ok");
  const char* steps[] = {
      "table-add goods 1", "pages-grow 60", "pages-shrink",      "pages-grow 200",
      "table-add sales 2", "pages-shrink",  "table-drop goods", "pages-grow 30",
  };
  int through_view = ExpectSamePages(8);
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    ASSERT_EQ(child.Ask(step), "ok");
    // Twice: the first pass may meet pages cut off below the view it held.
    through_view += ExpectSamePages(8);
    through_view += ExpectSamePages(8);
  }
  EXPECT_GT(through_view, 0);
  EXPECT_EQ(child.Ask("exit"), "bye");
}

TEST_P(MappedPageReadTest, PagesReadWhileAnotherProcessGrowsAndCutsTheFile) {
  testing::CommandChild child(platform::SleepScale());
  ASSERT_EQ(child.Ask("open " + path_ + " multi"), "ok");
  const int32_t settled = PagesToRead(0);
  child.Send("churn 40");
  // The pages past the system files come and go: whatever is read of them, never a fault
  // that ends the process or an error.
  for (int pass = 0; pass < 60; ++pass)
    for (int32_t page_no = 0; page_no < settled + 60; ++page_no)
      EXPECT_NO_THROW((void)ReadPage(mapped_.pages, page_no)) << page_no;
  EXPECT_EQ(child.ReadLine(), "done");
  ExpectSamePages(70);
  EXPECT_EQ(child.Ask("exit"), "bye");
}

// Reads through views turned off for the process: every page is read, and a view held is let go.
TEST_P(MappedPageReadTest, ViewsTurnedOffReadAsBefore) {
  ExpectSamePages(4);
  ASSERT_TRUE(mapped_.pages.DatabaseFile().HasMappedPages());
  TSDBDatabaseFile::SetMappedReads(false);
  struct Restore {
    ~Restore() { TSDBDatabaseFile::SetMappedReads(true); }
  } restore;
  EXPECT_EQ(ExpectSamePages(4), 0);
  EXPECT_FALSE(mapped_.pages.DatabaseFile().HasMappedPages());
}

}  // namespace
}  // namespace sdb
