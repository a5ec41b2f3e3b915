// Labels: creditnotes docwindow
// The credit-note window Tcreditnote1 on a small data folder (one member, two employees, one
// VAT sale invoice of 5 x 100.00 with its account row): opening on an empty file, the toolbar
// states, user levels, a line entered, shown and edited back, non-numbers that keep the panel,
// refused saves, the employee code, printing, the date search, carry-over, and a sale invoice
// that no button changes.
#include "app/documents/creditnote1.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <stdexcept>

#include "app/documents/document_window_messages.h"
#include "app/documents/document_print.h"
#include "app/shell/main_window.h"
#include "app/platform/db_navigator.h"
#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"
#include "engine/platform/timing.h"
#include "tests/app/documents/search_page_look.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app {
namespace {

using testing::DocumentSearchLook;
using testing::LookOf;
using testing::TSearchPageLook;
using testing::TWindowFolderTest;

QString U(const char* text) { return QString::fromUtf8(text); }

// Texts() is compared whole, so the trailing space belongs to the expected message.
const QString kBadNumber = U("ตัวเลข...ไม่ถูกต้อง ");
constexpr char kSale[] = "SALV2000001";

// Gives each test a fresh data folder with one member, one product and two employees, but no
// document. Tests add the documents they need through SaleInvoice and StoredNote, then drive the
// window's widgets and read the outcome back from the file.
class TCreditNoteWindowTest : public TWindowFolderTest {
 protected:
  TCreditNoteWindowTest() {
    // Cuts the platform's sleeps to a hundredth. The destructor sets the scale back to 1.0, so
    // later tests run with normal waits.
    platform::SetSleepScale(0.01);
    fakes_.Clock.Time = QDateTime(QDate(2024, 1, 15), QTime(9, 5, 3));  // 15/01/2567
    AppState().UserLevel = 1;
    // The lambda keeps a pointer to this fixture and stores requests instead of printing. The
    // destructor must therefore restore the previous printer before the fixture is gone.
    previous_printer_ = SetDocumentPrinter([this](const TDocumentPrintRequest& r) { Printed.push_back(r); });
    file_.Exec("update tovansys set type_vat = '0', prefix2 = 'SALV', view1 = '0'");
    // The member's own term is 30 days, while NewNote types the cash term. This lets a test tell a
    // term filled in by the member lookup from one that was typed.
    file_.Exec("insert into customer (cust_no, cust_name, cust_cre, cust_add1) values ('M1', :p1, :p2, :p3)",
               {"สมาชิกหนึ่ง", "30 ว.", "ถนนหนึ่ง"});
    file_.Exec("insert into product (pro_no, pro_name, pro_unit, cut_stock, tax_rate) values ('P1', :p1, :p2, '1', 7)",
               {"สินค้าหนึ่ง", "ชิ้น"});
    file_.Exec("insert into sale (sale_no, sale_name) values ('00002', :p1)", {"สมศรี"});
    file_.Exec("insert into sale (sale_no, sale_name) values ('00003', :p1)", {"สมชาย"});
  }
  ~TCreditNoteWindowTest() override {
    SetDocumentPrinter(previous_printer_);
    platform::SetSleepScale(1.0);
  }

  // A VAT sale invoice of `qty` x 100.00 with its account row, as the sales window leaves it.
  void SaleInvoice(const std::string& inv_no = kSale, const std::string& date = "10/01/2567", int qty = 5) {
    // One unit costs 100 plus 7 VAT, so the default of 5 gives 500, 35 and 535. Header, line and
    // account row all use this amount and must stay in step, because tests compare totals derived
    // from them.
    const std::string amount = std::to_string(qty * 107);
    file_.Exec("insert into invoice (inv_no, inv_type, inv_date, cust_no, cust_name, sale_no, tax_rate, total, tax, "
               "sum_total, cust_cre, of_no, ref_bill, fp, earn) values ('" + inv_no + "', '2', '" + date +
               "', 'M1', :p1, '00002', 7, " +
               std::to_string(qty * 100) + ", " + std::to_string(qty * 7) + ", " + amount + ", :p2, 'OF1', 'RB1', '1', 3)",
               {"สมาชิกหนึ่ง", "สด"});
    file_.Exec("insert into invoice1 (inv_no, cust_no, pro_no, pro_name, pro_qty, pro_unit, unit_price, price, "
               "tax_rate, tax, total, stk_post, cut_stock) values ('" + inv_no + "', 'M1', 'P1', :p1, " +
               std::to_string(qty) + ", :p2, 100, " + std::to_string(qty * 100) + ", 7, " +
               std::to_string(qty * 7) + ", " + amount + ", 1, '1')",
               {"สินค้าหนึ่ง", "ชิ้น"});
    file_.Exec("insert into bank (cust_no, inv_no, amount, fg_tran) values ('M1', '" + inv_no + "', " + amount +
               ", '2')");
    // The counter takes this number whatever it held before, so the last SaleInvoice or StoredNote
    // call decides the next number issued. Call them in ascending order, or a new note could be
    // given a number already stored.
    file_.Exec("update que set que_inv_v = '" + inv_no + "'");
  }

  // A credit note's header (INV_TYPE "0") numbered in the VAT sale sequence, with the columns
  // the window never sets filled.
  void StoredNote(const std::string& inv_no, const std::string& date) {
    // Writes no lines and no totals, which is enough for tests about listing, searching, printing
    // and numbering. The values for of_no, ref_bill, fp and earn are there so that a new note
    // wrongly inheriting them would be noticed.
    file_.Exec("insert into invoice (inv_no, inv_type, inv_date, cust_no, cust_name, sale_no, tax_rate, cust_cre, "
               "of_no, ref_bill, fp, earn) values ('" + inv_no + "', '0', '" + date +
               "', 'M1', :p1, '00002', 7, :p2, 'OF1', 'RB1', '1', 3)",
               {"สมาชิกหนึ่ง", "สด"});
    file_.Exec("update que set que_inv_v = '" + inv_no + "'");
  }

  // Sets the document kind before the constructor runs, so a kind left by an earlier test cannot
  // reach the window. A failed activation is reported but does not stop the test, and the window
  // is still returned.
  std::unique_ptr<Tcreditnote1> Open() {
    AppState().DocKind = 0;
    auto window = std::make_unique<Tcreditnote1>(TWindowFolderTest::Settings());
    EXPECT_TRUE(window->onFirstActivation());
    return window;
  }
  // Add, member code + Enter, term and employee, save.
  void NewNote(Tcreditnote1& w, const char* member = "M1", const char* staff = "สมศรี") {
    // The order matters: the member lookup fills in the member's own term, so the cash term has to
    // be typed after it. The key handler is called directly in place of a real Enter key.
    w.SpeedButton1->click();
    w.Edit2->setText(U(member));
    w.Edit2KeyPress();
    w.ComboBox1->setEditText(U("สด"));
    w.ComboBox3->setEditText(U(staff));
    w.SpeedButton8->click();
  }
  // Add line: the pick list of `ref`, its first line clicked, `credited` typed, accepted.
  void AddLine(Tcreditnote1& w, const char* credited, const char* ref = kSale) {
    // The quantity is typed after the pick, once the panel holds the chosen invoice line. It is
    // entered as a positive number; the window stores it negated.
    w.BitBtn1->click();
    w.MaskEdit2->setText(U(ref));
    w.Button10->click();
    ClickPick(w, 0);
    w.Edit15->setText(U(credited));
    w.Button2->click();
  }
  // Setting the current index does not emit a click in Qt, so the click handler is called by hand.
  // The index must be set first to give the handler its row.
  void ClickPick(Tcreditnote1& w, int row) {
    w.DBGrid3->setCurrentIndex(w.DBGrid3->model()->index(row, 0));
    w.DBGrid3CellClick();
  }
  QString Value(const std::string& sql) { return file_.Value(sql); }
  // Every column of every row `sql` reads, as text: what "byte-identical" is checked on.
  std::string Dump(const std::string& sql) {
    // Reads through a database connection of its own, so the text shows what is in the file rather
    // than what the window holds. Rows come in the order the query returns them, so compare only
    // dumps made with the same statement.
    TSDBComponentOwner owner;
    TSDBDatabase& db = MakeWindowDatabase(owner, "dump", {data_.DatabaseFile(), 5, true});
    TSDBQuery& q = owner.Create<TSDBQuery>();
    q.SetDatabaseName(db.DatabaseName());
    q.SetSQL(sql);
    q.Open();
    std::string dump;
    for (; !q.Eof(); q.Next()) {
      for (int32_t i = 0; i < q.FieldCount(); ++i) dump += q.Fields(i).AsString() + "|";
      dump += "\n";
    }
    q.Close();
    owner.FreeComponents();
    return dump;
  }
  // Covers the invoice's header, its lines, its account row and the number counter. Including the
  // counter means that a step which merely used up a number also shows as a change.
  std::string SaleState() {
    return Dump(std::string("select * from invoice where inv_no = '") + kSale + "'") +
           Dump(std::string("select * from invoice1 where inv_no = '") + kSale + "'") +
           Dump(std::string("select * from bank where inv_no = '") + kSale + "'") + Dump("select * from que");
  }
  std::vector<QString> Texts() const { return fakes_.Boxes.Texts(); }
  // Queues answers for confirmation boxes in advance, so they must be pushed before the click that
  // asks. Answers that no box takes stay queued, which is why the user level test clears them.
  void Yes(int times = 1) {
    for (int i = 0; i < times; ++i) fakes_.Boxes.Answers.push_back(TMsgAnswer::kYes);
  }

  std::vector<TDocumentPrintRequest> Printed;

 private:
  TDocumentPrinter previous_printer_;
};

TEST_F(TCreditNoteWindowTest, AnEmptyFileOpensWithAnEmptyListAndCloses) {
  auto w = Open();
  EXPECT_EQ(w->objectName(), QStringLiteral("Tcreditnote1"));
  EXPECT_EQ(w->windowTitle(), U("ใบลดหนี้/ใบกำกับภาษี"));
  EXPECT_TRUE(AppState().CreditNoteOpen);
  EXPECT_TRUE(w->DocumentList().IsEmpty());
  EXPECT_TRUE(w->SpeedButton11->isHidden());
  EXPECT_FALSE(w->SpeedButton4->isEnabled());
  EXPECT_TRUE(w->SpeedButton10->isHidden());
  EXPECT_TRUE(w->SpeedButton7->isHidden());
  EXPECT_TRUE(w->Panel8->isHidden());
  EXPECT_EQ(w->EditNet->text(), U("0.00"));
  w->close();
  EXPECT_FALSE(AppState().CreditNoteOpen);
}

TEST_F(TCreditNoteWindowTest, TheHiddenMenuCommandOpensOneWindow) {
  RegisterCreditNoteWindows();
  TMAIN main(QString::fromStdString(data_.WorkingFolder()));
  ASSERT_TRUE(main.StartupSucceeded());
  main.ApplyUserLevel(1);
  // A kind other than 0 is set first, so the Mode() of 0 checked below cannot simply be this
  // leftover value.
  AppState().DocKind = 5;
  ASSERT_TRUE(main.RunCommand(U("mmcredit_note")));
  auto* window = qobject_cast<Tcreditnote1*>(main.FindWindow(U("Tcreditnote1")));
  ASSERT_NE(window, nullptr);
  window->onActivated();
  EXPECT_EQ(window->Mode(), 0);
  EXPECT_TRUE(AppState().CreditNoteOpen);
  // While it is open the command restores it instead of making a second one.
  ASSERT_TRUE(main.RunCommand(U("mmcredit_note")));
  // The command ran twice, yet one window exists. A second instance would make this count 2.
  EXPECT_EQ(main.findChildren<Tcreditnote1*>().size(), 1);
  window->SubWindow()->close();
  EXPECT_FALSE(AppState().CreditNoteOpen);
}

TEST_F(TCreditNoteWindowTest, AHeaderSaveComputesItsDueDateAndStartsTheNeverSetColumnsEmpty) {
  SaleInvoice();
  StoredNote("SALV2000002", "11/01/2567");
  auto w = Open();
  ASSERT_EQ(w->Header().InvNo, "SALV2000002");  // a note shown before the add
  w->SpeedButton1->click();
  // An add shows a provisional number. The real one is taken from the counter at save, so a
  // cancelled add uses none up.
  EXPECT_EQ(w->DBEdit2->text(), U("TEMP0"));
  EXPECT_EQ(w->DBEdit1->text(), U("15/01/2567"));
  w->Edit2->setText(U("M1"));
  w->Edit2KeyPress();
  EXPECT_EQ(w->Edit3->text(), U("สมาชิกหนึ่ง"));
  EXPECT_EQ(w->Edit4->text(), U("ถนนหนึ่ง"));
  EXPECT_EQ(w->ComboBox1->currentText(), U("30 ว."));
  w->ComboBox3->setEditText(U("สมศรี"));
  // A term typed by hand is refused; a typed due date is replaced.
  w->ComboBox1->setEditText(U("10 ว."));
  // The header is otherwise complete, so the unknown term alone causes the refusal. State 1 means
  // that the add is still open and can be corrected.
  w->SpeedButton8->click();
  EXPECT_EQ(Texts(), std::vector<QString>{U(kMsgTermUnknown)});
  EXPECT_EQ(w->ToolbarState(), 1);
  w->ComboBox1->setEditText(U("30 ว."));
  // This date must not survive. The save works it out from the document date and the term:
  // 15/01/2567 plus 30 days is 14/02/2567.
  w->DBEdit4->setText(U("01/01/2500"));
  w->SpeedButton8->click();
  ASSERT_EQ(w->ToolbarState(), 5);
  const std::string note = "inv_no = 'SALV2000003'";
  EXPECT_EQ(Value("select due_date from invoice where " + note), U("14/02/2567"));
  EXPECT_EQ(Value("select inv_time from invoice where " + note), U("09:05:03"));
  EXPECT_EQ(Value("select inv_type from invoice where " + note), U("0"));
  // The note shown before the add has OF1, RB1, 1 and 3 in these columns. Nulls and a zero here
  // prove that the new row did not take them over.
  EXPECT_EQ(Value("select count(*) from invoice where " + note +
                  " and of_no is null and ref_bill is null and fp is null and earn = 0"),
            U("1"));
  EXPECT_EQ(w->DBEdit4->text(), U("14/02/2567"));
  EXPECT_EQ(AppState().CreditPrintDocNo, U("SALV2000003"));
  // An unknown member code is told and held by nobody.
  w->SpeedButton1->click();
  w->Edit2->setText(U("M9"));
  w->Edit2KeyPress();
  EXPECT_EQ(Texts().back(), U(kMsgPartyNotFound));
  EXPECT_TRUE(w->Edit2->text().isEmpty());
  // An empty code opens the member search; a name found by its beginning is taken.
  w->Edit2KeyPress();
  EXPECT_EQ(w->PageControl1->currentWidget(), w->fine_cust_mobile);
  EXPECT_TRUE(w->Panel2->isHidden());
  // A typed beginning is completed to the full stored name. Button 0 then takes the member found
  // back to the document page, address included.
  w->fine_cust_mobile->Entry()->setText(U("สมาชิก"));
  w->MemberSearchEnter();
  EXPECT_EQ(w->fine_cust_mobile->Entry()->text(), U("สมาชิกหนึ่ง"));
  w->fine_cust_mobile->Button(0)->click();
  EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet1);
  EXPECT_EQ(w->Edit2->text(), U("M1"));
  EXPECT_EQ(w->Edit4->text(), U("ถนนหนึ่ง"));
}

// The pick list offers VAT sale invoices only: no flat-rate sale, and no credit note, which
// shares the invoices' digit but is no sale to credit.
TEST_F(TCreditNoteWindowTest, ThePickListHoldsVatSaleInvoicesOnly) {
  SaleInvoice();
  // This sale has a line with quantity left, so its type is what must keep it out of the list.
  file_.Exec("insert into invoice (inv_no, inv_type) values ('SALN1000001', '1')");
  file_.Exec("insert into invoice1 (inv_no, pro_no, pro_qty) values ('SALN1000001', 'P1', 4)");
  auto w = Open();
  NewNote(*w);
  // Creates SALV2000002 with a line of its own, the credit note that the list has to leave out.
  AddLine(*w, "1");
  w->BitBtn1->click();
  w->Button11->click();
  std::vector<std::string> all;
  for (const TPickLine& p : w->PickList()) all.push_back(p.InvNo);
  EXPECT_EQ(all, (std::vector<std::string>{kSale}));
  EXPECT_EQ(w->DBGrid3->model()->rowCount(), 1);
  // Covers a flat-rate sale, the credit note itself, an unknown number and an empty one. Each must
  // clear both the list and the grid, so that no row from the listing before can still be picked.
  for (const char* number : {"SALN1000001", "SALV2000002", "NOPE", ""}) {
    w->MaskEdit2->setText(U(number));
    w->Button10->click();
    EXPECT_TRUE(w->PickList().empty()) << number;
    EXPECT_EQ(w->DBGrid3->model()->rowCount(), 0);
  }
  w->Button1->click();
}

TEST_F(TCreditNoteWindowTest, DeleteAsksTwiceAndKeepsANoteWithLines) {
  SaleInvoice();
  auto w = Open();
  NewNote(*w);
  AddLine(*w, "1");
  Yes();
  w->SpeedButton3->click();
  EXPECT_EQ(Texts().back(), U(kMsgHasLines));
  // Two headers remain, the sale invoice and the note, so the refusal deleted neither.
  EXPECT_EQ(Value("select count(*) from invoice"), U("2"));
  EXPECT_EQ(w->ToolbarState(), 4);
  Yes();
  w->DBGrid2->setCurrentIndex(w->LineModel()->index(0, 0));
  w->BitBtn2->click();
  // Clears the earlier messages so that Texts().front() below is the first question of this
  // delete.
  fakes_.Boxes.Log.clear();
  Yes(2);
  w->SpeedButton3->click();
  EXPECT_EQ(Texts().front(), U(kMsgConfirmDeleteFirst));
  EXPECT_EQ(Value("select count(*) from invoice where inv_no = 'SALV2000002'"), U("0"));
  // The list holds no note any more (the sale invoice is none); the deleted number is not
  // issued again.
  EXPECT_EQ(w->Header().InvNo, "");
  // The counter still stands at SALV2000002 although that note is gone, so the next save gets
  // SALV2000003.
  NewNote(*w);
  EXPECT_EQ(w->Header().InvNo, "SALV2000003");
}

TEST_F(TCreditNoteWindowTest, ToolbarStates) {
  SaleInvoice();
  StoredNote("SALV2000002", "11/01/2567");
  auto w = Open();
  struct Expect {
    const char* when;
    bool add, carry, edit, del, save, cancel, search, print, quit, nav, lines;
  };
  // Checks all the buttons in one go, with the state's name in the trace. The last group is tested
  // for being hidden rather than disabled. isHidden reads the widget's own flag, whereas isVisible
  // would also be false whenever a parent is not shown.
  auto check = [&](const Expect& e) {
    SCOPED_TRACE(e.when);
    EXPECT_EQ(w->SpeedButton1->isEnabled(), e.add);
    EXPECT_EQ(w->SpeedButton11->isEnabled(), e.carry);
    EXPECT_EQ(w->SpeedButton4->isEnabled(), e.edit);
    EXPECT_EQ(w->SpeedButton3->isEnabled(), e.del);
    EXPECT_EQ(w->SpeedButton8->isEnabled(), e.save);
    EXPECT_EQ(w->SpeedButton6->isEnabled(), e.cancel);
    EXPECT_EQ(w->SpeedButton5->isEnabled(), e.search);
    EXPECT_EQ(w->SpeedButton9->isEnabled(), e.print);
    EXPECT_EQ(w->SpeedButton2->isEnabled(), e.quit);
    EXPECT_EQ(w->DBNavigator1->isEnabled(), e.nav);
    for (QWidget* b : {static_cast<QWidget*>(w->BitBtn1), static_cast<QWidget*>(w->BitBtn2),
                       static_cast<QWidget*>(w->BitBtn3), static_cast<QWidget*>(w->Shape1)})
      EXPECT_EQ(!b->isHidden(), e.lines) << b->objectName().toStdString();
  };
  check({"activation", true, true, true, true, false, false, true, true, true, true, true});
  EXPECT_FALSE(w->SpeedButton11->isHidden());
  w->SpeedButton1->click();
  EXPECT_EQ(w->ToolbarState(), 1);
  check({"state 1: add", false, false, false, false, true, true, false, false, false, false, false});
  w->SpeedButton6->click();
  EXPECT_EQ(w->ToolbarState(), 4);
  // Cancel must bring back the same button set as activation, and the edit below must give the
  // same set as an add.
  check({"state 4: cancel", true, true, true, true, false, false, true, true, true, true, true});
  // After a cancel the print button prints the shown document.
  w->SpeedButton9->click();
  ASSERT_EQ(Printed.size(), 1u);
  EXPECT_EQ(Printed[0].DocNo, U("SALV2000002"));
  NewNote(*w);
  EXPECT_EQ(w->ToolbarState(), 5);
  check({"state 5: saved", true, true, true, true, false, false, true, true, true, true, true});
  w->SpeedButton4->click();
  check({"state 1: edit", false, false, false, false, true, true, false, false, false, false, false});
}

TEST_F(TCreditNoteWindowTest, LevelsFourAndFiveChangeNothingSaved) {
  SaleInvoice();
  {
    auto w = Open();
    NewNote(*w);
    AddLine(*w, "2");
    ASSERT_EQ(Value("select count(*) from invoice1 where stk_post = 8"), U("1"));
  }
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    AppState().UserLevel = level;
    auto w = Open();
    const bool may = level <= 3;
    EXPECT_EQ(w->MayChange(), may);
    for (QWidget* b : {static_cast<QWidget*>(w->SpeedButton4), static_cast<QWidget*>(w->SpeedButton3),
                       static_cast<QWidget*>(w->SpeedButton11), static_cast<QWidget*>(w->BitBtn2),
                       static_cast<QWidget*>(w->BitBtn3)})
      EXPECT_EQ(!b->isHidden(), may) << b->objectName().toStdString();
    // Adding a line stays visible at every level, unlike changing or deleting one.
    EXPECT_FALSE(w->BitBtn1->isHidden());
    if (may) continue;
    // The handlers themselves refuse too.
    const std::string before = Dump("select * from invoice") + Dump("select * from invoice1") + Dump("select * from que");
    // With yes already queued, a handler that did ask would go on to write and the dump would
    // differ. The empty Texts() further down shows that no question was even put.
    Yes(4);
    w->SpeedButton4Click();
    EXPECT_EQ(w->HeaderState(), TEditState::kNormal);
    w->BitBtn3Click();
    EXPECT_EQ(w->LineState(), TEditState::kNormal);
    w->BitBtn2Click();
    w->SpeedButton11Click();
    w->SpeedButton3Click();
    EXPECT_EQ(Dump("select * from invoice") + Dump("select * from invoice1") + Dump("select * from que"), before);
    EXPECT_TRUE(Texts().empty());
    // The queued answers were not taken, so they are dropped before the next level.
    fakes_.Boxes.Answers.clear();
  }
}

TEST_F(TCreditNoteWindowTest, ALineIsStoredNegativeShownNegativeAndEditedBackPositive) {
  SaleInvoice();
  auto w = Open();
  NewNote(*w);
  ASSERT_EQ(w->Header().InvNo, "SALV2000002");
  EXPECT_EQ(Value("select sale_no from invoice where inv_no = 'SALV2000002'"), U("00002"));
  AddLine(*w, "3");
  // Three of five are credited: quantity -3, and a sum of 3 x 107 = 321, stored as -321.
  EXPECT_EQ(Value("select pro_qty from invoice1 where inv_no = 'SALV2000002'"), U("-3"));
  EXPECT_EQ(Value("select inv_ref from invoice1 where inv_no = 'SALV2000002'"), U(kSale));
  EXPECT_EQ(Value("select sum_total from invoice where inv_no = 'SALV2000002'"), U("-321"));
  EXPECT_TRUE(w->Panel8->isHidden());
  QAbstractItemModel* lines = w->LineModel();
  ASSERT_EQ(lines->rowCount(), 1);
  EXPECT_EQ(lines->data(lines->index(0, 5)).toString(), U("-3.00"));
  // Old value once, the credit, its VAT and the net.
  EXPECT_EQ(w->EditOldValue->text(), U("500.00"));
  EXPECT_EQ(w->EditCredit->text(), U("-300.00"));
  EXPECT_EQ(w->EditVat->text(), U("-21.00"));
  // The corrected value is the old 500.00 less the 300.00 credited. VAT is left out of it and
  // appears in the net figure of -321.00.
  EXPECT_EQ(w->EditCorrected->text(), U("200.00"));
  EXPECT_EQ(w->EditNet->text(), U("-321.00"));

  w->DBGrid2->setCurrentIndex(lines->index(0, 0));
  w->BitBtn3->click();
  ASSERT_EQ(w->LineState(), TEditState::kEdit);
  EXPECT_EQ(w->Edit15->text(), U("3"));
  EXPECT_EQ(w->MaskEdit1->text(), U("P1"));
  EXPECT_TRUE(w->MaskEdit1->isReadOnly());
  // Picking the source line again during an edit must keep the quantity already in the field.
  ClickPick(*w, 0);
  EXPECT_EQ(w->Edit15->text(), U("3"));
  w->Edit15->setText(U("1"));
  w->Button2->click();
  EXPECT_EQ(Value("select pro_qty from invoice1 where inv_no = 'SALV2000002'"), U("-1"));
  // The edit updates the existing row. An insert would leave two rows and credit the invoice
  // twice.
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALV2000002'"), U("1"));
  EXPECT_EQ(w->EditNet->text(), U("-107.00"));

  Yes();
  w->BitBtn2->click();
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALV2000002'"), U("0"));
  EXPECT_EQ(Value("select sum_total from invoice where inv_no = 'SALV2000002'"), U("0"));
  EXPECT_EQ(w->EditNet->text(), U("0.00"));
}

TEST_F(TCreditNoteWindowTest, ANonNumberKeepsThePanelAndItsTextAndWritesNothing) {
  SaleInvoice();
  auto w = Open();
  NewNote(*w);
  // Tries each numeric field of the line panel in turn. Every round starts from a valid line and
  // spoils one field, so the message can come from that field alone.
  for (QLineEdit* edit : {w->Edit5, w->Edit8, w->Edit15, w->Edit6, w->Edit10}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    fakes_.Boxes.Log.clear();
    w->BitBtn1->click();
    w->MaskEdit2->setText(U(kSale));
    w->Button10->click();
    ClickPick(*w, 0);
    w->Edit15->setText(U("1"));
    edit->setText(U("1x"));
    w->Button2->click();
    EXPECT_EQ(Texts(), std::vector<QString>{kBadNumber});
    EXPECT_FALSE(w->Panel8->isHidden());
    EXPECT_EQ(edit->text(), U("1x"));
    // The document panel stays disabled while the line panel is open, so the header cannot be
    // changed under an unfinished line.
    EXPECT_FALSE(w->Panel2->isEnabled());
    EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALV2000002'"), U("0"));
    // Cancels the line, so that the next field starts with a newly opened panel.
    w->Button1->click();
    EXPECT_TRUE(w->Panel8->isHidden());
  }
  // The bill discount of a header save.
  fakes_.Boxes.Log.clear();
  w->SpeedButton4->click();
  w->DBEdit6->setText(U("ten"));
  w->SpeedButton8->click();
  EXPECT_EQ(Texts(), std::vector<QString>{kBadNumber});
  // The refused save leaves the header in edit state, so the entry can be corrected or cancelled.
  EXPECT_EQ(w->HeaderState(), TEditState::kEdit);
  EXPECT_EQ(w->ToolbarState(), 1);
}

TEST_F(TCreditNoteWindowTest, ARefusedSaveLeavesTheToolbarForSaveOrCancel) {
  SaleInvoice();
  auto w = Open();
  // No member entered in this add.
  w->SpeedButton1->click();
  // Term and employee are filled in, so the missing member is the one reason left for a refusal.
  w->ComboBox1->setEditText(U("สด"));
  w->ComboBox3->setEditText(U("สมศรี"));
  w->SpeedButton8->click();
  EXPECT_EQ(Texts(), std::vector<QString>{U(kMsgNoMember)});
  EXPECT_EQ(w->ToolbarState(), 1);
  EXPECT_TRUE(w->SpeedButton8->isEnabled());
  // An employee name no employee row has.
  fakes_.Boxes.Log.clear();
  w->Edit2->setText(U("M1"));
  w->Edit2KeyPress();
  w->ComboBox3->setEditText(U("ไม่มีชื่อนี้"));
  w->SpeedButton8->click();
  EXPECT_EQ(Texts(), std::vector<QString>{U(kMsgBadStaff)});
  // The engine refuses the insert.
  fakes_.Boxes.Log.clear();
  w->ComboBox3->setEditText(U("สมชาย"));
  // The hook receives the statement text, and throwing from it stands in for an engine error.
  // Matching on the insert lets the statements before it run normally.
  w->Core().SetStatementHook([](std::string_view sql) {
    if (sql.find("insert into invoice") != std::string_view::npos) throw std::runtime_error("injected");
  });
  w->SpeedButton8->click();
  EXPECT_EQ(Texts(), std::vector<QString>{U(kMsgLocked)});
  EXPECT_EQ(w->ToolbarState(), 1);
  EXPECT_TRUE(w->SpeedButton8->isEnabled());
  EXPECT_TRUE(w->SpeedButton6->isEnabled());
  // The counter still holds the sale's number, so a failed insert uses up no number. The retry
  // below, with the hook removed, saves the same entries as SALV2000002.
  EXPECT_EQ(Value("select que_inv_v from que"), U(kSale));
  w->Core().SetStatementHook({});
  w->SpeedButton8->click();
  EXPECT_EQ(w->ToolbarState(), 5);
  // SALE_NO follows the name shown, also in an edit without a new member lookup.
  EXPECT_EQ(Value("select sale_no from invoice where inv_no = 'SALV2000002'"), U("00003"));
  // This edit changes the name without entering the member again. Code and name must both follow
  // the box, going from 00003 back to 00002.
  w->SpeedButton4->click();
  w->ComboBox3->setEditText(U("สมศรี"));
  w->SpeedButton8->click();
  EXPECT_EQ(w->ToolbarState(), 5);
  EXPECT_EQ(Value("select sale_no from invoice where inv_no = 'SALV2000002'"), U("00002"));
  EXPECT_EQ(Value("select sale_name from invoice where inv_no = 'SALV2000002'"), U("สมศรี"));
}

TEST_F(TCreditNoteWindowTest, AFailedLineDeleteShowsTheLockMessage) {
  SaleInvoice();
  auto w = Open();
  NewNote(*w);
  AddLine(*w, "2");
  fakes_.Boxes.Log.clear();
  w->Core().SetStatementHook([](std::string_view sql) {
    if (sql.find("delete from invoice1") != std::string_view::npos) throw std::runtime_error("injected");
  });
  Yes();
  w->BitBtn2->click();
  EXPECT_EQ(Texts().back(), U(kMsgLocked));
  // The line and the header's total must stay together. Two units at 107 make -214, and a total
  // already reset to 0 with the line still there would be wrong.
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = 'SALV2000002'"), U("1"));
  EXPECT_EQ(Value("select sum_total from invoice where inv_no = 'SALV2000002'"), U("-214"));
}

TEST_F(TCreditNoteWindowTest, AnEditedLineWhoseInvoiceLineIsGoneIsNotSaved) {
  SaleInvoice();
  auto w = Open();
  NewNote(*w);
  AddLine(*w, "2");
  w->DBGrid2->setCurrentIndex(w->LineModel()->index(0, 0));
  w->BitBtn3->click();
  // Removes the credited invoice line behind the window's back while its edit is open. The save
  // must look for that line again instead of relying on what the panel loaded, and the stored -2
  // has to survive.
  file_.Exec(std::string("delete from invoice1 where inv_no = '") + kSale + "'");
  fakes_.Boxes.Log.clear();
  w->Edit15->setText(U("1"));
  w->Button2->click();
  EXPECT_EQ(Texts(), std::vector<QString>{U(kMsgNotFound)});
  EXPECT_EQ(Value("select pro_qty from invoice1 where inv_no = 'SALV2000002'"), U("-2"));
}

TEST_F(TCreditNoteWindowTest, PrintFollowsView1AndTheNoteShown) {
  SaleInvoice();
  StoredNote("SALV2000002", "11/01/2567");
  constexpr char kNote[] = "SALV2000002";
  // The setting selects preview, direct print or no output. The print kinds are checked in all
  // three cases, so they must be set even when nothing is printed.
  struct Case {
    const char* view1;
    int printed;
    bool preview;
  } cases[] = {{"0", 1, true}, {"1", 1, false}, {"2", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view1);
    file_.Exec(std::string("update tovansys set view1 = '") + c.view1 + "'");
    Printed.clear();
    // Neither 9 is an expected value, so the 0 and 1 checked below must have been written since.
    AppState().CreditPrintDocKind = 9;
    AppState().CreditPrintKind = 9;
    auto w = Open();
    EXPECT_EQ(AppState().CreditPrintDocNo, U(kNote));
    w->SpeedButton9->click();
    EXPECT_EQ(AppState().CreditPrintDocKind, 0);
    EXPECT_EQ(AppState().CreditPrintKind, 1);
    // Stops here on a wrong count, because Printed[0] is read further down.
    ASSERT_EQ(static_cast<int>(Printed.size()), c.printed);
    if (c.printed == 0) continue;
    EXPECT_EQ(Printed[0].Layout, "TPrnNOTE8_1_1");
    EXPECT_EQ(Printed[0].Preview, c.preview);
    EXPECT_EQ(Printed[0].DocNo, U(kNote));
    EXPECT_EQ(Printed[0].DocKind, 0);
    EXPECT_EQ(Printed[0].PrintKind, 1);
  }
}

TEST_F(TCreditNoteWindowTest, TheSearchPagesShowTheirKindsColumnsAndButtons) {
  auto w = Open();
  EXPECT_EQ(LookOf(w->Inv_Seek), DocumentSearchLook(U("ลูกค้า")));
  EXPECT_EQ(SearchHeading(w->Inv_Seek), nullptr);
  // No captions over the members' columns; the buttons one under the other.
  EXPECT_EQ(LookOf(w->fine_cust_mobile),
            (TSearchPageLook{{U("รหัส"), U("ชื่อ")},
                             1,
                             {U("CUST_NO"), U("CUST_NAME")},
                             {U("Button7: ใช้ข้อมูลนี้"), U("Button3: ยกเลิก")},
                             true}));
}

// The search runs over the window's own documents: the invoice dated on a month's first day,
// first in number order, is not one of them.
TEST_F(TCreditNoteWindowTest, TheDateSearchFindsTheFirstNoteOfAMonthsFirstDay) {
  // Of the three notes, two fall on a month's first day: SALV2000003 on 01/03 and SALV2000004 on
  // 01/02. The two sales share such dates and must not be found.
  SaleInvoice("SALV2000001", "01/01/2567");
  StoredNote("SALV2000002", "15/01/2567");
  StoredNote("SALV2000003", "01/03/2567");
  StoredNote("SALV2000004", "01/02/2567");
  SaleInvoice("SALV2000005", "01/02/2567");
  auto w = Open();
  // Opening shows the last note by number. SALV2000005 is higher but is a sale, so it is passed
  // over.
  EXPECT_EQ(AppState().CreditPrintDocNo, U("SALV2000004"));
  w->SpeedButton5->click();
  EXPECT_TRUE(w->Panel2->isHidden());
  EXPECT_EQ(w->PageControl1->currentWidget(), w->Inv_Seek);
  EXPECT_EQ(w->Inv_Seek->Model().rowCount(), 3);
  w->Inv_Seek->KindButton(1)->click();
  // Dates are stored as day/month/year text, so "01/" matches the first day of any month. The
  // match is the first in number order, SALV2000003, although SALV2000004 has the earlier date.
  w->Inv_Seek->Entry()->setText(U("01/"));
  w->Edit19KeyPress();
  EXPECT_EQ(AppState().CreditPrintDocNo, U("SALV2000003"));
  EXPECT_EQ(w->DBEdit2->text(), U("SALV2000003"));
  EXPECT_EQ(w->Inv_Seek->Entry()->text(), U("01/03/2567"));
  w->Inv_Seek->Button(0)->click();
  EXPECT_FALSE(w->Panel2->isHidden());
  EXPECT_EQ(w->PageControl1->currentWidget(), w->TabSheet1);
}

TEST_F(TCreditNoteWindowTest, CarryOverMovesTheLinesOrChangesNothing) {
  SaleInvoice();
  auto w = Open();
  NewNote(*w);
  AddLine(*w, "2");
  // Taken over whole tables, counter included, so that a new header row or a used number would
  // show up as well as a moved line.
  const std::string before = Dump("select * from invoice") + Dump("select * from invoice1") + Dump("select * from que");
  fakes_.Boxes.Answers.push_back(TMsgAnswer::kNo);
  w->SpeedButton11->click();
  EXPECT_EQ(Texts().back(), U(kMsgCarryOverCancelled));
  EXPECT_EQ(Dump("select * from invoice") + Dump("select * from invoice1") + Dump("select * from que"), before);
  EXPECT_EQ(w->HeaderState(), TEditState::kNormal);
  // A refused statement: the lock message, nothing written, the old note shown again.
  w->Core().SetStatementHook([](std::string_view sql) {
    // Fails the statement that changes the lines. Any new header or number made for the carry-over
    // must be undone too, as the dump has to equal the one taken before.
    if (sql.find("update invoice1") != std::string_view::npos) throw std::runtime_error("injected");
  });
  Yes();
  w->SpeedButton11->click();
  EXPECT_EQ(Texts().back(), U(kMsgLocked));
  EXPECT_EQ(Dump("select * from invoice") + Dump("select * from invoice1") + Dump("select * from que"), before);
  EXPECT_EQ(w->HeaderState(), TEditState::kNormal);
  EXPECT_EQ(w->ToolbarState(), 4);
  EXPECT_EQ(w->Header().InvNo, "SALV2000002");
  w->Core().SetStatementHook({});

  Yes();
  w->SpeedButton11->click();
  EXPECT_EQ(w->ToolbarState(), 5);
  EXPECT_EQ(w->HeaderState(), TEditState::kNormal);
  // The credit moves in full: the new note gets -2 and its sum of -214. The old note keeps its
  // line at quantity 0 and its sum drops to 0, so the goods are not credited twice.
  EXPECT_EQ(Value("select pro_qty from invoice1 where inv_no = 'SALV2000003'"), U("-2"));
  EXPECT_EQ(Value("select pro_qty from invoice1 where inv_no = 'SALV2000002'"), U("0"));
  EXPECT_EQ(Value("select sum_total from invoice where inv_no = 'SALV2000002'"), U("0"));
  EXPECT_EQ(Value("select sum_total from invoice where inv_no = 'SALV2000003'"), U("-214"));
  EXPECT_EQ(Value("select ref_order from invoice where inv_no = 'SALV2000003'"), U("SALV2000002"));
  // The window shows the old note again.
  EXPECT_EQ(w->Header().InvNo, "SALV2000002");
}

// The window never lists a VAT sale invoice, so it never shows one, and no button reaches it.
TEST_F(TCreditNoteWindowTest, NoButtonChangesAVatSaleInvoice) {
  SaleInvoice();
  auto w = Open();
  ASSERT_EQ(w->Header().InvNo, "");
  EXPECT_EQ(AppState().CreditPrintDocNo, "");
  const std::string before = SaleState();
  // Compares with the state at the start and not with the step before, naming the step that first
  // caused a difference.
  auto unchanged = [&](const char* step) { EXPECT_EQ(SaleState(), before) << step; };
  Yes(2);
  w->SpeedButton3->click();
  unchanged("delete");
  Yes();
  w->SpeedButton11->click();
  unchanged("carry-over");
  w->SpeedButton4->click();
  EXPECT_EQ(w->HeaderState(), TEditState::kNormal);
  // Called as a handler, because a click on a disabled button does nothing in Qt and would prove
  // less.
  w->SpeedButton8Click();
  unchanged("edit and save");
  w->BitBtn1->click();
  EXPECT_EQ(w->LineState(), TEditState::kNormal);
  w->Button2Click();
  unchanged("line add");
  w->DBGrid2->setCurrentIndex(w->LineModel()->index(0, 0));
  w->BitBtn3->click();
  EXPECT_EQ(w->LineState(), TEditState::kNormal);
  Yes();
  w->BitBtn2->click();
  unchanged("line edit and delete");
  w->SpeedButton9->click();
  w->SpeedButton5->click();
  w->Inv_Seek->Button(0)->click();
  // An add that is cancelled must leave the counter alone, and SaleState includes the counter.
  w->SpeedButton1->click();
  w->SpeedButton6->click();
  unchanged("print, search, add and cancel");
  // SaleState reads headers of one number only. This count also rules out a stray header under
  // another number.
  EXPECT_EQ(Value("select count(*) from invoice"), U("1"));
}

}  // namespace
}  // namespace sdb::app
