// Labels: sqlselect
// A GROUP BY over one table reads the table's rows into memory (in one pass of its cursor
// where the table offers one) and puts them in the group fields' order there, instead of
// walking the table through a sort index over the group fields; group values without byte
// keys (Thai texts) are ordered by comparing one row of each set of rows whose group bytes
// are alike.  Every statement runs twice on the same random rows, as it runs now and through
// the sort index as before (TSDBAOGroupBy::SetGroupTableRows(false)): the same rows in the
// same order, or the same error.  Rows include NULLs, texts alike over their first bytes,
// Thai names with tone marks, ties in case, sums of FLOAT values whose order of addition
// shows in their last bits; on a MEMORY table and on a table of a disk file.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/access/local_engines.h"
#include "engine/sql/ao/ao_group_by.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::sql_test {
namespace {

struct TableRowsOn {
  ~TableRowsOn() { TSDBAOGroupBy::SetGroupTableRows(true); }
};

class GroupTableTest : public SqlFixture {
 protected:
  // Sale lines `l` of `database` (indexes on AUTO and PRO_NO), with deleted rows between.
  void FillLines(const std::string& database, std::mt19937& random, int count) {
    const std::vector<std::string> names = {
        "\xB4\xD4\xB9\xCA\xCD", "\xB4\xD4\xB9\xCA\xCD\xA4\xD3",  // a name and a longer one
        "\xE0\xA1\xE8\xD2", "\xA1\xE8\xD2", "\xE1\xA1\xE9\xC7",  // leading vowels, tone marks
        "\xBB\xD2\xA1\xA1\xD2\xC5\xD9\xA1\xC5\xE8\xD7\xB9\xCA\xD5\xB9\xE9\xD3\xE0\xA7\xD4\xB9 1",
        "\xBB\xD2\xA1\xA1\xD2\xC5\xD9\xA1\xC5\xE8\xD7\xB9\xCA\xD5\xB9\xE9\xD3\xE0\xA7\xD4\xB9 2",
        "Pen", "pen", "PEN ", "Ink"};
    {
      TSDBTable table(&window_);
      CreateTableOf(table, database, "l",
                    {{"AUTO", AT::kAutoInc},
                     {"PRO_NO", AT::kString, 15},
                     {"PRO_NAME", AT::kString, 50},
                     {"PRO_QTY", AT::kFloat},
                     {"TOTAL", AT::kFloat},
                     {"STK_POST", AT::kFloat},
                     {"N", AT::kInteger}},
                    {"AUTO"}, {"PRO_NO"});
    }
    TSDBTable table(&window_);
    table.SetDatabaseName(database);
    table.SetTableName("l");
    table.Open();
    auto maybe = [&](TSDBValue value) { return random() % 13 == 0 ? TSDBValue() : value; };
    for (int i = 0; i < count; ++i)
      table.AppendRecord({TSDBValue(), maybe("P" + std::to_string(random() % 23)),
                          maybe(names[random() % names.size()]),
                          maybe(static_cast<double>(random() % 2000) / 10 - 50),
                          maybe(static_cast<double>(random() % 100000) / 100 * 1.1),
                          static_cast<double>(random() % 3), maybe(static_cast<int>(random() % 9))});
    // Some rows go: their room is used again by rows added later.
    for (table.First(); !table.Eof();) {
      if (random() % 5 == 0)
        table.Delete();
      else
        table.Next();
    }
    for (int i = 0; i < count / 4; ++i)
      table.AppendRecord({TSDBValue(), "P" + std::to_string(random() % 23),
                          names[random() % names.size()],
                          static_cast<double>(random() % 2000) / 10, 0.1 * (random() % 77),
                          1.0, TSDBValue()});
    table.Close();
  }

  // Each statement with the rows grouped in memory and through the sort index: the same.
  void ExpectSameAsIndexed(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) {
      SCOPED_TRACE(sql);
      TableRowsOn restore;
      const int64_t before = TSDBAOGroupBy::TableRowGroupings();
      const std::string now = Outcome([&] { return Run(sql); });
      processor_.reset();
      EXPECT_GT(TSDBAOGroupBy::TableRowGroupings(), before);
      TSDBAOGroupBy::SetGroupTableRows(false);
      const int64_t plain = TSDBAOGroupBy::TableRowGroupings();
      const std::string indexed = Outcome([&] { return Run(sql); });
      processor_.reset();
      EXPECT_EQ(TSDBAOGroupBy::TableRowGroupings(), plain);
      EXPECT_EQ(now, indexed);
      EXPECT_NE(now.rfind("error", 0), 0u) << now;
    }
  }

  const std::vector<std::string> statements_ = {
      // The best sellers in each of its orders, and the product list's stock sums.
      "select pro_no, pro_name, count(pro_no) as c_pro_no, sum(total) as s_price, "
      "sum(pro_qty) as s_qty from l group by pro_no, pro_name order by 5 DESC",
      "select pro_no, pro_name, count(pro_no) as c_pro_no, sum(total) as s_price, "
      "sum(pro_qty) as s_qty from l group by pro_no, pro_name order by 4 DESC",
      "select pro_no, pro_name, count(pro_no) as c_pro_no, sum(total) as s_price, "
      "sum(pro_qty) as s_qty from l group by pro_no, pro_name order by 1",
      "select pro_no, pro_name, count(pro_no) as c_pro_no, sum(total) as s_price, "
      "sum(pro_qty) as s_qty from l group by pro_no, pro_name order by 2",
      " select Pro_No , sum(Pro_Qty) as s_qty from l where stk_post = 1.00 group by pro_no ",
      // The name first, alone, with a code range an index serves, and with HAVING.
      "select pro_name, pro_no, sum(total) as s, avg(pro_qty) as a from l group by pro_name, "
      "pro_no",
      "select pro_name, count(*) as n, min(total) as lo, max(pro_qty) as hi from l group by "
      "pro_name",
      "select pro_no, pro_name, sum(total) as s from l where pro_no between 'P1' and 'P3' "
      "group by pro_no, pro_name",
      "select pro_name, sum(pro_qty) as q from l where n > 3 group by pro_name having "
      "count(*) > 2 order by pro_name desc",
      "select n, count distinct (pro_name) as dn, sum(total) as s from l group by n",
  };
};

TEST_F(GroupTableTest, MemoryTableRowsGroupedAsThroughTheSortIndex) {
  std::mt19937 random(6702);
  for (const int count : {0, 1, 40, 700}) {
    SCOPED_TRACE(count);
    DropIfThere("l");
    FillLines("MEMORY", random, count);
    const int64_t hashed = TSDBAOGroupBy::HashedGroupings();
    ExpectSameAsIndexed(statements_);
    // Thai names have no byte keys: their groups are found by their bytes.
    if (count >= 40) EXPECT_GT(TSDBAOGroupBy::HashedGroupings(), hashed);
  }
}

TEST_F(GroupTableTest, DiskTableRowsGroupedAsThroughTheSortIndex) {
  InstallLocalEngines();
  platform::ScratchFolder folder;
  const std::string path = folder / "data.sdb";
  testing::CreateDiskDatabase(path, 4);
  UseDiskDatabase(path);
  std::mt19937 random(6703);
  FillLines("club", random, 1000);
  ExpectSameAsIndexed(statements_);
}

}  // namespace
}  // namespace sdb::sql_test
