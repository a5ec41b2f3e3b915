#include "engine/sql/sql_cursor_command.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <string>
#include <utility>

#include "engine/access/database.h"
#include "engine/access/query_context.h"
#include "engine/access/table.h"
#include "engine/platform/drop_failure.h"
#include "engine/platform/file_system.h"
#include "engine/sql/ao/ao_table.h"
#include "engine/sql/ao/working_table_pool.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using namespace reserved_word;

namespace {

TSDBReadLockRounds g_read_lock_rounds;

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The sort position a text of digits names, beyond 32 bits the largest.
int32_t Position(const std::string& digits) {
  int64_t n = 0;
  for (char c : digits) {
    n = n * 10 + (c - '0');
    if (n > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(n);
}

}  // namespace

TSDBSQLCursorCommand::~TSDBSQLCursorCommand() = default;

void TSDBSQLCursorCommand::SetReadLockRounds(TSDBReadLockRounds rounds) {
  g_read_lock_rounds = rounds;
}

TSDBReadLockRounds TSDBSQLCursorCommand::ReadLockRounds() { return g_read_lock_rounds; }

TSDBLocalCursor* TSDBSQLCursorCommand::GetResultCursor() {
  TSDBTable* table = GetResultTable();
  return table != nullptr ? table->Cursor() : nullptr;
}

TSDBTable* TSDBSQLCursorCommand::GetResultTable() {
  return tree_ ? tree_->WorkingTable() : nullptr;
}

// --- ORDER BY ------------------------------------------------------------------------------------

bool TSDBSQLCursorCommand::ParseOrderBy() {
  if (!AtWord(kOrder)) return false;
  if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
  if (!AtWord(kBy)) RaiseExpected(Err::kOrderByExpected, "BY");
  ExpectNextToken(token_sets::kSortKey, Err::kOrderByFieldExpected, kFieldNameExpectedText);
  for (;;) {
    TSDBSortSpecification item;
    item.ColumnName = token_.Text;
    GetNextToken();
    if (AtType(TTokenType::tktDot)) {
      item.TableName = std::move(item.ColumnName);
      ExpectNextToken(token_sets::kNameOrWord, Err::kOrderByColumnExpected, kUnexpectedTokenText);
      item.ColumnName = token_.Text;
      GetNextToken();
    }
    if (AtWord(kAsc)) {
      GetNextToken();
    } else if (AtWord(kDesc)) {
      item.Descending = true;
      GetNextToken();
    }
    sort_.push_back(std::move(item));
    if (!AtType(TTokenType::tktComma)) return true;
    ExpectNextToken(token_sets::kSortKey, Err::kOrderByNextExpected, kUnexpectedTokenText);
  }
}

void TSDBSQLCursorCommand::ApplySortOrder(TSDBAO& op) {
  if (sort_.empty()) return;
  std::string names, descending;
  for (const TSDBSortSpecification& item : sort_) {
    std::string column = item.ColumnName;
    if (item.TableName.empty() && AllDigits(column)) {
      const int32_t position = Position(column);
      column = op.GetVisibleFieldDisplayName(position == 0 ? -1 : position - 1);
    }
    std::vector<int32_t> found;
    if (op.FindFields(column, item.TableName, !op.IsGroupBy(), &found, false) == 0)
      SdbRaiseFmt(Err::kOrderByColumnNotFound, "Column '%s' from ORDER BY clause not found",
                  {column});
    const std::string name = op.GetFieldName(found.front(), true);
    names += (names.empty() ? "" : ";") + name;
    if (item.Descending) descending += (descending.empty() ? "" : ";") + name;
  }
  op.SetSortOrder(names, descending, "");
}

// --- Locks -----------------------------------------------------------------------------------------

void TSDBSQLCursorCommand::LockTables() {
  if (!tree_->OpenBaseTables()) SdbRaise(Err::kSelectTableLocked);
  const TSDBReadLockRounds rounds = g_read_lock_rounds;
  for (int32_t round = 0; round < rounds.Rounds; ++round) {
    if (tree_->LockBaseTables()) return;
    if (!tree_->UnlockBaseTables()) SdbRaise(Err::kSelectUnlockRetry);
    platform::EngineFileSystem().Sleep(rounds.SleepMs);
  }
  SdbRaise(Err::kSelectTableLocked);
}

void TSDBSQLCursorCommand::UnlockTables() {
  if (tree_ && !tree_->UnlockBaseTables()) SdbRaise(Err::kSelectUnlock);
}

// --- Execution -------------------------------------------------------------------------------------

TSDBExecuteResult TSDBSQLCursorCommand::Execute(const TSDBExecuteRequest& request) {
  ISDBQueryContext* query = request.Query;
  const TSDBOuterReferences& outer = request.Outer;
  TSDBExecuteResult result;
  rows_affected_ = 0;
  tree_.reset();
  {
    // Base-table operators take the table components of the last execution from the pool.
    TSDBWorkingTablePool::Scope scope(pool_);
    // Its tables are locked right below: their opens take the read locks where they can.
    TSDBAOTable::ReadLockOnOpenScope read_locks;
    tree_ = BuildOperatorTree(query, request.RequestLive, outer);
  }
  if (pool_ != nullptr) tree_->SetWorkingTablePool(pool_);
  query_context_ = query;
  TSDBAO& top = *tree_;
  const bool into = !into_table_.empty();
  const bool query_in_memory = query != nullptr && query->QueryInMemory();
  if (into && !top.IsBaseTable()) {
    std::string database = into_database_;
    if (database.empty() && !in_memory_ && query != nullptr) database = query->QueryDatabaseName();
    top.SetIntoTable(in_memory_ || query_in_memory, immediate_, into_table_, database);
  }
  try {
    LockTables();
    top.Open(request.Open, outer);
  } catch (...) {
    DropFailure([&] { UnlockTables(); });
    // A failed run keeps nothing: its working tables (a partly filled one too) go now.
    tree_.reset();
    throw;
  }
  UnlockTables();
  if (request.Open) {
    result.ReadOnly = !(request.RequestLive && top.IsBaseTable() && !into);
    if (TSDBLocalCursor* cursor = GetResultCursor()) cursor->ReadOnly = result.ReadOnly ? 1 : 0;
  }
  if (into && (top.IsBaseTable() || top.IntoTarget().TableName.empty())) CopyInto(query);
  return result;
}

void TSDBSQLCursorCommand::CopyInto(ISDBQueryContext* query) {
  TSDBTable& result = *tree_->WorkingTable();
  const bool in_memory = in_memory_ || (query != nullptr && query->QueryInMemory());
  TSDBTable target(query != nullptr ? query->QueryOwner() : nullptr);
  std::string log;
  bool copied = false;
  {
    TSDBSilentModeScope silent(query != nullptr ? query->QueryDatabase() : nullptr);
    try {
      target.SetSessionName(query != nullptr ? query->QuerySessionName() : std::string());
      if (in_memory) {
        target.SetInMemory(true);
      } else {
        // A named database is the target, whichever path writes it.
        target.SetDatabaseName(!into_database_.empty() || query == nullptr
                                   ? into_database_
                                   : query->QueryDatabaseName());
      }
      target.SetTableName(into_table_);
      copied = target.ImportTable(result, log);
    } catch (const std::exception& e) {
      log += e.what();
      copied = false;
    }
  }
  if (!copied)
    SdbRaiseFmt(Err::kSelectIntoCopy, "Error importing table. Cannot copy data due to error: %s\r\n",
                {log});
}

}  // namespace sdb
