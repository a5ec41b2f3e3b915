// TSDBSQLInsert: INSERT INTO [MEMORY] table [PASSWORD 'text'] [(columns)] VALUES (values)
// [, (values) ...] or followed by a query expression (a SELECT, or SELECTs joined by UNION,
// EXCEPT, MINUS or INTERSECT).
//
// Grammar (errors by catalogue name; the end of the command where a token is due raises
// kCommandEndedEarly unless named):
//   INSERT INTO (kInsertIntoMissing at the end, kInsertIntoExpected)
//   [MEMORY] table: a name or reserved word (kInsertTableExpected, kInsertMemoryTableExpected);
//     nothing after it: kInsertTableEnded
//   [PASSWORD 'text'] (kInsertPasswordExpected; nothing after it: kInsertPasswordEnded)
//   "(" SELECT ... ")"  a query expression (kInsertSubqueryCloseExpected for the missing ")"),
//                       or
//   "(" columns ")"     names (kInsertFieldNameExpected) separated by "," (kInsertColumnSeparator
//                       Expected); nothing after the ")": kInsertColumnsEnded
//   VALUES "(" values ")" { "," "(" values ")" }  (kInsertValuesOpenExpected; a value that
//                       does not parse kInsertValueParse, the end inside the list
//                       kInsertValuesEnded); with columns the counts of every row must agree
//                       (kInsertValueCountMismatch)
//   or a query expression, in parentheses or not
// Anything after the statement raises kEndOfCommandExpected, as after a query: a statement
// is never taken for less than its text.
//
// Execution.  VALUES: each row a new record of the table (the fields named by the columns,
// else the first fields in table order), each value evaluated and stored (AssignValueToField),
// then posted; a value that evaluates to nothing raises kInsertValueUndefined; any failure
// cancels the record.  SELECT: the query runs first and its rows are copied into a working
// table of TEMP ("TmpTableForInsert" and a number not in use), so that a SELECT of the target
// table sees only the rows that were there before; then every row goes into the table (by the
// columns' names, else by position).  The working table is deleted however the statement ends.
// Rows affected: the rows inserted.
//
// All or nothing.  A statement of more than one row inserts them under the statement's write
// lock and batch (sql_statement_write.h: kInsertTableLocked), inside a transaction without
// either: a row that fails leaves none of the statement's rows in the table.  Where no batch
// holds them (inside a transaction, and on MEMORY and TEMP tables) the rows already posted
// are deleted again before the error passes on.
//
// Ownership: owns its value expressions and subquery; the lexer and query are borrowed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_command.h"

namespace sdb {

class TSDBExprNodeConst;
class TSDBExpression;
class TSDBField;
class TSDBSQLUnion;
class TSDBTable;

class TSDBSQLInsert : public TSDBSQLCommand {
 public:
  // Parses the statement from its INSERT token.
  TSDBSQLInsert(TSDBLexer& lexer, ISDBQueryContext* query);
  ~TSDBSQLInsert() override;

  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;
  // INSERT ... VALUES whose every value is one constant, a literal or a parameter's value:
  // its parse reads no database, and each run binds and reads its values afresh.
  bool CanRunAgain(int32_t parameter_values) override;
  bool RefillParameters(const TSDBSQLParams& params) override;

  const std::string& TableName() const { return table_name_; }
  const std::string& Password() const { return password_; }
  const std::vector<std::string>& ColumnNames() const { return column_names_; }
  // The values of the first row.
  int32_t ValueCount() const {
    return rows_.empty() ? 0 : static_cast<int32_t>(rows_.front().size());
  }
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
  const TSDBSQLUnion* Subquery() const { return subquery_.get(); }

 private:
  using TValueRow = std::vector<std::unique_ptr<TSDBExpression>>;

  void ParseStatement();
  void ParseColumnNames();
  void ParseValues();
  TValueRow ParseValueRow();
  void ParseSubquery();
  // One row's values into the record being inserted.
  void FillValues(TSDBTable& table, TValueRow& row);
  void InsertValues(TSDBTable& table);
  void InsertSelected(ISDBQueryContext* query, TSDBTable& table);
  // The target field of the i-th value or column (ESDBDatabaseError when there is none).
  TSDBField& TargetField(TSDBTable& table, int32_t i);

  std::string table_name_;
  std::string password_;
  std::vector<std::string> column_names_;
  std::vector<TValueRow> rows_;  // VALUES: one list of values per row
  std::unique_ptr<TSDBSQLUnion> subquery_;
  // The values that are parameters' copies, found by CanRunAgain (owned by rows_).
  std::vector<TSDBExprNodeConst*> param_constants_;
  // Where each named column's field stood at the last row (-1: not yet found): a row of a
  // kept statement looks there first instead of comparing the name with every field's.
  std::vector<int32_t> column_fields_;
};

// The factory the statement processor registers for INSERT.
std::unique_ptr<TSDBSQLCommand> MakeInsertStatement(TSDBLexer& lexer, ISDBQueryContext* query);

}  // namespace sdb
