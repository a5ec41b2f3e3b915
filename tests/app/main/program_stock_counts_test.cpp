// Labels: program periodclose documents
// A VAT club's stock counted one way through the program: after a purchase, an order received
// into a purchase, two sales and two credit notes returning goods, every product's stock on
// hand is the same figure on the stock card, in the product register, in the sales window's
// line editor and in the period close's list, a returned bottle counted back once; and the
// period close carries exactly that figure into the new period.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/shell/shell_messages.h"
#include "tests/app/main/program_documents_util.h"

namespace sdb::app::testing {
namespace {

constexpr char kWater[] = "8851234567898";

class StockCountsTest : public TDocumentsProgramTest {
 protected:
  void SetUp() override {
    TDocumentsProgramTest::SetUp();
    Settings("HAVE_VAT = '1', TYPE_VAT = '0'");
    // Both products count their stock, so the sales window shows and limits it.
    Sql("update product set CUT_STOCK = '1'");
  }

  // A document of `item`'s window for `party` with `lines` (code, quantity, price or empty).
  void Document(const char* item, const char* party,
                const std::vector<std::tuple<const char*, const char*, const char*>>& lines) {
    TMdiChildWindow* w = Menu(item);
    ASSERT_NE(w, nullptr) << item;
    NewDocument(w, party);
    for (const auto& [code, qty, price] : lines) AddLine(w, code, qty, price);
    Press(w, U("จบ/ยกเลิก"));
    CloseWindow(w);
    Boxes.TakeTexts();
  }
  // A credit note from the credit-note window returning `bottles` bottles of `invoice`.
  void Note(const char* invoice, const char* bottles) {
    TMdiChildWindow* note = Command("mmcredit_note");
    ASSERT_NE(note, nullptr);
    SaveNewCreditNote(note);
    CreditBottles(note, bottles, invoice);
    CloseWindow(note);
    Boxes.TakeTexts();
  }

  // The closing figure of `code`'s stock card over every date.
  QString StockCard(const char* code) {
    TMdiChildWindow* card = Open("mmStockCard", "TrStock_Card");
    if (card == nullptr) return "no card";
    Find<QDateEdit>(card, "Picker1")->setDate(QDate(2000, 1, 1));
    Find<QDateEdit>(card, "Picker2")->setDate(QDate(2099, 12, 31));
    Find<QComboBox>(card, "ComboBox1")->setCurrentText(code);
    Press(card, U("ประมวลผล"));
    const QString closing = Find<QLabel>(card, "Label4")->text();
    CloseWindow(card);
    return closing;
  }
  // The stock on hand the product register shows for each product, by code.
  std::map<QString, QString> Register() {
    std::map<QString, QString> shown;
    TMdiChildWindow* products = Menu("SQL1");
    if (products == nullptr) return shown;
    auto* next = Find<QAbstractButton>(products, "nbNext");
    for (int guard = 0; guard < 5; ++guard) {
      shown[Find<QLineEdit>(products, "DBEdit6")->text()] =
          Find<QLabel>(products, "Label_Stock")->text();
      if (next == nullptr || !next->isEnabled()) break;
      next->click();
      Settle();
    }
    CloseWindow(products);
    return shown;
  }
  // The figure "คงเหลือ" of the sales window's line editor for `code`, on the last sale.
  QString LineEditor(const char* code) {
    TMdiChildWindow* sale = Menu("mmoutstock");
    if (sale == nullptr) return "no sales window";
    if (auto* add_line = Find<QAbstractButton>(sale, "BitBtn1")) add_line->click();
    Settle();
    QLineEdit* product = Find<QLineEdit>(sale, "MaskEdit1");
    Type(product, code);
    Key(product, Qt::Key_Return);
    const QString figure = Find<QLineEdit>(sale, "Edit_Stock")->text();
    Press(sale, U("จบ/ยกเลิก"));
    CloseWindow(sale);
    Boxes.TakeTexts();
    return figure;
  }
  // The quantity of `code`'s opening-stock line written by the close.
  double Carried(const char* code) {
    TSDBComponentOwner owner;
    TSDBDatabase& database =
        MakeWindowDatabase(owner, "carried", {(DataFolder() + "data.sdb").toStdString(), 5, true});
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName(database.DatabaseName());
    query.SetSQL("select pro_qty from order1 where pro_no = :p and inv_no = 'MOUI4000001'");
    query.ParamByName("p").SetAsString(code);
    query.Open();
    const double quantity = query.Eof() ? -999 : query.Fields(0).AsFloat();
    query.Close();
    owner.FreeComponents();
    return quantity;
  }
  static double Number(QString text) { return text.remove(',').toDouble(); }
};

TEST_F(StockCountsTest, EveryStockFigureCountsAReturnOnceAndThePeriodCloseCarriesIt) {
  // In: 12 bottles ordered and received, 24 bottles and 2 fees bought.
  Document("mmorder", "S01", {{kWater, "12", "6"}});
  TMdiChildWindow* receive = Menu("mmin_from_order");
  ASSERT_NE(receive, nullptr);
  Press(receive, U("ดำเนินการนำเข้าข้อมูลจากใบสั่งซื้อ"));
  Boxes.Input(U("เลขจำนวน 6 หลัก"), "000001");
  Press(Find(receive, "Panel2"), U("บันทึก"));
  CloseWindow(receive);
  Boxes.TakeTexts();
  Document("mminstock", "S01", {{kWater, "24", "6"}, {"P002", "2", "80"}});
  // Out: 5 bottles and a fee, then 3 bottles; back: 1 and 2 bottles on two credit notes.
  Document("mmoutstock", "M001", {{kWater, "5", ""}, {"P002", "1", ""}});
  Note("SALV2000001", "1");
  Document("mmoutstock", "M001", {{kWater, "3", ""}});
  Note("SALV2000003", "2");

  // 12 + 24 - 5 - 3 + 1 + 2 bottles and 2 - 1 fees, wherever the stock is shown.
  const std::map<QString, double> expected = {{kWater, 31}, {"P002", 1}};
  const std::map<QString, QString> registered = Register();
  for (const auto& [code, quantity] : expected) {
    SCOPED_TRACE(code.toStdString());
    EXPECT_EQ(Number(StockCard(code.toLatin1().constData())), quantity);
    ASSERT_EQ(registered.count(code), 1u);
    EXPECT_EQ(Number(registered.at(code)), quantity);
    EXPECT_EQ(Number(LineEditor(code.toLatin1().constData())), quantity);
  }

  TMdiChildWindow* close = Menu("mmcut");
  ASSERT_NE(close, nullptr);
  std::map<QString, double> listed;
  for (const QStringList& row : GridRows(Find<QAbstractItemView>(close, "DBGrid1")))
    listed[row.value(0)] = Number(row.value(2));
  EXPECT_EQ(listed, expected);
  Press(close, U("ตัดข้อมูล"));
  EXPECT_EQ(Boxes.TakeTexts(), QStringList{U(kCloseDoneText)});
  CloseWindow(close);
  for (const auto& [code, quantity] : expected)
    EXPECT_EQ(Carried(code.toLatin1().constData()), quantity) << code.toStdString();
}

}  // namespace
}  // namespace sdb::app::testing
