// Labels: chart
// The monthly purchase and sale chart on a creator-made data folder: the 24 sums of a period
// as a table (one day, a period over a year end, two Januaries, dates with no month), and the
// window drawn offscreen: blue and yellow only over the months that have sums.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "app/platform/service_doubles.h"
#include "app/reports/graph_profit.h"
#include "engine/access/query/query.h"
#include "tests/app/reports/report_test_data.h"

namespace sdb::app {
namespace {

using report_testing::AddHeader;

class GraphProfitTest : public testing::TDataFolderTest {
 protected:
  void SetUp() override {
    report_testing::PointStateAt(data_);
    const report_testing::TDoc purchases[] = {
        {"PURV4000001", "14/11/2566", "", 0, 0, 1000},  // the day before the second period
        {"PURV4000002", "15/11/2566", "", 0, 0, 100},
        {"PURV4000003", "31/12/2566", "", 0, 0, 200},
        {"PURN3000004", "10/01/2567", "", 0, 0, 300.25},
        {"PURV4000005", "15/02/2567", "", 0, 0, 400},
        {"PURV4000006", "16/02/2567", "", 0, 0, 5000},
        {"PURV4000007", "10/01/2566", "", 0, 0, 30},
        {"PURV4000008", "15/13/2566", "", 0, 0, 8888},  // no such month
        {"PURV4000009", "  /  /    ", "", 0, 0, 7777},  // empty date
    };
    for (const auto& d : purchases) AddHeader(data_, "order0", d);
    const report_testing::TDoc sales[] = {
        {"SALN1000001", "20/11/2566", "", 0, 0, 11},
        {"SALV2000002", "05/01/2567", "", 0, 0, 22.5},
        {"SALV2000003", "15/02/2567", "", 0, 0, 33},
        {"SALV2000004", "06/01/2567", "", 0, 0, -2.5},  // a credit note lowers its month
        {"SALN1000005", "05/01/2566", "", 0, 0, 44},
    };
    for (const auto& d : sales) AddHeader(data_, "invoice", d);
  }

  TScopedAppStateReset state_;
  TScopedFakeAppServices fakes_;
};

// The bars that are not zero: "มค.P:330" for a purchase bar, "S1:66.5" for a sale bar.
std::string NonZeroBars(const TGraphProfitModel& model) {
  std::string text;
  const std::vector<TChartBar> bars = model.Bars();
  for (size_t i = 0; i < bars.size(); ++i) {
    if (bars[i].value.Count() == 0) continue;
    const QString name =
        i % 2 == 0 ? bars[i].label + "P" : QString("S%1").arg(i / 2 + 1);
    text += (text.empty() ? "" : " ") + name.toStdString() + ":" +
            bars[i].value.Format("#,##0.##").toStdString();
  }
  return text;
}

TEST_F(GraphProfitTest, MonthSumsOfPeriods) {
  const struct {
    const char* from;
    const char* to;
    const char* bars;
  } cases[] = {
      {"10/01/2567", "10/01/2567", "มค.P:300.25"},
      {"15/11/2566", "15/02/2567",
       "มค.P:300.25 S1:20 กพ.P:400 S2:33 พย.P:100 S11:11 ธค.P:200"},
      {"01/01/2566", "31/01/2567",
       "มค.P:330.25 S1:64 พย.P:1,100 S11:11 ธค.P:200"},
      {"  /  /    ", "31/01/2566", "มค.P:30 S1:44"},
      {"01/03/2567", "01/01/2567", ""},  // reversed: nothing
  };
  TSDBComponentOwner owner;
  TSDBDatabase& db = MakeWindowDatabase(owner, "graph", {data_.DatabaseFile(), 16, true});
  TSDBQuery& query = owner.Create<TSDBQuery>();
  query.SetDatabaseName(db.DatabaseName());
  TGraphProfitModel model;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.to);
    model.Run(query, c.from, c.to);
    EXPECT_EQ(NonZeroBars(model), c.bars);
  }
  // Bars in month order, purchase first, labels on the purchase bars only.
  const std::vector<TChartBar> bars = model.Bars();
  ASSERT_EQ(bars.size(), 24u);
  EXPECT_EQ(bars[0].label, "มค.");
  EXPECT_EQ(bars[22].label, "ธค.");
  EXPECT_TRUE(bars[23].label.isEmpty());
  EXPECT_EQ(bars[2].color, QColor(0, 0, 255));
  EXPECT_EQ(bars[3].color, QColor(255, 255, 0));
}

// Which of the twelve month columns of the drawn chart hold pixels of `color`.
std::string MonthsWithColor(const QImage& image, const QRectF& plot, QRgb color) {
  std::string months;
  const double step = plot.width() / 12;
  for (int month = 0; month < 12; ++month) {
    bool found = false;
    for (int x = static_cast<int>(plot.left() + month * step) + 1;
         x < static_cast<int>(plot.left() + (month + 1) * step) && !found; ++x)
      for (int y = static_cast<int>(plot.top()); y < static_cast<int>(plot.bottom()) && !found;
           ++y)
        found = image.pixel(x, y) == color;
    if (found) months += (months.empty() ? "" : " ") + std::to_string(month + 1);
  }
  return months;
}

TEST_F(GraphProfitTest, WindowDrawsBlueAndYellowInTheirMonths) {
  Tgraph_profit window;
  window.resize(960, 600);
  window.show();
  TReportWindow::SetPicker(*window.Picker1, "15/11/2566");
  TReportWindow::SetPicker(*window.Picker2, "15/02/2567");
  window.ProcessButton->click();
  QApplication::processEvents();
  EXPECT_EQ(window.Label7->text(), "1,000.25");
  EXPECT_EQ(window.Label6->text(), "64.00");
  EXPECT_EQ(window.Label8->text(), "-936.25");

  const QImage image = window.Chart1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRectF plot = window.Chart1->mapFromScene(window.Chart1->chart()->plotArea())
                          .boundingRect();
  EXPECT_EQ(MonthsWithColor(image, plot, qRgb(0, 0, 255)), "1 2 11 12");
  EXPECT_EQ(MonthsWithColor(image, plot, qRgb(255, 255, 0)), "1 2 11");
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
}

}  // namespace
}  // namespace sdb::app
