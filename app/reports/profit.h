// Tprofit: income and expenditure of a period over TProfitModel.  Both dates today at first;
// a click on Picker1 sets Picker2 to the last day of its month; "&ประมวลผล" (SpeedButton3)
// recomputes: purchases (Label7), sales (Label6), sales less purchases (Label8), formatted
// "###,###,##0.00".  No grid, no layout.  User-interface thread only.
#pragma once

#include <QLabel>

#include "app/reports/profit_model.h"
#include "app/reports/report_window.h"

namespace sdb::app {

class Tprofit : public TReportWindow {
  Q_OBJECT

 public:
  explicit Tprofit(QWidget* parent = nullptr);

  void Picker1Click();
  void RunReport();

  QLabel* Label6;  // sales
  QLabel* Label7;  // purchases
  QLabel* Label8;  // profit

 protected:
  void StatementLines(TSDBSQLLines& sql) override;

 private:
  TProfitModel model_;
};

void RegisterProfitWindow();

}  // namespace sdb::app
