// Labels: crypto
#include "engine/storage/streams/page_encryption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/engine/storage/streams/crypto_test_util.h"

namespace sdb {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::RandomBytes;

constexpr int32_t kDataArea = 4056;

// The table row numbered `n`, also one outside the table.
TSDBCryptoKind Kind(int n) { return static_cast<TSDBCryptoKind>(n); }

TEST(PageEncryptionTest, AlgorithmTable) {
  struct Row {
    const char* name;
    TCipherClass cipher;
    THashClass hash;
  };
  const Row rows[] = {
      {"Rijndael_128", TCipher_Rijndael::ClassInfo(), THash_RipeMD128::ClassInfo()},
      {"Rijndael_256", TCipher_Rijndael::ClassInfo(), THash_RipeMD256::ClassInfo()},
      {"DES_Single", TCipher_1DES::ClassInfo(), THash_RipeMD128::ClassInfo()},
      {"DES_Triple", TCipher_3TDES::ClassInfo(), THash_RipeMD128::ClassInfo()},
      {"Blowfish", TCipher_Blowfish::ClassInfo(), THash_RipeMD256::ClassInfo()},
      {"Twofish_128", TCipher_Twofish::ClassInfo(), THash_RipeMD128::ClassInfo()},
      {"Twofish_256", TCipher_Twofish::ClassInfo(), THash_RipeMD256::ClassInfo()},
      {"Square", TCipher_Square::ClassInfo(), THash_RipeMD128::ClassInfo()},
  };
  for (uint8_t i = 0; i < 8; ++i) {
    const auto kind = static_cast<TSDBCryptoKind>(i);
    const TSDBCryptoAlgorithm* row = FindCryptoAlgorithm(kind);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, rows[i].name);
    EXPECT_EQ(row->cipher_class, rows[i].cipher);
    EXPECT_EQ(row->key_hash, rows[i].hash);
    EXPECT_EQ(FindCryptoAlgorithmByName(rows[i].name), row);
    EXPECT_TRUE(IsValidCryptoAlgorithm(kind));
  }
  for (int bad : {8, 9, 255}) {
    EXPECT_FALSE(IsValidCryptoAlgorithm(static_cast<TSDBCryptoKind>(bad)));
    EXPECT_EQ(FindCryptoAlgorithm(static_cast<TSDBCryptoKind>(bad)), nullptr);
  }
  EXPECT_EQ(FindCryptoAlgorithmByName("rijndael_128"), nullptr);
}

TEST(PageEncryptionTest, EveryAlgorithmRestoresPageSizedBuffers) {
  std::mt19937 rng(1);
  for (int32_t size : {kDataArea, 4096, 256, 20, 1}) {
    const Bytes plain = RandomBytes(rng, static_cast<size_t>(size));
    for (uint8_t algorithm = 0; algorithm < 8; ++algorithm) {
      SCOPED_TRACE(std::to_string(algorithm) + " size " + std::to_string(size));
      Bytes data = plain;
      ASSERT_TRUE(EncryptPageData(Kind(algorithm), "secret", data.data(), size));
      EXPECT_NE(data, plain);
      Bytes again = plain;
      ASSERT_TRUE(EncryptPageData(Kind(algorithm), "secret", again.data(), size));
      EXPECT_EQ(again, data);  // the same starting feedback for every buffer
      Bytes other = plain;
      ASSERT_TRUE(EncryptPageData(Kind(algorithm), "secreT", other.data(), size));
      EXPECT_NE(other, data);
      ASSERT_TRUE(DecryptPageData(Kind(algorithm), "secret", data.data(), size));
      EXPECT_EQ(data, plain);
    }
  }
}

TEST(PageEncryptionTest, AlgorithmsGiveDifferentCiphertexts) {
  Bytes first(kDataArea, 0);
  ASSERT_TRUE(EncryptPageData(Kind(0), "pw", first.data(), kDataArea));
  for (uint8_t algorithm = 1; algorithm < 8; ++algorithm) {
    Bytes data(kDataArea, 0);
    ASSERT_TRUE(EncryptPageData(Kind(algorithm), "pw", data.data(), kDataArea));
    EXPECT_NE(data, first) << int(algorithm);
  }
}

// The recipe as written out: create the cipher with the password (keyed through the default
// hash), select the algorithm's hash, key again with the cipher's own initial vector.  The
// engine's shortcut must give exactly this.
TEST(PageEncryptionTest, ShortcutEqualsTheFullRecipe) {
  std::mt19937 rng(2);
  const Bytes plain = RandomBytes(rng, kDataArea);
  for (uint8_t algorithm = 0; algorithm < 8; ++algorithm) {
    const TSDBCryptoAlgorithm* row = FindCryptoAlgorithm(Kind(algorithm));
    std::shared_ptr<TCipher> cipher = row->cipher_class->create();
    cipher->InitKey("geheim", nullptr);  // what creating it with the password does
    cipher->SelectKeyHash(row->key_hash);
    cipher->InitKey("geheim", cipher->InitVector());
    const size_t b = static_cast<size_t>(cipher->BlockLength());
    EXPECT_EQ(Hex(cipher->InitVector(), b), Hex(Bytes(b, kVectorFillByte)));
    Bytes expected = plain;
    cipher->EncipherData(expected.data(), expected.data(), kDataArea);
    Bytes data = plain;
    ASSERT_TRUE(EncryptPageData(Kind(algorithm), "geheim", data.data(), kDataArea));
    EXPECT_EQ(data, expected) << int(algorithm);
  }
}

TEST(PageEncryptionTest, AlgorithmOutsideTheTableIsRefused) {
  const Bytes plain(kDataArea, 0x33);
  for (int bad : {8, 9, 200, 255}) {
    Bytes data = plain;
    EXPECT_FALSE(EncryptPageData(Kind(bad), "pw", data.data(), kDataArea));
    EXPECT_FALSE(DecryptPageData(Kind(bad), "pw", data.data(), kDataArea));
    EXPECT_EQ(data, plain);
    EXPECT_EQ(CreatePageCipher(Kind(bad), "pw"), nullptr);
  }
}

// "DES_Triple" keys the 24-byte triple DES with the 16-byte RIPEMD-128 digest: the third DES
// key is all zero.  Keying it with K3 = K1 instead gives another ciphertext.
TEST(PageEncryptionTest, TripleDesUsesAZeroThirdKey) {
  const std::string digest = THash_RipeMD128::Create()->DigestOf("pw");
  Bytes page(kDataArea, 0x11), zero_k3 = page, k3_is_k1 = page;
  ASSERT_TRUE(EncryptPageData(Kind(3), "pw", page.data(), kDataArea));

  const Bytes fill(24, kVectorFillByte);
  Bytes key(24, 0);
  std::memcpy(key.data(), digest.data(), 16);
  auto a = MakeCipherOf<TCipher_3TDES>();
  a->Init(key.data(), 24, fill.data());
  a->EncipherData(zero_k3.data(), zero_k3.data(), kDataArea);
  EXPECT_EQ(page, zero_k3);

  std::memcpy(key.data() + 16, digest.data(), 8);
  auto b = MakeCipherOf<TCipher_3TDES>();
  b->Init(key.data(), 24, fill.data());
  b->EncipherData(k3_is_k1.data(), k3_is_k1.data(), kDataArea);
  EXPECT_NE(page, k3_is_k1);
}

// The data area of 4056 bytes is 253 blocks of 16 and a partial block of 8: changing the last
// byte changes only the last byte of the ciphertext.
TEST(PageEncryptionTest, PartialFinalBlockIsAKeyStream) {
  Bytes a(kDataArea, 0), b(kDataArea, 0);
  b.back() = 1;
  ASSERT_TRUE(EncryptPageData(Kind(0), "pw", a.data(), kDataArea));
  ASSERT_TRUE(EncryptPageData(Kind(0), "pw", b.data(), kDataArea));
  EXPECT_TRUE(std::equal(a.begin(), a.end() - 1, b.begin()));
  EXPECT_EQ(a.back() ^ b.back(), 1);
}

// Stored databases depend on these bytes: any change to a cipher, a digest, the key
// derivation, the fill byte or the mode shows here.
TEST(PageEncryptionTest, FrozenCiphertexts) {
  const char* expected[8] = {
      "a6b33f5fccdc0eab3d18d4e4e3b234fbc2878f2f45420c877dc478de82a584ab3e2b22c603972ec2",
      "ca04141d59f4ae9120794d3fa709c88a0aea538ec7ecd0ebd3475edcb3a53938857ffdff6fa52802",
      "842779b1c7f7626d6f0c674f09d24b5a2e2a0c20a609a08d6676355ddd7982dd0675ba680c922ce8",
      "40e495f8553b54e986b5f8e8fd7e5952949d61956c18d3c4354117b6be623051d0ec2f34a1491daf",
      "ad94dc38a3013694a80ea96c7f26300c1609ac0da28dd932e732cbbd46ba9120c3cd482dc70746bb",
      "fbfb02ff7655d03c93d12a071588dbfa0c1532ed1eb21df9a8ddb3cd4f1db08adc056874e10e8167",
      "4527929f5f39e4e38aece12b83637e30b183f487a8601be7c56d570f27f3b186be7c3737fe1347dc",
      "ececf0075886e83a5bd8568b2ecd6c3545ecec5b49e2e4eb7a7bd4920056dd053eb21c7fdeffb861",
  };
  Bytes plain(40);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
  for (uint8_t algorithm = 0; algorithm < 8; ++algorithm) {
    Bytes data = plain;
    ASSERT_TRUE(EncryptPageData(Kind(algorithm), "secret", data.data(), 40));
    EXPECT_EQ(Hex(data), expected[algorithm]) << int(algorithm);
  }
}

TEST(PageEncryptionTest, EmptyAndZeroLengthBuffers) {
  Bytes data(16, 5);
  EXPECT_TRUE(EncryptPageData(Kind(0), "pw", data.data(), 0));
  EXPECT_EQ(data, Bytes(16, 5));
  EXPECT_TRUE(EncryptPageData(Kind(4), "", data.data(), 16));  // an empty password still keys
  EXPECT_TRUE(DecryptPageData(Kind(4), "", data.data(), 16));
  EXPECT_EQ(data, Bytes(16, 5));
}

}  // namespace
}  // namespace sdb
