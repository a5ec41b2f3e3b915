// Labels: sqlselect query multiuser
// A query run again and again through one processor with new parameter values keeps its parsed
// statement and operator tree between runs (where its shape allows): every run must give what
// the same statement gives through a new processor, while another process (the command child)
// inserts, changes and deletes rows, adds and drops a column, makes and drops an index (on one
// column or another), and drops the table and makes it again with the same or another shape;
// parameters change type and become NULL; runs fail on a lock or a missing table and the next
// run reads again; and the idle processor never stands in the way of the other process.  A
// query ordered by a column keeps its tree while an index of the table (its own, or a temporary
// one of the session) gives that order.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/platform/collation.h"
#include "engine/sql/kept_params_test_util.h"
#include "engine/sql/shared_table_fixture.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

// The child's lock type number of a write lock (TSDBTableLockType).
constexpr const char* kWriteLock = "4";

class SelectKeptTreeMultiUserTest : public SharedTableFixture {
 protected:
  std::unique_ptr<TSDBSQLProcessor> Kept(const std::string& sql) {
    auto processor = std::make_unique<TSDBSQLProcessor>(&query_);
    processor->SetSQLText(sql);
    return processor;
  }
};

TEST_F(SelectKeptTreeMultiUserTest, RunsAgainGiveWhatANewStatementGivesWhileAnotherProcessWrites) {
  // Whether a statement's runs keep the tree: always, never, or while an index gives its order.
  enum Keeps { kNever, kAlways, kWhileIndexed };
  struct Statement {
    std::string sql;
    std::vector<std::string> params;
    Keeps keeps;
    std::unique_ptr<TSDBSQLProcessor> processor{};
    int kept_runs = 0;
  };
  std::vector<Statement> statements;
  statements.push_back({"select id, name from T where id = :k", {"k"}, kAlways});
  statements.push_back({"select name from T where id >= :lo and id <= :hi", {"lo", "hi"}, kAlways});
  statements.push_back({"select * from T where name like :n", {"n"}, kAlways});
  statements.push_back(
      {"select id from T where id between :lo and :hi or name = :n", {"lo", "hi", "n"}, kAlways});
  statements.push_back(
      {"select name, id from T where id in (:k, :hi) and not name is null", {"k", "hi"}, kAlways});
  statements.push_back({"select * from T where id >= :lo and name like 'n1%'", {"lo"}, kAlways});
  // Ordered by the unique index on ID, or by an index on NAME while there is one.
  statements.push_back({"select name, id from T where name like :n order by id", {"n"}, kAlways});
  statements.push_back(
      {"select name, id from T where name like :n order by name", {"n"}, kWhileIndexed});
  statements.push_back({"select id from T where id >= :lo order by name", {"lo"}, kWhileIndexed});
  statements.push_back(
      {"select id from T where id >= :lo order by name desc", {"lo"}, kWhileIndexed});
  // Shapes that are built at every run.
  statements.push_back({"select id + :k as s from T where id = :k", {"k"}, kNever});
  statements.push_back({"select count(*) as c from T where id > :lo", {"lo"}, kNever});
  for (Statement& s : statements) s.processor = Kept(s.sql);

  std::mt19937 random(4242);
  // Ties, NULL ("-"), Thai with a leading vowel and a tone mark, the character that sorts last.
  const std::string last(1, platform::HighestCharA());
  const std::vector<std::string> names = {
      "one", "two",          "n1",           "n12",      "Ab", "ab",      "zz",
      "-",   "\xE0\xA1\xE8", "\xE1\xC1\xE8", "\xE0\xA1", last, last + "a"};
  const std::vector<std::string> patterns = {
      "o%", "n1%", "%",     "_w%",       "n%2",          "x%",       "A%",
      "",   "a%",  "\xE0%", "\xE0\xA1%", "\xE1\xC1\xE8", last + "%", "_\xA1%"};
  int32_t next_id = 3;
  bool has_index = false;
  bool dropped = false;
  ASSERT_EQ(Ask("db-open c T"), "ok");
  // A step of the other process that needs the table to itself: its cursor closes first, and
  // the idle processors must not keep the step from going ahead.
  auto alone = [&](const std::string& command) {
    ASSERT_EQ(Ask("db-close c"), "ok");
    EXPECT_TRUE(ChildOpensExclusively());
    const std::string answer = Ask(command);
    EXPECT_TRUE(answer == "ok" || answer == "true") << command << ": " << answer;
    // After a drop the cursor opens again with the table made again.
    if (command.rfind("drop ", 0) != 0) {
      ASSERT_EQ(Ask("db-open c T"), "ok");
    }
  };
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int what = static_cast<int>(random() % 20);
    if (dropped) {
      EXPECT_EQ(Ask("recreate " + path_ + " T " + (random() % 2 ? "20" : "30")), "ok");
      ASSERT_EQ(Ask("db-open c T"), "ok");
      dropped = false;
      next_id = 3;
      has_index = false;
    } else if (what < 7) {
      const int32_t id = next_id++;
      EXPECT_EQ(Ask("db-insert c " + std::to_string(id) + " " + names[random() % names.size()]),
                "0");
    } else if (what < 11) {
      const int32_t id = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(next_id));
      if (Ask("db-find c 0 " + std::to_string(id)).rfind("rec ", 0) == 0) {
        if (what < 9) {
          EXPECT_EQ(Ask("db-edit c"), "0");
          EXPECT_EQ(Ask("db-set c 1 " + names[random() % names.size()]), "ok");
          EXPECT_EQ(Ask("db-post c"), "0");
        } else {
          EXPECT_EQ(Ask("db-delete c"), "0");
        }
      }
    } else if (what < 13) {
      alone("restructure " + path_ + " T -1");
    } else if (what < 15) {
      alone(has_index ? "index-drop " + path_ + " T BYNAME"
                      : "index-add " + path_ + " T BYNAME " + (random() % 3 ? "NAME" : "ID"));
      has_index = !has_index;
    } else if (what < 17) {
      alone("recreate " + path_ + " T " + (random() % 2 ? "20" : "30"));
      next_id = 3;
      has_index = false;
    } else if (what == 17) {
      alone("drop " + path_ + " T");
      dropped = true;
    }
    // Each statement runs twice with new values (a type or NULL now and then).
    for (Statement& s : statements) {
      SCOPED_TRACE(s.sql);
      for (int run = 0; run < 2; ++run) {
        std::map<std::string, ParamValue> values;
        bool any_null = false;
        for (const std::string& name : s.params) {
          ParamValue value;
          const int kind = static_cast<int>(random() % 12);
          if (name == "n") {
            value.kind = kind == 0 ? ParamValue::kNull : ParamValue::kText;
            value.text = patterns[random() % patterns.size()];
          } else {
            value.kind = kind == 0   ? ParamValue::kNull
                         : kind == 1 ? ParamValue::kText
                         : kind == 2 ? ParamValue::kFloat
                                     : ParamValue::kInteger;
            value.number = static_cast<int32_t>(random() % static_cast<uint32_t>(next_id + 2));
            value.text = std::to_string(value.number);
          }
          any_null = any_null || value.kind == ParamValue::kNull;
          values[name] = value;
        }
        SetParams(s.processor->Params(), s.params, values, TSDBBaseFieldType::kInteger);
        const bool could_keep = s.processor->TreeKept();
        const std::string kept = Outcome(*s.processor);
        EXPECT_EQ(kept, Fresh(s.sql, s.params, values));
        if (could_keep && s.processor->TreeKept()) ++s.kept_runs;
        if (s.keeps == kNever) {
          EXPECT_FALSE(s.processor->TreeKept());
        } else if (s.keeps == kAlways && kept.rfind("error ", 0) != 0 && !any_null) {
          // A NULL parameter is no value a run could put into the tree: that run builds it.
          EXPECT_TRUE(s.processor->TreeKept());
        }
      }
    }
  }
  for (const Statement& s : statements) {
    if (s.keeps != kNever) {
      EXPECT_GT(s.kept_runs, s.keeps == kAlways ? 40 : 10) << s.sql;
    }
  }
  if (!dropped) {
    ASSERT_EQ(Ask("db-close c"), "ok");
  }
}

// A run that fails (the table locked by the other process, the table gone, a syntax error) is
// followed by a good run that reads again; between runs the kept tree holds nothing: the other
// process opens the table exclusively, drops it and makes it again.
TEST_F(SelectKeptTreeMultiUserTest, AFailedRunIsFollowedByAGoodOneAndAnIdleTreeHoldsNothing) {
  const std::string sql = "select name from T where id = :k";
  auto processor = Kept(sql);
  auto run = [&](int32_t id) {
    SetParams(processor->Params(), {"k"}, {{"k", {ParamValue::kInteger, id, ""}}},
              TSDBBaseFieldType::kInteger);
    return Outcome(*processor);
  };
  auto fresh = [&](int32_t id) {
    return Fresh(sql, {"k"}, {{"k", {ParamValue::kInteger, id, ""}}});
  };
  ASSERT_EQ(run(1), "NAME: one");
  EXPECT_TRUE(processor->TreeKept());
  EXPECT_TRUE(ChildOpensExclusively());

  // Locked for writing elsewhere: the run fails as a new statement's does, then reads again.
  ASSERT_EQ(Ask("db-open c T"), "ok");
  ASSERT_EQ(Ask(std::string("db-lock c ") + kWriteLock + " 1"), "true");
  const std::string refused = run(2);
  EXPECT_EQ(refused.rfind("error ", 0), 0u) << refused;
  EXPECT_EQ(refused, fresh(2));
  EXPECT_FALSE(processor->TreeKept());
  EXPECT_EQ(Ask(std::string("db-unlock c ") + kWriteLock), "true");
  ASSERT_EQ(Ask("db-close c"), "ok");
  EXPECT_TRUE(ChildOpensExclusively());
  EXPECT_EQ(run(2), "NAME: two");
  EXPECT_EQ(run(1), "NAME: one");
  EXPECT_TRUE(processor->TreeKept());

  // Dropped while idle: the run fails as a statement never run before does.
  ASSERT_EQ(Ask("drop " + path_ + " T"), "ok");
  const std::string missing = run(1);
  EXPECT_EQ(missing.rfind("error ", 0), 0u) << missing;
  EXPECT_EQ(missing, fresh(1));
  ASSERT_EQ(Ask("recreate " + path_ + " T 20"), "ok");
  EXPECT_EQ(run(2), "NAME: two");
  EXPECT_TRUE(processor->TreeKept());
  // Made again with another shape while idle: the next run shows it.
  ASSERT_EQ(Ask("recreate " + path_ + " T 30"), "ok");
  ASSERT_EQ(Ask("restructure " + path_ + " T -1"), "true");
  EXPECT_EQ(run(1), "NAME: one");
  auto star = Kept("select * from T where id = :k");
  SetParams(star->Params(), {"k"}, {{"k", {ParamValue::kInteger, 2, ""}}},
            TSDBBaseFieldType::kInteger);
  EXPECT_EQ(Outcome(*star), "ID,NAME,EXTRA: 2|two|~");
  ASSERT_EQ(Ask("restructure " + path_ + " T -1"), "true");
  EXPECT_EQ(Outcome(*star), "ID,NAME: 2|two");
  EXPECT_TRUE(star->TreeKept());
  EXPECT_TRUE(ChildOpensExclusively());

  // A text that does not parse fails at every run and keeps nothing.
  auto broken = Kept("select name from T where id = :k and");
  for (int i = 0; i < 2; ++i) {
    SetParams(broken->Params(), {"k"}, {{"k", {ParamValue::kInteger, 1, ""}}},
              TSDBBaseFieldType::kInteger);
    const std::string outcome = Outcome(*broken);
    EXPECT_EQ(outcome.rfind("error ", 0), 0u) << outcome;
    EXPECT_FALSE(broken->TreeKept());
  }
}

// A tree ordered by an index of the table chooses that index again at every run: the other
// process gives the index's name to an index on another column and orders by a new index,
// then drops that one too, between runs.
TEST_F(SelectKeptTreeMultiUserTest, AnOrderKeptByAnIndexIsFoundAgainAtEveryRun) {
  for (const char* row : {"3, 'ac'", "4, 'zz'", "5, 'aa'", "6, 'ab'"})
    EXPECT_EQ(
        Processor(std::string("insert into T (id, name) values (") + row + ")").ExecuteAndOpen(),
        nullptr);
  ASSERT_EQ(Ask("index-add " + path_ + " T BYNAME NAME"), "ok");
  const std::string sql = "select id, name from T where name like :n order by name";
  auto processor = Kept(sql);
  auto run = [&] {
    SetParams(processor->Params(), {"n"}, {{"n", {ParamValue::kText, 0, "a%"}}},
              TSDBBaseFieldType::kInteger);
    const std::string kept = Outcome(*processor);
    EXPECT_EQ(kept, Fresh(sql, {"n"}, {{"n", {ParamValue::kText, 0, "a%"}}}));
    return kept;
  };
  const std::string ordered = "ID,NAME: 5|aa 6|ab 3|ac";
  EXPECT_EQ(run(), ordered);
  EXPECT_EQ(run(), ordered);
  EXPECT_TRUE(processor->TreeKept());
  // BYNAME now orders by ID; BYNAME2 by NAME serves the order.
  ASSERT_EQ(Ask("index-drop " + path_ + " T BYNAME"), "ok");
  ASSERT_EQ(Ask("index-add " + path_ + " T BYNAME ID"), "ok");
  ASSERT_EQ(Ask("index-add " + path_ + " T BYNAME2 NAME"), "ok");
  EXPECT_EQ(run(), ordered);
  EXPECT_TRUE(processor->TreeKept());
  // No index gives the order: the rows selected are sorted, and the tree is built each run.
  ASSERT_EQ(Ask("index-drop " + path_ + " T BYNAME2"), "ok");
  EXPECT_EQ(run(), ordered);
  EXPECT_FALSE(processor->TreeKept());
  EXPECT_EQ(run(), ordered);
  EXPECT_TRUE(ChildOpensExclusively());
}

}  // namespace
}  // namespace sdb::sql_test
