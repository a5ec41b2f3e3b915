// Labels: sqlnodes
// CASE in both forms: NULL-equal matching ignoring case, the ELSE taken for a NULL branch,
// and branches of mixed types made one type by the result size.
#include "engine/sql/expr/expr_node_case.h"

#include <gtest/gtest.h>

#include "engine/sql/expr/expr_node_cast.h"
#include "engine/sql/expr/expr_node_comparison.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// CASE [input] WHEN w1 THEN t1 ... [ELSE e] END from pairs.
std::unique_ptr<TSDBExprNodeCase> Case(NodePtr input,
                                       std::vector<std::pair<NodePtr, NodePtr>> branches,
                                       NodePtr otherwise = nullptr) {
  auto node = std::make_unique<TSDBExprNodeCase>(true, false);
  if (input) node->SetInput(std::move(input));
  for (auto& [when, then] : branches) {
    node->AddWhen(std::move(when));
    node->AddThen(std::move(then));
  }
  if (otherwise) node->SetElse(std::move(otherwise));
  return node;
}
// One WHEN ... THEN branch.
std::vector<std::pair<NodePtr, NodePtr>> Branches(NodePtr when, NodePtr then) {
  std::vector<std::pair<NodePtr, NodePtr>> list;
  list.emplace_back(std::move(when), std::move(then));
  return list;
}
NodePtr Equal(NodePtr a, NodePtr b) {
  return std::make_unique<TSDBExprNodeComparison>(Op::kEqual, false, false, true, std::move(a),
                                                  std::move(b));
}

TEST(CaseNodeTest, TheFormsAndTheirNullRules) {
  // CASE WHEN 1 = 2 THEN 'a' ELSE 'b' END
  EXPECT_EQ(Eval(*Case(nullptr, Branches(Equal(Int(1), Int(2)), Str("a")), Str("b"))), "STRING b");
  EXPECT_EQ(Eval(*Case(nullptr, Branches(Equal(Int(2), Int(2)), Str("a")), Str("b"))), "STRING a");
  // CASE x WHEN 1 THEN NULL ELSE 5 END with x = 1: the NULL branch gives way to the ELSE.
  EXPECT_EQ(Eval(*Case(Int(1), Branches(Int(1), Null()), Int(5))), "INTEGER 5");
  // CASE NULL WHEN NULL THEN 1 END
  EXPECT_EQ(Eval(*Case(Null(), Branches(Null(), Int(1)))), "INTEGER 1");
  EXPECT_EQ(Eval(*Case(Str("ABC"), Branches(Str("abc"), Int(1)))), "INTEGER 1");
  EXPECT_EQ(Eval(*Case(Int(7), Branches(Int(1), Int(1)))), "NULL");
  // A NULL condition is not true.
  auto unknown = std::make_unique<TSDBExprNodeCase>(true, false);
  unknown->AddWhen(Null(BT::kLogical));
  unknown->AddThen(Str("no"));
  unknown->AddWhen(Bool(true));
  unknown->AddThen(Str("yes"));
  EXPECT_EQ(Eval(*unknown), "STRING yes");
  EXPECT_EQ(unknown->OperandCount(), 4);
}

TEST(CaseNodeTest, TheChosenBranchIsSharedNotCopied) {
  auto node = Case(Int(1), Branches(Int(1), Str("shared")));
  const TSDBVariant& result = node->GetValue();
  EXPECT_EQ(result.Data(), node->ThenNodes[0]->Value.Data());
}

TEST(CaseNodeTest, ResultSizeMakesEveryBranchOneType) {
  auto node = Case(Int(1), Branches(Int(2), Str("abc")), Int(12345));
  EXPECT_EQ(node->GetDataType(), AT::kString);
  EXPECT_EQ(node->GetDataSize(), 11);  // the ELSE, an INTEGER cast to text
  EXPECT_NE(dynamic_cast<TSDBExprNodeCast*>(node->ElseNode), nullptr);
  EXPECT_EQ(node->Operand(3), node->ElseNode);
  EXPECT_EQ(node->OperandCount(), 4);
  EXPECT_EQ(Eval(*node), "STRING 12345");
  // A second call wraps nothing more.
  EXPECT_EQ(node->GetDataSize(), 11);
  EXPECT_EQ(dynamic_cast<TSDBExprNodeCast*>(node->ElseNode->Operand(0)), nullptr);
  EXPECT_EQ(CodeOf([] { Case(nullptr, Branches(Bool(true), Null()))->GetDataType(); }), 30283);
}

}  // namespace
}  // namespace sdb::expr_test
