/*
 * Keeps numbers in runs of buckets: a lookup starts at a number's home bucket and walks forward,
 * wrapping at the end, until it meets the number or a free bucket. Insert makes room through
 * Reserve before it probes, and Reserve in turn refills a larger table through Insert. Erase
 * closes the gap it makes, because a free bucket inside a run would end later lookups too early.
 */
#include "engine/storage/pages/page_no_map.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace sdb {

size_t TSDBPageNoMap::HomeOf(int32_t page_no) const {
  // Fibonacci hashing: the top bits of the product spread neighbouring numbers.
  return static_cast<size_t>((static_cast<uint32_t>(page_no) * 2654435769u) >> shift_);
}

const int32_t* TSDBPageNoMap::Find(int32_t page_no) const {
  if (count_ == 0) return nullptr;
  const size_t mask = buckets_.size() - 1;
  for (size_t i = HomeOf(page_no);; i = (i + 1) & mask) {
    const Bucket& bucket = buckets_[i];
    if (bucket.value < 0) return nullptr;
    if (bucket.key == page_no) return &bucket.value;
  }
}

int32_t* TSDBPageNoMap::Find(int32_t page_no) {
  return const_cast<int32_t*>(std::as_const(*this).Find(page_no));
}

void TSDBPageNoMap::Reserve(int32_t count) {
  if (static_cast<size_t>(count) * 2 <= buckets_.size()) return;
  size_t size = std::max<size_t>(buckets_.size() * 2, 16);
  while (size < static_cast<size_t>(count) * 2) size *= 2;
  // A table of the new size, every number entered again.
  std::vector<Bucket> old(size, Bucket{0, -1});
  old.swap(buckets_);
  // The shift leaves as many top bits as the mask has: 16 buckets give 32 - 4 = 28, so homes run
  // from 0 to 15.
  shift_ = 32 - std::countr_zero(buckets_.size());
  // Insert counts the entries again; its own Reserve call returns at once, as the new table is
  // already large enough.
  count_ = 0;
  for (const Bucket& bucket : old)
    if (bucket.value >= 0) Insert(bucket.key, bucket.value);
}

void TSDBPageNoMap::Insert(int32_t page_no, int32_t value) {
  Reserve(count_ + 1);
  const size_t mask = buckets_.size() - 1;
  size_t i = HomeOf(page_no);
  while (buckets_[i].value >= 0) i = (i + 1) & mask;
  buckets_[i] = Bucket{page_no, value};
  ++count_;
}

void TSDBPageNoMap::Erase(int32_t page_no) {
  if (count_ == 0) return;
  const size_t mask = buckets_.size() - 1;
  size_t i = HomeOf(page_no);
  while (buckets_[i].key != page_no || buckets_[i].value < 0) {
    if (buckets_[i].value < 0) return;
    i = (i + 1) & mask;
  }
  // Backward shift: later buckets of the probe run move into the gap when their home allows.
  for (size_t j = (i + 1) & mask; buckets_[j].value >= 0; j = (j + 1) & mask) {
    const size_t home = HomeOf(buckets_[j].key);
    // An entry moves only if its home is not past the gap. With the gap at 5 and an entry at 7,
    // home 4 gives 3 >= 2 and it moves; home 6 gives 1 < 2 and it stays, as a lookup from 6 would
    // miss it at 5.
    if (((j - home) & mask) >= ((j - i) & mask)) {
      buckets_[i] = buckets_[j];
      i = j;
    }
  }
  buckets_[i] = Bucket{0, -1};
  --count_;
}

void TSDBPageNoMap::Clear() {
  if (count_ == 0) return;
  std::fill(buckets_.begin(), buckets_.end(), Bucket{0, -1});
  count_ = 0;
}

}  // namespace sdb
