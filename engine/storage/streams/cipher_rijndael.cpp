// AES (Rijndael with 128-bit blocks) in its table-driven form: the S-box and the four round
// tables are built once from the field arithmetic of the standard.
#include <cstring>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/streams/cipher.h"
#include "engine/storage/streams/protection_utils.h"

namespace sdb {

namespace {

// Expands a key into encryption and decryption round keys and runs single 16-byte blocks through
// them in place. SetupKey has to come before either block method, since both read rounds_ and the
// context words it fills. The lookup tables do not depend on the key and are shared by all
// instances through Tables(), while per-key state sits in the context. Both block methods have the
// same shape and differ in tables, key array and the direction in which columns are picked.
struct AesTables {
  uint8_t sbox[256];
  uint8_t inv_sbox[256];
  uint32_t te[4][256];  // column contributions of SubBytes + MixColumns, little-endian words
  uint32_t td[4][256];  // the same for the inverse cipher
  AesTables();
};

// Multiplies by x in GF(2^8): a bit shifted out of the top is folded back as 0x1B, so 0x80 gives
// 0x1B and 0x57 gives 0xAE.
uint8_t XTime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

// Shift-and-add product over the bits of b; Mul(0x57, 3) is 0x57 ^ 0xAE = 0xF9.
uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

AesTables::AesTables() {
  // S-box: the multiplicative inverse followed by the affine map of the standard.
  for (int x = 0; x < 256; ++x) {
    // Zero has no inverse and keeps 0 here, which makes sbox[0] equal 0x63.
    uint8_t inv = 0;
    if (x != 0) {
      for (int y = 1; y < 256; ++y) {
        if (Mul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
          inv = static_cast<uint8_t>(y);
          break;
        }
      }
    }
    uint8_t s = inv;
    // XORs in the inverse rotated left by 1 to 4 bits. For x = 1 this gives 0x1F, and 0x1F ^ 0x63
    // = 0x7C.
    for (int r = 1; r <= 4; ++r) s ^= static_cast<uint8_t>((inv << r) | (inv >> (8 - r)));
    s ^= 0x63;
    sbox[x] = s;
    inv_sbox[s] = static_cast<uint8_t>(x);
  }
  // Needs a second loop, because inv_sbox is filled in S-box order and is complete only after the
  // first.
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = sbox[x];
    // For x = 0, s is 0x63 and the word is 0xA56363C6.
    const uint32_t e = uint32_t(Mul(s, 2)) | uint32_t(s) << 8 | uint32_t(s) << 16 |
                       uint32_t(Mul(s, 3)) << 24;
    const uint8_t i = inv_sbox[x];
    const uint32_t d = uint32_t(Mul(i, 14)) | uint32_t(Mul(i, 9)) << 8 |
                       uint32_t(Mul(i, 13)) << 16 | uint32_t(Mul(i, 11)) << 24;
    for (int k = 0; k < 4; ++k) {
      // A byte in row k meets matrix column k, which is column 0 rotated by k bytes.
      te[k][x] = RotateLeft32(e, 8 * k);
      td[k][x] = RotateLeft32(d, 8 * k);
    }
  }
}

const AesTables& Tables() {
  static const AesTables tables;
  return tables;
}

// Sized for the longest schedule, 4 * (14 + 1) = 60 words; shorter keys fill 44 or 52.
struct AesContext {
  uint32_t enc[60];
  uint32_t dec[60];
};
static_assert(sizeof(AesContext) == 480);

uint32_t SubWord(const AesTables& t, uint32_t w) {
  return uint32_t(t.sbox[w & 0xFF]) | uint32_t(t.sbox[(w >> 8) & 0xFF]) << 8 |
         uint32_t(t.sbox[(w >> 16) & 0xFF]) << 16 | uint32_t(t.sbox[w >> 24]) << 24;
}

// InvMixColumns of one column word, through the tables: td[k][sbox[b]] is InvMixColumns of b.
uint32_t InvMixColumn(const AesTables& t, uint32_t w) {
  return t.td[0][t.sbox[w & 0xFF]] ^ t.td[1][t.sbox[(w >> 8) & 0xFF]] ^
         t.td[2][t.sbox[(w >> 16) & 0xFF]] ^ t.td[3][t.sbox[w >> 24]];
}

}  // namespace

TCipherClass TCipher_Rijndael::ClassInfo() {
  // The 480 has to stay equal to sizeof(AesContext), which the assertion above pins.
  static const TCipherClassInfo info{"TCipher_Rijndael", 16, 32, 480,
                                     &MakeCipherOf<TCipher_Rijndael>};
  return &info;
}

TCipher_Rijndael::TCipher_Rijndael() : TCipher(ClassInfo()) {}

void TCipher_Rijndael::SetupKey(const uint8_t* key, int32_t length) {
  const AesTables& t = Tables();
  // In-between lengths round up: a 20-byte key takes 6 words, 12 rounds and 52 schedule words.
  const int nk = length <= 16 ? 4 : length <= 24 ? 6 : 8;
  rounds_ = nk + 6;
  AesContext* c = ContextAs<AesContext>();
  const int words = 4 * (rounds_ + 1);
  for (int i = 0; i < nk; ++i) c->enc[i] = LoadLE<uint32_t>(key + 4 * i);  // zero-padded by Init
  uint8_t rcon = 1;
  for (int i = nk; i < words; ++i) {
    uint32_t temp = c->enc[i - 1];
    if (i % nk == 0) {
      // Words are little-endian, so rotating right moves the second key byte to the front, and
      // rcon lands on that first byte.
      temp = SubWord(t, RotateRight32(temp, 8)) ^ rcon;
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Keys of 8 words get this extra substitution halfway between two rcon steps.
      temp = SubWord(t, temp);
    }
    c->enc[i] = c->enc[i - nk] ^ temp;
  }
  // Decryption keys: the round keys in reverse order, InvMixColumns on the inner rounds.
  for (int r = 0; r <= rounds_; ++r) {
    for (int k = 0; k < 4; ++k) {
      const uint32_t w = c->enc[4 * (rounds_ - r) + k];
      c->dec[4 * r + k] = (r == 0 || r == rounds_) ? w : InvMixColumn(t, w);
    }
  }
}

void TCipher_Rijndael::EncryptBlock(uint8_t* block) {
  const AesTables& t = Tables();
  const uint32_t* rk = ContextAs<AesContext>()->enc;
  uint32_t s[4], n[4];
  for (int i = 0; i < 4; ++i) s[i] = LoadLE<uint32_t>(block + 4 * i) ^ rk[i];
  for (int r = 1; r < rounds_; ++r) {
    rk += 4;
    for (int c = 0; c < 4; ++c) {
      // ShiftRows is folded into the column index: row r comes from column c + r, wrapping at 4.
      // Results go to n because each output column reads all four old ones.
      n[c] = t.te[0][s[c] & 0xFF] ^ t.te[1][(s[(c + 1) & 3] >> 8) & 0xFF] ^
             t.te[2][(s[(c + 2) & 3] >> 16) & 0xFF] ^ t.te[3][s[(c + 3) & 3] >> 24] ^ rk[c];
    }
    std::memcpy(s, n, sizeof(s));
  }
  rk += 4;
  for (int c = 0; c < 4; ++c) {
    // The last round has no MixColumns, so it takes plain S-box bytes.
    n[c] = (uint32_t(t.sbox[s[c] & 0xFF]) | uint32_t(t.sbox[(s[(c + 1) & 3] >> 8) & 0xFF]) << 8 |
            uint32_t(t.sbox[(s[(c + 2) & 3] >> 16) & 0xFF]) << 16 |
            uint32_t(t.sbox[s[(c + 3) & 3] >> 24]) << 24) ^
           rk[c];
    StoreLE<uint32_t>(block + 4 * c, n[c]);
  }
}

void TCipher_Rijndael::DecryptBlock(uint8_t* block) {
  const AesTables& t = Tables();
  const uint32_t* rk = ContextAs<AesContext>()->dec;
  uint32_t s[4], n[4];
  for (int i = 0; i < 4; ++i) s[i] = LoadLE<uint32_t>(block + 4 * i) ^ rk[i];
  for (int r = 1; r < rounds_; ++r) {
    rk += 4;
    for (int c = 0; c < 4; ++c) {
      // Rows shift the other way here: row 1 comes from column c - 1, written as c + 3.
      n[c] = t.td[0][s[c] & 0xFF] ^ t.td[1][(s[(c + 3) & 3] >> 8) & 0xFF] ^
             t.td[2][(s[(c + 2) & 3] >> 16) & 0xFF] ^ t.td[3][s[(c + 1) & 3] >> 24] ^ rk[c];
    }
    std::memcpy(s, n, sizeof(s));
  }
  rk += 4;
  for (int c = 0; c < 4; ++c) {
    n[c] = (uint32_t(t.inv_sbox[s[c] & 0xFF]) |
            uint32_t(t.inv_sbox[(s[(c + 3) & 3] >> 8) & 0xFF]) << 8 |
            uint32_t(t.inv_sbox[(s[(c + 2) & 3] >> 16) & 0xFF]) << 16 |
            uint32_t(t.inv_sbox[s[(c + 1) & 3] >> 24]) << 24) ^
           rk[c];
    StoreLE<uint32_t>(block + 4 * c, n[c]);
  }
}

// FIPS 197, appendix C.3.
TCipherReference TCipher_Rijndael::ReferenceData() const {
  return {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
          "00112233445566778899aabbccddeeff",
          "8ea2b7ca516745bfeafc49904b496089"};
}

}  // namespace sdb
