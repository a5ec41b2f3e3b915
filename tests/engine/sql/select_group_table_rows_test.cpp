// Labels: sqlselect
// A grouping over one table puts the rows its cursor gives in the group order in memory,
// instead of giving the table a sort index over every row.  Every statement below runs twice
// on the same random rows: as it runs now, and through the sort index as before
// (TSDBAOGroupBy::SetGroupJoinedRows(false)); both must give the same rows in the same order,
// or the same error.  Rows with NULL keys, ties in case, Thai texts alike over more than an
// index key's prefix, negative integers and fractions; one and two group fields, conditions the
// cursor filters (through an index and not), HAVING, DISTINCT aggregates and sorts of every
// kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/ao/ao_group_by.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

struct GroupingOn {
  ~GroupingOn() { TSDBAOGroupBy::SetGroupJoinedRows(true); }
};

class GroupTableRowsTest : public SqlFixture {
 protected:
  void FillLines(std::mt19937& random, const std::vector<std::string>& texts, int rows) {
    DropIfThere("l");
    CreateTable("l",
                {{"LID", AT::kAutoInc},
                 {"G", AT::kString, 50},
                 {"N", AT::kString, 50},
                 {"I", AT::kInteger},
                 {"Q", AT::kFloat},
                 {"M", AT::kCurrency},
                 {"W", AT::kSmallInt}},
                {"LID"}, {"G"});
    auto pick = [&] { return texts[random() % texts.size()]; };
    auto maybe = [&](TSDBValue value) { return random() % 9 == 0 ? TSDBValue() : value; };
    std::vector<TSDBValues> lines;
    for (int i = 0; i < rows; ++i)
      lines.push_back({TSDBValue(), maybe(pick()), maybe(pick()),
                       maybe(static_cast<int>(random() % 21) - 10),
                       maybe(static_cast<double>(random() % 2000) / 8 - 50),
                       maybe(static_cast<double>(random() % 100000) / 100),
                       maybe(static_cast<int>(random() % 3))});
    Fill("l", lines);
  }
};

TEST_F(GroupTableRowsTest, SameRowsAsThroughTheSortIndex) {
  GroupingOn restore;
  std::mt19937 random(6501);
  const std::string thai_kind = "\xB9\xE9\xD3\xC2\xD2\xC5\xE9\xD2\xA7\xA8\xD2\xB9 ";  // 13 bytes
  std::vector<std::string> texts = {"a", "A", "ab", "aB", "b", "~", "0", "10", "9",
                                    "\xE0\xA1", "\xA1\xE8", "\xE0\xA1\xE8\xA2", "\xFF"};
  // Names alike over their first twenty bytes and more.
  for (const char* tail : {"\xCA\xD5\xBF\xE9\xD2 500", "\xCA\xD5\xBF\xE9\xD2 250",
                           "\xCA\xD5\xE1\xB4\xA7 500", "\xE0\xA1\xC5\xD7\xCD"})
    texts.push_back(thai_kind + "\xB5\xC3\xD2\xAA\xE9\xD2\xA7 " + tail);
  const std::vector<std::string> statements = {
      "select g, count(*) as c, sum(q) as s, sum(m) as sm from l group by g",
      "select g, n, count(g) as c, sum(m) as s, sum(q) as sq from l group by g, n order by 4 desc",
      "select g, n, count(*) as c from l group by g, n order by g, n",
      "select n, g, min(i) as lo, max(i) as hi, avg(q) as a from l group by n, g order by n desc",
      "select i, count(distinct g) as d, sum(w) as sw from l group by i",
      "select w, sum(q) as s from l where w = 1 group by w",
      "select g, sum(q) as s from l where q > 0 and i < 5 group by g order by s, g",
      "select g, sum(q) as s from l where g = 'ab' group by g",
      "select g, sum(q) as s from l where g like '%a%' group by g having count(*) > 2",
      "select g, max(n) as mx, min(n) as mn from l group by g order by mx, g",
      "select i, g, count(*) as c from l group by i, g order by c desc, i, g",
      "select g, count(*) as c from l where lid > 100000 group by g",
  };
  for (int rows : {0, 7, 600}) {
    SCOPED_TRACE(rows);
    FillLines(random, texts, rows);
    for (const std::string& sql : statements) {
      SCOPED_TRACE(sql);
      TSDBAOGroupBy::SetGroupJoinedRows(true);
      const int64_t before = TSDBAOGroupBy::JoinedRowGroupings();
      const std::string now = Outcome([&] { return Run(sql); });
      processor_.reset();
      // The rows were grouped in memory (the statement with a DISTINCT aggregate keeps the
      // sort index).
      if (sql.find("distinct") == std::string::npos)
        EXPECT_EQ(TSDBAOGroupBy::JoinedRowGroupings(), before + 1);
      TSDBAOGroupBy::SetGroupJoinedRows(false);
      const std::string indexed = Outcome([&] { return Run(sql); });
      processor_.reset();
      EXPECT_EQ(now, indexed);
    }
  }
}

// A statement kept and run again with new parameters groups each run's own rows.
TEST_F(GroupTableRowsTest, RunAgainWithNewParameters) {
  GroupingOn restore;
  std::mt19937 random(6502);
  FillLines(random, {"a", "b", "B", "\xE0\xA1", "\xA1\xE8"}, 300);
  const std::string sql = "select g, count(*) as c, sum(m) as s from l where i >= :lo group by g";
  for (int lo : {-10, 3, 11, -4}) {
    SCOPED_TRACE(lo);
    auto params = [&](TSDBSQLParams& p) { IntParam(p, "lo", lo); };
    TSDBAOGroupBy::SetGroupJoinedRows(true);
    const std::string now = Outcome([&] { return Run(sql, params); });
    TSDBAOGroupBy::SetGroupJoinedRows(false);
    const std::string indexed = Outcome([&] { return Run(sql, params); });
    EXPECT_EQ(now, indexed);
  }
}

}  // namespace
}  // namespace sdb::sql_test
