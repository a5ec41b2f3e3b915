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
#include "app/printing/prn_do2.h"
#include "app/printing/prn_do4s.h"
#include "app/printing/prn_do8.h"
#include "app/printing/prn_do9.h"
#include "app/printing/sale_print.h"
#include "engine/platform/timing.h"
#include "tests/app/printing/layout_test_util.h"

namespace sdb::app {
namespace {

using testing::TLine;
using testing::TLayoutTest;

std::unique_ptr<TDocumentLayout> Make(const std::string& which) {
  if (which == "DO8") return std::make_unique<TPrnDO8>();
  if (which == "DO4s") return std::make_unique<TPrnDO4s>();
  if (which == "DO9") return std::make_unique<TPrnDO9>();
  if (which == "DO9s") return std::make_unique<TPrnDO9s>();
  if (which == "DO2") return std::make_unique<TPrnDO2>();
  if (which == "DO1") return std::make_unique<TPrnDO1>();
  if (which == "Slip") return std::make_unique<tPos_Slip_Detail>();
  return std::make_unique<tPos_Slip_Detail25>();
}

// "<none>": not printed; "*": printed (a shape, a picture or any text); else the exact text.
using Expect = std::map<std::string, QString>;

class SalesLayoutsTest : public TLayoutTest {
 protected:
  TReportPageModel Build(const std::string& which, const QString& no, int kind, int print_kind) {
    HandOver(no, kind, print_kind);
    std::unique_ptr<TDocumentLayout> layout = Make(which);
    return BuildPages(*layout);
  }

  static void Check(const TReportPageModel& pages, const Expect& expect) {
    for (const auto& [name, text] : expect) {
      if (text == "*") {
        EXPECT_TRUE(Printed(pages, name)) << name;
      } else {
        EXPECT_EQ(One(pages, name), text) << name;
      }
    }
  }

  const std::vector<TLine> lines_ = {{2, 100, 0, 7, "ปากกา", "", "", "A-01/x"},
                                     {1, 50, 0, 7, "ดินสอ", "", "", "B 02"}};
};

constexpr const char* kNone = "<none>";

TEST_F(SalesLayoutsTest, TitlesAndVisibilityByKindPrintKindAndForm) {
  Document("SALV2000001", "0", lines_);
  const QString note = "** ได้รับสินค้าตามรายการข้างบนนี้แล้ว";
  const QString designed_note = "** ได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว";
  struct Case {
    const char* layout;
    int kind, print_kind;
    const char* line1;
    Expect expect;
  } cases[] = {
      {"DO8", 1, 1, "1",
       {{"QRLabel1", "ใบจำหน่ายสินค้า"}, {"QRLabel27", "DELIVERY ORDER"}, {"QRLabel29", ""},
        {"QRLabel26", kNone}, {"QRDBText13", kNone}, {"QRLabel54", ""}, {"QRLabel48", note},
        {"QRLabel32", kNone}, {"QRLabel35", kNone}, {"QRLabel24", kNone}, {"QRShape15", kNone},
        {"QRLabel25", "ผู้รับของ"}, {"QRLabel44", "ผู้ส่งของ"}, {"QRShape2", "*"}}},
      // The receipt and tax invoice: payment block and all four signatures.
      {"DO8", 2, 2, "1",
       {{"QRLabel1", "ใบเสร็จ/ใบกำกับภาษี"}, {"QRLabel27", "RECEIPT/TAX INVOICE"},
        {"QRLabel29", "ภาษี [VAT]"}, {"QRLabel26", "%"}, {"QRDBText13", "7"},
        {"QRLabel32", "ชำระเงินโดย"}, {"QRLabel33", "(  ) เงินสด"}, {"QRLabel39", "*"},
        {"QRLabel34", "*"}, {"QRLabel35", "*"}, {"QRLabel24", "ผู้รับเงิน"},
        {"QRLabel25", "ผู้รับของ"}, {"QRLabel44", "ผู้ส่งของ"}, {"QRLabel58", "ผู้จัดการ"},
        {"QRShape15", "*"}, {"QRShape5", "*"}, {"QRShape11", "*"}, {"QRShape2", "*"}}},
      // The document set of a flat-rate sale: titles, frames, captions and signature lines go;
      // the note keeps its designed text, payment block and signature captions print.
      {"DO8", 1, 0, "1",
       {{"QRLabel1", kNone}, {"QRLabel27", kNone}, {"QRShape10", kNone}, {"QRLabel2", kNone},
        {"QRLabel7", kNone}, {"QRLabel28", kNone}, {"QRShape5", kNone}, {"QRShape2", kNone},
        {"QRLabel48", designed_note}, {"QRLabel32", "ชำระเงินโดย"}, {"QRLabel24", "ผู้รับเงิน"},
        {"QRLabel20", "สโมสร"}, {"QRDBText8", "ลูกค้า"}}},
      // A pre-printed form: data, titles, company lines, note, three signature captions.
      {"DO8", 2, 1, "0",
       {{"QRLabel1", "ใบจำหน่ายสินค้า/ใบกำกับภาษี"}, {"QRLabel27", "TAX INVOICE"},
        {"QRLabel20", "สโมสร"}, {"QRLabel48", note}, {"QRLabel25", "ผู้รับของ"},
        {"QRLabel44", "ผู้ส่งของ"}, {"QRLabel58", "ผู้จัดการ"}, {"QRLabel24", kNone},
        {"QRShape10", kNone}, {"QRShape4", kNone}, {"QRLabel2", kNone}, {"QRLabel7", kNone},
        {"QRLabel29", kNone}, {"QRLabel26", kNone}, {"QRShape11", kNone},
        {"QRLabel57", "SALV-2-000001"}, {"QRDBText1", "A-01/x"}}},
      // Kinds the titles leave unset keep the designed title.
      {"DO8", 3, 1, "1", {{"QRLabel1", "ใบส่งของชั่วคราว"}}},
      {"DO4s", 2, 2, "1",
       {{"QRLabel1", "ใบเสร็จ/ใบกำกับภาษี"}, {"QRLabel29", "ภาษี [VAT]"}, {"QRLabel26", "%"},
        {"QRDBText13", "7"}, {"QRLabel4", "ชื่อลูกค้า"}, {"QRLabel24", "ผู้รับเงิน"},
        {"QRLabel25", "ผู้รับของ"}, {"QRLabel14", kNone}, {"QRLabel34", kNone},
        {"QRSysData1", "1"}, {"QRLabel17", "ปากกา "}}},
      {"DO4s", 3, 1, "1",
       {{"QRLabel1", "ใบสั่งซื้อ"}, {"QRLabel4", "ผู้ขาย"}, {"QRLabel29", kNone},
        {"QRDBText13", kNone}, {"QRLabel54", ""}, {"QRLabel24", "ผู้รับเงิน"}}},
      {"DO4s", 2, 1, "0",
       {{"QRLabel1", "ใบจำหน่ายสินค้า/ใบกำกับภาษี"}, {"QRLabel2", kNone}, {"QRLabel7", kNone},
        {"QRShape10", kNone}, {"QRShape15", kNone}, {"QRLabel29", kNone}, {"QRLabel26", kNone},
        {"QRDBText13", "7"}, {"QRLabel24", "ผู้ส่งของ"}, {"QRLabel20", "สโมสร"}}},
      {"DO4s", 2, 0, "1",
       {{"QRLabel1", kNone}, {"QRLabel24", kNone}, {"QRLabel25", kNone}, {"QRLabel26", kNone},
        {"QRLabel29", kNone}, {"QRLabel28", kNone}, {"QRLabel20", "สโมสร"},
        {"QRLabel54", "17.50"}}},
      {"DO9", 1, 1, "1",
       {{"QRLabel1", "ใบส่งของ"}, {"QRLabel27", "DELIVERY ORDER"}, {"QRLabel7", "ลำดับที่"},
        {"QRSysData1", "1"}, {"QRDBText1", kNone}, {"QRLabel99", kNone}, {"QRLabel95", kNone},
        {"QRLabel42", "รวมจำนวน"}, {"QRExpr1", "3"}, {"QRLabel43", "หน่วย"}}},
      {"DO9", 2, 2, "0",
       {{"QRLabel1", "ใบเสร็จรับเงิน/ใบกำกับภาษี"}, {"QRLabel27", "RECEIPT/TAX INVOICE"},
        {"QRLabel42", "รวมจำนวน"}, {"QRLabel43", "หน่วย"}, {"QRLabel7", kNone},
        {"QRLabel24", "ผู้รับเงิน"}}},
      {"DO9", 2, 0, "1", {{"QRLabel1", kNone}, {"QRExpr1", "3"}, {"QRLabel23", "*"}}},
      // The product code as stored; no words, no balance.
      {"DO9s", 3, 1, "1",
       {{"QRLabel1", "ใบสั่งซื้อ"}, {"QRLabel4", "ผู้ขาย"}, {"QRLabel7", "รหัส"},
        {"QRDBText2", "A-01/x"}, {"QRLabel23", kNone}, {"QRLabel99", kNone},
        {"QRLabel22", kNone}, {"QRSysData1", kNone}}},
      {"DO9s", 2, 1, "1", {{"QRLabel1", "ใบส่งสินค้า/ใบกำกับภาษี"}, {"QRLabel23", kNone}}},
      {"DO2", 1, 1, "1",
       {{"QRLabel1", "ใบส่งของชั่วคราว"}, {"QRLabel27", "TEMP DELIVERY ORDER"},
        {"QRLabel18", ""}, {"QRLabel42", ""}, {"QRLabel29", ""}, {"QRLabel54", kNone},
        {"QRDBText13", kNone}, {"QRLabel24", "ผู้ส่งของ"}, {"QRShape15", "*"},
        {"QRLabel44", kNone}, {"QRShape11", kNone}, {"QRLabel25", "ผู้รับของ"},
        {"QRLabel66", kNone}, {"QRDBText2", "A-01/x"}, {"QRDBText1", "SALV2000001"}}},
      {"DO2", 2, 2, "1",
       {{"QRLabel1", "ใบเสร็จรับเงิน/ใบกำกับภาษี"}, {"QRLabel27", "RECEIPT/TAX INVOICE"},
        {"QRLabel18", "อัตราภาษี"}, {"QRLabel42", "TAX RATE"}, {"QRLabel29", "ภาษี  [ VAT ]"},
        {"QRLabel54", "17.50"}, {"QRDBText13", "7"}, {"QRLabel44", "ผู้รับเงิน"},
        {"QRLabel45", "COLLECTION"}, {"QRShape11", "*"}, {"QRLabel66", "ชำระเงินโดย"},
        {"QRLabel70", "*"}}},
      {"DO2", 2, 1, "0",
       {{"QRLabel1", "ใบส่งสินค้าและใบกำกับภาษี"}, {"QRShape10", kNone}, {"QRLabel4", kNone},
        {"QRLabel7", kNone}, {"QRLabel33", kNone}, {"QRLabel28", kNone}, {"QRShape15", kNone},
        {"QRLabel48", "ข้าพเจ้าได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว"},
        {"QRLabel24", "ผู้ส่งของ"}, {"QRLabel25", "ผู้รับของ"}, {"QRLabel44", kNone},
        {"QRLabel45", kNone}, {"QRLabel20", "สโมสร"}}},
      {"DO2", 2, 0, "1",
       {{"QRLabel1", ""}, {"QRLabel27", ""}, {"QRLabel4", kNone}, {"QRLabel66", kNone},
        {"QRLabel24", kNone}, {"QRLabel47", kNone}, {"QRLabel48", kNone}, {"QRShape1", kNone},
        {"QRLabel53", "267.50"}, {"QRLabel54", "17.50"}, {"QRLabel20", "สโมสร"}}},
      {"DO1", 1, 1, "1",
       {{"QRLabel7", "ที่"}, {"QRLabel33", "NO."}, {"QRExpr1", "1"}, {"QRDBText2", kNone}}},
      // A slip's document set keeps its designed title.
      {"Slip", 2, 0, "1", {{"QRLabel90", "ใบจำหน่ายสินค้า"}, {"QRDBText1", "SALV2000001"}}},
      {"Slip25", 2, 2, "1", {{"QRLabel90", "ใบเสร็จ"}, {"QRLabel91", "วันที่ 05/03/2567"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout << " kind " << c.kind << " print kind "
                                    << c.print_kind << " LINE1 " << c.line1);
    Settings(QString("LINE1 = '%1'").arg(c.line1));
    Check(Build(c.layout, "SALV2000001", c.kind, c.print_kind), c.expect);
  }
}

TEST_F(SalesLayoutsTest, TotalsAgreeWithTheDocumentCoreToTheSatang) {
  const std::vector<TLine> whole = {{1, 1234.56, 0, 0}};
  Document("SALV2000001", "0", lines_);
  Document("SALN1000002", "0", lines_, "DISCOUNT", "20");
  Document("SALV2000003", "0", lines_, "DISCOUNT, CUST_DISC", "20, 5");
  Document("SALN1000004", "0", whole);
  Document("SALV2000005", "0", {{1, 100, 0, 7}}, "TOTAL, TAX, SUM_TOTAL", "100, 7, 107");
  struct Case {
    const char* layout;
    const char* no;
    int kind;
    const char* type_vat;
    Expect expect;
  } cases[] = {
      {"DO8", "SALV2000001", 2, "0",
       {{"QRLabel56", "250.00"}, {"QRLabel54", "17.50"}, {"QRLabel55", ""},
        {"QRLabel59", "250.00"}, {"QRLabel53", "267.50"}}},
      {"DO8", "SALV2000001", 2, "1",
       {{"QRLabel56", "233.64"}, {"QRLabel54", "16.36"}, {"QRLabel53", "250.00"},
        {"QRLabel23", "<สองร้อยห้าสิบบาทถ้วน>"}}},
      {"DO8", "SALN1000002", 1, "0",
       {{"QRLabel56", "250.00"}, {"QRLabel54", ""}, {"QRLabel55", "20.00"},
        {"QRLabel59", "230.00"}, {"QRLabel53", "230.00"}}},
      // A VAT sale ignores the bill discount.
      {"DO8", "SALV2000003", 2, "0",
       {{"QRLabel56", "250.00"}, {"QRLabel55", ""}, {"QRLabel53", "267.50"}}},
      // Words from the amount to the satang.
      {"DO8", "SALN1000004", 1, "0",
       {{"QRLabel53", "1,234.56"},
        {"QRLabel23", "<หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบหกสตางค์>"}}},
      // A member discount on a VAT sale: the discount prints 0.00.
      {"DO4s", "SALV2000003", 2, "0",
       {{"QRLabel56", "250.00"}, {"QRLabel55", "0.00"}, {"QRLabel54", "17.50"},
        {"QRLabel53", "267.50"}}},
      {"DO4s", "SALN1000002", 1, "0",
       {{"QRLabel55", "20.00"}, {"QRLabel53", "230.00"}, {"QRLabel54", ""}}},
      {"DO4s", "SALV2000001", 2, "0", {{"QRLabel55", ""}, {"QRLabel31", kNone}}},
      {"DO9", "SALV2000001", 2, "0",
       {{"QRLabel56", "250.00"}, {"QRLabel59", "250.00"}, {"QRLabel54", "17.50"},
        {"QRLabel53", "267.50"}, {"QRExpr1", "3"}}},
      {"DO9s", "SALV2000001", 2, "1", {{"QRLabel56", "233.64"}, {"QRLabel53", "250.00"}}},
      {"DO2", "SALV2000001", 2, "1",
       {{"QRLabel56", "233.64"}, {"QRLabel55", "0.00"}, {"QRLabel60", "233.64"},
        {"QRLabel54", "16.36"}, {"QRLabel53", "250.00"}}},
      {"DO2", "SALN1000002", 1, "0",
       {{"QRLabel56", "250.00"}, {"QRLabel55", "20.00"}, {"QRLabel60", "230.00"},
        {"QRLabel53", "230.00"}, {"QRLabel54", kNone}}},
      {"DO1", "SALV2000001", 2, "0", {{"QRLabel53", "267.50"}}},
      // The slips print the stored total: 100.00 of 100 + 7 VAT.
      {"Slip", "SALV2000005", 2, "0", {{"QRLabel56", "100.00"}}},
      {"Slip25", "SALV2000005", 2, "0", {{"QRLabel56", "100.00"}}},
      // A number without a header: the empty document.
      {"DO8", "SALV2999999", 2, "0",
       {{"QRLabel53", "0.00"}, {"QRLabel56", "0.00"}, {"QRLabel23", "<>"},
        {"QRDBText2", kNone}}},
      {"Slip", "SALV2999999", 2, "0", {{"QRLabel56", "0.00"}, {"QRDBText4", kNone}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout << " " << c.no << " TYPE_VAT "
                                    << c.type_vat);
    Settings(QString("TYPE_VAT = '%1'").arg(c.type_vat));
    Check(Build(c.layout, c.no, c.kind, 1), c.expect);
  }
}

}  // namespace
}  // namespace sdb::app
