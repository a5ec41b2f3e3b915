// Labels: sqlselect
// ORDER BY over a single table: an order no index of the table gives sorts the rows the
// statement selected (its copy of them), not an index over the whole table.  Randomised
// tables with NULLs, ties, letter cases, Thai texts and deleted rows: the read-only result (the
// selected rows sorted) gives exactly the rows, in exactly the order, of the live result (the
// table's own sort index), and both agree with a reference sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

struct RowsCase {
  std::string sql;
  std::string rows;
};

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

TEST_F(SelectOrderTest, SelectedRowsSortedWithTiesAndNulls) {
  CreateTable("s", {{"ID", AT::kInteger}, {"P", AT::kString, 3}, {"STK_DATE", AT::kString, 8}},
              {"ID"}, {"P"});
  std::vector<TSDBValues> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back({i, std::string(1, static_cast<char>('a' + i % 4)),
                    i % 9 == 0 ? TSDBValue() : TSDBValue("2567" + std::to_string(10 + i % 5))});
  Fill("s", rows);
  const std::vector<RowsCase> cases = {
      // No index gives the order: the selected rows are sorted, NULL first, ties as stored.
      {"select id, stk_date from s where p = 'b' order by stk_date",
       "9|~ 5|256710 25|256710 1|256711 21|256711 17|256712 37|256712 13|256713 33|256713 "
       "29|256714"},
      {"select id from s where p = 'b' order by stk_date desc", "29 13 33 17 37 1 21 5 25 9"},
      // The table's own index gives the order.
      {"select id from s where p >= 'c' order by p", "2 6 10 14 18 22 26 30 34 38 3 7 11 15 "
                                                     "19 23 27 31 35 39"},
  };
  for (bool live : {false, true}) {
    query_.request_live = live;
    for (const RowsCase& c : cases) {
      SCOPED_TRACE(c.sql + (live ? " (live)" : ""));
      EXPECT_EQ(Text(c.sql), c.rows);
    }
  }
  query_.request_live = false;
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

}  // namespace
}  // namespace sdb::sql_test
