// Labels: crypto
#include "engine/storage/streams/protection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/storage/streams/cipher.h"
#include "engine/storage/streams/protection_utils.h"
#include "engine/storage/streams/string_format.h"
#include "tests/engine/storage/streams/crypto_test_util.h"

namespace sdb {
namespace {

using testing::Bytes;
using testing::RandomBytes;

// Tests the protection objects, ciphers and hashes alike, which process buffers, strings, streams
// and files under a chosen action and can be linked into chains. Results are mostly checked by
// reversing the action or by doing the same work directly with EncipherData or DigestOf. This
// helper returns a new Rijndael cipher keyed with the password, so two calls with the same
// password give ciphers that produce the same bytes. The progress callback and the cipher registry
// are shared state, which the tests using them restore.
std::shared_ptr<TCipher> Aes(std::string_view password = "pw") {
  return TCipher::Create<TCipher_Rijndael>(password);
}

TEST(ProtectionTest, CircularLinksAreRefused) {
  auto a = Aes();
  auto b = Aes();
  auto c = Aes();
  a->SetLinkedProtection(b);
  b->SetLinkedProtection(c);
  // The chain is a to b to c, so the three cases close a loop over two links, over one link, and
  // from an object to itself.
  for (auto [from, to] : {std::pair{c, a}, std::pair{b, a}, std::pair{a, a}}) {
    try {
      from->SetLinkedProtection(to);
      ADD_FAILURE() << "circular link accepted";
    } catch (const EProtection& e) {
      EXPECT_STREQ(e.what(), "Circular Protection detected, Protection Object is invalid.");
    }
  }
  // The loop has to be detected before the new link is stored; otherwise b would now point to a.
  EXPECT_EQ(b->LinkedProtection(), c);  // the old link stays
  EXPECT_EQ(c->LinkedProtection(), nullptr);
}

// Encrypting runs the linked protection first and this one last; decrypting the reverse, so a
// chain undoes itself.
TEST(ProtectionTest, LinkedProtectionsReverseOnDecrypt) {
  std::mt19937 rng(1);
  const Bytes plain = RandomBytes(rng, 1000);
  auto twofish = TCipher::Create<TCipher_Twofish>("inner");
  // The second argument is the linked protection, so Twofish works on the plain bytes and Rijndael
  // on its output.
  auto chain = TCipher::Create<TCipher_Rijndael>("outer", twofish);

  Bytes data = plain;
  EXPECT_EQ(chain->ProcessBuffer(data.data(), 1000, TPAction::kEncrypt), 1000);

  Bytes manual = plain;
  auto t = TCipher::Create<TCipher_Twofish>("inner");
  auto r = TCipher::Create<TCipher_Rijndael>("outer");
  t->EncipherData(manual.data(), manual.data(), 1000);
  r->EncipherData(manual.data(), manual.data(), 1000);
  EXPECT_EQ(data, manual);

  // The same object decrypts without being keyed again, so each call has to begin from the
  // starting feedback and not from where the encryption stopped.
  chain->ProcessBuffer(data.data(), 1000, TPAction::kDecrypt);
  EXPECT_EQ(data, plain);
}

TEST(ProtectionTest, CipherLinkedToAHashRoundTrips) {
  std::mt19937 rng(2);
  // 777 bytes are 97 Blowfish blocks of 8 and one byte over, so the partial block at the end is
  // covered too.
  const Bytes plain = RandomBytes(rng, 777);
  auto chain = TCipher::Create<TCipher_Blowfish>("pw", THash_RipeMD128::Create());
  Bytes data = plain;
  chain->ProcessBuffer(data.data(), 777, TPAction::kEncrypt);
  EXPECT_NE(data, plain);
  chain->ProcessBuffer(data.data(), 777, TPAction::kDecrypt);
  EXPECT_EQ(data, plain);
}

TEST(ProtectionTest, RefusedActionPassesDataThrough) {
  auto cipher = Aes();
  // An excluded action is not an error: ProcessBuffer returns normally and the bytes stay as they
  // were.
  cipher->AllowedActions.Exclude(TPAction::kEncrypt);
  Bytes data(64, 3);
  cipher->ProcessBuffer(data.data(), 64, TPAction::kEncrypt);
  EXPECT_EQ(data, Bytes(64, 3));
}

TEST(ProtectionTest, HashActions) {
  auto hash = THash_RipeMD128::Create();
  std::string text = "The quick brown fox jumps over the lazy dog";
  // A digest leaves the buffer alone; its result is read from the hash object.
  hash->ProcessBuffer(text.data(), static_cast<int32_t>(text.size()), TPAction::kDigest);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hash->DigestBytes()), 16),
            THash_RipeMD128::Create()->DigestOf(text));
  EXPECT_EQ(text, "The quick brown fox jumps over the lazy dog");

  // Scramble: each 16-byte chunk becomes its own digest (the last one cut).
  std::string scrambled = text;
  hash->ProcessBuffer(scrambled.data(), static_cast<int32_t>(scrambled.size()),
                      TPAction::kScramble);
  const std::string first = THash_RipeMD128::Create()->DigestOf(text.substr(0, 16));
  // The text has 43 bytes, so the chunks are 16, 16 and 11. The last 11 bytes are hashed, and only
  // the first 11 bytes of that digest fit back.
  const std::string last = THash_RipeMD128::Create()->DigestOf(text.substr(32));
  EXPECT_EQ(scrambled.substr(0, 16), first);
  EXPECT_EQ(scrambled.substr(32), last.substr(0, text.size() - 32));

  // Encrypt xors a key stream that decrypt repeats.
  std::string data = text;
  hash->ProcessBuffer(data.data(), static_cast<int32_t>(data.size()), TPAction::kEncrypt);
  EXPECT_NE(data, text);
  hash->ProcessBuffer(data.data(), static_cast<int32_t>(data.size()), TPAction::kDecrypt);
  EXPECT_EQ(data, text);
}

TEST(ProtectionTest, WipeOverwritesTheBuffer) {
  const Bytes plain(100, 0x77);
  // The explicit base type gives both list entries one type, so the cipher and the hash are wiped
  // through the same interface.
  for (std::shared_ptr<TProtection> p :
       {std::shared_ptr<TProtection>(Aes()), std::shared_ptr<TProtection>(THash_MD4::Create())}) {
    Bytes data = plain;
    p->ProcessBuffer(data.data(), 100, TPAction::kWipe);
    EXPECT_NE(data, plain);
  }
}

TEST(ProtectionTest, ProcessStringUsesTheStringFormat) {
  auto enc = Aes("key");
  const std::string text = enc->ProcessString("Sawasdee krap", TPAction::kEncrypt);
  // Base64 turns each started group of 3 bytes into 4 characters: 13 bytes make 5 groups, hence
  // 20.
  EXPECT_EQ(text.size(), 20u);  // 13 bytes in Base64
  auto dec = Aes("key");
  EXPECT_EQ(dec->ProcessString(text, TPAction::kDecrypt), "Sawasdee krap");
  // The last argument selects the text format, here 16 for hex. Decoding the Base64 text and
  // writing it as hex must give the same string, which also shows that a second call on the same
  // cipher starts afresh.
  const std::string hex = enc->ProcessString("Sawasdee krap", TPAction::kEncrypt, 16);
  EXPECT_EQ(hex, TStringFormat_HEX::Instance().ToText(
                     TStringFormat_MIME64::Instance().FromText(text.data(), -1).data(), 13));
  EXPECT_EQ(enc->ProcessString("", TPAction::kEncrypt), "");
  // No string format answers to 5, so the call throws instead of falling back to the default one.
  EXPECT_THROW(dec->ProcessString("abc", TPAction::kDecrypt, 5), EStringFormat);
}

// The callback is a plain function and cannot capture anything, so its count is kept at namespace
// scope and set to zero before use.
int g_progress_calls = 0;
void CountProgress(const void*, int64_t, int64_t) { ++g_progress_calls; }

TEST(ProtectionTest, ProcessStreamInPlaceAndToAnotherStream) {
  std::mt19937 rng(4);
  const Bytes plain = RandomBytes(rng, 10000);
  const std::string original(plain.begin(), plain.end());

  std::stringstream in_place(original);
  g_progress_calls = 0;
  SetProgressCallback(&CountProgress);
  // A null destination writes the result back over the source, and the length -1 takes the whole
  // stream.
  Aes()->ProcessStream(&in_place, nullptr, -1, TPAction::kEncrypt);
  // Removed before the later transfers, so that only the one above is counted.
  SetProgressCallback(nullptr);
  // The 10000 bytes are split into 4096, 4096 and 1808.
  EXPECT_EQ(g_progress_calls, 1 + 3 + 1);  // start, three chunks of up to 4096, end
  std::string encrypted = in_place.str();
  ASSERT_EQ(encrypted.size(), original.size());
  EXPECT_NE(encrypted, original);
  Bytes expected = plain;
  // One call over all the bytes must match the chunked result, so the cipher's feedback has to
  // carry on from chunk to chunk and must not restart at each one.
  Aes()->EncipherData(expected.data(), expected.data(), 10000);
  EXPECT_EQ(encrypted, std::string(expected.begin(), expected.end()));

  std::stringstream source(encrypted), dest;
  Aes()->ProcessStream(&source, &dest, -1, TPAction::kDecrypt);
  EXPECT_EQ(dest.str(), original);

  // A digest reads and writes nothing back.
  auto hash = THash_RipeMD256::Create();
  std::stringstream digest_source(original);
  hash->ProcessStream(&digest_source, nullptr, -1, TPAction::kDigest);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hash->DigestBytes()), 32),
            THash_RipeMD256::Create()->DigestOf(original));
  EXPECT_EQ(digest_source.str(), original);
}

TEST(ProtectionTest, ProcessFile) {
  // The process id in the folder name keeps test runs at the same time apart.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("sdb_protection_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string plain_name = (dir / "plain.dat").string();
  const std::string other_case = (dir / "PLAIN.dat").string();
  const std::string content(5000, 'q');
  // The temporary ofstream is destroyed at the end of this statement, which flushes and closes the
  // file before it is processed.
  std::ofstream(plain_name, std::ios::binary) << content;

  // A name that differs only in case is another file on this system: the source stays.
  Aes()->ProcessFile(plain_name, other_case, TPAction::kEncrypt);
  auto read = [](const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  EXPECT_EQ(read(plain_name), content);
  const std::string encrypted = read(other_case);
  ASSERT_EQ(encrypted.size(), content.size());
  EXPECT_NE(encrypted, content);

  // A blank destination processes in place.
  Aes()->ProcessFile(other_case, "", TPAction::kDecrypt);
  EXPECT_EQ(read(other_case), content);
  std::filesystem::remove_all(dir);
}

TEST(ProtectionTest, RandomFillAndRotations) {
  Bytes a(64, 0), b(64, 0);
  RandomFill(a.data(), a.size());
  RandomFill(b.data(), b.size());
  // Two random fills of 64 bytes agree with a chance of 2^-512, so equality means the fill is not
  // random.
  EXPECT_NE(a, b);
  EXPECT_NE(a, Bytes(64, 0));
  // The top bit leaves on the left and returns as bit 0: 0x80000001 becomes 2 with 1 added, which
  // is 3. The right rotation undoes it.
  EXPECT_EQ(RotateLeft32(0x80000001u, 1), 0x00000003u);
  EXPECT_EQ(RotateRight32(0x00000003u, 1), 0x80000001u);
  const uint8_t x[3] = {1, 2, 3}, y[3] = {3, 2, 1};
  uint8_t z[3];
  XorBuffers(x, y, 3, z);
  EXPECT_EQ(z[0], 2);
  EXPECT_EQ(z[1], 0);
}

TEST(ProtectionTest, CipherRegistry) {
  // Taken before anything is registered, so the last check can tell that the registry is back in
  // its first state.
  const auto initial = RegisteredCiphers();
  ASSERT_FALSE(initial.empty());
  EXPECT_EQ(initial.front(), "Rijndael=");
  // Entries are listed as name=description. Without either argument the class still gets the name
  // Twofish, and the description stays empty.
  RegisterCipher(TCipher_Twofish::ClassInfo());
  RegisterCipher(TCipher_Square::ClassInfo(), "Sq", "Square cipher");
  // Registering a class again replaces its entry, so Sq2 is listed and Sq is gone.
  RegisterCipher(TCipher_Square::ClassInfo(), "Sq2", "again");
  auto list = RegisteredCiphers();
  EXPECT_NE(std::find(list.begin(), list.end(), "Twofish="), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), "Sq2=again"), list.end());
  EXPECT_EQ(std::find(list.begin(), list.end(), "Sq=Square cipher"), list.end());
  UnregisterCipher(TCipher_Twofish::ClassInfo());
  UnregisterCipher(TCipher_Square::ClassInfo());
  EXPECT_EQ(RegisteredCiphers(), initial);
}

}  // namespace
}  // namespace sdb
