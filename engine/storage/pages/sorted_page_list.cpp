#include "engine/storage/pages/sorted_page_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page.h"
#include "engine/storage/pages/page_cache_policy.h"

namespace sdb {

namespace {

// Room for one more element, growing by doubling: a reserve of exactly one more would copy
// the whole array at every page a transaction adds, a cost growing with the square of its
// pages.
template <typename T>
void ReserveOneMore(std::vector<T>& items) {
  if (items.size() < items.capacity()) return;
  items.reserve(std::max<size_t>(64, items.capacity() * 2));
}

}  // namespace

TSDBSortedPageList::~TSDBSortedPageList() {
  for (const Slot& slot : slots_) delete slot.page;
}

// --- Page order ------------------------------------------------------------------------------

const std::vector<int32_t>& TSDBSortedPageList::Order() const {
  if (order_stale_) {
    order_.resize(slots_.size());
    for (size_t i = 0; i < slots_.size(); ++i) order_[i] = static_cast<int32_t>(i);
    std::sort(order_.begin(), order_.end(), [this](int32_t a, int32_t b) {
      const Slot& x = slots_[static_cast<size_t>(a)];
      const Slot& y = slots_[static_cast<size_t>(b)];
      return x.key != y.key ? x.key < y.key : x.seq < y.seq;
    });
    order_stale_ = false;
  }
  return order_;
}

int32_t TSDBSortedPageList::Search(int32_t page_no) const {
  const std::vector<int32_t>& order = Order();
  const auto it = std::lower_bound(order.begin(), order.end(), page_no,
                                   [this](int32_t position, int32_t no) {
                                     return slots_[static_cast<size_t>(position)].key < no;
                                   });
  return static_cast<int32_t>(it - order.begin());
}

int32_t TSDBSortedPageList::IndexOf(int32_t page_no) const {
  const int32_t i = Search(page_no);
  return (i < Count() && KeyAt(i) == page_no) ? i : -1;
}

int32_t TSDBSortedPageList::SlotOf(int32_t page_no) const {
  if (!duplicates_) {
    const int32_t* slot = positions_.Find(page_no);
    return slot != nullptr ? *slot : -1;
  }
  const int32_t i = IndexOf(page_no);
  return i < 0 ? -1 : Order()[static_cast<size_t>(i)];
}

TSDBPage* TSDBSortedPageList::FindPage(int32_t page_no) const {
  const int32_t slot = SlotOf(page_no);
  return slot < 0 ? nullptr : slots_[static_cast<size_t>(slot)].page;
}

bool TSDBSortedPageList::Holds(int32_t page_no) const { return SlotOf(page_no) >= 0; }

TSDBPage* TSDBSortedPageList::PageAt(int32_t index) const {
  return slots_[static_cast<size_t>(Order()[static_cast<size_t>(index)])].page;
}

int32_t TSDBSortedPageList::KeyAt(int32_t index) const {
  return slots_[static_cast<size_t>(Order()[static_cast<size_t>(index)])].key;
}

int64_t TSDBSortedPageList::StampAt(int32_t index) const { return PageAt(index)->list_stamp_; }

// --- Entries ---------------------------------------------------------------------------------

TSDBPage* TSDBSortedPageList::Add(std::unique_ptr<TSDBPage> page) {
  TSDBPage* p = page.get();
  InsertAt(Count(), p->PageNo, Entry{std::move(page), NextStamp()});
  return p;
}

void TSDBSortedPageList::InsertAt(int32_t, int32_t page_no, Entry entry) {
  Grow(Count() + 1);
  // Everything that can fail comes first: the list takes the page only once nothing can.
  ReserveOneMore(slots_);
  if (!order_stale_) ReserveOneMore(order_);
  const bool listed = SlotOf(page_no) >= 0;
  if (!listed && !duplicates_) positions_.Reserve(positions_.Count() + 1);
  if (listed && !duplicates_) {
    // A number listed twice: lookups go by the page order from now on.
    duplicates_ = true;
    positions_.Clear();
  }
  Append(page_no, entry.Page.release(), entry.Stamp);
}

void TSDBSortedPageList::Append(int32_t page_no, TSDBPage* page, int64_t stamp) {
  const auto position = static_cast<int32_t>(slots_.size());
  slots_.push_back(Slot{page_no, page, next_seq_++});
  if (!duplicates_) positions_.Insert(page_no, position);
  // A number beyond the last one keeps the order as it is.
  if (!order_stale_) {
    if (order_.empty() || slots_[static_cast<size_t>(order_.back())].key <= page_no)
      order_.push_back(position);
    else
      order_stale_ = true;
  }
  if (page != nullptr) {
    page->list_ = this;
    LinkStamp(page, page_no, stamp);
    if (policy_ != nullptr) policy_->Admit(page);
  } else {
    ++emptied_;
  }
}

std::unique_ptr<TSDBPage> TSDBSortedPageList::Delete(int32_t page_no) {
  if (Count() == 0) SdbRaise(Err::kPageListEmpty);
  const int32_t position = SlotOf(page_no);
  if (position < 0)
    SdbRaiseFmt(Err::kPageListNoSuchPage,
                "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                {page_no, Count()});
  std::unique_ptr<TSDBPage> page = TakeSlot(position);
  EraseSlot(position);
  ReleaseIfEmpty();
  return page;
}

void TSDBSortedPageList::Touch(const TSDBPage* page) {
  TSDBPage* listed = nullptr;
  if (page->list_ == this && !duplicates_) {
    listed = const_cast<TSDBPage*>(page);  // a page linked here is listed under its number
  } else {
    const int32_t i = IndexOf(page->PageNo);
    if (i < 0) SdbRaise(Err::kPageListTouchMissing);
    listed = PageAt(i);
  }
  const int64_t stamp = NextStamp();
  if (listed == nullptr) return;
  // Only the page's place in the stamp list changes (none when it is the newest already and
  // its new stamp the newest).
  if (listed == newest_ &&
      (listed->list_older_ == nullptr || listed->list_older_->list_stamp_ < stamp)) {
    listed->list_stamp_ = stamp;
    return;
  }
  const int32_t key = listed->list_key_;
  UnlinkStamp(listed);
  LinkStamp(listed, key, stamp);
}

TSDBPage* TSDBSortedPageList::FindOldestPage() {
  if (oldest_ == nullptr) return nullptr;
  last_stamp_found_ = oldest_->list_stamp_;
  return oldest_;
}

TSDBPage* TSDBSortedPageList::FindOlderPage() {
  // Nothing is older than the oldest page.
  if (oldest_ == nullptr || oldest_->list_stamp_ >= last_stamp_found_) return nullptr;
  for (int32_t position : Order()) {
    TSDBPage* page = slots_[static_cast<size_t>(position)].page;
    if (page != nullptr && page->list_stamp_ < last_stamp_found_) {
      last_stamp_found_ = page->list_stamp_;
      return page;
    }
  }
  return nullptr;
}

void TSDBSortedPageList::Clear() {
  if (policy_ != nullptr) policy_->Clear();
  // The listed numbers leave the map one by one: a commit of a page or two (a row of a
  // memory table) then costs as much, not a sweep of a map once grown for many pages.
  // The map holds the listed numbers (none once a number was listed twice); the sweep
  // below finds it empty and is only a guard.
  for (const Slot& slot : slots_) positions_.Erase(slot.key);
  for (Slot& slot : slots_) delete slot.page;
  slots_.clear();
  order_.clear();
  order_stale_ = false;
  emptied_ = 0;
  oldest_ = nullptr;
  newest_ = nullptr;
  positions_.Clear();
}

void TSDBSortedPageList::DeleteAt(int32_t index) { DeleteRange(index, 1); }

std::unique_ptr<TSDBPage> TSDBSortedPageList::TakeAt(int32_t index) {
  return TakeSlot(Order()[static_cast<size_t>(index)]);
}

std::unique_ptr<TSDBPage> TSDBSortedPageList::TakeSlot(int32_t position) {
  Slot& slot = slots_[static_cast<size_t>(position)];
  std::unique_ptr<TSDBPage> page(slot.page);
  if (page != nullptr) {
    UnlinkStamp(page.get());
    if (policy_ != nullptr) policy_->Forget(page.get());
    page->list_ = nullptr;
    slot.page = nullptr;
    ++emptied_;
  }
  return page;
}

void TSDBSortedPageList::DeleteRange(int32_t first, int32_t count) {
  if (count <= 0) return;
  const std::vector<int32_t>& order = Order();
  std::vector<int32_t> positions(order.begin() + first, order.begin() + first + count);
  EraseSlots(positions);
  ReleaseIfEmpty();
}

void TSDBSortedPageList::RemoveTaken() {
  // From the last slot down: an erase moves the last slot into the gap, and every slot above
  // the gap has been looked at already and kept.  Nothing is allocated (a failed commit's
  // clean-up runs this).
  for (auto position = static_cast<int32_t>(slots_.size()) - 1; position >= 0 && emptied_ > 0;
       --position)
    if (slots_[static_cast<size_t>(position)].page == nullptr) EraseSlot(position);
  ReleaseIfEmpty();
}

void TSDBSortedPageList::EraseSlots(std::vector<int32_t>& positions) {
  // From the highest position down: each erase moves only the last slot, above them all.
  std::sort(positions.begin(), positions.end(), std::greater<>());
  for (int32_t position : positions) EraseSlot(position);
}

void TSDBSortedPageList::EraseSlot(int32_t position) {
  Slot& slot = slots_[static_cast<size_t>(position)];
  if (slot.page != nullptr) {
    UnlinkStamp(slot.page);
    if (policy_ != nullptr) policy_->Forget(slot.page);
    delete slot.page;
  } else {
    --emptied_;
  }
  if (!duplicates_) positions_.Erase(slot.key);
  // The last slot takes the freed place.
  const auto last = static_cast<int32_t>(slots_.size()) - 1;
  if (position != last) {
    slot = slots_.back();
    if (!duplicates_) *positions_.Find(slot.key) = position;
  }
  slots_.pop_back();
  order_stale_ = true;
}

// --- Stamps ----------------------------------------------------------------------------------

void TSDBSortedPageList::LinkStamp(TSDBPage* page, int32_t page_no, int64_t stamp) {
  page->list_stamp_ = stamp;
  page->list_key_ = page_no;
  // New stamps are the newest: the walk from the newest end stops at once for them.  Equal
  // stamps (given to InsertAt) keep page order.
  TSDBPage* before = newest_;
  while (before != nullptr &&
         (before->list_stamp_ > stamp ||
          (before->list_stamp_ == stamp && before->list_key_ > page_no)))
    before = before->list_older_;
  page->list_older_ = before;
  page->list_newer_ = before != nullptr ? before->list_newer_ : oldest_;
  (page->list_older_ != nullptr ? page->list_older_->list_newer_ : oldest_) = page;
  (page->list_newer_ != nullptr ? page->list_newer_->list_older_ : newest_) = page;
}

void TSDBSortedPageList::UnlinkStamp(TSDBPage* page) {
  (page->list_older_ != nullptr ? page->list_older_->list_newer_ : oldest_) = page->list_newer_;
  (page->list_newer_ != nullptr ? page->list_newer_->list_older_ : newest_) = page->list_older_;
  page->list_older_ = nullptr;
  page->list_newer_ = nullptr;
}

// --- Capacity --------------------------------------------------------------------------------

void TSDBSortedPageList::Grow(int32_t needed) {
  if (needed <= capacity_) return;
  growth_step_ = std::min(growth_step_ * 2, kMaxStep);
  capacity_ = std::max(capacity_ + growth_step_, needed);
}

void TSDBSortedPageList::ReleaseIfEmpty() {
  if (!slots_.empty()) return;
  // The storage stays for the list's next entries (a dirty list empties at every commit); the
  // reserve counts from nothing again.
  order_.clear();
  order_stale_ = false;
  oldest_ = nullptr;
  newest_ = nullptr;
  positions_.Clear();
  duplicates_ = false;
  emptied_ = 0;
  capacity_ = 0;
}

}  // namespace sdb
