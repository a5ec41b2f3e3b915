// TRproduct_Budget: every product with its quantities bought and sold, cost, sales and margin
// over all time (TProductBudgetModel).  No period.  "&ประมวลผล" (SpeedButton3) lists the
// products in the order of RadioGroup2 ("ชื่อ" / "รหัส"; a new choice applies at the next
// processing); "&รายงาน" (SpeedButton2) previews the list as "วิเคราะห์สินค้า".  The grid shows the
// rows of the last processing; Label2 their count.  User-interface thread only.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QStandardItemModel>

#include "app/reports/product_budget_model.h"
#include "app/reports/report_window.h"

namespace sdb::app {

class TRproduct_Budget : public TReportWindow {
  Q_OBJECT

 public:
  explicit TRproduct_Budget(QWidget* parent = nullptr);

  void RunAnalysis();
  void SpeedButton2Click();
  void BuildLayout(TReportLayout& layout);

  const TProductBudgetModel& Model() const { return model_; }

  QGroupBox* RadioGroup2;
  QButtonGroup* Orders;  // 0 "ชื่อ", 1 "รหัส"
  QPushButton* SpeedButton2;
  QLabel* Label2;  // the count between "รวม" and "รายการ"
  QStandardItemModel* Rows;

 protected:
  void StatementLines(TSDBSQLLines& sql) override;
  void FirstActivation() override;

 private:
  TProductBudgetModel model_;
  TSDBQuery* qOffice_ = nullptr;  // the company line of the layout
  bool first_ = true;
};

void RegisterProductBudgetWindow();

}  // namespace sdb::app
