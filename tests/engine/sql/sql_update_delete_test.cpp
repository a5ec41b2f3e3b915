// Labels: sqldml
// UPDATE and DELETE over MEMORY tables: the grammars and their errors, rows affected, the
// qualifier rule, rows fixed before the first change (an update that moves rows within the
// index its WHERE uses changes each once), values evaluated on the row as read (a swap), WHERE
// with parameters and ORDER BY, both ways of deleting, and a failure part-way.  The grammars'
// errors with their places are cases of cases/sql_update_delete.cases.
#include "engine/sql/sql_update_delete.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

class ChangeRowsTest : public SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateFilledProducts();
  }
  int64_t Exec(const std::string& sql, const std::function<void(TSDBSQLParams&)>& params = {}) {
    TSDBSQLProcessor& processor = Processor(sql);
    if (params) params(processor.Params());
    EXPECT_EQ(processor.ExecuteAndOpen(), nullptr);
    return processor.RowsAffected();
  }
  std::string Products(const char* columns = "pro_no, pro_total") {
    return Text(std::string("select ") + columns + " from product order by pro_no");
  }
  // A table of integers A (indexed) and B, rows (i, 100 + i) for i in 1..n.
  void CreateNumbers(int n, bool unique_a) {
    if (unique_a)
      CreateTable("nums", {{"A", AT::kInteger}, {"B", AT::kInteger}}, {"A"});
    else
      CreateTable("nums", {{"A", AT::kInteger}, {"B", AT::kInteger}}, {}, {"A"});
    std::vector<TSDBValues> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({i, 100 + i});
    Fill("nums", rows);
  }
};

TEST_F(ChangeRowsTest, UpdateWithoutWhereChangesEveryRow) {
  EXPECT_EQ(Exec("update product set pro_total = pro_total + 1, cut_stock = '0'"), 4);
  EXPECT_EQ(Products("pro_no, pro_total, cut_stock"), "P1|101|0 P2|41|0 P3|1|0 P4|13|0");
}

TEST_F(ChangeRowsTest, TheTableNameQualifiesAColumnAnAliasDoesNot) {
  EXPECT_EQ(Exec("UPDATE product SET product.pro_total = 7 WHERE product.pro_no = 'P1'"), 1);
  EXPECT_EQ(Exec("update product p set pro_total = 8 where p.pro_no = 'P2'"), 1);
  EXPECT_EQ(Products(), "P1|7 P2|8 P3|0 P4|12");
}

TEST_F(ChangeRowsTest, AnUnknownColumnFailsBeforeAnyRowChanges) {
  // A column the table does not have is the table component's error, raised before any row
  // changes.
  EXPECT_EQ(MessageOf([&] { Exec("update product set colour = 1"); }),
            "Field 'colour' not found");
  EXPECT_EQ(Products(), "P1|100 P2|40 P3|0 P4|12");
}

TEST_F(ChangeRowsTest, RowsMovedWithinTheIndexAreChangedOnce) {
  // The WHERE runs over the index on A, and each change moves its row further along it.
  CreateNumbers(50, false);
  EXPECT_EQ(Exec("update nums set a = a + 10 where a >= 1"), 50);
  EXPECT_EQ(Text("select count(*), min(a), max(a), sum(a) from nums"), "50|11|60|1775");
  EXPECT_EQ(Exec("update nums set a = a - 10 where a > 30 order by a desc"), 30);
  EXPECT_EQ(Text("select count(*), min(a), max(a), sum(a) from nums"), "50|11|50|1475");
  Exec("drop table nums");
  // With a unique index rows change one at a time, so the order must keep the keys apart: up
  // from the top, down from the bottom.
  CreateNumbers(50, true);
  EXPECT_EQ(Exec("update nums set a = a + 10 where a >= 1 order by a desc"), 50);
  EXPECT_EQ(Text("select count(*), min(a), max(a), sum(a) from nums"), "50|11|60|1775");
  EXPECT_EQ(Exec("update nums set a = a - 10 where a > 10 order by a"), 50);
  EXPECT_EQ(Text("select count(*), min(a), max(a), sum(a) from nums"), "50|1|50|1275");
}

TEST_F(ChangeRowsTest, ValuesAreEvaluatedOnTheRowAsRead) {
  CreateNumbers(3, false);
  EXPECT_EQ(Exec("update nums set a = b, b = a"), 3);
  EXPECT_EQ(Text("select a, b from nums order by b"), "101|1 102|2 103|3");
  EXPECT_EQ(Exec("update nums set b = b * 2, a = b where a = 102"), 1);
  EXPECT_EQ(Text("select a, b from nums order by b"), "101|1 103|3 2|4");
}

TEST_F(ChangeRowsTest, WhereWithParametersAndOrderBy) {
  EXPECT_EQ(Exec("update product set pro_total = :t where pro_group = :g and pro_sprice > :p "
                 "order by pro_sprice desc",
                 [](TSDBSQLParams& p) {
                   IntParam(p, "t", 5);
                   Param(p, "g", "A");
                   IntParam(p, "p", 5);
                 }),
            2);
  EXPECT_EQ(Products(), "P1|5 P2|5 P3|0 P4|12");
  EXPECT_EQ(Exec("delete from product where pro_total = ? order by pro_no",
                 [](TSDBSQLParams& p) { IntParam(p, "", 5); }),
            2);
  EXPECT_EQ(Products(), "P3|0 P4|12");
}

TEST_F(ChangeRowsTest, DeleteGrammar) {
  // Rows that are copies (grouped) are no rows of the table.
  EXPECT_EQ(CodeOf([&] { Exec("delete from product group by pro_no, pro_name, pro_group, pro_sprice, pro_total, cut_stock"); }),
            ErrNumber(Err::kChangeSourceNotTable));
  EXPECT_EQ(Products(), "P1|100 P2|40 P3|0 P4|12");
  EXPECT_EQ(Exec("delete from product"), 4);
  EXPECT_EQ(Products(), "");
  EXPECT_EQ(Exec("delete from product"), 0);
}

TEST_F(ChangeRowsTest, BothWaysOfDeletingLeaveTheSameRows) {
  // Random tables and conditions: the rows left equal a reference, whichever way the rows were
  // deleted, and both ways are taken.
  std::mt19937 random(24);
  std::set<bool> ways;
  const std::vector<std::string> conditions = {"", " where a > 20", " where b < 120",
                                               " where a >= 5 and a <= 9", " where a = 17",
                                               " where b - a = 100 and a > 40"};
  for (int round = 0; round < 12; ++round) {
    CreateNumbers(60, round % 2 == 0);
    const std::string& where = conditions[random() % conditions.size()];
    SCOPED_TRACE(where);
    std::vector<int> expected;
    for (int a = 1; a <= 60; ++a) {
      const int b = 100 + a;
      bool hit = where.empty();
      if (where == " where a > 20") hit = a > 20;
      if (where == " where b < 120") hit = b < 120;
      if (where == " where a >= 5 and a <= 9") hit = a >= 5 && a <= 9;
      if (where == " where a = 17") hit = a == 17;
      if (where == " where b - a = 100 and a > 40") hit = a > 40;
      if (!hit) expected.push_back(a);
    }
    TSDBSQLProcessor& processor = Processor("delete from nums" + where);
    processor.ExecuteAndOpen();
    EXPECT_EQ(processor.RowsAffected(), 60 - static_cast<int64_t>(expected.size()));
    ways.insert(static_cast<TSDBSQLDelete*>(processor.Command(0))->DeletedThroughResult());
    std::vector<std::string> left;
    for (int a : expected) left.push_back(std::to_string(a));
    EXPECT_EQ(Text("select a from nums order by a"), Joined(left));
    Exec("drop table nums");
  }
  EXPECT_EQ(ways.size(), 2u) << "one way of deleting was never taken";
}

TEST_F(ChangeRowsTest, AFailingRowIsCancelledWholeAndLeavesNoKey) {
  CreateNumbers(5, true);
  // Downwards 5 becomes 6, then 3 cannot take 4: on MEMORY the row changed before stays
  // changed, the failing row keeps both its values, and the index holds no key of its change.
  EXPECT_NE(MessageOf([&] { Exec("update nums set b = 0, a = a + 1 where a <> 4 order by a desc"); })
                .find("Constraint unique"),
            std::string::npos);
  EXPECT_EQ(Text("select a, b from nums order by a"), "1|101 2|102 3|103 4|104 6|0");
  EXPECT_EQ(Text("select count(*) from nums where a = 4"), "1");
  EXPECT_EQ(Text("select b from nums where a = 3"), "103");
  EXPECT_EQ(Text("select count(*) from nums where b = 0"), "1");
}

}  // namespace
}  // namespace sdb::sql_test
