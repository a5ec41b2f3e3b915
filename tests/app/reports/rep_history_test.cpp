// Labels: reports
// The buy and sale history by product and by party on a creator-made data folder: only lines
// that moved stock (credit notes, order lines and code-0 lines never), the four orders ("ราคา"
// by the line's price while the column shows its total), one product or one party name (two
// customers of one name together), nothing chosen finds nothing, the empty-result message,
// the processing button, hourglass and caption back after an engine error, and the printed list
// read back from its PDF.
#include "app/reports/rep_history.h"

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

// All the tests share one small set of documents in which the rows to be left out each fail for a
// different reason: a stock code that does not count, a credit note, or a date after March 2567.
class HistoryTest : public report_testing::TReportWindowTest {
 protected:
  // The base fixture is set up first because the inserts need its data folder. Statements are
  // gathered in one list and run together at the end, registers first, then headers, then lines.
  void SetUp() override {
    TReportWindowTest::SetUp();
    std::vector<QString> sql = {
        "insert into product (PRO_NO, PRO_NAME) values ('P01', 'ปากกา')",
        "insert into product (PRO_NO, PRO_NAME) values ('P02', 'ดินสอ')",
        "insert into product (PRO_NO, PRO_NAME) values ('P03', 'ยางลบ')",
        "insert into supply (CUST_NO, CUST_NAME) values ('S01', 'ร้านเอ')",
        "insert into supply (CUST_NO, CUST_NAME) values ('S02', 'ร้านบี')",
        "insert into customer (CUST_NO, CUST_NAME) values ('C01', 'ลูกค้าหนึ่ง')",
        "insert into customer (CUST_NO, CUST_NAME) values ('C02', 'ลูกค้าหนึ่ง')",
        "insert into customer (CUST_NO, CUST_NAME) values ('C03', 'คุณสอง')",
    };
    // C01 and C02 share a name on purpose, so a search by party name has to bring back documents
    // of both.
    struct Head {
      const char *table, *no, *date, *cust_no, *name, *type;
    } heads[] = {
        {"order0", "PURN3000001", "05/03/2567", "S01", "ร้านเอ", "1"},
        {"order0", "PURV4000001", "10/03/2567", "S02", "ร้านบี", "1"},
        {"invoice", "SALN1000001", "06/03/2567", "C01", "ลูกค้าหนึ่ง", "1"},
        {"invoice", "SALV2000001", "07/03/2567", "C02", "ลูกค้าหนึ่ง", "1"},
        {"invoice", "SALV2000002", "08/03/2567", "C03", "คุณสอง", "1"},
        {"invoice", "SALV2000003", "09/03/2567", "C03", "คุณสอง", "0"},  // a credit note
        {"invoice", "SALN1000009", "01/04/2567", "C03", "คุณสอง", "1"},  // after the period
    };
    // The strings go in through one arg call, which replaces all the places at once and does not
    // rescan the inserted text for further place markers.
    for (const Head& h : heads)
      sql.push_back(QString("insert into %1 (INV_NO, INV_DATE, CUST_NO, CUST_NAME, INV_TYPE) "
                            "values ('%2', '%3', '%4', '%5', '%6')")
                        .arg(h.table, h.no, h.date, h.cust_no, h.name, h.type));
    // Price and total differ on some lines so that a mix-up shows: SALV2000001 has price 100 but
    // total 7, which puts it last by price and first by total. Only code 2 purchases and code 1
    // sales are expected in the results.
    struct Line {
      const char *table, *no, *pro_no, *pro_name;
      double qty, price, total, stk_post;
    } lines[] = {
        {"order1", "PURN3000001", "P01", "ปากกา", 2, 30, 30, 2},
        {"order1", "PURN3000001", "P02", "ดินสอ", 1, 10, 10, 2},
        {"order1", "PURN3000001", "P03", "ยางลบ", 8, 80, 80, 3},  // an order's line
        {"order1", "PURV4000001", "P01", "ปากกา", 5, 50, 53.5, 2},
        {"invoice1", "SALN1000001", "P01", "ปากกา", 1, 20, 20, 1},
        {"invoice1", "SALN1000001", "P03", "ยางลบ", 3, 15, 15, 0},  // moves no stock
        {"invoice1", "SALV2000001", "P02", "ดินสอ", 4, 100, 7, 1},
        {"invoice1", "SALV2000002", "P01", "ปากกา", 2, 60, 64.2, 1},
        {"invoice1", "SALV2000003", "P01", "ปากกา", -1, -20, -21.4, 8},
        {"invoice1", "SALN1000009", "P01", "ปากกา", 9, 90, 90, 1},
    };
    // The four strings fill %1 to %4 together; each later arg then takes the lowest place left, so
    // the numbers must follow in the order quantity, price, total, stock code.
    for (const Line& l : lines)
      sql.push_back(QString("insert into %1 (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRICE, TOTAL, "
                            "STK_POST) values ('%2', '%3', '%4', %5, %6, %7, %8)")
                        .arg(l.table, l.no, l.pro_no, l.pro_name)
                        .arg(l.qty)
                        .arg(l.price)
                        .arg(l.total)
                        .arg(l.stk_post));
    SqlAll(data_, sql);
  }

  // "document:product" of every row, in order.
  static std::string Rows(TSDBQuery& q, const THistoryModel& model) {
    return report_testing::JoinedRows(q, [&](TSDBQuery& row) {
      return row.FieldByName(model.DocumentField()).AsString() + ":" +
             row.FieldByName("pro_no").AsString();
    });
  }
};

// Runs the model straight on a query, without a window, so that selection, order and sums are
// checked apart from the screen. March purchases give 2 + 1 + 5 = 8 pieces and 30 + 10 + 53.50 =
// 93.50; March sales give 1 + 4 + 2 = 7 pieces and 20 + 7 + 64.20 = 91.20.
TEST_F(HistoryTest, LinesThatMovedStockByKindScopeAndOrder) {
  TSDBComponentOwner owner;
  TSDBDatabase& db = MakeWindowDatabase(owner, "d_hist_test", {data_.DatabaseFile(), 16, true});
  TSDBQuery& q = owner.Create<TSDBQuery>();
  q.SetDatabaseName(db.DatabaseName());
  using K = THistoryKind;
  using S = THistorySort;
  struct Case {
    THistoryBy by;
    K kind;
    // With one set, the history is limited to chosen, a product code or a party name depending on
    // by. An empty chosen then matches nothing; it does not fall back to the full list.
    bool one;
    const char* chosen;
    S sort;
    const char* rows;
    const char* qty;
    const char* amount;
  } cases[] = {
      {THistoryBy::kProduct, K::kPurchases, false, "", S::kDate,
       "PURN3000001:P01 PURN3000001:P02 PURV4000001:P01", "8.00", "93.50"},
      {THistoryBy::kProduct, K::kSales, false, "", S::kDate,
       "SALN1000001:P01 SALV2000001:P02 SALV2000002:P01", "7.00", "91.20"},
      // "ราคา" orders by the price (20, 60, 100), not by the total shown (20, 64.2, 7).
      {THistoryBy::kProduct, K::kSales, false, "", S::kPrice,
       "SALN1000001:P01 SALV2000002:P01 SALV2000001:P02", "7.00", "91.20"},
      {THistoryBy::kProduct, K::kSales, false, "", S::kQuantity,
       "SALN1000001:P01 SALV2000002:P01 SALV2000001:P02", "7.00", "91.20"},
      {THistoryBy::kProduct, K::kSales, false, "", S::kDocument,
       "SALN1000001:P01 SALV2000001:P02 SALV2000002:P01", "7.00", "91.20"},
      {THistoryBy::kProduct, K::kSales, true, "P01", S::kDate,
       "SALN1000001:P01 SALV2000002:P01", "3.00", "84.20"},
      {THistoryBy::kProduct, K::kSales, true, "", S::kDate, "", "0.00", "0.00"},  // none chosen
      // Two customers of one name are reported together.
      {THistoryBy::kParty, K::kSales, true, "ลูกค้าหนึ่ง", S::kDate,
       "SALN1000001:P01 SALV2000001:P02", "5.00", "27.00"},
      {THistoryBy::kParty, K::kPurchases, true, "ร้านบี", S::kDate, "PURV4000001:P01", "5.00",
       "53.50"},
      {THistoryBy::kParty, K::kPurchases, false, "", S::kDocument,
       "PURN3000001:P01 PURN3000001:P02 PURV4000001:P01", "8.00", "93.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.by) << " kind "
                                      << static_cast<int>(c.kind) << " " << c.chosen << " sort "
                                      << static_cast<int>(c.sort));
    THistoryModel model(c.by);
    THistoryRequest request{c.kind, c.one, QString::fromUtf8(c.chosen), c.sort, "01/03/2567",
                            "31/03/2567"};
    // Run returns whether any row was found, so the expected value is read off the row text: an
    // empty string means false. The sums are still checked after an empty run and must be 0.00,
    // not left over from an earlier one.
    EXPECT_EQ(model.Run(q, request), *c.rows != '\0');
    EXPECT_EQ(Rows(q, model), c.rows);
    EXPECT_EQ(model.Quantity().Format("##,###,##0.00"), c.qty);
    EXPECT_EQ(model.Amount().Format("##,###,##0.00"), c.amount);
  }
}

TEST_F(HistoryTest, ProductWindowPicksProcessesAndSaysWhenNothingIsFound) {
  RegisterReportWindows();
  // The window is made through the registry by its class name. The unique_ptr takes over the new
  // widget, and the cast to a reference throws if the name leads to another class.
  std::unique_ptr<QWidget> made(FindWindowClass("Trep_history_pro")());
  auto& w = dynamic_cast<Trep_history_pro&>(*made);
  // The window is never shown, so the first activation is called by hand; the captions, button
  // states and dates below are checked after it.
  w.onFirstActivation();
  EXPECT_EQ(w.windowTitle(), " ประวัติการซื้อ (โดยชื่อสินค้า)");
  EXPECT_FALSE(w.SpeedButton4->isEnabled());
  EXPECT_FALSE(w.Button2->isEnabled());
  // isHidden reads the panel's own flag. isVisible would be false for any child of a window that
  // is not shown and would prove nothing here.
  EXPECT_TRUE(w.Panel1->isHidden());
  EXPECT_EQ(TReportWindow::PickerText(*w.Picker1), "01/03/2567");
  EXPECT_EQ(TReportWindow::PickerText(*w.Picker2), "31/03/2567");

  w.ChooseKind(THistoryKind::kSales);  // captions follow; nothing processed
  EXPECT_EQ(w.windowTitle(), " ประวัติการขาย (โดยชื่อสินค้า");
  EXPECT_TRUE(w.SpeedButton4->isEnabled());
  EXPECT_EQ(w.GridModel->rowCount(), 0);

  // By price the sales run 20, 60, 100, so the second row is SALV2000002. Its price is 60 while
  // the column shows its total, 64.20.
  w.ChooseSort(THistorySort::kPrice);  // a sort processes at once
  ASSERT_EQ(w.GridModel->rowCount(), 3);
  EXPECT_EQ(w.GridModel->index(1, 5).data().toString(), "64.20");  // "ราคา" shows the total
  EXPECT_EQ(w.GridModel->index(1, 2).data().toString(), "SALV2000002");
  EXPECT_EQ(w.Label13->text(), "7.00");
  EXPECT_EQ(w.Label15->text(), "91.20");
  EXPECT_EQ(w.windowTitle(), " ประวัติการขาย (โดยชื่อสินค้า");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());

  // One product: typed in Edit1 (the first name beginning so), then from the search panel by code.
  w.ChooseScope(true);
  EXPECT_TRUE(w.Button2->isEnabled());
  w.Edit1->setText("ปาก");
  // setText does not emit returnPressed, so the Enter key is imitated by hand. It completes the
  // name and processes at once: P01 has two sales, 20 + 64.20 = 84.20. Edit1 shows the name while
  // Chosen holds the code.
  emit w.Edit1->returnPressed();
  EXPECT_EQ(w.Edit1->text(), "ปากกา");
  EXPECT_EQ(w.Chosen(), "P01");
  EXPECT_EQ(w.GridModel->rowCount(), 2);
  EXPECT_EQ(w.Label15->text(), "84.20");
  // The panel's order is open, choose the search mode, type and press Enter, then go back with
  // Button1. Here the grid has been processed again by the time the panel is closed, leaving the
  // one sale of P02.
  w.Button2->click();
  EXPECT_FALSE(w.Panel1->isHidden());
  w.SearchModes->button(0)->click();  // by code
  w.Edit2->setText("P02");
  emit w.Edit2->returnPressed();
  w.Button1->click();
  EXPECT_TRUE(w.Panel1->isHidden());
  EXPECT_EQ(w.Edit1->text(), "ดินสอ");
  EXPECT_EQ(w.GridModel->rowCount(), 1);
  EXPECT_EQ(w.Label13->text(), "4.00");

  // A period without lines: the message, 0.00, the report button still enabled.
  TReportWindow::SetPicker(*w.Picker1, "01/01/2567");
  TReportWindow::SetPicker(*w.Picker2, "31/01/2567");
  // Setting the pickers does not process, so the handler is called. The log was empty until now,
  // and exactly one message is expected.
  w.SpeedButton1Click();
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].text, kMsgDataNotFound);
  EXPECT_EQ(w.Label15->text(), "0.00");
  EXPECT_TRUE(w.SpeedButton4->isEnabled());
  w.SpeedButton4->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  // For an empty result the report prints a blank here, although the window itself shows 0.00.
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("QRLabel18"), std::vector<QString>{""});
}

TEST_F(HistoryTest, PartyWindowCaptionsAndPickByName) {
  Trep_history_na w;
  w.onFirstActivation();
  EXPECT_EQ(w.windowTitle(), "ประวัติการซื้อ-ขายสินค้า (โดยชื่อลูกค้า)");
  EXPECT_EQ(w.GroupBox1->title(), "  ค้นหาชื่อลูกค้า");
  // The first column's heading follows the kind: the seller for purchases, the customer once sales
  // are chosen.
  EXPECT_EQ(w.GridModel->headerData(0, Qt::Horizontal).toString(), "ชื่อผู้ขาย");
  w.ChooseKind(THistoryKind::kSales);
  EXPECT_EQ(w.windowTitle(), " ประวัติการขาย (โดยชื่อลูกค้า");
  EXPECT_EQ(w.GroupBox1->title(), "  ค้นหาชื่อลูกค้า");
  EXPECT_EQ(w.RadioGroup2->title(), "ลูกค้า");
  EXPECT_EQ(w.GridModel->headerData(0, Qt::Horizontal).toString(), "ชื่อลูกค้า");

  // From the panel: the name typed picks the party, "กลับ" takes it without processing.
  w.ChooseScope(true);
  w.Button2->click();
  w.Edit2->setText("ลูกค้า");
  emit w.Edit2->returnPressed();
  w.Button1->click();
  EXPECT_EQ(w.Edit1->text(), "ลูกค้าหนึ่ง");
  // In this window Chosen is the name itself and not a code. That is why processing then finds one
  // document each of C01 and C02, 20 + 7 = 27.00.
  EXPECT_EQ(w.Chosen(), "ลูกค้าหนึ่ง");
  EXPECT_EQ(w.GridModel->rowCount(), 0);
  w.SpeedButton1Click();
  EXPECT_EQ(w.GridModel->rowCount(), 2);
  EXPECT_EQ(w.windowTitle(), " ประวัติการขาย (โดยชื่อลูกค้า) ");
  EXPECT_EQ(w.Label15->text(), "27.00");
}

TEST_F(HistoryTest, AnEngineErrorGivesBackTheButtonTheCursorAndTheCaption) {
  Trep_history_pro w;
  w.onFirstActivation();
  // The window starts on purchases, which read order1, so dropping that table makes the next
  // processing fail inside the engine. It is dropped only after the activation, so that the window
  // opens normally.
  report_testing::Sql(data_, "drop table order1");
  w.ProcessButton->click();
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  EXPECT_FALSE(w.ProcessButton->isHidden());
  // A null override cursor means no hourglass is left on Qt's cursor stack; one missing restore
  // would leave it over the whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(w.windowTitle(), " ประวัติการซื้อ (โดยชื่อสินค้า)");
  EXPECT_EQ(w.GridModel->rowCount(), 0);
}

TEST_F(HistoryTest, PrintedListReadBackFromItsPdf) {
  // Forty more sale lines of P02 on 15/03/2567: two pages.
  std::vector<QString> sql;
  for (int i = 0; i < 40; ++i)
    sql.push_back(QString("insert into invoice1 (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRICE, TOTAL, "
                          "STK_POST) values ('SALV2000004', 'P02', 'ดินสอ', 1, 0.1, 0.1, 1)"));
  // The lines carry no date of their own. This header places them on 15/03/2567, inside the
  // period.
  sql.push_back("insert into invoice (INV_NO, INV_DATE, CUST_NAME) values ('SALV2000004', "
                "'15/03/2567', 'คุณสอง')");
  SqlAll(data_, sql);
  Trep_history_pro w;
  w.onFirstActivation();
  w.ChooseKind(THistoryKind::kSales);
  w.SpeedButton1Click();
  EXPECT_EQ(w.Label15->text(), "95.20");  // 91.20 + forty times 0.10, exactly
  QTemporaryDir dir;
  const QString pdf = dir.filePath("history.pdf");
  TReportLayout layout;
  // The layout is built and saved directly, without clicking the report button, so the PDF holds
  // the rows processed just above.
  w.BuildLayout(layout);
  ASSERT_EQ(sink_.SavePdf(layout, pdf), TReportResult::kDone);
  // The page count is asserted first because the text of page 2 is read next.
  ASSERT_EQ(report_testing::PdfPageCount(pdf), 2);
  const QString first = report_testing::PdfText(pdf, 1);
  const QString last = report_testing::PdfText(pdf, 2);
  using report_testing::Spaced;
  // Thai texts are put through Spaced on both sides so that they are compared in the same form;
  // dates, numbers and document codes are matched as they stand.
  EXPECT_TRUE(Spaced(first).contains(Spaced("ประวัติการขาย")));
  EXPECT_TRUE(first.contains("01/03/2567"));
  EXPECT_TRUE(first.contains("31/03/2567"));
  EXPECT_TRUE(first.contains("SALN1000001"));
  EXPECT_TRUE(first.contains("64.20"));
  EXPECT_TRUE(Spaced(first).contains(Spaced("หน้า 1")));
  EXPECT_TRUE(Spaced(last).contains(Spaced("หน้า 2")));
  EXPECT_TRUE(Spaced(last).contains(Spaced("รวมเงิน")));
  EXPECT_TRUE(last.contains("95.20"));   // the summary, once, at the end
  EXPECT_FALSE(first.contains("95.20"));
}

}  // namespace
}  // namespace sdb::app
