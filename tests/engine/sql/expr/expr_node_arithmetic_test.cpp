// Labels: sqlnodes
// Arithmetic and the numeric functions: typed results, NULL rules, and every way a result
// that has no value in its type raises instead of wrapping or becoming infinite.
#include "engine/sql/expr/expr_node_arithmetic.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "engine/storage/core/arithmetic_error.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// Takes the operands by value and moves them on, so a nested expression can be written in one line
// and handed over to the new node.
template <typename... Nodes>
std::unique_ptr<TSDBExprNodeArithmetic> Arith(Op op, Nodes... operands) {
  return Node<TSDBExprNodeArithmetic>(op, std::move(operands)...);
}
// A difference is written as a sum with a negated operand, so 10 - 4 - 1 is an addition of 10,
// Neg(4) and Neg(1).
NodePtr Neg(NodePtr x) { return Arith(Op::kNegate, std::move(x)); }
// Clear sets the type before the value is stored, so the constant stays a BYTE or a WORD and does
// not become a LARGEINT. The caller has to pass a value that fits the type.
NodePtr Of(BT type, int64_t v) {
  return Const([type, v](TSDBVariant& x) {
    x.Clear(type);
    x.SetAsLargeInt(v);
  });
}
NodePtr Date(int32_t day) {
  return Const([day](TSDBVariant& v) { v.SetAsDateNumber(day); });
}
NodePtr Stamp(int32_t day, int32_t ms) {
  return Const([day, ms](TSDBVariant& v) { v.SetAsTimeStamp({day, ms}); });
}

// The result type follows the operands: two integers divide to an integer truncated toward zero,
// so -7 / 2 is -3 and not -4, while one FLOAT operand makes the result FLOAT and one LARGEINT
// widens the sum.
TEST(ArithmeticNodeTest, OperatorsFollowTheTypedValue) {
  EXPECT_EQ(Eval(*Arith(Op::kDivide, Int(7), Int(2))), "INTEGER 3");
  EXPECT_EQ(Eval(*Arith(Op::kDivide, Int(-7), Int(2))), "INTEGER -3");
  EXPECT_EQ(Eval(*Arith(Op::kDivide, Float(7.0), Int(2))), "FLOAT 3.5");
  EXPECT_EQ(RaisedBy([] { Arith(Op::kDivide, Int(1), Int(0))->GetValue(); }).message,
            "Division error: Division by zero - Native error: 30128");
  EXPECT_EQ(Eval(*Arith(Op::kAdd, Int(1), Int(2), Large(3))), "LARGEINT 6");
  EXPECT_EQ(Eval(*Arith(Op::kAdd, Int(10), Neg(Int(4)), Neg(Int(1)))), "INTEGER 5");  // 10 - 4 - 1
  EXPECT_EQ(Eval(*Arith(Op::kMultiply, Int(6), Float(0.5))), "FLOAT 3");
  EXPECT_EQ(Eval(*Arith(Op::kAdd, Str("ab"), Str("cd"))), "STRING abcd");
  // NULL: on the right it makes the sum NULL, on the left it takes the next value.
  EXPECT_EQ(Eval(*Arith(Op::kAdd, Int(1), Null(BT::kInteger))), "NULL");
  EXPECT_EQ(Eval(*Arith(Op::kAdd, Null(BT::kInteger), Int(1))), "INTEGER 1");
  EXPECT_EQ(Eval(*Arith(Op::kMultiply, Int(2), Null(BT::kInteger))), "NULL");
  EXPECT_EQ(Eval(*Arith(Op::kDivide, Null(BT::kInteger), Int(2))), "NULL");
  EXPECT_EQ(Eval(*Neg(Null(BT::kInteger))), "NULL");
  // DATE - DATE is a DATE of the difference; DATETIME - DATETIME cannot negate.
  auto days = Arith(Op::kAdd, Date(739010), Neg(Date(739000)));
  EXPECT_EQ(days->GetValue().Type(), BT::kDate);
  EXPECT_EQ(days->GetValue().GetAsDateNumber(), 10);
  EXPECT_EQ(RaisedBy([] {
              Arith(Op::kAdd, Stamp(739010, 0), Neg(Stamp(739000, 0)))->GetValue();
            }).message,
            "Cannot invert value with not numeric type 'DATETIME' - Native error: 30123");
  EXPECT_EQ(RaisedBy([] { Arith(static_cast<Op>(20), Int(1))->GetValue(); }).message,
            "Unknown operator: 'unknown' - Native error: 30121");
}

// The limit is that of the result type, with no promotion to a wider one: BYTE 200 + 100 = 300
// exceeds 255, and the absolute value of SHORTINT -128 would be 128, above 127. Negating the
// smallest INTEGER or LARGEINT fails likewise, as its positive counterpart does not exist.
TEST(ArithmeticNodeTest, IntegerResultsOutsideTheirTypeRaise) {
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int64_t kLMax = std::numeric_limits<int64_t>::max();
  const int64_t kLMin = std::numeric_limits<int64_t>::min();
  EXPECT_THROW(Arith(Op::kAdd, Int(kMax), Int(1))->GetValue(), EIntOverflow);
  EXPECT_THROW(Arith(Op::kAdd, Int(kMin), Neg(Int(1)))->GetValue(), EIntOverflow);
  EXPECT_THROW(Arith(Op::kAdd, Large(kLMax), Int(1))->GetValue(), EIntOverflow);
  EXPECT_THROW(Neg(Int(kMin))->GetValue(), EIntOverflow);
  EXPECT_THROW(Neg(Large(kLMin))->GetValue(), EIntOverflow);
  EXPECT_THROW(Arith(Op::kMultiply, Int(65536), Int(65536))->GetValue(), EIntOverflow);
  EXPECT_THROW(Arith(Op::kMultiply, Large(kLMax), Int(2))->GetValue(), EIntOverflow);
  EXPECT_THROW(Arith(Op::kSqr, Int(65536))->GetValue(), EIntOverflow);
  EXPECT_THROW(Arith(Op::kAdd, Of(BT::kByte, 200), Of(BT::kByte, 100))->GetValue(), EIntOverflow);
  EXPECT_THROW(Arith(Op::kDav, Of(BT::kShortInt, -128))->GetValue(), EIntOverflow);
  // Dividing the smallest value by -1 gives 128 here and 2147483648 below, each one past the
  // maximum. Division reports this under code 30128, the one a zero divisor gets, and not as
  // EIntOverflow.
  EXPECT_EQ(CodeOf([] {
              Arith(Op::kDivide, Of(BT::kShortInt, -128), Of(BT::kShortInt, -1))->GetValue();
            }),
            30128);
  EXPECT_EQ(CodeOf([&] { Arith(Op::kDivide, Int(kMin), Int(-1))->GetValue(); }), 30128);
  // Up to the edge the results are exact.
  EXPECT_EQ(Eval(*Arith(Op::kAdd, Int(kMax - 1), Int(1))), "INTEGER 2147483647");
  // One LARGEINT operand widens the addition before it is made, so the sum that raised above as
  // INTEGER now fits.
  EXPECT_EQ(Eval(*Arith(Op::kAdd, Int(kMax), Large(1))), "LARGEINT 2147483648");
  // An unsigned value negates into the next wider signed type, whole range included.
  EXPECT_EQ(Eval(*Neg(Of(BT::kByte, 128))), "SMALLINT -128");
  EXPECT_EQ(Eval(*Neg(Of(BT::kByte, 255))), "SMALLINT -255");
  EXPECT_EQ(Eval(*Neg(Of(BT::kWord, 65535))), "INTEGER -65535");
  EXPECT_EQ(Eval(*Neg(Of(BT::kCardinal, 0))), "LARGEINT 0");
  EXPECT_EQ(Eval(*Neg(Of(BT::kCardinal, 4294967295u))), "LARGEINT -4294967295");
  EXPECT_EQ(Eval(*Arith(Op::kAdd, Of(BT::kByte, 1), Neg(Of(BT::kByte, 255)))), "SMALLINT -254");
  // 46340 is the largest integer whose square fits: 46341 * 46341 = 2147488281 is above
  // 2147483647.
  EXPECT_EQ(Eval(*Arith(Op::kMultiply, Int(46340), Int(46340))), "INTEGER 2147395600");
  // Floating results beyond the type raise too.
  EXPECT_THROW(Arith(Op::kMultiply, Float(1e308), Int(10))->GetValue(), EOverflow);
}

// ROUND sends halves to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. SIGN looks
// at the sign alone, so 1e20 yields INTEGER 1 though the value itself would not fit an INTEGER.
TEST(ArithmeticNodeTest, Functions) {
  struct Case {
    Op op;
    double x;
    const char* result;
  };
  const Case cases[] = {
      {Op::kCeil, 1.2, "INTEGER 2"},    {Op::kCeil, -1.2, "INTEGER -1"},
      {Op::kFloor, -1.2, "INTEGER -2"}, {Op::kFloor, 1.8, "INTEGER 1"},
      {Op::kRound, 2.5, "INTEGER 2"},   {Op::kRound, 3.5, "INTEGER 4"},
      {Op::kRound, -2.5, "INTEGER -2"}, {Op::kRound, 2.4999, "INTEGER 2"},
      {Op::kSign, -3, "INTEGER -1"},    {Op::kSign, 0, "INTEGER 0"},
      {Op::kSign, 1e20, "INTEGER 1"},   {Op::kSqrt, 16, "FLOAT 4"},
      {Op::kExp, 0, "FLOAT 1"},         {Op::kLog, 1, "FLOAT 0"},
      {Op::kCos, 0, "FLOAT 1"},         {Op::kSin, 0, "FLOAT 0"},
      {Op::kAtan, 0, "FLOAT 0"},        {Op::kAcos, 1, "FLOAT 0"},
      {Op::kAsin, 0, "FLOAT 0"},        {Op::kDav, -2.5, "FLOAT 2.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Eval(*Arith(c.op, Float(c.x))), c.result)
        << static_cast<int>(c.op) << "(" << c.x << ")";
  EXPECT_EQ(Eval(*Arith(Op::kPower, Int(2), Int(10))), "FLOAT 1024");
  EXPECT_EQ(Eval(*Arith(Op::kPower, Int(5), Int(0))), "FLOAT 1");
  EXPECT_EQ(Eval(*Arith(Op::kPower, Int(0), Int(3))), "FLOAT 0");
  EXPECT_EQ(Eval(*Arith(Op::kSqr, Int(3))), "INTEGER 9");
  EXPECT_EQ(Eval(*Arith(Op::kSqr, Float(1.5))), "FLOAT 2.25");
  EXPECT_EQ(Eval(*Arith(Op::kDav, Int(-3))), "INTEGER 3");
  EXPECT_EQ(Eval(*Arith(Op::kDav, Of(BT::kSmallInt, 7))), "SMALLINT 7");
  EXPECT_EQ(Eval(*Arith(Op::kDav, Null(BT::kInteger))), "NULL");
  EXPECT_EQ(Eval(*Arith(Op::kSqr, Null(BT::kInteger))), "NULL");
  EXPECT_EQ(Eval(*Arith(Op::kCeil, Int(7))), "INTEGER 7");
  // The absolute value and the square above hand NULL on, whereas the functions from here on need
  // a number and raise 30016.
  EXPECT_EQ(RaisedBy([] { Arith(Op::kSqrt, Null(BT::kInteger))->GetValue(); }).message,
            "Value is Null - Native error: 30016");
  for (Op op : {Op::kCeil, Op::kRand, Op::kPower, Op::kAcos})
    EXPECT_EQ(CodeOf([op] { Arith(op, Null(BT::kFloat), Int(1))->GetValue(); }), 30016);
}

// The exception names the cause: a pole such as LOG(0) or 0 to the power -1 raises EZeroDivide, an
// argument with no real result EInvalidOp, and a result too large EOverflow or, for the functions
// that yield INTEGER, EIntOverflow.
TEST(ArithmeticNodeTest, FunctionsNeverYieldInfinityOrNaN) {
  EXPECT_THROW(Arith(Op::kSqrt, Int(-1))->GetValue(), EInvalidOp);
  EXPECT_THROW(Arith(Op::kLog, Int(0))->GetValue(), EZeroDivide);
  EXPECT_THROW(Arith(Op::kLog, Int(-1))->GetValue(), EInvalidOp);
  EXPECT_THROW(Arith(Op::kExp, Int(1000))->GetValue(), EOverflow);
  EXPECT_THROW(Arith(Op::kPower, Int(0), Int(-1))->GetValue(), EZeroDivide);
  // The exponent 1.0 / 3 is not a whole number, so a negative base has no real power here, even
  // though the cube root of -8 is -2.
  EXPECT_THROW(Arith(Op::kPower, Int(-8), Float(1.0 / 3))->GetValue(), EInvalidOp);
  EXPECT_THROW(Arith(Op::kPower, Int(10), Int(400))->GetValue(), EOverflow);
  EXPECT_THROW(Arith(Op::kAcos, Int(2))->GetValue(), EInvalidOp);
  EXPECT_THROW(Arith(Op::kAsin, Int(-2))->GetValue(), EInvalidOp);
  EXPECT_THROW(Arith(Op::kCeil, Float(3e9))->GetValue(), EIntOverflow);
  EXPECT_THROW(Arith(Op::kFloor, Float(-3e9))->GetValue(), EIntOverflow);
  // The half rounds to the even 2147483648, one above the largest INTEGER.
  EXPECT_THROW(Arith(Op::kRound, Float(2147483647.5))->GetValue(), EIntOverflow);
  EXPECT_THROW(Arith(Op::kRound, Large(int64_t{1} << 40))->GetValue(), EIntOverflow);
  EXPECT_EQ(Eval(*Arith(Op::kRound, Float(-2147483648.0))), "INTEGER -2147483648");
  // Underflow is not an error: a result too small for the type becomes 0.
  EXPECT_EQ(Eval(*Arith(Op::kExp, Int(-1000))), "FLOAT 0");
}

TEST(ArithmeticNodeTest, RandDrawsBelowItsArgument) {
  EXPECT_EQ(Eval(*Arith(Op::kRand, Int(1))), "INTEGER 0");
  auto rand = Arith(Op::kRand, Int(10));
  std::set<int32_t> seen;
  // Each GetValue on the one node draws again. With even draws a given value is missed 1000 times
  // with probability 0.9^1000, about 2e-46, so expecting all ten is not left to luck.
  for (int i = 0; i < 1000; ++i) {
    const int32_t v = rand->GetValue().GetAsInteger();
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 10u);
  // Draws run from 0 to the argument minus 1, so an argument of 0 or less leaves nothing to draw
  // from.
  EXPECT_EQ(RaisedBy([] { Arith(Op::kRand, Int(0))->GetValue(); }).message,
            "Invalid argument 0 for function 'RAND' - Native error: 30125");
  EXPECT_EQ(CodeOf([] { Arith(Op::kRand, Int(-5))->GetValue(); }), 30125);
}

TEST(ArithmeticNodeTest, DataTypes) {
  EXPECT_EQ(Arith(Op::kDav, Float(1))->GetDataType(), AT::kFloat);
  EXPECT_EQ(Arith(Op::kSqr, Int(1))->GetDataType(), AT::kInteger);
  for (Op op : {Op::kCeil, Op::kFloor, Op::kRand, Op::kRound, Op::kSign})
    EXPECT_EQ(Arith(op, Float(1))->GetDataType(), AT::kInteger);
  // These are FLOAT even for an INTEGER operand. Only the type is asked, so POWER needs no second
  // operand here.
  for (Op op : {Op::kAcos, Op::kAsin, Op::kAtan, Op::kCos, Op::kExp, Op::kLog, Op::kPower, Op::kSin,
                Op::kSqrt})
    EXPECT_EQ(Arith(op, Int(1))->GetDataType(), AT::kFloat);
  EXPECT_EQ(Arith(Op::kAdd, Int(1), Float(2))->GetDataType(), AT::kFloat);
  EXPECT_EQ(Arith(Op::kDivide, Int(1), Int(2))->GetDataType(), AT::kInteger);
  // A negation, and so a difference, has the type its value takes.
  EXPECT_EQ(Neg(Of(BT::kByte, 1))->GetDataType(), AT::kSmallInt);
  EXPECT_EQ(Neg(Of(BT::kWord, 1))->GetDataType(), AT::kInteger);
  EXPECT_EQ(Neg(Of(BT::kCardinal, 1))->GetDataType(), AT::kLargeInt);
  EXPECT_EQ(Neg(Of(BT::kShortInt, 1))->GetDataType(), AT::kShortInt);
  // A negated BYTE is a SMALLINT, and BYTE plus SMALLINT is SMALLINT, the type that 1 - 255 = -254
  // takes as a value above.
  EXPECT_EQ(Arith(Op::kAdd, Of(BT::kByte, 1), Neg(Of(BT::kByte, 1)))->GetDataType(), AT::kSmallInt);
  EXPECT_EQ(Arith(Op::kAdd, Of(BT::kCardinal, 1), Neg(Of(BT::kCardinal, 1)))->GetDataType(),
            AT::kLargeInt);
}

}  // namespace
}  // namespace sdb::expr_test
