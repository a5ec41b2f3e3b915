/*
 * Builds a bar chart of purchases against sales inside the shared report window and redraws it
 * from a model. The constructor makes the chart, its two bar sets and the value marks once;
 * afterwards the same objects are refilled. RunChart empties the model, draws that, runs the
 * queries and draws again. Draw sets the bars, the value range and the three totals, then calls
 * PlaceMarks, which also runs whenever the plot area changes. Marks and bars share one index: even
 * for purchases, odd for sales.
 */
#include "app/reports/graph_profit.h"

#include <QCalendarWidget>
#include <QFormLayout>
#include <QGraphicsSimpleTextItem>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <algorithm>

#include "app/platform/format.h"
#include "app/platform/handler_guard.h"
#include "app/shell/window_registry.h"

namespace sdb::app {
namespace {
// Each month's pair takes this share of its category; each bar half of it.
constexpr double kPairWidth = 0.8;
}  // namespace

Tgraph_profit::Tgraph_profit(QWidget* parent)
    : TReportWindow("Tgraph_profit", "d_graph", TDefaultPeriod::kToday, parent) {
  setWindowTitle(QStringLiteral(" กำไร - ขาดทุน"));
  SetPickerCaptions(QStringLiteral("ตั้งแต่วันที่"), QStringLiteral("ถึงวันที่"));
  ProcessButton->setObjectName("SpeedButton3");
  ProcessButton->setText(QStringLiteral("&ประมวลผล"));
  CloseButton->setObjectName("SpeedButton1");
  CloseButton->setText(QStringLiteral("เ&ลิก"));
  // Connections of this signal to the window made so far are dropped, so a click runs the handler
  // below and not an earlier one as well.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] {
            if (!TakePickerTypings()) return;
            // RunChart returns at once while `first_` is set, so an explicit request has to clear
            // it first.
            first_ = false;
            RunChart();
          }));
  for (QDateEdit* picker : {Picker1, Picker2})
    connect(picker->calendarWidget(), &QCalendarWidget::clicked, this, Guarded([this] {
              first_ = false;
              RunChart();
            }));
  DBGrid1->setVisible(false);

  // One series: the purchase bars in one set, the sale bars in the other, a pair per month.
  chart_ = new QChart;
  chart_->legend()->hide();
  chart_->setBackgroundBrush(Qt::white);
  chart_->setPlotAreaBackgroundVisible(false);
  chart_->setMargins(QMargins(0, 8, 0, 0));
  series_ = new QBarSeries;
  series_->setBarWidth(kPairWidth);
  purchase_bars_ = new QBarSet(QString());
  sale_bars_ = new QBarSet(QString());
  for (QBarSet* set : {purchase_bars_, sale_bars_}) set->setPen(Qt::NoPen);
  purchase_bars_->setColor(TGraphProfitModel::PurchaseColor());
  sale_bars_->setColor(TGraphProfitModel::SaleColor());
  series_->append(purchase_bars_);
  series_->append(sale_bars_);
  chart_->addSeries(series_);
  auto* months = new QBarCategoryAxis;
  // Categories sit at x = 0 to 11, so month 1 is centred on 0; PlaceMarks counts on this.
  for (int month = 1; month <= 12; ++month) months->append(TGraphProfitModel::MonthLabel(month));
  months->setLineVisible(false);
  months->setGridLineVisible(false);
  chart_->addAxis(months, Qt::AlignBottom);
  series_->attachAxis(months);
  value_axis_ = new QValueAxis;
  value_axis_->setVisible(false);
  chart_->addAxis(value_axis_, Qt::AlignLeft);
  series_->attachAxis(value_axis_);
  // Two marks for each of the 12 months, as many as Bars() returns. They are children of the
  // chart, which deletes them and whose coordinates they use.
  for (int i = 0; i < 24; ++i) {
    auto* mark = new QGraphicsSimpleTextItem(chart_);
    mark->setVisible(false);
    marks_.push_back(mark);
  }
  // The marks are no part of the series, so a resize would leave them behind without this.
  connect(chart_, &QChart::plotAreaChanged, this, [this] { PlaceMarks(); });

  Chart1 = new QChartView(chart_, this);
  Chart1->setObjectName("Chart1");
  Chart1->setMinimumSize(640, 300);

  auto* lines = new QFormLayout;
  Label7 = new QLabel(QStringLiteral("0.00"), this);
  Label7->setObjectName("Label7");
  Label6 = new QLabel(QStringLiteral("0.00"), this);
  Label6->setObjectName("Label6");
  Label8 = new QLabel(QStringLiteral("0.00"), this);
  Label8->setObjectName("Label8");
  for (QLabel* value : {Label7, Label6, Label8}) value->setAlignment(Qt::AlignRight);
  lines->addRow(QStringLiteral("รายการซื้อ"), Label7);
  lines->addRow(QStringLiteral("รายการขาย"), Label6);
  lines->addRow(QStringLiteral("กำไร - ขาดทุน"), Label8);
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->insertWidget(1, Chart1, 1);
  column->addLayout(lines);
  // Draw uses the bar sets, the axis, the marks and the labels, so it comes after all of them are
  // made.
  Draw();  // empty
}

void Tgraph_profit::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs both sums

void Tgraph_profit::FirstActivation() {
  // `first_` is still set during the base activation, so a call of RunChart from there would draw
  // nothing.
  TReportWindow::FirstActivation();
  first_ = false;
}

void Tgraph_profit::RunChart() {
  if (first_) return;
  model_ = TGraphProfitModel{};
  // Stays false if Run throws, which keeps the marks hidden over the emptied chart.
  drawn_ = false;
  Draw();  // a failed processing leaves an empty chart, not the last one
  model_.Run(*Query1, PickerText(*Picker1), PickerText(*Picker2));
  drawn_ = true;
  Draw();
}

void Tgraph_profit::Draw() {
  purchase_bars_->remove(0, purchase_bars_->count());
  sale_bars_->remove(0, sale_bars_->count());
  const std::vector<TChartBar> bars = model_.Bars();
  // Both start at 0, so the zero line is in the range even when all values have the same sign.
  double low = 0, high = 0;
  for (size_t i = 0; i < bars.size(); ++i) {
    const double value = bars[i].value.Value();
    (i % 2 == 0 ? purchase_bars_ : sale_bars_)->append(value);
    low = std::min(low, value);
    high = std::max(high, value);
    marks_[i]->setText(QString::fromStdString(FormatFloat("#,##0.##", value)));
  }
  // Equal only when every value is 0; the range then becomes 0 to 1.12 instead of having no
  // height.
  if (high == low) high = low + 1;
  const double room = (high - low) * 0.12;  // space for the marks
  // Values from 0 to 1000 give 0 to 1120; values from -200 to 1000 give -344 to 1144, with room
  // below for the marks of negative bars.
  value_axis_->setRange(low < 0 ? low - room : 0, high + room);
  constexpr const char* kMask = "###,###,##0.00";
  Label7->setText(model_.TotalPurchases().Format(kMask));
  Label6->setText(model_.TotalSales().Format(kMask));
  Label8->setText(model_.Difference().Format(kMask));
  // The new range moves the bar ends without necessarily changing the plot area, so the marks are
  // placed here explicitly, after setRange.
  PlaceMarks();
}

void Tgraph_profit::PlaceMarks() {
  const std::vector<TChartBar> bars = model_.Bars();
  for (size_t i = 0; i < marks_.size(); ++i) {
    const double month_index = static_cast<double>(i / 2);
    // A quarter of the pair's width reaches the middle of a bar: 0.2 left or right of the month.
    // Mark 5 is the March sale, at x = 2 + 0.2.
    const double offset = (i % 2 == 0 ? -0.25 : 0.25) * kPairWidth;
    const double value = bars[i].value.Value();
    const QPointF top = chart_->mapToPosition(QPointF(month_index + offset, value), series_);
    QGraphicsSimpleTextItem* mark = marks_[i];
    const QRectF box = mark->boundingRect();
    // y grows downwards: a negative bar has its mark 2 units below its end, any other bar 2 units
    // above.
    const double y = value < 0 ? top.y() + 2 : top.y() - box.height() - 2;
    mark->setPos(top.x() - box.width() / 2, y);
    mark->setVisible(drawn_);
  }
}

void RegisterGraphProfitWindow() {
  RegisterWindowClass("Tgraph_profit", [] { return new Tgraph_profit; });
}

}  // namespace sdb::app
