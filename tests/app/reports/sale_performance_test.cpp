// Labels: reports
// Salesperson performance and the salesperson register on a creator-made data folder: the
// commission exact with ties to even (1,000.00 at 3 % is 30.00, 333.33 at 2.5 % is 8.3332), a
// salesperson unknown or missing gives 0.00, credit notes kept with their own total, the name
// list distinct and sorted without empty names, one name by the name stored in the documents,
// the due-date basis, nothing queried before the first processing, the printed report with
// its totals on every page, and the register numbered from 1 in name order.
#include "app/reports/sale_performance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/reports/report_messages.h"
#include "app/reports/report_windows.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/reports/report_test_data.h"
#include "tests/app/reports/report_window_test.h"

namespace sdb::app {
namespace {

using report_testing::SqlAll;
using report_testing::Spaced;

TEST(CommissionTest, ExactWithTiesToEven) {
  struct Case {
    double total, rate;
    int64_t count;
  } cases[] = {
      {1000.00, 3, 300000},     // 30.0000
      {333.33, 2.5, 83332},     // 8.33325: the tie goes to the even count
      {333.31, 2.5, 83328},     // 8.33275: to even upwards
      {1000.00, 3.3, 330000},   // a rate without an exact binary form
      {-1000.00, 3, -300000},   // a credit note lowers the commission
      {-333.33, 2.5, -83332},
      {1234.56, 0, 0},
      {0.1, 7, 70},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommissionCount(c.total, c.rate), c.count) << c.total << " at " << c.rate;
}

class SalePerformanceTest : public report_testing::TReportWindowTest {
 protected:
  void SetUp() override {
    TReportWindowTest::SetUp();
    std::vector<QString> sql = {
        "insert into sale (SALE_NO, SALE_NAME, SALE_COM, SALE_TEL) values "
        "('S1', 'สมชาย', 3, '081-111-1111')",
        "insert into sale (SALE_NO, SALE_NAME, SALE_COM) values ('S2', 'สมหญิง', 2.5)",
        "insert into sale (SALE_NO, SALE_NAME, SALE_COM, SALE_TEL) values "
        "('S3', 'กมล', 1, '02-222-2222')",
    };
    struct Doc {
      const char *no, *date, *due, *sale_no, *sale_name;
      double total;
    } docs[] = {
        {"SALN1000001", "05/03/2567", "05/04/2567", "S1", "สมชาย", 1000},
        {"SALV2000001", "06/03/2567", "06/03/2567", "S2", "สมหญิง", 333.33},
        {"SALV2000002", "07/03/2567", "07/03/2567", "S9", "สมปอง", 100},  // not in `sale`
        {"SALN1000002", "08/03/2567", "08/03/2567", "", "", 50},         // none
        {"SALV2000003", "09/03/2567", "09/03/2567", "S1", "สมชาย", -100},  // a credit note
        {"SALN1000003", "01/02/2567", "10/03/2567", "S2", "สมหญิง", 200},  // due in March
    };
    for (const Doc& d : docs)
      sql.push_back(QString("insert into invoice (INV_NO, INV_DATE, DUE_DATE, SALE_NO, SALE_NAME, "
                            "TOTAL, CUST_NAME) values ('%1', '%2', '%3', '%4', '%5', %6, 'ลูกค้า')")
                        .arg(d.no, d.date, d.due, d.sale_no, d.sale_name)
                        .arg(d.total));
    sql.push_back("update invoice set INV_TYPE = '0' where INV_NO = 'SALV2000003'");
    SqlAll(data_, sql);
  }

  static std::string Numbers(TSDBQuery& q) {
    return report_testing::JoinedRows(
        q, [](TSDBQuery& row) { return row.FieldByName("INV_NO").AsString(); });
  }
};

TEST_F(SalePerformanceTest, DocumentsCommissionAndNamesByBasisAndScope) {
  TSDBComponentOwner owner;
  TSDBDatabase& db = MakeWindowDatabase(owner, "d_com_test", {data_.DatabaseFile(), 16, true});
  TSDBQuery& q1 = owner.Create<TSDBQuery>();
  TSDBQuery& q2 = owner.Create<TSDBQuery>();
  q1.SetDatabaseName(db.DatabaseName());
  q2.SetDatabaseName(db.DatabaseName());
  struct Case {
    TDateBasis basis;
    bool one;
    const char* name;
    const char* rows;
    const char* sales;
    const char* commission;
  } cases[] = {
      {TDateBasis::kDelivery, false, "",
       "SALN1000001 SALN1000002 SALV2000001 SALV2000002 SALV2000003", "1,383.33", "35.33"},
      {TDateBasis::kDelivery, true, "สมชาย", "SALN1000001 SALV2000003", "900.00", "27.00"},
      {TDateBasis::kDue, false, "",
       "SALN1000002 SALN1000003 SALV2000001 SALV2000002 SALV2000003", "583.33", "10.33"},
      {TDateBasis::kDue, true, "สมหญิง", "SALN1000003 SALV2000001", "533.33", "13.33"},
  };
  TSaleRModel model;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.basis) << " " << c.name);
    model.Run(q1, q2, "01/03/2567", "31/03/2567", c.basis, c.one, QString::fromUtf8(c.name));
    EXPECT_EQ(Numbers(q1), c.rows);
    EXPECT_EQ(model.Sales().Format("##,###,##0.00"), c.sales);
    EXPECT_EQ(model.Commission().Format("##,###,##0.00"), c.commission);
    EXPECT_TRUE(model.Found());
  }
  // The list of the last "all" processing: each name once, in name order, none empty.
  EXPECT_EQ(model.Names(), (QStringList{"สมชาย", "สมปอง", "สมหญิง"}));
  model.Run(q1, q2, "01/03/2567", "31/03/2567", TDateBasis::kDelivery, false, {});
  EXPECT_EQ(model.Commission().Count(), 300000 + 83332 - 30000);  // exactly 35.3332
  // The unknown salesperson's document has no rate and no commission.
  for (q1.First(); q1.FieldByName("INV_NO").AsString() != "SALV2000002"; q1.Next()) {
  }
  EXPECT_TRUE(q1.FieldByName("SALE_COM").IsNull());
  EXPECT_EQ(CommissionOf(q1), 0);
  model.Run(q1, q2, "01/01/2567", "31/01/2567", TDateBasis::kDelivery, false, {});
  EXPECT_FALSE(model.Found());
  EXPECT_TRUE(model.Names().isEmpty());
}

TEST_F(SalePerformanceTest, WindowQueriesNothingBeforeTheFirstProcessingThenFollowsEachChoice) {
  RegisterReportWindows();
  std::unique_ptr<QWidget> made(FindWindowClass("TfSaleR")());
  auto& w = dynamic_cast<TfSaleR&>(*made);
  w.onActivated();
  EXPECT_TRUE(w.NotYetProcessed());
  EXPECT_EQ(w.Label3->text(), "0.00");
  EXPECT_EQ(TReportWindow::PickerText(*w.Picker2), "31/03/2567");
  // "One" before a processing that found documents: refused.
  w.ChooseScope(true);
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].text, kMsgProcessAllFirst);
  EXPECT_FALSE(w.ScopeOne());
  w.ChooseDateBasis(TDateBasis::kDue);  // still nothing queried
  EXPECT_EQ(w.GridModel->rowCount(), 0);
  EXPECT_EQ(w.Label1->text(), "วันที่ครบชำระตั้งแต่");
  w.ChooseDateBasis(TDateBasis::kDelivery);

  w.SpeedButton3->click();
  EXPECT_FALSE(w.NotYetProcessed());
  ASSERT_EQ(w.GridModel->rowCount(), 5);
  EXPECT_EQ(w.Label3->text(), "1,383.33");
  EXPECT_EQ(w.Label4->text(), "35.33");
  EXPECT_TRUE(w.ComboBox1->isHidden());
  // Row 1 is SALN1000002 (no salesperson), row 2 SALV2000001, row 3 SALV2000002 (unknown).
  EXPECT_EQ(w.GridModel->index(2, 6).data().toString(), "8.33");
  EXPECT_EQ(w.GridModel->index(2, 5).data().toString(), "2.50");
  EXPECT_EQ(w.GridModel->index(3, 5).data().toString(), "");
  EXPECT_EQ(w.GridModel->index(3, 6).data().toString(), "0.00");
  EXPECT_EQ(w.GridModel->index(4, 6).data().toString(), "-3.00");  // the credit note
  w.DBGrid1CellClick(2);
  EXPECT_EQ(fakes_.Boxes.Log.back().text, QString::fromUtf8(kMsgDeliveryNumber) + "SALV2000001");

  w.ChooseScope(true);
  EXPECT_FALSE(w.ComboBox1->isHidden());
  ASSERT_EQ(w.ComboBox1->count(), 3);
  EXPECT_EQ(w.ComboBox1->currentText(), "สมชาย");
  EXPECT_EQ(w.GridModel->rowCount(), 2);
  w.ChooseName("สมหญิง");
  EXPECT_EQ(w.GridModel->rowCount(), 1);
  EXPECT_EQ(w.Label4->text(), "8.33");
  // A new date basis: back to all, at once.
  w.ChooseDateBasis(TDateBasis::kDue);
  EXPECT_FALSE(w.ScopeOne());
  EXPECT_TRUE(w.ComboBox1->isHidden());
  EXPECT_EQ(w.GridModel->rowCount(), 5);
  EXPECT_EQ(w.Label3->text(), "583.33");
  EXPECT_EQ(fakes_.Boxes.Log.size(), 2u);
}

TEST_F(SalePerformanceTest, AnEngineErrorLeavesNoHourglass) {
  TfSaleR w;
  w.onActivated();
  report_testing::Sql(data_, "drop table sale");
  w.SpeedButton3->click();
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(w.SpeedButton3->isHidden());
  EXPECT_EQ(w.GridModel->rowCount(), 0);
}

TEST_F(SalePerformanceTest, PrintedReportCarriesBothTotalsOnEveryPage) {
  // Forty more documents of 0.10 by สมชาย: two pages.
  std::vector<QString> sql;
  for (int i = 0; i < 40; ++i)
    sql.push_back(QString("insert into invoice (INV_NO, INV_DATE, SALE_NO, SALE_NAME, TOTAL) "
                          "values ('SALN19%1', '20/03/2567', 'S1', 'สมชาย', 0.1)")
                      .arg(i, 5, 10, QChar('0')));
  SqlAll(data_, sql);
  TfSaleR w;
  w.onActivated();
  w.SpeedButton3->click();
  EXPECT_EQ(w.Label3->text(), "1,387.33");
  QTemporaryDir dir;
  const QString pdf = dir.filePath("sales.pdf");
  TReportLayout layout;
  w.BuildLayout(layout);
  ASSERT_EQ(sink_.SavePdf(layout, pdf), TReportResult::kDone);
  ASSERT_EQ(report_testing::PdfPageCount(pdf), 2);
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    const QString text = report_testing::PdfText(pdf, page);
    EXPECT_TRUE(Spaced(text).contains(Spaced("ผลงานพนักงานขาย")));
    EXPECT_TRUE(Spaced(text).contains(Spaced(QString("หน้า %1").arg(page))));
    EXPECT_TRUE(text.contains("01/03/2567"));
    EXPECT_TRUE(text.contains("1,387.33"));  // the page footer's totals, on every page
    EXPECT_TRUE(text.contains("35.45"));     // 35.3332 + forty times 0.003
  }
  const QString first = report_testing::PdfText(pdf, 1);
  EXPECT_TRUE(first.contains("1,000.00"));
  EXPECT_TRUE(first.contains("30.00"));
  const QString last = report_testing::PdfText(pdf, 2);
  EXPECT_TRUE(last.contains("8.33"));
  EXPECT_TRUE(last.contains("-3.00"));
}

TEST_F(SalePerformanceTest, RegisterNumbersItsRowsFromOneInNameOrder) {
  RegisterReportWindows();
  EXPECT_EQ(FindWindowClass("TrepSale")(), nullptr);  // a layout, no window
  ASSERT_EQ(sink_.Runs.size(), 1u);
  EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  // The data folder comes with its administrator's staff row.
  EXPECT_EQ(pages.AllTexts("QRSysData1"), (std::vector<QString>{"1", "2", "3", "4"}));
  EXPECT_EQ(pages.AllTexts("QRDBText2"),
            (std::vector<QString>{"กมล", "ผู้ดูแลระบบ", "สมชาย", "สมหญิง"}));
  EXPECT_EQ(pages.AllTexts("QRDBText3"),
            (std::vector<QString>{"02-222-2222", "", "081-111-1111", ""}));
  EXPECT_EQ(pages.AllTexts("QRDBText4"), (std::vector<QString>{"1", "", "3", "2.5"}));
  EXPECT_EQ(pages.AllTexts("PageNumber"), std::vector<QString>{"หน้า 1"});
  EXPECT_TRUE(fakes_.Boxes.Log.empty());

  // Written as PDF: the same rows read back.
  QTemporaryDir dir;
  const QString pdf = dir.filePath("register.pdf");
  TrepSale layout;
  ASSERT_EQ(sink_.SavePdf(layout, pdf), TReportResult::kDone);
  const QString text = report_testing::PdfText(pdf);
  EXPECT_TRUE(Spaced(text).contains(Spaced("รายงานพนักงานขาย")));
  EXPECT_TRUE(text.contains("081-111-1111"));
  EXPECT_TRUE(text.contains("S3"));
}

}  // namespace
}  // namespace sdb::app
