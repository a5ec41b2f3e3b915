// Labels: sqlselect query multiuser
// A statement run again with new parameter values keeps its index search's plan (the chosen
// index and which comparisons give its key) and only writes the key again, for as long as the
// plan is what planning afresh would make.  Every run must give what the same statement gives
// through a new processor while the plan's grounds move between runs: the other process (the
// command child) and this one make and drop indexes (unique and plain, compared with and
// without letter case) and insert, change and delete rows; parameters change type, become NULL,
// longer than the stored key, Thai, or differ from a stored code by letter case only.
#include <gtest/gtest.h>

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

class SelectKeptPlanMultiUserTest : public SharedTableFixture {
 protected:
  void SetUp() override {
    SharedTableFixture::SetUp();
    if (HasFatalFailure()) return;
    Run("create table K (ID integer, CODE varchar(20), NAME varchar(20))");
    Run("create unique index PK on K (ID)");
  }

  // A command the child runs with the file to itself: its cursor on K goes first and comes
  // back after.
  void ChildAlone(const std::string& command) {
    ASSERT_EQ(Ask("db-close c"), "ok");
    EXPECT_TRUE(ChildOpensExclusively());
    EXPECT_EQ(Ask(command), "ok") << command;
    ASSERT_EQ(Ask("db-open c K"), "ok");
  }

  // One run's rows, or its error.
  static std::string Outcome(TSDBSQLProcessor& processor) {
    try {
      return Joined(ReadResult(processor, processor.ExecuteAndOpen()).rows);
    } catch (const std::exception& e) {
      return std::string("error ") + e.what();
    }
  }

  std::string Fresh(const std::string& sql, const std::vector<std::string>& names,
                    const std::map<std::string, ParamValue>& values) {
    TSDBSQLProcessor& processor = Processor(sql);
    SetParams(processor.Params(), names, values, TSDBBaseFieldType::kString);
    return Outcome(processor);
  }

  // A row through a statement of this process: Thai codes and NULL names come this way.
  void Insert(int32_t id, const std::string& code, const std::string* name) {
    TSDBSQLProcessor& processor =
        Processor(name != nullptr ? "insert into K (ID, CODE, NAME) values (:i, :c, :n)"
                                  : "insert into K (ID, CODE) values (:i, :c)");
    IntParam(processor.Params(), "i", id);
    Param(processor.Params(), "c", code);
    if (name != nullptr) Param(processor.Params(), "n", *name);
    processor.ExecuteAndOpen();
  }
};

TEST_F(SelectKeptPlanMultiUserTest, RunsAgainGiveWhatANewStatementGivesWhileIndexesAndRowsChange) {
  struct Statement {
    std::string sql;
    std::vector<std::string> params;
    std::unique_ptr<TSDBSQLProcessor> processor{};
  };
  std::vector<Statement> statements;
  statements.push_back({"select id, code, name from K where id = :k", {"k"}});
  statements.push_back({"select id, name from K where code = :c", {"c"}});
  statements.push_back({"select id from K where id = :k and name = :n", {"k", "n"}});
  statements.push_back({"select id, code from K where id > :k and code = :c", {"k", "c"}});
  statements.push_back({"select code from K where name = :n and code = :c", {"n", "c"}});
  statements.push_back({"select id from K where :k = id", {"k"}});
  for (Statement& s : statements) {
    s.processor = std::make_unique<TSDBSQLProcessor>(&query_);
    s.processor->SetSQLText(s.sql);
  }

  std::mt19937 random(5171);
  // A code is a prefix (letter case, Thai) and the row's id, so no two rows share one, even
  // without letter case.
  const std::vector<std::string> prefixes = {"a", "A", "b", "\xA1", "\xE0\xA1"};
  const std::vector<std::string> names = {"one", "Two", "two", "\xA1\xA2", "n1"};
  std::vector<std::string> codes;  // by id (1-based); "" for a row never made or deleted
  codes.push_back("");
  auto code_of = [&](int32_t id) {
    return prefixes[random() % prefixes.size()] + std::to_string(id);
  };
  for (int32_t id = 1; id <= 12; ++id) {
    codes.push_back(code_of(id));
    const std::string& name = names[random() % names.size()];
    Insert(id, codes.back(), id % 5 == 0 ? nullptr : &name);
  }

  bool by_name = false;      // the child's plain index on NAME
  bool unique_code = false;  // the unique index on CODE (with or without letter case)
  ASSERT_EQ(Ask("db-open c K"), "ok");
  auto value_for = [&](const std::string& name) {
    ParamValue value;
    const int kind = static_cast<int>(random() % 12);
    const int32_t id = static_cast<int32_t>(random() % (codes.size() + 1));
    if (name == "k") {
      value.kind = kind == 0   ? ParamValue::kNull
                   : kind == 1 ? ParamValue::kText
                   : kind == 2 ? ParamValue::kFloat
                               : ParamValue::kInteger;
      value.number = id;
      value.text = std::to_string(id);
      return value;
    }
    value.kind = kind == 0 ? ParamValue::kNull : ParamValue::kText;
    if (name == "n") {
      value.text = names[random() % names.size()];
      if (kind == 1) value.text = std::string(22, 'n');
      return value;
    }
    const std::string stored = static_cast<size_t>(id) < codes.size() ? codes[id] : "";
    if (kind < 5 && !stored.empty())
      value.text = stored;
    else if (kind < 8 && !stored.empty())  // the same code in another letter case, if any
      value.text = (stored[0] == 'a' ? "A" : stored[0] == 'A' ? "a" : "b") + stored.substr(1);
    else if (kind < 10)
      value.text = stored + std::string(22, 'x');  // longer than the stored key
    else
      value.text = code_of(id);
    return value;
  };

  for (int round = 0; round < 90; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int what = static_cast<int>(random() % 16);
    if (what < 2) {
      const int32_t id = static_cast<int32_t>(codes.size());
      codes.push_back(code_of(id));
      const std::string& name = names[random() % names.size()];
      if (what == 0) {
        Insert(id, codes.back(), random() % 3 == 0 ? nullptr : &name);
      } else {
        // The child writes plain letters only.
        codes.back() = "b" + std::to_string(id);
        EXPECT_EQ(Ask("db-insert c " + std::to_string(id) + " " + codes.back() + " n1"), "0");
      }
    } else if (what < 4) {
      const int32_t id = 1 + static_cast<int32_t>(random() % (codes.size() - 1));
      if (!codes[id].empty() && Ask("db-find c 0 " + std::to_string(id)).rfind("rec ", 0) == 0) {
        if (what == 2) {
          EXPECT_EQ(Ask("db-edit c"), "0");
          EXPECT_EQ(Ask("db-set c 2 " + names[random() % 3]), "ok");
          EXPECT_EQ(Ask("db-post c"), "0");
        } else {
          EXPECT_EQ(Ask("db-delete c"), "0");
          codes[id].clear();
        }
      }
    } else if (what < 6) {
      ChildAlone(by_name ? "index-drop " + path_ + " K BYNAME"
                    : "index-add " + path_ + " K BYNAME NAME");
      by_name = !by_name;
    } else if (what < 8) {
      // This process makes or drops the unique index on CODE; the child drops it now and then.
      if (unique_code && what == 6) {
        ChildAlone("index-drop " + path_ + " K UCODE");
      } else {
        // The child's cursor goes while this process changes the table's definition.
        ASSERT_EQ(Ask("db-close c"), "ok");
        if (unique_code)
          Run("drop index K.UCODE");
        else
          Run(random() % 2 ? "create unique index UCODE on K (CODE nocase)"
                           : "create unique index UCODE on K (CODE)");
        ASSERT_EQ(Ask("db-open c K"), "ok");
      }
      unique_code = !unique_code;
    }
    // Each statement runs a few times with new values.
    for (Statement& s : statements) {
      SCOPED_TRACE(s.sql);
      for (int run = 0; run < 3; ++run) {
        std::map<std::string, ParamValue> values;
        for (const std::string& name : s.params) values[name] = value_for(name);
        SCOPED_TRACE(run);
        SetParams(s.processor->Params(), s.params, values, TSDBBaseFieldType::kString);
        const std::string kept = Outcome(*s.processor);
        EXPECT_EQ(kept, Fresh(s.sql, s.params, values));
      }
    }
  }
  ASSERT_EQ(Ask("db-close c"), "ok");
}

// The plan of a lookup on a unique index goes when that index goes or another one comes, made
// by either process while the statement waits.
TEST_F(SelectKeptPlanMultiUserTest, APlanGoesWithTheIndexItUses) {
  for (int32_t id = 1; id <= 6; ++id) {
    const std::string name = id % 2 ? "odd" : "even";
    Insert(id, "c" + std::to_string(id), &name);
  }
  const std::string sql = "select id, name from K where code = :c";
  TSDBSQLProcessor kept(&query_);
  kept.SetSQLText(sql);
  auto run = [&](const std::string& code) {
    SCOPED_TRACE(code);
    const std::map<std::string, ParamValue> values = {{"c", {ParamValue::kText, 0, code}}};
    SetParams(kept.Params(), {"c"}, values, TSDBBaseFieldType::kString);
    const std::string outcome = Outcome(kept);
    EXPECT_EQ(outcome, Fresh(sql, {"c"}, values));
    return outcome;
  };
  Run("create unique index UCODE on K (CODE)");
  EXPECT_EQ(run("c2"), "2|even");
  EXPECT_EQ(run("c3"), "3|odd");
  // Dropped by the other process, then made again by it as a plain index.
  EXPECT_EQ(Ask("index-drop " + path_ + " K UCODE"), "ok");
  EXPECT_EQ(run("c4"), "4|even");
  EXPECT_EQ(Ask("index-add " + path_ + " K UCODE CODE"), "ok");
  EXPECT_EQ(run("c5"), "5|odd");
  EXPECT_EQ(run("c1"), "1|odd");
  // Made unique again by this process, then dropped by it.
  Run("drop index K.UCODE");
  Run("create unique index UCODE on K (CODE)");
  EXPECT_EQ(run("c6"), "6|even");
  EXPECT_EQ(run("c2"), "2|even");
  Run("drop index K.UCODE");
  EXPECT_EQ(run("c3"), "3|odd");
}

// A LIKE whose pattern is a parameter keeps its prefix range's plan and writes only the
// range's ends again; a pattern that gives no range (no fixed prefix, a Thai leading vowel or
// mark at its end, longer than the column, NULL) plans afresh.  Every run against a new
// statement while the child changes rows and names and the name index comes and goes (made by
// either process, ascending or descending, or under the same name on another column).
TEST_F(SelectKeptPlanMultiUserTest, KeptLikeRunsGiveWhatANewStatementGives) {
  const std::string highest(1, platform::HighestCharA());
  const std::vector<std::string> names = {
      "Sup", "sup", "Supa", "SUPER", "Sb", "S", "\xE0\xA1\xE8", "\xA1\xE8\xA2",
      "\xE0\xA1", "\xA1", highest + "a", highest, "two"};
  // The first `ranged` are mostly prefixes with a range of the index.
  const std::vector<std::string> patterns = {
      "S%", "s%", "Sup%", "sUP%", "SUP_%", "Su_", "Sup", "\xE0\xA1%", "\xA1%",
      "\xA1\xE8\xA2%", highest + "%", highest + "_%", "", "%", "_", "%up", "\xE0%",
      "\xA1\xE8%", std::string(21, 'S') + "%"};
  const size_t ranged = 12;
  std::mt19937 random(7741);
  for (int32_t id = 1; id <= 16; ++id) {
    const std::string& name = names[random() % names.size()];
    Insert(id, "c" + std::to_string(id), id % 7 == 0 ? nullptr : &name);
  }
  struct Statement {
    std::string sql;
    std::unique_ptr<TSDBSQLProcessor> processor{};
  };
  std::vector<Statement> statements;
  statements.push_back({"select id, name from K where name like :l order by name"});
  statements.push_back({"select id from K where name like :l and id > 3 order by name"});
  statements.push_back({"select id, name from K where name like :l order by name desc"});
  statements.push_back({"select id, name from K where name like :l order by id"});
  for (Statement& s : statements) {
    s.processor = std::make_unique<TSDBSQLProcessor>(&query_);
    s.processor->SetSQLText(s.sql);
  }
  int32_t next_id = 17;
  ASSERT_EQ(Ask("db-open c K"), "ok");
  // The name index's states in turn, three rounds each: none, on NAME by the child, on NAME
  // descending by this process, under the same name on CODE by the child.
  int state = 0;
  for (int round = 0; round < 48; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round % 3 == 2) {
      if (state != 0) ChildAlone("index-drop " + path_ + " K BYNAME");
      state = (state + 1) % 4;
      if (state == 1) {
        ChildAlone("index-add " + path_ + " K BYNAME NAME");
      } else if (state == 2) {
        ASSERT_EQ(Ask("db-close c"), "ok");
        Run("create index BYNAME on K (NAME desc)");
        ASSERT_EQ(Ask("db-open c K"), "ok");
      } else if (state == 3) {
        ChildAlone("index-add " + path_ + " K BYNAME CODE");
      }
    }
    const int what = static_cast<int>(random() % 4);
    const std::string plain = (random() % 2 ? "Sup" : "sup") + std::to_string(random() % 9);
    if (what == 0) {
      EXPECT_EQ(Ask("db-insert c " + std::to_string(next_id) + " c" + std::to_string(next_id) +
                    " " + plain),
                "0");
      ++next_id;
    } else if (what < 3) {
      const int32_t id = 1 + static_cast<int32_t>(random() % (next_id - 1));
      if (Ask("db-find c 0 " + std::to_string(id)).rfind("rec ", 0) == 0) {
        if (what == 1) {
          EXPECT_EQ(Ask("db-edit c"), "0");
          EXPECT_EQ(Ask("db-set c 2 " + plain), "ok");
          EXPECT_EQ(Ask("db-post c"), "0");
        } else {
          EXPECT_EQ(Ask("db-delete c"), "0");
        }
      }
    }
    for (Statement& s : statements) {
      SCOPED_TRACE(s.sql);
      for (int run = 0; run < 4; ++run) {
        // Mostly patterns with a range, so that runs in a row keep the plan.
        const size_t pick = random() % (random() % 4 == 0 ? patterns.size() : ranged);
        ParamValue value{ParamValue::kText, 0, patterns[pick]};
        if (random() % 12 == 0) value.kind = ParamValue::kNull;
        SCOPED_TRACE(value.kind == ParamValue::kNull ? "NULL" : value.text);
        const std::map<std::string, ParamValue> values = {{"l", value}};
        SetParams(s.processor->Params(), {"l"}, values, TSDBBaseFieldType::kString);
        EXPECT_EQ(Outcome(*s.processor), Fresh(s.sql, {"l"}, values));
      }
    }
  }
  ASSERT_EQ(Ask("db-close c"), "ok");
}

}  // namespace
}  // namespace sdb::sql_test
