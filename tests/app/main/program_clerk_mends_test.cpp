// Labels: program
// What a clerk sees on a new club's first day, through the program as `main` starts it: the record
// navigators of the registers and the document windows follow their lists from empty to rows and
// back; who is working is kept through a mistyped password, and no deposit or withdrawal is stored
// without its employee; the statement windows carry their title.
#include <QRadioButton>
#include <QToolButton>

#include "app/platform/db_navigator.h"
#include "app/shell/password_hash.h"
#include "tests/app/main/program_fixture.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app::testing {
namespace {

class ProgramClerkTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login(U("admin"), U("7192")));
    // The first number of each kind of document, asked once.
    Boxes.Input(QString(), U("000001"), false);
  }
  std::string DataFile() const { return (DataFolder() + "data.sdb").toStdString(); }
  QString Value(const std::string& sql) { return TFileAccess(DataFile()).Value(sql); }
  void Exec(const std::string& sql, const std::vector<std::string>& params = {}) {
    TFileAccess(DataFile()).Exec(sql, params);
  }

  // Which of |< < > >| the clerk can press, as "1100".
  static std::string Pressable(TDbNavigator* navigator) {
    std::string out;
    using B = TDbNavigator::TButton;
    for (B b : {B::kFirst, B::kPrior, B::kNext, B::kLast})
      out += navigator->Button(b)->isEnabled() && navigator->isEnabled() ? '1' : '0';
    return out;
  }
  // The navigator at the first row, then at the last, as the clerk moves it.
  void ExpectMovesBothWays(TDbNavigator* navigator) {
    if (Pressable(navigator) != "0011") Press(navigator, "|<");
    EXPECT_EQ(Pressable(navigator), "0011");
    Press(navigator, ">|");
    EXPECT_EQ(Pressable(navigator), "1100");
  }
};

TEST_F(ProgramClerkTest, ARegistersNavigatorFollowsItsListFromEmptyToRowsAndBack) {
  struct TCase {
    const char* Item;
    const char* Table;
    const char* CodeField;
    const char* NameField;
  };
  for (const TCase& c : {TCase{"SQL1", "product", "DBEdit6", "DBEdit7"},
                         TCase{"N48", "customer", "Edit_CustNo", "Edit_CustName"},
                         TCase{"N27", "supply", "DBEdit_CustNo", "DBEdit_CustName"}}) {
    SCOPED_TRACE(c.Item);
    Boxes.TakeTexts();
    TMdiChildWindow* w = Menu(c.Item);
    ASSERT_NE(w, nullptr);
    TDbNavigator* navigator = Find<TDbNavigator>(w, "DBNavigator1");
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(Pressable(navigator), "0000");  // nothing to move over
    AddToRegister(w, {{c.CodeField, "C1"}, {c.NameField, U("แถวหนึ่ง")}});
    AddToRegister(w, {{c.CodeField, "C2"}, {c.NameField, U("แถวสอง")}});
    EXPECT_EQ(Shown(), "");
    EXPECT_NE(Pressable(navigator), "0000");
    ExpectMovesBothWays(navigator);
    Press(w, "Refresh");
    EXPECT_NE(Pressable(navigator), "0000");
    ExpectMovesBothWays(navigator);
    // Both rows deleted: nothing to move over again.
    for (int row = 0; row < 2; ++row) {
      Boxes.Answer(U("ต้องการลบข้อมูลนี้"), TMsgAnswer::kYes);
      Press(w, U("ลบ"));
    }
    EXPECT_EQ(Value(std::string("select count(*) from ") + c.Table), "0") << Shown();
    EXPECT_EQ(Pressable(navigator), "0000");
    CloseWindow(w);
  }
}

// The account window opened before the club has members: its navigator follows the accounts
// once Refresh reads the members added meanwhile.
TEST_F(ProgramClerkTest, TheAccountWindowsNavigatorFollowsTheMembersAfterRefresh) {
  TMdiChildWindow* account = Menu("N37");
  ASSERT_NE(account, nullptr);
  TDbNavigator* navigator = Find<TDbNavigator>(account, "DBNavigator1");
  ASSERT_NE(navigator, nullptr);
  EXPECT_EQ(Pressable(navigator), "0000");
  TMdiChildWindow* members = Menu("N48");
  ASSERT_NE(members, nullptr);
  AddToRegister(members, {{"Edit_CustNo", "M1"}, {"Edit_CustName", U("สมาชิก หนึ่ง")}});
  AddToRegister(members, {{"Edit_CustNo", "M2"}, {"Edit_CustName", U("สมาชิก สอง")}});
  CloseWindow(members);
  Activate(account);
  Press(account, "Refresh");
  EXPECT_NE(Pressable(navigator), "0000");
  ExpectMovesBothWays(navigator);
  EXPECT_EQ(Find<QLineEdit>(account, "DBEdit_CustNo")->text(), "M2");
  CloseWindow(account);
}

// A new member starts as type 5, and the caption beside the types names type 5 whatever member
// was shown before.
TEST_F(ProgramClerkTest, ANewMembersTypeCaptionNamesTheTypeChosen) {
  Exec("insert into customer (cust_no, cust_name, cust_type, cust_cre) values ('M1', :p1, 2, :p2)",
       {"สมาชิก หนึ่ง", "สด"});
  TMdiChildWindow* members = Menu("N48");
  ASSERT_NE(members, nullptr);
  auto* caption = Find<QLabel>(members, "Label_TypeName");
  ASSERT_NE(caption, nullptr);
  const auto chosen = [&] {
    for (auto* type : Find(members, "RadioGroup_Type")->findChildren<QRadioButton*>())
      if (type->isChecked()) return type->text();
    return QString();
  };
  EXPECT_EQ(chosen(), "2");
  EXPECT_EQ(caption->text(), U("ประเภท 2"));
  Press(members, U("เพิ่ม"));
  EXPECT_EQ(chosen(), "5");
  EXPECT_EQ(caption->text(), U("ประเภท 5"));
  CloseWindow(members);
}

TEST_F(ProgramClerkTest, ADocumentWindowsNavigatorFollowsItsListFromEmptyToRows) {
  Exec("insert into supply (cust_no, cust_name, cust_cre) values ('S1', :p1, :p2)",
       {"ผู้ขาย หนึ่ง", "สด"});
  struct TCase {
    const char* Item;
    const char* Party;
  };
  for (const TCase& c : {TCase{"mmoutstock", "0"}, TCase{"mminstock", "S1"}}) {
    SCOPED_TRACE(c.Item);
    TMdiChildWindow* w = Menu(c.Item);
    ASSERT_NE(w, nullptr);
    TDbNavigator* navigator = Find<TDbNavigator>(w, "DBNavigator1");
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(Pressable(navigator), "0000");
    NewDocument(w, U(c.Party));
    NewDocument(w, U(c.Party));
    EXPECT_EQ(Shown().find("ไม่"), std::string::npos);
    EXPECT_NE(Pressable(navigator), "0000");
    ExpectMovesBothWays(navigator);
    CloseWindow(w);
  }
}

// --- Who is working -------------------------------------------------------------------------

TEST_F(ProgramClerkTest, AMistypedPasswordThenTheRightOneKeepsTheEmployeeOfTheDeposit) {
  Exec("insert into customer (cust_no, cust_name, cust_type, cust_cre) values ('M1', :p1, 1, :p2)",
       {"สมาชิก หนึ่ง", "สด"});
  ASSERT_NO_FATAL_FAILURE(EnterWork(U("admin"), U("7192")));
  ASSERT_EQ(AppState().EmployeeNo, "00001");

  // The login window again: a wrong password, then admin's own, closed without "เข้าที่ทำงาน".
  TMdiChildWindow* login = LoginWindow(U("admin"), U("1234"));
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(AppState().UserLevel, 0);
  EXPECT_FALSE(Reachable("N37"));  // a failed attempt logs the menu out
  Type(Find<QLineEdit>(login, "Edit2"), U("7192"));
  Press(login, "Login");
  CloseWindow(login);
  EXPECT_EQ(AppState().UserLevel, 1);

  TMdiChildWindow* account = Menu("N37");
  ASSERT_NE(account, nullptr);
  DepositIn(account, "250");
  EXPECT_EQ(Value("select count(*) from bank"), "1") << Shown();
  EXPECT_EQ(Value("select user_no from bank"), "00001");
  CloseWindow(account);
}

TEST_F(ProgramClerkTest, AUserWithoutAnEmployeeOnFileStoresNoDepositOrWithdrawal) {
  Exec("insert into customer (cust_no, cust_name, cust_type, cust_cre) values ('M1', :p1, 1, :p2)",
       {"สมาชิก หนึ่ง", "สด"});
  Exec("insert into bank (cust_no, amount, fg_tran, user_no) values ('M1', 500, '0', '00001')");
  Exec(
      "insert into market (usrname, passwd, ac1, per_no, name) values ('clerk', :p1, 1, '99999', "
      "'clerk')",
      {HashPassword("2468")});
  Boxes.TakeTexts();
  ASSERT_TRUE(Login(U("clerk"), U("2468")));
  EXPECT_EQ(Boxes.TakeTexts(), QStringList{U("ยังไม่ได้กำหนดพนักงาน...")});
  for (const char* item : {"N37", "mmwithdraw"}) {
    SCOPED_TRACE(item);
    TMdiChildWindow* account = Menu(item);
    ASSERT_NE(account, nullptr);
    Press(account, U(item == std::string("N37") ? "ฝาก" : "ถอน"));
    Type(Find<QLineEdit>(account, "Edit_Amount"), "100");
    Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
    Press(account, U("บันทึก"));
    EXPECT_EQ(Boxes.TakeTexts(), QStringList{U("ยังไม่ได้กำหนดพนักงาน...")});
    EXPECT_EQ(Value("select count(*) from bank"), "1");
    CloseWindow(account);
  }
}

// --- Titles ---------------------------------------------------------------------------------

TEST_F(ProgramClerkTest, TheStatementWindowsCarryTheirTitle) {
  for (const char* item : {"mmstatement_all", "mmstatement_acc"}) {
    SCOPED_TRACE(item);
    TMdiChildWindow* w = Menu(item);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), U("รายการเดินบัญชี ( STATEMENT )"));
    ASSERT_NE(w->SubWindow(), nullptr);
    EXPECT_EQ(w->SubWindow()->windowTitle(), U("รายการเดินบัญชี ( STATEMENT )"));
    CloseWindow(w);
  }
}

}  // namespace
}  // namespace sdb::app::testing
