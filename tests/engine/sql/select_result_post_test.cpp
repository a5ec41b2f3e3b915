// Labels: sqlselect query
// The rows an operator writes into its result table (a grouping's, a computed select list's)
// go straight into records of the result's cursor, without the dataset's Append and Post per
// row.  Randomised groups (text and integer keys, NULL groups, equal totals) ordered by their
// own columns ascending and descending, by totals they do not come in, or not at all, must give
// what the same statement gives through the dataset (TSDBAO::SetPostRowsDirectly(false)): the
// same rows in the same order read forward, backward, by position, by bookmark and through a
// filter, and the same again when the statement runs a second time (its result table kept and
// emptied).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/ao/ao.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

struct SwitchBack {
  ~SwitchBack() { TSDBAO::SetPostRowsDirectly(true); }
};

class ResultPostTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateTable("s", {{"ID", AT::kAutoInc},
                      {"G", AT::kString, 8},
                      {"H", AT::kInteger},
                      {"Q", AT::kInteger},
                      {"P", AT::kFloat}},
                {"ID"});
    // Enough groups that the result's sort index takes several pages.
    std::mt19937 random(53);
    std::vector<TSDBValues> rows;
    for (int i = 0; i < 3000; ++i) {
      TSDBValues row(5);
      if (random() % 20 != 0) row[1] = "g" + std::to_string(random() % 1200);
      if (random() % 10 != 0) row[2] = static_cast<int32_t>(random() % 30);
      row[3] = static_cast<int32_t>(random() % 7);
      row[4] = static_cast<double>(random() % 40) * 0.25;
      rows.push_back(std::move(row));
    }
    Fill("s", rows);
  }

  // Each row of the current record's values joined by "|".
  static std::string Row(TSDBTable& table) {
    std::string text;
    for (int32_t i = 0; i < table.FieldCount(); ++i)
      text += (table.Fields(i).IsNull() ? "~" : table.Fields(i).AsString()) + "|";
    return text;
  }

  // The result of `sql` (:n set to 3), run twice through one processor, each time read
  // forward, backward, by position, by bookmark and through a filter on its column `n`.
  std::string Read(const std::string& sql) {
    std::string text;
    TSDBSQLProcessor& processor = Processor(sql);
    if (sql.find(":n") != std::string::npos) IntParam(processor.Params(), "n", 3);
    for (int run = 0; run < 2; ++run) {
      EXPECT_NE(processor.ExecuteAndOpen(), nullptr);
      TSDBTable& table = *processor.Command(processor.CommandCount() - 1)->GetResultTable();
      text += "run " + std::to_string(run) + " forward:\n";
      std::vector<std::pair<TBookmark, std::string>> marks;
      for (table.First(); !table.Eof(); table.Next()) {
        text += Row(table) + "\n";
        if (marks.size() * 9 < static_cast<size_t>(table.RecNo()))
          marks.emplace_back(table.GetBookmark(), Row(table));
      }
      text += "backward:\n";
      for (table.Last(); !table.Bof(); table.Prior()) text += Row(table) + "\n";
      text += "by position:\n";
      for (int64_t n = table.RecordCount(); n >= 1; n -= 7) {
        table.SetRecNo(n);
        text += Row(table) + "\n";
      }
      for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        table.GotoBookmark(it->first);
        EXPECT_EQ(Row(table), it->second);
      }
      text += "filtered:\n";
      table.SetFilter(table.Fields(table.FieldCount() - 1).FieldName() + " >= 2");
      table.SetFiltered(true);
      for (table.First(); !table.Eof(); table.Next()) text += Row(table) + "\n";
      table.SetFiltered(false);
    }
    processor_.reset();
    return text;
  }
};

TEST_F(ResultPostTest, RowsPostedDirectlyReadAsRowsPostedThroughTheDataset) {
  SwitchBack back;
  // The last column is the one filtered on.
  const std::vector<std::string> statements = {
      "select g, sum(q) as sq, sum(p) as sp, count(*) as n from s group by g order by g",
      "select g, sum(q) as sq, count(*) as n from s group by g order by g desc",
      "select h, g, sum(p) as sp, count(*) as n from s group by h, g order by h, g",
      "select h, g, count(*) as n from s group by h, g order by h desc, g desc",
      "select g, sum(q) as sq, count(*) as n from s group by g order by sq desc, g",
      "select g, count(*) as n from s where q >= :n group by g order by g",
      "select g, max(p) as mp, min(q) as n from s group by g",
      "select id, g, q * 2 as n from s where q < :n order by n, g desc, id",
  };
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    TSDBAO::SetPostRowsDirectly(true);
    const int64_t before = TSDBAO::DirectlyPostedFills();
    const std::string direct = Read(sql);
    EXPECT_GT(TSDBAO::DirectlyPostedFills(), before);
    TSDBAO::SetPostRowsDirectly(false);
    const std::string through_dataset = Read(sql);
    EXPECT_EQ(direct, through_dataset);
    EXPECT_GT(direct.size(), 2000u);
  }
}

}  // namespace
}  // namespace sdb::sql_test
