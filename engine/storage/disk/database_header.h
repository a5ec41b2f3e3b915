// The fixed areas at the start S of a database in its file, relative to S (little-endian):
//
//   offset  size  area
//        0    76  file header (TSDBDatabaseHeader)
//       76   280  password block (TSDBPasswordBlock)
//      356    20  lock area (TSDBLockArea): bytes that are only locked, never read or written
//      376     4  NextObjectID: the last object id handed out (uint32); its first byte is its
//                 lock byte
//      380        page 0; page n at 380 + n x page size
//
// A reader derives the offsets after the header from the size words (password block at the
// header size word, lock area 280 bytes later, NextObjectID at the lock area plus its size
// word, page 0 four bytes after that); a new file always has the values above.
//
// File header (76 bytes):
//
//   offset  size  field          meaning
//        0    16  Signature      "RIR0AZAZUZIZOVIR" (the fourth character is the digit zero)
//       16     2  HeaderSize     76
//       18     8  Version        IEEE double: 4.81 in new files; below 2.99 needs repair
//       26     2  PageSize       page size P in bytes
//       28     2  ExtentSize     extent size E in pages
//       30     4  PageCount      pages in the file, signed
//       34     4  LastUsedPage   -1 when none, signed
//       38     4  ChangeCounter  +1 per applied commit, signed
//       42     1  State          TSDBDatabaseState
//       43     1  Encrypted      TSDBEncryption
//       44     1  CommitMark     TSDBCommitMark: under state 1, whether the pages are all written
//       45     3  reserved       zero
//       48     8  FileIdentity   random, drawn when the file is made; 0: unknown
//       56     8  ChangeIdentity random, drawn anew with every change of the change counter;
//                                0: unknown
//       64    12  reserved       zero
//
// The two identities tell a rollback journal of this file and of this very state of it (the
// journal keeps the header it found: rollback_journal.h) from a journal of another file, of a
// copy of this one that went its own way, or of an older commit.  Files of earlier builds hold
// zeros there; builds that know no identity keep the bytes as they found them, so a zero only
// says "unknown" and is never taken for a match of a known value.  A commit's end writes its
// new counter and identity under state 1 with the commit mark, then the header clean without
// it: a stop between the two leaves a file whose pages are all written, which is finished, not
// taken back.
//
// Password block (280 bytes; in an unencrypted file everything but the size word is zero):
//
//   offset  size  field            meaning
//        0     2  BlockSize        280
//        2     1  CryptoAlgorithm  TSDBCryptoKind, 0 to 7 (page_encryption.h)
//        3     1  reserved         zero
//        4   256  CheckBytes       random values 0..254, stored encrypted with the password
//      260     4  CheckCrc         CRC32 (start 0) of the check bytes before encryption
//      264    16  reserved         zero
//
// Lock area (20 bytes): uint16 AreaSize 20 at offset 0; byte 3 is the tables lock byte and
// byte 4 the header lock byte; the rest is reserved and zero.
//
// The structs hold the fields in their natural layout (a packed struct would hand out
// misaligned references); the Load/Store pairs below are the one place that knows the offsets,
// named in the field_offset namespaces.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/storage/streams/crypto_kind.h"

namespace sdb {

enum class TSDBDatabaseState : uint8_t {
  kBeingWritten = 1,  // between the two header writes of a commit
  kClean = 2,
};

// The one rule for the state byte, at open and before every change: anything but clean (a
// commit being written, or a value no commit stores) means the file needs repair.
inline bool StateNeedsRepair(TSDBDatabaseState state) { return state != TSDBDatabaseState::kClean; }

// The change counter a commit leaves after `counter`: it wraps to 0 past the largest value.
inline int32_t NextChangeCounter(int32_t counter) { return counter == INT32_MAX ? 0 : counter + 1; }

enum class TSDBCommitMark : uint8_t {
  kNone = 0,
  kPagesWritten = 1,  // with state 1: the commit's (or the taking back's) pages are all written
};

enum class TSDBEncryption : uint8_t {
  kPlain = 0,
  kEncrypted = 255,
};

namespace database_file {
inline constexpr std::string_view kSignature = "RIR0AZAZUZIZOVIR";
inline constexpr int kSignatureSize = 16;
inline constexpr int kHeaderSize = 76;
inline constexpr int kPasswordBlockSize = 280;
inline constexpr int kCheckBytesSize = 256;
inline constexpr int kLockAreaSize = 20;
inline constexpr int kNextObjectIDSize = 4;
inline constexpr int kTablesLockByte = 3;  // in the lock area
inline constexpr int kHeaderLockByte = 4;  // in the lock area
inline constexpr double kVersion = 4.81;
inline constexpr double kLowestSoundVersion = 2.99;  // older files need repair
// Offsets of a new file, relative to the start of the database.
inline constexpr int64_t kPasswordBlockOffset = kHeaderSize;                            // 76
inline constexpr int64_t kLockAreaOffset = kPasswordBlockOffset + kPasswordBlockSize;  // 356
inline constexpr int64_t kNextObjectIDOffset = kLockAreaOffset + kLockAreaSize;        // 376
inline constexpr int64_t kPageZeroOffset = kNextObjectIDOffset + kNextObjectIDSize;    // 380
}  // namespace database_file

struct TSDBDatabaseHeader {
  char Signature[16];
  uint16_t HeaderSize;
  double Version;
  uint16_t PageSize;
  uint16_t ExtentSize;
  int32_t PageCount;
  int32_t LastUsedPage;
  int32_t ChangeCounter;
  TSDBDatabaseState State;
  TSDBEncryption Encrypted;
  TSDBCommitMark CommitMark;
  uint8_t Reserved45[3];
  uint64_t FileIdentity;
  uint64_t ChangeIdentity;
  uint8_t Reserved64[12];
};

struct TSDBPasswordBlock {
  uint16_t BlockSize;
  TSDBCryptoKind CryptoAlgorithm;
  uint8_t Reserved3;
  uint8_t CheckBytes[256];
  uint32_t CheckCrc;
  uint8_t Reserved264[16];
};

struct TSDBLockArea {
  uint16_t AreaSize;
  uint8_t Reserved[18];
};

namespace header_offset {
inline constexpr int kSignature = 0;
inline constexpr int kHeaderSize = 16;
inline constexpr int kVersion = 18;
inline constexpr int kPageSize = 26;
inline constexpr int kExtentSize = 28;
inline constexpr int kPageCount = 30;
inline constexpr int kLastUsedPage = 34;
inline constexpr int kChangeCounter = 38;
inline constexpr int kState = 42;
inline constexpr int kEncrypted = 43;
inline constexpr int kCommitMark = 44;
inline constexpr int kReserved45 = 45;
inline constexpr int kFileIdentity = 48;
inline constexpr int kChangeIdentity = 56;
inline constexpr int kReserved64 = 64;
static_assert(kVersion == kHeaderSize + 2 && kPageSize == kVersion + 8 &&
              kExtentSize == kPageSize + 2 && kPageCount == kExtentSize + 2 &&
              kLastUsedPage == kPageCount + 4 && kChangeCounter == kLastUsedPage + 4 &&
              kState == kChangeCounter + 4 && kEncrypted == kState + 1 &&
              kCommitMark == kEncrypted + 1 &&
              kReserved45 + sizeof(TSDBDatabaseHeader::Reserved45) == kFileIdentity &&
              kChangeIdentity == kFileIdentity + 8 && kReserved64 == kChangeIdentity + 8);
static_assert(kReserved64 + sizeof(TSDBDatabaseHeader::Reserved64) == database_file::kHeaderSize);
}  // namespace header_offset

namespace password_block_offset {
inline constexpr int kBlockSize = 0;
inline constexpr int kCryptoAlgorithm = 2;
inline constexpr int kCheckBytes = 4;
inline constexpr int kCheckCrc = 260;
inline constexpr int kReserved = 264;
static_assert(kCheckCrc == kCheckBytes + database_file::kCheckBytesSize);
static_assert(kReserved + sizeof(TSDBPasswordBlock::Reserved264) ==
              database_file::kPasswordBlockSize);
}  // namespace password_block_offset

static_assert(2 + sizeof(TSDBLockArea::Reserved) == database_file::kLockAreaSize);
static_assert(database_file::kTablesLockByte < database_file::kLockAreaSize &&
              database_file::kHeaderLockByte < database_file::kLockAreaSize);

// The header of a new file: signature, header size 76, version 4.81, page count 0, last used
// page -1, change counter 0, state clean, not encrypted, page and extent size 0, identities 0
// (the creator draws them: NewIdentity).
TSDBDatabaseHeader InitialDatabaseHeader();
// A random identity, never 0 (0 means unknown).
uint64_t NewIdentity();

// How a rollback journal's recorded header (taken clean before its commit) stands to the
// header the file holds now.
enum class TSDBJournalMatch {
  kThisState,  // the same file at the same counter and identity: the commit started here
  kOlder,      // this file (or one of unknown identity) at another counter
  kOtherCopy,  // the same counter, another change identity: a copy that went its own way
  kOtherFile,  // another file identity
  kNoHeader,   // the recorded bytes are no clean header of this page size
};
TSDBJournalMatch MatchJournalHeader(const TSDBDatabaseHeader& now,
                                    const TSDBDatabaseHeader& recorded);
// The match in words for messages ("an older journal of this file", ...).
const char* JournalMatchText(TSDBJournalMatch match);
TSDBDatabaseHeader LoadDatabaseHeader(const uint8_t* bytes);
void StoreDatabaseHeader(uint8_t* bytes, const TSDBDatabaseHeader& header);
bool HasDatabaseSignature(const TSDBDatabaseHeader& header);

// A password block of a new file: size word 280, everything else zero.
TSDBPasswordBlock InitialPasswordBlock();
TSDBPasswordBlock LoadPasswordBlock(const uint8_t* bytes);
void StorePasswordBlock(uint8_t* bytes, const TSDBPasswordBlock& block);

// A lock area of a new file: size word 20, everything else zero.
TSDBLockArea InitialLockArea();
void StoreLockArea(uint8_t* bytes, const TSDBLockArea& area);

}  // namespace sdb
