// TSDBPageCachePolicy: which unchanged cached page a page manager lets go of first.
//
// Letting the least recently used page go loses every page when a statement cycles through a
// few more pages than the cache holds (each page is pushed out just before it is needed again:
// a stock card read for twenty products in turn), and one pass over a large table pushes out
// every page that is used over and over (the indexes' upper pages).  So the cached pages are
// kept in two parts:
//  - hot pages, which came back soon after an earlier use; in order of last use, and let go of
//    only when no cold page can be;
//  - cold pages: new pages, and pages that did not come back soon enough to count as hot; a
//    short queue (a fiftieth of the cache, at least one page), let go of first, in the order
//    they joined it or were last used.
// Until the hot part is full, every page used becomes hot.  A page that leaves the cache
// leaves its last use behind: the page number is remembered (as many as the cache holds, the
// oldest forgotten first).  A remembered page read again becomes hot at its first use when its
// previous use came after the last use of the least recently used hot page: it came back
// sooner than that page did, which turns cold in its place.  Otherwise it stays cold.  So
// pages used in a cycle somewhat larger than the cache stay hot for the most part (the others
// miss every round, as every page did before); a one-off pass goes through the cold queue
// only; and a hot page that is no longer used goes cold once other pages show they are.
// Uses in quick succession (the records of one page read one by one) never make a page hot:
// only a page that left the cache and came back can replace a hot one.
//
// A use is a page given back by its last holder.  The clean cache tells the policy when a page
// joins it (Admit) and leaves it (Forget); the page manager tells it of every use (Use) and
// asks which page goes next (FirstToGo).  The policy never frees or moves a page itself.
//
// Not thread-safe: used under the page manager's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/pages/page_no_map.h"

namespace sdb {

class TSDBPage;

class TSDBPageCachePolicy {
 public:
  TSDBPageCachePolicy() = default;
  TSDBPageCachePolicy(const TSDBPageCachePolicy&) = delete;
  TSDBPageCachePolicy& operator=(const TSDBPageCachePolicy&) = delete;

  // The number of pages the cache keeps (the page manager's MaxCleanPages): it sets the size
  // of the hot part and how many page numbers are remembered.
  void SetCapacity(int32_t pages) { capacity_ = pages < 0 ? 0 : pages; }
  int32_t Capacity() const { return capacity_; }

  // `page` joined the cache (read on a miss, or committed): it is cold, at the end of the
  // queue, until its first use decides.
  void Admit(TSDBPage* page);
  // `page`, in the cache, was given back by its last holder.
  void Use(TSDBPage* page);
  // `page` left the cache (let go of, changed by a session, freed); its last use is remembered.
  void Forget(TSDBPage* page);
  // The cache was emptied: every page and every remembered number forgotten.
  void Clear();

  // The page to let go of next: the first cold page, else the least recently used hot one.
  // Null when the cache is empty.  It may be held (the caller never frees a held page).
  TSDBPage* FirstToGo() const;
  // The first page in that order nobody holds, or null.
  TSDBPage* FirstUnheldToGo() const;

  int32_t HotCount() const { return hot_.count; }
  int32_t ColdCount() const { return cold_.count; }
  int32_t RememberedCount() const { return entries_.Count(); }
  bool IsHot(const TSDBPage* page) const;

 private:
  // A doubly linked list through the pages' cache links, first to go at the front.
  struct Queue {
    TSDBPage* front = nullptr;
    TSDBPage* back = nullptr;
    int32_t count = 0;
  };
  int32_t ColdShare() const;
  int32_t HotLimit() const;
  void PushBack(Queue& queue, TSDBPage* page, bool hot);
  void Unlink(TSDBPage* page);
  void Remember(int32_t page_no, int64_t used);
  // The remembered last use of `page_no`, taken out of the memory; 0 when none.
  int64_t TakeRemembered(int32_t page_no);
  // Sizes the memory for the capacity (emptying it when that changed).
  void SizeMemory();

  int32_t capacity_ = 0;
  int64_t clock_ = 0;  // counts uses; a page's last use is the clock's value then
  Queue hot_;
  Queue cold_;
  // Last uses of page numbers that left the cache: a ring in the order they were remembered
  // (the oldest overwritten first; an entry whose number was read back is dead), and a map
  // from page number to ring entry.  Both grow until the ring holds ring_entries_ numbers and
  // then allocate no more: a long pass remembers and forgets a number per page read.
  struct Remembered {
    int32_t page_no = 0;
    bool live = false;
    int64_t used = 0;
  };
  std::vector<Remembered> ring_;
  size_t ring_entries_ = 0;  // the ring's full size (the capacity it was sized for)
  size_t ring_next_ = 0;  // the entry written next (the oldest once the ring is full)
  TSDBPageNoMap entries_;
};

}  // namespace sdb
