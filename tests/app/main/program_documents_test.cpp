// Labels: program
// The other documents through the program: the purchase order, its receipt into a purchase,
// the purchase form, the supplier and customer billing forms and the credit note, each from its
// window's own button (the commands without a visible menu item run as the program runs a
// command), each PDF read back exactly as the layout drew it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QRadioButton>

#include "app/documents/mobile.h"
#include "tests/app/main/program_documents_util.h"

namespace sdb::app::testing {
namespace {

class DocumentsTest : public TDocumentsProgramTest {
 protected:
  // The window of a command without a visible menu item, as the program runs the command.
  TMdiChildWindow* Command(const char* item, const char* window_class) {
    EXPECT_TRUE(Main().RunCommand(QString::fromLatin1(item))) << item;
    Settle();
    TMdiChildWindow* window = Main().FindWindow(QString::fromLatin1(window_class));
    if (window != nullptr) Activate(window);
    return window;
  }

  // A cash sale of `bottles` bottles of water to M001, then the credit-note window opened on it.
  TMdiChildWindow* SellBottlesAndOpenCreditNotes(const char* bottles) {
    TMdiChildWindow* sale = Menu("mmoutstock");
    if (sale == nullptr) {
      ADD_FAILURE() << "no sales window";
      return nullptr;
    }
    NewDocument(sale, "M001");
    AddLine(sale, "8851234567898", bottles, "");
    Press(sale, U("จบ/ยกเลิก"));
    CloseWindow(sale);
    Boxes.TakeTexts();
    return Command("mmcredit_note", "Tcreditnote1");
  }
};

// An order to the supplier printed from the order window; received into a purchase by the
// receive window, that purchase printed from the purchase window; the month's supplier bills
// printed from the supplier billing window.
TEST_F(DocumentsTest, AnOrderItsReceiptThePurchaseAndTheSupplierBills) {
  const std::vector<QString> supplier = {U("สโมสรกีฬาทดสอบ"),
                                         U("บริษัท น้ำใส จำกัด"),
                                         U("น้ำดื่ม"),
                                         U("ค่าสมาชิกรายปี"),
                                         "144.00",
                                         "80.00",
                                         "224.00"};
  TMdiChildWindow* order = Menu("mmorder");
  ASSERT_NE(order, nullptr);
  NewDocument(order, "S01");
  AddLine(order, "8851234567898", "24", "6");
  AddLine(order, "P002", "1", "80");
  Press(order, U("จบ/ยกเลิก"));
  Boxes.TakeTexts();
  const QString ordered = PrintedBy(Find(order, "Panel_Toolbar"), U("ใบสั่งซื้อ"));
  ExpectHolds(ordered, supplier, "order");
  ExpectHolds(ordered, {U("ใบสั่งซื้อ"), "TORD-5-000001"}, "order");
  CloseWindow(order);

  TMdiChildWindow* receive = Menu("mmin_from_order");
  ASSERT_NE(receive, nullptr);
  EXPECT_EQ(GridRows(Find<QAbstractItemView>(receive, "DBGrid2")).size(), 2u);
  Press(receive, U("ดำเนินการนำเข้าข้อมูลจากใบสั่งซื้อ"));
  Boxes.Input(U("เลขจำนวน 6 หลัก"), "000001");
  Press(Find(receive, "Panel2"), U("บันทึก"));
  const QStringList told = Boxes.TakeTexts();
  ASSERT_FALSE(told.isEmpty());
  EXPECT_TRUE(told.back().contains(U("เรียบร้อยแล้ว"))) << told.join(" | ").toStdString();
  CloseWindow(receive);

  TMdiChildWindow* purchase = Menu("mminstock");
  ASSERT_NE(purchase, nullptr);
  const QString bought = PrintedBy(Find(purchase, "Panel_Toolbar"), U("ใบซื้อ/นำเข้า"));
  ExpectHolds(bought, supplier, "purchase");
  ExpectHolds(bought, {U("ใบซื้อ/นำเข้า"), "BUYN-3-000001"}, "purchase");
  CloseWindow(purchase);

  TMdiChildWindow* bills = Menu("mmrbill");
  ASSERT_NE(bills, nullptr);
  Press(bills, U("ประมวลผล"));
  EXPECT_EQ(GridRows(Find<QAbstractItemView>(bills, "DBGrid1")).size(), 1u) << Shown();
  ExpectHolds(PrintedBy(bills, U("รายงานรับวางบิล / จ่ายเงิน")),
              {U("รายงานรับ วางบิล"), U("บริษัท น้ำใส จำกัด"), "224.00"}, "supplier bills");
  CloseWindow(bills);
}

// A receiving saved shows the number of the purchase it was saved under, not its temporary one.
TEST_F(DocumentsTest, AReceivingSavedShowsTheNumberItWasSavedUnder) {
  TMdiChildWindow* order = Menu("mmorder");
  ASSERT_NE(order, nullptr);
  NewDocument(order, "S01");
  AddLine(order, "8851234567898", "24", "6");
  Press(order, U("จบ/ยกเลิก"));
  CloseWindow(order);
  Boxes.TakeTexts();

  auto* receive = qobject_cast<Tmobile*>(Menu("mmin_from_order"));
  ASSERT_NE(receive, nullptr);
  Press(receive, U("ดำเนินการนำเข้าข้อมูลจากใบสั่งซื้อ"));
  EXPECT_TRUE(receive->EditInvNo->text().startsWith("TEMP"))
      << receive->EditInvNo->text().toStdString();
  Boxes.Input(U("เลขจำนวน 6 หลัก"), "000001");
  Press(Find(receive, "Panel2"), U("บันทึก"));
  Boxes.TakeTexts();
  EXPECT_EQ(receive->EditInvNo->text().remove('-'), "BUYN3000001");
  CloseWindow(receive);
}

// A new credit note shows none of the figures of the note shown before it.
TEST_F(DocumentsTest, ANewCreditNoteShowsNoFigureOfTheNoteBefore) {
  Settings("HAVE_VAT = '1', TYPE_VAT = '0'");
  TMdiChildWindow* note = SellBottlesAndOpenCreditNotes("2");
  ASSERT_NE(note, nullptr);
  const auto shown = [&] {
    QStringList figures;
    for (const char* name :
         {"Edit_OldValue", "Edit_Corrected", "Edit_Credit", "Edit_Vat", "Edit_Net"})
      figures << Find<QLabel>(note, name)->text();
    return figures.join('|').toStdString();
  };
  SaveNewCreditNote(note);
  CreditBottles(note, "1");
  ASSERT_FALSE(Find<QLabel>(note, "Edit_Net")->text().isEmpty()) << Shown();
  Press(Find(note, "Panel2"), U("เพิ่ม"));
  EXPECT_EQ(shown(), "0|0|0|0|") << Shown();
  CloseWindow(note);
}

// The same documents of a club that charges VAT: the order, the purchase it becomes and a
// quotation print the tax of 7 % on 224.00 and 320.00.
TEST_F(DocumentsTest, AnOrderPurchaseAndQuotationWithVat) {
  Settings("HAVE_VAT = '1', TYPE_VAT = '0'");
  const std::vector<QString> supplier = {
      U("บริษัท น้ำใส จำกัด"), U("น้ำดื่ม"), U("ค่าสมาชิกรายปี"), U("ภาษี [VAT]"),
      "0105512345678",     "224.00",  "15.68",          "239.68"};
  TMdiChildWindow* order = Menu("mmorder");
  ASSERT_NE(order, nullptr);
  NewDocument(order, "S01");
  AddLine(order, "8851234567898", "24", "6");
  AddLine(order, "P002", "1", "80");
  Press(order, U("จบ/ยกเลิก"));
  Boxes.TakeTexts();
  const QString ordered = PrintedBy(Find(order, "Panel_Toolbar"), U("ใบสั่งซื้อ"));
  ExpectHolds(ordered, supplier, "order");
  ExpectHolds(ordered, {U("ใบสั่งซื้อ"), "-6-000001"}, "order");
  CloseWindow(order);

  TMdiChildWindow* receive = Menu("mmin_from_order");
  ASSERT_NE(receive, nullptr);
  Press(receive, U("ดำเนินการนำเข้าข้อมูลจากใบสั่งซื้อ"));
  Boxes.Input(U("เลขจำนวน 6 หลัก"), "000001");
  Press(Find(receive, "Panel2"), U("บันทึก"));
  Boxes.TakeTexts();
  CloseWindow(receive);
  TMdiChildWindow* purchase = Menu("mminstock");
  ASSERT_NE(purchase, nullptr);
  const QString bought = PrintedBy(Find(purchase, "Panel_Toolbar"), U("ใบซื้อ/นำเข้า"));
  ExpectHolds(bought, supplier, "purchase");
  ExpectHolds(bought, {U("ใบซื้อ/นำเข้า"), "-4-000001"}, "purchase");
  CloseWindow(purchase);

  TMdiChildWindow* quotation = Command("mmquotation", "Tmobile");
  ASSERT_NE(quotation, nullptr);
  NewDocument(quotation, "M001");
  AddLine(quotation, "8851234567898", "10", "");
  AddLine(quotation, "P002", "2", "");
  Press(quotation, U("จบ/ยกเลิก"));
  Boxes.TakeTexts();
  ExpectHolds(PrintedBy(Find(quotation, "Panel_Toolbar"), U("ใบเสนอราคา")),
              {U("ใบเสนอราคา"), U("สมชาย ใจดี"), U("น้ำดื่ม"), U("ค่าสมาชิกรายปี"), U("ภาษี [VAT]"),
               "-8-000001", "320.00", "22.40", "342.40"},
              "quotation");
  CloseWindow(quotation);
}

// The month's customer bills: the bill placement, the receipt and the report of the customer
// billing window, a command without a visible menu item.
TEST_F(DocumentsTest, TheCustomerBillingForms) {
  TMdiChildWindow* sale = Menu("mmoutstock");
  ASSERT_NE(sale, nullptr);
  NewDocument(sale, "M001");
  AddLine(sale, "8851234567898", "2", "");
  AddLine(sale, "P002", "1", "");
  Press(sale, U("จบ/ยกเลิก"));
  CloseWindow(sale);
  Boxes.TakeTexts();

  TMdiChildWindow* billing = Command("mmpbill", "TP_Bill2");
  ASSERT_NE(billing, nullptr);
  // A cash sale is paid already.
  Press(Find(billing, "RadioGroup3"), U("ได้รับเงินแล้ว"));
  Press(billing, U("ประมวลผล"));
  const auto listed = GridRows(Find<QAbstractItemView>(billing, "DBGrid1"));
  ASSERT_EQ(listed.size(), 1u) << Shown();
  EXPECT_EQ(listed[0].value(1), U("สมชาย ใจดี"));
  EXPECT_EQ(listed[0].value(2), "124.00");
  for (const auto& [button, title] :
       {std::pair{"ใบวางบิล", "ใบวางบิล"}, std::pair{"ใบเสร็จ", "ใบเสร็จรับเงิน"},
        std::pair{"รายงาน", "รายงานการ วางบิล"}}) {
    SCOPED_TRACE(button);
    ExpectHolds(PrintedBy(billing, U(button)), {U(title), U("สมชาย ใจดี"), "124.00"}, button);
  }
  CloseWindow(billing);
}

// A credit note on a VAT sale: saved, one bottle credited from the pick list, printed from the
// credit-note window, a command without a visible menu item.
TEST_F(DocumentsTest, ACreditNote) {
  Settings("HAVE_VAT = '1', TYPE_VAT = '0'");
  TMdiChildWindow* note = SellBottlesAndOpenCreditNotes("2");
  ASSERT_NE(note, nullptr);
  QWidget* toolbar = Find(note, "Panel2");
  SaveNewCreditNote(note);
  EXPECT_EQ(Find<QLineEdit>(note, "DBEdit2")->text(), "SALV2000002") << Shown();
  CreditBottles(note, "1");
  EXPECT_EQ(Find<QLabel>(note, "Edit_Net")->text(), "-12.84") << Shown();
  const QString text = PrintedBy(toolbar, U("ใบลดหนี้/ใบกำกับ"));
  ExpectHolds(text,
              {U("ใบลดหนี้ / ใบกำกับภาษี"), U("สโมสรกีฬาทดสอบ"), "0105512345678", U("สมชาย ใจดี"),
               U("สินค้าชำรุด"), U("น้ำดื่ม"), "SALV-2-000001", "24.00", "-12.00", "-0.84", "-12.84"},
              "credit note");
  CloseWindow(note);
}

// A VAT club whose prices hold the VAT sells three bottles (36.00: "รวมเงิน" 33.64, VAT 2.36)
// and credits them in two notes from the credit-note window.  The second note's old value is
// the invoice's value before VAT less what the first took back, its corrected value that less
// its own credit, and its print shows the figures the window showed.
TEST_F(DocumentsTest, ASecondCreditNoteAgainstAnInvoiceStartsFromWhatTheFirstLeft) {
  Settings("HAVE_VAT = '1', TYPE_VAT = '1'");
  TMdiChildWindow* note = SellBottlesAndOpenCreditNotes("3");
  ASSERT_NE(note, nullptr);
  QWidget* toolbar = Find(note, "Panel2");
  const auto credit = [&](const char* bottles) {
    SaveNewCreditNote(note);
    CreditBottles(note, bottles);
  };
  const auto shown = [&] {
    QStringList figures;
    for (const char* name : {"Edit_OldValue", "Edit_Corrected", "Edit_Credit", "Edit_Vat", "Edit_Net"})
      figures << Find<QLabel>(note, name)->text();
    return figures.join('|').toStdString();
  };
  credit("1");
  EXPECT_EQ(Find<QLineEdit>(note, "DBEdit2")->text(), "SALV2000002") << Shown();
  EXPECT_EQ(shown(), "33.64|22.43|-11.21|-0.79|-12.00") << Shown();
  credit("2");
  EXPECT_EQ(Find<QLineEdit>(note, "DBEdit2")->text(), "SALV2000003") << Shown();
  EXPECT_EQ(shown(), "22.43|0.00|-22.43|-1.57|-24.00") << Shown();

  const QString text = PrintedBy(toolbar, U("ใบลดหนี้/ใบกำกับ"));
  const QString words = " " + text.simplified() + " ";
  for (const char* figure : {"22.43", "0.00", "-22.43", "-1.57", "-24.00"})
    EXPECT_TRUE(words.contains(QString(" %1 ").arg(figure))) << figure << " not in\n" << text.toStdString();
  // Neither the invoice's value as if nothing had been taken back, nor its prices with VAT.
  for (const char* figure : {"33.64", "36.00"})
    EXPECT_FALSE(words.contains(QString(" %1 ").arg(figure))) << figure << " in\n" << text.toStdString();
  // The first note, shown and printed again after the second: its own figures as they were.
  PressNamed(note, "nbPrior");
  EXPECT_EQ(Find<QLineEdit>(note, "DBEdit2")->text(), "SALV2000002") << Shown();
  EXPECT_EQ(shown(), "33.64|22.43|-11.21|-0.79|-12.00") << Shown();
  const QString first = " " + PrintedBy(toolbar, U("ใบลดหนี้/ใบกำกับ")).simplified() + " ";
  for (const char* figure : {"33.64", "22.43", "-11.21", "-0.79", "-12.00"})
    EXPECT_TRUE(first.contains(QString(" %1 ").arg(figure))) << figure << " not in\n" << first.toStdString();
  CloseWindow(note);
}

// Two bottles sold: a note crediting three is refused in Thai with its panel still open and
// nothing on the note; the two sold are then credited and take the invoice back to 0.00.
TEST_F(DocumentsTest, ACreditNoteTakesBackNoMoreThanWasSold) {
  Settings("HAVE_VAT = '1', TYPE_VAT = '1'");
  TMdiChildWindow* note = SellBottlesAndOpenCreditNotes("2");
  ASSERT_NE(note, nullptr);
  SaveNewCreditNote(note);
  Boxes.TakeTexts();
  CreditBottles(note, "3");
  EXPECT_EQ(Boxes.TakeTexts(), QStringList{U("จำนวนลดหนี้ เกินจำนวนที่ขาย ไม่สามารถบันทึกได้")});
  EXPECT_TRUE(Find(note, "Panel8")->isVisibleTo(note));
  auto* lines = Find<QAbstractItemView>(note, "DBGrid2");
  EXPECT_TRUE(GridRows(lines).empty());
  EXPECT_EQ(Find<QLabel>(note, "Edit_Net")->text(), "0.00") << Shown();

  Type(Find<QLineEdit>(note, "Edit15"), "2");
  Press(note, U("ตกลง"));
  EXPECT_EQ(GridRows(lines).size(), 1u) << Shown();
  EXPECT_EQ(Find<QLabel>(note, "Edit_Corrected")->text(), "0.00") << Shown();
  EXPECT_EQ(Find<QLabel>(note, "Edit_Net")->text(), "-24.00") << Shown();
  CloseWindow(note);
}

}  // namespace
}  // namespace sdb::app::testing
