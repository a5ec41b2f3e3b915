/*
 * Orders the references stored behind leaf keys and sets up the fixed key layout of page-number
 * indexes.
 */
#include "engine/storage/pages/btree_key_ref.h"

namespace sdb {

int TSDBBTreeKeyRef::CompareRecordIDs(const uint8_t* a, const uint8_t* b, int32_t size) {
  // Page numbers compare as signed integers, so -1 sorts before 0; a byte comparison would reverse
  // them.
  if (size == TSDBStoredRecordID::kSize) {
    const int32_t page_a = TSDBStoredRecordID::PageNo(a), page_b = TSDBStoredRecordID::PageNo(b);
    if (page_a != page_b) return page_a < page_b ? -1 : 1;
    const uint16_t no_a = TSDBStoredRecordID::RecordNo(a), no_b = TSDBStoredRecordID::RecordNo(b);
    if (no_a != no_b) return no_a < no_b ? -1 : 1;
    return 0;
  }
  for (int32_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// Stored and full keys are the same four bytes, which lets CompareKeys defer to CompareFullKeys.
TSDBPageKeyRef::TSDBPageKeyRef() {
  KeySize = 4;
  FullKeySize = 4;
  RefSize = 2;
  ColumnCount = 1;
  TSDBKeyColumn column;
  column.ColumnKeySize = 4;
  column.ColumnFullSize = 4;
  column.DataType = TSDBBaseFieldType::kInteger;
  Columns.push_back(column);
}

}  // namespace sdb
