// Square (the 8-round predecessor of Rijndael) in its table-driven form.
//
// The state is four rows of four bytes (row i = bytes 4i..4i+3).  A round is theta (each row
// times c(x) = 2 + x + x^2 + 3x^3 modulo x^4 + 1 over GF(2^8) with the polynomial 0x1F5), gamma
// (the S-box on every byte), pi (transposition) and the round key; the cipher applies the
// inverse theta and the first key before eight rounds.  Folding the first theta of each round
// into the key gives the equivalent form used here: the round keys before the last are
// theta'd, and each inner round is one table lookup per byte.
#include <cstring>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/streams/cipher.h"
#include "engine/storage/streams/protection_utils.h"

namespace sdb {

namespace {

// The Square S-box.
constexpr uint8_t kSe[256] = {
    177,206,195,149, 90,173,231,  2, 77, 68,251,145, 12,135,161, 80,
    203,103, 84,221, 70,143,225, 78,240,253,252,235,249,196, 26,110,
     94,245,204,141, 28, 86, 67,254,  7, 97,248,117, 89,255,  3, 34,
    138,209, 19,238,136,  0, 14, 52, 21,128,148,227,237,181, 83, 35,
     75, 71, 23,167,144, 53,171,216,184,223, 79, 87,154,146,219, 27,
     60,200,153,  4,142,224,215,125,133,187, 64, 44, 58, 69,241, 66,
    101, 32, 65, 24,114, 37,147,112, 54,  5,242, 11,163,121,236,  8,
     39, 49, 50,182,124,176, 10,115, 91,123,183,129,210, 13,106, 38,
    158, 88,156,131,116,179,172, 48,122,105,119, 15,174, 33,222,208,
     46,151, 16,164,152,168,212,104, 45, 98, 41,109, 22, 73,118,199,
    232,193,150, 55,229,202,244,233, 99, 18,194,166, 20,188,211, 40,
    175, 47,230, 36, 82,198,160,  9,189,140,207, 93, 17, 95,  1,197,
    159, 61,162,155,201, 59,190, 81, 25, 31, 63, 92,178,239, 74,205,
    191,186,111,100,217,243, 62,180,170,220,213,  6,192,126,246,102,
    108,132,113, 56,185, 29,127,157, 72,139, 42,218,165, 51,130, 57,
    214,120,134,250,228, 43,169, 30,137, 96,107,234, 85, 76,247,226
};

constexpr uint8_t kC[4] = {2, 1, 1, 3};     // theta
constexpr uint8_t kD[4] = {0x0E, 0x09, 0x0D, 0x0B};  // its inverse

uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = static_cast<uint8_t>((a & 0x80) ? (a << 1) ^ 0xF5 : a << 1);
    b >>= 1;
  }
  return r;
}

struct SquareTables {
  uint8_t sd[256];
  uint32_t te[4][256];  // te[k][x]: byte j = c[(j - k) mod 4] * Se[x]
  uint32_t td[4][256];  // td[k][x]: byte j = d[(j - k) mod 4] * Sd[x]
  SquareTables();
};

SquareTables::SquareTables() {
  for (int x = 0; x < 256; ++x) sd[kSe[x]] = static_cast<uint8_t>(x);
  for (int k = 0; k < 4; ++k) {
    for (int x = 0; x < 256; ++x) {
      uint32_t e = 0, d = 0;
      for (int j = 0; j < 4; ++j) {
        e |= uint32_t(Mul(kC[(j - k) & 3], kSe[x])) << (8 * j);
        d |= uint32_t(Mul(kD[(j - k) & 3], sd[x])) << (8 * j);
      }
      te[k][x] = e;
      td[k][x] = d;
    }
  }
}

const SquareTables& Tables() {
  static const SquareTables tables;
  return tables;
}

// Row-wise multiplication by c(x) (theta) or by d(x) (its inverse) of a 16-byte state.
void MulRows(uint8_t* state, const uint8_t* coef) {
  for (int i = 0; i < 4; ++i) {
    uint8_t out[4] = {};
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) out[j] ^= Mul(coef[(j - k) & 3], state[4 * i + k]);
    }
    std::memcpy(state + 4 * i, out, 4);
  }
}

struct SquareContext {
  uint8_t enc[9][16];
  uint8_t dec[9][16];
};
static_assert(sizeof(SquareContext) == 288);

// One table round: out row i = xor over k of table[k][in[k][i]], then the round key.
void TableRound(const uint32_t (*table)[256], const uint8_t* in, const uint8_t* key,
                uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    const uint32_t w = table[0][in[i]] ^ table[1][in[4 + i]] ^ table[2][in[8 + i]] ^
                       table[3][in[12 + i]] ^ LoadLE<uint32_t>(key + 4 * i);
    StoreLE<uint32_t>(out + 4 * i, w);
  }
}

// The last round: out[i][j] = sbox[in[j][i]] xor key.
void LastRound(const uint8_t* sbox, const uint8_t* in, const uint8_t* key, uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[4 * i + j] = sbox[in[4 * j + i]] ^ key[4 * i + j];
  }
}

void Crypt(const uint32_t (*table)[256], const uint8_t* sbox, const uint8_t (*keys)[16],
           uint8_t* block) {
  uint8_t a[16], b[16];
  for (int i = 0; i < 16; ++i) a[i] = block[i] ^ keys[0][i];
  for (int round = 1; round < 8; ++round) {
    TableRound(table, a, keys[round], b);
    std::memcpy(a, b, sizeof(a));
  }
  LastRound(sbox, a, keys[8], block);
}

}  // namespace

TCipherClass TCipher_Square::ClassInfo() {
  static const TCipherClassInfo info{"TCipher_Square", 16, 16, 288,
                                     &MakeCipherOf<TCipher_Square>};
  return &info;
}

TCipher_Square::TCipher_Square() : TCipher(ClassInfo()) {}

void TCipher_Square::SetupKey(const uint8_t* key, int32_t) {
  SquareContext* c = ContextAs<SquareContext>();
  // The round keys of the definition: each from the one before, the first row with the last
  // row rotated by one byte and the round constant (1, 2, 4, ... in the field).
  uint8_t k[9][16];
  std::memcpy(k[0], key, 16);  // zero-padded by Init
  uint8_t constant = 1;
  for (int t = 1; t <= 8; ++t) {
    for (int j = 0; j < 4; ++j) {
      k[t][j] = k[t - 1][j] ^ k[t - 1][12 + ((j + 1) & 3)] ^ (j == 0 ? constant : 0);
    }
    for (int i = 1; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) k[t][4 * i + j] = k[t - 1][4 * i + j] ^ k[t][4 * (i - 1) + j];
    }
    constant = Mul(constant, 2);
  }
  // Encryption: theta(k0) .. theta(k7), k8.  Decryption: k8, k7 .. k1, theta(k0).
  for (int t = 0; t <= 8; ++t) {
    std::memcpy(c->enc[t], k[t], 16);
    if (t < 8) MulRows(c->enc[t], kC);
    std::memcpy(c->dec[t], k[8 - t], 16);
  }
  std::memcpy(c->dec[8], c->enc[0], 16);
  SecureFill(k, 0, sizeof(k));
}

void TCipher_Square::EncryptBlock(uint8_t* block) {
  Crypt(Tables().te, kSe, ContextAs<SquareContext>()->enc, block);
}

void TCipher_Square::DecryptBlock(uint8_t* block) {
  const SquareTables& t = Tables();
  Crypt(t.td, t.sd, ContextAs<SquareContext>()->dec, block);
}

// Checked against a second implementation.
TCipherReference TCipher_Square::ReferenceData() const {
  return {"000102030405060708090a0b0c0d0e0f",
          "00112233445566778899aabbccddeeff",
          "68f1e81fe6b4859e756d4352a48e9045"};
}

}  // namespace sdb
