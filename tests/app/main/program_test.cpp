// Labels: program
// The program as a club runs it, started through TProgram as `main` starts it: the first start
// on an empty working folder, the login, and the output every print goes to.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "app/documents/core/document_numbering.h"
#include "app/members/member_messages.h"
#include "app/shell/cut_belvoxi_window.h"
#include "tests/app/main/program_fixture.h"

namespace sdb::app::testing {
namespace {

// Drives the whole program through its menu, windows and buttons, then checks the labels, grids,
// message boxes and the text and barcodes of the printed PDFs. Fixtures add club steps on top of
// the shared program fixture: a money movement, a balance reading and the list of PDFs made since
// a given count. The long day scenario is one chain over a single data folder, so its later
// figures rest on what earlier blocks saved. Another test runs this same executable as a second
// process on its working folder and reads the child's output. The last test builds the program
// directly, without the fixture's printer.
class ProgramTest : public TProgramTest {};

TEST_F(ProgramTest, AFirstStartMakesTheDataFolderAndTheDefaultLoginOpensTheMenu) {
  EXPECT_TRUE(Program().FirstStart());
  EXPECT_TRUE(QFileInfo::exists(DataFolder() + "data.sdb"));
  QFile path_file(WorkingFolder() + "/app_path.txt");
  ASSERT_TRUE(path_file.open(QIODevice::ReadOnly));
  // The whole file content is compared, so the path stands there alone, without a line break. The
  // data folder's path ends in a separator, since file names are appended to it directly.
  EXPECT_EQ(QString::fromUtf8(path_file.readAll()), DataFolder());
  EXPECT_TRUE(Main().StartupSucceeded()) << Main().StartupError().toStdString();
  // The sales item stays out of reach before the login and also after a wrong password; the right
  // one opens it.
  EXPECT_FALSE(Reachable("mmoutstock"));
  EXPECT_FALSE(Login("admin", "wrong"));
  EXPECT_FALSE(Reachable("mmoutstock"));
  EXPECT_TRUE(Login("admin", "7192"));
  for (const char* item :
       {"mmoutstock", "mminstock", "N37", "mmwithdraw", "SQL1", "N24", "mmprint_barcode", "mmcut"})
    EXPECT_TRUE(Reachable(item)) << item;
  // Every window prints through the one output the start installed: here the test's printer.
  EXPECT_EQ(AppServices().ReportSink, &Printer);
  // A second start on the same folder makes nothing new.
  Stop();
  // The data made by the first run is still in the folder, so this start succeeds with FirstStart
  // false.
  Start();
  EXPECT_FALSE(Program().FirstStart());
  EXPECT_TRUE(Main().StartupSucceeded());
}

// The steps of a club's staff, through the menu and the windows' buttons.
class ClubTest : public TProgramTest {
 protected:
  // The PDFs printed from `first` on.
  std::vector<TPdfPrinter::TPrinted> PrintedFrom(size_t first) const {
    // The clamp keeps the start iterator within the list: with 3 PDFs printed, a first of 3 or
    // more gives an empty result instead of running past the end.
    return {Printer.Printed.begin() +
                static_cast<std::ptrdiff_t>(std::min(first, Printer.Printed.size())),
            Printer.Printed.end()};
  }


  // A deposit ("N37") or withdrawal ("mmwithdraw") of `amount` on the account shown, saved
  // and confirmed; the window stays open.
  TMdiChildWindow* Movement(const char* item, const QString& amount) {
    // The item picks both the window and the button: N37 presses the deposit button, any other
    // item the withdrawal button. Null comes back if the window did not open, so callers assert on
    // the result before using it, and they close the window themselves.
    TMdiChildWindow* account = Menu(item);
    if (account == nullptr) return nullptr;
    Press(account, U(std::string(item) == "N37" ? "ฝาก" : "ถอน"));
    Type(Find<QLineEdit>(account, "Edit_Amount"), amount);
    // The Yes has to be scripted before the save button is pressed, because the confirmation is
    // asked during that press.
    Boxes.Answer(U("ยืนยันการทำรายการนี้"), TMsgAnswer::kYes);
    Press(account, U("บันทึก"));
    return account;
  }
  static QString Balance(QWidget* account) {
    // A null window or a missing label gives an empty string, so a comparison with an expected
    // balance fails with a readable message instead of crashing.
    auto* label = account != nullptr ? account->findChild<QLabel*>("Label_Balance") : nullptr;
    return label != nullptr ? label->text() : QString();
  }
};

using ClubDayTest = ClubTest;

// The blocks must keep their order. The account runs 1000 - 300 = 700, then 700 - 224 = 476 after
// the first sale and 476 - 214 = 262 after the second; the bottles run 24 - 2 = 22. Changing an
// amount in one block changes the figures expected further down.
TEST_F(ClubDayTest, ADayAtTheClub) {
  // --- The first login, the default password changed -----------------------------------
  ASSERT_TRUE(Login("admin", "7192")) << Shown();
  {
    TMdiChildWindow* login = LoginWindow("admin", "7192");
    ASSERT_NE(login, nullptr);
    const auto users = GridRows(Find<QAbstractItemView>(login, "DBGrid1"));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].value(0), "admin");
    Press(login, U("แก้ไข"));
    Type(Find<QLineEdit>(login, "Edit_Password"), "s3cret");
    Type(Find<QLineEdit>(login, "Edit_Password2"), "s3cret");
    Press(login, U("บันทึก"));
    // Still one row: saving changed the existing user and did not add a second one.
    EXPECT_EQ(GridRows(Find<QAbstractItemView>(login, "DBGrid1")).size(), 1u);
    CloseWindow(login);
  }
  // The old password must stop working; checking the new one alone would not show that.
  EXPECT_FALSE(Login("admin", "7192"));
  ASSERT_TRUE(Login("admin", "s3cret")) << Shown();
  EXPECT_EQ(Shown(), "");

  // --- Business data, staff, a member with a card, a supplier, two products -------------
  {
    TMdiChildWindow* office = Menu("moffice");
    ASSERT_NE(office, nullptr);
    Press(office, U("แก้ไข"));
    // The club name and tax number entered here are looked for again in the later printouts, so
    // they must match the texts expected there.
    Fill(Find(office, "DBEdit_Name"), U("สโมสรกีฬาทดสอบ"));
    Fill(Find(office, "DBEdit_TaxId"), "0105512345678");
    Fill(Find(office, "DBEdit_Add1"), U("99 ถนนพระราม 4"));
    Press(office, U("บันทึก"));
    CloseWindow(office);
  }
  {
    TMdiChildWindow* staff = Menu("N28");
    AddToRegister(staff, {{"DBEdit_SaleNo", "00002"}, {"DBEdit_SaleName", U("สมศรี มีสุข")}});
    CloseWindow(staff);
  }
  {
    TMdiChildWindow* members = Menu("N48");
    ASSERT_NE(members, nullptr);
    AddToRegister(members, {{"Edit_CustNo", "M001"}, {"Edit_CustName", U("สมชาย ใจดี")}});
    // The count is taken just before the press, so PrintedFrom returns only what that press
    // printed. The same pattern is used for the other printouts.
    const size_t first = Printer.Printed.size();
    Press(members, U("บัตร"));
    const auto cards = PrintedFrom(first);
    ASSERT_EQ(cards.size(), 1u) << Shown();
    const QString card = PdfText(cards[0].Path);
    // The printed year is in the Buddhist calendar: 2026 + 543 = 2569. The sales report further
    // down therefore asks for December 2026 to find the day's sales.
    for (const char* text : {"สโมสรกีฬาทดสอบ", "M001", "สมชาย ใจดี", "15/12/2569"})
      EXPECT_TRUE(card.contains(U(text))) << text << "\n" << card.toStdString();
    CloseWindow(members);
  }
  {
    TMdiChildWindow* suppliers = Menu("N27");
    AddToRegister(suppliers, {{"DBEdit_CustNo", "S01"}, {"DBEdit_CustName", U("บริษัท น้ำใส จำกัด")}});
    CloseWindow(suppliers);
  }
  {
    TMdiChildWindow* products = Menu("SQL1");
    // The two products differ in DBEdit_CutStock, 1 for the water and 0 for the court fee, yet the
    // period close at the end lists a quantity for both.
    for (const auto& [code, name, unit, group, counted, price] :
         {std::tuple{"8851234567898", "น้ำดื่ม", "ขวด", "G1", "1", "12"},
          std::tuple{"P002", "ค่าสนามเทนนิส", "ชั่วโมง", "G2", "0", "200"}}) {
      std::vector<std::pair<const char*, QString>> fields = {{"DBEdit6", code},
                                                             {"DBEdit7", U(name)},
                                                             {"DBEdit_Unit", U(unit)},
                                                             {"DBEdit_Group", group},
                                                             {"DBEdit_CutStock", counted}};
      // The same price goes into all five price fields, so the sales below get 12 and 200
      // whichever of them supplies the price.
      for (const char* level : {"DBEdit4", "DBEdit_Sp2", "DBEdit_Sp3", "DBEdit_Sp4", "DBEdit_Sp5"})
        fields.push_back({level, price});
      AddToRegister(products, fields);
    }
    CloseWindow(products);
  }
  EXPECT_EQ(Shown(), "");

  // --- A deposit and a withdrawal, each with its slip -----------------------------------
  for (const auto& [item, amount, slip, shown_amount, balance] :
       {std::tuple{"N37", "1000", "ใบฝากเงิน", "1,000.00", "1,000.00"},
        std::tuple{"mmwithdraw", "300", "ใบถอนเงิน", "300.00", "700.00"}}) {
    SCOPED_TRACE(item);
    const size_t first = Printer.Printed.size();
    TMdiChildWindow* account = Movement(item, amount);
    ASSERT_NE(account, nullptr);
    // The second pass opens a new window and withdraws from the saved balance: 1,000.00 - 300.00 =
    // 700.00.
    EXPECT_EQ(Balance(account), balance) << Shown();
    const auto slips = PrintedFrom(first);
    ASSERT_EQ(slips.size(), 1u);
    const QString text = PdfText(slips[0].Path);
    for (const QString& part :
         {U(slip), U("M001"), U("สมชาย ใจดี"), U("15/12/2569"), U(shown_amount), U(balance)})
      EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    // Comparing the whole list proves that the confirmation was the one box shown, with no error
    // or extra question beside it.
    EXPECT_EQ(Boxes.TakeTexts(), QStringList{QString::fromUtf8(kMsgConfirmTransaction)});
    // The emergency copy: the list of this kind's slips, the one picked printed again.
    Press(account, std::string(item) == "N37" ? U("พิมพ์ใบฝากฉุกเฉิน") : U("พิมพ์ใบถอนฉุกเฉิน"));
    QWidget* reprint = Find(account, "Panel_Reprint");
    const auto listed = GridRows(reprint->findChild<QAbstractItemView*>());
    // On the second pass the account already has two movements, but one row is expected, because
    // the withdrawal window lists withdrawals and leaves the deposit out.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].value(1), "M001");
    Press(account, U("พิมพ์"));
    // The slip itself sits at index first, so the copy is looked for from first + 1. Its text must
    // equal the slip's text in full.
    const auto again = PrintedFrom(first + 1);
    ASSERT_EQ(again.size(), 1u) << Shown();
    EXPECT_EQ(PdfText(again[0].Path), text);
    CloseWindow(account);
  }

  // --- A purchase: the grid lists each line as it is saved -------------------------------
  {
    TMdiChildWindow* purchase = Menu("mminstock");
    ASSERT_NE(purchase, nullptr);
    NewDocument(purchase, "S01");
    // The number prompt is expected again at the first sale and at the first tax invoice, as each
    // of these begins its own run of document numbers.
    EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(kFirstNumberPrompt)});
    AddLine(purchase, "8851234567898", "24", "6");
    EXPECT_EQ(GridRows(Find<QAbstractItemView>(purchase, "DBGrid1")),
              (std::vector<QStringList>{
                  {"8851234567898", U("น้ำดื่ม"), "24", U("ขวด"), "6", "0", "144.00"}}));
    // A line with price 0 is accepted and listed, and the total stays at 24 x 6 = 144.00.
    AddLine(purchase, "P002", "1", "0");
    EXPECT_EQ(GridRows(Find<QAbstractItemView>(purchase, "DBGrid1")).size(), 2u);
    Press(purchase, U("จบ/ยกเลิก"));
    EXPECT_EQ(Find<QLabel>(purchase, "Label_SumTotal")->text(), "144.00");
    EXPECT_EQ(Shown(), "");
    CloseWindow(purchase);
  }

  // --- A sale: its lines, its sales note and receipt ------------------------------------
  {
    TMdiChildWindow* sale = Menu("mmoutstock");
    ASSERT_NE(sale, nullptr);
    NewDocument(sale, "M001");
    EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(kFirstNumberPrompt)});
    // The sales window reads the member's account, so this is the balance left by the deposit and
    // the withdrawal above.
    EXPECT_EQ(Find<QLabel>(sale, "Label_Balance")->text(), "700.00");
    // The empty price leaves the product's own price in force: 2 x 12 = 24.00. With the court fee
    // of 200.00 the sale comes to 224.00.
    AddLine(sale, "8851234567898", "2", "");
    EXPECT_EQ(GridRows(Find<QAbstractItemView>(sale, "DBGrid1")),
              (std::vector<QStringList>{
                  {"8851234567898", U("น้ำดื่ม"), "2", U("ขวด"), "12", "0", "24.00"}}));
    AddLine(sale, "P002", "1", "");
    const auto rows = GridRows(Find<QAbstractItemView>(sale, "DBGrid1"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1],
              (QStringList{"P002", U("ค่าสนามเทนนิส"), "1", U("ชั่วโมง"), "200", "0", "200.00"}));
    Press(sale, U("จบ/ยกเลิก"));
    EXPECT_EQ(Find<QLabel>(sale, "Label_SumTotal")->text(), "224.00");
    EXPECT_EQ(Shown(), "");
    for (const auto& [button, title] :
         {std::pair{"ใบจำหน่าย", "DELIVERY ORDER"}, std::pair{"ใบเสร็จ", "RECEIPT"}}) {
      const size_t first = Printer.Printed.size();
      Press(Find(sale, "Panel_Toolbar"), U(button));
      const auto printed = PrintedFrom(first);
      ASSERT_EQ(printed.size(), 1u) << button << Shown();
      const QString text = PdfText(printed[0].Path);
      // The printouts show the document number with dashes, SALN-1-000001, while the report below
      // lists the same sale as SALN1000001. Both forms have to be kept in step when the numbering
      // changes.
      for (const char* part : {title, "SALN-1-000001", "M001", "8851234567898", "P002", "24.00",
                               "200.00", "224.00", "0105512345678", "สโมสรกีฬาทดสอบ"})
        EXPECT_TRUE(text.contains(U(part))) << button << ": " << part << "\n" << text.toStdString();
    }
    CloseWindow(sale);
  }

  // --- The reports ------------------------------------------------------------------------
  {
    TMdiChildWindow* lines = Menu("N33");
    ASSERT_NE(lines, nullptr);
    Find<QDateEdit>(lines, "Picker1")->setDate(QDate(2026, 12, 1));
    Find<QDateEdit>(lines, "Picker2")->setDate(QDate(2026, 12, 31));
    Press(lines, U("ประมวลผล"));
    // The report has one row for each sale line, not one per sale, so the document number appears
    // twice.
    EXPECT_EQ(GridRows(Find<QAbstractItemView>(lines, "DBGrid1")),
              (std::vector<QStringList>{{"SALN1000001", "15/12/2569", "M001", U("น้ำดื่ม"), "2",
                                         "24.00", "0.00", "24.00", "0.00", "24.00"},
                                        {"SALN1000001", "15/12/2569", "M001", U("ค่าสนามเทนนิส"), "1",
                                         "200.00", "0.00", "200.00", "0.00", "200.00"}}));
    EXPECT_EQ(Find<QLabel>(lines, "Label8")->text(), "224.00");
    for (const char* button : {"รายงาน 1", "รายงานสรุป 1", "รายงาน 2", "รายงานสรุป 2"}) {
      const size_t first = Printer.Printed.size();
      Press(lines, U(button));
      const auto printed = PrintedFrom(first);
      ASSERT_EQ(printed.size(), 1u) << button << Shown();
      const QString text = PdfText(printed[0].Path);
      for (const char* part : {"224.00", "15/12/2569"})
        EXPECT_TRUE(text.contains(U(part))) << button << ": " << part << "\n" << text.toStdString();
    }
    CloseWindow(lines);
  }

  // --- The label sheets ---------------------------------------------------------------------
  {
    TMdiChildWindow* labels = Menu("mmprint_barcode");
    ASSERT_NE(labels, nullptr);
    Press(Find(labels, "RadioGroup6"), U("ชื่อ"));
    QLineEdit* search = Find<QLineEdit>(labels, "Edit5");
    Type(search, U("น้ำ"));
    Key(search, Qt::Key_Return);
    EXPECT_EQ(Find<QLineEdit>(labels, "Edit1")->text(), "8851234567898");
    // Both products are still listed although the name matches one: the search moves to the
    // product found and does not filter the grid.
    EXPECT_EQ(GridRows(Find<QAbstractItemView>(labels, "DBGrid1")).size(), 2u);
    Find<QTabWidget>(labels, "PageControl1")->setCurrentWidget(Find(labels, "TabSheet5"));
    Settle();
    // One count covers both label prints, so the order of the presses decides the indexes: the
    // EAN-13 sheet is printed[0] and the Code 128 sheet printed[1].
    const size_t first = Printer.Printed.size();
    Press(labels, U("พิมพ์ A4 EAN13"));
    // The Code 128 sheets take an even number of digits or letters up to 12: the other product.
    Find<QTabWidget>(labels, "PageControl1")->setCurrentWidget(Find(labels, "Tab_Data"));
    Type(search, U("ค่า"));
    Key(search, Qt::Key_Return);
    EXPECT_EQ(Find<QLineEdit>(labels, "Edit1")->text(), "P002");
    Find<QTabWidget>(labels, "PageControl1")->setCurrentWidget(Find(labels, "TabSheet5"));
    Settle();
    Press(labels, U("พิมพ์ A4 Code128"));
    const auto printed = PrintedFrom(first);
    ASSERT_EQ(printed.size(), 2u) << Shown();
    // EAN-13 needs 13 digits with a valid check digit. For 885123456789 the digits weighted 1 and
    // 3 in turn add up to 132, and 8 more reach 140, so the last digit must be 8. A made-up
    // product code would have to satisfy the same rule.
    EXPECT_EQ(Barcodes(printed[0].Path), QStringList{"EAN-13:8851234567898"});
    EXPECT_EQ(Barcodes(printed[1].Path), QStringList{"CODE-128:P002"});
    CloseWindow(labels);
  }
  {
    TMdiChildWindow* products = Menu("SQL1");
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(Find<QLineEdit>(products, "DBEdit6")->text(), "8851234567898");
    EXPECT_EQ(Find<QLabel>(products, "Label_Stock")->text(), "22");  // 24 bought, 2 sold
    const size_t first = Printer.Printed.size();
    Press(products, U("พิมพ์บาร์โค๊ด Ean 13"));
    // The check character is the digit sum modulo 43: the 13 digits add up to 74, 74 - 43 = 31,
    // and the Code 39 character with value 31 is V.
    Press(products, U("พิมพ์บาร์โค๊ด อื่น ๆ"));
    const auto printed = PrintedFrom(first);
    ASSERT_EQ(printed.size(), 2u) << Shown();
    EXPECT_EQ(Barcodes(printed[0].Path), QStringList{"EAN-13:8851234567898"});
    // Code 39 with its check character.
    EXPECT_EQ(Barcodes(printed[1].Path), QStringList{"CODE-39:8851234567898V"});
    EXPECT_TRUE(PdfText(printed[0].Path).contains("12.00"));
    CloseWindow(products);
  }

  // --- Value-added tax from now on: the settings end the program, the next start has it ---
  {
    TMdiChildWindow* settings = Menu("N46");
    ASSERT_NE(settings, nullptr);
    Press(settings, U("แก้ไข"));
    Find<QComboBox>(settings, "RadioGroup_HaveVat")->setCurrentIndex(1);
    // Saving this setting ends the program, so this block does not close its window as the others
    // do and leaves the pointer alone afterwards.
    Press(settings, U("บันทึก"));
    Boxes.TakeTexts();
  }
  EXPECT_FALSE(Main().isVisible());  // the program ended
  Stop();
  Start();
  // Logging in with the changed password also shows that it survived the restart.
  ASSERT_TRUE(Login("admin", "s3cret")) << Shown();
  {
    TMdiChildWindow* sale = Menu("mmoutstock");
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sale->windowTitle().trimmed(), U("จำหน่ายสินค้าโดย ใบกำกับภาษี"));
    NewDocument(sale, "M001");
    // The prompt comes back although a sale was already saved: tax invoices are numbered apart
    // from the earlier sales notes and start again at 000001.
    EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(kFirstNumberPrompt)});
    AddLine(sale, "P002", "1", "");
    Press(sale, U("จบ/ยกเลิก"));
    EXPECT_EQ(GridRows(Find<QAbstractItemView>(sale, "DBGrid1")).size(), 1u);
    const size_t first = Printer.Printed.size();
    Press(Find(sale, "Panel_Toolbar"), U("ใบจำหน่าย"));
    const auto printed = PrintedFrom(first);
    ASSERT_EQ(printed.size(), 1u) << Shown();
    const QString text = PdfText(printed[0].Path);
    // The tax is added on top of the price: 200.00 x 7 % = 14.00, which makes 214.00 to pay.
    EXPECT_EQ(Find<QLabel>(sale, "Label_Total")->text(), "200.00");
    EXPECT_EQ(Find<QLabel>(sale, "Label_Tax")->text(), "14.00");
    EXPECT_EQ(Find<QLabel>(sale, "Label_SumTotal")->text(), "214.00");
    // 700.00 less the two sales (224.00 and 214.00) is left in the account.
    for (const char* part : {"TAX INVOICE", "SALV-2-000001", "0105512345678", "M001", "P002",
                             "200.00", "14.00", "214.00", "262.00"})
      EXPECT_TRUE(text.contains(U(part))) << part << "\n" << text.toStdString();
    CloseWindow(sale);
  }

  // --- The period close -------------------------------------------------------------------
  {
    TMdiChildWindow* close = Menu("mmcut");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(Shown(), "");
    // The fee was bought once and sold twice, 1 - 1 - 1 = -1, so a negative quantity is listed as
    // it is and does not stop the close. The water stays at 22, as the second sale held no bottle.
    EXPECT_EQ(GridRows(Find<QAbstractItemView>(close, "DBGrid1")),
              (std::vector<QStringList>{{"8851234567898", U("น้ำดื่ม"), "22"},
                                        {"P002", U("ค่าสนามเทนนิส"), "-1"}}));
    Press(close, U("ตัดข้อมูล"));
    EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(kCloseDoneText)});
    CloseWindow(close);
  }
}

// The second workstation: the same test program started again on the first one's working
// folder (named by the environment), the program composed the same way.
constexpr char kSecondWorkstation[] = "SDB_PROGRAM_SECOND_WORKSTATION";

// In an ordinary run of the test program the variable is not set and this fixture skips its test.
// It does its work when the two-workstation test starts the executable with the variable set.
class SecondWorkstationTest : public ClubTest {
 protected:
  // GTEST_SKIP returns from SetUp, so without a folder nothing is started. With one, the shared
  // folder replaces a fresh one and has to be set before Start, which composes the program on it.
  void SetUp() override {
    const QByteArray folder = qgetenv(kSecondWorkstation);
    if (folder.isEmpty()) GTEST_SKIP() << "started by the two-workstation test only";
    working_ = QString::fromUtf8(folder);
    Start();
  }
};

// What the first workstation saved is there; a deposit of its own goes to the same file.
TEST_F(SecondWorkstationTest, DepositsOnTheMemberTheFirstOneMade) {
  ASSERT_TRUE(Login("admin", "7192"));
  TMdiChildWindow* account = Menu("N37");
  ASSERT_NE(account, nullptr);
  // These lines are the child's report to the parent process, which searches its output for the
  // exact wording. A change to the text here must be made in the parent test too.
  std::printf("second: account %s balance %s\n",
              qUtf8Printable(Find<QLineEdit>(account, "DBEdit_CustName")->text()),
              qUtf8Printable(Balance(account)));
  // Movement opens the account window from the menu by itself, so the one used for reading the
  // name and balance is closed first.
  CloseWindow(account);
  account = Movement("N37", "250");
  ASSERT_NE(account, nullptr);
  std::printf("second: after deposit %s\n", qUtf8Printable(Balance(account)));
  EXPECT_EQ(Printer.Printed.size(), 1u);
}

// The first process saves 500, the child reads 500.00 and adds 250, and the first then reads
// 750.00 in the window it had open all along.
TEST_F(ClubTest, ASecondWorkstationSeesTheFirstOnesSavesAndTheFirstSeesItsOwn) {
  ASSERT_TRUE(Login("admin", "7192"));
  TMdiChildWindow* members = Menu("N48");
  AddToRegister(members, {{"Edit_CustNo", "M001"}, {"Edit_CustName", U("สมชาย ใจดี")}});
  CloseWindow(members);
  TMdiChildWindow* account = Movement("N37", "500");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(Balance(account), "500.00") << Shown();

  // The first workstation keeps its window (and its connection) open meanwhile.
  QProcess second;
  // The child starts from a copy of this process's environment, so it keeps the settings needed to
  // run; the added folder variable is what turns its skip off.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kSecondWorkstation, WorkingFolder());
  // The offscreen platform lets the child's windows work without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(env);
  // Printed lines and error output arrive in one stream, so a failure message below shows
  // everything the child wrote.
  second.setProcessChannelMode(QProcess::MergedChannels);
  // The filter keeps the child to the second workstation's test. Without it the child would run
  // this test as well and start a further process.
  second.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecondWorkstationTest.*"});
  // The limit is 180000 ms, three minutes; a child that hangs fails the test here instead of
  // blocking it for good.
  ASSERT_TRUE(second.waitForFinished(180000));
  const QString output = QString::fromUtf8(second.readAll());
  EXPECT_EQ(second.exitCode(), 0) << output.toStdString();
  // The exit code is not enough, since a skipped test also ends with 0. Finding the name and
  // balance proves that the child really ran and read the first one's data.
  EXPECT_TRUE(output.contains(U("second: account สมชาย ใจดี balance 500.00")))
      << output.toStdString();
  EXPECT_TRUE(output.contains("second: after deposit 750.00")) << output.toStdString();

  // The window was filled before the child's deposit, so it is refreshed before the balance is
  // compared.
  Press(account, "Refresh");
  EXPECT_EQ(Balance(account), "750.00");
}

// Started with nothing replaced, the program prints through the Qt preview and printer.
TEST(ProgramStartTest, TheRealStartInstallsTheQtReportOutput) {
  // Locals are destroyed in reverse order, so the folder is declared first to outlast the program
  // that keeps its files there; the state reset and the scripted boxes outlast it too.
  QTemporaryDir dir;
  TScopedAppStateReset state;
  TScopedScriptedMessageBoxes boxes;  // no box is expected; none may wait for a person
  TProgram program(dir.path());
  EXPECT_TRUE(program.MainWindow().StartupSucceeded());
  // The cast gives null for an output of another type as well as for no output, so one check
  // covers both.
  EXPECT_NE(dynamic_cast<TQtReportSink*>(AppServices().ReportSink), nullptr);
  // The streamed text is evaluated only when the check fails, so front is not called while the log
  // is empty.
  EXPECT_TRUE(boxes.Log.empty()) << boxes.Texts().front().toStdString();
}

}  // namespace
}  // namespace sdb::app::testing
