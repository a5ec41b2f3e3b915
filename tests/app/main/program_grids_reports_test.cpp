// Labels: program
// The grids of the report windows, the statements and the account window's search, the program
// started as `main` starts it, over a sale and a purchase made in the program's own windows:
// each grid shows the rows of the period after "ประมวลผล", in Thai, Buddhist-era dates and
// two-decimal amounts, and shows them again after the next processing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <string>
#include <tuple>
#include <vector>

#include "app/documents/mobile.h"
#include "tests/app/main/program_fixture.h"
#include "tests/app/shell/shell_window_test_util.h"

// Texts as UTF-8 in a failure's message.

namespace sdb::app::testing {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
using TRows = std::vector<QStringList>;

// The rows as one text, for a failure's message.
std::string Text(const TRows& rows) {
  std::string text;
  for (const QStringList& row : rows) text += row.join(" | ").toStdString() + "\n";
  return text;
}
// True when some row of `rows` holds every one of `cells` as a whole cell.
bool HasRow(const TRows& rows, const QStringList& cells) {
  for (const QStringList& row : rows) {
    bool all = true;
    for (const QString& cell : cells) all = all && row.contains(cell);
    if (all) return true;
  }
  return false;
}

class ProgramReportGridsTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login("admin", "7192"));
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    file.Exec(
        "insert into customer (cust_no, cust_name, cust_type, cust_cre) values ('M1', :p1, 1, :p2)",
        {"สมาชิก หนึ่ง", "สด"});
    file.Exec("insert into supply (cust_no, cust_name, cust_cre) values ('S1', :p1, :p2)",
              {"ผู้ขาย หนึ่ง", "30 ว."});
    for (const auto& [code, name, counted] :
         {std::tuple{"P1", "บริการ", "0"}, std::tuple{"P2", "น้ำดื่ม", "1"}}) {
      // P1 in group "1", the group the usage reports follow.
      file.Exec(
          std::string("insert into product (pro_no, pro_name, pro_unit, pro_group, cut_stock, "
                      "pro_sprice, pro_sp2, pro_sp3, pro_sp4, pro_sp5, pro_bprice, tax_rate) "
                      "values ('") +
              code + "', :p1, :p2, '" + (code == std::string("P1") ? "1" : "G1") + "', '" +
              counted + "', 100, 100, 100, 100, 100, 60, 7)",
          {name, "ชิ้น"});
    }
    Boxes.Input(QString(), U("000001"), false);
  }

  // A document of the window of `item`, dated `date`, for `party`, with `lines` (product,
  // quantity, price), saved through the window's buttons; the window is closed afterwards.
  void Document(const char* item, const char* date, const char* party,
                const std::vector<std::tuple<const char*, const char*, const char*>>& lines) {
    auto* w = qobject_cast<Tmobile*>(Menu(item));
    ASSERT_NE(w, nullptr);
    w->SpeedButton1->click();
    Settle();
    Type(w->EditInvDate, U(date));
    Leave(w->EditInvDate);
    Type(w->Edit2, party);
    Key(w->Edit2, Qt::Key_Return);
    w->ComboSale->setCurrentIndex(0);
    if (w->ComboTerm->isVisible() && w->ComboTerm->currentText().trimmed().isEmpty())
      w->ComboTerm->setEditText(U("สด"));
    w->Button88->click();
    Settle();
    for (const auto& [product, qty, price] : lines) AddLine(w, product, qty, price);
    w->Button1->click();
    Settle();
    CloseWindow(w);
  }
  // A deposit of `amount` on the first account, confirmed, through the account window.
  void Deposit(const char* amount) {
    TMdiChildWindow* account = Menu("N37");
    ASSERT_NE(account, nullptr);
    Press(account, U("ฝาก"));
    Type(Find<QLineEdit>(account, "Edit_Amount"), amount);
    Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
    Press(account, U("บันทึก"));
    CloseWindow(account);
  }
  // Sets the period of report window `w` to December 2569 and processes it.
  void Process(QWidget* w) {
    if (auto* from = w->findChild<QDateEdit*>("Picker1")) from->setDate(QDate(2026, 12, 1));
    if (auto* to = w->findChild<QDateEdit*>("Picker2")) to->setDate(QDate(2026, 12, 31));
    Press(w, U("ประมวลผล"));
  }
};

TEST_F(ProgramReportGridsTest, ReportWindowsListTheSavedDocumentsAfterEachProcessing) {
  Document("mmoutstock", "03/12/2569", "M1", {{"P1", "2", "90"}});
  Document("mminstock", "04/12/2569", "S1", {{"P2", "10", "60"}});
  struct Case {
    const char* item;
    QStringList cells;  // a row holding all of these is shown
  };
  const Case cases[] = {
      {"N29", {"04/12/2569", "S1", U("น้ำดื่ม"), "600.00"}},
      {"N51", {"03/12/2569", "180.00"}},
      {"N55", {"03/12/2569", "180.00"}},
      {"N9", {"P2", U("น้ำดื่ม")}},
      {"N10", {"P1", U("บริการ")}},
      {"mmsalecom", {"180.00"}},
      {"N21", {"M1", "03/12/2569", "SALN1000001", U("บริการ"), "2"}},
      {"mmbalance", {"P1", U("บริการ")}},
      {"N53", {U("บริการ"), "03/12/2569", "SALN1000001", "M1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TMdiChildWindow* w = Menu(c.item);
    ASSERT_NE(w, nullptr);
    auto* grid = Find<QAbstractItemView>(w, "DBGrid1");
    Process(w);
    const TRows rows = GridRows(grid);
    EXPECT_TRUE(HasRow(rows, c.cells)) << Text(rows) << Shown();
    // Processed again: the same rows.
    Process(w);
    EXPECT_EQ(GridRows(grid), rows);
    CloseWindow(w);
  }
}

// The stock card of the counted product: the purchase in, then the sale out.
TEST_F(ProgramReportGridsTest, TheStockCardListsEachMovementOfTheProductChosen) {
  Document("mminstock", "04/12/2569", "S1", {{"P2", "10", "60"}});
  Document("mmoutstock", "05/12/2569", "M1", {{"P2", "3", "100"}});
  TMdiChildWindow* w = Menu("mmStockCard");
  ASSERT_NE(w, nullptr);
  auto* product = Find<QComboBox>(w, "ComboBox1");
  product->setCurrentText("P2");
  Process(w);
  const TRows rows = GridRows(Find<QAbstractItemView>(w, "DBGrid1"));
  EXPECT_EQ(rows, (TRows{{"BUYN3000001", "04/12/2569", U("ผู้ขาย หนึ่ง"), "P2", U("น้ำดื่ม"), "10.00",
                          "0.00", "600.00"},
                         {"SALN1000001", "05/12/2569", U("สมาชิก หนึ่ง"), "P2", U("น้ำดื่ม"), "0.00",
                          "3.00", "300.00"}}))
      << Text(rows) << Shown();
  CloseWindow(w);
}

// With value-added tax (the settings row changed, the program started again): the monthly
// sales-tax and purchase-tax reports list the tax documents.
TEST_F(ProgramReportGridsTest, TaxReportsListTheTaxDocumentsOfTheMonth) {
  {
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    file.Exec("update tovansys set have_vat = '1'");
  }
  Stop();
  Start();
  ASSERT_TRUE(Login("admin", "7192"));
  Document("mmoutstock", "03/12/2569", "M1", {{"P1", "2", "90"}});
  Document("mminstock", "04/12/2569", "S1", {{"P2", "10", "60"}});
  struct Case {
    const char* item;
    QStringList cells;
  };
  const Case cases[] = {
      {"N34", {"03/12/2569", U("สมาชิก หนึ่ง"), "180.00"}},
      {"N32", {"04/12/2569", U("ผู้ขาย หนึ่ง"), "600.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TMdiChildWindow* w = Menu(c.item);
    ASSERT_NE(w, nullptr);
    Process(w);
    const TRows rows = GridRows(Find<QAbstractItemView>(w, "DBGrid1"));
    EXPECT_TRUE(HasRow(rows, c.cells)) << Text(rows) << Shown();
    CloseWindow(w);
  }
}

// The supplier billing window: a purchase on 30 days' credit is listed in the month it falls
// due, grouped by its bill, and its status edited in the window shows in its grid.
TEST_F(ProgramReportGridsTest, SupplierBillingListsThePurchasesDueAndTheirStatus) {
  Document("mminstock", "04/12/2569", "S1", {{"P2", "10", "60"}});
  TMdiChildWindow* w = Menu("mmrbill");
  ASSERT_NE(w, nullptr);
  Find<QComboBox>(w, "ComboBox1")->setCurrentText("01");
  Find<QComboBox>(w, "ComboBox2")->setCurrentText("2570");
  Press(w, U("ประมวลผล"));
  const TRows groups = GridRows(Find<QAbstractItemView>(w, "DBGrid1"));
  const TRows documents = GridRows(Find<QAbstractItemView>(w, "DBGrid2"));
  EXPECT_TRUE(HasRow(groups, {U("ผู้ขาย หนึ่ง"), "600.00"})) << Text(groups) << Shown();
  EXPECT_TRUE(HasRow(documents, {"04/12/2569", "03/01/2570", "600.00", "0"})) << Text(documents);
  Press(w, U("แก้ไข"));
  Press(w, U("1 : ได้รับเงินแล้ว"));
  Press(w, U("บันทึก"));
  const TRows after = GridRows(Find<QAbstractItemView>(w, "DBGrid2"));
  EXPECT_TRUE(HasRow(after, {"04/12/2569", "03/01/2570", "600.00", "1"})) << Text(after) << Shown();
  CloseWindow(w);
}

// The customer billing window (a command without a visible menu item): a sale on credit is
// listed by its due date, and the bill of the row chosen below it.
TEST_F(ProgramReportGridsTest, CustomerBillingListsTheSalesDueAndTheBill) {
  {
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    file.Exec("update customer set cust_cre = :p1 where cust_no = 'M1'", {"30 ว."});
  }
  Document("mmoutstock", "03/12/2569", "M1", {{"P1", "2", "90"}});
  ASSERT_TRUE(Main().RunCommand("mmpbill"));
  Settle();
  TMdiChildWindow* w = Main().FindWindow("TP_Bill2");
  ASSERT_NE(w, nullptr);
  Activate(w);
  Find<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2026, 12, 1));
  Find<QDateEdit>(w, "DateTimePicker2")->setDate(QDate(2027, 1, 31));
  Press(Find(w, "RadioGroup3"), U("ยังไม่ดำเนินการ"));
  Press(w, U("ประมวลผล"));
  const TRows list = GridRows(Find<QAbstractItemView>(w, "DBGrid1"));
  const TRows bill = GridRows(Find<QAbstractItemView>(w, "DBGrid2"));
  EXPECT_TRUE(HasRow(list, {U("สมาชิก หนึ่ง"), "180.00"})) << Text(list) << Shown();
  EXPECT_TRUE(HasRow(bill, {"03/12/2569", "180.00"})) << Text(bill);
  // Paid: listed under its new status only.
  Press(w, U("แก้ไข"));
  Press(w, U("1 : ได้รับเงินแล้ว"));
  Press(w, U("บันทึก"));
  Press(Find(w, "RadioGroup3"), U("ยังไม่ดำเนินการ"));
  Press(w, U("ประมวลผล"));
  EXPECT_EQ(GridRows(Find<QAbstractItemView>(w, "DBGrid1")), TRows{}) << Shown();
  Press(Find(w, "RadioGroup3"), U("ได้รับเงินแล้ว"));
  Press(w, U("ประมวลผล"));
  const TRows paid = GridRows(Find<QAbstractItemView>(w, "DBGrid1"));
  EXPECT_TRUE(HasRow(paid, {U("สมาชิก หนึ่ง"), "180.00"})) << Text(paid) << Shown();
  CloseWindow(w);
}

// The statements list each account movement of the period after "ประมวลผล", a deposit made
// meanwhile included when processed again.
TEST_F(ProgramReportGridsTest, StatementsListTheAccountMovements) {
  Document("mmoutstock", "03/12/2569", "M1", {{"P1", "2", "90"}});
  Deposit("1000");
  const TRows first = {{"M1", "1", "SALN1000001", "15/12/2569", "9:00:00", "180.00", U("สินค้า")},
                       {"M1", "2", "", "15/12/2569", "9:00:00", "1,000.00", U("ฝาก")}};
  TMdiChildWindow* all = Menu("mmstatement_all");
  ASSERT_NE(all, nullptr);
  auto* all_grid = Find<QAbstractItemView>(all, "DBGrid1");
  Process(all);
  EXPECT_EQ(GridRows(all_grid), first) << Shown();
  TMdiChildWindow* one = Menu("mmstatement_acc");
  ASSERT_NE(one, nullptr);
  auto* one_grid = Find<QAbstractItemView>(one, "DBGrid1");
  QLineEdit* account = Find<QLineEdit>(one, "Edit1");
  Type(account, "M1");
  Key(account, Qt::Key_Return);
  Process(one);
  EXPECT_EQ(GridRows(one_grid), first) << Shown();

  Deposit("250");
  TRows second = first;
  second.push_back({"M1", "3", "", "15/12/2569", "9:00:00", "250.00", U("ฝาก")});
  for (TMdiChildWindow* w : {all, one}) {
    Activate(w);
    Process(w);
  }
  EXPECT_EQ(GridRows(all_grid), second);
  EXPECT_EQ(GridRows(one_grid), second);
  CloseWindow(all);
  CloseWindow(one);
}

// The purchase and sales history, by product and by party: the sale's line for the kind
// "ขาย", and the pick list of one product or party.
TEST_F(ProgramReportGridsTest, HistoryWindowsListTheLinesAndThePickList) {
  Document("mmoutstock", "03/12/2569", "M1", {{"P1", "2", "90"}});
  Document("mminstock", "04/12/2569", "S1", {{"P2", "10", "60"}});
  struct Case {
    const char* item;
    QStringList line;
    TRows picks;
  };
  const Case cases[] = {
      {"mmanalysis",
       {U("บริการ"), U("สมาชิก หนึ่ง"), "SALN1000001", "03/12/2569", "2.00", "180.00", "P1"},
       {{"P2", U("น้ำดื่ม")}, {"P1", U("บริการ")}}},
      {"mmhistory",
       {U("สมาชิก หนึ่ง"), U("บริการ"), "SALN1000001", "03/12/2569", "2.00", "180.00"},
       {{"M1", U("สมาชิก หนึ่ง")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TMdiChildWindow* w = Menu(c.item);
    ASSERT_NE(w, nullptr);
    Press(Find(w, "group1"), U("ขาย"));
    Process(w);
    EXPECT_EQ(GridRows(Find<QAbstractItemView>(w, "DBGrid4")), TRows{c.line}) << Shown();
    Press(Find(w, "RadioGroup2"), U("เฉพาะราย"));
    Press(w, U("ค้นหา"));
    EXPECT_EQ(GridRows(Find<QAbstractItemView>(w, "DBGrid1")), c.picks);
    CloseWindow(w);
  }
}

// The members whose membership ends in the period (a command without a visible menu item).
TEST_F(ProgramReportGridsTest, ExpiringMembersListsTheMembershipsEndingInThePeriod) {
  {
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    file.Exec(
        "update customer set cust_begin = '01/01/2569', cust_end = '20/12/2569' where cust_no = "
        "'M1'");
    file.Exec(
        "insert into customer (cust_no, cust_name, cust_type, cust_cre, cust_begin, cust_end) "
        "values ('M2', :p1, 1, :p2, '01/01/2569', '20/01/2570')",
        {"กมล สอง", "สด"});
  }
  ASSERT_TRUE(Main().RunCommand("N43"));
  Settle();
  TMdiChildWindow* w = Main().FindWindow("TRep_Expire");
  ASSERT_NE(w, nullptr);
  Activate(w);
  Process(w);
  const TRows rows = GridRows(Find<QAbstractItemView>(w, "DBGrid1"));
  EXPECT_TRUE(HasRow(rows, {"M1", U("สมาชิก หนึ่ง"), "20/12/2569"})) << Text(rows) << Shown();
  EXPECT_FALSE(HasRow(rows, {"M2"})) << Text(rows);
  CloseWindow(w);
}

}  // namespace
}  // namespace sdb::app::testing
