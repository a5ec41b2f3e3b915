// Labels: layouts
// What a customer and an accountant read on the printed sales documents, from the PDF and its
// page rasterised: the widest amounts each mask allows whole in every amount column of every
// sales layout and both slip widths (the text whole, the ink inside the column); a 70-character
// buyer name whole on the half-page tax invoices with the buyer's tax id whole inside its box;
// and slips whose printed rows add up to their printed total (a bill discount row, a row of the
// VAT added on top of the lines).  Pages checked against reference pictures as well.
//
// References: tests/app/printing/references/*.png, 72 dpi grey; rewrite them after a deliberate
// change with SDB_REFRESH_REFERENCES=1 and look at each new picture before committing it.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/money.h"
#include "app/platform/report/report_painter.h"
#include "tests/app/platform/report/number_fit_check.h"
#include "tests/app/platform/report/report_test_util.h"
#include "tests/app/printing/layout_test_util.h"

namespace sdb::app {
namespace {

using report_testing::NumberInk;
using report_testing::PdfPicture;
using report_testing::PdfText;
using report_testing::PdfWord;
using report_testing::PdfWords;
using report_testing::PictureDifference;
using report_testing::Spaced;
using report_testing::TNumberInk;
using testing::LayoutNamed;
using testing::TLayoutTest;
using testing::TLine;

const QString kLongName =
    QStringLiteral("บริษัทศรีสวัสดิ์การค้าและอุตสาหกรรมเครื่องจักรกลการเกษตรไทยส่งออก จำกัด");

class PrintedAmountsPdfTest : public TLayoutTest {
 protected:
  void SetUp() override {
    TLayoutTest::SetUp();
    Settings(
        "OF_NAME = 'สโมสร ทดสอบ', OF_TAXID = '0105551234567', OF_NO = '00012', "
        "LINE4 = '0', TYPE_VAT = '0'");
  }

  // Writes the pages of `which` for document `no` and answers the PDF's path; `pages` gets the
  // page model drawn.
  QString Pdf(const std::string& which, const QString& no, int kind, int print_kind,
              TReportPageModel* pages = nullptr) {
    HandOver(no, kind, print_kind);
    std::unique_ptr<TDocumentLayout> layout = LayoutNamed(which);
    const QString path = dir_.filePath(
        QString("%1-%2-%3.pdf").arg(QString::fromStdString(which), no).arg(print_kind));
    EXPECT_EQ(sink_.SavePdf(*layout, path), TReportResult::kDone);
    if (pages != nullptr) {
      HandOver(no, kind, print_kind);
      std::unique_ptr<TDocumentLayout> again = LayoutNamed(which);
      *pages = BuildPages(*again);
    }
    return path;
  }

  void CompareWithReference(const QString& pdf, const char* picture) {
    SCOPED_TRACE(picture);
    const QImage page = PdfPicture(pdf, dir_.path());
    ASSERT_FALSE(page.isNull());
    const QString path = QDir(SDB_LAYOUT_REFERENCES).filePath(picture);
    if (std::getenv("SDB_REFRESH_REFERENCES") != nullptr) {
      ASSERT_TRUE(page.save(path));
      return;
    }
    const QImage reference(path);
    ASSERT_FALSE(reference.isNull()) << "no reference " << path.toStdString();
    EXPECT_LT(PictureDifference(page, reference), 0.02);
  }

  QTemporaryDir dir_;
};

// The widest amounts the masks allow, and their negatives: on a sale with a bill discount of
// 1,234,567.89 (flat rate) and a credit-like sale of the negatives with VAT added on top.
TEST_F(PrintedAmountsPdfTest, TheWidestAmountsPrintWholeInsideTheirColumns) {
  SavedDocument("SALN1000001", "0",
                {{1, 123456.78, 0, 0, "สินค้า ก"},
                 {1, 1234567.89, 0, 0, "สินค้า ข"},
                 {1, 12345678.90, 0, 0, "สินค้า ค"}},
                1, "0", 1234567.89);
  SavedDocument("SALV2000002", "0",
                {{1, -123456.78, 0, 7, "สินค้า ก"},
                 {1, -1234567.89, 0, 7, "สินค้า ข"},
                 {1, -12345678.90, 0, 7, "สินค้า ค"}},
                2, "0");
  struct Case {
    const char* no;
    int kind;
    std::vector<QString> amounts;  // each a whole word of the PDF's text
  } documents[] = {
      {"SALN1000001",
       1,
       {"123,456.78", "1,234,567.89", "12,345,678.90", "13,703,703.57", "12,469,135.68"}},
      {"SALV2000002",
       2,
       {"-123,456.78", "-1,234,567.89", "-12,345,678.90", "-13,703,703.57", "-959,259.25",
        "-14,662,962.82"}},
  };
  for (const char* layout : {"TPrnDO8", "TPrnDO4s", "TPrnDO9", "TPrnDO9s", "TPrnDO2", "TPrnDO1",
                             "tPos_Slip_Detail", "tPos_Slip_Detail25"}) {
    for (const Case& c : documents) {
      SCOPED_TRACE(::testing::Message() << layout << " " << c.no);
      TReportPageModel pages;
      const QString pdf = Pdf(layout, c.no, c.kind, 2, &pages);
      std::vector<QString> words;
      for (const PdfWord& word : PdfWords(pdf)) words.push_back(word.text);
      // Every amount the layout prints (not each prints every total) is read whole; the lines'
      // own amounts print on every layout.
      for (size_t i = 0; i < c.amounts.size(); ++i) {
        const QString& amount = c.amounts[i];
        bool drawn = false;
        for (const auto& page : pages.Pages)
          for (const TPageItem& item : page) drawn = drawn || item.Text.trimmed() == amount;
        EXPECT_TRUE(drawn || i >= 3) << amount.toStdString() << " not drawn";
        if (drawn)
          EXPECT_NE(std::find(words.begin(), words.end(), amount), words.end())
              << amount.toStdString() << " not whole in the text";
      }
      // On paper: the negatives, a sign wider, each inside its column.
      if (c.kind != 2) continue;
      const std::vector<TNumberInk> inks = NumberInk(pages, dir_.path(), 200);
      EXPECT_FALSE(inks.empty());
      for (const TNumberInk& ink : inks)
        EXPECT_TRUE(ink.Inside(0.15))
            << ink.element << " " << ink.text.toStdString() << ": ink " << ink.left << "-"
            << ink.right << ", box " << ink.box.left() << "-" << ink.box.right();
    }
  }
  const QString slip = Pdf("tPos_Slip_Detail25", "SALV2000002", 2, 2);
  CompareWithReference(slip, "slip-25-widest-amounts.png");
}

// The half-page tax invoices keep a 70-character buyer name whole on its row, with the buyer's
// tax id on a row of its own inside the party box.
TEST_F(PrintedAmountsPdfTest, TheHalfPagesKeepALongBuyerNameWhole) {
  Sql("insert into customer (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ADD4, CUST_ZIP) values ('M01', '" +
      kLongName + "', '1234/56 หมู่บ้านสวนหลวงการ์เด้นวิลล์ ซอยพัฒนาการ 20', 'กรุงเทพมหานคร', '10250')");
  SavedDocument("SALV2000001", "M01", {{2, 7175.20, 0, 7, "เครื่องสูบน้ำ"}}, 2, "0", 0,
                "CUST_NAME, CUST_CARD", "'" + kLongName + "', '0105561234567'");
  for (const char* which : {"TPrnDO4s", "TPrnDO9s"}) {
    for (int print_kind : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << which << " print kind " << print_kind);
      TReportPageModel pages;
      const QString pdf = Pdf(which, "SALV2000001", 2, print_kind, &pages);
      EXPECT_TRUE(Spaced(PdfText(pdf)).contains(Spaced(kLongName)));
      ASSERT_EQ(pages.Texts(0, "QRDBText8"), std::vector<QString>{kLongName});
      const QRectF name_box = pages.Items(0, "QRDBText8").front()->Box;
      const QRectF tax_box = pages.Items(0, "BuyerTaxLine").front()->Box;
      const double rule = pages.Items(0, "QRShape3").front()->Box.center().x();
      const double top = pages.Items(0, "QRShape10").front()->Box.center().y();
      const double bottom = pages.Items(0, "QRShape1").front()->Box.center().y();
      // The name's words on its row, the last one its end, inside the box; the tax id whole,
      // on a row below the name, inside the party box.
      const std::vector<PdfWord> words = PdfWords(pdf);
      const PdfWord* last = nullptr;
      const PdfWord* tax_id = nullptr;
      for (const PdfWord& word : words) {
        const double middle = (word.top + word.bottom) / 2;
        if (word.text == QStringLiteral("จำกัด") && middle > name_box.top() &&
            middle < name_box.top() + 5)
          last = &word;
        if (word.text.contains("0105561234567")) tax_id = &word;
      }
      ASSERT_NE(last, nullptr);
      EXPECT_LE(last->right, name_box.right() + 0.3);
      ASSERT_NE(tax_id, nullptr);
      EXPECT_EQ(tax_id->text, "0105561234567");
      EXPECT_GT(tax_id->top, (last->top + last->bottom) / 2);  // a row of its own below the name
      EXPECT_GT(tax_id->top, top);
      EXPECT_LT(tax_id->bottom, bottom);
      EXPECT_LT(tax_id->right, rule);
      EXPECT_GE(tax_id->left, tax_box.left() - 0.2);
      // On the page: ink under the name's last word and under the tax id.
      const QImage page = PdfPicture(pdf, dir_.path(), 1, 200);
      const auto inked = [&page](const PdfWord& w) {
        const double dots = 200 / 25.4;
        for (int x = static_cast<int>(w.left * dots); x <= static_cast<int>(w.right * dots); ++x)
          for (int y = static_cast<int>(w.top * dots); y <= static_cast<int>(w.bottom * dots); ++y)
            if (x < page.width() && y < page.height() && qGray(page.pixel(x, y)) < 128) return true;
        return false;
      };
      EXPECT_TRUE(inked(*last));
      EXPECT_TRUE(inked(*tax_id));
      if (std::string(which) == "TPrnDO4s" && print_kind == 2)
        CompareWithReference(pdf, "do4s-long-buyer-name.png");
    }
  }
}

// The printed rows of a slip add up to its printed total: the lines, a discount row, a row of
// the VAT added on top, on both widths.
TEST_F(PrintedAmountsPdfTest, ASlipsPrintedRowsAddUpToItsTotal) {
  struct Case {
    const char* no;
    int kind;
    const char* type_vat;
    double discount;
    std::vector<TLine> lines;
    bool discount_row, vat_row;
    const char* total;
  } cases[] = {
      // VAT on top of a line of 100.00: 107.00.
      {"SALV2000001", 2, "0", 0, {{1, 100, 0, 7, "ค่าสมาชิกรายปี"}}, false, true, "107.00"},
      // A sale of 14,350.40 with the tax on top of 13,411.59 of lines.
      {"SALV2000002",
       2,
       "0",
       0,
       {{1, 10000, 0, 7, "ค่าบำรุง"}, {3, 1137.19, 0, 7, "ค่าห้อง"}, {1, 0.02, 0, 7, "ปัดเศษ"}},
       false,
       true,
       "14,350.40"},
      // Prices with the tax inside: the lines already hold it.
      {"SALV2000003", 2, "1", 0, {{1, 107, 0, 7, "ค่าสมาชิกรายปี"}}, false, false, "107.00"},
      // A flat-rate sale of 2,522.50 with a bill discount of 1.50.
      {"SALN1000004",
       1,
       "0",
       1.5,
       {{1, 2500, 0, 0, "ค่าเช่าสนาม"}, {1, 22.5, 0, 0, "น้ำดื่ม"}},
       true,
       false,
       "2,521.00"},
      // A discount larger than the lines takes them to nothing.
      {"SALN1000005", 1, "0", 200, {{1, 150, 0, 0, "ค่าเช่าสนาม"}}, true, false, "0.00"},
  };
  for (const Case& c : cases) SavedDocument(c.no, "0", c.lines, c.kind, c.type_vat, c.discount);
  const auto satang = [](const QString& text) {
    return SatangFromDouble(QString(text).remove(',').toDouble());
  };
  for (const char* which : {"tPos_Slip_Detail", "tPos_Slip_Detail25"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << which << " " << c.no);
      TReportPageModel pages;
      const QString pdf = Pdf(which, c.no, c.kind, 2, &pages);
      const QString text = PdfText(pdf);
      const std::vector<QString> lines = pages.AllTexts("QRDBText5");
      ASSERT_EQ(lines.size(), c.lines.size());
      int64_t sum = 0;
      for (const QString& line : lines) {
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
        sum += satang(line);
      }
      const std::vector<QString> discount = pages.AllTexts("SlipDiscount");
      const std::vector<QString> vat = pages.AllTexts("SlipVat");
      EXPECT_EQ(!discount.empty(), c.discount_row);
      EXPECT_EQ(!vat.empty(), c.vat_row);
      EXPECT_EQ(text.contains(QStringLiteral("ส่วนลด")), c.discount_row);
      EXPECT_EQ(text.contains(QStringLiteral("ภาษีมูลค่าเพิ่ม 7 %")), c.vat_row);
      for (const QString& row : discount) {
        EXPECT_TRUE(text.contains(row));
        sum -= satang(row);
      }
      for (const QString& row : vat) {
        EXPECT_TRUE(text.contains(row));
        sum += satang(row);
      }
      ASSERT_EQ(pages.AllTexts("QRLabel56"), std::vector<QString>{c.total});
      EXPECT_TRUE(text.contains(c.total));
      EXPECT_EQ(sum, satang(c.total));
      // Each row below the one before it, the total last, inside the summary band.
      const auto top = [&pages](const char* name) {
        const std::vector<const TPageItem*> items = pages.Items(0, name);
        return items.empty() ? -1.0 : items.front()->Box.top();
      };
      double above = top("QRShape2") - 2.0;  // the rule above the rows, 2.4 mm over the first
      for (const char* name : {"SlipDiscount", "SlipVat", "QRLabel56"}) {
        if (top(name) < 0) continue;
        EXPECT_GT(top(name), above + 4.3) << name;
        above = top(name);
      }
      EXPECT_GT(top("QRShape4"), above + 4.3);
    }
  }
  CompareWithReference(Pdf("tPos_Slip_Detail", "SALN1000004", 1, 2), "slip-3-inch-discount.png");
  CompareWithReference(Pdf("tPos_Slip_Detail25", "SALV2000002", 2, 2), "slip-25-vat.png");
}

}  // namespace
}  // namespace sdb::app
