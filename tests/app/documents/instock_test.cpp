// Labels: purchases
// The purchase window Tinstock on the sales window tests' data folder plus suppliers: modes,
// heads and sequences, stock codes and tax rates per mode, the stock figure of every product,
// the lowering limit (also inside the save), no account rows, no PRO_GROUP, the supplier lookup
// and pick, the due date, the header's Enter order, the SUM_TOTAL box, the toolbar by level,
// print hand-over and the menu command.
#include "app/documents/instock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <stdexcept>

#include "app/documents/document_window_messages.h"
#include "app/documents/core/document_stock.h"
#include "app/masterdata/party_register_window.h"
#include "app/masterdata/ref_supply_sql.h"
#include "app/registers/party_pick_target.h"
#include "app/shell/main_window.h"
#include "app/shell/ruvifunc.h"
#include "engine/platform/codepage.h"
#include "app/shell/window_registry.h"
#include "tests/app/documents/mobile_test_util.h"

namespace sdb::app {
namespace {

using testing::U;

const QString kNotEnoughStock = U(kMsgNotEnoughStock);

// Each test runs on a new fixture object, so the suppliers and prefixes below are in place before
// any window opens. The helpers drive the window through its own buttons and handlers, and the
// tests then read the tables back to see what was saved.
class TInstockTest : public testing::TMobileTest {
 protected:
  // The two prefixes show up in saved numbers as prefix, mode digit and six digits, such as
  // PURN3000001 or PURV4000001. A have_vat of '0' makes document kind 3 open in mode 3; tests that
  // need mode 4 or 6 change it before they open the window.
  TInstockTest() {
    Settings("prefix3 = 'PURN', prefix4 = 'PURV', have_vat = '0'");
    // S1's term of 30 days and discount of 15 are relied on further down: the due date of
    // 03/03/2550 and the 15.00 in the discount box come from this row.
    file_.Exec("insert into supply (cust_no, cust_name, cust_cre, cust_disc, cust_add1) values "
               "('S1', :p1, :p2, 15, :p3)",
               {"ผู้ขายหนึ่ง", "30 ว.", "ถนนผู้ขาย"});
    // Code '0' is a real supplier here, with no discount set, so tests can tell a lookup of "0"
    // from a walk-in and can save a bill without a discount.
    file_.Exec("insert into supply (cust_no, cust_name, cust_cre) values ('0', :p1, :p2)",
               {"ผู้ขายรหัสศูนย์", "สด"});
  }

  // The kind must be set before each opening, because the window writes its mode back to DocKind:
  // kind 3 with have_vat '1' leaves 4 there. The check is an EXPECT since a fatal ASSERT cannot be
  // used in a function that returns a value.
  std::unique_ptr<Tinstock> OpenPurchase(int doc_kind = 3) {
    AppState().DocKind = doc_kind;
    auto window = std::make_unique<Tinstock>(TWindowFolderTest::Settings());
    EXPECT_TRUE(window->onFirstActivation());
    return window;
  }
  // Add, supplier code + Enter, the first staff member, term, save (first number 000001).
  void NewPurchase(Tinstock& w, const char* supplier = "S1") {
    // The order matters: the supplier's Enter comes before the term is set, so the term typed here
    // replaces the supplier's own. Tests that depend on S1's 30 days therefore fill in the header
    // themselves.
    w.SpeedButton1->click();
    w.Edit2->setText(U(supplier));
    w.Edit2KeyPress();
    w.ComboSale->setCurrentIndex(0);
    w.ComboTerm->setEditText(U("สด"));
    // The answer to the number box is queued before the click, because the save asks for it while
    // the click is still running.
    fakes_.Boxes.Inputs.push_back(U("000001"));
    w.Button88->click();
  }
  // Opens the saved line at `row` for editing with quantity `qty` and presses OK.
  void EditLine(Tinstock& w, int row, const char* qty) {
    // The row is counted from 0: First() is row 0 and each Next() moves on by one.
    w.Lines().First();
    for (int i = 0; i < row; ++i) w.Lines().Next();
    w.BitBtn3->click();
    w.EditQty->setText(U(qty));
    w.Button2->click();
  }
};

// A lowering is allowed while reference minus quantity is no more than the figure. From 12 with 5
// on hand, 7 takes away 5 and passes, while 6 takes away 6 and fails. With a figure of -7 the line
// has to rise by at least 7, so 19 passes and 18 fails. A cut_stock of "0" lifts the limit, but an
// empty one does not.
TEST(PurchaseLimits, LoweringByAtMostTheFigureAndNoSaleLimit) {
  constexpr int64_t k = TCurrency::kTicksPerUnit;
  struct Case {
    const char* cut_stock;
    int64_t quantity, reference, figure;
    bool allowed;
  };
  const Case cases[] = {
      {"1", 7 * k, 12 * k, 5 * k, true},   {"1", 6 * k, 12 * k, 5 * k, false},
      {"1", 19 * k, 12 * k, -7 * k, true}, {"1", 18 * k, 12 * k, -7 * k, false},
      {"0", 0, 12 * k, 0, true},           {"", 6 * k, 12 * k, 5 * k, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoweringAllowed(c.cut_stock, c.quantity, c.reference, c.figure), c.allowed)
        << c.cut_stock << " " << c.quantity << " " << c.reference << " " << c.figure;
  // Modes 3 and 4 have the lowering limit and modes 5 and 6 do not. A quantity of 1000 against a
  // figure of 0 would fail under a sale limit, so it shows that none of the four modes has one.
  for (int mode = 3; mode <= 6; ++mode) {
    const TDocumentMode& row = DocumentMode(mode);
    EXPECT_TRUE(QuantityAllowed(row, "1", 1000 * k, 0)) << mode;  // no sale limit
    EXPECT_EQ(row.LoweringLimit, mode <= 4) << mode;
    EXPECT_TRUE(row.FigureOfEveryProduct) << mode;
    EXPECT_FALSE(row.LineGroup || row.AccountRow) << mode;
  }
}

// Among these cases only have_vat "1" moves the mode up by one, from 3 to 4 or from 5 to 6; "X"
// and an empty value behave like "0". The trailing spaces in the mode 3 title are part of the text
// compared.
TEST_F(TInstockTest, ModesHeadsAndSequencesFollowDocKindAndHaveVat) {
  struct Case {
    int doc_kind;
    const char* have_vat;
    int mode;
    const char* number;  // the first number saved
    const char* header_table;
    const char* que_column;
    const char* title;
  };
  const Case cases[] = {
      {3, "0", 3, "PURN3000001", "order0", "que_ord_n", "ซื้อสินค้า/วัตถุดิบ โดยภาษีเหมาจ่าย  "},
      {3, "1", 4, "PURV4000001", "order0", "que_ord_v", "ซื้อสินค้า/วัตถุดิบ โดยภาษีมูลค่าเพิ่ม"},
      {3, "X", 3, "PURN3000001", "order0", "que_ord_n", "ซื้อสินค้า/วัตถุดิบ โดยภาษีเหมาจ่าย  "},
      {5, "0", 5, "TORD5000001", "tmpord", "que_quo2_n", "ใบสั่งซื้อสินค้า"},
      {5, "1", 6, "TORD6000001", "tmpord", "que_quo2_v", "ใบสั่งซื้อสินค้า"},
      {5, "", 5, "TORD5000001", "tmpord", "que_quo2_n", "ใบสั่งซื้อสินค้า"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number + std::string(" have_vat ") + c.have_vat);
    // Several cases expect the same first number, for example PURN3000001 twice, so both the
    // documents and the counters are wiped before each one. A number left in either place could
    // make the next case start later than 000001.
    file_.Exec("delete from order0");
    file_.Exec("delete from tmpord");
    file_.Exec("update que set que_ord_n = null, que_ord_v = null, que_quo2_n = null, que_quo2_v = null");
    Settings(std::string("have_vat = '") + c.have_vat + "'");
    auto w = OpenPurchase(c.doc_kind);
    EXPECT_EQ(w->Mode(), c.mode);
    // The window has replaced the kind asked for with the mode it settled on, so a kind of 3 reads
    // 4 here when have_vat is "1".
    EXPECT_EQ(AppState().DocKind, c.mode);
    EXPECT_TRUE(AppState().PurchaseWindowOpen);
    EXPECT_EQ(w->windowTitle(), U(c.title));
    EXPECT_EQ(w->LabelCustNo->text(), U("รหัสผู้ขาย"));
    NewPurchase(*w);
    EXPECT_EQ(Value(std::string("select inv_no from ") + c.header_table), U(c.number));
    // The counter column holds the whole number with prefix and mode digit, not just the running
    // part, and it is a separate column for each mode.
    EXPECT_EQ(Value(std::string("select ") + c.que_column + " from que"), U(c.number));
    EXPECT_EQ(Value(std::string("select cust_name from ") + c.header_table), U("ผู้ขายหนึ่ง"));
    w->close();
    EXPECT_FALSE(AppState().PurchaseWindowOpen);
  }
}

// P2's own rate is 0, so the 7 expected in mode 5 shows that the line there does not take the
// product's rate. The stock code is 2 in both purchase modes, 0 in mode 5 and 3 in mode 6.
TEST_F(TInstockTest, StockCodeAndTaxRatePerModeWithoutGroupOrAccountRows) {
  // P1 has the group G1 and a tax rate of 7; P2 a rate of 0.
  struct Case {
    int doc_kind;
    const char* have_vat;
    const char* line_table;
    const char* stk_post;
    const char* tax_rate_p2;
  };
  const Case cases[] = {
      {3, "0", "order1", "2", "0"},
      {3, "1", "order1", "2", "0"},
      {5, "0", "tmpord1", "0", "7"},
      {5, "1", "tmpord1", "3", "0"},
  };
  // Counted before any document is saved, so rows already in the table do not matter and only an
  // added or removed one would fail the test.
  const QString bank_rows = Value("select count(*) from bank");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line_table) + " have_vat " + c.have_vat);
    file_.Exec("delete from order0");
    file_.Exec("delete from order1 where inv_no <> 'BUYN3000001'");  // keeps the seeded purchase
    file_.Exec("delete from tmpord");
    file_.Exec("delete from tmpord1");
    file_.Exec("update que set que_ord_n = null, que_ord_v = null, que_quo2_n = null, que_quo2_v = null");
    Settings(std::string("have_vat = '") + c.have_vat + "'");
    auto w = OpenPurchase(c.doc_kind);
    NewPurchase(*w);
    AddLine(*w, "P2", "1", "10");
    AddLine(*w, "P1", "2", "50");
    w->Button1->click();
    // The filter leaves out the seeded purchase kept above, so the count of 2 covers just the two
    // lines added in this case.
    const std::string lines = std::string(" from ") + c.line_table + " where inv_no <> 'BUYN3000001'";
    EXPECT_EQ(Value("select count(*)" + lines), U("2"));
    EXPECT_EQ(Value("select stk_post" + lines + " and pro_no = 'P2'"), U(c.stk_post));
    EXPECT_EQ(Value("select tax_rate" + lines + " and pro_no = 'P2'"), U(c.tax_rate_p2));
    EXPECT_EQ(Value("select count(*)" + lines + " and pro_group is not null"), U("0"));
    EXPECT_EQ(Value("select count(*) from bank"), bank_rows);
    w->close();
  }
}

// New lines in mode 5 get stock code 0. A 3 is therefore written straight to the table, and
// finding it again after the quantity goes from 2 to 4 proves that the edit did not put the mode's
// own code back.
TEST_F(TInstockTest, AnEditedOrderLineInModeFiveKeepsItsStockCode) {
  auto w = OpenPurchase(5);
  NewPurchase(*w);
  AddLine(*w, "P1", "2");
  w->Button1->click();
  file_.Exec("update tmpord1 set stk_post = 3");
  // The update went past the window, so its line set is closed and opened to read the row with
  // code 3 before the edit.
  w->Lines().Close();
  w->Lines().Open();
  EditLine(*w, 0, "4");
  EXPECT_EQ(Value("select pro_qty from tmpord1"), U("4"));
  EXPECT_EQ(Value("select stk_post from tmpord1"), U("3"));
}

TEST_F(TInstockTest, TheStockFigureCountsEveryProductAndNeverOrders) {
  auto w = OpenPurchase();
  // P1: 5 bought, 12 sold on the seeded lines; P2 (not counted for sales) and a product with
  // no movements.
  EXPECT_EQ(w->StockOnHand("P1"), -7 * TCurrency::kTicksPerUnit);
  // The purchase line with stock code 2 raises P2 to 4. The two order lines of 100 must leave P1
  // at -7, even the one that has the same code 2, so what keeps orders out is their table and not
  // just their code.
  file_.Exec("insert into order1 (inv_no, pro_no, pro_qty, stk_post) values ('BUYN3000009', 'P2', 4, 2)");
  file_.Exec("insert into tmpord1 (inv_no, pro_no, pro_qty, stk_post) values ('TORD5000009', 'P1', 100, 3)");
  file_.Exec("insert into tmpord1 (inv_no, pro_no, pro_qty, stk_post) values ('TORD6000009', 'P1', 100, 2)");
  EXPECT_EQ(w->StockOnHand("P2"), 4 * TCurrency::kTicksPerUnit);
  EXPECT_EQ(w->StockOnHand("P1"), -7 * TCurrency::kTicksPerUnit);
  // P9 has no movements, so its figure is simply its pro_total of 42.
  file_.Exec("insert into product (pro_no, pro_name, cut_stock, pro_total) values ('P9', 'x', '1', 42)");
  NewPurchase(*w);
  w->BitBtn1->click();
  w->MaskEdit1->setText(U("P9"));
  // The handlers are called in the order a user would trigger them: entering the code box, then
  // Enter in it.
  w->MaskEdit1Enter();
  w->MaskEdit1KeyPress();
  EXPECT_EQ(w->EditStock->text(), U("42"));
  EXPECT_EQ(w->LabelStock->text(), U("คงเหลือ : 42"));
}

// P5 starts at 0, so 12 bought less 7 sold leaves 5. Lowering the line from 12 to 6 would take
// away 6 and is refused; 7 takes away exactly 5 and is saved.
TEST_F(TInstockTest, ASavedPurchaseLineIsLoweredByAtMostTheStockOnHand) {
  file_.Exec("insert into product (pro_no, pro_name, cut_stock, pro_total, pro_bprice) values ('P5', 'x', '1', 0, 3)");
  auto w = OpenPurchase();
  NewPurchase(*w);
  AddLine(*w, "P5", "12");
  w->Button1->click();
  file_.Exec("insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values ('OLDN1000002', 'P5', 7, 1)");
  // Stock 5 on hand, the figure shown adds nothing back.
  fakes_.Boxes.Log.clear();
  EditLine(*w, 0, "6");
  EXPECT_EQ(w->EditStock->text(), U("5"));
  // Opening a saved line for editing shows a box of its own first, so the refusal is looked for as
  // the last text and not the only one.
  EXPECT_EQ(Texts().back(), kNotEnoughStock);
  EXPECT_EQ(Value("select pro_qty from order1 where pro_no = 'P5'"), U("12"));
  w->Button1->click();
  EditLine(*w, 0, "7");
  EXPECT_EQ(Value("select pro_qty from order1 where pro_no = 'P5'"), U("7"));
  // Raising, a new line and an uncounted product are always accepted.
  EditLine(*w, 0, "30");
  // After the lowering to 7 the stock is 7 - 7 = 0, and going up to 30 is still accepted.
  EXPECT_EQ(Value("select pro_qty from order1 where pro_no = 'P5'"), U("30"));
}

// The first check can work from the figure of 5 shown when the line was opened, and going from 12
// to 7 fits that. The second sale brings the real stock down to 4, so only a fresh reading during
// the save can refuse the 5 taken away.
TEST_F(TInstockTest, TheLoweringLimitIsCheckedAgainInsideTheLineSave) {
  file_.Exec("insert into product (pro_no, pro_name, cut_stock, pro_total, pro_bprice) values ('P5', 'x', '1', 0, 3)");
  auto w = OpenPurchase();
  NewPurchase(*w);
  AddLine(*w, "P5", "12");
  w->Button1->click();
  file_.Exec("insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values ('OLDN1000002', 'P5', 7, 1)");
  w->Lines().First();
  w->BitBtn3->click();
  EXPECT_EQ(w->EditStock->text(), U("5"));
  // Another workstation sells one more after the figure was shown: 7 is now too low.
  file_.Exec("insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values ('OLDN1000003', 'P5', 1, 1)");
  // Cleared after the line is opened, which drops the total's box and lets the next check demand
  // exactly one message.
  fakes_.Boxes.Log.clear();
  w->EditQty->setText(U("7"));
  w->Button2->click();
  EXPECT_EQ(Texts(), std::vector<QString>{kNotEnoughStock});
  EXPECT_EQ(Value("select pro_qty from order1 where pro_no = 'P5'"), U("12"));
}

TEST_F(TInstockTest, SupplierZeroIsLookedUpAndAnUnknownCodeIsRefused) {
  auto w = OpenPurchase();
  w->SpeedButton1->click();
  w->Edit2->setText(U("0"));
  w->Edit2KeyPress();
  EXPECT_EQ(w->EditCustName->text(), U("ผู้ขายรหัสศูนย์"));
  // An unknown code gives one message and empties the code box, so it cannot stay behind as if it
  // were a supplier.
  w->Edit2->setText(U("S9"));
  fakes_.Boxes.Log.clear();
  w->Edit2KeyPress();
  EXPECT_EQ(Texts(), std::vector<QString>{U(kMsgPartyNotFound)});
  EXPECT_TRUE(w->Edit2->text().isEmpty());
  // A saved document of supplier "0" shows the supplier's row, not a walk-in.
  w->Edit2->setText(U("0"));
  w->Edit2KeyPress();
  w->ComboSale->setCurrentIndex(0);
  w->ComboTerm->setEditText(U("สด"));
  fakes_.Boxes.Inputs.push_back(U("000001"));
  w->Button88->click();
  EXPECT_EQ(Value("select cust_name from order0"), U("ผู้ขายรหัสศูนย์"));
  EXPECT_EQ(w->EditCustName->text(), U("ผู้ขายรหัสศูนย์"));
}

TEST_F(TInstockTest, TheTermSetsTheDueDateAtOnce) {
  auto w = OpenPurchase();
  // The two boxes must also be reachable under these Qt object names, which differ from the member
  // names.
  EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("ComboBox1")), w->ComboTerm);
  EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("DBEdit4")), w->EditDueDate);
  // The window is not shown in this test, so isVisible would be false for its children; isHidden
  // tells whether a box was hidden on purpose.
  EXPECT_FALSE(w->ComboTerm->isHidden());
  EXPECT_FALSE(w->EditDueDate->isHidden());
  // Each under its caption.
  EXPECT_EQ(w->LabelTerm->text(), U("การชำระเงิน"));
  EXPECT_EQ(w->LabelDueDate->text(), U("วันครบชำระ"));
  EXPECT_FALSE(w->LabelTerm->isHidden());
  EXPECT_FALSE(w->LabelDueDate->isHidden());
  w->SpeedButton1->click();
  // The date goes in before the term, because changing the term works out the due date from the
  // date in the box at that moment.
  w->EditInvDate->setText(U("01/02/2550"));
  w->ComboTerm->setEditText(U("30 ว."));
  EXPECT_EQ(w->EditDueDate->text(), DueDateFromTerm(U("01/02/2550"), U("30 ว.")));
  // The fixed date backs up the comparison with the helper, which would also pass if both were
  // wrong in the same way. February 2550 has 28 days, so 30 days after the 1st is 3 March.
  EXPECT_EQ(w->EditDueDate->text(), U("03/03/2550"));
}

// Purchases and orders: the date typed key by key, then the supplier code, is the date saved and
// the due date follows it when the field is left; no box while typing.
TEST_F(TInstockTest, ADateTypedKeyByKeyThenTheSupplierIsTheDateSaved) {
  for (int kind : {3, 5}) {
    SCOPED_TRACE(kind);
    auto w = OpenPurchase(kind);
    fakes_.Boxes.Log.clear();
    w->SpeedButton1->click();
    // With the whole text selected, the first key replaces the date already in the box instead of
    // adding to it.
    w->EditInvDate->selectAll();
    testing::TypeKeys(w->EditInvDate, U("01/02/2550"));
    EXPECT_TRUE(Texts().empty());
    testing::PressKey(w->EditInvDate, Qt::Key_Return);
    testing::TypeKeys(w->Edit2, U("S1"));
    testing::PressKey(w->Edit2, Qt::Key_Return);
    EXPECT_EQ(w->EditCustName->text(), U("ผู้ขายหนึ่ง"));
    EXPECT_EQ(w->EditInvDate->text(), U("01/02/2550"));
    EXPECT_EQ(w->EditDueDate->text(), U("03/03/2550"));  // the supplier's 30 days
    EXPECT_TRUE(Texts().empty());
    // The term is left as the supplier lookup filled it, so the due date saved below still rests
    // on the supplier's 30 days.
    w->ComboSale->setCurrentIndex(0);
    fakes_.Boxes.Inputs.push_back(U("000001"));
    w->Button88->click();
    const std::string table = kind == 3 ? "order0" : "tmpord";
    EXPECT_EQ(Value("select inv_date from " + table), U("01/02/2550"));
    EXPECT_EQ(Value("select due_date from " + table), U("03/03/2550"));
    w->close();
  }
}

// The order of the fields is date, term, due date, staff, reference, bill discount and save
// button. With have_vat "1" the bill discount is passed over and Enter in the reference goes
// straight to the save button.
TEST_F(TInstockTest, EnterWalksTheHeaderToSaveAndTheTermBoxPassesOnWhileBrowsing) {
  for (const char* have_vat : {"0", "1"}) {
    SCOPED_TRACE(have_vat);
    Settings(std::string("have_vat = '") + have_vat + "'");
    auto w = OpenPurchase();
    // hasFocus is true only inside the active window, so the window has to be shown and activated
    // before the focus checks mean anything.
    w->show();
    QApplication::setActiveWindow(w.get());
    w->SpeedButton1->click();
    w->Edit2->setText(U("S1"));
    w->Edit2KeyPress();
    w->EditInvDate->setText(U("01/02/2550"));
    // This name belongs to staff number 00002, so the check on SaleNo below fails if the window
    // just keeps the first staff member.
    w->ComboSale->setCurrentIndex(w->ComboSale->findText(U("สมศรี")));
    w->EditInvDate->setFocus();
    emit w->EditInvDate->returnPressed();
    EXPECT_TRUE(w->ComboTerm->hasFocus());
    w->ComboTerm->setEditText(U("สด"));
    emit w->ComboTerm->lineEdit()->returnPressed();
    EXPECT_TRUE(w->EditDueDate->hasFocus());
    // Enter in the term box takes the staff member of the staff box and the due date.
    EXPECT_EQ(w->Header().SaleNo, "00002");
    // The term now stands for cash, which adds no days, so the due date equals the document date.
    EXPECT_EQ(w->EditDueDate->text(), U("01/02/2550"));
    emit w->EditDueDate->returnPressed();
    EXPECT_TRUE(w->ComboSale->hasFocus());
    // The staff box gets a real key event sent to the combo box itself, while the other fields are
    // driven through the returnPressed signal.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w->ComboSale, &enter);
    EXPECT_TRUE(w->EditRef->hasFocus());
    emit w->EditRef->returnPressed();
    if (std::string(have_vat) == "0") {
      EXPECT_TRUE(w->EditBillDiscount->hasFocus());
      emit w->EditBillDiscount->returnPressed();
    }
    EXPECT_TRUE(w->Button88->hasFocus());
    // Browsing: the term cannot be entered, and Enter in the bill discount stays there.
    w->SpeedButton6->click();
    w->ComboTerm->setFocus();
    EXPECT_TRUE(w->EditDueDate->hasFocus());
    w->EditBillDiscount->setFocus();
    emit w->EditBillDiscount->returnPressed();
    EXPECT_FALSE(w->Button88->hasFocus());
    w->close();
  }
}

TEST_F(TInstockTest, ASupplierPickedInModeFourKeepsItsDiscountWithNoBillDiscount) {
  Settings("have_vat = '1'");
  auto w = OpenPurchase();
  // The open window registers itself as the supplier target and not as the member target, so a
  // pick cannot land in the wrong kind of window.
  EXPECT_EQ(SupplierPickTarget(), w.get());
  EXPECT_NE(MemberPickTarget(), w.get());
  w->SpeedButton1->click();
  TPickedParty picked;
  picked.CustNo = "S1";
  // The picked record carries its texts as CP874 bytes, not UTF-8, so Thai values are converted
  // before they are handed over.
  picked.CustName = platform::Utf8ToCp874("ผู้ขายหนึ่ง");
  picked.Cre = platform::Utf8ToCp874("30 ว.");
  picked.Disc = "15";
  SupplierPickTarget()->TakeParty(picked);
  // The due date is brought up to date by a separate call after TakeParty, since it needs the term
  // that has just been taken over.
  SupplierPickTarget()->UpdateDueDate();
  EXPECT_EQ(w->Edit2->text(), U("S1"));
  EXPECT_EQ(w->EditBillDiscount->text(), U("15.00"));
  EXPECT_FALSE(w->EditDueDate->text().isEmpty());
  w->ComboSale->setCurrentIndex(0);
  fakes_.Boxes.Inputs.push_back(U("000001"));
  w->Button88->click();
  // A line of 2 at 50 gives the bill an amount. Without it, a discount of 0 would prove nothing
  // about the supplier's 15 being left out.
  AddLine(*w, "P1", "2", "50");
  EXPECT_EQ(Value("select cust_disc from order0"), U("15"));
  EXPECT_EQ(Value("select discount from order0"), U("0"));
  EXPECT_EQ(Value("select cust_cre from order0"), U("30 ว."));
  w->close();
  // Closing must clear the target; otherwise a later pick would go through a pointer to a window
  // that is gone.
  EXPECT_EQ(SupplierPickTarget(), nullptr);
}

TEST_F(TInstockTest, TheRegisterButtonOpensTheSupplierRegisterInPickMode) {
  RegisterPartyWindows();
  // The database path and connection settings are put into the shared state before the button is
  // clicked, so that the register opens on this test's own data.
  AppState().DatabaseFilePath = QString::fromStdString(TWindowFolderTest::Settings().DatabaseFilePath);
  AppState().DbMultiUser = true;
  AppState().DbMaxConnections = 5;
  auto w = OpenPurchase();
  w->SpeedButton1->click();
  w->Button10->click();
  EXPECT_EQ(AppState().SupplierPickMode, U("1"));
  TRef_Supply_Sql* picker = nullptr;
  // The click gives back no pointer to the register, so it is searched for among the application's
  // top-level windows.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<TRef_Supply_Sql*>(top)) picker = found;
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->PickMode(), U("1"));
  picker->onActivated();
  picker->close();  // hands the row shown back
  EXPECT_EQ(AppState().SupplierPickMode, U("0"));
  // Both suppliers are accepted, because the test does not depend on which row the register shows
  // first.
  EXPECT_TRUE(w->Edit2->text() == U("0") || w->Edit2->text() == U("S1")) << w->Edit2->text().toStdString();
  EXPECT_FALSE(w->EditCustName->text().isEmpty());
}

TEST_F(TInstockTest, HeaderSaveRefusesAnUnknownStaffNameAndANonNumberDiscount) {
  auto w = OpenPurchase();
  struct Case {
    const char* staff;
    const char* discount;
    const char* message;
  };
  // Each case has one wrong field. A null staff means the first valid name is chosen, so only the
  // discount "1x" can cause the refusal.
  const Case cases[] = {
      {"ไม่มีชื่อนี้", "0", "ข้อมูล พนักงาน ไม่ถูกต้อง ..."},
      {nullptr, "1x", "ตัวเลข...ไม่ถูกต้อง "},
  };
  for (const Case& c : cases) {
    w->SpeedButton1->click();
    w->Edit2->setText(U("S1"));
    w->Edit2KeyPress();
    if (c.staff != nullptr) {
      w->ComboSale->setEditText(U(c.staff));
    } else {
      w->ComboSale->setCurrentIndex(0);
    }
    w->EditBillDiscount->setText(U(c.discount));
    fakes_.Boxes.Log.clear();
    w->Button88->click();
    EXPECT_EQ(Texts(), std::vector<QString>{U(c.message)}) << c.message;
    EXPECT_EQ(Value("select count(*) from order0"), U("0"));
    // The refused header is still being edited, so it is cancelled to let the next case start from
    // a new document.
    w->SpeedButton6->click();
  }
  // The staff number saved is that of the name in the box at save.
  w->SpeedButton1->click();
  w->Edit2->setText(U("S1"));
  w->Edit2KeyPress();
  w->ComboSale->setCurrentIndex(w->ComboSale->findText(U("สมศรี")));
  // Typed after the supplier lookup, so 12.5 is what gets saved instead of S1's 15.
  w->EditBillDiscount->setText(U("12.5"));
  fakes_.Boxes.Inputs.push_back(U("000001"));
  w->Button88->click();
  EXPECT_EQ(Value("select sale_no from order0"), U("00002"));
  EXPECT_EQ(Value("select cust_disc from order0"), U("12.5"));
}

TEST_F(TInstockTest, ALineEditFirstShowsTheSumTotal) {
  auto w = OpenPurchase();
  // Supplier "0" keeps the total at 25 x 50 = 1250; S1's discount could change it.
  NewPurchase(*w, "0");  // no bill discount
  AddLine(*w, "P2", "25", "50");
  w->Button1->click();
  ASSERT_EQ(Value("select sum_total from order0"), U("1250"));
  fakes_.Boxes.Log.clear();
  w->Lines().First();
  w->BitBtn3->click();
  // Fatal on purpose, because calling front() on an empty vector is undefined.
  ASSERT_FALSE(Texts().empty());
  EXPECT_EQ(Texts().front(), U("1250"));
}

TEST_F(TInstockTest, LevelFourSeesDeleteButNotEdit) {
  // Levels 1 to 3 edit documents; nobody logged in (0) is no level at all.
  for (int level : {0, 1, 3, 4}) {
    // Set before the window opens, so each pass builds its toolbar for the level being tested.
    AppState().UserLevel = level;
    auto w = OpenPurchase();
    EXPECT_FALSE(w->SpeedButton3->isHidden()) << level;
    EXPECT_EQ(w->SpeedButton4->isHidden(), level == 0 || level == 4) << level;
    EXPECT_TRUE(w->PrintButtons[0]->isEnabled());
    w->close();
  }
}

TEST_F(TInstockTest, PrintHandsOverTheModeAndTheLayout) {
  for (int doc_kind : {3, 5}) {
    Printed.clear();
    auto w = OpenPurchase(doc_kind);
    NewPurchase(*w);
    EXPECT_EQ(w->PrintButtons[0]->text(), doc_kind == 3 ? U("ใบซื้อ/นำเข้า") : U("ใบสั่งซื้อ"));
    EXPECT_TRUE(w->PrintButtons[1]->isHidden());
    EXPECT_EQ(w->PrintButtons[1]->text(), U("------"));
    w->PrintButtons[0]->click();
    // Layouts 2 and 3 are asked for directly, past the hidden buttons, and must hand nothing over:
    // one entry in Printed is expected in total.
    w->PrintButtonClick(2);
    w->PrintButtonClick(3);
    ASSERT_EQ(Printed.size(), 1u);
    EXPECT_EQ(Printed[0].Layout, doc_kind == 3 ? "TPrn_TmpORD8" : "TPrnORD3");
    EXPECT_TRUE(Printed[0].Preview);
    EXPECT_EQ(Printed[0].DocKind, doc_kind);
    EXPECT_EQ(Printed[0].PrintKind, 1);
    EXPECT_EQ(Printed[0].DocNo, w->EditInvNo->text());
    w->close();
  }
}

// Opening the purchase window sets the shared DocKind to 3 while the sales window is open. The
// sale must still be numbered SALN1000001 and land in invoice1, so each window has to work from
// its own mode.
TEST_F(TInstockTest, SalesAndPurchaseWindowsSaveSideBySide) {
  auto sales = Open(1);
  auto purchase = OpenPurchase();
  NewDocument(*sales, "M1");
  NewPurchase(*purchase);
  AddLine(*purchase, "P1", "3", "50");
  AddLine(*sales, "P1", "1");
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALN1000001'"), U("1"));
  EXPECT_EQ(Value("select pro_qty from order1 where inv_no = 'PURN3000001'"), U("3"));
}

TEST_F(TInstockTest, AFailedHeaderOrLineSaveLeavesTheFileAndTheToolbarReady) {
  auto w = OpenPurchase();
  // Row counts, counter and total are joined into one text, so a single comparison shows whether a
  // failed save left a trace in any of them.
  auto snapshot = [this] {
    return Value("select count(*) from order0") + "/" + Value("select count(*) from order1") + "/" +
           Value("select que_ord_n from que") + "/" + Value("select sum_total from order0");
  };
  // Step 0 fails the first statement and step 1 lets that through and fails the second, which
  // shows that the counter update is undone as well.
  for (int step = 0; step < 2; ++step) {  // the header save's statements: que, header
    int seen = 0;
    w->Core().SetStatementHook([&](std::string_view) {
      if (seen++ == step) throw std::runtime_error("injected");
    });
    const QString before = snapshot();
    // After a failed save the header may still be open for editing. It is filled in only when the
    // window is back to normal, so the second pass can also test saving the same header again.
    if (w->EditState() == TEditState::kNormal) {
      w->SpeedButton1->click();
      w->Edit2->setText(U("S1"));
      w->Edit2KeyPress();
      w->ComboSale->setCurrentIndex(0);
    }
    fakes_.Boxes.Inputs.push_back(U("000001"));
    w->Button88->click();
    // The hook refers to variables local to this pass, so it has to be removed before they go out
    // of scope.
    w->Core().SetStatementHook({});
    EXPECT_EQ(snapshot(), before) << step;
    EXPECT_EQ(w->ToolbarState(), 1) << step;
  }
  // Without the hook the same header saves, and as 000001: the two failed attempts used up no
  // number.
  w->Button88->click();
  ASSERT_EQ(Value("select inv_no from order0"), U("PURN3000001"));
  const QString before = snapshot();
  // This time the failure comes at the header update that belongs to saving a line. The line count
  // must stay the same too, so the line and the new total are kept or dropped together.
  w->Core().SetStatementHook([](std::string_view sql) {
    if (sql.find("update order0") != std::string_view::npos) throw std::runtime_error("injected");
  });
  AddLine(*w, "P1", "2", "50");
  w->Core().SetStatementHook({});
  EXPECT_EQ(snapshot(), before);
}

TEST_F(TInstockTest, TheShellsOrderCommandOpensOneTinstock) {
  // The window classes are registered before the shell is asked to run a command that opens one.
  RegisterDocumentWindows();
  TMAIN main(QString::fromStdString(data_.WorkingFolder()));
  ASSERT_TRUE(main.StartupSucceeded());
  main.ApplyUserLevel(1);
  ASSERT_TRUE(main.RunCommand(U("mmorder")));
  auto* window = qobject_cast<Tinstock*>(main.FindWindow(U("Tinstock")));
  ASSERT_NE(window, nullptr);
  // Activation is triggered by hand before the mode is read, because the window settles its mode
  // when it is first activated.
  window->onActivated();
  EXPECT_EQ(window->Mode(), 5);
  EXPECT_TRUE(AppState().PurchaseWindowOpen);
  window->SubWindow()->close();
  EXPECT_FALSE(AppState().PurchaseWindowOpen);
}

}  // namespace
}  // namespace sdb::app
