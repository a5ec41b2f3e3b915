// Labels: layouts
// The credit-note layout on a creator-made data folder: the five totals and the words against
// the credit-note window's own totals as it stored them, the lines in credited-invoice order,
// titles and the form mode, the full tax-invoice fields, the opener on the credit note's own
// hand-over, and a read another workstation's lock refuses.
#include <gtest/gtest.h>

#include <QStringList>
#include <string>
#include <vector>

#include "app/documents/core/credit_note.h"
#include "app/printing/prn_note8_1_1.h"
#include "app/printing/sale_print.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_cursor_command.h"
#include "tests/app/printing/layout_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb::app {
namespace {

using testing::TLayoutTest;
using testing::TLine;

// One credit line: the invoice it credits, the (negative) quantity, unit price, discount and
// rate.
struct TCredit {
  QString ref;
  double qty = -1, price = 100, discount = 0, rate = 7;
  QString pro_no = "P1";
};

constexpr const char* kNone = "<none>";

class CreditNoteLayoutTest : public TLayoutTest {
 protected:
  void SetUp() override {
    TLayoutTest::SetUp();
    Settings("TYPE_VAT = '0', LINE1 = '1', LINE4 = '1', OF_NAME = 'สโมสร ทดสอบ', "
             "OF_TAXID = '0105551234567'");
    Sql("insert into customer (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ZIP) values "
        "('M01', 'บริษัท ผู้ซื้อ จำกัด', '1 ถนนหนึ่ง', '11000')");
    // The credited invoices, as the sales window stores them: worth 1,000.00 and 300.00.
    SavedInvoice("SALV2000001");
    SavedDocument("SALV2000003", "M01", {{3, 100, 0, 7}}, 2, "0");
  }

  // A VAT sale worth 1,000.00 before VAT, its header totals stored as the sales window does.
  void SavedInvoice(const QString& no) {
    SavedDocument(no, "M01", {{5, 100, 0, 7}, {2, 250, 0, 7}}, 2, "0");
  }

  void CreditNote(const QString& no, const std::vector<TCredit>& lines) {
    Sql(QString("insert into invoice (INV_NO, INV_TYPE, INV_DATE, CUST_NO, CUST_NAME, CUST_CARD, "
                "SALE_NO, REF_ORDER, TAX_RATE) values ('%1', '0', '10/03/2567', 'M01', "
                "'บริษัท ผู้ซื้อ จำกัด', '3101234567890', '00001', 'สินค้าชำรุด', 7)")
            .arg(no));
    for (const TCredit& l : lines) {
      Sql(QString("insert into invoice1 (INV_NO, INV_REF, P_BILL, PRO_NO, PRO_NAME, PRO_QTY, "
                  "PRO_UNIT, UNIT_PRICE, DISCOUNT, TAX_RATE, PRICE, CUT_STOCK) values ('%1', %2, "
                  "'05/03/2567', '%3', 'สินค้า', %4, 'ชิ้น', %5, %6, %7, %8, '8')")
              .arg(no, Literal(l.ref), l.pro_no)
              .arg(l.qty)
              .arg(l.price)
              .arg(l.discount)
              .arg(l.rate)
              .arg(l.qty * l.price * (100 - std::max(0.0, l.discount)) / 100));
    }
  }

  // The credit note's own hand-over; the sales one names another document.
  void CreditHandOver(const QString& no) {
    TAppState& s = AppState();
    s.CreditPrintDocNo = no;
    s.CreditPrintDocKind = 0;
    s.CreditPrintKind = 1;
    HandOver("SALV2000001", 2, 2);
  }

  // The note's header totals as the credit-note window stores them when its lines are saved
  // under `type_vat` (the lines here keep no VAT mode of their own).
  void SaveTotals(const QString& no, const std::string& type_vat) {
    TSDBComponentOwner owner;
    TSDBDatabase& db = MakeWindowDatabase(owner, "lines", {data_.DatabaseFile(), 16, true});
    TCreditNoteCore core(db, TDocumentSettings{});
    const TDocumentTotals t =
        StoredTotals(CreditNoteTotals(type_vat, core.ReadLines(no.toStdString()), {}));
    const auto baht = [](int64_t satang) { return QString::number(satang / 100.0, 'f', 2); };
    Sql(QString("update invoice set TOTAL = %1, DISCOUNT = 0, TAX = %2, SUM_TOTAL = %3 where "
                "INV_NO = '%4'")
            .arg(baht(t.Total), baht(t.Tax), baht(t.GrandTotal), no));
  }

  TReportPageModel Build(const QString& no, TCreditNoteTotals* totals = nullptr) {
    CreditHandOver(no);
    TPrnNOTE8_1_1 layout;
    TReportPageModel pages = BuildPages(layout);
    if (totals != nullptr) *totals = layout.CreditTotals();
    return pages;
  }

  // The credit-note window's totals of the saved note, TYPE_VAT `type_vat`.
  TCreditNoteTotals WindowTotals(const QString& no, const std::string& type_vat) {
    TSDBComponentOwner owner;
    TSDBDatabase& db = MakeWindowDatabase(owner, "window", {data_.DatabaseFile(), 16, true});
    TDocumentSettings settings;
    settings.TypeVat = type_vat;
    TCreditNoteCore core(db, settings);
    return core.Totals(no.toStdString());
  }
};

TEST_F(CreditNoteLayoutTest, TotalsAndWordsAgreeWithTheCreditNoteWindow) {
  // Each note credits an invoice of its own worth 1,000.00 (a second note against one invoice
  // sees it less what the first took back: credit_note_figures_test.cpp).
  for (const char* invoice : {"SALV2000101", "SALV2000102", "SALV2000103", "SALV2000104",
                              "SALV2000105", "SALV2000107", "SALV2000108"})
    SavedInvoice(invoice);
  CreditNote("SALV2000010", {{"SALV2000001", -2, 100}});
  CreditNote("SALV2000011", {{"SALV2000101", -2, 100}, {"SALV2000101", -1, 250}});
  CreditNote("SALV2000012", {{"SALV2000003", -1, 100}, {"SALV2000102", -2, 100}});
  CreditNote("SALV2000013", {{"SALV2000103", -2, 100, 0, 0}});
  CreditNote("SALV2000014", {{"SALV2000104", 0, 100}});
  CreditNote("SALV2000015", {{"SALV2000105", 1, 100}});
  CreditNote("SALV2000016", {{"SALV2999999", -1, 100}});
  CreditNote("SALV2000017", {{"SALV2000107", -4, 50, 10}});
  CreditNote("SALV2000018", {{"SALV2000108", -2, 100}});
  for (const char* no : {"SALV2000010", "SALV2000011", "SALV2000012", "SALV2000013", "SALV2000014",
                         "SALV2000015", "SALV2000016", "SALV2000017"})
    SaveTotals(no, "0");
  SaveTotals("SALV2000018", "1");
  struct Case {
    const char* no;
    const char* type_vat;  // of the save; the print is made under the other one
    // Old value, corrected value, credit value, VAT, net total, words.
    const char* old_value;
    const char* corrected;
    const char* credit;
    const char* vat;
    const char* net;
    const char* words;
  } cases[] = {
      {"SALV2000010", "0", "1,000.00", "800.00", "-200.00", "-14.00", "-214.00",
       "<สองร้อยสิบสี่บาทถ้วน>"},
      // Saved with prices holding the tax: old and corrected values before VAT, as the credit.
      {"SALV2000018", "1", "1,000.00", "813.08", "-186.92", "-13.08", "-200.00", "<สองร้อยบาทถ้วน>"},
      // An invoice credited by two lines counts once; two invoices both count.
      {"SALV2000011", "0", "1,000.00", "550.00", "-450.00", "-31.50", "-481.50",
       "<สี่ร้อยแปดสิบเอ็ดบาทห้าสิบสตางค์>"},
      {"SALV2000012", "0", "1,300.00", "1,000.00", "-300.00", "-21.00", "-321.00",
       "<สามร้อยยี่สิบเอ็ดบาทถ้วน>"},
      // A rate of 0 adds no VAT.
      {"SALV2000013", "0", "1,000.00", "800.00", "-200.00", "0.00", "-200.00", "<สองร้อยบาทถ้วน>"},
      // A net total of zero or more has no words.
      {"SALV2000014", "0", "1,000.00", "1,000.00", "0.00", "0.00", "0.00", "<>"},
      {"SALV2000015", "0", "1,000.00", "1,100.00", "100.00", "7.00", "107.00", "<>"},
      // A credited invoice that is gone adds nothing.
      {"SALV2000016", "0", "0.00", "-100.00", "-100.00", "-7.00", "-107.00", "<หนึ่งร้อยเจ็ดบาทถ้วน>"},
      // A line discount of 10 %.
      {"SALV2000017", "0", "1,000.00", "820.00", "-180.00", "-12.60", "-192.60",
       "<หนึ่งร้อยเก้าสิบสองบาทหกสิบสตางค์>"},
      // No header: the empty credit note.
      {"SALV2009999", "0", "0.00", "0.00", "0.00", "0.00", "0.00", "<>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.no << " TYPE_VAT " << c.type_vat);
    // The print shows what was stored, whatever TYPE_VAT is now.
    Settings(QString("TYPE_VAT = '%1'").arg(std::string(c.type_vat) == "1" ? "0" : "1"));
    TCreditNoteTotals printed;
    const TReportPageModel pages = Build(c.no, &printed);
    EXPECT_EQ(One(pages, "QRLabel56"), c.old_value);
    EXPECT_EQ(One(pages, "QRLabel55"), c.corrected);
    EXPECT_EQ(One(pages, "QRLabel59"), c.credit);
    EXPECT_EQ(One(pages, "QRLabel54"), c.vat);
    EXPECT_EQ(One(pages, "QRLabel53"), c.net);
    EXPECT_EQ(One(pages, "QRLabel23"), QString::fromUtf8(c.words));
    EXPECT_EQ(printed, WindowTotals(c.no, c.type_vat));
  }
  // The empty credit note has no lines.
  EXPECT_EQ(One(Build("SALV2009999"), "QRLabel15"), kNone);

  // Neither the lines' V_STATUS nor TYPE_VAT now change a reprint: the header's credit, tax
  // and net are what was declared.
  Sql("update invoice1 set V_STATUS = '1' where INV_NO = 'SALV2000010'");
  for (const char* type_vat : {"0", "1"}) {
    Settings(QString("TYPE_VAT = '%1'").arg(type_vat));
    TCreditNoteTotals reprinted;
    const TReportPageModel pages = Build("SALV2000010", &reprinted);
    EXPECT_EQ(One(pages, "QRLabel54"), "-14.00");
    EXPECT_EQ(One(pages, "QRLabel53"), "-214.00");
    EXPECT_EQ(reprinted, WindowTotals("SALV2000010", "0"));
  }
}

TEST_F(CreditNoteLayoutTest, LinesPrintInCreditedInvoiceOrderTiesByEntry) {
  // Entered (AUTO order): invoice 3, invoice 1, no reference, invoice 1 again.
  CreditNote("SALV2000010", {{"SALV2000003", -1, 100, 0, 7, "C"},
                             {"SALV2000001", -2, 100, 0, 7, "A"},
                             {"", -1, 10, 0, 7, "E"},
                             {"SALV2000001", -3, 20, 5, 7, "B"}});
  const TReportPageModel pages = Build("SALV2000010");
  // The texts of one column, top to bottom, joined by "|".
  const auto column = [&pages](const std::string& name) {
    const std::vector<QString> texts = pages.AllTexts(name);
    return QStringList(texts.begin(), texts.end()).join('|').toStdString();
  };
  EXPECT_EQ(column("QRLabel15"), "--|SALV-2-000001|SALV-2-000001|SALV-2-000003");
  EXPECT_EQ(column("QRDBText1"), "E|A|B|C");
  EXPECT_EQ(column("QRDBText5"), "-1.00|-2.00|-3.00|-1.00");
  EXPECT_EQ(column("QRDBText6"), "0|0|5|0");
  EXPECT_EQ(column("QRDBText7"), "-10.00|-200.00|-57.00|-100.00");
  EXPECT_EQ(column("QRDBText17"), "05/03/2567|05/03/2567|05/03/2567|05/03/2567");
  // Each invoice once: 1,000.00 + 300.00.
  EXPECT_EQ(One(pages, "QRLabel56"), "1,300.00");
}

TEST_F(CreditNoteLayoutTest, TitlesFormModeAndTheCreditNotesOwnRules) {
  CreditNote("SALV2000010", {{"SALV2000001", -2, 100}});
  AppState().NoCopy = 3;
  Settings("HIDE_DATE = '0'");
  // "*": printed; else the exact text.
  struct Case {
    const char* line1;
    std::vector<std::pair<std::string, QString>> expect;
  } cases[] = {
      {"1",
       {{"QRLabel1", "ใบลดหนี้ / ใบกำกับภาษี"}, {"QRShape10", "*"}, {"QRShape3", "*"},
        {"QRLabel2", "เลขที่"}, {"QRLabel6", "รหัสลูกค้า"}, {"QRLabel16", "อ้างถึงใบสำคัญ"},
        {"QRLabel14", "วันที่"}, {"QRLabel28", "มูลค่าสินค้าตามใบกำกับภาษีเดิม"},
        {"QRLabel29", "ภาษี"}, {"QRLabel26", "%"}, {"QRDBText13", "7"},
        {"QRLabel48", "** เหตุผลในการลดหนี้"}, {"QRDBText10", "สินค้าชำรุด"},
        {"QRLabel25", "ผู้รับของ"}, {"QRLabel44", "ผู้คืนของ"}, {"QRLabel58", "ผู้จัดการ"},
        {"QRShape5", "*"}, {"QRShape2", "*"}, {"QRLabel24", kNone}, {"QRShape15", kNone},
        {"QRLabel27", ""}, {"QRLabel20", "สโมสร ทดสอบ"}}},
      // A pre-printed form: data, titles, company lines and signature captions only.
      {"0",
       {{"QRLabel1", "ใบลดหนี้ / ใบกำกับภาษี"}, {"QRShape10", kNone}, {"QRShape3", kNone},
        {"QRShape4", kNone}, {"QRShape7", kNone}, {"QRShape6", kNone}, {"QRLabel2", kNone},
        {"QRLabel6", kNone}, {"QRLabel17", kNone}, {"QRLabel16", kNone}, {"QRLabel12", kNone},
        {"QRLabel28", kNone}, {"QRLabel19", kNone}, {"QRLabel29", kNone}, {"QRLabel26", kNone},
        {"QRLabel48", kNone}, {"QRShape5", kNone}, {"QRShape2", kNone},
        {"QRLabel25", "ผู้รับของ"}, {"QRLabel58", "ผู้จัดการ"}, {"QRLabel20", "สโมสร ทดสอบ"},
        {"QRLabel30", "*"}, {"QRDBText10", "สินค้าชำรุด"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    Settings(QString("LINE1 = '%1'").arg(c.line1));
    const TReportPageModel pages = Build("SALV2000010");
    for (const auto& [name, text] : c.expect) {
      if (text == "*")
        EXPECT_TRUE(Printed(pages, name)) << name;
      else
        EXPECT_EQ(One(pages, name), text) << name;
    }
    // Whatever the form: each line's reference and invoice date, the number, the date even
    // with HIDE_DATE "0", and one copy whatever NO_COPY says.
    EXPECT_EQ(One(pages, "QRLabel15"), "SALV-2-000001");
    EXPECT_EQ(One(pages, "QRDBText17"), "05/03/2567");
    EXPECT_EQ(One(pages, "QRLabel57"), "SALV-2-000010");
    EXPECT_EQ(One(pages, "QRDBText3"), "10/03/2567");
    EXPECT_EQ(pages.Copies, 1);
  }
  // Without the logo the company name moves left from 22.2 mm to 2.6 mm.
  const auto name_left = [&](const char* line4) {
    Settings(QString("LINE4 = '%1'").arg(line4));
    const TReportPageModel pages = Build("SALV2000010");
    EXPECT_EQ(Printed(pages, "QRImage1"), std::string(line4) != "0");
    return pages.Items(0, "QRLabel20").at(0)->Box.left();
  };
  EXPECT_NEAR(name_left("1") - name_left("0"), 22.2 - 2.6, 1e-9);
}

TEST_F(CreditNoteLayoutTest, ATaxDocumentNamesTheSellersBranchAndTheBuyersTaxNumber) {
  CreditNote("SALV2000010", {{"SALV2000001", -2, 100}});
  const QString seller = "เลขประจำตัวผู้เสียภาษี  0105551234567  ";
  struct Case {
    const char* of_no;
    const char* cust_card;
    QString tax_line;
    QString buyer;
  } cases[] = {
      {"", "3101234567890", seller + "สำนักงานใหญ่", "เลขประจำตัวผู้เสียภาษี 3101234567890"},
      {"00000", "3101234567890", seller + "สำนักงานใหญ่", "เลขประจำตัวผู้เสียภาษี 3101234567890"},
      {"12", "", seller + "สาขาที่ 00012", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.of_no);
    Settings(QString("OF_NO = %1").arg(Literal(c.of_no)));
    Sql(QString("update invoice set CUST_CARD = %1 where INV_NO = 'SALV2000010'")
            .arg(Literal(c.cust_card)));
    const TReportPageModel pages = Build("SALV2000010");
    EXPECT_EQ(One(pages, "QRLabel30"), c.tax_line);
    EXPECT_EQ(One(pages, "BuyerTaxLine"), c.buyer);
    EXPECT_EQ(One(pages, "QRLabel13"), "1 ถนนหนึ่ง");
  }
}

TEST_F(CreditNoteLayoutTest, OpenedByNameOnTheCreditNotesOwnHandOver) {
  CreditNote("SALV2000010", {{"SALV2000001", -2, 100}});
  SaveTotals("SALV2000010", "0");
  CreditHandOver("SALV2000010");
  EXPECT_EQ(OpenLayoutByName("TPrnNOTE8_1_1", true), TReportResult::kDone);
  EXPECT_EQ(OpenLayoutByName("TPrnNOTE8_1_1", false), TReportResult::kDone);
  ASSERT_EQ(sink_.Runs.size(), 2u);
  EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview);
  EXPECT_EQ(sink_.Runs[1].Output, TReportOutput::kPrint);
  for (const auto& run : sink_.Runs) {
    EXPECT_EQ(One(run.Pages, "QRLabel57"), "SALV-2-000010");
    EXPECT_EQ(One(run.Pages, "QRLabel53"), "-214.00");
  }
}

TEST_F(CreditNoteLayoutTest, AReadRefusedByAnotherWorkstationShowsTheErrorAndPrintsNothing) {
  CreditNote("SALV2000010", {{"SALV2000001", -2, 100}});
  SaveTotals("SALV2000010", "0");
  CreditHandOver("SALV2000010");
  const double scale = platform::SleepScale();
  platform::SetSleepScale(0.0001);
  TSDBSQLCursorCommand::SetReadLockRounds({3, 100});
  {
    // A second workstation holds the lines' table locked for writing.
    sdb::testing::CommandChild other(0.0001);
    other.Ask("db-connect " + data_.DatabaseFile() + " multi");
    ASSERT_EQ(other.Ask("db-open c invoice1"), "ok");
    ASSERT_EQ(other.Ask("db-lock c 4 1"), "true");
    EXPECT_EQ(OpenLayoutByName("TPrnNOTE8_1_1", true), TReportResult::kNotPrinted);
    EXPECT_TRUE(sink_.Runs.empty());
    ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
    EXPECT_TRUE(fakes_.Boxes.Log[0].text.contains("Invoice1", Qt::CaseInsensitive))
        << fakes_.Boxes.Log[0].text.toStdString();
    // Once it lets go, the same command prints.
    ASSERT_EQ(other.Ask("db-unlock c 4"), "true");
    EXPECT_EQ(OpenLayoutByName("TPrnNOTE8_1_1", true), TReportResult::kDone);
    ASSERT_EQ(sink_.Runs.size(), 1u);
    EXPECT_EQ(One(sink_.Runs[0].Pages, "QRLabel53"), "-214.00");
  }
  TSDBSQLCursorCommand::SetReadLockRounds({});
  platform::SetSleepScale(scale);
}

}  // namespace
}  // namespace sdb::app
