// Labels: program
// A VAT club's orders, purchases (entered and received against an order) and quotations print
// what their windows stored: the total, the tax, the grand total and its words as saved, on the
// first print and on a reprint after the prices' tax type (TYPE_VAT) changed, under either tax
// type; never VAT added again on top of prices that held it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/documents/core/document_totals.h"
#include "app/platform/money.h"
#include "app/printing/document_layout.h"
#include "app/printing/layout_elements.h"
#include "app/shell/ruvifunc.h"
#include "tests/app/main/program_documents_util.h"

namespace sdb::app::testing {
namespace {

// What a header row stores, in satang, and its number.
struct TStored {
  std::string no;
  int64_t total = 0, tax = 0, sum_total = 0;
};

class PrintedTotalsTest : public TDocumentsProgramTest,
                          public ::testing::WithParamInterface<const char*> {
 protected:
  static std::string Other(const std::string& type_vat) { return type_vat == "1" ? "0" : "1"; }

  // The last document of `table` (the highest number), as stored.
  TStored Last(const char* table) {
    TSDBComponentOwner owner;
    TSDBDatabase& database =
        MakeWindowDatabase(owner, "totals", {(DataFolder() + "data.sdb").toStdString(), 5, true});
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName(database.DatabaseName());
    query.SetSQL(std::string("select INV_NO, TOTAL, TAX, SUM_TOTAL from ") + table);
    query.Open();
    TStored last;
    for (; !query.Eof(); query.Next()) {
      const std::string no = query.FieldByName("INV_NO").AsString();
      if (no < last.no) continue;
      last = {no, SatangFromDouble(query.FieldByName("TOTAL").AsFloat()),
              SatangFromDouble(query.FieldByName("TAX").AsFloat()),
              SatangFromDouble(query.FieldByName("SUM_TOTAL").AsFloat())};
    }
    query.Close();
    owner.FreeComponents();
    return last;
  }

  // The printed `text` shows `stored` (number, total, tax, grand total and its words) and not
  // the figures of the same lines under the other tax type.
  void ExpectStored(const QString& text, const TStored& stored, const std::string& what,
                    const TDocumentTotals& other_type) {
    SCOPED_TRACE(what + " " + stored.no);
    ASSERT_FALSE(stored.no.empty());
    EXPECT_NE(stored.tax, 0);
    ExpectHolds(text,
                {DashedDocNumber(QString::fromStdString(stored.no)), MoneyText(stored.total),
                 MoneyText(stored.tax), MoneyText(stored.sum_total),
                 "<" + BahtText(TCurrency::FromSatang(stored.sum_total)) + ">"},
                what);
    for (const int64_t wrong : {other_type.Tax, other_type.GrandTotal}) {
      if (wrong == stored.total || wrong == stored.tax || wrong == stored.sum_total) continue;
      EXPECT_FALSE(text.contains(MoneyText(wrong))) << text.toStdString();
    }
  }

  // Prints the last document of the window of `item` (`hidden`: a command without a visible
  // menu item) with its button `caption`.
  QString PrintLast(const char* item, bool hidden, const char* caption) {
    TMdiChildWindow* window = hidden ? Command(item) : Menu(item);
    if (window == nullptr) {
      ADD_FAILURE() << "no window for " << item;
      return {};
    }
    const QString text = PrintedBy(Find(window, "Panel_Toolbar"), U(caption));
    CloseWindow(window);
    return text;
  }

  // A new document of 24 x 6.00 water and one yearly fee of 80.00 for `party` in the window of
  // `item` (`hidden`: a command without a visible menu item).
  void Enter(const char* item, bool hidden, const char* party) {
    TMdiChildWindow* window = hidden ? Command(item) : Menu(item);
    ASSERT_NE(window, nullptr) << item;
    NewDocument(window, party);
    AddLine(window, "8851234567898", "24", "6");
    AddLine(window, "P002", "1", "80");
    Press(window, U("จบ/ยกเลิก"));
    Boxes.TakeTexts();
    CloseWindow(window);
  }

  // The order shown in the receiving window received into a new purchase.
  void Receive() {
    TMdiChildWindow* receive = Menu("mmin_from_order");
    ASSERT_NE(receive, nullptr);
    Press(receive, U("ดำเนินการนำเข้าข้อมูลจากใบสั่งซื้อ"));
    Boxes.Input(U("เลขจำนวน 6 หลัก"), "000001");
    Press(Find(receive, "Panel2"), U("บันทึก"));
    const QStringList told = Boxes.TakeTexts();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.back().contains(U("เรียบร้อยแล้ว"))) << told.join(" | ").toStdString();
    CloseWindow(receive);
  }
};

// The kinds, each with its window, button and table: entered under TYPE_VAT as the parameter
// says (the purchase entered freely under the other value), printed, and printed again after
// TYPE_VAT changed.  224.00 of lines: with the tax on top 224.00 + 15.68 = 239.68; with the
// tax inside 209.35 + 14.65 = 224.00.
TEST_P(PrintedTotalsTest, EveryKindPrintsItsStoredTotalsFirstAndAfterTheTaxTypeChanged) {
  const std::string type_vat = GetParam();
  Settings("HAVE_VAT = '1', TYPE_VAT = '" + type_vat + "'");
  const std::vector<TTotalsLine> lines = {{6, 24, 0, 7}, {80, 1, 0, 7}};
  const auto other = [&lines](const std::string& type) {
    return RecalcTotals(2, Other(type), 0, lines);
  };
  struct TKind {
    const char* what;
    const char* item;
    bool hidden;
    const char* caption;
    const char* table;
  };
  const TKind order = {"order", "mmorder", false, "ใบสั่งซื้อ", "Tmpord"};
  const TKind received = {"purchase received", "mminstock", false, "ใบซื้อ/นำเข้า", "order0"};
  const TKind quotation = {"quotation", "mmquotation", true, "ใบเสนอราคา", "Quotation"};
  const TKind entered = {"purchase entered", "mminstock", false, "ใบซื้อ/นำเข้า", "order0"};

  Enter(order.item, order.hidden, "S01");
  Receive();
  Enter(quotation.item, quotation.hidden, "M001");
  std::vector<std::pair<TKind, TStored>> saved;
  for (const TKind& kind : {order, received, quotation}) {
    const TStored stored = Last(kind.table);
    ExpectStored(PrintLast(kind.item, kind.hidden, kind.caption), stored,
                 std::string(kind.what) + " first print", other(type_vat));
    saved.push_back({kind, stored});
  }
  // The figures of the lines under the parameter's tax type, as the windows stored them.
  const TDocumentTotals expected = RecalcTotals(2, type_vat, 0, lines);
  for (const auto& [kind, stored] : saved) {
    EXPECT_EQ(stored.tax, expected.Tax) << kind.what;
    EXPECT_EQ(stored.sum_total, expected.GrandTotal) << kind.what;
  }

  Settings("TYPE_VAT = '" + Other(type_vat) + "'");
  for (const auto& [kind, stored] : saved)
    ExpectStored(PrintLast(kind.item, kind.hidden, kind.caption), stored,
                 std::string(kind.what) + " reprint", other(type_vat));

  // A purchase entered freely under the other tax type, printed, and again after it changed.
  Enter(entered.item, entered.hidden, "S01");
  const TStored purchase = Last(entered.table);
  EXPECT_EQ(purchase.sum_total, other(type_vat).GrandTotal);
  ExpectStored(PrintLast(entered.item, entered.hidden, entered.caption), purchase,
               "purchase entered first print", RecalcTotals(2, type_vat, 0, lines));
  Settings("TYPE_VAT = '" + type_vat + "'");
  ExpectStored(PrintLast(entered.item, entered.hidden, entered.caption), purchase,
               "purchase entered reprint", RecalcTotals(2, type_vat, 0, lines));
}

INSTANTIATE_TEST_SUITE_P(TaxTypes, PrintedTotalsTest, ::testing::Values("0", "1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(*info.param == '1' ? "PricesHoldTheTax"
                                                                 : "TaxOnTopOfPrices");
                         });

}  // namespace
}  // namespace sdb::app::testing
