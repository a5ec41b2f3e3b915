// TSDBSortedPageList: the page objects of one list (the clean cache or one session's dirty
// list) in ascending page-number order, each with a last-use stamp for eviction.
//
// The list owns the page objects it holds: an entry taken out with Delete or TakeAt comes back
// as a unique_ptr, and Clear and the destructor free what is still listed.  Page numbers are
// kept unique by the page manager; the list itself accepts a duplicate.
//
// Storage: the entries lie in order in chunks of up to kChunkSize page numbers and page
// objects, so that adding or removing one moves at most a chunk's entries, however long the
// list (the clean cache changes on every miss and every page a session changes).  A position
// or a number is found by a binary search over the chunks' first positions or last numbers,
// kept in arrays of their own.  A hash table finds the page
// object of a number at once (the lookup of every page access).  The stamps order the listed
// pages in a second, doubly linked list through the page objects, oldest first, so the least
// recently used page is found at once and a touched page moves to the newest end without a
// search.  Capacity is the reserve the list grows in: doubling
// steps (2000, 4000, 8000, then 10000 entries at a time), released only when the list becomes
// empty (the chunks go then, but for one kept for the next entry).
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

  // Lists `page` under its PageNo (behind equal numbers) with a new stamp; returns the page.
  TSDBPage* Add(std::unique_ptr<TSDBPage> page);
  // Takes the entry of `page_no` out of the list and hands back its page object.  Raises 20165
  // on an empty list, 20166 when the number is absent.
  [[nodiscard]] std::unique_ptr<TSDBPage> Delete(int32_t page_no);
  // New stamp for the entry listed under the page's number; 20167 "Page not found" when its
  // number is absent.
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

  // Frees every listed page object; the storage is kept.
  void Clear();

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // REQUIRES: 0 <= index < Count().  Null for an entry emptied by TakeAt.
  TSDBPage* PageAt(int32_t index) const;
  int32_t KeyAt(int32_t index) const;
  // REQUIRES: the entry holds its page.
  int64_t StampAt(int32_t index) const;

  // Storage primitives.
  void InsertAt(int32_t index, int32_t page_no, Entry entry);
  void DeleteAt(int32_t index);
  // Takes the page object out of entry `index`, leaving the entry empty (remove it with
  // DeleteRange or Clear before anything else reads the list).
  [[nodiscard]] std::unique_ptr<TSDBPage> TakeAt(int32_t index);
  // Removes entries first .. first + count - 1 (freeing page objects still in them).
  void DeleteRange(int32_t first, int32_t count);

 private:
  static constexpr int32_t kMaxStep = 10000;
  static constexpr int32_t kChunkSize = 64;

  // Up to kChunkSize consecutive entries; a listed chunk is never empty.  A page object in
  // an entry is owned through the list (freed by DeleteAt, DeleteRange, Clear and the
  // destructor unless taken out first); null once taken.
  struct Chunk {
    int32_t count = 0;
    int32_t keys[kChunkSize];
    TSDBPage* pages[kChunkSize];
  };
  struct Place {
    int32_t chunk;   // index in chunks_
    int32_t offset;  // entry within the chunk
  };

  // The place of entry `index` (0 <= index < Count()).
  Place Locate(int32_t index) const;
  // The first entry whose number is not below (`after_equal`: above) `page_no`: its place
  // (chunk == the number of chunks at the end), or its index (Count() at the end).
  Place BoundPlace(int32_t page_no, bool after_equal) const;
  int32_t Bound(int32_t page_no, bool after_equal) const;
  // InsertAt by place (a place at the end: the number of chunks, offset 0).
  void InsertAtPlace(Place place, int32_t page_no, Entry entry);
  Chunk* NewChunk();
  void RemoveChunk(int32_t chunk);
  // After entries of chunk `chunk` were added (+) or removed (-): the following starts move.
  void ShiftStarts(int32_t chunk, int32_t delta);
  // Removes entry `place` (its page object freed when still there).
  void EraseAt(Place place);
  // TakeAt by place.
  std::unique_ptr<TSDBPage> TakePlace(Place place);

  // The stamp list (oldest first) through the page objects; linking also enters the page in
  // the hash table, unlinking removes it.
  void LinkByStamp(TSDBPage* page, int32_t page_no, int64_t stamp);
  void Unlink(TSDBPage* page);
  // The stamp list alone.
  void LinkStamp(TSDBPage* page, int32_t page_no, int64_t stamp);
  void UnlinkStamp(TSDBPage* page);

  // The hash table of listed page objects by number (open addressing, linear probing).  With
  // a number listed twice, lookups take the ordered way instead (`duplicates_`).
  struct Bucket {
    int32_t key;
    TSDBPage* page;  // null: free
  };
  size_t HomeOf(int32_t page_no) const;
  TSDBPage* HashFind(int32_t page_no) const;
  void HashInsert(int32_t page_no, TSDBPage* page);
  void HashErase(int32_t page_no, const TSDBPage* page);
  void HashClear();

  void Grow(int32_t needed);
  void ReleaseIfEmpty();
  int64_t NextStamp() { return ++use_clock_; }

  std::vector<std::unique_ptr<Chunk>> chunks_;  // in page order
  std::vector<int32_t> starts_;                 // index of each chunk's first entry
  std::vector<int32_t> lasts_;                  // each chunk's last number (searched in one run)
  std::vector<std::unique_ptr<Chunk>> spare_;   // emptied chunks, taken before new ones
  int32_t count_ = 0;
  TSDBPage* oldest_ = nullptr;
  TSDBPage* newest_ = nullptr;
  std::vector<Bucket> buckets_;  // a power of two long, at most half full
  int32_t hashed_ = 0;
  int32_t hash_shift_ = 32;
  bool duplicates_ = false;  // a number was listed twice since the list was last empty
  int32_t emptied_ = 0;      // entries whose page TakeAt took out
  int32_t growth_step_ = 1000;
  int32_t capacity_ = 0;
  int64_t use_clock_ = 0;
  int64_t last_stamp_found_ = 0;
};

}  // namespace sdb
