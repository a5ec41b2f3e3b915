// Labels: program
// What a clerk met on the first days, through the program as `main` starts it: Thai messages (a
// settings field, compaction and repair while another workstation has the file open),
// Buddhist-era dates and two-decimal amounts where a user reads them, the print time from the
// program's clock, logout and a login as another user closing the open windows, slips that
// print the business as it was last saved.
#include <cstdio>

#include "tests/app/main/program_mends_fixture.h"

namespace sdb::app::testing {
namespace {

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
