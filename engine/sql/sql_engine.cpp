#include "engine/sql/sql_engine.h"

#include <memory>

#include "engine/sql/expr/expr_node_subquery.h"
#include "engine/sql/expr/expression.h"
#include "engine/sql/expr/expression_builder.h"
#include "engine/storage/table/expression_interface.h"

namespace sdb {

namespace {

TSDBExpressionBuilder g_expression_builder;

// Subqueries of statements: nodes that run their query expression again from its tokens.
class TSDBSubqueryFactory : public ISDBSubqueryFactory {
 public:
  std::unique_ptr<TSDBExprNode> CreateSubquery(bool one_column, TSDBLexer& lexer,
                                               ISDBQueryContext* query, bool one_row) override {
    return std::make_unique<TSDBExprNodeSubquery>(one_column, one_row, query, lexer);
  }
};

TSDBSubqueryFactory g_subquery_factory;

}  // namespace

void InstallSQLEngine() {
  SetExpressionBuilder(&g_expression_builder);
  SetSubqueryFactory(&g_subquery_factory);
}

void ReleaseSQLEngine() {
  SetSubqueryFactory(nullptr);
  SetExpressionBuilder(nullptr);
}

}  // namespace sdb
