// Labels: crypto
// Known-answer tests of the block ciphers: each keyed with raw key bytes, one block encrypted
// and decrypted.
#include <gtest/gtest.h>

#include "engine/storage/streams/cipher.h"
#include "tests/engine/storage/streams/crypto_test_util.h"

namespace sdb {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::Unhex;

// One known answer. The source text becomes the failure trace and create is a plain function
// pointer, so each row is tested on a cipher of its own. The hex fields are compared as text with
// Hex() output, so expected values must be written in lower case.
struct Vector {
  const char* source;
  std::shared_ptr<TCipher> (*create)();
  const char* key;
  const char* plain;
  const char* cipher;
};

// The length of the key selects the variant: 32, 48 and 64 hex digits give 16, 24 and 32 key
// bytes. The Rijndael rows show that a 16-byte key is used as such and not padded to the 32 bytes
// KeySize() reports, since that would give another answer. Each plain text must be exactly one
// block of its class: 16 bytes for Rijndael and Twofish, 8 for DES and Blowfish.
const Vector kVectors[] = {
    // FIPS 197, appendix B and appendix C.1 / C.3.
    {"FIPS 197 B", &MakeCipherOf<TCipher_Rijndael>, "2b7e151628aed2a6abf7158809cf4f3c",
     "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS 197 C.1", &MakeCipherOf<TCipher_Rijndael>, "000102030405060708090a0b0c0d0e0f",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS 197 C.2", &MakeCipherOf<TCipher_Rijndael>,
     "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS 197 C.3", &MakeCipherOf<TCipher_Rijndael>,
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    // DES: the classic worked example, the "Now is the time for all " example of FIPS 81 and
    // the first variable-plaintext known-answer entries (key 01..01).
    {"DES worked example", &MakeCipherOf<TCipher_1DES>, "133457799bbcdff1", "0123456789abcdef",
     "85e813540f0ab405"},
    {"FIPS 81 ECB", &MakeCipherOf<TCipher_1DES>, "0123456789abcdef", "4e6f772069732074",
     "3fa40e8a984d4815"},
    {"DES KAT 1", &MakeCipherOf<TCipher_1DES>, "0101010101010101", "8000000000000000",
     "95f8a5e5dd31d900"},
    {"DES KAT 2", &MakeCipherOf<TCipher_1DES>, "0101010101010101", "4000000000000000",
     "dd7f121ca5015619"},
    // Blowfish: Schneier's vectors.
    {"Blowfish zero", &MakeCipherOf<TCipher_Blowfish>, "0000000000000000", "0000000000000000",
     "4ef997456198dd78"},
    {"Blowfish ones", &MakeCipherOf<TCipher_Blowfish>, "ffffffffffffffff", "ffffffffffffffff",
     "51866fd5b85ecb8a"},
    {"Blowfish 3", &MakeCipherOf<TCipher_Blowfish>, "3000000000000000", "1000000000000001",
     "7d856f9a613063f2"},
    // Twofish: the authors' zero-key, zero-plaintext vectors (first ECB_TBL entries).
    {"Twofish 128", &MakeCipherOf<TCipher_Twofish>, "00000000000000000000000000000000",
     "00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a"},
    {"Twofish 192", &MakeCipherOf<TCipher_Twofish>,
     "000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "efa71f788965bd4453f860178fc19101"},
    {"Twofish 256", &MakeCipherOf<TCipher_Twofish>,
     "0000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "57ff739d4dc92c1bd7fc01700cc8216f"},
};

TEST(CipherVectorsTest, EncryptAndDecryptOneBlock) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.source);
    auto cipher = v.create();
    const Bytes key = Unhex(v.key);
    // No initial vector is passed: the block calls below are expected to give the bare cipher
    // answers, without chaining.
    cipher->Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
    Bytes block = Unhex(v.plain);
    // EncryptBlock gets a pointer and no length, so a plain text of the wrong size has to stop the
    // test before the call reads or writes past the buffer.
    ASSERT_EQ(static_cast<int32_t>(block.size()), cipher->BlockLength());
    cipher->EncryptBlock(block.data());
    EXPECT_EQ(Hex(block), v.cipher);
    // Decrypts the result of the encryption in place, so this checks the round trip even when the
    // expectation above has failed.
    cipher->DecryptBlock(block.data());
    EXPECT_EQ(Hex(block), v.plain);
  }
}

// FIPS 81: "Now is the time for all " in the classic block mode (CBC, IV 1234567890abcdef),
// which is mode 1 of the cipher.
TEST(CipherVectorsTest, DesCbcMatchesFips81) {
  auto des = MakeCipherOf<TCipher_1DES>();
  const Bytes key = Unhex("0123456789abcdef");
  const Bytes iv = Unhex("1234567890abcdef");
  des->Mode = 1;
  des->Init(key.data(), 8, iv.data());
  std::string text = "Now is the time for all ";
  // Source and destination are the same buffer, and 24 bytes are exactly three DES blocks. The
  // first block 4e6f772069732074 is xored with the IV to 5c5b2158f9d8ed9b before it is encrypted,
  // giving e5c7cdde872bf27c.
  des->EncipherData(text.data(), text.data(), 24);
  EXPECT_EQ(Hex(text), "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
  // Decryption has to start from the IV again. In CBC a wrong starting value would garble the
  // first 8 bytes and leave the later blocks right.
  des->ResetFeedback();
  des->DecipherData(text.data(), text.data(), 24);
  EXPECT_EQ(text, "Now is the time for all ");
}

TEST(CipherVectorsTest, ClassParameters) {
  struct Case {
    std::shared_ptr<TCipher> cipher;
    const char* name;
    int32_t block, key, context;
  };
  // The key column is the size at which longer keys are cut, not the only length accepted. The two
  // triple DES classes report three times the context of TCipher_1DES, 768 = 3 * 256, but only
  // TCipher_3TDES also has a block of 24 bytes.
  const Case cases[] = {
      {MakeCipherOf<TCipher_Rijndael>(), "TCipher_Rijndael", 16, 32, 480},
      {MakeCipherOf<TCipher_Blowfish>(), "TCipher_Blowfish", 8, 56, 4168},
      {MakeCipherOf<TCipher_1DES>(), "TCipher_1DES", 8, 8, 256},
      {MakeCipherOf<TCipher_3DES>(), "TCipher_3DES", 8, 24, 768},
      {MakeCipherOf<TCipher_3TDES>(), "TCipher_3TDES", 24, 24, 768},
      {MakeCipherOf<TCipher_Twofish>(), "TCipher_Twofish", 16, 32, 4256},
      {MakeCipherOf<TCipher_Square>(), "TCipher_Square", 16, 16, 288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cipher->ClassType()->name, c.name);
    EXPECT_EQ(c.cipher->BlockLength(), c.block);
    EXPECT_EQ(c.cipher->KeySize(), c.key);
    EXPECT_EQ(c.cipher->ContextSize(), c.context);
    // These objects have not seen Init, so the last three checks cover the state a new cipher
    // starts in.
    EXPECT_EQ(c.cipher->Mode, 0);
    EXPECT_FALSE(c.cipher->Initialized());
    EXPECT_EQ(c.cipher->KeyHashClass(), THash_RipeMD256::ClassInfo());
  }
}

// Keys shorter than the class needs are zero-padded, longer ones cut.
TEST(CipherVectorsTest, ShortKeysArePaddedLongKeysCut) {
  // 40 bytes, more than the largest KeySize() in the list below (32), so each class has to cut it.
  const Bytes key = Unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                          "2021222324252627");
  for (auto create : {&MakeCipherOf<TCipher_Rijndael>, &MakeCipherOf<TCipher_1DES>,
                      &MakeCipherOf<TCipher_Square>, &MakeCipherOf<TCipher_Twofish>}) {
    auto a = create();
    auto b = create();
    SCOPED_TRACE(a->ClassType()->name);
    a->Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
    // Passes just the first KeySize() bytes of the same key. Equal output means that the bytes
    // beyond them had no influence in the other cipher.
    b->Init(key.data(), a->KeySize(), nullptr);
    Bytes x(a->BlockLength(), 0x42), y = x;
    a->EncryptBlock(x.data());
    b->EncryptBlock(y.data());
    EXPECT_EQ(x, y);
  }
  // 5 bytes of DES key equal the same 5 bytes followed by zeros; a negative length is none.
  auto a = MakeCipherOf<TCipher_1DES>();
  auto b = MakeCipherOf<TCipher_1DES>();
  const Bytes padded = Unhex("0102030405000000");
  // Both calls read the same buffer; only the length differs. The three bytes after the first five
  // are zero, which is what the padding has to supply.
  a->Init(padded.data(), 5, nullptr);
  b->Init(padded.data(), 8, nullptr);
  Bytes x(8, 7), y(8, 7);
  a->EncryptBlock(x.data());
  b->EncryptBlock(y.data());
  EXPECT_EQ(x, y);
  auto none = MakeCipherOf<TCipher_Blowfish>();
  // With a negative length no key byte may be used, yet Init still has to finish and leave the
  // cipher initialized.
  none->Init(padded.data(), -4, nullptr);
  EXPECT_TRUE(none->Initialized());
}

}  // namespace
}  // namespace sdb

namespace sdb {
namespace {

// Checks the test data that each class carries itself. This is the known-answer check here for
// TCipher_3DES, TCipher_3TDES and TCipher_Square, which have no row in kVectors.
TEST(CipherVectorsTest, ReferenceDataOfEveryClass) {
  for (auto create : {&MakeCipherOf<TCipher_Rijndael>, &MakeCipherOf<TCipher_Blowfish>,
                      &MakeCipherOf<TCipher_1DES>, &MakeCipherOf<TCipher_3DES>,
                      &MakeCipherOf<TCipher_3TDES>, &MakeCipherOf<TCipher_Twofish>,
                      &MakeCipherOf<TCipher_Square>}) {
    auto cipher = create();
    SCOPED_TRACE(cipher->ClassType()->name);
    const TCipherReference ref = cipher->ReferenceData();
    const Bytes key = Unhex(ref.key);
    cipher->Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
    Bytes block = Unhex(ref.plain);
    ASSERT_EQ(static_cast<int32_t>(block.size()), cipher->BlockLength());
    cipher->EncryptBlock(block.data());
    EXPECT_EQ(Hex(block), ref.cipher);
  }
}

}  // namespace
}  // namespace sdb
