// Labels: sqldml multiuser
// An UPDATE run again and again through one processor with new parameter values keeps its
// parsed statement and its row selection between runs (where its shape allows): every run must
// change what the same statement changes through a new processor and answer the same (rows
// changed, or the same error), while another process changes rows, adds and drops a column,
// changes a column's type, and drops the table and makes it again; parameters change type and
// become NULL; runs fail on a broken unique key, a lock or a missing table, and the next run
// parses again; and the idle processor never stands in the way of the other process.
#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/kept_params_test_util.h"
#include "engine/sql/shared_table_fixture.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

// The child's lock type number of a write lock (TSDBTableLockType).
constexpr const char* kWriteLock = "4";

using Values = std::map<std::string, ParamValue>;

ParamValue Int(int32_t n) { return {ParamValue::kInteger, n, std::to_string(n)}; }
ParamValue TextValue(const std::string& text) { return {ParamValue::kText, 0, text}; }
ParamValue Float(int32_t n) { return {ParamValue::kFloat, n, ""}; }
ParamValue Null() { return {ParamValue::kNull, 0, ""}; }

class UpdateKeptMultiUserTest : public SharedTableFixture {
 protected:
  // One run's outcome: the rows changed, or the error's code and message.
  static std::string Outcome(TSDBSQLProcessor& processor) {
    try {
      processor.ExecuteAndOpen();
      const std::string outcome = "changed " + std::to_string(processor.RowsAffected());
      processor.CloseResult();
      return outcome;
    } catch (const ESDBException& e) {
      processor.CloseResult();
      return "error " + std::to_string(static_cast<int>(e.Code())) + " " + e.what();
    } catch (const std::exception& e) {
      processor.CloseResult();
      return std::string("error ") + e.what();
    }
  }

  // The rows of T in key order, or what reading them raised.
  std::string Table() {
    try {
      const Rows rows = Run("select * from T order by id");
      return Joined(rows.columns, ",") + ": " + Joined(rows.rows);
    } catch (const std::exception& e) {
      return std::string("no table: ") + e.what();
    }
  }

  // Puts back the rows `before` (as Table shows them) when the table is there: a new
  // processor's run starts from the rows the kept one started from.
  void PutBack(const std::string& before) {
    if (before.rfind("no table", 0) == 0 || Table() == before) return;
    Processor("delete from T").ExecuteAndOpen();
    const std::string rows = before.substr(before.find(": ") + 2);
    size_t at = 0;
    while (at < rows.size()) {
      size_t end = rows.find(' ', at);
      if (end == std::string::npos) end = rows.size();
      const std::string row = rows.substr(at, end - at);
      at = end + 1;
      const size_t bar = row.find('|');
      const size_t next = row.find('|', bar + 1);
      const std::string id = row.substr(0, bar);
      const std::string name = row.substr(bar + 1, next == std::string::npos ? std::string::npos
                                                                               : next - bar - 1);
      TSDBSQLProcessor& insert = Processor("insert into T (id, name) values (:i, :n)");
      TSDBSQLParam& i = insert.Params().AddParam();
      i.SetName("i");
      i.SetAsInteger(std::stoi(id));
      TSDBSQLParam& n = insert.Params().AddParam();
      n.SetName("n");
      if (name == "~")
        n.Clear(TSDBBaseFieldType::kString);
      else
        n.SetAsString(name);
      insert.ExecuteAndOpen();
    }
  }

  // Runs `sql` with `values` through `kept`, then the same from the same rows through a new
  // processor: both answers and the rows each left must be the same.  The kept run's answer.
  std::string RunBoth(TSDBSQLProcessor& kept, const std::vector<std::string>& names,
                      const Values& values) {
    const std::string before = Table();
    SetParams(kept.Params(), names, values, TSDBBaseFieldType::kString);
    std::string kept_outcome = Outcome(kept);
    kept_outcome += " / " + Table();
    PutBack(before);
    EXPECT_EQ(Table(), before);
    TSDBSQLProcessor& fresh = Processor(kept.SQLText());
    SetParams(fresh.Params(), names, values, TSDBBaseFieldType::kString);
    std::string fresh_outcome = Outcome(fresh);
    fresh_outcome += " / " + Table();
    EXPECT_EQ(kept_outcome, fresh_outcome);
    // The kept run's rows are the ones the next run starts from.
    PutBack(kept_outcome.substr(kept_outcome.find(" / ") + 3));
    return kept_outcome;
  }

  std::unique_ptr<TSDBSQLProcessor> Kept(const std::string& sql) {
    auto processor = std::make_unique<TSDBSQLProcessor>(&query_);
    processor->SetSQLText(sql);
    return processor;
  }
};

TEST_F(UpdateKeptMultiUserTest, RunsAgainChangeWhatANewStatementChangesWhileAnotherProcessWrites) {
  // A step of the other process between runs ("" none), then a run of each statement.
  struct Step {
    std::string child;
    Values values;
    // Whether a statement that keeps its shape and runs without error keeps itself after this
    // step's run (a NULL or a text in arithmetic makes a shape that is parsed each run).
    bool keeps = true;
  };
  struct Statement {
    std::string sql;
    std::vector<std::string> params;
    bool keeps;  // whether a run that succeeds with no NULL parameter keeps the statement
    int least_kept_runs;  // of the runs below, at least so many run as kept
    std::unique_ptr<TSDBSQLProcessor> processor{};
    int kept_runs = 0;
  };
  std::vector<Statement> statements;
  statements.push_back({"update T set name = :n where id = :k", {"n", "k"}, true, 5});
  // The key moved: to a key taken the unique index refuses it (the many rows of the third
  // often meet one: a failed run parses again).
  statements.push_back({"update T set id = id + :d where id = :k", {"d", "k"}, true, 5});
  statements.push_back(
      {"update T set name = :n, id = id * :d - id where name = :n or id > :k", {"n", "d", "k"},
       true, 2});
  // Shapes parsed at every run: a value computed by a function of text, an ordered selection.
  statements.push_back({"update T set name = upper(:n) where id = :k", {"n", "k"}, false, 0});
  statements.push_back({"update T set name = :n where id >= :k order by name", {"n", "k"}, false, 0});
  for (Statement& s : statements) s.processor = Kept(s.sql);

  auto alone = [&](const std::string& command) {
    if (Table().rfind("no table", 0) != 0) {
      EXPECT_TRUE(ChildOpensExclusively());
    }
    const std::string answer = Ask(command);
    EXPECT_TRUE(answer == "ok" || answer == "true") << command << ": " << answer;
  };
  const std::vector<Step> steps = {
      {"", {{"n", TextValue("uno")}, {"k", Int(1)}, {"d", Int(10)}}},
      {"", {{"n", TextValue("dos")}, {"k", Int(2)}, {"d", Int(1)}}},
      // A key not there: nothing changed.
      {"", {{"n", TextValue("none")}, {"k", Int(99)}, {"d", Int(5)}}},
      // Another process's rows between runs.
      {"insert", {{"n", TextValue("tres")}, {"k", Int(3)}, {"d", Int(2)}}},
      // Another type of a parameter, then NULL.
      {"", {{"n", TextValue("x")}, {"k", Float(2)}, {"d", TextValue("3")}}, false},
      {"", {{"n", Null()}, {"k", Int(1)}, {"d", Int(1)}}, false},
      {"", {{"n", TextValue("y")}, {"k", Null()}, {"d", Null()}}, false},
      {"", {{"n", TextValue("z")}, {"k", Int(1)}, {"d", Int(1)}}},
      // A column added, then dropped again.
      {"restructure", {{"n", TextValue("ext")}, {"k", Int(1)}, {"d", Int(100)}}},
      {"restructure", {{"n", TextValue("back")}, {"k", Int(2)}, {"d", Int(1)}}},
      // NAME renamed: the column a statement sets or reads is gone; then back, shorter.
      {"rename", {{"n", TextValue("abc")}, {"k", Int(1)}, {"d", Int(1)}}},
      {"rename-back", {{"n", TextValue("long name here")}, {"k", Int(1)}, {"d", Int(1)}}},
      // Dropped: every run fails as a new statement's does; made again: runs go on.
      {"drop", {{"n", TextValue("gone")}, {"k", Int(1)}, {"d", Int(1)}}},
      {"recreate", {{"n", TextValue("again")}, {"k", Int(2)}, {"d", Int(3)}}},
      {"", {{"n", TextValue("more")}, {"k", Int(1)}, {"d", Int(1)}}},
      {"", {{"n", TextValue("last")}, {"k", Int(0)}, {"d", Int(2)}}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " " + step.child);
    if (step.child == "insert") {
      ASSERT_EQ(Ask("db-open c T"), "ok");
      EXPECT_EQ(Ask("db-insert c 7 seven"), "0");
      ASSERT_EQ(Ask("db-close c"), "ok");
    } else if (step.child == "restructure") {
      alone("restructure " + path_ + " T -1");
    } else if (step.child == "rename") {
      alone("alter-field " + path_ + " T NAME LABEL string 20");
    } else if (step.child == "rename-back") {
      alone("alter-field " + path_ + " T LABEL NAME string 30");
    } else if (step.child == "drop") {
      alone("drop " + path_ + " T");
    } else if (step.child == "recreate") {
      alone("recreate " + path_ + " T 20");
    }
    for (Statement& s : statements) {
      SCOPED_TRACE(s.sql);
      const bool could_run_kept = s.processor->StatementKept();
      const std::string outcome = RunBoth(*s.processor, s.params, step.values);
      if (could_run_kept && s.processor->RanKept()) ++s.kept_runs;
      if (!s.keeps) {
        EXPECT_FALSE(s.processor->StatementKept());
      } else if (outcome.rfind("changed ", 0) == 0 && step.keeps) {
        EXPECT_TRUE(s.processor->StatementKept());
      }
      // Idle, the processor holds nothing of the table.
      if (Table().rfind("no table", 0) != 0) {
        EXPECT_TRUE(ChildOpensExclusively());
      }
    }
  }
  for (const Statement& s : statements) {
    if (s.keeps) {
      EXPECT_GE(s.kept_runs, s.least_kept_runs) << s.sql;
    } else {
      EXPECT_EQ(s.kept_runs, 0) << s.sql;
    }
  }
}

// A run that fails on the other process's lock (the table's write lock, then a row it edits)
// is followed by a good run; a broken key fails as a new statement's run does; between runs
// the kept statement holds nothing: the other process opens the table exclusively, changes a
// column's type and drops the table.
TEST_F(UpdateKeptMultiUserTest, AFailedRunIsFollowedByAGoodOneAndAnIdleStatementHoldsNothing) {
  const std::string sql = "update T set id = id + :d where id = :k";
  auto processor = Kept(sql);
  auto run = [&](int32_t d, int32_t k) {
    return RunBoth(*processor, {"d", "k"}, {{"d", Int(d)}, {"k", Int(k)}});
  };
  EXPECT_EQ(run(10, 1), "changed 1 / ID,NAME: 2|two 11|one");
  EXPECT_TRUE(processor->StatementKept());
  EXPECT_EQ(run(1, 11), "changed 1 / ID,NAME: 2|two 12|one");
  EXPECT_TRUE(processor->RanKept());
  EXPECT_TRUE(ChildOpensExclusively());

  // The unique key broken: the same error as a new statement's, then a run parsed again.
  const std::string broken = run(10, 2);
  EXPECT_EQ(broken.rfind("error ", 0), 0u) << broken;
  EXPECT_TRUE(processor->RanKept());
  EXPECT_FALSE(processor->StatementKept());
  EXPECT_EQ(run(1, 2), "changed 1 / ID,NAME: 3|two 12|one");
  EXPECT_FALSE(processor->RanKept());
  EXPECT_TRUE(processor->StatementKept());

  // The table write-locked elsewhere, then a row of it being edited there.
  ASSERT_EQ(Ask("db-open c T"), "ok");
  ASSERT_EQ(Ask(std::string("db-lock c ") + kWriteLock + " 1"), "true");
  const std::string locked = run(1, 3);
  EXPECT_EQ(locked.rfind("error ", 0), 0u) << locked;
  EXPECT_EQ(Ask(std::string("db-unlock c ") + kWriteLock), "true");
  ASSERT_EQ(Ask("db-find c 0 12").rfind("rec ", 0), 0u);
  ASSERT_EQ(Ask("db-edit c"), "0");
  const std::string row_locked = run(1, 12);
  EXPECT_EQ(row_locked.rfind("error ", 0), 0u) << row_locked;
  EXPECT_EQ(Ask("db-cancel c"), "0");
  ASSERT_EQ(Ask("db-close c"), "ok");
  EXPECT_EQ(run(1, 12), "changed 1 / ID,NAME: 3|two 13|one");
  EXPECT_EQ(run(1, 13), "changed 1 / ID,NAME: 3|two 14|one");
  EXPECT_TRUE(processor->RanKept());

  // ID becomes a text column while the statement is idle: the run parses again and does as
  // a new statement does with the column as it is now.
  EXPECT_TRUE(ChildOpensExclusively());
  ASSERT_EQ(Ask("alter-field " + path_ + " T ID ID string 10"), "true");
  run(1, 14);
  EXPECT_FALSE(processor->RanKept());
  run(2, 3);
  EXPECT_TRUE(ChildOpensExclusively());

  // Dropped while idle, then made again.
  ASSERT_EQ(Ask("drop " + path_ + " T"), "ok");
  const std::string missing = run(1, 1);
  EXPECT_EQ(missing.rfind("error ", 0), 0u) << missing;
  ASSERT_EQ(Ask("recreate " + path_ + " T 20"), "ok");
  EXPECT_EQ(run(5, 1), "changed 1 / ID,NAME: 2|two 6|one");
  EXPECT_EQ(run(1, 6), "changed 1 / ID,NAME: 2|two 7|one");
  EXPECT_TRUE(processor->RanKept());
  EXPECT_TRUE(ChildOpensExclusively());
}

// Runs inside one transaction, as a note's save makes them: the kept statement changes what
// new statements change run for run, a rollback takes every change back and a commit keeps
// them; once the transaction is over the idle statement holds nothing of the table.
TEST_F(UpdateKeptMultiUserTest, RunsInATransactionChangeWhatNewStatementsChangeAndEndWithIt) {
  const std::string sql = "update T set name = :n, id = id + :d where id = :k";
  TSDBDatabase& db = *query_.database;
  auto kept = Kept(sql);
  const std::vector<Values> runs = {
      {{"n", TextValue("a")}, {"d", Int(10)}, {"k", Int(1)}},
      {{"n", TextValue("b")}, {"d", Int(10)}, {"k", Int(2)}},
      {{"n", TextValue("c")}, {"d", Int(2)}, {"k", Int(11)}},
      {{"n", TextValue("z")}, {"d", Int(1)}, {"k", Int(99)}},
      {{"n", TextValue("d")}, {"d", Int(-10)}, {"k", Int(12)}},
  };
  // The runs in one transaction through `processor` (null: a new processor each run), their
  // answers and the rows before the transaction ends.
  auto in_transaction = [&](TSDBSQLProcessor* processor, bool commit) {
    std::string outcome;
    db.StartTransaction();
    int ran_kept = 0;
    for (const Values& values : runs) {
      TSDBSQLProcessor& p = processor != nullptr ? *processor : Processor(sql);
      SetParams(p.Params(), {"n", "d", "k"}, values, TSDBBaseFieldType::kString);
      outcome += Outcome(p) + "; ";
      if (p.RanKept()) ++ran_kept;
    }
    outcome += Table();
    if (commit)
      db.Commit(true);
    else
      db.Rollback();
    return std::make_pair(outcome, ran_kept);
  };
  const std::string before = Table();
  const auto fresh = in_transaction(nullptr, false);
  EXPECT_EQ(fresh.first, "changed 1; changed 1; changed 1; changed 0; changed 1; ID,NAME: 2|d 13|c");
  EXPECT_EQ(Table(), before);
  const auto rolled_back = in_transaction(kept.get(), false);
  EXPECT_EQ(rolled_back.first, fresh.first);
  EXPECT_EQ(rolled_back.second, 4);
  EXPECT_EQ(Table(), before);
  EXPECT_TRUE(ChildOpensExclusively());
  const auto committed = in_transaction(kept.get(), true);
  EXPECT_EQ(committed.first, fresh.first);
  EXPECT_EQ(committed.second, 5);
  EXPECT_EQ(Table(), "ID,NAME: 2|d 13|c");
  EXPECT_TRUE(ChildOpensExclusively());
}

}  // namespace
}  // namespace sdb::sql_test
