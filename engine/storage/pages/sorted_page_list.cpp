#include "engine/storage/pages/sorted_page_list.h"

#include <algorithm>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page.h"

namespace sdb {

TSDBSortedPageList::~TSDBSortedPageList() = default;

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
  return i < 0 ? nullptr : entries_[i].Page.get();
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
  if (Count() == 0) SdbRaise(20165, "TSortedPageList.Delete - no elements in array!");
  const int32_t i = IndexOf(page_no);
  if (i < 0)
    SdbRaiseFmt(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                {page_no, Count()});
  std::unique_ptr<TSDBPage> page = std::move(entries_[i].Page);
  DeleteAt(i);
  return page;
}

void TSDBSortedPageList::Touch(const TSDBPage* page) {
  const int32_t i = IndexOf(page->PageNo);
  if (i < 0) SdbRaise(20167, "Page not found");
  entries_[i].Stamp = NextStamp();
}

TSDBPage* TSDBSortedPageList::FindOldestPage() {
  int32_t best = -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (best < 0 || entries_[i].Stamp < entries_[best].Stamp) best = i;
  if (best < 0) return nullptr;
  last_stamp_found_ = entries_[best].Stamp;
  return entries_[best].Page.get();
}

TSDBPage* TSDBSortedPageList::FindOlderPage() {
  for (int32_t i = 0; i < Count(); ++i) {
    if (entries_[i].Stamp < last_stamp_found_) {
      last_stamp_found_ = entries_[i].Stamp;
      return entries_[i].Page.get();
    }
  }
  return nullptr;
}

void TSDBSortedPageList::Clear() {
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
  std::vector<Entry>().swap(entries_);
  capacity_ = 0;
}

void TSDBSortedPageList::InsertAt(int32_t index, int32_t page_no, Entry entry) {
  Grow(Count() + 1);
  keys_.insert(keys_.begin() + index, page_no);
  entries_.insert(entries_.begin() + index, std::move(entry));
}

void TSDBSortedPageList::DeleteAt(int32_t index) {
  keys_.erase(keys_.begin() + index);
  entries_.erase(entries_.begin() + index);
  ReleaseIfEmpty();
}

std::unique_ptr<TSDBPage> TSDBSortedPageList::TakeAt(int32_t index) {
  return std::move(entries_[index].Page);
}

void TSDBSortedPageList::DeleteRange(int32_t first, int32_t count) {
  if (count <= 0) return;
  keys_.erase(keys_.begin() + first, keys_.begin() + first + count);
  entries_.erase(entries_.begin() + first, entries_.begin() + first + count);
  ReleaseIfEmpty();
}

}  // namespace sdb
