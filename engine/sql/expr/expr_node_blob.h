// TSDBExprNodeBlob: MIMETOBIN('text'), the bytes a MIME Base64 text encodes, as an 8-bit
// string value.
//
// Errors: the typed getter's "Value is Null" for a NULL operand (the literal '' is NULL);
// EStringFormat
// (string_format.h) for text that is not Base64.
#pragma once

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBExprNodeBlob : public TSDBExprNode {
 public:
  using TSDBExprNode::TSDBExprNode;

  TSDBVariant& GetValue() override;
  TSDBAdvancedFieldType GetDataType() override { return TSDBAdvancedFieldType::kString; }
  // The length of the bytes the text decodes to: a result column of the value holds them.
  int32_t GetDataSize() override;
};

}  // namespace sdb
