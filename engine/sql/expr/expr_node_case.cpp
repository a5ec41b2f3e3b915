/*
 * Evaluates CASE in both forms: an input compared with each WHEN value, or WHEN conditions tested
 * in turn. The setters hand each part to the operand list, which owns it, and keep a raw pointer
 * by role; WHEN and THEN pair up by position. GetDataType derives one type from the THEN and ELSE
 * parts. GetDataSize replaces parts of another type by casts to it, so it changes the tree that
 * later GetValue calls evaluate.
 */
#include "engine/sql/expr/expr_node_case.h"

#include <algorithm>

#include "engine/sql/expr/expr_node_cast.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"
#include "engine/storage/core/value_conversion.h"

namespace sdb {

void TSDBExprNodeCase::SetInput(std::unique_ptr<TSDBExprNode> node) {
  InputNode = AddOperand(std::move(node));
}

void TSDBExprNodeCase::AddWhen(std::unique_ptr<TSDBExprNode> node) {
  WhenNodes.push_back(AddOperand(std::move(node)));
}

void TSDBExprNodeCase::AddThen(std::unique_ptr<TSDBExprNode> node) {
  ThenNodes.push_back(AddOperand(std::move(node)));
}

void TSDBExprNodeCase::SetElse(std::unique_ptr<TSDBExprNode> node) {
  ElseNode = AddOperand(std::move(node));
}

TSDBVariant& TSDBExprNodeCase::GetValue() {
  Value.Clear();
  // Only complete pairs count: three WHENs with two THENs give two branches.
  const size_t branches = std::min(WhenNodes.size(), ThenNodes.size());
  if (InputNode != nullptr) {
    const TSDBVariant& input = InputNode->GetValue();
    for (size_t i = 0; i < branches; ++i) {
      if (input.Compare(WhenNodes[i]->GetValue(), false, true, false) == kCompareEqual) {
        Value.Assign(ThenNodes[i]->GetValue(), false);
        break;
      }
    }
  } else {
    for (size_t i = 0; i < branches; ++i) {
      const TSDBVariant& condition = WhenNodes[i]->GetValue();
      // NULL is tested first because the typed getter raises on it; a NULL condition just does not
      // select its branch.
      if (!condition.IsNull() && condition.GetAsBoolean()) {
        Value.Assign(ThenNodes[i]->GetValue(), false);
        break;
      }
    }
  }
  if (Value.IsNull() && ElseNode != nullptr) Value.Assign(ElseNode->GetValue(), false);
  return Value;
}

TSDBAdvancedFieldType TSDBExprNodeCase::GetDataType() {
  TSDBAdvancedFieldType type = TSDBAdvancedFieldType::kUnknown;
  bool first = true;
  // The first part's type is taken as it is, so the kUnknown start value is not combined with it.
  auto combine = [&](TSDBExprNode* node) {
    const TSDBAdvancedFieldType t = node->GetDataType();
    type = first ? t : CommonAdvancedType(type, t, false);
    first = false;
  };
  for (TSDBExprNode* node : ThenNodes) combine(node);
  if (ElseNode != nullptr) combine(ElseNode);
  if (type == TSDBAdvancedFieldType::kUnknown) SdbRaise(Err::kCannotDetermineType);
  return type;
}

TSDBExprNode* TSDBExprNodeCase::WrapInCast(TSDBExprNode* node, TSDBAdvancedFieldType type) {
  for (auto& operand : Operands) {
    if (operand.get() != node) continue;
    // The cast takes the node out of its slot and then fills that slot, keeping operand order. The
    // caller must store the returned pointer, or evaluation would bypass the cast.
    auto cast = std::make_unique<TSDBExprNodeCast>(std::move(operand), type, nullptr,
                                                   CaseInsensitive, PartialCompare);
    operand = std::move(cast);
    return operand.get();
  }
  return node;  // not among the operands: cannot happen for parts added through the setters
}

int32_t TSDBExprNodeCase::GetDataSize() {
  const TSDBAdvancedFieldType type = GetDataType();
  auto unify = [&](TSDBExprNode*& node) {
    // Existing casts are left alone, so repeated calls do not stack them.
    if (node->GetDataType() != type && dynamic_cast<TSDBExprNodeCast*>(node) == nullptr)
      node = WrapInCast(node, type);
  };
  for (TSDBExprNode*& node : ThenNodes) unify(node);
  if (ElseNode != nullptr) unify(ElseNode);
  // Measured after wrapping, so a converted part counts with its cast's size.
  int32_t size = 0;
  for (TSDBExprNode* node : ThenNodes) size = std::max(size, node->GetDataSize());
  if (ElseNode != nullptr) size = std::max(size, ElseNode->GetDataSize());
  return size;
}

}  // namespace sdb
