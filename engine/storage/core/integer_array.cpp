/*
 * Every change of length goes through SetSize, which picks the capacity, has Reallocate move the
 * items, and sets the count last. Append grows first and then writes the new slot; Delete closes
 * the gap first and then shrinks. Either can move or release the storage, so pointers from Items()
 * or begin() do not survive them.
 */
#include "engine/storage/core/integer_array.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

// Doubles a step, no further than `max_step`; computed wide so a large maximum cannot overflow.
int32_t DoubledStep(int32_t step, int32_t max_step) {
  return static_cast<int32_t>(std::min<int64_t>(int64_t{2} * step, max_step));
}

}  // namespace

TSDBIntegerArray::TSDBIntegerArray(int32_t size, int32_t alloc_by, int32_t max_alloc_by)
    : alloc_by_(alloc_by), dealloc_by_(alloc_by), max_alloc_by_(max_alloc_by) {
  SetSize(size);
}

void TSDBIntegerArray::Reallocate(int32_t capacity) {
  auto items = std::make_unique_for_overwrite<int32_t[]>(static_cast<size_t>(capacity));
  // count_ still holds the old length here, so this limits the copy to live items that fit; it is
  // 0 while items_ is null.
  const int32_t keep = std::min(count_, capacity);
  if (keep > 0) std::memcpy(items.get(), items_.get(), sizeof(int32_t) * keep);
  items_ = std::move(items);
  capacity_ = capacity;
}

void TSDBIntegerArray::SetSize(int32_t n) {
  if (n < 0) SdbRaiseFmt(Err::kIntegerArraySize, "Invalid array size = %d", {n});
  if (n == 0) {
    items_.reset();
    count_ = 0;
    capacity_ = 0;
    return;
  }
  if (n > capacity_) {
    alloc_by_ = DoubledStep(alloc_by_, max_alloc_by_);
    const int64_t stepped = int64_t{capacity_} + alloc_by_;
    // From capacity 0 with step 10, n = 1 gives 20 entries, but n = 500 exceeds the stepped size
    // and gets exactly 500.
    Reallocate(stepped >= n && stepped <= std::numeric_limits<int32_t>::max()
                   ? static_cast<int32_t>(stepped)
                   : n);
  } else if (n < count_ && capacity_ - n > dealloc_by_) {
    dealloc_by_ = DoubledStep(dealloc_by_, max_alloc_by_);
    Reallocate(n);
  }
  // Slots reused after a shrink still hold old values, and fresh storage is uninitialized.
  if (n > count_) std::fill(items_.get() + count_, items_.get() + n, 0);
  count_ = n;
}

void TSDBIntegerArray::Append(int32_t value) {
  // Checked before the addition, which would overflow int32_t.
  if (count_ == std::numeric_limits<int32_t>::max())
    SdbRaiseFmt(Err::kIntegerArraySize, "Invalid array size = %d", {int64_t{count_} + 1});
  SetSize(count_ + 1);
  items_[count_ - 1] = value;
}

void TSDBIntegerArray::Delete(int32_t index) {
  if (index < 0 || index >= count_) return;
  std::memmove(items_.get() + index, items_.get() + index + 1,
               sizeof(int32_t) * (count_ - index - 1));
  SetSize(count_ - 1);
}

bool TSDBIntegerArray::Contains(int32_t value) const {
  return std::find(begin(), end(), value) != end();
}

}  // namespace sdb
