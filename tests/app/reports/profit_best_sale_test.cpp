// Labels: reports
// Income and expenditure and the ranked product lists on a creator-made data folder: both
// period ends counted, credit notes among the sale headers, a negative profit; one row per code
// and name, every line counted, the fixed orders, an exact total and the printed ranking.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/reports/best_sale.h"
#include "app/reports/profit.h"
#include "app/reports/report_windows.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

using report_testing::AddHeader;
using report_testing::AddLine;

class ReportSumsTest : public testing::TDataFolderTest {
 protected:
  // The windows are built without any path argument, so the state has to point at this test's
  // folder before one is constructed. The sink is handed over as a bare address, which is why it
  // is a member and lives as long as the fakes.
  void SetUp() override {
    report_testing::PointStateAt(data_);
    fakes_.Services.ReportSink = &sink_;
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

// Sales are 60.25 + 50.10 - 10.35 = 100.00, so the credit note lowers them; the net is 100.00 -
// 250.50 = -150.50. The two 999 headers lie one day outside March on either side, and counting
// either would show at once in its sum.
TEST_F(ReportSumsTest, ProfitOfThePeriod) {
  AddHeader(data_, "invoice", {"SALN1000001", "01/03/2567", "", 0, 0, 60.25});
  AddHeader(data_, "invoice", {"SALV2000001", "31/03/2567", "", 0, 0, 50.10});
  AddHeader(data_, "invoice", {"SALV2000002", "15/03/2567", "", 0, 0, -10.35});  // credit note
  AddHeader(data_, "invoice", {"SALV2000003", "01/04/2567", "", 0, 0, 999});
  AddHeader(data_, "order0", {"PURV4000001", "29/02/2567", "", 0, 0, 999});
  AddHeader(data_, "order0", {"PURN3000001", "10/03/2567", "", 0, 0, 250.50});
  // The clock is set before the window is built because both pickers start at today, 15/03/2567 in
  // the Buddhist calendar (2024 + 543).
  fakes_.Clock.Time = QDateTime(QDate(2024, 3, 15), QTime(9, 0));

  Tprofit window;
  EXPECT_EQ(TReportWindow::PickerText(*window.Picker1), "15/03/2567");
  EXPECT_EQ(TReportWindow::PickerText(*window.Picker2), "15/03/2567");
  TReportWindow::SetPicker(*window.Picker1, "01/03/2567");
  // SetPicker only fills in the date. The click handler is called by hand to move the second
  // picker to the end of the chosen month.
  window.Picker1Click();
  EXPECT_EQ(TReportWindow::PickerText(*window.Picker2), "31/03/2567");
  window.ProcessButton->click();
  EXPECT_EQ(window.Label6->text(), "100.00");
  EXPECT_EQ(window.Label7->text(), "250.50");
  EXPECT_EQ(window.Label8->text(), "-150.50");
  // An empty period: 0.00 three times.
  TReportWindow::SetPicker(*window.Picker1, "01/05/2567");
  TReportWindow::SetPicker(*window.Picker2, "02/05/2567");
  window.ProcessButton->click();
  EXPECT_EQ(window.Label8->text(), "0.00");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

// Joins the rows as "code:quantity" in the query's current order. It rewinds before and after the
// walk, so the caller gets the query back on its first row; QString::number drops trailing zeros,
// giving 18 and not 18.00.
std::string Ranking(TSDBQuery& q) {
  std::string rows;
  for (q.First(); !q.Eof(); q.Next())
    rows += (rows.empty() ? "" : " ") + q.FieldByName("PRO_NO").AsString() + ":" +
            QString::number(q.FieldByName("S_QTY").AsFloat()).toStdString();
  q.First();
  return rows;
}

TEST_F(ReportSumsTest, BestSellersOrdersAndExactTotal) {
  // Ten lines of 0.10 baht for one product, its name spelled two ways; a credit-note line.
  std::vector<QString> lines;
  // Seven lines carry the plain name and three the one with double quotes, so A01 becomes two
  // rows, 7 pieces for 0.70 and 3 for 0.30.
  for (int i = 0; i < 10; ++i)
    lines.push_back(QString("insert into invoice1 (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, TOTAL) "
                            "values ('SALV2000001', 'A01', '%1', 1, 0.1)")
                        .arg(i < 7 ? "กาแฟ" : "กาแฟ \"ร้อน\""));
  report_testing::SqlAll(data_, lines);
  AddLine(data_, "invoice1", "SALN1000002", "B02", "ชา", 20, 40);
  AddLine(data_, "invoice1", "SALV2000003", "B02", "ชา", -2, -4);  // a credit note
  AddLine(data_, "invoice1", "SALN1000004", "C03", "นม", 5, 100);
  // Purchases go to another table and must not change the sales ranking. C03 leads by quantity (30
  // to 10) but B02 by amount (500 to 300), so the two purchase orders can be told apart.
  AddLine(data_, "order1", "PURV4000001", "C03", "นม", 30, 300);
  AddLine(data_, "order1", "PURV4000002", "B02", "ชา", 10, 500);

  TBest_Sale sale;
  // B02 nets 20 - 2 = 18 pieces for 40 - 4 = 36 baht. Order 0 ranks by quantity downwards (18, 7,
  // 5, 3), order 1 by amount downwards (100, 36, 0.70, 0.30) and order 2 by code.
  const struct {
    int order;
    const char* rows;
  } cases[] = {
      {0, "B02:18 A01:7 C03:5 A01:3"},
      {1, "C03:5 B02:18 A01:7 A01:3"},
      {2, "A01:7 A01:3 B02:18 C03:5"},
  };
  EXPECT_EQ(Ranking(*sale.Query1), cases[0].rows);  // listed as the window opens
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    sale.ChooseOrder(c.order);
    const std::string rows = Ranking(*sale.Query1);
    // Code order leaves the two names of A01 in the engine's order.
    if (c.order == 2) {
      EXPECT_EQ(rows.substr(8), std::string(c.rows).substr(8));
    } else {
      EXPECT_EQ(rows, c.rows);
    }
  }
  // The plain name is a prefix of the quoted one and sorts before it, so the row of 7 comes first.
  sale.ChooseOrder(3);  // by name
  EXPECT_EQ(Ranking(*sale.Query1).substr(0, 5), "A01:7");
  EXPECT_EQ(sale.Model().Total().Format("###,###,##0.00"), "137.00");  // 1.00 + 36 + 100, exact

  sale.SpeedButton2->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  // Lines are numbered per code and name, so three products print four lines.
  EXPECT_EQ(pages.AllTexts("LineNo"), std::vector<QString>({"1", "2", "3", "4"}));
  EXPECT_EQ(pages.AllTexts("Total"), std::vector<QString>({"137.00"}));
  QTemporaryDir dir;
  const QString pdf = dir.filePath("best.pdf");
  ASSERT_TRUE(sink_.WritePdf(0, pdf));
  const QString text = report_testing::PdfText(pdf);
  for (const char* word : {"137.00", "100.00", "36.00", "18.00", "A01", "C03"})
    EXPECT_TRUE(text.contains(word)) << word;

  TBest_Buy buy;
  EXPECT_EQ(buy.Orders->buttons().size(), 2);
  EXPECT_EQ(Ranking(*buy.Query1), "C03:30 B02:10");
  buy.ChooseOrder(1);
  EXPECT_EQ(Ranking(*buy.Query1), "B02:10 C03:30");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

// Nothing is inserted, so the list has no rows, yet the report still runs and prints its heading
// and a zero total.
TEST_F(ReportSumsTest, BestSellersOfAnEmptyTablePrintHeadingsAndZero) {
  TBest_Buy buy;
  EXPECT_EQ(buy.GridModel->rowCount(), 0);
  buy.SpeedButton2->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("Total"), std::vector<QString>({"0.00"}));
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("HeadQty"), std::vector<QString>({"จำนวนซื้อ"}));
}

TEST(ReportWindowsTest, TheMenuFindsEveryReportWindow) {
  // Lookup goes by class name as text, so the windows have to be registered first.
  RegisterReportWindows();
  for (const char* name : {"TrStock_Card", "TsTax", "TbTax", "Tprofit", "TBest_Sale", "TBest_Buy",
                           "TRproduct_Budget", "Tgraph_profit"})
    EXPECT_TRUE(FindWindowClass(name) != nullptr) << name;
}

}  // namespace
}  // namespace sdb::app
