// Labels: reports
// The report windows' layouts found by the window's class name (and a window's several layouts
// by "<class>.<layout>"): each window builds the table of its name, every text the table leaves
// to the window is filled (a key the window does not give would print nothing), and a name
// without a table finds none.
#include "app/reports/report_tables.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/reports/best_sale.h"
#include "app/reports/pro_report.h"
#include "app/reports/product_budget.h"
#include "app/reports/rep_history.h"
#include "app/reports/sale_performance.h"
#include "app/reports/sales_tax.h"
#include "app/reports/stock_card.h"
#include "tests/app/reports/pro_report_cases.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

// The builders are static and take no data. They reach the folder, the clock and the sink through
// the shared state and the fakes that SetUp fills, so they only work inside a running test of this
// fixture.
class ReportTablesTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    report_testing::PointStateAt(data_);
    fakes_.Services.ReportSink = &sink_;
    // The builders never set a period, so the documents below have to suit what the windows derive
    // from this clock: 15 March 2024 is 15/03/2567 in the Buddhist-era dates of the rows (2024 +
    // 543).
    fakes_.Clock.Time = QDateTime(QDate(2024, 3, 15), QTime(9, 0));
    report_testing::AddHeader(data_, "invoice", {"SALV2000002", "01/03/2567", "ลูกค้า ก", 10, 0.7, 10.7});
    report_testing::AddHeader(data_, "order0", {"PURV4000001", "15/03/2567", "ผู้ขาย", 20, 1.4, 21.4});
    // AddLine writes its last argument to both PRICE and TOTAL, so this line holds quantity 2,
    // price 10 and total 10, which matches its header's total before tax.
    report_testing::AddLine(data_, "invoice1", "SALV2000002", "P01", "น้ำดื่ม", 2, 10);
    report_testing::AddLine(data_, "order1", "PURV4000001", "P01", "น้ำดื่ม", 5, 20);
    // The updates fill columns the helpers leave out. They have no condition and change whatever
    // rows exist, so they must follow the inserts above; run earlier, those on the document tables
    // would miss these rows.
    report_testing::SqlAll(
        data_, {"update tovansys set OF_TAXID = '0105500000001', OF_NAME = 'สโมสร'",
                "insert into product (PRO_NO, PRO_NAME, PRO_UNIT) values ('P01', 'น้ำดื่ม', 'ขวด')",
                "update invoice1 set STK_POST = 1", "update order1 set STK_POST = 2",
                "update invoice set INV_TYPE = '2', SALE_NO = 'S1', SALE_NAME = 'สมศรี'",
                "update order0 set INV_TYPE = '4'"});
  }

  using TBuild = std::function<std::unique_ptr<TReportLayout>()>;

  // Processes the window and builds its printed layout.
  template <typename W>
  static std::unique_ptr<TReportLayout> Build() {
    W window;
    // Activation, processing and layout keep this order in each window builder. The layout
    // outlives the local window, and the test reads only its bands, elements and captions.
    window.onFirstActivation();
    window.ProcessButton->click();
    auto layout = std::make_unique<TReportLayout>();
    window.BuildLayout(*layout);
    return layout;
  }
  static std::unique_ptr<TReportLayout> StockCard() {
    TrStock_Card window;
    window.onFirstActivation();
    // P01 is the product SetUp adds, with one sale and one purchase; it is chosen after activation
    // and before the click that processes it.
    window.ComboBox1->setCurrentText("P01");
    window.ProcessButton->click();
    auto layout = std::make_unique<TReportLayout>();
    window.BuildLayout(*layout);
    return layout;
  }
  template <typename W>
  static std::unique_ptr<TReportLayout> SalesHistory() {
    W window;
    window.onFirstActivation();
    // The kind must be set before the click, since processing works on the current choice.
    window.ChooseKind(THistoryKind::kSales);
    window.ProcessButton->click();
    auto layout = std::make_unique<TReportLayout>();
    window.BuildLayout(*layout);
    return layout;
  }
  // The server report's layout `kind` over the fake server's sales, grouped by code.
  static TBuild ServerReport(int kind) {
    // Captured by value because the lambda runs after ServerReport has returned.
    return [kind] {
      TrPro window(nullptr, std::make_unique<pro_testing::TFakeServerSource>());
      window.show();
      // Delivers the events that show() posted before any choice is made.
      QApplication::processEvents();
      window.ChooseKind(1);
      window.ProcessButton->click();
      window.ChooseOrder(1);
      auto layout = std::make_unique<TReportLayout>();
      window.BuildLayout(*layout, kind);
      return layout;
    };
  }

  // Declared first, so destroyed last of the three, after the sink and the fakes.
  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

TEST_F(ReportTablesTest, EachWindowFillsEveryTextOfItsTable) {
  // The entries only hold callables; a window is created when its turn comes in the loop. TrepSale
  // is itself a layout, so it needs no processing.
  const std::pair<const char*, TBuild> windows[] = {
      {"TsTax", &Build<TsTax>},
      {"TbTax", &Build<TbTax>},
      {"TBest_Sale", &Build<TBest_Sale>},
      {"TBest_Buy", &Build<TBest_Buy>},
      {"TRproduct_Budget", &Build<TRproduct_Budget>},
      {"TrStock_Card", &StockCard},
      {"Trep_history_pro", &SalesHistory<Trep_history_pro>},
      {"Trep_history_na", &SalesHistory<Trep_history_na>},
      {"TfSaleR", &Build<TfSaleR>},
      {"TrepSale", [] { return std::unique_ptr<TReportLayout>(std::make_unique<TrepSale>()); }},
      {"TrPro.list", ServerReport(1)},
      {"TrPro.grouped", ServerReport(2)},
      {"TrPro.summary", ServerReport(3)}};
  // A table added without an entry here fails at this count, as the loop alone would not notice
  // it.
  ASSERT_EQ(ReportTableNames().size(), std::size(windows));
  for (const auto& [name, build] : windows) {
    const TReportTable* table = FindReportTable(name);
    ASSERT_NE(table, nullptr) << name;
    const std::unique_ptr<TReportLayout> layout = build();
    size_t elements = 0;
    for (const auto& band : layout->Bands()) elements += band->Elements.size();
    // Equal counts catch an element the window adds beyond its table, which the lookup by row name
    // below would miss.
    EXPECT_EQ(elements, table->rows.size()) << name;
    for (const TElementRow& row : table->rows) {
      const TReportElement* element = layout->Element(row.name);
      ASSERT_NE(element, nullptr) << name << " " << row.name;
      // A run-time row with an empty text names no key, so its caption may stay empty.
      if (row.kind == TRowKind::kRunTime && *row.text != '\0') {
        EXPECT_FALSE(element->Caption.isEmpty()) << name << " " << row.name;
      }
    }
  }
  // This window has three layouts, found only with their suffix, so the bare class name gives
  // null.
  EXPECT_EQ(FindReportTable("TrPro"), nullptr);
}

}  // namespace
}  // namespace sdb::app
