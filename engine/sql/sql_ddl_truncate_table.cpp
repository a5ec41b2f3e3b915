// TRUNCATE [TABLE]: its parsing and its execution.

#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/table.h"
#include "engine/sql/ddl_failure.h"
#include "engine/sql/reserved_words.h"
#include "engine/sql/sql_statement_write.h"
#include "engine/sql/sql_ddl_table.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using namespace reserved_word;

// --- TRUNCATE [TABLE] ------------------------------------------------------------------------------

TSDBDDLTruncateTable::TSDBDDLTruncateTable(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBDDLTableManipulation(lexer, query) {
  Parse();
}

void TSDBDDLTruncateTable::Parse() {
  if (!GetNextToken()) SdbRaise(Err::kTruncateBlank);
  if (AtWord(kTable)) GetNextToken();
  ParseTableName();
  CheckEnd();
}

TSDBExecuteResult TSDBDDLTruncateTable::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  std::unique_ptr<TSDBDatabase> external;
  std::unique_ptr<TSDBTable> table = CreateTableComponent(request.Query, false, external);
  if (!table->Exists()) return {};
  RaiseAs(Err::kTruncateTableError, "Error truncating table: '%s'", [&] {
    // Emptying a table is no change a ROLLBACK could take back: inside a transaction it is
    // refused rather than done for good.
    table->Open();
    const bool in_transaction = CursorInTransaction(*table->Cursor());
    table->Close();
    if (in_transaction)
      throw ESDBDatabaseError("Cannot perform 'EmptyTable' operation on a database in transaction");
    table->EmptyTable();
  });
  return {};
}

std::unique_ptr<TSDBSQLCommand> MakeTruncateTableStatement(TSDBLexer& lexer,
                                                           ISDBQueryContext* query) {
  return std::make_unique<TSDBDDLTruncateTable>(lexer, query);
}

}  // namespace sdb
