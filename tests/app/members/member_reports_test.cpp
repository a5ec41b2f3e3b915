// Labels: memberreports
// The member reports on a creator-made data file: still a member or ended at a reference date
// (the end date itself, no end date), the type choice, the orders by date key, the address
// line, the expiry list and its title, and the use reports: the "_1" columns, one member or
// product bounded by the dates, all on one day, quantities counted, same-named members apart.
#include "app/members/member_reports.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/members/member_layouts.h"
#include "app/platform/report/report_sink.h"
#include "tests/app/members/member_test_util.h"
#include "tests/app/reports/report_table_checks.h"

namespace sdb::app {
namespace {

using testing::TMemberFolderTest;

// The report windows are made without a settings argument, unlike the register window, so the
// fixture points the application state at the temporary data file before a test makes one.
class MemberReportsTest : public TMemberFolderTest {
 protected:
  MemberReportsTest() {
    TAppState& s = AppState();
    s.DatabaseFilePath = QString::fromStdString(data_.DatabaseFile());
    s.DbMaxConnections = 16;
    s.DbMultiUser = true;
    fakes_.Services.ReportSink = &sink_;
  }

  // A member with its dates and address; "" leaves a column empty (NULL).
  void Member(const std::string& code, const std::string& name, const std::string& begin,
              const std::string& end, int type = 1, const std::string& add1 = "",
              const std::string& tel = "") {
    // The values bound as parameters are texts, so the number `type` is written into the statement
    // itself. That is why :p5 and :p6 are the address and telephone although the type stands
    // before them in the column list.
    file_.Exec(
        "insert into customer (cust_no, cust_name, cust_begin, cust_end, cust_type, "
        "cust_add1, cust_tel) values (:p1, :p2, :p3, :p4, " +
            std::to_string(type) + ", :p5, :p6)",
        {code, name, begin, end, add1, tel});
  }

  // The codes of the result of `query`, in order, joined by blanks.
  static std::string Codes(TSDBQuery& query) {
    const char* column = "CUST_NO";
    std::string codes;
    // Rows are joined in the order the query gives them, so comparing the result checks the sort
    // order as well as the selection.
    for (query.First(); !query.Eof(); query.Next())
      codes += (codes.empty() ? "" : " ") + query.FieldByName(column).AsString();
    // Leaves the window's query at its first row again, so reading it here does not change what a
    // later step finds.
    query.First();
    return codes;
  }

  TRecordingReportSink sink_;
};

// The years are of the Buddhist era, 543 ahead of the common one: 2567 is 2024. M1 and M2 end on
// either side of the boundary, and M4 and M5 hold the two forms of "no end date", a blank date
// mask and an empty column.
TEST_F(MemberReportsTest, StatusAtTheReferenceDateCountsTheEndDayAndNoEndDateAsEnded) {
  Member("M1", "ends on the day", "01/01/2560", "15/01/2567");
  Member("M2", "ended the day before", "01/01/2560", "14/01/2567");
  Member("M3", "ends next year", "01/01/2560", "01/01/2568", 3);
  Member("M4", "empty date text", "01/01/2560", "  /  /    ");
  Member("M5", "no end date", "01/01/2560", "");
  TRep_Member window;
  window.onActivated();
  EXPECT_EQ(window.windowTitle(), QStringLiteral(" รายงานทะเบียนสมาชิก"));
  EXPECT_EQ(window.SortChoice->currentText(), QStringLiteral("รหัส"));
  EXPECT_EQ(window.TypeChoice->currentText(), QStringLiteral("ทั้งหมดทุกประเภท"));
  // The activation sets the reference date to 15/01/2567, the day M1 ends. The cases below rely on
  // it and do not set the picker themselves.
  EXPECT_EQ(TReportWindow::PickerText(*window.Picker1), "15/01/2567");
  struct Case {
    int status;
    int type;  // index of the type choice
    const char* codes;
  };
  // Status 0 lists those still members, status 1 those ended. M1 ends on 15/01 and still counts,
  // while M2, a day earlier, has ended. Type index 5 does not narrow the list: M1 of type 1 and M3
  // of type 3 both appear. Index 2 leaves type 3 and index 0 leaves type 1, so an index is one
  // less than its type there.
  const Case cases[] = {{0, 5, "M1 M3"}, {1, 5, "M2 M4 M5"}, {0, 2, "M3"},
                        {1, 2, ""},      {0, 0, "M1"},       {1, 6, "M2 M4 M5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.type));
    window.StatusChoice->setCurrentIndex(c.status);
    window.TypeChoice->setCurrentIndex(c.type);
    // Runs the query alone, without printing, so the cases add nothing to the sink.
    window.RunStatement();
    EXPECT_EQ(Codes(*window.Query1), c.codes);
  }
}

// The dates are chosen so that sorting them as text gives another order. By begin date the text
// order would be C A B (01/06, 02/01, 15/12), but by day it is C B A. By end date the text order
// would be B A C, but by day it is C A B.
TEST_F(MemberReportsTest, DateOrdersFollowTheDaysNotTheDayOfTheMonth) {
  Member("A", "Charlie", "02/01/2567", "15/12/2568", 2);
  Member("B", "Alpha", "15/12/2566", "02/01/2569", 1);
  Member("C", "Bravo", "01/06/2566", "20/11/2568", 3);
  TRep_Member window;
  window.onActivated();
  // All three memberships end in 2568 or later, so none of them has ended on this date and the
  // cases differ in order alone.
  TReportWindow::SetPicker(*window.Picker1, "01/01/2567");
  const std::pair<TRep_Member::TSort, const char*> cases[] = {{TRep_Member::TSort::kCode, "A B C"},
                                                              {TRep_Member::TSort::kName, "B C A"},
                                                              {TRep_Member::TSort::kBegin, "C B A"},
                                                              {TRep_Member::TSort::kEnd, "C A B"},
                                                              {TRep_Member::TSort::kType, "B A C"}};
  for (const auto& [sort, codes] : cases) {
    // The enum value serves as the index in the sort list, so TSort and the entries of SortChoice
    // must stay in the same order.
    window.SortChoice->setCurrentIndex(static_cast<int>(sort));
    window.RunStatement();
    EXPECT_EQ(Codes(*window.Query1), codes) << static_cast<int>(sort);
  }
}

TEST_F(MemberReportsTest, TheRegisterPrintsTheAddressLineOnlyWithNameAndAddress) {
  Member("R1", "only add1 and tel", "01/01/2567", "01/01/2570", 1, "12 Main Rd", "02-123");
  Member("R2", "everything", "01/01/2567", "01/01/2570", 1, " 5 Soi ", "");
  // R2 has blanks around several parts, which must be trimmed, and a cust_add3 that must not show
  // up in the line at all.
  file_.Exec(
      "update customer set cust_add2 = 'Khlong Toei', cust_add3 = 'never', "
      "cust_add4 = ' Bangkok ', cust_zip = '10110', cust_tel = ' 081 ' "
      "where cust_no = 'R2'");
  TRep_Member window;
  window.onActivated();
  window.ShowChoice->setCurrentIndex(1);
  window.ProcessButton->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  // R1 has no second part, town or postcode, and its line closes up to "12 Main Rd Tel. 02-123"
  // without doubled blanks.
  EXPECT_EQ(
      sink_.Runs[0].Pages.AllTexts("AddressLine"),
      (std::vector<QString>{"12 Main Rd Tel. 02-123", "5 Soi Khlong Toei Bangkok 10110 Tel. 081"}));
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("Title"),
            std::vector<QString>{QStringLiteral("ทะเบียนสมาชิก  / ลูกค้า")});
  // MakeLayout builds for the current ShowChoice: the detail band is 14.8 high with the address
  // line and 6.9 without it, as checked again after the switch below.
  EXPECT_DOUBLE_EQ(window.MakeLayout()->Band("Detail")->Height, 14.8);

  // The same window is switched back and run again, so a layout kept from the first run would show
  // here as leftover address lines.
  window.ShowChoice->setCurrentIndex(0);
  window.ProcessButton->click();
  ASSERT_EQ(sink_.Runs.size(), 2u);
  EXPECT_TRUE(sink_.Runs[1].Pages.AllTexts("AddressLine").empty());
  EXPECT_EQ(sink_.Runs[1].Pages.AllTexts("CUST_NO"), (std::vector<QString>{"R1", "R2"}));
  EXPECT_DOUBLE_EQ(window.MakeLayout()->Band("Detail")->Height, 6.9);
}

// X2 and X3 lie on either side of the boundary: ending on 31/01/2567 is within the list,
// 01/02/2567 is not. X4 and X5 have no end date to compare and are listed whatever the date.
TEST_F(MemberReportsTest, ExpiryListsEveryMembershipEndingByTheDateAndAlwaysThoseWithoutEnd) {
  Member("X1", "long ended", "01/01/2550", "01/01/2555");
  Member("X2", "ends on the date", "01/01/2560", "31/01/2567");
  Member("X3", "after the date", "01/01/2560", "01/02/2567");
  Member("X4", "empty date text", "01/01/2560", "  /  /    ");
  Member("X5", "no end date", "01/01/2560", "");
  TRep_Expire window;
  window.onActivated();
  EXPECT_EQ(window.windowTitle(), QStringLiteral(" สมาชิกที่จะหมดอายุ"));
  // isVisibleTo asks whether the picker would be seen if the window were shown. The test does not
  // show the window, so plain isVisible would be false for any control.
  EXPECT_FALSE(window.Picker1->isVisibleTo(&window));
  // The second date lies before all the end dates, so the list shrinks to X4 and X5, the two
  // without one.
  for (const char* to : {"31/01/2567", "01/01/2500"}) {
    TReportWindow::SetPicker(*window.Picker2, to);
    window.ProcessButton->click();
    // A set, because this test checks who is listed and not in which order.
    std::set<std::string> listed;
    for (window.Query1->First(); !window.Query1->Eof(); window.Query1->Next())
      listed.insert(window.Query1->FieldByName("CUST_NO").AsString());
    const std::set<std::string> expected = std::string(to) == "31/01/2567"
                                               ? std::set<std::string>{"X1", "X2", "X4", "X5"}
                                               : std::set<std::string>{"X4", "X5"};
    EXPECT_EQ(listed, expected) << to;
  }
  EXPECT_EQ(window.GridModel->headerData(0, Qt::Horizontal).toString(),
            QStringLiteral("เลขที่สมาชิก"));
  window.PrintButton->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  // The hidden first picker still supplies the from-date of the title, 15/01/2567, but it does not
  // bound the list: X1 ended in 2555 and was listed above. The to-date is the one left by the last
  // pass of the loop.
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("Title"),
            std::vector<QString>{QStringLiteral("รายงานสมาชิกที่จะหมดอายุ ตั้งแต่วันที่  "
                                                "15/01/2567  ถึงวันที่  01/01/2500")});
}

// Adds members, products and sales documents to the report fixture. Two members share a name, and
// one document mixes a group 1 product with a group 2 product, so mistakes in matching by name or
// in the group filter change the expected counts.
class UseReportsTest : public MemberReportsTest {
 protected:
  UseReportsTest() {
    Member("U1", "สมชาย", "01/01/2560", "01/01/2570");
    Member("U2", "สมชาย", "01/01/2560", "01/01/2570");  // the same name
    Member("U3", "Other", "01/01/2560", "01/01/2570");
    file_.Exec("insert into product (pro_no, pro_name, pro_group) values ('G1', 'Court', '1')");
    file_.Exec("insert into product (pro_no, pro_name, pro_group) values ('G2', 'Pool', '1')");
    file_.Exec("insert into product (pro_no, pro_name, pro_group) values ('S1', 'Soap', '2')");
    // Document, date, member; the lines' own CUST_NO is left empty: the header names the member.
    const struct {
      const char* no;
      const char* date;
      const char* cust;
    } docs[] = {{"SALN1000001", "10/01/2567", "U1"},
                {"SALN1000002", "14/01/2567", "U1"},
                {"SALN1000003", "14/01/2567", "U2"},
                {"SALN1000004", "15/01/2567", "U3"}};
    for (const auto& d : docs)
      file_.Exec("insert into invoice (inv_no, inv_date, cust_no) values (:p1, :p2, :p3)",
                 {d.no, d.date, d.cust});
    // SALN1000002 carries 2 of G1 and 5 of S1. The soap is of group 2, so the document must count
    // as 2, not 7.
    const struct {
      const char* no;
      const char* pro;
      const char* group;
      int qty;
    } lines[] = {{"SALN1000001", "G1", "1", 1},
                 {"SALN1000002", "G1", "1", 2},
                 {"SALN1000002", "S1", "2", 5},
                 {"SALN1000003", "G2", "1", 1},
                 {"SALN1000004", "G2", "1", 3}};
    // :p2 is bound twice, so a line's pro_name holds the product code, not "Court" or "Pool". The
    // quantity is a number and goes into the statement text.
    for (const auto& l : lines)
      file_.Exec(
          "insert into invoice1 (inv_no, pro_no, pro_name, pro_group, pro_qty) values "
          "(:p1, :p2, :p2, :p3, " +
              std::to_string(l.qty) + ")",
          {l.no, l.pro, l.group});
  }

  // The documents of the lines listed, in document order.
  static std::string Documents(TUseReportWindow& window) {
    // The set merges several lines of one document. Its text order is also the document order,
    // because the numbers all have the same length.
    std::set<std::string> docs;
    for (window.Query1->First(); !window.Query1->Eof(); window.Query1->Next())
      docs.insert(window.Query1->FieldByName("INV_NO_1").AsString());
    window.Query1->First();
    std::string joined;
    for (const std::string& d : docs) joined += (joined.empty() ? "" : " ") + d;
    return joined;
  }

  // Both dates are set before the click, since processing runs with what the pickers hold at that
  // moment.
  template <class W>
  static void Run(W& window, const char* from, const char* to) {
    TReportWindow::SetPicker(*window.Picker1, from);
    TReportWindow::SetPicker(*window.Picker2, to);
    window.ProcessButton->click();
  }
};

TEST_F(UseReportsTest, OneMemberIsBoundedByTheDatesAndSameNamedMembersStayApart) {
  TRep_Use window;
  window.onActivated();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("สมาชิกเข้าใช้อุปกรณ์ / บริการ"));
  ASSERT_EQ(window.Choice->count(), 4);
  EXPECT_EQ(window.Choice->currentText(), QStringLiteral("ทั้งหมด"));
  EXPECT_EQ(window.CodeDisplay->text(), "");

  struct Case {
    const char* item;  // the code of the item chosen; "" all; nullptr: the text typed
    const char* typed;
    const char* from;
    const char* to;
    const char* docs;  // INV_NO_1 of the lines
    const char* count;
  };
  // The count adds up quantities, not lines: U1 over the whole month has 1 + 2 = 3. On 14/01
  // alone, with both bounds on the same day, the 2 of U1 and the 1 of U2 give 3. A typed name that
  // matches no member gives an empty list and "0", not the list of everybody.
  const Case cases[] = {
      {"U1", "", "01/01/2567", "31/01/2567", "SALN1000001 SALN1000002", "3"},
      {"U1", "", "11/01/2567", "31/01/2567", "SALN1000002", "2"},  // a use before the from-date
      {"U2", "", "01/01/2567", "31/01/2567", "SALN1000003", "1"},  // the other สมชาย
      {"", "", "14/01/2567", "14/01/2567", "SALN1000002 SALN1000003", "3"},
      {nullptr, "nobody", "01/01/2567", "31/01/2567", "", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item ? c.item : c.typed) + " " + c.from);
    if (c.item != nullptr) {
      // The item is found by the code stored as its data, because two items read สมชาย and a
      // search by text could not tell them apart. Index 0 is the item for all members.
      const int index = *c.item ? window.Choice->findData(QString(c.item)) : 0;
      ASSERT_GE(index, 0);
      window.Choice->setCurrentIndex(index);
      // Qt emits activated() for a user's choice and not for setCurrentIndex, so the test calls
      // the handler itself.
      window.ChoiceMade();
    } else {
      // Puts text in the edit field without choosing an item or calling ChoiceMade, as when a name
      // is typed.
      window.Choice->setEditText(c.typed);
    }
    Run(window, c.from, c.to);
    EXPECT_EQ(Documents(window), c.docs);
    EXPECT_EQ(window.CountLabel->text(), c.count);
  }
  EXPECT_EQ(window.CodeDisplay->text(), "");  // the typed name found no member

  // The chosen item shows its own code; "ทั้งหมด" runs show that word.
  window.Choice->setCurrentIndex(window.Choice->findData(QString("U2")));
  window.ChoiceMade();
  EXPECT_EQ(window.CodeDisplay->text(), "U2");
  // ChoiceMade is left out here, so it is the run that replaces U2 in the code display with the
  // word for all.
  window.Choice->setCurrentIndex(0);
  Run(window, "14/01/2567", "14/01/2567");
  EXPECT_EQ(window.CodeDisplay->text(), QStringLiteral("ทั้งหมด"));

  // The grid and the layout read the join's "_1" columns.
  const QStringList headers = {"รหัสสมาชิก", "วันที่", "เลขใบสำคัญ", "อุปกรณ์", "จำนวน", "หน่วย"};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(window.GridModel->headerData(i, Qt::Horizontal).toString(), headers[i]);
  EXPECT_EQ(window.GridModel->index(0, 0).data().toString(), "");  // lines carry no member
  EXPECT_EQ(window.GridModel->index(0, 2).data().toString(), "SALN1000002");
  window.ReportButton->click();
  ASSERT_EQ(sink_.Runs.size(), 1u);
  // These are the printed lines, not merged as in Documents. SALN1000002 appears once although it
  // has two lines on file, because its soap line is left out.
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("INV_NO_1"),
            (std::vector<QString>{"SALN1000002", "SALN1000003"}));
  EXPECT_EQ(sink_.Runs[0].Pages.AllTexts("PRO_QTY").size(), 2u);
}

// The mirror of the member report: here the product is chosen and the members vary. Pool was used
// by U2 and U3, so two documents are listed with 1 + 3 = 4 uses.
TEST_F(UseReportsTest, OneProductOfGroupOneIsChosenByItsOwnCode) {
  TRep_Accessory window;
  window.onActivated();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("อุปกรณ์กับการใช้งาน"));
  // The soap's absence shows that the list itself is limited to group 1, which also makes index 2
  // Pool.
  ASSERT_EQ(window.Choice->count(), 3);  // ทั้งหมด, Court, Pool: no group 2 product
  EXPECT_EQ(window.Choice->itemText(2), "Pool");
  window.Choice->setCurrentIndex(2);
  window.ChoiceMade();
  EXPECT_EQ(window.CodeDisplay->text(), "G2");
  Run(window, "01/01/2567", "31/01/2567");
  EXPECT_EQ(Documents(window), "SALN1000003 SALN1000004");
  EXPECT_EQ(window.CountLabel->text(), "4");
  EXPECT_EQ(window.GridModel->headerData(0, Qt::Horizontal).toString(), QStringLiteral("อุปกรณ์"));
  EXPECT_EQ(window.GridModel->headerData(3, Qt::Horizontal).toString(), QStringLiteral("รหัสสมาชิก"));
}

TEST_F(UseReportsTest, EachReportFindsItsTableAndPrintsEveryRow) {
  // Fills the columns the fixture leaves empty, among them the lines' own member code, so that the
  // report rows reading them have a value to print.
  file_.Exec("update customer set cust_add1 = '1 Main Rd', cust_type = 2");
  file_.Exec("update invoice1 set cust_no = 'U1', pro_unit = 'hour'");
  TRep_Member members;
  members.onActivated();
  members.ShowChoice->setCurrentIndex(1);
  members.ProcessButton->click();
  TRep_Expire expiring;
  expiring.onActivated();
  // All three members end on 01/01/2570, before this date, so the expiry list has rows to print.
  TReportWindow::SetPicker(*expiring.Picker2, "01/01/2571");
  // Here processing fills the list and a second button prints it, as in the use reports. The
  // register above prints straight from its process button, so each window adds one run.
  expiring.ProcessButton->click();
  expiring.PrintButton->click();
  TRep_Use use;
  use.onActivated();
  Run(use, "01/01/2567", "31/01/2567");
  use.ReportButton->click();
  TRep_Accessory accessory;
  accessory.onActivated();
  Run(accessory, "01/01/2567", "31/01/2567");
  accessory.ReportButton->click();
  // The names stand in the order the windows printed, because Runs[i] is checked against the table
  // of names[i]. A report moved above must be moved here too.
  const char* names[] = {"TRep_Member", "TRep_Expire", "TRep_Use", "TRep_Accessory"};
  ASSERT_EQ(sink_.Runs.size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    const TReportTable* table = FindMemberTable(names[i]);
    ASSERT_NE(table, nullptr) << names[i];
    testing::ExpectEveryRowPrinted(*table, sink_.Runs[i].Pages, names[i]);
  }
  EXPECT_FALSE(sink_.Runs[0].Pages.AllTexts("AddressLine").empty());
  // The number is fixed, so a table added to or taken from the member layouts has to be counted
  // here as well.
  EXPECT_EQ(MemberTableNames().size(), 14u);  // with the slips' and the cards'
  for (const std::string& name : MemberTableNames()) EXPECT_NE(FindMemberTable(name), nullptr);
  // A name without a table gives null, which is why the lookups above are asserted before they are
  // dereferenced.
  EXPECT_EQ(FindMemberTable("TPoint"), nullptr);
}

}  // namespace
}  // namespace sdb::app
