// Labels: sqlselect
// The statement processor: dispatch on the first words with its errors and positions, all
// commands parsed before any runs, affected rows added up, the last command's result, and
// executions repeated after failures.
#include "engine/sql/sql_processor.h"

#include <gtest/gtest.h>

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
  void Execute(ISDBQueryContext*, bool, bool, bool& read_only, const TSDBOuterReferences&) override {
    ++runs;
    rows_affected_ = 2;
    read_only = true;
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

}  // namespace
}  // namespace sdb::sql_test
