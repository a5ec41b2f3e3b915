// Blowfish: 16 rounds over two big-endian 32-bit halves; the key schedule starts from the
// digits of pi and cycles through the key bytes.
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/streams/cipher.h"
#include "engine/storage/streams/protection_utils.h"

namespace sdb {

namespace {

#include "engine/storage/streams/cipher_blowfish_pi.inc"

// 18 + 4 * 256 words of 4 bytes make the 4168 bytes that ClassInfo declares as context size.
struct BlowfishContext {
  uint32_t p[18];
  uint32_t s[4][256];
};
static_assert(sizeof(BlowfishContext) == 4168);

// The top byte of x picks from the first box and the lowest from the fourth; the additions wrap
// modulo 2^32 as the algorithm requires.
inline uint32_t F(const BlowfishContext& c, uint32_t x) {
  return ((c.s[0][x >> 24] + c.s[1][(x >> 16) & 0xFF]) ^ c.s[2][(x >> 8) & 0xFF]) +
         c.s[3][x & 0xFF];
}

void Encrypt(const BlowfishContext& c, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Each pass does two rounds with the halves in alternating roles, which saves a swap per round;
  // the crossed assignment after the loop settles the final order.
  for (int i = 0; i < 16; i += 2) {
    l ^= c.p[i];
    r ^= F(c, l);
    r ^= c.p[i + 1];
    l ^= F(c, r);
  }
  left = r ^ c.p[17];
  right = l ^ c.p[16];
}

// The same network with the p entries taken from 17 down to 0.
void Decrypt(const BlowfishContext& c, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= c.p[i];
    r ^= F(c, l);
    r ^= c.p[i - 1];
    l ^= F(c, r);
  }
  left = r ^ c.p[0];
  right = l ^ c.p[1];
}

}  // namespace

TCipherClass TCipher_Blowfish::ClassInfo() {
  static const TCipherClassInfo info{"TCipher_Blowfish", 8, 56, 4168,
                                     &MakeCipherOf<TCipher_Blowfish>};
  return &info;
}

TCipher_Blowfish::TCipher_Blowfish() : TCipher(ClassInfo()) {}

void TCipher_Blowfish::SetupKey(const uint8_t* key, int32_t length) {
  BlowfishContext* c = ContextAs<BlowfishContext>();
  const uint32_t* pi = kBlowfishPi;
  for (int i = 0; i < 18; ++i) c->p[i] = *pi++;
  for (auto& box : c->s) {
    for (uint32_t& word : box) word = *pi++;
  }
  // An empty key leaves the pi digits as they are and avoids a modulo by zero.
  if (length > 0) {
    int k = 0;
    for (uint32_t& word : c->p) {
      uint32_t data = 0;
      for (int b = 0; b < 4; ++b) {
        // A 5-byte key k0 to k4 gives the words k0k1k2k3, k4k0k1k2 and so on.
        data = data << 8 | key[k];
        k = (k + 1) % length;
      }
      word ^= data;
    }
  }
  // l and r carry through both loops, and each encryption uses the entries already replaced, so
  // the order is fixed: 9 + 512 = 521 encryptions per key.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encrypt(*c, l, r);
    c->p[i] = l;
    c->p[i + 1] = r;
  }
  for (auto& box : c->s) {
    for (int i = 0; i < 256; i += 2) {
      Encrypt(*c, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void TCipher_Blowfish::EncryptBlock(uint8_t* block) {
  uint32_t l = LoadBE<uint32_t>(block), r = LoadBE<uint32_t>(block + 4);
  Encrypt(*ContextAs<BlowfishContext>(), l, r);
  StoreBE<uint32_t>(block, l);
  StoreBE<uint32_t>(block + 4, r);
}

void TCipher_Blowfish::DecryptBlock(uint8_t* block) {
  uint32_t l = LoadBE<uint32_t>(block), r = LoadBE<uint32_t>(block + 4);
  Decrypt(*ContextAs<BlowfishContext>(), l, r);
  StoreBE<uint32_t>(block, l);
  StoreBE<uint32_t>(block + 4, r);
}

// Schneier's first vector.
TCipherReference TCipher_Blowfish::ReferenceData() const {
  return {"0000000000000000",
          "0000000000000000",
          "4ef997456198dd78"};
}

}  // namespace sdb
