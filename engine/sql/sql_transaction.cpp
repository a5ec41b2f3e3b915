/*
 * Carries out the transaction statements by handing each one to the database component of the
 * query. A statement parses itself in its constructor from the lexer's current token, so an object
 * that exists has passed its grammar. Execute takes the database from the request's query, not
 * from the query given at the parse, and reports no affected rows.
 */
#include "engine/sql/sql_transaction.h"

#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/query_context.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using namespace reserved_word;

namespace {

// A null query and a query without a database end in the same error. DatabaseError must raise, as
// the pointer is dereferenced right after it.
TSDBDatabase& QueryDatabaseOf(ISDBQueryContext* query) {
  TSDBDatabase* database = query != nullptr ? query->QueryDatabase() : nullptr;
  if (database == nullptr) DatabaseError(dbtext::kDatabaseNameMissing);
  return *database;
}

}  // namespace

TSDBSQLStartTransaction::TSDBSQLStartTransaction(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCommand(lexer, query) {
  Parse();
}

void TSDBSQLStartTransaction::Parse() {
  if (AtEnd()) SdbRaise(Err::kStartTransactionBlank);
  if (!AtWord(kStart)) RaiseExpected(Err::kStartExpected, "START");
  // A command that ends after START gets its own error, apart from the one for a wrong second
  // word.
  if (!GetNextToken()) RaiseEnd(Err::kStartTransactionEnded);
  if (!AtWord(kTransaction)) RaiseExpected(Err::kTransactionWordExpected, "TRANSACTION");
}

TSDBExecuteResult TSDBSQLStartTransaction::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  QueryDatabaseOf(request.Query).StartTransaction();
  return {};
}

TSDBSQLCommit::TSDBSQLCommit(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCommand(lexer, query) {
  Parse();
}

void TSDBSQLCommit::Parse() {
  if (AtEnd()) SdbRaise(Err::kCommitBlank);
  if (!AtWord(kCommit)) RaiseExpected(Err::kCommitExpected, "COMMIT");
  // Reads to the end of the command and passes over other words: in COMMIT WORK FLUSH, WORK
  // changes nothing and FLUSH sets flush_, which Execute hands on.
  while (GetNextToken())
    if (AtWord(kFlush)) flush_ = true;
}

TSDBExecuteResult TSDBSQLCommit::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  QueryDatabaseOf(request.Query).Commit(flush_);
  return {};
}

TSDBSQLRollback::TSDBSQLRollback(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBSQLCommand(lexer, query) {
  Parse();
}

void TSDBSQLRollback::Parse() {
  if (AtEnd()) SdbRaise(Err::kRollbackBlank);
  if (!AtWord(kRollback)) RaiseExpected(Err::kRollbackExpected, "ROLLBACK");
}

TSDBExecuteResult TSDBSQLRollback::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  QueryDatabaseOf(request.Query).Rollback();
  return {};
}

std::unique_ptr<TSDBSQLCommand> MakeStartTransactionStatement(TSDBLexer& lexer,
                                                              ISDBQueryContext* query) {
  return std::make_unique<TSDBSQLStartTransaction>(lexer, query);
}
std::unique_ptr<TSDBSQLCommand> MakeCommitStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBSQLCommit>(lexer, query);
}
std::unique_ptr<TSDBSQLCommand> MakeRollbackStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBSQLRollback>(lexer, query);
}

}  // namespace sdb
