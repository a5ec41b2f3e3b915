// The one fake engine of the table-layer tests: a table object (the real TSDBTableData, so the
// managers, the search and the bitmaps run as they do in an engine) over
//   - FakeRecordManager: records in a vector in insertion order; a deleted record leaves a
//     hole; ids {kPageBase + position, kRecordNo}, so that a position, a record number and an
//     id are never the same figure by accident;
//   - FakeIndex: the live records sorted on demand by the index's columns (then in storage
//     order), with key paths of a virtual tree (FakeTable::path_depth levels of
//     entries_per_page entries) and range scans resumable from a record;
// a database object that makes these tables, a cursor that opens a field list or a table
// object (fake or real), and an expression of simple comparisons.  Everything an index or a
// search is asked is counted on the table, and a few knobs script failures.
//
// Engines with storage of their own (the memory and temporary engines) are tested with
// themselves; this engine is for what must be seen in isolation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"
#include "engine/storage/pages/key_path.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/index_scan_state.h"
#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/record_field_data.h"
#include "engine/storage/table/scan_condition.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"
#include "engine/storage/table/table_data.h"
#include "tests/engine/storage/table/table_test_util.h"

namespace sdb::fake_engine {

using table_test::AddField;

constexpr int32_t kPageBase = 10;
constexpr uint16_t kRecordNo = 7;

inline TSDBRecordID IdAt(int64_t position) {
  return {kPageBase + static_cast<int32_t>(position), kRecordNo};
}

class FakeRecordManager : public TSDBBaseRecordManager {
 public:
  explicit FakeRecordManager(int32_t record_size) { RecordSize = record_size; }

  // The position of an id (whether or not such a record was ever stored).
  static int64_t Pos(const TSDBRecordID& id) { return int64_t{id.PageNo} - kPageBase; }
  bool Alive(int64_t position) const {
    return position >= 0 && position < static_cast<int64_t>(records.size()) &&
           alive[static_cast<size_t>(position)];
  }
  bool Exists(const TSDBRecordID& id) const { return id.RecordNo == kRecordNo && Alive(Pos(id)); }
  const uint8_t* Data(int64_t position) const {
    return records[static_cast<size_t>(position)].data();
  }
  // Stores a record directly (the table's contract not involved); its position.
  int64_t Add(const std::vector<uint8_t>& record) {
    TSDBRecordID id;
    InsertRecord(0, record.data(), id);
    return Pos(id);
  }
  void Remove(int64_t position) { DeleteRecord(0, IdAt(position)); }
  // 1-based rank of the record among the live ones in storage order.
  // What a change by another session leaves behind: a new stamp.
  void Touch() { ++stamp_; }
  int64_t LiveRank(const TSDBRecordID& id) const {
    int64_t rank = 0;
    for (int64_t p = 0; p <= Pos(id); ++p) rank += Alive(p) ? 1 : 0;
    return rank;
  }

  bool InsertRecord(int32_t, const uint8_t* buffer, TSDBRecordID& record_id) override {
    records.emplace_back(buffer, buffer + RecordSize);
    alive.push_back(true);
    record_id = IdAt(static_cast<int64_t>(records.size()) - 1);
    ++record_count_;
    ++stamp_;
    return true;
  }
  bool UpdateRecord(int32_t, const uint8_t* buffer, const TSDBRecordID& id) override {
    if (!Exists(id)) return false;
    records[static_cast<size_t>(Pos(id))].assign(buffer, buffer + RecordSize);
    ++stamp_;
    return true;
  }
  bool DeleteRecord(int32_t, const TSDBRecordID& id) override {
    if (fail_next_delete) {
      fail_next_delete = false;
      return false;
    }
    if (!Exists(id)) return false;
    alive[static_cast<size_t>(Pos(id))] = false;
    --record_count_;
    ++stamp_;
    return true;
  }
  void DeleteAllRecords(int32_t) override {
    std::fill(alive.begin(), alive.end(), false);
    record_count_ = 0;
    ++stamp_;
  }
  void GetRecord(int32_t, TSDBGetRecordRequest& request) override {
    const auto n = static_cast<int64_t>(records.size());
    int64_t at = -1;
    if (request.Mode == grmCurrent) {
      if (!Exists(request.RecordID)) {
        request.Result = grrNotFound;
        return;
      }
      at = Pos(request.RecordID);
    } else if (request.Mode == grmNext) {
      at = request.BOF ? 0 : request.EOF_ ? n : Pos(request.RecordID) + 1;
      while (at < n && !Alive(at)) ++at;
      if (at >= n) {
        request.BOF = false;
        request.EOF_ = true;
        request.Result = grrEOF;
        return;
      }
    } else {
      at = request.EOF_ ? n - 1 : request.BOF ? -1 : Pos(request.RecordID) - 1;
      while (at >= 0 && !Alive(at)) --at;
      if (at < 0) {
        request.BOF = true;
        request.EOF_ = false;
        request.Result = grrBOF;
        return;
      }
    }
    std::memcpy(request.Buffer, Data(at), static_cast<size_t>(RecordSize));
    ++reads;
    request.RecordID = IdAt(at);
    request.BOF = false;
    request.EOF_ = false;
    request.Result = grrRecord;
  }
  int CompareRecordIDs(const TSDBRecordID& a, const TSDBRecordID& b) override {
    return a.PageNo < b.PageNo ? -1 : a.PageNo > b.PageNo ? 1 : 0;
  }
  int64_t EstimateRecordNo(int32_t, const TSDBRecordID& id) override {
    int64_t before = 0;
    for (int64_t p = 0; p < Pos(id) && p < static_cast<int64_t>(records.size()); ++p)
      before += Alive(p) ? 1 : 0;
    return before;
  }

  std::vector<std::vector<uint8_t>> records;
  std::vector<bool> alive;
  int64_t reads = 0;              // records copied out
  bool fail_next_delete = false;  // the next DeleteRecord stores nothing and answers false
};

class FakeTable;

class FakeIndex : public TSDBIndex {
 public:
  FakeIndex(TSDBBaseIndexManager* manager, FakeTable* table) : TSDBIndex(manager), table_(table) {}

  // Live record positions in index order (cached while the records do not change).
  const std::vector<int64_t>& Order();
  // Whether `record` satisfies `condition` (a missing condition always holds).
  bool Holds(const TSDBScanSearchCondition* condition, const uint8_t* record);
  bool Holds(const TSDBScanSearchCondition& condition, const uint8_t* record) {
    return Holds(&condition, record);
  }
  // The path of the entry at `rank` (0-based, index order) and back.
  void MakePath(int64_t rank, TSDBKeyPath* path) const;
  int64_t RankOf(const TSDBKeyPath* path) const;

  void CreateIndex(TSDBCursor* cursor, TSDBIndexDef* index_def, bool table_empty) override;
  void DropIndex(int32_t) override;
  void EmptyIndex(int32_t) override;
  void RebuildIndex(TSDBCursor* cursor) override;
  void GetRecord(int32_t session_id, TSDBGetRecordRequest& request, ISDBIndexPositionCache*,
                 int32_t) override;
  std::unique_ptr<TSDBKeyPath> CreateKeyPath() override { return std::make_unique<TSDBKeyPath>(); }
  bool FindRecordPath(int32_t, const TSDBRecordID& record_id, const uint8_t*,
                      TSDBKeyPath* path) override;
  int CompareKeyPaths(const TSDBKeyPath* a, const TSDBKeyPath* b) override {
    return a->Compare(*b);
  }
  int64_t GetRecNo(int32_t, const TSDBRecordID& record_id, const uint8_t*) override;
  void GetRecordIDByRecNo(int32_t, TSDBRecordID& record_id, int64_t rec_no) override;
  void ClearDuplicateKeys(int32_t session_id, TSDBRecordBitmap* bitmap) override;
  std::unique_ptr<TSDBIndexScanState> CreateScanState() override {
    return std::make_unique<ScanState>();
  }
  bool ScanNext(int32_t session_id, bool first, bool forward,
                const TSDBScanSearchCondition* start, const TSDBScanSearchCondition* end,
                uint8_t* buffer, TSDBRecordID& record_id, TSDBIndexScanState* state) override;
  int CompareRecordKeys(const uint8_t* a, const uint8_t* b, int32_t column_count) override;
  // As set: the order (keys, then record) holds either way.
  bool StoresWholeKeys() const override { return whole_keys; }
  int GetConditionDirection(const TSDBScanSearchCondition* condition,
                            const TSDBScanSearchCondition*) override {
    if (condition == nullptr) return 0;
    const TSDBScanComparison c = condition->Comparison;
    return c == scGreater || c == scGreaterOrEqual ? -1
           : c == scLess || c == scLessOrEqual     ? 1
                                                   : 0;
  }
  // Exact: the entries satisfying both conditions (FakeTable::estimate_override when set).
  int64_t EstimateRangeCount(int32_t, const TSDBScanSearchCondition* condition1,
                             int64_t record_count,
                             const TSDBScanSearchCondition* condition2) override;
  bool IsKeyUnique(int32_t, const uint8_t* buffer) override;
  // No other live record has the new key (the record keyed by the old buffer does not count).
  bool IsKeyUniqueForUpdate(int32_t session_id, const uint8_t* old_buffer,
                            const uint8_t* new_buffer) override;
  // Counted; an insert also moves RootPageNo on, as if the root had split.
  void InsertRecordKey(TSDBCursor*) override;
  void DeleteRecordKey(TSDBCursor*) override;
  void UpdateRecordKey(TSDBCursor*) override;
  int32_t GetEntriesPerPage() override;
  void GetRecordIDAtPath(int32_t, const TSDBKeyPath* path, TSDBRecordID& record_id) override;

  int64_t scan_steps = 0;  // entries ScanNext answered
  bool whole_keys = false;  // what StoresWholeKeys answers
  int64_t estimates = 0;   // EstimateRangeCount calls

 private:
  struct ScanState : TSDBIndexScanState {
    int64_t rank = -1;     // of the last entry answered
    int64_t end = -1;      // last rank of the range
    bool has_end = false;
  };
  // First (lowest) or last rank whose entry satisfies `c`; -1 when none.
  int64_t Position(const TSDBScanSearchCondition& c, bool lowest);
  int64_t RankOfRecord(const TSDBRecordID& record_id);

  FakeTable* table_;
  std::vector<int64_t> order_;
  const FakeRecordManager* order_store_ = nullptr;
  int32_t order_stamp_ = -1;
};

class FakeTable : public TSDBTableData {
 public:
  // `database` is borrowed; without one, object ids count from 1000 and the table has a lock
  // of its own.  The three managers exist from the start (fields, indexes, constraints).
  explicit FakeTable(TSDBDatabaseData* database = nullptr)
      : TSDBTableData(database),
        fields((EnsureManagers(), *FieldManager)),
        indexes(*IndexManager),
        constraints(*ConstraintManager) {
    TableName = "ITEMS";
  }

  // The field definitions in `fields` are complete: offsets, counters and an empty store.
  void Define() {
    fields.RecalcOffsets();
    fields.InitAutoincValues();
    CreateRecordManager();
  }
  // `defs` become the table's fields (new object ids), then an empty store.
  void Define(TSDBFieldDefs& defs) {
    SetFieldDefs(defs);
    CreateRecordManager();
  }
  FakeRecordManager& Records() { return static_cast<FakeRecordManager&>(*RecordManager); }
  const FakeRecordManager& Records() const {
    return static_cast<const FakeRecordManager&>(*RecordManager);
  }
  // The table's pages (for an index kind that keeps pages), for the table and its indexes.
  void UsePages(TSDBPageManager* pages) {
    PageManager = pages;
    indexes.PageManager = pages;
    indexes.TempPageManager = pages;
  }
  // Stores `buffer` as a new record (nothing else involved); its id.
  TSDBRecordID Store(const uint8_t* buffer) {
    TSDBRecordID id;
    Records().InsertRecord(0, buffer, id);
    return id;
  }
  // Declares an index over `columns` without building it (the fake index sorts on demand);
  // its object id.
  int32_t DeclareIndex(const std::string& name, const std::vector<std::string>& columns,
                       bool unique = false) {
    TSDBIndexDef* def = table_test::AddIndex(indexes.IndexDefs, name, columns, unique);
    def->ObjectID = GetNextObjectID();
    return def->ObjectID;
  }
  FakeIndex& Index(int32_t index_id) { return static_cast<FakeIndex&>(*GetIndex(index_id)); }
  // Whether this thread still holds the lock: another thread cannot take it then.
  bool LockHeld() {
    bool other_got_it = false;
    std::thread([&] {
      other_got_it = CriticalSection().TryEnter();
      if (other_got_it) CriticalSection().Leave();
    }).join();
    return !other_got_it;
  }

  void CreateRecordManager() override {
    RecordManager = std::make_unique<FakeRecordManager>(GetRecordSize());
  }
  int32_t GetNextObjectID() override {
    return Database != nullptr ? TSDBTableData::GetNextObjectID() : next_object_id++;
  }
  int64_t GetRecordNoBound(int32_t) override {
    return static_cast<int64_t>(Records().records.size());
  }
  int64_t RecordIDToRecordNo(const TSDBRecordID& id) override { return FakeRecordManager::Pos(id); }
  void RecordNoToRecordID(TSDBRecordID& id, int64_t no) override { id = IdAt(no); }
  void SetPhysicalRecNo(TSDBCursor* cursor, int64_t rec_no) override {
    int64_t seen = 0;
    for (int64_t p = 0; p < static_cast<int64_t>(Records().records.size()); ++p)
      if (Records().Alive(p) && ++seen == rec_no) cursor->RecordID = IdAt(p);
  }
  int64_t GetPhysicalRecNo(TSDBCursor* cursor) override {
    return Records().LiveRank(cursor->RecordID);
  }
  int64_t GetStoredRecordCount(TSDBCursor*) override { return RecordManager->RecordCount(); }
  std::unique_ptr<TSDBIndex> CreateIndexObject(TSDBBaseIndexManager* manager) override {
    return std::make_unique<FakeIndex>(manager, this);
  }
  void ApplyChanges(int32_t session_id, bool in_transaction) override {
    ++applies;
    TSDBTableData::ApplyChanges(session_id, in_transaction);
  }
  void CancelChanges(int32_t session_id, bool in_transaction) override {
    ++cancels;
    TSDBTableData::CancelChanges(session_id, in_transaction);
  }
  void ReloadTableState(int32_t) override { ++reloads; }
  int32_t GetSearchPageSize() override { return search_page_size; }

  // The contract of the engines' insert, update and delete.
  bool InsertRecord(TSDBCursor* cursor) override {
    platform::CriticalSectionGuard lock(CriticalSection());
    if (!RecordManager || cursor->RecordBuffer == nullptr) SdbRaise(Err::kRecordBufferNil, "Nil pointer occured");
    if (!RecordManager->InsertRecord(SessionIDOf(cursor), cursor->RecordBuffer, cursor->RecordID))
      return false;
    AfterRecordChange(cursor);
    IndexManager->InsertKeys(cursor);
    cursor->BOF = false;
    cursor->EOF_ = false;
    ApplyChanges(SessionIDOf(cursor), false);
    return true;
  }
  bool UpdateRecord(TSDBCursor* cursor) override {
    platform::CriticalSectionGuard lock(CriticalSection());
    IndexManager->UpdateKeys(cursor);
    if (!RecordManager->UpdateRecord(SessionIDOf(cursor), cursor->RecordBuffer, cursor->RecordID))
      return false;
    AfterRecordChange(cursor);
    ApplyChanges(SessionIDOf(cursor), false);
    return true;
  }
  bool DeleteRecord(TSDBCursor* cursor) override {
    platform::CriticalSectionGuard lock(CriticalSection());
    const bool was_current = BeforeRecordDelete(cursor);
    IndexManager->DeleteKeys(cursor);
    if (!RecordManager->DeleteRecord(SessionIDOf(cursor), cursor->RecordID)) return false;
    AfterRecordDelete(cursor, was_current);
    ApplyChanges(SessionIDOf(cursor), false);
    return true;
  }

  TSDBBaseFieldManager& fields;
  TSDBBaseIndexManager& indexes;
  TSDBBaseConstraintManager& constraints;

  // Knobs.
  int32_t next_object_id = 1000;
  bool fail_next_build = false;            // the next CreateIndex raises (code 1)
  int32_t root_page_for_builds = 7;        // a built index's RootPageNo
  int32_t entries_per_page = 4;            // of the indexes' virtual trees
  int32_t path_depth = 2;
  int32_t search_page_size = 0;            // GetSearchPageSize (0: no page manager)
  std::optional<int64_t> estimate_override;  // EstimateRangeCount answers this when set
  int32_t order_index_for_stats = -1;      // the cursor index of the running search
  std::function<void(TSDBCursor*)> on_rebuild;
  // Counters.
  int32_t applies = 0, cancels = 0, reloads = 0;
  int32_t builds = 0, rebuilds = 0, inserts = 0, updates = 0, deletes = 0, drops = 0,
          empties = 0, index_reads = 0;
  int64_t scans_in_storage_order = 0, scans_of_order_index = 0, scans_of_other_index = 0;
};

// A database object of the fake engine.
class FakeDatabase : public TSDBDatabaseData {
 public:
  TSDBTableData* CreateTableData(TSDBCursor* cursor) override {
    auto table = std::make_unique<FakeTable>(this);
    table->TableName = cursor->TableName;
    ++created;
    return AddTableData(std::move(table));
  }
  int32_t GetNextObjectID() override { return next_id++; }

  int32_t next_id = 1;
  int32_t created = 0;
};

// A cursor on a field list (Open: its record layout, nothing behind it) or on a table object of
// any engine (Attach: registered with the table, reads through TSDBTableData::GetRecord under
// the table's lock).  InitRecord clears a record and applies the defaults of `Defaults` when
// set.  Close leaves the table; the destructor closes an attached cursor.
class FakeCursor : public TSDBCursor {
 public:
  ~FakeCursor() override { Close(); }

  void Open(const TSDBFieldDefs& fields, const TSDBConstraintDefs* constraints = nullptr) {
    InitFieldDefsFrom(fields, constraints);
    if (RecordBuffer == nullptr) RecordBuffer = AllocRecordBuffer();
  }
  void Attach(TSDBTableData& table, TSDBBaseSession* session) {
    table_ = &table;
    Session = session;
    TableName = table.TableName;
    InitFieldDefsFrom(table.FieldManager->FieldDefs, nullptr);
    IndexDefs = std::make_unique<TSDBIndexDefs>();
    IndexDefs->Assign(table.IndexManager->IndexDefs);
    RecordBuffer = AllocRecordBuffer();
    table.OpenTable(this);
    BOF = true;
    EOF_ = false;
  }
  void Close() {
    if (table_ != nullptr) table_->CloseTable(this);
    table_ = nullptr;
    if (RecordBuffer != nullptr) FreeRecordBuffer(RecordBuffer);
    if (OldRecordBuffer != nullptr) FreeRecordBuffer(OldRecordBuffer);
  }
  TSDBTableData* Table() const { return table_; }

  void InitRecord(uint8_t* buffer, bool apply_defaults) override {
    ClearRecord(buffer);
    if (apply_defaults && !Temporary && Defaults != nullptr)
      Defaults->SetDefaultValues(Session, buffer);
  }
  TSDBGetRecordResult GetRecord(TSDBGetRecordMode mode) override {
    if (table_ == nullptr) return TSDBCursor::GetRecord(mode);
    platform::CriticalSectionGuard lock(table_->CriticalSection());
    return table_->GetRecord(this, mode);
  }
  void First() override {
    BOF = true;
    EOF_ = false;
  }
  void Last() override {
    BOF = false;
    EOF_ = true;
  }
  // An edit of the current record: OldRecordBuffer (made on first use) := RecordBuffer.
  // Without one, an update takes the old record from the store.
  void BeginEdit() {
    if (OldRecordBuffer == nullptr) OldRecordBuffer = AllocRecordBuffer();
    std::memcpy(OldRecordBuffer, RecordBuffer, static_cast<size_t>(RecordBufferSize));
  }
  // A clean record buffer for an insert.
  void BeginInsert() { InitRecordBuffer(RecordBuffer); }

  TSDBBaseFieldManager* Defaults = nullptr;

 private:
  TSDBTableData* table_ = nullptr;
};

// A record buffer of a cursor, given back at the end of the scope.
struct CursorRecordBuffer {
  explicit CursorRecordBuffer(TSDBCursor& owner) : cursor(owner) {}
  ~CursorRecordBuffer() { cursor.FreeRecordBuffer(data); }
  CursorRecordBuffer(const CursorRecordBuffer&) = delete;
  CursorRecordBuffer& operator=(const CursorRecordBuffer&) = delete;
  TSDBCursor& cursor;
  uint8_t* data = cursor.AllocRecordBuffer();
};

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
  // "field = value" over INTEGER field `field_no` of `defs` (which must outlive it).
  static std::unique_ptr<FakeExpression> IntEquals(const TSDBFieldDefs& defs, int32_t field_no,
                                                   int32_t value) {
    auto expression = std::make_unique<FakeExpression>(&defs, defs.GetRecordSize());
    std::vector<uint8_t> record(static_cast<size_t>(defs.GetRecordSize()), 0);
    SetRecordFieldData(field_no, defs, &value, record.data());
    expression->Add(field_no, '=', record);
    return expression;
  }

  void Add(int32_t field_no, char op, const std::vector<uint8_t>& value_record) {
    terms_.push_back(std::make_unique<Term>(Term{field_no, op, value_record}));
    active_.push_back(terms_.back().get());
  }
  bool Holds(const Term& t, const uint8_t* record) const {
    const bool is_null = GetFieldNullFlag(record, t.field_no);
    if (t.op == 'N') return is_null;
    if (t.op == 'n') return !is_null;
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
  std::multiset<const Term*> ActiveSet() const { return {active_.begin(), active_.end()}; }

  void BindToCursor(TSDBCursor&, ISDBAO*, TSDBCursor*) override {}
  void SetRecordBuffer(const uint8_t* buffer) override { buffer_ = buffer; }
  bool GetAsBoolean() override {
    ++evaluations;
    for (const Term* t : active_)
      if (!Holds(*t, buffer_)) return false;
    return true;
  }
  bool IsEmpty() const override { return active_.empty(); }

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
        c.FromExpression = true;
        c.Comparison = ComparisonOf(t->op);
        if (t->op != '<' && t->op != 'l') {
          c.ReplacedNodes.push_back(reinterpret_cast<TSDBExprNode*>(t));
          c.ReplacedNodeOwners.push_back(this);
        }
        array.AddCondition(c);
      }
    }
  }
  bool CanUseIndexForCondition(TSDBScanSearchCondition& c, const TSDBIndexDef& def) override {
    if (c.KeyFieldCount >= def.GetColumnCount() || c.Comparison != scEqual) return false;
    const int32_t field = defs_->IndexOfName(def.GetColumn(c.KeyFieldCount).FieldName);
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
  void RemoveAppliedScanConditions(TSDBScanSearchConditionArray& array, int32_t first,
                                   int32_t second) override {
    std::vector<Term*> removed;
    for (int32_t k : {first, second}) {
      if (k < 0 || k >= array.Count() || (k == second && first == second)) continue;
      const TSDBScanSearchCondition& c = array[k];
      for (size_t p = 0; p < c.ReplacedNodes.size(); ++p) {
        if (c.ReplacedNodeOwners[p] != this) continue;
        Term* t = reinterpret_cast<Term*>(c.ReplacedNodes[p]);
        if (std::find(removed.begin(), removed.end(), t) != removed.end()) continue;
        auto it = std::find(active_.begin(), active_.end(), t);
        if (it == active_.end()) SdbRaise(Err::kIndexNoInvalid, "Invalid index No (IndexOf)");
        active_.erase(it);
        removed.push_back(t);
      }
    }
  }
  void AddConditionNode(TSDBExprNode* node) override {
    active_.push_back(reinterpret_cast<Term*>(node));
  }

  int64_t evaluations = 0;

 private:
  static TSDBScanComparison ComparisonOf(char op) {
    switch (op) {
      case '=': case 'N': return scEqual;
      case '<': return scLess;
      case '>': case 'n': return scGreater;
      case 'l': return scLessOrEqual;
      default: return scGreaterOrEqual;
    }
  }
  std::vector<uint8_t> KeyOf(const Term& t) const {
    std::vector<uint8_t> key = t.value;
    if (t.op == 'N' || t.op == 'n') SetFieldNullFlag(key.data(), t.field_no, true);
    return key;
  }

  const TSDBFieldDefs* defs_;
  int32_t record_size_;
  const uint8_t* buffer_ = nullptr;
  std::vector<std::unique_ptr<Term>> terms_;
  std::vector<Term*> active_;
};

// --- FakeIndex ---------------------------------------------------------------------------------

inline const std::vector<int64_t>& FakeIndex::Order() {
  const FakeRecordManager& store = table_->Records();
  if (order_store_ == &store && order_stamp_ == store.Stamp()) return order_;
  order_.clear();
  for (int64_t p = 0; p < static_cast<int64_t>(store.records.size()); ++p)
    if (store.Alive(p)) order_.push_back(p);
  const int32_t columns = IndexDef->GetColumnCount();
  std::stable_sort(order_.begin(), order_.end(), [&](int64_t a, int64_t b) {
    return CompareRecordKeys(store.Data(a), store.Data(b), columns) < 0;
  });
  order_store_ = &store;
  order_stamp_ = store.Stamp();
  return order_;
}

inline int FakeIndex::CompareRecordKeys(const uint8_t* a, const uint8_t* b,
                                        int32_t column_count) {
  const TSDBFieldDefs& defs = table_->fields.FieldDefs;
  for (int32_t i = 0; i < column_count && i < IndexDef->GetColumnCount(); ++i) {
    const TSDBIndexColumn& column = IndexDef->GetColumn(i);
    const int32_t no = defs.IndexOfName(column.FieldName);
    const TSDBFieldDef& field = *defs.GetItem(no);
    int c = CompareTypedValuesSign(a + field.BufferOffset, b + field.BufferOffset, field.BaseType,
                                   field.BaseType, GetFieldNullFlag(a, no),
                                   GetFieldNullFlag(b, no), -1, false, field.DataSize,
                                   field.DataSize);
    if (column.Descending != 0) c = -c;
    if (c != 0) return c;
  }
  return 0;
}

inline bool FakeIndex::Holds(const TSDBScanSearchCondition* condition, const uint8_t* record) {
  if (condition == nullptr) return true;
  const int c = CompareRecordKeys(record, condition->KeyBuffer, condition->KeyFieldCount);
  switch (condition->Comparison) {
    case scEqual: return c == 0;
    case scLess: return c < 0;
    case scGreater: return c > 0;
    case scLessOrEqual: return c <= 0;
    case scGreaterOrEqual: return c >= 0;
    default: return false;
  }
}

inline int32_t FakeIndex::GetEntriesPerPage() { return table_->entries_per_page; }

inline void FakeIndex::MakePath(int64_t rank, TSDBKeyPath* path) const {
  const int32_t depth = table_->path_depth;
  const int64_t base = table_->entries_per_page;
  if (static_cast<double>(rank) >= std::pow(static_cast<double>(base), depth))
    throw std::logic_error("the fake index's virtual tree is too small");
  std::vector<int32_t> digits(static_cast<size_t>(depth));
  for (int32_t level = depth - 1; level >= 0; --level) {
    digits[static_cast<size_t>(level)] = static_cast<int32_t>(rank % base);
    rank /= base;
  }
  path->Clear();
  int64_t prefix = 0;
  for (int32_t level = 0; level < depth; ++level) {
    path->Push(static_cast<int32_t>(1000 * level + prefix), digits[static_cast<size_t>(level)],
               table_->entries_per_page);
    prefix = prefix * base + digits[static_cast<size_t>(level)];
  }
}

inline int64_t FakeIndex::RankOf(const TSDBKeyPath* path) const {
  int64_t rank = 0;
  for (int32_t level = 0; level < path->Depth; ++level)
    rank = rank * table_->entries_per_page + path->At(level).EntryNo;
  return rank;
}

inline int64_t FakeIndex::RankOfRecord(const TSDBRecordID& record_id) {
  const std::vector<int64_t>& order = Order();
  for (size_t i = 0; i < order.size(); ++i)
    if (IdAt(order[i]) == record_id) return static_cast<int64_t>(i);
  return -1;
}

inline bool FakeIndex::FindRecordPath(int32_t, const TSDBRecordID& record_id, const uint8_t*,
                                      TSDBKeyPath* path) {
  const int64_t rank = RankOfRecord(record_id);
  if (rank < 0) return false;
  MakePath(rank, path);
  return true;
}

inline void FakeIndex::GetRecordIDAtPath(int32_t, const TSDBKeyPath* path,
                                         TSDBRecordID& record_id) {
  record_id = IdAt(Order().at(static_cast<size_t>(RankOf(path))));
}

inline int64_t FakeIndex::GetRecNo(int32_t, const TSDBRecordID& record_id, const uint8_t*) {
  const int64_t rank = RankOfRecord(record_id);
  return rank < 0 ? -1 : rank + 1;
}

inline void FakeIndex::GetRecordIDByRecNo(int32_t, TSDBRecordID& record_id, int64_t rec_no) {
  record_id = IdAt(Order().at(static_cast<size_t>(rec_no - 1)));
}

inline void FakeIndex::CreateIndex(TSDBCursor* cursor, TSDBIndexDef* def, bool table_empty) {
  TSDBIndex::CreateIndex(cursor, def, table_empty);
  ++table_->builds;
  if (table_->fail_next_build) {
    table_->fail_next_build = false;
    SdbRaise(Err{1}, "build failed");
  }
  IndexDef->RootPageNo = table_->root_page_for_builds;
  def->RootPageNo = IndexDef->RootPageNo;
}
inline void FakeIndex::DropIndex(int32_t) { ++table_->drops; }
inline void FakeIndex::EmptyIndex(int32_t) { ++table_->empties; }
inline void FakeIndex::RebuildIndex(TSDBCursor* cursor) {
  ++table_->rebuilds;
  if (table_->on_rebuild) table_->on_rebuild(cursor);
}
inline void FakeIndex::InsertRecordKey(TSDBCursor*) {
  ++table_->inserts;
  IndexDef->RootPageNo += 1;
}
inline void FakeIndex::DeleteRecordKey(TSDBCursor*) { ++table_->deletes; }
inline void FakeIndex::UpdateRecordKey(TSDBCursor*) { ++table_->updates; }

inline bool FakeIndex::IsKeyUnique(int32_t, const uint8_t* buffer) {
  const FakeRecordManager& store = table_->Records();
  for (int64_t p = 0; p < static_cast<int64_t>(store.records.size()); ++p)
    if (store.Alive(p) &&
        CompareRecordKeys(store.Data(p), buffer, IndexDef->GetColumnCount()) == 0)
      return false;
  return true;
}

inline bool FakeIndex::IsKeyUniqueForUpdate(int32_t session_id, const uint8_t* old_buffer,
                                            const uint8_t* new_buffer) {
  if (CompareRecordKeys(old_buffer, new_buffer, IndexDef->GetColumnCount()) == 0) return true;
  return IsKeyUnique(session_id, new_buffer);
}

inline void FakeIndex::ClearDuplicateKeys(int32_t session_id, TSDBRecordBitmap* bitmap) {
  const FakeRecordManager& store = table_->Records();
  const int32_t id = IndexDef->ObjectID;
  const uint8_t* kept = nullptr;
  TSDBKeyPath path;
  const std::vector<int64_t> order = Order();
  for (int64_t p : order) {
    FindRecordPath(session_id, IdAt(p), nullptr, &path);
    if (!bitmap->IsSetByPath(id, &path)) continue;
    const uint8_t* record = store.Data(p);
    if (kept != nullptr && CompareRecordKeys(kept, record, IndexDef->GetColumnCount()) == 0)
      bitmap->ExcludeByPath(id, &path);
    else
      kept = record;
  }
}

inline int64_t FakeIndex::Position(const TSDBScanSearchCondition& c, bool lowest) {
  const std::vector<int64_t>& order = Order();
  const auto n = static_cast<int64_t>(order.size());
  const FakeRecordManager& store = table_->Records();
  if (lowest) {
    for (int64_t r = 0; r < n; ++r)
      if (Holds(c, store.Data(order[static_cast<size_t>(r)]))) return r;
  } else {
    for (int64_t r = n - 1; r >= 0; --r)
      if (Holds(c, store.Data(order[static_cast<size_t>(r)]))) return r;
  }
  return -1;
}

inline bool FakeIndex::ScanNext(int32_t, bool first, bool forward,
                                const TSDBScanSearchCondition* start,
                                const TSDBScanSearchCondition* end, uint8_t*,
                                TSDBRecordID& record_id, TSDBIndexScanState* base_state) {
  auto* state = static_cast<ScanState*>(base_state);
  if (first && state->Started) SdbRaise(Err::kScanNextInvalidParams, "Index error: invalid params");
  const auto n = static_cast<int64_t>(Order().size());
  int64_t rank = state->Started ? state->rank : -1;
  if (first || !state->Started) {
    if (!state->Started) {
      const int32_t cursor_index = table_->order_index_for_stats;
      if (cursor_index == -1)
        ++table_->scans_in_storage_order;
      else if (cursor_index == IndexDef->ObjectID)
        ++table_->scans_of_order_index;
      else
        ++table_->scans_of_other_index;
    }
    if (start != nullptr) {
      const int64_t at = Position(*start, forward);
      if (at < 0) return false;
      if (!first) {
        const int64_t own = RankOfRecord(record_id);
        if (own < 0) return false;
        const bool before = forward ? own < at : own > at;
        rank = before ? (forward ? at - 1 : at + 1) : own;
      } else {
        rank = at;
      }
    } else if (first) {
      if (n == 0) return false;
      rank = forward ? 0 : n - 1;
    } else {
      rank = RankOfRecord(record_id);
      if (rank < 0) return false;
    }
    if (!state->Started && start != nullptr) {
      const int64_t at = Position(end != nullptr ? *end : *start, !forward);
      if (at < 0) return false;
      state->end = at;
      state->has_end = true;
    }
  }
  if (!first) rank += forward ? 1 : -1;
  state->rank = rank;
  if (rank < 0 || rank >= n) return false;
  if (state->has_end && (forward ? rank > state->end : rank < state->end)) return false;
  record_id = IdAt(Order()[static_cast<size_t>(rank)]);
  MakePath(rank, &state->CurrentPath.emplace());
  if (!state->Started) {
    state->Forward = forward;
    state->Started = true;
  }
  ++scan_steps;
  return true;
}

inline int64_t FakeIndex::EstimateRangeCount(int32_t, const TSDBScanSearchCondition* condition1,
                                             int64_t record_count,
                                             const TSDBScanSearchCondition* condition2) {
  ++estimates;
  if (table_->estimate_override) return std::min(*table_->estimate_override, record_count);
  int64_t count = 0;
  for (int64_t p : Order()) {
    const uint8_t* record = table_->Records().Data(p);
    count += Holds(condition1, record) && Holds(condition2, record) ? 1 : 0;
  }
  return count;
}

inline void FakeIndex::GetRecord(int32_t session_id, TSDBGetRecordRequest& request,
                                 ISDBIndexPositionCache*, int32_t) {
  ++table_->index_reads;
  if (request.Mode == grmCurrent)
    SdbRaise(Err::kIndexGetRecordCurrent, "Invalid get record mode for index: grmCurrent");
  const auto n = static_cast<int64_t>(Order().size());
  int64_t rank;
  if (request.BOF) {
    rank = request.Mode == grmNext ? 0 : -1;
  } else if (request.EOF_) {
    rank = request.Mode == grmPrior ? n - 1 : n;
  } else {
    const int64_t own = RankOfRecord(request.RecordID);
    if (own < 0) {
      request.Result = grrNotFound;
      return;
    }
    rank = own + (request.Mode == grmNext ? 1 : -1);
  }
  if (rank >= n) {
    request.Result = grrEOF;
    request.EOF_ = true;
    request.BOF = false;
    return;
  }
  if (rank < 0) {
    request.Result = grrBOF;
    request.BOF = true;
    request.EOF_ = false;
    return;
  }
  request.RecordID = IdAt(Order()[static_cast<size_t>(rank)]);
  request.BOF = request.EOF_ = false;
  const TSDBGetRecordMode mode = request.Mode;
  request.Mode = grmCurrent;
  table_->Records().GetRecord(session_id, request);
  request.Mode = mode;
}

}  // namespace sdb::fake_engine
