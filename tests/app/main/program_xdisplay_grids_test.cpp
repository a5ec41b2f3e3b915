// Labels: xdisplay docwindow
// The grids of the document windows on a clerk's screen, on a real X server with a window
// manager (Xvfb and openbox started by this program, 1366 x 768), the program started as `main`
// starts it and maximised as `main` shows it:
// - every document window (sales, quotation, purchase, order, receiving, credit note and both
//   billing windows) shows a 13-digit product code, a product name of 40 Thai characters and an
//   amount of 12,345,678.90 whole in their cells, and its grid leaves no width unused;
// - the supplier billing window opened over the product register paints its empty grids empty.
// Without Xvfb, openbox or the X tools the tests skip themselves, saying so.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include "tests/app/main/program_xdisplay_fixture.h"

namespace sdb::app::testing {
namespace {

// Started before main(), so before the QApplication is made on it.
[[maybe_unused]] const bool kDisplayStarted = (Display(), true);

constexpr char kCode[] = "8851234567898";
// 40 Thai characters, the most a product name holds.
constexpr char kName[] = "น้ำดื่มบรรจุขวดพลาสติกตราช้างเผือกแพ็คหก";
constexpr char kAmount[] = "12,345,678.90";
constexpr char kWithVat[] = "13,209,876.42";

class ProgramGridsTest : public TXDisplayProgramTest {
 protected:
  // The room the style gives the text of `index` in `grid`: the item's text rectangle less the
  // margins it draws the text inside, as QCommonStyle draws an item.
  static int TextRoom(QTableView* grid, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.rect = grid->visualRect(index);
    option.font = grid->font();
    option.fontMetrics = grid->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = index.data().toString();
    QStyle* style = grid->style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, grid);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    return text.width() - 2 * margin;
  }

  // Every text of `grid`'s shown columns fits its cell whole, the texts `wanted` are among its
  // cells and, when the grid has a column of names (`names`), its columns fill its width;
  // answers how many cells were looked at.
  int ExpectWholeCells(QWidget* w, const char* grid_name, const std::vector<QString>& wanted,
                       bool names = true) {
    auto* grid = Find<QTableView>(w, grid_name);
    if (grid == nullptr) return 0;
    const QAbstractItemModel* model = grid->model();
    const QFontMetrics metrics(grid->font());
    QStringList seen;
    int cells = 0;
    for (int row = 0; row < model->rowCount(); ++row)
      for (int column = 0; column < model->columnCount(); ++column) {
        if (grid->isColumnHidden(column)) continue;
        const QModelIndex index = model->index(row, column);
        const QString text = index.data().toString();
        if (text.isEmpty()) continue;
        ++cells;
        seen << text;
        EXPECT_GE(TextRoom(grid, index), metrics.horizontalAdvance(text))
            << grid_name << " row " << row << " column " << column << ": " << text.toStdString();
      }
    for (const QString& text : wanted)
      EXPECT_TRUE(seen.contains(text)) << grid_name << ": no cell " << text.toStdString()
                                       << " among " << seen.join(u'|').toStdString();
    int widths = 0;
    for (int column = 0; column < model->columnCount(); ++column)
      if (!grid->isColumnHidden(column)) widths += grid->columnWidth(column);
    if (names) EXPECT_GE(widths, grid->viewport()->width()) << grid_name << ": width left unused";
    return cells;
  }

  // A document of `party` with one line: the product, one of it, at 12,345,678.90.
  void DocumentWithTheLine(TMdiChildWindow* w, const char* party) {
    NewDocument(w, U(party));
    AddLine(w, kCode, "1", "12345678.90");
    Press(w, U("จบ/ยกเลิก"));
    Boxes.TakeTexts();
  }
};

TEST_F(ProgramGridsTest, EveryDocumentGridShowsTheCodeTheNameAndTheAmountWhole) {
  Settings("HAVE_VAT = '1', TYPE_VAT = '0'");
  Sql(std::string("update product set PRO_NAME = '") + kName + "' where PRO_NO = '" + kCode + "'");
  const std::vector<QString> line = {kCode, U(kName), kAmount};
  QString sale_no;
  struct TCase {
    const char* Item;
    const char* Class;
    const char* Party;
  };
  for (const TCase& c :
       {TCase{"mmoutstock", "Tmobile", "M001"}, TCase{"mmquotation", "Tmobile", "M001"},
        TCase{"mminstock", "Tinstock", "S01"}, TCase{"mmorder", "Tinstock", "S01"}}) {
    SCOPED_TRACE(c.Item);
    TMdiChildWindow* w = Open(c.Item, c.Class);
    ASSERT_NE(w, nullptr);
    DocumentWithTheLine(w, c.Party);
    EXPECT_GE(ExpectWholeCells(w, "DBGrid1", line), 5);
    if (std::string(c.Item) == "mmoutstock") {
      sale_no = Find<QLineEdit>(w, "Edit_InvNo")->text().remove('-');
      // The line editor's product list.
      Find<QPushButton>(w, "BitBtn1")->click();
      Settle();
      auto* code = Find<QLineEdit>(w, "MaskEdit1");
      Type(code, kCode);
      Key(code, Qt::Key_Return);
      ExpectWholeCells(w, "DBGrid3", {kCode, U(kName)});
      Press(w, U("จบ/ยกเลิก"));
    }
    CloseWindow(w);
  }

  // The receiving window shows the order's line.
  TMdiChildWindow* receive = Open("mmin_from_order", "Tmove_order");
  ASSERT_NE(receive, nullptr);
  EXPECT_GE(ExpectWholeCells(receive, "DBGrid2", line), 5);
  CloseWindow(receive);

  // A credit note of the sale's line: the pick list and the note's line.
  TMdiChildWindow* note = Open("mmcredit_note", "Tcreditnote1");
  ASSERT_NE(note, nullptr);
  QWidget* toolbar = Find(note, "Panel2");
  Press(toolbar, U("เพิ่ม"));
  auto* member = Find<QLineEdit>(note, "Edit2");
  Type(member, "M001");
  Key(member, Qt::Key_Return);
  Find<QComboBox>(note, "ComboBox1")->setCurrentText(U("สด"));
  Find<QComboBox>(note, "ComboBox3")->setCurrentIndex(0);
  Press(toolbar, U("บันทึก"));
  Press(Find(note, "TabSheet1"), U("เพิ่ม"));
  Type(Find<QLineEdit>(note, "MaskEdit2"), sale_no);
  Press(Find(note, "Panel8"), U("ค้นหา"));
  ExpectWholeCells(note, "DBGrid3", {kCode, U(kName)});
  auto* picks = Find<QAbstractItemView>(note, "DBGrid3");
  ASSERT_GT(picks->model()->rowCount(), 0) << Shown();
  picks->setCurrentIndex(picks->model()->index(0, 0));
  emit picks->clicked(picks->model()->index(0, 0));
  Settle();
  Type(Find<QLineEdit>(note, "Edit15"), "1");
  Press(note, U("ตกลง"));
  Boxes.TakeTexts();
  EXPECT_GE(ExpectWholeCells(note, "DBGrid2", {kCode, U(kName), kAmount}), 5);
  CloseWindow(note);

  // The billing windows: the supplier's purchase and the member's cash sale, each with its total
  // and its VAT.
  TMdiChildWindow* supplier_bills = Open("mmrbill", "TR_Bill");
  ASSERT_NE(supplier_bills, nullptr);
  Press(supplier_bills, U("ใบกำกับภาษี"));
  Press(supplier_bills, U("ประมวลผล"));
  EXPECT_GE(ExpectWholeCells(supplier_bills, "DBGrid1", {U("บริษัท น้ำใส จำกัด"), kWithVat}), 3);
  ExpectWholeCells(supplier_bills, "DBGrid2", {kWithVat}, false);
  CloseWindow(supplier_bills);
  TMdiChildWindow* member_bills = Open("mmpbill", "TP_Bill2");
  ASSERT_NE(member_bills, nullptr);
  Press(member_bills, U("ใบกำกับภาษี"));
  Press(member_bills, U("ได้รับเงินแล้ว"));
  Press(member_bills, U("ประมวลผล"));
  EXPECT_GE(ExpectWholeCells(member_bills, "DBGrid1", {U("สมชาย ใจดี"), kWithVat}), 3);
  ExpectWholeCells(member_bills, "DBGrid2", {}, false);
  CloseWindow(member_bills);
}

TEST_F(ProgramGridsTest, SupplierBillingOverTheProductRegisterPaintsItsEmptyGridsEmpty) {
  TMdiChildWindow* products = Open("SQL1", "TRef_Part_Sql");
  ASSERT_NE(products, nullptr);
  Drawn();

  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    TMdiChildWindow* bills = Open("mmrbill", "TR_Bill");
    ASSERT_NE(bills, nullptr);
    for (const char* name : {"DBGrid1", "DBGrid2"}) {
      auto* grid = Find<QTableView>(bills, name);
      ASSERT_NE(grid, nullptr);
      ASSERT_EQ(grid->model()->rowCount(), 0) << name;
      EXPECT_LT(UnpaintedShare(grid->viewport()), 0.02) << name;
    }
    CloseWindow(bills);
    Activate(products);
    Drawn();
  }
  CloseWindow(products);
}

}  // namespace
}  // namespace sdb::app::testing
