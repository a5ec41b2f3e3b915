// Labels: reports
// The product cost analysis on a creator-made data folder: a product never moved, one sold
// only, credit notes and lines that move no stock left out, exact totals in the margin's sense,
// the order choice applied at the next processing, and the printed list.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/reports/product_budget.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

class ProductBudgetTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    report_testing::PointStateAt(data_);
    fakes_.Services.ReportSink = &sink_;
    auto line = [](const char* table, const char* no, const char* pro_no, double qty,
                   double total, int stk) {
      return QString("insert into %1 (INV_NO, PRO_NO, PRO_QTY, TOTAL, STK_POST) "
                     "values ('%2', '%3', %4, %5, %6)")
          .arg(table, no, pro_no)
          .arg(qty)
          .arg(total)
          .arg(stk);
    };
    report_testing::SqlAll(
        data_, {"insert into product (PRO_NO, PRO_NAME) values ('A01', 'ชา')",
                "insert into product (PRO_NO, PRO_NAME) values ('B02', 'กาแฟ')",
                "insert into product (PRO_NO, PRO_NAME) values ('C03', 'นม')",
                // A01: bought 10 for 200.10 (two lines), sold 4 for 0.1 + 0.2 + ... exactly.
                line("order1", "PURV4000001", "A01", 6, 120.05, 2),
                line("order1", "PURN3000002", "A01", 4, 80.05, 2),
                line("order1", "PURV4000003", "A01", 99, 999, 0),   // moves no stock
                line("invoice1", "SALV2000001", "A01", 3, 0.1, 1),
                line("invoice1", "SALV2000002", "A01", 1, 0.2, 1),
                line("invoice1", "SALV2000003", "A01", -2, -50, 8),  // credit note
                // B02: sold only.
                line("invoice1", "SALN1000004", "B02", 5, 149.9, 1),
                // Lines of a product not in the register count for nothing.
                line("invoice1", "SALN1000005", "Z99", 1, 1000, 1)});
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

QStringList GridRow(const TRproduct_Budget& window, int row) {
  QStringList cells;
  for (int c = 0; c < window.Rows->columnCount(); ++c)
    cells << window.Rows->item(row, c)->text();
  return cells;
}

TEST_F(ProductBudgetTest, FiguresOfEveryProductAndExactTotals) {
  TRproduct_Budget window;
  window.ProcessButton->click();
  ASSERT_EQ(window.Rows->rowCount(), 3);
  // By name (the first choice): กาแฟ, ชา, นม.
  const QStringList expected[] = {
      {"B02", "กาแฟ", "0.00", "5.00", "-5.00", "0.00", "149.90", "149.90"},
      {"A01", "ชา", "10.00", "4.00", "6.00", "200.10", "0.30", "-199.80"},
      {"C03", "นม", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"},
  };
  for (int r = 0; r < 3; ++r) EXPECT_EQ(GridRow(window, r), expected[r]) << r;
  EXPECT_EQ(window.Model().TotalCost().Count(), 2001000);
  EXPECT_EQ(window.Model().TotalSales().Count(), 1502000);
  EXPECT_EQ(window.Model().TotalMargin().Format("###,###,##0.00"), "-49.90");
  EXPECT_EQ(window.Label2->text(), "3");

  // A new order choice applies at the next processing only.
  window.Orders->button(1)->click();
  EXPECT_EQ(window.Rows->item(0, 0)->text(), "B02");
  window.ProcessButton->click();
  EXPECT_EQ(window.Rows->item(0, 0)->text(), "A01");

  window.SpeedButton2->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  EXPECT_EQ(pages.AllTexts("average"), std::vector<QString>({"-199.80", "149.90", "0.00"}));
  EXPECT_EQ(pages.AllTexts("balance"), std::vector<QString>({"6.00", "-5.00", "0.00"}));
  EXPECT_EQ(pages.AllTexts("TotalMargin"), std::vector<QString>({"-49.90"}));
  EXPECT_EQ(pages.AllTexts("Sum_balance"), std::vector<QString>({"1"}));
  QTemporaryDir dir;
  const QString pdf = dir.filePath("budget.pdf");
  ASSERT_TRUE(sink_.WritePdf(0, pdf));
  const QString text = report_testing::PdfText(pdf);
  for (const char* word : {"200.10", "149.90", "-199.80", "-49.90", "A01", "C03"})
    EXPECT_TRUE(text.contains(word)) << word;
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

}  // namespace
}  // namespace sdb::app
