// TRUNCATE [TABLE]: its parsing and its execution.

#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/table.h"
#include "engine/sql/ddl_failure.h"
#include "engine/sql/reserved_words.h"
#include "engine/sql/sql_change_support.h"
#include "engine/sql/sql_ddl_table.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// --- TRUNCATE [TABLE] ------------------------------------------------------------------------------

TSDBDDLTruncateTable::TSDBDDLTruncateTable(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBDDLTableManipulation(lexer, query) {
  Parse();
}

void TSDBDDLTruncateTable::Parse() {
  if (!GetNextToken()) SdbRaise(Err::kTruncateBlank, "Blank SQL command");
  if (AtWord(ReservedWordId("TABLE"))) GetNextToken();
  ParseTableName();
  CheckEnd();
}

void TSDBDDLTruncateTable::Execute(ISDBQueryContext* query, bool /*open*/, bool /*request_live*/,
                                   bool& read_only, const TSDBOuterReferences& /*outer*/) {
  rows_affected_ = 0;
  read_only = true;
  std::unique_ptr<TSDBDatabase> external;
  std::unique_ptr<TSDBTable> table = CreateTableComponent(query, false, external);
  if (!table->Exists()) return;
  Wrapped(Err::kTruncateTableError, "Error truncating table: '%s'", [&] {
    // Emptying a table is no change a ROLLBACK could take back: inside a transaction it is
    // refused rather than done for good.
    table->Open();
    const bool in_transaction = CursorInTransaction(*table->Cursor());
    table->Close();
    if (in_transaction)
      throw ESDBDatabaseError("Cannot perform 'EmptyTable' operation on a database in transaction");
    table->EmptyTable();
  });
}

std::unique_ptr<TSDBSQLCommand> MakeTruncateTableStatement(TSDBLexer& lexer,
                                                           ISDBQueryContext* query) {
  return std::make_unique<TSDBDDLTruncateTable>(lexer, query);
}

}  // namespace sdb
