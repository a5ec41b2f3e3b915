// Labels: program documents accounts
// Two workstations on one file, through the program as `main` starts it: while the clerk types,
// another workstation sells the stock or withdraws the money the window still shows.  A refusal
// that rests on the stock or the balance comes with the figure read again, and a figure that
// grew meanwhile lets the save through; a window left open shows the balance as it is when the
// clerk comes back to it; a member sale that leaves the account below zero is told as saved.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "app/documents/core/document_stock.h"
#include "app/documents/document_window_messages.h"
#include "app/documents/mobile.h"
#include "app/members/member_messages.h"
#include "tests/app/main/program_mends_fixture.h"

namespace sdb::app::testing {
namespace {

class ProgramRefusalFiguresTest : public ProgramMendsTest {
 protected:
  void SetUp() override {
    ProgramMendsTest::SetUp();
    // A counted product with 50 carried in.
    Other().Exec(
        "insert into product (pro_no, pro_name, pro_unit, cut_stock, pro_total, pro_sprice, "
        "pro_sp2, pro_sp3, pro_sp4, pro_sp5, pro_bprice, tax_rate) values ('P2', :p1, :p2, '1', "
        "50, 10, 10, 10, 10, 10, 6, 7)",
        {"น้ำดื่ม", "ขวด"});
  }
  // The other workstation: a connection of its own to the file.
  TFileAccess& Other() {
    if (!other_) other_ = std::make_unique<TFileAccess>(DataFile());
    return *other_;
  }
  // The other workstation's sale of `quantity` of P2 (stock code 1: it leaves the shelf).
  void OtherSells(int quantity) {
    Other().Exec(
        "insert into invoice1 (inv_no, pro_no, pro_qty, stk_post, cut_stock) values "
        "('SALN9000001', 'P2', " +
        std::to_string(quantity) + ", 1, '1')");
  }
  // The other workstation's movement of `amount` on M1's account: a deposit (kind "0") or a
  // withdrawal ("1").
  void OtherMoves(int amount, const char* kind) {
    Other().Exec("insert into bank (cust_no, amount, fg_tran, user_no) values ('M1', " +
                 std::to_string(amount) + ", '" + kind + "', '00001')");
  }
  // A new sale to M1 in the sales window with P2 picked in its line editor.
  Tmobile* SaleWithP2Picked() {
    auto* w = qobject_cast<Tmobile*>(Menu("mmoutstock"));
    if (w == nullptr) return nullptr;
    NewDocument(w, "M1");
    w->BitBtn1->click();
    Settle();
    QLineEdit* code = Find<QLineEdit>(w, "MaskEdit1");
    Type(code, "P2");
    Key(code, Qt::Key_Return);
    return w;
  }
  QString StockShown(Tmobile* w) { return Find<QLabel>(w, "Label_Stock")->text(); }

  std::unique_ptr<TFileAccess> other_;
};

TEST_F(ProgramRefusalFiguresTest, TheLineEditorsRefusalShowsTheStockAsItNowIs) {
  Tmobile* w = SaleWithP2Picked();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(StockShown(w), U("คงเหลือ : 50"));
  OtherSells(30);
  struct Case {
    const char* quantity;  // within the 50 shown: refused by the save; beyond it: before
    const char* why;
  } cases[] = {{"30", "refused inside the save"}, {"60", "refused by the editor's own check"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Type(Find<QLineEdit>(w, "Edit_Qty"), c.quantity);
    Boxes.TakeTexts();
    Press(w, U("ตกลง"));
    EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(kMsgNotEnoughStock)});
    EXPECT_EQ(StockShown(w), U("คงเหลือ : 20"));
    EXPECT_EQ(Value("select count(*) from invoice1 where pro_no = 'P2'"), "1");
  }
  // Stock received at the other workstation meanwhile: the 20 shown is old, the 60 on file
  // takes the line.
  Other().Exec(
      "insert into order1 (inv_no, pro_no, pro_qty, stk_post, cut_stock) values "
      "('BUY1000001', 'P2', 40, 2, '1')");
  Type(Find<QLineEdit>(w, "Edit_Qty"), "50");
  Boxes.TakeTexts();
  Press(w, U("ตกลง"));
  EXPECT_FALSE(Boxes.TakeTexts().contains(U(kMsgNotEnoughStock)));
  EXPECT_EQ(Value("select sum(pro_qty) from invoice1 where pro_no = 'P2'"), "80");
}

TEST_F(ProgramRefusalFiguresTest, AWithdrawalsRefusalShowsTheBalanceAsItNowIs) {
  OtherMoves(100, "0");
  ASSERT_NO_FATAL_FAILURE(EnterWork(U("admin"), U("7192")));
  TMdiChildWindow* withdraw = Menu("mmwithdraw");
  ASSERT_NE(withdraw, nullptr);
  auto* balance = Find<QLabel>(withdraw, "Label_Balance");
  Press(withdraw, U("ถอน"));
  EXPECT_EQ(balance->text(), "100.00");
  // Another counter withdraws 60 while the clerk types 80.
  OtherMoves(60, "1");
  Type(Find<QLineEdit>(withdraw, "Edit_Amount"), "80");
  Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
  Boxes.TakeTexts();
  Press(withdraw, U("บันทึก"));
  // Confirmed within the 100.00 shown, refused by the save on the 40.00 on file.
  EXPECT_EQ(Boxes.TakeTexts().last(), U(kMsgAmountShort));
  EXPECT_EQ(balance->text(), "40.00");
  EXPECT_EQ(Value("select count(*) from bank"), "2");
  // Another 10 withdrawn there: 50 is refused before the confirmation, on the 30.00 read again.
  OtherMoves(10, "1");
  Type(Find<QLineEdit>(withdraw, "Edit_Amount"), "50");
  Press(withdraw, U("บันทึก"));
  EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(kMsgAmountShort)});
  EXPECT_EQ(balance->text(), "30.00");
  // What the balance now allows is taken.
  Type(Find<QLineEdit>(withdraw, "Edit_Amount"), "30");
  Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
  Press(withdraw, U("บันทึก"));
  EXPECT_EQ(Value("select count(*) from bank"), "4");
  EXPECT_EQ(balance->text(), "0.00");
}

TEST_F(ProgramRefusalFiguresTest, ADepositWindowLeftOpenShowsTheBalanceAfterAWithdrawal) {
  OtherMoves(1000, "0");
  ASSERT_NO_FATAL_FAILURE(EnterWork(U("admin"), U("7192")));
  TMdiChildWindow* deposit = Menu("N37");
  ASSERT_NE(deposit, nullptr);
  auto* balance = Find<QLabel>(deposit, "Label_Balance");
  EXPECT_EQ(balance->text(), "1,000.00");
  TMdiChildWindow* withdraw = Menu("mmwithdraw");
  ASSERT_NE(withdraw, nullptr);
  Press(withdraw, U("ถอน"));
  Type(Find<QLineEdit>(withdraw, "Edit_Amount"), "300");
  Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
  Press(withdraw, U("บันทึก"));
  ASSERT_EQ(Value("select count(*) from bank"), "2");
  // Back at the deposit window through the workspace, as the clerk clicks it.
  Main().MdiArea().setActiveSubWindow(deposit->SubWindow());
  Settle();
  EXPECT_EQ(balance->text(), "700.00");
  // And when another workstation moves the money, the next deposit starts from what is on file.
  OtherMoves(200, "1");
  Press(deposit, U("ฝาก"));
  EXPECT_EQ(balance->text(), "500.00");
}

TEST_F(ProgramRefusalFiguresTest, AMemberSaleBelowTheBalanceIsToldAsSaved) {
  OtherMoves(50, "0");
  auto* w = qobject_cast<Tmobile*>(Menu("mmoutstock"));
  ASSERT_NE(w, nullptr);
  NewDocument(w, "M1");
  Boxes.TakeTexts();
  AddLine(w, "P1", "1", "");
  // 100 sold against 50 on the account: saved, and said so with the balance it left.
  EXPECT_EQ(Value("select count(*) from invoice1 where pro_no = 'P1'"), "1");
  EXPECT_EQ(Boxes.TakeTexts(),
            QStringList{U(kMsgSavedBelowBalance) + U("-50.00") + U(kMsgBahtSuffix)});
  EXPECT_EQ(Find<QLabel>(w, "Label_Balance")->text(), "-50.00");
}

}  // namespace
}  // namespace sdb::app::testing
