// Labels: sqlselect sqljoin
// A UNION without ALL of two joins reads the joins' rows as they come, without a sorted table
// of each, and lets its DISTINCT table drop the repeated rows and give the order.  On random
// headers and lines (texts differing only in case, NULLs on either side, rows repeated within
// one join and between the two, conditions the joins keep for themselves), each statement
// must give, run twice through one processor, the same rows in the same order, read forward
// and backward, as the merge of sorted inputs (TSDBAOUnion::SetStreamInputs(false)).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/ao/ao_union.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

struct SwitchBack {
  ~SwitchBack() { TSDBAOUnion::SetStreamInputs(true); }
};

class UnionStreamTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    std::mt19937 random(74);
    const std::vector<std::string> texts = {"a", "A", "b", "ab", "aB", "B", "c"};
    for (const char* side : {"1", "2"}) {
      const std::string head = std::string("h") + side, lines = std::string("l") + side;
      CreateTable(head,
                  {{"INV_NO", AT::kString, 6},
                   {"INV_DATE", AT::kString, 10},
                   {"CUST_NAME", AT::kString, 8},
                   {"FG", AT::kInteger}},
                  {"INV_NO"});
      CreateTable(lines,
                  {{"AUTO", AT::kAutoInc},
                   {"INV_NO", AT::kString, 6},
                   {"PRO_NO", AT::kString, 4},
                   {"PRO_QTY", AT::kFloat},
                   {"LV", AT::kInteger}},
                  {"AUTO"}, {"INV_NO", "PRO_NO"});
      std::vector<TSDBValues> heads, rows;
      for (int n = 0; n < 300; ++n) {
        TSDBValues h(4);
        h[0] = "N" + std::to_string(n);
        h[1] =
            std::to_string(10 + random() % 18) + "/0" + std::to_string(1 + random() % 9) + "/2567";
        if (random() % 9 != 0) h[2] = texts[random() % texts.size()];
        h[3] = static_cast<int32_t>(random() % 5);
        heads.push_back(std::move(h));
        // Some headers have no lines (the outer join's NULL side), some lines no header.
        const int count = static_cast<int>(random() % 6);
        for (int k = 0; k < count; ++k) {
          TSDBValues l(5);
          l[1] = "N" + std::to_string(random() % 8 == 0 ? 300 + n : n);
          if (random() % 11 != 0) l[2] = texts[random() % 3];
          // Few quantities: the same line comes again, in this join and in the other.
          if (random() % 13 != 0) l[3] = static_cast<double>(random() % 4) * 0.5;
          l[4] = static_cast<int32_t>(random() % 5);
          rows.push_back(std::move(l));
        }
      }
      Fill(head, heads);
      Fill(lines, rows);
    }
  }

  // The rows of `sql` (:p set to "a", :b and :e to a range of date keys), run twice through
  // one processor, each read forward and backward.
  std::string Read(const std::string& sql) {
    std::string text;
    TSDBSQLProcessor& processor = Processor(sql);
    Param(processor.Params(), "p", "a");
    Param(processor.Params(), "b", "256702");
    Param(processor.Params(), "e", "256707");
    for (int run = 0; run < 2; ++run) {
      EXPECT_NE(processor.ExecuteAndOpen(), nullptr);
      TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
      text += "run " + std::to_string(run) + ":\n";
      fprintf(stderr, "PROBE indexes %d name %s\n", table.Cursor()->GetIndexDefs()->GetCount(),
              table.Cursor()->IndexName.c_str());
      for (table.First(); !table.Eof(); table.Next()) text += Row(table) + "\n";
      text += "backward:\n";
      for (table.Last(); !table.Bof(); table.Prior()) text += Row(table) + "\n";
    }
    processor_.reset();
    return text;
  }

  static std::string Row(TSDBTable& table) {
    std::string text;
    for (int32_t i = 0; i < table.FieldCount(); ++i)
      text += (table.Fields(i).IsNull() ? "~" : table.Fields(i).AsString()) + "|";
    return text;
  }
};

TEST_F(UnionStreamTest, JoinsReadAsTheyComeGiveWhatTheMergeOfSortedJoinsGives) {
  SwitchBack back;
  const std::string key = "substring(inv_date from 7 for 4) + substring(inv_date from 4 for 2)";
  auto part = [&](const char* side, const std::string& tail) {
    const std::string h = std::string("h") + side, l = std::string("l") + side;
    return "select " + h + ".inv_no, inv_date, cust_name, pro_no, pro_qty, " + key +
           " as period from " + h + " left outer join " + l + " on " + h + ".inv_no = " + l +
           ".inv_no " + tail;
  };
  struct Case {
    std::string sql;
    bool streamed;
  };
  const std::vector<Case> cases = {
      // A product's movements in a period, as the stock card reads them.
      {part("1", "where pro_no = :p and (" + key + " between :b and :e)") + " union " +
           part("2", "where pro_no = :p and (" + key + " between :b and :e)"),
       true},
      // Before the period, ordered by a column whose values repeat, ascending and descending.
      {part("1", "where pro_no = :p and (" + key + " < :b) order by pro_no") + " union " +
           part("2", "where pro_no = :p and (" + key + " < :b)") + " order by pro_no",
       true},
      {part("1", "") + " union " + part("2", "") + " order by cust_name desc, pro_qty", true},
      // Every row of the outer joins, NULL sides and repeats within each join.
      {part("1", "") + " union " + part("2", ""), true},
      {"select h1.fg, l1.lv, l1.pro_no from h1, l1 where h1.inv_no = l1.inv_no and h1.fg > l1.lv "
       "union select h2.fg, l2.lv, l2.pro_no from h2 inner join l2 on h2.inv_no = l2.inv_no "
       "where h2.fg + l2.lv = 4",
       true},
      // The same tables on both sides.
      {part("1", "where pro_no = :p") + " union " + part("1", "where pro_qty > 0.5"), true},
      // A join and a table: the merge as before.
      {part("1", "where pro_no = :p") +
           " union select inv_no, inv_date, cust_name, cust_name, fg, inv_date from h2",
       false},
      // With ALL the rows come as the inputs give them anyway.
      {part("1", "where pro_qty > 0") + " union all " + part("2", "where pro_qty > 0"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TSDBAOUnion::SetStreamInputs(true);
    const int64_t before = TSDBAOUnion::StreamedUnions();
    const std::string streamed = Read(c.sql);
    EXPECT_EQ(TSDBAOUnion::StreamedUnions() > before, c.streamed);
    TSDBAOUnion::SetStreamInputs(false);
    const std::string merged = Read(c.sql);
    EXPECT_EQ(streamed, merged);
    EXPECT_GT(merged.size(), 200u);
  }
}

// An ORDER BY over a DISTINCT result hands the result's own list of columns back to it; a
// list too long to be kept inside its string was read after it had been freed.
TEST_F(UnionStreamTest, AnOrderOverADistinctResultOfManyColumns) {
  auto set_of = [](const std::vector<std::string>& rows) {
    return std::set<std::string>(rows.begin(), rows.end());
  };
  const std::set<std::string> heads = set_of(Run("select cust_name, inv_date, fg from h1").rows);
  const Rows distinct =
      Run("select distinct cust_name, inv_date, fg from h1 order by inv_date, cust_name, fg");
  EXPECT_EQ(distinct.rows.size(), heads.size());
  EXPECT_EQ(set_of(distinct.rows), heads);
  std::set<std::string> both = set_of(Run("select inv_no, inv_date, cust_name from h1").rows);
  for (const std::string& row : Run("select inv_no, inv_date, cust_name from h2").rows)
    both.insert(row);
  const Rows merged =
      Run("select inv_no, inv_date, cust_name from h1 union select inv_no, inv_date, cust_name "
          "from h2 order by inv_date, inv_no");
  EXPECT_EQ(merged.rows.size(), both.size());
  EXPECT_EQ(set_of(merged.rows), both);
}

}  // namespace
}  // namespace sdb::sql_test
