// DROP TABLE: its parsing and its execution.

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/sql/ddl_failure.h"
#include "engine/sql/reserved_words.h"
#include "engine/sql/sql_ddl_table.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using namespace reserved_word;

// --- DROP TABLE ------------------------------------------------------------------------------------

TSDBDDLDropTable::TSDBDDLDropTable(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBDDLTableManipulation(lexer, query) {
  Parse();
}

void TSDBDDLDropTable::Parse() {
  if (!GetNextToken()) SdbRaise(Err::kDropTableBlank);
  if (AtWord(kIf)) {
    if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
    if (!AtWord(kExists)) RaiseExpected(Err::kDropTableExistsExpected, "EXISTS");
    GetNextToken();
  }
  ParseTableName();
  CheckEnd();
}

TSDBExecuteResult TSDBDDLDropTable::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  std::unique_ptr<TSDBDatabase> external;
  std::unique_ptr<TSDBTable> table = CreateTableComponent(request.Query, false, external);
  if (!table->Exists()) return {};
  RaiseAs(Err::kDropTableError, "Error dropping table: '%s'", [&] { table->DeleteTable(); });
  return {};
}

std::unique_ptr<TSDBSQLCommand> MakeDropTableStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBDDLDropTable>(lexer, query);
}

}  // namespace sdb
