// Labels: sqlnodes
// CAST: conversion, text cut to its size, and the result column's size.
#include "engine/sql/expr/expr_node_cast.h"

#include <gtest/gtest.h>

#include "engine/sql/expr/expr_node_field.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// The size is itself an expression node, and a null pointer means that the cast names no size. The
// cast takes ownership of both nodes.
std::unique_ptr<TSDBExprNodeCast> Cast(NodePtr value, AT type, NodePtr size = nullptr) {
  return std::make_unique<TSDBExprNodeCast>(std::move(value), type, std::move(size));
}

TEST(CastNodeTest, ConvertsAndCutsTextToItsSize) {
  // The size is an upper limit, not a fixed width: 'abcdef' is cut to three characters, while CHAR
  // with size 10 stays at six without padding.
  EXPECT_EQ(Eval(*Cast(Str("abcdef"), AT::kString, Int(3))), "STRING abc");
  EXPECT_EQ(Eval(*Cast(Str("abcdef"), AT::kChar, Int(10))), "CHAR abcdef");
  // The size counts characters, so 2 keeps two Thai letters in wide text as well as in 8-bit text.
  EXPECT_EQ(Cast(Wide(u"กขคง"), AT::kWideString, Int(2))->GetValue().GetAsWideString(), u"กข");
  EXPECT_EQ(Cast(Str(Tis("กขคง")), AT::kString, Int(2))->GetValue().GetAsString(), Tis("กข"));
  EXPECT_EQ(Eval(*Cast(Str("abc"), AT::kString, Int(0))), "NULL");  // nothing left
  EXPECT_EQ(Eval(*Cast(Str("abc"), AT::kString, Int(-1))), "NULL");
  // Without a size, text is still cut at 4096 characters, so 904 of these 5000 are dropped.
  const std::string long_text(5000, 'x');
  EXPECT_EQ(Cast(Str(long_text), AT::kString)->GetValue().GetAsString(), long_text.substr(0, 4096));
  EXPECT_EQ(Eval(*Cast(Int(42), AT::kString)), "STRING 42");
  EXPECT_EQ(Eval(*Cast(Float(1.5), AT::kString)), "STRING 1.5");
  EXPECT_EQ(Eval(*Cast(Str("12"), AT::kInteger)), "INTEGER 12");
  EXPECT_EQ(Eval(*Cast(Float(2.75), AT::kCurrency)), "CURRENCY 2.75");
  // The node is held in a variable because GetValue returns a reference into it. A NULL keeps no
  // value but does take the target type.
  auto null_cast = Cast(Null(), AT::kInteger);
  const TSDBVariant& null_int = null_cast->GetValue();
  EXPECT_TRUE(null_int.IsNull());
  EXPECT_EQ(null_int.Type(), BT::kInteger);
  EXPECT_EQ(CodeOf([] { Cast(Str("x1"), AT::kInteger)->GetValue(); }), 30051);
}

TEST(CastNodeTest, ResultSizeOfATextCast) {
  struct Case {
    AT operand;
    int32_t size;
  };
  // The integer sizes are the longest text forms: 4 for -128, 11 for -2147483648, 20 for
  // -9223372036854775808, 10 for 4294967295.
  const Case cases[] = {
      {AT::kShortInt, 4},
      {AT::kSmallInt, 6},
      {AT::kInteger, 11},
      {AT::kLargeInt, 20},
      {AT::kByte, 3},
      {AT::kWord, 5},
      {AT::kCardinal, 10},
      {AT::kAutoInc, 11},
      {AT::kAutoIncShortInt, 4},
      {AT::kAutoIncLargeInt, 20},
      {AT::kAutoIncCardinal, 10},
      {AT::kSingle, 26},
      {AT::kFloat, 26},
      {AT::kExtended, 26},
      {AT::kLogical, 5},
      {AT::kCurrency, 21},
      {AT::kDate, 26},
      {AT::kTime, 26},
      {AT::kDateTime, 26},
      {AT::kTimeStamp, 26},
      {AT::kMemo, 4096},
      {AT::kFormattedMemo, 4096},
      {AT::kWideMemo, 4096},
      {AT::kGuid, 38},
      {AT::kString, 17},
      {AT::kBytes, 17},
      {AT::kBlob, 17},
  };
  for (const Case& c : cases) {
    FakeAO op;
    // Every column is declared with size 17, which shows who uses the declared size: STRING, BYTES
    // and BLOB return 17, while the memo types ignore it and return 4096.
    op.Add("T", "X", c.operand, 17);
    auto field = std::make_unique<TSDBExprNodeField>(nullptr, "", "X");
    field->BindToAO(&op, nullptr, nullptr);
    auto cast = Cast(std::move(field), AT::kString);
    EXPECT_EQ(cast->GetDataSize(), c.size) << AdvancedFieldTypeName(c.operand);
    EXPECT_EQ(cast->GetDataType(), AT::kString);
  }
  // A size given in the cast wins over the 11 an INTEGER would get; a cast to a type that is not
  // text reports 0.
  EXPECT_EQ(Cast(Int(1), AT::kString, Int(25))->GetDataSize(), 25);
  EXPECT_EQ(Cast(Int(1), AT::kInteger)->GetDataSize(), 0);
  // An operand whose type code the engine does not know.
  FakeAO op;
  op.Add("T", "X", static_cast<AT>(99), 4);
  auto field = std::make_unique<TSDBExprNodeField>(nullptr, "", "X");
  field->BindToAO(&op, nullptr, nullptr);
  EXPECT_EQ(RaisedBy([&] { Cast(std::move(field), AT::kString)->GetDataSize(); }).message,
            "Unsupported data type 'Unknown' - Native error: 30466");
}

}  // namespace
}  // namespace sdb::expr_test
