// TSDBIndex: the abstract index of a table, as the index manager and the table data use it.
// The B-tree record index implements it; the base keeps the index's own copy of its
// definition (CreateIndex, OpenIndex) and raises EAbstractError for every other operation.
//
// Callers hold the database object's lock.  Pages an index takes are given back by the index
// itself before each operation returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/storage/core/index_def.h"
#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/record_id.h"

namespace sdb {

class TSDBBaseIndexManager;
class TSDBCursor;
class TSDBKeyPath;
class TSDBIndexScanState;
class TSDBRecordBitmap;
class TSDBScanSearchCondition;
class ISDBIndexPositionCache;

class TSDBIndex {
 public:
  explicit TSDBIndex(TSDBBaseIndexManager* index_manager)
      : IndexManager(index_manager), Serial(NextSerial()) {}
  virtual ~TSDBIndex() = default;
  TSDBIndex(const TSDBIndex&) = delete;
  TSDBIndex& operator=(const TSDBIndex&) = delete;

  // --- Virtual operations ------------------------------------------------------------------
  // Builds the index over every record (none are read when `table_empty`: the table was just
  // made); stores the root page number in the definition.  Base: takes a private copy of
  // `index_def` unless it already is the index's own.
  virtual void CreateIndex(TSDBCursor* cursor, TSDBIndexDef* index_def, bool table_empty);
  virtual void DropIndex(int32_t session_id);  // frees its pages
  virtual void EmptyIndex(int32_t session_id);
  // Opens the existing index.  Base: takes a private copy of `index_def`.
  virtual void OpenIndex(const TSDBIndexDef* index_def);
  virtual void RebuildIndex(TSDBCursor* cursor);
  // Serves a get-record request in index order.
  virtual void GetRecord(int32_t session_id, TSDBGetRecordRequest& request,
                         ISDBIndexPositionCache* position_cache, int32_t stamp);
  // Serves a step of `request` (grmNext / grmPrior from the record in RecordID) from the leaf
  // `position_cache` holds, without reading an index page: true when served, with the request
  // as GetRecord leaves it; false, nothing changed, when the cache cannot serve it, and the
  // move is then taken as always.  Base: false.
  virtual bool StepInHeldLeaf(int32_t session_id, TSDBGetRecordRequest& request,
                              ISDBIndexPositionCache* position_cache, int32_t stamp);
  // A new key path of this index, owned by the caller (giving it back is dropping it).
  virtual std::unique_ptr<TSDBKeyPath> CreateKeyPath();
  virtual bool FindRecordPath(int32_t session_id, const TSDBRecordID& record_id,
                              const uint8_t* buffer, TSDBKeyPath* path);
  virtual int CompareKeyPaths(const TSDBKeyPath* path1, const TSDBKeyPath* path2);
  virtual int64_t GetRecNo(int32_t session_id, const TSDBRecordID& record_id,
                           const uint8_t* buffer);
  virtual void GetRecordIDByRecNo(int32_t session_id, TSDBRecordID& record_id,
                                  int64_t rec_no);
  virtual void ClearDuplicateKeys(int32_t session_id, TSDBRecordBitmap* bitmap);
  // Whether two entries have equal keys: a unique or primary index built over rows that
  // break it (TSDBTableData::AddIndex refuses it).
  virtual bool HasDuplicateKeys(int32_t session_id);
  // A new range-scan state of this index, owned by the caller (giving it back is dropping
  // it).
  virtual std::unique_ptr<TSDBIndexScanState> CreateScanState();
  virtual bool ScanNext(int32_t session_id, bool first, bool forward,
                        const TSDBScanSearchCondition* start_condition,
                        const TSDBScanSearchCondition* end_condition, uint8_t* buffer,
                        TSDBRecordID& record_id, TSDBIndexScanState* state);
  // Whether the next ScanNext of `state` (not a first step, in direction `forward`) would read
  // no page: a step to the neighbour entry in the same leaf whose record id the scan holds
  // already under the marks that stand now.  False when it may read one.  Base: false.
  virtual bool ScanStepReadsNoPage(int32_t session_id, bool forward,
                                   const TSDBIndexScanState& state) const;
  // The next ScanNext of `state` (not a first step, in direction `forward`) where it reads no
  // page (as ScanStepReadsNoPage tells), taken here with one look at the marks: kEntry with
  // record_id set, or kEnd past the range's end, each leaving `state` and record_id as
  // ScanNext would.  kMayReadPage, with nothing changed, where the step may read a page: the
  // caller then takes it with ScanNext.  Base: kMayReadPage.
  enum class HeldStep { kMayReadPage, kEntry, kEnd };
  virtual HeldStep ScanStepInHeldLeaf(int32_t session_id, bool forward,
                                      TSDBIndexScanState& state, TSDBRecordID& record_id);
  // Whether equality `condition` names one whole key of this index: it compares every key
  // column, none with NULL, and every column's whole value lies in the stored key (a text cut
  // to a prefix leaves ties that only the records settle, so one key names several entries).
  // Where no two entries share a key, such a condition's range holds at most one entry.
  // Base: false.
  virtual bool NamesOneWholeKey(const TSDBScanSearchCondition& condition) const;
  // -1 / 0 / 1 over the first `column_count` key columns.
  virtual int CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2,
                                int32_t column_count);
  // Whether every key column is stored whole (no text cut to a prefix): entries of different
  // keys then stand in the order CompareRecordKeys over every column gives their records, so
  // records of distinct keys can be put in index order without finding their entries.
  // Base: false.
  virtual bool StoresWholeKeys() const;
  // A distinct cursor's move answered by the index alone: the entry of the next key (in
  // `forward` order) whose first `column_count` columns differ from those of `from` (a record
  // buffer), or the first (last) entry when `from_edge` (`from` unused).  Its key columns are
  // written into `into` (their null flags cleared or set; nothing else of it is touched) and
  // `record_id` names its record, which is not read.  kNone past the end; kUnserved, nothing
  // changed, where the index does not keep those columns whole (a text cut to a prefix).
  // Base: kUnserved.
  enum class KeyStep { kUnserved, kKey, kNone };
  virtual KeyStep StepDistinctKey(int32_t session_id, bool from_edge, bool forward,
                                  int32_t column_count, const uint8_t* from, uint8_t* into,
                                  TSDBRecordID& record_id);
  // -1 lower bound, 1 upper bound, 0 equality; `other` is not used.
  virtual int GetConditionDirection(const TSDBScanSearchCondition* condition,
                                    const TSDBScanSearchCondition* other);
  virtual int64_t EstimateRangeCount(int32_t session_id,
                                     const TSDBScanSearchCondition* condition1,
                                     int64_t record_count,
                                     const TSDBScanSearchCondition* condition2);
  // True when no stored record has the key of `buffer`.
  virtual bool IsKeyUnique(int32_t session_id, const uint8_t* buffer);
  // True when no stored record other than the one keyed by `old_buffer` has the key of
  // `new_buffer`.
  virtual bool IsKeyUniqueForUpdate(int32_t session_id, const uint8_t* old_buffer,
                                    const uint8_t* new_buffer);
  // Maintain the key of the cursor's record (RecordBuffer, RecordID, OldRecordBuffer).
  virtual void InsertRecordKey(TSDBCursor* cursor);
  virtual void DeleteRecordKey(TSDBCursor* cursor);
  virtual void UpdateRecordKey(TSDBCursor* cursor);
  virtual int32_t GetEntriesPerPage();
  virtual void GetRecordIDAtPath(int32_t session_id, const TSDBKeyPath* path,
                                 TSDBRecordID& record_id);

  // Marks that move on whenever the entries this index shows a session may have changed:
  // `version` with every change made through this index object, `epoch` with its pages'
  // contents changing otherwise (TSDBPageManager::ContentEpoch: a commit or a cancel, pages
  // read again with other bytes).  Something remembered of the index's positions holds while both
  // are as they were.  False (the base): the index keeps no such marks, nothing may be remembered.
  virtual bool GetChangeMarks(uint64_t& version, uint64_t& epoch) const;
  // The stretch of the stable spans open on its pages (TSDBPageManager::ContentMarks; 0: none
  // open, or the index has no pages).  While the same non-zero stretch goes on, what was read
  // of the table inside it holds as its pages are served without a check, though the epoch
  // may move on meanwhile.
  virtual uint64_t StableStretch() const { return 0; }

  // A run of inserts by one session that nothing else reads until it ends (a temporary
  // result being filled): while `keep` is set the index may keep the page its last insert
  // changed obtained from its page manager between inserts, instead of fetching it again for
  // the next one.  Whatever it keeps it gives back at ReleaseKeptPages, at KeepInsertPages
  // (false) and at any other change of the index; the table gives it back before its page
  // changes are applied or dropped (a kept page would stop them).  Base: nothing is kept.
  virtual void KeepInsertPages(bool keep);
  // Gives back every page kept for the inserts (keep stays as it is).  Never raises.
  virtual void ReleaseKeptPages() noexcept {}

  std::unique_ptr<TSDBIndexDef> IndexDef;  // the index's own copy (owned)
  TSDBBaseIndexManager* IndexManager;      // the owner (not owned)
  // Unique among the index objects of the process: an object made later at the same address
  // is told apart from the one before.
  const uint64_t Serial;

 private:
  static uint64_t NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }
};

}  // namespace sdb
