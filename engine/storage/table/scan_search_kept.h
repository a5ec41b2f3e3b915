// What a cursor's move keeps of its search for the next move (TSDBCursor::KeptSearch), when
// that search may be continued, and the continuing (SearchTable, scan_search.h, says when).
// Everything here runs under the table's lock, called from the search only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/core/memory_manager.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/record_id.h"
#include "engine/storage/table/scan_condition.h"
#include "engine/storage/table/scan_search.h"
#include "engine/storage/table/scan_search_scan.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb {

class TSDBIndex;

namespace scan_search {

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
  // Every match of another index's range, or of a pass over the whole table where no
  // condition is on an index (`first` -1), placed in the cursor's order once at the first
  // forward move from the edge and held with its record as read: each next move answers the
  // next one, handing its record over.
  kOtherIndexList,
};

// A move's search as the cursor keeps it (TSDBCursor::KeptSearch): the prepared conditions,
// the chosen scan with its index state standing on the record the move found, and everything
// that must be as it was for a search from that record to give what the kept scan's next step
// gives: the same table, session, direction and record, what restricts the cursor, and the
// table's records and the driving index unchanged (change stamp, count, the index object and
// its change marks).
class TSDBKeptSearchState final : public ISDBKeptSearch {
 public:
  TSDBKeptSearchState() = default;
  // Leaves its list's buffer of records to the thread's next list (TakeSpareListBytes).
  ~TSDBKeptSearchState() override;
  TSDBKeptSearchState(const TSDBKeptSearchState&) = delete;
  TSDBKeptSearchState& operator=(const TSDBKeptSearchState&) = delete;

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

  // KeptScan::kOtherIndexList: the matches in the cursor's order with their records (each
  // record_size bytes), the place of the one answered last, and the
  // cursor's own index with its change marks then (the order the list was placed in).
  TSDBPassedMatches list;
  size_t list_at = 0;
  TSDBIndex* order_index = nullptr;
  uint64_t order_serial = 0, order_version = 0, order_epoch = 0;
  // The stable stretch the list was read in (0: none): while it goes on, pages read again
  // meanwhile (which may move the epochs) cannot have changed what the list holds.
  uint64_t list_stretch = 0;
};

// The most bytes of records a cursor's move keeps in a list of another index's matches: a
// range with more matches is answered through the cursor's bitmap of places instead.
inline constexpr size_t kListedRecordBytes = size_t{16} << 20;
// Gives `bytes` (empty) the buffer the thread's last list left, when that one is larger: a
// buffer made afresh for every run would be new pages of memory every run.
void TakeSpareListBytes(std::vector<uint8_t>& bytes);

// The table's side of the marks: false when the index keeps none.
bool TakeMarks(ISDBSearchTable& table, TSDBBaseRecordManager& records, TSDBIndex& index,
               TSDBKeptSearchState& kept);
// What restricts the cursor, as the kept search must find it again.
void TakeRestriction(const TSDBCursor& cursor, TSDBKeptSearchState& kept);
// Whether a search for the next record from the cursor's in the direction may continue `kept`.
bool KeptSearchHolds(const TSDBKeptSearchState& kept, ISDBSearchTable& table,
                     const TSDBCursor& cursor, int32_t session_id, bool forward,
                     TSDBBaseRecordManager& records);
// KeptScan::kOtherIndexList: takes the cursor's index `order_index` and its change marks
// (false when it keeps none: the list is not kept); answers the list's match `at` (false past
// its end), its record copied into `found_record`'s buffer when there is one.
bool TakeListMarks(TSDBIndex& order_index, TSDBKeptSearchState& kept);
bool AnswerFromList(TSDBKeptSearchState& kept, size_t at, TSDBRecordID& id,
                    TSDBFoundRecord* found_record);
// Continues the kept search `last_kept` (a TSDBKeptSearchState that KeptSearchHolds) from the
// cursor's record: found, `*record_id` (when given) is set and the search is kept again in the
// cursor while the index keeps its marks.
bool ContinueKeptSearch(std::unique_ptr<ISDBKeptSearch> last_kept, ISDBSearchTable& table,
                        TSDBCursor& cursor, bool forward, ISDBSearchBitmap* bitmap,
                        int32_t session_id, TSDBBaseRecordManager& records,
                        TSDBRecordID* record_id, TSDBFoundRecord* found_record = nullptr);

// A pass over every match (VisitSearchMatches) keeps its plan with the cursor's one filter
// expression (ISDBExpression::KeptPlanSlot) when the plan rests only on which conditions that
// expression offers (PlanSearch's by_shape): the prepared conditions and the chosen scan.  The
// next pass with the same expression reuses them with the keys written again from the
// expression's current values, as long as everything else the plan rests on is as it was: the
// same table, index and field definitions (their generations), session, cursor layout and
// order index, and an expression offering the same conditions (ScanValueShape).  The scan
// itself runs afresh each time, as do its checks of the table's records.
class TSDBKeptPlan final : public ISDBKeptSearch {
 public:
  // What the plan rests on besides its expression, taken when it is kept and compared whole.
  struct Grounds {
    const ISDBSearchTable* table = nullptr;
    const TSDBCursor* cursor = nullptr;
    int32_t session_id = 0;
    int32_t order_index_id = -1;
    uint64_t index_defs = 0, field_defs = 0, cursor_fields = 0;  // generations
    int32_t record_size = 0, cursor_record_size = 0, cursor_buffer_size = 0;
    bool operator==(const Grounds&) const = default;
  };
  Grounds grounds;
  std::vector<uintptr_t> shape;
  std::vector<uintptr_t> current_shape;  // the check's own, kept to spare its allocation

  TSDBScanSearchConditionArray conditions;
  int32_t first = -1, second = -1;
  MemBlock work;  // the record buffer the expression condition reads

  // The keys of the index conditions when their order was last found to keep both of two
  // conditions on one index (RefillKeptPlan), with the engine locale's generation then: the
  // same bytes compared the same way give the same order, which is not compared again.
  std::vector<uint8_t> ordered_keys, current_keys;
  uint64_t ordered_locale = 0;
  bool keys_ordered = false;
};

// The cursor's one restriction when it is a single filter expression (no callback, range,
// distinct fields, or second filter) on a cursor that keeps searches; else null.
ISDBExpression* KeptPlanFilter(const TSDBCursor& cursor);
// Completes a fresh plan (its shape and conditions already in place) for keeping.
void TakeKeptPlan(TSDBKeptPlan& plan, ISDBSearchTable& table, const TSDBCursor& cursor,
                  int32_t session_id, const TSDBBaseRecordManager& records, int32_t first,
                  int32_t second);
// Whether `plan`, kept with `filter`, is the plan a fresh planning would make now but for
// its keys.
bool KeptPlanHolds(TSDBKeptPlan& plan, ISDBSearchTable& table, const TSDBCursor& cursor,
                   ISDBExpression& filter, int32_t session_id,
                   const TSDBBaseRecordManager& records);
// Writes every index condition's key again from `filter`'s current values.  False when the
// new keys would be merged otherwise than the planned ones (two conditions on one index that
// were kept both no longer would be): the plan is then not the one a fresh planning makes.
bool RefillKeptPlan(TSDBKeptPlan& plan, ISDBSearchTable& table, ISDBExpression& filter);

}  // namespace scan_search

}  // namespace sdb
