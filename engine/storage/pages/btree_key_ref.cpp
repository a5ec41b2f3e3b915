#include "engine/storage/pages/btree_key_ref.h"

namespace sdb {

int TSDBBTreeKeyRef::CompareRecordIDs(const uint8_t* a, const uint8_t* b, int32_t size) {
  if (size == TSDBRecordID::kStoredSize) {
    const TSDBRecordID x = TSDBRecordID::Load(a), y = TSDBRecordID::Load(b);
    if (x.PageNo != y.PageNo) return x.PageNo < y.PageNo ? -1 : 1;
    if (x.RecordNo != y.RecordNo) return x.RecordNo < y.RecordNo ? -1 : 1;
    return 0;
  }
  for (int32_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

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
