// Labels: sqlselect
// The statement processor: dispatch on the first words with its errors and positions, all
// commands parsed before any runs, affected rows added up, the last command's result,
// executions repeated after failures, and texts run again with new parameters giving what a
// new processor gives.
#include "engine/sql/sql_processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/sql_union.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

// A statement class of the tests: records the token it starts on, takes the rest of its
// command, and affects two rows when run.
class FakeStatement : public TSDBSQLCommand {
 public:
  FakeStatement(TSDBLexer& lexer, ISDBQueryContext* query) : TSDBSQLCommand(lexer, query) {
    Parse();
  }
  void Parse() override {
    started_on.push_back(CurrentToken().Text);
    while (GetNextToken()) {
    }
  }
  TSDBExecuteResult Execute(const TSDBExecuteRequest& /*request*/) override {
    ++runs;
    rows_affected_ = 2;
    return {};
  }
  static std::unique_ptr<TSDBSQLCommand> Make(TSDBLexer& lexer, ISDBQueryContext* query) {
    return std::make_unique<FakeStatement>(lexer, query);
  }
  static inline std::vector<std::string> started_on;
  static inline int runs = 0;
};

class SqlProcessorTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    FakeStatement::started_on.clear();
    FakeStatement::runs = 0;
    // The statements the SQL engine registers give way to the fakes; INSERT and DROP INDEX
    // stay unregistered.
    for (int kind = 0; kind < kStatementKindCount; ++kind)
      TSDBSQLProcessor::RegisterStatement(static_cast<TSDBStatementKind>(kind), nullptr);
    for (auto kind : {TSDBStatementKind::kUpdate, TSDBStatementKind::kCreateTable,
                      TSDBStatementKind::kCreateIndex, TSDBStatementKind::kDropTable,
                      TSDBStatementKind::kRenameTable})
      TSDBSQLProcessor::RegisterStatement(kind, &FakeStatement::Make);
    CreateProducts();
    Fill("product", {{"P1", "Pen", "A", 10.0, 5.0, "1"}});
  }
  void TearDown() override {
    for (int kind = 0; kind < kStatementKindCount; ++kind)
      TSDBSQLProcessor::RegisterStatement(static_cast<TSDBStatementKind>(kind), nullptr);
    SqlFixture::TearDown();
  }
  testing::Raised RunRaised(const std::string& sql) {
    return RaisedBy([&] { Processor(sql).ExecuteAndOpen(); });
  }
};

TEST_F(SqlProcessorTest, DispatchErrorsNameTheTokenAndItsPlace) {
  const std::string end = "Unexpected end of SQL command found at line ";
  const std::vector<ErrorCase> cases = {
      {"", Err::kBlankText, "Blank SQL command"},
      {"-- a comment only\n/* and another */", Err::kBlankText, "Blank SQL command"},
      {" ; ;;", Err::kBlankText, "Blank SQL command"},
      {"CREATE VIEW v", Err::kCreateObjectExpected,
       "Object type keyword expected, but 'VIEW' found at line 1, column 8"},
      {"create , t", Err::kCreateObjectExpected,
       "Object type keyword expected, but ',' found at line 1, column 8"},
      {"\n  CREATE", Err::kCreateObjectMissing, end + "2, column 3"},
      {"DROP VIEW v", Err::kDropObjectExpected,
       "Object type keyword expected, but 'VIEW' found at line 1, column 6"},
      {"DROP", Err::kDropObjectMissing, end + "1, column 1"},
      {"ALTER INDEX i", Err::kAlterObjectExpected,
       "Object type keyword expected, but 'INDEX' found at line 1, column 7"},
      {"ALTER", Err::kAlterObjectMissing, end + "1, column 1"},
      {"RENAME", Err::kRenameObjectMissing, end + "1, column 1"},
      {"RENAME TABLE", Err::kRenameObjectMissing, end + "1, column 8"},
      {"FROM product", Err::kStatementWordExpected,
       "SQL token expected, but 'FROM' found at line 1, column 1"},
      {"product", Err::kStatementTokenExpected,
       "SQL token expected, but 'product' found at line 1, column 1"},
      {"42", Err::kStatementTokenExpected, "SQL token expected, but '42' found at line 1, column 1"},
      {"select * from product p q", Err::kEndOfCommandExpected,
       "End of SQL command expected, but 'q' found at line 1, column 25"},
      {"(select * from product) q", Err::kEndOfCommandExpected,
       "End of SQL command expected, but 'q' found at line 1, column 25"},
      {"select * from product union select * from product values", Err::kEndOfCommandExpected,
       "End of SQL command expected, but 'values' found at line 1, column 51"},
      {"insert into product values ('P9')", Err::kStatementNotSupported,
       "Statement 'INSERT' is not supported"},
      {"drop index i", Err::kStatementNotSupported, "Statement 'DROP INDEX' is not supported"},
  };
  ExpectErrors(cases, [&](const std::string& sql) { Processor(sql).ExecuteAndOpen(); });
}

TEST_F(SqlProcessorTest, TwoWordStartsHandTheSecondWordToTheStatement) {
  for (const char* sql : {"create table t (a integer)", "CREATE UNIQUE INDEX i ON t (a)",
                          "create index i on t (a)", "drop table t", "rename t to u",
                          "rename table t to u"})
    Processor(sql).ExecuteAndOpen();
  EXPECT_EQ(Joined(FakeStatement::started_on), "table UNIQUE index table t t");
}

TEST_F(SqlProcessorTest, NothingRunsWhenALaterCommandDoesNotParse) {
  const testing::Raised raised =
      RunRaised("select * into memory r from product;\n update product;\n select * frm product");
  EXPECT_EQ(raised.code, ErrNumber(Err::kFromExpected));
  EXPECT_EQ(raised.message,
            "Token 'FROM' expected, but 'frm' found at line 3, column 11 - Native error: 30184");
  EXPECT_EQ(FakeStatement::runs, 0);
  EXPECT_FALSE(keeper_.TableExists("r"));
  // The same text without the fault runs all three.
  Processor("select * into memory r from product; update product; select * from product")
      .ExecuteAndOpen();
  EXPECT_EQ(FakeStatement::runs, 1);
  EXPECT_TRUE(keeper_.TableExists("r"));
}

TEST_F(SqlProcessorTest, RowsAreAddedUpAndTheLastCommandGivesTheResult) {
  TSDBSQLProcessor& updates = Processor("update product; update product");
  EXPECT_EQ(updates.ExecuteAndOpen(), nullptr);
  EXPECT_EQ(updates.RowsAffected(), 4);
  EXPECT_EQ(FakeStatement::runs, 2);
  // Commands before the last go once they ran; the last keeps its result.
  TSDBSQLProcessor& mixed = Processor("update product; select pro_no from product");
  TSDBLocalCursor* cursor = mixed.ExecuteAndOpen();
  ASSERT_NE(cursor, nullptr);
  EXPECT_NE(cursor->BOF, 0);  // set before its first record
  EXPECT_EQ(mixed.RowsAffected(), 2);
  EXPECT_EQ(mixed.Command(0), nullptr);
  EXPECT_EQ(mixed.Command(1)->GetResultCursor(), cursor);
  EXPECT_EQ(Joined(ReadResult(mixed, cursor).rows), "P1");
}

TEST_F(SqlProcessorTest, ARunAfterFailuresStartsCleanAndLeaksNothing) {
  TSDBSQLProcessor& processor = Processor("select pro_no from product");
  auto rows = [&] { return Joined(ReadResult(processor, processor.ExecuteAndOpen()).rows); };
  EXPECT_EQ(rows(), "P1");
  const std::vector<std::pair<std::string, Err>> failures = {
      {"select * from product where", Err::kCommandEndedEarly},
      {"select * from nothing", Err::kBaseTableOpen},
      {"select missing from product", Err::kResultFieldNotFound},
      {"select pro_no from product where :p = 1", Err::kLexParameterNotFound},
      {"select pro_no from product order by 7", Err::kOrderByFieldNumber},
      // Fails while its result is filled.
      {"select pro_no, pro_sprice / 0 from product", Err::kDivisionError},
      {"select distinct pro_sprice / (pro_total - 5) from product order by 1",
       Err::kDivisionError},
  };
  for (const auto& [sql, code] : failures) {
    SCOPED_TRACE(sql);
    processor.SetSQLText(sql);
    EXPECT_EQ(CodeOf([&] { processor.ExecuteAndOpen(); }), ErrNumber(code));
    EXPECT_EQ(TempTables(), "");
  }
  processor.SetSQLText("select pro_no from product");
  EXPECT_EQ(rows(), "P1");
  EXPECT_EQ(rows(), "P1");
}


// One parameter of a run: its name, kind ('s' text, 'i' integer, 'f' float, 'b' boolean,
// 'n' NULL text, 'u' untyped NULL) and value.
struct ParamSetting {
  std::string name;
  char kind;
  std::string value;
};
using ParamList = std::vector<ParamSetting>;

// A processor kept over several runs of one text against new processors for each run, every
// run starting from the same rows.
class ProcessorRepeatTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateProducts();
    ResetProducts();
  }
  void TearDown() override {
    kept_.reset();
    SqlFixture::TearDown();
  }

  // The product rows every run starts from (and no table tx).
  void ResetProducts() {
    if (keeper_.TableExists("tx")) {
      TSDBTable tx(nullptr);
      tx.SetDatabaseName("MEMORY");
      tx.SetTableName("tx");
      tx.DeleteTable();
    }
    TSDBTable table(nullptr);
    table.SetDatabaseName("MEMORY");
    table.SetTableName("product");
    table.Open();
    for (table.First(); !table.Eof();) table.Delete();
    for (const TSDBValues& row : std::vector<TSDBValues>{{"P1", "Pen", "A", 10.0, 5.0, "1"},
                                                         {"P2", "Pad", "A", 4.5, 2.0, "1"},
                                                         {"P3", "Ink", "B", 7.25, TSDBValue(), "0"},
                                                         {"P4", TSDBValue(), "B", 1.0, 9.0, "1"}})
      table.AppendRecord(row);
    table.Close();
  }

  static void SetParams(TSDBSQLParams& params, const ParamList& list) {
    params.Clear();
    for (const ParamSetting& setting : list) {
      TSDBSQLParam& p = params.AddParam();
      p.SetName(setting.name);
      switch (setting.kind) {
        case 's': p.SetAsString(setting.value); break;
        case 'i': p.SetAsInteger(std::stoi(setting.value)); break;
        case 'f': p.SetAsDouble(std::stod(setting.value)); break;
        case 'b': p.SetAsBoolean(setting.value == "true"); break;
        case 'n': p.Clear(TSDBBaseFieldType::kString); break;
        default: break;  // untyped NULL
      }
    }
  }

  // Everything a run shows: the error (code and text) or each column's name, type and size,
  // the rows, the read-only flag and the affected rows; then the product rows it left.
  std::string Outcome(TSDBSQLProcessor& processor, const ParamList& params) {
    SetParams(processor.Params(), params);
    std::string text;
    try {
      TSDBLocalCursor* cursor = processor.ExecuteAndOpen();
      const Rows rows = ReadResult(processor, cursor);
      if (cursor != nullptr) {
        TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
        for (int32_t i = 0; i < table.FieldCount(); ++i)
          text += ColumnName(table.Fields(i).FieldName()) + ":" +
                  std::to_string(static_cast<int>(table.Fields(i).DataType())) + ":" +
                  std::to_string(table.Fields(i).Size()) + " ";
      }
      text += "[" + Joined(rows.rows) + "] read-only " + std::to_string(rows.read_only) +
              " affected " + std::to_string(processor.RowsAffected());
    } catch (const std::exception& e) {
      text = std::string("error ") + e.what();
    }
    return text + " / " + ProductRows();
  }

  // A computed column's name without the number that makes it unique.
  static std::string ColumnName(const std::string& name) {
    if (name.rfind("Expr", 0) != 0 || name.size() == 4 ||
        name.find_first_not_of("0123456789", 4) != std::string::npos)
      return name;
    return "Expr";
  }

  std::string ProductRows() {
    TSDBTable table(nullptr);
    table.SetDatabaseName("MEMORY");
    table.SetTableName("product");
    table.Open();
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (int32_t i = 0; i < table.FieldCount(); ++i)
        row += (i > 0 ? "|" : "") + (table.Fields(i).IsNull() ? "~" : table.Fields(i).AsString());
      rows.push_back(row);
    }
    table.Close();
    return Joined(rows);
  }

  // Runs `sql` with each parameter list in turn on one kept processor and on a new processor
  // per run (both from the same rows), comparing what they show; a run may repeat the
  // previous one's parameters.  Returns the kept processor's outcomes.
  std::vector<std::string> CompareRuns(const std::string& sql, const std::vector<ParamList>& runs,
                                       bool request_live = false) {
    kept_ = std::make_unique<TSDBSQLProcessor>(&query_);
    kept_->RequestLive = request_live;
    kept_->SetSQLText(sql);
    std::vector<std::string> outcomes;
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(i + 1));
      ResetProducts();
      const std::string again = Outcome(*kept_, runs[i]);
      std::string fresh;
      {
        ResetProducts();
        TSDBSQLProcessor processor(&query_);
        processor.RequestLive = request_live;
        processor.SetSQLText(sql);
        fresh = Outcome(processor, runs[i]);
      }
      EXPECT_EQ(again, fresh);
      outcomes.push_back(again);
    }
    return outcomes;
  }

  std::unique_ptr<TSDBSQLProcessor> kept_;
};

TEST_F(ProcessorRepeatTest, ATextRunAgainGivesWhatANewProcessorGives) {
  const ParamList p1{{"p", 's', "P1"}}, p3{{"p", 's', "P3"}}, p_null{{"p", 'n', ""}},
      p_untyped{{"p", 'u', ""}}, p_int{{"p", 'i', "7"}};
  struct Case {
    const char* sql;
    std::vector<ParamList> runs;
  };
  const std::vector<Case> cases = {
      {"select pro_no, pro_name from product where pro_no = :p",
       {p1, p3, p1, p_null, p_untyped, p_int, p1}},
      {"select pro_group, count(*), sum(pro_sprice) as s from product where pro_sprice > :v "
       "group by pro_group having count(*) >= :n order by 3 desc",
       {{{"v", 'f', "1.5"}, {"n", 'i', "1"}},
        {{"v", 'f', "5"}, {"n", 'i', "1"}},
        {{"v", 'i', "0"}, {"n", 'i', "2"}},
        {{"v", 'n', ""}, {"n", 'i', "1"}},
        {{"v", 's', "x"}, {"n", 'i', "1"}},
        {{"v", 'f', "1.5"}, {"n", 'f', "1.5"}}}},
      {"select top 2 pro_no, pro_sprice * :k from product where pro_no in "
       "(select pro_no from product where pro_sprice < :v) order by pro_no desc",
       {{{"k", 'i', "2"}, {"v", 'f', "8"}},
        {{"k", 'f', "0.5"}, {"v", 'f', "100"}},
        {{"k", 's', "2"}, {"v", 'f', "8"}},
        {{"k", 'u', ""}, {"v", 'f', "8"}},
        {{"k", 'i', "3"}, {"v", 'i', "5"}}}},
      {"select distinct pro_group from product where pro_name like :m or pro_total is null",
       {{{"m", 's', "P%"}}, {{"m", 's', "%n%"}}, {{"m", 'n', ""}}}},
      // Markers by position, and names resolved again when the list is another.
      {"select pro_no from product where pro_group = ? and pro_sprice >= ?",
       {{{"", 's', "A"}, {"", 'f', "5"}}, {{"", 's', "B"}, {"", 'i', "1"}}, {{"", 's', "A"}}}},
      {"select pro_no from product where pro_no = :a or pro_no = :b order by 1",
       {{{"a", 's', "P1"}, {"b", 's', "P2"}},
        {{"b", 's', "P1"}, {"a", 's', "P4"}},
        {{"A", 's', "P3"}, {"B", 's', "P2"}},
        {{"a", 's', "P3"}}}},
      {"insert into product (pro_no, pro_name, pro_sprice) values (:no, :name, :price)",
       {{{"no", 's', "P7"}, {"name", 's', "Cup"}, {"price", 'f', "3"}},
        {{"no", 's', "P1"}, {"name", 's', "Dup"}, {"price", 'f', "3"}},
        {{"no", 's', "P8"}, {"name", 'n', ""}, {"price", 'i', "2"}},
        {{"no", 's', "P9"}, {"name", 's', "Mug"}, {"price", 's', "1.25"}}}},
      {"update product set pro_sprice = pro_sprice + :d, pro_name = :n where pro_group = :g",
       {{{"d", 'f', "1"}, {"n", 's', "X"}, {"g", 's', "A"}},
        {{"d", 'i', "2"}, {"n", 'n', ""}, {"g", 's', "B"}},
        {{"d", 'u', ""}, {"n", 's', "Y"}, {"g", 's', "A"}},
        {{"d", 'f', "1"}, {"n", 's', "X"}, {"g", 'n', ""}}}},
      // DELETE rewrites its own tokens while it parses.
      {"delete from product where pro_sprice < :v",
       {{{"v", 'f', "5"}}, {{"v", 'f', "8"}}, {{"v", 'i', "100"}}, {{"v", 'n', ""}}}},
      {"update product set pro_total = :t where pro_no = :p; delete from product where "
       "pro_no = :q; select pro_no, pro_total from product order by pro_no",
       {{{"t", 'f', "1"}, {"p", 's', "P1"}, {"q", 's', "P2"}},
        {{"t", 'i', "3"}, {"p", 's', "P3"}, {"q", 's', "P1"}},
        {{"t", 'n', ""}, {"p", 's', "P4"}, {"q", 'n', ""}}}},
      {"create table tx (a integer, b char(5)); insert into tx values (:a, :b); "
       "alter table tx add (c integer); insert into tx (a) select count(*) from tx; drop table tx",
       {{{"a", 'i', "1"}, {"b", 's', "x"}}, {{"a", 'n', ""}, {"b", 's', "yy"}},
        {{"a", 's', "q"}, {"b", 's', "z"}}}},
      // Parameter types the parse reads: a text never enters arithmetic.
      {"select pro_no from product where pro_sprice + :v > 10",
       {{{"v", 'f', "1"}}, {{"v", 's', "x"}}, {{"v", 'i', "5"}}, {{"v", 'b', "true"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    CompareRuns(c.sql, c.runs);
    kept_.reset();
    EXPECT_EQ(TempTables(), "");
  }
  // A live result, and the same key looked up again and again.
  const std::vector<std::string> live =
      CompareRuns("select * from product where pro_no = :p", {p1, p3, p3, p1}, true);
  EXPECT_EQ(live[1], live[2]);
  EXPECT_NE(live[0], live[1]);
}

TEST_F(ProcessorRepeatTest, AnErrorComesAgainAtEveryRun) {
  const std::vector<std::pair<std::string, std::vector<ParamList>>> cases = {
      {"select pro_no from product where pro_no = :p order", {{{"p", 's', "P1"}}}},
      {"select pro_no from product where pro_no = :missing", {{{"p", 's', "P1"}}}},
      {"select pro_no from product where pro_no = ? or pro_no = ?", {{{"p", 's', "P1"}}}},
      {"select pro_no from product; select * frm product", {{}}},
      {"select pro_no from product where pro_no = 'P1", {{}}},
      {"select pro_no from nothing where pro_no = :p", {{{"p", 's', "P1"}}}},
  };
  for (const auto& [sql, runs] : cases) {
    SCOPED_TRACE(sql);
    const std::vector<std::string> outcomes = CompareRuns(sql, {runs[0], runs[0], runs[0]});
    EXPECT_EQ(outcomes[0].rfind("error ", 0), 0u) << outcomes[0];
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);
  }
  // The text fails until the list has the name, then runs; a new text is cut anew.
  const std::vector<std::string> outcomes =
      CompareRuns("select pro_no from product where pro_no = :q",
                  {{{"p", 's', "P1"}}, {{"q", 's', "P2"}}, {{"p", 's', "P1"}}, {{"q", 's', "P3"}}});
  EXPECT_EQ(outcomes[0], outcomes[2]);
  EXPECT_NE(outcomes[1].find(" [P2] "), std::string::npos) << outcomes[1];
  EXPECT_NE(outcomes[3].find(" [P3] "), std::string::npos) << outcomes[3];
  kept_->SetSQLText("select pro_name from product where pro_no = :q");
  SetParams(kept_->Params(), {{"q", 's', "P2"}});
  EXPECT_EQ(Joined(ReadResult(*kept_, kept_->ExecuteAndOpen()).rows), "Pad");
}

TEST_F(ProcessorRepeatTest, AnInsertOfConstantsRunsAgainAsParsedAndOthersParseAgain) {
  // Each text's runs against a new processor's, and whether the kept processor ends with its
  // statement kept.  Runs of one shape in a row are the ones served by the kept statement.
  const ParamList cup{{"no", 's', "P7"}, {"price", 'f', "3"}},
      mug{{"no", 's', "P8"}, {"price", 'f', "1.5"}},
      mug_int{{"no", 's', "P8"}, {"price", 'i', "2"}}, dup{{"no", 's', "P2"}, {"price", 'f', "9"}},
      no_price{{"no", 's', "P9"}, {"price", 'n', ""}},
      bad_price{{"no", 's', "P9"}, {"price", 's', "abc"}},
      other_no_price{{"no", 's', "P6"}, {"price", 'n', ""}},
      untyped_price{{"no", 's', "P6"}, {"price", 'u', ""}};
  struct Case {
    const char* sql;
    std::vector<ParamList> runs;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"insert into product (pro_no, pro_name, pro_sprice) values (:no, 'Cup', :price)",
       {cup, mug, cup, mug_int, cup, bad_price, mug, no_price, no_price, cup, mug},
       true},
      // A parameter NULL at each run of a shape: the statement is kept for that shape too.
      {"insert into product (pro_no, pro_name, pro_sprice) values (:no, 'Cup', :price)",
       {no_price, other_no_price, cup, no_price, other_no_price},
       true},
      {"insert into product (pro_no, pro_name, pro_sprice) values (:no, :no, :price)",
       {untyped_price, no_price, untyped_price, untyped_price},
       true},
      // A key taken already fails at every run; the next run of that shape parses again.
      {"insert into product values (:no, NULL, 'C', :price, 4, '1')",
       {cup, dup, dup, mug, cup},
       true},
      // One parameter twice: each place holds its own copy.
      {"insert into product (pro_no, pro_name, pro_sprice) values (:no, :no, :price)",
       {cup, mug, no_price, mug, cup},
       true},
      {"insert into product (pro_no, pro_sprice) values (?, ?)",
       {{{"", 's', "P7"}, {"", 'f', "1"}}, {{"", 's', "P8"}, {"", 'f', "2"}}},
       true},
      // Values computed from a parameter, a SELECT, two commands: parsed at every run.
      {"insert into product (pro_no, pro_sprice) values (:no, -:price)", {cup, mug}, false},
      {"insert into product (pro_no, pro_sprice) values (:no, :price * 2)", {cup, mug}, false},
      {"insert into product (pro_no, pro_sprice) select :no, :price from product "
       "where pro_no = 'P1'",
       {cup, mug},
       false},
      {"insert into product (pro_no, pro_sprice) values (:no, :price); "
       "select pro_no, pro_sprice from product where pro_no = :no",
       {cup, mug},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    CompareRuns(c.sql, c.runs);
    EXPECT_EQ(kept_->StatementKept(), c.kept);
    EXPECT_EQ(kept_->RanKept(), c.kept);
    kept_.reset();
  }
}

TEST_F(ProcessorRepeatTest, AKeptInsertMeetsTheTableAsItIsNow) {
  TSDBSQLProcessor processor(&query_);
  processor.SetSQLText("insert into product (pro_no, pro_name) values (:no, :name)");
  TSDBSQLProcessor fresh(&query_);
  fresh.SetSQLText(processor.SQLText());
  // A run as the query runs it (its result closed after it), and a new processor's run of the
  // same values on the rows the kept run left, undone again.
  auto run = [&](const char* no, const char* name) {
    SetParams(processor.Params(), {{"no", 's', no}, {"name", 's', name}});
    std::string outcome;
    try {
      processor.ExecuteAndOpen();
      outcome = "affected " + std::to_string(processor.RowsAffected());
    } catch (const std::exception& e) {
      outcome = std::string("error ") + e.what();
    }
    processor.CloseResult();
    return outcome + " / " + ProductRows();
  };
  auto run_fresh = [&](const char* no, const char* name) {
    SetParams(fresh.Params(), {{"no", 's', no}, {"name", 's', name}});
    try {
      fresh.ExecuteAndOpen();
      return "affected " + std::to_string(fresh.RowsAffected());
    } catch (const std::exception& e) {
      return std::string("error ") + e.what();
    }
  };
  EXPECT_EQ(run("P7", "Cup"), "affected 1 / P1|Pen|A|10|5|1 P2|Pad|A|4.5|2|1 P3|Ink|B|7.25|~|0 "
                              "P4|~|B|1|9|1 P7|Cup|~|~|~|~");
  ASSERT_TRUE(processor.StatementKept());
  EXPECT_FALSE(processor.RanKept());
  EXPECT_EQ(run("P8", "Mug"), "affected 1 / P1|Pen|A|10|5|1 P2|Pad|A|4.5|2|1 P3|Ink|B|7.25|~|0 "
                              "P4|~|B|1|9|1 P7|Cup|~|~|~|~ P8|Mug|~|~|~|~");
  EXPECT_TRUE(processor.StatementKept());
  EXPECT_TRUE(processor.RanKept());
  // The named column gone, then back at the end; then the table itself gone.
  Run("alter table product drop pro_name");
  const std::string gone = run_fresh("P9", "Pot");
  EXPECT_EQ(gone.rfind("error ", 0), 0u) << gone;
  EXPECT_EQ(run("P9", "Pot"), gone + " / P1|A|10|5|1 P2|A|4.5|2|1 P3|B|7.25|~|0 P4|B|1|9|1 "
                                     "P7|~|~|~|~ P8|~|~|~|~");
  EXPECT_TRUE(processor.RanKept());
  EXPECT_FALSE(processor.StatementKept());
  Run("alter table product add (pro_name char(10))");
  EXPECT_EQ(run("P9", "Pot"), "affected 1 / P1|A|10|5|1|~ P2|A|4.5|2|1|~ P3|B|7.25|~|0|~ "
                              "P4|B|1|9|1|~ P7|~|~|~|~|~ P8|~|~|~|~|~ P9|~|~|~|~|Pot");
  EXPECT_TRUE(processor.StatementKept());
  Run("delete from product where pro_no = 'P9'");
  DropIfThere("product");
  SetParams(processor.Params(), {{"no", 's', "P9"}, {"name", 's', "Pot"}});
  const std::string missing = run_fresh("P9", "Pot");
  EXPECT_EQ(missing.rfind("error ", 0), 0u) << missing;
  std::string kept_missing;
  try {
    processor.ExecuteAndOpen();
  } catch (const std::exception& e) {
    kept_missing = std::string("error ") + e.what();
  }
  EXPECT_EQ(kept_missing, missing);
  EXPECT_TRUE(processor.RanKept());
  EXPECT_FALSE(processor.StatementKept());
}

// A kept insert into a MEMORY table that is emptied, dropped and made again with other
// columns between its runs (another processor's DDL, as a window remakes its working table):
// each run writes the table as it is made now, as a new processor's run of the same values
// does, also where the table of the last run had the same name and column names.
TEST_F(ProcessorRepeatTest, AKeptInsertWritesTheTableAsMadeAgain) {
  const std::string insert = "insert into memory tx (a, b) values (:a, :b)";
  TSDBSQLProcessor processor(&query_);
  processor.SetSQLText(insert);
  const ParamList values{{"a", 's', "7"}, {"b", 's', "12"}};
  // The rows of tx after one run of the insert (or its error), the table emptied after.
  auto run_once = [&](TSDBSQLProcessor& runner) {
    SetParams(runner.Params(), values);
    std::string outcome;
    try {
      runner.ExecuteAndOpen();
      outcome = "affected " + std::to_string(runner.RowsAffected());
    } catch (const std::exception& e) {
      outcome = std::string("error ") + e.what();
    }
    runner.CloseResult();
    std::vector<std::string> rows;
    {
      TSDBTable table(nullptr);
      table.SetDatabaseName("MEMORY");
      table.SetTableName("tx");
      table.Open();
      for (table.First(); !table.Eof(); table.Next()) {
        std::string row;
        for (int32_t i = 0; i < table.FieldCount(); ++i)
          row += (i > 0 ? "|" : "") + table.Fields(i).FieldName() + "=" +
                 (table.Fields(i).IsNull() ? "~" : table.Fields(i).AsString());
        rows.push_back(row);
      }
      table.Close();
    }
    Text("truncate table memory tx");
    return outcome + " / " + Joined(rows);
  };
  struct Case {
    const char* columns;  // tx made again with these ("": only emptied)
    const char* rows;     // what the run leaves, after "affected 1 / "
  };
  const std::vector<Case> cases = {
      {"(a char(5), b char(5))", "a=7|b=12"},
      {"", "a=7|b=12"},
      {"(b integer, a char(5))", "b=12|a=7"},
      {"(c integer, a char(5), b char(5))", "c=~|a=7|b=12"},
      {"(a integer, b float)", "a=7|b=12"},
      {"(a char(5))", nullptr},  // b is gone: the error a new processor meets
      {"(b char(1), x char(3), a char(5))", "b=1|x=~|a=7"},
      {"(a char(5), b char(5))", "a=7|b=12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    if (*c.columns != '\0') {
      DropIfThere("tx");
      Text(std::string("create table memory tx ") + c.columns);
    }
    TSDBSQLProcessor fresh(&query_);
    fresh.SetSQLText(insert);
    const std::string expected = run_once(fresh);
    // Twice: the run after the change, and one more on the table as it stands.
    for (int twice = 0; twice < 2; ++twice) {
      const std::string kept = run_once(processor);
      EXPECT_EQ(kept, expected);
      if (c.rows != nullptr) {
        EXPECT_EQ(kept, std::string("affected 1 / ") + c.rows);
      } else {
        EXPECT_EQ(kept.rfind("error ", 0), 0u) << kept;
      }
    }
  }
  DropIfThere("tx");
}

// A window that makes its MEMORY working table with a generated key at every opening and drops
// it at closing leaves no last generated value behind in the session: the values of dropped
// tables' fields go with them, while the value of a table still there stays readable.
TEST_F(ProcessorRepeatTest, DroppedWorkingTablesLeaveNoLastValuesInTheSession) {
  DropIfThere("tstay");
  Text("create table memory tstay (id autoinc, a char(5))");
  Text("insert into memory tstay (a) values ('s')");
  TSDBTable stay(nullptr);
  stay.SetDatabaseName("MEMORY");
  stay.SetTableName("tstay");
  stay.Open();
  TSDBBaseSession& session = *stay.Database()->LocalSession();
  const int32_t before = session.NamedObjectCount();
  for (int window = 0; window < 40; ++window) {
    const std::string name = "tw" + std::to_string(window);
    DropIfThere(name);
    Text("create table memory " + name + " (id autoinc, a char(5), n autoinc)");
    TSDBSQLProcessor insert(&query_);
    insert.SetSQLText("insert into memory " + name + " (a) values (:a)");
    for (const char* a : {"x", "y", "z"}) {
      SetParams(insert.Params(), {{"a", 's', a}});
      insert.ExecuteAndOpen();
    }
    EXPECT_EQ(Text("select lastautoinc(" + name + " memory, id) as v from memory " + name +
                   " where a = 'x'"),
              "3");
    Text("drop table memory " + name);
  }
  EXPECT_EQ(session.NamedObjectCount(), before);
  EXPECT_EQ(Text("select lastautoinc(tstay memory, id) as v from memory tstay"), "1");
  stay.Close();
  DropIfThere("tstay");
}

// A prepared insert into a MEMORY table keeps the table open from one row to the next (a
// window's working table filled row by row).  Between its runs the same session empties,
// drops, makes again, alters and indexes the table, renames it away and back, reads it through
// an open SELECT, and inserts a key that is taken; another session of this thread inserts rows
// and empties and drops the table too.  Every step leaves the table and the run's outcome as a
// new processor per row leaves them.
TEST_F(ProcessorRepeatTest, AKeptMemoryInsertKeepsItsTableOnlyWhileNothingNeedsItAlone) {
  const std::string insert = "insert into tk (b, a) values (:b, :a)";
  const std::string make = "create table tk (id autoinc, a char(5), b integer, primary key (b))";
  // The rows of tk as another component reads them: "id|a|b..." in record order.
  auto rows = [&] {
    if (!keeper_.TableExists("tk")) return std::string("(none)");
    TSDBTable table(nullptr);
    table.SetDatabaseName("MEMORY");
    table.SetTableName("tk");
    table.Open();
    std::vector<std::string> text;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (int32_t i = 0; i < table.FieldCount(); ++i)
        row += (i > 0 ? "|" : "") +
               (table.Fields(i).IsNull() ? std::string("~") : table.Fields(i).AsString());
      text.push_back(row);
    }
    table.Close();
    return Joined(text);
  };
  auto other_session = [&](const std::string& what) {
    InOtherSession("tk", [&](TSDBTable& table) {
      if (what == "empty") {
        table.EmptyTable();
      } else if (what == "drop") {
        table.DeleteTable();
      } else {
        table.Open();
        table.AppendRecord({TSDBValue(), "oth", std::stoi(what)});
        table.Close();
      }
    });
  };
  // The script: "+b" inserts (b, "r<b>"); "!sql" runs a statement through another processor;
  // "o:x" is the other session's step; "select" opens a SELECT of tk kept open over the next
  // two inserts.
  const std::vector<std::string> script = {
      "+1",
      "+2",
      "+3",
      "select",
      "+4",
      "+5",
      "!truncate table tk",
      "+6",
      "+6",
      "+7",
      "o:50",
      "+8",
      "o:empty",
      "+9",
      "+10",
      "!drop table tk",
      "+11",
      "!" + make,
      "+12",
      "+13",
      "!alter table tk add (c integer)",
      "+14",
      "!create index by_a on tk (a)",
      "+15",
      "+15",
      "+16",
      "!alter table tk rename to tk2",
      "+17",
      "!rename table tk2 to tk",
      "+18",
      "o:drop",
      "+19",
      "!" + make,
      "+20",
      "+21",
  };
  auto play = [&](bool kept) {
    DropIfThere("tk");
    Text(make);
    processor_.reset();
    std::unique_ptr<TSDBSQLProcessor> kept_runner;
    std::unique_ptr<TSDBSQLProcessor> reader;
    int32_t reader_inserts = -1;
    std::vector<std::string> log;
    for (const std::string& step : script) {
      std::string outcome;
      try {
        if (step[0] == '+') {
          std::unique_ptr<TSDBSQLProcessor> fresh;
          if (!kept || !kept_runner) {
            fresh = std::make_unique<TSDBSQLProcessor>(&query_);
            fresh->SetSQLText(insert);
          }
          TSDBSQLProcessor& runner =
              kept ? *(kept_runner ? kept_runner : kept_runner = std::move(fresh)) : *fresh;
          SetParams(runner.Params(),
                    {{"b", 'i', step.substr(1)}, {"a", 's', "r" + step.substr(1)}});
          runner.ExecuteAndOpen();
          outcome = "affected " + std::to_string(runner.RowsAffected());
          if (reader && --reader_inserts == 0) {
            outcome +=
                " select " +
                Joined(ReadResult(*reader, reader->Command(0)->GetResultTable()->Cursor()).rows);
            reader.reset();
          }
        } else if (step[0] == '!') {
          Text(step.substr(1));
          processor_.reset();
        } else if (step.rfind("o:", 0) == 0) {
          other_session(step.substr(2));
        } else {
          reader = std::make_unique<TSDBSQLProcessor>(&query_);
          reader->SetSQLText("select a, b from tk order by b");
          reader->ExecuteAndOpen();
          reader_inserts = 2;
        }
      } catch (const std::exception& e) {
        outcome = std::string("error ") + e.what();
      }
      log.push_back(step + ": " + outcome + " / " + rows());
    }
    kept_runner.reset();
    DropIfThere("tk");
    return log;
  };
  const std::vector<std::string> plain = play(false);
  const std::vector<std::string> kept = play(true);
  ASSERT_EQ(kept.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(kept[i], plain[i]);
  // The script did what it says: the taken key failed, the DDL went through.
  EXPECT_NE(plain[8].find("error "), std::string::npos) << plain[8];
  for (size_t i = 0; i < plain.size(); ++i)
    if (script[i][0] != '+') {
      EXPECT_EQ(plain[i].find("error "), std::string::npos) << plain[i];
    }
  EXPECT_NE(plain[24].find("error "), std::string::npos) << plain[24];
  EXPECT_EQ(plain.back(), "+21: affected 1 / 1|r20|20 2|r21|21");
}

// Notes and their lines, two pairs of tables (bought and sold), random rows; a processor kept
// over many runs of a union of joins (the stock card's movements, and other shapes) with new
// parameter values against a new processor per run, while another session changes, deletes
// and adds rows between the runs and, once, makes a lines table again with other columns.
// Each run must read the rows as they are then.
TEST_F(ProcessorRepeatTest, UnionsOfJoinsRunAgainReadTheRowsAsTheyAreNow) {
  std::mt19937 rng(4242);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto date = [&] {
    char text[11];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", 1 + pick(28), 1 + pick(12), 2020 + pick(3));
    return std::string(text);
  };
  auto product = [&] { return "Q" + std::to_string(pick(6)); };
  int next_note = 0;
  auto make_pair_of = [&](const std::string& head, const std::string& lines, bool other_shape) {
    CreateTable(
        head,
        {{"INV_NO", AT::kString, 11}, {"INV_DATE", AT::kString, 10}, {"CUST_NO", AT::kString, 5}},
        {"INV_NO"});
    if (other_shape)
      CreateTable(lines,
                  {{"QTY", AT::kFloat},
                   {"NOTE", AT::kString, 4},
                   {"PRO_NO", AT::kString, 5},
                   {"INV_NO", AT::kString, 11},
                   {"AUTO", AT::kAutoInc}},
                  {"AUTO"}, {"INV_NO", "PRO_NO"});
    else
      CreateTable(lines,
                  {{"AUTO", AT::kAutoInc},
                   {"INV_NO", AT::kString, 11},
                   {"PRO_NO", AT::kString, 5},
                   {"QTY", AT::kFloat}},
                  {"AUTO"}, {"INV_NO", "PRO_NO"});
  };
  auto add_note = [&](TSDBTable& head, TSDBTable& lines, const std::string& prefix) {
    const std::string no = prefix + std::to_string(++next_note);
    head.AppendRecord({no, date(), "C" + std::to_string(pick(4))});
    for (int i = pick(4); i > 0; --i) {
      lines.Append();
      lines.FieldByName("INV_NO").SetAsString(no);
      lines.FieldByName("PRO_NO").SetAsString(product());
      lines.FieldByName("QTY").SetAsFloat(1 + pick(9));
      lines.Post();
    }
  };
  // `work` on the notes and lines open in a session "other" of its own, as another user's.
  auto in_other_session = [](const std::string& head_name, const std::string& lines_name,
                             const std::function<void(TSDBTable&, TSDBTable&)>& work) {
    TSDBSession other(nullptr);
    other.SetSessionName("other");
    other.SetActive(true);
    TSDBTable head(nullptr), lines(nullptr);
    for (auto [table, name] : {std::pair{&head, &head_name}, std::pair{&lines, &lines_name}}) {
      table->SetSessionName("other");
      table->SetDatabaseName("MEMORY");
      table->SetTableName(*name);
      table->Open();
    }
    work(head, lines);
    lines.Close();
    head.Close();
  };
  auto fill = [&](const std::string& head_name, const std::string& lines_name,
                  const std::string& prefix, int notes) {
    in_other_session(head_name, lines_name, [&](TSDBTable& head, TSDBTable& lines) {
      for (int i = 0; i < notes; ++i) add_note(head, lines, prefix);
    });
  };
  // Another session's changes: a line moved to another product or quantity, a line deleted,
  // a note's date changed, a note added.
  auto change = [&](const std::string& head_name, const std::string& lines_name,
                    const std::string& prefix) {
    in_other_session(head_name, lines_name, [&](TSDBTable& head, TSDBTable& lines) {
      for (int n = 1 + pick(3); n > 0; --n) {
        lines.First();
        for (int skip = pick(20); skip > 0 && !lines.Eof(); --skip) lines.Next();
        if (!lines.Eof()) {
          if (pick(3) == 0) {
            lines.Delete();
          } else {
            lines.Edit();
            lines.FieldByName("PRO_NO").SetAsString(product());
            lines.FieldByName("QTY").SetAsFloat(1 + pick(9));
            lines.Post();
          }
        }
        head.First();
        for (int skip = pick(10); skip > 0 && !head.Eof(); --skip) head.Next();
        if (!head.Eof()) {
          head.Edit();
          head.FieldByName("INV_DATE").SetAsString(date());
          head.Post();
        }
      }
      add_note(head, lines, prefix);
    });
  };
  make_pair_of("bh", "bl", false);
  make_pair_of("sh", "sl", false);
  fill("bh", "bl", "B", 25);
  fill("sh", "sl", "S", 25);
  const std::string key =
      "substring(inv_date from 7 for 4)+substring(inv_date from 4 for 2)"
      "+substring(inv_date from 1 for 2)";
  auto side = [&](const char* head, const char* lines, const char* join, const char* product_param,
                  const std::string& period) {
    return std::string("select auto, ") + head + ".inv_no, inv_date, cust_no, pro_no, qty, " + key +
           " as dkey from " + head + " " + join + " " + lines + " on " + head +
           ".inv_no = " + lines + ".inv_no where pro_no = " + product_param + " and (" + key +
           period + ")";
  };
  const std::vector<std::string> statements = {
      // The period's movements and those before it, as the stock card asks for them.
      side("bh", "bl", "left outer join", ":p1", " between :b1 and :e1") + " union " +
          side("sh", "sl", "left outer join", ":p", " between :b and :e"),
      side("bh", "bl", "left outer join", ":p1", " < :b1") + " order by pro_no union " +
          side("sh", "sl", "left outer join", ":p", " < :b") + " order by pro_no",
      side("bh", "bl", "inner join", ":p1", " >= :b1") + " union all " +
          side("sh", "sl", "left outer join", ":p", " <= :e") + " order by 2, 1",
      "select distinct cust_no, pro_no from sh inner join sl on sh.inv_no = sl.inv_no "
      "where pro_no = :p or cust_no = :c order by cust_no desc, pro_no",
      "select bh.inv_no, pro_no, qty from bh left outer join bl on bh.inv_no = bl.inv_no "
      "where cust_no = :c and inv_date like :d order by 1, 2, 3",
  };
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    TSDBSQLProcessor kept(&query_);
    kept.SetSQLText(sql);
    size_t rows_read = 0, runs_changed = 0;
    std::string last;
    for (int run = 0; run < 24; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      std::string begin = std::to_string(2020 + pick(3)) + "0" + std::to_string(1 + pick(9)) + "01";
      std::string end = std::to_string(2021 + pick(2)) + "1231";
      const ParamList values{{"p1", 's', product()},
                             {"b1", 's', begin},
                             {"e1", 's', end},
                             {"p", 's', product()},
                             {"b", 's', begin},
                             {"e", 's', end},
                             {"c", 's', "C" + std::to_string(pick(4))},
                             {"d", 's', "%/0" + std::to_string(1 + pick(9)) + "/%"}};
      // Only the parameters the text names.
      ParamList used;
      for (const ParamSetting& value : values)
        if (sql.find(":" + value.name + " ") != std::string::npos ||
            sql.find(":" + value.name + ")") != std::string::npos)
          used.push_back(value);
      if (run == 12) {
        // The sold lines made again with their columns in another order and one more.
        DropIfThere("sl");
        make_pair_of("sx", "sl", true);
        DropIfThere("sx");
        fill("sh", "sl", "S", 10);
      } else if (run % 3 != 0) {
        change("bh", "bl", "B");
        change("sh", "sl", "S");
      }
      SetParams(kept.Params(), used);
      const Rows again = ReadResult(kept, kept.ExecuteAndOpen());
      TSDBSQLProcessor fresh(&query_);
      fresh.SetSQLText(sql);
      SetParams(fresh.Params(), used);
      const Rows expected = ReadResult(fresh, fresh.ExecuteAndOpen());
      EXPECT_EQ(Joined(again.columns), Joined(expected.columns));
      EXPECT_EQ(Joined(again.rows), Joined(expected.rows));
      rows_read += again.rows.size();
      if (Joined(again.rows) != last) ++runs_changed;
      last = Joined(again.rows);
    }
    // The runs read rows, and not the same ones each time.
    EXPECT_GT(rows_read, 24u);
    EXPECT_GT(runs_changed, 12u);
  }
}

TEST_F(ProcessorRepeatTest, ARunAgainSeesTheTableAsItIsNow) {
  TSDBSQLProcessor processor(&query_);
  processor.SetSQLText("select * from product where pro_group = :g");
  auto rows = [&](const char* group) {
    SetParams(processor.Params(), {{"g", 's', group}});
    return ReadResult(processor, processor.ExecuteAndOpen());
  };
  EXPECT_EQ(Joined(rows("B").rows), "P3|Ink|B|7.25|~|0 P4|~|B|1|9|1");
  // Rows and the table's structure change between two runs of the same text.
  Run("update product set pro_group = 'B' where pro_no = 'P1'");
  Run("alter table product drop pro_total");
  Run("alter table product add (pro_note char(4))");
  EXPECT_EQ(Joined(rows("B").rows), "P1|Pen|B|10|1|~ P3|Ink|B|7.25|0|~ P4|~|B|1|1|~");
  const Rows a = rows("A");
  EXPECT_EQ(Joined(a.columns), "PRO_NO PRO_NAME PRO_GROUP PRO_SPRICE CUT_STOCK pro_note");
  EXPECT_EQ(Joined(a.rows), "P2|Pad|A|4.5|1|~");
}

}  // namespace
}  // namespace sdb::sql_test
