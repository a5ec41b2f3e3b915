// Labels: reports
// The report windows' layouts found by the window's class name: each window builds the table
// of its name, every text the table leaves to the window is filled (a key the window does not
// give would print nothing), and a name without a table finds none.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/platform/report/report_sink.h"
#include "app/platform/service_doubles.h"
#include "app/reports/best_sale.h"
#include "app/reports/product_budget.h"
#include "app/reports/report_tables.h"
#include "app/reports/sales_tax.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

class ReportTablesTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    report_testing::PointStateAt(data_);
    fakes_.Services.ReportSink = &sink_;
    fakes_.Clock.Time = QDateTime(QDate(2024, 3, 15), QTime(9, 0));
    report_testing::AddHeader(data_, "invoice", {"SALV2000002", "01/03/2567", "ลูกค้า ก", 10, 0.7, 10.7});
    report_testing::AddHeader(data_, "order0", {"PURV4000001", "15/03/2567", "ผู้ขาย", 20, 1.4, 21.4});
    report_testing::SqlAll(data_, {"update tovansys set OF_TAXID = '0105500000001'"});
  }

  // Processes the window and builds its printed layout.
  template <typename W>
  static void Build(TReportLayout& layout) {
    W window;
    window.onFirstActivation();
    window.ProcessButton->click();
    window.BuildLayout(layout);
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
  TRecordingReportSink sink_;
};

TEST_F(ReportTablesTest, EachWindowFillsEveryTextOfItsTable) {
  const std::pair<const char*, std::function<void(TReportLayout&)>> windows[] = {
      {"TsTax", &Build<TsTax>},
      {"TbTax", &Build<TbTax>},
      {"TBest_Sale", &Build<TBest_Sale>},
      {"TBest_Buy", &Build<TBest_Buy>},
      {"TRproduct_Budget", &Build<TRproduct_Budget>}};
  ASSERT_EQ(ReportTableNames().size(), std::size(windows));
  for (const auto& [name, build] : windows) {
    const TReportTable* table = FindReportTable(name);
    ASSERT_NE(table, nullptr) << name;
    TReportLayout layout;
    build(layout);
    size_t elements = 0;
    for (const auto& band : layout.Bands()) elements += band->Elements.size();
    EXPECT_EQ(elements, table->rows.size()) << name;
    for (const TElementRow& row : table->rows) {
      const TReportElement* element = layout.Element(row.name);
      ASSERT_NE(element, nullptr) << name << " " << row.name;
      if (row.kind == TRowKind::kRunTime && *row.text != '\0')
        EXPECT_FALSE(element->Caption.isEmpty()) << name << " " << row.name;
    }
  }
  EXPECT_EQ(FindReportTable("TrStock_Card"), nullptr);
}

}  // namespace
}  // namespace sdb::app
