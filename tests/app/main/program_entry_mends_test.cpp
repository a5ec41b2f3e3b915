// Labels: program
// What the clerk types is what the program takes, through the program as `main` starts it and
// each window's own fields and buttons: a date typed into a report's period picker however the
// clerk starts typing, the pickers' captions, line discounts and quantities the line editors
// refuse, an impossible member date, print offsets off the paper, a second login by the same
// user, and the Thai titles of what the clerk sees.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <string>
#include <vector>

#include "app/platform/platform_messages.h"
#include "app/platform/text_bridge.h"
#include "app/platform/thai_date_edit.h"
#include "app/reports/report_window.h"
#include "tests/app/main/program_mends_fixture.h"

namespace sdb::app::testing {
namespace {

class ProgramEntryTest : public ProgramMendsTest {
 protected:
  // Where a typing into a picker starts, as the clerk's click or keys left it.
  enum class TStart { kWhereTheTabPutIt, kMiddle, kEnd, kSelectAll };

  // The focus into `picker` (as a Tab puts it), the cursor as `start` says, then `keys` typed
  // key by key.
  void TypeInto(QDateEdit* picker, TStart start, const QString& keys) {
    ASSERT_NE(picker, nullptr);
    Focus(picker);
    auto* line = picker->findChild<QLineEdit*>("qt_spinbox_lineedit");
    ASSERT_NE(line, nullptr);
    switch (start) {
      case TStart::kWhereTheTabPutIt:
        break;
      case TStart::kMiddle:
        line->deselect();
        line->setCursorPosition(4);
        break;
      case TStart::kEnd:
        line->deselect();
        line->setCursorPosition(line->text().size());
        break;
      case TStart::kSelectAll:
        line->selectAll();
        break;
    }
    for (const QChar c : keys) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(picker, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(picker, &release);
    }
    Settle(1);
  }

  // A sale of one service line, as a saved one lies in the file.
  void Sale(const char* number, const char* date) {
    TFileAccess file(DataFile());
    file.Exec(std::string("insert into invoice (INV_NO, INV_TYPE, INV_DATE, INV_TIME, DUE_DATE, "
                          "CUST_NO, CUST_NAME, SALE_NO, TAX_RATE, TOTAL, DISCOUNT, TAX, SUM_TOTAL, "
                          "CUST_CRE) values ('") +
                  number + "', '1', '" + date + "', '10:30:00', '" + date +
                  "', 'M1', :p1, '00001', 7, 100, 0, 0, 100, :p2)",
              {"สมาชิก หนึ่ง", "สด"});
    file.Exec(std::string("insert into invoice1 (INV_NO, CUST_NO, PRO_NO, PRO_NAME, PRO_QTY, "
                          "PRO_UNIT, UNIT_PRICE, DISCOUNT, TAX_RATE, PRICE, TAX, TOTAL, CUT_STOCK, "
                          "STK_POST) values ('") +
                  number + "', 'M1', 'P1', :p1, 1, :p2, 100, 0, 7, 100, 0, 100, '0', 1)",
              {"บริการ", "ครั้ง"});
  }
  static bool Lists(QAbstractItemView* grid, const QString& number) {
    for (const QStringList& row : GridRows(grid))
      if (row.contains(number)) return true;
    return false;
  }
};

// --- The report pickers ------------------------------------------------------------------------

TEST_F(ProgramEntryTest, AReportTakesTheFromDateAsTypedHoweverTheClerkStartsTyping) {
  Sale("SALN1000001", "05/10/2569");
  Sale("SALN1000002", "15/12/2569");
  auto* w = qobject_cast<TReportWindow*>(Menu("N33"));
  ASSERT_NE(w, nullptr);
  struct TCase {
    const char* Name;
    TStart Start;
    const char* Keys;
  };
  const std::vector<TCase> cases = {
      {"from the day, with separators", TStart::kWhereTheTabPutIt, "01/10/2569"},
      {"from the day, without separators", TStart::kWhereTheTabPutIt, "01102569"},
      {"from the middle, with separators", TStart::kMiddle, "01/10/2569"},
      {"from the middle, without separators", TStart::kMiddle, "01102569"},
      {"from the end, with separators", TStart::kEnd, "01/10/2569"},
      {"after select-all, with separators", TStart::kSelectAll, "01/10/2569"},
      {"after select-all, without separators", TStart::kSelectAll, "01102569"},
      {"one-digit day, from the middle", TStart::kMiddle, "1/10/2569"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    w->Picker1->setDate(QDate(2026, 12, 15));
    w->Picker2->setDate(QDate(2026, 12, 15));
    TypeInto(w->Picker1, c.Start, U(c.Keys));
    Press(w, U("ประมวลผล"));
    EXPECT_EQ(w->Picker1->text(), "01/10/2569");
    EXPECT_EQ(w->PeriodFrom(), "01/10/2569");
    // The sales of October are in the report.
    EXPECT_TRUE(Lists(w->DBGrid1, "SALN1000001")) << Shown();
    EXPECT_TRUE(Lists(w->DBGrid1, "SALN1000002")) << Shown();
  }
  EXPECT_TRUE(Boxes.TakeTexts().isEmpty());

  // The to-date half typed (the day alone) is taken by the processing as it shows.
  w->Picker1->setDate(QDate(2026, 10, 1));
  TypeInto(w->Picker2, TStart::kMiddle, "10");
  Press(w, U("ประมวลผล"));
  EXPECT_EQ(w->PeriodTo(), "10/12/2569");
  EXPECT_TRUE(Lists(w->DBGrid1, "SALN1000001"));
  EXPECT_FALSE(Lists(w->DBGrid1, "SALN1000002"));

  // A day that does not exist is told, and no other day is taken for it.
  w->Picker1->setDate(QDate(2026, 12, 15));
  TypeInto(w->Picker1, TStart::kSelectAll, "31/02/2569");
  EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(kMsgDateWrong)});
  EXPECT_EQ(w->Picker1->date(), QDate(2026, 12, 15));
}

TEST_F(ProgramEntryTest, EveryReportNamesItsPeriodPickersAsItsDesignDoes) {
  struct TCase {
    const char* Item;
    const char* From;
    const char* To;
  };
  const std::vector<TCase> cases = {
      {"N29", "ตั้งแต่วันที่", "ถึงวันที่"},
      {"N33", "ตั้งแต่วันที่", "ถึงวันที่"},
      {"N51", "ตั้งแต่วันที่", "ถึงวันที่"},
      {"N55", "ตั้งแต่วันที่", "ถึงวันที่"},
      {"mmanalysis", "ช่วงเวลาเริ่มต้น", "สิ้นสุด"},
      {"mmhistory", "ช่วงเวลาเริ่มต้น", "สิ้นสุด"},
      {"mmsalecom", "วันที่ส่งของตั้งแต่", "ถึงวันที่"},
      {"mmStockCard", "เริ่มต้น", "สิ้นสุด"},
      {"N5", "ตั้งแต่วันที่", "ถึงวันที่"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    auto* w = qobject_cast<TReportWindow*>(Menu(c.Item));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->PickerCaption1->isVisibleTo(w));
    ASSERT_TRUE(w->PickerCaption2->isVisibleTo(w));
    EXPECT_EQ(w->PickerCaption1->text(), U(c.From));
    EXPECT_EQ(w->PickerCaption2->text(), U(c.To));
    // Each caption stands before its own picker.
    EXPECT_LT(w->PickerCaption1->x(), w->Picker1->x());
    EXPECT_LT(w->Picker1->x(), w->PickerCaption2->x());
    EXPECT_LT(w->PickerCaption2->x(), w->Picker2->x());
    CloseWindow(w);
  }
  // The chart's window, a command without a visible item.
  auto* chart = qobject_cast<TReportWindow*>(Open("mmgraph", "Tgraph_profit"));
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->PickerCaption1->text(), U("ตั้งแต่วันที่"));
  EXPECT_EQ(chart->PickerCaption2->text(), U("ถึงวันที่"));
}

// --- Line editors ------------------------------------------------------------------------------

// The figures a line editor refuses, each with its message, the editor left open with what was
// typed and nothing saved; then the widest figures it takes.
struct TRefusedLine {
  const char* Qty;
  const char* Discount;
  bool QuantityRefused;  // else the discount
};
const std::vector<TRefusedLine> kRefusedLines = {
    {"-5", "0", true},   {"0", "0", true},   {"-0.0001", "0", true},   {"1", "110", false},
    {"1", "200", false}, {"1", "-1", false}, {"1", "100.0001", false},
};

TEST_F(ProgramEntryTest, EveryLineEditorRefusesADiscountOutsideAHundredAndAQuantityOfZeroOrLess) {
  struct TWindow {
    const char* Item;
    const char* Class;
    const char* Party;
  };
  for (const TWindow& window :
       {TWindow{"mmoutstock", "Tmobile", "M1"}, TWindow{"mmquotation", "Tmobile", "M1"},
        TWindow{"mminstock", "Tinstock", "S1"}, TWindow{"mmorder", "Tinstock", "S1"}}) {
    SCOPED_TRACE(window.Item);
    TMdiChildWindow* w = Open(window.Item, window.Class);
    ASSERT_NE(w, nullptr);
    NewDocument(w, U(window.Party));
    Boxes.TakeTexts();
    Find<QPushButton>(w, "BitBtn1")->click();
    Settle();
    QLineEdit* code = Find<QLineEdit>(w, "MaskEdit1");
    Type(code, "P1");
    Key(code, Qt::Key_Return);
    // The purchase window knows the quantity's caption by its own form's name.
    auto* caption = w->findChild<QLabel*>("Label_Qty");
    if (caption == nullptr) caption = Find<QLabel>(w, "Label22");
    ASSERT_NE(caption, nullptr);
    const QString quantity = caption->text().trimmed();
    auto* grid = Find<QAbstractItemView>(w, "DBGrid1");
    for (const TRefusedLine& line : kRefusedLines) {
      SCOPED_TRACE(std::string(line.Qty) + " / " + line.Discount);
      Type(Find<QLineEdit>(w, "Edit_Qty"), line.Qty);
      Type(Find<QLineEdit>(w, "Edit_Discount"), line.Discount);
      Press(w, U("ตกลง"));
      const QString expected = line.QuantityRefused ? U("ข้อมูล %1 ต้องมากกว่า 0 ...").arg(quantity)
                                                    : U("ข้อมูล ลด % ต้องอยู่ระหว่าง 0 ถึง 100 ...");
      EXPECT_EQ(Boxes.TakeTexts(), QStringList{expected});
      EXPECT_TRUE(code->isVisibleTo(w));
      EXPECT_EQ(Find<QLineEdit>(w, "Edit_Qty")->text(), line.Qty);
      EXPECT_EQ(Find<QLineEdit>(w, "Edit_Discount")->text(), line.Discount);
      EXPECT_TRUE(GridRows(grid).empty());
    }
    // The widest discount and the smallest quantity the fields take.
    Type(Find<QLineEdit>(w, "Edit_Qty"), "0.0001");
    Type(Find<QLineEdit>(w, "Edit_Discount"), "100");
    Press(w, U("ตกลง"));
    EXPECT_EQ(GridRows(grid).size(), 1u) << Shown();
    Press(w, U("จบ/ยกเลิก"));
    CloseWindow(w);
  }
}

TEST_F(ProgramEntryTest, TheCreditNoteRefusesTheSameFiguresForItsCreditedQuantity) {
  {
    TFileAccess file(DataFile());
    file.Exec("update tovansys set HAVE_VAT = '1', TYPE_VAT = '0'");
  }
  Stop();
  Start();
  ASSERT_TRUE(Login(U("admin"), U("7192")));
  Boxes.Input(QString(), U("000001"), false);
  {
    TFileAccess file(DataFile());
    file.Exec("insert into sale (SALE_NO, SALE_NAME, SALE_COM) values ('00002', :p1, 5)",
              {"สมศรี มีสุข"});
  }
  TMdiChildWindow* sale = Menu("mmoutstock");
  ASSERT_NE(sale, nullptr);
  NewDocument(sale, "M1");
  AddLine(sale, "P1", "2", "");
  Press(sale, U("จบ/ยกเลิก"));
  const QString invoice = Find<QLineEdit>(sale, "Edit_InvNo") != nullptr
                              ? Find<QLineEdit>(sale, "Edit_InvNo")->text()
                              : QString();
  CloseWindow(sale);
  Boxes.TakeTexts();

  TMdiChildWindow* note = Command("mmcredit_note");
  ASSERT_NE(note, nullptr);
  QWidget* toolbar = Find(note, "Panel2");
  Press(toolbar, U("เพิ่ม"));
  QLineEdit* party = Find<QLineEdit>(note, "Edit2");
  Type(party, "M1");
  Key(party, Qt::Key_Return);
  if (auto* term = Find<QComboBox>(note, "ComboBox1")) term->setCurrentText(U("สด"));
  if (auto* staff = Find<QComboBox>(note, "ComboBox3"); staff && staff->count() > 0)
    staff->setCurrentIndex(0);
  Press(toolbar, U("บันทึก"));
  Boxes.TakeTexts();
  Press(Find(note, "TabSheet1"), U("เพิ่ม"));
  Press(Find(note, "Panel8"), U("ดูทั้งหมด"));
  auto* picks = Find<QAbstractItemView>(note, "DBGrid3");
  ASSERT_NE(picks, nullptr);
  ASSERT_GT(picks->model()->rowCount(), 0) << Shown() << invoice.toStdString();
  const QModelIndex first = picks->model()->index(0, 0);
  picks->setCurrentIndex(first);
  emit picks->clicked(first);
  Settle();
  auto* lines = Find<QAbstractItemView>(note, "DBGrid2");
  for (const TRefusedLine& line : kRefusedLines) {
    SCOPED_TRACE(std::string(line.Qty) + " / " + line.Discount);
    Type(Find<QLineEdit>(note, "Edit15"), line.Qty);
    Type(Find<QLineEdit>(note, "Edit6"), line.Discount);
    Press(note, U("ตกลง"));
    const QString expected = line.QuantityRefused ? U("ข้อมูล จำนวนลดหนี้ ต้องมากกว่า 0 ...")
                                                  : U("ข้อมูล ลด % ต้องอยู่ระหว่าง 0 ถึง 100 ...");
    EXPECT_EQ(Boxes.TakeTexts(), QStringList{expected});
    EXPECT_TRUE(Find(note, "Panel8")->isVisibleTo(note));
    EXPECT_EQ(Find<QLineEdit>(note, "Edit15")->text(), line.Qty);
    EXPECT_TRUE(GridRows(lines).empty());
  }
  Type(Find<QLineEdit>(note, "Edit15"), "1");
  Type(Find<QLineEdit>(note, "Edit6"), "100");
  Press(note, U("ตกลง"));
  EXPECT_EQ(GridRows(lines).size(), 1u) << Shown();
}

// --- Typed dates, print offsets -------------------------------------------------------------

TEST_F(ProgramEntryTest, TheMemberRegisterNeverStoresADayThatDoesNotExist) {
  TMdiChildWindow* w = Menu("N48");
  ASSERT_NE(w, nullptr);
  Press(w, U("เพิ่ม"));
  Fill(Find(w, "Edit_CustNo"), "M2");
  Fill(Find(w, "Edit_CustName"), U("สมาชิก สอง"));
  struct TCase {
    const char* Field;
    const char* Text;
    const char* Message;
  };
  for (const TCase& c : {TCase{"Edit_End", "31/02/2570", kMsgDateWrong},
                         TCase{"Edit_Begin", "00/01/2570", kMsgDateWrong},
                         TCase{"Edit_Birth", "29/02/2570", kMsgDateWrong},
                         TCase{"Edit_End", "1/1/2570", kMsgDateIncomplete}}) {
    SCOPED_TRACE(std::string(c.Field) + " " + c.Text);
    QLineEdit* field = Find<QLineEdit>(w, c.Field);
    const QString kept = field->text();
    Fill(field, c.Text);
    Boxes.TakeTexts();
    Press(w, U("บันทึก"));
    EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(c.Message)});
    EXPECT_EQ(Value("select count(*) from customer where cust_no = 'M2'"), "0");
    EXPECT_TRUE(field->hasFocus() || QApplication::focusWidget() == field);
    EXPECT_EQ(field->text(), c.Text);
    Fill(field, kept);
  }
  // Corrected, the member is saved with the dates typed.
  Fill(Find(w, "Edit_End"), "28/02/2570");
  Press(w, U("บันทึก"));
  EXPECT_EQ(Value("select cust_end from customer where cust_no = 'M2'"), "28/02/2570") << Shown();
}

TEST_F(ProgramEntryTest, TheSettingsRefuseAPrintOffsetThatMovesPrintingOffThePaper) {
  struct TCase {
    const char* Field;
    const char* Text;
    bool Taken;
  };
  for (const TCase& c : {TCase{"Edit_PrnTop", "-10", false}, TCase{"Edit_PrnTop", "50.01", false},
                         TCase{"Edit_PrnLeft", "-0.5", false}, TCase{"Edit_PrnLeft", "31", false},
                         TCase{"Edit_PrnTop", "50", true}, TCase{"Edit_PrnLeft", "30", true}}) {
    SCOPED_TRACE(std::string(c.Field) + " " + c.Text);
    TMdiChildWindow* settings = Menu("N46");
    ASSERT_NE(settings, nullptr);
    const QString top = Value("select prn_top from tovansys");
    const QString left = Value("select prn_left from tovansys");
    Press(settings, U("แก้ไข"));
    Fill(Find(settings, c.Field), c.Text);
    Boxes.TakeTexts();
    Press(settings, U("บันทึก"));
    const QStringList shown = Boxes.TakeTexts();
    if (c.Taken) {
      // Saved: the program ends, as every saving of the settings does.
      EXPECT_FALSE(shown.join(u'|').contains(U("ตกขอบกระดาษ"))) << shown.join(u'|').toStdString();
      EXPECT_DOUBLE_EQ(
          Value(std::string("select ") +
                (c.Field == std::string("Edit_PrnTop") ? "prn_top" : "prn_left") + " from tovansys")
              .toDouble(),
          QString::fromLatin1(c.Text).toDouble());
      Stop();
      Start();
      ASSERT_TRUE(Login(U("admin"), U("7192")));
      continue;
    }
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown[0].contains(U("ตกขอบกระดาษ"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(c.Text)) << shown[0].toStdString();
    EXPECT_EQ(Value("select prn_top from tovansys"), top);
    EXPECT_EQ(Value("select prn_left from tovansys"), left);
    CloseWindow(settings);
  }
}

// --- Login ---------------------------------------------------------------------------------------

TEST_F(ProgramEntryTest, ALoginAgainAsTheSameUserClosedWithoutEnteringKeepsTheEmployee) {
  AddUser("clerk", 1, "2468");  // employee 00001, the first-run staff member
  ASSERT_NO_FATAL_FAILURE(EnterWork(U("clerk"), U("2468")));
  ASSERT_EQ(AppState().EmployeeNo, "00001");

  // The same user again, the window closed without "เข้าที่ทำงาน".
  TMdiChildWindow* login = LoginWindow(U("clerk"), U("2468"));
  ASSERT_NE(login, nullptr);
  CloseWindow(login);
  EXPECT_EQ(AppState().EmployeeNo, "00001");

  TMdiChildWindow* account = Menu("N37");
  ASSERT_NE(account, nullptr);
  DepositIn(account, "250");
  EXPECT_EQ(Value("select count(*) from bank"), "1") << Shown();
  EXPECT_EQ(Value("select user_no from bank"), "00001");
  CloseWindow(account);

  // A failed login is nobody's employee; a login is its user's employee.
  login = LoginWindow(U("admin"), U("wrong"));
  EXPECT_EQ(AppState().EmployeeNo, "");
  CloseWindow(login);
  login = LoginWindow(U("admin"), U("7192"));
  CloseWindow(login);
  EXPECT_EQ(AppState().EmployeeNo, "00001");
}

// --- Names the clerk sees ------------------------------------------------------------------

TEST_F(ProgramEntryTest, EveryPreviewIsTitledInThaiByTheDocumentItShows) {
  Sale("SALN1000001", "15/12/2569");
  // A label sheet, found by the product's name.
  TMdiChildWindow* labels = Menu("mmprint_barcode");
  ASSERT_NE(labels, nullptr);
  Press(Find(labels, "RadioGroup6"), U("ชื่อ"));
  QLineEdit* search = Find<QLineEdit>(labels, "Edit5");
  Type(search, U("บริการ"));
  Key(search, Qt::Key_Return);
  Find<QTabWidget>(labels, "PageControl1")->setCurrentWidget(Find(labels, "TabSheet5"));
  Settle();
  Press(labels, U("พิมพ์ A4 Code128"));
  CloseWindow(labels);
  // A sale, a line list, a member's deposit slip.
  TMdiChildWindow* sales = Menu("mmoutstock");
  ASSERT_NE(sales, nullptr);
  Press(sales, U("ใบจำหน่าย"));
  CloseWindow(sales);
  TMdiChildWindow* lines = Menu("N33");
  ASSERT_NE(lines, nullptr);
  Press(lines, U("ประมวลผล"));
  Press(lines, U("รายงาน 1"));
  CloseWindow(lines);
  TMdiChildWindow* account = Menu("N37");
  ASSERT_NE(account, nullptr);
  Press(account, U("ฝาก"));
  Type(Find<QLineEdit>(account, "Edit_Amount"), "100");
  Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
  Press(account, U("บันทึก"));

  const std::vector<const char*> named = {"ป้ายบาร์โค้ด Code128 ขนาด A4", "ใบจำหน่ายสินค้า", "รายการขาย",
                                          "ใบฝาก"};
  ASSERT_EQ(Printer.Printed.size(), named.size()) << Shown();
  const QRegularExpression class_name(QStringLiteral("\\b[Tt][A-Za-z]*[a-z][A-Z_0-9]|_"));
  for (size_t i = 0; i < named.size(); ++i) {
    const QString title = Printer.Printed[i].PreviewTitle;
    SCOPED_TRACE(title.toStdString());
    EXPECT_TRUE(title.startsWith(U("ตัวอย่างก่อนพิมพ์ : ")));
    EXPECT_TRUE(title.contains(U(named[i])));
    EXPECT_FALSE(class_name.match(title).hasMatch());
  }
}

TEST_F(ProgramEntryTest, ANewMembersPhotoIsNamedInThai) {
  TMdiChildWindow* members = Menu("N48");
  ASSERT_NE(members, nullptr);
  Press(members, U("เพิ่ม"));
  EXPECT_EQ(Find<QLabel>(members, "Label_Picture")->text(), U("สมาชิกใหม่ ยังไม่มีรูป"));
}

// --- A working folder named in Thai --------------------------------------------------------

// The first start in a folder whose name has Thai letters, where the data folder cannot be made
// (a file stands where it would go).
class ThaiWorkingFolderTest : public TProgramTest {
 protected:
  void SetUp() override {
    working_ = QDir(dir_.path()).filePath(kFolder);
    QDir().mkpath(working_);
    QFile blocker(QDir(working_).filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    Start();
  }
  const QString kFolder = QStringLiteral("ชมรม ทดสอบ");
};

TEST_F(ThaiWorkingFolderTest, AFailedFirstStartShowsTheFoldersNameAsItIsWritten) {
  ASSERT_FALSE(Boxes.Log.empty());
  // The first box is the first start's failure, naming the folder it could not make.
  EXPECT_EQ(Boxes.Log[0].kind, TMsgKind::kError);
  EXPECT_TRUE(Boxes.Log[0].text.contains(kFolder)) << Boxes.Log[0].text.toStdString();
  // Never the name's UTF-8 bytes read as code page 874.
  const QString garbled = FromCp874(kFolder.toUtf8().toStdString());
  for (const QString& text : Boxes.Texts()) {
    EXPECT_FALSE(text.contains(garbled)) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0xFFFD))) << text.toStdString();
  }
}

}  // namespace
}  // namespace sdb::app::testing
