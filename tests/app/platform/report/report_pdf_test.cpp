// Labels: reportlayer
// Pages written as PDF and read back with poppler-utils: text boxes where the page model puts
// them on every paper the layouts use, copies repeated by the layer, every font embedded, Thai
// text coming back out of the mapped fonts character for character, a text kept to its box, a
// number never cut but narrowed into its box, a text kept to its box by rows.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "app/platform/report/report_engine.h"
#include "app/platform/report/report_fonts.h"
#include "app/platform/report/report_painter.h"
#include "app/platform/report/report_sink.h"
#include "tests/app/platform/qt_test_app.h"
#include "tests/app/platform/report/number_fit_check.h"
#include "tests/app/platform/report/report_test_util.h"

namespace sdb::app {
namespace {

using report_testing::PdfPageCount;
using report_testing::PdfText;
using report_testing::PdfWords;
using report_testing::RunTool;
using report_testing::Spaced;

TReportElement Text(const std::string& name, const QString& text, double left, double top,
                    double width, TTextAlign align, const QString& family = "CordiaUPC",
                    double size = 16) {
  TReportElement e;
  e.Name = name;
  e.Caption = text;
  e.Left = left;
  e.Top = top;
  e.Width = width;
  e.Height = 8;
  e.Alignment = align;
  e.Font.Family = family;
  e.Font.Size = size;
  return e;
}

using report_testing::PdfWord;

const PdfWord* FindWord(const std::vector<PdfWord>& words, const QString& text, int page = 0) {
  for (const PdfWord& word : words)
    if (word.text == text && word.page == page) return &word;
  return nullptr;
}

class ReportPdfTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(ReportPdfTest, TextBoxesWithinTwoTenthsOfAMillimetreOnEveryPaper) {
  struct Case {
    const char* paper;
    double width, length;
    bool landscape;
  };
  const Case cases[] = {
      {"Letter", 0, 0, true},
      {"A4", 0, 0, false},
      {"", 160, 220, false},
      {"HalfLetter", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    TReportLayout layout;
    if (*c.paper != '\0') layout.Page.SetPaper(c.paper);
    if (c.width > 0) layout.Page.SetSizeMm(c.width, c.length);
    layout.Page.Landscape = c.landscape;
    layout.Page.SetValue(TPageValue::kLeftMargin, 6);
    layout.Page.SetValue(TPageValue::kTopMargin, 2);
    TReportBand& header = layout.AddBand(TBandKind::kPageHeader, 30);
    header.Add(Text("Left", "LEFT", 5, 3, 40, TTextAlign::kLeft));
    header.Add(Text("Right", "RIGHT", 60, 3, 50, TTextAlign::kRight, "EucrosiaUPC", 14));
    header.Add(Text("Centre", "CENTRE", 20, 12, 100, TTextAlign::kCenter, "JasmineUPC", 18));
    TReportElement fitted =
        Text("Fitted", "FITTED", 60, 21, 40, TTextAlign::kRight, "CordiaUPC", 20);
    fitted.AutoSize = true;
    header.Add(fitted);
    layout.AddBand(TBandKind::kPageFooter, 10)
        .Add(Text("Foot", "FOOT", 0, 1, 30, TTextAlign::kLeft));
    const TReportPageModel model = BuildPages(layout);
    const QString pdf = Path(QString("boxes-%1.pdf").arg(c.paper));
    ASSERT_TRUE(WriteReportPdf(model, pdf));

    const auto words = PdfWords(pdf);
    const auto* left = FindWord(words, "LEFT");
    const auto* right = FindWord(words, "RIGHT");
    const auto* centre = FindWord(words, "CENTRE");
    const auto* foot = FindWord(words, "FOOT");
    ASSERT_TRUE(left && right && centre && foot);
    const QRectF left_box = model.Items(0, "Left")[0]->Box;
    const QRectF right_box = model.Items(0, "Right")[0]->Box;
    const QRectF centre_box = model.Items(0, "Centre")[0]->Box;
    const QRectF foot_box = model.Items(0, "Foot")[0]->Box;
    EXPECT_NEAR(left->left, left_box.left(), 0.2);
    EXPECT_NEAR(right->right, right_box.right(), 0.2);
    EXPECT_NEAR((centre->left + centre->right) / 2, centre_box.center().x(), 0.2);
    EXPECT_NEAR(foot->left, foot_box.left(), 0.2);
    // A box fitted to its text holds it from edge to edge.
    const auto* fitted_word = FindWord(words, "FITTED");
    ASSERT_TRUE(fitted_word);
    const QRectF fitted_box = model.Items(0, "Fitted")[0]->Box;
    EXPECT_NEAR(fitted_word->left, fitted_box.left(), 0.2);
    EXPECT_NEAR(fitted_word->right, fitted_box.right(), 0.2);
    // The line of text starts at the box's top.
    for (auto [word, box] : {std::pair{left, left_box}, {right, right_box}, {centre, centre_box},
                             {foot, foot_box}}) {
      EXPECT_NEAR(word->top, box.top(), 0.2) << word->text.toStdString();
      EXPECT_LT(word->bottom, box.bottom()) << word->text.toStdString();
    }
    // The sheet is the model's.
    static const QRegularExpression kSize(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)");
    const QRegularExpressionMatch size = kSize.match(RunTool("pdfinfo", {pdf}));
    ASSERT_TRUE(size.hasMatch());
    EXPECT_NEAR(size.captured(1).toDouble() * 25.4 / 72, model.Width, 0.2);
    EXPECT_NEAR(size.captured(2).toDouble() * 25.4 / 72, model.Height, 0.2);
  }
}

TEST_F(ReportPdfTest, TheLayerRepeatsCopiesAndEmbedsEveryFont) {
  TReportLayout layout;
  layout.Copies = 3;
  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 200);
  detail.Add(Text("Cordia", QStringLiteral("กขค Cordia"), 0, 0, 80, TTextAlign::kLeft,
                  "CordiaUPC"));
  detail.Add(Text("Eucrosia", QStringLiteral("กขค Eucrosia"), 0, 10, 80, TTextAlign::kLeft,
                  "EucrosiaUPC"));
  detail.Add(Text("Jasmine", QStringLiteral("กขค Jasmine"), 0, 20, 80, TTextAlign::kLeft,
                  "JasmineUPC"));
  TReportElement bar;
  bar.Name = "Bar";
  bar.Kind = TElementKind::kBarcode;
  bar.Code = "885710646045";
  bar.Top = 40;
  bar.Width = 40;
  bar.Height = 20;
  detail.Add(bar);
  TReportElement page_no;
  page_no.Name = "PageNo";
  page_no.Kind = TElementKind::kSysData;
  page_no.Caption = "Page";
  page_no.Width = 30;
  page_no.Height = 8;
  layout.AddBand(TBandKind::kPageFooter, 10).Add(page_no);
  layout.AddBand(TBandKind::kSummary, 100);  // does not fit under the detail: a second page
  int printed = 0;
  layout.AfterPrint = [&](TReportLayout&) { ++printed; };

  TQtReportSink sink;
  const QString pdf = Path("copies.pdf");
  ASSERT_EQ(sink.SavePdf(layout, pdf), TReportResult::kDone);
  EXPECT_EQ(printed, 1);
  ASSERT_EQ(PdfPageCount(pdf), 6);
  for (int page = 1; page <= 6; ++page)
    EXPECT_TRUE(PdfText(pdf, page).contains(QString("Page%1").arg(2 - page % 2))) << page;

  // pdffonts: name, type (one or two words), encoding, then emb sub uni object generation.
  const QStringList lines = RunTool("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts);
  ASSERT_GT(lines.size(), 2);
  QString families;
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QStringList columns = lines[i].split(' ', Qt::SkipEmptyParts);
    ASSERT_GE(columns.size(), 7) << lines[i].toStdString();
    EXPECT_EQ(columns[columns.size() - 5], "yes") << lines[i].toStdString();
    families += columns[0] + ' ';
  }
  for (const char* family : {"Umpush", "Kinnari", "Laksaman", "DejaVuSans"})
    EXPECT_TRUE(families.contains(family)) << families.toStdString();

  // A file that cannot be written: failed, no after-print.
  EXPECT_EQ(sink.SavePdf(layout, Path("no-such-folder/x.pdf")), TReportResult::kFailed);
  EXPECT_EQ(printed, 1);
}

TEST_F(ReportPdfTest, ThaiComesBackFromEveryMappedFamilyCharacterForCharacter) {
  // Tone marks the shaper moves, SARA AM, YO YING and THO THAN without their descenders, marks
  // stacked two high: each comes back as the character drawn, none lost or changed.
  const QString lines[] = {
      QStringLiteral("ใบกำกับภาษี/ใบเสร็จรับเงิน ปากกาน้ำเงิน 12 ด้าม ยอดรวมทั้งสิ้น ฿1,234.50"),
      QStringLiteral("บ้าน สินค้า ถ้วน ญาติผู้ใหญ่ กตัญญู ฐานะ ฐูป ฤดูกาล ปี่ กิ่ง สำนักงานใหญ่")};
  for (const char* family : {"CordiaUPC", "EucrosiaUPC", "JasmineUPC", "Loma", "Norasi"}) {
    for (bool bold : {false, true}) {
      SCOPED_TRACE(::testing::Message() << family << (bold ? " bold" : ""));
      TReportLayout layout;
      TReportBand& band = layout.AddBand(TBandKind::kDetail, 40);
      for (int i = 0; i < 2; ++i) {
        TReportElement element =
            Text("Thai" + std::to_string(i), lines[i], 0, 10.0 * i, 195, TTextAlign::kLeft, family, 12);
        element.Font.Bold = bold;
        band.Add(element);
      }
      const TReportPageModel model = BuildPages(layout);
      ASSERT_EQ(model.Texts(0, "Thai1"), std::vector<QString>{lines[1]});
      const QString pdf = Path(QString("thai-%1-%2.pdf").arg(family).arg(bold));
      ASSERT_TRUE(WriteReportPdf(model, pdf));
      EXPECT_EQ(PdfText(pdf).trimmed().toStdString(), (lines[0] + "\n" + lines[1]).toStdString());
    }
  }
}

// A text element of one width and alignment, wrapping or not: the cases of the box rules.
struct BoxCase {
  const char* what;
  double width;
  TTextAlign align;
  bool wrap;
};

TEST_F(ReportPdfTest, ATextKeepsToItsBox) {
  const QString name = QStringLiteral("ค่าสมาชิกรายปี 2567 (ประเภทสามัญ) สำหรับครอบครัว");
  const BoxCase cases[] = {
      {"cut on the left", 30, TTextAlign::kLeft, false},
      {"cut on the right", 30, TTextAlign::kRight, false},
      {"wrapped", 30, TTextAlign::kLeft, true},
      {"whole", 150, TTextAlign::kRight, false},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    TReportLayout layout;
    TReportElement element = Text("Name", name, 20, 10, c.width, c.align, "CordiaUPC", 14);
    element.WordWrap = c.wrap;
    element.Height = c.wrap ? 40 : 6;
    layout.AddBand(TBandKind::kDetail, 60).Add(element);
    const TReportPageModel model = BuildPages(layout);
    const QString pdf = Path(QString("box-%1.pdf").arg(c.what));
    ASSERT_TRUE(WriteReportPdf(model, pdf));
    const std::vector<PdfWord> words = PdfWords(pdf);
    ASSERT_FALSE(words.empty());
    const QRectF box = model.Items(0, "Name").front()->Box;
    QString read;
    for (const PdfWord& word : words) {
      EXPECT_GE(word.left, box.left() - 0.2) << word.text.toStdString();
      EXPECT_LE(word.right, box.right() + 0.3) << word.text.toStdString();
      read += word.text;
    }
    const QString drawn = PdfText(pdf).simplified();
    QString squeezed = name;
    squeezed.remove(' ');
    if (c.wrap || c.width > 100) {
      // Every character, inside the box.
      EXPECT_EQ(read.toStdString(), squeezed.toStdString());
    } else {
      // What fits, cut after a whole character: the page and the PDF's text hold the same.
      EXPECT_TRUE(name.startsWith(drawn)) << drawn.toStdString();
      EXPECT_GT(drawn.size(), 5);
      EXPECT_LT(drawn.size(), name.size());
      const QImage page = report_testing::PdfPicture(pdf, dir_.path(), 1, 300);
      ASSERT_FALSE(page.isNull());
      // No ink right of the box.
      const int right = static_cast<int>((box.right() + 0.4) / 25.4 * 300);
      bool ink = false;
      for (int y = 0; y < page.height() && !ink; ++y)
        for (int x = right; x < page.width() && !ink; ++x) ink = page.pixelColor(x, y).value() < 128;
      EXPECT_FALSE(ink);
    }
  }
}

// A text kept to its box by rows: one row at its own size when it fits, else rows of the wrap
// size broken where a line may break (Thai between words, never before a mark), each inside the
// box and a row's height below the one before; every character comes back from the PDF.
TEST_F(ReportPdfTest, ATextKeptToRowsBreaksBetweenWordsInsideItsBox) {
  const QString thai = QStringLiteral(
      "บริษัท ไทยรุ่งเรืองพัฒนาอุตสาหกรรมการเกษตรและอาหารสดแปรรูปเพื่อการส่งออกระหว่างประเทศ "
      "จำกัด (มหาชน)");
  struct Case {
    const char* what;
    QString text;
    double width;
    int max_rows;
    double wrap;
    int rows;     // rows printed
    double size;  // points they print at
  } cases[] = {
      {"fits its row", QStringLiteral("บริษัท ผู้ซื้อ จำกัด"), 120, 2, 12, 1, 14},
      {"two rows", thai, 115, 2, 12, 2, 12},
      {"three rows", thai, 45, 3, 10, 3, 10},
      {"one smaller row", thai, 135, 1, 11, 1, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReportLayout layout;
    TReportElement element =
        Text("Name", c.text, 20, 10, c.width, TTextAlign::kLeft, "EucrosiaUPC", 14);
    element.MaxRows = c.max_rows;
    element.WrapSize = c.wrap;
    element.Height = 4.5 * c.max_rows;
    layout.AddBand(TBandKind::kDetail, 60).Add(element);
    const TReportPageModel model = BuildPages(layout);
    const TPageItem& item = *model.Items(0, "Name").front();
    EXPECT_EQ(item.Text, c.text);
    EXPECT_EQ(item.Font.Size, c.size);
    EXPECT_EQ(std::max<qsizetype>(1, item.Rows.size()), c.rows);
    // Each break where a line may break, never before a Thai mark.
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, c.text);
    qsizetype at = 0;
    for (const QString& row : item.Rows) {
      at = c.text.indexOf(row, at);
      ASSERT_GE(at, 0) << row.toStdString();
      lines.setPosition(static_cast<int>(at));
      EXPECT_TRUE(lines.isAtBoundary()) << row.toStdString();
      EXPECT_FALSE(row.front().category() == QChar::Mark_NonSpacing) << row.toStdString();
      at += row.size();
    }
    const QString pdf = Path(QString("rows-%1.pdf").arg(c.what));
    ASSERT_TRUE(WriteReportPdf(model, pdf));
    const std::vector<PdfWord> words = PdfWords(pdf);
    QString read;
    std::vector<double> tops;
    for (const PdfWord& word : words) {
      EXPECT_GE(word.left, item.Box.left() - 0.2) << word.text.toStdString();
      EXPECT_LE(word.right, item.Box.right() + 0.3) << word.text.toStdString();
      if (std::find(tops.begin(), tops.end(), word.top) == tops.end()) tops.push_back(word.top);
      read += word.text;
    }
    QString squeezed = c.text;
    squeezed.remove(' ');
    EXPECT_EQ(read.toStdString(), squeezed.toStdString());
    ASSERT_EQ(tops.size(), static_cast<size_t>(c.rows));
    for (size_t row = 1; row < tops.size(); ++row)
      EXPECT_NEAR(tops[row] - tops[row - 1], element.Height / c.max_rows, 0.1);
  }
}

TEST(ReportNumberTest, WhatPrintsAsANumber) {
  for (const char* number : {"1,234,567.89", "-12,345,678.90", "0.00", " 7 %", "(5)", "+3"})
    EXPECT_TRUE(IsReportNumber(QString::fromUtf8(number))) << number;
  for (const char* text :
       {"", " ", "-", "05/03/2567", "09:00:00", "SALV2000001", "หน้า 1", "12 ชิ้น", "SALV-2-000001"})
    EXPECT_FALSE(IsReportNumber(QString::fromUtf8(text))) << text;
}

TEST_F(ReportPdfTest, ANumberIsNeverCutButNarrowedIntoItsBox) {
  // A column of 18 mm at 12 points, the line lists' and slips' size, and one of 13.5 mm; each
  // number wider than its box in at least one of them.  A wrapping element does not break one.
  const BoxCase cases[] = {
      {"right 18", 18, TTextAlign::kRight, false},
      {"left 18", 18, TTextAlign::kLeft, false},
      {"centre 13.5", 13.5, TTextAlign::kCenter, false},
      {"right 13.5", 13.5, TTextAlign::kRight, false},
      {"wrapping 13.5", 13.5, TTextAlign::kRight, true},
  };
  const std::vector<QString> numbers = {"123,456.78",   "1,234,567.89",  "12,345,678.90",
                                        "-123,456.78",  "-1,234,567.89", "-12,345,678.90",
                                        "99,999,999.99"};
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    TReportLayout layout;
    TReportBand& band = layout.AddBand(TBandKind::kDetail, 200);
    for (size_t i = 0; i < numbers.size(); ++i) {
      TReportElement e = Text("N" + std::to_string(i), numbers[i], 30, 10.0 * i, c.width, c.align,
                              "CordiaUPC", 12);
      e.Height = 6.1;
      e.WordWrap = c.wrap;
      band.Add(e);
    }
    const TReportPageModel model = BuildPages(layout);
    const QString pdf = Path(QString("numbers-%1.pdf").arg(c.what));
    ASSERT_TRUE(WriteReportPdf(model, pdf));
    const std::vector<PdfWord> words = PdfWords(pdf);
    for (const QString& number : numbers)
      EXPECT_NE(FindWord(words, number), nullptr) << number.toStdString() << " not whole";
    for (const report_testing::TNumberInk& ink : report_testing::NumberInk(model, dir_.path()))
      EXPECT_TRUE(ink.Inside()) << ink.text.toStdString() << ": ink " << ink.left << "-"
                                << ink.right << " box " << ink.box.left() << "-" << ink.box.right();
  }
  // A number that fits keeps its alignment and its size: right-aligned, its ink ends at the
  // box's right edge, not squeezed to the whole box.
  TReportLayout layout;
  layout.AddBand(TBandKind::kDetail, 20)
      .Add(Text("Small", "1.00", 30, 0, 18, TTextAlign::kRight, "CordiaUPC", 12));
  const TReportPageModel model = BuildPages(layout);
  const std::vector<report_testing::TNumberInk> inks =
      report_testing::NumberInk(model, dir_.path());
  ASSERT_EQ(inks.size(), 1u);
  EXPECT_TRUE(inks[0].Inside());
  EXPECT_GT(inks[0].left, inks[0].box.left() + 10);
  EXPECT_GT(inks[0].right, inks[0].box.right() - 1);
}

}  // namespace
}  // namespace sdb::app
