// TSDBCryptoKind: which row of the crypto algorithm table (page_encryption.h) encrypts a
// database, stored as the row's number in one byte (database header password block byte 2, page
// header byte 20).
#pragma once

#include <cstdint>

namespace sdb {

// A byte read from a file may hold any of the 256 values; only 0 to 7 name a row, so check a
// read value with IsValidCryptoAlgorithm before using it.
enum class TSDBCryptoKind : uint8_t {
  kRijndael128 = 0,
  kRijndael256 = 1,
  kDesSingle = 2,
  kDesTriple = 3,
  kBlowfish = 4,
  kTwofish128 = 5,
  kTwofish256 = 6,
  kSquare = 7,
};

inline constexpr uint8_t kCryptoAlgorithmCount = 8;

// True for the rows 0 to 7.  Every other number must be refused when a database is created or
// opened: such a database would claim encryption while its pages stay plain.
inline constexpr bool IsValidCryptoAlgorithm(TSDBCryptoKind kind) {
  return static_cast<uint8_t>(kind) < kCryptoAlgorithmCount;
}

}  // namespace sdb
