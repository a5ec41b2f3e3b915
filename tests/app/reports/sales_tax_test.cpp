// Labels: taxreports
// The monthly sales-tax and purchase-tax reports on a creator-made data folder: flat-rate
// documents never listed, credit notes lowering the totals, document-number order, totals with
// two integer digits on screen, a typed year, nothing before the first processing, and on every
// printed page the same footer totals and the month, business name, tax id and branch.
#include "app/reports/sales_tax.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "engine/access/query/query.h"
#include "tests/app/platform/report/number_fit_check.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

using report_testing::AddHeader;

// The windows under test are locals of each test body, so they are destroyed before any member
// here and before the data folder of the base class.
class TaxReportTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    report_testing::PointStateAt(data_);
    // The services keep only a pointer to the recorder, so sink_ has to outlive every window that
    // prints.
    fakes_.Services.ReportSink = &sink_;
    fakes_.Clock.Time = QDateTime(QDate(2020, 3, 15), QTime(9, 0));  // the year box ends at 2563
    // Each row gives number, date, name, amount before tax, tax and amount with tax. The first two
    // are stored against both number order and date order (20/03 has the lower number), so only a
    // sort by number gives the expected list.
    const report_testing::TDoc sales[] = {
        {"SALV2000002", "01/03/2567", "ลูกค้า ก", 10, 0.7, 10.7},
        {"SALV2000001", "20/03/2567", "คืนสินค้า", -4.5, -0.35, -4.85},  // a credit note
        {"SALN1000001", "10/03/2567", "เงินสด", 100, 0, 100},          // flat rate
        {"SALV2000009", "10/03/2566", "ปีก่อน", 50, 3.5, 53.5},
    };
    for (const auto& d : sales) AddHeader(data_, "invoice", d);
    AddHeader(data_, "order0", {"PURV4000001", "15/03/2567", "ผู้ขาย", 20, 1.4, 21.4});
    AddHeader(data_, "order0", {"PURN3000001", "15/03/2567", "ผู้ขายเหมา", 30, 0, 30});
  }

  // Joins the INV_NO values in the query's own order, so a comparison checks order as well as
  // content; an empty result gives an empty string.
  static std::string Rows(TSDBQuery& q) {
    std::string rows;
    for (q.First(); !q.Eof(); q.Next())
      rows += (rows.empty() ? "" : " ") + q.FieldByName("INV_NO").AsString();
    // Puts the cursor back on the first row, as the walk has moved the window's own query to its
    // end.
    q.First();
    return rows;
  }
  // The sum before tax, the tax and the sum with tax, in that order, exactly as the labels show
  // them.
  static std::string Totals(TTaxReportWindow& w) {
    return (w.Label4->text() + " " + w.Label1->text() + " " + w.Label6->text()).toStdString();
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

TEST_F(TaxReportTest, MonthListsInNumberOrderWithTwoDigitTotals) {
  TsTax sales;
  EXPECT_EQ(sales.ComboBox1->currentText(), "03");
  EXPECT_EQ(sales.ComboBox2->itemText(0), "2539");
  EXPECT_EQ(sales.ComboBox2->itemText(sales.ComboBox2->count() - 1), "2563");
  // No preview can be asked for until a month has been processed.
  EXPECT_FALSE(sales.BitBtn4->isEnabled());

  // Before the first processing leaving a box lists nothing.
  sales.ComboBox2->setCurrentText("2567");  // typed: outside the list
  // Setting the text from code does not emit editingFinished, so the test emits it to stand for
  // the user leaving the box.
  emit sales.ComboBox2->lineEdit()->editingFinished();
  EXPECT_EQ(sales.GridModel->rowCount(), 0);
  // The untouched label reads 0.00, while a processed month without documents reads 00.00, so the
  // two states can be told apart.
  EXPECT_EQ(sales.Label6->text(), "0.00");

  sales.ProcessButton->click();
  EXPECT_TRUE(sales.BitBtn4->isEnabled());
  EXPECT_EQ(Rows(*sales.Query1), "SALV2000001 SALV2000002");
  // 10 - 4.50 = 5.50, 0.70 - 0.35 = 0.35 and 10.70 - 4.85 = 5.85. The SALN document would have
  // raised the first sum to 105.50.
  EXPECT_EQ(Totals(sales), "05.50 00.35 05.85");

  const struct {
    const char *month, *year, *rows, *totals;
  } cases[] = {
      {"3", "2567", "", "00.00 00.00 00.00"},  // "3" is no stored month
      {"03", "2566", "SALV2000009", "50.00 03.50 53.50"},
      {"04", "2567", "", "00.00 00.00 00.00"},
  };
  // Once a month has been processed, leaving the month box is enough to list again with both
  // boxes; the button is not clicked here.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.month);
    sales.ComboBox1->setCurrentText(c.month);
    sales.ComboBox2->setCurrentText(c.year);
    emit sales.ComboBox1->lineEdit()->editingFinished();
    EXPECT_EQ(Rows(*sales.Query1), c.rows);
    EXPECT_EQ(Totals(sales), c.totals);
  }

  TbTax purchases;
  // Only the year is set: the month box opens on the clock's month, March, which is the month of
  // both purchases. Counting the PURN document would give 50.00 instead of 20.00.
  purchases.ComboBox2->setCurrentText("2567");
  purchases.ProcessButton->click();
  EXPECT_EQ(Rows(*purchases.Query1), "PURV4000001");
  EXPECT_EQ(Totals(purchases), "20.00 01.40 21.40");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

TEST_F(TaxReportTest, EveryPageCarriesTheMonthTheSellerAndTheMonthsTotals) {
  std::vector<QString> rows;
  // Numbers run from SALV2000101 to SALV2000140. The day is i % 28 + 1, so i = 27 gives 28 and i =
  // 28 gives 01, and every date exists in April. No amount with tax is inserted, only 1 and 0.07
  // per row: 40.00 + 2.80 = 42.80.
  for (int i = 1; i <= 40; ++i)
    rows.push_back(QString("insert into invoice (INV_NO, INV_DATE, CUST_NAME, TOTAL, TAX) values "
                           "('SALV2%1', '%2/04/2567', 'ลูกค้า', 1, 0.07)")
                       .arg(i + 100, 6, 10, QChar('0'))
                       .arg(i % 28 + 1, 2, 10, QChar('0')));
  report_testing::SqlAll(data_, rows);
  // The branch is stored as 002 and expected on paper as 00002, filled up to five digits.
  report_testing::Sql(
      data_, "update tovansys set OF_NAME = 'สโมสร', OF_TAXID = '0105500000001', OF_NO = '002'");
  TsTax sales;
  sales.ComboBox1->setCurrentText("04");
  sales.ComboBox2->setCurrentText("2567");
  sales.ProcessButton->click();
  EXPECT_EQ(Totals(sales), "40.00 02.80 42.80");
  sales.BitBtn4->click();
  // Stops the test here if nothing was recorded, since Runs[0] is read next.
  ASSERT_EQ(sink_.Runs.size(), 1u);
  EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  ASSERT_EQ(pages.Pages.size(), 2u);
  for (size_t page = 0; page < 2; ++page) {
    // The month's sum on both pages, not a subtotal: the 40 rows of 1.00 are spread over two
    // pages.
    EXPECT_EQ(pages.Texts(page, "TotalSum"), std::vector<QString>({"40.00"}));
    // The footer's amounts print as every amount does: 2.80, not the window's 02.80.
    EXPECT_EQ(pages.Texts(page, "TaxSum"), std::vector<QString>({"2.80"}));
    EXPECT_EQ(pages.Texts(page, "GrandLine"),
              std::vector<QString>({"ยอดรวมทั้งสิ้น : 42.80 บาท"}));
  }
  // Each document is printed once, with none lost or repeated at the page break.
  EXPECT_EQ(pages.AllTexts("InvNo").size(), 40u);
  EXPECT_EQ(pages.AllTexts("Total").front(), "1.00");

  QTemporaryDir dir;
  const QString pdf = dir.filePath("tax.pdf");
  ASSERT_TRUE(sink_.WritePdf(0, pdf));
  EXPECT_EQ(report_testing::PdfPageCount(pdf), 2);
  // The PDF helper counts pages from 1, the page model above from 0.
  for (int page = 1; page <= 2; ++page) {
    const QString text = report_testing::PdfText(pdf, page);
    // Every page says whose tax month it is.
    for (const char* word : {"40.00", "2.80", "สโมสร", "0105500000001", "สาขาที่ 00002",
                             "เดือนภาษี", "เมษายน พ.ศ. 2567"})
      EXPECT_TRUE(report_testing::Spaced(text).contains(QString::fromUtf8(word)))
          << page << " " << word;
    // The text 02.80 also contains 2.80, so the search above would accept the window's form too.
    EXPECT_FALSE(text.contains("02.80")) << page;
  }
}

TEST_F(TaxReportTest, TheWidestAmountsPrintWholeInsideTheirColumns) {
  // A month of the widest amounts the masks allow and a credit note of each: every number on
  // the page is read whole from the PDF and its ink lies inside its column.
  const report_testing::TDoc sales[] = {
      {"SALV2000101", "01/05/2567", "ลูกค้า ก", 123456.78, 8641.97, 132098.75},
      {"SALV2000102", "02/05/2567", "ลูกค้า ข", 1234567.89, 86419.75, 1320987.64},
      {"SALV2000103", "03/05/2567", "ลูกค้า ค", 12345678.90, 864197.52, 13209876.42},
      {"SALV2000104", "04/05/2567", "คืนสินค้า", -12345678.90, -864197.52, -13209876.42},
      {"SALV2000105", "05/05/2567", "คืนสินค้า", -1234567.89, -86419.75, -1320987.64},
  };
  // The two credit notes cancel the second and third documents, leaving 123,456.78 as the month's
  // sum before tax.
  for (const auto& d : sales) AddHeader(data_, "invoice", d);
  TsTax window;
  window.ComboBox1->setCurrentText("05");
  window.ComboBox2->setCurrentText("2567");
  window.ProcessButton->click();
  window.BitBtn4->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  QTemporaryDir dir;
  const QString pdf = dir.filePath("widest.pdf");
  ASSERT_TRUE(sink_.WritePdf(0, pdf));
  std::vector<QString> words;
  // Words are compared whole below, so a cut-off digit or an amount run together with its
  // neighbour is not found, and 12,345,678.90 is not satisfied by its negative.
  for (const report_testing::PdfWord& word : report_testing::PdfWords(pdf))
    words.push_back(word.text);
  for (const char* amount : {"123,456.78", "1,234,567.89", "12,345,678.90", "-12,345,678.90",
                             "-1,234,567.89", "864,197.52", "-864,197.52"})
    EXPECT_NE(std::find(words.begin(), words.end(), QString::fromUtf8(amount)), words.end())
        << amount;
  // Checks each number of the page model against the PDF. Texts with a space inside are passed
  // over, because they could not match a single word.
  for (const auto& page : pages.Pages)
    for (const TPageItem& item : page)
      if (item.Kind == TItemKind::kText && IsReportNumber(item.Text) &&
          !item.Text.trimmed().isEmpty() && !item.Text.trimmed().contains(' '))
        EXPECT_NE(std::find(words.begin(), words.end(), item.Text.trimmed()), words.end())
            << item.Element << " " << item.Text.toStdString();
  // Whole text in the PDF does not prove that it fits, as digits can be drawn past the column's
  // edge; this measures the drawn ink against the box.
  for (const report_testing::TNumberInk& ink : report_testing::NumberInk(pages, dir.path(), 200))
    EXPECT_TRUE(ink.Inside(0.15)) << ink.element << " " << ink.text.toStdString() << ": ink "
                                  << ink.left << "-" << ink.right << ", box " << ink.box.left()
                                  << "-" << ink.box.right();
}

}  // namespace
}  // namespace sdb::app
