/*
 * Implements the storage-independent half of a table: its definitions, its open cursors, and
 * moving, locating and numbering records under filters, ranges, distinct fields and indexes.
 * Definitions go in first, through SetDefinitionCopies, which ends by creating the record manager
 * that reads depend on. A cursor move enters at GetRecord, which tries a jump over index keys and
 * otherwise goes to MoveCursor; that one walks an index, searches, or reads directly. Restricted
 * cursors carry a bitmap of matching records, compared with the record manager's stamp to see
 * whether it is still current. Inserts, updates, deletes and rollbacks must report through the
 * After/Before methods and RecordsTakenBack, so that these bitmaps stay correct. Operations that
 * depend on the storage raise an abstract error here.
 */
#include "engine/storage/table/table_data.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/storage/core/field_def.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/abstract_error.h"
#include "engine/storage/table/base_session.h"
#include "engine/storage/table/database_data.h"
#include "engine/storage/table/design_time_mode.h"
#include "engine/storage/table/disk_engine_hooks.h"
#include "engine/storage/table/index_range_walk.h"
#include "engine/storage/table/page_changes.h"
#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/sdb_cursor.h"
#include "engine/storage/table/sdb_index.h"


namespace sdb {

namespace {

// Longer names are cut, not refused: a table name of 300 characters goes into a constraint's
// TableName as its first 255.
constexpr size_t kMaxNameLength = 255;

// Saves what a bookmark of a cursor holds (BOF, EOF, RecordID); restores it on request.
class SavedPosition {
 public:
  // What a bookmark of the cursor holds, kept here rather than in a bookmark block.
  explicit SavedPosition(TSDBCursor* cursor) : cursor_(cursor) {
    // A null cursor is accepted because AddIndex and FindOrCreateIndex may run without one; saving
    // and restoring then do nothing.
    if (cursor_ == nullptr) return;
    bof_ = cursor_->BOF;
    eof_ = cursor_->EOF_;
    record_id_ = cursor_->RecordID;
  }
  SavedPosition(const SavedPosition&) = delete;
  SavedPosition& operator=(const SavedPosition&) = delete;
  // As SetBookmark with a bookmark taken at construction.
  void Restore() {
    // Puts back the three position fields and nothing else. Record buffers keep what was read into
    // them meanwhile, so after a restore RecordBuffer may hold a different record than RecordID
    // names.
    if (cursor_ == nullptr) return;
    cursor_->BOF = bof_;
    cursor_->EOF_ = eof_;
    cursor_->RecordID = record_id_;
  }

 private:
  TSDBCursor* cursor_;
  bool bof_ = false;
  bool eof_ = false;
  TSDBRecordID record_id_;
};

// Restores the position when the scope is left without Keep (nothing found, or an exception).
class RestoreUnlessKept {
 public:
  // Holds a reference, so the SavedPosition must be declared before the guard in the same scope;
  // locals are destroyed in reverse order, which keeps it alive for the destructor.
  explicit RestoreUnlessKept(SavedPosition& position) : position_(position) {}
  ~RestoreUnlessKept() {
    if (!kept_) position_.Restore();
  }
  RestoreUnlessKept(const RestoreUnlessKept&) = delete;
  RestoreUnlessKept& operator=(const RestoreUnlessKept&) = delete;
  // Call this last, once nothing more can throw; an exception before it still brings the old
  // position back.
  void Keep() { kept_ = true; }

 private:
  SavedPosition& position_;
  bool kept_ = false;
};

// A record buffer of the cursor's, given back with the cursor's FreeRecordBuffer.
class CursorBuffer {
 public:
  // The slot is a reference to a field of the cursor, such as PriorRecordBuffer, so other code
  // reaching the cursor sees the buffer for as long as this object lives.
  CursorBuffer(TSDBCursor* cursor, uint8_t*& slot) : cursor_(cursor), slot_(slot) {
    slot_ = cursor->AllocRecordBuffer();
  }
  ~CursorBuffer() {
    // The slot is read again here, so the buffer freed is the one it holds at this moment. The
    // cursor must outlive this object.
    if (slot_ != nullptr) cursor_->FreeRecordBuffer(slot_);
  }
  CursorBuffer(const CursorBuffer&) = delete;
  CursorBuffer& operator=(const CursorBuffer&) = delete;

 private:
  TSDBCursor* cursor_;
  uint8_t*& slot_;
};

// The cursor's record bitmap when it is the table data's kind, else null.
TSDBRecordBitmap* RecordBitmapOf(const TSDBCursor* cursor) {
  return cursor->RecordBitmap ? cursor->RecordBitmap->AsRecordBitmap() : nullptr;
}

// A missing cursor or session counts as being outside a transaction, so ApplyChanges and
// CancelChanges then act on the pages at once.
bool InTransaction(const TSDBCursor* cursor) {
  return cursor != nullptr && cursor->Session != nullptr && cursor->Session->InTransaction;
}

// The definitions stamps of every table object of the process come from one counter.
uint64_t NewDefinitionsStamp() {
  // The first stamp handed out is 1, so 0 can stand for no stamp. Relaxed order is enough because
  // the stamps need only differ from each other; they publish no other data.
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// A new table takes a fresh stamp, so it cannot be mistaken for a destroyed table that had the
// same address.
TSDBTableData::TSDBTableData(TSDBDatabaseData* database)
    : Database(database), definitions_stamp_(NewDefinitionsStamp()) {}

// Gives null unless the concrete table class also implements ISDBDiskTable, so callers have to
// test the result.
ISDBDiskTable* TSDBTableData::DiskHooks() { return dynamic_cast<ISDBDiskTable*>(this); }

// Takes a new process-wide stamp instead of adding one to the old, so two tables never share a
// value. Call it after each change to field or constraint definitions, or whoever compares stamps
// goes on using old definitions.
void TSDBTableData::DefinitionsChanged() noexcept {
  definitions_stamp_.store(NewDefinitionsStamp(), std::memory_order_relaxed);
}

TSDBTableData::~TSDBTableData() {
  // Index objects may still look at the definitions; records go last.
  IndexManager.reset();
  ConstraintManager.reset();
  FieldManager.reset();
  RecordManager.reset();
}

// Creates whichever of the three definition managers is absent, so repeated calls are harmless.
// The record manager is left out: it comes from CreateRecordManager, and code here tests for it
// separately.
void TSDBTableData::EnsureManagers() {
  if (!FieldManager) FieldManager = std::make_unique<TSDBBaseFieldManager>(this);
  if (!IndexManager) {
    // The index manager receives PageManager as it is at this first call. Setting the table's
    // PageManager afterwards does not reach it through this method, so set it before any
    // definitions.
    IndexManager = std::make_unique<TSDBBaseIndexManager>(this, PageManager);
    IndexManager->PageManager = PageManager;
  }
  if (!ConstraintManager) ConstraintManager = std::make_unique<TSDBBaseConstraintManager>(this);
}

// --- Virtual operations ----------------------------------------------------------------------

void TSDBTableData::CreateRecordManager() {
  // Operations that only raise in this class need knowledge of how records are stored; a concrete
  // table has to override each one it lets callers reach.
  RaiseAbstractError("TSDBTableData.CreateRecordManager");
}

void TSDBTableData::SetFieldDefs(TSDBFieldDefs& defs) {
  EnsureManagers();
  // The new ids are written into the caller's own list before it is copied, so the caller and the
  // manager end up with the same ids.
  AssignObjectIDs(defs);
  FieldManager->FieldDefs.Assign(defs);
  DefinitionsChanged();
  // Offsets are computed on the manager's copy, hence after Assign. InitCursorRecordSizes and
  // GetRecordSize rely on them, so no cursor should be sized before this has run.
  FieldManager->RecalcOffsets();
  FieldManager->InitAutoincValues();
}

void TSDBTableData::SetIndexDefs(TSDBIndexDefs& defs) {
  EnsureManagers();
  AssignObjectIDs(defs);
  IndexManager->AssignIndexDefs(defs);
}

void TSDBTableData::SetConstraintDefs(TSDBConstraintDefs& defs) {
  EnsureManagers();
  AssignObjectIDs(defs);
  // The type check comes before Assign, so a refused list leaves the manager's present constraints
  // as they were. The ids given to the caller's list are used up all the same.
  defs.CheckTypes(Err::kTableConstraintType);
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    defs.GetItem(i)->TableName = TableName.substr(0, kMaxNameLength);
  ConstraintManager->ConstraintDefs.Assign(defs);
  DefinitionsChanged();
  // Works on the manager's copy, so it has to follow Assign. Fields and indexes a constraint
  // refers to should already be set, the order SetDefinitionCopies follows.
  ConstraintManager->ResolveAllIDs();
  ConstraintManager->NameConstraints();
}

void TSDBTableData::InitCursorRecordSizes(TSDBCursor* cursor) {
  const bool has_fields = FieldManager && FieldManager->FieldDefs.GetCount() > 0;
  // The first field need not start at byte 0 of the record, so its offset is taken from the
  // definition. Without fields the offset is 0, and GetRecordSize below raises unless design-time
  // mode is on.
  cursor->FieldsOffset = has_fields ? FieldManager->FieldDefs.GetItem(0)->BufferOffset : 0;
  cursor->RecordSize = GetRecordSize();
}

void TSDBTableData::ApplyChanges(int32_t session_id, bool in_transaction) {
  // A page an index keeps for its inserts would stop the apply.
  if (IndexManager) IndexManager->ReleaseKeptPages();
  // Within a transaction the page changes are left alone, so that the transaction as a whole can
  // decide about them later; the kept index pages are released in both cases. A table without a
  // page manager has no pages to apply.
  if (!in_transaction && PageManager != nullptr) ApplyPageChanges(PageManager, session_id);
}

void TSDBTableData::CancelChanges(int32_t session_id, bool in_transaction) {
  // Kept pages are released here too, before the pages are cancelled, so the index manager does
  // not hold on to pages whose content is being thrown away.
  if (IndexManager) IndexManager->ReleaseKeptPages();
  if (!in_transaction && PageManager != nullptr) CancelPageChanges(PageManager, session_id);
}

void TSDBTableData::CreateTable(TSDBCursor*, const TSDBFieldDefs*, const TSDBIndexDefs*,
                                const TSDBConstraintDefs*) {
  RaiseAbstractError("TSDBTableData.CreateTable");
}

void TSDBTableData::DeleteTable(TSDBCursor* /*cursor*/, bool closing) {
  // With closing set, open cursors do not stop the delete. This method is only the check; removing
  // the stored data is up to the concrete table.
  if (!closing && !Cursors.empty())
    SdbRaiseFmt(Err::kDeleteTableInUse,
                "Cannot delete table '%s'. Table is open by another dataset", {TableName});
}

// Restarts the autoincrement values and empties the indexes, but does not touch the records. A
// concrete table has to remove them as well, or the indexes would no longer list records that
// exist.
void TSDBTableData::EmptyTable(TSDBCursor* cursor) {
  if (FieldManager) FieldManager->InitAutoincValues();
  EmptyAllIndexes(SessionIDOf(cursor));
}

void TSDBTableData::RenameTable(std::string_view new_name, TSDBCursor* /*cursor*/) {
  // The cursor argument is ignored, so even the caller's own cursor blocks the rename while it is
  // in Cursors.
  if (!Cursors.empty())
    SdbRaiseFmt(Err::kRenameTableInUse,
                "Cannot rename table '%s'. Table is open by another dataset", {TableName});
  TableName = std::string(new_name);
}

void TSDBTableData::ExchangeTable(TSDBTableData& other, TSDBCursor* /*cursor*/) {
  // Both tables are checked before anything changes, so a refusal leaves both names as they were.
  for (const TSDBTableData* table : std::initializer_list<const TSDBTableData*>{this, &other})
    if (!table->Cursors.empty())
      SdbRaiseFmt(Err::kRenameTableInUse,
                  "Cannot rename table '%s'. Table is open by another dataset", {table->TableName});
  // Only the names change places; each object keeps its own records, definitions and managers.
  std::swap(TableName, other.TableName);
}

void TSDBTableData::OpenTable(TSDBCursor* cursor) {
  cursor->DropKeptSearch();
  // Cursors is what delete and rename consult, and RecordsTakenBack follows each pointer in it. A
  // cursor must therefore be closed before it is destroyed.
  Cursors.push_back(cursor);
}

void TSDBTableData::CloseTable(TSDBCursor* cursor) {
  cursor->DropKeptSearch();
  // A cursor that is not in the list is ignored. One entry is removed per call, so a cursor opened
  // twice has to be closed twice before the table counts as unused.
  auto it = std::find(Cursors.begin(), Cursors.end(), cursor);
  if (it != Cursors.end()) Cursors.erase(it);
}

void TSDBTableData::RenameField(std::string_view old_name, std::string_view new_name) {
  EnsureManagers();
  TSDBFieldDefs& fields = FieldManager->FieldDefs;
  const int32_t field_no = fields.IndexOfName(old_name);
  if (field_no < 0) SdbRaiseFmt(Err::kRenameFieldNotFound, "Field '%s' not found", {old_name});
  const int32_t existing = fields.IndexOfName(new_name);
  // Changing only the letter case of a name finds the field itself: no clash.
  if (existing >= 0 && existing != field_no)
    SdbRaiseFmt(Err::kRenameFieldExists, "Cannot rename field '%s'. Field '%s' already exists",
                {old_name, new_name});
  const std::string name(new_name.substr(0, kMaxNameLength));
  const std::string old(old_name);  // old_name may view the field's own name
  fields.GetItem(field_no)->Name = name;
  DefinitionsChanged();
  // Index definitions refer to fields by name, so they have to follow the rename or they would
  // name a field that no longer exists.
  IndexManager->RenameFieldInIndexes(old, name);
}

void TSDBTableData::AddIndex(TSDBIndexDef& index_def, TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  EnsureManagers();
  // Building an index may move the cursor over the records. Nothing in this method calls Keep, so
  // success, early return and exception all leave the position as it was.
  SavedPosition position(cursor);
  RestoreUnlessKept restore(position);  // restored in every case
  const int32_t index_id = IndexManager->AddIndex(cursor, index_def);
  const auto* added =
      static_cast<TSDBIndexDef*>(IndexManager->IndexDefs.GetDefByObjectID(index_id));
  // Temporary indexes, and indexes of temporary cursors, get no duplicate check and no constraint;
  // DeleteIndex uses the same two tests to decide whether there is a constraint to drop.
  if (added == nullptr || added->Temporary || (cursor != nullptr && cursor->Temporary)) return;
  // A primary or unique index over rows that already break it would hold duplicate keys
  // that every later check trusts: it is dropped again and refused with the constraint's text.
  if ((added->Primary != 0 || added->Unique != 0) && RecordManager &&
      RecordManager->RecordCount() > 1 &&
      IndexManager->GetIndex(index_id)->HasDuplicateKeys(SessionIDOf(cursor))) {
    // Name and kind are copied out first because DropIndex removes the definition that added
    // points to, and the error text still needs them.
    const std::string name = added->Name;
    const bool primary = added->Primary != 0;
    IndexManager->DropIndex(SessionIDOf(cursor), index_id);
    if (primary)
      SdbRaiseFmt(Err::kPrimaryKeyDuplicate,
                  "Primary Key constraint '%s' violated. Duplicate found.", {name});
    SdbRaiseFmt(Err::kUniqueDuplicate, "Constraint unique '%s' violated. Duplicate found.",
                {name});
  }
  // Every permanent index that passed the check arrives here, including one that is neither
  // primary nor unique.
  ConstraintManager->AddIndexConstraint(*added);
}

void TSDBTableData::DeleteIndex(int32_t index_id, TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  EnsureManagers();
  // Without a cursor only the index is dropped and its constraint stays defined. The definition is
  // looked up before the drop, since its Temporary flag cannot be read afterwards.
  if (cursor != nullptr) {
    const auto* def =
        static_cast<TSDBIndexDef*>(IndexManager->IndexDefs.GetDefByObjectID(index_id));
    if (def != nullptr && !def->Temporary && !cursor->Temporary)
      ConstraintManager->DropIndexConstraint(index_id);
  }
  IndexManager->DropIndex(SessionIDOf(cursor), index_id);
}

void TSDBTableData::FindOrCreateIndex(TSDBCursor* cursor,
                                      const std::vector<std::string>& field_names,
                                      const std::vector<std::string>& directions,
                                      const std::vector<std::string>& case_flags,
                                      std::string& index_name) {
  platform::CriticalSectionGuard lock(CriticalSection());
  EnsureManagers();
  SavedPosition position(cursor);
  RestoreUnlessKept restore(position);  // restored in every case
  const int32_t session_id = SessionIDOf(cursor);
  const bool in_transaction = InTransaction(cursor);
  // Everything up to the apply is inside the try, so an unknown index id or a failed apply also
  // cancels the pages written for the new index. Inside a transaction both calls leave the pages
  // to it.
  try {
    const int32_t index_id =
        IndexManager->FindOrCreateIndex(cursor, field_names, directions, case_flags);
    const TSDBMetaObjectDef* def = IndexManager->IndexDefs.GetDefByObjectID(index_id);
    if (def == nullptr)
      SdbRaiseFmt(Err::kIndexIDNotFound, "Cannot find index by ID = %d", {index_id});
    // The caller's string is set before the changes are applied, so it may already hold the new
    // name when an exception leaves this method.
    index_name = def->Name;
    ApplyChanges(session_id, in_transaction);
  } catch (...) {
    CancelChanges(session_id, in_transaction);
    throw;
  }
}

int64_t TSDBTableData::GetRecordNoBound(int32_t) {
  RaiseAbstractError("TSDBTableData.GetRecordNoBound");
}

int64_t TSDBTableData::RecordIDToRecordNo(const TSDBRecordID&) {
  RaiseAbstractError("TSDBTableData.RecordIDToRecordNo");
}

void TSDBTableData::RecordNoToRecordID(TSDBRecordID&, int64_t) {
  RaiseAbstractError("TSDBTableData.RecordNoToRecordID");
}

void TSDBTableData::ReleaseRecordBuffer(uint8_t*) {}

namespace {
// The switch and the counter serve all tables of the process. They are independent of each other
// and of other data, so relaxed access is enough.
std::atomic<bool> distinct_key_moves_on{true};
std::atomic<int64_t> distinct_key_moves{0};
}  // namespace

void TSDBTableData::SetDistinctKeyMoves(bool on) {
  distinct_key_moves_on.store(on, std::memory_order_relaxed);
}

// Counts moves that reached a record by index keys; moves that ran into either end or fell back to
// the ordinary path are not included.
int64_t TSDBTableData::DistinctKeyMoves() {
  return distinct_key_moves.load(std::memory_order_relaxed);
}

// Moves a distinct cursor from one key to the next without visiting the records between them: over
// keys 5, 5, 5, 7 a forward move from 5 goes straight to 7. False means the move was not served
// and the caller must take the ordinary path; true means result is set.
bool TSDBTableData::StepByDistinctKeys(TSDBCursor* cursor, TSDBGetRecordMode mode,
                                       TSDBGetRecordResult& result) {
  // Only the distinct restriction, no other: a filter or range would need the records.
  if (!distinct_key_moves_on.load(std::memory_order_relaxed) || !cursor->DistinctFromKeys ||
      !cursor->HasDistinctFields() || mode == grmCurrent || cursor->IndexID == -1 ||
      cursor->HasFilter() || cursor->HasRange() || cursor->FilterCallback != nullptr ||
      cursor->RecordBuffer == nullptr || !cursor->TableFieldDefs)
    return false;
  const bool forward = mode == grmNext;
  if (forward && cursor->EOF_) return result = grrEOF, true;
  if (!forward && cursor->BOF) return result = grrBOF, true;
  // BOF with a forward move starts at the first key and EOF with a backward move at the last. The
  // two lines above have already answered a move past the end the cursor stands at.
  const bool from_edge = cursor->BOF || cursor->EOF_;
  TSDBIndex* index = GetIndex(cursor->IndexID);
  if (index == nullptr) return false;
  // The next key is placed from the key columns of the record the cursor stands on: those
  // the last move kept when it stands there still, else its record read once.
  const int32_t session_id = SessionIDOf(cursor);
  std::vector<uint8_t>& held = cursor->DistinctKeyRecord;
  // The kept key columns count only while the cursor is still on the record they came from. A
  // locate or SetRecNo in between changes RecordID, and the record is then read again.
  if (!from_edge && !(cursor->DistinctKeyHeld && cursor->DistinctKeyRecordID == cursor->RecordID)) {
    // The flag is cleared before the buffer is overwritten, so a failed or throwing read cannot
    // leave half-filled key columns marked as usable.
    cursor->DistinctKeyHeld = false;
    held.assign(static_cast<size_t>(cursor->RecordBufferSize), 0);
    TSDBGetRecordRequest request;
    request.Mode = grmCurrent;
    request.RecordID = cursor->RecordID;
    request.Buffer = held.data();
    ReadRecord(session_id, request, nullptr, RecordManager ? RecordManager->Stamp() : 0);
    if (request.Result != grrRecord) return false;
  }
  // The fields the keys do not hold read as NULL.
  const int32_t field_count = cursor->TableFieldDefs->GetCount();
  // This happens before the step, which then fills in the key columns. Otherwise values of the
  // previous record could pass for values of the new one. If the step finds nothing, RecordBuffer
  // has still lost its earlier record.
  for (int32_t i = 0; i < field_count; ++i) SetFieldNullFlag(cursor->RecordBuffer, i, true);
  TSDBRecordID found;
  const TSDBIndex::KeyStep step =
      index->StepDistinctKey(session_id, from_edge, forward, cursor->DistinctFieldCount,
                             from_edge ? nullptr : held.data(), cursor->RecordBuffer, found);
  if (step == TSDBIndex::KeyStep::kUnserved) return false;
  // The cursor's RecordID and edge flags stay unchanged; the result alone tells the caller that
  // the end was reached.
  if (step == TSDBIndex::KeyStep::kNone) {
    result = forward ? grrEOF : grrBOF;
    return true;
  }
  // Keeps a copy of the key columns for the next move, which saves reading the record. A copy is
  // needed because the caller may change RecordBuffer in between.
  held.assign(cursor->RecordBuffer, cursor->RecordBuffer + cursor->RecordBufferSize);
  cursor->DistinctKeyRecordID = found;
  cursor->DistinctKeyHeld = true;
  cursor->RecordID = found;
  cursor->BOF = false;
  cursor->EOF_ = false;
  distinct_key_moves.fetch_add(1, std::memory_order_relaxed);
  result = grrRecord;
  return true;
}

TSDBGetRecordResult TSDBTableData::GetRecord(TSDBCursor* cursor, TSDBGetRecordMode mode) {
  // Done first, since a move must not follow temporary indexes that a rollback has left out of
  // step with the records.
  RebuildTakenBackIndexes(cursor);
  // An empty table answers grrEOF for every mode, also for a backward move, so callers should not
  // expect grrBOF here.
  if (RecordManager && RecordManager->RecordCount() == 0) return grrEOF;
  // A complete, current bitmap answers the move by itself (it holds no repeated key), so the
  // previous record's key is needed only when the search must run.
  auto bitmap_answers = [&] {
    // All four conditions matter: a bitmap of another table numbers other records, an incomplete
    // one lacks some, and a stale one was filled before records changed.
    const auto* bitmap = RecordBitmapOf(cursor);
    return bitmap != nullptr && bitmap->TableData == this && bitmap->IsComplete() &&
           !bitmap->IsStale();
  };
  if (TSDBGetRecordResult keyed; StepByDistinctKeys(cursor, mode, keyed)) return keyed;
  if (cursor->HasDistinctFields() && mode != grmCurrent && !cursor->BOF &&
      !cursor->EOF_ && !bitmap_answers()) {
    // The search skips records whose distinct key repeats the one the cursor stands on.
    CursorBuffer prior(cursor, cursor->PriorRecordBuffer);
    TSDBGetRecordRequest request;
    request.Mode = grmCurrent;
    request.RecordID = cursor->RecordID;
    request.Buffer = cursor->PriorRecordBuffer;
    ReadRecord(SessionIDOf(cursor), request, nullptr, RecordManager ? RecordManager->Stamp() : 0);
    // If the record under the cursor can no longer be read, there is no key to compare with and
    // the move is not attempted.
    if (request.Result != grrRecord) return grrNotFound;
    return MoveCursor(cursor, mode);
  }
  return MoveCursor(cursor, mode);
}

bool TSDBTableData::ReadRecordBatch(TSDBCursor* cursor, TSDBRecordBatch& batch) {
  return RecordManager && RecordManager->ReadRecordBatch(SessionIDOf(cursor), batch);
}

bool TSDBTableData::ReadMatchingRecords(TSDBCursor*, const TSDBRecordVisitor&) { return false; }

bool TSDBTableData::LocateRecord(TSDBCursor* cursor, ISDBExpression* expression) {
  if (expression == nullptr) SdbRaise(Err::kLocateNilExpression);
  platform::CriticalSectionGuard lock(CriticalSection());
  SavedPosition position(cursor);
  RestoreUnlessKept restore(position);
  TSDBRecordID found;
  // Searches from the start in the forward direction, so the first match in cursor order wins,
  // wherever the cursor stood before.
  if (!Search(cursor, expression, nullptr, true, true, &found, nullptr, false)) return false;
  cursor->BOF = false;
  cursor->EOF_ = false;
  cursor->RecordID = found;
  // Reads the found record into the cursor's buffer. Keep follows it, so an exception during the
  // read still restores the old position.
  GetRecord(cursor, grmCurrent);
  restore.Keep();
  return true;
}

bool TSDBTableData::FindKey(TSDBCursor* cursor, TSDBScanComparison comparison) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (cursor->IndexID == -1) SdbRaise(Err::kNoActiveIndex);
  // Without a key there is nothing to compare with (an index would take the missing key for
  // its whole range, and a record test would read through a null key).
  if (cursor->KeyBuffer == nullptr) return false;
  // Only places the cursor; the record is not read, unlike in LocateKey, and KeyRecordRead stays
  // false.
  return PlaceAtKey(cursor, cursor->KeyBuffer, cursor->KeyFieldCount, comparison, false);
}

bool TSDBTableData::LocateKey(TSDBCursor* cursor, const uint8_t* key, int32_t key_field_count,
                              TSDBScanComparison comparison) {
  // A missing key is an error here, whereas FindKey answers false for it.
  if (key == nullptr) SdbRaise(Err::kLocateNilExpression);
  platform::CriticalSectionGuard lock(CriticalSection());
  if (cursor->IndexID == -1) SdbRaise(Err::kNoActiveIndex);
  return PlaceAtKey(cursor, key, key_field_count, comparison, true);
}

bool TSDBTableData::PlaceAtKey(TSDBCursor* cursor, const uint8_t* key, int32_t key_field_count,
                               TSDBScanComparison comparison, bool read) {
  // The code arrives from the caller: one that is no comparison never holds (an index scan
  // would take it for the whole index, and a byte would turn 257 into "equal").
  if (comparison < scEqual || comparison > scGreaterOrEqual) return false;
  // Cleared before the search, so a failed placement cannot leave true behind from an earlier
  // successful one.
  cursor->KeyRecordRead = false;
  SavedPosition position(cursor);
  RestoreUnlessKept restore(position);
  // With the key shared, the condition does not own it: the caller's buffer must stay valid during
  // the search and remains the caller's to free.
  TSDBScanSearchCondition condition(/*key_shared=*/true);
  condition.Comparison = comparison;
  // The condition only reads the key it shares.
  condition.KeyBuffer = const_cast<uint8_t*>(key);
  condition.KeyBufferSize = cursor->RecordBufferSize;
  condition.KeyFieldCount = key_field_count;
  condition.IndexID = cursor->IndexID;
  TSDBRecordID found;
  if (!Search(cursor, nullptr, &condition, true, true, &found, nullptr, false)) return false;
  cursor->BOF = false;
  cursor->EOF_ = false;
  cursor->RecordID = found;
  // KeyRecordRead tells the caller whether RecordBuffer already holds the record found. A read
  // that fails leaves it false, yet the cursor stays on the record and the method returns true.
  if (read) cursor->KeyRecordRead = GetRecord(cursor, grmCurrent) == grrRecord;
  restore.Keep();
  return true;
}

void TSDBTableData::WriteBLOB(TSDBCursor*, int32_t, TSDBStream*) {
  RaiseAbstractError("TSDBTableData.WriteBLOB");
}

void TSDBTableData::FreeBLOB(uint8_t*, int32_t) {}

void TSDBTableData::FreeBLOBs(uint8_t* buffer) {
  // Leaves early for tables without large values, which spares the loop over the fields. FreeBLOB
  // itself does nothing in this class, so the loop has an effect only where it is overridden.
  if (!FieldManager || !FieldManager->HasBlobFields()) return;
  const TSDBFieldDefs& fields = FieldManager->FieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (IsBlobBaseType(fields.GetItem(i)->BaseType)) FreeBLOB(buffer, i);
}

std::unique_ptr<TSDBStream> TSDBTableData::CreateBLOBStream(TSDBCursor*, bool, int32_t,
                                                            TSDBBlobOpenMode) {
  RaiseAbstractError("TSDBTableData.CreateBLOBStream");
}

bool TSDBTableData::InsertRecord(TSDBCursor*) { RaiseAbstractError("TSDBTableData.InsertRecord"); }
bool TSDBTableData::DeleteRecord(TSDBCursor*) { RaiseAbstractError("TSDBTableData.DeleteRecord"); }
bool TSDBTableData::DeleteEveryRecord(TSDBCursor*) { return false; }
bool TSDBTableData::UpdateRecord(TSDBCursor*) { RaiseAbstractError("TSDBTableData.UpdateRecord"); }

void TSDBTableData::SetRecNo(TSDBCursor* cursor, int64_t rec_no) {
  platform::CriticalSectionGuard lock(CriticalSection());
  // For a restricted cursor this call also brings the bitmap up to date, and the bitmap calls
  // below depend on that. Keep it ahead of them.
  const int64_t count = GetRecordCount(cursor);
  if (count == 0) return;
  // The user's number arrives unchecked: every path counts from 1.
  rec_no = std::clamp<int64_t>(rec_no, 1, count);
  // Cleared only after the empty check, so on an empty result the cursor keeps its edge flags.
  cursor->BOF = false;
  cursor->EOF_ = false;
  const int32_t session_id = SessionIDOf(cursor);
  const bool restricted = cursor->IsRestricted();
  if (cursor->HasActiveIndex()) {
    TSDBIndex* index = GetIndex(cursor->IndexID);
    if (restricted) {
      // Under an index the bitmap marks positions in the index, not record numbers. The wanted
      // number is first turned into a key path, and the path then into a record id.
      std::unique_ptr<TSDBKeyPath> path = index->CreateKeyPath();
      CursorBitmap(cursor)->SetPathByRecNo(cursor->IndexID, path.get(), rec_no);
      GetRecordIDAtPath(session_id, cursor->IndexID, path.get(), cursor->RecordID);
    } else {
      index->GetRecordIDByRecNo(session_id, cursor->RecordID, rec_no);
    }
  } else if (restricted) {
    CursorBitmap(cursor)->GetRecordIDByRecNo(cursor->RecordID, rec_no);
  } else {
    SetPhysicalRecNo(cursor, rec_no);
  }
}

int64_t TSDBTableData::GetRecNo(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  // An edge is not a record, so it has no number; -1 also answers for an empty result and for a
  // record that can no longer be read.
  if (cursor->BOF || cursor->EOF_) return -1;
  if (GetRecordCount(cursor) == 0) return -1;
  RefreshCursorBitmap(cursor);
  const int32_t session_id = SessionIDOf(cursor);
  const bool restricted = cursor->IsRestricted();
  if (cursor->HasActiveIndex()) {
    // The index finds an entry by its key columns, so the record itself has to be read before its
    // position can be asked for. The scratch buffer leaves the cursor's own record untouched.
    MemBlock buffer(GetRecordSize(), /*zero=*/true);
    TSDBGetRecordRequest request;
    request.Mode = grmCurrent;
    request.RecordID = cursor->RecordID;
    request.Buffer = buffer.data();
    RecordManager->GetRecord(session_id, request);
    if (request.Result != grrRecord) return -1;
    TSDBIndex* index = GetIndex(cursor->IndexID);
    if (!restricted) return index->GetRecNo(session_id, cursor->RecordID, buffer.data());
    std::unique_ptr<TSDBKeyPath> path = index->CreateKeyPath();
    // Raises if the index has no entry for the record, unlike the earlier exits, which return -1.
    FindRecordPath(session_id, cursor->IndexID, cursor->RecordID, path.get());
    return CursorBitmap(cursor)->GetRecNoByPath(cursor->IndexID, path.get());
  }
  // Without an index the bits stand for record numbers, so the record id is enough and no read is
  // needed.
  if (restricted) return CursorBitmap(cursor)->GetRecNo(cursor->RecordID);
  return GetPhysicalRecNo(cursor);
}

void TSDBTableData::SetPhysicalRecNo(TSDBCursor*, int64_t) {
  RaiseAbstractError("TSDBTableData.SetPhysicalRecNo");
}

int64_t TSDBTableData::GetPhysicalRecNo(TSDBCursor*) {
  RaiseAbstractError("TSDBTableData.GetPhysicalRecNo");
}

int64_t TSDBTableData::GetStoredRecordCount(TSDBCursor*) {
  RaiseAbstractError("TSDBTableData.GetStoredRecordCount");
}

int64_t TSDBTableData::GetLastAutoincValue(int32_t, TSDBBaseSession*) { return 0; }

void TSDBTableData::ReloadTableState(int32_t) {}

// --- Services to the managers ------------------------------------------------------------------

int32_t TSDBTableData::GetNextObjectID() {
  // Ids come from the database, so a table without one cannot take definitions that contain any
  // object: AssignObjectIDs would raise.
  if (Database == nullptr) RaiseAbstractError("TSDBTableData.GetNextObjectID");
  return Database->GetNextObjectID();
}

std::unique_ptr<TSDBIndex> TSDBTableData::CreateIndexObject(TSDBBaseIndexManager*) {
  RaiseAbstractError("TSDBTableData.CreateIndexObject");
}

// --- Non-virtual operations --------------------------------------------------------------------

platform::CriticalSection& TSDBTableData::CriticalSection() {
  // Tables of one database share its lock; a table without a database uses its own. Methods here
  // take the lock while already holding it, as SetRecNo does through GetRecordCount, so it must
  // allow re-entry by the same thread.
  return Database != nullptr ? Database->CriticalSection() : own_lock_;
}

int32_t TSDBTableData::GetSearchPageSize() {
  return PageManager != nullptr ? PageSizeOf(PageManager) : 0;
}

std::unique_ptr<ISDBIndexPositionCache> TSDBTableData::CreatePositionCache() {
  return std::make_unique<TSDBIndexPositionCache>();
}

// Returns the path the cache kept for exactly this index and record, or null if records changed
// since or the cache is of another kind. The cache owns the path, so do not hold the pointer after
// the cache changes.
const TSDBKeyPath* TSDBTableData::GetCachedKeyPath(const ISDBIndexPositionCache* cache,
                                                   int32_t index_id,
                                                   const TSDBRecordID& record_id) {
  const TSDBIndexPositionCache* ours = cache != nullptr ? cache->AsPositionCache() : nullptr;
  if (ours == nullptr || !RecordManager ||
      !ours->Matches(index_id, record_id, RecordManager->Stamp(),
                     ours->Marked && IndexManager ? IndexManager->GetIndex(index_id) : nullptr))
    return nullptr;
  return ours->KeyPath.get();
}

namespace {
// Unlike RecordBitmapOf, this raises for a bitmap of another kind, because its callers are about
// to write to the bitmap and cannot go on without it.
TSDBRecordBitmap& OurBitmap(ISDBSearchBitmap& bitmap) {
  auto* ours = bitmap.AsRecordBitmap();
  if (ours == nullptr) SdbRaise(Err::kBitmapNilTable);
  return *ours;
}
}  // namespace

bool TSDBTableData::ResetBitmapForBuild(ISDBSearchBitmap& bitmap, int32_t index_id) {
  return ResetBitmapForBuild(&OurBitmap(bitmap), index_id);
}

void TSDBTableData::ClearDuplicateKeys(int32_t session_id, int32_t index_id,
                                       ISDBSearchBitmap& bitmap) {
  GetIndex(index_id)->ClearDuplicateKeys(session_id, &OurBitmap(bitmap));
}

// Goes by the constraint definitions, not by the index's own flags, so an index without a unique
// or primary key constraint gives false.
bool TSDBTableData::RefusesEqualKeys(int32_t index_id) {
  if (!ConstraintManager) return false;
  const TSDBConstraintDefs& defs = ConstraintManager->ConstraintDefs;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TSDBConstraintDef& def = *defs.GetItem(i);
    if ((def.ConstraintType == kConstraintUnique || def.ConstraintType == kConstraintPrimaryKey) &&
        def.TargetObjectID == index_id)
      return true;
  }
  return false;
}

int32_t TSDBTableData::GetRecordSize() const {
  const bool has_fields = FieldManager && FieldManager->FieldDefs.GetCount() > 0;
  // A table without fields is an error in normal use; in design-time mode it is allowed, and the
  // size is then what the empty definitions give, or 0 without a field manager.
  if (!has_fields && !DesignTimeMode) SdbRaise(Err::kTableNoFields);
  return FieldManager ? FieldManager->FieldDefs.GetRecordSize() : 0;
}

void TSDBTableData::AssignObjectIDs(TSDBMetaObjectDefs& defs) {
  // Ids already present are overwritten, so a list taken from another table gets ids of its own.
  for (int32_t i = 0; i < defs.GetCount(); ++i) defs.GetDef(i)->ObjectID = GetNextObjectID();
}

void TSDBTableData::SetDefinitionCopies(const TSDBFieldDefs& fields, const TSDBIndexDefs* indexes,
                                        const TSDBConstraintDefs* constraints) {
  // The Set methods write ids and table names into the lists they receive. Working on copies keeps
  // the caller's definitions unchanged, so they may belong to another table.
  TSDBFieldDefs field_copies;
  field_copies.Assign(fields);
  TSDBIndexDefs index_copies;
  if (indexes != nullptr) index_copies.Assign(*indexes);
  TSDBConstraintDefs constraint_copies;
  if (constraints != nullptr) constraint_copies.Assign(*constraints);
  // Fields come first, then the indexes over them, then the constraints that may refer to both;
  // the record manager is last because it needs the finished record layout. A null list is set as
  // an empty one.
  SetFieldDefs(field_copies);
  SetIndexDefs(index_copies);
  SetConstraintDefs(constraint_copies);
  CreateRecordManager();
}

void TSDBTableData::DeleteAllIndexes(TSDBCursor* cursor) {
  // The first definition is taken each time because every delete shortens the list; counting an
  // index upwards would skip entries. Going through DeleteIndex with the cursor drops the
  // constraints too.
  while (IndexManager && IndexManager->IndexDefs.GetCount() > 0)
    DeleteIndex(IndexManager->IndexDefs.GetItem(0)->ObjectID, cursor);
}

void TSDBTableData::EmptyAllIndexes(int32_t session_id) {
  if (IndexManager) IndexManager->EmptyAllIndexes(session_id);
}

int64_t TSDBTableData::GetRecordCount(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  if (cursor->IsRestricted()) {
    // Counting a restricted cursor may mean searching the whole table to fill its bitmap. While
    // the bitmap stays current, later calls only count its bits.
    RefreshCursorBitmap(cursor);
    return CursorBitmap(cursor)->Count();
  }
  return GetStoredRecordCount(cursor);
}

void TSDBTableData::FindRecordPath(int32_t session_id, int32_t index_id,
                                   const TSDBRecordID& record_id, TSDBKeyPath* path) {
  if (!RecordManager) SdbRaise(Err::kReadRecordNoManager);
  // At least one byte is allocated so that the buffer is usable even if the record size is 0.
  MemBlock buffer(std::max(RecordManager->RecordSize, 1), /*zero=*/true);
  TSDBGetRecordRequest request;
  request.Mode = grmCurrent;
  request.RecordID = record_id;
  request.Buffer = buffer.data();
  RecordManager->GetRecord(session_id, request);
  // A missing record and a missing index entry raise different errors, which separates a deleted
  // record from an index that does not list it.
  if (request.Result != grrRecord) SdbRaise(Err::kRecordPathNoRecord);
  if (!GetIndex(index_id)->FindRecordPath(session_id, record_id, buffer.data(), path))
    SdbRaise(Err::kRecordPathNotFound);
}

void TSDBTableData::GetRecordIDAtPath(int32_t session_id, int32_t index_id,
                                      const TSDBKeyPath* path, TSDBRecordID& record_id) {
  GetIndex(index_id)->GetRecordIDAtPath(session_id, path, record_id);
}

TSDBGetRecordResult TSDBTableData::MoveCursor(TSDBCursor* cursor, TSDBGetRecordMode mode) {
  const int32_t session_id = SessionIDOf(cursor);
  // Restricted moves have to test records, so they go through the index walk or the search.
  // Unrestricted moves and reads of the current record take the direct read further down.
  if (mode != grmCurrent && cursor->IsRestricted()) {
    const bool forward = mode == grmNext;
    // Moving on past the end in the same direction stays there; it never wraps around.
    if (forward && cursor->EOF_) return grrEOF;
    if (!forward && cursor->BOF) return grrBOF;
    const bool from_edge = cursor->BOF || cursor->EOF_;
    TSDBRecordID found;
    // The walk and the search read the record they find to test it: a record of plain fields
    // is taken from them as read.  A buffer holding large values carries what the read
    // attached to it, so such a record is read again into the cursor's own buffer.
    TSDBFoundRecord record;
    // The buffer is offered to the walk and the search only if it exists and the table has no
    // large values. Otherwise record.read stays false and the record is read separately below.
    if (cursor->RecordBuffer != nullptr && RecordManager && !HoldsLargeValues())
      record.buffer = cursor->RecordBuffer;
    // The walk has three outcomes: a record, none in this direction, or undecided. Only the
    // undecided one needs the general search, which may use the cursor's bitmap but does not fill
    // it here.
    const TSDBIndexWalkResult walked =
        WalkCursorIndex(*this, *cursor, forward, from_edge, found, &record);
    if (walked == TSDBIndexWalkResult::kNone) return forward ? grrEOF : grrBOF;
    if (walked == TSDBIndexWalkResult::kUndecided &&
        !Search(cursor, nullptr, nullptr, from_edge, forward, &found, CursorBitmap(cursor),
                false, &record))
      return forward ? grrEOF : grrBOF;
    TSDBGetRecordResult result = grrRecord;
    if (!record.read) {
      TSDBGetRecordRequest request;
      request.Mode = grmCurrent;
      request.RecordID = found;
      request.Buffer = cursor->RecordBuffer;
      ReadRecord(session_id, request, nullptr, RecordManager ? RecordManager->Stamp() : 0);
      result = request.Result;
    }
    // The position changes only after the read has returned, so an exception while reading leaves
    // the cursor where it was.
    cursor->RecordID = found;
    cursor->BOF = false;
    cursor->EOF_ = false;
    return result;
  }
  // The request carries the cursor's position in and the new one out; the cursor takes it over
  // only at the end of the method.
  TSDBGetRecordRequest request;
  request.Mode = mode;
  request.IndexID = cursor->IndexID;
  request.RecordID = cursor->RecordID;
  request.Buffer = cursor->RecordBuffer;
  request.BOF = cursor->BOF;
  request.EOF_ = cursor->EOF_;
  ReadRecord(session_id, request, cursor->PositionCache.get(),
             RecordManager ? RecordManager->Stamp() : 0);
  // A record that no longer passes the cursor's filter or range is reported as not found. This
  // returns before the position is written back, though RecordBuffer already holds the record.
  if (request.Result == grrRecord && mode == grmCurrent && cursor->IsRestricted() &&
      !RecordMatchesFilter(cursor))
    return grrNotFound;
  cursor->RecordID = request.RecordID;
  cursor->BOF = request.BOF;
  cursor->EOF_ = request.EOF_;
  return request.Result;
}

void TSDBTableData::ReadRecord(int32_t session_id, TSDBGetRecordRequest& request,
                               ISDBIndexPositionCache* position_cache, int32_t stamp) {
  if (!RecordManager) SdbRaise(Err::kReadRecordNoManager);
  // Required even for reads by record id, which never reach the index manager.
  if (!IndexManager) SdbRaise(Err::kNoIndexManager);
  if (request.Buffer == nullptr) SdbRaise(Err::kRecordBufferNil);
  // Only a move needs index order. A read of the current record already has its id and goes
  // straight to the record manager, whatever IndexID says.
  if (request.IndexID != -1 && request.Mode != grmCurrent)
    IndexManager->GetRecordByIndex(session_id, request, position_cache, stamp);
  else
    RecordManager->GetRecord(session_id, request);
}

bool TSDBTableData::HoldsLargeValues() const {
  // Without field definitions the answer is true, the careful one: it makes MoveCursor read the
  // record separately.
  return !FieldManager || FieldManager->FirstBlobField() >= 0;
}

TSDBIndex* TSDBTableData::GetIndex(int32_t index_id) {
  if (!IndexManager) SdbRaise(Err::kNoIndexManager);
  return IndexManager->GetIndex(index_id);
}

// --- Search entry and record tests -------------------------------------------------------------

bool TSDBTableData::Search(TSDBCursor* cursor, ISDBExpression* expression,
                           const TSDBScanSearchCondition* key_condition, bool from_edge,
                           bool forward, TSDBRecordID* record_id, TSDBRecordBitmap* bitmap,
                           bool fill_bitmap, TSDBFoundRecord* found_record) {
  platform::CriticalSectionGuard lock(CriticalSection());
  // Comes before the search chooses its way, since it might otherwise use an index that a rollback
  // has left stale.
  RebuildTakenBackIndexes(cursor);
  return SearchTable(*this, *cursor, expression, key_condition, from_edge, forward, record_id,
                     bitmap, fill_bitmap, found_record);
}

// The sdb:: prefix is needed: the plain name would find this member first, not the free function.
bool TSDBTableData::IsInRange(TSDBCursor* cursor) { return sdb::IsInRange(*this, *cursor); }

bool TSDBTableData::RecordMatchesFilter(TSDBCursor* cursor) {
  return sdb::RecordMatchesFilter(*this, *cursor);
}

// --- Record bitmaps ------------------------------------------------------------------------------

TSDBRecordBitmap* TSDBTableData::CursorBitmap(TSDBCursor* cursor) {
  auto* bitmap = RecordBitmapOf(cursor);
  // A cursor may still carry a bitmap of another table; its bits say nothing about this table's
  // records, so it is replaced.
  if (bitmap == nullptr || bitmap->TableData != this) {
    auto fresh = std::make_unique<TSDBRecordBitmap>(this);
    bitmap = fresh.get();
    // The cursor owns the bitmap, and the old one is destroyed here. Pointers from an earlier call
    // are then invalid.
    cursor->RecordBitmap = std::move(fresh);
  }
  return bitmap;
}

bool TSDBTableData::ResetBitmapForBuild(TSDBRecordBitmap* bitmap, int32_t index_id) {
  bitmap->Reset();
  // The stamp is taken before filling, so a record change during or after the build shows as a
  // difference. Without a record manager -1 is stored.
  bitmap->Stamp = RecordManager ? RecordManager->Stamp() : -1;
  // An index id makes the bits stand for positions in that index, and -1 makes them stand for
  // record numbers. The result tells the caller which of the two to fill.
  bitmap->ByPosition = index_id != -1;
  return bitmap->ByPosition;
}

void TSDBTableData::RefreshCursorBitmap(TSDBCursor* cursor) {
  TSDBRecordBitmap* bitmap = CursorBitmap(cursor);
  // A complete bitmap is rebuilt if stale and kept if current. An incomplete one is built only for
  // a restricted cursor, as an unrestricted one has no use for it.
  if (bitmap->IsComplete()) {
    if (bitmap->IsStale()) BuildCursorBitmap(cursor);
  } else if (cursor->IsRestricted()) {
    BuildCursorBitmap(cursor);
  }
}

void TSDBTableData::BuildCursorBitmap(TSDBCursor* cursor) {
  platform::CriticalSectionGuard lock(CriticalSection());
  TSDBRecordBitmap* bitmap = CursorBitmap(cursor);
  const int32_t session_id = SessionIDOf(cursor);
  bitmap->Reset();
  bitmap->SetSize(GetRecordNoBound(session_id));
  // With no records the bitmap stays reset and no search runs.
  if (!RecordManager || RecordManager->RecordCount() == 0) return;

  // The search reads candidate records through the cursor's buffer: lend it a scratch one.
  struct Lend {
    TSDBCursor* cursor;
    uint8_t* saved;
    MemBlock scratch;
    // SavedPosition cannot be copied, so this member is built in place by the braces below. It
    // saves the position before the lines after them move the cursor to the start.
    SavedPosition position;
    // The body runs before the members are destroyed, so the cursor points at its own buffer again
    // before the scratch memory is freed. This also holds when the search throws.
    ~Lend() {
      cursor->RecordBuffer = saved;
      position.Restore();
    }
  } lend{cursor, cursor->RecordBuffer,
         MemBlock(std::max(GetRecordSize(), cursor->RecordBufferSize), /*zero=*/true),
         SavedPosition(cursor)};
  cursor->RecordBuffer = lend.scratch.data();
  // The fill must see the whole table, so the cursor is put before the first record, wherever it
  // stood.
  cursor->BOF = true;
  cursor->EOF_ = false;
  Search(cursor, nullptr, nullptr, true, true, nullptr, bitmap, true);
  // The fill marks every record that passes; repeated keys are then cleared through the index.
  // Marked keys 3, 3, 4 count as 2 afterwards.
  if (cursor->HasDistinctFields() && cursor->HasActiveIndex())
    GetIndex(cursor->IndexID)->ClearDuplicateKeys(session_id, bitmap);
}

void TSDBTableData::AfterRecordChange(TSDBCursor* cursor) {
  auto* bitmap = RecordBitmapOf(cursor);
  if (bitmap == nullptr) return;
  // An insert or a changed key can shift positions in the index, so old bits may stand for other
  // records. Resetting forces a rebuild when the bitmap is next needed.
  if (bitmap->ByPosition) {
    bitmap->Reset();
    return;
  }
  // An incomplete bitmap is filled from the records later, so there is nothing to correct now.
  if (!bitmap->IsComplete()) return;
  // An update can move a record either way: with a filter of amount over 100, a change from 150 to
  // 80 clears its bit and one from 80 to 150 sets it.
  if (RecordMatchesFilter(cursor))
    bitmap->Include(cursor->RecordID);
  else
    bitmap->Exclude(cursor->RecordID);
}

// Call before the record goes and hand the result to AfterRecordDelete; it says whether the bitmap
// was current up to this delete. Afterwards that can no longer be told, since the stamp may have
// moved.
bool TSDBTableData::BeforeRecordDelete(TSDBCursor* cursor) {
  auto* bitmap = RecordBitmapOf(cursor);
  if (bitmap == nullptr) return false;
  if (bitmap->ByPosition) {
    bitmap->Reset();
    return false;
  }
  // The bit is cleared once the record is gone (AfterRecordDelete): a delete that fails on
  // the way must not hide a record that is still there from a bitmap that stays current.
  return bitmap->IsComplete() && RecordManager && bitmap->Stamp == RecordManager->Stamp();
}

void TSDBTableData::RecordsTakenBack() {
  platform::CriticalSectionGuard lock(CriticalSection());
  // The indexes are only marked here; the next GetRecord or Search rebuilds them, so a rollback
  // itself does not pay for it.
  if (IndexManager) IndexManager->MarkTemporaryIndexesStale();
  // Records came back without an AfterRecordChange for each, so no open cursor's bitmap can be
  // corrected bit by bit.
  for (TSDBCursor* cursor : Cursors)
    if (TSDBRecordBitmap* bitmap = RecordBitmapOf(cursor); bitmap != nullptr) bitmap->Reset();
}

void TSDBTableData::RebuildTakenBackIndexes(TSDBCursor* cursor) {
  // Rebuilding may itself read or search the table, which leads back here; the Rebuilding test
  // stops that from recursing.
  if (IndexManager && IndexManager->TemporaryIndexesStale() && !IndexManager->Rebuilding())
    IndexManager->RefreshTemporaryIndexes(cursor);
}

void TSDBTableData::AfterEveryRecordDelete(TSDBCursor* cursor) {
  if (auto* bitmap = RecordBitmapOf(cursor)) bitmap->Reset();
}

void TSDBTableData::AfterRecordDelete(TSDBCursor* cursor, bool stamp_was_current) {
  auto* bitmap = RecordBitmapOf(cursor);
  if (bitmap == nullptr) return;
  bitmap->Exclude(cursor->RecordID);
  // Two cases keep the old stamp, so the bitmap is rebuilt. If it was not current before, other
  // changes are missing from it too. With distinct fields, the deleted record may have stood for
  // its key, and another record with that key must now appear.
  if (!stamp_was_current || cursor->HasDistinctFields()) return;
  // If the bitmap and the records were both at stamp 7 and the delete moved the records to 8, the
  // bitmap takes 8 as well: its one outdated bit is already cleared, so no rebuild is needed.
  if (RecordManager) bitmap->Stamp = RecordManager->Stamp();
}

}  // namespace sdb
