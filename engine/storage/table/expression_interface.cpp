/*
 * Keeps the builder in one plain, unlocked pointer: a later SetExpressionBuilder replaces the
 * earlier one, and passing null makes the next ExpressionBuilder call raise.
 */
#include "engine/storage/table/expression_interface.h"

#include "engine/storage/table/abstract_error.h"

namespace sdb {

namespace {
ISDBExpressionBuilder* g_builder = nullptr;
}  // namespace

void SetExpressionBuilder(ISDBExpressionBuilder* builder) { g_builder = builder; }

ISDBExpressionBuilder& ExpressionBuilder() {
  if (g_builder == nullptr) RaiseAbstractError("TSDBExpression builder");
  return *g_builder;
}

}  // namespace sdb
