// Labels: layouts
// The sales layouts written as PDF and read back: every layout's page text, each field of a
// full tax invoice on the tax-invoice prints and the credit note (every character exactly,
// blanks and line ends as pdftotext spaces them), the half page's buyer tax id inside its box,
// a slip's texts in their columns, and the receipt, the half page, the 3-inch slip and the
// credit note against reference pictures.
//
// References: tests/app/printing/references/*.png, 72 dpi grey.  After a deliberate change of a
// layout, rewrite them with
//   SDB_REFRESH_REFERENCES=1 ./tests/sales_layouts_pdf_test
// and look at each new picture before committing it.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/report/report_painter.h"
#include "app/printing/pos_slip.h"
#include "app/printing/prn_do2.h"
#include "app/printing/prn_do4s.h"
#include "app/printing/prn_do8.h"
#include "app/printing/prn_do9.h"
#include "app/printing/prn_note8_1_1.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/printing/layout_test_util.h"

namespace sdb::app {
namespace {

using report_testing::PdfPicture;
using report_testing::PdfWord;
using report_testing::PdfWords;
using report_testing::PdfText;
using report_testing::PictureDifference;
using report_testing::Spaced;
using testing::LayoutNamed;
using testing::TLayoutTest;

class SalesLayoutsPdfTest : public TLayoutTest {
 protected:
  void SetUp() override {
    TLayoutTest::SetUp();
    Settings("OF_NAME = 'สโมสร ทดสอบ', OF_ADD1 = '99 ถนนสุขุมวิท', OF_ADD4 = 'กรุงเทพ', "
             "OF_ZIP = '10110', OF_TEL = '02-111-2222', OF_TAXID = '0105551234567', "
             "OF_NO = '01', HIDE_DATE = '0', LINE4 = '1'");
    Sql("insert into customer (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ADD4, CUST_ZIP) values "
        "('M01', 'บริษัท ผู้ซื้อ จำกัด', '1 ถนนหนึ่ง', 'นนทบุรี', '11000')");
    Document("SALV2000001", "M01",
             {{2, 100, 0, 7, "ปากกาน้ำเงิน", "ด้ามยาว", "", "P-01"}, {1, 50, 0, 7, "ดินสอ"}},
             "CUST_NAME, CUST_CARD, CUST_CRE, SALE_NO, TOTAL, TAX, SUM_TOTAL",
             "'บริษัท ผู้ซื้อ จำกัด', '3101234567890', 'สด', '00001', 250, 17.5, 267.5");
    // A credit note of two of the pens.
    Sql("insert into invoice (INV_NO, INV_TYPE, INV_DATE, CUST_NO, CUST_NAME, CUST_CARD, SALE_NO, "
        "REF_ORDER, TAX_RATE, TOTAL, TAX, SUM_TOTAL) values ('SALV2000002', '0', '10/03/2567', "
        "'M01', 'บริษัท ผู้ซื้อ จำกัด', '3101234567890', '00001', 'สินค้าชำรุด', 7, -200, -14, -214)");
    Sql("insert into invoice1 (INV_NO, INV_REF, P_BILL, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, "
        "UNIT_PRICE, DISCOUNT, TAX_RATE, PRICE) values ('SALV2000002', 'SALV2000001', "
        "'05/03/2567', 'P-01', 'ปากกาน้ำเงิน', -2, 'ด้าม', 100, 0, 7, -200)");
  }

  // Writes the pages of `which` for the hand-over and answers the PDF's path.
  QString Pdf(const std::string& which, int kind, int print_kind) {
    HandOver("SALV2000001", kind, print_kind);
    AppState().CreditPrintDocNo = "SALV2000002";
    AppState().CreditPrintDocKind = kind;
    AppState().CreditPrintKind = print_kind;
    std::unique_ptr<TDocumentLayout> layout = LayoutNamed(which);
    const QString path =
        dir_.filePath(QString("%1-%2-%3.pdf").arg(QString::fromStdString(which)).arg(kind).arg(print_kind));
    EXPECT_EQ(sink_.SavePdf(*layout, path), TReportResult::kDone);
    return path;
  }

  // A layout's party block: the rules around it and what stands on its right.
  struct TPartyBox {
    const char* layout;
    int kind, print_kind;
    const char* top;      // the rule or frame above the party block
    const char* bottom;   // the rule below it (null: the frame's own foot)
    const char* divider;  // the vertical rule on its right (null: the column of `beside`)
    const char* beside;
  };

  // Prints `box`'s layout and expects its party block to hold `name` and every part of
  // `address` whole (the words read back row by row), every word inside the box and over no
  // other word of the page, and the buyer's tax id whole inside it; answers the PDF's path.
  // A name on one row at its designed place (`name_as_designed`) is left to its own box: the
  // blank above its letters reaches the rule.
  QString ExpectPartyBlockWhole(const TPartyBox& c, const QString& name,
                                const std::vector<QString>& address,
                                bool name_as_designed = false) {
    const auto bare = [](QString text) { return text.remove(QRegularExpression("\\s")); };
    HandOver("SALV2000001", c.kind, c.print_kind);
    AppState().CreditPrintDocNo = "SALV2000002";
    AppState().CreditPrintDocKind = c.kind;
    AppState().CreditPrintKind = c.print_kind;
    const TReportPageModel pages = BuildPages(*LayoutNamed(c.layout));
    const QRectF frame = pages.Items(0, c.top).front()->Box;
    const double top = c.bottom == nullptr ? frame.top() : frame.center().y();
    const double bottom =
        c.bottom == nullptr ? frame.bottom() : pages.Items(0, c.bottom).front()->Box.center().y();
    const double right = c.divider != nullptr ? pages.Items(0, c.divider).front()->Box.center().x()
                                              : pages.Items(0, c.beside).front()->Box.left();
    const double left = std::min(pages.Items(0, "QRDBText8").front()->Box.left(),
                                 pages.Items(0, "QRLabel13").front()->Box.left()) -
                        1.0;
    const QString pdf = Pdf(c.layout, c.kind, c.print_kind);
    const std::vector<PdfWord> page_words = PdfWords(pdf);
    // The party block's words, row by row, each inside the box.
    std::vector<PdfWord> block;
    for (const PdfWord& word : page_words) {
      const double x = (word.left + word.right) / 2, y = (word.top + word.bottom) / 2;
      if (word.page != 0 || x < left || x > right || y < top || y > bottom) continue;
      block.push_back(word);
      EXPECT_LT(word.right, right - 0.3) << word.text.toStdString();
      if (!name_as_designed || !bare(name).contains(word.text))
        EXPECT_GT(word.top, top) << word.text.toStdString();
      EXPECT_LT(word.bottom, bottom) << word.text.toStdString();
    }
    // No word of the block lies over another word of the page (rows of one text overlap by
    // their blank leading only).
    for (const PdfWord& word : block) {
      for (const PdfWord& other : page_words) {
        if (other.page != 0 || (other.left == word.left && other.top == word.top)) continue;
        const double across = std::min(word.right, other.right) - std::max(word.left, other.left);
        const double down = std::min(word.bottom, other.bottom) - std::max(word.top, other.top);
        const double height = std::min(word.bottom - word.top, other.bottom - other.top);
        EXPECT_FALSE(across > 0.3 && down > 0.4 * height)
            << word.text.toStdString() << " over " << other.text.toStdString();
      }
    }
    std::stable_sort(block.begin(), block.end(), [](const PdfWord& a, const PdfWord& b) {
      return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    QString joined;
    for (const PdfWord& word : block) joined += word.text;
    EXPECT_TRUE(joined.contains(bare(name))) << joined.toStdString();
    for (const QString& part : address)
      EXPECT_TRUE(joined.contains(bare(part)))
          << part.toStdString() << " in " << joined.toStdString();
    // The buyer's tax id whole, somewhere inside the box too (a tax invoice or credit note).
    if (c.kind == 1) return pdf;
    bool tax_id = false;
    for (const PdfWord& word : page_words) {
      if (word.text != "3101234567890") continue;
      tax_id = true;
      EXPECT_GT(word.top, frame.top());
      EXPECT_LT(word.bottom, bottom);
    }
    EXPECT_TRUE(tax_id);
    return pdf;
  }

  QTemporaryDir dir_;
};

TEST_F(SalesLayoutsPdfTest, TaxInvoicesCarryEveryFieldOfAFullTaxInvoice) {
  // Every character exactly; blanks as pdftotext spaces them.
  const std::vector<QString> thai = {"ใบกำกับภาษี", "สโมสร ทดสอบ", "99 ถนนสุขุมวิท",
                                     "สาขาที่ 00001", "บริษัท ผู้ซื้อ จำกัด", "1 ถนนหนึ่ง",
                                     "เลขประจำตัวผู้เสียภาษี 3101234567890", "ปากกาน้ำเงิน",
                                     "ดินสอ"};
  const std::vector<QString> exact = {"0105551234567", "3101234567890", "05/03/2567", "250.00",
                                      "17.50", "267.50"};
  for (const char* layout : {"TPrnDO8", "TPrnDO4s", "TPrnDO9", "TPrnDO9s", "TPrnDO2", "TPrnDO1"}) {
    for (int print_kind : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << layout << " print kind " << print_kind);
      const QString text = PdfText(Pdf(layout, 2, print_kind));
      const QString spaced = Spaced(text);
      for (const QString& field : thai)
        EXPECT_TRUE(spaced.contains(Spaced(field))) << field.toStdString();
      for (const QString& field : exact) EXPECT_TRUE(text.contains(field)) << field.toStdString();
      const bool dashed = std::string(layout) != "TPrnDO2" && std::string(layout) != "TPrnDO1";
      EXPECT_TRUE(text.contains(dashed ? "SALV-2-000001" : "SALV2000001"));
    }
  }
}

TEST_F(SalesLayoutsPdfTest, TheCreditNoteCarriesEveryFieldOfAFullTaxInvoice) {
  // HIDE_DATE is "0": the date still prints.
  const std::vector<QString> thai = {"ใบลดหนี้ / ใบกำกับภาษี", "สโมสร ทดสอบ", "99 ถนนสุขุมวิท",
                                     "สาขาที่ 00001", "บริษัท ผู้ซื้อ จำกัด", "1 ถนนหนึ่ง",
                                     "เลขประจำตัวผู้เสียภาษี 3101234567890", "ปากกาน้ำเงิน",
                                     "สินค้าชำรุด", "สองร้อยสิบสี่บาทถ้วน"};
  const std::vector<QString> exact = {"0105551234567", "3101234567890", "10/03/2567",
                                      "SALV-2-000002", "SALV-2-000001", "05/03/2567", "250.00",
                                      "50.00", "-200.00", "-14.00", "-214.00"};
  const QString text = PdfText(Pdf("TPrnNOTE8_1_1", 0, 1));
  const QString spaced = Spaced(text);
  for (const QString& field : thai)
    EXPECT_TRUE(spaced.contains(Spaced(field))) << field.toStdString();
  for (const QString& field : exact) EXPECT_TRUE(text.contains(field)) << field.toStdString();
}

TEST_F(SalesLayoutsPdfTest, EveryLayoutPrintsItsDocument) {
  struct Case {
    const char* layout;
    int kind, print_kind;
    std::vector<QString> texts;
  } cases[] = {
      {"TPrnDO8", 1, 1, {"ใบจำหน่ายสินค้า", "DELIVERY ORDER", "ผู้รับของ", "230.00"}},
      {"TPrnDO4s", 1, 2, {"ใบเสร็จ", "ผู้รับเงิน", "250.00"}},
      {"TPrnDO9", 1, 1, {"ใบส่งของ", "รวมจำนวน", "3"}},
      {"TPrnDO9s", 1, 2, {"ใบเสร็จรับเงิน", "P-01"}},
      {"TPrnDO2", 1, 1, {"ใบส่งของชั่วคราว", "TEMP DELIVERY ORDER", "PRODUCT_CODE", "P-01"}},
      {"TPrnDO1", 1, 2, {"ใบเสร็จรับเงิน", "RECEIPT", "COLLECTION", "NO."}},
      // A slip prints the stored amount paid.
      {"tPos_Slip_Detail", 1, 2, {"ใบเสร็จ", "SALV2000001", "ปากกาน้ำเงิน", "230.00"}},
      {"tPos_Slip_Detail25", 1, 1, {"ใบจำหน่ายสินค้า", "วันที่ 05/03/2567", "230.00"}},
  };
  Sql("update invoice set DISCOUNT = 20, SUM_TOTAL = 230");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const QString spaced = Spaced(PdfText(Pdf(c.layout, c.kind, c.print_kind)));
    for (const QString& text : c.texts)
      EXPECT_TRUE(spaced.contains(Spaced(text))) << text.toStdString();
  }
}

TEST_F(SalesLayoutsPdfTest, TheHalfPagesBuyerTaxIdIsWholeInsideThePartyBox) {
  // A four-part address fills the address line up to the box's rule.
  Sql("update customer set CUST_ADD1 = '1234/56 หมู่บ้านสวนหลวงการ์เด้นวิลล์ ซอยพัฒนาการ 20 "
      "แยก 4', CUST_ADD2 = 'แขวงสวนหลวง เขตสวนหลวง', CUST_ADD4 = 'กรุงเทพมหานคร', "
      "CUST_ZIP = '10250' where CUST_NO = 'M01'");
  for (const char* which : {"TPrnDO4s", "TPrnDO9s"}) {
    SCOPED_TRACE(which);
    HandOver("SALV2000001", 2, 2);
    const TReportPageModel pages = BuildPages(*LayoutNamed(which));
    const double rule = pages.Items(0, "QRShape3").front()->Box.center().x();
    const double top = pages.Items(0, "QRShape10").front()->Box.center().y();
    const double bottom = pages.Items(0, "QRShape1").front()->Box.center().y();
    const QString pdf = Pdf(which, 2, 2);
    const std::vector<PdfWord> words = PdfWords(pdf);
    const PdfWord* tax_id = nullptr;
    for (const PdfWord& word : words)
      if (word.text.contains("3101234567890")) tax_id = &word;
    ASSERT_NE(tax_id, nullptr);
    EXPECT_EQ(tax_id->text, "3101234567890");
    EXPECT_LT(tax_id->right, rule - 0.3);
    EXPECT_GT(tax_id->top, top);
    EXPECT_LT(tax_id->bottom, bottom);
    // Drawn there at 300 dpi, every digit: ink across the word's box.
    const QImage page = PdfPicture(pdf, dir_.path(), 1, 300);
    ASSERT_FALSE(page.isNull());
    const auto dots = [](double mm) { return static_cast<int>(mm / 25.4 * 300); };
    int inked_columns = 0;
    for (int x = dots(tax_id->left); x <= dots(tax_id->right); ++x) {
      bool ink = false;
      for (int y = dots(tax_id->top); y <= dots(tax_id->bottom) && !ink; ++y)
        ink = qGray(page.pixel(x, y)) < 128;
      inked_columns += ink ? 1 : 0;
    }
    EXPECT_GT(inked_columns, (dots(tax_id->right) - dots(tax_id->left)) / 2);
    // The address and the name stay left of the rule too.
    for (const PdfWord& word : words) {
      if (word.top > top && word.bottom < bottom && word.left < rule)
        EXPECT_LT(word.right, rule) << word.text.toStdString();
    }
  }
}

TEST_F(SalesLayoutsPdfTest, ASlipsTextsKeepToTheirColumns) {
  const QString long_name = QStringLiteral("ค่าสมาชิกรายปี 2567 (ประเภทสามัญ ครอบครัว)");
  Document("SALN1000009", "M01", {{1, 12500, 0, 0, long_name}},
           "CUST_NAME, TOTAL, SUM_TOTAL",
           "'บริษัท ผู้ซื้อ จำกัด สาขาสำนักงานใหญ่ ถนนพหลโยธิน', 12500, 12500");
  for (const char* which : {"tPos_Slip_Detail", "tPos_Slip_Detail25"}) {
    SCOPED_TRACE(which);
    HandOver("SALN1000009", 1, 1);
    const TReportPageModel pages = BuildPages(*LayoutNamed(which));
    const QRectF name = pages.Items(0, "QRDBText4").front()->Box;
    const QRectF price = pages.Items(0, "QRDBText5").front()->Box;
    const QRectF member = pages.Items(0, "QRDBText8").front()->Box;
    const double edge = pages.Items(0, "QRShape1").front()->Box.right();
    HandOver("SALN1000009", 1, 1);
    std::unique_ptr<TDocumentLayout> layout = LayoutNamed(which);
    const QString pdf = dir_.filePath(QString("%1-long.pdf").arg(which));
    ASSERT_EQ(sink_.SavePdf(*layout, pdf), TReportResult::kDone);
    bool amount = false;
    for (const PdfWord& word : PdfWords(pdf)) {
      const double middle = (word.top + word.bottom) / 2;
      if (word.text == "12,500.00" && middle > name.top() && middle < name.bottom()) {
        amount = true;
        EXPECT_GE(word.left, price.left() - 0.2);
        EXPECT_LE(word.right, price.right() + 0.2);
      } else if (middle > name.top() && middle < name.bottom() && word.left >= name.left() - 0.2) {
        EXPECT_LE(word.right, name.right() + 0.3) << word.text.toStdString();
      }
      if (middle > member.top() && middle < member.bottom())
        EXPECT_LE(word.right, std::min(member.right(), edge) + 0.3) << word.text.toStdString();
    }
    EXPECT_TRUE(amount);
  }
}

// A public company's name of 99 characters and a four-part address: every tax document and the
// credit note print the whole name and every address part (its rows joined again, Thai marks
// included) with every word of the party block inside its box, left of the divider or the
// column beside it, above and below nothing but the box's own rules.
TEST_F(SalesLayoutsPdfTest, ALongBuyerPrintsWholeInsideThePartyBox) {
  // The widest a name gets: 100 capitals, which take two rows of the smaller size everywhere.
  const QString wide = QStringLiteral(
      "THAI RUNGRUANG WORLDWIDE AGRO-INDUSTRIAL AND MODERN FOOD EXPORT MANAGEMENT PUBLIC COMPANY "
      "LIMITED");
  const QString thai = QStringLiteral(
      "บริษัท ไทยรุ่งเรืองพัฒนาอุตสาหกรรมการเกษตรและอาหารสดแปรรูปเพื่อการส่งออกระหว่างประเทศ "
      "จำกัด (มหาชน)");
  ASSERT_EQ(thai.size(), 99);
  ASSERT_LE(wide.size(), 100);
  const std::vector<QString> address = {
      QStringLiteral("เลขที่ 1234/56 อาคารเอ็มไพร์ทาวเวอร์ ชั้น 23 ถนนพหลโยธิน ซอยพหลโยธิน 48"),
      QStringLiteral("แขวงอนุสาวรีย์ เขตบางเขน"), QStringLiteral("กรุงเทพมหานคร"),
      QStringLiteral("10220")};
  Sql("update customer set CUST_ADD1 = '" + address[0] + "', CUST_ADD2 = '" + address[1] +
      "', CUST_ADD4 = '" + address[2] + "', CUST_ZIP = '" + address[3] +
      "', CUST_TEL = '02-123-4567' where CUST_NO = 'M01'");
  const TPartyBox cases[] = {
      {"TPrnDO8", 2, 1, "QRShape10", nullptr, "QRShape3", nullptr},
      {"TPrnDO8", 2, 2, "QRShape10", nullptr, "QRShape3", nullptr},
      {"TPrnDO9", 2, 1, "QRShape10", nullptr, "QRShape3", nullptr},
      {"TPrnDO4s", 2, 1, "QRShape10", "QRShape1", "QRShape3", nullptr},
      {"TPrnDO4s", 2, 2, "QRShape10", "QRShape1", "QRShape3", nullptr},
      {"TPrnDO9s", 2, 2, "QRShape10", "QRShape1", "QRShape3", nullptr},
      {"TPrnDO2", 2, 1, "QRShape10", nullptr, nullptr, "QRLabel6"},
      {"TPrnDO1", 2, 2, "QRShape10", nullptr, nullptr, "QRLabel6"},
      {"TPrnNOTE8_1_1", 0, 1, "QRShape10", nullptr, "QRShape3", nullptr},
  };
  for (const QString& name : {thai, wide}) {
    Sql("update customer set CUST_NAME = '" + name + "' where CUST_NO = 'M01'");
    Sql("update invoice set CUST_NAME = '" + name + "'");
    for (const TPartyBox& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.layout << " print kind " << c.print_kind << " "
                                        << name.left(10).toStdString());
      const QString pdf = ExpectPartyBlockWhole(c, name, address);
      if (name == thai && std::string(c.layout) == "TPrnDO8" && c.print_kind == 2) {
        const QImage page = PdfPicture(pdf, dir_.path());
        const QString path = QDir(QString(SDB_LAYOUT_REFERENCES)).filePath("do8-long-buyer.png");
        if (std::getenv("SDB_REFRESH_REFERENCES") != nullptr) {
          ASSERT_TRUE(page.save(path));
        } else {
          EXPECT_LT(PictureDifference(page, QImage(path)), 0.02);
        }
      }
    }
  }
}

TEST_F(SalesLayoutsPdfTest, EveryAddressTheRegisterHoldsPrintsWholeOnTheHalfPage) {
  // 140 characters, as a club's members write them, and the widest the register takes: each of
  // its three lines full (80) and a postcode.
  const std::vector<QString> usual = {
      QStringLiteral("เลขที่ 999/99 อาคารพฤกษาวิลล์ 88 ชั้น 12 ซอยอ่อนนุช 70 แยก 3 ถนนอ่อนนุช ใกล้ตลาด"),
      QStringLiteral("แขวงดอกไม้ เขตประเวศ ตรงข้ามสวนหลวง ร.9"), QStringLiteral("กรุงเทพมหานคร"),
      QStringLiteral("10250")};
  const auto filled = [](const QString& start) {
    QString line = start;
    while (line.size() < 80) line += QStringLiteral(" ซอยสุขุมวิท");
    return line.left(80).trimmed();
  };
  const std::vector<QString> widest = {filled(QStringLiteral("อาคารชุดลุมพินีเพลสพระราม 9 ห้อง 1234")),
                                       filled(QStringLiteral("แขวงห้วยขวาง เขตห้วยขวาง")),
                                       filled(QStringLiteral("กรุงเทพมหานคร")),
                                       QStringLiteral("10310")};
  int length = 0;
  for (const QString& part : usual) length += static_cast<int>(part.size()) + 1;
  ASSERT_EQ(length - 1, 140);
  const QString thai = QStringLiteral(
      "บริษัท ไทยรุ่งเรืองพัฒนาอุตสาหกรรมการเกษตรและอาหารสดแปรรูปเพื่อการส่งออกระหว่างประเทศ "
      "จำกัด (มหาชน)");
  // A sale without VAT has no buyer's tax number in the box, a tax invoice has: the four
  // arrangements of the box, with a short name and with one on two rows.
  const TPartyBox cases[] = {
      {"TPrnDO4s", 1, 1, "QRShape10", "QRShape1", "QRShape3", nullptr},
      {"TPrnDO4s", 2, 1, "QRShape10", "QRShape1", "QRShape3", nullptr},
      {"TPrnDO9s", 1, 2, "QRShape10", "QRShape1", "QRShape3", nullptr},
      {"TPrnDO9s", 2, 2, "QRShape10", "QRShape1", "QRShape3", nullptr},
  };
  for (const QString& name : {QStringLiteral("บริษัท ผู้ซื้อ จำกัด"), thai}) {
    Sql("update customer set CUST_NAME = '" + name + "' where CUST_NO = 'M01'");
    Sql("update invoice set CUST_NAME = '" + name + "'");
    for (const std::vector<QString>* address : {&usual, &widest}) {
      Sql("update customer set CUST_ADD1 = '" + (*address)[0] + "', CUST_ADD2 = '" + (*address)[1] +
          "', CUST_ADD4 = '" + (*address)[2] + "', CUST_ZIP = '" + (*address)[3] +
          "' where CUST_NO = 'M01'");
      for (const TPartyBox& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.layout << " print kind " << c.print_kind << " name " << name.size()
                     << " address " << (*address)[0].left(8).toStdString());
        ExpectPartyBlockWhole(c, name, *address, name != thai);
      }
    }
  }
}

// The document set (print kind 0) of a sale with VAT fills a tax-invoice form: it carries the
// buyer's tax id, on the full page and the half page alike.
TEST_F(SalesLayoutsPdfTest, TheDocumentSetCarriesTheBuyersTaxId) {
  for (const char* layout : {"TPrnDO8", "TPrnDO4s", "TPrnDO9", "TPrnDO9s", "TPrnDO2", "TPrnDO1"}) {
    SCOPED_TRACE(layout);
    const QString text = PdfText(Pdf(layout, 2, 0));
    EXPECT_TRUE(text.contains("3101234567890")) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ใบกำกับภาษี"))) << text.toStdString();
  }
}

TEST_F(SalesLayoutsPdfTest, PagesMatchTheirReferencePictures) {
  const QString references = SDB_LAYOUT_REFERENCES;
  const bool refresh = std::getenv("SDB_REFRESH_REFERENCES") != nullptr;
  struct Case {
    const char* layout;
    int kind, print_kind;
    const char* picture;
  } cases[] = {
      {"TPrnDO8", 2, 2, "do8-receipt-tax-invoice.png"},
      {"TPrnDO4s", 2, 2, "do4s-receipt-tax-invoice.png"},
      {"tPos_Slip_Detail", 2, 2, "slip-3-inch.png"},
      {"TPrnNOTE8_1_1", 0, 1, "credit-note.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    const QImage page = PdfPicture(Pdf(c.layout, c.kind, c.print_kind), dir_.path());
    ASSERT_FALSE(page.isNull());
    const QString path = QDir(references).filePath(c.picture);
    if (refresh) {
      ASSERT_TRUE(QDir().mkpath(references));
      ASSERT_TRUE(page.save(path));
      continue;
    }
    const QImage reference(path);
    ASSERT_FALSE(reference.isNull()) << "no reference " << path.toStdString();
    // Font hinting and antialiasing move single pixels; a changed element moves many.
    EXPECT_LT(PictureDifference(page, reference), 0.02);
  }
}

}  // namespace
}  // namespace sdb::app
