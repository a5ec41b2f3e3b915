// Labels: sqlexpr
// The expression grammar over printed trees: shapes, literals, parameters, predicates, every
// function with each of its committed errors, CASE and CAST, subqueries, the nesting limit and
// the work a deeply nested text costs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/expr/expression.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// One row of a table: the text to parse and the whole printed outcome. Errors are compared as text
// too, so a changed code, wording, line or column fails the row.
struct Case {
  const char* text;
  const char* expected;  // printed tree (and " | token" when tokens are left), or "E<code> ..."
};

// Parses each text as a condition without parameters. The text is added to the failure message,
// since a table has one loop and no line number of its own per row.
void ExpectConditions(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Condition(c.text), c.expected) << c.text;
}

// The same for texts parsed as a value, where a bare column, literal or function call is a
// complete expression.
void ExpectValues(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(ValueOf(c.text), c.expected) << c.text;
}

TEST(ExpressionParserTest, ShapesOfConditions) {
  // OR makes a node of two operands and nests to the left, while AND gathers its terms in one flat
  // list; the nesting tests at the end depend on this difference. IS TRUE and IS NOT FALSE vanish,
  // IS FALSE and IS NOT TRUE become NOT, and IS UNKNOWN becomes IS NULL over the condition. A
  // token that cannot continue the condition, as in "a = 1 b", is no error here: it stays unread
  // and is printed after the bar.
  ExpectConditions({
      {"a = 1 OR b = 2 OR c = 3", "(OR (OR (= a 1) (= b 2)) (= c 3))"},
      {"a = 1 AND b = 2 AND c = 3", "(AND (= a 1) (= b 2) (= c 3))"},
      {"a = 1 AND (b = 2 AND c = 3)", "(AND (= a 1) (= b 2) (= c 3))"},
      {"a = 1 AND (b = 2 AND (c = 3 AND d = 4))", "(AND (= a 1) (= b 2) (= c 3) (= d 4))"},
      // A nested AND is replaced by its operands at the end of the list.
      {"(a = 1 AND b = 2) AND c = 3", "(AND (= c 3) (= a 1) (= b 2))"},
      {"a = 1 OR b = 2 AND c = 3", "(OR (= a 1) (AND (= b 2) (= c 3)))"},
      {"NOT a = 1", "(NOT (= a 1))"},
      {"NOT NOT a = 1", "E30066 Boolean expression expected, but 'NOT' found at line 1, column 5"},
      {"(a = 1) IS TRUE", "(= a 1)"},
      {"(a = 1) IS NOT FALSE", "(= a 1)"},
      {"(a = 1) IS FALSE", "(NOT (= a 1))"},
      {"(a = 1) IS NOT TRUE", "(NOT (= a 1))"},
      {"a = 1 IS UNKNOWN", "(IS NULL (= a 1))"},
      {"a = 1 IS NOT UNKNOWN", "(IS NOT NULL (= a 1))"},
      {"x IS TRUE", "E30066 Boolean expression expected, but 'x' found at line 1, column 1"},
      {"(a = 1) IS MAYBE",
       "E30067 Token 'TRUE, FALSE or UNKNOWN' expected, but 'MAYBE' found at line 1, column 12"},
      {"(a = 1) IS",
       "E30067 Token 'TRUE, FALSE or UNKNOWN' expected, but 'IS' found at line 1, "
       "column 9"},
      // A condition that begins with "(" is a condition in parentheses.
      {"(price * qty) > 100",
       "E30066 Boolean expression expected, but 'price' found at line 1, column 2"},
      {"((price * qty) > 100)",
       "E30066 Boolean expression expected, but 'price' found at line 1, column 3"},
      {"price * qty > 100", "(> (* price qty) 100)"},
      {"(price * qty > 100)", "(> (* price qty) 100)"},
      {"100 < (price * qty)", "(< 100 (* price qty))"},
      {"x = (a = 1)", "E30071 Token ')' expected, but '=' found at line 1, column 8"},
      {"TRUE", "TRUE"},
      {"a = 1 b", "(= a 1) | b"},
      {"", "E30118 Unexpected end of SQL command found at line 0, column 0"},
  });
}

TEST(ExpressionParserTest, ArithmeticAndConcatenation) {
  // Subtraction has no node of its own: "a - b - c" becomes one sum of a, NEG b and NEG c.
  // Products and quotients nest to the left, one level per operator. A plus sign with a text
  // operand turns into concatenation, and "x + 1 || 'a'" becomes a single concatenation of three.
  // When no value can be built, as in "x - 'a'", the parser goes back and reports the first token
  // of the condition, here x in column 1.
  ExpectConditions({
      {"a - b - c > 0", "(> (+ a (NEG b) (NEG c)) 0)"},
      {"a * b / c = 1", "(= (/ (* a b) c) 1)"},
      {"a + b * -c = 1", "(= (+ a (* b (NEG c))) 1)"},
      {"x = +5", "(= x 5)"},
      {"x = -5", "(= x (NEG 5))"},
      {"UPPER(name) + 'x' = 'AX'", "(= (|| (UPPER name) 'x') 'AX')"},
      {"name + 'x' = 'ax'", "(= (|| name 'x') 'ax')"},
      {"name || 'x' || 'y' = 'ax'", "(= (|| name 'x' 'y') 'ax')"},
      // String literals never enter arithmetic.
      {"2 + 'x' = '2x'", "(= (|| 2 'x') '2x')"},
      {"x + 1 || 'a' = 'b'", "(= (|| x 1 'a') 'b')"},
      {"x - 'a' = 1", "E30066 Boolean expression expected, but 'x' found at line 1, column 1"},
  });
  ExpectValues({
      {"x + NULL", "(|| x) | NULL"},  // the NULL is left to the caller
      {"(a)", "a"},
      {"((('abc')))", "'abc'"},
      {"NOT", "<none> | NOT"},
  });
}

TEST(ExpressionParserTest, Literals) {
  // The suffix shows the type chosen: L for a large integer, F for a floating-point number.
  // 2147483646 is still a plain integer, but 2147483647, the highest 32-bit value, is already a
  // large one. A minus sign is never part of the literal, so -5 is NEG over 5. A reserved word
  // such as DATE can name a column only behind a table name, in brackets or in backquotes.
  ExpectConditions({
      {"x = 2147483646", "(= x 2147483646)"},
      {"x = 2147483647", "(= x 2147483647L)"},
      {"x = 9223372036854775807", "(= x 9223372036854775807L)"},
      {"x = -5", "(= x (NEG 5))"},
      {"x = 1.5", "(= x 1.5F)"},
      {"x = 1E3", "(= x 1000F)"},
      {"name = ''", "(= name NULL:STRING)"},
      {"name = \"Ab\"", "(= name 'Ab')"},
      {"x = NULL", "(= x NULL:INTEGER)"},
      {"x = TRUE", "(= x TRUE)"},
      {"t.DATE = 1", "(= t.DATE 1)"},
      {"[DATE] = 1", "(= DATE 1)"},
      {"`SUM` = 1", "(= SUM 1)"},
      {"DATE = 1", "E30066 Boolean expression expected, but 'DATE' found at line 1, column 1"},
  });
}

TEST(ExpressionParserTest, ParametersGiveConstantsOfTheirType) {
  TSDBSQLParams params;
  // Adds a parameter, names it, then lets the caller set its value. The order of the calls matters
  // for "?", which has no name to be found by.
  auto add = [&](const char* name, const std::function<void(TSDBVariant&)>& set) {
    TSDBSQLParam& p = params.AddParam();
    p.SetName(name);
    set(p);
  };
  // As the first parameter added, n is also the one that a lone "?" takes, hence the 5 in "x = ?".
  add("n", [](TSDBVariant& v) { v.SetAsInteger(5); });
  add("s", [](TSDBVariant& v) { v.SetAsString("ab"); });
  // Day 738000 prints as 29/07/2021, counting 1 January of the year 1 as day 1.
  add("d", [](TSDBVariant& v) { v.SetAsDateNumber(738000); });
  add("b", [](TSDBVariant& v) { v.SetAsBoolean(true); });
  // Cleared without a type: as a constant it takes the same form as a literal NULL, NULL:INTEGER.
  add("z", [](TSDBVariant& v) { v.Clear(); });
  add("blob", [](TSDBVariant& v) { v.SetData("xy", 2, BT::kBlob, true); });
  add("p", [](TSDBVariant& v) { v.SetAsString("A%"); });
  // A parameter is replaced by its value while parsing, so the trees hold constants and no
  // parameter nodes. The constant can then start a longer operand: ":n * 2" gives (* 5 2), and ":s
  // + 'c'" is a concatenation because the value is text. "name like:p" shows that the colon needs
  // no space before it.
  const Case cases[] = {
      {"x = :n", "(= x 5)"},
      {"x = :n + 1", "(= x (+ 5 1))"},
      {"x = :s", "(= x 'ab')"},
      {"x = :s || 'c'", "(= x (|| 'ab' 'c'))"},
      {"x = :d", "(= x 15:29/07/2021)"},
      {":b", "TRUE"},
      {"x = :z", "(= x NULL:INTEGER)"},
      {"x = :blob", "(= x 18:2 bytes)"},
      {"name like:p", "(LIKE name 'A%')"},
      {"x = ?", "(= x 5)"},
      // A column against a parameter alone, and what more makes of it.
      {"x >= :n ORDER BY x", "(>= x 5) | ORDER"},
      {"_x <> :s", "(<> _x 'ab')"},
      {"x < :n group", "(< x 5) | group"},
      {"x = :n * 2", "(= x (* 5 2))"},
      {"x = :s + 'c'", "(= x (|| 'ab' 'c'))"},
      {"x = :n AND y = :s", "(AND (= x 5) (= y 'ab'))"},
      {"x = :n OR y = :s", "(OR (= x 5) (= y 'ab'))"},
      {"x = :n IS TRUE", "(= x 5)"},
      {"x = :s where", "(= x 'ab') | where"},
      {"t.x = :n", "(= t.x 5)"},
      {"`from` = :n", "(= from 5)"},
      {"x = :s LIKE 'a'", "(= x 'ab') | LIKE"},
  };
  // Each text gets a new parse over the same parameters, so "?" starts from the first one whatever
  // rows came before.
  for (const Case& c : cases) EXPECT_EQ(Condition(c.text, &params), c.expected) << c.text;
}

TEST(ExpressionParserTest, AColumnAgainstAParameterParsesAsInParentheses) {
  // In parentheses every comparison takes the general rules; alone, the short way where it
  // applies: the trees must be the same for every type and operator.
  TSDBSQLParams params;
  auto add = [&](const char* name, const std::function<void(TSDBVariant&)>& set) {
    TSDBSQLParam& p = params.AddParam();
    p.SetName(name);
    set(p);
  };
  add("i", [](TSDBVariant& v) { v.SetAsInteger(-5); });
  add("l", [](TSDBVariant& v) { v.SetAsLargeInt(1LL << 40); });
  add("f", [](TSDBVariant& v) { v.SetAsDouble(2.5); });
  add("c", [](TSDBVariant& v) { v.SetAsCurrency(3.25); });
  add("s", [](TSDBVariant& v) { v.SetAsString("ab*"); });
  add("e", [](TSDBVariant& v) { v.SetAsString(""); });
  add("w", [](TSDBVariant& v) { v.SetAsWideString(u"wide"); });
  // A NULL that has a type, next to one that has none on the following line: both ways through the
  // parser must treat each of them alike.
  add("ns", [](TSDBVariant& v) { v.Clear(BT::kString); });
  add("nu", [](TSDBVariant& v) { v.Clear(); });
  add("d", [](TSDBVariant& v) { v.SetAsDateNumber(738000); });
  add("b", [](TSDBVariant& v) { v.SetAsBoolean(false); });
  add("blob", [](TSDBVariant& v) { v.SetData("xy", 2, BT::kBlob, true); });
  // Six operators, twelve parameters, three columns and eight tails give 1728 texts, each parsed
  // twice. The tails are words that may follow a condition in a query, where the short way has to
  // notice that the comparison is over.
  for (const char* op : {"=", "<>", "<", ">", "<=", ">="})
    for (const char* name : {"i", "l", "f", "c", "s", "e", "w", "ns", "nu", "d", "b", "blob"})
      for (const char* column : {"x", "_x", "pro_no"})
        for (const char* tail : {"", " ORDER BY x", " group by x", " HAVING", " UNION",
                                 " EXCEPT", " MINUS", " INTERSECT"}) {
          const std::string text = std::string(column) + " " + op + " :" + name;
          SCOPED_TRACE(text + tail);
          const std::string alone = Condition(text + tail, &params);
          // The parentheses enclose the comparison but not the tail, so both parses must stop at
          // the same token and print the same rest.
          EXPECT_EQ(alone, Condition("(" + text + ")" + tail, &params));
          // Two equal error messages would satisfy the line above. This check rules that out where
          // there is a tail: the bar must appear exactly when a tail was given, and a message has
          // none.
          EXPECT_EQ(alone.find(" | ") == std::string::npos, *tail == '\0') << alone;
        }
}

TEST(ExpressionParserTest, Predicates) {
  // Commas in an IN list are optional. BETWEEN claims the first AND for itself, so in "x NOT
  // BETWEEN 1 AND 5 AND y = 2" only the second one joins two conditions. A predicate with a
  // missing operand is given up as a whole and reported at x, where the condition began. The
  // unclosed list is reported at once instead, at its opening parenthesis in column 6.
  ExpectConditions({
      {"x IN (1 2 3)", "(IN x 1 2 3)"},
      {"x IN (1, 2, 3)", "(IN x 1 2 3)"},
      {"x NOT IN ('a', 'b')", "(NOT IN x 'a' 'b')"},
      {"x IN (1, )", "E30066 Boolean expression expected, but 'x' found at line 1, column 1"},
      {"x IN ()", "E30066 Boolean expression expected, but 'x' found at line 1, column 1"},
      {"x IN (1, 2", "E30059 Missing symbol ')' at line 1, column 6"},
      {"x LIKE 'a%'", "(LIKE x 'a%')"},
      {"x NOT LIKE 'a%'", "(NOT LIKE x 'a%')"},
      {"x LIKE", "E30066 Boolean expression expected, but 'x' found at line 1, column 1"},
      {"x BETWEEN 1 AND 5", "(BETWEEN x 1 5)"},
      {"x NOT BETWEEN 1 AND 5 AND y = 2", "(AND (NOT BETWEEN x 1 5) (= y 2))"},
      {"x BETWEEN 1 OR 5", "E30066 Boolean expression expected, but 'x' found at line 1, column 1"},
      {"x IS NULL", "(IS NULL x)"},
      {"x IS NOT NULL", "(IS NOT NULL x)"},
      {"x <> 1 AND x >= 2 AND x <= 3 AND x < 4 AND x > 5",
       "(AND (<> x 1) (>= x 2) (<= x 3) (< x 4) (> x 5))"},
  });
}

TEST(ExpressionParserTest, Subqueries) {
  // Until a subquery factory exists, a SELECT inside an expression is refused, and the message
  // points at the SELECT and not at the parenthesis before it.
  EXPECT_EQ(Condition("x = (SELECT y FROM t)"),
            "E30072 Subqueries are not supported here: 'SELECT' found at line 1, column 6");
  EXPECT_EQ(Condition("EXISTS (SELECT y FROM t)"),
            "E30072 Subqueries are not supported here: 'SELECT' found at line 1, column 9");
  // Its construction is all it takes for subqueries to parse, so it must come after the two
  // refusals above and live until the table is done.
  FakeSubqueryFactory factory;
  // The brackets show what is asked of the query: one column and one row where it stands for a
  // single value, one column for IN, ALL, ANY and SOME, and nothing for EXISTS. SOME gives the
  // same tree as ANY.
  ExpectConditions({
      {"x = (SELECT y FROM t)", "(= x (SUBQUERY[1col][1row] SELECT y FROM t))"},
      // Every ")" after the query goes with it, so this one is not a condition in parentheses.
      {"(SELECT y FROM t) = x", "(= (SUBQUERY[1col][1row] SELECT y FROM t) x)"},
      {"x > ALL (SELECT y FROM t)", "(>:all x (SUBQUERY[1col] SELECT y FROM t))"},
      {"x = ANY (SELECT y FROM t)", "(=:any x (SUBQUERY[1col] SELECT y FROM t))"},
      {"x <= SOME (SELECT y FROM t)", "(<=:any x (SUBQUERY[1col] SELECT y FROM t))"},
      {"x IN (SELECT y FROM t)", "(IN x (SUBQUERY[1col] SELECT y FROM t))"},
      {"x NOT IN (SELECT y FROM t) AND z = 1",
       "(AND (NOT IN x (SUBQUERY[1col] SELECT y FROM t)) (= z 1))"},
      {"EXISTS ((SELECT * FROM t WHERE (a = 1)))",
       "(EXISTS (SUBQUERY SELECT * FROM t WHERE ( a = 1 )))"},
      {"x + (SELECT y FROM t) > 2", "(> (+ x (SUBQUERY[1col][1row] SELECT y FROM t)) 2)"},
  });
}

TEST(ExpressionParserTest, AggregatesCaseAndCast) {
  // DISTINCT stands before the parenthesis of COUNT, not inside it. The two forms of CASE report
  // with different codes: a missing THEN is 30470 after "CASE x WHEN 1" but 30475 after "CASE WHEN
  // x = 1". Where the text simply ends, the message names the last token there is, as with the 2
  // in column 20. CAST takes AS or a comma, prints VARCHAR as STRING with its length if one was
  // given, and has one code for a missing parenthesis after a plain type, 30076, and another after
  // a length, 30465.
  ExpectValues({
      {"COUNT(*)", "(COUNT(*))"},
      {"COUNT(x)", "(COUNT x)"},
      {"COUNT DISTINCT (x)", "(COUNT DISTINCT x)"},
      {"COUNT(DISTINCT x)", "E30102 Argument expected for function 'COUNT' at line 1, column 7"},
      {"COUNT(* x)", "E30073 Token ')' expected, but 'x' found at line 1, column 9"},
      {"SUM x", "E30074 Token '(' expected, but 'x' found at line 1, column 5"},
      {"AVG(x y)", "E30075 Token ')' expected, but 'y' found at line 1, column 7"},
      {"MAX(x) + MIN(y)", "(+ (MAX x) (MIN y))"},
      {"CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END",
       "(CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c')"},
      {"CASE WHEN x > 1 THEN 'a' END", "(CASE WHEN (> x 1) THEN 'a')"},
      {"CASE WHEN x > 1 AND y = 2 THEN 1 WHEN x = 0 THEN 2 ELSE 3 END",
       "(CASE WHEN (AND (> x 1) (= y 2)) THEN 1 WHEN (= x 0) THEN 2 ELSE 3)"},
      {"CASE END",
       "E30467 Input expression for CASE function expected, but 'END' found at line 1, column 6"},
      {"CASE x THEN", "E30468 Token 'WHEN' expected, but 'THEN' found at line 1, column 8"},
      {"CASE x WHEN THEN",
       "E30469 When Expression for CASE function expected, but 'THEN' found at line 1, column 13"},
      {"CASE x WHEN 1 ELSE", "E30470 Token 'THEN' expected, but 'ELSE' found at line 1, column 15"},
      {"CASE x WHEN 1 THEN END",
       "E30469 When Expression for CASE function expected, but 'END' found at line 1, column 20"},
      {"CASE x WHEN 1 THEN 2 ELSE END",
       "E30471 'Else Result Expression' for CASE function expected, but 'END' found at line 1, "
       "column 27"},
      {"CASE x WHEN 1 THEN 2", "E30472 Token 'END' expected, but '2' found at line 1, column 20"},
      {"CASE WHEN THEN 1 END",
       "E30066 Boolean expression expected, but 'THEN' found at line 1, column 11"},
      {"CASE WHEN x = 1 ELSE 1 END",
       "E30475 Token 'THEN' expected, but 'ELSE' found at line 1, column 17"},
      {"CASE WHEN x = 1 THEN END",
       "E30476 When Expression for CASE function expected, but 'END' found at line 1, column 22"},
      {"CASE WHEN x = 1 THEN 1 ELSE END",
       "E30477 'Else Result Expression' for CASE function expected, but 'END' found at line 1, "
       "column 29"},
      {"CASE WHEN x = 1 THEN 1 x",
       "E30478 Token 'END' expected, but 'x' found at line 1, column 24"},
      {"CAST(NULL AS INTEGER)", "(CAST AS INTEGER NULL:INTEGER)"},
      {"CAST(NULL, INTEGER)", "(CAST AS INTEGER NULL:INTEGER)"},
      {"CAST(price AS VARCHAR(10))", "(CAST AS STRING price 10)"},
      {"CAST(price, VARCHAR)", "(CAST AS STRING price)"},
      {"CAST(x AS BLOB)", "E30077 Cannot convert an expression to specified type: 'BLOB'"},
      {"CAST(x AS NOTYPE)", "E30077 Cannot convert an expression to specified type: 'Unknown'"},
      {"CAST(x AS INTEGER 5)", "E30076 Token ')' expected, but '5' found at line 1, column 19"},
      {"CAST(x AS CHAR(5) 6)", "E30465 Token ')' expected, but '6' found at line 1, column 19"},
  });
}

TEST(ExpressionParserTest, FunctionsAndTheirCommittedErrors) {
  // Several spellings share one node: POSITION with IN prints as POS, ABS as DAV, SYSDATE and
  // CURRENT_TIMESTAMP as NOW. An error therefore names the node's function, so ABS('a') complains
  // about 'DAV'. Each function has its own codes for the opening parenthesis, the argument, the
  // separator and the closing parenthesis, and the column is that of the offending token: in
  // "POWER(2 10)" the 10 in column 9. Date formats must be string literals; the printed tree
  // leaves them out, so these rows do not check that the format is kept.
  ExpectValues({
      {"POS('a', name)", "(POS 'a' name)"},
      {"POSITION('a' IN name)", "(POS 'a' name)"},
      {"POS 'a'", "E30078 Token '(' expected, but 'a' found at line 1, column 5"},
      {"POS()", "E30079 Argument expected for function 'POS' at line 1, column 5"},
      {"POS('a' name)", "E30080 Token ',' or 'IN' expected, but 'name' found at line 1, column 9"},
      {"POS('a',)", "E30081 Argument expected for function 'POS' at line 1, column 9"},
      {"POS('a', name x)", "E30082 Token ')' expected, but 'x' found at line 1, column 15"},
      {"LENGTH(name) + 1", "(+ (LENGTH name) 1)"},
      {"LENGTH name", "E30083 Token '(' expected, but 'name' found at line 1, column 8"},
      {"LENGTH()", "E30085 Argument expected for function 'LENGTH' at line 1, column 8"},
      {"LENGTH(name x)", "E30084 Token ')' expected, but 'x' found at line 1, column 13"},
      {"ROWNUM", "(ROWNUM)"},
      {"DAV(x)", "(DAV x)"},
      {"ABS(-x)", "(DAV (NEG x))"},
      {"SQRT(x) * ROUND(y)", "(* (SQRT x) (ROUND y))"},
      {"ACOS(a) + ASIN(a) + ATAN(a) + CEIL(a) + COS(a) + EXP(a) + FLOOR(a) + LOG(a) + RAND(a) + "
       "SIGN(a) + SIN(a) + SQR(a)",
       "(+ (ACOS a) (ASIN a) (ATAN a) (CEIL a) (COS a) (EXP a) (FLOOR a) (LOG a) (RAND a) "
       "(SIGN a) (SIN a) (SQR a))"},
      {"SQRT x", "E20261 Token '(' expected, but 'x' found at line 1, column 6"},
      {"SQRT()", "E20262 Argument expected for function 'SQRT' at line 1, column 6"},
      {"SQRT(NULL)", "E20262 Argument expected for function 'SQRT' at line 1, column 6"},
      {"ABS('a')", "E20262 Argument expected for function 'DAV' at line 1, column 5"},
      {"SQRT(x y)", "E20263 Token ')' expected, but 'y' found at line 1, column 8"},
      {"POWER(2, 10)", "(POWER 2 10)"},
      {"POWER 2", "E20264 Token '(' expected, but '2' found at line 1, column 7"},
      {"POWER()", "E20265 Argument expected for function 'POWER' at line 1, column 7"},
      {"POWER(2 10)", "E20267 comma (\",\") expected but not found at line 1, column 9"},
      {"POWER(2,)", "E20268 Argument expected for function 'POWER' at line 1, column 9"},
      {"POWER(2, 10 x)", "E20266 Token ')' expected, but 'x' found at line 1, column 13"},
      {"UPPER(name) || LOWER(name) || TRIM(name) || LTRIM(name) || RTRIM(name)",
       "(|| (UPPER name) (LOWER name) (TRIM name) (LTRIM name) (RTRIM name))"},
      {"UPPER(1)", "(UPPER 1)"},
      {"UPPER name", "E30090 Token '(' expected, but 'name' found at line 1, column 7"},
      {"UPPER()",
       "E30092 String argument expected for function 'UPPER', but ')' found at line 1, column 7"},
      {"UPPER(name x)", "E30091 Token ')' expected, but 'x' found at line 1, column 12"},
      {"UPPER(name, 1)", "E30091 Token ')' expected, but ',' found at line 1, column 11"},
      {"SUBSTRING(name FROM 2 FOR 3)", "(SUBSTRING name 2 3)"},
      {"SUBSTRING(name, 2, 3)", "(SUBSTRING name 2 3)"},
      {"SUBSTRING(name FROM 2)", "(SUBSTRING name 2)"},
      {"SUBSTRING(name, 2 FOR)", "(SUBSTRING name 2)"},
      {"SUBSTRING name", "E30098 Token '(' expected, but 'name' found at line 1, column 11"},
      {"SUBSTRING()", "E30099 Argument expected for function 'unknown' at line 1, column 11"},
      {"SUBSTRING(name 2)",
       "E30100 Token ',' or 'from' expected, but '2' found at line 1, column 16"},
      {"SUBSTRING(name,)", "E30101 Argument expected for function 'unknown' at line 1, column 16"},
      {"SUBSTRING(name, 2 3)",
       "E30103 Token ')' or ',' or 'FOR' expected, but '3' found at line 1, column 19"},
      {"SUBSTRING(name, 2, 3 4)", "E30104 Token ')' expected, but '4' found at line 1, column 22"},
      {"TOSTRING(d, 'dd/mm/yyyy')", "(TOSTRING d)"},
      {"TOSTRING(d FROM 'yyyy') || 'x'", "(|| (TOSTRING d) 'x')"},
      {"TOSTRING d", "E30093 Token '(' expected, but 'd' found at line 1, column 10"},
      {"TOSTRING()", "E30094 Argument expected for function 'unknown' at line 1, column 10"},
      {"TOSTRING(d 'x')", "E30095 Token ',' expected, but 'x' found at line 1, column 12"},
      {"TOSTRING(d, fmt)",
       "E30096 Const DateFormat string expected, but 'fmt' found at line 1, column 13"},
      {"TOSTRING(d, 'yyyy' x)", "E30097 Token ')' expected, but 'x' found at line 1, column 20"},
      {"TODATE('01/02/2567', 'dd/mm/yyyy')", "(TODATE '01/02/2567')"},
      {"TODATE 'x'", "E30105 Token '(' expected, but 'x' found at line 1, column 8"},
      {"TODATE()", "E30107 Argument expected for function 'ToDate' at line 1, column 8"},
      {"TODATE('x' 'y')", "E30108 Token ',' expected, but 'y' found at line 1, column 12"},
      {"TODATE('x', y)",
       "E30109 Const DateFormat string expected, but 'y' found at line 1, column 13"},
      {"TODATE('x', 'dd' z)", "E30106 Token ')' expected, but 'z' found at line 1, column 18"},
      {"NOW", "(NOW)"},
      {"SYSDATE", "(NOW)"},
      {"CURRENT_TIMESTAMP", "(NOW)"},
      {"CURRENT_DATE", "(CURRENT_DATE)"},
      {"CURRENT_TIME", "(CURRENT_TIME)"},
      {"MIMETOBIN('QUJD')", "(MIMETOBIN 'QUJD')"},
      {"MIMETOBIN 'x'", "E30479 Token '(' expected, but 'x' found at line 1, column 11"},
      {"MIMETOBIN(x)",
       "E30480 String argument expected for function 'MimeToBin()', but 'x' found at line 1, "
       "column 11"},
      {"MIMETOBIN('QUJD' x)", "E30481 Token ')' expected, but 'x' found at line 1, column 18"},
  });
  // The same call as an operand of a comparison: here the condition parser has to reach the
  // function through its value rules.
  EXPECT_EQ(Condition("x = MIMETOBIN('QUJD')"), "(= x (MIMETOBIN 'QUJD'))");
}

// Unlike the other functions, this one looks at a real table during the parse, so T has to exist
// before the texts are parsed and db has to outlive them.
TEST(ExpressionParserTest, LastAutoincOpensItsTable) {
  MemoryDatabase db;
  TSDBFieldDefs fields;
  MemoryDatabase::AddField(fields, "ID", AT::kAutoInc);
  db.Create("T", fields);
  // MEMORY after the table name says where the table is found. The unknown field is noticed only
  // once the table is open, and its message carries no position, unlike the syntax errors beside
  // it.
  ExpectValues({
      {"LASTAUTOINC(T MEMORY, ID)", "(LASTAUTOINC T.ID)"},
      {"LASTAUTOINC T", "E30086 Token '(' expected, but 'T' found at line 1, column 13"},
      {"LASTAUTOINC(T ID)", "E30334 Token ',' expected, but 'ID' found at line 1, column 15"},
      {"LASTAUTOINC(T MEMORY, ID x)",
       "E30089 Token ')' expected, but 'x' found at line 1, "
       "column 26"},
      {"LASTAUTOINC(T MEMORY, NOPE)", "E30337 Field 'NOPE' not found"},
  });
}

TEST(ExpressionParserTest, EntryPointsWithoutTokens) {
  TSDBLexer lexer;
  // Adds a command that holds no tokens, which is how the parser can be started with nothing to
  // read.
  lexer.AddCommand();
  TSDBExpression e;
  // Each entry point has its own code for an empty input: 30118 for a condition, 30136 for a
  // value, 30119 for a filter. A filter of nothing but a comment has no tokens either and counts
  // as empty.
  EXPECT_EQ(CodeOf([&] { e.ParseCondition(nullptr, lexer); }), 30118);
  EXPECT_EQ(CodeOf([&] { e.ParseValue(nullptr, lexer); }), 30136);
  EXPECT_EQ(CodeOf([&] { e.ParseFilter(nullptr, "", false, false); }), 30119);
  EXPECT_EQ(CodeOf([&] { e.ParseFilter(nullptr, " -- nothing but a comment", false, false); }),
            30119);
  // The one expression went through all four failures and must still hold no tree.
  EXPECT_TRUE(e.IsEmpty());
}

TEST(ExpressionParserTest, NextTokenChecked) {
  TSDBLexer lexer("a , b", nullptr);
  lexer.NextCommand();
  TSDBExpression e;
  // The lexer is attached by hand because no Parse method runs here; RefreshToken then loads the
  // token at the current position, which is "a".
  e.Lexer = &lexer;
  e.RefreshToken();
  // A refused token is still stepped onto: the position is now at the comma, which is why the next
  // check first goes back to position 0.
  EXPECT_FALSE(e.NextTokenChecked({TTokenType::tktString}, false));  // the comma
  EXPECT_EQ(RaisedBy([&] {
              e.RestorePosition(0);
              e.NextTokenChecked({TTokenType::tktString}, true);
            }).message,
            "Unexpected token ',' found at line 1, column 3 - Native error: 30064");
  // An empty list accepts any token. The call that raised had already moved to the comma, so this
  // one arrives at "b".
  EXPECT_TRUE(e.NextTokenChecked({}, true));
  EXPECT_EQ(e.CurrentToken().Text, "b");
  // At the end of the command the flag alone decides: false returns quietly, true raises 30063
  // with the place of the last token, column 5.
  EXPECT_FALSE(e.NextTokenChecked({}, false));
  EXPECT_EQ(RaisedBy([&] { e.NextTokenChecked({}, true); }).message,
            "Unexpected end of SQL command found at line 1, column 5 - Native error: 30063");
  // The test set this pointer itself, so it also takes it back before the expression is destroyed.
  e.Lexer = nullptr;
}

// --- Nesting and the work of a parse ------------------------------------------------------------

std::string Repeat(const std::string& s, int n) {
  std::string out;
  // Reserved in one step, as the callers ask for up to 100000 copies.
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ExpressionParserTest, NestingPastTheLimitIsAnErrorNotACrash) {
  // A named predicate for EXPECT_PRED2, which prints both strings when it fails. Only the
  // beginning is compared, since the exact column is not the point in these shapes.
  auto starts = [](const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
  };
  const int n = 100000;
  const std::string deep_condition = Repeat("(", n) + "a = 1" + Repeat(")", n);
  // The limit is 1000 levels: the condition that starts in column 1 is the first, each parenthesis
  // opens one more, and the one in column 1001 is refused long before the text ends.
  EXPECT_EQ(Condition(deep_condition),
            "E30069 Expression nested too deeply at '(', line 1, column 1001");
  const std::string deep_value = "x = " + Repeat("(", n) + "1" + Repeat(")", n);
  EXPECT_PRED2(starts, Condition(deep_value), "E30069 Expression nested too deeply at '('");
  // Each OR is a level of the tree; the limit is passed at an OR or inside the term after it.
  std::string chain = "a = 1";
  for (int i = 1; i < n; ++i) chain += " OR a = 1";
  EXPECT_PRED2(starts, Condition(chain), "E30069 Expression nested too deeply at ");
  // A product nests to the left, so every further factor is a level of the tree even though the
  // text has no parentheses.
  std::string product = "x = 1";
  for (int i = 1; i < 20000; ++i) product += " * 2";
  EXPECT_PRED2(starts, Condition(product), "E30069 Expression nested too deeply at '*'");
  const std::string functions = "x = " + Repeat("DAV(", 20000) + "1" + Repeat(")", 20000);
  EXPECT_PRED2(starts, Condition(functions), "E30069 Expression nested too deeply at ");

  // Flat lists are no nesting: a long AND, IN list, sum or concatenation parses.
  std::string conjunction = "a = 1";
  for (int i = 1; i < 5000; ++i) conjunction += " AND a = " + std::to_string(i);
  TSDBExpression e;
  TSDBLexer lexer(conjunction, nullptr);
  lexer.NextCommand();
  e.ParseCondition(nullptr, lexer);
  // The first comparison and the 4999 joined to it are operands of one node, far more than the
  // nesting limit, because a list adds no depth.
  EXPECT_EQ(e.Root->OperandCount(), 5000);
  // Only the first characters are compared: an error text would begin with E, and the full print
  // would hold 5001 ones.
  EXPECT_EQ(Condition("x = 1" + Repeat(" + 1", 5000)).substr(0, 12), "(= x (+ 1 1 ");
  EXPECT_EQ(Condition("x IN (1" + Repeat(", 1", 5000) + ")").substr(0, 14), "(IN x 1 1 1 1 ");
}

TEST(ExpressionParserTest, NestingJustBelowTheLimitParses) {
  // What the limit allows must not exhaust the stack (the tests run with the sanitizers'
  // larger frames): the deepest texts of the costliest shapes, and one level more.  A
  // condition in parentheses is one level each, and its comparison's operand two more.
  EXPECT_EQ(Condition(Repeat("(", 997) + "a = 1" + Repeat(")", 997)), "(= a 1)");
  EXPECT_EQ(Condition(Repeat("(", 998) + "a = 1" + Repeat(")", 998)).substr(0, 6), "E30069");
  // NOT costs no level of its own, so the same 997 pairs fit with a NOT before each.
  EXPECT_EQ(Condition(Repeat("NOT (", 997) + "a = 1" + Repeat(")", 997)).substr(0, 21),
            "(NOT (NOT (NOT (NOT (");
  // A value in parentheses: two levels each.
  EXPECT_EQ(Condition("x = " + Repeat("(", 498) + "'t'" + Repeat(")", 498)), "(= x 't')");
  EXPECT_EQ(Condition("x = " + Repeat("(", 499) + "'t'" + Repeat(")", 499)).substr(0, 6),
            "E30069");
  // A CASE in a comparison in a CASE: three levels each.
  std::string cases = "1";
  // Wraps the text from the inside out: each round makes the previous CASE the right operand of a
  // new comparison. After 332 rounds it still parses, and the one added by hand below is too much.
  for (int i = 0; i < 332; ++i) cases = "CASE WHEN a = " + cases + " THEN 1 END";
  EXPECT_EQ(ValueOf(cases).substr(0, 30), "(CASE WHEN (= a (CASE WHEN (= ");
  EXPECT_EQ(ValueOf("CASE WHEN a = " + cases + " THEN 1 END").substr(0, 6), "E30069");
}

// Rule steps of parsing `text` as a condition.
int64_t StepsOf(const std::string& text) {
  TSDBExpression e;
  TSDBLexer lexer(text, nullptr);
  lexer.NextCommand();
  // An error would leave this function as an exception and fail the test, so the texts measured
  // must all be valid.
  e.ParseCondition(nullptr, lexer);
  return e.ParseSteps();
}

// Guards against rules that try an operand one way, go back and read it again another way: doing
// this twice per level would double the work at each depth. The steps are counted and not timed,
// so the result does not depend on the machine.
TEST(ExpressionParserTest, NestedValuesParseInLinearWork) {
  // Each shape at depths 10, 20 and 40: the work per level must not grow with the depth.
  struct Shape {
    const char* name;
    std::function<std::string(int)> text;
  };
  // The shapes put the telling part deep inside. In "sum then text" the operands look numeric
  // until a text appears, which turns the plus into concatenation. In "left operands" the nested
  // part comes before the comparison sign; at depth 2 it reads "CASE WHEN CASE WHEN x = 1 THEN 1
  // END = 1 THEN 1 END = 1".
  const Shape shapes[] = {
      {"text in parentheses",
       [](int d) { return "x = " + Repeat("(", d) + "'t'" + Repeat(")", d); }},
      {"number in parentheses",
       [](int d) { return "x = " + Repeat("(", d) + "7" + Repeat(")", d); }},
      {"sum then text",
       [](int d) { return "x = " + Repeat("(1 + ", d) + "'t'" + Repeat(") + 't'", d); }},
      {"text functions",
       [](int d) { return "x = " + Repeat("UPPER(", d) + "'t'" + Repeat(")", d); }},
      {"left operands",
       [](int d) { return Repeat("CASE WHEN ", d) + "x" + Repeat(" = 1 THEN 1 END", d) + " = 1"; }},
      {"text in parentheses, in a list",
       [](int d) { return "x IN (" + Repeat("(", d) + "'t'" + Repeat(")", d) + ")"; }},
  };
  for (const Shape& shape : shapes) {
    // Exponential work would take ages at depth 40: the shallow depths are checked first.
    const int64_t s10 = StepsOf(shape.text(10));
    // ASSERT and not EXPECT, so that the test stops before the next depth. Doubling would give at
    // least 1024 steps at depth 10 and be caught here.
    ASSERT_LT(s10, 1000) << shape.name;
    const int64_t s20 = StepsOf(shape.text(20));
    ASSERT_LT(s20, 2000) << shape.name;
    const int64_t s40 = StepsOf(shape.text(40));
    // Compares the steps per added level between depths 20 and 40 with those between 10 and 20;
    // the 1 allows for the integer division. Counts of 120, 220 and 420 give 10 against 11 and
    // pass, while squares, 100, 400 and 1600, give 60 against 31 and fail.
    EXPECT_LE((s40 - s20) / 20, (s20 - s10) / 10 + 1)
        << shape.name << ": " << s10 << " " << s20 << " " << s40;
  }
}

TEST(ExpressionParserTest, FailedParsesLeaveNothingBehind) {
  // Every error of the tables above again, checking that what the nodes took from the memory
  // manager is back (the sanitizers check the rest).
  const char* texts[] = {
      "NOT NOT a = 1",
      "(a = 1) IS MAYBE",
      "(price * qty) > 100",
      "x = (a = 1)",
      "x IN (1, )",
      "COUNT(DISTINCT x)",
      "CASE x WHEN 1 THEN 2",
      "CAST(x AS BLOB)",
      "SUBSTRING(name, 2, 3 4)",
      "TODATE('x', 'dd' z)",
      "POWER(2, 10 x)",
      "MIMETOBIN('QUJD' x)",
      "x = 'a' AND y = UPPER()",
      "x = CASE WHEN y = 'a' THEN 'b' ELSE END",
  };
  // Read before the first parse and compared only after the loop, when all expressions and lexers
  // of the helpers are gone.
  const int64_t before = BytesInUse();
  for (const char* text : texts) {
    // Makes sure that the text still fails as a condition. The value parse after it has no
    // expected result: it is there to leave by other paths, since a text such as "CAST(x AS BLOB)"
    // starts a value and not a comparison.
    EXPECT_EQ(Condition(text).substr(0, 1), "E") << text;
    (void)ValueOf(text);
  }
  EXPECT_EQ(BytesInUse(), before);
}

}  // namespace
}  // namespace sdb::expr_test
