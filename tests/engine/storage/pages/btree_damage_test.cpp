// Labels: btree
// Index pages come from a file and may be damaged: a tree operation on a damaged page fails
// with an index error; it never reads or writes outside a page, nor follows links forever.
#include <gtest/gtest.h>

#include <functional>

#include "engine/storage/pages/btree_page.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/storage/pages/btree_harness.h"
#include "tests/engine/storage/pages/fake_page_store.h"

namespace sdb {
namespace {

using testing::CodeOf;
using testing::Entry;
using testing::FakePageStore;
using testing::TreeUnderTest;

Entry Key(int32_t k) { return Entry{false, k, {}}; }

// Twenty page numbers in 128-byte pages: a root node over four or so leaves.
class DamagedTreeTest : public ::testing::Test {
 protected:
  DamagedTreeTest() : pm_(128, 40), tree_(pm_, key_ref_, false) {
    for (int32_t k = 0; k < 20; ++k) tree_.Insert(Key(k * 2));
    auto root = tree_.Root();
    EXPECT_FALSE(root->GetIsLeaf());
    EXPECT_GE(root->GetEntryCount(), 3);
    root_no_ = root->GetPageNo();
    root.reset();
    pm_.ApplyChanges(1);
  }

  // Changes one page through `damage`, as a damaged file would show it.
  void Damage(int32_t page_no, const std::function<void(TSDBBTreePage&)>& damage) {
    auto page = tree_.Root()->GetChildPage(1, page_no);
    damage(*page);
    page->SetDirty(true);
  }
  int32_t Child(int32_t i) { return tree_.Root()->GetChildPageNo(i); }
  int32_t Separator(int32_t i) { return LoadLE<int32_t>(tree_.Root()->GetEntryKey(i)); }

  FakePageStore pm_;
  TSDBPageKeyRef key_ref_;
  TreeUnderTest tree_;
  int32_t root_no_ = -1;
};

TEST_F(DamagedTreeTest, HeaderSizesBeyondThePage) {
  struct Case {
    const char* what;
    bool root;
    std::function<void(TSDBBTreePage&)> damage;
    int code;
  } cases[] = {
      {"leaf entry count", false, [](TSDBBTreePage& p) { p.SetEntryCount(60000); }, 20028},
      {"leaf extra header", false, [](TSDBBTreePage& p) { p.SetExtraHeaderSize(65000); }, 20028},
      {"leaf key size", false, [](TSDBBTreePage& p) { p.SetKeySize(200); }, 20028},
      {"leaf record ids", false, [](TSDBBTreePage& p) { p.SetHasRecordIDs(1); p.SetEntryCount(8); },
       20028},
      {"root key size", true, [](TSDBBTreePage& p) { p.SetKeySize(2); }, 20029},
      {"root entry count", true, [](TSDBBTreePage& p) { p.SetEntryCount(5000); }, 20029},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pm_.CancelChanges(1);
    Damage(c.root ? root_no_ : Child(0), c.damage);
    EXPECT_EQ(CodeOf([&] { tree_.Find(Key(2)); }), c.code);
    EXPECT_EQ(CodeOf([&] { tree_.Insert(Key(1)); }), c.code);
  }
}

// First and last child entries that lead back to the root: walks down the edges of the tree
// and dropping it end with an error instead of running forever.
TEST_F(DamagedTreeTest, ChildLeadingBackUp) {
  Damage(root_no_, [&](TSDBBTreePage& p) {
    p.SetChildPageNo(0, root_no_);
    p.SetChildPageNo(p.GetEntryCount() - 1, root_no_);
  });
  uint8_t key[4], ref[2];
  EXPECT_EQ(CodeOf([&] { tree_.Root()->GetFirstKey(1, key); }), 20051);
  EXPECT_EQ(CodeOf([&] { tree_.Root()->GetLastEntry(1, key, ref); }), 20051);
  EXPECT_EQ(CodeOf([&] { tree_.Root()->Drop(1, true); }), 20051);
  EXPECT_EQ(CodeOf([&] { tree_.Find(Key(0)); }), 20051);
}

// A leaf whose left link names a node: merging would move entries of one size into a page of
// another.
TEST_F(DamagedTreeTest, SiblingOfAnotherKind) {
  const int32_t leaf = Child(1);
  const int32_t from = Separator(1), to = Separator(2);
  Damage(leaf, [&](TSDBBTreePage& p) { p.SetLeftSibling(root_no_); });
  int code = 0;
  for (int32_t k = from; k < to && code == 0; k += 2)
    code = CodeOf([&] { tree_.Delete(Key(k)); });
  EXPECT_EQ(code, 20033);
}

// A root that lost its root mark splits as a page below a parent it does not have.
TEST(DamagedRootTest, RootWithoutItsMark) {
  FakePageStore pm(128, 40);
  TSDBPageKeyRef key_ref;
  TreeUnderTest tree(pm, key_ref, false);
  tree.Root()->SetIsRoot(false);
  int code = 0;
  for (int32_t k = 0; k < 20 && code == 0; ++k) code = CodeOf([&] { tree.Insert(Key(k)); });
  EXPECT_EQ(code, 20051);
}

// Entries start behind the extra header a stored page names.  Room for another entry was
// once counted from the 18-byte header alone: an insert into a leaf with a 45-byte extra
// header then wrote past its buffer.  A page whose extra header leaves room for fewer than two
// entries is refused; one that leaves room for a few works as a smaller page.
TEST(DamagedRootTest, ExtraHeaderNarrowsThePage) {
  struct Case {
    uint16_t extra;
    int code;
  } cases[] = {{45, 0}, {58, 0}, {77, 20028}, {65000, 20028}};  // 88 data bytes, 6 per entry
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    FakePageStore pm(128, 40);
    TSDBPageKeyRef key_ref;
    TreeUnderTest tree(pm, key_ref, false);
    tree.Root()->SetExtraHeaderSize(c.extra);
    int code = 0;
    for (int32_t k = 0; k < 40 && code == 0; ++k) code = CodeOf([&] { tree.Insert(Key(k * 3)); });
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      for (int32_t k = 0; k < 40; ++k) EXPECT_TRUE(tree.Find(Key(k * 3))) << k;
      tree.Verify();
    }
  }
}

}  // namespace
}  // namespace sdb
