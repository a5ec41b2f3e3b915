// TSDBIntegerArray: a growable array of 32-bit integers.
//
// Growth doubles the step before each use (up to MaxAllocBy), so appending item by item
// reallocates rarely: created with step 4 and maximum 64 the capacity runs 8, 24, 56, 120, 184...
// Shrinking keeps the storage unless the spare room exceeds the shrink threshold DeallocBy,
// which then doubles too (up to MaxAllocBy) and the storage is cut to the new count.
//
// The engine creates its arrays with TSDBIntegerArray(0, 10, 100) (page numbers a session
// added or removed, lists of field numbers).  Owns its storage; not thread-safe.
#pragma once

#include <cstdint>
#include <memory>

namespace sdb {

class TSDBIntegerArray {
 public:
  // AllocBy and DeallocBy := alloc_by, then SetSize(size).  Raises what SetSize raises.
  explicit TSDBIntegerArray(int32_t size = 0, int32_t alloc_by = 10, int32_t max_alloc_by = 100);
  TSDBIntegerArray(const TSDBIntegerArray&) = delete;
  TSDBIntegerArray& operator=(const TSDBIntegerArray&) = delete;

  // Count := n.  Items that become visible through growth are 0.  n = 0 releases the storage.
  // Raises Err::kIntegerArraySize for a negative n (nothing changes).
  void SetSize(int32_t n);
  // SetSize(Count + 1), then the last item := value.
  void Append(int32_t value);
  // Removes the item at `index` (the items after it move down by one); an index outside
  // 0..Count-1 changes nothing.
  void Delete(int32_t index);
  // Linear search.
  bool Contains(int32_t value) const;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  int32_t AllocBy() const { return alloc_by_; }
  int32_t DeallocBy() const { return dealloc_by_; }
  int32_t MaxAllocBy() const { return max_alloc_by_; }

  // REQUIRES: 0 <= index < Count (not checked: hot path).
  int32_t& operator[](int32_t index) { return items_[index]; }
  int32_t operator[](int32_t index) const { return items_[index]; }
  // The first item; null when the storage is released.
  int32_t* Items() { return items_.get(); }
  const int32_t* Items() const { return items_.get(); }
  const int32_t* begin() const { return items_.get(); }
  const int32_t* end() const { return items_.get() + count_; }

 private:
  void Reallocate(int32_t capacity);

  std::unique_ptr<int32_t[]> items_;  // capacity_ entries
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t alloc_by_;      // current growth step
  int32_t dealloc_by_;    // current shrink threshold
  int32_t max_alloc_by_;  // upper limit of both
};

}  // namespace sdb
