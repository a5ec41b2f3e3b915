#include "engine/sql/sql_cursor_command.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <string>
#include <typeinfo>
#include <utility>

#include "engine/access/database.h"
#include "engine/access/query_context.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/platform/drop_failure.h"
#include "engine/platform/file_system.h"
#include "engine/platform/lock_waits.h"
#include "engine/sql/ao/ao_join.h"
#include "engine/sql/ao/ao_table.h"
#include "engine/sql/ao/ao_table_expr.h"
#include "engine/sql/ao/ao_union.h"
#include "engine/sql/ao/working_table_pool.h"
#include "engine/sql/expr/expr_node_boolean.h"
#include "engine/sql/expr/expr_node_comparison.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/expression.h"
#include "engine/sql/sql_params.h"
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

namespace {
// The result column ORDER BY's unqualified `column` names: the one shown under that name.  An
// alias names the select list's value, not a column of the input that shares its name (a
// computed n AS n beside the table's N; id AS qty, qty AS id).  -1 when none is so shown.
int32_t ShownField(TSDBAO& op, const std::string& column) {
  for (int32_t n = 0; n < op.ResultFieldCount(); ++n)
    if (platform::UpperCaseA(op.GetVisibleFieldDisplayName(n)) == platform::UpperCaseA(column))
      return op.GetVisibleFieldIndex(n);
  return -1;
}
}  // namespace

void TSDBSQLCursorCommand::ApplySortOrder(TSDBAO& op) {
  if (sort_.empty()) return;
  std::string names, descending;
  for (const TSDBSortSpecification& item : sort_) {
    std::string column = item.ColumnName;
    if (item.TableName.empty() && AllDigits(column)) {
      const int32_t position = Position(column);
      column = op.GetVisibleFieldDisplayName(position == 0 ? -1 : position - 1);
    }
    // A qualified name is a table's column, whatever the result shows under its name.
    int32_t position = item.TableName.empty() ? ShownField(op, column) : -1;
    if (position < 0) {
      // No result column shows the name: the first field found, shown for the sort.
      std::vector<int32_t> found;
      if (op.FindFields(column, item.TableName, !op.IsGroupBy(), &found, false) == 0)
        SdbRaiseFmt(Err::kOrderByColumnNotFound, "Column '%s' from ORDER BY clause not found",
                    {column});
      position = found.front();
    }
    const std::string name = op.GetFieldName(position, true);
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
    platform::NoteLockWait("read locks of a SELECT's tables", -1, round, rounds.SleepMs);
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
  rows_affected_ = 0;
  DropTree();
  {
    // Base-table operators take the table components of the last execution from the pool.
    TSDBWorkingTablePool::Scope scope(pool_);
    // Its tables are locked right below: their opens take the read locks where they can.
    TSDBAOTable::ReadLockOnOpenScope read_locks;
    tree_ = BuildOperatorTree(query, request.RequestLive, outer);
  }
  if (pool_ != nullptr) tree_->SetWorkingTablePool(pool_);
  query_context_ = query;
  if (keep_for_ >= 0 && TreeCanBeKept(request)) {
    tree_->KeepForRerun();
    static_cast<TSDBAOTable*>(tree_->Left())->KeepSortForRerun();
    tree_kept_ = true;
  } else if (keep_for_ >= 0 && keep_joined_ && JoinedTreeCanBeKept(request)) {
    // Each run's Open applies and drops the pending sorts: they come back for the next.
    tree_->KeepForRerun();
    for (TSDBAOTable* table : kept_tables_) table->KeepSortForRerun();
    tree_kept_ = true;
  } else if (keep_live_ && LiveTreeCanBeKept(request)) {
    tree_kept_ = true;
    live_kept_ = true;
  } else {
    param_constants_.clear();  // a shape refused part way may have collected some
  }
  return RunTree(request);
}

bool TSDBSQLCursorCommand::ExecuteAgain(const TSDBExecuteRequest& request,
                                        const TSDBSQLParams& params, TSDBExecuteResult* result) {
  if (!TreeKept()) return false;
  if (!kept_tables_.empty()) return ExecuteJoinedAgain(request, params, result);
  auto drop = [&] {
    DropTree();
    return false;
  };
  auto* base = static_cast<TSDBAOTable*>(live_kept_ ? tree_.get() : tree_->RerunInput());
  if (base == nullptr) return drop();
  for (const TSDBExprNodeConst* constant : param_constants_)
    if (constant->ParamIndex >= params.GetCount()) return drop();
  rows_affected_ = 0;
  if (!live_kept_) tree_->PrepareRerun();
  for (TSDBExprNodeConst* constant : param_constants_)
    constant->Value.Assign(params.GetItem(constant->ParamIndex), true);
  bool same = false;
  {
    // As when the tree is built: the open takes the read lock where it can.
    TSDBAOTable::ReadLockOnOpenScope read_locks;
    same = base->ReopenForRerun();
  }
  if (!same) return drop();
  query_context_ = request.Query;
  *result = RunTree(request);
  return true;
}

bool TSDBSQLCursorCommand::ExecuteJoinedAgain(const TSDBExecuteRequest& request,
                                              const TSDBSQLParams& params,
                                              TSDBExecuteResult* result) {
  auto drop = [&] {
    DropTree();
    return false;
  };
  for (const TSDBExprNodeConst* constant : param_constants_)
    if (constant->ParamIndex >= params.GetCount()) return drop();
  rows_affected_ = 0;
  // The union gets its joins back, the joins never left their tables.
  tree_->PrepareRerun();
  // The switch of streamed inputs may have changed since: the joins would then be made into
  // tables of their own, which a kept tree does not undo.
  if (!static_cast<TSDBAOUnion&>(*tree_).StreamsInputs()) return drop();
  for (TSDBExprNodeConst* constant : param_constants_)
    constant->Value.Assign(params.GetItem(constant->ParamIndex), true);
  {
    // As when the tree is built: the opens take the read locks where they can.
    TSDBAOTable::ReadLockOnOpenScope read_locks;
    for (TSDBAOTable* table : kept_tables_)
      if (!table->ReopenForRerun()) return drop();
  }
  query_context_ = request.Query;
  *result = RunTree(request);
  return true;
}

void TSDBSQLCursorCommand::DropTree() {
  tree_.reset();
  tree_kept_ = false;
  live_kept_ = false;
  param_constants_.clear();
  kept_tables_.clear();
}

bool TSDBSQLCursorCommand::JoinedTreeCanBeKept(const TSDBExecuteRequest& request) {
  param_constants_.clear();
  kept_tables_.clear();
  auto refuse = [&] {
    param_constants_.clear();
    kept_tables_.clear();
    return false;
  };
  if (!into_table_.empty() || request.RequestLive || !request.Open || request.Outer.AO != nullptr ||
      request.Outer.Cursor != nullptr || pool_ == nullptr)
    return false;
  TSDBAO& top = *tree_;
  if (typeid(top) != typeid(TSDBAOUnion)) return false;
  auto& set = static_cast<TSDBAOUnion&>(top);
  if (set.Operation() != TSDBSetOperation::kUnion || !set.StreamsInputs() ||
      set.Condition() != nullptr || !set.IntoTarget().TableName.empty())
    return false;
  // A condition of the tree: its constants are collected; one that may run a query never is.
  auto take = [&](TSDBExpression* condition) {
    return condition == nullptr ||
           (!condition->MayRunQueries() && CollectKeptConstants(condition->Root.get(), true));
  };
  // Computed columns hold no parameter at all.
  auto computed_free = [&](const TSDBAO& op) {
    for (int32_t i = 0; i < op.FieldCount(); ++i) {
      const TSDBFieldLink& field = op.Field(i);
      if (field.IsAggregate) return false;
      if (!field.Expression) continue;
      const size_t before = param_constants_.size();
      if (field.Expression->MayRunQueries() ||
          !CollectKeptConstants(field.Expression->Root.get(), true) ||
          param_constants_.size() != before)
        return false;
    }
    return true;
  };
  if (!computed_free(set)) return refuse();
  for (TSDBAO* input : {set.Left(), set.Right()}) {
    if (input == nullptr || typeid(*input) != typeid(TSDBAOJoin)) return refuse();
    auto& join = static_cast<TSDBAOJoin&>(*input);
    if (join.IsCrossJoin() || join.HasDistinct() || join.TopRowCount() >= 0 ||
        join.TopFirstRow() > 0 || !join.IntoTarget().TableName.empty() || !take(join.Condition()) ||
        !take(join.Remainder()) || !computed_free(join))
      return refuse();
    for (TSDBAO* side : {join.Left(), join.Right()}) {
      if (side == nullptr || typeid(*side) != typeid(TSDBAOTable)) return refuse();
      auto& base = static_cast<TSDBAOTable&>(*side);
      if (!base.IsBaseTable() || base.ReadsExternalFile() || base.HasDistinct() ||
          base.TopRowCount() >= 0 || base.TopFirstRow() > 0 || base.WorkingTable() == nullptr ||
          base.WorkingTable()->InMemory() || !take(base.Condition()) || !computed_free(base))
        return refuse();
      kept_tables_.push_back(&base);
    }
  }
  if (static_cast<int32_t>(param_constants_.size()) != keep_for_) return refuse();
  return true;
}

void TSDBSQLCursorCommand::ReleaseLiveTree() {
  if (TreeKept() && live_kept_) static_cast<TSDBAOTable*>(tree_.get())->CloseForRerun();
}

bool TSDBSQLCursorCommand::LiveTreeCanBeKept(const TSDBExecuteRequest& request) {
  param_constants_.clear();
  if (!into_table_.empty() || !request.RequestLive || !request.Open ||
      request.Outer.AO != nullptr || request.Outer.Cursor != nullptr)
    return false;
  TSDBAO& top = *tree_;
  if (typeid(top) != typeid(TSDBAOTable) || !top.IsBaseTable()) return false;
  auto& base = static_cast<TSDBAOTable&>(top);
  if (base.ReadsExternalFile() || base.HasDistinct() || base.HasPendingSort() ||
      base.HasProjection() || base.TopRowCount() >= 0 || base.TopFirstRow() > 0 ||
      base.Left() != nullptr || base.Right() != nullptr || !base.IntoTarget().TableName.empty() ||
      base.WorkingTable() == nullptr || base.WorkingTable()->InMemory())
    return false;
  for (int32_t i = 0; i < base.FieldCount(); ++i)
    if (base.Field(i).IsExpression || base.Field(i).IsAggregate) return false;
  if (base.Condition() != nullptr && !CollectKeptConstants(base.Condition()->Root.get())) {
    param_constants_.clear();
    return false;
  }
  return true;
}

namespace {

// Whether nothing under `root` (itself included) is a parameter's constant or a reference to
// an enclosing query's row.
bool SameAtEveryRun(TSDBExprNode* root) {
  std::vector<TSDBExprNode*> pending{root};
  while (!pending.empty()) {
    TSDBExprNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    const std::type_info& type = typeid(*node);
    if (type == typeid(TSDBExprNodeConst) && static_cast<TSDBExprNodeConst*>(node)->ParamIndex >= 0)
      return false;
    if (type == typeid(TSDBExprNodeField) && static_cast<TSDBExprNodeField*>(node)->IsOuter)
      return false;
    for (const auto& operand : node->Operands) pending.push_back(operand.get());
  }
  return true;
}

}  // namespace

bool TSDBSQLCursorCommand::CollectKeptConstants(TSDBExprNode* root, bool computed) {
  // Only node kinds that compute nothing from a constant before the run binds them: every
  // parameter constant is then read where it stands, at the run.
  using C = TSDBOperatorCode;
  std::vector<TSDBExprNode*> pending{root};
  while (!pending.empty()) {
    TSDBExprNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    const std::type_info& type = typeid(*node);
    if (computed && type != typeid(TSDBExprNodeConst) && type != typeid(TSDBExprNodeField) &&
        type != typeid(TSDBExprNodeComparison) && type != typeid(TSDBExprNodeBoolean)) {
      // Whatever it computes from its operands, it computes alike at every run.
      if (!SameAtEveryRun(node)) return false;
      continue;
    }
    if (type == typeid(TSDBExprNodeConst)) {
      auto* constant = static_cast<TSDBExprNodeConst*>(node);
      if (constant->ParamIndex >= 0) param_constants_.push_back(constant);
    } else if (type == typeid(TSDBExprNodeField)) {
      if (static_cast<TSDBExprNodeField*>(node)->IsOuter) return false;
    } else if (type == typeid(TSDBExprNodeComparison)) {
      if (static_cast<TSDBExprNodeComparison*>(node)->Quantifier != TSDBQuantifier::kNone)
        return false;
    } else if (type == typeid(TSDBExprNodeBoolean)) {
      switch (node->OperatorCode) {
        case C::kNot: case C::kAnd: case C::kOr: case C::kIn: case C::kNotIn:
        case C::kBetween: case C::kNotBetween: case C::kLike: case C::kNotLike:
        case C::kIsNull: case C::kIsNotNull:
          break;
        default:
          if (!computed || !SameAtEveryRun(node)) return false;
          continue;
      }
    } else {
      return false;
    }
    for (const auto& operand : node->Operands) pending.push_back(operand.get());
  }
  return true;
}

bool TSDBSQLCursorCommand::TreeCanBeKept(const TSDBExecuteRequest& request) {
  param_constants_.clear();
  if (!into_table_.empty() || request.RequestLive || !request.Open ||
      request.Outer.AO != nullptr || request.Outer.Cursor != nullptr || pool_ == nullptr)
    return false;
  TSDBAO& top = *tree_;
  if (typeid(top) != typeid(TSDBAOTableExpr) || top.IsBaseTable() ||
      top.Condition() != nullptr || top.HasDistinct() || top.HasPendingSort() ||
      top.TopRowCount() >= 0 || top.TopFirstRow() > 0 || !top.IntoTarget().TableName.empty() ||
      top.Right() != nullptr || top.Left() == nullptr)
    return false;
  TSDBAO& input = *top.Left();
  if (typeid(input) != typeid(TSDBAOTable)) return false;
  auto& base = static_cast<TSDBAOTable&>(input);
  // An order given by an index the table has is read in that order again at every run; any
  // other sort is made over the rows selected, in the operator above.
  if (base.ReadsExternalFile() || base.HasDistinct() ||
      (base.HasPendingSort() && !base.OwnIndexServesSort()) ||
      base.TopRowCount() >= 0 || base.TopFirstRow() > 0 || base.Left() != nullptr ||
      base.Right() != nullptr || base.WorkingTable() == nullptr ||
      base.WorkingTable()->InMemory())
    return false;
  for (const TSDBAO* op : {&top, static_cast<TSDBAO*>(&base)})
    for (int32_t i = 0; i < op->FieldCount(); ++i)
      if (op->Field(i).IsExpression || op->Field(i).IsAggregate) return false;
  if (base.Condition() != nullptr && !CollectKeptConstants(base.Condition()->Root.get())) {
    param_constants_.clear();
    return false;
  }
  if (static_cast<int32_t>(param_constants_.size()) != keep_for_) {
    param_constants_.clear();
    return false;
  }
  return true;
}

TSDBExecuteResult TSDBSQLCursorCommand::RunTree(const TSDBExecuteRequest& request) {
  ISDBQueryContext* query = request.Query;
  const TSDBOuterReferences& outer = request.Outer;
  TSDBExecuteResult result;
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
    DropTree();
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
