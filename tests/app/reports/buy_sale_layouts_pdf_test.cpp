// Labels: reports
// The printed line lists written as PDF and read back with pdftotext: for each form of the
// purchase/sale list and of the time and salesperson lists, the footer of each document on one
// printed line with that document's own sums (reset between documents, carried across a page
// break), the summary with the window's totals on the last page, no footer in the forms that
// have none, and "หน้า" with the right number on every page.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/reports/buy_sale_layouts.h"
#include "app/reports/buy_sale_lod.h"
#include "app/reports/buy_sale_time.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

using report_testing::Spaced;

// The pages of `pdf` as pdftotext lays them out: one entry per page, its printed lines.
std::vector<QStringList> LaidOutPages(const QString& pdf) {
  const QString text = report_testing::RunTool("pdftotext", {"-layout", pdf, "-"});
  std::vector<QStringList> pages;
  for (const QString& page : text.split('\f')) {
    if (page.trimmed().isEmpty()) continue;
    pages.push_back(page.split('\n'));
  }
  return pages;
}

// Whether `line` holds each of `words` as a whole word.
bool HasWords(const QString& line, const std::vector<QString>& words) {
  const QStringList tokens = line.split(' ', Qt::SkipEmptyParts);
  for (const QString& word : words)
    if (!tokens.contains(word)) return false;
  return true;
}

enum class TWhich { kLod, kTime, kName };

struct Case {
  const char* name;
  TWhich which;
  bool landscape;
  const char* layout_kind;  // "1" lines, "2" one footer line per document
  // Each document's footer: words printed together on one line, in document order.
  std::vector<std::vector<QString>> footers;
  std::vector<QString> summary;  // together on one line of the last page
  std::vector<QString> absent;   // nowhere
  bool lines;                    // the lines themselves print
  // The first footer's line and the summary line as printed (every character exactly,
  // blanks as pdftotext spaces them): what they say, left to right, with nothing printed over anything else.
  const char* footer_text;
  const char* summary_text;
};

class BuySaleLayoutsPdfTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    report_testing::PointStateAt(data_);
    fakes_.Services.ReportSink = &sink_;
    fakes_.Clock.Time = QDateTime(QDate(2024, 3, 10), QTime(9, 0));  // 10/03/2567
    AppState().LineReportKind = "1";
    AppState().TimeReportKind = "1";
    AppState().NameReportKind = "1";
    std::vector<QString> sql;
    const auto header = [&](const char* no, double discount, const char* time, const char* sale) {
      sql.push_back(QString("insert into invoice (INV_NO, INV_DATE, INV_TIME, CUST_NO, DISCOUNT, "
                            "SALE_NO, SALE_NAME) values ('%1', '10/03/2567', '%2', 'C01', %3, "
                            "'%4', 'สมชาย')")
                        .arg(no, time)
                        .arg(discount)
                        .arg(sale));
    };
    const auto line = [&](const char* no, double qty, double unit, double price, double tax,
                          double total) {
      sql.push_back(QString("insert into invoice1 (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, "
                            "UNIT_PRICE, DISCOUNT, PRICE, TAX, TOTAL) values ('%1', 'P', "
                            "'สินค้า', %2, 'ชิ้น', %3, 5, %4, %5, %6)")
                        .arg(no)
                        .arg(qty)
                        .arg(unit)
                        .arg(price)
                        .arg(tax)
                        .arg(total));
    };
    header("SALV2000001", 1.5, "09:00:00", "S1");
    header("SALV2000002", 0, "11:00:00", "S2");
    header("SALV2000003", 0, "12:00:00", "S1");
    line("SALV2000001", 2, 12.5, 25, 1.75, 26.75);
    line("SALV2000002", 1, 0.1, 0.1, 0.01, 0.11);
    line("SALV2000001", 1, 10, 10, 0.7, 10.7);
    // Forty lines of one document: it runs over a page break.
    for (int i = 0; i < 40; ++i) line("SALV2000003", 1, 1, 1, 0.07, 1.07);
    report_testing::SqlAll(data_, sql);
  }

  // Builds the case's layout on a processed window and writes it as PDF.
  QString Pdf(const Case& c) {
    TReportLayout layout;
    if (c.which == TWhich::kLod) {
      Trbuy_sale_lod w;
      w.onFirstActivation();
      w.ChooseTaxKind(1);
      w.ProcessButton->click();
      w.BuildLayout(layout, c.landscape, c.layout_kind);
      return Write(layout, c);
    }
    std::unique_ptr<TSaleLinesWindow> w;
    if (c.which == TWhich::kTime)
      w = std::make_unique<Trbuy_sale_time>();
    else
      w = std::make_unique<Trbuy_sale_name>();
    w->onFirstActivation();
    w->ProcessButton->click();
    w->BuildLayout(layout, c.landscape, c.layout_kind);
    return Write(layout, c);
  }

  QString Write(TReportLayout& layout, const Case& c) {
    const QString path = dir_.filePath(QString::fromUtf8(c.name) + ".pdf");
    EXPECT_EQ(sink_.SavePdf(layout, path), TReportResult::kDone);
    return path;
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
  QTemporaryDir dir_;
};

TEST_F(BuySaleLayoutsPdfTest, FootersSummariesAndPageNumbers) {
  // Document sums: 1 = 26.75 + 10.70 (quantity 3, amount 35.00, tax 2.45); 2 = 0.11;
  // 3 = forty times 1.07.  Totals: net 80.36, tax 5.26, before tax 75.10, after the
  // discount of 1.50: 78.86.
  const std::vector<QString> lod_summary = {"75.10", "5.26", "78.86"};
  const char* kLodSummary = "รวม 75.10 ภาษี 5.26 รวมสุทธิ 78.86";
  const Case cases[] = {
      {"lod-1-lines", TWhich::kLod, false, "1",
       {{"3.00", "35.00", "2.45", "37.45"}, {"1.00", "0.10", "0.01", "0.11"},
        {"40.00", "2.80", "42.80"}},
       lod_summary, {}, true, "รวม 3.00 35.00 35.00 2.45 37.45", kLodSummary},
      {"lod-1-documents", TWhich::kLod, false, "2",
       {{"SALV2000001", "3.00", "2.45", "37.45"}, {"SALV2000002", "0.11"},
        {"SALV2000003", "40.00", "42.80"}},
       lod_summary, {"26.75"}, false,
       "เลขใบสำคัญ SALV2000001 วันที่ 10/03/2567 รวม 3.00 35.00 2.45 37.45", kLodSummary},
      {"lod-2-lines", TWhich::kLod, true, "1", {}, lod_summary, {"37.45", "42.80"}, true, "",
       kLodSummary},
      {"lod-2-documents", TWhich::kLod, true, "2",
       {{"SALV2000001", "35.00", "2.45", "37.45"}, {"SALV2000002", "0.10", "0.11"},
        {"SALV2000003", "40.00", "42.80"}},
       lod_summary, {"26.75"}, false,
       "เลขใบสำคัญ SALV2000001 วันที่ 10/03/2567 รวม 3.00 35.00 35.00 2.45 37.45", kLodSummary},
      {"time-1-lines", TWhich::kTime, false, "1", {}, {"75.10", "5.26", "80.36"},
       {"37.45", "42.80"}, true, "", "รวมทั้งสิ้น 75.10 75.10 5.26 80.36"},
      {"time-1-documents", TWhich::kTime, false, "2",
       {{"09:00:00", "2.45", "37.45"}, {"11:00:00", "0.11"}, {"12:00:00", "42.80"}},
       {"75.10", "5.26", "80.36"}, {"26.75", "SALV2000001"}, false,
       "วันที่ 10/03/2567 เวลา 09:00:00 รวม 35.00 2.45 37.45", "รวมทั้งสิ้น 75.10 5.26 80.36"},
      {"name-2-documents", TWhich::kName, true, "2",
       {{"SALV2000001", "S1", "35.00", "37.45"}, {"SALV2000002", "S2", "0.11"},
        {"SALV2000003", "S1", "42.80"}},
       {"75.10", "5.26", "80.36"}, {"26.75"}, false,
       "เลขใบสำคัญ SALV2000001 วันที่ 10/03/2567 พนักงาน S1 รวม 35.00 35.00 2.45 37.45",
       "รวมทั้งสิ้น 75.10 75.10 5.26 80.36"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString pdf = Pdf(c);
    const std::vector<QStringList> pages = LaidOutPages(pdf);
    ASSERT_FALSE(pages.empty());
    ASSERT_EQ(static_cast<int>(pages.size()), report_testing::PdfPageCount(pdf));
    if (c.lines) EXPECT_GE(pages.size(), 2u);  // 43 lines do not fit one page
    QStringList all;
    for (size_t p = 0; p < pages.size(); ++p) {
      const QString spaced = Spaced(pages[p].join('\n'));
      EXPECT_TRUE(spaced.contains(Spaced(QString("หน้า %1").arg(p + 1))))
          << "page " << p + 1;
      EXPECT_FALSE(spaced.contains(Spaced(QString("หน้า %1").arg(p + 2))));
      all += pages[p];
    }
    // Each document's footer in order, each on a line of its own.
    int from = 0;
    for (const std::vector<QString>& footer : c.footers) {
      int at = from;
      while (at < all.size() && !HasWords(all[at], footer)) ++at;
      ASSERT_LT(at, all.size()) << footer.back().toStdString();
      if (from == 0)
        EXPECT_TRUE(Spaced(all[at]).contains(Spaced(QString::fromUtf8(c.footer_text))))
            << all[at].toStdString();
      from = at + 1;
    }
    const QString* summary = nullptr;
    for (const QString& line : pages.back())
      if (HasWords(line, c.summary)) summary = &line;
    ASSERT_NE(summary, nullptr) << pages.back().join("\n").toStdString();
    EXPECT_TRUE(Spaced(*summary).contains(Spaced(QString::fromUtf8(c.summary_text))))
        << summary->toStdString();
    for (size_t p = 0; p + 1 < pages.size(); ++p)
      for (const QString& line : pages[p]) EXPECT_FALSE(HasWords(line, c.summary));
    const QString text = all.join('\n');
    for (const QString& word : c.absent) EXPECT_FALSE(text.contains(word)) << word.toStdString();
    EXPECT_EQ(text.contains("26.75"), c.lines);
  }
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}


// Every window finds a list of its own for both layouts and both kinds (any kind but "2" is
// the lines); a name no list has finds nothing.
TEST(LineListLayoutNames, EachWindowFindsItsListsByName) {
  const std::pair<const char*, TLineListWindow> windows[] = {
      {"Trbuy_sale_lod", TLineListWindow::kLod},
      {"Trbuy_sale_time", TLineListWindow::kTime},
      {"Trbuy_sale_name", TLineListWindow::kName}};
  for (const auto& [window_class, window] : windows)
    for (const bool landscape : {false, true})
      for (const QString kind : {"1", "2", ""}) {
        const std::string name = LineListLayoutName(window_class, landscape, kind);
        const TLineListLayout* form = FindLineListLayout(name);
        ASSERT_NE(form, nullptr) << name;
        EXPECT_EQ(form->window, window) << name;
        EXPECT_EQ(form->landscape, landscape) << name;
        EXPECT_EQ(form->summary, kind == "2") << name;
      }
  EXPECT_EQ(LineListLayouts().size(), 12u);
  EXPECT_EQ(FindLineListLayout("Trbuy_sale_lod.portrait"), nullptr);
  EXPECT_EQ(FindLineListLayout("TrStock_Card.portrait.lines"), nullptr);
}

}  // namespace
}  // namespace sdb::app
