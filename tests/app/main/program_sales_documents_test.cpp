// Labels: program
// Every sales layout through the program: the sales window's print buttons under each slip and
// page setting, the delivery-note and bilingual layouts through the program's own document
// printer, a VAT sale's slip, half pages and reprint, a VAT sale saved again after the tax type
// changed, and the quotation; each PDF read back exactly as the layout drew it.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "app/documents/document_print.h"
#include "app/documents/mobile.h"
#include "app/platform/money.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "tests/app/main/program_documents_util.h"
#include "tests/app/platform/report/report_test_util.h"

namespace sdb::app::testing {
namespace {

class SalesDocumentsTest : public TDocumentsProgramTest {
 protected:
  // A sale to the member of `water` bottles of water and `fee` yearly fees (none when empty),
  // its window closed.
  void Sale(const char* water, const char* fee) {
    TMdiChildWindow* sale = Menu("mmoutstock");
    ASSERT_NE(sale, nullptr);
    NewDocument(sale, "M001");
    if (*water != '\0') AddLine(sale, "8851234567898", water, "");
    if (*fee != '\0') AddLine(sale, "P002", fee, "");
    Press(sale, U("จบ/ยกเลิก"));
    CloseWindow(sale);
    Boxes.TakeTexts();
  }

  // The sales window opened again, on the last document, after the slip or page setting
  // (LINE5, which the window reads as it opens) became `line5`.
  TMdiChildWindow* SalesWindow(const char* line5) {
    Sql(std::string("update tovansys set LINE5 = '") + line5 + "'");
    return Menu("mmoutstock");
  }

  // The sales document shown, printed by the layout named `layout` through the program's
  // document printer (the layouts no window opens).
  QString PrintedByName(const char* layout, int print_kind) {
    const size_t first = Printer.Printed.size();
    // The opener's hand-over: the document shown, in the window's kind, as this print.
    TAppState& state = AppState();
    state.PrintKind = print_kind;
    PrintDocument({layout, true, state.PrintDocNo, state.PrintDocKind, print_kind});
    Settle();
    return OnePdfSince(first, QString::fromLatin1(layout));
  }
};

// A flat-rate sale of 2 x 12.00 and 1 x 100.00 on every page and slip the sales window prints,
// and on the layouts that print the same document for another opener.
TEST_F(SalesDocumentsTest, AFlatRateSaleOnEveryLayout) {
  Sale("2", "1");
  const std::vector<QString> page = {U("สโมสรกีฬาทดสอบ"),
                                     U("99 ถนนพระราม 4 แขวงคลองเตย"),
                                     U("สมชาย ใจดี"),
                                     U("เขตบางเขน กรุงเทพมหานคร 10220"),
                                     U("น้ำดื่ม"),
                                     U("ค่าสมาชิกรายปี"),
                                     "SALN-1-000001",
                                     "15/12/2569",
                                     "24.00",
                                     "100.00",
                                     "124.00",
                                     U("<หนึ่งร้อยยี่สิบสี่บาทถ้วน>")};
  const std::vector<QString> slip = {
      U("สโมสรกีฬาทดสอบ"), "SALN1000001", U("วันที่ 15/12/2569"), U("เลขบัญชี"), "M001",  U("ชื่อบัญชี"),
      U("สมชาย ใจดี"),     U("น้ำดื่ม"),     U("ค่าสมาชิกรายปี"),    U("รวมเงิน"), "124.00"};
  struct Case {
    const char* line5;
    const char* button;
    std::vector<QString> title;
    const std::vector<QString>* rest;
  };
  const std::vector<Case> cases = {
      {"0", "ใบจำหน่าย", {U("ใบจำหน่ายสินค้า"), "DELIVERY ORDER"}, &page},
      {"0", "ใบเสร็จ", {U("ใบเสร็จ"), "RECEIPT"}, &page},
      {"1", "ใบจำหน่าย", {U("ใบจำหน่ายสินค้า"), U("ผู้ส่งของ")}, &page},
      {"1", "ใบเสร็จ", {U("ใบเสร็จ"), U("ผู้รับเงิน")}, &page},
      {"2", "ใบจำหน่าย", {U("ใบจำหน่ายสินค้า")}, &slip},
      {"2", "ใบเสร็จ", {U("ใบเสร็จ")}, &slip},
      {"3", "ใบจำหน่าย", {U("ใบจำหน่ายสินค้า")}, &slip},
      {"3", "ใบเสร็จ", {U("ใบเสร็จ")}, &slip},
  };
  for (const Case& c : cases) {
    const std::string what = std::string("LINE5 ") + c.line5 + " " + c.button;
    SCOPED_TRACE(what);
    TMdiChildWindow* sale = SalesWindow(c.line5);
    ASSERT_NE(sale, nullptr);
    const QString text = PrintedBy(Find(sale, "Panel_Toolbar"), U(c.button));
    ExpectHolds(text, c.title, what);
    ExpectHolds(text, *c.rest, what);
    CloseWindow(sale);
  }

  // The delivery notes and the bilingual layouts print the sales document the window handed
  // over.
  TMdiChildWindow* sale = SalesWindow("0");
  ASSERT_NE(sale, nullptr);
  // The half-page delivery note prints no amount in words; the bilingual pages the number as
  // stored.
  const std::vector<QString> common(page.begin(), page.begin() + 6);
  const std::vector<QString> amounts = {"15/12/2569", "24.00", "100.00", "124.00"};
  for (const auto& [layout, kind, extra] :
       {std::tuple{"TPrnDO9", 1,
                   std::vector<QString>{U("ใบส่งของ"), "DELIVERY ORDER", "SALN-1-000001",
                                        U("<หนึ่งร้อยยี่สิบสี่บาทถ้วน>")}},
        std::tuple{"TPrnDO9", 2,
                   std::vector<QString>{U("ใบเสร็จรับเงิน"), "RECEIPT", "SALN-1-000001"}},
        std::tuple{"TPrnDO9s", 1, std::vector<QString>{U("ใบส่งของ"), "SALN-1-000001", U("ผู้ส่งของ")}},
        std::tuple{"TPrnDO9s", 2, std::vector<QString>{U("ใบเสร็จรับเงิน"), "SALN-1-000001"}},
        std::tuple{"TPrnDO2", 1,
                   std::vector<QString>{U("ใบส่งของชั่วคราว"), "TEMP DELIVERY ORDER", "SALN1000001",
                                        "ACCOUNT NAME", "8851234567898", U("<หนึ่งร้อยยี่สิบสี่บาทถ้วน>")}},
        std::tuple{"TPrnDO1", 2,
                   std::vector<QString>{U("ใบเสร็จรับเงิน"), "RECEIPT", "SALN1000001",
                                        U("<หนึ่งร้อยยี่สิบสี่บาทถ้วน>")}}}) {
    const std::string what = std::string(layout) + " " + std::to_string(kind);
    SCOPED_TRACE(what);
    const QString text = PrintedByName(layout, kind);
    ExpectHolds(text, common, what);
    ExpectHolds(text, amounts, what);
    ExpectHolds(text, extra, what);
  }
  CloseWindow(sale);

  // A reprint of the first sale, found again by its number after a second one.
  Sale("5", "");
  sale = SalesWindow("0");
  ASSERT_NE(sale, nullptr);
  PressNamed(sale, "SpeedButton5");  // "ค้นหา"
  QLineEdit* search = Find<QLineEdit>(sale, "Edit_Search");
  Type(search, "SALN1000001");
  Key(search, Qt::Key_Return);
  Press(sale, U("กลับรายการหลัก"));
  const QString again = PrintedBy(Find(sale, "Panel_Toolbar"), U("ใบจำหน่าย"));
  ExpectHolds(again, page, "reprint");
  EXPECT_FALSE(again.contains("SALN-1-000002")) << again.toStdString();
  EXPECT_FALSE(again.contains("60.00")) << again.toStdString();
  CloseWindow(sale);
}

// A VAT sale of 100.00 at 7 %: the slip prints what the customer pays, the half pages keep the
// buyer's tax id inside its box under a four-part address, and a reprint after the tax type
// changed prints the stored figures.
TEST_F(SalesDocumentsTest, AVatSaleOnSlipHalfPagesAndReprint) {
  Settings("HAVE_VAT = '1', TYPE_VAT = '0'");
  Sale("", "1");
  const std::vector<QString> sold = {U("สมชาย ใจดี"), U("ค่าสมาชิกรายปี"), "100.00", "107.00"};
  for (const char* line5 : {"2", "3"}) {
    SCOPED_TRACE(line5);
    TMdiChildWindow* sale = SalesWindow(line5);
    ASSERT_NE(sale, nullptr);
    const QString text = PrintedBy(Find(sale, "Panel_Toolbar"), U("ใบจำหน่าย"));
    ExpectHolds(text, sold, line5);
    // The total line of the slip: what the customer pays.
    const QRegularExpression total(U("รวมเงิน\\s+([\\d,.]+)"));
    EXPECT_EQ(total.match(text).captured(1), "107.00") << text.toStdString();
    // The tax added on top of the line has a row of its own: the slip adds up.
    const QRegularExpression vat(U("ภาษีมูลค่าเพิ่ม 7 %\\s+([\\d,.]+)"));
    EXPECT_EQ(vat.match(text).captured(1), "7.00") << text.toStdString();
    CloseWindow(sale);
  }

  const std::vector<QString> half = {
      U("สโมสรกีฬาทดสอบ"), "0105512345678", U("สมชาย ใจดี"), U("ค่าสมาชิกรายปี"), "SALV-2-000001",
      "100.00",           "7.00",          "107.00",       "3101234567891"};
  TMdiChildWindow* sale = SalesWindow("1");
  ASSERT_NE(sale, nullptr);
  for (const auto& [button, title] :
       {std::pair{"ใบจำหน่าย", "ใบจำหน่ายสินค้า/ใบกำกับภาษี"}, std::pair{"ใบเสร็จ", "ใบเสร็จ/ใบกำกับภาษี"}}) {
    const QString text = PrintedBy(Find(sale, "Panel_Toolbar"), U(button));
    const std::string what = std::string("TPrnDO4s ") + button;
    ExpectHolds(text, half, what);
    ExpectHolds(text, {U(title)}, what);
    std::string why;
    EXPECT_TRUE(InsideItsBox(last_pdf_, "3101234567891", why)) << what << ": " << why;
  }
  for (const auto& [kind, title] :
       {std::pair{1, "ใบส่งสินค้า/ใบกำกับภาษี"}, std::pair{2, "ใบเสร็จรับเงิน/ใบกำกับภาษี"}}) {
    const QString text = PrintedByName("TPrnDO9s", kind);
    const std::string what = "TPrnDO9s " + std::to_string(kind);
    ExpectHolds(text, half, what);
    ExpectHolds(text, {U(title)}, what);
    std::string why;
    EXPECT_TRUE(InsideItsBox(last_pdf_, "3101234567891", why)) << what << ": " << why;
  }
  // The document set: data without titles on the full page, the buyer's tax id with it, as the
  // tax-invoice form it is printed onto asks.
  CloseWindow(sale);
  sale = SalesWindow("0");
  ASSERT_NE(sale, nullptr);
  const QString set = PrintedBy(Find(sale, "Panel_Toolbar"), U("เอกสารชุด"));
  ExpectHolds(set, half, "document set");
  EXPECT_FALSE(set.contains(U("ใบกำกับภาษี"))) << set.toStdString();
  ExpectHolds(PrintedBy(Find(sale, "Panel_Toolbar"), U("ใบเสร็จ")),
              {U("ใบเสร็จ/ใบกำกับภาษี"), "RECEIPT/TAX INVOICE", U("ภาษี [VAT]"), U("สำนักงานใหญ่"),
               "0105512345678", "3101234567891", "SALV-2-000001", "100.00", "7.00", "107.00",
               U("<หนึ่งร้อยเจ็ดบาทถ้วน>")},
              "TPrnDO8 receipt");
  CloseWindow(sale);

  // Prices from now on include the tax: the sale saved before prints as it was stored.
  Settings("TYPE_VAT = '1', LINE5 = '0'");
  sale = Menu("mmoutstock");
  ASSERT_NE(sale, nullptr);
  const QString text = PrintedBy(Find(sale, "Panel_Toolbar"), U("ใบจำหน่าย"));
  ExpectHolds(text,
              {U("ใบจำหน่ายสินค้า/ใบกำกับภาษี"), "TAX INVOICE", "100.00", "7.00", "107.00",
               U("<หนึ่งร้อยเจ็ดบาทถ้วน>")},
              "reprint");
  EXPECT_FALSE(text.contains("6.54")) << text.toStdString();
  EXPECT_FALSE(text.contains("93.46")) << text.toStdString();
  CloseWindow(sale);
}

// A VAT sale of 13,411.59 entered with the tax inside its prices and printed; the club then
// changed to prices without the tax.  The sales window shows the sale as issued, its header
// saved again with a changed remark keeps every figure and the member's balance, and its
// reprint is its first print.
TEST_F(SalesDocumentsTest, AVatSaleSavedAgainAfterTheTaxTypeChangedReprintsAsIssued) {
  Settings("HAVE_VAT = '1', TYPE_VAT = '1'");
  TMdiChildWindow* w = SalesWindow("0");
  ASSERT_NE(w, nullptr);
  NewDocument(w, "M001");
  AddLine(w, "P002", "1", "13411.59");
  Press(w, U("จบ/ยกเลิก"));
  Boxes.TakeTexts();
  const QString first = PrintedBy(Find(w, "Panel_Toolbar"), U("ใบจำหน่าย"));
  ExpectHolds(first,
              {"SALV-2-000001", "12,534.20", "877.39", "13,411.59",
               "<" + BahtText(TCurrency::FromSatang(1341159)) + ">"},
              "first print");
  CloseWindow(w);

  Settings("TYPE_VAT = '0'");
  auto* sale = qobject_cast<Tmobile*>(SalesWindow("0"));
  ASSERT_NE(sale, nullptr);
  const auto shown = [sale] {
    return QStringList{sale->LabelTotal->text(), sale->LabelTax->text(),
                       sale->LabelSumTotal->text()};
  };
  const QStringList issued = {"12,534.20", "877.39", "13,411.59"};
  EXPECT_EQ(shown(), issued);
  PressNamed(sale, "SpeedButton4");  // "แก้ไข"
  Type(sale->EditRef, U("ชำระแล้ว"));
  Press(Find(sale, "Panel_Toolbar"), U("บันทึก"));
  Boxes.TakeTexts();
  EXPECT_EQ(sale->EditRef->text(), U("ชำระแล้ว"));
  EXPECT_EQ(shown(), issued);
  const QString again = PrintedBy(Find(sale, "Panel_Toolbar"), U("ใบจำหน่าย"));
  // Word for word the first print, the remark aside (which moves the words beside it).
  EXPECT_EQ(QString(again).remove(U("ชำระแล้ว")).simplified(), first.simplified());
  for (const char* rewritten : {"938.81", "14,350.40"})
    EXPECT_FALSE(again.contains(rewritten)) << again.toStdString();
  CloseWindow(sale);
}

// A public company of 99 characters with a four-part address, on the full-page tax invoice the
// sales window's button prints: its whole name and every address part come back from the PDF,
// every word of them left of the party box's divider.
TEST_F(SalesDocumentsTest, ALongBuyerOnTheFullPageTaxInvoice) {
  Settings("HAVE_VAT = '1', TYPE_VAT = '0'");
  const QString name =
      U("บริษัท ไทยรุ่งเรืองพัฒนาอุตสาหกรรมการเกษตรและอาหารสดแปรรูปเพื่อการส่งออก"
        "ระหว่างประเทศ จำกัด (มหาชน)");
  ASSERT_EQ(name.size(), 99);
  const std::vector<QString> address = {
      U("เลขที่ 1234/56 อาคารเอ็มไพร์ทาวเวอร์ ชั้น 23 ถนนพหลโยธิน ซอยพหลโยธิน 48"),
      U("แขวงอนุสาวรีย์ เขตบางเขน"), U("กรุงเทพมหานคร"), "10220"};
  Sql("update customer set CUST_NAME = '" + name.toStdString() + "', CUST_ADD1 = '" +
      address[0].toStdString() + "', CUST_ADD2 = '" + address[1].toStdString() +
      "', CUST_ADD4 = '" + address[2].toStdString() + "', CUST_ZIP = '" + address[3].toStdString() +
      "' where CUST_NO = 'M001'");
  Sale("", "1");
  TMdiChildWindow* sale = SalesWindow("0");
  ASSERT_NE(sale, nullptr);
  const QString text = PrintedBy(Find(sale, "Panel_Toolbar"), U("ใบจำหน่าย"));
  ExpectHolds(text, {U("ใบจำหน่ายสินค้า/ใบกำกับภาษี"), "3101234567891", "107.00"}, "TPrnDO8");
  CloseWindow(sale);

  // The party block: the words between the account number's caption and the column headings,
  // from the account number's column to the right half's captions, row by row.
  const std::vector<report_testing::PdfWord> words = report_testing::PdfWords(last_pdf_);
  double divider = 0, top = 0, bottom = 0, left = 0;
  for (const report_testing::PdfWord& word : words) {
    if (word.text == U("พนักงานขาย")) divider = word.left;
    if (word.text == U("เลขบัญชี")) top = word.top;
    if (word.text == "M001") left = word.left - 1.0;
    if (word.text == U("รหัสสินค้า")) bottom = word.top;
  }
  ASSERT_GT(divider, 0);
  ASSERT_GT(bottom, top);
  std::vector<report_testing::PdfWord> block;
  for (const report_testing::PdfWord& word : words) {
    const double x = (word.left + word.right) / 2, y = (word.top + word.bottom) / 2;
    if (word.page != 0 || y < top || y > bottom || x < left || x > divider) continue;
    block.push_back(word);
    EXPECT_LT(word.right, divider - 2.0) << word.text.toStdString();
  }
  std::stable_sort(block.begin(), block.end(), [](const auto& a, const auto& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  QString joined;
  for (const report_testing::PdfWord& word : block) joined += word.text;
  const auto bare = [](QString t) { return t.remove(QRegularExpression("\\s")); };
  EXPECT_TRUE(joined.contains(bare(name))) << joined.toStdString();
  for (const QString& part : address)
    EXPECT_TRUE(joined.contains(bare(part)))
        << part.toStdString() << " in " << joined.toStdString();
}

// The quotation, a command without a visible menu item, reached as the program runs a command.
TEST_F(SalesDocumentsTest, AQuotation) {
  ASSERT_TRUE(Main().RunCommand("mmquotation"));
  Settle();
  TMdiChildWindow* quotation = Main().FindWindow("Tmobile");
  ASSERT_NE(quotation, nullptr);
  Activate(quotation);
  EXPECT_EQ(quotation->windowTitle().trimmed(), U("ใบเสนอราคา"));
  NewDocument(quotation, "M001");
  AddLine(quotation, "8851234567898", "10", "");
  AddLine(quotation, "P002", "2", "");
  Press(quotation, U("จบ/ยกเลิก"));
  Boxes.TakeTexts();
  const QString text = PrintedBy(Find(quotation, "Panel_Toolbar"), U("ใบเสนอราคา"));
  ExpectHolds(text,
              {U("ใบเสนอราคา"), U("สโมสรกีฬาทดสอบ"), U("สมชาย ใจดี"), U("น้ำดื่ม"), U("ค่าสมาชิกรายปี"),
               "120.00", "200.00", "320.00"},
              "quotation");
  CloseWindow(quotation);
}

}  // namespace
}  // namespace sdb::app::testing
