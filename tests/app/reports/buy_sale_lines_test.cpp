// Labels: reports
// The document-line lists on a creator-made data folder: which documents a period and a tax
// kind take (one day, a year end, an empty date; a VAT purchase only under VAT), the totals
// (a header without lines still adds its discount), one document's lines together, the CSV
// bytes, and the sale lines by time range and by salesperson.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCalendarWidget>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/platform/window_database.h"
#include "app/reports/buy_sale_lod.h"
#include "app/reports/buy_sale_lod_model.h"
#include "app/reports/buy_sale_time.h"
#include "app/reports/report_messages.h"
#include "app/reports/report_windows.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

using report_testing::SqlAll;

// Shared setup for the model tests: one real data folder, a window database opened on it, and two
// queries attached to that database. Tests fill the folder with Header() and Line(), run a model
// on the queries and read back what lines_ then holds.
class BuySaleLinesTest : public testing::TDataFolderTest {
 protected:
  // Both queries find their database by name, so the database has to be made first, and the name
  // is taken from it rather than typed again.
  void SetUp() override {
    TSDBDatabase& db = MakeWindowDatabase(owner_, "d_lod_test", {data_.DatabaseFile(), 16, true});
    lines_ = &owner_.Create<TSDBQuery>();
    lines_->SetDatabaseName(db.DatabaseName());
    discounts_ = &owner_.Create<TSDBQuery>();
    discounts_->SetDatabaseName(db.DatabaseName());
  }

  // A header: number, date, party, discount, time, salesperson code and name.
  void Header(const char* table, const char* no, const char* date, double discount = 0,
              const char* time = "10:00:00", const char* sale_no = "S1",
              const char* sale_name = "สมชาย") {
    // The first arg() call fills %1 to %4 together, the next ones the lowest number still left.
    // Values are pasted into the SQL as they are, so a single quote, or a percent sign followed by
    // a digit, would spoil the statement. The customer is fixed as C01; a test that needs another
    // updates the row afterwards.
    SqlAll(data_, {QString("insert into %1 (INV_NO, INV_DATE, INV_TIME, CUST_NO, DISCOUNT, "
                           "SALE_NO, SALE_NAME) values ('%2', '%3', '%4', 'C01', %5, '%6', '%7')")
                       .arg(table, no, date, time)
                       .arg(discount)
                       .arg(sale_no, sale_name)});
  }
  // A line: the line's own discount, price, tax and total differ from any header column.
  void Line(const char* table, const char* no, const char* pro_no, double qty, double unit,
            double price, double tax, double total, const QString& name = "สินค้า",
            const char* unit_text = "'ชิ้น'") {
    // unit_text lands in the SQL without added quotes, so a caller passes either a quoted text or
    // the bare word NULL. The line's DISCOUNT is fixed at 5, which no header in these tests uses,
    // so a mix-up of the two columns shows.
    SqlAll(data_, {QString("insert into %1 (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, "
                           "UNIT_PRICE, DISCOUNT, PRICE, TAX, TOTAL) values ('%2', '%3', '%4', "
                           "%5, %6, %7, 5, %8, %9, %10)")
                       .arg(table, no, pro_no, name)
                       .arg(qty)
                       .arg(unit_text)
                       .arg(unit)
                       .arg(price)
                       .arg(tax)
                       .arg(total)});
  }

  // Gives one number per row of lines_, in result order, separated by blanks: a document with two
  // lines appears twice, and an empty result gives an empty string. The query is rewound at the
  // end, so a caller can read the first row straight afterwards.
  std::string Documents() {
    std::string docs;
    for (lines_->First(); !lines_->Eof(); lines_->Next())
      docs += (docs.empty() ? "" : " ") + lines_->FieldByName("inv_no").AsString();
    lines_->First();
    return docs;
  }

  // The database and both queries are created through owner_; the two pointers only refer to them
  // and must not be deleted here.
  TSDBComponentOwner owner_;
  TSDBQuery* lines_ = nullptr;
  TSDBQuery* discounts_ = nullptr;
};

// Dates are stored as day-first text, so the data is chosen to catch a plain text comparison.
// PURN3000004 of 24/12/2566 lies one day before the year-end period, yet as text it falls between
// "05/01/2567" and "25/12/2566", the reversed period that must give nothing.
TEST_F(BuySaleLinesTest, PeriodsAndTaxKindsChooseTheLines) {
  Header("order0", "PURN3000001", "31/12/2566", 1.5);
  Header("order0", "PURN3000002", "01/01/2567", 2.25);
  Header("order0", "PURV4000001", "31/12/2566", 9);
  Header("order0", "PURN3000003", "  /  /    ", 100);
  Header("order0", "PURN3000004", "24/12/2566", 100);
  Line("order1", "PURN3000001", "A", 1, 10, 10, 0, 10);
  Line("order1", "PURN3000002", "B", 2, 20, 40, 0, 40);
  Line("order1", "PURV4000001", "C", 1, 100, 100, 7, 107);
  Line("order1", "PURN3000003", "D", 1, 50, 50, 0, 50);
  Line("order1", "PURN3000004", "E", 1, 50, 50, 0, 50);

  struct Case {
    const char* from;
    const char* to;
    int tax_kind;
    const char* documents;
  };
  const Case cases[] = {
      {"31/12/2566", "31/12/2566", 0, "PURN3000001"},               // one day
      {"25/12/2566", "05/01/2567", 0, "PURN3000001 PURN3000002"},  // across the year end
      {"31/12/2566", "31/12/2566", 1, "PURV4000001"},               // "4" only under VAT
      {"05/01/2567", "25/12/2566", 0, ""},                          // reversed: nothing
      {"01/01/2500", "31/12/2600", 1, "PURV4000001"},               // empty date never in
  };
  // One model and one pair of queries serve all cases, so each Run must fully replace the result
  // of the one before.
  TBuySaleLodModel model(TLineSide::kPurchases);
  for (const Case& c : cases) {
    model.Run(*lines_, *discounts_, c.from, c.to, c.tax_kind);
    EXPECT_EQ(Documents(), c.documents) << c.from << "-" << c.to << " kind " << c.tax_kind;
  }
  // The empty-dated header and its line stay out of the widest period too.
  model.Run(*lines_, *discounts_, "01/01/2500", "31/12/2600", 0);
  // PURN3000004 has the earliest date of the three but comes last, which shows that the date does
  // not decide the order.
  EXPECT_EQ(Documents(), "PURN3000001 PURN3000002 PURN3000004");  // by document number
  // 1.50 + 2.25 + 100 from the three flat-rate headers inside the period. The empty-dated header
  // would make it 203.75, and the VAT purchase would add 9.
  EXPECT_EQ(model.Discount().Format("0.00"), "103.75");
}

TEST_F(BuySaleLinesTest, TotalsReadTheLinesOwnColumns) {
  // The header's TOTAL, TAX and DISCOUNT must not be taken for the line's.
  Header("invoice", "SALV2000001", "15/03/2567", 3.5);
  // Figures far from any line's: if a total were read from the header's TOTAL or TAX, the sums
  // below would be off by hundreds.
  SqlAll(data_, {"update invoice set TOTAL = 999, TAX = 99 where INV_NO = 'SALV2000001'"});
  Header("invoice", "SALV2000002", "15/03/2567", 1);  // a header without lines
  Header("invoice", "SALV2000003", "15/03/2567");
  Line("invoice1", "SALV2000003", "X", 1, 5, 5, 0.35, 5.35);
  Line("invoice1", "SALV2000001", "A", 2, 12.5, 25, 1.75, 26.75);
  Line("invoice1", "SALV2000003", "Y", 1, 1, 1, 0.07, 1.07);
  Line("invoice1", "SALV2000001", "B", 3, 0.1, 0.3, 0.02, 0.32);

  TBuySaleLodModel model(TLineSide::kSales);
  model.Run(*lines_, *discounts_, "15/03/2567", "15/03/2567", 1);
  // One document's lines together, in document-number order, though entered interleaved.
  EXPECT_EQ(Documents(), "SALV2000001 SALV2000001 SALV2000003 SALV2000003");
  // Reads the row the query stands on, which is the first one only because Documents() has just
  // rewound it. That row is product A: 2 at 12.50 makes 25.00, plus tax 1.75 is 26.75.
  const TLineValues first = LineValuesOf(*lines_);
  EXPECT_DOUBLE_EQ(first.tt_price, 25.0);
  EXPECT_DOUBLE_EQ(first.total_price, 25.0);
  EXPECT_DOUBLE_EQ(first.total_rate_vat, 1.75);
  EXPECT_DOUBLE_EQ(first.total_vat, 26.75);
  // Header and line both have a DISCOUNT column; in the joined result the line's is reached as
  // DISCOUNT_1. The 5 is the line's own, where the header has 3.5.
  EXPECT_EQ(lines_->FieldByName("DISCOUNT_1").AsFloat(), 5);
  // Net is 26.75 + 0.32 + 5.35 + 1.07 = 33.49 and tax 1.75 + 0.02 + 0.35 + 0.07 = 2.19, which
  // leaves 31.30 before tax. The discounts 3.50 + 1.00 give 4.50, so 28.99 remains.
  EXPECT_EQ(model.Net().Format("0.00"), "33.49");
  EXPECT_EQ(model.Vat().Format("0.00"), "2.19");
  EXPECT_EQ(model.Discount().Format("0.00"), "4.50");  // the header without lines counts
  EXPECT_EQ(model.BeforeTax().Format("0.00"), "31.30");
  EXPECT_EQ(model.AfterDiscount().Format("0.00"), "28.99");  // under VAT too
  // Which pairs are shown depends on the tax kind alone: the tax under VAT (1), the discount under
  // flat rate (0). The model works out both sums either way, as the checks above show.
  EXPECT_FALSE(TBuySaleLodModel::DiscountPairsShown(1));
  EXPECT_TRUE(TBuySaleLodModel::TaxPairShown(1));
  EXPECT_TRUE(TBuySaleLodModel::DiscountPairsShown(0));
  EXPECT_FALSE(TBuySaleLodModel::TaxPairShown(0));
  // Flat rate: none of them.
  model.Run(*lines_, *discounts_, "15/03/2567", "15/03/2567", 0);
  // All three documents are VAT sales, so the flat-rate run must also clear the totals left by the
  // run before, the discount of the header without lines included.
  EXPECT_EQ(lines_->RecordCount(), 0);
  EXPECT_EQ(model.Net().Format("0.00"), "0.00");
  EXPECT_EQ(model.Discount().Format("0.00"), "0.00");
}

// Opened in binary mode so that "\r\n" reaches the comparison unchanged on every platform. A file
// that cannot be opened reads as an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Pins the export byte by byte: heading, column titles, one row per line, two closing lines. The
// data covers the awkward fields, namely double quotes in a customer code and a product name, Thai
// text, and a unit that is NULL.
TEST_F(BuySaleLinesTest, CsvExportGoldenBytes) {
  Header("invoice", "SALN1000001", "05/03/2567");
  SqlAll(data_, {"update invoice set CUST_NO = 'C\"7' where INV_NO = 'SALN1000001'"});
  Line("invoice1", "SALN1000001", "P01", 2, 150, 300, 0, 300, "ถ้วย \"ใหญ่\"");
  Line("invoice1", "SALN1000001", "P02", 1, 12.5, 12.5, 0, 12.5, "ชา", "NULL");
  TBuySaleLodModel model(TLineSide::kSales);
  model.Run(*lines_, *discounts_, "05/03/2567", "05/03/2567", 0);

  const std::filesystem::path folder = data_.AppDataPath();
  const QString message = model.Export(*lines_, folder);
  EXPECT_EQ(message, QString::fromUtf8(kMsgExportedTo).arg("Report_Sale.csv"));
  // The Thai parts are converted to code page 874, since this source holds them as Unicode. Every
  // field is quoted, a quote inside a field is doubled, the NULL unit becomes an empty field, and
  // numbers carry no padding zeros (12.5, 300).
  const std::string expected =
      "<Zenda Belvoxi (Tesmar) 5.0>\r\nReport_Sale ..\r\n\r\n" +
      ToCp874(QStringLiteral("ใบสำคัญ , วันที่ , รหัสลูกค้า , รหัสสินค้าค้า , ชื่อสินค้า , จำนวน , "
                             "หน่วยนับ , เป็นเงิน , ลด % , รวม , มูลค่าภาษี , รวมสุทธิ \r\n")) +
      ToCp874(QStringLiteral("\"SALN1000001\",\"05/03/2567\",\"C\"\"7\",\"P01\",\"ถ้วย "
                             "\"\"ใหญ่\"\"\",\"2\",\"ชิ้น\",\"300\",\"5\",\"300\",\"0\",\"300\"\r\n"
                             "\"SALN1000001\",\"05/03/2567\",\"C\"\"7\",\"P02\",\"ชา\",\"1\",\"\","
                             "\"12.5\",\"5\",\"12.5\",\"0\",\"12.5\"\r\n")) +
      " \r\n \r\n";
  EXPECT_EQ(ReadBytes(folder / "Report_Sale.csv"), expected);
  // A finished export must leave no temporary file beside the result.
  EXPECT_FALSE(std::filesystem::exists(folder / "Report_Sale.csv.tmp"));

  // A second export replaces the file, with the rows of the last processing.
  model.Run(*lines_, *discounts_, "06/03/2567", "06/03/2567", 0);
  model.Export(*lines_, folder);
  // With no rows the file is the heading followed directly by the closing lines. The expected text
  // is cut before the first data row, which drops the closing lines too, so they are added again.
  EXPECT_EQ(ReadBytes(folder / "Report_Sale.csv"),
            expected.substr(0, expected.find("\"SALN")) + " \r\n \r\n");
  // A folder that does not exist: the failure is raised.
  EXPECT_THROW(model.Export(*lines_, folder / "missing"), std::runtime_error);
}

// Flat-rate and VAT sales are listed together here, because this model takes no tax kind. Two of
// the three names start with "สม", so the prefix cases can tell a partial match from a full one.
TEST_F(BuySaleLinesTest, SaleLinesByTimeAndBySalesperson) {
  Header("invoice", "SALN1000001", "10/03/2567", 0, "09:00:00", "S1", "สมชาย");
  Header("invoice", "SALV2000001", "10/03/2567", 0, "10:30:00", "S2", "สมหญิง");
  Header("invoice", "SALV2000002", "10/03/2567", 0, "12:00:00", "S3", "มานี");  // credit note
  Line("invoice1", "SALN1000001", "A", 1, 10, 10, 0, 10);
  Line("invoice1", "SALV2000001", "B", 1, 20, 20, 1.4, 21.4);
  Line("invoice1", "SALV2000002", "C", -1, 5, -5, -0.35, -5.35);

  struct Case {
    TSaleLineFilter filter;
    const char* first;
    const char* last;
    const char* documents;
  };
  // Both ends of a time range are included: 09:00:00 to 10:30:00 takes both sales, and 10:30:00 to
  // 10:30:00 still takes one. An empty prefix takes everybody, and so does "%", which works as a
  // wildcard.
  const Case cases[] = {
      {TSaleLineFilter::kTimeRange, "09:00:00", "10:30:00", "SALN1000001 SALV2000001"},
      {TSaleLineFilter::kTimeRange, "10:30:00", "10:30:00", "SALV2000001"},
      {TSaleLineFilter::kTimeRange, "12:00:00", "09:00:00", ""},  // reversed
      {TSaleLineFilter::kAllTimes, "", "", "SALN1000001 SALV2000001 SALV2000002"},
      {TSaleLineFilter::kSalesperson, "S2", "", "SALV2000001"},
      {TSaleLineFilter::kNamePrefix, "สม", "", "SALN1000001 SALV2000001"},
      {TSaleLineFilter::kNamePrefix, "", "", "SALN1000001 SALV2000001 SALV2000002"},
      {TSaleLineFilter::kNamePrefix, "%", "", "SALN1000001 SALV2000001 SALV2000002"},
      {TSaleLineFilter::kAllSalespeople, "", "", "SALN1000001 SALV2000001 SALV2000002"},
  };
  TSaleLinesModel model;
  for (const Case& c : cases) {
    model.Run(*lines_, "10/03/2567", "10/03/2567", c.filter, QString::fromUtf8(c.first),
              QString::fromUtf8(c.last));
    EXPECT_EQ(Documents(), c.documents) << static_cast<int>(c.filter) << " " << c.first;
  }
  model.Run(*lines_, "10/03/2567", "10/03/2567", TSaleLineFilter::kAllTimes, {}, {});
  // The credit note's negative line is subtracted: 10.00 + 21.40 - 5.35 = 26.05, with tax 1.40 -
  // 0.35 = 1.05.
  EXPECT_EQ(model.Net().Format("0.00"), "26.05");
  EXPECT_EQ(model.Vat().Format("0.00"), "1.05");
  // Another day: nothing.
  model.Run(*lines_, "11/03/2567", "11/03/2567", TSaleLineFilter::kAllTimes, {}, {});
  EXPECT_EQ(Documents(), "");
  EXPECT_EQ(model.Net().Format("0.00"), "0.00");
}

// Adds what a whole window needs to the data folder: application state pointed at it, a sink that
// records printed reports, message boxes kept in a log, and a fixed clock.
class BuySaleWindowTest : public BuySaleLinesTest {
 protected:
  // This hides the base version, which must still be called or lines_ and discounts_ stay null.
  // The clock stands on the date of the test documents (2024 + 543 = 2567), so the windows find
  // them without any date being picked.
  void SetUp() override {
    BuySaleLinesTest::SetUp();
    report_testing::PointStateAt(data_);
    fakes_.Services.ReportSink = &sink_;
    fakes_.Services.DataFolder.SetRoot(QString::fromStdString(data_.AppDataPath()));
    fakes_.Clock.Time = QDateTime(QDate(2024, 3, 10), QTime(9, 0));  // 10/03/2567
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

TEST_F(BuySaleWindowTest, LineListWindowTotalsKindsAndExport) {
  Header("order0", "PURN3000001", "10/03/2567", 2);
  Header("order0", "PURV4000001", "10/03/2567", 7);
  Line("order1", "PURN3000001", "A", 2, 50, 100, 0, 100);
  Line("order1", "PURV4000001", "B", 1, 100, 100, 7, 107);
  // This setting picks the side the window lists: "0" gives purchases from order0 and order1, "1"
  // gives sales, as the printing test below uses it. It is set before the window is made.
  AppState().LineReportKind = "0";
  RegisterReportWindows();
  // Made by class name through the registry, so the registration is tested as well. The cast to a
  // reference throws if the name leads to another class.
  std::unique_ptr<QWidget> made(FindWindowClass("Trbuy_sale_lod")());
  auto& window = dynamic_cast<Trbuy_sale_lod&>(*made);
  window.onFirstActivation();
  EXPECT_EQ(window.windowTitle(), "รายการซื้อ-นำเข้า");
  // Nothing has been processed yet, so there is nothing to export. The window starts on the flat
  // rate, which shows the discount (Label10) and hides the tax (Label6).
  EXPECT_FALSE(window.SpeedButton8->isEnabled());
  EXPECT_TRUE(window.Label6->isHidden());
  EXPECT_FALSE(window.Label10->isHidden());

  window.ProcessButton->click();
  EXPECT_EQ(window.GridModel->rowCount(), 1);
  // The grid's amount is price times quantity, its money columns in the report mask.
  for (int column : {5, 7, 9})
    EXPECT_EQ(window.GridModel->index(0, column).data().toString(), "100.00") << column;
  // Only the flat-rate purchase counts: 2 at 50 makes 100.00, less its discount of 2.00 leaves
  // 98.00.
  EXPECT_EQ(window.Label12->text(), "100.00");
  EXPECT_EQ(window.Label10->text(), "2.00");
  EXPECT_EQ(window.Label7->text(), "98.00");
  EXPECT_EQ(window.Label8->text(), "98.00");
  EXPECT_TRUE(window.SpeedButton8->isEnabled());

  // The other kind only changes the pairs shown until the next processing.
  window.ChooseTaxKind(1);
  EXPECT_FALSE(window.Label6->isHidden());
  EXPECT_TRUE(window.Label10->isHidden());
  EXPECT_EQ(window.Label8->text(), "98.00");
  window.SpeedButton8->click();  // still the flat-rate rows
  // The export follows the rows of the last processing, not the tax kind chosen since, so the VAT
  // purchase must not be in the file.
  const std::string bytes = ReadBytes(std::filesystem::path(data_.AppDataPath()) / "Report_Buy.csv");
  EXPECT_NE(bytes.find("\"PURN3000001\""), std::string::npos);
  EXPECT_EQ(bytes.find("PURV4000001"), std::string::npos);
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].text, QString::fromUtf8(kMsgExportedTo).arg("Report_Buy.csv"));

  window.ProcessButton->click();  // value-added: net 107 less the discount 7
  EXPECT_EQ(window.Label6->text(), "7.00");
  EXPECT_EQ(window.Label8->text(), "100.00");

  // A folder that cannot take the file: the error box, no success.
  fakes_.Services.DataFolder.SetRoot(QString::fromStdString(data_.AppDataPath()) + "missing/");
  window.SpeedButton8->click();
  // The size is asserted before the second entry is read, so a missing box ends the test instead
  // of reading past the end of the log.
  ASSERT_EQ(fakes_.Boxes.Log.size(), 2u);
  EXPECT_EQ(fakes_.Boxes.Log[1].kind, TMsgKind::kError);

  // A reversed period: nothing, 0.00, no export.
  TReportWindow::SetPicker(*window.Picker1, "11/03/2567");
  window.ProcessButton->click();
  EXPECT_EQ(window.Label8->text(), "0.00");
  EXPECT_FALSE(window.SpeedButton8->isEnabled());
}

// The lines of SALV2000001 are entered on both sides of SALV2000002's. Its footer is right only if
// the rows are brought together by document before printing, otherwise its sum would be split in
// two.
TEST_F(BuySaleWindowTest, PrintedListsCloseEachDocumentWithItsOwnSums) {
  Header("invoice", "SALV2000001", "10/03/2567", 1.5, "09:00:00");
  Header("invoice", "SALV2000002", "10/03/2567", 0, "11:00:00");
  Line("invoice1", "SALV2000001", "A", 2, 12.5, 25, 1.75, 26.75);
  Line("invoice1", "SALV2000002", "C", 1, 0.1, 0.1, 0.01, 0.11);
  Line("invoice1", "SALV2000001", "B", 1, 10, 10, 0.7, 10.7);
  AppState().LineReportKind = "1";
  AppState().TimeReportKind = "1";
  Trbuy_sale_lod window;
  window.onFirstActivation();
  EXPECT_TRUE(window.SpeedButton4->isHidden());
  window.ChooseTaxKind(1);
  window.ProcessButton->click();
  ASSERT_FALSE(window.SpeedButton4->isHidden());
  // The click order fixes the order of the recorded runs: 0 and 1 are the lines and the documents
  // of the first layout, 2 and 3 the same for the second.
  for (QPushButton* button :
       {window.SpeedButton4, window.SpeedButton5, window.SpeedButton6, window.SpeedButton7})
    button->click();
  ASSERT_EQ(sink_.Runs.size(), 4u);
  const TReportPageModel& detail1 = sink_.Runs[0].Pages;
  EXPECT_EQ(detail1.AllTexts("TotalVat"),
            (std::vector<QString>{"26.75", "10.70", "0.11"}));
  // One footer per document, with sums starting again at zero: 26.75 + 10.70 = 37.45 and a
  // quantity of 2 + 1 = 3, then 0.11 and 1 for the second.
  EXPECT_EQ(detail1.AllTexts("FootTotal"), (std::vector<QString>{"37.45", "0.11"}));
  EXPECT_EQ(detail1.AllTexts("FootQty"), (std::vector<QString>{"3.00", "1.00"}));
  EXPECT_TRUE(detail1.AllTexts("FootNo").empty());
  EXPECT_EQ(detail1.AllTexts("QRLabel40"), (std::vector<QString>{"36.06"}));  // 37.56 - 1.50
  // Tax of all three lines: 1.75 + 0.70 + 0.01.
  EXPECT_EQ(detail1.AllTexts("QRLabel39"), (std::vector<QString>{"2.46"}));
  EXPECT_EQ(detail1.AllTexts("PageNumber").front(), "หน้า 1");
  const TReportPageModel& summary1 = sink_.Runs[1].Pages;
  EXPECT_TRUE(summary1.AllTexts("TotalVat").empty());
  EXPECT_EQ(summary1.AllTexts("FootNo"), (std::vector<QString>{"SALV2000001", "SALV2000002"}));
  EXPECT_EQ(summary1.AllTexts("FootAmount").size(), 0u);  // no amount in this form
  EXPECT_TRUE(sink_.Runs[2].Pages.AllTexts("FootTotal").empty());  // layout 2 detail: no footer
  // Amounts before tax: 25.00 + 10.00 for the first document and 0.10 for the second.
  EXPECT_EQ(sink_.Runs[3].Pages.AllTexts("FootAmount"), (std::vector<QString>{"35.00", "0.10"}));

  // The time window's summary: one footer line per document with its time, and the totals.
  Trbuy_sale_time time;
  time.onFirstActivation();
  time.ProcessButton->click();
  time.SpeedButton5->click();
  // The time window prints into the same sink, so its report is the newest run. Its total of 37.56
  // is the plain net; the discount of 1.50 is not taken off as it is in the line list.
  const TReportPageModel& pages = sink_.Runs.back().Pages;
  EXPECT_EQ(pages.AllTexts("FootKey"), (std::vector<QString>{"09:00:00", "11:00:00"}));
  EXPECT_TRUE(pages.AllTexts("FootNo").empty());
  EXPECT_EQ(pages.AllTexts("SumTotal"), (std::vector<QString>{"37.56"}));
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

TEST_F(BuySaleWindowTest, TimeAndSalespersonWindows) {
  Header("invoice", "SALN1000001", "10/03/2567", 0, "09:00:00", "S1", "สมชาย");
  Header("invoice", "SALV2000001", "10/03/2567", 0, "10:30:00", "S2", "มานี");
  Line("invoice1", "SALN1000001", "A", 1, 10, 10, 0, 10);
  Line("invoice1", "SALV2000001", "B", 1, 20, 20, 1.4, 21.4);

  AppState().TimeReportKind = "1";
  AppState().NameReportKind = "1";
  Trbuy_sale_time time;
  time.onFirstActivation();
  EXPECT_TRUE(time.Edit1->isHidden());
  // The calendar closing lists at once, before any press of the button.
  emit time.Picker2->calendarWidget()->clicked(QDate(2024, 3, 10));
  EXPECT_EQ(time.GridModel->rowCount(), 2);
  // 10.00 + 21.40 = 31.40, of which 1.40 is tax; both tax kinds are in the list.
  EXPECT_EQ(time.Label12->text(), "31.40");
  EXPECT_EQ(time.Label6->text(), "1.40");
  EXPECT_EQ(time.Label8->text(), "31.40");
  time.ChooseFilter(0);
  EXPECT_FALSE(time.Edit1->isHidden());
  // Clicking a row copies its time into both boxes. The range then starts and ends at 10:30:00,
  // and since both ends are included, Enter narrows the list to that one sale.
  time.GridRowClick(1);
  EXPECT_EQ(time.Edit1->text(), "10:30:00");
  EXPECT_EQ(time.Edit2->text(), "10:30:00");
  emit time.Edit2->returnPressed();
  ASSERT_EQ(time.GridModel->rowCount(), 1);
  EXPECT_EQ(time.Query1->FieldByName("inv_no").AsString(), "SALV2000001");

  Trbuy_sale_name name;
  name.onFirstActivation();
  name.ChooseFilter(1);  // "ชื่อ"
  // Two letters are enough, as the name is matched from its start: "มา" finds "มานี" and not
  // "สมชาย". The row click below then puts the full name into the box.
  name.Edit1->setText("มา");
  emit name.Edit1->returnPressed();
  ASSERT_EQ(name.GridModel->rowCount(), 1);
  EXPECT_EQ(name.Label8->text(), "21.40");
  name.GridRowClick(0);
  EXPECT_EQ(name.Edit1->text(), "มานี");
  name.ChooseFilter(0);  // "รหัส": the box empties
  EXPECT_EQ(name.Edit1->text(), "");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

}  // namespace
}  // namespace sdb::app
