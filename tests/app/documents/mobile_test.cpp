// Labels: docwindow
// The sales window Tmobile on a club-shaped data folder: captions and modes, a sale written in
// one commit, level prices, the balance notice, the stock limit, a quotation, the header checks,
// the document delete, the supervisor panel, print hand-over, the drawer, pictures, texts with
// quotes and non-numbers, and the menu command that opens it.
#include "app/documents/mobile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <stdexcept>

#include "app/documents/core/credit_note.h"
#include "app/documents/core/document_stock.h"
#include "app/documents/document_window_messages.h"
#include "app/shell/main_window.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"
#include "tests/app/documents/mobile_test_util.h"
#include "tests/app/documents/search_page_look.h"

namespace sdb::app {
namespace {

using testing::DocumentSearchLook;
using testing::LookOf;
using testing::TMobileTest;
using testing::TSearchPageLook;
using testing::U;

// U turns the message bytes into a QString, the form in which Texts() returns the boxes.
const QString kLocked = U(kMsgLocked);
// This is the start of a message: the window appends the balance it left and the unit, so a test
// must add both before comparing.
const QString kSavedBelowBalance = U(kMsgSavedBelowBalance);
const QString kNotEnoughStock = U(kMsgNotEnoughStock);

// The mode comes from two inputs, the opener's document kind and have_vat: kind 1 gives 1 or 2,
// kind 7 gives 7 or 8.
TEST_F(TMobileTest, CaptionsAndModeFollowTheOpenerAndHaveVat) {
  struct Case {
    int doc_kind;
    const char* have_vat;
    int mode;
    const char* title;
    const char* code_label;
    const char* first_print;
    bool receipt_shown, tax_shown;
  };
  const Case cases[] = {
      {1, "0", 1, "จำหน่ายสินค้าโดย ใบจำหน่าย", "รหัสลูกค้า (0=สด)", "ใบจำหน่าย", true, false},
      {1, "1", 2, "จำหน่ายสินค้าโดย ใบกำกับภาษี ", "รหัสลูกค้า (0=สด)", "ใบจำหน่าย", true, true},
      {7, "0", 7, "ใบเสนอราคา", "รหัสผู้ซื้อ", "ใบเสนอราคา", false, false},
      {7, "1", 8, "ใบเสนอราคา", "รหัสผู้ซื้อ", "ใบเสนอราคา", false, true},
  };
  for (const Case& c : cases) {
    // The setting has to be in place before Open, since the checks expect a freshly opened window
    // to show its effect.
    Settings(std::string("have_vat = '") + c.have_vat + "'");
    auto w = Open(c.doc_kind);
    EXPECT_EQ(w->Mode(), c.mode) << c.mode;
    // DocKind receives the mode and not the kind passed to Open: kind 7 with have_vat '1' leaves 8
    // here.
    EXPECT_EQ(AppState().DocKind, c.mode);
    EXPECT_TRUE(AppState().SaleWindowOpen);
    EXPECT_EQ(w->windowTitle(), U(c.title));
    EXPECT_EQ(w->LabelCustNo->text(), U(c.code_label));
    EXPECT_EQ(w->PrintButtons[0]->text(), U(c.first_print));
    // The window is not shown, so isVisible() would be false for its children whatever their
    // state. isHidden() tells whether the widget itself was hidden.
    EXPECT_EQ(!w->PrintButtons[1]->isHidden(), c.receipt_shown) << c.mode;
    EXPECT_EQ(!w->LabelTax->isHidden(), c.tax_shown) << c.mode;
    // The third button belongs to mode 2. In the other modes it stays in place, disabled and
    // labelled with dashes.
    EXPECT_EQ(w->PrintButtons[2]->isEnabled(), c.mode == 2);
    EXPECT_EQ(w->PrintButtons[2]->text(), c.mode == 2 ? U("เอกสารชุด") : U("------"));
    // Closing must drop the shared flag, otherwise the next round would find SaleWindowOpen
    // already true and prove nothing.
    w->close();
    EXPECT_FALSE(AppState().SaleWindowOpen);
  }
}

// Follows one window through a first save, a second sale, an edit and a search, then opens another
// window on the result. The number queue, the header and the account row are read back from the
// file after the saves, so the three must agree.
TEST_F(TMobileTest, ASaleWritesQueHeaderAndAccountRowInOneCommit) {
  auto w = Open();
  // TransKind is shared state. It is changed after this window opened, and the account row saved
  // below must still carry fg_tran 2.
  AppState().TransKind = QStringLiteral("0");  // an account window opened meanwhile
  // Opening draws no random number; the draw belongs to the add button.
  EXPECT_EQ(fakes_.Random.Bounds.size(), 0u);
  w->SpeedButton1->click();
  EXPECT_EQ(w->EditInvNo->text(), U("TEMP0"));
  // The unsaved document gets a temporary number from a draw with bound 999999. The fake draw
  // yields 0, hence TEMP0.
  EXPECT_EQ(fakes_.Random.Bounds, std::vector<int32_t>{999999});
  // The year is of the Buddhist era, 543 ahead: 2567 is 2024.
  EXPECT_EQ(w->EditInvDate->text(), U("15/01/2567"));
  EXPECT_EQ(w->ToolbarState(), 1);
  EXPECT_TRUE(w->BitBtn1->isHidden());  // lines only after the first save
  // setText() sends no key event, so the handler for Enter in the party field is called directly.
  w->Edit2->setText(U("M3"));
  w->Edit2KeyPress();
  EXPECT_EQ(w->EditCustName->text(), U("สมาชิก 3"));
  EXPECT_EQ(w->LabelBalance->text(), U("700.00"));
  EXPECT_EQ(w->LabelMemberType->text(), U("สมาชิกประเภท ประเภท 3"));
  // Index 1 is the second entry of the staff list and is saved as sale_no 00002.
  w->ComboSale->setCurrentIndex(1);
  // The queue is still empty, so the save asks for a first number. The reply must be waiting
  // before the click, because the fake box answers from this list during the save. 001007 becomes
  // SALN1001007, and the next sale takes SALN1001008.
  fakes_.Boxes.Inputs.push_back(U("001007"));
  w->Button88->click();
  EXPECT_EQ(Value("select que_inv_n from que"), U("SALN1001007"));
  EXPECT_EQ(Value("select count(*) from invoice where inv_no = 'SALN1001007' and cust_no = 'M3' "
                  "and sale_no = '00002' and inv_time = '09:05:03'"),
            U("1"));
  EXPECT_EQ(Value("select fg_tran from bank where inv_no = 'SALN1001007' and cust_no = 'M3'"), U("2"));
  EXPECT_EQ(w->EditState(), TEditState::kNormal);
  EXPECT_EQ(w->ToolbarState(), 5);
  EXPECT_FALSE(w->BitBtn1->isHidden());
  EXPECT_EQ(w->EditInvNo->text(), U("SALN1001007"));
  // The saved number is also put in shared state for printing, in place of the temporary one.
  EXPECT_EQ(AppState().PrintDocNo, U("SALN1001007"));
  // The next sale follows without a box.
  NewDocument(*w, "0");
  // Party code 0 is the cash customer: the number runs on by one, and the header gets fg_ok 1 and
  // the name for cash.
  EXPECT_EQ(Value("select que_inv_n from que"), U("SALN1001008"));
  EXPECT_EQ(Value("select fg_ok from invoice where inv_no = 'SALN1001008'"), U("1"));
  EXPECT_EQ(Value("select cust_name from invoice where inv_no = 'SALN1001008'"), U("สด"));
  // An edit moves the document and its account row to the new member.
  w->SpeedButton4->click();
  EXPECT_EQ(w->EditState(), TEditState::kEdit);
  w->Edit2->setText(U("M2"));
  w->Edit2KeyPress();
  w->Button88->click();
  EXPECT_EQ(Value("select cust_no from invoice where inv_no = 'SALN1001008'"), U("M2"));
  EXPECT_EQ(Value("select cust_no from bank where inv_no = 'SALN1001008'"), U("M2"));
  // An edit keeps the document's number, so the queue does not move.
  EXPECT_EQ(Value("select que_inv_n from que"), U("SALN1001008"));
  // The search page finds the first sale by a prefix of its number.
  w->SpeedButton5->click();
  EXPECT_EQ(w->Pages->currentWidget(), w->SearchPage);
  // The prefix fits both SALN1001007 and SALN1001008. The search settles on the lower number and
  // writes it in full into the entry, which the accept button then opens.
  w->SearchPage->Entry()->setText(U("SALN10010"));
  w->SearchEnter();
  EXPECT_EQ(w->SearchPage->Entry()->text(), U("SALN1001007"));
  w->SearchPage->Button(0)->click();
  EXPECT_EQ(w->Pages->currentWidget(), w->MainPage);
  EXPECT_EQ(w->EditInvNo->text(), U("SALN1001007"));
  EXPECT_EQ(w->EditCustName->text(), U("สมาชิก 3"));
  // Another window opens on the last document.
  auto other = Open();
  EXPECT_EQ(other->EditInvNo->text(), U("SALN1001008"));
  EXPECT_EQ(other->EditCustName->text(), U("สมาชิก 2"));
  // The document has no lines yet, so its total is zero.
  EXPECT_EQ(other->LabelSumTotal->text(), U("0.00"));
}

// There are two ways to pick a product and two prices for the same member: Enter in the code field
// gives the price of the member's level, the product list gives the plain sale price.
TEST_F(TMobileTest, LevelPriceByEnterInTheFieldSalePriceFromTheList) {
  auto w = Open();
  NewDocument(*w, "M3");
  w->BitBtn1->click();
  w->MaskEdit1->setText(U("P1"));
  w->MaskEdit1Enter();
  w->MaskEdit1KeyPress();
  EXPECT_EQ(w->EditPrice->text(), U("80"));  // PRO_SP3
  // ToSatang() counts hundredths of a baht, so 6000 is a price of 60. Levels 0 and 6 lie outside
  // the five price levels and give zero instead of an error.
  EXPECT_EQ(w->PriceForLevel(5).ToSatang(), 6000);
  EXPECT_EQ(w->PriceForLevel(0).ToSatang(), 0);
  EXPECT_EQ(w->PriceForLevel(6).ToSatang(), 0);
  EXPECT_EQ(w->MemberTypeName(2), U("ประเภท 2"));
  EXPECT_EQ(w->EditStock->text(), U("3"));
  EXPECT_EQ(w->LabelStock->text(), U("คงเหลือ : 3"));
  EXPECT_EQ(w->EditUnit->text(), U("ชิ้น"));
  // The grid's handler takes the product the dataset stands on, so the cursor is moved to P1
  // first.
  w->Products().Locate("PRO_NO", {TSDBValue(std::string("P1"))}, {});
  w->DBGrid3KeyPress();
  EXPECT_EQ(w->EditPrice->text(), U("100"));  // PRO_SPRICE whatever the level
  // This leaves the line editor before a new document is begun.
  w->Button1->click();

  NewDocument(*w, "0");  // walk-in: level 5
  AddLine(*w, "P2", "2");
  // P2 costs 30 at level 5, and two of them make the 60 of the header total. The number ends in 2
  // because M3's document took the first one.
  EXPECT_EQ(Value("select unit_price from invoice1 where inv_no = 'SALN1000002'"), U("30"));
  EXPECT_EQ(Value("select sum_total from invoice where inv_no = 'SALN1000002'"), U("60"));
  // A walk-in has no account, so a text stands where the balance figure would be.
  EXPECT_EQ(w->LabelBalance->text(), U("...เงินสด..."));
}

// M3 starts with 700.00. Ten at 80 make 800, and 700 - 800 leaves -100.00. The sale is still
// saved: the balance is a notice here and not a limit.
TEST_F(TMobileTest, ASaleBeyondTheBalanceShowsMinus100AndTheNotice) {
  auto w = Open();
  NewDocument(*w, "M3");
  // NewDocument may leave boxes in the log, such as the one asking for the first number. Clearing
  // it lets the comparison below see the boxes of the line alone.
  fakes_.Boxes.Log.clear();
  AddLine(*w, "P2", "10", "80");
  EXPECT_EQ(Value("select amount from bank where inv_no = 'SALN1000001'"), U("800"));
  EXPECT_EQ(w->LabelBalance->text(), U("-100.00"));
  // Told as what happened: saved, with the balance it left.
  EXPECT_EQ(Texts(), std::vector<QString>{kSavedBelowBalance + U("-100.00 บาท")});
  EXPECT_EQ(w->LineState(), TEditState::kAdd);  // the editor stays for the next line
  // The quantity goes back to 1 for the next line instead of keeping the 10.
  EXPECT_EQ(w->EditQty->text(), U("1"));
  EXPECT_FALSE(w->NoticePanel->isHidden());
  EXPECT_TRUE(w->NoticeTimer->isActive());
  EXPECT_EQ(w->NoticeTimer->interval(), 500);
  // The handler is called directly, so the test need not wait the 500 ms. One firing stops the
  // timer, hides the panel and leaves the code field empty, as nothing was typed after the save.
  w->NoticeTimerFired();
  EXPECT_FALSE(w->NoticeTimer->isActive());
  EXPECT_TRUE(w->NoticePanel->isHidden());
  EXPECT_TRUE(w->MaskEdit1->text().isEmpty());
}

// P1 has 3 in stock, so a line of 4 is refused without a row being written and a line of exactly 3
// is accepted.
TEST_F(TMobileTest, TheStockFigureLimitsSaleLinesAndCountsTheEditedLine) {
  auto w = Open();
  NewDocument(*w, "M1");
  fakes_.Boxes.Log.clear();
  AddLine(*w, "P1", "4");
  EXPECT_EQ(Texts(), std::vector<QString>{kNotEnoughStock});
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALN1000001'"), U("0"));
  AddLine(*w, "P1", "3");
  EXPECT_EQ(Value("select pro_qty from invoice1 where inv_no = 'SALN1000001'"), U("3"));
  // A posted sale line carries stk_post 1; a quotation line carries 4.
  EXPECT_EQ(Value("select stk_post from invoice1 where inv_no = 'SALN1000001'"), U("1"));
  w->Button1->click();
  w->BitBtn3->click();  // edit the saved line of 3
  EXPECT_EQ(w->LineState(), TEditState::kEdit);
  // The saved line has used up the stock, yet its own quantity counts as available while it is
  // edited: 0 left + 3 of the line = 3. Without that the line could not be saved again unchanged.
  EXPECT_EQ(w->EditStock->text(), U("3"));
  // Re-picked as another product: quantity 0.
  w->MaskEdit1->setText(U("P2"));
  w->MaskEdit1KeyPress();
  // The old quantity belonged to the old product, so choosing another one resets it and the user
  // has to enter it anew.
  EXPECT_EQ(w->EditQty->text(), U("0"));
  EXPECT_EQ(w->EditStock->text(), U("0"));
  w->Button1->click();
  // An uncounted product is never refused.
  AddLine(*w, "P2", "1000");
  // The cancelled edit left the P1 line as it was, and the line of 1000 was added beside it.
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALN1000001'"), U("2"));
}

// M3 pays 80 for P1 in a sale, but a quotation uses the sale price of 100. 50 pieces pass although
// 3 are in stock, and the rows go to the quotation tables with a number queue of their own.
TEST_F(TMobileTest, AQuotationTakesTheSalePriceHasNoLimitAndNoAccountRow) {
  auto w = Open(7);
  NewDocument(*w, "M3");
  AddLine(*w, "P1", "50");
  EXPECT_EQ(Value("select que_quo_n from que"), U("TQUO7000001"));
  EXPECT_EQ(Value("select unit_price from quotation1"), U("100"));
  EXPECT_EQ(Value("select stk_post from quotation1"), U("4"));
  // A quotation is no debt, so the party's account must stay untouched.
  EXPECT_EQ(Value("select count(*) from bank where inv_no = 'TQUO7000001'"), U("0"));
  EXPECT_EQ(Value("select count(*) from invoice"), U("0"));
}

// With have_vat '1' a sale opens in mode 2 and is numbered with the prefix SALV2. The tax is added
// on top of the price: 100 at 7 % gives 7.00 tax and a total of 107.00.
TEST_F(TMobileTest, ATaxInvoiceTakesNoBillDiscountAndShowsTheTax) {
  Settings("have_vat = '1', type_vat = '0'");
  auto w = Open();
  NewDocument(*w, "M1");  // M1's bill discount of 20 is not taken
  EXPECT_EQ(Value("select inv_no from invoice"), U("SALV2000001"));
  EXPECT_EQ(Value("select cust_disc from invoice"), U("0"));
  EXPECT_EQ(Value("select tax_rate from invoice"), U("7"));
  AddLine(*w, "P1", "1");  // level 1: PRO_SPRICE 100 at 7 %
  EXPECT_EQ(Value("select sum_total from invoice"), U("107"));
  EXPECT_EQ(w->LabelTax->text(), U("7.00"));
  EXPECT_EQ(w->LabelSumTotal->text(), U("107.00"));
  EXPECT_FALSE(w->LabelTax->isHidden());
  // The account is charged with the tax included, the same 107 as the header total.
  EXPECT_EQ(Value("select amount from bank where inv_no = 'SALV2000001'"), U("107"));
}

// The date typed key by key before the party code is the one shown, saved and due from.
TEST_F(TMobileTest, ADateTypedBeforeThePartyCodeIsTheDateSaved) {
  auto w = Open();
  w->SpeedButton1->click();
  // The field already holds today's date. Selecting it makes the typed keys replace it instead of
  // being mixed into it.
  w->EditInvDate->selectAll();
  testing::TypeKeys(w->EditInvDate, U("03/01/2567"));
  testing::PressKey(w->EditInvDate, Qt::Key_Return);
  testing::TypeKeys(w->Edit2, U("M3"));
  testing::PressKey(w->Edit2, Qt::Key_Return);
  EXPECT_EQ(w->EditCustName->text(), U("สมาชิก 3"));
  EXPECT_EQ(w->EditInvDate->text(), U("03/01/2567"));
  w->ComboSale->setCurrentIndex(1);
  fakes_.Boxes.Inputs.push_back(U("000001"));
  w->Button88->click();
  EXPECT_EQ(Value("select inv_date from invoice where cust_no = 'M3'"), U("03/01/2567"));
  EXPECT_EQ(Texts().size(), 1u);  // the first-number box only
}

// A sale rung up with the keyboard alone: Enter on the focused "เพิ่ม", the party code and Enter,
// the staff by the arrow key, the save by its accelerator, Insert for the line editor, Enter
// through the line to "ตกลง", and Escape to end it.  "เพิ่ม" pressed while the editor is open
// starts a new document; the saved notice's timer keeps a code typed after the line was saved.
TEST_F(TMobileTest, ASaleRungUpWithKeysAlone) {
  auto w = Open();
  // Focus needs a shown, active window; without these three steps focusWidget() could be null and
  // the keys would have no receiver.
  w->resize(1000, 700);
  w->show();
  QApplication::setActiveWindow(w.get());
  // Keys go to whatever widget holds the focus at that moment. A field that passes the focus to
  // the wrong place therefore fails the test, which direct calls of the handlers would not notice.
  auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    testing::PressKey(QApplication::focusWidget(), k, m);
  };
  auto type = [&](const char* text) { testing::TypeKeys(QApplication::focusWidget(), U(text)); };
  // An accelerator clicks its button as a short animation: the click comes from the event loop.
  auto alt = [&](const char* letter, TEditState after) {
    // The Thai letter's Unicode value serves as the key code, which is how Qt matches a mnemonic
    // in a button's text.
    key(QString::fromUtf8(letter).at(0).unicode(), Qt::AltModifier);
    QElapsedTimer clock;
    clock.start();
    // Events are pumped until the wanted state is reached. The five-second bound keeps a dead
    // accelerator from hanging the test; the checks after the call then report it.
    while (w->EditState() != after && clock.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  };

  w->SpeedButton1->setFocus();
  key(Qt::Key_Return);
  ASSERT_EQ(w->EditState(), TEditState::kAdd);
  // Adding moves the focus to the party code, so typing can begin at once.
  ASSERT_EQ(QApplication::focusWidget(), w->Edit2);
  type("M3");
  key(Qt::Key_Return);
  EXPECT_EQ(w->EditCustName->text(), U("สมาชิก 3"));
  // Enter on the party code has moved the focus on to the staff list. One press of Down goes from
  // no choice to the first entry.
  key(Qt::Key_Down);
  fakes_.Boxes.Inputs.push_back(U("000001"));
  EXPECT_EQ(w->ComboSale->currentIndex(), 0);
  alt("ท", TEditState::kNormal);  // บัน&ทึก
  // On failure the last box shown is printed, since it normally tells why the save was refused.
  ASSERT_EQ(w->EditState(), TEditState::kNormal)
      << (Texts().empty() ? std::string("no box") : Texts().back().toStdString());
  ASSERT_EQ(w->EditInvNo->text(), U("SALN1000001"));

  key(Qt::Key_Insert);
  ASSERT_FALSE(w->LineEditor->isHidden());
  ASSERT_EQ(QApplication::focusWidget(), w->MaskEdit1);
  type("P2");
  key(Qt::Key_Return);  // the product, then on through the line's fields
  // At most two presses are allowed to reach the quantity. The bound stops the loop if the focus
  // never gets there, and the next check reports it.
  for (int i = 0; i < 2 && QApplication::focusWidget() != w->EditQty; ++i) key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), w->EditQty);
  w->EditQty->selectAll();
  type("2");
  // Enter is pressed as long as the focus is in a text field, so the walk does not depend on how
  // many fields follow. The null test must come before inherits(), which would otherwise be called
  // on no widget.
  while (QApplication::focusWidget() != w->Button2 && QApplication::focusWidget() != nullptr &&
         QApplication::focusWidget()->inherits("QLineEdit"))
    key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), w->Button2);
  key(Qt::Key_Return);  // ตกลง
  EXPECT_EQ(Value("select pro_qty from invoice1 where inv_no = 'SALN1000001' and pro_no = 'P2'"), U("2"));
  // The next code, typed before the saved notice's timer is due, is kept.
  EXPECT_TRUE(w->NoticeTimer->isActive());
  // This is typed between the save and the timer's firing. The handler clears the field in other
  // cases, so it has to notice that a new code has been started.
  type("P1");
  w->NoticeTimerFired();
  EXPECT_EQ(w->MaskEdit1->text(), U("P1"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(w->LineEditor->isHidden());
  EXPECT_EQ(w->LineState(), TEditState::kNormal);

  // "เพิ่ม" by its accelerator while the line editor is open: a new document, not more lines.
  key(Qt::Key_Insert);
  ASSERT_FALSE(w->LineEditor->isHidden());
  alt("พ", TEditState::kAdd);  // เ&พิ่ม
  EXPECT_TRUE(w->LineEditor->isHidden());
  EXPECT_EQ(w->EditState(), TEditState::kAdd);
  // The temporary number shows that a new header was begun, and that the saved SALN1000001 is no
  // longer the document on screen.
  EXPECT_TRUE(w->EditInvNo->text().startsWith(U("TEMP")));
  // Pressed again while that header is unsaved: the window says why nothing starts.
  fakes_.Boxes.Log.clear();
  w->SpeedButton1Click();
  EXPECT_EQ(Texts(), std::vector<QString>{U(kMsgFinishDocumentFirst)});
  w->close();
}

// Each row breaks one thing, except the last: there an unknown term is told first and the check
// goes on to the missing party, giving two boxes from one save.
TEST_F(TMobileTest, HeaderChecksShowTheirMessagesInOrderAndWriteNothing) {
  struct Case {
    const char* date;
    const char* party;
    const char* term;
    bool staff;
    std::vector<QString> texts;
  };
  const Case cases[] = {
      {"32/01/2567", "M1", "สด", true, {U(kMsgBadDate)}},
      {"ab/01/2567", "M1", "สด", true, {U(kMsgBadDate)}},
      {"15/01/2567", "M1", "", true, {U(kMsgBadTerm)}},
      {"15/01/2567", "M1", "สด", false, {U(kMsgBadStaff)}},
      {"15/01/2567", "", "8 ว.", true,
       {U(kMsgTermUnknown), U(kMsgNoMember)}},
  };
  auto w = Open();
  for (const Case& c : cases) {
    w->SpeedButton1->click();
    // An empty code is not confirmed with Enter, because that would open the party search page
    // instead of staying on the header.
    if (*c.party != '\0') {
      w->Edit2->setText(U(c.party));
      w->Edit2KeyPress();
    }
    // The party handler fills header fields from the member, so the values under test are set
    // after it and cannot be overwritten.
    w->EditInvDate->setText(U(c.date));
    w->ComboTerm->setEditText(U(c.term));
    w->ComboSale->setCurrentIndex(c.staff ? 0 : -1);
    // Cleared just before the save, so that the expected list holds the boxes of the save alone.
    fakes_.Boxes.Log.clear();
    w->Button88->click();
    EXPECT_EQ(Texts(), c.texts) << c.date << c.term;
    EXPECT_EQ(w->EditState(), TEditState::kAdd);
    // The unsaved header is cancelled; otherwise the next round's add button would be refused
    // while this document is still open.
    w->SpeedButton6->click();
  }
  EXPECT_EQ(Value("select count(*) from invoice"), U("0"));
  // Rows with fg_tran 2 are the ones a sale writes, so the count is limited to them.
  EXPECT_EQ(Value("select count(*) from bank where fg_tran = '2'"), U("0"));
  // A refused save must not use up a number: the queue is still empty.
  EXPECT_EQ(Value("select que_inv_n from que"), U(""));
}

TEST_F(TMobileTest, NonNumbersInTheLineEditorAndQuotesInCodesWriteNothingUnsafe) {
  auto w = Open();
  NewDocument(*w, "M1");
  // The same text is tried in the quantity and in the price, as either one alone must stop the
  // line.
  for (const char* field : {"qty", "price"}) {
    fakes_.Boxes.Log.clear();
    w->BitBtn1->click();
    w->MaskEdit1->setText(U("P2"));
    w->MaskEdit1KeyPress();
    (std::string(field) == "qty" ? w->EditQty : w->EditPrice)->setText(U("abc"));
    w->Button2->click();
    EXPECT_EQ(Texts(), std::vector<QString>{U("ตัวเลข...ไม่ถูกต้อง ")}) << field;
    w->Button1->click();
  }
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALN1000001'"), U("0"));
  // A code with a quote is a parameter: the product is found, a party is not.
  AddLine(*w, "Q'1", "1");
  EXPECT_EQ(Value("select pro_name from invoice1 where inv_no = 'SALN1000001'"), U("ของมีเครื่องหมาย"));
  w->Button1->click();
  w->SpeedButton4->click();
  fakes_.Boxes.Log.clear();
  // Placed inside the SQL text, this would turn the condition into one that holds for every row
  // and would find a party. As a value it is merely an unknown code.
  w->Edit2->setText(U("x' or '1'='1"));
  w->Edit2KeyPress();
  EXPECT_EQ(Texts(), std::vector<QString>{U(kMsgPartyNotFound)});
  EXPECT_TRUE(w->Edit2->text().isEmpty());
  // An unknown party has a balance of zero; the call does not fail.
  EXPECT_EQ(w->AccountBalance("x' or '1'='1").ToSatang(), 0);
}

// The delete asks for confirmation first and looks for lines afterwards, so a document with lines
// shows both boxes and stays. Once its line is gone it can be deleted together with its account
// row.
TEST_F(TMobileTest, ADocumentWithLinesIsNotDeletedAnEmptyOneIsAndTheNumbersFollow) {
  auto w = Open();
  NewDocument(*w, "M1");
  AddLine(*w, "P2", "1");
  w->Button1->click();
  // The fake gives these answers in turn, so they are queued before the click that asks.
  fakes_.Boxes.Answers = {TMsgAnswer::kYes};
  fakes_.Boxes.Log.clear();
  w->SpeedButton3->click();
  EXPECT_EQ(Texts(), (std::vector<QString>{U(kMsgConfirmDeleteFirst), U(kMsgHasLines)}));
  EXPECT_EQ(Value("select count(*) from invoice"), U("1"));
  // The line goes (level 1 may change saved lines), then the document.
  fakes_.Boxes.Answers = {TMsgAnswer::kYes};
  w->BitBtn2->click();
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALN1000001'"), U("0"));
  // The bill discount never takes the document below zero: the header and its account row agree.
  EXPECT_EQ(Value("select sum_total from invoice where inv_no = 'SALN1000001'"), U("0"));
  // M1's discount is 20. Without lines the bare sum would be 0 - 20 = -20, but both rows hold 0.
  EXPECT_EQ(Value("select amount from bank where inv_no = 'SALN1000001'"), U("0"));
  fakes_.Boxes.Answers = {TMsgAnswer::kYes, TMsgAnswer::kYes};
  fakes_.Boxes.Log.clear();
  w->SpeedButton3->click();
  EXPECT_EQ(Value("select count(*) from invoice"), U("0"));
  EXPECT_EQ(Value("select count(*) from bank where inv_no = 'SALN1000001'"), U("0"));
  const auto texts = Texts();
  // The message is searched for in the list, because the delete also shows its confirmation.
  EXPECT_NE(std::find(texts.begin(), texts.end(), U(kMsgRederived)), texts.end());
  EXPECT_EQ(w->ToolbarState(), 4);
  // A deleted number is not issued again.
  NewDocument(*w, "M1");
  // The new document takes 2 although no document numbered 1 exists any more: the queue, and not
  // the remaining rows, decides.
  EXPECT_EQ(Value("select count(*) from invoice where inv_no = 'SALN1000002'"), U("1"));
}

// A level 4 user can add lines but not change saved ones until a supervisor signs in on the panel.
// The grant lasts until it is revoked.
TEST_F(TMobileTest, LevelFourAsksForASupervisorWithTheStoredHash) {
  // Level 3 may approve. Levels 4 and 0 are refused below even with their right passwords.
  AddUser("boss", "secret", 3);
  AddUser("clerk", "clerk1", 4);
  AddUser("nobody", "none", 0);
  AppState().UserLevel = 4;
  auto w = Open();
  EXPECT_TRUE(w->SpeedButton3->isHidden());
  EXPECT_TRUE(w->SpeedButton4->isHidden());
  NewDocument(*w, "M1");
  AddLine(*w, "P2", "1");
  w->Button1->click();
  // Without a grant the edit button opens the supervisor panel, and the line editor stays closed.
  w->BitBtn3->click();
  EXPECT_FALSE(w->SupervisorPanel->isHidden());
  EXPECT_EQ(w->LineState(), TEditState::kNormal);
  struct Login {
    const char* user;
    const char* password;
    bool granted;
  };
  // The successful login comes last: a grant stays in force, so after it the refused rows could no
  // longer show false.
  const Login logins[] = {{"boss", "wrong", false},  {"nobody", "none", false}, {"clerk", "clerk1", false},
                          {"boss' --", "x", false}, {"boss", "secret", true}};
  for (const Login& l : logins) {
    fakes_.Boxes.Log.clear();
    w->SupervisorUser->setText(U(l.user));
    w->SupervisorPassword->setText(U(l.password));
    w->Button16->click();
    EXPECT_EQ(w->MayChangeSavedLines(), l.granted) << l.user;
    EXPECT_EQ(Texts().empty(), l.granted) << l.user;
    if (!l.granted) {
      // A wrong password, too low a level and an unknown user all give the same text, so the box
      // does not tell which one it was.
      EXPECT_EQ(Texts(), std::vector<QString>{U(kMsgNoSupervisor)});
    }
    // No box may repeat the password that was typed.
    for (const auto& shown : fakes_.Boxes.Log) EXPECT_FALSE(shown.text.contains(U(l.password)));
  }
  EXPECT_FALSE(w->RevokeButton->isHidden());
  // The password is wiped once it has served, while the grant itself remains for the edit below.
  EXPECT_TRUE(w->SupervisorPassword->text().isEmpty());
  w->BitBtn3->click();
  EXPECT_EQ(w->LineState(), TEditState::kEdit);
  w->Button1->click();
  w->RevokeButton->click();
  EXPECT_FALSE(w->MayChangeSavedLines());
  w->BitBtn2->click();
  EXPECT_FALSE(w->SupervisorPanel->isHidden());
  // After the revoke the delete asks for the supervisor again, and the line is still in the file.
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALN1000001'"), U("1"));
}

// line5 picks the receipt layout and view1 what is done with it: '0' previews and '1' prints,
// while '2' prints nothing.
TEST_F(TMobileTest, PrintButtonsHandOverByLine5AndView1) {
  struct Case {
    const char* line5;
    const char* view1;
    const char* layout;  // nullptr: nothing printed
    bool preview;
  };
  // A line5 of '4' shows a box instead of printing, and '9' prints nothing without a word.
  const Case cases[] = {{"0", "0", "TPrnDO8", true},         {"1", "1", "TPrnDO4s", false},
                        {"1", "2", nullptr, false},          {"2", "0", "tPos_Slip_Detail", true},
                        {"3", "1", "tPos_Slip_Detail25", false}, {"4", "0", nullptr, false},
                        {"9", "0", nullptr, false}};
  for (const Case& c : cases) {
    Settings(std::string("line5 = '") + c.line5 + "', view1 = '" + c.view1 + "'");
    auto w = Open();
    Printed.clear();
    fakes_.Boxes.Log.clear();
    w->PrintButtons[1]->click();
    // The shared print fields are filled even when no layout is handed over, so they are checked
    // in every case.
    EXPECT_EQ(AppState().PrintDocKind, 1);
    EXPECT_EQ(AppState().PrintKind, 2);
    ASSERT_EQ(Printed.size(), c.layout != nullptr ? 1u : 0u) << c.line5 << c.view1;
    if (c.layout != nullptr) {
      EXPECT_EQ(Printed[0].Layout, c.layout);
      EXPECT_EQ(Printed[0].Preview, c.preview);
      EXPECT_EQ(Printed[0].PrintKind, 2);
    }
    EXPECT_EQ(Texts().size(), std::string(c.line5) == "4" ? 1u : 0u);
  }
  // The last round left line5 at '9', which prints no sale. The quotation still goes out, since
  // its layout does not depend on that value.
  auto q = Open(7);
  Printed.clear();
  q->PrintButtons[0]->click();
  ASSERT_EQ(Printed.size(), 1u);
  EXPECT_EQ(Printed[0].Layout, "TPrnQUO3");
  EXPECT_EQ(AppState().PrintDocKind, 7);
}

TEST_F(TMobileTest, TheDrawerSends0x30OnTheSettingsPortAndPicturesComeFromThePictureFolder) {
  Settings("com_port = '3'");
  auto w = Open();
  w->Button18->click();
  ASSERT_EQ(fakes_.SerialPorts.Ports.size(), 1u);
  EXPECT_EQ(fakes_.SerialPorts.Ports[0].Name, U("COM3"));
  // The character 0 is the byte 0x30, the one byte sent to the drawer.
  EXPECT_EQ(fakes_.SerialPorts.Ports[0].Written, "0");
  Settings("com_port = '0'");
  // A new window is opened after the setting changed. Port 0 means no drawer: the button then
  // shows a box.
  auto off = Open();
  off->Button18->click();
  EXPECT_EQ(Texts(), std::vector<QString>{U("ไม่ใช้ CashDrawer")});

  QImage red(2, 2, QImage::Format_RGB32);
  red.fill(Qt::red);
  // The fake loader finds pictures by their full path. P1 alone gets one, so P2 takes the way of a
  // missing picture.
  fakes_.Images.Images[fakes_.Services.DataFolder.Picture(U("P1.jpg"))] = red;
  NewDocument(*off, "M1");
  off->BitBtn1->click();
  off->MaskEdit1->setText(U("P1"));
  off->MaskEdit1KeyPress();
  EXPECT_TRUE(off->PictureCaption->text().isEmpty());
  off->MaskEdit1->setText(U("P2"));
  off->MaskEdit1KeyPress();
  EXPECT_EQ(off->PictureCaption->text(), U("ไม่พบรูป ..."));
  // A product without a picture falls back to temp.jpg from the same folder, and the caption says
  // that none was found.
  EXPECT_EQ(fakes_.Images.Loaded.back(), fakes_.Services.DataFolder.Picture(U("temp.jpg")));
}

// The panel has nothing to offer until this party has bought the product. After a line saved at
// 42.5, the same panel offers that price and puts it into the field.
TEST_F(TMobileTest, EarlierPricesOfTheParty) {
  auto w = Open();
  NewDocument(*w, "M1");
  w->BitBtn1->click();
  w->MaskEdit1->setText(U("P2"));
  w->MaskEdit1KeyPress();
  w->Button12->click();
  EXPECT_FALSE(w->EarlierPanel->isHidden());
  // No earlier price exists yet, so there is nothing to take over.
  EXPECT_FALSE(w->Button14->isEnabled());
  w->Button13->click();
  w->EditPrice->setText(U("42.5"));
  w->Button2->click();
  w->MaskEdit1->setText(U("P2"));
  w->MaskEdit1KeyPress();
  w->Button12->click();
  EXPECT_TRUE(w->Button14->isEnabled());
  w->Button14->click();
  EXPECT_EQ(w->EditPrice->text(), U("42.5"));
  EXPECT_TRUE(w->EarlierPanel->isHidden());
}

// The header save, the line save and the line delete are each repeated with a failure one
// statement later per round, until a round gets through. After every failed round the file must
// read as before, which shows that the statements stand or fall together.
TEST_F(TMobileTest, AFailureAtEachStatementOfTheSavesLeavesTheFileAsItWas) {
  auto w = Open();
  // It stays open through all failures, so a lock or a half-finished transaction left behind would
  // show up in its own save at the end.
  auto second = Open();  // a second window on the same file
  // Joins the counts, the queue and the two amounts into one text, so a single comparison covers
  // everything the three operations write.
  auto snapshot = [this] {
    return Value("select count(*) from invoice") + "/" + Value("select count(*) from invoice1") + "/" +
           Value("select count(*) from bank") + "/" + Value("select que_inv_n from que") + "/" +
           Value("select sum_total from invoice where inv_no = 'SALN1000001'") + "/" +
           Value("select amount from bank where inv_no = 'SALN1000001'");
  };
  int failures = 0;
  // With three statements, rounds 0, 1 and 2 fail and round 3 passes. The break skips the
  // increment, so failures ends at exactly 3.
  for (int k = 0;; ++k, ++failures) {
    int seen = 0;
    // The hook runs for the statements of this window's core and throws at number k, counted from
    // 0. It refers to the local counter, so it has to be taken off before the round ends.
    w->Core().SetStatementHook([&](std::string_view) {
      if (seen++ == k) throw std::runtime_error("injected");
    });
    const QString before = snapshot();
    fakes_.Boxes.Log.clear();
    // A failed save leaves the header open with its entries, so later rounds just press save
    // again. The fields are filled in the first round, or when no document is being entered.
    if (k == 0 || w->EditState() == TEditState::kNormal) {
      w->SpeedButton1->click();
      w->Edit2->setText(U("M1"));
      w->Edit2KeyPress();
      w->ComboSale->setCurrentIndex(0);
    }
    w->Button88->click();
    w->Core().SetStatementHook({});
    // The hook never reached statement k, so this round ran without a failure.
    if (seen <= k) break;  // the save ran fewer statements: it succeeded
    EXPECT_EQ(snapshot(), before) << "header statement " << k;
    EXPECT_EQ(Texts().back(), kLocked) << k;
    // Still in the adding state: the user can try again without retyping.
    EXPECT_EQ(w->ToolbarState(), 1);
  }
  // A lower bound, so further statements may join the save without breaking the test. It also
  // catches a hook that is never called.
  EXPECT_GE(failures, 3);  // que, header, bank
  EXPECT_EQ(Value("select count(*) from invoice"), U("1"));
  failures = 0;
  for (int k = 0;; ++k, ++failures) {
    int seen = 0;
    w->Core().SetStatementHook([&](std::string_view) {
      if (seen++ == k) throw std::runtime_error("injected");
    });
    const QString before = snapshot();
    fakes_.Boxes.Log.clear();
    // The line is entered afresh in every round. The count of 1 after the loop shows that the
    // failed attempts left no rows.
    AddLine(*w, "P2", "2");
    w->Core().SetStatementHook({});
    if (seen <= k) break;
    EXPECT_EQ(snapshot(), before) << "line statement " << k;
    EXPECT_EQ(Texts().back(), kLocked) << k;
  }
  EXPECT_GE(failures, 3);  // line, header totals, bank
  w->Button1->click();
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALN1000001'"), U("1"));
  failures = 0;
  for (int k = 0;; ++k, ++failures) {
    int seen = 0;
    w->Core().SetStatementHook([&](std::string_view) {
      if (seen++ == k) throw std::runtime_error("injected");
    });
    const QString before = snapshot();
    // The confirmation is queued anew each round, since every attempt to delete asks again.
    fakes_.Boxes.Answers = {TMsgAnswer::kYes};
    w->BitBtn2->click();
    w->Core().SetStatementHook({});
    if (seen <= k) break;
    EXPECT_EQ(snapshot(), before) << "line delete statement " << k;
  }
  EXPECT_GE(failures, 3);
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALN1000001'"), U("0"));
  // The second window saw nothing of the failures and saves its own document after them.
  NewDocument(*second, "M2");
  // Number 2 follows directly on the one document saved above, so the failed rounds used up no
  // numbers.
  EXPECT_EQ(Value("select que_inv_n from que"), U("SALN1000002"));
}

// Compares columns, kind buttons, chosen kind and action buttons of a search page as one value, so
// a change to any of them shows up here.
TEST_F(TMobileTest, TheSearchPagesShowTheirKindsColumnsAndButtons) {
  auto w = Open();
  EXPECT_EQ(LookOf(w->SearchPage), DocumentSearchLook(U("ชื่อ")));
  EXPECT_EQ(SearchHeading(w->SearchPage)->objectName(), QStringLiteral("Label_SearchHeading"));
  // Side by side, no kind chosen until the party code asks for the search.
  EXPECT_EQ(LookOf(w->PartyPage), (TSearchPageLook{{U("รหัส"), U("ชื่อ")},
                                                   -1,
                                                   {U("รหัส"), U("ชื่อ")},
                                                   {U("Button7: ใช้ข้อมูลนี้"), U("Button3: ยกเลิก")},
                                                   false}));
}

// Enter on an empty code leads to the party search, which gives the party back to the header or,
// when cancelled, just returns to it.
TEST_F(TMobileTest, AnEmptyPartyCodeOpensThePartySearch) {
  auto w = Open();
  w->SpeedButton1->click();
  w->Edit2KeyPress();
  EXPECT_EQ(w->Pages->currentWidget(), w->PartyPage);
  EXPECT_TRUE(w->Toolbar->isHidden());
  // Kind 1 is the name, the second of the two kinds. It is chosen in advance because the user
  // evidently has no code at hand.
  EXPECT_TRUE(w->PartyPage->KindButton(1)->isChecked());
  w->PartyPage->Entry()->setText(U("สมาชิก 4"));
  w->PartySearchEnter();
  w->PartyPage->Button(0)->click();
  EXPECT_EQ(w->Pages->currentWidget(), w->MainPage);
  EXPECT_EQ(w->Edit2->text(), U("M4"));
  EXPECT_EQ(w->LabelMemberType->text(), U("สมาชิกประเภท ประเภท 4"));
  // A name that finds nobody leaves the code empty.
  w->Edit2->clear();
  // The field was emptied first, as Enter with a code in it would look up that party instead of
  // opening the page.
  w->Edit2KeyPress();
  w->PartyPage->Entry()->setText(U("ไม่มี"));
  fakes_.Boxes.Log.clear();
  w->PartyPage->Button(0)->click();
  EXPECT_EQ(Texts(), std::vector<QString>{U(kMsgPartyNotFound)});
  EXPECT_TRUE(w->Edit2->text().isEmpty());
  w->Edit2KeyPress();
  w->PartyPage->Button(1)->click();
  EXPECT_EQ(w->Pages->currentWidget(), w->MainPage);
  // The toolbar is hidden while the search page is open and must come back on cancel too.
  EXPECT_FALSE(w->Toolbar->isHidden());
}

// While a document is edited, a party code typed again brings back the document's stored
// reference; a party chosen on the search page starts the reference empty.
TEST_F(TMobileTest, APartyFromTheSearchPageClearsTheReferenceATypedCodeBringsTheStoredOne) {
  auto first = Open();
  NewDocument(*first, "M2");
  // The first window is gone before the row is changed behind its back, so the values seen below
  // come from a fresh read.
  first.reset();
  // The two columns get different values to tell them apart: opening the document shows ref_order,
  // and a party code typed during an edit brings ref_bill.
  file_.Exec("update invoice set ref_bill = 'RB-1', ref_order = 'PO-1'");
  auto w = Open();
  ASSERT_EQ(w->EditInvNo->text(), U("SALN1000001"));
  EXPECT_EQ(w->EditRef->text(), U("PO-1"));
  w->SpeedButton4->click();
  ASSERT_EQ(w->EditState(), TEditState::kEdit);
  w->Edit2->setText(U("M3"));
  w->Edit2KeyPress();
  EXPECT_EQ(w->EditRef->text(), U("RB-1"));
  w->Edit2->clear();
  w->Edit2KeyPress();
  ASSERT_EQ(w->Pages->currentWidget(), w->PartyPage);
  w->PartyPage->Entry()->setText(U("สมาชิก 4"));
  w->PartySearchEnter();
  w->PartyPage->Button(0)->click();
  EXPECT_EQ(w->Edit2->text(), U("M4"));
  // Had the typed code's rule applied here, RB-1 would have come back.
  EXPECT_EQ(w->EditRef->text(), U(""));
  // On a new document both start empty.
  w->SpeedButton6->click();
  w->SpeedButton1->click();
  w->Edit2->setText(U("M3"));
  w->Edit2KeyPress();
  EXPECT_EQ(w->EditRef->text(), U(""));
}

// The header shows the business picture of the data folder, in sales and quotations alike.
TEST_F(TMobileTest, TheHeaderShowsTheBusinessPicture) {
  for (int kind : {1, 7}) {
    SCOPED_TRACE(kind);
    // The first round leaves a picture behind; without this the second kind would not start with
    // an empty folder.
    fakes_.Images.Images.clear();
    auto bare = Open(kind);
    EXPECT_TRUE(bare->HeaderPicture->pixmap().isNull());  // none in the folder: left empty
    bare.reset();
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The path is built with File() and not with Picture(): this picture lies in the data folder
    // itself and not among the product pictures.
    fakes_.Images.Images[fakes_.Services.DataFolder.File(QStringLiteral("business.jpg"))] = picture;
    auto w = Open(kind);
    ASSERT_FALSE(w->HeaderPicture->pixmap().isNull());
    // The picture keeps its own size and is not scaled.
    EXPECT_EQ(w->HeaderPicture->pixmap().size(), QSize(40, 20));
  }
}

// The member register reaches the sales window through a shared target. The window sets it when a
// document is begun, and the register then calls TakeParty followed by UpdateDueDate.
TEST_F(TMobileTest, TheMemberRegisterHandsThePartyBack) {
  auto w = Open();
  w->SpeedButton1->click();
  ASSERT_EQ(MemberPickTarget(), w.get());
  TPickedParty party;
  party.CustNo = "M2";
  // The party record carries its Thai texts as CP874 bytes, so they are converted here and must
  // come out readable in the fields.
  party.CustName = ToCp874(U("สมาชิก 2"));
  party.Cre = ToCp874(U("30 ว."));
  party.Disc = "15";
  MemberPickTarget()->TakeParty(party);
  // The due date is a step of its own, taken after the party because it needs the party's term of
  // 30 days.
  MemberPickTarget()->UpdateDueDate();
  EXPECT_EQ(w->Edit2->text(), U("M2"));
  EXPECT_EQ(w->EditCustName->text(), U("สมาชิก 2"));
  EXPECT_EQ(w->EditBillDiscount->text(), U("15.00"));
  EXPECT_EQ(w->EditDueDate->text(), U("14/02/2567"));  // 15/01/2567 + 30 days
  w.reset();
  // The target is a plain pointer to the window. It must be cleared when the window goes, or the
  // register would call into a destroyed object.
  EXPECT_EQ(MemberPickTarget(), nullptr);
}

// Opens the sales window the way the menu does, by command name through the main window, instead
// of constructing it.
TEST_F(TMobileTest, TheShellsSalesCommandOpensTmobile) {
  // The window classes must be registered before the command runs, since the shell creates the
  // window through the registry.
  RegisterDocumentWindows();
  TMAIN main(QString::fromStdString(data_.WorkingFolder()));
  ASSERT_TRUE(main.StartupSucceeded());
  main.ApplyUserLevel(1);
  ASSERT_TRUE(main.RunCommand(U("mmoutstock")));
  auto* window = qobject_cast<Tmobile*>(main.FindWindow(U("Tmobile")));
  ASSERT_NE(window, nullptr);
  // The activation handler is called directly, so the checks below do not depend on the platform
  // sending an activation event.
  window->onActivated();
  EXPECT_EQ(window->Mode(), 1);
  EXPECT_TRUE(AppState().SaleWindowOpen);
  // The MDI frame is closed, which takes the sales window inside it along.
  window->SubWindow()->close();
}

}  // namespace
}  // namespace sdb::app
