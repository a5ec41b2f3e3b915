// The scans a table search runs once it has chosen one (SearchTable, scan_search.h), with what
// every scan and the planning share: the index and record manager of the table, and the guard
// that gives the conditions' tests back to their expressions.  Each scan answers the next
// matching record after the cursor's (or from the edge) in the direction, or fills the bitmap:
//   FullScan                 every record, in the cursor's order;
//   ScanOrderIndex           the chosen range of the cursor's own index, in its order;
//   ScanIndexInStorageOrder  the range of an index, answered in storage order;
//   ScanOtherIndex           the range of another index, answered in the cursor's index order;
//   ListFullScan             every record in storage order, kept in the cursor's index order.
// Everything here runs under the table's lock, called from the search only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/error_codes.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/record_id.h"
#include "engine/storage/table/scan_condition.h"
#include "engine/storage/table/scan_search.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb {

class TSDBIndex;

namespace scan_search {

// The table's index `index_id` and record manager; a missing one raises `nil_code`
// (Err::kReadRecordNoManager for the record manager).
TSDBIndex& IndexOf(ISDBSearchTable& table, int32_t index_id, Err nil_code = Err::kSearchIndexNil);
TSDBBaseRecordManager& RecordManagerOf(ISDBSearchTable& table);

// Gives the chosen conditions' tests back to the expressions however the scan ends.
class ExpressionRestorer {
 public:
  ExpressionRestorer(TSDBScanSearchConditionArray& conditions, int32_t first, int32_t second)
      : conditions_(conditions), first_(first), second_(second) {}
  ~ExpressionRestorer() {
    DropFailure([&] { conditions_.RestoreExpressions(first_, second_); });
  }
  ExpressionRestorer(const ExpressionRestorer&) = delete;
  ExpressionRestorer& operator=(const ExpressionRestorer&) = delete;

 private:
  TSDBScanSearchConditionArray& conditions_;
  int32_t first_, second_;
};

// The matches of a pass over another index's range, in the cursor's order: match i is
// record ids[i], its bytes at records[at[i]].
struct TSDBPassedMatches {
  std::vector<TSDBRecordID> ids;
  std::vector<size_t> at;
  std::vector<uint8_t> records;
};

// What one scan works with.
struct Scan {
  ISDBSearchTable& table;
  TSDBCursor& cursor;
  TSDBScanSearchConditionArray& conditions;
  int32_t first;
  int32_t second;
  bool from_edge;
  bool forward;
  ISDBSearchBitmap* bitmap;
  bool fill;
  int32_t session_id;
  TSDBBaseRecordManager& records;
  uint8_t* work;  // record buffer every expression condition reads
  // Where the scan's index state lives when it is kept for the next move: an empty slot
  // receives the new state, a filled one is a kept scan that continues from its last entry.
  // Null: the state is the scan's own.
  std::unique_ptr<TSDBIndexScanState>* kept_state = nullptr;
  // A pass over every match (with `fill`): each matching record, read whole into `work`, goes
  // to the visitor in the cursor's order.
  const TSDBRecordVisitor* visit = nullptr;
  // A pass over another index's range gives up, visiting nothing and setting `over_limit`,
  // once its matches' records would take more than this many bytes (they are all held before
  // the first is visited).
  size_t visit_bytes_limit = SIZE_MAX;
  bool over_limit = false;
  // Instead of `visit`: a pass over another index's range hands its matches over here, in
  // the cursor's order, their records' bytes as read.
  TSDBPassedMatches* keep = nullptr;
  // Set by a scan that answers a record it read whole into `work` (for the caller's move).
  bool found_read = false;
  // Set by a pass over every match that met a record it could not read: the pass stops, and
  // its caller walks the cursor instead, which meets the record in its own way.
  bool unreadable = false;

  // Copies the record found into `found` when the scan read it whole.
  void HandOver(TSDBFoundRecord* found) const {
    if (found == nullptr || found->buffer == nullptr || !found_read) return;
    std::memcpy(found->buffer, work, static_cast<size_t>(records.RecordSize));
    found->read = true;
  }

  bool Check(const uint8_t* buffer) const {
    return CheckConditions(table, conditions, first, second, cursor.FilterCallback,
                           cursor.FilterCallbackData, buffer);
  }
  bool NeedsRead() const {
    return NeedsRecordRead(conditions, first, second, cursor.FilterCallback);
  }
  // Reads the record `id` names into `buffer`; false when it is not there.  `read_id`, when
  // given, receives the id the read answered with.
  bool ReadCurrent(const TSDBRecordID& id, uint8_t* buffer, TSDBRecordID* read_id = nullptr) {
    TSDBGetRecordRequest request;
    request.Mode = grmCurrent;
    request.IndexID = -1;
    request.RecordID = id;
    request.Buffer = buffer;
    table.ReadRecord(session_id, request, nullptr, records.Stamp());
    if (read_id != nullptr) *read_id = request.RecordID;
    return request.Result == grrRecord;
  }
};

bool FullScan(Scan& s, TSDBRecordID* result);
bool ScanOrderIndex(Scan& s, TSDBRecordID* result);
bool ScanIndexInStorageOrder(Scan& s, TSDBRecordID* result);
bool ScanOtherIndex(Scan& s, TSDBRecordID* result);
// Every record that passes the conditions (none of them on an index), read in storage order
// and handed over in `s.keep` placed in the cursor's index order (the cursor has one), as
// ScanOtherIndex hands over its range's matches.  Sets `s.over_limit` past
// `s.visit_bytes_limit` and `s.unreadable` at a record it cannot read (nothing kept then).
void ListFullScan(Scan& s);

}  // namespace scan_search

}  // namespace sdb
