// Labels: program
// The grids of the sales and purchase windows beyond their lines, the program started as `main`
// starts it: the party search, the line editor's product list, the earlier prices and the
// document search, each showing the rows the user saved, in Thai and in Buddhist-era dates.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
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

class ProgramDocumentGridsTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login("admin", "7192"));
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    for (const auto& [code, name] : {std::pair{"M1", "สมาชิก หนึ่ง"}, std::pair{"M2", "กมล สอง"}})
      file.Exec(
          std::string("insert into customer (cust_no, cust_name, cust_type, cust_cre) values ('") +
              code + "', :p1, 1, :p2)",
          {name, "สด"});
    for (const auto& [code, name] : {std::pair{"S1", "ผู้ขาย หนึ่ง"}, std::pair{"S2", "ขายส่ง สอง"}})
      file.Exec(std::string("insert into supply (cust_no, cust_name, cust_cre) values ('") + code +
                    "', :p1, :p2)",
                {name, "30 ว."});
    for (const auto& [code, name, group] :
         {std::tuple{"P1", "บริการ", "G2"}, std::tuple{"P2", "น้ำดื่ม", "G1"}})
      file.Exec(
          std::string("insert into product (pro_no, pro_name, pro_unit, pro_group, cut_stock, "
                      "pro_sprice, pro_sp2, pro_sp3, pro_sp4, pro_sp5, pro_bprice, tax_rate) "
                      "values ('") +
              code + "', :p1, :p2, '" + group + "', '0', 100, 100, 100, 100, 100, 60, 7)",
          {name, "ครั้ง"});
    // The first number of each kind of document, asked once.
    Boxes.Input(QString(), U("000001"), false);
  }

  // A new document: "เพิ่ม", the date, the party code (empty: picked on the party search page
  // by `pick`, whose list is checked against `parties`), the first staff member, saved.
  void NewDocument(Tmobile* w, const QString& date, const QString& party, const QString& pick = {},
                   const TRows& parties = {}) {
    w->SpeedButton1->click();
    Settle();
    Type(w->EditInvDate, date);
    Leave(w->EditInvDate);
    Type(w->Edit2, party);
    Key(w->Edit2, Qt::Key_Return);
    if (party.isEmpty()) {
      EXPECT_TRUE(w->PartyPage->Grid()->isVisible());
      EXPECT_EQ(GridRows(w->PartyPage->Grid()), parties);
      Type(w->PartyPage->Entry(), pick);
      Key(w->PartyPage->Entry(), Qt::Key_Return);
      Press(w, U("ใช้ข้อมูลนี้"));
    }
    w->ComboSale->setCurrentIndex(0);
    if (w->ComboTerm->isVisible() && w->ComboTerm->currentText().trimmed().isEmpty())
      w->ComboTerm->setEditText(U("สด"));
    w->Button88->click();
    Settle();
  }
};

// Each window lists the parties of its own side, ordered by name.
TEST_F(ProgramDocumentGridsTest, SalesAndPurchaseWindowsListPartiesProductsPricesAndDocuments) {
  struct Case {
    const char* item;
    const char* party;  // the first document's, typed
    const char* pick;   // the second document's, picked by name
    TRows parties;
    bool hidden = false;  // a command without a visible menu item
  };
  const Case cases[] = {
      {"mmoutstock", "M1", "กม", {{"M2", U("กมล สอง")}, {"M1", U("สมาชิก หนึ่ง")}}},
      {"mminstock", "S1", "ขาย", {{"S2", U("ขายส่ง สอง")}, {"S1", U("ผู้ขาย หนึ่ง")}}},
      {"mmorder", "S1", "ขาย", {{"S2", U("ขายส่ง สอง")}, {"S1", U("ผู้ขาย หนึ่ง")}}},
      {"mmquotation", "M1", "กม", {{"M2", U("กมล สอง")}, {"M1", U("สมาชิก หนึ่ง")}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    auto* w = qobject_cast<Tmobile*>(c.hidden ? Command(c.item) : Menu(c.item));
    ASSERT_NE(w, nullptr);
    NewDocument(w, U("03/12/2569"), c.party);
    const QString first = w->EditInvNo->text().remove('-');
    // The product list of the line editor: every product, by code.
    w->BitBtn1->click();
    Settle();
    EXPECT_EQ(GridRows(w->DBGrid3), (TRows{{"P1", U("บริการ"), "G2"}, {"P2", U("น้ำดื่ม"), "G1"}}));
    // By name when that kind is chosen.
    w->ProductKinds[1]->click();
    Settle();
    EXPECT_EQ(GridRows(w->DBGrid3), (TRows{{"P2", U("น้ำดื่ม"), "G1"}, {"P1", U("บริการ"), "G2"}}));
    w->ProductKinds[0]->click();
    AddLine(w, "P1", "2", "90");
    AddLine(w, "P1", "1", "80");
    // The earlier prices of the product for this party: both, as the line grid shows a price.
    Type(w->MaskEdit1, "P1");
    Key(w->MaskEdit1, Qt::Key_Return);
    Press(w, U("ราคาเดิม"));
    TRows earlier = GridRows(w->EarlierGrid);
    std::sort(earlier.begin(), earlier.end());
    EXPECT_EQ(earlier, (TRows{{"80"}, {"90"}})) << Shown();
    Press(w, U("ยกเลิก"));
    w->Button1->click();  // จบ/ยกเลิก
    Settle();
    EXPECT_EQ(GridRows(w->LineGrid).size(), 2u);

    // The second document's party picked on the party search page.
    NewDocument(w, U("04/12/2569"), QString(), U(c.pick), c.parties);
    EXPECT_EQ(w->EditCustName->text(), c.parties[0][1]) << Shown();
    const QString second = w->EditInvNo->text().remove('-');
    EXPECT_NE(first, second);

    // A third one, empty, deleted: gone from the search.
    NewDocument(w, U("05/12/2569"), c.party);
    Boxes.Answer(U("ยืนยันการลบหรือไม่"), TMsgAnswer::kYes);
    Boxes.Answer(U("ยืนยันการลบใบสำคัญ"), TMsgAnswer::kYes);
    w->SpeedButton3->click();
    Settle();

    // The document search lists both, the date as typed, in the three orders.
    w->SpeedButton5->click();
    Settle();
    const TRows by_number = {{first, "03/12/2569", c.parties[1][1]},
                             {second, "04/12/2569", c.parties[0][1]}};
    EXPECT_EQ(GridRows(w->SearchPage->Grid()), by_number) << Shown();
    w->SearchPage->KindButton(2)->click();
    Settle();
    EXPECT_EQ(GridRows(w->SearchPage->Grid()), (TRows{by_number[1], by_number[0]}));
    // Back on the first document: its lines are listed again.
    w->SearchPage->KindButton(0)->click();
    Type(w->SearchPage->Entry(), first);
    Key(w->SearchPage->Entry(), Qt::Key_Return);
    Press(w, U("กลับรายการหลัก"));
    EXPECT_EQ(w->EditInvNo->text().remove('-'), first);
    EXPECT_EQ(GridRows(w->LineGrid).size(), 2u);
    CloseWindow(w);
  }
}

// A member added in the member register while the sales window stays open is in the sales
// window's party list the next time it is shown, and can be picked there; a product added
// meanwhile is in the line editor's list after its "Refresh".
TEST_F(ProgramDocumentGridsTest, ThePartyAndProductListsShowRowsAddedWhileTheWindowIsOpen) {
  auto* w = qobject_cast<Tmobile*>(Menu("mmoutstock"));
  ASSERT_NE(w, nullptr);
  NewDocument(w, U("03/12/2569"), "M1");
  TMdiChildWindow* members = Menu("N48");
  ASSERT_NE(members, nullptr);
  Press(members, U("เพิ่ม"));
  Fill(Find(members, "Edit_CustNo"), "M3");
  Fill(Find(members, "Edit_CustName"), U("ขวัญใจ สาม"));
  Press(members, U("บันทึก"));
  CloseWindow(members);
  Activate(w);
  NewDocument(w, U("04/12/2569"), QString(), U("ขวัญ"),
              {{"M2", U("กมล สอง")}, {"M3", U("ขวัญใจ สาม")}, {"M1", U("สมาชิก หนึ่ง")}});
  EXPECT_EQ(w->EditCustName->text(), U("ขวัญใจ สาม")) << Shown();
  // A product saved in its register meanwhile: in the line editor's list after its "Refresh".
  w->BitBtn1->click();
  Settle();
  TMdiChildWindow* products = Menu("SQL1");
  ASSERT_NE(products, nullptr);
  Press(products, U("เพิ่ม"));
  Fill(Find(products, "DBEdit6"), "P3");
  Fill(Find(products, "DBEdit7"), U("ค่าห้องพัก"));
  Fill(Find(products, "DBEdit_Unit"), U("คืน"));
  Fill(Find(products, "DBEdit_Group"), "G3");
  Press(products, U("บันทึก"));
  CloseWindow(products);
  Activate(w);
  Press(w->LineEditor, "Refresh");
  EXPECT_EQ(GridRows(w->DBGrid3),
            (TRows{{"P1", U("บริการ"), "G2"}, {"P2", U("น้ำดื่ม"), "G1"}, {"P3", U("ค่าห้องพัก"), "G3"}}))
      << Shown();
  CloseWindow(w);
}

// The credit-note window (a command without a visible menu item): its member search lists a
// member added while it is open, the pick list shows the sale's lines, the note's line grid
// the credited line, the document search the note beside the sale.
TEST_F(ProgramDocumentGridsTest, CreditNoteGridsShowMembersPicksLinesAndDocuments) {
  {
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    file.Exec("update tovansys set have_vat = '1'");
  }
  Stop();
  Start();
  ASSERT_TRUE(Login("admin", "7192"));
  auto* sale = qobject_cast<Tmobile*>(Menu("mmoutstock"));
  ASSERT_NE(sale, nullptr);
  NewDocument(sale, U("03/12/2569"), "M1");
  AddLine(sale, "P1", "5", "100");
  sale->Button1->click();
  Settle();
  const QString sale_no = sale->EditInvNo->text().remove('-');
  CloseWindow(sale);

  ASSERT_TRUE(Main().RunCommand("mmcredit_note"));
  Settle();
  TMdiChildWindow* w = Main().FindWindow("Tcreditnote1");
  ASSERT_NE(w, nullptr);
  Activate(w);
  TMdiChildWindow* members = Menu("N48");
  ASSERT_NE(members, nullptr);
  Press(members, U("เพิ่ม"));
  Fill(Find(members, "Edit_CustNo"), "M3");
  Fill(Find(members, "Edit_CustName"), U("ขวัญใจ สาม"));
  Press(members, U("บันทึก"));
  CloseWindow(members);
  Activate(w);

  // A new note, its member picked on the member search page.
  Find<QPushButton>(w, "SpeedButton1")->click();
  Settle();
  auto* code = Find<QLineEdit>(w, "Edit2");
  Type(code, "");
  Key(code, Qt::Key_Return);
  EXPECT_EQ(GridRows(Find<QAbstractItemView>(w, "DBGrid_Member")),
            (TRows{{"M2", U("กมล สอง")}, {"M3", U("ขวัญใจ สาม")}, {"M1", U("สมาชิก หนึ่ง")}}));
  auto* search = Find<QLineEdit>(w, "Edit_MemberSearch");
  Type(search, U("สมา"));
  Key(search, Qt::Key_Return);
  Press(w, U("ใช้ข้อมูลนี้"));
  EXPECT_EQ(Find<QLineEdit>(w, "Edit3")->text(), U("สมาชิก หนึ่ง")) << Shown();
  Find<QComboBox>(w, "ComboBox1")->setEditText(U("สด"));
  Find<QComboBox>(w, "ComboBox3")->setCurrentIndex(0);
  Find<QPushButton>(w, "SpeedButton8")->click();
  Settle();
  const QString note_no = Find<QLineEdit>(w, "DBEdit2")->text().remove('-');
  ASSERT_FALSE(note_no.isEmpty()) << Shown();

  // A line: the sale's lines in the pick list, three of five credited.
  Find<QPushButton>(w, "BitBtn1")->click();
  Settle();
  Type(Find<QLineEdit>(w, "MaskEdit2"), sale_no);
  Find<QPushButton>(w, "Button10")->click();
  Settle();
  auto* picks = Find<QAbstractItemView>(w, "DBGrid3");
  EXPECT_EQ(GridRows(picks), (TRows{{sale_no, "P1", U("บริการ"), "5"}})) << Shown();
  picks->setCurrentIndex(picks->model()->index(0, 0));
  emit picks->clicked(picks->model()->index(0, 0));
  Settle();
  Type(Find<QLineEdit>(w, "Edit15"), "3");
  Find<QPushButton>(w, "Button2")->click();
  Settle();
  const TRows lines = GridRows(Find<QAbstractItemView>(w, "DBGrid2"));
  ASSERT_EQ(lines.size(), 1u) << Shown();
  EXPECT_EQ(lines[0].mid(0, 3), (QStringList{sale_no, "P1", U("บริการ")}));
  EXPECT_EQ(lines[0][5], "-3.00");
  EXPECT_EQ(lines[0][9], "-300.00");

  // The document search: the window's own documents, the note and not the sale it credits.
  Find<QPushButton>(w, "SpeedButton5")->click();
  Settle();
  EXPECT_EQ(GridRows(Find<QAbstractItemView>(w, "DBGrid4")),
            (TRows{{note_no, "15/12/2569", U("สมาชิก หนึ่ง")}}));
  Press(w, U("กลับรายการหลัก"));
  // Reopened: the note shown again with its line.
  CloseWindow(w);
  ASSERT_TRUE(Main().RunCommand("mmcredit_note"));
  Settle();
  w = Main().FindWindow("Tcreditnote1");
  ASSERT_NE(w, nullptr);
  Activate(w);
  EXPECT_EQ(Find<QLineEdit>(w, "DBEdit2")->text().remove('-'), note_no);
  EXPECT_EQ(GridRows(Find<QAbstractItemView>(w, "DBGrid2")).size(), 1u);
  CloseWindow(w);
}

// Receiving against a purchase order: the receive window lists the order, shows its lines,
// and the purchase it makes shows the same lines in the purchase window.
TEST_F(ProgramDocumentGridsTest, TheReceiveWindowShowsTheOrderLinesAndThePurchaseGetsThem) {
  auto* order = qobject_cast<Tmobile*>(Menu("mmorder"));
  ASSERT_NE(order, nullptr);
  NewDocument(order, U("03/12/2569"), "S1");
  AddLine(order, "P2", "10", "60");
  order->Button1->click();
  Settle();
  const QString order_no = order->EditInvNo->text().remove('-');
  CloseWindow(order);

  auto* receive = qobject_cast<Tmobile*>(Menu("mmin_from_order"));
  ASSERT_NE(receive, nullptr);
  const TRows lines = GridRows(receive->LineGrid);
  ASSERT_EQ(lines.size(), 1u) << Shown();
  EXPECT_EQ(lines[0].mid(0, 7),
            (QStringList{"P2", U("น้ำดื่ม"), "10", U("ครั้ง"), "60", "0", "600.00"}));
  receive->SpeedButton5->click();
  Settle();
  EXPECT_EQ(GridRows(receive->SearchPage->Grid()),
            (TRows{{order_no, "03/12/2569", U("ผู้ขาย หนึ่ง")}}));
  Press(receive, U("กลับรายการหลัก"));
  Press(receive, U("ดำเนินการนำเข้าข้อมูลจากใบสั่งซื้อ"));
  receive->ComboSale->setCurrentIndex(0);
  receive->Button88->click();
  Settle();
  CloseWindow(receive);

  auto* purchase = qobject_cast<Tmobile*>(Menu("mminstock"));
  ASSERT_NE(purchase, nullptr);
  EXPECT_EQ(GridRows(purchase->LineGrid),
            (TRows{{"P2", U("น้ำดื่ม"), "10", U("ครั้ง"), "60", "0", "600.00"}}))
      << Shown();
  CloseWindow(purchase);
}

}  // namespace
}  // namespace sdb::app::testing
