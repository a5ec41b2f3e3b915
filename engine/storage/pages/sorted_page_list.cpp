#include "engine/storage/pages/sorted_page_list.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page.h"

namespace sdb {

TSDBSortedPageList::~TSDBSortedPageList() {
  for (const auto& chunk : chunks_)
    for (int32_t i = 0; i < chunk->count; ++i) delete chunk->pages[i];
}

// --- Positions -----------------------------------------------------------------------------

TSDBSortedPageList::Place TSDBSortedPageList::Locate(int32_t index) const {
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), index);
  const auto chunk = static_cast<int32_t>(it - starts_.begin()) - 1;
  return Place{chunk, index - starts_[static_cast<size_t>(chunk)]};
}

TSDBSortedPageList::Place TSDBSortedPageList::BoundPlace(int32_t page_no,
                                                          bool after_equal) const {
  // The first chunk whose last number reaches the bound holds it: every chunk before it lies
  // wholly below.
  size_t lo = 0, hi = lasts_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int32_t last = lasts_[mid];
    if (after_equal ? last > page_no : last >= page_no)
      hi = mid;
    else
      lo = mid + 1;
  }
  if (lo == chunks_.size()) return Place{static_cast<int32_t>(lo), 0};
  const Chunk& chunk = *chunks_[lo];
  const int32_t* at = after_equal ? std::upper_bound(chunk.keys, chunk.keys + chunk.count, page_no)
                                  : std::lower_bound(chunk.keys, chunk.keys + chunk.count, page_no);
  return Place{static_cast<int32_t>(lo), static_cast<int32_t>(at - chunk.keys)};
}

int32_t TSDBSortedPageList::Bound(int32_t page_no, bool after_equal) const {
  const Place place = BoundPlace(page_no, after_equal);
  if (static_cast<size_t>(place.chunk) == chunks_.size()) return count_;
  return starts_[static_cast<size_t>(place.chunk)] + place.offset;
}

int32_t TSDBSortedPageList::Search(int32_t page_no) const { return Bound(page_no, false); }

int32_t TSDBSortedPageList::IndexOf(int32_t page_no) const {
  const int32_t i = Search(page_no);
  return (i < Count() && KeyAt(i) == page_no) ? i : -1;
}

bool TSDBSortedPageList::Holds(int32_t page_no) const {
  if (FindPage(page_no) != nullptr) return true;
  // Only an emptied entry can be listed without its page.
  return emptied_ > 0 && IndexOf(page_no) >= 0;
}

TSDBPage* TSDBSortedPageList::FindPage(int32_t page_no) const {
  if (!duplicates_) return HashFind(page_no);
  const int32_t i = IndexOf(page_no);
  return i < 0 ? nullptr : PageAt(i);
}

TSDBPage* TSDBSortedPageList::PageAt(int32_t index) const {
  const Place place = Locate(index);
  return chunks_[static_cast<size_t>(place.chunk)]->pages[place.offset];
}

int32_t TSDBSortedPageList::KeyAt(int32_t index) const {
  const Place place = Locate(index);
  return chunks_[static_cast<size_t>(place.chunk)]->keys[place.offset];
}

int64_t TSDBSortedPageList::StampAt(int32_t index) const { return PageAt(index)->list_stamp_; }

// --- Entries -------------------------------------------------------------------------------

TSDBPage* TSDBSortedPageList::Add(std::unique_ptr<TSDBPage> page) {
  TSDBPage* p = page.get();
  const int32_t no = p->PageNo;
  // Equal numbers go behind the existing ones.
  InsertAtPlace(BoundPlace(no, true), no, Entry{std::move(page), NextStamp()});
  return p;
}

std::unique_ptr<TSDBPage> TSDBSortedPageList::Delete(int32_t page_no) {
  if (Count() == 0) SdbRaise(20165, "TSortedPageList.Delete - no elements in array!");
  const Place place = BoundPlace(page_no, false);
  if (static_cast<size_t>(place.chunk) == chunks_.size() ||
      chunks_[static_cast<size_t>(place.chunk)]->keys[place.offset] != page_no)
    SdbRaiseFmt(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                {page_no, Count()});
  std::unique_ptr<TSDBPage> page = TakePlace(place);
  EraseAt(place);
  ReleaseIfEmpty();
  return page;
}

void TSDBSortedPageList::Touch(const TSDBPage* page) {
  TSDBPage* listed = nullptr;
  if (page->list_ == this && !duplicates_) {
    listed = const_cast<TSDBPage*>(page);  // a page linked here is listed under its number
  } else {
    const int32_t i = IndexOf(page->PageNo);
    if (i < 0) SdbRaise(20167, "Page not found");
    listed = PageAt(i);
  }
  const int64_t stamp = NextStamp();
  if (listed == nullptr) return;
  // The page stays listed under its number: only its place in the stamp list changes (none
  // when it is the newest already and its new stamp the newest).
  if (listed == newest_ &&
      (listed->list_older_ == nullptr || listed->list_older_->list_stamp_ < stamp)) {
    listed->list_stamp_ = stamp;
    return;
  }
  const int32_t key = listed->list_key_;
  UnlinkStamp(listed);
  LinkStamp(listed, key, stamp);
}

TSDBPage* TSDBSortedPageList::FindOldestPage() {
  if (oldest_ == nullptr) return nullptr;
  last_stamp_found_ = oldest_->list_stamp_;
  return oldest_;
}

TSDBPage* TSDBSortedPageList::FindOlderPage() {
  // Nothing is older than the oldest page.
  if (oldest_ == nullptr || oldest_->list_stamp_ >= last_stamp_found_) return nullptr;
  for (const auto& chunk : chunks_) {
    for (int32_t i = 0; i < chunk->count; ++i) {
      TSDBPage* page = chunk->pages[i];
      if (page != nullptr && page->list_stamp_ < last_stamp_found_) {
        last_stamp_found_ = page->list_stamp_;
        return page;
      }
    }
  }
  return nullptr;
}

void TSDBSortedPageList::Clear() {
  for (auto& chunk : chunks_) {
    for (int32_t i = 0; i < chunk->count; ++i) delete chunk->pages[i];
    chunk->count = 0;
    spare_.push_back(std::move(chunk));
  }
  chunks_.clear();
  starts_.clear();
  lasts_.clear();
  count_ = 0;
  emptied_ = 0;
  oldest_ = nullptr;
  newest_ = nullptr;
  HashClear();
}

void TSDBSortedPageList::InsertAt(int32_t index, int32_t page_no, Entry entry) {
  InsertAtPlace(index >= count_ ? Place{static_cast<int32_t>(chunks_.size()), 0} : Locate(index),
                page_no, std::move(entry));
}

void TSDBSortedPageList::InsertAtPlace(Place place, int32_t page_no, Entry entry) {
  Grow(Count() + 1);
  // Everything that can fail comes first: the list takes the page only once nothing can.
  chunks_.reserve(chunks_.size() + 1);
  starts_.reserve(chunks_.size() + 1);
  lasts_.reserve(chunks_.size() + 1);
  if (spare_.empty()) spare_.push_back(std::make_unique<Chunk>());
  if (chunks_.empty()) {
    chunks_.push_back(std::move(spare_.back()));
    spare_.pop_back();
    starts_.push_back(0);
    lasts_.push_back(page_no);
    place = Place{0, 0};
  } else if (static_cast<size_t>(place.chunk) == chunks_.size()) {  // the end
    place = Place{static_cast<int32_t>(chunks_.size()) - 1, chunks_.back()->count};
  }
  Chunk* chunk = chunks_[static_cast<size_t>(place.chunk)].get();
  if (chunk->count == kChunkSize) {
    // A full chunk gives its upper half to a new one behind it.
    constexpr int32_t kHalf = kChunkSize / 2;
    std::unique_ptr<Chunk> upper = std::move(spare_.back());
    spare_.pop_back();
    upper->count = kHalf;
    std::memcpy(upper->keys, chunk->keys + kHalf, kHalf * sizeof chunk->keys[0]);
    std::memcpy(upper->pages, chunk->pages + kHalf, kHalf * sizeof chunk->pages[0]);
    chunk->count = kHalf;
    const auto at = static_cast<size_t>(place.chunk) + 1;
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(at), std::move(upper));
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(at),
                   starts_[at - 1] + kHalf);
    const int32_t upper_last = lasts_[at - 1];
    lasts_.insert(lasts_.begin() + static_cast<std::ptrdiff_t>(at), upper_last);
    lasts_[at - 1] = chunk->keys[kHalf - 1];
    if (place.offset > kHalf) {
      place = Place{place.chunk + 1, place.offset - kHalf};
      chunk = chunks_[at].get();
    }
  }
  const int32_t tail = chunk->count - place.offset;
  std::memmove(chunk->keys + place.offset + 1, chunk->keys + place.offset,
               static_cast<size_t>(tail) * sizeof chunk->keys[0]);
  std::memmove(chunk->pages + place.offset + 1, chunk->pages + place.offset,
               static_cast<size_t>(tail) * sizeof chunk->pages[0]);
  // Equal neighbours mean a number listed twice.
  const auto c = static_cast<size_t>(place.chunk);
  const int32_t* before = place.offset > 0 ? &chunk->keys[place.offset - 1]
                          : c > 0          ? &chunks_[c - 1]->keys[chunks_[c - 1]->count - 1]
                                           : nullptr;
  const int32_t* after = place.offset < chunk->count ? &chunk->keys[place.offset + 1]
                         : c + 1 < chunks_.size()   ? &chunks_[c + 1]->keys[0]
                                                    : nullptr;
  if ((before != nullptr && *before == page_no) || (after != nullptr && *after == page_no))
    duplicates_ = true;
  TSDBPage* page = entry.Page.release();
  chunk->keys[place.offset] = page_no;
  chunk->pages[place.offset] = page;
  ++chunk->count;
  ++count_;
  lasts_[c] = chunk->keys[chunk->count - 1];
  ShiftStarts(place.chunk, 1);
  if (page != nullptr)
    LinkByStamp(page, page_no, entry.Stamp);
  else
    ++emptied_;
}

void TSDBSortedPageList::DeleteAt(int32_t index) {
  EraseAt(Locate(index));
  ReleaseIfEmpty();
}

std::unique_ptr<TSDBPage> TSDBSortedPageList::TakeAt(int32_t index) {
  return TakePlace(Locate(index));
}

std::unique_ptr<TSDBPage> TSDBSortedPageList::TakePlace(Place place) {
  TSDBPage*& slot = chunks_[static_cast<size_t>(place.chunk)]->pages[place.offset];
  std::unique_ptr<TSDBPage> page(slot);
  if (page != nullptr) {
    slot = nullptr;
    ++emptied_;
    Unlink(page.get());
  }
  return page;
}

void TSDBSortedPageList::DeleteRange(int32_t first, int32_t count) {
  if (count <= 0) return;
  for (int32_t k = 0; k < count; ++k) EraseAt(Locate(first));
  ReleaseIfEmpty();
}

void TSDBSortedPageList::EraseAt(Place place) {
  Chunk& chunk = *chunks_[static_cast<size_t>(place.chunk)];
  if (TSDBPage* page = chunk.pages[place.offset]) {
    Unlink(page);
    delete page;
  } else {
    --emptied_;
  }
  const int32_t tail = chunk.count - place.offset - 1;
  std::memmove(chunk.keys + place.offset, chunk.keys + place.offset + 1,
               static_cast<size_t>(tail) * sizeof chunk.keys[0]);
  std::memmove(chunk.pages + place.offset, chunk.pages + place.offset + 1,
               static_cast<size_t>(tail) * sizeof chunk.pages[0]);
  --chunk.count;
  --count_;
  ShiftStarts(place.chunk, -1);
  if (chunk.count == 0) {
    RemoveChunk(place.chunk);
    return;
  }
  lasts_[static_cast<size_t>(place.chunk)] = chunk.keys[chunk.count - 1];
  // Two neighbours that fit in half a chunk become one, so chunks stay reasonably full.
  const auto at = static_cast<size_t>(place.chunk);
  for (size_t left : {at, at - 1}) {
    if (left + 1 >= chunks_.size() || left >= chunks_.size()) continue;  // at - 1 wraps at 0
    Chunk& a = *chunks_[left];
    Chunk& b = *chunks_[left + 1];
    if (a.count + b.count > kChunkSize / 2) continue;
    std::memcpy(a.keys + a.count, b.keys, static_cast<size_t>(b.count) * sizeof b.keys[0]);
    std::memcpy(a.pages + a.count, b.pages, static_cast<size_t>(b.count) * sizeof b.pages[0]);
    a.count += b.count;
    b.count = 0;
    lasts_[left] = lasts_[left + 1];
    RemoveChunk(static_cast<int32_t>(left) + 1);
    return;
  }
}

void TSDBSortedPageList::RemoveChunk(int32_t chunk) {
  const auto at = static_cast<std::ptrdiff_t>(chunk);
  // One emptied chunk is kept for the next entry; more would only hold memory.
  if (spare_.empty()) spare_.push_back(std::move(chunks_[static_cast<size_t>(chunk)]));
  chunks_.erase(chunks_.begin() + at);
  starts_.erase(starts_.begin() + at);
  lasts_.erase(lasts_.begin() + at);
}

void TSDBSortedPageList::ShiftStarts(int32_t chunk, int32_t delta) {
  for (size_t j = static_cast<size_t>(chunk) + 1; j < starts_.size(); ++j) starts_[j] += delta;
}

// --- Stamps ----------------------------------------------------------------------------------

void TSDBSortedPageList::LinkByStamp(TSDBPage* page, int32_t page_no, int64_t stamp) {
  page->list_ = this;
  HashInsert(page_no, page);
  LinkStamp(page, page_no, stamp);
}

void TSDBSortedPageList::Unlink(TSDBPage* page) {
  HashErase(page->list_key_, page);
  page->list_ = nullptr;
  UnlinkStamp(page);
}

void TSDBSortedPageList::LinkStamp(TSDBPage* page, int32_t page_no, int64_t stamp) {
  page->list_stamp_ = stamp;
  page->list_key_ = page_no;
  // New stamps are the newest: the walk from the newest end stops at once for them.  Equal
  // stamps (given to InsertAt) keep page order.
  TSDBPage* before = newest_;
  while (before != nullptr &&
         (before->list_stamp_ > stamp ||
          (before->list_stamp_ == stamp && before->list_key_ > page_no)))
    before = before->list_older_;
  page->list_older_ = before;
  page->list_newer_ = before != nullptr ? before->list_newer_ : oldest_;
  (page->list_older_ != nullptr ? page->list_older_->list_newer_ : oldest_) = page;
  (page->list_newer_ != nullptr ? page->list_newer_->list_older_ : newest_) = page;
}

void TSDBSortedPageList::UnlinkStamp(TSDBPage* page) {
  (page->list_older_ != nullptr ? page->list_older_->list_newer_ : oldest_) = page->list_newer_;
  (page->list_newer_ != nullptr ? page->list_newer_->list_older_ : newest_) = page->list_older_;
  page->list_older_ = nullptr;
  page->list_newer_ = nullptr;
}

// --- Capacity --------------------------------------------------------------------------------

void TSDBSortedPageList::Grow(int32_t needed) {
  if (needed <= capacity_) return;
  growth_step_ = std::min(growth_step_ * 2, kMaxStep);
  capacity_ = std::max(capacity_ + growth_step_, needed);
}

void TSDBSortedPageList::ReleaseIfEmpty() {
  if (count_ != 0) return;
  // The chunk storage goes back but for one spare chunk (a dirty list empties at every apply
  // and fills again at the next change).
  chunks_.clear();
  starts_.clear();
  lasts_.clear();
  if (spare_.size() > 1) spare_.resize(1);
  oldest_ = nullptr;
  newest_ = nullptr;
  HashClear();
  duplicates_ = false;
  capacity_ = 0;
}

// --- Hash table --------------------------------------------------------------------------------

size_t TSDBSortedPageList::HomeOf(int32_t page_no) const {
  // Fibonacci hashing: the top bits of the product spread neighbouring numbers.
  return static_cast<size_t>((static_cast<uint32_t>(page_no) * 2654435769u) >> hash_shift_);
}

TSDBPage* TSDBSortedPageList::HashFind(int32_t page_no) const {
  if (hashed_ == 0) return nullptr;
  const size_t mask = buckets_.size() - 1;
  for (size_t i = HomeOf(page_no);; i = (i + 1) & mask) {
    const Bucket& bucket = buckets_[i];
    if (bucket.page == nullptr) return nullptr;
    if (bucket.key == page_no) return bucket.page;
  }
}

void TSDBSortedPageList::HashInsert(int32_t page_no, TSDBPage* page) {
  if (static_cast<size_t>(hashed_ + 1) * 2 > buckets_.size()) {
    // Twice as many buckets, every page entered again.
    std::vector<Bucket> old(std::max<size_t>(buckets_.size() * 2, 16), Bucket{0, nullptr});
    old.swap(buckets_);
    hash_shift_ = 32 - std::countr_zero(buckets_.size());
    hashed_ = 0;
    for (const Bucket& bucket : old)
      if (bucket.page != nullptr) HashInsert(bucket.key, bucket.page);
  }
  const size_t mask = buckets_.size() - 1;
  size_t i = HomeOf(page_no);
  while (buckets_[i].page != nullptr) i = (i + 1) & mask;
  buckets_[i] = Bucket{page_no, page};
  ++hashed_;
}

void TSDBSortedPageList::HashErase(int32_t page_no, const TSDBPage* page) {
  if (hashed_ == 0) return;
  const size_t mask = buckets_.size() - 1;
  size_t i = HomeOf(page_no);
  while (buckets_[i].page != page) {
    if (buckets_[i].page == nullptr) return;
    i = (i + 1) & mask;
  }
  // Backward shift: later buckets of the probe run move into the gap when their home allows.
  for (size_t j = (i + 1) & mask; buckets_[j].page != nullptr; j = (j + 1) & mask) {
    const size_t home = HomeOf(buckets_[j].key);
    if (((j - home) & mask) >= ((j - i) & mask)) {
      buckets_[i] = buckets_[j];
      i = j;
    }
  }
  buckets_[i] = Bucket{0, nullptr};
  --hashed_;
}

void TSDBSortedPageList::HashClear() {
  std::fill(buckets_.begin(), buckets_.end(), Bucket{0, nullptr});
  hashed_ = 0;
}

}  // namespace sdb
