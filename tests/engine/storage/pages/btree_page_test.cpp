// Labels: btree
#include "engine/storage/pages/btree_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/core/sdb_exception.h"
#include "tests/engine/engine_error_test_util.h"
#include "engine/storage/pages/memory_page_manager.h"
#include "tests/engine/storage/pages/fake_page_store.h"

namespace sdb {
namespace {

using testing::CodeOf;

// Keys of any size compared byte by byte.
class BytesKeyRef : public TSDBBTreeKeyRef {
 public:
  BytesKeyRef(int32_t key_size, uint16_t ref_size) {
    KeySize = key_size;
    FullKeySize = key_size;
    RefSize = ref_size;
    ColumnCount = 1;
  }
  int CompareKeys(const uint8_t* a, const uint8_t* b, bool, int32_t, const uint8_t*,
                  const uint8_t*) override {
    return CompareFullKeys(a, b);
  }
  int CompareFullKeys(const uint8_t* a, const uint8_t* b) override {
    // memcmp compares bytes as unsigned and promises just the sign of its result, so the next line
    // reduces it to -1, 0 or 1.
    const int c = std::memcmp(a, b, static_cast<size_t>(KeySize));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
};

// One leaf page of a tree over `pm`, fresh from AddChildPage + InitRoot.
struct Tree {
  Tree(TSDBPageManager& pm, int32_t key_size, uint16_t ref_size)
      : key(key_size, ref_size), anchor(&pm, &key) {}
  // Every call adds a separate page marked as root and leaf. Tests that need two pages call it
  // twice; the pages are not linked to each other.
  std::unique_ptr<TSDBBTreePage> NewRoot() {
    auto page = anchor.AddChildPage(1);
    page->InitRoot();
    return page;
  }
  // Must be declared before `anchor`, which is built with its address.
  BytesKeyRef key;
  TSDBBTreePage anchor;
};

// Fills entries [from, to) with keys whose bytes are the entry number.
void FillEntries(TSDBBTreePage& page, int from, int to) {
  // Buffers take their sizes from the page header, so the page must be initialised first. Entry 4
  // gets key bytes 0x04 and ref bytes 0x84, which lets a test see whether a ref moved along with
  // its key.
  std::vector<uint8_t> key(page.GetKeySize()), ref(page.GetRefSize());
  for (int i = from; i < to; ++i) {
    std::memset(key.data(), i, key.size());
    std::memset(ref.data(), 0x80 | i, ref.size());
    page.SetEntryKey(i, key.data());
    page.SetEntryRef(i, ref.data());
  }
  // The count becomes `to`, not the number written, so entries below `from` must have been filled
  // before.
  page.SetEntryCount(static_cast<uint16_t>(to));
}

// Reads the first byte of each key, which is enough to identify entries from FillEntries while
// their numbers stay below 256.
std::vector<int> KeysOf(const TSDBBTreePage& page) {
  std::vector<int> keys;
  for (int i = 0; i < page.GetEntryCount(); ++i) keys.push_back(page.GetEntryKey(i)[0]);
  return keys;
}

TEST(BTreePageTest, HeaderBytesAtTheirOffsets) {
  testing::FakePageStore disk(4096, 40);
  TSDBMemoryPageManager memory;
  for (TSDBPageManager* pm : {static_cast<TSDBPageManager*>(&disk),
                              static_cast<TSDBPageManager*>(&memory)}) {
    Tree tree(*pm, 9, 6);
    auto page = tree.NewRoot();
    // Four different bytes per number expose a wrong byte order or a swapped sibling: 0x01020304
    // must appear as 04 03 02 01.
    page->SetLeftSibling(0x01020304);
    page->SetRightSibling(0x11121314);
    page->SetEntryCount(0x2122);
    page->SetExtraHeaderSize(0);
    const uint8_t* b = page->Page->Buffer + pm->PageHeaderSize;  // the data part
    // Left sibling at bytes 2 to 5, right sibling at 6 to 9, key size 9 at byte 12, entry count
    // 0x2122 at 14, extra header size at 16.
    const uint8_t expected[18] = {1,    1,    0x04, 0x03, 0x02, 0x01, 0x14, 0x13, 0x12,
                                  0x11, 1,    0,    9,    0,    0x22, 0x21, 0,    0};
    EXPECT_EQ(0, std::memcmp(b, expected, 18)) << "header size " << pm->PageHeaderSize;
    page->SetEntryCount(2);
    // An entry takes 9 key bytes and 6 ref bytes, so entry 1 starts at 18 + 15 = 33 and its ref at
    // 42.
    EXPECT_EQ(page->GetEntry(1) - b, 18 + 15);
    EXPECT_EQ(page->GetEntryRef(1) - b, 18 + 15 + 9);
    const TSDBBTreePageHeader h = page->GetHeader();
    // The unary plus makes a plain temporary, so EXPECT_EQ does not bind a reference to the header
    // field itself.
    EXPECT_EQ(+h.LeftSibling, 0x01020304);
    EXPECT_EQ(+h.KeySize, 9);
    page->SetDirty(true);
  }
}

TEST(BTreePageTest, NewRootAndInit) {
  TSDBMemoryPageManager pm;
  Tree tree(pm, 5, 6);
  auto page = tree.NewRoot();
  EXPECT_TRUE(page->GetIsRoot());
  EXPECT_TRUE(page->GetIsLeaf());
  EXPECT_EQ(page->GetRootMark(), 1);
  EXPECT_EQ(page->GetLeftSibling(), -1);
  EXPECT_EQ(page->GetRightSibling(), -1);
  EXPECT_EQ(page->GetEntryCount(), 0);
  EXPECT_EQ(page->GetKeySize(), 5);
  EXPECT_EQ(page->GetHasRecordIDs(), 0);
  // A leaf entry is the key and its ref, 5 + 6. As a node entry it is 5 + 4, and with record ids
  // on, the ref comes back in addition: 5 + 6 + 4 = 15.
  EXPECT_EQ(page->GetEntrySize(), 11);
  page->SetIsLeaf(false);
  EXPECT_EQ(page->GetEntrySize(), 9);  // node entries carry a 4-byte child number
  page->SetHasRecordIDs(1);
  EXPECT_EQ(page->GetEntrySize(), 15);
  // Init clears the key size as well, so entries cannot be addressed properly until it is set
  // again.
  page->Init();
  EXPECT_FALSE(page->GetIsRoot());
  EXPECT_EQ(page->GetRootMark(), 0);
  EXPECT_EQ(page->GetKeySize(), 0);
  EXPECT_EQ(page->GetRightSibling(), -1);
}

struct CapacityCase {
  uint16_t header_size;  // 40: database file, 0: memory and temporary engines
  int32_t key_size;
  bool leaf;
  int32_t max_entries;
};

TEST(BTreePageTest, CapacityBoundaries) {
  // The limit is the page less its page header and the 18-byte header, divided by the entry size
  // and rounded down. First case: 4096 - 40 - 18 = 4038, and 4038 / 15 gives 269. In the last case
  // two entries of 2039 bytes fill 4078 bytes exactly.
  const CapacityCase cases[] = {
      {40, 9, true, 269},  {40, 9, false, 310}, {0, 9, true, 271},
      {0, 9, false, 313},  {40, 4, true, 403},  {0, 2033, true, 2},
  };
  for (const CapacityCase& c : cases) {
    testing::FakePageStore pm(4096, c.header_size);
    Tree tree(pm, c.key_size, 6);
    auto page = tree.NewRoot();
    page->SetIsLeaf(c.leaf);
    SCOPED_TRACE(::testing::Message() << c.header_size << "/" << c.key_size << "/" << c.leaf);
    EXPECT_EQ(page->MaxEntries(), c.max_entries);
    const int32_t e = page->GetEntrySize();
    const int32_t d = page->GetDataSize();

    // The predicates are driven by the count, so no entries are written. A page at its maximum has
    // no room but is not overfull; one more entry makes it overfull.
    page->SetEntryCount(static_cast<uint16_t>(c.max_entries - 1));
    EXPECT_TRUE(page->HasRoomForEntry());
    page->SetEntryCount(static_cast<uint16_t>(c.max_entries));
    EXPECT_FALSE(page->HasRoomForEntry());
    EXPECT_FALSE(page->IsOverfull());
    page->SetEntryCount(static_cast<uint16_t>(c.max_entries + 1));
    EXPECT_TRUE(page->IsOverfull());

    const int32_t half = (d - 18) / 2;
    // Rounds up to the first count whose entries reach half the space. With 4038 bytes, half is
    // 2019: 134 entries of 15 take 2010 and are underfull, 135 take 2025 and are not.
    const int32_t first_not_underfull = (half + e - 1) / e;
    page->SetEntryCount(static_cast<uint16_t>(first_not_underfull - 1));
    EXPECT_TRUE(page->IsUnderfull());
    page->SetEntryCount(static_cast<uint16_t>(first_not_underfull));
    EXPECT_FALSE(page->IsUnderfull());

    // Merging needs strictly less than the data size.
    auto other = tree.NewRoot();
    other->SetIsLeaf(c.leaf);
    // The -1 excludes an exact fit. With 2039-byte entries `fit` is 1 although a page holds 2, so
    // two pages of one entry each may not merge.
    const int32_t fit = (d - 18 - 1) / e;  // most entries with total * e + 18 < d
    page->SetEntryCount(1);
    other->SetEntryCount(static_cast<uint16_t>(fit - 1));
    EXPECT_TRUE(page->CanMergeInto(*other));
    other->SetEntryCount(static_cast<uint16_t>(fit));
    EXPECT_FALSE(page->CanMergeInto(*other));
    // The counts stood for entries that were never written, so both go back to zero before the
    // pages are released.
    page->SetEntryCount(0);
    other->SetEntryCount(0);
  }
}

TEST(BTreePageTest, EntryBlockMoves) {
  TSDBMemoryPageManager pm;
  Tree tree(pm, 3, 6);
  auto source = tree.NewRoot();
  FillEntries(*source, 0, 10);
  source->SetLeftSibling(77);
  source->SetRightSibling(88);

  auto copy = tree.NewRoot();
  // Flags opposite to those of the source, so the checks below can tell that the header was really
  // copied.
  copy->SetIsRoot(false);
  copy->SetIsLeaf(false);
  copy->CopyEntriesFrom(*source, 4, 3);
  EXPECT_EQ((std::vector<int>{4, 5, 6}), KeysOf(*copy));
  // The whole header came along.
  EXPECT_TRUE(copy->GetIsRoot());
  EXPECT_TRUE(copy->GetIsLeaf());
  EXPECT_EQ(copy->GetLeftSibling(), 77);
  EXPECT_EQ(copy->GetRightSibling(), 88);
  EXPECT_EQ(copy->GetRootMark(), 1);
  EXPECT_EQ(copy->GetEntryRef(0)[0], 0x84);

  // Appending and prepending take a start entry and a number of entries; prepending must shift
  // what is already there to make room.
  copy->AppendEntriesFrom(*source, 8, 2);
  EXPECT_EQ((std::vector<int>{4, 5, 6, 8, 9}), KeysOf(*copy));
  copy->PrependEntriesFrom(*source, 0, 3);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9}), KeysOf(*copy));
  // Entry 7 was entry 9 of the source, so ref byte 0x89 shows that refs moved with their keys
  // through both steps.
  EXPECT_EQ(copy->GetEntryRef(7)[5], 0x89);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), KeysOf(*source));

  // A node's child numbers.
  copy->SetIsLeaf(false);
  // Clearing the leaf flag changed the entry size from 3 + 6 to 3 + 4 bytes, so the entries copied
  // above no longer line up. The child number follows the key, at offset 3 of its entry.
  copy->SetChildPageNo(2, 123456);
  EXPECT_EQ(copy->GetChildPageNo(2), 123456);
  EXPECT_EQ(LoadLE<int32_t>(copy->GetEntry(2) + 3), 123456);
}

// Searching a page with long runs of equal keys: the first, last or any entry of the run (from
// `low` on), or the insertion point, exactly as a walk over the entries finds them.
TEST(BTreePageTest, BinarySearchOverRunsOfDuplicates) {
  TSDBMemoryPageManager pm;
  Tree tree(pm, 1, 6);
  auto page = tree.NewRoot();
  // Runs of 1, 2, 3, 40, 1 and 200 entries of keys 2, 4, 6, 8, 10, 12.
  std::vector<uint8_t> keys;
  // 247 entries in all: key 2 at index 0, 4 at 1 to 2, 6 at 3 to 5, 8 at 6 to 45, 10 at 46, 12 at
  // 47 to 246. Odd probes fall before, between and after the runs.
  const int runs[][2] = {{2, 1}, {4, 2}, {6, 3}, {8, 40}, {10, 1}, {12, 200}};
  for (const auto& run : runs) keys.insert(keys.end(), static_cast<size_t>(run[1]), run[0]);
  const uint8_t ref[6] = {};
  for (size_t i = 0; i < keys.size(); ++i) {
    page->SetEntryKey(static_cast<int32_t>(i), &keys[i]);
    page->SetEntryRef(static_cast<int32_t>(i), ref);
  }
  page->SetEntryCount(static_cast<uint16_t>(keys.size()));
  const int32_t count = static_cast<int32_t>(keys.size());
  TSDBBTreePageController& controller = page->Controller();
  // Starting points at the front, at a run's start, inside the long runs and on the lone 10. From
  // 7 on, the first 8 is expected at 7, not at 6.
  for (int32_t low : {0, 1, 7, 30, 46, 100}) {
    for (uint8_t probe = 1; probe <= 13; ++probe) {
      // The insertion point defaults to `count`, which is right for probe 13, greater than every
      // key.
      int32_t first = -1, last = -1, insert_at = count;
      // Entries before `low` do not exist for the search: probe 2 from `low` 1 is not found and
      // belongs at index 1, before the first 4.
      for (int32_t i = low; i < count; ++i) {
        if (keys[static_cast<size_t>(i)] == probe) {
          if (first < 0) first = i;
          last = i;
        }
        if (insert_at == count && keys[static_cast<size_t>(i)] > probe) insert_at = i;
      }
      for (TSDBSearchMode mode : {smFirst, smLast, smAny}) {
        TSDBSearchResult result = srEmpty;
        const int32_t at = controller.BinarySearch(true, 1, mode, result, low, nullptr, &probe);
        if (first < 0) {
          EXPECT_EQ(result, srNotFound) << int{probe} << " low " << low;
          EXPECT_EQ(at, insert_at) << int{probe} << " low " << low;
          continue;
        }
        ASSERT_EQ(result, srFound) << int{probe} << " low " << low;
        if (mode == smFirst) {
          EXPECT_EQ(at, first) << int{probe} << " low " << low;
        } else if (mode == smLast) {
          EXPECT_EQ(at, last) << int{probe} << " low " << low;
        }
        // For smAny this is the whole check: any entry of the run at or after `low` will do.
        EXPECT_EQ(keys[static_cast<size_t>(at)], probe);
        EXPECT_GE(at, low);
      }
    }
  }
  page->SetEntryCount(0);
}

TEST(BTreePageTest, OneEntryTooManyInAnEnlargedBuffer) {
  testing::FakePageStore pm(4096, 40);
  Tree tree(pm, 9, 6);
  auto page = tree.NewRoot();
  const int32_t max = page->MaxEntries();
  FillEntries(*page, 0, max);
  EXPECT_TRUE(page->LayoutFits());
  // The buffer must grow before entry `max` is written, as a normal page has no space for it.
  // Overfull is judged against the page size, while LayoutFits accepts the extra entry in the
  // larger buffer.
  page->ResizeBuffer(page->GetPageSize() + page->GetEntrySize());
  FillEntries(*page, max, max + 1);
  EXPECT_TRUE(page->IsOverfull());
  EXPECT_TRUE(page->LayoutFits());
  // Three too many need 272 * 15 + 18 = 4098 bytes, but the data part with its extra entry has
  // 4056 + 15 = 4071.
  page->SetEntryCount(static_cast<uint16_t>(max + 3));
  EXPECT_FALSE(page->LayoutFits());  // a damaged count is recognisable
  page->SetEntryCount(0);
}

TEST(BTreePageTest, PagesGoBackOnEveryPath) {
  testing::FakePageStore pm(4096, 40);
  Tree tree(pm, 9, 6);
  int32_t no;
  {
    auto page = tree.NewRoot();
    no = page->GetPageNo();
    // The page object holds one use of the page; leaving the block gives it back without an
    // explicit call.
    EXPECT_EQ(page->Page->UseCount, 1);
    EXPECT_EQ(PageHeaderType(page->Page->Buffer), ptTableIndex);
  }
  // Makes the page a clean one, which the lookups in CleanPages and the later read by session 2
  // depend on.
  pm.ApplyChanges(1);
  {
    auto page = tree.anchor.GetChildPage(1, no);
    EXPECT_TRUE(page->GetIsRoot());
    // A second object for the same number shares the page, so its use count rises to 2.
    // PutChildPage gives one use back early and clears the pointer.
    auto same = tree.anchor.GetChildPage(1, no);
    EXPECT_EQ(same->Page->UseCount, 2);
    TSDBBTreePage::PutChildPage(same);
    EXPECT_EQ(same, nullptr);
    EXPECT_EQ(page->Page->UseCount, 1);
  }
  EXPECT_EQ(pm.CleanPages().FindPage(no)->UseCount, 0);

  // A page of another type is refused and left unheld.
  pm.Put(50, 0, ptTableRecord);
  EXPECT_EQ(CodeOf([&] { tree.anchor.GetChildPage(1, 50); }), 20153);
  // The refused page had to be fetched to see its type; the error path must still give that use
  // back.
  EXPECT_EQ(pm.CleanPages().FindPage(50)->UseCount, 0);

  // The exception unwinds `page` while it is changed and dirty, so its use is returned before
  // CancelChanges runs.
  try {
    auto page = tree.anchor.GetChildPage(1, no);
    page->SetEntryCount(1);
    page->SetDirty(true);
    throw std::runtime_error("split failed");
  } catch (const std::runtime_error&) {
  }
  pm.CancelChanges(1);  // nothing held, the change is dropped
  auto page = tree.anchor.GetChildPage(2, no);
  // Zero, not the 1 set before the exception: session 2 sees the page as it was last applied.
  EXPECT_EQ(page->GetEntryCount(), 0);
  // The page is removed while still held, then released, then applied. The apply must be for
  // session 2, which made the removal, for the number to reach `pm.removed`.
  tree.anchor.RemovePageNo(2, no);
  TSDBBTreePage::PutChildPage(page);
  pm.ApplyChanges(2);
  EXPECT_EQ(std::vector<int32_t>{no}, pm.removed);
}

}  // namespace
}  // namespace sdb
