// Labels: sqlexpr
// TSDBExpression as a whole: evaluation and the NULL rules of conditions, inspection, the
// locate builders, and moving conditions: into index scan conditions (an index on (A, B)),
// out of the expression and back while a scan runs, into the operators of a join tree and into
// the key lists of a join.
#include "engine/sql/expr/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

std::unique_ptr<TSDBExpression> WithRoot(NodePtr root) {
  return TSDBExpression::CreateWithRoot(std::move(root));
}

TEST(ExpressionTest, ConditionsReadNullAsFalse) {
  TSDBExpression empty;
  EXPECT_EQ(empty.GetValue(true), nullptr);
  EXPECT_EQ(RaisedBy([&] { empty.GetAsBoolean(); }).message, "Value is Null - Native error: 30110");
  EXPECT_EQ(empty.GetDataType(), AT::kUnknown);
  EXPECT_EQ(empty.GetDataSize(), 0);
  EXPECT_FALSE(empty.IsAggregated());

  // Keeping NULL leaves it; reading a condition writes false into the node, in its type.
  auto integer = WithRoot(Null(BT::kInteger));
  EXPECT_TRUE(integer->GetValue(true)->IsNull());
  TSDBVariant* value = integer->GetValue(false);
  EXPECT_EQ(Show(*value), "INTEGER 0");
  EXPECT_EQ(Show(integer->Root->Value), "INTEGER 0");
  auto logical = WithRoot(Null(BT::kLogical));
  EXPECT_FALSE(logical->GetAsBoolean());
  EXPECT_EQ(Show(logical->Root->Value), "LOGICAL False");

  // NULL AND TRUE is NULL, which a condition counts as false; NOT of it stays NULL.
  auto unknown = WithRoot(Node<TSDBExprNodeBoolean>(Op::kAnd, Null(BT::kLogical), Bool(true)));
  EXPECT_FALSE(unknown->GetAsBoolean());
  auto negated = WithRoot(Node<TSDBExprNodeBoolean>(
      Op::kNot, Node<TSDBExprNodeBoolean>(Op::kAnd, Null(BT::kLogical), Bool(true))));
  EXPECT_TRUE(negated->GetValue(true)->IsNull());
  EXPECT_TRUE(WithRoot(Bool(true))->GetAsBoolean());
}

TEST(ExpressionTest, Inspection) {
  TSDBExpression e;
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_FALSE(e.IsField());
  std::string qualifier, name;
  EXPECT_EQ(RaisedBy([&] { e.GetFieldName(qualifier, name); }).message,
            "Node is not field - Native error: 30198");
  auto field = WithRoot(std::make_unique<TSDBExprNodeField>(nullptr, "T", "Price"));
  EXPECT_TRUE(field->IsField());
  EXPECT_FALSE(field->IsEmpty());
  field->GetFieldName(qualifier, name);
  EXPECT_EQ(qualifier + "." + name, "T.Price");
  // A condition whose operands all went is empty; a constant without operands is not.
  EXPECT_TRUE(WithRoot(std::make_unique<TSDBExprNodeBoolean>(Op::kAnd, true, false))->IsEmpty());
  EXPECT_FALSE(WithRoot(Int(1))->IsEmpty());
  auto counted =
      WithRoot(std::make_unique<TSDBExprNodeAggregated>(Op::kCount, true, false, Int(1)));
  EXPECT_TRUE(counted->IsAggregated());
  EXPECT_EQ(counted->GetDataType(), AT::kInteger);
  counted->ResetAggregates();
  counted->Accumulate();
  counted->Accumulate();
  EXPECT_EQ(Show(*counted->GetValue(true)), "INTEGER 2");
}

// --- Builders over a MEMORY table T (A, B INTEGER, S STRING(5), W WIDESTRING(5)) -------------

class ExpressionTableTest : public ScanTableTest {
 protected:
  std::unique_ptr<TSDBExpression> Filter(const char* text, bool case_insensitive = false,
                                         bool partial = false) {
    auto e = std::make_unique<TSDBExpression>();
    e->ParseFilter(cursor_, text, case_insensitive, partial);
    return e;
  }
  // The expression's truth for each record of T in storage order: "TF?..." (NULL never shows:
  // a condition reads it as false).
  std::string Truths(TSDBExpression& e) {
    std::string out;
    cursor_->First();
    while (cursor_->GetRecord(grmNext) == grrRecord) {
      e.SetRecordBuffer(cursor_->RecordBuffer);
      out += e.GetAsBoolean() ? "T" : "F";
    }
    return out;
  }
};

TEST_F(ExpressionTableTest, LocateBuilders) {
  TSDBVariant one, ten, ab, null;
  one.SetAsInteger(1);
  ten.SetAsInteger(10);
  ab.SetAsString("ab");
  TSDBExpression e;
  e.BuildLocate(cursor_, "a", {&one}, false, false);
  EXPECT_EQ(Print(e), "(=:fold A 1)");
  EXPECT_EQ(Truths(e), "TFFF");
  e.BuildLocate(cursor_, " a ; B;s ", {&one, &ten, &ab}, true, true);
  EXPECT_EQ(Print(e),
            "(AND (=:ci:partial:fold A 1) (=:ci:partial:fold B 10) "
            "(=:ci:partial:fold S 'ab'))");
  EXPECT_EQ(Truths(e), "TFFF");
  // A NULL key finds the NULL field.
  e.BuildLocate(cursor_, "A;B", {nullptr, &null}, false, false);
  EXPECT_EQ(Truths(e), "FFFF");
  e.BuildLocate(cursor_, "B", {&null}, false, false);
  EXPECT_EQ(Truths(e), "FTFF");
  EXPECT_EQ(RaisedBy([&] {
              e.BuildLocate(cursor_, "A;B", {&one, &ten, &ab}, false, false);
            }).message,
            "Count of FieldNames (2) not equal counts of KeyValues (3) - Native error: 30112");
  EXPECT_EQ(CodeOf([&] { e.BuildLocate(cursor_, "", {&one}, false, false); }), 30112);
  EXPECT_EQ(RaisedBy([&] {
              e.BuildLocate(cursor_, "A;NOPE", {&one, &ten}, false, false);
            }).message,
            "Field 'NOPE' not found - Native error: 30115");
  e.BuildFieldComparison(cursor_, "A", Op::kGreater, one);
  EXPECT_EQ(Print(e), "(>:fold A 1)");
  EXPECT_EQ(Truths(e), "FTFT");  // NULL sorts below every value
  e.BuildFieldComparison(cursor_, "S", Op::kEqual, ab);
  EXPECT_EQ(Truths(e), "TFFF");  // case-sensitive
}

TEST_F(ExpressionTableTest, FiltersWithTheCaseAndPartialOptions) {
  EXPECT_EQ(Print(*Filter("S = 'ab'")), "(= S 'ab')");
  EXPECT_EQ(Truths(*Filter("S = 'ab'")), "TFFF");
  EXPECT_EQ(Truths(*Filter("S = 'ab'", true)), "TTFF");
  EXPECT_EQ(Truths(*Filter("S LIKE 'a%'", true)), "TFFF");  // LIKE keeps to case
  EXPECT_EQ(Truths(*Filter("S <> 'ab'")), "FTTT");          // <> holds for NULL
  EXPECT_EQ(Truths(*Filter("NOT (S = 'ab')")), "FTTT");     // a comparison is never unknown

  // The partial mark: a constant ending in "*" compares the shorter length.
  auto partial = Filter("S = 'a*' OR S = 'c*'", false, true);
  EXPECT_EQ(Print(*partial), "(OR (=:partial S 'a') (=:partial S 'c'))");
  EXPECT_EQ(Truths(*partial), "TFFT");
  EXPECT_EQ(Print(*Filter("S = 'a*'")), "(= S 'a*')");
  EXPECT_EQ(Print(*Filter("S = 'a'", false, true)), "(= S 'a')");

  EXPECT_EQ(Truths(*Filter("A + B > 20 AND S IS NOT NULL")), "FFFT");
  EXPECT_EQ(Truths(*Filter("A IN (1, 4) OR B BETWEEN 25 AND 35")), "TFTT");
  EXPECT_EQ(RaisedBy([&] { Filter("NOPE = 1"); }).message,
            "Field 'NOPE' not found - Native error: 30115");
  FakeSubqueryFactory factory;  // a filter refuses subqueries all the same
  EXPECT_EQ(RaisedBy([&] { Filter("A IN (SELECT A FROM T)"); }).message,
            "Subquery not allowed in a filter: 'SELECT' found at line 1, column 7 - Native "
            "error: 30070");
  EXPECT_EQ(CodeOf([&] { Filter("A = (SELECT A FROM T)"); }), 30070);
  EXPECT_EQ(CodeOf([&] { Filter("EXISTS (SELECT A FROM T)"); }), 30070);
  EXPECT_EQ(CodeOf([&] { Filter("A IN (1"); }), 30059);  // the lexer's errors pass through
}

// --- Index scan conditions -----------------------------------------------------------------

// "<cmp>/<key fields>:<key values>/<recorded nodes>" for each index condition.
std::string Conditions(const TSDBScanSearchConditionArray& array) {
  std::string out;
  for (int32_t i = 0; i < array.Count(); ++i) {
    const TSDBScanSearchCondition& c = array[i];
    if (c.Expression != nullptr) continue;
    if (!out.empty()) out += " ";
    out += std::to_string(static_cast<int>(c.Comparison)) + "/" + std::to_string(c.KeyFieldCount) + "/" +
           std::to_string(c.ReplacedNodes.size());
  }
  return out;
}

class ScanConditionTest : public ExpressionTableTest {
 protected:
  // The filter's conditions for the table's indexes, as the search prepares them.
  std::string Prepared(TSDBExpression& e, TSDBScanSearchConditionArray& array) {
    array.AddExpression(&e);
    array.PrepareIndexes(*cursor_->IndexDefs, 0);
    return Conditions(array);
  }
};

TEST_F(ScanConditionTest, ConditionsOnAnIndexOfTwoColumns) {
  struct Case {
    const char* filter;
    const char* conditions;  // comparison / key fields / recorded nodes
  };
  const Case cases[] = {
      {"A = 1 AND B = 2", "1/2/2"},
      {"B = 2 AND A = 1", "1/2/2"},
      {"A = 1 AND (B = 2 OR S = 'x')", "1/1/1"},
      {"A > 1 AND B = 2", "3/1/1"},  // a later column only after equality
      {"A = 1 AND B IS NULL", "1/2/2"},
      {"A = 1 AND B > 2", "1/1/1"},
      {"A < 5", "2/1/0"},  // the range holds NULL keys: the test stays in the expression
      {"5 > A", "2/1/0"},
      {"A <= 5", "4/1/0"},
      {"A >= 5", "5/1/1"},
      {"A IS NOT NULL", "3/1/1"},
      {"A = NULL", "1/1/0"},
      {"A = 1 OR B = 2", ""},
      {"B = 2", ""},
      {"A <> 1", ""},
      {"A = 1 AND A = 2", "1/1/1 1/1/1"},
      {"NOT (A = 1)", ""},
  };
  for (const Case& c : cases) {
    auto e = Filter(c.filter);
    TSDBScanSearchConditionArray array;
    EXPECT_EQ(Prepared(*e, array), c.conditions) << c.filter;
  }
  // The key of a = 1 AND b IS NULL holds NULL for B.
  auto e = Filter("A = 1 AND B IS NULL");
  TSDBScanSearchConditionArray array;
  Prepared(*e, array);
  EXPECT_EQ(KeyValue(array[1], "A"), "INTEGER 1");
  EXPECT_EQ(KeyValue(array[1], "B"), "NULL");
}

TEST_F(ScanConditionTest, AppliedNodesGoBackWhereTheyWere) {
  auto e = Filter("A = 1 AND S = 'x' AND B = 2");
  const std::string before = Print(*e);
  TSDBScanSearchConditionArray array;
  ASSERT_EQ(Prepared(*e, array), "1/2/2");
  array.ApplyToExpressions(1, -1);
  EXPECT_EQ(Print(*e), "(AND (= S 'x'))");
  array.RestoreExpressions(1, -1);
  EXPECT_EQ(Print(*e), before);

  // A single condition: the root itself goes and comes back.
  auto single = Filter("A = 1");
  TSDBScanSearchConditionArray one;
  ASSERT_EQ(Prepared(*single, one), "1/1/1");
  one.ApplyToExpressions(1, -1);
  EXPECT_TRUE(single->IsEmpty());
  EXPECT_EQ(single->Root, nullptr);
  one.RestoreExpressions(1, -1);
  EXPECT_EQ(Print(*single), "(= A 1)");
}

TEST_F(ScanConditionTest, ANodeRecordedInBothChosenConditionsIsTakenAndGivenBackOnce) {
  for (const char* filter : {"A = 1 AND B = 2", "A = 1"}) {
    auto e = Filter(filter);
    TSDBScanSearchConditionArray array;
    Prepared(*e, array);
    // A second condition recording the same nodes (as two conditions of one index extended by
    // the same comparison would).
    auto twin = std::make_unique<TSDBScanSearchCondition>();
    twin->Assign(array[1]);
    array.AddOwned(std::move(twin));
    const std::string before = Print(*e);
    array.ApplyToExpressions(1, 2);
    EXPECT_TRUE(e->IsEmpty()) << filter;
    array.ApplyToExpressions(1, 2);  // again: nothing more to take
    array.RestoreExpressions(1, 2);
    EXPECT_EQ(Print(*e), before) << filter;
    // Giving back what is not out changes nothing.
    e->AddConditionNode(array[1].ReplacedNodes[0]);
    EXPECT_EQ(Print(*e), before) << filter;
  }
}

TEST_F(ScanConditionTest, ARecordedNodeOutsideTheExpressionIsAnError) {
  auto e = Filter("A = 1 AND B = 2");
  TSDBScanSearchCondition condition;
  auto stray = Node<TSDBExprNodeBoolean>(Op::kIsNull, Field("A"));
  condition.IndexID = index_ab_.ObjectID;
  condition.ReplacedNodes.push_back(stray.get());
  condition.ReplacedNodeOwners.push_back(e.get());
  TSDBScanSearchConditionArray array;
  array.AddCondition(condition);
  EXPECT_EQ(RaisedBy([&] { e->RemoveAppliedScanConditions(array, 0, -1); }).message,
            "Invalid index No (IndexOf) - Native error: 20059");
  EXPECT_EQ(Print(*e), "(AND (= A 1) (= B 2))");
}

// --- Operators ---------------------------------------------------------------------------------

// Tables A (X, Z) and B (Y, Z) under a join J whose result has all four fields.
class PushDownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_.Add("A", "X").Add("A", "Z");
    b_.Add("B", "Y").Add("B", "Z");
    join_.Add("A", "X").Add("A", "Z").Add("B", "Y").Add("B", "Z");
    join_.left = &a_;
    join_.right = &b_;
  }
  static std::unique_ptr<TSDBExpression> Where(const char* text) {
    auto e = std::make_unique<TSDBExpression>();
    TSDBLexer lexer(text, nullptr);
    lexer.NextCommand();
    e->ParseCondition(nullptr, lexer);
    e->Lexer = nullptr;
    return e;
  }
  static std::string Received(const FakeAO& op) {
    return op.condition ? Print(*op.condition) : "-";
  }

  FakeAO a_, b_, join_;
};

TEST_F(PushDownTest, ConditionsSettleAtTheDeepestOperatorThatCanEvaluateThem) {
  auto where = Where("A.X = 1 AND B.Y = 2 AND A.Z = B.Z");
  where->PushConditionsToJoins(&join_, nullptr, nullptr);
  EXPECT_EQ(Received(a_), "(= A.X 1)");
  EXPECT_EQ(Received(b_), "(= B.Y 2)");
  EXPECT_EQ(Received(join_), "(= A.Z B.Z)");
  EXPECT_TRUE(where->IsEmpty());

  // Several for one operator make one AND; what none can evaluate stays.
  auto rest = Where("A.X = 1 AND C.W = 5 AND A.Z > 2 AND A.X < B.Y");
  rest->PushConditionsToJoins(&join_, nullptr, nullptr);
  EXPECT_EQ(Received(a_), "(AND (= A.X 1) (> A.Z 2))");
  EXPECT_EQ(Received(join_), "(< A.X B.Y)");
  EXPECT_EQ(Print(*rest), "(AND (= C.W 5))");

  // A single condition moves whole.
  auto single = Where("B.Y = 2");
  single->PushConditionsToJoins(&join_, nullptr, nullptr);
  EXPECT_EQ(Received(b_), "(= B.Y 2)");
  EXPECT_EQ(single->Root, nullptr);

  // An enclosing query's row counts as available.
  FakeAO outer;
  outer.Add("O", "K");
  auto correlated = Where("A.X = O.K AND B.Y = 3");
  correlated->PushConditionsToJoins(&join_, &outer, nullptr);
  EXPECT_EQ(Received(a_), "(= A.X O.K)");
}

TEST_F(PushDownTest, NothingMovesIntoTheInputsOfAnOuterJoin) {
  join_.outer_join = true;
  auto where = Where("A.X = 1 AND B.Y = 2");
  where->PushConditionsToJoins(&join_, nullptr, nullptr);
  EXPECT_EQ(Received(a_), "-");
  EXPECT_EQ(Received(b_), "-");
  EXPECT_EQ(Received(join_), "(AND (= A.X 1) (= B.Y 2))");

  // Above an outer join, an inner join's inputs still get theirs.
  FakeAO c, top;
  c.Add("C", "W");
  top.Add("A", "X").Add("B", "Y").Add("C", "W");
  top.left = &join_;
  top.right = &c;
  auto above = Where("C.W = 1 AND A.X = 2");
  above->PushConditionsToJoins(&top, nullptr, nullptr);
  EXPECT_EQ(Received(c), "(= C.W 1)");
  EXPECT_EQ(Received(join_), "(= A.X 2)");
  EXPECT_EQ(Received(a_), "-");
}

TEST_F(PushDownTest, JoinEqualitiesGiveKeyPairsInWrittenOrder) {
  struct Case {
    const char* where;
    int32_t count;
    const char* keys;  // left list / right list
    const char* rest;
  };
  const Case cases[] = {
      {"A.Z = B.Z", 1, "A.Z/B.Z", "<none>"},
      {"B.Z = A.Z", 1, "B.Z/A.Z", "<none>"},
      {"A.Z = B.Z AND A.X = 1 AND B.Y = A.X", 2, "A.Z B.Y/B.Z A.X", "(AND (= A.X 1))"},
      {"A.Z = B.Z OR A.X = B.Y", 0, "/", "(OR (= A.Z B.Z) (= A.X B.Y))"},
      {"A.Z > B.Z", 0, "/", "(> A.Z B.Z)"},
      {"A.X = A.Z", 0, "/", "(= A.X A.Z)"},
  };
  for (const Case& c : cases) {
    auto where = Where(c.where);
    std::vector<TSDBSelectListItem> left, right;
    EXPECT_EQ(where->ExtractJoinEqualities(&a_, &b_, left, right), c.count) << c.where;
    std::string keys;
    for (const auto& item : left)
      keys += (keys.empty() ? "" : " ") + item.TableName + "." + item.ColumnName;
    keys += "/";
    for (size_t i = 0; i < right.size(); ++i)
      keys += (i ? " " : "") + right[i].TableName + "." + right[i].ColumnName;
    EXPECT_EQ(keys, c.keys) << c.where;
    EXPECT_EQ(Print(*where), c.rest) << c.where;
  }
}

}  // namespace
}  // namespace sdb::expr_test
