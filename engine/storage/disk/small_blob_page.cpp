/*
 * Builds an index of where each packed entry starts in one walk over the page, then reads and
 * edits the page bytes through it. AddBlob and DeleteBlob change the bytes, the index, the end
 * mark and the stored count together, since every lookup relies on them agreeing. An id from
 * NewEntryID reaches the page only through the header given to AddBlob.
 */
#include "engine/storage/disk/small_blob_page.h"

#include <bitset>
#include <cstring>
#include <memory>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page.h"

namespace sdb {

TSDBSmallBlobPage::TSDBSmallBlobPage(TSDBPage* page)
    : page_(page), data_(page->GetData()), data_size_(page->GetDataSize()) {
  if (data_size_ < kEntriesOffset) RaiseBlobPageDamaged(page->PageNo);
  const int32_t count = LoadLE<uint16_t>(data_);
  int32_t offset = kEntriesOffset;
  offsets_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    if (data_size_ - offset < TSDBBlobEntryHeader::kSize) RaiseBlobPageDamaged(page->PageNo);
    const int64_t length =
        LoadLE<int64_t>(data_ + offset + TSDBBlobEntryHeader::kStoredLengthOffset);
    // The length is compared with the room left, not added to the offset, so a huge 64-bit value
    // cannot overflow and the cast below fits. Lengths 10 and 0 put entries at 2 and 34 and end_
    // at 56.
    if (length < 0 || length > data_size_ - offset - TSDBBlobEntryHeader::kSize)
      RaiseBlobPageDamaged(page->PageNo);
    offsets_.push_back(offset);
    offset += TSDBBlobEntryHeader::kSize + static_cast<int32_t>(length);
  }
  end_ = offset;
}

bool TSDBSmallBlobPage::FindEntry(int16_t entry_id, int32_t& index) const {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    if (LoadLE<int16_t>(data_ + offsets_[i]) == entry_id) {
      index = i;
      return true;
    }
  }
  return false;
}

TSDBBlobEntryHeader TSDBSmallBlobPage::EntryHeader(int32_t index) const {
  return TSDBBlobEntryHeader::Load(data_ + offsets_[index]);
}

const uint8_t* TSDBSmallBlobPage::EntryData(int32_t index) const {
  return data_ + offsets_[index] + TSDBBlobEntryHeader::kSize;
}

// The id is not reserved: a second call before AddBlob gives the same one. With ids 0 and 2
// present the search starts at 2 and returns 3, although 1 is free.
int16_t TSDBSmallBlobPage::NewEntryID() const {
  auto taken = std::make_unique<std::bitset<65536>>();
  for (int32_t offset : offsets_) taken->set(LoadLE<uint16_t>(data_ + offset));
  // From the entry count on, wrapping at 16 bits.  -1 marks a large value; 255 marks a
  // reference of either kind, which a reader may take for a large value, and freeing it as one
  // could remove pages named by a bogus page list: neither is ever handed out.
  uint16_t candidate = static_cast<uint16_t>(GetEntryCount());
  for (int32_t tries = 0; tries < 65536; ++tries, ++candidate) {
    const auto id = static_cast<int16_t>(candidate);
    if (id == TSDBBlobReference::kLargeEntryID || id == TSDBBlobReference::kEitherKindEntryID)
      continue;
    if (!taken->test(candidate)) return id;
  }
  SdbRaise(Err::kBlobNoFreeEntryID);
}

void TSDBSmallBlobPage::AddBlob(const TSDBBlobEntryHeader& header, const uint8_t* bytes) {
  // With fewer than 22 bytes left the room is negative, which refuses even an empty value.
  if (header.StoredLength < 0 || GetEntryCount() >= UINT16_MAX ||
      header.StoredLength > data_size_ - end_ - TSDBBlobEntryHeader::kSize)
    SdbRaise(Err::kBlobPageFull);
  const int32_t length = static_cast<int32_t>(header.StoredLength);
  header.Store(data_ + end_);
  if (length > 0) std::memcpy(data_ + end_ + TSDBBlobEntryHeader::kSize, bytes, length);
  offsets_.push_back(end_);
  end_ += TSDBBlobEntryHeader::kSize + length;
  // GetEntryCount reads offsets_, so this must follow the push_back.
  StoreLE<uint16_t>(data_, static_cast<uint16_t>(GetEntryCount()));
  page_->IsDirty = true;
}

// Later positions drop by one and pointers from EntryData may then show other bytes, so callers
// must look both up again. Removing the first of entries at 2, 34 and 56 leaves the others at 2
// and 24.
void TSDBSmallBlobPage::DeleteBlob(int32_t index) {
  const int32_t start = offsets_[index];
  const int32_t next = index + 1 < GetEntryCount() ? offsets_[index + 1] : end_;
  const int32_t size = next - start;
  std::memmove(data_ + start, data_ + next, static_cast<size_t>(end_ - next));
  std::memset(data_ + end_ - size, 0, static_cast<size_t>(size));
  offsets_.erase(offsets_.begin() + index);
  for (int32_t i = index; i < GetEntryCount(); ++i) offsets_[i] -= size;
  end_ -= size;
  StoreLE<uint16_t>(data_, static_cast<uint16_t>(GetEntryCount()));
  page_->IsDirty = true;
}

}  // namespace sdb
