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

  ISDBQueryContext* query_context_ = nullptr;
  std::string into_database_;
  std::string into_table_;
  bool immediate_ = false;
  std::vector<TSDBSortSpecification> sort_;
  std::unique_ptr<TSDBAO> tree_;
  TSDBWorkingTablePool* pool_ = nullptr;
};

}  // namespace sdb
