// Labels: program
// The printed lists of the registers and the members' reports, through the menu and each
// window's own buttons, on a club's data folder made by the program's first start: members,
// expiring members, use of services, statements, the product list and reorder report, the staff
// list, the envelopes and the purchase/sale history.  Each PDF is read back and holds the Thai
// captions, names, amounts and Buddhist-era dates it drew.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <string>
#include <tuple>
#include <vector>

#include "tests/app/main/program_fixture.h"
#include "tests/app/main/program_pdf_words.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app::testing {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

class ProgramListsTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login("admin", "7192"));
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    file.Exec("update tovansys set OF_NAME = :p1, OF_TAXID = '0105512345678', OF_ADD1 = :p2",
              {"สโมสรกีฬาทดสอบ", "99 ถนนพระราม 4"});
    file.Exec(
        "insert into customer (CUST_NO, CUST_NAME, CUST_TYPE, CUST_BEGIN, CUST_END, CUST_ADD1, "
        "CUST_ADD2, CUST_ZIP, CUST_TEL, CUST_CRE) values ('M001', :p1, 1, '01/01/2569', "
        "'20/12/2569', :p2, :p3, '10110', '02-123-4567', :p4)",
        {"สมชาย ใจดี", "12 ซอยสุขุมวิท 1", "แขวงคลองเตย เขตคลองเตย", "สด"});
    file.Exec(
        "insert into customer (CUST_NO, CUST_NAME, CUST_TYPE, CUST_BEGIN, CUST_END, CUST_CRE) "
        "values ('M002', :p1, 1, '01/06/2569', '31/05/2570', :p2)",
        {"น้ำผึ้ง รุ่งเรือง", "สด"});
    file.Exec(
        "insert into supply (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ADD2, CUST_ZIP, CUST_CRE) "
        "values ('S01', :p1, :p2, :p3, '10500', :p4)",
        {"บริษัท น้ำใส จำกัด", "55 ถนนสีลม", "แขวงสุริยวงศ์ เขตบางรัก", "30 ว."});
    file.Exec(
        "insert into sale (SALE_NO, SALE_NAME, SALE_COM, SALE_ADD1, SALE_TEL) values "
        "('00002', :p1, 5, :p2, '081-234-5678')",
        {"สมศรี มีสุข", "7 ถนนเพชรบุรี"});
    file.Exec(
        "insert into product (PRO_NO, PRO_NAME, PRO_UNIT, PRO_GROUP, CUT_STOCK, PRO_BPRICE, "
        "PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_RORDER, PRO_TOTAL, TAX_RATE) "
        "values ('P1', :p1, :p2, '1', '1', 6, 12.5, 12.5, 12.5, 12.5, 12.5, 500, 99, 7)",
        {"น้ำดื่ม", "ขวด"});
    file.Exec(
        "insert into product (PRO_NO, PRO_NAME, PRO_UNIT, PRO_GROUP, CUT_STOCK, PRO_BPRICE, "
        "PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_RORDER, PRO_TOTAL, TAX_RATE) "
        "values ('P2', :p1, :p2, '1', '0', 0, 1500, 1500, 1500, 1500, 1500, 0, 0, 7)",
        {"ค่าสนามเทนนิส", "ชั่วโมง"});
    // A sale of the tennis court to the member, and a purchase of water.
    file.Exec(
        "insert into invoice (INV_NO, INV_TYPE, INV_DATE, INV_TIME, CUST_NO, CUST_NAME, SALE_NO, "
        "SALE_NAME, TAX_RATE, TOTAL, DISCOUNT, TAX, SUM_TOTAL) values ('SALN1000001', '1', "
        "'15/12/2569', '10:30:00', 'M001', :p1, '00002', :p2, 0, 1500, 0, 0, 1500)",
        {"สมชาย ใจดี", "สมศรี มีสุข"});
    file.Exec(
        "insert into invoice1 (INV_NO, CUST_NO, PRO_NO, PRO_NAME, PRO_GROUP, PRO_QTY, PRO_UNIT, "
        "UNIT_PRICE, DISCOUNT, PRICE, TOTAL, CUT_STOCK, STK_POST) values ('SALN1000001', "
        "'M001', 'P2', :p1, '1', 1, :p2, 1500, 0, 1500, 1500, '0', 1)",
        {"ค่าสนามเทนนิส", "ชั่วโมง"});
    file.Exec(
        "insert into order0 (INV_NO, INV_TYPE, INV_DATE, INV_TIME, CUST_NO, CUST_NAME, SALE_NO, "
        "TAX_RATE, TOTAL, DISCOUNT, TAX, SUM_TOTAL) values ('BUYN3000001', '3', "
        "'10/12/2569', '09:00:00', 'S01', :p1, '00002', 0, 1200, 0, 0, 1200)",
        {"บริษัท น้ำใส จำกัด"});
    file.Exec(
        "insert into order1 (INV_NO, CUST_NO, PRO_NO, PRO_NAME, PRO_GROUP, PRO_QTY, PRO_UNIT, "
        "UNIT_PRICE, DISCOUNT, PRICE, TOTAL, CUT_STOCK, STK_POST) values ('BUYN3000001', "
        "'S01', 'P1', :p1, '1', 200, :p2, 6, 0, 1200, 1200, '1', 2)",
        {"น้ำดื่ม", "ขวด"});
  }


  // Presses `caption` on `root` and answers the text of the one PDF it printed (empty, and a
  // failure, when it printed none or more than one).
  QString PrintedBy(QWidget* root, const QString& caption) {
    const size_t first = Printer.Printed.size();
    if (!Press(root, caption)) return {};
    return OnePrinted(first, caption);
  }
  QString OnePrinted(size_t first, const QString& what) {
    if (Printer.Printed.size() != first + 1) {
      ADD_FAILURE() << "\"" << what.toStdString() << "\" printed " << Printer.Printed.size() - first
                    << " page sets; boxes: " << Boxes.TakeTexts().join(" | ").toStdString();
      return {};
    }
    // Nothing printed where a printer may not reach.
    EXPECT_EQ(WordsInMargins(Printer.Printed.back().Path).join(' ').toStdString(), "")
        << what.toStdString();
    return PdfText(Printer.Printed.back().Path);
  }


  // A deposit of `amount` to the account the window shows first, its slip printed.
  void Deposit(const char* item, const char* amount) {
    TMdiChildWindow* account = Menu(item);
    ASSERT_NE(account, nullptr);
    Press(account, U(std::string(item) == "N37" ? "ฝาก" : "ถอน"));
    Type(Find<QLineEdit>(account, "Edit_Amount"), amount);
    Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
    Press(account, U("บันทึก"));
    CloseWindow(account);
  }
};

TEST_F(ProgramListsTest, TheMembersReportsPrintTheMembersTheyList) {
  // The register of members, by code.
  TMdiChildWindow* members = Open("N24", "TRep_Member");
  ASSERT_NE(members, nullptr);
  ExpectHolds(PrintedBy(members, U("รายงาน")),
              {"M001", "สมชาย ใจดี", "M002", "น้ำผึ้ง รุ่งเรือง", "01/01/2569", "20/12/2569"});
  CloseWindow(members);

  // The members whose membership ends by the end of the month: the first one only.
  TMdiChildWindow* expiring = Open("N43", "TRep_Expire");
  ASSERT_NE(expiring, nullptr);
  Find<QDateEdit>(expiring, "Picker2")->setDate(QDate(2026, 12, 31));
  Press(expiring, U("ประมวลผล"));
  const QString text = PrintedBy(expiring, U("พิมพ์"));
  ExpectHolds(text, {"สมาชิกที่จะหมดอายุ", "M001", "สมชาย ใจดี", "20/12/2569", "31/12/2569"});
  ExpectLacks(text, {"M002", "2026"});
  CloseWindow(expiring);

  // A member's use of the services, and a service's users.
  for (const auto& [item, window_class, choice] :
       {std::tuple{"N21", "TRep_Use", "สมชาย ใจดี"},
        std::tuple{"N53", "TRep_Accessory", "ค่าสนามเทนนิส"}}) {
    SCOPED_TRACE(item);
    TMdiChildWindow* use = Open(item, window_class);
    ASSERT_NE(use, nullptr);
    auto* box = Find<QComboBox>(use, "ComboBox1");
    ASSERT_NE(box, nullptr);
    const int index = box->findText(U(choice));
    ASSERT_GE(index, 0) << choice;
    box->setCurrentIndex(index);
    emit box->activated(index);
    Settle();
    Find<QDateEdit>(use, "Picker1")->setDate(QDate(2026, 12, 1));
    Find<QDateEdit>(use, "Picker2")->setDate(QDate(2026, 12, 31));
    Press(use, U("ประมวลผล"));
    const QString used = PrintedBy(use, U("รายงาน"));
    ExpectHolds(used, {"M001", "ค่าสนามเทนนิส", "SALN1000001", "15/12/2569", "ชั่วโมง"});
    ExpectLacks(used, {"2026"});
    CloseWindow(use);
  }
}

TEST_F(ProgramListsTest, TheStatementsPrintEachMovementAndTheBalance) {
  Deposit("N37", "1000");
  Deposit("mmwithdraw", "250.5");
  Boxes.TakeTexts();
  struct Case {
    const char* item;
    const char* window_class;
    bool one_account;
  };
  for (const Case& c : {Case{"mmstatement_all", "Trep_statement_all", false},
                        Case{"mmstatement_acc", "Trep_statement_acc", true}}) {
    SCOPED_TRACE(c.item);
    TMdiChildWindow* w = Open(c.item, c.window_class);
    ASSERT_NE(w, nullptr);
    if (c.one_account) {
      QLineEdit* account = Find<QLineEdit>(w, "Edit1");
      Type(account, "M001");
      Key(account, Qt::Key_Return);
    }
    Press(Find(w, "RadioGroup1"), U("ทั้งหมด"));
    Press(Find(w, "RadioGroup2"), U("ทั้งหมด"));
    Press(w, U("ประมวลผล"));
    for (const char* button : {"รายงาน 1", "รายงาน 2"}) {
      SCOPED_TRACE(button);
      const QString text = PrintedBy(w, U(button));
      ExpectHolds(text, {"รายการเดินบัญชี ( STATEMENT )", "รายการทั้งหมด", "M001", "จำนวนเงินคงเหลือ",
                         "1,000.00", "ฝาก", "250.50", "ถอน", "15/12/2569"});
      // The all-accounts report 1 heads the sale's number with the whole caption.
      if (!c.one_account && std::string(button) == "รายงาน 1")
        ExpectHolds(text, {"เลขใบสำคัญจำหน่าย"});
      ExpectLacks(text, {"2026"});
      if (c.one_account) ExpectHolds(text, {"สมชาย ใจดี", "749.50"});
    }
    CloseWindow(w);
  }
}

TEST_F(ProgramListsTest, TheProductListAndTheReorderReport) {
  TMdiChildWindow* list = Open("N52", "Tfind_product_code");
  ASSERT_NE(list, nullptr);
  // "พิมพ์" waits for a search: here "6. ทั้งหมด".
  auto* search_by = Find<QComboBox>(list, "RadioGroup_SearchBy");
  ASSERT_NE(search_by, nullptr);
  search_by->setCurrentIndex(5);
  emit search_by->activated(5);
  Settle();
  const QString listed = PrintedBy(list, U("พิมพ์"));
  // Stock on hand: 99 counted and 200 bought; the court sold once.
  ExpectHolds(listed, {"ทะเบียนสินค้า", "P1", "น้ำดื่ม", "ขวด", "299", "P2", "ค่าสนามเทนนิส", "ชั่วโมง", "-1",
                       "298.00", "15/12/2569"});
  CloseWindow(list);

  // Water is below its reorder point (299 of 500), the court (-1 of 0) too.
  TMdiChildWindow* reorder = Open("N41", "TPoint");
  ASSERT_NE(reorder, nullptr);
  const QString text = PrintedBy(reorder, U("รายงาน"));
  ExpectHolds(text, {"รายงานสินค้าถึงจุดสั่งซื้อ", "P1", "น้ำดื่ม", "500", "299", "ค่าสนามเทนนิส"});
  CloseWindow(reorder);
}

TEST_F(ProgramListsTest, TheStaffListAndTheEnvelopes) {
  const size_t first = Printer.Printed.size();
  Main().MenuAction("N20")->trigger();
  Settle();
  ExpectHolds(OnePrinted(first, "N20"), {"00002", "สมศรี มีสุข", "081-234-5678"});

  struct Case {
    const char* item;
    bool last;  // the register's last row, the first being the data-file creator's own
    std::vector<const char*> parts;
  };
  const Case cases[] = {
      {"N48", false, {"สมชาย ใจดี", "12 ซอยสุขุมวิท 1", "แขวงคลองเตย เขตคลองเตย", "10110"}},
      {"N27", false, {"บริษัท น้ำใส จำกัด", "55 ถนนสีลม", "แขวงสุริยวงศ์ เขตบางรัก", "10500"}},
      {"N28", true, {"สมศรี มีสุข", "7 ถนนเพชรบุรี"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TMdiChildWindow* w = Menu(c.item);
    ASSERT_NE(w, nullptr);
    if (c.last) Press(Find(w, "DBNavigator1"), ">|");
    const QString text = PrintedBy(w, U("ซอง จม."));
    ExpectHolds(text, c.parts);
    // The sender: the business.
    ExpectHolds(text, {"สโมสรกีฬาทดสอบ", "99 ถนนพระราม 4"});
    CloseWindow(w);
  }
}

TEST_F(ProgramListsTest, TheHistoryOfAProductAndOfAParty) {
  struct Case {
    const char* item;
    const char* window_class;
    const char* name;  // the beginning of the product's or the supplier's name
    std::vector<const char*> parts;
  };
  const Case cases[] = {
      {"mmanalysis",
       "Trep_history_pro",
       "น้ำ",
       {"ประวัติการซื้อ ระหว่างวันที่ 01/12/2569 ถึงวันที่ 31/12/2569", "P1", "น้ำดื่ม", "BUYN3000001",
        "10/12/2569", "200.00", "1,200.00"}},
      {"mmhistory",
       "Trep_history_na",
       "บริษัท",
       {"ประวัติการซื้อ ระหว่างวันที่ 01/12/2569 ถึงวันที่ 31/12/2569", "ชื่อผู้ขาย", "บริษัท น้ำใส จำกัด", "น้ำดื่ม",
        "BUYN3000001", "10/12/2569", "200.00", "1,200.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TMdiChildWindow* w = Open(c.item, c.window_class);
    ASSERT_NE(w, nullptr);
    Find<QDateEdit>(w, "Picker1")->setDate(QDate(2026, 12, 1));
    Find<QDateEdit>(w, "Picker2")->setDate(QDate(2026, 12, 31));
    QLineEdit* name = Find<QLineEdit>(w, "Edit1");
    Type(name, U(c.name));
    Key(name, Qt::Key_Return);
    Press(w, U("ประมวลผล"));
    const QString text = PrintedBy(w, U("รายงาน"));
    ExpectHolds(text, c.parts);
    ExpectLacks(text, {"2026"});
    CloseWindow(w);
  }
}

}  // namespace
}  // namespace sdb::app::testing
