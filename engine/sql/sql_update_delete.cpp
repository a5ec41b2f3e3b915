#include "engine/sql/sql_update_delete.h"

#include <typeinfo>
#include <utility>

#include "engine/access/local_cursor.h"
#include "engine/access/query_context.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/platform/drop_failure.h"
#include "engine/sql/ao/ao.h"
#include "engine/sql/expr/expr_node.h"
#include "engine/sql/expr/expr_node_arithmetic.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/expression.h"
#include "engine/sql/sql_params.h"
#include "engine/sql/sql_statement_write.h"
#include "engine/sql/sql_select.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/scan_search.h"

namespace sdb {

using namespace reserved_word;

namespace {

using TT = TTokenType;

TToken MakeToken(TT type, uint16_t word, std::string text, const TToken& at) {
  TToken token;
  token.TokenType = type;
  token.ReservedWord = word;
  token.Text = std::move(text);
  token.LineNum = at.LineNum;
  token.ColumnNum = at.ColumnNum;
  return token;
}

TToken Word(uint16_t id, const char* text, const TToken& at) {
  return MakeToken(TT::tktReservedWord, id, text, at);
}

// A name as a plain word: never taken for a reserved word, whatever its text.
TToken Name(const std::string& text, const TToken& at) {
  return MakeToken(TT::tktString, kNotReservedWord, text, at);
}

// Raises kEndOfCommandExpected when the internal SELECT left a token of its command unread.
void CheckSelectEnd(TSDBLexer& lexer) {
  TToken rest;
  if (lexer.GetCurrentToken(rest))
    SdbRaiseFmt(Err::kEndOfCommandExpected,
                "End of SQL command expected, but '%s' found at line %d, column %d",
                {rest.Text, rest.LineNum, rest.ColumnNum});
}

// The result table of the internal SELECT that just ran with a live result (`read_only` its
// answer), which must be the base table itself.
TSDBTable& SelectedTable(TSDBSQLSelect& select, bool read_only) {
  TSDBAO* tree = select.OperatorTree();
  TSDBTable* table = select.GetResultTable();
  if (tree == nullptr || table == nullptr || !tree->IsBaseTable() || read_only)
    SdbRaiseFmt(Err::kChangeSourceNotTable,
                "Rows of table '%s' cannot be changed through a grouped, distinct or limited "
                "selection",
                {table != nullptr ? table->TableName() : std::string()});
  return *table;
}

// Runs the internal SELECT with a live result and answers its result table, which must be the
// base table itself.
TSDBTable& RunRowSelection(TSDBSQLSelect& select, ISDBQueryContext* query) {
  return SelectedTable(select,
                       select.Execute({.Query = query, .RequestLive = true}).ReadOnly);
}

// Adds the parameter constants of an UPDATE value to `found`; false at a node kind a value
// kept as parsed does not take (one that may compute something from a constant at the parse,
// or read the database).
bool CollectValueConstants(TSDBExprNode* root, std::vector<TSDBExprNodeConst*>& found) {
  std::vector<TSDBExprNode*> pending{root};
  while (!pending.empty()) {
    TSDBExprNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) return false;
    const std::type_info& type = typeid(*node);
    if (type == typeid(TSDBExprNodeConst)) {
      auto* constant = static_cast<TSDBExprNodeConst*>(node);
      if (constant->ParamIndex >= 0) found.push_back(constant);
    } else if (type == typeid(TSDBExprNodeField)) {
      if (static_cast<TSDBExprNodeField*>(node)->IsOuter) return false;
    } else if (type != typeid(TSDBExprNodeArithmetic)) {
      return false;
    }
    for (const auto& operand : node->Operands) pending.push_back(operand.get());
  }
  return true;
}

// Lets each subquery of a value that reads nothing of the row being changed (through
// `cursor`) keep its first answer: every row then gets the answer the table gave before the
// first change, where running it again would see the rows already changed.  A correlated
// one still runs for every row.
void SettleSubqueries(TSDBExprNode* node, TSDBLocalCursor& cursor) {
  if (node == nullptr) return;
  if (node->AsSubquery() != nullptr) node->CanEvaluateIn(nullptr, nullptr, &cursor);
  for (const auto& operand : node->Operands) SettleSubqueries(operand.get(), cursor);
}

// Runs `change` on the current record of `table`, cancelling an edit left open when it fails.
template <class Change>
void ChangeRow(TSDBTable& table, Change change) {
  try {
    change();
  } catch (...) {
    DropFailure([&] { table.Cancel(); });
    throw;
  }
}

// Whether the selection's condition may run queries of its own (a subquery).
bool SelectionRunsQueries(const TSDBLocalCursor& selection) {
  for (const ISDBExpression* filter :
       {static_cast<const ISDBExpression*>(selection.FilterExpression.get()),
        static_cast<const ISDBExpression*>(selection.ExtraFilterExpression)})
    if (filter != nullptr && filter->MayRunQueries()) return true;
  return false;
}

// A row the selection chose: its bookmark and a digest of its record as the selection read it.
struct TSelectedRow {
  TBookmark Bookmark;
  uint64_t Digest = 0;
};

// FNV-1a over the record's own bytes (the layout before the record id).
uint64_t RecordDigest(const uint8_t* buffer, const TSDBLocalCursor& cursor) {
  uint64_t digest = 14695981039346656037ull;
  if (buffer == nullptr) return digest;
  for (int32_t i = 0; i < cursor.RecordIDOffset; ++i) {
    digest ^= buffer[i];
    digest *= 1099511628211ull;
  }
  return digest;
}

// Every row of `source`, in its order: the rows a statement changes are fixed before the first
// change.
std::vector<TSelectedRow> CollectRows(TSDBTable& source) {
  std::vector<TSelectedRow> rows;
  const TSDBLocalCursor& cursor = *source.Cursor();
  for (source.First(); !source.Eof(); source.Next())
    rows.push_back({source.GetBookmark(), RecordDigest(source.CurrentRecordBuffer(), cursor)});
  return rows;
}

// Whether the record in `buffer` (laid out as the records of `selection`'s table) satisfies the
// condition the selection's cursor filters by.
bool SatisfiesSelection(TSDBLocalCursor& selection, const uint8_t* buffer) {
  bool holds = true;
  for (ISDBExpression* filter :
       {selection.FilterExpression.get(), selection.ExtraFilterExpression}) {
    if (filter == nullptr || filter->IsEmpty()) continue;
    filter->SetRecordBuffer(buffer);
    holds = filter->GetAsBoolean();
    filter->SetRecordBuffer(selection.RecordBuffer);
    if (!holds) break;
  }
  return holds;
}

// Positions `target` on `row` as it stands now and answers whether the row is still one the
// statement changes: the selection ran before the statement's locks, so a row another process
// changed since must still satisfy the condition, and a row it deleted is passed over.  A row
// whose record is still what the selection read keeps the selection's answer (the condition is
// not evaluated again: a subquery in it would see the statement's own earlier changes).
// With `edit` the row is read under the lock an edit takes (inside a transaction the table's
// transaction-write lock, held to its end) and left in edit state when the answer is true;
// without it the caller holds the table's write lock already.  False leaves `target` browsing.
bool StillSelected(TSDBTable& target, TSDBLocalCursor& selection, const TSelectedRow& row,
                   bool edit) {
  // A record changed between the positioning read and the edit's locked re-read is read again.
  constexpr int kRereads = 100;
  TSDBLocalCursor& cursor = *target.Cursor();
  for (int attempt = 0;; ++attempt) {
    try {
      target.GotoBookmark(row.Bookmark);
    } catch (...) {
      if (target.BookmarkValid(row.Bookmark)) throw;
      return false;  // deleted by another process since the selection
    }
    if (!edit) break;
    try {
      target.Edit();
    } catch (...) {
      const TSDBCursorStatus status = cursor.Status();
      if (status == TSDBCursorStatus::kUpdateDeleted) return false;
      if (status == TSDBCursorStatus::kUpdateModified && attempt + 1 < kRereads) continue;
      throw;
    }
    break;
  }
  const uint8_t* record = edit ? cursor.RecordBuffer : target.CurrentRecordBuffer();
  if (RecordDigest(record, cursor) == row.Digest) return true;
  bool holds = false;
  if (!edit) return SatisfiesSelection(selection, record);
  ChangeRow(target, [&] { holds = SatisfiesSelection(selection, record); });
  if (!holds) target.Cancel();
  return holds;
}

// A statement that deletes every row of its table empties each index and frees the record
// pages at once instead of taking each key out of each index on its own (a period's documents
// go in one such statement).  True when it did: every row selected was checked as a single
// delete checks it (read again, under an edit's lock inside a transaction) and the table held
// no other row.  False changes nothing: `target` is left browsing, to delete row by row.
bool DeleteEveryRow(TSDBTable& target, TSDBLocalCursor& selection,
                    const std::vector<TSelectedRow>& rows, bool in_transaction) {
  TSDBLocalCursor& cursor = *target.Cursor();
  if (rows.empty() || !cursor.CanDeleteEveryRecord() || cursor.IsRestricted() ||
      cursor.GetRecordCount() != static_cast<int64_t>(rows.size()))
    return false;
  for (const TSelectedRow& row : rows) {
    if (!StillSelected(target, selection, row, in_transaction)) return false;
    if (in_transaction) target.Cancel();
  }
  // The edits' locks have kept other processes' changes out since the first row (outside a
  // transaction the statement's write lock): the count read now holds until the delete.
  if (cursor.GetRecordCount() != static_cast<int64_t>(rows.size())) return false;
  if (!cursor.DeleteEveryRecord()) return false;
  target.First();
  return true;
}

// The names of the second component MakeTwinTable makes for `source`.
TSDBStatementTable::TNames TwinNames(const TSDBTable& source) {
  return {.Session = source.SessionName(),
          .Database = source.InMemory() ? std::string() : source.DatabaseName(),
          .Table = source.TableName(),
          .InMemory = source.InMemory()};
}

bool BitmapComplete(const TSDBLocalCursor& cursor) {
  const auto* bitmap = dynamic_cast<const ISDBSearchBitmap*>(cursor.RecordBitmap.get());
  return bitmap != nullptr && bitmap->IsComplete();
}

}  // namespace

// --- UPDATE ------------------------------------------------------------------------------------

TSDBSQLUpdate::TSDBSQLUpdate(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCommand(lexer, query) {
  Parse();
}

TSDBSQLUpdate::~TSDBSQLUpdate() = default;

std::unique_ptr<TSDBSQLCommand> MakeUpdateStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBSQLUpdate>(lexer, query);
}

void TSDBSQLUpdate::Parse() {
  const TToken start = token_;
  ExpectNextToken(token_sets::kNameOrWord, Err::kUpdateTableExpected, kTableNameExpectedText);
  if (AtWord(kMemory)) {
    in_memory_ = true;
    ExpectNextToken(token_sets::kNameOrWord, Err::kUpdateMemoryTableExpected,
                    kTableNameExpectedText);
  }
  table_name_ = token_.Text;
  GetNextToken();
  ParseAlias(alias_);
  if (AtWord(kPassword)) {
    ExpectNextToken(token_sets::kQuoted, Err::kUpdatePasswordExpected,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at "
                    "line %d, column %d");
    password_ = token_.Text;
    GetNextToken();
  }
  if (AtEnd()) RaiseEnd(Err::kCommandEndedEarly);
  if (!AtWord(kSet)) RaiseExpected(Err::kUpdateSetExpected, "SET");
  const std::string table_upper = platform::UpperCaseA(table_name_);
  for (;;) {
    if (!GetNextToken()) RaiseEnd(Err::kUpdateColumnMissing);
    std::string column = token_.Text;
    TToken next;
    if (lexer_.LookAhead(next) && next.TokenType == TT::tktDot &&
        platform::UpperCaseA(column) == table_upper) {
      GetNextToken();
      if (!GetNextToken()) RaiseEnd(Err::kUpdateColumnMissing);
      column = token_.Text;
    }
    if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
    if (!AtType(TT::tktString) || token_.Text != "=")
      RaiseExpected(Err::kUpdateEqualsExpected, "=");
    ExpectNextToken({}, Err::kNone, nullptr);
    auto value = std::make_unique<TSDBExpression>();
    value->InMemory = in_memory_ || (query_ != nullptr && query_->QueryInMemory());
    value->DatabaseName = query_ != nullptr ? query_->QueryDatabaseName() : std::string();
    value->ParseValue(query_, lexer_);
    GetCurrentToken();
    column_names_.push_back(std::move(column));
    values_.push_back(std::move(value));
    if (AtEnd() || AtWord(kWhere)) break;
    if (!AtType(TT::tktComma)) RaiseExpected(Err::kUpdateCommaExpected, ",");
  }
  BuildInternalSelect(start);
}

void TSDBSQLUpdate::BuildInternalSelect(const TToken& at) {
  internal_lexer_ = std::make_unique<TSDBLexer>();
  TSDBLexer& own = *internal_lexer_;
  own.AddCommand();
  own.AddToken(Word(kSelect, "SELECT", at));
  own.AddToken(MakeToken(TT::tktString, kNotReservedWord, "*", at));
  own.AddToken(Word(kFrom, "FROM", at));
  if (in_memory_) own.AddToken(Word(kMemory, "MEMORY", at));
  own.AddToken(Name(table_name_, at));
  if (!alias_.empty()) own.AddToken(Name(alias_, at));
  if (AtWord(kWhere)) {
    const TSQLCommand& command = *lexer_.CurrentCommand();
    for (int32_t p = lexer_.GetPosition(); p < command.TokenCount(); ++p)
      own.AddToken(command.Tokens[static_cast<size_t>(p)]);
    lexer_.SetPositionOnly(command.TokenCount());
    GetCurrentToken();
  }
  own.SetPositionOnly(0);
  select_ = std::make_unique<TSDBSQLSelect>(own, query_);
  CheckSelectEnd(own);
  select_->KeepLiveTree();
  select_->SetWorkingTablePool(&selection_pool_);
}

TSDBExecuteResult TSDBSQLUpdate::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  bool read_only = true;
  try {
    read_only = select_->Execute({.Query = request.Query, .RequestLive = true}).ReadOnly;
  } catch (...) {
    DropFailure([&] { select_->ReleaseLiveTree(); });
    throw;
  }
  ChangeSelected(request.Query, read_only);
  return {};
}

bool TSDBSQLUpdate::CanRunAgain(int32_t parameter_values) {
  param_constants_.clear();
  if (!select_->TreeKept()) return false;
  std::vector<TSDBExprNodeConst*> found;
  for (const std::unique_ptr<TSDBExpression>& value : values_)
    if (!CollectValueConstants(value->Root.get(), found)) return false;
  if (static_cast<int32_t>(found.size()) + select_->KeptParameterCount() != parameter_values)
    return false;
  param_constants_ = std::move(found);
  return true;
}

bool TSDBSQLUpdate::RefillParameters(const TSDBSQLParams& params) {
  return RefillParamConstants(param_constants_, params);
}

bool TSDBSQLUpdate::RunAgain(const TSDBExecuteRequest& request, const TSDBSQLParams& params,
                             TSDBExecuteResult* result) {
  rows_affected_ = 0;
  TSDBExecuteResult selected;
  try {
    if (!select_->ExecuteAgain({.Query = request.Query, .RequestLive = true}, params, &selected))
      return false;
  } catch (...) {
    DropFailure([&] { select_->ReleaseLiveTree(); });
    throw;
  }
  ChangeSelected(request.Query, selected.ReadOnly);
  *result = {};
  return true;
}

void TSDBSQLUpdate::ChangeSelected(ISDBQueryContext* query, bool read_only) {
  try {
    TSDBTable& source = SelectedTable(*select_, read_only);
    // The twin opens before the table object is locked: opening takes the session list's
    // lock, which is always taken before a database or table object's, never after. Closing
    // (outside a transaction) comes after the table object's lock has gone.
    RunOnStatementTable(
        statement_table_, TwinNames(source), [&] { return MakeTwinTable(query, source); },
        [&](TSDBTable& target) { ChangeRows(source, target); });
  } catch (...) {
    DropFailure([&] { select_->ReleaseLiveTree(); });
    throw;
  }
  // The selection's table goes now, as it would with the statement: a kept statement holds
  // none between runs.
  select_->ReleaseLiveTree();
}

void TSDBSQLUpdate::ChangeRows(TSDBTable& source, TSDBTable& table) {
  TSDBLocalCursor& source_cursor = *source.Cursor();
  TSDBTable* target = &table;
  TSDBTableObjectLock object_lock(source_cursor);
  TSDBLocalCursor& cursor = *target->Cursor();
  TSDBStatementWriteScope write(source_cursor, cursor, Err::kUpdateTableLocked);

  std::vector<TSDBField*> fields;
  for (const std::string& name : column_names_) fields.push_back(&target->FieldByName(name));
  // A value's subquery finds the row by the table's name or by the statement's alias.
  cursor.TableAlias = alias_;
  for (const std::unique_ptr<TSDBExpression>& value : values_)
    value->BindToCursor(cursor, nullptr, nullptr);
  bool subqueries_settled = false;
  // Every value of a row is evaluated on the row as read before any field is assigned.
  std::vector<std::unique_ptr<TSDBVariant>> row_values;
  for (size_t i = 0; i < values_.size(); ++i) row_values.push_back(std::make_unique<TSDBVariant>());
  std::vector<bool> has_value(values_.size(), false);

  for (const TSelectedRow& row : CollectRows(source)) {
    if (!StillSelected(*target, source_cursor, row, true)) continue;
    ChangeRow(*target, [&] {
      if (!subqueries_settled) {
        for (const std::unique_ptr<TSDBExpression>& value : values_)
          SettleSubqueries(value->Root.get(), cursor);
        subqueries_settled = true;
      }
      for (size_t i = 0; i < values_.size(); ++i) {
        values_[i]->SetRecordBuffer(cursor.RecordBuffer, false);
        const TSDBVariant* value = values_[i]->GetValue(true);
        has_value[i] = value != nullptr;
        if (value != nullptr) row_values[i]->Assign(*value, true);
      }
      for (size_t i = 0; i < values_.size(); ++i)
        AssignValueToField(has_value[i] ? row_values[i].get() : nullptr, *fields[i]);
      target->Post();
    });
    ++rows_affected_;
  }
  write.Commit();
}

// --- DELETE ------------------------------------------------------------------------------------

TSDBSQLDelete::TSDBSQLDelete(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCommand(lexer, query) {
  Parse();
}

TSDBSQLDelete::~TSDBSQLDelete() = default;

std::unique_ptr<TSDBSQLCommand> MakeDeleteStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBSQLDelete>(lexer, query);
}

void TSDBSQLDelete::Parse() {
  TSQLCommand& command = *lexer_.CurrentCommand();
  const int32_t at = lexer_.GetPosition();
  const TToken start = command.Tokens[static_cast<size_t>(at)];
  command.Tokens.insert(command.Tokens.begin() + at, TToken{});
  command.Tokens[static_cast<size_t>(at)] = Word(kSelect, "SELECT", start);
  command.Tokens[static_cast<size_t>(at) + 1] =
      MakeToken(TT::tktString, kNotReservedWord, "*", start);
  lexer_.SetPositionOnly(at);
  select_ = std::make_unique<TSDBSQLSelect>(lexer_, query_);
  CheckSelectEnd(lexer_);
}

TSDBExecuteResult TSDBSQLDelete::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  through_result_ = false;
  TSDBTable& source = RunRowSelection(*select_, request.Query);
  // The twin opens before the table object is locked (see UPDATE), even when the rows are
  // deleted through the result.
  RunOnStatementTable(
      statement_table_, TwinNames(source), [&] { return MakeTwinTable(request.Query, source); },
      [&](TSDBTable& target) { DeleteRows(source, target); });
  return {};
}

void TSDBSQLDelete::DeleteRows(TSDBTable& source, TSDBTable& table) {
  TSDBLocalCursor& source_cursor = *source.Cursor();
  TSDBTable* target = &table;
  TSDBTableObjectLock object_lock(source_cursor);
  source.First();
  if (BitmapComplete(source_cursor) && !CursorInTransaction(source_cursor) &&
      !SelectionRunsQueries(source_cursor)) {
    // The cursor's set of rows is fixed already: deleting moves on to the next of them.  The
    // rows are read again once the write lock is held, and one another process changed since
    // the selection is deleted only when it still satisfies the condition.
    through_result_ = true;
    TSDBStatementWriteScope write(source_cursor, source_cursor, Err::kUpdateTableLocked);
    source.First();
    while (!source.Eof()) {
      if (!SatisfiesSelection(source_cursor, source.CurrentRecordBuffer())) {
        source.Next();
        continue;
      }
      source.Delete();
      ++rows_affected_;
    }
    write.Commit();
    return;
  }
  // Inside a transaction each row is locked (an edit's lock) and read again before it goes, so
  // that what another transaction committed meanwhile decides; outside one the write lock
  // already keeps the rows as they are read here.
  TSDBStatementWriteScope write(source_cursor, *target->Cursor(), Err::kUpdateTableLocked);
  const std::vector<TSelectedRow> rows = CollectRows(source);
  if (DeleteEveryRow(*target, source_cursor, rows, write.InTransaction())) {
    rows_affected_ = static_cast<int32_t>(rows.size());
    write.Commit();
    return;
  }
  for (const TSelectedRow& row : rows) {
    if (!StillSelected(*target, source_cursor, row, write.InTransaction())) continue;
    if (write.InTransaction()) target->Cancel();
    target->Delete();
    ++rows_affected_;
  }
  write.Commit();
}

}  // namespace sdb
