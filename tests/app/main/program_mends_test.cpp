// Labels: program
// What a clerk met on the first days, through the program as `main` starts it, the menu and the
// windows' own buttons: "เลิก" leaving no empty frame, Enter on buttons, a new bill right after the
// last, a code typed after a line is saved, windows that show their captions and fields whole,
// the level rule, help without a browser.
#include "tests/app/main/program_mends_fixture.h"

#include <QMdiArea>
#include <QScrollBar>

namespace sdb::app::testing {
namespace {

// --- Closing ------------------------------------------------------------------------------------

TEST_F(ProgramMendsTest, LeaveClosesTheWholeSubWindowOfEveryWindow) {
  // The menu's windows, then those the menu does not show (still registered and opened by name).
  for (const char* item : {"SQL1", "N52", "N41", "mmexport"}) {
    SCOPED_TRACE(item);
    TMdiChildWindow* w = Menu(item);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(SubWindows(), 1);
    Press(w, U("เลิก"));
    EXPECT_EQ(SubWindows(), 0);
  }
  for (const char* window : {"Tfscale", "TRef_declare"}) {
    SCOPED_TRACE(window);
    TMdiChildWindow* w = Main().OpenWindow(QString::fromLatin1(window));
    ASSERT_NE(w, nullptr);
    Settle();
    ASSERT_EQ(SubWindows(), 1);
    Press(w, U("เลิก"));
    EXPECT_EQ(SubWindows(), 0);
  }
}

// --- The keyboard -------------------------------------------------------------------------------

TEST_F(ProgramMendsTest, EnterOnARegistersSaveButtonSavesTheRow) {
  TMdiChildWindow* staff = Menu("N28");
  ASSERT_NE(staff, nullptr);
  Press(staff, U("เพิ่ม"));
  Fill(Find(staff, "DBEdit_SaleNo"), "00009");
  Fill(Find(staff, "DBEdit_SaleName"), U("สมหญิง รักงาน"));
  QAbstractButton* save = Button(staff, U("บันทึก"));
  ASSERT_NE(save, nullptr);
  Focus(save);
  Key(save, Qt::Key_Return);
  EXPECT_EQ(Value("select sale_name from sale where sale_no = '00009'"), U("สมหญิง รักงาน"));
}

TEST_F(ProgramMendsTest, ANewBillRightAfterTheLastAndACodeTypedAfterALineIsKept) {
  auto* w = qobject_cast<Tmobile*>(Menu("mmoutstock"));
  ASSERT_NE(w, nullptr);
  Press(Find(w, "Panel_Toolbar"), U("เพิ่ม"));
  Type(w->Edit2, "M1");
  Key(w->Edit2, Qt::Key_Return);
  w->ComboSale->setCurrentIndex(0);
  Press(Find(w, "Panel_Toolbar"), U("บันทึก"));
  ASSERT_EQ(w->EditState(), TEditState::kNormal) << Boxes.Texts().join(u'|').toStdString();
  const QString first = w->EditInvNo->text();

  w->BitBtn1->click();
  Settle();
  QLineEdit* code = Find<QLineEdit>(w, "MaskEdit1");
  Type(code, "P1");
  Key(code, Qt::Key_Return);
  Type(Find<QLineEdit>(w, "Edit_Qty"), "1");
  w->Button2->click();  // ตกลง, the timer that clears the product field started
  // The next product scanned at once, before the clearing was due: it stays.
  Type(code, "P1");
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 1500) Settle(1);
  EXPECT_EQ(code->text(), "P1");

  // "จบ/ยกเลิก" and at once "เพิ่ม": a new bill, not more lines of the last one.
  w->Button1->click();
  w->SpeedButton1->click();
  Settle();
  EXPECT_EQ(w->EditState(), TEditState::kAdd);
  EXPECT_NE(w->EditInvNo->text(), first);
  EXPECT_EQ(Value("select count(*) from invoice1 where inv_no = '" + first.toStdString() + "'"), "1");
}

// --- Sizes --------------------------------------------------------------------------------------

TEST_F(ProgramMendsTest, WindowsOpenAtASizeThatShowsTheirCaptionsAndFieldsWhole) {
  struct Case {
    const char* item;
    const char* search;      // a search box that takes a product name, or null
    QSize least;             // a size the window needs beyond its layout's (its text), or empty
    QStringList captions;    // captions that must be shown
    const char* process;     // a button pressed before the captions are looked at again, or null
  };
  const Case cases[] = {
      {"mmexport", "Edit1", {}, {}, nullptr},
      {"N52", "Edit1", {}, {}, nullptr},
      {"mmlan", nullptr, {400, 250}, {}, nullptr},
      {"mminstock", nullptr, {}, {U("การชำระเงิน"), U("วันครบชำระ")}, nullptr},
      {"mmorder", nullptr, {}, {U("การชำระเงิน"), U("วันครบชำระ")}, nullptr},
      {"N33", nullptr, {}, {}, "ประมวลผล"},
      {"mmlogin1", nullptr, {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TMdiChildWindow* w = Menu(c.item);
    ASSERT_NE(w, nullptr);
    if (c.process != nullptr) Press(w, U(c.process));
    EXPECT_GE(w->width(), std::max(w->minimumSizeHint().width(), c.least.width()));
    EXPECT_GE(w->height(), std::max(w->minimumSizeHint().height(), c.least.height()));
    EXPECT_EQ(CutCaptions(w), QStringList());
    if (c.search != nullptr) {
      auto* search = Find<QLineEdit>(w, c.search);
      ASSERT_NE(search, nullptr);
      EXPECT_GE(search->width(), search->fontMetrics().averageCharWidth() * 20);
    }
    for (const QString& caption : c.captions) {
      bool shown = false;
      for (QLabel* label : w->findChildren<QLabel*>())
        shown = shown || (label->text().trimmed() == caption && label->isVisibleTo(w));
      EXPECT_TRUE(shown) << caption.toStdString();
    }
    // The frame wide enough for the window's title beside its buttons.
    EXPECT_GE(w->SubWindow()->width(), w->fontMetrics().horizontalAdvance(w->windowTitle()) + 60);
    CloseWindow(w);
  }
}

// On a small screen the sales window's lower buttons stay within reach: inside the workspace
// (the window opens no taller than the workspace where its layout lets it), or, at a size the
// window cannot be shown whole in, by scrolling the workspace.
TEST_F(ProgramMendsTest, AWindowTallerThanTheWorkspaceScrollsToItsLowerButtons) {
  for (const QSize screen : {QSize(1024, 600), QSize(800, 360)}) {
    SCOPED_TRACE(screen.height());
    Main().resize(screen);
    Settle();
    TMdiChildWindow* w = Menu("mmoutstock");
    ASSERT_NE(w, nullptr);
    Settle();
    QMdiArea& area = Main().MdiArea();
    QWidget* lowest = Find(w, "BitBtn3");
    ASSERT_NE(lowest, nullptr);
    const int overflow =
        lowest->mapTo(area.viewport(), QPoint(0, lowest->height())).y() - area.viewport()->height();
    if (overflow > 0) {
      EXPECT_TRUE(area.verticalScrollBar()->isVisible());
      EXPECT_GE(area.verticalScrollBar()->maximum(), overflow);
    } else {
      EXPECT_LE(w->SubWindow()->geometry().bottom(), area.viewport()->height());
    }
    CloseWindow(w);
  }
}

TEST_F(ProgramMendsTest, TheLineEditorOpensLargeEnoughForItsFields) {
  auto* w = qobject_cast<Tmobile*>(Menu("mmoutstock"));
  ASSERT_NE(w, nullptr);
  Press(Find(w, "Panel_Toolbar"), U("เพิ่ม"));
  Type(w->Edit2, "M1");
  Key(w->Edit2, Qt::Key_Return);
  w->ComboSale->setCurrentIndex(0);
  Press(Find(w, "Panel_Toolbar"), U("บันทึก"));
  Key(QApplication::focusWidget(), Qt::Key_Insert);
  ASSERT_FALSE(w->LineEditor->isHidden());
  EXPECT_GE(w->LineEditor->height(), w->LineEditor->minimumSizeHint().height());
  // Its buttons within the window.
  EXPECT_LE(w->LineEditor->geometry().bottom(), w->LineEditor->parentWidget()->height());
  for (QWidget* field : w->LineEditor->findChildren<QWidget*>()) {
    if (!field->isVisibleTo(w->LineEditor) || field->objectName().startsWith("qt_")) continue;
    if (qobject_cast<QLineEdit*>(field) || qobject_cast<QAbstractButton*>(field)) {
      EXPECT_GE(field->height(), field->minimumSizeHint().height()) << field->objectName().toStdString();
    }
  }
}

// --- Levels and help ----------------------------------------------------------------------------

TEST_F(ProgramMendsTest, OnlyLevelsOneToThreeGetThePurchasesEditButton) {
  auto* purchase = qobject_cast<Tmobile*>(Menu("mminstock"));
  ASSERT_NE(purchase, nullptr);
  EXPECT_TRUE(purchase->SpeedButton4->isVisibleTo(purchase));
  CloseWindow(purchase);
  // Nobody logged in (level 0): the window opened by its name has no edit button.
  auto* login = qobject_cast<Tpasswd_full*>(Menu("mmlogin1"));
  ASSERT_NE(login, nullptr);
  login->Logout->click();
  Settle();
  ASSERT_EQ(AppState().UserLevel, 0);
  purchase = qobject_cast<Tmobile*>(Main().OpenWindow("Tinstock"));
  ASSERT_NE(purchase, nullptr);
  Settle();
  EXPECT_FALSE(purchase->SpeedButton4->isVisibleTo(purchase));
}

TEST_F(ProgramMendsTest, HelpOnAMachineWithoutABrowserSaysSo) {
  TFakeShellOpener no_browser;
  no_browser.Result = false;
  Program().Services().ShellOpener = &no_browser;
  Boxes.TakeTexts();
  Menu("N19");
  ASSERT_EQ(no_browser.Opened.size(), 1u);
  const QStringList shown = Boxes.TakeTexts();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].contains(U("web browser"))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains("HB_Quorin30.html")) << shown[0].toStdString();
}

}  // namespace
}  // namespace sdb::app::testing
