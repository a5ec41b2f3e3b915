// Labels: crypto
// Cross-check of the engine's ciphers, digests and page recipe against a second, independent
// implementation (the Crypto++ library, linked into this test only) on random keys and data.
#include <crypto++/blowfish.h>
#include <crypto++/des.h>
// Must come before md4.h: Crypto++ files MD4 under its weak algorithms, and the name
// CryptoPP::Weak::MD4 used in the digest test exists only when this macro is set at that include.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md4.h>
#include <crypto++/rijndael.h>
#include <crypto++/ripemd.h>
#include <crypto++/square.h>
#include <crypto++/twofish.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/storage/streams/cipher.h"
#include "engine/storage/streams/hash.h"
#include "engine/storage/streams/page_encryption.h"
#include "tests/engine/storage/streams/crypto_test_util.h"

namespace sdb {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::RandomBytes;

// Runs one engine cipher against its Crypto++ counterpart. The caller passes a factory and the key
// sizes in bytes; each size gets 20 random keys with one random block each. Encryption must equal
// the reference, and decrypting that result must give back the plain block, so both directions are
// tied to the same reference value. The fixed seed makes a failure repeat on the next run.
template <class Reference>
void CheckBlockCipher(std::shared_ptr<TCipher> (*create)(), std::vector<size_t> key_sizes) {
  std::mt19937 rng(12345);
  for (size_t key_size : key_sizes) {
    for (int trial = 0; trial < 20; ++trial) {
      const Bytes key = RandomBytes(rng, key_size);
      // A new object for each trial, so no key schedule from an earlier key can influence the
      // result.
      auto ours = create();
      ours->Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
      typename Reference::Encryption enc(key.data(), key.size());
      typename Reference::Decryption dec(key.data(), key.size());
      // The block length comes from the engine's cipher, which lets 8-byte and 16-byte ciphers
      // share this template.
      const Bytes plain = RandomBytes(rng, static_cast<size_t>(ours->BlockLength()));
      // The engine's calls work in place, so block starts as a copy and plain stays intact for the
      // final comparison.
      Bytes expected(plain.size()), block = plain;
      enc.ProcessBlock(plain.data(), expected.data());
      ours->EncryptBlock(block.data());
      ASSERT_EQ(Hex(block), Hex(expected)) << ours->ClassType()->name << " key " << Hex(key);
      Bytes back(plain.size());
      dec.ProcessBlock(expected.data(), back.data());
      ours->DecryptBlock(block.data());
      ASSERT_EQ(block, plain);
    }
  }
}

TEST(CryptoCrossCheckTest, BlockCiphers) {
  CheckBlockCipher<CryptoPP::Rijndael>(&MakeCipherOf<TCipher_Rijndael>, {16, 24, 32});
  CheckBlockCipher<CryptoPP::DES>(&MakeCipherOf<TCipher_1DES>, {8});
  CheckBlockCipher<CryptoPP::DES_EDE3>(&MakeCipherOf<TCipher_3DES>, {24});
  // Blowfish takes keys of variable length; 4 and 56 bytes are the two ends of its range (32 to
  // 448 bits).
  CheckBlockCipher<CryptoPP::Blowfish>(&MakeCipherOf<TCipher_Blowfish>, {4, 16, 32, 56});
  CheckBlockCipher<CryptoPP::Twofish>(&MakeCipherOf<TCipher_Twofish>, {16, 24, 32});
  CheckBlockCipher<CryptoPP::Square>(&MakeCipherOf<TCipher_Square>, {16});
}

// The 24-byte block: DES over three blocks with K1, words 1 and 2 exchanged, DES decryption
// with K2, exchanged back, DES with K3.
TEST(CryptoCrossCheckTest, TripleDesOverThreeBlocks) {
  std::mt19937 rng(777);
  for (int trial = 0; trial < 20; ++trial) {
    const Bytes key = RandomBytes(rng, 24);
    const Bytes plain = RandomBytes(rng, 24);
    // The 24 key bytes split into K1 = bytes 0-7, K2 = bytes 8-15 and K3 = bytes 16-23.
    CryptoPP::DES::Encryption e1(key.data(), 8), e3(key.data() + 16, 8);
    CryptoPP::DES::Decryption d2(key.data() + 8, 8);
    Bytes expected = plain;
    auto each = [&](CryptoPP::BlockTransformation& t) {
      for (int i = 0; i < 3; ++i) t.ProcessBlock(expected.data() + 8 * i);
    };
    // Exchanges bytes 4-7 with bytes 8-11, so the second half of block 0 trades places with the
    // first half of block 1. Bytes 16-23 never move, which leaves the third block as ordinary
    // three-key DES. The exchange is its own inverse, so calling it again restores the order.
    auto swap12 = [&] {
      for (int i = 0; i < 4; ++i) std::swap(expected[4 + i], expected[8 + i]);
    };
    each(e1);
    swap12();
    each(d2);
    swap12();
    each(e3);
    auto ours = MakeCipherOf<TCipher_3TDES>();
    ours->Init(key.data(), 24, nullptr);
    Bytes block = plain;
    ours->EncryptBlock(block.data());
    ASSERT_EQ(Hex(block), Hex(expected));
    ours->DecryptBlock(block.data());
    ASSERT_EQ(block, plain);
  }
}

TEST(CryptoCrossCheckTest, Digests) {
  std::mt19937 rng(99);
  // The lengths surround the padding limits of a 64-byte block. Padding needs one marker byte and
  // an 8-byte length: 55 + 9 = 64 still fits one block, while 56 spills into a second. Likewise
  // 119 + 9 = 128 fills two blocks and 120 needs a third.
  for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4096}) {
    const Bytes data = RandomBytes(rng, length);
    auto digest = [&](CryptoPP::HashTransformation&& h) {
      Bytes out(h.DigestSize());
      h.CalculateDigest(out.data(), data.data(), data.size());
      return Hex(out);
    };
    // The view carries its length, so zero bytes in the random data do not end the text early.
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    EXPECT_EQ(Hex(THash_MD4::Create()->DigestOf(text)), digest(CryptoPP::Weak::MD4()));
    EXPECT_EQ(Hex(THash_RipeMD128::Create()->DigestOf(text)), digest(CryptoPP::RIPEMD128()));
    EXPECT_EQ(Hex(THash_RipeMD256::Create()->DigestOf(text)), digest(CryptoPP::RIPEMD256()));
  }
}

// The whole page recipe of algorithms 0 ("Rijndael_128") and 6 ("Twofish_256") rebuilt from
// the reference library: key = the key hash of the password, initial vector = one block of the
// fill byte, C := E(P xor F), F := C xor F, and a final partial block xor E(F).
template <class Cipher, class Hash>
Bytes ReferencePageEncryption(const std::string& password, Bytes data) {
  // The digest size fixes the key size and with it the cipher variant: RIPEMD-128 yields 16 bytes,
  // RIPEMD-256 yields 32. The data parameter is a copy, so the caller's page stays plain for the
  // next algorithm.
  Hash hash;
  Bytes key(hash.DigestSize());
  hash.CalculateDigest(key.data(), reinterpret_cast<const uint8_t*>(password.data()),
                       password.size());
  typename Cipher::Encryption enc(key.data(), key.size());
  Bytes f(16, kVectorFillByte), block(16);
  size_t pos = 0;
  for (; pos + 16 <= data.size(); pos += 16) {
    for (int i = 0; i < 16; ++i) block[i] = data[pos + i] ^ f[i];
    enc.ProcessBlock(block.data());
    for (int i = 0; i < 16; ++i) {
      data[pos + i] = block[i];
      // F accumulates every cipher block so far, unlike plain CBC, where F would simply become the
      // last cipher block.
      f[i] ^= block[i];
    }
  }
  // The tail is XORed with the encrypted F instead of being padded, so the output keeps the
  // input's length.
  if (pos < data.size()) {
    enc.ProcessBlock(f.data(), block.data());
    for (size_t i = 0; pos + i < data.size(); ++i) data[pos + i] ^= block[i];
  }
  return data;
}

TEST(CryptoCrossCheckTest, PageRecipeRebuiltIndependently) {
  std::mt19937 rng(4056);
  // 4056 = 253 * 16 + 8, so each page goes through the chained blocks and also the 8-byte tail.
  const Bytes page = RandomBytes(rng, 4056);
  for (const std::string password : {"secret", "x", "a much longer pass phrase 0123456789"}) {
    Bytes ours = page;
    ASSERT_TRUE(EncryptPageData(TSDBCryptoKind::kRijndael128, password, ours.data(), static_cast<int32_t>(ours.size())));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument list.
    EXPECT_EQ(ours,
              (ReferencePageEncryption<CryptoPP::Rijndael, CryptoPP::RIPEMD128>(password, page)));
    ours = page;
    ASSERT_TRUE(EncryptPageData(TSDBCryptoKind::kRijndael256, password, ours.data(), static_cast<int32_t>(ours.size())));
    EXPECT_EQ(ours,
              (ReferencePageEncryption<CryptoPP::Rijndael, CryptoPP::RIPEMD256>(password, page)));
    ours = page;
    ASSERT_TRUE(EncryptPageData(TSDBCryptoKind::kTwofish256, password, ours.data(), static_cast<int32_t>(ours.size())));
    EXPECT_EQ(ours,
              (ReferencePageEncryption<CryptoPP::Twofish, CryptoPP::RIPEMD256>(password, page)));
    ours = page;
    ASSERT_TRUE(EncryptPageData(TSDBCryptoKind::kSquare, password, ours.data(), static_cast<int32_t>(ours.size())));
    EXPECT_EQ(ours,
              (ReferencePageEncryption<CryptoPP::Square, CryptoPP::RIPEMD128>(password, page)));
  }
}

}  // namespace
}  // namespace sdb
