// Labels: sqlselect sqljoin query multiuser
// A UNION of two joins run again and again through one processor with new parameter values
// keeps its operator tree from its second run on: every run must give what the same statement
// gives through a new processor, while another process (the command child) adds, changes and
// deletes notes and lines between runs, adds and drops a column of a lines table and takes
// away the index that gives a join its key order (and gives it back); parameters become NULL
// or change type.  Shapes with a DISTINCT term, UNION ALL or a parameter in a computed column
// are built at every run.  Between runs the kept tree holds nothing the other process needs.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/kept_params_test_util.h"
#include "engine/sql/shared_table_fixture.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

class SelectKeptUnionMultiUserTest : public SharedTableFixture {
 protected:
  void SetUp() override {
    SharedTableFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const char* side : {"1", "2"}) {
      TSDBTable head(&window_);
      head.SetDatabaseName("club");
      head.SetTableName(std::string("H") + side);
      head.FieldDefs().Add("INV_NO", TFieldType::ftString, 6);
      head.FieldDefs().Add("INV_DATE", TFieldType::ftString, 10);
      head.FieldDefs().Add("CUST", TFieldType::ftString, 4);
      head.IndexDefs().Add("PK", "INV_NO", {TIndexOption::ixUnique});
      head.CreateTable();
      TSDBTable lines(&window_);
      lines.SetDatabaseName("club");
      lines.SetTableName(std::string("L") + side);
      lines.FieldDefs().Add("LNO", TFieldType::ftInteger);
      lines.FieldDefs().Add("INV_NO", TFieldType::ftString, 6);
      lines.FieldDefs().Add("PRO_NO", TFieldType::ftString, 4);
      lines.FieldDefs().Add("QTY", TFieldType::ftInteger);
      lines.IndexDefs().Add("PK", "LNO", {TIndexOption::ixUnique});
      lines.IndexDefs().Add("BYINV", "INV_NO;PRO_NO", {});
      lines.CreateTable();
    }
    TSDBTable head(&window_), lines(&window_);
    for (const char* side : {"1", "2"}) {
      head.SetDatabaseName("club");
      head.SetTableName(std::string("H") + side);
      lines.SetDatabaseName("club");
      lines.SetTableName(std::string("L") + side);
      head.Open();
      lines.Open();
      for (int n = 0; n < 30; ++n) {
        const std::string no = NoteNo();
        head.AppendRecord({no, Date(), Customer()});
        for (int k = static_cast<int>(random_() % 4); k > 0; --k)
          lines.AppendRecord({next_line_++, no, Product(), Quantity()});
      }
      lines.Close();
      head.Close();
    }
  }

  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  std::string Date() {
    char text[11];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", 1 + Pick(28), 1 + Pick(12), 2565 + Pick(3));
    return text;
  }
  std::string Product() { return "P" + std::to_string(Pick(5)); }
  std::string Customer() { return "C" + std::to_string(Pick(4)); }
  int32_t Quantity() { return 1 + Pick(9); }
  std::string NoteNo() { return "N" + std::to_string(next_note_++); }

  std::mt19937 random_{7575};
  int32_t next_line_ = 1;
  int next_note_ = 1;
};

TEST_F(SelectKeptUnionMultiUserTest, RunsAgainGiveWhatANewStatementGivesWhileAnotherProcessWrites) {
  const std::string key =
      "substring(inv_date from 7 for 4)+substring(inv_date from 4 for 2)"
      "+substring(inv_date from 1 for 2)";
  // One term of a union: the lines of notes of side `n` (1 or 2) joined by `join`, selected by
  // `where` ("" none), its own ORDER BY `order` ("" none).
  auto term = [&](const char* n, const char* join, const std::string& where, const char* order) {
    const std::string h = std::string("h") + n, l = std::string("l") + n;
    return "select lno, " + h + ".inv_no, inv_date, cust, pro_no, qty, " + key + " as dkey from " +
           h + " " + join + " " + l + " on " + h + ".inv_no = " + l + ".inv_no" +
           (where.empty() ? "" : " where " + where) + (*order ? " order by " : "") + order;
  };
  struct Statement {
    std::string sql;
    std::vector<std::string> params;
    bool keeps;
    std::unique_ptr<TSDBSQLProcessor> processor{};
    int ran_kept = 0;
    int with_rows = 0;  // runs that selected some rows
  };
  std::vector<Statement> statements;
  // The stock card's period and the movements before it.
  statements.push_back(
      {term("1", "left outer join", "pro_no = :p1 and (" + key + " between :b1 and :e1)", "") +
           " union " +
           term("2", "left outer join", "pro_no = :p and (" + key + " between :b and :e)", ""),
       {"p1", "b1", "e1", "p", "b", "e"},
       true});
  statements.push_back(
      {term("1", "left outer join", "pro_no = :p1 and (" + key + " < :b1)", "pro_no") + " union " +
           term("2", "left outer join", "pro_no = :p and (" + key + " < :b)", "pro_no"),
       {"p1", "b1", "p", "b"},
       true});
  // Inner joins, the union ordered as a whole (descending first).
  statements.push_back({"(" + term("1", "inner join", "qty >= :q", "") + " union " +
                            term("2", "inner join", "cust = :c or pro_no = :p", "") +
                            ") order by qty desc, lno",
                        {"q", "c", "p"},
                        true});
  // A condition over both sides stays on the join; an outer join's ON keeps a parameter.
  statements.push_back(
      {"select h1.inv_no, lno, qty from h1 left outer join l1 on h1.inv_no = l1.inv_no and "
       "qty > :q where cust = :c union select h2.inv_no, lno, qty from h2 left outer join l2 on "
       "h2.inv_no = l2.inv_no and pro_no = :p where cust = :c or qty < :q",
       {"q", "c", "p"},
       true});
  // Shapes built at every run.
  statements.push_back({term("1", "inner join", "pro_no = :p", "") + " union all " +
                            term("2", "inner join", "pro_no = :p", ""),
                        {"p"},
                        false});
  statements.push_back(
      {"select distinct cust, pro_no from h1 inner join l1 on h1.inv_no = "
       "l1.inv_no where pro_no = :p union " +
           std::string("select cust, pro_no from h2 inner join l2 on h2.inv_no = "
                       "l2.inv_no where qty > :q"),
       {"p", "q"},
       false});
  statements.push_back(
      {"select lno, qty + :q as more from h1 inner join l1 on h1.inv_no = "
       "l1.inv_no union select lno, qty from h2 inner join l2 on h2.inv_no = "
       "l2.inv_no where qty > :q",
       {"q"},
       false});
  for (Statement& s : statements) {
    s.processor = std::make_unique<TSDBSQLProcessor>(&query_);
    s.processor->SetSQLText(s.sql);
  }

  for (const char* cursor : {"h1", "l1", "h2", "l2"})
    ASSERT_EQ(Ask(std::string("db-open ") + cursor + " " + cursor), "ok");
  // A change to a lines table that needs it to itself: the child's cursors on it close first,
  // and the idle processors must not keep the change from going ahead.
  auto alone = [&](const std::string& table, const std::string& command) {
    ASSERT_EQ(Ask("db-close " + table), "ok");
    ASSERT_EQ(Ask("db-open x " + table + " exclusive"), "ok");
    ASSERT_EQ(Ask("db-close x"), "ok");
    const std::string answer = Ask(command);
    EXPECT_TRUE(answer == "ok" || answer == "true") << command << ": " << answer;
    ASSERT_EQ(Ask("db-open " + table + " " + table), "ok");
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string side = Pick(2) == 0 ? "1" : "2";
    const std::string h = "h" + side, l = "l" + side;
    const int what = Pick(10);
    // The join's key order from an index of the lines, or for some rounds from none of theirs.
    if (round == 10 || round == 25) {
      alone(round == 10 ? "l1" : "l2",
            "index-drop " + path_ + " " + (round == 10 ? "l1" : "l2") + " BYINV");
    } else if (round == 16 || round == 30) {
      alone(round == 16 ? "l1" : "l2",
            "index-add " + path_ + " " + (round == 16 ? "l1" : "l2") + " BYINV INV_NO;PRO_NO");
    } else if (what < 7) {
      // A note with lines, lines moved to another product or deleted, a date changed.
      const std::string no = NoteNo();
      EXPECT_EQ(Ask("db-insert " + h + " " + no + " " + Date() + " " + Customer()), "0");
      EXPECT_EQ(Ask("db-insert " + l + " " + std::to_string(next_line_++) + " " + no + " " +
                    Product() + " " + std::to_string(Quantity())),
                "0");
      const std::string line = std::to_string(1 + Pick(next_line_));
      if (Ask("db-find " + l + " 0 " + line).rfind("rec ", 0) == 0) {
        if (Pick(3) == 0) {
          EXPECT_EQ(Ask("db-delete " + l), "0");
        } else {
          EXPECT_EQ(Ask("db-edit " + l), "0");
          EXPECT_EQ(Ask("db-set " + l + " 2 " + Product()), "ok");
          EXPECT_EQ(Ask("db-post " + l), "0");
        }
      }
      const std::string note = "N" + std::to_string(1 + Pick(next_note_));
      if (Ask("db-find " + h + " 0 " + note).rfind("rec ", 0) == 0) {
        EXPECT_EQ(Ask("db-edit " + h), "0");
        EXPECT_EQ(Ask("db-set " + h + " 1 " + Date()), "ok");
        EXPECT_EQ(Ask("db-post " + h), "0");
      }
    } else if (what < 9) {
      alone(l, "restructure " + path_ + " " + l + " -1");
    }
    for (Statement& s : statements) {
      SCOPED_TRACE(s.sql);
      for (int run = 0; run < 2; ++run) {
        std::map<std::string, ParamValue> values;
        bool any_null = false;
        const std::string begin =
            std::to_string(2565 + Pick(3)) + "0" + std::to_string(1 + Pick(9));
        for (const std::string& name : s.params) {
          ParamValue value;
          value.kind = ParamValue::kText;
          if (name[0] == 'p') value.text = Product();
          if (name[0] == 'b') value.text = begin + "01";
          if (name[0] == 'e') value.text = std::to_string(2566 + Pick(2)) + "1231";
          if (name[0] == 'c') value.text = Customer();
          if (name[0] == 'q') {
            value.number = Quantity();
            value.kind = Pick(4) == 0 ? ParamValue::kFloat : ParamValue::kInteger;
          }
          if (Pick(16) == 0) value.kind = ParamValue::kNull;
          any_null = any_null || value.kind == ParamValue::kNull;
          values[name] = value;
        }
        SetParams(s.processor->Params(), s.params, values, TSDBBaseFieldType::kString);
        const std::string kept = Outcome(*s.processor);
        if (s.processor->RanKept()) ++s.ran_kept;
        if (kept.back() != ' ') ++s.with_rows;
        TSDBSQLProcessor& fresh = Processor(s.sql);
        SetParams(fresh.Params(), s.params, values, TSDBBaseFieldType::kString);
        EXPECT_EQ(kept, Outcome(fresh));
        EXPECT_EQ(kept.rfind("error ", 0), std::string::npos) << kept;
        if (!s.keeps) {
          EXPECT_FALSE(s.processor->TreeKept());
        } else if (!any_null && (round > 0 || run > 0)) {
          EXPECT_TRUE(s.processor->TreeKept());
        }
      }
    }
  }
  for (const Statement& s : statements) {
    EXPECT_GT(s.with_rows, 20) << s.sql;
    if (s.keeps) {
      EXPECT_GT(s.ran_kept, 20) << s.sql;
    } else {
      EXPECT_EQ(s.ran_kept, 0) << s.sql;
    }
  }
  for (const char* cursor : {"h1", "l1", "h2", "l2"})
    EXPECT_EQ(Ask(std::string("db-close ") + cursor), "ok");
}

// A kept union of joins whose run fails (a table locked by the other process) is followed by a
// good run that builds again; a table dropped and made again with other columns while the tree
// is idle gives the error, then the rows, a new statement gives.
TEST_F(SelectKeptUnionMultiUserTest, AFailedRunOrAMissingTableBuildsAgain) {
  const std::string sql =
      "select lno, h1.inv_no, pro_no from h1 inner join l1 on h1.inv_no = l1.inv_no where "
      "pro_no = :p union select lno, h2.inv_no, pro_no from h2 inner join l2 on h2.inv_no = "
      "l2.inv_no where pro_no = :p";
  TSDBSQLProcessor processor(&query_);
  processor.SetSQLText(sql);
  auto run = [&](const std::string& product) {
    const std::map<std::string, ParamValue> values{{"p", {ParamValue::kText, 0, product}}};
    SetParams(processor.Params(), {"p"}, values, TSDBBaseFieldType::kString);
    const std::string kept = Outcome(processor);
    TSDBSQLProcessor& fresh = Processor(sql);
    SetParams(fresh.Params(), {"p"}, values, TSDBBaseFieldType::kString);
    EXPECT_EQ(kept, Outcome(fresh));
    return kept;
  };
  run("P1");
  run("P2");
  EXPECT_TRUE(processor.TreeKept());
  EXPECT_NE(run("P3"), run("P1"));
  EXPECT_TRUE(processor.RanKept());

  // Locked for writing elsewhere: the run fails as a new statement's does, then reads again.
  ASSERT_EQ(Ask("db-open c L2"), "ok");
  ASSERT_EQ(Ask("db-lock c 4 1"), "true");
  const std::string refused = run("P2");
  EXPECT_EQ(refused.rfind("error ", 0), 0u) << refused;
  EXPECT_FALSE(processor.TreeKept());
  EXPECT_EQ(Ask("db-unlock c 4"), "true");
  ASSERT_EQ(Ask("db-close c"), "ok");
  const std::string p2 = run("P2");
  EXPECT_EQ(p2.rfind("error ", 0), std::string::npos) << p2;
  EXPECT_EQ(run("P2"), p2);
  EXPECT_TRUE(processor.RanKept());

  // Idle, the tree holds no table: the other process opens each exclusively, drops a lines
  // table and makes it again as T's shape (no INV_NO): the run fails as a new one does.
  for (const char* table : {"H1", "L1", "H2", "L2"}) {
    EXPECT_EQ(Ask(std::string("db-open x ") + table + " exclusive"), "ok") << table;
    EXPECT_EQ(Ask("db-close x"), "ok");
  }
  ASSERT_EQ(Ask("drop " + path_ + " L2"), "ok");
  const std::string missing = run("P1");
  EXPECT_EQ(missing.rfind("error ", 0), 0u) << missing;
  ASSERT_EQ(Ask("recreate " + path_ + " L2 10"), "ok");
  const std::string other = run("P1");
  EXPECT_EQ(other.rfind("error ", 0), 0u) << other;
  EXPECT_FALSE(processor.TreeKept());
}

}  // namespace
}  // namespace sdb::sql_test
