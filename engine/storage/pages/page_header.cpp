/*
 * Translates page headers between their 40 stored bytes and the struct, one field at a time at
 * fixed offsets, so the result does not depend on the host's byte order. Loading and storing
 * mirror each other and carry reserved fields along unchanged; neither checks a value.
 */
#include "engine/storage/pages/page_header.h"

#include <cstring>
#include <iterator>

namespace sdb {

const char* PageTypeName(TSDBPageType page_type) {
  // Indexed by the type's number, so the order must follow TSDBPageType; 12 gives the last name,
  // and 255 falls back to the first.
  static const char* const kNames[] = {
      "Unknown Page",         "Empty Page",        "EAM Page",
      "PFS Page",             "FileSystemDirectory Page",
      "ActiveSessionList Page", "TableList Page",  "TableLocks Page",
      "TableMetaData Page",   "TableMostUpdated Page", "TableRecord Page",
      "TableBlob Page",       "TableIndex Page"};
  const auto number = static_cast<uint16_t>(page_type);
  return number < std::size(kNames) ? kNames[number] : kNames[0];
}

TSDBPageHeader LoadPageHeader(const uint8_t* b) {
  TSDBPageHeader h;
  std::memcpy(h.Signature, b, 4);
  h.Version = LoadLE<int32_t>(b + 4);
  // A number without an enumerator survives the cast and is stored back as it was.
  h.PageType = static_cast<TSDBPageType>(LoadLE<uint16_t>(b + 8));
  h.NextPageNo = LoadLE<int32_t>(b + 10);
  h.Crc = LoadLE<uint32_t>(b + 14);
  h.Reserved18 = b[18];
  h.Reserved19 = b[19];
  h.CryptoAlgorithm = static_cast<TSDBCryptoKind>(b[20]);
  h.Reserved21 = b[21];
  h.ObjectID = LoadLE<int32_t>(b + 22);
  h.Reserved26 = LoadLE<int32_t>(b + 26);
  h.Reserved30 = LoadLE<uint16_t>(b + 30);
  std::memcpy(h.Reserved32, b + 32, 8);
  return h;
}

void StorePageHeader(uint8_t* b, const TSDBPageHeader& h) {
  std::memcpy(b, h.Signature, 4);
  StoreLE<int32_t>(b + 4, h.Version);
  StoreLE<uint16_t>(b + 8, static_cast<uint16_t>(h.PageType));
  StoreLE<int32_t>(b + 10, h.NextPageNo);
  StoreLE<uint32_t>(b + 14, h.Crc);
  b[18] = h.Reserved18;
  b[19] = h.Reserved19;
  b[20] = static_cast<uint8_t>(h.CryptoAlgorithm);
  b[21] = h.Reserved21;
  StoreLE<int32_t>(b + 22, h.ObjectID);
  StoreLE<int32_t>(b + 26, h.Reserved26);
  StoreLE<uint16_t>(b + 30, h.Reserved30);
  std::memcpy(b + 32, h.Reserved32, 8);
}

TSDBPageHeader InitialPageHeader() {
  TSDBPageHeader h{};
  // Copies the four characters without the terminating zero, which the field has no room for.
  std::memcpy(h.Signature, "DORO", 4);
  h.NextPageNo = -1;
  h.ObjectID = -1;
  h.Reserved26 = -1;
  return h;
}

}  // namespace sdb
