// Labels: program docwindow creditnotes
// A VAT club's sale invoices and credit notes draw their numbers from one sequence and live in
// the same sale tables.  Through the program: the sales window lists, steps through, searches,
// shows and prints its invoices only, the credit-note window its credit notes only, the credit
// note's pick list offers invoices only, and the numbers run on in one sequence.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <string>

#include "tests/app/main/program_documents_util.h"

namespace sdb::app::testing {
namespace {

class DocumentKindsTest : public TDocumentsProgramTest {
 protected:
  void SetUp() override {
    TDocumentsProgramTest::SetUp();
    Settings("HAVE_VAT = '1', TYPE_VAT = '0'");
  }

  // A cash sale of `bottles` bottles of water to M001 from the sales window; its number.
  QString Sale(const char* bottles) {
    TMdiChildWindow* sale = Menu("mmoutstock");
    if (sale == nullptr) {
      ADD_FAILURE() << "no sales window";
      return {};
    }
    NewDocument(sale, "M001");
    AddLine(sale, "8851234567898", bottles, "");
    Press(sale, U("จบ/ยกเลิก"));
    const QString number = Find<QLineEdit>(sale, "Edit_InvNo")->text();
    CloseWindow(sale);
    Boxes.TakeTexts();
    return number;
  }
  // A credit note of one bottle of `invoice` from the credit-note window; its number.
  QString Note(const char* invoice) {
    TMdiChildWindow* note = Command("mmcredit_note");
    if (note == nullptr) {
      ADD_FAILURE() << "no credit-note window";
      return {};
    }
    SaveNewCreditNote(note);
    CreditBottles(note, "1", invoice);
    const QString number = Find<QLineEdit>(note, "DBEdit2")->text();
    CloseWindow(note);
    Boxes.TakeTexts();
    return number;
  }

  // The numbers `grid` lists, in its order.
  static QStringList Numbers(QAbstractItemView* grid) {
    QStringList numbers;
    for (const QStringList& row : GridRows(grid)) numbers << row.value(0);
    return numbers;
  }
  // A click on the navigator's button `name` of `window` when it is enabled (at the first or
  // last document the buttons towards it are not).
  void Step(QWidget* window, const char* name) {
    auto* button = Find<QAbstractButton>(window, name);
    if (button != nullptr && button->isEnabled()) {
      button->click();
      Settle();
    }
  }
  // The numbers the navigator of `window` shows in its field `number`: the first, each next to
  // the end, then each prior back to the start (each number once as it changes).
  QStringList Visited(QWidget* window, const char* number) {
    auto* field = Find<QLineEdit>(window, number);
    if (field == nullptr) return {};
    QStringList shown;
    Step(window, "nbFirst");
    shown << field->text();
    for (const char* way : {"nbNext", "nbPrior"}) {
      auto* button = Find<QAbstractButton>(window, way);
      for (int guard = 0; button != nullptr && button->isEnabled() && guard < 10; ++guard) {
        Step(window, way);
        if (field->text() != shown.back()) shown << field->text();
      }
      if (std::string(way) == "nbNext") shown << "|" << field->text();
    }
    return shown;
  }
};

TEST_F(DocumentKindsTest, EachWindowReachesOnlyItsOwnKindAndTheNumbersRunInOneSequence) {
  // Invoice, note, invoice, note: one sequence.
  ASSERT_EQ(Sale("3"), "SALV2000001");
  ASSERT_EQ(Note("SALV2000001"), "SALV2000002");
  ASSERT_EQ(Sale("2"), "SALV2000003");
  ASSERT_EQ(Note("SALV2000003"), "SALV2000004");
  const QStringList invoices = {"SALV2000001", "SALV2000003"};
  const QStringList notes = {"SALV2000002", "SALV2000004"};

  // The sales window: opened on its last invoice, its navigator and its search list hold the
  // invoices only, a note's number searched for shows no note, and every print is an invoice.
  TMdiChildWindow* sales = Menu("mmoutstock");
  ASSERT_NE(sales, nullptr);
  auto* number = Find<QLineEdit>(sales, "Edit_InvNo");
  EXPECT_EQ(number->text(), "SALV2000003");
  EXPECT_EQ(Visited(sales, "Edit_InvNo"),
            QStringList({"SALV2000001", "SALV2000003", "|", "SALV2000003", "SALV2000001"}));
  QWidget* toolbar = Find(sales, "Panel_Toolbar");
  PressNamed(toolbar, "SpeedButton5");
  EXPECT_EQ(Numbers(Find<QAbstractItemView>(sales, "DBGrid_Search")), invoices);
  auto* search = Find<QLineEdit>(sales, "Edit_Search");
  Type(search, "SALV2000004");
  Key(search, Qt::Key_Return);
  Press(sales, U("กลับรายการหลัก"));
  EXPECT_TRUE(invoices.contains(number->text())) << number->text().toStdString();
  for (const char* step : {"nbFirst", "nbLast"}) {
    Step(sales, step);
    const QString shown = number->text();
    SCOPED_TRACE(shown.toStdString());
    const size_t first = Printer.Printed.size();
    PressNamed(toolbar, "PrintButton1");
    const QString printed = OnePdfSince(first, "invoice");
    ExpectHolds(printed, {"TAX INVOICE", QString(shown).insert(5, '-').insert(4, '-')}, "invoice");
    EXPECT_FALSE(printed.contains(U("ใบลดหนี้"))) << printed.toStdString();
  }
  CloseWindow(sales);

  // The credit-note window: the same for its notes; its pick list offers invoices only.
  TMdiChildWindow* credit = Command("mmcredit_note");
  ASSERT_NE(credit, nullptr);
  auto* note_number = Find<QLineEdit>(credit, "DBEdit2");
  EXPECT_EQ(note_number->text(), "SALV2000004");
  EXPECT_EQ(Visited(credit, "DBEdit2"),
            QStringList({"SALV2000002", "SALV2000004", "|", "SALV2000004", "SALV2000002"}));
  QWidget* panel = Find(credit, "Panel2");
  PressNamed(panel, "SpeedButton5");
  EXPECT_EQ(Numbers(Find<QAbstractItemView>(credit, "DBGrid4")), notes);
  Press(credit, U("กลับรายการหลัก"));
  for (const char* step : {"nbFirst", "nbLast"}) {
    Step(credit, step);
    const QString shown = note_number->text();
    SCOPED_TRACE(shown.toStdString());
    const QString printed = PrintedBy(panel, U("ใบลดหนี้/ใบกำกับ"));
    ExpectHolds(printed, {U("ใบลดหนี้ / ใบกำกับภาษี"), QString(shown).insert(5, '-').insert(4, '-')},
                "note");
    EXPECT_FALSE(printed.contains("TAX INVOICE")) << printed.toStdString();
  }
  Press(Find(credit, "TabSheet1"), U("เพิ่ม"));
  Press(Find(credit, "Panel8"), U("ดูทั้งหมด"));
  QStringList picked = Numbers(Find<QAbstractItemView>(credit, "DBGrid3"));
  picked.removeDuplicates();
  EXPECT_EQ(picked, invoices);
  Press(Find(credit, "Panel8"), U("ยกเลิก"));
  CloseWindow(credit);

  // The next of either kind takes the next number of the one sequence.
  EXPECT_EQ(Sale("1"), "SALV2000005");
  EXPECT_EQ(Note("SALV2000005"), "SALV2000006");
}

}  // namespace
}  // namespace sdb::app::testing
