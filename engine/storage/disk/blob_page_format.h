// Stored forms of the large field values (BLOB, MEMO, WIDEMEMO) of a disk table.  A value is
// the byte sequence its compressed large-value stream produced (its "stored bytes", L of them),
// kept in pages of type 11 ("TableBlob Page"): small values share small-value pages
// (small_blob_page.h), large ones get a run of pages of their own (large_blob_pages.h).
//
// Reference: the field's bytes in a record buffer (10) and in a stored record (the first 6):
//
//   offset  size  field      meaning
//        0     4  PageNo     small-value page holding the value, or first page of a large
//                            value; 0 or -1: no stored value (signed)
//        4     2  EntryID    entry id on a small-value page; -1: a large value; 255: either
//                            kind (files of older writers; see the manager) (signed)
//        6     4  Handle     record buffers only: the value's cache entry in the table's large-
//                            value manager, valid only while it designates a live entry; 0 when
//                            stored
//
// Entry header, 22 bytes: in front of each entry of a small-value page, and at offset 0 of a
// large value's first page (entry id 0 there):
//
//   offset  size  field             meaning
//        0     2  EntryID           signed, unique on its page
//        2     4  BlockCount        block count of the compressed stream (low 32 bits)
//        6     8  StoredLength      L, signed
//       14     8  UncompressedSize  signed
//
// Every number little-endian.
#pragma once

#include <cstdint>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/pages/page_manager.h"

namespace sdb {

struct TSDBBlobReference {
  static constexpr int32_t kBufferSize = 10;
  static constexpr int32_t kStoredSize = 6;
  static constexpr int32_t kPageNoOffset = 0;
  static constexpr int32_t kEntryIDOffset = 4;
  static constexpr int32_t kHandleOffset = 6;
  static constexpr int16_t kLargeEntryID = -1;
  static constexpr int16_t kEitherKindEntryID = 255;

  int32_t PageNo = -1;
  int16_t EntryID = -1;

  // Whether the reference names a stored value (PageNo neither 0 nor -1).
  bool DesignatesValue() const { return PageNo != 0 && PageNo != -1; }

  static TSDBBlobReference Load(const uint8_t* p) {
    return {LoadLE<int32_t>(p + kPageNoOffset), LoadLE<int16_t>(p + kEntryIDOffset)};
  }
  void Store(uint8_t* p) const {
    StoreLE<int32_t>(p + kPageNoOffset, PageNo);
    StoreLE<int16_t>(p + kEntryIDOffset, EntryID);
  }
  static uint32_t LoadHandle(const uint8_t* p) { return LoadLE<uint32_t>(p + kHandleOffset); }
  static void StoreHandle(uint8_t* p, uint32_t handle) {
    StoreLE<uint32_t>(p + kHandleOffset, handle);
  }
  friend bool operator==(const TSDBBlobReference&, const TSDBBlobReference&) = default;
};
static_assert(TSDBBlobReference::kHandleOffset + 4 == TSDBBlobReference::kBufferSize);
static_assert(TSDBBlobReference::kEntryIDOffset + 2 == TSDBBlobReference::kStoredSize);

struct TSDBBlobEntryHeader {
  static constexpr int32_t kSize = 22;
  static constexpr int32_t kEntryIDOffset = 0;
  static constexpr int32_t kBlockCountOffset = 2;
  static constexpr int32_t kStoredLengthOffset = 6;
  static constexpr int32_t kUncompressedSizeOffset = 14;

  int16_t EntryID = 0;
  uint32_t BlockCount = 0;
  int64_t StoredLength = 0;
  int64_t UncompressedSize = 0;

  static TSDBBlobEntryHeader Load(const uint8_t* p) {
    return {LoadLE<int16_t>(p + kEntryIDOffset), LoadLE<uint32_t>(p + kBlockCountOffset),
            LoadLE<int64_t>(p + kStoredLengthOffset), LoadLE<int64_t>(p + kUncompressedSizeOffset)};
  }
  void Store(uint8_t* p) const {
    StoreLE<int16_t>(p + kEntryIDOffset, EntryID);
    StoreLE<uint32_t>(p + kBlockCountOffset, BlockCount);
    StoreLE<int64_t>(p + kStoredLengthOffset, StoredLength);
    StoreLE<int64_t>(p + kUncompressedSizeOffset, UncompressedSize);
  }
};
static_assert(TSDBBlobEntryHeader::kUncompressedSizeOffset + 8 == TSDBBlobEntryHeader::kSize);

// A page of the value's run (small-value page, or any page of a large value), checked to be
// one: type 11 and a write counter of at most 0x7FFFFFFD (a removed page carries 0x7FFFFFFF).
// Raises kBlobPageDamaged otherwise (also for a negative page number).
TSDBPageGuard GetBlobPage(TSDBPageManager& page_manager, int32_t session_id, int32_t page_no);
[[noreturn]] void RaiseBlobPageDamaged(int32_t page_no);

}  // namespace sdb
