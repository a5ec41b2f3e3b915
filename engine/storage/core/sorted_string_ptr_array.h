// TSDBSortedStringPtrArray: a plain list of pointers in insertion order.  The session keeps its
// named objects in one.  It does not own what it points to: the holder frees the objects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sdb {

class TSDBSortedStringPtrArray {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // REQUIRES: 0 <= i < Count.
  void* Items(int32_t i) const { return items_[static_cast<size_t>(i)]; }
  void SetItems(int32_t i, void* p) { items_[static_cast<size_t>(i)] = p; }

  // Appends; returns the new item's index.
  int32_t Add(void* p) {
    items_.push_back(p);
    return Count() - 1;
  }
  // REQUIRES: 0 <= i <= Count.
  void Insert(int32_t i, void* p) { items_.insert(items_.begin() + i, p); }
  // Removes the item at i; an index outside 0..Count-1 changes nothing.
  void Delete(int32_t i) {
    if (i >= 0 && i < Count()) items_.erase(items_.begin() + i);
  }
  // Index of the first item equal to p, or -1.
  int32_t IndexOf(const void* p) const {
    const auto it = std::find(items_.begin(), items_.end(), p);
    return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
  }
  // Removes the first item equal to p; returns its former index or -1.
  int32_t Remove(const void* p) {
    const int32_t i = IndexOf(p);
    Delete(i);
    return i;
  }
  void Clear() { items_.clear(); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<void*> items_;
};

}  // namespace sdb
