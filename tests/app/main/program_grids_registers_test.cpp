// Labels: program
// The grids of the registers and lookup tables, the program started as `main` starts it: each
// grid shows its rows after every insert, edit, delete and reopen made through the windows' own
// buttons, with the names in Thai as typed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/app/main/program_fixture.h"
#include "tests/app/shell/shell_window_test_util.h"

// Texts as UTF-8 in a failure's message.

namespace sdb::app::testing {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
using TRows = std::vector<QStringList>;

class ProgramRegisterGridsTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login("admin", "7192"));
  }

  // The first `columns` texts of each row of `grid`.
  static TRows Cells(QAbstractItemView* grid, int columns) {
    TRows rows = GridRows(grid);
    for (QStringList& row : rows) row = row.mid(0, columns);
    return rows;
  }
  // A click on row `row` of `grid`.
  static void Click(QAbstractItemView* grid, int row, int column = 0) {
    const QModelIndex index = grid->model()->index(row, column);
    grid->setCurrentIndex(index);
    emit grid->clicked(index);
    Settle();
  }
  void Insert(const std::string& sql, const std::vector<std::string>& texts) {
    TFileAccess file((DataFolder() + "data.sdb").toStdString());
    file.Exec(sql, texts);
  }
  void Products() {
    for (const auto& [code, name, group] :
         {std::tuple{"P1", "บริการ", "G2"}, std::tuple{"P2", "น้ำดื่ม", "G1"}})
      Insert(
          std::string(
              "insert into product (pro_no, pro_name, pro_unit, pro_group, cut_stock, "
              "pro_sprice, pro_sp2, pro_sp3, pro_sp4, pro_sp5, pro_bprice, tax_rate) values ('") +
              code + "', :p1, :p2, '" + group + "', '1', 100, 100, 100, 100, 100, 60, 7)",
          {name, "ชิ้น"});
  }
  // The search button of register `item`, and the button that leaves its search panel.
  static QString SearchCaption(const char* item) {
    return item == std::string("N48") ? U("ค้นหาสมาชิก") : U("?");
  }
  static QString SearchBack(const char* item) {
    if (item == std::string("N48")) return U("กลับ");
    return item == std::string("SQL1") ? U("ตกลง") : U("OK");
  }
  // The register shows the row of `code`, found through its search by code.
  void GoTo(QWidget* w, const char* item, const char* code) {
    Press(w, SearchCaption(item));
    if (item == std::string("N48"))
      Press(Find(w, "Panel_Search"), U("รหัส"));
    else
      Find<QComboBox>(w, "ComboBox_SearchBy")->setCurrentIndex(0);
    QLineEdit* entry = Find<QLineEdit>(w, "Edit_Search");
    Type(entry, code);
    Key(entry, Qt::Key_Return);
    if (Find(w, "Panel_Search")->isVisible()) Press(w, SearchBack(item));
  }
  // What the search grid of register `item` lists when its search is opened (closed again).
  TRows SearchRows(QWidget* w, const char* item) {
    Press(w, SearchCaption(item));
    auto* grid = Find<QAbstractItemView>(w, "DBGrid_Search");
    EXPECT_TRUE(grid->isVisible());
    const TRows rows = Cells(grid, 2);
    Press(w, SearchBack(item));
    return rows;
  }
  // "เพิ่ม", the fields filled, "บันทึก".
  void AddRow(QWidget* w, const std::vector<std::pair<const char*, QString>>& fields) {
    Press(w, U("เพิ่ม"));
    for (const auto& [name, text] : fields) Fill(Find(w, name), text);
    Press(w, U("บันทึก"));
  }
  // "แก้ไข" on the row shown, one field typed over, "บันทึก".
  void EditRow(QWidget* w, const char* field, const QString& text) {
    Press(w, U("แก้ไข"));
    Fill(Find(w, field), text);
    Press(w, U("บันทึก"));
  }
  // "ลบ" on the row shown, confirmed.
  void DeleteRow(QWidget* w) {
    Boxes.Answer(U("ต้องการลบข้อมูลนี้"), TMsgAnswer::kYes);
    Press(w, U("ลบ"));
  }
};

// The member lookup tables: the list under the fields follows every change, and a reopened
// window lists what is stored.
TEST_F(ProgramRegisterGridsTest, LookupTablesListEveryInsertEditAndDelete) {
  for (const char* item : {"N47", "N50", "N56"}) {
    SCOPED_TRACE(item);
    TMdiChildWindow* w = Menu(item);
    ASSERT_NE(w, nullptr);
    auto* grid = Find<QAbstractItemView>(w, "DBGrid1");
    const TRows before = Cells(grid, 2);
    AddRow(w, {{"EditCode", "91"}, {"EditName", U("ทดลอง หนึ่ง")}});
    AddRow(w, {{"EditCode", "92"}, {"EditName", U("ทดลอง สอง")}});
    TRows expected = before;
    expected.push_back({"91", U("ทดลอง หนึ่ง")});
    expected.push_back({"92", U("ทดลอง สอง")});
    EXPECT_EQ(Cells(grid, 2), expected) << Shown();
    // The last row added is the one shown: edited, then deleted.
    EditRow(w, "EditName", U("ทดลอง แก้แล้ว"));
    expected.back() = {"92", U("ทดลอง แก้แล้ว")};
    EXPECT_EQ(Cells(grid, 2), expected) << Shown();
    DeleteRow(w);
    expected.pop_back();
    EXPECT_EQ(Cells(grid, 2), expected) << Shown();
    CloseWindow(w);
    w = Menu(item);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Cells(Find<QAbstractItemView>(w, "DBGrid1"), 2), expected);
    CloseWindow(w);
  }
}

// The search grid of each register lists the register's rows after adds, an edit and a delete.
TEST_F(ProgramRegisterGridsTest, RegisterSearchGridsListTheRowsSavedInTheWindow) {
  struct Case {
    const char* item;
    const char* code_field;
    const char* name_field;
    const char* codes[2];
    std::vector<std::pair<const char*, QString>> more;  // other fields a row needs
  };
  const Case cases[] = {
      {"N27", "DBEdit_CustNo", "DBEdit_CustName", {"S01", "S02"}, {}},
      {"N28", "DBEdit_SaleNo", "DBEdit_SaleName", {"00002", "00003"}, {}},
      {"N48", "Edit_CustNo", "Edit_CustName", {"M001", "M002"}, {}},
      {"SQL1",
       "DBEdit6",
       "DBEdit7",
       {"P001", "P002"},
       {{"DBEdit_Unit", U("ชิ้น")}, {"DBEdit_Group", "G1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TMdiChildWindow* w = Menu(c.item);
    ASSERT_NE(w, nullptr);
    const TRows before = SearchRows(w, c.item);
    for (const char* code : c.codes) {
      std::vector<std::pair<const char*, QString>> fields = {{c.code_field, code},
                                                             {c.name_field, U("ชื่อ ") + code}};
      fields.insert(fields.end(), c.more.begin(), c.more.end());
      AddRow(w, fields);
    }
    TRows expected = before;
    for (const char* code : c.codes) expected.push_back({code, U("ชื่อ ") + code});
    EXPECT_EQ(SearchRows(w, c.item), expected) << Shown();
    // The last row added, found by its code, edited: the grid has the new name.
    GoTo(w, c.item, c.codes[1]);
    EditRow(w, c.name_field, U("ชื่อใหม่ ทดสอบ"));
    expected.back()[1] = U("ชื่อใหม่ ทดสอบ");
    EXPECT_EQ(SearchRows(w, c.item), expected) << Shown();
    GoTo(w, c.item, c.codes[1]);
    DeleteRow(w);
    expected.pop_back();
    EXPECT_EQ(SearchRows(w, c.item), expected) << Shown();
    CloseWindow(w);
    w = Menu(c.item);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SearchRows(w, c.item), expected);
    CloseWindow(w);
  }
}

// The quick-sale buttons: a product given to a button shows in the button list at once and
// after a reopen; the product list lists every product.
TEST_F(ProgramRegisterGridsTest, QuickSaleButtonsShowTheProductGivenToAButton) {
  Products();
  TMdiChildWindow* w = Command("N91");
  ASSERT_NE(w, nullptr);
  auto* buttons = Find<QAbstractItemView>(w, "DBGrid1");
  const TRows before = GridRows(buttons);
  ASSERT_GE(before.size(), 2u) << Shown();
  Click(buttons, 1);
  Press(w, U("กำหนดสินค้าให้ ปุ่ม"));
  auto* products = Find<QAbstractItemView>(w, "DBGrid2");
  EXPECT_EQ(GridRows(products), (TRows{{"P1", U("บริการ")}, {"P2", U("น้ำดื่ม")}}));
  Type(Find<QLineEdit>(w, "Edit_Name"), U("น้ำเย็น"));
  Click(products, 1);
  Press(w, U("บันทึก"));
  TRows expected = before;
  expected[1][1] = U("น้ำเย็น");
  expected[1][2] = "P2";
  expected[1][4] = U("น้ำดื่ม");
  EXPECT_EQ(Cells(buttons, 5)[1].mid(0, 3), expected[1].mid(0, 3)) << Shown();
  EXPECT_EQ(Cells(buttons, 5)[1][4], expected[1][4]);
  EXPECT_EQ(GridRows(buttons).size(), before.size());
  CloseWindow(w);
  w = Command("N91");
  ASSERT_NE(w, nullptr);
  const TRows reopened = GridRows(Find<QAbstractItemView>(w, "DBGrid1"));
  ASSERT_EQ(reopened.size(), before.size());
  EXPECT_EQ(reopened[1].mid(0, 3), expected[1].mid(0, 3));
  CloseWindow(w);
}

// The product list windows: a search lists the matching products in the order chosen.
TEST_F(ProgramRegisterGridsTest, ProductListsShowTheProductsSearched) {
  Products();
  for (const char* item : {"N52", "mmexport"}) {
    SCOPED_TRACE(item);
    TMdiChildWindow* w = Menu(item);
    ASSERT_NE(w, nullptr);
    auto* grid = Find<QAbstractItemView>(w, "DBGrid1");
    QLineEdit* entry = Find<QLineEdit>(w, "Edit1");
    // Everything, by name (the first order): both, by their Thai names.
    auto* by = Find<QComboBox>(w, "RadioGroup_SearchBy");
    by->setCurrentIndex(5);
    emit by->activated(5);
    Settle();
    EXPECT_EQ(Cells(grid, 2), (TRows{{"P2", U("น้ำดื่ม")}, {"P1", U("บริการ")}})) << Shown();
    by->setCurrentIndex(1);
    emit by->activated(1);
    Type(entry, U("ริก"));
    Key(entry, Qt::Key_Return);
    EXPECT_EQ(Cells(grid, 2), (TRows{{"P1", U("บริการ")}}));
    CloseWindow(w);
  }
}

// The account window's and the statement's member search list the members, the name typed
// in the member register included.
TEST_F(ProgramRegisterGridsTest, AccountAndStatementSearchesListTheMembers) {
  TMdiChildWindow* members = Menu("N48");
  ASSERT_NE(members, nullptr);
  AddRow(members, {{"Edit_CustNo", "M001"}, {"Edit_CustName", U("สมชาย ใจดี")}});
  TMdiChildWindow* account = Menu("N37");
  ASSERT_NE(account, nullptr);
  // The second member saved while the account window is open: there after its "Refresh".
  Activate(members);
  AddRow(members, {{"Edit_CustNo", "M002"}, {"Edit_CustName", U("กมล ดีใจ")}});
  CloseWindow(members);
  const TRows by_name = {{"M002", U("กมล ดีใจ")}, {"M001", U("สมชาย ใจดี")}};

  Activate(account);
  Press(account, "Refresh");
  Press(account, "?");
  auto* grid = Find(account, "Panel_Search")->findChild<QAbstractItemView*>();
  TRows rows = Cells(grid, 2);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (TRows{by_name[1], by_name[0]})) << Shown();
  CloseWindow(account);

  TMdiChildWindow* statement = Menu("mmstatement_acc");
  ASSERT_NE(statement, nullptr);
  Press(statement, U("ค้นหา"));
  auto* search = Find<QAbstractItemView>(statement, "SearchGrid");
  EXPECT_EQ(Cells(search, 2), (TRows{by_name[1], by_name[0]})) << Shown();  // by number
  Press(statement, U("ชื่อบัญชี"));
  EXPECT_EQ(Cells(search, 2), by_name);
  CloseWindow(statement);
}

// The user administration's employee search lists the staff, one added in the employee
// register while the login window stayed open included, and the one picked is the user's.
TEST_F(ProgramRegisterGridsTest, TheLoginWindowsEmployeeSearchListsTheStaff) {
  TMdiChildWindow* login = LoginWindow("admin", "7192");
  ASSERT_NE(login, nullptr);
  TMdiChildWindow* staff = Menu("N28");
  ASSERT_NE(staff, nullptr);
  const TRows before = SearchRows(staff, "N28");
  AddRow(staff, {{"DBEdit_SaleNo", "00007"}, {"DBEdit_SaleName", U("สมศรี มีสุข")}});
  CloseWindow(staff);
  Activate(login);
  Press(login, U("แก้ไข"));
  Press(login, U("ค้น"));
  auto* grid = Find<QAbstractItemView>(login, "DBGrid2");
  TRows expected = before;
  expected.push_back({"00007", U("สมศรี มีสุข")});
  EXPECT_EQ(Cells(grid, 2), expected) << Shown();
  Press(Find(login, "Panel_Search"), U("ชื่อ"));
  QLineEdit* text = Find<QLineEdit>(Find(login, "Panel_Search"), "Edit_Search");
  Type(text, U("สมศรี"));
  Key(text, Qt::Key_Return);
  Press(login, U("ปิด"));
  EXPECT_EQ(Find<QLineEdit>(login, "Edit_EmployeeName")->text(), U("สมศรี มีสุข"))
      << Dump(login).toStdString();
  CloseWindow(login);
}

}  // namespace
}  // namespace sdb::app::testing
