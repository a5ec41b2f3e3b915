// Labels: crypto
// The cipher framework: keying, initial vector, block modes and the key-before-use rule.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/storage/streams/cipher.h"
#include "tests/engine/storage/streams/crypto_test_util.h"

namespace sdb {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::RandomBytes;

using Factory = std::shared_ptr<TCipher> (*)();
// Factories rather than objects, because keying and ciphering change a cipher's state and each
// check needs a fresh one. Block lengths differ between the classes, so tests that loop over this
// table ask BlockLength() instead of assuming 16.
const Factory kAllClasses[] = {&MakeCipherOf<TCipher_Rijndael>, &MakeCipherOf<TCipher_Blowfish>,
                               &MakeCipherOf<TCipher_1DES>,     &MakeCipherOf<TCipher_3DES>,
                               &MakeCipherOf<TCipher_3TDES>,    &MakeCipherOf<TCipher_Twofish>,
                               &MakeCipherOf<TCipher_Square>};

const Bytes kKey =
    testing::Unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// Two ciphers made here with the same arguments start in the same state, so one can decipher or
// check what the other produced. With a null `iv` the cipher derives its own vector from the key.
std::shared_ptr<TCipher> Keyed(Factory create, const void* iv = nullptr) {
  auto c = create();
  c->Init(kKey.data(), static_cast<int32_t>(kKey.size()), iv);
  return c;
}

TEST(CipherModeTest, UseBeforeKeyRaisesCode3) {
  for (Factory create : kAllClasses) {
    auto cipher = create();
    // The message starts with the class name, so the text is compared for each class, which is why
    // the exception is caught by hand and not with EXPECT_THROW.
    const std::string expected = std::string(cipher->ClassType()->name) +
                                 " is not initialized call Init() or InitKey() before.";
    uint8_t buffer[32] = {};
    for (int step = 0; step < 3; ++step) {
      try {
        if (step == 0) cipher->EncipherData(buffer, buffer, 32);
        if (step == 1) cipher->DecipherData(buffer, buffer, 32);
        if (step == 2) cipher->ProcessBuffer(buffer, 32, TPAction::kEncrypt);
        ADD_FAILURE() << "no exception at step " << step;
      } catch (const ECipherException& e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_EQ(std::string(e.what()), expected);
      }
    }
  }
}

// Mode 0 written out by hand with single-block operations of a second cipher.
TEST(CipherModeTest, Mode0FollowsItsDefinition) {
  for (Factory create : kAllClasses) {
    auto cipher = Keyed(create);
    // Has the same key but is used only for its starting vector and for single blocks, so the
    // expected bytes don't come from the mode code under test.
    auto blocks = Keyed(create);
    SCOPED_TRACE(cipher->ClassType()->name);
    const size_t b = static_cast<size_t>(cipher->BlockLength());
    std::mt19937 rng(5);
    const Bytes plain = RandomBytes(rng, 2 * b + b / 2);  // two blocks and a partial one
    Bytes out(plain.size());
    cipher->EncipherData(plain.data(), out.data(), static_cast<int32_t>(plain.size()));

    Bytes f(blocks->InitVector(), blocks->InitVector() + b), expected(plain.size()), block(b);
    // Each block is the encryption of plain text XOR feedback, and the result is then XORed into
    // the feedback. The feedback therefore gathers all earlier output, where plain cipher block
    // chaining would keep only the last block.
    for (size_t pos = 0; pos + b <= plain.size(); pos += b) {
      for (size_t i = 0; i < b; ++i) block[i] = plain[pos + i] ^ f[i];
      blocks->EncryptBlock(block.data());
      for (size_t i = 0; i < b; ++i) {
        expected[pos + i] = block[i];
        f[i] ^= block[i];
      }
    }
    // The partial tail is not padded: the feedback is encrypted once more and its leading bytes
    // are XORed over the rest. With a 16-byte block the text has 40 bytes, and the last 8 use half
    // of `k`.
    Bytes k = f;
    blocks->EncryptBlock(k.data());
    for (size_t i = 2 * b; i < plain.size(); ++i) expected[i] = plain[i] ^ k[i - 2 * b];
    EXPECT_EQ(Hex(out), Hex(expected));
    // After a tail the whole of `k` enters the feedback, including the bytes that covered no text.
    for (size_t i = 0; i < b; ++i) f[i] ^= k[i];
    EXPECT_EQ(Hex(cipher->FeedbackBlock(), b), Hex(f));

    // Deciphering must start from the initial feedback, which `cipher` has already left behind, so
    // it takes a fresh object. Source and destination are the same buffer, so working in place is
    // checked too.
    auto fresh = Keyed(create);
    fresh->DecipherData(out.data(), out.data(), static_cast<int32_t>(out.size()));
    EXPECT_EQ(out, plain);
  }
}

TEST(CipherModeTest, TwentyBytesWithASixteenByteBlock) {
  auto enc = Keyed(&MakeCipherOf<TCipher_Rijndael>);
  std::string text = "twenty bytes of text";
  ASSERT_EQ(text.size(), 20u);
  // One full block and a tail of 4 bytes, with the output exactly as long as the input.
  enc->EncipherData(text.data(), text.data(), 20);
  EXPECT_NE(text, "twenty bytes of text");
  auto dec = Keyed(&MakeCipherOf<TCipher_Rijndael>);
  dec->DecipherData(text.data(), text.data(), 20);
  EXPECT_EQ(text, "twenty bytes of text");
}

TEST(CipherModeTest, FeedbackCarriesOverUntilReset) {
  auto cipher = Keyed(&MakeCipherOf<TCipher_Twofish>);
  std::mt19937 rng(8);
  const Bytes plain = RandomBytes(rng, 64);
  Bytes whole(64), parts(64), again(64);
  cipher->EncipherData(plain.data(), whole.data(), 64);
  cipher->ResetFeedback();
  // The split falls on a block boundary, two Twofish blocks of 16 bytes on each side. A split
  // inside a block would send its first part through the tail rule and give different bytes.
  cipher->EncipherData(plain.data(), parts.data(), 32);
  cipher->EncipherData(plain.data() + 32, parts.data() + 32, 32);
  EXPECT_EQ(whole, parts);
  // Without a reset the next call goes on from the last feedback.
  cipher->EncipherData(plain.data(), again.data(), 64);
  EXPECT_NE(again, whole);
  cipher->ResetFeedback();
  cipher->EncipherData(plain.data(), again.data(), 64);
  EXPECT_EQ(again, whole);
}

TEST(CipherModeTest, InitialVector) {
  for (Factory create : kAllClasses) {
    const size_t b = static_cast<size_t>(create()->BlockLength());
    // Without a vector: the encryption of one block of the fill byte.
    auto plain_iv = Keyed(create);
    Bytes fill(b, kVectorFillByte);
    // The default vector depends on the key, as the fill block is encrypted under it, so a
    // separate cipher with the same key computes the expected value.
    Keyed(create)->EncryptBlock(fill.data());
    EXPECT_EQ(Hex(plain_iv->InitVector(), b), Hex(fill));
    EXPECT_EQ(Hex(plain_iv->FeedbackBlock(), b), Hex(fill));
    // A given vector is copied; the cipher's own freshly filled vector gives the fill block.
    Bytes given(b);
    for (size_t i = 0; i < b; ++i) given[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(Hex(Keyed(create, given.data())->InitVector(), b), Hex(given));
    auto own = create();
    // The pointer is not null, so the vector counts as given and is not encrypted. Init must fill
    // the cipher's buffer before it copies from the pointer, which here leads back to that same
    // buffer.
    own->Init(kKey.data(), 16, own->InitVector());
    EXPECT_EQ(Hex(own->InitVector(), b), Hex(Bytes(b, kVectorFillByte)));
  }
}

// InitKey is: key hash of the password, its first min(digest, KeySize) bytes as the key.
TEST(CipherModeTest, InitKeyHashesThePasswordIntoTheKey) {
  struct Case {
    Factory create;
    THashClass hash;
  };
  const Case cases[] = {{&MakeCipherOf<TCipher_Rijndael>, THash_RipeMD128::ClassInfo()},
                        {&MakeCipherOf<TCipher_Rijndael>, nullptr},  // default RIPEMD-256
                        {&MakeCipherOf<TCipher_1DES>, THash_RipeMD128::ClassInfo()},
                        {&MakeCipherOf<TCipher_Blowfish>, THash_MD4::ClassInfo()},
                        {&MakeCipherOf<TCipher_Square>, THash_RipeMD256::ClassInfo()}};
  for (const Case& c : cases) {
    auto by_password = c.create();
    SCOPED_TRACE(by_password->ClassType()->name);
    // Null leaves the choice to the cipher's default, which the check below takes to be
    // RIPEMD-256.
    by_password->SelectKeyHash(c.hash);
    by_password->InitKey("pass word", nullptr);
    EXPECT_TRUE(by_password->HasPasswordKey());
    EXPECT_TRUE(by_password->Initialized());

    auto hash = (c.hash ? c.hash : THash_RipeMD256::ClassInfo())->create();
    const std::string digest = hash->DigestOf("pass word");
    auto by_key = c.create();
    by_key->Init(digest.data(),
                 std::min<int32_t>(static_cast<int32_t>(digest.size()), by_key->KeySize()),
                 nullptr);
    // Both ciphers hold the same key, yet only the one keyed through InitKey reports a password.
    EXPECT_FALSE(by_key->HasPasswordKey());

    const size_t b = static_cast<size_t>(by_key->BlockLength());
    EXPECT_EQ(Hex(by_password->InitVector(), b), Hex(by_key->InitVector(), b));
    EXPECT_EQ(Hex(by_password->FeedbackBlock(), b), Hex(by_key->InitVector(), b));
    // Three whole blocks and one byte more, so the comparison covers both the block path and the
    // tail.
    Bytes x(3 * b + 1, 0x5A), y = x;
    by_password->EncipherData(x.data(), x.data(), static_cast<int32_t>(x.size()));
    by_key->EncipherData(y.data(), y.data(), static_cast<int32_t>(y.size()));
    EXPECT_EQ(x, y);
  }
}

TEST(CipherModeTest, CreateWithPasswordUsesTheDefaultHash) {
  auto created = TCipher::Create<TCipher_Rijndael>("pw");
  EXPECT_TRUE(created->HasPasswordKey());
  // No hash is selected here, so equal output shows that Create goes the same way as InitKey with
  // the default hash.
  auto manual = MakeCipherOf<TCipher_Rijndael>();
  manual->InitKey("pw", nullptr);
  Bytes x(40, 1), y(40, 1);
  created->EncipherData(x.data(), x.data(), 40);
  manual->EncipherData(y.data(), y.data(), 40);
  EXPECT_EQ(x, y);
}

TEST(CipherModeTest, OtherModesRoundTrip) {
  for (Factory create : kAllClasses) {
    for (uint8_t mode = 1; mode <= 4; ++mode) {
      auto enc = create();
      auto dec = create();
      SCOPED_TRACE(std::string(enc->ClassType()->name) + " mode " + std::to_string(mode));
      // Both sides need the same mode; here it is set before keying, while the tests of modes 5 to
      // 8 set it afterwards.
      enc->Mode = dec->Mode = mode;
      enc->Init(kKey.data(), 32, nullptr);
      dec->Init(kKey.data(), 32, nullptr);
      // Electronic code book cannot undo a partial tail: whole blocks only there.
      const size_t size = mode == 4 ? 6 * static_cast<size_t>(enc->BlockLength()) : 101;
      std::mt19937 rng(mode);
      const Bytes plain = RandomBytes(rng, size);
      Bytes data = plain;
      enc->EncipherData(data.data(), data.data(), static_cast<int32_t>(size));
      EXPECT_NE(data, plain);
      dec->DecipherData(data.data(), data.data(), static_cast<int32_t>(size));
      EXPECT_EQ(data, plain);
    }
  }
}

TEST(CipherModeTest, UnknownModeIsRefused) {
  auto cipher = Keyed(&MakeCipherOf<TCipher_Rijndael>);
  cipher->Mode = 8;
  Bytes data(32, 1);
  EXPECT_THROW(cipher->EncipherData(data.data(), data.data(), 32), ECipherException);
  EXPECT_THROW(cipher->DecipherData(data.data(), data.data(), 32), ECipherException);
  // The refusal must come before any byte is written, as the call works in place and the caller's
  // data would otherwise be lost.
  EXPECT_EQ(data, Bytes(32, 1));
}

TEST(CipherModeTest, AuthenticationModesLeaveTheDestinationAndAdvanceTheFeedback) {
  for (uint8_t mode = 5; mode <= 7; ++mode) {
    auto mac = Keyed(&MakeCipherOf<TCipher_Rijndael>);
    mac->Mode = mode;
    // Copies the bytes, since the feedback changes inside the cipher and a kept pointer would show
    // the new value on both sides of the comparison.
    const Bytes before(mac->FeedbackBlock(), mac->FeedbackBlock() + 16);
    const Bytes data(50, 9);
    // The marker differs from the data byte 9, so even a plain copy of the source into the
    // destination would be noticed. The 50 bytes make three blocks and a tail of 2.
    Bytes dest(50, 0xEE);
    mac->EncipherData(data.data(), dest.data(), 50);
    EXPECT_EQ(dest, Bytes(50, 0xEE));
    EXPECT_NE(Bytes(mac->FeedbackBlock(), mac->FeedbackBlock() + 16), before);
  }
}

}  // namespace
}  // namespace sdb
