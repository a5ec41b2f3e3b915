#include "engine/storage/disk/database_header.h"

#include <cstring>

#include "engine/storage/core/byte_coding.h"

namespace sdb {

TSDBDatabaseHeader InitialDatabaseHeader() {
  TSDBDatabaseHeader h{};
  std::memcpy(h.Signature, database_file::kSignature.data(), database_file::kSignatureSize);
  h.HeaderSize = database_file::kHeaderSize;
  h.Version = database_file::kVersion;
  h.PageCount = 0;
  h.LastUsedPage = -1;
  h.ChangeCounter = 0;
  h.State = TSDBDatabaseState::kClean;
  h.Encrypted = TSDBEncryption::kPlain;
  return h;
}

TSDBDatabaseHeader LoadDatabaseHeader(const uint8_t* b) {
  using namespace header_offset;
  TSDBDatabaseHeader h;
  std::memcpy(h.Signature, b + kSignature, sizeof h.Signature);
  h.HeaderSize = LoadLE<uint16_t>(b + kHeaderSize);
  h.Version = LoadLE<double>(b + kVersion);
  h.PageSize = LoadLE<uint16_t>(b + kPageSize);
  h.ExtentSize = LoadLE<uint16_t>(b + kExtentSize);
  h.PageCount = LoadLE<int32_t>(b + kPageCount);
  h.LastUsedPage = LoadLE<int32_t>(b + kLastUsedPage);
  h.ChangeCounter = LoadLE<int32_t>(b + kChangeCounter);
  h.State = static_cast<TSDBDatabaseState>(b[kState]);
  h.Encrypted = static_cast<TSDBEncryption>(b[kEncrypted]);
  std::memcpy(h.Reserved, b + kReserved, sizeof h.Reserved);
  return h;
}

void StoreDatabaseHeader(uint8_t* b, const TSDBDatabaseHeader& h) {
  using namespace header_offset;
  std::memcpy(b + kSignature, h.Signature, sizeof h.Signature);
  StoreLE<uint16_t>(b + kHeaderSize, h.HeaderSize);
  StoreLE<double>(b + kVersion, h.Version);
  StoreLE<uint16_t>(b + kPageSize, h.PageSize);
  StoreLE<uint16_t>(b + kExtentSize, h.ExtentSize);
  StoreLE<int32_t>(b + kPageCount, h.PageCount);
  StoreLE<int32_t>(b + kLastUsedPage, h.LastUsedPage);
  StoreLE<int32_t>(b + kChangeCounter, h.ChangeCounter);
  b[kState] = static_cast<uint8_t>(h.State);
  b[kEncrypted] = static_cast<uint8_t>(h.Encrypted);
  std::memcpy(b + kReserved, h.Reserved, sizeof h.Reserved);
}

bool HasDatabaseSignature(const TSDBDatabaseHeader& header) {
  return std::memcmp(header.Signature, database_file::kSignature.data(),
                     database_file::kSignatureSize) == 0;
}

TSDBPasswordBlock InitialPasswordBlock() {
  TSDBPasswordBlock block{};
  block.BlockSize = database_file::kPasswordBlockSize;
  return block;
}

TSDBPasswordBlock LoadPasswordBlock(const uint8_t* b) {
  using namespace password_block_offset;
  TSDBPasswordBlock block;
  block.BlockSize = LoadLE<uint16_t>(b + kBlockSize);
  block.CryptoAlgorithm = static_cast<TSDBCryptoKind>(b[kCryptoAlgorithm]);
  block.Reserved3 = b[kCryptoAlgorithm + 1];
  std::memcpy(block.CheckBytes, b + kCheckBytes, sizeof block.CheckBytes);
  block.CheckCrc = LoadLE<uint32_t>(b + kCheckCrc);
  std::memcpy(block.Reserved264, b + kReserved, sizeof block.Reserved264);
  return block;
}

void StorePasswordBlock(uint8_t* b, const TSDBPasswordBlock& block) {
  using namespace password_block_offset;
  StoreLE<uint16_t>(b + kBlockSize, block.BlockSize);
  b[kCryptoAlgorithm] = static_cast<uint8_t>(block.CryptoAlgorithm);
  b[kCryptoAlgorithm + 1] = block.Reserved3;
  std::memcpy(b + kCheckBytes, block.CheckBytes, sizeof block.CheckBytes);
  StoreLE<uint32_t>(b + kCheckCrc, block.CheckCrc);
  std::memcpy(b + kReserved, block.Reserved264, sizeof block.Reserved264);
}

TSDBLockArea InitialLockArea() {
  TSDBLockArea area{};
  area.AreaSize = database_file::kLockAreaSize;
  return area;
}

void StoreLockArea(uint8_t* b, const TSDBLockArea& area) {
  StoreLE<uint16_t>(b, area.AreaSize);
  std::memcpy(b + 2, area.Reserved, sizeof area.Reserved);
}

}  // namespace sdb
