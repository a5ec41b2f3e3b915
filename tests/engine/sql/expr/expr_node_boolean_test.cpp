// Labels: sqlnodes
// Conditions: three-valued NOT, AND and OR with their short cuts, IN, EXISTS, BETWEEN, LIKE,
// IS [NOT] NULL, and the IS NULL index hooks.
#include "engine/sql/expr/expr_node_boolean.h"

#include <gtest/gtest.h>

#include "engine/sql/expr/expr_node_comparison.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// Takes the operands by value and moves them on, so the new condition owns each node passed in.
// The concrete type comes back instead of a NodePtr, so that tests can set CaseInsensitive or call
// the scan hooks on it.
template <typename... Nodes>
std::unique_ptr<TSDBExprNodeBoolean> Cond(Op op, Nodes... operands) {
  return Node<TSDBExprNodeBoolean>(op, std::move(operands)...);
}
// The negated form is an operator of its own, kNotLike, not a NOT node around a LIKE. The tests
// below therefore check the NULL rule for both spellings.
std::unique_ptr<TSDBExprNodeBoolean> Like(NodePtr text, NodePtr pattern, bool negated = false) {
  auto node = Cond(negated ? Op::kNotLike : Op::kLike, std::move(text), std::move(pattern));
  node->CaseInsensitive = false;  // as the parser makes LIKE
  return node;
}
// A LOGICAL constant; 'N' for NULL.
NodePtr L(char v) { return v == 'N' ? NodePtr(Null(BT::kLogical)) : NodePtr(Bool(v == 'T')); }
// A node that raises 30196 when evaluated: it shows what a short cut does not evaluate.
NodePtr Unevaluated() { return std::make_unique<TSDBExprNodeField>(nullptr, "", "NEVER"); }
NodePtr Date(int32_t day) {
  return Const([day](TSDBVariant& v) { v.SetAsDateNumber(day); });
}

// Runs NOT over the three truth values and AND and OR over all nine pairs, then checks where the
// walk over the operands stops.
TEST(BooleanNodeTest, ThreeValuedLogic) {
  const char* v = "TFN";
  // The std::string gives the loop exactly the letters T, F and N, without the terminator.
  for (char a : std::string(v)) {
    const std::string not_a = Truth(*Cond(Op::kNot, L(a)));
    EXPECT_EQ(not_a, a == 'N' ? "NULL" : a == 'T' ? "false" : "true");
    for (char b : std::string(v)) {
      const std::string and_ab = Truth(*Cond(Op::kAnd, L(a), L(b)));
      const std::string or_ab = Truth(*Cond(Op::kOr, L(a), L(b)));
      // The order of the tests is the rule: false decides an AND even beside a NULL. N AND F is
      // false, N AND T is NULL, and only T AND T is true.
      const std::string expected_and = a == 'F' || b == 'F'   ? "false"
                                       : a == 'N' || b == 'N' ? "NULL"
                                                              : "true";
      // The mirror of AND: true decides first. N OR T is true, N OR F is NULL, and only F OR F is
      // false.
      const std::string expected_or = a == 'T' || b == 'T'   ? "true"
                                      : a == 'N' || b == 'N' ? "NULL"
                                                             : "false";
      EXPECT_EQ(and_ab, expected_and) << a << " AND " << b;
      EXPECT_EQ(or_ab, expected_or) << a << " OR " << b;
    }
  }
  // Any number of operands; the deciding one stops the walk.
  EXPECT_EQ(Truth(*Cond(Op::kAnd, L('T'), L('N'), L('F'), Unevaluated())), "false");
  // The leading NULL does not end the walk, because a later true can still decide the OR. The true
  // does end it, so the third operand is not reached.
  EXPECT_EQ(Truth(*Cond(Op::kOr, L('N'), L('T'), Unevaluated())), "true");
  // The counterpart of the two short cuts: true does not decide an AND, so the walk reaches the
  // field and its error comes out. This shows that the node used above really raises when it is
  // evaluated.
  EXPECT_EQ(CodeOf([] { Cond(Op::kAnd, L('T'), Unevaluated())->GetValue(); }), 30196);
  EXPECT_EQ(RaisedBy([] { Cond(static_cast<Op>(19), L('T'))->GetValue(); }).message,
            "Unknown operator: 'unknown' - Native error: 30116");
}

TEST(BooleanNodeTest, ConditionsOverNullComparisons) {
  // The last flag, true, keeps NULL codes: NULL > 0 is then false, not NULL. That is why the AND
  // below gives false, where a NULL operand beside a true one would give NULL.
  auto cmp = [](Op op, NodePtr l, NodePtr r) {
    return std::make_unique<TSDBExprNodeComparison>(op, false, false, true, std::move(l),
                                                    std::move(r));
  };
  // a = 1 AND x > 0 with x NULL is false; a = 1 OR x > 0 with a = 1 is true.
  EXPECT_EQ(
      Truth(*Cond(Op::kAnd, cmp(Op::kEqual, Int(1), Int(1)), cmp(Op::kGreater, Null(), Int(0)))),
      "false");
  EXPECT_EQ(
      Truth(*Cond(Op::kOr, cmp(Op::kEqual, Int(1), Int(1)), cmp(Op::kGreater, Null(), Int(0)))),
      "true");
  // NOT (x LIKE 'a%') and x NOT LIKE 'a%' with x NULL are NULL.
  EXPECT_EQ(Truth(*Cond(Op::kNot, Like(Null(BT::kString), Str("a%")))), "NULL");
  // LIKE passes a NULL text on as NULL, and the negated operator must not turn that into true.
  EXPECT_EQ(Truth(*Like(Null(BT::kString), Str("a%"), true)), "NULL");
}

TEST(BooleanNodeTest, InBetweenAndNullTests) {
  // A NULL in the list that does not match counts as no match: 2 IN (1, NULL) is false here, where
  // standard SQL would give NULL.
  EXPECT_EQ(Truth(*Cond(Op::kIn, Int(2), Int(1), Null(BT::kInteger))), "false");
  // The match on the second list item ends the search, so the item after it is not evaluated.
  EXPECT_EQ(Truth(*Cond(Op::kIn, Int(2), Int(1), Int(2), Unevaluated())), "true");
  // A NULL on the left is different from a NULL in the list: it makes both IN and NOT IN yield
  // NULL.
  EXPECT_EQ(Truth(*Cond(Op::kIn, Null(BT::kInteger), Int(1))), "NULL");
  EXPECT_EQ(Truth(*Cond(Op::kNotIn, Int(2), Int(1), Int(3))), "true");
  EXPECT_EQ(Truth(*Cond(Op::kNotIn, Null(BT::kInteger), Int(1))), "NULL");
  // IN ignores case for text, unlike the LIKE nodes built above.
  EXPECT_EQ(Truth(*Cond(Op::kIn, Str("ABC"), Str("x"), Str("abc"))), "true");
  // Numbers of different types match by value: FLOAT 2.0 finds INTEGER 2.
  EXPECT_EQ(Truth(*Cond(Op::kIn, Float(2.0), Int(2))), "true");

  // Both bounds belong to the range: 5 lies between 5 and 5, and 9 below still lies between 5 and
  // 9.
  EXPECT_EQ(Truth(*Cond(Op::kBetween, Int(5), Int(5), Int(5))), "true");
  EXPECT_EQ(Truth(*Cond(Op::kBetween, Int(4), Int(5), Int(9))), "false");
  EXPECT_EQ(Truth(*Cond(Op::kBetween, Int(9), Int(5), Int(9))), "true");
  // 3 >= 1 holds, but the NULL upper bound leaves the answer open. NOT BETWEEN keeps that NULL and
  // does not invert it to true.
  EXPECT_EQ(Truth(*Cond(Op::kBetween, Int(3), Int(1), Null(BT::kInteger))), "NULL");
  EXPECT_EQ(Truth(*Cond(Op::kNotBetween, Int(3), Int(1), Null(BT::kInteger))), "NULL");
  EXPECT_EQ(Truth(*Cond(Op::kNotBetween, Int(10), Int(1), Int(9))), "true");
  // Shows that BETWEEN ignores case: by character code 'B' (66) comes before 'a' (97) and would
  // fall outside the range.
  EXPECT_EQ(Truth(*Cond(Op::kBetween, Str("B"), Str("a"), Str("c"))), "true");

  // The NULL tests answer true or false even for a NULL operand, and 0 is a value like any other.
  EXPECT_EQ(Truth(*Cond(Op::kIsNull, Null())), "true");
  EXPECT_EQ(Truth(*Cond(Op::kIsNull, Int(0))), "false");
  EXPECT_EQ(Truth(*Cond(Op::kIsNotNull, Null())), "false");
  EXPECT_EQ(Truth(*Cond(Op::kIsNotNull, Str("x"))), "true");
  EXPECT_EQ(Truth(*Cond(Op::kIsNull, L('N'))), "true");
}

TEST(BooleanNodeTest, Like) {
  EXPECT_EQ(Truth(*Like(Str("abc"), Str("A%"))), "false");  // case-sensitive as parsed
  EXPECT_EQ(Truth(*Like(Str("Abc"), Str("A%"))), "true");
  // The flag is read at evaluation, so changing it on a finished node is enough to make 'abc'
  // match 'A%'.
  auto ignoring = Like(Str("abc"), Str("A%"));
  ignoring->CaseInsensitive = true;
  EXPECT_EQ(Truth(*ignoring), "true");
  EXPECT_EQ(Truth(*Like(Str("abc"), Str("a_c"))), "true");
  EXPECT_EQ(Truth(*Like(Str("abc"), Str("a_c"), true)), "false");
  // Text and pattern may differ in width: here a wide text meets an 8-bit pattern, and in the next
  // check both sides are 8-bit.
  EXPECT_EQ(Truth(*Like(Wide(u"กขค"), Str(Tis("ก%")))), "true");
  EXPECT_EQ(Truth(*Like(Str(Tis("สมชาย")), Str(Tis("%ชาย")))), "true");
  // A number or a date matches in its text form; '%' matches every value that is not NULL.
  EXPECT_EQ(Truth(*Like(Int(123), Str("12%"))), "true");
  EXPECT_EQ(Truth(*Like(Date(739000), Str("%"))), "true");
  EXPECT_EQ(Truth(*Like(Int(5), Str("%"))), "true");
  // A NULL pattern gives NULL just as a NULL text does.
  EXPECT_EQ(Truth(*Like(Str("x"), Null(BT::kString))), "NULL");
  // One side has to be a string. An INTEGER or a DATE against a text pattern is accepted above,
  // but two dates, or two integers under NOT LIKE, raise 30120.
  EXPECT_EQ(RaisedBy([] { Like(Date(739000), Date(739000))->GetValue(); }).message,
            "Not string argument in function 'LIKE' - Native error: 30120");
  EXPECT_EQ(CodeOf([] { Like(Int(1), Int(1), true)->GetValue(); }), 30120);
}

TEST(BooleanNodeTest, SubqueryForms) {
  auto in = std::make_unique<FakeSubquery>(std::vector<int32_t>{1, 2});
  // Kept to read the log after the node has taken the subquery over. It is valid only as long as
  // that node lives, which is why the node is held in a variable here and not built as a
  // temporary.
  FakeSubquery* sub = in.get();
  auto node = Cond(Op::kIn, Int(2), std::move(in));
  EXPECT_EQ(Truth(*node), "true");
  EXPECT_EQ(
      Truth(*Cond(Op::kNotIn, Int(3), std::make_unique<FakeSubquery>(std::vector<int32_t>{1}))),
      "true");
  // EXISTS looks at whether there is a row, not at its value: no rows give false, and the single
  // row 7 gives true.
  EXPECT_EQ(Truth(*Cond(Op::kExists, std::make_unique<FakeSubquery>(std::vector<int32_t>{}))),
            "false");
  EXPECT_EQ(Truth(*Cond(Op::kExists, std::make_unique<FakeSubquery>(std::vector<int32_t>{7}))),
            "true");
  // One entry means that IN handed its left value to the subquery once and left the search to it,
  // without comparing the rows itself.
  EXPECT_EQ(sub->log, (std::vector<std::string>{"in INTEGER 2"}));
  EXPECT_EQ(RaisedBy([] { Cond(Op::kExists, Int(1))->GetValue(); }).message,
            "Subquery expected for operator 'unknown' - Native error: 30122");
}

// Adds nothing to ScanTableTest; the name gives these tests a suite of their own.
class NullTestScanTest : public ScanTableTest {};

TEST_F(NullTestScanTest, IsNullHooks) {
  auto is_null = [this](const char* f) { return Cond(Op::kIsNull, Field(f)); };
  auto not_null = [this](const char* f) { return Cond(Op::kIsNotNull, Field(f)); };
  // A copy of the (A, B) index that only session 7 may use; the third argument of CanUseIndex is
  // the asking session.
  TSDBIndexDef temporary;
  temporary.Assign(index_ab_);
  temporary.Temporary = true;
  temporary.OwnerSessionID = 7;
  EXPECT_TRUE(is_null("A")->CanUseIndex(0, scNone, 0, index_ab_));
  EXPECT_TRUE(not_null("A")->CanUseIndex(0, scNone, 0, index_ab_));
  // B is the second key column, so it cannot start a key. It can follow an equality on A, but not
  // a range on A.
  EXPECT_FALSE(is_null("B")->CanUseIndex(0, scNone, 0, index_ab_));
  EXPECT_TRUE(is_null("B")->CanUseIndex(1, scEqual, -1, index_ab_));
  EXPECT_FALSE(is_null("B")->CanUseIndex(1, scGreater, -1, index_ab_));
  // IS NOT NULL is a range, not a single key value, so it can open a key on A but cannot extend
  // one with B.
  EXPECT_FALSE(not_null("B")->CanUseIndex(1, scEqual, -1, index_ab_));
  EXPECT_FALSE(is_null("A")->CanUseIndex(0, scNone, 3, temporary));
  EXPECT_TRUE(is_null("A")->CanUseIndex(0, scNone, 7, temporary));
  // The operand has to be a field of the table, and of the conditions only the NULL tests are
  // tried here with success: a constant operand or a NOT is refused.
  EXPECT_FALSE(Cond(Op::kIsNull, Int(1))->CanUseIndex(0, scNone, 0, index_ab_));
  EXPECT_FALSE(Cond(Op::kNot, Field("A"))->CanUseIndex(0, scNone, 0, index_ab_));

  TSDBIndexDef descending;
  descending.Assign(index_ab_);
  // Only column A is turned round; B keeps its direction.
  descending.Columns[0].Descending = 255;
  struct Case {
    bool null_test;
    const TSDBIndexDef* index;
    TSDBScanComparison comparison;
  };
  // NULL sorts below every value. The rows that are not NULL therefore lie after the NULL key in
  // an ascending index (scGreater) and before it in a descending one (scLess). IS NULL is an
  // equality in both.
  const Case cases[] = {{true, &index_ab_, scEqual},
                        {true, &descending, scEqual},
                        {false, &index_ab_, scGreater},
                        {false, &descending, scLess}};
  for (const Case& c : cases) {
    auto node = c.null_test ? is_null("A") : not_null("A");
    TSDBScanSearchConditionArray array;
    node->AddScanCondition(array, *c.index, &owner_);
    ASSERT_EQ(array.Count(), 1);
    EXPECT_EQ(array[0].Comparison, c.comparison);
    EXPECT_EQ(array[0].KeyFieldCount, 1);
    EXPECT_EQ(KeyValue(array[0], "A"), "NULL");
    // The range selects exactly the rows the test accepts, so the node is listed as replaced by
    // the scan.
    EXPECT_EQ(array[0].ReplacedNodes, (std::vector<TSDBExprNode*>{node.get()}));
  }
  // b IS NULL after a = 1 adds a NULL key value for b.
  auto a_is_1 =
      std::make_unique<TSDBExprNodeComparison>(Op::kEqual, false, false, true, Field("A"), Int(1));
  TSDBScanSearchConditionArray array;
  a_is_1->AddScanCondition(array, index_ab_, &owner_);
  auto b_null = is_null("B");
  // Extends the condition in place: the key of A stays, B is added behind it, and KeyFieldCount
  // goes from 1 to 2.
  b_null->ExtendScanCondition(array[0], index_ab_, &owner_);
  EXPECT_EQ(array[0].KeyFieldCount, 2);
  EXPECT_EQ(KeyValue(array[0], "A"), "INTEGER 1");
  EXPECT_EQ(KeyValue(array[0], "B"), "NULL");
  EXPECT_EQ(array[0].ReplacedNodes, (std::vector<TSDBExprNode*>{a_is_1.get(), b_null.get()}));

  // This field was never bound to a table, so there is no cursor column for a key to be built on.
  auto unbound = Cond(Op::kIsNull, std::make_unique<TSDBExprNodeField>(nullptr, "", "A"));
  EXPECT_EQ(RaisedBy([&] { unbound->AddScanCondition(array, index_ab_, &owner_); }).message,
            "Pointer is nil - Native error: 20254");
  EXPECT_EQ(
      RaisedBy([&] { is_null("A")->AddScanCondition(array, TSDBIndexDef(), &owner_); }).message,
      "Invalid index for search - Native error: 20255");
}

}  // namespace
}  // namespace sdb::expr_test
