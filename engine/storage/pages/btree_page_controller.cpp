#include "engine/storage/pages/btree_page_controller.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/btree_key_ref.h"
#include "engine/storage/pages/btree_page.h"

namespace sdb {

namespace {

using PagePtr = std::unique_ptr<TSDBBTreePage>;

// A scratch buffer for one key or reference: on the stack for usual sizes.
class Scratch {
 public:
  explicit Scratch(int32_t size) {
    if (size > static_cast<int32_t>(sizeof(inline_))) heap_.resize(static_cast<size_t>(size));
    std::memset(data(), 0, static_cast<size_t>(size));
  }
  uint8_t* data() { return heap_.empty() ? inline_ : heap_.data(); }

 private:
  uint8_t inline_[128];
  std::vector<uint8_t> heap_;
};

[[noreturn]] void RaiseIntegrity(Err code, int32_t page_no, int32_t entry_no) {
  SdbRaiseFmt(code, "Index integrity violated. PageNo=%d EntryNo=%d", {page_no, entry_no});
}

// A tree is never deeper than a key path holds; a longer chain of nodes comes from damaged
// pages (a child that leads back up) and would never end.
void CheckDepth(int32_t depth) {
  if (depth >= TSDBKeyPath::kMaxLevels) SdbRaise(Err::kKeyPathInvalid);
}

// The leaf at the start (first) or end of `node`'s subtree, following first or last children
// down one page at a time; `held` keeps the leaf obtained (none when `node` is a leaf).
TSDBBTreePage& EdgeLeaf(TSDBBTreePage& node, int32_t session_id, bool first, PagePtr& held) {
  TSDBBTreePage* at = &node;
  for (int32_t depth = 0; !at->GetIsLeaf(); ++depth) {
    CheckDepth(depth);
    const int32_t count = at->GetEntryCount();
    if (count == 0) SdbRaise(Err::kIndexPageEmpty);
    PagePtr child = at->GetChildPage(session_id, at->GetChildPageNo(first ? 0 : count - 1));
    TSDBBTreePage::PutChildPage(held);
    held = std::move(child);
    at = held.get();
  }
  return *at;
}

// Removes the pages of `page`'s subtree for the session (the root stays with keep_root).
void DropSubtree(TSDBBTreePage& page, int32_t session_id, bool keep_root, int32_t depth) {
  if (page.GetPageNo() == -1) return;
  if (!page.GetIsLeaf()) {
    CheckDepth(depth);
    for (int32_t i = 0; i < page.GetEntryCount(); ++i) {
      PagePtr child = page.GetChildPage(session_id, page.GetChildPageNo(i));
      DropSubtree(*child, session_id, false, depth + 1);
      TSDBBTreePage::PutChildPage(child);
    }
  }
  if (!(keep_root && page.GetIsRoot())) page.RemovePageNo(session_id, page.GetPageNo());
}

// After `page` (on `path`) split into `fresh`: gives `fresh` back and enters its first key in
// the parent as the entry of `fresh`.
void EnterSplitInParent(int32_t session_id, TSDBBTreePage& page, PagePtr& fresh,
                        TSDBKeyPath& path) {
  Scratch first_key(page.GetKeySize());
  std::memcpy(first_key.data(), fresh->GetEntryKey(0), static_cast<size_t>(page.GetKeySize()));
  const int32_t fresh_no = fresh->GetPageNo();
  TSDBBTreePage::PutChildPage(fresh);

  path.LevelUp();
  PagePtr parent = page.GetChildPage(session_id, path.CurrentPageNo());
  parent->InsertChildEntry(session_id, first_key.data(), path, fresh_no);
  TSDBBTreePage::PutChildPage(parent);
  path.LevelDown();
}

}  // namespace

// ===== Shared helpers =====

TSDBBTreeKeyRef* TSDBBTreePageController::GetKeyRef() const { return Page->KeyRef; }

int TSDBBTreePageController::CompareEntryKey(bool exact, int32_t session_id, int32_t index,
                                             const uint8_t* key) {
  return GetKeyRef()->CompareKeys(key, Page->GetEntryKey(index), exact, session_id, nullptr,
                                  Page->GetEntryRef(index));
}

int32_t TSDBBTreePageController::BinarySearch(bool exact, int32_t session_id, TSDBSearchMode mode,
                                              TSDBSearchResult& result, int32_t low,
                                              const uint8_t* record_id, const uint8_t* key) {
  const int32_t count = Page->GetEntryCount();
  if (count == 0) {
    result = srEmpty;
    return 0;
  }
  // The page's layout does not change during the search: entry i is at entries + i * size.
  TSDBBTreeKeyRef* key_ref = GetKeyRef();
  const uint8_t* entries = Page->GetEntry(0);
  const int32_t entry_size = Page->GetEntrySize();
  const int32_t key_size = Page->GetKeySize();
  auto entry_at = [&](int32_t i) { return entries + static_cast<ptrdiff_t>(i) * entry_size; };
  // Most entries differ from the search key in its first column: that column alone orders
  // them (NULL first), as CompareKeys would; a tie there takes CompareKeys.
  TSDBSearchKeyHead head;
  const bool has_head = key_ref->GetSearchKeyHead(key, head);
  auto compare_entry = [&](int32_t i) {
    const uint8_t* entry = entry_at(i);
    if (has_head) {
      const uint8_t* value = entry + head.key_offset;
      const int r = value[0] == 1 ? 1
                                  : platform::ComparePreparedText(
                                        *head.text, reinterpret_cast<const char*>(value + 1),
                                        static_cast<size_t>(head.value_size),
                                        head.case_insensitive);
      // A kept prefix's order holds for the whole texts unless one of the two fills it.
      if (r != 0 && (!head.prefix_kept || value[0] == 1 ||
                     (!head.text_cut &&
                      std::memchr(value + 1, 0, static_cast<size_t>(head.value_size)) != nullptr)))
        return head.descending ? -r : r;
    }
    return key_ref->CompareKeys(key, entry, exact, session_id, nullptr, entry + key_size);
  };
  int32_t lo = low, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    // Both entries the next step may read are fetched while this one is compared: the
    // probes of a search lie far apart in the page, each in a cache line of its own.
    if (lo < mid) __builtin_prefetch(entry_at(lo + (mid - 1 - lo) / 2));
    if (mid < hi) __builtin_prefetch(entry_at(mid + 1 + (hi - mid - 1) / 2));
    int c = compare_entry(mid);
    if (c == 0 && record_id != nullptr)
      c = CompareEntryRecordID(exact, session_id, mid, record_id, key);
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      result = srFound;
      // The entries whose key equals `key` are one run around `mid`; its first or last entry
      // is found by halving too, so a long run of duplicates costs log n comparisons.
      if (mode == smFirst) {
        // In low .. mid the entries before the run compare below the key.  Most runs are one
        // entry long (a unique key): the entry before tells at once.
        if (mid == low || compare_entry(mid - 1) != 0) return mid;
        int32_t first = mid - 1, a = low, b = mid - 2;
        while (a <= b) {
          const int32_t m = a + (b - a) / 2;
          if (compare_entry(m) == 0) {
            first = m;
            b = m - 1;
          } else {
            a = m + 1;
          }
        }
        return first;
      }
      if (mode == smLast) {
        // In mid .. count - 1 the entries after the run compare above the key.
        if (mid == count - 1 || compare_entry(mid + 1) != 0) return mid;
        int32_t last = mid + 1, a = mid + 2, b = count - 1;
        while (a <= b) {
          const int32_t m = a + (b - a) / 2;
          if (compare_entry(m) == 0) {
            last = m;
            a = m + 1;
          } else {
            b = m - 1;
          }
        }
        return last;
      }
      return mid;
    }
  }
  result = srNotFound;
  return lo;
}

void TSDBBTreePageController::InsertEntryAt(const uint8_t* key, const uint8_t* ref,
                                            int32_t index) {
  Page->SetDirty(true);
  if (!Page->HasRoomForEntry()) {
    // One entry too many: the buffer grows so the page can be split before it goes back.
    const int32_t needed = Page->Page->GetHeaderSize() + Page->GetEntriesOffset() +
                           (Page->GetEntryCount() + 1) * Page->GetEntrySize();
    const int32_t grown = Page->GetPageSize() + Page->GetEntrySize();
    Page->ResizeBuffer(needed > grown ? needed : grown);
  }
  const int32_t count = Page->GetEntryCount();
  const int32_t size = Page->GetEntrySize();
  if (index < count)
    std::memmove(Page->GetEntry(index + 1), Page->GetEntry(index),
                 static_cast<size_t>((count - index) * size));
  std::memset(Page->GetEntryKey(index), 0, static_cast<size_t>(Page->GetKeySize()));
  if (key != nullptr) Page->SetEntryKey(index, key);
  Page->SetEntryRef(index, ref);
  Page->SetEntryCount(static_cast<uint16_t>(count + 1));
}

void TSDBBTreePageController::DeleteEntryAt(int32_t index) {
  const int32_t count = Page->GetEntryCount();
  if (count == 0) SdbRaise(Err::kIndexPageEmpty);
  Page->SetDirty(true);
  const int32_t size = Page->GetEntrySize();
  if (index + 1 < count)
    std::memmove(Page->GetEntry(index), Page->GetEntry(index + 1),
                 static_cast<size_t>((count - index - 1) * size));
  Page->SetEntryCount(static_cast<uint16_t>(count - 1));
}

bool TSDBBTreePageController::FindEntry(int32_t session_id, const uint8_t* key, int32_t& index,
                                        const uint8_t* record_id) {
  const int32_t count = Page->GetEntryCount();
  const int32_t ref_size = Page->GetRefSize();
  if (key == nullptr) {
    for (int32_t i = 0; i < count; ++i) {
      if (TSDBBTreeKeyRef::CompareRecordIDs(Page->GetEntryRef(i), record_id, ref_size) == 0) {
        index = i;
        return true;
      }
    }
    return false;
  }
  TSDBSearchResult result;
  // Equal keys are ordered by record id, so a search by key and id lands on the entry itself;
  // without an id, the first entry of the key's run.
  int32_t i = BinarySearch(true, session_id, record_id != nullptr ? smAny : smFirst, result, 0,
                           record_id, key);
  if (result != srFound) return false;
  if (record_id != nullptr) {
    while (TSDBBTreeKeyRef::CompareRecordIDs(Page->GetEntryRef(i), record_id, ref_size) != 0) {
      ++i;
      if (i >= count || CompareEntryKey(false, -1, i, key) != 0) return false;
    }
  }
  index = i;
  return true;
}

bool TSDBBTreePageController::Take(TSDBKeyPath& path, int32_t index) {
  path.Push(Page->GetPageNo(), index, Page->GetEntryCount());
  return true;
}

void TSDBBTreePageController::Split(int32_t session_id, TSDBKeyPath& path) {
  if (Page->GetIsRoot())
    SplitRoot(session_id);
  else
    SplitPage(session_id, path);
}

void TSDBBTreePageController::SplitRoot(int32_t session_id) {
  TSDBBTreePage& root = *Page;
  const int32_t count = root.GetEntryCount();
  const int32_t half = count / 2;
  PagePtr left = root.AddChildPage(session_id);
  PagePtr right;
  try {
    right = root.AddChildPage(session_id);
  } catch (...) {
    // Nothing has moved yet: the page added first goes back.
    const int32_t left_no = left->GetPageNo();
    TSDBBTreePage::PutChildPage(left);
    root.RemovePageNo(session_id, left_no);
    throw;
  }
  left->CopyEntriesFrom(root, 0, half);
  right->CopyEntriesFrom(root, half, count - half);
  left->SetIsRoot(false);
  right->SetIsRoot(false);
  left->SetRightSibling(right->GetPageNo());
  right->SetLeftSibling(left->GetPageNo());
  left->SetDirty(true);
  right->SetDirty(true);

  Scratch first_key(root.GetKeySize());
  std::memcpy(first_key.data(), right->GetEntryKey(0), static_cast<size_t>(root.GetKeySize()));
  root.SetDirty(true);
  root.SetIsLeaf(false);
  root.SetEntryCount(0);
  // The root is written anew as a node, without the extra header a stored page may have
  // named (the engine writes none): node entries are larger, and behind a damaged extra
  // header the root could not hold the two it gets here, splitting again without end.
  root.SetExtraHeaderSize(0);
  root.CheckLayout();
  TSDBKeyPath unused;
  root.NodeController.InsertChildEntry(session_id, nullptr, unused, left->GetPageNo());
  root.NodeController.InsertChildEntry(session_id, first_key.data(), unused,
                                       right->GetPageNo());
  TSDBBTreePage::PutChildPage(left);
  TSDBBTreePage::PutChildPage(right);
}

void TSDBBTreePageController::SplitPage(int32_t session_id, TSDBKeyPath& path) {
  TSDBBTreePage& page = *Page;
  const int32_t count = page.GetEntryCount();
  const int32_t half = count / 2;
  PagePtr fresh = page.AddChildPage(session_id);
  PagePtr next;
  if (page.GetRightSibling() != -1) {
    try {
      next = page.GetChildPage(session_id, page.GetRightSibling());
    } catch (...) {
      // Nothing has moved yet: the page added goes back.
      const int32_t fresh_no = fresh->GetPageNo();
      TSDBBTreePage::PutChildPage(fresh);
      page.RemovePageNo(session_id, fresh_no);
      throw;
    }
  }
  fresh->CopyEntriesFrom(page, half, count - half);
  fresh->SetRightSibling(page.GetRightSibling());
  fresh->SetLeftSibling(page.GetPageNo());
  fresh->SetDirty(true);
  if (next != nullptr) {
    next->SetLeftSibling(fresh->GetPageNo());
    next->SetDirty(true);
    TSDBBTreePage::PutChildPage(next);
  }
  page.SetRightSibling(fresh->GetPageNo());
  page.SetEntryCount(static_cast<uint16_t>(half));
  page.SetDirty(true);

  EnterSplitInParent(session_id, page, fresh, path);
}

bool TSDBBTreePageController::TryMergeWithSiblings(int32_t session_id, TSDBKeyPath& path) {
  if (Page->GetIsRoot()) return false;
  const int32_t left = Page->GetLeftSibling();
  if (left != -1 && TryMergeWith(session_id, left, path)) return true;
  const int32_t right = Page->GetRightSibling();
  return right != -1 && TryMergeWith(session_id, right, path);
}

bool TSDBBTreePageController::TryMergeWith(int32_t session_id, int32_t sibling_page_no,
                                           TSDBKeyPath& path) {
  const bool prior = sibling_page_no == Page->GetLeftSibling();
  if (sibling_page_no == Page->GetPageNo())
    RaiseIntegrity(prior ? Err::kPriorLeafLink : Err::kNextLeafLink, Page->GetPageNo(),
                   Page->GetEntryCount());
  PagePtr sibling = Page->GetChildPage(session_id, sibling_page_no);
  // Entries move between the two pages by this page's entry size: a sibling of another kind
  // or layout is a damaged link.
  if (sibling->GetIsLeaf() != Page->GetIsLeaf() ||
      sibling->GetEntrySize() != Page->GetEntrySize())
    SdbRaiseFmt(prior ? Err::kPriorLeafLink : Err::kNextLeafLink,
                "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d",
                {Page->GetPageNo(), static_cast<int32_t>(Page->GetEntryCount())});
  // An empty page needs no room: it always goes (an empty non-root page would leave its
  // parent a separator without a first key, and a node a child to descend to that has none).
  if (Page->GetEntryCount() > 0 && !Page->CanMergeInto(*sibling)) return false;
  if (prior)
    MergeIntoPrior(session_id, *sibling, path);
  else
    MergeIntoNext(session_id, *sibling, path);
  Page->RemovePageNo(session_id, Page->GetPageNo());
  TSDBBTreePage::PutChildPage(sibling);
  return true;
}

void TSDBBTreePageController::MergeIntoPrior(int32_t session_id, TSDBBTreePage& prior,
                                             TSDBKeyPath& path) {
  TSDBBTreePage& page = *Page;
  page.SetDirty(true);
  if (page.GetRightSibling() != -1) {
    PagePtr next = page.GetChildPage(session_id, page.GetRightSibling());
    next->SetLeftSibling(page.GetLeftSibling());
    next->SetDirty(true);
    TSDBBTreePage::PutChildPage(next);
  }
  path.LevelUp();
  PagePtr parent = page.GetChildPage(session_id, path.CurrentPageNo());
  // Entry 0 of a node carries no key of its own; once appended it is compared.
  if (!page.GetIsLeaf() && page.GetEntryCount() > 0) {
    Scratch first(page.GetKeySize());
    page.GetFirstKey(session_id, first.data());
    page.SetEntryKey(0, first.data());
  }
  prior.AppendEntriesFrom(page, 0, page.GetEntryCount());
  prior.SetRightSibling(page.GetRightSibling());
  prior.SetDirty(true);
  parent->DeleteChildEntry(session_id, path, true);
  TSDBBTreePage::PutChildPage(parent);
}

void TSDBBTreePageController::MergeIntoNext(int32_t session_id, TSDBBTreePage& next,
                                            TSDBKeyPath& path) {
  TSDBBTreePage& page = *Page;
  page.SetDirty(true);
  if (page.GetLeftSibling() != -1) {
    PagePtr prior = page.GetChildPage(session_id, page.GetLeftSibling());
    prior->SetRightSibling(page.GetRightSibling());
    prior->SetDirty(true);
    TSDBBTreePage::PutChildPage(prior);
  }
  path.LevelUp();
  PagePtr parent = page.GetChildPage(session_id, path.CurrentPageNo());
  if (!next.GetIsLeaf() && next.GetEntryCount() > 0) {
    Scratch first(next.GetKeySize());
    next.GetFirstKey(session_id, first.data());
    next.SetEntryKey(0, first.data());
  }
  next.PrependEntriesFrom(page, 0, page.GetEntryCount());
  next.SetLeftSibling(page.GetLeftSibling());
  next.SetDirty(true);
  // The separator that leads to `next` must now admit the merged entries: their smallest key.
  Scratch merged_first(next.GetKeySize());
  const bool has_first = next.GetEntryCount() > 0;
  if (has_first) next.GetFirstKey(session_id, merged_first.data());
  parent->DeleteChildEntry(session_id, path, false, has_first ? merged_first.data() : nullptr);
  TSDBBTreePage::PutChildPage(parent);
}

// ===== Leaf =====

int TSDBBTreeLeafController::CompareEntryRecordID(bool, int32_t, int32_t index,
                                                  const uint8_t* record_id, const uint8_t*) {
  return TSDBBTreeKeyRef::CompareRecordIDs(record_id, Page->GetEntryRef(index),
                                           GetKeyRef()->RefSize);
}

void TSDBBTreeLeafController::InsertKey(int32_t session_id, const uint8_t* key,
                                        TSDBKeyPath& path, const uint8_t* record_id) {
  TSDBSearchResult result;
  const int32_t i = BinarySearch(true, session_id, smAny, result, 0, record_id, key);
  InsertEntryAt(key, record_id, i);
  if (!Page->IsOverfull()) {
    path.Push(Page->GetPageNo(), i, Page->GetEntryCount());
    return;
  }
  const int32_t count = Page->GetEntryCount();
  try {
    Split(session_id, path);
  } catch (...) {
    // A split that failed before it moved an entry (no page could be added) leaves the page
    // as it was but for the new entry, which goes again: an overfull page must never be
    // stored, its entries would run past the page.
    if (Page->GetEntryCount() == count) DeleteEntryAt(i);
    throw;
  }
}

void TSDBBTreeLeafController::AppendSplitting(int32_t session_id, const uint8_t* key,
                                              const uint8_t* ref, TSDBKeyPath& path) {
  TSDBBTreePage& page = *Page;
  const int32_t count = page.GetEntryCount();
  const int32_t key_size = page.GetKeySize();
  const int32_t ref_size = page.GetRefSize();
  const int32_t half = (count + 1) / 2;  // of the entries with the new one
  page.SetDirty(true);
  // The page's stored bytes end inside the new entry's place: they take its start.
  uint8_t* tail = page.GetEntry(count);
  const int32_t room = static_cast<int32_t>(page.GetData() + page.GetDataSize() - tail);
  std::memcpy(tail, key, static_cast<size_t>(std::clamp(room, 0, key_size)));
  if (room > key_size)
    std::memcpy(tail + key_size, ref, static_cast<size_t>(std::min(room - key_size, ref_size)));
  PagePtr fresh = page.AddChildPage(session_id);
  fresh->CopyEntriesFrom(page, half, count - half);
  fresh->LeafController.InsertEntryAt(key, ref, count - half);
  fresh->SetRightSibling(-1);
  fresh->SetLeftSibling(page.GetPageNo());
  fresh->SetDirty(true);
  page.SetRightSibling(fresh->GetPageNo());
  page.SetEntryCount(static_cast<uint16_t>(half));

  EnterSplitInParent(session_id, page, fresh, path);
}

bool TSDBBTreeLeafController::DeleteKey(int32_t session_id, const uint8_t* key,
                                        TSDBKeyPath& path, const uint8_t* record_id) {
  int32_t i;
  if (!FindEntry(session_id, key, i, record_id)) return false;
  DeleteEntryAt(i);  // marks the page dirty, whatever happens to it next
  if (Page->IsUnderfull()) TryMergeWithSiblings(session_id, path);
  return true;
}

void TSDBBTreeLeafController::Drop(int32_t session_id, bool keep_root) {
  if (Page->GetPageNo() == -1) return;
  if (!(keep_root && Page->GetIsRoot())) Page->RemovePageNo(session_id, Page->GetPageNo());
}

void TSDBBTreeLeafController::CheckIntegrity(int32_t session_id, TSDBKeyPath&) {
  TSDBBTreeKeyRef* key_ref = GetKeyRef();
  const bool full = key_ref->KeySize == key_ref->FullKeySize;
  const int32_t count = Page->GetEntryCount();
  if (!Page->LayoutFits()) RaiseIntegrity(Err::kLeafIntegrity, Page->GetPageNo(), count);
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int c = key_ref->CompareKeys(Page->GetEntryKey(i), Page->GetEntryKey(i + 1), false,
                                       session_id, Page->GetEntryRef(i),
                                       Page->GetEntryRef(i + 1));
    if (c > 0) RaiseIntegrity(Err::kLeafIntegrity, Page->GetPageNo(), i);
    if (full && c == 0 &&
        TSDBBTreeKeyRef::CompareRecordIDs(Page->GetEntryRef(i), Page->GetEntryRef(i + 1),
                                          key_ref->RefSize) >= 0)
      RaiseIntegrity(Err::kLeafIntegrity, Page->GetPageNo(), i);
  }
}

bool TSDBBTreeLeafController::FindKey(int32_t session_id, const uint8_t* key,
                                      TSDBKeyPath& path, const uint8_t* record_id) {
  int32_t i;
  if (!FindEntry(session_id, key, i, record_id)) return false;
  return Take(path, i);
}

bool TSDBBTreeLeafController::FindKeyPlace(int32_t session_id, const uint8_t* key,
                                           TSDBKeyPath& path, const uint8_t* record_id) {
  TSDBSearchResult result;
  const int32_t i = BinarySearch(true, session_id, smAny, result, 0, record_id, key);
  path.Push(Page->GetPageNo(), i, Page->GetEntryCount());
  return result == srFound;
}

bool TSDBBTreeLeafController::First(int32_t, TSDBKeyPath& path) {
  return Page->GetEntryCount() > 0 && Take(path, 0);
}

bool TSDBBTreeLeafController::Last(int32_t, TSDBKeyPath& path) {
  return Page->GetEntryCount() > 0 && Take(path, Page->GetEntryCount() - 1);
}

bool TSDBBTreeLeafController::PositionByCondition(int32_t session_id, bool lowest,
                                                  TSDBKeyPath& path, TSDBScanCondition condition,
                                                  const uint8_t* key) {
  const int32_t count = Page->GetEntryCount();
  if (count == 0) return false;
  const int32_t last = count - 1;
  if (condition == scNone || key == nullptr) return Take(path, lowest ? 0 : last);
  TSDBSearchResult result;
  auto search = [&](TSDBSearchMode mode) {
    return BinarySearch(true, session_id, mode, result, 0, nullptr, key);
  };
  int32_t k;
  switch (condition) {
    case scEqual:
      k = search(lowest ? smFirst : smLast);
      return result == srFound && Take(path, k);
    case scLess:
      k = search(smFirst);
      if (k - 1 < 0) return false;
      return Take(path, lowest ? 0 : k - 1);
    case scGreater: {
      k = search(smLast);
      const int32_t j = result == srFound ? k + 1 : k;
      if (j >= count) return false;
      return Take(path, lowest ? j : last);
    }
    case scLessOrEqual: {
      k = search(lowest ? smFirst : smLast);
      const int32_t j = result == srFound ? k : k - 1;
      if (j < 0) return false;
      return Take(path, lowest ? 0 : j);
    }
    case scGreaterOrEqual:
      k = search(lowest ? smFirst : smAny);
      if (k >= count) return false;
      return Take(path, lowest ? k : last);
    default:
      return false;
  }
}

void TSDBBTreeLeafController::GetFirstKey(int32_t, uint8_t* key) {
  if (Page->GetEntryCount() == 0) SdbRaise(Err::kIndexPageEmpty);
  std::memcpy(key, Page->GetEntryKey(0), Page->GetKeySize());
}

void TSDBBTreeLeafController::GetLastKey(int32_t, uint8_t* key) {
  if (Page->GetEntryCount() == 0) SdbRaise(Err::kIndexPageEmpty);
  std::memcpy(key, Page->GetEntryKey(Page->GetEntryCount() - 1), Page->GetKeySize());
}

void TSDBBTreeLeafController::GetFirstEntry(int32_t session_id, uint8_t* key, uint8_t* ref) {
  GetFirstKey(session_id, key);
  std::memcpy(ref, Page->GetEntryRef(0), GetKeyRef()->RefSize);
}

void TSDBBTreeLeafController::GetLastEntry(int32_t session_id, uint8_t* key, uint8_t* ref) {
  GetLastKey(session_id, key);
  std::memcpy(ref, Page->GetEntryRef(Page->GetEntryCount() - 1), GetKeyRef()->RefSize);
}

// ===== Node =====

int TSDBBTreeNodeController::CompareEntryRecordID(bool, int32_t session_id, int32_t index,
                                                  const uint8_t* record_id,
                                                  const uint8_t* key) {
  TSDBBTreeKeyRef* key_ref = GetKeyRef();
  Scratch first_key(key_ref->KeySize), first_ref(key_ref->RefSize);
  PagePtr child = Page->GetChildPage(session_id, Page->GetChildPageNo(index));
  child->GetFirstEntry(session_id, first_key.data(), first_ref.data());
  TSDBBTreePage::PutChildPage(child);
  const int c = key_ref->CompareKeys(key, first_key.data(), true, session_id, nullptr,
                                     first_ref.data());
  if (c != 0) return c;
  return TSDBBTreeKeyRef::CompareRecordIDs(record_id, first_ref.data(), key_ref->RefSize);
}

int32_t TSDBBTreeNodeController::DescendIndex(int32_t session_id, const uint8_t* key,
                                              const uint8_t* record_id) {
  // A node is never left empty; reading child -1 of one would follow garbage.
  if (Page->GetEntryCount() == 0) SdbRaise(Err::kIndexPageEmpty);
  TSDBSearchResult result;
  int32_t i = BinarySearch(false, session_id, smAny, result, 1, record_id, key);
  if (result != srFound) i -= 1;
  return i;
}

int32_t TSDBBTreeNodeController::DescendIndexForInsert(int32_t session_id, const uint8_t* key,
                                                      const uint8_t* record_id) {
  if (Page->GetEntryCount() == 0) SdbRaise(Err::kIndexPageEmpty);
  // Among children whose separators equal the key, the one to descend to is the last whose
  // first entry's record id is not above the new one.  Record ids mostly grow, so the last of
  // them is tried first (one look into a child); the search by record ids runs only when that
  // child starts above the new entry.
  TSDBSearchResult result;
  const int32_t last = BinarySearch(false, session_id, smLast, result, 1, nullptr, key);
  if (result != srFound) return last - 1;  // the child before the first separator above
  if (CompareEntryRecordID(false, session_id, last, record_id, key) >= 0) return last;
  return DescendIndex(session_id, key, record_id);
}

void TSDBBTreeNodeController::InsertKey(int32_t session_id, const uint8_t* key,
                                        TSDBKeyPath& path, const uint8_t* record_id) {
  const int32_t i = DescendIndexForInsert(session_id, key, record_id);
  path.Push(Page->GetPageNo(), i, Page->GetEntryCount());
  PagePtr child = Page->GetChildPage(session_id, Page->GetChildPageNo(i));
  child->InsertKey(session_id, key, path, record_id);
  TSDBBTreePage::PutChildPage(child);
}

bool TSDBBTreeNodeController::DeleteKey(int32_t session_id, const uint8_t* key,
                                        TSDBKeyPath& path, const uint8_t* record_id) {
  const int32_t i = DescendIndex(session_id, key, record_id);
  path.Push(Page->GetPageNo(), i, Page->GetEntryCount());
  PagePtr child = Page->GetChildPage(session_id, Page->GetChildPageNo(i));
  const bool deleted = child->DeleteKey(session_id, key, path, record_id);
  TSDBBTreePage::PutChildPage(child);
  return deleted;
}

bool TSDBBTreeNodeController::FindKey(int32_t session_id, const uint8_t* key,
                                      TSDBKeyPath& path, const uint8_t* record_id) {
  const int32_t i = DescendIndex(session_id, key, record_id);
  path.Push(Page->GetPageNo(), i, Page->GetEntryCount());
  PagePtr child = Page->GetChildPage(session_id, Page->GetChildPageNo(i));
  const bool found = child->FindKey(session_id, key, path, record_id);
  TSDBBTreePage::PutChildPage(child);
  return found;
}

bool TSDBBTreeNodeController::FindKeyPlace(int32_t session_id, const uint8_t* key,
                                           TSDBKeyPath& path, const uint8_t* record_id) {
  const int32_t i = DescendIndex(session_id, key, record_id);
  path.Push(Page->GetPageNo(), i, Page->GetEntryCount());
  PagePtr child = Page->GetChildPage(session_id, Page->GetChildPageNo(i));
  const bool found = child->FindKeyPlace(session_id, key, path, record_id);
  TSDBBTreePage::PutChildPage(child);
  return found;
}

void TSDBBTreeNodeController::Drop(int32_t session_id, bool keep_root) {
  DropSubtree(*Page, session_id, keep_root, 0);
}

void TSDBBTreeNodeController::CheckIntegrity(int32_t session_id, TSDBKeyPath& path) {
  TSDBBTreeKeyRef* key_ref = GetKeyRef();
  const int32_t page_no = Page->GetPageNo();
  const int32_t count = Page->GetEntryCount();
  if (count == 0 || !Page->LayoutFits()) RaiseIntegrity(Err::kNodeIntegrity, page_no, 0);
  const bool full = key_ref->KeySize == key_ref->FullKeySize;
  for (int32_t i = 0; i < count; ++i) {
    if (path.ContainsPage(page_no))
      SdbRaiseFmt(Err::kIndexCircularLinks,
                  "Index integrity violated. Circular links. PageNo=%d EntryNo=%d", {page_no, i});
    path.Push(page_no, i, count);
    PagePtr child = Page->GetChildPage(session_id, Page->GetChildPageNo(i));
    if (i > 0 && child->GetLeftSibling() != Page->GetChildPageNo(i - 1))
      SdbRaiseFmt(Err::kPriorLeafLink,
                  "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d",
                  {page_no, i});
    if (i < count - 1 && child->GetRightSibling() != Page->GetChildPageNo(i + 1))
      SdbRaiseFmt(Err::kNextLeafLink,
                  "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d",
                  {page_no, i});
    child->CheckIntegrity(session_id, path);
    TSDBBTreePage::PutChildPage(child);
    path.Pop();
  }
  // Every separator: at least the last key of the child before it, at most the first key of
  // its own child, and the separators in order.
  Scratch last_key(key_ref->KeySize), last_ref(key_ref->RefSize);
  Scratch first_key(key_ref->KeySize), first_ref(key_ref->RefSize);
  for (int32_t i = 1; i < count; ++i) {
    const uint8_t* separator = Page->GetEntryKey(i);
    if (i + 1 < count &&
        key_ref->CompareKeys(separator, Page->GetEntryKey(i + 1), false, session_id, nullptr,
                             nullptr) > 0)
      RaiseIntegrity(Err::kNodeIntegrity, page_no, i);
    PagePtr before = Page->GetChildPage(session_id, Page->GetChildPageNo(i - 1));
    before->GetLastEntry(session_id, last_key.data(), last_ref.data());
    TSDBBTreePage::PutChildPage(before);
    if (key_ref->CompareKeys(last_key.data(), separator, false, session_id, nullptr, nullptr) > 0)
      RaiseIntegrity(Err::kNodeKeyBelowChild, page_no, i);
    PagePtr own = Page->GetChildPage(session_id, Page->GetChildPageNo(i));
    own->GetFirstEntry(session_id, first_key.data(), first_ref.data());
    TSDBBTreePage::PutChildPage(own);
    if (key_ref->CompareKeys(first_key.data(), separator, false, session_id, nullptr,
                             nullptr) < 0)
      RaiseIntegrity(Err::kNodeKeyAboveChild, page_no, i);
    if (full &&
        key_ref->CompareKeys(last_key.data(), first_key.data(), false, session_id, nullptr,
                             nullptr) == 0 &&
        TSDBBTreeKeyRef::CompareRecordIDs(last_ref.data(), first_ref.data(),
                                          key_ref->RefSize) >= 0)
      RaiseIntegrity(Err::kNodeDuplicateOrder, page_no, i);
  }
}

bool TSDBBTreeNodeController::First(int32_t session_id, TSDBKeyPath& path) {
  if (Page->GetEntryCount() == 0) return false;
  Take(path, 0);
  PagePtr child = Page->GetChildPage(session_id, Page->GetChildPageNo(0));
  const bool ok = child->First(session_id, path);
  TSDBBTreePage::PutChildPage(child);
  return ok;
}

bool TSDBBTreeNodeController::Last(int32_t session_id, TSDBKeyPath& path) {
  const int32_t count = Page->GetEntryCount();
  if (count == 0) return false;
  Take(path, count - 1);
  PagePtr child = Page->GetChildPage(session_id, Page->GetChildPageNo(count - 1));
  const bool ok = child->Last(session_id, path);
  TSDBBTreePage::PutChildPage(child);
  return ok;
}

int32_t TSDBBTreeNodeController::ChildBound(const uint8_t* key, TSDBScanCondition condition,
                                            bool lower_end, bool* same_both_ends) {
  if (same_both_ends != nullptr) *same_both_ends = false;
  const int32_t last = Page->GetEntryCount() - 1;
  if (condition == scNone || key == nullptr) return lower_end ? 0 : last;
  TSDBSearchResult result;
  auto search = [&](TSDBSearchMode mode) {
    return BinarySearch(false, -1, mode, result, 1, nullptr, key);
  };
  // Keys that keep only a prefix of a text: a separator that ties with the search key on the
  // prefix may lead to entries on either side of it, which only the leaves (reading the full
  // values) tell apart.  Less and greater then take the children of less-or-equal and
  // greater-or-equal.
  const TSDBBTreeKeyRef* key_ref = GetKeyRef();
  if (key_ref->KeySize != key_ref->FullKeySize) {
    if (condition == scLess) condition = scLessOrEqual;
    if (condition == scGreater) condition = scGreaterOrEqual;
  }
  int32_t bound;
  int32_t k;
  switch (condition) {
    case scEqual:
      // From the child before the first separator equal to the key (entries equal to it may
      // end that child) to the child of the last one.
      k = search(lower_end ? smFirst : smLast);
      bound = lower_end || result != srFound ? k - 1 : k;
      // Without a separator equal to the key, both ends are the child before the first
      // separator above it.
      if (same_both_ends != nullptr && result != srFound) *same_both_ends = true;
      break;
    case scLess:
      bound = lower_end ? 0 : search(smFirst) - 1;
      break;
    case scGreater:
      if (lower_end) {
        k = search(smLast);
        bound = result == srFound ? k : k - 1;
      } else {
        bound = last;
      }
      break;
    case scLessOrEqual:
      if (lower_end) {
        bound = 0;
      } else {
        k = search(smLast);
        bound = result == srFound ? k : k - 1;
      }
      break;
    case scGreaterOrEqual:
      bound = lower_end ? search(smFirst) - 1 : last;
      break;
    default:
      bound = lower_end ? 0 : last;
  }
  return bound < 0 ? 0 : (bound > last ? last : bound);
}

bool TSDBBTreeNodeController::PositionInChild(int32_t session_id, bool lowest, TSDBKeyPath& path,
                                              TSDBScanCondition condition, const uint8_t* key,
                                              int32_t i) {
  path.Push(Page->GetPageNo(), i, Page->GetEntryCount());
  PagePtr child = Page->GetChildPage(session_id, Page->GetChildPageNo(i));
  const bool found = child->PositionByCondition(session_id, lowest, path, condition, key);
  TSDBBTreePage::PutChildPage(child);
  if (!found) path.Pop();
  return found;
}

bool TSDBBTreeNodeController::PositionByCondition(int32_t session_id, bool lowest,
                                                  TSDBKeyPath& path, TSDBScanCondition condition,
                                                  const uint8_t* key) {
  if (Page->GetEntryCount() == 0) return false;
  // The children that may hold a match form one range; the answer lies in its near end's child
  // unless that child has no match at all (entries equal to the key that end it belong to the
  // next one, or a prefix tie), so the far end costs a search only then.
  bool single = false;
  const int32_t near = ChildBound(key, condition, lowest, &single);
  if (PositionInChild(session_id, lowest, path, condition, key, near)) return true;
  if (single) return false;
  const int32_t far = ChildBound(key, condition, !lowest);
  for (int32_t i = lowest ? near + 1 : near - 1; lowest ? i <= far : i >= far;
       lowest ? ++i : --i) {
    if (PositionInChild(session_id, lowest, path, condition, key, i)) return true;
  }
  return false;
}

void TSDBBTreeNodeController::GetFirstKey(int32_t session_id, uint8_t* key) {
  PagePtr held;
  EdgeLeaf(*Page, session_id, true, held).LeafController.GetFirstKey(session_id, key);
}

void TSDBBTreeNodeController::GetLastKey(int32_t session_id, uint8_t* key) {
  PagePtr held;
  EdgeLeaf(*Page, session_id, false, held).LeafController.GetLastKey(session_id, key);
}

void TSDBBTreeNodeController::GetFirstEntry(int32_t session_id, uint8_t* key, uint8_t* ref) {
  PagePtr held;
  EdgeLeaf(*Page, session_id, true, held).LeafController.GetFirstEntry(session_id, key, ref);
}

void TSDBBTreeNodeController::GetLastEntry(int32_t session_id, uint8_t* key, uint8_t* ref) {
  PagePtr held;
  EdgeLeaf(*Page, session_id, false, held).LeafController.GetLastEntry(session_id, key, ref);
}

void TSDBBTreeNodeController::InsertChildEntry(int32_t session_id, const uint8_t* key,
                                               TSDBKeyPath& path, int32_t child_page_no) {
  const int32_t count = Page->GetEntryCount();
  const int32_t position = count > 1 ? path.At(path.LevelNo).EntryNo + 1 : count;
  uint8_t ref[4];
  StoreLE<int32_t>(ref, child_page_no);
  InsertEntryAt(key, ref, position);
  if (Page->IsOverfull()) Split(session_id, path);
}

void TSDBBTreeNodeController::DeleteChildEntry(int32_t session_id, TSDBKeyPath& path,
                                               bool merged_into_prior,
                                               const uint8_t* merged_first_key) {
  const int32_t level = path.LevelNo;
  const int32_t e = path.At(level).EntryNo;
  const int32_t count = Page->GetEntryCount();
  const int32_t key_size = Page->GetKeySize();
  Page->SetDirty(true);
  if (merged_into_prior) {
    // The node's first child went away: the separator above that leads here must now name
    // the new first child's smallest key.
    if (e == 0 && count > 1) {
      for (int32_t j = level - 1; j >= 0; --j) {
        if (path.At(j).EntryNo > 0) {
          PagePtr above = Page->GetChildPage(session_id, path.At(j).PageNo);
          std::memcpy(above->GetEntryKey(path.At(j).EntryNo), Page->GetEntryKey(1),
                      static_cast<size_t>(key_size));
          above->SetDirty(true);
          TSDBBTreePage::PutChildPage(above);
          break;
        }
      }
    }
  } else {
    // The removed child's entries now start its right neighbour: that neighbour's separator
    // takes the removed child's, or better the merged entries' smallest key (entry 0 of a node
    // carries no maintained key, so the removed child's own separator may be all zeros).
    const uint8_t* separator =
        merged_first_key != nullptr ? merged_first_key : Page->GetEntryKey(e);
    for (int32_t j = level; j >= 0; --j) {
      const TSDBKeyPath::Level& at = path.At(j);
      if (at.EntryNo + 1 < at.EntryCount) {
        if (j == level) {
          std::memmove(Page->GetEntryKey(e + 1), separator, static_cast<size_t>(key_size));
        } else {
          PagePtr above = Page->GetChildPage(session_id, at.PageNo);
          std::memcpy(above->GetEntryKey(at.EntryNo + 1), separator,
                      static_cast<size_t>(key_size));
          above->SetDirty(true);
          TSDBBTreePage::PutChildPage(above);
        }
        break;
      }
    }
  }
  DeleteEntryAt(e);
  if (Page->IsUnderfull() && !TryMergeWithSiblings(session_id, path) && Page->GetIsRoot() &&
      Page->GetEntryCount() == 1)
    CollapseRoot(session_id);
}

void TSDBBTreeNodeController::CollapseRoot(int32_t session_id) {
  TSDBBTreePage& root = *Page;
  while (!root.GetIsLeaf() && root.GetEntryCount() == 1) {
    PagePtr child = root.GetChildPage(session_id, root.GetChildPageNo(0));
    const int32_t child_no = child->GetPageNo();
    root.SetDirty(true);
    root.CopyEntriesFrom(*child, 0, child->GetEntryCount());
    root.SetIsRoot(true);
    root.SetLeftSibling(-1);
    root.SetRightSibling(-1);
    TSDBBTreePage::PutChildPage(child);
    root.RemovePageNo(session_id, child_no);
  }
}

}  // namespace sdb
