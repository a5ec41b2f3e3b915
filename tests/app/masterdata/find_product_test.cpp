// Labels: products
// The product list and the reorder report on a real data file: the six searches with typed
// wildcards, the stock on hand column from the grouped sums (read once), the printed list and
// the products the reorder report prints.
#include "app/masterdata/find_product.h"

#include <gtest/gtest.h>

#include <map>

#include "app/masterdata/export_product.h"
#include "app/masterdata/product_list_layouts.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"
#include "tests/app/masterdata/product_test_util.h"
#include "tests/app/reports/report_table_checks.h"

namespace sdb::app {
namespace {

using testing::TProductFolderTest;

// Windows made by a test print into sink_, where each print is one entry of Runs, so a test can
// count the prints and read their texts. GoogleTest builds a new fixture for every test, so no run
// is left over from another one.
class ProductListTest : public TProductFolderTest {
 protected:
  // Set before the test body makes a window. The service holds only a pointer, which stays good
  // through the body because sink_ lives in the fixture.
  void SetUp() override { fakes_.Services.ReportSink = &sink_; }
  // The codes of the rows found, in list order.
  static std::vector<std::string> CodesOf(TProductListModel& model) {
    std::vector<std::string> codes;
    TSDBQuery& rows = model.Rows();
    // Walks the model's own cursor and leaves it past the last row. First() rewinds it, so the
    // model can be asked again, but a caller that needs a current row must place it anew.
    for (rows.First(); !rows.Eof(); rows.Next())
      codes.push_back(rows.FieldByName("PRO_NO").AsString());
    return codes;
  }
  TRecordingReportSink sink_;
};

using Codes = std::vector<std::string>;

TEST_F(ProductListTest, TheSixSearchesTakeTheTextAsTypedWildcardsIncluded) {
  AddProduct("P01", "Pen", "", "0", "AB");
  AddProduct("P02", "Pencil", "", "0", "XAB");
  AddProduct("Q1", "Red Pen", "", "0", "C");
  AddProduct("P0", "Ink%", "", "0", "C");
  Tfind_product_code window(Settings());
  window.onActivated();
  EXPECT_EQ(window.Model().Rows().Active(), false);  // empty until the first search
  EXPECT_FALSE(window.PrintButton->isEnabled());
  struct Case {
    int option;
    const char* text;
    Codes codes;  // by code
  };
  // Options 0 and 2 compare the whole name or code, so % and _ widen the match only where typed:
  // "P0_" wants exactly one more character and leaves out "P0". Options 1, 3 and 4 find the text
  // anywhere, as "Pen" in "Red Pen" or "AB" in "XAB". Option 5 lists every product whatever the
  // text.
  const Case cases[] = {
      {0, "Pen", {"P01"}},
      {0, "pen", {}},  // case counts
      {0, "Pen%", {"P01", "P02"}},
      {1, "Pen", {"P01", "P02", "Q1"}},
      {2, "P0", {"P0"}},
      {2, "P0_", {"P01", "P02"}},
      {3, "0", {"P0", "P01", "P02"}},
      {4, "AB", {"P01", "P02"}},
      {5, "whatever", {"P0", "P01", "P02", "Q1"}},
      {5, "", {"P0", "P01", "P02", "Q1"}},
      {5, "%", {"P0", "P01", "P02", "Q1"}},
  };
  window.SortBy->setCurrentIndex(1);  // by code
  for (const Case& c : cases) {
    window.SearchEntry->setText(QString::fromUtf8(c.text));
    // The rows are read right after this call, so the text must be in SearchEntry before it. It
    // has to search anew even when the option is the same as in the case before.
    window.OptionChanged(c.option);
    EXPECT_EQ(CodesOf(window.Model()), c.codes) << c.option << " " << c.text;
    EXPECT_EQ(window.SearchLabel->text(), ProductSearchLabels()[c.option]);
  }
  EXPECT_TRUE(window.PrintButton->isEnabled());
  window.SortBy->setCurrentIndex(0);  // by name
  // Searches again with what the last case left behind, option 5 and the text "%".
  window.SearchClick();
  EXPECT_EQ(CodesOf(window.Model()), (Codes{"P0", "P01", "P02", "Q1"}));  // Ink%, Pen, Pencil, Red
}

TEST_F(ProductListTest, StockOnHandIsTheCarriedQuantityPlusTheSumsReadWhenTheWindowOpened) {
  AddProduct("A1", "lines", "10");
  AddProduct("a1", "case twin", "1");
  AddProduct("B1", "no lines", "7");
  AddProduct("C1", "nothing", "");
  // A1 comes to 10 + 5 + 3 - 4 + 2 = 16. The order line of 9, whose last argument is 3, is left
  // out, and the invoice line of -2 adds two when it is subtracted.
  AddLine("order1", "A1", 5, 2);
  AddLine("order1", "A1", 3, 2);
  AddLine("order1", "A1", 9, 3);
  AddLine("invoice1", "A1", 4, 1);
  AddLine("invoice1", "A1", -2, 8);  // two returned on a credit note: back in
  Tfind_product_code window(Settings());
  window.onActivated();
  AddLine("invoice1", "B1", 1, 1);  // saved meanwhile: shown only by a new window
  window.SortBy->setCurrentIndex(1);
  window.OptionChanged(5);
  // "a1" shares the sums of "A1": 1 + 8 - 4 + 2.
  const std::map<QString, QString> expected = {{"A1", "16"}, {"B1", "7"}, {"C1", "0"}, {"a1", "7"}};
  ASSERT_EQ(window.GridModel->rowCount(), 4);
  // Keyed by code, as the check should not depend on which of "A1" and "a1" sorts first. The
  // stocks are also kept in row order, to compare with the printed lines below.
  std::map<QString, QString> shown;
  std::vector<QString> order;
  for (int row = 0; row < 4; ++row) {
    order.push_back(window.GridModel->index(row, 2).data().toString());
    shown[window.GridModel->index(row, 0).data().toString()] = order.back();
  }
  EXPECT_EQ(shown, expected);
  Tfind_product_code again(Settings());
  again.onActivated();
  again.OptionChanged(5);
  // StockOnHand() answers for the current row, so the cursor must stand on B1 first. This window
  // opened after the invoice line was saved: 7 - 1 = 6.
  again.Model().Rows().Locate("PRO_NO", {TSDBValue(std::string("B1"))}, {});
  EXPECT_DOUBLE_EQ(again.Model().StockOnHand(), 6.0);

  // The printed list: a line per product and the sum of the stock.
  window.PrintClick();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  EXPECT_EQ(pages.AllTexts("Value_Stock"), order);
  EXPECT_EQ(pages.AllTexts("LineNo"), (std::vector<QString>{"1", "2", "3", "4"}));
  // 16 + 7 + 0 + 7. The first window still counts B1 as 7 here; with the later invoice line the
  // sum would be 29.
  EXPECT_EQ(pages.AllTexts("Total"), std::vector<QString>{"30.00"});
  EXPECT_EQ(pages.AllTexts("Title"), std::vector<QString>{QStringLiteral("ทะเบียนสินค้า")});
}

TEST_F(ProductListTest, TheReorderReportPrintsOnlyProductsBelowTheirReorderPoint) {
  struct Case {
    const char* code;
    const char* total;
    const char* rorder;
    bool printed;
  };
  // Stock equal to the reorder point is not below it: 5 against 5 stays out, 4 against 5 is
  // printed. An empty quantity counts as 0, so R5 is below its point of 1.
  const Case cases[] = {{"R1", "5", "5", false},
                        {"R2", "4", "5", true},
                        {"R3", "-1", "0", true},
                        {"R4", "0", "0", false},
                        {"R5", "", "1", true}};
  for (const Case& c : cases) AddProduct(c.code, c.code, c.total, c.rorder);
  // By its carried quantity alone R4 would stay out, 0 against 0. Its lines bring it below, which
  // shows that the report compares the computed stock.
  AddLine("order1", "R4", 2, 2);
  AddLine("invoice1", "R4", 3, 1);  // 0 + 2 - 3 = -1 < 0
  TPoint window(Settings());
  window.ReportClick();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  EXPECT_EQ(pages.AllTexts("Value_Code"), (std::vector<QString>{"R2", "R3", "R4", "R5"}));
  EXPECT_EQ(pages.AllTexts("Value_Stock"), (std::vector<QString>{"4", "-1", "-1", "0"}));
  EXPECT_EQ(pages.AllTexts("Value_Rorder"), (std::vector<QString>{"5", "0", "0", "1"}));
}

TEST_F(ProductListTest, EachListFindsItsTableAndPrintsEveryRow) {
  // A stock of 2 below the point of 5 puts the product in the reorder report too, so all three
  // lists have a row to print.
  AddProduct("P1", "Pen", "2", "5");
  file_.Exec("update product set pro_unit = 'box', pro_group = 'A'");
  Tfind_product_code list(Settings());
  list.onActivated();
  list.OptionChanged(5);
  list.PrintClick();
  Texport_product exported(Settings());
  exported.onActivated();
  exported.OptionChanged(5);
  exported.PrintClick();
  TPoint reorder(Settings());
  reorder.ReportClick();
  // In the order of the prints above, because names[i] is checked against Runs[i].
  const char* names[] = {"Tfind_product_code", "Texport_product", "TPoint"};
  ASSERT_EQ(sink_.Runs.size(), std::size(names));
  EXPECT_EQ(ProductListTableNames(), std::vector<std::string>(std::begin(names), std::end(names)));
  for (size_t i = 0; i < std::size(names); ++i) {
    const TReportTable* table = FindProductListTable(names[i]);
    ASSERT_NE(table, nullptr) << names[i];
    testing::ExpectEveryRowPrinted(*table, sink_.Runs[i].Pages, names[i]);
  }
  EXPECT_EQ(FindProductListTable("TRep_Member"), nullptr);
}

TEST_F(ProductListTest, NoProductsNoCrash) {
  Tfind_product_code window(Settings());
  window.onActivated();
  window.OptionChanged(5);
  EXPECT_EQ(window.GridModel->rowCount(), 0);
  window.PrintClick();
  TPoint report(Settings());
  report.ReportClick();
  // An empty list still gives a print run, from the window and the reorder report alike, and no
  // message box appears.
  EXPECT_EQ(sink_.Runs.size(), 2u);
  EXPECT_TRUE(fakes_.Boxes.Texts().empty());
}

}  // namespace
}  // namespace sdb::app
