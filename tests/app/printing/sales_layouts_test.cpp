// Labels: layouts
// The sales layouts on a creator-made data folder: titles and visibility by document kind,
// print kind and form mode; the totals through the one totals routine; description heights,
// logo offsets, the member block, the full tax-invoice fields and the date rule; paging and
// copies; the counter slips; and the sales window's opener.
#include <gtest/gtest.h>


#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/printing/pos_slip.h"
#include "app/printing/printing_messages.h"
#include "app/printing/prn_do2.h"
#include "app/printing/prn_do4s.h"
#include "app/printing/prn_do8.h"
#include "app/printing/prn_do9.h"
#include "app/printing/sale_print.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_cursor_command.h"
#include "tests/app/printing/layout_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::app {
namespace {

using testing::LayoutNamed;
using testing::TLine;
using testing::TLayoutTest;

// "<none>": not printed; "*": printed (a shape, a picture or any text); else the exact text.
using Expect = std::map<std::string, QString>;

// Fixture for the tests below. TLayoutTest supplies the data folder, the fakes and the sink; this
// class adds a one-call build, a table-driven check and two standard lines, so a test is mostly a
// table of cases.
class SalesLayoutsTest : public TLayoutTest {
 protected:
  // Returns the finished pages of one layout. The document number and both kinds go through
  // HandOver first, because neither LayoutNamed nor BuildPages receives them. Settings a case
  // depends on must also be written before this call, since the pages are made here.
  TReportPageModel Build(const std::string& which, const QString& no, int kind, int print_kind) {
    HandOver(no, kind, print_kind);
    std::unique_ptr<TDocumentLayout> layout = LayoutNamed(which);
    return BuildPages(*layout);
  }

  // Compares only the elements named in the map, so anything left out of a case is neither
  // required nor forbidden. Failures carry the element name, and EXPECT lets the rest of the map
  // run after a mismatch.
  static void Check(const TReportPageModel& pages, const Expect& expect) {
    for (const auto& [name, text] : expect) {
      if (text == "*") {
        EXPECT_TRUE(Printed(pages, name)) << name;
      } else {
        EXPECT_EQ(One(pages, name), text) << name;
      }
    }
  }

  // The amounts behind most expected totals: 2 x 100 + 1 x 50 = 250.00, 7 % tax on that is 17.50,
  // together 267.50, and the quantities add up to 3. Changing a line here changes the expectations
  // in several tests. The codes hold a slash and a space so that a print altering them would show.
  const std::vector<TLine> lines_ = {{2, 100, 0, 7, "ปากกา", "", "", "A-01/x"},
                                     {1, 50, 0, 7, "ดินสอ", "", "", "B 02"}};
};

// Must stay equal to the text that One returns for an element that is not printed, because Check
// compares the two directly.
constexpr const char* kNone = "<none>";

// One stored document serves every case. Only the kind, print kind and form mode vary, so a
// difference between two cases comes from what is handed over and from LINE1, not from the data.
TEST_F(SalesLayoutsTest, TitlesAndVisibilityByKindPrintKindAndForm) {
  // Saved as a VAT sale with 17.50 of tax. The cases that ask for kind 1 still expect no tax text,
  // so the layouts go by the handed-over kind and not by the kind the document was saved with.
  SavedDocument("SALV2000001", "0", lines_, 2, "0");
  const QString note = "** ได้รับสินค้าตามรายการข้างบนนี้แล้ว";
  // Differs from the note above by one word near the end. The pair tells whether a layout replaced
  // the text at run time or left the designed one, as the document set of TPrnDO8 does.
  const QString designed_note = "** ได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว";
  // The number in print_kind selects the paper: 0 is the document set, 1 the delivery or
  // tax-invoice form, 2 the receipt. line1 is "1" when frames and captions are printed and "0" for
  // a pre-printed form.
  struct Case {
    const char* layout;
    int kind, print_kind;
    const char* line1;
    Expect expect;
  } cases[] = {
      {"TPrnDO8", 1, 1, "1",
       {{"QRLabel1", "ใบจำหน่ายสินค้า"}, {"QRLabel27", "DELIVERY ORDER"}, {"QRLabel29", ""},
        {"QRLabel26", kNone}, {"QRDBText13", kNone}, {"QRLabel54", ""}, {"QRLabel48", note},
        {"QRLabel32", kNone}, {"QRLabel35", kNone}, {"QRLabel24", kNone}, {"QRShape15", kNone},
        {"QRLabel25", "ผู้รับของ"}, {"QRLabel44", "ผู้ส่งของ"}, {"QRShape2", "*"}}},
      // The receipt and tax invoice: payment block and all four signatures.
      {"TPrnDO8", 2, 2, "1",
       {{"QRLabel1", "ใบเสร็จ/ใบกำกับภาษี"}, {"QRLabel27", "RECEIPT/TAX INVOICE"},
        {"QRLabel29", "ภาษี [VAT]"}, {"QRLabel26", "%"}, {"QRDBText13", "7"},
        {"QRLabel32", "ชำระเงินโดย"}, {"QRLabel33", "(  ) เงินสด"}, {"QRLabel39", "*"},
        {"QRLabel34", "*"}, {"QRLabel35", "*"}, {"QRLabel24", "ผู้รับเงิน"},
        {"QRLabel25", "ผู้รับของ"}, {"QRLabel44", "ผู้ส่งของ"}, {"QRLabel58", "ผู้จัดการ"},
        {"QRShape15", "*"}, {"QRShape5", "*"}, {"QRShape11", "*"}, {"QRShape2", "*"}}},
      // The document set of a flat-rate sale: titles, frames, captions and signature lines go;
      // the note keeps its designed text, payment block and signature captions print.
      {"TPrnDO8", 1, 0, "1",
       {{"QRLabel1", kNone}, {"QRLabel27", kNone}, {"QRShape10", kNone}, {"QRLabel2", kNone},
        {"QRLabel7", kNone}, {"QRLabel28", kNone}, {"QRShape5", kNone}, {"QRShape2", kNone},
        {"QRLabel48", designed_note}, {"QRLabel32", "ชำระเงินโดย"}, {"QRLabel24", "ผู้รับเงิน"},
        {"QRLabel20", "สโมสร"}, {"QRDBText8", "ลูกค้า"}}},
      // A pre-printed form: data, titles, company lines, note, three signature captions.
      {"TPrnDO8", 2, 1, "0",
       {{"QRLabel1", "ใบจำหน่ายสินค้า/ใบกำกับภาษี"}, {"QRLabel27", "TAX INVOICE"},
        {"QRLabel20", "สโมสร"}, {"QRLabel48", note}, {"QRLabel25", "ผู้รับของ"},
        {"QRLabel44", "ผู้ส่งของ"}, {"QRLabel58", "ผู้จัดการ"}, {"QRLabel24", kNone},
        {"QRShape10", kNone}, {"QRShape4", kNone}, {"QRLabel2", kNone}, {"QRLabel7", kNone},
        {"QRLabel29", kNone}, {"QRLabel26", kNone}, {"QRShape11", kNone},
        {"QRLabel57", "SALV-2-000001"}, {"QRDBText1", "A-01/x"}}},
      // Kinds the titles leave unset keep the designed title.
      {"TPrnDO8", 3, 1, "1", {{"QRLabel1", "ใบส่งของชั่วคราว"}}},
      {"TPrnDO4s", 2, 2, "1",
       {{"QRLabel1", "ใบเสร็จ/ใบกำกับภาษี"}, {"QRLabel29", "ภาษี [VAT]"}, {"QRLabel26", "%"},
        {"QRDBText13", "7"}, {"QRLabel4", "ชื่อลูกค้า"}, {"QRLabel24", "ผู้รับเงิน"},
        {"QRLabel25", "ผู้รับของ"}, {"QRLabel14", kNone}, {"QRLabel34", kNone},
        {"QRSysData1", "1"}, {"QRLabel17", "ปากกา "}}},
      {"TPrnDO4s", 3, 1, "1",
       {{"QRLabel1", "ใบสั่งซื้อ"}, {"QRLabel4", "ผู้ขาย"}, {"QRLabel29", kNone},
        {"QRDBText13", kNone}, {"QRLabel54", ""}, {"QRLabel24", "ผู้รับเงิน"}}},
      {"TPrnDO4s", 2, 1, "0",
       {{"QRLabel1", "ใบจำหน่ายสินค้า/ใบกำกับภาษี"}, {"QRLabel2", kNone}, {"QRLabel7", kNone},
        {"QRShape10", kNone}, {"QRShape15", kNone}, {"QRLabel29", kNone}, {"QRLabel26", kNone},
        {"QRDBText13", "7"}, {"QRLabel24", "ผู้ส่งของ"}, {"QRLabel20", "สโมสร"}}},
      {"TPrnDO4s", 2, 0, "1",
       {{"QRLabel1", kNone}, {"QRLabel24", kNone}, {"QRLabel25", kNone}, {"QRLabel26", kNone},
        {"QRLabel29", kNone}, {"QRLabel28", kNone}, {"QRLabel20", "สโมสร"},
        {"QRLabel54", "17.50"}}},
      {"TPrnDO9", 1, 1, "1",
       {{"QRLabel1", "ใบส่งของ"}, {"QRLabel27", "DELIVERY ORDER"}, {"QRLabel7", "ลำดับที่"},
        {"QRSysData1", "1"}, {"QRDBText1", kNone}, {"QRLabel99", kNone}, {"QRLabel95", kNone},
        {"QRLabel42", "รวมจำนวน"}, {"QRExpr1", "3"}, {"QRLabel43", "หน่วย"}}},
      {"TPrnDO9", 2, 2, "0",
       {{"QRLabel1", "ใบเสร็จรับเงิน/ใบกำกับภาษี"}, {"QRLabel27", "RECEIPT/TAX INVOICE"},
        {"QRLabel42", "รวมจำนวน"}, {"QRLabel43", "หน่วย"}, {"QRLabel7", kNone},
        {"QRLabel24", "ผู้รับเงิน"}}},
      {"TPrnDO9", 2, 0, "1", {{"QRLabel1", kNone}, {"QRExpr1", "3"}, {"QRLabel23", "*"}}},
      // The product code as stored; no words, no balance.
      {"TPrnDO9s", 3, 1, "1",
       {{"QRLabel1", "ใบสั่งซื้อ"}, {"QRLabel4", "ผู้ขาย"}, {"QRLabel7", "รหัส"},
        {"QRDBText2", "A-01/x"}, {"QRLabel23", kNone}, {"QRLabel99", kNone},
        {"QRLabel22", kNone}, {"QRSysData1", kNone}}},
      {"TPrnDO9s", 2, 1, "1", {{"QRLabel1", "ใบส่งสินค้า/ใบกำกับภาษี"}, {"QRLabel23", kNone}}},
      {"TPrnDO2", 1, 1, "1",
       {{"QRLabel1", "ใบส่งของชั่วคราว"}, {"QRLabel27", "TEMP DELIVERY ORDER"},
        {"QRLabel18", ""}, {"QRLabel42", ""}, {"QRLabel29", ""}, {"QRLabel54", kNone},
        {"QRDBText13", kNone}, {"QRLabel24", "ผู้ส่งของ"}, {"QRShape15", "*"},
        {"QRLabel44", kNone}, {"QRShape11", kNone}, {"QRLabel25", "ผู้รับของ"},
        {"QRLabel66", kNone}, {"QRDBText2", "A-01/x"}, {"QRDBText1", "SALV2000001"}}},
      {"TPrnDO2", 2, 2, "1",
       {{"QRLabel1", "ใบเสร็จรับเงิน/ใบกำกับภาษี"}, {"QRLabel27", "RECEIPT/TAX INVOICE"},
        {"QRLabel18", "อัตราภาษี"}, {"QRLabel42", "TAX RATE"}, {"QRLabel29", "ภาษี  [ VAT ]"},
        {"QRLabel54", "17.50"}, {"QRDBText13", "7"}, {"QRLabel44", "ผู้รับเงิน"},
        {"QRLabel45", "COLLECTION"}, {"QRShape11", "*"}, {"QRLabel66", "ชำระเงินโดย"},
        {"QRLabel70", "*"}}},
      {"TPrnDO2", 2, 1, "0",
       {{"QRLabel1", "ใบส่งสินค้าและใบกำกับภาษี"}, {"QRShape10", kNone}, {"QRLabel4", kNone},
        {"QRLabel7", kNone}, {"QRLabel33", kNone}, {"QRLabel28", kNone}, {"QRShape15", kNone},
        {"QRLabel48", "ข้าพเจ้าได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว"},
        {"QRLabel24", "ผู้ส่งของ"}, {"QRLabel25", "ผู้รับของ"}, {"QRLabel44", kNone},
        {"QRLabel45", kNone}, {"QRLabel20", "สโมสร"}}},
      {"TPrnDO2", 2, 0, "1",
       {{"QRLabel1", ""}, {"QRLabel27", ""}, {"QRLabel4", kNone}, {"QRLabel66", kNone},
        {"QRLabel24", kNone}, {"QRLabel47", kNone}, {"QRLabel48", kNone}, {"QRShape1", kNone},
        {"QRLabel53", "267.50"}, {"QRLabel54", "17.50"}, {"QRLabel20", "สโมสร"}}},
      {"TPrnDO1", 1, 1, "1",
       {{"QRLabel7", "ที่"}, {"QRLabel33", "NO."}, {"QRExpr1", "1"}, {"QRDBText2", kNone}}},
      // A slip's document set keeps its designed title.
      {"tPos_Slip_Detail", 2, 0, "1", {{"QRLabel90", "ใบจำหน่ายสินค้า"}, {"QRDBText1", "SALV2000001"}}},
      {"tPos_Slip_Detail25", 2, 2, "1", {{"QRLabel90", "ใบเสร็จ"}, {"QRLabel91", "วันที่ 05/03/2567"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout << " kind " << c.kind << " print kind "
                                    << c.print_kind << " LINE1 " << c.line1);
    // LINE1 is rewritten for every case, so no case inherits the form mode of the one before it
    // and rows can be reordered freely.
    Settings(QString("LINE1 = '%1'").arg(c.line1));
    Check(Build(c.layout, "SALV2000001", c.kind, c.print_kind), c.expect);
  }
}

// The stored totals are the authority for a print. Several documents are therefore printed under a
// TYPE_VAT other than the one they were saved with, where a fresh calculation would give other
// figures.
TEST_F(SalesLayoutsTest, TotalsAgreeWithTheDocumentCoreToTheSatang) {
  // Each document saved as the window saves it; "SALV2000006" is "SALV2000001" saved with the
  // tax inside the prices.  Every print shows what was stored, whatever TYPE_VAT is now.
  const std::vector<TLine> whole = {{1, 1234.56, 0, 0}};
  // Tax on top of the prices: 250.00 + 17.50 = 267.50.
  SavedDocument("SALV2000001", "0", lines_, 2, "0");
  // The same lines with the tax inside: 250.00 stays the grand total, the tax is 250 x 7 / 107 =
  // 16.36 and the net amount 233.64. Its first case prints under TYPE_VAT "0", where recalculating
  // would give 267.50 instead of 250.00.
  SavedDocument("SALV2000006", "0", lines_, 2, "1");
  // Kind 1 with a bill discount of 20: 250.00 - 20.00 = 230.00, with no tax. This is the
  // counterpart of the VAT sale below, on which a discount has no effect.
  SavedDocument("SALN1000002", "0", lines_, 1, "0", 20);
  // The 5 goes into CUST_DISC, while the bill discount argument stays 0, so the saved totals are
  // those of a plain VAT sale.
  SavedDocument("SALV2000003", "0", lines_, 2, "0", 0, "CUST_DISC", "5");
  // Written after the save on purpose: the stored totals stay at 250.00, 17.50 and 267.50 while
  // the header now carries a discount. The prints must not subtract it; TPrnDO8 leaves the
  // discount text empty and TPrnDO4s shows 0.00.
  Sql("update invoice set DISCOUNT = 20 where INV_NO = 'SALV2000003'");
  // One line of 1,234.56 without tax, so that the amount in words has both a baht part and a
  // satang part to spell out.
  SavedDocument("SALN1000004", "0", whole, 1, "0");
  // Here the totals are given column by column instead of being worked out by a save: 100 net, 7
  // tax, 107 in all. The slip cases can then tell the grand total, 107.00, from the line amount of
  // 100.
  Document("SALV2000005", "0", {{1, 100, 0, 7}}, "TOTAL, TAX, SUM_TOTAL", "100, 7, 107");
  // type_vat is the setting at the time of printing, not the one the document was saved under; the
  // save calls above hold that one.
  struct Case {
    const char* layout;
    const char* no;
    int kind;
    const char* type_vat;
    Expect expect;
  } cases[] = {
      {"TPrnDO8",
       "SALV2000001",
       2,
       "0",
       {{"QRLabel56", "250.00"},
        {"QRLabel54", "17.50"},
        {"QRLabel55", ""},
        {"QRLabel59", "250.00"},
        {"QRLabel53", "267.50"}}},
      {"TPrnDO8",
       "SALV2000006",
       2,
       "0",
       {{"QRLabel56", "233.64"},
        {"QRLabel54", "16.36"},
        {"QRLabel53", "250.00"},
        {"QRLabel23", "<สองร้อยห้าสิบบาทถ้วน>"}}},
      {"TPrnDO8",
       "SALN1000002",
       1,
       "1",
       {{"QRLabel56", "250.00"},
        {"QRLabel54", ""},
        {"QRLabel55", "20.00"},
        {"QRLabel59", "230.00"},
        {"QRLabel53", "230.00"}}},
      // A VAT sale ignores the bill discount.
      {"TPrnDO8",
       "SALV2000003",
       2,
       "1",
       {{"QRLabel56", "250.00"}, {"QRLabel55", ""}, {"QRLabel53", "267.50"}}},
      // Words from the amount to the satang.
      {"TPrnDO8",
       "SALN1000004",
       1,
       "0",
       {{"QRLabel53", "1,234.56"}, {"QRLabel23", "<หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบหกสตางค์>"}}},
      // A member discount on a VAT sale: the discount prints 0.00.
      {"TPrnDO4s",
       "SALV2000003",
       2,
       "0",
       {{"QRLabel56", "250.00"},
        {"QRLabel55", "0.00"},
        {"QRLabel54", "17.50"},
        {"QRLabel53", "267.50"}}},
      {"TPrnDO4s",
       "SALN1000002",
       1,
       "0",
       {{"QRLabel55", "20.00"}, {"QRLabel53", "230.00"}, {"QRLabel54", ""}}},
      {"TPrnDO4s", "SALV2000001", 2, "0", {{"QRLabel55", ""}, {"QRLabel31", kNone}}},
      {"TPrnDO9",
       "SALV2000001",
       2,
       "1",
       {{"QRLabel56", "250.00"},
        {"QRLabel59", "250.00"},
        {"QRLabel54", "17.50"},
        {"QRLabel53", "267.50"},
        {"QRExpr1", "3"}}},
      {"TPrnDO9s", "SALV2000006", 2, "1", {{"QRLabel56", "233.64"}, {"QRLabel53", "250.00"}}},
      {"TPrnDO2",
       "SALV2000006",
       2,
       "1",
       {{"QRLabel56", "233.64"},
        {"QRLabel55", "0.00"},
        {"QRLabel60", "233.64"},
        {"QRLabel54", "16.36"},
        {"QRLabel53", "250.00"}}},
      {"TPrnDO2",
       "SALN1000002",
       1,
       "0",
       {{"QRLabel56", "250.00"},
        {"QRLabel55", "20.00"},
        {"QRLabel60", "230.00"},
        {"QRLabel53", "230.00"},
        {"QRLabel54", kNone}}},
      {"TPrnDO1", "SALV2000001", 2, "1", {{"QRLabel53", "267.50"}}},
      // A slip prints what the customer pays: the stored grand total, tax included, with the
      // tax added on top of the line on a row of its own.
      {"tPos_Slip_Detail",
       "SALV2000005",
       2,
       "0",
       {{"QRLabel56", "107.00"},
        {"SlipVat", "7.00"},
        {"SlipVatCaption", "ภาษีมูลค่าเพิ่ม 7 %"},
        {"SlipDiscount", kNone}}},
      {"tPos_Slip_Detail25", "SALV2000005", 2, "1", {{"QRLabel56", "107.00"}, {"SlipVat", "7.00"}}},
      // A number without a header: the empty document.
      {"TPrnDO8",
       "SALV2999999",
       2,
       "0",
       {{"QRLabel53", "0.00"}, {"QRLabel56", "0.00"}, {"QRLabel23", "<>"}, {"QRDBText2", kNone}}},
      {"tPos_Slip_Detail", "SALV2999999", 2, "0", {{"QRLabel56", "0.00"}, {"QRDBText4", kNone}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout << " " << c.no << " TYPE_VAT "
                                    << c.type_vat);
    // Set after all the saves, so it can reach only the printing side.
    Settings(QString("TYPE_VAT = '%1'").arg(c.type_vat));
    // The print kind is fixed at 1 because the totals are the subject here; the payment and
    // signature parts that depend on it are covered by the test before this one.
    Check(Build(c.layout, c.no, c.kind, 1), c.expect);
  }
}

// Three independent topics share one test because they share two documents: SALN1000001 for a
// member with four differently described lines, and SALN1000002 for the walk-in customer "0".
TEST_F(SalesLayoutsTest, DescriptionHeightsLogoOffsetsAndTheMemberBlock) {
  // A member code holding a quote gets its own balance and reference.
  Document("SALN1000001", "M'01",
           {{1, 10, 0, 0, "หนึ่ง", "", "บรรทัดสอง"}, {1, 10, 0, 0, "สอง", "บรรทัดหนึ่ง"},
            {1, 10, 0, 0, "สาม"}, {1, 10, 0, 0, "สี่"}});
  Document("SALN1000002", "0", lines_);
  // The quote is doubled for SQL only; the stored code is M'01, the same as in the document. This
  // row puts 500 on the member's account and names no document.
  Sql("insert into bank (INV_NO, CUST_NO, AMOUNT, FG_TRAN) values ('', 'M''01', 500, '0')");
  // The withdrawal that belongs to the document, recognised by its INV_NO. The balance printed
  // below is 500 - 40 = 460.00, and the reference ends in 2, in step with this being the second
  // row inserted.
  Sql("insert into bank (INV_NO, CUST_NO, AMOUNT, FG_TRAN) values ('SALN1000001', 'M''01', "
      "40, '1')");
  // A different member whose code is the first one without its quote. If a layout dropped the
  // quote when looking up the member, this 70 would turn up in place of 460.00.
  Sql("insert into bank (INV_NO, CUST_NO, AMOUNT, FG_TRAN) values ('', 'M01', 70, '0')");

  // 18.3 mm with ATTRIB2 (an empty first description line), 13.5 with ATTRIB only, 6.6 bare.
  TReportPageModel pages = Build("TPrnDO8", "SALN1000001", 1, 1);
  // These point at the items of this first build, so they are used only before pages is assigned
  // again in the loop further down.
  const std::vector<const TPageItem*> names = pages.Items(0, "QRDBText2");
  // Guards the indexing that follows: a missing line ends the test here instead of reading past
  // the end of the list.
  ASSERT_EQ(names.size(), 4u);
  // The distance between two neighbouring names is the height of the upper line, so three
  // distances cover the first three lines. The fourth has no successor, and its height is not
  // measured.
  EXPECT_NEAR(names[1]->Box.top() - names[0]->Box.top(), 18.3, 1e-9);
  EXPECT_NEAR(names[2]->Box.top() - names[1]->Box.top(), 13.5, 1e-9);
  EXPECT_NEAR(names[3]->Box.top() - names[2]->Box.top(), 6.6, 1e-9);
  // The first line yields an empty text, because its second description line is set and the first
  // one keeps its place above it. The two bare lines yield no element at all, hence two entries
  // for four lines.
  EXPECT_EQ(pages.AllTexts("QRLabel40"), (std::vector<QString>{"", "บรรทัดหนึ่ง"}));
  EXPECT_EQ(pages.AllTexts("QRLabel41"), (std::vector<QString>{"บรรทัดสอง"}));
  Check(pages, {{"QRLabel99", "460.00"}, {"QRLabel95", "อ้างถึงเลขใบถอน  2"},
                {"QRLabel42", "จำนวนเงินคงเหลือ"}});
  Check(Build("tPos_Slip_Detail", "SALN1000001", 1, 1),
        {{"QRLabel99", "460.00"}, {"QRLabel95", "อ้างถึงเลขใบถอน  2"}, {"QRLabel6", "*"}});
  Check(Build("TPrnDO4s", "SALN1000001", 1, 1), {{"QRLabel99", "460.00"}, {"QRLabel22", "*"}});

  // The walk-in customer: no balance, reference or caption.
  Check(Build("TPrnDO8", "SALN1000002", 1, 1),
        {{"QRLabel99", kNone}, {"QRLabel95", kNone}, {"QRLabel42", kNone}});
  Check(Build("TPrnDO4s", "SALN1000002", 1, 1),
        {{"QRLabel99", kNone}, {"QRLabel95", kNone}, {"QRLabel22", kNone}});
  Check(Build("tPos_Slip_Detail25", "SALN1000002", 1, 1),
        {{"QRLabel99", kNone}, {"QRLabel95", kNone}, {"QRLabel6", kNone}});

  // The logo and the company lines' left edges (margins 0); a slip's logo only for LINE4 "1".
  struct Case {
    const char* layout;
    const char* line4;
    bool logo;
    // Expected left edge by element name. The logo moves company lines right by a fixed amount,
    // for example 22.2 - 2.6 = 19.6 on TPrnDO8 and 16.7 - 2.9 = 13.8 on TPrnDO4s. It is empty for
    // the slips, where only the logo itself is checked.
    std::map<std::string, double> left;
  } cases[] = {
      {"TPrnDO8", "1", true, {{"QRLabel20", 22.2}, {"QRLabel21", 2.6}}},
      {"TPrnDO8", "0", false, {{"QRLabel20", 2.6}}},
      {"TPrnDO8", "2", true, {{"QRLabel20", 22.2}}},
      {"TPrnDO4s", "1", true,
       {{"QRLabel20", 16.7}, {"QRLabel21", 16.7}, {"QRLabel18", 16.7}, {"QRLabel30", 2.9}}},
      {"TPrnDO4s", "0", false, {{"QRLabel20", 2.9}, {"QRLabel21", 2.9}, {"QRLabel18", 2.9}}},
      {"TPrnDO9", "0", false, {{"QRLabel20", 2.6}}},
      {"TPrnDO2", "1", true, {{"QRLabel20", 29.9}, {"QRLabel21", 10.3}}},
      {"TPrnDO2", "0", false, {{"QRLabel20", 10.3}, {"QRLabel22", 10.1}}},
      {"tPos_Slip_Detail", "1", true, {}},
      {"tPos_Slip_Detail", "2", false, {}},
      {"tPos_Slip_Detail25", "0", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout << " LINE4 " << c.line4);
    Settings(QString("LINE4 = '%1'").arg(c.line4));
    // Forgets the files read by earlier builds; without this, the check that a hidden logo is not
    // read would see the loads of the previous case.
    fakes_.Images.Loaded.clear();
    pages = Build(c.layout, "SALN1000002", 1, 1);
    EXPECT_EQ(Printed(pages, "QRImage1"), c.logo);
    EXPECT_EQ(fakes_.Images.Loaded.empty(), !c.logo);  // the file is read only when it prints
    for (const auto& [name, left] : c.left) {
      // Stops before the first item is dereferenced if the element is missing from the page.
      ASSERT_FALSE(pages.Items(0, name).empty()) << name;
      EXPECT_NEAR(pages.Items(0, name)[0]->Box.left(), left, 1e-9) << name;
    }
  }
}

// Margins and copy count both come from outside the layouts, and each kind of layout honours its
// own selection of them. The test fixes which layout follows which.
TEST_F(SalesLayoutsTest, SlipMarginsAndCopies) {
  Document("SALV2000001", "0", lines_);
  // Stays in force for both slip builds, so the second one shows that the narrow slip ignores the
  // same two values.
  Settings("PRN_TOP = 10, PRN_LEFT = 5");
  // The 3-inch slip takes PRN_TOP and PRN_LEFT; the 2.5-inch one starts at the corner.
  TReportPageModel pages = Build("tPos_Slip_Detail", "SALV2000001", 2, 1);
  EXPECT_NEAR(pages.Items(0, "QRLabel20")[0]->Box.top(), 33.3, 1e-9);
  EXPECT_NEAR(pages.Items(0, "QRLabel20")[0]->Box.left(), 8.2, 1e-9);
  EXPECT_EQ(pages.AllTexts("QRDBText4"), (std::vector<QString>{"ปากกา", "ดินสอ"}));
  // Line amounts, not unit prices: 2 x 100 = 200.00 and 1 x 50 = 50.00.
  EXPECT_EQ(pages.AllTexts("QRDBText5"), (std::vector<QString>{"200.00", "50.00"}));
  pages = Build("tPos_Slip_Detail25", "SALV2000001", 2, 1);
  EXPECT_NEAR(pages.Items(0, "QRLabel20")[0]->Box.top(), 22.8, 1e-9);
  EXPECT_NEAR(pages.Items(0, "QRLabel20")[0]->Box.left(), 1.1, 1e-9);
  // The title band once, the summary after the last line.
  EXPECT_EQ(pages.AllTexts("QRLabel19"), std::vector<QString>{"รวมเงิน"});

  // NO_COPY 3: three copies of the sales layouts and slips, one of the others.
  AppState().NoCopy = 3;
  const std::pair<const char*, int> copies[] = {{"TPrnDO8", 3}, {"TPrnDO4s", 3}, {"tPos_Slip_Detail", 3},
                                                {"tPos_Slip_Detail25", 3}, {"TPrnDO9", 1}, {"TPrnDO9s", 1},
                                                {"TPrnDO2", 1},  {"TPrnDO1", 1}};
  for (const auto& [layout, count] : copies)
    EXPECT_EQ(Build(layout, "SALV2000001", 2, 1).Copies, count) << layout;
}

// Checks which documents count as tax invoices: they keep their date although dates are hidden,
// name the seller's branch and carry the buyer's tax number. Other prints of the same stored sale
// lose these parts.
TEST_F(SalesLayoutsTest, TaxInvoiceFieldsAndTheDateRule) {
  Document("SALV2000001", "M01", lines_, "CUST_CARD", "'3101234567890'");
  // The first address part has blanks at both ends, and the layouts are expected to trim it. The
  // second and third parts are not given, and the joined address shows no gap for them.
  Sql("insert into customer (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ADD4, CUST_ZIP, CUST_TEL) values "
      "('M01', 'ลูกค้า', ' 1 ถนนหนึ่ง ', 'นนทบุรี', '11000', '081')");
  // Hides dates for the rest of the test; a date that still prints does so because of the
  // tax-invoice rule or, on the slip, because no rule applies.
  Settings("OF_TAXID = '0105551234567', HIDE_DATE = '0', OF_TEL = '02-111'");
  // Ends in two blanks so that the branch text can be appended directly. When no branch is printed
  // the expected text has no such blanks, which is why that case spells the number out.
  const QString seller = "เลขประจำตัวผู้เสียภาษี  0105551234567  ";
  const QString buyer = "เลขประจำตัวผู้เสียภาษี 3101234567890";
  // A file as made is the head office's.
  Check(Build("TPrnDO8", "SALV2000001", 2, 1), {{"QRLabel30", seller + "สำนักงานใหญ่"}});
  // The seller's branch: head office for an empty or all-zero number.
  for (const auto& [of_no, branch] : std::vector<std::pair<QString, QString>>{
           {"'01'", "สาขาที่ 00001"}, {"'000'", "สำนักงานใหญ่"}, {"NULL", "สำนักงานใหญ่"},
           {"'123'", "สาขาที่ 00123"}}) {
    SCOPED_TRACE(of_no.toStdString());
    // The value goes into the statement as it stands, so the table carries its own SQL quotes and
    // NULL stores a real null. A branch number is filled up to five digits: 01 prints as 00001 and
    // 123 as 00123.
    Settings("OF_NO = " + of_no);
    Check(Build("TPrnDO8", "SALV2000001", 2, 1), {{"QRLabel30", seller + branch}});
  }
  // The loop above ends with branch 123; the cases below expect 00001.
  Settings("OF_NO = '01'");
  struct Case {
    const char* layout;
    int kind, print_kind;
    Expect expect;
  } cases[] = {
      // A tax invoice keeps its date under HIDE_DATE "0"; the due date goes.
      {"TPrnDO8", 2, 1,
       {{"QRDBText3", "05/03/2567"}, {"QRDBText12", kNone}, {"BuyerTaxLine", buyer},
        {"QRLabel13", "1 ถนนหนึ่ง"}, {"QRLabel18", " นนทบุรี 11000 Tel. 081"}}},
      {"TPrnDO8", 2, 2, {{"QRDBText3", "05/03/2567"}, {"QRLabel30", seller + "สาขาที่ 00001"}}},
      // Not a tax invoice: both dates hidden, no branch and no buyer line.
      {"TPrnDO8", 1, 2,
       {{"QRDBText3", kNone}, {"QRDBText12", kNone}, {"BuyerTaxLine", kNone},
        {"QRLabel30", "เลขประจำตัวผู้เสียภาษี  0105551234567"}}},
      // The document set of a VAT sale fills a tax-invoice form: the buyer's tax id goes on it;
      // a flat-rate sale's set has none.
      {"TPrnDO8", 2, 0, {{"QRDBText3", kNone}, {"BuyerTaxLine", buyer}}},
      {"TPrnDO4s", 2, 0, {{"BuyerTaxLine", buyer}}},
      {"TPrnDO8", 1, 0, {{"BuyerTaxLine", kNone}}},
      // The half page's buyer line is a text of its own inside the party box.
      {"TPrnDO4s", 2, 2,
       {{"QRDBText3", "05/03/2567"}, {"QRDBText12", kNone},
        {"QRLabel13", "1 ถนนหนึ่ง นนทบุรี 11000"}, {"BuyerTaxLine", buyer},
        {"QRLabel18", "Tel. 02-111"}}},
      {"TPrnDO4s", 1, 1,
       {{"QRDBText3", kNone}, {"QRLabel13", "1 ถนนหนึ่ง นนทบุรี 11000"}, {"BuyerTaxLine", kNone}}},
      {"TPrnDO9", 2, 1, {{"QRDBText3", "05/03/2567"}, {"BuyerTaxLine", buyer}}},
      {"TPrnDO9s", 2, 2,
       {{"QRDBText3", "05/03/2567"}, {"QRLabel30", seller + "สาขาที่ 00001"},
        {"BuyerTaxLine", buyer}}},
      {"TPrnDO2", 2, 1,
       {{"QRDBText3", "05/03/2567"}, {"QRDBText12", kNone}, {"BuyerTaxLine", buyer},
        {"QRLabel13", "1 ถนนหนึ่ง นนทบุรี 11000 Tel. 081"}}},
      {"TPrnDO1", 2, 2, {{"QRDBText3", "05/03/2567"}, {"BuyerTaxLine", buyer}}},
      {"TPrnDO2", 1, 1, {{"QRDBText3", kNone}, {"BuyerTaxLine", kNone}}},
      // The slips know no date rule.
      {"tPos_Slip_Detail", 1, 1, {{"QRLabel91", "วันที่ 05/03/2567"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout << " kind " << c.kind << " print kind "
                                      << c.print_kind);
    // Data and settings are the same for all cases, so kind, print kind and layout alone decide
    // the outcome.
    Check(Build(c.layout, "SALV2000001", c.kind, c.print_kind), c.expect);
  }
}

// Uses a document too long for one page to check what must carry over a page break: the line
// number and the running quantity continue, while the grand total is the same on every page.
TEST_F(SalesLayoutsTest, LinesNumberedAcrossPagesAndTheQuantitySoFar) {
  std::vector<TLine> many(45, TLine{1, 10, 0, 7});
  // One odd quantity separates a sum of quantities from a count of lines: 45 lines hold 46 units.
  // The total is 44 x 10 + 20 = 460.00, plus 7 % or 32.20, which gives 492.20.
  many[3].qty = 2;
  SavedDocument("SALV2000001", "0", many, 2, "0");
  for (const char* layout : {"TPrnDO9", "TPrnDO1"}) {
    SCOPED_TRACE(layout);
    const TReportPageModel pages = Build(layout, "SALV2000001", 2, 1);
    // With a single page the checks below would pass without testing any page break.
    ASSERT_GE(pages.Pages.size(), 2u);
    // The two layouts number their lines through different elements. QRExpr1 holds the line number
    // on TPrnDO1, but on TPrnDO9 it is the running quantity checked at the end of this test.
    const std::string number = std::string(layout) == "TPrnDO9" ? "QRSysData1" : "QRExpr1";
    const std::vector<QString> numbers = pages.AllTexts(number);
    ASSERT_EQ(numbers.size(), 45u);
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], QString::number(i + 1));
    // The totals on every footer.
    for (size_t p = 0; p < pages.Pages.size(); ++p)
      EXPECT_EQ(pages.Texts(p, "QRLabel53"), std::vector<QString>{"492.20"}) << p;
  }
  // DO9's footer: the quantity of the lines printed up to its page.
  const TReportPageModel pages = Build("TPrnDO9", "SALV2000001", 2, 1);
  // Carried from page to page without a reset, as the footer figure is.
  double so_far = 0;
  for (size_t p = 0; p < pages.Pages.size(); ++p) {
    // Counts the product names on the page, taking each line as one unit, so the test does not
    // depend on how many lines fit on a page.
    so_far += static_cast<double>(pages.Texts(p, "QRDBText2").size());
    // Adds the unit that counting lines misses. It belongs to page 0 because the fourth line is
    // printed there.
    if (p == 0) so_far += 1;  // the fourth line holds 2
    EXPECT_EQ(pages.Texts(p, "QRExpr1"), std::vector<QString>{QString::number(so_far)}) << p;
  }
  // Confirms that the pages together held all the lines: 44 x 1 + 2 = 46.
  EXPECT_EQ(so_far, 46);
}

// A number is printed as its first four characters, the fifth, and the rest, joined by hyphens:
// SALV2000001 becomes SALV-2-000001. Whatever is too short for a part leaves it empty but keeps
// both hyphens. No such document is stored, so the total is 0.00.
TEST_F(SalesLayoutsTest, AShortNumberPrintsEmptyParts) {
  for (const auto& [no, printed] : std::vector<std::pair<QString, QString>>{
           {"SALV2", "SALV-2-"}, {"SA", "SA--"}, {"", "--"}}) {
    Check(Build("TPrnDO8", no, 2, 1), {{"QRLabel57", printed}, {"QRLabel53", "0.00"}});
    Check(Build("TPrnDO4s", no, 2, 1), {{"QRLabel57", printed}});
  }
}

// LINE5 picks the layout and VIEW1 the output, "0" for preview and "1" for print. An unusable
// value of either makes no report, which the opener reports as an empty optional.
TEST_F(SalesLayoutsTest, TheSalesWindowsOpenerChoosesByLine5AndView1) {
  Document("SALV2000001", "0", lines_);
  struct Case {
    const char* line5;
    const char* view1;
    bool made;
    TReportOutput output;
    std::string mark;  // an element only that layout has
  } cases[] = {
      {"0", "0", true, TReportOutput::kPreview, "QRLabel27"},
      {"1", "1", true, TReportOutput::kPrint, "QRSysData1"},
      {"2", "0", true, TReportOutput::kPreview, "QRLabel90"},
      {"3", "1", true, TReportOutput::kPrint, "QRLabel90"},
      {"1", "2", false, {}, ""},
      {"4", "0", false, {}, ""},
      {"9", "0", false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "LINE5 " << c.line5 << " VIEW1 " << c.view1);
    // The sink collects runs across calls, so it is emptied to make the count below refer to this
    // case alone.
    sink_.Runs.clear();
    const std::optional<TReportResult> result =
        PrintSaleDocument("SALV2000001", 2, 2, c.line5, c.view1);
    ASSERT_EQ(result.has_value(), c.made);
    // Expected for refused requests as well: the hand-over is in place whether or not a report was
    // made.
    EXPECT_EQ(AppState().PrintDocNo, "SALV2000001");
    EXPECT_EQ(AppState().PrintKind, 2);
    if (!c.made) {
      EXPECT_TRUE(sink_.Runs.empty());
      continue;
    }
    ASSERT_EQ(sink_.Runs.size(), 1u);
    EXPECT_EQ(sink_.Runs[0].Output, c.output);
    EXPECT_TRUE(Printed(sink_.Runs[0].Pages, c.mark));
  }
  // Compared after all the cases, so it also proves that the other refused ones, LINE5 "9" and
  // VIEW1 "2", show no message.
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{kMsgCustomForm});  // LINE5 "4"
  // The document set keeps the last document kind.
  AppState().PrintDocKind = 2;
  PrintSaleDocument("SALV2000001", 1, 0, "0", "0");
  EXPECT_EQ(AppState().PrintDocKind, 2);
  EXPECT_EQ(AppState().PrintKind, 0);

  // A window's request by class name, on the hand-over it set.
  const std::pair<const char*, std::string> requests[] = {
      {"TPrnDO8", "QRDBText1"}, {"TPrnDO4s", "QRSysData1"}, {"tPos_Slip_Detail", "QRLabel90"},
      {"tPos_Slip_Detail25", "QRLabel90"}, {"TPrnDO9", "QRExpr1"}, {"TPrnDO9s", "QRDBText2"},
      {"TPrnDO2", "QRLabel45"}, {"TPrnDO1", "QRLabel33"}};
  // One hand-over serves all eight requests, since OpenLayoutByName takes only a class name and
  // the preview flag and must find the document in the application state.
  HandOver("SALV2000001", 2, 2);
  for (const auto& [layout, mark] : requests) {
    sink_.Runs.clear();
    EXPECT_EQ(OpenLayoutByName(layout, false), TReportResult::kDone) << layout;
    ASSERT_EQ(sink_.Runs.size(), 1u);
    EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPrint);
    EXPECT_TRUE(Printed(sink_.Runs[0].Pages, mark)) << layout;
  }
  // An unknown name gives an empty optional, distinct from a TReportResult, so a caller can tell
  // "no such layout" from "not printed".
  EXPECT_EQ(OpenLayoutByName("TNoSuchLayout", true), std::nullopt);
}

// The logo file matters only when the slip really prints it, which for slips means LINE4 "1".
TEST_F(SalesLayoutsTest, AMissingLogoStopsASlipOnlyWhenItPrints) {
  Document("SALV2000001", "0", lines_);
  fakes_.Images.Images.clear();
  Settings("LINE4 = '1'");
  // No pages at all: the slip is abandoned, not printed without its logo.
  EXPECT_TRUE(Build("tPos_Slip_Detail", "SALV2000001", 2, 1).Pages.empty());
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains("logo.bmp"));
  // With "2" the slips leave the logo out, so the same missing file no longer stands in the way.
  Settings("LINE4 = '2'");
  EXPECT_EQ(Build("tPos_Slip_Detail", "SALV2000001", 2, 1).Pages.size(), 1u);
  EXPECT_EQ(Build("tPos_Slip_Detail25", "SALV2000001", 2, 1).Pages.size(), 1u);
  // Still the one message from the first build; the two later builds added none.
  EXPECT_EQ(fakes_.Boxes.Log.size(), 1u);
}

// A table locked by another process must lead to an error message and no output, and must leave
// nothing behind that prevents a later attempt.
TEST_F(SalesLayoutsTest, AReadRefusedByAnotherWorkstationShowsTheErrorAndPrintsNothing) {
  SavedDocument("SALV2000001", "0", lines_, 2, "0");
  // Kept so that it can be put back at the end: the sleep scale and the read lock rounds are set
  // through static or free functions and outlive this test.
  const double scale = platform::SleepScale();
  // Shrinks the waits between attempts on the locked table, so the refusal comes quickly.
  platform::SetSleepScale(0.0001);
  TSDBSQLCursorCommand::SetReadLockRounds({3, 100});
  {
    // A second workstation holds the headers' table locked for writing.
    sdb::testing::CommandChild other(0.0001);
    other.Ask("db-connect " + data_.DatabaseFile() + " multi");
    // The opened cursor c is the one the lock and unlock commands below refer to. Each answer is
    // asserted, since without the lock the refusal would not happen.
    ASSERT_EQ(other.Ask("db-open c invoice"), "ok");
    ASSERT_EQ(other.Ask("db-lock c 4 1"), "true");
    // kNotPrinted and not an empty optional: the layout was chosen and started, but its data could
    // not be read.
    EXPECT_EQ(PrintSaleDocument("SALV2000001", 2, 1, "0", "0"), TReportResult::kNotPrinted);
    EXPECT_TRUE(sink_.Runs.empty());
    ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
    // The message has to name the table that could not be read, so that the user knows what is
    // being held.
    EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains("Invoice")) << fakes_.Boxes.Log[0].text.toStdString();
    // Once it lets go, the same command prints.
    ASSERT_EQ(other.Ask("db-unlock c 4"), "true");
    // Called with the same arguments as the refused attempt, so the released lock is the only
    // difference.
    EXPECT_EQ(PrintSaleDocument("SALV2000001", 2, 1, "0", "0"), TReportResult::kDone);
    ASSERT_EQ(sink_.Runs.size(), 1u);
    EXPECT_EQ(One(sink_.Runs[0].Pages, "QRLabel53"), "267.50");
  }
  // An empty value brings back the default rounds for the tests that run after this one.
  TSDBSQLCursorCommand::SetReadLockRounds({});
  platform::SetSleepScale(scale);
}

}  // namespace
}  // namespace sdb::app
