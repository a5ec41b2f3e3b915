#include "engine/storage/table/btree_record_index.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/btree_page.h"
#include "engine/storage/pages/key_path.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/pages/stored_record_id.h"
#include "engine/storage/table/base_field_manager.h"
#include "engine/storage/table/base_index_manager.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/local_cursor_factory.h"
#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/scan_condition.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/table_data.h"
#include "engine/storage/table/table_data_services.h"

namespace sdb {

namespace {

using PagePtr = std::unique_ptr<TSDBBTreePage>;

std::atomic<int64_t> record_reading_builds{0};
std::atomic<int64_t> distinct_steps_without_descent{0};

struct StoredID {
  uint8_t bytes[TSDBStoredRecordID::kSize];
  explicit StoredID(const TSDBRecordID& id) {
    TSDBStoredRecordID::Store(bytes, id.PageNo, id.RecordNo);
  }
};

TSDBRecordID ToRecordID(const uint8_t* stored) {
  TSDBRecordID id;
  id.PageNo = TSDBStoredRecordID::PageNo(stored);
  id.RecordNo = TSDBStoredRecordID::RecordNo(stored);
  return id;
}

// Sets the key reference's column count for one operation and puts it back however it ends.
class ColumnCountScope {
 public:
  ColumnCountScope(TSDBRecordKeyRef& key_ref, int32_t count)
      : key_ref_(key_ref), saved_(key_ref.ColumnCount) {
    const auto columns = static_cast<int32_t>(key_ref.Columns.size());
    key_ref.ColumnCount = count <= 0 || count > columns ? columns : count;
  }
  ~ColumnCountScope() { key_ref_.ColumnCount = saved_; }
  ColumnCountScope(const ColumnCountScope&) = delete;
  ColumnCountScope& operator=(const ColumnCountScope&) = delete;

 private:
  TSDBRecordKeyRef& key_ref_;
  int32_t saved_;
};

// A record buffer lent to a cursor for one build, taken back and freed however it ends.
class LentRecordBuffer {
 public:
  explicit LentRecordBuffer(TSDBCursor& cursor)
      : cursor_(cursor), previous_(cursor.RecordBuffer), own_(cursor.AllocRecordBuffer()) {
    cursor_.RecordBuffer = own_;
  }
  ~LentRecordBuffer() {
    cursor_.RecordBuffer = previous_;
    DropFailure([&] { cursor_.FreeRecordBuffer(own_); });
  }
  LentRecordBuffer(const LentRecordBuffer&) = delete;
  LentRecordBuffer& operator=(const LentRecordBuffer&) = delete;

 private:
  TSDBCursor& cursor_;
  uint8_t* previous_;
  uint8_t* own_;
};

// A zero-filled key of `size` bytes for one operation: on the stack for usual key sizes, so
// that inserts and lookups allocate nothing.
class KeyScratch {
 public:
  explicit KeyScratch(int32_t size) {
    if (size > static_cast<int32_t>(sizeof(inline_))) heap_.resize(static_cast<size_t>(size));
    std::memset(data(), 0, static_cast<size_t>(size));
  }
  KeyScratch(const KeyScratch&) = delete;
  KeyScratch& operator=(const KeyScratch&) = delete;
  uint8_t* data() { return heap_.empty() ? inline_ : heap_.data(); }

 private:
  uint8_t inline_[256];
  std::vector<uint8_t> heap_;
};

[[noreturn]] void RaiseInvalidPosition(Err code) {
  SdbRaise(code, "Index error: invalid position");
}

}  // namespace

TSDBBTreeRecordIndex::TSDBBTreeRecordIndex(TSDBBaseIndexManager* index_manager)
    : TSDBIndex(index_manager) {}

TSDBBTreeRecordIndex::~TSDBBTreeRecordIndex() = default;

// --- Pages ------------------------------------------------------------------------------------

TSDBPageManager* TSDBBTreeRecordIndex::GetPageManager() const {
  return IndexManager->GetPageManagerFor(this);
}

PagePtr TSDBBTreeRecordIndex::NewPage(int32_t session_id) {
  TSDBPageManager* manager = GetPageManager();
  auto page = std::make_unique<TSDBBTreePage>(manager, KeyRef.get());
  page->Attach(TSDBPageGuard::Add(*manager, session_id, ptTableIndex));
  page->Init();
  return page;
}

PagePtr TSDBBTreeRecordIndex::GetPage(int32_t session_id, int32_t page_no) {
  TSDBPageManager* manager = GetPageManager();
  auto page = std::make_unique<TSDBBTreePage>(manager, KeyRef.get());
  page->Attach(TSDBPageGuard::Get(*manager, session_id, page_no, ptTableIndex));
  return page;
}

void TSDBBTreeRecordIndex::PutPage(PagePtr& page) { TSDBBTreePage::PutChildPage(page); }

PagePtr TSDBBTreeRecordIndex::GetRoot(int32_t session_id, Err code) {
  if (!IndexDef || IndexDef->RootPageNo == -1) SdbRaise(code, "Invalid page number");
  return GetPage(session_id, IndexDef->RootPageNo);
}

// --- Keys and records -------------------------------------------------------------------------

void TSDBBTreeRecordIndex::InitKeyRef() {
  auto key_ref = std::make_unique<TSDBRecordKeyRef>();
  key_ref->Init(*IndexDef, IndexManager->TableData->GetFieldManager()->FieldDefs, this);
  // A page must hold a few entries, or splitting a full page could never make room.
  const TSDBPageManager* pages = GetPageManager();
  if (pages != nullptr && (pages->PageDataSize - TSDBBTreePage::kHeaderSize) /
                                  (key_ref->KeySize + TSDBBTreePage::kRecordIDSize) <
                              kMinEntriesPerPage)
    SdbRaise(Err::kIndexKeyTooLarge);
  KeyRef = std::move(key_ref);
}

int32_t TSDBBTreeRecordIndex::GetRecordSize() const {
  const TSDBBaseRecordManager* records = IndexManager->TableData->GetRecordManager();
  return records != nullptr ? std::max(records->RecordSize, 1) : 1;
}

bool TSDBBTreeRecordIndex::ReadRecord(int32_t session_id, const uint8_t* record_id,
                                      uint8_t* buffer) {
  TSDBBaseRecordManager* records = IndexManager->TableData->GetRecordManager();
  if (records == nullptr) return false;
  TSDBGetRecordRequest request;
  request.Mode = grmCurrent;
  request.RecordID = ToRecordID(record_id);
  request.Buffer = buffer;
  records->GetRecord(session_id, request);
  return request.Result == grrRecord;
}

void TSDBBTreeRecordIndex::InsertKeyOf(int32_t session_id, const uint8_t* buffer,
                                       const TSDBRecordID& record_id) {
  if (!IndexDef || IndexDef->RootPageNo == -1) SdbRaise(Err::kInsertKeyNoRoot);
  KeyScratch key(KeyRef->KeySize);
  KeyRef->MakeKey(buffer, key.data());
  const StoredID id(record_id);
  const bool at_hint = InsertAtHint(session_id, key.data(), id.bytes);
  const bool at_end = !at_hint && InsertAtEnd(session_id, key.data(), id.bytes);
  ++version_;
  if (at_end) {
    end_hint_.version = version_;
    return;
  }
  // The end hint is gone (the version moved on without it), and with it the leaf kept for it.
  ReleaseKeptPages();
  if (at_hint) return;
  end_hint_.valid = false;
  PagePtr root = GetRoot(session_id, Err::kInsertKeyNoRoot);
  const TSDBSearchKeyScope search(*KeyRef, key.data());
  TSDBKeyPath path;
  root->InsertKey(session_id, key.data(), path, id.bytes);
  PutPage(root);
  // An entry that went after every other (the last child at every level, the last entry of
  // its leaf) leaves the hint to the leaf the path ends on.  A leaf that split is not on the
  // path (it ends above, on a node, which the next insert finds no leaf).
  bool at_the_end = path.Depth > 0;
  for (int32_t level = 0; at_the_end && level < path.Depth; ++level)
    at_the_end = path.At(level).EntryNo == path.At(level).EntryCount - 1;
  if (at_the_end) {
    end_hint_.session_id = session_id;
    end_hint_.version = version_;
    end_hint_.epoch = GetPageManager()->ContentEpoch();
    end_hint_.leaf_page_no = path.At(path.Depth - 1).PageNo;
    end_hint_.valid = true;
  }
}

bool TSDBBTreeRecordIndex::EndHintHolds(int32_t session_id) {
  LeafHint& end = end_hint_;
  return end.valid && end.session_id == session_id && end.version == version_ &&
         GetPageManager()->UnchangedForSession(session_id, end.epoch);
}

bool TSDBBTreeRecordIndex::EndLeafStands(int32_t session_id, const TSDBBTreePage& leaf) {
  return GetPageManager()->UnchangedForSession(session_id, end_hint_.epoch) &&
         leaf.LayoutFits() && leaf.GetIsLeaf() && leaf.GetRightSibling() == -1 &&
         leaf.GetEntryCount() > 0;
}

bool TSDBBTreeRecordIndex::InsertAtEnd(int32_t session_id, const uint8_t* key,
                                       const uint8_t* record_id) {
  LeafHint& end = end_hint_;
  if (!EndHintHolds(session_id)) {
    ReleaseKeptPages();
    return false;
  }
  // The leaf kept from the insert before is the hint's leaf as this session left it: nothing
  // has changed the tree since (the version), nor its pages (the epoch), and a kept page is
  // never read again nor handed to another session.
  if (kept_leaf_ && kept_leaf_->GetPageNo() != end.leaf_page_no) ReleaseKeptPages();
  const bool kept = kept_leaf_ != nullptr;
  PagePtr leaf = kept ? std::move(kept_leaf_) : GetPage(session_id, end.leaf_page_no);
  // Fetching the leaf may itself have read it again (another process wrote it): then nothing
  // of the tree is known any more.  A kept leaf was not fetched: the question above stands, and
  // so does what the insert before found of it (its layout, a leaf, the last one) and left in
  // it (at least that entry); only its room and the new key's place are left to ask.
  const int32_t count = leaf->GetEntryCount();
  bool after = kept || EndLeafStands(session_id, *leaf);
  if (after) {
    // The leaf's own order: the key, then on a tie the record id.  One comparison: the key's
    // texts are not prepared as a search key's are for the many of a descent.
    const int32_t last = count - 1;
    int c = KeyRef->CompareKeys(key, leaf->GetEntryKey(last), true, session_id, nullptr,
                                leaf->GetEntryRef(last));
    if (c == 0)
      c = TSDBBTreeKeyRef::CompareRecordIDs(record_id, leaf->GetEntryRef(last), KeyRef->RefSize);
    after = c > 0;
  }
  if (after && (kept ? kept_room_ > 0 : leaf->HasRoomForEntry())) {
    leaf->LeafController.InsertEntryAt(key, record_id, count);  // marks the leaf dirty
    if (keep_leaf_) {
      kept_room_ = kept ? kept_room_ - 1 : leaf->MaxEntries() - (count + 1);
      kept_leaf_ = std::move(leaf);
    } else {
      PutPage(leaf);
    }
    return true;
  }
  PutPage(leaf);
  end.valid = false;
  return after && InsertSplittingLastLeaf(session_id, key, record_id);
}

bool TSDBBTreeRecordIndex::InsertSplittingLastLeaf(int32_t session_id, const uint8_t* key,
                                                   const uint8_t* record_id) {
  // An entry after every entry of the tree goes to the end of its last leaf, whatever the
  // separators above say: a descent takes the last child of every node, and the path it
  // records is the last entry of each.
  PagePtr page = GetRoot(session_id, Err::kInsertKeyNoRoot);
  page->CheckLayout();
  TSDBKeyPath path;
  while (!page->GetIsLeaf()) {
    const int32_t count = page->GetEntryCount();
    if (count == 0) SdbRaise(Err::kIndexPageEmpty);  // as the descent finds it
    path.Push(page->GetPageNo(), count - 1, count);
    PagePtr child = page->GetChildPage(session_id, page->GetChildPageNo(count - 1));
    PutPage(page);
    page = std::move(child);
  }
  // A root that is the only leaf splits into two new pages: left to the descent.  So is a
  // tree whose pages were read again on the way (another process wrote them).
  if (page->GetPageNo() != end_hint_.leaf_page_no || page->GetIsRoot() ||
      !GetPageManager()->UnchangedForSession(session_id, end_hint_.epoch)) {
    PutPage(page);
    return false;
  }
  if (page->GetHasRecordIDs() == 0 && !page->HasRoomForEntry()) {
    page->LeafController.AppendSplitting(session_id, key, record_id, path);
  } else {
    const TSDBSearchKeyScope search(*KeyRef, key);
    page->InsertKey(session_id, key, path, record_id);
  }
  // The new entry went to the page split off to the right, now the last leaf.
  const int32_t right = page->GetRightSibling();
  end_hint_.leaf_page_no = right != -1 ? right : page->GetPageNo();
  PutPage(page);
  end_hint_.valid = true;
  return true;
}

void TSDBBTreeRecordIndex::KeepInsertPages(bool keep) {
  keep_leaf_ = keep;
  if (!keep) ReleaseKeptPages();
}

void TSDBBTreeRecordIndex::ReleaseKeptPages() noexcept {
  kept_leaf_.reset();  // the page object gives its page back (errors swallowed)
}

void TSDBBTreeRecordIndex::ChangeTree() noexcept {
  ReleaseKeptPages();
  ++version_;
}

bool TSDBBTreeRecordIndex::InsertAtHint(int32_t session_id, const uint8_t* key,
                                        const uint8_t* record_id) {
  if (!hint_.valid) return false;
  hint_.valid = false;  // taken once
  const size_t key_size = static_cast<size_t>(KeyRef->KeySize);
  if (hint_.session_id != session_id || hint_.version != version_ ||
      hint_.epoch != GetPageManager()->ContentEpoch() || hint_.key.size() != key_size ||
      std::memcmp(hint_.key.data(), key, key_size) != 0)
    return false;
  // Only a place between two entries of the leaf: the entries on both sides show that the key
  // belongs in this leaf and nowhere else, and the leaf's first key (which its separator
  // bounds) stays as it is.
  const int32_t at = hint_.entry_no;
  if (at <= 0 || at >= hint_.entry_count) return false;
  PagePtr leaf = GetPage(session_id, hint_.leaf_page_no);
  // Fetching the leaf may itself have read it again (another process wrote it): then the
  // place is no longer known.
  bool fits = hint_.epoch == GetPageManager()->ContentEpoch() && leaf->LayoutFits() &&
              leaf->GetIsLeaf() && leaf->GetEntryCount() == hint_.entry_count &&
              leaf->HasRoomForEntry();
  if (fits) {
    const TSDBSearchKeyScope search(*KeyRef, key);
    fits = KeyRef->CompareKeys(key, leaf->GetEntryKey(at - 1), true, session_id, nullptr,
                               leaf->GetEntryRef(at - 1)) > 0 &&
           KeyRef->CompareKeys(key, leaf->GetEntryKey(at), true, session_id, nullptr,
                               leaf->GetEntryRef(at)) < 0;
  }
  if (fits) leaf->LeafController.InsertEntryAt(key, record_id, at);  // marks the leaf dirty
  PutPage(leaf);
  return fits;
}

bool TSDBBTreeRecordIndex::DeleteKeyOf(int32_t session_id, const uint8_t* buffer,
                                       const TSDBRecordID& record_id) {
  ChangeTree();
  if (!IndexDef || IndexDef->RootPageNo == -1) return false;
  PagePtr root = GetPage(session_id, IndexDef->RootPageNo);
  KeyScratch key(KeyRef->KeySize);
  KeyRef->MakeKey(buffer, key.data());
  const TSDBSearchKeyScope search(*KeyRef, key.data());
  const StoredID id(record_id);
  TSDBKeyPath path;
  bool deleted = root->DeleteKey(session_id, key.data(), path, id.bytes);
  PutPage(root);
  if (!deleted && WalkPrefixTie(session_id, key.data(), id.bytes, path)) {
    const int32_t entry = path.At(path.Depth - 1).EntryNo;
    PagePtr leaf = GetPage(session_id, path.At(path.Depth - 1).PageNo);
    leaf->CheckLayout();
    path.Pop();  // a leaf's delete works with the nodes above it on the path
    leaf->LeafController.DeleteEntryAt(entry);
    if (leaf->IsUnderfull()) leaf->LeafController.TryMergeWithSiblings(session_id, path);
    PutPage(leaf);
    deleted = true;
  }
  return deleted;
}

bool TSDBBTreeRecordIndex::WalkPrefixTie(int32_t session_id, const uint8_t* key,
                                         const uint8_t* record_id, TSDBKeyPath& path) {
  if (!KeyRef->KeepsAPrefix(key)) return false;
  // Without the search record every comparison with `key` stops where the kept bytes cannot
  // tell the whole texts' order.  The entries such a comparison places before `key` stand
  // before its entry in any order a tree was written in (the kept bytes' order, or the whole
  // texts'), those placed after it after its entry; the others (ties) may stand anywhere
  // between, interleaved with entries placed before.  So the walk starts at the lowest entry
  // not placed before `key` and ends at the first one placed after it.
  const uint8_t* const record = KeyRef->CurrentRecord;
  KeyRef->CurrentRecord = nullptr;
  bool found = false;
  try {
    TSDBKeyPath at;
    PagePtr root = GetRoot(session_id, Err::kIndexSearchNoRoot);
    bool more = root->PositionByCondition(session_id, true, at, scGreaterOrEqual, key);
    PutPage(root);
    const int32_t ref_size = KeyRef->RefSize;
    while (more && !found) {
      PagePtr leaf = GetPage(session_id, at.At(at.Depth - 1).PageNo);
      const int32_t entry = at.At(at.Depth - 1).EntryNo;
      leaf->CheckLayout();
      if (!leaf->GetIsLeaf() || entry >= leaf->GetEntryCount() ||
          KeyRef->CompareKeys(key, leaf->GetEntryKey(entry), false, session_id, nullptr, nullptr) <
              0) {
        PutPage(leaf);
        break;
      }
      found = TSDBBTreeKeyRef::CompareRecordIDs(leaf->GetEntryRef(entry), record_id,
                                                ref_size) == 0;
      PutPage(leaf);
      if (!found) more = Next(session_id, at);
    }
    if (found) path = at;
  } catch (...) {
    KeyRef->CurrentRecord = record;
    throw;
  }
  KeyRef->CurrentRecord = record;
  return found;
}

bool TSDBBTreeRecordIndex::PositionByKey(int32_t session_id, bool lowest, TSDBKeyPath& path,
                                         TSDBScanComparison comparison,
                                         const uint8_t* record_buffer, int32_t column_count,
                                         Err code) {
  PagePtr root = GetRoot(session_id, code);
  KeyScratch key(KeyRef->KeySize);
  const uint8_t* key_data = nullptr;
  if (record_buffer != nullptr) {
    KeyRef->MakeKey(record_buffer, key.data());
    key_data = key.data();
  }
  const TSDBSearchKeyScope search(*KeyRef, key_data);
  ColumnCountScope columns(*KeyRef, column_count);
  path.Clear();
  const bool found = root->PositionByCondition(session_id, lowest, path, comparison, key_data);
  PutPage(root);
  return found;
}

bool TSDBBTreeRecordIndex::PositionEndInLeaf(int32_t session_id, bool lowest,
                                             const TSDBKeyPath& at,
                                             const TSDBScanSearchCondition& condition,
                                             TSDBKeyPath& path) {
  if (condition.Comparison == scNone || condition.KeyBuffer == nullptr || at.Depth <= 0)
    return false;
  PagePtr leaf = GetPage(session_id, at.At(at.Depth - 1).PageNo);
  bool placed = false;
  const int32_t count = leaf->GetEntryCount();
  if (leaf->GetIsLeaf() && count > 0) {
    KeyScratch key(KeyRef->KeySize);
    KeyRef->MakeKey(condition.KeyBuffer, key.data());
    const TSDBSearchKeyScope search(*KeyRef, key.data());
    ColumnCountScope columns(*KeyRef, condition.KeyFieldCount);
    path = at;
    path.Pop();
    path.LevelNo = path.Depth;
    // The leaf's own search is the last step of the descent.  The entries that satisfy the
    // condition are one run of the index's order; an entry found with a neighbour in this
    // leaf on the far side is the run's edge only when that neighbour fails the condition,
    // which the leaf's search tells: it answers the leaf's own edge (the first entry for the
    // lowest, the last for the highest) whenever it cannot place the run's edge inside the
    // leaf, and such an answer is not taken.
    if (leaf->PositionByCondition(session_id, lowest, path, condition.Comparison, key.data())) {
      const int32_t k = path.At(path.Depth - 1).EntryNo;
      placed = lowest ? k > 0 : k < count - 1;
    }
  }
  PutPage(leaf);
  return placed;
}

// --- Navigation helpers -----------------------------------------------------------------------

bool TSDBBTreeRecordIndex::First(int32_t session_id, TSDBKeyPath& path) {
  PagePtr root = GetRoot(session_id, Err::kFirstNoRoot);
  path.Clear();
  const bool found = root->First(session_id, path);
  PutPage(root);
  return found;
}

bool TSDBBTreeRecordIndex::Last(int32_t session_id, TSDBKeyPath& path) {
  PagePtr root = GetRoot(session_id, Err::kLastNoRoot);
  path.Clear();
  const bool found = root->Last(session_id, path);
  PutPage(root);
  return found;
}

bool TSDBBTreeRecordIndex::Next(int32_t session_id, TSDBKeyPath& path) {
  return StepKeyPath(*GetPageManager(), *KeyRef, session_id, path, true, Err::kStepEmptyPath,
                     Err::kNextNoRightSibling);
}

bool TSDBBTreeRecordIndex::Prior(int32_t session_id, TSDBKeyPath& path) {
  return StepKeyPath(*GetPageManager(), *KeyRef, session_id, path, false, Err::kStepEmptyPath,
                     Err::kPriorNoLeftSibling);
}

bool TSDBBTreeRecordIndex::Move(int32_t session_id, bool to_end, TSDBKeyPath& path,
                                bool forward) {
  if (to_end) return forward ? First(session_id, path) : Last(session_id, path);
  return forward ? Next(session_id, path) : Prior(session_id, path);
}

PagePtr TSDBBTreeRecordIndex::LeafAt(int32_t session_id, const TSDBKeyPath& path) {
  if (path.Depth == 0) RaiseInvalidPosition(Err::kPathPositionInvalid);
  const TSDBKeyPath::Level& leaf_level = path.At(path.Depth - 1);
  PagePtr leaf = GetPage(session_id, leaf_level.PageNo);
  // A path kept across changes may name an entry that is no longer there.
  if (!leaf->GetIsLeaf() || leaf_level.EntryNo < 0 ||
      leaf_level.EntryNo >= leaf->GetEntryCount())
    RaiseInvalidPosition(Err::kPathPositionInvalid);
  return leaf;
}

void TSDBBTreeRecordIndex::HoldLeafIds(PagePtr& leaf, int32_t page_no, int32_t first,
                                       int32_t last, int32_t session_id, uint64_t stretch,
                                       TSDBHeldLeafIds& held) {
  held.Ids.resize(static_cast<size_t>(last - first + 1));
  for (int32_t i = first; i <= last; ++i)
    held.Ids[static_cast<size_t>(i - first)] = ToRecordID(leaf->GetEntryRef(i));
  PutPage(leaf);
  // Read after the fetch, which may itself have read the leaf again.
  held.Epoch = GetPageManager()->ContentEpoch();
  held.Stretch = stretch;
  held.PageNo = page_no;
  held.FirstEntry = first;
  held.SessionID = session_id;
  held.Serial = Serial;
  held.Version = version_;
}

void TSDBBTreeRecordIndex::ReadRecordIDAtPath(int32_t session_id, const TSDBKeyPath& path,
                                              TSDBRecordID& record_id) {
  PagePtr leaf = LeafAt(session_id, path);
  record_id = ToRecordID(leaf->GetEntryRef(path.At(path.Depth - 1).EntryNo));
  PutPage(leaf);
}

void TSDBBTreeRecordIndex::ReadScanRecordID(int32_t session_id, const TSDBKeyPath& path,
                                            TSDBIndexScanState& state, TSDBRecordID& record_id) {
  // A first step (a lookup often takes no other) reads its one entry.
  if (!state.Started || state.EndPending) {
    ReadRecordIDAtPath(session_id, path, record_id);
    return;
  }
  if (path.Depth == 0) RaiseInvalidPosition(Err::kPathPositionInvalid);
  const TSDBKeyPath::Level& leaf_level = path.At(path.Depth - 1);
  TSDBHeldLeafIds& run = state.Leaf;
  const int32_t entry = leaf_level.EntryNo;
  TSDBPageManager& pages = *GetPageManager();
  // Where other processes may write, the leaf would be checked again at every read outside a
  // stable span: the run serves only inside the stretch it was read in, where the page itself
  // would be served without a check.
  uint64_t epoch = 0, stretch = 0;
  pages.ContentMarks(epoch, stretch);
  const bool may_keep = stretch != 0 || !pages.MultiUser;
  if (may_keep) {
    if (const TSDBRecordID* held = run.Holds(leaf_level.PageNo, entry, session_id, Serial,
                                             version_, epoch, stretch)) {
      record_id = *held;
      return;
    }
  }
  run.PageNo = -1;
  if (!may_keep) {
    ReadRecordIDAtPath(session_id, path, record_id);
    return;
  }
  PagePtr leaf = LeafAt(session_id, path);
  const int32_t count = leaf->GetEntryCount();
  // The run goes to the leaf's edge in the scan's direction, or to the range's end in it.
  int32_t edge = state.Forward ? count - 1 : 0;
  if (state.EndPath && state.EndPath->Depth == path.Depth) {
    const TSDBKeyPath::Level& end = state.EndPath->At(path.Depth - 1);
    if (end.PageNo == leaf_level.PageNo) edge = std::clamp(end.EntryNo, 0, count - 1);
  }
  const int32_t first = state.Forward ? entry : std::min(edge, entry);
  const int32_t last = state.Forward ? std::max(edge, entry) : entry;
  HoldLeafIds(leaf, leaf_level.PageNo, first, last, session_id, stretch, run);
  record_id = run.Ids[static_cast<size_t>(entry - first)];
}

// --- Slots ------------------------------------------------------------------------------------

void TSDBBTreeRecordIndex::CreateIndex(TSDBCursor* cursor, TSDBIndexDef* index_def,
                                       bool table_empty) {
  ChangeTree();
  TSDBIndex::CreateIndex(cursor, index_def, table_empty);
  InitKeyRef();
  // Columns are named in any case (the SQL side hands them upper-cased); the definition that is
  // kept and stored names each field as the table spells it.
  const TSDBFieldDefs& fields = IndexManager->TableData->GetFieldManager()->FieldDefs;
  for (size_t c = 0; c < KeyRef->Columns.size(); ++c) {
    const std::string& name = fields.GetItem(KeyRef->Columns[c].FieldNo)->Name;
    IndexDef->Columns[c].FieldName = name;
    index_def->Columns[c].FieldName = name;
  }
  const int32_t session_id = SessionIDOf(cursor);
  PagePtr root = NewPage(session_id);
  root->InitRoot();
  root->SetDirty(true);
  const int32_t root_no = root->GetPageNo();
  PutPage(root);
  index_def->RootPageNo = root_no;
  IndexDef->RootPageNo = root_no;
  // A table just made has no record to read: a reader cursor opened on it would find none.
  if (cursor != nullptr && !table_empty) BuildFromRecords(cursor);
}

void TSDBBTreeRecordIndex::BuildFromRecords(TSDBCursor* cursor) {
  record_reading_builds.fetch_add(1, std::memory_order_relaxed);
  auto* table = dynamic_cast<TSDBTableData*>(IndexManager->TableData);
  std::unique_ptr<TSDBCursor> reader = CreateLocalCursor(cursor->Session, cursor->TableName, table);
  LentRecordBuffer buffer(*reader);
  // Storage order: the tree grows by ordinary inserts.
  while (reader->GetRecord(grmNext) == grrRecord) InsertRecordKey(reader.get());
}

int64_t TSDBBTreeRecordIndex::DistinctStepsWithoutDescent() {
  return distinct_steps_without_descent.load(std::memory_order_relaxed);
}

int64_t TSDBBTreeRecordIndex::RecordReadingBuilds() {
  return record_reading_builds.load(std::memory_order_relaxed);
}

void TSDBBTreeRecordIndex::DropIndex(int32_t session_id) {
  ChangeTree();
  PagePtr root = GetRoot(session_id, Err::kDropIndexNoRoot);
  root->Drop(session_id, false);
  PutPage(root);
  // The pages are gone: a later call must not follow the old number.
  IndexDef->RootPageNo = -1;
}

void TSDBBTreeRecordIndex::EmptyIndex(int32_t session_id) {
  ChangeTree();
  PagePtr root = GetRoot(session_id, Err::kEmptyIndexNoRoot);
  root->Drop(session_id, true);
  root->InitRoot();
  root->SetDirty(true);
  PutPage(root);
}

void TSDBBTreeRecordIndex::OpenIndex(const TSDBIndexDef* index_def) {
  ChangeTree();
  TSDBIndex::OpenIndex(index_def);
  InitKeyRef();
}

void TSDBBTreeRecordIndex::RebuildIndex(TSDBCursor* cursor) {
  ChangeTree();
  if (IndexDef && IndexDef->RootPageNo != -1) DropIndex(SessionIDOf(cursor));
  CreateIndex(cursor, IndexDef.get(), false);
  // The rebuilt tree has a new root: the manager's definition must not keep naming the freed
  // one, or an index object opened from it later would read freed pages.
  const int32_t at = IndexManager->IndexDefs.IndexOfObjectID(IndexDef->ObjectID);
  if (at >= 0) {
    IndexManager->IndexDefs.GetItem(at)->RootPageNo = IndexDef->RootPageNo;
    IndexManager->TableData->DefinitionsChanged();
  }
}

void TSDBBTreeRecordIndex::GetRecord(int32_t session_id, TSDBGetRecordRequest& request,
                                     ISDBIndexPositionCache* position_cache, int32_t stamp) {
  if (request.Mode == grmCurrent) SdbRaise(Err::kIndexGetRecordCurrent);
  if (!IndexDef || IndexDef->RootPageNo == -1) SdbRaise(Err::kGetRecordNoRoot);
  const bool forward = request.Mode == grmNext;
  TSDBIndexPositionCache* cache =
      position_cache != nullptr ? position_cache->AsPositionCache() : nullptr;
  const int32_t index_id = IndexDef->ObjectID;

  auto at_end = [&request](bool after_last) {
    request.BOF = !after_last;
    request.EOF_ = after_last;
    request.Result = after_last ? grrEOF : grrBOF;
  };

  TSDBKeyPath path;
  bool have_path = false;
  bool walking = false;  // the step goes on from the cached position of the record left
  if (request.BOF && !forward) {
    // Before the first record there is nothing further back.
    at_end(false);
    return;
  }
  if (request.EOF_ && forward) {
    at_end(true);
    return;
  }
  if (request.BOF) {
    have_path = First(session_id, path);
  } else if (request.EOF_) {
    have_path = Last(session_id, path);
  } else {
    if (cache != nullptr && cache->KeyPath &&
        cache->Matches(index_id, request.RecordID, stamp, this)) {
      path = *cache->KeyPath;
      have_path = true;
      walking = true;
    } else {
      have_path = FindRecordPath(session_id, request.RecordID, request.Buffer, &path);
      if (!have_path) {
        // The record is gone since the cursor read it (another session deleted it or changed
        // its key): the walk goes on from where its key, as read, stood in the index, so the
        // records that follow it are still reached.
        if (!FindRecordPlace(session_id, request.RecordID, request.Buffer, &path) && forward)
          path.At(path.Depth - 1).EntryNo -= 1;  // the step forward lands on the place itself
        have_path = true;
      }
    }
    if (have_path && !(forward ? Next(session_id, path) : Prior(session_id, path))) {
      at_end(forward);
      return;
    }
  }
  if (!have_path) {
    request.Result = grrNotFound;
    return;
  }
  request.Result = grrRecord;
  request.BOF = false;
  request.EOF_ = false;
  if (walking)
    ReadRecordIDHoldingLeaf(session_id, path, *cache, request.RecordID);
  else
    ReadRecordIDAtPath(session_id, path, request.RecordID);
  const TSDBGetRecordMode mode = request.Mode;
  request.Mode = grmCurrent;
  try {
    IndexManager->TableData->GetRecordManager()->GetRecord(session_id, request);
  } catch (...) {
    request.Mode = mode;
    throw;
  }
  request.Mode = mode;
  if (cache != nullptr && request.Result == grrRecord)
    cache->Store(index_id, request.RecordID, stamp, path, this);
}

bool TSDBBTreeRecordIndex::StepInHeldLeaf(int32_t session_id, TSDBGetRecordRequest& request,
                                          ISDBIndexPositionCache* position_cache,
                                          int32_t stamp) {
  TSDBIndexPositionCache* cache =
      position_cache != nullptr ? position_cache->AsPositionCache() : nullptr;
  if (cache == nullptr || !cache->KeyPath || cache->Leaf.PageNo == -1 || request.BOF ||
      request.EOF_ || (request.Mode != grmNext && request.Mode != grmPrior) || !IndexDef ||
      IndexDef->RootPageNo == -1)
    return false;
  TSDBKeyPath& path = *cache->KeyPath;
  if (path.Depth <= 0) return false;
  TSDBKeyPath::Level& leaf = path.At(path.Depth - 1);
  const int32_t entry = leaf.EntryNo + (request.Mode == grmNext ? 1 : -1);
  // The cache's own test (Matches), with the content epoch read once with the stretch.
  if (entry < 0 || entry >= leaf.EntryCount || !cache->Marked ||
      !cache->SamePlace(IndexDef->ObjectID, request.RecordID, stamp))
    return false;
  const TSDBPageManager* pages = GetPageManager();
  if (pages == nullptr) return false;
  uint64_t epoch = 0, stretch = 0;
  pages->ContentMarks(epoch, stretch);
  if ((stretch == 0 && pages->MultiUser) || !cache->SameMarks(Serial, version_, epoch))
    return false;
  const TSDBRecordID* held =
      cache->Leaf.Holds(leaf.PageNo, entry, session_id, Serial, version_, epoch, stretch);
  if (held == nullptr) return false;
  // The record is read as the step through the leaf reads it; a record the index names but
  // the record manager does not give leaves the move to the usual way, which reads it again.
  TSDBGetRecordRequest read = request;
  read.Mode = grmCurrent;
  read.RecordID = *held;
  read.BOF = false;
  read.EOF_ = false;
  read.Result = grrRecord;
  IndexManager->TableData->GetRecordManager()->GetRecord(session_id, read);
  if (read.Result != grrRecord) return false;
  request.RecordID = read.RecordID;
  request.BOF = false;
  request.EOF_ = false;
  request.Result = grrRecord;
  leaf.EntryNo = entry;
  cache->PageNo = request.RecordID.PageNo;
  cache->RecordNo = static_cast<int32_t>(request.RecordID.RecordNo);
  return true;
}

void TSDBBTreeRecordIndex::ReadRecordIDHoldingLeaf(int32_t session_id, const TSDBKeyPath& path,
                                                   TSDBIndexPositionCache& cache,
                                                   TSDBRecordID& record_id) {
  TSDBPageManager& pages = *GetPageManager();
  uint64_t epoch = 0, stretch = 0;
  pages.ContentMarks(epoch, stretch);
  // Where other processes may write, every move outside a stable span reads the leaf again.
  if (stretch == 0 && pages.MultiUser) {
    ReadRecordIDAtPath(session_id, path, record_id);
    return;
  }
  TSDBHeldLeafIds& held = cache.Leaf;
  held.PageNo = -1;
  PagePtr leaf = LeafAt(session_id, path);
  const TSDBKeyPath::Level& leaf_level = path.At(path.Depth - 1);
  const int32_t count = leaf->GetEntryCount();
  HoldLeafIds(leaf, leaf_level.PageNo, 0, count - 1, session_id, stretch, held);
  record_id = held.Ids[static_cast<size_t>(leaf_level.EntryNo)];
  // Held only for a leaf the path counts as the page does (it steps by the path's count).
  if (leaf_level.EntryCount != count) held.PageNo = -1;
}

std::unique_ptr<TSDBKeyPath> TSDBBTreeRecordIndex::CreateKeyPath() {
  return std::make_unique<TSDBKeyPath>();
}

bool TSDBBTreeRecordIndex::FindRecordPath(int32_t session_id, const TSDBRecordID& record_id,
                                          const uint8_t* buffer, TSDBKeyPath* path) {
  return SearchRecord(session_id, record_id, buffer, path, &TSDBBTreePage::FindKey);
}

bool TSDBBTreeRecordIndex::FindRecordPlace(int32_t session_id, const TSDBRecordID& record_id,
                                           const uint8_t* buffer, TSDBKeyPath* path) {
  return SearchRecord(session_id, record_id, buffer, path, &TSDBBTreePage::FindKeyPlace);
}

bool TSDBBTreeRecordIndex::SearchRecord(int32_t session_id, const TSDBRecordID& record_id,
                                        const uint8_t* buffer, TSDBKeyPath* path,
                                        TPageSearch search) {
  PagePtr root = GetRoot(session_id, Err::kIndexSearchNoRoot);
  KeyScratch key(KeyRef->KeySize);
  KeyRef->MakeKey(buffer, key.data());
  const TSDBSearchKeyScope search_key(*KeyRef, key.data());
  const StoredID id(record_id);
  path->Clear();
  const bool found = ((*root).*search)(session_id, key.data(), *path, id.bytes);
  PutPage(root);
  if (found) return true;
  TSDBKeyPath walked;
  if (!WalkPrefixTie(session_id, key.data(), id.bytes, walked)) return false;
  *path = walked;
  return true;
}

int TSDBBTreeRecordIndex::CompareKeyPaths(const TSDBKeyPath* path1, const TSDBKeyPath* path2) {
  if (path1 == nullptr) SdbRaise(Err::kCompareKeyPathsNilFirst);
  if (path2 == nullptr) SdbRaise(Err::kCompareKeyPathsNilSecond);
  return path1->Compare(*path2);
}

int64_t TSDBBTreeRecordIndex::GetRecNo(int32_t session_id, const TSDBRecordID& record_id,
                                       const uint8_t* buffer) {
  TSDBKeyPath path;
  if (!FindRecordPath(session_id, record_id, buffer, &path)) return -1;
  const TSDBKeyPath::Level& leaf = path.At(path.Depth - 1);
  int64_t position = int64_t{leaf.EntryNo} + 1;
  PagePtr page = GetPage(session_id, leaf.PageNo);
  int32_t left = page->GetLeftSibling();
  PutPage(page);
  while (left != -1) {
    page = GetPage(session_id, left);
    position += page->GetEntryCount();
    left = page->GetLeftSibling();
    PutPage(page);
  }
  return position;
}

void TSDBBTreeRecordIndex::GetRecordIDByRecNo(int32_t session_id, TSDBRecordID& record_id,
                                              int64_t rec_no) {
  // Numbers count from 1; a smaller one must not become a negative entry number.
  if (rec_no < 1) rec_no = 1;
  TSDBKeyPath path;
  if (!First(session_id, path)) SdbRaise(Err::kRecNoEmptyIndex);
  int32_t page_no = path.At(path.Depth - 1).PageNo;
  int64_t before = 0;
  while (page_no != -1) {
    PagePtr page = GetPage(session_id, page_no);
    const int32_t count = page->GetEntryCount();
    if (before + count >= rec_no) {
      record_id = ToRecordID(page->GetEntryRef(static_cast<int32_t>(rec_no - before - 1)));
      PutPage(page);
      return;
    }
    before += count;
    page_no = page->GetRightSibling();
    PutPage(page);
  }
  SdbRaise(Err::kRecNoBeyondCount);
}

bool TSDBBTreeRecordIndex::ForEachEntry(int32_t session_id, const EntryVisitor& visit) {
  TSDBKeyPath path;
  if (!First(session_id, path)) return true;
  const int32_t leaf_level = path.Depth - 1;
  for (;;) {
    PagePtr leaf = GetPage(session_id, path.At(leaf_level).PageNo);
    const int32_t count = leaf->GetEntryCount();
    try {
      for (int32_t e = path.At(leaf_level).EntryNo; e < count; ++e) {
        path.At(leaf_level).EntryNo = e;
        if (!visit(path, leaf->GetEntryKey(e), leaf->GetEntryRef(e))) {
          PutPage(leaf);
          return false;
        }
      }
    } catch (...) {
      PutPage(leaf);
      throw;
    }
    PutPage(leaf);
    path.At(leaf_level).EntryNo = std::max(count - 1, 0);
    if (!Next(session_id, path)) return true;
  }
}

void TSDBBTreeRecordIndex::ClearDuplicateKeys(int32_t session_id, TSDBRecordBitmap* bitmap) {
  if (bitmap == nullptr) SdbRaise(Err::kClearDuplicatesNilBitmap);
  const int32_t index_id = IndexDef->ObjectID;
  KeyScratch kept_key(KeyRef->KeySize);
  uint8_t kept_id[TSDBStoredRecordID::kSize] = {};
  bool have_kept = false;
  ForEachEntry(session_id, [&](TSDBKeyPath& path, const uint8_t* key, const uint8_t* id) {
    if (!bitmap->IsSetByPath(index_id, &path)) return true;
    if (have_kept &&
        KeyRef->CompareKeys(kept_key.data(), key, true, session_id, kept_id, id) == 0) {
      bitmap->ExcludeByPath(index_id, &path);
      return true;
    }
    std::memcpy(kept_key.data(), key, static_cast<size_t>(KeyRef->KeySize));
    std::memcpy(kept_id, id, sizeof kept_id);
    have_kept = true;
    return true;
  });
}

bool TSDBBTreeRecordIndex::HasDuplicateKeys(int32_t session_id) {
  KeyScratch previous_key(KeyRef->KeySize);
  uint8_t previous_id[TSDBStoredRecordID::kSize] = {};
  bool have_previous = false;
  return !ForEachEntry(session_id, [&](TSDBKeyPath&, const uint8_t* key, const uint8_t* id) {
    if (have_previous &&
        KeyRef->CompareKeys(previous_key.data(), key, true, session_id, previous_id, id) == 0)
      return false;
    std::memcpy(previous_key.data(), key, static_cast<size_t>(KeyRef->KeySize));
    std::memcpy(previous_id, id, sizeof previous_id);
    have_previous = true;
    return true;
  });
}

std::unique_ptr<TSDBIndexScanState> TSDBBTreeRecordIndex::CreateScanState() {
  auto state = std::make_unique<TSDBIndexScanState>();
  state->CurrentPath.emplace();
  return state;
}

bool TSDBBTreeRecordIndex::ScanNext(int32_t session_id, bool first, bool forward,
                                    const TSDBScanSearchCondition* start_condition,
                                    const TSDBScanSearchCondition* end_condition,
                                    uint8_t* buffer, TSDBRecordID& record_id,
                                    TSDBIndexScanState* state) {
  if (state == nullptr) SdbRaise(Err::kScanNextNilState);
  if (first && state->Started) SdbRaise(Err::kScanNextInvalidParams);
  if (!state->CurrentPath) state->CurrentPath.emplace();
  TSDBKeyPath& current = *state->CurrentPath;
  bool step = !first;

  if (first || !state->Started) {
    if (start_condition != nullptr) {
      const TSDBScanSearchCondition& start = *start_condition;
      TSDBKeyPath positioned;
      if (!PositionByKey(session_id, forward, positioned, start.Comparison, start.KeyBuffer,
                         start.KeyFieldCount, Err::kIndexSearchNoRoot))
        return false;
      if (first) {
        current = positioned;
      } else {
        // Resuming after a record: from the start of the range when the record lies before
        // it, else from the record.
        TSDBKeyPath own;
        if (!FindRecordPath(session_id, record_id, buffer, &own)) return false;
        const int c = own.Compare(positioned);
        if (forward ? c < 0 : c > 0) {
          // Stand on the start itself rather than one entry before it and step: the same
          // entry, without the step back that has no entry to land on at the index's edge.
          current = positioned;
          step = false;
        } else {
          current = own;
        }
      }
    } else if (first) {
      if (!Move(session_id, true, current, forward)) return false;
    } else if (!FindRecordPath(session_id, record_id, buffer, &current)) {
      return false;
    }
  }

  // A fresh scan whose only bound is the start stands on the first entry that satisfies it,
  // which cannot lie past the last one: the end path (a second descent, most of the cost of a
  // single-key lookup) is placed only once the scan steps on.
  const bool place_end =
      start_condition != nullptr &&
      ((!state->Started && !(first && (end_condition == nullptr ||
                                           end_condition == start_condition))) ||
       (state->EndPending && step));
  if (!state->Started && start_condition != nullptr && !place_end) state->EndPending = true;
  if (place_end) {
    const TSDBScanSearchCondition& end =
        end_condition != nullptr ? *end_condition : *start_condition;
    if (!state->EndPath) state->EndPath.emplace();
    state->EndPending = false;
    // The end of a short range (an equality's run, a prefix's names) usually lies in the leaf
    // the scan stands in: that leaf is searched first, the descent only when it cannot tell.
    if (!PositionEndInLeaf(session_id, !forward, current, end, *state->EndPath) &&
        !PositionByKey(session_id, !forward, *state->EndPath, end.Comparison, end.KeyBuffer,
                       end.KeyFieldCount, Err::kIndexSearchNoRoot))
      return false;
  }

  if (step && !(forward ? Next(session_id, current) : Prior(session_id, current))) return false;

  if (state->EndPath && state->EndPath->Depth > 0) {
    const int c = current.Compare(*state->EndPath);
    if (forward ? c > 0 : c < 0) return false;
  }

  ReadScanRecordID(session_id, current, *state, record_id);
  if (!state->Started) {
    state->Forward = forward;
    state->Started = true;
  }
  return true;
}

const TSDBRecordID* TSDBBTreeRecordIndex::HeldNextEntry(int32_t session_id, bool forward,
                                                        const TSDBIndexScanState& state) const {
  // ScanNext's page reads, each ruled out: a first step or the end's placing (descents), a
  // step over the leaf's edge (the sibling), the next entry's id read from its leaf.
  if (!state.Started || state.EndPending || !state.CurrentPath) return nullptr;
  const TSDBKeyPath& path = *state.CurrentPath;
  if (path.Depth <= 0) return nullptr;
  const TSDBKeyPath::Level& leaf = path.At(path.Depth - 1);
  if (forward ? leaf.EntryNo >= leaf.EntryCount - 1 : leaf.EntryNo <= 0) return nullptr;
  const TSDBPageManager* pages = GetPageManager();
  if (pages == nullptr) return nullptr;
  uint64_t epoch = 0, stretch = 0;
  pages->ContentMarks(epoch, stretch);
  if (stretch == 0 && pages->MultiUser) return nullptr;
  return state.Leaf.Holds(leaf.PageNo, leaf.EntryNo + (forward ? 1 : -1), session_id, Serial,
                          version_, epoch, stretch);
}

bool TSDBBTreeRecordIndex::ScanStepReadsNoPage(int32_t session_id, bool forward,
                                               const TSDBIndexScanState& state) const {
  return HeldNextEntry(session_id, forward, state) != nullptr;
}

TSDBIndex::HeldStep TSDBBTreeRecordIndex::ScanStepInHeldLeaf(int32_t session_id, bool forward,
                                                             TSDBIndexScanState& state,
                                                             TSDBRecordID& record_id) {
  // The marks are read once (ReadScanRecordID would read them again and find the same run).
  const TSDBRecordID* held = HeldNextEntry(session_id, forward, state);
  if (held == nullptr) return HeldStep::kMayReadPage;
  // ScanNext from here: no end to place, a step inside the leaf (the path moves in place),
  // the end check, then the id.
  TSDBKeyPath& path = *state.CurrentPath;
  path.At(path.Depth - 1).EntryNo += forward ? 1 : -1;
  if (state.EndPath && state.EndPath->Depth > 0) {
    const int c = path.Compare(*state.EndPath);
    if (forward ? c > 0 : c < 0) return HeldStep::kEnd;
  }
  record_id = *held;
  return HeldStep::kEntry;
}

bool TSDBBTreeRecordIndex::GetChangeMarks(uint64_t& version, uint64_t& epoch) const {
  const TSDBPageManager* pages = GetPageManager();
  if (pages == nullptr) return false;
  version = version_;
  epoch = pages->ContentEpoch();
  return true;
}

uint64_t TSDBBTreeRecordIndex::StableStretch() const {
  const TSDBPageManager* pages = GetPageManager();
  if (pages == nullptr) return 0;
  uint64_t epoch = 0, stretch = 0;
  pages->ContentMarks(epoch, stretch);
  return stretch;
}

bool TSDBBTreeRecordIndex::NamesOneWholeKey(const TSDBScanSearchCondition& condition) const {
  if (condition.Comparison != scEqual || condition.KeyBuffer == nullptr || !KeyRef ||
      KeyRef->Columns.empty() ||
      condition.KeyFieldCount != static_cast<int32_t>(KeyRef->Columns.size()))
    return false;
  for (const TSDBKeyColumn& column : KeyRef->Columns)
    if (column.PrefixPad != 0 || GetFieldNullFlag(condition.KeyBuffer, column.FieldNo))
      return false;
  return true;
}

int TSDBBTreeRecordIndex::CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2,
                                            int32_t column_count) {
  // Called per record by the search and the range walk: the full keys are read in place.
  ColumnCountScope columns(*KeyRef, column_count);
  return KeyRef->CompareRecords(buffer1, buffer2);
}

bool TSDBBTreeRecordIndex::StoresWholeKeys() const {
  if (!KeyRef || KeyRef->Columns.empty()) return false;
  for (const TSDBKeyColumn& column : KeyRef->Columns)
    if (column.PrefixPad != 0) return false;
  return true;
}

TSDBIndex::KeyStep TSDBBTreeRecordIndex::StepDistinctKey(int32_t session_id, bool from_edge,
                                                         bool forward, int32_t column_count,
                                                         const uint8_t* from, uint8_t* into,
                                                         TSDBRecordID& record_id) {
  if (!KeyRef || column_count <= 0 || column_count > static_cast<int32_t>(KeyRef->Columns.size()))
    return KeyStep::kUnserved;
  for (int32_t c = 0; c < column_count; ++c)
    if (KeyRef->Columns[static_cast<size_t>(c)].PrefixPad != 0) return KeyStep::kUnserved;
  PagePtr leaf;
  int32_t entry = -1;
  bool held = false;
  if (!from_edge && distinct_hold_.valid && distinct_hold_.column_count == column_count) {
    KeyScratch from_key(KeyRef->KeySize);
    KeyRef->MakeKey(from, from_key.data());
    ColumnCountScope columns(*KeyRef, column_count);
    held = StepFromDistinctHold(session_id, forward, from_key.data(), leaf, entry);
  }
  if (!held) {
    distinct_hold_.valid = false;
    TSDBKeyPath path;
    const bool found = from_edge
                           ? (forward ? First(session_id, path) : Last(session_id, path))
                           : PositionByKey(session_id, forward, path, forward ? scGreater : scLess,
                                           from, column_count, Err::kIndexSearchNoRoot);
    if (!found || path.Depth == 0) return KeyStep::kNone;
    leaf = LeafAt(session_id, path);
    entry = path.At(path.Depth - 1).EntryNo;
    HoldDistinct(session_id, column_count, *leaf, path.At(path.Depth - 1).PageNo, entry);
  }
  if (!leaf) {
    distinct_hold_.valid = false;
    return KeyStep::kNone;
  }
  if (held) {
    distinct_steps_without_descent.fetch_add(1, std::memory_order_relaxed);
    HoldDistinct(session_id, column_count, *leaf, leaf->GetPageNo(), entry);
  }
  KeyRef->ReadKeyColumns(leaf->GetEntryKey(entry), into, column_count);
  record_id = ToRecordID(leaf->GetEntryRef(entry));
  PutPage(leaf);
  return KeyStep::kKey;
}

void TSDBBTreeRecordIndex::HoldDistinct(int32_t session_id, int32_t column_count,
                                        const TSDBBTreePage& leaf, int32_t page_no, int32_t entry) {
  DistinctHold& hold = distinct_hold_;
  hold.valid = false;
  const TSDBPageManager* pages = GetPageManager();
  if (pages == nullptr) return;
  pages->ContentMarks(hold.epoch, hold.stretch);
  // Where other processes may write, only a stable span keeps the leaf as it was read.
  if (hold.stretch == 0 && pages->MultiUser) return;
  hold.root_page_no = IndexDef ? IndexDef->RootPageNo : -1;
  const uint8_t* key = leaf.GetEntryKey(entry);
  hold.key.assign(key, key + KeyRef->KeySize);
  hold.session_id = session_id;
  hold.version = version_;
  hold.leaf_page_no = page_no;
  hold.column_count = column_count;
  hold.entry_no = entry;
  hold.entry_count = leaf.GetEntryCount();
  hold.valid = true;
}

bool TSDBBTreeRecordIndex::StepFromDistinctHold(int32_t session_id, bool forward,
                                                const uint8_t* from_key, PagePtr& leaf,
                                                int32_t& entry) {
  DistinctHold& hold = distinct_hold_;
  const TSDBPageManager* pages = GetPageManager();
  if (pages == nullptr || hold.session_id != session_id || hold.version != version_ || !IndexDef ||
      IndexDef->RootPageNo != hold.root_page_no)
    return false;
  uint64_t epoch = 0, stretch = 0;
  pages->ContentMarks(epoch, stretch);
  if ((stretch == 0 && pages->MultiUser) || epoch != hold.epoch || stretch != hold.stretch)
    return false;
  // Only from the key the hold answered (the caller's record may stand elsewhere).
  if (KeyRef->CompareKeys(hold.key.data(), from_key, false, session_id, nullptr, nullptr) != 0)
    return false;
  PagePtr page = GetPage(session_id, hold.leaf_page_no);
  if (!page->GetIsLeaf() || page->GetEntryCount() != hold.entry_count ||
      hold.entry_no >= hold.entry_count) {
    PutPage(page);
    return false;
  }
  // The leaf's own search is the descent's last step: the entries past the key (before it)
  // that this leaf holds, or else those of its neighbour in the step's direction, start with
  // the one the descent finds, since every entry between lies in this leaf and repeats the
  // key.  A neighbour that holds none (a long run of one key) is left to the descent.
  const TSDBSearchKeyScope search(*KeyRef, from_key);
  if (forward) {
    int32_t next = PastRepeatedKey(session_id, *page, hold.entry_no, from_key);
    if (next == kRunGoesOn) {
      // The run fills the rest of the leaf: its end, or the next key, is in the next one.
      const int32_t sibling = page->GetRightSibling();
      PutPage(page);
      if (sibling == -1) return true;  // `leaf` stays null: no entry past the key
      page = GetPage(session_id, sibling);
      next = PastRepeatedKey(session_id, *page, -1, from_key);
      if (next == kRunGoesOn) {
        PutPage(page);
        return false;  // a long run of one key: the descent passes it
      }
    }
    if (next >= 0) {
      entry = next;
      leaf = std::move(page);
      return true;
    }
  }
  const TSDBScanComparison comparison = forward ? scGreater : scLess;
  for (int hop = 0; hop < 2; ++hop) {
    TSDBKeyPath path;
    if (page->GetIsLeaf() &&
        page->PositionByCondition(session_id, forward, path, comparison, from_key)) {
      entry = path.At(path.Depth - 1).EntryNo;
      leaf = std::move(page);
      return true;
    }
    const int32_t next = forward ? page->GetRightSibling() : page->GetLeftSibling();
    const bool leaf_page = page->GetIsLeaf();
    PutPage(page);
    if (!leaf_page || hop == 1) return false;
    if (next == -1) return true;  // `leaf` stays null: no entry past the key
    page = GetPage(session_id, next);
  }
  return false;
}

int32_t TSDBBTreeRecordIndex::PastRepeatedKey(int32_t session_id, const TSDBBTreePage& leaf,
                                              int32_t after, const uint8_t* from_key) {
  // Mostly the next key lies a few entries on, past a run that repeats the held key byte for
  // byte.  Entries with the same bytes are equal whatever the collation, so the run's end is
  // found by comparing bytes, doubling the step and then halving it; only the first entry
  // that differs is compared as a key.  Where that one still compares equal (a collation that
  // ignores case, a key longer than the distinct columns) the leaf's own search answers.
  const std::vector<uint8_t>& key = distinct_hold_.key;
  const int32_t count = leaf.GetEntryCount();
  const size_t size = leaf.GetKeySize();
  if (!leaf.GetIsLeaf() || key.size() != size || count == 0 || after < -1 || after >= count)
    return kNoShortcut;
  auto repeats = [&](int32_t i) { return std::memcmp(leaf.GetEntryKey(i), key.data(), size) == 0; };
  if (after >= 0 && !repeats(after)) return kNoShortcut;
  // Every entry from `after` (or the leaf's first, which is not below the key) to the last.
  if (repeats(count - 1)) return kRunGoesOn;
  // `same` repeats the key (or is -1), `differs` does not; the entries between `after` and
  // `same` all repeat it, as the entries are in order.
  int32_t same = after, differs = count - 1;
  for (int64_t step = 1; int64_t{after} + step < count - 1; step *= 2) {
    const auto at = static_cast<int32_t>(after + step);
    if (!repeats(at)) {
      differs = at;
      break;
    }
    same = at;
  }
  while (differs - same > 1) {
    const int32_t mid = same + (differs - same) / 2;
    if (repeats(mid))
      same = mid;
    else
      differs = mid;
  }
  const int c = KeyRef->CompareKeys(from_key, leaf.GetEntryKey(differs), true, session_id, nullptr,
                                    leaf.GetEntryRef(differs));
  return c < 0 ? differs : kNoShortcut;
}

int TSDBBTreeRecordIndex::GetConditionDirection(const TSDBScanSearchCondition* condition,
                                                const TSDBScanSearchCondition*) {
  if (condition == nullptr) return 0;
  switch (condition->Comparison) {
    case scGreater:
    case scGreaterOrEqual:
      return -1;
    case scLess:
    case scLessOrEqual:
      return 1;
    default:
      return 0;
  }
}

int64_t TSDBBTreeRecordIndex::EstimateRangeCount(int32_t session_id,
                                                 const TSDBScanSearchCondition* condition1,
                                                 int64_t record_count,
                                                 const TSDBScanSearchCondition* condition2) {
  if (!IndexDef || IndexDef->RootPageNo == -1) SdbRaise(Err::kEstimateRangeNoRoot);
  if (record_count <= 0) return 0;
  const bool first_is_lower = GetConditionDirection(condition1, condition2) == -1;
  const TSDBScanSearchCondition* lower = first_is_lower ? condition1 : condition2;
  const TSDBScanSearchCondition* upper = first_is_lower ? condition2 : condition1;
  // A missing bound is the open end of the index.
  double from = 0.0, to = 1.0;
  int32_t columns = 0;
  if (lower != nullptr) {
    const TSDBScanSearchCondition& key = *lower;
    columns = key.KeyFieldCount;
    TSDBKeyPath path;
    if (!PositionByKey(session_id, true, path, key.Comparison, key.KeyBuffer, columns,
                       Err::kEstimateRangeNoRoot))
      return 0;
    from = path.GetRelativePosition();
  }
  if (upper != nullptr) {
    const TSDBScanSearchCondition& key = *upper;
    if (lower == nullptr) columns = key.KeyFieldCount;
    TSDBKeyPath path;
    if (!PositionByKey(session_id, false, path, key.Comparison, key.KeyBuffer, columns,
                       Err::kEstimateRangeNoRoot))
      return 0;
    to = path.GetRelativePosition();
  }
  const double estimate = std::round((to - from) * static_cast<double>(record_count));
  if (!(estimate > 0)) return 0;
  return std::min(static_cast<int64_t>(estimate), record_count);
}

bool TSDBBTreeRecordIndex::IsKeyUnique(int32_t session_id, const uint8_t* buffer) {
  if (IndexDef->Unique == 0 && IndexDef->Primary == 0) return true;
  if (IndexDef->RootPageNo == -1) SdbRaise(Err::kIsKeyUniqueNoRoot);
  hint_.valid = false;
  // Keys without text prefixes (no ties for the records to settle) take the one-child probe.
  bool unique = false;
  if (KeyRef->KeySize == KeyRef->FullKeySize) {
    // Rows that come in key order (a result filled from an index) are each after the last.
    if (PastLastEntry(session_id, buffer)) return true;
    if (ProbeUnique(session_id, buffer, unique)) return unique;
  }
  TSDBKeyPath path;
  return !PositionByKey(session_id, true, path, scEqual, buffer, 0, Err::kIsKeyUniqueNoRoot);
}

bool TSDBBTreeRecordIndex::PastLastEntry(int32_t session_id, const uint8_t* buffer) {
  if (!EndHintHolds(session_id)) return false;
  // The kept leaf is the hint's leaf as this session left it (see InsertAtEnd); another is
  // fetched and asked what InsertAtEnd asks of it.
  const int32_t leaf_page_no = end_hint_.leaf_page_no;
  const bool kept = kept_leaf_ != nullptr && kept_leaf_->GetPageNo() == leaf_page_no;
  PagePtr fetched = kept ? nullptr : GetPage(session_id, leaf_page_no);
  const TSDBBTreePage& leaf = kept ? *kept_leaf_ : *fetched;
  const int32_t count = leaf.GetEntryCount();
  bool after = false;
  if ((kept || EndLeafStands(session_id, leaf)) && count > 0) {
    KeyScratch key(KeyRef->KeySize);
    KeyRef->MakeKey(buffer, key.data());
    ColumnCountScope columns(*KeyRef, 0);
    after = KeyRef->CompareKeys(key.data(), leaf.GetEntryKey(count - 1), true, session_id,
                                nullptr, leaf.GetEntryRef(count - 1)) > 0;
  }
  if (fetched) PutPage(fetched);
  return after;
}

bool TSDBBTreeRecordIndex::ProbeUnique(int32_t session_id, const uint8_t* buffer,
                                       bool& unique) {
  PagePtr page = GetRoot(session_id, Err::kIsKeyUniqueNoRoot);
  KeyScratch key(KeyRef->KeySize);
  KeyRef->MakeKey(buffer, key.data());
  const TSDBSearchKeyScope search(*KeyRef, key.data());
  ColumnCountScope columns(*KeyRef, 0);
  // The pages PositionByCondition visits first, checked as it checks them.
  for (int32_t depth = 0; depth < TSDBKeyPath::kMaxLevels; ++depth) {
    const int32_t count = page->GetEntryCount();
    if (count == 0) {  // an empty page holds no match
      unique = true;
      PutPage(page);
      return true;
    }
    (void)page->Controller();  // the layout check
    if (page->GetIsLeaf()) {
      TSDBSearchResult result = srNotFound;
      const int32_t at = page->LeafController.BinarySearch(true, session_id, smFirst, result, 0,
                                                           nullptr, key.data());
      unique = result != srFound;
      if (unique) {
        hint_.session_id = session_id;
        hint_.version = version_;
        hint_.epoch = GetPageManager()->ContentEpoch();
        hint_.leaf_page_no = page->GetPageNo();
        hint_.entry_no = at;
        hint_.entry_count = count;
        hint_.key.assign(key.data(), key.data() + KeyRef->KeySize);
        hint_.valid = true;
      }
      PutPage(page);
      return true;
    }
    bool single = false;
    const int32_t child = page->NodeController.ChildBound(key.data(), scEqual, true, &single);
    if (!single) break;  // a separator equals the key: more than one child may hold it
    PagePtr next = page->GetChildPage(session_id, page->GetChildPageNo(child));
    PutPage(page);
    page = std::move(next);
  }
  PutPage(page);
  return false;
}

bool TSDBBTreeRecordIndex::IsKeyUniqueForUpdate(int32_t session_id, const uint8_t* old_buffer,
                                                const uint8_t* new_buffer) {
  if (CompareRecordKeys(old_buffer, new_buffer, static_cast<int32_t>(KeyRef->Columns.size())) ==
      0)
    return true;
  return IsKeyUnique(session_id, new_buffer);
}

void TSDBBTreeRecordIndex::InsertRecordKey(TSDBCursor* cursor) {
  InsertKeyOf(SessionIDOf(cursor), cursor->RecordBuffer, cursor->RecordID);
}

void TSDBBTreeRecordIndex::DeleteRecordKey(TSDBCursor* cursor) {
  if (!DeleteKeyOf(SessionIDOf(cursor), cursor->RecordBuffer, cursor->RecordID))
    SdbRaise(Err::kDeleteKeyNotFound);
}

void TSDBBTreeRecordIndex::UpdateRecordKey(TSDBCursor* cursor) {
  const int32_t session_id = SessionIDOf(cursor);
  const uint8_t* old_buffer = cursor->OldRecordBuffer;
  MemBlock stored;
  if (old_buffer == nullptr) {
    // The keys move before the record is overwritten: the stored record is the old one.
    stored = MemBlock(GetRecordSize(), /*zero=*/true);
    if (!ReadRecord(session_id, StoredID(cursor->RecordID).bytes, stored.data()))
      SdbRaise(Err::kUpdateKeyNotFound);
    old_buffer = stored.data();
  }
  if (CompareRecordKeys(old_buffer, cursor->RecordBuffer,
                        static_cast<int32_t>(KeyRef->Columns.size())) == 0)
    return;
  if (!DeleteKeyOf(session_id, old_buffer, cursor->RecordID)) SdbRaise(Err::kUpdateKeyNotFound);
  InsertKeyOf(session_id, cursor->RecordBuffer, cursor->RecordID);
}

int32_t TSDBBTreeRecordIndex::GetEntriesPerPage() {
  return GetPageManager()->PageDataSize / (KeyRef->KeySize + TSDBBTreePage::kNodeRefSize);
}

void TSDBBTreeRecordIndex::GetRecordIDAtPath(int32_t session_id, const TSDBKeyPath* path,
                                             TSDBRecordID& record_id) {
  if (path == nullptr || path->Depth == 0) RaiseInvalidPosition(Err::kPathPositionInvalid);
  PagePtr page = GetRoot(session_id, Err::kIndexSearchNoRoot);
  for (int32_t level = 0;; ++level) {
    const int32_t entry = path->At(level).EntryNo;
    const bool last = level == path->Depth - 1;
    // Only entry numbers are followed; a number the tree does not have leads nowhere.
    if (entry < 0 || entry >= page->GetEntryCount() || page->GetIsLeaf() != last)
      RaiseInvalidPosition(Err::kPathPositionInvalid);
    if (last) {
      record_id = ToRecordID(page->GetEntryRef(entry));
      PutPage(page);
      return;
    }
    const int32_t child = page->GetChildPageNo(entry);
    PutPage(page);
    page = GetPage(session_id, child);
  }
}

}  // namespace sdb
