#include "engine/storage/pages/page_cache_policy.h"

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
  if (!remembered_.empty()) {
    const auto it = remembered_.find(page->PageNo);
    if (it != remembered_.end()) {
      page->cache_returned_ = it->second;
      remembered_.erase(it);
    }
  }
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

void TSDBPageCachePolicy::Remember(int32_t page_no, int64_t used) {
  const int32_t limit = capacity_ < 1 ? 1 : capacity_;
  remembered_[page_no] = used;
  remembered_order_.emplace_back(page_no, used);
  // Drop the oldest numbers; an order entry whose number was read back or remembered again
  // later is stale and only goes.
  while (!remembered_order_.empty() &&
         (static_cast<int32_t>(remembered_.size()) > limit ||
          remembered_order_.size() > 2 * static_cast<size_t>(limit) + 16)) {
    const auto [no, when] = remembered_order_.front();
    remembered_order_.pop_front();
    const auto it = remembered_.find(no);
    if (it != remembered_.end() && it->second == when) remembered_.erase(it);
  }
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
  remembered_.clear();
  remembered_order_.clear();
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
