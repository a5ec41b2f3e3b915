/*
 * Drives a digest through the virtual calls Start, Update and Finish, and builds the scramble,
 * wipe, digest and cipher actions on top of them. THash_MD4 supplies the block buffering and
 * padding, and its subclasses change only InitState, CompressBlock and the digest length. Start
 * must come before the first Update, because a new object's chaining words are still zero. Finish
 * resets those words but keeps the digest, which is what lets ProcessBlock chain one digest into
 * the next.
 */
#include "engine/storage/streams/hash.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/streams/protection_utils.h"

namespace sdb {

// ---- THash -------------------------------------------------------------------------------

THash::~THash() { SecureFill(digest_, 0, sizeof(digest_)); }

// The static record gives each class one fixed address, valid for the whole run.
THashClass THash::ClassInfo() {
  static const THashClassInfo info{"THash", 0, &THash::Create};
  return &info;
}

std::string THash::DigestOf(std::string_view data) {
  Start();
  Update(data.data(), static_cast<int32_t>(data.size()));
  Finish();
  return std::string(reinterpret_cast<const char*>(DigestBytes()),
                     static_cast<size_t>(DigestLength()));
}

void THash::BeginAction(TPAction action) {
  Start();
  if (action == TPAction::kWipe) {
    // Must follow Start, which clears the digest and would erase the random bytes.
    RandomFill(const_cast<uint8_t*>(DigestBytes()), static_cast<size_t>(DigestLength()));
  }
  TProtection::BeginAction(action);
}

void THash::EndAction(TPAction action) {
  TProtection::EndAction(action);
  if (action == TPAction::kDigest) {
    Finish();
  } else {
    // Clears the last digest of the chain or chunk; a digest action keeps its result instead.
    Start();
  }
}

// Encryption runs the links and then the xor, so decryption undoes them in the reverse order.
void THash::ProcessBlock(void* buffer, int32_t size, TPAction action) {
  if (action != TPAction::kDecrypt) TProtection::ProcessBlock(buffer, size, action);
  const int32_t length = DigestLength();
  // A zero digest length, as in the base class, must stop here: the loops below step by it and
  // would never end.
  if (AllowedActions.Contains(action) && size > 0 && length > 0) {
    auto* data = static_cast<uint8_t*>(buffer);
    switch (action) {
      case TPAction::kScramble:
      case TPAction::kWipe:
        // Each chunk is a message of its own, as Finish resets the state. With 40 bytes and a
        // 16-byte digest the chunks are 16, 16 and 8, the last taking the digest's first 8 bytes.
        for (int32_t pos = 0; pos < size; pos += length) {
          const int32_t n = std::min(length, size - pos);
          Update(data + pos, n);
          Finish();
          std::memcpy(data + pos, DigestBytes(), static_cast<size_t>(n));
        }
        break;
      case TPAction::kDigest:
        Update(data, size);
        break;
      case TPAction::kEncrypt:
      case TPAction::kDecrypt:
        // Each digest is the hash of the one before, never of the data, so the same xor encrypts
        // and decrypts. Every call begins with a fresh digest: 40 bytes at once use three, but 20
        // and 20 use four, so decryption must cut the data into the same buffer sizes as
        // encryption.
        for (int32_t pos = 0; pos < size; pos += length) {
          const int32_t n = std::min(length, size - pos);
          Update(DigestBytes(), length);
          Finish();
          XorBuffers(data + pos, DigestBytes(), static_cast<size_t>(n), data + pos);
        }
        break;
    }
  }
  if (action == TPAction::kDecrypt) TProtection::ProcessBlock(buffer, size, action);
}

// ---- THash_MD4 ---------------------------------------------------------------------------

THashClass THash_MD4::ClassInfo() {
  static const THashClassInfo info{"THash_MD4", 16, &THash_MD4::Create};
  return &info;
}

std::string_view THash_MD4::ReferenceData() const {
  return std::string_view("\xa4\x48\x01\x7a\xaf\x21\xd8\x52\x5f\xc1\x0a\xe8\x7a\xa6\x72\x9d", 16);
}

void THash_MD4::InitState() {
  state_[0] = 0x67452301;
  state_[1] = 0xEFCDAB89;
  state_[2] = 0x98BADCFE;
  state_[3] = 0x10325476;
}

void THash_MD4::Start() {
  std::memset(digest_, 0, sizeof(digest_));
  std::memset(buffer_, 0, sizeof(buffer_));
  // Clears all eight words, since a subclass may use more than the four set for MD4.
  std::memset(state_, 0, sizeof(state_));
  count_ = 0;
  InitState();
}

void THash_MD4::Update(const void* data, int32_t length) {
  if (data == nullptr || length <= 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t n = static_cast<size_t>(length);
  // Read before count_ grows, as it tells how many bytes already wait in buffer_. The count's wrap
  // at 2^32 does no harm here, 2^32 being a multiple of 64.
  size_t fill = count_ % 64;
  count_ += static_cast<uint32_t>(length);
  if (fill > 0) {
    // With 60 bytes waiting and 10 new ones, 4 complete the block, it is compressed, and the other
    // 6 go to the start of buffer_.
    const size_t take = std::min(n, 64 - fill);
    std::memcpy(buffer_ + fill, p, take);
    p += take;
    n -= take;
    if (fill + take < 64) return;
    CompressBlock(buffer_);
  }
  // Whole blocks are compressed straight from the caller's memory; fewer than 64 bytes remain for
  // the buffer.
  for (; n >= 64; n -= 64, p += 64) CompressBlock(p);
  std::memcpy(buffer_, p, n);
}

void THash_MD4::Finish() {
  size_t fill = count_ % 64;
  // Always fits, because Update never leaves a full block waiting.
  buffer_[fill++] = 0x80;
  // The last 8 bytes belong to the length. With 55 bytes waiting the marker makes 56 and one block
  // is enough; with 56 it makes 57, so an extra block is needed.
  if (fill > 56) {
    std::memset(buffer_ + fill, 0, 64 - fill);
    CompressBlock(buffer_);
    fill = 0;
  }
  std::memset(buffer_ + fill, 0, 56 - fill);
  StoreLE<uint32_t>(buffer_ + 56, count_ << 3);
  StoreLE<uint32_t>(buffer_ + 60, 0);
  CompressBlock(buffer_);
  // Four words for a 16-byte digest, eight for a 32-byte one.
  const int32_t words = DigestLength() / 4;
  for (int32_t i = 0; i < words; ++i) StoreLE<uint32_t>(digest_ + 4 * i, state_[i]);
  // A new message may follow; the digest stays.
  std::memset(buffer_, 0, sizeof(buffer_));
  std::memset(state_, 0, sizeof(state_));
  count_ = 0;
  InitState();
}

void THash_MD4::CompressBlock(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE<uint32_t>(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  static constexpr int kS1[4] = {3, 7, 11, 19};
  static constexpr int kS2[4] = {3, 5, 9, 13};
  static constexpr int kS3[4] = {3, 9, 11, 15};
  static constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; ++i) {
    // The new value lands in b and the others move along, so after four steps each variable is
    // back in its first role.
    const uint32_t t = RotateLeft32(a + f(b, c, d) + x[i], kS1[i % 4]);
    a = d; d = c; c = b; b = t;
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = RotateLeft32(a + g(b, c, d) + x[kOrder2[i]] + 0x5A827999, kS2[i % 4]);
    a = d; d = c; c = b; b = t;
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = RotateLeft32(a + h(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1, kS3[i % 4]);
    a = d; d = c; c = b; b = t;
  }
  // The block's result is added to the old chaining values, which ties it to all blocks before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  SecureFill(x, 0, sizeof(x));
}

}  // namespace sdb
