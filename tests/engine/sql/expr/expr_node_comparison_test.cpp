// Labels: sqlnodes
// Comparisons: the truth table with and without NULL codes, case flags, quantified forms,
// join equalities, and the index push-down hooks over a MEMORY table with an index on (A, B).
#include "engine/sql/expr/expr_node_comparison.h"

#include <gtest/gtest.h>

#include "engine/storage/table/record_id.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// The flags are in a different order here than in the constructor: keep_null_codes comes first
// because tests vary it most, and the constructor wants it third. All three are plain bools, so a
// mix-up would compile.
std::unique_ptr<TSDBExprNodeComparison> Compare(Op op, NodePtr left, NodePtr right,
                                                bool keep_null_codes = true,
                                                bool case_insensitive = false,
                                                bool partial = false) {
  return std::make_unique<TSDBExprNodeComparison>(op, case_insensitive, partial, keep_null_codes,
                                                  std::move(left), std::move(right));
}
// 0 is taken as the sign for NULL, so the value 0 itself cannot be tested through this helper.
NodePtr Value(int v) { return v == 0 ? NodePtr(Null(BT::kInteger)) : NodePtr(Int(v)); }

// This order fixes the meaning of each letter in the strings of the truth table; changing it means
// rewriting the table.
constexpr Op kSix[] = {Op::kEqual, Op::kNotEqual,       Op::kGreater,
                       Op::kLess,  Op::kGreaterOrEqual, Op::kLessOrEqual};

// The six operators in code order (= <> > < >= <=), T or F each.
std::string Row(int left, int right, bool keep_null_codes) {
  std::string row;
  for (Op op : kSix) {
    auto node = Compare(op, Value(left), Value(right), keep_null_codes);
    const std::string truth = Truth(*node);
    // A result that is neither true nor false becomes '?'. The table holds only T and F, so a NULL
    // result fails the test.
    row += truth == "true" ? "T" : truth == "false" ? "F" : "?";
  }
  return row;
}

TEST(ComparisonNodeTest, TruthTableWithAndWithoutNullCodes) {
  struct Case {
    int left, right;   // 0 stands for NULL
    const char* keep;  // KeepNullCodes: a NULL side is false for all but <>
    const char* fold;  // folded: NULL below every value, equal to NULL
  };
  // Example NULL against 2: with codes kept only <> holds, giving FTFFFF. Folded, NULL is below 2,
  // so <>, < and <= hold, giving FTFTFT. For NULL against NULL the kept form makes even = false
  // and <> true, while the folded form treats the two as equal.
  const Case cases[] = {
      {1, 2, "FTFTFT", "FTFTFT"}, {2, 2, "TFFFTT", "TFFFTT"}, {3, 2, "FTTFTF", "FTTFTF"},
      {0, 2, "FTFFFF", "FTFTFT"}, {2, 0, "FTFFFF", "FTTFTF"}, {0, 0, "FTFFFF", "TFFFTT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Row(c.left, c.right, true), c.keep) << c.left << " vs " << c.right;
    EXPECT_EQ(Row(c.left, c.right, false), c.fold) << c.left << " vs " << c.right;
  }
}

TEST(ComparisonNodeTest, CaseAndPartialFlagsAndErrors) {
  EXPECT_EQ(Truth(*Compare(Op::kEqual, Str("ABC"), Str("abc"))), "false");
  EXPECT_EQ(Truth(*Compare(Op::kEqual, Str("ABC"), Str("abc"), true, true)), "true");
  // A partial comparison looks only as far as the shorter side, whichever side that is: 'Abc'
  // equals 'Ab' and 'A' equals 'Ab'. 'Ac' and 'Ab' differ within that length.
  EXPECT_EQ(Truth(*Compare(Op::kEqual, Str("Abc"), Str("Ab"), true, false, true)), "true");
  EXPECT_EQ(Truth(*Compare(Op::kEqual, Str("A"), Str("Ab"), true, false, true)), "true");
  EXPECT_EQ(Truth(*Compare(Op::kEqual, Str("Ac"), Str("Ab"), true, false, true)), "false");
  // The INTEGER is compared with the full FLOAT value; cutting 7.5 to 7 would make this false.
  EXPECT_EQ(Truth(*Compare(Op::kLess, Int(7), Float(7.5))), "true");
  // Code 7 is a known operator, NOT, and so has a name in the message, but it is no comparison.
  auto bad = Compare(static_cast<Op>(7), Int(1), Int(1));
  EXPECT_EQ(RaisedBy([&] { bad->GetValue(); }).message,
            "Unknown operator: 'NOT' - Native error: 30117");
  auto date = [] { return Const([](TSDBVariant& v) { v.SetAsDateNumber(739000); }); };
  EXPECT_EQ(RaisedBy([&] { Compare(Op::kEqual, date(), Bool(true))->GetValue(); }).message,
            "Cannot compare Incompatible DataTypes: 'DATE' and 'LOGICAL' - Native error: 30044");
}

TEST(ComparisonNodeTest, QuantifiedFormsAskTheSubquery) {
  auto subquery = std::make_unique<FakeSubquery>(std::vector<int32_t>{1, 2});
  // Kept for reading the log later; the subquery belongs to the comparison named all from the next
  // statement on, and that object lives to the end of the test.
  FakeSubquery* sub = subquery.get();
  TSDBExprNodeComparison all(Op::kGreater, false, false, true, Int(5), std::move(subquery),
                             TSDBQuantifier::kAll);
  EXPECT_EQ(Truth(all), "true");
  // ANY over no rows is false, since there is no row for which the comparison could hold.
  TSDBExprNodeComparison any(Op::kLessOrEqual, false, false, true, Int(6),
                             std::make_unique<FakeSubquery>(std::vector<int32_t>{}),
                             TSDBQuantifier::kAny);
  EXPECT_EQ(Truth(any), "false");
  // The whole quantified comparison, with quantifier, operator and left value, goes to the
  // subquery in one call.
  EXPECT_EQ(sub->log, (std::vector<std::string>{"all > INTEGER 5"}));
  // A quantifier needs a subquery on the right; the constant 6 raises when the node is evaluated,
  // not when it is built.
  TSDBExprNodeComparison wrong(Op::kEqual, false, false, true, Int(5), Int(6),
                               TSDBQuantifier::kAny);
  EXPECT_EQ(RaisedBy([&] { wrong.GetValue(); }).message,
            "Subquery expected for operator '=' - Native error: 30122");
  EXPECT_FALSE(all.CanUseIndex(0, scNone, 0, TSDBIndexDef()));
}

TEST(ComparisonNodeTest, JoinEqualities) {
  // X and Z exist only on the left, Y only on the right and K on both sides, so K is the one name
  // that needs a qualifier.
  FakeAO left, right;
  left.Add("T1", "X").Add("T1", "Z").Add("T1", "K");
  right.Add("T2", "Y").Add("T2", "K");
  auto field = [](const char* q, const char* n) {
    return std::make_unique<TSDBExprNodeField>(nullptr, q, n);
  };
  EXPECT_TRUE(
      Compare(Op::kEqual, field("T1", "X"), field("T2", "Y"))->IsJoinEquality(&left, &right));
  // Without qualifiers each name is looked up on both sides, and the operands may stand in either
  // order: Y comes from the right input, X from the left.
  EXPECT_TRUE(Compare(Op::kEqual, field("", "Y"), field("", "X"))->IsJoinEquality(&left, &right));
  EXPECT_TRUE(
      Compare(Op::kEqual, field("T1", "K"), field("T2", "K"))->IsJoinEquality(&left, &right));
  // Both fields come from the left input, so the equality joins nothing. The cases after it fail
  // for an operator other than =, a constant operand and a qualifier neither side has; that last
  // one is a plain false, not an error.
  EXPECT_FALSE(
      Compare(Op::kEqual, field("T1", "X"), field("T1", "Z"))->IsJoinEquality(&left, &right));
  EXPECT_FALSE(
      Compare(Op::kLess, field("T1", "X"), field("T2", "Y"))->IsJoinEquality(&left, &right));
  EXPECT_FALSE(Compare(Op::kEqual, field("T1", "X"), Int(5))->IsJoinEquality(&left, &right));
  EXPECT_FALSE(
      Compare(Op::kEqual, field("T1", "X"), field("T3", "Q"))->IsJoinEquality(&left, &right));
  // An unqualified K fits both inputs and raises. The code tells which operand was ambiguous:
  // 10404 for the left one, 10405 for the right one in the next check.
  EXPECT_EQ(RaisedBy([&] {
              Compare(Op::kEqual, field("", "K"), field("T2", "Y"))->IsJoinEquality(&left, &right);
            }).message,
            "Ambiguous field reference to 'K' - Native error: 10404");
  EXPECT_EQ(CodeOf([&] {
              Compare(Op::kEqual, field("T1", "X"), field("", "K"))->IsJoinEquality(&left, &right);
            }),
            10405);
}

class ComparisonScanTest : public ScanTableTest {};

TEST_F(ComparisonScanTest, PrepareMakesAWideConstant8BitForAn8BitColumn) {
  // Prepare replaces the constant's own value, so the type is read from the operand afterwards.
  // The second pair has its sides swapped and a wide column, and there the constant must stay
  // wide.
  auto narrow = Compare(Op::kEqual, Field("S"), Wide(u"ab"));
  narrow->Prepare();
  EXPECT_EQ(narrow->Operand(1)->Value.Type(), BT::kString);
  auto wide = Compare(Op::kEqual, Wide(u"ab"), Field("W"));
  wide->Prepare();
  EXPECT_EQ(wide->Operand(0)->Value.Type(), BT::kWideString);
}

TEST_F(ComparisonScanTest, CanUseIndexRules) {
  TSDBIndexDef ci;  // S, case-insensitive
  // The name is given in lower case on purpose: the comparisons on column S below still find this
  // index.
  ci.SetColumns({"s"}, {"ASC"}, {"NO_CASE"});
  TSDBIndexDef temporary;  // A, a temporary index of session 7
  temporary.Assign(index_ab_);
  temporary.Temporary = true;
  temporary.OwnerSessionID = 7;
  FakeAO outer_query;  // the enclosing query's row
  outer_query.Add("O", "A", AT::kInteger, 0, [](TSDBVariant& v) { v.SetAsInteger(1); });
  auto outer = std::make_unique<TSDBExprNodeField>(nullptr, "", "A");
  // The second argument is the enclosing query's row. The field is first checked and then bound
  // there, so this A is a fixed value for the scan and not the column A of the scanned table.
  ASSERT_TRUE(outer->CanEvaluateIn(nullptr, &outer_query, nullptr));
  outer->BindToAO(nullptr, &outer_query, nullptr);

  auto a_eq = [this](NodePtr v) { return NodePtr(Compare(Op::kEqual, Field("A"), std::move(v))); };
  // position is the key column the comparison would fill, and previous is the comparison already
  // made on the columns before it, scNone if there are none. session is matched against the owner
  // of a temporary index.
  struct Row {
    const char* what;
    NodePtr node;
    int32_t position;
    TSDBScanComparison previous;
    int32_t session;
    const TSDBIndexDef* index;
    bool usable;
  };
  std::vector<Row> rows;
  // Rows are added one by one because a Row owns its node and can only be moved; an initializer
  // list would have to copy it.
  auto add = [&rows](const char* what, NodePtr node, int32_t position, TSDBScanComparison previous,
                     int32_t session, const TSDBIndexDef* index, bool usable) {
    rows.push_back({what, std::move(node), position, previous, session, index, usable});
  };
  add("a = 1", a_eq(Int(1)), 0, scNone, 0, &index_ab_, true);
  add("1 = a", Compare(Op::kEqual, Int(1), Field("A")), 0, scNone, 0, &index_ab_, true);
  add("a >= 1", Compare(Op::kGreaterOrEqual, Field("A"), Int(1)), 0, scNone, 0, &index_ab_, true);
  // <> leaves out one key in the middle, so its rows are not a single index range.
  add("a <> 1", Compare(Op::kNotEqual, Field("A"), Int(1)), 0, scNone, 0, &index_ab_, false);
  add("a = 1 partial", Compare(Op::kEqual, Field("A"), Int(1), true, false, true), 0, scNone, 0,
      &index_ab_, false);
  // B changes with each row of the same table, so it cannot supply a key before the scan starts.
  // The outer A in the next row can.
  add("a = b", Compare(Op::kEqual, Field("A"), Field("B")), 0, scNone, 0, &index_ab_, false);
  add("a = outer a", Compare(Op::kEqual, Field("A"), std::move(outer)), 0, scNone, 0, &index_ab_, true);
  add("b = 2 first", Compare(Op::kEqual, Field("B"), Int(2)), 0, scNone, 0, &index_ab_, false);
  // A further key column is accepted only for = after =, and only while the index has such a
  // column: position 2 is beyond (A, B).
  add("b = 2 after =", Compare(Op::kEqual, Field("B"), Int(2)), 1, scEqual, 0, &index_ab_, true);
  add("b = 2 after >", Compare(Op::kEqual, Field("B"), Int(2)), 1, scGreater, 0, &index_ab_, false);
  add("b > 2 after =", Compare(Op::kGreater, Field("B"), Int(2)), 1, scEqual, 0, &index_ab_, false);
  add("b = 2 beyond", Compare(Op::kEqual, Field("B"), Int(2)), 2, scEqual, 0, &index_ab_, false);
  // The constant has to become an INTEGER without loss: 2.0 and '2' do, while 1.5, 'x' and
  // 3000000000 (above 2147483647) do not.
  add("a = 2.0", a_eq(Float(2.0)), 0, scNone, 0, &index_ab_, true);
  add("a = 1.5", a_eq(Float(1.5)), 0, scNone, 0, &index_ab_, false);
  add("a < 3000000000", Compare(Op::kLess, Field("A"), Large(3000000000)), 0, scNone, 0, &index_ab_,
      false);
  add("a = '2'", a_eq(Str("2")), 0, scNone, 0, &index_ab_, true);
  add("a = 'x'", a_eq(Str("x")), 0, scNone, 0, &index_ab_, false);
  // NULL can be a key as well; the range then holds the NULL rows, and the comparison itself still
  // has to decide about them.
  add("a = NULL", a_eq(Null()), 0, scNone, 0, &index_ab_, true);
  add("s = 'ab' ci", Compare(Op::kEqual, Field("S"), Str("ab"), true, true), 0, scNone, 0, &ci, true);
  // The case rule of the comparison must match that of the index column, otherwise the index order
  // does not fit the comparison.
  add("s = 'ab' cs", Compare(Op::kEqual, Field("S"), Str("ab")), 0, scNone, 0, &ci, false);
  // Five characters still fit the key column, the six of the next row do not.
  add("s = 'abcde' ci", Compare(Op::kEqual, Field("S"), Str("abcde"), true, true), 0, scNone, 0, &ci,
      true);
  add("s = 'abcdef' ci", Compare(Op::kEqual, Field("S"), Str("abcdef"), true, true), 0, scNone, 0, &ci,
      false);
  add("temporary, owner", a_eq(Int(1)), 0, scNone, 7, &temporary, true);
  add("temporary, other", a_eq(Int(1)), 0, scNone, 3, &temporary, false);
  // The owner rule is not applied to a later key column: session -1 is not the owner 7, yet B may
  // extend the key.
  add("temporary, column 1", Compare(Op::kEqual, Field("B"), Int(1)), 1, scEqual, -1, &temporary, true);
  for (Row& r : rows)
    EXPECT_EQ(r.node->CanUseIndex(r.position, r.previous, r.session, *r.index), r.usable) << r.what;
}

TEST_F(ComparisonScanTest, AddScanConditionCodeMapBothDirections) {
  struct Case {
    Op op;
    bool field_right;
    uint8_t ascending, descending;
  };
  // A descending column swaps the direction: > is recorded as 3 on the ascending index and as 2 on
  // the other. A field on the right swaps it too, so 5 > a gives 2 and 3. Equality stays 1 in
  // every case.
  const Case cases[] = {
      {Op::kEqual, false, 1, 1},       {Op::kGreater, false, 3, 2},
      {Op::kLess, false, 2, 3},        {Op::kGreaterOrEqual, false, 5, 4},
      {Op::kLessOrEqual, false, 4, 5}, {Op::kGreater, true, 2, 3},  // 5 > a is a < 5
      {Op::kLessOrEqual, true, 5, 4},  {Op::kEqual, true, 1, 1},
  };
  TSDBIndexDef descending;
  descending.Assign(index_ab_);
  descending.Columns[0].Descending = 255;
  for (const Case& c : cases) {
    for (const TSDBIndexDef* index : {&index_ab_, &descending}) {
      auto node =
          c.field_right ? Compare(c.op, Int(5), Field("A")) : Compare(c.op, Field("A"), Int(5));
      TSDBScanSearchConditionArray array;
      node->AddScanCondition(array, *index, &owner_);
      ASSERT_EQ(array.Count(), 1);
      const TSDBScanSearchCondition& k = array[0];
      EXPECT_EQ(static_cast<uint8_t>(k.Comparison), index == &index_ab_ ? c.ascending : c.descending)
          << OperatorName(c.op) << (c.field_right ? " mirrored" : "");
      EXPECT_EQ(k.KeyFieldCount, 1);
      // The descending definition is an assigned copy with the same ObjectID, so one expected
      // value serves both indexes.
      EXPECT_EQ(k.IndexID, index_ab_.ObjectID);
      EXPECT_EQ(k.FromExpression, 1);
      EXPECT_EQ(k.Expression, nullptr);
      // The key is laid out as a whole record, not as packed key columns, so its buffer has the
      // size of a record.
      EXPECT_EQ(k.KeyBufferSize, cursor_->RecordSize);
      EXPECT_EQ(KeyValue(k, "A"), "INTEGER 5");
    }
  }
}

TEST_F(ComparisonScanTest, OnlyExactRangesTakeTheirComparisonOver) {
  // Returns whether the scan condition took the comparison over. The nodes and their owners are
  // parallel lists, so both must have the same length and are checked at the same position.
  auto recorded = [this](NodePtr node) {
    TSDBScanSearchConditionArray array;
    node->AddScanCondition(array, index_ab_, &owner_);
    const TSDBScanSearchCondition& k = array[0];
    EXPECT_EQ(k.ReplacedNodes.size(), k.ReplacedNodeOwners.size());
    if (k.ReplacedNodes.empty()) return false;
    EXPECT_EQ(k.ReplacedNodes[0], node.get());
    EXPECT_EQ(k.ReplacedNodeOwners[0], &owner_);
    return true;
  };
  EXPECT_TRUE(recorded(Compare(Op::kEqual, Field("A"), Int(1))));
  EXPECT_TRUE(recorded(Compare(Op::kGreater, Field("A"), Int(1))));
  EXPECT_TRUE(recorded(Compare(Op::kGreaterOrEqual, Field("A"), Int(1))));
  EXPECT_TRUE(recorded(Compare(Op::kLess, Int(1), Field("A"))));  // a > 1
  // An upper bound's range begins with the NULL keys, which the comparison rejects.
  EXPECT_FALSE(recorded(Compare(Op::kLess, Field("A"), Int(3))));
  // The same holds for <= and for the mirrored 3 > a, which is a < 3.
  EXPECT_FALSE(recorded(Compare(Op::kLessOrEqual, Field("A"), Int(3))));
  EXPECT_FALSE(recorded(Compare(Op::kGreater, Int(3), Field("A"))));
  // A NULL key finds the NULL rows, which "=" rejects.
  EXPECT_FALSE(recorded(Compare(Op::kEqual, Field("A"), Null())));
  // A locate comparison orders NULL as the index does.
  EXPECT_TRUE(recorded(Compare(Op::kLess, Field("A"), Int(3), false)));
  // With folded NULLs, NULL = NULL is true, so the rows found by the NULL key are exactly the rows
  // the comparison accepts.
  EXPECT_TRUE(recorded(Compare(Op::kEqual, Field("A"), Null(), false)));

  // Why: the index range below 3 holds the row whose A is NULL.
  uint8_t* high = cursor_->AllocRecordBuffer();
  // The buffer is initialized before A is set, so the bound does not start from undefined bytes.
  cursor_->InitRecord(high, false);
  TSDBVariant three;
  three.SetAsInteger(3);
  cursor_->SetFieldValue(three, 0, true, high);
  cursor_->SetIndexName("IAB");
  // There is no low key, so the range starts at the beginning of the index, where the NULL keys
  // are; the high key uses one column, A.
  cursor_->SetRange(nullptr, high, 0, 1, false, true);
  int rows = 0, null_rows = 0;
  cursor_->First();
  while (cursor_->GetRecord(grmNext) == grrRecord) {
    ++rows;
    if (GetFieldNullFlag(cursor_->RecordBuffer, 0)) ++null_rows;
  }
  // The range ends before its key buffer is freed, so the cursor is not left with a range whose
  // key is gone. The buffer was allocated by this test and is freed by it.
  cursor_->CancelRange();
  cursor_->FreeRecordBuffer(high);
  // Three rows lie below the bound, one of them with a NULL A, so only two satisfy a < 3. The
  // comparison has to stay in place to drop the third.
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(null_rows, 1);
}

TEST_F(ComparisonScanTest, ExtendAddsTheNextKeyColumnAndTheConstantKeepsItsType) {
  auto first = Compare(Op::kEqual, Field("A"), Float(2.0));
  auto second = Compare(Op::kEqual, Int(10), Field("B"));
  ASSERT_TRUE(first->CanUseIndex(0, scNone, 0, index_ab_));
  TSDBScanSearchConditionArray array;
  first->AddScanCondition(array, index_ab_, &owner_);
  // The comparison recorded for A is passed as the previous one: B may follow only because it is
  // scEqual.
  ASSERT_TRUE(second->CanUseIndex(1, array[0].Comparison, -1, index_ab_));
  // Adds B to the condition that already holds A. The operands are swapped here, 10 = b, and the
  // key value still lands in B.
  second->ExtendScanCondition(array[0], index_ab_, &owner_);
  const TSDBScanSearchCondition& k = array[0];
  EXPECT_EQ(k.KeyFieldCount, 2);
  EXPECT_EQ(k.Comparison, scEqual);
  EXPECT_EQ(KeyValue(k, "A"), "INTEGER 2");
  EXPECT_EQ(KeyValue(k, "B"), "INTEGER 10");
  EXPECT_EQ(k.ReplacedNodes, (std::vector<TSDBExprNode*>{first.get(), second.get()}));
  // The key was written from a copy: the constant still compares as the FLOAT it was.
  EXPECT_EQ(first->Operand(1)->Value.Type(), BT::kFloat);
}

TEST_F(ComparisonScanTest, AddScanConditionErrors) {
  TSDBScanSearchConditionArray array;
  // B is a column of the same table and not a constant, so there is no value to build the key
  // from.
  EXPECT_EQ(
      RaisedBy([&] {
        Compare(Op::kEqual, Field("A"), Field("B"))->AddScanCondition(array, index_ab_, &owner_);
      }).message,
      "Pointer is nil - Native error: 20055");
  // An unbound field has its own code, 20054, raised although the index and the constant would
  // both do.
  auto unbound = Compare(Op::kEqual, std::make_unique<TSDBExprNodeField>(nullptr, "", "A"), Int(1));
  EXPECT_EQ(CodeOf([&] { unbound->AddScanCondition(array, index_ab_, &owner_); }), 20054);
  EXPECT_EQ(
      RaisedBy([&] {
        Compare(Op::kEqual, Field("A"), Int(1))->AddScanCondition(array, TSDBIndexDef(), &owner_);
      }).message,
      "Invalid index for search - Native error: 20057");
  // A key that does not fit its column raises after the key buffer was taken: it goes back.
  const int64_t before = BytesInUse();
  // CanUseIndex is skipped on purpose: it refuses a text too long for S, so the failure inside
  // AddScanCondition can only be reached by calling it directly.
  EXPECT_EQ(CodeOf([&] {
              Compare(Op::kEqual, Field("S"), Str("abcdefgh"))
                  ->AddScanCondition(array, index_ab_, &owner_);
            }),
            20056);
  EXPECT_EQ(BytesInUse(), before);
  // The array was shared by all four failed calls, so this also shows that none of them left a
  // half-built condition behind.
  EXPECT_EQ(array.Count(), 0);
}

}  // namespace
}  // namespace sdb::expr_test
