// Labels: sqljoin
// The club program's statements over several tables, run over a small club-shaped fixture in
// MEMORY: the sale lines with their headers (the header's columns first, the line's columns
// that repeat a header name shown with "_1"), the documents with their salespeople by a left
// outer join, the stock card's UNION of two left outer joins, and the product numbers of sales
// and orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

// Fixture for the three tests below. Sales and purchases share the same two column lists, so one
// header builder and one line builder fill four tables. Dates are text as dd/mm/yyyy in the
// Buddhist era, which is why the statements rebuild them with substring before comparing them.
class ClubStatementsTest : public SqlFixture {
 protected:
  void SetUp() override {
    // The base fixture has to be set up first, since the tables made below rely on it.
    SqlFixture::SetUp();
    // Document headers (sales in invoice, purchases in order0) and their lines.
    const std::vector<Column> header = {
        {"INV_NO", AT::kString, 11},  {"INV_DATE", AT::kString, 10}, {"DUE_DATE", AT::kString, 10},
        {"CUST_NO", AT::kString, 5},  {"CUST_NAME", AT::kString, 80}, {"CUST_DISC", AT::kFloat},
        {"SALE_NO", AT::kString, 5},  {"SALE_NAME", AT::kString, 80}, {"TOTAL", AT::kFloat},
        {"EARN", AT::kFloat},         {"WARN_DATE", AT::kString, 10}, {"DISCOUNT", AT::kFloat},
        {"FG_BILL", AT::kSmallInt},   {"P_BILL", AT::kString, 11},    {"TAX_RATE", AT::kFloat},
        {"TAX", AT::kFloat},          {"SUM_TOTAL", AT::kFloat},      {"FG_OK", AT::kString, 1}};
    const std::vector<Column> lines = {
        {"AUTO", AT::kAutoInc},        {"INV_NO", AT::kString, 11},   {"CUST_NO", AT::kString, 5},
        {"PRO_NO", AT::kString, 15},   {"PRO_NAME", AT::kString, 50}, {"PRO_GROUP", AT::kString, 5},
        {"PRO_QTY", AT::kFloat},       {"PRO_UNIT", AT::kString, 10}, {"PRICE", AT::kFloat},
        {"TOTAL", AT::kFloat},         {"EARN", AT::kFloat},          {"WARN_DATE", AT::kString, 10},
        {"DISCOUNT", AT::kFloat},      {"FG_BILL", AT::kSmallInt},    {"P_BILL", AT::kString, 11},
        {"TAX_RATE", AT::kFloat},      {"TAX", AT::kFloat}};
    // One header per document number, so INV_NO can be the key here.
    CreateTable("invoice", header, {"INV_NO"});
    CreateTable("order0", header, {"INV_NO"});
    // A document may have several lines, as SA001000001 does, so INV_NO repeats in this table and
    // the key is AUTO instead.
    CreateTable("invoice1", lines, {"AUTO"}, {"INV_NO"});
    CreateTable("order1", lines, {"AUTO"}, {"INV_NO"});
    CreateTable("sale", {{"SALE_NO", AT::kString, 5},
                         {"SALE_NAME", AT::kString, 80},
                         {"SALE_COM", AT::kFloat}},
                {"SALE_NO"});
    // There is no S9 here although an invoice below names it; the outer join test depends on that
    // gap.
    Fill("sale", {{"S1", "สมชาย", 3.0}, {"S2", "สมศรี", 5.0}});
    // Each header total equals the sum of its lines: 2 * 10 + 1 * 80 = 100 for the first. The
    // third date lies in February, just outside the ranges that select January.
    Fill("invoice", {Header("SA001000001", "05/01/2567", "C1", "S1", 100),
                     Header("SA001000002", "17/01/2567", "C2", "S9", 50),
                     Header("SA001000003", "02/02/2567", "C1", "S2", 70)});
    // AUTO follows the order of these rows, and the first test expects 3 for the line of
    // SA001000002, so inserting a line earlier changes its result.
    Fill("invoice1", {Line("SA001000001", "C1", "P1", "1", 2, 10),
                      Line("SA001000001", "C1", "P2", "2", 1, 80),
                      Line("SA001000002", "C2", "P1", "1", 5, 10),
                      Line("SA001000003", "C1", "P1", "1", 7, 10)});
    Fill("order0", {Header("PU003000001", "28/12/2566", "V1", "", 200),
                    Header("PU003000002", "10/01/2567", "V1", "", 90)});
    Fill("order1", {Line("PU003000001", "V1", "P1", "1", 20, 10),
                    Line("PU003000002", "V1", "P3", "1", 9, 10)});
  }

  // The values must stay in the order of the header column list, 18 in all. The one date serves as
  // both INV_DATE and DUE_DATE.
  static TSDBValues Header(const char* no, const char* date, const char* cust, const char* sale,
                           double total) {
    // The std::string is needed because two character pointers cannot be added.
    return {no,  date, date, cust, "ลูกค้า " + std::string(cust), 0.0, sale, "", total, 1.0,
            "",  0.0,  0,    "",   7.0,   total * 0.07, total, "1"};
  }
  static TSDBValues Line(const char* no, const char* cust, const char* pro, const char* group,
                         double qty, double price) {
    // The null in first place leaves AUTO to the engine. Total and tax are worked out from
    // quantity and price: 2 at 10 gives 20 and a tax of 1.4.
    return {TSDBValue(), no, cust, pro,  "สินค้า " + std::string(pro), group, qty, "ชิ้น",
            price,       qty * price, 0.5, "",   0.0, 1, "", 7.0, qty * price * 0.07};
  }
};

TEST_F(ClubStatementsTest, LinesWithTheirHeadersForAMonth) {
  // The substrings turn 05/01/2567 into 25670105, so comparing text compares dates. P2 drops out
  // by its group and SA001000003 by its date, 25670202.
  const Rows r = Run(
      "select invoice.inv_date, invoice1.* from invoice, invoice1 "
      "where invoice.inv_no = invoice1.inv_no and pro_group = \"1\" "
      "and substring(inv_date from 7 for 4)+ substring(inv_date from 4 for 2)+ "
      "substring(inv_date from 1 for 2) between :mBegin and :mEnd",
      [](TSDBSQLParams& p) {
        Param(p, "mBegin", "25670101");
        Param(p, "mEnd", "25670131");
      });
  // A line column gets "_1" when the header table has the same name, even though INV_DATE is the
  // only header column selected.
  EXPECT_EQ(Joined(r.columns),
            "INV_DATE AUTO INV_NO_1 CUST_NO_1 PRO_NO PRO_NAME PRO_GROUP PRO_QTY PRO_UNIT PRICE "
            "TOTAL_1 EARN_1 WARN_DATE_1 DISCOUNT_1 FG_BILL_1 P_BILL_1 TAX_RATE_1 TAX_1");
  std::vector<std::string> rows;
  // Cutting at the product name keeps the date, AUTO, document, customer and product number.
  for (const std::string& row : r.rows) rows.push_back(row.substr(0, row.find("|สินค้า")));
  // The statement has no order by, so the rows are sorted before comparing.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(Joined(rows), "05/01/2567|1|SA001000001|C1|P1 17/01/2567|3|SA001000002|C2|P1");
}

TEST_F(ClubStatementsTest, DocumentsWithTheirSalespeople) {
  // The range covers the whole year 2567, so all three invoices qualify and order by fixes their
  // sequence.
  const Rows r = Run(
      "select * from  invoice left outer join sale on invoice.sale_no = sale.sale_no "
      " Where substring(inv_date from 7 for 4)+ "
      " substring(inv_date from 4 for 2)+substring(inv_date from 1 for 2)  "
      " between :mBegin and :mEnd order by inv_No ",
      [](TSDBSQLParams& p) {
        Param(p, "mBegin", "25670101");
        Param(p, "mEnd", "25671231");
      });
  // 18 header columns plus 3 of sale. This must be an ASSERT, as the next check steps back three
  // columns from the end.
  ASSERT_EQ(r.columns.size(), 21u);
  EXPECT_EQ(Joined({r.columns.end() - 3, r.columns.end()}), "SALE_NO_1 SALE_NAME_1 SALE_COM");
  // The document whose salesperson is not in the table keeps its row, the salesperson empty.
  std::vector<std::string> tails;
  for (const std::string& row : r.rows) {
    const std::string no = row.substr(0, row.find('|'));
    // Three nested searches from the right find the separator before the third field from the end,
    // so the tail is the three columns of sale.
    tails.push_back(no + "|" + row.substr(row.rfind('|', row.rfind('|', row.rfind('|') - 1) - 1) + 1));
  }
  // S9 finds no match, so its three sale columns are null, shown as "~".
  EXPECT_EQ(Joined(tails),
            "SA001000001|S1|สมชาย|3 SA001000002|~|~|~ SA001000003|S2|สมศรี|5");
}

TEST_F(ClubStatementsTest, TheStockCardsMovementsBroughtForward) {
  // Both halves of the UNION share this select list, so their columns agree in number and order.
  const std::string half =
      " select Auto,Inv_no,Inv_Date,Due_Date,Cust_no,Cust_Name,Sum_Total,Fg_Ok, "
      " substring(Due_Date from 7 for 4)+substring(Due_Date from 4 for 2) "
      " + substring(Due_Date from 1 for 2) as FDue_Date ";
  // Each half filters on pro_no, a line column, so a header without lines would not appear despite
  // the outer join. The parameter names differ between the halves, so all four need a value.
  const std::string sql =
      half +
      " ,Pro_No, Pro_Name, Pro_Qty, Pro_Unit, Price from order0 left outer Join order1 on "
      "order0.Inv_No = order1.Inv_No "
      " where pro_no = :ppro_no1  and (substring(Inv_date from 7 for 4)"
      " +substring(Inv_date from 4 for 2)+substring(Inv_date from 1 for 2) < :mBegin1 ) "
      "order by Pro_No  Union " +
      half +
      " ,Pro_No, Pro_Name, Pro_Qty, Pro_Unit, Price from Invoice Left Outer Join Invoice1 on "
      "Invoice.Inv_No = Invoice1.Inv_No "
      " where pro_no = :ppro_no  and (substring(Inv_date from 7 for 4)"
      " +substring(Inv_date from 4 for 2)+substring(Inv_date from 1 for 2) < :mBegin ) "
      "order by Pro_No ";
  const Rows r = Run(sql, [](TSDBSQLParams& p) {
    // The bound is exclusive. PU003000001 (25661228) and the two January sales fall before it,
    // while SA001000003 (25670202) does not; PU003000002 is early enough but holds P3.
    Param(p, "mBegin", "25670201");
    Param(p, "mBegin1", "25670201");
    Param(p, "ppro_no", "P1");
    Param(p, "ppro_no1", "P1");
  });
  // The alias keeps its written case, while plain columns take the table's spelling.
  EXPECT_EQ(Joined(r.columns),
            "AUTO INV_NO INV_DATE DUE_DATE CUST_NO CUST_NAME SUM_TOTAL FG_OK FDue_Date PRO_NO "
            "PRO_NAME PRO_QTY PRO_UNIT PRICE");
  std::vector<std::string> rows;
  for (const std::string& row : r.rows) {
    const size_t second = row.find('|', row.find('|') + 1);
    // Takes the second field, the document number. In "1|PU003000001|28/12/2566" the separators
    // are at 1 and 13, so 11 characters are taken from position 2.
    rows.push_back(row.substr(row.find('|') + 1, second - row.find('|') - 1));
  }
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(Joined(rows), "PU003000001 SA001000001 SA001000002");
}

}  // namespace
}  // namespace sdb::sql_test
