// The key part of a scan condition (comparison, key in record layout, key column count), read
// in a translation unit of its own: the B-tree code names its own condition codes, and the two
// sets of names must not meet in one file.
#pragma once

#include <cstdint>

namespace sdb {

class TSDBScanSearchCondition;

struct TSDBConditionKey {
  uint8_t Comparison = 0;            // 1 =, 2 <, 3 >, 4 <=, 5 >=
  const uint8_t* KeyBuffer = nullptr;  // borrowed from the condition
  int32_t KeyFieldCount = 0;
};

TSDBConditionKey GetConditionKey(const TSDBScanSearchCondition& condition);

}  // namespace sdb
