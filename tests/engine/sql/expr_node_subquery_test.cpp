// Labels: sqljoin
// Subqueries run through SELECT over MEMORY tables: scalar values and their errors, IN, EXISTS
// and quantified comparisons, correlated or not, against the rows the equivalent join or a
// reference gives; how often a subquery runs and locates; FROM subqueries joined with tables.
// The fixture checks after each test that no working table is left in TEMP.
#include "engine/sql/expr_node_subquery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/sql/expr/expression.h"
#include "engine/sql/lexer.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

class SubqueryTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    // Members and their sales: K the member, V an amount.
    CreateTable("m", {{"K", AT::kInteger}, {"NAME", AT::kString, 10}});
    CreateTable("s", {{"K", AT::kInteger}, {"V", AT::kInteger}});
    CreateTable("e", {{"K", AT::kInteger}, {"V", AT::kInteger}});
    Fill("m", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {TSDBValue(), "n"}});
    Fill("s", {{1, 10}, {1, 30}, {3, 20}, {5, 40}, {TSDBValue(), 50}});
  }
};

TEST_F(SubqueryTest, InTheSelectListHavingJoinsAndSetOperations) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select name, (select count(*) from s) from m", "a|5 b|5 c|5 d|5 n|5"},
      {"select name, (select max(v) from s where s.k = m.k) from m", "a|30 b|~ c|20 d|~ n|~"},
      {"select k, count(*) from s group by k having count(*) > (select count(*) from e)",
       "~|1 1|2 3|1 5|1"},
      {"select m.name from m join s on m.k = s.k where s.v in (select v from s where v > 20)",
       "a"},
      {"select name from m where k in (select k from s union select k from e)", "a c"},
      {"select name from m where exists "
       "(select k from s where s.k = m.k union select k from e)",
       "a c"},
  };
  for (const auto& [sql, rows] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Text(sql), rows);
  }
}

TEST_F(SubqueryTest, ScalarSubqueries) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select name from m where k = (select max(k) from s where k < 5)", "c"},
      {"select name from m where name < (select max(name) from m where k < 3)", "a"},
      // MAX of a text keeps the column's width.
      {"select max(name), min(name) from m", "n|a"},
      {"select name from m where k = (select k from s where v = 20)", "c"},
      // Correlated: the member's largest sale.
      {"select name from m where (select max(v) from s where s.k = m.k) > 25", "a"},
  };
  for (const auto& [sql, rows] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Text(sql), rows);
  }
  ExpectErrors(
      {{"select name from m where k = (select k, v from s)", Err::kSubqueryFieldCount,
        "Subquery must have only one result field, but subquery's FieldCount=2"},
       {"select name from m where k = (select k from s)", Err::kSubqueryManyRows,
        "Subquery must have only one row"},
       {"select name from m where k = (select k from s where v > 100)", Err::kSubqueryNoRows,
        "Subquery must have one row, but it contains 0 rows"},
       {"select name from m where k = (select k from e)", Err::kSubqueryNoRows,
        "Subquery must have one row, but it contains 0 rows"}},
      [&](const std::string& sql) { Run(sql); });
}

TEST_F(SubqueryTest, InExistsAnyAndAll) {
  // s.k holds 1, 1, 3, 5 and NULL; e is empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select name from m where k in (select k from s)", "a c"},
      // A NULL row may hold any value, so no value is known to be absent (as "<> ALL" fails
      // on a NULL row); NULL itself is neither in nor not in a list that has rows.
      {"select name from m where k not in (select k from s)", ""},
      {"select name from m where k not in (select k from s where k is not null)", "b d"},
      {"select name from m where not (k in (select k from s))", ""},
      {"select name from m where k not in (select k from e)", "a b c d n"},
      {"select name from m where k in (select k from e)", ""},
      {"select name from m where exists (select * from s where v > 45)", "a b c d n"},
      {"select name from m where not exists (select * from e)", "a b c d n"},
      {"select name from m where k > any (select k from s)", "b c d"},
      {"select name from m where k = some (select k from s where k > 1)", "c"},
      {"select name from m where k >= all (select k from s where k < 4)", "c d"},
      {"select name from m where k <> all (select k from s where k is not null)", "b d"},
      // A NULL row satisfies no comparison: ALL over it fails.
      {"select name from m where k < all (select k from s)", ""},
      // Over no rows ANY and ALL are both false.
      {"select name from m where k > any (select k from e)", ""},
      {"select name from m where k > all (select k from e)", ""},
      {"select name from m where not (k < all (select k from e))", "a b c d n"},
  };
  for (const auto& [sql, rows] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Text(sql), rows);
  }
}

TEST_F(SubqueryTest, CorrelatedSubqueriesGiveTheRowsOfTheJoin) {
  Fill("s", {{2, 5}, {4, 60}});
  // Each pair: a subquery form and the join that gives the same rows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select name from m where exists (select * from s where s.k = m.k)",
       "select distinct m.name from m, s where m.k = s.k"},
      {"select name from m where exists (select * from s where s.k = m.k and s.v > 25)",
       "select distinct m.name from m join s on m.k = s.k where s.v > 25"},
      {"select name from m where k in (select k from s where s.v > m.k * 10)",
       "select distinct m.name from m, s where m.k = s.k and s.v > m.k * 10"},
      {"select name from m where not exists (select k from s where s.k = m.k)",
       "select m.name from m left join s on m.k = s.k where s.v is null"},
      {"select s.v from s where s.k is not null and "
       "s.v > 15 * (select count(*) from m where m.k < s.k)",
       "select s.v from s where s.k is not null and s.v > 15 * (s.k - 1)"},
  };
  for (const auto& [subquery, join] : cases) {
    SCOPED_TRACE(subquery);
    std::vector<std::string> expected = Run(join).rows, got = Run(subquery).rows;
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(Joined(got), Joined(expected));
    EXPECT_FALSE(got.empty());
  }
  // Every outer row ran the subquery, and each run's working tables went with it: what is
  // left in TEMP is at most the statement's own result.
  const int64_t runs = TSDBExprNodeSubquery::RunCount();
  Run("select name from m where exists (select * from s where s.k = m.k)");
  EXPECT_EQ(TSDBExprNodeSubquery::RunCount() - runs, 5);
  EXPECT_LE(Joined(Run("select k from m where k = 1 and exists (select * from s where s.k = m.k)")
                       .rows)
                .size(),
            1u);
  std::vector<std::string> temp;
  temp_keeper_.ListTables(temp);
  EXPECT_LE(temp.size(), 1u) << TempTables();
}

TEST_F(SubqueryTest, AnUncorrelatedInRunsOnceAndLocatesEachNewValueOnce) {
  CreateTable("r", {{"K", AT::kInteger}});
  Fill("r", {{3}, {3}, {3}, {2}, {2}, {3}});
  const int64_t runs = TSDBExprNodeSubquery::RunCount();
  const int64_t locates = TSDBExprNodeSubquery::LocateCount();
  EXPECT_EQ(Text("select k from r where k in (select k from s)"), "3 3 3 3");
  EXPECT_EQ(TSDBExprNodeSubquery::RunCount() - runs, 1);
  // 3, then 2, then 3 again: a value equal to the last one tested is answered from the cache.
  EXPECT_EQ(TSDBExprNodeSubquery::LocateCount() - locates, 3);
}

// A cursor whose filter holds a subquery takes the table locks in the order that lets the
// subquery open its own tables: the condition must say it may run queries, wherever the
// subquery stands in it.
TEST_F(SubqueryTest, AConditionSaysItMayRunQueriesWhereverItsSubqueryStands) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"k = 1 and name like 'a%'", false},
      {"k in (select k from s)", true},
      {"not exists (select k from e)", true},
      {"k = 1 or (name = 'a' and v > all (select v from s))", true},
      {"k + (select max(k) from s) > 2", true},
  };
  for (const auto& [text, may_run] : cases) {
    SCOPED_TRACE(text);
    TSDBLexer lexer(text, nullptr);
    lexer.NextCommand();
    TSDBExpression condition;
    condition.ParseCondition(nullptr, lexer);
    condition.Lexer = nullptr;
    EXPECT_EQ(condition.MayRunQueries(), may_run);
  }
}

TEST_F(SubqueryTest, FromSubqueriesJoinTables) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select m.name, t.total from m, (select k, sum(v) total from s group by k) t "
       "where m.k = t.k order by m.name",
       "a|40 c|20"},
      {"select m.name, t.total from m left join (select k, sum(v) total from s group by k) t "
       "on m.k = t.k where m.k < 3 order by m.name",
       "a|40 b|~"},
      {"select x.name from (select name, k from m where k > 1) x where x.k in "
       "(select k from s) ",
       "c"},
  };
  for (const auto& [sql, rows] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Text(sql), rows);
  }
}

TEST_F(SubqueryTest, NestedSubqueriesStopAtTheNestingLimit) {
  auto nested = [](int depth) {
    std::string sql = "select name from m where k in ";
    for (int i = 0; i < depth; ++i) sql += "(select k from s where k in ";
    sql += "(1, 3)";
    for (int i = 0; i < depth; ++i) sql += ")";
    return sql;
  };
  EXPECT_EQ(Text(nested(3)), "a c");
  const testing::Raised raised = RaisedBy([&] { Run(nested(400)); });
  EXPECT_EQ(raised.code, ErrNumber(Err::kNestingTooDeep));
}

}  // namespace
}  // namespace sdb::sql_test
