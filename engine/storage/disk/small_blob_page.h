// TSDBSmallBlobPage: one page of shared small large-values (page type 11), seen for one
// operation.
//
// Data part, D bytes:
//
//   offset  size  content
//        0     2  entry count (unsigned)
//        2   ...  the entries, packed one after another in the order they were added: each a
//                 22-byte entry header (blob_page_format.h) and its L stored bytes
//
// The page's bytes are hostile input: the constructor walks every entry and raises
// kBlobPageDamaged unless each header and its bytes lie inside the page, so nothing the
// object does afterwards reads or writes outside it.  Entry ids are never -1 (a large value's
// mark) nor 255 (a reference's "either kind" mark).
//
// The object borrows the page (its holder gives it back) and marks it dirty at every change.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/disk/blob_page_format.h"

namespace sdb {

class TSDBPage;

class TSDBSmallBlobPage {
 public:
  static constexpr int32_t kEntriesOffset = 2;

  // Raises kBlobPageDamaged (with the page number) when the entries do not fit the page.
  explicit TSDBSmallBlobPage(TSDBPage* page);

  int32_t GetEntryCount() const { return static_cast<int32_t>(offsets_.size()); }
  // Bytes of the entries (headers and values), the 2-byte count not included.
  int32_t UsedBytes() const { return end_ - kEntriesOffset; }
  // The position of the entry with `entry_id`; false when the page holds none.
  bool FindEntry(int16_t entry_id, int32_t& index) const;
  // REQUIRES for both: 0 <= index < GetEntryCount().
  TSDBBlobEntryHeader EntryHeader(int32_t index) const;
  const uint8_t* EntryData(int32_t index) const;

  // A new entry id: from the entry count on, the first value no entry has (16-bit, skipping
  // -1 and 255).  Raises kBlobNoFreeEntryID "Invalid blob field ID" after one full cycle.
  int16_t NewEntryID() const;
  // Appends an entry (header.EntryID its id, header.StoredLength bytes of `bytes`); the entry
  // count grows by one.  Raises kBlobPageFull "Cannot add blob. Page is full" when its end
  // would pass the page.
  void AddBlob(const TSDBBlobEntryHeader& header, const uint8_t* bytes);
  // Removes entry `index`; the later entries move down over it and keep their ids.
  void DeleteBlob(int32_t index);

 private:
  TSDBPage* page_;
  uint8_t* data_;
  int32_t data_size_;
  std::vector<int32_t> offsets_;  // where each entry starts
  int32_t end_;                   // behind the last entry
};

}  // namespace sdb
