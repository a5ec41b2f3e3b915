// DES (FIPS 46) and the two triple forms built on it.  The round function uses combined S-box
// and permutation tables (SP-boxes), and the initial and final permutations byte lookup
// tables; all are built once from the tables of the standard.
#include <cstring>

#include "engine/storage/streams/cipher.h"
#include "engine/storage/streams/protection_utils.h"

namespace sdb {

namespace {

// Entries are input bit numbers counted from 1 at the most significant end: the first output bit
// is input bit 58.
constexpr uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// Leaves out bits 8, 16 and so on to 64, the parity bits, so keys that differ only there give the
// same subkeys. The first 28 entries form the half c, the rest d.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries pick from c (bits 1 to 28) and the last 24 from d (bits 29 to 56).
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, a full turn of each 28-bit half.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Each box is four rows of 16 values, stored row after row.
constexpr uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Bit `n` (1-based, from the most significant end) of a `width`-bit value.
inline uint64_t Bit(uint64_t value, int n, int width) { return (value >> (width - n)) & 1; }

// Applies a permutation table (1-based input bit per output bit) to a `width`-bit value.
uint64_t Permute(uint64_t value, const uint8_t* table, int out_bits, int width) {
  // Output bits are pushed in from the right, so the first table entry ends as the most
  // significant of out_bits.
  uint64_t out = 0;
  for (int i = 0; i < out_bits; ++i) out = out << 1 | Bit(value, table[i], width);
  return out;
}

// A permutation sends each input bit to its own output place, so the results for single bytes, or
// single S-boxes, can be combined with OR. That is what makes these per-byte and per-box tables
// possible.
struct DesTables {
  uint64_t ip[8][256];  // the initial permutation, one lookup per input byte
  uint64_t fp[8][256];  // its inverse
  uint32_t sp[8][64];   // S-box j followed by the permutation P
  DesTables();
};

DesTables::DesTables() {
  uint8_t fp_table[64];
  // Inverts kIP: its entry 0 is 58, so entry 57 of the inverse becomes 1.
  for (int i = 0; i < 64; ++i) fp_table[kIP[i] - 1] = static_cast<uint8_t>(i + 1);
  for (int b = 0; b < 8; ++b) {
    for (int v = 0; v < 256; ++v) {
      // Puts v where byte b sits in the 64-bit block: byte 0 is shifted by 56, byte 7 by 0.
      const uint64_t in = uint64_t(v) << (56 - 8 * b);
      ip[b][v] = Permute(in, kIP, 64, 64);
      fp[b][v] = Permute(in, fp_table, 64, 64);
    }
  }
  for (int j = 0; j < 8; ++j) {
    for (int x = 0; x < 64; ++x) {
      // The two outer bits select the row and the four inner bits the column. For x = 45 (101101)
      // the row is 3 and the column 6, which in the first box gives 1.
      const int row = ((x & 0x20) >> 4) | (x & 1);
      const int col = (x >> 1) & 0xF;
      // Box 0 supplies the top four bits of the round output and box 7 the lowest four, before P
      // spreads them.
      const uint64_t s = uint64_t(kS[j][row * 16 + col]) << (28 - 4 * j);
      sp[j][x] = static_cast<uint32_t>(Permute(s, kP, 32, 32));
    }
  }
}

// Built once at the first use, under the language's thread-safe static initialisation, and only
// read afterwards, so ciphers on different threads can share it.
const DesTables& Tables() {
  static const DesTables tables;
  return tables;
}

// One DES key: 16 subkeys of eight 6-bit groups, in encryption and in decryption order.
struct DesKey {
  uint8_t enc[16][8];
  // The same subkeys with the rounds reversed, which lets DesCrypt serve both directions.
  uint8_t dec[16][8];
};
// The class infos count on this size: 256 bytes of context for one key, 768 for three.
static_assert(sizeof(DesKey) == 256);

// Reads exactly 8 key bytes, so the caller must supply a padded buffer.
void ScheduleKey(const uint8_t* key, DesKey* out) {
  uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = k << 8 | key[i];
  const uint64_t cd = Permute(k, kPC1, 56, 64);
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF;
  uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kShifts[round]; ++s) {
      // Rotates within 28 bits: c >> 27 brings the top bit round to the bottom, and the mask drops
      // the copy shifted beyond bit 27. The rotation accumulates over the rounds.
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    const uint64_t sub = Permute(uint64_t(c) << 28 | d, kPC2, 48, 56);
    for (int j = 0; j < 8; ++j) {
      // Group 0 is the top six of the 48 bits (shift 42), group 7 the lowest six (shift 0).
      const auto group = static_cast<uint8_t>((sub >> (42 - 6 * j)) & 0x3F);
      out->enc[round][j] = group;
      out->dec[15 - round][j] = group;
    }
  }
  k = 0;
}

// One DES pass over the 8 bytes at `block` with the subkeys `keys` (enc or dec order).
void DesCrypt(const uint8_t (*keys)[8], uint8_t* block) {
  const DesTables& t = Tables();
  uint64_t x = 0;
  for (int b = 0; b < 8; ++b) x |= t.ip[b][block[b]];
  uint32_t l = static_cast<uint32_t>(x >> 32);
  uint32_t r = static_cast<uint32_t>(x);
  for (int round = 0; round < 16; ++round) {
    uint32_t f = 0;
    for (int j = 0; j < 8; ++j) {
      // The rotation does the expansion of r to 48 bits: each group takes six neighbouring bits
      // and shares its edge bits with the groups beside it. For j = 0 it brings the last bit and
      // the first five together; for j = 7 the amount is -1, which the mask turns into 31.
      f |= t.sp[j][(RotateRight32(r, (27 - 4 * j) & 31) & 0x3F) ^ keys[round][j]];
    }
    const uint32_t next = l ^ f;
    l = r;
    r = next;
  }
  // The halves are joined with r first, cancelling the exchange of the last round. Without that,
  // running the subkeys backwards would not decrypt.
  const uint64_t pre = uint64_t(r) << 32 | l;
  uint64_t out = 0;
  for (int b = 0; b < 8; ++b) out |= t.fp[b][(pre >> (56 - 8 * b)) & 0xFF];
  for (int b = 0; b < 8; ++b) block[b] = static_cast<uint8_t>(out >> (56 - 8 * b));
}

}  // namespace

// ---- TCipher_1DES ------------------------------------------------------------------------

TCipherClass TCipher_1DES::ClassInfo() {
  // The address of this static identifies the class, for instance in the registry, so every call
  // must return the same object.
  static const TCipherClassInfo info{"TCipher_1DES", 8, 8, 256, &MakeCipherOf<TCipher_1DES>};
  return &info;
}

TCipher_1DES::TCipher_1DES() : TCipher(ClassInfo()) {}
// Lets a derived class pass its own sizes down, so that the base allocates 768 bytes of context
// for three keys instead of 256.
TCipher_1DES::TCipher_1DES(TCipherClass info) : TCipher(info) {}

// The length can be ignored because Init hands over a zero-padded buffer.
void TCipher_1DES::SetupKey(const uint8_t* key, int32_t) {
  ScheduleKey(key, ContextAs<DesKey>());
}

void TCipher_1DES::EncryptBlock(uint8_t* block) { DesCrypt(ContextAs<DesKey>()->enc, block); }
void TCipher_1DES::DecryptBlock(uint8_t* block) { DesCrypt(ContextAs<DesKey>()->dec, block); }

// ---- TCipher_3DES ------------------------------------------------------------------------

TCipherClass TCipher_3DES::ClassInfo() {
  static const TCipherClassInfo info{"TCipher_3DES", 8, 24, 768, &MakeCipherOf<TCipher_3DES>};
  return &info;
}

TCipher_3DES::TCipher_3DES() : TCipher_1DES(ClassInfo()) {}
TCipher_3DES::TCipher_3DES(TCipherClass info) : TCipher_1DES(info) {}

void TCipher_3DES::SetupKey(const uint8_t* key, int32_t) {
  DesKey* keys = ContextAs<DesKey>();
  // The three schedules lie one after another in the context. A 16-byte key leaves the third one
  // built from zero bytes.
  for (int i = 0; i < 3; ++i) ScheduleKey(key + 8 * i, &keys[i]);
}

void TCipher_3DES::EncryptBlock(uint8_t* block) {
  DesKey* keys = ContextAs<DesKey>();
  DesCrypt(keys[0].enc, block);
  // Decrypting in the middle means that equal first and second keys cancel out, leaving single DES
  // with the third.
  DesCrypt(keys[1].dec, block);
  DesCrypt(keys[2].enc, block);
}

// Undoes the passes last to first, each with the opposite subkey order.
void TCipher_3DES::DecryptBlock(uint8_t* block) {
  DesKey* keys = ContextAs<DesKey>();
  DesCrypt(keys[2].dec, block);
  DesCrypt(keys[1].enc, block);
  DesCrypt(keys[0].dec, block);
}

// ---- TCipher_3TDES -----------------------------------------------------------------------

namespace {
// Exchanges the second and third 32-bit words of a 24-byte block.
void SwapWords12(uint8_t* block) {
  uint8_t t[4];
  std::memcpy(t, block + 4, 4);
  std::memcpy(block + 4, block + 8, 4);
  std::memcpy(block + 8, t, 4);
}

// Runs one pass over each 8-byte part separately, all with the same subkeys.
void EachDesBlock(const uint8_t (*keys)[8], uint8_t* block) {
  for (int i = 0; i < 3; ++i) DesCrypt(keys, block + 8 * i);
}
}  // namespace

TCipherClass TCipher_3TDES::ClassInfo() {
  static const TCipherClassInfo info{"TCipher_3TDES", 24, 24, 768, &MakeCipherOf<TCipher_3TDES>};
  return &info;
}

TCipher_3TDES::TCipher_3TDES() : TCipher_3DES(ClassInfo()) {}

// The key layout is that of TCipher_3DES; only the treatment of the 24-byte block differs.
void TCipher_3TDES::SetupKey(const uint8_t* key, int32_t length) {
  TCipher_3DES::SetupKey(key, length);
}

void TCipher_3TDES::EncryptBlock(uint8_t* block) {
  DesKey* keys = ContextAs<DesKey>();
  EachDesBlock(keys[0].enc, block);
  // Ties the first two DES blocks together by trading a word between them. The third block takes
  // no part, so its result equals plain TCipher_3DES on those 8 bytes.
  SwapWords12(block);
  EachDesBlock(keys[1].dec, block);
  SwapWords12(block);
  EachDesBlock(keys[2].enc, block);
}

void TCipher_3TDES::DecryptBlock(uint8_t* block) {
  DesKey* keys = ContextAs<DesKey>();
  EachDesBlock(keys[2].dec, block);
  // The exchange is its own inverse, so the same call undoes it, at the mirrored place between the
  // passes.
  SwapWords12(block);
  EachDesBlock(keys[1].enc, block);
  SwapWords12(block);
  EachDesBlock(keys[0].dec, block);
}

// The ECB example of FIPS 81.
TCipherReference TCipher_1DES::ReferenceData() const {
  return {"0123456789abcdef",
          "4e6f772069732074",
          "3fa40e8a984d4815"};
}

// Three equal keys: single DES, as in the FIPS 81 example.
TCipherReference TCipher_3DES::ReferenceData() const {
  return {"0123456789abcdef0123456789abcdef0123456789abcdef",
          "4e6f772069732074",
          "3fa40e8a984d4815"};
}

// Three equal keys over "Now is the time for all ".
TCipherReference TCipher_3TDES::ReferenceData() const {
  return {"0123456789abcdef0123456789abcdef0123456789abcdef",
          "4e6f77206973207468652074696d6520666f7220616c6c20",
          "12110b3f5a574f7800ceb3e809e57b53893d51ec4b563b53"};
}

}  // namespace sdb
