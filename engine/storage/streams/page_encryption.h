// Page encryption: the password record, the crypto algorithm table and the in-place encryption
// of a page's data area or of the header's check block.
//
// Recipe (fixed by the database file format): a fresh cipher of the algorithm's class, keyed
// with the first `key bytes` of the algorithm's key hash of the password's 8-bit characters
// (TCipher::InitKey with the cipher's own freshly filled initial vector: one block of
// kVectorFillByte), then block mode 0 over the whole buffer.  Every buffer starts from the same
// feedback, so equal buffers under one password give equal ciphertexts; a length that is not a
// multiple of the block length ends in a partial block.
//
//   number  name            cipher            key hash          key bytes
//   0       "Rijndael_128"  TCipher_Rijndael  THash_RipeMD128   16
//   1       "Rijndael_256"  TCipher_Rijndael  THash_RipeMD256   32
//   2       "DES_Single"    TCipher_1DES      THash_RipeMD128    8
//   3       "DES_Triple"    TCipher_3TDES     THash_RipeMD128   16 (third DES key all zero)
//   4       "Blowfish"      TCipher_Blowfish  THash_RipeMD256   32
//   5       "Twofish_128"   TCipher_Twofish   THash_RipeMD128   16
//   6       "Twofish_256"   TCipher_Twofish   THash_RipeMD256   32
//   7       "Square"        TCipher_Square    THash_RipeMD128   16
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/storage/streams/cipher.h"
#include "engine/storage/streams/crypto_kind.h"

namespace sdb {

// Password and algorithm, carried whole through the engine.  An empty Password means the
// database is not encrypted.
struct TSDBPassword {
  std::string Password;
  TSDBCryptoKind CryptoAlgorithm = TSDBCryptoKind::kRijndael128;  // the row of the table above
};

struct TSDBCryptoAlgorithm {
  std::string_view name;
  TCipherClass cipher_class;
  THashClass key_hash;
};

// The table row of `algorithm`, or null outside 0 to 7.
const TSDBCryptoAlgorithm* FindCryptoAlgorithm(TSDBCryptoKind algorithm);

// The row whose name is `name` (exact), or null.
const TSDBCryptoAlgorithm* FindCryptoAlgorithmByName(std::string_view name);

// A cipher keyed by the recipe for `algorithm` and `password`, its feedback at the initial
// vector.  Null for an algorithm outside 0 to 7.
std::shared_ptr<TCipher> CreatePageCipher(TSDBCryptoKind algorithm, std::string_view password);

// Encrypt or decrypt `length` bytes at `buffer` in place by the recipe.  False when the
// algorithm is outside 0 to 7 (the buffer is then untouched) or anything inside raised; the
// caller reports its own error.  A wrong password is not detected here.
bool EncryptPageData(TSDBCryptoKind algorithm, std::string_view password, void* buffer,
                     int32_t length);
bool DecryptPageData(TSDBCryptoKind algorithm, std::string_view password, void* buffer,
                     int32_t length);

}  // namespace sdb
