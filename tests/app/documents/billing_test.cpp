// Labels: billing
// The supplier bill groups (TR_Bill) and the customer billing (TP_Bill2) windows on a real data
// file: groups by due month and kind, a typed year, runs that start their totals from 0, the
// documents of a group being those of its key and its party (the key keeps only five characters
// of the party code), the status written over them in one transaction, the customer totals
// rounded per document, the date range, the receipt's address line and what the windows hand
// to the billing forms.
#include "app/documents/billing_windows.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QKeyEvent>
#include <stdexcept>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app {
namespace {

using testing::TWindowFolderTest;

// Decodes the literal as UTF-8, so that Thai captions and messages compare as text with what the
// windows show.
QString U(const char* text) { return QString::fromUtf8(text); }

// A click on row `row` of a grid.
void SelectRow(QTableView& grid, int row) { grid.setCurrentIndex(grid.model()->index(row, 0)); }

// Gives the tests a fixed date and a recording report sink before a window is built. The tests
// fill the file first, then drive the model or the window's own buttons, and check both what the
// window shows and what the file holds afterwards.
class BillingTest : public TWindowFolderTest {
 protected:
  // The fixed date of 15 March 2024 (2567 in the Buddhist era, 543 years ahead) decides the
  // windows' starting choices: month 03 and year 2567 for the suppliers, 1 to 31 March 2024 for
  // the customers. Changing it breaks those expectations.
  BillingTest() {
    fakes_.Clock.Time = QDateTime(QDate(2024, 3, 15), QTime(9, 0));  // 15/03/2567
    fakes_.Services.ReportSink = &sink_;  // the print buttons preview here, never on screen
  }

  // A header row of `table` (order0 or invoice).
  void AddDocument(const std::string& table, const std::string& inv_no, const std::string& p_bill,
                   const std::string& cust_no, const std::string& amount, int fg_ok = 0,
                   int fg_bill = 0, const std::string& due = "31/03/2567",
                   const std::string& name = "") {
    // The table name, the amount and the two flags are spliced into the SQL while the other values
    // are bound, so `amount` must be a plain number literal. Passed as text, 100.004 reaches the
    // statement with its third decimal, which the rounding tests depend on.
    file_.Exec("insert into " + table +
                   " (inv_no, p_bill, cust_no, cust_name, inv_date, due_date, sum_total, fg_ok, "
                   "fg_bill) values (:p1, :p2, :p3, :p4, '01/03/2567', :p5, " +
                   amount + ", " + std::to_string(fg_ok) + ", " + std::to_string(fg_bill) + ")",
               {inv_no, p_bill, cust_no, name, due});
  }
  // The due date stays at the default 31/03/2567 whatever the key says, so a purchase listed under
  // another month got there by its key and not by its due date.
  void AddPurchase(const std::string& inv_no, const std::string& p_bill,
                   const std::string& cust_no, const std::string& amount, int fg_ok = 0,
                   int fg_bill = 0) {
    AddDocument("order0", inv_no, p_bill, cust_no, amount, fg_ok, fg_bill);
  }
  // Here `due` comes before `fg_bill`, the reverse of AddDocument's order. The customer name is
  // stored in the document row itself, so a window can show a name for a code that has no customer
  // record.
  void AddSale(const std::string& inv_no, const std::string& p_bill, const std::string& cust_no,
               const std::string& amount, int fg_ok = 0, const std::string& due = "31/03/2567",
               int fg_bill = 0) {
    AddDocument("invoice", inv_no, p_bill, cust_no, amount, fg_ok, fg_bill, due,
                "ลูกค้า " + cust_no);
  }
  // Asks the file with a select of its own rather than reading the window's query, so the answer
  // is what was stored and not what a dataset still holds.
  QString Status(const std::string& table, const std::string& inv_no) {
    return file_.Value("select fg_ok from " + table + " where inv_no = :p1", {inv_no});
  }
  // Column `column` of every row of `query`, the current row kept.
  static std::vector<std::string> Column(TSDBQuery& query, const char* column) {
    std::vector<std::string> values;
    // A closed query gives the same empty list as one without rows; a test that must tell them
    // apart checks Active() as well.
    if (!query.Active()) return values;
    const int64_t current = query.RecNo();
    // A NULL is returned as an empty string, so an expected "" also stands for a name that was not
    // found.
    for (query.First(); !query.Eof(); query.Next())
      values.push_back(query.FieldByName(column).IsNull() ? ""
                                                          : query.FieldByName(column).AsString());
    // The walk moves the cursor, and the documents shown depend on the selected row, so the old
    // position is put back. A position of 0 or less means there was no row to return to.
    if (current > 0) query.SetRecNo(current);
    return values;
  }
  // Nothing in these tests clears the collected texts, so an expected list covers the whole test
  // up to that point, and an empty one means that no message has appeared yet.
  std::vector<QString> Texts() const { return fakes_.Boxes.Texts(); }

  // Handed out by address in the constructor; as a member it outlives the windows, which the tests
  // build as locals.
  TRecordingReportSink sink_;
};

using Strings = std::vector<std::string>;

// --- TR_Bill --------------------------------------------------------------------------------

TEST_F(BillingTest, SupplierGroupsFollowTheDuePeriodAndKindWithTheGroupAmountsAndNames) {
  file_.Exec("insert into supply (cust_no, cust_name) values ('SUPP1', :p1)", {"ร้านหนึ่ง"});
  // A key is a 0, the last two digits of the year, the month, a kind digit and the party code.
  // 067033SUPP1 is thus year 67, month 03 and digit 3 for kind 0; 067034SUPP1 differs only in
  // digit 4, for kind 1.
  AddPurchase("B0001", "067033SUPP1", "SUPP1", "100.25");
  AddPurchase("B0002", "067033SUPP1", "SUPP1", "50.5");
  AddPurchase("B0003", "067033SUPP1", "SUPP1", "10", 0, /*fg_bill=*/1);  // amount only
  AddPurchase("B0004", "067034SUPP1", "SUPP1", "70");
  // Its due date is still in March, but month 04 in the key puts it in the April case below.
  AddPurchase("B0005", "067043GONE", "GONE", "9.99");  // no such supplier: no name
  AddPurchase("B0006", "066033SUPP1", "SUPP1", "5");

  TSDBComponentOwner owner;
  TSDBDatabase& database = MakeWindowDatabase(owner, "d_test", Settings());
  TSupplierBillModel model(owner, database);
  struct Case {
    const char* year;
    const char* month;
    int kind;
    Strings groups, names, documents;
    // In ten-thousandths: 100.25 + 50.50 + 10.00 = 160.75 gives 1607500. The 10.00 of B0003 counts
    // here although its FG_BILL of 1 keeps it out of the documents.
    int64_t total_ticks;
  };
  const Case cases[] = {
      {"2567", "03", 0, {"067033SUPP1"}, {"ร้านหนึ่ง"}, {"B0001", "B0002"}, 1607500},
      {"2567", "03", 1, {"067034SUPP1"}, {"ร้านหนึ่ง"}, {"B0004"}, 700000},
      {"2567", "04", 0, {"067043GONE"}, {""}, {"B0005"}, 99900},
      {"2566", "03", 0, {"066033SUPP1"}, {"ร้านหนึ่ง"}, {"B0006"}, 50000},
      {"2567", "05", 0, {}, {}, {}, 0},
  };
  // The cases run one after another on the same model, so a total carried over from an earlier run
  // would show in the next one, most plainly in the last case, which must come to 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.year) + "/" + c.month + " kind " + std::to_string(c.kind));
    const TBillRunResult result = model.Run(TSupplierBillModel::PeriodOf(c.year, c.month), c.kind);
    EXPECT_EQ(result, c.groups.empty() ? TBillRunResult::kEmpty : TBillRunResult::kListed);
    EXPECT_EQ(Column(model.Groups(), "p_bill"), c.groups);
    Strings names;
    for (const std::string& name : Column(model.Groups(), "mcustname")) names.push_back(name);
    // The query returns Thai text in cp874 while the literals here are UTF-8, so the expected
    // names are converted before the comparison.
    EXPECT_EQ(names, [&] {
      Strings cp874;
      for (const std::string& n : c.names) cp874.push_back(ToCp874(QString::fromStdString(n)));
      return cp874;
    }());
    EXPECT_EQ(Column(model.Documents(), "INV_NO"), c.documents);
    EXPECT_EQ(model.Total().Ticks, c.total_ticks);  // the same figure however often it runs
  }
  // Only the last two digits of the year go into the period, as they do in the key.
  EXPECT_EQ(TSupplierBillModel::PeriodOf("2567", "03"), "6703");
  // The model is closed while its database still exists; the owner frees that database on the next
  // line.
  model.Close();
  owner.FreeComponents();
}

// Until BitBtn1 has run once, a new kind changes only the caption. From then on a changed kind or
// year queries at once, and the buttons and the total follow whatever that run found.
TEST_F(BillingTest, SupplierWindowRunsOnChoicesOnlyAfterItsFirstRunAndTakesTypedYears) {
  AddPurchase("B0001", "067033SUPP1", "SUPP1", "100.004");
  AddPurchase("B0002", "067034SUPP1", "SUPP1", "30");
  TR_Bill window(Settings());
  EXPECT_EQ(window.ComboBox1->currentText(), "03");
  EXPECT_EQ(window.ComboBox2->currentText(), "2567");  // typed: the list stops at 2555
  EXPECT_EQ(window.windowTitle(), U("การรับวางบิล / จ่ายเงิน  ประเภทใบส่งของ"));
  EXPECT_EQ(window.TotalLabel->text(), "0.00");
  // Without a listed group there is nothing to print or to give a status, so these stay off until
  // a run finds one.
  for (QPushButton* button : {window.BitBtn2, window.StatusPanel->EditButton,
                              window.StatusPanel->SaveButton, window.StatusPanel->CancelButton})
    EXPECT_FALSE(button->isEnabled());

  window.KindGroup->button(1)->setChecked(true);  // before the first run: the caption only
  EXPECT_FALSE(window.Model().Groups().Active());
  EXPECT_EQ(window.windowTitle(), U("การรับวางบิล / จ่ายเงิน  ประเภทใบกำกับภาษี"));

  window.BitBtn1->click();
  EXPECT_EQ(Column(window.Model().Groups(), "p_bill"), Strings{"067034SUPP1"});
  EXPECT_EQ(window.TotalLabel->text(), "30.00");
  EXPECT_TRUE(window.BitBtn2->isEnabled());
  EXPECT_TRUE(window.StatusPanel->EditButton->isEnabled());

  window.KindGroup->button(0)->setChecked(true);  // after it: at once
  EXPECT_EQ(Column(window.Model().Groups(), "p_bill"), Strings{"067033SUPP1"});
  EXPECT_EQ(window.TotalLabel->text(), "100.00");
  EXPECT_EQ(window.windowTitle(), U("การรับวางบิล / จ่ายเงิน  ประเภทใบส่งของ"));
  // A year without groups must also clear the earlier result: the total falls from 100.00 to 0.00
  // and the edit button goes off again.
  window.ComboBox2->setCurrentText("2566");
  EXPECT_FALSE(window.Model().HasGroups());
  EXPECT_EQ(window.TotalLabel->text(), "0.00");
  EXPECT_FALSE(window.StatusPanel->EditButton->isEnabled());
  EXPECT_TRUE(Texts().empty());  // nothing found is no message

  const TBillingPrintRows rows = window.BillingPrintRows();
  EXPECT_TRUE(rows.List.empty());
  // Rows count from 0 here, so -1 is the value that cannot be mistaken for the first row.
  EXPECT_EQ(rows.CurrentRow, -1);
  EXPECT_EQ(rows.ListTotal.Ticks, 0);
}

// Two parties whose codes differ only in the sixth character end up with the same group key.
// Listing, saving and printing must therefore go by key and party together, or a status meant for
// one supplier would also reach the other's documents.
TEST_F(BillingTest, SupplierStatusIsWrittenOverTheRowsKeyAndPartyOnlyInOneTransaction) {
  // The key keeps five characters of the code: both parties' documents carry "06703312345".
  AddPurchase("A0001", "06703312345A", "12345A", "10");
  AddPurchase("A0002", "06703312345A", "12345A", "20");
  AddPurchase("A0003", "06703312345A", "12345A", "5", 0, /*fg_bill=*/1);
  AddPurchase("B0001", "06703312345B", "12345B", "40");
  file_.Exec("insert into supply (cust_no, cust_name) values ('12345B', 'Bee')");
  TR_Bill window(Settings());
  window.BitBtn1->click();
  // The party tells the two groups apart, since both keys are cut to 06703312345: the prefix
  // 067033 and the five characters 12345.
  ASSERT_EQ(Column(window.Model().Groups(), "cust_No"), (Strings{"12345A", "12345B"}));
  EXPECT_EQ(Column(window.Model().Groups(), "p_bill"), (Strings{"06703312345", "06703312345"}));
  // 10 + 20 + 5 + 40: the document with FG_BILL 1 is part of the amount, though the document list
  // below leaves it out.
  EXPECT_EQ(window.TotalLabel->text(), "75.00");
  EXPECT_EQ(Column(window.Model().Documents(), "INV_NO"), (Strings{"A0001", "A0002"}));

  // A failure at the second statement: nothing written, the message, the buttons as they were.
  window.StatusPanel->EditButton->click();
  EXPECT_TRUE(window.StatusPanel->StatusBox->isEnabled());
  EXPECT_EQ(window.StatusPanel->Status(), 0);
  window.StatusPanel->StatusGroup->button(1)->setChecked(true);
  // The index counts from 0, so the first statement has already run when this one throws. A0001
  // still reading 0 afterwards shows that the transaction took the earlier write back.
  window.Model().SetStatementHook([](int index) {
    if (index == 1) throw std::runtime_error("disk full");
  });
  window.StatusPanel->SaveButton->click();
  EXPECT_EQ(Texts(), std::vector<QString>{U("ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ")});
  EXPECT_EQ(Status("order0", "A0001"), "0");
  // A failed save leaves the panel in its editing state, so the user can press Save again with the
  // same choice, as the test does next.
  EXPECT_TRUE(window.StatusPanel->SaveButton->isEnabled());
  EXPECT_FALSE(window.StatusPanel->EditButton->isEnabled());

  window.Model().SetStatementHook(nullptr);
  window.StatusPanel->SaveButton->click();
  for (const char* inv : {"A0001", "A0002"}) EXPECT_EQ(Status("order0", inv), "1") << inv;
  EXPECT_EQ(Status("order0", "A0003"), "0");  // FG_BILL 1: neither listed nor written
  EXPECT_EQ(Status("order0", "B0001"), "0");  // the other party sharing the key
  EXPECT_EQ(Column(window.Model().Documents(), "FG_OK"), (Strings{"1", "1"}));  // read again
  EXPECT_FALSE(window.StatusPanel->SaveButton->isEnabled());
  EXPECT_FALSE(window.StatusPanel->StatusBox->isEnabled());
  EXPECT_TRUE(window.StatusPanel->EditButton->isEnabled());

  // The second group shows its own party's documents; the report hands over the list.
  SelectRow(*window.DBGrid1, 1);
  EXPECT_EQ(Column(window.Model().Documents(), "INV_NO"), Strings{"B0001"});
  const QAbstractItemModel& grid = *window.DBGrid1->model();
  EXPECT_EQ(grid.index(1, 1).data().toString(), "Bee");  // the calculated supplier name
  EXPECT_EQ(grid.index(1, 2).data().toString(), "40.00");
  const TBillingPrintRows rows = window.BillingPrintRows();
  // One entry for each group and not for each document: 12345A has no supplier record and so an
  // empty name, and its 35.00 (350000) includes the 5 of A0003. With the 40 of 12345B the list
  // comes to 75.00.
  ASSERT_EQ(rows.List.size(), 2u);
  EXPECT_EQ(rows.CurrentRow, 1);
  EXPECT_EQ(rows.List[0].Name, "");
  EXPECT_EQ(rows.List[1].Name, "Bee");
  EXPECT_EQ(rows.List[0].Total.Ticks, 350000);
  EXPECT_EQ(rows.ListTotal.Ticks, 750000);
  window.BitBtn2->click();  // the form call gets the window
  // RecNo counts from 1 and CurrentRow from 0, so both name the second group. Printing must leave
  // the selection where it was.
  EXPECT_EQ(window.Model().Groups().RecNo(), 2);
}

TEST_F(BillingTest, SupplierStatusPanelPaymentFieldsTakeNoInputAndEnterWalksThem) {
  TR_Bill window(Settings());
  window.show();
  // hasFocus() is true only inside the active window, so without this the checks below would fail
  // even if Enter moved the focus correctly.
  QApplication::setActiveWindow(&window);
  const std::vector<QLineEdit*>& fields = window.StatusPanel->PaymentFields;
  ASSERT_EQ(fields.size(), 6u);
  const char* names[] = {"M_PRICE", "C_PRICE", "BANK", "BRANCH", "CHE_NO", "C_DATE"};
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i]->objectName(), names[i]);
    EXPECT_TRUE(fields[i]->isReadOnly());
    EXPECT_TRUE(fields[i]->text().isEmpty());
    fields[i]->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the focus can be checked without running
    // the event loop.
    QApplication::sendEvent(fields[i], &enter);
    // The last field passes the focus on to the first kind button. The cast gives both branches of
    // the conditional a common pointer type.
    QWidget* next = i + 1 < fields.size() ? static_cast<QWidget*>(fields[i + 1])
                                          : window.KindGroup->button(0);
    EXPECT_TRUE(next->hasFocus()) << names[i];
  }
}

// --- TP_Bill2 -------------------------------------------------------------------------------

TEST_F(BillingTest, CustomerListFollowsRangeKindAndStatusAndBillsAreKeyAndParty) {
  // Due in March 2567 unless said; key "0670310000C" is shared by C1's documents and, through
  // the cut party code, by "10000C2"'s.
  AddSale("DOC01000001", "0670311000C", "1000C", "100.004");
  AddSale("DOC01000002", "0670311000C", "1000C", "100.004", /*fg_ok=*/1);  // paid, same bill
  AddSale("DOC01000003", "0670311000C", "1000C", "7", 0, "31/03/2567", /*fg_bill=*/1);
  // The six characters of 1000C2 are cut to 1000C in the listed key, which then equals the other
  // customer's; only the party code still separates the two.
  AddSale("DOC01000004", "0670311000C2", "1000C2", "50");
  AddSale("DOC01000005", "0670411000C", "1000C", "1", 0, "01/04/2567");  // after the range
  AddSale("DOC02000001", "0670321000C", "1000C", "214");                 // tax invoice
  TP_Bill2 window(Settings());
  // The range starts as the whole month of the fixed clock date.
  EXPECT_EQ(window.DateTimePicker1->date(), QDate(2024, 3, 1));
  EXPECT_EQ(window.DateTimePicker2->date(), QDate(2024, 3, 31));

  // Before the first activation a kind change does not query; no status chosen lists nothing.
  window.KindGroup->button(1)->setChecked(true);
  EXPECT_FALSE(window.Model().List().Active());
  window.KindGroup->button(0)->setChecked(true);
  // Called directly because the window is never shown here. From this call on, a changed choice
  // queries at once.
  window.onActivated();
  EXPECT_FALSE(window.StatusPanel->StatusBox->isEnabled());
  // The range and the kind are set, but no status is chosen, and that gives an empty list instead
  // of one with every status.
  window.BitBtn1->click();
  EXPECT_FALSE(window.Model().HasRows());
  EXPECT_EQ(window.ListTotalLabel->text(), "0.00");
  for (QPushButton* button : {window.BillButton, window.ReceiptButton, window.ReportButton})
    EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(window.BillingPrintRows().List.empty());

  window.FilterGroup->button(0)->setChecked(true);  // after activation: at once
  // One row for each unpaid document in the range: 1, 3 and 4. Document 2 is paid, 5 falls due a
  // day after the range and 6 is of the other kind. FG_BILL 1 does not keep a document out of this
  // list.
  EXPECT_EQ(Column(window.Model().List(), "p_Bill"),
            (Strings{"0670311000C", "0670311000C", "0670311000C"}));
  EXPECT_EQ(Column(window.Model().List(), "cust_no"), (Strings{"1000C", "1000C", "1000C2"}));
  EXPECT_EQ(window.ListTotalLabel->text(), "157.00");  // 100.00 + 7.00 + 50.00
  // The bill of the first row: paid and unpaid alike, FG_BILL 1 left out, not 1000C2's.
  EXPECT_EQ(Column(window.Model().Documents(), "INV_NO"), (Strings{"DOC01000001", "DOC01000002"}));
  EXPECT_EQ(window.BillTotalLabel->text(), "200.00");  // 100.004 + 100.004 each rounded first
  for (QPushButton* button : {window.BillButton, window.ReceiptButton, window.ReportButton})
    EXPECT_TRUE(button->isEnabled());

  window.KindGroup->button(1)->setChecked(true);
  EXPECT_EQ(Column(window.Model().List(), "p_Bill"), Strings{"0670321000C"});
  EXPECT_EQ(window.windowTitle(), U("การวางบิล / เก็บเงิน  ประเภทใบกำกับภาษี"));
  // Going back runs the list again and makes its first row current, so the status saved below goes
  // to the bill of 1000C.
  window.KindGroup->button(0)->setChecked(true);

  // The status over the bill: both documents of 1000C, nothing of 1000C2.
  window.StatusPanel->EditButton->click();
  EXPECT_TRUE(window.StatusPanel->StatusBox->isEnabled());
  window.StatusPanel->StatusGroup->button(2)->setChecked(true);
  window.StatusPanel->SaveButton->click();
  // The status goes to the bill's documents, not to the listed rows. DOC01000002 was paid and not
  // listed, yet changes from 1 to 2; DOC01000003 was listed, yet stays 0 because FG_BILL 1 keeps
  // it out of the bill.
  EXPECT_EQ(Status("invoice", "DOC01000001"), "2");
  EXPECT_EQ(Status("invoice", "DOC01000002"), "2");
  EXPECT_EQ(Status("invoice", "DOC01000003"), "0");
  EXPECT_EQ(Status("invoice", "DOC01000004"), "0");
  EXPECT_FALSE(window.StatusPanel->StatusBox->isEnabled());

  // The third row's bill is its own party's.
  SelectRow(*window.DBGrid1, 2);
  // The row is still the third one, so saving did not query the list again; otherwise the document
  // now at status 2 would have dropped out of the unpaid rows.
  EXPECT_EQ(Column(window.Model().Documents(), "INV_NO"), Strings{"DOC01000004"});
  EXPECT_EQ(window.BillTotalLabel->text(), "50.00");
  EXPECT_TRUE(Texts().empty());
}

TEST_F(BillingTest, CustomerStatusSaveFailureChangesNothingAndCancelLocksTheChoice) {
  AddSale("DOC01000001", "06703110001", "10001", "10");
  AddSale("DOC01000002", "06703110001", "10001", "20");
  TP_Bill2 window(Settings());
  window.onActivated();
  window.FilterGroup->button(0)->setChecked(true);
  window.StatusPanel->EditButton->click();
  window.StatusPanel->StatusGroup->button(1)->setChecked(true);
  // Fails at the second statement, when the first has already run, so both documents reading 0
  // means the first was undone too.
  window.Model().SetStatementHook([](int index) {
    if (index == 1) throw std::runtime_error("lost the file");
  });
  window.StatusPanel->SaveButton->click();
  EXPECT_EQ(Texts(), std::vector<QString>{U("ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ")});
  EXPECT_EQ(Status("invoice", "DOC01000001"), "0");
  EXPECT_EQ(Status("invoice", "DOC01000002"), "0");
  EXPECT_TRUE(window.StatusPanel->SaveButton->isEnabled());
  EXPECT_TRUE(window.StatusPanel->StatusBox->isEnabled());
  // The failed save left the choice open; Cancel is the way out without writing, and it makes Edit
  // available again.
  window.StatusPanel->CancelButton->click();
  EXPECT_FALSE(window.StatusPanel->StatusBox->isEnabled());
  EXPECT_FALSE(window.StatusPanel->SaveButton->isEnabled());
  EXPECT_TRUE(window.StatusPanel->EditButton->isEnabled());
}

TEST_F(BillingTest, CustomerRowWithoutKeyIsNotFoundAndTotalsRestartAtEveryRun) {
  TP_Bill2 window(Settings());
  window.onActivated();
  AddSale("DOC01000001", "", "10000", "10");  // no key: stored as NULL
  window.FilterGroup->button(0)->setChecked(true);
  EXPECT_EQ(Texts(), std::vector<QString>{U("ไม่พบข้อมูลการวางบิลนี้..")});
  // When the only row has no key, the list is closed rather than shown with an unusable row.
  EXPECT_FALSE(window.Model().List().Active());
  EXPECT_FALSE(window.BillButton->isEnabled());

  AddSale("DOC01000002", "06703110001", "10001", "0.5");
  // With a second document that has a key, the list is shown and the one without a key still
  // counts: 10.00 + 0.50 = 10.50. A total that went on from the last run would read 21.00 the
  // second time.
  for (int run = 0; run < 2; ++run) {
    window.BitBtn1->click();
    EXPECT_EQ(window.ListTotalLabel->text(), "10.50") << run;
    EXPECT_EQ(window.BillTotalLabel->text(), "0.00") << run;  // the first row has no bill
  }
}

TEST_F(BillingTest, CustomerFromDateSetsTheToDateToItsMonthsLastDay) {
  TP_Bill2 window(Settings());
  struct Case {
    QDate from, to;
  };
  // A leap-year February, an ordinary one, and December, where the month after lies in another
  // year.
  const Case cases[] = {{QDate(2024, 2, 15), QDate(2024, 2, 29)},
                        {QDate(2023, 2, 1), QDate(2023, 2, 28)},
                        {QDate(2024, 12, 31), QDate(2024, 12, 31)}};
  for (const Case& c : cases) {
    window.DateTimePicker1->setDate(c.from);
    emit window.DateTimePicker1->calendarWidget()->activated(c.from);  // a double click
    EXPECT_EQ(window.DateTimePicker2->date(), c.to) << c.from.toString().toStdString();
  }
}

TEST_F(BillingTest, CustomerWindowHandsItsRowsTotalsAndTheReceiptAddressToTheForms) {
  struct Case {
    const char* add1;
    const char* add2;
    const char* add4;
    const char* zip;
    const char* line;
  };
  // An empty part is left out together with its space, so the second case has no double space. The
  // zip brings its own leading space, even with nothing before it, as the third case shows.
  const Case cases[] = {
      {"1 ถนนหนึ่ง", "แขวงสอง", "กรุงเทพ", "10100", "1 ถนนหนึ่ง แขวงสอง กรุงเทพ 10100"},
      {"1 ถนนหนึ่ง", "", "กรุงเทพ", "", "1 ถนนหนึ่ง กรุงเทพ"},
      {"", "", "", "10100", " 10100"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Codes of two characters stay within the five the key keeps, so each customer has a key of
    // its own.
    const std::string code = "C" + std::to_string(++n);
    file_.Exec("insert into customer (cust_no, cust_name, cust_add1, cust_add2, cust_add4, "
               "cust_zip) values (:p1, :p2, :p3, :p4, :p5, :p6)",
               {code, "name", c.add1, c.add2, c.add4, c.zip});
    // The amounts are 1.25, 2.25 and 3.25, so each bill can be recognised by its total, and the
    // list adds up to 6.75, or 675 satang.
    AddSale("DOC0100000" + std::to_string(n), "067031" + code, code, std::to_string(n) + ".25");
  }
  TP_Bill2 window(Settings());
  window.onActivated();
  window.FilterGroup->button(0)->setChecked(true);
  ASSERT_EQ(Column(window.Model().List(), "cust_no"), (Strings{"C1", "C2", "C3"}));
  for (int row = 0; row < 3; ++row) {
    SelectRow(*window.DBGrid1, row);
    const TBillingPrintRows rows = window.BillingPrintRows();
    EXPECT_EQ(rows.ReceiptAddress, U(cases[row].line)) << row;
    EXPECT_EQ(rows.CurrentRow, row);
    ASSERT_EQ(rows.Documents.size(), 1u);
    EXPECT_EQ(rows.Documents[0].InvNo, "DOC0100000" + QString::number(row + 1));
    EXPECT_EQ(rows.Documents[0].DueDate, "31/03/2567");
    EXPECT_EQ(rows.GroupTotal.ToSatang(), (row + 1) * 100 + 25);
  }
  const TBillingPrintRows rows = window.BillingPrintRows();
  ASSERT_EQ(rows.List.size(), 3u);
  EXPECT_EQ(rows.List[1].PBill, "067031C2");
  // The name comes from the document row; the customer record says only "name".
  EXPECT_EQ(rows.List[1].Name, U("ลูกค้า C2"));
  EXPECT_EQ(rows.ListTotal.ToSatang(), 675);
  // Collecting the rows walks the whole list, so the cursor has to be brought back to the third
  // record, which is row index 2.
  EXPECT_EQ(window.Model().List().RecNo(), 3);  // handing over keeps the current row
  for (QPushButton* button : {window.BillButton, window.ReceiptButton, window.ReportButton})
    button->click();  // the forms' calls take the window
  EXPECT_EQ(sink_.Runs.size(), 3u);
  for (const QString& t : Texts()) ADD_FAILURE() << t.toStdString();
}

// The print buttons preview the forms over what the window shows: the bill and the receipt of
// the selected row's group, the report over the whole list.
TEST_F(BillingTest, CustomerPrintButtonsPreviewTheFormsOfTheSelectedGroup) {
  file_.Exec("insert into customer (cust_no, cust_name, cust_add1) values ('C1', 'name', :p1)",
             {"1 ถนนหนึ่ง"});
  // Two documents in the first customer's bill and one in another's, so that a form over the bill
  // and a form over the list print different totals.
  AddSale("DOC01000001", "067031C1", "C1", "100.25");
  AddSale("DOC01000002", "067031C1", "C1", "20.50");
  AddSale("DOC01000003", "067031C2", "C2", "3.00");
  TP_Bill2 window(Settings());
  window.onActivated();
  window.FilterGroup->button(0)->setChecked(true);
  SelectRow(*window.DBGrid1, 0);
  window.BillButton->click();
  window.ReceiptButton->click();
  window.ReportButton->click();
  // The runs are kept in the order of the clicks: bill, receipt, report. The indexes below rely on
  // it.
  ASSERT_EQ(sink_.Runs.size(), 3u);
  const TReportPageModel& bill = sink_.Runs[0].Pages;
  // The form splits the key 067031C1 into its parts: 0, year 67, month 03, kind digit 1 and the
  // party.
  EXPECT_EQ(bill.AllTexts("QRLabel22"), (std::vector<QString>{"0-67-03-1-C1"}));
  EXPECT_EQ(bill.AllTexts("QRLabel19"), (std::vector<QString>{"120.75"}));
  // One detail line for each of the bill's two documents.
  EXPECT_EQ(bill.AllTexts("QRDBText2").size(), 2u);
  const TReportPageModel& receipt = sink_.Runs[1].Pages;
  EXPECT_EQ(receipt.AllTexts("QRLabel14"), (std::vector<QString>{U("1 ถนนหนึ่ง")}));
  EXPECT_EQ(receipt.AllTexts("QRLabel34"), (std::vector<QString>{"120.75"}));
  const TReportPageModel& report = sink_.Runs[2].Pages;
  // The bill's 120.75 and the other customer's 3.00: the report covers the list, whichever row is
  // selected.
  EXPECT_EQ(report.AllTexts("QRLabel11"), (std::vector<QString>{"123.75"}));
  EXPECT_TRUE(Texts().empty());
}

TEST_F(BillingTest, BothWindowsOpenThroughTheRegistry) {
  // The classes are looked up by name, so they must be registered before the first lookup.
  RegisterBillingWindows();
  for (const char* name : {"TR_Bill", "TP_Bill2"}) {
    TWindowFactory factory = FindWindowClass(name);
    // Stops the test at a name without a factory instead of going on to call an empty one.
    ASSERT_TRUE(factory) << name;
    // The factory returns a bare pointer and the caller takes ownership, so it goes straight into
    // a unique_ptr.
    std::unique_ptr<TMdiChildWindow> window(factory());
    EXPECT_EQ(window->objectName(), name);
  }
}

}  // namespace
}  // namespace sdb::app
