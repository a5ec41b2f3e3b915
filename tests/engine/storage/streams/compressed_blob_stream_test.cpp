// Labels: compression
#include "engine/storage/streams/compressed_blob_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/memory_stream.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using Bytes = std::vector<uint8_t>;

// The seed fixes the content, so a test can build the same value on each run. Every byte is one of
// 12 symbols, about 3.6 bits of information out of 8, which leaves the algorithms something to
// gain.
Bytes Pattern(size_t n, uint32_t seed) {
  // Compressible but not trivial: words from a small alphabet with random lengths.
  std::mt19937 gen(seed);
  Bytes b(n);
  // The literal holds 12 characters, so the modulus reaches each of them and never the terminating
  // null.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>("abcdefgh \n\xA1\xCA"[gen() % 12]);
  return b;
}

// BlockCount and UncompressedSize keep their defaults, as fits a value with nothing written yet. A
// block size of 0 leaves the choice to the stream: 524288 for ZLIB mode 1, kDefaultBlockSize
// without an algorithm.
TSDBBLOBDescriptor NewDescriptor(TSDBCompressionAlgorithm alg, uint8_t mode, int32_t block_size = 0,
                                 int64_t start = 0) {
  TSDBBLOBDescriptor d;
  d.CompAlg = alg;
  d.CompMode = mode;
  d.BlockSize = block_size;
  d.StartPosition = start;
  return d;
}

using testing::CodeOf;

// Moves the position of the stream to the end of the value. ReadBuffer is skipped for an empty
// value because data() of an empty vector may be null.
Bytes ReadAll(TSDBCompressedBLOBStream& s) {
  Bytes out(static_cast<size_t>(s.Size()));
  s.SetPosition(0);
  if (!out.empty()) s.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

// Copies the whole underlying stream, including bytes before the value, so that a test can compare
// it with a later state. An empty stream may have no memory at all, hence the null check.
Bytes StreamBytes(TSDBMemoryStream& m) {
  const auto* p = static_cast<const uint8_t*>(m.Memory());
  return p ? Bytes(p, p + m.Size()) : Bytes{};
}

TEST(CompressedBLOBStreamTest, DescriptorStoredForm) {
  TSDBBLOBDescriptor d;
  d.BlockSize = 0x01020304;
  d.BlockCount = 0x1122334455667788;
  d.UncompressedSize = 5;
  d.StartPosition = -2;
  d.CompAlg = kCompAlgPpm;
  d.CompMode = 9;
  uint8_t raw[32];
  // Filling with 0xCC first shows whether StoreTo writes all 32 bytes, the two zero bytes at the
  // end included.
  std::memset(raw, 0xCC, sizeof raw);
  d.StoreTo(raw);
  // Little-endian without gaps: BlockSize at 0, BlockCount at 4, UncompressedSize at 12,
  // StartPosition at 20, then one byte each for algorithm and mode at 28 and 29. StartPosition -2
  // appears as FE followed by seven FF.
  const uint8_t expected[32] = {4,    3,    2,    1,    0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22,
                                0x11, 5,    0,    0,    0,    0,    0,    0,    0,    0xFE, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3,    9,    0,    0};
  EXPECT_EQ(std::memcmp(raw, expected, 32), 0);
  EXPECT_EQ(TSDBBLOBDescriptor::LoadFrom(raw), d);
}

TEST(CompressedBLOBStreamTest, DefaultBlockSizesByMode) {
  // The first and last mode of each band, where an off-by-one in the limits would show, and mode
  // 12 to prove that modes above 9 stay in the highest band.
  const std::pair<int, int32_t> cases[] = {{0, 102400},  {1, 524288},  {3, 524288},  {4, 1048576},
                                           {6, 1048576}, {7, 1572864}, {9, 1572864}, {12, 1572864}};
  for (const auto& [mode, size] : cases)
    EXPECT_EQ(TSDBCompressedBLOBStream::DefaultBlockSize(static_cast<uint8_t>(mode)), size);
}

// A million bytes at ZLIB mode 1 split into blocks of 524288 and 475712 bytes, chained by
// NextOffset, and read back after reopening from the stored form and the descriptor.
TEST(CompressedBLOBStreamTest, MillionBytesMakeTwoChainedBlocks) {
  TSDBMemoryStream store;
  const Bytes value = Pattern(1000000, 1);
  TSDBBLOBDescriptor stored;
  {
    // The first flag asks for repair, the second says that a new value is being created. With
    // false for the second, the stream loads the blocks that the descriptor describes.
    TSDBCompressedBLOBStream s(store, false, true, NewDescriptor(kCompAlgZlib, 1));
    s.WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
    ASSERT_EQ(s.BlockCount(), 2);
    EXPECT_EQ(s.Headers(0).UncompSize, 524288);
    EXPECT_EQ(s.Headers(1).UncompSize, 475712);
    EXPECT_EQ(s.Positions(0), 0);
    // A header takes 20 bytes (4 + 4 + 4 + 8) and the compressed bytes follow it directly.
    // NextOffset counts from the start of its own header, not from the start of the value.
    EXPECT_EQ(s.Positions(1), s.Positions(0) + 20 + s.Headers(0).CompSize);
    EXPECT_EQ(s.Headers(0).NextOffset(), 20 + s.Headers(0).CompSize);
    // The last block has a NextOffset too. It leads to the end of the value, where the next block
    // would go.
    EXPECT_EQ(s.Headers(1).NextOffset(), 20 + s.Headers(1).CompSize);
    EXPECT_EQ(s.Size(), 1000000);
    EXPECT_EQ(s.CompressedSize(), s.Headers(0).CompSize + s.Headers(1).CompSize);
    EXPECT_EQ(s.GetStreamSize(), 40 + s.CompressedSize());
    // The stream stores only blocks in the store; the descriptor has to be fetched while the
    // stream exists and kept by the caller, or the value cannot be opened again.
    stored = s.Descriptor();
    EXPECT_EQ(stored.BlockSize, 524288);
    EXPECT_EQ(stored.BlockCount, 2);
    EXPECT_EQ(stored.UncompressedSize, 1000000);
  }
  // The stored header layout: CompSize, UncompSize, Crc32, NextOffset, little-endian.
  const Bytes raw = StreamBytes(store);
  int32_t comp = 0, uncomp = 0;
  uint32_t crc = 0;
  int64_t next = 0;
  std::memcpy(&comp, raw.data(), 4);
  std::memcpy(&uncomp, raw.data() + 4, 4);
  std::memcpy(&crc, raw.data() + 8, 4);
  // NextOffset sits at offset 12, which is not a multiple of 8, so it is copied out instead of
  // being read through a cast pointer.
  std::memcpy(&next, raw.data() + 12, 8);
  EXPECT_EQ(uncomp, 524288);
  EXPECT_EQ(next, 20 + comp);
  // The CRC covers the uncompressed bytes of the block, so it also catches data that decompresses
  // without error but to something else.
  EXPECT_EQ(crc, CRC32(0, value.data(), 524288));

  TSDBCompressedBLOBStream reopened(store, false, false, stored);
  EXPECT_EQ(reopened.Size(), 1000000);
  EXPECT_EQ(ReadAll(reopened), value);
  // A read across the block boundary.
  Bytes middle(1000);
  // Starts at 523788: the first 500 bytes come from block 0 and the other 500 from block 1, in a
  // single call.
  reopened.SetPosition(524288 - 500);
  ASSERT_EQ(reopened.Read(middle.data(), 1000), 1000);
  EXPECT_TRUE(std::equal(middle.begin(), middle.end(), value.begin() + 524288 - 500));
}

TEST(CompressedBLOBStreamTest, AppendsRewriteThePartialBlockInPlace) {
  TSDBMemoryStream store;
  TSDBCompressedBLOBStream s(store, false, true, NewDescriptor(kCompAlgZlib, 6));
  const Bytes a = Pattern(10, 2), b = Pattern(10, 3);
  EXPECT_EQ(s.Write(a.data(), 10), 10);
  // The first block is far from full, so these bytes must join it: the block is compressed again
  // with 20 bytes instead of a second block being added.
  EXPECT_EQ(s.Write(b.data(), 10), 10);
  ASSERT_EQ(s.BlockCount(), 1);
  EXPECT_EQ(s.Headers(0).UncompSize, 20);
  // One header plus one compressed block: the earlier 10-byte form has been replaced and left
  // nothing behind.
  EXPECT_EQ(s.GetStreamSize(), 20 + s.Headers(0).CompSize);
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(ReadAll(s), both);
}

TEST(CompressedBLOBStreamTest, WriteBeforeTheEndChangesNothing) {
  TSDBMemoryStream store;
  TSDBCompressedBLOBStream s(store, false, true, NewDescriptor(kCompAlgBzip, 2, 4096));
  const Bytes value = Pattern(10000, 4);
  s.WriteBuffer(value.data(), 10000);
  const Bytes before = StreamBytes(store);
  const TSDBBLOBDescriptor d = s.Descriptor();
  // 10000 bytes in blocks of 4096 give 4096, 4096 and 1808, so 5000 lies inside the second block.
  // Only writes at or after the end are accepted.
  s.SetPosition(5000);
  EXPECT_EQ(s.Write("zz", 2), 0);
  EXPECT_EQ(StreamBytes(store), before);
  EXPECT_EQ(d, s.Descriptor());
  EXPECT_EQ(s.Position(), 5000);
  // Write reports the refusal by returning 0. WriteBuffer has to deliver all bytes or throw, so
  // the same refusal becomes an exception.
  EXPECT_THROW(s.WriteBuffer("zz", 2), EWriteError);
}

TEST(CompressedBLOBStreamTest, WriteBeyondTheEndFillsZeros) {
  TSDBMemoryStream store;
  TSDBCompressedBLOBStream s(store, false, true, NewDescriptor(kCompAlgPpm, 1, 64));
  // Seeking past the end is allowed; the write that follows has to fill the gap of 100 bytes
  // before it stores its own, giving a size of 101.
  EXPECT_EQ(s.Seek(100, TSeekOrigin::soBeginning), 100);
  EXPECT_EQ(s.Write("x", 1), 1);
  EXPECT_EQ(s.Size(), 101);
  Bytes expected(101, 0);
  expected[100] = 'x';
  EXPECT_EQ(ReadAll(s), expected);
  EXPECT_EQ(s.BlockCount(), 2);  // 64 + 37
  // On a compressed value a seek to before the beginning stops at 0.
  EXPECT_EQ(s.Seek(-5, TSeekOrigin::soBeginning), 0);
}

TEST(CompressedBLOBStreamTest, SetSizeCutsAndRecompressesTheLastBlock) {
  TSDBMemoryStream store;
  TSDBCompressedBLOBStream s(store, false, true, NewDescriptor(kCompAlgZlib, 9));
  const Bytes value = Pattern(20, 5);
  s.WriteBuffer(value.data(), 20);
  // The new end falls inside the only block, so keeping the block is not enough: its sizes and CRC
  // have to describe the 5 remaining bytes, or the next read would fail its check.
  s.SetSize(5);
  ASSERT_EQ(s.BlockCount(), 1);
  EXPECT_EQ(s.Headers(0).UncompSize, 5);
  EXPECT_EQ(s.Headers(0).Crc32, CRC32(0, value.data(), 5));
  // The write left the position at 20. It has to follow the new end, since a position beyond it
  // would make the next write fill a gap with zeros.
  EXPECT_EQ(s.Position(), 5);
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(s.Descriptor().UncompressedSize, 5);
  EXPECT_EQ(s.GetStreamSize(), 20 + s.Headers(0).CompSize);
  EXPECT_EQ(ReadAll(s), Bytes(value.begin(), value.begin() + 5));
}

TEST(CompressedBLOBStreamTest, SetSizeOnABlockBoundaryDropsWholeBlocks) {
  TSDBMemoryStream store;
  TSDBCompressedBLOBStream s(store, false, true, NewDescriptor(kCompAlgZlib, 1, 1000));
  const Bytes value = Pattern(3500, 6);
  s.WriteBuffer(value.data(), 3500);
  // 3500 bytes make blocks of 1000, 1000, 1000 and 500. The cut at 2000 falls between two of them,
  // so the last two go entirely.
  s.SetSize(2000);
  ASSERT_EQ(s.BlockCount(), 2);
  // The underlying stream ends right after the second block, which is also where its NextOffset
  // leads. The append below continues the chain from there.
  EXPECT_EQ(s.GetStreamSize(), s.Positions(1) + s.Headers(1).NextOffset());
  s.SetPosition(2000);
  s.WriteBuffer(value.data() + 2000, 1500);  // appends after the kept blocks
  EXPECT_EQ(ReadAll(s), value);
  s.SetSize(0);
  EXPECT_EQ(s.BlockCount(), 0);
  // An empty value has no blocks and so no header either; nothing of it stays in the stream.
  EXPECT_EQ(s.GetStreamSize(), 0);
  EXPECT_EQ(s.CompressedSize(), 0);
}

// A stored value that the damage tests can alter. The store holds the bytes, the descriptor is
// what is needed to open them, and value is the original content for comparison.
struct StoredValue {
  TSDBMemoryStream store;
  TSDBBLOBDescriptor descriptor;
  Bytes value;
};

// Five blocks of 1000 bytes behind 37 bytes of something else.
void MakeFiveBlocks(StoredValue& v, TSDBCompressionAlgorithm alg) {
  // With a prefix the value starts at 37, so code that confuses offsets within the value with
  // positions in the store fails.
  const Bytes prefix(37, 0xEE);
  v.store.WriteBuffer(prefix.data(), 37);
  v.value = Pattern(5000, 7);
  TSDBCompressedBLOBStream s(v.store, false, true, NewDescriptor(alg, 3, 1000, 37));
  s.WriteBuffer(v.value.data(), 5000);
  // A fatal assertion returns from the function it stands in, which therefore has to be void; the
  // results go out through the reference parameter.
  ASSERT_EQ(s.BlockCount(), 5);
  EXPECT_EQ(s.Positions(0), 37);
  v.descriptor = s.Descriptor();
}

TEST(CompressedBLOBStreamTest, AlteredBlocksAreNeverDelivered) {
  for (TSDBCompressionAlgorithm alg : {kCompAlgZlib, kCompAlgBzip, kCompAlgPpm}) {
    SCOPED_TRACE(int(alg));
    StoredValue v;
    MakeFiveBlocks(v, alg);
    int64_t second = 0;
    {
      TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor);
      // Positions are absolute in the store, prefix included, so they can index the raw memory
      // directly.
      second = s.Positions(1);
    }
    // Points into the memory of the store. The damage below is done in place, without resizing the
    // store, so the pointer stays usable.
    auto* raw = static_cast<uint8_t*>(v.store.Memory());
    // A stored CRC that does not match: 10089.
    raw[second + 8] ^= 0x01;
    {
      // Opening succeeds despite the wrong CRC: opening checks the headers and their chain, while
      // the content of a block is checked when it is read.
      TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor);
      Bytes out(2000);
      EXPECT_EQ(s.Read(out.data(), 1000), 1000);  // block 0 is fine
      EXPECT_EQ(CodeOf([&] { s.Read(out.data(), 1000); }), 10089);
    }
    // The same XOR a second time restores the byte, so the next case starts from an intact value.
    raw[second + 8] ^= 0x01;
    // A CompSize far beyond the stored bytes no longer matches its NextOffset: the value is
    // refused when opened (10083), before anything is allocated for it.
    int32_t comp_size = 0;
    std::memcpy(&comp_size, raw + second, 4);
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(raw + second, &huge, 4);
    EXPECT_EQ(CodeOf([&] { TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor); }),
              10083);
    std::memcpy(raw + second, &comp_size, 4);
    // Altered compressed bytes: 10087 (no longer decodes) or 10089 (decodes wrongly).
    for (int k = 0; k < 6; ++k) raw[second + 20 + 3 + k * 7] ^= 0xA5;
    TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor);
    // Position 1500 is in the damaged block, which covers 1000 to 1999. Even 10 bytes need the
    // whole block decoded, because the CRC is taken over all of it.
    s.SetPosition(1500);
    Bytes out(10);
    const int32_t code = CodeOf([&] { s.Read(out.data(), 10); });
    EXPECT_TRUE(code == 10087 || code == 10089 || code == 10088) << code;
  }
}

TEST(CompressedBLOBStreamTest, CutHeaderSequenceFailsAndRepairOpensTheWholeBlocks) {
  StoredValue v;
  MakeFiveBlocks(v, kCompAlgZlib);
  int64_t third = 0;
  {
    TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor);
    third = s.Positions(2);
  }
  // Leaves 11 of the 20 header bytes, so the third header cannot be read whole while the
  // descriptor still claims five blocks.
  v.store.SetSize(third + 11);  // inside the third header
  EXPECT_EQ(CodeOf([&] { TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor); }),
            10082);
  TSDBCompressedBLOBStream repaired(v.store, true, false, v.descriptor);
  EXPECT_EQ(repaired.BlockCount(), 2);
  // The descriptor of the repaired stream states what could be opened, not the five blocks it was
  // given.
  EXPECT_EQ(repaired.Descriptor().BlockCount, 2);
  EXPECT_EQ(repaired.Size(), 2000);
  EXPECT_EQ(ReadAll(repaired), Bytes(v.value.begin(), v.value.begin() + 2000));
}

TEST(CompressedBLOBStreamTest, RepairDropsABlockWhoseBytesAreCut) {
  StoredValue v;
  MakeFiveBlocks(v, kCompAlgBzip);
  int64_t fourth = 0;
  {
    TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor);
    fourth = s.Positions(3);
  }
  // Keeps the 20 header bytes and 5 compressed bytes. The header alone looks right; only comparing
  // its block's end with the end of the stream reveals the cut.
  v.store.SetSize(fourth + 25);  // header complete, compressed bytes cut
  TSDBCompressedBLOBStream repaired(v.store, true, false, v.descriptor);
  EXPECT_EQ(repaired.BlockCount(), 3);
  EXPECT_EQ(ReadAll(repaired), Bytes(v.value.begin(), v.value.begin() + 3000));
  // Without repair the fourth block's bytes run past the end of the stream.
  EXPECT_EQ(CodeOf([&] { TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor); }),
            10083);
}

// A damaged NextOffset that does not lead forward (zero, inside its own header, or back to
// the first header) or leads beyond any stream would have the loader read the same headers again and again for every
// block the descriptor claims; it is refused at once.
TEST(CompressedBLOBStreamTest, HeaderChainThatDoesNotAdvanceIsRefused) {
  for (const int kind : {0, 1, 2, 3}) {
    SCOPED_TRACE(kind);
    StoredValue v;
    MakeFiveBlocks(v, kCompAlgZlib);
    int64_t second = 0;
    {
      TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor);
      second = s.Positions(1);
    }
    // Counted from the second header: 0 stays on it, 19 ends one byte inside its 20 bytes, 37 -
    // second is negative and leads back to the first header, and the maximum would overflow when
    // added to the position.
    const int64_t next_offset = kind == 0   ? 0
                                : kind == 1 ? 19
                                : kind == 2 ? 37 - second
                                            : std::numeric_limits<int64_t>::max();
    auto* raw = static_cast<uint8_t*>(v.store.Memory());
    std::memcpy(raw + second + 12, &next_offset, 8);
    TSDBBLOBDescriptor claimed = v.descriptor;
    // A block count this high would keep a loader that follows the chain without checking it busy
    // for 200000 steps.
    claimed.BlockCount = 200000;
    EXPECT_EQ(CodeOf([&] { TSDBCompressedBLOBStream s(v.store, false, false, claimed); }),
              10083);
    // Repair mode keeps the blocks before the damaged header.
    TSDBCompressedBLOBStream repaired(v.store, true, false, claimed);
    // The damaged header costs its own block as well, though its compressed bytes are untouched,
    // since a header that fails a check is not used.
    EXPECT_EQ(repaired.BlockCount(), 1);
    EXPECT_EQ(ReadAll(repaired), Bytes(v.value.begin(), v.value.begin() + 1000));
  }
}

// Block headers that no writer produces are refused when the value is opened: trusted, a
// size above the block made a resize pad gigabytes of zeros (and lose the value), a next
// offset far past its block made an append write there.  Repair mode keeps the blocks before.
TEST(CompressedBLOBStreamTest, ImpossibleBlockHeadersAreRefusedAtOpen) {
  // The offset selects the field to overwrite: 0 is CompSize, 4 is UncompSize and 12 is
  // NextOffset. A changed CompSize no longer matches NextOffset either, yet 0 and -7 expect 10087
  // and not 10083, so the sizes have to be checked before the chain.
  struct Case {
    const char* what;
    int offset;       // in the third header
    int64_t value;    // stored there (4 or 8 bytes by offset)
    int32_t code;
  } cases[] = {
      {"UncompSize 0", 4, 0, 10087},
      {"UncompSize negative", 4, -1000, 10087},
      {"UncompSize above the block size", 4, 100000, 10087},
      {"CompSize 0", 0, 0, 10087},
      {"CompSize negative", 0, -7, 10087},
      {"NextOffset past its block", 12, -1, 10083},  // -1: 20 + CompSize + 1
      {"NextOffset 1.9 GB ahead", 12, int64_t{1900} << 20, 10083},
      {"CompSize and NextOffset beyond the stream", 0, 0x7FFFFF00, 10083},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoredValue v;
    MakeFiveBlocks(v, kCompAlgZlib);
    int64_t third = 0;
    int32_t comp_size = 0;
    {
      TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor);
      third = s.Positions(2);
      // Read before the damage, as the -1 case needs the true size.
      comp_size = s.Headers(2).CompSize;
    }
    auto* raw = static_cast<uint8_t*>(v.store.Memory()) + third;
    if (c.offset == 12) {
      // The right offset depends on how well the block compressed, so the table holds -1 as a
      // marker. With a CompSize of 500 the right value would be 520 and 521 is stored, one byte
      // too far.
      const int64_t next = c.value == -1 ? 20 + comp_size + 1 : c.value;
      std::memcpy(raw + 12, &next, 8);
    } else {
      const auto value = static_cast<int32_t>(c.value);
      std::memcpy(raw + c.offset, &value, 4);
      // Here both fields are changed so that they agree with each other. The chain check alone
      // would accept them; the block has to be refused because it ends beyond the stream.
      if (c.value == 0x7FFFFF00) {
        const int64_t next = 20 + int64_t{value};
        std::memcpy(raw + 12, &next, 8);
      }
    }
    // Taken after the damage, to be compared once the repaired stream has been opened and read.
    const Bytes stored = StreamBytes(v.store);
    EXPECT_EQ(CodeOf([&] { TSDBCompressedBLOBStream s(v.store, false, false, v.descriptor); }),
              c.code);
    TSDBCompressedBLOBStream repaired(v.store, true, false, v.descriptor);
    EXPECT_EQ(repaired.BlockCount(), 2);
    EXPECT_EQ(ReadAll(repaired), Bytes(v.value.begin(), v.value.begin() + 2000));
    // Opening in repair mode drops blocks from the view of the stream only; the stored bytes are
    // not rewritten.
    EXPECT_EQ(StreamBytes(v.store), stored);
  }
}

// Start positions and lengths from a damaged descriptor: refused, or sums that saturate
// instead of overflowing.
TEST(CompressedBLOBStreamTest, DamagedStartPositionsAndSizes) {
  TSDBMemoryStream store;
  store.WriteBuffer("0123456789", 10);
  for (const TSDBCompressionAlgorithm alg : {kCompAlgNone, kCompAlgZlib}) {
    SCOPED_TRACE(int(alg));
    // Before the beginning, or beyond the end: an append there once wrote its block 1.9 GB
    // into the stream, also in repair mode and for a value without blocks.
    for (const int64_t start : {int64_t{-1}, std::numeric_limits<int64_t>::min(), int64_t{11},
                                int64_t{1983815228}}) {
      // Repair does not help here: without a valid start there is no block to keep, so both modes
      // give the same error.
      for (const bool repair : {false, true}) {
        TSDBBLOBDescriptor d = NewDescriptor(alg, 1, 0, start);
        EXPECT_EQ(CodeOf([&] { TSDBCompressedBLOBStream s(store, repair, false, d); }), 10103)
            << start;
      }
    }
    // A separate store, because the append below makes it longer and the later cases rely on the
    // shared one having exactly 10 bytes.
    TSDBMemoryStream ten;
    ten.WriteBuffer("0123456789", 10);
    // A start equal to the length of the stream is valid; it is where a new value is appended.
    // Start 11 above is the first one refused.
    TSDBCompressedBLOBStream at_end(ten, false, true, NewDescriptor(alg, 1, 1000, 10));
    at_end.WriteBuffer("abc", 3);
    EXPECT_LT(at_end.GetStreamSize(), 100);
  }
  // The store has 10 bytes and the value starts at 4, so at most 6 are available: 4 + 7 = 11 is
  // too long and 4 + 6 = 10 just fits, where code 0 stands for no error. The maximum length would
  // overflow if it were simply added to the start.
  struct Case {
    int64_t start, size;
    int32_t code;
  } none_cases[] = {{4, 7, 10081},
                    {4, -1, 10081},
                    {4, std::numeric_limits<int64_t>::max(), 10081},
                    {4, 6, 0}};
  for (const Case& c : none_cases) {
    TSDBBLOBDescriptor d = NewDescriptor(kCompAlgNone, 0, 0, c.start);
    d.UncompressedSize = c.size;
    EXPECT_EQ(CodeOf([&] { TSDBCompressedBLOBStream s(store, false, false, d); }), c.code)
        << c.size;
  }
  // Repair mode opens a negative length as an empty value, and says so in the descriptor.
  TSDBBLOBDescriptor negative = NewDescriptor(kCompAlgNone, 0, 0, 4);
  negative.UncompressedSize = -1;
  TSDBCompressedBLOBStream repaired(store, true, false, negative);
  EXPECT_EQ(repaired.Size(), 0);
  EXPECT_EQ(repaired.Descriptor().UncompressedSize, 0);
  // Seeks from either end of the 64-bit range stay there, with and without an algorithm.
  TSDBBLOBDescriptor d = NewDescriptor(kCompAlgNone, 0, 0, 4);
  d.UncompressedSize = 6;
  TSDBCompressedBLOBStream raw(store, false, false, d);
  // The position in the store is the start 4 plus the position in the value. The sum is capped at
  // the 64-bit maximum, so the value's own position ends 4 below it.
  EXPECT_EQ(raw.Seek(std::numeric_limits<int64_t>::max(), TSeekOrigin::soEnd),
            std::numeric_limits<int64_t>::max() - 4);
  // Unlike a compressed value, a raw one keeps a negative position. The read that follows has to
  // return 0 bytes there.
  EXPECT_EQ(raw.Seek(std::numeric_limits<int64_t>::min(), TSeekOrigin::soBeginning),
            std::numeric_limits<int64_t>::min());
  uint8_t byte = 0;
  EXPECT_EQ(raw.Read(&byte, 1), 0);
  TSDBMemoryStream empty;
  TSDBCompressedBLOBStream packed(empty, false, true, NewDescriptor(kCompAlgZlib, 1, 1000));
  packed.WriteBuffer("abc", 3);
  // This value starts at 0, so nothing is subtracted from the capped position.
  EXPECT_EQ(packed.Seek(std::numeric_limits<int64_t>::max(), TSeekOrigin::soEnd),
            std::numeric_limits<int64_t>::max());
  // The position is at the maximum, and adding the minimum gives -1, which a compressed value
  // raises to 0.
  EXPECT_EQ(packed.Seek(std::numeric_limits<int64_t>::min(), TSeekOrigin::soCurrent), 0);
}

TEST(CompressedBLOBStreamTest, UncompressedValueIsRawBytes) {
  TSDBMemoryStream store;
  store.WriteBuffer("HEAD", 4);
  TSDBBLOBDescriptor stored;
  {
    // Without an algorithm the bytes are stored as they are after the 4-byte prefix, with no
    // headers, so the compressed size equals the size.
    TSDBCompressedBLOBStream s(store, false, true, NewDescriptor(kCompAlgNone, 0, 0, 4));
    EXPECT_EQ(s.BlockSize(), TSDBStream::kDefaultBlockSize);
    s.WriteBuffer("hello world", 11);
    EXPECT_EQ(s.Size(), 11);
    EXPECT_EQ(s.CompressedSize(), 11);
    // Positions count from the start of the value: 6 here is byte 10 of the store.
    EXPECT_EQ(s.Seek(6, TSeekOrigin::soBeginning), 6);
    char buf[5];
    s.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    stored = s.Descriptor();
  }
  EXPECT_EQ(StreamBytes(store),
            Bytes({'H', 'E', 'A', 'D', 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}));
  stored.UncompressedSize = 11;
  // Leaves 6 of the 11 bytes that the descriptor claims after the start at 4, so opening without
  // repair has to fail.
  store.SetSize(10);
  EXPECT_EQ(CodeOf([&] { TSDBCompressedBLOBStream s(store, false, false, stored); }), 10081);
  TSDBCompressedBLOBStream repaired(store, true, false, stored);
  EXPECT_EQ(repaired.Size(), 11);
}

// Random appends, seeks, reads and resizes against a plain byte vector, for every algorithm,
// with small blocks so that values span many of them.
TEST(CompressedBLOBStreamTest, RandomOperationsMatchAReference) {
  for (TSDBCompressionAlgorithm alg : {kCompAlgNone, kCompAlgZlib, kCompAlgBzip, kCompAlgPpm}) {
    SCOPED_TRACE(int(alg));
    // A fixed seed per algorithm lets a failure be repeated; the step number in the size check
    // below tells where it occurred.
    std::mt19937 gen(100 + static_cast<int>(alg));
    TSDBMemoryStream store;
    // Blocks of 777 bytes make one append of up to 2999 bytes cross several boundaries and usually
    // leave a partial block for the next append to complete.
    TSDBBLOBDescriptor d = NewDescriptor(alg, alg == kCompAlgNone ? 0 : 2, 777);
    auto s = std::make_unique<TSDBCompressedBLOBStream>(store, false, true, d);
    Bytes ref;
    for (int step = 0; step < 150; ++step) {
      switch (gen() % 5) {
        case 0:
        case 1: {  // append
          Bytes chunk = Pattern(gen() % 3000, gen());
          // Reads and resizes move the position, and a compressed value refuses writes before its
          // end, so each append has to go to the end first.
          s->SetPosition(static_cast<int64_t>(ref.size()));
          if (!chunk.empty()) s->WriteBuffer(chunk.data(), static_cast<int32_t>(chunk.size()));
          ref.insert(ref.end(), chunk.begin(), chunk.end());
          break;
        }
        case 2: {  // read a range
          if (ref.empty()) break;
          const size_t at = gen() % ref.size();
          const size_t want = gen() % 2500;
          // A read that runs past the end must return just the bytes that exist, so the expected
          // count is limited to the rest of the value.
          const size_t n = std::min(want, ref.size() - at);
          // One byte more than wanted, so the buffer is never empty and data() is valid even when
          // 0 bytes are requested.
          Bytes out(want + 1);
          s->SetPosition(static_cast<int64_t>(at));
          ASSERT_EQ(s->Read(out.data(), static_cast<int32_t>(want)), static_cast<int32_t>(n));
          ASSERT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(n),
                                 ref.begin() + static_cast<long>(at)));
          break;
        }
        case 3: {  // resize
          // Can cut the value or extend it by up to 1999 bytes. The added 2000 also keeps the
          // modulus above zero when the value is empty.
          const size_t n = gen() % (ref.size() + 2000);
          s->SetSize(static_cast<int64_t>(n));
          // New bytes are zero in the reference, so an extended stream has to read as zeros there
          // too.
          ref.resize(n, 0);
          break;
        }
        case 4: {  // store and reopen
          // The descriptor has to be taken before the stream is destroyed. Going through the
          // stored form shows that nothing needed later lived only in the old object.
          d = s->Descriptor();
          s.reset();
          s = std::make_unique<TSDBCompressedBLOBStream>(store, false, false, d);
          break;
        }
      }
      // The size is compared after every step, which catches a wrong append or resize where it
      // happens; the full content is compared once at the end.
      ASSERT_EQ(s->Size(), static_cast<int64_t>(ref.size())) << "step " << step;
    }
    EXPECT_EQ(ReadAll(*s), ref);
  }
}

}  // namespace
}  // namespace sdb
