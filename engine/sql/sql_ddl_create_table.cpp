// CREATE TABLE: its parsing and its execution (the grammar it shares is in sql_ddl_table.cpp).

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/sql/ddl_failure.h"
#include "engine/sql/reserved_words.h"
#include "engine/sql/sql_ddl_table.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

using namespace reserved_word;

// --- CREATE TABLE ----------------------------------------------------------------------------------

TSDBDDLCreateTable::TSDBDDLCreateTable(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBDDLTableManipulation(lexer, query) {
  Parse();
}

void TSDBDDLCreateTable::Parse() {
  if (!GetNextToken()) SdbRaise(Err::kCreateTableBlank);
  if (AtWord(kIf)) {
    if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
    if (!AtWord(kNot)) RaiseExpected(Err::kCreateTableNotExpected, "NOT");
    if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
    if (!AtWord(kExists)) RaiseExpected(Err::kCreateTableExistsExpected, "EXISTS");
    if_not_exists_ = true;
    GetNextToken();
  }
  ParseTableName();
  ParseColumnDefinitions();
  CheckEnd();
}

TSDBExecuteResult TSDBDDLCreateTable::Execute(const TSDBExecuteRequest& request) {
  rows_affected_ = 0;
  std::unique_ptr<TSDBDatabase> external;
  std::unique_ptr<TSDBTable> table = CreateTableComponent(request.Query, true, external);
  if (table->Exists()) {
    if (if_not_exists_) return {};
    SdbRaiseFmt(Err::kCreateTableExists, "Cannot create table. Table '%s' already exists",
                {table_name_});
  }
  RaiseAs(Err::kCreateTableError, "Error creating table: '%s'", [&] {
    FillIndexDefs(*table);
    table->CreateTable();
  });
  return {};
}

std::unique_ptr<TSDBSQLCommand> MakeCreateTableStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBDDLCreateTable>(lexer, query);
}

}  // namespace sdb
