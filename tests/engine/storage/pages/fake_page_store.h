// A page manager over a copying in-memory store, for tests: every read copies the stored bytes
// into the page's own buffer and every write copies them back, as the database file does, so
// sessions see each other's changes only through commits.  Reads and writes can be made to
// fail, and stored write counters can be moved as another process would.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/pages/page_manager.h"

namespace sdb::testing {

class FakePageStore : public TSDBPageManager {
 public:
  explicit FakePageStore(uint16_t page_size = 256, uint16_t header_size = 40) {
    PageSize = page_size;
    PageHeaderSize = header_size;
    PageDataSize = static_cast<uint16_t>(page_size - header_size);
    SetRandomSeed(7);
  }

  std::map<int32_t, std::vector<uint8_t>> stored;  // page number -> bytes
  std::vector<int32_t> writes;                     // page numbers in write order
  std::vector<int32_t> removed;                    // InternalRemovePage calls
  int reads = 0;
  int version_reads = 0;  // ReadPageVersion calls that answered
  int fail_read_of = -1;   // page number whose next read fails (after scribbling the buffer)
  int fail_write_of = -1;  // page number whose next write fails
  bool versions_readable = false;  // ReadPageVersion answers (multi-user checks)
  bool version_read_fails = false;
  bool assign_no_number = false;  // InternalAddPage leaves PageNo at -1
  uint64_t stamp = 0;    // what ReadStorageStamp answers (0: it keeps none)
  int stamp_reads = 0;   // ReadStorageStamp calls
  int gets = 0;          // GetPage calls, cached pages included

  TSDBPage* GetPage(int32_t session_id, int32_t page_no, TSDBPageType page_type) override {
    ++gets;
    return TSDBPageManager::GetPage(session_id, page_no, page_type);
  }

  // Stores a page of `type` with `fill` in its data part (as another process would).
  void Put(int32_t page_no, uint8_t fill, TSDBPageType type = ptTableRecord) {
    std::vector<uint8_t> bytes(PageSize, 0);
    if (PageHeaderSize > 0) {
      StorePageHeader(bytes.data(), InitialPageHeader());
      SetPageHeaderType(bytes.data(), type);
    }
    std::memset(bytes.data() + PageHeaderSize, fill, PageDataSize);
    stored[page_no] = bytes;
  }
  uint8_t StoredFill(int32_t page_no) { return stored.at(page_no)[PageHeaderSize]; }

 protected:
  void InternalAddPage(TSDBPage& page) override {
    if (assign_no_number) return;
    int32_t no = 0;
    while (stored.count(no)) ++no;
    stored[no] = std::vector<uint8_t>(PageSize, 0);
    page.PageNo = no;
    page.AllocBuffer();
  }
  void InternalRemovePage(int32_t page_no) override {
    removed.push_back(page_no);
    stored.erase(page_no);
  }
  bool InternalRead(TSDBPage& page) override {
    ++reads;
    if (page.Buffer == nullptr) page.AllocBuffer();
    if (page.PageNo == fail_read_of) {
      fail_read_of = -1;
      std::memset(page.Buffer, 0xEE, PageSize);
      SdbRaise(Err{99001}, "read failed");
    }
    auto it = stored.find(page.PageNo);
    if (it == stored.end()) SdbRaise(Err{99002}, "no such page");
    std::memcpy(page.Buffer, it->second.data(), PageSize);
    return true;
  }
  void InternalWrite(TSDBPage& page) override {
    if (page.PageNo == fail_write_of) {
      fail_write_of = -1;
      SdbRaise(Err{99003}, "write failed");
    }
    writes.push_back(page.PageNo);
    if (PageHeaderSize > 0) SetPageHeaderVersion(page.Buffer, PageHeaderVersion(page.Buffer) + 1);
    stored[page.PageNo].assign(page.Buffer, page.Buffer + PageSize);
  }
  bool ReadStorageStamp(uint64_t& value) override {
    ++stamp_reads;
    value = stamp;
    return stamp != 0;
  }
  bool ReadPageVersion(int32_t page_no, int32_t& version) override {
    if (!versions_readable) return false;
    ++version_reads;
    auto it = stored.find(page_no);
    version = (version_read_fails || it == stored.end()) ? page_header::kFailedVersion
                                                         : PageHeaderVersion(it->second.data());
    return true;
  }
};

}  // namespace sdb::testing
