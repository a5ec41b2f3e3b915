#include "engine/storage/disk/large_blob_pages.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/pages/page_manager.h"

namespace sdb {

int64_t TSDBLargeBlobPages::DataPageCount(int64_t stored_length) const {
  const int64_t data_size = page_manager_.PageDataSize;
  const int64_t first_room = data_size - kDataOffset;
  if (stored_length <= first_room) return 1;
  return 1 + (stored_length - first_room + data_size - 1) / data_size;
}

int32_t TSDBLargeBlobPages::Write(const TSDBBlobEntryHeader& header, const uint8_t* bytes) {
  const int32_t data_size = page_manager_.PageDataSize;
  const int64_t length = header.StoredLength;
  std::vector<int32_t> added;
  try {
    auto add = [&]() {
      TSDBPageGuard page = TSDBPageGuard::Add(page_manager_, session_id_, ptTableBlob);
      added.push_back(page->PageNo);
      return page;
    };
    TSDBPageGuard first = add();
    TSDBBlobEntryHeader stored = header;
    stored.EntryID = 0;
    stored.Store(first->GetData());
    std::vector<int32_t> data_pages{first->PageNo};

    // The data: from offset 32 of the first page, then from offset 0 of new pages.
    TSDBPageGuard other;  // the page written now, unless it is the first
    TSDBPage* page = first.get();
    int32_t offset = kDataOffset;
    int64_t done = 0;
    for (;;) {
      const auto take = static_cast<int32_t>(std::min<int64_t>(length - done, data_size - offset));
      if (take > 0) std::memcpy(page->GetData() + offset, bytes + done, static_cast<size_t>(take));
      done += take;
      offset += take;
      if (done >= length) break;
      other.Release();
      other = add();
      page = other.get();
      data_pages.push_back(page->PageNo);
      offset = 0;
    }

    // The page list behind the last byte, or on a new page when the value fills its page.
    if (offset == data_size) {
      other.Release();
      other = add();
      page = other.get();
      offset = 0;
    }
    const int32_t list_page = page->PageNo;
    const int32_t list_offset = offset;
    const auto count = static_cast<int32_t>(data_pages.size());
    int32_t written = 0;
    for (;;) {
      const int32_t fit = std::min((data_size - offset) / 4, count - written);
      for (int32_t i = 0; i < fit; ++i)
        StoreLE<int32_t>(page->GetData() + offset + 4 * i, data_pages[written + i]);
      written += fit;
      if (written >= count) break;
      TSDBPageGuard next = add();
      SetPageHeaderNextPageNo(page->GetBuffer(), next->PageNo);
      page->IsDirty = true;
      other.Release();
      other = std::move(next);
      page = other.get();
      offset = 0;
    }
    other.Release();

    uint8_t* locator = first->GetData();
    StoreLE<int32_t>(locator + kListPageOffset, list_page);
    StoreLE<uint16_t>(locator + kListOffsetOffset, static_cast<uint16_t>(list_offset));
    StoreLE<int32_t>(locator + kPageCountOffset, count);
    first->IsDirty = true;
    const int32_t first_page_no = first->PageNo;
    first.Release();
    return first_page_no;
  } catch (...) {
    // A value only half written must not keep its pages: nothing names them.
    for (int32_t page_no : added) {
      DropFailure([&] { page_manager_.RemovePage(session_id_, page_no); });
    }
    throw;
  }
}

TSDBLargeBlobPages::Layout TSDBLargeBlobPages::ReadLayout(int32_t first_page_no,
                                                          bool check_data_pages) {
  const int32_t data_size = page_manager_.PageDataSize;
  Layout layout;
  int32_t list_page = -1;
  int32_t list_offset = 0;
  int64_t count = 0;
  {
    TSDBPageGuard first = GetBlobPage(page_manager_, session_id_, first_page_no);
    const uint8_t* data = first->GetData();
    if (data_size < kDataOffset) RaiseBlobPageDamaged(first_page_no);
    layout.Header = TSDBBlobEntryHeader::Load(data);
    list_page = LoadLE<int32_t>(data + kListPageOffset);
    list_offset = LoadLE<uint16_t>(data + kListOffsetOffset);
    count = LoadLE<int32_t>(data + kPageCountOffset);
    first.Release();
  }
  // A value held in memory blocks: never more than 2 GB.
  const int64_t length = layout.Header.StoredLength;
  if (layout.Header.EntryID != 0 || length < 0 || length > INT32_MAX ||
      count != DataPageCount(length))
    RaiseBlobPageDamaged(first_page_no);
  const int64_t end = count == 1 ? kDataOffset + length
                                 : length - (data_size - kDataOffset) - (count - 2) * data_size;
  if (list_offset != (end == data_size ? 0 : end)) RaiseBlobPageDamaged(first_page_no);

  // The list, along its links.  Every page of the run is distinct: a link leading back, or a
  // page named twice, is damage (and would be freed twice).  The list grows only with pages
  // actually read, whatever n claims.
  std::unordered_set<int32_t> seen;
  int32_t at = list_page;
  int32_t offset = list_offset;
  while (static_cast<int64_t>(layout.DataPages.size()) < count) {
    if (!seen.insert(at).second) RaiseBlobPageDamaged(first_page_no);
    TSDBPageGuard page = GetBlobPage(page_manager_, session_id_, at);
    layout.ListPages.push_back(at);
    const int64_t fit = std::min<int64_t>((data_size - offset) / 4,
                                          count - static_cast<int64_t>(layout.DataPages.size()));
    for (int64_t i = 0; i < fit; ++i)
      layout.DataPages.push_back(LoadLE<int32_t>(page->GetData() + offset + 4 * i));
    at = PageHeaderNextPageNo(page->GetBuffer());
    page.Release();
    offset = 0;
  }
  if (layout.DataPages.front() != first_page_no) RaiseBlobPageDamaged(first_page_no);
  std::vector<int32_t> sorted = layout.DataPages;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.front() < 0 || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    RaiseBlobPageDamaged(first_page_no);
  // The list's first page is the last data page when the list follows the value; every other
  // list page is a page of its own.
  layout.ListOnLastDataPage = list_offset != 0;
  if (layout.ListOnLastDataPage && layout.ListPages.front() != layout.DataPages.back())
    RaiseBlobPageDamaged(first_page_no);
  for (size_t i = layout.ListOnLastDataPage ? 1 : 0; i < layout.ListPages.size(); ++i)
    if (std::binary_search(sorted.begin(), sorted.end(), layout.ListPages[i]))
      RaiseBlobPageDamaged(first_page_no);
  if (check_data_pages) {
    for (size_t i = 1; i < layout.DataPages.size(); ++i)
      GetBlobPage(page_manager_, session_id_, layout.DataPages[i]).Release();
  }
  return layout;
}

void TSDBLargeBlobPages::ReadData(const Layout& layout, uint8_t* out) {
  const int32_t data_size = page_manager_.PageDataSize;
  const int64_t length = layout.Header.StoredLength;
  int64_t done = 0;
  for (size_t i = 0; i < layout.DataPages.size() && done < length; ++i) {
    TSDBPageGuard page = GetBlobPage(page_manager_, session_id_, layout.DataPages[i]);
    const int32_t offset = i == 0 ? kDataOffset : 0;
    const auto take = static_cast<int32_t>(std::min<int64_t>(length - done, data_size - offset));
    std::memcpy(out + done, page->GetData() + offset, static_cast<size_t>(take));
    done += take;
    page.Release();
  }
}

void TSDBLargeBlobPages::Free(const Layout& layout) {
  for (int32_t page_no : layout.DataPages) page_manager_.RemovePage(session_id_, page_no);
  // The list's first page went with the data pages when it is the last of them.
  for (size_t i = layout.ListOnLastDataPage ? 1 : 0; i < layout.ListPages.size(); ++i)
    page_manager_.RemovePage(session_id_, layout.ListPages[i]);
}

}  // namespace sdb
