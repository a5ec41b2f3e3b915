/*
 * Presents one stored table as a dataset: it opens a cursor on the table, keeps the field and
 * index definition lists in step with that cursor, and limits the rows to a key range set by the
 * caller or taken from a master's fields. An opening configures the cursor, converts its index
 * definitions, selects the index, and only then allocates key buffers and applies the master's
 * range, since a range is expressed in the fields of the current index. Operations on a closed
 * table's structure work through a short-lived cursor held under a use flag. Those that change
 * indexes mark the index lists stale, so that the next use reads them again.
 */
#include "engine/access/table.h"

#include <cassert>
#include <cstring>
#include <functional>
#include <utility>

#include "engine/access/data_source.h"
#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/def_conversions.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/table_definition_ops.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/design_time_mode.h"

namespace sdb {

namespace {

constexpr TSDBTableLockType kExclusiveLock = TSDBTableLockType::kExclusive;
// AddIndex hands this and the pause below to LockTable; 50 tries at 100 ms each come to about 5
// seconds before the table is reported as in use.
constexpr int32_t kExclusiveLockTries = 50;
constexpr int32_t kExclusiveLockSleepMs = 100;
// CreateOrEmptyTable puts this size on each ftGuid field of the plain definitions, whatever size
// it was declared with.
constexpr int32_t kGuidSize = 38;

// Strips spaces only, not tabs or line ends. The result is a view into the argument's characters
// and must not outlive them.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// Both callbacks hold a plain pointer to this table, which works because the link is a member and
// lives no longer than the table.
TSDBTable::TSDBTable(TSDBComponentOwner* owner) : TSDBDataSet(owner), master_link_(*this) {
  master_link_.OnMasterChange = [this] { MasterChanged(); };
  master_link_.OnMasterDisable = [this] { MasterDisabled(); };
}

TSDBTable::~TSDBTable() {
  // Closing needs this class's own close (key buffers), gone once the base destructor runs.
  Destroy();
}

// --- Properties -----------------------------------------------------------------------------------

void TSDBTable::SetTableName(const std::string& name) {
  // While the component is loading, the name is taken without any check. Afterwards, setting the
  // same name again is allowed even on an open table, whereas a different name needs a closed one.
  if (!Loading()) {
    if (name == table_name_) return;
    CheckInactive();
  }
  table_name_ = name;
  MarkIndexDefsStale();
}

void TSDBTable::SetExclusive(bool value) {
  CheckInactive();
  exclusive_ = value;
}

void TSDBTable::SetTemporary(bool value) {
  CheckInactive();
  temporary_ = value;
  // A temporary table belongs to the temporary database, so the database name is replaced here.
  // Switching the flag off leaves that name in place.
  if (value) SetDatabaseName(std::string(TSDBLocalSession::kTemporaryDatabaseName));
  MarkIndexDefsStale();
}

// A false answer does not prove that the table is absent: an empty database name, or any error
// while connecting or asking, gives false too.
bool TSDBTable::Exists() {
  if (DatabaseName().empty()) return false;
  try {
    TSDBUseFlagScope flag(*this, kUseDefinition);
    return Database()->TableExists(table_name_);
  } catch (...) {
    return false;
  }
}

void TSDBTable::SetMasterSource(TSDBDataSource* source) {
  // Checked before the link is changed, so a refused source leaves the existing master in force.
  if (IsLinkedTo(source)) DatabaseError(dbtext::kCircularDataLink, this);
  master_link_.SetDataSource(source);
}

// --- Cursors --------------------------------------------------------------------------------------

void TSDBTable::CheckTableName() const {
  // A name made only of spaces counts as missing. Other names are used as written, outer spaces
  // included.
  if (TrimBlanks(table_name_).empty()) DatabaseError(dbtext::kNoTableName, this);
}

// With `open` false the cursor is only configured, which is enough to create, empty, rename or
// delete a table. With it true the table is open on return. If opening raises, the local
// unique_ptr destroys the cursor.
std::unique_ptr<TSDBLocalCursor> TSDBTable::NewCursor(bool exclusive, bool read_only, bool open,
                                                      bool offer_kept) {
  CheckTableName();
  TSDBDatabase& database = *Database();  // the caller holds a use flag
  // Tables the session's statements keep open through its transaction (and MEMORY tables
  // kept between runs) close before an exclusive open, which they would otherwise refuse (the
  // session's own DDL; for a MEMORY table also another session's of this thread).
  if (exclusive) {
    if (database.LocalSession() != nullptr) database.LocalSession()->ReleaseKeptTables();
    if (InMemory()) TSDBLocalSession::ReleaseKeptTablesOfThisThread();
  }
  auto cursor = std::make_unique<TSDBLocalCursor>();
  SetUpCursor(*cursor, database, exclusive, read_only);
  if (!open) return cursor;
  // The offer must come before OpenTable, because the opening is where the cursor can make use of
  // kept definitions.
  if (offer_kept) cursor->OfferDefinitions(TakeKeptCursorDefs());
  // The definition lists reach only the design-time creation of a missing in-memory or
  // temporary table; at run time the table is opened by name alone.
  if (DesignTimeMode && (temporary_ || InMemory())) {
    AddPersistentFieldDefs();
    // The advanced definitions fill the plain list only when neither the declared definitions nor
    // the persistent fields supplied anything.
    if (FieldDefs().Count() == 0) AdvFieldDefsToFieldDefs(AdvFieldDefs(), FieldDefs());
    TSDBFieldDefs fields;
    FieldDefsToEngineFieldDefs(FieldDefs(), fields);
    TSDBIndexDefs indexes;
    if (IndexDefs().Count() > 0) {
      TSDBAdvIndexDefs advanced;
      IndexDefsToAdvIndexDefs(IndexDefs(), advanced);
      AdvIndexDefsToEngineIndexDefs(advanced, FieldDefs(), indexes);
    }
    // Passed on empty: this path carries fields and indexes into the creation, but no constraints.
    TSDBConstraintDefs constraints;
    cursor->OpenTable(&fields, &indexes, &constraints);
  } else {
    cursor->OpenTable(nullptr, nullptr, nullptr);
  }
  return cursor;
}

// Shared by NewCursor and ResumeForRerun, so a resumed cursor gets the same settings as a new one.
// A setting added for openings belongs here, or the two would drift apart.
void TSDBTable::SetUpCursor(TSDBLocalCursor& cursor, TSDBDatabase& database, bool exclusive,
                            bool read_only) const {
  cursor.Session = database.LocalSession();
  cursor.TableName = table_name_;
  cursor.Exclusive = exclusive ? 1 : 0;
  cursor.ReadLockWithOpen = ReadLockOnOpen && !exclusive;
  // The conditional operator binds last, so this reads as (read_only || database.ReadOnly) ? 1 :
  // 0, and either source is enough to make the cursor read-only.
  cursor.ReadOnly = read_only || database.ReadOnly ? 1 : 0;
  cursor.InMemory = InMemory() ? 1 : 0;
  cursor.Temporary = temporary_ ? 1 : 0;
  // An in-memory table never uses temporary files. Otherwise the table's own DisableTempFiles
  // counts only when the session created the database; with a database component, that component's
  // setting decides, even if the table's says otherwise.
  const bool no_temp_files = InMemory() || (database.SessionCreated() ? DisableTempFiles
                                                                      : database.DisableTempFiles);
  cursor.DisableTempFiles = no_temp_files ? 1 : 0;
  cursor.DesignMode = DesignTimeMode ? 1 : 0;
}

// --- Kept between runs ----------------------------------------------------------------------------

bool TSDBTable::CanSuspend() const {
  // Only a plain shared table in browse state qualifies. A range, a master link or an exclusive,
  // temporary or in-memory table rules it out, and so does a handler for opening, closing,
  // scrolling or calculated fields, because a rerun that skips the close and the open could not be
  // relied on to call it.
  const TSDBLocalCursor* cursor = Cursor();
  if (!CanSuspendEngineCursor() || cursor == nullptr || !cursor->TableFieldDefs ||
      State() != TDataSetState::dsBrowse || exclusive_ || temporary_ || InMemory() ||
      cursor->HasRange() || master_link_.DataSource() != nullptr ||
      BeforeOpen || AfterOpen || BeforeClose || AfterClose || BeforeScroll || AfterScroll ||
      OnCalcFields)
    return false;
  // Large values hold data of the table in the record buffers, which the close gives back.
  const TSDBFieldDefs& fields = *cursor->TableFieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i)
    if (IsBlobBaseType(fields.GetItem(i)->BaseType)) return false;
  return true;
}

void TSDBTable::SuspendForRerun() {
  if (!Active()) return;
  // A second suspend with no resume in between means that nobody took the kept cursor up again, so
  // the table is closed for real.
  if (suspended_ || !CanSuspend()) {
    suspended_ = false;
    Close();
    return;
  }
  // Noted before suspending, because the cursor gives up its index along with the table.
  // ResumeForRerun compares against it.
  suspended_index_id_ = Cursor()->IndexID;
  try {
    SuspendEngineCursor();
  } catch (...) {
    // An error from Close itself is dropped here, so the caller receives the one that made
    // suspending fail.
    DropFailure([&] { Close(); });
    throw;
  }
  suspended_ = true;
}

// True means the table is open again as it was left. False means the caller has to open afresh: a
// table that was not suspended is left untouched, while a failed resume closes it. Errors raised
// while resuming become false and do not reach the caller.
bool TSDBTable::ResumeForRerun() {
  if (!suspended_ || !Active()) return false;
  suspended_ = false;
  bool same = false;
  try {
    same = ResumeEngineCursor([this](TSDBLocalCursor& cursor) {
      // As CreateEngineCursor opens a new cursor.
      MarkIndexDefsStale();
      SetUpCursor(cursor, *Database(), exclusive_, ReadOnly());
      cursor.OfferDefinitions(TakeKeptCursorDefs());
      cursor.OpenTable(nullptr, nullptr, nullptr);
      // Without the read lock the first fetch of an opening fails on a table another process
      // writes to, and so does the opening: only an opening afresh answers as it did.
      if (!cursor.ReadLockOfOpenHeld()) return false;
      ConvertIndexDefs(cursor.IndexDefs.get(), cursor.IndexDefsStamp);
      // The cursor let its index go with the table.  It takes it again by the component's
      // setting, as CreateEngineCursor does; the setting must still name the index the
      // component showed (an index made again under its name is another object), else only an
      // opening afresh answers as it did.
      if (!index_text_.empty())
        cursor.SetIndexName(ResolveIndexName(index_text_, index_by_fields_));
      // A cursor whose index came other than by the setting is not given it back here.
      if (cursor.IndexID != suspended_index_id_) return false;
      return true;
    });
  } catch (...) {
    same = false;
  }
  if (!same) DropFailure([&] { Close(); });
  return same;
}

bool TSDBTable::SessionInTransaction(const TSDBLocalCursor& cursor) const {
  // A cursor without a session counts as being outside any transaction.
  return cursor.Session != nullptr && cursor.Session->InTransaction != 0;
}

void TSDBTable::AddPersistentFieldDefs() {
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TSDBField& field = Fields(i);
    // Calculated and lookup fields have no column in the table, so only data fields are added.
    // Names already listed are skipped, so repeated calls add no duplicates and a declared
    // definition wins over the field component.
    if (field.FieldKind() != TFieldKind::fkData || FieldDefs().Find(field.FieldName()) != nullptr)
      continue;
    FieldDefs().Add(field.FieldName(), field.DataType(), field.Size(), field.Required);
  }
}

std::unique_ptr<TSDBLocalCursor> TSDBTable::CreateEngineCursor() {
  MarkIndexDefsStale();
  std::unique_ptr<TSDBLocalCursor> cursor = NewCursor(exclusive_, ReadOnly(), true, true);
  // Opening copied the table's index definitions into the cursor just now.
  ConvertIndexDefs(cursor->IndexDefs.get(), cursor->IndexDefsStamp);
  // ConvertIndexDefs has just recorded the current source text, so the UpdateIndexDefs call inside
  // ResolveIndexName returns at once. Without that order it could open a second cursor on the
  // table in the middle of this opening.
  const std::string index = ResolveIndexName(index_text_, index_by_fields_);
  if (!index.empty()) cursor->SetIndexName(index);
  return cursor;
}

void TSDBTable::OpenCursor() {
  try {
    TSDBDataSet::OpenCursor();
  } catch (...) {
    // The failure may come after AfterCursorOpened has allocated the buffers, for example while
    // the master's range is applied, so they are given back here.
    FreeKeyBuffers();
    throw;
  }
}

void TSDBTable::AfterCursorOpened() {
  // The buffers must exist first, because CheckMasterRange writes the master's values into them.
  AllocateKeyBuffers();
  CheckMasterRange();
}

void TSDBTable::CloseCursor() {
  suspended_ = false;
  // Has to precede the base class's close: freeing the buffers also cancels the range on the
  // cursor, which must still be there.
  FreeKeyBuffers();
  TSDBDataSet::CloseCursor();
}

// --- Definitions ----------------------------------------------------------------------------------

std::string TSDBTable::IndexDefsSource() const {
  // The line breaks keep neighbouring names apart: database "ab" with table "c" and database "a"
  // with table "bc" would otherwise give the same text.
  return SessionName() + '\n' + DatabaseName() + '\n' + table_name_;
}

void TSDBTable::ReadIndexDefs(TSDBLocalCursor& cursor) {
  const TSDBIndexDefs* engine = cursor.GetIndexDefs();
  ConvertIndexDefs(engine, cursor.IndexDefsStamp);
}

// Brings the advanced, plain and restructure index lists in line with the engine's list, doing as
// little as possible. Suppose the last conversion had stamp 7: stamp 7 returns at once, stamp 9
// with an equal list only records the 9, and a differing list is converted anew. Stamp 0 never
// takes the shortcut, so the lists are compared. A null engine list empties the component's lists.
void TSDBTable::ConvertIndexDefs(const TSDBIndexDefs* engine, uint64_t stamp) {
  // IndexDefsSource's text, made in place (a kept statement converts on every run).
  index_defs_source_.assign(SessionName())
      .append(1, '\n')
      .append(DatabaseName())
      .append(1, '\n')
      .append(table_name_);
  // What the last reading converted stands when the indexes are defined as they were then:
  // the same stamp tells at once, else the lists are compared.
  if (KeepConvertedDefinitions && indexes_converted_ && stamp != 0 &&
      stamp == converted_indexes_stamp_) {
    assert(SameEngineIndexDefs(engine, converted_indexes_.get()));
    return;
  }
  if (KeepConvertedDefinitions && indexes_converted_ &&
      SameEngineIndexDefs(engine, converted_indexes_.get())) {
    converted_indexes_stamp_ = stamp;
    return;
  }
  // The record of the last conversion is dropped before the lists are touched. If a step below
  // raises, the half-changed lists are not taken for finished ones, and the next call converts
  // again.
  indexes_converted_ = false;
  converted_indexes_stamp_ = 0;
  converted_indexes_.reset();
  if (engine != nullptr)
    EngineIndexDefsToAdvIndexDefs(*engine, AdvIndexDefs());
  else
    AdvIndexDefs().Clear();
  AdvIndexDefsToIndexDefs(AdvIndexDefs(), IndexDefs());
  RestructureIndexDefs().Assign(AdvIndexDefs());
  if (KeepConvertedDefinitions) {
    if (engine != nullptr) {
      converted_indexes_ = std::make_unique<TSDBIndexDefs>();
      // A copy is kept because the engine's list belongs to the cursor, which may be gone by the
      // next comparison.
      converted_indexes_->Assign(*engine);
    }
    indexes_converted_ = true;
    converted_indexes_stamp_ = stamp;
  }
}

void TSDBTable::UpdateFieldDefs() {
  if (Active()) return;
  // Declared before the cursor and therefore destroyed after it, so the database stays in use
  // until the cursor is gone. The other operations below keep the same order.
  TSDBUseFlagScope flag(*this, kUseFieldDefs);
  std::unique_ptr<TSDBLocalCursor> cursor = NewCursor(exclusive_, ReadOnly(), true);
  InitFieldDefs(*cursor);
}

void TSDBTable::UpdateIndexDefs() {
  // The lists stand as long as they were read for the same session, database and table; changing
  // any of the three makes the texts differ.
  if (!index_defs_source_.empty() && index_defs_source_ == IndexDefsSource()) return;
  TSDBUseFlagScope flag(*this, kUseIndexDefs);
  // An open table answers from its own cursor, which avoids opening the table a second time.
  if (TSDBLocalCursor* cursor = Cursor()) {
    ReadIndexDefs(*cursor);
    return;
  }
  // One cursor brings both lists up to date.
  std::unique_ptr<TSDBLocalCursor> cursor = NewCursor(exclusive_, ReadOnly(), true);
  InitFieldDefs(*cursor);
  ReadIndexDefs(*cursor);
}

std::string TSDBTable::ResolveIndexName(const std::string& text, bool by_fields) {
  if (text.empty()) return {};
  UpdateIndexDefs();
  // A plain name is returned without checking that such an index exists; only a field list is
  // looked up here, and it raises when no index matches.
  if (!by_fields) return text;
  const TIndexDef* def = IndexDefs().GetIndexForFields(text, false);
  if (def == nullptr) DatabaseErrorFmt(dbtext::kNoIndexForFields, {text}, this);
  return def->Name;
}

void TSDBTable::SetIndex(const std::string& value, bool by_fields) {
  if (Active()) CheckBrowseMode();
  // On a closed table the value is merely stored further down. It is resolved, and may fail, at
  // the next opening.
  if (value == index_text_ && by_fields == index_by_fields_) return;
  if (Active()) {
    // Resolved before the range is dropped, so an unknown field list raises while the table still
    // shows its old index and range.
    const std::string name = ResolveIndexName(value, by_fields);
    // The applied range is expressed in the old index's fields and would mean nothing under the
    // new one.
    ResetCursorRange();
    try {
      SwitchToIndex(name);
    } catch (...) {
      // The cursor keeps its index; the table shows it again, in its master's range.
      CheckMasterRange();
      Resync(false, false);
      throw;
    }
    CheckMasterRange();
  }
  // Stored only after the switch has succeeded, so after a failure the properties still name the
  // index the cursor is using.
  index_text_ = value;
  index_by_fields_ = by_fields;
  if (Active()) Resync(false, false);
}

// --- Definition operations ------------------------------------------------------------------------

void TSDBTable::CreateTable() { CreateOrEmptyTable(false); }

void TSDBTable::CreateTableReusingEmptied() { CreateOrEmptyTable(true); }

void TSDBTable::CreateOrEmptyTable(bool reuse) {
  CheckInactive();
  CheckTableName();
  TSDBUseFlagScope flag(*this, kUseDefinition);
  AddPersistentFieldDefs();
  TSDBAdvFieldDefs& adv_fields = AdvFieldDefs();
  // The plain and advanced lists describe the same fields, and the advanced one wins as soon as it
  // has an entry: the plain list is then rebuilt from it. Only an empty advanced list is filled
  // from the plain one. The index lists below follow the same rule.
  if (adv_fields.Count() == 0) {
    for (int32_t i = 0; i < FieldDefs().Count(); ++i)
      if (FieldDefs().Items(i).DataType == TFieldType::ftGuid) FieldDefs().Items(i).Size = kGuidSize;
    FieldDefsToAdvFieldDefs(FieldDefs(), adv_fields);
  } else {
    NormalizeAdvFieldDefs(adv_fields);
    AdvFieldDefsToFieldDefs(adv_fields, FieldDefs());
  }
  CheckAdvFieldDefsForCreation(adv_fields, table_name_);
  TSDBAdvIndexDefs& adv_indexes = AdvIndexDefs();
  if (adv_indexes.Count() == 0)
    IndexDefsToAdvIndexDefs(IndexDefs(), adv_indexes);
  else
    AdvIndexDefsToIndexDefs(adv_indexes, IndexDefs());
  TSDBIndexDefs engine_indexes;
  AdvIndexDefsToEngineIndexDefs(adv_indexes, FieldDefs(), engine_indexes);
  TSDBFieldDefs engine_fields;
  TSDBConstraintDefs constraints;
  AdvFieldDefsToEngineDefs(adv_fields, engine_indexes, temporary_, engine_fields, constraints);
  // Exclusive, writable and not opened, since the table may not exist yet. The transaction test
  // comes after it because it looks at the session the cursor was given.
  std::unique_ptr<TSDBLocalCursor> cursor = NewCursor(true, false, false);
  if (SessionInTransaction(*cursor))
    SdbRaiseFmt(Err::kCreateTableInTransaction, kInTransaction, {"CreateTable"});
  MarkIndexDefsStale();
  // Emptying takes none of the definitions built above, so a caller that asks for reuse must
  // already know that the existing table has the wanted structure.
  if (reuse)
    cursor->EmptyTable();
  else
    cursor->CreateTable(&engine_fields, &engine_indexes, &constraints);
}

void TSDBTable::DeleteTable() {
  // Unlike creating and renaming, which refuse an open table, deleting closes it first.
  Close();
  CheckTableName();
  TSDBUseFlagScope flag(*this, kUseDefinition);
  std::unique_ptr<TSDBLocalCursor> cursor = NewCursor(true, false, false);
  if (SessionInTransaction(*cursor))
    SdbRaiseFmt(Err::kDeleteTableInTransaction, kInTransaction, {"DeleteTable"});
  MarkIndexDefsStale();
  cursor->DeleteTable();
}

void TSDBTable::EmptyTable() {
  CheckInactive();
  TSDBUseFlagScope flag(*this, kUseDefinition);
  NewCursor(true, false, false)->EmptyTable();
}

void TSDBTable::EmptyOpenTable() {
  CheckBrowseMode();
  TSDBLocalCursor* cursor = Cursor();
  if (cursor == nullptr) SdbRaise(Err::kDataSetNoCursor);
  cursor->EmptyOpenTable();
  // The emptied cursor follows no index: the table says so too, so that naming an index
  // again switches the cursor to it.
  index_text_.clear();
  index_by_fields_ = false;
  // A user of the cursor may have marked it read-only (a query's result): as opening sets it.
  cursor->ReadOnly = ReadOnly() || (Database() != nullptr && Database()->ReadOnly);
  First();
}

void TSDBTable::RenameTable(const std::string& new_name) {
  CheckInactive();
  CheckTableName();
  TSDBUseFlagScope flag(*this, kUseDefinition);
  std::unique_ptr<TSDBLocalCursor> cursor = NewCursor(true, false, false);
  if (SessionInTransaction(*cursor))
    SdbRaiseFmt(Err::kRenameTableInTransaction, kInTransaction, {"RenameTable"});
  // The component takes the new name only after the engine has renamed the table, so a failure
  // leaves it pointing at the table that still exists.
  cursor->RenameTable(new_name);
  table_name_ = new_name;
  MarkIndexDefsStale();
}

void TSDBTable::RenameField(const std::string& old_name, const std::string& new_name) {
  CheckInactive();
  const bool was_exclusive = exclusive_;
  // Set directly because the opening reads this member to choose its mode. Both ways out put the
  // caller's value back before closing, so the exclusive mode lasts for this operation only.
  exclusive_ = true;
  try {
    Open();
    if (SessionInTransaction(*Cursor()))
      SdbRaiseFmt(Err::kRenameFieldInTransaction, kInTransaction, {"RenameField"});
    Cursor()->RenameField(old_name, new_name);
  } catch (...) {
    exclusive_ = was_exclusive;
    DropFailure([&] { Close(); });
    throw;
  }
  exclusive_ = was_exclusive;
  MarkIndexDefsStale();
  Close();
}

void TSDBTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                         const std::string& desc_fields, const std::string& case_ins_fields) {
  // Building the index definition needs the field list. On a closed table this uses a cursor of
  // its own, which is gone again before the exclusive one below is opened.
  UpdateFieldDefs();
  TSDBUseFlagScope flag(*this, kUseIndexDefs);
  std::unique_ptr<TSDBLocalCursor> own;
  TSDBLocalCursor* cursor = Cursor();
  if (Active()) {
    CheckBrowseMode();
    CursorPosChanged();
  } else {
    // A closed table is opened exclusively through a cursor that ends with this call. An open one
    // keeps working through its own cursor, in whatever mode it was opened, so exclusive access
    // still has to be won by LockTable.
    own = NewCursor(true, false, true);
    cursor = own.get();
  }
  if (name.empty()) SdbRaiseFmt(Err::kAddIndexNameInvalid, "Invalid index name '%s'", {name});
  if (fields.empty())
    SdbRaiseFmt(Err::kAddIndexFieldsEmpty, "Cannot find index field '%s'", {fields});
  if (SessionInTransaction(*cursor))
    SdbRaiseFmt(Err::kAddIndexInTransaction, kInTransaction, {"AddIndex"});
  TSDBIndexDef def;
  BuildEngineIndexDef(def, name, fields, FieldDefs(), "", case_ins_fields, desc_fields, false,
                      options);
  // An open table's cursor has its definitions (and record sizes the dataset relies on).
  if (own) cursor->InitFieldDefs();
  if (!cursor->LockTable(kExclusiveLock, kExclusiveLockTries, kExclusiveLockSleepMs))
    SdbRaiseFmt(Err::kAddIndexTableInUse,
                "Cannot access table '%s' in exclusive mode. Probably the table is open by "
                "another user",
                {table_name_});
  MarkIndexDefsStale();
  try {
    cursor->AddIndex(def);
  } catch (...) {
    // Released on both ways out, because the cursor of an open table outlives this call and would
    // go on holding the lock.
    cursor->UnlockTable(kExclusiveLock, false);
    throw;
  }
  cursor->UnlockTable(kExclusiveLock, false);
}

void TSDBTable::DeleteIndex(const std::string& name) {
  TSDBUseFlagScope flag(*this, kUseIndexDefs);
  std::unique_ptr<TSDBLocalCursor> own;
  TSDBLocalCursor* cursor = Cursor();
  if (Active()) {
    CheckBrowseMode();
  } else {
    own = NewCursor(true, false, true);
    cursor = own.get();
  }
  if (SessionInTransaction(*cursor))
    SdbRaiseFmt(Err::kDeleteIndexInTransaction, kInTransaction, {"DeleteIndex"});
  if (own) cursor->InitFieldDefs();
  MarkIndexDefsStale();
  cursor->DeleteIndex(name);
}

int64_t TSDBTable::GetLastAutoincValue(std::string_view field_name) {
  const TSDBField& field = FieldByName(field_name);
  const TSDBLocalCursor* cursor = Cursor();
  // A field number of 0 or less marks a field with no column behind it, such as a calculated one,
  // and is reported as not found.
  if (cursor == nullptr || field.FieldNo() <= 0)
    DatabaseErrorFmt(dbtext::kFieldNotFound, {field_name}, this);
  // Field numbers of the dataset count from 1, while positions in the table count from 0 and may
  // be ordered differently. For example, dataset field 2 reads item 1, and if that item's FieldNo
  // is 4, the value of table position 4 is asked for.
  return GetLastAutoincValue(cursor->FieldDefs->GetItem(field.FieldNo() - 1)->FieldNo);
}

int64_t TSDBTable::GetLastAutoincValue(int32_t field_position) {
  TSDBLocalCursor* cursor = Cursor();
  if (cursor == nullptr) SdbRaise(Err::kDataSetNoCursor);
  return cursor->GetLastAutoincValue(field_position);
}

std::string TSDBTable::GetIndexNameForFields(const std::vector<std::string>& field_names,
                                             const std::vector<std::string>& directions,
                                             const std::vector<std::string>& case_options) {
  TSDBLocalCursor* cursor = Cursor();
  if (cursor == nullptr) SdbRaise(Err::kDataSetNoCursor);
  std::string name;
  // Asking for a name can add an index to the table when none fits, which is why the index lists
  // are marked stale afterwards.
  cursor->FindOrCreateIndex(field_names, directions, case_options, name);
  MarkIndexDefsStale();
  return name;
}

void TSDBTable::CreateIndexForFields(const std::vector<std::string>& field_names,
                                     const std::vector<std::string>& directions,
                                     const std::vector<std::string>& case_options) {
  TSDBLocalCursor* cursor = Cursor();
  if (cursor == nullptr) SdbRaise(Err::kDataSetNoCursor);
  cursor->SetDistinct(field_names, directions, case_options);
  // Marked before SetIndexName, so that resolving the name reads the lists again, including an
  // index SetDistinct may have added.
  MarkIndexDefsStale();
  SetIndexName(cursor->IndexName);
}

// --- Key buffers ----------------------------------------------------------------------------------

void TSDBTable::AllocateKeyBuffers() {
  TSDBLocalCursor& cursor = *Cursor();
  for (size_t i = 0; i < kKeyCount; ++i) {
    keys_[i].data = cursor.AllocRecordBuffer();
    InitKeyBuffer(static_cast<KeyIndex>(i));
  }
  current_key_ = KeyIndex::kRangeStart;
}

void TSDBTable::FreeKeyBuffers() {
  // The cursor's range points into the current range's buffers.
  if (TSDBLocalCursor* cursor = Cursor()) cursor->CancelRange();
  for (TKeyBuffer& key : keys_) {
    FreeRecordBuffer(key.data);
    // Clearing the entry removes the pointer to freed memory, as this method can run more than
    // once, for instance after a failed opening and again when closing.
    key = TKeyBuffer{};
  }
}

void TSDBTable::InitKeyBuffer(KeyIndex which) {
  TSDBLocalCursor& cursor = *Cursor();
  TKeyBuffer& key = Key(which);
  // The whole buffer is cleared, not just the fields, because KeyBuffersEqual compares it byte by
  // byte: leftover bytes would make two equal keys look different.
  std::memset(key.data, 0, static_cast<size_t>(cursor.RecordBufferSize));
  cursor.InitRecord(key.data, true);
  key.modified = false;
  key.exclusive = false;
  key.field_count = 0;
}

void TSDBTable::CopyKeyBuffer(KeyIndex from, KeyIndex to) {
  // Contents are copied and not the TKeyBuffer itself, since each entry owns its memory; copying
  // the pointer would leak one buffer and free the other twice.
  std::memcpy(Key(to).data, Key(from).data, static_cast<size_t>(Cursor()->RecordBufferSize));
  Key(to).modified = Key(from).modified;
  Key(to).exclusive = Key(from).exclusive;
  Key(to).field_count = Key(from).field_count;
}

bool TSDBTable::KeyBuffersEqual(KeyIndex a, KeyIndex b) const {
  const TKeyBuffer& x = Key(a);
  const TKeyBuffer& y = Key(b);
  return x.modified == y.modified && x.exclusive == y.exclusive &&
         x.field_count == y.field_count &&
         std::memcmp(x.data, y.data, static_cast<size_t>(Cursor()->RecordBufferSize)) == 0;
}

uint8_t* TSDBTable::KeyBuffer() { return CurrentKey().data; }

void TSDBTable::EditKey(KeyIndex which) {
  CheckBrowseMode();
  current_key_ = which;
  // The old key is saved before it is cleared, because Cancel restores it from there. Editing
  // always begins with an empty key, not with the previous values.
  CopyKeyBuffer(which, KeyIndex::kSaved);
  InitKeyBuffer(which);
  SetState(TDataSetState::dsSetKey);
  // The flag is false here, as the key was just initialised. If it is posted without a change, it
  // stays false and that side of the range remains open.
  SetModified(CurrentKey().modified);
  DataEvent(TDataEvent::deDataSetChange);
}

void TSDBTable::PostKeyBuffer(bool commit) {
  DataEvent(TDataEvent::deCheckBrowseMode);
  // Committing keeps the buffer and records whether anything was entered. Cancelling brings back
  // the saved key together with its flags and field count.
  if (commit)
    CurrentKey().modified = Modified();
  else
    CopyKeyBuffer(KeyIndex::kSaved, current_key_);
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
}

void TSDBTable::Post() {
  if (State() != TDataSetState::dsSetKey) {
    TSDBDataSet::Post();
    return;
  }
  // Must run while the state is still dsSetKey, so that pending input ends up in the key being
  // edited.
  UpdateRecord();
  PostKeyBuffer(true);
}

void TSDBTable::Cancel() {
  if (State() != TDataSetState::dsSetKey) {
    TSDBDataSet::Cancel();
    return;
  }
  PostKeyBuffer(false);
}

// --- Ranges ---------------------------------------------------------------------------------------

void TSDBTable::SetRangeStart() { EditKey(KeyIndex::kRangeStart); }
// As with SetRangeStart, this only opens the key for editing. Posting it stores the key, and the
// rows stay as they are until ApplyRange.
void TSDBTable::SetRangeEnd() { EditKey(KeyIndex::kRangeEnd); }

bool TSDBTable::KeyExclusive() const {
  if (State() != TDataSetState::dsSetKey) DatabaseError(dbtext::kNotEditing, this);
  return CurrentKey().exclusive;
}

void TSDBTable::SetKeyExclusive(bool value) {
  if (State() != TDataSetState::dsSetKey) DatabaseError(dbtext::kNotEditing, this);
  // Applies to the current edit alone: EditKey resets this flag to false and the field count to 0,
  // so both have to be set again each time a key is edited.
  CurrentKey().exclusive = value;
}

int32_t TSDBTable::KeyFieldCount() const {
  if (State() != TDataSetState::dsSetKey) DatabaseError(dbtext::kNotEditing, this);
  return CurrentKey().field_count;
}

void TSDBTable::SetKeyFieldCount(int32_t count) {
  if (State() != TDataSetState::dsSetKey) DatabaseError(dbtext::kNotEditing, this);
  CurrentKey().field_count = count;
}

bool TSDBTable::SetCursorRange() {
  // The entered keys are compared with the applied ones. When nothing differs, the false result
  // lets ApplyRange skip First, and the table keeps its position.
  if (KeyBuffersEqual(KeyIndex::kRangeStart, KeyIndex::kCurRangeStart) &&
      KeyBuffersEqual(KeyIndex::kRangeEnd, KeyIndex::kCurRangeEnd))
    return false;
  UpdateCursorPos();
  // The cursor's range points into the applied copies, so a later edit of the entered keys cannot
  // disturb the range in force.
  CopyKeyBuffer(KeyIndex::kRangeStart, KeyIndex::kCurRangeStart);
  CopyKeyBuffer(KeyIndex::kRangeEnd, KeyIndex::kCurRangeEnd);
  // A side whose key was never set stays open.
  TKeyBuffer& low = Key(KeyIndex::kCurRangeStart);
  TKeyBuffer& high = Key(KeyIndex::kCurRangeEnd);
  // With only a start key entered, the end is passed as null and the range runs from that key to
  // the end of the index.
  Cursor()->SetRange(low.modified ? low.data : nullptr, high.modified ? high.data : nullptr,
                     low.field_count, high.field_count, low.exclusive, high.exclusive);
  return true;
}

bool TSDBTable::ResetCursorRange() {
  // Two unmodified applied keys mean that no range is in force. The keys the caller entered are
  // left alone, so ApplyRange can put the same range back later.
  if (!Key(KeyIndex::kCurRangeStart).modified && !Key(KeyIndex::kCurRangeEnd).modified) return false;
  // Cancelled before the buffers are cleared, since the cursor still points into them.
  Cursor()->CancelRange();
  InitKeyBuffer(KeyIndex::kCurRangeStart);
  InitKeyBuffer(KeyIndex::kCurRangeEnd);
  return true;
}

void TSDBTable::ApplyRange() {
  CheckBrowseMode();
  if (SetCursorRange()) First();
}

void TSDBTable::CancelRange() {
  CheckBrowseMode();
  UpdateCursorPos();
  // Resynchronised instead of moved to the first row, so the table stays near its current row as
  // the others come back.
  if (ResetCursorRange()) Resync(false, false);
}

TSDBField& TSDBTable::IndexField(int32_t index) {
  if (index < 0 || index >= IndexFieldCount()) DatabaseError(dbtext::kFieldIndexError, this);
  // Key field numbers count from 1 and table positions from 0: key number 3 looks for the dataset
  // field whose definition carries FieldNo 2.
  const int32_t table_field = KeyFieldNumbers()[static_cast<size_t>(index)] - 1;
  const TSDBLocalCursor& cursor = *Cursor();
  for (int32_t i = 0; i < FieldCount(); ++i) {
    TSDBField& field = Fields(i);
    if (field.FieldKind() == TFieldKind::fkData && field.FieldNo() > 0 &&
        cursor.FieldDefs->GetItem(field.FieldNo() - 1)->FieldNo == table_field)
      return field;
  }
  // The index can contain a column for which the dataset has no field. The table's own definitions
  // then supply the name for the message, or it stays empty if they are not available.
  const std::string name = table_field >= 0 && cursor.TableFieldDefs
                               ? cursor.TableFieldDefs->GetItem(table_field)->Name
                               : std::string();
  DatabaseErrorFmt(dbtext::kIndexFieldMissing, {name}, this);
}

void TSDBTable::SetKeyValues(KeyIndex which, const TSDBValues& values) {
  // In the set-key state, assigning to a field writes into the key buffer chosen by current_key_
  // and not into the current record. The former state is restored on both ways out.
  const TDataSetState saved_state = SetTempState(TDataSetState::dsSetKey);
  current_key_ = which;
  try {
    InitKeyBuffer(which);
    for (size_t i = 0; i < values.size(); ++i)
      IndexField(static_cast<int32_t>(i)).SetValue(values[i]);
  } catch (...) {
    RestoreState(saved_state);
    throw;
  }
  RestoreState(saved_state);
  Key(which).field_count = static_cast<int32_t>(values.size());
  // The values 10 and 20 give a field count of 2 and a set key. An empty list gives 0 and an unset
  // key, which leaves that side of the range open.
  Key(which).modified = !values.empty();
}

void TSDBTable::SetRange(const TSDBValues& start, const TSDBValues& end) {
  CheckBrowseMode();
  SetKeyValues(KeyIndex::kRangeStart, start);
  // Both keys are prepared before either is applied, so the range changes in one step. Start 10
  // with an empty end selects everything from 10 upwards.
  SetKeyValues(KeyIndex::kRangeEnd, end);
  ApplyRange();
}

// --- Master and detail ----------------------------------------------------------------------------

void TSDBTable::SetLinkRanges() {
  TSDBValues values;
  for (const TSDBField* field : master_link_.Fields()) values.push_back(field->Value());
  // Master values are matched with the index's fields by position, the first with the first and so
  // on, so the current index must begin with the linking fields.
  SetKeyValues(KeyIndex::kRangeStart, values);
  Key(KeyIndex::kRangeStart).modified = true;
  // The same key at both ends leaves just the rows equal to the master's values. Any range the
  // caller had entered is overwritten.
  CopyKeyBuffer(KeyIndex::kRangeStart, KeyIndex::kRangeEnd);
}

void TSDBTable::CheckMasterRange() {
  // A link without linking fields does not restrict the rows.
  if (!master_link_.Active() || master_link_.Fields().empty()) return;
  SetLinkRanges();
  // The result is ignored and the table is not repositioned, because an opening or an index switch
  // fetches its rows afterwards anyway.
  SetCursorRange();
}

void TSDBTable::MasterChanged() {
  CheckBrowseMode();
  SetLinkRanges();
  // Goes through the comparison in SetCursorRange: when the master moves between two rows that
  // both hold 5 in the linking field, the detail keeps its rows and its position.
  ApplyRange();
}

void TSDBTable::MasterDisabled() { CancelRange(); }

void TSDBTable::DoOnNewRecord() {
  if (master_link_.Active()) {
    const std::vector<TSDBField*>& fields = master_link_.Fields();
    // Fills in the master's values so that a new row falls within the range being shown. This
    // happens before the base class's step, so whatever runs there finds them set and can still
    // change them.
    for (size_t i = 0; i < fields.size(); ++i)
      IndexField(static_cast<int32_t>(i)).SetValue(fields[i]->Value());
  }
  TSDBDataSet::DoOnNewRecord();
}

}  // namespace sdb
