// Compressed large-value stream.
#include "engine/storage/streams/compressed_blob_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {
namespace {

// Presents a stored value as a seekable stream, either raw or as a chain of compressed blocks,
// each behind a 20-byte header. For a compressed value the constructor walks that chain into
// headers_, and later calls find blocks through it. Read decodes one block at a time into decoded_
// and remembers which one it holds. Write appends at the end, and SetSize grows with zeros or cuts
// through Truncate; both keep the counts in descriptor_ in step. Raw values pass through to the
// underlying stream, shifted by StartPosition.
constexpr const char* kCannotSetPosition =
    "Cannot set stream position to %d. Position = %d, Size = %d";
constexpr const char* kStreamTooSmall = "Stream size = %d too small. Should be at least = %d";
constexpr const char* kCannotWrite =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
constexpr const char* kInvalidStreamSize = "Invalid stream size = %d. Should be = %d";

// A block header's 20 stored bytes (compressed_block_header.h).
void StoreHeader(const TSDBCompressedBlockHeader& h, uint8_t* out) {
  // The offsets 0, 4, 8 and 12 are the stored format and must match LoadHeader; fields are written
  // one by one so struct padding does not matter.
  StoreLE<int32_t>(out, h.CompSize);
  StoreLE<int32_t>(out + 4, h.UncompSize);
  StoreLE<uint32_t>(out + 8, h.Crc32);
  StoreLE<int64_t>(out + 12, h.NextOffset());
}
// Mirrors StoreHeader and checks nothing; LoadBlockHeaders judges whether the values are
// plausible.
TSDBCompressedBlockHeader LoadHeader(const uint8_t* in) {
  TSDBCompressedBlockHeader h;
  h.CompSize = LoadLE<int32_t>(in);
  h.UncompSize = LoadLE<int32_t>(in + 4);
  h.Crc32 = LoadLE<uint32_t>(in + 8);
  h.SetNextOffset(LoadLE<int64_t>(in + 12));
  return h;
}

// a + b, held at the ends of the 64-bit range instead of overflowing.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // An overflow needs both operands to have the same sign, so the sign of b alone tells which end
  // was passed.
  return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

}  // namespace

// Fills 32 bytes: 4 + 8 + 8 + 8 for the numbers, one each for algorithm and mode, and two zero
// bytes that LoadFrom ignores.
void TSDBBLOBDescriptor::StoreTo(uint8_t* out) const {
  StoreLE<int32_t>(out, BlockSize);
  StoreLE<int64_t>(out + 4, BlockCount);
  StoreLE<int64_t>(out + 12, UncompressedSize);
  StoreLE<int64_t>(out + 20, StartPosition);
  out[28] = static_cast<uint8_t>(CompAlg);
  out[29] = CompMode;
  out[30] = out[31] = 0;
}

// The caller chooses the error code for a zero block size. Count, length and start are not taken
// from the field and keep the descriptor's initial values.
TSDBBLOBDescriptor TSDBBLOBDescriptor::ForField(const TSDBFieldDef& field, Err block_size_zero) {
  if (field.BlobBlockSize == 0) SdbRaise(block_size_zero, "Stream block size = 0 is not allowed");
  TSDBBLOBDescriptor descriptor;
  descriptor.BlockSize = field.BlobBlockSize;
  descriptor.CompAlg = field.BlobCompressionAlgorithm;
  descriptor.CompMode = field.BlobCompressionMode;
  return descriptor;
}

// Takes the bytes without range checks. The constructor deals with a start outside the stream and
// a block size of 0 or below, and LoadBlockHeaders with a block count that the stream does not
// bear out.
TSDBBLOBDescriptor TSDBBLOBDescriptor::LoadFrom(const uint8_t* in) {
  TSDBBLOBDescriptor d;
  d.BlockSize = LoadLE<int32_t>(in);
  d.BlockCount = LoadLE<int64_t>(in + 4);
  d.UncompressedSize = LoadLE<int64_t>(in + 12);
  d.StartPosition = LoadLE<int64_t>(in + 20);
  d.CompAlg = static_cast<TSDBCompressionAlgorithm>(in[28]);
  d.CompMode = in[29];
  return d;
}

int32_t TSDBCompressedBLOBStream::DefaultBlockSize(uint8_t mode) {
  if (mode == 0) return 102400;
  if (mode <= 3) return 524288;
  if (mode <= 6) return 1048576;
  return 1572864;
}

TSDBCompressedBLOBStream::TSDBCompressedBLOBStream(TStream& stream, bool repair_mode, bool is_new,
                                                   const TSDBBLOBDescriptor& descriptor)
    : stream_(stream),
      descriptor_(descriptor),
      repair_mode_(repair_mode),
      comp_alg_(descriptor.CompAlg),
      comp_mode_(descriptor.CompMode) {
  // A value starts within its stream (at its end when new): a damaged descriptor's start
  // before the beginning or beyond the end would only be found (or not) by the stream it is
  // tried on, and an append there would write its block far beyond the stored bytes.
  if (descriptor_.StartPosition < 0 || descriptor_.StartPosition > stream_.Size())
    SdbRaiseFmt(Err::kBlobSeekStart, kCannotSetPosition,
                {descriptor_.StartPosition, stream_.Position(), stream_.Size()});
  // LoadBlockHeaders refuses to run unless the stream stands exactly at the start of the value.
  SeekStreamChecked(stream_, Err::kBlobSeekStart, descriptor_.StartPosition);
  if (comp_alg_ != kCompAlgNone) {
    // A block size of 0 (new value) or below (a damaged descriptor) takes the mode's default:
    // every offset computation divides by it.
    if (is_new || descriptor_.BlockSize <= 0) {
      if (descriptor_.BlockSize <= 0) descriptor_.BlockSize = DefaultBlockSize(comp_mode_);
      // With a count of 0 the header walk below reads nothing, whatever count the descriptor
      // brought along.
      if (is_new) descriptor_.BlockCount = 0;
    }
    block_size_ = descriptor_.BlockSize;
    SetBlockSize(block_size_);
    LoadBlockHeaders();
    current_block_ = 0;
    position_ = 0;
  } else {
    // The inherited copy chunk keeps its default when the descriptor has none.
    if (descriptor_.BlockSize > 0) SetBlockSize(descriptor_.BlockSize);
    SeekStreamChecked(stream_, Err::kBlobRawSeekStart, descriptor_.StartPosition);
    if (is_new) {
      uncompressed_size_ = compressed_size_ = 0;
    } else {
      // A raw value has no headers to add up, so its length comes from the descriptor and both
      // sizes are the same.
      uncompressed_size_ = compressed_size_ = descriptor_.UncompressedSize;
      const int64_t size = stream_.Size();
      // Both the start and the stream's size are at least 0 here, so their difference
      // cannot overflow; the sum in the message saturates.  A negative length is no length.
      if (!repair_mode_ &&
          (uncompressed_size_ < 0 || size - descriptor_.StartPosition < uncompressed_size_))
        SdbRaiseFmt(Err::kBlobRawTooShort, kStreamTooSmall,
                    {size, SaturatingAdd(descriptor_.StartPosition, uncompressed_size_)});
      if (uncompressed_size_ < 0) {  // repair mode: no length is an empty value
        uncompressed_size_ = compressed_size_ = 0;
        descriptor_.UncompressedSize = 0;
      }
    }
  }
}

TSDBCompressedBLOBStream::~TSDBCompressedBLOBStream() = default;

// Turns the underlying position into an offset within the value. The constructor has refused a
// negative start, so negating it cannot overflow.
int64_t TSDBCompressedBLOBStream::PositionInValue() {
  return SaturatingAdd(stream_.Position(), -descriptor_.StartPosition);
}

// Rebuilds headers_ and both sizes by following the chain from the start of the value. Normal mode
// raises on the first implausible header, while repair mode keeps the blocks before it.
void TSDBCompressedBLOBStream::LoadBlockHeaders() {
  if (stream_.Position() != descriptor_.StartPosition)
    SdbRaiseFmt(Err::kBlobHeadersPosition, kCannotSetPosition,
                {descriptor_.StartPosition, stream_.Position(), stream_.Size()});
  headers_.SetSize(0);
  cached_block_ = -1;
  uncompressed_size_ = 0;
  compressed_size_ = 0;
  const int64_t stream_size = stream_.Size();
  for (int64_t i = 0; i < descriptor_.BlockCount; ++i) {
    const int64_t position = stream_.Position();
    uint8_t raw[kBlockHeaderSize];
    // Compared by subtraction so that no sum can overflow. When this is false nothing is read and
    // sizes_fit is false as well.
    const bool header_fits = stream_size - position >= kBlockHeaderSize;
    TSDBCompressedBlockHeader header;
    if (header_fits) {
      ReadStreamChecked(raw, kBlockHeaderSize, stream_, Err::kBlobHeaderTooShort);
      header = LoadHeader(raw);
    }
    // Only headers a writer produces are taken: sizes within a block, and the next header
    // right behind this block's compressed bytes, inside the stream.  Anything else is
    // damage; trusted, it would make a resize pad gigabytes of zeros or an append write far
    // beyond the value.  (`position` is not negative here: the header was read there, and
    // CompSize is checked before the sums, so none of them can overflow.)
    const bool sizes_fit = header_fits && header.CompSize > 0 && header.UncompSize > 0 &&
                           header.UncompSize <= block_size_;
    // Counted from the start of this block's header: with a CompSize of 100 the only accepted
    // value is 120.
    const int64_t offset = header.NextOffset();
    const bool chained = sizes_fit && offset == kBlockHeaderSize + int64_t{header.CompSize} &&
                         offset <= stream_size - position;
    if (repair_mode_) {
      // Keep only blocks whose header and compressed bytes are all there and plausible.
      if (!chained) {
        // Drops block i and all behind it, since the next header can be found only through this
        // one. Damage at i = 2 leaves blocks 0 and 1.
        descriptor_.BlockCount = i;
        break;
      }
    } else if (!header_fits) {
      SdbRaiseFmt(Err::kBlobHeaderTooShort, kStreamTooSmall, {stream_size, position + kBlockHeaderSize});
    } else if (!sizes_fit) {
      SdbRaiseFmt(Err::kBlobDecompressFailed,
                  "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                  {static_cast<int>(comp_alg_), header.CompSize, header.UncompSize});
    } else if (!chained) {
      SdbRaiseFmt(Err::kBlobNextOffset, kCannotSetPosition,
                  {SaturatingAdd(position, offset), position + kBlockHeaderSize, stream_size});
    }
    // Within the stream, because chained has bounded offset by the bytes left. After the last
    // block it may equal the stream size.
    const int64_t next = position + offset;
    // In compressed mode the length is the sum of the header sizes, not the descriptor's
    // UncompressedSize.
    uncompressed_size_ += header.UncompSize;
    compressed_size_ += header.CompSize;
    headers_.Append(header, position);
    stream_.SetPosition(next);
    if (stream_.Position() != next)
      SdbRaiseFmt(Err::kBlobNextOffset, kCannotSetPosition,
                  {next, stream_.Position(), stream_.Size()});
  }
}

// Grows the buffer when it is too small and does not shrink it. Old contents are not carried over,
// so the caller has to fill the buffer again.
void TSDBCompressedBLOBStream::EnsureScratch(MemBlock& block, int32_t& capacity, int32_t needed) {
  if (capacity >= needed) return;
  block.Reset();
  block = MemBlock(needed);
  capacity = needed;
}

// Leaves the decoded bytes of one block in decoded_ and returns their number. Length and checksum
// are both verified before the block counts as cached; any mismatch raises.
int32_t TSDBCompressedBLOBStream::ReadBlock(int64_t index) {
  const TSDBCompressedBlockHeader& h = headers_.Headers(index);
  // A header that no writer produces (sizes out of range) is damage: it is never decoded
  // into a buffer it does not fit.
  if (h.CompSize <= 0 || h.UncompSize <= 0 || h.UncompSize > block_size_)
    SdbRaiseFmt(Err::kBlobDecompressFailed,
                "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                {static_cast<int>(comp_alg_), h.CompSize, h.UncompSize});
  if (index == cached_block_) return cached_length_;
  // Cleared before decoded_ is touched, so a failure further down cannot leave a half-written
  // buffer marked as a valid block.
  cached_block_ = -1;
  // Bytes the stream does not have are a short read, found before anything is allocated for
  // them (a damaged CompSize could ask for gigabytes).
  const int64_t at = headers_.Positions(index) + kBlockHeaderSize;
  const int64_t stream_size = stream_.Size();
  int32_t got = 0;
  // If the bytes are not there, got stays 0 and the short-read error below is raised.
  if (stream_size - at >= h.CompSize) {
    EnsureScratch(compressed_, compressed_capacity_, h.CompSize);
    stream_.SetPosition(at);
    got = stream_.Read(compressed_.data(), h.CompSize);
  }
  if (got != h.CompSize)
    SdbRaiseFmt(Err::kBlobBlockReadShort,
                "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
                "Bytes Read = %d",
                {at, stream_size, h.CompSize, got});
  // Sized for a full block even when this one is shorter, because Write fills up a partial last
  // block inside this buffer.
  EnsureScratch(decoded_, decoded_capacity_, block_size_);
  int32_t produced = 0;
  if (!DecompressBufferInto(comp_alg_, compressed_.data(), h.CompSize, decoded_.data(),
                            h.UncompSize, produced))
    SdbRaiseFmt(Err::kBlobDecompressFailed,
                "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                {static_cast<int>(comp_alg_), h.CompSize, produced});
  if (produced != h.UncompSize)
    SdbRaiseFmt(Err::kBlobDecompressSize,
                "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                {produced, h.UncompSize});
  // The checksum covers the uncompressed bytes, as in CompressBlock, so it also catches a decoder
  // that returns the right length with wrong content.
  const uint32_t crc = CRC32(0, decoded_.data(), produced);
  if (crc != h.Crc32)
    SdbRaiseFmt(Err::kBlobDecompressCrc,
                "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d",
                {static_cast<int32_t>(crc), static_cast<int32_t>(h.Crc32)});
  cached_block_ = index;
  cached_length_ = produced;
  return produced;
}

// Fills the header except for its next offset and leaves the compressed bytes in packed_. It
// touches neither the stream nor headers_, which lets Truncate compress before it cuts anything.
void TSDBCompressedBLOBStream::CompressBlock(const uint8_t* data, int32_t count,
                                             TSDBCompressedBlockHeader& header) {
  header.UncompSize = count;
  header.Crc32 = CRC32(0, data, count);
  if (!CompressBuffer(comp_alg_, comp_mode_, data, count, packed_, packed_size_))
    SdbRaiseFmt(Err::kBlobCompressFailed,
                "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
                {static_cast<int>(comp_alg_), comp_mode_, count, packed_size_});
  header.CompSize = packed_size_;
}

// Compresses and stores one block at the position headers_ already holds for index, so a new block
// must be appended there first.
void TSDBCompressedBLOBStream::WriteBlock(int64_t index, const uint8_t* data, int32_t count) {
  cached_block_ = -1;  // `data` may be the cached block itself, now changed
  TSDBCompressedBlockHeader header;
  CompressBlock(data, count, header);
  // LoadBlockHeaders accepts a following header only directly behind these bytes: a CompSize of
  // 500 gives 520.
  header.SetNextOffset(kBlockHeaderSize + int64_t{header.CompSize});
  SeekStreamChecked(stream_, Err::kBlobWriteBlockSeek, headers_.Positions(index));
  uint8_t raw[kBlockHeaderSize];
  StoreHeader(header, raw);
  WriteStreamChecked(raw, kBlockHeaderSize, stream_, Err::kBlobWriteBlockHeader);
  WriteStreamChecked(packed_.get(), header.CompSize, stream_, Err::kBlobWriteBlockData);
  packed_.reset();
  // Replaced after both writes have succeeded; if one raises, the entry keeps its earlier header.
  headers_.Headers(index) = header;
}

// Adds up the compressed bytes without the 20-byte headers. Raw and empty values report their
// uncompressed size.
void TSDBCompressedBLOBStream::RecomputeCompressedSize() {
  if (comp_alg_ != kCompAlgNone && uncompressed_size_ > 0) {
    compressed_size_ = 0;
    for (int64_t i = 0; i < headers_.Count(); ++i) compressed_size_ += headers_.Headers(i).CompSize;
  } else {
    compressed_size_ = uncompressed_size_;
  }
}

// Rebuilds sizes and counts from headers_ after a failed Write, so they describe the blocks
// recorded there.
void TSDBCompressedBLOBStream::RecountFromBlocks() {
  uncompressed_size_ = 0;
  for (int64_t i = 0; i < headers_.Count(); ++i)
    uncompressed_size_ += headers_.Headers(i).UncompSize;
  if (position_ > uncompressed_size_) position_ = uncompressed_size_;
  descriptor_.BlockCount = headers_.Count();
  descriptor_.UncompressedSize = uncompressed_size_;
  RecomputeCompressedSize();
}

// Copies across as many blocks as count needs and returns fewer bytes at the end of the value. A
// position at or beyond the end gives 0, not an error.
int32_t TSDBCompressedBLOBStream::Read(void* buffer, int32_t count) {
  if (comp_alg_ == kCompAlgNone) {
    const int32_t got = stream_.Read(buffer, count);
    position_ = PositionInValue();
    return got;
  }
  if (count <= 0 || position_ < 0 || position_ >= uncompressed_size_) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t delivered = 0;
  // Division finds the block because Write fills each block before starting another. With blocks
  // of 102400, position 250000 is offset 45200 in block 2.
  int64_t index = position_ / block_size_;
  while (position_ < uncompressed_size_ && delivered < count) {
    if (index >= BlockCount())
      SdbRaiseFmt(Err::kBlobReadFailed, "Cannot read from stream. ReadSize = %d", {0});
    const int32_t length = ReadBlock(index);
    const auto offset = static_cast<int32_t>(position_ % block_size_);
    int64_t n = std::min<int64_t>(block_size_ - offset, count - delivered);
    n = std::min<int64_t>(n, uncompressed_size_ - position_);
    n = std::min<int64_t>(n, length - offset);  // never past what the block holds
    // A block shorter than the offset into it leaves nothing to copy; raising here also keeps the
    // loop from running without progress.
    if (n <= 0) SdbRaiseFmt(Err::kBlobReadFailed, "Cannot read from stream. ReadSize = %d", {n});
    std::memcpy(out + delivered, decoded_.data() + offset, static_cast<size_t>(n));
    delivered += static_cast<int32_t>(n);
    position_ += n;
    ++index;
  }
  return delivered;
}

// Appends only when compressed: a position inside the value returns 0 and changes nothing, and one
// beyond the end first fills the gap with zeros.
int32_t TSDBCompressedBLOBStream::Write(const void* buffer, int32_t count) {
  if (comp_alg_ == kCompAlgNone) {
    const int32_t written = stream_.Write(buffer, count);
    // A raw value is taken to reach to the end of the underlying stream.
    uncompressed_size_ = stream_.Size() - descriptor_.StartPosition;
    position_ = PositionInValue();
    descriptor_.UncompressedSize = uncompressed_size_;
    RecomputeCompressedSize();
    return written;
  }
  if (count <= 0 || position_ < uncompressed_size_) return 0;
  if (position_ > uncompressed_size_) ExtendToPosition();

  const auto* data = static_cast<const uint8_t*>(buffer);
  int32_t written = 0;
  int32_t remaining = count;
  try {
    const int64_t old_count = BlockCount();
    current_block_ = old_count > 0 ? old_count - 1 : 0;
    // The position equals the value's length here, so this is how many bytes the last block holds;
    // 0 means it is full or there is none.
    const auto tail = static_cast<int32_t>(position_ % block_size_);
    if (tail > 0 && old_count > 0) {
      // The last block is partial: fill it up and write it again in place.
      const int32_t length = ReadBlock(current_block_);
      // The position arithmetic and the stored block disagree about the length, so appending at
      // tail would leave a gap or overwrite data.
      if (length != tail)
        SdbRaiseFmt(Err::kBlobDecompressSize,
                    "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                    {length, tail});
      const int32_t n = std::min(block_size_ - tail, remaining);
      // The buffer is about to differ from the stored block, so it must stop counting as cached
      // even if the write fails.
      cached_block_ = -1;
      std::memcpy(decoded_.data() + tail, data, static_cast<size_t>(n));
      // May change the compressed length, which is possible in place because no block follows this
      // one.
      WriteBlock(current_block_, decoded_.data(), tail + n);
      written += n;
      remaining -= n;
    }
    if (remaining > 0) {
      // Worked out after the partial block was rewritten, as its end may have moved.
      const int64_t start = old_count > 0 ? BlockEnd(old_count - 1) : descriptor_.StartPosition;
      SeekStreamChecked(stream_, Err::kBlobWriteSeek, start);
      current_block_ = old_count;
      while (remaining > 0) {
        const int32_t n = std::min(block_size_, remaining);
        // WriteBlock looks up its position in headers_ and replaces the header there, so an empty
        // entry has to exist first.
        headers_.Append(TSDBCompressedBlockHeader{}, stream_.Position());
        try {
          WriteBlock(current_block_, data + written, n);
        } catch (...) {
          // Removes the entry of the block that failed, so that RecountFromBlocks does not count
          // it.
          headers_.SetSize(current_block_);
          throw;
        }
        ++current_block_;
        written += n;
        remaining -= n;
      }
    }
  } catch (...) {
    // Blocks completed before the failure remain part of the value; the recount then limits the
    // position to what they hold.
    position_ += written;
    RecountFromBlocks();
    throw;
  }
  uncompressed_size_ += written;
  position_ += written;
  descriptor_.BlockCount = BlockCount();
  descriptor_.UncompressedSize = uncompressed_size_;
  RecomputeCompressedSize();
  return written;
}

void TSDBCompressedBLOBStream::ExtendToPosition() {
  const int64_t target = position_;
  // SetSize reaches Write through ExtendWithZeros, which moves the position to the end of the
  // value first. Write therefore finds no gap and does not come back here.
  position_ = 0;
  SetSize(target);
  position_ = target;
  if (position_ != target)
    SdbRaiseFmt(Err::kBlobExtendPosition, kCannotSetPosition,
                {target, position_, uncompressed_size_});
  if (uncompressed_size_ != target)
    SdbRaiseFmt(Err::kBlobExtendSize, kInvalidStreamSize, {uncompressed_size_, target});
}

// Treats a negative size as 0. Compressed values grow by writing zero blocks and shrink through
// Truncate; an equal size leaves the blocks alone.
void TSDBCompressedBLOBStream::SetSize(int64_t new_size) {
  if (new_size < 0) new_size = 0;
  if (comp_alg_ == kCompAlgNone) {
    stream_.SetSize(SaturatingAdd(descriptor_.StartPosition, new_size));
  } else if (new_size > uncompressed_size_) {
    ExtendWithZeros(new_size);
  } else if (new_size < uncompressed_size_) {
    Truncate(new_size);
  }
  uncompressed_size_ = new_size;
  descriptor_.UncompressedSize = new_size;
  RecomputeCompressedSize();
  // Shrinking must not leave the position beyond the new end, or the next Write would fill the gap
  // with zeros.
  if (position_ > new_size) position_ = new_size;
}

// Appends zeros through Write, so partial last blocks and new blocks follow the usual path. The
// position ends at the new size, not where it was before.
void TSDBCompressedBLOBStream::ExtendWithZeros(int64_t new_size) {
  position_ = uncompressed_size_;
  const int64_t extension = new_size - uncompressed_size_;
  if (extension <= 0)
    SdbRaiseFmt(Err::kBlobExtensionSize,
                "Invalid extension size. NewSize = %d, UncompressedSize = %d, "
                "ExtensionSize = %d",
                {new_size, uncompressed_size_, extension});
  MemBlock zeros(block_size_, true);
  int64_t left = extension;
  while (left > 0) {
    // A chunk can span two blocks: it first fills a partial last block and puts the rest in a new
    // one.
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(block_size_, left));
    const int64_t at = position_;
    const int32_t written = Write(zeros.data(), chunk);
    if (written != chunk)
      SdbRaiseFmt(Err::kBlobExtendWrite, kCannotWrite, {at, uncompressed_size_, chunk, written});
    left -= chunk;
  }
}

// Keeps q full blocks and, if r is not 0, the first r bytes of the next. Cutting to 250000 with
// blocks of 102400 gives q = 2, r = 45200 and 3 blocks.
void TSDBCompressedBLOBStream::Truncate(int64_t new_size) {
  const int64_t q = new_size / block_size_;
  const auto r = static_cast<int32_t>(new_size % block_size_);
  const int64_t new_count = q + (r > 0 ? 1 : 0);
  // Blocks of at most BlockSize bytes cover any size below the value's: only a header that
  // claims more than a block holds makes the cut reach past the last block.
  if (new_count > BlockCount()) {
    // Looks for the first header that claims more than a block holds, to name it in the error; the
    // search stops at the last block.
    int64_t bad = 0;
    while (bad < BlockCount() - 1 && headers_.Headers(bad).UncompSize <= block_size_) ++bad;
    const TSDBCompressedBlockHeader& h = headers_.Headers(bad);
    SdbRaiseFmt(Err::kBlobDecompressFailed,
                "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                {static_cast<int>(comp_alg_), h.CompSize, h.UncompSize});
  }
  TSDBCompressedBlockHeader header;
  if (r > 0) {
    // Decoding and compressing come before the first cut, so a failure in either leaves the stream
    // and headers_ as they were.
    ReadBlock(q);
    // The buffer still holds the longer old block q; left cached, it would be returned with its
    // old length.
    cached_block_ = -1;
    CompressBlock(decoded_.data(), r, header);
  }
  headers_.SetSize(new_count);
  descriptor_.BlockCount = new_count;
  if (r > 0) {
    // Entry q survives the SetSize above because new_count is q + 1, so its position is still
    // available.
    const int64_t position = headers_.Positions(q);
    // Cuts at the header of block q, dropping its old bytes and all later blocks before the
    // shorter version is written there.
    stream_.SetSize(position);
    if (stream_.Size() != position)
      SdbRaiseFmt(Err::kBlobTruncateSize, kInvalidStreamSize, {stream_.Size(), position});
    SeekStreamChecked(stream_, Err::kBlobTruncateSeek, stream_.Size());
    header.SetNextOffset(kBlockHeaderSize + int64_t{header.CompSize});
    uint8_t raw[kBlockHeaderSize];
    StoreHeader(header, raw);
    if (stream_.Write(raw, kBlockHeaderSize) != kBlockHeaderSize)
      SdbRaise(Err::kBlobTruncateHeader);
    if (stream_.Write(packed_.get(), header.CompSize) != header.CompSize)
      SdbRaise(Err::kBlobTruncateData);
    packed_.reset();
    headers_.Headers(q) = header;
  } else {
    // The dropped blocks' bytes are cut as well, so the owner does not store them.
    const int64_t end = new_count > 0 ? BlockEnd(new_count - 1) : descriptor_.StartPosition;
    // Cuts but does not grow, so a stream that already ends here is left alone.
    if (stream_.Size() > end) {
      stream_.SetSize(end);
      if (stream_.Size() != end)
        SdbRaiseFmt(Err::kBlobTruncateSize, kInvalidStreamSize, {stream_.Size(), end});
    }
  }
}

// For compressed values this sets the position without touching the underlying stream. From the
// end of a 250000-byte value, offset -10 gives 249990.
int64_t TSDBCompressedBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent)
    base = position_;
  else if (origin == TSeekOrigin::soEnd)
    base = uncompressed_size_;
  // Sums beyond the 64-bit range stop at its ends: such a position is beyond any value.
  const int64_t target = SaturatingAdd(base, offset);
  if (comp_alg_ == kCompAlgNone) {
    stream_.Seek(SaturatingAdd(descriptor_.StartPosition, target), TSeekOrigin::soBeginning);
    position_ = PositionInValue();
    return position_;
  }
  // Stops at 0 but allows a position beyond the end, where Read returns 0 and Write extends the
  // value with zeros.
  position_ = target < 0 ? 0 : target;
  return position_;
}

}  // namespace sdb
