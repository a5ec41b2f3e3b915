// Labels: diskrecords
// Page-number indexes: entries made and dropped by AddItem / RemoveItem, the room tests of the
// record and large-value indexes, record numbers through the pages against prefix sums, the
// two-leaf search for room, and walks over damaged links.
#include "engine/storage/disk/btree_page_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "engine/storage/core/byte_coding.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/storage/pages/fake_page_store.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::FakePageStore;

constexpr int32_t kSession = 1;

// The value of `page_no`'s entry, or -1 when it is not indexed.
int32_t ValueOf(TSDBBTreePageIndex& index, int32_t page_no) {
  TSDBKeyPath path;
  return index.Find(kSession, page_no, path) ? index.GetValue(kSession, path) : -1;
}

// Every entry in key order.
std::map<int32_t, uint16_t> Entries(TSDBBTreePageIndex& index) {
  std::map<int32_t, uint16_t> out;
  TSDBKeyPath path;
  for (bool at = index.First(kSession, path); at; at = index.Next(kSession, path))
    out[index.GetKey(kSession, path)] = index.GetValue(kSession, path);
  return out;
}

int32_t Depth(TSDBBTreePageIndex& index) {
  TSDBKeyPath path;
  index.First(kSession, path);
  return path.Depth;
}

TEST(PageIndex, AddItemMakesAnEntryAndRemovingToZeroDropsIt) {
  FakePageStore store(4096, 40);
  TSDBBTreeRecordPageIndex index(&store);
  index.MaxRecordsPerPage = 40;
  index.CreateRoot(kSession);
  index.AddItem(kSession, 3, 10);
  index.AddItem(kSession, 1, 20);
  index.IncRecordCount(kSession, 10);
  EXPECT_EQ(ValueOf(index, 10), 4);
  int32_t other = 0;
  EXPECT_TRUE(index.NextPage(kSession, 10, other));
  EXPECT_EQ(other, 20);

  index.RemoveItem(kSession, 4, 10);
  EXPECT_EQ(ValueOf(index, 10), -1);
  EXPECT_EQ(CodeOf([&] { index.NextPage(kSession, 10, other); }), 20104);
  EXPECT_EQ(CodeOf([&] { index.PriorPage(kSession, 10, other); }), 20105);
  EXPECT_EQ(CodeOf([&] { index.GetRecordsBefore(kSession, 10, 0); }), 20114);
  EXPECT_EQ(CodeOf([&] { index.RemoveItem(kSession, 1, 10); }), 20111);
  EXPECT_FALSE(index.PriorPage(kSession, 20, other));
  EXPECT_FALSE(index.NextPage(kSession, 20, other));
}

TEST(PageIndex, RemovingMoreThanTheValueIsRefusedAndChangesNothing) {
  FakePageStore store(4096, 40);
  TSDBBTreeBlobPageIndex index(&store);
  index.CreateRoot(kSession);
  index.AddItem(kSession, 100, 7);
  EXPECT_EQ(CodeOf([&] { index.RemoveItem(kSession, 101, 7); }), 20109);
  EXPECT_EQ(CodeOf([&] { index.RemoveItem(kSession, -1, 7); }), 20109);
  EXPECT_EQ(ValueOf(index, 7), 100);
  // A value of 0 (only a damaged or hand-set entry holds one) is empty.
  TSDBKeyPath path;
  ASSERT_TRUE(index.Find(kSession, 7, path));
  index.SetValue(kSession, path, 0);
  EXPECT_EQ(CodeOf([&] { index.RemoveItem(kSession, 1, 7); }), 20112);
}

TEST(PageIndex, OperationsWithoutARootOrAPositionRaiseTheirCodes) {
  FakePageStore store(4096, 40);
  TSDBBTreeRecordPageIndex index(&store);
  TSDBKeyPath path;
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t code;
  } cases[] = {
      {"First", [&] { index.First(kSession, path); }, 20115},
      {"Last", [&] { index.Last(kSession, path); }, 20116},
      {"Find", [&] { index.Find(kSession, 1, path); }, 20117},
      {"AddItem", [&] { index.AddItem(kSession, 1, 1); }, 20118},
      {"RemoveItem", [&] { index.RemoveItem(kSession, 1, 1); }, 20110},
      {"Next", [&] { index.Next(kSession, path); }, 20099},
      {"Prior", [&] { index.Prior(kSession, path); }, 20101},
      {"GetKey", [&] { index.GetKey(kSession, path); }, 20103},
      {"GetValue", [&] { index.GetValue(kSession, path); }, 20107},
      {"SetValue", [&] { index.SetValue(kSession, path, 1); }, 20108},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
}

TEST(PageIndex, RoomTestsOfBothIndexesAtTheirEdges) {
  // Record index of 10 per page: a count of 9 takes one more, 10 none.  Large-value index in
  // pages of 4056 data bytes: 4000 used bytes take 53 more (4053 < 4054), not 54.
  struct Case {
    bool records;
    int32_t start, delta;
    bool fits;
  } cases[] = {
      {true, 9, 1, true}, {true, 10, 1, false},
      {false, 4000, 53, true}, {false, 4000, 54, false}, {false, 0, 4053, true},
      {false, 0, 4054, false},
  };
  for (const Case& c : cases) {
    FakePageStore store(4096, 40);
    TSDBBTreeRecordPageIndex records(&store);
    records.MaxRecordsPerPage = 10;
    TSDBBTreeBlobPageIndex blobs(&store);
    TSDBBTreePageIndex& index = c.records ? static_cast<TSDBBTreePageIndex&>(records) : blobs;
    index.CreateRoot(kSession);
    if (c.start > 0) index.AddItem(kSession, c.start, 5);
    const int32_t code = CodeOf([&] { index.AddItem(kSession, c.delta, 5); });
    EXPECT_EQ(code, c.fits ? 0 : 20106) << c.records << " " << c.start << " + " << c.delta;
    EXPECT_EQ(ValueOf(index, 5), c.fits ? c.start + c.delta : (c.start > 0 ? c.start : -1));
  }
}

TEST(PageIndex, RecordNumbersThroughThePagesMatchPrefixSumsOfARandomDeepTree) {
  // 256-byte pages hold 33 leaf entries and 24 node entries: a thousand pages make three
  // levels.
  FakePageStore store(256, 40);
  TSDBBTreeRecordPageIndex index(&store);
  index.MaxRecordsPerPage = 60;
  index.CreateRoot(kSession);
  std::mt19937 random(11);
  std::map<int32_t, int32_t> reference;
  while (reference.size() < 1000) {
    const int32_t page = static_cast<int32_t>(random() % 100000);
    const int32_t count = 1 + static_cast<int32_t>(random() % 60);
    if (reference.count(page)) continue;
    index.AddItem(kSession, count, page);
    reference[page] = count;
  }
  // Holes: some pages lose their entry, some records.
  for (int i = 0; i < 300; ++i) {
    auto it = reference.begin();
    std::advance(it, random() % reference.size());
    const int32_t take = it->second == 1 || i % 2 == 0 ? it->second : it->second / 2;
    index.RemoveItem(kSession, take, it->first);
    if ((it->second -= take) == 0) reference.erase(it);
  }
  ASSERT_GE(Depth(index), 3);
  ASSERT_EQ(Entries(index), (std::map<int32_t, uint16_t>(reference.begin(), reference.end())));

  int64_t before = 0;
  int32_t n = 0;
  for (const auto& [page, count] : reference) {
    // Each count walks back to the first page: every seventh page keeps the test quick.
    if (n++ % 7 == 0) {
      EXPECT_EQ(index.GetRecordsBefore(kSession, page, 5), before + 5) << page;
    }
    for (int32_t offset : {0, count - 1}) {
      int32_t found_page = -1, found_offset = -1;
      index.FindPageByRecNo(kSession, found_page, found_offset, before + offset);
      EXPECT_EQ(found_page, page);
      EXPECT_EQ(found_offset, offset);
    }
    before += count;
  }
  int32_t page = 0, offset = 0;
  EXPECT_EQ(CodeOf([&] { index.FindPageByRecNo(kSession, page, offset, before); }), 20113);
  EXPECT_EQ(CodeOf([&] { index.FindPageByRecNo(kSession, page, offset, -1); }), 20113);
}

TEST(PageIndex, OnlyTheLastAndTheFirstLeafAreSearchedForRoom) {
  FakePageStore store(256, 40);
  TSDBBTreeRecordPageIndex index(&store);
  index.MaxRecordsPerPage = 10;
  index.CreateRoot(kSession);
  for (int32_t page = 1; page <= 100; ++page) index.AddItem(kSession, 10, page);
  TSDBKeyPath first, last;
  ASSERT_TRUE(index.First(kSession, first));
  ASSERT_TRUE(index.Last(kSession, last));
  const int32_t first_leaf = first.At(first.Depth - 1).PageNo;
  const int32_t last_leaf = last.At(last.Depth - 1).PageNo;
  ASSERT_NE(first_leaf, last_leaf);
  // A page in a middle leaf gets room: not found.
  TSDBKeyPath path;
  ASSERT_TRUE(index.Find(kSession, 50, path));
  ASSERT_NE(path.At(path.Depth - 1).PageNo, first_leaf);
  ASSERT_NE(path.At(path.Depth - 1).PageNo, last_leaf);
  index.DecRecordCount(kSession, 50);
  int32_t found = -1;
  EXPECT_FALSE(index.FindPageWithFreeSlot(kSession, found));
  // In the first leaf it is found; in the last leaf, before the first leaf's.
  index.DecRecordCount(kSession, 2);
  EXPECT_TRUE(index.FindPageWithFreeSlot(kSession, found));
  EXPECT_EQ(found, 2);
  index.DecRecordCount(kSession, 99);
  EXPECT_TRUE(index.FindPageWithFreeSlot(kSession, found));
  EXPECT_EQ(found, 99);
}

// An entry whose leaf must split, when no page can be added for the split, is refused and the
// index stays as it was: its leaf is never stored holding more entries than fit.
TEST(PageIndex, AnEntryThatCannotSplitItsLeafLeavesTheIndexAsItWas) {
  for (int32_t entries : {33, 200}) {  // a full root leaf; a full leaf under a node
    SCOPED_TRACE(entries);
    FakePageStore store(256, 40);
    TSDBBTreeRecordPageIndex index(&store);
    index.MaxRecordsPerPage = 10;
    index.CreateRoot(kSession);
    int32_t page = 1;
    for (; page <= entries; ++page) index.AddItem(kSession, 1, page * 2);
    // Then the last leaf filled up.
    auto last_leaf_has_room = [&] {
      TSDBKeyPath last;
      EXPECT_TRUE(index.Last(kSession, last));
      return index.GetPage(kSession, last.At(last.Depth - 1).PageNo)->HasRoomForEntry();
    };
    for (; last_leaf_has_room(); ++page) index.AddItem(kSession, 1, page * 2);
    store.ApplyChanges(kSession);
    const auto before = Entries(index);
    const size_t pages = store.stored.size();
    store.assign_no_number = true;
    EXPECT_EQ(CodeOf([&] { index.AddItem(kSession, 1, 2 * page + 1); }), 20064);
    store.assign_no_number = false;
    store.ApplyChanges(kSession);
    EXPECT_EQ(store.stored.size(), pages);
    EXPECT_EQ(Entries(index), before);
    auto root = index.GetPage(kSession, index.RootPageNo());
    TSDBKeyPath path;
    EXPECT_EQ(CodeOf([&] { root->CheckIntegrity(kSession, path); }), 0);
  }
}

TEST(PageIndex, EmptyKeepsTheRootAndDropRemovesEveryPage) {
  FakePageStore store(256, 40);
  TSDBBTreeBlobPageIndex index(&store);
  index.CreateRoot(kSession);
  const int32_t root = index.RootPageNo();
  for (int32_t page = 1; page <= 100; ++page) index.AddItem(kSession, 10, page);
  store.ApplyChanges(kSession);
  const size_t pages = store.stored.size();
  ASSERT_GT(pages, 3u);
  index.Empty(kSession);
  store.ApplyChanges(kSession);
  EXPECT_EQ(store.stored.size(), 1u);
  EXPECT_EQ(index.RootPageNo(), root);
  EXPECT_TRUE(Entries(index).empty());
  index.Drop(kSession);
  store.ApplyChanges(kSession);
  EXPECT_TRUE(store.stored.empty());
  EXPECT_EQ(index.RootPageNo(), -1);
}

TEST(PageIndex, AWalkAlongALinkThatLeadsBackEndsInAnError) {
  FakePageStore store(256, 40);
  TSDBBTreeRecordPageIndex index(&store);
  index.MaxRecordsPerPage = 10;
  index.CreateRoot(kSession);
  for (int32_t page = 1; page <= 100; ++page) index.AddItem(kSession, 1, page);
  store.ApplyChanges(kSession);
  // The first leaf's right sibling becomes the leaf itself: stepping on from its last entry
  // comes back to page 1 again and again.
  TSDBKeyPath first;
  ASSERT_TRUE(index.First(kSession, first));
  ASSERT_GE(first.Depth, 2);
  auto leaf = index.GetPage(kSession, first.At(first.Depth - 1).PageNo);
  const int32_t last_of_first_leaf =
      LoadLE<int32_t>(leaf->GetEntryKey(leaf->GetEntryCount() - 1));
  leaf->SetRightSibling(leaf->GetPageNo());
  leaf->SetDirty(true);
  TSDBBTreePage::PutChildPage(leaf);

  int32_t page = 0, offset = 0, other = 0;
  EXPECT_EQ(CodeOf([&] { index.FindPageByRecNo(kSession, page, offset, 99); }), 20154);
  EXPECT_EQ(CodeOf([&] { index.NextPage(kSession, last_of_first_leaf, other); }), 20154);
  // Backwards the left links are sound.
  EXPECT_EQ(index.GetRecordsBefore(kSession, 100, 0), 99);
}

}  // namespace
}  // namespace sdb
