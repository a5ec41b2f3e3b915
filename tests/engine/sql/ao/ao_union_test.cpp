// Labels: sqljoin
// Set operations run through SELECT over MEMORY tables: the merges' edge cases as one table,
// column pairing (by position, CORRESPONDING, CORRESPONDING BY, unordered types left out),
// precedence and where ORDER BY lands, the errors, and that the operator reads its inputs only
// when opened.  The fixture checks after each test that no working table is left in TEMP.
#include "engine/sql/ao/ao_union.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ao/ao_table.h"
#include "engine/sql/ao/ao_table_expr.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

class SetOperationTest : public SqlFixture {
 protected:
  // One-column tables X, Y and Z (V INTEGER) with the given values.
  void Values(const std::vector<TSDBValue>& x, const std::vector<TSDBValue>& y,
              const std::vector<TSDBValue>& z = {}) {
    const std::vector<std::pair<const char*, const std::vector<TSDBValue>*>> tables = {
        {"x", &x}, {"y", &y}, {"z", &z}};
    for (const auto& [name, values] : tables) {
      DropIfThere(name);
      CreateTable(name, {{"V", AT::kInteger}});
      for (const TSDBValue& v : *values) Fill(name, {{v}});
    }
  }
};

TEST_F(SetOperationTest, EdgeCases) {
  struct Query {
    std::string sql;
    std::string rows;
  };
  struct Case {
    std::string what;
    std::vector<TSDBValue> x, y, z;
    std::vector<Query> queries;
  };
  const TSDBValue null;
  const std::vector<Case> cases = {
      {"UNION removes duplicates, UNION ALL keeps them, left rows first",
       {1, 2, 2},
       {3, 2},
       {},
       {{"select v from x union select v from y", "1 2 3"},
        {"select v from x union all select v from y", "1 2 2 3 2"},
        {"select v from y union select v from x", "1 2 3"}}},
      {"INTERSECT gives a common value once, INTERSECT ALL per left duplicate",
       {1, 2, 2},
       {2},
       {},
       {{"select v from x intersect select v from y", "2"},
        {"select v from x intersect all select v from y", "2 2"}}},
      {"EXCEPT and MINUS remove every left row equal to a right row",
       {1, 2, 2, 3, 3},
       {2},
       {},
       {{"select v from x except select v from y", "1 3"},
        {"select v from x minus select v from y", "1 3"},
        {"select v from x except all select v from y", "1 3 3"}}},
      {"an empty right input",
       {2, 1, 1},
       {},
       {},
       {{"select v from x intersect select v from y", ""},
        {"select v from x except select v from y", "1 2"},
        {"select v from x except all select v from y", "1 1 2"},
        {"select v from x union all select v from y", "2 1 1"},
        {"select v from y union select v from x", "1 2"}}},
      {"NULL equals NULL",
       {null, 1},
       {null},
       {},
       {{"select v from x union select v from y", "~ 1"},
        {"select v from x intersect select v from y", "~"},
        {"select v from x except select v from y", "1"}}},
      {"INTERSECT binds tighter; the others go left to right",
       {3},
       {2, 3},
       {3},
       {{"select v from x union select v from y intersect select v from z", "3"},
        {"select v from y union select v from x except select v from z", "2"},
        {"select v from y minus select v from z union select v from x", "2 3"},
        {"(select v from x union select v from y) intersect select v from z", "3"},
        {"select v from y union (select v from x except select v from z)", "2 3"},
        {"select v from y except (select v from z)", "2"},
        {"((select v from y)) intersect ((select v from z))", "3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Values(c.x, c.y, c.z);
    for (const Query& q : c.queries) {
      SCOPED_TRACE(q.sql);
      EXPECT_EQ(Text(q.sql), q.rows);
    }
  }
}

TEST_F(SetOperationTest, OrderByOfTheLastSelectOrOfTheWholeStatement) {
  Values({5, 1}, {4, 2});
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The ORDER BY belongs to the second SELECT: the left rows come first as they are.
      {"select v from x union all select v from y order by v desc", "5 1 4 2"},
      {"(select v from x union all select v from y) order by v desc", "5 4 2 1"},
      {"(select v from x) union all (select v from y) order by 1", "1 2 4 5"},
      {"select v from x order by v union all select v from y order by v", "1 5 2 4"},
      {"select v from x union select v from y", "1 2 4 5"},
  };
  for (const auto& [sql, rows] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Text(sql), rows);
  }
}

TEST_F(SetOperationTest, ColumnsArePairedByPositionNameOrList) {
  CreateTable("p", {{"A", AT::kInteger}, {"B", AT::kString, 4}, {"C", AT::kInteger}});
  CreateTable("q", {{"C", AT::kInteger}, {"A", AT::kInteger}, {"D", AT::kString, 8}});
  Fill("p", {{1, "p1", 10}, {2, "p2", 20}});
  Fill("q", {{10, 1, "q1"}, {30, 3, "q3"}});
  struct Case {
    std::string sql;
    std::string columns;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"select a, c from p union select a, c from q", "A C", "1|10 2|20 3|30"},
      {"select * from p union corresponding select * from q", "A C", "1|10 2|20 3|30"},
      {"select * from p union all corresponding by (c) select * from q", "C", "10 20 10 30"},
      {"select * from p intersect corresponding by (c, a, b) select * from q", "C A", "10|1"},
      {"select * from p except corresponding select * from q", "A C", "2|20"},
      // Without CORRESPONDING the second column pairs with D whatever its name.
      {"select a, b from p union select a, d from q", "A B", "1|p1 1|q1 2|p2 3|q3"},
      // A left column without a right partner is left out.
      {"select a, b, c from p union all select a from q", "A", "1 2 1 3"},
      // The result column is as wide as the wider input's.
      {"select b from p union select d from q order by 1", "B", "p1 p2 q1 q3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const Rows r = Run(c.sql);
    EXPECT_EQ(Joined(r.columns), c.columns);
    EXPECT_EQ(Joined(r.rows), c.rows);
  }
}

TEST_F(SetOperationTest, BlobColumnsStayOnlyInADistinctUnion) {
  CreateTable("bx", {{"V", AT::kInteger}, {"B", AT::kBlob}, {"G", AT::kGuid}});
  Fill("bx", {{1, TSDBValue(), TSDBValue()}});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select v, b from bx union select v, b from bx", "V B"},
      {"select v, b, g from bx union all select v, b, g from bx", "V"},
      {"select b, v from bx intersect select b, v from bx", "V"},
      {"select v, g from bx except select v, g from bx", "V"},
  };
  for (const auto& [sql, columns] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Joined(Run(sql).columns), columns);
  }
}

TEST_F(SetOperationTest, Errors) {
  Values({1}, {2});
  CreateTable("s", {{"T", AT::kString, 8}, {"D", AT::kDate}});
  CreateTable("bx", {{"B", AT::kBlob}});
  Fill("s", {{"x", TSDBValue::DateTime(45000)}});
  ExpectErrors(
      {{"select v from x union corresponding by v select v from y",
        Err::kCorrespondingOpenExpected,
        "Token '(' expected, but 'v' found at line 1, column 40"},
       {"select v from x union insert into y values (1)", Err::kQueryExpressionSelectExpected,
        "Token 'SELECT' expected, but 'insert' found at line 1, column 23"},
       {"select v from x intersect all corresponding from y",
        Err::kQueryExpressionSelectExpected,
        "Token 'SELECT' expected, but 'from' found at line 1, column 45"},
       {"select b from bx union all select b from bx", Err::kSetOperationNoColumns,
        "Empty field list, item count = 0"},
       {"select v from x union corresponding select t from s", Err::kSetOperationNoColumns,
        "Empty field list, item count = 0"},
       {"select t from s union select d from s", Err::kSetOperationCompare,
        "Cannot compare values for fields: T, D. Error: Cannot cast from 'STRING' to 'DATE' - "
        "Native error: 30051"}},
      [&](const std::string& sql) { Run(sql); });
}

TEST_F(SetOperationTest, TheOperatorReadsItsInputsWhenOpened) {
  Values({1, 2}, {2, 3});
  auto input = [&](const char* name) {
    auto table = std::make_unique<TSDBAOTable>(name, "", "MEMORY", "", "", false, true, "",
                                               &window_);
    return std::make_unique<TSDBAOTableExpr>(std::move(table));
  };
  TSDBAOUnion op(input("x"), input("y"), TSDBSetOperation::kExcept, false, true, nullptr);
  // Made, the inputs are still unread: a statement locks its tables between the two steps.
  EXPECT_FALSE(op.Left()->Materialized());
  EXPECT_FALSE(op.Right()->Materialized());
  EXPECT_EQ(TempTables(), "");
  op.Open(true, TSDBOuterReferences{});
  EXPECT_EQ(op.Count(), 1);
  TSDBFields empty;
  const testing::Raised raised = RaisedBy([&] {
    TSDBAOUnion bad(input("x"), input("y"), TSDBSetOperation::kUnion, true, true, &empty);
  });
  EXPECT_EQ(raised.code, ErrNumber(Err::kCorrespondingListEmpty));
}

TEST_F(SetOperationTest, TheClubsProductNumbersOfSalesAndOrders) {
  CreateInvoiceLines();
  Fill("invoice1", {Line("SA001000001", "C1", "P3", "Pad", 2, 10, "05/01/2567", 1),
                    Line("SA001000001", "C1", "P1", "Pen", 1, 25, "05/01/2567", 1),
                    Line("SA001000002", "C2", "P3", "Pad", 5, 10, "17/02/2567", 1)});
  CreateTable("order1", {{"ORD_NO", AT::kString, 11}, {"PRO_NO", AT::kString, 15}});
  Fill("order1", {{"OR1", "P2"}, {"OR1", "P1"}, {"OR2", "P0"}});
  const Rows r = Run(
      "select distinct(pro_no) from invoice1 union select distinct(pro_no) from order1 "
      "order by pro_no");
  EXPECT_EQ(Joined(r.columns), "PRO_NO");
  EXPECT_EQ(Joined(r.rows), "P0 P1 P2 P3");
}

}  // namespace
}  // namespace sdb::sql_test
