/*
 * Encrypts or decrypts a buffer in place with a cipher picked from a fixed table and keyed from
 * the password anew on each call. EncryptPageData and DecryptPageData both go through Run, which
 * gets its keyed cipher from CreatePageCipher and turns a null cipher or an exception into false.
 * The table is the one thing shared between calls, and it is read-only.
 */
#include "engine/storage/streams/page_encryption.h"

namespace sdb {

namespace {

const TSDBCryptoAlgorithm* Table() {
  // A row's position is the numeric value of its TSDBCryptoKind, so moving a row changes which
  // cipher existing data is read with.
  static const TSDBCryptoAlgorithm table[kCryptoAlgorithmCount] = {
      {"Rijndael_128", TCipher_Rijndael::ClassInfo(), THash_RipeMD128::ClassInfo()},
      {"Rijndael_256", TCipher_Rijndael::ClassInfo(), THash_RipeMD256::ClassInfo()},
      {"DES_Single", TCipher_1DES::ClassInfo(), THash_RipeMD128::ClassInfo()},
      {"DES_Triple", TCipher_3TDES::ClassInfo(), THash_RipeMD128::ClassInfo()},
      {"Blowfish", TCipher_Blowfish::ClassInfo(), THash_RipeMD256::ClassInfo()},
      {"Twofish_128", TCipher_Twofish::ClassInfo(), THash_RipeMD128::ClassInfo()},
      {"Twofish_256", TCipher_Twofish::ClassInfo(), THash_RipeMD256::ClassInfo()},
      {"Square", TCipher_Square::ClassInfo(), THash_RipeMD128::ClassInfo()},
  };
  return table;
}

bool Run(TSDBCryptoKind algorithm, std::string_view password, void* buffer, int32_t length,
         bool encrypt) {
  // Whatever is thrown, running out of memory included, ends here as false. The buffer is not
  // restored, so after a failure part-way its content should not be relied on.
  try {
    std::shared_ptr<TCipher> cipher = CreatePageCipher(algorithm, password);
    if (!cipher) return false;
    if (encrypt) {
      cipher->EncipherData(buffer, buffer, length);
    } else {
      cipher->DecipherData(buffer, buffer, length);
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

const TSDBCryptoAlgorithm* FindCryptoAlgorithm(TSDBCryptoKind algorithm) {
  return IsValidCryptoAlgorithm(algorithm) ? &Table()[static_cast<uint8_t>(algorithm)] : nullptr;
}

const TSDBCryptoAlgorithm* FindCryptoAlgorithmByName(std::string_view name) {
  for (uint8_t i = 0; i < kCryptoAlgorithmCount; ++i) {
    if (Table()[i].name == name) return &Table()[i];
  }
  return nullptr;
}

std::shared_ptr<TCipher> CreatePageCipher(TSDBCryptoKind algorithm, std::string_view password) {
  const TSDBCryptoAlgorithm* row = FindCryptoAlgorithm(algorithm);
  if (row == nullptr) return nullptr;
  // Creating the cipher with the password would first key it through the default hash; InitKey
  // below starts again from wiped buffers, so that first keying changes nothing and is skipped.
  std::shared_ptr<TCipher> cipher = row->cipher_class->create();
  // The hash must be chosen before InitKey, which derives the key from the password with it.
  cipher->SelectKeyHash(row->key_hash);
  cipher->InitKey(password, cipher->InitVector());
  return cipher;
}

bool EncryptPageData(TSDBCryptoKind algorithm, std::string_view password, void* buffer,
                     int32_t length) {
  return Run(algorithm, password, buffer, length, true);
}

bool DecryptPageData(TSDBCryptoKind algorithm, std::string_view password, void* buffer,
                     int32_t length) {
  return Run(algorithm, password, buffer, length, false);
}

}  // namespace sdb
