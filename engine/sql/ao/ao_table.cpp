#include "engine/sql/ao/ao_table.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/platform/drop_failure.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/expression.h"
#include "engine/sql/ao/working_table_pool.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/random_name.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/table/disk_engine_hooks.h"

namespace sdb {

namespace {

constexpr int32_t kReadLockTries = 2;
constexpr int32_t kReadLockSleepMs = 20;

thread_local bool t_read_lock_on_open = false;

// The key a table component is kept under in the pool: "" when it is not kept (a table of
// another database file, opened through a database component of the operator's own).
std::string ComponentKey(const std::string& table_name, const std::string& database_name,
                         const std::string& external_database_file,
                         const std::string& session_name, bool disable_temp_files,
                         bool in_memory) {
  if (!external_database_file.empty() || TSDBWorkingTablePool::Current() == nullptr) return {};
  return session_name + '\n' + database_name + '\n' + table_name + (in_memory ? "\n1" : "\n0") +
         (disable_temp_files ? "1" : "0");
}

std::unique_ptr<TSDBTable> KeptComponent(const std::string& key) {
  TSDBWorkingTablePool* pool = TSDBWorkingTablePool::Current();
  return pool != nullptr && !key.empty() ? pool->TakeComponent(key) : nullptr;
}

}  // namespace

TSDBAOTable::ReadLockOnOpenScope::ReadLockOnOpenScope() : previous_(t_read_lock_on_open) {
  t_read_lock_on_open = true;
}

TSDBAOTable::ReadLockOnOpenScope::~ReadLockOnOpenScope() { t_read_lock_on_open = previous_; }

TSDBAOTable::TSDBAOTable(std::string table_name, std::string alias, std::string database_name,
                         std::string external_database_file, std::string session_name,
                         bool disable_temp_files, bool in_memory, std::string password,
                         TSDBComponentOwner* owner)
    // The names the key is made of are copied, not moved: the order in which the arguments
    // are made is the compiler's, and a name moved away first would leave every table the
    // same key (one table's component handed to the next table read).
    : TSDBAOTable(ComponentKey(table_name, database_name, external_database_file, session_name,
                               disable_temp_files, in_memory),
                  table_name, std::move(alias), database_name, external_database_file, session_name,
                  disable_temp_files, in_memory, std::move(password), owner) {}

TSDBAOTable::TSDBAOTable(std::string component_key, std::string table_name, std::string alias,
                         std::string database_name, std::string external_database_file,
                         std::string session_name, bool disable_temp_files, bool in_memory,
                         std::string password, TSDBComponentOwner* owner)
    : TSDBAO(owner, KeptComponent(component_key), std::move(table_name), std::move(alias)) {
  is_base_table_ = true;
  materialized_ = true;
  disable_temp_files_ = disable_temp_files;
  context_.SessionName = session_name;
  std::string database = std::move(database_name);
  if (!external_database_file.empty()) {
    external_database_ = std::make_unique<TSDBDatabase>(nullptr);
    external_database_->SetSessionName(session_name);
    external_database_->SetDatabaseName(MakeRandomName("ExternalDb"));
    external_database_->SetDatabaseFileName(external_database_file);
    external_database_->Password = std::move(password);
    external_database_->DisableTempFiles = disable_temp_files;
    database = external_database_->DatabaseName();
  }
  // The component the last execution read this table through (closed since, taken in the
  // initialiser) serves again; it goes back when the operator goes.
  component_key_ = std::move(component_key);
  if (!component_key_.empty()) component_pool_ = TSDBWorkingTablePool::Current();
  TSDBTable& table = *working_table_;
  table.SetIndexName("");
  table.KeepConvertedDefinitions = component_pool_ != nullptr;
  table.SetSessionName(session_name);
  // A database file named before the table wins over the query's in-memory default.
  if (in_memory && !external_database_)
    table.SetInMemory(true);
  else
    table.SetDatabaseName(database);
  table.SetTableName(table_name_);
  table.DisableTempFiles = disable_temp_files;
  table.ReadLockOnOpen = t_read_lock_on_open;
  try {
    table.Open();
  } catch (const std::exception&) {
    DropFailure([&] { table.Close(); });
    SdbRaiseFmt(Err::kBaseTableOpen, "Cannot open table %s, InMemory = %d",
                {table_name_, in_memory ? 1 : 0});
  }
  // Only this open serves the statement about to lock its tables.
  table.ReadLockOnOpen = false;
  const TSDBFieldDefs& defs = *table.Cursor()->TableFieldDefs;
  fields_.reserve(static_cast<size_t>(defs.GetCount()));
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TSDBFieldDef& def = *defs.GetItem(i);
    TSDBFieldLink field;
    field.Name = def.Name;
    field.DataType = def.AdvancedType;
    field.Size = def.Size;
    field.BlobCompressionAlgorithm = def.BlobCompressionAlgorithm;
    field.BlobCompressionMode = def.BlobCompressionMode;
    field.BlobBlockSize = def.BlobBlockSize;
    field.SourceDataSet = &table;
    field.SourceFieldNo = i;
    field.Hidden = true;
    fields_.push_back(std::move(field));
  }
}

TSDBAOTable::~TSDBAOTable() {
  Release(false);
  if (component_pool_ != nullptr && working_table_ && !working_table_->Active()) {
    DropFailure([&] {
      component_pool_->PutComponent(std::move(component_key_), std::move(working_table_));
    });
  }
  working_table_.reset();
  external_database_.reset();
}

void TSDBAOTable::ReleaseForRerun() { Release(component_pool_ != nullptr); }

void TSDBAOTable::Release(bool keep_component_open) {
  // The read lock the table's open took goes with the table, after the open lock it covers:
  // one step for both.
  const TSDBLocalCursor* cursor = working_table_ ? working_table_->Cursor() : nullptr;
  if (cursor != nullptr && cursor->OpenReadLockHeld)
    read_lock_held_ = false;
  else
    DropFailure([&] { UnlockOwnTable(); });
  // The table goes before the database component it is attached to.  Between runs the
  // component keeps what the next run's open would make again (the table closed all the same).
  DropFailure([&] {
    if (!working_table_) return;
    if (keep_component_open)
      working_table_->SuspendForRerun();
    else
      working_table_->Close();
  });
}

void TSDBAOTable::KeepSortForRerun() {
  rerun_sort_names_ = sort_names_;
  rerun_sort_directions_ = sort_directions_;
  rerun_sort_cases_ = sort_cases_;
}

bool TSDBAOTable::ReopenForRerun() {
  TSDBTable& table = *working_table_;
  if (table.Active() && !table.SuspendedForRerun()) Release(false);
  // The sort index is chosen again after the open, as at a build: the index the last run
  // used may be gone or now be another's name.
  if (!table.Active()) table.SetIndexName("");
  table.ReadLockOnOpen = t_read_lock_on_open;
  // The search that follows reads anew: the component opens again without a first record.
  const bool resumed = table.SuspendedForRerun() && table.ResumeForRerun();
  if (!resumed) {
    // A component that could not resume is closed, its sort index to be chosen again.
    if (!table.Active()) table.SetIndexName("");
    try {
      table.Open();
    } catch (const std::exception&) {
      table.ReadLockOnOpen = false;
      DropFailure([&] { table.Close(); });
      return false;
    }
  }
  table.ReadLockOnOpen = false;
  const TSDBLocalCursor* cursor = table.Cursor();
  bool same = cursor != nullptr && cursor->TableFieldDefs &&
              cursor->TableFieldDefs->GetCount() == static_cast<int32_t>(fields_.size());
  // Lists the table's at the stamp they were found the same at are still the same.
  const uint64_t stamp = same ? cursor->DefinitionsStamp : 0;
  const bool checked = stamp != 0 && stamp == columns_checked_stamp_;
  columns_checked_stamp_ = 0;
  for (int32_t i = 0; same && !checked && i < static_cast<int32_t>(fields_.size()); ++i) {
    const TSDBFieldDef& def = *cursor->TableFieldDefs->GetItem(i);
    const TSDBFieldLink& field = fields_[static_cast<size_t>(i)];
    same = def.Name == field.Name && def.AdvancedType == field.DataType &&
           def.Size == field.Size && def.BlobCompressionAlgorithm == field.BlobCompressionAlgorithm &&
           def.BlobCompressionMode == field.BlobCompressionMode &&
           def.BlobBlockSize == field.BlobBlockSize;
  }
  if (same && !rerun_sort_names_.empty()) {
    sort_names_ = rerun_sort_names_;
    sort_directions_ = rerun_sort_directions_;
    sort_cases_ = rerun_sort_cases_;
    same = OwnIndexServesSort();
    if (!same && sort_by_prefix_) {
      // A join's input reads in key order by an index whose key begins with the join's keys.
      std::vector<std::string> names, directions, cases;
      SortListsForTable(names, directions, cases);
      same = !IndexStartingWith(names, directions, cases).empty();
    }
  }
  if (same) columns_checked_stamp_ = stamp;
  if (!same) Release(false);
  names_hold_ = same;
  return same;
}

void TSDBAOTable::BuildResultFields(std::vector<TSDBSelectListItem>* items,
                                    int32_t highest_index, bool distinct) {
  if (items == nullptr || highest_index < 0) {
    TSDBAO::BuildResultFields(items, highest_index, distinct);
    return;
  }
  const int32_t last = std::min(highest_index, static_cast<int32_t>(items->size()) - 1);
  bool star = false;
  for (int32_t i = 0; i <= last; ++i) {
    const TSDBSelectListItem& item = (*items)[static_cast<size_t>(i)];
    if (!item.TableName.empty() && !SameName(item.TableName, table_name_) &&
        !SameName(item.TableName, table_alias_))
      SdbRaiseFmt(Err::kInvalidTableReference,
                  "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
                  {platform::UpperCaseA(table_name_), platform::UpperCaseA(table_alias_),
                   item.TableName});
    star = star || item.IsStar;
  }
  if (star && last == 0) {
    // "*" alone: the table shows all its columns as they are.
    if (distinct) {
      std::string names;
      for (const TSDBFieldLink& field : fields_) names += (names.empty() ? "" : ";") + field.Name;
      SetDistinct(names);
    }
    return;
  }
  TSDBAO::BuildResultFields(items, highest_index, distinct);
  projection_pending_ = !visible_.empty();
}

void TSDBAOTable::ApplyProjection() {
  if (!projection_pending_) return;
  projection_pending_ = false;
  // The cursor shows the visible fields in select-list order under their display names; a
  // column shown twice appears the second time with "_1" after its name.
  std::vector<std::string> names, new_names;
  for (size_t k = 0; k < visible_.size(); ++k) {
    names.push_back(fields_[static_cast<size_t>(visible_[k])].Name);
    new_names.push_back(visible_names_[k]);
  }
  working_table_->ProjectFields(names, new_names);
}

void TSDBAOTable::Open(bool open_as_result, const TSDBOuterReferences& outer) {
  if (!working_table_->Active()) working_table_->Open();
  // A subquery's reference to this row by the statement's name for the table finds it.
  if (TSDBLocalCursor* opened = working_table_->Cursor()) opened->TableAlias = table_alias_;
  // Only a table that is itself the result shows the select list; an operator above reads
  // its fields by their places in the table.
  if (open_as_result) ApplyProjection();
  // A reader that orders the rows itself (KeepStreaming) reads the table as it lies.
  if (!keep_streaming_) ApplySortIndex(distinct_);
  if (distinct_) {
    ApplyDistinctIndex(open_as_result);
    sort_names_.clear();
    sort_directions_.clear();
    sort_cases_.clear();
  }
  const bool names_held = condition_ && names_hold_ && named_root_ == condition_->Root.get();
  if (condition_ && !names_held) {
    NameTableFields(*condition_);
    named_root_ = condition_->Root.get();
  }
  names_hold_ = false;
  // A kept tree run again over the same cursor at the same definitions finds its field
  // references where the last run bound them: only their record buffer and the constants the
  // run filled in are taken anew.  References to an enclosing query or subqueries always bind.
  const bool outer_free = outer.AO == nullptr && outer.Cursor == nullptr;
  TSDBLocalCursor* cursor = working_table_->Cursor();
  if (cursor != nullptr && names_held && outer_free && cursor == bound_cursor_ &&
      cursor->DefinitionsStamp != 0 && cursor->DefinitionsStamp == bound_stamp_ &&
      condition_->Root.get() == bound_root_) {
    cursor->SetFilterBound(condition_.get());
    condition_->RefreshBinding(cursor->RecordBuffer);
  } else {
    bound_cursor_ = nullptr;
    working_table_->ApplyCursorExpression(condition_.get(), outer.AO, outer.Cursor);
    cursor = working_table_->Cursor();
    if (condition_ && condition_->Root && outer_free && !condition_->MayRunQueries()) {
      bound_cursor_ = cursor;
      bound_stamp_ = cursor->DefinitionsStamp;
      bound_root_ = condition_->Root.get();
    }
  }
  cursor->ResetRecordBitmap();
  TSDBAO::Open(open_as_result, outer);
}

void TSDBAOTable::NameTableFields(TSDBExpression& condition) {
  std::vector<TSDBExprNode*>& pending = naming_pending_;
  pending.clear();
  pending.push_back(condition.Root.get());
  while (!pending.empty()) {
    TSDBExprNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    for (const auto& operand : node->Operands) pending.push_back(operand.get());
    auto* field = dynamic_cast<TSDBExprNodeField*>(node);
    if (field == nullptr || field->IsOuter) continue;
    std::vector<int32_t>& found = naming_found_;
    found.clear();
    if (field->FindInOperator(this, &found) > 0)
      field->FieldName = fields_[static_cast<size_t>(found.front())].Name;
  }
}

void TSDBAOTable::ApplyDistinctIndex(bool open_as_result) {
  std::vector<std::string> names = sort_names_;
  std::vector<std::string> directions = sort_directions_;
  std::vector<std::string> cases = sort_cases_;
  for (int32_t position : distinct_positions_) {
    const std::string& name = fields_[static_cast<size_t>(position)].Name;
    if (std::any_of(names.begin(), names.end(),
                    [&](const std::string& n) { return SameName(n, name); }))
      continue;
    names.push_back(name);
    directions.push_back("ASC");
    cases.push_back("CASE");
  }
  working_table_->CreateIndexForFields(names, directions, cases);
  // The result itself may be edited through its cursor, which then needs whole records; an
  // operator above reads only the fields it unhid.
  bool keys_suffice = !open_as_result && !condition_;
  for (const TSDBFieldLink& field : fields_) {
    if (!keys_suffice) break;
    if (field.Hidden) continue;
    keys_suffice = std::any_of(names.begin(), names.end(),
                               [&](const std::string& n) { return SameName(n, field.Name); });
  }
  if (TSDBLocalCursor* cursor = working_table_->Cursor()) cursor->DistinctFromKeys = keys_suffice;
}

bool TSDBAOTable::OpenOwnTable() {
  if (working_table_->Active()) return true;
  try {
    working_table_->Open();
    return true;
  } catch (...) {
    DropFailure([&] { working_table_->Close(); });
    return false;
  }
}

bool TSDBAOTable::LockOwnTable() {
  TSDBLocalCursor* cursor = working_table_ ? working_table_->Cursor() : nullptr;
  if (cursor == nullptr || read_lock_held_) return true;
  // Held since the open, unbroken: the statement reads under it.
  if (cursor->OpenReadLockHeld) {
    read_lock_held_ = true;
    return true;
  }
  read_lock_held_ = cursor->LockTable(TSDBTableLockType::kRead, kReadLockTries, kReadLockSleepMs);
  return read_lock_held_;
}

bool TSDBAOTable::UnlockOwnTable() {
  TSDBLocalCursor* cursor = working_table_ ? working_table_->Cursor() : nullptr;
  if (cursor == nullptr) {
    read_lock_held_ = false;
    return true;
  }
  // One taking either way: the statement's own, or the one the open took (which the statement
  // used, or which a failed round of LockBaseTables never reached: it goes as well, so that a
  // statement waiting between rounds holds no read lock).
  if (!read_lock_held_ && !cursor->OpenReadLockHeld) return true;
  const bool released = cursor->UnlockTable(TSDBTableLockType::kRead, false);
  if (released) {
    read_lock_held_ = false;
    cursor->OpenReadLockHeld = false;
  }
  return released;
}

}  // namespace sdb
