// TSDBPageHeader: the 40-byte header at the start of every page of the database file, and the
// page types.  Pages of the memory and temporary engines carry no header (header size 0).
//
// Stored layout (little-endian, no padding):
//
//   offset  size  field            new page   meaning
//        0     4  Signature        "DORO"     the characters D, O, R, O
//        4     4  Version          0          write counter, signed; a new page gets a random
//                                             value below 0x3FFFFFFF, each write adds one and
//                                             0x7FFFFFFD wraps to 0; 0x7FFFFFFF marks a page
//                                             whose read failed and a freed page
//        8     2  PageType         0          TSDBPageType, unsigned
//       10     4  NextPageNo       -1         next page of a linked sequence, signed
//       14     4  Crc              0          CRC-32 of the data part (encrypted files only)
//       18     1  reserved         0
//       19     1  reserved         0
//       20     1  CryptoAlgorithm  0          cipher of the data part, TSDBCryptoKind
//       21     1  reserved         0
//       22     4  ObjectID         -1         owning table of a record page, signed
//       26     4  reserved         -1         signed
//       30     2  reserved         0
//       32     8  reserved         0          left zero
//       40        data part
//
// The struct mirrors the bytes one to one (packed); read and write it with LoadPageHeader and
// StorePageHeader, which convert the byte order, or use the single-field helpers below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/streams/crypto_kind.h"

namespace sdb {

enum class TSDBPageType : uint16_t {
  ptUnknown = 0,
  ptEmpty = 1,
  ptEAM = 2,
  ptPFS = 3,
  ptFileSystemDirectory = 4,
  ptActiveSessionList = 5,
  ptTableList = 6,
  ptTableLocks = 7,
  ptTableMetaData = 8,
  ptTableMostUpdated = 9,
  ptTableRecord = 10,
  ptTableBlob = 11,
  ptTableIndex = 12,
};
using enum TSDBPageType;

// GetPage's page type that accepts a page of any type; never stored.
inline constexpr TSDBPageType kAnyPageType = static_cast<TSDBPageType>(255);

// The name of a page type as used in messages; "Unknown Page" for numbers outside 0..12.
const char* PageTypeName(TSDBPageType page_type);

#pragma pack(push, 1)
struct TSDBPageHeader {
  char Signature[4];
  int32_t Version;
  TSDBPageType PageType;
  int32_t NextPageNo;
  uint32_t Crc;
  uint8_t Reserved18;
  uint8_t Reserved19;
  TSDBCryptoKind CryptoAlgorithm;
  uint8_t Reserved21;
  int32_t ObjectID;
  int32_t Reserved26;
  uint16_t Reserved30;
  uint8_t Reserved32[8];
};
#pragma pack(pop)

static_assert(sizeof(TSDBPageHeader) == 40);
static_assert(offsetof(TSDBPageHeader, Version) == 4);
static_assert(offsetof(TSDBPageHeader, PageType) == 8);
static_assert(offsetof(TSDBPageHeader, NextPageNo) == 10);
static_assert(offsetof(TSDBPageHeader, Crc) == 14);
static_assert(offsetof(TSDBPageHeader, CryptoAlgorithm) == 20);
static_assert(offsetof(TSDBPageHeader, ObjectID) == 22);
static_assert(offsetof(TSDBPageHeader, Reserved26) == 26);
static_assert(offsetof(TSDBPageHeader, Reserved30) == 30);
static_assert(offsetof(TSDBPageHeader, Reserved32) == 32);

namespace page_header {
inline constexpr int kSize = 40;
inline constexpr int kInitializedSize = 32;  // InitHeader writes bytes 0..31
inline constexpr int kVersionOffset = 4;
inline constexpr int kPageTypeOffset = 8;
inline constexpr int kNextPageNoOffset = 10;
inline constexpr int kCrcOffset = 14;
inline constexpr int kCryptoAlgorithmOffset = 20;
inline constexpr int kObjectIDOffset = 22;
inline constexpr int32_t kFailedVersion = 0x7FFFFFFF;  // failed read, freed page
inline constexpr int32_t kNewVersionLimit = 0x3FFFFFFF;  // new pages: 0 .. limit - 1
}  // namespace page_header

// Whole-header conversion between the stored bytes and the struct.
TSDBPageHeader LoadPageHeader(const uint8_t* buffer);
void StorePageHeader(uint8_t* buffer, const TSDBPageHeader& header);

// The initial values of a new page's header (InitHeader).
TSDBPageHeader InitialPageHeader();

// Single fields, straight on the stored bytes.
inline int32_t PageHeaderVersion(const uint8_t* b) {
  return LoadLE<int32_t>(b + page_header::kVersionOffset);
}
inline void SetPageHeaderVersion(uint8_t* b, int32_t v) {
  StoreLE<int32_t>(b + page_header::kVersionOffset, v);
}
inline TSDBPageType PageHeaderType(const uint8_t* b) {
  return static_cast<TSDBPageType>(LoadLE<uint16_t>(b + page_header::kPageTypeOffset));
}
inline void SetPageHeaderType(uint8_t* b, TSDBPageType v) {
  StoreLE<uint16_t>(b + page_header::kPageTypeOffset, static_cast<uint16_t>(v));
}
inline int32_t PageHeaderNextPageNo(const uint8_t* b) {
  return LoadLE<int32_t>(b + page_header::kNextPageNoOffset);
}
inline void SetPageHeaderNextPageNo(uint8_t* b, int32_t v) {
  StoreLE<int32_t>(b + page_header::kNextPageNoOffset, v);
}
inline uint32_t PageHeaderCrc(const uint8_t* b) {
  return LoadLE<uint32_t>(b + page_header::kCrcOffset);
}
inline void SetPageHeaderCrc(uint8_t* b, uint32_t v) {
  StoreLE<uint32_t>(b + page_header::kCrcOffset, v);
}
inline TSDBCryptoKind PageHeaderCryptoAlgorithm(const uint8_t* b) {
  return static_cast<TSDBCryptoKind>(b[page_header::kCryptoAlgorithmOffset]);
}
inline void SetPageHeaderCryptoAlgorithm(uint8_t* b, TSDBCryptoKind v) {
  b[page_header::kCryptoAlgorithmOffset] = static_cast<uint8_t>(v);
}
inline int32_t PageHeaderObjectID(const uint8_t* b) {
  return LoadLE<int32_t>(b + page_header::kObjectIDOffset);
}
inline void SetPageHeaderObjectID(uint8_t* b, int32_t v) {
  StoreLE<int32_t>(b + page_header::kObjectIDOffset, v);
}

}  // namespace sdb
