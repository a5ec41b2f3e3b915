/*
 * Ranks cached pages for removal with two linked queues threaded through the pages, plus a ring of
 * last-use stamps for page numbers that left. Admit queues a page as cold, Use requeues it as hot
 * or cold, and Forget unlinks it and saves its stamp, which a later Admit hands back for the next
 * Use to weigh. One counter supplies all stamps, so those of different pages compare directly.
 */
#include "engine/storage/pages/page_cache_policy.h"

#include "engine/storage/pages/page.h"

namespace sdb {

namespace {
constexpr uint8_t kNoPart = 0;
constexpr uint8_t kCold = 1;
constexpr uint8_t kHot = 2;
}  // namespace

// At least 1, so with capacity 200 the shares are 4 cold and 196 hot, while capacity 0 or 1 leaves
// no hot room and every page stays cold.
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

// The part tag tells which queue's ends and count to adjust, so it must match the queue the page
// is linked in; an unlinked page is left alone.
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
  if (entries_.Count() > 0) page->cache_returned_ = TakeRemembered(page->PageNo);
  PushBack(cold_, page, false);
}

void TSDBPageCachePolicy::Use(TSDBPage* page) {
  if (page->cache_part_ == kNoPart) return;
  // Incremented before use, so the first stamp is 1 and 0 stays free to mean none.
  const int64_t now = ++clock_;
  const bool was_hot = page->cache_part_ == kHot;
  const int64_t returned = page->cache_returned_;
  // The remembered stamp counts for one use only; later uses during the same stay cannot promote
  // the page through it.
  page->cache_returned_ = 0;
  Unlink(page);
  page->cache_used_ = now;
  if (was_hot || hot_.count < HotLimit()) {
    PushBack(hot_, page, true);
    return;
  }
  // Back sooner than the least recently used hot page: they change places.
  if (returned != 0 && hot_.front != nullptr && returned > hot_.front->cache_used_) {
    // With the hot front last used at 70, a page returning with 80 takes its place and one with 60
    // stays cold. The hot count is unchanged, and the demoted page keeps its own stamp for Forget.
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
  // A page never used during this stay passes on the stamp it came back with; without either stamp
  // nothing is remembered.
  const int64_t last = page->cache_used_ != 0 ? page->cache_used_ : page->cache_returned_;
  page->cache_used_ = 0;
  page->cache_returned_ = 0;
  if (last != 0) Remember(page->PageNo, last);
}

void TSDBPageCachePolicy::SizeMemory() {
  const size_t entries = static_cast<size_t>(capacity_ < 1 ? 1 : capacity_);
  if (ring_entries_ == entries) return;
  // The ring grows with the numbers remembered, up to its size: a small working table
  // remembers a handful of pages and never pays for a full cache's memory.
  ring_.clear();
  ring_entries_ = entries;
  ring_next_ = 0;
  entries_.Clear();
}

int64_t TSDBPageCachePolicy::TakeRemembered(int32_t page_no) {
  const int32_t* at = entries_.Find(page_no);
  if (at == nullptr) return 0;
  Remembered& entry = ring_[static_cast<size_t>(*at)];
  const int64_t used = entry.used;
  // The slot stays in the ring as dead until the write position reaches it.
  entry.live = false;
  entries_.Erase(page_no);
  return used;
}

void TSDBPageCachePolicy::Remember(int32_t page_no, int64_t used) {
  SizeMemory();
  (void)TakeRemembered(page_no);  // one entry a number: the newer use
  // Still filling: the next entry is a new one at the ring's end (dead, so nothing to forget).
  if (ring_.size() < ring_entries_) ring_.emplace_back();
  Remembered& entry = ring_[ring_next_];
  // A dead slot's number may since have been remembered in another slot, so erasing it here would
  // lose that newer entry.
  if (entry.live) entries_.Erase(entry.page_no);  // the oldest number is forgotten
  entry = Remembered{page_no, true, used};
  entries_.Insert(page_no, static_cast<int32_t>(ring_next_));
  ring_next_ = (ring_next_ + 1) % ring_entries_;
}

void TSDBPageCachePolicy::Clear() {
  for (Queue* queue : {&hot_, &cold_}) {
    for (TSDBPage* page = queue->front; page != nullptr;) {
      // Taken first because the page's links are cleared below.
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
  ring_.clear();  // filled again from its start (its memory stays)
  entries_.Clear();
  // Must restart with the emptied ring: while it fills, Remember appends one entry and expects
  // this index to point at it.
  ring_next_ = 0;
}

TSDBPage* TSDBPageCachePolicy::FirstToGo() const {
  return cold_.front != nullptr ? cold_.front : hot_.front;
}

TSDBPage* TSDBPageCachePolicy::FirstUnheldToGo() const {
  // Held pages are stepped over, so the walk can pass through both queues before giving null.
  for (const Queue* queue : {&cold_, &hot_})
    for (TSDBPage* page = queue->front; page != nullptr; page = page->cache_next_)
      if (page->UseCount == 0) return page;
  return nullptr;
}

}  // namespace sdb
