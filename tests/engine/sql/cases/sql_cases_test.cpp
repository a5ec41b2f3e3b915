// Labels: sqlcases
// Runs the SQL case files (tests/engine/sql/cases/*.cases, format in sql_case_file.h): each case
// one test <file>.<Section>_<n> on a fresh SqlFixture (and <file>.<Section>_<n>_File on a new
// database file, for a file with the "file" directive).  tests/CMakeLists.txt runs each file as
// one CTest test (a process per file, not per case) under the labels of the file's "labels" line
// beside "sqlcases".  A failure points at the case's line in its file and shows what the
// statement gave in the file's form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/codepage.h"
#include "engine/sql/lexer.h"
#include "engine/sql/sql_processor.h"
#include "sql_case_file.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The error catalogue's names and numbers, from the catalogue itself.
const std::map<std::string, int32_t>& ErrorNumbers() {
  static const std::map<std::string, int32_t> numbers = {
#define SDB_ERR(name, number, text) {#name, number},
#include "engine/storage/core/error_catalogue.inc"
#undef SDB_ERR
  };
  return numbers;
}

// The code an error case names: a catalogue name or a number; -1 when neither.
int32_t ErrorNumber(const std::string& code) {
  if (!code.empty() && std::all_of(code.begin(), code.end(), ::isdigit)) return std::stoi(code);
  const auto it = ErrorNumbers().find(code);
  return it == ErrorNumbers().end() ? -1 : it->second;
}

// The rows of a result as a case file writes them: a row of one empty text is "".
std::vector<std::string> RowLines(const Rows& rows) {
  std::vector<std::string> lines = rows.rows;
  for (std::string& row : lines)
    if (row.empty()) row = "\"\"";
  return lines;
}

// The lines after "----" of a query case as a case file writes them.
std::vector<std::string> CaseLines(const Rows& rows, const SqlCase& c) {
  std::vector<std::string> lines;
  if (c.columns) lines.push_back(Joined(rows.columns));
  if (c.names_only) return lines;
  std::vector<std::string> values = RowLines(rows);
  if (c.sorted) std::sort(values.begin(), values.end());
  lines.insert(lines.end(), values.begin(), values.end());
  return lines;
}

std::string Shown(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += platform::Cp874ToUtf8(line) + "\n";
  return text;
}

class SqlCaseTest : public SqlFixture {
 public:
  explicit SqlCaseTest(const SqlCase* c) : case_(*c) {}

  void TestBody() override {
    if (case_.on_file) {
      TSDBDatabase& database = UseDiskDatabase(folder_ / "cases.sdb");
      database.CreateDatabase();
      database.Open();
    } else if (case_.database) {
      TSDBDatabase& database = window_.Create<TSDBDatabase>();
      database.SetDatabaseName("MEMORY");
      database.Open();
      query_.database = &database;
    }
    const std::string path = std::string(SDB_SQL_CASES_DIR) + "/" + case_.file + ".cases";
    const ::testing::ScopedTrace at(path.c_str(), case_.line, "the case");
    for (const std::string& table : case_.tables) {
      if (table == "invoice1")
        CreateInvoiceLines();
      else if (table == "product")
        CreateProducts();
      else
        FAIL() << "no fixture table '" << table << "'";
    }
    for (const std::string& statement : case_.setup) {
      try {
        Run(statement);
      } catch (const std::exception& e) {
        FAIL() << "setup: " << platform::Cp874ToUtf8(statement) << ": " << e.what();
      }
    }
    processor_.reset();
    for (bool live : {false, true}) {
      if (!(live ? case_.live : case_.read_only)) continue;
      SCOPED_TRACE(live ? "live" : "read-only");
      query_.request_live = live;
      if (case_.kind == SqlCase::Kind::kQuery)
        ExpectRows();
      else
        ExpectError();
    }
    if (case_.after_sql.empty()) return;
    SCOPED_TRACE("after: " + platform::Cp874ToUtf8(case_.after_sql));
    query_.request_live = false;
    const std::vector<std::string> got = RowLines(RunOrFail(case_.after_sql));
    EXPECT_EQ(got, case_.after_rows) << "the query gave:\n" << Shown(got);
  }

 private:
  // The rows of `sql`; an engine error is a failure of the case (its line in the trace).
  Rows RunOrFail(const std::string& sql) {
    try {
      return Run(sql);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the statement raised: " << platform::Cp874ToUtf8(e.what());
      processor_.reset();
      return {};
    }
  }

  void ExpectRows() {
    std::vector<std::string> expected = case_.expected;
    if (case_.sorted)
      std::sort(expected.begin() + (case_.columns ? 1 : 0), expected.end());
    const std::vector<std::string> got = CaseLines(RunOrFail(case_.sql), case_);
    EXPECT_EQ(got, expected) << "the statement gave:\n" << Shown(got);
  }

  void ExpectError() {
    const int32_t code = ErrorNumber(case_.code);
    ASSERT_GE(code, 0) << "no error code '" << case_.code << "' in the catalogue";
    const testing::Raised raised = RaisedBy([&] {
      if (!case_.parse_only) {
        Run(case_.sql);
        return;
      }
      TSDBLexer lexer(case_.sql, nullptr);
      lexer.NextCommand();
      TSDBSQLProcessor::ParseCommand(lexer, nullptr);
    });
    EXPECT_EQ(raised.code, code) << platform::Cp874ToUtf8(raised.message);
    if (case_.expected.empty()) return;
    const std::string& message = case_.expected[0];
    if (case_.prefix)
      EXPECT_EQ(raised.message.rfind(message, 0), 0u) << platform::Cp874ToUtf8(raised.message);
    else
      EXPECT_EQ(raised.message, message + " - Native error: " + std::to_string(code));
  }

  SqlCase case_;
  platform::ScratchFolder folder_;  // the database file of a run on a file
};

class Unreadable : public ::testing::Test {
 public:
  explicit Unreadable(std::string message) : message_(std::move(message)) {}
  void TestBody() override { FAIL() << message_; }

 private:
  std::string message_;
};

// Every case of every file, in file order, each registered as a test.
std::deque<SqlCase> registered_cases;
const bool registered = [] {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(SDB_SQL_CASES_DIR))
    if (entry.path().extension() == ".cases") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const std::filesystem::path& path : paths) {
    const std::string name = path.stem().string();
    const std::string file = path.string();
    SqlCaseFile cases;
    try {
      // The name is a gtest filter's suite (sql_cases.<name> runs "<name>.*").
      if (!case_file_detail::ValidName(name))
        throw std::runtime_error(name + ".cases: a file name of letters, digits and '_'");
      cases = ParseSqlCaseFile(name, platform::Utf8ToCp874(ReadText(path)));
    } catch (const std::runtime_error& e) {
      // A file that cannot be read is one failing test, not a program that cannot start.
      const std::string message = e.what();
      ::testing::RegisterTest(name.c_str(), "Read", nullptr, nullptr, file.c_str(), 1,
                              [message]() -> ::testing::Test* { return new Unreadable(message); });
      continue;
    }
    for (const SqlCase& c : cases.cases) {
      for (const bool on_file : {false, true}) {
        if (on_file && !c.also_on_file) continue;
        SqlCase& run = registered_cases.emplace_back(c);
        run.on_file = on_file;
        const SqlCase* held = &run;
        ::testing::RegisterTest(name.c_str(), run.Name().c_str(), nullptr, nullptr, file.c_str(),
                                c.line, [held]() -> SqlFixture* { return new SqlCaseTest(held); });
      }
    }
  }
  return true;
}();

// The reader refuses what it cannot read, naming the line.
TEST(SqlCaseFileTest, MalformedFilesNameTheLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"section S\n", "x.cases:1: the labels line comes first"},
      {"labels a\nquery\nselect 1\n----\n", "x.cases:2: a case before the first section"},
      {"labels a\nsection S\nquery\nselect 1\n", "x.cases:3: the statement has no \"----\""},
      {"labels a\nsection S\nquery sideways\nselect 1\n----\n", "x.cases:3: unknown flag"},
      {"labels a\nsection S\nerror kX\nselect 1\n----\none\ntwo\n", "x.cases:3: an error case"},
      {"labels a\nselect 1\n", "x.cases:2: unknown directive 'select'"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      ParseSqlCaseFile("x", text);
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
    }
  }
}

// A statement spans lines; flags combine; rows end at a blank line; setup is file's then
// section's.
TEST(SqlCaseFileTest, ReadsStatementsFlagsRowsAndSetup) {
  const SqlCaseFile file = ParseSqlCaseFile(
      "x",
      "labels a b\ntables product\nsetup\ninsert 1\n\nsection S\nsetup\ninsert 2\n\n"
      "query sorted live columns\n\n  select\n----\nA B\n1|~\n\"\"\n\n"
      "# between\nerror kOrderByFieldNumber both prefix\nselect 2\n----\n\n");
  EXPECT_EQ(file.labels, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(file.cases.size(), 2u);
  const SqlCase& q = file.cases[0];
  EXPECT_EQ(q.Name(), "S_1");
  EXPECT_EQ(q.line, 10);
  EXPECT_EQ(q.sql, "\n  select");
  EXPECT_TRUE(q.sorted && q.columns && q.live && !q.read_only);
  EXPECT_EQ(q.expected, (std::vector<std::string>{"A B", "1|~", "\"\""}));
  EXPECT_EQ(q.setup, (std::vector<std::string>{"insert 1", "insert 2"}));
  EXPECT_EQ(q.tables, (std::vector<std::string>{"product"}));
  const SqlCase& e = file.cases[1];
  EXPECT_EQ(e.Name(), "S_2");
  EXPECT_EQ(e.code, "kOrderByFieldNumber");
  EXPECT_TRUE(e.prefix && e.live && e.read_only);
  EXPECT_TRUE(e.expected.empty());
  EXPECT_EQ(ErrorNumber(e.code), ErrNumber(Err::kOrderByFieldNumber));
  EXPECT_EQ(q.after_sql, "");
  EXPECT_FALSE(q.also_on_file || q.on_file);
}

// "file": every case after it runs on a database file as well, under a name of its own.
TEST(SqlCaseFileTest, FileRunsEachCaseAgain) {
  const SqlCaseFile file =
      ParseSqlCaseFile("x", "labels a\nfile\nsection S\nquery\nselect 1\n----\n1\n");
  ASSERT_EQ(file.cases.size(), 1u);
  SqlCase c = file.cases[0];
  EXPECT_TRUE(c.also_on_file);
  EXPECT_EQ(c.Name(), "S_1");
  c.on_file = true;
  EXPECT_EQ(c.Name(), "S_1_File");
}

// A section's check after each case: the last one given, none in the next section.
TEST(SqlCaseFileTest, AfterBelongsToItsSection) {
  const SqlCaseFile file = ParseSqlCaseFile(
      "x", "labels a\nsection S\nafter\nselect a\n----\n1\n~\n\nerror 5\nx\n----\n\n"
           "section T\nerror 5\ny\n----\n");
  ASSERT_EQ(file.cases.size(), 2u);
  EXPECT_EQ(file.cases[0].after_sql, "select a");
  EXPECT_EQ(file.cases[0].after_rows, (std::vector<std::string>{"1", "~"}));
  EXPECT_EQ(file.cases[1].after_sql, "");
  EXPECT_EQ(ErrorNumber(file.cases[1].code), 5);
}

}  // namespace
}  // namespace sdb::sql_test
