// Labels: program
// What a clerk met on the first days, each through the program as `main` starts it, the menu and
// the windows' own buttons: "เลิก" leaving no empty frame, Enter on buttons, a new bill right after
// the last one, a code typed after a line is saved, Thai messages, windows that show their
// captions whole, the level rule, help without a browser, Buddhist-era dates and two-decimal
// amounts where a user reads them, the print time from the program's clock, logout and a login
// as another user closing the open windows, slips that print the business as it was last saved.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <string>

#include "app/documents/creditnote1.h"
#include "app/documents/mobile.h"
#include "app/members/ref_tran.h"
#include "app/shell/passwd_full.h"
#include "app/shell/password_hash.h"
#include "tests/app/main/program_fixture.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app::testing {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

class ProgramMendsTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login(U("admin"), U("7192")));
    TFileAccess file(DataFile());
    file.Exec("insert into customer (cust_no, cust_name, cust_type, cust_cre) values ('M1', :p1, 1, :p2)",
              {"สมาชิก หนึ่ง", "สด"});
    file.Exec("insert into supply (cust_no, cust_name, cust_cre) values ('S1', :p1, :p2)",
              {"ผู้ขาย หนึ่ง", "30 ว."});
    file.Exec("insert into product (pro_no, pro_name, pro_unit, cut_stock, pro_sprice, pro_sp2, pro_sp3, "
              "pro_sp4, pro_sp5, pro_bprice, tax_rate) values ('P1', :p1, :p2, '0', 100, 100, 100, 100, 100, 60, 7)",
              {"บริการ", "ครั้ง"});
    // The first number of each kind of document, asked once.
    Boxes.Input(QString(), U("000001"), false);
  }
  std::string DataFile() const { return (DataFolder() + "data.sdb").toStdString(); }
  QString Value(const std::string& sql) {
    TFileAccess file(DataFile());
    return file.Value(sql);
  }
  int SubWindows() { return static_cast<int>(Main().MdiArea().subWindowList().size()); }
  // The captions of `root` shown cut: labels, radio buttons and check boxes narrower than their
  // text asks for.
  static QStringList CutCaptions(QWidget* root) {
    QStringList cut;
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(root)) continue;
      QString text;
      if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && label->pixmap().isNull())
        text = label->text();
      else if (qobject_cast<QRadioButton*>(w) || qobject_cast<QPushButton*>(w))
        text = static_cast<QAbstractButton*>(w)->text();
      if (text.trimmed().isEmpty()) continue;
      if (w->width() < w->sizeHint().width())
        cut << QStringLiteral("%1 %2 < %3").arg(text).arg(w->width()).arg(w->sizeHint().width());
    }
    return cut;
  }
  // Adds user `name` of `level` with `password`.
  void AddUser(const char* name, int level, const char* password) {
    TFileAccess file(DataFile());
    file.Exec("insert into market (usrname, passwd, ac1, per_no, name) values (:p1, :p2, " +
                  std::to_string(level) + ", '00001', :p1)",
              {name, HashPassword(password)});
  }
};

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

// --- Messages -----------------------------------------------------------------------------------

TEST_F(ProgramMendsTest, AWrongNumberInASettingsFieldIsToldInThai) {
  TMdiChildWindow* settings = Menu("N46");
  ASSERT_NE(settings, nullptr);
  const QString before = Value("select prn_top from tovansys");
  Press(settings, U("แก้ไข"));
  Fill(Find(settings, "Edit_PrnTop"), "abc");
  Boxes.TakeTexts();
  Press(settings, U("บันทึก"));
  const QStringList shown = Boxes.TakeTexts();
  ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
  EXPECT_TRUE(shown[0].contains(U("ต้องเป็นตัวเลข"))) << shown[0].toStdString();
  EXPECT_FALSE(shown[0].contains("valid")) << shown[0].toStdString();
  EXPECT_EQ(Value("select prn_top from tovansys"), before);
}

// The other workstation: started by the compaction test on its data folder, it opens an account
// (its connection open) and keeps it until the test leaves a file beside the data.
constexpr char kHolder[] = "SDB_PROGRAM_MENDS_HOLDER";

class HoldingWorkstationTest : public TProgramTest {
 protected:
  void SetUp() override {
    const QByteArray folder = qgetenv(kHolder);
    if (folder.isEmpty()) GTEST_SKIP() << "started by the compaction test only";
    working_ = QString::fromUtf8(folder);
    Start();
  }
};

TEST_F(HoldingWorkstationTest, HoldsTheFileOpen) {
  ASSERT_TRUE(Login(U("admin"), U("7192")));
  ASSERT_NE(Menu("N37"), nullptr);
  std::printf("holding\n");
  std::fflush(stdout);
  QElapsedTimer waited;
  waited.start();
  while (!QFile::exists(DataFolder() + "release") && waited.elapsed() < 120000) Settle(1);
}

TEST_F(ProgramMendsTest, CompactAndRepairWhileAnotherWorkstationHasTheFileSayWhatToDoInThai) {
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kHolder, WorkingFolder());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  other.setProcessEnvironment(env);
  other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HoldingWorkstationTest.*"});
  QElapsedTimer waited;
  waited.start();
  QByteArray output;
  while (!output.contains("holding") && waited.elapsed() < 120000 && other.state() != QProcess::NotRunning) {
    other.waitForReadyRead(200);
    output += other.readAllStandardOutput();
  }
  ASSERT_TRUE(output.contains("holding")) << output.toStdString();

  // Each button once, in a window of its own: after a refusal the window's buttons stay off
  // until it is opened again.
  for (const char* button : {"Compact", "Repair"}) {
    SCOPED_TRACE(button);
    TMdiChildWindow* tools = Menu("mmdatatools");
    ASSERT_NE(tools, nullptr);
    Boxes.TakeTexts();
    Press(tools, U(button));
    const QStringList shown = Boxes.TakeTexts();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    QString text = shown[0];
    EXPECT_TRUE(text.contains(U("ให้ปิดโปรแกรมที่เครื่องอื่น"))) << text.toStdString();
    EXPECT_FALSE(text.contains(DataFolder())) << text.toStdString();
    text.remove("data.sdb");
    EXPECT_FALSE(text.contains(QRegularExpression("[A-Za-z]{3,}"))) << text.toStdString();
    CloseWindow(tools);
  }
  QFile release(DataFolder() + "release");
  ASSERT_TRUE(release.open(QIODevice::WriteOnly));
  release.close();
  EXPECT_TRUE(other.waitForFinished(120000));
  // The program goes on with the file after both refusals.
  EXPECT_EQ(Value("select cust_name from customer where cust_no = 'M1'"), U("สมาชิก หนึ่ง"));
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
    if (qobject_cast<QLineEdit*>(field) || qobject_cast<QAbstractButton*>(field))
      EXPECT_GE(field->height(), field->minimumSizeHint().height()) << field->objectName().toStdString();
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

// --- Dates and amounts ----------------------------------------------------------------------------

TEST_F(ProgramMendsTest, TheSlipReprintListShowsBuddhistEraDatesAndTwoDecimalAmounts) {
  TMdiChildWindow* account = Menu("N37");
  ASSERT_NE(account, nullptr);
  Press(account, U("ฝาก"));
  Type(Find<QLineEdit>(account, "Edit_Amount"), "1000");
  Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
  Press(account, U("บันทึก"));
  Press(account, U("พิมพ์ใบฝากฉุกเฉิน"));
  const auto rows = GridRows(Find(account, "Panel_Reprint")->findChild<QAbstractItemView*>());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].value(3).startsWith("15/12/2569")) << rows[0].join(u'|').toStdString();
  EXPECT_EQ(rows[0].value(4), "1,000.00") << rows[0].join(u'|').toStdString();
}

TEST_F(ProgramMendsTest, ReportDatePickersAreBuddhistEraAndTakeATypedDay) {
  for (const char* item : {"N33", "mmStockCard", "N24", "mmhistory"}) {
    SCOPED_TRACE(item);
    TMdiChildWindow* w = Menu(item);
    ASSERT_NE(w, nullptr);
    const auto pickers = w->findChildren<QDateEdit*>();
    ASSERT_FALSE(pickers.isEmpty());
    for (QDateEdit* picker : pickers) {
      if (!picker->isVisibleTo(w)) continue;
      picker->setDate(QDate(2026, 12, 1));
      EXPECT_EQ(picker->text(), "01/12/2569");
      // The popup's year too.
      auto* year = picker->calendarWidget()->findChild<QToolButton*>("qt_calendar_yearbutton");
      ASSERT_NE(year, nullptr);
      picker->calendarWidget()->setSelectedDate(QDate(2026, 12, 1));
      picker->calendarWidget()->setCurrentPage(2027, 1);
      Settle();
      EXPECT_EQ(year->text(), "2570");
      picker->calendarWidget()->setCurrentPage(2026, 12);
      Settle();
      EXPECT_EQ(year->text(), "2569");
      // A day typed over the day, as after a click on it.
      Focus(picker);
      picker->setSelectedSection(QDateTimeEdit::DaySection);
      for (const char digit : {'2', '0'}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (digit - '0'), Qt::NoModifier, QString(QChar(digit)));
        QApplication::sendEvent(picker, &press);
      }
      Leave(picker);
      EXPECT_EQ(picker->date(), QDate(2026, 12, 20)) << picker->text().toStdString();
    }
    CloseWindow(w);
  }
}

TEST_F(ProgramMendsTest, APrintedHeaderShowsThePrintDayOfTheProgramsClockInTheBuddhistEra) {
  Clock.Time = QDateTime(QDate(2027, 1, 3), QTime(10, 30, 0));
  TMdiChildWindow* products = Menu("N52");
  ASSERT_NE(products, nullptr);
  Key(Find(products, "RadioGroup_SearchBy"), Qt::Key_Down);  // a choice of the search
  const size_t first = Printer.Printed.size();
  Press(products, U("พิมพ์"));
  ASSERT_EQ(Printer.Printed.size(), first + 1) << Boxes.Texts().join(u'|').toStdString();
  const QString text = PdfText(Printer.Printed.back().Path);
  EXPECT_TRUE(text.contains("03/01/2570")) << text.toStdString();
  EXPECT_FALSE(text.contains("2026")) << text.toStdString();
}

// --- Logout, another login, the business's name -------------------------------------------------

TEST_F(ProgramMendsTest, LogoutClosesTheCreditNoteAndAccountWindowsEvenWithAnEditPending) {
  auto* deposit = qobject_cast<TRef_Tran*>(Menu("N37"));
  ASSERT_NE(deposit, nullptr);
  Press(deposit, U("ฝาก"));
  Type(Find<QLineEdit>(deposit, "Edit_Amount"), "500");
  ASSERT_NE(Menu("mmwithdraw"), nullptr);
  ASSERT_NE(Main().OpenWindow("Tcreditnote1"), nullptr);
  Settle();
  ASSERT_EQ(SubWindows(), 3);
  auto* login = qobject_cast<Tpasswd_full*>(Menu("mmlogin1"));
  ASSERT_NE(login, nullptr);
  login->Logout->click();
  Settle();
  EXPECT_EQ(SubWindows(), 0);
  EXPECT_EQ(Main().FindWindow("TRef_Tran"), nullptr);
  EXPECT_EQ(Main().FindWindow("Tcreditnote1"), nullptr);
  EXPECT_FALSE(AppState().CreditNoteOpen);
  EXPECT_EQ(Value("select count(*) from bank"), "0");
  EXPECT_FALSE(Reachable("N37"));
}

TEST_F(ProgramMendsTest, ALoginAsAnotherUserClosesTheWindowsOfTheFirst) {
  AddUser("clerk", 4, "c1");
  for (const char* item : {"mmoutstock", "N37"}) ASSERT_NE(Menu(item), nullptr) << item;
  // The same user again keeps them.
  auto* login = qobject_cast<Tpasswd_full*>(LoginWindow(U("admin"), U("7192")));
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(SubWindows(), 3);
  Type(login->UserName, U("clerk"));
  Type(login->Password, U("c1"));
  Press(login, U("Login"));
  EXPECT_EQ(AppState().UserLevel, 4);
  EXPECT_EQ(SubWindows(), 1);
  EXPECT_EQ(Main().FindWindow("Tmobile"), nullptr);
  EXPECT_EQ(Main().FindWindow("TRef_Tran"), nullptr);
  EXPECT_FALSE(AppState().SaleWindowOpen);
}

TEST_F(ProgramMendsTest, TheNextSlipPrintsTheBusinessNameAsLastSaved) {
  TMdiChildWindow* office = Menu("moffice");
  ASSERT_NE(office, nullptr);
  Press(office, U("แก้ไข"));
  Fill(Find(office, "DBEdit_Name"), U("สโมสรชื่อใหม่"));
  Press(office, U("บันทึก"));
  CloseWindow(office);
  TMdiChildWindow* account = Menu("N37");
  ASSERT_NE(account, nullptr);
  Press(account, U("ฝาก"));
  Type(Find<QLineEdit>(account, "Edit_Amount"), "100");
  Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
  const size_t first = Printer.Printed.size();
  Press(account, U("บันทึก"));
  ASSERT_EQ(Printer.Printed.size(), first + 1) << Boxes.Texts().join(u'|').toStdString();
  const QString text = PdfText(Printer.Printed.back().Path);
  EXPECT_TRUE(text.contains(U("สโมสรชื่อใหม่"))) << text.toStdString();
}

}  // namespace
}  // namespace sdb::app::testing
