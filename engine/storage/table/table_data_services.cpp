/*
 * Tells whether a record about to be stored would repeat a key of one index, by turning round the
 * index's own uniqueness answer.
 */
#include "engine/storage/table/table_data_services.h"

#include "engine/storage/table/base_index_manager.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/sdb_index.h"

namespace sdb {

bool ISDBTableDataServices::IsDuplicateKey(int32_t session_id, int32_t index_id,
                                           const uint8_t* buffer, const uint8_t* old_buffer,
                                           bool is_insert) {
  // An empty table answers before the index is looked up.
  if (GetRecordManager()->RecordCount() == 0) return false;
  TSDBIndex* index = GetIndexManager()->GetIndex(index_id);
  if (is_insert) return !index->IsKeyUnique(session_id, buffer);
  // Only an update uses old_buffer; an insert ignores it.
  return !index->IsKeyUniqueForUpdate(session_id, old_buffer, buffer);
}

}  // namespace sdb
