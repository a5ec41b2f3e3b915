// Labels: sqlselect
// GROUP BY whose select list has only group columns (no aggregate), or HAVING and ORDER BY
// over them, and SELECT DISTINCT beside it: the rows a table's grouping keeps in memory are
// written straight into the result's records.  Each statement runs on random rows as it runs
// now and through the plain plan (the table walked through a sort index over the group
// fields, every value set through the result's dataset): the same rows in the same order.
// A grouping's rows are distinct, whatever the plan.  Rows include NULLs, texts alike over
// their first bytes, Thai names, CHAR, STRING, integer and FLOAT columns; on a MEMORY table
// and on a table of a disk file.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/access/local_engines.h"
#include "engine/sql/ao/ao_group_by.h"
#include "sql_test_util.h"
#include "tests/engine/access/disk_database_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb::sql_test {
namespace {

struct FastPathsOn {
  ~FastPathsOn() {
    TSDBAOGroupBy::SetGroupTableRows(true);
    TSDBAO::SetPostRowsDirectly(true);
  }
};

struct Shape {
  std::string sql;
  bool grouped;  // a grouping: no two rows alike
};

class GroupColumnsTest : public SqlFixture {
 protected:
  // Table `h` of `database`: a few hundred rows of few distinct values each.
  void FillH(const std::string& database, std::mt19937& random, int count) {
    const std::vector<std::string> names = {"A",
                                            "B",
                                            "Bb",
                                            "b",
                                            "Customer 1",
                                            "Customer 10",
                                            "Customer 1 ",
                                            "\xB4\xD4\xB9\xCA\xCD",
                                            "\xE0\xA1\xE8\xD2",
                                            "\xA1\xE8\xD2"};
    const std::vector<std::string> dates = {"23/03/2567", "01/04/2567", "23/03/2566", "02/01/2568"};
    {
      TSDBTable table(&window_);
      CreateTableOf(table, database, "h",
                    {{"CUST_NAME", AT::kString, 30},
                     {"INV_DATE", AT::kString, 10},
                     {"FG", AT::kInteger},
                     {"CODE", AT::kChar, 3},
                     {"AMT", AT::kFloat}},
                    {}, {});
    }
    TSDBTable table(&window_);
    table.SetDatabaseName(database);
    table.SetTableName("h");
    table.Open();
    auto maybe = [&](TSDBValue value) { return random() % 11 == 0 ? TSDBValue() : value; };
    for (int i = 0; i < count; ++i)
      table.AppendRecord(
          {maybe(names[random() % names.size()]), maybe(dates[random() % dates.size()]),
           maybe(static_cast<int>(random() % 4)), maybe("C" + std::to_string(random() % 3)),
           maybe(static_cast<double>(random() % 5) / 4 - 0.5)});
    table.Close();
  }

  void ExpectSameAsPlain(const std::vector<Shape>& shapes) {
    const int64_t in_memory = TSDBAOGroupBy::TableRowGroupings();
    const int64_t as_bytes = TSDBAOGroupBy::FieldsWrittenAsBytes();
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(shape.sql);
      FastPathsOn restore;
      const Rows now = Run(shape.sql);
      processor_.reset();
      TSDBAOGroupBy::SetGroupTableRows(false);
      TSDBAO::SetPostRowsDirectly(false);
      const Rows plain = Run(shape.sql);
      processor_.reset();
      EXPECT_EQ(Joined(now.rows, "\n"), Joined(plain.rows, "\n"));
      EXPECT_GT(now.rows.size(), 1u);
      if (shape.grouped) {
        const std::set<std::string> distinct(now.rows.begin(), now.rows.end());
        EXPECT_EQ(distinct.size(), now.rows.size());
      }
    }
    // The groupings kept their rows in memory and wrote their cells as bytes.
    EXPECT_GT(TSDBAOGroupBy::TableRowGroupings(), in_memory);
    EXPECT_GT(TSDBAOGroupBy::FieldsWrittenAsBytes(), as_bytes);
  }

  const std::vector<Shape> shapes_ = {
      {"select cust_name, inv_date, fg from h group by cust_name, inv_date, fg", true},
      {"select cust_name from h group by cust_name", true},
      {"select fg from h group by fg", true},
      {"select code from h group by code", true},
      {"select amt from h group by amt", true},
      {"select code, amt, fg from h group by code, amt, fg", true},
      // Group columns in another order than selected.
      {"select fg, cust_name, inv_date from h group by inv_date, cust_name, fg", true},
      {"select inv_date, code from h group by code, inv_date", true},
      // ORDER BY, HAVING without an aggregate, a condition.
      {"select cust_name, inv_date from h group by cust_name, inv_date order by inv_date desc, "
       "cust_name",
       true},
      {"select cust_name, fg from h group by cust_name, fg order by 2 desc", true},
      {"select cust_name, fg from h group by cust_name, fg having fg > 1", true},
      {"select code, inv_date from h where fg <> 2 group by code, inv_date", true},
      // DISTINCT, and a grouping with an aggregate beside the plain ones.
      {"select distinct cust_name, inv_date, fg from h", true},
      {"select distinct code, amt from h order by amt", true},
      {"select distinct cust_name, fg from h group by cust_name, fg", true},
      {"select cust_name, inv_date, fg, count(*) as c from h group by cust_name, inv_date, fg",
       true},
      {"select cust_name, max(amt) as m from h group by cust_name", true},
      // TOP above the grouping, and a grouping of joined rows.
      {"select top 6 cust_name, fg from h group by cust_name, fg", true},
      {"select a.cust_name, b.inv_date from h a join h b on a.fg = b.fg group by a.cust_name, "
       "b.inv_date",
       true},
      // Not every group column selected: alike rows stay.
      {"select inv_date from h group by inv_date, fg", false},
  };
};

TEST_F(GroupColumnsTest, MemoryTableAsThePlainPlan) {
  std::mt19937 random(7401);
  FillH("MEMORY", random, 300);
  ExpectSameAsPlain(shapes_);
}

TEST_F(GroupColumnsTest, DiskTableAsThePlainPlan) {
  InstallLocalEngines();
  platform::ScratchFolder folder;
  const std::string path = folder / "data.sdb";
  testing::CreateDiskDatabase(path, 4);
  UseDiskDatabase(path);
  std::mt19937 random(7402);
  FillH("club", random, 300);
  ExpectSameAsPlain(shapes_);
}

}  // namespace
}  // namespace sdb::sql_test
