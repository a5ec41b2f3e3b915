/*
 * Lets a cursor's next move resume the scan or match list its last move left behind, and lets a
 * prepared plan run again with new filter values. TakeRestriction, TakeMarks and TakeListMarks
 * record what a kept search rests on; KeptSearchHolds compares that with the present, and
 * ContinueKeptSearch, valid only after it agreed, finds the next record and puts the state back in
 * the cursor. A kept plan follows a second path: KeptPlanFilter picks the one filter it may serve,
 * TakeKeptPlan notes its grounds, KeptPlanHolds checks them, and RefillKeptPlan writes new keys
 * into its conditions. A refusal at any check means planning afresh.
 */
#include "engine/storage/table/scan_search_kept.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/platform/collation.h"
#include "engine/storage/table/base_field_manager.h"
#include "engine/storage/table/base_index_manager.h"
#include "engine/storage/table/scan_search.h"
#include "engine/storage/table/scan_search_scan.h"
#include "engine/storage/table/sdb_index.h"

namespace sdb {

namespace scan_search {

namespace {

// Copies the key's contents, because a range buffer can be rewritten in place while its address
// stays the same. A null key gives an empty vector.
std::vector<uint8_t> RangeKeyBytes(const uint8_t* key, int32_t size) {
  if (key == nullptr || size <= 0) return {};
  return std::vector<uint8_t>(key, key + size);
}

// An empty copy stands for a null key. A key that is present but was taken with a size of zero or
// less also left an empty copy, and the size test then refuses it, so such a range is never taken
// as unchanged.
bool SameRangeKey(const uint8_t* key, const std::vector<uint8_t>& kept, int32_t size) {
  if (key == nullptr) return kept.empty();
  return size > 0 && kept.size() == static_cast<size_t>(size) &&
         std::memcmp(key, kept.data(), kept.size()) == 0;
}

// One spare buffer for each thread, so taking it and giving it back need no lock.
std::vector<uint8_t>& SpareListBytes() {
  thread_local std::vector<uint8_t> spare;
  return spare;
}

}  // namespace

// Swaps only when the spare is the larger, so the caller ends up with the bigger allocation and
// its smaller one becomes the spare. Clearing drops the contents but keeps the capacity.
void TakeSpareListBytes(std::vector<uint8_t>& bytes) {
  std::vector<uint8_t>& spare = SpareListBytes();
  if (spare.capacity() > bytes.capacity()) spare.swap(bytes);
  bytes.clear();
}

// Gives the list's record buffer to the thread for the next list, when it beats the present spare
// and stays within kListedRecordBytes, which bounds what an idle thread holds on to. With a spare
// of 50 KB, a buffer of 200 KB within the bound takes its place, and the 50 KB are freed with this
// state.
TSDBKeptSearchState::~TSDBKeptSearchState() {
  std::vector<uint8_t>& bytes = list.records;
  std::vector<uint8_t>& spare = SpareListBytes();
  if (bytes.capacity() <= kListedRecordBytes && bytes.capacity() > spare.capacity()) {
    bytes.clear();
    spare.swap(bytes);
  }
}

// The table's side of the marks: false when the index keeps none.
bool TakeMarks(ISDBSearchTable& table, TSDBBaseRecordManager& records, TSDBIndex& index,
               TSDBKeptSearchState& kept) {
  // The marks go straight into `kept`, so after a false answer the state is only partly updated
  // and must not be kept.
  if (!index.GetChangeMarks(kept.index_version, kept.index_epoch)) return false;
  kept.stamp = records.Stamp();
  kept.record_count = records.RecordCount();
  kept.record_size = records.RecordSize;
  kept.index = &index;
  // An address can be used again once an index object is freed, so the serial is kept beside the
  // pointer.
  kept.index_serial = index.Serial;
  kept.table = &table;
  return true;
}

// Expressions and callback are remembered by address, the range keys by address and contents. A
// change inside the same expression object therefore goes unnoticed by the later comparison and
// has to drop the kept search itself.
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
  const bool listed = kept.scan == KeptScan::kOtherIndexList;
  // These three scans go on from a remembered place, so the cursor must still stand on the record
  // found last. The list needs no scan state, only its index into the matches. The other scans
  // look up their place from the cursor's record, so they make no such demand.
  const bool position_kept = listed || kept.scan == KeptScan::kOrderIndex ||
                             kept.scan == KeptScan::kSingleKeyInStorageOrder;
  if (kept.table != &table || kept.session_id != session_id || kept.forward != forward ||
      cursor.BOF || cursor.EOF_ ||
      (position_kept && (!(cursor.RecordID == kept.found) || (!listed && !kept.state))))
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
  if (indexes == nullptr) return false;
  // A list of a full pass (no condition on an index) rests on the cursor's index.
  const bool full_list = listed && kept.first == -1;
  // Guards the access to `conditions` in the next statement; a full list has no driving condition
  // to look up.
  if (!full_list && (kept.first < 0 || kept.first >= kept.conditions.Count())) return false;
  const TSDBIndex* index =
      indexes->FindIndexObject(full_list ? cursor.IndexID : kept.conditions[kept.first].IndexID);
  // The serial is read from the object just looked up, never through the kept pointer, which may
  // no longer point to a live index.
  if (index == nullptr || index != kept.index || index->Serial != kept.index_serial) return false;
  uint64_t version = 0, epoch = 0;
  // A list read inside a stable stretch that still goes on holds however the epoch moved.
  const bool same_stretch =
      listed && kept.list_stretch != 0 && index->StableStretch() == kept.list_stretch;
  // The version must match in every case; only the epoch may differ, and only for a list within
  // its stretch. A `list_stretch` of 0 means the list was not read inside one.
  if (!index->GetChangeMarks(version, epoch) || version != kept.index_version ||
      (epoch != kept.index_epoch && !same_stretch))
    return false;
  if (!listed) return true;
  // The list holds the order of the cursor's index and the records as they were read.
  const TSDBIndex* order = indexes->FindIndexObject(cursor.IndexID);
  // `version` and `epoch` are reused here: GetChangeMarks overwrites them with the order index's
  // marks before the comparisons to its right run. The last test makes sure each id has its record
  // offset, since AnswerFromList reads both arrays at the same position.
  return order != nullptr && order == kept.order_index && order->Serial == kept.order_serial &&
         order->GetChangeMarks(version, epoch) && version == kept.order_version &&
         (epoch == kept.order_epoch || same_stretch) && kept.list_at < kept.list.ids.size() &&
         kept.list.at.size() == kept.list.ids.size();
}

// Complements TakeMarks, which covers the driving index: a list also depends on the index that
// gave its matches their order.
bool TakeListMarks(TSDBIndex& order_index, TSDBKeptSearchState& kept) {
  if (!order_index.GetChangeMarks(kept.order_version, kept.order_epoch)) return false;
  kept.list_stretch = order_index.StableStretch();
  kept.order_index = &order_index;
  kept.order_serial = order_index.Serial;
  return true;
}

bool AnswerFromList(TSDBKeptSearchState& kept, size_t at, TSDBRecordID& id,
                    TSDBFoundRecord* found_record) {
  // Past the last match there is no further record, which ends the move without a new search.
  if (at >= kept.list.ids.size()) return false;
  kept.list_at = at;
  id = kept.list.ids[at];
  // A negative size would become a huge number when cast to size_t, so it is raised to 0 first.
  const size_t size = static_cast<size_t>(std::max(kept.record_size, 0));
  // The list may hold ids whose records were not stored. With records of 100 bytes, an offset of
  // 200 and 250 bytes stored, 300 exceeds 250, nothing is copied, `read` stays unset and the
  // caller reads the record itself.
  if (found_record != nullptr && found_record->buffer != nullptr &&
      kept.list.at[at] + size <= kept.list.records.size()) {
    std::memcpy(found_record->buffer, kept.list.records.data() + kept.list.at[at], size);
    found_record->read = true;
  }
  return true;
}

// Takes ownership of the kept search and returns it to the cursor only after a match; on every
// other way out, an exception included, it is freed and the next move plans afresh. The cast is
// unchecked, so the caller must pass a TSDBKeptSearchState that KeptSearchHolds has accepted.
bool ContinueKeptSearch(std::unique_ptr<ISDBKeptSearch> last_kept, ISDBSearchTable& table,
                        TSDBCursor& cursor, bool forward, ISDBSearchBitmap* bitmap,
                        int32_t session_id, TSDBBaseRecordManager& records,
                        TSDBRecordID* record_id, TSDBFoundRecord* found_record) {
  auto& kept = static_cast<TSDBKeptSearchState&>(*last_kept);
  TSDBRecordID id;
  bool found;
  if (kept.scan == KeptScan::kOtherIndexList) {
    found = AnswerFromList(kept, kept.list_at + 1, id, found_record);
  } else {
    // Declared before the conditions are applied, so the expressions get their tests back at the
    // end of this block even when the scan raises, and before the state returns to the cursor.
    ExpressionRestorer restore(kept.conditions, kept.first, kept.second);
    kept.conditions.ApplyToExpressions(kept.first, kept.second);
    // Other work between two moves may have pointed the expressions at another buffer, while the
    // scan tests each candidate in `kept.work`.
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
      // Only the plan is reused here: without `kept_state` the scan finds its place again from the
      // cursor's record.
      case KeptScan::kPlanInStorageOrder:
        found = ScanIndexInStorageOrder(scan, &id);
        break;
      default:
        found = ScanOtherIndex(scan, &id);
        break;
    }
    if (found) scan.HandOver(found_record);
  }
  if (!found) return false;
  if (record_id != nullptr) *record_id = id;
  kept.found = id;
  // The marks are taken again after the scan, since pages it read may have moved them and the next
  // move would then refuse a search that is still good. `kept` stays valid through the move, which
  // transfers only the pointer.
  if (TakeMarks(table, records, *kept.index, kept)) cursor.KeptSearch = std::move(last_kept);
  return true;
}

ISDBExpression* KeptPlanFilter(const TSDBCursor& cursor) {
  if (!cursor.KeepSearches || cursor.FilterCallback != nullptr || cursor.HasRange() ||
      cursor.HasDistinctFields())
    return nullptr;
  ISDBExpression* own = cursor.FilterExpression.get();
  ISDBExpression* extra = cursor.ExtraFilterExpression;
  // True when both filters are missing or both are present. A plan is refilled from a single
  // expression, so exactly one must be set.
  if ((own == nullptr) == (extra == nullptr)) return nullptr;
  return own != nullptr ? own : extra;
}

namespace {

uint64_t GenerationOf(const TSDBMetaObjectDefs* defs) {
  return defs != nullptr ? defs->Generation() : 0;
}

uint64_t FieldDefsGeneration(ISDBSearchTable& table) {
  TSDBBaseFieldManager* fields = table.GetFieldManager();
  return fields != nullptr ? fields->FieldDefs.Generation() : 0;
}

// Both TakeKeptPlan and KeptPlanHolds build their grounds here, so anything further that a plan
// comes to depend on must be added in this one place to be both recorded and compared.
TSDBKeptPlan::Grounds GroundsOf(ISDBSearchTable& table, const TSDBCursor& cursor,
                                int32_t session_id, const TSDBBaseRecordManager& records) {
  TSDBBaseIndexManager* indexes = table.GetIndexManager();
  TSDBKeptPlan::Grounds grounds;
  grounds.table = &table;
  grounds.cursor = &cursor;
  grounds.session_id = session_id;
  grounds.order_index_id = cursor.IndexID;
  grounds.index_defs = indexes != nullptr ? indexes->IndexDefs.Generation() : 0;
  grounds.field_defs = FieldDefsGeneration(table);
  grounds.cursor_fields = GenerationOf(cursor.TableFieldDefs.get());
  grounds.record_size = records.RecordSize;
  grounds.cursor_record_size = cursor.RecordSize;
  grounds.cursor_buffer_size = cursor.RecordBufferSize;
  return grounds;
}

}  // namespace

// Sets the grounds, the chosen conditions and the work buffer, but leaves `conditions`, `shape`
// and the remembered key order as they are.
void TakeKeptPlan(TSDBKeptPlan& plan, ISDBSearchTable& table, const TSDBCursor& cursor,
                  int32_t session_id, const TSDBBaseRecordManager& records, int32_t first,
                  int32_t second) {
  plan.grounds = GroundsOf(table, cursor, session_id, records);
  plan.first = first;
  plan.second = second;
  plan.work = MemBlock(records.RecordSize, true);
}

// The filter's values may differ from those planned with, but their shape may not, because the
// choice of conditions is reused as it stands. A filter that cannot state its shape is refused.
bool KeptPlanHolds(TSDBKeptPlan& plan, ISDBSearchTable& table, const TSDBCursor& cursor,
                   ISDBExpression& filter, int32_t session_id,
                   const TSDBBaseRecordManager& records) {
  if (table.GetIndexManager() == nullptr ||
      plan.grounds != GroundsOf(table, cursor, session_id, records))
    return false;
  return filter.ScanValueShape(plan.current_shape) && plan.current_shape == plan.shape;
}

// Call it only after KeptPlanHolds agreed. On false some keys may already be overwritten, so the
// plan must not be run with them.
bool RefillKeptPlan(TSDBKeptPlan& plan, ISDBSearchTable& table, ISDBExpression& filter) {
  TSDBBaseIndexManager* indexes = table.GetIndexManager();
  if (indexes == nullptr) return false;
  TSDBScanSearchConditionArray& conditions = plan.conditions;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    TSDBScanSearchCondition& condition = conditions[i];
    // Expression conditions have no key to write, and a condition without key nodes keeps the key
    // it has.
    if (condition.Expression != nullptr || condition.KeyNodes.empty()) continue;
    const auto* def =
        static_cast<const TSDBIndexDef*>(indexes->IndexDefs.GetDefByObjectID(condition.IndexID));
    if (def == nullptr) return false;
    // As the push-down's new record buffer: every byte zero but the key columns written.
    if (condition.KeyBuffer != nullptr)
      std::memset(condition.KeyBuffer, 0, static_cast<size_t>(condition.KeyBufferSize));
    condition.KeyFieldCount = 0;
    filter.RefillScanKey(condition, *def);
  }
  // The merge kept both of two conditions on one index for the order of their keys then (a
  // LIKE prefix's two ends, a lower and an upper bound): the new keys must keep both again,
  // else a fresh planning combines them or finds that nothing can match.
  bool paired = false;
  // Looks for two index conditions on the same index. Without such a pair there is no order of
  // keys to confirm, and the refilled plan is ready.
  for (int32_t i = 0; i < conditions.Count() && !paired; ++i) {
    const TSDBScanSearchCondition& a = conditions[i];
    if (a.Expression != nullptr) continue;
    for (int32_t j = i + 1; j < conditions.Count() && !paired; ++j) {
      const TSDBScanSearchCondition& b = conditions[j];
      paired = b.Expression == nullptr && b.IndexID == a.IndexID;
    }
  }
  if (!paired) return true;
  // A run again with the same values writes the same keys: their order, found with the same
  // index definitions (the plan's grounds) and locale, is the one found before.
  std::vector<uint8_t>& keys = plan.current_keys;
  // Flattens the index conditions into one byte string for a single comparison: the column count,
  // a byte telling whether a key exists, then the key. A 9-byte key adds its count, a 1 and nine
  // bytes; a condition without a key adds its count and a 0.
  keys.clear();
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TSDBScanSearchCondition& condition = conditions[i];
    if (condition.Expression != nullptr) continue;
    const auto* count = reinterpret_cast<const uint8_t*>(&condition.KeyFieldCount);
    keys.insert(keys.end(), count, count + sizeof condition.KeyFieldCount);
    const bool has_key = condition.KeyBuffer != nullptr && condition.KeyBufferSize > 0;
    keys.push_back(has_key ? 1 : 0);
    if (has_key)
      keys.insert(keys.end(), condition.KeyBuffer, condition.KeyBuffer + condition.KeyBufferSize);
  }
  // Text keys with the same bytes can sort differently under another locale, so the remembered
  // order counts only for the generation it was found in.
  const uint64_t locale = platform::EngineLocaleGeneration();
  if (plan.keys_ordered && plan.ordered_locale == locale && plan.ordered_keys == keys)
    return true;
  // Cleared before the comparisons, so a refusal or an exception among them leaves no order marked
  // as confirmed.
  plan.keys_ordered = false;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TSDBScanSearchCondition& a = conditions[i];
    if (a.Expression != nullptr) continue;
    for (int32_t j = i + 1; j < conditions.Count(); ++j) {
      const TSDBScanSearchCondition& b = conditions[j];
      if (b.Expression != nullptr || b.IndexID != a.IndexID) continue;
      // If a range of at least 10 and at most 20 is refilled as at least 20 and at most 10, no
      // record satisfies both; the outcome is then not kBoth and the plan is refused.
      if (CombinedOutcome(IndexOf(table, a.IndexID), a, b) != TSDBCombineOutcome::kBoth)
        return false;
    }
  }
  // The swap leaves the older bytes in `current_keys`, which the next refill clears before use.
  plan.ordered_keys.swap(keys);
  plan.ordered_locale = locale;
  plan.keys_ordered = true;
  return true;
}

}  // namespace scan_search

bool ContinuesKeptIndexScan(const TSDBCursor& cursor, bool forward) {
  using scan_search::KeptScan;
  using scan_search::TSDBKeptSearchState;
  // The cast gives null both for a cursor that keeps nothing and for a kept search of another
  // type. Nothing is compared with the table here, so true is only a hint, and a single-key lookup
  // in storage order answers false although it too can be continued.
  const auto* kept = dynamic_cast<const TSDBKeptSearchState*>(cursor.KeptSearch.get());
  return kept != nullptr &&
         (kept->scan == KeptScan::kOrderIndex || kept->scan == KeptScan::kOtherIndexList) &&
         kept->forward == forward && kept->order_index_id == cursor.IndexID &&
         kept->found == cursor.RecordID;
}

}  // namespace sdb
