// TSDBExprNodeCast: CAST(value AS type [(size)]).
//
// The value is converted to the target's base type.  A text target (CHAR, VARCHAR, their wide
// forms, GUID) is also cut to the size (4096 characters without one).  GetDataSize describes
// the result column: the size written, else a width that holds the operand's text form.
//
// Errors: those of the typed conversion; kCastUnsupportedType when a text result's size cannot
// be derived from the operand's type.
#pragma once

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBExprNodeCast : public TSDBExprNode {
 public:
  static constexpr int32_t kDefaultTextLimit = 4096;

  // `size` (may be null) becomes the second operand.
  TSDBExprNodeCast(std::unique_ptr<TSDBExprNode> operand, TSDBAdvancedFieldType target_type,
                   std::unique_ptr<TSDBExprNode> size = nullptr, bool case_insensitive = true,
                   bool partial_compare = false);

  TSDBVariant& GetValue() override;
  TSDBAdvancedFieldType GetDataType() override { return TargetType; }
  int32_t GetDataSize() override;

  TSDBExprNode* SizeNode = nullptr;  // the size expression, also operand 1 (or none)
  TSDBAdvancedFieldType TargetType = TSDBAdvancedFieldType::kUnknown;

 private:
  bool HasTextTarget() const;
};

}  // namespace sdb
