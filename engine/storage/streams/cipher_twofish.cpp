// Twofish with 128-, 192- and 256-bit keys.  The key schedule builds the four key-dependent
// S-box columns already multiplied by the MDS matrix (4 x 256 words) and the 40 subkeys; the
// fixed permutations q0 and q1 are built once from their 4-bit tables.
#include <cstring>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/streams/cipher.h"
#include "engine/storage/streams/protection_utils.h"

namespace sdb {

namespace {

// The 4-bit tables t0..t3 of q0 and of q1.
constexpr uint8_t kQT[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

// Read down its columns: kMDS[i][j] times the input byte becomes byte i of the word in mds[j].
constexpr uint8_t kMDS[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF},
    {0xEF, 0x01, 0xEF, 0x5B}};
// Reduces eight key bytes to the four bytes of one S-box key word in SetupKey.
constexpr uint8_t kRS[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Shift-and-add product in the field given by poly, which includes the x^8 bit, so the XOR clears
// bit 8 and x stays below 0x100. GfMul(0x80, 2, 0x169) gives 0x100 ^ 0x169 = 0x69. The MDS and RS
// matrices use different polynomials, so their calls are not interchangeable.
uint8_t GfMul(uint8_t a, uint8_t b, uint16_t poly) {
  uint16_t x = a;
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= static_cast<uint8_t>(x);
    x <<= 1;
    if (x & 0x100) x ^= poly;
    b >>= 1;
  }
  return r;
}

// Holds the key-independent part. The mds words contain no q step, so callers run a byte through
// Chain before looking it up.
struct TwofishTables {
  uint8_t q[2][256];
  uint32_t mds[4][256];  // column j of the MDS matrix times a byte, as a little-endian word
  TwofishTables();
};

TwofishTables::TwofishTables() {
  for (int n = 0; n < 2; ++n) {
    const auto& t = kQT[n];
    for (int x = 0; x < 256; ++x) {
      // Works on the two nibbles of x. For q0 and x = 0, the first lookups give 8 and 0xE, mixing
      // gives 6 and 0xF, the second lookups give 9 and 0xA, and the result is 0xA9.
      const int a0 = x >> 4, b0 = x & 15;
      const int a1 = a0 ^ b0;
      // The middle term is b0 rotated right by one within 4 bits; the mask leaves just the lowest
      // bit of a0 from 8 * a0.
      const int b1 = (a0 ^ ((b0 >> 1) | ((b0 & 1) << 3)) ^ (8 * a0)) & 15;
      const int a2 = t[0][a1], b2 = t[1][b1];
      const int a3 = a2 ^ b2;
      const int b3 = (a2 ^ ((b2 >> 1) | ((b2 & 1) << 3)) ^ (8 * a2)) & 15;
      const int a4 = t[2][a3], b4 = t[3][b3];
      q[n][x] = static_cast<uint8_t>(16 * b4 + a4);
    }
  }
  for (int j = 0; j < 4; ++j) {
    for (int x = 0; x < 256; ++x) {
      uint32_t w = 0;
      for (int i = 0; i < 4; ++i) {
        w |= uint32_t(GfMul(kMDS[i][j], static_cast<uint8_t>(x), 0x169)) << (8 * i);
      }
      mds[j][x] = w;
    }
  }
}

const TwofishTables& Tables() {
  static const TwofishTables tables;
  return tables;
}

// Which q each stage of h uses for byte j; stage 4 (k = 4) runs first, stage 0 last.
constexpr uint8_t kStageQ[5][4] = {
    {1, 0, 1, 0}, {0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 0, 0}, {1, 0, 0, 1}};

// The q-chain of h for byte position j: x through the stages with the key bytes l[i][j].
uint8_t Chain(const TwofishTables& t, int j, uint8_t x, const uint32_t* l, int k) {
  uint8_t y = x;
  // Starts at stage k, so shorter keys skip the upper stages: with k = 2 the byte meets l[1], then
  // l[0], then the final q.
  for (int stage = k; stage >= 1; --stage) {
    y = t.q[kStageQ[stage][j]][y] ^ static_cast<uint8_t>(l[stage - 1] >> (8 * j));
  }
  return t.q[kStageQ[0][j]][y];
}

// Sends each byte of x through its own chain and XORs the four MDS columns, which completes the
// matrix product.
uint32_t H(const TwofishTables& t, uint32_t x, const uint32_t* l, int k) {
  uint32_t z = 0;
  for (int j = 0; j < 4; ++j) {
    z ^= t.mds[j][Chain(t, j, static_cast<uint8_t>(x >> (8 * j)), l, k)];
  }
  return z;
}

struct TwofishContext {
  uint32_t sbox[4][256];  // MDS column j applied to the key-dependent S-box of byte j
  // Words 0 to 3 whiten the input, 4 to 7 the output, and 8 to 39 serve the 16 rounds in pairs.
  uint32_t subkey[40];
};
static_assert(sizeof(TwofishContext) == 4256);

// The q chains and the MDS product are already folded into sbox, leaving one lookup per byte.
inline uint32_t G(const TwofishContext& c, uint32_t x) {
  return c.sbox[0][x & 0xFF] ^ c.sbox[1][(x >> 8) & 0xFF] ^ c.sbox[2][(x >> 16) & 0xFF] ^
         c.sbox[3][x >> 24];
}

}  // namespace

TCipherClass TCipher_Twofish::ClassInfo() {
  // The 4256 is 4 * 256 * 4 + 40 * 4 bytes and has to follow any change to TwofishContext.
  static const TCipherClassInfo info{"TCipher_Twofish", 16, 32, 4256,
                                     &MakeCipherOf<TCipher_Twofish>};
  return &info;
}

TCipher_Twofish::TCipher_Twofish() : TCipher(ClassInfo()) {}

void TCipher_Twofish::SetupKey(const uint8_t* key, int32_t length) {
  const TwofishTables& t = Tables();
  TwofishContext* c = ContextAs<TwofishContext>();
  // Counts 8-byte key units; a 20-byte key rounds up to 3.
  const int k = length <= 16 ? 2 : length <= 24 ? 3 : 4;  // key zero-padded by Init
  uint32_t even[4] = {}, odd[4] = {}, s[4] = {};
  for (int i = 0; i < k; ++i) {
    even[i] = LoadLE<uint32_t>(key + 8 * i);
    odd[i] = LoadLE<uint32_t>(key + 8 * i + 4);
    // S-box key word i from key bytes 8i..8i+7 through the RS matrix; used in reverse order.
    uint32_t w = 0;
    for (int r = 0; r < 4; ++r) {
      uint8_t v = 0;
      for (int col = 0; col < 8; ++col) v ^= GfMul(kRS[r][col], key[8 * i + col], 0x14D);
      w |= uint32_t(v) << (8 * r);
    }
    // Reversed because Chain starts from the highest index: with k = 2, key bytes 0 to 7 end up in
    // s[1] and are applied first.
    s[k - 1 - i] = w;
  }
  // Multiplying by this copies a small number into all four bytes: 2 becomes 0x02020202. The
  // largest factor is 39, so no byte carries into the next.
  constexpr uint32_t kRho = 0x01010101;
  for (int i = 0; i < 20; ++i) {
    const uint32_t a = H(t, 2 * i * kRho, even, k);
    const uint32_t b = RotateLeft32(H(t, (2 * i + 1) * kRho, odd, k), 8);
    // The sums a + b and a + 2b rely on unsigned wraparound modulo 2^32.
    c->subkey[2 * i] = a + b;
    c->subkey[2 * i + 1] = RotateLeft32(a + 2 * b, 9);
  }
  for (int j = 0; j < 4; ++j) {
    for (int x = 0; x < 256; ++x) {
      // Uses s, not the even and odd words. Once this table is filled, the block methods need
      // nothing but the context.
      c->sbox[j][x] = t.mds[j][Chain(t, j, static_cast<uint8_t>(x), s, k)];
    }
  }
  // The locals hold key words and values derived from them, so they are cleared before the stack
  // frame is released.
  SecureFill(even, 0, sizeof(even));
  SecureFill(odd, 0, sizeof(odd));
  SecureFill(s, 0, sizeof(s));
}

void TCipher_Twofish::EncryptBlock(uint8_t* block) {
  const TwofishContext& c = *ContextAs<TwofishContext>();
  const uint32_t* k = c.subkey;
  uint32_t r0 = LoadLE<uint32_t>(block) ^ k[0], r1 = LoadLE<uint32_t>(block + 4) ^ k[1];
  uint32_t r2 = LoadLE<uint32_t>(block + 8) ^ k[2], r3 = LoadLE<uint32_t>(block + 12) ^ k[3];
  // Two rounds per pass let the halves trade roles in place instead of being swapped. The first
  // pass uses subkeys 8 to 11, the last 36 to 39.
  for (int round = 0; round < 16; round += 2) {
    uint32_t t0 = G(c, r0), t1 = G(c, RotateLeft32(r1, 8));
    r2 = RotateRight32(r2 ^ (t0 + t1 + k[2 * round + 8]), 1);
    // Here the rotation comes before the XOR, while r2 above is rotated after it; DecryptBlock
    // mirrors both orders.
    r3 = RotateLeft32(r3, 1) ^ (t0 + 2 * t1 + k[2 * round + 9]);
    t0 = G(c, r2);
    t1 = G(c, RotateLeft32(r3, 8));
    r0 = RotateRight32(r0 ^ (t0 + t1 + k[2 * round + 10]), 1);
    r1 = RotateLeft32(r1, 1) ^ (t0 + 2 * t1 + k[2 * round + 11]);
  }
  // Storing r2 and r3 first undoes the swap that the last round would otherwise leave.
  StoreLE<uint32_t>(block, r2 ^ k[4]);
  StoreLE<uint32_t>(block + 4, r3 ^ k[5]);
  StoreLE<uint32_t>(block + 8, r0 ^ k[6]);
  StoreLE<uint32_t>(block + 12, r1 ^ k[7]);
}

void TCipher_Twofish::DecryptBlock(uint8_t* block) {
  const TwofishContext& c = *ContextAs<TwofishContext>();
  const uint32_t* k = c.subkey;
  // Loads the words in the order EncryptBlock stored them, so r2 and r3 come first and take the
  // output whitening keys.
  uint32_t r2 = LoadLE<uint32_t>(block) ^ k[4], r3 = LoadLE<uint32_t>(block + 4) ^ k[5];
  uint32_t r0 = LoadLE<uint32_t>(block + 8) ^ k[6], r1 = LoadLE<uint32_t>(block + 12) ^ k[7];
  // Walks the passes backwards and undoes the second round of each pass first.
  for (int round = 14; round >= 0; round -= 2) {
    uint32_t t0 = G(c, r2), t1 = G(c, RotateLeft32(r3, 8));
    // Encryption left r2 and r3 unchanged while it updated r0 and r1, so t0 and t1 come out the
    // same and the XOR cancels them.
    r0 = RotateLeft32(r0, 1) ^ (t0 + t1 + k[2 * round + 10]);
    r1 = RotateRight32(r1 ^ (t0 + 2 * t1 + k[2 * round + 11]), 1);
    t0 = G(c, r0);
    t1 = G(c, RotateLeft32(r1, 8));
    r2 = RotateLeft32(r2, 1) ^ (t0 + t1 + k[2 * round + 8]);
    r3 = RotateRight32(r3 ^ (t0 + 2 * t1 + k[2 * round + 9]), 1);
  }
  StoreLE<uint32_t>(block, r0 ^ k[0]);
  StoreLE<uint32_t>(block + 4, r1 ^ k[1]);
  StoreLE<uint32_t>(block + 8, r2 ^ k[2]);
  StoreLE<uint32_t>(block + 12, r3 ^ k[3]);
}

// The authors' 256-bit zero-key vector.
TCipherReference TCipher_Twofish::ReferenceData() const {
  return {"0000000000000000000000000000000000000000000000000000000000000000",
          "00000000000000000000000000000000",
          "57ff739d4dc92c1bd7fc01700cc8216f"};
}

}  // namespace sdb
