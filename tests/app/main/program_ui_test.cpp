// Labels: program
// The program as a clerk uses it from the keyboard, started as `main` starts it: dates typed key
// by key before the party code in the sales, purchase, order and receiving windows; a sale rung
// up with keys alone; a logout that closes the open document and account windows; Enter on the
// login button.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <string>

#include "app/documents/mobile.h"
#include "app/documents/move_order.h"
#include "app/shell/passwd_full.h"
#include "tests/app/main/program_fixture.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app::testing {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

class ProgramKeyboardTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login(U("admin"), U("7192")));
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    file.Exec("insert into customer (cust_no, cust_name, cust_type, cust_cre) values ('M1', :p1, 1, :p2)",
              {"สมาชิก หนึ่ง", "สด"});
    file.Exec("insert into supply (cust_no, cust_name, cust_cre) values ('S1', :p1, :p2)",
              {"ผู้ขาย หนึ่ง", "30 ว."});
    file.Exec("insert into product (pro_no, pro_name, pro_unit, cut_stock, pro_sprice, pro_sp2, pro_sp3, "
              "pro_sp4, pro_sp5, pro_bprice, tax_rate) values ('P1', :p1, :p2, '0', 100, 100, 100, 100, 100, 60, 7)",
              {"บริการ", "ครั้ง"});
    // The first number of each kind of document, asked once.
    Boxes.Input(QString(), U("000001"), false);
  }
  QString Value(const std::string& sql) {
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    return file.Value(sql);
  }
  // An accelerator (Alt + letter) on the focused widget; its button clicks from the event loop,
  // waited for until `w` is in state `after`.
  void Accelerator(Tmobile* w, const char* letter, TEditState after) {
    Key(QApplication::focusWidget(), QString::fromUtf8(letter).at(0).unicode(), Qt::AltModifier);
    QElapsedTimer clock;
    clock.start();
    while (w->EditState() != after && clock.elapsed() < 5000) Settle(1);
  }
  // A new document of `w`: the date typed key by key and left, then the party code and Enter,
  // the first staff member, saved.
  void NewDocumentTypedDate(Tmobile* w, const char* date, const char* party) {
    ASSERT_NE(w, nullptr);
    w->SpeedButton1->click();
    Settle();
    Type(w->EditInvDate, U(date));
    Leave(w->EditInvDate);
    Type(w->Edit2, U(party));
    Key(w->Edit2, Qt::Key_Return);
    w->ComboSale->setCurrentIndex(0);
    if (w->ComboTerm->isVisible() && w->ComboTerm->currentText().trimmed().isEmpty())
      w->ComboTerm->setEditText(U("สด"));
    w->Button88->click();
    Settle();
  }
};

TEST_F(ProgramKeyboardTest, ADateTypedKeyByKeyThenThePartyCodeIsTheDateSaved) {
  struct Case {
    const char* item;
    const char* party;
    const char* date;
    const char* table;
  };
  const Case cases[] = {{"mmoutstock", "M1", "03/12/2569", "invoice"},
                        {"mminstock", "S1", "04/12/2569", "order0"},
                        {"mmorder", "S1", "05/12/2569", "tmpord"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    auto* w = qobject_cast<Tmobile*>(Menu(c.item));
    Boxes.TakeTexts();
    NewDocumentTypedDate(w, c.date, c.party);
    EXPECT_EQ(Value(std::string("select inv_date from ") + c.table), U(c.date));
    for (const QString& text : Boxes.TakeTexts())
      EXPECT_FALSE(text.contains(U("not a valid"))) << text.toStdString();
    CloseWindow(w);
  }
  // Receiving the order: the date typed key by key is the purchase's.
  auto* receive = qobject_cast<Tmove_order*>(Menu("mmin_from_order"));
  ASSERT_NE(receive, nullptr);
  receive->Button11->click();
  Settle();
  Type(receive->EditInvDate, U("06/12/2569"));
  Leave(receive->EditInvDate);
  receive->ComboSale->setCurrentIndex(0);
  receive->Button88->click();
  Settle();
  EXPECT_EQ(Value("select count(*) from order0 where inv_date = '06/12/2569'"), U("1"));
  CloseWindow(receive);
}

TEST_F(ProgramKeyboardTest, ASaleRungUpWithKeysAlone) {
  auto* w = qobject_cast<Tmobile*>(Menu("mmoutstock"));
  ASSERT_NE(w, nullptr);
  auto focused = [] { return QApplication::focusWidget(); };
  w->SpeedButton1->setFocus();
  Key(focused(), Qt::Key_Return);  // Enter on the focused "เพิ่ม"
  ASSERT_EQ(w->EditState(), TEditState::kAdd);
  Type(focused(), U("M1"));
  Key(focused(), Qt::Key_Return);
  EXPECT_EQ(w->EditCustName->text(), U("สมาชิก หนึ่ง"));
  Key(focused(), Qt::Key_Down);  // the staff member
  Accelerator(w, "ท", TEditState::kNormal);  // บัน&ทึก
  ASSERT_EQ(w->EditState(), TEditState::kNormal) << Boxes.Texts().join(u'|').toStdString();
  const std::string number = w->EditInvNo->text().toStdString();

  Key(focused(), Qt::Key_Insert);  // the line editor
  ASSERT_FALSE(w->LineEditor->isHidden());
  Type(focused(), U("P1"));
  for (int i = 0; i < 8 && focused() != w->Button2; ++i) Key(focused(), Qt::Key_Return);
  ASSERT_EQ(focused(), w->Button2);
  Key(focused(), Qt::Key_Return);  // ตกลง
  Key(focused(), Qt::Key_Escape);  // จบ
  EXPECT_TRUE(w->LineEditor->isHidden());
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = '" + number + "' and pro_no = 'P1'"), U("1"));
  EXPECT_EQ(Value("select sum_total from invoice where inv_no = '" + number + "'"), U("100"));
  // "เพิ่ม" by its accelerator while the line editor is open starts the next sale.
  Key(focused(), Qt::Key_Insert);
  ASSERT_FALSE(w->LineEditor->isHidden());
  Accelerator(w, "พ", TEditState::kAdd);  // เ&พิ่ม
  EXPECT_TRUE(w->LineEditor->isHidden());
  EXPECT_EQ(w->EditState(), TEditState::kAdd);
}

TEST_F(ProgramKeyboardTest, LogoutClosesTheOpenDocumentAndAccountWindows) {
  for (const char* item : {"mmoutstock", "mminstock", "N37"}) ASSERT_NE(Menu(item), nullptr) << item;
  EXPECT_EQ(Main().MdiArea().subWindowList().size(), 3);
  // Logged in again by Enter on the login button, then out.
  auto* login = qobject_cast<Tpasswd_full*>(Menu("mmlogin1"));
  ASSERT_NE(login, nullptr);
  Type(login->UserName, U("admin"));
  Type(login->Password, U("7192"));
  Key(login->Password, Qt::Key_Return);  // on to the button
  ASSERT_EQ(QApplication::focusWidget(), login->Login);
  Key(login->Login, Qt::Key_Return);
  EXPECT_EQ(AppState().UserLevel, 1);
  EXPECT_EQ(Main().MdiArea().subWindowList().size(), 4);
  login->Logout->click();
  Settle();
  EXPECT_TRUE(Main().MdiArea().subWindowList().isEmpty());
  EXPECT_EQ(AppState().UserLevel, 0);
  EXPECT_FALSE(AppState().SaleWindowOpen);
  EXPECT_FALSE(AppState().PurchaseWindowOpen);
}

}  // namespace
}  // namespace sdb::app::testing
