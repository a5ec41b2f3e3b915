// Labels: layouts
// The purchase-order, quotation and purchase layouts on a creator-made data folder: totals by
// kind (odd kinds flat-rate with the bill discount, even kinds with VAT and without it), titles,
// party captions and the two signature places per layout and form mode, no balance part, the
// dates rule, one copy, always previewed, and the PDF text.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "app/printing/prn_ord3.h"
#include "app/printing/sale_print.h"
#include "app/shell/ruvifunc.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/printing/layout_test_util.h"

namespace sdb::app {
namespace {

using testing::TLayoutTest;
using testing::LayoutNamed;
using testing::TLine;

constexpr const char* kNone = "<none>";

struct TTables {
  const char* header;
  const char* lines;
  const char* party;
};

TTables TablesOf(const std::string& layout) {
  if (layout == "TPrnORD3") return {"Tmpord", "Tmpord1", "supply"};
  if (layout == "TPrnQUO3") return {"Quotation", "Quotation1", "customer"};
  return {"order0", "order1", "supply"};
}

QString Words(int64_t satang) { return "<" + BahtText(TCurrency::FromSatang(satang)) + ">"; }

class OrderLayoutsTest : public TLayoutTest {
 protected:
  // Document `no` of `layout`'s tables, party "S01" (in both party tables, told apart by name),
  // saved as the window saves it: its header's totals those of its lines for `kind` (odd flat
  // rate, even VAT) under `type_vat`, the bill discount `discount` asked for.
  void Doc(const std::string& layout, const QString& no, double discount,
           const std::vector<TLine>& lines, int kind = 5, const char* type_vat = "0") {
    const TTables t = TablesOf(layout);
    std::vector<TTotalsLine> totals_lines;
    for (const TLine& l : lines) totals_lines.push_back({l.price, l.qty, l.discount, l.rate});
    const TDocumentTotals totals =
        RecalcTotals(kind % 2 == 0 ? 2 : 1, type_vat, discount, totals_lines);
    const auto baht = [](int64_t satang) { return QString::number(satang / 100.0, 'f', 2); };
    Sql(QString("insert into %1 (INV_NO, INV_DATE, DUE_DATE, CUST_NO, CUST_NAME, TAX_RATE, "
                "DISCOUNT, REF_ORDER, TOTAL, TAX, SUM_TOTAL) values ('%2', '05/03/2567', "
                "'05/04/2567', 'S01', 'คู่ค้า', 7, %3, 'REF-9', %4, %5, %6)")
            .arg(t.header, no, baht(totals.BillDiscount), baht(totals.Total), baht(totals.Tax),
                 baht(totals.GrandTotal)));
    for (const TLine& l : lines) {
      Sql(QString("insert into %1 (INV_NO, PRO_NO, PRO_NAME, ATTRIB, ATTRIB2, PRO_QTY, PRO_UNIT, "
                  "UNIT_PRICE, DISCOUNT, TAX_RATE, PRICE) values ('%2', '%3', '%4', %5, %6, %7, "
                  "'ชิ้น', %8, %9, %10, %11)")
              .arg(t.lines, no, l.pro_no, l.name, Literal(l.attrib), Literal(l.attrib2))
              .arg(l.qty)
              .arg(l.price)
              .arg(l.discount)
              .arg(l.rate)
              .arg(l.qty * l.price));
    }
  }
  void Parties() {
    Sql("insert into supply (CUST_NO, CUST_NAME, CUST_ADD1) values ('S01', 'ผู้ขาย', "
        "'1 ถนนผู้ขาย')");
    Sql("insert into customer (CUST_NO, CUST_NAME, CUST_ADD1) values ('S01', 'ลูกค้า', "
        "'2 ถนนลูกค้า')");
  }

  TReportPageModel Build(const std::string& layout, const QString& no, int kind) {
    HandOver(no, kind, 1);
    std::unique_ptr<TDocumentLayout> l = LayoutNamed(layout);
    return BuildPages(*l);
  }

  // Printed nothing readable: absent or empty.
  static bool Blank(const TReportPageModel& pages, const std::string& name) {
    const QString text = One(pages, name);
    return text == kNone || text.trimmed().isEmpty();
  }
};

TEST_F(OrderLayoutsTest, TotalsByKind) {
  struct Case {
    const char* layout;
    int kind;
    const char* type_vat;  // of the save
    double discount;
    std::vector<TLine> lines;
    const char *total, *vat, *bill_discount, *after, *grand;
    int64_t grand_satang;
  } cases[] = {
      // Flat rate: the bill discount comes off; no VAT even on lines with a rate.
      {"TPrnORD3", 5, "0", 50, {{2, 100, 0, 7}}, "200.00", "", "50.00", "150.00", "150.00", 15000},
      // VAT: added per line, the bill discount ignored and its label empty.
      {"TPrnORD3", 6, "0", 50, {{2, 100, 0, 7}}, "200.00", "14.00", "", "200.00", "214.00", 21400},
      // VAT inside the prices.
      {"TPrn_TmpORD8", 4, "1", 0, {{1, 107, 0, 7}}, "100.00", "7.00", "", "100.00", "107.00",
       10700},
      {"TPrn_TmpORD8", 3, "1", 0, {{1, 107, 0, 7}}, "107.00", "", "", "107.00", "107.00", 10700},
      {"TPrnQUO3", 8, "0", 0, {{2, 100, 0, 7}, {1, 50, 0, 7}}, "250.00", "17.50", "", "250.00",
       "267.50", 26750},
      {"TPrnQUO3", 7, "0", 20, {{2, 100, 0, 7}, {1, 50, 0, 7}}, "250.00", "", "20.00", "230.00",
       "230.00", 23000},
  };
  Parties();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " kind " + std::to_string(c.kind));
    const QString no = QString("DOC%1").arg(++n);
    Doc(c.layout, no, c.discount, c.lines, c.kind, c.type_vat);
    // Printed under the other tax type: what was stored prints.
    Settings(QString("TYPE_VAT = '%1'").arg(std::string(c.type_vat) == "1" ? "0" : "1"));
    const TReportPageModel pages = Build(c.layout, no, c.kind);
    EXPECT_EQ(One(pages, "QRLabel56"), c.total);
    EXPECT_EQ(One(pages, "QRLabel54"), c.vat);
    EXPECT_EQ(One(pages, "QRLabel55"), c.bill_discount);
    EXPECT_EQ(One(pages, "QRLabel59"), c.after);
    EXPECT_EQ(One(pages, "QRLabel53"), c.grand);
    EXPECT_EQ(One(pages, "QRLabel23"), Words(c.grand_satang));
  }
  // A number without a header prints the empty document.
  const TReportPageModel empty = Build("TPrnORD3", "NOSUCH0000001", 6);
  EXPECT_EQ(One(empty, "QRLabel53"), "0.00");
  EXPECT_EQ(One(empty, "QRLabel23"), "<>");
}

TEST_F(OrderLayoutsTest, TitlesCaptionsAndTwoSignaturesPerLayoutAndForm) {
  Parties();
  for (const char* layout : {"TPrnORD3", "TPrnQUO3", "TPrn_TmpORD8"}) Doc(layout, "D1", 0, {{1, 10}});
  const QString deliver = "*** จัดส่งสินค้าตามรายการข้างบนนี้";
  struct Case {
    const char* layout;
    int kind;
    const char* line1;
    std::map<std::string, QString> expect;
  } cases[] = {
      {"TPrnORD3", 5, "1",
       {{"QRLabel1", "ใบสั่งซื้อ"}, {"QRLabel27", ""}, {"QRLabel6", "รหัสผู้ขาย"},
        {"QRLabel4", "ชื่อผู้ขาย"}, {"QRLabel17", "พนักงานขาย"}, {"QRLabel48", deliver},
        {"QRLabel25", "ผู้สั่งซื้อ"}, {"QRLabel58", "ผู้จัดการ"}, {"QRLabel29", ""},
        {"QRLabel26", kNone}, {"QRDBText13", kNone}, {"QRLabel14", "อ้างถึง"},
        {"QRDBText10", "REF-9"}, {"QRLabel13", "1 ถนนผู้ขาย"}, {"QRDBText8", "คู่ค้า"}}},
      {"TPrnORD3", 6, "1",
       {{"QRLabel1", "ใบสั่งซื้อ"}, {"QRLabel29", "ภาษี [VAT]"}, {"QRLabel26", "%"},
        {"QRDBText13", "7"}, {"QRLabel25", "ผู้สั่งซื้อ"}, {"QRLabel58", "ผู้จัดการ"}}},
      {"TPrnQUO3", 8, "1",
       {{"QRLabel1", "ใบเสนอราคา"}, {"QRLabel6", "รหัสลูกค้า"}, {"QRLabel4", "ชื่อลูกค้า"},
        {"QRLabel17", "พนักงานขาย"}, {"QRLabel25", "ผู้เสนอราคา"}, {"QRLabel13", "2 ถนนลูกค้า"}}},
      {"TPrn_TmpORD8", 4, "1",
       {{"QRLabel1", "ใบซื้อ/นำเข้า"}, {"QRLabel6", "รหัสผู้ขาย"}, {"QRLabel17", "พนักงาน"},
        {"QRLabel48", deliver}, {"QRLabel25", "ผู้สั่งซื้อ"}, {"QRLabel13", "1 ถนนผู้ขาย"}}},
      // A pre-printed form: captions and lines go, the two signature captions stay.
      {"TPrn_TmpORD8", 3, "0",
       {{"QRLabel1", "ใบซื้อ/นำเข้า"}, {"QRLabel6", kNone}, {"QRShape10", kNone},
        {"QRLabel25", "ผู้สั่งซื้อ"}, {"QRLabel58", "ผู้จัดการ"}, {"QRShape5", kNone},
        {"QRShape2", kNone}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " kind " + std::to_string(c.kind) + " LINE1 " + c.line1);
    Settings(QString("LINE1 = '%1'").arg(c.line1));
    const TReportPageModel pages = Build(c.layout, "D1", c.kind);
    for (const auto& [name, text] : c.expect) EXPECT_EQ(One(pages, name), text) << name;
    // Never: the sender's and the money receiver's places, the payment block, the balance part.
    for (const char* name : {"QRLabel44", "QRLabel24", "QRLabel36", "QRLabel32", "QRLabel35",
                             "QRLabel42", "QRLabel99", "QRLabel95"})
      EXPECT_TRUE(Blank(pages, name)) << name;
    EXPECT_FALSE(Printed(pages, "QRShape11"));
    EXPECT_FALSE(Printed(pages, "QRShape15"));
    EXPECT_EQ(Printed(pages, "QRShape5"), std::string(c.line1) == "1");
  }
  // The quotation's note prints nothing.
  Settings("LINE1 = '1'");
  EXPECT_TRUE(Blank(Build("TPrnQUO3", "D1", 7), "QRLabel48"));
}

TEST_F(OrderLayoutsTest, DatesCopiesAndAlwaysPreviewed) {
  Parties();
  Doc("TPrnORD3", "D1", 0, {{1, 10}});
  Settings("HIDE_DATE = '0', VIEW1 = '1'");
  AppState().NoCopy = 2;
  const TReportPageModel pages = Build("TPrnORD3", "D1", 6);
  EXPECT_EQ(One(pages, "QRDBText3"), kNone);
  EXPECT_EQ(One(pages, "QRDBText12"), kNone);
  EXPECT_EQ(pages.Copies, 1);

  // The windows' print request previews whatever it asks for.
  HandOver("D1", 6, 1);
  for (const char* layout : {"TPrnORD3", "TPrnQUO3", "TPrn_TmpORD8"}) {
    sink_.Runs.clear();
    EXPECT_EQ(OpenLayoutByName(layout, false), TReportResult::kDone) << layout;
    ASSERT_EQ(sink_.Runs.size(), 1u);
    EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview) << layout;
  }
}

TEST_F(OrderLayoutsTest, PdfText) {
  using report_testing::PdfText;
  using report_testing::Spaced;
  Parties();
  Settings("OF_NAME = 'สโมสร ทดสอบ', OF_TAXID = '0105551234567', TYPE_VAT = '0'");
  struct Case {
    const char* layout;
    int kind;
    std::vector<QString> texts;
  } cases[] = {
      {"TPrnORD3", 6, {"ใบสั่งซื้อ", "ผู้จัดการ", "รหัสผู้ขาย", "0105551234567", "214.00", "P1"}},
      {"TPrnQUO3", 7, {"ใบเสนอราคา", "ผู้เสนอราคา", "ลูกค้า", "150.00"}},
      {"TPrn_TmpORD8", 4, {"ใบซื้อ/นำเข้า", "ผู้ขาย", "14.00", "214.00"}},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    Doc(c.layout, "D1", 50, {{2, 100, 0, 7}}, c.kind);
    HandOver("D1", c.kind, 1);
    std::unique_ptr<TDocumentLayout> layout = LayoutNamed(c.layout);
    const QString path = dir.filePath(QString(c.layout) + ".pdf");
    ASSERT_EQ(sink_.SavePdf(*layout, path), TReportResult::kDone);
    const QString spaced = Spaced(PdfText(path));
    for (const QString& text : c.texts)
      EXPECT_TRUE(spaced.contains(Spaced(text))) << text.toStdString();
    EXPECT_FALSE(spaced.contains(Spaced("ผู้รับเงิน")));
    EXPECT_FALSE(spaced.contains(Spaced("ผู้ส่งของ")));
  }
}

}  // namespace
}  // namespace sdb::app
