// Labels: program
// The row a clerk clicks in a grid is the row the window's buttons act on, the program started
// as `main` starts it: a click (mouse press and release on the row, as the view's selection
// model takes it) on a line of a document, then "ลบ" deletes that line and "แก้ไข" edits it;
// a click in the document search, then "กลับรายการหลัก" shows the document clicked and the
// print button prints it; the other grids whose buttons take the current row the same.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QTableView>
#include <string>
#include <vector>

#include "app/documents/mobile.h"
#include "tests/app/main/program_documents_util.h"

namespace sdb::app::testing {
namespace {

using TRows = std::vector<QStringList>;

class ProgramGridRowsTest : public TDocumentsProgramTest {
 protected:
  void SetUp() override {
    TDocumentsProgramTest::SetUp();
    Sql("insert into product (pro_no, pro_name, pro_unit, pro_group, cut_stock, pro_sprice, "
        "pro_sp2, pro_sp3, pro_sp4, pro_sp5, pro_bprice, tax_rate) values ('P003', 'กาแฟเย็น', "
        "'แก้ว', 'G1', '0', 35, 35, 35, 35, 35, 20, 7)");
    // The first number of each kind of document, asked once.
    Boxes.Input(QString(), U("000001"), false);
  }

  // A click on row `row` of `grid` as the user's mouse makes it: a press and a release on the
  // row's first visible cell (the view takes the press through its selection model).
  void ClickRow(QAbstractItemView* grid, int row) {
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isVisible());
    ASSERT_LT(row, grid->model()->rowCount());
    int column = 0;
    if (auto* table = qobject_cast<QTableView*>(grid))
      while (table->isColumnHidden(column)) ++column;
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    const QPoint at = grid->visualRect(index).center();
    ASSERT_TRUE(grid->viewport()->rect().contains(at))
        << "row " << row << " is not shown in " << grid->viewport()->width() << "x"
        << grid->viewport()->height();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(grid->viewport(), &event);
    }
    Settle();
  }

  // The product codes of the lines the window's line grid shows.
  static QStringList Codes(Tmobile* w) {
    QStringList codes;
    for (const QStringList& row : GridRows(w->LineGrid)) codes << row.value(0);
    return codes;
  }

  // "P001" of "TORD5000001" as printed: prefix, kind digit and running number apart.
  static QString Dashed(const QString& number) {
    return number.left(4) + "-" + number.mid(4, 1) + "-" + number.mid(5);
  }
};

struct TDocumentCase {
  const char* item;
  const char* party;
  const char* print;  // the toolbar's print button
  bool hidden = false;
};

const TDocumentCase kDocuments[] = {
    {"mmorder", "S01", "ใบสั่งซื้อ"},
    {"mminstock", "S01", "ใบซื้อ/นำเข้า"},
    {"mmoutstock", "M001", "ใบจำหน่าย"},
    {"mmquotation", "M001", "ใบเสนอราคา", true},
};

// Three lines; a click on the third and "ลบ" deletes the third; a click on the second and
// "แก้ไข" opens the second in the line editor, and its save changes the second.
TEST_F(ProgramGridRowsTest, DeleteAndEditActOnTheLineClicked) {
  for (const TDocumentCase& c : kDocuments) {
    SCOPED_TRACE(c.item);
    auto* w = qobject_cast<Tmobile*>(c.hidden ? Command(c.item) : Menu(c.item));
    ASSERT_NE(w, nullptr);
    NewDocument(w, c.party);
    AddLine(w, "8851234567898", "1", "10");
    AddLine(w, "P002", "2", "20");
    AddLine(w, "P003", "3", "30");
    Press(w, U("จบ/ยกเลิก"));
    ASSERT_EQ(Codes(w), (QStringList{"8851234567898", "P002", "P003"})) << Shown();

    ClickRow(w->LineGrid, 2);
    Boxes.Answer(U("ต้องการลบข้อมูลนี้"), TMsgAnswer::kYes);
    Press(w->MainPage, U("ลบ"));
    EXPECT_EQ(Codes(w), (QStringList{"8851234567898", "P002"})) << Shown();

    ClickRow(w->LineGrid, 1);
    Press(w->MainPage, U("แก้ไข"));
    ASSERT_TRUE(w->LineEditor->isVisible());
    EXPECT_EQ(w->MaskEdit1->text(), "P002");
    EXPECT_EQ(w->EditQty->text(), "2");
    Type(w->EditQty, "5");
    Press(w, U("ตกลง"));
    const TRows rows = GridRows(w->LineGrid);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value(2), "1");
    EXPECT_EQ(rows[1].value(0), "P002");
    EXPECT_EQ(rows[1].value(2), "5") << Shown();
    if (w->LineEditor->isVisible()) Press(w, U("จบ/ยกเลิก"));

    // The arrow keys choose the row as a click does.
    ClickRow(w->LineGrid, 1);
    Key(w->LineGrid, Qt::Key_Up);
    Press(w->MainPage, U("แก้ไข"));
    EXPECT_EQ(w->MaskEdit1->text(), "8851234567898");
    Press(w, U("จบ/ยกเลิก"));
    CloseWindow(w);
  }
}

// Two documents; in the document search a click on the first and "กลับรายการหลัก" shows the
// first, and the print button prints the first.
TEST_F(ProgramGridRowsTest, TheDocumentClickedInTheSearchIsShownAndPrinted) {
  for (const TDocumentCase& c : kDocuments) {
    SCOPED_TRACE(c.item);
    auto* w = qobject_cast<Tmobile*>(c.hidden ? Command(c.item) : Menu(c.item));
    ASSERT_NE(w, nullptr);
    NewDocument(w, c.party);
    AddLine(w, "8851234567898", "1", "10");
    Press(w, U("จบ/ยกเลิก"));
    const QString first = w->EditInvNo->text().remove('-');
    NewDocument(w, c.party);
    AddLine(w, "P003", "3", "30");
    Press(w, U("จบ/ยกเลิก"));
    const QString second = w->EditInvNo->text().remove('-');
    ASSERT_NE(first, second);

    PressNamed(w, "SpeedButton5");  // "ค้นหา"
    QAbstractItemView* found = w->SearchPage->Grid();
    ASSERT_EQ(GridRows(found).size(), 2u) << Shown();
    const int row = GridRows(found)[0].value(0) == first ? 0 : 1;
    ClickRow(found, row);
    Press(w, U("กลับรายการหลัก"));
    EXPECT_EQ(w->EditInvNo->text().remove('-'), first);
    EXPECT_EQ(Codes(w), QStringList{"8851234567898"});
    const QString printed = PrintedBy(Find(w, "Panel_Toolbar"), U(c.print));
    EXPECT_TRUE(printed.contains(Dashed(first))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(Dashed(second))) << printed.toStdString();
    CloseWindow(w);
  }
}

// The print button prints the document shown after its lines were added, one edited and one
// deleted, on a file whose first document it is, also after another document window with no
// document of its own was opened.
TEST_F(ProgramGridRowsTest, ANewOrderPrintsAfterItsLinesWereAddedEditedAndDeleted) {
  TMdiChildWindow* w = Menu("mmorder");
  auto* order = qobject_cast<Tmobile*>(w);
  ASSERT_NE(order, nullptr);
  NewDocument(order, "S01");
  AddLine(order, "8851234567898", "1", "10");
  AddLine(order, "P002", "2", "20");
  AddLine(order, "P003", "3", "30");
  Press(order, U("จบ/ยกเลิก"));
  ClickRow(order->LineGrid, 0);
  Press(order->MainPage, U("แก้ไข"));
  Type(order->EditQty, "4");
  Press(order, U("ตกลง"));
  ClickRow(order->LineGrid, 1);
  Boxes.Answer(U("ต้องการลบข้อมูลนี้"), TMsgAnswer::kYes);
  Press(order->MainPage, U("ลบ"));
  const QString number = order->EditInvNo->text().remove('-');
  EXPECT_EQ(AppState().PrintDocNo, number);
  // The sales window, opened meanwhile on a file without sales, shows no document.
  TMdiChildWindow* sale = Menu("mmoutstock");
  ASSERT_NE(sale, nullptr);
  Activate(order);
  const QString printed = PrintedBy(Find(order, "Panel_Toolbar"), U("ใบสั่งซื้อ"));
  EXPECT_TRUE(printed.contains(Dashed(number))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(U("กาแฟเย็น")));
  EXPECT_FALSE(printed.contains(U("ค่าสมาชิกรายปี")));
  CloseWindow(order);
  CloseWindow(sale);
}

// The line editor's earlier prices: a click on a price, then "ใช้ราคานี้" takes that price.
TEST_F(ProgramGridRowsTest, TheEarlierPriceClickedIsTheOneTaken) {
  auto* w = qobject_cast<Tmobile*>(Menu("mmoutstock"));
  ASSERT_NE(w, nullptr);
  NewDocument(w, "M001");
  AddLine(w, "P003", "1", "31");
  AddLine(w, "P003", "1", "32");
  AddLine(w, "P003", "1", "33");
  Type(w->MaskEdit1, "P003");
  Key(w->MaskEdit1, Qt::Key_Return);
  Press(w, U("ราคาเดิม"));
  const TRows prices = GridRows(w->EarlierGrid);
  ASSERT_EQ(prices.size(), 3u) << Shown();
  ClickRow(w->EarlierGrid, 1);
  Press(w, U("ใช้ราคานี้"));
  EXPECT_EQ(w->EditPrice->text(), prices[1].value(0));
  Press(w, U("จบ/ยกเลิก"));
  CloseWindow(w);
}

// The lookup tables: a click on a row, then "ลบ" deletes that row and no other.
TEST_F(ProgramGridRowsTest, ALookupTableDeletesTheRowClicked) {
  for (const char* item : {"N47", "N50", "N56"}) {
    SCOPED_TRACE(item);
    TMdiChildWindow* w = Menu(item);
    ASSERT_NE(w, nullptr);
    auto* grid = Find<QAbstractItemView>(w, "DBGrid1");
    TRows rows = GridRows(grid);
    ASSERT_GE(rows.size(), 2u) << item;
    ClickRow(grid, 1);
    Boxes.Answer(QString(), TMsgAnswer::kYes);
    Press(w, U("ลบ"));
    rows.erase(rows.begin() + 1);
    EXPECT_EQ(GridRows(grid), rows) << Shown();
    CloseWindow(w);
  }
}

}  // namespace
}  // namespace sdb::app::testing
