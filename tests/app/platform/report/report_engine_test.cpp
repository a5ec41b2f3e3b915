// Labels: reportlayer
// Pagination of band layouts into the page model, over a query of sale lines in MEMORY tables
// and without a dataset: band order, groups with their sums reset, headers and footers by the
// page options, bands moving on, detail and page numbers across pages, paper sizes, run-time
// changes in the before-print handlers, texts as stored (Thai included) and masks.
#include "app/platform/report/report_engine.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <stdexcept>

#include "app/platform/app_services.h"
#include "app/platform/message_box_service.h"
#include "app/platform/report/report_fonts.h"
#include "app/platform/report/report_sink.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "tests/app/platform/qt_test_app.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::app {
namespace {

using Texts = std::vector<QString>;

// Starting point for the other element builders: a box 5 mm high, with Top and Kind left at their
// defaults. Elements of one band therefore share a top edge, and BandOrder relies on that.
TReportElement Label(const std::string& name, const QString& caption, double left, double width,
                     TTextAlign align = TTextAlign::kLeft) {
  TReportElement e;
  e.Name = name;
  e.Caption = caption;
  e.Left = left;
  e.Width = width;
  e.Height = 5;
  e.Alignment = align;
  return e;
}

// The box stands at the band's left edge, so several of these in one band lie on top of each
// other. The tests look items up by element name, so the overlap does not matter to them.
TReportElement Data(const std::string& name, const std::string& field,
                    const std::string& mask = {}) {
  TReportElement e = Label(name, {}, 0, 30);
  e.Kind = TElementKind::kDBText;
  e.DataField = field;
  e.Mask = mask;
  return e;
}

// With `reset` true the sum starts again after it has printed, as a group total needs; false lets
// it run on through the groups to a grand total.
TReportElement Sum(const std::string& name, const std::string& field, bool reset = true) {
  TReportElement e = Data(name, field, "#,##0.00");
  e.Kind = TElementKind::kAggregate;
  e.ResetAfterPrint = reset;
  return e;
}

// The caption is printed in front of the value: a page number with the caption "หน้า " gives "หน้า
// 1".
TReportElement Sys(const std::string& name, TSysData sys, const QString& caption = {}) {
  TReportElement e = Label(name, caption, 150, 20);
  e.Kind = TElementKind::kSysData;
  e.Sys = sys;
  return e;
}

// The band kinds of a page's items in order, each once per band printed.
std::vector<TBandKind> BandOrder(const std::vector<TPageItem>& page) {
  // Neighbouring items with the same band kind and the same top count as one printed band, so two
  // detail rows in a row count twice because their tops differ. This holds only while the elements
  // of a band share one Top; an element set lower would show up as another band. A band that
  // leaves no items on the page does not appear.
  std::vector<TBandKind> order;
  double last_top = -1;
  for (const TPageItem& item : page) {
    if (!order.empty() && order.back() == item.Band && item.Box.top() == last_top) continue;
    order.push_back(item.Band);
    last_top = item.Box.top();
  }
  return order;
}

// Gives the tests an invoice table, rows whose totals are easy to work out by hand, and one layout
// that uses the band kinds together. The expected positions and sums below follow from the heights
// and prices set here, so a change to either moves many expectations.
class ReportEngineTest : public sql_test::SqlFixture {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    CreateInvoiceLines();
  }

  // `n` lines of documents of `per_doc` lines each.
  void FillLines(int n, int per_doc) {
    // `per_doc` must not be 0, since it divides. A value above `n` puts all the rows in one
    // document, which the page-break tests use to get a single group.
    std::vector<TSDBValues> rows;
    for (int i = 0; i < n; ++i) {
      // The offset of 10 keeps the number at two digits, so the document numbers have equal length
      // for up to 90 documents. With `per_doc` 3, row 4 gets 10 + 4 / 3 = 11, hence "SA001000011",
      // and quantity 1 + 4 % 3 = 2, hence a total of 20.50.
      const std::string doc = "SA0010000" + std::to_string(10 + i / per_doc);
      rows.push_back(Line(doc.c_str(), "C1", "P1", "Pen", 1 + i % 3, 10.25, "05/01/2567", 1));
    }
    Fill("invoice1", rows);
  }

  // Each call makes another open query in `window_`, so a test calls it once and keeps the result
  // in `layout.DataSet`. The rows have to come in filling order: the groups break where INV_NO
  // changes, so the lines of one document must stand together.
  TSDBQuery& Lines() {
    TSDBQuery& query = window_.Create<TSDBQuery>();
    query.SetDatabaseName("MEMORY");
    query.SetSQL("select * from invoice1 order by AUTO");
    query.Open();
    return query;
  }

  // A layout of every band kind over the lines, grouped by document, on Letter with 10 mm
  // margins.
  void BuildFullLayout(TReportLayout& layout) {
    // A fixed clock makes the printed date repeatable. The date element shows the year in the
    // Buddhist era, 2024 + 543 = 2567.
    layout.Clock = [] { return QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15)); };
    layout.AddBand(TBandKind::kPageHeader, 10, "PageHeader")
        .Add(Sys("PrintDate", TSysData::kDate, QStringLiteral("วันที่ ")));
    layout.AddBand(TBandKind::kTitle, 15, "Title")
        .Add(Label("Caption", QStringLiteral("รายงานการขาย"), 0, 100));
    layout.AddBand(TBandKind::kColumnHeader, 8, "Columns").Add(Label("ColQty", "Qty", 40, 20));
    TReportBand& group = layout.AddBand(TBandKind::kGroupHeader, 7, "DocHeader");
    // The footer below names the same field, so header and footer open and close the same group.
    group.GroupField = "INV_NO";
    group.Add(Data("DocNo", "INV_NO"));
    TReportBand& detail = layout.AddBand(TBandKind::kDetail, 6, "Detail");
    detail.Add(Sys("LineNo", TSysData::kDetailNo));
    detail.Add(Data("Total", "TOTAL", "##,###,##0.00"));
    TReportBand& footer = layout.AddBand(TBandKind::kGroupFooter, 7, "DocFooter");
    footer.GroupField = "INV_NO";
    footer.Add(Sum("DocSum", "TOTAL"));
    TReportBand& summary = layout.AddBand(TBandKind::kSummary, 10, "Summary");
    // No reset here: this sum has to carry on over the group footers, while DocSum starts again at
    // each one.
    summary.Add(Sum("GrandSum", "TOTAL", false));
    // Counting rows needs no field. The mask that Sum sets must be replaced, or a count of 5 would
    // print with two decimals.
    TReportElement count = Sum("Rows", "");
    count.Aggregate = TAggregate::kCount;
    count.Mask = "0";
    summary.Add(count);
    layout.AddBand(TBandKind::kPageFooter, 8, "PageFooter")
        .Add(Sys("PageNo", TSysData::kPageNumber, QStringLiteral("หน้า ")));
  }
};

// Checks one page from top to bottom, then builds the same layout a second time, which shows that
// a build leaves the layout and its dataset fit for another.
TEST_F(ReportEngineTest, EveryBandKindInItsPlaceAndGroupSumsReset) {
  // Two documents: 10.25 x (1, 2, 3) and 10.25 x (1, 2).
  FillLines(5, 3);
  TReportLayout layout;
  BuildFullLayout(layout);
  layout.DataSet = &Lines();
  const TReportPageModel model = BuildPages(layout);
  ASSERT_EQ(model.Pages.size(), 1u);
  using K = TBandKind;
  EXPECT_EQ(BandOrder(model.Pages[0]),
            (std::vector<K>{K::kPageHeader, K::kTitle, K::kColumnHeader, K::kGroupHeader,
                            K::kDetail, K::kDetail, K::kDetail, K::kGroupFooter, K::kGroupHeader,
                            K::kDetail, K::kDetail, K::kGroupFooter, K::kSummary,
                            K::kPageFooter}));
  // 10.25 x 6 = 61.50 and 10.25 x 3 = 30.75. Without the reset the second footer would show 92.25,
  // the figure that belongs to the summary alone.
  EXPECT_EQ(model.Texts(0, "DocSum"), (Texts{"61.50", "30.75"}));
  EXPECT_EQ(model.Texts(0, "GrandSum"), Texts{"92.25"});
  EXPECT_EQ(model.Texts(0, "Rows"), Texts{"5"});
  EXPECT_EQ(model.Texts(0, "DocNo"), (Texts{"SA001000010", "SA001000011"}));
  EXPECT_EQ(model.Texts(0, "LineNo"), (Texts{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(model.Texts(0, "PrintDate"), Texts{QStringLiteral("วันที่ 05/01/2567")});  // Buddhist era
  EXPECT_EQ(model.Texts(0, "Caption"), Texts{QStringLiteral("รายงานการขาย")});
  // Bands stack from the top margin; the page footer sits at the foot of the page.
  EXPECT_DOUBLE_EQ(model.Items(0, "PrintDate")[0]->Box.top(), 10.0);
  // Each top is the one before plus the height of the band above: 10 + 10 = 20 for the title, 20 +
  // 15 = 35 for the columns, 35 + 8 = 43 for the group header.
  EXPECT_DOUBLE_EQ(model.Items(0, "Caption")[0]->Box.top(), 20.0);
  EXPECT_DOUBLE_EQ(model.Items(0, "ColQty")[0]->Box.top(), 35.0);
  // Element positions count from the left margin: 10 + 40 = 50.
  EXPECT_DOUBLE_EQ(model.Items(0, "ColQty")[0]->Box.left(), 50.0);
  EXPECT_DOUBLE_EQ(model.Items(0, "DocNo")[0]->Box.top(), 43.0);
  // Sheet height less the bottom margin of 10 and the footer's own height of 8: the footer's place
  // does not depend on how far the detail rows reach.
  EXPECT_DOUBLE_EQ(model.Items(0, "PageNo")[0]->Box.top(), 279.4 - 10 - 8);
  EXPECT_EQ(model.Texts(0, "PageNo"), Texts{QStringLiteral("หน้า 1")});

  // A suppressed group header still breaks the groups; the dataset is left on its first row.
  layout.Band("DocHeader")->Enabled = false;
  const TReportPageModel suppressed = BuildPages(layout);
  EXPECT_TRUE(suppressed.Texts(0, "DocNo").empty());
  EXPECT_EQ(suppressed.Texts(0, "DocSum"), (Texts{"61.50", "30.75"}));
  EXPECT_EQ(layout.DataSet->RecNo(), 1);
}

TEST_F(ReportEngineTest, NumbersRunAcrossPagesAndTheFooterOptionsHold) {
  // With 100 lines per document the 60 rows make one group, so no group bands interrupt the run of
  // detail lines.
  FillLines(60, 100);
  TReportLayout layout;
  BuildFullLayout(layout);
  layout.DataSet = &Lines();
  const TReportPageModel model = BuildPages(layout);
  // Page 1: 259.4 mm between the margins less header 10, title 15, columns 8, group 7 and
  // footer 8 leaves 211.4 mm: 35 lines of 6 mm; later pages 233.4 - 18 = 215.4: 35 lines.
  ASSERT_EQ(model.Pages.size(), 2u);
  // 211.4 / 6 is 35.2, and a band is not split, so 35 lines go on the first page and the other 25
  // on the second.
  EXPECT_EQ(model.Texts(0, "LineNo").size(), 35u);
  EXPECT_EQ(model.Texts(0, "LineNo").back(), "35");
  EXPECT_EQ(model.Texts(1, "LineNo").front(), "36");
  EXPECT_EQ(model.AllTexts("LineNo").size(), 60u);
  EXPECT_EQ(model.AllTexts("PageNo"), (Texts{QStringLiteral("หน้า 1"), QStringLiteral("หน้า 2")}));
  EXPECT_TRUE(model.Texts(1, "Caption").empty());  // the title on the first page only
  EXPECT_EQ(model.Texts(1, "ColQty").size(), 1u);  // the column header on every page
  // Margin 10 plus page header 10; the title takes no room on this page.
  EXPECT_DOUBLE_EQ(model.Items(1, "ColQty")[0]->Box.top(), 20.0);

  // Page 2 is the last page, so only page 1 keeps its number. The header option works the other
  // way round: page 1 loses its print date and page 2 keeps it.
  layout.LastPageFooter = false;
  layout.FirstPageHeader = false;
  const TReportPageModel options = BuildPages(layout);
  EXPECT_EQ(options.AllTexts("PageNo"), Texts{QStringLiteral("หน้า 1")});
  EXPECT_TRUE(options.Texts(0, "PrintDate").empty());
  EXPECT_EQ(options.Texts(1, "PrintDate").size(), 1u);
}

TEST_F(ReportEngineTest, ABandThatDoesNotFitMovesOn) {
  FillLines(35, 100);  // fills page 1 to 211.4 - 210 = 1.4 mm short of the footer
  TReportLayout layout;
  BuildFullLayout(layout);
  layout.DataSet = &Lines();
  TReportPageModel model = BuildPages(layout);
  ASSERT_EQ(model.Pages.size(), 2u);
  // The group footer (7 mm) moved to page 2 below its page header and column header.
  EXPECT_TRUE(model.Texts(0, "DocSum").empty());
  ASSERT_EQ(model.Items(1, "DocSum").size(), 1u);
  // Margin 10 + page header 10 + column header 8 = 28.
  EXPECT_DOUBLE_EQ(model.Items(1, "DocSum")[0]->Box.top(), 28.0);
  EXPECT_EQ(model.Texts(1, "GrandSum"), Texts{"707.25"});

  // A band taller than a page prints on a page of its own, cut at its foot.
  layout.Band("Summary")->Height = 400;
  model = BuildPages(layout);
  ASSERT_EQ(model.Pages.size(), 3u);
  EXPECT_EQ(model.Texts(2, "GrandSum"), Texts{"707.25"});
}

// Three cases that differ: a dataset without rows prints no detail and no group bands, a closed
// one is opened by the build, and no dataset at all prints the detail once.
TEST_F(ReportEngineTest, EmptyDatasetAndNoDataset) {
  TReportLayout layout;
  BuildFullLayout(layout);
  layout.DataSet = &Lines();  // no rows
  TReportPageModel model = BuildPages(layout);
  ASSERT_EQ(model.Pages.size(), 1u);
  EXPECT_TRUE(model.Texts(0, "LineNo").empty());
  EXPECT_TRUE(model.Texts(0, "DocSum").empty());
  // The summary prints even without rows, with its aggregates at zero in their own masks rather
  // than blank.
  EXPECT_EQ(model.Texts(0, "Rows"), Texts{"0"});
  EXPECT_EQ(model.Texts(0, "GrandSum"), Texts{"0.00"});

  // A closed dataset is opened.
  FillLines(2, 2);
  // The query was opened while the table was empty. Closing it makes the build open it again and
  // so read the two new rows.
  layout.DataSet->Close();
  EXPECT_EQ(BuildPages(layout).Texts(0, "LineNo"), (Texts{"1", "2"}));
  EXPECT_TRUE(layout.DataSet->Active());

  layout.DataSet = nullptr;  // the detail once, the group bands not at all
  model = BuildPages(layout);
  EXPECT_EQ(model.Texts(0, "LineNo"), Texts{"1"});
  // The element still leaves an item on the page, with empty text, as there is no field to read.
  EXPECT_EQ(model.Texts(0, "Total"), Texts{""});
  EXPECT_TRUE(model.Texts(0, "DocNo").empty());
}

// A number mask applies by the type of the field, not by how the text looks: product code
// "0012.50" keeps its leading zeros although its element has a mask.
TEST_F(ReportEngineTest, TextsAsStoredMasksOnNumbersAndThaiExact) {
  const QString thai = QStringLiteral("ปากกาน้ำเงิน ตราช้าง");
  const std::string stored = platform::Utf8ToCp874(thai.toStdString());
  Fill("invoice1", {Line("SA001000001", "C1", "0012.50", stored.c_str(), 1234, 1.00125,
                         "05/01/2567", 1),
                    Line("SA001000001", "C1", "P2", "", -3, 50.005, "", 1)});
  TReportLayout layout;
  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 6);
  detail.Add(Data("Name", "PRO_NAME", "#,##0.00"));
  detail.Add(Data("Code", "PRO_NO", "#,##0.00"));
  detail.Add(Data("Total", "TOTAL", "##,###,##0.00"));
  detail.Add(Data("Qty", "PRO_QTY"));
  layout.DataSet = &Lines();
  const TReportPageModel model = BuildPages(layout);
  EXPECT_EQ(model.Texts(0, "Name"), (Texts{thai, ""}));
  EXPECT_EQ(model.Texts(0, "Code"), (Texts{"0012.50", "P2"}));
  // 1234 x 1.00125 = 1235.5425 prints as 1,235.54; -3 x 50.005 = -150.015 rounds away from zero to
  // -150.02.
  EXPECT_EQ(model.Texts(0, "Total"), (Texts{"1,235.54", "-150.02"}));
  EXPECT_EQ(model.Texts(0, "Qty"), (Texts{"1234", "-3"}));
}

TEST_F(ReportEngineTest, DateMasksFormatDateFields) {
  CreateTable("stamps", {{"STAMP", sql_test::AT::kDateTime}, {"NOTE", sql_test::AT::kString, 10}});
  // 05/01/2024 09:07:03 as days since 30/12/1899.
  const double when = 45296 + (9 * 3600 + 7 * 60 + 3) / 86400.0;
  Fill("stamps", {{TSDBValue::DateTime(when), "05/01/2567"}});
  TSDBQuery& query = window_.Create<TSDBQuery>();
  query.SetDatabaseName("MEMORY");
  query.SetSQL("select * from stamps");
  query.Open();
  TReportLayout layout;
  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 6);
  detail.Add(Data("Day", "STAMP", "dd/mm/yyyy"));
  // "mm" means the month in the day mask above but the minutes here, after the hours. "nn" in the
  // next mask means minutes wherever it stands, and quoted text is copied as it is.
  detail.Add(Data("Time", "STAMP", "hh:mm:ss"));
  detail.Add(Data("Said", "STAMP", "d mmm yy 'at' hh:nn"));
  detail.Add(Data("Note", "NOTE", "dd/mm/yyyy"));  // a text: as stored
  layout.DataSet = &query;
  const TReportPageModel model = BuildPages(layout);
  // A masked date field prints the Gregorian year as stored, unlike the print date of the system
  // element.
  EXPECT_EQ(model.Texts(0, "Day"), Texts{"05/01/2024"});
  EXPECT_EQ(model.Texts(0, "Time"), Texts{"09:07:03"});
  EXPECT_EQ(model.Texts(0, "Said"), Texts{"5 Jan 24 at 09:07"});
  EXPECT_EQ(model.Texts(0, "Note"), Texts{"05/01/2567"});
}

TEST(ReportPageTest, PaperSizesOrientationAndPageValues) {
  struct Case {
    const char* paper;
    double width, length;  // 0: the paper's own
    bool landscape;
    double sheet_width, sheet_height;
  };
  const Case cases[] = {
      {"Letter", 0, 0, true, 279.4, 215.9},
      {"Letter", 0, 0, false, 215.9, 279.4},
      {"A4", 0, 0, false, 210, 297},
      {"", 160, 220, false, 160, 220},
      {"HalfLetter", 0, 0, false, 215.9, 139.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    TReportLayout layout;
    if (*c.paper != '\0') {
      EXPECT_TRUE(layout.Page.SetPaper(c.paper));
    }
    // The case without a paper name gets its sheet from these measures alone; the named papers
    // keep their own size.
    if (c.width > 0) layout.Page.SetSizeMm(c.width, c.length);
    layout.Page.Landscape = c.landscape;
    layout.Page.SetValue(0, 0.5, TReportUnits::kInches);  // bottom margin
    layout.Page.SetValue(4, 6);                           // left margin
    // The footer is added before the detail on purpose of the check below: its place comes from
    // the band kind, not from the order of adding.
    layout.AddBand(TBandKind::kPageFooter, 5).Add(Label("Foot", "x", 0, 10));
    layout.AddBand(TBandKind::kDetail, 5).Add(Label("Body", "y", 2, 10));
    const TReportPageModel model = BuildPages(layout);
    EXPECT_DOUBLE_EQ(model.Width, c.sheet_width);
    EXPECT_DOUBLE_EQ(model.Height, c.sheet_height);
    // The label is as high as its band, so its lower edge is the band's foot: half an inch, 12.7
    // mm, above the sheet's edge. The inch conversion calls for a small tolerance.
    EXPECT_NEAR(model.Items(0, "Foot")[0]->Box.bottom(), c.sheet_height - 12.7, 1e-9);
    EXPECT_DOUBLE_EQ(model.Items(0, "Body")[0]->Box.left(), 8.0);
  }
  TReportPage page;
  EXPECT_FALSE(page.SetPaper("Folio"));
  page.SetValue(2, 1, TReportUnits::kInches);
  EXPECT_DOUBLE_EQ(page.Value(2), 25.4);
  EXPECT_DOUBLE_EQ(page.Value(2, TReportUnits::kInches), 1.0);
  // The page's unit applies to values set without one. Reading by name still gives millimetres:
  // 0.25 x 25.4 = 6.35.
  page.Units = TReportUnits::kInches;
  page.SetValue(4, 0.25);
  EXPECT_DOUBLE_EQ(page.Value(TPageValue::kLeftMargin), 6.35);
  page.SetValue(9, 5);  // no such value
  EXPECT_EQ(page.Value(9), 0);

  TReportLayout layout;
  for (int copies : {-1, 0, 1, 3}) {
    layout.Copies = copies;
    EXPECT_EQ(layout.EffectiveCopies(), copies < 1 ? 1 : copies);
  }
  // A bottom margin below 0 counts as 0: the footer stays on the sheet.
  layout.Page.SetValue(TPageValue::kBottomMargin, -4);
  layout.AddBand(TBandKind::kPageFooter, 5).Add(Label("Foot", "x", 0, 10));
  EXPECT_DOUBLE_EQ(BuildPages(layout).Items(0, "Foot")[0]->Box.bottom(), 279.4);
}

TEST_F(ReportEngineTest, HandlersChangeBandsAtRunTimeAndTheSinkRunsTheAfterEvents) {
  FillLines(4, 2);
  TReportLayout layout;
  BuildFullLayout(layout);
  layout.DataSet = &Lines();
  // The detail of the second document is taller; the first document's footer is left out.
  layout.Band("Detail")->BeforePrint = [&](TReportBand& band, bool&) {
    band.Height = layout.DataSet->FieldByName("INV_NO").AsString() == "SA001000011" ? 12 : 6;
  };
  // While a group footer prints, the dataset still stands in the group that is ending, so INV_NO
  // names the finished document and not the next one.
  layout.Band("DocFooter")->BeforePrint = [&](TReportBand&, bool& print) {
    print = layout.DataSet->FieldByName("INV_NO").AsString() != "SA001000010";
  };
  int before = 0, after_preview = 0, after_print = 0;
  // This runs before the pages are built, so the new caption already appears in them.
  layout.BeforePrint = [&](TReportLayout& l, bool&) {
    ++before;
    l.Element("Caption")->Caption = QStringLiteral("งวด 01/2567");
  };
  layout.AfterPreview = [&](TReportLayout&) { ++after_preview; };
  layout.AfterPrint = [&](TReportLayout&) { ++after_print; };

  TRecordingReportSink sink;
  EXPECT_EQ(sink.Preview(layout), TReportResult::kDone);
  EXPECT_EQ(sink.Print(layout), TReportResult::kDone);
  // The layout's BeforePrint runs for the preview and for the print, while each after-event
  // belongs to one of the two.
  EXPECT_EQ(std::make_tuple(before, after_preview, after_print), std::make_tuple(2, 1, 1));
  ASSERT_EQ(sink.Runs.size(), 2u);
  const TReportPageModel& model = sink.Runs[0].Pages;
  EXPECT_EQ(model.Texts(0, "Caption"), Texts{QStringLiteral("งวด 01/2567")});
  // The second document has quantities 3 and 1: 4 x 10.25 = 41.00. Had the skipped footer kept its
  // sum, 30.75 from the first document would be added to it.
  EXPECT_EQ(model.Texts(0, "DocSum"), Texts{"41.00"});  // the skipped footer still reset
  const auto totals = model.Items(0, "Total");
  ASSERT_EQ(totals.size(), 4u);
  // The distance between two tops is the height of the upper band, so the pairs are taken within
  // one document, where no group band lies between them.
  EXPECT_DOUBLE_EQ(totals[1]->Box.top() - totals[0]->Box.top(), 6.0);
  EXPECT_DOUBLE_EQ(totals[3]->Box.top() - totals[2]->Box.top(), 12.0);

  // The recorded pages make the same PDF as the layout would.
  QTemporaryDir dir;
  ASSERT_TRUE(sink.WritePdf(0, dir.filePath("recorded.pdf")));
  EXPECT_TRUE(report_testing::PdfText(dir.filePath("recorded.pdf"))
                  .contains(QStringLiteral("SA001000011")));
  EXPECT_FALSE(sink.WritePdf(5, dir.filePath("none.pdf")));

  // No printer: a message, no pages; a report that says not to print gives none either.
  sink.HasPrinter = false;
  app::TScopedScriptedMessageBoxes boxes;
  EXPECT_EQ(sink.Print(layout), TReportResult::kNoPrinter);
  EXPECT_EQ(boxes.Texts(), std::vector<QString>{NoPrinterMessage()});
  // Replaces the earlier handler. Neither this run nor the one without a printer is recorded, so
  // the count of runs stays at 2.
  layout.BeforePrint = [](TReportLayout&, bool& print) { print = false; };
  EXPECT_EQ(sink.Preview(layout), TReportResult::kNotPrinted);
  EXPECT_EQ(sink.Runs.size(), 2u);
}

TEST(ReportElementTest, AutoSizeKeepsTheAnchoredEdge) {
  TReportLayout layout;
  TReportBand& band = layout.AddBand(TBandKind::kDetail, 10);
  for (TTextAlign align : {TTextAlign::kLeft, TTextAlign::kCenter, TTextAlign::kRight}) {
    // The enum's numeric value makes the element name; the lookups of Auto0, Auto1 and Auto2 below
    // rely on left, centre and right being 0, 1 and 2.
    TReportElement e = Label("Auto" + std::to_string(static_cast<int>(align)),
                             QStringLiteral("ยอดรวมทั้งสิ้น"), 20, 60, align);
    e.AutoSize = true;
    band.Add(e);
  }
  const TReportPageModel model = BuildPages(layout);
  const double width = TextWidthMm(QStringLiteral("ยอดรวมทั้งสิ้น"), TReportFont{});
  // The text must be narrower than the 60 mm box, or the anchoring checks below would prove
  // nothing.
  EXPECT_GT(width, 5.0);
  EXPECT_LT(width, 60.0);
  const QRectF left = model.Items(0, "Auto0")[0]->Box, centre = model.Items(0, "Auto1")[0]->Box,
               right = model.Items(0, "Auto2")[0]->Box;
  // The box runs from 10 + 20 = 30 to 90 with its middle at 60. Shrinking to the text keeps the
  // left edge, the middle or the right edge, according to the alignment.
  EXPECT_DOUBLE_EQ(left.left(), 30.0);
  EXPECT_NEAR(left.width(), width, 1e-9);
  EXPECT_NEAR(centre.center().x(), 60.0, 1e-9);
  EXPECT_NEAR(right.right(), 90.0, 1e-9);
  EXPECT_NEAR(right.width(), width, 1e-9);
}

TEST(ReportFontTest, TheMappedFamiliesHoldTheLayoutsTexts) {
  // Captions and boxes as the layouts have them: text, family, points, bold, box width.
  struct Case {
    const char* text;
    const char* family;
    double size;
    bool bold;
    double width;
  };
  const Case cases[] = {
      {"วันที่", "EucrosiaUPC", 14, true, 8.2},
      {"ที่อยู่", "EucrosiaUPC", 14, true, 6.9},
      {"เลขบัญชี", "EucrosiaUPC", 14, true, 15.1},
      {"ชื่อบัญชี", "EucrosiaUPC", 14, true, 11.9},
      {"ใบส่งของชั่วคราว", "EucrosiaUPC", 18, true, 82.8},
      {"9,999,999.99", "CordiaUPC", 14, false, 18.8},
      {"ใบกำกับภาษี", "JasmineUPC", 16, true, 30},
  };
  for (const Case& c : cases) {
    TReportFont font;
    font.Family = QString::fromLatin1(c.family);
    font.Size = c.size;
    font.Bold = c.bold;
    const QString text = QString::fromUtf8(c.text);
    // The measured text must fit its box. The lower bound of a quarter catches a font scale that
    // fits only by making the text tiny.
    EXPECT_LE(TextWidthMm(text, font), c.width) << c.text;
    EXPECT_GT(TextWidthMm(text, font), c.width / 4) << c.text;  // not shrunk out of sight
  }
  EXPECT_EQ(ReportQFont(TReportFont{}).family(), "Umpush");
  // The family name is matched without regard to case.
  EXPECT_EQ(MapReportFont("eucrosiaupc").Family, std::string("Kinnari"));
  EXPECT_EQ(MapReportFont("Tahoma").Scale, 1.0);
}

TEST(ReportElementTest, ShapesPicturesAndGroundsInDrawingOrder) {
  TReportLayout layout;
  layout.Page.SetValue(TPageValue::kLeftMargin, 5);
  layout.Page.SetValue(TPageValue::kRightMargin, 5);
  TReportBand& band = layout.AddBand(TBandKind::kDetail, 30, "Body");
  band.White = true;
  TReportElement rule = Label("Rule", {}, 0, 100);
  rule.Top = 10;
  rule.Kind = TElementKind::kShape;
  rule.Shape = TShapeKind::kHorLine;
  rule.PenWidth = 0.5;
  rule.Dotted = true;
  rule.PenColor = Qt::red;
  band.Add(rule);
  TReportElement bar = Label("Bar", {}, 0, 40);
  bar.Kind = TElementKind::kBarcode;
  bar.Code = "885710646045";
  // The barcode's box takes its width from the code's bars, not from the 40 mm given above; the
  // check against BarcodeWidthMm shows it.
  bar.BarcodeFitCode = true;
  band.Add(bar);
  TReportElement cover = Label("Cover", "x", 0, 10);
  cover.Transparent = false;
  band.Add(cover);
  TReportElement logo = Label("Logo", {}, 50, 20);
  logo.Kind = TElementKind::kImage;
  logo.Picture = QImage(4, 2, QImage::Format_RGB32);
  band.Add(logo);
  TReportElement hidden = Label("Hidden", "no", 0, 10);
  hidden.Enabled = false;
  band.Add(hidden);

  const TReportPageModel model = BuildPages(layout);
  const std::vector<TPageItem>& page = model.Pages[0];
  // Four visible elements and the band's white ground; the disabled label leaves no item. The
  // assertion stops the test before the fixed indexes below could run past the end.
  ASSERT_EQ(page.size(), 5u);
  EXPECT_EQ(page[0].Kind, TItemKind::kBandGround);
  EXPECT_EQ(page[0].Box, QRectF(5, 10, 215.9 - 10, 30));
  std::vector<std::string> order;
  // Starts at 1 because item 0 is the band's ground. Elements follow in the order they were added,
  // so a later one covers an earlier one.
  for (size_t i = 1; i < page.size(); ++i) order.push_back(page[i].Element);
  EXPECT_EQ(order, (std::vector<std::string>{"Rule", "Bar", "Cover", "Logo"}));
  EXPECT_EQ(page[1].Kind, TItemKind::kLine);
  EXPECT_FALSE(page[1].Vertical);
  EXPECT_TRUE(page[1].Dotted);
  EXPECT_EQ(page[1].PenColor, QColor(Qt::red));
  EXPECT_DOUBLE_EQ(page[1].PenWidth, 0.5);
  ASSERT_TRUE(page[2].Barcode && page[2].Barcode->Ok());
  EXPECT_NEAR(page[2].Box.width(), BarcodeWidthMm(*page[2].Barcode, 0.33), 1e-9);
  EXPECT_TRUE(page[3].White);
  EXPECT_EQ(page[4].Kind, TItemKind::kPicture);
  EXPECT_EQ(page[4].Picture.size(), QSize(4, 2));
}

// Without a printer the program's sink says so and offers the PDF: No prints nothing, Yes
// writes the pages to the file the user names.
TEST(ReportSinkTest, PrintingWithoutADefaultPrinterSaysSoAndOffersThePdf) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
  QTemporaryDir dir;
  const QString pdf = dir.filePath("slip.pdf");
  // No comes first because both rounds share one PDF path: after a Yes the file would exist, and
  // the check that No writes nothing would fail.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    TReportLayout layout;
    // A slash cannot stand in a file name, so the suggested name has a dash in its place:
    // "slip-1.pdf".
    layout.Title = "slip/1";
    layout.AddBand(TBandKind::kDetail, 10);
    bool printed = false;
    layout.AfterPrint = [&](TReportLayout&) { printed = true; };
    app::TScopedScriptedMessageBoxes boxes;
    // Two boxes come in this order: the message that there is no printer, then the question about
    // the PDF.
    boxes.Answers = {TMsgAnswer::kOk, yes ? TMsgAnswer::kYes : TMsgAnswer::kNo};
    TQtReportSink sink;
    QString suggested;
    // Takes the place of asking the user for a file. After No it is not called, so `suggested`
    // stays empty.
    sink.PdfPath = [&](const QString& offered) {
      suggested = offered;
      return pdf;
    };
    EXPECT_EQ(sink.Print(layout), yes ? TReportResult::kDone : TReportResult::kNoPrinter);
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{NoPrinterMessage(), NoPrinterPdfQuestion()}));
    // A PDF written in place of paper counts as printed: AfterPrint runs and the result is kDone.
    EXPECT_EQ(printed, yes);
    EXPECT_EQ(QFileInfo::exists(pdf), yes);
    EXPECT_EQ(QFileInfo(suggested).fileName(), yes ? QString("slip-1.pdf") : QString());
  }
}

// Every window prints through the output the start-up installed; none is a fault, not silence.
TEST(ReportSinkTest, NoInstalledOutputIsAnError) {
  TScopedAppServices services;
  services.ReportSink = nullptr;
  EXPECT_THROW(InstalledReportSink(), std::logic_error);
  TRecordingReportSink sink;
  services.ReportSink = &sink;
  // Compares addresses: callers get the installed object itself, not a copy.
  EXPECT_EQ(&InstalledReportSink(), &sink);
}

}  // namespace
}  // namespace sdb::app
