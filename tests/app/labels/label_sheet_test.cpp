// Labels: labels
// The six sticker sheets: every position where the sheet's table puts it (plus the margins),
// the dotted lines, names and alignment from the hand-over, cleared positions left blank, the
// label margins moving only the 160 x 220 mm sheets; and each sheet as a PDF whose every label
// scans back to the code on its own position.
#include "app/labels/label_sheet.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/platform/report/report_engine.h"
#include "app/shell/app_state.h"
#include "tests/app/labels/label_test_util.h"
#include "tests/app/platform/qt_test_app.h"
#include "tests/app/platform/report/report_test_util.h"

namespace sdb::app {
namespace {

using enum TLabelSheetKind;
using label_testing::Comparable;
using label_testing::CountOf;

// The loops over every sheet run through this list, so a kind left out of it is not tested there.
// ScanEverySheetPositionByPosition and PositionsLinesAndPaperOfEverySheet have case tables of
// their own.
const TLabelSheetKind kAll[] = {kA4Ean13, kA4Code128, kA9Ean13, kA9Code128, kA10Ean13, kA10Code128};

// Each test starts from a complete hand-over in AppState and changes single fields of it. The
// sheets take names, lines, margins and positions from that state, not from arguments, so a field
// must be set before Pages is called.
class LabelSheetTest : public ::testing::Test {
 protected:
  LabelSheetTest() {
    TAppState& s = AppState();
    // Twelve digits suit both symbologies: EAN-13 adds its check digit itself, Code 128 takes the
    // text as it stands.
    s.LabelCode = QStringLiteral("123456789012");
    s.LabelName = QStringLiteral("สมดี");
    s.LabelPositions.fill(true);
    s.LabelDottedLines = 1;
    s.LabelShowName = 1;
    s.LabelNameAlignment = 1;
    // These two come back as margin_top 2 and margin_left 6 in the case table. The slips' 7 and 9
    // differ from them, so a sheet that read the wrong pair would land visibly elsewhere.
    s.LabelTop = 2;
    s.LabelLeft = 6;
    s.PrnTop = 7;  // the slips' margins play no part
    s.PrnLeft = 9;
  }
  static TReportPageModel Pages(TLabelSheetKind kind) {
    auto layout = MakeLabelSheet(kind);
    return BuildPages(*layout);
  }
  // Gives the top left corner of the one item with this name. None or several give (-1, -1), so
  // the comparison fails instead of an index running past the end.
  static QPointF At(const TReportPageModel& pages, const std::string& name) {
    const auto items = pages.Items(0, name);
    return items.size() == 1 ? items[0]->Box.topLeft() : QPointF(-1, -1);
  }
  // Adds up the items named prefix1 to prefix<up_to> on the first page. up_to may exceed what the
  // sheet has: asking for 30 on a sheet of 24 also shows that 25 to 30 do not exist.
  static int Count(const TReportPageModel& pages, const char* prefix, int up_to) {
    int count = 0;
    for (int n = 1; n <= up_to; ++n)
      count += static_cast<int>(pages.Items(0, prefix + std::to_string(n)).size());
    return count;
  }
  // As a member it is constructed before the constructor body writes to AppState, and destroyed
  // after the test body has finished.
  TScopedAppStateReset reset_;
};

TEST_F(LabelSheetTest, PositionsLinesAndPaperOfEverySheet) {
  struct Case {
    TLabelSheetKind kind;
    int positions, lines;
    double width, height, margin_left, margin_top;
    int mid;  // a position whose column left depends on its row
    double mid_left, mid_top;
  };
  // Sizes are millimetres, and mid_left and mid_top leave the margins out. Positions run row by
  // row, three to a row: 17 is row index 5, column 1; 12 is row index 3, column 2; 15 is row index
  // 4, column 2.
  const Case cases[] = {
      {kA4Ean13, 30, 11, 215.9, 279.4, 10, 10, 17, 66.67, 117.74},
      {kA4Code128, 30, 10, 210, 297, 10, 10, 17, 61.12, 107.69},
      {kA9Ean13, 30, 9, 160, 220, 6, 2, 12, 113.24, 68.79},
      {kA9Code128, 30, 9, 160, 220, 6, 2, 12, 112.18, 68.26},
      {kA10Ean13, 24, 7, 160, 220, 6, 2, 15, 111.65, 118.80},
      {kA10Code128, 24, 7, 160, 220, 6, 2, 15, 112.71, 116.42},
  };
  for (const Case& c : cases) {
    const LabelSheet& sheet = LabelSheetOf(c.kind);
    SCOPED_TRACE(sheet.Name);
    const TReportPageModel pages = Pages(c.kind);
    ASSERT_EQ(pages.Pages.size(), 1u);
    EXPECT_DOUBLE_EQ(pages.Width, c.width);
    EXPECT_DOUBLE_EQ(pages.Height, c.height);
    EXPECT_EQ(sheet.Positions(), c.positions);
    EXPECT_EQ(Count(pages, "QrEan", 30), c.positions);
    EXPECT_EQ(Count(pages, "QRLabel", 30), c.positions);
    EXPECT_EQ(Count(pages, "Line", 12), c.lines);
    const int last_row = sheet.Rows - 1;
    struct Expect {
      int n;
      double left, top;
    };
    // The first and last positions are compared with the sheet's own table, the middle one with
    // numbers written here, which also pins the table itself at that place.
    for (const Expect& e :
         {Expect{1, sheet.ColumnLefts[0][0], sheet.RowTops[0]},
          Expect{c.positions, sheet.ColumnLefts[last_row][2], sheet.RowTops[last_row]},
          Expect{c.mid, c.mid_left, c.mid_top}}) {
      const QPointF at = At(pages, "QrEan" + std::to_string(e.n));
      EXPECT_NEAR(at.x(), c.margin_left + e.left, 0.05) << e.n;
      EXPECT_NEAR(at.y(), c.margin_top + e.top, 0.05) << e.n;
    }
    const TPageItem& code = *pages.Items(0, "QrEan1")[0];
    ASSERT_TRUE(code.Barcode->Ok()) << code.Barcode->Error.toStdString();
    // An EAN-13 symbol has 95 modules and quiet zones of 11 and 7, together 113: 113 x 25.4 / 96 =
    // 29.898 mm.
    if (sheet.Symbology == TBarcodeSymbology::kEan13) {
      // Module 1/96 inch: EAN-13 with its quiet zones is the table's 29.90 mm.
      EXPECT_NEAR(code.Box.width(), 29.90, 0.01);
      EXPECT_EQ(code.Barcode->Encoded, QStringLiteral("123456789012"));
    } else {
      EXPECT_EQ(code.Barcode->Encoded, QStringLiteral("123456789012"));
      // A sheet with FitCode set has no fixed code width, so the 31.75 mm (1.25 inches) is
      // expected of the others alone.
      if (!sheet.FitCode) EXPECT_DOUBLE_EQ(code.Box.width(), 31.75);
    }
    EXPECT_EQ(pages.Texts(0, "QRLabel" + std::to_string(c.positions)),
              std::vector<QString>{QStringLiteral("สมดี")});
  }
}

TEST_F(LabelSheetTest, HandOverDecidesNamesAlignmentLinesAndBlankPositions) {
  TAppState& s = AppState();
  for (auto [index, align] : {std::pair{0, TTextAlign::kLeft}, std::pair{1, TTextAlign::kCenter},
                              std::pair{2, TTextAlign::kRight}}) {
    s.LabelNameAlignment = index;
    EXPECT_EQ(Pages(kA10Code128).Items(0, "QRLabel24")[0]->Alignment, align) << index;
  }
  // Names and lines go, but all 30 codes must stay: the two switches do not touch the barcodes.
  s.LabelShowName = 0;
  s.LabelDottedLines = 0;
  TReportPageModel pages = Pages(kA4Ean13);
  EXPECT_EQ(Count(pages, "QrEan", 30), 30);
  EXPECT_EQ(Count(pages, "QRLabel", 30), 0);
  EXPECT_EQ(Count(pages, "Line", 11), 0);

  s.LabelShowName = 1;
  // LabelPosition counts from 1 like the item names, so 5 clears QrEan5 and QRLabel5 together;
  // LabelPositions itself is indexed from 0.
  s.LabelPosition(5) = false;
  pages = Pages(kA4Ean13);
  EXPECT_EQ(Count(pages, "QrEan", 30), 29);
  EXPECT_TRUE(pages.Items(0, "QrEan5").empty());
  EXPECT_TRUE(pages.Items(0, "QRLabel5").empty());

  // All cleared: a page with nothing but the lines.
  s.LabelPositions.fill(false);
  // The lines were switched off above. LabelShowName is still 1, so the names are missing here
  // because of the cleared positions and not because of that switch.
  s.LabelDottedLines = 1;
  for (TLabelSheetKind kind : kAll) {
    pages = Pages(kind);
    ASSERT_EQ(pages.Pages.size(), 1u);
    for (const TPageItem& item : pages.Pages[0])
      EXPECT_TRUE(item.Kind == TItemKind::kLine || item.Kind == TItemKind::kBandGround)
          << item.Element;
    EXPECT_EQ(Count(pages, "Line", 12), static_cast<int>(LabelSheetOf(kind).LineTops.size()));
  }
}

TEST_F(LabelSheetTest, LabelMarginsMoveOnlyTheSmallSheets) {
  for (TLabelSheetKind kind : kAll) {
    const LabelSheet& sheet = LabelSheetOf(kind);
    SCOPED_TRACE(sheet.Name);
    // The same sheet is built with margins 0 and then 2 and 6; the difference is the margin's
    // effect alone, whatever the table says.
    AppState().LabelTop = 0;
    AppState().LabelLeft = 0;
    const QPointF before = At(Pages(kind), "QrEan1");
    AppState().LabelTop = 2;
    AppState().LabelLeft = 6;
    const QPointF after = At(Pages(kind), "QrEan1");
    const bool small = sheet.Paper == nullptr;
    EXPECT_NEAR(after.x() - before.x(), small ? 6 : 0, 1e-9);
    EXPECT_NEAR(after.y() - before.y(), small ? 2 : 0, 1e-9);
    // At gives (-1, -1) for a missing item, and twice that would pass as "not moved". The absolute
    // left edge rules this out.
    if (!small) EXPECT_NEAR(after.x(), 10 + sheet.ColumnLefts[0][0], 1e-9);
  }
}

// Each sheet printed to PDF with one position cleared: every printed label gives its digits
// and name back in its place, and scans on its own to the code.
TEST_F(LabelSheetTest, ScanEverySheetPositionByPosition) {
  if (!label_testing::RequireScanTools()) return;
  struct Case {
    TLabelSheetKind kind;
    const char* code;
    const char* scanned;
    const char* zbar;
    const char* size;
  };
  // The EAN-13 codes cover a wrong 13th digit (1, scanned as 8), twelve digits (0 is added) and a
  // correct code. Sizes are whole points: 160 mm / 25.4 x 72 = 453.5, so 454.
  const Case cases[] = {
      {kA4Ean13, "8857106460451", "8857106460458", "ean13", "612 x 792"},
      {kA4Code128, "AB-12x", "AB-12x", "code128", "595 x 842"},
      {kA9Ean13, "885000000001", "8850000000010", "ean13", "454 x 624"},
      {kA9Code128, "123456789012", "123456789012", "code128", "454 x 624"},
      {kA10Ean13, "8857106460458", "8857106460458", "ean13", "454 x 624"},
      {kA10Code128, "AB-12x", "AB-12x", "code128", "454 x 624"},
  };
  QTemporaryDir dir;
  const QString name = QStringLiteral("สมดี ทดสอบ");
  for (const Case& c : cases) {
    const LabelSheet& sheet = LabelSheetOf(c.kind);
    SCOPED_TRACE(sheet.Name);
    TAppState& s = AppState();
    s.LabelCode = QString::fromLatin1(c.code);
    s.LabelName = name;
    s.LabelPositions.fill(true);
    const int cleared = 2;
    s.LabelPosition(cleared) = false;
    const TReportPageModel pages = Pages(c.kind);
    const QString pdf = dir.filePath(QString("%1.pdf").arg(sheet.Name));
    ASSERT_TRUE(WriteReportPdf(pages, pdf));
    EXPECT_EQ(label_testing::PageSizePoints(pdf), QString::fromLatin1(c.size));

    const int printed = sheet.Positions() - 1;
    const QString text = label_testing::Run("pdftotext", {"-raw", pdf, "-"}).out;
    // Blanks are dropped so that a code whose digits come out of the PDF in groups still counts as
    // one run.
    QString digits = text;
    digits.remove(QRegularExpression("\\s"));
    if (sheet.Symbology == TBarcodeSymbology::kEan13)
      EXPECT_EQ(CountOf(digits, QString::fromLatin1(c.scanned)), printed);
    else
      EXPECT_EQ(CountOf(digits, QString::fromLatin1(c.code)), printed);
    EXPECT_EQ(CountOf(Comparable(text), Comparable(name)), printed);

    // Every word of the page lies in a printed position's barcode or name box.
    const auto words = report_testing::PdfWords(pdf);
    // Slots 1 to 30 are the positions; slot 0 takes words that lie in no box, because the check on
    // found does not end the loop.
    std::vector<int> words_in(31, 0);
    for (const auto& word : words) {
      const QPointF centre((word.left + word.right) / 2, (word.top + word.bottom) / 2);
      int found = 0;
      for (int n = 1; n <= sheet.Positions() && found == 0; ++n)
        for (const char* prefix : {"QrEan", "QRLabel"})
          for (const TPageItem* item : pages.Items(0, prefix + std::to_string(n)))
            if (item->Box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(centre)) found = n;
      EXPECT_NE(found, 0) << word.text.toStdString();
      words_in[static_cast<size_t>(found)]++;
    }
    for (int n = 1; n <= sheet.Positions(); ++n)
      EXPECT_EQ(words_in[static_cast<size_t>(n)] > 0, n != cleared) << n;

    const QImage page = label_testing::RenderPage(pdf, dir.path());
    ASSERT_FALSE(page.isNull());
    std::vector<QRectF> boxes;
    for (int n = 1; n <= sheet.Positions(); ++n) {
      // The boxes are worked out from the table and not from the page items, since the cleared
      // position has no item but must be scanned too.
      const size_t row = static_cast<size_t>((n - 1) / 3),
                   column = static_cast<size_t>((n - 1) % 3);
      const double left = (sheet.Paper ? 10 : 6) + sheet.ColumnLefts[row][column];
      const double top = (sheet.Paper ? 10 : 2) + sheet.RowTops[row];
      boxes.emplace_back(left, top, sheet.BoxWidth, sheet.BoxHeights[row]);
    }
    const std::vector<QString> scans = label_testing::ScanBoxes(page, boxes, c.zbar, dir.path());
    for (int n = 1; n <= sheet.Positions(); ++n)
      EXPECT_EQ(scans[static_cast<size_t>(n - 1)],
                n == cleared ? QString() : QString::fromLatin1(c.scanned))
          << n;
    // Scanned singly for its exit code, which the joint run cannot give per box. 4 means that
    // zbarimg ran and found nothing; a run that did not finish would give -1.
    const label_testing::TToolRun blank =
        label_testing::ScanBox(page, boxes[cleared - 1], c.zbar, dir.path());
    EXPECT_EQ(blank.exit_code, 4);
    EXPECT_TRUE(blank.out.isEmpty());
    EXPECT_EQ(label_testing::ScanBox(page, boxes[0], c.zbar, dir.path()).out,
              QString::fromLatin1(c.scanned));
    // Not counted, because zbarimg may report equal symbols as one; whatever it reads must be the
    // right code.
    const QStringList whole = label_testing::ScanWholePage(pdf, dir.path());
    EXPECT_FALSE(whole.isEmpty());
    for (const QString& scan : whole) EXPECT_EQ(scan, QString::fromLatin1(c.scanned));
  }
}

}  // namespace
}  // namespace sdb::app
