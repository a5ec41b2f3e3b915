// Labels: crypto
#include "engine/storage/streams/hash.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/storage/streams/crypto_test_util.h"

namespace sdb {
namespace {

using testing::Hex;

// Checks the MD4, RIPEMD-128 and RIPEMD-256 classes against fixed digests written in hex, and
// checks that the different ways of feeding a message agree. The table rows go through DigestOf on
// a fresh object for each digest. Later tests drive Start, Update and Finish by hand and read the
// raw digest bytes from the object. A row may hold a null MD4 digest, which skips that one check;
// the other two digests must be present.
struct Vector {
  std::string input;
  const char* md4;
  const char* ripemd128;
  const char* ripemd256;
};

// MD4: the RFC 1320 test suite.  RIPEMD-128 and RIPEMD-256: the authors' published vectors.
const Vector kVectors[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "cdf26213a150dc3ecb610f18f6b38b46",
     "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24", "86be7afa339d0fc7cfc785e72f578d33",
     "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d", "c14a12199c66e4ba84636b0f69144c77",
     "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
    {"message digest", "d9130a8164549fe818874806e1c7014b", "9e327b3d6e523062afc1132d7df9d1b8",
     "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9",
     "fd2aa607f71dc8f510714922b371834e",
     "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", nullptr,
     "a1aa0689d0fafa2ddc22e88b49133a06",
     "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "043f8582f241db351ce627e153e7f0e4", "d1e959eb179c911faea4624c60c5c702",
     "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
};

// The message is 80 bytes, longer than one 64-byte block, so the digest has to carry its state
// from one block to the next.
std::string EightTimes1234567890() {
  std::string s;
  for (int i = 0; i < 8; ++i) s += "1234567890";
  return s;
}

TEST(HashTest, PublishedVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.input);
    // Comparing a std::string with a null pointer is undefined, so the row without an MD4 digest
    // must not reach the comparison.
    if (v.md4 != nullptr) {
      EXPECT_EQ(Hex(THash_MD4::Create()->DigestOf(v.input)), v.md4);
    }
    EXPECT_EQ(Hex(THash_RipeMD128::Create()->DigestOf(v.input)), v.ripemd128);
    EXPECT_EQ(Hex(THash_RipeMD256::Create()->DigestOf(v.input)), v.ripemd256);
  }
  const std::string digits = EightTimes1234567890();
  EXPECT_EQ(Hex(THash_MD4::Create()->DigestOf(digits)), "e33b4ddc9c38f2199c3e7b164fcc0536");
  EXPECT_EQ(Hex(THash_RipeMD128::Create()->DigestOf(digits)),
            "3f45ef194732c2dbb2c4a2c769795fa3");
  EXPECT_EQ(Hex(THash_RipeMD256::Create()->DigestOf(digits)),
            "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd");
}

TEST(HashTest, MillionTimesA) {
  // A million bytes are exactly 15625 blocks of 64, so the padding falls into a block of its own.
  const std::string a(1000000, 'a');
  EXPECT_EQ(Hex(THash_RipeMD128::Create()->DigestOf(a)), "4a7f5723f954eba1216c9d8f6320431f");
  EXPECT_EQ(Hex(THash_RipeMD256::Create()->DigestOf(a)),
            "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978");
}

TEST(HashTest, UpdateInChunksEqualsOneUpdate) {
  std::string text;
  // The values wrap modulo 256 and include zero bytes (i = 219 gives 1536, which is 6 * 256), so
  // an Update that stopped at a zero byte would fail here.
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i * 7 + 3));
  for (auto create : {&THash_MD4::Create, &THash_RipeMD128::Create, &THash_RipeMD256::Create}) {
    auto whole = create();
    const std::string expected = whole->DigestOf(text);
    // Chunk sizes that cross the 64-byte block and the 56-byte padding limit in every way.
    for (int chunk : {1, 3, 55, 56, 63, 64, 65}) {
      auto h = create();
      h->Start();
      for (size_t pos = 0; pos < text.size(); pos += chunk) {
        // The last chunk is cut to what remains: with chunks of 64, four of them cover 256 bytes
        // and the fifth holds 44.
        const size_t n = std::min<size_t>(chunk, text.size() - pos);
        h->Update(text.data() + pos, static_cast<int32_t>(n));
      }
      h->Finish();
      // The length is passed explicitly because a digest may contain zero bytes.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(h->DigestBytes()), h->DigestLength()),
                expected)
          << chunk;
    }
  }
}

TEST(HashTest, ReferenceDataIsTheDigestOfAbcAndClassFacts) {
  struct Case {
    std::shared_ptr<THash> hash;
    THashClass info;
    int32_t length;
  };
  for (const Case& c : {Case{THash_MD4::Create(), THash_MD4::ClassInfo(), 16},
                        Case{THash_RipeMD128::Create(), THash_RipeMD128::ClassInfo(), 16},
                        Case{THash_RipeMD256::Create(), THash_RipeMD256::ClassInfo(), 32}}) {
    EXPECT_EQ(c.hash->DigestLength(), c.length);
    EXPECT_EQ(c.info->digest_length, c.length);
    EXPECT_EQ(c.hash->ClassType(), c.info);
    EXPECT_EQ(c.hash->DigestOf("abc"), c.hash->ReferenceData());
  }
  // The base class has a digest of length zero, so DigestOf returns an empty string whatever the
  // message is.
  EXPECT_EQ(THash::Create()->DigestLength(), 0);
  EXPECT_EQ(THash::Create()->DigestOf("abc"), "");
}

TEST(HashTest, FinishStartsANewMessage) {
  auto h = THash_RipeMD128::Create();
  h->Start();
  h->Update("abc", 3);
  h->Finish();
  // There is no second Start: Finish itself must reset the state. The expected value is the digest
  // of "a" alone, not of "abca".
  h->Update("a", 1);
  h->Finish();
  EXPECT_EQ(Hex(h->DigestBytes(), 16), "86be7afa339d0fc7cfc785e72f578d33");
}

}  // namespace
}  // namespace sdb
