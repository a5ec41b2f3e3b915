// Labels: compression
#include "engine/storage/streams/compression.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/streams/ppm_coder.h"

// The largest array this program allocates with new[]: the output buffers of the decoders.
// (All four array forms are replaced, so that allocation and release stay one pair.)
namespace {
std::atomic<size_t> largest_array{0};
void* AllocateArray(size_t size) {
  size_t seen = largest_array.load();
  while (size > seen && !largest_array.compare_exchange_weak(seen, size)) {
  }
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace
void* operator new[](size_t size) {
  if (void* p = AllocateArray(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateArray(size); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace sdb {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

// Thai text in code page 874 (TIS-620 letters 0xA1-0xFB) mixed with ASCII digits and spaces.
Bytes ThaiText(size_t n) {
  // "สมาชิกชมรม" (club member) and "ใบเสร็จรับเงิน" (receipt) in cp874.
  const Bytes words[] = {
      {0xCA, 0xC1, 0xD2, 0xAA, 0xD4, 0xA1, 0xAA, 0xC1, 0xC3, 0xC1},
      {0xE3, 0xBA, 0xE0, 0xCA, 0xC3, 0xE7, 0xA8, 0xC3, 0xD1, 0xBA, 0xE0, 0xA7, 0xD4, 0xB9},
      FromString(" 2569 "),
      FromString("\r\n")};
  Bytes b;
  std::mt19937 gen(874);
  while (b.size() < n) {
    const Bytes& w = words[gen() % 4];
    b.insert(b.end(), w.begin(), w.end());
  }
  b.resize(n);
  return b;
}

Bytes EnglishText(size_t n) {
  const char* words[] = {"the ", "member ", "pays ", "a ",        "monthly ",  "fee ", "of ",
                         "500 ", "baht ",   "and ",  "receives ", "receipt. ", "\n"};
  Bytes b;
  std::mt19937 gen(42);
  while (b.size() < n) {
    const char* w = words[gen() % 13];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(n);
  return b;
}

// Record-like binary data: little-endian counters, doubles and zero padding.
Bytes BinaryRecords(size_t n) {
  Bytes b;
  for (uint32_t i = 0; b.size() < n; ++i) {
    uint8_t rec[32] = {};
    std::memcpy(rec, &i, 4);
    double d = i * 1.25;
    std::memcpy(rec + 8, &d, 8);
    rec[20] = static_cast<uint8_t>(i % 7);
    b.insert(b.end(), rec, rec + 32);
  }
  b.resize(n);
  return b;
}

Bytes LongRuns(size_t n) {
  Bytes b;
  for (int v = 0; b.size() < n; ++v)
    b.insert(b.end(), 5000 + v * 311, static_cast<uint8_t>(v * 37));
  b.resize(n);
  return b;
}

struct Corpus {
  const char* name;
  Bytes data;
};

const std::vector<Corpus>& Corpora() {
  static const std::vector<Corpus> corpora = {
      {"one byte", Bytes{0x41}},       {"english", EnglishText(70000)},
      {"thai cp874", ThaiText(50000)}, {"binary", BinaryRecords(60000)},
      {"long runs", LongRuns(120000)}, {"random", RandomBytes(40000, 7)},
  };
  return corpora;
}

Bytes Compress(TSDBCompressionAlgorithm alg, uint8_t mode, const Bytes& in) {
  TSDBCompressionBuffer out;
  int32_t size = -1;
  EXPECT_TRUE(CompressBuffer(alg, mode, in.data(), static_cast<int32_t>(in.size()), out, size))
      << "alg " << int(alg) << " mode " << int(mode);
  if (!out) return {};
  return Bytes(out.get(), out.get() + size);
}

bool Decompress(TSDBCompressionAlgorithm alg, const Bytes& in, int32_t expected, Bytes& result) {
  TSDBCompressionBuffer out;
  int32_t size = expected;
  bool ok = DecompressBuffer(alg, in.data(), static_cast<int32_t>(in.size()), size, out);
  result.clear();
  if (ok)
    result.assign(out.get(), out.get() + size);
  else
    EXPECT_EQ(out, nullptr);
  return ok;
}

TEST(CRC32Test, StandardRegisterWithoutComplement) {
  EXPECT_EQ(CRC32(0, "abc", 3), 0xCA6598D0u);
  EXPECT_EQ(CRC32(0x1234, "abc", 0), 0x1234u);
  EXPECT_EQ(CRC32(77, nullptr, 5), 77u);
  // With the complements applied by hand it is the common CRC-32 ("123456789" -> CBF43926).
  EXPECT_EQ(~CRC32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  // Running over pieces equals one pass.
  Bytes data = RandomBytes(1000, 3);
  EXPECT_EQ(CRC32(CRC32(0, data.data(), 400), data.data() + 400, 600), CRC32(0, data.data(), 1000));
  // Eight bytes at a time gives what the register gives a byte at a time, at every length,
  // alignment and start.
  auto bytewise = [](uint32_t crc, const uint8_t* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      crc ^= p[i];
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc;
  };
  for (int64_t offset = 0; offset < 8; ++offset)
    for (int64_t n : {1, 7, 8, 9, 15, 16, 17, 63, 64, 500, 991})
      for (uint32_t start : {0u, 0xFFFFFFFFu, 0x9E3779B9u})
        ASSERT_EQ(CRC32(start, data.data() + offset, n), bytewise(start, data.data() + offset, n))
            << offset << " " << n << " " << start;
}

TEST(CompressionNamesTest, NamesIgnoreCase) {
  const std::pair<const char*, int> cases[] = {{"NONE", 0}, {"zlib", 1}, {"ZLIB", 1},
                                               {"Bzip", 2}, {"PPM", 3},  {"ppm", 3},
                                               {"lzma", 0}, {"", 0},     {"ZLIB ", 0}};
  for (const auto& [name, alg] : cases)
    EXPECT_EQ(static_cast<int>(GetCompressionAlgorithmByName(name)), alg) << name;
}

TEST(CompressBufferTest, RefusedInputsAnswerFalse) {
  const Bytes in = EnglishText(1000);
  struct Case {
    uint8_t alg, mode;
    int32_t size;
  } cases[] = {{0, 5, 1000},  {1, 5, 0},    {2, 0, 1000},  {1, 10, 1000},
               {2, 10, 1000}, {3, 0, 1000}, {3, 10, 1000}, {4, 1, 1000}};
  for (const auto& c : cases) {
    TSDBCompressionBuffer out;
    int32_t size = 99;
    EXPECT_FALSE(CompressBuffer(static_cast<TSDBCompressionAlgorithm>(c.alg), c.mode, in.data(),
                                c.size, out, size))
        << int(c.alg) << "/" << int(c.mode);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(out, nullptr);
  }
  TSDBCompressionBuffer out;
  int32_t size = 100;
  EXPECT_FALSE(DecompressBuffer(kCompAlgNone, in.data(), 100, size, out));
  size = 100;
  EXPECT_FALSE(DecompressBuffer(kCompAlgZlib, in.data(), 0, size, out));
  size = 100;
  EXPECT_FALSE(
      DecompressBuffer(static_cast<TSDBCompressionAlgorithm>(9), in.data(), 100, size, out));
}

struct AlgMode {
  TSDBCompressionAlgorithm alg;
  uint8_t mode;
};

std::vector<AlgMode> AllAlgorithmModes() {
  std::vector<AlgMode> v;
  for (uint8_t m = 0; m <= 9; ++m) v.push_back({kCompAlgZlib, m});
  for (uint8_t m = 1; m <= 9; ++m) v.push_back({kCompAlgBzip, m});
  for (uint8_t m = 1; m <= 9; ++m) v.push_back({kCompAlgPpm, m});
  return v;
}

TEST(CompressBufferTest, RoundTripEveryAlgorithmModeAndCorpus) {
  for (const AlgMode& am : AllAlgorithmModes()) {
    for (const Corpus& c : Corpora()) {
      SCOPED_TRACE(std::string(c.name) + " alg " + std::to_string(static_cast<int>(am.alg)) +
                   " mode " + std::to_string(am.mode));
      Bytes packed = Compress(am.alg, am.mode, c.data);
      ASSERT_FALSE(packed.empty());
      Bytes unpacked;
      ASSERT_TRUE(Decompress(am.alg, packed, static_cast<int32_t>(c.data.size()), unpacked));
      EXPECT_EQ(unpacked, c.data);
    }
  }
}

TEST(CompressBufferTest, StockLibrariesReadOurOutput) {
  for (const Corpus& c : Corpora()) {
    for (uint8_t mode = 0; mode <= 9; ++mode) {
      Bytes z = Compress(kCompAlgZlib, mode, c.data);
      Bytes plain(c.data.size() + 16);
      uLongf len = plain.size();
      ASSERT_EQ(uncompress(plain.data(), &len, z.data(), z.size()), Z_OK) << c.name;
      plain.resize(len);
      EXPECT_EQ(plain, c.data);
      if (mode == 0) continue;
      Bytes bz = Compress(kCompAlgBzip, mode, c.data);
      Bytes plain2(c.data.size() + 16);
      unsigned len2 = static_cast<unsigned>(plain2.size());
      ASSERT_EQ(BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(plain2.data()), &len2,
                                           reinterpret_cast<char*>(bz.data()),
                                           static_cast<unsigned>(bz.size()), 0, 0),
                BZ_OK)
          << c.name;
      plain2.resize(len2);
      EXPECT_EQ(plain2, c.data);
    }
  }
}

TEST(CompressBufferTest, StockLibraryOutputIsReadByUs) {
  const Bytes text = ThaiText(30000);
  Bytes z(compressBound(text.size()));
  uLongf zlen = z.size();
  ASSERT_EQ(compress2(z.data(), &zlen, text.data(), text.size(), 6), Z_OK);
  z.resize(zlen);
  Bytes out;
  ASSERT_TRUE(Decompress(kCompAlgZlib, z, static_cast<int32_t>(text.size()), out));
  EXPECT_EQ(out, text);
}

// Truncated, altered and over-long data: never an overrun (the sanitizers watch), never a
// success with wrong bytes for zlib and bzip2 (their own checksums), and for PPM either a
// failure or bytes that differ (the caller's CRC rejects them).
TEST(DecompressBufferTest, DamagedInputFailsWithoutOverrun) {
  const Bytes text = EnglishText(20000);
  const int32_t n = static_cast<int32_t>(text.size());
  for (TSDBCompressionAlgorithm alg : {kCompAlgZlib, kCompAlgBzip, kCompAlgPpm}) {
    SCOPED_TRACE(int(alg));
    Bytes packed = Compress(alg, 3, text);
    Bytes out;
    Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
    bool ok = Decompress(alg, cut, n, out);
    if (alg != kCompAlgPpm) {
      EXPECT_FALSE(ok);
    }
    if (ok) {
      EXPECT_NE(CRC32(0, out.data(), static_cast<int64_t>(out.size())), CRC32(0, text.data(), n));
    }

    Bytes altered = packed;
    for (size_t i = 8; i < altered.size(); i += 97) altered[i] ^= 0x5A;
    ok = Decompress(alg, altered, n, out);
    if (alg != kCompAlgPpm) {
      EXPECT_FALSE(ok);
    }
    if (ok) {
      EXPECT_NE(out, text);
    }

    // An expected size smaller than the data: the decoder stops at it and fails.
    EXPECT_FALSE(Decompress(alg, packed, n - 1, out));
    // A larger expectation delivers the true length; the caller compares it.
    ASSERT_TRUE(Decompress(alg, packed, n + 100, out));
    EXPECT_EQ(out, text);
  }
  // Unknown expected size: zlib and bzip2 grow their output, PPM refuses.
  Bytes out;
  EXPECT_TRUE(Decompress(kCompAlgZlib, Compress(kCompAlgZlib, 9, text), 0, out));
  EXPECT_EQ(out, text);
  EXPECT_TRUE(Decompress(kCompAlgBzip, Compress(kCompAlgBzip, 9, text), 0, out));
  EXPECT_EQ(out, text);
  EXPECT_FALSE(Decompress(kCompAlgPpm, Compress(kCompAlgPpm, 1, text), 0, out));
}

// The expected size is a claim of the stored data: a few bytes that claim 2 GB get the
// bytes they decode to and take memory for those, not for the claim.
TEST(DecompressBufferTest, AClaimedSizeTakesOnlyWhatTheDataDecodeTo) {
  const Bytes text = EnglishText(3000);
  for (TSDBCompressionAlgorithm alg : {kCompAlgZlib, kCompAlgBzip, kCompAlgPpm}) {
    SCOPED_TRACE(int(alg));
    const Bytes packed = Compress(alg, 3, text);
    Bytes out;
    largest_array = 0;
    ASSERT_TRUE(Decompress(alg, packed, INT32_MAX, out));
    EXPECT_EQ(out, text);
    EXPECT_LT(largest_array.load(), size_t{1} << 20);
  }
  // More than the first buffer holds: the output grows as the data fill it.
  const Bytes large = EnglishText(300000);
  for (TSDBCompressionAlgorithm alg : {kCompAlgZlib, kCompAlgBzip, kCompAlgPpm}) {
    SCOPED_TRACE(int(alg));
    Bytes out;
    largest_array = 0;
    ASSERT_TRUE(Decompress(alg, Compress(alg, 3, large), INT32_MAX, out));
    EXPECT_EQ(out, large);
    EXPECT_LT(largest_array.load(), size_t{2} << 20);
  }
}

// A PPM buffer cut short used to decode the fill behind its end as symbols until the output
// was full, however large the claim; it now fails as soon as the fill is all it has left.
TEST(PPMCoderTest, ACutBufferEndsWithoutFillingTheOutput) {
  const Bytes text = EnglishText(20000);
  for (uint8_t mode : {1, 5, 9}) {
    SCOPED_TRACE(int(mode));
    const Bytes packed = Compress(kCompAlgPpm, mode, text);
    for (size_t keep : {size_t{5}, packed.size() / 3, packed.size() / 2}) {
      const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(keep));
      Bytes out(1 << 22);
      PPMCodingStats stats;
      EXPECT_EQ(PPMDecompressBuffer(cut.data(), static_cast<int32_t>(cut.size()), out.data(),
                                    static_cast<int32_t>(out.size()), &stats),
                0);
      EXPECT_FALSE(stats.output_full);
      largest_array = 0;
      Bytes result;
      EXPECT_FALSE(Decompress(kCompAlgPpm, cut, 64 << 20, result));
      EXPECT_LT(largest_array.load(), size_t{1} << 20);
    }
  }
}

TEST(DecompressBufferTest, RandomGarbageNeverOverruns) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    Bytes garbage = RandomBytes(200 + seed * 13, seed);
    garbage[0] = 0x11;  // a valid PPM header (order 2, 2 MB) so the decoder runs
    garbage[1] = 0x60;
    garbage[2] = garbage[3] = 0;
    for (TSDBCompressionAlgorithm alg : {kCompAlgZlib, kCompAlgBzip, kCompAlgPpm}) {
      Bytes out;
      Decompress(alg, garbage, 5000, out);
      EXPECT_LE(out.size(), 5000u);
    }
  }
}

// Valid coded buffers with a few bytes changed, for every order from 1 to 16: the decoder
// ends (fails or delivers at most the expected size) and never touches memory it does not own.
TEST(PPMCoderTest, MutatedInputNeverOverruns) {
  const Bytes text = EnglishText(6000);
  std::mt19937 gen(5);
  for (int order = 1; order <= 16; ++order) {
    Bytes packed(text.size() * 2);
    const int32_t n =
        PPMCompressBuffer(text.data(), static_cast<int32_t>(text.size()), packed.data(),
                          static_cast<int32_t>(packed.size()), order, 1);
    ASSERT_GT(n, 4) << order;
    packed.resize(static_cast<size_t>(n));
    for (int trial = 0; trial < 12; ++trial) {
      Bytes damaged = packed;
      for (int k = 0; k < 1 + trial % 4; ++k)
        damaged[4 + gen() % (damaged.size() - 4)] ^= static_cast<uint8_t>(1 + gen() % 255);
      Bytes out(text.size());
      const int32_t got = PPMDecompressBuffer(damaged.data(), static_cast<int32_t>(damaged.size()),
                                              out.data(), static_cast<int32_t>(out.size()));
      EXPECT_LE(got, static_cast<int32_t>(out.size()));
    }
  }
}

TEST(PPMCoderTest, HeaderWordsOfTheModes) {
  const Bytes in = FromString("abc");
  const std::pair<int, Bytes> cases[] = {
      {1, {0x11, 0x60, 0x00, 0x00}}, {5, {0x56, 0x61, 0x00, 0x00}}, {9, {0x3F, 0x66, 0x00, 0x00}}};
  for (const auto& [mode, header] : cases) {
    Bytes packed = Compress(kCompAlgPpm, static_cast<uint8_t>(mode), in);
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4), header) << mode;
  }
}

TEST(PPMCoderTest, EmptyInputAndForeignVariant) {
  uint8_t out[64] = {};
  int32_t n = PPMCompressBuffer(nullptr, 0, out, sizeof(out), 2, 2);
  EXPECT_GT(n, 4);  // header, the end-of-data symbol, four flushed bytes
  uint8_t decoded[4];
  EXPECT_EQ(PPMDecompressBuffer(out, n, decoded, sizeof(decoded)), 0);  // zero bytes decoded

  Bytes text = EnglishText(500);
  Bytes packed = Compress(kCompAlgPpm, 1, text);
  packed[1] = 0x70;  // variant "H"
  Bytes result(text.size());
  EXPECT_EQ(PPMDecompressBuffer(packed.data(), static_cast<int32_t>(packed.size()), result.data(),
                                static_cast<int32_t>(result.size())),
            0);
}

TEST(PPMCoderTest, OutputThatWouldNotFitFails) {
  Bytes random = RandomBytes(5000, 11);
  Bytes out(random.size() / 2);
  EXPECT_EQ(PPMCompressBuffer(random.data(), static_cast<int32_t>(random.size()), out.data(),
                              static_cast<int32_t>(out.size()), 4, 7),
            0);
}

TEST(PPMCoderTest, DeterministicAcrossCallsModesAndThreads) {
  const Bytes text = ThaiText(80000);
  const Bytes first = Compress(kCompAlgPpm, 4, text);
  Compress(kCompAlgPpm, 8, EnglishText(30000));  // another model in between
  EXPECT_EQ(Compress(kCompAlgPpm, 4, text), first);

  // Two threads coding at once give the same bytes as one thread alone.
  Bytes results[2];
  std::thread a([&] { results[0] = Compress(kCompAlgPpm, 4, text); });
  std::thread b([&] { results[1] = Compress(kCompAlgPpm, 4, text); });
  a.join();
  b.join();
  EXPECT_EQ(results[0], first);
  EXPECT_EQ(results[1], first);
}

// The coded form is stored in database files: any change to the coder that changes its bytes
// makes older files unreadable.  These fixed results guard it.
TEST(PPMCoderTest, CodedBytesAreStable) {
  const Bytes text = EnglishText(5000);
  const struct {
    uint8_t mode;
    size_t size;
    uint32_t crc;
  } cases[] = {{1, 615, 0x55BF47F5u}, {5, 634, 0xBB4E6B18u}, {9, 661, 0xAF5E81ECu}};
  for (const auto& c : cases) {
    const Bytes packed = Compress(kCompAlgPpm, c.mode, text);
    EXPECT_EQ(packed.size(), c.size) << int(c.mode);
    EXPECT_EQ(CRC32(0, packed.data(), static_cast<int64_t>(packed.size())), c.crc) << int(c.mode);
  }
}

// Inputs far larger than the model memory make the model start over while coding (and join
// free units before that); decoding must start over at the same points.
TEST(PPMCoderTest, ModelRestartsKeepRoundTrip) {
  Bytes big = EnglishText(700000);
  Bytes random = RandomBytes(600000, 99);
  Bytes thai = ThaiText(500000);
  big.insert(big.end(), random.begin(), random.end());
  big.insert(big.end(), thai.begin(), thai.end());
  const int32_t n = static_cast<int32_t>(big.size());
  Bytes packed(big.size() + big.size() / 20 + 50);
  PPMCodingStats encode_stats;
  const int32_t packed_size = PPMCompressBuffer(
      big.data(), n, packed.data(), static_cast<int32_t>(packed.size()), 2, 2, &encode_stats);
  ASSERT_GT(packed_size, 0);
  EXPECT_GE(encode_stats.restarts, 1);
  EXPECT_GE(encode_stats.glues, 1);
  Bytes out(big.size());
  PPMCodingStats decode_stats;
  ASSERT_EQ(PPMDecompressBuffer(packed.data(), packed_size, out.data(), n, &decode_stats), n);
  EXPECT_TRUE(out == big);
  EXPECT_EQ(decode_stats.restarts, encode_stats.restarts);
  EXPECT_EQ(decode_stats.glues, encode_stats.glues);
}

// The model must actually predict: on English text it beats zlib's best level.
TEST(PPMCoderTest, CompressesTextBetterThanDeflate) {
  const Bytes text = EnglishText(200000);
  EXPECT_LT(Compress(kCompAlgPpm, 5, text).size(), Compress(kCompAlgZlib, 9, text).size());
}

}  // namespace
}  // namespace sdb
