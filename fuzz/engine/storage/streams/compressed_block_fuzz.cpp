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
//
// A PPM model takes the memory its header word names (up to 256 MB; 100 MB at modes 8 and 9),
// and under the sanitizers setting up such a model costs most of a second: the target would
// run a few inputs a second.  So the model memory of the bytes decoded is held to 3 MB (the
// inputs are far too short to fill a model), and the round trip of PPM codes with a model of
// at most 3 MB at any order 1..16 instead of going through the modes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/streams/compression.h"
#include "engine/storage/streams/ppm_coder.h"
#include "fuzz/fuzz_util.h"

constexpr int32_t kLargestBombClaim = 64 << 20;
constexpr uint32_t kMostModelMB = 3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  Input in(data, size);
  const auto algorithm = static_cast<TSDBCompressionAlgorithm>(1 + in.Byte() % 3);
  int32_t claimed = in.Number<int32_t>();
  if (algorithm != kCompAlgZlib && claimed > kLargestBombClaim) claimed = kLargestBombClaim;
  std::vector<uint8_t> packed = in.Rest();
  if (algorithm == kCompAlgPpm && packed.size() >= 4 &&
      static_cast<uint32_t>((packed[0] >> 4) | ((packed[1] & 0x0F) << 4)) > kMostModelMB - 1) {
    // Bits 4-11 of the little-endian header word: model memory in MB - 1.
    packed[0] = static_cast<uint8_t>((packed[0] & 0x0F) | ((kMostModelMB - 1) << 4));
    packed[1] = static_cast<uint8_t>(packed[1] & 0xF0);
  }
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
    std::vector<uint8_t> ppm;
    const uint8_t* coded = nullptr;
    int32_t compressed_size = 0;
    if (algorithm == kCompAlgPpm) {
      ppm.resize(2 * packed.size() + 1024);
      compressed_size = PPMCompressBuffer(
          packed.data(), packed_size, ppm.data(), static_cast<int32_t>(ppm.size()),
          1 + (claimed & 0xFF) % 16, 1 + static_cast<int>(((claimed >> 8) & 0xFF) % kMostModelMB));
      if (compressed_size <= 0) Finding("compressed block", "cannot compress");
      coded = ppm.data();
    } else {
      if (!CompressBuffer(algorithm, mode, packed.data(), packed_size, compressed,
                          compressed_size))
        Finding("compressed block", "cannot compress");
      coded = compressed.get();
    }
    int32_t back_size = packed_size;
    TSDBCompressionBuffer back;
    if (!DecompressBuffer(algorithm, coded, compressed_size, back_size, back) ||
        back_size != packed_size || std::memcmp(back.get(), packed.data(), packed.size()) != 0)
      Finding("compressed block", "round trip differs");
  }
  return 0;
}
