#include "engine/sql/sql_insert.h"

#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/field.h"
#include "engine/access/local_cursor.h"
#include "engine/access/query_context.h"
#include "engine/access/table.h"
#include "engine/platform/drop_failure.h"
#include "engine/sql/expr/expr_node.h"
#include "engine/sql/expr/expression.h"
#include "engine/sql/sql_params.h"
#include "engine/sql/sql_statement_write.h"
#include "engine/sql/sql_union.h"
#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/random_name.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/sdb_variant.h"

namespace sdb {

using namespace reserved_word;

namespace {

using TT = TTokenType;

constexpr const char* kPasswordExpectedText =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, "
    "column %d";
constexpr const char* kCloseOrCommaText =
    "')' or ',' symbol expected, but '%s' found at line %d, column %d";

// Deletes the working table of INSERT ... SELECT however the statement ends.
class WorkingTableGuard {
 public:
  explicit WorkingTableGuard(TSDBTable& table) : table_(table) {}
  ~WorkingTableGuard() {
    // The statement's own outcome is what the caller hears about.
    DropFailure([&] {
      table_.Close();
      if (table_.Exists()) table_.DeleteTable();
    });
  }
  WorkingTableGuard(const WorkingTableGuard&) = delete;
  WorkingTableGuard& operator=(const WorkingTableGuard&) = delete;

 private:
  TSDBTable& table_;
};

// Cancels the record being inserted when the row fails, and passes the error on.
template <class Fill>
void AppendRow(TSDBTable& table, Fill fill) {
  table.Append();
  try {
    fill();
    table.Post();
  } catch (...) {
    DropFailure([&] { table.Cancel(); });
    throw;
  }
}

// The rows one statement posted, deleted again when the statement fails where no batch holds
// them: inside a transaction (the transaction would keep them) and on MEMORY and TEMP tables
// (which have no batches).  Where the statement's batch holds them, cancelling it drops them.
class TakeBackOnFailure {
 public:
  TakeBackOnFailure(TSDBTable& table, const TSDBStatementWriteScope& write)
      : table_(table),
        batched_(!write.InTransaction() && table.Cursor() != nullptr &&
                 table.Cursor()->BatchHoldsChanges()) {}
  ~TakeBackOnFailure() {
    if (kept_ || batched_) return;
    // The statement's own error is what the caller hears about; the newest row goes first.
    for (auto row = posted_.rbegin(); row != posted_.rend(); ++row)
      DropFailure([&] {
        table_.GotoBookmark(*row);
        table_.Delete();
      });
  }
  TakeBackOnFailure(const TakeBackOnFailure&) = delete;
  TakeBackOnFailure& operator=(const TakeBackOnFailure&) = delete;

  // The row just posted (the table stands on it).
  void Posted() {
    if (!batched_) posted_.push_back(table_.GetBookmark());
  }
  // The statement succeeded: its rows stay.
  void Keep() { kept_ = true; }

 private:
  TSDBTable& table_;
  const bool batched_;
  bool kept_ = false;
  std::vector<TBookmark> posted_;
};

}  // namespace

TSDBSQLInsert::TSDBSQLInsert(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCommand(lexer, query) {
  Parse();
}

TSDBSQLInsert::~TSDBSQLInsert() = default;

std::unique_ptr<TSDBSQLCommand> MakeInsertStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBSQLInsert>(lexer, query);
}

// --- Parsing ---------------------------------------------------------------------------------------

void TSDBSQLInsert::Parse() {
  ParseStatement();
  if (GetCurrentToken())
    RaiseFound(Err::kEndOfCommandExpected,
               "End of SQL command expected, but '%s' found at line %d, column %d");
}

void TSDBSQLInsert::ParseStatement() {
  if (!GetNextToken()) RaiseEnd(Err::kInsertIntoMissing);
  if (!AtWord(kInto)) RaiseExpected(Err::kInsertIntoExpected, "INTO");
  ExpectNextToken(token_sets::kNameOrWord, Err::kInsertTableExpected, kTableNameExpectedText);
  if (AtWord(kMemory)) {
    in_memory_ = true;
    ExpectNextToken(token_sets::kNameOrWord, Err::kInsertMemoryTableExpected,
                    kTableNameExpectedText);
  }
  table_name_ = token_.Text;
  if (!GetNextToken()) RaiseEnd(Err::kInsertTableEnded);
  if (AtWord(kPassword)) {
    ExpectNextToken(token_sets::kQuoted, Err::kInsertPasswordExpected, kPasswordExpectedText);
    password_ = token_.Text;
    if (!GetNextToken()) RaiseEnd(Err::kInsertPasswordEnded);
  }
  if (AtType(TT::tktLeftParenthesis)) {
    TToken next;
    if (lexer_.LookAhead(next) && IsReservedWord(next, kSelect)) {
      GetNextToken();
      subquery_ = std::make_unique<TSDBSQLUnion>(lexer_, query_);
      if (!GetCurrentToken()) {
        // At the end the place named is the last token's.
        const TSQLCommand& command = *lexer_.CurrentCommand();
        token_ = command.Tokens.back();
        token_.TokenType = TT::tktNone;
      }
      if (!AtType(TT::tktRightParenthesis))
        SdbRaiseFmt(Err::kInsertSubqueryCloseExpected, "Missing symbol ')' at line %d, column %d",
                    {token_.LineNum, token_.ColumnNum});
      GetNextToken();
      return;
    }
    ParseColumnNames();
  }
  if (AtWord(kValues)) {
    ParseValues();
    return;
  }
  ParseSubquery();
}

void TSDBSQLInsert::ParseColumnNames() {
  for (;;) {
    ExpectNextToken(token_sets::kNameOrWord, Err::kInsertFieldNameExpected,
                    kFieldNameExpectedText);
    column_names_.push_back(token_.Text);
    ExpectNextToken(token_sets::kCloseOrComma, Err::kInsertColumnSeparatorExpected,
                    kCloseOrCommaText);
    if (AtType(TT::tktRightParenthesis)) break;
  }
  if (!GetNextToken()) RaiseEnd(Err::kInsertColumnsEnded);
}

void TSDBSQLInsert::ParseValues() {
  // VALUES, then each "," before the next row's "(".
  do {
    ExpectNextToken(token_sets::kOpen, Err::kInsertValuesOpenExpected,
                    "'(' symbol expected, but '%s' found at line %d, column %d");
    rows_.push_back(ParseValueRow());
  } while (GetNextToken() && AtType(TT::tktComma));
}

TSDBSQLInsert::TValueRow TSDBSQLInsert::ParseValueRow() {
  TValueRow values;
  for (;;) {
    if (!GetNextToken()) RaiseEnd(Err::kInsertValuesEnded);
    const TToken start = token_;
    auto value = std::make_unique<TSDBExpression>();
    value->InMemory = in_memory_ || (query_ != nullptr && query_->QueryInMemory());
    value->DatabaseName = query_ != nullptr ? query_->QueryDatabaseName() : std::string();
    value->ParseValue(query_, lexer_);
    GetCurrentToken();
    if (value->IsEmpty())
      SdbRaiseFmt(Err::kInsertValueParse, "Error parsing parameter '%s' at line %d, column %d",
                  {start.Text, start.LineNum, start.ColumnNum});
    values.push_back(std::move(value));
    if (AtEnd()) RaiseEnd(Err::kInsertValuesEnded);
    if (AtType(TT::tktRightParenthesis)) break;
    if (!AtType(TT::tktComma))
      RaiseFound(Err::kInsertValueParse, "Error parsing parameter '%s' at line %d, column %d");
  }
  if (!column_names_.empty() && column_names_.size() != values.size())
    SdbRaiseFmt(Err::kInsertValueCountMismatch,
                "Number of field names doesn't equal to the number of field values: %d <> %d. "
                "Found at line %d, column %d",
                {static_cast<int32_t>(column_names_.size()), static_cast<int32_t>(values.size()),
                 token_.LineNum, token_.ColumnNum});
  return values;
}

void TSDBSQLInsert::ParseSubquery() {
  // A query expression reads its own parentheses: "(SELECT ...) UNION (SELECT ...)" is one.
  if (!AtType(TT::tktLeftParenthesis) && !AtWord(kSelect))
    RaiseFound(Err::kSelectExpected, kSqlTokenExpectedText);
  subquery_ = std::make_unique<TSDBSQLUnion>(lexer_, query_);
}

// --- Execution -------------------------------------------------------------------------------------

TSDBField& TSDBSQLInsert::TargetField(TSDBTable& table, int32_t i) {
  if (!column_names_.empty()) {
    if (i >= static_cast<int32_t>(column_names_.size()))
      DatabaseError(dbtext::kFieldIndexError, &table);
    const std::string& name = column_names_[static_cast<size_t>(i)];
    column_fields_.resize(column_names_.size(), -1);
    int32_t& at = column_fields_[static_cast<size_t>(i)];
    // A table's field names differ even ignoring case: the field found there by its name is
    // the one a search by name would find.
    if (at >= 0 && at < table.FieldCount()) {
      TSDBField& field = table.Fields(at);
      if (SameNameIgnoreCase(field.FieldName(), name)) return field;
    }
    TSDBField& field = table.FieldByName(name);
    at = field.Index();
    return field;
  }
  if (i >= table.FieldCount()) DatabaseError(dbtext::kFieldIndexError, &table);
  return table.Fields(i);
}

TSDBExecuteResult TSDBSQLInsert::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  ISDBQueryContext* query = request.Query;
  const bool memory = in_memory_ || (query != nullptr && query->QueryInMemory());
  RunOnStatementTable(
      statement_table_,
      {.Session = query != nullptr ? query->QuerySessionName() : std::string(),
       .Database = query != nullptr && !memory ? query->QueryDatabaseName() : std::string(),
       .Table = table_name_,
       .InMemory = memory,
       // A row at a time: the MEMORY table stays open for the next row.
       .KeepInMemory = !subquery_ && rows_.size() == 1},
      [&] { return MakeStatementTable(query, table_name_, in_memory_); },
      [&](TSDBTable& table) {
        if (subquery_)
          InsertSelected(query, table);
        else
          InsertValues(table);
      });
  return {};
}

bool TSDBSQLInsert::CanRunAgain(int32_t parameter_values) {
  param_constants_.clear();
  if (subquery_ || rows_.size() != 1 || rows_.front().empty()) return false;
  std::vector<TSDBExprNodeConst*> found;
  // `parameter_values` counts the parameters that hold a value; a NULL one is a constant here
  // too, and stays NULL at every run the kept statement serves (the nullness is part of the
  // shape a run again must match), so it is refilled with the rest but not counted.
  int32_t holding_values = 0;
  for (const std::unique_ptr<TSDBExpression>& value : rows_.front()) {
    TSDBExprNode* root = value->Root.get();
    // Exactly a constant: a node computed from one (a sign, a cast) may have read its value.
    if (root == nullptr || typeid(*root) != typeid(TSDBExprNodeConst) || !root->Operands.empty())
      return false;
    auto* constant = static_cast<TSDBExprNodeConst*>(root);
    if (constant->ParamIndex < 0) continue;
    found.push_back(constant);
    if (!constant->Value.IsNull()) ++holding_values;
  }
  if (holding_values != parameter_values) return false;
  param_constants_ = std::move(found);
  return true;
}

bool TSDBSQLInsert::RefillParameters(const TSDBSQLParams& params) {
  return RefillParamConstants(param_constants_, params);
}

void TSDBSQLInsert::FillValues(TSDBTable& table, TValueRow& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    TSDBField& field = TargetField(table, static_cast<int32_t>(i));
    TSDBExpression& expression = *row[i];
    expression.BindToCursor(*table.Cursor(), nullptr, nullptr);
    const TSDBVariant* value = expression.GetValue(true);
    if (value == nullptr)
      SdbRaiseFmt(
          Err::kInsertValueUndefined, "Parameter Value undefined (FieldName='%s', Type='%s')",
          {column_names_.empty() ? field.FieldName() : column_names_[i],
           std::string(AdvancedFieldTypeName(FieldTypeToAdvancedFieldType(field.DataType())))});
    AssignValueToField(value, field);
  }
}

void TSDBSQLInsert::InsertValues(TSDBTable& table) {
  if (rows_.size() == 1) {
    // One row posts whole or is cancelled: it needs neither batch nor take-back.
    AppendRow(table, [&] { FillValues(table, rows_.front()); });
    rows_affected_ = 1;
    return;
  }
  TSDBLocalCursor& cursor = *table.Cursor();
  TSDBStatementWriteScope write(cursor, cursor, Err::kInsertTableLocked);
  TakeBackOnFailure posted(table, write);
  for (TValueRow& row : rows_) {
    AppendRow(table, [&] { FillValues(table, row); });
    posted.Posted();
    ++rows_affected_;
  }
  write.Commit();
  posted.Keep();
}

void TSDBSQLInsert::InsertSelected(ISDBQueryContext* query, TSDBTable& table) {
  subquery_->Execute({.Query = query});
  TSDBTable& result = *subquery_->GetResultTable();

  // The rows as they stand now, apart from the target: a SELECT of the target table itself
  // must not see the rows this statement adds.
  TSDBTable rows(query != nullptr ? query->QueryOwner() : nullptr);
  rows.SetSessionName(query != nullptr ? query->QuerySessionName() : std::string());
  rows.SetTemporary(true);
  TSDBDatabase* database = query != nullptr ? query->QueryDatabase() : nullptr;
  rows.DisableTempFiles = (query != nullptr && query->QueryInMemory()) ||
                          (database != nullptr && database->DisableTempFiles);
  do {
    rows.SetTableName(MakeRandomName("TmpTableForInsert"));
  } while (rows.Exists());
  WorkingTableGuard delete_rows(rows);
  std::string log;
  if (!rows.ImportTable(result, log))
    SdbRaiseFmt(Err::kInsertCopyFailed, "Cannot copy the rows of INSERT ... SELECT: %s", {log});
  rows.Open();
  rows.First();

  TSDBLocalCursor& cursor = *table.Cursor();
  TSDBStatementWriteScope write(cursor, cursor, Err::kInsertTableLocked);
  TakeBackOnFailure posted(table, write);
  const int32_t columns = rows.FieldCount();
  TSDBVariant value;
  for (; !rows.Eof(); rows.Next()) {
    AppendRow(table, [&] {
      for (int32_t i = 0; i < columns; ++i) {
        TSDBField& field = TargetField(table, i);
        rows.GetFieldValue(value, i, false);
        AssignValueToField(&value, field);
      }
    });
    posted.Posted();
    ++rows_affected_;
  }
  write.Commit();
  posted.Keep();
}

}  // namespace sdb
