// Record identifiers, bookmarks and the get-record request the table, its indexes and its
// record managers exchange.
//
// TSDBRecordID, 6 bytes packed:
//   offset 0  4 bytes  PageNo    (signed)   the record page in the disk engine
//   offset 4  2 bytes  RecordNo  (unsigned) the slot in that page
// The memory and temporary engines give the same six bytes their own numbering.  Two ids are
// ordered only by their record manager (TSDBBaseRecordManager::CompareRecordIDs).
//
// Bookmark, an 8-byte memory-manager block, packed:
//   offset 0  1 byte   BOF flag
//   offset 1  1 byte   EOF flag
//   offset 2  4 bytes  PageNo
//   offset 6  2 bytes  RecordNo
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace sdb {

#pragma pack(push, 1)
struct TSDBRecordID {
  int32_t PageNo = 0;
  uint16_t RecordNo = 0;

  friend bool operator==(const TSDBRecordID&, const TSDBRecordID&) = default;
};

struct TSDBBookmark {
  uint8_t BOF = 0;
  uint8_t EOF_ = 0;  // EOF is a macro of <cstdio>
  TSDBRecordID RecordID;
};
#pragma pack(pop)
static_assert(sizeof(TSDBRecordID) == 6);
static_assert(sizeof(TSDBBookmark) == 8);

// How a get-record request moves.  The enumerators are visible in the namespace (grmNext) but
// convert to no number.
enum class TSDBGetRecordMode : uint8_t {
  grmCurrent = 0,  // re-read the record RecordID names
  grmNext = 1,
  grmPrior = 2,
};
using enum TSDBGetRecordMode;

// Outcome of a get-record request.
enum class TSDBGetRecordResult : uint8_t {
  grrRecord = 0,    // a record was read
  grrBOF = 1,       // moved before the first record
  grrEOF = 2,       // moved after the last record
  grrNotFound = 3,  // the record is gone, does not pass the filter, or an error
};
using enum TSDBGetRecordResult;

// One move-and-read request.  Moving starts from (RecordID, BOF, EOF) and leaves the new
// position in the same three fields; BOF with grmNext yields the first record, EOF with
// grmPrior the last.  Buffer is borrowed.
struct TSDBGetRecordRequest {
  TSDBGetRecordMode Mode = grmCurrent;
  int32_t IndexID = -1;       // index to move in; -1 = storage order
  TSDBRecordID RecordID;
  uint8_t* Buffer = nullptr;  // record buffer to read into
  bool BOF = false;
  bool EOF_ = false;
  TSDBGetRecordResult Result = grrRecord;
};

class TSDBFieldDefs;

// Records read in storage order a record page at a time (TSDBTableData::ReadRecordBatch), for a
// reader that walks a whole table without a cursor move per record.  Each call fills Records
// with the next page's Count stored records of StoredSize bytes each, laid out as Fields
// (the table's own definitions: StoredOffset, null flags first) describes them; Count 0 with
// Done set once the table is read.  PageNo is the walk's place (-1 before the first page).
struct TSDBRecordBatch {
  std::vector<uint8_t> Records;
  int32_t Count = 0;
  int32_t StoredSize = 0;
  const TSDBFieldDefs* Fields = nullptr;
  int32_t PageNo = -1;
  bool Done = false;

  const uint8_t* Record(int32_t i) const {
    return Records.data() + static_cast<size_t>(i) * static_cast<size_t>(StoredSize);
  }
};

// Receives the records of one pass over a cursor's matches (TSDBTableData::ReadMatchingRecords),
// each in the table's record layout with its id.  The buffer is lent for the call only.
using TSDBRecordVisitor = std::function<void(const uint8_t* record, const TSDBRecordID& id)>;

}  // namespace sdb
