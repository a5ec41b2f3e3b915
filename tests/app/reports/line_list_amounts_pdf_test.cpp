// Labels: reports
// The line lists (the purchase/sale list of N33, the lists by time of N51 and by salesperson of
// N55; "รายงาน 1", "รายงาน 2" and "รายงานสรุป 1" of each) with the widest amounts the masks allow
// and their negatives, written as PDF: every number each list prints is read whole by
// pdftotext, and its ink on the rasterised page lies inside its column.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/report/report_engine.h"
#include "app/platform/report/report_painter.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/reports/buy_sale_layouts.h"
#include "app/reports/buy_sale_lod.h"
#include "app/reports/buy_sale_time.h"
#include "tests/app/platform/report/number_fit_check.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

using report_testing::NumberInk;
using report_testing::PdfWord;
using report_testing::PdfWords;
using report_testing::TNumberInk;

class LineListAmountsPdfTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    report_testing::PointStateAt(data_);
    fakes_.Services.ReportSink = &sink_;
    fakes_.Clock.Time = QDateTime(QDate(2024, 3, 10), QTime(9, 0));  // 10/03/2567
    std::vector<QString> sql;
    const auto header = [&](const char* no, double discount, const char* time, const char* sale) {
      sql.push_back(QString("insert into invoice (INV_NO, INV_DATE, INV_TIME, CUST_NO, DISCOUNT, "
                            "SALE_NO, SALE_NAME) values ('%1', '10/03/2567', '%2', 'C01', %3, "
                            "'%4', 'สมชาย')")
                        .arg(no, time)
                        .arg(discount, 0, 'f', 2)
                        .arg(sale));
    };
    // One line of `amount` at 7 %: its price, tax and total as a VAT sale stores them.
    const auto line = [&](const char* no, double amount, double tax) {
      sql.push_back(QString("insert into invoice1 (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, "
                            "UNIT_PRICE, DISCOUNT, PRICE, TAX, TOTAL) values ('%1', 'P', "
                            "'สินค้า', 1, 'ชิ้น', %2, 0, %2, %3, %4)")
                        .arg(no)
                        .arg(amount, 0, 'f', 2)
                        .arg(tax, 0, 'f', 2)
                        .arg(amount + tax, 0, 'f', 2));
    };
    header("SALV2000001", 1234567.89, "09:00:00", "S1");
    header("SALV2000002", 0, "11:00:00", "S2");
    line("SALV2000001", 123456.78, 8641.97);
    line("SALV2000001", 1234567.89, 86419.75);
    line("SALV2000001", 12345678.90, 864197.52);
    line("SALV2000002", -123456.78, -8641.97);
    line("SALV2000002", -1234567.89, -86419.75);
    line("SALV2000002", -12345678.90, -864197.52);
    report_testing::SqlAll(data_, sql);
  }

  // The pages of `form` built on its processed window.
  TReportPageModel Pages(const TLineListLayout& form, TReportLayout& layout) {
    const QString kind = form.summary ? "2" : "1";
    if (form.window == TLineListWindow::kLod) {
      AppState().LineReportKind = kind;
      Trbuy_sale_lod w;
      w.onFirstActivation();
      w.ChooseTaxKind(1);
      w.ProcessButton->click();
      w.BuildLayout(layout, form.landscape, kind);
      return BuildPages(layout);
    }
    AppState().TimeReportKind = kind;
    AppState().NameReportKind = kind;
    std::unique_ptr<TSaleLinesWindow> w;
    if (form.window == TLineListWindow::kTime)
      w = std::make_unique<Trbuy_sale_time>();
    else
      w = std::make_unique<Trbuy_sale_name>();
    w->onFirstActivation();
    w->ProcessButton->click();
    w->BuildLayout(layout, form.landscape, kind);
    return BuildPages(layout);
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
  QTemporaryDir dir_;
};

TEST_F(LineListAmountsPdfTest, EveryListPrintsTheWidestAmountsWholeInsideTheirColumns) {
  // What each list must hold among its numbers: the lines' amounts in the lists of lines, each
  // document's sums in its footer.
  const std::vector<QString> line_amounts = {"123,456.78",  "1,234,567.89",  "12,345,678.90",
                                             "-123,456.78", "-1,234,567.89", "-12,345,678.90"};
  const std::vector<QString> footer_sums = {"13,703,703.57", "-13,703,703.57", "14,662,962.82",
                                            "-14,662,962.82"};
  for (const TLineListLayout& form : LineListLayouts()) {
    SCOPED_TRACE(form.name);
    TReportLayout layout;
    const TReportPageModel pages = Pages(form, layout);
    ASSERT_FALSE(pages.Pages.empty());
    const QString pdf = dir_.filePath(QString::fromUtf8(form.name) + ".pdf");
    ASSERT_TRUE(WriteReportPdf(pages, pdf));
    std::vector<QString> words;
    for (const PdfWord& word : PdfWords(pdf)) words.push_back(word.text);
    const auto read = [&words](const QString& text) {
      return std::find(words.begin(), words.end(), text) != words.end();
    };
    std::vector<QString> numbers;
    for (const auto& page : pages.Pages)
      for (const TPageItem& item : page)
        if (item.Kind == TItemKind::kText && IsReportNumber(item.Text) &&
            !item.Text.trimmed().contains(' ') && !item.Text.trimmed().isEmpty())
          numbers.push_back(item.Text.trimmed());
    QString near;
    for (const QString& word : words)
      if (word.count(QLatin1Char('.')) > 1) near += word + " | ";  // figures run together
    for (const QString& number : numbers)
      EXPECT_TRUE(read(number)) << number.toStdString() << " among " << near.toStdString();
    if (!form.summary)
      for (const QString& amount : line_amounts) EXPECT_TRUE(read(amount)) << amount.toStdString();
    if (form.document_footers) {
      int sums = 0;
      for (const QString& sum : footer_sums) sums += read(sum) ? 1 : 0;
      EXPECT_GE(sums, 2);
    }
    for (const TNumberInk& ink : NumberInk(pages, dir_.path(), 200))
      EXPECT_TRUE(ink.Inside(0.15))
          << ink.element << " " << ink.text.toStdString() << ": ink " << ink.left << "-"
          << ink.right << ", box " << ink.box.left() << "-" << ink.box.right();
  }
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

}  // namespace
}  // namespace sdb::app
