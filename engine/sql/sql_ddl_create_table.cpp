// CREATE TABLE: its parsing and its execution (the grammar it shares is in sql_ddl_table.cpp).

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/sql/ddl_failure.h"
#include "engine/sql/reserved_words.h"
#include "engine/sql/sql_ddl_table.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// --- CREATE TABLE ----------------------------------------------------------------------------------

TSDBDDLCreateTable::TSDBDDLCreateTable(TSDBLexer& lexer, ISDBQueryContext* query)
    : TSDBDDLTableManipulation(lexer, query) {
  Parse();
}

void TSDBDDLCreateTable::Parse() {
  if (!GetNextToken()) SdbRaise(Err::kCreateTableBlank, "Blank SQL command");
  // Once IF is read, NOT and EXISTS must follow, each with its own error; the flag is set only
  // after all three were seen.
  if (AtWord(ReservedWordId("IF"))) {
    if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
    if (!AtWord(ReservedWordId("NOT"))) RaiseExpected(Err::kCreateTableNotExpected, "NOT");
    if (!GetNextToken()) RaiseEnd(Err::kCommandEndedEarly);
    if (!AtWord(ReservedWordId("EXISTS"))) RaiseExpected(Err::kCreateTableExistsExpected, "EXISTS");
    if_not_exists_ = true;
    GetNextToken();
  }
  ParseTableName();
  ParseColumnDefinitions();
  CheckEnd();
}

void TSDBDDLCreateTable::Execute(ISDBQueryContext* query, bool /*open*/, bool /*request_live*/,
                                 bool& read_only, const TSDBOuterReferences& /*outer*/) {
  rows_affected_ = 0;
  read_only = true;
  // Declared first so that it outlives the table, which may depend on it.
  std::unique_ptr<TSDBDatabase> external;
  std::unique_ptr<TSDBTable> table = CreateTableComponent(query, true, external);
  // Tested outside Wrapped so that kCreateTableExists is raised under its own code and does not
  // pass through the kCreateTableError handling. With IF NOT EXISTS an existing table is left
  // untouched, even if its columns differ from the statement's.
  if (table->Exists()) {
    if (if_not_exists_) return;
    SdbRaiseFmt(Err::kCreateTableExists, "Cannot create table. Table '%s' already exists",
                {table_name_});
  }
  Wrapped(Err::kCreateTableError, "Error creating table: '%s'", [&] {
    // The index definitions must be on the component before CreateTable runs, so that the table is
    // created with them.
    FillIndexDefs(*table);
    table->CreateTable();
  });
}

std::unique_ptr<TSDBSQLCommand> MakeCreateTableStatement(TSDBLexer& lexer, ISDBQueryContext* query) {
  return std::make_unique<TSDBDDLCreateTable>(lexer, query);
}

}  // namespace sdb
