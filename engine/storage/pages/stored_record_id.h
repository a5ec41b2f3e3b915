// The stored form of a record id (TSDBRecordID of the table layer) inside B-tree leaf entries:
// 6 bytes, the page number (signed 32-bit) then the record number (unsigned 16-bit), both
// little-endian.  The pages layer reads and writes the bytes only; it does not need the type.
#pragma once

#include <cstdint>

#include "engine/storage/core/byte_coding.h"

namespace sdb {

struct TSDBStoredRecordID {
  static constexpr int32_t kSize = 6;

  static int32_t PageNo(const uint8_t* p) { return LoadLE<int32_t>(p); }
  static uint16_t RecordNo(const uint8_t* p) { return LoadLE<uint16_t>(p + 4); }
  static void Store(uint8_t* p, int32_t page_no, uint16_t record_no) {
    StoreLE<int32_t>(p, page_no);
    StoreLE<uint16_t>(p + 4, record_no);
  }
};

}  // namespace sdb
