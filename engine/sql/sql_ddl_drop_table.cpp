// DROP TABLE: its parsing and its execution.

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/sql/ddl_failure.h"
#include "engine/sql/reserved_words.h"
#include "engine/sql/sql_ddl_table.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// --- DROP TABLE ------------------------------------------------------------------------------------

TSDBDDLDropTable::TSDBDDLDropTable(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBDDLTableManipulation(lexer, query) {
  Parse();
}

void TSDBDDLDropTable::Parse() {
  if (!GetNextToken()) SdbRaise(Err::kDropTableBlank, "Blank SQL command");
  // IF EXISTS is checked for syntax but not stored, because Execute treats an absent table the
  // same with or without it.
  if (AtWord(ReservedWordId("IF"))) {
    if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
    if (!AtWord(ReservedWordId("EXISTS"))) RaiseExpected(Err::kDropTableExistsExpected, "EXISTS");
    GetNextToken();
  }
  ParseTableName();
  CheckEnd();
}

void TSDBDDLDropTable::Execute(ISDBQueryContext* query, bool /*open*/, bool /*request_live*/,
                               bool& read_only, const TSDBOuterReferences& /*outer*/) {
  rows_affected_ = 0;
  read_only = true;
  // Declared first so that it is destroyed after the table, which may depend on it.
  std::unique_ptr<TSDBDatabase> external;
  std::unique_ptr<TSDBTable> table = CreateTableComponent(query, false, external);
  // An absent table ends the statement quietly with zero rows affected. Only the deletion itself
  // runs inside Wrapped, so an error from this test is not handled as kDropTableError.
  if (!table->Exists()) return;
  Wrapped(Err::kDropTableError, "Error dropping table: '%s'", [&] { table->DeleteTable(); });
}

std::unique_ptr<TSDBSQLCommand> MakeDropTableStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBDDLDropTable>(lexer, query);
}

}  // namespace sdb
