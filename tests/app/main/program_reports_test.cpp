// Labels: program
// Every report and list the program prints, through the menu and each window's own buttons, on
// a club's data folder made by the program's first start: the PDF each print button writes is
// read back, and holds the Thai captions, names, amounts and Buddhist-era dates it drew; the
// sale line export writes its file, and never through a link in the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/app/main/program_fixture.h"
#include "tests/app/main/program_pdf_words.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app::testing {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

class ProgramReportsTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login("admin", "7192"));
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    file.Exec(
        "update tovansys set OF_NAME = :p1, OF_TAXID = '0105512345678', OF_NO = '00003', "
        "OF_ADD1 = :p2",
        {"สโมสรกีฬาทดสอบ", "99 ถนนพระราม 4"});
    file.Exec(
        "insert into customer (CUST_NO, CUST_NAME, CUST_TYPE, CUST_BEGIN, CUST_END, CUST_ADD1, "
        "CUST_ZIP, CUST_CRE) values ('M001', :p1, 1, '01/01/2569', '20/12/2569', :p2, '10110', "
        ":p3)",
        {"สมชาย ใจดี", "12 ซอยสุขุมวิท 1", "สด"});
    file.Exec(
        "insert into supply (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ADD2, CUST_ZIP, CUST_CRE) "
        "values ('S01', :p1, :p2, :p3, '10500', :p4)",
        {"บริษัท น้ำใส จำกัด", "55 ถนนสีลม", "แขวงสุริยวงศ์ เขตบางรัก", "30 ว."});
    file.Exec("insert into sale (SALE_NO, SALE_NAME, SALE_COM) values ('00002', :p1, 5)",
              {"สมศรี มีสุข"});
    file.Exec(
        "insert into product (PRO_NO, PRO_NAME, PRO_UNIT, PRO_GROUP, CUT_STOCK, PRO_BPRICE, "
        "PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_RORDER, PRO_TOTAL, TAX_RATE) "
        "values ('P1', :p1, :p2, '1', '1', 6, 12.5, 12.5, 12.5, 12.5, 12.5, 500, 99, 7)",
        {"น้ำดื่ม", "ขวด"});
    file.Exec(
        "insert into product (PRO_NO, PRO_NAME, PRO_UNIT, PRO_GROUP, CUT_STOCK, PRO_BPRICE, "
        "PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_RORDER, PRO_TOTAL, TAX_RATE) "
        "values ('P2', :p1, :p2, '2', '0', 0, 200, 200, 200, 200, 200, 0, 0, 7)",
        {"ค่าสนามเทนนิส", "ชั่วโมง"});
    // A purchase of 200 bottles, two tax invoices: 100 bottles and one of 0.50.
    Document(file, "order0", "order1", "BUYV4000001", "10/12/2569", "S01", "บริษัท น้ำใส จำกัด",
             {{"P1", "น้ำดื่ม", "ขวด", "200", "6", "1200", "84", "1284"}}, "1200", "84", "1284");
    Document(file, "invoice", "invoice1", "SALV2000001", "15/12/2569", "M001", "สมชาย ใจดี",
             {{"P1", "น้ำดื่ม", "ขวด", "100", "12.5", "1250", "87.5", "1337.5"}}, "1250", "87.5",
             "1337.5");
    Document(file, "invoice", "invoice1", "SALV2000002", "15/12/2569", "M001", "สมชาย ใจดี",
             {{"P2", "ค่าสนามเทนนิส", "ชั่วโมง", "1", "0.5", "0.5", "0.04", "0.54"}}, "0.5", "0.04",
             "0.54");
  }

  struct TLine {
    const char* Code;
    const char* Name;
    const char* Unit;
    const char* Qty;
    const char* Price;
    const char* Amount;
    const char* Tax;
    const char* Total;
  };
  // A saved document as the document windows leave it: header, lines, stock posted.
  static void Document(TFileAccess& file, const char* header, const char* lines, const char* no,
                       const char* date, const char* party, const char* name,
                       const std::vector<TLine>& items, const char* total, const char* tax,
                       const char* sum) {
    file.Exec(std::string("insert into ") + header +
                  " (INV_NO, INV_TYPE, INV_DATE, INV_TIME, DUE_DATE, CUST_NO, CUST_NAME, SALE_NO, "
                  "SALE_NAME, TAX_RATE, TOTAL, DISCOUNT, TAX, SUM_TOTAL, CUST_CRE) values ('" +
                  no + "', '" + no[4] + "', '" + date + "', '10:30:00', '" + date + "', '" + party +
                  "', :p1, '00002', :p2, 7, " + total + ", 0, " + tax + ", " + sum + ", :p3)",
              {name, "สมศรี มีสุข", "สด"});
    for (const TLine& l : items)
      file.Exec(
          std::string("insert into ") + lines +
              " (INV_NO, CUST_NO, PRO_NO, PRO_NAME, PRO_GROUP, PRO_QTY, PRO_UNIT, UNIT_PRICE, "
              "DISCOUNT, TAX_RATE, PRICE, TAX, TOTAL, CUT_STOCK, STK_POST) values ('" +
              no + "', '" + party + "', '" + l.Code + "', :p1, '1', " + l.Qty + ", :p2, " +
              l.Price + ", 0, 7, " + l.Amount + ", " + l.Tax + ", " + l.Total + ", '1', " +
              (std::string(header) == "order0" ? "2" : "1") + ")",
          {l.Name, l.Unit});
  }


  // Presses `caption` on `root` and answers the text of the one PDF it printed (empty, and a
  // failure, when it printed none or more than one).
  QString PrintedBy(QWidget* root, const QString& caption) {
    const size_t first = Printer.Printed.size();
    if (!Press(root, caption)) return {};
    if (Printer.Printed.size() != first + 1) {
      ADD_FAILURE() << "\"" << caption.toStdString() << "\" printed "
                    << Printer.Printed.size() - first
                    << " page sets; boxes: " << Boxes.TakeTexts().join(" | ").toStdString();
      return {};
    }
    return PdfText(Printer.Printed.back().Path);
  }


  void Period(QWidget* w, QDate from, QDate to) {
    if (auto* p1 = w->findChild<QDateEdit*>("Picker1")) p1->setDate(from);
    if (auto* p2 = w->findChild<QDateEdit*>("Picker2")) p2->setDate(to);
  }
};

// The monthly tax reports: every page names the tax month, the business, its tax id and branch.
TEST_F(ProgramReportsTest, TheMonthlyTaxReportsNameTheirMonthAndTheSeller) {
  struct Case {
    const char* item;
    const char* window_class;
    std::vector<const char*> parts;
  };
  const Case cases[] = {
      {"N34",
       "TsTax",
       {"เอกสารอ้างอิงบัญชีรายงานภาษีขาย", "เดือนภาษี", "ธันวาคม พ.ศ. 2569", "สโมสรกีฬาทดสอบ",
        "0105512345678", "สาขาที่ 00003", "SALV2000001", "SALV2000002", "15/12/2569", "สมชาย ใจดี",
        "1,250.00", "87.50", "0.50", "0.04", "1,250.50", "87.54"}},
      {"N32",
       "TbTax",
       {"เอกสารอ้างอิงบัญชีรายงานภาษีซื้อ", "เดือนภาษี", "ธันวาคม พ.ศ. 2569", "สโมสรกีฬาทดสอบ",
        "0105512345678", "สาขาที่ 00003", "BUYV4000001", "10/12/2569", "บริษัท น้ำใส จำกัด", "1,200.00",
        "84.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TMdiChildWindow* w = Open(c.item, c.window_class);
    ASSERT_NE(w, nullptr);
    Press(w, U("ประมวลผล"));
    const QString text = PrintedBy(w, U("รายงาน"));
    ExpectHolds(text, c.parts);
    ExpectLacks(text, {"2026", "05.50"});
    CloseWindow(w);
  }
}

// The sales and purchase reports by period: lines, time of day, staff, best sellers, history,
// cost analysis, product movements, each report button of each window.
TEST_F(ProgramReportsTest, EveryReportButtonPrintsTheRowsItShows) {
  struct Case {
    const char* item;
    const char* window_class;
    std::function<void(QWidget*)> prepare;
    std::vector<const char*> buttons;
    std::vector<const char*> parts;
  };
  auto month = [this](QWidget* w) {
    Period(w, QDate(2026, 12, 1), QDate(2026, 12, 31));
    Press(w, U("ประมวลผล"));
  };
  auto process = [this](QWidget* w) { Press(w, U("ประมวลผล")); };
  const Case cases[] = {
      {"N29",
       "Trbuy_sale_lod",
       [this](QWidget* w) {
         Press(Find(w, "RadioGroup1"), U("ภาษีมูลค่าเพิ่ม"));
         Period(w, QDate(2026, 12, 1), QDate(2026, 12, 31));
         Press(w, U("ประมวลผล"));
       },
       {"รายงาน 1", "รายงานสรุป 1", "รายงาน 2", "รายงานสรุป 2"},
       {"BUYV4000001", "10/12/2569", "1,200.00", "84.00", "1,284.00"}},
      {"N51",
       "Trbuy_sale_time",
       month,
       {"รายงาน 1", "รายงานสรุป 1", "รายงาน 2", "รายงานสรุป 2"},
       {"15/12/2569", "10:30:00", "1,250.50", "87.54", "1,338.04"}},
      {"N55",
       "Trbuy_sale_name",
       month,
       {"รายงาน 1", "รายงานสรุป 1", "รายงาน 2", "รายงานสรุป 2"},
       {"15/12/2569", "00002", "1,250.50", "87.54", "1,338.04"}},
      {"N10",
       "TBest_Sale",
       process,
       {"รายงาน"},
       {"รายงานขายสินค้า", "P1", "น้ำดื่ม", "ค่าสนามเทนนิส", "100.00", "1,337.50", "0.54", "1,338.04"}},
      {"N9",
       "TBest_Buy",
       process,
       {"รายงาน"},
       {"รายงานซื้อสินค้า", "P1", "น้ำดื่ม", "200.00", "1,284.00"}},
      {"mmbalance",
       "TRproduct_Budget",
       month,
       {"รายงาน"},
       {"วิเคราะห์สินค้า", "สโมสรกีฬาทดสอบ", "P1", "น้ำดื่ม", "1,284.00", "1,337.50", "53.50", "1,338.04",
        "54.04"}},
      {"mmsalecom", "TfSaleR", month, {"รายงาน"}, {"สมศรี มีสุข", "SALV2000001", "1,250.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TMdiChildWindow* w = Open(c.item, c.window_class);
    ASSERT_NE(w, nullptr);
    c.prepare(w);
    for (const char* button : c.buttons) {
      SCOPED_TRACE(button);
      const QString text = PrintedBy(w, U(button));
      if (text.isEmpty()) continue;
      ExpectHolds(text, c.parts);
      ExpectLacks(text, {"2026"});
      EXPECT_EQ(WordsInMargins(Printer.Printed.back().Path).join(' ').toStdString(), "");
      // A line of a detailed line list prints in one size, its amounts as its quantity.
      if (QString::fromUtf8(button).startsWith(U("รายงาน ")) && c.buttons.size() == 4) {
        const std::vector<double> heights =
            NumberHeightsOnLineOf(Printer.Printed.back().Path,
                                  U(std::string(c.item) == "N29" ? "BUYV4000001" : "SALV2000001"));
        ASSERT_GE(heights.size(), 7u);
        const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
        EXPECT_LT(*high - *low, 0.5) << "word heights " << *low << " to " << *high;
      }
      // The purchase list's document sums print in the type of its lines: the quantity 200.00
      // of the line and of its document's sum (the portrait list's) are of one height.
      if (std::string(c.item) == "N29" && std::string(button) == "รายงาน 1") {
        std::vector<double> heights;
        for (const TWord& w : Words(Printer.Printed.back().Path))
          if (w.text == "200.00") heights.push_back(w.bottom - w.top);
        ASSERT_EQ(heights.size(), 2u);
        EXPECT_LT(std::abs(heights[0] - heights[1]), 0.5) << heights[0] << " " << heights[1];
      }
    }
    CloseWindow(w);
  }
}

// The stock card of the product: the purchase in, the sales out, the balance.
TEST_F(ProgramReportsTest, TheStockCardPrintsInOutAndBalance) {
  TMdiChildWindow* card = Open("mmStockCard", "TrStock_Card");
  ASSERT_NE(card, nullptr);
  Period(card, QDate(2026, 12, 1), QDate(2026, 12, 31));
  Find<QComboBox>(card, "ComboBox1")->setCurrentText("P1");
  Press(card, U("ประมวลผล"));
  const QString text = PrintedBy(card, U("พิมพ์"));
  ExpectHolds(text, {"รายงานสินค้าและวัตถุดิบ", "สโมสรกีฬาทดสอบ", "0105512345678", "สาขาที่ 00003", "น้ำดื่ม",
                     "ขวด", "BUYV4000001", "SALV2000001", "10/12/2569", "15/12/2569",
                     "บริษัท น้ำใส จำกัด", "สมชาย ใจดี", "200.00", "100.00", "ยอดยกมา"});
  ExpectLacks(text, {"2026"});
  // The heading's lines keep clear of the column heads' box (drawn 1.6 mm above the spanning
  // heading): the kind and unit line and the branch end above it.
  const std::vector<TWord> words = Words(Printer.Printed.back().Path);
  const std::optional<TWord> heads = FirstWord(words, U("ปริมาณสินค้า"));
  ASSERT_TRUE(heads.has_value());
  for (const char* above : {"ชนิด/ขนาด", "ปริมาณนับ", "ขวด", "00003"}) {
    const std::optional<TWord> word = FirstWord(words, U(above));
    ASSERT_TRUE(word.has_value()) << above;
    EXPECT_LT(word->bottom, heads->top - 4.5) << above;
  }
  // The purchase's line: its in, out and balance end before the rules at 85.7, 109.3 and
  // 133.3 mm (points from the page's edge, past the 9.906 mm margin).
  constexpr double kPoints = 72 / 25.4;
  std::vector<TWord> amounts;
  for (const TWord& w : words)
    if (w.text == "200.00" || (w.text == "0.00" && !amounts.empty() && amounts.size() < 3))
      amounts.push_back(w);
  ASSERT_GE(amounts.size(), 3u);
  const double rules[] = {85.7, 109.3, 133.3};
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(amounts[i].right, (9.906 + rules[i]) * kPoints - 1) << amounts[i].text.toStdString();
}

// The server product report reads another server's tables: with no server settings in the data
// folder its processing says so, and its report buttons print nothing.
TEST_F(ProgramReportsTest, TheServerReportWithoutAServerSaysSoAndPrintsNothing) {
  TMdiChildWindow* w = Open("N39", "TrPro");
  ASSERT_NE(w, nullptr);
  Boxes.TakeTexts();
  Press(w, U("ประมวลผล"));
  const QStringList shown = Boxes.TakeTexts();
  ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
  EXPECT_TRUE(shown[0].contains(U("ไม่พบแฟ้มค่าการเชื่อมต่อเซิร์ฟเวอร์"))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains("server.cnf")) << shown[0].toStdString();
  for (const char* button : {"รายงาน 1", "รายงาน 2", "สรุป"}) {
    QAbstractButton* b = Button(w, U(button));
    ASSERT_NE(b, nullptr) << button;
    if (b->isEnabled()) b->click();
    Settle();
  }
  EXPECT_TRUE(Printer.Printed.empty());
}

// Any user of the data folder may put a symbolic link where the sale line export writes its
// work file first.  Whether it dangles or leads to another user's file, the export writes
// nothing through it: the clerk reads why, what the link leads to keeps its bytes, mode and
// owner (or stays missing), and no export file appears.  With the link gone it exports.
TEST_F(ProgramReportsTest, TheCsvExportWritesNothingThroughALink) {
  const std::string elsewhere = QDir(WorkingFolder()).filePath("elsewhere").toStdString();
  const std::string missing = QDir(WorkingFolder()).filePath("missing").toStdString();
  const std::string csv = (DataFolder() + "Report_Sale.csv").toStdString();
  const std::string link = csv + ".tmp";
  std::ofstream(elsewhere, std::ios::binary) << "precious";
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(::chown(elsewhere.c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(elsewhere.c_str(), &before), 0);
  TMdiChildWindow* w = Open("N33", "Trbuy_sale_lod");
  ASSERT_NE(w, nullptr);
  Press(Find(w, "RadioGroup1"), U("ภาษีมูลค่าเพิ่ม"));
  Period(w, QDate(2026, 12, 1), QDate(2026, 12, 31));
  Press(w, U("ประมวลผล"));
  for (const std::string& leads_to : {missing, elsewhere}) {
    SCOPED_TRACE(leads_to);
    ASSERT_EQ(::symlink(leads_to.c_str(), link.c_str()), 0);
    Boxes.TakeTexts();
    ASSERT_TRUE(Press(w, U("Export")));
    const QStringList shown = Boxes.TakeTexts();
    ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown[0].startsWith(U("ไม่สามารถบันทึกแฟ้ม \"") + QString::fromStdString(csv)))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(U("มีลิงก์ (symbolic link) \"") + QString::fromStdString(link)))
        << shown[0].toStdString();
    struct stat after {};
    ASSERT_EQ(::stat(elsewhere.c_str(), &after), 0);
    EXPECT_EQ(std::tuple(after.st_mode, after.st_uid, after.st_size),
              std::tuple(before.st_mode, before.st_uid, before.st_size));
    std::ifstream kept(elsewhere, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
    EXPECT_NE(::access(missing.c_str(), F_OK), 0);
    EXPECT_NE(::access(csv.c_str(), F_OK), 0);
    ASSERT_EQ(::unlink(link.c_str()), 0);
  }
  Press(w, U("Export"));
  EXPECT_EQ(Boxes.TakeTexts(), QStringList{U("Export ข้อมูล TO : Report_Sale.csv เรียบร้อยแล้ว...")});
  std::ifstream written(csv, std::ios::binary);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(written), {}).find("SALV2000001"),
            std::string::npos);
}

}  // namespace
}  // namespace sdb::app::testing
