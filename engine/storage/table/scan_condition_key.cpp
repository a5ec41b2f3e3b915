/*
 * Copies a condition's comparison, key pointer and key column count into a plain struct; the key
 * bytes are not copied and must outlive it.
 */
#include "engine/storage/table/scan_condition_key.h"

#if __has_include("engine/storage/table/scan_condition.h")
#include "engine/storage/table/scan_condition.h"
#else
#include "engine/storage/table/search_fallback.h"
#endif

namespace sdb {

TSDBConditionKey GetConditionKey(const TSDBScanSearchCondition& condition) {
  TSDBConditionKey key;
  key.Comparison = condition.Comparison;
  key.KeyBuffer = condition.KeyBuffer;
  key.KeyFieldCount = condition.KeyFieldCount;
  return key;
}

}  // namespace sdb
