// TBest_Sale and TBest_Buy: products ranked by sales or purchases over TBestSaleModel.  The
// list runs as the window is created (first order choice), again at each order click
// (RadioGroup1) and each "ประมวลผล" (SpeedButton3); "รายงาน" (SpeedButton2) previews the ranked
// list with its total.  User-interface thread only.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>

#include "app/reports/best_sale_model.h"
#include "app/reports/report_window.h"

namespace sdb::app {

class TBestSaleWindow : public TReportWindow {
  Q_OBJECT

 public:
  void RunListing();
  void SpeedButton2Click();  // preview
  void BuildLayout(TReportLayout& layout);
  // Chooses order `index` as a click on it does.
  void ChooseOrder(int index);

  TBestSaleModel& Model() { return model_; }

  QGroupBox* RadioGroup1;
  QButtonGroup* Orders;
  QPushButton* SpeedButton2;

 protected:
  TBestSaleWindow(const QString& object_name, TBestSide side, QWidget* parent);
  void StatementLines(TSDBSQLLines& sql) override;

 private:
  TBestSaleModel model_;
};

class TBest_Sale : public TBestSaleWindow {
  Q_OBJECT
 public:
  explicit TBest_Sale(QWidget* parent = nullptr);
};

class TBest_Buy : public TBestSaleWindow {
  Q_OBJECT
 public:
  explicit TBest_Buy(QWidget* parent = nullptr);
};

void RegisterBestSaleWindows();

}  // namespace sdb::app
