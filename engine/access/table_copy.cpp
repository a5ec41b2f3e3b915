// TSDBTable: importing a dataset into a new table, copying a table, and restructuring one;
// each moves the records through the record copy (record_copy.h).
#include <string>
#include <utility>

#include "engine/access/database.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/record_copy.h"
#include "engine/access/table.h"
#include "engine/access/table_definition_ops.h"
#include "engine/access/ui_hooks.h"
#include "engine/platform/drop_failure.h"
#include "engine/platform/file_system.h"
#include "engine/storage/core/random_name.h"
#include "engine/storage/core/scope_exit.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_format.h"

namespace sdb {

namespace {

// Records a table copy applies together (a commit per record would sync the file each time).
constexpr int32_t kCopyBatchRecords = 5000;

}  // namespace

// --- Import -----------------------------------------------------------------------------------

bool TSDBTable::ImportTable(TSDBDataSet& source, std::string& log) {
  // Null stands for no list from the caller, so the indexes come from the source's own
  // definitions.
  return ImportTable(source, log, nullptr);
}

// Rebuilds this closed table's definitions from the source, creates and opens the table, then
// copies the records. Errors from Open and exceptions thrown by the record copy pass to the
// caller; a failed CreateTable only goes to the log.
bool TSDBTable::ImportTable(TSDBDataSet& source, std::string& log, const TIndexDefs* index_defs) {
  SetFiltered(false);
  CheckInactive();
  const std::string log_at_start = log;
  IndexDefs().Clear();
  AdvIndexDefs().Clear();
  FieldDefs().Clear();
  AdvFieldDefs().Clear();
  // The fields as the source shows them: a result shows its columns under their aliases.
  std::vector<std::string> field_names;
  if (const TSDBLocalCursor* cursor = source.Cursor(); cursor != nullptr && cursor->FieldDefs) {
    for (int32_t i = 0; i < cursor->FieldDefs->GetCount(); ++i) {
      const TSDBFieldDef& shown = *cursor->FieldDefs->GetItem(i);
      // FieldNo is used as a position in the source's AdvFieldDefs, so a shown field without a
      // definition there is left out instead of reading outside the list.
      if (shown.FieldNo < 0 || shown.FieldNo >= source.AdvFieldDefs().Count()) continue;
      TSDBAdvFieldDef* def = AdvFieldDefs().Add();
      def->Assign(*source.AdvFieldDefs().GetItem(shown.FieldNo));
      def->Name = shown.Name;
      // The definition was copied from another table's field; -1 takes off the object id that came
      // with it.
      def->ObjectId = -1;
      field_names.push_back(shown.Name);
    }
  }
  // Stays empty when the caller gave index_defs, so the loop that fills AdvIndexDefs then does
  // nothing.
  TSDBAdvIndexDefs indexes;
  if (index_defs != nullptr) {
    bool named_primary = false;
    for (int32_t i = 0; i < index_defs->Count(); ++i) {
      const TIndexDef& def = index_defs->Items(i);
      if (def.Fields.empty()) {
        log += SdbFormat("Cannot import index '%s'. Index type is not supported, index skipped",
                         {def.Name}) +
               "\r\n";
        continue;
      }
      std::string name = def.Name;
      // Only the first nameless index that has fields gets this name, whatever its options: of two
      // nameless ones the first becomes "idxPrimaryKey" and the second keeps its empty name.
      if (name.empty() && !named_primary) {
        name = "idxPrimaryKey";
        named_primary = true;
      }
      TIndexDef* copy = IndexDefs().Add(name, def.Fields, def.Options);
      copy->DescFields = def.DescFields;
      copy->CaseInsFields = def.CaseInsFields;
    }
  } else {
    // A table's index definitions may be out of date, so they are read first; any other dataset is
    // taken with the definitions it has.
    if (auto* table = dynamic_cast<TSDBTable*>(&source)) table->UpdateIndexDefs();
    indexes.Assign(source.AdvIndexDefs(), /*skip_temporary=*/true);
  }
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    const TSDBAdvIndexDef& index = *indexes.GetItem(i);
    // An index is taken whole or not at all. With key "A;B" and only A among the shown names it is
    // dropped without a log line, so the result can still be true. Names are compared with the
    // shown ones, so a field shown under an alias no longer matches its old name.
    bool complete = true;
    for (const std::string& name : SplitFieldNames(index.Fields))
      complete = complete && AdvFieldDefs().Find(name) != nullptr;
    if (complete) AdvIndexDefs().Add()->Assign(index);
  }
  try {
    CreateTable();
  } catch (const std::exception& e) {
    log += SdbFormat("Error importing table. Cannot create table due to error: %s\r\n",
                     {std::string(e.what())});
    return false;
  }
  Open();
  std::string copy_log;
  {
    TSDBLocalCursor& cursor = *Cursor();
    cursor.Lock();
    FireBefore(BeforeImport, "Import Table...");
    // The after event comes while the cursor is still locked. The action uses the cursor, so it
    // has to run before Close; the inner block ends ahead of the Close on the normal path for that
    // reason.
    TScopeExit after([&] {
      FireAfter(AfterImport);
      cursor.Unlock();
    });
    TSDBRecordCopyOptions options;
    options.progress = ProgressFor(OnImportProgress);
    bool continue_work = true;
    try {
      CopyRecords(source, *this, options, continue_work, copy_log);
    } catch (...) {
      // Run by hand because Close follows within the same scope, and the action must still find
      // the cursor.
      after.Run();
      Close();
      throw;
    }
  }
  if (!copy_log.empty())
    log += SdbFormat("Error importing table. Cannot copy data due to error: %s\r\n", {copy_log});
  Close();
  // The log is only ever appended to, so equality with its first state means no problem was
  // reported. A caller may pass a log that already has text; a skipped index alone makes the
  // answer false even though the records were copied.
  return log == log_at_start;
}

// --- Copy and restructure -------------------------------------------------------------------------

bool TSDBTable::SilentDatabase() const { return Database() != nullptr && Database()->SilentMode; }

// A handler takes the place of the wait window, so with one set no window appears even when the
// database is not silent.
void TSDBTable::FireBefore(const TNotifyEvent& handler, std::string_view text) {
  if (handler) {
    handler(*this);
  } else if (!SilentDatabase()) {
    UiHooks().WaitStart(text);
    UiHooks().WaitProgress(0);
  }
}

void TSDBTable::FireAfter(const TNotifyEvent& handler) {
  if (handler)
    handler(*this);
  else if (!SilentDatabase())
    UiHooks().WaitFinish();
}

// The result is empty when there is neither a handler nor a window to report to. The window's
// version only ever sets continue_work to false, so a cancel is not undone by a later call.
TSDBTable::TProgressEvent TSDBTable::ProgressFor(const TProgressEvent& handler) {
  if (handler) return handler;
  if (SilentDatabase()) return nullptr;
  return [](TSDBDataSet&, int32_t percent, bool& continue_work) {
    if (!UiHooks().WaitProgress(percent)) continue_work = false;
  };
}

void TSDBTable::LikeThis(TSDBTable& other, const std::string& name) const {
  other.SetSessionName(SessionName());
  // Comes before SetDatabaseName because switching Temporary on also sets the database name. The
  // exclusive setting is not passed on; a caller that needs it sets it itself.
  if (temporary_) other.SetTemporary(true);
  other.SetDatabaseName(DatabaseName());
  if (InMemory()) other.SetInMemory(true);
  other.DisableTempFiles = DisableTempFiles;
  other.SetTableName(name);
}

// Tries random names until Exists says no. The name is tested but not reserved, and Exists also
// answers false when the database cannot be had, so the loop ends then too.
std::string TSDBTable::FreeTableName(const std::string& name) {
  for (;;) {
    // The random part first: a long name cut to its stored length stays unique.
    std::string candidate = MakeRandomName("RST_") + "_" + name;
    TSDBTable probe(nullptr);
    LikeThis(probe, candidate);
    if (!probe.Exists()) return candidate;
  }
}

// A new destination is filled directly. An existing one is left alone while a successor is filled,
// and changes only when the names are exchanged at the end.
bool TSDBTable::CopyTable(const std::string& new_name, std::string& log, bool& continue_work,
                          const std::string& database_file, const std::string& password,
                          bool log_errors, bool overwrite, bool copy_indexes,
                          int32_t start_percent, int32_t end_percent) {
  bool answer = false;
  const bool was_open = Active();
  TBookmark place;
  if (was_open) {
    // The position has to be taken before Close; the scope exit below uses it to go back to the
    // same record.
    place = GetBookmark();
    Close();
  }
  std::unique_ptr<TSDBDatabase> target;
  // Runs on every way out, exceptions included. The destination and successor components are
  // declared later and so are destroyed earlier, while the target database they work in still
  // exists; it is released last.
  TScopeExit restore([&] {
    FireAfter(AfterCopy);
    if (was_open) {
      Open();
      if (!place.IsEmpty()) GotoBookmark(place);
    } else {
      Close();
    }
    target.reset();
  });
  TSDBUseFlagScope flag(*this, kUseDefinition);
  Open();
  TSDBDatabase& own = *Database();
  // Compares file identities rather than path text, so another spelling of this database's own
  // path still counts as the same database.
  const bool own_database = database_file.empty() || (database_file != "MEMORY" &&
                                                      !TSDBLocalSession::IsSpecialName(own.DatabaseName()) &&
                                                      platform::FileIdentity(database_file) ==
                                                          platform::FileIdentity(own.DatabaseFileName()));
  const bool memory_target = database_file == "MEMORY";
  std::string target_alias = DatabaseName();
  std::string target_session = SessionName();
  std::string target_file = database_file.empty() ? own.DatabaseFileName() : database_file;
  if (memory_target) {
    target_alias = "MEMORY";
  } else if (!database_file.empty()) {
    target = std::make_unique<TSDBDatabase>(nullptr);
    target->SetDatabaseName(MakeRandomName("TempDb"));
    target->SetDatabaseFileName(database_file);
    target->Password = password;
    target->MultiUser = own.MultiUser;
    target->SilentMode = true;
    try {
      target->Open();
    } catch (...) {
      target.reset();
      if (!log_errors) throw;
      return answer;
    }
    target_alias = target->DatabaseName();
    target_session = target->SessionName();
  }
  // A target opened from a file has its own random alias, so comparing aliases would not reveal a
  // copy onto itself. In the same database, copying "Orders" to "ORDERS" is refused as well, since
  // letter case does not count.
  const bool same_database = own_database || (memory_target && InMemory());
  if (same_database && SameNameIgnoreCase(new_name, table_name_)) {
    const std::string text =
        SdbFormat("Cannot copy table '%s.%s' into it self", {target_file, new_name});
    if (!log_errors) SdbRaise(Err::kCopyTableIntoItself, text);
    log += text;
    return answer;
  }
  FireBefore(BeforeCopy, "Copy Table...");

  TSDBTable destination(nullptr);
  destination.SetSessionName(target_session);
  if (!target && !memory_target && temporary_) destination.SetTemporary(true);
  destination.SetDatabaseName(target_alias);
  destination.DisableTempFiles = DisableTempFiles;
  destination.SetTableName(new_name);
  // Needs this table open: opening reads its current definitions into the restructure copies used
  // here. Object ids are cleared because this copy does not match fields by identity.
  const auto give_definitions = [&](TSDBTable& table) {
    table.AdvFieldDefs().Assign(RestructureFieldDefs());
    for (int32_t i = 0; i < table.AdvFieldDefs().Count(); ++i)
      table.AdvFieldDefs().GetItem(i)->ObjectId = -1;
    if (copy_indexes) table.AdvIndexDefs().Assign(RestructureIndexDefs());
  };
  give_definitions(destination);
  // An existing destination is replaced only once its successor is whole: the copy fills a
  // table under a random name, whose name is then exchanged with the destination's.
  const bool exists = destination.Exists();
  if (exists && !overwrite) {
    const std::string text = SdbFormat("Table '%s.%s' already exists", {target_file, new_name});
    if (!log_errors) SdbRaise(Err::kCopyTableExists, text);
    log += text;
    return answer;
  }
  TSDBTable* filled = &destination;
  TSDBTable successor(nullptr);
  if (exists) {
    successor.SetSessionName(target_session);
    if (destination.Temporary()) successor.SetTemporary(true);
    successor.SetDatabaseName(target_alias);
    successor.DisableTempFiles = DisableTempFiles;
    // The search goes through the destination, since the name must be free in its database, which
    // may not be this table's.
    successor.SetTableName(destination.FreeTableName(new_name));
    give_definitions(successor);
    filled = &successor;
  }
  try {
    filled->CreateTable();
  } catch (const std::exception& e) {
    // Names the table the caller asked for, even when the one being created has a random name.
    const std::string text =
        SdbFormat("Create table '%s.%s' error: '%s'", {target_file, new_name, std::string(e.what())});
    if (!log_errors) SdbRaise(Err::kCopyTableCreate, text);
    log += text;
    return answer;
  }
  bool copied = false;
  int64_t read = 0;
  int64_t written = 0;
  try {
    filled->Open();
    TSDBRecordCopyOptions options;
    options.start_percent = start_percent;
    options.end_percent = end_percent;
    options.progress = ProgressFor(OnCopyProgress);
    options.log_errors = log_errors;
    options.batch_records = kCopyBatchRecords;
    copied = CopyRecords(*this, *filled, options, continue_work, log);
    read = RecordCount();
    written = filled->RecordCount();
    filled->Close();
  } catch (...) {
    filled->Close();
    // Only the randomly named successor is dropped; a destination that did not exist before keeps
    // its name and what reached it.
    if (exists) DropQuietly(*filled);
    throw;
  }
  if (!exists) return copied;
  // The old destination is still untouched here. A cancelled or incomplete copy just returns
  // false, while one that claims success with, say, 5000 records read and 4999 written raises the
  // mismatch.
  if (!copied || read != written) {
    DropQuietly(*filled);
    if (copied)
      SdbRaiseFmt(Err::kCopyRecordCountMismatch,
                  "Table '%s' was not copied whole: %d records read, %d written",
                  {new_name, read, written});
    return false;
  }
  try {
    ExchangeNames(*filled, new_name);
  } catch (...) {
    DropQuietly(*filled);
    throw;
  }
  // The replaced table now has the random name.
  DropQuietly(*filled);
  return true;
}

bool TSDBTable::RestructureTable(std::string& log) {
  CheckInactive();
  CheckTableName();
  const std::string name = table_name_;
  TSDBUseFlagScope flag(*this, kUseDefinition);
  // Asks through a cursor that is not opened, so a transaction is refused before the table is
  // touched.
  if (SessionInTransaction(*NewCursor(true, false, false)))
    SdbRaiseFmt(Err::kRestructureTableInTransaction, kInTransaction, {"RestructureTable"});
  TSDBAdvFieldDefs wanted_fields;
  wanted_fields.Assign(RestructureFieldDefs());
  TSDBAdvIndexDefs wanted_indexes;
  wanted_indexes.Assign(RestructureIndexDefs());
  // The old data is held exclusively from here until its copy is checked: another user who
  // has the table open fails the restructure now, before anything changed.
  const bool was_exclusive = exclusive_;
  exclusive_ = true;
  TScopeExit exclusive([&] { exclusive_ = was_exclusive; });
  Open();
  // Opening read the current definitions into the restructure copies; the wanted ones return.
  RestructureFieldDefs().Assign(wanted_fields);
  RestructureIndexDefs().Assign(wanted_indexes);

  TSDBTable successor(nullptr);
  LikeThis(successor, FreeTableName(name));
  // Object ids are kept here, unlike in CopyTable: the record copy below pairs old and new fields
  // by them.
  successor.AdvFieldDefs().Assign(wanted_fields);
  successor.AdvIndexDefs().Assign(wanted_indexes);
  try {
    successor.CreateTable();
  } catch (const ESDBException& e) {
    Close();
    // CreateTable makes its own transaction check; its error is turned into the restructure's, so
    // callers meet one code for this case.
    if (e.NativeError() == ErrNumber(Err::kCreateTableInTransaction))
      SdbRaiseFmt(Err::kRestructureTableInTransaction, kInTransaction, {"RestructureTable"});
    log += SdbFormat("Error restructuring table. Cannot create table due to error: %s\r\n",
                     {std::string(e.what())});
    return false;
  } catch (const std::exception& e) {
    Close();
    log += SdbFormat("Error restructuring table. Cannot create table due to error: %s\r\n",
                     {std::string(e.what())});
    return false;
  }
  bool copied = false;
  int64_t read = 0;
  int64_t written = 0;
  try {
    successor.SetExclusive(true);
    successor.Open();
    FireBefore(BeforeRestructure, "Restructure Table...");
    // Set up after the before event, so a handler that throws there gets no after event. On an
    // error in the copy it runs during unwinding, before the catch block closes the tables.
    TScopeExit after([&] { FireAfter(AfterRestructure); });
    TSDBRecordCopyOptions options;
    options.start_percent = 0;
    options.end_percent = 99;
    options.progress = ProgressFor(OnRestructureProgress);
    // A field renamed from "Qty" to "Quantity" keeps its values, as the match does not go by name.
    options.match_by_identity = true;
    // A record that does not fit is raised and lands in the catch block, which drops the successor
    // and leaves this table as it was.
    options.log_errors = false;
    options.batch_records = kCopyBatchRecords;
    bool continue_work = true;
    copied = CopyRecords(*this, successor, options, continue_work, log);
    read = RecordCount();
    written = successor.RecordCount();
  } catch (...) {
    successor.Close();
    Close();
    DropQuietly(successor);
    throw;
  }
  // The counts were taken while both tables were open; both are closed before the exchange, which
  // works by name through an exclusive cursor.
  successor.Close();
  Close();
  if (copied && read != written) {
    DropQuietly(successor);
    SdbRaiseFmt(Err::kCopyRecordCountMismatch,
                "Table '%s' was not copied whole: %d records read, %d written",
                {name, read, written});
  }
  if (!copied) {
    DropQuietly(successor);
    return false;
  }
  try {
    ExchangeNames(successor, name);
  } catch (...) {
    DropQuietly(successor);
    throw;
  }
  // The definitions are remembered by database and table name, and neither has changed, so without
  // this the old structure's indexes would pass as current.
  MarkIndexDefsStale();
  // The old data now carries the random name.
  try {
    // The new structure is already in place, so a false answer from here does not mean the table
    // is unchanged. DeleteTable is called directly so that its error reaches the log.
    successor.DeleteTable();
  } catch (const std::exception& e) {
    log += SdbFormat("Error restructuring table. Cannot delete table due to error: %s\r\n",
                     {std::string(e.what())});
    return false;
  }
  return true;
}

// The component keeps its TableName, so afterwards `filled` refers to the data that used to be
// called `name`. Callers rely on this: the same DropQuietly or DeleteTable call removes the copy
// before the exchange and the replaced data after it.
void TSDBTable::ExchangeNames(TSDBTable& filled, const std::string& name) {
  TSDBUseFlagScope flag(filled, kUseDefinition);
  std::unique_ptr<TSDBLocalCursor> cursor = filled.NewCursor(true, false, false);
  cursor->ExchangeTable(name);
  filled.MarkIndexDefsStale();
}

// Does not raise a failed delete, so catch blocks can call it and then rethrow the error they are
// handling.
void TSDBTable::DropQuietly(TSDBTable& table) {
  // What cannot be dropped stays under its random name; nothing of the caller's table is in it.
  DropFailure([&] { table.DeleteTable(); });
}

}  // namespace sdb
