// Labels: sqlnodes
// The node base: operator codes and their routines, the base slots, constants, and freeing a
// tree of any depth.
#include "engine/sql/expr/expr_node.h"

#include <gtest/gtest.h>

#include "engine/sql/expr/expr_node_aggregated.h"
#include "engine/sql/expr/expr_node_arithmetic.h"
#include "engine/sql/expr/expr_node_boolean.h"
#include "engine/sql/expr/expr_node_field.h"
#include "engine/sql/expr/operator_codes.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

TEST(OperatorCodesTest, MirrorAndNegateEveryComparison) {
  struct Case {
    Op code, mirrored, negated;
  };
  // Mirroring is for swapped operands and negating for the opposite result: 1 < 2 mirrors to 2 > 1
  // and negates to 1 >= 2. Codes that are no comparison give kNone from both.
  const Case cases[] = {
      {Op::kNone, Op::kNone, Op::kNone},
      {Op::kEqual, Op::kEqual, Op::kNotEqual},
      {Op::kNotEqual, Op::kNotEqual, Op::kEqual},
      {Op::kGreater, Op::kLess, Op::kLessOrEqual},
      {Op::kLess, Op::kGreater, Op::kGreaterOrEqual},
      {Op::kGreaterOrEqual, Op::kLessOrEqual, Op::kLess},
      {Op::kLessOrEqual, Op::kGreaterOrEqual, Op::kGreater},
      {Op::kNot, Op::kNone, Op::kNone},
      {static_cast<Op>(200), Op::kNone, Op::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MirrorComparison(c.code), c.mirrored) << static_cast<int>(c.code);
    EXPECT_EQ(NegateComparison(c.code), c.negated) << static_cast<int>(c.code);
    // Mirroring twice and negating twice give the comparison back.
    if (IsComparisonOperator(c.code)) {
      // The guard has to leave out kNot and 200: both turn into kNone, and no second call could
      // bring them back.
      EXPECT_EQ(MirrorComparison(MirrorComparison(c.code)), c.code);
      EXPECT_EQ(NegateComparison(NegateComparison(c.code)), c.code);
    }
  }
}

TEST(OperatorCodesTest, NamesForMessages) {
  EXPECT_EQ(OperatorName(Op::kConcat), "||");
  EXPECT_EQ(OperatorName(Op::kCountAll), "COUNT(*)");
  EXPECT_EQ(OperatorName(Op::kNotLike), "NOT LIKE");
  EXPECT_EQ(OperatorName(Op::kGreaterOrEqual), ">=");
  // Real operators such as kIn share the fallback with the cast values 19 and 255, so "unknown" in
  // a message does not prove that the code was invalid.
  for (Op unnamed : {Op::kIn, Op::kBetween, Op::kSubstring, Op::kToString, Op::kDav, Op::kNone,
                     static_cast<Op>(19), static_cast<Op>(255)})
    EXPECT_EQ(OperatorName(unnamed), "unknown") << static_cast<int>(unnamed);
}

TEST(ExprNodeTest, DataTypeCombinesOperandsOrRaises) {
  // One FLOAT among the operands makes the result FLOAT, wherever it stands; with only INTEGER and
  // LARGEINT the wider LARGEINT wins.
  TSDBExprNodeArithmetic sum(Op::kAdd, true, false, Int(1), Float(2.5), Large(3));
  EXPECT_EQ(sum.GetDataType(), AT::kFloat);
  TSDBExprNodeArithmetic ints(Op::kAdd, true, false, Int(1), Large(3));
  EXPECT_EQ(ints.GetDataType(), AT::kLargeInt);
  // With no operands there is nothing to derive a type from, so the call raises instead of
  // returning kUnknown.
  TSDBExprNodeArithmetic none(Op::kAdd, true, false);
  EXPECT_EQ(RaisedBy([&] { none.GetDataType(); }).message,
            "Cannot determine expression type - Native error: 30283");
  // A single untyped NULL is enough to raise, even beside a typed INTEGER.
  TSDBExprNodeArithmetic untyped(Op::kAdd, true, false, Int(1), Null());
  EXPECT_EQ(CodeOf([&] { untyped.GetDataType(); }), 30283);
}

TEST(ExprNodeTest, DataSizeSumsOnlyTextSumsConcatenationsAndCasts) {
  // Joined text needs room for both parts: 3 + 4 = 7.
  TSDBExprNodeArithmetic text(Op::kAdd, true, false, Str("abc"), Str("defg"));
  EXPECT_EQ(text.GetDataSize(), 7);
  TSDBExprNodeArithmetic numbers(Op::kAdd, true, false, Int(1), Int(2));
  EXPECT_EQ(numbers.GetDataSize(), 0);
  // The operator counts as well as the operand types: text under a multiplication still gives 0.
  TSDBExprNodeArithmetic product(Op::kMultiply, true, false, Str("ab"), Str("cd"));
  EXPECT_EQ(product.GetDataSize(), 0);
  EXPECT_EQ(product.GetExtraSize(), 0);
}

TEST(ExprNodeTest, ConstantTypeAndSize) {
  EXPECT_EQ(Str("abc")->GetDataType(), AT::kString);
  EXPECT_EQ(Int(1)->GetDataType(), AT::kInteger);
  EXPECT_EQ(Large(1)->GetDataType(), AT::kLargeInt);
  EXPECT_EQ(Float(1)->GetDataType(), AT::kFloat);
  EXPECT_EQ(Wide(u"ab")->GetDataType(), AT::kWideString);
  EXPECT_EQ(Str("abc")->GetDataSize(), 3);
  // In the engine's 8-bit text each Thai character takes one byte, so three characters give 3.
  EXPECT_EQ(Str(Tis("ไทย"))->GetDataSize(), 3);
  EXPECT_EQ(Wide(u"ab")->GetDataSize(), 4);  // bytes without the two-byte terminator
  EXPECT_EQ(Null(BT::kString)->GetDataSize(), 0);
  EXPECT_EQ(Int(12345)->GetDataSize(), 0);
  EXPECT_TRUE(Int(1)->CanEvaluateIn(nullptr, nullptr, nullptr));
}

TEST(ExprNodeTest, BaseWalksReachEveryOperand) {
  // Both operators offer the same field and differ only in group_by, so the opposite answers below
  // come from that flag alone.
  FakeAO grouping;
  grouping.Add("T", "A").group_by = true;
  FakeAO plain;
  plain.Add("T", "A");
  // a + SUM(a): aggregated somewhere below, so only the grouping operator can evaluate it.
  auto sum = std::make_unique<TSDBExprNodeAggregated>(
      Op::kSum, true, false, std::make_unique<TSDBExprNodeField>(nullptr, "", "A"));
  TSDBExprNodeArithmetic node(
      Op::kAdd, true, false, std::make_unique<TSDBExprNodeField>(nullptr, "", "A"), std::move(sum));
  EXPECT_TRUE(node.IsAggregated());
  EXPECT_FALSE(TSDBExprNodeArithmetic(Op::kAdd, true, false, Int(1), Int(2)).IsAggregated());
  EXPECT_TRUE(node.CanEvaluateIn(&grouping, nullptr, nullptr));
  EXPECT_FALSE(node.CanEvaluateIn(&plain, nullptr, nullptr));
  // Without operands nothing can object, so even the operator that does not group is accepted.
  EXPECT_TRUE(
      TSDBExprNodeArithmetic(Op::kAdd, true, false).CanEvaluateIn(&plain, nullptr, nullptr));
  // Binding reaches both fields.
  node.BindToAO(&grouping, nullptr, nullptr);
  EXPECT_EQ(static_cast<TSDBExprNodeField*>(node.Operand(0))->AO, &grouping);
  // This field sits one level down, inside SUM, so binding has to descend through the tree and not
  // stop at direct operands.
  EXPECT_EQ(static_cast<TSDBExprNodeField*>(node.Operand(1)->Operand(0))->AO, &grouping);
}

// A chain far deeper than any parsed expression frees without running out of stack, and a
// wide tree under it frees every node.
TEST(ExprNodeTest, DeepChainFreesWithBoundedStack) {
  // Taken before the inner block, so that the comparison after it sees the tree already destroyed.
  const int64_t before = BytesInUse();
  {
    NodePtr chain = Int(1);
    // Each pass wraps the previous node, giving 100000 levels; a destructor that recursed once per
    // level would need that many nested calls.
    for (int i = 0; i < 100000; ++i)
      chain = std::make_unique<TSDBExprNodeArithmetic>(Op::kNegate, true, false, std::move(chain));
    auto root = std::make_unique<TSDBExprNodeBoolean>(Op::kAnd, true, false);
    root->AddOperand(std::move(chain));
    // These operands sit beside the deep chain, so freeing must handle depth and width in one
    // tree: 1 + 1000 = 1001 operands.
    for (int i = 0; i < 1000; ++i) root->AddOperand(Str("x" + std::to_string(i)));
    EXPECT_EQ(root->OperandCount(), 1001);
  }
  EXPECT_EQ(BytesInUse(), before);
}

}  // namespace
}  // namespace sdb::expr_test
