#include "engine/access/local_cursor.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "engine/access/def_conversions.h"
#include "engine/access/local_session.h"
#include "engine/access/opening_locks.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/design_time_mode.h"
#include "engine/storage/table/disk_engine_hooks.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/local_blob_stream.h"
#include "engine/storage/table/local_cursor_factory.h"
#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/table_data.h"

namespace sdb {

namespace {

std::atomic<bool> locate_seeks{true};
std::atomic<int64_t> locate_seeks_made{0};

constexpr uint8_t kInsertedFlag = 3;  // status byte after this cursor inserted the record

// Runs `release` when the scope is left by an exception (file locks a change took must not
// outlive a change that raised); errors of the release itself are swallowed, the first one
// passes on.  Unless `armed` (nothing to release), it counts no exceptions either: a temporary
// result's post passes here once a row.
template <class Release>
class ReleaseOnUnwind {
 public:
  explicit ReleaseOnUnwind(Release release, bool armed = true)
      : release_(std::move(release)), exceptions_(armed ? std::uncaught_exceptions() : -1) {}
  ~ReleaseOnUnwind() {
    if (exceptions_ < 0 || std::uncaught_exceptions() <= exceptions_) return;
    DropFailure([&] { release_(); });
  }
  ReleaseOnUnwind(const ReleaseOnUnwind&) = delete;
  ReleaseOnUnwind& operator=(const ReleaseOnUnwind&) = delete;

 private:
  Release release_;
  int exceptions_;
};

// A copy of a record buffer in the cursor's scratch block (kept between calls, so that a
// change does not allocate).
class ScratchBuffer {
 public:
  ScratchBuffer(MemBlock& block, const uint8_t* source, int32_t size)
      : size_(static_cast<size_t>(size)) {
    if (block.data() == nullptr || block.size() < size) block = MemBlock(size);
    data_ = block.data();
    std::memcpy(data_, source, size_);
  }
  uint8_t* data() const { return data_; }
  void CopyTo(uint8_t* dest) const { std::memcpy(dest, data_, size_); }

 private:
  uint8_t* data_ = nullptr;
  size_t size_;
};

}  // namespace

TSDBLocalCursor::TSDBLocalCursor() {
  PositionCache = std::make_unique<TSDBIndexPositionCache>();
  DesignMode = DesignTimeMode;
}

TSDBLocalCursor::~TSDBLocalCursor() {
  // A destructor cannot report; the base still gives the buffers back.
  DropFailure([&] {
    if (TableData != nullptr) {
      // Streams first: letting one go may still drop data attached to the record buffer.
      platform::CriticalSectionGuard lock(TableData->CriticalSection());
      while (!BlobStreams.empty()) ReleaseStream(BlobStreams.size() - 1, false);
      if (RecordBuffer != nullptr) TableData->ReleaseRecordBuffer(RecordBuffer);
      if (OldRecordBuffer != nullptr) TableData->ReleaseRecordBuffer(OldRecordBuffer);
    }
    CloseTable();
  });
}

// --- Helpers --------------------------------------------------------------------------------------

TSDBDatabaseData* TSDBLocalCursor::CurrentDatabase() {
  TSDBLocalSession* session = Session != nullptr ? Session->AsLocalSession() : nullptr;
  TSDBDatabaseData* database = session != nullptr ? session->GetDatabase() : nullptr;
  if (database == nullptr && TableData != nullptr) database = TableData->Database;
  if (database == nullptr) SdbRaise(Err::kNilPointer);
  DatabaseData = database;
  return database;
}

ISDBDiskTable* TSDBLocalCursor::DiskTable() const { return disk_table_; }

void TSDBLocalCursor::SetTableData(TSDBTableData* table) {
  TableData = table;
  disk_table_ = table != nullptr ? table->DiskHooks() : nullptr;
}

bool TSDBLocalCursor::UsesFileLocks() const {
  return Session != nullptr && Session->MultiUser && DiskTable() != nullptr;
}

bool TSDBLocalCursor::InTransaction() const {
  return Session != nullptr && Session->InTransaction;
}

void TSDBLocalCursor::CopyIndexDefs() {
  static const TSDBIndexDefs kNoIndexes;
  // The stamp first: a change that ends after it moves the stamp on.
  const uint64_t stamp = TableData->DefinitionsStamp();
  const TSDBIndexDefs& indexes =
      TableData->IndexManager ? TableData->IndexManager->IndexDefs : kNoIndexes;
  // An offered list made while the definitions were as they are now, or one that equals the
  // table's, stands for the copy.
  std::unique_ptr<TSDBIndexDefs> offered = std::move(offered_.IndexDefs);
  if (offered && offered_.Stamp != 0 && offered_.Stamp == stamp) {
    assert(SameEngineIndexDefs(offered.get(), &indexes));
    IndexDefs = std::move(offered);
  } else if (offered && SameEngineIndexDefs(offered.get(), &indexes)) {
    IndexDefs = std::move(offered);
  } else {
    auto copy = std::make_unique<TSDBIndexDefs>();
    copy->Assign(indexes);
    IndexDefs = std::move(copy);
  }
  IndexDefsStamp = stamp;
}

void TSDBLocalCursor::RefreshDefinitions() {
  // The index and constraint lists are copied anew; the field lists are not vouched for at the
  // new stamp.
  DefinitionsStamp = 0;
  CopyIndexDefs();
  auto constraints = std::make_unique<TSDBConstraintDefs>();
  if (TableData->ConstraintManager) constraints->Assign(TableData->ConstraintManager->ConstraintDefs);
  ConstraintDefs = std::move(constraints);
  // The current index may have been dropped: IndexID follows the name (-1 when it is gone).
  if (!IndexName.empty()) SetIndexName(IndexName);
}

void TSDBLocalCursor::StoreRecordIDInBuffer(uint8_t* buffer) const {
  std::memcpy(buffer + RecordIDOffset, &RecordID, sizeof RecordID);
}

TSDBRecordID TSDBLocalCursor::RecordIDFromBuffer(const uint8_t* buffer) const {
  TSDBRecordID id;
  std::memcpy(&id, buffer + RecordIDOffset, sizeof id);
  return id;
}

void TSDBLocalCursor::RequireRecordBuffer() const {
  if (RecordBuffer == nullptr) SdbRaise(Err::kNilPointerOccured);
}

void TSDBLocalCursor::TargetBufferRecord() {
  if (RecordBuffer != nullptr && RecordBufferSize >= RecordIDOffset + kRecordIDSize)
    RecordID = RecordIDFromBuffer(RecordBuffer);
}

bool TSDBLocalCursor::BuffersEqual(const uint8_t* a, const uint8_t* b) const {
  // By value and type: bytes after a text's terminator, large-value caches and the cursor's
  // tail do not count.
  return TableData->FieldManager == nullptr || TableData->FieldManager->RecordBuffersEqual(a, b);
}

// --- Structure ------------------------------------------------------------------------------------

void TSDBLocalCursor::CreateTable(const TSDBFieldDefs* field_defs, const TSDBIndexDefs* index_defs,
                                  const TSDBConstraintDefs* constraint_defs) {
  TSDBDatabaseData* database = CurrentDatabase();
  platform::CriticalSectionGuard lock(database->CriticalSection());
  CloseTable();
  if (database->TableExists(TableName)) DeleteTable();
  const bool existed = database->FindTableData(this) != nullptr;
  TSDBTableData* table = database->GetTableData(this);
  if (table == nullptr) SdbRaise(Err::kNilPointer);
  try {
    table->CreateTable(this, field_defs, index_defs, constraint_defs);
  } catch (...) {
    // A table object made for this creation must not stay listed half-made (unless the engine
    // freed it already).
    if (!existed) database->RemoveTableData(table).reset();
    CloseTable();
    throw;
  }
  // A disk table is left closed; the next open loads it afresh.
  if (auto* disk = dynamic_cast<ISDBDiskTable*>(table)) disk->FreeIfUnused();
  CloseTable();
}

TSDBTableData* TSDBLocalCursor::FindTableObject(TSDBDatabaseData* database) {
  // A disk table exists in its file; its object is made when this process has none yet.
  if (dynamic_cast<ISDBDiskDatabase*>(database) != nullptr) return database->GetTableData(this);
  return database->FindTableData(this);
}

void TSDBLocalCursor::FreeUnusedDiskTable(TSDBDatabaseData* database, TSDBTableData* table) {
  for (const auto& listed : database->Tables)
    if (listed.get() == table) {
      if (auto* disk = dynamic_cast<ISDBDiskTable*>(table)) disk->FreeIfUnused();
      return;
    }
}

template <class Action>
void TSDBLocalCursor::OnClosedTable(Err missing_code, Err not_found_code, Action action) {
  TSDBDatabaseData* database = CurrentDatabase();
  platform::CriticalSectionGuard lock(database->CriticalSection());
  CloseTable();
  try {
    if (!database->TableExists(TableName))
      SdbRaiseFmt(missing_code, "Table '%s' not found", {TableName});
    TSDBTableData* table = FindTableObject(database);
    if (table == nullptr)
      SdbRaiseFmt(not_found_code, "Table not found, table name = %s", {TableName});
    action(*table);
    FreeUnusedDiskTable(database, table);
  } catch (...) {
    CloseTable();
    throw;
  }
  CloseTable();
}

void TSDBLocalCursor::DeleteTable() {
  OnClosedTable(Err::kDeleteTableNotFound, Err::kDeleteTableObjectGone,
                [this](TSDBTableData& table) { table.DeleteTable(this, false); });
}

void TSDBLocalCursor::EmptyTable() {
  OnClosedTable(Err::kEmptyTableNotFound, Err::kEmptyTableObjectGone,
                [this](TSDBTableData& table) { table.EmptyTable(this); });
}

void TSDBLocalCursor::EmptyOpenTable() {
  TSDBTableData* table = TableData;
  if (table == nullptr) SdbRaise(Err::kNilPointerOccured);
  platform::CriticalSectionGuard lock(table->CriticalSection());
  while (!BlobStreams.empty()) ReleaseStream(BlobStreams.size() - 1, false);
  CancelRange();
  CancelFilter();
  FilterCallback = nullptr;
  FilterCallbackData = nullptr;
  ExtraFilterExpression = nullptr;
  DistinctFieldCount = 0;
  DistinctFromKeys = false;
  DistinctKeyHeld = false;
  SetIndexName("");
  table->EmptyTable(this);
  // A new position cache and record bitmap, the objects kept where they can be made as new:
  // a kept statement empties and refills its result table on every run.
  RenewPositionCache();
  RenewRecordBitmap(table);
  RecordID = TSDBRecordID();
  BOF = true;
  EOF_ = false;
}

void TSDBLocalCursor::RenameTable(std::string_view new_name) {
  TSDBDatabaseData* database = CurrentDatabase();
  platform::CriticalSectionGuard lock(database->CriticalSection());
  CloseTable();
  if (!database->TableExists(TableName))
    SdbRaiseFmt(Err::kRenameTableNotFound, "Table '%s' not found", {TableName});
  if (database->TableExists(new_name))
    SdbRaiseFmt(Err::kTableExists, "Table %s already exists", {new_name});
  TSDBTableData* table = FindTableObject(database);
  if (table == nullptr)
    SdbRaiseFmt(Err::kRenameTableObjectGone, "Table not found, table name = %s", {TableName});
  table->RenameTable(new_name, this);
  // The object keeps the old name: it goes, and the new name gets an object of its own.
  FreeUnusedDiskTable(database, table);
  CloseTable();
  TableName = std::string(new_name);
}

void TSDBLocalCursor::ExchangeTable(std::string_view other_name) {
  TSDBDatabaseData* database = CurrentDatabase();
  platform::CriticalSectionGuard lock(database->CriticalSection());
  CloseTable();
  const std::string own_name = TableName;
  for (std::string_view name : {std::string_view(own_name), other_name})
    if (!database->TableExists(name))
      SdbRaiseFmt(Err::kRenameTableNotFound, "Table '%s' not found", {name});
  TSDBTableData* table = FindTableObject(database);
  TableName = std::string(other_name);
  TSDBTableData* other = nullptr;
  try {
    other = FindTableObject(database);
  } catch (...) {
    TableName = own_name;
    throw;
  }
  TableName = own_name;
  if (table == nullptr || other == nullptr)
    SdbRaiseFmt(Err::kRenameTableObjectGone, "Table not found, table name = %s", {TableName});
  table->ExchangeTable(*other, this);
  // The objects carry each other's names now; they go, and each name gets an object anew.
  FreeUnusedDiskTable(database, table);
  FreeUnusedDiskTable(database, other);
  CloseTable();
}

void TSDBLocalCursor::InitFieldDefs() {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  static const TSDBFieldDefs kNoFields;
  const TSDBFieldDefs& fields = TableData->FieldManager ? TableData->FieldManager->FieldDefs : kNoFields;
  const TSDBConstraintDefs* constraints =
      TableData->ConstraintManager ? &TableData->ConstraintManager->ConstraintDefs : nullptr;
  const uint64_t stamp = TableData->DefinitionsStamp();
  TSDBKeptCursorDefs offered = std::move(offered_);
  offered_.Stamp = 0;
  // Lists of this cursor that are the table's at the current stamp (nothing projected or
  // renamed since: that clears the stamp) stand as they are, a visible list kept among them:
  // a result cursor handed to a query's dataset at every run of a kept statement.
  if (DefinitionsStamp != 0 && DefinitionsStamp == stamp && !offered.TableFieldDefs &&
      TableFieldDefs && FieldDefs && ConstraintDefs && IndexDefs && IndexDefsStamp == stamp) {
    assert(SameEngineFieldDefsApartFromPlaces(TableFieldDefs.get(), &fields));
    assert(SameFieldsInPlaces(FieldDefs.get(), TableFieldDefs.get()));
    assert(constraints == nullptr ||
           SameEngineConstraintDefs(ConstraintDefs.get(), constraints));
    SetSizesFromTableFields();
    return;
  }
  DefinitionsStamp = 0;
  if (!TakeStampedDefinitions(stamp, fields, constraints, offered) &&
      !TakeOfferedDefinitions(fields, constraints, offered))
    InitFieldDefsFrom(fields, constraints);
  if (!ConstraintDefs) ConstraintDefs = std::make_unique<TSDBConstraintDefs>();
  // All four lists are the table's as of `stamp` when the index list is too; a projection kept
  // across the opening is not.
  if (!KeepFieldDefs && IndexDefs && IndexDefsStamp == stamp) DefinitionsStamp = stamp;
}

bool TSDBLocalCursor::TakeStampedDefinitions(uint64_t stamp,
                                             [[maybe_unused]] const TSDBFieldDefs& fields,
                                             const TSDBConstraintDefs* constraints,
                                             TSDBKeptCursorDefs& offered) {
  if (offered.Stamp == 0 || offered.Stamp != stamp || KeepFieldDefs || !offered.TableFieldDefs ||
      !offered.FieldDefs || !offered.ConstraintDefs)
    return false;
  // The lists were the table's, placed, when the stamp was this one, and nothing changed them
  // since (the stamp moves on with every change of the table's definitions).
  assert(SameEngineFieldDefsApartFromPlaces(offered.TableFieldDefs.get(), &fields));
  assert(SameFieldsInPlaces(offered.FieldDefs.get(), offered.TableFieldDefs.get()));
#ifndef NDEBUG
  TSDBFieldDefs placed;
  placed.Assign(*offered.TableFieldDefs);
  PlaceTableFields(placed);
  assert(SameFieldsInPlaces(offered.TableFieldDefs.get(), &placed));
#endif
  assert(constraints == nullptr ||
         SameEngineConstraintDefs(offered.ConstraintDefs.get(), constraints));
  TableFieldDefs = std::move(offered.TableFieldDefs);
  FieldDefs = std::move(offered.FieldDefs);
  if (constraints != nullptr) ConstraintDefs = std::move(offered.ConstraintDefs);
  assert(offered.RecordEnd ==
         (TableFieldDefs->GetCount() > 0 ? TableFieldDefs->GetRecordSize() : 0));
  SetSizesForRecordEnd(offered.RecordEnd);
  return true;
}

bool TSDBLocalCursor::TakeOfferedDefinitions(const TSDBFieldDefs& fields,
                                             const TSDBConstraintDefs* constraints,
                                             TSDBKeptCursorDefs& offered) {
  // A fresh copy is the table's list with the offsets worked out again and each FieldNo its
  // position, the visible list the same (unless kept), the constraints as the table has them.
  // Without an offer the cursor's own lists (an opening again) stand in.  A list renamed,
  // projected or made from other definitions fails the comparison.
  const bool keep_visible = KeepFieldDefs && FieldDefs;
  std::unique_ptr<TSDBFieldDefs>& table =
      offered.TableFieldDefs ? offered.TableFieldDefs : TableFieldDefs;
  std::unique_ptr<TSDBFieldDefs>& visible = offered.FieldDefs ? offered.FieldDefs : FieldDefs;
  std::unique_ptr<TSDBConstraintDefs>& kept_constraints =
      offered.ConstraintDefs ? offered.ConstraintDefs : ConstraintDefs;
  if (!table || !SameEngineFieldDefsApartFromPlaces(table.get(), &fields)) return false;
  PlaceTableFields(*table);
  if (!keep_visible && !(visible && SameFieldsInPlaces(visible.get(), table.get()))) return false;
  if (constraints != nullptr &&
      !(kept_constraints && SameEngineConstraintDefs(kept_constraints.get(), constraints))) {
    auto copy = std::make_unique<TSDBConstraintDefs>();
    copy->Assign(*constraints);
    kept_constraints = std::move(copy);
  }
  if (&table != &TableFieldDefs) TableFieldDefs = std::move(table);
  if (!keep_visible && &visible != &FieldDefs) FieldDefs = std::move(visible);
  if (constraints != nullptr && &kept_constraints != &ConstraintDefs)
    ConstraintDefs = std::move(kept_constraints);
  SetSizesFromTableFields();
  return true;
}

void TSDBLocalCursor::OpenTable(const TSDBFieldDefs* field_defs, const TSDBIndexDefs* index_defs,
                                const TSDBConstraintDefs* constraint_defs) {
  if (Opened) return;
  TSDBDatabaseData* database = CurrentDatabase();
  platform::CriticalSectionGuard lock(database->CriticalSection());
  TSDBTableData* table = database->FindTableData(this);
  if (table == nullptr) {
    if (dynamic_cast<ISDBDiskDatabase*>(database) != nullptr) {
      table = database->CreateTableData(this);
    } else if (DesignMode) {
      table = database->GetTableData(this);
      table->CreateTable(this, field_defs, index_defs, constraint_defs);
    } else {
      SdbRaiseFmt(Err::kOpenTableNotFound, "Table not found, table name = %s", {TableName});
    }
  }
  if (table == nullptr) SdbRaise(Err::kNilPointer);
  table->OpenTable(this);
  SetTableData(table);
  BOF = true;
  EOF_ = false;
  CopyIndexDefs();
  BlobStreams.clear();
  RenewRecordBitmap(table);
  Opened = true;
}

void TSDBLocalCursor::AttachTableData(TSDBTableData* table_data) {
  if (table_data == nullptr) SdbRaise(Err::kNilPointer);
  platform::CriticalSectionGuard lock(table_data->CriticalSection());
  table_data->OpenTable(this);
  SetTableData(table_data);
  DatabaseData = table_data->Database;
  BOF = true;
  EOF_ = false;
  CopyIndexDefs();
  BlobStreams.clear();
  InitFieldDefs();
  RenewRecordBitmap(table_data);
  Opened = true;
}

void TSDBLocalCursor::CloseTable() {
  TSDBTableData* table = TableData;
  std::unique_lock<platform::CriticalSection> lock;  // the table's lock, when there is a table
  if (table != nullptr) lock = std::unique_lock(table->CriticalSection());
  // Lists left for the next opening carry the stamp they are the table's at, while it still
  // is the table's (asked before the table may be freed).
  const uint64_t stamp =
      table != nullptr && DefinitionsStamp == table->DefinitionsStamp() ? DefinitionsStamp : 0;
  DefinitionsStamp = 0;
  IndexDefsStamp = 0;
  // Streams first: releasing one may still need the table; nothing written is stored.
  while (!BlobStreams.empty()) ReleaseStream(BlobStreams.size() - 1, false);
  if (table != nullptr) {
    ISDBDiskTable* const disk = disk_table_;  // the disk hooks of `table` (SetTableData)
    table->CloseTable(this);
    SetTableData(nullptr);
    if (disk != nullptr) {
      disk->FreeIfUnused();
    } else if (DesignMode && (InMemory || Temporary)) {
      table->DeleteTable(this, true);
    }
  }
  // The bitmap stays with the cursor, emptied, for its next opening (a kept statement closes
  // and opens its tables on every run); it answers for no table until then.
  if (TSDBRecordBitmap* bitmap = RecordBitmap ? RecordBitmap->AsRecordBitmap() : nullptr) {
    bitmap->Renew();
    closed_bitmap_ = std::move(RecordBitmap);
  }
  RecordBitmap.reset();
  FilterExpression.reset();
  if (LeaveDefinitionsIn != nullptr && TableFieldDefs && FieldDefs && !KeepFieldDefs) {
    LeaveDefinitionsIn->TableFieldDefs = std::move(TableFieldDefs);
    LeaveDefinitionsIn->FieldDefs = std::move(FieldDefs);
    LeaveDefinitionsIn->ConstraintDefs = std::move(ConstraintDefs);
    LeaveDefinitionsIn->IndexDefs = std::move(IndexDefs);
    LeaveDefinitionsIn->Stamp = LeaveDefinitionsIn->IndexDefs ? stamp : 0;
    LeaveDefinitionsIn->RecordEnd = RecordDataSize;
  }
  TableFieldDefs.reset();
  if (!KeepFieldDefs) FieldDefs.reset();
  IndexDefs.reset();
  ConstraintDefs.reset();
}

void TSDBLocalCursor::RenewRecordBitmap(TSDBTableData* table) {
  if (table == nullptr) SdbRaise(Err::kBitmapNilTable);
  if (!RecordBitmap && closed_bitmap_) RecordBitmap = std::move(closed_bitmap_);
  if (TSDBRecordBitmap* bitmap = RecordBitmap ? RecordBitmap->AsRecordBitmap() : nullptr) {
    bitmap->TableData = table;
    bitmap->Renew();
  } else {
    RecordBitmap = std::make_unique<TSDBRecordBitmap>(table);
  }
}

void TSDBLocalCursor::RenewPositionCache() {
  if (TSDBIndexPositionCache* cache = PositionCache ? PositionCache->AsPositionCache() : nullptr)
    cache->Renew();
  else
    PositionCache = std::make_unique<TSDBIndexPositionCache>();
}

void TSDBLocalCursor::CloseForReopen(TSDBKeptCursorDefs* keep) {
  LeaveDefinitionsIn = keep;
  try {
    CloseTable();
  } catch (...) {
    LeaveDefinitionsIn = nullptr;
    throw;
  }
  LeaveDefinitionsIn = nullptr;
  Opened = false;
  OpenReadLockHeld = false;
  RecordBuffer = nullptr;
  PriorRecordBuffer = nullptr;
  OldRecordBuffer = nullptr;
  IndexName.clear();
  IndexID = -1;
  RangeLowKey = nullptr;
  RangeHighKey = nullptr;
  RangeLowExclusive = false;
  RangeHighExclusive = false;
  RangeLowFieldCount = 0;
  RangeHighFieldCount = 0;
  DistinctFieldCount = 0;
  DistinctFromKeys = false;
  DistinctKeyHeld = false;
  ExtraFilterExpression = nullptr;
  FilterCallback = nullptr;
  FilterCallbackData = nullptr;
  KeptSearch.reset();
  RenewPositionCache();
  RecordID = TSDBRecordID();
  BOF = false;
  EOF_ = false;
  InBatch = false;
  SetStatus(TSDBCursorStatus::kDone);
  SetErrorText({});
}

platform::CriticalSection& TSDBLocalCursor::TableCriticalSection() {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  return TableData->CriticalSection();
}

bool TSDBLocalCursor::MayOpenTables() const {
  // The program's filter handler may read or open any table.
  return FilterCallback != nullptr ||
         (FilterExpression != nullptr && FilterExpression->MayRunQueries()) ||
         (ExtraFilterExpression != nullptr && ExtraFilterExpression->MayRunQueries());
}

// Left held for the Unlock that follows: the lock analysis cannot pair the two.
void TSDBLocalCursor::Lock() NO_THREAD_SAFETY_ANALYSIS { TableCriticalSection().Enter(); }

void TSDBLocalCursor::Unlock() {
  if (TableData == nullptr) SdbRaise(Err::kUnlockClosedCursor);
  TableData->Unlock();
}

bool TSDBLocalCursor::LockTable(TSDBTableLockType lock_type, int32_t tries, int32_t sleep_ms) {
  if (TableData == nullptr) SdbRaise(Err::kLockTableClosed);
  ISDBDiskTable* disk = DiskTable();
  return disk == nullptr || disk->LockTable(SessionIDOf(this), lock_type, tries, sleep_ms);
}

bool TSDBLocalCursor::UnlockTable(TSDBTableLockType lock_type, bool only_if_held) {
  if (TableData == nullptr) SdbRaise(Err::kUnlockTableClosed);
  ISDBDiskTable* disk = DiskTable();
  return disk == nullptr || disk->UnlockTable(SessionIDOf(this), lock_type, only_if_held);
}

void TSDBLocalCursor::RenameField(std::string_view old_name, std::string_view new_name) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  TableData->RenameField(old_name, new_name);
}

TSDBIndexDefs* TSDBLocalCursor::GetIndexDefs() {
  if (TableData != nullptr) CopyIndexDefs();
  return IndexDefs.get();
}

void TSDBLocalCursor::AddIndex(const TSDBIndexDef& index_def) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  if (IndexDefs && IndexDefs->GetDefByName(index_def.Name) != nullptr)
    SdbRaiseFmt(Err::kIndexExists, "Cannot create index '%s'. Index already exists",
                {index_def.Name});
  TSDBIndexDef copy;
  copy.Assign(index_def);
  TableData->AddIndex(copy, this);
  RefreshDefinitions();
}

void TSDBLocalCursor::DeleteIndex(std::string_view index_name) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  const TSDBIndexDef* def = IndexDefs ? IndexDefs->GetDefByName(index_name) : nullptr;
  if (def == nullptr)
    SdbRaiseFmt(Err::kDeleteIndexNotFound, "Cannot delete index '%s'. Index not found",
                {index_name});
  TableData->DeleteIndex(def->ObjectID, this);
  RefreshDefinitions();
}

void TSDBLocalCursor::DeleteAllIndexes() {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  TableData->DeleteAllIndexes(this);
  RefreshDefinitions();
}

void TSDBLocalCursor::FindOrCreateIndex(const std::vector<std::string>& field_names,
                                        const std::vector<std::string>& directions,
                                        const std::vector<std::string>& case_flags,
                                        std::string& index_name) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  std::vector<std::string> names = field_names;
  if (TableFieldDefs && FieldDefs) {
    for (std::string& name : names) {
      if (TableFieldDefs->IndexOfName(name) >= 0) continue;
      const TSDBFieldDef* visible = FieldDefs->GetDefByName(name);
      if (visible == nullptr) continue;
      if (visible->FieldNo >= 0 && visible->FieldNo < TableFieldDefs->GetCount())
        name = TableFieldDefs->GetItem(visible->FieldNo)->Name;
    }
  }
  TableData->FindOrCreateIndex(this, names, directions, case_flags, index_name);
  CopyIndexDefs();
}

// --- Records --------------------------------------------------------------------------------------

void TSDBLocalCursor::InitRecord(uint8_t* buffer, bool apply_defaults) {
  ClearRecord(buffer);
  if (!Temporary && apply_defaults && TableData != nullptr && TableData->FieldManager)
    TableData->FieldManager->SetDefaultValues(Session, buffer);
}

void TSDBLocalCursor::FreeRecordBuffer(uint8_t*& buffer) {
  if (buffer == nullptr) return;
  if (TableData != nullptr) TableData->ReleaseRecordBuffer(buffer);
  TSDBCursor::FreeRecordBuffer(buffer);
}

int64_t TSDBLocalCursor::GetRecordCount() {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  return TableData->GetRecordCount(this);
}

TSDBGetRecordResult TSDBLocalCursor::GetRecord(TSDBGetRecordMode mode) {
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  const TSDBGetRecordResult result = TableData->GetRecord(this, mode);
  if (result == grrRecord && RecordBuffer != nullptr && RecordBufferSize >= RecordIDOffset + 6)
    StoreRecordIDInBuffer(RecordBuffer);
  return result;
}

bool TSDBLocalCursor::ReadRecordBatch(TSDBRecordBatch& batch) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  return TableData->ReadRecordBatch(this, batch);
}

bool TSDBLocalCursor::ReadMatchingRecords(const TSDBRecordVisitor& visit) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  return TableData->ReadMatchingRecords(this, visit);
}

void TSDBLocalCursor::SetRecNo(int64_t rec_no) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  TableData->SetRecNo(this, rec_no);
}

int64_t TSDBLocalCursor::GetRecNo() {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  return TableData->GetRecNo(this);
}

void TSDBLocalCursor::First() {
  BOF = true;
  EOF_ = false;
}

void TSDBLocalCursor::Last() {
  BOF = false;
  EOF_ = true;
}

void TSDBLocalCursor::Insert() {}

// --- Changes --------------------------------------------------------------------------------------

void TSDBLocalCursor::Edit() {
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  SetStatus(TSDBCursorStatus::kDone);
  if (Temporary) {
    SetStatus(TSDBCursorStatus::kUpdateTemporary);
    return;
  }
  if (!UsesFileLocks()) return;
  RequireRecordBuffer();
  ISDBDiskTable* disk = DiskTable();
  const int32_t session_id = SessionIDOf(this);
  const TSDBTableLockType lock_type =
      InTransaction() ? TSDBTableLockType::kTransactionWrite : TSDBTableLockType::kEdit;
  // The record to lock and re-read is the one in the buffer (the dataset's current record),
  // not necessarily the one this cursor fetched last.
  TargetBufferRecord();
  if (!LockTableAndRecord(disk, session_id, lock_type)) return;
  ReleaseOnUnwind release([&] {
    disk->UnlockRecord(session_id, RecordID);
    disk->UnlockTable(session_id, lock_type, false);
  });
  // Re-read: the record must still be there and hold what the caller read.
  ScratchBuffer scratch(scratch_, RecordBuffer, RecordBufferSize);
  if (GetRecord(grmCurrent) != grrRecord) {
    SetStatus(TSDBCursorStatus::kUpdateDeleted);
    scratch.CopyTo(RecordBuffer);
  } else if (!BuffersEqual(scratch.data(), RecordBuffer)) {
    SetStatus(TSDBCursorStatus::kUpdateModified);
    scratch.CopyTo(RecordBuffer);
  }
  if (Status() != TSDBCursorStatus::kDone) {
    disk->UnlockRecord(session_id, RecordID);
    disk->UnlockTable(session_id, lock_type, false);
  }
}

void TSDBLocalCursor::Post(bool is_insert) {
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  SetStatus(TSDBCursorStatus::kDone);
  SetErrorText({});
  RequireRecordBuffer();
  const bool file_locks = UsesFileLocks();
  ISDBDiskTable* disk = DiskTable();
  const int32_t session_id = SessionIDOf(this);
  const bool in_transaction = InTransaction();
  if (file_locks) {
    const TSDBTableLockType lock_type =
        in_transaction ? TSDBTableLockType::kTransactionWrite : TSDBTableLockType::kWrite;
    if (!disk->LockTable(session_id, lock_type, 2250, 40)) {
      SetStatus(TSDBCursorStatus::kTableLocked);
      return;
    }
  }
  // Only this call's own write lock: the edit's locks stay for the Cancel that follows.
  ReleaseOnUnwind release(
      [&] { disk->UnlockTable(session_id, TSDBTableLockType::kWrite, false); },
      file_locks && !in_transaction);
  bool checked = true;
  try {
    if (is_insert) {
      if (disk != nullptr) disk->ReadTableState(session_id);
      if (TableData->FieldManager) TableData->FieldManager->SetAutoincValues(Session, RecordBuffer);
    }
    if (!Temporary && TableData->ConstraintManager)
      TableData->ConstraintManager->CheckRecord(session_id, RecordBuffer, OldRecordBuffer,
                                                is_insert, true);
  } catch (const ESDBException& e) {
    // A refused record is a status; failures without a native code (streams, arithmetic)
    // pass on to the caller.
    if (e.Code() == Err::kNone) throw;
    SetStatus(TSDBCursorStatus::kCheckFailed);
    SetErrorText(e.Message());
    checked = false;
  }
  if (checked) {
    ReleaseStreams(/*only_writable=*/true, /*store=*/true);
    if (is_insert) {
      if (TableData->InsertRecord(this)) {
        StoreRecordIDInBuffer(RecordBuffer);
        RecordBuffer[RecordIDOffset + TSDBCursor::kRecordIDSize] = kInsertedFlag;
      } else {
        SetStatus(TSDBCursorStatus::kInsertRefused);
      }
    } else {
      RecordID = RecordIDFromBuffer(RecordBuffer);
      ScratchBuffer scratch(scratch_, RecordBuffer, RecordBufferSize);  // the new values
      if (GetRecord(grmCurrent) != grrRecord) {
        SetStatus(TSDBCursorStatus::kUpdateDeleted);
      } else if (OldRecordBuffer != nullptr && !BuffersEqual(RecordBuffer, OldRecordBuffer)) {
        SetStatus(TSDBCursorStatus::kUpdateModified);
      }
      scratch.CopyTo(RecordBuffer);
      if (Status() == TSDBCursorStatus::kDone && !TableData->UpdateRecord(this))
        SetStatus(TSDBCursorStatus::kUpdateRefused);
    }
  }
  if (disk != nullptr && file_locks) {
    if (!is_insert && Status() != TSDBCursorStatus::kCheckFailed) {
      disk->UnlockRecord(session_id, RecordID);
      if (!in_transaction) disk->UnlockTable(session_id, TSDBTableLockType::kEdit, false);
    }
    if (!in_transaction) disk->UnlockTable(session_id, TSDBTableLockType::kWrite, false);
  }
}

bool TSDBLocalCursor::LockTableAndRecord(ISDBDiskTable* disk, int32_t session_id,
                                         TSDBTableLockType lock_type) {
  if (!disk->LockTable(session_id, lock_type, 900, 100)) {
    SetStatus(TSDBCursorStatus::kTableLocked);
    return false;
  }
  if (!disk->LockRecord(session_id, RecordID, 15, 100)) {
    disk->UnlockTable(session_id, lock_type, false);
    SetStatus(TSDBCursorStatus::kRecordLocked);
    return false;
  }
  return true;
}

void TSDBLocalCursor::Delete() {
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  SetStatus(TSDBCursorStatus::kDone);
  const bool file_locks = UsesFileLocks();
  ISDBDiskTable* disk = DiskTable();
  const int32_t session_id = SessionIDOf(this);
  const bool in_transaction = InTransaction();
  const TSDBTableLockType lock_type =
      in_transaction ? TSDBTableLockType::kTransactionWrite : TSDBTableLockType::kWrite;
  if (!Temporary) RequireRecordBuffer();
  // The record locked is the record deleted: the one in the buffer.
  TargetBufferRecord();
  if (file_locks && !LockTableAndRecord(disk, session_id, lock_type)) return;
  ReleaseOnUnwind release([&] {
    if (!file_locks) return;
    disk->UnlockRecord(session_id, RecordID);
    if (!in_transaction) disk->UnlockTable(session_id, TSDBTableLockType::kWrite, false);
  });
  if (Temporary) {
    SetStatus(TSDBCursorStatus::kDeleteTemporary);
  } else {
    ScratchBuffer scratch(scratch_, RecordBuffer, RecordBufferSize);
    if (GetRecord(grmCurrent) != grrRecord) {
      SetStatus(TSDBCursorStatus::kDeleteDeleted);
    } else if (!BuffersEqual(scratch.data(), RecordBuffer)) {
      // Compared by value: the cursor's tail and cached large-value data are no change.
      SetStatus(TSDBCursorStatus::kDeleteModified);
    }
    scratch.CopyTo(RecordBuffer);
    if (Status() == TSDBCursorStatus::kDone && !TableData->DeleteRecord(this))
      SetStatus(TSDBCursorStatus::kDeleteRefused);
  }
  if (file_locks) {
    disk->UnlockRecord(session_id, RecordID);
    if (!in_transaction) disk->UnlockTable(session_id, TSDBTableLockType::kWrite, false);
  }
}

bool TSDBLocalCursor::DeleteEveryRecord() {
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  SetStatus(TSDBCursorStatus::kDone);
  if (!CanDeleteEveryRecord() || TableData == nullptr) return false;
  const bool file_locks = UsesFileLocks();
  ISDBDiskTable* disk = DiskTable();
  const int32_t session_id = SessionIDOf(this);
  const bool in_transaction = InTransaction();
  const TSDBTableLockType lock_type =
      in_transaction ? TSDBTableLockType::kTransactionWrite : TSDBTableLockType::kWrite;
  if (file_locks && !disk->LockTable(session_id, lock_type, 900, 100)) {
    SetStatus(TSDBCursorStatus::kTableLocked);
    return false;
  }
  ReleaseOnUnwind release([&] {
    if (file_locks && !in_transaction) disk->UnlockTable(session_id, lock_type, false);
  });
  const bool done = TableData->DeleteEveryRecord(this);
  if (file_locks && !in_transaction) disk->UnlockTable(session_id, lock_type, false);
  return done;
}

void TSDBLocalCursor::Cancel(bool is_insert) {
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  SetStatus(TSDBCursorStatus::kDone);
  // What an abandoned edit or insert wrote to its large fields is not stored.
  ReleaseStreams(/*only_writable=*/true, /*store=*/false);
  ISDBDiskTable* disk = DiskTable();
  if (disk != nullptr && RecordBuffer != nullptr) disk->ClearBlobCaches(RecordBuffer);
  if (is_insert && RecordBuffer != nullptr) TableData->FreeBLOBs(RecordBuffer);
  if (!is_insert && UsesFileLocks()) {
    TargetBufferRecord();  // the record Edit locked
    disk->UnlockRecord(SessionIDOf(this), RecordID);
    if (!InTransaction()) disk->UnlockTable(SessionIDOf(this), TSDBTableLockType::kEdit, false);
  }
}

// --- Index, filter and search ---------------------------------------------------------------------

void TSDBLocalCursor::SetDistinct(const std::vector<std::string>& field_names,
                                  const std::vector<std::string>& directions,
                                  const std::vector<std::string>& case_flags) {
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  std::string index_name;
  FindOrCreateIndex(field_names, directions, case_flags, index_name);
  SetIndexName(index_name);
  DistinctFieldCount = static_cast<int32_t>(field_names.size());
  DistinctFromKeys = false;
  DistinctKeyHeld = false;
  ResetRecordBitmap();
}

void TSDBLocalCursor::SetFilterText(std::string_view filter_text, bool case_insensitive,
                                    bool partial_compare) {
  FilterExpression =
      ExpressionBuilder().ParseFilter(*this, filter_text, case_insensitive, partial_compare);
  ResetRecordBitmap();
}

void TSDBLocalCursor::CancelFilter() {
  FilterExpression.reset();
  ResetRecordBitmap();
}

bool TSDBLocalCursor::Locate(std::string_view field_names,
                             const std::vector<const TSDBVariant*>& key_values,
                             bool case_insensitive, bool partial_key) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  std::unique_ptr<ISDBExpression> expression = ExpressionBuilder().BuildLocate(
      *this, field_names, key_values, case_insensitive, partial_key);
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  const bool found = TableData->LocateRecord(this, expression.get());
  if (found && RecordBuffer != nullptr) StoreRecordIDInBuffer(RecordBuffer);
  return found;
}

bool TSDBLocalCursor::FindKey(TSDBScanComparison comparison) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  return TableData->FindKey(this, comparison);
}

void TSDBLocalCursor::SetLocateSeeks(bool on) { locate_seeks.store(on, std::memory_order_relaxed); }

int64_t TSDBLocalCursor::LocateSeeks() { return locate_seeks_made.load(std::memory_order_relaxed); }

int32_t TSDBLocalCursor::SeekableOrderField(std::string_view field_name,
                                            const TSDBVariant& value) const {
  if (IndexID == -1 || IndexName.empty() || !IndexDefs || !TableFieldDefs) return -1;
  const int32_t at = IndexDefs->IndexOfName(IndexName);
  if (at < 0) return -1;
  const auto& index = static_cast<const TSDBIndexDef&>(*IndexDefs->GetItem(at));
  if (index.ObjectID != IndexID || index.GetColumnCount() < 1) return -1;
  const TSDBIndexColumn& first = index.Columns.front();
  // The comparison keeps case: so must the index; descending keys are left to the search.
  if (first.Descending != 0 || first.CaseInsensitive != 0) return -1;
  const int32_t position = TableFieldDefs->IndexOfName(field_name);
  if (position < 0 || position != TableFieldDefs->IndexOfName(first.FieldName)) return -1;
  const TSDBFieldDef* field = TableFieldDefs->GetItem(position);
  if (IsBlobBaseType(field->BaseType)) return -1;
  // As the comparison's own use of an index: a value the field cannot hold unchanged (a longer
  // text, a fraction for a whole number) would be cut in the key; the search then decides.
  if (!value.IsNull()) {
    if (IsStringType(field->BaseType) && value.IsString() &&
        field->Size < value.Size() - (value.IsWideString() ? 2 : 1))
      return -1;
    if (value.Type() != field->BaseType) {
      try {
        TSDBVariant converted;
        converted.Assign(value, true);
        converted.CastTo(field->BaseType);
        if (converted.Compare(value, true, false, false) != kCompareEqual) return -1;
      } catch (const ESDBException&) {
        return -1;
      }
    }
  }
  return position;
}

bool TSDBLocalCursor::LocateByValue(std::string_view field_name, int32_t operator_code,
                                    const TSDBVariant& value) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  // Only a key seek that reads what it found sets it again.
  KeyRecordRead = false;
  // Operator code 5 (">=") on the first field of the cursor's own index: the planned search
  // would take that index's key for the comparison and scan from it in the cursor's order; the
  // key is sought at once instead (a merge join moves to each of its keys so).
  const int32_t key_field = operator_code == 5 && locate_seeks.load(std::memory_order_relaxed)
                                ? SeekableOrderField(field_name, value)
                                : -1;
  if (key_field >= 0) {
    if (seek_key_.data() == nullptr || seek_key_.size() < RecordBufferSize)
      seek_key_ = MemBlock(RecordBufferSize);
    std::memset(seek_key_.data(), 0, static_cast<size_t>(RecordBufferSize));
    // The setter converts its argument in place.
    TSDBVariant key;
    key.Assign(value, true);
    SetFieldValue(key, key_field, true, seek_key_.data());
    locate_seeks_made.fetch_add(1, std::memory_order_relaxed);
    TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
    const bool found = TableData->LocateKey(this, seek_key_.data(), 1, scGreaterOrEqual);
    if (found && RecordBuffer != nullptr) StoreRecordIDInBuffer(RecordBuffer);
    return found;
  }
  std::unique_ptr<ISDBExpression> expression =
      ExpressionBuilder().BuildFieldComparison(*this, field_name, operator_code, value);
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  const bool found = TableData->LocateRecord(this, expression.get());
  if (found && RecordBuffer != nullptr) StoreRecordIDInBuffer(RecordBuffer);
  return found;
}

// --- Large-field streams --------------------------------------------------------------------------

TSDBStream* TSDBLocalCursor::OpenBlob(bool is_insert, bool is_edit, int32_t field_no,
                                      TSDBBlobOpenMode mode) {
  if (TableData == nullptr) SdbRaise(Err::kOpenBlobNilPointer);
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  // A cursor without a record buffer can only be filling a new record.
  const bool new_record = is_insert || RecordBuffer == nullptr;
  if (!UsesFileLocks()) return OpenStream(new_record, field_no, mode);

  ISDBDiskTable* disk = DiskTable();
  const int32_t session_id = SessionIDOf(this);
  if (!disk->LockTable(session_id, TSDBTableLockType::kRead, 2250, 40)) return nullptr;
  struct ReadUnlock {
    ISDBDiskTable* disk;
    int32_t session_id;
    ~ReadUnlock() {
      DropFailure([&] { disk->UnlockTable(session_id, TSDBTableLockType::kRead, false); });
    }
  } unlock{disk, session_id};
  if (!is_insert && !is_edit && RecordBuffer != nullptr) {
    // Show the value stored now, not the one read earlier.
    void* bookmark = GetBookmark();
    TSDBGetRecordResult result = grrNotFound;
    try {
      BOF = false;
      EOF_ = false;
      TargetBufferRecord();  // the record the caller shows, not the last one fetched
      result = GetRecord(grmCurrent);
    } catch (...) {
      SetBookmark(bookmark);
      FreeBookmark(bookmark);
      throw;
    }
    SetBookmark(bookmark);
    FreeBookmark(bookmark);
    if (result != grrRecord) return nullptr;
  }
  return OpenStream(new_record, field_no, mode);
}

TSDBStream* TSDBLocalCursor::OpenStream(bool is_insert, int32_t field_no, TSDBBlobOpenMode mode) {
  const int32_t count = FieldDefs ? FieldDefs->GetCount() : 0;
  if (field_no < 0 || field_no >= count)
    SdbRaiseFmt(Err::kOpenBlobInvalidFieldNo,
                "Invalid field number - FieldNo = %d, FieldCount = %d", {field_no, count});
  const int32_t table_field_no = FieldDefs->GetItem(field_no)->FieldNo;
  if (mode != TSDBBlobOpenMode::kRead) {
    for (const auto& open : BlobStreams) {
      if (!open) SdbRaise(Err::kOpenBlobNilStream);
      const auto* local = static_cast<const TSDBLocalBLOBStream*>(open.get());
      if (local->FieldNo() == table_field_no && local->IsWriter())
        SdbRaiseFmt(Err::kBlobWriteRefused,
                    "BLOB field already opened. FieldNo = %d, FieldName = %s",
                    {table_field_no, TableFieldDefs->GetItem(table_field_no)->Name});
    }
  }
  std::unique_ptr<TSDBStream> stream =
      TableData->CreateBLOBStream(this, is_insert, table_field_no, mode);
  if (!stream) return nullptr;
  if (dynamic_cast<TSDBLocalBLOBStream*>(stream.get()) == nullptr) {
    // An engine that hands out a plain stream: the cursor still needs mode and field.
    stream = std::make_unique<TSDBLocalBLOBStream>(std::move(stream), nullptr, this, mode,
                                                   table_field_no);
  }
  TSDBStream* result = stream.get();
  BlobStreams.push_back(std::move(stream));
  return result;
}

void TSDBLocalCursor::ReleaseStream(size_t index, bool store) {
  // Taken out of the list first, so that an error below leaves no freed stream listed.
  std::unique_ptr<TSDBStream> stream = std::move(BlobStreams[index]);
  BlobStreams.erase(BlobStreams.begin() + static_cast<std::ptrdiff_t>(index));
  if (!stream) return;
  auto* local = static_cast<TSDBLocalBLOBStream*>(stream.get());
  if (ISDBBLOBStreamOwner* owner = local->Owner()) {
    local->SetOwner(nullptr);
    owner->StreamReleased(*local);
  }
  if (TableData == nullptr) return;
  if (store && local->IsWriter() && RecordBuffer != nullptr)
    TableData->WriteBLOB(this, local->FieldNo(), local);
  if (!local->Modified() && DiskTable() != nullptr && RecordBuffer != nullptr)
    TableData->FreeBLOB(RecordBuffer, local->FieldNo());
}

void TSDBLocalCursor::ReleaseStreams(bool only_writable, bool store) {
  size_t i = 0;
  while (i < BlobStreams.size()) {
    if (!BlobStreams[i]) SdbRaise(Err::kReleaseBlobNilStream);
    const auto* local = static_cast<const TSDBLocalBLOBStream*>(BlobStreams[i].get());
    // Streams without an owner belong to whoever asked for them; they stay until closed.
    if (local->Owner() != nullptr && (!only_writable || local->IsWriter()))
      ReleaseStream(i, store);
    else
      ++i;
  }
}

void TSDBLocalCursor::CloseBlob(int32_t field_no) {
  const int32_t count = FieldDefs ? FieldDefs->GetCount() : 0;
  if (field_no < 0 || field_no >= count)
    SdbRaiseFmt(Err::kBlobFieldInvalid, "Invalid field number - FieldNo = %d, FieldCount = %d",
                {field_no, count});
  if (TableData == nullptr) SdbRaise(Err::kCloseBlobClosed);
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  const int32_t table_field_no = FieldDefs->GetItem(field_no)->FieldNo;
  size_t i = 0;
  while (i < BlobStreams.size()) {
    if (!BlobStreams[i]) SdbRaise(Err::kCloseBlobNilStream);
    const auto* local = static_cast<const TSDBLocalBLOBStream*>(BlobStreams[i].get());
    if (local->FieldNo() == table_field_no)
      ReleaseStream(i, /*store=*/true);
    else
      ++i;
  }
}

void TSDBLocalCursor::CloseBlobs(bool only_writable) {
  if (TableData == nullptr) return;
  TSDBOrderedTableLock guard(TableCriticalSection(), MayOpenTables());
  ReleaseStreams(only_writable, /*store=*/true);
}

// --- Autoincrement, batches, constraints ----------------------------------------------------------

int64_t TSDBLocalCursor::GetLastAutoincValue(int32_t field_no) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  return TableData->GetLastAutoincValue(field_no, Session);
}

void TSDBLocalCursor::BeginBatch() {
  if (!InTransaction()) InBatch = true;
}

void TSDBLocalCursor::EndBatch() {
  if (InTransaction() || !InBatch) return;
  if (TableData != nullptr && DiskTable() != nullptr)
    TableData->ApplyChanges(SessionIDOf(this), false);
  InBatch = false;
}

void TSDBLocalCursor::CancelBatch() {
  if (InTransaction() || !InBatch) return;
  if (TableData != nullptr && DiskTable() != nullptr)
    TableData->CancelChanges(SessionIDOf(this), false);
  InBatch = false;
}

bool TSDBLocalCursor::CheckConstraints(bool is_insert) {
  if (TableData == nullptr) SdbRaise(Err::kNilPointerOccured);
  if (!TableData->ConstraintManager) return true;
  return TableData->ConstraintManager->CheckRecord(SessionIDOf(this), RecordBuffer,
                                                   OldRecordBuffer, is_insert, false);
}

// --- Factory --------------------------------------------------------------------------------------

void InstallLocalCursorFactory() {
  SetLocalCursorFactory([](TSDBBaseSession* session, std::string_view table_name,
                           TSDBTableData* table_data) -> std::unique_ptr<TSDBCursor> {
    auto cursor = std::make_unique<TSDBLocalCursor>();
    cursor->Session = session;
    cursor->TableName = std::string(table_name);
    cursor->AttachTableData(table_data);
    return cursor;
  });
}

}  // namespace sdb
