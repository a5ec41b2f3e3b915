// TSDBCompressedBlockHeader: the 20-byte header written in front of each compressed block of a
// large field value (little-endian, packed to 4 bytes):
//
//   offset 0   4 bytes  CompSize    signed; compressed bytes that follow the header
//   offset 4   4 bytes  UncompSize  signed; bytes the block holds once decompressed
//   offset 8   4 bytes  Crc32       CRC-32 of the block's uncompressed bytes
//   offset 12  8 bytes  NextOffset  signed; from this header to the next block's header,
//                                   always 20 + CompSize
//
// The struct is the stored form: it is read and written as its 20 bytes.  NextOffset lies
// at offset 12, which is not 8-aligned, so it is kept as bytes behind accessors: no reference
// to a misaligned 64-bit value can be formed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sdb {

struct TSDBCompressedBlockHeader {
  int32_t CompSize = 0;
  int32_t UncompSize = 0;
  uint32_t Crc32 = 0;
  uint8_t next_offset[8] = {};  // NextOffset, little-endian

  int64_t NextOffset() const {
    int64_t v;
    std::memcpy(&v, next_offset, sizeof v);
    return v;
  }
  void SetNextOffset(int64_t v) { std::memcpy(next_offset, &v, sizeof v); }
};

static_assert(sizeof(TSDBCompressedBlockHeader) == 20);
static_assert(std::is_trivially_copyable_v<TSDBCompressedBlockHeader>);
static_assert(offsetof(TSDBCompressedBlockHeader, UncompSize) == 4);
static_assert(offsetof(TSDBCompressedBlockHeader, Crc32) == 8);
static_assert(offsetof(TSDBCompressedBlockHeader, next_offset) == 12);
static_assert(std::endian::native == std::endian::little, "stored form is little-endian");

inline constexpr int kCompressedBlockHeaderSize = 20;

}  // namespace sdb
