// TSDBExpressionBuilder: the SQL side's ISDBExpressionBuilder (expression_interface.h), through
// which a local cursor has its filters and locate conditions made: each is a TSDBExpression
// parsed or built over the cursor's fields.  InstallSQLEngine (sql_engine.h) installs one.
//
// Errors: those of TSDBExpression's ParseFilter, BuildLocate and BuildFieldComparison.  A
// cursor that is not a local cursor leaves the field references unbound (they raise when read).
// Stateless: one builder serves every cursor and thread.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/storage/table/expression_interface.h"

namespace sdb {

class TSDBExpressionBuilder : public ISDBExpressionBuilder {
 public:
  std::unique_ptr<ISDBExpression> ParseFilter(TSDBCursor& cursor, std::string_view text,
                                              bool case_insensitive, bool partial_compare) override;
  std::unique_ptr<ISDBExpression> BuildLocate(TSDBCursor& cursor, std::string_view field_names,
                                              const std::vector<const TSDBVariant*>& key_values,
                                              bool case_insensitive, bool partial_key) override;
  // An operator code outside 1 to 6 raises Err::kUnknownComparisonOperator when evaluated.
  std::unique_ptr<ISDBExpression> BuildFieldComparison(TSDBCursor& cursor,
                                                       std::string_view field_name,
                                                       int32_t operator_code,
                                                       const TSDBVariant& value) override;
};

}  // namespace sdb
