// Labels: periodclose
// The period close window: what it shows when opened, the prefix it refuses, the close run from
// its button, and the refusal while another window has the file.
#include <gtest/gtest.h>

#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "app/shell/cut_belvoxi_window.h"
#include "app/shell/tool_windows.h"
#include "app/shell/window_registry.h"
#include "tests/app/shell/app_file_sql.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

// Runs the period close window against a real data file, with the message boxes faked so that
// their texts can be compared. The constructor stores two products and the stock movements of one;
// each test then opens the window on that file. One test takes the close from a refused prefix to
// the stored result, the other holds the file through a second connection and expects a refusal.
// Whether another connection is open therefore decides the outcome, and connections are scoped
// accordingly.
class CutBelvoxiWindowTest : public testing::TDataFolderTest {
 protected:
  CutBelvoxiWindowTest() {
    // Local to the constructor, so its connection is gone before a test opens the window; one left
    // open would make the window refuse the file.
    testing::AppFileSql sql(data_.DatabaseFile());
    sql.Exec({"insert into product (pro_no, pro_name, pro_bprice) values ('P1', 'Soap', 10)",
              "insert into product (pro_no, pro_name, pro_bprice) values ('P2', 'Rope', 2)",
              "insert into order1 (inv_no, pro_no, pro_qty, stk_post) values ('B1', 'P1', 6, 2)",
              "insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values ('S1', 'P1', 2, 1)"});
  }
  TDatabaseSettings Settings() const { return {data_.DatabaseFile(), 5, true}; }
  QString Cell(TCut_Belvoxi& window, int row, int column) {
    return window.GridModel()->index(row, column).data().toString();
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
};

TEST_F(CutBelvoxiWindowTest, ClosesThePeriodFromItsButton) {
  RegisterToolWindows();
  ASSERT_TRUE(FindWindowClass("TCut_Belvoxi"));
  AppState().HaveVat = QStringLiteral("0");
  TCut_Belvoxi window(Settings());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Cut_Belvoxi"));
  ASSERT_TRUE(window.onFirstActivation());
  EXPECT_TRUE(window.BitBtn1->isEnabled());
  EXPECT_FALSE(window.BitBtn2->isEnabled());
  EXPECT_EQ(window.Edit1->text(), QStringLiteral("MOUI"));
  EXPECT_EQ(window.Edit2->text(), QStringLiteral("3"));
  EXPECT_EQ(window.Edit3->text(), QStringLiteral("000001"));
  EXPECT_EQ(window.StatusBar1->text(), QString::fromUtf8(kMsgProductCount) + "2");
  EXPECT_EQ(Cell(window, 0, 0), QStringLiteral("P1"));
  // 6 bought less 2 sold leaves 4; P2 has no movements and shows 0.
  EXPECT_EQ(Cell(window, 0, 2), QStringLiteral("4"));
  EXPECT_EQ(Cell(window, 1, 2), QStringLiteral("0"));

  // A prefix that is not 4 characters is refused; the window stays ready.
  for (const char* prefix : {"", "ABC"}) {
    window.Edit1->setText(QString::fromLatin1(prefix));
    window.BitBtn1->click();
    EXPECT_EQ(fakes_.Boxes.Texts().back(), QString::fromUtf8(kClosePrefixText)) << prefix;
    EXPECT_TRUE(window.BitBtn1->isEnabled());
  }
  window.Edit1->setText(QStringLiteral("NEWP"));
  window.BitBtn1->click();
  EXPECT_EQ(fakes_.Boxes.Texts().back(), QString::fromUtf8(kCloseDoneText));
  EXPECT_FALSE(window.BitBtn1->isEnabled());
  EXPECT_TRUE(window.BitBtn2->isEnabled());
  EXPECT_EQ(window.Label_Progress->text(), QStringLiteral("2"));
  EXPECT_EQ(Cell(window, 0, 2), QStringLiteral("4"));  // now the opening stock
  // The window's model lets go of the file before a separate connection reads the result.
  window.Model().Close();

  testing::AppFileSql sql(data_.DatabaseFile());
  // The number joins the three edits: NEWP, 3 and 000001.
  EXPECT_EQ(sql.Rows("select inv_no from order0"), "NEWP3000001");
  // The purchase B1 has given way to one opening row per product, priced at quantity times
  // pro_bprice: 4 x 10 = 40.
  EXPECT_EQ(sql.Rows("select pro_no, pro_qty, price from order1 order by pro_no"),
            "P1|4|40;P2|0|0");
}

TEST_F(CutBelvoxiWindowTest, AnotherWindowOnTheFileRefusesIt) {
  testing::AppFileSql other(data_.DatabaseFile());
  // Rows closes its query, but the connection lives as long as `other`, so the file stays in use.
  other.Rows("select count(*) from product");
  TCut_Belvoxi window(Settings());
  ASSERT_TRUE(window.onFirstActivation());
  EXPECT_EQ(fakes_.Boxes.Texts().back(), QString::fromUtf8(kCloseFileInUseText));
  EXPECT_FALSE(window.BitBtn1->isEnabled());
  EXPECT_TRUE(window.BitBtn2->isEnabled());
  // Called directly because click() does nothing on a disabled button.
  window.BitBtn1Click();  // nothing to run on
  // Still the single B1 row; a close would have left two, one per product.
  EXPECT_EQ(other.Rows("select count(*) from order1"), "1");
}

}  // namespace
}  // namespace sdb::app
