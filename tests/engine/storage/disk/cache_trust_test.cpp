// Labels: dbfile
// What a connection's page cache trusts on a shared file, against a second process (the disk
// test child) that rewrites pages and commits.  A cached page is served without a look at the
// file only inside a span of the lock it was checked under: a span of another lock (another
// table's), or a span of no lock, reads its write counter and reads a rewritten page again.
// And a commit that frees a page compares the copy it freed with the file, as it compares a
// changed page's: a page another process wrote since is refused, the file byte for byte as
// the other left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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
using testing::FaultFileSystem;

constexpr int32_t kPageSize = 512;
constexpr int32_t kSession = 3;
constexpr int kPages = 12;

class CacheTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSDBDiskPageManager maker;
    maker.CreateDatabaseFile(path_, {}, 4, kPageSize);
    for (int i = 0; i < kPages; ++i) {
      TSDBPageGuard page = TSDBPageGuard::Add(maker, kSession, ptTableRecord);
      Fill(page.get(), 1);
      pages_.push_back(page->PageNo);
    }
    maker.ApplyChanges(kSession);
    maker.CloseDatabaseFile();
    bool multi_user = true, needs_repair = false, read_only = false;
    ours_.OpenDatabaseFile(path_, {}, multi_user, false, needs_repair, read_only);
    ASSERT_TRUE(ours_.MultiUser);
  }

  static void Fill(TSDBPage* page, int value) {
    std::fill(page->GetData(), page->GetData() + page->GetDataSize(), static_cast<uint8_t>(value));
    page->IsDirty = true;
  }
  // The byte every data byte of the page holds, -1 when they differ.
  static int Value(const TSDBPage* page) {
    const uint8_t* data = page->GetData();
    const bool even =
        std::all_of(data, data + page->GetDataSize(), [&](uint8_t b) { return b == data[0]; });
    return even ? data[0] : -1;
  }
  int Read(int32_t page_no) {
    TSDBPageGuard page = TSDBPageGuard::Get(ours_, kSession, page_no, ptTableRecord);
    return Value(page.get());
  }
  // The other process sets the page's bytes to `value` and commits.
  void OtherWrites(int32_t page_no, int value) {
    testing::ChildProcess child({"fill", path_, std::to_string(page_no), std::to_string(value)});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.ReadAll(), "filled\n");
    EXPECT_EQ(child.Wait(), 0);
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  std::vector<int32_t> pages_;
  TSDBDiskPageManager ours_;
};

// A page read inside a span whose lock does not keep it, rewritten by the other process in
// the middle of that span, is read again before it is used: this process sees what the other
// committed.  The page was found current before under the lock that keeps it (its table's),
// or inside a span of no lock; neither lets a span of another lock, or of none, trust it.
TEST_F(CacheTrustTest, APageNoOpenSpanKeepsIsReadAgainWhenAnotherProcessRewroteIt) {
  int table_a = 0;
  int table_b = 0;
  struct Case {
    const char* name;
    // Inside table a's span: reads the page, has the other process write `value` into it and
    // answers what a read then finds.
    std::function<int(int32_t page_no, int value)> run;
  };
  const Case cases[] = {
      {"found current under its own table's lock, then read in another table's span",
       [&](int32_t page_no, int value) {
         {
           TSDBStableSpan own(ours_, &table_b);
           EXPECT_EQ(Read(page_no), 1);
         }
         OtherWrites(page_no, value);
         return Read(page_no);
       }},
      {"read in a span of no lock inside another table's span, then in that span",
       [&](int32_t page_no, int value) {
         {
           TSDBStableSpan none(ours_, nullptr);
           EXPECT_EQ(Read(page_no), 1);
         }
         OtherWrites(page_no, value);
         return Read(page_no);
       }},
      {"read twice in one span of no lock",
       [&](int32_t page_no, int value) {
         TSDBStableSpan none(ours_, nullptr);
         EXPECT_EQ(Read(page_no), 1);
         OtherWrites(page_no, value);
         return Read(page_no);
       }},
  };
  int value = 10;
  size_t next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t page_no = pages_.at(next++);
    // Nothing is written between the spans opened inside it and its start: one storage stamp.
    TSDBStableSpan span_a(ours_, &table_a);
    EXPECT_EQ(c.run(page_no, value), value);
    ++value;
  }
}

// A commit that frees a page compares the copy the session freed with the file, as a changed
// page's: a page the other process wrote since is refused with kCommitPageStale before
// anything is written, the file byte for byte as the other left it, and the page stays the
// other's (never handed out again as free).  A page the file still holds as the session had
// it, and one the session added itself, are freed.
TEST_F(CacheTrustTest, AFreedPageAnotherProcessWroteSinceIsRefusedAsAChangedPageIs) {
  struct Case {
    const char* name;
    bool other_writes;  // the other process writes the page after this session's copy
    bool change_first;  // the session changes the page before it frees it
    bool spill;         // the session's changed pages are bounded: a freed one's image goes
    bool refused;
  };
  const Case cases[] = {
      {"freed from the cached copy", true, false, false, true},
      {"changed, then freed", true, true, false, true},
      {"changed, then freed, its image let go", true, true, true, true},
      {"freed while the file holds the copy", false, false, false, false},
      {"changed and freed while the file holds the copy", false, true, true, false},
  };
  int value = 20;
  size_t next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t page_no = pages_.at(next++);
    ours_.SetMaxDirtyBytes(c.spill ? 1 : 0);
    {
      TSDBPageGuard page = TSDBPageGuard::Get(ours_, kSession, page_no, ptTableRecord);
      EXPECT_EQ(Value(page.get()), 1);
      if (c.change_first) Fill(page.get(), 99);
    }
    if (c.other_writes) OtherWrites(page_no, value);
    ours_.RemovePage(kSession, page_no);
    const std::vector<uint8_t> as_left = FaultFileSystem::ReadWhole(path_);
    if (c.refused) {
      EXPECT_EQ(CodeOf([&] { ours_.ApplyChanges(kSession); }), ErrNumber(Err::kCommitPageStale));
      EXPECT_TRUE(FaultFileSystem::ReadWhole(path_) == as_left) << "the refused commit wrote";
      ours_.CancelChanges(kSession);
      EXPECT_EQ(Read(page_no), value);
    } else {
      EXPECT_EQ(CodeOf([&] { ours_.ApplyChanges(kSession); }), 0);
      EXPECT_EQ(ours_.ReadPageVersion(page_no), TSDBDiskPageManager::kMaxVersion);
    }
    ++value;
  }
  ours_.SetMaxDirtyBytes(0);
  // A page the session added and frees again in the same transaction is not compared.
  {
    TSDBPageGuard added = TSDBPageGuard::Add(ours_, kSession, ptTableRecord);
    Fill(added.get(), 5);
    const int32_t page_no = added->PageNo;
    added.Release();
    ours_.RemovePage(kSession, page_no);
  }
  EXPECT_EQ(CodeOf([&] { ours_.ApplyChanges(kSession); }), 0);
}

}  // namespace
}  // namespace sdb
