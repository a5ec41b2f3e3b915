// Tgraph_profit: the monthly purchase and sale chart of a period over TGraphProfitModel.  Both
// dates today at first; "&ประมวลผล" (SpeedButton3) or a day picked on either calendar draws the
// chart: one bar series (Chart1) of 24 bars, month by month the purchase bar (blue) and the
// sale bar (yellow), each with its value mark "#,##0.##", the month names under the pairs.
// Under the chart the period's purchases (Label7), sales (Label6) and sales less purchases
// (Label8), "###,###,##0.00".  Nothing is drawn before the first processing.
// User-interface thread only.
#pragma once

#include <QLabel>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <vector>

#include "app/reports/graph_profit_model.h"
#include "app/reports/report_window.h"

class QGraphicsSimpleTextItem;

namespace sdb::app {

class Tgraph_profit : public TReportWindow {
  Q_OBJECT

 public:
  explicit Tgraph_profit(QWidget* parent = nullptr);

  void RunChart();

  const TGraphProfitModel& Model() const { return model_; }

  QChartView* Chart1;
  QLabel* Label6;  // sales
  QLabel* Label7;  // purchases
  QLabel* Label8;  // sales less purchases

 protected:
  void StatementLines(TSDBSQLLines& sql) override;
  void FirstActivation() override;

 private:
  void Draw();
  void PlaceMarks();

  TGraphProfitModel model_;
  QChart* chart_;
  QBarSeries* series_;
  QBarSet* purchase_bars_;
  QBarSet* sale_bars_;
  QValueAxis* value_axis_;
  std::vector<QGraphicsSimpleTextItem*> marks_;
  bool first_ = true;   // armed until the first activation or processing
  bool drawn_ = false;  // the marks show once a processing drew the bars
};

void RegisterGraphProfitWindow();

}  // namespace sdb::app
