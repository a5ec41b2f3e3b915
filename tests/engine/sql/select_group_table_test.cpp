// Labels: sqlselect
// A GROUP BY over one table reads the table's rows into memory (in one pass of its cursor
// where the table offers one) and puts them in the group fields' order there, instead of
// walking the table through a sort index over the group fields; group values without byte
// keys (Thai texts) are ordered by comparing one row of each set of rows whose group bytes
// are alike.  Every statement runs twice on the same random rows, as it runs now and through
// the sort index as before (TSDBAOGroupBy::SetGroupTableRows(false)): the same rows in the
// same order, or the same error.  Rows include NULLs, texts alike over their first bytes,
// Thai names with tone marks, ties in case, sums of FLOAT values whose order of addition
// shows in their last bits; on a MEMORY table and on a table of a disk file.  Where every
// aggregate is added up from bytes only the groups are kept as the rows are read: the same
// again as with every row kept.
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

struct AsReadOn {
  ~AsReadOn() { TSDBAOGroupBy::SetGroupTableAsRead(true); }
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

  // Each statement with only its groups kept as the rows are read and with every row kept
  // in memory: the same rows or the same error.  Returns how many runs kept only groups.
  int64_t ExpectSameAsRowsKept(const std::vector<std::string>& statements) {
    int64_t as_read = 0;
    for (const std::string& sql : statements) {
      SCOPED_TRACE(sql);
      AsReadOn restore;
      const int64_t before = TSDBAOGroupBy::GroupingsAsRead();
      const std::string now = Outcome([&] { return Run(sql); });
      processor_.reset();
      as_read += TSDBAOGroupBy::GroupingsAsRead() - before;
      TSDBAOGroupBy::SetGroupTableAsRead(false);
      const int64_t plain = TSDBAOGroupBy::GroupingsAsRead();
      const std::string kept = Outcome([&] { return Run(sql); });
      processor_.reset();
      EXPECT_EQ(TSDBAOGroupBy::GroupingsAsRead(), plain);
      EXPECT_EQ(now, kept);
    }
    return as_read;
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
    if (count >= 40) {
      EXPECT_GT(TSDBAOGroupBy::HashedGroupings(), hashed);
    }
  }
}

TEST_F(GroupTableTest, GroupsKeptAsReadAsFromEveryRowKept) {
  InstallLocalEngines();
  platform::ScratchFolder folder;
  const std::string path = folder / "data.sdb";
  testing::CreateDiskDatabase(path, 4);
  TSDBDatabase& db = UseDiskDatabase(path);
  // Thousands of groups (the sets' table grows while rows come), groups of NULLs, a HAVING, a
  // condition, texts alike up to their end with other bytes after it.
  std::mt19937 random(6704);
  {
    TSDBTable table(&window_);
    CreateTableOf(table, "club", "g",
                  {{"K", AT::kString, 10}, {"N", AT::kInteger}, {"V", AT::kFloat}}, {}, {});
  }
  TSDBTable table(&window_);
  table.SetDatabaseName("club");
  table.SetTableName("g");
  table.Open();
  db.StartTransaction();
  for (int i = 0; i < 4000; ++i)
    table.AppendRecord(
        {random() % 50 == 0 ? TSDBValue() : TSDBValue("k" + std::to_string(random() % 1500)),
         random() % 7 == 0 ? TSDBValue() : TSDBValue(static_cast<int>(random() % 4)),
         static_cast<double>(random() % 100000) / 100 * 1.1});
  // A long value made short: the bytes after its end stay behind in the record.
  for (table.First(); !table.Eof(); table.Next()) {
    if (random() % 9 != 0) continue;
    table.Edit();
    table.FieldByName("K").SetAsString("k12345678");
    table.Post();
    table.Edit();
    table.FieldByName("K").SetAsString("k" + std::to_string(random() % 3));
    table.Post();
  }
  db.Commit(true);
  table.Close();
  EXPECT_EQ(ExpectSameAsRowsKept(
                {"select k, n, sum(v) as s, count(*) as c, avg(n) as a from g group by k, n",
                 "select n, sum(v) as s, count(k) as c from g group by n having sum(v) > 1000",
                 "select k, count(*) as c from g where n = 2 group by k order by 2 desc"}),
            3);
}

TEST_F(GroupTableTest, GroupsThatCompareEqualOrRaiseAreGroupedFromEveryRowKept) {
  InstallLocalEngines();
  platform::ScratchFolder folder;
  const std::string path = folder / "data.sdb";
  testing::CreateDiskDatabase(path, 4);
  UseDiskDatabase(path);
  {
    TSDBTable table(&window_);
    CreateTableOf(table, "club", "z",
                  {{"K", AT::kFloat}, {"V", AT::kFloat}, {"G", AT::kInteger}, {"B", AT::kFloat}},
                  {}, {});
  }
  TSDBTable table(&window_);
  table.SetDatabaseName("club");
  table.SetTableName("z");
  table.Open();
  // 0 and -0 are one group of other bytes: its totals add the rows interleaved, as read.  A
  // FLOAT sum that overflows raises its error where it always did.
  for (int i = 0; i < 60; ++i)
    table.AppendRecord({i % 3 == 0 ? -0.0 : 0.0, 0.1 * (i * 7 % 13) + 1e-9 * i, i % 2,
                        i % 2 == 0 ? 1.5e308 : 1.0});
  table.Close();
  const std::string overflow = "select g, sum(b) as s from z group by g";
  EXPECT_EQ(ExpectSameAsRowsKept({"select k, sum(v) as s, count(*) as c from z group by k",
                                  overflow, "select g, sum(v) as s from z group by g"}),
            1);
  EXPECT_EQ(Outcome([&] { return Run(overflow); }).rfind("error", 0), 0u);
  processor_.reset();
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
  // Eight of them have only aggregates added up from bytes (COUNT, SUM, AVG).
  EXPECT_EQ(ExpectSameAsRowsKept(statements_), 8);
}

}  // namespace
}  // namespace sdb::sql_test
