// Labels: sqljoin
// Set operations run through SELECT over MEMORY tables: unordered types left out of the paired
// columns, the club's product numbers, and that the operator reads its inputs only when opened.
// The fixture checks after each test that no working table is left in TEMP.  The merges' edge
// cases, precedence, where ORDER BY lands, column pairing and the errors are cases of
// cases/ao_union.cases.
#include "engine/sql/ao/ao_union.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ao/ao_table.h"
#include "engine/sql/ao/ao_table_expr.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

class SetOperationTest : public SqlFixture {
 protected:
  // One-column tables X, Y and Z (V INTEGER) with the given values.
  void Values(const std::vector<TSDBValue>& x, const std::vector<TSDBValue>& y,
              const std::vector<TSDBValue>& z = {}) {
    const std::vector<std::pair<const char*, const std::vector<TSDBValue>*>> tables = {
        {"x", &x}, {"y", &y}, {"z", &z}};
    for (const auto& [name, values] : tables) {
      DropIfThere(name);
      CreateTable(name, {{"V", AT::kInteger}});
      for (const TSDBValue& v : *values) Fill(name, {{v}});
    }
  }
};

TEST_F(SetOperationTest, BlobColumnsStayOnlyInADistinctUnion) {
  CreateTable("bx", {{"V", AT::kInteger}, {"B", AT::kBlob}, {"G", AT::kGuid}});
  Fill("bx", {{1, TSDBValue(), TSDBValue()}});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"select v, b from bx union select v, b from bx", "V B"},
      {"select v, b, g from bx union all select v, b, g from bx", "V"},
      {"select b, v from bx intersect select b, v from bx", "V"},
      {"select v, g from bx except select v, g from bx", "V"},
  };
  for (const auto& [sql, columns] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Joined(Run(sql).columns), columns);
  }
}

TEST_F(SetOperationTest, TheOperatorReadsItsInputsWhenOpened) {
  Values({1, 2}, {2, 3});
  auto input = [&](const char* name) {
    auto table = std::make_unique<TSDBAOTable>(name, "", "MEMORY", "", "", false, true, "",
                                               &window_);
    return std::make_unique<TSDBAOTableExpr>(std::move(table));
  };
  TSDBAOUnion op(input("x"), input("y"), TSDBSetOperation::kExcept, false, true, nullptr);
  // Made, the inputs are still unread: a statement locks its tables between the two steps.
  EXPECT_FALSE(op.Left()->Materialized());
  EXPECT_FALSE(op.Right()->Materialized());
  EXPECT_EQ(TempTables(), "");
  op.Open(true, TSDBOuterReferences{});
  EXPECT_EQ(op.Count(), 1);
  TSDBFields empty;
  const testing::Raised raised = RaisedBy([&] {
    TSDBAOUnion bad(input("x"), input("y"), TSDBSetOperation::kUnion, true, true, &empty);
  });
  EXPECT_EQ(raised.code, ErrNumber(Err::kCorrespondingListEmpty));
}

TEST_F(SetOperationTest, TheClubsProductNumbersOfSalesAndOrders) {
  CreateInvoiceLines();
  Fill("invoice1", {Line("SA001000001", "C1", "P3", "Pad", 2, 10, "05/01/2567", 1),
                    Line("SA001000001", "C1", "P1", "Pen", 1, 25, "05/01/2567", 1),
                    Line("SA001000002", "C2", "P3", "Pad", 5, 10, "17/02/2567", 1)});
  CreateTable("order1", {{"ORD_NO", AT::kString, 11}, {"PRO_NO", AT::kString, 15}});
  Fill("order1", {{"OR1", "P2"}, {"OR1", "P1"}, {"OR2", "P0"}});
  const Rows r = Run(
      "select distinct(pro_no) from invoice1 union select distinct(pro_no) from order1 "
      "order by pro_no");
  EXPECT_EQ(Joined(r.columns), "PRO_NO");
  EXPECT_EQ(Joined(r.rows), "P0 P1 P2 P3");
}

}  // namespace
}  // namespace sdb::sql_test
