// Labels: sqlnodes
// Aggregates accumulated over the records of a MEMORY table: NULLs skipped, empty groups,
// integer sums in LARGEINT that raise rather than wrap, text MIN and MAX ignoring case.
#include "engine/sql/expr/expr_node_aggregated.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "engine/sql/expr/expr_node_field.h"
#include "engine/storage/core/arithmetic_error.h"
#include "engine/storage/table/record_id.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// The nodes read their field through the same cursor that inserts the rows, so a test fills the
// table with Row first and then calls Over, which walks it from the start.
class AggregateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSDBFieldDefs fields;
    MemoryDatabase::AddField(fields, "V", AT::kInteger);
    MemoryDatabase::AddField(fields, "L", AT::kLargeInt);
    MemoryDatabase::AddField(fields, "C", AT::kCurrency);
    MemoryDatabase::AddField(fields, "S", AT::kString, 5);
    db_.Create("NUMS", fields);
    cursor_ = &db_.Open("NUMS");
  }
  // One row; an empty optional leaves the field NULL.
  void Row(std::optional<int32_t> v, std::optional<int64_t> l = {}, std::optional<double> c = {},
           std::optional<std::string> s = {}) {
    MemoryDatabase::Insert(*cursor_, [&](TSDBLocalCursor& cur) {
      if (v) MemoryDatabase::Set(cur, "V", [&](TSDBVariant& x) { x.SetAsInteger(*v); });
      if (l) MemoryDatabase::Set(cur, "L", [&](TSDBVariant& x) { x.SetAsLargeInt(*l); });
      if (c) MemoryDatabase::Set(cur, "C", [&](TSDBVariant& x) { x.SetAsCurrency(*c); });
      if (s) MemoryDatabase::Set(cur, "S", [&](TSDBVariant& x) { x.SetAsString(*s); });
    });
  }
  // Each call builds a new node that takes over its operand. A null field leaves the operand
  // empty, as COUNT(*) needs, since it counts records and reads no value.
  std::unique_ptr<TSDBExprNodeAggregated> Aggregate(Op code, const char* field) {
    NodePtr operand;
    if (field != nullptr) operand = std::make_unique<TSDBExprNodeField>(cursor_, "", field);
    return std::make_unique<TSDBExprNodeAggregated>(code, true, false, std::move(operand));
  }
  // The aggregate over every record of the table, as the grouping operator drives it.
  std::string Over(TSDBExprNode& node) {
    node.ResetAggregate();
    // First leaves the cursor before the first record, so the grmNext loop sees that record too.
    // On an empty table the loop body does not run and the node keeps its reset state.
    cursor_->First();
    while (cursor_->GetRecord(grmNext) == grrRecord) node.Accumulate();
    return Eval(node);
  }
  std::string Over(Op code, const char* field) { return Over(*Aggregate(code, field)); }

  MemoryDatabase db_;
  TSDBLocalCursor* cursor_ = nullptr;
};

TEST_F(AggregateTest, ThreeFourAndNull) {
  Row(3);
  Row(4);
  Row(std::nullopt);
  // The NULL row enters neither the sum nor the count, so the average below is 7 / 2 = 3.5 and not
  // 7 / 3; only COUNT(*) takes in all three rows.
  EXPECT_EQ(Over(Op::kSum, "V"), "LARGEINT 7");
  EXPECT_EQ(Over(Op::kMin, "V"), "INTEGER 3");
  EXPECT_EQ(Over(Op::kMax, "V"), "INTEGER 4");
  EXPECT_EQ(Over(Op::kCount, "V"), "INTEGER 2");
  EXPECT_EQ(Over(Op::kCountAll, nullptr), "INTEGER 3");
  auto avg = Aggregate(Op::kAvg, "V");
  EXPECT_EQ(Over(*avg), "FLOAT 3.5");
  EXPECT_EQ(Eval(*avg), "FLOAT 3.5");  // reading again changes nothing
  // The group starts afresh after a reset.
  EXPECT_EQ(Over(*avg), "FLOAT 3.5");
}

TEST_F(AggregateTest, NoRowsAndOnlyNull) {
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "no rows" : "one NULL row");
    EXPECT_EQ(Over(Op::kSum, "V"), "NULL");
    EXPECT_EQ(Over(Op::kAvg, "V"), "NULL");
    EXPECT_EQ(Over(Op::kMin, "V"), "NULL");
    EXPECT_EQ(Over(Op::kMax, "V"), "NULL");
    EXPECT_EQ(Over(Op::kCount, "V"), "INTEGER 0");
    EXPECT_EQ(Over(Op::kCountAll, nullptr), pass == 0 ? "INTEGER 0" : "INTEGER 1");
    // Adds the NULL row that the second pass reads; the one added after that pass is not used.
    // Between the passes only COUNT(*) may change, from 0 to 1.
    Row(std::nullopt);
  }
}

// V sums to 2 * 2147483647 + 10 = 4294967304, beyond INTEGER but exact in LARGEINT, and a third of
// it is 1431655768. L overflows at its second row, 9223372036854775807 + 1; AVG raises as well,
// although the mean would fit, because the sum comes first.
TEST_F(AggregateTest, IntegerSumPassesTheIntegerRangeAndLargeIntOverflowRaises) {
  Row(std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::max());
  Row(10, 1);
  Row(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Over(Op::kSum, "V"), "LARGEINT 4294967304");
  EXPECT_EQ(Over(Op::kAvg, "V"), "FLOAT 1431655768");
  EXPECT_THROW(Over(Op::kSum, "L"), EIntOverflow);
  EXPECT_THROW(Over(Op::kAvg, "L"), EIntOverflow);
}

TEST_F(AggregateTest, CurrencySumKeepsItsTypeAndTextMinMaxIgnoreCase) {
  Row(1, {}, 1.25, "b");
  Row(2, {}, 2.5, "A");
  Row(3, {}, std::nullopt, "c");
  Row(4, {}, 0.25, "B");
  auto sum = Aggregate(Op::kSum, "C");
  EXPECT_EQ(sum->GetDataType(), AT::kCurrency);
  // Run for its effect: the node keeps the total, 1.25 + 2.5 + 0.25 with the NULL row skipped, and
  // the lines below read its type and value directly.
  Over(*sum);
  EXPECT_EQ(sum->GetValue().Type(), BT::kCurrency);
  EXPECT_DOUBLE_EQ(sum->GetValue().GetAsCurrency(), 4.0);
  EXPECT_EQ(Over(Op::kMin, "S"), "STRING A");
  EXPECT_EQ(Over(Op::kMax, "S"), "STRING c");  // 'c' above 'B' ignoring case
}

// The types are asked before any row exists, so they come from the operator and the operand's type
// alone. Without an operand SUM has no type to follow and answers kUnknown.
TEST_F(AggregateTest, TypesAndErrors) {
  EXPECT_EQ(Aggregate(Op::kSum, "V")->GetDataType(), AT::kLargeInt);
  EXPECT_EQ(Aggregate(Op::kSum, "L")->GetDataType(), AT::kLargeInt);
  EXPECT_EQ(Aggregate(Op::kAvg, "V")->GetDataType(), AT::kFloat);
  EXPECT_EQ(Aggregate(Op::kMin, "S")->GetDataType(), AT::kString);
  EXPECT_EQ(Aggregate(Op::kMax, "C")->GetDataType(), AT::kCurrency);
  EXPECT_EQ(Aggregate(Op::kCount, "S")->GetDataType(), AT::kInteger);
  EXPECT_EQ(Aggregate(Op::kCountAll, nullptr)->GetDataType(), AT::kInteger);
  EXPECT_EQ(Aggregate(Op::kSum, nullptr)->GetDataType(), AT::kUnknown);
  EXPECT_TRUE(Aggregate(Op::kSum, "V")->IsAggregated());

  // Over calls Accumulate once per record, so the error cases need at least one row.
  Row(1, {}, {}, "x");
  EXPECT_EQ(RaisedBy([&] { Over(Op::kSum, "S"); }).message,
            "Not numeric argument in numeric operator 'SUM' - Native error: 30132");
  EXPECT_EQ(RaisedBy([&] { Over(Op::kAvg, "S"); }).message,
            "Not numeric argument in numeric operator 'AVG' - Native error: 30133");
  EXPECT_EQ(RaisedBy([&] { Over(Op::kUpper, "V"); }).message,
            "Unknown operator: 'UPPER' - Native error: 30134");

  // An aggregate has a value only where groups are formed: an operator without group_by, or none
  // at all, cannot evaluate it.
  FakeAO grouping, projection;
  grouping.group_by = true;
  EXPECT_TRUE(Aggregate(Op::kCountAll, nullptr)->CanEvaluateIn(&grouping, nullptr, nullptr));
  EXPECT_FALSE(Aggregate(Op::kCountAll, nullptr)->CanEvaluateIn(&projection, nullptr, nullptr));
  EXPECT_FALSE(Aggregate(Op::kCountAll, nullptr)->CanEvaluateIn(nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace sdb::expr_test
