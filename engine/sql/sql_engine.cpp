#include "engine/sql/sql_engine.h"

#include "engine/sql/expr/expression_builder.h"
#include "engine/storage/table/expression_interface.h"

namespace sdb {

namespace {

TSDBExpressionBuilder g_expression_builder;

}  // namespace

void InstallSQLEngine() { SetExpressionBuilder(&g_expression_builder); }

void ReleaseSQLEngine() { SetExpressionBuilder(nullptr); }

}  // namespace sdb
