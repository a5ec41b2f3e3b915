// START TRANSACTION, COMMIT [WORK] [FLUSH] and ROLLBACK: the transaction statements, each run
// by the query's database component (TSDBDatabase::StartTransaction, Commit, Rollback).
//
// While the session is in a transaction, INSERT ... SELECT, UPDATE and DELETE take no write
// lock and no batch: their changes belong to the transaction (sql_statement_write.h).
//
// Grammar: START TRANSACTION (kStartTransactionBlank, kStartExpected, kStartTransactionEnded,
// kTransactionWordExpected; what follows is not read); COMMIT and any tokens, FLUSH among them
// asking the commit to flush the file (kCommitBlank, kCommitExpected); ROLLBACK (kRollbackBlank,
// kRollbackExpected; what follows is not read).
//
// Execution errors: the database component's ("Database already in transaction"; a commit or
// rollback outside a transaction Err::kNotInTransaction); a query without a database
// component raises ESDBDatabaseError "Database name missing".
#pragma once

#include <memory>

#include "engine/sql/sql_command.h"

namespace sdb {

class TSDBSQLStartTransaction : public TSDBSQLCommand {
 public:
  TSDBSQLStartTransaction(TSDBLexer& lexer, ISDBQueryContext* query);
  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;
};

class TSDBSQLCommit : public TSDBSQLCommand {
 public:
  TSDBSQLCommit(TSDBLexer& lexer, ISDBQueryContext* query);
  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;
  bool Flush() const { return flush_; }

 private:
  bool flush_ = false;
};

class TSDBSQLRollback : public TSDBSQLCommand {
 public:
  TSDBSQLRollback(TSDBLexer& lexer, ISDBQueryContext* query);
  void Parse() override;
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override;
};

std::unique_ptr<TSDBSQLCommand> MakeStartTransactionStatement(TSDBLexer& lexer,
                                                              ISDBQueryContext* query);
std::unique_ptr<TSDBSQLCommand> MakeCommitStatement(TSDBLexer& lexer, ISDBQueryContext* query);
std::unique_ptr<TSDBSQLCommand> MakeRollbackStatement(TSDBLexer& lexer, ISDBQueryContext* query);

}  // namespace sdb
