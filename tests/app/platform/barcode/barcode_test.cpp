// Labels: barcode
// Barcodes through libzint: the EAN-13 check digit rule, symbols drawn into a PDF and read
// back by zbarimg at 300 dpi, the quiet zones kept inside the box, refused codes drawn as a
// mark with a status, and the same input giving the same shapes.
#include "app/platform/barcode/barcode.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <random>

#include "app/platform/platform_messages.h"
#include "app/platform/report/page_model.h"
#include "app/platform/report/report_engine.h"
#include "app/platform/report/report_painter.h"
#include "tests/app/platform/qt_test_app.h"
#include "tests/app/platform/report/report_test_util.h"

namespace sdb::app {
namespace {

using report_testing::PdfText;
using report_testing::ScanBarcodes;

// The code is handled by length and digits: under twelve characters, or with a letter among the
// twelve, it comes back unchanged. Callers therefore cannot take the result for a valid EAN-13.
TEST(Ean13NormalizeTest, CompletesOrCorrectsTheThirteenthCharacter) {
  struct Case {
    const char* code;
    const char* normalized;
  };
  // For 885710646045 the digits at odd places add up to 30 and those at even places to 24, which
  // count three times: 30 + 72 = 102. The check digit fills this up to the next ten, 110, so it is
  // 8.
  const Case cases[] = {
      {"885710646045", "8857106460458"},     // twelve: the check digit added
      {"8857106460451", "8857106460458"},    // a wrong 13th replaced
      {"8857106460458", "8857106460458"},    // right already
      {"885710646045123", "885710646045823"},  // longer: only the 13th replaced
      {"4006381333931", "4006381333931"},
      {"000000000000", "0000000000000"},
      {"12345678901", "12345678901"},        // shorter than twelve: as it was
      {"", ""},
      {"88571064604A", "88571064604A"},      // no check digit for a letter
  };
  for (const Case& c : cases) EXPECT_EQ(Ean13Normalize(c.code), c.normalized) << c.code;
}

class BarcodeScanTest : public ::testing::Test {
 protected:
  // A PDF page with one barcode element of `options` for `code` in a 50 x 20 mm box.
  QString PdfOf(const TBarcodeOptions& options, const std::string& code, TBarcodeStatus* status) {
    // The band is 40 high and the box runs from 10 to 30, so nothing of the symbol is cut off by
    // the band.
    TReportLayout layout;
    layout.Page.SetPaper("A4");
    TReportBand& detail = layout.AddBand(TBandKind::kDetail, 40);
    TReportElement element;
    element.Name = "Bar";
    element.Kind = TElementKind::kBarcode;
    element.Left = 10;
    element.Top = 10;
    element.Width = 50;
    element.Height = 20;
    element.Barcode = options;
    element.Code = QString::fromStdString(code);
    detail.Add(element);
    const TReportPageModel model = BuildPages(layout);
    const auto items = model.Items(0, "Bar");
    // The status is written only when the page holds exactly one such item. Callers start with a
    // value other than the one they expect, so a missing item fails their check.
    if (items.size() == 1 && status != nullptr) *status = items[0]->Barcode->Status;
    // The counter gives each PDF of a test its own file name, so no scan reads the page of an
    // earlier case.
    const QString path = dir_.filePath(QString("bar%1.pdf").arg(++n_));
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(WriteReportPdf(model, path));
    return path;
  }

  // The folder goes with the fixture, so the PDFs last for one test.
  QTemporaryDir dir_;
  int n_ = 0;
};

TEST_F(BarcodeScanTest, ZbarReadsWhatWasEncoded) {
  struct Case {
    TBarcodeOptions options;
    const char* code;
    const char* read;
  };
  const TBarcodeOptions ean{TBarcodeSymbology::kEan13, false, true};
  // The second option adds Code 39's check character: A, 5, X and 2 count 10 + 5 + 33 + 2 = 50,
  // and 50 mod 43 = 7, so the scanner reads A5X27. Without the option the code is read as it was
  // given.
  const Case cases[] = {
      {ean, "885710646045", "EAN-13:8857106460458"},
      {ean, "8857106460451", "EAN-13:8857106460458"},
      {{TBarcodeSymbology::kEan13, false, false}, "8857106460458", "EAN-13:8857106460458"},
      {{TBarcodeSymbology::kCode128, false, true}, "P0012ab-34", "CODE-128:P0012ab-34"},
      {{TBarcodeSymbology::kCode39, true, false}, "A5X2", "CODE-39:A5X27"},
      {{TBarcodeSymbology::kCode39, false, true}, "A5X2", "CODE-39:A5X2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TBarcodeStatus status = TBarcodeStatus::kFailed;
    const QString pdf = PdfOf(c.options, c.code, &status);
    EXPECT_EQ(status, TBarcodeStatus::kOk);
    // Comparing the whole list also catches a second symbol read from the same page.
    EXPECT_EQ(ScanBarcodes(pdf, dir_.path()), QStringList{QString::fromLatin1(c.read)});
  }
}

TEST_F(BarcodeScanTest, QuietZonesInsideTheBoxScanWithinAFrameThatTouchesIt) {
  // The white each symbology needs before and after its bars, in modules.
  struct Case {
    TBarcodeOptions options;
    const char* code;
    int before, after;
    const char* read;
  } cases[] = {
      {{TBarcodeSymbology::kEan13, false, true}, "885710646045", 11, 7, "EAN-13:8857106460458"},
      {{TBarcodeSymbology::kCode128, false, false}, "P0012ab-34", 10, 10, "CODE-128:P0012ab-34"},
      {{TBarcodeSymbology::kCode39, true, false}, "M001234", 10, 10, "CODE-39:M001234W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const TBarcodeVector symbol = EncodeBarcode(c.options, c.code);
    ASSERT_TRUE(symbol.Ok());
    // The search starts from the far ends, the full width for the left edge and 0 for the right,
    // so any bar moves them inward to the real limits.
    double first = symbol.Width, last = 0;
    for (const TBarcodeBar& bar : symbol.Bars) {
      first = std::min(first, bar.X);
      last = std::max(last, bar.X + bar.Width);
    }
    // Positions are in the symbol's own units; dividing by UnitsPerModule turns them into modules.
    // The 0.01 allows for rounding.
    EXPECT_GE(first / symbol.UnitsPerModule, c.before - 0.01);
    EXPECT_GE((symbol.Width - last) / symbol.UnitsPerModule, c.after - 0.01);

    // A card's border drawn on the box's edge: the whole page still scans, as the symbol keeps
    // its white inside the box.
    TReportLayout layout;
    layout.Page.SetPaper("A4");
    TReportBand& detail = layout.AddBand(TBandKind::kDetail, 40);
    TReportElement element;
    element.Name = "Bar";
    element.Kind = TElementKind::kBarcode;
    // Barcode and frame share one rectangle, so the frame's line lies right on the edge of the
    // quiet zone.
    element.Left = 10, element.Top = 10, element.Width = 72, element.Height = 9;
    element.Barcode = c.options;
    element.Code = QString::fromLatin1(c.code);
    detail.Add(element);
    TReportElement frame;
    frame.Name = "Frame";
    frame.Kind = TElementKind::kShape;
    frame.Shape = TShapeKind::kRectangle;
    frame.Left = 10, frame.Top = 10, frame.Width = 72, frame.Height = 9, frame.PenWidth = 0.5;
    detail.Add(frame);
    const QString pdf = dir_.filePath(QString("framed%1.pdf").arg(++n_));
    ASSERT_TRUE(WriteReportPdf(BuildPages(layout), pdf));
    EXPECT_EQ(ScanBarcodes(pdf, dir_.path()), QStringList{QString::fromLatin1(c.read)});
  }
}

TEST_F(BarcodeScanTest, RefusedCodeDrawsTheMarkAndGivesAStatus) {
  struct Case {
    TBarcodeSymbology symbology;
    const char* code;
    TBarcodeStatus status;
  };
  // The limits are stricter than those of Ean13Normalize(), which passes short codes through and
  // keeps extra characters: here eleven digits are kTooShort and nineteen kTooLong.
  const Case cases[] = {
      {TBarcodeSymbology::kEan13, "88571064604A5", TBarcodeStatus::kInvalidData},
      {TBarcodeSymbology::kEan13, "8857106460458123456", TBarcodeStatus::kTooLong},
      {TBarcodeSymbology::kEan13, "1234567", TBarcodeStatus::kTooShort},  // not an EAN-8
      {TBarcodeSymbology::kEan13, "12345678901", TBarcodeStatus::kTooShort},
      {TBarcodeSymbology::kCode39, "A5X2!", TBarcodeStatus::kInvalidData},
      {TBarcodeSymbology::kCode128, "", TBarcodeStatus::kEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The code is encoded once directly and once through a page; both ways must give the same
    // status, and a refused symbol has no bars.
    const TBarcodeVector symbol = EncodeBarcode({c.symbology, false, true}, c.code);
    EXPECT_EQ(symbol.Status, c.status);
    EXPECT_TRUE(symbol.Bars.empty());
    // Starts as kOk, which no case expects, so a status that was not filled in fails.
    TBarcodeStatus status = TBarcodeStatus::kOk;
    const QString pdf = PdfOf({c.symbology, false, true}, c.code, &status);
    EXPECT_EQ(status, c.status);
    const QString text = PdfText(pdf);
    // The mark's words without their tone marks, which pdftotext gives as private glyphs.
    EXPECT_TRUE(text.contains(QStringLiteral("รหัส")) && text.contains(QStringLiteral("บาร")))
        << text.toStdString();
    EXPECT_FALSE(text.contains("INVALID"));
    // The mark must not be readable as a barcode, or a refused code could still be scanned as
    // something.
    EXPECT_TRUE(ScanBarcodes(pdf, dir_.path()).isEmpty());
  }
  // A Thai character is in no symbology.
  TBarcodeStatus status = TBarcodeStatus::kOk;
  // The code is passed as UTF-8 and becomes a QString in PdfOf(), so the encoder meets real Thai
  // characters. The digits after them do not save the code.
  PdfOf({TBarcodeSymbology::kCode128, false, true}, "รหัส12", &status);
  EXPECT_EQ(status, TBarcodeStatus::kInvalidData);
}

TEST(BarcodeVectorTest, SameInputSameShapesAndDigitsOnOrOff) {
  const TBarcodeOptions with_digits{TBarcodeSymbology::kEan13, false, true};
  const TBarcodeVector a = EncodeBarcode(with_digits, "8857106460451");
  const TBarcodeVector b = EncodeBarcode(with_digits, "885710646045");
  ASSERT_TRUE(a.Ok());
  EXPECT_EQ(a, b);  // the wrong check digit and no check digit give one symbol
  // Modules counts the bars' own pattern without quiet zones: 3 + 42 + 5 + 42 + 3 = 95 for guards
  // and digit halves.
  EXPECT_EQ(a.Modules, 95);
  QString digits;
  // The printed digits come in several pieces, in reading order, so they are joined before the
  // comparison.
  for (const TBarcodeText& text : a.Texts) digits += text.Text;
  EXPECT_EQ(digits, "8857106460458");

  const TBarcodeVector bare =
      EncodeBarcode({TBarcodeSymbology::kEan13, false, false}, "885710646045");
  EXPECT_TRUE(bare.Texts.empty());
  EXPECT_FALSE(bare.Bars.empty());
  // Guards the equality test above: another code must give an unequal symbol, or comparing would
  // prove nothing.
  EXPECT_NE(EncodeBarcode(with_digits, "885710646046"), a);

  // Code 39's check character adds a symbol character of 13 modules.
  const TBarcodeVector plain = EncodeBarcode({TBarcodeSymbology::kCode39, false, false}, "A5X2");
  const TBarcodeVector checked = EncodeBarcode({TBarcodeSymbology::kCode39, true, false}, "A5X2");
  EXPECT_EQ(checked.Modules - plain.Modules, 13);
  EXPECT_NEAR(BarcodeWidthMm(a, 0.33), a.Width / a.UnitsPerModule * 0.33, 1e-9);
  // The width includes the quiet zones, so at 0.33 mm a module it is no less than the pattern
  // alone, 95 * 0.33 = 31.35 mm.
  EXPECT_GE(BarcodeWidthMm(a, 0.33), 95 * 0.33);
}

TEST(BarcodeVectorTest, AnyBytesGiveASymbolOrAStatusAndPaintWithoutFault) {
  // A fixed seed makes each run try the same codes, so a failure can be repeated.
  std::mt19937 random(34);
  QImage image(200, 100, QImage::Format_RGB32);
  QPainter painter(&image);
  for (int round = 0; round < 1500; ++round) {
    // Lengths run from 0 to 39, so empty and overlong codes occur. One character in four may be
    // any byte, zero included; the rest come from a list of 26.
    std::string code(random() % 40, '\0');
    // Mostly characters of the symbologies, some anything at all.
    for (char& c : code)
      c = random() % 4 == 0 ? static_cast<char>(random() % 256)
                            : "0123456789ABCXYZ-. $/+%abc"[random() % 26];
    for (TBarcodeSymbology symbology :
         {TBarcodeSymbology::kEan13, TBarcodeSymbology::kCode128, TBarcodeSymbology::kCode39}) {
      // Taking the two flags from round % 2 and round % 3 brings all four combinations within six
      // rounds.
      const TBarcodeVector symbol =
          EncodeBarcode({symbology, round % 2 == 0, round % 3 == 0}, code);
      // A symbol has either bars and a positive unit or no bars and an error text. The unit
      // matters because widths are divided by it.
      if (symbol.Ok()) {
        EXPECT_FALSE(symbol.Bars.empty());
        EXPECT_GT(symbol.UnitsPerModule, 0);
      } else {
        EXPECT_TRUE(symbol.Bars.empty());
        EXPECT_FALSE(symbol.Error.isEmpty());
      }
      // Painted whether or not the code was accepted, since a refused symbol goes through the same
      // painter.
      PaintBarcode(painter, symbol, QRectF(5, 5, 190, 90));
    }
  }
}

TEST(BarcodeCarriesTest, EachCharacterAsItselfOrTheMessage) {
  using enum TBarcodeSymbology;
  struct Case {
    TBarcodeSymbology symbology;
    QString code;
    bool carried;
  };
  // The check is strict about what stands in the code: a trailing space fails EAN-13, a tab or
  // 0x7F fails Code 128 though space and ~ pass, and lower case fails Code 39. Nothing is trimmed
  // or converted first.
  const Case cases[] = {
      {kEan13, "8857106460458", true},  {kEan13, "88571064604A5", false},
      {kEan13, "885710646045 ", false}, {kEan13, "", false},
      {kCode128, "AB-12x ~", true},     {kCode128, QStringLiteral("สมดี"), false},
      {kCode128, "AB\t1", false},       {kCode128, QString("A\x7f"), false},
      {kCode39, "AB-12 $/+%.", true},   {kCode39, "ab12", false},
      {kCode39, "A5X2!", false},        {kCode39, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.toStdString());
    EXPECT_EQ(BarcodeCarries(c.symbology, c.code), c.carried);
    // The two functions must agree: the problem text is empty exactly when the code can be
    // carried.
    EXPECT_EQ(BarcodeCodeProblem(c.symbology, c.code).isEmpty(), c.carried);
  }
  // The message names the code as typed and the symbology in its readable form, so a new symbology
  // needs a name of its own here.
  EXPECT_EQ(BarcodeCodeProblem(kEan13, "12A"), QString::fromUtf8(kMsgBarcodeCannot).arg("12A", "EAN 13"));
  EXPECT_EQ(BarcodeCodeProblem(kCode128, QStringLiteral("สมดี")),
            QString::fromUtf8(kMsgBarcodeCannot).arg(QStringLiteral("สมดี"), "Code 128"));
  EXPECT_EQ(BarcodeCodeProblem(kCode39, "ab"), QString::fromUtf8(kMsgBarcodeCannot).arg("ab", "Code 39"));
}

}  // namespace
}  // namespace sdb::app
