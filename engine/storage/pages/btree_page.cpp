/*
 * Reads and edits the stored bytes of one B-tree page, fetches further pages of the same tree, and
 * moves a key path from one leaf entry to the next. Objects made for other pages borrow this one's
 * page manager and key reference, and each holds its page through a guard until PutChildPage or
 * destruction. Entry positions are calculated from sizes stored in the page itself, so
 * GetChildPage checks the layout before handing a page out. The whole-page edits neither test for
 * room nor mark the page dirty; both are left to the caller.
 */
#include "engine/storage/pages/btree_page.h"

#include <cstring>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

TSDBBTreePage::TSDBBTreePage(TSDBPageManager* page_manager, TSDBBTreeKeyRef* key_ref)
    : KeyRef(key_ref), PageManager(page_manager) {}

TSDBBTreePage::~TSDBBTreePage() = default;  // guard_ gives the page back

// Page is only a shortcut to what guard_ holds, so the two must change together.
void TSDBBTreePage::Attach(TSDBPageGuard guard) {
  guard_ = std::move(guard);
  Page = guard_.get();
}

std::unique_ptr<TSDBBTreePage> TSDBBTreePage::AddChildPage(int32_t session_id) const {
  auto child = std::make_unique<TSDBBTreePage>(PageManager, KeyRef);
  child->Attach(TSDBPageGuard::Add(*PageManager, session_id, ptTableIndex));
  // Init leaves KeySize at 0 and the leaf flag clear, so the caller must set them, or copy another
  // page's header, before addressing entries.
  child->Init();
  return child;
}

std::unique_ptr<TSDBBTreePage> TSDBBTreePage::GetChildPage(int32_t session_id,
                                                           int32_t page_no) const {
  auto child = std::make_unique<TSDBBTreePage>(PageManager, KeyRef);
  child->Attach(TSDBPageGuard::Get(*PageManager, session_id, page_no, ptTableIndex));
  // If the check raises, unwinding destroys child and its guard gives the page back.
  child->CheckLayout();
  return child;
}

// The caller's pointer is emptied before Release runs, so even if Release raises, the object is
// freed and the caller cannot use or return the page again. A null pointer is accepted.
void TSDBBTreePage::PutChildPage(std::unique_ptr<TSDBBTreePage>& page) {
  if (page == nullptr) return;
  std::unique_ptr<TSDBBTreePage> owned = std::move(page);
  owned->Page = nullptr;
  owned->guard_.Release();
}

void TSDBBTreePage::InsertChildEntry(int32_t session_id, const uint8_t* key, TSDBKeyPath& path,
                                     int32_t child_page_no) {
  if (GetIsLeaf()) SdbRaise(Err::kInsertChildOnLeaf);
  NodeController.InsertChildEntry(session_id, key, path, child_page_no);
}

void TSDBBTreePage::DeleteChildEntry(int32_t session_id, TSDBKeyPath& path,
                                     bool merged_into_prior, const uint8_t* merged_first_key) {
  if (GetIsLeaf()) SdbRaise(Err::kDeleteChildOnLeaf);
  NodeController.DeleteChildEntry(session_id, path, merged_into_prior, merged_first_key);
}

void TSDBBTreePage::RemovePageNo(int32_t session_id, int32_t page_no) const {
  PageManager->RemovePage(session_id, page_no);
}

TSDBBTreePageHeader TSDBBTreePage::GetHeader() const {
  TSDBBTreePageHeader h;
  h.IsRoot = Data()[0];
  h.IsLeaf = Data()[1];
  h.LeftSibling = GetLeftSibling();
  h.RightSibling = GetRightSibling();
  h.RootMark = GetRootMark();
  h.HasRecordIDs = GetHasRecordIDs();
  h.KeySize = GetKeySize();
  h.EntryCount = GetEntryCount();
  h.ExtraHeaderSize = GetExtraHeaderSize();
  return h;
}

void TSDBBTreePage::SetEntryKey(int32_t i, const uint8_t* key) {
  std::memcpy(GetEntryKey(i), key, GetKeySize());
}

void TSDBBTreePage::SetEntryRef(int32_t i, const uint8_t* ref) {
  std::memcpy(GetEntryRef(i), ref, static_cast<size_t>(GetRefSize()));
}

// With 6-byte entries, no extra header and D = 100, a 13th entry fits (13 * 6 + 18 = 96) but a
// 14th does not (102).
bool TSDBBTreePage::HasRoomForEntry() const {
  return (GetEntryCount() + 1) * GetEntrySize() + GetEntriesOffset() <= GetDataSize();
}

bool TSDBBTreePage::IsOverfull() const {
  return GetEntryCount() * GetEntrySize() + GetEntriesOffset() > GetDataSize();
}

// With 6-byte entries and D = 100, half of the entry space is 41 bytes: six entries (36) are
// underfull, seven (42) are not.
bool TSDBBTreePage::IsUnderfull() const {
  return GetEntryCount() * GetEntrySize() < (GetDataSize() - GetEntriesOffset()) / 2;
}

// The comparison is strict, so a merge that would exactly fill the other page is refused: 13
// entries of 6 bytes need 96 bytes and do not merge at D = 96. The entry size is this page's, so
// both pages must share one.
bool TSDBBTreePage::CanMergeInto(const TSDBBTreePage& other) const {
  return (GetEntryCount() + other.GetEntryCount()) * GetEntrySize() + other.GetEntriesOffset() <
         other.GetDataSize();
}

int32_t TSDBBTreePage::MaxEntries() const {
  return (GetDataSize() - GetEntriesOffset()) / GetEntrySize();
}

bool TSDBBTreePage::LayoutFits() const {
  const int32_t entry_size = GetEntrySize();
  if (GetKeySize() != KeyRef->KeySize || entry_size <= 0) return false;
  // Splits halve a page: one that holds fewer than two entries at rest could not be split.
  if (GetEntriesOffset() + 2 * entry_size > GetDataSize()) return false;
  // The end is measured from the start of the buffer, page header included, to compare with the
  // page and block sizes. It is 64-bit because a damaged count times a large entry size can exceed
  // 32 bits.
  const int64_t end = static_cast<int64_t>(Page->GetHeaderSize()) + GetEntriesOffset() +
                      static_cast<int64_t>(GetEntryCount()) * entry_size;
  if (end <= Page->GetPageSize()) return true;
  // Only a page enlarged for one entry too many (and split before it goes back) has more.
  return Page->OwnsBuffer && end <= MemoryManager().GetMemSize(Page->Buffer);
}

void TSDBBTreePage::CheckLayout() const {
  if (LayoutFits()) return;
  SdbRaiseFmt(GetIsLeaf() ? Err::kLeafIntegrity : Err::kNodeIntegrity,
              "Index integrity violated. PageNo=%d EntryNo=%d",
              {GetPageNo(), static_cast<int32_t>(GetEntryCount())});
}

void TSDBBTreePage::Init() {
  // Only the header is cleared; old entry bytes remain but EntryCount 0 hides them. The siblings
  // need -1 because 0 would be taken for a page number.
  std::memset(Data(), 0, kHeaderSize);
  SetLeftSibling(-1);
  SetRightSibling(-1);
}

void TSDBBTreePage::InitRoot() {
  // Init must come first, as it zeroes the fields set below. Without the KeySize, LayoutFits would
  // reject the page.
  Init();
  SetIsRoot(true);
  SetIsLeaf(true);
  SetRootMark(1);
  SetKeySize(static_cast<uint16_t>(KeyRef->KeySize));
}

void TSDBBTreePage::CopyEntriesFrom(const TSDBBTreePage& source, int32_t first, int32_t count) {
  // The header goes first because GetEntry(0) below depends on this page's own header fields. The
  // root flag and sibling links come along too, so the caller must correct them where the pages
  // differ.
  std::memcpy(Data(), source.Data(), static_cast<size_t>(source.GetEntriesOffset()));
  const int32_t size = GetEntrySize();
  MoveMemoryBlock(source.GetEntry(first), GetEntry(0), static_cast<size_t>(count * size));
  SetEntryCount(static_cast<uint16_t>(count));
}

// This page keeps its header apart from EntryCount. The source is not changed, so a caller moving
// entries must lower the source's count or remove that page itself.
void TSDBBTreePage::AppendEntriesFrom(const TSDBBTreePage& source, int32_t first,
                                      int32_t count) {
  const int32_t size = GetEntrySize();
  const int32_t have = GetEntryCount();
  MoveMemoryBlock(source.GetEntry(first), GetEntry(have), static_cast<size_t>(count * size));
  SetEntryCount(static_cast<uint16_t>(have + count));
}

void TSDBBTreePage::PrependEntriesFrom(const TSDBBTreePage& source, int32_t first,
                                       int32_t count) {
  const int32_t size = GetEntrySize();
  const int32_t have = GetEntryCount();
  // The old entries must move before the new ones overwrite their place. With five 6-byte entries
  // and count 2, 30 bytes move from offset 18 to 30, then the two new entries fill 18 to 29.
  MoveMemoryBlock(GetEntry(0), GetEntry(count), static_cast<size_t>(have * size));
  MoveMemoryBlock(source.GetEntry(first), GetEntry(0), static_cast<size_t>(count * size));
  SetEntryCount(static_cast<uint16_t>(have + count));
}

// The climb relies on the entry numbers and counts kept in the path and reads no pages, so the
// path must match the current tree. Example: at root entry 0 of 2 and leaf entry 4 of 5, a forward
// step finds the leaf exhausted, moves the root level to entry 1 and takes the leaf's right
// sibling at entry 0.
bool StepKeyPath(TSDBPageManager& page_manager, TSDBBTreeKeyRef& key_ref, int32_t session_id,
                 TSDBKeyPath& path, bool forward, Err empty_path, Err no_sibling) {
  if (path.Depth <= 0) SdbRaise(empty_path, "Index error: invalid position");
  int32_t level = path.Depth - 1;
  if (forward) {
    while (level >= 0 && path.At(level).EntryNo >= path.At(level).EntryCount - 1) --level;
  } else {
    while (level >= 0 && path.At(level).EntryNo <= 0) --level;
  }
  // Every level is at its end, so this was the last (or first) entry of the tree.
  if (level < 0) return false;
  if (level == path.Depth - 1) {
    // A step inside the leaf reads no page and cannot fail: the path moves in place.
    path.At(level).EntryNo += forward ? 1 : -1;
    return true;
  }
  // Work on a copy so that a failure leaves the caller's path as it was.
  TSDBKeyPath moved = path;
  // This level stays on its page; only the levels below it change pages.
  moved.At(level).EntryNo += forward ? 1 : -1;
  // The anchor holds no page itself; it only supplies the manager and key reference to
  // GetChildPage.
  const TSDBBTreePage anchor(&page_manager, &key_ref);
  for (int32_t l = level + 1; l < moved.Depth; ++l) {
    std::unique_ptr<TSDBBTreePage> page = anchor.GetChildPage(session_id, moved.At(l).PageNo);
    const int32_t sibling_no = forward ? page->GetRightSibling() : page->GetLeftSibling();
    // The page goes back before its sibling is fetched, so the walk holds one page at a time.
    TSDBBTreePage::PutChildPage(page);
    if (sibling_no == -1) SdbRaise(no_sibling, "Index error: invalid page number");
    std::unique_ptr<TSDBBTreePage> sibling = anchor.GetChildPage(session_id, sibling_no);
    const int32_t count = sibling->GetEntryCount();
    // The sibling's count is stored with its number because the next step's climb tests against
    // it.
    moved.At(l) = TSDBKeyPath::Level{sibling_no, forward ? 0 : count - 1, count};
    TSDBBTreePage::PutChildPage(sibling);
  }
  path = moved;
  return true;
}

}  // namespace sdb
