// Stand-in for the scan condition while the planner (scan_search.h) is not part of the build:
// just the fields a key search fills.  Included only when scan_search.h is absent.
#pragma once

#include <cstdint>

#include "engine/storage/table/record_id.h"

namespace sdb {

class ISDBExpression;
class TSDBCursor;
class TSDBRecordBitmap;
class TSDBTableData;

class TSDBScanSearchCondition {
 public:
  explicit TSDBScanSearchCondition(bool key_shared) : KeyShared(key_shared ? 1 : 0) {}

  uint8_t KeyShared;
  uint8_t Comparison = 0;  // 1 =, 2 <, 3 >, 4 <=, 5 >=
  uint8_t* KeyBuffer = nullptr;
  int32_t KeyBufferSize = 0;
  int32_t KeyFieldCount = 0;
  int32_t IndexID = -1;
};

// A full scan in the cursor's order with the contract of TSDBTableData::Search, except that
// distinct fields are not handled.
bool SearchTableFallback(TSDBTableData& table, TSDBCursor* cursor, ISDBExpression* expression,
                         const TSDBScanSearchCondition* key_condition, bool from_edge,
                         bool forward, TSDBRecordID* record_id, TSDBRecordBitmap* bitmap,
                         bool fill_bitmap);

}  // namespace sdb
