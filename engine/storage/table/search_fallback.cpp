// A plain full scan standing in for the search planner until scan_search.cpp is part of the
// build: it walks the cursor's order and tests every record (distinct fields are not
// handled).
#if !__has_include("engine/storage/table/scan_search.h")

#include "engine/storage/table/search_fallback.h"

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

namespace {

// Tests a record by the sign of its key comparison, made by the condition's index, which need not
// be the cursor's. Only the first KeyFieldCount columns count. For example, where 7 sorts before
// 10, a record with 7 against a key of 10 gives c = -1, so Comparison 4 (<=) holds and 3 (>) does
// not.
bool KeyHolds(TSDBTableData& table, const TSDBScanSearchCondition& condition,
              const uint8_t* buffer) {
  const int c = table.GetIndex(condition.IndexID)
                    ->CompareRecordKeys(buffer, condition.KeyBuffer, condition.KeyFieldCount);
  switch (condition.Comparison) {
    case 1: return c == 0;
    case 2: return c < 0;
    case 3: return c > 0;
    case 4: return c <= 0;
    case 5: return c >= 0;
    // Includes 0, the field's initial value: a condition whose comparison was never set matches
    // nothing.
    default: return false;
  }
}

struct PathHolder {
  explicit PathHolder(TSDBIndex* owner) : index(owner), path(owner->CreateKeyPath()) {}
  ~PathHolder() { index->FreeKeyPath(path); }
  PathHolder(const PathHolder&) = delete;
  PathHolder& operator=(const PathHolder&) = delete;
  TSDBIndex* index;
  TSDBKeyPath* path;
};

}  // namespace

// Answers from the bitmap when that is complete, and otherwise reads records one by one from the
// edge or from the cursor's record. A plain search stops at the first match; a filling scan runs
// to the end, returns false and leaves `record_id` alone, its result being the bitmap.
bool SearchTableFallback(TSDBTableData& table, TSDBCursor* cursor, ISDBExpression* expression,
                         const TSDBScanSearchCondition* key_condition, bool from_edge,
                         bool forward, TSDBRecordID* record_id, TSDBRecordBitmap* bitmap,
                         bool fill_bitmap) {
  TSDBBaseRecordManager* records = table.RecordManager.get();
  if (records == nullptr || records->RecordCount == 0) return false;
  // Must stay ahead of the Complete test below, which does not look at staleness itself.
  if (bitmap != nullptr && (fill_bitmap || bitmap->IsStale()))
    table.ResetBitmapForBuild(bitmap, cursor->IndexID);
  const int32_t session_id = cursor->Session != nullptr ? cursor->Session->SessionID : -2;
  if (bitmap != nullptr && bitmap->Complete != 0) {
    TSDBRecordID id;
    if (bitmap->ByPosition == 0 || cursor->IndexID == -1) {
      if (!bitmap->FindNext(from_edge, forward, cursor->RecordID, id)) return false;
    } else {
      TSDBIndex* index = table.GetIndex(cursor->IndexID);
      PathHolder from(index), to(index);
      if (!from_edge)
        table.FindRecordPath(session_id, cursor->IndexID, cursor->RecordID, from.path);
      if (!bitmap->FindNextByPath(from_edge, forward, from.path, to.path, cursor->IndexID))
        return false;
      table.GetRecordIDAtPath(session_id, cursor->IndexID, to.path, id);
    }
    if (record_id != nullptr) *record_id = id;
    return true;
  }
  // KeyHolds looks up the condition's index by this number, so it is checked before any record is
  // read. A complete bitmap has already answered by now and needs no key index.
  if (key_condition != nullptr && key_condition->IndexID == -1)
    SdbRaise(20258,
             "No active index is set for Key search. Set Table.IndexName to the index on search "
             "fields.");
  // At least one byte is allocated, even if RecordSize is 0.
  MemBlock buffer(std::max(records->RecordSize, 1), /*zero=*/true);
  TSDBIndexPositionCache cache;
  TSDBGetRecordRequest request;
  request.Mode = forward ? grmNext : grmPrior;
  request.IndexID = cursor->IndexID;
  request.Buffer = buffer.data();
  if (from_edge) {
    // Forward starts from BOF with grmNext, backward from EOF with grmPrior.
    request.BOF = forward;
    request.EOF_ = !forward;
  } else {
    request.RecordID = cursor->RecordID;
  }
  // At most one of the two flags is set. With a positional bitmap but no active index neither is,
  // so matches are not recorded and Complete is not set.
  const bool by_number = bitmap != nullptr && bitmap->ByPosition == 0;
  const bool by_path = bitmap != nullptr && bitmap->ByPosition != 0 && cursor->IndexID != -1;
  bool found = false;
  for (;;) {
    // The same request and cache serve every pass, so each read goes on from the record the last
    // one returned; both must live outside the loop.
    table.ReadRecord(session_id, request, &cache, records->Stamp);
    if (request.Result != grrRecord) break;
    // The tests run in turn, and each is skipped once an earlier one has failed. The expression
    // must be given the buffer before it is evaluated.
    bool match = key_condition == nullptr || KeyHolds(table, *key_condition, buffer.data());
    if (match && expression != nullptr) {
      expression->SetRecordBuffer(buffer.data());
      match = expression->GetAsBoolean();
    }
    if (match) match = table.RecordMatchesFilter(cursor, buffer.data());
    if (!match) continue;
    // A match is recorded before the early exit below, so a plain search also adds its one find to
    // a bitmap that is still incomplete.
    if (by_number) {
      bitmap->Include(request.RecordID);
    } else if (by_path) {
      PathHolder path(table.GetIndex(cursor->IndexID));
      table.FindRecordPath(session_id, cursor->IndexID, request.RecordID, path.path);
      bitmap->IncludeByPath(cursor->IndexID, path.path);
    }
    if (!fill_bitmap) {
      found = true;
      if (record_id != nullptr) *record_id = request.RecordID;
      break;
    }
  }
  // Set only after a filling run, since a plain search may have stopped at its first match with
  // later records untested.
  if (fill_bitmap && (by_number || by_path)) bitmap->Complete = 1;
  return found;
}

}  // namespace sdb

#endif
