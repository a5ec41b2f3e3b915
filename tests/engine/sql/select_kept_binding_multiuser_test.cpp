// Labels: sqlselect query multiuser
// A kept query run again over the same table cursor finds its condition's field references
// bound as the last run left them, and binds them anew when the table's definitions changed:
// every run must give what the same statement gives through a new processor, while another
// process (the command child) adds rows, makes and drops an index, adds and drops a column,
// changes the type of the column before the one the condition reads, and makes the table again
// with a wider column; this process changes the table's columns through a statement of its own
// between runs as well.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/kept_params_test_util.h"
#include "engine/sql/shared_table_fixture.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

ParamValue KeyText(const std::string& text) {
  ParamValue value;
  value.kind = ParamValue::kText;
  value.text = text;
  return value;
}

ParamValue KeyNumber(int32_t number) {
  ParamValue value;
  value.kind = ParamValue::kInteger;
  value.number = number;
  value.text = std::to_string(number);
  return value;
}

class SelectKeptBindingMultiUserTest : public SharedTableFixture {
 protected:
  // The other process changes T alone: no cursor of its own stays open, and the idle kept
  // statements must not keep it from going ahead.
  void Alone(const std::string& command) {
    EXPECT_TRUE(ChildOpensExclusively());
    const std::string answer = Ask(command);
    EXPECT_TRUE(answer == "ok" || answer == "true") << command << ": " << answer;
  }
};

TEST_F(SelectKeptBindingMultiUserTest, RunsAgainReadTheConditionsColumnWhereverItNowStands) {
  struct Statement {
    std::string sql;
    std::vector<std::string> params;
    std::unique_ptr<TSDBSQLProcessor> processor{};
    int kept_runs = 0;
  };
  std::vector<Statement> statements;
  // NAME comes after ID: where it stands in the record depends on ID's type.
  statements.push_back({"select id, name from T where name = :n", {"n"}});
  statements.push_back({"select name from T where id >= :k and name like :p", {"k", "p"}});
  statements.push_back({"select * from T where not name is null and id = :k", {"k"}});
  for (Statement& s : statements) {
    s.processor = std::make_unique<TSDBSQLProcessor>(&query_);
    s.processor->SetSQLText(s.sql);
  }
  struct Step {
    std::string change;  // what happens to T before the runs ("": nothing)
    std::map<std::string, ParamValue> values;
    bool keeps;  // the runs after the change keep the tree
  };
  const std::vector<Step> steps = {
      // The first run builds the tree.
      {"", {{"n", KeyText("one")}, {"k", KeyNumber(1)}, {"p", KeyText("o%")}}, false},
      {"", {{"n", KeyText("two")}, {"k", KeyNumber(2)}, {"p", KeyText("t%")}}, true},
      {"insert", {{"n", KeyText("seven")}, {"k", KeyNumber(7)}, {"p", KeyText("s%")}}, true},
      // Another index: the definitions change, the columns stay where they were.
      {"index-add", {{"n", KeyText("seven")}, {"k", KeyNumber(2)}, {"p", KeyText("%e%")}}, true},
      {"index-drop", {{"n", KeyText("one")}, {"k", KeyNumber(1)}, {"p", KeyText("%")}}, true},
      // A column added at the end, then dropped.
      {"restructure", {{"n", KeyText("two")}, {"k", KeyNumber(2)}, {"p", KeyText("t%")}}, false},
      {"restructure", {{"n", KeyText("seven")}, {"k", KeyNumber(1)}, {"p", KeyText("%n")}}, false},
      {"", {{"n", KeyText("one")}, {"k", KeyNumber(7)}, {"p", KeyText("%")}}, true},
      // ID made a float: NAME moves within the record.
      {"id-float", {{"n", KeyText("two")}, {"k", KeyNumber(2)}, {"p", KeyText("t%")}}, false},
      {"", {{"n", KeyText("seven")}, {"k", KeyNumber(7)}, {"p", KeyText("se%")}}, true},
      // This process changes a column of T between runs.
      {"own-alter", {{"n", KeyText("one")}, {"k", KeyNumber(1)}, {"p", KeyText("o%")}}, false},
      {"", {{"n", KeyText("two")}, {"k", KeyNumber(1)}, {"p", KeyText("%o")}}, true},
      // Made again with a wider NAME and its first rows.
      {"recreate", {{"n", KeyText("two")}, {"k", KeyNumber(1)}, {"p", KeyText("%")}}, false},
      {"", {{"n", KeyText("one")}, {"k", KeyNumber(2)}, {"p", KeyText("tw%")}}, true},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " " + step.change);
    if (step.change == "insert") {
      ASSERT_EQ(Ask("db-open c T"), "ok");
      EXPECT_EQ(Ask("db-insert c 7 seven"), "0");
      ASSERT_EQ(Ask("db-close c"), "ok");
    } else if (step.change == "index-add") {
      Alone("index-add " + path_ + " T BYNAME NAME");
    } else if (step.change == "index-drop") {
      Alone("index-drop " + path_ + " T BYNAME");
    } else if (step.change == "restructure") {
      Alone("restructure " + path_ + " T -1");
    } else if (step.change == "id-float") {
      Alone("alter-field " + path_ + " T ID ID float 0");
    } else if (step.change == "own-alter") {
      Processor("alter table T add (EXTRA2 integer)").ExecuteAndOpen();
    } else if (step.change == "recreate") {
      Alone("recreate " + path_ + " T 30");
    }
    for (Statement& s : statements) {
      SCOPED_TRACE(s.sql);
      // Each statement runs twice: the second run reuses what the first one bound.
      for (int run = 0; run < 2; ++run) {
        SetParams(s.processor->Params(), s.params, step.values, TSDBBaseFieldType::kInteger);
        const bool could_keep = s.processor->TreeKept();
        const std::string kept = Outcome(*s.processor);
        EXPECT_EQ(kept.rfind("error ", 0), std::string::npos) << kept;
        EXPECT_EQ(kept, Fresh(s.sql, s.params, step.values));
        EXPECT_TRUE(s.processor->TreeKept());
        if (could_keep && s.processor->RanKept()) ++s.kept_runs;
        if (run == 1 || step.keeps) {
          EXPECT_TRUE(s.processor->RanKept());
        }
      }
      // Idle, the statement holds nothing of the table.
      EXPECT_TRUE(ChildOpensExclusively());
    }
  }
  for (const Statement& s : statements) {
    EXPECT_GT(s.kept_runs, static_cast<int>(steps.size())) << s.sql;
  }
}

}  // namespace
}  // namespace sdb::sql_test
