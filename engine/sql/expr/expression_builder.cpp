/*
 * Each call makes a fresh TSDBExpression, has it parse or build itself over the cursor, and hands
 * it to the caller, who then owns it. If the parse or build raises, the unique_ptr frees the
 * half-made expression on the way out.
 */
#include "engine/sql/expr/expression_builder.h"

#include "engine/access/local_cursor.h"
#include "engine/sql/expr/expression.h"

namespace sdb {

namespace {

// The cast works on a pointer so that another kind of cursor yields null; the reference form of
// dynamic_cast would throw std::bad_cast instead.
TSDBLocalCursor* LocalCursor(TSDBCursor& cursor) { return dynamic_cast<TSDBLocalCursor*>(&cursor); }

}  // namespace

std::unique_ptr<ISDBExpression> TSDBExpressionBuilder::ParseFilter(TSDBCursor& cursor,
                                                                   std::string_view text,
                                                                   bool case_insensitive,
                                                                   bool partial_compare) {
  auto expression = std::make_unique<TSDBExpression>();
  expression->ParseFilter(LocalCursor(cursor), text, case_insensitive, partial_compare);
  return expression;
}

std::unique_ptr<ISDBExpression> TSDBExpressionBuilder::BuildLocate(
    TSDBCursor& cursor, std::string_view field_names,
    const std::vector<const TSDBVariant*>& key_values, bool case_insensitive, bool partial_key) {
  auto expression = std::make_unique<TSDBExpression>();
  expression->BuildLocate(LocalCursor(cursor), field_names, key_values, case_insensitive,
                          partial_key);
  return expression;
}

std::unique_ptr<ISDBExpression> TSDBExpressionBuilder::BuildFieldComparison(
    TSDBCursor& cursor, std::string_view field_name, int32_t operator_code,
    const TSDBVariant& value) {
  auto expression = std::make_unique<TSDBExpression>();
  // The operator comes in as a plain integer and is cast without a range check.
  expression->BuildFieldComparison(LocalCursor(cursor), field_name,
                                   static_cast<TSDBOperatorCode>(operator_code), value);
  return expression;
}

}  // namespace sdb
