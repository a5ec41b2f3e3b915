// TSDBExprNodeCase: CASE in its simple form (CASE x WHEN v THEN r ... [ELSE e] END) and its
// searched form (CASE WHEN condition THEN r ... [ELSE e] END).
//
// The simple form compares x with each WHEN value by the typed comparison ignoring case, NULL
// equal to NULL; the searched form takes the first WHEN condition that is true.  The chosen
// THEN value is shared, not copied.  When the result is still NULL (no branch matched, or the
// matching THEN value is NULL) and there is an ELSE, the ELSE value is the result.
//
// Every part is also an operand, in the order the parser adds them, so the operand list owns
// them and the base walks reach them; the part lists only point into it.
//
// Errors: those of the typed comparison and of reading a condition as a LOGICAL;
// kCannotDetermineType when the branches have no common type.
#pragma once

#include <vector>

#include "engine/sql/expr/expr_node.h"

namespace sdb {

class TSDBExprNodeCase : public TSDBExprNode {
 public:
  using TSDBExprNode::TSDBExprNode;

  // The parser calls these in source order; each takes the node as an operand too.
  void SetInput(std::unique_ptr<TSDBExprNode> node);
  void AddWhen(std::unique_ptr<TSDBExprNode> node);
  void AddThen(std::unique_ptr<TSDBExprNode> node);
  void SetElse(std::unique_ptr<TSDBExprNode> node);

  TSDBVariant& GetValue() override;
  // The THEN types combined in order (CommonAdvancedType), then with the ELSE type.
  TSDBAdvancedFieldType GetDataType() override;
  // Wraps every THEN and ELSE node whose type is not the CASE's type (and that is not a cast
  // already) in a cast to that type, in its list and among the operands, so that all branches
  // deliver one type; then the largest branch size.
  int32_t GetDataSize() override;

  TSDBExprNode* InputNode = nullptr;     // simple form only
  std::vector<TSDBExprNode*> WhenNodes;  // in step with ThenNodes
  std::vector<TSDBExprNode*> ThenNodes;
  TSDBExprNode* ElseNode = nullptr;

 private:
  // Replaces `node` among the operands by a cast of it to `type`; the cast.
  TSDBExprNode* WrapInCast(TSDBExprNode* node, TSDBAdvancedFieldType type);
};

}  // namespace sdb
