// TSDBSQLProcessor: runs the SQL text of one query.
//
// Each execution takes the tokens of the whole text with the parameter values of that moment
// (values stay in their tokens; no SQL text is ever built from them; see Tokens below for
// when the text is not cut again), parses every command, and only when
// all parsed runs them in order: a syntax error in any command means none runs.  The rows the
// commands affected are added up; the last command's result cursor is handed back, set before
// its first record, and stays valid (with its result table) until the next execution or the
// processor's end.  SetSQLText only stores the text.
//
// Dispatch on the first word of a command: SELECT or "(" a query expression (TSDBSQLUnion),
// which must use up its command (kEndOfCommandExpected); INSERT, UPDATE, DELETE, TRUNCATE,
// CREATE TABLE, CREATE UNIQUE / INDEX, DROP TABLE / INDEX, ALTER TABLE, RENAME [TABLE], START,
// COMMIT, ROLLBACK the classes registered for them (RegisterStatement), which parse and check
// their own ends.  For two-word starts the second word is read here and the statement starts
// on it (for RENAME on the word after an optional TABLE).
//
// Errors (ESDBException, Err::): kBlankText (no command), kBlankCommand, kCreateObjectExpected /
// kCreateObjectMissing, kDropObjectExpected / kDropObjectMissing, kAlterObjectExpected /
// kAlterObjectMissing, kRenameObjectMissing, kStatementWordExpected (another reserved word),
// kStatementTokenExpected (another token), kEndOfCommandExpected, kStatementNotSupported (a
// statement whose class is not registered); the lexer's, the statements' and their runs'.
// A failed execution keeps what it parsed until the next execution or the processor's end;
// commands that ran are not undone.
//
// Tokens: lexing depends only on the text and on the parameter list's names in their order
// (a ":name" marker finds the first parameter of that name, a "?" the next by position); the
// values only travel in the tokens.  So the processor keeps the tokens of the last text it cut
// without error, as the lexer made them, and the next execution of the same text with the
// same names takes a copy of them with the values of that moment instead of cutting the text
// again; what it parses and runs is exactly what a new lexer would give.  A changed text or
// name list cuts anew (and raises the lexer's errors as ever); a text that could not be cut
// keeps nothing, so its error comes again at every execution.  Parsing, and so every syntax
// error, happens at each execution as before (a kept tree or statement, below, serves only a
// text that parsed and ran without error): the parse reads the values' types and nullness
// and, for some statements, the database.
//
// Kept trees: a text of one query whose tree has the shape a run can refill (a read-only copy
// of one disk table's rows selected by comparisons with constants, in no order or in one an
// index of the table gives: TSDBSQLCursorCommand::KeepTreeFor) keeps its parsed statement and
// operator tree after a run that succeeded.  The next execution with the same text and parameter
// names, and parameters of the same types and nullness (the only things of the values a parse reads
// besides the constants themselves), puts the new values into the tree's parameter constants and
// runs the tree again: the base table is opened and read-locked as at a build, its columns checked
// to be those the tree was built on (else, and when the table cannot be opened, the text is parsed
// and built afresh, so every error is that run's), the index range planned from the new
// values, the last result table emptied and refilled.  From the second execution of a text
// on, a UNION of two joins of two tables each, read as streams, is kept as well (the first
// leaves its tables' components to the pool the window's statements share); a run again
// opens and checks each of its four tables so.  Between runs the tree holds no base table
// open and no lock.  Any other text, a changed shape, or a failed run parses as ever.
//
// Kept statements: a text of one data-changing statement that can run again as parsed
// (TSDBSQLCommand::CanRunAgain: INSERT ... VALUES of constants and parameters, an UPDATE of
// one disk table whose row selection kept its tree) keeps its parsed statement after a run
// that succeeded, under the same conditions as a kept tree (same text, parameter names, types
// and nullness, and the same database, session and switches of the query); the next such
// execution puts the new values into the statement's parameter constants and runs it
// (TSDBSQLCommand::RunAgain), without cutting or parsing the text: the parse would give the
// same statement, and every error of the run is still raised by the run.  A statement that
// finds it cannot serve the run (an UPDATE whose table is gone or has other columns) has done
// nothing, and the text is parsed and run afresh.  The statement holds no table and no lock
// between runs (the table it changes is the statement table's, see TSDBStatementTable); a
// failed run drops it, and the next execution parses as ever.
//
// Working tables: the temporary tables of the last execution's result stay until the next
// execution or the processor's end, as the result does; the next execution takes those of
// the same shape and empties them instead of creating tables (working_table_pool.h), and
// deletes the rest when it ends, failed or not.
//
// Ownership: the processor owns its parameters, lexer and commands and borrows its query.
// One processor serves one query on one thread; the statement registry is process-wide and
// filled at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/ao/working_table_pool.h"
#include "engine/sql/sql_command.h"
#include "engine/sql/sql_params.h"
#include "engine/sql/sql_statement_write.h"

namespace sdb {

class ISDBQueryContext;
class TSDBLocalCursor;

// The statements beside queries, each made by a registered class.
enum class TSDBStatementKind : uint8_t {
  kInsert,
  kUpdate,
  kDelete,
  kTruncate,
  kCreateTable,
  kCreateIndex,
  kDropTable,
  kDropIndex,
  kAlterTable,
  kRenameTable,
  kStartTransaction,
  kCommit,
  kRollback,
};
inline constexpr int kStatementKindCount = 13;

// Makes (and so parses) a statement from the lexer's current token.
using TSDBStatementFactory = std::unique_ptr<TSDBSQLCommand> (*)(TSDBLexer& lexer,
                                                                 ISDBQueryContext* query);

class TSDBSQLProcessor {
 public:
  // Request live is copied from the query (none: off).
  explicit TSDBSQLProcessor(ISDBQueryContext* query);
  virtual ~TSDBSQLProcessor();
  TSDBSQLProcessor(const TSDBSQLProcessor&) = delete;
  TSDBSQLProcessor& operator=(const TSDBSQLProcessor&) = delete;

  void SetSQLText(std::string text) { sql_text_ = std::move(text); }
  const std::string& SQLText() const { return sql_text_; }
  // Filled by the query before each execution.
  TSDBSQLParams& Params() { return params_; }

  // Runs the whole text; the last command's result cursor, or none.
  TSDBLocalCursor* ExecuteAndOpen();
  // The last execution's commands go, and with them its result cursor and every table they
  // held open (a live result is the table itself); its working tables wait for the next
  // execution as they would have.  The query calls it when it closes, so that a prepared but
  // closed query holds no table another session may want to drop, alter or open exclusively.
  // A kept tree or statement (see Kept trees, Kept statements) stays: neither holds a table
  // between runs.
  void CloseResult() {
    if (!kept_ && !kept_statement_) commands_.clear();
  }

  bool RequestLive = false;
  // Whether the last execution's result may not be edited.
  bool ReadOnlyResult() const { return read_only_; }
  // The sum of the affected rows of the last execution's commands.
  int64_t RowsAffected() const { return rows_affected_; }
  // Whether the last execution kept its tree for the next (see Kept trees).
  bool TreeKept() const { return kept_; }
  // Whether the last execution kept its parsed statement for the next (see Kept statements).
  bool StatementKept() const { return kept_statement_; }
  // Whether the last execution ran a kept tree or statement, without cutting or parsing.
  bool RanKept() const { return ran_kept_; }
  // The commands of the last execution (a command that ran before the last is already freed:
  // null).
  int32_t CommandCount() const { return static_cast<int32_t>(commands_.size()); }
  TSDBSQLCommand* Command(int32_t index) const {
    return commands_[static_cast<size_t>(index)].get();
  }

  // This processor's statements keep the table components of their base tables with
  // `other`'s (TSDBWorkingTablePool::ShareComponentsWith): the processors of one owner, run
  // on one thread.
  void ShareTableComponentsWith(TSDBSQLProcessor& other) {
    working_tables_.ShareComponentsWith(other.working_tables_);
  }

  // Parses the lexer's current command into its statement (the dispatch above).
  static std::unique_ptr<TSDBSQLCommand> ParseCommand(TSDBLexer& lexer, ISDBQueryContext* query);
  // The class of a statement kind; null removes it.  Call at start-up.
  static void RegisterStatement(TSDBStatementKind kind, TSDBStatementFactory factory);

 private:
  ISDBQueryContext* query_;
  bool read_only_ = true;
  int64_t rows_affected_ = 0;
  std::string sql_text_;
  TSDBSQLParams params_;
  // Before the commands: their operators hand their tables to it as they go.
  TSDBWorkingTablePool working_tables_;
  // The tables the data-changing commands keep open through a transaction, one per command
  // of the text (by position), from one execution to the next.
  std::vector<std::unique_ptr<TSDBStatementTable>> statement_tables_;
  // A lexer for this execution (see Tokens above).
  std::unique_ptr<TSDBLexer> NewLexer();
  // Whether tokens_ were cut from the current text and parameter names.
  bool TokensFitText() const;

  std::unique_ptr<TSDBLexer> lexer_;
  // The tokens of the last text cut without error (parameter tokens without values), never
  // parsed, and the parameter names they were cut with; shared with the process's store.
  std::shared_ptr<const TSDBLexer> tokens_;
  std::vector<std::string> token_param_names_;
  std::vector<std::unique_ptr<TSDBSQLCommand>> commands_;
  // The last execution kept its lone query's tree (see Kept trees), run with parameters of
  // these types and nullness.
  bool kept_ = false;
  // The last execution kept its lone data-changing statement (see Kept statements), run with
  // parameters of kept_param_shape_'s types and nullness.
  bool kept_statement_ = false;
  bool ran_kept_ = false;
  std::vector<std::pair<TSDBBaseFieldType, bool>> kept_param_shape_;
  // What of the query the tree was built for: its database, session and switches.
  struct TKeptQueryKey {
    std::string DatabaseName, SessionName;
    bool InMemory = false;
    bool NoTempFiles = false;
  };
  // The key of the query as it is now (compared member by member: no text is built per run).
  void ReadKeptQueryKey(TKeptQueryKey& key) const;
  bool SameKeptQueryKey() const;
  TKeptQueryKey kept_query_key_;
  std::vector<std::pair<TSDBBaseFieldType, bool>> ParamShape() const;
  // Whether this execution may run the kept tree: same text, parameter names, types and
  // nullness, and the same database, session and switches of the query.
  bool KeptFits() const;
  // Runs the kept tree; *ran false when it could not serve (then nothing was done).
  TSDBLocalCursor* ExecuteAgain(bool* ran);
  // Runs the kept statement; *ran false when it could not serve (then nothing was done).
  TSDBLocalCursor* RunStatementAgain(bool* ran);
};

// The processor the query component makes; it adds nothing.
class TSDBLocalSQLProcessor : public TSDBSQLProcessor {
 public:
  using TSDBSQLProcessor::TSDBSQLProcessor;
};

}  // namespace sdb
