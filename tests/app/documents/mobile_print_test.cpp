// Labels: docwindow layouts
// The sales window's print buttons reach the printed layouts: a saved sale printed by its
// receipt button previews the full-page sale with the saved totals, and a quotation's print
// button previews the quotation layout.
#include <gtest/gtest.h>

#include "app/platform/report/report_sink.h"
#include "app/printing/sale_print.h"
#include "tests/app/documents/mobile_test_util.h"

namespace sdb::app {
namespace {

using testing::TMobileTest;
using testing::U;

class MobilePrintTest : public TMobileTest {
 protected:
  MobilePrintTest() {
    SetDocumentPrinter(
        [](const TDocumentPrintRequest& r) { OpenLayoutByName(r.Layout, r.Preview); });
    fakes_.Services.ReportSink = &sink_;
    // The layouts connect on their own, to the file the program's settings name.
    TAppState& s = AppState();
    s.DatabaseFilePath = QString::fromStdString(data_.DatabaseFile());
    s.AppDataPath = QString::fromStdString(data_.AppDataPath());
    s.DbMaxConnections = 16;
    s.DbMultiUser = true;
    Settings("line5 = '0', view1 = '0', line4 = '0', type_vat = '0'");
  }
  static QString One(const TReportPageModel& pages, const std::string& name) {
    const std::vector<QString> texts = pages.AllTexts(name);
    return texts.empty() ? QString("<none>") : texts.front();
  }

  TRecordingReportSink sink_;
};

TEST_F(MobilePrintTest, TheReceiptButtonPreviewsTheSavedSale) {
  auto sale = Open();
  NewDocument(*sale, "M3");
  AddLine(*sale, "P1", "2");
  sale->Button1->click();
  // The window opened again shows the saved sale, its receipt button ready.
  auto w = Open();
  const QString number = w->EditInvNo->text();
  EXPECT_EQ(number, sale->EditInvNo->text());
  const QString total =
      file_.Value("select total from invoice where inv_no = :p1", {number.toStdString()});
  ASSERT_NE(total, U("<none>"));
  w->PrintButtons[1]->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  EXPECT_EQ(One(pages, "QRLabel1"), U("ใบเสร็จ"));
  EXPECT_EQ(One(pages, "QRDBText1"), U("P1"));
  EXPECT_EQ(One(pages, "QRLabel53").remove(','), QString::number(total.toDouble(), 'f', 2));
  EXPECT_EQ(One(pages, "QRLabel53"), w->LabelSumTotal->text());
}

TEST_F(MobilePrintTest, AQuotationPreviewsTheQuotationLayout) {
  auto q = Open(7);
  NewDocument(*q, "M2");
  AddLine(*q, "P2", "3");
  q->Button1->click();
  q->PrintButtons[0]->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview);
  const TReportPageModel& pages = sink_.Runs[0].Pages;
  EXPECT_EQ(One(pages, "QRLabel1"), U("ใบเสนอราคา"));
  EXPECT_EQ(One(pages, "QRLabel25"), U("ผู้เสนอราคา"));
  EXPECT_EQ(q->LabelSumTotal->text(), U("150.00"));
  EXPECT_EQ(One(pages, "QRLabel53"), U("150.00"));
}

}  // namespace
}  // namespace sdb::app
