// TSDBCompressedBlockHeader: the 20-byte header written in front of each compressed block of a
// large field value (little-endian, packed to 4 bytes):
//
//   offset 0   4 bytes  CompSize    signed; compressed bytes that follow the header
//   offset 4   4 bytes  UncompSize  signed; bytes the block holds once decompressed
//   offset 8   4 bytes  Crc32       CRC-32 of the block's uncompressed bytes
//   offset 12  8 bytes  NextOffset  signed; from this header to the next block's header,
//                                   always 20 + CompSize
//
// The struct mirrors the stored form field by field (the compressed stream loads and stores
// each field little-endian).  NextOffset lies at offset 12, which is not 8-aligned, so it is
// kept as its stored bytes behind accessors: the struct stays 20 bytes, and no reference to a
// misaligned 64-bit value can be formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/storage/core/byte_coding.h"

namespace sdb {

struct TSDBCompressedBlockHeader {
  int32_t CompSize = 0;
  int32_t UncompSize = 0;
  uint32_t Crc32 = 0;
  uint8_t next_offset[8] = {};  // NextOffset, little-endian

  int64_t NextOffset() const { return LoadLE<int64_t>(next_offset); }
  void SetNextOffset(int64_t v) { StoreLE<int64_t>(next_offset, v); }
};

static_assert(sizeof(TSDBCompressedBlockHeader) == 20);
static_assert(std::is_trivially_copyable_v<TSDBCompressedBlockHeader>);
static_assert(offsetof(TSDBCompressedBlockHeader, UncompSize) == 4);
static_assert(offsetof(TSDBCompressedBlockHeader, Crc32) == 8);
static_assert(offsetof(TSDBCompressedBlockHeader, next_offset) == 12);

inline constexpr int kCompressedBlockHeaderSize = 20;

}  // namespace sdb
