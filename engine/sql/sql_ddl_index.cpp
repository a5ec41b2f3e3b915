/*
 * Parses and runs the statements that add an index to a table and remove one from it. Each command
 * reads its whole text in its constructor and keeps only names and flags, so no table is touched
 * until Execute. Execute then gets a table component for the query, opens it, makes the one index
 * change and closes it again. Both report zero affected rows and return an empty result.
 */
#include "engine/sql/sql_ddl_index.h"

#include "engine/access/dataset_base.h"
#include "engine/access/table.h"
#include "engine/sql/sql_statement_write.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

namespace {

using TT = TTokenType;

constexpr const char* kPasswordText =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, "
    "column %d";
// Serves both a token of the wrong type and a reserved word other than INDEX, which differ only in
// their error codes; the ON text below is used the same way.
constexpr const char* kIndexWordText = "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kOnWordText = "'ON' keyword expected, but '%s' found at line %d, column %d";

}  // namespace

// --- CREATE INDEX ----------------------------------------------------------------------------------

TSDBDDLCreateIndex::TSDBDDLCreateIndex(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCommand(lexer, query) {
  Parse();
}

// Starts with UNIQUE or INDEX as the current token, so unlike DROP INDEX it does not advance
// first. After the optional UNIQUE, the next ExpectNextToken steps from INDEX to the index name.
void TSDBDDLCreateIndex::Parse() {
  if (AtEnd()) SdbRaise(Err::kCreateIndexBlank);
  if (AtKeyword("UNIQUE")) {
    unique_ = true;
    ExpectNextToken(token_sets::kReservedWord, Err::kIndexWordExpected, kIndexWordText);
    if (!AtKeyword("INDEX")) RaiseFound(Err::kIndexWordMismatch, kIndexWordText);
  }
  ExpectNextToken(token_sets::kNameOrWord, Err::kIndexNameExpected,
                  "index name expected, but '%s' found at line %d, column %d");
  index_name_ = token_.Text;
  ExpectNextToken(token_sets::kReservedWord, Err::kOnWordExpected, kOnWordText);
  if (!AtKeyword("ON")) RaiseFound(Err::kOnWordMismatch, kOnWordText);
  ExpectNextToken(token_sets::kNameOrWord, Err::kIndexTableExpected, kTableNameExpectedText);
  table_name_ = token_.Text;
  ExpectNextToken(token_sets::kOpen, Err::kIndexColumnsOpenExpected,
                  "'(' symbol expected, but '%s' found at line %d, column %d");
  // Each round starts on the opening parenthesis or a comma and must find a name next, so "()" and
  // "(a,)" both fail with kIndexFieldExpected.
  for (;;) {
    ExpectNextToken(token_sets::kNameOrWord, Err::kIndexFieldExpected, kFieldNameExpectedText);
    // PASSWORD takes the place of a column in the list and adds no entry to fields_; after a comma
    // more columns may follow it.
    if (AtKeyword("PASSWORD")) {
      ExpectNextToken(token_sets::kQuoted, Err::kIndexPasswordExpected, kPasswordText);
      password_ = token_.Text;
      ExpectNextToken(token_sets::kCloseOrComma, Err::kIndexPasswordSeparatorExpected,
                      "')' or ',' symbol expected, but '%s' found at line %d, column %d");
    } else {
      TSDBIndexField field;
      field.ColumnName = token_.Text;
      // Modifiers may come in any order and the last of a pair wins: "DESC ASC" ends ascending.
      // The loop stops with the comma or closing parenthesis still current, which the outer loop
      // needs to decide whether to go on.
      for (;;) {
        ExpectNextToken({}, Err::kNone, nullptr);
        if (AtType(TT::tktRightParenthesis) || AtType(TT::tktComma)) break;
        if (AtKeyword("DESC"))
          field.Descending = true;
        else if (AtKeyword("ASC"))
          field.Descending = false;
        else if (AtKeyword("NOCASE"))
          field.CaseInsensitive = true;
        else if (AtKeyword("CASE"))
          field.CaseInsensitive = false;
      }
      fields_.push_back(std::move(field));
    }
    if (AtType(TT::tktRightParenthesis)) break;
  }
  GetNextToken();
}

TSDBExecuteResult TSDBDDLCreateIndex::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  // The index is described by three name lists: all columns in key order, and the subsets that are
  // descending or case-insensitive. For "(Name DESC NOCASE, Id)" they hold Name and Id, then Name,
  // then Name.
  std::vector<std::string> columns, descending, case_insensitive;
  for (const TSDBIndexField& field : fields_) {
    columns.push_back(field.ColumnName);
    if (field.Descending) descending.push_back(field.ColumnName);
    if (field.CaseInsensitive) case_insensitive.push_back(field.ColumnName);
  }
  TIndexOptions options;
  if (unique_) options.Include(TIndexOption::ixUnique);
  std::unique_ptr<TSDBTable> table = MakeStatementTable(request.Query, table_name_, false);
  table->Open();
  table->AddIndex(index_name_, JoinFieldNames(columns), options, JoinFieldNames(descending),
                  JoinFieldNames(case_insensitive));
  table->Close();
  return {};
}

// --- DROP INDEX ------------------------------------------------------------------------------------

TSDBDDLDropIndex::TSDBDDLDropIndex(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCommand(lexer, query) {
  Parse();
}

// The index is named through its table, as in "DROP INDEX Orders.ByDate", and a missing table
// name, dot or index name each has its own error.
void TSDBDDLDropIndex::Parse() {
  if (!GetNextToken()) RaiseEnd(Err::kDropIndexTableMissing);
  table_name_ = token_.Text;
  if (!GetNextToken()) RaiseEnd(Err::kDropIndexDotMissing);
  if (!AtType(TT::tktDot)) RaiseExpected(Err::kDropIndexDotExpected, ".");
  if (!GetNextToken()) RaiseEnd(Err::kDropIndexNameMissing);
  index_name_ = token_.Text;
  // The end of the text is fine here; the keyword is tested only when another token was read.
  if (GetNextToken() && AtKeyword("PASSWORD")) {
    ExpectNextToken(token_sets::kQuoted, Err::kDropIndexPasswordExpected, kPasswordText);
    password_ = token_.Text;
  }
}

TSDBExecuteResult TSDBDDLDropIndex::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  std::unique_ptr<TSDBTable> table = MakeStatementTable(request.Query, table_name_, false);
  table->Open();
  // Errors from the table component pass to the caller as they are, without the wrapping that DROP
  // TABLE applies.
  table->DeleteIndex(index_name_);
  table->Close();
  return {};
}

std::unique_ptr<TSDBSQLCommand> MakeCreateIndexStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBDDLCreateIndex>(lexer, query);
}
std::unique_ptr<TSDBSQLCommand> MakeDropIndexStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBDDLDropIndex>(lexer, query);
}

}  // namespace sdb
