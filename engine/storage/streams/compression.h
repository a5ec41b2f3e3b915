// Buffer compression of the engine: CRC-32, the algorithm names, and the two buffer-to-buffer
// entry points CompressBuffer and DecompressBuffer over zlib, bzip2 and the engine's PPM coder.
//
// Large field values and table metadata are stored through these routines.  They never raise:
// every failure (bad mode, library error, damaged or truncated input, output that would not
// fit) answers false and leaves no output buffer.
//
// Thread safety: every call is self-contained (the PPM coder builds its model per call), so
// any number of threads may compress and decompress at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace sdb {

// Compression algorithm numbers as stored in BLOB descriptors (`CompAlg`), field definitions
// and internal file headers.  The enumerators are visible in the namespace (kCompAlgZlib) but
// convert to no number; a stored byte outside them is kept as it is and refused where used.
enum class TSDBCompressionAlgorithm : uint8_t {
  kCompAlgNone = 0,
  kCompAlgZlib = 1,
  kCompAlgBzip = 2,
  kCompAlgPpm = 3,
};
using enum TSDBCompressionAlgorithm;

// Buffer handed out by CompressBuffer/DecompressBuffer; the caller owns it.
using TSDBCompressionBuffer = std::unique_ptr<uint8_t[]>;

// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320) without the initial and final
// complement: every byte does crc = (crc >> 8) ^ table[(crc ^ byte) & 255].  A null buffer or
// length <= 0 returns `start`.  With start 0, "abc" gives 0xCA6598D0.
uint32_t CRC32(uint32_t start, const void* buffer, int64_t length);

// "NONE" 0, "ZLIB" 1, "BZIP" 2, "PPM" 3, compared without case; any other text gives 0.
TSDBCompressionAlgorithm GetCompressionAlgorithmByName(std::string_view name);

// Compresses `in_size` bytes of `in` with `algorithm` at `mode` (0-9):
//   ZLIB: deflate level = mode;  BZIP: block size mode x 100k (mode 0 fails);
//   PPM: model order and memory of the mode (1-9, see ppm_coder.h).
// On success `out` holds `out_size` (> 0) bytes and true is returned.  Algorithm 0, an unknown
// algorithm, an empty input or any failure return false with `out` empty and `out_size` 0.
bool CompressBuffer(TSDBCompressionAlgorithm algorithm, uint8_t mode, const void* in,
                    int32_t in_size, TSDBCompressionBuffer& out, int32_t& out_size);

// Decompresses `in` into a new buffer.  On entry `out_size` is the expected uncompressed
// size; the decoder never produces more than that (input that would decode to more fails).
// The expected size is a claim of stored data and may be damaged: the buffer grows with what
// the input actually decodes to, so a few bytes that claim gigabytes take no gigabytes.
// On success `out` holds `out_size` (> 0, possibly less than expected: the caller compares)
// bytes.  A non-positive expected size lets ZLIB and BZIP grow the output up to 2^31 - 1
// bytes; PPM then fails.  Damaged or truncated input fails.
bool DecompressBuffer(TSDBCompressionAlgorithm algorithm, const void* in, int32_t in_size,
                      int32_t& out_size, TSDBCompressionBuffer& out);

// As DecompressBuffer, but into `out` of `capacity` bytes provided by the caller (no
// allocation for the output).  `out_size` receives the bytes produced.
bool DecompressBufferInto(TSDBCompressionAlgorithm algorithm, const void* in, int32_t in_size,
                          uint8_t* out, int32_t capacity, int32_t& out_size);

}  // namespace sdb
