// RIPEMD-128 and RIPEMD-256: two parallel lines of four rounds over the MD4 block; RIPEMD-256
// keeps both lines as its state and exchanges one word between them after each round.
#include <cstring>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/streams/hash.h"
#include "engine/storage/streams/protection_utils.h"

namespace sdb {

namespace {

// Message word order and rotation amounts of the left and right lines, four rounds of 16.
constexpr uint8_t kLeftWord[64] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
    3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
    1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2};
constexpr uint8_t kRightWord[64] = {
    5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
    6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
    15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
    8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14};
constexpr uint8_t kLeftShift[64] = {
    11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
    7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
    11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
    11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12};
constexpr uint8_t kRightShift[64] = {
    8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
    9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
    9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
    15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8};
constexpr uint32_t kLeftK[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t kRightK[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

inline uint32_t F(int round, uint32_t x, uint32_t y, uint32_t z) {
  switch (round) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    default: return (x & z) | (y & ~z);
  }
}

// One step of either line: a := rotl(a + f(b, c, d) + x + k, s), then the words move on.
inline void Step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t f, uint32_t x,
                 uint32_t k, int s) {
  const uint32_t t = RotateLeft32(a + f + x + k, s);
  a = d;
  d = c;
  c = b;
  b = t;
}

// Runs round `round` of both lines over x.
inline void Round(int round, const uint32_t* x, uint32_t* l, uint32_t* r) {
  for (int i = 16 * round; i < 16 * round + 16; ++i) {
    Step(l[0], l[1], l[2], l[3], F(round, l[1], l[2], l[3]), x[kLeftWord[i]], kLeftK[round],
         kLeftShift[i]);
    Step(r[0], r[1], r[2], r[3], F(3 - round, r[1], r[2], r[3]), x[kRightWord[i]],
         kRightK[round], kRightShift[i]);
  }
}

}  // namespace

THashClass THash_RipeMD128::ClassInfo() {
  static const THashClassInfo info{"THash_RipeMD128", 16, &THash_RipeMD128::Create};
  return &info;
}

std::string_view THash_RipeMD128::ReferenceData() const {
  return std::string_view("\xc1\x4a\x12\x19\x9c\x66\xe4\xba\x84\x63\x6b\x0f\x69\x14\x4c\x77", 16);
}

void THash_RipeMD128::CompressBlock(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE<uint32_t>(block + 4 * i);
  uint32_t l[4] = {state_[0], state_[1], state_[2], state_[3]};
  uint32_t r[4] = {state_[0], state_[1], state_[2], state_[3]};
  for (int round = 0; round < 4; ++round) Round(round, x, l, r);
  const uint32_t t = state_[1] + l[2] + r[3];
  state_[1] = state_[2] + l[3] + r[0];
  state_[2] = state_[3] + l[0] + r[1];
  state_[3] = state_[0] + l[1] + r[2];
  state_[0] = t;
  SecureFill(x, 0, sizeof(x));
}

THashClass THash_RipeMD256::ClassInfo() {
  static const THashClassInfo info{"THash_RipeMD256", 32, &THash_RipeMD256::Create};
  return &info;
}

std::string_view THash_RipeMD256::ReferenceData() const {
  return std::string_view(
      "\xaf\xbd\x6e\x22\x8b\x9d\x8c\xbb\xce\xf5\xca\x2d\x03\xe6\xdb\xa1\x0a\xc0\xbc\x7d\xcb\xe4"
      "\x68\x0e\x1e\x42\xd2\xe9\x75\x45\x9b\x65",
      32);
}

void THash_RipeMD256::InitState() {
  THash_MD4::InitState();
  state_[4] = 0x76543210;
  state_[5] = 0xFEDCBA98;
  state_[6] = 0x89ABCDEF;
  state_[7] = 0x01234567;
}

void THash_RipeMD256::CompressBlock(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE<uint32_t>(block + 4 * i);
  uint32_t l[4] = {state_[0], state_[1], state_[2], state_[3]};
  uint32_t r[4] = {state_[4], state_[5], state_[6], state_[7]};
  // After round n the lines exchange word n (A after the first, B after the second, ...).
  for (int round = 0; round < 4; ++round) {
    Round(round, x, l, r);
    std::swap(l[round], r[round]);
  }
  for (int i = 0; i < 4; ++i) {
    state_[i] += l[i];
    state_[4 + i] += r[i];
  }
  SecureFill(x, 0, sizeof(x));
}

}  // namespace sdb
