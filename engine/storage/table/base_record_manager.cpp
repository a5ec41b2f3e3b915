/*
 * Gives the record operations a base body that raises an abstract error naming the method, so an
 * engine that lacks one fails loudly when it is called. ReadRecordInPass is the exception: it
 * works for any engine that implements GetRecord.
 */
#include "engine/storage/table/base_record_manager.h"

#include "engine/storage/table/abstract_error.h"

namespace sdb {

void TSDBBaseRecordManager::DeleteAllRecords(int32_t) {
  RaiseAbstractError("TSDBBaseRecordManager.DeleteAllRecords");
}
bool TSDBBaseRecordManager::InsertRecord(int32_t, const uint8_t*, TSDBRecordID&) {
  RaiseAbstractError("TSDBBaseRecordManager.InsertRecord");
}
bool TSDBBaseRecordManager::UpdateRecord(int32_t, const uint8_t*, const TSDBRecordID&) {
  RaiseAbstractError("TSDBBaseRecordManager.UpdateRecord");
}
bool TSDBBaseRecordManager::DeleteRecord(int32_t, const TSDBRecordID&) {
  RaiseAbstractError("TSDBBaseRecordManager.DeleteRecord");
}
void TSDBBaseRecordManager::GetRecord(int32_t, TSDBGetRecordRequest&) {
  RaiseAbstractError("TSDBBaseRecordManager.GetRecord");
}

// Goes through the virtual GetRecord, so the engine's own read does the work. No page is held
// between calls, which is why the base ReleasePassPage can be empty.
bool TSDBBaseRecordManager::ReadRecordInPass(int32_t session_id, const TSDBRecordID& id,
                                             uint8_t* buffer) {
  TSDBGetRecordRequest request;
  request.Mode = grmCurrent;
  request.IndexID = -1;
  request.RecordID = id;
  request.Buffer = buffer;
  GetRecord(session_id, request);
  // Any result other than grrRecord counts as not there.
  return request.Result == grrRecord;
}
int TSDBBaseRecordManager::CompareRecordIDs(const TSDBRecordID&, const TSDBRecordID&) {
  RaiseAbstractError("TSDBBaseRecordManager.CompareRecordIDs");
}
int64_t TSDBBaseRecordManager::EstimateRecordNo(int32_t, const TSDBRecordID&) {
  RaiseAbstractError("TSDBBaseRecordManager.EstimateRecordNo");
}

}  // namespace sdb
