// Labels: appplatform
// Child windows on a real database file: a handler's engine error becomes the default error and
// the window goes on working; two windows of one kind hold two connections; activation through
// the MDI area; a grid over 100,000 rows; Thai through a bound edit into a CHAR column, and a
// character code page 874 cannot hold refused; the navigator, label, choice and row signal.
#include "app/platform/mdi_child_window.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_controls.h"
#include "app/platform/db_navigator.h"
#include "app/platform/service_doubles.h"
#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "qt_test_app.h"
#include "tests/engine/access/disk_file_test_util.h"

namespace sdb::app {
namespace {

// A member window: table `member` (CUST_NO CHAR(10) unique, CUST_NAME CHAR(30), PAY CHAR(10))
// in key order through `Table`, with a data source, a bound edit and an add button.
class TMemberWindow : public TMdiChildWindow {
 public:
  explicit TMemberWindow(const TDatabaseSettings& settings) : TMdiChildWindow("Tmember") {
    BeginSetup();
    MakeDatabase("DBMember", settings, "Database1");
    Table = &Component<TSDBTable>();
    Table->SetName("Table1");
    Table->SetDatabaseName(Alias());
    Table->SetTableName("member");
    Table->SetIndexName("PK");
    Source = &Component<TSDBDataSource>();
    Source->SetDataSet(Table);
    EndSetup();
    Edit = new TDbEdit(this);
    Edit->setObjectName("Edit2");
    Edit->SetDataSource(Source);
    Edit->SetDataField("CUST_NAME");
    Add = new QPushButton(this);
    Add->setObjectName("BitBtn1");
    connect(Add, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
  }

  // Appends member NextNo with name "n" + NextNo.
  void BitBtn1Click() {
    Table->AppendRecord({NextNo, "n" + NextNo});
  }
  // Runs `sql` through a query of the window.
  void Exec(const std::string& sql) {
    TSDBQuery& query = Component<TSDBQuery>();
    query.SetDatabaseName(Alias());
    query.SetSQL(sql);
    query.ExecSQL();
    FreeComponent(query);
  }

  int FirstRuns = 0, EveryRuns = 0;
  std::string NextNo = "0001";
  TSDBTable* Table;
  TSDBDataSource* Source;
  TDbEdit* Edit;
  QPushButton* Add;

 protected:
  void FirstActivation() override {
    ++FirstRuns;
    Table->Open();
  }
  void EveryActivation() override { ++EveryRuns; }
};

class ChildWindowTest : public dataset_test::DiskFileFixture {
 protected:
  void SetUp() override {
    DiskFileFixture::SetUp();
    TSDBComponentOwner maker;
    TSDBDatabase& db = dataset_test::FileDatabase(maker, "maker", path_);
    db.CreateDatabase();
    TSDBQuery& q = maker.Create<TSDBQuery>();
    q.SetDatabaseName("maker");
    for (const char* sql :
         {"CREATE TABLE member (CUST_NO CHAR(10), CUST_NAME CHAR(30), PAY CHAR(10))",
          "CREATE UNIQUE INDEX PK ON member (CUST_NO)",
          "CREATE TABLE big (ID INTEGER, NAME CHAR(20))",
          "CREATE UNIQUE INDEX BPK ON big (ID)"}) {
      q.SetSQL(sql);
      q.ExecSQL();
    }
    maker.FreeComponents();
  }

  TDatabaseSettings Settings() const { return {path_, 16, true}; }
  // The member numbers another connection reads from the file.
  std::string MembersOnFile() {
    TSDBComponentOwner reader;
    TSDBDatabase& db = MakeWindowDatabase(reader, "reader", Settings());
    TSDBQuery& q = reader.Create<TSDBQuery>();
    q.SetDatabaseName(db.DatabaseName());
    q.SetSQL("select cust_no from member order by cust_no");
    q.Open();
    std::string rows;
    for (; !q.Eof(); q.Next()) rows += (rows.empty() ? "" : " ") + q.Fields(0).AsString();
    return rows;
  }
  int64_t CountOnFile(const std::string& table) {
    TSDBComponentOwner reader;
    TSDBDatabase& db = MakeWindowDatabase(reader, "reader", Settings());
    TSDBQuery& q = reader.Create<TSDBQuery>();
    q.SetDatabaseName(db.DatabaseName());
    q.SetSQL("select count(*) from " + table);
    q.Open();
    return q.Fields(0).AsLargeInt();
  }

  TScopedFakeAppServices fakes_;
};

TEST_F(ChildWindowTest, AHandlersEngineErrorIsTheDefaultErrorAndTheWindowGoesOn) {
  TMemberWindow window(Settings());
  ASSERT_TRUE(window.onFirstActivation());
  EXPECT_EQ(window.objectName(), "Tmember");
  window.Add->click();
  window.Add->click();  // the same number again: the unique key refuses it
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  EXPECT_TRUE(fakes_.Boxes.Log[0].text.startsWith("Engine Error # -8"))
      << fakes_.Boxes.Log[0].text.toStdString();
  window.Table->Cancel();
  window.NextNo = "0002";
  window.Add->click();
  EXPECT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(MembersOnFile(), "0001 0002");

  // A handler that fails in its one-time set-up is shown and not run again.
  TMemberWindow broken(TDatabaseSettings{path_ + ".missing", 5, true});
  EXPECT_FALSE(broken.onFirstActivation());
  EXPECT_TRUE(broken.onFirstActivation());
  EXPECT_EQ(broken.FirstRuns, 1);
  EXPECT_EQ(fakes_.Boxes.Log.size(), 2u);
}

TEST_F(ChildWindowTest, ActivationThroughTheMdiAreaRunsTheSetUpOnceAndTheHookEveryTime) {
  QMdiArea area;
  area.resize(800, 600);
  area.show();
  auto* first = new TMemberWindow(Settings());
  auto* second = new TMemberWindow(Settings());
  QPointer<TMemberWindow> watch = first;
  first->ShowIn(area);
  second->ShowIn(area);
  area.setActiveSubWindow(first->SubWindow());
  area.setActiveSubWindow(second->SubWindow());
  area.setActiveSubWindow(first->SubWindow());
  EXPECT_EQ(first->FirstRuns, 1);
  EXPECT_GE(first->EveryRuns, 2);
  EXPECT_EQ(second->FirstRuns, 1);
  EXPECT_TRUE(first->FirstActivationDone());
  EXPECT_NE(first->Alias(), second->Alias());
  first->SubWindow()->close();  // frees the window and its components
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

// A window that sets no size of its own opens at what its layout asks for, never past the area;
// one that set its size keeps it.
class TSizedWindow : public TMdiChildWindow {
 public:
  TSizedWindow() : TMdiChildWindow(QStringLiteral("Tsized")) {}
  using TMdiChildWindow::FillWorkspace;
  using TMdiChildWindow::ResizeWindow;
};

// Contents that would like `hint` but can do with little.
class THintedBody : public QWidget {
 public:
  THintedBody(QSize hint, QWidget* parent) : QWidget(parent), hint_(hint) {}
  QSize sizeHint() const override { return hint_; }
  QSize minimumSizeHint() const override { return {50, 50}; }

 private:
  QSize hint_;
};

TEST(ChildWindowSizeTest, AWindowWithoutASizeOfItsOwnOpensAtItsLayoutWithinTheArea) {
  QMdiArea area;
  area.resize(800, 600);
  area.show();
  auto make = [](int width, int height) {
    auto* window = new TSizedWindow;
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new THintedBody(QSize(width, height), window));
    return window;
  };
  TSizedWindow* small = make(300, 200);
  small->ShowIn(area);
  EXPECT_GE(small->width(), 300);
  EXPECT_GE(small->height(), 200);
  TSizedWindow* large = make(2000, 1500);
  large->ShowIn(area);
  EXPECT_LE(large->SubWindow()->width(), area.viewport()->width());
  EXPECT_LE(large->SubWindow()->height(), area.viewport()->height());
  TSizedWindow* sized = make(300, 200);
  sized->ResizeWindow(500, 400);
  sized->ShowIn(area);
  EXPECT_EQ(sized->size(), QSize(500, 400));
}

// A window that asks for the whole workspace opens over the area's viewport, whatever its
// layout asks for and wherever the area would have placed it; one whose layout needs more
// gets what its layout needs, from the viewport's corner.
TEST(ChildWindowSizeTest, AWindowThatFillsTheWorkspaceOpensOverTheWholeViewport) {
  QMdiArea area;
  area.resize(800, 600);
  area.show();
  for (QSize hint : {QSize(300, 200), QSize(2000, 1500)}) {
    auto* other = new TSizedWindow;
    other->ShowIn(area);  // the next one would open further along
    auto* window = new TSizedWindow;
    (new QVBoxLayout(window))->addWidget(new THintedBody(hint, window));
    window->FillWorkspace();
    window->ShowIn(area);
    EXPECT_EQ(window->SubWindow()->geometry(), area.viewport()->rect()) << hint.width();
  }
  auto* wide = new TSizedWindow;
  (new QVBoxLayout(wide))->addWidget(new QWidget(wide));
  wide->layout()->itemAt(0)->widget()->setMinimumSize(1000, 100);
  wide->ShowIn(area);
  wide->FillWorkspace();
  EXPECT_EQ(wide->SubWindow()->x(), 0);
  EXPECT_GE(wide->width(), 1000);
  EXPECT_EQ(wide->SubWindow()->height(), area.viewport()->height());
}

TEST_F(ChildWindowTest, TwoWindowsOfOneKindHoldTwoConnections) {
  auto one = std::make_unique<TMemberWindow>(Settings());
  TMemberWindow two(Settings());
  one->onFirstActivation();
  two.onFirstActivation();
  ASSERT_NE(one->Alias(), two.Alias());
  EXPECT_TRUE(one->Alias().starts_with("DBMember_"));
  EXPECT_EQ(one->Table->Database(), one->Database());
  EXPECT_EQ(two.Table->Database(), two.Database());
  EXPECT_NE(one->Database()->LocalSession(), two.Database()->LocalSession());

  two.NextNo = "0002";
  two.BitBtn1Click();
  {
    TTransaction mine(*one->Database());
    one->BitBtn1Click();
    two.Exec("insert into big (ID, NAME) values (7, 'two')");  // outside one's transaction
    mine.Rollback();
  }
  EXPECT_EQ(MembersOnFile(), "0002");
  EXPECT_EQ(CountOnFile("big"), 1);
  {
    TTransaction forgotten(*one->Database());  // left without a commit: rolled back
    one->NextNo = "0003";
    one->BitBtn1Click();
  }
  EXPECT_EQ(MembersOnFile(), "0002");

  one->Table->Refresh();
  one->NextNo = "0004";
  one->BitBtn1Click();
  one.reset();  // closing one window leaves the other's connection and rows
  ASSERT_TRUE(two.Table->Active());
  two.Table->Refresh();
  std::string rows;
  for (two.Table->First(); !two.Table->Eof(); two.Table->Next())
    rows += two.Table->FieldByName("CUST_NO").AsString() + " ";
  EXPECT_EQ(rows, "0002 0004 ");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

// Key presses carrying `text`, one character at a time, as a user types it.
void Type(QWidget& widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(&widget, &press);
  }
}

TEST_F(ChildWindowTest, ThaiTypedIntoABoundEditReachesTheCharColumnAndComesBack) {
  const QString thai = QStringLiteral("สมศรี ใจดี ๑๒๓");
  {
    TMemberWindow window(Settings());
    window.onFirstActivation();
    window.Table->Append();
    window.Table->FieldByName("CUST_NO").SetAsString("0001");
    Type(*window.Edit, thai);
    EXPECT_TRUE(window.Edit->Changed());
    ASSERT_TRUE(RunHandler([&] { window.Table->Post(); }));
  }
  TMemberWindow window(Settings());
  window.onFirstActivation();
  EXPECT_EQ(window.Table->FieldByName("CUST_NAME").AsString(), ToCp874(thai));
  EXPECT_EQ(window.Edit->text(), thai);

  // Changed through the edit: the browsing dataset goes into edit state, leaving writes.
  window.Edit->selectAll();
  Type(*window.Edit, QStringLiteral("ก"));
  EXPECT_EQ(window.Table->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(window.Edit->CommitText());
  window.Table->Post();
  EXPECT_EQ(window.Table->FieldByName("CUST_NAME").AsString(), "\xA1");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

TEST_F(ChildWindowTest, ACharacterCodePage874CannotHoldIsRefusedByNameAndNothingIsStored) {
  TMemberWindow window(Settings());
  window.onFirstActivation();
  window.Table->Append();
  window.Table->FieldByName("CUST_NO").SetAsString("0001");
  Type(*window.Edit, QStringLiteral("สม中"));
  EXPECT_FALSE(window.Edit->CommitText());  // leaving the edit
  EXPECT_FALSE(RunHandler([&] { window.Table->Post(); }));  // and the post
  ASSERT_EQ(fakes_.Boxes.Log.size(), 2u);
  for (const auto& shown : fakes_.Boxes.Log) {
    EXPECT_TRUE(shown.text.contains(QStringLiteral("中")));
    EXPECT_TRUE(shown.text.contains("U+4E2D"));
  }
  EXPECT_EQ(window.Table->State(), TDataSetState::dsInsert);
  EXPECT_TRUE(window.Table->FieldByName("CUST_NAME").IsNull());
  EXPECT_EQ(window.Edit->text(), QStringLiteral("สม中"));  // kept for correction
  window.Table->Cancel();
  EXPECT_EQ(MembersOnFile(), "");
}

TEST_F(ChildWindowTest, NavigatorLabelChoiceAndRowSignalFollowTheDataset) {
  TMemberWindow window(Settings());
  window.onFirstActivation();
  for (const char* no : {"0001", "0002", "0003"}) {
    window.NextNo = no;
    window.BitBtn1Click();
  }
  TDbNavigator navigator(window.Source);
  TDbLabel label;
  label.SetDataSource(window.Source);
  label.SetDataField("CUST_NO");
  TDbComboBox pay;
  pay.addItems({QStringLiteral("สด"), QStringLiteral("30 ว.")});
  pay.SetDataSource(window.Source);
  pay.SetDataField("PAY");
  TDataLinkSignals row_signals(window.Source);
  int moves = 0;
  QObject::connect(&row_signals, &TDataLinkSignals::currentRowChanged, [&] { ++moves; });

  navigator.BtnClick(TDbNavigator::TButton::kFirst);
  EXPECT_EQ(label.text(), "0001");
  EXPECT_FALSE(navigator.Button(TDbNavigator::TButton::kPrior)->isEnabled());
  navigator.Button(TDbNavigator::TButton::kNext)->click();
  EXPECT_EQ(label.text(), "0002");
  EXPECT_EQ(pay.currentIndex(), -1);
  navigator.BtnClick(TDbNavigator::TButton::kLast);
  EXPECT_EQ(label.text(), "0003");
  EXPECT_FALSE(navigator.Button(TDbNavigator::TButton::kNext)->isEnabled());
  EXPECT_TRUE(navigator.Button(TDbNavigator::TButton::kFirst)->isEnabled());
  EXPECT_GE(moves, 3);

  emit pay.activated(1);  // the user chooses "30 ว."
  EXPECT_EQ(window.Table->State(), TDataSetState::dsEdit);
  window.Table->Post();
  navigator.BtnClick(TDbNavigator::TButton::kRefresh);
  EXPECT_EQ(window.Table->FieldByName("PAY").AsString(), ToCp874(QStringLiteral("30 ว.")));
  EXPECT_EQ(pay.currentIndex(), 1);
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

// A window that reopens its dataset quietly (a save, a Refresh) leaves other rows behind: the
// navigator and the bound controls show them once the dataset speaks again, from an empty table
// to rows and back.
TEST_F(ChildWindowTest, TheNavigatorAndBoundControlsFollowADatasetReopenedQuietly) {
  TMemberWindow window(Settings());
  window.onFirstActivation();
  TDbNavigator navigator(window.Source);
  TDbLabel label;
  label.SetDataSource(window.Source);
  label.SetDataField("CUST_NO");
  const auto pressable = [&navigator] {
    std::string out;
    using B = TDbNavigator::TButton;
    for (B b : {B::kFirst, B::kPrior, B::kNext, B::kLast})
      out += navigator.Button(b)->isEnabled() ? '1' : '0';
    return out;
  };
  EXPECT_EQ(pressable(), "0000");
  struct Case {
    const char* name;
    std::vector<std::string> sql;
    const char* buttons;
    const char* shown;
  };
  for (const Case& c : {Case{"two rows saved",
                             {"insert into member (CUST_NO) values ('0001')",
                              "insert into member (CUST_NO) values ('0002')"},
                             "0011",
                             "0001"},
                        Case{"all deleted", {"delete from member"}, "0000", ""}}) {
    SCOPED_TRACE(c.name);
    {
      TQuietDataSetScope quiet(window.Table);
      for (const std::string& sql : c.sql) window.Exec(sql);
      window.Table->Close();
      window.Table->Open();
    }
    EXPECT_EQ(pressable(), c.buttons);
    EXPECT_EQ(label.text(), c.shown);
  }
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

TEST_F(ChildWindowTest, AGridOverAQueryShowsThaiAndFollowsTheQueryRunAgain) {
  TMemberWindow window(Settings());
  window.onFirstActivation();
  for (const char* no : {"0001", "0002", "0003"}) {
    window.NextNo = no;
    window.BitBtn1Click();
  }
  window.Table->First();
  window.Table->Edit();
  window.Table->FieldByName("CUST_NAME").SetAsString(ToCp874(QStringLiteral("สมชาย")));
  window.Table->Post();
  TSDBQuery& query = window.Create<TSDBQuery>();
  query.SetDatabaseName(window.Alias());
  query.SetSQL("select CUST_NO, CUST_NAME from member where CUST_NO >= :pcust_no order by CUST_NO");
  query.ParamByName("pcust_no").SetAsString("0001");
  TSDBDataSource& source = window.Create<TSDBDataSource>();
  source.SetDataSet(&query);
  TDatasetTableModel model(&source);
  EXPECT_EQ(model.rowCount(), 0);
  query.Open();
  ASSERT_EQ(model.rowCount(), 3);
  ASSERT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "CUST_NAME");
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("สมชาย"));
  EXPECT_EQ(model.data(model.index(2, 0)).toString(), "0003");
  query.Close();
  query.ParamByName("pcust_no").SetAsString("0002");
  query.Open();
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "0002");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

// A window reopens, refreshes or changes a dataset inside a quiet scope (its own handlers stay
// silent); the grids over it show the rows as they are once the scope ends, and two grids over
// one dataset do not wake each other while they read.
TEST_F(ChildWindowTest, AGridShowsItsRowsAfterEveryChangeMadeQuietly) {
  TMemberWindow window(Settings());
  window.onFirstActivation();
  for (const char* no : {"0001", "0002"}) {
    window.NextNo = no;
    window.BitBtn1Click();
  }
  TSDBTable& table = *window.Table;
  TSDBQuery& query = window.Create<TSDBQuery>();
  query.SetDatabaseName(window.Alias());
  query.SetSQL("select CUST_NO, CUST_NAME from member order by CUST_NO");
  TSDBDataSource& query_source = window.Create<TSDBDataSource>();
  query_source.SetDataSet(&query);
  query.Open();
  TDatasetTableModel table_grid(window.Source, {"CUST_NO", "CUST_NAME"});
  TDatasetTableModel second_grid(window.Source, {"CUST_NO"});
  TDatasetTableModel query_grid(&query_source);
  const auto shown = [](TDatasetTableModel& grid) {
    QStringList rows;
    for (int r = 0; r < grid.rowCount(); ++r)
      rows << grid.data(grid.index(r, 0)).toString() + "=" +
                  grid.data(grid.index(r, grid.columnCount() - 1)).toString();
    return rows.join(' ');
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    TSDBDataSetBase* dataset;
    TDatasetTableModel* grid;
    const char* rows;
  };
  const std::vector<Case> cases = {
      {"reopen after another connection's insert",
       [&] {
         window.Exec("insert into member (CUST_NO, CUST_NAME) values ('0003', 'n0003')");
         query.Close();
         query.Open();
       },
       &query, &query_grid, "0001=n0001 0002=n0002 0003=n0003"},
      {"refresh", [&] { table.Refresh(); }, &table, &table_grid,
       "0001=n0001 0002=n0002 0003=n0003"},
      {"insert",
       [&] {
         table.AppendRecord({"0004", "n0004"});
       },
       &table, &table_grid, "0001=n0001 0002=n0002 0003=n0003 0004=n0004"},
      {"edit",
       [&] {
         table.First();
         table.Edit();
         table.FieldByName("CUST_NAME").SetAsString(ToCp874(QStringLiteral("สมชาย")));
         table.Post();
       },
       &table, &table_grid, "0001=สมชาย 0002=n0002 0003=n0003 0004=n0004"},
      {"delete",
       [&] {
         table.Last();
         table.Delete();
       },
       &table, &table_grid, "0001=สมชาย 0002=n0002 0003=n0003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown(*c.grid);  // every row read and kept before the change
    shown(second_grid);
    {
      TQuietDataSetScope quiet(c.dataset);
      c.change();
    }
    EXPECT_EQ(shown(*c.grid).toStdString(), c.rows);
  }
  // The two grids over the table read their rows without waking each other.
  const int64_t read = table_grid.RowsRead() + second_grid.RowsRead();
  EXPECT_EQ(shown(second_grid).toStdString(), "0001=0001 0002=0002 0003=0003");
  shown(table_grid);
  shown(second_grid);
  EXPECT_EQ(table_grid.RowsRead() + second_grid.RowsRead(), read + 3);
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

TEST_F(ChildWindowTest, AGridOver100000RowsReadsOnlyTheRowsItShows) {
  constexpr int kRows = 100000;
  TMemberWindow window(Settings());
  window.Exec("insert into big (ID, NAME) values (1, 'r')");
  for (int n = 1; n < kRows; n *= 2)
    window.Exec("insert into big select ID + " + std::to_string(n) + ", NAME from big where ID <= " +
                std::to_string(kRows - n));
  TSDBTable& big = window.Create<TSDBTable>();
  big.SetDatabaseName(window.Alias());
  big.SetTableName("big");
  big.SetIndexName("BPK");
  big.AddField("ID", TFieldType::ftInteger);
  big.AddField("NAME", TFieldType::ftString, 20);
  big.AddField("TWICE", TFieldType::ftInteger, 0, TFieldKind::fkCalculated);
  int64_t calculated = 0;
  big.OnCalcFields = [&](TSDBDataSetBase& ds) {
    ++calculated;
    ds.FieldByName("TWICE").SetAsInteger(ds.FieldByName("ID").AsInteger() * 2);
  };
  TSDBDataSource& source = window.Create<TSDBDataSource>();
  source.SetDataSet(&big);
  big.Open();
  calculated = 0;

  TDatasetTableModel model(&source, {"ID", "TWICE"});
  model.SetHeader(1, QStringLiteral("สองเท่า"));
  QTableView view;
  view.setModel(&model);
  view.resize(300, 400);
  view.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(model.rowCount(), kRows);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "1");
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), "4");
  view.scrollToBottom();
  QCoreApplication::processEvents();
  EXPECT_EQ(model.data(model.index(kRows - 1, 0)).toString(), QString::number(kRows));
  EXPECT_EQ(model.data(model.index(kRows / 2, 1)).toString(), QString::number(kRows + 2));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("สองเท่า"));
  EXPECT_LT(model.RowsRead(), 300);
  EXPECT_LT(calculated, 600);
  // Reading left the dataset where it was, and the row follows the dataset both ways.
  EXPECT_EQ(big.FieldByName("ID").AsInteger(), 1);
  int signalled = -1;
  QObject::connect(&model, &TDatasetTableModel::currentRowChanged, [&](int row) { signalled = row; });
  model.SetCurrentRow(41999);
  EXPECT_EQ(big.FieldByName("ID").AsInteger(), 42000);
  EXPECT_EQ(signalled, 41999);
  big.Next();
  EXPECT_EQ(model.CurrentRow(), 42000);
  EXPECT_EQ(signalled, 42000);
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

}  // namespace
}  // namespace sdb::app
