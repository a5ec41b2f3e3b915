// Labels: compression
// One compressed block of each kind (ZLIB, BZIP, PPM) decoded from damaged or hostile bytes.
// Input: the algorithm byte (1 to 3 after a modulo), the claimed uncompressed size (4 bytes,
// any value: a tiny input may claim gigabytes), then the compressed bytes.  Whatever decodes
// is within the claim, and memory follows what the bytes decode to, not the claim.  Bytes
// that are compressed and decoded again come back unchanged.
//
// A few bytes of BZIP or PPM can legitimately decode to hundreds of megabytes (a long run of
// one byte), so for them the claim is held to 64 MB, above every block the engine decodes;
// ZLIB, whose output per input byte is bounded, is tried with any claim.
#include <cstdint>
#include <cstring>

#include "engine/storage/streams/compression.h"
#include "fuzz/fuzz_util.h"

constexpr int32_t kLargestBombClaim = 64 << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  Input in(data, size);
  const uint8_t algorithm = static_cast<uint8_t>(1 + in.Byte() % 3);
  int32_t claimed = in.Number<int32_t>();
  if (algorithm != kCompAlgZlib && claimed > kLargestBombClaim) claimed = kLargestBombClaim;
  const std::vector<uint8_t> packed = in.Rest();
  const int32_t packed_size = static_cast<int32_t>(packed.size());

  int32_t out_size = claimed;
  TSDBCompressionBuffer out;
  const bool decoded =
      DecompressBuffer(algorithm, packed.empty() ? nullptr : packed.data(), packed_size, out_size, out);
  if (decoded && (out_size <= 0 || (claimed > 0 && out_size > claimed)))
    Finding("compressed block", "decoded more than claimed");

  // Into a caller's buffer of a modest size, as the large-value stream decodes its blocks.
  const int32_t capacity = claimed > 0 && claimed < (1 << 16) ? claimed : 1 << 16;
  std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
  int32_t produced = 0;
  if (DecompressBufferInto(algorithm, packed.empty() ? nullptr : packed.data(), packed_size,
                           buffer.data(), capacity, produced) &&
      (produced <= 0 || produced > capacity))
    Finding("compressed block", "decoded beyond the caller's buffer");

  // The input's bytes as data: compressed at a mode the input picks and decoded back.
  if (!packed.empty() && packed.size() <= (1 << 14)) {
    const uint8_t mode = static_cast<uint8_t>(1 + (claimed & 0xFF) % 9);
    TSDBCompressionBuffer compressed;
    int32_t compressed_size = 0;
    if (!CompressBuffer(algorithm, mode, packed.data(), packed_size, compressed, compressed_size))
      Finding("compressed block", "cannot compress");
    int32_t back_size = packed_size;
    TSDBCompressionBuffer back;
    if (!DecompressBuffer(algorithm, compressed.get(), compressed_size, back_size, back) ||
        back_size != packed_size || std::memcmp(back.get(), packed.data(), packed.size()) != 0)
      Finding("compressed block", "round trip differs");
  }
  return 0;
}
