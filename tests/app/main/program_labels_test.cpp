// Labels: program
// Every barcode the program prints scans: each sheet button of the label tool, each kind of
// member card.  The PDFs come from the windows' own buttons on a data folder made by the
// program's first start, and zbarimg reads them on the whole page at 300 dpi.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>
#include <string>

#include "tests/app/main/program_fixture.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app::testing {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

class ProgramLabelsTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login("admin", "7192"));
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    file.Exec("update tovansys set OF_NAME = :p1, OF_ADD1 = :p2",
              {"สโมสรกีฬาทดสอบ", "99 ถนนพระราม 4"});
    for (const auto& [code, name] :
         {std::pair{"8851234567898", "น้ำดื่ม"}, std::pair{"P002", "ค่าสนามเทนนิส"}})
      file.Exec(
          std::string("insert into product (PRO_NO, PRO_NAME, PRO_UNIT, CUT_STOCK, PRO_SPRICE) "
                      "values ('") +
              code + "', :p1, :p2, '0', 12.5)",
          {name, "ชิ้น"});
    file.Exec(
        "insert into customer (CUST_NO, CUST_NAME, CUST_TYPE, CUST_BEGIN, CUST_END, CUST_CRE) "
        "values ('M001', :p1, 1, '01/01/2569', '31/12/2569', :p2)",
        {"สมชาย ใจดี", "สด"});
  }

  // The distinct texts zbarimg read on the first page of `pdf`, and how many symbols.
  std::pair<QStringList, int> Scanned(const QString& pdf) {
    QStringList read = Barcodes(pdf);
    const int symbols = static_cast<int>(read.size());
    read.removeDuplicates();
    return {read, symbols};
  }
  // What zbarimg reads left or right of 100 mm on the first page of `pdf` at 300 dpi: a card
  // carries its code twice, and zbarimg names a symbol read twice on one picture once.
  QStringList HalfBarcodes(const QString& pdf, bool right) {
    const QString prefix = QDir(dir_.path()).filePath(right ? "right" : "left");
    Tool("pdftoppm",
         {"-r", "300", "-png", "-f", "1", "-l", "1", "-x", right ? "1181" : "0", "-y", "0", "-W",
          right ? "1299" : "1181", "-H", "3508", "-singlefile", pdf, prefix});
    return Tool("zbarimg", {"-q", prefix + ".png"}).split('\n', Qt::SkipEmptyParts);
  }
};

TEST_F(ProgramLabelsTest, EverySheetButtonPrintsLabelsThatScan) {
  TMdiChildWindow* labels = Menu("mmprint_barcode");
  ASSERT_NE(labels, nullptr);
  auto* pages = Find<QTabWidget>(labels, "PageControl1");
  struct Case {
    const char* sheet;  // the tab of the sheet's size
    const char* button;
    const char* search;  // the product, found by its name
    const char* scanned;
  };
  const Case cases[] = {
      {"TabSheet5", "พิมพ์ A4 EAN13", "น้ำ", "EAN-13:8851234567898"},
      {"TabSheet5", "พิมพ์ A4 Code128", "ค่า", "CODE-128:P002"},
      {"TabSheet1", "พิมพ์ A9 EAN13", "น้ำ", "EAN-13:8851234567898"},
      {"TabSheet1", "พิมพ์ A9 Code128", "ค่า", "CODE-128:P002"},
      {"TabSheet2", "พิมพ์ A10 EAN13", "น้ำ", "EAN-13:8851234567898"},
      {"TabSheet2", "พิมพ์ A10 Code128", "ค่า", "CODE-128:P002"},
  };
  Press(Find(labels, "RadioGroup6"), U("ชื่อ"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    pages->setCurrentWidget(Find(labels, "Tab_Data"));
    Settle();
    QLineEdit* search = Find<QLineEdit>(labels, "Edit5");
    Type(search, U(c.search));
    Key(search, Qt::Key_Return);
    pages->setCurrentWidget(Find(labels, c.sheet));
    Settle();
    const size_t first = Printer.Printed.size();
    Press(labels, U(c.button));
    ASSERT_EQ(Printer.Printed.size(), first + 1) << Boxes.TakeTexts().join(" | ").toStdString();
    const auto [read, symbols] = Scanned(Printer.Printed.back().Path);
    EXPECT_EQ(read, QStringList{c.scanned});
    EXPECT_GE(symbols, 1);
  }
  CloseWindow(labels);
}

// Each kind of card the settings choose, started again as after the settings window.
TEST_F(ProgramLabelsTest, EveryKindOfMemberCardScans) {
  // The card's two sides lie left and right of 100 mm; the third kind carries the code on
  // both sides.
  for (const auto& [card_type, on_back] :
       {std::pair{"0", false}, std::pair{"1", false}, std::pair{"2", true}}) {
    SCOPED_TRACE(card_type);
    {
      TFileAccess file((DataFolder() + "data.sdb").toStdString());
      file.Exec(std::string("update tovansys set CARD_TYPE = '") + card_type + "'");
    }
    Stop();
    Start();
    ASSERT_TRUE(Login("admin", "7192"));
    TMdiChildWindow* members = Menu("N48");
    ASSERT_NE(members, nullptr);
    const size_t first = Printer.Printed.size();
    Press(members, U("บัตร"));
    ASSERT_EQ(Printer.Printed.size(), first + 1) << Boxes.TakeTexts().join(" | ").toStdString();
    const QString pdf = Printer.Printed.back().Path;
    // Code 39 with its check character.
    EXPECT_EQ(Barcodes(pdf), QStringList{"CODE-39:M001N"});
    const QStringList front = HalfBarcodes(pdf, false), back = HalfBarcodes(pdf, true);
    EXPECT_EQ(front.size() + back.size(), on_back ? 2 : 1);
    for (const QString& read : front + back) EXPECT_EQ(read, "CODE-39:M001N");
    const QString text = PdfText(pdf);
    for (const char* part : {"สโมสรกีฬาทดสอบ", "M001", "สมชาย ใจดี"})
      EXPECT_TRUE(text.contains(U(part))) << part << "\n" << text.toStdString();
    CloseWindow(members);
  }
}

}  // namespace
}  // namespace sdb::app::testing
