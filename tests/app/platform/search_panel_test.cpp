// Labels: appplatform
// A grid described as one list of columns over a real data file: Qt's model checks while the
// view scrolls, the rows are read again and the grid is described afresh, the widths kept over
// every reset; the search panel in each of its shapes, its kinds, entry, grid and buttons.
#include "app/platform/search_panel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "app/platform/service_doubles.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"
#include "tests/app/shell/app_file_sql.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app {
namespace {

constexpr int kProducts = 150;  // several of the model's blocks of 32 rows

// Qt's model checks report through warnings of their own category; each is a failure here.
QStringList g_model_failures;
// A Qt message handler is a plain function with no user data, hence the global list. Debug output
// is skipped, and the category is tested for null before it is compared. Messages of other
// categories are dropped, not passed on to the previous handler, while this one is installed.
void CollectModelFailures(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtDebugMsg && context.category != nullptr &&
      QLatin1String(context.category) == QLatin1String("qt.modeltest"))
    g_model_failures << text;
}

// Seeds a fresh data file with the products and leaves the query closed, so a test can build its
// model or panel first and then watch the rows arrive on Open. The source is already tied to the
// query, which makes opening or closing the query the one switch a test needs.
class SearchPanelTest : public testing::TDataFolderTest {
 protected:
  SearchPanelTest() {
    std::vector<std::string> rows;
    // Rows run from P001 at 1.5 to P150 at 150.5. The zero padding makes the query's text order
    // the same as the numeric order, so row r (0-based) holds product r + 1; the checks below rely
    // on that.
    for (int i = 1; i <= kProducts; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "P%03d", i);
      // The Thai part of the name goes in as CP874 bytes, and the ASCII code is appended to those
      // bytes unchanged. The checks expect the model to hand it back as Unicode.
      rows.push_back("insert into product (pro_no, pro_name, pro_bprice) values ('" +
                     std::string(code) + "', '" + ToCp874(QStringLiteral("สบู่ ")) + code +
                     "', " + std::to_string(i) + ".5)");
    }
    testing::AppFileSql(data_.DatabaseFile()).Exec(rows);
    query_.SetDatabaseName(
        MakeWindowDatabase(owner_, "d_grid", {data_.DatabaseFile(), 5, true}).DatabaseName());
    query_.SetSQL("select pro_no, pro_name, pro_bprice from product order by pro_no");
    source_.SetDataSet(&query_);
  }
  // The query is closed while it still exists; FreeComponents comes after, since query_ and
  // source_ are references to what the owner created.
  ~SearchPanelTest() override {
    query_.Close();
    owner_.FreeComponents();
  }

  TScopedFakeAppServices fakes_;
  // Must stay above the two references: members are initialised in declaration order, and both
  // call Create on this owner.
  TSDBComponentOwner owner_;
  TSDBQuery& query_ = owner_.Create<TSDBQuery>();
  TSDBDataSource& source_ = owner_.Create<TSDBDataSource>();
};

// Two fixed decimals tell formatted cells from raw ones: 2.5 shows as "2.50" here, while a column
// without a formatter shows "1.5".
QString Price(const TSDBField& field) { return QString::number(field.AsFloat(), 'f', 2); }

TEST_F(SearchPanelTest, DescribedColumnsPassQtsModelChecksWhileScrollingAndReadingAgain) {
  g_model_failures.clear();
  // The inner block ends the life of the model, tester and view before the previous handler is put
  // back, so warnings raised while they are torn down are collected too.
  const QtMessageHandler previous = qInstallMessageHandler(CollectModelFailures);
  {
    // The second column has an empty title, so its header falls back to the field name, PRO_NAME.
    TDatasetTableModel model(&source_, {{"PRO_NO", QStringLiteral("รหัส"), {}, {121}},
                                        {"PRO_NAME", QString()},
                                        {"PRO_BPRICE", QStringLiteral("ราคา"), Price, 90}});
    // Warning mode makes the tester log a broken model rule under the qt.modeltest category
    // instead of aborting, which is what the collecting handler filters on.
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QTableView view;
    view.resize(400, 300);
    ShowGrid(view, model);
    view.show();
    EXPECT_EQ(model.rowCount(), 0);
    query_.Open();
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), kProducts);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("รหัส"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("PRO_NAME"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("ราคา"));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("สบู่ P001"));
    EXPECT_EQ(model.index(1, 2).data().toString(), QStringLiteral("2.50"));

    // Scrolling reads the blocks shown, and the dataset stays where it was.
    view.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.index(kProducts - 1, 0).data().toString(), QStringLiteral("P150"));
    // 150 / 2 is row 75, which holds P076 at 76.5. Its price also passes through the formatter,
    // hence "76.50".
    EXPECT_EQ(model.index(kProducts / 2, 2).data().toString(), QStringLiteral("76.50"));
    EXPECT_EQ(query_.FieldByName("PRO_NO").AsString(), "P001");
    // Unlike reading cells, this does move the dataset: 0-based row 99 is P100.
    model.SetCurrentRow(99);
    EXPECT_EQ(query_.FieldByName("PRO_NO").AsString(), "P100");

    // Read again after another connection's insert: the new row, the widths as described.
    testing::AppFileSql(data_.DatabaseFile())
        .Exec({"insert into product (pro_no, pro_name, pro_bprice) values ('P000', 'first', 0)"});
    // P000 sorts before P001, so after reopening it takes row 0 and pushes the other products down
    // by one.
    query_.Close();
    query_.Open();
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), kProducts + 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("P000"));
    EXPECT_EQ(model.index(0, 2).data().toString(), QStringLiteral("0.00"));
    EXPECT_EQ(view.columnWidth(0), 121);
    EXPECT_EQ(view.columnWidth(2), 90);

    // Described afresh: the old headers, texts and widths go with the old description.
    model.SetColumns({{"PRO_BPRICE", QString()}, {"PRO_NO", QStringLiteral("รหัสสินค้า"), {}, {70}}});
    QCoreApplication::processEvents();
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("PRO_BPRICE"));
    // Row 1 is P001 now that P000 leads. The new price column has no formatter, so the value shows
    // as "1.5" and not "1.50".
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("1.5"));
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("P001"));
    EXPECT_EQ(view.columnWidth(1), 70);
    EXPECT_EQ(model.ColumnRoom(0).Width, 0);
    query_.Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(g_model_failures.isEmpty()) << g_model_failures.join('\n').toStdString();
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

// Runs the same steps on a new panel for each shape. The query is shared by the passes, so each
// ends by detaching the panel and closing it, and the next starts from a closed dataset.
TEST_F(SearchPanelTest, EveryShapeOffersItsKindsAndReportsWhatTheUserDoes) {
  struct Case {
    TSearchKindsShape shape;
    bool list;
  };
  for (const Case& c : {Case{TSearchKindsShape::kRadioBox, false},
                        Case{TSearchKindsShape::kRadioColumn, false},
                        Case{TSearchKindsShape::kRadioRow, false},
                        Case{TSearchKindsShape::kList, true}}) {
    SCOPED_TRACE(static_cast<int>(c.shape));
    QWidget window;
    // The first of KindNames goes to the combo box in the list shape and to the first radio button
    // in the others; the branches below look up "ByCode" as either.
    TSearchPanel panel(
        {.Name = "Panel_Find",
         .ByCaption = QStringLiteral(" ค้นหาโดย "),
         .Kinds = {QStringLiteral("รหัส"), QStringLiteral("ชื่อ")},
         .Shape = c.shape,
         .KindNames = {"ByCode", "ByName"},
         .PromptName = "Prompt",
         .EntryName = "Edit_Find",
         .GridName = "Grid_Find",
         .Columns = {{"PRO_NO", QStringLiteral("รหัส")},
                     {"PRO_NAME", QStringLiteral("ชื่อ"), {}, {150}}},
         .Buttons = {{"Use", QStringLiteral("ใช้ข้อมูลนี้")}, {"Cancel", QStringLiteral("ยกเลิก")}}},
        &source_, &window);
    query_.Open();
    EXPECT_EQ(panel.objectName(), "Panel_Find");
    ASSERT_EQ(panel.findChild<QLineEdit*>("Edit_Find"), panel.Entry());
    ASSERT_EQ(panel.findChild<QTableView*>("Grid_Find"), panel.Grid());
    ASSERT_EQ(panel.findChild<QLabel*>("Prompt"), panel.Prompt());
    EXPECT_EQ(panel.Model().rowCount(), kProducts);
    EXPECT_EQ(panel.Model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("ชื่อ"));
    EXPECT_EQ(panel.Grid()->columnWidth(1), 150);
    EXPECT_EQ(panel.Button(1)->text(), QStringLiteral("ยกเลิก"));
    EXPECT_EQ(panel.Button(1)->objectName(), "Cancel");

    QSignalSpy kinds(&panel, &TSearchPanel::kindChosen);
    EXPECT_EQ(panel.Kind(), c.list ? 0 : -1);  // a list always shows an entry; radios none
    // Choosing a kind from code changes Kind() without emitting kindChosen; the signal is kept for
    // the user's choice.
    panel.SetKind(1);
    EXPECT_EQ(panel.Kind(), 1);
    EXPECT_EQ(kinds.count(), 0);
    if (c.list) {
      ASSERT_EQ(panel.KindList(), panel.findChild<QComboBox*>("ByCode"));
      EXPECT_EQ(panel.KindButtons(), nullptr);
      EXPECT_EQ(panel.KindList()->itemText(1), QStringLiteral("ชื่อ"));
      // Emitting activated stands in for the user picking an entry. It does not move the combo's
      // own index, so Kind() is not checked in this branch.
      emit panel.KindList()->activated(0);
    } else {
      EXPECT_EQ(panel.KindList(), nullptr);
      ASSERT_EQ(panel.KindButton(0), panel.findChild<QRadioButton*>("ByCode"));
      EXPECT_EQ(panel.KindButton(1)->text(), QStringLiteral("ชื่อ"));
      // Kind 1 was set above, so this click changes two buttons, one off and one on, yet
      // kindChosen must be counted once.
      panel.KindButton(0)->click();
      EXPECT_EQ(panel.Kind(), 0);
    }
    ASSERT_EQ(kinds.count(), 1);
    EXPECT_EQ(kinds.at(0).at(0).toInt(), 0);

    QSignalSpy entered(&panel, &TSearchPanel::entered);
    QSignalSpy clicked(&panel, &TSearchPanel::rowClicked);
    QSignalSpy buttons(&panel, &TSearchPanel::buttonClicked);
    panel.Entry()->setText(QStringLiteral("P05"));
    QTest::keyClick(panel.Entry(), Qt::Key_Return);
    EXPECT_EQ(entered.count(), 1);
    panel.Button(1)->click();
    ASSERT_EQ(buttons.count(), 1);
    // The signal carries the button's position in Buttons: 1 is Cancel.
    EXPECT_EQ(buttons.at(0).at(0).toInt(), 1);
    window.resize(500, 400);
    window.show();
    panel.show();
    QCoreApplication::processEvents();
    // The window is shown and events are processed first so that the grid has its laid-out
    // geometry. visualRect answers in viewport coordinates, so the click goes to the viewport and
    // not to the view itself.
    const QRect third = panel.Grid()->visualRect(panel.Model().index(2, 1));
    QTest::mouseClick(panel.Grid()->viewport(), Qt::LeftButton, {}, third.center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);

    // A cell into the entry, Thai as stored; a column past the grid leaves the entry alone.
    panel.CopyCellToEntry(2, 1);
    EXPECT_EQ(panel.Entry()->text(), QStringLiteral("สบู่ P003"));
    panel.CopyCellToEntry(2, 5);
    EXPECT_EQ(panel.Entry()->text(), QStringLiteral("สบู่ P003"));
    panel.SetPrompt(QStringLiteral("ชื่อที่ต้องการค้นหา"));
    EXPECT_EQ(panel.Prompt()->text(), QStringLiteral("ชื่อที่ต้องการค้นหา"));
    panel.ClearEntry();
    EXPECT_TRUE(panel.Entry()->text().isEmpty());

    // The rows go before the dataset does.
    panel.SetDataSource(nullptr);
    EXPECT_EQ(panel.Model().rowCount(), 0);
    query_.Close();
  }
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

}  // namespace
}  // namespace sdb::app
