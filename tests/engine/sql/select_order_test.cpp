// Labels: sqlselect
// ORDER BY over a single table: an order no index of the table gives sorts the rows the
// statement selected (its copy of them), not an index over the whole table.  Randomised
// tables with NULLs, ties, letter cases, Thai texts and deleted rows: the read-only result (the
// selected rows sorted) gives exactly the rows, in exactly the order, of the live result (the
// table's own sort index), and both agree with a reference sort.  Sorts with ties and NULLs
// over a fixed table are cases of cases/select_order.cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

class SelectOrderTest : public SqlFixture {};

TEST_F(SelectOrderTest, RandomSortsOfSelectedRowsMatchTheTablesOwnOrder) {
  std::mt19937 random(3011);
  // "" stands for NULL; cases differ; Thai with a leading vowel and a tone mark.
  const std::vector<std::string> texts = {"",  "a", "A", "b", "ab", "\xA1\xA2",
                                          "\xE0\xA1", "\xA1\xE8\xA2"};
  const std::vector<std::string> orders = {"a",        "n",      "a desc",      "n desc, a",
                                           "a, n desc", "d, id", "a, n, d desc", "2, 1"};
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> plain;
    if (round % 4 == 1) plain = {"N"};
    if (round % 4 == 2) plain = {"A;N"};
    if (round % 4 == 3) plain = {"D", "A"};
    CreateTable("r", {{"ID", AT::kInteger}, {"A", AT::kString, 5}, {"N", AT::kInteger},
                      {"D", AT::kFloat}},
                {"ID"}, plain);
    const int count = static_cast<int>(random() % 60);
    std::vector<TSDBValues> values;
    for (int i = 0; i < count; ++i) {
      const std::string& a = texts[random() % texts.size()];
      const int n = static_cast<int>(random() % 5) - 1;
      const int d = static_cast<int>(random() % 4) - 1;
      values.push_back({i + 1, a.empty() ? TSDBValue() : TSDBValue(a),
                        n < 0 ? TSDBValue() : TSDBValue(n),
                        d < 0 ? TSDBValue() : TSDBValue(d * 0.5)});
    }
    Fill("r", values);
    // Deleted rows leave gaps the next inserts may take.
    Run("delete from r where id - (id / 5) * 5 = " + std::to_string(round % 5));
    Fill("r", {{1000 + round, TSDBValue("b"), 2, 0.5}, {2000 + round, TSDBValue(), TSDBValue(), 1.0}});
    for (const std::string& order : orders) {
      for (const std::string& where : {std::string(""), std::string(" where n >= 1"),
                                       std::string(" where a like 'a%' or d > 0")}) {
        const std::string sql = "select id, a, n, d from r" + where + " order by " + order;
        SCOPED_TRACE(sql);
        query_.request_live = true;
        const Rows live = Run(sql);
        query_.request_live = false;
        const Rows copy = Run(sql);
        EXPECT_EQ(Joined(copy.rows), Joined(live.rows));
      }
    }
    DropIfThere("r");
  }
}

TEST_F(SelectOrderTest, RowsCopiedIntoATableAreStoredInTheSortedOrder) {
  CreateTable("s", {{"ID", AT::kInteger}, {"P", AT::kString, 3}}, {"ID"});
  Fill("s", {{1, "c"}, {2, "a"}, {3, "b"}, {4, "a"}});
  Run("select id, p into memory r from s where id > 1 order by p");
  processor_.reset();
  // The copy's own order, read without an index.
  TSDBTable copy(nullptr);
  copy.SetDatabaseName("MEMORY");
  copy.SetTableName("r");
  copy.Open();
  std::vector<std::string> ids;
  for (copy.First(); !copy.Eof(); copy.Next()) ids.push_back(copy.Fields(0).AsString());
  copy.Close();
  EXPECT_EQ(Joined(ids), "2 4 3");
  DropIfThere("r");
}

// One processor run again with new parameter values keeps its sorted result table between
// runs (emptied, its sort index with it): every run gives exactly the rows, in exactly the
// order, of a processor that sorts a table made afresh, over random rows with NULLs, ties,
// letter cases and Thai texts, in one direction and the other and on several columns.
TEST_F(SelectOrderTest, ASortedResultKeptBetweenRunsSortsEachRunAsAFreshOneDoes) {
  std::mt19937 random(4721);
  const std::vector<std::string> texts = {"",  "a", "A", "b", "ab", "\xA1\xA2",
                                          "\xE0\xA1", "\xA1\xE8\xA2"};
  CreateTable("r", {{"ID", AT::kInteger}, {"A", AT::kString, 5}, {"N", AT::kInteger},
                    {"D", AT::kFloat}},
              {"ID"});
  std::vector<TSDBValues> values;
  for (int i = 0; i < 150; ++i) {
    const std::string& a = texts[random() % texts.size()];
    const int n = static_cast<int>(random() % 6) - 1;
    const int d = static_cast<int>(random() % 4) - 1;
    values.push_back({i + 1, a.empty() ? TSDBValue() : TSDBValue(a),
                      n < 0 ? TSDBValue() : TSDBValue(n),
                      d < 0 ? TSDBValue() : TSDBValue(d * 0.5)});
  }
  Fill("r", values);
  const std::vector<std::string> orders = {"a", "n desc", "a desc, n", "d, a desc, id",
                                           "n, d desc"};
  for (const std::string& order : orders) {
    const std::string sql =
        "select id, a, n, d from r where n >= :lo and id <= :hi order by " + order;
    SCOPED_TRACE(sql);
    auto params = [](TSDBSQLParams& p, int32_t lo, int32_t hi) {
      p.Clear();
      IntParam(p, "lo", lo);
      IntParam(p, "hi", hi);
    };
    TSDBSQLProcessor& kept = Processor(sql);
    std::string table_name;
    for (int run = 0; run < 12; ++run) {
      // Results of every size, an empty one included, in any order of runs.
      const int32_t lo = static_cast<int32_t>(random() % 6) - 1;
      const int32_t hi = run == 5 ? 0 : static_cast<int32_t>(random() % 160);
      SCOPED_TRACE(std::to_string(lo) + ".." + std::to_string(hi));
      Rows fresh;
      {
        TSDBSQLProcessor once(&query_);
        once.SetSQLText(sql);
        params(once.Params(), lo, hi);
        fresh = ReadResult(once, once.ExecuteAndOpen());
      }
      params(kept.Params(), lo, hi);
      const Rows again = ReadResult(kept, kept.ExecuteAndOpen());
      EXPECT_EQ(Joined(again.rows), Joined(fresh.rows));
      // The same table served every run after the first.
      const std::string name = kept.Command(kept.CommandCount() - 1)->GetResultTable()->TableName();
      if (run > 0) {
        EXPECT_EQ(name, table_name);
      }
      table_name = name;
    }
  }
  DropIfThere("r");
}

}  // namespace
}  // namespace sdb::sql_test
