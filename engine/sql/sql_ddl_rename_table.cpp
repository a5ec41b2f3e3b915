// RENAME [TABLE]: parsed here, run as ALTER TABLE ... RENAME TO.

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/sql/ddl_failure.h"
#include "engine/sql/sql_ddl_table.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// --- RENAME [TABLE] --------------------------------------------------------------------------------

TSDBDDLRenameTable::TSDBDDLRenameTable(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBDDLAlterTable(lexer, query, true) {
  // The base constructor chosen by the extra bool parses nothing, so this call is the one that
  // reads the statement, with this class's own Parse.
  Parse();
}

void TSDBDDLRenameTable::Parse() {
  // Tested before ParseTableName, which would report the same empty command as kCommandEndedEarly.
  if (AtEnd()) SdbRaise(Err::kRenameTableBlank, "Blank SQL command");
  ParseTableName();
  if (AtEnd()) RaiseEnd(Err::kCommandEndedEarly);
  if (!AtKeyword("TO")) RaiseExpected(Err::kRenameTableToExpected, "TO");
  ExpectNextToken({}, Err::kNone, nullptr);
  // The action and the new name, together with table_name_, are what the inherited ALTER TABLE
  // execution needs.
  action_ = TSDBAlterAction::kRenameTable;
  new_table_ = token_.Text;
  GetNextToken();
}

std::unique_ptr<TSDBSQLCommand> MakeRenameTableStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBDDLRenameTable>(lexer, query);
}

}  // namespace sdb
