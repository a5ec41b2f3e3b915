/*
 * Keeps a B-tree that maps page numbers to a 16-bit fill value, and finds pages with room or
 * converts between record numbers and pages from it. A position is a key path whose last level
 * names a leaf and an entry; lookups fill the path, and the value accessors fetch the leaf again
 * through it. Additions and removals change the value in place, insert a missing entry, or delete
 * one that falls to zero. The two derived indexes supply CanAdd, which decides when a page counts
 * as full: by records in one, by size in the other. A root page number of -1 means that there is
 * no tree.
 */
#include "engine/storage/disk/btree_page_index.h"

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/btree_page_controller.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/pages/page_manager.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

namespace {

using PagePtr = std::unique_ptr<TSDBBTreePage>;

constexpr const char* kInvalidPosition = "Index error: invalid position";
constexpr const char* kIndexInvalidPageNo = "Index error: invalid page number";

// A leaf entry's key and reference as stored: the page number, then the 16-bit value.
struct EntryBytes {
  // Both numbers are stored little-endian, so the key has to be decoded before it is compared as a
  // number.
  uint8_t key[4];
  uint8_t value[2];
  EntryBytes(int32_t page_no, uint16_t v) {
    StoreLE<int32_t>(key, page_no);
    StoreLE<uint16_t>(value, v);
  }
};

}  // namespace

TSDBBTreePageIndex::TSDBBTreePageIndex(TSDBPageManager* page_manager)
    : page_manager_(page_manager) {}

TSDBBTreePageIndex::~TSDBBTreePageIndex() = default;

// --- Pages --------------------------------------------------------------------------------------

PagePtr TSDBBTreePageIndex::NewPage(int32_t session_id) {
  auto page = std::make_unique<TSDBBTreePage>(page_manager_, &key_ref_);
  page->Attach(TSDBPageGuard::Add(*page_manager_, session_id, ptTableIndex));
  page->Init();
  return page;
}

PagePtr TSDBBTreePageIndex::GetPage(int32_t session_id, int32_t page_no) {
  // The page object is handed the address of this index's key_ref_, so it must not outlive the
  // index.
  auto page = std::make_unique<TSDBBTreePage>(page_manager_, &key_ref_);
  page->Attach(TSDBPageGuard::Get(*page_manager_, session_id, page_no, ptTableIndex));
  // Run before the page is handed out, so that callers read entries from a page whose layout has
  // been checked.
  page->CheckLayout();
  return page;
}

void TSDBBTreePageIndex::PutPage(PagePtr& page) { TSDBBTreePage::PutChildPage(page); }

PagePtr TSDBBTreePageIndex::GetRoot(int32_t session_id, Err code, const char* text) {
  // Callers pass their own code and text, so the error tells which operation met an index without
  // a root.
  if (root_page_no_ == -1) SdbRaise(code, text);
  return GetPage(session_id, root_page_no_);
}

PagePtr TSDBBTreePageIndex::GetLeafAt(int32_t session_id, const TSDBKeyPath& path, Err code) {
  // Guards the Depth - 1 below: an empty path has no last level.
  if (path.Depth <= 0) SdbRaise(code, kInvalidPosition);
  const TSDBKeyPath::Level& level = path.At(path.Depth - 1);
  PagePtr leaf = GetPage(session_id, level.PageNo);
  // A path kept across changes, or built over damaged pages, may name no entry.
  if (!leaf->GetIsLeaf() || level.EntryNo < 0 || level.EntryNo >= leaf->GetEntryCount())
    SdbRaise(code, kInvalidPosition);
  return leaf;
}

// --- The tree as a whole ------------------------------------------------------------------------

void TSDBBTreePageIndex::CreateRoot(int32_t session_id) {
  PagePtr root = NewPage(session_id);
  root->InitRoot();
  root->SetDirty(true);
  // Read while the page is still held. The member is set after the page has been put back, so an
  // exception on the way leaves the former root number in place.
  const int32_t page_no = root->GetPageNo();
  PutPage(root);
  root_page_no_ = page_no;
}

void TSDBBTreePageIndex::Drop(int32_t session_id) {
  if (root_page_no_ == -1) return;
  PagePtr root = GetPage(session_id, root_page_no_);
  root->Drop(session_id, false);
  PutPage(root);
  // Reset last; from here on a second Drop or an Empty does nothing, while lookups raise their
  // no-root errors.
  root_page_no_ = -1;
}

void TSDBBTreePageIndex::LoadRootFromStream(TStream& stream, Err read_code) {
  uint8_t bytes[4];
  ReadStreamChecked(bytes, 4, stream, read_code);
  // The number is taken as it stands, and -1 comes back as an index without a tree. A wrong number
  // shows up when the root is next fetched.
  root_page_no_ = LoadLE<int32_t>(bytes);
}

void TSDBBTreePageIndex::SaveRootToStream(TStream& stream, Err write_code) const {
  uint8_t bytes[4];
  StoreLE<int32_t>(bytes, root_page_no_);
  WriteStreamChecked(bytes, 4, stream, write_code);
}

void TSDBBTreePageIndex::Empty(int32_t session_id) {
  if (root_page_no_ == -1) return;
  PagePtr root = GetPage(session_id, root_page_no_);
  // Passes true where Drop passes false, and goes on using the root page afterwards. The root
  // number does not change, so one saved earlier with SaveRootToStream stays valid.
  root->Drop(session_id, true);
  root->InitRoot();
  root->SetDirty(true);
  PutPage(root);
}

// --- Positions ----------------------------------------------------------------------------------

bool TSDBBTreePageIndex::First(int32_t session_id, TSDBKeyPath& path) {
  PagePtr root = GetRoot(session_id, Err::kPageIndexFirstNoRoot, kIndexInvalidPageNo);
  // The caller's path may still hold levels from an earlier position, so it is emptied before the
  // descent fills it.
  path.Clear();
  const bool found = root->First(session_id, path);
  PutPage(root);
  return found;
}

bool TSDBBTreePageIndex::Last(int32_t session_id, TSDBKeyPath& path) {
  PagePtr root = GetRoot(session_id, Err::kPageIndexLastNoRoot, kIndexInvalidPageNo);
  path.Clear();
  const bool found = root->Last(session_id, path);
  PutPage(root);
  return found;
}

bool TSDBBTreePageIndex::Next(int32_t session_id, TSDBKeyPath& path) {
  return StepKeyPath(*page_manager_, key_ref_, session_id, path, true,
                     Err::kPageIndexNextEmptyPath, Err::kPageIndexNextNoSibling);
}

bool TSDBBTreePageIndex::Prior(int32_t session_id, TSDBKeyPath& path) {
  return StepKeyPath(*page_manager_, key_ref_, session_id, path, false,
                     Err::kPageIndexPriorEmptyPath, Err::kPageIndexPriorNoSibling);
}

bool TSDBBTreePageIndex::Step(int32_t session_id, TSDBKeyPath& path, bool forward,
                              int32_t& page_no) {
  // On entry page_no must be the key of the entry the path stands on, since the order test
  // compares against it. When there is no further entry the function returns false and leaves
  // page_no alone. Going forward from 12, a step to 15 is fine, while 12 or 9 raises.
  const int32_t from = page_no;
  if (!(forward ? Next(session_id, path) : Prior(session_id, path))) return false;
  page_no = GetKey(session_id, path);
  // Page numbers are unique and ordered: a step that does not move the right way comes from
  // damaged links, and following them could go round for ever.
  if (forward ? page_no <= from : page_no >= from) {
    const TSDBKeyPath::Level& leaf = path.At(path.Depth - 1);
    SdbRaiseFmt(Err::kPageIndexOutOfOrder, "Index integrity violated. PageNo=%d EntryNo=%d",
                {leaf.PageNo, leaf.EntryNo});
  }
  return true;
}

bool TSDBBTreePageIndex::Find(int32_t session_id, int32_t page_no, TSDBKeyPath& path) {
  PagePtr root = GetRoot(session_id, Err::kPageIndexFindNoRoot, kIndexInvalidPageNo);
  // The 0 is a filler: the search is given the key bytes alone.
  const EntryBytes entry(page_no, 0);
  path.Clear();
  const bool found = root->PositionByCondition(session_id, true, path, scEqual, entry.key);
  PutPage(root);
  // Reads the key back, so true means an entry for exactly this page. The test of found must come
  // first, because GetKey raises on a path that names no entry.
  return found && GetKey(session_id, path) == page_no;
}

int32_t TSDBBTreePageIndex::GetKey(int32_t session_id, const TSDBKeyPath& path) {
  PagePtr leaf = GetLeafAt(session_id, path, Err::kPageIndexKeyEmptyPath);
  const int32_t page_no = LoadLE<int32_t>(leaf->GetEntryKey(path.At(path.Depth - 1).EntryNo));
  PutPage(leaf);
  return page_no;
}

uint16_t TSDBBTreePageIndex::GetValue(int32_t session_id, const TSDBKeyPath& path) {
  PagePtr leaf = GetLeafAt(session_id, path, Err::kPageIndexValueEmptyPath);
  const uint16_t value = LoadLE<uint16_t>(leaf->GetEntryRef(path.At(path.Depth - 1).EntryNo));
  PutPage(leaf);
  return value;
}

void TSDBBTreePageIndex::SetValue(int32_t session_id, const TSDBKeyPath& path, uint16_t value) {
  PagePtr leaf = GetLeafAt(session_id, path, Err::kPageIndexSetValueEmptyPath);
  StoreLE<uint16_t>(leaf->GetEntryRef(path.At(path.Depth - 1).EntryNo), value);
  // The value is overwritten inside the page buffer, so the page has to be marked as changed. Its
  // size is fixed, so no entry moves and the path stays usable.
  leaf->SetDirty(true);
  PutPage(leaf);
}

// --- Room and values ----------------------------------------------------------------------------

bool TSDBBTreePageIndex::FindRoomInLeaf(int32_t session_id, int32_t leaf_page_no,
                                        bool backwards, int32_t delta, int32_t& page_no) {
  PagePtr leaf = GetPage(session_id, leaf_page_no);
  // A page that is not a leaf counts as having no entries, so the search ends with "no room"
  // instead of reading inner entries as fill values.
  const int32_t count = leaf->GetIsLeaf() ? leaf->GetEntryCount() : 0;
  for (int32_t step = 0; step < count; ++step) {
    // With five entries, backwards visits 4, 3, 2, 1, 0. The first entry that passes CanAdd wins,
    // not the one with the most room.
    const int32_t i = backwards ? count - 1 - step : step;
    if (CanAdd(LoadLE<uint16_t>(leaf->GetEntryRef(i)), delta)) {
      page_no = LoadLE<int32_t>(leaf->GetEntryKey(i));
      PutPage(leaf);
      return true;
    }
  }
  PutPage(leaf);
  return false;
}

bool TSDBBTreePageIndex::FindPageWithRoom(int32_t session_id, int32_t delta, int32_t& page_no) {
  // The entries of one leaf are the ones a path steps over from the leaf's last (first) entry
  // for the leaf's entry count: the leaf is read once instead of once per step.
  TSDBKeyPath path;
  // Only the last and the first leaf are examined, the last one from its end. False therefore does
  // not prove that no page in the tree has room, just that these two leaves offer none. An empty
  // tree also answers false.
  if (!Last(session_id, path)) return false;
  const int32_t last_leaf = path.At(path.Depth - 1).PageNo;
  if (FindRoomInLeaf(session_id, last_leaf, true, delta, page_no)) return true;
  if (!First(session_id, path)) return false;
  const int32_t first_leaf = path.At(path.Depth - 1).PageNo;
  // When the tree has a single leaf, it has just been searched and is not read again.
  return first_leaf != last_leaf && FindRoomInLeaf(session_id, first_leaf, false, delta, page_no);
}

void TSDBBTreePageIndex::AddItem(int32_t session_id, int32_t delta, int32_t page_no) {
  if (root_page_no_ == -1) SdbRaise(Err::kAddItemNoRoot);
  TSDBKeyPath path;
  if (!Find(session_id, page_no, path)) {
    // A new entry starts from 0: its delta must pass the same test as any other addition.
    if (delta < 0 || delta > UINT16_MAX || !CanAdd(0, delta)) SdbRaise(Err::kPageIndexPageFull);
    const EntryBytes entry(page_no, static_cast<uint16_t>(delta));
    PagePtr root = GetPage(session_id, root_page_no_);
    TSDBKeyPath insert_path;
    // The root number is not updated after the insertion, so the index relies on InsertKey keeping
    // the root on the same page even when the tree grows. DeleteKey in RemoveItem is relied on in
    // the same way.
    root->InsertKey(session_id, entry.key, insert_path, entry.value);
    PutPage(root);
    return;
  }
  const uint16_t value = GetValue(session_id, path);
  // The 16-bit test is needed beside CanAdd, because the record index ignores delta there. A value
  // of 10 with a delta of 65530 makes 65540, which the cast below would wrap to 4.
  if (delta < 0 || value + delta > UINT16_MAX || !CanAdd(value, delta))
    SdbRaise(Err::kPageIndexPageFull);
  SetValue(session_id, path, static_cast<uint16_t>(value + delta));
}

void TSDBBTreePageIndex::RemoveItem(int32_t session_id, int32_t delta, int32_t page_no) {
  if (root_page_no_ == -1) SdbRaise(Err::kRemoveItemNoRoot);
  TSDBKeyPath path;
  if (!Find(session_id, page_no, path)) SdbRaise(Err::kRemoveItemNotIndexed);
  const uint16_t value = GetValue(session_id, path);
  // An entry can stand at 0 after AddItem was called with a delta of 0. Removing from it raises,
  // even for a delta of 0.
  if (value == 0) SdbRaise(Err::kRemoveItemPageEmpty);
  // Taking more than the value would wrap it to tens of thousands: the page would never be
  // offered again and record numbering through the index would go wrong.
  if (delta < 0 || delta > value)
    SdbRaiseFmt(Err::kPageIndexRemoveUnderflow, "Index error: page %d holds %d, cannot remove %d",
                {page_no, static_cast<int32_t>(value), delta});
  // A value of 5 less 2 is stored as 3; less 5 it leaves nothing, and the entry is deleted, so the
  // page is no longer part of the index.
  const auto rest = static_cast<uint16_t>(value - delta);
  if (rest != 0) {
    SetValue(session_id, path, rest);
    return;
  }
  // DeleteKey is given the reference bytes along with the key, so the entry must carry the value
  // still stored in the leaf, not the remainder.
  const EntryBytes entry(page_no, value);
  PagePtr root = GetPage(session_id, root_page_no_);
  TSDBKeyPath delete_path;
  const bool deleted = root->DeleteKey(session_id, entry.key, delete_path, entry.value);
  PutPage(root);
  // Raised after the root has been put back, so the error does not leave the page held.
  if (!deleted) SdbRaise(Err::kRemoveItemNotIndexed);
}

// --- Record page index --------------------------------------------------------------------------

bool TSDBBTreeRecordPageIndex::CanAdd(uint16_t value, int32_t) const {
  // The delta is ignored: a page takes another record as long as it is below the limit. With a
  // limit of 10, a page holding 9 is offered and one holding 10 is not.
  return value < MaxRecordsPerPage;
}

bool TSDBBTreeRecordPageIndex::FirstPage(int32_t session_id, int32_t& page_no) {
  TSDBKeyPath path;
  if (!First(session_id, path)) return false;
  page_no = GetKey(session_id, path);
  return true;
}

bool TSDBBTreeRecordPageIndex::LastPage(int32_t session_id, int32_t& page_no) {
  TSDBKeyPath path;
  if (!Last(session_id, path)) return false;
  page_no = GetKey(session_id, path);
  return true;
}

bool TSDBBTreeRecordPageIndex::NextPage(int32_t session_id, int32_t page_no, int32_t& other) {
  TSDBKeyPath path;
  if (!Find(session_id, page_no, path)) SdbRaise(Err::kNextPageNotIndexed);
  // Step overwrites its argument, so it works on a copy, and the caller's output is written only
  // when there is a next page.
  int32_t key = page_no;
  if (!Step(session_id, path, true, key)) return false;
  other = key;
  return true;
}

int32_t TSDBBTreeRecordPageIndex::NextPages(int32_t session_id, int32_t page_no,
                                            int32_t* pages, int32_t count) {
  // Returns before the lookup, so a page that is not indexed raises no error when nothing was
  // asked for.
  if (count <= 0) return 0;
  TSDBKeyPath path;
  if (!Find(session_id, page_no, path)) SdbRaise(Err::kNextPageNotIndexed);
  int32_t found = 0;
  // The room in the array is tested before stepping, so nothing is written past count. One lookup
  // serves the whole run, where repeated NextPage calls would search from the root each time.
  // Fewer than count pages are returned when the index ends first.
  for (int32_t key = page_no; found < count && Step(session_id, path, true, key);)
    pages[found++] = key;
  return found;
}

bool TSDBBTreeRecordPageIndex::PriorPage(int32_t session_id, int32_t page_no, int32_t& other) {
  TSDBKeyPath path;
  if (!Find(session_id, page_no, path)) SdbRaise(Err::kPriorPageNotIndexed);
  int32_t key = page_no;
  if (!Step(session_id, path, false, key)) return false;
  other = key;
  return true;
}

void TSDBBTreeRecordPageIndex::FindPageByRecNo(int32_t session_id, int32_t& page_no,
                                               int32_t& offset, int64_t rec_no) {
  // Record numbers start at 0. A negative one skips the walk and ends in the same error as one
  // beyond the last record.
  if (rec_no >= 0) {
    TSDBKeyPath path;
    bool at_entry = First(session_id, path);
    // The 0 is never used as a key: without a first entry the loop does not run.
    int32_t key = at_entry ? GetKey(session_id, path) : 0;
    int64_t before = 0;  // records on the pages before the current entry
    while (at_entry) {
      const uint16_t value = GetValue(session_id, path);
      // Walks the entries in page order with a running total. With values 3, 5 and 2, record 6 is
      // not below 3 but is below 8, so it lies on the second page at offset 3. The cost grows with
      // the number of pages before the target.
      if (rec_no < before + value) {
        page_no = key;
        offset = static_cast<int32_t>(rec_no - before);
        return;
      }
      before += value;
      at_entry = Step(session_id, path, true, key);
    }
  }
  SdbRaise(Err::kPageRecNoBeyondCount);
}

int64_t TSDBBTreeRecordPageIndex::GetRecordsBefore(int32_t session_id, int32_t page_no,
                                                   int64_t add) {
  TSDBKeyPath path;
  if (!Find(session_id, page_no, path)) SdbRaise(Err::kRecordsBeforeNotIndexed);
  // Starts from add and sums the values of the pages before page_no, whose own records are not
  // counted. Given a record's offset as add, this reverses FindPageByRecNo: with values 3, 5 and
  // 2, the second page and offset 3 give 6.
  int64_t count = add;
  int32_t key = page_no;
  while (Step(session_id, path, false, key)) count += GetValue(session_id, path);
  return count;
}

// --- Large-value page index ---------------------------------------------------------------------

bool TSDBBTreeBlobPageIndex::CanAdd(uint16_t value, int32_t delta) const {
  // Here the value is a size, so delta counts. The sum is formed in 64 bits so that a large delta
  // cannot overflow, and it must stay strictly below the bound: with a PageDataSize of 4000, a
  // value of 3000 accepts 997 more but not 998.
  return static_cast<int64_t>(value) + delta < PageManager()->PageDataSize - 2;
}

}  // namespace sdb
