// A small engine for testing the table and database objects: records in a vector (storage
// order = insertion order, deleted records leave holes), an index that sorts the live records
// on demand, a table data object that keeps the insert/update/delete contract, and a database
// object that hands out object ids and makes these tables.
#pragma once

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/core/field_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"
#include "engine/storage/pages/key_path.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"
#include "engine/storage/table/table_data.h"

#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/scan_condition.h"

namespace sdb::test_engine {

// Record ids are {kPageBase + position, kRecordNo}, so that a position, a record number and an
// id are never the same figure by accident.
constexpr int32_t kPageBase = 10;
constexpr uint16_t kRecordNo = 7;

// Inverse of VectorRecordManager::Pos: IdAt(3) is {13, 7}, and Pos turns that id back into 3.
inline TSDBRecordID IdAt(size_t position) {
  return {kPageBase + static_cast<int32_t>(position), kRecordNo};
}

// No method here erases an element of records or alive. A delete only clears a flag, so positions
// never shift and an id goes on naming the same slot for the life of the store. The two vectors
// must always have the same length, because a position found in one is used to index the other.
class VectorRecordManager : public TSDBBaseRecordManager {
 public:
  // InsertRecord and UpdateRecord copy exactly RecordSize bytes, so the buffers handed to them
  // must be at least that long.
  explicit VectorRecordManager(int32_t record_size) { RecordSize = record_size; }

  // The new record always goes to the end, even when there are holes, and record_id is purely an
  // output. The first record gets {10, 7}, the second {11, 7}.
  bool InsertRecord(int32_t, const uint8_t* buffer, TSDBRecordID& record_id) override {
    records.emplace_back(buffer, buffer + RecordSize);
    alive.push_back(true);
    record_id = IdAt(records.size() - 1);
    ++RecordCount;
    ++Stamp;
    return true;
  }
  // Overwrites the bytes in place, so the id, the storage order and RecordCount stay as they were.
  // For a deleted or unknown id it answers false and leaves Stamp alone.
  bool UpdateRecord(int32_t, const uint8_t* buffer, const TSDBRecordID& id) override {
    if (!Exists(id)) return false;
    records[Pos(id)].assign(buffer, buffer + RecordSize);
    ++Stamp;
    return true;
  }
  bool DeleteRecord(int32_t, const TSDBRecordID& id) override {
    // This test comes before the Exists check, so the forced failure is used up even by a call
    // whose id names no live record. RecordCount and Stamp do not move.
    if (fail_next_delete) {
      fail_next_delete = false;
      return false;
    }
    if (!Exists(id)) return false;
    // The bytes stay in records. Because the slot survives, a cursor still holding this id can
    // step to the next or prior live record from it.
    alive[Pos(id)] = false;
    --RecordCount;
    ++Stamp;
    return true;
  }
  void DeleteAllRecords(int32_t) override {
    // The vectors keep their length, so old positions are not handed out again: after three
    // inserts and this call, the next insert gets {13, 7}.
    std::fill(alive.begin(), alive.end(), false);
    RecordCount = 0;
    ++Stamp;
  }
  void GetRecord(int32_t, TSDBGetRecordRequest& request) override {
    // Counts every call, including those that end in grrNotFound, grrEOF or grrBOF.
    ++reads;
    const auto n = static_cast<int64_t>(records.size());
    int64_t at = -1;
    if (request.Mode == grmCurrent) {
      // Reading the current record never moves to a neighbour. If the record is gone, the
      // request's id, buffer and BOF/EOF_ flags stay untouched.
      at = Exists(request.RecordID) ? Pos(request.RecordID) : -1;
      if (at < 0) {
        request.Result = grrNotFound;
        return;
      }
    } else if (request.Mode == grmNext) {
      // BOF starts at the first slot, and EOF_ starts at n so that the answer is EOF again.
      // Otherwise the search begins one slot after the id, which need not be live. With slots 0
      // and 2 live and 1 deleted, stepping on from {10, 7} starts at 1, skips it and returns {12,
      // 7}.
      at = request.BOF ? 0 : request.EOF_ ? n : Pos(request.RecordID) + 1;
      while (at < n && !alive[static_cast<size_t>(at)]) ++at;
      if (at >= n) {
        request.BOF = false;
        request.EOF_ = true;
        request.Result = grrEOF;
        return;
      }
    } else {
      // Mirror image of the forward case: EOF_ is tested first and starts at the last slot, while
      // BOF starts at -1 and so answers BOF again.
      at = request.EOF_ ? n - 1 : request.BOF ? -1 : Pos(request.RecordID) - 1;
      while (at >= 0 && !alive[static_cast<size_t>(at)]) --at;
      if (at < 0) {
        request.BOF = true;
        request.EOF_ = false;
        request.Result = grrBOF;
        return;
      }
    }
    const auto& record = records[static_cast<size_t>(at)];
    // Reached only with a live position. The request's buffer must have room for a whole record;
    // in the EOF and BOF cases above, neither it nor RecordID is written.
    std::memcpy(request.Buffer, record.data(), record.size());
    request.RecordID = IdAt(static_cast<size_t>(at));
    request.BOF = false;
    request.EOF_ = false;
    request.Result = grrRecord;
  }
  // PageNo alone decides, since every id made by IdAt has the same RecordNo. The result is storage
  // order.
  int CompareRecordIDs(const TSDBRecordID& a, const TSDBRecordID& b) override {
    return a.PageNo < b.PageNo ? -1 : a.PageNo > b.PageNo ? 1 : 0;
  }
  int64_t EstimateRecordNo(int32_t, const TSDBRecordID& id) override { return Pos(id); }

  // Widens before subtracting, so no page number can overflow. A page below kPageBase gives a
  // negative position, which Exists rejects.
  static int64_t Pos(const TSDBRecordID& id) { return int64_t{id.PageNo} - kPageBase; }
  // The range tests must stay ahead of the lookup in alive, as they keep a foreign id from
  // indexing outside the vector.
  bool Exists(const TSDBRecordID& id) const {
    const int64_t p = Pos(id);
    return id.RecordNo == kRecordNo && p >= 0 && p < static_cast<int64_t>(records.size()) &&
           alive[static_cast<size_t>(p)];
  }
  // 1-based rank of the record among the live ones in storage order.
  int64_t LiveRank(const TSDBRecordID& id) const {
    // With live flags 1, 0, 1 the id {12, 7} has rank 2. A deleted record gets the rank of the
    // nearest live one before it, or 0. The id's position must be below records.size(), since the
    // loop does not check it.
    int64_t rank = 0;
    for (int64_t p = 0; p <= Pos(id); ++p) rank += alive[static_cast<size_t>(p)] ? 1 : 0;
    return rank;
  }

  std::vector<std::vector<uint8_t>> records;
  std::vector<bool> alive;
  int32_t reads = 0;
  bool fail_next_delete = false;  // the next DeleteRecord stores nothing and answers false
};

// Declared ahead because SortedIndex and TestTableData refer to each other. The index methods that
// look into the table are therefore defined after both classes.
class TestTableData;

// An index over the live records, sorted on demand by its key columns (then by record id).
class SortedIndex : public TSDBIndex {
 public:
  // The table pointer is borrowed: the table makes the index through CreateIndexObject and must
  // outlive its use.
  SortedIndex(TSDBBaseIndexManager* manager, TestTableData* table)
      : TSDBIndex(manager), table_(table) {}

  void CreateIndex(TSDBCursor* cursor, TSDBIndexDef* def) override;
  // The maintenance hooks have nothing to do, because the index stores no keys: Order() derives
  // the entries from the live records whenever they are needed.
  void DropIndex(int32_t) override {}
  void EmptyIndex(int32_t) override {}
  void InsertRecordKey(TSDBCursor*) override {}
  void DeleteRecordKey(TSDBCursor*) override {}
  void UpdateRecordKey(TSDBCursor*) override {}

  void GetRecord(int32_t, TSDBGetRecordRequest& request, ISDBIndexPositionCache*,
                 int32_t) override;
  int CompareRecordKeys(const uint8_t* a, const uint8_t* b, int32_t column_count) override;
  int64_t GetRecNo(int32_t, const TSDBRecordID& record_id, const uint8_t*) override;
  void GetRecordIDByRecNo(int32_t, TSDBRecordID& record_id, int64_t rec_no) override;
  bool IsKeyUnique(int32_t, const uint8_t* buffer) override;

  // Key paths of a virtual tree of the table's path_depth levels with entries_per_page
  // entries a page: the entry at rank r (0-based, index order) has r's digits in base
  // entries_per_page as its entry numbers.
  std::unique_ptr<TSDBKeyPath> CreateKeyPath() override { return std::make_unique<TSDBKeyPath>(); }
  bool FindRecordPath(int32_t, const TSDBRecordID& record_id, const uint8_t*,
                      TSDBKeyPath* path) override;
  void GetRecordIDAtPath(int32_t, const TSDBKeyPath* path, TSDBRecordID& record_id) override;
  int CompareKeyPaths(const TSDBKeyPath* a, const TSDBKeyPath* b) override {
    return a->Compare(*b);
  }
  int32_t GetEntriesPerPage() override;
  // Keeps the first record of each run of equal keys among the bitmap's records.
  void ClearDuplicateKeys(int32_t session_id, TSDBRecordBitmap* bitmap) override;

  // Range scans over the entries satisfying both conditions, in either direction, resumable
  // from a record.
  struct ScanState : TSDBIndexScanState {
    // Rank in Order() of the entry last returned. The order is rebuilt on each call, so this names
    // the same entry only as long as no insert, delete or key change comes between two calls.
    int64_t rank = -1;
  };
  std::unique_ptr<TSDBIndexScanState> CreateScanState() override {
    return std::make_unique<ScanState>();
  }
  bool ScanNext(int32_t session_id, bool first, bool forward,
                const TSDBScanSearchCondition* start, const TSDBScanSearchCondition* end,
                uint8_t* buffer, TSDBRecordID& record_id, TSDBIndexScanState* state) override;
  // Uses the comparison codes of Holds: the "greater" codes 3 and 5 give -1, the "less" codes 2
  // and 4 give 1, and the rest, equality included, give 0. The second condition is ignored.
  int GetConditionDirection(const TSDBScanSearchCondition* condition,
                            const TSDBScanSearchCondition*) override {
    const uint8_t c = condition->Comparison;
    return c == 3 || c == 5 ? -1 : c == 2 || c == 4 ? 1 : 0;
  }
  // Exact: the entries satisfying both conditions.
  int64_t EstimateRangeCount(int32_t, const TSDBScanSearchCondition* condition1, int64_t,
                             const TSDBScanSearchCondition* condition2) override;
  // A missing condition admits every record. Only the first KeyFieldCount columns are compared, so
  // a partial key matches all records sharing that prefix. KeyBuffer must be laid out like a
  // record, as both sides are read at the same field offsets. "Less" and "greater" follow index
  // order: on a descending column, code 3 selects the smaller values.
  bool Holds(const TSDBScanSearchCondition* condition, const uint8_t* record) {
    if (condition == nullptr) return true;
    const int c = CompareRecordKeys(record, condition->KeyBuffer, condition->KeyFieldCount);
    switch (condition->Comparison) {
      case 1: return c == 0;
      case 2: return c < 0;
      case 3: return c > 0;
      case 4: return c <= 0;
      case 5: return c >= 0;
      default: return false;
    }
  }

  // Live record positions in index order.
  std::vector<size_t> Order();

 private:
  TestTableData* table_;
};

// A table of the test engine.  Counts the hooks the base calls.
class TestTableData : public TSDBTableData {
 public:
  using TSDBTableData::TSDBTableData;

  void CreateRecordManager() override {
    RecordManager = std::make_unique<VectorRecordManager>(GetRecordSize());
  }
  // The cast holds because CreateRecordManager above makes this type. It must have run first,
  // since the pointer is dereferenced unchecked.
  VectorRecordManager& Records() { return static_cast<VectorRecordManager&>(*RecordManager); }

  // Definitions and an empty record store.
  void Define(TSDBFieldDefs& fields) {
    // The definitions have to be set before the store is made, because CreateRecordManager takes
    // the record size from the table at that moment.
    SetFieldDefs(fields);
    CreateRecordManager();
  }

  // Record numbers in this group are 0-based positions with holes counted, so the bound is the
  // vector's length and not the number of live records.
  int64_t GetRecordNoBound(int32_t) override {
    return static_cast<int64_t>(Records().records.size());
  }
  int64_t RecordIDToRecordNo(const TSDBRecordID& id) override {
    return VectorRecordManager::Pos(id);
  }
  void RecordNoToRecordID(TSDBRecordID& id, int64_t no) override {
    id = IdAt(static_cast<size_t>(no));
  }
  // Here rec_no is 1-based and counts live records only, the inverse of GetPhysicalRecNo. With
  // live flags 1, 0, 1, number 2 sets {12, 7}. A number outside the live range leaves the cursor's
  // RecordID as it was.
  void SetPhysicalRecNo(TSDBCursor* cursor, int64_t rec_no) override {
    int64_t seen = 0;
    for (size_t p = 0; p < Records().records.size(); ++p)
      if (Records().alive[p] && ++seen == rec_no) cursor->RecordID = IdAt(p);
  }
  int64_t GetPhysicalRecNo(TSDBCursor* cursor) override {
    return Records().LiveRank(cursor->RecordID);
  }
  int64_t GetStoredRecordCount(TSDBCursor*) override { return RecordManager->RecordCount; }
  std::unique_ptr<TSDBIndex> CreateIndexObject(TSDBBaseIndexManager* manager) override {
    return std::make_unique<SortedIndex>(manager, this);
  }
  void ApplyChanges(int32_t session_id, bool in_transaction) override {
    ++applies;
    TSDBTableData::ApplyChanges(session_id, in_transaction);
  }
  void CancelChanges(int32_t session_id, bool in_transaction) override {
    ++cancels;
    TSDBTableData::CancelChanges(session_id, in_transaction);
  }
  // Only counts; unlike ApplyChanges and CancelChanges, it does not pass the call on to the base.
  void ReloadTableState(int32_t) override { ++reloads; }

  // The contract of the engines' insert, update and delete.
  bool InsertRecord(TSDBCursor* cursor) override {
    platform::CriticalSectionGuard lock(CriticalSection());
    if (!RecordManager || cursor->RecordBuffer == nullptr) SdbRaise(10016, "Nil pointer occured");
    // The store goes first because it fills in cursor->RecordID, so the later steps already see
    // the new id. A refusal returns before any key or change handling.
    if (!RecordManager->InsertRecord(SessionIDOf(cursor), cursor->RecordBuffer, cursor->RecordID))
      return false;
    AfterRecordChange(cursor);
    IndexManager->InsertKeys(cursor);
    // The cursor now stands on the inserted record, so it can be at neither end.
    cursor->BOF = 0;
    cursor->EOF_ = 0;
    ApplyChanges(SessionIDOf(cursor), false);
    return true;
  }
  bool UpdateRecord(TSDBCursor* cursor) override {
    platform::CriticalSectionGuard lock(CriticalSection());
    // Runs while the store still holds the old record, so old and new versions can both be
    // reached: one by RecordID, the other in the cursor's buffer. Swapping it with the update
    // would lose the old key values.
    IndexManager->UpdateKeys(cursor);
    if (!RecordManager->UpdateRecord(SessionIDOf(cursor), cursor->RecordBuffer, cursor->RecordID))
      return false;
    AfterRecordChange(cursor);
    ApplyChanges(SessionIDOf(cursor), false);
    return true;
  }
  bool DeleteRecord(TSDBCursor* cursor) override {
    platform::CriticalSectionGuard lock(CriticalSection());
    // Must be asked before the record goes; the answer is carried across the delete to
    // AfterRecordDelete.
    const bool was_current = BeforeRecordDelete(cursor);
    IndexManager->DeleteKeys(cursor);
    // With fail_next_delete set, the call stops here: DeleteKeys has already run, but
    // AfterRecordDelete and ApplyChanges have not.
    if (!RecordManager->DeleteRecord(SessionIDOf(cursor), cursor->RecordID)) return false;
    AfterRecordDelete(cursor, was_current);
    ApplyChanges(SessionIDOf(cursor), false);
    return true;
  }

  int32_t applies = 0, cancels = 0, reloads = 0;
  // One-shot switch: the next SortedIndex::CreateIndex on this table clears it and raises an
  // error.
  bool fail_next_build = false;
  int32_t entries_per_page = 4;  // of the indexes' virtual trees
  // Together with entries_per_page this limits how many entries have a path: by default 4 * 4 =
  // 16, ranks 0 to 15. A test with more live records must raise one of the two.
  int32_t path_depth = 2;
};

inline int32_t SortedIndex::GetEntriesPerPage() { return table_->entries_per_page; }

// Turns the record's rank into one entry number per level. With the default sizes, rank 6 has the
// digits 1 and 2, giving page 0 entry 1 at the top and page 1001 entry 2 below it. A record that
// is not live answers false and leaves the path unchanged.
inline bool SortedIndex::FindRecordPath(int32_t, const TSDBRecordID& record_id, const uint8_t*,
                                        TSDBKeyPath* path) {
  const std::vector<size_t> order = Order();
  auto it = std::find_if(order.begin(), order.end(),
                         [&](size_t p) { return IdAt(p) == record_id; });
  if (it == order.end()) return false;
  int64_t rank = it - order.begin();
  // Past this limit the highest digit would be dropped and two entries would share a path: rank 16
  // would come out as 0, 0, just like rank 0.
  if (static_cast<double>(rank) >= std::pow(table_->entries_per_page, table_->path_depth))
    throw std::logic_error("the test index's virtual tree is too small");
  const int32_t depth = table_->path_depth;
  const int64_t base = table_->entries_per_page;
  std::vector<int32_t> digits(static_cast<size_t>(depth));
  // Division yields the lowest digit first, so the array is filled from the deepest level upwards.
  for (int32_t level = depth - 1; level >= 0; --level) {
    digits[static_cast<size_t>(level)] = static_cast<int32_t>(rank % base);
    rank /= base;
  }
  path->Clear();
  int64_t prefix = 0;
  for (int32_t level = 0; level < depth; ++level) {
    // The page number joins the level with the digits chosen above it, so entries share a page
    // exactly when those digits agree. Numbers of different levels stay apart while a level has no
    // more than 1000 pages.
    path->Push(static_cast<int32_t>(1000 * level + prefix), digits[static_cast<size_t>(level)],
               table_->entries_per_page);
    prefix = prefix * base + digits[static_cast<size_t>(level)];
  }
  return true;
}

// Tests every live record instead of estimating. With both conditions null, the result is the
// number of live records.
inline int64_t SortedIndex::EstimateRangeCount(int32_t, const TSDBScanSearchCondition* condition1,
                                               int64_t, const TSDBScanSearchCondition* condition2) {
  int64_t n = 0;
  for (size_t p : Order()) {
    const uint8_t* record = table_->Records().records[p].data();
    n += Holds(condition1, record) && Holds(condition2, record) ? 1 : 0;
  }
  return n;
}

inline bool SortedIndex::ScanNext(int32_t session_id, bool first, bool forward,
                                  const TSDBScanSearchCondition* start,
                                  const TSDBScanSearchCondition* end, uint8_t* buffer,
                                  TSDBRecordID& record_id, TSDBIndexScanState* base_state) {
  auto* state = static_cast<ScanState*>(base_state);
  const std::vector<size_t> order = Order();
  const auto n = static_cast<int64_t>(order.size());
  int64_t rank = state->rank;
  // A fresh scan starts just outside the end it comes from. If first is false but the state is
  // unused, the scan resumes from record_id; an id that is not in the index leaves the start at
  // that outer end.
  if (first || state->Started == 0) {
    rank = forward ? -1 : n;
    if (!first) {
      for (int64_t i = 0; i < n; ++i)
        if (IdAt(order[static_cast<size_t>(i)]) == record_id) rank = i;
    }
  }
  const VectorRecordManager& store = table_->Records();
  // Steps before testing, so the entry resumed from is not returned again. Entries failing a
  // condition are skipped rather than ending the scan, so it does not matter which condition is
  // the lower bound.
  for (rank += forward ? 1 : -1; rank >= 0 && rank < n; rank += forward ? 1 : -1) {
    const uint8_t* record = store.records[order[static_cast<size_t>(rank)]].data();
    if (Holds(start, record) && Holds(end, record)) break;
  }
  // At the end, the state and record_id keep the last entry returned, so a scan can turn round:
  // after rank 3, a backward call looks at rank 2 next.
  if (rank < 0 || rank >= n) return false;
  state->rank = rank;
  state->Started = 1;
  state->Forward = forward ? 1 : 0;
  record_id = IdAt(order[static_cast<size_t>(rank)]);
  // Puts a fresh path into the state and fills it for the entry just found.
  FindRecordPath(session_id, record_id, buffer, &state->CurrentPath.emplace());
  return true;
}

inline void SortedIndex::ClearDuplicateKeys(int32_t session_id, TSDBRecordBitmap* bitmap) {
  VectorRecordManager& store = table_->Records();
  const int32_t id = IndexDef->ObjectID;
  // Points into the store's own bytes, which stay put because nothing is inserted during the loop.
  const uint8_t* kept = nullptr;
  TSDBKeyPath path;
  // Index order puts equal keys side by side, so comparing with the last kept record is enough.
  // Records outside the bitmap are passed over and never become the kept one: for keys 5, 5, 7
  // with only the last two in the bitmap, the second 5 stays.
  for (size_t p : Order()) {
    FindRecordPath(session_id, IdAt(p), nullptr, &path);
    if (!bitmap->IsSetByPath(id, &path)) continue;
    const uint8_t* record = store.records[p].data();
    if (kept != nullptr &&
        CompareRecordKeys(kept, record, IndexDef->GetColumnCount()) == 0)
      bitmap->ExcludeByPath(id, &path);
    else
      kept = record;
  }
}

// Inverse of FindRecordPath, using only the entry numbers: 1 and 2 with four entries a page give 1
// * 4 + 2 = 6. A rank beyond the last entry makes at() throw.
inline void SortedIndex::GetRecordIDAtPath(int32_t, const TSDBKeyPath* path,
                                           TSDBRecordID& record_id) {
  int64_t rank = 0;
  for (int32_t level = 0; level < path->Depth; ++level)
    rank = rank * table_->entries_per_page + path->At(level).EntryNo;
  record_id = IdAt(Order().at(static_cast<size_t>(rank)));
}

inline void SortedIndex::CreateIndex(TSDBCursor* cursor, TSDBIndexDef* def) {
  TSDBIndex::CreateIndex(cursor, def);
  // The failure is raised after the base has done its part, so callers meet an error with that
  // work already behind them. Clearing the flag first lets a second attempt succeed.
  if (table_->fail_next_build) {
    table_->fail_next_build = false;
    SdbRaise(1, "build failed");
  }
}

inline std::vector<size_t> SortedIndex::Order() {
  VectorRecordManager& store = table_->Records();
  std::vector<size_t> order;
  for (size_t p = 0; p < store.records.size(); ++p)
    if (store.alive[p]) order.push_back(p);
  const int32_t columns = IndexDef->GetColumnCount();
  // Stability settles ties: positions go in ascending, so equal keys stay in record id order, even
  // on descending columns. Keys 5, 3, 5 at positions 0, 1, 2 give the order 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return CompareRecordKeys(store.records[a].data(), store.records[b].data(), columns) < 0;
  });
  return order;
}

// The first column that differs decides. A smaller column_count compares only a leading part of
// the key, and a larger one is cut to the columns the index has. Both arguments are whole record
// buffers, not packed keys.
inline int SortedIndex::CompareRecordKeys(const uint8_t* a, const uint8_t* b,
                                          int32_t column_count) {
  const TSDBFieldDefs& defs = table_->FieldManager->FieldDefs;
  for (int32_t i = 0; i < column_count && i < IndexDef->GetColumnCount(); ++i) {
    const TSDBIndexColumn& column = IndexDef->GetColumn(i);
    // Index columns name their field, while the offset and the null flag need its number in the
    // table's definitions.
    const int32_t no = defs.IndexOfName(column.FieldName);
    const TSDBFieldDef& field = *defs.GetItem(no);
    int c = CompareTypedValuesSign(a + field.BufferOffset, b + field.BufferOffset, field.BaseType,
                                   field.BaseType, GetFieldNullFlag(a, no),
                                   GetFieldNullFlag(b, no), -1, false, field.DataSize,
                                   field.DataSize);
    // Negating the whole result also moves nulls to the opposite end from where an ascending
    // column puts them.
    if (column.Descending != 0) c = -c;
    if (c != 0) return c;
  }
  return 0;
}

inline void SortedIndex::GetRecord(int32_t, TSDBGetRecordRequest& request,
                                   ISDBIndexPositionCache*, int32_t) {
  VectorRecordManager& store = table_->Records();
  const std::vector<size_t> order = Order();
  const auto n = static_cast<int64_t>(order.size());
  // Answers -1 for an id not in the index. Adding 1 then makes a forward step start at the first
  // entry, while a backward step ends at BOF.
  auto rank_of = [&](const TSDBRecordID& id) -> int64_t {
    for (int64_t i = 0; i < n; ++i)
      if (IdAt(order[static_cast<size_t>(i)]) == id) return i;
    return -1;
  };
  int64_t at = 0;
  if (request.Mode == grmNext)
    at = request.BOF ? 0 : request.EOF_ ? n : rank_of(request.RecordID) + 1;
  else
    at = request.EOF_ ? n - 1 : request.BOF ? -1 : rank_of(request.RecordID) - 1;
  if (at >= n) {
    request.BOF = false;
    request.EOF_ = true;
    request.Result = grrEOF;
    return;
  }
  if (at < 0) {
    request.BOF = true;
    request.EOF_ = false;
    request.Result = grrBOF;
    return;
  }
  const size_t p = order[static_cast<size_t>(at)];
  std::memcpy(request.Buffer, store.records[p].data(), store.records[p].size());
  request.RecordID = IdAt(p);
  request.BOF = false;
  request.EOF_ = false;
  request.Result = grrRecord;
}

// Ranks are 1-based in index order, so they differ from the table's record numbers: with the order
// 1, 0, 2, the record {11, 7} is number 1. A record that is not live gives -1.
inline int64_t SortedIndex::GetRecNo(int32_t, const TSDBRecordID& record_id, const uint8_t*) {
  const std::vector<size_t> order = Order();
  for (size_t i = 0; i < order.size(); ++i)
    if (IdAt(order[i]) == record_id) return static_cast<int64_t>(i) + 1;
  return -1;
}

// Inverse of GetRecNo. Numbers outside 1 to the entry count throw; 0 does too, because -1 becomes
// a huge index in the cast.
inline void SortedIndex::GetRecordIDByRecNo(int32_t, TSDBRecordID& record_id, int64_t rec_no) {
  const std::vector<size_t> order = Order();
  record_id = IdAt(order.at(static_cast<size_t>(rec_no - 1)));
}

// Needs no sorted order, just a match among the live records; deleted ones do not block a key. A
// record already stored matches its own key, so the question only makes sense for a buffer that is
// not yet in the table.
inline bool SortedIndex::IsKeyUnique(int32_t, const uint8_t* buffer) {
  VectorRecordManager& store = table_->Records();
  for (size_t p = 0; p < store.records.size(); ++p)
    if (store.alive[p] &&
        CompareRecordKeys(store.records[p].data(), buffer, IndexDef->GetColumnCount()) == 0)
      return false;
  return true;
}

// A database object of the test engine.
class TestDatabase : public TSDBDatabaseData {
 public:
  // Names the table after the cursor's TableName and moves ownership into AddTableData, whose
  // returned pointer is passed on.
  TSDBTableData* CreateTableData(TSDBCursor* cursor) override {
    auto table = std::make_unique<TestTableData>(this);
    table->TableName = cursor->TableName;
    ++created;
    return AddTableData(std::move(table));
  }
  // Ids start at 1 and rise by one per call, so none is handed out twice unless a test sets
  // next_id back.
  int32_t GetNextObjectID() override { return next_id++; }

  int32_t next_id = 1;
  int32_t created = 0;
};

// A record buffer of a cursor, given back at the end of the scope.
struct CursorRecordBuffer {
  explicit CursorRecordBuffer(TSDBCursor& owner) : cursor(owner) {}
  ~CursorRecordBuffer() { cursor.FreeRecordBuffer(data); }
  // Copying is ruled out because two holders would free the same buffer.
  CursorRecordBuffer(const CursorRecordBuffer&) = delete;
  CursorRecordBuffer& operator=(const CursorRecordBuffer&) = delete;
  // Must stay declared before data: members are initialized in this order, and data is allocated
  // through this reference. The cursor has to outlive the holder.
  TSDBCursor& cursor;
  uint8_t* data = cursor.AllocRecordBuffer();
};

// A cursor over a test table: opened with the table's definitions and a record buffer.
class TestCursor : public TSDBCursor {
 public:
  ~TestCursor() override {
    // The buffer is null for a cursor that was never attached.
    if (RecordBuffer != nullptr) FreeRecordBuffer(RecordBuffer);
  }
  // Call it once per cursor, after the table has been defined, since it copies the table's field
  // definitions and sets RecordBuffer to a new allocation.
  void Attach(TestTableData& table, TSDBBaseSession* session) {
    Session = session;
    TableName = table.TableName;
    InitFieldDefsFrom(table.FieldManager->FieldDefs, nullptr);
    IndexDefs = std::make_unique<TSDBIndexDefs>();
    // The cursor gets its own index definition list, filled from the table's list as it stands
    // now; assign a new one if indexes are added later.
    IndexDefs->Assign(table.IndexManager->IndexDefs);
    RecordBuffer = AllocRecordBuffer();
    table.OpenTable(this);
    // Set after opening, so the cursor starts before the first record whatever OpenTable did to
    // these flags.
    BOF = 1;
    EOF_ = 0;
  }
  void InitRecord(uint8_t* buffer, bool) override { ClearRecord(buffer); }
};

// An expression "field = value" over an INTEGER field, for locating.
class IntEquals : public ISDBExpression {
 public:
  // Copies the offset out of the definition, so the field object need not outlive the expression.
  IntEquals(const TSDBFieldDef& field, int32_t field_no, int32_t value)
      : offset_(field.BufferOffset), field_no_(field_no), value_(value) {}
  void BindToCursor(TSDBCursor&, bool, bool) override {}
  // Keeps only the pointer. It must be set before GetAsBoolean and stay valid until then, and the
  // buffer must have the layout the offset was taken from.
  void SetRecordBuffer(const uint8_t* buffer) override { buffer_ = buffer; }
  bool GetAsBoolean() override {
    // A null field equals nothing, not even a value of 0, so the stored bytes are not looked at.
    if (GetFieldNullFlag(buffer_, field_no_)) return false;
    int32_t v = 0;
    // Copied bytewise because the field's offset need not be aligned for an int32_t.
    std::memcpy(&v, buffer_ + offset_, sizeof v);
    return v == value_;
  }
  bool IsEmpty() const override { return false; }

 private:
  int32_t offset_, field_no_, value_;
  const uint8_t* buffer_ = nullptr;
};

}  // namespace sdb::test_engine
