#include "engine/storage/pages/sorted_page_list.h"

#include <algorithm>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page.h"

namespace sdb {

TSDBSortedPageList::~TSDBSortedPageList() { FreePages(0, Count()); }

void TSDBSortedPageList::FreePages(int32_t first, int32_t count) {
  for (int32_t i = first; i < first + count; ++i) {
    delete entries_[i].page;
    entries_[i].page = nullptr;
  }
}

int32_t TSDBSortedPageList::Search(int32_t page_no) const {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), page_no);
  return static_cast<int32_t>(it - keys_.begin());
}

int32_t TSDBSortedPageList::IndexOf(int32_t page_no) const {
  const int32_t i = Search(page_no);
  return (i < Count() && keys_[i] == page_no) ? i : -1;
}

TSDBPage* TSDBSortedPageList::FindPage(int32_t page_no) const {
  const int32_t i = IndexOf(page_no);
  return i < 0 ? nullptr : entries_[i].page;
}

TSDBPage* TSDBSortedPageList::Add(std::unique_ptr<TSDBPage> page) {
  TSDBPage* p = page.get();
  const int32_t no = p->PageNo;
  // Equal numbers go behind the existing ones.
  const int32_t index =
      static_cast<int32_t>(std::upper_bound(keys_.begin(), keys_.end(), no) - keys_.begin());
  InsertAt(index, no, Entry{std::move(page), NextStamp()});
  return p;
}

std::unique_ptr<TSDBPage> TSDBSortedPageList::Delete(int32_t page_no) {
  if (Count() == 0) SdbRaise(Err::kPageListEmpty, "TSortedPageList.Delete - no elements in array!");
  const int32_t i = IndexOf(page_no);
  if (i < 0)
    SdbRaiseFmt(Err::kPageListNoSuchPage,
                "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                {page_no, Count()});
  std::unique_ptr<TSDBPage> page = TakeAt(i);
  DeleteAt(i);
  return page;
}

void TSDBSortedPageList::Touch(const TSDBPage* page) {
  const int32_t i = IndexOf(page->PageNo);
  if (i < 0) SdbRaise(Err::kPageListTouchMissing, "Page not found");
  entries_[i].stamp = NextStamp();
}

TSDBPage* TSDBSortedPageList::FindOldestPage() {
  int32_t best = -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (best < 0 || entries_[i].stamp < entries_[best].stamp) best = i;
  if (best < 0) return nullptr;
  last_stamp_found_ = entries_[best].stamp;
  return entries_[best].page;
}

TSDBPage* TSDBSortedPageList::FindOlderPage() {
  for (int32_t i = 0; i < Count(); ++i) {
    if (entries_[i].stamp < last_stamp_found_) {
      last_stamp_found_ = entries_[i].stamp;
      return entries_[i].page;
    }
  }
  return nullptr;
}

void TSDBSortedPageList::Clear() {
  FreePages(0, Count());
  keys_.clear();
  entries_.clear();
}

void TSDBSortedPageList::Grow(int32_t needed) {
  if (needed <= capacity_) return;
  growth_step_ = std::min(growth_step_ * 2, kMaxStep);
  capacity_ = std::max(capacity_ + growth_step_, needed);
  keys_.reserve(capacity_);
  entries_.reserve(capacity_);
}

void TSDBSortedPageList::ReleaseIfEmpty() {
  if (!keys_.empty()) return;
  std::vector<int32_t>().swap(keys_);
  std::vector<Slot>().swap(entries_);
  capacity_ = 0;
}

void TSDBSortedPageList::InsertAt(int32_t index, int32_t page_no, Entry entry) {
  Grow(Count() + 1);
  // Capacity is reserved: neither insertion can fail, so the list takes the page only now.
  keys_.insert(keys_.begin() + index, page_no);
  entries_.insert(entries_.begin() + index, Slot{entry.Page.get(), entry.Stamp});
  (void)entry.Page.release();
}

void TSDBSortedPageList::DeleteAt(int32_t index) {
  FreePages(index, 1);
  keys_.erase(keys_.begin() + index);
  entries_.erase(entries_.begin() + index);
  ReleaseIfEmpty();
}

std::unique_ptr<TSDBPage> TSDBSortedPageList::TakeAt(int32_t index) {
  std::unique_ptr<TSDBPage> page(entries_[index].page);
  entries_[index].page = nullptr;
  return page;
}

void TSDBSortedPageList::DeleteRange(int32_t first, int32_t count) {
  if (count <= 0) return;
  FreePages(first, count);
  keys_.erase(keys_.begin() + first, keys_.begin() + first + count);
  entries_.erase(entries_.begin() + first, entries_.begin() + first + count);
  ReleaseIfEmpty();
}

void TSDBSortedPageList::RemoveTaken() {
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].page == nullptr) continue;
    keys_[kept] = keys_[i];
    entries_[kept] = entries_[i];
    ++kept;
  }
  keys_.resize(kept);
  entries_.resize(kept);
  ReleaseIfEmpty();
}

}  // namespace sdb
