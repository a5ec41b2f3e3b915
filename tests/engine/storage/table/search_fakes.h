// Stand-ins for the table, its record store, a sorted in-memory index, a record bitmap and an
// expression of simple comparisons, so the search can be checked against brute force.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"
#include "engine/storage/pages/key_path.h"
#include "engine/storage/table/base_field_manager.h"
#include "engine/storage/table/base_index_manager.h"
#include "engine/storage/table/base_record_manager.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/scan_search.h"
#include "engine/storage/table/sdb_index.h"
#include "engine/storage/table/table_data_services.h"

namespace sdb::search_fakes {

// Record ids: slot k is {PageNo 1 + k / 4, RecordNo k % 4}; storage order is slot order.
inline TSDBRecordID IdOfSlot(int64_t slot) {
  // Meant for slots from 0 up. For example slot 5 gives PageNo 1 + 5 / 4 = 2 and RecordNo 5 % 4 =
  // 1.
  return {static_cast<int32_t>(1 + slot / 4), static_cast<uint16_t>(slot % 4)};
}
// Exact inverse of IdOfSlot: {2, 1} gives (2 - 1) * 4 + 1 = 5. The cast comes before the
// multiplication so that it is done in 64 bits.
inline int64_t SlotOfId(const TSDBRecordID& id) {
  return static_cast<int64_t>(id.PageNo - 1) * 4 + id.RecordNo;
}

// Keeps records in a vector of optional buffers. A slot is never reused or erased from the vector,
// so a record's id stays valid while others come and go. Add and Remove both move Stamp, which is
// how the sorted index knows to rebuild and a bitmap knows it is stale.
class FakeRecords : public TSDBBaseRecordManager {
 public:
  explicit FakeRecords(int32_t record_size) { RecordSize = record_size; }

  // Returns the new record's slot, not its id; use IdOfSlot to get the id. GetRecord copies
  // RecordSize bytes from the stored buffer, so the record must be at least that long.
  int64_t Add(const std::vector<uint8_t>& record) {
    slots.push_back(record);
    ++RecordCount;
    ++Stamp;
    return static_cast<int64_t>(slots.size()) - 1;
  }
  // Empties the slot but leaves it in place, so later slots keep their ids. The slot must be live:
  // the count drops by one without a check.
  void Remove(int64_t slot) {
    slots[static_cast<size_t>(slot)].reset();
    --RecordCount;
    ++Stamp;
  }
  bool Alive(int64_t slot) const {
    return slot >= 0 && slot < static_cast<int64_t>(slots.size()) &&
           slots[static_cast<size_t>(slot)].has_value();
  }
  // Dereferences the slot's optional, so call it only for a slot that Alive accepts.
  const uint8_t* Data(int64_t slot) const { return slots[static_cast<size_t>(slot)]->data(); }

  // Reads by id, or steps to the nearest live slot on either side. Only a grrRecord answer fills
  // the buffer, updates RecordID and adds to reads. Running off an end sets that end's flag,
  // clears the other one and leaves RecordID as it was.
  void GetRecord(int32_t, TSDBGetRecordRequest& request) override {
    const int64_t n = static_cast<int64_t>(slots.size());
    int64_t slot;
    if (request.Mode == grmCurrent) {
      slot = SlotOfId(request.RecordID);
      if (!Alive(slot)) {
        request.Result = grrNotFound;
        return;
      }
    } else if (request.Mode == grmNext) {
      // Stepping is plain slot arithmetic, so it works even from a record that has since been
      // removed. With slot 3 removed, next from slot 2 passes over 3 and answers slot 4, which is
      // {2, 0}.
      slot = request.BOF ? 0 : SlotOfId(request.RecordID) + 1;
      while (slot < n && !Alive(slot)) ++slot;
      // A request already at the end stays there, whatever its RecordID would lead to.
      if (request.EOF_ || slot >= n) {
        request.Result = grrEOF;
        request.EOF_ = true;
        request.BOF = false;
        return;
      }
    } else {
      // Mirror of the forward step: from the end it starts at the last slot, otherwise one below
      // the given id, and walks down past empty slots.
      slot = request.EOF_ ? n - 1 : SlotOfId(request.RecordID) - 1;
      while (slot >= 0 && !Alive(slot)) --slot;
      if (request.BOF || slot < 0) {
        request.Result = grrBOF;
        request.BOF = true;
        request.EOF_ = false;
        return;
      }
    }
    std::memcpy(request.Buffer, Data(slot), static_cast<size_t>(RecordSize));
    ++reads;
    request.RecordID = IdOfSlot(slot);
    request.BOF = request.EOF_ = false;
    request.Result = grrRecord;
  }
  int CompareRecordIDs(const TSDBRecordID& a, const TSDBRecordID& b) override {
    const int64_t x = SlotOfId(a), y = SlotOfId(b);
    return (x > y) - (x < y);
  }
  // An exact count rather than an estimate: the live slots before the id. With slot 1 removed, the
  // id of slot 4 gives 3. The scan also stops at the end of the store, so an id beyond it counts
  // all live records.
  int64_t EstimateRecordNo(int32_t, const TSDBRecordID& id) override {
    int64_t before = 0;
    for (int64_t s = 0; s < SlotOfId(id) && s < static_cast<int64_t>(slots.size()); ++s)
      before += Alive(s) ? 1 : 0;
    return before;
  }

  std::vector<std::optional<std::vector<uint8_t>>> slots;
  int64_t reads = 0;  // records copied out
};

// Key paths of the fake index: one level whose entry number is the position in its sorted
// entries (-1 before the first).
inline int64_t PosOf(const TSDBKeyPath* path) { return path->At(0).EntryNo; }
// Replaces the whole path with a single level. PosOf reads level 0, so a path must have been
// through here, or otherwise hold a level, before its position is asked for.
inline void SetPos(TSDBKeyPath* path, int64_t pos) {
  path->Clear();
  path->Push(1, static_cast<int32_t>(pos), 0);
}

// State of one index scan. The constructor creates CurrentPath at once because ScanNext writes the
// position through it without testing whether it exists.
struct FakeScanState : TSDBIndexScanState {
  FakeScanState() { CurrentPath.emplace(); }
  // Last position the scan may answer, in its own direction; it counts only while has_end is true.
  int64_t end = -1;
  bool has_end = false;
};

// Declared ahead because the index holds a pointer to the table, while the table's Index and
// CreateIndexObject need the full index class. For the same reason the index methods that read the
// table are defined after both.
class FakeSearchTable;

// An index kept as the table's live slots sorted by (key, storage order), rebuilt whenever the
// records' stamp moves.
class FakeSortedIndex : public TSDBIndex {
 public:
  FakeSortedIndex(TSDBBaseIndexManager* manager, FakeSearchTable* table)
      : TSDBIndex(manager), table_(table) {}

  // Live slots in key order, so an element's place in the vector is its position. The reference
  // points at the member itself: after a change to the records, the next call refills it, and
  // positions noted earlier may mean other records.
  const std::vector<int64_t>& Entries();
  int CompareRecordKeys(const uint8_t* a, const uint8_t* b, int32_t columns) override;
  // Looks at the first condition alone: a lower bound gives -1, an upper bound 1, and anything
  // else, equality included, 0.
  int GetConditionDirection(const TSDBScanSearchCondition* c,
                            const TSDBScanSearchCondition*) override {
    if (c->Comparison == scGreater || c->Comparison == scGreaterOrEqual) return -1;
    if (c->Comparison == scLess || c->Comparison == scLessOrEqual) return 1;
    return 0;
  }
  // Compares only the first KeyFieldCount columns, so a condition on one column of a two-column
  // index accepts any value in the second. A comparison outside the five listed accepts nothing.
  bool Holds(const TSDBScanSearchCondition& c, const uint8_t* record) {
    const int r = CompareRecordKeys(record, c.KeyBuffer, c.KeyFieldCount);
    switch (c.Comparison) {
      case scEqual: return r == 0;
      case scLess: return r < 0;
      case scGreater: return r > 0;
      case scLessOrEqual: return r <= 0;
      case scGreaterOrEqual: return r >= 0;
      default: return false;
    }
  }
  std::unique_ptr<TSDBKeyPath> CreateKeyPath() override { return std::make_unique<TSDBKeyPath>(); }
  // Searches by slot and ignores the record buffer. It returns false and leaves the path alone
  // when the record has been removed, since Entries lists live slots only.
  bool FindRecordPath(int32_t, const TSDBRecordID& id, const uint8_t*,
                      TSDBKeyPath* path) override {
    const auto& e = Entries();
    auto it = std::find(e.begin(), e.end(), SlotOfId(id));
    if (it == e.end()) return false;
    SetPos(path, it - e.begin());
    return true;
  }
  int CompareKeyPaths(const TSDBKeyPath* a, const TSDBKeyPath* b) override {
    return (PosOf(a) > PosOf(b)) - (PosOf(a) < PosOf(b));
  }
  // The position must lie within the entries. The checked at() throws for a path that ScanNext has
  // moved past either end.
  void GetRecordIDAtPath(int32_t, const TSDBKeyPath* path, TSDBRecordID& id) override {
    id = IdOfSlot(Entries().at(static_cast<size_t>(PosOf(path))));
  }
  std::unique_ptr<TSDBIndexScanState> CreateScanState() override {
    return std::make_unique<FakeScanState>();
  }
  bool ScanNext(int32_t session_id, bool first, bool forward, const TSDBScanSearchCondition* start,
                const TSDBScanSearchCondition* end, uint8_t* buffer, TSDBRecordID& id,
                TSDBIndexScanState* state) override;
  int64_t EstimateRangeCount(int32_t, const TSDBScanSearchCondition* a, int64_t record_count,
                             const TSDBScanSearchCondition* b) override;
  int32_t GetEntriesPerPage() override { return 100; }
  void GetRecord(int32_t session_id, TSDBGetRecordRequest& request, ISDBIndexPositionCache*,
                 int32_t) override;

  int64_t scan_steps = 0;  // ScanNext calls that answered an entry

 private:
  // First (lowest) or last position whose entry satisfies `c`; -1 when none.
  int64_t Position(const TSDBScanSearchCondition& c, bool lowest);
  FakeSearchTable* table_;
  // Slot numbers by position, valid for the record stamp kept in built_stamp_.
  std::vector<int64_t> entries_;
  int32_t built_stamp_ = -1;
};

// A set of numbers that are slots when by_position is false and index positions when it is true.
// The two kinds must not be mixed, because the same number means different records.
// ResetBitmapForBuild picks the kind and notes the record stamp; any later Add or Remove then
// makes IsStale true.
class FakeBitmap : public ISDBSearchBitmap {
 public:
  explicit FakeBitmap(FakeRecords* records) : records_(records) {}
  // Leaves by_position and stamp untouched; ResetBitmapForBuild sets those two right after calling
  // this.
  void Reset() override {
    complete = false;
    bits.clear();
  }
  bool IsComplete() const override { return complete; }
  void SetComplete(bool c) override { complete = c; }
  bool IsByPosition() const override { return by_position; }
  bool IsStale() const override { return stamp != records_->Stamp; }
  void SetSize(int64_t) override {}
  // Takes in a number for each slot, removed ones too, matching the bound that GetRecordNoBound
  // reports.
  void SetAll() override {
    for (int64_t s = 0; s < static_cast<int64_t>(records_->slots.size()); ++s) bits.insert(s);
  }
  // A slot number has no meaning among positions, so a bitmap kept by position drops its contents
  // and its complete flag instead of storing it.
  void Include(const TSDBRecordID& id) override {
    if (by_position)
      Reset();
    else
      bits.insert(SlotOfId(id));
  }
  void IncludeByPath(int32_t, const TSDBKeyPath* path) override { bits.insert(PosOf(path)); }
  // When first is true, from is ignored and the search begins at the end that the direction calls
  // for. On false, found is left unchanged.
  bool FindNext(bool first, bool forward, const TSDBRecordID& from,
                TSDBRecordID& found) override {
    int64_t at;
    if (!Next(first, forward, first ? 0 : SlotOfId(from), at)) return false;
    found = IdOfSlot(at);
    return true;
  }
  bool FindNextByPath(bool first, bool forward, const TSDBKeyPath* from, TSDBKeyPath* found,
                      int32_t) override {
    int64_t at;
    if (!Next(first, forward, first ? 0 : PosOf(from), at)) return false;
    SetPos(found, at);
    return true;
  }

  std::set<int64_t> bits;
  bool complete = false;
  bool by_position = false;
  int32_t stamp = -1;

 private:
  // Finds the nearest number strictly beyond from, which need not be in the set itself. With bits
  // {2, 5, 9}, going forward from 5 gives 9, backward from 5 gives 2 and backward from 6 gives 5.
  bool Next(bool first, bool forward, int64_t from, int64_t& at) const {
    if (bits.empty()) return false;
    if (forward) {
      auto it = first ? bits.begin() : bits.upper_bound(from);
      if (it == bits.end()) return false;
      at = *it;
    } else {
      auto it = first ? bits.end() : bits.lower_bound(from);
      if (it == bits.begin()) return false;
      at = *std::prev(it);
    }
    return true;
  }
  FakeRecords* records_;
};

struct FakeCache : ISDBIndexPositionCache {};

// Ties the fakes together: it owns the field and index managers and the record store, and serves
// both interfaces the search works through. Add the field definitions first, then call Define,
// then add records; until Define runs, records is null and nothing that reads data may be called.
class FakeSearchTable : public ISDBSearchTable, public ISDBTableDataServices {
 public:
  FakeSearchTable() : fields(this), indexes(this, nullptr) {}

  // Field definitions are complete: make the record store.
  void Define() {
    fields.RecalcOffsets();
    fields.InitAutoincValues();
    records = std::make_unique<FakeRecords>(fields.FieldDefs.GetRecordSize());
  }
  // Each column is ascending and case-sensitive, which suits CompareRecordKeys, as that never
  // looks at a column's direction. The returned ObjectID is what Index and the search conditions
  // use to name the index.
  int32_t AddIndex(const std::string& name, const std::vector<std::string>& columns,
                   bool unique = false) {
    TSDBIndexDef* def = indexes.IndexDefs.AddIndexDef();
    def->Name = name;
    def->SetColumns(columns, std::vector<std::string>(columns.size(), "ASC"),
                    std::vector<std::string>(columns.size(), "CASE"));
    def->Unique = unique ? 255 : 0;
    def->ObjectID = GetNextObjectID();
    return def->ObjectID;
  }
  // The cast holds because CreateIndexObject makes nothing but FakeSortedIndex objects.
  FakeSortedIndex& Index(int32_t id) { return static_cast<FakeSortedIndex&>(*indexes.GetIndex(id)); }

  TSDBBaseRecordManager* GetRecordManager() override { return records.get(); }
  TSDBBaseFieldManager* GetFieldManager() override { return &fields; }
  TSDBBaseIndexManager* GetIndexManager() override { return &indexes; }
  int32_t GetNextObjectID() override { return next_object_id++; }
  std::unique_ptr<TSDBIndex> CreateIndexObject(TSDBBaseIndexManager* manager) override {
    return std::make_unique<FakeSortedIndex>(manager, this);
  }
  std::string GetTableName() const override { return "ITEMS"; }

  platform::CriticalSection& CriticalSection() override { return lock; }
  // Whether the lock is still held by this thread: another thread cannot take it then.
  bool LockHeld() {
    bool other_got_it = false;
    // The join comes before the flag is read, so a plain bool is enough. The probe leaves the lock
    // at once if it gets it, so asking does not change its state.
    std::thread([&] {
      other_got_it = lock.TryEnter();
      if (other_got_it) lock.Leave();
    }).join();
    return !other_got_it;
  }
  int32_t GetSearchPageSize() override { return page_size; }
  bool IsDiskTable() const override { return false; }
  int64_t GetRecordNoBound(int32_t) override {
    return static_cast<int64_t>(records->slots.size());
  }
  void ReadRecord(int32_t session_id, TSDBGetRecordRequest& request,
                  ISDBIndexPositionCache* cache, int32_t stamp) override {
    // An IndexID of -1 means storage order. Reading the current record also goes straight to the
    // store: the id is enough to find it, and FakeSortedIndex::GetRecord raises on grmCurrent.
    if (request.IndexID != -1 && request.Mode != grmCurrent)
      indexes.GetRecordByIndex(session_id, request, cache, stamp);
    else
      records->GetRecord(session_id, request);
  }
  std::unique_ptr<ISDBIndexPositionCache> CreatePositionCache() override {
    return std::make_unique<FakeCache>();
  }
  const TSDBKeyPath* GetCachedKeyPath(const ISDBIndexPositionCache*, int32_t,
                                      const TSDBRecordID&) override {
    return nullptr;
  }
  // Must be given a FakeBitmap. An index id other than -1 makes the bitmap hold positions in that
  // index, and the return value tells the caller so.
  bool ResetBitmapForBuild(ISDBSearchBitmap& bitmap, int32_t index_id) override {
    auto& fake = static_cast<FakeBitmap&>(bitmap);
    fake.Reset();
    fake.stamp = records->Stamp;
    fake.by_position = index_id != -1;
    return fake.by_position;
  }
  // Keeps the first set position of each run of equal keys. Sorting puts equal keys side by side,
  // so comparing with the last kept one is enough. With keys A A B B and bits {1, 2, 3}, position
  // 1 is kept, 2 differs from it and is kept, and 3 equals 2 and is erased. The bitmap must hold
  // positions in this same index.
  void ClearDuplicateKeys(int32_t, int32_t index_id, ISDBSearchBitmap& bitmap) override {
    auto& fake = static_cast<FakeBitmap&>(bitmap);
    FakeSortedIndex& index = Index(index_id);
    const auto& e = index.Entries();
    const int32_t columns = index.IndexDef->GetColumnCount();
    int64_t kept = -1;
    for (int64_t pos = 0; pos < static_cast<int64_t>(e.size()); ++pos) {
      if (fake.bits.count(pos) == 0) continue;
      if (kept != -1 && index.CompareRecordKeys(records->Data(e[static_cast<size_t>(kept)]),
                                                records->Data(e[static_cast<size_t>(pos)]),
                                                columns) == 0)
        fake.bits.erase(pos);
      else
        kept = pos;
    }
  }

  // Declared before the two managers so that it already has its value when their constructors run,
  // since both are handed this table.
  int32_t next_object_id = 1000;
  TSDBBaseFieldManager fields;
  TSDBBaseIndexManager indexes;
  std::unique_ptr<FakeRecords> records;
  int32_t page_size = 4096;
  platform::CriticalSection lock;
  int32_t order_index_for_stats = -1;  // the cursor index of the running search
  // Each scan started by ScanNext adds to one of these: the first when the cursor has no index,
  // the second when the scanned index is the cursor's own, the third when it is another one.
  int64_t scans_in_storage_order = 0, scans_of_order_index = 0, scans_of_other_index = 0;
  // The answer is still capped at the record count passed in.
  std::optional<int64_t> estimate_override;  // EstimateRangeCount answers this when set
};

inline const std::vector<int64_t>& FakeSortedIndex::Entries() {
  // Without a change to the records the list is reused, so calling this inside loops costs little.
  if (built_stamp_ == table_->records->Stamp) return entries_;
  entries_.clear();
  for (int64_t s = 0; s < static_cast<int64_t>(table_->records->slots.size()); ++s)
    if (table_->records->Alive(s)) entries_.push_back(s);
  const int32_t columns = IndexDef->GetColumnCount();
  // Slots were pushed in ascending order and the sort is stable, so records with equal keys stay
  // in storage order.
  std::stable_sort(entries_.begin(), entries_.end(), [&](int64_t a, int64_t b) {
    return CompareRecordKeys(table_->records->Data(a), table_->records->Data(b), columns) < 0;
  });
  built_stamp_ = table_->records->Stamp;
  return entries_;
}

// Compares column by column and stops at the first difference. Both buffers use the table's record
// layout, so a search key is a whole record buffer with just its key fields filled in. Asking for
// more columns than the index has compares them all; asking for 0 gives equal.
inline int FakeSortedIndex::CompareRecordKeys(const uint8_t* a, const uint8_t* b,
                                              int32_t columns) {
  const TSDBFieldDefs& defs = table_->fields.FieldDefs;
  for (int32_t k = 0; k < columns && k < IndexDef->GetColumnCount(); ++k) {
    const int32_t no = defs.IndexOfName(IndexDef->GetColumn(k).FieldName);
    const TSDBFieldDef& f = *defs.GetItem(no);
    const int r = CompareTypedValuesSign(a + f.BufferOffset, b + f.BufferOffset, f.BaseType,
                                         f.BaseType, GetFieldNullFlag(a, no),
                                         GetFieldNullFlag(b, no), -1, false, f.DataSize,
                                         f.DataSize);
    if (r != 0) return r;
  }
  return 0;
}

// Tests entries one by one from the wanted end instead of bisecting, which keeps it simple enough
// to serve as a reference.
inline int64_t FakeSortedIndex::Position(const TSDBScanSearchCondition& c, bool lowest) {
  const auto& e = Entries();
  const int64_t n = static_cast<int64_t>(e.size());
  if (lowest) {
    for (int64_t p = 0; p < n; ++p)
      if (Holds(c, table_->records->Data(e[static_cast<size_t>(p)]))) return p;
  } else {
    for (int64_t p = n - 1; p >= 0; --p)
      if (Holds(c, table_->records->Data(e[static_cast<size_t>(p)]))) return p;
  }
  return -1;
}

// Answers one entry per call. The opening call turns the conditions into positions and keeps the
// end in the state; later calls only step from the saved path. Take keys 1 3 4 5 8, start > 3 and
// end < 6: going forward, the start is position 2 and the end position 3, so keys 4 and 5 are
// answered and the next call returns false.
inline bool FakeSortedIndex::ScanNext(int32_t session_id, bool first, bool forward,
                                      const TSDBScanSearchCondition* start,
                                      const TSDBScanSearchCondition* end, uint8_t* buffer,
                                      TSDBRecordID& id, TSDBIndexScanState* base_state) {
  auto* state = static_cast<FakeScanState*>(base_state);
  if (first && state->Started) SdbRaise(20078, "Index error: invalid params");
  const int64_t n = static_cast<int64_t>(Entries().size());
  int64_t current = state->Started ? PosOf(&*state->CurrentPath) : -1;
  if (first || !state->Started) {
    if (state->Started == 0) {
      // Counted before any bound is looked up, so a scan that turns out to be empty is counted as
      // well.
      const int32_t cursor_index = table_->order_index_for_stats;
      if (cursor_index == -1)
        ++table_->scans_in_storage_order;
      else if (cursor_index == IndexDef->ObjectID)
        ++table_->scans_of_order_index;
      else
        ++table_->scans_of_other_index;
    }
    TSDBKeyPath own;
    if (start != nullptr) {
      const int64_t at = Position(*start, forward);
      if (at < 0) return false;
      // A new state with first false resumes after the record in id. If that record lies before
      // the range, the position is set one short of the start, so that the step below lands on it:
      // with the start at 5 and the record at 2, current becomes 4 and then 5. A record already
      // inside the range is simply stepped from.
      if (!first) {
        if (!FindRecordPath(session_id, id, buffer, &own)) return false;
        const bool before = forward ? PosOf(&own) < at : PosOf(&own) > at;
        current = before ? (forward ? at - 1 : at + 1) : PosOf(&own);
      } else {
        current = at;
      }
    } else if (first) {
      if (n == 0) return false;
      current = forward ? 0 : n - 1;
    } else {
      if (!FindRecordPath(session_id, id, buffer, &own)) return false;
      current = PosOf(&own);
    }
    // The end is looked up once, from the opposite side. With no end condition the start condition
    // bounds both sides, so an equality scan runs from its first match to its last. With neither
    // condition the scan runs to the end of the entries.
    if (!state->Started && start != nullptr) {
      const int64_t at = Position(end != nullptr ? *end : *start, !forward);
      if (at < 0) return false;
      state->end = at;
      state->has_end = true;
    }
  }
  // The first call answers the position found above; any other call moves on by one.
  if (!first) current += forward ? 1 : -1;
  // Saved before the range checks, so the path has moved even when the call returns false.
  SetPos(&*state->CurrentPath, current);
  if (current < 0 || current >= n) return false;
  if (state->has_end && (forward ? current > state->end : current < state->end)) return false;
  id = IdOfSlot(Entries()[static_cast<size_t>(current)]);
  // Set only once an entry has been answered. Until then another call works out its place afresh,
  // and a call with first true does not raise.
  if (!state->Started) {
    state->Forward = forward ? 1 : 0;
    state->Started = 1;
  }
  ++scan_steps;
  return true;
}

// Counts the entries that satisfy both conditions, so the result is exact unless the override is
// set. Neither condition may be null; for a single condition, pass it twice.
inline int64_t FakeSortedIndex::EstimateRangeCount(int32_t, const TSDBScanSearchCondition* a,
                                                   int64_t record_count,
                                                   const TSDBScanSearchCondition* b) {
  if (table_->estimate_override) return std::min(*table_->estimate_override, record_count);
  int64_t count = 0;
  for (int64_t slot : Entries()) {
    const uint8_t* record = table_->records->Data(slot);
    if (Holds(*a, record) && Holds(*b, record)) ++count;
  }
  return count;
}

// Steps through the index in key order and lets the record store do the copying. BOF is tested
// before EOF_, so it wins if both are set. In an empty index, next from BOF gives position 0,
// which is not below n, and so answers EOF; prior from EOF gives -1 and answers BOF.
inline void FakeSortedIndex::GetRecord(int32_t session_id, TSDBGetRecordRequest& request,
                                       ISDBIndexPositionCache*, int32_t) {
  if (request.Mode == grmCurrent) SdbRaise(20053, "Invalid get record mode for index: grmCurrent");
  const int64_t n = static_cast<int64_t>(Entries().size());
  int64_t pos;
  if (request.BOF) {
    pos = request.Mode == grmNext ? 0 : -1;
  } else if (request.EOF_) {
    pos = request.Mode == grmPrior ? n - 1 : n;
  } else {
    TSDBKeyPath own;
    // Unlike the record store, the index cannot step from a removed record, because it no longer
    // has a position.
    if (!FindRecordPath(session_id, request.RecordID, request.Buffer, &own)) {
      request.Result = grrNotFound;
      return;
    }
    pos = PosOf(&own) + (request.Mode == grmNext ? 1 : -1);
  }
  if (pos >= n) {
    request.Result = grrEOF;
    request.EOF_ = true;
    request.BOF = false;
    return;
  }
  if (pos < 0) {
    request.Result = grrBOF;
    request.BOF = true;
    request.EOF_ = false;
    return;
  }
  request.RecordID = IdOfSlot(Entries()[static_cast<size_t>(pos)]);
  request.BOF = request.EOF_ = false;
  const uint8_t mode = request.Mode;
  // The store must fetch exactly this id rather than step again in storage order, so the mode is
  // switched for the call and then put back for the caller.
  request.Mode = grmCurrent;
  table_->records->GetRecord(session_id, request);
  request.Mode = mode;
}

// A conjunction of comparisons of one field with a constant, or IS [NOT] NULL tests, with SQL's
// NULL rules.  Offers index conditions for indexes whose first column it tests; a less (or
// less-or-equal) test keeps its node, since an index range below a key also holds NULL keys.
class FakeExpression : public ISDBExpression {
 public:
  struct Term {
    int32_t field_no;
    char op;  // = < > l (<=) g (>=) N (IS NULL) n (IS NOT NULL)
    std::vector<uint8_t> value;  // a record buffer holding the constant in the field
  };

  FakeExpression(const TSDBFieldDefs* defs, int32_t record_size)
      : defs_(defs), record_size_(record_size) {}

  // terms_ owns the term for the life of the expression, while active_ only points at it. That
  // lets a term be taken out and put back without its address changing.
  void Add(int32_t field_no, char op, const std::vector<uint8_t>& value_record) {
    terms_.push_back(std::make_unique<Term>(Term{field_no, op, value_record}));
    active_.push_back(terms_.back().get());
  }
  bool Holds(const Term& t, const uint8_t* record) const {
    const bool is_null = GetFieldNullFlag(record, t.field_no);
    if (t.op == 'N') return is_null;
    if (t.op == 'n') return !is_null;
    // A comparison with NULL is not true in SQL, so each operator other than the two NULL tests
    // fails here.
    if (is_null) return false;
    const TSDBFieldDef& f = *defs_->GetItem(t.field_no);
    const int r = CompareTypedValuesSign(record + f.BufferOffset, t.value.data() + f.BufferOffset,
                                         f.BaseType, f.BaseType, false, false, -1, false,
                                         f.DataSize, f.DataSize);
    switch (t.op) {
      case '=': return r == 0;
      case '<': return r < 0;
      case '>': return r > 0;
      case 'l': return r <= 0;
      default: return r >= 0;
    }
  }
  // Every term, taken out or not.
  bool HoldsAll(const uint8_t* record) const {
    for (const auto& t : terms_)
      if (!Holds(*t, record)) return false;
    return true;
  }
  // The terms still in the expression, in their order.
  std::vector<const Term*> Active() const { return {active_.begin(), active_.end()}; }
  // For comparisons that ignore order: AddConditionNode puts a term back at the end, not in its
  // old place.
  std::multiset<const Term*> ActiveSet() const { return {active_.begin(), active_.end()}; }

  void BindToCursor(TSDBCursor&, bool, bool) override {}
  void SetRecordBuffer(const uint8_t* buffer) override { buffer_ = buffer; }
  // Needs SetRecordBuffer first unless no terms are left. An empty conjunction is true, and the
  // first failing term ends the check.
  bool GetAsBoolean() override {
    ++evaluations;
    for (const Term* t : active_)
      if (!Holds(*t, buffer_)) return false;
    return true;
  }
  bool IsEmpty() const override { return active_.empty(); }

  // Offers one condition for each pairing of an active term with an index that starts on its
  // field; two terms on a field that leads two indexes give four conditions.
  void ExtractScanSearchConditions(const TSDBIndexDefs& defs, TSDBScanSearchConditionArray& array,
                                   int32_t) override {
    for (Term* t : active_) {
      for (int32_t i = 0; i < defs.GetCount(); ++i) {
        const TSDBIndexDef& def = *defs.GetItem(i);
        if (defs_->IndexOfName(def.GetColumn(0).FieldName) != t->field_no) continue;
        TSDBScanSearchCondition c;
        std::vector<uint8_t> key = KeyOf(*t);
        c.SetKey(key.data(), record_size_);
        c.KeyFieldCount = 1;
        c.IndexID = def.ObjectID;
        c.FromExpression = 1;
        c.Comparison = ComparisonOf(t->op);
        // With keys NULL, 1 and 5, the range for < 5 covers NULL and 1. The term has to stay in
        // the expression to reject the NULL record.
        if (t->op != '<' && t->op != 'l') {
          // The term's address travels as an opaque node pointer. It is not a real node and may
          // only be cast back by the expression recorded as its owner.
          c.ReplacedNodes.push_back(reinterpret_cast<TSDBExprNode*>(t));
          c.ReplacedNodeOwners.push_back(this);
        }
        array.AddCondition(c);
      }
    }
  }
  // Widens an equality condition by the next index column, one column per call. With an index on
  // (a, b) and the terms a = 1 and b = 2, the key grows from 1 column to 2 and the term for b
  // joins the replaced nodes. Only equality can be widened, because the columns after a range are
  // not in one sorted run.
  bool CanUseIndexForCondition(TSDBScanSearchCondition& c, const TSDBIndexDef& def) override {
    if (c.KeyFieldCount >= def.GetColumnCount() || c.Comparison != scEqual) return false;
    const int32_t field = defs_->IndexOfName(def.GetColumn(c.KeyFieldCount).FieldName);
    // The first fitting term is used; a second one on the same field stays in the expression and
    // is still tested there.
    for (Term* t : active_) {
      if (t->field_no != field || (t->op != '=' && t->op != 'N')) continue;
      const TSDBFieldDef& f = *defs_->GetItem(field);
      SetFieldNullFlag(c.KeyBuffer, field, t->op == 'N');
      std::memcpy(c.KeyBuffer + f.BufferOffset, t->value.data() + f.BufferOffset,
                  static_cast<size_t>(f.DataSize));
      ++c.KeyFieldCount;
      c.ReplacedNodes.push_back(reinterpret_cast<TSDBExprNode*>(t));
      c.ReplacedNodeOwners.push_back(this);
      return true;
    }
    return false;
  }
  // Takes out the terms that the chosen conditions already guarantee. An index outside the array,
  // such as -1, means no condition, and equal indexes are handled once.
  void RemoveAppliedScanConditions(TSDBScanSearchConditionArray& array, int32_t first,
                                   int32_t second) override {
    std::vector<Term*> removed;
    for (int32_t k : {first, second}) {
      if (k < 0 || k >= array.Count() || (k == second && first == second)) continue;
      const TSDBScanSearchCondition& c = array[k];
      for (size_t p = 0; p < c.ReplacedNodes.size(); ++p) {
        if (c.ReplacedNodeOwners[p] != this) continue;
        Term* t = reinterpret_cast<Term*>(c.ReplacedNodes[p]);
        // Both conditions may replace the same term. It is removed once, and meeting it again must
        // not reach the search below, which raises for a term that is not active.
        if (std::find(removed.begin(), removed.end(), t) != removed.end()) continue;
        auto it = std::find(active_.begin(), active_.end(), t);
        if (it == active_.end()) SdbRaise(20059, "Invalid index No (IndexOf)");
        active_.erase(it);
        removed.push_back(t);
      }
    }
  }
  // Puts back a term taken out earlier. The node must come from this expression, since it is cast
  // to a Term without a check.
  void AddConditionNode(TSDBExprNode* node) override {
    active_.push_back(reinterpret_cast<Term*>(node));
  }

  int64_t evaluations = 0;

 private:
  // The NULL tests become comparisons with a NULL key: IS NULL is equality with it, and IS NOT
  // NULL is everything above it, as NULL keys sort lowest.
  static uint8_t ComparisonOf(char op) {
    switch (op) {
      case '=': case 'N': return scEqual;
      case '<': return scLess;
      case '>': case 'n': return scGreater;
      case 'l': return scLessOrEqual;
      default: return scGreaterOrEqual;
    }
  }
  // Works on a copy, so setting the NULL flag for a NULL test does not alter the term's own
  // constant.
  std::vector<uint8_t> KeyOf(const Term& t) const {
    std::vector<uint8_t> key = t.value;
    if (t.op == 'N' || t.op == 'n') SetFieldNullFlag(key.data(), t.field_no, true);
    return key;
  }

  const TSDBFieldDefs* defs_;
  int32_t record_size_;
  const uint8_t* buffer_ = nullptr;
  std::vector<std::unique_ptr<Term>> terms_;
  // The terms still to be tested, pointing into terms_; the search removes them and puts them
  // back.
  std::vector<Term*> active_;
};

}  // namespace sdb::search_fakes
