// TSDBSQLCursorCommand: the base of the statements with a result set (a SELECT and a query
// expression), with ORDER BY, the read locks of a run, the read-only decision and SELECT ...
// INTO.
//
// Executing one: the operator tree is built (BuildOperatorTree of the subclass); with INTO and
// a tree that is not a bare table, the top operator is told the target; every base table of
// the tree is opened and read-locked (rounds of LockBaseTables, 100 ms apart, up to 900), the
// tree is opened (which fills the result), and the locks are given back whether or not that
// succeeded.  The result may be edited only when a live result was asked for, the tree is a
// bare base table and there is no INTO; the decision is handed out and written into the result
// cursor.  An INTO target that the operators did not write themselves (a bare table, or a
// target that is not IMMEDIATE) is filled by importing the result into a table component of
// that name: in the MEMORY database for INTO MEMORY or an in-memory query, else in the named
// database, else in the query's.
//
// The tree, with its result table and that table's cursor, lives until the next execution or
// the command's end; a run that fails frees it at once, so no working table outlives it.
//
// Errors (ESDBException, Err::): kSelectTableLocked when a base table cannot be opened or not
// all read locks could be had; kSelectUnlockRetry, kSelectUnlock when giving them back fails;
// kSelectIntoCopy when the INTO copy fails (with the import's messages); ORDER BY:
// kOrderByExpected, kOrderByFieldExpected, kOrderByColumnExpected, kOrderByNextExpected,
// kCommandEndedEarly while parsing, kOrderByFieldNumber and kOrderByColumnNotFound when
// applied; those of the tree's operators.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ao/ao.h"
#include "engine/sql/sql_command.h"

namespace sdb {

class TSDBAOTable;
class TSDBExprNodeConst;
class TSDBSQLParams;

// One ORDER BY item.
struct TSDBSortSpecification {
  std::string TableName;   // empty when unqualified
  std::string ColumnName;  // for a sort by position, the digits of the number
  bool Descending = false;
};

// The rounds of read locks a statement tries before it reports its tables locked.
struct TSDBReadLockRounds {
  int32_t Rounds = 900;
  uint32_t SleepMs = 100;  // between two rounds (the engine file system's Sleep)
};

class TSDBSQLCursorCommand : public TSDBSQLCommand {
 public:
  using TSDBSQLCommand::TSDBSQLCommand;
  ~TSDBSQLCursorCommand() override;

  // --- Virtual operations after those of the base --------------------------------------------
  // False when some condition of the statement could not be placed in its tree.
  virtual bool AllConditionsApplied() = 0;
  // The operator tree of the statement, its ORDER BY applied.
  virtual std::unique_ptr<TSDBAO> BuildOperatorTree(ISDBQueryContext* query, bool request_live,
                                                    const TSDBOuterReferences& outer) = 0;

  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;

  // Keeping the tree for the next run of the same text (the processor's choice, made before
  // Execute): the tree Execute builds is kept when it has the one shape a run can refill
  // without building it again (a read-only copy of one base table's rows: a single table of
  // the query's database, its WHERE of comparisons, BETWEEN, IN and LIKE of its columns with
  // constants, no computed column, DISTINCT, TOP, INTO or subquery, and no ORDER BY but one an
  // index of the table itself gives, checked again at every run) and exactly
  // `parameter_constants` constants of the tree hold parameter values (each the value of
  // one parameter token with a value, nothing derived from it).  -1: never kept.
  // With `joined` a second shape is kept as well: a UNION without ALL of two joins that it
  // reads as they come (TSDBAOUnion::StreamsInputs), each join of two base tables of the
  // query's database (not cross, no DISTINCT or window), its ON remainder, conditions and
  // computed columns of node kinds a kept tree takes, or of any kind where they hold no
  // parameter, no outer reference and no subquery (computed columns hold no parameter at
  // all: a column is sized by the value it had).  At every run each table must still have
  // its columns and an index of its own in the join's key order.
  void KeepTreeFor(int32_t parameter_constants, bool joined = false) {
    keep_for_ = parameter_constants;
    keep_joined_ = joined;
  }
  // Keeping a live tree (the row selection of a statement that changes the rows it selects):
  // the tree Execute builds for a live result is kept when it is the base table itself, a
  // disk table of the query's database with no DISTINCT, TOP, INTO, ORDER BY, projection or
  // outer reference, its WHERE of the node kinds a kept tree takes.  Whoever asked counts
  // its parameter constants (KeptParameterCount) against its own.  Between runs the kept
  // tree's table is closed (ReleaseLiveTree): it holds no table and no lock.
  void KeepLiveTree() { keep_live_ = true; }
  int32_t KeptParameterCount() const { return static_cast<int32_t>(param_constants_.size()); }
  // Closes the table of a kept live tree, and with it its open lock and any read lock it
  // still holds, as the tree's end would; nothing for any other tree.
  void ReleaseLiveTree();
  // Whether the last execution succeeded with a kept tree.
  bool TreeKept() const { return tree_ && tree_kept_; }
  // Runs the kept tree again with the values of `params` put into its parameter constants:
  // the last result table is emptied and refilled (a live tree's table is its result), the
  // base table opened, locked and read as Execute does.  False, having done nothing the caller can see and dropped the tree,
  // when there is no kept tree or its table is gone or its columns changed: the caller then
  // parses and executes afresh, so every error is that run's.
  bool ExecuteAgain(const TSDBExecuteRequest& request, const TSDBSQLParams& params,
                    TSDBExecuteResult* result);
  TSDBLocalCursor* GetResultCursor() override;
  TSDBTable* GetResultTable() override;

  // ORDER BY and its sort items; false when the current token is not ORDER.  The
  // token after the clause is left current.
  bool ParseOrderBy();
  // The sort items become `op`'s sort order.
  void ApplySortOrder(TSDBAO& op);
  // The read locks of the tree of the last execution.
  void LockTables();
  void UnlockTables();

  // Process-wide rounds of read locks (the program's are the defaults; tests shorten them).
  static void SetReadLockRounds(TSDBReadLockRounds rounds);
  static TSDBReadLockRounds ReadLockRounds();

  // The pool the operator trees of Execute take their working tables from (borrowed; the
  // processor's, which outlives the command).  None: each table is created and dropped.
  void SetWorkingTablePool(TSDBWorkingTablePool* pool) { pool_ = pool; }

  const std::vector<TSDBSortSpecification>& SortSpecifications() const { return sort_; }
  bool HasSortSpecifications() const { return !sort_.empty(); }
  TSDBAO* OperatorTree() const { return tree_.get(); }
  ISDBQueryContext* QueryContext() const { return query_context_; }
  const std::string& IntoTable() const { return into_table_; }
  const std::string& IntoDatabase() const { return into_database_; }
  bool Immediate() const { return immediate_; }

 protected:
  // The INTO target's copy through a table component.
  void CopyInto(ISDBQueryContext* query);
  // Execute after the tree is built: locks, Open, unlock, the result's read-only flag, INTO.
  TSDBExecuteResult RunTree(const TSDBExecuteRequest& request);
  // The tree goes, and with it whatever was kept of it for another run.
  void DropTree();
  // Whether tree_ may be kept (see KeepTreeFor); fills param_constants_.
  bool TreeCanBeKept(const TSDBExecuteRequest& request);
  // Whether tree_ may be kept as a live tree (see KeepLiveTree); fills param_constants_.
  bool LiveTreeCanBeKept(const TSDBExecuteRequest& request);
  // Whether tree_ may be kept as a union of joins (see KeepTreeFor); fills param_constants_
  // and kept_tables_.
  bool JoinedTreeCanBeKept(const TSDBExecuteRequest& request);
  // Adds the parameter constants under `root` to param_constants_; false at a node kind a
  // kept tree does not take.  With `computed`, a node of another kind is taken when nothing
  // under it is a parameter or an outer reference (it computes the same at every run).
  bool CollectKeptConstants(TSDBExprNode* root, bool computed = false);
  // Runs the kept union of joins again (ExecuteAgain).
  bool ExecuteJoinedAgain(const TSDBExecuteRequest& request, const TSDBSQLParams& params,
                          TSDBExecuteResult* result);

  ISDBQueryContext* query_context_ = nullptr;
  std::string into_database_;
  std::string into_table_;
  bool immediate_ = false;
  std::vector<TSDBSortSpecification> sort_;
  std::unique_ptr<TSDBAO> tree_;
  TSDBWorkingTablePool* pool_ = nullptr;
  int32_t keep_for_ = -1;
  bool tree_kept_ = false;
  bool keep_live_ = false;
  bool keep_joined_ = false;
  // The base tables of a kept union of joins (owned by the tree; empty for any other tree).
  std::vector<TSDBAOTable*> kept_tables_;
  // The kept tree is a live one: the base table itself (see KeepLiveTree).
  bool live_kept_ = false;
  // The kept tree's constants that hold parameter values (owned by its base table's
  // condition).
  std::vector<TSDBExprNodeConst*> param_constants_;
};

}  // namespace sdb
