// Labels: btree
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "engine/storage/core/sdb_exception.h"
#include "tests/engine/engine_error_test_util.h"
#include "engine/storage/pages/btree_page.h"
#include "engine/storage/pages/memory_page_manager.h"
#include "tests/engine/storage/pages/btree_harness.h"
#include "tests/engine/storage/pages/fake_page_store.h"

namespace sdb {
namespace {

using testing::Entry;
using testing::FakePageStore;
using testing::IntColumnKeyRef;
using testing::TreeUnderTest;

// Small pages (88 data bytes) so that a few hundred keys make trees three and more levels deep.
constexpr uint16_t kSmallPage = 128;

class EntryMaker {
 public:
  EntryMaker(uint32_t seed, bool record_keys, int32_t key_range)
      : rng_(seed), record_keys_(record_keys), key_range_(key_range) {}
  Entry Next() {
    Entry e;
    e.key = static_cast<int32_t>(rng_() % static_cast<uint32_t>(key_range_)) - key_range_ / 2;
    ++serial_;
    if (record_keys_) {
      e.null = rng_() % 25 == 0;
      if (e.null) e.key = 0;
      TSDBStoredRecordID::Store(e.ref.data(), static_cast<int32_t>(rng_() % 40) - 3,
                                static_cast<uint16_t>(serial_));
    } else {
      StoreLE<uint16_t>(e.ref.data(), static_cast<uint16_t>(serial_));
    }
    return e;
  }
  Entry Probe() {
    Entry e;
    e.key = static_cast<int32_t>(rng_() % static_cast<uint32_t>(key_range_ + 4)) -
            key_range_ / 2 - 2;
    return e;
  }
  uint32_t Random() { return rng_(); }

 private:
  std::mt19937 rng_;
  bool record_keys_;
  int32_t key_range_;
  uint32_t serial_ = 0;
};

struct StressResult {
  int max_depth = 0;
  int operations = 0;
};

// Inserts, deletes and searches with duplicates against the reference, checking the tree after
// every operation and positioning by every condition now and then; grows, empties, grows again.
StressResult RunStress(TSDBPageManager& pm, bool record_keys, uint32_t seed, int operations,
                       int32_t record_key_size = 5) {
  IntColumnKeyRef record_key_ref(record_key_size);
  TSDBPageKeyRef page_key_ref;
  TSDBBTreeKeyRef& key_ref =
      record_keys ? static_cast<TSDBBTreeKeyRef&>(record_key_ref) : page_key_ref;
  TreeUnderTest tree(pm, key_ref, record_keys);
  EntryMaker maker(seed, record_keys, 120);
  StressResult result;
  const int grow = operations * 2 / 5;
  const int shrink = operations * 2 / 5;
  for (int step = 0; step < operations; ++step) {
    const uint32_t dice = maker.Random() % 10;
    const bool growing = step < grow || step >= grow + shrink;
    if (growing ? dice < 6 : dice < 1) {
      tree.Insert(maker.Next());
    } else if (dice < 9) {
      // Delete an entry that is there, or (sometimes) one that is not.
      const Entry* some = tree.Pick(maker.Random());
      if (some != nullptr && maker.Random() % 8 != 0) {
        const Entry victim = *some;
        EXPECT_TRUE(tree.Delete(victim));
      } else {
        tree.Delete(maker.Next());
      }
    } else {
      const Entry* some = tree.Pick(maker.Random());
      if (some != nullptr) {
        EXPECT_TRUE(tree.Find(*some));
      }
      const Entry absent = maker.Next();
      EXPECT_EQ(tree.Find(absent), tree.InReference(absent));
    }
    result.max_depth = std::max(result.max_depth, tree.Verify());
    if (::testing::Test::HasFailure()) return result;
    if (step % 20 == 0) {
      for (TSDBScanCondition condition :
           {scNone, scEqual, scLess, scGreater, scLessOrEqual, scGreaterOrEqual}) {
        const Entry probe = maker.Probe();
        tree.CheckPosition(true, condition, probe);
        tree.CheckPosition(false, condition, probe);
      }
    }
    if (step % 37 == 0) pm.ApplyChanges(1);
    result.operations = step + 1;
  }
  // Down to empty, then up again.
  while (const Entry* some = tree.Pick(maker.Random())) {
    const Entry victim = *some;
    EXPECT_TRUE(tree.Delete(victim));
    tree.Verify();
    if (::testing::Test::HasFailure()) return result;
  }
  for (int i = 0; i < 150; ++i) tree.Insert(maker.Next());
  tree.Verify();
  pm.ApplyChanges(1);
  return result;
}

class BTreeRandomTest : public ::testing::TestWithParam<bool> {};

TEST_P(BTreeRandomTest, AgainstReferenceMultiset) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    FakePageStore pm(kSmallPage, 40);
    const StressResult r = RunStress(pm, GetParam(), seed, 1500);
    ASSERT_FALSE(HasFailure());
    EXPECT_GE(r.max_depth, 3);
  }
}

TEST_P(BTreeRandomTest, TinyCacheWithHeldPages) {
  FakePageStore pm(kSmallPage, 40);
  pm.SetMaxCleanPages(2);  // every walk holds more pages than the cache keeps
  RunStress(pm, GetParam(), 9, 800);
}

// Page sizes at which leaves and nodes both fill their data part exactly (page keys: 72 bytes =
// 12 leaf entries of 6 = 9 node entries of 8; record keys: 99 bytes = 9 of 11 = 11 of 9), so
// full neighbours cannot take one entry more and emptied pages must still be merged away.
TEST_P(BTreeRandomTest, ExactlyFullPages) {
  for (uint32_t seed : {21u, 22u, 23u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    FakePageStore pm(GetParam() ? 157 : 130, 40);
    RunStress(pm, GetParam(), seed, 1500);
    ASSERT_FALSE(HasFailure());
  }
}

// Wide keys: pages of two to four entries, so single-entry nodes that cannot merge, root
// collapses and merges across parents are common.
TEST(BTreeWideKeysTest, FewEntriesPerPage) {
  for (uint32_t seed : {4u, 5u, 6u, 7u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    FakePageStore pm(160, 40);
    const StressResult r = RunStress(pm, true, seed, 1200, 20);
    ASSERT_FALSE(HasFailure());
    EXPECT_GE(r.max_depth, 4);
  }
}

INSTANTIATE_TEST_SUITE_P(KeyKinds, BTreeRandomTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "RecordKeys" : "PageKeys"; });

TEST(BTreeTest, RootSplitKeepsItsPageNumber) {
  FakePageStore pm(kSmallPage, 40);
  TSDBPageKeyRef key_ref;
  TreeUnderTest tree(pm, key_ref, false);
  const int32_t n = (pm.PageDataSize - 18) / 6;  // 11 entries fill the leaf root
  Entry e;
  for (int32_t i = 0; i < n; ++i) {
    e.key = i * 10;
    tree.Insert(e);
  }
  {
    auto root = tree.Root();
    EXPECT_TRUE(root->GetIsLeaf());
    EXPECT_EQ(root->GetEntryCount(), n);
  }
  e.key = 5;
  tree.Insert(e);
  auto root = tree.Root();
  EXPECT_EQ(root->GetPageNo(), tree.RootNo());
  EXPECT_FALSE(root->GetIsLeaf());
  EXPECT_TRUE(root->GetIsRoot());
  ASSERT_EQ(root->GetEntryCount(), 2);
  EXPECT_EQ(LoadLE<int32_t>(root->GetEntryKey(0)), 0);  // never compared, all zeros
  auto left = root->GetChildPage(1, root->GetChildPageNo(0));
  auto right = root->GetChildPage(1, root->GetChildPageNo(1));
  EXPECT_EQ(left->GetEntryCount(), (n + 1) / 2);
  EXPECT_EQ(right->GetEntryCount(), n + 1 - (n + 1) / 2);
  EXPECT_EQ(LoadLE<int32_t>(root->GetEntryKey(1)), LoadLE<int32_t>(right->GetEntryKey(0)));
  EXPECT_EQ(left->GetRightSibling(), right->GetPageNo());
  EXPECT_EQ(right->GetLeftSibling(), left->GetPageNo());
  EXPECT_EQ(left->GetLeftSibling(), -1);
  EXPECT_EQ(right->GetRightSibling(), -1);
  EXPECT_FALSE(left->GetIsRoot());
}

TEST(BTreeTest, DuplicatesAreKeptInRecordIdOrder) {
  FakePageStore pm(kSmallPage, 40);
  IntColumnKeyRef key_ref;
  TreeUnderTest tree(pm, key_ref, true);
  Entry e;
  e.key = 7;
  for (uint16_t r : {5, 1, 9, 3, 7, 2, 8, 4, 6, 0, 11, 10, 13, 12}) {
    TSDBStoredRecordID::Store(e.ref.data(), 1, r);
    tree.Insert(e);
  }
  tree.Verify();
  TSDBStoredRecordID::Store(e.ref.data(), 1, 9);
  EXPECT_TRUE(tree.Delete(e));
  EXPECT_FALSE(tree.Find(e));
  TSDBStoredRecordID::Store(e.ref.data(), 1, 8);
  EXPECT_TRUE(tree.Find(e));
  tree.Verify();
}

TEST(BTreeTest, PositionEdges) {
  FakePageStore pm(kSmallPage, 40);
  TSDBPageKeyRef key_ref;
  TreeUnderTest tree(pm, key_ref, false);
  Entry e;
  for (int32_t i = 10; i <= 100; i += 10) tree.Insert(e = Entry{false, i, {}});
  tree.CheckPosition(true, scLess, Entry{false, 10, {}});           // none
  tree.CheckPosition(false, scGreaterOrEqual, Entry{false, 101, {}});  // none
  tree.CheckPosition(true, scEqual, Entry{false, 55, {}});
  TSDBKeyPath path;
  const std::vector<uint8_t> key = tree.KeyOf(Entry{false, 10, {}});
  EXPECT_FALSE(tree.Root()->PositionByCondition(1, true, path, scLess, key.data()));
}

// A change is private to its session until applied; cancelling restores every entry, also
// after deletes that merged pages.
TEST(BTreeTest, SessionsAndRollback) {
  FakePageStore pm(kSmallPage, 40);
  TSDBPageKeyRef key_ref;
  TreeUnderTest tree(pm, key_ref, false);
  EntryMaker maker(5, false, 1000);
  for (int i = 0; i < 300; ++i) tree.Insert(maker.Next());
  pm.ApplyChanges(1);
  const std::vector<Entry> committed = tree.Contents();
  TreeUnderTest other(tree, 2);

  // Single deletes (most change one leaf only, without a merge): still private, and undone
  // by a cancel.
  for (int i = 0; i < 20; ++i) {
    const Entry victim = *tree.Pick(maker.Random());
    EXPECT_TRUE(tree.Delete(victim));
    other.Verify();
  }
  pm.CancelChanges(1);
  tree.ResetReference(committed);
  tree.Verify();

  for (int i = 0; i < 250; ++i) {
    const Entry victim = *tree.Pick(maker.Random());
    tree.Delete(victim);
  }
  for (int i = 0; i < 40; ++i) tree.Insert(maker.Next());
  tree.Verify();
  other.Verify();  // session 2 still sees the committed tree

  pm.CancelChanges(1);
  tree.ResetReference(committed);
  tree.Verify();

  for (int i = 0; i < 200; ++i) {
    const Entry victim = *tree.Pick(maker.Random());
    tree.Delete(victim);
  }
  pm.ApplyChanges(1);
  other.ResetReference(tree.Contents());
  other.Verify();
}

TEST(BTreeTest, MemoryPagesHoldATree) {
  TSDBMemoryPageManager pm;
  TSDBPageKeyRef key_ref;
  TreeUnderTest tree(pm, key_ref, false, 0);
  EntryMaker maker(11, false, 1 << 20);
  for (int i = 0; i < 3000; ++i) tree.Insert(maker.Next());
  EXPECT_EQ(tree.Verify(), 2);
  pm.ApplyChanges(0);
  while (const Entry* some = tree.Pick(maker.Random())) {
    const Entry victim = *some;
    tree.Delete(victim);
  }
  EXPECT_EQ(tree.Verify(), 1);
  pm.ApplyChanges(0);
  EXPECT_EQ(pm.PageCount, 1);  // only the root is left
}

// Builds trees page by page, for shapes that random runs rarely reach.
class HandBuiltTree {
 public:
  HandBuiltTree() : pm_(kSmallPage, 40), anchor_(&pm_, &key_ref_) {}

  // A leaf of `keys` (references 1, 2, ...) or a node over `children` with `keys` as their
  // separators (keys[0] is entry 0's key).
  int32_t Leaf(const std::vector<int32_t>& keys) { return Make(true, keys, {}); }
  int32_t Node(const std::vector<int32_t>& keys, const std::vector<int32_t>& children) {
    return Make(false, keys, children);
  }
  // Links the pages of one level, left to right; the first page made is the root.
  void Link(const std::vector<int32_t>& level) {
    for (size_t i = 0; i < level.size(); ++i) {
      auto page = anchor_.GetChildPage(1, level[i]);
      page->SetLeftSibling(i == 0 ? -1 : level[i - 1]);
      page->SetRightSibling(i + 1 == level.size() ? -1 : level[i + 1]);
      page->SetDirty(true);
    }
  }
  std::unique_ptr<TSDBBTreePage> Root() { return anchor_.GetChildPage(1, root_); }
  bool Find(int32_t key) {
    uint8_t k[4];
    StoreLE<int32_t>(k, key);
    TSDBKeyPath path;
    return Root()->FindKey(1, k, path, nullptr);
  }
  bool Delete(int32_t key) {
    uint8_t k[4];
    StoreLE<int32_t>(k, key);
    TSDBKeyPath path;
    return Root()->DeleteKey(1, k, path, nullptr);
  }
  void Check() {
    TSDBKeyPath path;
    Root()->CheckIntegrity(1, path);
  }
  int32_t RootEntryKey(int32_t i) { return LoadLE<int32_t>(Root()->GetEntryKey(i)); }

 private:
  int32_t Make(bool leaf, const std::vector<int32_t>& keys, const std::vector<int32_t>& children) {
    auto page = anchor_.AddChildPage(1);
    page->InitRoot();
    page->SetIsRoot(root_ == -1);
    page->SetIsLeaf(leaf);
    for (size_t i = 0; i < keys.size(); ++i) {
      uint8_t key[4], ref[4];
      StoreLE<int32_t>(key, keys[i]);
      if (leaf)
        StoreLE<uint16_t>(ref, static_cast<uint16_t>(i + 1));
      else
        StoreLE<int32_t>(ref, children[i]);
      page->SetEntryKey(static_cast<int32_t>(i), key);
      page->SetEntryRef(static_cast<int32_t>(i), ref);
    }
    page->SetEntryCount(static_cast<uint16_t>(keys.size()));
    if (root_ == -1) root_ = page->GetPageNo();
    return page->GetPageNo();
  }

  FakePageStore pm_;
  TSDBPageKeyRef key_ref_;
  TSDBBTreePage anchor_;
  int32_t root_ = -1;
};

// A node whose only child merges into the next node's first child passes the merged entries'
// smallest key up as the next subtree's separator (its own entry-0 key may be stale: here 50,
// above the 10 that moves).
TEST(BTreeTest, SeparatorAfterMergeIntoNextAdmitsTheMergedKeys) {
  HandBuiltTree t;
  const int32_t root = t.Node({0, 5, 55}, {1, 2, 3});  // children fixed below
  std::vector<int32_t> full_leaf;
  for (int32_t k = -20; k <= -10; ++k) full_leaf.push_back(k);  // 11 entries: cannot take more
  const int32_t la = t.Leaf(full_leaf);
  const int32_t l = t.Leaf({10, 20});
  const int32_t l2 = t.Leaf({60});
  const int32_t l3 = t.Leaf({80, 90});
  const int32_t a = t.Node({0}, {la});
  const int32_t n = t.Node({50}, {l});
  const int32_t m = t.Node({55, 80}, {l2, l3});
  {
    auto r = t.Root();
    uint8_t ref[4];
    for (int32_t i = 0; i < 3; ++i) {
      StoreLE<int32_t>(ref, std::vector<int32_t>{a, n, m}[static_cast<size_t>(i)]);
      r->SetEntryRef(i, ref);
    }
  }
  EXPECT_EQ(root, t.Root()->GetPageNo());
  t.Link({a, n, m});
  t.Link({la, l, l2, l3});
  t.Check();
  ASSERT_TRUE(t.Delete(20));  // L merges into L2; N, left empty, merges into A
  t.Check();
  EXPECT_TRUE(t.Find(10));
  EXPECT_TRUE(t.Find(60));
  EXPECT_EQ(t.RootEntryKey(1), 10);
}

// A root left with one child whose only entry leads further down collapses again: a root node
// never rests with a single entry, so no node below it is left without siblings.
TEST(BTreeTest, CollapseRootRepeats) {
  HandBuiltTree t;
  t.Node({0}, {0});
  const int32_t leaf = t.Leaf({5, 6});
  const int32_t inner = t.Node({0}, {leaf});
  {
    auto r = t.Root();
    uint8_t ref[4];
    StoreLE<int32_t>(ref, inner);
    r->SetEntryRef(0, ref);
    r->NodeController.CollapseRoot(1);
  }
  auto r = t.Root();
  EXPECT_TRUE(r->GetIsLeaf());
  EXPECT_TRUE(r->GetIsRoot());
  EXPECT_EQ(r->GetEntryCount(), 2);
  r.reset();
  EXPECT_TRUE(t.Find(6));
}

TEST(BTreeTest, EmptyNodeIsAnErrorNotChildMinusOne) {
  HandBuiltTree t;
  t.Node({}, {});
  EXPECT_EQ(testing::CodeOf([&] { t.Find(3); }), 20025);
  EXPECT_EQ(testing::CodeOf([&] { t.Check(); }), 20029);
}

TEST(BTreeTest, LeafRefusesNodeOperations) {
  FakePageStore pm(kSmallPage, 40);
  TSDBPageKeyRef key_ref;
  TreeUnderTest tree(pm, key_ref, false);
  TSDBKeyPath path;
  auto root = tree.Root();
  EXPECT_EQ(testing::CodeOf([&] { root->InsertChildEntry(1, nullptr, path, 3); }), 20020);
  EXPECT_EQ(testing::CodeOf([&] { root->DeleteChildEntry(1, path, true); }), 20024);
}

// Leaves of page numbers fill their data part exactly here (198 bytes = 33 entries of 6), so
// a full neighbour cannot take a single entry more.  A leaf emptied between two full
// neighbours must still leave the tree: an empty leaf has no first key for its separator.
TEST(BTreeTest, PageEmptiedBetweenExactlyFullNeighboursLeavesTheTree) {
  FakePageStore pm(256, 40);
  TSDBPageKeyRef key_ref;
  TreeUnderTest tree(pm, key_ref, false);
  ASSERT_EQ((pm.PageDataSize - 18) % 6, 0);
  auto insert = [&](int32_t from, int32_t to) {
    for (int32_t k = from; k <= to; ++k) tree.Insert(Entry{false, k, {}});
  };
  insert(0, 50);    // leaves [0..16] [17..33] [34..50]
  insert(-16, -1);  // the first leaf is full
  insert(51, 66);   // the last leaf is full
  {
    auto root = tree.Root();
    ASSERT_EQ(root->GetEntryCount(), 3);
    auto first = root->GetChildPage(1, root->GetChildPageNo(0));
    ASSERT_EQ(first->GetEntryCount(), first->MaxEntries());
  }
  for (int32_t k = 17; k <= 33; ++k) ASSERT_TRUE(tree.Delete(Entry{false, k, {}}));
  tree.Verify();
  EXPECT_EQ(tree.Root()->GetEntryCount(), 2);
  tree.Insert(Entry{false, 20, {}});
  EXPECT_TRUE(tree.Find(Entry{false, 20, {}}));
  tree.Verify();
}

// The stress program: SDB_BTREE_SEED and SDB_BTREE_OPS choose the run; it prints the result.
TEST(BTreeStress, FromEnvironment) {
  const char* seed_text = std::getenv("SDB_BTREE_SEED");
  const char* ops_text = std::getenv("SDB_BTREE_OPS");
  const uint32_t seed = seed_text ? static_cast<uint32_t>(std::strtoul(seed_text, nullptr, 10)) : 42;
  const int ops = ops_text ? std::atoi(ops_text) : 300;
  for (bool record_keys : {true, false}) {
    FakePageStore pm(kSmallPage, 40);
    const StressResult r = RunStress(pm, record_keys, seed, ops);
    std::printf("btree stress: keys=%s seed=%u operations=%d depth=%d integrity=%s\n",
                record_keys ? "record" : "page", seed, r.operations, r.max_depth,
                HasFailure() ? "FAILED" : "ok");
  }
}

}  // namespace
}  // namespace sdb
