// Labels: labels
// The product register's two label pages through a stand-in register: 30 labels that scan
// back to the code, the price as "ราคา  " + "###,###,##0.00" under each, the name over each and
// once as the heading; the code that a page's symbology cannot carry, and a price that is no
// number, open no page.
#include "app/labels/product_labels.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/masterdata/masterdata_messages.h"
#include "app/platform/platform_messages.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/platform/text_bridge.h"
#include "app/shell/shell_messages.h"
#include "tests/app/labels/label_test_util.h"
#include "tests/app/platform/qt_test_app.h"

namespace sdb::app {
namespace {

using label_testing::Comparable;
using label_testing::CountOf;

// The register's three fields as they show.
class TFakeProductSource : public IProductLabelSource {
 public:
  TFakeProductSource(QString code, QString name, QString price)
      : code_(std::move(code)), name_(std::move(name)), price_(std::move(price)) {}
  std::string Code() const override {
    // Counts calls of Code() alone, mutable because the interface makes the getter const. Print
    // expects exactly one read per opened page, so the code that was checked is also the one
    // printed.
    ++reads;
    return ToCp874(code_);
  }
  std::string Name() const override { return ToCp874(name_); }
  std::string Price() const override { return ToCp874(price_); }
  mutable int reads = 0;

 private:
  QString code_, name_, price_;
};

// Wires a recording sink into the fake services, so a page that would be previewed lands in
// sink_.Runs and the tests can inspect its items or write it out as a PDF.
class ProductLabelsTest : public ::testing::Test {
 protected:
  ProductLabelsTest() { fakes_.Services.ReportSink = &sink_; }
  // The page of `kind` for the fields, previewed; its pages.
  const TReportPageModel* Print(int kind, const QString& code, const QString& price) {
    TFakeProductSource source(code, name_, price);
    // Clearing here leaves only this call's page in Runs. It also invalidates the pointer an
    // earlier Print returned, so finish with one page before printing the next.
    sink_.Runs.clear();
    fakes_.Boxes.Log.clear();
    // A refusal returns before the read count is checked, so a refused page may read the code any
    // number of times.
    if (!PrintProductLabels(kind, source)) return nullptr;
    EXPECT_EQ(source.reads, 1);
    return sink_.Runs.size() == 1 ? &sink_.Runs[0].Pages : nullptr;
  }
  // Counts the texts on the first page equal to `text` as a whole, over items QRLabel`from` to
  // QRLabel`to`, both ends included: 2 to 31 covers 30 items.
  static int Count(const TReportPageModel& pages, int from, int to, const QString& text) {
    int count = 0;
    for (int n = from; n <= to; ++n)
      for (const QString& t : pages.Texts(0, "QRLabel" + std::to_string(n))) count += t == text;
    return count;
  }

  const QString name_ = QStringLiteral("ปากกาน้ำเงิน ด้าม");
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
  QTemporaryDir dir_;
};

TEST_F(ProductLabelsTest, PriceTextsByTheMask) {
  struct Case {
    int64_t satang;
    const char* text;
  };
  // Amounts are in hundredths: 250075 gives 2,500.75, and 5 is padded to 0.05. The twelve-digit
  // amount does not fit in 32 bits, so it also guards the int64_t parameter.
  for (const Case& c : {Case{250075, "ราคา  2,500.75"}, Case{0, "ราคา  0.00"},
                        Case{123456789012, "ราคา  1,234,567,890.12"}, Case{5, "ราคา  0.05"}})
    EXPECT_EQ(ProductLabelPrice(c.satang), QString::fromUtf8(c.text));
}

TEST_F(ProductLabelsTest, RefusedCodesAndPricesOpenNoPage) {
  struct Case {
    int kind;
    QString code, price, message;
  };
  // The first five rows pair a good price with a bad code, the last three a good code with a bad
  // price, so each row has one reason to be refused. Twelve digits get a message of their own,
  // while thirteen characters with a letter among them get the general one. Kind 128 is reported
  // as Code 39.
  const Case cases[] = {
      {13, "885710646045", "1", QString::fromUtf8(kMsgEan13Only)},
      {13, "88571064604A5", "1", QString::fromUtf8(kMsgBarcodeCannot).arg("88571064604A5", "EAN 13")},
      {128, "ab12", "1", QString::fromUtf8(kMsgBarcodeCannot).arg("ab12", "Code 39")},
      {128, QStringLiteral("สมดี"), "1", QString::fromUtf8(kMsgBarcodeCannot).arg(QStringLiteral("สมดี"), "Code 39")},
      {128, "", "1", QString::fromUtf8(kMsgBarcodeCannot).arg("", "Code 39")},
      {13, "8857106460458", "abc", QString::fromUtf8(kMsgBadNumber)},
      {128, "AB12X", "", QString::fromUtf8(kMsgBadNumber)},
      {128, "AB12X", "1,5", QString::fromUtf8(kMsgBadNumber)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.toStdString() + " / " + c.price.toStdString());
    EXPECT_EQ(Print(c.kind, c.code, c.price), nullptr);
    EXPECT_TRUE(sink_.Runs.empty());
    // Compares the whole list, so a second message would fail too. Print empties the log first,
    // which keeps earlier rows out.
    EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{c.message});
  }
  // A price field showing thousands separators is still a price.
  const TReportPageModel* pages = Print(13, "8857106460458", "2,500.75");
  // The comma in 2,500.75 stands at a thousands place and is accepted, unlike the one in "1,5"
  // above.
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(Count(*pages, 2, 31, QStringLiteral("ราคา  2,500.75")), 30);
}

TEST_F(ProductLabelsTest, ScanEan13PageOfThirtyLabels) {
  if (!label_testing::RequireScanTools()) return;
  // The second code ends in a wrong check digit and must still print and scan as the first. For
  // 885710646045 the odd places sum to 30 and the even ones to 24, so 30 + 3 * 24 = 102, and 8
  // brings it up to 110.
  for (const char* code : {"8857106460458", "8857106460451"}) {
    SCOPED_TRACE(code);
    const TReportPageModel* pages = Print(13, code, "2500.75");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->Pages.size(), 1u);
    EXPECT_EQ(Count(*pages, 2, 31, QStringLiteral("ราคา  2,500.75")), 30);
    // One name per label plus the heading makes 31. The range also spans the price items, which do
    // not match.
    EXPECT_EQ(Count(*pages, 1, 61, name_), 31);
    EXPECT_EQ(pages->Texts(0, "QRLabel1"), std::vector<QString>{name_});
    for (int k = 1; k <= 11; ++k) EXPECT_EQ(pages->Items(0, "Line" + std::to_string(k)).size(), 1u);
    const QString pdf = dir_.filePath("p13.pdf");
    ASSERT_TRUE(sink_.WritePdf(0, pdf));
    // US Letter in points: 8.5 by 11 inches at 72 points to the inch.
    EXPECT_EQ(label_testing::PageSizePoints(pdf), QStringLiteral("612 x 792"));
    const QString text = label_testing::Run("pdftotext", {"-raw", pdf, "-"}).out;
    QString digits = text;
    // Text extraction can split the number under the bars with spaces or line ends, so all white
    // space goes before counting.
    digits.remove(QRegularExpression("\\s"));
    EXPECT_EQ(CountOf(digits, "8857106460458"), 30);
    EXPECT_EQ(CountOf(Comparable(text), Comparable(QStringLiteral("ราคา  2,500.75"))), 30);
    EXPECT_EQ(CountOf(Comparable(text), Comparable(name_)), 31);
    const QImage page = label_testing::RenderPage(pdf, dir_.path());
    std::vector<QRectF> boxes;
    for (int n = 1; n <= 30; ++n)
      boxes.push_back(pages->Items(0, "QrEan" + std::to_string(n))[0]->Box);
    for (const QString& scan : label_testing::ScanBoxes(page, boxes, "ean13", dir_.path()))
      EXPECT_EQ(scan, QStringLiteral("8857106460458"));
    const QStringList whole = label_testing::ScanWholePage(pdf, dir_.path());
    // Without this check an empty scan result would pass the loop below unnoticed. The whole-page
    // scan need not find all 30 codes, but whatever it finds must be right.
    EXPECT_FALSE(whole.isEmpty());
    for (const QString& scan : whole) EXPECT_EQ(scan, QStringLiteral("8857106460458"));
  }
  // Zero is a valid price and prints as 0.00, whereas an empty price field is refused.
  const TReportPageModel* zero = Print(13, "8857106460458", "0");
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(Count(*zero, 2, 31, QStringLiteral("ราคา  0.00")), 30);
}

TEST_F(ProductLabelsTest, ScanCode39PageCodeBottomLeftPriceBottomRight) {
  if (!label_testing::RequireScanTools()) return;
  const TReportPageModel* pages = Print(128, "AB12X", "2500.75");
  ASSERT_NE(pages, nullptr);
  for (int n = 1; n <= 30; ++n) {
    SCOPED_TRACE(n);
    // Label n is spread over four items: bars QrEan n, code text QRLabel n+1, price n+31 and name
    // n+61. Label 1 uses 2, 32 and 62, label 30 uses 31, 61 and 91, and QRLabel1 stays free for
    // the heading.
    const TPageItem& code = *pages->Items(0, "QrEan" + std::to_string(n))[0];
    EXPECT_TRUE(code.Barcode->Ok());
    EXPECT_TRUE(code.Barcode->Texts.empty());  // no digits under the bars
    const QRectF text = pages->Items(0, "QRLabel" + std::to_string(n + 1))[0]->Box;
    const TPageItem& price = *pages->Items(0, "QRLabel" + std::to_string(n + 31))[0];
    const QRectF name = pages->Items(0, "QRLabel" + std::to_string(n + 61))[0]->Box;
    EXPECT_NEAR(text.left(), code.Box.left(), 0.3);
    EXPECT_GT(text.top(), code.Box.top() + 10);
    // Positions are measured from the label's own bars, so the same offsets hold for every row and
    // column.
    EXPECT_NEAR(price.Box.left(), code.Box.left() + 28.84, 0.01);
    EXPECT_EQ(price.Alignment, TTextAlign::kRight);
    EXPECT_NEAR(price.Box.top(), code.Box.top() + 10.85, 0.01);
    EXPECT_NEAR(name.top(), code.Box.top() - 1.32, 0.01);  // every row as rows 1 to 5
  }
  EXPECT_EQ(Count(*pages, 2, 31, "AB12X"), 30);
  EXPECT_EQ(Count(*pages, 32, 61, QStringLiteral("ราคา  2,500.75")), 30);
  EXPECT_EQ(Count(*pages, 62, 91, name_) + Count(*pages, 1, 1, name_), 31);

  const QString pdf = dir_.filePath("p128.pdf");
  ASSERT_TRUE(sink_.WritePdf(0, pdf));
  const QString text = label_testing::Run("pdftotext", {"-raw", pdf, "-"}).out;
  EXPECT_EQ(CountOf(text, "AB12X"), 30);
  // The count above would also match AB12XE, so this separately makes sure that the check
  // character is not shown in print.
  EXPECT_FALSE(text.contains("AB12XE"));
  const QImage page = label_testing::RenderPage(pdf, dir_.path());
  std::vector<QRectF> boxes;
  for (int n = 1; n <= 30; ++n)
    boxes.push_back(pages->Items(0, "QrEan" + std::to_string(n))[0]->Box);
  // The bars carry a modulo 43 check character which the scanner returns as data: A, B, 1, 2 and X
  // are worth 10, 11, 1, 2 and 33, together 57, and 57 mod 43 = 14 is E.
  for (const QString& scan : label_testing::ScanBoxes(page, boxes, "code39", dir_.path()))
    EXPECT_EQ(scan, QStringLiteral("AB12XE"));
  const QStringList whole = label_testing::ScanWholePage(pdf, dir_.path());
  EXPECT_FALSE(whole.isEmpty());
  for (const QString& scan : whole) EXPECT_EQ(scan, QStringLiteral("AB12XE"));
}

}  // namespace
}  // namespace sdb::app
