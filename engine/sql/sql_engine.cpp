/*
 * Plugs the SQL side into the layers that know it just by interface: an expression builder, a
 * subquery factory and a table of statement factories. Installing hands all three over, and
 * releasing puts null in their place. Both walk the same table, so a kind added there is
 * registered and removed without further change.
 */
#include "engine/sql/sql_engine.h"

#include <memory>

#include "engine/sql/expr/expression.h"
#include "engine/sql/expr/expression_builder.h"
#include "engine/sql/expr_node_subquery.h"
#include "engine/sql/sql_ddl_index.h"
#include "engine/sql/sql_ddl_table.h"
#include "engine/sql/sql_insert.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_transaction.h"
#include "engine/sql/sql_update_delete.h"
#include "engine/storage/table/expression_interface.h"

namespace sdb {

namespace {

// Handed over by address, so it has static storage and outlives the span between InstallSQLEngine
// and ReleaseSQLEngine.
TSDBExpressionBuilder g_expression_builder;

// Subqueries of statements: nodes that run their query expression again from its tokens.
class TSDBSubqueryFactory : public ISDBSubqueryFactory {
 public:
  std::unique_ptr<TSDBExprNode> CreateSubquery(bool one_column, TSDBLexer& lexer,
                                               ISDBQueryContext* query, bool one_row) override {
    // The order differs from the parameters above: one_row moves up beside one_column. Both are
    // bool, so swapping them would still compile.
    return std::make_unique<TSDBExprNodeSubquery>(one_column, one_row, query, lexer);
  }
};

TSDBSubqueryFactory g_subquery_factory;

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
  SetSubqueryFactory(&g_subquery_factory);
  for (const Statement& statement : kStatements)
    TSDBSQLProcessor::RegisterStatement(statement.kind, statement.factory);
}

// Registers null for the same kinds that were installed, so a statement can be made again only
// after another InstallSQLEngine.
void ReleaseSQLEngine() {
  SetSubqueryFactory(nullptr);
  SetExpressionBuilder(nullptr);
  for (const Statement& statement : kStatements)
    TSDBSQLProcessor::RegisterStatement(statement.kind, nullptr);
}

}  // namespace sdb
