// Labels: layouts
// The billing forms over a fake row source and a creator-made data folder (the settings row):
// the group number and month line of full and short keys, the company lines without blanks for
// empty parts, the totals in figures and words, the report masks (0.50, never .50), an
// empty list with a missing settings row, the preview through the program's sink, and each form
// written as PDF and read back; the receipt also against a reference picture.
//
// References: tests/app/printing/references/*.png, 72 dpi grey.  After a deliberate change of a
// form, rewrite them with
//   SDB_REFRESH_REFERENCES=1 ./tests/billing_forms_test
// and look at each new picture before committing it.
#include "app/printing/billing_forms.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/printing/document_layout.h"
#include "engine/access/database.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/printing/layout_test_util.h"

namespace sdb::app {
namespace {

using report_testing::PdfPicture;
using report_testing::PdfText;
using report_testing::PictureDifference;
using report_testing::Spaced;
using testing::TLayoutTest;
using Texts = std::vector<QString>;

TCurrency Baht(int64_t satang) { return TCurrency::FromSatang(satang); }

class TFakeRowSource : public IBillingRowSource {
 public:
  TBillingPrintRows BillingPrintRows() const override {
    ++asked;
    return rows;
  }
  TBillingPrintRows rows;
  mutable int asked = 0;
};

std::unique_ptr<TReportLayout> Make(const std::string& form, const IBillingRowSource& source) {
  if (form == "TprnBill1") return std::make_unique<TprnBill1>(source);
  if (form == "TReceipt") return std::make_unique<TReceipt>(source);
  if (form == "TrBillRE") return std::make_unique<TrBillRE>(source);
  return std::make_unique<TrPbill1>(source);
}

TEST(BillingFormTexts, GroupNumberAndMonthLineTakeTheKeysPartsWithoutReadingPastThem) {
  struct Case {
    QString key, number, month;
  } cases[] = {
      {"04204100000", "0-42-04-1-00000", "เดือน เมษายน พ.ศ. 2542"},
      {"06701200123", "0-67-01-2-00123", "เดือน มกราคม พ.ศ. 2567"},
      {"06711200123", "0-67-11-2-00123", "เดือน พฤศจิกายน พ.ศ. 2567"},
      {"04213100000", "0-42-13-1-00000", "เดือน ธันวาคม พ.ศ. 2542"},
      // The party part shows only the first five characters of a longer code.
      {"0670421ABCDEFG", "0-67-04-2-1ABCD", "เดือน เมษายน พ.ศ. 2567"},
      // Short keys print empty parts.
      {"0670", "0-67-0--", "เดือน ธันวาคม พ.ศ. 2567"},
      {"", "----", "เดือน ธันวาคม พ.ศ. 25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    EXPECT_EQ(BillGroupNumber(c.key), c.number);
    EXPECT_EQ(BillMonthLine(c.key), c.month);
  }
  EXPECT_EQ(BillMonthName("12"), "ธันวาคม");
  EXPECT_EQ(BillMonthName("1"), "ธันวาคม");
  EXPECT_EQ(BillMonthName("10"), "ตุลาคม");
}

TEST(BillingFormTexts, CompanyLinesLeaveNoBlankForEmptyPartsAndWordsComeFromTheSatang) {
  EXPECT_EQ(BillCompanyAddressLine(" 9 ถนนหนึ่ง ", "", "กรุงเทพ", "10110"),
            "9 ถนนหนึ่ง กรุงเทพ 10110");
  EXPECT_EQ(BillCompanyAddressLine("9", " ", "", ""), "9");
  // Only a fax: the line has the fax part and nothing of the telephone.
  EXPECT_EQ(CompanyContactLine("", "02-222-3333", ""), " Fax. 02-222-3333");
  EXPECT_EQ(CompanyContactLine("02-111", "", "a@b.th"), " Tel. 02-111 Email : a@b.th");
  EXPECT_EQ(BillWords(Baht(123456)), "<หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบหกสตางค์>");
  EXPECT_EQ(BillWords(TCurrency{5050}), "<ห้าสิบเอ็ดสตางค์>");  // 0.505 rounds to 0.51
  EXPECT_EQ(BillWords(Baht(0)), "<>");
  EXPECT_EQ(BillWords(Baht(-100)), "<>");
}

class BillingFormsTest : public TLayoutTest {
 protected:
  void SetUp() override {
    TLayoutTest::SetUp();
    Settings("OF_NAME = ' สโมสร ทดสอบ ', OF_ADD1 = '99 ถนนสุขุมวิท', OF_ADD2 = NULL, "
             "OF_ADD4 = 'กรุงเทพ', OF_ZIP = '10110', OF_TEL = NULL, OF_FAX = '02-222-3333', "
             "OF_EMAIL = NULL, OF_TAXID = '0105551234567', PRN_TOP = 12.5, PRN_LEFT = 7");
    TBillingPrintRows& r = source_.rows;
    r.List = {{"04204100000", "บริษัท ผู้ซื้อ จำกัด", Baht(100050)},
              {"04213100007", "ร้าน สอง", Baht(50)}};
    r.CurrentRow = 0;
    r.ListTotal = Baht(100100);
    r.Documents = {{"SALV2000001", "05/03/2542", "05/04/2542", Baht(50)},
                   {"SALV2000002", "06/03/2542", "06/04/2542", Baht(100000)}};
    r.GroupTotal = Baht(100050);
    r.ReceiptAddress = "1 ถนนหนึ่ง นนทบุรี 11000";
  }

  TReportPageModel Pages(const std::string& form) {
    std::unique_ptr<TReportLayout> layout = Make(form, source_);
    return BuildPages(*layout);
  }

  QString Pdf(const std::string& form) {
    std::unique_ptr<TReportLayout> layout = Make(form, source_);
    const QString path = dir_.filePath(QString::fromStdString(form) + ".pdf");
    EXPECT_EQ(sink_.SavePdf(*layout, path), TReportResult::kDone);
    return path;
  }

  TFakeRowSource source_;
  QTemporaryDir dir_;
};

TEST_F(BillingFormsTest, BillPlacementAndReceiptPrintTheGroupTheCompanyAndTheTotal) {
  struct Case {
    const char* form;
    const char* total;   // the total's label
    QString received;    // QRLabel14
    const char* amount;  // the detail amount
  } cases[] = {
      {"TprnBill1", "QRLabel19", "สโมสร ทดสอบ ", "QRDBText3"},
      {"TReceipt", "QRLabel34", "1 ถนนหนึ่ง นนทบุรี 11000", "QRDBText4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const TReportPageModel pages = Pages(c.form);
    ASSERT_EQ(pages.Pages.size(), 1u);
    EXPECT_EQ(One(pages, "QRLabel22"), "0-42-04-1-00000");
    EXPECT_EQ(One(pages, "QRLabel3"), "สโมสร ทดสอบ ");
    EXPECT_EQ(One(pages, "QRLabel4"), "99 ถนนสุขุมวิท กรุงเทพ 10110");
    EXPECT_EQ(One(pages, "QRLabel5"), " Fax. 02-222-3333");
    EXPECT_EQ(One(pages, "QRLabel14"), c.received);
    EXPECT_EQ(One(pages, "QRLabel6"), "บริษัท ผู้ซื้อ จำกัด");
    EXPECT_EQ(pages.AllTexts("QRExpr1"), (Texts{"1", "2"}));
    // The document number prints as stored: a mask applies to numbers only.
    EXPECT_EQ(pages.AllTexts(std::string(c.form) == "TReceipt" ? "QRDBText1" : "QRDBText2"),
              (Texts{"SALV2000001", "SALV2000002"}));
    EXPECT_EQ(pages.AllTexts(c.amount), (Texts{"0.50", "1,000.00"}));
    EXPECT_EQ(One(pages, c.total), "1,000.50");
    EXPECT_EQ(One(pages, "QRLabel26"), "<หนึ่งพันบาทห้าสิบสตางค์>");
  }
  // The receipt's top and left margins come from the settings row.
  TReceipt receipt(source_);
  BuildPages(receipt);
  EXPECT_DOUBLE_EQ(receipt.Page.Value(TPageValue::kTopMargin), 12.5);
  EXPECT_DOUBLE_EQ(receipt.Page.Value(TPageValue::kLeftMargin), 7);
  EXPECT_EQ(receipt.Copies, 1);
  EXPECT_EQ(receipt.Database1->DatabaseName().rfind("d_pr", 0), 0u);
  TprnBill1 bill(source_);
  EXPECT_EQ(bill.Database1->DatabaseName().rfind("d_pb", 0), 0u);
  const TReportPageModel pages = BuildPages(bill);
  EXPECT_DOUBLE_EQ(bill.Page.Value(TPageValue::kTopMargin), 9.9);
  // A family of more than one word keeps its size.
  const std::vector<const TPageItem*> total = pages.Items(0, "QRLabel18");
  ASSERT_EQ(total.size(), 1u);
  EXPECT_EQ(total[0]->Font.Family, "MS Sans Serif");
  EXPECT_EQ(total[0]->Font.Size, 12);
}

TEST_F(BillingFormsTest, AFailedSettingsReadShowsTheErrorAndPrintsNothing) {
  const QString path = AppState().DatabaseFilePath;
  AppState().DatabaseFilePath = QString::fromStdString(data_.AppDataPath()) + "missing/data.sdb";
  EXPECT_EQ(PrintBillingForm("TprnBill1", source_), TReportResult::kNotPrinted);
  EXPECT_TRUE(sink_.Runs.empty());
  EXPECT_EQ(fakes_.Boxes.Log.size(), 1u);
  // The reports read no database; and once the file is there again the bill prints.
  EXPECT_EQ(PrintBillingForm("TrBillRE", source_), TReportResult::kDone);
  AppState().DatabaseFilePath = path;
  EXPECT_EQ(PrintBillingForm("TprnBill1", source_), TReportResult::kDone);
  EXPECT_EQ(sink_.Runs.size(), 2u);
}

TEST_F(BillingFormsTest, ReportsPrintTheListWithTheMonthOfTheCurrentRow) {
  struct Case {
    const char* form;
    const char* name_field;
    int current;
    QString month;
  } cases[] = {
      {"TrBillRE", "QRDBText2", 0, "เดือน เมษายน พ.ศ. 2542"},
      {"TrPbill1", "QRDBText2", 0, "เดือน เมษายน พ.ศ. 2542"},
      // Moving the selection moves the month line; month "13" is ธันวาคม.
      {"TrBillRE", "QRDBText2", 1, "เดือน ธันวาคม พ.ศ. 2542"},
      {"TrPbill1", "QRDBText2", 1, "เดือน ธันวาคม พ.ศ. 2542"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.form << " row " << c.current);
    source_.rows.CurrentRow = c.current;
    const TReportPageModel pages = Pages(c.form);
    ASSERT_EQ(pages.Pages.size(), 1u);
    EXPECT_EQ(One(pages, "QRLabel9"), c.month);
    EXPECT_EQ(pages.AllTexts("QRSysData2"), (Texts{"1", "2"}));
    EXPECT_EQ(pages.AllTexts("QRDBText6"), (Texts{"04204100000", "04213100007"}));
    EXPECT_EQ(pages.AllTexts(c.name_field), (Texts{"บริษัท ผู้ซื้อ จำกัด", "ร้าน สอง"}));
    // An amount prints one digit before the point: 0.50, not .50.
    EXPECT_EQ(pages.AllTexts("QRDBText3"), (Texts{"1,000.50", "0.50"}));
    EXPECT_EQ(One(pages, "QRLabel11"), "1,001.00");
    EXPECT_EQ(pages.AllTexts("QRSysData1"), (Texts{"1"}));
  }
  // A list of one row of 0.50: the row and the total alike.
  source_.rows.List = {{"04204100000", "ร้าน สอง", Baht(50)}};
  source_.rows.ListTotal = Baht(50);
  const TReportPageModel pages = Pages("TrBillRE");
  EXPECT_EQ(pages.AllTexts("QRDBText3"), (Texts{"0.50"}));
  EXPECT_EQ(One(pages, "QRLabel11"), "0.50");
}

TEST_F(BillingFormsTest, EmptyListAndMissingSettingsRowPrintHeadersAndZero) {
  Sql("delete from tovansys");
  source_.rows = {};
  for (const char* form : {"TprnBill1", "TReceipt", "TrBillRE", "TrPbill1"}) {
    SCOPED_TRACE(form);
    const TReportPageModel pages = Pages(form);
    ASSERT_EQ(pages.Pages.size(), 1u);
    EXPECT_FALSE(Printed(pages, "QRDBText2"));
    EXPECT_FALSE(Printed(pages, "QRDBText3"));
    const bool report = form[0] == 'T' && form[1] == 'r';
    if (report) {
      EXPECT_TRUE(Printed(pages, "QRLabel7"));
      EXPECT_TRUE(Printed(pages, "QRLabel10"));
      EXPECT_EQ(One(pages, "QRLabel11"), "0.00");
      EXPECT_EQ(One(pages, "QRLabel9"), "เดือน ธันวาคม พ.ศ. 25");
    } else {
      EXPECT_TRUE(Printed(pages, "QRLabel1"));
      EXPECT_TRUE(Printed(pages, "QRLabel27"));
      EXPECT_EQ(One(pages, std::string(form) == "TReceipt" ? "QRLabel34" : "QRLabel19"), "0.00");
      EXPECT_EQ(One(pages, "QRLabel26"), "<>");
      EXPECT_EQ(One(pages, "QRLabel22"), "----");
      EXPECT_EQ(One(pages, "QRLabel5"), "");
    }
  }
}

TEST_F(BillingFormsTest, ManyDocumentsRunOnAndCountAcrossPages) {
  source_.rows.Documents.clear();
  for (int i = 1; i <= 40; ++i)
    source_.rows.Documents.push_back(
        {QString("SALV2%1").arg(i, 6, 10, QChar('0')), "05/03/2542", "05/04/2542", Baht(100)});
  for (const char* form : {"TprnBill1", "TReceipt"}) {
    SCOPED_TRACE(form);
    const TReportPageModel pages = Pages(form);
    ASSERT_GE(pages.Pages.size(), 2u);
    const Texts counts = pages.AllTexts("QRExpr1");
    ASSERT_EQ(counts.size(), 40u);
    EXPECT_EQ(counts.back(), "40");
    // The column headings: the bill's title band once, the receipt's header on every page.
    const size_t headings = pages.AllTexts("QRLabel27").size();
    EXPECT_EQ(headings, std::string(form) == "TReceipt" ? pages.Pages.size() : 1u);
  }
}

TEST_F(BillingFormsTest, PrintBillingFormPreviewsThroughTheProgramsSink) {
  for (const char* form : {"TprnBill1", "TReceipt", "TrBillRE", "TrPbill1"}) {
    SCOPED_TRACE(form);
    sink_.Runs.clear();
    const int asked = source_.asked;
    EXPECT_EQ(PrintBillingForm(form, source_), TReportResult::kDone);
    ASSERT_EQ(sink_.Runs.size(), 1u);
    EXPECT_EQ(sink_.Runs[0].Output, TReportOutput::kPreview);
    EXPECT_EQ(source_.asked, asked + 1);
  }
  EXPECT_EQ(PrintBillingForm("TprnBill9", source_), std::nullopt);
}

TEST_F(BillingFormsTest, EveryFormWritesItsPdf) {
  struct Case {
    const char* form;
    std::vector<QString> thai, exact;
  } cases[] = {
      {"TprnBill1",
       {"ใบวางบิล", "สโมสร ทดสอบ", "99 ถนนสุขุมวิท กรุงเทพ", "บริษัท ผู้ซื้อ จำกัด", "ผู้วางบิล", "รวมเงิน",
        "หนึ่งพันบาทห้าสิบสตางค์"},
       {"0-42-04-1-00000", "Fax. 02-222-3333", "SALV2000002", "05/03/2542", "0.50", "1,000.00",
        "1,000.50"}},
      {"TReceipt",
       {"ใบเสร็จรับเงิน", "ได้รับเงินจาก", "1 ถนนหนึ่ง นนทบุรี", "ผู้จัดการ", "หนึ่งพันบาทห้าสิบสตางค์"},
       {"0-42-04-1-00000", "10110", "SALV2000001", "06/04/2542", "1,000.50"}},
      {"TrBillRE",
       {"รายงานการ วางบิล", "เดือน เมษายน พ.ศ. 2542", "ชื่อลูกค้า", "ร้าน สอง", "รวมเป็นเงิน"},
       {"04204100000", "04213100007", "1,000.50", "0.50", "1,001.00"}},
      {"TrPbill1",
       {"รายงานรับ วางบิล", "เดือน เมษายน พ.ศ. 2542", "ชื่อผู้ขาย", "บริษัท ผู้ซื้อ จำกัด"},
       {"04204100000", "1,000.50", "0.50", "1,001.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const QString text = PdfText(Pdf(c.form));
    const QString spaced = Spaced(text);
    for (const QString& t : c.thai)
      EXPECT_TRUE(spaced.contains(Spaced(t))) << t.toStdString();
    for (const QString& t : c.exact) EXPECT_TRUE(text.contains(t)) << t.toStdString();
  }
}

TEST_F(BillingFormsTest, ReceiptMatchesItsReferencePicture) {
  const QString references = SDB_LAYOUT_REFERENCES;
  const QImage page = PdfPicture(Pdf("TReceipt"), dir_.path());
  ASSERT_FALSE(page.isNull());
  const QString path = QDir(references).filePath("billing-receipt.png");
  if (std::getenv("SDB_REFRESH_REFERENCES") != nullptr) {
    ASSERT_TRUE(QDir().mkpath(references));
    ASSERT_TRUE(page.save(path));
    return;
  }
  const QImage reference(path);
  ASSERT_FALSE(reference.isNull()) << "no reference " << path.toStdString();
  // Font hinting and antialiasing move single pixels; a changed element moves many.
  EXPECT_LT(PictureDifference(page, reference), 0.02);
}

}  // namespace
}  // namespace sdb::app
