// TSDBRecordID: where a record lives — 6 bytes, a signed 32-bit page number and an unsigned
// 16-bit record number, stored little-endian in that order (leaf entries of record indexes).
#pragma once

#include <cstdint>

#include "engine/storage/pages/byte_order.h"

namespace sdb {

struct TSDBRecordID {
  int32_t PageNo = -1;
  uint16_t RecordNo = 0;

  static constexpr int kStoredSize = 6;

  static TSDBRecordID Load(const uint8_t* p) {
    return TSDBRecordID{LoadLE<int32_t>(p), LoadLE<uint16_t>(p + 4)};
  }
  void Store(uint8_t* p) const {
    StoreLE<int32_t>(p, PageNo);
    StoreLE<uint16_t>(p + 4, RecordNo);
  }
  friend bool operator==(const TSDBRecordID&, const TSDBRecordID&) = default;
};

}  // namespace sdb
