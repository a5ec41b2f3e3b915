// Labels: sqlselect sqlddl
// Column names in any letter case: the same statements over a table whose columns are spelt in
// lower case, in mixed case and in upper case, each statement naming the columns in the other
// case (ORDER BY, GROUP BY, DISTINCT, joins, UNION, CREATE INDEX, PRIMARY KEY, changes through
// the indexes), on MEMORY, TEMP and a database file, answer as the upper-case twin does, and an
// index keeps the field's own spelling.  On MEMORY the statements run in two orders give the
// same answers (a working index one statement leaves must not decide what a later one can do).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

enum class Kind { kMemory, kTemp, kDisk };
enum class Spelling { kLower, kMixed, kUpper };

std::string Cased(std::string name, Spelling spelling) {
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool upper = spelling == Spelling::kUpper || (spelling == Spelling::kMixed && i == 0);
    name[i] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
  }
  return name;
}

std::string Swapped(std::string name) {
  for (char& ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    ch = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
  }
  return name;
}

// `text` with {k} {g} {v} {w} (columns as the statements name them) and {K} {G} {V} {W} (as the
// table defines them) filled in.
std::string Filled(std::string text, Spelling spelling, bool other_case) {
  for (const char* base : {"kno", "grp", "val", "wrd"}) {
    const std::string defined = Cased(base, spelling);
    const std::string named = other_case ? Swapped(defined) : defined;
    for (const auto& [marker, name] :
         {std::pair{std::string("{") + base[0] + "}", named},
          std::pair{std::string("{") + static_cast<char>(std::toupper(base[0])) + "}", defined}}) {
      for (size_t at; (at = text.find(marker)) != std::string::npos;)
        text.replace(at, marker.size(), name);
    }
  }
  return text;
}

// The statements and the upper-case twin's answers ("E" and the code for an error).
const std::vector<std::pair<std::string, std::string>> kQueries = {
    {"select {k}, {g} from cs_t order by {g}, {k}", "2|a 5|a 1|b 3|b 4|c"},
    {"select {k} from cs_t order by {k} desc", "5 4 3 2 1"},
    {"select {g}, count(*) from cs_t group by {g}", "a|2 b|2 c|1"},
    {"select {g}, max({k}) from cs_t group by {g} order by {g} desc", "c|4 b|3 a|5"},
    {"select distinct {g} from cs_t", "a b c"},
    {"select cs_t.{k}, cs_u.{w} from cs_t join cs_u on cs_t.{g} = cs_u.{g} order by cs_t.{k}",
     "1|beta 2|alpha 3|beta 5|alpha"},
    {"select cs_t.{k}, cs_u.{w} from cs_t left outer join cs_u on cs_u.{g} = cs_t.{g} "
     "order by cs_t.{k} desc",
     "5|alpha 4|~ 3|beta 2|alpha 1|beta"},
    {"select {g} from cs_t union select {g} from cs_u", "a b c d"},
    {"select {k} from cs_t where {g} in (select {g} from cs_u where {w} > 'b') order by {k}",
     "1 3"},
};

class NameCaseTest : public SqlFixture {
 protected:
  void Use(Kind kind) {
    if (kind == Kind::kTemp) {
      query_.database_name = "TEMP";
      query_.in_memory = false;
    } else if (kind == Kind::kDisk) {
      TSDBDatabase& db = UseDiskDatabase(folder_ / "names.sdb");
      db.CreateDatabase();
      db.Open();
    }
  }

  // The rows, or "E" and the error's text (names in it upper-cased, as the twin's are).
  std::string Answer(const std::string& sql) {
    std::string rows;
    const std::string error = MessageOf([&] { rows = Text(sql); });
    return error.empty() ? rows : "E " + Cased(error, Spelling::kUpper);
  }

  void CreateTables(Spelling spelling, bool other_case) {
    auto f = [&](const std::string& text) { return Filled(text, spelling, other_case); };
    Text(f("create table cs_t ({K} integer not null, {G} varchar(5) not null, {V} integer, "
           "primary key ({k}))"));
    Text(f("create table cs_u ({G} varchar(5) not null, {W} varchar(10))"));
    Text(f("insert into cs_t ({k}, {g}, {v}) values (1, 'b', 10)"));
    Text(f("insert into cs_t ({k}, {g}, {v}) values (2, 'a', 20)"));
    Text(f("insert into cs_t ({k}, {g}, {v}) values (3, 'b', 30)"));
    Text(f("insert into cs_t ({k}, {g}) values (4, 'c')"));
    Text(f("insert into cs_t ({k}, {g}, {v}) values (5, 'a', 50)"));
    Text(f("insert into cs_u ({g}, {w}) values ('a', 'alpha')"));
    Text(f("insert into cs_u ({g}, {w}) values ('b', 'beta')"));
    Text(f("insert into cs_u ({g}, {w}) values ('d', 'delta')"));
  }
  void DropTables() {
    processor_.reset();
    Text("drop table cs_t");
    Text("drop table cs_u");
  }

  // Every answer of one spelling: the queries in `order`, then an index made in the other case
  // and the changes and queries that go through it.  Keys are the statements as written for the
  // upper-case twin.
  std::map<std::string, std::string> Answers(Spelling spelling, bool other_case,
                                             const std::vector<size_t>& order) {
    auto f = [&](const std::string& text) { return Filled(text, spelling, other_case); };
    std::map<std::string, std::string> answers;
    CreateTables(spelling, other_case);
    for (const size_t i : order) answers[kQueries[i].first] = Answer(f(kQueries[i].first));
    for (const char* sql :
         {"create index cs_ix on cs_u ({g}, {w} desc)", "create index cs_iy on cs_t ({v})",
          "select {g}, {w} from cs_u order by {g}, {w} desc",
          "update cs_t set {g} = 'd' where {k} = 2", "delete from cs_t where {v} = 30",
          "select {g}, {k} from cs_t order by {g}, {k}", "select {k} from cs_t order by {v}",
          "insert into cs_t ({k}, {g}) values (1, 'z')"}) {
      answers[sql] = Answer(f(sql));
    }
    // The indexes name the fields as the tables spell them, whatever case made them.
    const auto c = [&](const char* name) { return Cased(name, spelling); };
    EXPECT_EQ(IndexColumns(), c("grp") + ";" + c("wrd") + " " + c("kno") + " " + c("val"));
    DropTables();
    return answers;
  }

  // The columns of the tables' indexes (working ones left out), as their definitions name them.
  std::string IndexColumns() {
    processor_.reset();
    std::vector<std::string> fields;
    for (const char* name : {"cs_t", "cs_u"}) {
      TSDBTable table(&window_);
      table.SetDatabaseName(query_.database_name);
      table.SetTableName(name);
      table.Open();
      table.UpdateIndexDefs();
      for (int32_t i = 0; i < table.AdvIndexDefs().Count(); ++i)
        if (table.AdvIndexDefs().GetItem(i)->Name.find("TEMPORARY") == std::string::npos)
          fields.push_back(table.AdvIndexDefs().GetItem(i)->Fields);
      table.Close();
    }
    std::sort(fields.begin(), fields.end());
    return Joined(fields);
  }

  void ExpectEveryCaseAsTheTwin(Kind kind) {
    Use(kind);
    std::vector<size_t> order(kQueries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const std::map<std::string, std::string> twin = Answers(Spelling::kUpper, false, order);
    for (const auto& [sql, rows] : kQueries) EXPECT_EQ(twin.at(sql), rows) << sql;
    EXPECT_EQ(twin.at("select {g}, {w} from cs_u order by {g}, {w} desc"),
              "a|alpha b|beta d|delta");
    if (kind != Kind::kTemp) {  // TEMP refuses to change a stored record
      EXPECT_EQ(twin.at("select {g}, {k} from cs_t order by {g}, {k}"), "a|5 b|1 c|4 d|2");
      EXPECT_EQ(twin.at("select {k} from cs_t order by {v}"), "4 1 2 5");
    }
    EXPECT_EQ(twin.at("insert into cs_t ({k}, {g}) values (1, 'z')").substr(0, 1), "E");
    for (const Spelling spelling : {Spelling::kLower, Spelling::kMixed, Spelling::kUpper}) {
      SCOPED_TRACE(static_cast<int>(spelling));
      EXPECT_EQ(Answers(spelling, true, order), twin);
    }
  }

  platform::ScratchFolder folder_;
};

TEST_F(NameCaseTest, MemoryTablesAnswerInEveryCaseAsTheirUpperCaseTwin) {
  ExpectEveryCaseAsTheTwin(Kind::kMemory);
}

TEST_F(NameCaseTest, TemporaryTablesAnswerInEveryCaseAsTheirUpperCaseTwin) {
  ExpectEveryCaseAsTheTwin(Kind::kTemp);
}

TEST_F(NameCaseTest, DiskTablesAnswerInEveryCaseAsTheirUpperCaseTwin) {
  ExpectEveryCaseAsTheTwin(Kind::kDisk);
}

TEST_F(NameCaseTest, MemoryStatementsInTwoOrdersGiveTheSameAnswers) {
  std::vector<size_t> order(kQueries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<size_t> reversed(order.rbegin(), order.rend());
  for (const Spelling spelling : {Spelling::kLower, Spelling::kMixed}) {
    SCOPED_TRACE(static_cast<int>(spelling));
    EXPECT_EQ(Answers(spelling, true, order), Answers(spelling, true, reversed));
  }
}

}  // namespace
}  // namespace sdb::sql_test
