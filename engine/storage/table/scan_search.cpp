#include "engine/storage/table/scan_search.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/platform/drop_failure.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/key_path.h"
#include "engine/storage/table/base_field_manager.h"
#include "engine/storage/table/base_index_manager.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/sdb_index.h"

namespace sdb {

namespace {


TSDBIndex& IndexOf(ISDBSearchTable& table, int32_t index_id, Err nil_code = Err::kSearchIndexNil) {
  TSDBBaseIndexManager* manager = table.GetIndexManager();
  if (manager == nullptr) SdbRaise(nil_code, "Pointer is nil");
  TSDBIndex* index = manager->GetIndex(index_id);
  if (index == nullptr) SdbRaise(nil_code, "Pointer is nil");
  return *index;
}

TSDBBaseRecordManager& RecordManagerOf(ISDBSearchTable& table) {
  TSDBBaseRecordManager* records = table.GetRecordManager();
  if (records == nullptr) SdbRaise(Err::kReadRecordNoManager);
  return *records;
}

int Sign(int value) { return (value > 0) - (value < 0); }

// Gives the chosen conditions' tests back to the expressions however the scan ends.
class ExpressionRestorer {
 public:
  ExpressionRestorer(TSDBScanSearchConditionArray& conditions, int32_t first, int32_t second)
      : conditions_(conditions), first_(first), second_(second) {}
  ~ExpressionRestorer() {
    DropFailure([&] { conditions_.RestoreExpressions(first_, second_); });
  }
  ExpressionRestorer(const ExpressionRestorer&) = delete;
  ExpressionRestorer& operator=(const ExpressionRestorer&) = delete;

 private:
  TSDBScanSearchConditionArray& conditions_;
  int32_t first_, second_;
};

// What one scan works with.
struct Scan {
  ISDBSearchTable& table;
  TSDBCursor& cursor;
  TSDBScanSearchConditionArray& conditions;
  int32_t first;
  int32_t second;
  bool from_edge;
  bool forward;
  ISDBSearchBitmap* bitmap;
  bool fill;
  int32_t session_id;
  TSDBBaseRecordManager& records;
  uint8_t* work;  // record buffer every expression condition reads
  // Where the scan's index state lives when it is kept for the next move: an empty slot
  // receives the new state, a filled one is a kept scan that continues from its last entry.
  // Null: the state is the scan's own.
  std::unique_ptr<TSDBIndexScanState>* kept_state = nullptr;

  bool Check(const uint8_t* buffer) const {
    return CheckConditions(table, conditions, first, second, cursor.FilterCallback,
                           cursor.FilterCallbackData, buffer);
  }
  bool NeedsRead() const {
    return NeedsRecordRead(conditions, first, second, cursor.FilterCallback);
  }
  // Reads the record `id` names into `buffer`; false when it is not there.  `read_id`, when
  // given, receives the id the read answered with.
  bool ReadCurrent(const TSDBRecordID& id, uint8_t* buffer, TSDBRecordID* read_id = nullptr) {
    TSDBGetRecordRequest request;
    request.Mode = grmCurrent;
    request.IndexID = -1;
    request.RecordID = id;
    request.Buffer = buffer;
    table.ReadRecord(session_id, request, nullptr, records.Stamp());
    if (read_id != nullptr) *read_id = request.RecordID;
    return request.Result == grrRecord;
  }
};

// True when `candidate` comes before `reference` in the scan direction, by storage order.
bool EarlierInDirection(TSDBBaseRecordManager& records, const TSDBRecordID& candidate,
                        const TSDBRecordID& reference, bool forward) {
  const int c = records.CompareRecordIDs(candidate, reference);
  return forward ? c < 0 : c > 0;
}

bool FullScan(Scan& s, TSDBRecordID* result) {
  const int32_t order_id = s.cursor.IndexID;
  if (!s.table.IsDiskTable() && s.bitmap != nullptr && s.fill && s.conditions.Count() == 0 &&
      s.cursor.FilterCallback == nullptr && order_id == -1) {
    // Every record matches.  The bitmap was reset to no bits for this build: it is sized to
    // the record numbers first.  Setting them all is right only while every number below the
    // bound names a live record; holes left by deletes need the walk below.
    const int64_t bound = s.table.GetRecordNoBound(s.session_id);
    if (bound == s.records.RecordCount()) {
      s.bitmap->SetSize(bound);
      s.bitmap->SetAll();
      return false;
    }
  }
  std::unique_ptr<ISDBIndexPositionCache> cache = s.table.CreatePositionCache();
  TSDBIndex* order_index = order_id != -1 ? &IndexOf(s.table, order_id) : nullptr;
  std::unique_ptr<TSDBKeyPath> path;  // made on first need, for a position-keyed bitmap

  TSDBGetRecordRequest request;
  request.IndexID = order_id;
  request.Buffer = s.work;
  if (s.from_edge) {
    request.BOF = s.forward;
    request.EOF_ = !s.forward;
  } else {
    request.RecordID = s.cursor.RecordID;
  }
  for (;;) {
    request.Mode = s.forward ? grmNext : grmPrior;
    s.table.ReadRecord(s.session_id, request, cache.get(), s.records.Stamp());
    if (request.Result != grrRecord) return false;
    if (!s.Check(s.work)) continue;
    if (s.bitmap != nullptr) {
      if (s.bitmap->IsByPosition() && order_index != nullptr) {
        const TSDBKeyPath* cached = s.table.GetCachedKeyPath(cache.get(), order_id,
                                                             request.RecordID);
        if (cached == nullptr) {
          if (path == nullptr) path = order_index->CreateKeyPath();
          if (!order_index->FindRecordPath(s.session_id, request.RecordID, s.work, path.get()))
            SdbRaiseFmt(Err::kScanNoCandidatePath,
                        "Cannot find record position in index %d, RecordID = %d %d",
                        {order_id, request.RecordID.PageNo,
                         static_cast<int32_t>(request.RecordID.RecordNo)});
          cached = path.get();
        }
        s.bitmap->IncludeByPath(order_id, cached);
      } else {
        s.bitmap->Include(request.RecordID);
      }
    }
    if (s.fill) continue;
    if (result != nullptr) *result = request.RecordID;
    return true;
  }
}

bool ScanOrderIndex(Scan& s, TSDBRecordID* result) {
  TSDBScanSearchCondition& start = s.conditions[s.first];
  const TSDBScanSearchCondition* end = s.second != -1 ? &s.conditions[s.second] : nullptr;
  TSDBIndex& index = IndexOf(s.table, start.IndexID);
  TSDBRecordID id = s.cursor.RecordID;
  std::unique_ptr<TSDBIndexScanState> own;
  std::unique_ptr<TSDBIndexScanState>& state = s.kept_state != nullptr ? *s.kept_state : own;
  // A kept scan stands on the current record's entry and steps on from it.
  if (!state) {
    if (!s.from_edge && !s.ReadCurrent(id, s.work)) return false;
    state = index.CreateScanState();
  }
  const bool needs_read = s.NeedsRead();
  bool first_step = true;
  while (index.ScanNext(s.session_id, first_step && s.from_edge, s.forward, &start, end, s.work,
                        id, state.get())) {
    first_step = false;
    bool match = true;
    if (needs_read) match = s.ReadCurrent(id, s.work) && s.Check(s.work);
    if (!match) continue;
    if (s.bitmap != nullptr) {
      if (s.bitmap->IsByPosition() && state->CurrentPath)
        s.bitmap->IncludeByPath(start.IndexID, &*state->CurrentPath);
      else
        s.bitmap->Include(id);
    }
    if (s.fill) continue;
    if (result != nullptr) *result = id;
    return true;
  }
  return false;
}

bool ScanIndexInStorageOrder(Scan& s, TSDBRecordID* result) {
  TSDBScanSearchCondition& start = s.conditions[s.first];
  const TSDBScanSearchCondition* end = s.second != -1 ? &s.conditions[s.second] : nullptr;
  TSDBIndex& index = IndexOf(s.table, start.IndexID);
  const auto* def = index.IndexDef.get();
  const bool single_key = start.Comparison == scEqual && def != nullptr &&
                          def->GetColumnCount() == 1;
  const TSDBRecordID current = s.cursor.RecordID;

  // A single-key lookup resumes after the current record's entry: its entries follow each
  // other in storage order.  That holds only while the current record still carries the key;
  // a record that no longer does (changed, or gone) would send the resumed scan past the
  // key's entries, so such a search runs the whole range instead.
  //
  // A kept scan (single-key, forward) stands on the current record's entry, which carries the
  // key: it resumes from there.
  std::unique_ptr<TSDBIndexScanState> own;
  std::unique_ptr<TSDBIndexScanState>& state = s.kept_state != nullptr ? *s.kept_state : own;
  bool resume = state != nullptr;
  if (!resume && single_key && !s.from_edge)
    resume = s.ReadCurrent(current, s.work) && KeyConditionHolds(s.table, start, s.work);
  if (s.from_edge && s.bitmap != nullptr) s.table.ResetBitmapForBuild(*s.bitmap, -1);

  if (!state) state = index.CreateScanState();
  const bool needs_read = s.NeedsRead();
  bool have_best = false;
  TSDBRecordID best;
  TSDBRecordID id = current;
  bool first_step = true;
  while (index.ScanNext(s.session_id, first_step && !resume, s.forward, &start, end, s.work, id,
                        state.get())) {
    first_step = false;
    bool match = true;
    if (needs_read) match = s.ReadCurrent(id, s.work) && s.Check(s.work);
    if (!match) continue;
    if (s.bitmap != nullptr) s.bitmap->Include(id);
    if (s.fill) continue;
    if (s.from_edge) {
      if (!have_best || EarlierInDirection(s.records, id, best, s.forward)) {
        best = id;
        have_best = true;
      }
      if (single_key) break;
    } else {
      if (!EarlierInDirection(s.records, current, id, s.forward)) continue;  // not after it
      if (!have_best || EarlierInDirection(s.records, id, best, s.forward)) {
        best = id;
        have_best = true;
      }
      if (single_key && s.forward) break;
    }
  }
  if (s.from_edge && !s.fill && !single_key && s.bitmap != nullptr) s.bitmap->SetComplete(true);
  if (s.fill || !have_best) return false;
  if (result != nullptr) *result = best;
  return true;
}

bool ScanOtherIndex(Scan& s, TSDBRecordID* result) {
  const int32_t order_id = s.cursor.IndexID;
  TSDBIndex& order_index = IndexOf(s.table, order_id);
  TSDBScanSearchCondition& start = s.conditions[s.first];
  const TSDBScanSearchCondition* end = s.second != -1 ? &s.conditions[s.second] : nullptr;
  TSDBIndex& index = IndexOf(s.table, start.IndexID);

  auto raise_position = [&](Err code, const TSDBRecordID& id) {
    SdbRaiseFmt(code, "Cannot find record position in index %d, RecordID = %d %d",
                {order_id, id.PageNo, static_cast<int32_t>(id.RecordNo)});
  };
  std::unique_ptr<TSDBKeyPath> current_path = order_index.CreateKeyPath();
  if (!s.from_edge) {
    const TSDBRecordID current = s.cursor.RecordID;
    TSDBRecordID read_id;
    if (!s.ReadCurrent(current, s.work, &read_id))
      raise_position(Err::kScanRecordUnreadable, current);
    if (!(read_id == current)) raise_position(Err::kScanRecordIDChanged, current);
    if (!order_index.FindRecordPath(s.session_id, current, s.work, current_path.get()))
      raise_position(Err::kScanNoRecordPath, current);
    TSDBRecordID at_path;
    order_index.GetRecordIDAtPath(s.session_id, current_path.get(), at_path);
    if (!(at_path == current)) raise_position(Err::kSearchItemMissing, current);
  }
  // The scan visits every entry of its range whatever record it starts from, so it fills the
  // cursor's bitmap on any move: the moves after it are answered from the bitmap instead of
  // running the whole range again each time (a move the index walk could not take alone).
  if (s.bitmap != nullptr) s.table.ResetBitmapForBuild(*s.bitmap, order_id);

  std::unique_ptr<TSDBIndexScanState> state = index.CreateScanState();
  std::unique_ptr<TSDBKeyPath> candidate = order_index.CreateKeyPath();
  std::unique_ptr<TSDBKeyPath> best_path = order_index.CreateKeyPath();
  bool have_best = false;
  TSDBRecordID best;
  TSDBRecordID id = s.cursor.RecordID;
  bool first_step = true;
  while (index.ScanNext(s.session_id, first_step, s.forward, &start, end, s.work, id,
                        state.get())) {
    first_step = false;
    if (!s.ReadCurrent(id, s.work) || !s.Check(s.work)) continue;
    if (!order_index.FindRecordPath(s.session_id, id, s.work, candidate.get()))
      raise_position(Err::kScanNoCandidatePath, id);
    if (s.bitmap != nullptr) {
      if (s.bitmap->IsByPosition())
        s.bitmap->IncludeByPath(order_id, candidate.get());
      else
        s.bitmap->Include(id);
    }
    if (s.fill) continue;
    if (!s.from_edge) {
      const int c = order_index.CompareKeyPaths(candidate.get(), current_path.get());
      if (s.forward ? c <= 0 : c >= 0) continue;
    }
    bool better = !have_best;
    if (!better) {
      const int c = order_index.CompareKeyPaths(candidate.get(), best_path.get());
      better = s.forward ? c < 0 : c > 0;
    }
    if (better) {
      candidate.swap(best_path);
      best = id;
      have_best = true;
    }
  }
  if (!s.fill && s.bitmap != nullptr) s.bitmap->SetComplete(true);
  if (!have_best) return false;
  if (result != nullptr) *result = best;
  return true;
}

// --- What a move keeps for the next one --------------------------------------------------------

// The scans a kept search continues from its index position: along the cursor's own index
// (either direction), or a forward single-key lookup in storage order (the key's entries
// follow storage order).  The other scans an index drives keep their plan only (the prepared
// conditions and the choice), which holds from any record: the next move runs that scan from
// the cursor's record without planning again.
enum class KeptScan : uint8_t {
  kOrderIndex,
  kSingleKeyInStorageOrder,
  kPlanInStorageOrder,  // plan only: ScanIndexInStorageOrder
  kPlanOtherIndex,      // plan only: ScanOtherIndex
};

// A move's search as the cursor keeps it (TSDBCursor::KeptSearch): the prepared conditions,
// the chosen scan with its index state standing on the record the move found, and everything
// that must be as it was for a search from that record to give what the kept scan's next step
// gives: the same table, session, direction and record, what restricts the cursor, and the
// table's records and the driving index unchanged (change stamp, count, the index object and
// its change marks).
class TSDBKeptSearchState final : public ISDBKeptSearch {
 public:
  ISDBSearchTable* table = nullptr;
  int32_t session_id = 0;
  bool forward = true;
  TSDBRecordID found;

  ISDBExpression* filter = nullptr;
  ISDBExpression* extra_filter = nullptr;
  TSDBFilterCallback callback = nullptr;
  void* callback_data = nullptr;
  int32_t order_index_id = -1;
  const uint8_t* low_key = nullptr;
  const uint8_t* high_key = nullptr;
  std::vector<uint8_t> low_bytes, high_bytes;  // the range keys' contents
  int32_t low_columns = 0, high_columns = 0;
  bool low_exclusive = false, high_exclusive = false;
  int32_t work_buffer_size = 0;

  int32_t stamp = 0;
  int64_t record_count = 0;
  int32_t record_size = 0;
  TSDBIndex* index = nullptr;  // drives the scan
  uint64_t index_serial = 0, index_version = 0, index_epoch = 0;

  TSDBScanSearchConditionArray conditions;
  int32_t first = -1, second = -1;
  KeptScan scan = KeptScan::kOrderIndex;
  std::unique_ptr<TSDBIndexScanState> state;
  MemBlock work;  // the record buffer the expression conditions read
};

std::vector<uint8_t> RangeKeyBytes(const uint8_t* key, int32_t size) {
  if (key == nullptr || size <= 0) return {};
  return std::vector<uint8_t>(key, key + size);
}

bool SameRangeKey(const uint8_t* key, const std::vector<uint8_t>& kept, int32_t size) {
  if (key == nullptr) return kept.empty();
  return size > 0 && kept.size() == static_cast<size_t>(size) &&
         std::memcmp(key, kept.data(), kept.size()) == 0;
}

// The table's side of the marks: false when the index keeps none.
bool TakeMarks(ISDBSearchTable& table, TSDBBaseRecordManager& records, TSDBIndex& index,
               TSDBKeptSearchState& kept) {
  if (!index.GetChangeMarks(kept.index_version, kept.index_epoch)) return false;
  kept.stamp = records.Stamp();
  kept.record_count = records.RecordCount();
  kept.record_size = records.RecordSize;
  kept.index = &index;
  kept.index_serial = index.Serial;
  kept.table = &table;
  return true;
}

void TakeRestriction(const TSDBCursor& cursor, TSDBKeptSearchState& kept) {
  kept.filter = cursor.FilterExpression.get();
  kept.extra_filter = cursor.ExtraFilterExpression;
  kept.callback = cursor.FilterCallback;
  kept.callback_data = cursor.FilterCallbackData;
  kept.order_index_id = cursor.IndexID;
  kept.work_buffer_size = cursor.WorkBufferSize;
  kept.low_key = cursor.RangeLowKey;
  kept.high_key = cursor.RangeHighKey;
  kept.low_bytes = RangeKeyBytes(cursor.RangeLowKey, cursor.WorkBufferSize);
  kept.high_bytes = RangeKeyBytes(cursor.RangeHighKey, cursor.WorkBufferSize);
  kept.low_columns = cursor.RangeLowFieldCount;
  kept.high_columns = cursor.RangeHighFieldCount;
  kept.low_exclusive = cursor.RangeLowExclusive;
  kept.high_exclusive = cursor.RangeHighExclusive;
}

// Whether a search for the next record from the cursor's in the direction may continue `kept`.
bool KeptSearchHolds(const TSDBKeptSearchState& kept, ISDBSearchTable& table,
                     const TSDBCursor& cursor, int32_t session_id, bool forward,
                     TSDBBaseRecordManager& records) {
  const bool position_kept =
      kept.scan == KeptScan::kOrderIndex || kept.scan == KeptScan::kSingleKeyInStorageOrder;
  if (kept.table != &table || kept.session_id != session_id || kept.forward != forward ||
      cursor.BOF || cursor.EOF_ ||
      (position_kept && (!(cursor.RecordID == kept.found) || !kept.state)))
    return false;
  if (kept.filter != cursor.FilterExpression.get() ||
      kept.extra_filter != cursor.ExtraFilterExpression || kept.callback != cursor.FilterCallback ||
      kept.callback_data != cursor.FilterCallbackData || kept.order_index_id != cursor.IndexID ||
      cursor.HasDistinctFields() || kept.work_buffer_size != cursor.WorkBufferSize ||
      kept.low_key != cursor.RangeLowKey || kept.high_key != cursor.RangeHighKey ||
      kept.low_columns != cursor.RangeLowFieldCount ||
      kept.high_columns != cursor.RangeHighFieldCount ||
      kept.low_exclusive != cursor.RangeLowExclusive ||
      kept.high_exclusive != cursor.RangeHighExclusive ||
      !SameRangeKey(cursor.RangeLowKey, kept.low_bytes, cursor.WorkBufferSize) ||
      !SameRangeKey(cursor.RangeHighKey, kept.high_bytes, cursor.WorkBufferSize))
    return false;
  if (kept.stamp != records.Stamp() || kept.record_count != records.RecordCount() ||
      kept.record_size != records.RecordSize)
    return false;
  TSDBBaseIndexManager* indexes = table.GetIndexManager();
  if (indexes == nullptr || kept.first < 0 || kept.first >= kept.conditions.Count()) return false;
  const TSDBIndex* index = indexes->FindIndexObject(kept.conditions[kept.first].IndexID);
  if (index == nullptr || index != kept.index || index->Serial != kept.index_serial) return false;
  uint64_t version = 0, epoch = 0;
  return index->GetChangeMarks(version, epoch) && version == kept.index_version &&
         epoch == kept.index_epoch;
}

// Answers from a complete bitmap.
bool SearchBitmap(ISDBSearchTable& table, TSDBCursor& cursor, ISDBSearchBitmap& bitmap,
                  bool from_edge, bool forward, TSDBRecordID* result) {
  const int32_t session_id = SessionIDOf(&cursor);
  TSDBRecordID found;
  if (!bitmap.IsByPosition() || cursor.IndexID == -1) {
    if (!bitmap.FindNext(from_edge, forward, cursor.RecordID, found)) return false;
  } else {
    // Every move of a restricted cursor with a complete bitmap comes here: nothing in it takes
    // memory.  Key paths are plain values; the current record is read into a buffer kept per
    // thread (under the table's lock nothing re-enters this between the read and the lookup).
    TSDBIndex& index = IndexOf(table, cursor.IndexID);
    TSDBKeyPath from, to;
    if (!from_edge) {
      TSDBBaseRecordManager& records = RecordManagerOf(table);
      thread_local std::vector<uint8_t> current;
      current.assign(static_cast<size_t>(std::max(records.RecordSize, 1)), 0);
      TSDBGetRecordRequest request;
      request.Mode = grmCurrent;
      request.RecordID = cursor.RecordID;
      request.Buffer = current.data();
      records.GetRecord(session_id, request);
      if (request.Result != grrRecord) SdbRaise(Err::kRecordPathNoRecord);
      if (!index.FindRecordPath(session_id, cursor.RecordID, current.data(), &from))
        SdbRaise(Err::kRecordPathNotFound);
    }
    if (!bitmap.FindNextByPath(from_edge, forward, &from, &to, cursor.IndexID)) return false;
    index.GetRecordIDAtPath(session_id, &to, found);
  }
  if (result != nullptr) *result = found;
  return true;
}

bool IsUniqueOneColumnIndex(ISDBSearchTable& table, int32_t index_id) {
  TSDBBaseIndexManager* manager = table.GetIndexManager();
  if (manager == nullptr) return false;
  const auto* def = static_cast<const TSDBIndexDef*>(manager->IndexDefs.GetDefByObjectID(index_id));
  if (def == nullptr || def->GetColumnCount() != 1) return false;
  if (def->Unique != 0 || def->Primary != 0) return true;
  TSDBBaseFieldManager* fields = table.GetFieldManager();
  if (fields == nullptr) return false;
  const TSDBFieldDef* field = fields->FieldDefs.GetDefByName(def->GetColumn(0).FieldName);
  return field != nullptr && IsAutoincAdvancedType(field->AdvancedType);
}

int DirectionOf(TSDBIndex& index, const TSDBScanSearchCondition& condition,
                const TSDBScanSearchCondition& other) {
  return Sign(index.GetConditionDirection(&condition, &other));
}

}  // namespace

// --- Record tests ------------------------------------------------------------------------------

bool KeyConditionHolds(ISDBSearchTable& table, const TSDBScanSearchCondition& condition,
                       const uint8_t* buffer) {
  if (condition.Comparison == scNone) return false;
  const int c = Sign(IndexOf(table, condition.IndexID)
                         .CompareRecordKeys(buffer, condition.KeyBuffer, condition.KeyFieldCount));
  switch (condition.Comparison) {
    case scEqual: return c == 0;
    case scLess: return c < 0;
    case scGreater: return c > 0;
    case scLessOrEqual: return c <= 0;
    case scGreaterOrEqual: return c >= 0;
    default: return false;
  }
}

bool IsInRange(ISDBSearchTable& table, TSDBCursor& cursor) {
  if (!cursor.HasRange()) return true;
  TSDBIndex& index = IndexOf(table, cursor.IndexID, Err::kIndexNotFound);
  if (cursor.RangeLowKey != nullptr) {
    const int c = index.CompareRecordKeys(cursor.RecordBuffer, cursor.RangeLowKey,
                                          cursor.RangeLowFieldCount);
    if (cursor.RangeLowExclusive ? c <= 0 : c < 0) return false;
  }
  if (cursor.RangeHighKey != nullptr) {
    const int c = index.CompareRecordKeys(cursor.RecordBuffer, cursor.RangeHighKey,
                                          cursor.RangeHighFieldCount);
    if (cursor.RangeHighExclusive ? c >= 0 : c > 0) return false;
  }
  return true;
}

bool RecordMatchesFilter(ISDBSearchTable& table, TSDBCursor& cursor) {
  if (!IsInRange(table, cursor)) return false;
  for (ISDBExpression* filter : {cursor.FilterExpression.get(), cursor.ExtraFilterExpression}) {
    if (filter == nullptr) continue;
    filter->SetRecordBuffer(cursor.RecordBuffer);
    if (!filter->GetAsBoolean()) return false;
  }
  if (cursor.FilterCallback != nullptr &&
      !cursor.FilterCallback(cursor.RecordBuffer, cursor.FilterCallbackData))
    return false;
  return true;
}

bool CheckConditions(ISDBSearchTable& table, const TSDBScanSearchConditionArray& conditions,
                     int32_t skip_first, int32_t skip_second, TSDBFilterCallback callback,
                     void* callback_data, const uint8_t* buffer) {
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (i == skip_first || i == skip_second) continue;
    const TSDBScanSearchCondition& condition = conditions[i];
    if (condition.Expression == nullptr) {
      if (!KeyConditionHolds(table, condition, buffer)) return false;
    } else if (!condition.Expression->IsEmpty() && !condition.Expression->GetAsBoolean()) {
      return false;
    }
  }
  return callback == nullptr || callback(buffer, callback_data);
}

bool NeedsRecordRead(const TSDBScanSearchConditionArray& conditions, int32_t skip_first,
                     int32_t skip_second, TSDBFilterCallback callback) {
  if (callback != nullptr) return true;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (i == skip_first || i == skip_second) continue;
    const TSDBScanSearchCondition& condition = conditions[i];
    if (condition.FromExpression) continue;
    if (condition.Expression != nullptr && condition.Expression->IsEmpty()) continue;
    return true;
  }
  return false;
}

// --- Planning ------------------------------------------------------------------------------------

void CollectConditions(TSDBCursor& cursor, TSDBScanSearchConditionArray& conditions,
                       const TSDBScanSearchCondition* key_condition, ISDBExpression* expression,
                       bool forward) {
  if (key_condition != nullptr) {
    if (key_condition->IndexID == -1)
      SdbRaise(Err::kNoActiveIndex);
    conditions.AddCondition(*key_condition);
  }
  for (ISDBExpression* e : {expression, cursor.FilterExpression.get(), cursor.ExtraFilterExpression})
    if (e != nullptr) conditions.AddExpression(e);

  auto add_bound = [&](uint8_t* key, int32_t size, int32_t columns, TSDBScanComparison comparison) {
    TSDBScanSearchCondition bound(true);
    bound.KeyBuffer = key;
    bound.KeyBufferSize = size;
    bound.KeyFieldCount = columns;
    bound.Comparison = comparison;
    bound.IndexID = cursor.IndexID;
    conditions.AddCondition(bound);
  };
  if (cursor.RangeLowKey != nullptr)
    add_bound(cursor.RangeLowKey, cursor.WorkBufferSize, cursor.RangeLowFieldCount,
              cursor.RangeLowExclusive ? scGreater : scGreaterOrEqual);
  if (cursor.RangeHighKey != nullptr)
    add_bound(cursor.RangeHighKey, cursor.WorkBufferSize, cursor.RangeHighFieldCount,
              cursor.RangeHighExclusive ? scLess : scLessOrEqual);
  // Only a cursor that is moving from a record has the previous record to compare with.
  if (cursor.HasDistinctFields() && !cursor.BOF && !cursor.EOF_ &&
      cursor.PriorRecordBuffer != nullptr)
    add_bound(cursor.PriorRecordBuffer, cursor.RecordBufferSize, cursor.DistinctFieldCount,
              forward ? scGreater : scLess);
}

TSDBCombineOutcome CombineOutcome(TSDBScanComparison first_comparison,
                                  TSDBScanComparison second_comparison, int order,
                                  int32_t first_width, int32_t second_width) {
  // Rows: the first condition's code (= < > <= >=), columns: the second's.  Each cell gives the
  // outcome for order < 0, then order = 0 with equal widths, with the first wider and with
  // the second wider, then order > 0.  F first, S second, L fewer, M more, E equality, B both,
  // X empty.
  //
  // The order compares the keys over the narrower width only, so when the widths differ an
  // equal order still leaves room on the wider key's further columns: x = 5 and (x, y) < (5, 3)
  // both hold for (5, 1).  Each cell has been checked against every record of a small
  // two-column domain.
  static constexpr char kCells[5][5][6] = {
      {"XMMMX", "FXXBX", "XXXBF", "FFFBX", "XFFBF"},  // =
      {"XXBXS", "FLLLS", "XXXXB", "FFFFS", "XXBXB"},  // <
      {"SXBXX", "BXXXX", "SLLLF", "BXBXX", "SFFFF"},  // >
      {"XSBSS", "FSSSS", "XXXBB", "FMMMS", "XEBBB"},  // <=
      {"SSBSX", "BXXBX", "SSSSF", "BEBBX", "SMMMF"},  // >=
  };
  if (first_comparison < scEqual || first_comparison > scGreaterOrEqual ||
      second_comparison < scEqual || second_comparison > scGreaterOrEqual)
    return TSDBCombineOutcome::kBoth;
  const char* cell =
      kCells[static_cast<int>(first_comparison) - 1][static_cast<int>(second_comparison) - 1];
  char letter;
  if (order < 0)
    letter = cell[0];
  else if (order > 0)
    letter = cell[4];
  else if (first_width == second_width)
    letter = cell[1];
  else
    letter = first_width > second_width ? cell[2] : cell[3];
  switch (letter) {
    case 'F': return TSDBCombineOutcome::kFirst;
    case 'S': return TSDBCombineOutcome::kSecond;
    case 'L': return TSDBCombineOutcome::kFewer;
    case 'M': return TSDBCombineOutcome::kMore;
    case 'E': return TSDBCombineOutcome::kEquality;
    case 'X': return TSDBCombineOutcome::kEmpty;
    default: return TSDBCombineOutcome::kBoth;
  }
}

TSDBCombineOutcome CombineConditions(TSDBIndex& index, TSDBScanSearchCondition& first,
                                     const TSDBScanSearchCondition& second) {
  if (first.KeyBuffer == nullptr || second.KeyBuffer == nullptr)
    return TSDBCombineOutcome::kBoth;
  const int32_t narrower = std::min(first.KeyFieldCount, second.KeyFieldCount);
  const int order = Sign(index.CompareRecordKeys(first.KeyBuffer, second.KeyBuffer, narrower));
  const TSDBCombineOutcome outcome = CombineOutcome(first.Comparison, second.Comparison, order,
                                                    first.KeyFieldCount, second.KeyFieldCount);
  switch (outcome) {
    case TSDBCombineOutcome::kSecond:
      first.Assign(second);
      break;
    case TSDBCombineOutcome::kFewer:
      if (second.KeyFieldCount < first.KeyFieldCount) first.Assign(second);
      break;
    case TSDBCombineOutcome::kMore:
      if (second.KeyFieldCount > first.KeyFieldCount) first.Assign(second);
      break;
    case TSDBCombineOutcome::kEquality:
      // Stronger than either bound: an expression holds it only when it holds both, so it may
      // be dropped unused only when both were derived from expressions.
      first.Comparison = scEqual;
      if (!second.FromExpression) first.FromExpression = false;
      break;
    default:
      break;
  }
  return outcome;
}

void RemoveDuplicateConditions(ISDBSearchTable& table, TSDBScanSearchConditionArray& conditions) {
  for (int32_t i = 0; i < conditions.Count() && conditions.Count() > 1; ++i) {
    int32_t j = i + 1;
    while (j < conditions.Count()) {
      const TSDBScanSearchCondition& a = conditions[i];
      const TSDBScanSearchCondition& b = conditions[j];
      const bool same = a.Expression == nullptr && b.Expression == nullptr &&
                        a.IndexID == b.IndexID && a.Comparison != scNone &&
                        a.Comparison == b.Comparison && a.KeyFieldCount == b.KeyFieldCount &&
                        IndexOf(table, a.IndexID)
                                .CompareRecordKeys(a.KeyBuffer, b.KeyBuffer, a.KeyFieldCount) == 0;
      if (same)
        conditions.Delete(j);
      else
        ++j;
    }
  }
}

bool MergeConditions(ISDBSearchTable& table, TSDBScanSearchConditionArray& conditions) {
  // One index condition or none (a lookup by key, a plain filter): nothing to combine or
  // drop, only the order to set, without copying conditions and keys.
  int32_t index_conditions = 0;
  for (const auto& item : conditions.Items)
    if (item->Expression == nullptr) ++index_conditions;
  if (index_conditions <= 1) {
    std::stable_partition(conditions.Items.begin(), conditions.Items.end(),
                          [](const auto& item) { return item->Expression == nullptr; });
    return true;
  }
  std::vector<int32_t> index_ids;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TSDBScanSearchCondition& c = conditions[i];
    if (c.Expression == nullptr &&
        std::find(index_ids.begin(), index_ids.end(), c.IndexID) == index_ids.end())
      index_ids.push_back(c.IndexID);
  }
  TSDBScanSearchConditionArray merged;
  for (int32_t index_id : index_ids) {
    TSDBIndex& index = IndexOf(table, index_id);
    const int32_t group = merged.Count();
    for (int32_t i = 0; i < conditions.Count(); ++i) {
      const TSDBScanSearchCondition& c = conditions[i];
      if (c.Expression != nullptr || c.IndexID != index_id) continue;
      bool combined = false;
      const int32_t end = merged.Count();
      for (int32_t k = group; k < end; ++k) {
        const TSDBCombineOutcome outcome = CombineConditions(index, merged[k], c);
        if (outcome == TSDBCombineOutcome::kEmpty) return false;
        if (outcome != TSDBCombineOutcome::kBoth) combined = true;
      }
      if (!combined) merged.AddCondition(c);
    }
  }
  RemoveDuplicateConditions(table, merged);
  for (auto& item : conditions.Items)
    if (item->Expression != nullptr) merged.Items.push_back(std::move(item));
  conditions.Items = std::move(merged.Items);
  return true;
}

void ChooseScan(ISDBSearchTable& table, int32_t session_id,
                TSDBScanSearchConditionArray& conditions, int32_t order_index_id,
                const TSDBRecordID* start_record_id, bool forward, TSDBFilterCallback callback,
                int32_t& first, int32_t& second) {
  first = -1;
  second = -1;
  const int32_t count = conditions.Count();
  // Direct choices, without costs.
  int32_t index_conditions = 0, only = -1;
  for (int32_t i = 0; i < count; ++i) {
    const TSDBScanSearchCondition& c = conditions[i];
    if (c.Expression != nullptr) continue;
    ++index_conditions;
    only = i;
    if (first == -1 && c.Comparison == scEqual && IsUniqueOneColumnIndex(table, c.IndexID))
      first = i;
  }
  if (first != -1) return;
  if (index_conditions == 1 && order_index_id != -1 && conditions[only].IndexID == order_index_id) {
    first = only;
    return;
  }

  // Costs in pages read.
  TSDBBaseRecordManager& records = RecordManagerOf(table);
  const double record_count = static_cast<double>(records.RecordCount());
  const int32_t page_size = table.GetSearchPageSize();
  TSDBBaseFieldManager* fields = table.GetFieldManager();
  const double stored_size = fields != nullptr ? fields->FieldDefs.GetStoredRecordSize()
                                               : records.RecordSize;
  const double record_pages = page_size > 0 ? stored_size / page_size : 1.0;
  double best = record_count;
  int32_t i = 0;
  while (i < count) {
    const TSDBScanSearchCondition& a = conditions[i];
    if (a.Expression != nullptr) {
      ++i;
      continue;
    }
    TSDBIndex& index = IndexOf(table, a.IndexID);
    int32_t partner = -1;
    // Two bounds of one index form one range: a lower and an upper bound, or an equality and
    // a bound.  Two bounds on the same side do not make a range, so each stays a candidate of
    // its own.
    if (i + 1 < count && conditions[i + 1].Expression == nullptr &&
        conditions[i + 1].IndexID == a.IndexID &&
        DirectionOf(index, a, conditions[i + 1]) != DirectionOf(index, conditions[i + 1], a))
      partner = i + 1;
    const TSDBScanSearchCondition& b = partner != -1 ? conditions[partner] : a;
    const double n =
        static_cast<double>(index.EstimateRangeCount(session_id, &a, records.RecordCount(), &b));
    const int32_t per_page = index.GetEntriesPerPage();
    const double entry_pages = per_page > 0 ? 1.0 / per_page : 1.0;
    double cost = n * entry_pages;
    bool needs_read;
    {
      ExpressionRestorer restore(conditions, i, partner);
      conditions.ApplyToExpressions(i, partner);
      needs_read = NeedsRecordRead(conditions, i, partner, callback);
    }
    const bool other_order = order_index_id != -1 && a.IndexID != order_index_id;
    if (needs_read || other_order) cost += record_pages * n;
    if (other_order) cost += n * entry_pages;
    if (cost < best) {
      first = i;
      second = partner;
      best = cost;
    }
    i = partner != -1 ? partner + 1 : i + 1;
  }

  if (first != -1 && page_size != 0) {
    double remaining = record_count;
    if (start_record_id != nullptr)
      remaining -= static_cast<double>(records.EstimateRecordNo(session_id, *start_record_id));
    remaining = std::max(remaining, 0.0);
    const double full = order_index_id == -1 ? remaining * stored_size / page_size : remaining;
    if (full < best) {
      first = -1;
      second = -1;
      return;
    }
  }

  if (first != -1 && second != -1) {
    TSDBIndex& index = IndexOf(table, conditions[first].IndexID, Err::kIndexNoInvalid);
    const int a = DirectionOf(index, conditions[first], conditions[second]);
    const int b = DirectionOf(index, conditions[second], conditions[first]);
    // An equality bounds both ways: it is the lower bound of a pair with an upper bound.
    const bool first_is_lower = a < 0 || (a == 0 && b > 0);
    const int32_t lower = first_is_lower ? first : second;
    const int32_t upper = first_is_lower ? second : first;
    first = forward ? lower : upper;
    second = forward ? upper : lower;
  }
}

// --- The search --------------------------------------------------------------------------------

bool ContinuesKeptIndexScan(const TSDBCursor& cursor, bool forward) {
  const auto* kept = dynamic_cast<const TSDBKeptSearchState*>(cursor.KeptSearch.get());
  return kept != nullptr && kept->scan == KeptScan::kOrderIndex && kept->forward == forward &&
         kept->order_index_id == cursor.IndexID && kept->found == cursor.RecordID;
}

bool SearchTable(ISDBSearchTable& table, TSDBCursor& cursor, ISDBExpression* expression,
                 const TSDBScanSearchCondition* key_condition, bool from_edge, bool forward,
                 TSDBRecordID* record_id, ISDBSearchBitmap* bitmap, bool fill_bitmap) {
  platform::CriticalSectionGuard lock(table.CriticalSection());
  // What the cursor's last move kept is this search's to continue or to replace: any other
  // search drops it.
  std::unique_ptr<ISDBKeptSearch> last_kept = std::move(cursor.KeptSearch);
  TSDBBaseRecordManager& records = RecordManagerOf(table);
  if (records.RecordCount() <= 0) return false;
  if (bitmap != nullptr && (fill_bitmap || bitmap->IsStale()))
    table.ResetBitmapForBuild(*bitmap, cursor.IndexID);
  if (bitmap != nullptr && bitmap->IsComplete())
    return SearchBitmap(table, cursor, *bitmap, from_edge, forward, record_id);

  const int32_t session_id = SessionIDOf(&cursor);
  // A key search and nothing else (FindKey on a cursor without filters, range or distinct
  // fields): its one condition is on the cursor's own index, which the planning below would
  // take without costs (as the sole condition on the order index) and scan in that index's
  // order, where the first entry in range is the answer.  The scan runs at once, without
  // building, merging and costing a condition array.
  if (key_condition != nullptr && from_edge && bitmap == nullptr && !fill_bitmap &&
      expression == nullptr && key_condition->IndexID != -1 &&
      key_condition->IndexID == cursor.IndexID && !cursor.IsRestricted()) {
    TSDBIndex& index = IndexOf(table, key_condition->IndexID);
    const std::unique_ptr<TSDBIndexScanState> state = index.CreateScanState();
    TSDBRecordID id = cursor.RecordID;
    if (!index.ScanNext(session_id, true, forward, key_condition, nullptr, nullptr, id,
                        state.get()))
      return false;
    if (record_id != nullptr) *record_id = id;
    return true;
  }

  // A cursor's move (no expression or key of the caller's, no bitmap to fill) keeps its search:
  // the next move in the same direction from the record found continues the kept scan where
  // it stopped, without planning again or descending from the index's root, for as long as
  // nothing it depends on has changed (KeptSearchHolds).  Everything else searches afresh.
  const bool may_keep = cursor.KeepSearches && expression == nullptr &&
                        key_condition == nullptr && !fill_bitmap && !cursor.HasDistinctFields();
  if (may_keep && !from_edge && last_kept != nullptr) {
    auto& kept = static_cast<TSDBKeptSearchState&>(*last_kept);
    if (KeptSearchHolds(kept, table, cursor, session_id, forward, records)) {
      TSDBRecordID id;
      bool found;
      {
        ExpressionRestorer restore(kept.conditions, kept.first, kept.second);
        kept.conditions.ApplyToExpressions(kept.first, kept.second);
        for (int32_t i = 0; i < kept.conditions.Count(); ++i)
          if (kept.conditions[i].Expression != nullptr)
            kept.conditions[i].Expression->SetRecordBuffer(kept.work.data());
        Scan scan{table,   cursor, kept.conditions, kept.first, kept.second, false,
                  forward, bitmap, false,           session_id, records,     kept.work.data()};
        switch (kept.scan) {
          case KeptScan::kOrderIndex:
            scan.kept_state = &kept.state;
            found = ScanOrderIndex(scan, &id);
            break;
          case KeptScan::kSingleKeyInStorageOrder:
            scan.kept_state = &kept.state;
            found = ScanIndexInStorageOrder(scan, &id);
            break;
          case KeptScan::kPlanInStorageOrder:
            found = ScanIndexInStorageOrder(scan, &id);
            break;
          default:
            found = ScanOtherIndex(scan, &id);
            break;
        }
      }
      if (!found) return false;
      if (record_id != nullptr) *record_id = id;
      kept.found = id;
      if (TakeMarks(table, records, *kept.index, kept)) cursor.KeptSearch = std::move(last_kept);
      return true;
    }
  }
  last_kept.reset();

  auto fresh = may_keep ? std::make_unique<TSDBKeptSearchState>() : nullptr;
  TSDBScanSearchConditionArray own_conditions;
  TSDBScanSearchConditionArray& conditions = fresh ? fresh->conditions : own_conditions;
  CollectConditions(cursor, conditions, key_condition, expression, forward);
  TSDBBaseIndexManager* indexes = table.GetIndexManager();
  if (indexes != nullptr) conditions.PrepareIndexes(indexes->IndexDefs, session_id);
  if (!MergeConditions(table, conditions)) {
    // Nothing can match: an empty bitmap holds every match there is.
    if (bitmap != nullptr && fill_bitmap) bitmap->SetComplete(true);
    return false;
  }
  int32_t first = -1, second = -1;
  ChooseScan(table, session_id, conditions, cursor.IndexID,
             from_edge ? nullptr : &cursor.RecordID, forward, cursor.FilterCallback, first,
             second);
  conditions.RemoveUnusedConditions(first, second);
  if (first >= conditions.Count())
    SdbRaiseFmt(Err::kConditionNoInvalid, "Invalid condition number = %d, count = %d",
                {first, conditions.Count()});

  // Which scan runs, and whether its state can be kept for the next move.
  enum class Kind : uint8_t { kFull, kStorageOrder, kOrderIndex, kOtherIndex };
  Kind kind = Kind::kFull;
  bool keepable = false;
  if (first != -1) {
    if (cursor.IndexID == -1) {
      kind = Kind::kStorageOrder;
      const TSDBScanSearchCondition& start = conditions[first];
      const TSDBIndexDef* def = IndexOf(table, start.IndexID).IndexDef.get();
      keepable = forward && start.Comparison == scEqual && def != nullptr &&
                 def->GetColumnCount() == 1;
    } else if (conditions[first].IndexID == cursor.IndexID) {
      kind = Kind::kOrderIndex;
      keepable = true;
    } else {
      kind = Kind::kOtherIndex;
    }
  }
  keepable = keepable && fresh != nullptr;
  // Scans that keep no position keep their plan.
  const bool plan_keepable = fresh != nullptr && !keepable &&
                             (kind == Kind::kStorageOrder || kind == Kind::kOtherIndex);

  bool found;
  TSDBRecordID id;
  MemBlock work(records.RecordSize, true);
  {
    ExpressionRestorer restore(conditions, first, second);
    conditions.ApplyToExpressions(first, second);
    for (int32_t i = 0; i < conditions.Count(); ++i)
      if (conditions[i].Expression != nullptr) conditions[i].Expression->SetRecordBuffer(work.data());
    Scan scan{table,  cursor,  conditions,  first,       second, from_edge,
              forward, bitmap, fill_bitmap, session_id, records, work.data()};
    if (keepable) scan.kept_state = &fresh->state;
    switch (kind) {
      case Kind::kFull: found = FullScan(scan, &id); break;
      case Kind::kStorageOrder: found = ScanIndexInStorageOrder(scan, &id); break;
      case Kind::kOrderIndex: found = ScanOrderIndex(scan, &id); break;
      default: found = ScanOtherIndex(scan, &id); break;
    }
  }
  if (found && record_id != nullptr) *record_id = id;
  if (bitmap != nullptr && fill_bitmap) bitmap->SetComplete(true);
  if (from_edge && bitmap != nullptr && bitmap->IsComplete() && cursor.HasDistinctFields() &&
      cursor.IndexID != -1)
    table.ClearDuplicateKeys(session_id, cursor.IndexID, *bitmap);

  // A complete bitmap answers the next move by itself.
  if (found && ((keepable && fresh->state) || plan_keepable) &&
      !(bitmap != nullptr && bitmap->IsComplete())) {
    fresh->session_id = session_id;
    fresh->forward = forward;
    fresh->found = id;
    fresh->first = first;
    fresh->second = second;
    if (plan_keepable)
      fresh->scan = kind == Kind::kStorageOrder ? KeptScan::kPlanInStorageOrder
                                                : KeptScan::kPlanOtherIndex;
    else
      fresh->scan = kind == Kind::kOrderIndex ? KeptScan::kOrderIndex
                                              : KeptScan::kSingleKeyInStorageOrder;
    fresh->work = std::move(work);
    TakeRestriction(cursor, *fresh);
    if (TakeMarks(table, records, IndexOf(table, conditions[first].IndexID), *fresh))
      cursor.KeptSearch = std::move(fresh);
  }
  return found;
}

}  // namespace sdb
