#include "engine/sql/sql_engine.h"

#include "engine/sql/expr/expression_builder.h"
#include "engine/sql/sql_ddl_index.h"
#include "engine/sql/sql_ddl_table.h"
#include "engine/sql/sql_insert.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_transaction.h"
#include "engine/sql/sql_update_delete.h"
#include "engine/storage/table/expression_interface.h"

namespace sdb {

namespace {

TSDBExpressionBuilder g_expression_builder;

struct Statement {
  TSDBStatementKind kind;
  TSDBStatementFactory factory;
};

constexpr Statement kStatements[] = {
    {TSDBStatementKind::kInsert, &MakeInsertStatement},
    {TSDBStatementKind::kUpdate, &MakeUpdateStatement},
    {TSDBStatementKind::kDelete, &MakeDeleteStatement},
    {TSDBStatementKind::kTruncate, &MakeTruncateTableStatement},
    {TSDBStatementKind::kCreateTable, &MakeCreateTableStatement},
    {TSDBStatementKind::kCreateIndex, &MakeCreateIndexStatement},
    {TSDBStatementKind::kDropTable, &MakeDropTableStatement},
    {TSDBStatementKind::kDropIndex, &MakeDropIndexStatement},
    {TSDBStatementKind::kAlterTable, &MakeAlterTableStatement},
    {TSDBStatementKind::kRenameTable, &MakeRenameTableStatement},
    {TSDBStatementKind::kStartTransaction, &MakeStartTransactionStatement},
    {TSDBStatementKind::kCommit, &MakeCommitStatement},
    {TSDBStatementKind::kRollback, &MakeRollbackStatement},
};

}  // namespace

void InstallSQLEngine() {
  SetExpressionBuilder(&g_expression_builder);
  for (const Statement& statement : kStatements)
    TSDBSQLProcessor::RegisterStatement(statement.kind, statement.factory);
}

void ReleaseSQLEngine() {
  SetExpressionBuilder(nullptr);
  for (const Statement& statement : kStatements)
    TSDBSQLProcessor::RegisterStatement(statement.kind, nullptr);
}

}  // namespace sdb
