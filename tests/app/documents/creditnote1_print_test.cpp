// Labels: creditnotes layouts
// The credit-note window's print button reaches the credit-note layout: a note saved and
// credited in the window previews TPrnNOTE8_1_1 with the totals the window shows.
#include <gtest/gtest.h>

#include "app/documents/creditnote1.h"
#include "app/documents/document_print.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/printing/sale_print.h"
#include "app/shell/app_state.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app {
namespace {

using testing::TWindowFolderTest;

QString U(const char* text) { return QString::fromUtf8(text); }

// Redirects printing into a recording sink, fixes the clock and stores one sale invoice for the
// window to credit. The base class supplies the data folder, the file and the service doubles.
class CreditNotePrintTest : public TWindowFolderTest {
 protected:
  CreditNotePrintTest() {
    // SetDocumentPrinter hands back the printer it replaces. The destructor puts that one back, so
    // the direct opening by layout name ends with this fixture.
    previous_printer_ = SetDocumentPrinter(
        [](const TDocumentPrintRequest& r) { OpenLayoutByName(r.Layout, r.Preview); });
    fakes_.Services.ReportSink = &sink_;
    fakes_.Clock.Time = QDateTime(QDate(2024, 1, 15), QTime(9, 5, 3));
    // The layouts connect on their own, to the file the program's settings name.
    TAppState& s = AppState();
    s.UserLevel = 1;
    s.DatabaseFilePath = QString::fromStdString(data_.DatabaseFile());
    s.AppDataPath = QString::fromStdString(data_.AppDataPath());
    s.DbMaxConnections = 16;
    s.DbMultiUser = true;
    file_.Exec("update tovansys set type_vat = '0', prefix2 = 'SALV', view1 = '0'");
    // The counter holds the last number issued, so the first note saved here becomes SALV2000002.
    // It has to match the invoice inserted below.
    file_.Exec("update que set que_inv_v = 'SALV2000001'");
    file_.Exec("insert into customer (cust_no, cust_name, cust_cre) values ('M1', :p1, :p2)", {"สมาชิกหนึ่ง", "สด"});
    file_.Exec("insert into sale (sale_no, sale_name) values ('00002', :p1)", {"สมศรี"});
    // Five at 100.00 make 500, 7 percent VAT adds 35, and the sum is 535. The header and its line
    // below must agree on these figures.
    file_.Exec("insert into invoice (inv_no, inv_type, inv_date, cust_no, tax_rate, total, tax, sum_total) "
               "values ('SALV2000001', '2', '10/01/2567', 'M1', 7, 500, 35, 535)");
    file_.Exec("insert into invoice1 (inv_no, cust_no, pro_no, pro_name, pro_qty, unit_price, price, tax_rate, "
               "stk_post) values ('SALV2000001', 'M1', 'P1', :p1, 5, 100, 500, 7, 1)",
               {"สินค้าหนึ่ง"});
  }
  ~CreditNotePrintTest() override { SetDocumentPrinter(previous_printer_); }
  static QString One(const TReportPageModel& pages, const std::string& name) {
    const std::vector<QString> texts = pages.AllTexts(name);
    return texts.empty() ? QString("<none>") : texts.front();
  }

  TRecordingReportSink sink_;

 private:
  TDocumentPrinter previous_printer_;
};

TEST_F(CreditNotePrintTest, ThePrintButtonPreviewsTheSavedNoteWithItsTotals) {
  AppState().DocKind = 0;
  Tcreditnote1 w(TWindowFolderTest::Settings());
  ASSERT_TRUE(w.onFirstActivation());
  w.SpeedButton1->click();
  w.Edit2->setText(U("M1"));
  w.Edit2KeyPress();
  w.ComboBox1->setEditText(U("สด"));
  w.ComboBox3->setEditText(U("สมศรี"));
  w.DBEdit3->setText(U("สินค้าชำรุด"));
  w.SpeedButton8->click();
  ASSERT_EQ(w.Header().InvNo, "SALV2000002");
  w.BitBtn1->click();
  w.MaskEdit2->setText(U("SALV2000001"));
  w.Button10->click();
  w.DBGrid3->setCurrentIndex(w.DBGrid3->model()->index(0, 0));
  w.DBGrid3CellClick();
  // Crediting 2 of the 5 gives 200.00 plus 14.00 VAT, shown as -214.00 in the net field.
  w.Edit15->setText(U("2"));
  w.Button2->click();
  ASSERT_EQ(w.EditNet->text(), U("-214.00"));

  w.SpeedButton9->click();
  // Stops the test unless there was exactly one run, because Runs[0] is read next.
  ASSERT_EQ(sink_.Runs.size(), 1u);
  EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  EXPECT_EQ(One(pages, "QRLabel1"), U("ใบลดหนี้ / ใบกำกับภาษี"));
  EXPECT_EQ(One(pages, "QRDBText10"), U("สินค้าชำรุด"));
  EXPECT_EQ(One(pages, "QRDBText5"), U("-2.00"));
  EXPECT_EQ(One(pages, "QRLabel56"), w.EditOldValue->text());
  EXPECT_EQ(One(pages, "QRLabel55"), w.EditCorrected->text());
  EXPECT_EQ(One(pages, "QRLabel59"), w.EditCredit->text());
  EXPECT_EQ(One(pages, "QRLabel54"), w.EditVat->text());
  EXPECT_EQ(One(pages, "QRLabel53"), w.EditNet->text());
  // The comparisons above would also pass if window and layout were wrong in the same way. This
  // fixed figure, 5 x 100.00, ties the old value to the stored invoice.
  EXPECT_EQ(One(pages, "QRLabel56"), U("500.00"));
}

}  // namespace
}  // namespace sdb::app
