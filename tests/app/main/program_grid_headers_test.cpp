// Labels: program
// The grids of the program's windows, opened from the menu as the user opens them: each shows
// its columns under the headers the club reads, the search panels included, the barcode list at
// its widths.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTableView>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/main/program_fixture.h"

namespace sdb::app::testing {
namespace {

// Opens the program's windows one after another and compares the header texts of a grid in each
// with an expected list. A table of cases drives the single test: each row names the window's
// command, the path to a grid and the headers joined by "|". GridAt walks that path down from the
// window, and Headers reads the texts from the grid's model. Login comes first, in SetUp, and each
// window is closed before the next row opens its own, so a command may stand in several rows.
class ProgramGridHeadersTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no window is opened without
    // a login.
    ASSERT_TRUE(Login("admin", "7192"));
  }

  // The grid at `path` under `root`: names separated by "/", each looked for under the one
  // before; "*" is the first grid of any name.
  static QAbstractItemView* GridAt(QWidget* root, const std::string& path) {
    QWidget* at = root;
    size_t start = 0;
    // A name that is not found leaves `at` null and ends the walk, so a broken path gives null and
    // not a grid from elsewhere in the window.
    while (at != nullptr && start <= path.size()) {
      // For "Panel_Search/DBGrid_Search" the first pass takes 0 to 12 and sets `start` to 13. In
      // the second, find returns npos, which min cuts to the length, 26; `start` becomes 27 and
      // the loop ends.
      const size_t end = std::min(path.find('/', start), path.size());
      const std::string name = path.substr(start, end - start);
      // findChild searches all descendants, not just direct children, so a path needs only the
      // names that tell grids apart.
      at = name == "*" ? at->findChild<QAbstractItemView*>()
                       : at->findChild<QWidget*>(QString::fromStdString(name));
      start = end + 1;
    }
    // Also null when the last name belongs to a widget that is not an item view.
    return qobject_cast<QAbstractItemView*>(at);
  }
  static QStringList Headers(QAbstractItemView* grid) {
    QStringList headers;
    // The columns are the model's, so one hidden in the view is counted too.
    for (int i = 0; i < grid->model()->columnCount(); ++i)
      headers << grid->model()->headerData(i, Qt::Horizontal).toString();
    return headers;
  }
};

TEST_F(ProgramGridHeadersTest, EveryGridShowsItsHeaders) {
  struct Case {
    const char* item;  // the menu item (or command) that opens the window
    const char* grid;  // the grid's path (see GridAt)
    const char* headers;  // joined by "|"
  };
  const Case cases[] = {
      {"N48", "DBGrid_Search", "รหัสลูกค้า|ชื่อลูกค้า"},
      {"N37", "Panel_Search/DBGrid_Search", "เลขบัญชี|ชื่อบัญชี"},
      {"mmwithdraw", "Panel_Reprint/*",
       "AUTO|เลขที่บัญชี|เลขใบสำคัญจำหน่าย|วันที่|จำนวนเงิน"},
      {"mmstatement_acc", "SearchGrid", "เลขบัญชี|ชื่อบัญชี"},
      {"mmstatement_acc", "DBGrid1",
       "เลขที่บัญชี|เลขที่ฝาก/ถอน|เลขใบสำคัญจำหน่าย|วันที่|เวลา|จำนวนเงิน|ประเภท"},
      {"N47", "DBGrid1", "รหัส|ชื่อ"},
      {"N43", "DBGrid1", "เลขที่สมาชิก|ชื่อสมาชิก|ประเภท|วันที่เริ่มต้น|วันที่สิ้นสุด"},
      {"N21", "DBGrid1", "รหัสสมาชิก|วันที่|เลขใบสำคัญ|อุปกรณ์|จำนวน|หน่วย"},
      {"N53", "DBGrid1", "อุปกรณ์|วันที่|เลขใบสำคัญ|รหัสสมาชิก|จำนวน|หน่วย"},
      {"SQL1", "DBGrid_Search", "รหัส|ชื่อ|กลุ่ม"},
      {"N52", "DBGrid1", "รหัสสินค้า|ชื่อสินค้า|จำนวนคงเหลือ|หน่วยนับ|กลุ่ม"},
      {"mmexport", "DBGrid1",
       "รหัส|ชื่อ|กลุ่ม|จำนวนที่มี|หน่วยนับ|ราคาทุน|ราคาขาย|ราคาขาย(2)|ราคาขาย(3)|ราคาขาย(4)|"
       "ราคาขาย(5)|จำนวนต่ำสุดที่ต้องสั่งซื้อ|เวลารับประกัน"},
      {"N91", "DBGrid1", "ปุ่มที่|ชื่อปุ่ม|รหัสสินค้า|ชื่อแฟ้มรูปภาพ|ชื่อสินค้า"},
      {"N91", "DBGrid2", "รหัสสินค้า|ชื่อสินค้า"},
      {"mmprint_barcode", "DBGrid1", "รหัส|ชื่อ"},
      {"mmrbill", "DBGrid1", "เลขที่บิล|ชื่อผู้ขาย|รวมเงิน"},
      {"mmrbill", "DBGrid2", "เลขที่บิล|วันที่บิล|วันครบชำระ|รวม|สถานะ"},
      {"mmpbill", "DBGrid1", "เลขใบวางบิล|ชื่อลูกค้า|เป็นเงิน"},
      {"mmpbill", "DBGrid2", "เลขที่ใบสำคัญ|วันที่|วันครบชำระ|รวมเงิน|สถานะ"},
      {"N29", "DBGrid1", "เลขใบสำคัญ|วันที่|ผู้ขาย|รายการสินค้า|จำนวน|เป็นเงิน|ลด%|รวม|มูลค่าภาษี|รวมสุทธิ"},
      {"N33", "DBGrid1", "เลขใบสำคัญ|วันที่|ลูกค้า|รายการสินค้า|จำนวน|เป็นเงิน|ลด%|รวม|มูลค่าภาษี|รวมสุทธิ"},
      {"N51", "DBGrid1",
       "เลขใบสำคัญ|วันที่|เวลา|พนักงาน|รายการสินค้า|จำนวน|เป็นเงิน|ลด%|รวม|ภาษี|รวมสุทธิ"},
      {"N32", "DBGrid1", "วันที่|เลขที่|รายการ|มูลค่าสินค้า/บริการ|ภาษีมูลค่าเพิ่ม"},
      {"N34", "DBGrid1", "วีนที่|เลขที่|รายการ|มูลค่าสินค้า/บริการ|ภาษีมูลค่าเพิ่ม"},
      {"N9", "DBGrid1", "รหัสสินค้า|ชื่อสินค้า|จำนวนที่ซื้อ|เป็นเงิน"},
      {"N10", "DBGrid1", "รหัสสินค้า|ชื่อสินค้า|จำนวนที่ขาย|เป็นเงิน"},
      {"mmStockCard", "DBGrid1", "เลขใบสำคัญ|วันที่|ชื่อ|รหัสสินค้า|ชื่อสินค้า|เข้า|ออก|เป็นเงิน"},
      {"mmsalecom", "DBGrid1",
       "เลขใบสำคัญ|วันที่ส่งของ|วันครบชำระ| ชื่อพนักงานขาย|จำนวนเงิน|อัตราคอมฯ|เงินค่าคอมฯ|ชื่อลูกค้า|"
       "รหัสพนักงานขาย"},
      {"N39", "DBGrid4", "รหัสสินค้า|ชื่อสินค้า|เลขใบสำคัญ|วันที่|จำนวน|จำนวนเงิน|ซื้อล่าสุด|ขายล่าสุด"},
      {"mmanalysis", "Panel1/DBGrid1", "รหัส|ชื่อ"},
      {"mmanalysis", "DBGrid4", "ชื่อสินค้า|ชื่อผู้ขาย|เลขที่ใบสำคัญ|วันที่|จำนวน|ราคา|รหัสสินค้า"},
      {"mmhistory", "DBGrid4", "ชื่อผู้ขาย|ชื่อสินค้า|เลขที่ใบสำคัญ|วันที่|จำนวน|ราคา"},
      {"mmcut", "DBGrid1", "รหัสสินค้า|ชื่อสินค้า|คงเหลือ"},
  };
  // A failed ASSERT ends the whole test at that row, while a failed EXPECT lets the remaining rows
  // run.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.grid);
    // Some windows have no visible menu item here; the program opens them by their command.
    TMdiChildWindow* w = Reachable(c.item) ? Menu(c.item) : Command(c.item);
    ASSERT_NE(w, nullptr) << Shown();
    QAbstractItemView* grid = GridAt(w, c.grid);
    ASSERT_NE(grid, nullptr) << Dump(w).toStdString();
    // One comparison covers the number, order and exact text of the columns, spaces included.
    EXPECT_EQ(Headers(grid).join('|'), U(c.headers));
    // The std::string makes this compare characters; two plain `const char*` would compare
    // addresses.
    if (c.item == std::string("mmprint_barcode")) {
      // columnWidth belongs to QTableView, not to the QAbstractItemView that GridAt returns.
      auto* table = qobject_cast<QTableView*>(grid);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->columnWidth(0), 121);
      EXPECT_EQ(table->columnWidth(1), 280);
    }
    CloseWindow(w);
    // Taken after the window closes and not compared, so the texts are not part of what this test
    // checks.
    Boxes.TakeTexts();
  }
}

}  // namespace
}  // namespace sdb::app::testing
