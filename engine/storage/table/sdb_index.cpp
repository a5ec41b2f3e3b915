/*
 * Gives the virtual index operations their base behaviour, which falls into three kinds. Creating
 * or opening puts a private copy of the caller's definition into IndexDef. The optional shortcuts
 * and queries give the answer that promises nothing, so a caller falls back to the ordinary
 * operation. The operations with no harmless default raise an error under their own name, so a
 * derived index lacking one fails at the call instead of returning a made-up result.
 */
#include "engine/storage/table/sdb_index.h"

#include "engine/storage/table/abstract_error.h"

namespace sdb {

void TSDBIndex::CreateIndex(TSDBCursor*, TSDBIndexDef* index_def, bool) {
  // When the caller passes the index's own definition there is nothing to copy, and replacing
  // IndexDef would free the very object `index_def` points to.
  if (index_def == IndexDef.get()) return;
  auto copy = std::make_unique<TSDBIndexDef>();
  // The copy is filled before it is installed, so if Assign throws, the previous IndexDef is still
  // in place.
  copy->Assign(*index_def);
  IndexDef = std::move(copy);
}

// `index_def` must not be null. The old definition is freed only after the copy is made, so a
// pointer taken from IndexDef earlier must not be used after this call.
void TSDBIndex::OpenIndex(const TSDBIndexDef* index_def) {
  auto copy = std::make_unique<TSDBIndexDef>();
  copy->Assign(*index_def);
  IndexDef = std::move(copy);
}

// Neither output is written, so a caller may read the marks only after a true result.
bool TSDBIndex::GetChangeMarks(uint64_t&, uint64_t&) const { return false; }
void TSDBIndex::KeepInsertPages(bool) {}

void TSDBIndex::DropIndex(int32_t) { RaiseAbstractError("TSDBIndex.DropIndex"); }
void TSDBIndex::EmptyIndex(int32_t) { RaiseAbstractError("TSDBIndex.EmptyIndex"); }
void TSDBIndex::RebuildIndex(TSDBCursor*) { RaiseAbstractError("TSDBIndex.RebuildIndex"); }
void TSDBIndex::GetRecord(int32_t, TSDBGetRecordRequest&, ISDBIndexPositionCache*, int32_t) {
  RaiseAbstractError("TSDBIndex.GetRecord");
}
bool TSDBIndex::StepInHeldLeaf(int32_t, TSDBGetRecordRequest&, ISDBIndexPositionCache*,
                               int32_t) {
  return false;
}
std::unique_ptr<TSDBKeyPath> TSDBIndex::CreateKeyPath() {
  RaiseAbstractError("TSDBIndex.CreateKeyPath");
}
bool TSDBIndex::FindRecordPath(int32_t, const TSDBRecordID&, const uint8_t*, TSDBKeyPath*) {
  RaiseAbstractError("TSDBIndex.FindRecordPath");
}
int TSDBIndex::CompareKeyPaths(const TSDBKeyPath*, const TSDBKeyPath*) {
  RaiseAbstractError("TSDBIndex.CompareKeyPaths");
}
int64_t TSDBIndex::GetRecNo(int32_t, const TSDBRecordID&, const uint8_t*) {
  RaiseAbstractError("TSDBIndex.GetRecNo");
}
void TSDBIndex::GetRecordIDByRecNo(int32_t, TSDBRecordID&, int64_t) {
  RaiseAbstractError("TSDBIndex.GetRecordIDByRecNo");
}
void TSDBIndex::ClearDuplicateKeys(int32_t, TSDBRecordBitmap*) {
  RaiseAbstractError("TSDBIndex.ClearDuplicateKeys");
}
bool TSDBIndex::HasDuplicateKeys(int32_t) { RaiseAbstractError("TSDBIndex.HasDuplicateKeys"); }
std::unique_ptr<TSDBIndexScanState> TSDBIndex::CreateScanState() {
  RaiseAbstractError("TSDBIndex.CreateScanState");
}
bool TSDBIndex::ScanNext(int32_t, bool, bool, const TSDBScanSearchCondition*,
                         const TSDBScanSearchCondition*, uint8_t*, TSDBRecordID&,
                         TSDBIndexScanState*) {
  RaiseAbstractError("TSDBIndex.ScanNext");
}
bool TSDBIndex::ScanStepReadsNoPage(int32_t, bool, const TSDBIndexScanState&) const {
  return false;
}
// Agrees with ScanStepReadsNoPage above, so override the two together. Answering kEnd here instead
// would cut a scan short.
TSDBIndex::HeldStep TSDBIndex::ScanStepInHeldLeaf(int32_t, bool, TSDBIndexScanState&,
                                                  TSDBRecordID&) {
  return HeldStep::kMayReadPage;
}
bool TSDBIndex::NamesOneWholeKey(const TSDBScanSearchCondition&) const { return false; }
int TSDBIndex::CompareRecordKeys(const uint8_t*, const uint8_t*, int32_t) {
  RaiseAbstractError("TSDBIndex.CompareRecordKeys");
}
bool TSDBIndex::StoresWholeKeys() const { return false; }
// kUnserved sends the caller to another way of finding the next key, whereas kNone would tell it
// that no keys are left.
TSDBIndex::KeyStep TSDBIndex::StepDistinctKey(int32_t, bool, bool, int32_t, const uint8_t*,
                                              uint8_t*, TSDBRecordID&) {
  return KeyStep::kUnserved;
}
int TSDBIndex::GetConditionDirection(const TSDBScanSearchCondition*,
                                     const TSDBScanSearchCondition*) {
  RaiseAbstractError("TSDBIndex.GetConditionDirection");
}
int64_t TSDBIndex::EstimateRangeCount(int32_t, const TSDBScanSearchCondition*, int64_t,
                                      const TSDBScanSearchCondition*) {
  RaiseAbstractError("TSDBIndex.EstimateRangeCount");
}
// Raises rather than defaulting to true, which would let duplicate keys through.
bool TSDBIndex::IsKeyUnique(int32_t, const uint8_t*) {
  RaiseAbstractError("TSDBIndex.IsKeyUnique");
}
bool TSDBIndex::IsKeyUniqueForUpdate(int32_t, const uint8_t*, const uint8_t*) {
  RaiseAbstractError("TSDBIndex.IsKeyUniqueForUpdate");
}
// The three key maintenance calls raise because silently doing nothing would leave the index out
// of step with the records.
void TSDBIndex::InsertRecordKey(TSDBCursor*) { RaiseAbstractError("TSDBIndex.InsertRecordKey"); }
void TSDBIndex::DeleteRecordKey(TSDBCursor*) { RaiseAbstractError("TSDBIndex.DeleteRecordKey"); }
void TSDBIndex::UpdateRecordKey(TSDBCursor*) { RaiseAbstractError("TSDBIndex.UpdateRecordKey"); }
int32_t TSDBIndex::GetEntriesPerPage() { RaiseAbstractError("TSDBIndex.GetEntriesPerPage"); }
void TSDBIndex::GetRecordIDAtPath(int32_t, const TSDBKeyPath*, TSDBRecordID&) {
  RaiseAbstractError("TSDBIndex.GetRecordIDAtPath");
}

}  // namespace sdb
