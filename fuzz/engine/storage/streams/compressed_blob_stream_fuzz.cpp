// Labels: compression
// A large field value opened from damaged stored bytes, then read, resized, appended to and
// opened again.  The value's stored bytes and the descriptor the record keeps are the input;
// the block size comes from the field definition (trusted metadata), here a small one so that
// short inputs hold many blocks.
//
// Input: algorithm (0-3 after a modulo), mode (1-2), block size selector (0: the mode's
// default, else 16 x selector), repair flag, operation count n (below 24: every block written
// costs a compression), n operations (3 bytes each), the descriptor's block count,
// uncompressed size and start position (8 bytes each), the stored bytes.  A value that reads
// back whole must stay what the operations made of it.
//
// Every block coded costs a model of its own (PPM's takes megabytes, up to 256 MB as a stored
// block claims it), so a value grown in 16-byte blocks, or stored in many blocks, or in
// blocks of large models, passes libFuzzer's time-out under the sanitizers on a legal input.
// Hence the bounds: the operations grow the value to at most kMostBlocks blocks (a stored
// value already longer is not grown); a stored value of more blocks is not tried; the model
// memory a stored PPM block names is held to that of the modes used here (at most 3 MB; the
// blocks are far too short to fill a model, so they decode the same).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/storage/streams/compressed_blob_stream.h"
#include "engine/storage/streams/memory_stream.h"
#include "fuzz/fuzz_util.h"

namespace sdb::fuzz {
namespace {

constexpr int32_t kChunk = 777;  // reads in pieces that straddle blocks
constexpr int64_t kMostBlocks = 8;
constexpr uint32_t kMostModelMB = 3;

// Holds the model memory of each stored PPM block (bits 4-11 of its first coded word: MB - 1)
// to kMostModelMB, walking the blocks from `start` as their headers chain them.
void BoundModelMemory(std::vector<uint8_t>& stored, int64_t start) {
  constexpr int64_t kHeader = TSDBCompressedBLOBStream::kBlockHeaderSize;
  int64_t at = start;
  for (int64_t block = 0; block < kMostBlocks && at >= 0; ++block) {
    if (at + kHeader + 4 > static_cast<int64_t>(stored.size())) return;
    int32_t coded = 0;
    std::memcpy(&coded, &stored[static_cast<size_t>(at)], 4);
    if (coded < 4) return;
    uint8_t* word = &stored[static_cast<size_t>(at + kHeader)];
    uint32_t value = 0;
    std::memcpy(&value, word, 4);
    if (((value >> 4) & 0xFF) > kMostModelMB - 1)
      value = (value & ~(0xFFu << 4)) | ((kMostModelMB - 1) << 4);
    std::memcpy(word, &value, 4);
    at += kHeader + coded;
  }
}

// The whole value, or nothing when reading it raised.
std::optional<std::vector<uint8_t>> ReadAll(TSDBCompressedBLOBStream& blob) {
  std::optional<std::vector<uint8_t>> out;
  Refused([&] {
    std::vector<uint8_t> bytes;
    blob.Seek(0, TSeekOrigin::soBeginning);
    uint8_t chunk[kChunk];
    for (;;) {
      const int32_t n = blob.Read(chunk, kChunk);
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
      if (bytes.size() > (1u << 24)) Finding("large value", "reads without end");
    }
    if (static_cast<int64_t>(bytes.size()) == blob.GetSize()) out = std::move(bytes);
  });
  return out;
}

}  // namespace
}  // namespace sdb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  Input in(data, size);
  TSDBBLOBDescriptor descriptor;
  descriptor.CompAlg = static_cast<TSDBCompressionAlgorithm>(in.Byte() % 4);
  descriptor.CompMode = 1 + in.Byte() % 2;  // low modes: small models, quick runs
  descriptor.BlockSize = 16 * in.Byte();
  const bool repair = (in.Byte() & 1) != 0;
  const std::vector<uint8_t> ops = in.Bytes(3 * size_t{in.Byte() % 24u});
  descriptor.BlockCount = in.Number<int64_t>();
  descriptor.UncompressedSize = in.Number<int64_t>();
  descriptor.StartPosition = in.Number<int64_t>();
  std::vector<uint8_t> stored = in.Rest();
  if (descriptor.CompAlg != kCompAlgNone && descriptor.BlockCount > kMostBlocks &&
      stored.size() > static_cast<size_t>(kMostBlocks * TSDBCompressedBLOBStream::kBlockHeaderSize))
    return 0;
  if (descriptor.CompAlg == kCompAlgPpm) BoundModelMemory(stored, descriptor.StartPosition);

  TSDBMemoryStream stream;
  Fill(stream, stored.data(), stored.size());
  std::optional<TSDBCompressedBLOBStream> blob;
  if (Refused([&] { blob.emplace(stream, repair, false, descriptor); })) return 0;

  std::optional<std::vector<uint8_t>> model = ReadAll(*blob);
  // Without an algorithm there are no blocks to code: no bound.
  const int64_t most = descriptor.CompAlg == kCompAlgNone
                           ? INT64_MAX / 2
                           : std::max(blob->GetSize(), kMostBlocks * blob->Descriptor().BlockSize);
  for (size_t i = 0; i + 2 < ops.size(); i += 3) {
    const uint8_t op = ops[i];
    const int32_t amount = ops[i + 1] | (ops[i + 2] << 8);
    const bool failed = Refused([&] {
      switch (op % 4) {
        case 0: {  // append `amount` bytes (or write beyond the end, leaving zeros)
          const int64_t at = blob->GetSize() + (op & 4 ? amount % 300 : 0);
          if (at >= most) break;
          std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(amount % 5000, most - at)),
                                     op);
          blob->Seek(at, TSeekOrigin::soBeginning);
          if (!bytes.empty()) blob->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
          if (model) {
            model->resize(static_cast<size_t>(at), 0);
            model->insert(model->end(), bytes.begin(), bytes.end());
          }
          break;
        }
        case 1: {  // cut or grow by a little
          const int64_t target = std::min(
              blob->GetSize() + (op & 4 ? amount % 3000 : -(amount % 3000)),
              std::max(blob->GetSize(), most));
          blob->SetSize(target);
          if (model) model->resize(static_cast<size_t>(target < 0 ? 0 : target), 0);
          break;
        }
        case 2: {  // read a piece from anywhere
          uint8_t piece[64];
          blob->Seek(amount, op & 4 ? TSeekOrigin::soEnd : TSeekOrigin::soBeginning);
          blob->Read(piece, sizeof piece);
          break;
        }
        default:
          blob->Seek(-amount, TSeekOrigin::soCurrent);
          break;
      }
    });
    if (failed) model.reset();  // what a failed step leaves is not modelled
  }

  // The value as stored now, opened again from its descriptor (in the same mode: a value
  // opened in repair mode may start beyond its stream, which only repair mode accepts).
  if (!model) return 0;
  const TSDBBLOBDescriptor now = blob->Descriptor();
  if (blob->GetSize() != static_cast<int64_t>(model->size()))
    Finding("large value", "size differs from the bytes written");
  blob.reset();
  std::optional<TSDBCompressedBLOBStream> reopened;
  try {
    reopened.emplace(stream, repair, false, now);
  } catch (const std::exception& e) {
    Finding("large value: a value written whole cannot be opened again", e.what());
  }
  std::optional<std::vector<uint8_t>> again = ReadAll(*reopened);
  if (!again || *again != *model) Finding("large value", "reopened value differs");
  return 0;
}
