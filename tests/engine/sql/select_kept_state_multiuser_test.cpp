// Labels: sqlselect query multiuser
// A statement run again on a table that stayed loaded between its runs reads the table's
// state (its record count and free slots) again only when something may have changed it: a
// commit of the other process, a change of this process committed or rolled back, a change of
// the definitions.  Every run must give what the same statement gives through a new processor,
// whatever happened in between.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/sql/kept_params_test_util.h"
#include "engine/sql/shared_table_fixture.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

class SelectKeptStateMultiUserTest : public SharedTableFixture {
 protected:
  static std::string Outcome(TSDBSQLProcessor& processor) {
    try {
      return Joined(ReadResult(processor, processor.ExecuteAndOpen()).rows);
    } catch (const std::exception& e) {
      return std::string("error ") + e.what();
    }
  }
};

TEST_F(SelectKeptStateMultiUserTest, RunsAgainGiveWhatANewStatementGivesWhateverChangedBetween) {
  struct Statement {
    std::string sql;
    std::string param;
  };
  // A lookup through the unique index, a walk over every record, and a count.
  const std::vector<Statement> statements = {
      {"select id, name from T where id = :v", "v"},
      {"select id from T where name = :v", "v"},
      {"select count(*) from T where id > :v", "v"},
  };
  std::vector<std::unique_ptr<TSDBSQLProcessor>> kept;
  for (const Statement& s : statements) {
    kept.push_back(std::make_unique<TSDBSQLProcessor>(&query_));
    kept.back()->SetSQLText(s.sql);
  }
  const std::vector<std::string> values = {"1", "2", "3", "7", "one", "two", "new", "0"};
  auto run_all = [&](const std::string& step) {
    SCOPED_TRACE(step);
    for (size_t i = 0; i < statements.size(); ++i) {
      SCOPED_TRACE(statements[i].sql);
      for (const std::string& value : values) {
        SCOPED_TRACE(value);
        const std::map<std::string, ParamValue> given = {
            {statements[i].param, {ParamValue::kText, 0, value}}};
        SetParams(kept[i]->Params(), {statements[i].param}, given, TSDBBaseFieldType::kString);
        const std::string again = Outcome(*kept[i]);
        TSDBSQLProcessor& fresh = Processor(statements[i].sql);
        SetParams(fresh.Params(), {statements[i].param}, given, TSDBBaseFieldType::kString);
        EXPECT_EQ(again, Outcome(fresh));
      }
    }
  };
  auto alone = [&](const std::string& command, const std::string& answer = "ok") {
    ASSERT_EQ(Ask("db-close c"), "ok");
    EXPECT_TRUE(ChildOpensExclusively());
    EXPECT_EQ(Ask(command).substr(0, answer.size()), answer) << command;
    ASSERT_EQ(Ask("db-open c T"), "ok");
  };
  ASSERT_EQ(Ask("db-open c T"), "ok");

  // Another session of this process on the same file: its changes in a transaction are its
  // own until it commits.
  OtherSession other(path_, "club2");
  TSDBDatabase& other_db = other.database;
  other_db.Open();
  TestQuery other_query = query_;
  other_query.session_name = "other";
  other_query.database_name = "club2";
  other_query.database = &other_db;
  auto other_runs = [&](const std::string& sql) {
    TSDBSQLProcessor processor(&other_query);
    processor.SetSQLText(sql);
    processor.ExecuteAndOpen();
  };

  const struct {
    const char* step;
    std::function<void()> change;
  } steps[] = {
      {"nothing changed", [] {}},
      {"the other process adds rows",
       [&] {
         EXPECT_EQ(Ask("db-insert c 3 new"), "0");
         EXPECT_EQ(Ask("db-insert c 7 new"), "0");
       }},
      {"nothing changed after the other's rows", [] {}},
      {"the other process deletes a row",
       [&] {
         ASSERT_EQ(Ask("db-find c 0 3"), "rec 3|new");
         EXPECT_EQ(Ask("db-delete c"), "0");
       }},
      {"this process adds rows", [&] { Run("insert into T (ID, NAME) values (4, 'new')"); }},
      {"this process's transaction adds and deletes, then is rolled back",
       [&] {
         Run("start transaction");
         Run("insert into T (ID, NAME) values (5, 'new')");
         Run("insert into T (ID, NAME) values (6, 'one')");
         Run("delete from T where ID = 1");
         run_all("inside the transaction");
         Run("rollback");
       }},
      {"this process's transaction deletes and adds, then commits",
       [&] {
         Run("start transaction");
         Run("delete from T where ID = 4");
         Run("insert into T (ID, NAME) values (8, 'two')");
         Run("commit");
       }},
      {"another session of this process adds rows in a transaction",
       [&] {
         other_runs("start transaction");
         other_runs("insert into T (ID, NAME) values (20, 'new')");
         other_runs("insert into T (ID, NAME) values (21, 'one')");
       }},
      {"that session rolls back", [&] { other_runs("rollback"); }},
      {"the other process adds an index on NAME",
       [&] { alone("index-add " + path_ + " T BYNAME NAME"); }},
      {"the other process adds a row after its index",
       [&] { EXPECT_EQ(Ask("db-insert c 9 one"), "0"); }},
      {"the other process adds a field", [&] { alone("restructure " + path_ + " T -1", "true"); }},
      {"the other process drops the index",
       [&] { alone("index-drop " + path_ + " T BYNAME"); }},
      {"this process deletes every row", [&] { Run("delete from T"); }},
      {"the other process adds a row to the empty table",
       [&] { EXPECT_EQ(Ask("db-insert c 2 two"), "0"); }},
  };
  for (const auto& step : steps) {
    step.change();
    run_all(step.step);
    run_all(std::string(step.step) + ", run twice");
  }
  ASSERT_EQ(Ask("db-close c"), "ok");
  other_db.Close();
}

}  // namespace
}  // namespace sdb::sql_test
