// Labels: sqlselect
#include <gtest/gtest.h>

#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

// Runs the basic forms of SELECT against one two-row table and compares column names and rows as
// exact text.
class SelectSmokeTest : public SqlFixture {};

TEST_F(SelectSmokeTest, OneTable) {
  CreateProducts();
  Fill("product", {{"P1", "Pen", "A", 10.0, 5.0, "1"}, {"P2", "Ink", "B", 20.0, 1.0, "0"}});
  Rows r = Run("select * from product");
  EXPECT_EQ(Joined(r.columns), "PRO_NO PRO_NAME PRO_GROUP PRO_SPRICE PRO_TOTAL CUT_STOCK");
  EXPECT_EQ(Joined(r.rows), "P1|Pen|A|10|5|1 P2|Ink|B|20|1|0");
  EXPECT_EQ(Text("select pro_name, pro_no from product where pro_sprice > 15"), "Ink|P2");
  // The 2 names the second selected column, d: prices 10 and 20 double to 20 and 40, so descending
  // order puts P2 first.
  EXPECT_EQ(Text("select pro_no, pro_sprice * 2 as d from product order by 2 desc"), "P2|40 P1|20");
  EXPECT_EQ(Text("select pro_group, count(*), sum(pro_sprice) from product group by pro_group"),
            "A|1|10 B|1|20");
}

}  // namespace
}  // namespace sdb::sql_test
