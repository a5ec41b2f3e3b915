// TSDBSortedPageList: the page objects of one list (the clean cache or one session's dirty
// list) in ascending page-number order, each with a last-use stamp for eviction.
//
// The list owns the page objects it holds: an entry taken out with Delete or TakeAt comes back
// as a unique_ptr, and Clear and the destructor free what is still listed.  Page numbers are
// kept unique by the page manager; the list itself accepts a duplicate.
//
// Storage: page numbers and entries live in two parallel arrays (the numbers alone are
// binary-searched).  The entry array holds plain pointers and stamps, so inserting and removing
// in the middle moves bytes (one memmove) instead of running a move per entry; the list still
// owns every page object listed in it.  The arrays grow in doubling steps (2000, 4000, 8000, then 10000 entries
// at a time) and are released only when the list becomes empty.
//
// Not thread-safe: used under the owning database object's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sdb {

class TSDBPage;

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

  // Lists `page` under its PageNo with a new stamp; returns the page.
  TSDBPage* Add(std::unique_ptr<TSDBPage> page);
  // Takes the entry of `page_no` out of the list and hands back its page object.  Raises
  // Err::kPageListEmpty on an empty list, Err::kPageListNoSuchPage when the number is absent.
  [[nodiscard]] std::unique_ptr<TSDBPage> Delete(int32_t page_no);
  // New stamp for a listed page; Err::kPageListTouchMissing when its number is absent.
  void Touch(const TSDBPage* page);

  TSDBPage* FindPage(int32_t page_no) const;
  int32_t IndexOf(int32_t page_no) const;  // -1 when absent
  // Index of an equal number, else the index at which it would be inserted.
  int32_t Search(int32_t page_no) const;

  // The page with the smallest stamp (first in page order among equal stamps), or null; its
  // stamp is remembered for FindOlderPage.
  TSDBPage* FindOldestPage();
  // The first page in page order whose stamp is below the remembered one, or null; remembers
  // its stamp.
  TSDBPage* FindOlderPage();

  // Frees every listed page object; the storage is kept.
  void Clear();

  int32_t Count() const { return static_cast<int32_t>(keys_.size()); }
  int32_t Capacity() const { return capacity_; }
  TSDBPage* PageAt(int32_t index) const { return entries_[index].page; }
  int32_t KeyAt(int32_t index) const { return keys_[index]; }
  int64_t StampAt(int32_t index) const { return entries_[index].stamp; }

  // Storage primitives.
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
  // destructor unless taken out first), null once taken.
  struct Slot {
    TSDBPage* page;
    int64_t stamp;
  };

  // Frees the page objects of slots first .. first + count - 1.
  void FreePages(int32_t first, int32_t count);

  void Grow(int32_t needed);
  void ReleaseIfEmpty();
  int64_t NextStamp() { return ++use_clock_; }

  std::vector<int32_t> keys_;
  std::vector<Slot> entries_;
  int32_t growth_step_ = 1000;
  int32_t capacity_ = 0;
  int64_t use_clock_ = 0;
  int64_t last_stamp_found_ = 0;
};

}  // namespace sdb
