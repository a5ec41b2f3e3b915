#include "engine/sql/sql_insert.h"

#include <typeinfo>
#include <utility>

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
#include "engine/sql/sql_select.h"
#include "engine/sql/sql_statement_write.h"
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
      subquery_ = std::make_unique<TSDBSQLSelect>(lexer_, query_);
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
  ExpectNextToken(token_sets::kOpen, Err::kInsertValuesOpenExpected,
                  "'(' symbol expected, but '%s' found at line %d, column %d");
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
    values_.push_back(std::move(value));
    if (AtEnd()) RaiseEnd(Err::kInsertValuesEnded);
    if (AtType(TT::tktRightParenthesis)) break;
    if (!AtType(TT::tktComma))
      RaiseFound(Err::kInsertValueParse, "Error parsing parameter '%s' at line %d, column %d");
  }
  if (!column_names_.empty() && column_names_.size() != values_.size())
    SdbRaiseFmt(Err::kInsertValueCountMismatch,
                "Number of field names doesn't equal to the number of field values: %d <> %d. "
                "Found at line %d, column %d",
                {static_cast<int32_t>(column_names_.size()), static_cast<int32_t>(values_.size()),
                 token_.LineNum, token_.ColumnNum});
  GetNextToken();
}

void TSDBSQLInsert::ParseSubquery() {
  const bool in_parentheses = AtType(TT::tktLeftParenthesis);
  if (in_parentheses) GetNextToken();
  subquery_ = std::make_unique<TSDBSQLSelect>(lexer_, query_);
  if (GetCurrentToken() && AtType(TT::tktRightParenthesis)) GetNextToken();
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
       .KeepInMemory = !subquery_},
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
  if (subquery_ || values_.empty()) return false;
  std::vector<TSDBExprNodeConst*> found;
  // `parameter_values` counts the parameters that hold a value; a NULL one is a constant here
  // too, and stays NULL at every run the kept statement serves (the nullness is part of the
  // shape a run again must match), so it is refilled with the rest but not counted.
  int32_t holding_values = 0;
  for (const std::unique_ptr<TSDBExpression>& value : values_) {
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

void TSDBSQLInsert::InsertValues(TSDBTable& table) {
  AppendRow(table, [&] {
    for (size_t i = 0; i < values_.size(); ++i) {
      TSDBField& field = TargetField(table, static_cast<int32_t>(i));
      TSDBExpression& expression = *values_[i];
      expression.BindToCursor(*table.Cursor(), nullptr, nullptr);
      const TSDBVariant* value = expression.GetValue(true);
      if (value == nullptr)
        SdbRaiseFmt(Err::kInsertValueUndefined,
                    "Parameter Value undefined (FieldName='%s', Type='%s')",
                    {column_names_.empty() ? field.FieldName() : column_names_[i],
                     std::string(AdvancedFieldTypeName(
                         FieldTypeToAdvancedFieldType(field.DataType())))});
      AssignValueToField(value, field);
    }
  });
  rows_affected_ = 1;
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
    ++rows_affected_;
  }
  write.Commit();
}

}  // namespace sdb
