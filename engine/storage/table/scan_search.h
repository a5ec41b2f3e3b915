// The search of a table: every restricted read (a filtered, ranged or distinct cursor moving,
// LocateRecord, FindKey, building a cursor's record bitmap) turns what restricts the cursor
// into scan conditions, derives index conditions from its expressions, merges the conditions
// on each index into single ranges, weighs each candidate index range against a full scan in
// pages read, and runs one of four scans.  It answers the next matching record in the cursor's
// order (its index, or storage order), or fills the record bitmap with all of them.
//
// The table data implements ISDBSearchTable and its TSDBTableData::Search calls SearchTable;
// the record bitmap implements ISDBSearchBitmap.  Everything here runs under the table's lock
// (the database object's re-entrant lock; SearchTable takes it itself).  Condition arrays,
// scan states, key paths and work buffers live for one search (or, kept, until the cursor's
// next search) and are freed on every path; expressions changed while an index drives a scan are always given their tests back.
//
// A cursor's move (a search without an expression or key of the caller's and without a bitmap
// to fill, on a cursor without distinct fields) keeps what it prepared in the cursor
// (TSDBCursor::KeptSearch): the condition array, the chosen scan and the index position of the
// record found.  The next move in the same direction from that record continues the scan from
// there instead of planning again and descending from the root, when the scan is along the
// cursor's own index or a forward single-key lookup in storage order.  It does so only while
// the search would give the same answer afresh: the same table, session and record, the same
// filters, callback, range (its keys' contents included) and order index, the table's change
// stamp and record count as they were, and the driving index the same object with its change
// marks unmoved (TSDBIndex::GetChangeMarks: a change through it, another session's commit or
// cancel, pages read again).  Any other search on the cursor drops what was kept, as does
// every change of the cursor's restriction (TSDBCursor::DropKeptSearch).
//
// Errors (ESDBException): Err::kConditionNoInvalid; Err::kScanNoRecordPath,
// kScanRecordUnreadable, kSearchItemMissing, kScanRecordIDChanged, kScanNoCandidatePath (a record
// without its place in the order index); Err::kNoActiveIndex; Err::kIndexNotFound (an index id
// without definition); Err::kScanConditionInvalid from the condition array.
// Not finding a record is a result, never an error.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/platform/critical_section.h"
#include "engine/storage/table/record_id.h"
#include "engine/storage/table/scan_condition.h"
#include "engine/storage/table/sdb_cursor.h"

namespace sdb {

class TSDBBaseFieldManager;
class TSDBBaseIndexManager;
class TSDBBaseRecordManager;
class TSDBIndex;
class TSDBKeyPath;

// What the search needs of a cursor's record bitmap (one bit per visible record, by record
// number, or by index position when ByPosition).
class ISDBSearchBitmap : public ISDBRecordBitmap {
 public:
  virtual bool IsComplete() const = 0;
  virtual void SetComplete(bool complete) = 0;
  virtual bool IsByPosition() const = 0;
  // The table's records changed since the bitmap was last reset for a build.
  virtual bool IsStale() const = 0;
  // The array's size in bits (record numbers 0..n-1).
  virtual void SetSize(int64_t n) = 0;
  // Every bit of the current size set.
  virtual void SetAll() = 0;
  virtual void Include(const TSDBRecordID& record_id) = 0;
  virtual void IncludeByPath(int32_t index_id, const TSDBKeyPath* path) = 0;
  // The next set bit after (forward) or before the record's, or the first / last one when
  // `first`; false when there is none.
  virtual bool FindNext(bool first, bool forward, const TSDBRecordID& from,
                        TSDBRecordID& found) = 0;
  // The same by key paths of index `index_id` (`from` ignored when `first`).
  virtual bool FindNextByPath(bool first, bool forward, const TSDBKeyPath* from,
                              TSDBKeyPath* found, int32_t index_id) = 0;
};

// What the search needs of the table it runs on.
class ISDBSearchTable {
 public:
  virtual ~ISDBSearchTable() = default;

  virtual TSDBBaseRecordManager* GetRecordManager() = 0;
  virtual TSDBBaseFieldManager* GetFieldManager() = 0;
  virtual TSDBBaseIndexManager* GetIndexManager() = 0;
  // The database object's re-entrant lock; the search holds it with
  // platform::CriticalSectionGuard.
  virtual platform::CriticalSection& CriticalSection() = 0;
  // Page size of the table's page manager (0 when it has none): the unit of the costs.
  virtual int32_t GetSearchPageSize() = 0;
  // True for a table of the disk engine (its record numbers are not dense enough for the
  // shortcut that sets every bit of a bitmap).
  virtual bool IsDiskTable() const = 0;
  // TSDBTableData::GetRecordNoBound: every record number lies below it.  When it equals the
  // record count, every number below it names a live record.
  virtual int64_t GetRecordNoBound(int32_t session_id) = 0;
  // TSDBTableData::ReadRecord: storage order, or index order for an index id and a move.
  virtual void ReadRecord(int32_t session_id, TSDBGetRecordRequest& request,
                          ISDBIndexPositionCache* position_cache, int32_t stamp) = 0;
  // A new empty position cache, private to one full scan.
  virtual std::unique_ptr<ISDBIndexPositionCache> CreatePositionCache() = 0;
  // The key path `cache` holds when it stands on `record_id` in index `index_id`, else null.
  virtual const TSDBKeyPath* GetCachedKeyPath(const ISDBIndexPositionCache* cache,
                                              int32_t index_id,
                                              const TSDBRecordID& record_id) = 0;
  // TSDBTableData::ResetBitmapForBuild: reset, stamped, keyed by position when index_id is
  // not -1; answers whether it is keyed by position.
  virtual bool ResetBitmapForBuild(ISDBSearchBitmap& bitmap, int32_t index_id) = 0;
  // Keeps one record per key of index `index_id` in `bitmap` (TSDBIndex::ClearDuplicateKeys).
  virtual void ClearDuplicateKeys(int32_t session_id, int32_t index_id,
                                  ISDBSearchBitmap& bitmap) = 0;
  // Whether every write of the table refuses a second entry with the key of index
  // `index_id`: a unique or primary key constraint of the table names it (the index of a
  // temporary cursor's table, or one made without its constraint, may hold equal keys).
  virtual bool RefusesEqualKeys(int32_t index_id) = 0;
};

// Where a search hands over the record it found when its scan read it whole (the scans that
// test each candidate's record): `buffer`, of the table's record size, receives it and `read`
// is set.  Otherwise both stay as they were and the caller reads the record itself.
struct TSDBFoundRecord {
  uint8_t* buffer = nullptr;
  bool read = false;
};

// The search (TSDBTableData.Search): the next record after the cursor's (or from the edge) in
// the direction that passes `expression` (optional, borrowed), `key_condition` (optional),
// and the cursor's filters, range and distinct restriction.  Found: true and `*record_id`
// (when given) set.  With `bitmap` (the cursor's) and `fill_bitmap`, every match's bit is set,
// the bitmap is marked complete and the answer is false.  A complete, current bitmap answers
// by itself.  `found_record` (optional): the record found, when the scan read it whole.
bool SearchTable(ISDBSearchTable& table, TSDBCursor& cursor, ISDBExpression* expression,
                 const TSDBScanSearchCondition* key_condition, bool from_edge, bool forward,
                 TSDBRecordID* record_id, ISDBSearchBitmap* bitmap, bool fill_bitmap,
                 TSDBFoundRecord* found_record = nullptr);

// Every record the cursor's moves from its edge forward would reach, in the same order, each
// read whole into a buffer of the table's record layout and handed to `visit`: the search is
// planned once and its scan runs through to the end of its range.  The cursor neither moves nor
// keeps a search.  A scan of another index than the cursor's places each match in the cursor's
// index and hands them over in that order.  False where the moves have rules of their own (a
// cursor with distinct fields; nothing visited then), and where the pass meets a record it
// cannot read (a damaged file; the records visited so far are to be dropped): the caller moves
// the cursor instead, which fails or ends there as it always has.
// Raises what the search raises.
bool VisitSearchMatches(ISDBSearchTable& table, TSDBCursor& cursor,
                        const TSDBRecordVisitor& visit);

// A cursor's first forward move from its edge through the range of another index than its
// own keeps every match, placed in its order, with its record for the moves after it (up to a
// bound on the records' bytes).  Process-wide switch (on by default): off, such moves answer
// through the cursor's bitmap of places, to compare the two.  The count: lists made since the
// program started.
void SetListedOtherIndexMoves(bool on);
int64_t ListedOtherIndexMoves();
// The same for a cursor ordered by an index whose search has no condition on any index (a
// filter alone): its first forward move from the edge reads the whole table in storage order
// and keeps the matches placed in the cursor's order.  Off, each move walks the cursor's index.
void SetListedFullScanMoves(bool on);
int64_t ListedFullScanMoves();
// The same for a pass over every match (VisitSearchMatches) of a cursor ordered by an index
// whose search has no condition on any index but a filter: the table is read once in storage
// order and the matches are handed over placed in the cursor's order.  Off, the pass walks the
// cursor's index.  The count: passes listed since the program started.
void SetListedFullScanPasses(bool on);
int64_t ListedFullScanPasses();

// True when the cursor's last move kept a scan along its own index, or a list of another
// index's matches in its order, that stands on the cursor's record, in direction `forward`: the
// next move in that direction can continue it (SearchTable still checks that it is current, and
// plans afresh when it is not).
bool ContinuesKeptIndexScan(const TSDBCursor& cursor, bool forward);

// --- Record tests --------------------------------------------------------------------------
// The cursor's RecordBuffer lies within its range (inclusive or exclusive bounds).
bool IsInRange(ISDBSearchTable& table, TSDBCursor& cursor);
// IsInRange, then FilterExpression, ExtraFilterExpression and FilterCallback; the first false
// decides.
bool RecordMatchesFilter(ISDBSearchTable& table, TSDBCursor& cursor);
// The record in `buffer` satisfies index condition `condition` (code 0 never holds).
bool KeyConditionHolds(ISDBSearchTable& table, const TSDBScanSearchCondition& condition,
                       const uint8_t* buffer);
// Every condition but `skip_first` and `skip_second` holds for `buffer` (an expression that
// has become empty holds), then `callback` when set.  Expression conditions must already read
// `buffer`.
bool CheckConditions(ISDBSearchTable& table, const TSDBScanSearchConditionArray& conditions,
                     int32_t skip_first, int32_t skip_second, TSDBFilterCallback callback,
                     void* callback_data, const uint8_t* buffer);
// Whether an index entry in range needs its record read to decide a match.
bool NeedsRecordRead(const TSDBScanSearchConditionArray& conditions, int32_t skip_first,
                     int32_t skip_second, TSDBFilterCallback callback);

// --- Planning steps ------------------------------------------------------------------------
// Appends the key condition (a copy; Err::kNoActiveIndex when its index id is -1), the expression
// and the cursor's two filter expressions, its range bounds and its distinct restriction.  A range
// or distinct restriction without a cursor index raises Err::kScanConditionInvalid.
void CollectConditions(TSDBCursor& cursor, TSDBScanSearchConditionArray& conditions,
                       const TSDBScanSearchCondition* key_condition, ISDBExpression* expression,
                       bool forward);

// How two conditions on one index combine (CombineConditions).
enum class TSDBCombineOutcome : uint8_t {
  kFirst,     // the first condition
  kSecond,    // the second condition
  kFewer,     // the one with fewer key columns (the first when equal)
  kMore,      // the one with more key columns (the first when equal)
  kEquality,  // the first with its comparison set to equal (only for equal widths)
  kBoth,      // no single condition: keep both
  kEmpty,     // no record satisfies both
};
// The combination table: `first_comparison` and `second_comparison` are conditions scEqual..
// scGreaterOrEqual,
// `order` the sign of the keys' comparison over the narrower width, the widths the key column
// counts.  Codes outside 1-5 give kBoth.
TSDBCombineOutcome CombineOutcome(TSDBScanComparison first_comparison,
                                  TSDBScanComparison second_comparison, int order,
                                  int32_t first_width, int32_t second_width);
// The table's answer for two conditions on the same index, their keys compared on it (kBoth
// when either has no key).
TSDBCombineOutcome CombinedOutcome(TSDBIndex& index, const TSDBScanSearchCondition& first,
                                   const TSDBScanSearchCondition& second);
// Applies the table to two conditions on the same index: `first` is replaced by the outcome's
// condition.  Answers the outcome (kBoth and kEmpty leave `first` unchanged).
TSDBCombineOutcome CombineConditions(TSDBIndex& index, TSDBScanSearchCondition& first,
                                     const TSDBScanSearchCondition& second);
// Merges the index conditions of each index into as few as possible, drops duplicates and
// puts the expression conditions after them.  Answers false, leaving `conditions` as it was,
// when no record can satisfy them.
bool MergeConditions(ISDBSearchTable& table, TSDBScanSearchConditionArray& conditions);
// Deletes index conditions equal to an earlier one (same index, comparison, width and key).
void RemoveDuplicateConditions(ISDBSearchTable& table, TSDBScanSearchConditionArray& conditions);
// Chooses the index conditions that drive the scan: `first` (-1 for a full scan) and `second`
// (-1 for none); a pair comes in scan order (start bound first).  `start_record_id` null means
// the scan starts at the edge.  `by_shape` (optional) is set when the choice rests only on the
// conditions' indexes and comparisons, never on their keys or the table's contents (an equality
// on a unique one-column index, the one condition on the order index, no index condition).
void ChooseScan(ISDBSearchTable& table, int32_t session_id,
                TSDBScanSearchConditionArray& conditions, int32_t order_index_id,
                const TSDBRecordID* start_record_id, bool forward, TSDBFilterCallback callback,
                int32_t& first, int32_t& second, bool* by_shape = nullptr);

}  // namespace sdb
