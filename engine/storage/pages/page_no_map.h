// TSDBPageNoMap: page numbers to small non-negative numbers (a list entry, a ring position),
// for lookups that must cost the same however many pages are listed.  Open addressing with
// linear probing and Fibonacci hashing, at most half full; an erase moves the later entries of
// its probe run back, so no tombstones build up over a long pass.  The table grows (doubling)
// only in Reserve and Insert and never shrinks: once sized, a list that adds and drops a number
// per page read allocates nothing.
//
// Not thread-safe: used under its owner's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdb {

class TSDBPageNoMap {
 public:
  // The value of `page_no`, null when it is not in the map.
  const int32_t* Find(int32_t page_no) const;
  int32_t* Find(int32_t page_no);
  // Room for `count` numbers without growing (may allocate; the map is unchanged if it fails).
  void Reserve(int32_t count);
  // REQUIRES: `page_no` not in the map, `value` >= 0.
  void Insert(int32_t page_no, int32_t value);
  // Nothing when `page_no` is not in the map.
  void Erase(int32_t page_no);
  // Every number out; the table's size stays.
  void Clear();
  int32_t Count() const { return count_; }

 private:
  struct Bucket {
    int32_t key;
    int32_t value;  // -1: free
  };
  size_t HomeOf(int32_t page_no) const;

  std::vector<Bucket> buckets_;  // a power of two long, at most half full
  int32_t count_ = 0;
  int32_t shift_ = 32;
};

}  // namespace sdb
