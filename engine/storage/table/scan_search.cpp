#include "engine/storage/table/scan_search.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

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
#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/scan_search_kept.h"
#include "engine/storage/table/scan_search_scan.h"
#include "engine/storage/table/sdb_index.h"

namespace sdb {

namespace {

using scan_search::AnswerFromList;
using scan_search::ContinueKeptSearch;
using scan_search::ExpressionRestorer;
using scan_search::FullScan;
using scan_search::IndexOf;
using scan_search::KeptPlanFilter;
using scan_search::KeptPlanHolds;
using scan_search::KeptScan;
using scan_search::KeptSearchHolds;
using scan_search::kListedRecordBytes;
using scan_search::ListFullScan;
using scan_search::RecordManagerOf;
using scan_search::RefillKeptPlan;
using scan_search::Scan;
using scan_search::ScanIndexInStorageOrder;
using scan_search::ScanOrderIndex;
using scan_search::ScanOtherIndex;
using scan_search::TakeKeptPlan;
using scan_search::TakeListMarks;
using scan_search::TakeMarks;
using scan_search::TakeRestriction;
using scan_search::TakeSpareListBytes;
using scan_search::TSDBKeptPlan;
using scan_search::TSDBKeptSearchState;
using scan_search::TSDBPassedMatches;

int Sign(int value) { return (value > 0) - (value < 0); }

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
    if (key_condition->IndexID == -1) SdbRaise(Err::kNoActiveIndex);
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

TSDBCombineOutcome CombinedOutcome(TSDBIndex& index, const TSDBScanSearchCondition& first,
                                   const TSDBScanSearchCondition& second) {
  if (first.KeyBuffer == nullptr || second.KeyBuffer == nullptr)
    return TSDBCombineOutcome::kBoth;
  const int32_t narrower = std::min(first.KeyFieldCount, second.KeyFieldCount);
  const int order = Sign(index.CompareRecordKeys(first.KeyBuffer, second.KeyBuffer, narrower));
  return CombineOutcome(first.Comparison, second.Comparison, order, first.KeyFieldCount,
                        second.KeyFieldCount);
}

TSDBCombineOutcome CombineConditions(TSDBIndex& index, TSDBScanSearchCondition& first,
                                     const TSDBScanSearchCondition& second) {
  const TSDBCombineOutcome outcome = CombinedOutcome(index, first, second);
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

namespace {

// The two conditions of a range, `first` its start in the scan's direction and `second` its end.
void PutPairInDirection(ISDBSearchTable& table, const TSDBScanSearchConditionArray& conditions,
                        bool forward, int32_t& first, int32_t& second) {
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

}  // namespace

void ChooseScan(ISDBSearchTable& table, int32_t session_id,
                TSDBScanSearchConditionArray& conditions, int32_t order_index_id,
                const TSDBRecordID* start_record_id, bool forward, TSDBFilterCallback callback,
                int32_t& first, int32_t& second, bool* by_shape) {
  first = -1;
  second = -1;
  if (by_shape != nullptr) *by_shape = false;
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
  if (first != -1 || (index_conditions == 1 && order_index_id != -1 &&
                      conditions[only].IndexID == order_index_id)) {
    if (first == -1) first = only;
    if (by_shape != nullptr) *by_shape = true;
    return;
  }
  // Both ends of one range of the order index (a LIKE prefix, a BETWEEN): the range is the
  // only candidate, and it reads no more than the single bound above, so it is taken without
  // weighing it (two descents) against a scan of the whole index.  The pair is put in the
  // scan's direction below.
  bool order_range = index_conditions == 2 && order_index_id != -1 && only == 1 &&
                     conditions[0].Expression == nullptr &&
                     conditions[0].IndexID == order_index_id &&
                     conditions[1].IndexID == order_index_id;
  if (order_range) {
    TSDBIndex& index = IndexOf(table, order_index_id);
    order_range = DirectionOf(index, conditions[0], conditions[1]) !=
                  DirectionOf(index, conditions[1], conditions[0]);
  }
  if (order_range) {
    first = 0;
    second = 1;
    PutPairInDirection(table, conditions, forward, first, second);
    // The pair's directions come from its comparisons alone.
    if (by_shape != nullptr) *by_shape = true;
    return;
  }
  // No candidate: a full scan whatever the costs.
  if (by_shape != nullptr) *by_shape = index_conditions == 0;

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

  if (first != -1 && second != -1) PutPairInDirection(table, conditions, forward, first, second);
}

// --- The search --------------------------------------------------------------------------------

namespace {

// The key search: the first entry in range of the key condition on the cursor's own index.
// The entry's path goes into the cursor's position cache: the cursor's next step in its index
// (a merge join's, from the key it sought) goes on from there without a descent to find it.
bool SearchByKey(ISDBSearchTable& table, TSDBCursor& cursor,
                 const TSDBScanSearchCondition* key_condition, bool forward, int32_t session_id,
                 int32_t stamp, TSDBRecordID* record_id) {
  TSDBIndex& index = IndexOf(table, key_condition->IndexID);
  const std::unique_ptr<TSDBIndexScanState> state = index.CreateScanState();
  TSDBRecordID id = cursor.RecordID;
  if (!index.ScanNext(session_id, true, forward, key_condition, nullptr, nullptr, id,
                      state.get()))
    return false;
  TSDBIndexPositionCache* cache =
      cursor.PositionCache ? cursor.PositionCache->AsPositionCache() : nullptr;
  if (cache != nullptr && state->CurrentPath)
    cache->Store(key_condition->IndexID, id, stamp, *state->CurrentPath, &index);
  if (record_id != nullptr) *record_id = id;
  return true;
}

// Plans a search into `conditions`: the cursor's conditions with `key_condition` and
// `expression` (both optional) collected, merged and weighed, and the scan chosen (`first`,
// `second`: its conditions, -1 none; from the cursor's record unless `from_edge`).  False when
// nothing can match.  `by_shape` (optional) is set when the plan rests only on which
// conditions there are (their indexes and comparisons), not on the table's contents, and on
// their keys only as far as the merge kept every index condition (two on one index kept both
// for their keys' order, which a kept plan checks again: RefillKeptPlan): the scan was chosen
// without costs (ChooseScan).
bool PlanSearch(ISDBSearchTable& table, TSDBCursor& cursor,
                TSDBScanSearchConditionArray& conditions,
                const TSDBScanSearchCondition* key_condition, ISDBExpression* expression,
                bool from_edge, bool forward, int32_t session_id, int32_t& first,
                int32_t& second, bool* by_shape = nullptr) {
  CollectConditions(cursor, conditions, key_condition, expression, forward);
  TSDBBaseIndexManager* indexes = table.GetIndexManager();
  if (indexes != nullptr) conditions.PrepareIndexes(indexes->IndexDefs, session_id);
  const int32_t planned = conditions.Count();
  if (!MergeConditions(table, conditions)) return false;
  const bool all_kept = conditions.Count() == planned;
  ChooseScan(table, session_id, conditions, cursor.IndexID,
             from_edge ? nullptr : &cursor.RecordID, forward, cursor.FilterCallback, first,
             second, by_shape);
  if (by_shape != nullptr) *by_shape = *by_shape && all_kept;
  conditions.RemoveUnusedConditions(first, second);
  if (first >= conditions.Count())
    SdbRaiseFmt(Err::kConditionNoInvalid, "Invalid condition number = %d, count = %d",
                {first, conditions.Count()});
  return true;
}

std::atomic<bool> listing_on{true};
std::atomic<int64_t> lists_made{0};
std::atomic<bool> full_listing_on{true};
std::atomic<int64_t> full_lists_made{0};
std::atomic<bool> full_passes_on{true};
std::atomic<int64_t> full_passes_made{0};

// The first forward move from the edge through the range of another index than the cursor's
// (planned: `first`, `second` in `fresh`'s conditions): every match is placed in the cursor's
// order once and kept in `fresh` with its record, and the first is the answer.  Each next move
// then answers the next match as read, where a bitmap of places would find each match's place
// in the cursor's index twice (building the bitmap, then moving from each record) and read
// every record again.  Empty where the matches' records would take too many bytes, or a record
// could not be read (the caller then searches as before).
// With `first` -1 (no condition on an index, the cursor ordered by one) the matches are those
// of a pass over the whole table in storage order (ListFullScan) instead: a walk along the
// cursor's index would read each record's page again wherever neighbours in the index lie on
// other pages, for every move.
std::optional<bool> ListOtherIndex(ISDBSearchTable& table, TSDBCursor& cursor,
                                   std::unique_ptr<TSDBKeptSearchState>& fresh, int32_t first,
                                   int32_t second, int32_t session_id,
                                   TSDBBaseRecordManager& records, TSDBRecordID* record_id,
                                   TSDBFoundRecord* found_record) {
  TSDBKeptSearchState& kept = *fresh;
  const bool whole_table = first == -1;  // a pass over every record (see above)
  const size_t record_size = static_cast<size_t>(std::max(records.RecordSize, 0));
  if (record_size == 0) return std::nullopt;
  kept.record_size = records.RecordSize;  // the list's stride, before the first answer
  TSDBScanSearchConditionArray& conditions = kept.conditions;
  MemBlock work(records.RecordSize, true);
  TakeSpareListBytes(kept.list.records);
  if (whole_table) {
    // Room for the most a full pass may keep, at once: grown step by step, the buffer would
    // end past the bound the thread keeps for the next list, and be given back to the system
    // and faulted in afresh at every run.
    const auto table_bytes = static_cast<uint64_t>(std::max<int64_t>(records.RecordCount(), 0)) *
                             static_cast<uint64_t>(record_size);
    kept.list.records.reserve(
        static_cast<size_t>(std::min<uint64_t>(table_bytes, kListedRecordBytes)));
  }
  TSDBIndex& order_index = IndexOf(table, cursor.IndexID);
  const uint64_t stretch = order_index.StableStretch();
  bool given_up;
  {
    ExpressionRestorer restore(conditions, first, second);
    conditions.ApplyToExpressions(first, second);
    for (int32_t i = 0; i < conditions.Count(); ++i)
      if (conditions[i].Expression != nullptr)
        conditions[i].Expression->SetRecordBuffer(work.data());
    Scan scan{table,
              cursor,
              conditions,
              first,
              second,
              /*from_edge=*/true,
              /*forward=*/true,
              nullptr,
              /*fill=*/true,
              session_id,
              records,
              work.data()};
    scan.keep = &kept.list;
    scan.visit_bytes_limit = kListedRecordBytes;
    if (whole_table)
      ListFullScan(scan);
    else
      ScanOtherIndex(scan, nullptr);
    given_up = scan.over_limit || scan.unreadable;
  }
  if (given_up) {
    kept.list = TSDBPassedMatches{};
    return std::nullopt;
  }
  (whole_table ? full_lists_made : lists_made).fetch_add(1, std::memory_order_relaxed);
  TSDBRecordID id;
  if (!AnswerFromList(kept, 0, id, found_record)) return false;
  if (record_id != nullptr) *record_id = id;
  kept.session_id = session_id;
  kept.forward = true;
  kept.found = id;
  kept.first = first;
  kept.second = second;
  kept.scan = KeptScan::kOtherIndexList;
  kept.work = std::move(work);
  TakeRestriction(cursor, kept);
  // A full pass's list rests on the table's records and the cursor's index alone.
  TSDBIndex& driving = whole_table ? order_index : IndexOf(table, conditions[first].IndexID);
  if (kept.list.ids.size() > 1 && TakeMarks(table, records, driving, kept) &&
      TakeListMarks(order_index, kept)) {
    // Read across two stretches, the list holds only while the epochs stand.
    if (kept.list_stretch != stretch) kept.list_stretch = 0;
    cursor.KeptSearch = std::move(fresh);
  }
  return true;
}

// Plans the search (the conditions collected, merged and weighed; the scan chosen) and runs
// it.  With `may_keep`, a scan that can be continued, or a plan that can be run again, is kept
// in the cursor for its next move.
bool SearchAfresh(ISDBSearchTable& table, TSDBCursor& cursor, ISDBExpression* expression,
                  const TSDBScanSearchCondition* key_condition, bool from_edge, bool forward,
                  TSDBRecordID* record_id, ISDBSearchBitmap* bitmap, bool fill_bitmap,
                  bool may_keep, int32_t session_id, TSDBBaseRecordManager& records,
                  TSDBFoundRecord* found_record) {
  auto fresh = may_keep ? std::make_unique<TSDBKeptSearchState>() : nullptr;
  TSDBScanSearchConditionArray own_conditions;
  TSDBScanSearchConditionArray& conditions = fresh ? fresh->conditions : own_conditions;
  int32_t first = -1, second = -1;
  if (!PlanSearch(table, cursor, conditions, key_condition, expression, from_edge, forward,
                  session_id, first, second)) {
    // Nothing can match: an empty bitmap holds every match there is.
    if (bitmap != nullptr && fill_bitmap) bitmap->SetComplete(true);
    return false;
  }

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
  if (kind == Kind::kOtherIndex && fresh != nullptr && from_edge && forward && !fill_bitmap &&
      listing_on.load(std::memory_order_relaxed)) {
    if (const std::optional<bool> listed = ListOtherIndex(
            table, cursor, fresh, first, second, session_id, records, record_id, found_record))
      return *listed;
  }
  if (kind == Kind::kFull && cursor.IndexID != -1 && fresh != nullptr && from_edge && forward &&
      !fill_bitmap && full_listing_on.load(std::memory_order_relaxed)) {
    if (const std::optional<bool> listed = ListOtherIndex(table, cursor, fresh, -1, -1, session_id,
                                                          records, record_id, found_record))
      return *listed;
  }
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
    if (found) scan.HandOver(found_record);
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

}  // namespace

void SetListedOtherIndexMoves(bool on) { listing_on.store(on, std::memory_order_relaxed); }

int64_t ListedOtherIndexMoves() { return lists_made.load(std::memory_order_relaxed); }

void SetListedFullScanMoves(bool on) { full_listing_on.store(on, std::memory_order_relaxed); }

int64_t ListedFullScanMoves() { return full_lists_made.load(std::memory_order_relaxed); }

void SetListedFullScanPasses(bool on) { full_passes_on.store(on, std::memory_order_relaxed); }

int64_t ListedFullScanPasses() { return full_passes_made.load(std::memory_order_relaxed); }

bool VisitSearchMatches(ISDBSearchTable& table, TSDBCursor& cursor,
                        const TSDBRecordVisitor& visit) {
  platform::CriticalSectionGuard lock(table.CriticalSection());
  if (cursor.HasDistinctFields()) return false;
  cursor.DropKeptSearch();  // any search but a move's continuation replaces it
  TSDBBaseRecordManager& records = RecordManagerOf(table);
  if (records.RecordCount() <= 0) return true;
  const int32_t session_id = SessionIDOf(&cursor);

  // A statement run again searches with the same filter expression: its plan, kept with the
  // expression, serves again with the keys refilled while it holds (KeptPlanHolds).  The plan
  // is out of its slot while it serves, and goes back only when the pass ends normally.
  ISDBExpression* filter = KeptPlanFilter(cursor);
  std::unique_ptr<ISDBKeptSearch>* slot = filter != nullptr ? filter->KeptPlanSlot() : nullptr;
  std::unique_ptr<TSDBKeptPlan> plan;
  if (slot != nullptr && *slot) {
    plan.reset(static_cast<TSDBKeptPlan*>(slot->release()));
    if (!KeptPlanHolds(*plan, table, cursor, *filter, session_id, records)) plan.reset();
  }
  TSDBScanSearchConditionArray own_conditions;
  int32_t first = -1, second = -1;
  if (plan && !RefillKeptPlan(*plan, table, *filter)) plan.reset();
  if (plan) {
    first = plan->first;
    second = plan->second;
  } else {
    if (slot != nullptr) {
      plan = std::make_unique<TSDBKeptPlan>();
      if (!filter->ScanValueShape(plan->shape)) plan.reset();
    }
    TSDBScanSearchConditionArray& conditions = plan ? plan->conditions : own_conditions;
    bool by_shape = false;
    if (!PlanSearch(table, cursor, conditions, nullptr, nullptr, /*from_edge=*/true,
                    /*forward=*/true, session_id, first, second, &by_shape))
      return true;  // nothing can match
    if (plan && by_shape) {
      TakeKeptPlan(*plan, table, cursor, session_id, records, first, second);
    } else if (plan) {
      own_conditions.Items = std::move(plan->conditions.Items);  // planned, not to be kept
      plan.reset();
    }
  }
  TSDBScanSearchConditionArray& conditions = plan ? plan->conditions : own_conditions;
  const bool other_index = first != -1 && cursor.IndexID != -1 &&
                           conditions[first].IndexID != cursor.IndexID;

  MemBlock own_work;
  if (plan)
    std::memset(plan->work.data(), 0, static_cast<size_t>(records.RecordSize));
  else
    own_work = MemBlock(records.RecordSize, true);
  uint8_t* work = plan ? plan->work.data() : own_work.data();
  bool unreadable;
  {
    ExpressionRestorer restore(conditions, first, second);
    conditions.ApplyToExpressions(first, second);
    for (int32_t i = 0; i < conditions.Count(); ++i)
      if (conditions[i].Expression != nullptr) conditions[i].Expression->SetRecordBuffer(work);
    Scan scan{table,         cursor, conditions, first,      second,  /*from_edge=*/true,
              /*forward=*/true, nullptr, /*fill=*/true, session_id, records, work};
    scan.visit = &visit;
    // Ordered by an index with only a filter to test (no range of any index to walk): a walk
    // along the cursor's index would cover the whole table and come back to a page for every
    // record apart from its neighbours in that order.  One pass in storage order keeps the
    // matches, placed in the cursor's order, and hands them over in it; where they would take
    // too many bytes, the pass gives up early and the walk runs instead.
    bool listed = false;
    if (first == -1 && cursor.IndexID != -1 &&
        (conditions.Count() > 0 || cursor.FilterCallback != nullptr) &&
        full_passes_on.load(std::memory_order_relaxed)) {
      scan.visit_bytes_limit = kListedRecordBytes;
      ListFullScan(scan);
      listed = !scan.over_limit;
      if (listed && !scan.unreadable) full_passes_made.fetch_add(1, std::memory_order_relaxed);
      scan.over_limit = false;
      scan.visit_bytes_limit = SIZE_MAX;
    }
    if (listed) {
      // Handed over above.
    } else if (first == -1) {
      FullScan(scan, nullptr);
    } else if (cursor.IndexID == -1) {
      ScanIndexInStorageOrder(scan, nullptr);
    } else if (other_index) {
      ScanOtherIndex(scan, nullptr);
    } else {
      ScanOrderIndex(scan, nullptr);
    }
    unreadable = scan.unreadable;
  }
  if (plan) *slot = std::move(plan);
  return !unreadable;
}

bool SearchTable(ISDBSearchTable& table, TSDBCursor& cursor, ISDBExpression* expression,
                 const TSDBScanSearchCondition* key_condition, bool from_edge, bool forward,
                 TSDBRecordID* record_id, ISDBSearchBitmap* bitmap, bool fill_bitmap,
                 TSDBFoundRecord* found_record) {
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
      key_condition->IndexID == cursor.IndexID && !cursor.IsRestricted())
    return SearchByKey(table, cursor, key_condition, forward, session_id, records.Stamp(),
                       record_id);

  // A cursor's move (no expression or key of the caller's, no bitmap to fill) keeps its search:
  // the next move in the same direction from the record found continues the kept scan where
  // it stopped, without planning again or descending from the index's root, for as long as
  // nothing it depends on has changed (KeptSearchHolds).  Everything else searches afresh.
  const bool may_keep = cursor.KeepSearches && expression == nullptr &&
                        key_condition == nullptr && !fill_bitmap && !cursor.HasDistinctFields();
  if (may_keep && !from_edge && last_kept != nullptr) {
    auto& kept = static_cast<TSDBKeptSearchState&>(*last_kept);
    if (KeptSearchHolds(kept, table, cursor, session_id, forward, records))
      return ContinueKeptSearch(std::move(last_kept), table, cursor, forward, bitmap, session_id,
                                records, record_id, found_record);
  }
  last_kept.reset();
  return SearchAfresh(table, cursor, expression, key_condition, from_edge, forward, record_id,
                      bitmap, fill_bitmap, may_keep, session_id, records, found_record);
}

}  // namespace sdb
