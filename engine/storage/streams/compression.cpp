// Buffer compression over zlib, bzip2 and the PPM coder; CRC-32.
#include "engine/storage/streams/compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "engine/storage/streams/ppm_coder.h"

namespace sdb {
namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// The same register eight bytes at a time (slicing by eight): slice k is the table of a byte
// followed by k zero bytes.  The journal checks every page it holds, the encrypted pages
// theirs: a byte at a time that was several per cent of a large commit.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeCrcSlices() {
  std::array<std::array<uint32_t, 256>, 8> slices{};
  slices[0] = kCrcTable;
  for (size_t i = 0; i < 256; ++i)
    for (size_t k = 1; k < 8; ++k)
      slices[k][i] = (slices[k - 1][i] >> 8) ^ slices[0][slices[k - 1][i] & 0xFF];
  return slices;
}
constexpr std::array<std::array<uint32_t, 256>, 8> kCrcSlices = MakeCrcSlices();

constexpr int32_t kMaxBuffer = std::numeric_limits<int32_t>::max();
// First output buffer of a decompression with an expected size.
constexpr int64_t kFirstDecodeCapacity = 64 * 1024;

// New uninitialised buffer, or null when the heap refuses.
TSDBCompressionBuffer NewBuffer(int64_t size) {
  if (size <= 0 || size > kMaxBuffer) return nullptr;
  return TSDBCompressionBuffer(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

// Starting capacity of the zlib and bzip2 compressors: input + 10 % + 12, rounded up to a
// multiple of 256.
int64_t InitialCompressCapacity(int32_t in_size) {
  return (static_cast<int64_t>(in_size) + in_size / 10 + 267) & ~int64_t{255};
}

bool Grow(TSDBCompressionBuffer& buffer, int64_t used, int64_t& capacity, int64_t new_capacity) {
  if (new_capacity > kMaxBuffer) new_capacity = kMaxBuffer;
  if (new_capacity <= capacity) return false;
  TSDBCompressionBuffer bigger = NewBuffer(new_capacity);
  if (!bigger) return false;
  if (used > 0) std::memcpy(bigger.get(), buffer.get(), static_cast<size_t>(used));
  buffer = std::move(bigger);
  capacity = new_capacity;
  return true;
}

// ---- zlib ----

bool ZlibCompress(int level, const uint8_t* in, int32_t in_size, TSDBCompressionBuffer& out,
                  int32_t& out_size) {
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) return false;  // refuses levels above 9
  // deflateBound is exact enough that one pass suffices; the loop only guards it.
  int64_t capacity = std::max<int64_t>(InitialCompressCapacity(in_size),
                                       static_cast<int64_t>(deflateBound(&z, in_size)));
  TSDBCompressionBuffer buffer = NewBuffer(capacity);
  bool ok = buffer != nullptr;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(in_size);
  while (ok) {
    z.next_out = buffer.get() + z.total_out;
    z.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(z.total_out));
    int result = deflate(&z, Z_FINISH);
    if (result == Z_STREAM_END) break;
    if (result < 0 && result != Z_BUF_ERROR)
      ok = false;
    else
      ok = Grow(buffer, static_cast<int64_t>(z.total_out), capacity, capacity + 256);
  }
  int64_t produced = static_cast<int64_t>(z.total_out);
  if (deflateEnd(&z) < 0) ok = false;
  if (!ok || produced <= 0 || produced > kMaxBuffer) return false;
  out = std::move(buffer);
  out_size = static_cast<int32_t>(produced);
  return true;
}

// Inflates into out[0, capacity).  The whole stream must end within that room: output that
// would pass it, truncated or damaged input all fail.
bool ZlibDecompressInto(const uint8_t* in, int32_t in_size, uint8_t* out, int32_t capacity,
                        int32_t& out_size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(in_size);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(capacity);
  int result = inflate(&z, Z_FINISH);
  out_size = static_cast<int32_t>(z.total_out);
  bool ok = result == Z_STREAM_END;
  if (inflateEnd(&z) < 0) ok = false;
  return ok;
}

// ---- bzip2 ----

bool BzipCompress(int block_size, const uint8_t* in, int32_t in_size, TSDBCompressionBuffer& out,
                  int32_t& out_size) {
  bz_stream bz{};
  if (BZ2_bzCompressInit(&bz, block_size, 0, 0) != BZ_OK) return false;  // 1..9 only
  int64_t capacity = std::max<int64_t>(InitialCompressCapacity(in_size),
                                       static_cast<int64_t>(in_size) + in_size / 100 + 600);
  TSDBCompressionBuffer buffer = NewBuffer(capacity);
  bool ok = buffer != nullptr;
  int64_t produced = 0;
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
  bz.avail_in = static_cast<unsigned>(in_size);
  while (ok) {
    bz.next_out = reinterpret_cast<char*>(buffer.get() + produced);
    bz.avail_out = static_cast<unsigned>(capacity - produced);
    unsigned before = bz.avail_out;
    int result = BZ2_bzCompress(&bz, BZ_FINISH);
    produced += before - bz.avail_out;
    if (result == BZ_STREAM_END) break;
    if (result != BZ_FINISH_OK)
      ok = false;
    else
      ok = Grow(buffer, produced, capacity, capacity + 256);
  }
  BZ2_bzCompressEnd(&bz);
  if (!ok || produced <= 0) return false;
  out = std::move(buffer);
  out_size = static_cast<int32_t>(produced);
  return true;
}

bool BzipDecompressInto(const uint8_t* in, int32_t in_size, uint8_t* out, int32_t capacity,
                        int32_t& out_size) {
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return false;
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
  bz.avail_in = static_cast<unsigned>(in_size);
  bz.next_out = reinterpret_cast<char*>(out);
  bz.avail_out = static_cast<unsigned>(capacity);
  bool ok = false;
  for (;;) {
    unsigned in_before = bz.avail_in;
    unsigned out_before = bz.avail_out;
    int result = BZ2_bzDecompress(&bz);
    if (result == BZ_STREAM_END) {
      ok = true;
      break;
    }
    // No progress means the input ended early or the output is full: both fail.
    if (result != BZ_OK || (bz.avail_in == in_before && bz.avail_out == out_before)) break;
  }
  out_size = static_cast<int32_t>(capacity - static_cast<int32_t>(bz.avail_out));
  BZ2_bzDecompressEnd(&bz);
  return ok;
}

// Decompression without a known size: the output doubles until the stream ends, at most to
// 2^31 - 1 bytes.
bool DecompressGrowing(TSDBCompressionAlgorithm algorithm, const uint8_t* in, int32_t in_size,
                       TSDBCompressionBuffer& out, int32_t& out_size) {
  int64_t capacity = ((static_cast<int64_t>(in_size) + 255) & ~int64_t{255}) * 4;
  for (;;) {
    TSDBCompressionBuffer buffer = NewBuffer(capacity);
    if (!buffer) return false;
    int32_t produced = 0;
    bool ok = algorithm == kCompAlgZlib
                  ? ZlibDecompressInto(in, in_size, buffer.get(), static_cast<int32_t>(capacity),
                                       produced)
                  : BzipDecompressInto(in, in_size, buffer.get(), static_cast<int32_t>(capacity),
                                       produced);
    if (ok) {
      out = std::move(buffer);
      out_size = produced;
      return produced > 0;
    }
    // Only a full output is worth another try; anything else is damaged input.
    if (produced < capacity || capacity >= kMaxBuffer) return false;
    capacity = std::min<int64_t>(capacity * 2, kMaxBuffer);
  }
}

}  // namespace

uint32_t CRC32(uint32_t start, const void* buffer, int64_t length) {
  if (buffer == nullptr || length <= 0) return start;
  const auto* p = static_cast<const uint8_t*>(buffer);
  uint32_t crc = start;
  const auto& t = kCrcSlices;
  for (; length >= 8; p += 8, length -= 8) {
    const uint32_t low =
        crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (int64_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kCrcTable[(crc ^ p[i]) & 0xFF];
  return crc;
}

TSDBCompressionAlgorithm GetCompressionAlgorithmByName(std::string_view name) {
  static constexpr std::string_view kNames[] = {"NONE", "ZLIB", "BZIP", "PPM"};
  for (uint8_t i = 0; i < 4; ++i) {
    const std::string_view candidate = kNames[i];
    if (candidate.size() != name.size()) continue;
    bool equal = true;
    for (size_t k = 0; k < name.size() && equal; ++k) {
      char c = name[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      equal = c == candidate[k];
    }
    if (equal) return static_cast<TSDBCompressionAlgorithm>(i);
  }
  return kCompAlgNone;
}

bool CompressBuffer(TSDBCompressionAlgorithm algorithm, uint8_t mode, const void* in,
                    int32_t in_size, TSDBCompressionBuffer& out, int32_t& out_size) {
  out.reset();
  out_size = 0;
  if (algorithm == kCompAlgNone || in == nullptr || in_size <= 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(in);
  try {
    switch (algorithm) {
      case kCompAlgZlib:
        return ZlibCompress(mode, bytes, in_size, out, out_size);
      case kCompAlgBzip:
        return BzipCompress(mode, bytes, in_size, out, out_size);
      case kCompAlgPpm: {
        int order = 0;
        int memory_mb = 0;
        if (!PPMModeParameters(mode, order, memory_mb)) return false;
        int64_t capacity = static_cast<int64_t>(in_size) + in_size / 20 + 50;
        TSDBCompressionBuffer buffer = NewBuffer(capacity);
        if (!buffer) return false;
        int32_t produced = PPMCompressBuffer(bytes, in_size, buffer.get(),
                                             static_cast<int32_t>(capacity), order, memory_mb);
        if (produced <= 0) return false;
        out = std::move(buffer);
        out_size = produced;
        return true;
      }
      default:
        return false;
    }
  } catch (...) {
    out.reset();
    out_size = 0;
    return false;
  }
}

namespace {

// One decoding pass into `out`; `out_size` tells what was produced also when the pass fails
// (a full output tells ZLIB and BZIP data that need more room).
bool DecodeInto(TSDBCompressionAlgorithm algorithm, const uint8_t* in, int32_t in_size,
                uint8_t* out, int32_t capacity, int32_t& out_size) {
  out_size = 0;
  try {
    switch (algorithm) {
      case kCompAlgZlib:
        return ZlibDecompressInto(in, in_size, out, capacity, out_size);
      case kCompAlgBzip:
        return BzipDecompressInto(in, in_size, out, capacity, out_size);
      case kCompAlgPpm: {
        PPMCodingStats stats;
        out_size = PPMDecompressBuffer(in, in_size, out, capacity, &stats);
        if (out_size > 0) return true;
        if (stats.output_full) out_size = capacity;
        return false;
      }
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

}  // namespace

bool DecompressBufferInto(TSDBCompressionAlgorithm algorithm, const void* in, int32_t in_size,
                          uint8_t* out, int32_t capacity, int32_t& out_size) {
  out_size = 0;
  if (algorithm == kCompAlgNone || in == nullptr || in_size <= 0 || out == nullptr || capacity <= 0)
    return false;
  const bool ok =
      DecodeInto(algorithm, static_cast<const uint8_t*>(in), in_size, out, capacity, out_size);
  if (!ok) out_size = 0;
  return ok && out_size > 0;
}

bool DecompressBuffer(TSDBCompressionAlgorithm algorithm, const void* in, int32_t in_size,
                      int32_t& out_size, TSDBCompressionBuffer& out) {
  out.reset();
  const int32_t expected = out_size;
  out_size = 0;
  if (algorithm == kCompAlgNone || in == nullptr || in_size <= 0) return false;
  if (algorithm > kCompAlgPpm) return false;
  try {
    if (expected <= 0) {
      if (algorithm == kCompAlgPpm) return false;
      return DecompressGrowing(algorithm, static_cast<const uint8_t*>(in), in_size, out, out_size);
    }
    // The expected size is a claim of the stored form, and a damaged one may ask for up to
    // 2 GB: the output starts modest and doubles only while the data fill it, so memory
    // follows what the input decodes to, never the claim alone.
    int64_t capacity =
        std::min<int64_t>(expected, std::max<int64_t>(kFirstDecodeCapacity, int64_t{in_size} * 4));
    for (;;) {
      TSDBCompressionBuffer buffer = NewBuffer(capacity);
      if (!buffer) return false;
      int32_t produced = 0;
      if (DecodeInto(algorithm, static_cast<const uint8_t*>(in), in_size, buffer.get(),
                     static_cast<int32_t>(capacity), produced) &&
          produced > 0) {
        out = std::move(buffer);
        out_size = produced;
        return true;
      }
      // Only a full output is worth a larger one; anything else is damage.
      if (produced < capacity || capacity >= expected) return false;
      capacity = std::min<int64_t>(capacity * 2, expected);
    }
  } catch (...) {
    out.reset();
    out_size = 0;
    return false;
  }
}

}  // namespace sdb
