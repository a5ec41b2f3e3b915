// TSDBSortedPageList: the page objects of one list (the clean cache or one session's dirty
// list) in ascending page-number order, each with a last-use stamp.  The clean cache lets go
// of its pages in the order of its cache policy (UsePolicy), which the list tells of every page
// that joins or leaves it.
//
// The list owns the page objects it holds: an entry taken out with Delete or TakeAt comes back
// as a unique_ptr, and Clear and the destructor free what is still listed.  Page numbers are
// kept unique by the page manager; the list itself accepts a duplicate.
//
// Storage: the entries lie in one array in the order they came, with a hash table from page
// number to entry, so that adding, finding, moving out and deleting a page (the clean cache
// on every miss and every page a session changes) cost the same however long the list.  The
// page-number order is an array of entry positions sorted when a position is first asked for
// after a change (a session's dirty list when it is committed; the clean cache seldom).  The
// stamps order the listed pages in a second, doubly linked list through the page objects,
// oldest first, so the least recently used page is found at once and a touched page moves to
// the newest end without a search.  Capacity is the reserve the list grows in: doubling steps
// (2000, 4000, 8000, then 10000 entries at a time), released only when the list becomes empty.
//
// Not thread-safe: used under the owning database object's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/pages/page_no_map.h"

namespace sdb {

class TSDBPage;
class TSDBPageCachePolicy;

class TSDBSortedPageList {
 public:
  struct Entry {
    std::unique_ptr<TSDBPage> Page;
    int64_t Stamp = 0;
  };

  TSDBSortedPageList() = default;
  ~TSDBSortedPageList();
  TSDBSortedPageList(const TSDBSortedPageList&) = delete;
  TSDBSortedPageList& operator=(const TSDBSortedPageList&) = delete;

  // Lists `page` under its PageNo (behind equal numbers) with a new stamp; returns the page.
  TSDBPage* Add(std::unique_ptr<TSDBPage> page);
  // Takes the entry of `page_no` out of the list and hands back its page object.  Raises
  // Err::kPageListEmpty on an empty list, Err::kPageListNoSuchPage when the number is absent.
  [[nodiscard]] std::unique_ptr<TSDBPage> Delete(int32_t page_no);
  // New stamp for the entry listed under the page's number; Err::kPageListTouchMissing when
  // its number is absent.
  void Touch(const TSDBPage* page);

  TSDBPage* FindPage(int32_t page_no) const;
  int32_t IndexOf(int32_t page_no) const;  // -1 when absent
  // IndexOf(page_no) >= 0, mostly without a search.
  bool Holds(int32_t page_no) const;
  // Index of an equal number, else the index at which it would be inserted.
  int32_t Search(int32_t page_no) const;

  // The page with the smallest stamp (first in page order among equal stamps), or null; its
  // stamp is remembered for FindOlderPage.
  TSDBPage* FindOldestPage();
  // The first page in page order whose stamp is below the remembered one, or null; remembers
  // its stamp.
  TSDBPage* FindOlderPage();

  // Frees every listed page object; the storage is kept.  A cache policy given is cleared too.
  void Clear();

  // Tells `policy` (which outlives the list) of every page that joins or leaves the list from
  // now on: the clean cache's policy.  Call while the list is empty.
  void UsePolicy(TSDBPageCachePolicy* policy) { policy_ = policy; }

  int32_t Count() const { return static_cast<int32_t>(slots_.size()); }
  int32_t Capacity() const { return capacity_; }
  // REQUIRES: 0 <= index < Count().  Null for an entry emptied by TakeAt.
  TSDBPage* PageAt(int32_t index) const;
  int32_t KeyAt(int32_t index) const;
  // REQUIRES: the entry holds its page.
  int64_t StampAt(int32_t index) const;
  // The page in storage position `position` (0 <= position < Count()), null for an entry
  // emptied by TakeAt: the order the entries came in, but for a deleted entry's place taken by
  // the last one.  Costs no sorting.
  TSDBPage* PageInPosition(int32_t position) const {
    return slots_[static_cast<size_t>(position)].page;
  }

  // Storage primitives.  REQUIRES for InsertAt: `index` keeps the page order (the entry goes
  // behind equal numbers).
  void InsertAt(int32_t index, int32_t page_no, Entry entry);
  void DeleteAt(int32_t index);
  // Takes the page object out of entry `index`, leaving the entry empty (remove it with
  // DeleteRange or Clear before anything else reads the list).
  [[nodiscard]] std::unique_ptr<TSDBPage> TakeAt(int32_t index);
  // Removes entries first .. first + count - 1 (freeing page objects still in them).
  void DeleteRange(int32_t first, int32_t count);
  // Removes every entry whose page object was taken out with TakeAt, in one pass; the others
  // keep their order and stamps.
  void RemoveTaken();

 private:
  static constexpr int32_t kMaxStep = 10000;

  // One listed page: owned through the list (freed by DeleteAt, DeleteRange, Clear and the
  // destructor unless taken out first), null once taken.  `seq` orders equal numbers by
  // arrival.
  struct Slot {
    int32_t key;
    TSDBPage* page;
    uint64_t seq;
  };

  // The page-number order (positions in slots_), sorted again when changes left it stale.
  const std::vector<int32_t>& Order() const;
  // The position in slots_ of the first entry of `page_no` in page order, or -1.
  int32_t SlotOf(int32_t page_no) const;
  // Removes the slots at `positions` (freeing page objects still in them).
  void EraseSlots(std::vector<int32_t>& positions);
  void EraseSlot(int32_t position);
  // Takes the page object out of the slot at `position`, leaving it empty.
  std::unique_ptr<TSDBPage> TakeSlot(int32_t position);
  void Append(int32_t page_no, TSDBPage* page, int64_t stamp);

  // The stamp list (oldest first) through the page objects.
  void LinkStamp(TSDBPage* page, int32_t page_no, int64_t stamp);
  void UnlinkStamp(TSDBPage* page);

  void Grow(int32_t needed);
  void ReleaseIfEmpty();
  int64_t NextStamp() { return ++use_clock_; }

  TSDBPageCachePolicy* policy_ = nullptr;
  std::vector<Slot> slots_;
  mutable std::vector<int32_t> order_;
  mutable bool order_stale_ = false;
  uint64_t next_seq_ = 0;
  TSDBPage* oldest_ = nullptr;
  TSDBPage* newest_ = nullptr;
  // The entry positions by number; kept only while no number is listed twice (`duplicates_`;
  // then the page order serves lookups).
  TSDBPageNoMap positions_;
  bool duplicates_ = false;  // a number was listed twice since the list was last empty
  int32_t emptied_ = 0;      // entries whose page TakeAt took out
  int32_t growth_step_ = 1000;
  int32_t capacity_ = 0;
  int64_t use_clock_ = 0;
  int64_t last_stamp_found_ = 0;
};

}  // namespace sdb
