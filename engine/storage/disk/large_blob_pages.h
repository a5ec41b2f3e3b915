// TSDBLargeBlobPages: a large value of a disk table in a run of pages of its own (type 11).
//
// First page, data part (D = page data size):
//
//   offset  size    content
//        0    22    entry header (blob_page_format.h) with entry id 0: block count, stored
//                   length L, uncompressed size
//       22     4    locator: first page of the page list (signed)
//       26     2    locator: offset of the page list within that page (unsigned)
//       28     4    locator: page count n, the data pages, the first included (signed)
//       32  D - 32  the value's first bytes
//
// The value goes on over further pages, each filled from offset 0 to D, until L bytes are
// stored: n = 1 + ceil((L - (D - 32)) / D) data pages.  The page list, the n data page numbers
// (4 bytes each, the first page first), follows the value's last byte on the last data page,
// or starts at offset 0 of a new page when the value ends exactly at a page end; as many
// numbers as fit go on a page, the rest at offset 0 of further new pages, each linked from the
// one before by the page header's NextPageNo.  Data pages are not linked to each other.
//
// Reading, and freeing, take the run apart only after checking it against itself: the first
// page's entry id is 0, n matches L, the list starts where the value ends, the list's links
// never lead back, every page named is a distinct page of type 11, and the first is the one
// the reference names.  Anything else raises kBlobPageDamaged before a byte is copied or a
// page removed.
//
// Pages come from and go back to the page manager for one session; every page obtained is
// given back before a call returns, also when it raises.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/disk/blob_page_format.h"

namespace sdb {

class TSDBPageManager;

class TSDBLargeBlobPages {
 public:
  static constexpr int32_t kListPageOffset = 22;
  static constexpr int32_t kListOffsetOffset = 26;
  static constexpr int32_t kPageCountOffset = 28;
  static constexpr int32_t kDataOffset = 32;
  static_assert(kListPageOffset == TSDBBlobEntryHeader::kSize);

  // The run of one stored value, as checked.
  struct Layout {
    TSDBBlobEntryHeader Header;
    std::vector<int32_t> DataPages;  // n, the first page first
    std::vector<int32_t> ListPages;  // the pages holding the list, in link order
    bool ListOnLastDataPage = false;  // the list starts behind the value's last byte
  };

  // `page_manager` is borrowed.
  TSDBLargeBlobPages(TSDBPageManager& page_manager, int32_t session_id)
      : page_manager_(page_manager), session_id_(session_id) {}

  // Data pages of a value of `stored_length` bytes.
  int64_t DataPageCount(int64_t stored_length) const;

  // Writes `header.StoredLength` bytes of `bytes` as a new run (header.EntryID is written as
  // 0); returns its first page.  A failure gives back every page added for it.
  int32_t Write(const TSDBBlobEntryHeader& header, const uint8_t* bytes);
  // The checked run whose first page is `first_page_no`; kBlobPageDamaged as described above.
  // With `check_data_pages` every data page is read to be of type 11 (freeing needs that, a
  // read of the bytes checks each page as it goes).
  Layout ReadLayout(int32_t first_page_no, bool check_data_pages);
  // The L stored bytes into `out` (REQUIRES: room for them).
  void ReadData(const Layout& layout, uint8_t* out);
  // Removes every page of the run for the session.  REQUIRES: a layout from ReadLayout with
  // its data pages checked.
  void Free(const Layout& layout);

 private:
  TSDBPageManager& page_manager_;
  const int32_t session_id_;
};

}  // namespace sdb
