// TSDBCompressedBLOBStream: the stream through which every large field value is read and
// written, storing it as a sequence of independently compressed blocks in an underlying
// stream that the owner of the value keeps.
//
// Stored form with an algorithm (ZLIB, BZIP, PPM), from Descriptor.StartPosition on: the
// blocks one after the other, each a 20-byte header followed by CompSize compressed bytes.
// Block i holds the uncompressed bytes [i * BlockSize, (i + 1) * BlockSize); every block but
// the last is full.
//
//   block header (little-endian, 20 bytes)
//   offset 0   4  CompSize    signed; compressed bytes after the header
//   offset 4   4  UncompSize  signed; bytes of the block once decompressed
//   offset 8   4  Crc32       CRC32(0, uncompressed bytes)
//   offset 12  8  NextOffset  signed; from this header to the next: always 20 + CompSize
//
// With "NONE" the stored form is the raw bytes from StartPosition on, without headers.
//
// Appending only: with an algorithm a write is accepted at the end of the value (or beyond
// it: the gap becomes zero bytes); a write before the end writes nothing and returns 0, so
// callers must use WriteBuffer (which raises on a short write) or write from the end.  An
// append re-compresses only the last, partial block; a read decompresses only the blocks it
// touches; the last block decoded is kept, so reading a block in small pieces decodes it once.
//
// Errors (ESDBException): the constructor's (below); Err::kBlobCompressFailed,
// kBlobBlockReadShort and kBlobDecompressFailed / kBlobDecompressSize / kBlobDecompressCrc when
// a block cannot be compressed or read back (undecodable, wrong length, wrong CRC: such a block
// is never delivered); Err::kBlobReadFailed reading; the Err::kBlobExtend..., kBlobTruncate...
// and kBlobWrite... codes writing, extending and truncating.
//
// Ownership: the underlying stream is borrowed and must outlive this object; the block header
// table is owned.  Used by the one session that opened the value.
#pragma once

#include <cstdint>

#include "engine/storage/core/compressed_stream_block_headers_array.h"
#include "engine/storage/core/error_codes.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/streams/compression.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

class TSDBFieldDef;

// Stored by the owner of a value beside the underlying stream's bytes.  Stored form (32 bytes,
// little-endian), written and read with StoreTo / LoadFrom:
//   offset 0   4  BlockSize         uncompressed bytes per block (0: the mode's default)
//   offset 4   8  BlockCount        blocks stored
//   offset 12  8  UncompressedSize  length of the value
//   offset 20  8  StartPosition     first block (or raw byte) in the underlying stream
//   offset 28  1  CompAlg           algorithm 0-3
//   offset 29  1  CompMode          mode 0-9
//   offset 30  2  reserved          written as zero, not read
// The in-memory struct is naturally aligned (its 64-bit fields are not at 8-byte offsets in
// the stored form), so it is never copied as raw bytes.
struct TSDBBLOBDescriptor {
  static constexpr int kStoredSize = 32;

  int32_t BlockSize = 0;
  int64_t BlockCount = 0;
  int64_t UncompressedSize = 0;
  int64_t StartPosition = 0;
  TSDBCompressionAlgorithm CompAlg = kCompAlgNone;
  uint8_t CompMode = 0;

  void StoreTo(uint8_t* out) const;
  static TSDBBLOBDescriptor LoadFrom(const uint8_t* in);
  // The descriptor of a new value of large field `field`: its block size and compression, the
  // rest 0.  A field without block size raises `block_size_zero` (each engine names its own).
  static TSDBBLOBDescriptor ForField(const TSDBFieldDef& field, Err block_size_zero);
  bool operator==(const TSDBBLOBDescriptor&) const = default;
};

class TSDBCompressedBLOBStream : public TSDBStream {
 public:
  static constexpr int kBlockHeaderSize = 20;

  // Default uncompressed block size of a new value: mode 0 102400; 1-3 524288;
  // 4-6 1048576; 7 and above 1572864.
  static int32_t DefaultBlockSize(uint8_t mode);

  // Opens the value described by `descriptor` in `stream` (a new, empty value when `is_new`).
  // With an algorithm the block headers are read at once.  `repair_mode` opens a stored form
  // that ends inside its block sequence as the shorter value of its complete blocks (a block
  // whose header or compressed bytes are cut, or whose sizes are impossible, ends the value),
  // and skips the length check of an uncompressed value.
  // Outside `repair_mode` a damaged stored form is refused, never trusted: raises
  // Err::kBlobSeekStart when `stream` cannot be positioned at StartPosition (or it lies before
  // the stream's beginning or beyond its end, in any mode), Err::kBlobRawSeekStart /
  // kBlobHeadersPosition when the position is lost, Err::kBlobRawTooShort (NONE: a negative
  // length, or fewer bytes than it) or Err::kBlobHeaderTooShort (blocks) when the stored form
  // is too short, Err::kBlobDecompressFailed when a block header's sizes are not a block's
  // (CompSize or UncompSize 0 or below, UncompSize above BlockSize), Err::kBlobNextOffset when a
  // block's NextOffset is not 20 + CompSize or leads beyond the stream.
  TSDBCompressedBLOBStream(TStream& stream, bool repair_mode, bool is_new,
                           const TSDBBLOBDescriptor& descriptor);
  ~TSDBCompressedBLOBStream() override;

  // The descriptor, kept current (BlockSize, BlockCount, UncompressedSize): the owner stores
  // it after writing.
  const TSDBBLOBDescriptor& Descriptor() const { return descriptor_; }
  // Bytes of the underlying stream (the owner stores that many).
  int64_t GetStreamSize() { return stream_.Size(); }
  int64_t UncompressedSize() const { return uncompressed_size_; }
  // Sum of the blocks' CompSize (UncompressedSize with NONE or an empty value).
  int64_t CompressedSize() const { return compressed_size_; }
  bool RepairMode() const { return repair_mode_; }
  int64_t BlockCount() const { return headers_.Count(); }

  // The block table: header i and the position of that header in the underlying stream.
  const TSDBCompressedStreamBlockHeadersArray& HeadersArray() const { return headers_; }
  // REQUIRES: 0 <= i < BlockCount().
  const TSDBCompressedBlockHeader& Headers(int64_t i) const { return headers_.Headers(i); }
  int64_t Positions(int64_t i) const { return headers_.Positions(i); }

  // The value's length.
  int64_t GetSize() override { return uncompressed_size_; }
  // Grows the value with zero bytes or cuts it (re-compressing the new last block); a position
  // beyond the new size is lowered to it.  Negative sizes count as 0.  Cutting a value whose block
  // headers claim more bytes than a block holds raises Err::kBlobDecompressFailed.
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  // See the class comment: 0 (nothing written) before the end of a compressed value.
  int32_t Write(const void* buffer, int32_t count) override;
  // With an algorithm only records the position (a negative one becomes 0).  A position
  // beyond the 64-bit range stays at its end.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  void LoadBlockHeaders();
  // Decompresses block `index` into decoded_ (unless it is there already) and checks length
  // and CRC; returns its length.
  int32_t ReadBlock(int64_t index);
  // Fills `header` (UncompSize, Crc32, CompSize) and packed_ for `count` bytes;
  // Err::kBlobCompressFailed when the bytes cannot be compressed.
  void CompressBlock(const uint8_t* data, int32_t count, TSDBCompressedBlockHeader& header);
  // Compresses and writes block `index` at its recorded position.
  void WriteBlock(int64_t index, const uint8_t* data, int32_t count);
  void ExtendToPosition();
  void ExtendWithZeros(int64_t new_size);
  void Truncate(int64_t new_size);
  // Sizes and descriptor from the block table (also after a failed write).
  void RecountFromBlocks();
  void RecomputeCompressedSize();
  // NONE: the underlying stream's position less StartPosition (which is never negative); a
  // position the stream holds far before its start stays at the 64-bit limit.
  int64_t PositionInValue();
  // Position just behind block i (where block i + 1 starts).
  int64_t BlockEnd(int64_t i) const {
    return headers_.Positions(i) + headers_.Headers(i).NextOffset();
  }
  void EnsureScratch(MemBlock& block, int32_t& capacity, int32_t needed);

  TStream& stream_;
  TSDBBLOBDescriptor descriptor_;
  bool repair_mode_;
  TSDBCompressedStreamBlockHeadersArray headers_;  // one entry per block
  int64_t uncompressed_size_ = 0;
  int64_t compressed_size_ = 0;
  int64_t position_ = 0;
  int64_t current_block_ = 0;
  TSDBCompressionAlgorithm comp_alg_;
  uint8_t comp_mode_;
  int32_t block_size_ = 0;  // descriptor's block size with an algorithm

  // Scratch buffers reused across blocks (engine memory-manager blocks).
  MemBlock compressed_;  // compressed bytes read from the stream
  int32_t compressed_capacity_ = 0;
  MemBlock decoded_;  // one decompressed block
  int32_t decoded_capacity_ = 0;
  int64_t cached_block_ = -1;  // block whose checked bytes decoded_ holds, -1 for none
  int32_t cached_length_ = 0;
  TSDBCompressionBuffer packed_;  // output of the last CompressBlock
  int32_t packed_size_ = 0;
};

}  // namespace sdb
