/*
 * Builds the fixed areas of a new database, converts them between raw bytes and structs, and
 * judges whether a journal's header belongs to the file at hand. A creator takes an Initial
 * struct, fills in what it leaves zero and stores it; a reader loads the bytes first and checks
 * them afterwards, since the Load functions reject nothing. The only state kept between calls is
 * the random source behind NewIdentity.
 */
#include "engine/storage/disk/database_header.h"

#include <cstring>
#include <random>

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
  h.CommitMark = TSDBCommitMark::kNone;
  return h;
}

uint64_t NewIdentity() {
  // One generator per thread, seeded on that thread's first call, so callers need no lock. The
  // first draw is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
  // undefined.
  static thread_local std::mt19937_64 source{(uint64_t{std::random_device{}()} << 32) ^
                                             std::random_device{}()};
  uint64_t identity = 0;
  while (identity == 0) identity = source();
  return identity;
}

TSDBJournalMatch MatchJournalHeader(const TSDBDatabaseHeader& now,
                                    const TSDBDatabaseHeader& recorded) {
  // Only the recorded header must be clean; `now` may be in any state, as after a commit that was
  // cut short.
  if (!HasDatabaseSignature(recorded) || recorded.State != TSDBDatabaseState::kClean ||
      recorded.PageSize != now.PageSize)
    return TSDBJournalMatch::kNoHeader;
  // Known and different: another file, whatever the counters say.
  if (now.FileIdentity != 0 && recorded.FileIdentity != 0 &&
      now.FileIdentity != recorded.FileIdentity)
    return TSDBJournalMatch::kOtherFile;
  // Tests for difference, not order, because the counter wraps: 2147483647 recorded against 0 now
  // is kOlder, and so is a recorded counter above the present one.
  if (recorded.ChangeCounter != now.ChangeCounter) return TSDBJournalMatch::kOlder;
  // A commit keeps both identities from its journal to its end, unknown ones included: any
  // difference at the same counter is another history.
  if (recorded.FileIdentity != now.FileIdentity) return TSDBJournalMatch::kOtherFile;
  // An unknown identity differs from a known one here: change identities 0 and 9 at the same
  // counter give kOtherCopy. Where both headers hold zeros, counter and page size alone decide for
  // kThisState.
  if (recorded.ChangeIdentity != now.ChangeIdentity) return TSDBJournalMatch::kOtherCopy;
  return TSDBJournalMatch::kThisState;
}

const char* JournalMatchText(TSDBJournalMatch match) {
  switch (match) {
    case TSDBJournalMatch::kThisState:
      return "the journal of the commit cut short";
    case TSDBJournalMatch::kOlder:
      return "an older journal of this file";
    case TSDBJournalMatch::kOtherCopy:
      return "the journal of another copy of this file";
    case TSDBJournalMatch::kOtherFile:
      return "the journal of another database file";
    case TSDBJournalMatch::kNoHeader:
      return "no journal of this file";
  }
  // Reached only by a value outside the enumerators.
  return "no journal of this file";
}

// Needs 76 readable bytes. `h` starts uninitialized, so a field added to the struct must be loaded
// here and stored in StoreDatabaseHeader.
TSDBDatabaseHeader LoadDatabaseHeader(const uint8_t* b) {
  using namespace header_offset;
  TSDBDatabaseHeader h;
  std::memcpy(h.Signature, b + kSignature, sizeof h.Signature);
  // Here kHeaderSize is the field's offset, 16, not the size 76 of database_file.
  h.HeaderSize = LoadLE<uint16_t>(b + kHeaderSize);
  h.Version = LoadLE<double>(b + kVersion);
  h.PageSize = LoadLE<uint16_t>(b + kPageSize);
  h.ExtentSize = LoadLE<uint16_t>(b + kExtentSize);
  h.PageCount = LoadLE<int32_t>(b + kPageCount);
  h.LastUsedPage = LoadLE<int32_t>(b + kLastUsedPage);
  h.ChangeCounter = LoadLE<int32_t>(b + kChangeCounter);
  // An unknown byte survives the cast: a stored 7 stays 7, and StateNeedsRepair then answers true.
  h.State = static_cast<TSDBDatabaseState>(b[kState]);
  h.Encrypted = static_cast<TSDBEncryption>(b[kEncrypted]);
  h.CommitMark = static_cast<TSDBCommitMark>(b[kCommitMark]);
  std::memcpy(h.Reserved45, b + kReserved45, sizeof h.Reserved45);
  h.FileIdentity = LoadLE<uint64_t>(b + kFileIdentity);
  h.ChangeIdentity = LoadLE<uint64_t>(b + kChangeIdentity);
  std::memcpy(h.Reserved64, b + kReserved64, sizeof h.Reserved64);
  return h;
}

// Fills all 76 bytes, reserved ones included, so a loaded header goes back unchanged.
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
  b[kCommitMark] = static_cast<uint8_t>(h.CommitMark);
  std::memcpy(b + kReserved45, h.Reserved45, sizeof h.Reserved45);
  StoreLE<uint64_t>(b + kFileIdentity, h.FileIdentity);
  StoreLE<uint64_t>(b + kChangeIdentity, h.ChangeIdentity);
  std::memcpy(b + kReserved64, h.Reserved64, sizeof h.Reserved64);
}

// Compares by length, since the 16 characters have no terminating zero.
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
  // The reserved byte has no offset name of its own: it follows the algorithm byte, 2 + 1 = 3.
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
  // Both lock bytes lie inside Reserved: area bytes 3 and 4 are its elements 1 and 2.
  std::memcpy(b + 2, area.Reserved, sizeof area.Reserved);
}

}  // namespace sdb
