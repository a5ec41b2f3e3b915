// Labels: sqlselect
// The SELECT grammar and ORDER BY as parsed, without running: what each form gives.  Each
// error with its code, token and place is a case of cases/sql_select.cases.
#include "engine/sql/sql_select.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/codepage.h"
#include "engine/sql/expr/expression.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_union.h"
#include "sql_test_util.h"

namespace sdb {
namespace {


// The parsed statement of the first command of `sql`.
struct Parsed {
  // A parse error leaves this constructor as an exception, which the nesting test relies on.
  // NextCommand has to run first, because ParseCommand reads the command the lexer stands on.
  explicit Parsed(const std::string& sql) : lexer(sql, nullptr) {
    lexer.NextCommand();
    command = TSDBSQLProcessor::ParseCommand(lexer, nullptr);
  }
  // The cast is unchecked, so it holds only for text that parses to a TSDBSQLUnion. Even a single
  // SELECT arrives wrapped in one, with the SELECT itself at the root.
  TSDBSQLUnion& Union() const { return static_cast<TSDBSQLUnion&>(*command); }
  const TSDBSQLSelect& Select() const { return *Union().Root().Select; }
  // Declared before the command, so it is constructed first and destroyed last.
  TSDBLexer lexer;
  std::unique_ptr<TSDBSQLCommand> command;
};

// A star wins over an expression, and an expression is always the word "expr" whatever it
// contains, so `b + 1 s` gives "expr as s". The table prefix goes on after that choice, which is
// how `t.*` keeps its table.
std::string Describe(const TSDBSelectListItem& item) {
  std::string text = item.IsStar ? "*" : item.IsExpression ? "expr" : item.ColumnName;
  if (!item.TableName.empty()) text = item.TableName + "." + text;
  if (!item.Alias.empty()) text += " as " + item.Alias;
  return text;
}

std::string Items(const TSDBSQLSelect& select) {
  std::string text;
  for (const TSDBSelectListItem& item : select.Items())
    text += (text.empty() ? "" : ", ") + Describe(item);
  return text;
}

TEST(SqlSelectGrammarTest, SelectListAliasesAndTop) {
  struct Case {
    std::string sql;
    std::string items;
    bool distinct;
    // -1 means the part was not written, which keeps `top 0` (0, -1) apart from no TOP at all (-1,
    // -1). In `top 10, 5` the count comes first and the start second.
    int32_t top_count, top_start;
  };
  const std::vector<Case> cases = {
      {"select a as \"x\" from t", "a as x", false, -1, -1},
      {"select a x from t", "a as x", false, -1, -1},
      {"select a [x] from t", "a as x", false, -1, -1},
      {"select a 'x' from t", "a as x", false, -1, -1},
      {"select t.a, b + 1 s, count(*) from t", "t.a, expr as s, expr", false, -1, -1},
      {"select all a from t", "a", false, -1, -1},
      {"select distinct(unit_price) from t", "unit_price", true, -1, -1},
      {"select top 10 a from t", "a", false, 10, -1},
      {"select top 10, 5 a from t", "a", false, 10, 5},
      {"select distinct top 0 * from t", "*", true, 0, -1},
      {"select *, a + b as s from t", "*, expr as s", false, -1, -1},
      {"select a, * from t", "a, *", false, -1, -1},
      {"select t.*, a from t", "t.*, a", false, -1, -1},
      // Bare names before ",", FROM, INTO or the end, and names that are more than that.
      {"select a, _b, `from`, [c] from t", "a, _b, from, c", false, -1, -1},
      {"select a, b into r from t", "a, b", false, -1, -1},
      {"select a - b, c + 1, d || e, count(g), h.i from t", "expr, expr, expr, expr, h.i", false,
       -1, -1},
      {"select a b, c as d, " + platform::Utf8ToCp874("ชื่อ") + " from t",
       "a as b, c as d, " + platform::Utf8ToCp874("ชื่อ"), false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Must stay alive for the whole iteration, since `select` refers into the command it owns.
    Parsed parsed(c.sql);
    const TSDBSQLSelect& select = parsed.Select();
    EXPECT_EQ(Items(select), c.items);
    EXPECT_EQ(select.Distinct(), c.distinct);
    EXPECT_EQ(select.TopCount(), c.top_count);
    EXPECT_EQ(select.TopStart(), c.top_start);
    // True only for a lone unqualified star: `*, a + b as s` and `t.*, a` both give false, while
    // DISTINCT and TOP before the star do not matter.
    EXPECT_EQ(select.SelectAll(), c.items == "*");
  }
}

TEST(SqlSelectGrammarTest, TableReferencesAndJoinsParse) {
  {
    Parsed parsed("select * from user");  // a reserved word names a table
    EXPECT_EQ(parsed.Select().Tables()[0]->TableName, "user");
    EXPECT_FALSE(parsed.Select().Tables()[0]->InMemory);
  }
  {
    // MEMORY before a name is a flag on the reference and not a database name, and the alias comes
    // before PASSWORD.
    Parsed parsed("select * from memory t x password 'pw'");
    const TSDBTableReference& t = *parsed.Select().Tables()[0];
    EXPECT_TRUE(t.InMemory);
    EXPECT_EQ(t.TableName + "/" + t.Alias + "/" + t.Password, "t/x/pw");
  }
  {
    Parsed parsed("select * from club.product p");
    const TSDBTableReference& t = *parsed.Select().Tables()[0];
    EXPECT_EQ(t.DatabaseName + "/" + t.TableName + "/" + t.Alias, "club/product/p");
  }
  {
    // Parentheses around a plain name do not make a subquery, and the alias after them belongs to
    // the table.
    Parsed parsed("select * from (product) p");
    EXPECT_EQ(parsed.Select().Tables()[0]->Alias, "p");
  }
  {
    Parsed parsed("select * from (select a from t) s");
    // A subquery is itself a union held by the reference, so its select list is reached through
    // that union's root.
    const TSDBTableReference& s = *parsed.Select().Tables()[0];
    EXPECT_EQ(s.Kind, TSDBTableReferenceKind::kSubquery);
    EXPECT_EQ(s.Alias, "s");
    EXPECT_EQ(Items(*s.Subquery->Root().Select), "a");
  }
  // Joins nest to the left in the order written; LEFT OUTER and LEFT are one.
  for (const char* sql : {"select * from a left outer join b on a.k = b.k join c using (m, n)",
                          "select * from a left join b on a.k = b.k inner join c using (m,n)"}) {
    SCOPED_TRACE(sql);
    Parsed parsed(sql);
    // The last join written is the outermost node: (a left join b) is the left side of the inner
    // join with c.
    const TSDBTableReference& top = *parsed.Select().Tables()[0];
    // An assertion that stops the test, because the lines below dereference Left and Right, which
    // a reference that is not a join need not have.
    ASSERT_EQ(top.Kind, TSDBTableReferenceKind::kJoin);
    EXPECT_EQ(top.JoinType, TSDBJoinType::kInner);
    EXPECT_EQ(top.UsingColumns, (std::vector<std::string>{"m", "n"}));
    EXPECT_EQ(top.Right->TableName, "c");
    const TSDBTableReference& inner = *top.Left;
    EXPECT_EQ(inner.JoinType, TSDBJoinType::kLeft);
    EXPECT_NE(inner.OnCondition, nullptr);
    EXPECT_EQ(inner.Left->TableName + inner.Right->TableName, "ab");
  }
  {
    // The comma separates two entries of the table list, and each join stays within its own entry:
    // a with b, then c with d.
    Parsed parsed("select * from a natural full outer join b, c cross join d");
    EXPECT_EQ(parsed.Select().Tables().size(), 2u);
    EXPECT_TRUE(parsed.Select().Tables()[0]->Natural);
    EXPECT_EQ(parsed.Select().Tables()[0]->JoinType, TSDBJoinType::kFull);
    EXPECT_EQ(parsed.Select().Tables()[1]->JoinType, TSDBJoinType::kCross);
  }
}

TEST(SqlSelectGrammarTest, IntoOrderByAndTheStatementsOwnOrder) {
  {
    // The INTO target and its MEMORY and IMMEDIATE flags are read from the union, not from the
    // SELECT that contains the clause.
    Parsed parsed("select a into memory immediate r from t");
    EXPECT_EQ(parsed.Union().IntoTable(), "r");
    EXPECT_TRUE(parsed.Union().InMemory());
    EXPECT_TRUE(parsed.Union().Immediate());
  }
  {
    Parsed parsed("select a into club.r from t");
    EXPECT_EQ(parsed.Union().IntoDatabase() + "." + parsed.Union().IntoTable(), "club.r");
    EXPECT_FALSE(parsed.Union().InMemory());
  }
  // Ascending order is left unmarked, so `asc` and no direction look the same. A column given by
  // position keeps its number as text in ColumnName, hence "2 desc".
  auto sort = [](const std::vector<TSDBSortSpecification>& specs) {
    std::string text;
    for (const TSDBSortSpecification& s : specs)
      text += (text.empty() ? "" : ",") + (s.TableName.empty() ? "" : s.TableName + ".") +
              s.ColumnName + (s.Descending ? " desc" : "");
    return text;
  };
  {
    Parsed parsed("select a from t order by 2 desc, t.b asc, [c d]");
    EXPECT_EQ(sort(parsed.Select().SortSpecifications()), "2 desc,t.b,c d");
    // A single ORDER BY without parentheses stays with the SELECT and leaves the statement's own
    // list empty.
    EXPECT_FALSE(parsed.Union().HasSortSpecifications());
  }
  {
    // A second ORDER BY belongs to the statement; in parentheses the first does too.
    Parsed twice("select a from t order by a order by b desc");
    EXPECT_EQ(sort(twice.Select().SortSpecifications()), "a");
    EXPECT_EQ(sort(twice.Union().SortSpecifications()), "b desc");
    // The closing parenthesis ends the SELECT, so the ORDER BY after it can only go to the union.
    Parsed bracketed("(select a from t) order by a");
    EXPECT_EQ(sort(bracketed.Union().SortSpecifications()), "a");
  }
}

TEST(SqlSelectGrammarTest, NestingStopsAtTheLimit) {
  // Five levels past the limit, so the outcome does not hinge on whether the outermost level is
  // counted.
  const int depth = kMaxNestingDepth + 5;
  const std::string open(static_cast<size_t>(depth), '('), close(static_cast<size_t>(depth), ')');
  // Three places where parentheses nest: around a table name, around a whole statement, and around
  // a subquery in FROM.
  for (const std::string& sql :
       {"select * from " + open + "t" + close, open + "select * from t" + close,
        "select * from " + open + "select * from t" + close + " x"}) {
    SCOPED_TRACE(sql.substr(0, 40));
    // The error is raised while Parsed is being constructed, so no command exists to look at and
    // only the code is compared.
    EXPECT_EQ(testing::CodeOf([&] { Parsed parsed(sql); }), ErrNumber(Err::kNestingTooDeep));
  }
  // Nesting below the limit leaves no trace: four pairs of parentheses still give the plain table
  // t.
  Parsed shallow("select * from ((((t))))");
  EXPECT_EQ(shallow.Select().Tables()[0]->TableName, "t");
}

}  // namespace
}  // namespace sdb
