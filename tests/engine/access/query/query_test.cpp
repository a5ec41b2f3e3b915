// Labels: query
// The query component over MEMORY tables shaped like the club's sale lines and products: the
// parameter markers of a text, preparing and running with their errors, parameters handed to
// the statement processor by type, text changes, rows affected, master and detail, live
// results, refresh, and what the database component does to its queries.  The fixture checks
// after each test that no working table is left in TEMP.
#include "engine/access/query/query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/access/data_source.h"
#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/sql/sql_command.h"
#include "engine/storage/core/date_time.h"
#include "engine/sql/sql_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::sql_test {
namespace {

using State = TDataSetState;

// The message of the ESDBDatabaseError `f` raises ("" when none).
std::string DatabaseErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESDBDatabaseError& e) {
    return e.what();
  }
  return {};
}

// What a parameter token carried into a statement.
struct SeenValue {
  TSDBBaseFieldType type = TSDBBaseFieldType::kUnknown;
  bool null = true;
  std::string bytes;  // the value's data as stored
  std::string text;   // the value as text ("" when null or a large value)
};

// Stands in for UPDATE until that statement is built: "update <table> set <column> = <value>"
// writes the value (a parameter or a text literal) into the column of every row through a
// table component of the query's database and counts the rows.  It records the values of all
// parameter tokens of its command.
class StandInUpdate : public TSDBSQLCommand {
 public:
  StandInUpdate(TSDBLexer& lexer, ISDBQueryContext* query) : TSDBSQLCommand(lexer, query) {
    Parse();
  }
  void Parse() override {
    GetNextToken();
    table_ = CurrentToken().Text;
    GetNextToken();  // SET
    GetNextToken();
    column_ = CurrentToken().Text;
    GetNextToken();  // =
    while (GetNextToken()) {
      const TToken& token = CurrentToken();
      if (token.TokenType == TTokenType::tktParameter) {
        const TSDBVariant& v = *token.ParamValue;
        SeenValue seen{v.Type(), v.IsNull(), {}, {}};
        if (!v.IsNull()) {
          seen.bytes.assign(static_cast<const char*>(v.Data()), v.Size());
          if (!IsBlobBaseType(v.Type())) seen.text = v.GetAsString();
        }
        seen_.push_back(seen);
        if (!has_value_) value_.Assign(v, true);
        has_value_ = true;
      } else if (!has_value_ && token.TokenType == TTokenType::tktQuotedString) {
        value_.SetAsString(token.Text);
        has_value_ = true;
      }
    }
  }
  TSDBExecuteResult Execute(const TSDBExecuteRequest& request) override {
    TSDBTable table(request.Query->QueryOwner());
    table.SetDatabaseName(request.Query->QueryDatabaseName());
    table.SetTableName(table_);
    table.Open();
    TSDBField& field = table.FieldByName(column_);
    for (table.First(); !table.Eof(); table.Next()) {
      table.Edit();
      if (value_.IsNull())
        field.Clear();
      else
        field.SetAsString(value_.GetAsString());
      table.Post();
      ++rows_affected_;
    }
    ++runs;
    return {};
  }
  static std::unique_ptr<TSDBSQLCommand> Make(TSDBLexer& lexer, ISDBQueryContext* query) {
    return std::make_unique<StandInUpdate>(lexer, query);
  }

  static inline std::vector<SeenValue> seen_;
  static inline int runs = 0;

 private:
  std::string table_, column_;
  TSDBVariant value_;
  bool has_value_ = false;
};

class QueryTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    StandInUpdate::seen_.clear();
    StandInUpdate::runs = 0;
    TSDBSQLProcessor::RegisterStatement(TSDBStatementKind::kUpdate, &StandInUpdate::Make);
    CreateInvoiceLines();
    Fill("invoice1", {Line("SA001000001", "C1", "P1", "Pen", 2, 10, "05/01/2567", 1),
                      Line("SA001000001", "C1", "P2", "Ink", 1, 25, "05/01/2567", 1),
                      Line("SA001000002", "C2", "P1", "Pen", 5, 10, "17/02/2567", 1),
                      Line("SA001000003", "C1", "P3", "Pad", 3, 7.5, "  /  /    ", 0)});
    CreateFilledProducts(3);
  }
  void TearDown() override {
    TSDBSQLProcessor::RegisterStatement(TSDBStatementKind::kUpdate, nullptr);
    SqlFixture::TearDown();
  }

  // A query of the window on MEMORY named "Query1" holding `sql`.
  TSDBQuery& NewQuery(const std::string& sql = "") {
    TSDBQuery& query = window_.Create<TSDBQuery>();
    query.SetName("Query1");
    query.SetDatabaseName("MEMORY");
    if (!sql.empty()) query.SetSQL(sql);
    return query;
  }

  // The parameter names of the query, joined by blanks.
  static std::string ParamNames(const TSDBQuery& query) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < query.ParamCount(); ++i) names.push_back(query.Params().Items(i).Name());
    return Joined(names);
  }

  // Every row of the open query from the first, its fields joined by "|" (NULL "~"), the rows
  // by blanks.
  static std::string Rows(TSDBQuery& query) {
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::vector<std::string> values;
      for (int32_t i = 0; i < query.FieldCount(); ++i)
        values.push_back(query.Fields(i).IsNull() ? "~" : query.Fields(i).AsString());
      rows.push_back(Joined(values, "|"));
    }
    return Joined(rows);
  }
  // The product names in key order, read through a table component.
  std::string ProductGroups() {
    TSDBTable table(nullptr);
    table.SetDatabaseName("MEMORY");
    table.SetTableName("product");
    table.Open();
    std::vector<std::string> groups;
    for (table.First(); !table.Eof(); table.Next())
      groups.push_back(table.FieldByName("PRO_GROUP").AsString());
    return Joined(groups);
  }
};

// --- Parameter markers ---------------------------------------------------------------------

TEST_F(QueryTest, MarkerScanOfTheWindowsTexts) {
  struct Case {
    std::string sql;
    std::string names;
  };
  const std::vector<Case> cases = {
      {" select * from Tmpord where of_no =:pof_no ", "pof_no"},
      {" select * from customer where Cust_Name like:m_Cust_No ", "m_Cust_No"},
      {" select * from invoice1 where pro_no in (:a,:b)", "a b"},
      {" where x = 'x:y' ", ""},
      {" where x = \"x:y\" ", ""},
      {" select a::b from t ", ""},
      {" where x = \":\" and y =:p ", "p"},
      {" where x =:a=1", "a=1"},
      // One parameter per name, letters in any case; line breaks and ";" end a name.
      {" where a =:p\nand b = :P and c = :q;", "p q"},
      // Quote characters inside a name are dropped; delimiters between them belong to it.
      {" where a = :\"my name\" ", "my name"},
      // One switch for the three quote characters: the backquote ends the quoted text the
      // apostrophe began, the next apostrophe begins another, and the marker falls into it.
      {" where a = 'it`s' and b = :p ", ""},
  };
  TSDBQuery& query = NewQuery();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    query.SetSQL(c.sql);
    EXPECT_EQ(ParamNames(query), c.names);
  }
}

TEST_F(QueryTest, ATextChangeClosesAndKeepsTheValuesByName) {
  TSDBQuery& query = NewQuery(" select pro_no from product where pro_no =:a or pro_no =:b ");
  query.ParamByName("A").SetAsString("P1");
  query.ParamByName("b").SetAsString("P3");
  query.Open();
  EXPECT_EQ(Rows(query), "P1 P3");
  // Line by line, as the windows do: every line edit rebuilds the list.
  query.SQL().BeginUpdate();
  query.SQL().Clear();
  query.SQL().Add(" select pro_no from product ");
  query.SQL().Add(" where pro_no =:b or pro_no =:c ");
  query.SQL().EndUpdate();
  EXPECT_FALSE(query.Active());
  EXPECT_FALSE(query.Prepared());
  EXPECT_EQ(ParamNames(query), "b c");
  EXPECT_EQ(query.ParamByName("b").AsString(), "P3");
  EXPECT_TRUE(query.ParamByName("c").IsNull());
  EXPECT_EQ(query.ParamByName("c").DataType(), TFieldType::ftUnknown);
  EXPECT_EQ(DatabaseErrorOf([&] { query.ParamByName("a"); }), "Query1: Parameter 'a' not found");
  // The same text again changes nothing.
  query.ParamByName("c").SetAsString("P2");
  query.Open();
  query.SetSQL(query.SQL().Text());
  EXPECT_TRUE(query.Active());
  EXPECT_EQ(Rows(query), "P2 P3");
  // Without ParamCheck the list stays as it is.
  query.ParamCheck = false;
  query.SetSQL(" select pro_no from product where pro_no =:z ");
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(ParamNames(query), "b c");
  // Params := another list copies values into the parameters of the same names.
  TSDBQueryParams other;
  other.CreateParam("C").SetAsInteger(7);
  other.CreateParam("d").SetAsString("x");
  query.SetParams(other);
  EXPECT_EQ(ParamNames(query), "b c");
  EXPECT_EQ(query.ParamByName("c").AsInteger(), 7);
  EXPECT_EQ(query.ParamByName("c").DataType(), TFieldType::ftInteger);
}

TEST_F(QueryTest, AWindowBeingSetUpKeepsItsDeclaredParameters) {
  // As a stored form declares them: the list with its types, then the text.
  TSDBQuery& query = window_.Create<TSDBQuery>();
  query.BeginLoading();
  query.SetName("Query1");
  query.SetDatabaseName("MEMORY");
  query.Params().CreateParam("pro", TFieldType::ftString);
  query.Params().CreateParam("unused", TFieldType::ftUnknown);
  query.SetSQL(" select pro_name from product where pro_no =:pro ");
  query.EndLoading();
  EXPECT_EQ(ParamNames(query), "pro unused");
  EXPECT_EQ(query.ParamByName("pro").DataType(), TFieldType::ftString);
  EXPECT_EQ(DatabaseErrorOf([&] { query.ParamByName("other"); }),
            "Query1: Parameter 'other' not found");
  query.ParamByName("pro").SetAsString("P2");
  query.Open();
  EXPECT_EQ(Rows(query), "Ink");
  // After loading, a change of the text rebuilds the list from its markers.
  query.SetSQL(" select pro_name from product where pro_no =:pro or pro_no =:other ");
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(ParamNames(query), "pro other");
  EXPECT_EQ(query.ParamByName("pro").AsString(), "P2");
}

// Each parameter as "name=value" ("~" for null), with "!" after a bound one and ":" and the
// type's number after a typed one.
std::string ParamStates(TSDBQuery& query) {
  std::vector<std::string> states;
  for (int32_t i = 0; i < query.ParamCount(); ++i) {
    const TSDBQueryParam& param = query.Params().Items(i);
    std::string state = param.Name() + "=" + (param.IsNull() ? "~" : param.AsString());
    if (param.DataType() != TFieldType::ftUnknown)
      state += ":" + std::to_string(static_cast<int>(param.DataType()));
    if (param.Bound()) state += "!";
    states.push_back(state);
  }
  return Joined(states);
}

TEST_F(QueryTest, LinesAddedOneByOneGiveTheParametersOfTheWholeText) {
  // Markers spread over lines, quotes and literal colons open on one line and closed on the
  // next, a quoted name running over a line break.
  struct Case {
    std::vector<std::string> lines;
    std::string names;
  };
  const std::vector<Case> cases = {
      {{" select pro_no from product ", " where pro_no =:a ", " or pro_no = :B", " or pro_no =:A "},
       "a B"},
      {{" where x = 'a", " :no' and y =:yes", ""}, "yes"},
      {{" where x = \"", ":no", "\" and y =:yes1,:yes2"}, "yes1 yes2"},
      {{" where x = :a'b", "c' and y = :d "}, "ab\nc d"},
      {{" where a::b = 1 and c = :c;", ":e"}, "c e"},
      {{":first", ":second)", "", " :third"}, "first second third"},
      {{" where a = :x", " and b = :X", " and c = :x "}, "x"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (size_t i = 0; i < c.lines.size(); ++i) text += (i > 0 ? "\n" : "") + c.lines[i];
    SCOPED_TRACE(text);
    TSDBQuery& whole = NewQuery(text);
    TSDBQuery& by_lines = NewQuery();
    for (const std::string& line : c.lines) by_lines.SQL().Add(line);
    EXPECT_EQ(by_lines.SQL().Text(), text);
    EXPECT_EQ(ParamNames(by_lines), c.names);
    EXPECT_EQ(ParamNames(whole), c.names);
    // The same text set again is no change: the values stay.
    for (int32_t i = 0; i < by_lines.ParamCount(); ++i) by_lines.Params().Items(i).SetAsInteger(i);
    by_lines.SetSQL(text);
    for (int32_t i = 0; i < by_lines.ParamCount(); ++i)
      EXPECT_EQ(by_lines.Params().Items(i).AsInteger(), i);
  }
}

TEST_F(QueryTest, ValuesOutliveOnlyChangesWhoseTextsHoldTheirNames) {
  using Step = std::function<void(TSDBQuery&)>;
  auto set = [](std::string text) { return Step([=](TSDBQuery& q) { q.SetSQL(text); }); };
  auto add = [](std::string line) { return Step([=](TSDBQuery& q) { q.SQL().Add(line); }); };
  const Step clear = [](TSDBQuery& q) { q.SQL().Clear(); };
  const Step begin = [](TSDBQuery& q) { q.SQL().BeginUpdate(); };
  const Step end = [](TSDBQuery& q) { q.SQL().EndUpdate(); };
  const Step read = [](TSDBQuery& q) { q.ParamCount(); };
  const Step check_off = [](TSDBQuery& q) { q.ParamCheck = false; };
  const Step loading = [](TSDBQuery& q) { q.BeginLoading(); };
  const Step loaded = [](TSDBQuery& q) { q.EndLoading(); };
  const std::string a_c = " select pro_no from product where pro_no =:a or pro_no =:c ";
  struct Case {
    const char* title;
    std::vector<Step> steps;
    std::string states;
  };
  // Every query starts from a text of :a and :b, a = 'P1', b = 7.
  const std::vector<Case> cases = {
      {"a line added", {add(" or pro_no =:c ")}, "a=P1:1! b=7:3! c=~"},
      {"cleared, then the lines added",
       {clear, add(" select pro_no from product "), add(" where pro_no =:a or pro_no =:b ")},
       "a=~ b=~"},
      {"cleared and added in one update",
       {begin, clear, add(" select pro_no from product "), add(" where pro_no =:a or pro_no =:b "),
        end},
       "a=P1:1! b=7:3!"},
      {"a name that leaves and comes back",
       {set(a_c), set(" where x =:A or y =:b ")},
       "A=P1:1! b=~"},
      {"the same, read in between", {set(a_c), read, set(" where x =:A or y =:b ")}, "A=P1:1! b=~"},
      {"a name spelled in another case", {set(" where x =:B or y =:A ")}, "B=7:3! A=P1:1!"},
      {"a change without ParamCheck after one with it",
       {set(a_c), check_off, set(" where z =:z ")},
       "a=P1:1! c=~"},
      {"a change while loading after one that was not",
       {set(a_c), loading, set(" where z =:z "), loaded},
       "a=P1:1! c=~"},
      {"lines added after a Clear, then a change without ParamCheck",
       {clear, add(" where x =:a "), add(" or y =:c "), check_off, set(" where z =:z ")},
       "a=~ c=~"},
      {"lines added after a Clear, then a change while loading",
       {clear, add(" where x =:a "), add(" or y =:c "), loading, set(" where z =:z "), loaded},
       "a=~ c=~"},
      {"ParamCheck turned off inside an update",
       {set(a_c), begin, clear, add(" where z =:z "), check_off, end},
       "a=P1:1! c=~"},
      {"the same after lines added to a cleared list",
       {clear, add(" where x =:a "), add(" or y =:c "), begin, clear, add(" where z =:z "),
        check_off, end},
       "a=~ c=~"},
      {"an update that changes nothing",
       {set(a_c), begin, end, add(" or x =:b ")},
       "a=P1:1! c=~ b=~"},
      {"an empty list cleared again", {clear, clear, add(" where b =:b ")}, "b=~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TSDBQuery& query = NewQuery(" select pro_no from product where pro_no =:a or pro_no =:b ");
    query.ParamByName("a").SetAsString("P1");
    query.ParamByName("b").SetAsInteger(7);
    for (const Step& step : c.steps) step(query);
    EXPECT_EQ(ParamStates(query), c.states);
  }
}

// Random edits of the text, values given and lists read between them, against a list that is
// rebuilt from the markers at every change the query is told of.
TEST_F(QueryTest, RandomLineEditsKeepTheParametersOfAListRebuiltAtEveryChange) {
  const std::vector<std::string> pool = {
      " where a = :a ", " and b = :B", ":c)", " 'x:y' ", "'", "\"",
      " :ab,:a",        " x::y ",      "",    " or :b;", "`", " :C "};
  std::mt19937 random(77);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  for (int round = 0; round < 150; ++round) {
    TSDBQuery& query = NewQuery();
    TSDBQueryParams expected;
    TSDBSQLLines lines;
    lines.OnChange = [&] {
      if (query.Loading() || !query.ParamCheck) return;
      TSDBQueryParams rebuilt;
      for (const std::string& name : ParamMarkerNames(lines.Text()))
        if (rebuilt.FindParam(name) == nullptr) rebuilt.CreateParam(name);
      rebuilt.AssignValues(expected);
      expected.TakeFrom(rebuilt);
    };
    auto states_of = [](const TSDBQueryParams& params) {
      std::vector<std::string> states;
      for (int32_t i = 0; i < params.Count(); ++i) {
        const TSDBQueryParam& p = params.Items(i);
        states.push_back(p.Name() + "=" + (p.IsNull() ? "~" : p.AsString()) + ":" +
                         std::to_string(static_cast<int>(p.DataType())) + (p.Bound() ? "!" : ""));
      }
      return Joined(states);
    };
    int updates = 0;
    std::string trail;
    for (int step = 0; step < 40; ++step) {
      const size_t op = pick(12);
      trail += std::to_string(op) + " ";
      SCOPED_TRACE(trail);
      if (op <= 1) {
        query.SQL().Clear();
        lines.Clear();
      } else if (op <= 5) {
        const std::string& line = pool[pick(pool.size())];
        query.SQL().Add(line);
        lines.Add(line);
      } else if (op == 6) {
        std::string text = pool[pick(pool.size())] + "\n" + pool[pick(pool.size())];
        query.SetSQL(text);
        if (lines.Text() != text) lines.SetText(text);
      } else if (op == 7 && query.ParamCount() > 0) {
        const int32_t index = static_cast<int32_t>(pick(static_cast<size_t>(query.ParamCount())));
        const std::string name = query.Params().Items(index).Name();
        const int32_t value = static_cast<int32_t>(pick(100));
        query.ParamByName(name).SetAsInteger(value);
        expected.ParamByName(name).SetAsInteger(value);
      } else if (op == 8) {
        ASSERT_EQ(states_of(query.Params()), states_of(expected));
      } else if (op == 9 && updates < 2) {
        query.SQL().BeginUpdate();
        lines.BeginUpdate();
        ++updates;
      } else if (op == 10 && updates > 0) {
        query.SQL().EndUpdate();
        lines.EndUpdate();
        --updates;
      } else if (op == 11) {
        if (pick(2) == 0)
          query.ParamCheck = !query.ParamCheck;
        else if (query.Loading())
          query.EndLoading();
        else
          query.BeginLoading();
      }
    }
    for (; updates > 0; --updates) {
      query.SQL().EndUpdate();
      lines.EndUpdate();
    }
    if (query.Loading()) query.EndLoading();
    ASSERT_EQ(states_of(query.Params()), states_of(expected)) << trail;
    window_.FreeComponent(query);
  }
}

// --- Preparing and running -----------------------------------------------------------------

TEST_F(QueryTest, NoStatementAndOpenStateErrors) {
  TSDBQuery& query = NewQuery();
  // No lines: at the run.
  EXPECT_EQ(RaisedBy([&] { query.Open(); }).message,
            "No SQL statement available - Native error: 20034");
  EXPECT_EQ(CodeOf([&] { query.ExecSQL(); }), 20034);
  // Under two characters: at preparing, explicit or not; the query gives its database back.
  for (const char* text : {" ", "x"}) {
    SCOPED_TRACE(text);
    query.SetSQL(text);
    EXPECT_EQ(RaisedBy([&] { query.Prepare(); }).message,
              "No SQL statement available - Native error: 30142");
    EXPECT_EQ(CodeOf([&] { query.Open(); }), 30142);
    EXPECT_FALSE(query.Prepared());
    EXPECT_EQ(query.Database(), nullptr);
  }
  // A statement without result opens nothing, after it ran.
  query.SetSQL(" update product set pro_group = 'Z' ");
  EXPECT_EQ(RaisedBy([&] { query.Open(); }).message,
            "Error creating table handle - Native error: 20001");
  EXPECT_EQ(StandInUpdate::runs, 1);
  EXPECT_FALSE(query.Active());
  EXPECT_FALSE(query.Prepared());
  // An open query cannot run ExecSQL, nor be unprepared under its cursor.
  query.SetSQL(" select pro_no from product ");
  query.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { query.ExecSQL(); }),
            "Query1: Cannot perform this operation on an open dataset");
  EXPECT_EQ(RaisedBy([&] { query.UnPrepare(); }).message,
            "Cannot perform this operation on an open dataset - Native error: 30141");
  EXPECT_EQ(Rows(query), "P1 P2 P3");
  query.Prepare();  // already prepared by the open: only holds it
  query.Close();
  EXPECT_TRUE(query.Prepared());
  query.UnPrepare();
  EXPECT_FALSE(query.Prepared());
  EXPECT_EQ(query.Database(), nullptr);
}

TEST_F(QueryTest, PrepareParsesNothingSyntaxErrorsComeAtTheFirstRun) {
  TSDBQuery& query = NewQuery(" select pro_name from product frm product where pro_no =:p ");
  // Unprepared, a failed run leaves no processor and no database behind.
  EXPECT_EQ(CodeOf([&] { query.ExecSQL(); }), ErrNumber(Err::kEndOfCommandExpected));
  EXPECT_FALSE(query.Prepared());
  EXPECT_EQ(query.Database(), nullptr);
  query.Prepare();  // no parameter value, a faulty text: both only matter when it runs
  EXPECT_TRUE(query.Prepared());
  EXPECT_EQ(CodeOf([&] { query.Open(); }), ErrNumber(Err::kEndOfCommandExpected));
  EXPECT_EQ(CodeOf([&] { query.ExecSQL(); }), ErrNumber(Err::kEndOfCommandExpected));
  EXPECT_TRUE(query.Prepared());
  // Prepared once, run for several values; the processor stays across closing.
  query.SetSQL(" select pro_name from product where pro_no =:p ");
  query.Prepare();
  for (const char* key : {"P2", "P9", "P1"}) {
    query.Close();
    query.ParamByName("p").SetAsString(key);
    query.Open();
    EXPECT_TRUE(query.Prepared());
  }
  EXPECT_EQ(Rows(query), "Pen");
  // A parameter never given a value binds NULL: no row, no missing-value error.
  query.Close();
  query.ParamByName("p").Clear();
  query.ParamByName("p").SetDataType(TFieldType::ftUnknown);
  query.Open();
  EXPECT_TRUE(query.IsEmpty());
  query.Close();
  query.UnPrepare();
}

TEST_F(QueryTest, RowsAffectedBeforeWhileAndAfterPreparing) {
  TSDBQuery& query = NewQuery(" update product set pro_group = :g ");
  EXPECT_EQ(query.RowsAffected(), -1);
  // Unprepared: the count is kept when the processor goes at the end of ExecSQL.
  query.ParamByName("g").SetAsString("C");
  query.ExecSQL();
  EXPECT_FALSE(query.Prepared());
  EXPECT_EQ(query.RowsAffected(), 3);
  EXPECT_EQ(ProductGroups(), "C C C");
  // Prepared: -1 until it runs, then the processor's count of the last run.
  query.Prepare();
  EXPECT_EQ(query.RowsAffected(), -1);
  query.ParamByName("g").SetAsString("D");
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 3);
  query.UnPrepare();
  EXPECT_EQ(query.RowsAffected(), 3);
  // A run that gave a result cursor keeps nothing at unpreparing.
  query.SetSQL(" select * from product ");
  query.Open();
  query.Close();
  EXPECT_EQ(query.RowsAffected(), -1);
  EXPECT_EQ(StandInUpdate::runs, 2);
}

TEST_F(QueryTest, ParametersReachTheStatementAsValuesOfTheirTypes) {
  TSDBQuery& query = NewQuery(
      " update product set pro_name = :s, :n, :t, :b, :u, :i, :d, :typed_null, :m ");
  double day0 = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 2, 29, day0));
  const double noon = day0 + 0.5 + 1.5 / 86400;
  query.ParamByName("s").SetAsString("ปากกา");
  query.ParamByName("n").SetAsString("");
  query.ParamByName("t").SetAsTime(noon);
  query.ParamByName("b").SetAsBlob(std::string("\0\1\2x", 4));
  // "u" stays untyped.
  query.ParamByName("i").SetAsInteger(-7);
  query.ParamByName("d").SetAsDate(noon);
  query.ParamByName("typed_null").SetDataType(TFieldType::ftFloat);
  query.ParamByName("m").SetAsMemo("a long note");
  query.ExecSQL();
  using BT = TSDBBaseFieldType;
  const std::vector<SeenValue>& seen = StandInUpdate::seen_;
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen[0].type, BT::kString);
  EXPECT_EQ(std::string(seen[0].bytes.c_str()), "ปากกา");
  EXPECT_EQ(seen[1].type, BT::kString);
  const int32_t noon_ms = DateTimeToTimeNumber(noon);
  EXPECT_NEAR(noon_ms, 12 * 3600 * 1000 + 1500, 1);
  EXPECT_EQ(seen[2].type, BT::kTime);
  EXPECT_EQ(seen[2].bytes, std::string(reinterpret_cast<const char*>(&noon_ms), 4));
  EXPECT_EQ(seen[3].type, BT::kBlob);
  EXPECT_EQ(seen[3].bytes, std::string("\0\1\2x", 4));
  EXPECT_TRUE(seen[4].null);
  EXPECT_EQ(seen[5].type, BT::kInteger);
  EXPECT_EQ(seen[5].bytes, std::string("\xF9\xFF\xFF\xFF", 4));
  EXPECT_EQ(seen[6].type, BT::kDate);
  const int32_t day = DateTimeToDateNumber(noon);
  EXPECT_EQ(seen[6].bytes, std::string(reinterpret_cast<const char*>(&day), 4));
  EXPECT_TRUE(seen[7].null);
  EXPECT_EQ(seen[8].type, BT::kMemo);
  EXPECT_EQ(seen[8].bytes, "a long note");
  // The first value went into every row.
  query.SetSQL(" select distinct pro_name from product ");
  query.Open();
  EXPECT_EQ(Rows(query), "ปากกา");
}

TEST_F(QueryTest, EveryOtherTypeReachesTheStatementAsItsBaseType) {
  using BT = TSDBBaseFieldType;
  double day = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 2, 29, day));
  struct Case {
    const char* what;
    std::function<void(TSDBQueryParam&)> set;
    BT type;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"float", [](TSDBQueryParam& p) { p.SetAsFloat(2.5); }, BT::kFloat, "2.5"},
      {"currency", [](TSDBQueryParam& p) { p.SetAsCurrency(12.25); }, BT::kCurrency, "12.25"},
      {"boolean", [](TSDBQueryParam& p) { p.SetAsBoolean(true); }, BT::kLogical, "True"},
      {"small", [](TSDBQueryParam& p) { p.SetAsSmallInt(-3); }, BT::kSmallInt, "-3"},
      {"large", [](TSDBQueryParam& p) { p.SetAsLargeInt(5000000000); }, BT::kLargeInt,
       "5000000000"},
      // ftWideString stands for the fixed wide type.
      {"wide", [](TSDBQueryParam& p) { p.SetAsWideString(u"ab"); }, BT::kWideChar, "ab"},
      {"date-time", [&](TSDBQueryParam& p) { p.SetAsDateTime(day + 0.5); }, BT::kDateTime, ""},
      // An untyped parameter takes the type of the value's kind.
      {"untyped large", [](TSDBQueryParam& p) { p.SetValue(TSDBValue(int64_t{7000000000})); },
       BT::kLargeInt, "7000000000"},
      {"untyped text", [](TSDBQueryParam& p) { p.SetValue(TSDBValue("P1")); }, BT::kString,
       "P1"},
      // A typed one converts the value to its type.
      {"string from number",
       [](TSDBQueryParam& p) {
         p.SetDataType(TFieldType::ftString);
         p.SetValue(TSDBValue(42));
       },
       BT::kString, "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInUpdate::seen_.clear();
    TSDBQuery& query = NewQuery(" update product set pro_name = :v ");
    c.set(query.ParamByName("v"));
    query.ExecSQL();
    ASSERT_EQ(StandInUpdate::seen_.size(), 1u);
    const SeenValue& seen = StandInUpdate::seen_[0];
    EXPECT_EQ(seen.type, c.type);
    EXPECT_FALSE(seen.null);
    if (!c.text.empty()) {
      EXPECT_EQ(seen.text, c.text);
    }
    window_.FreeComponent(query);
  }
}

// A prepared query run again hands its parameters over in place: each run's value is the
// parameter's own, whatever type or value the last run left there (a NULL without a type is
// untyped again, as a parameter made afresh).
TEST_F(QueryTest, APreparedQueryRunAgainHandsEachRunsParameterTypes) {
  using BT = TSDBBaseFieldType;
  struct Case {
    const char* what;
    std::function<void(TSDBQueryParam&)> set;
    BT type;
    bool null;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"text", [](TSDBQueryParam& p) { p.SetAsString("P1"); }, BT::kString, false, "P1"},
      {"another text of that length", [](TSDBQueryParam& p) { p.SetAsString("P2"); },
       BT::kString, false, "P2"},
      {"a longer text", [](TSDBQueryParam& p) { p.SetAsString("P2-long"); }, BT::kString, false,
       "P2-long"},
      {"empty text", [](TSDBQueryParam& p) { p.SetAsString(""); }, BT::kString, true, ""},
      {"text after a null text", [](TSDBQueryParam& p) { p.SetAsString("P3"); }, BT::kString,
       false, "P3"},
      {"integer", [](TSDBQueryParam& p) { p.SetAsInteger(-7); }, BT::kInteger, false, "-7"},
      {"untyped null",
       [](TSDBQueryParam& p) {
         p.Clear();
         p.SetDataType(TFieldType::ftUnknown);
       },
       BT::kUnknown, true, ""},
      {"float", [](TSDBQueryParam& p) { p.SetAsFloat(2.5); }, BT::kFloat, false, "2.5"},
      {"typed null",
       [](TSDBQueryParam& p) {
         p.Clear();
         p.SetDataType(TFieldType::ftInteger);
       },
       BT::kInteger, true, ""},
      {"shorter text", [](TSDBQueryParam& p) { p.SetAsString("Q"); }, BT::kString, false, "Q"},
  };
  TSDBQuery& query = NewQuery(" update product set pro_name = :v ");
  query.Prepare();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInUpdate::seen_.clear();
    c.set(query.ParamByName("v"));
    query.ExecSQL();
    ASSERT_TRUE(query.Prepared());
    ASSERT_EQ(StandInUpdate::seen_.size(), 1u);
    const SeenValue& seen = StandInUpdate::seen_[0];
    EXPECT_EQ(seen.type, c.type);
    EXPECT_EQ(seen.null, c.null);
    EXPECT_EQ(seen.text, c.text);
  }
  query.UnPrepare();
}

// --- Master and detail ---------------------------------------------------------------------

TEST_F(QueryTest, ADetailQueryFollowsItsMaster) {
  TSDBTable& master = window_.Create<TSDBTable>();
  master.SetName("Master");
  master.SetDatabaseName("MEMORY");
  master.SetTableName("product");
  master.SetIndexName("KEY1");
  TSDBDataSource& source = window_.Create<TSDBDataSource>();
  source.SetDataSet(&master);
  TSDBQuery& detail =
      NewQuery(" select inv_no, pro_qty from invoice1 where pro_no =:PRO_NO order by inv_no ");
  detail.SetDataSource(&source);
  master.Open();
  detail.Open();
  EXPECT_EQ(Rows(detail), "SA001000001|2 SA001000002|5");
  master.Next();
  EXPECT_EQ(Rows(detail), "SA001000001|1");
  master.Last();
  EXPECT_EQ(Rows(detail), "SA001000003|3");
  // The parameter took the master field's type; a value a caller binds wins over the master.
  EXPECT_EQ(detail.ParamByName("pro_no").DataType(), TFieldType::ftString);
  EXPECT_FALSE(detail.ParamByName("pro_no").Bound());
  detail.Close();
  detail.ParamByName("pro_no").SetAsString("P1");
  detail.Open();
  master.First();
  EXPECT_EQ(Rows(detail), "SA001000001|2 SA001000002|5");
  master.Next();
  EXPECT_EQ(Rows(detail), "SA001000001|2 SA001000002|5");
  // The link fields: the parameter is a field of both.
  detail.SetSQL(" select pro_no, inv_no from invoice1 where pro_no =:PRO_NO ");
  detail.Open();
  std::vector<TSDBField*> master_fields, detail_fields;
  detail.GetDetailLinkFields(master_fields, detail_fields);
  ASSERT_EQ(master_fields.size(), 1u);
  EXPECT_EQ(master_fields[0], &master.FieldByName("PRO_NO"));
  EXPECT_EQ(detail_fields[0], &detail.FieldByName("PRO_NO"));
  // A closed master leaves the detail as it is.
  master.Close();
  EXPECT_TRUE(detail.Active());
  // Circular links; a parameter the master has no field of.
  TSDBDataSource& detail_source = window_.Create<TSDBDataSource>();
  detail_source.SetDataSet(&detail);
  EXPECT_EQ(DatabaseErrorOf([&] { detail.SetDataSource(&detail_source); }),
            "Query1: Circular datalinks are not allowed");
  EXPECT_EQ(DatabaseErrorOf([&] { master.SetMasterSource(&detail_source); }),
            "Master: Circular datalinks are not allowed");
  detail.SetSQL(" select * from invoice1 where inv_no =:INV_NO ");
  master.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { detail.Open(); }), "Master: Field 'INV_NO' not found");
  EXPECT_FALSE(detail.Active());
  // A freed data source unlinks the query, which then runs with the values it has.
  detail.SetSQL(" select inv_no from invoice1 where pro_no =:PRO_NO ");
  detail.Open();
  EXPECT_EQ(Rows(detail), "SA001000001 SA001000002");
  window_.FreeComponent(source);
  EXPECT_EQ(detail.DataSource(), nullptr);
  detail.Close();
  detail.ParamByName("pro_no").SetAsString("P3");
  detail.Open();
  EXPECT_EQ(Rows(detail), "SA001000003");
}

// --- Live and read-only results ------------------------------------------------------------

TEST_F(QueryTest, ALiveResultIsEditedAReadOnlyOneRunsAgainOnRefresh) {
  TSDBQuery& live = NewQuery(" select pro_no, pro_name from product where pro_no =:p ");
  live.RequestLive = true;
  live.ParamByName("p").SetAsString("P3");
  live.Open();
  EXPECT_FALSE(live.ReadOnly());
  EXPECT_EQ(live.FieldCount(), 2);  // the live result keeps its columns
  live.Edit();
  live.FieldByName("PRO_NAME").SetAsString("Notepad");
  live.Post();
  EXPECT_EQ(Rows(live), "P3|Notepad");
  live.Close();
  // Read-only: no editing; Refresh runs the statement again and sees the change.
  TSDBQuery& query = NewQuery(" select pro_name from product where pro_no = 'P3' ");
  query.Open();
  EXPECT_TRUE(query.ReadOnly());
  EXPECT_EQ(RaisedBy([&] { query.Edit(); }).message,
            "Dataset is in read only mode - Native error: 10084");
  EXPECT_EQ(Rows(query), "Notepad");
  live.Open();
  live.Edit();
  live.FieldByName("PRO_NAME").SetAsString("Pad");
  live.Post();
  query.Refresh();
  EXPECT_TRUE(query.Active());
  EXPECT_EQ(Rows(query), "Pad");
}

// A query prepared once and reopened keeps what it can between runs (its working tables, the
// table components it reads): each reopening must show what a query opened for the first time
// shows, whatever happened in between, and hold nothing of the table while closed.
TEST_F(QueryTest, AReopenedQueryShowsWhatAFreshOneShows) {
  const std::string sql = " select pro_no, pro_name from product where pro_group = :g ";
  TSDBQuery& kept = NewQuery(sql);
  kept.Prepare();
  // Reopens the kept query with group `group` and a fresh one beside it: the same columns,
  // rows and read-only answer; the kept one's rows.
  auto reopen = [&](const char* group) {
    kept.Close();
    kept.ParamByName("g").SetAsString(group);
    kept.Open();
    TSDBQuery fresh(nullptr);
    fresh.SetDatabaseName("MEMORY");
    fresh.RequestLive = kept.RequestLive;
    fresh.SetSQL(sql);
    fresh.ParamByName("g").SetAsString(group);
    fresh.Open();
    EXPECT_EQ(kept.FieldCount(), fresh.FieldCount());
    for (int32_t i = 0; i < std::min(kept.FieldCount(), fresh.FieldCount()); ++i) {
      EXPECT_EQ(kept.Fields(i).FieldName(), fresh.Fields(i).FieldName());
      EXPECT_EQ(kept.Fields(i).Size(), fresh.Fields(i).Size());
      EXPECT_EQ(kept.Fields(i).DataType(), fresh.Fields(i).DataType());
      EXPECT_EQ(kept.Fields(i).Required, fresh.Fields(i).Required);
    }
    EXPECT_EQ(kept.ReadOnly(), fresh.ReadOnly());
    const std::string rows = Rows(kept);
    EXPECT_EQ(rows, Rows(fresh));
    return rows;
  };
  auto other_session = [](const std::function<void(TSDBTable&)>& change) {
    InOtherSession("product", change);
  };
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "read-only");
    kept.Close();
    kept.UnPrepare();
    kept.RequestLive = live;
    kept.Prepare();
    EXPECT_EQ(reopen("A"), "P1|Pen P2|Ink");
    // A filter the window put on the last result does not stay on the next.
    kept.SetFilter("PRO_NO = 'P2'");
    kept.SetFiltered(true);
    EXPECT_EQ(Rows(kept), "P2|Ink");
    kept.SetFiltered(false);
    EXPECT_EQ(reopen("A"), "P1|Pen P2|Ink");
    EXPECT_EQ(reopen("B"), "P3|Pad");
    // Another session adds a row and renames a product.
    other_session([](TSDBTable& table) {
      table.Open();
      table.AppendRecord({"P4", "Cup", "B", 4.0, 1.0, "1"});
      ASSERT_TRUE(table.Locate("PRO_NO", {"P3"}, {}));
      table.Edit();
      table.FieldByName("PRO_NAME").SetAsString("Notepad");
      table.Post();
      table.Close();
    });
    EXPECT_EQ(reopen("B"), "P3|Notepad P4|Cup");
    // While the query is closed another session drops the table (nothing holds it) and makes
    // it again, with a wider name column and the columns in another order.
    kept.Close();
    other_session([](TSDBTable& table) { table.DeleteTable(); });
    EXPECT_EQ(RaisedBy([&] { kept.Open(); }).code, ErrNumber(Err::kBaseTableOpen));
    EXPECT_FALSE(kept.Active());
    CreateTable("product", {{"PRO_GROUP", AT::kString, 5},
                            {"PRO_NAME", AT::kString, 80},
                            {"PRO_NO", AT::kString, 15}},
                {"PRO_NO"});
    Fill("product", {{"A", "Pencil", "P1"}, {"B", "Pad", "P3"}, {"A", "Ink", "P2"}});
    EXPECT_EQ(reopen("A"), "P1|Pencil P2|Ink");
    EXPECT_EQ(kept.FieldByName("PRO_NAME").Size(), 80);
    // Made again as it was for the next round.
    kept.Close();
    other_session([](TSDBTable& table) { table.DeleteTable(); });
    CreateFilledProducts(3);
  }
  kept.Close();
  kept.UnPrepare();
  // A parameter of another type gives a computed column of another type.
  TSDBQuery& typed = NewQuery(" select pro_no, :v as v from product where pro_no = 'P1' ");
  typed.Prepare();
  typed.ParamByName("v").SetAsString("text");
  typed.Open();
  EXPECT_EQ(typed.FieldByName("V").DataType(), TFieldType::ftString);
  EXPECT_EQ(Rows(typed), "P1|text");
  typed.Close();
  typed.ParamByName("v").SetAsInteger(7);
  typed.Open();
  EXPECT_EQ(typed.FieldByName("V").DataType(), TFieldType::ftInteger);
  EXPECT_EQ(Rows(typed), "P1|7");
  typed.Close();
  // A live statement run by ExecSQL holds nothing afterwards either.
  TSDBQuery& run = NewQuery(" select pro_no from product where pro_group = :g ");
  run.RequestLive = true;
  run.ParamByName("g").SetAsString("A");
  run.Prepare();
  run.ExecSQL();
  EXPECT_TRUE(run.Prepared());
  other_session([](TSDBTable& table) { table.DeleteTable(); });
}

TEST_F(QueryTest, TheDatabaseComponentClosesAndUnpreparesItsQueries) {
  TSDBDatabase& database = window_.Create<TSDBDatabase>();
  database.SetDatabaseName("MEMORY");
  database.Open();
  TSDBQuery& prepared = NewQuery(" select pro_no from product ");
  prepared.Prepare();
  TSDBQuery& open = NewQuery(" select pro_name from product ");
  open.Open();
  TSDBQuery& both = NewQuery(" select pro_group from product ");
  both.Prepare();
  both.Open();
  EXPECT_EQ(database.DataSets().size(), 3u);
  database.Close();
  for (TSDBQuery* query : {&prepared, &open, &both}) {
    EXPECT_FALSE(query->Active());
    EXPECT_FALSE(query->Prepared());
  }
  EXPECT_TRUE(database.DataSets().empty());
  // Freed while open and prepared: the result goes with it.
  TSDBQuery& doomed = NewQuery(" select pro_no from product order by pro_name ");
  doomed.Prepare();
  doomed.Open();
  window_.FreeComponent(doomed);
}

// A memo cleared in a window: an empty MEMO or BLOB parameter is stored as the literal '' is,
// and reads back as it does; a value with bytes still goes as a large value.
TEST_F(QueryTest, AnEmptyMemoOrBlobParameterIsStoredAsTheEmptyLiteral) {
  TSDBQuery& query = NewQuery(" create table notes (id integer, m memo, b blob) ");
  query.ExecSQL();
  query.SetSQL(" insert into notes (id, m, b) values (1, '', '') ");
  query.ExecSQL();
  query.SetSQL(" insert into notes (id, m, b) values (:id, :v, :v) ");
  const std::vector<std::function<void(TSDBQueryParam&)>> values = {
      [](TSDBQueryParam& v) { v.SetAsMemo(""); },
      [](TSDBQueryParam& v) { v.SetAsBlob(""); },
      [](TSDBQueryParam& v) { v.SetAsString(""); },
      [](TSDBQueryParam& v) { v.SetAsMemo("note"); },
  };
  for (size_t i = 0; i < values.size(); ++i) {
    query.ParamByName("id").SetAsInteger(static_cast<int32_t>(i) + 2);
    values[i](query.ParamByName("v"));
    query.ExecSQL();
  }
  query.SetSQL(" select m, b from notes order by id ");
  query.Open();
  const std::string rows = Rows(query);
  const std::string literal = rows.substr(0, rows.find(' '));  // row 1
  EXPECT_EQ(rows, Joined({literal, literal, literal, literal, "note|note"}));
  query.Close();
  query.SetSQL(" drop table notes ");
  query.ExecSQL();
}

// LASTAUTOINC in a statement of a query on a database file opened under an alias: the value this
// session generated, read through the same database as the statement's own tables.
TEST_F(QueryTest, LastAutoincOnADatabaseUnderAnAlias) {
  platform::ScratchFolder folder;
  TSDBDatabase& database = window_.Create<TSDBDatabase>();
  database.SetDatabaseName("club");
  database.SetDatabaseFileName(folder / "data.sdb");
  database.MultiUser = true;
  database.CreateDatabase();
  database.Open();
  TSDBQuery& query = window_.Create<TSDBQuery>();
  query.SetDatabaseName("club");
  for (const char* sql : {"create table heads (id autoinc, name varchar(10))",
                          "create table lines (head integer, item varchar(10))",
                          "insert into heads (name) values ('a')",
                          "insert into heads (name) values ('b')",
                          "insert into lines values (LASTAUTOINC(heads, id), 'x')"}) {
    query.SetSQL(sql);
    query.ExecSQL();
  }
  query.SetSQL(" select head, item, LASTAUTOINC(heads, id) from lines ");
  query.Open();
  EXPECT_EQ(Rows(query), "2|x|2");
  query.Close();
  database.Close();
}

// An ordered result walked through the query's moves: every move lands where the order says,
// whether it runs on from the last, back, by a distance, from a bookmark, a record number or a
// located row, and with a filter set.  The result spans leaves of its index on both sides.
TEST_F(QueryTest, AnOrderedResultWalksToTheRowsItsOrderGivesEveryWay) {
  DropIfThere("product");
  CreateProducts();
  constexpr int n = 1200;
  std::vector<TSDBValues> rows;
  std::vector<std::string> want;  // PRO_NO in the result's order (descending)
  for (int i = 0; i < n; ++i) {
    char no[16];
    std::snprintf(no, sizeof no, "P%05d", (i * 7) % n);
    rows.push_back({no, "Name", (i * 7) % n % 3 == 0 ? "A" : "B", 1.0, 1.0, "1"});
    want.push_back(no);
  }
  Fill("product", rows);
  std::sort(want.rbegin(), want.rend());
  TSDBQuery& query = NewQuery(" select pro_no, pro_group from product order by pro_no desc ");
  query.Open();
  ASSERT_EQ(query.RecordCount(), n);
  TSDBField& no = query.FieldByName("PRO_NO");
  int at = 0;
  auto expect_at = [&](const char* move) {
    SCOPED_TRACE(move);
    ASSERT_EQ(no.AsString(), want[static_cast<size_t>(at)]) << "at " << at;
    ASSERT_EQ(query.RecNo(), at + 1);
  };
  // Runs forward and back.
  for (query.First(); !query.Eof(); query.Next(), ++at) expect_at("next");
  ASSERT_EQ(at, n);
  at = n - 1;
  for (query.Last(); !query.Bof(); query.Prior(), --at) expect_at("prior");
  ASSERT_EQ(at, -1);
  // Distances both ways (past either end the move stops on the last row and says so), from
  // bookmarks, record numbers and located rows.
  std::mt19937 random(7);
  query.First();
  at = 0;
  std::vector<std::pair<TBookmark, int>> marks;
  for (int i = 0; i < 300; ++i) {
    const unsigned how = random() % 8;
    if (how < 4) {
      const int distance = static_cast<int>(random() % 401) - 200;
      query.MoveBy(distance);
      const int to = at + distance;
      at = std::clamp(to, 0, n - 1);
      ASSERT_EQ(query.Eof(), distance > 0 && to > n - 1);
      ASSERT_EQ(query.Bof(), distance < 0 && to < 0);
      expect_at("by a distance");
    } else if (how == 4) {
      marks.emplace_back(query.GetBookmark(), at);
    } else if (how == 5 && !marks.empty()) {
      const auto& [mark, where] = marks[random() % marks.size()];
      query.GotoBookmark(mark);
      at = where;
      expect_at("to a bookmark");
    } else if (how == 6) {
      at = static_cast<int>(random() % n);
      query.SetRecNo(at + 1);
      expect_at("to a record number");
    } else {
      at = static_cast<int>(random() % n);
      ASSERT_TRUE(query.Locate("PRO_NO", {want[static_cast<size_t>(at)]}, {}));
      expect_at("to a located row");
    }
  }
  // With a filter: the rows that pass, in the same order both ways.
  std::vector<std::string> passing, seen;
  for (const std::string& value : want)
    if (std::stoi(value.substr(1)) % 3 == 0) passing.push_back(value);
  query.SetFilter("PRO_GROUP = 'A'");
  query.SetFiltered(true);
  for (query.First(); !query.Eof(); query.Next()) seen.push_back(no.AsString());
  EXPECT_EQ(seen, passing);
  seen.clear();
  for (query.Last(); !query.Bof(); query.Prior()) seen.push_back(no.AsString());
  std::reverse(seen.begin(), seen.end());
  EXPECT_EQ(seen, passing);
  query.Close();
}

}  // namespace
}  // namespace sdb::sql_test
