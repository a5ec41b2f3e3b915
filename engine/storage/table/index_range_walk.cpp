#include "engine/storage/table/index_range_walk.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/scan_condition.h"
#include "engine/storage/table/scan_search.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

namespace {

// Records a filter may turn down in a row before the walk leaves the move to the search.  A
// move from the edge gives up sooner: it is the first move of a fresh cursor (every run of a
// prepared query opens one), and a filter that turns down its first records usually has an
// index of its own, which the search finds; later moves walk further.
constexpr int kMaxRejected = 64;
constexpr int kMaxRejectedFromEdge = 8;

// Records up to this size are read into a buffer on the stack.
constexpr int32_t kSmallRecord = 512;

// One end of the cursor's range.
struct RangeEnd {
  const uint8_t* key = nullptr;  // null: open
  int32_t columns = 0;
  bool exclusive = false;
  bool lower = false;
};

}  // namespace

TSDBIndexWalkResult WalkCursorIndex(TSDBTableData& table, TSDBCursor& cursor, bool forward,
                                    bool from_edge, TSDBRecordID& found,
                                    TSDBFoundRecord* found_record) {
  using R = TSDBIndexWalkResult;
  if (cursor.IndexID == -1 || cursor.HasDistinctFields()) return R::kUndecided;
  TSDBBaseRecordManager* records = table.RecordManager.get();
  if (records == nullptr || records->RecordCount() <= 0 || !table.IndexManager)
    return R::kUndecided;
  if (const TSDBRecordBitmap* bitmap =
          cursor.RecordBitmap ? cursor.RecordBitmap->AsRecordBitmap() : nullptr;
      bitmap != nullptr && bitmap->IsComplete() && !bitmap->IsStale())
    return R::kUndecided;

  // A scan the last move's search kept along this index goes on from where it stands and
  // stops where the filter's own conditions on the index end, where a walk would read on past
  // them until its budget is spent; a kept list of the matches has the next one at hand: the
  // search takes the move.
  if (!from_edge && ContinuesKeptIndexScan(cursor, forward)) return R::kUndecided;

  TSDBIndex& index = *table.GetIndex(cursor.IndexID);
  TSDBIndexPositionCache* cache =
      cursor.PositionCache ? cursor.PositionCache->AsPositionCache() : nullptr;
  const int32_t session_id = SessionIDOf(&cursor);
  const int32_t stamp = records->Stamp();

  RangeEnd low{cursor.RangeLowKey, cursor.RangeLowFieldCount, cursor.RangeLowExclusive,
               true};
  RangeEnd high{cursor.RangeHighKey, cursor.RangeHighFieldCount, cursor.RangeHighExclusive,
                false};
  const RangeEnd& entry_end = forward ? low : high;  // where the direction enters the range
  const RangeEnd& exit_end = forward ? high : low;   // where it leaves it
  auto holds = [&index](const RangeEnd& end, const uint8_t* buffer) {
    if (end.key == nullptr) return true;
    const int c = index.CompareRecordKeys(buffer, end.key, end.columns);
    if (end.lower) return end.exclusive ? c > 0 : c >= 0;
    return end.exclusive ? c < 0 : c <= 0;
  };
  // The filters as the search tests them: an expression that has become empty holds.
  auto passes_filters = [&cursor](uint8_t* buffer) {
    for (ISDBExpression* filter : {cursor.FilterExpression.get(), cursor.ExtraFilterExpression}) {
      if (filter == nullptr) continue;
      filter->SetRecordBuffer(buffer);
      if (!filter->IsEmpty() && !filter->GetAsBoolean()) return false;
    }
    return cursor.FilterCallback == nullptr ||
           cursor.FilterCallback(buffer, cursor.FilterCallbackData);
  };

  // A move reads one or a few records: the usual record fits on the stack.
  const int32_t record_size = std::max(records->RecordSize, 1);
  uint8_t small[kSmallRecord];
  MemBlock large;
  uint8_t* scratch = small;
  if (record_size > kSmallRecord) {
    large = MemBlock(record_size, /*zero=*/true);
    scratch = large.data();
  } else {
    std::memset(small, 0, static_cast<size_t>(record_size));
  }
  TSDBGetRecordRequest request;
  request.IndexID = cursor.IndexID;
  request.Buffer = scratch;

  // Reads the record `id` into the scratch buffer; false when it is not there.
  auto read_current = [&](const TSDBRecordID& id) {
    request.Mode = grmCurrent;
    request.RecordID = id;
    request.BOF = false;
    request.EOF_ = false;
    table.ReadRecord(session_id, request, nullptr, stamp);
    return request.Result == grrRecord && request.RecordID == id;
  };
  // Stands on the first entry in the direction that passes the entry end (the scratch buffer
  // holds its record).
  auto enter_range = [&]() -> R {
    TSDBScanSearchCondition bound(/*key_shared=*/true);
    bound.KeyBuffer = const_cast<uint8_t*>(entry_end.key);
    bound.KeyBufferSize = cursor.WorkBufferSize;
    bound.KeyFieldCount = entry_end.columns;
    bound.Comparison = entry_end.lower ? (entry_end.exclusive ? scGreater : scGreaterOrEqual)
                                  : (entry_end.exclusive ? scLess : scLessOrEqual);
    bound.IndexID = cursor.IndexID;
    std::unique_ptr<TSDBIndexScanState> state = index.CreateScanState();
    TSDBRecordID id;
    if (!index.ScanNext(session_id, true, forward, &bound, nullptr, scratch, id,
                        state.get()))
      return R::kNone;
    if (!read_current(id)) return R::kUndecided;
    if (cache != nullptr && state->CurrentPath)
      cache->Store(cursor.IndexID, id, stamp, *state->CurrentPath, &index);
    return R::kFound;
  };
  // One entry on from the record in the scratch buffer (request.RecordID).
  auto step = [&]() -> R {
    request.Mode = forward ? grmNext : grmPrior;
    request.BOF = false;
    request.EOF_ = false;
    table.ReadRecord(session_id, request, cache, stamp);
    if (request.Result == grrRecord) return R::kFound;
    return request.Result == grrEOF || request.Result == grrBOF ? R::kNone : R::kUndecided;
  };

  R at;
  if (from_edge) {
    if (entry_end.key != nullptr) {
      at = enter_range();
    } else {
      request.Mode = forward ? grmNext : grmPrior;
      request.BOF = forward;
      request.EOF_ = !forward;
      table.ReadRecord(session_id, request, cache, stamp);
      at = request.Result == grrRecord                                ? R::kFound
           : request.Result == grrEOF || request.Result == grrBOF ? R::kNone
                                                                    : R::kUndecided;
    }
  } else {
    if (!read_current(cursor.RecordID)) return R::kUndecided;
    // A current record before the range (it may have been changed since) resumes at the
    // range's start; any other from its own entry.
    at = holds(entry_end, scratch) ? step() : enter_range();
  }

  for (int rejected = 0; at == R::kFound; ++rejected) {
    if (!holds(exit_end, scratch)) return R::kNone;
    if (holds(entry_end, scratch) && passes_filters(scratch)) {
      found = request.RecordID;
      if (found_record != nullptr && found_record->buffer != nullptr) {
        std::memcpy(found_record->buffer, scratch, static_cast<size_t>(records->RecordSize));
        found_record->read = true;
      }
      return R::kFound;
    }
    if (rejected >= (from_edge ? kMaxRejectedFromEdge : kMaxRejected)) return R::kUndecided;
    at = step();
  }
  return at;
}

}  // namespace sdb
