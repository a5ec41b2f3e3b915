#include "engine/storage/pages/page_cache_policy.h"

#include <algorithm>

#include "engine/storage/pages/page.h"

namespace sdb {

namespace {
constexpr uint8_t kNoPart = 0;
constexpr uint8_t kCold = 1;
constexpr uint8_t kHot = 2;
}  // namespace

int32_t TSDBPageCachePolicy::ColdShare() const {
  const int32_t share = capacity_ / 50;
  return share < 1 ? 1 : share;
}

int32_t TSDBPageCachePolicy::HotLimit() const {
  const int32_t limit = capacity_ - ColdShare();
  return limit < 0 ? 0 : limit;
}

bool TSDBPageCachePolicy::IsHot(const TSDBPage* page) const { return page->cache_part_ == kHot; }

void TSDBPageCachePolicy::PushBack(Queue& queue, TSDBPage* page, bool hot) {
  page->cache_part_ = hot ? kHot : kCold;
  page->cache_next_ = nullptr;
  page->cache_prev_ = queue.back;
  (queue.back != nullptr ? queue.back->cache_next_ : queue.front) = page;
  queue.back = page;
  ++queue.count;
}

void TSDBPageCachePolicy::Unlink(TSDBPage* page) {
  if (page->cache_part_ == kNoPart) return;
  Queue& queue = page->cache_part_ == kHot ? hot_ : cold_;
  (page->cache_prev_ != nullptr ? page->cache_prev_->cache_next_ : queue.front) =
      page->cache_next_;
  (page->cache_next_ != nullptr ? page->cache_next_->cache_prev_ : queue.back) =
      page->cache_prev_;
  page->cache_prev_ = nullptr;
  page->cache_next_ = nullptr;
  page->cache_part_ = kNoPart;
  --queue.count;
}

void TSDBPageCachePolicy::Admit(TSDBPage* page) {
  Unlink(page);
  page->cache_used_ = 0;
  page->cache_returned_ = 0;
  if (remembered_count_ > 0) page->cache_returned_ = TakeRemembered(page->PageNo);
  PushBack(cold_, page, false);
}

void TSDBPageCachePolicy::Use(TSDBPage* page) {
  if (page->cache_part_ == kNoPart) return;
  const int64_t now = ++clock_;
  const bool was_hot = page->cache_part_ == kHot;
  const int64_t returned = page->cache_returned_;
  page->cache_returned_ = 0;
  Unlink(page);
  page->cache_used_ = now;
  if (was_hot || hot_.count < HotLimit()) {
    PushBack(hot_, page, true);
    return;
  }
  // Back sooner than the least recently used hot page: they change places.
  if (returned != 0 && hot_.front != nullptr && returned > hot_.front->cache_used_) {
    TSDBPage* demoted = hot_.front;
    Unlink(demoted);
    PushBack(cold_, demoted, false);
    PushBack(hot_, page, true);
    return;
  }
  PushBack(cold_, page, false);
}

void TSDBPageCachePolicy::Forget(TSDBPage* page) {
  if (page->cache_part_ == kNoPart) return;
  Unlink(page);
  const int64_t last = page->cache_used_ != 0 ? page->cache_used_ : page->cache_returned_;
  page->cache_used_ = 0;
  page->cache_returned_ = 0;
  if (last != 0) Remember(page->PageNo, last);
}

void TSDBPageCachePolicy::SizeMemory() {
  const size_t entries = static_cast<size_t>(capacity_ < 1 ? 1 : capacity_);
  if (ring_.size() == entries) return;
  ring_.assign(entries, Remembered{});
  ring_next_ = 0;
  remembered_count_ = 0;
  // At most half full: runs stay short.
  size_t slots = 4;
  int shift = 62;
  while (slots < 2 * entries) {
    slots *= 2;
    --shift;
  }
  table_.assign(slots, -1);
  table_shift_ = shift;
}

size_t TSDBPageCachePolicy::HomeOf(int32_t page_no) const {
  // Fibonacci hashing: the top bits of the product spread neighbouring numbers.
  return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(page_no)) *
                              0x9E3779B97F4A7C15ull) >>
                             table_shift_);
}

size_t TSDBPageCachePolicy::FindSlot(int32_t page_no) const {
  const size_t mask = table_.size() - 1;
  for (size_t i = HomeOf(page_no);; i = (i + 1) & mask) {
    const int32_t entry = table_[i];
    if (entry < 0) return table_.size();
    if (ring_[static_cast<size_t>(entry)].page_no == page_no) return i;
  }
}

void TSDBPageCachePolicy::EraseSlot(size_t slot) {
  const size_t mask = table_.size() - 1;
  size_t hole = slot;
  for (size_t j = (hole + 1) & mask; table_[j] >= 0; j = (j + 1) & mask) {
    const size_t home = HomeOf(ring_[static_cast<size_t>(table_[j])].page_no);
    // The entry at j may fill the hole when its home is not cyclically within (hole, j].
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (!stays) {
      table_[hole] = table_[j];
      hole = j;
    }
  }
  table_[hole] = -1;
}

int64_t TSDBPageCachePolicy::TakeRemembered(int32_t page_no) {
  if (table_.empty()) return 0;
  const size_t slot = FindSlot(page_no);
  if (slot == table_.size()) return 0;
  Remembered& entry = ring_[static_cast<size_t>(table_[slot])];
  const int64_t used = entry.used;
  entry.live = false;
  --remembered_count_;
  EraseSlot(slot);
  return used;
}

void TSDBPageCachePolicy::Remember(int32_t page_no, int64_t used) {
  SizeMemory();
  (void)TakeRemembered(page_no);  // one entry a number: the newer use
  Remembered& entry = ring_[ring_next_];
  if (entry.live) {  // the oldest number is forgotten
    const size_t slot = FindSlot(entry.page_no);
    if (slot != table_.size()) EraseSlot(slot);
    --remembered_count_;
  }
  entry = Remembered{page_no, true, used};
  const size_t mask = table_.size() - 1;
  size_t i = HomeOf(page_no);
  while (table_[i] >= 0) i = (i + 1) & mask;
  table_[i] = static_cast<int32_t>(ring_next_);
  ++remembered_count_;
  ring_next_ = (ring_next_ + 1) % ring_.size();
}

void TSDBPageCachePolicy::Clear() {
  for (Queue* queue : {&hot_, &cold_}) {
    for (TSDBPage* page = queue->front; page != nullptr;) {
      TSDBPage* next = page->cache_next_;
      page->cache_prev_ = nullptr;
      page->cache_next_ = nullptr;
      page->cache_part_ = kNoPart;
      page->cache_used_ = 0;
      page->cache_returned_ = 0;
      page = next;
    }
    *queue = Queue{};
  }
  for (Remembered& entry : ring_) entry.live = false;
  std::fill(table_.begin(), table_.end(), -1);
  ring_next_ = 0;
  remembered_count_ = 0;
}

TSDBPage* TSDBPageCachePolicy::FirstToGo() const {
  return cold_.front != nullptr ? cold_.front : hot_.front;
}

TSDBPage* TSDBPageCachePolicy::FirstUnheldToGo() const {
  for (const Queue* queue : {&cold_, &hot_})
    for (TSDBPage* page = queue->front; page != nullptr; page = page->cache_next_)
      if (page->UseCount == 0) return page;
  return nullptr;
}

}  // namespace sdb
