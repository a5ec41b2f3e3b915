// TSDBSQLUpdate and TSDBSQLDelete: the statements that change or delete the rows of one table
// that a WHERE clause selects.
//
// UPDATE [MEMORY] table [alias] [PASSWORD 'text'] SET column = value [, ...] [WHERE ...]
//   The table: a name or reserved word (kUpdateTableExpected, kUpdateMemoryTableExpected); the
//   password a quoted text (kUpdatePasswordExpected); SET (kUpdateSetExpected).  A column is
//   any token's text; "table.column" names the column when the qualifier is the table's own
//   name (an alias is no qualifier: the "." then raises kUpdateEqualsExpected); "=" follows
//   (kUpdateEqualsExpected); after a value "," or WHERE (kUpdateCommaExpected); the end where
//   a column is due raises kUpdateColumnMissing.  The rows are those of an internal SELECT
//   built as tokens in a lexer of the statement's own: SELECT * FROM [MEMORY] table [alias]
//   and copies of the tokens from WHERE to the end (parameter values travel with their
//   tokens, never as SQL text), so WHERE ... ORDER BY and every SELECT clause after FROM work.
//
// DELETE FROM ...
//   The command's tokens are rewritten in place to SELECT * FROM ... (at the DELETE token's
//   line and column) and parsed as that SELECT: DELETE without FROM raises its kFromExpected.
//
// For both, what the SELECT leaves unread raises kEndOfCommandExpected.
//
// Run again as parsed (the processor's kept statement, CanRunAgain): SET values made only of
// constants, columns and arithmetic, and a row selection whose live tree was kept; the next
// run puts the new parameter values into the values' constants and the tree's, and runs the
// tree again, which reopens and checks the table (else the text is parsed afresh).  Between
// runs the statement holds no table and no lock.
//
// Execution.  The internal SELECT runs with a live result, which must be the table itself
// (GROUP BY, DISTINCT or TOP make a copy: kChangeSourceNotTable).  For the whole statement
// the table object is locked against the process's other threads and, outside a transaction,
// the table's write lock and a batch are held (sql_statement_write.h, kUpdateTableLocked).  The
// rows are fixed before the first change: their bookmarks are collected first, so a change that
// moves a row within the SELECT's index or filter never brings it back (each row changes once).
// UPDATE then edits each row through a second table component: every value is evaluated on the
// row as read, and only then are they assigned (AssignValueToField), so "SET a = b, b = a"
// swaps; the row is posted.  A subquery of a value that reads nothing of the row answers once,
// on the first row, from the table as it was before any change; one that reads the row (by
// the table's name or the statement's alias) answers for each row.  DELETE deletes each row through
// the second component, or, when the SELECT's cursor already knows its complete set of rows (a
// complete record bitmap) outside a transaction and its condition runs no subquery, through the
// result itself until it is empty. A failing row is cancelled, the batch dropped, and the error
// passes on.  Rows affected: the rows changed or deleted.
//
// Between processes.  The selection runs before the statement holds its locks (outside a
// transaction the write lock, inside one the transaction-write lock each row's edit takes and
// keeps to the transaction's end; their waits and tries unchanged), so another process may
// change or delete a selected row in between.  Each row is therefore read again once it is
// locked: a row gone is passed over, and a row whose record differs from what the selection read
// is changed or deleted only when it still satisfies the condition (evaluated on the record as
// read under the lock); a row unchanged keeps the selection's answer.  An edit that finds the
// row changed since its positioning read reads it again.  So a compare-and-set such as
// "update q set n = :new where id = 1 and n = :old" changes the row in one process only.
//
// Ownership: own their internal statements (and UPDATE its lexer and value expressions); the
// statement's lexer and the query are borrowed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ao/working_table_pool.h"
#include "engine/sql/sql_command.h"

namespace sdb {

class TSDBExprNodeConst;
class TSDBExpression;
class TSDBSQLSelect;
class TSDBTable;

class TSDBSQLUpdate : public TSDBSQLCommand {
 public:
  // Parses the statement from its UPDATE token.
  TSDBSQLUpdate(TSDBLexer& lexer, ISDBQueryContext* query);
  ~TSDBSQLUpdate() override;

  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;
  // An UPDATE of one disk table whose values are constants, columns and arithmetic on them
  // and whose row selection kept its tree (TSDBSQLCursorCommand::KeepLiveTree): its parse
  // read no database, and a run again refills the values' parameter constants and runs the
  // selection's kept tree, which opens, checks and locks its table as a build would.
  bool CanRunAgain(int32_t parameter_values) override;
  bool RefillParameters(const TSDBSQLParams& params) override;
  bool RunAgain(const TSDBExecuteRequest& request, const TSDBSQLParams& params,
                TSDBExecuteResult* result) override;

  const std::string& TableName() const { return table_name_; }
  const std::string& Alias() const { return alias_; }
  const std::string& Password() const { return password_; }
  const std::vector<std::string>& ColumnNames() const { return column_names_; }
  // The internal SELECT's own lexer (its one command).
  const TSDBLexer& InternalLexer() const { return *internal_lexer_; }

 private:
  void BuildInternalSelect(const TToken& at);
  // Changes the rows the selection's run just selected (its result `read_only` or not); a
  // kept selection's table closes at the end, whether or not the change succeeded.
  void ChangeSelected(ISDBQueryContext* query, bool read_only);
  void ChangeRows(TSDBTable& source, TSDBTable& target);

  std::string table_name_;
  std::string alias_;
  std::string password_;
  std::vector<std::string> column_names_;
  std::vector<std::unique_ptr<TSDBExpression>> values_;
  // The values' constants that are parameters' copies, found by CanRunAgain (owned by values_).
  std::vector<TSDBExprNodeConst*> param_constants_;
  // The selection's own pool: a kept selection's table component keeps its cursor, fields and
  // buffers between runs (closed, TSDBTable::SuspendForRerun), and a selection built again
  // takes the component back.  Declared before the SELECT, so that it goes after it.
  TSDBWorkingTablePool selection_pool_;
  // Declared before the SELECT that reads it, so that it goes after it.
  std::unique_ptr<TSDBLexer> internal_lexer_;
  std::unique_ptr<TSDBSQLSelect> select_;
};

class TSDBSQLDelete : public TSDBSQLCommand {
 public:
  // Rewrites and parses the statement from its DELETE token.
  TSDBSQLDelete(TSDBLexer& lexer, ISDBQueryContext* query);
  ~TSDBSQLDelete() override;

  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;

  // Whether the last execution deleted through the SELECT's own result (its complete record
  // bitmap) rather than through a second table component.
  bool DeletedThroughResult() const { return through_result_; }

 private:
  void DeleteRows(TSDBTable& source, TSDBTable& target);
  std::unique_ptr<TSDBSQLSelect> select_;
  bool through_result_ = false;
};

// The factories the statement processor registers for UPDATE and DELETE.
std::unique_ptr<TSDBSQLCommand> MakeUpdateStatement(TSDBLexer& lexer, ISDBQueryContext* query);
std::unique_ptr<TSDBSQLCommand> MakeDeleteStatement(TSDBLexer& lexer, ISDBQueryContext* query);

}  // namespace sdb
