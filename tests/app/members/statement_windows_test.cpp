// Labels: accounts
// The account statements on a real data file: the kinds "ทั้งหมด" takes and the net total by
// kind, the range's inclusive end at midnight after the to-date, an empty result, typed account
// numbers with quotes or ";" as parameters, the account name lookups and the printed reports.
#include "app/members/statement_windows.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "app/members/account_ledger.h"
#include "app/members/member_layouts.h"
#include "app/members/member_messages.h"
#include "app/platform/window_database.h"
#include "tests/app/members/account_test_util.h"
#include "tests/app/reports/report_table_checks.h"

namespace sdb::app {
namespace {

// Drives the two account statement windows against a real data file and checks the rows, the net
// total, the labels and the printed pages. The fixture points the shared program state at the file
// before a window exists. A test inserts stamped movements, builds a window, calls
// onFirstActivation() and then presses the buttons or enters an account number. Results are read
// back from the window's own query, and printed reports from sink_. Movements are numbered from 1
// in order of insertion, so the expected row lists name them by that number.
class StatementWindowsTest : public testing::TAccountsTest {
 protected:
  // Runs after the base class has set up data_ and before the test body, so a window built in a
  // test already finds this path.
  StatementWindowsTest() {
    AppState().DatabaseFilePath = QString::fromStdString(data_.DatabaseFile());
    AppState().DbMaxConnections = 16;
    AppState().DbMultiUser = true;
  }

  // A movement stamped `time`.
  void AddRowAt(const std::string& cust_no, double amount, const std::string& kind,
                const QDateTime& time) {
    // The database and the query belong to this local owner, so one call leaves no component
    // behind for the next.
    TSDBComponentOwner owner;
    TSDBDatabase& db = MakeWindowDatabase(owner, "stamp", Settings());
    TSDBQuery& q = owner.Create<TSDBQuery>();
    // The query finds its database by name, so the name must be set before ExecSQL().
    q.SetDatabaseName(db.DatabaseName());
    // AUTO is left out of the columns: the table numbers the row itself. Values go in as
    // parameters, which lets a test store the account O'1 without quoting it.
    q.SetSQL("insert into bank (cust_no, amount, fg_tran, tran_date) values (:c, :a, :k, :t)");
    q.ParamByName("c").SetAsString(cust_no);
    q.ParamByName("a").SetAsFloat(amount);
    q.ParamByName("k").SetAsString(kind);
    q.ParamByName("t").SetAsDateTime(ToDateTimeValue(time));
    q.ExecSQL();
  }

  // The AUTO numbers of the window's result, in order.
  static std::string Rows(TStatementWindow& window) {
    // An empty result gives "", which is what the tests for unknown accounts compare with.
    std::string rows;
    TSDBQuery& q = *window.Query1;
    for (q.First(); !q.Eof(); q.Next())
      rows += (rows.empty() ? "" : " ") + q.FieldByName("AUTO").AsString();
    // The loop ran the window's own cursor to the end, so it goes back to the first row before the
    // test uses the window again.
    q.First();
    return rows;
  }
  // True needs both buttons shown; false says that at least one of them is hidden.
  static bool ReportsShown(TStatementWindow& window) {
    return !window.Report1->isHidden() && !window.Report2->isHidden();
  }
};

// Milliseconds are zero and no zone is given, so the times are local and exact to the second, as
// the range limits need.
QDateTime At(int year, int month, int day, int h, int m, int s) {
  return QDateTime(QDate(year, month, day), QTime(h, m, s));
}

TEST_F(StatementWindowsTest, KindsAndNetTotalOverAllAccounts) {
  // Each row is stamped a second after the one before, so order by time and order by AUTO agree in
  // the expected lists.
  const QDateTime t = At(2024, 1, 10, 9, 0, 0);
  AddRowAt("M001", 100.10, "0", t);            // 1
  AddRowAt("M002", 30.20, "1", t.addSecs(1));  // 2
  AddRowAt("M001", 20.30, "2", t.addSecs(2));  // 3
  AddRowAt("M002", 5.00, "9", t.addSecs(3));   // 4: listed, counts nothing
  AddRowAt("M001", 7.00, "3", t.addSecs(4));   // 5: never listed
  Trep_statement_all window;
  ASSERT_TRUE(window.onFirstActivation());
  EXPECT_EQ(window.Kind(), TStatementWindow::TKind::kAll);
  EXPECT_FALSE(window.Ranged());
  // isHidden() tells of an explicit hide. The test never shows the window, so isVisible() would be
  // false for its children whatever their state.
  EXPECT_TRUE(window.Picker1->isHidden());
  EXPECT_FALSE(ReportsShown(window));

  // Kind "0" adds, "1" and "2" subtract, and "9" is listed but adds nothing: 100.10 - 30.20 -
  // 20.30 = 49.60. Each single kind keeps its sign, so a withdrawal of 30.20 totals -30.20.
  const struct {
    TStatementWindow::TKind kind;
    const char* rows;
    const char* total;
  } cases[] = {{TStatementWindow::TKind::kAll, "1 2 3 4", "49.60"},
               {TStatementWindow::TKind::kDeposit, "1", "100.10"},
               {TStatementWindow::TKind::kWithdrawal, "2", "-30.20"},
               {TStatementWindow::TKind::kGoods, "3", "-20.30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    // One window serves all the cases, so each pass also shows that the rows and total of the kind
    // before are replaced.
    window.SetKind(c.kind);
    window.ProcessButton->click();
    EXPECT_EQ(Rows(window), c.rows);
    EXPECT_EQ(window.TotalText(), c.total);
    EXPECT_TRUE(ReportsShown(window));
  }
  // The last case was kGoods, so the first grid row is movement 3. Its year is shown in the
  // Buddhist era: 2024 + 543 = 2567.
  EXPECT_EQ(window.GridModel->index(0, 3).data().toString(), QStringLiteral("10/01/2567"));
  EXPECT_EQ(window.GridModel->index(0, 6).data().toString(), QStringLiteral("สินค้า"));
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

TEST_F(StatementWindowsTest, RangeEndsAtMidnightAfterTheToDate) {
  // The amounts are powers of two, so a total names the rows in it: 2 + 4 + 8 = 14. Letting in row
  // 1 would give 15, letting in row 5 would give 30.
  AddRowAt("M001", 1, "0", At(2023, 12, 31, 23, 59, 59));  // 1 out
  AddRowAt("M001", 2, "0", At(2024, 1, 1, 0, 0, 0));       // 2 in
  AddRowAt("M001", 4, "0", At(2024, 1, 31, 23, 59, 59));   // 3 in
  AddRowAt("M001", 8, "0", At(2024, 2, 1, 0, 0, 0));       // 4 in
  AddRowAt("M001", 16, "0", At(2024, 2, 1, 0, 0, 1));      // 5 out
  Trep_statement_all window;
  ASSERT_TRUE(window.onFirstActivation());
  window.RangeButton->click();
  EXPECT_FALSE(window.Picker1->isHidden());
  // The dates alone give a range from 1 January 00:00:00 to 1 February 00:00:00, both ends
  // included. Row 4 lies exactly on the end and row 5 one second past it.
  window.Picker1->setDate(QDate(2024, 1, 1));
  window.Picker2->setDate(QDate(2024, 1, 31));
  window.ProcessButton->click();
  EXPECT_EQ(Rows(window), "2 3 4");
  EXPECT_EQ(window.TotalText(), "14.00");
  EXPECT_EQ(window.PeriodLine(), QStringLiteral("ตั้งแต่วันที่ 01/01/2567 ถึงวันที่ 31/01/2567"));

  // The pickers still hold January when they are hidden; the five rows show that their dates no
  // longer count.
  window.AllDatesButton->click();
  EXPECT_TRUE(window.Picker1->isHidden());
  window.ProcessButton->click();
  EXPECT_EQ(Rows(window), "1 2 3 4 5");
  EXPECT_EQ(window.PeriodLine(), QStringLiteral("รายการทั้งหมด"));
}

TEST_F(StatementWindowsTest, OneAccountByParameterNameLookupsAndEmptyResult) {
  // This third account, beside the two already in the file, is why the customer count at the end
  // of the test is 3.
  file_.Exec("insert into customer (cust_no, cust_name) values (:p1, :p2)", {"O'1", "โอ"});
  AddRowAt("M001", 10, "0", At(2024, 1, 1, 8, 0, 0));
  AddRowAt("O'1", 3, "0", At(2024, 1, 1, 9, 0, 0));
  AddRowAt("M002", 1, "1", At(2024, 1, 1, 10, 0, 0));
  Trep_statement_acc window;
  ASSERT_TRUE(window.onFirstActivation());

  // setText() fills the box without an Enter key, so the test calls AccountEntered() itself to run
  // the lookup and the statement.
  window.Edit1->setText("M001");
  window.AccountEntered();
  EXPECT_EQ(Rows(window), "1");
  EXPECT_EQ(window.NameLabel->text(), QStringLiteral("ชื่อบัญชี  สมชาย ใจดี"));
  EXPECT_EQ(window.ReportName2, QStringLiteral("ชื่อบัญชี  สมชาย ใจดี"));
  EXPECT_EQ(window.TotalLabel->text(), "10.00");
  EXPECT_TRUE(ReportsShown(window));

  window.Edit1->setText("O'1");  // a quote finds its own rows
  window.AccountEntered();
  EXPECT_EQ(Rows(window), "2");
  EXPECT_EQ(window.NameLabel->text(), QStringLiteral("ชื่อบัญชี  โอ"));
  EXPECT_TRUE(fakes_.Boxes.Log.empty());

  // Unknown numbers and text that would end or widen the statement: no rows, nothing run.
  for (const char* typed : {"M999", "M001' or '1'='1", "x'; delete from bank; --",
                            "M001\"; drop table customer"}) {
    SCOPED_TRACE(typed);
    // The log is emptied for each text, so the messages counted below belong to this entry alone.
    fakes_.Boxes.Log.clear();
    window.Edit1->setText(QString::fromUtf8(typed));
    window.AccountEntered();
    EXPECT_EQ(Rows(window), "");
    EXPECT_EQ(window.TotalLabel->text(), "0.00");
    // The first unknown number follows a successful O'1, so this and the checks around it show
    // that the old buttons, name and total are cleared and not left standing beside an empty
    // result.
    EXPECT_FALSE(ReportsShown(window));
    EXPECT_EQ(window.NameLabel->text(), "");
    EXPECT_EQ(window.ReportName1, "");
    // One failed entry gives the same message three times; the comparison is exact, so a change in
    // the number of lookups that report shows up here.
    EXPECT_EQ(fakes_.Boxes.Texts(),
              std::vector<QString>(3, QString::fromUtf8(kMsgEntryNotFound)));
  }
  // Both counts are still 3, as a delete or drop inside the typed text was looked up as an account
  // number and not run.
  EXPECT_EQ(Count(), "3");
  EXPECT_EQ(file_.Value("select count(*) from customer"), "3");
}

TEST_F(StatementWindowsTest, ReportsPrintTheRowsTheirTextsAndTheNetTotal) {
  // A deposit of 100 and a withdrawal of 0.7 test the two-decimal format and the sign at once: the
  // rows print 100.00 and 0.70, the total 99.30.
  AddRowAt("M001", 100, "0", At(2024, 1, 5, 13, 14, 15));
  AddRowAt("M001", 0.7, "1", At(2024, 1, 6, 8, 0, 0));
  Trep_statement_acc window;
  ASSERT_TRUE(window.onFirstActivation());
  window.Edit1->setText("M001");
  window.AccountEntered();
  window.Report1->click();
  window.Report2->click();
  // An assertion that stops the test, as Runs[0] and Runs[1] are indexed below. They stand in the
  // order of the clicks.
  ASSERT_EQ(sink_.Runs.size(), 2u);
  for (const auto& run : sink_.Runs) {
    EXPECT_EQ(run.Pages.AllTexts("Title"),
              std::vector<QString>{QStringLiteral("รายการเดินบัญชี ( STATEMENT )")});
    EXPECT_EQ(run.Pages.AllTexts("PeriodLine"),
              std::vector<QString>{QStringLiteral("รายการทั้งหมด")});
    EXPECT_EQ(run.Pages.AllTexts("AccountName"),
              std::vector<QString>{QStringLiteral("ชื่อบัญชี  สมชาย ใจดี")});
    EXPECT_EQ(run.Pages.AllTexts("Value_date"),
              (std::vector<QString>{"05/01/2567", "06/01/2567"}));
    EXPECT_EQ(run.Pages.AllTexts("Value_kind"),
              (std::vector<QString>{QStringLiteral("ฝาก"), QStringLiteral("ถอน")}));
    EXPECT_EQ(run.Pages.AllTexts("Value_AMOUNT"), (std::vector<QString>{"100.00", "0.70"}));
    EXPECT_EQ(run.Pages.AllTexts("Total"), std::vector<QString>{"99.30"});
  }
  // The two reports differ in the invoice column: the first prints a cell for each of the two
  // rows, though no invoice number was stored, and the second has no such element.
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("Value_INV_NO").size(), 2u);
  EXPECT_TRUE(sink_.Runs[1].Pages.AllTexts("Value_INV_NO").empty());
}

TEST_F(StatementWindowsTest, EachReportFindsItsTableAndPrintsEveryRow) {
  AddRowAt("M001", 100, "0", At(2024, 1, 5, 13, 14, 15));
  // Gives the one movement an invoice number, so that column has a text to print as well.
  file_.Exec("update bank set inv_no = 'SALN1000001'");
  Trep_statement_all all;
  ASSERT_TRUE(all.onFirstActivation());
  all.ProcessButton->click();
  all.Report1->click();
  all.Report2->click();
  Trep_statement_acc one;
  ASSERT_TRUE(one.onFirstActivation());
  one.Edit1->setText("M001");
  one.AccountEntered();
  one.Report1->click();
  one.Report2->click();
  // The names must stand in the order of the clicks above, since name i is matched with printed
  // run i.
  const char* names[] = {"Trep_statement_all.Report1", "Trep_statement_all.Report2",
                         "Trep_statement_acc.Report1", "Trep_statement_acc.Report2"};
  ASSERT_EQ(sink_.Runs.size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    const TReportTable* table = FindMemberTable(names[i]);
    // Stops the test on a name without a table, as the next line dereferences the pointer.
    ASSERT_NE(table, nullptr) << names[i];
    testing::ExpectEveryRowPrinted(*table, sink_.Runs[i].Pages, names[i]);
  }
  EXPECT_EQ(sink_.Runs[2].Pages.AllTexts("AccountNo"), std::vector<QString>{"M001"});
}

TEST_F(StatementWindowsTest, SearchPanelFindsByPrefixAndHandsTheNumberBack) {
  AddRowAt("M002", 5, "0", At(2024, 1, 1, 8, 0, 0));
  Trep_statement_acc window;
  ASSERT_TRUE(window.onFirstActivation());
  window.SearchButton->click();
  EXPECT_FALSE(window.SearchPanel->isHidden());
  window.SearchByName->click();
  EXPECT_EQ(window.SearchPrompt->text(),
            QStringLiteral("ใส่ชื่อบัญชีที่ต้องการค้นหา แล้วกด Enter"));
  // Both สมชาย and สมหญิง begin with สม; the third letter makes the prefix fit สมหญิง alone.
  window.SearchEdit->setText(QStringLiteral("สมห"));
  ASSERT_TRUE(window.SearchEntered());
  window.SearchGridPicked();
  EXPECT_EQ(window.SearchEdit->text(), QStringLiteral("สมหญิง"));
  window.SearchEdit->setText(QStringLiteral("ไม่มี"));
  EXPECT_FALSE(window.SearchEntered());  // the grid stays on สมหญิง
  // Going back takes the number from the grid's row, not from the search box, which still holds
  // the text that was not found.
  window.BackButton->click();
  EXPECT_TRUE(window.SearchPanel->isHidden());
  EXPECT_EQ(window.Edit1->text(), "M002");
  // The name and the rows are there without a call to AccountEntered(): handing the number back
  // runs the statement too.
  EXPECT_EQ(window.NameLabel->text(), QStringLiteral("ชื่อบัญชี  สมหญิง"));
  EXPECT_EQ(Rows(window), "1");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

}  // namespace
}  // namespace sdb::app
